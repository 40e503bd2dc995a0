// The battle AI's small stateless functions over positions, yaws and area nodes: turn
// toward a point, step along a heading, keep a point on the map, test the front arc,
// and ask whether two area nodes are close by link or by route.
//
// Positions are x, y, z, w with y the height; yaw 0 looks along +z and pi/2 along +x.
// Differences, products and sums are formed in double precision from the float inputs
// and rounded to float. Area node ids 128 and above name no node.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/system/math_values.h"

// The map square's largest whole coordinate: points are kept within 0 .. 95999.
inline constexpr float kMapClampMax = 95999.0f;
// A heading of 2 pi (as a float) means no heading.
inline constexpr float kAiNoHeading = zeb2::kTwoPi;

// Each component: at or above hi gives hi, else at or below lo gives lo, else itself;
// the upper bound is tested first. NaN gives lo.
void ClampVec4Components(float (&vOut)[4], const float (&vIn)[4], float fLo, float fHi);
// All four components within 0 .. 95999, in place.
float (&ClampToMapBounds(float (&v)[4]))[4];
// The point distance along the yaw from the origin, its x, y and z kept on the map and
// w 1. The output may be the origin.
void OffsetPositionByAngle(const float (&vOrigin)[4], float fYaw, float fDistance, float (&vOut)[4]);
// The x-z distance between two points. Inline: the spot, destination and presence
// searches call it in their loops over officers, troops and nodes.
inline float GetDistanceXZ(const float (&vA)[4], const float (&vB)[4]) {
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return static_cast<float>(std::sqrt(dX * dX + dZ * dZ));
}
// atan2(dx, dz) from one point to the other; 0 when they share x and z.
float GetYawTo(const float (&vFrom)[4], const float (&vTo)[4]);
// a - b brought into (-pi, pi] by one step of 2 pi.
float WrapAngleDelta(float fA, float fB);
float AbsAngleDelta(float fA, float fB);
// The angle up from one point to the other (positive when it is higher); 0 when they
// coincide.
float GetElevationAngle(const float (&vFrom)[4], const float (&vTo)[4]);
float GetAbsElevationAngle(const float (&vFrom)[4], const float (&vTo)[4]);
// Whether the point lies behind the half-plane the heading faces from the origin
// (more than pi/2 off it). No heading: never.
bool IsOutsideFrontArc(float fHeading, const float (&vPoint)[4], const float (&vOrigin)[4]);
// Both points in one 250-unit navigation cell.
bool IsSameNavCell(const float (&vA)[4], const float (&vB)[4]);
// The offset (w 0) of place id on a ring of count / 10 directions 10 degrees apart from
// yaw 0, turned by pi when opposite is set. A count below 10 uses one direction.
void GetSpreadOffset(float fRadius, uint32_t dwId, uint32_t dwCount, bool bOpposite, float (&vOut)[4]);

// Route costs of the current rows (working while the route search is complete, else
// published); 65535 when either id names no node.
uint16_t GetOpenRouteDistance(uint32_t dwA, uint32_t dwB);
uint16_t GetAllLinksRouteDistance(uint32_t dwA, uint32_t dwB);
// Tests of the link from a to b (its flag and kind bytes).
bool IsNodeLinkFlag2(uint32_t dwA, uint32_t dwB, bool bFlagOnly);
bool IsNodeLinkFlag1(uint32_t dwA, uint32_t dwB);
// True also when either id names no node or there is no link: the way is closed.
bool IsNodeLinkFlag0(uint32_t dwA, uint32_t dwB, bool bFlagOnly);
// A direct usable link, or a route cost strictly below 1500.
bool AreNodesWithin1500(uint32_t dwA, uint32_t dwB);
bool AreNodesWithin1500AllLinks(uint32_t dwA, uint32_t dwB);
bool IsNodeStatus3Or4(uint32_t dwNode);
bool IsNodeStatus5(uint32_t dwNode);
