/*
 * Places a computer unit on the circle around a running stand-off. The spread position gives x and
 * z, a surface probe the height, and the node and yaw follow from the finished point.
 */
#include "ai/party_gather_point.h"

#include "ai/battle_world.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/route/stage_probes.h"
#include "ai/side/attack_parties.h"
#include "ai/unit/unit_engagement.h"

namespace {

constexpr float kGatherRadiusWide = 1000.0f;
constexpr float kGatherRadius = 800.0f;

}  // namespace

bool GetPartyGatherPoint(const CBattleWorld& world, uint32_t dwUnit, float (&vOut)[4], uint32_t* pdwOutNode,
                         float* pfOutYaw, bool bWide, uint32_t dwNode) {
  if (dwUnit >= kUnitCount || IsPlayerUnit(dwUnit)) return false;
  const S_UNIT_AI& unit = world.m_UnitAi[dwUnit];
  const S_STANDOFF_HEADER& header = world.m_AttackParties.m_Header;
  if ((unit.m_dwFlags & kUnitAiPartyArea) == 0 || header.m_nState == kStandoffIdle) return false;
  if (!GetSpreadPositionAroundPoint(vOut, header, GetUnitTroopSide(&unit), bWide ? kGatherRadiusWide : kGatherRadius,
                                    dwNode)) {
    return false;
  }
  // Probes from a fixed height, since the spread position's own y is not the ground height.
  const float vProbe[4] = {vOut[0], kHighProbeHeight, vOut[2], vOut[3]};
  vOut[1] = GetTopSurfaceHeight(vProbe);
  // The passed node is kept when linked; the lookup by position runs only otherwise.
  if (IsNodeLinkFlag2(unit.m_byNode, dwNode, false)) {
    *pdwOutNode = dwNode;
  } else {
    uint32_t dwPart = kAiNoNode;
    GetAreaNodeAt(vOut, pdwOutNode, &dwPart);
  }
  *pfOutYaw = GetYawTo(vOut, header.m_vPos);
  return true;
}
