// The survival waves of the challenge battle: the random schedules, respawns on the
// line, units taken out at the goal, item drops on the spots and the pick-up window.
#include "battle/rules/survival_waves.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/core/battle_block_fixture.h"
#include "tests/battle/services/battle_effect_double.h"
#include "tests/battle/services/battle_stage_double.h"
#include "tests/battle/services/battle_view_double.h"

namespace {

TEST(RandomScheduleTest, ArmsSortedTimesWithinThePeriodAndFiresEachOnce) {
  const uint32_t dwSeed = GetRandomSeed();
  SetRandomSeed(7);
  S_RANDOM_SCHEDULE schedule;
  ArmSchedule(&schedule, 12, 600);
  ASSERT_EQ(schedule.m_nCount, 12);
  for (int32_t i = 0; i < 12; ++i) {
    EXPECT_LT(schedule.m_pTimes[i], 600);
    if (i > 0) {
      EXPECT_LE(schedule.m_pTimes[i - 1], schedule.m_pTimes[i]);
    }
  }
  // One period fires every time once, at most once a frame; the next period re-arms.
  uint32_t dwFired = 0;
  for (uint32_t f = 0; f < 600; ++f) dwFired += StepSchedule(&schedule, 12, 600) ? 1 : 0;
  EXPECT_EQ(dwFired, 12u);
  StepSchedule(&schedule, 3, 600);
  EXPECT_EQ(schedule.m_nCount, 3);
  EXPECT_EQ(schedule.m_nClock, 1u);

  // A period of 1 or less puts every time at 0; the count stops at the capacity.
  ArmSchedule(&schedule, 80, 1);
  EXPECT_EQ(schedule.m_nCount, S_RANDOM_SCHEDULE::kCapacity);
  EXPECT_EQ(schedule.m_pTimes[49], 0);
  SetRandomSeed(dwSeed);
}

class SurvivalWavesTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    CGameModeState& mode = GetGameModeState();
    m_nSavedScenario = mode.m_nScenario;
    mode.m_nScenario = 49;
    mode.SetFlagBits(kGameModeFlagChallenge);
    m_pMemory.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (sizeof(CSurvivalWaves) + 15) / 16 * 16)));
    m_pWaves = CreateSurvivalWaves(m_pMemory.get(), sizeof(CSurvivalWaves));
    ASSERT_NE(m_pWaves, nullptr);
    // Troops 2 and 3 of four members each; the last member of each never takes part.
    MakeTroop(2, {10, 11, 12, 13});
    MakeTroop(3, {20, 21, 22, 23});
    // The line's cells lie in area 7, the goal cells in area 2.
    for (uint32_t x = 14; x < 18; ++x) SetCell(x, 10, 128, 7, 0);
  }
  void TearDown() override {
    DestroySurvivalWaves();
    GetGameModeState().m_nScenario = m_nSavedScenario;
    BattleBlockTest::TearDown();
  }

  void MakeTroop(uint32_t dwTroop, std::initializer_list<uint16_t> units) {
    S_TROOP& troop = m_pState->m_Troop[dwTroop];
    for (uint16_t u : units) {
      troop.m_Members.Append(u);
      m_pState->m_Unit[u].m_dwTroop = dwTroop;
    }
  }

  // Every schedule empty and quiet until the test arms one.
  void QuietSchedules() {
    for (S_RANDOM_SCHEDULE* p : {&m_pWaves->m_SingleSpawn, &m_pWaves->m_GroupSpawn, &m_pWaves->m_ItemDrop[0],
                                 &m_pWaves->m_ItemDrop[1], &m_pWaves->m_ItemDrop[2]}) {
      p->m_nCount = 0;
      p->m_nPeriod = 100000;
      p->m_nClock = 0;
      p->m_nNext = 0;
    }
  }

  // Runs frames from the battle clock's current frame.
  void RunFrames(uint32_t dwFrames) {
    CGameModeState& mode = GetGameModeState();
    for (uint32_t f = 0; f < dwFrames; ++f) {
      m_pWaves->Step();
      ++mode.m_dwFrame;
    }
  }

  uint32_t UnitsInPlay(std::initializer_list<uint16_t> units) const {
    uint32_t n = 0;
    for (uint16_t u : units) n += (m_pState->m_Unit[u].m_byFlags & 0x5) == 0 ? 1 : 0;
    return n;
  }

  CBattleAiDouble m_Ai;
  CBattleActorDouble m_Actors;
  CBattleStageDouble m_Stage;
  CBattleViewDouble m_View;
  CBattleEffectDouble m_Effects;
  struct S_FREE {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, S_FREE> m_pMemory;
  CSurvivalWaves* m_pWaves = nullptr;
  int32_t m_nSavedScenario = 0;
};

