// Battle spots at run time: the per-frame upkeep of both tables, the count of officers
// busy at a spot, the numbered places a spot offers, the point ahead of a spot that a
// route reaches, and the lookups of table B by route and by radius. Frame numbers are
// the battle world's frame counter.
#pragma once

#include <cstdint>
#include <span>

#include "ai/officer/officer_ai_record.h"
#include "ai/world/world_tables.h"

class CNavigationMap;

// The world's frame: every spot of table A, then of table B.
void UpdateBattleSpots(S_BATTLE_SPOT_TABLES* pTables, uint32_t dwFrame, std::span<const S_OFFICER_AI> officers);
// Table A, every frame: a free spot does nothing; a spot untouched for more than 600
// frames is freed. On its own frame of the second (frame mod 60 = key mod 60) the
// spot is freed when the ground 250 behind it is not walled (terrain + 500 above the
// collision ground); otherwise its officers are counted and its offers refilled.
void UpdateBattleSpotA(S_BATTLE_SPOT* pSpot, uint32_t dwFrame, std::span<const S_OFFICER_AI> officers);
// Table B: spots never expire. On the spot's frame of the second it is freed when its
// node and the node 250 behind it are both walls or gates (status 3 or 4); otherwise
// counted and refilled as in table A.
void UpdateBattleSpotB(S_BATTLE_SPOT* pSpot, uint32_t dwFrame, std::span<const S_OFFICER_AI> officers);
// The three counts of active officers within 500 (x-z): actions 19, 22, 25; 20, 23,
// 26; and 3. Each stops at 255.
void CountSpotActions(S_BATTLE_SPOT* pSpot, std::span<const S_OFFICER_AI> officers);
// Takes the next place of the first (A) or second (B) offer: the spot is touched
// (last touch := frame) first; -1 when the offer has no place left; otherwise the
// offer's number, after which the number rises by one, or becomes -1 with the last
// place.
int32_t TakeNextIndexA(S_BATTLE_SPOT* pSpot, uint32_t dwFrame);
int32_t TakeNextIndexB(S_BATTLE_SPOT* pSpot, uint32_t dwFrame);
// The point 800 ahead of the spot along its facing, moved to where a path into the
// spot's node reaches (GetPathPointTowardNode, link mode) when there is such a point.
void GetRoutedPointAhead(const CNavigationMap& map, const S_BATTLE_SPOT& spot, float (&vOut)[4]);
// Table B by route from node n: among spots in use whose all-links route cost from n
// is below 65535 and not above the best so far, the nearest to p (x-z). Each such spot
// lowers the best route even when it is not chosen. Its key, or -1.
int32_t PickNearestSpotByRoute(const S_BATTLE_SPOT_TABLES& tables, uint32_t dwNode, const float (&vPosition)[4]);
// The key of the first table-B spot in use in node n within the radius (x-z) of p, or -1.
int32_t FindSpotInNodeWithinRadius(const S_BATTLE_SPOT_TABLES& tables, uint32_t dwNode, const float (&vPosition)[4],
                                   float fRadius);
