#include "actor/motion/act_row_queries.h"

#include <gtest/gtest.h>

#include <memory>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "tests/actor/motion_set_fixture.h"
#include "tools/actor/motion_pack_writer.h"

namespace {

// An actor playing rows of its unit data: a writer-built unit motion file made into a
// unit by the motion table.
class ActRowQueriesTest : public actor_test::MotionSetTest {
 protected:
  void SetUp() override {
    MotionSetTest::SetUp();
    if (HasFatalFailure()) return;
    OpenArchive();
    m_Mgr.Init();
    m_Actor.Activate();
    m_Actor.m_nNextMotion = -1;
    m_Actor.m_nSubMotion = -1;
  }
  // The unit of the file (a set of its own for each file); null (and a failed
  // expectation) when it is refused.
  const CUnitMotionData* LoadUnit(const tools::UnitMotionFile& file) {
    const CUnitMotionData* pUnit = CreateSet(m_nNextSet++, tools::BuildUnitMotionFile(file));
    EXPECT_NE(pUnit, nullptr);
    return pUnit;
  }

  CActData m_Actor;
  int32_t m_nNextSet = 0;
};

TEST_F(ActRowQueriesTest, MotionRowFlagsOfAnyMotionByEitherWord) {
  tools::UnitMotionFile file;
  tools::SetUnitMotionRowFlags(file, 0, 1u << 3, 0);
  tools::SetUnitMotionRowFlags(file, 200, 0, 1u << 8);  // row flag 40
  tools::SetUnitMotionRowFlags(file, 511, 1u, 0);
  m_Actor.m_pUnitData = LoadUnit(file);
  ASSERT_NE(m_Actor.m_pUnitData, nullptr);
  m_Actor.m_nMotion = 7;  // the current motion does not matter
  struct Case {
    int32_t nMotion;
    uint32_t dwMaskA;
    uint32_t dwMaskB;
    bool bExpected;
  };
  const Case aCases[] = {
      {0, 1u << 3, 0, true},        {0, 1u << 4, 0, false},
      {0, 0, 1u << 3, false},       // the first word's bit does not answer for the second
      {200, 0, 1u << 8, true},      {200, 1u << 8, 0, false},
      {200, 0, 0, false},           {511, 1u, 0, true},
      {-1, ~0u, ~0u, false},        {512, ~0u, ~0u, false},
      {-32768, ~0u, ~0u, false},    {65535, ~0u, ~0u, false},
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(TestMotionRowFlags(&m_Actor, c.nMotion, c.dwMaskA, c.dwMaskB), c.bExpected)
        << "motion " << c.nMotion << " masks " << c.dwMaskA << "/" << c.dwMaskB;
  }
  // Without unit data nothing is set.
  m_Actor.m_pUnitData = nullptr;
  EXPECT_FALSE(TestMotionRowFlags(&m_Actor, 0, ~0u, ~0u));
}

TEST_F(ActRowQueriesTest, AttackFlagsOnlyForTheCurrentAttackMotion) {
  // Every attack row carries flags 6 and 13 in the first word and bit 0 in the second,
  // and so do the motion rows, which must never answer for them.
  tools::UnitMotionFile file;
  for (uint32_t m = kFirstAttackMotion; m < kMotionRowCount; ++m) {
    tools::SetUnitAttackRowFlags(file, m, (1u << 6) | (1u << 13), 1u);
  }
  for (uint32_t r = 0; r < kMotionRowCount; ++r) tools::SetUnitMotionRowFlags(file, r, ~0u, ~0u);
  tools::SetUnitAttackRowFlags(file, 400, 1u << 6, 1u);  // flag 13 clear here
  tools::SetUnitAttackRowFlags(file, 401, 1u << 13, 1u);
  m_Actor.m_pUnitData = LoadUnit(file);
  ASSERT_NE(m_Actor.m_pUnitData, nullptr);

  struct Case {
    int16_t nMotion;
    bool bFlag6;
    bool bFlag13;
    bool bSecondWord;
  };
  const Case aCases[] = {
      {-1, false, false, false},   {0, false, false, false},   {319, false, false, false},
      {320, true, true, true},     {400, true, false, true},   {401, false, true, true},
      {511, true, true, true},     {512, false, false, false}, {-32768, false, false, false},
  };
  for (const Case& c : aCases) {
    m_Actor.m_nMotion = c.nMotion;
    EXPECT_EQ(IsAttackFlag6Set(&m_Actor), c.bFlag6) << "motion " << c.nMotion;
    EXPECT_EQ(IsAttackFlag13Set(&m_Actor), c.bFlag13) << "motion " << c.nMotion;
    EXPECT_EQ(TestAttackRecordFlags(&m_Actor, 0, 1u), c.bSecondWord) << "motion " << c.nMotion;
    // Masks of 0 never answer.
    EXPECT_FALSE(TestAttackRecordFlags(&m_Actor, 0, 0)) << "motion " << c.nMotion;
  }
}

TEST_F(ActRowQueriesTest, AttackFlagsFollowTheCarriersUnitData) {
  tools::UnitMotionFile carrierFile;
  tools::SetUnitAttackRowFlags(carrierFile, 330, 1u << 13, 0);
  CActData carrier;
  carrier.Activate();
  carrier.m_pUnitData = LoadUnit(carrierFile);
  m_Actor.m_pUnitData = LoadUnit(tools::UnitMotionFile{});
  ASSERT_NE(carrier.m_pUnitData, nullptr);
  ASSERT_NE(m_Actor.m_pUnitData, nullptr);
  m_Actor.m_nMotion = 330;
  EXPECT_FALSE(IsAttackFlag13Set(&m_Actor));
  m_Actor.m_pParent = &carrier;
  m_Actor.m_dwActFlags = kActFlagCarried;
  EXPECT_TRUE(IsAttackFlag13Set(&m_Actor));
  m_Actor.m_pUnitData = nullptr;
  carrier.m_pUnitData = nullptr;
  EXPECT_FALSE(IsAttackFlag13Set(&m_Actor));
}

TEST_F(ActRowQueriesTest, NextMotionFlag21FallsToThePendingMotion) {
  tools::UnitMotionFile file;
  tools::SetUnitMotionRowFlags(file, 10, 1u << 21, 0);
  tools::SetUnitMotionRowFlags(file, 11, 1u << 20, 0);  // a neighbouring bit only
  tools::SetUnitMotionRowFlags(file, 12, 0, 1u << 21);  // row flag 53, not 21
  tools::SetUnitMotionRowFlags(file, 3, 1u << 21, 0);   // the current motion never counts
  m_Actor.m_pUnitData = LoadUnit(file);
  ASSERT_NE(m_Actor.m_pUnitData, nullptr);
  m_Actor.m_nMotion = 3;

  struct Case {
    int16_t nNext;
    int16_t nPending;
    bool bExpected;
  };
  const Case aCases[] = {
      {-1, -1, false},  {10, -1, true},  {-1, 10, true},   {11, 10, true},
      {10, 11, true},   {11, 12, false}, {11, -1, false},  {12, -1, false},
      // Numbers outside the rows are no motion with the flag, at either place.
      {512, 10, true},  {-2, 10, true},  {512, 512, false}, {-2, -2, false},
  };
  for (const Case& c : aCases) {
    m_Actor.m_nNextMotion = c.nNext;
    m_Actor.m_nSubMotion = c.nPending;
    EXPECT_EQ(HasNextMotionFlag21(&m_Actor), c.bExpected) << "next " << c.nNext << " pending " << c.nPending;
  }
}

// The officers' actors of an active battle manager's world.
class ActPowerModeTest : public testing::Test {
 protected:
  void SetUp() override {
    m_pWorld = std::make_unique<CActWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    m_pWorld->ResetAll();
  }
  void TearDown() override { SetBattleActionMgr(nullptr); }