TEST_F(SurvivalWavesTest, PrepareTakesTheWaveTroopsOutAndCopiesTheLinks) {
  m_pState->m_AreaNode[4].m_Link[7] = {5, 2, 3};
  m_pState->m_Unit[13].m_dwStrength = 700;
  m_pWaves->Prepare();
  for (uint16_t u : {10, 11, 12, 13, 20}) {
    EXPECT_EQ(m_pState->m_Unit[u].m_byFlags, 6) << u;
    EXPECT_EQ(m_pState->m_Unit[u].m_dwStrength, 0u) << u;
  }
  EXPECT_EQ(m_pState->m_Troop[21].m_wFlags2 & 0x1800, 0x1800);
  EXPECT_EQ(m_pState->m_Troop[22].m_wFlags2 & 0x1800, 0);
  EXPECT_EQ(m_pWaves->m_LinkCopy[4][7], 2);
  EXPECT_EQ(m_pWaves->m_LinkCopy[4][15], 3);
  EXPECT_EQ(m_pWaves->m_bWindowClosedEventRun, 1);

  // Another scenario resets nothing, but the links still go back on a restart.
  GetGameModeState().m_nScenario = 48;
  m_pState->m_Unit[10].m_byFlags = 0;
  m_pState->m_AreaNode[4].m_Link[7] = {5, 0, 0};
  m_pWaves->Restart();
  EXPECT_EQ(m_pState->m_Unit[10].m_byFlags, 0);
  EXPECT_EQ(m_pState->m_AreaNode[4].m_Link[7].m_byFlag, 2);
  EXPECT_EQ(m_pState->m_AreaNode[4].m_Link[7].m_byKind, 3);
}

TEST_F(SurvivalWavesTest, ASingleRespawnAtLevelZeroComesBackOnTheLineFacingAhead) {
  m_pWaves->Prepare();
  m_pState->m_Unit[10].m_dwWord7 = 5;
  QuietSchedules();
  m_pWaves->m_SingleSpawn.m_nPeriod = 600;
  m_pWaves->m_SingleSpawn.m_nCount = 1;  // one time at frame 0
  m_pWaves->m_SingleSpawn.m_pTimes[0] = 0;
  RunFrames(1);
  const S_UNIT& unit = m_pState->m_Unit[10];
  EXPECT_EQ(unit.m_byFlags, 6 & ~0xF);
  EXPECT_EQ(unit.m_dwStrength, 1000u);
  EXPECT_EQ(unit.m_dwWord8, 1u);
  EXPECT_EQ(unit.m_dwFirstMask & 1u, 1u);
  EXPECT_EQ(unit.m_vPos[2], 10800.0f);
  EXPECT_GE(unit.m_vPos[0], 15100.0f);
  EXPECT_LT(unit.m_vPos[0], 16900.0f);
  EXPECT_EQ(unit.m_fValue6, 0.0f);
  EXPECT_EQ(unit.m_dwAreaNode, 7u);
  EXPECT_EQ(m_Ai.m_aSetupLog, (std::vector<std::string>{"unit ai 10"}));
  EXPECT_EQ(UnitsInPlay({11, 12, 20, 21}), 0u);
}

