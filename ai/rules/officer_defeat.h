// What follows when an officer leaves the battle: a player's own officer ends it; any
// other is marked defeated, gets the item it will drop, hands its troop's leadership
// on, may break its base, credits the player who took it out (or a player in the
// special state close to the officer who did), feeds that player's chain and leader
// tally and counts against its side plan. Also the item drop itself, the removal of
// an officer without credit, the event script's damage by percentage and the end of
// the battle when its time runs out.
//
// The battle state reaches these through the battle AI services; the names live in a
// namespace of their own so they never meet the services' wrappers of the same names.
// Officer entries of 150 or more, units of 300 and troops of 80 name nobody: such an
// index is ignored, never used to read a record. Main thread only.
#pragma once

#include <cstdint>

struct S_OFFICER_ENTRY;

namespace battle_ai {

// The drop a kind-3 generic officer may leave, drawn once as (draw mod 100) and walked
// in order; 33 % gives nothing.
struct S_DEFEAT_DROP_CHANCE {
  uint32_t m_dwItem;
  uint32_t m_dwPercent;
};
inline constexpr S_DEFEAT_DROP_CHANCE kDefeatDropTable[] = {
    {0, 10}, {4, 12}, {7, 3}, {8, 3}, {9, 12}, {10, 12}, {11, 15},
};

// Item kinds 0 to 19; 20 is none.
inline constexpr uint32_t kDefeatItemNone = 20;

// The officer dwDefeated is taken out by dwDefeater (150 = nobody); bAttached: its
// character was attached to a parent; bWithdrawn: it left without a fight (its unit's
// leadership follow-up runs quietly).
void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn);
// Decides the item the defeated officer will drop (its entry's item kind).
void ChooseDefeatDrop(uint32_t dwDefeated, uint32_t dwDefeater, bool bAttached);
// A better drop: a named officer's item 14 or 15 becomes 16; a generic officer without
// an item gets item 19 on one draw in six while the battle's item-19 reserve lasts.
// Nothing in the challenge mode.
void UpgradeDefeatDrop(S_OFFICER_ENTRY* pEntry);
// Drops the entry's item (below 20) at its actor's previous position and takes the
// officer off the field through the member spawner.
void DropOfficerItem(uint32_t dwOfficer);
// Takes the officer out without credit: counted as withdrawn when not yet defeated
// (its drop then discarded), else the item its defeat chose is dropped. False, with
// nothing changed, for a player's own character.
bool WithdrawOfficer(uint32_t dwOfficer);
// The special-state timer of player p's actor runs.
bool IsPlayerSpecialActive(uint32_t dwPlayer);
// The event script's damage: life down by percent of its maximum, not below half the
// maximum for a unit leader or 1 for others; a leader's unit strength follows.
void DamageOfficerByPercent(uint32_t dwOfficer, uint32_t dwPercent);
// The battle's time ran out: every computer officer halted, then the event that ends
// the battle with the time-up result.
void OnBattleTimeUp();

// The battle's reserve of item-19 drops that UpgradeDefeatDrop hands out (0 at the
// start; nothing fills it yet).
uint32_t GetUpgradeItemReserve();
void SetUpgradeItemReserve(uint32_t dwCount);

}  // namespace battle_ai
