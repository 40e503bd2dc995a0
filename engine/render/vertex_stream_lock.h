// Whole-stream lock of a vertex stream, for code that rewrites a stream's vertices.
#pragma once

#include <cstdint>

namespace zeb2 {

class CDX9VertexStream;

// Lock modes.
enum : uint32_t {
  kStreamLockRead = 0,    // read-only
  kStreamLockAppend = 1,  // write; a dynamic stream is not waited for (no-overwrite)
  kStreamLockWrite = 2,   // write, waiting for draws in flight
};

// Locks the stream's bytes from 0 to its size and stores the data pointer in *ppData.
// Null, with nothing locked, for a missing stream or device buffer, an empty stream or
// an unknown mode; null as well when the device refuses the lock.
void LockVertexStream(CDX9VertexStream* pStream, void** ppData, uint32_t uMode);

}  // namespace zeb2
