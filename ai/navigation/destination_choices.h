// Which base, gate, gateway node, census spot or area node is the best target from
// where a troop, unit or officer stands. Answers are indices with the array size
// meaning none (base 20, census record 100, area node 128), chosen by route cost over
// the area graph (65535 = unreached, which still beats having nothing) or by x-z
// distance. A candidate replaces the best only when strictly better, so the first of
// equals in index order wins.
//
// Bases take part while their capture state is below 2; a base's usable byte is its
// flag byte. Gateway entries are the battle state's base slots. A census record with
// node 128 is never a candidate; one is a target for side s when its base side is 3
// or a side that s fights, and it is marked for s while troops of s head for it.
// Hostility is the side word's (IsSideHostile). Without a battle state every search
// finds nothing.
#pragma once

#include <cstdint>
#include <span>

#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"

class CNavigationMap;

inline constexpr uint32_t kNoGatewayEntry = kBaseSlotCount;  // 24
inline constexpr int32_t kNoGateKey = -1;

// ---- Bases and gates ---------------------------------------------------------------------

// Bases of side s with a gateway entry: the least open-links cost from a to the base's node.
uint32_t FindNearestFriendlyBase(uint32_t dwNode, uint32_t dwSide);
// A base at node a at once; else the least open-links cost from the base's node to a.
uint32_t FindNearestBaseByRoute(uint32_t dwNode);
// Bases of no side or of a side s fights: one at node a at once; else, among those
// whose node a links to with nonzero flag and kind, the one whose node lies nearest
// the position.
uint32_t FindHostileBaseForGate(uint32_t dwSide, const float (&vPosition)[4], uint32_t dwNode);
// The closed gate (state 1) of FindHostileBaseForGate's base nearest the position
// within the radius (at most): base * 256 + gate, or -1.
int32_t FindNearestClosedGate(uint32_t dwNode, uint32_t dwSide, const float (&vPosition)[4], float fRadius);
// The first usable base of a side (not 3) that s does not fight whose node is within
// 1,500 of a (AreNodesWithin1500).
uint32_t FindFriendlyBaseNearNode(uint32_t dwSide, uint32_t dwNode);
// Usable bases of side s: the least open-links cost from any player's node (the troop
// AI record of the player's troop) to the base's node.
uint32_t FindSideBaseNearestPlayers(std::span<const S_TROOP_AI> troopAi, uint32_t dwSide);

// ---- Gateway nodes -----------------------------------------------------------------------

// Entry e has a node, and no base or a base of side s in capture state 0.
bool IsGateNodeOpenFor(uint32_t dwEntry, uint32_t dwSide);
// Among the entries open for s, by all-links cost from a: entries whose route meets no
// hostile base or block (RouteMeetsHostileBaseOrBlock over all links) first, the others
// only when there is none. The chosen node and its position, true; a and the given
// position, false, when no entry is open.
bool FindNearestGatewayNode(std::span<const S_SIDE_AI> sideAi, uint32_t dwNode, uint32_t dwSide,
                            const float (&vPosition)[4], float (&vOut)[4], uint32_t* pdwOutNode);
// The same over every entry with a node, the groups split by RouteMeetsBlock.
bool FindNearestAnyGatewayNode(uint32_t dwNode, const float (&vPosition)[4], float (&vOut)[4], uint32_t* pdwOutNode);

// ---- Area nodes --------------------------------------------------------------------------
// Each gives the chosen node and its position and true; false (the outputs as noted)
// when there is no candidate.

// Status-1 nodes 0-127 by all-links cost from a; a and the given position on failure.
bool FindNearestStatus1Node(uint32_t dwNode, const float (&vPosition)[4], float (&vOut)[4], uint32_t* pdwOutNode);
// Nodes 1-127 in use and not walls or gates (status 3, 4) by all-links cost from a;
// outputs untouched on failure.
bool FindClosestNodeNotStatus3Or4(uint32_t dwNode, float (&vOut)[4], uint32_t* pdwOutNode);
// Nodes 1-127 in use without a gateway entry by open-links cost to b; outputs
// untouched on failure.
bool FindNearestPlainNode(uint32_t dwNode, float (&vOut)[4], uint32_t* pdwOutNode);
// Nodes 1-127 in use nearest the position (x-z): that node's position; untouched on failure.
bool FindNearestAreaNodePoint(const float (&vPosition)[4], float (&vOut)[4]);

// ---- Census spots ------------------------------------------------------------------------

using CensusRecords = std::span<const S_AREA_PRESENCE, kCensusCount>;

// The first target spot at node a at once; else the least open-links cost from a,
// unmarked spots first. 100 when none.
uint32_t FindNearestCapturableSpot(CensusRecords census, uint32_t dwSide, uint32_t dwNode);
// Target spots on the way from a to b: with t the cost a -> b (all-links or open-links
// table), d1 = a -> spot and d2 = spot -> b in the same table, a spot is kept when
// |d1 - d2| < t and d1 + d2 is at most 2t; the least d1, unmarked first. A route of
// cost 0 (a = b) has no spot on it: 100.
uint32_t FindNextSpotTowardNode(CensusRecords census, uint32_t dwSide, uint32_t dwFrom, uint32_t dwTo, bool bAllLinks);
// A record other than r whose node n is no farther from a, and no farther from r's
// node t, than t is from a (open-links costs): the least cost a -> n -> t. 100 when
// none, or when r is no record or watches no node.
uint32_t FindStagingSpot(CensusRecords census, uint32_t dwNode, uint32_t dwRecord);
// The first target spot where troops of s stand alongside troops of a side s fights,
// at node a, or with fewer than 2 of s's troops within 1,500 of a. 100 when none.
uint32_t FindContestedSpot(CensusRecords census, uint32_t dwNode, uint32_t dwSide);
// Some side s fights is marked near the node in the navigation map's side masks.
bool IsHostileSideInNode(const CNavigationMap& map, uint32_t dwSide, uint32_t dwNode);

// ---- Troops ------------------------------------------------------------------------------

// Where an assault on base b comes from: over troop AI records 0-35 that are active,
// whose troop is not withdrawn and whose side the base's side fights, those 5,000 to
// 10,000 (x-z) from the base's node; one drawn at random (no draw for one). Its
// position set on the top surface (probed from height 10,000), true; false with the
// output untouched when there is no candidate.
bool PickAssaultOriginTroop(std::span<const S_TROOP_AI> troopAi, uint32_t dwBase, float (&vOut)[4]);