  std::unique_ptr<CActWorld> m_pWorld;
  CActionMgr m_Mgr;
};

TEST_F(ActPowerModeTest, ModeIsStoredOnTheOfficersActor) {
  for (uint8_t byMode : {0, 1, 2, 3, 4}) {
    SetActorPowerMode(17, byMode);
    EXPECT_EQ(m_pWorld->m_aOfficer[17].m_cPowerMode, byMode);
    EXPECT_EQ(GetActorPowerMode(17), byMode);
    for (int32_t nMode = 0; nMode <= 4; ++nMode) EXPECT_EQ(IsActorPowerMode(17, nMode), nMode == byMode);
  }
  EXPECT_EQ(m_pWorld->m_aOfficer[16].m_cPowerMode, 0);
  EXPECT_EQ(m_pWorld->m_aOfficer[18].m_cPowerMode, 0);
  // The officer slot answers whether or not it is in play.
  EXPECT_EQ(m_pWorld->m_aOfficer[149].m_bActive, 0);
  SetActorPowerMode(149, 2);
  EXPECT_TRUE(IsActorPowerMode(149, 2));
}

TEST_F(ActPowerModeTest, APlayersOfficerNumberReachesThePlayersActor) {
  m_pWorld->m_anPlayerOfficer[0] = 40;
  SetActorPowerMode(40, 3);
  EXPECT_EQ(m_pWorld->m_aPlayer[0].m_cPowerMode, 3);
  EXPECT_EQ(m_pWorld->m_aOfficer[40].m_cPowerMode, 0);
  EXPECT_EQ(GetActorPowerMode(40), 3);
}

TEST_F(ActPowerModeTest, IdsOutsideTheOfficersFindNoActor) {
  // 250 is a further actor's number and 150 a horse's: neither is an officer.
  for (int32_t nId : {-1, 150, 250, 299, 32767}) {
    SetActorPowerMode(nId, 4);
    EXPECT_EQ(GetActorPowerMode(nId), 0) << nId;
    EXPECT_FALSE(IsActorPowerMode(nId, 4)) << nId;
    EXPECT_FALSE(IsActorPowerMode(nId, 0)) << nId;
  }
  EXPECT_EQ(m_pWorld->m_aFurther[0].m_cPowerMode, 0);
  EXPECT_EQ(m_pWorld->m_aHorse[0].m_cPowerMode, 0);
  // Without a manager, nothing is found and nothing crashes.
  SetBattleActionMgr(nullptr);
  SetActorPowerMode(5, 1);
  EXPECT_EQ(GetActorPowerMode(5), 0);
  EXPECT_EQ(m_pWorld->m_aOfficer[5].m_cPowerMode, 0);
}

TEST_F(ActPowerModeTest, TheMenusManagerServesWithoutABattle) {
  SetBattleActionMgr(nullptr);
  SetInterfaceActionMgr(&m_Mgr);
  SetActorPowerMode(5, 1);
  EXPECT_EQ(m_pWorld->m_aOfficer[5].m_cPowerMode, 1);
  SetInterfaceActionMgr(nullptr);
}

}  // namespace
