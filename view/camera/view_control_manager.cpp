/*
 * Keeps one game-heap instance behind a file-level pointer and carries it through the battles.
 * StartViewControl makes the instance and fills its two file images; StartBattle then lends the
 * camera records to the player views, Update steps the controls, and EndBattle takes the records
 * back. The image getters hand out spans into the owned blocks, which stay valid only until
 * DestroyViewControlManager frees them. FindWinLoseViewMotion cuts one motion out of such an image
 * after checking its bounds.
 */
#include "view/camera/view_control_manager.h"

#include <cstring>
#include <new>

#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "battle/core/game_mode_state.h"
#include "view/camera/camera_obstacle_list.h"
#include "view/camera/view_data_format.h"
#include "view/core/view_set.h"

namespace {

constexpr size_t kManagerAlignment = 16;

CViewControlManager* g_pViewControlManager = nullptr;

// Loads a whole archive file into a new game-heap block; null when it does not load.
uint8_t* LoadWholeFile(uint32_t dwId, uint32_t* pdwSize) {
  // The load call returns only a pointer, so the size is asked for separately. *pdwSize is written
  // only on success; a failed load leaves the caller's value as it was.
  const uint32_t dwSize = GetLinkDataFileSize(dwId);
  if (dwSize == 0) return nullptr;
  uint8_t* pbyData = LoadLinkDataFile(dwId, nullptr, 0, 0);
  if (pbyData != nullptr) *pdwSize = dwSize;
  return pbyData;
}

}  // namespace

// Only the fly-through needs a call here: the member defaults of m_Ranbu already leave both halves
// at -1 and unpaired.
CViewControlManager::CViewControlManager() { m_FlyThrough.MakeIdle(); }

CViewControlManager::~CViewControlManager() = default;

void CViewControlManager::StartBattle() {
  for (uint32_t dwPlayer = 0; dwPlayer < 2; ++dwPlayer) {
    CPlayerCamera& camera = m_aPlayerCamera[dwPlayer];
    camera.Reset(dwPlayer);
    // The view receives a pointer into this manager, not a record of its own, so the manager has
    // to outlive the binding that EndBattle clears. A player without a view still gets its record
    // reset.
    if (CView* pView = GetPlayerView(dwPlayer)) pView->m_pPlayerCamera = &camera;
  }
  m_FlyThrough.MakeIdle();
  m_Ranbu.Reset();
  // A fresh list: pieces of an earlier battle whose end was not seen are gone.
  DestroyCameraObstacleList();
  CreateCameraObstacleList();
}

// The fly-through and m_Ranbu keep their state here; the next StartBattle makes them idle.
void CViewControlManager::EndBattle() {
  for (CGameOverViewControl& control : m_aGameOver) control.Release();
  DestroyCameraObstacleList();
  for (uint32_t dwPlayer = 0; dwPlayer < 2; ++dwPlayer) {
    if (CView* pView = GetPlayerView(dwPlayer)) pView->m_pPlayerCamera = nullptr;
  }
}

void CViewControlManager::Update() {
  m_FlyThrough.Update();
  for (CGameOverViewControl& control : m_aGameOver) control.Update();
  m_Ranbu.Update();
  UpdateCameraObstacleList();
}

bool CViewControlManager::StartGameOverView(uint32_t dwPlayer) {
  if (dwPlayer > 1) return false;
  // The outcome is read at this moment, so it must be decided before the call: an undecided one
  // starts the view with kGameOverIdle. With outcome 0, player 0 gets kGameOverFollow and player 1
  // kGameOverMotion1.
  return m_aGameOver[dwPlayer].Start(GetGameOverViewState(GetGameModeState().m_nOutcome, dwPlayer));
}

int32_t GetGameOverViewState(int32_t nOutcome, uint32_t dwPlayer) {
  switch (nOutcome) {
    case 0:
      return dwPlayer == 0 ? kGameOverFollow : kGameOverMotion1;
    case 1:
      return dwPlayer == 0 ? kGameOverMotion1 : kGameOverFollow;
    case 2:
      return kGameOverMotion0;
    case 3:
      return kGameOverMotion1;
    case kOutcomeTimeUp: {
      // The game-mode state always exists here.
      const CGameModeState& mode = GetGameModeState();
      // The condition covers both tests: the flag set and a stage other than 20 give
      // kGameOverMotion0, while stage 20 or a clear flag gives kGameOverMotion1, for either
      // player.
      return mode.TestFlags(kGameModeFlagChallenge) && mode.m_nStage != 20 ? kGameOverMotion0 : kGameOverMotion1;
    }
    default:
      return kGameOverIdle;
  }
}

