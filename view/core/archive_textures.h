// A texture set made from a game-data archive file, for the stage's sky and the
// briefing map. The set is made inside a device hand-over, so the background job can
// call this while the battle loads.
#pragma once

#include <cstdint>

#include "app/archive/archive_file.h"

namespace zeb2 {
class CDX9GraphicsDevice;
class CDX9TexContext;
}  // namespace zeb2

// The texture set of the archive file; null without a device, or when the file is
// missing, empty or refused by the texture reader. *pbFileRead, when given, tells
// whether the file itself was there.
zeb2::CDX9TexContext* LoadArchiveTextureSet(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwFileId,
                                            bool* pbFileRead = nullptr);