TEST_F(SurvivalWavesTest, AGroupOfThreeComesBackAtTheDrawnPointAndEitherSide) {
  m_pWaves->Prepare();
  QuietSchedules();
  // Only three members are out of play.
  m_pState->m_Unit[10].m_byFlags = 0;
  m_pState->m_Unit[11].m_byFlags = 0;
  m_pState->m_Unit[12].m_byFlags = 0;
  m_pWaves->m_GroupSpawn.m_nPeriod = 3600;
  m_pWaves->m_GroupSpawn.m_nCount = 1;
  m_pWaves->m_GroupSpawn.m_pTimes[0] = 0;
  GetGameModeState().m_dwFrame = 3600;  // level 1: a random heading
  RunFrames(1);
  const float fX = m_pState->m_Unit[20].m_vPos[0];
  EXPECT_GE(fX, 15400.0f);
  EXPECT_LT(fX, 16600.0f);
  EXPECT_EQ(m_pState->m_Unit[21].m_vPos[0], fX + 100.0f);
  EXPECT_EQ(m_pState->m_Unit[22].m_vPos[0], fX - 100.0f);
  for (uint16_t u : {20, 21, 22}) {
    EXPECT_EQ(m_pState->m_Unit[u].m_vPos[2], 10800.0f);
    EXPECT_EQ(m_pState->m_Unit[u].m_fValue6, m_pState->m_Unit[20].m_fValue6);
    EXPECT_LE(std::abs(m_pState->m_Unit[u].m_fValue6), 30.0f * 3.1416f / 180.0f);
  }
}

TEST_F(SurvivalWavesTest, AnOpenWindowSkipsRespawnsButNotItems) {
  m_pWaves->Prepare();
  m_pWaves->OpenPickupWindow();
  EXPECT_EQ(m_Stage.m_StageEventOrder, (std::vector<uint32_t>{2}));
  RunFrames(600);
  // No unit came back, six items dropped (two of each class at level 0).
  EXPECT_EQ(UnitsInPlay({10, 11, 12, 20, 21}), 0u);
  EXPECT_EQ(m_Actors.m_Items.size(), 6u);
  for (const CBattleActorDouble::S_ITEM& item : m_Actors.m_Items) {
    EXPECT_EQ(item.m_dwKind, CSurvivalWaves::kDroppedItemKind);
    EXPECT_EQ(item.m_fLifetime, 3600.0f);
    EXPECT_EQ(item.m_wField, 19);
  }
  EXPECT_EQ(m_Effects.m_adwItems.size(), 6u);
  // The window's open message came once; it closes after its 600 frames.
  EXPECT_EQ(m_Ai.m_aSetupLog.front(), "message 37");
  EXPECT_EQ(m_pWaves->m_nWindow, 0);
  RunFrames(1);
  EXPECT_EQ(m_Ai.m_aSetupLog.back(), "message 38");
  EXPECT_EQ(m_Stage.m_StageEventOrder, (std::vector<uint32_t>{2, 2, 1}));
}

TEST_F(SurvivalWavesTest, AfterFiveMinutesNothingHappens) {
  m_pWaves->Prepare();
  m_pWaves->m_nWindow = 100;
  GetGameModeState().m_dwFrame = 5 * 3600;
  RunFrames(1200);
  EXPECT_EQ(m_pWaves->m_nLevel, 4);
  EXPECT_EQ(m_pWaves->m_nWindow, 100);
  EXPECT_TRUE(m_Actors.m_Items.empty());
  EXPECT_EQ(UnitsInPlay({10, 11, 12, 20, 21}), 0u);
  EXPECT_TRUE(m_Ai.m_aSetupLog.empty());
}

