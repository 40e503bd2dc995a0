/*
 * Holds the dictionary's texture pack in a small game-heap holder behind one global pointer.
 * Loading drops what an earlier load left, makes the holder and then fills it; the getters read
 * through the same pointer and answer null while there is no holder.
 */
#include "screens/dictionary/dictionary_pack.h"

#include "app/core/game_heap.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/debug_print.h"
#include "engine/system/dx9_system.h"
#include "ui/resources/dictionary_format.h"
#include "ui/resources/ui_texture_pack.h"

namespace {

struct S_DIC_PACK_HOLDER {
  zeb2::CDX9TexContext* pPack = nullptr;  // one counted reference
};

S_DIC_PACK_HOLDER* g_pPackHolder = nullptr;

}  // namespace

bool LoadDictionaryTexturePack() {
  // Without this a second load would overwrite the pointer and lose the earlier holder and its
  // counted reference.
  FreeDictionaryTexturePack();
  g_pPackHolder = MakeInHeap<S_DIC_PACK_HOLDER>();
  if (g_pPackHolder == nullptr) {
    zeb2::DebugPrintf("dictionary: no room in the game heap for the texture pack holder\n");
    return false;
  }
  g_pPackHolder->pPack = LoadUiTexturePack(kDictionaryPackFileId);
  if (g_pPackHolder->pPack == nullptr) {
    zeb2::DebugPrintf("dictionary: texture pack %u did not load\n", kDictionaryPackFileId);
    DestroyInHeap(&g_pPackHolder);
    return false;
  }
  return true;
}

void FreeDictionaryTexturePack() {
  if (g_pPackHolder == nullptr) return;
  // The reference goes back before the holder that stores it is destroyed.
  if (g_pPackHolder->pPack != nullptr) zeb2::CDX9System::ReleaseResource(g_pPackHolder->pPack);
  g_pPackHolder->pPack = nullptr;
  DestroyInHeap(&g_pPackHolder);
}

zeb2::CDX9TexContext* GetDictionaryTexturePack() { return g_pPackHolder != nullptr ? g_pPackHolder->pPack : nullptr; }

const zeb2::S_DX9_GD_TEX_CTX* GetDictionaryTexture(uint32_t dwTexture) {
  zeb2::CDX9TexContext* pPack = GetDictionaryTexturePack();
  return pPack != nullptr ? pPack->GetEntry(dwTexture) : nullptr;
}
