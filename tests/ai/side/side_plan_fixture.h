// A battle block with a world whose side AI 0 runs plan 0: side 0 attacks, side 1
// defends, the plan active (state 1). Every target entry n of the plan is present at
// (1000 + 100 n, 0, 2000) with heading 0, unless a test moves it; the side AI is
// activated over them. Side 1 is a player's side while the test sets a player.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "ai/side/side_plan_points.h"
#include "ai/side/side_ai_record.h"
#include "battle/core/side_plan.h"
#include "tests/ai/ai_units_fixture.h"

namespace side_test {

class SidePlanTest : public ai_test::AiUnitsTest {
 protected:
  static constexpr uint32_t kAttacker = 0;
  static constexpr uint32_t kDefender = 1;

  void SetUp() override {
    AiUnitsTest::SetUp();
    S_SIDE_PLAN& plan = Plan();
    plan.m_nSide = kAttacker;
    plan.m_nAttacker = kDefender;
    plan.m_nState = S_SIDE_PLAN::kStateAttack;
    for (uint32_t n = 0; n < kSidePlanEntryCount; ++n) SetEntry(n, 1000.0f + 100.0f * static_cast<float>(n), 2000.0f, 0.0f);
    plan.m_nGroup1Count = 4;
    plan.m_nGroup2Count = 4;
    Activate();
  }

  S_SIDE_PLAN& Plan() { return m_pState->m_SidePlan[0]; }
  S_SIDE_AI& Side() { return World().m_SideAi[0]; }
  void Activate() {
    ResetSideAi(&Side());
    ActivateSideAi(&Side(), 0);
  }
  S_SIDE_PLAN_POINT& Entry(uint32_t n) { return const_cast<S_SIDE_PLAN_POINT&>(*GetSidePlanEntry(Plan(), n)); }
  void SetEntry(uint32_t n, float fX, float fZ, float fHeading, float fY = 0.0f) {
    S_SIDE_PLAN_POINT& entry = Entry(n);
    entry.m_vPos[0] = fX;
    entry.m_vPos[1] = fY;
    entry.m_vPos[2] = fZ;
    entry.m_vPos[3] = 1.0f;
    entry.m_fHeading = fHeading;
    entry.m_bValid = 1;
  }
  // Troop t of the side in the side's troop list, as role troop r of the plan.
  void SetRoleTroop(uint32_t dwRole, uint32_t dwTroop, uint32_t dwSide) {
    PlaceTroop(dwTroop, dwSide, 1, 0.0f, 0.0f);
    Plan().m_nTroop[dwRole] = static_cast<int32_t>(dwTroop);
  }
  void AddToSideList(uint32_t dwSide, uint32_t dwTroop) {
    m_pState->m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(dwTroop));
  }
  // A post of plan 0 as the side AI names its target.
  static S_SIDE_AI_SLOT Post(uint8_t byKind, uint8_t byIndex) {
    S_SIDE_AI_SLOT slot;
    slot.m_byKind = byKind;
    slot.m_byPlan = 0;
    slot.m_byTarget = byIndex;
    slot.m_byFlags = kSidePostActive;
    return slot;
  }
};

}  // namespace side_test
