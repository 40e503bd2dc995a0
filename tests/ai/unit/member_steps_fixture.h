// A battle with its AI world (the AI battle fixture) and helpers for the member steps'
// and the redeployment's tests: job and formation rows from the table writers, and
// troops of units taken from the free-unit ring and set as a test needs them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "battle/tables/param_tables.h"
#include "tests/ai/ai_battle_fixture.h"
#include "tools/battle/param_table_writer.h"

namespace ai_test {

class MemberStepsTest : public AiBattleTest {
 protected:
  // Job rows of the tests: job 1 a unit of four fighters and a pool of 300 (class
  // byte 0), job 2 the same with the class byte set, job 3 one fighter.
  static constexpr uint32_t kJobFour = 1;
  static constexpr uint32_t kJobFourClass = 2;
  static constexpr uint32_t kJobOne = 3;
  static constexpr uint32_t kSoldierType = 340;

  void SetUp() override {
    AiBattleTest::SetUp();
    OpenBattle();
    std::vector<JobFileRecord> aJobs(kJobCount, JobFileRecord{});
    for (JobFileRecord& job : aJobs) job[0] = 1;
    aJobs[kJobFour] = Job(4, 300, false);
    aJobs[kJobFourClass] = Job(4, 300, true);
    aJobs[kJobOne] = Job(1, 0, false);
    const std::vector<uint8_t> abyJobs = BuildJobFile(aJobs);
    ASSERT_TRUE(ParseJobFile(abyJobs.data(), abyJobs.size()));
  }
  void TearDown() override {
    ParseJobFile(nullptr, 0);
    ParseAFormFile(nullptr, 0);
    AiBattleTest::TearDown();
  }

  static JobFileRecord Job(int32_t nFighters, int32_t nPool, bool bClass) {
    JobFileRecord job{};
    job[0] = nFighters;
    job[1] = nPool;
    job[4] = bClass ? 1 : 0;
    for (uint32_t i = 0; i < 29; ++i) job[69 + i] = static_cast<int32_t>(kSoldierType);
    return job;
  }
  // Formation row 0: member i at (x, z) offsets (in hundreds) of the list.
  static void WriteFormation(std::initializer_list<std::pair<int32_t, int32_t>> offsets) {
    std::vector<AFormFileRecord> aForms(kAFormCount, AFormFileRecord{});
    uint32_t i = 0;
    for (const auto& [x, z] : offsets) {
      aForms[0][i] = x;
      aForms[0][10 + i] = z;
      ++i;
    }
    const std::vector<uint8_t> abyForms = BuildAFormFile(aForms);
    ASSERT_TRUE(ParseAFormFile(abyForms.data(), abyForms.size()));
  }

  // Troop t of the side, in play at (x, z) with formation 0, no members.
  static S_TROOP& MakeTroop(uint32_t dwTroop, uint32_t dwSide, float fX, float fZ) {
    S_TROOP& troop = State().m_Troop[dwTroop];
    InitTroopRecord(&troop, dwTroop);
    troop.m_dwSide = dwSide;
    troop.m_vPos[0] = fX;
    troop.m_vPos[2] = fZ;
    troop.m_dwWord21 = 0;
    return troop;
  }
  // A unit from the free ring joins the troop: job, place (x, z) in the node, every
  // one of the job's fighters abstract, its pools full.
  static uint32_t AddMember(uint32_t dwTroop, uint32_t dwJob, float fX, float fZ, uint32_t dwNode = 1) {
    CBattleState& state = State();
    const uint32_t dwUnit = state.m_SpawnPools.m_FreeUnits.Pop(kUnitCount);
    EXPECT_LT(dwUnit, kUnitCount);
    S_UNIT& unit = state.m_Unit[dwUnit];
    InitUnitRecord(&unit, dwUnit);
    S_TROOP& troop = state.m_Troop[dwTroop];
    unit.m_dwTroop = dwTroop;
    unit.m_dwWord5 = troop.m_Members.m_dwCount;
    unit.m_dwJob = dwJob;
    unit.m_dwUnitType = kSoldierType;
    const uint32_t f = static_cast<uint32_t>(GetJobData(dwJob)->m_nFormCount);
    unit.m_dwWord7 = f;
    unit.m_dwWord8 = f;
    unit.m_dwWord17 = f - 1;
    unit.m_dwWord14 = unit.m_dwWord13 = static_cast<uint32_t>(GetJobData(dwJob)->m_nValue1);
    unit.m_dwFirstMask = (1u << f) - 1;
    unit.m_dwStrength = 1000;
    unit.m_vPos[0] = fX;
    unit.m_vPos[2] = fZ;
    unit.m_dwAreaNode = dwNode;
    troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
    return dwUnit;
  }
  static S_UNIT& Unit(uint32_t dwUnit) { return State().m_Unit[dwUnit]; }
};

}  // namespace ai_test
