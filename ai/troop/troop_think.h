// The troop AI think: the context each think is handed, the table of the 36 order
// handlers and its dispatch, the per-frame timers, the refresh steps a think runs before
// its handler, the contact search, and the small queries other parts ask of a record.
//
// The handler table is indexed three ways: movement state s (0-12) runs entry s,
// tactical kind k (0-13) entry 13 + k, campaign kind k (0-8) entry 27 + k. Handlers do
// not chain themselves: RunTroopAiEntry continues entry 0 with entry 13 + tactical kind
// and entry 13 with the new tactical kind's entry when it is not 0; the decision handler
// (entry 13) reaches the campaign handlers through RunTroopCampaignOrder.
#pragma once

#include <cstdint>

#include "battle/records/battle_limits.h"

class CBattleMessageQueue;
class CBattleRequestBlock;
struct S_AREA_PRESENCE;
struct S_BATTLE_MESSAGE;
struct S_SIDE_AI;
struct S_SIDE_EVENT;
struct S_TROOP;
struct S_TROOP_AI;
struct S_TROOP_THINK_CONTEXT;
struct S_UNIT_AI;

// No override reason for the troop being thought about.
inline constexpr uint32_t kTroopNoOverride = 6;

inline constexpr uint32_t kTroopAiHandlerCount = 36;
inline constexpr uint32_t kTroopAiTacticalEntry = 13;
inline constexpr uint32_t kTroopAiCampaignEntry = 27;

// One order handler; it reads and changes context.m_pRecord through the order setters.
using PFN_TROOP_AI_HANDLER = void (*)(S_TROOP_THINK_CONTEXT& context);
// The 36 handlers; a null entry does nothing.
using TroopAiHandlerTable = PFN_TROOP_AI_HANDLER[kTroopAiHandlerCount];

// The battle world's records a think and its handlers reach (the world's own arrays:
// 80 troop AI, 300 unit AI, 100 census, 3 side AI, 3 side events).
struct S_TROOP_THINK_WORLD {
  S_TROOP_AI* m_pTroopAi = nullptr;
  S_UNIT_AI* m_pUnitAi = nullptr;
  const S_AREA_PRESENCE* m_pCensus = nullptr;
  const S_SIDE_AI* m_pSideAi = nullptr;
  S_SIDE_EVENT* m_pSideEvent = nullptr;
  CBattleMessageQueue* m_pMessages = nullptr;
  CBattleRequestBlock* m_pRequests = nullptr;  // null: posts refused, no order texts
  uint32_t m_dwFrame = 0;                      // the world's frame counter
};

// What each troop think is handed.
struct S_TROOP_THINK_CONTEXT {
  S_TROOP_AI* m_pRecord = nullptr;
  S_BATTLE_MESSAGE* m_pClaimed = nullptr;
  uint32_t m_dwOverride = kTroopNoOverride;  // 0-5; 6 none
  // The handler table this think dispatches through; null runs no handler.
  const TroopAiHandlerTable* m_pHandlers = nullptr;
  // The world the think runs in; set by ThinkTroopAi.
  const S_TROOP_THINK_WORLD* m_pWorld = nullptr;
};

// ---- dispatch ---------------------------------------------------------------------------

// Runs entry n of the context's table, then chains: entry 0 goes on with entry 13 +
// tactical kind, entry 13 with entry 13 + the tactical kind it left when that is not 0.
// Entries of 36 or more, and tactical kinds of 14 or more, run nothing.
void RunTroopAiEntry(S_TROOP_THINK_CONTEXT& context, uint32_t dwEntry);
// For the decision handler: entry 27 + campaign kind. A record with campaign kind 9 or
// more has no campaign handler and stands: tactical order 0, step target at its own node
// and position with its own facing.
void RunTroopCampaignOrder(S_TROOP_THINK_CONTEXT& context);

// ---- per frame ---------------------------------------------------------------------------

// Every frame for every record: active bit from the troop being in play, place from
// its leader (off node 0 to the nearest usable cell or node), bit 19 cleared on frames
// that are multiples of 72, engaged seconds down by one on multiples of 60.
void UpdateTroopAiTimers(S_TROOP_AI* pRecord, uint32_t dwFrame);

// ---- refresh steps ------------------------------------------------------------------------

// A player's troop gets campaign kind 0; a tactical or movement layer whose node went
// none is set again from its troop, spot or the troop's own place.
void RefreshTroopTargets(S_TROOP_AI* pRecord);
// A troop whose side's event ended leaves its role: bit 5 and both lower layers cleared,
// and the side's event troop marked withdrawn.
// pEvents: the three side events; nothing without them.
void EndTroopSideEventRole(S_TROOP_AI* pRecord, const S_SIDE_EVENT* pEvents);
// Bit 4 cleared once engaged seconds is 0; bit 7 from the troop's level and its side's
// grade (officer troops and garrisons only).
void RefreshTroopFlags(S_TROOP_AI* pRecord);
// Computer troops: contact from FindContactTroop (bit 1 with it), bit 20 kept only while
// it pursues a player's troop, calm thinks from the leader's unit AI, bit 2 cleared.
void UpdateTroopContact(S_TROOP_AI* pRecord);
// The hostile troop the troop's units are fighting: the leader's target first, else the
// first fighting member's; null when none.
S_TROOP_AI* FindContactTroop(const S_TROOP_AI& record);
// Players' troops: contact from the player's own unit's target.
void UpdatePlayerTroopContact(S_TROOP_AI* pRecord);

// ---- queries ----------------------------------------------------------------------------

// The leader: the member at the leader slot, the first member when the slot is past the
// count; 300 (none) for a troop without members.
uint32_t ThinkLeaderUnit(const S_TROOP& troop);
// The troop is player 0's or player 1's.
bool IsPlayerTroopAi(const S_TROOP_AI& record);
bool IsPlayerTroop(uint32_t dwTroop);
// B is hostile to A: A's side word has B's side bit.
bool IsTroopAiHostile(const S_TROOP_AI& b, const S_TROOP_AI& a);
// B is non-null, active, without bit 17, not withdrawn and hostile to A.
bool IsActiveHostileTroop(const S_TROOP_AI* pB, const S_TROOP_AI& a);
// The leader's life over its maximum through its actor when the actor is on the field,
// else its unit value / 1000. 0 for a troop without members.
float GetTroopLeaderLifeRatio(const S_TROOP_AI& record);
// The troop's formation offset of a slot turned to the facing (x, 0, z, 0).
void GetTroopFormationOffset(const S_TROOP_AI& record, uint32_t dwSlot, float fFacing, float (&vOut)[4]);
// In the campaign node and within 500 of the campaign point on the ground plane.
bool HasReachedCampaignTarget(const S_TROOP_AI& record);
// An officer troop (0-35) on campaign kind 1-3, outside a side event, no player's, led
// by a named officer.
bool IsFreeOfficerTroop(const S_TROOP_AI& record);
