// The event-view manager: the owner of the two player camera records and of
// everything that takes the player views away from them for a while (the opening
// fly-through, the battle-end views, the special-attack view), and of the battle's
// camera obstacle list. It is made once at game-system start-up, which also loads its
// two camera files, bound to the views at each battle start, stepped once a battle
// frame and unbound at each battle end.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "view/camera/fly_through_view_control.h"
#include "view/camera/game_over_view_control.h"
#include "view/camera/player_camera.h"
#include "view/camera/ranbu_view_control.h"

class CViewControlManager {
 public:
  // Both camera records constructed, no file images, the fly-through idle.
  CViewControlManager();
  CViewControlManager(const CViewControlManager&) = delete;
  CViewControlManager& operator=(const CViewControlManager&) = delete;
  virtual ~CViewControlManager();

  // Battle load, once the view set exists: each player's record reset and bound to the
  // player's view, the fly-through and the special-attack view idle, the camera
  // obstacle list made empty.
  void StartBattle();
  // Battle termination: the battle-end views' motions released, the obstacle list
  // freed, the views' camera fields cleared.
  void EndBattle();
  // Once a battle frame: the fly-through step, both battle-end views, the special-attack
  // view, then the obstacle fades.
  void Update();
  // Battle end: the player's (0 or 1) battle-end view started in the state the battle's
  // outcome gives it; false for another player.
  bool StartGameOverView(uint32_t dwPlayer);

  CPlayerCamera m_aPlayerCamera[2];  // index 0 for player 1
  uint8_t* m_pbyViewData = nullptr;   // "common/viewdata.bin", owned (game heap); null when not loaded
  uint32_t m_dwViewDataSize = 0;
  uint8_t* m_pbyWinLoseView = nullptr;  // "camera/wlview.bin", owned (game heap); null when not loaded
  uint32_t m_dwWinLoseViewSize = 0;
  CFlyThroughViewControl m_FlyThrough;
  CGameOverViewControl m_aGameOver[2];  // index 0 for player 1
  CRanbuViewControl m_Ranbu;
};

// The battle-end view state of a player (0 or 1) for a battle outcome (0 to 4; 5 and
// above: undecided, -1).
int32_t GetGameOverViewState(int32_t nOutcome, uint32_t dwPlayer);

// Makes the manager in the game heap (16-byte aligned): the existing one when there is
// one, null when the heap is short.
CViewControlManager* CreateViewControlManager();
CViewControlManager* GetViewControlManager();
// Returns both file images to the game heap (the win/lose image first) and destroys
// the manager; nothing without one.
void DestroyViewControlManager();

// The game-system start-up step: the manager made; then file 20 loaded into it when
// its view data is missing and, only when that load succeeded, file 21 when its
// win/lose image is missing. Without a manager nothing is loaded. A load that fails
// (an empty entry, no room) leaves the image null; the archive itself retries a data
// file it cannot read until the application quits.
void StartViewControl();
// The shut-down step: DestroyViewControlManager.
void ShutdownViewControl();

// The loaded images; empty without a manager or an image.
std::span<const uint8_t> GetViewDataImage();
std::span<const uint8_t> GetWinLoseViewImage();

// The bytes of battle-end camera motion k (0 to 55) of a win/lose view image; empty
// when k is out of range, the image too short for its slot, the motion empty or
// outside the image.
std::span<const uint8_t> FindWinLoseViewMotion(std::span<const uint8_t> image, uint32_t k);
