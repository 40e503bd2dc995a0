// When a troop speaks to the players: the encounter step (a hostile named officer
// meets a player's troop, an allied one answers a full chain gauge or accompanies a
// moving player, a hostile one turns up on a player's flank), the support call a hurt
// player's troop makes to a higher-ranked officer of its side, and the alert a troop
// of a player's side raises when it is hurt or outmatched.
//
// The calls go out through a table of posts (the announcements by default) so that
// tests can see what was posted. Main thread only, inside the battle frame.
#pragma once

#include <cstdint>

struct S_TROOP;
struct S_TROOP_THINK_WORLD;

// The posts the call steps make, and the event manager's busy test the alert asks.
struct S_TROOP_CALL_POSTS {
  void (*m_pfnEncounter)(const S_TROOP_THINK_WORLD& world, uint32_t dwTroop, uint32_t dwPlayer) = nullptr;
  void (*m_pfnAllyLine)(uint32_t dwTroop, uint32_t dwPlayer) = nullptr;    // call message 20
  void (*m_pfnGaugeLine)(uint32_t dwTroop, uint32_t dwPlayer) = nullptr;   // call message 21
  void (*m_pfnGreeting)(uint32_t dwPlayer, uint32_t dwTroop, uint32_t dwCompanion) = nullptr;
  void (*m_pfnAlert)(uint32_t dwTroop, uint32_t dwLevel) = nullptr;
  void (*m_pfnSupport)(uint32_t dwTroop) = nullptr;
  bool (*m_pfnIsEventBusy)() = nullptr;  // null: never busy
};
// The announcements and the event manager.
const S_TROOP_CALL_POSTS& GetDefaultTroopCallPosts();
// Replaces the posts (tests); null restores the defaults.
void SetTroopCallPosts(const S_TROOP_CALL_POSTS* pPosts);

// The first meeting of a named scenario troop with a player's troop, and the flank or
// ally call after it.
void TroopEncounterStep(const S_TROOP_THINK_WORLD& world, S_TROOP& troop);
// A scenario troop's calls: a player's troop offers the support call, a troop of a
// player's side raises its alert.
void TroopCallStep(const S_TROOP_THINK_WORLD& world, S_TROOP& troop);
void PlayerTroopCallStep(const S_TROOP_THINK_WORLD& world, S_TROOP& troop);
void TroopAlertCallStep(const S_TROOP_THINK_WORLD& world, S_TROOP& troop);

// The higher-ranked troop search over the player's side: rank floor 2, above the
// player's rank, ties of rank broken by one random draw per candidate.
struct S_HIGHER_RANK_PICK {
  int32_t m_nPlayerRank = 0;
  uint32_t m_dwChosen = 80;
  float m_fBest = 1.17549435e-38f;  // the smallest positive normal float
};
void PickHigherRankTroop(S_TROOP* pTroop, void* pPick);

// An in-play troop (the withdraw-marked left out) of a side hostile to t's side stands
// within d of t (inclusive).
bool HasHostileTroopWithin(uint32_t dwTroop, float fDistance);
