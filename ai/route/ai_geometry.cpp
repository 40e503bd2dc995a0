/*
 * Geometry and node tests for the troop and unit AI. Angles are yaws in radians measured from +Z
 * towards +X, and differences are brought back to one turn by Wrap. Positions that get moved are
 * clamped to the map. The node tests read the link from one node to the other and, for the
 * distance tests, fall back to the route cost when the link does not settle it.
 */
#include "ai/route/ai_geometry.h"

#include <cmath>

#include "ai/route/route_search.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"

namespace {

constexpr double kPi = zeb2::kPi;
constexpr double kTwoPi = zeb2::kTwoPi;
// A float value widened to double, as is kDegree, so comparisons against it use the rounded
// number.
constexpr double kHalfPi = 1.5707964f;
constexpr double kDegree = static_cast<float>(3.14159265358979323846 / 180.0);
constexpr float kRouteNear = 1500.0f;

// NaN fails both comparisons and comes out as the lower bound, so a bad coordinate cannot pass
// through.
float Clamp(float f, float fLo, float fHi) {
  if (f >= fHi) return fHi;
  if (f <= fLo) return fLo;
  return std::isnan(f) ? fLo : f;
}

// Corrects by one turn at most, which is enough for the difference of two angles that are each
// within half a turn. The result excludes -pi: exactly -pi becomes pi.
double Wrap(double d) {
  if (d > kPi) return d - kTwoPi;
  if (d <= -kPi) return d + kTwoPi;
  return d;
}

// The link slot a to b; null when there is none, or either id names no node.
const S_AREA_LINK* FindLink(uint32_t dwA, uint32_t dwB) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwA >= kAreaNodeCount || dwB >= kAreaNodeCount) return nullptr;
  const uint32_t dwSlot = FindAreaNodeLink(dwA, dwB);
  if (dwSlot >= S_AREA_NODE::kLinkCount) return nullptr;
  return &pState->m_AreaNode[dwA].m_Link[dwSlot];
}

int32_t NodeStatus(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return S_AREA_NODE::kStatusUnused;
  return pState->m_AreaNode[dwNode].m_nStatus;
}

}  // namespace

// Works component by component, so input and output may be the same array, as in ClampToMapBounds.
void ClampVec4Components(float (&vOut)[4], const float (&vIn)[4], float fLo, float fHi) {
  for (int i = 0; i < 4; ++i) vOut[i] = Clamp(vIn[i], fLo, fHi);
}

float (&ClampToMapBounds(float (&v)[4]))[4] {
  ClampVec4Components(v, v, 0.0f, kMapClampMax);
  return v;
}

void OffsetPositionByAngle(const float (&vOrigin)[4], float fYaw, float fDistance, float (&vOut)[4]) {
  // Yaw 0 moves along +Z and a quarter turn along +X. All results are computed before the first
  // write, so vOut may be vOrigin.
  const double dYaw = fYaw;
  const float fX = static_cast<float>(vOrigin[0] + std::sin(dYaw) * fDistance);
  const float fZ = static_cast<float>(vOrigin[2] + std::cos(dYaw) * fDistance);
  const float fY = vOrigin[1];
  vOut[0] = Clamp(fX, 0.0f, kMapClampMax);
  vOut[1] = Clamp(fY, 0.0f, kMapClampMax);
  vOut[2] = Clamp(fZ, 0.0f, kMapClampMax);
  vOut[3] = 1.0f;
}

float GetYawTo(const float (&vFrom)[4], const float (&vTo)[4]) {
  const float fDx = static_cast<float>(static_cast<double>(vTo[0]) - vFrom[0]);
  const float fDz = static_cast<float>(static_cast<double>(vTo[2]) - vFrom[2]);
  // Points on the same vertical line have no direction and give 0; height plays no part.
  if (fDx == 0.0f && fDz == 0.0f) return 0.0f;
  return static_cast<float>(std::atan2(static_cast<double>(fDx), static_cast<double>(fDz)));
}

// The signed turn from fB to fA. For 3.0 and -3.0 the raw 6.0 wraps to about -0.28, the short way
// round.
float WrapAngleDelta(float fA, float fB) {
  return static_cast<float>(Wrap(static_cast<double>(fA) - static_cast<double>(fB)));
}

float AbsAngleDelta(float fA, float fB) { return std::fabs(WrapAngleDelta(fA, fB)); }

// Positive when the target is higher. The horizontal distance is never negative, so the result
// stays within a quarter turn up or down.
float GetElevationAngle(const float (&vFrom)[4], const float (&vTo)[4]) {
  const float fDx = static_cast<float>(static_cast<double>(vTo[0]) - vFrom[0]);
  const float fDz = static_cast<float>(static_cast<double>(vTo[2]) - vFrom[2]);
  const float fSum = static_cast<float>(static_cast<double>(fDx) * fDx + static_cast<double>(fDz) * fDz);
  const float fH = std::sqrt(fSum);
  const float fDy = static_cast<float>(static_cast<double>(vTo[1]) - vFrom[1]);
  if (fH == 0.0f && fDy == 0.0f) return 0.0f;
  return static_cast<float>(std::atan2(static_cast<double>(fDy), static_cast<double>(fH)));
}

