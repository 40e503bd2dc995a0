// Loading a game-data archive file whole, and a texture set made from one, for the
// stage's sky and the briefing map. The set is made inside a device hand-over, so the
// background job can call this while the battle loads.
#pragma once

#include <cstdint>

namespace zeb2 {
class CDX9GraphicsDevice;
class CDX9TexContext;
}  // namespace zeb2

// The archive file in a game-heap buffer (the caller frees it) with its size; null when
// it is missing or empty.
uint8_t* LoadArchiveFile(uint32_t dwFileId, uint32_t* pdwSize);

// The texture set of the archive file; null without a device, or when the file is
// missing, empty or refused by the texture reader. *pbFileRead, when given, tells
// whether the file itself was there.
zeb2::CDX9TexContext* LoadArchiveTextureSet(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwFileId,
                                            bool* pbFileRead = nullptr);
