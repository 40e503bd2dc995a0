/*
 * Answers three grid and ground questions for the movers: which neighbouring cell leads toward a
 * target, whether a cell line is free for a node, and whether a point has ground. The functions
 * keep no state and do not depend on one another.
 */
#include "ai/movers/nav_operations.h"

#include <cmath>

#include "ai/navigation/navigation_map.h"
#include "ai/navigation/path_search.h"
#include "ai/route/stage_probes.h"

namespace {

// Navigation cells free for the node, lying in it, and outside the SoukaArea.
struct S_NAV_FOLLOW_LINE_TEST {
  const CNavigationMap* m_pMap;
  uint32_t m_dwNode;
  bool IsFree(uint32_t dwX, uint32_t dwZ) const {
    return S_NAV_SOUKA_TEST{}.IsFree(dwX, dwZ) && IsCellFreeInNode(*m_pMap, dwX, dwZ, m_dwNode);
  }
};

constexpr float kNavOpsMapEnd = 96000.0f;

}  // namespace

S_NAV_CELL_COORDS StepNavCellToward(S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target) {
  // The differences are signed and wide so that a smaller target coordinate does not wrap. From
  // (10, 10) to (7, 12) they are -3 and 2, and the step goes to (9, 10); toward (12, 12) the tie
  // goes to z, giving (10, 11).
  const int64_t nDx = static_cast<int64_t>(target.m_dwX) - start.m_dwX;
  const int64_t nDz = static_cast<int64_t>(target.m_dwZ) - start.m_dwZ;
  S_NAV_CELL_COORDS next = start;
  if (nDx == 0 && nDz == 0) return next;
  if ((nDx < 0 ? -nDx : nDx) > (nDz < 0 ? -nDz : nDz))
    next.m_dwX = nDx > 0 ? start.m_dwX + 1 : start.m_dwX - 1;
  else
    next.m_dwZ = nDz > 0 ? start.m_dwZ + 1 : start.m_dwZ - 1;
  return next;
}

bool TestNavLineC(const CNavigationMap& map, const float (&vFrom)[4], const float (&vTo)[4], uint32_t dwNode) {
  const S_NAV_CELL_COORDS a = GetNavCellCoords(vFrom);
  const S_NAV_CELL_COORDS b = GetNavCellCoords(vTo);
  return WalkCellLine(S_NAV_FOLLOW_LINE_TEST{&map, dwNode}, a.m_dwX, a.m_dwZ, b.m_dwX, b.m_dwZ,
                      [&map, dwNode](bool, uint32_t dwX, uint32_t dwZ, float) {
                        return S_NAV_FOLLOW_LINE_TEST{&map, dwNode}.IsFree(dwX, dwZ);
                      });
}

bool ValidateGroundPosition(const float (&vPosition)[4]) {
  // This must precede the range test, since NaN fails each of its comparisons and would pass as
  // inside.
  for (float f : vPosition)
    if (!std::isfinite(f)) return false;
  if (vPosition[0] < 0.0f || vPosition[0] >= kNavOpsMapEnd || vPosition[2] < 0.0f || vPosition[2] >= kNavOpsMapEnd)
    return false;
  const float vProbe[4] = {vPosition[0], kHighProbeHeight, vPosition[2], 1.0f};
  // A height of exactly 0 counts as no ground.
  return GetTopSurfaceHeight(vProbe) > 0.0f;
}
