// Whole-stream locks of index streams that the ground's lists are written into.
#pragma once

#include <cstdint>

#include "engine/render/dx9_device_resources.h"

// Lock modes.
constexpr uint32_t kGeometryLockWrite = 0;

// Locks the whole index stream (index size × index count bytes) and stores the data
// pointer in *ppData. The lock flags follow the stream's usage and the mode: writing
// takes no flags on a static stream and no-overwrite on a dynamic one. A stream
// without a device buffer, a failed lock or an unknown mode stores null and locks
// nothing.
void LockGeometryBuffer(zeb2::CDX9IndexStream* pStream, void** ppData, uint32_t uMode);
