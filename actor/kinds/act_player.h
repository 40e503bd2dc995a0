// The player actor's own slots: the controller read into the command block, the
// player's camera step, controller vibration, and the action update with the pairing
// test, the clash, item pick-up and the horse call timer.
#pragma once

#include <cstdint>

class CActBase;
class CActData;
class CActPlayer;

struct CActPlayerOps {
  // Slot 6: the human update, the pairing test, the clash, pick-ups, the horse call.
  static void RunActionUpdate(CActBase* pActor);
  // Slot 8: the command block from the player's input, or cleared while the battle
  // holds the players (decided, movie, time stop, opening views) or the actor is down.
  // Nothing while the AI drives the players (demo).
  static void UpdateInput(CActBase* pActor);
  // Slot 9: the player camera's frame step for the player's view.
  static void UpdateCamera(CActBase* pActor);
  // Slot 42: vibration on the player's controller unless off for the player or in a
  // demo.
  static void SetVibration(CActData* pActor, uint32_t dwA, uint32_t dwB, uint32_t dwC);
};

// The two-player readiness test, run for player 0's actor in a two-player battle: both
// players get flag bit 29 and become each other's parent when both stand ready, full
// of Ravok gauge and close; both lose the bit when any condition fails. Nothing changes
// while either plays motion 389.
void TestPlayerPairing(CActPlayer* pPlayer0, CActPlayer* pPlayer1);
// The test above when the actor is player 0's of the active world in a two-player
// battle; nothing otherwise.
void RunPlayerPairing(CActPlayer* pPlayer);

class CActionMgrState;
// The end-of-battle scene's start: each living player of the battle off its horse,
// its queue emptied, in its win or lose pose on the nearest win-camera point with its
// gauges, timers and flags reset; every player's end-of-battle camera started; every
// model's view fades set to 0.
void ResetPlayersForBattleEnd(CActionMgrState* pMgr);
