// The battle's announcements: an officer's speech line with his portrait, a battle
// message and minimap pings, built as runtime events of the event script so that the
// event manager shows them in turn and drops them when the troop they speak of has
// left the field before their turn. Also the player surroundings' hostility tests
// the announcements ask.
//
// Every builder answers whether an event was queued: false when its gate holds it
// back (a troop led by a generic officer where a named one must speak, an index out
// of range), without a battle or an event manager, or when the manager's allocator
// is full (the announcement is dropped whole). Event ids: 1000 ordinary, 3000
// captures, defeats and the gimmick state, 4999 calls and alerts, 5999 last words.
// Main thread only.
#pragma once

#include <cstdint>

#include "battle/records/battle_limits.h"

struct S_SIDE_EVENT;
struct S_TROOP_AI;

inline constexpr uint32_t kAnnounceId = 1000;
inline constexpr uint32_t kAnnounceIdCapture = 3000;
inline constexpr uint32_t kAnnounceIdCall = 4999;
inline constexpr uint32_t kAnnounceIdLastWords = 5999;

// ---- the table builders ------------------------------------------------------------

bool AnnounceTroopLine(uint32_t dwLine, uint32_t dwTroop);
bool AnnounceTroopCallout(uint32_t dwTroop);
bool AnnounceTroopClash(uint32_t dwTroop, uint32_t dwOther);
bool AnnounceTroopAtBase(uint32_t dwLine, uint32_t dwMessage, uint32_t dwTroop, uint32_t dwBase);
bool AnnounceArmyVersusOfficer(uint32_t dwLine, uint32_t dwMessage, uint32_t dwTroop, uint32_t dwOther);
// Only while the troop stands within 3,000 of the player's troop.
bool PostEncounterLine(uint32_t dwLine, uint32_t dwTroop, uint32_t dwPlayerTroop);
bool AnnounceTroopPairLine(uint32_t dwLine, uint32_t dwTroop, uint32_t dwOther);
// No speaker gate; both troops must stay in play.
bool AnnounceGreeting(uint32_t dwPlayer, uint32_t dwTroopA, uint32_t dwTroopB);
// Alert level 1-3; the speech line only for a named leader, the message always.
bool TroopAlertCall(uint32_t dwTroop, uint32_t dwLevel);
bool PlayerTroopCall(uint32_t dwTroop);
bool AnnounceOutpostHunt(uint32_t dwTroop, uint32_t dwPlayerTroop);
bool AnnounceBaseEntry(uint32_t dwTroop, uint32_t dwBase);
bool AnnounceBaseExit(uint32_t dwTroop, uint32_t dwBase);
bool AnnounceRoleTroop0(uint32_t dwPlan);
// dwPlayer: the player (0 or 1) whose side took the base; 2 for none.
bool AnnounceBaseCapture(uint32_t dwSide, uint32_t dwBase, uint32_t dwPlayer);
bool AnnounceGimmickState(bool bOn);
bool AnnounceKoMilestone(uint32_t dwPlayer, uint32_t dwKoCount);

// ---- the algorithm builders ----------------------------------------------------------

bool AnnounceScenarioTroopMeet(uint32_t dwTroop, uint32_t dwOther);
bool AnnounceScenarioTroopPass(uint32_t dwTroop, uint32_t dwOther);
// The troop the rally scoring chose for the player: kind 0 a base garrison, 1 and 2
// alone near or far, 3 a hurt troop in contact, any other the plain call.
bool AnnounceRallyChoice(uint32_t dwKind, uint32_t dwTroop, uint32_t dwPlayer);
// Troop a's leader threatens base b; troop t (80 = none) of the base's side answers
// while it is in play, otherwise only the threat is shown.
bool AnnounceBaseThreat(uint32_t dwTroop, uint32_t dwBase, uint32_t dwAnswering);
// Unit d defeated by unit k (300 = none).
bool AnnounceOfficerDefeat(uint32_t dwDefeated, uint32_t dwDefeater);
// A named troop meets player i: the first form that applies, each behind its message
// class; a refused class ends the step. dwLeaderTarget is the troop its leader
// targets (GetLeaderTargetTroop; 80 = none).
bool AnnounceEncounter(const S_TROOP_AI (&troopAi)[kTroopCount], const S_SIDE_EVENT (&events)[kSideCount],
                       uint32_t dwTroop, uint32_t dwPlayer, uint32_t dwLeaderTarget);
bool AnnounceEncounterLine1(uint32_t dwTroop, uint32_t dwPlayer);
bool AnnounceEncounterLine2(uint32_t dwTroop, uint32_t dwPlayer);

// A drained announcement request {kind, troop, c, d}: its builder behind its message
// class; kinds 10 and 16 and above call nothing.
bool AnnounceRequest(uint32_t dwKind, uint32_t dwTroop, uint32_t dwC, uint32_t dwD);

// ---- the player's surroundings -------------------------------------------------------

// The side's bit is set in the hostile-side mask of the player's side.
bool IsSideHostileToPlayer(uint32_t dwPlayer, uint32_t dwSide);
// The player's surrounding side is hostile to the player.
bool IsSurroundingSideHostileToPlayer(uint32_t dwPlayer);
// The unit type may be taken into a side plan: always outside campaign mode, else
// when its bit is set in the scenario's second unit-type bit set.
bool IsSidePlanEntryEnabled(uint32_t dwUnitType);
