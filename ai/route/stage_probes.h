// What the battle AI asks the stage before it sends anyone somewhere: how high the
// walkable surface is, whether a point is over water and which way the water runs,
// whether a step ahead drops down a one-way ledge, where the nearest stage action spot
// is, and on stages with moving floors (game-mode flag bit 15) which ship carries a
// point and where that ship is. Every probe reports absence rather than failing:
// height 0, no heading (2 pi), gimmick 999, area node 128, false.
#pragma once

#include <cstdint>

struct S_BATTLE_SPOT;

// No gimmick, no ship.
inline constexpr uint32_t kNoGimmick = 999;
// The height the high probe starts from, above every surface.
inline constexpr float kHighProbeHeight = 10000.0f;

// Heights; 0 outside the map (x or z outside 0 .. 95999.x, or y below 0).
// The highest of the collision ground (where BurnedCell bit 1 is set), the gimmick
// floor, the terrain and the water surface.
float GetTopSurfaceHeight(const float (&vPosition)[4]);
// The terrain (near ground) height when found and above 0.
float GetTerrainHeightAt(const float (&vPosition)[4]);
// The collision ground height where BurnedCell bit 1 is set, when found and above 0.
float GetCollisionGroundHeightAt(const float (&vPosition)[4]);
// The water surface height when found and above 0.
float GetWaterHeightAt(const float (&vPosition)[4]);

// The water surface at the high probe lies strictly above both the terrain and the
// collision ground.
bool IsOverWater(const float (&vPosition)[4]);
// Whether the point distance ahead lies down a one-way step, or more than distance
// below the origin. False when either point is under no area node.
bool IsDropAhead(const float (&vOrigin)[4], float fYaw, float fDistance);
// IsDropAhead 200 ahead, from the position or, with bFromAhead, from 100 ahead of it.
bool TestPositionAhead(const float (&vPosition)[4], float fYaw, bool bFromAhead);
// The stage collision's line test from the position to the point distance ahead (not
// kept on the map).
bool ProbeStageAhead(const float (&vPosition)[4], float fYaw, float fDistance);
// Whether the centre of navigation cell (x, z) is marked on the SoukaArea map; false
// without a near ground.
bool IsCellCenterInSoukaArea(uint32_t dwCellX, uint32_t dwCellZ);
// The heading of the water current at a point over water in a status-3 node's cell,
// or 2 pi; GetWaterFlow also gives the current's strength (0 with no heading, save
// for a current without direction).
float ProbeWaterInStatus3Node(const float (&vPosition)[4]);
void GetWaterFlow(const float (&vPosition)[4], float* pfHeading, float* pfStrength);

// The stage action object nearest the position within 1000: its first reference point
// on the map (height 0, w 1) and the yaw of its third; false when there is none.
bool GetStageActionSpotPosition(const float (&vPosition)[4], float (&vSpot)[4], float* pfFacing);
// The gimmick whose floor lies under the position; 999 without one or without flag 15.
uint32_t FindGimmickUnderPosition(const float (&vPosition)[4]);
// Where ship (gimmick) n is: facing, position on the map and the area node there; 0,
// (0, 0, 0, 1) and 128 without flag 15 or without such a ship.
void GetGimmickShipPose(uint32_t dwGimmick, float* pfFacing, float (&vPosition)[4], uint32_t* pdwNode);
// Flag 15 set, a gimmick named, and its progress in state 2.
bool IsGimmickInState2(uint32_t dwGimmick);
// A launched boat's deck above 0 lies under the position and the collision ground is
// not above it.
bool IsOnBoatDeck(const float (&vPosition)[4]);
// The spot back to its free values.
void ResetBattleSpot(S_BATTLE_SPOT* pSpot);
