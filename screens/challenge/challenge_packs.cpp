/*
 * Keeps up to one loaded texture pack for each challenge pack id, in a small holder on the game
 * heap. Loading frees the former pack first, so a failed load leaves none to fall back on. A
 * holder stays in g_apHolder only with a loaded pack.
 */
#include "screens/challenge/challenge_packs.h"

#include "app/core/game_heap.h"
#include "app/game_data_notice.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/debug_print.h"
#include "engine/system/dx9_system.h"
#include "ui/atlases/challenge_atlases.h"
#include "ui/resources/ui_texture_pack.h"

namespace {

struct S_CHALLENGE_PACK_HOLDER {
  zeb2::CDX9TexContext* pPack = nullptr;  // one counted reference
};

S_CHALLENGE_PACK_HOLDER* g_apHolder[kChallengePackCount] = {};

// In the order of EChallengePack, whose value is the index.
constexpr uint32_t kCpFileId[kChallengePackCount] = {kCourseSelPackFileId, kRankingPackFileId,
                                                     kChallengeResultPackFileId};

}  // namespace

bool LoadChallengePack(EChallengePack ePack) {
  if (ePack >= kChallengePackCount) return false;
  FreeChallengePack(ePack);
  // A reference to the table's entry, so the assignments below change the table itself.
  S_CHALLENGE_PACK_HOLDER*& pHolder = g_apHolder[ePack];
  pHolder = MakeInHeap<S_CHALLENGE_PACK_HOLDER>();
  if (pHolder == nullptr) {
    zeb2::DebugPrintf("challenge: no room in the game heap for the holder of texture pack %u\n", kCpFileId[ePack]);
    return false;
  }
  pHolder->pPack = LoadUiTexturePack(kCpFileId[ePack]);
  if (pHolder->pPack == nullptr) {
    zeb2::DebugPrintf("challenge: texture pack %u did not load\n", kCpFileId[ePack]);
    TellUnreadableGameData(EGameDataUse::kScreen, "challenge", kCpFileId[ePack]);
    DestroyInHeap(&pHolder);
    return false;
  }
  return true;
}

void FreeChallengePack(EChallengePack ePack) {
  if (ePack >= kChallengePackCount) return;
  S_CHALLENGE_PACK_HOLDER*& pHolder = g_apHolder[ePack];
  if (pHolder == nullptr) return;
  // The holder has no destructor to do this, so the pack is released before the holder goes.
  if (pHolder->pPack != nullptr) zeb2::CDX9System::ReleaseResource(pHolder->pPack);
  pHolder->pPack = nullptr;
  DestroyInHeap(&pHolder);
}

// Adds no reference: the caller borrows the pack until it is freed or loaded again.
zeb2::CDX9TexContext* GetChallengePack(EChallengePack ePack) {
  return ePack < kChallengePackCount && g_apHolder[ePack] != nullptr ? g_apHolder[ePack]->pPack : nullptr;
}
