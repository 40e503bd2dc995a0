// Queries and small commands over the battle's records that the troop, side and
// officer AI, the event script and the gimmick packs share: unit types for spawned
// soldiers, troops near a position, troops and officers inside an area, the passage
// bytes of area links, the nearest base or target node of a side, base slots and
// posts, the halt of every computer officer, and a base's stand point. They keep no
// state of their own.
//
// They read the battle's block; without one, and for an index out of range, they
// answer none (20, 128, 4), false or nothing.
#pragma once

#include <cstdint>

#include "battle/records/index_list.h"

struct S_SIDE_EXTRA;

// A generic soldier of the level (0 to 3): 345 + 30 x level + one draw mod 5.
uint32_t RandomSoldierTypeOfLevel(uint32_t dwLevel);
// A soldier of the level as the difficulty and the battle level choose: with the
// chance battle level x 15 / 5 + the difficulty's bonus (0, 0, 10, 20, 20) in 100, a
// random soldier of the level; otherwise 350 or 357 (one more draw, even or odd) of
// the level's block.
uint32_t PickUnitTypeByDifficulty(uint32_t dwLevel);

// Appends the troops of the side's lists chosen by the mask (none of flag bits 0 to
// 2) whose halt bit is clear and whose ground distance to the position is at most the
// radius; a full list takes no more.
void CollectSideTroopsNear(uint32_t dwSide, const float (&vPosition)[4], float fRadius, S_INDEX_LIST8* pList,
                           uint32_t dwMask);
// The same, only troops that are not a player's and are led by a named officer.
void CollectNamedTroopsNear(uint32_t dwSide, const float (&vPosition)[4], float fRadius, S_INDEX_LIST8* pList,
                            uint32_t dwMask);
// Context of CollectTroopsInArea, a troop callback of the side walks.
struct S_TROOP_AREA_COLLECTION {
  uint32_t m_dwArea;
  S_INDEX_LIST8* m_pList;
};
// Appends the troop when its leader unit stands in the area.
void CollectTroopsInArea(struct S_TROOP* pTroop, void* pCollection);
// Troops 0 to 79 of a side (none of flag bits 0 and 2) whose leader stands in the
// area, each into its side's list.
void CollectTroopsInAreaBySide(S_INDEX_LIST8* (&apLists)[3], uint32_t dwArea);
// Officer entries with a unit, not defeated, whose actor stands in the area, each into
// its side's list.
void CollectOfficersInAreaBySide(S_INDEX_LIST16* (&apLists)[3], uint32_t dwArea);

// The node's link toward the area of the position's cell (its default area, else its
// first part's area) gets the flag and kind; the neighbour, or 128 when there is no
// such link.
uint32_t SetAreaNodeLinkTowardPosition(uint32_t dwNode, const float (&vPosition)[4], uint8_t byFlag, uint8_t byKind);
// The link a to b gets (flag, kind) and the link b to a (kind, flag). False when a
// link is missing (the first may have been changed already); otherwise whether any of
// the four bytes went from zero to non-zero or back.
bool SetAreaNodeLinkPair(uint32_t dwA, uint32_t dwB, uint8_t byFlag, uint8_t byKind);
// Among the node's open links (flag 2, kind 2) the neighbour with the least route
// distance to the base's node; the node itself when it has none.
uint32_t FindLinkedNodeNearestBase(uint32_t dwBase, uint32_t dwNode);

// FindAreaExit of the node, else of each other area of the side in list order;
// without one, the area node of player 1's unit.
uint32_t FindSideFrontier(const S_SIDE_EXTRA& extra, uint32_t dwNode);
// Among the bases that take part (kind below 2) the one with the least reachable
// route distance from the node; 20 when none.
uint32_t FindNearestBaseToNode(uint32_t dwNode);
// The node a side heads for from a node: its nearest free base, a marked troop's area
// when nearer, or its home slot's node when nearer still or when there is nothing
// else. The base whose node it is goes to *pdwBase (20 otherwise).
uint32_t FindSideTargetNode(uint32_t dwSide, uint32_t dwNode, uint32_t* pdwBase);
// The position's cell belongs to a base slot whose base is the side's or that has no
// base.
bool IsPositionInSideZone(const float (&vPosition)[4], uint32_t dwSide);
// The first open post (state 1) of a taking-part, flagged base whose area is the
// given one and whose rectangle holds the position (x0 <= x < x1, z0 <= z < z1); false
// with base 20 and post 4 when none does.
bool FindBasePostAt(const float (&vPosition)[4], uint32_t dwArea, uint32_t* pdwBase, uint32_t* pdwPost);
// Where troops stand at a base: its first point when the spawner's place test accepts
// it (with the height found), else troop template 0's start as (x, 0, z, 1).
void GetBaseStandPoint(uint32_t dwBase, float (&vPoint)[4]);

// Halts every computer troop of the sides in the battle (the AI's halt bit), then
// marks halted the troops of one of two groups of sides, except players' and plan
// troops: with bOtherSides false the sides player 1's side fights (their bits in its
// mask), with bOtherSides true the sides it does not fight (its own among them).
// Always requests game-mode flag bit 2.
void HaltComputerOfficers(bool bOtherSides);
