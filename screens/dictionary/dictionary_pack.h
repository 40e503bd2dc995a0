// The dictionary's texture pack ("ui/dictionary_r.lzp", archive file 39): loaded by the
// dictionary screen's Init into a small game-heap holder reached through one
// process-wide pointer, and released by its Release. Texture k of the pack is entry k
// of the resource's texture table.
#pragma once

#include <cstdint>

namespace zeb2 {
class CDX9TexContext;
struct S_DX9_GD_TEX_CTX;
}  // namespace zeb2

// Makes the holder and loads the pack; false (and no holder) when the heap has no room
// or the pack does not load.
bool LoadDictionaryTexturePack();
// Drops the pack's reference (destroying it at zero) and frees the holder.
void FreeDictionaryTexturePack();
// The pack, or null when none is loaded.
zeb2::CDX9TexContext* GetDictionaryTexturePack();
// Texture k of the pack, or null.
const zeb2::S_DX9_GD_TEX_CTX* GetDictionaryTexture(uint32_t dwTexture);
