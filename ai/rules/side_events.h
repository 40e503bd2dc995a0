// Side events: a computer side that fights a player gathers pressure once a second
// and, with its gauge full, draws one of its event kinds (a push for a census spot, a
// march on a base, a hunt for a player's troop, an event troop at a base, an assault
// on the players' commander, a rally around its own commander). A started event posts
// a notice to its side's troops; the troops that take it up confirm it through
// CheckSideEventForTroop (troop_side_events.h). Nobody confirming within 5 seconds
// cancels it and leaves the gauge full.
#pragma once

#include <cstdint>

struct S_SIDE_EVENT;
struct S_TROOP_THINK_WORLD;

// The gauge's top: a full gauge draws an event kind.
inline constexpr uint32_t kSideEventGaugeFull = 9000;
// Kinds 0-6; kind 0 starts nothing (it lowers the gauge), 7 is none.
inline constexpr uint32_t kSideEventKindCount = 7;

// The battle world's step of the three records: nothing under game-mode flag bit 14 or
// below difficulty 3; otherwise UpdateSideEvent for sides 0, 1, 2.
void UpdateSideEvents(const S_TROOP_THINK_WORLD& world);
// One record, called every frame; it acts once a second, on frames whose world frame
// counter mod 60 is the record's side.
void UpdateSideEvent(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent);
// The side takes part (army below 17), is no player's side, and fights a player's side.
bool IsSideEventEligible(const S_SIDE_EVENT& event);
// The gauge's gain a second: 20 without players, else 20 + the players' defeated
// officers (at most 20 more).
uint32_t GetSideEventGaugeGain();
// One draw of the game generator: the event kind 0-6 by the kinds' chances.
uint32_t DrawSideEventKind();
// The start handler of kind k (0-6) for the record; a kind whose conditions fail
// changes nothing. Kinds of 7 or more do nothing.
void StartSideEventKind(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent, uint32_t dwKind);
// Over the bases in play: the players' sides hold at least as many as the other sides.
bool DoPlayersHoldAsManyBases();