float GetAbsElevationAngle(const float (&vFrom)[4], const float (&vTo)[4]) {
  return std::fabs(GetElevationAngle(vFrom, vTo));
}

bool IsOutsideFrontArc(float fHeading, const float (&vPoint)[4], const float (&vOrigin)[4]) {
  // A unit without a heading has no front, so no point counts as outside it.
  if (fHeading == kAiNoHeading) return false;
  return AbsAngleDelta(fHeading, GetYawTo(vOrigin, vPoint)) > kHalfPi;
}

bool IsSameNavCell(const float (&vA)[4], const float (&vB)[4]) {
  const S_NAV_CELL_COORDS a = GetNavCellCoords(vA);
  const S_NAV_CELL_COORDS b = GetNavCellCoords(vB);
  return a.m_dwX == b.m_dwX && a.m_dwZ == b.m_dwZ;
}

void GetSpreadOffset(float fRadius, uint32_t dwId, uint32_t dwCount, bool bOpposite, float (&vOut)[4]) {
  // Fewer than ten places would leave no direction at all.
  const uint32_t dwDirections = dwCount / 10 == 0 ? 1 : dwCount / 10;
  // Places lie 10 degrees apart. A count of 360 gives 36 directions, so id 40 becomes 4 and stands
  // at 40 degrees; with the opposite side asked for, 220 wraps to -140.
  double dAngle = static_cast<float>(static_cast<double>((dwId % dwDirections) * 10) * kDegree);
  if (bOpposite) dAngle = static_cast<float>(Wrap(dAngle + kPi));
  vOut[0] = static_cast<float>(std::sin(dAngle) * fRadius);
  vOut[1] = 0.0f;
  vOut[2] = static_cast<float>(std::cos(dAngle) * fRadius);
  vOut[3] = 0.0f;
}

uint16_t GetOpenRouteDistance(uint32_t dwA, uint32_t dwB) { return GetCurrentRouteCost(dwA, dwB, false); }

uint16_t GetAllLinksRouteDistance(uint32_t dwA, uint32_t dwB) { return GetCurrentRouteCost(dwA, dwB, true); }

bool IsNodeLinkFlag2(uint32_t dwA, uint32_t dwB, bool bFlagOnly) {
  if (dwA >= kAreaNodeCount || dwB >= kAreaNodeCount) return false;
  // A node counts as linked to itself here, while IsNodeLinkFlag1 and IsNodeLinkFlag0 say false
  // for the same node.
  if (dwA == dwB) return true;
  const S_AREA_LINK* pLink = FindLink(dwA, dwB);
  if (pLink == nullptr) return false;
  return pLink->m_byFlag == 2 && (bFlagOnly || pLink->m_byKind == 2);
}

bool IsNodeLinkFlag1(uint32_t dwA, uint32_t dwB) {
  if (dwA >= kAreaNodeCount || dwB >= kAreaNodeCount || dwA == dwB) return false;
  const S_AREA_LINK* pLink = FindLink(dwA, dwB);
  return pLink != nullptr && pLink->m_byFlag == 1;
}

bool IsNodeLinkFlag0(uint32_t dwA, uint32_t dwB, bool bFlagOnly) {
  if (dwA >= kAreaNodeCount || dwB >= kAreaNodeCount) return true;
  if (dwA == dwB) return false;
  const S_AREA_LINK* pLink = FindLink(dwA, dwB);
  // A missing link or a bad node id counts as flag 0, so this test answers true where the other
  // two answer false.
  if (pLink == nullptr) return true;
  return pLink->m_byFlag == 0 && (bFlagOnly || pLink->m_byKind == 0);
}

bool AreNodesWithin1500(uint32_t dwA, uint32_t dwB) {
  if (dwA < kAreaNodeCount && dwB < kAreaNodeCount) {
    if (dwA == dwB) return true;
    const S_AREA_LINK* pLink = FindLink(dwA, dwB);
    // A link with both flag and kind nonzero is near enough whatever its cost. Otherwise the open
    // route decides: 1499 passes, 1500 does not.
    if (pLink != nullptr && pLink->m_byFlag != 0 && pLink->m_byKind != 0) return true;
  }
  return GetOpenRouteDistance(dwA, dwB) < kRouteNear;
}

bool AreNodesWithin1500AllLinks(uint32_t dwA, uint32_t dwB) {
  if (dwA < kAreaNodeCount && dwB < kAreaNodeCount) {
    if (dwA == dwB) return true;
    const S_AREA_LINK* pLink = FindLink(dwA, dwB);
    // The link's kind is ignored here, and the fallback cost includes all links, so this test is
    // looser than AreNodesWithin1500.
    if (pLink != nullptr && pLink->m_byFlag != 0) return true;
  }
  return GetAllLinksRouteDistance(dwA, dwB) < kRouteNear;
}

bool IsNodeStatus3Or4(uint32_t dwNode) {
  const int32_t nStatus = NodeStatus(dwNode);
  return nStatus == 3 || nStatus == 4;
}

bool IsNodeStatus5(uint32_t dwNode) { return NodeStatus(dwNode) == 5; }
