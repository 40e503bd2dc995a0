// The troop call: while a player fights on, the side AI now and then calls one troop
// of the player's own side toward the player. ScoreTroopsAroundPlayer picks that
// troop by a fixed score, decides whether the player is on their own (neither at a
// base of a side the player's side fights nor near named officers of a side that
// fights it), paces the calls with the side's player-side counter and hands the troop,
// with an announcement mode, to the AI. Beside it stand the small callbacks that the
// troop, side and AI code pass to the side walks, a random byte of a list, the coarse
// cell of a position and the battle's scratch block.
#pragma once

#include <cstdint>

#include "battle/records/area_records.h"
#include "battle/records/battle_records.h"
#include "battle/records/index_list.h"

// Calls a troop of the player's (0 or 1) side toward the player when the score, the
// player's situation and the pacing allow it.
void ScoreTroopsAroundPlayer(uint32_t dwPlayer);

// The troop nearest to a point on the ground plane (an equal distance keeps the
// earlier troop).
struct S_NEAREST_TROOP {
  float m_vPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_fBest = 3.4028235e38f;
  uint32_t m_dwTroop = kTroopCount;
};
void NearestTroopCallback(S_TROOP* pTroop, void* pContext);

// The marked troop (candidate byte set) whose leader's area is the fewest route steps
// from a node: entry n of the node's first route row while the route search is
// complete, of its third row otherwise.
struct S_NEAREST_MARKED_TROOP {
  const S_AREA_NODE* m_pNode = nullptr;
  uint32_t m_dwBest = 0xffff;
  uint32_t m_dwTroop = kTroopCount;
};
void NearestMarkedTroopCallback(S_TROOP* pTroop, void* pContext);

// Whether a unit of the unit type is on the side: the found byte becomes 1.
struct S_UNIT_TYPE_SEARCH {
  uint32_t m_dwUnitType = kUnitTypeNone;
  uint8_t m_byFound = 0;
};
void UnitTypeOnSideCallback(S_UNIT* pUnit, void* pContext);

// A random element of a byte list: 0 for an empty list, the only element without a
// draw, else the element at one draw mod the count.
uint8_t PickRandomListByte(const S_INDEX_LIST8& list);
// The 4,000-unit coarse cell of the position, each coordinate 0 to 23.
void GetCoarseCell(const float (&vPosition)[4], uint32_t* pdwX, uint32_t* pdwZ);

// The battle's 32-byte scratch block, 16-byte aligned, taken from the game heap at the
// battle screen's initialisation when there is none yet and the heap has room (null
// otherwise), and given back at its release.
void AllocBattleScratch();
void ReleaseBattleScratch();
void* GetBattleScratch();
