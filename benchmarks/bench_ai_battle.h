// The battle AI benchmarks' battle: sides 0 and 1 at war on a row of dwNodes linked
// area nodes (4,000 apart), 80 troops spread over them two by two, 300 units of job
// dwJob with full strength, 150 active officer records and the census spots on the
// nodes. The battle state, the AI world and the route search must exist.
#pragma once

#include <cstdint>

#include "ai/battle_world.h"
#include "ai/route/route_search.h"
#include "ai/troop/troop_ai_record.h"
#include "ai/unit/unit_ai_record.h"
#include "battle/core/battle_state.h"

inline void LayOutBenchAiBattle(CBattleState& state, uint32_t dwNodes, uint32_t dwJob) {
  state.m_Side[0].m_dwHostileMask = 1u << 1;
  state.m_Side[1].m_dwHostileMask = 1u << 0;
  for (uint32_t n = 1; n <= dwNodes; ++n) {
    S_AREA_NODE& node = state.m_AreaNode[n];
    node.m_nStatus = 0;
    node.m_vPos[0] = static_cast<float>(n * 4000);
    node.m_vPos[2] = 500.0f;
    uint32_t dwLink = 0;
    for (uint32_t m : {n - 1, n + 1}) {
      if (m >= 1 && m <= dwNodes) node.m_Link[dwLink++] = {static_cast<uint8_t>(m), 2, 2};
    }
  }
  g_pRouteSearch->BuildAll();
  CBattleWorld& world = *GetBattleWorld();
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    S_TROOP& troop = state.m_Troop[t];
    InitTroopRecord(&troop, t);
    troop.m_dwSide = t % 2;
    troop.m_wFlags = 0;
    state.m_Side[t % 2].m_TroopList.Append(static_cast<uint8_t>(t));
    S_TROOP_AI& record = world.m_TroopAi[t];
    record.m_dwTroop = t;
    record.m_dwFlags = kTroopAiActive;
    record.m_byNode = static_cast<uint8_t>(1 + (t / 2) % dwNodes);
    record.m_vPos[0] = static_cast<float>(record.m_byNode * 4000);
    record.m_vPos[2] = 500.0f;
  }
  for (uint32_t u = 0; u < kUnitCount; ++u) {
    const uint32_t t = u % kTroopCount;
    S_UNIT& unit = state.m_Unit[u];
    InitUnitRecord(&unit, u);
    unit.m_dwTroop = t;
    unit.m_dwJob = dwJob;
    unit.m_dwStrength = 1000;
    unit.m_dwAreaNode = 1 + (t / 2) % dwNodes;
    unit.m_vPos[0] = static_cast<float>(unit.m_dwAreaNode * 4000 + (u / kTroopCount) * 100);
    unit.m_vPos[2] = 500.0f;
    unit.m_byFlags = 0;
    state.m_Troop[t].m_Members.Append(static_cast<uint16_t>(u));
    StartUnitAiRecord(&world.m_UnitAi[u], u, world.m_TroopAi, nullptr);
  }
  for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
    S_OFFICER_AI& officer = world.m_OfficerAi[i];
    officer.m_dwFlags |= kOfficerAiActive;
    officer.m_vPos[0] = static_cast<float>((1 + i % dwNodes) * 4000);
    officer.m_vPos[2] = 500.0f;
  }
  for (uint32_t c = 0; c < dwNodes; ++c) world.m_Census[c].m_byNode = static_cast<uint8_t>(1 + c);
  for (uint32_t n = 1; n <= dwNodes; ++n) {
    world.m_NavMap.GetHash().MarkSideNear(n, 0);
    world.m_NavMap.GetHash().MarkSideNear(n, 1);
  }
}