TEST_F(SurvivalWavesTest, UnitsAtTheGoalAreTakenOut) {
  m_pWaves->Prepare();
  QuietSchedules();
  for (uint16_t u : {10, 11, 12, 13, 20}) {
    m_pState->m_Unit[u].m_byFlags = 0;
    m_pState->m_Unit[u].m_dwAreaNode = 2;
  }
  m_pState->m_Unit[10].m_dwOfficerEntry = 40;
  m_pState->m_OfficerEntry[40].m_dwItemKind = 3;
  m_pState->m_Unit[11].m_dwOfficerEntry = 41;
  m_pState->m_OfficerEntry[41].m_byFlags = S_OFFICER_ENTRY::kFlagPlayerCharacter;
  m_pState->m_Unit[12].m_dwOfficerEntry = 42;
  m_pState->m_OfficerEntry[42].m_byFlags = S_OFFICER_ENTRY::kFlagDefeated;
  RunFrames(1);
  // Unit 13 is troop 2's last member and stays; the player's officer stays too.
  EXPECT_EQ(m_Ai.m_aSetupLog, (std::vector<std::string>{"defeated 150 40 0 0", "drop 40", "drop 42",
                                                         "reset unit 20"}));
  EXPECT_EQ(m_pState->m_OfficerEntry[40].m_dwItemKind, 20u);
}

TEST_F(SurvivalWavesTest, ItemsTakeAFreeSpotAndDropBesideOneWhenAllAreBusy) {
  m_pWaves->Prepare();
  m_pWaves->PlaceItem(0, 45);
  ASSERT_EQ(m_Actors.m_Items.size(), 1u);
  uint32_t dwBusy = 0;
  for (uint32_t r = 0; r < 8; ++r) {
    for (uint32_t c = 0; c < 40; ++c) {
      if (m_pWaves->m_abSpotBusy[r][c] == 0) continue;
      ++dwBusy;
      EXPECT_EQ(m_pWaves->m_abSpotBusy[r][c], 45);
      EXPECT_LT(c, 12u);
      float v[4];
      CSurvivalWaves::GetSpotCentre(r, c, v);
      // On the ground, then moved into its area (the double moves x by 10).
      EXPECT_EQ(m_Actors.m_Items[0].m_vPos[0], v[0] + 10.0f);
      EXPECT_EQ(m_Actors.m_Items[0].m_vPos[1], 35.0f);
      EXPECT_EQ(m_Actors.m_Items[0].m_vPos[2], v[2]);
    }
  }
  EXPECT_EQ(dwBusy, 1u);
  EXPECT_EQ(m_Actors.m_Items[0].m_fLifetime, 45.0f * 60.0f);

  for (uint32_t r = 0; r < 8; ++r) {
    for (uint32_t c = 12; c < 24; ++c) m_pWaves->m_abSpotBusy[r][c] = 9;
  }
  m_pWaves->PlaceItem(1, 60);
  ASSERT_EQ(m_Actors.m_Items.size(), 2u);
  const float fX = m_Actors.m_Items[1].m_vPos[0] - 10.0f;
  const float fZ = m_Actors.m_Items[1].m_vPos[2];
  // 100 units beside the centre of a class-1 spot, in x and in z.
  const float fLocalX = fX - 15000.0f, fLocalZ = fZ - 12000.0f - 12 * 250.0f;
  EXPECT_TRUE(std::fmod(fLocalX - 125.0f + 100.0f, 250.0f) == 0.0f || std::fmod(fLocalX - 125.0f - 100.0f, 250.0f) == 0.0f);
  EXPECT_TRUE(std::fmod(fLocalZ - 125.0f + 100.0f, 250.0f) == 0.0f || std::fmod(fLocalZ - 125.0f - 100.0f, 250.0f) == 0.0f);
  EXPECT_GE(fLocalZ, -100.0f);
  EXPECT_LE(fLocalZ, 12 * 250.0f + 100.0f);
  for (uint32_t r = 0; r < 8; ++r) {
    for (uint32_t c = 12; c < 24; ++c) EXPECT_EQ(m_pWaves->m_abSpotBusy[r][c], 9);
  }
}

}  // namespace
