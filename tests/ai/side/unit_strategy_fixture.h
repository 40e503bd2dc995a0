// The side-plan battle of the side tests with the records the unit strategy's abstract
// actions read: a job of five fighters with a soldier pool of 400 (100 a soldier),
// soldier factor 100 and range 10 (1000 units); a job of one fighter without pool; a
// named officer's unit type and a generic soldier's; units placed with every fighter
// abstract and full pools; the world's records handed over as the strategy pass hands
// them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "app/core/game_random.h"
#include "ai/side/unit_strategy_actions.h"
#include "ai/unit/member_steps.h"
#include "battle/tables/param_tables.h"
#include "tests/ai/side/side_plan_fixture.h"

namespace strategy_test {

class UnitStrategyTest : public side_test::SidePlanTest {
 protected:
  static constexpr uint32_t kJobFive = 1;
  static constexpr uint32_t kJobOne = 2;
  static constexpr uint32_t kJobNoPool = 3;  // five fighters, a pool of 3: 0 a soldier
  static constexpr uint32_t kOfficerType = 100;  // a named officer
  static constexpr uint32_t kSoldierType = 340;
  static constexpr uint32_t kPlainType = 341;    // generic, another kind

  void SetUp() override {
    SidePlanTest::SetUp();
    WriteJobs({{kJobFive, Job(5, 400)}, {kJobOne, Job(1, 0)}, {kJobNoPool, Job(5, 3)}});
    S_UNIT_TYPE& officer = UnitType(kOfficerType);
    officer.m_nWord[S_UNIT_TYPE::kWordType] = static_cast<int32_t>(kOfficerType);
    officer.m_nWord[S_UNIT_TYPE::kWordKind] = 0;
    S_UNIT_TYPE& soldier = UnitType(kSoldierType);
    soldier.m_nWord[S_UNIT_TYPE::kWordType] = static_cast<int32_t>(kSoldierType);
    soldier.m_nWord[S_UNIT_TYPE::kWordKind] = 0;
    S_UNIT_TYPE& plain = UnitType(kPlainType);
    plain.m_nWord[S_UNIT_TYPE::kWordType] = static_cast<int32_t>(kPlainType);
    plain.m_nWord[S_UNIT_TYPE::kWordKind] = 0;
    SetHostile(0, 1);
    SetHostile(1, 0);
    SetMemberStepHooks(S_MEMBER_STEP_HOOKS{&RecordDefeat, nullptr});
    s_dwDefeated = s_dwDefeater = kUnitCount;
    m_dwSavedSeed = GetRandomSeed();
  }
  void TearDown() override {
    SetMemberStepHooks(S_MEMBER_STEP_HOOKS{});
    SetRandomSeed(m_dwSavedSeed);
    SidePlanTest::TearDown();
  }

  static JobFileRecord Job(int32_t nFighters, int32_t nPool) {
    JobFileRecord job{};
    job[0] = nFighters;
    job[1] = nPool;
    job[5] = 100;  // soldier factor
    job[6] = 10;   // range, in hundreds
    for (uint32_t i = 0; i < 29; ++i) job[69 + i] = static_cast<int32_t>(kSoldierType);
    return job;
  }

  // Unit u of troop t (placed on the side at node 1) at (x, z): the job's fighters all
  // abstract, soldiers alive at capacity, pools full, value 1000.
  S_UNIT& AbstractUnit(uint32_t dwUnit, uint32_t dwTroop, uint32_t dwSide, uint32_t dwJob, float fX, float fZ,
                       uint32_t dwType = kSoldierType) {
    if (m_pState->m_Troop[dwTroop].m_dwSide != dwSide || World().m_TroopAi[dwTroop].m_dwFlags == 0) {
      PlaceTroop(dwTroop, dwSide, 1, fX, fZ);
    }
    PlaceUnit(dwUnit, dwTroop, 1, fX, fZ);
    S_UNIT& unit = m_pState->m_Unit[dwUnit];
    const S_JOB_DATA& job = *GetJobData(dwJob);
    const uint32_t f = static_cast<uint32_t>(job.m_nFormCount);
    unit.m_dwJob = dwJob;
    unit.m_dwUnitType = dwType;
    unit.m_dwWord7 = unit.m_dwWord8 = f;
    unit.m_dwWord17 = f - 1;
    unit.m_dwWord13 = unit.m_dwWord14 = static_cast<uint32_t>(job.m_nValue1);
    unit.m_dwFirstMask = (1u << f) - 1;
    unit.m_dwSecondMask = 0;
    unit.m_dwStrength = 1000;
    unit.m_byFlags = 0;
    return unit;
  }
  S_UNIT& Unit(uint32_t dwUnit) { return m_pState->m_Unit[dwUnit]; }
  S_UNIT_STRATEGY_WORLD Strategy(uint32_t dwFrame = 0) {
    return {World().m_UnitAi, World().m_TroopAi, World().m_SideAi, World().m_BaseAi, dwFrame};
  }

  static bool RecordDefeat(uint32_t dwDefeated, uint32_t dwDefeater) {
    s_dwDefeated = dwDefeated;
    s_dwDefeater = dwDefeater;
    return true;
  }
  static inline uint32_t s_dwDefeated = kUnitCount;
  static inline uint32_t s_dwDefeater = kUnitCount;
  uint32_t m_dwSavedSeed = 0;
};

// The game generator's next draws from a seed, as the code under test takes them.
inline uint32_t NextDraw(uint32_t* pdwSeed) {
  *pdwSeed = *pdwSeed * 1103515245u + 12345u;
  return *pdwSeed >> 16;
}

}  // namespace strategy_test
