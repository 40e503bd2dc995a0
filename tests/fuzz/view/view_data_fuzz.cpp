// The fly-through paths file ("common/viewdata.bin") as the event-view manager holds
// it, then the opening fly-through of every scenario run to its end over it: each must
// hand over to the arrival view within 542 frames, whatever the table says.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/game_flow.h"
#include "app/core/game_heap.h"
#include "battle/core/game_mode_state.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "view/camera/view_control_manager.h"

namespace {
// Free bytes measured once at set-up, after the game heap is in use; each input must bring the
// heap back to this figure.
uint32_t g_dwHeapFree = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // An empty input is skipped, as is one over 1 MiB; exactly 1 MiB still runs.
  if (nSize == 0 || nSize > (1u << 20)) return 0;
  CViewControlManager* pManager = CreateViewControlManager();
  fuzz::Require(pManager != nullptr, "manager not made");
  // Nothing here frees this block, so the closing heap check also covers its release by
  // DestroyViewControlManager.
  pManager->m_pbyViewData = static_cast<uint8_t*>(GameHeapAlloc(16, nSize));
  fuzz::Require(pManager->m_pbyViewData != nullptr, "image block not made");
  std::memcpy(pManager->m_pbyViewData, pData, nSize);
  pManager->m_dwViewDataSize = static_cast<uint32_t>(nSize);

  CGameModeState& mode = GetGameModeState();
  const int32_t nSavedScenario = GetGameFlow()->m_iScenario;
  // The bound is inclusive: the number equal to kFlowScenarioCount runs too.
  for (int32_t nScenario = 0; nScenario <= kFlowScenarioCount; ++nScenario) {
    GetGameFlow()->m_iScenario = nScenario;
    // The previous scenario leaves this bit set; without clearing it, the hand-over check below
    // would pass on the old value.
    mode.ClearFlagBits(kGameModeFlagOpeningCamera);
    mode.SetFlagBits(kGameModeFlagFlyThrough);
    uint32_t dwFrames = 0;
    while (mode.TestFlags(kGameModeFlagFlyThrough)) {
      fuzz::Require(pManager->m_FlyThrough.Update(), "the fly-through stopped running under its bit");
      mode.CommitRequests();
      // The count rises before the test, so pass kLastFrame + 1 is the last allowed and a table
      // that never ends the flight cannot hang the run.
      fuzz::Require(++dwFrames <= CFlyThroughViewControl::kLastFrame + 1, "the fly-through ran past its cut");
    }
    fuzz::Require(mode.TestFlags(kGameModeFlagOpeningCamera), "the fly-through ended without handing over");
    fuzz::Require(pManager->m_FlyThrough.m_dwFrame == CFlyThroughViewControl::kIdle, "the fly-through is not idle");
  }
  // The game flow outlives this input, so the next one must find the scenario unchanged.
  GetGameFlow()->m_iScenario = nSavedScenario;
  mode.ClearFlagBits(kGameModeFlagOpeningCamera);
  DestroyViewControlManager();
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
