/*
 * Turns an officer's link into a heading and a standing place beside the linked opponent. The
 * place is built from that heading, clamped to the map and only then tested against the opponent's
 * area. Neither function tests the link for null.
 */
#include "ai/driver/officer_headings.h"

#include <numbers>

#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "battle/core/battle_geometry.h"

namespace {

constexpr float kHeadingsFlankDistance = 200.0f;

}  // namespace

float GetYawToLinked(const S_OFFICER_AI& officer) { return GetYawTo(officer.m_vPos, officer.m_pLinked->m_vPos); }

void GetFlankPointOfLinked(const S_OFFICER_AI& officer, uint32_t* pdwArea, float (&vPosition)[4]) {
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  const float fAside = WrapHeading(static_cast<double>(GetYawToLinked(officer)) + std::numbers::pi / 2.0);
  float vFlank[4];
  OffsetPositionByAngle(linked.m_vPos, fAside, kHeadingsFlankDistance, vFlank);
  ClampToMapBounds(vFlank);
  // Both start as "no area", so the compare below has defined values even if the lookup writes
  // neither.
  uint32_t dwMain = kOfficerAiNoArea;
  uint32_t dwPart = kOfficerAiNoArea;
  GetAreaNodeAt(vFlank, &dwMain, &dwPart);
  // A point on the far side of a wall or river would send the officer round it.
  const bool bSameArea = dwMain == linked.m_nAreaId || dwPart == linked.m_nAreaId;
  for (int i = 0; i < 4; ++i) vPosition[i] = bSameArea ? vFlank[i] : linked.m_vPos[i];
  *pdwArea = linked.m_nAreaId;
}
