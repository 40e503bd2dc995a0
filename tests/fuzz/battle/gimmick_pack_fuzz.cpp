// The gimmick pack file ("common/gimmickpac.bin") as the start-up loads it, then every
// switch of every stage thrown, at once and deferred, over a battle whose area nodes
// are linked in a ring.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/core/game_heap.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/gimmick_pack.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {
uint32_t g_dwHeapFree = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  static CGimmickPack* s_pPack = new CGimmickPack();
  *s_pPack = CGimmickPack();
  if (!s_pPack->LoadFromBytes(std::span<const uint8_t>(pData, nSize))) return 0;
  CBattleState* pState = CreateBattleState();
  fuzz::Require(pState != nullptr, "battle-state block not made");
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    pState->m_AreaNode[n].m_Link[0].m_byNeighbour = static_cast<uint8_t>((n + 1) % kAreaNodeCount);
    pState->m_AreaNode[n].m_Link[1].m_byNeighbour = static_cast<uint8_t>((n + kAreaNodeCount - 1) % kAreaNodeCount);
  }
  CGameModeState& mode = GetGameModeState();
  for (int32_t nStage = 0; nStage < static_cast<int32_t>(CGimmickPack::kStageCount); ++nStage) {
    mode.m_nStage = nStage;
    mode.SetFlagBits(kGameModeFlagSetup);
    for (uint32_t n = 0; n <= CGimmickPack::kRecordsPerStage; ++n) s_pPack->Trigger(n);
    mode.ClearFlagBits(kGameModeFlagSetup);
    s_pPack->RunPending();
    fuzz::Require(s_pPack->GetPending() == 0, "switches still wait after RunPending");
    for (uint32_t n = 0; n <= CGimmickPack::kRecordsPerStage; ++n) s_pPack->Trigger(n);
  }
  mode.m_nStage = 0;
  DestroyBattleState();
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