CViewControlManager* CreateViewControlManager() {
  if (g_pViewControlManager != nullptr) return g_pViewControlManager;
  void* pMemory = GameHeapAlloc(kManagerAlignment, sizeof(CViewControlManager));
  if (pMemory == nullptr) return nullptr;
  // Placement new into a heap block means that delete must not be used on it;
  // DestroyViewControlManager runs the destructor by hand and then frees the block.
  g_pViewControlManager = new (pMemory) CViewControlManager();
  return g_pViewControlManager;
}

CViewControlManager* GetViewControlManager() { return g_pViewControlManager; }

void DestroyViewControlManager() {
  CViewControlManager* pManager = g_pViewControlManager;
  if (pManager == nullptr) return;
  // Cleared before the teardown, so the getters already answer null or empty, and a second call
  // returns at once.
  g_pViewControlManager = nullptr;
  // The destructor is defaulted and frees no raw pointers, so both images must go back before it
  // runs.
  GetGameHeap().Free(pManager->m_pbyWinLoseView);
  pManager->m_pbyWinLoseView = nullptr;
  GetGameHeap().Free(pManager->m_pbyViewData);
  pManager->m_pbyViewData = nullptr;
  pManager->~CViewControlManager();
  GetGameHeap().Free(pManager);
}

void StartViewControl() {
  CViewControlManager* pManager = CreateViewControlManager();
  if (pManager == nullptr) return;
  // An image already present is kept, so a repeated call fills only the gaps and does not lose a
  // block still owned.
  if (pManager->m_pbyViewData == nullptr) {
    pManager->m_pbyViewData = LoadWholeFile(kViewDataFileId, &pManager->m_dwViewDataSize);
    if (pManager->m_pbyViewData == nullptr) return;
  }
  if (pManager->m_pbyWinLoseView == nullptr) {
    pManager->m_pbyWinLoseView = LoadWholeFile(kWinLoseViewFileId, &pManager->m_dwWinLoseViewSize);
  }
}

void ShutdownViewControl() { DestroyViewControlManager(); }

std::span<const uint8_t> GetViewDataImage() {
  const CViewControlManager* pManager = g_pViewControlManager;
  if (pManager == nullptr || pManager->m_pbyViewData == nullptr) return {};
  return {pManager->m_pbyViewData, pManager->m_dwViewDataSize};
}

std::span<const uint8_t> GetWinLoseViewImage() {
  const CViewControlManager* pManager = g_pViewControlManager;
  if (pManager == nullptr || pManager->m_pbyWinLoseView == nullptr) return {};
  return {pManager->m_pbyWinLoseView, pManager->m_dwWinLoseViewSize};
}

std::span<const uint8_t> FindWinLoseViewMotion(std::span<const uint8_t> image, uint32_t k) {
  if (k >= kWinLoseMotionCount) return {};
  // Slots follow the 4-byte first word: k = 3 lies at 4 + 8 * 3 = 28. The last one, k = 55, starts
  // at 444 and needs an image of at least 452 bytes.
  const size_t nSlot = offsetof(S_WIN_LOSE_VIEW_HEADER, aSlot) + sizeof(S_WIN_LOSE_VIEW_SLOT) * k;
  if (image.size() < nSlot + sizeof(S_WIN_LOSE_VIEW_SLOT)) return {};
  S_WIN_LOSE_VIEW_SLOT slot;
  // Copied out because a byte image promises no alignment for the slot's words.
  std::memcpy(&slot, image.data() + nSlot, sizeof(slot));
  // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
  // pass the test.
  if (slot.dwSize == 0 || uint64_t{slot.dwOffset} + slot.dwSize > image.size()) return {};
  return image.subspan(slot.dwOffset, slot.dwSize);
}
