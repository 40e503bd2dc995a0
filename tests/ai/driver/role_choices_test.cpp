#include "ai/driver/role_choices.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "engine/system/math_values.h"
#include "tests/actor/motion_set_fixture.h"
#include "tools/actor/motion_pack_writer.h"
#include "tools/battle/param_table_writer.h"
#include "tests/support/flat_landscape.h"
#include "tests/support/random_draws.h"

namespace role_choices_test {

constexpr uint32_t kOfficer = 7;
constexpr uint32_t kOpponent = 8;
constexpr uint32_t kPlayer = 9;
constexpr uint32_t kFirstTypeRow = 300;
constexpr uint8_t kAiKind = 5;
// Motions of the test unit: 12 the guard motion, 30 with row flag 14, 100 a riding
// motion (row flag 18), attack motions 400 (attack flag 4) and 401 (flag 13).
constexpr int16_t kFlag14Motion = 30;
constexpr int16_t kRidingMotion = 100;
constexpr int16_t kAttackMotion = 400;
constexpr int16_t kAttackFlag13Motion = 401;
constexpr float kPi = zeb2::kPi;

constexpr uint32_t Bit(uint32_t n) { return 1u << n; }

// The seed after n draws of the game generator.
uint32_t SeedAfter(uint32_t dwSeed, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dwSeed = dwSeed * 1103515245u + 12345u;
  return dwSeed;
}
// How many draws lie between two seeds (up to 8); -1 when none fits.
int32_t DrawsBetween(uint32_t dwBefore, uint32_t dwAfter) {
  for (uint32_t n = 0; n <= 8; ++n) {
    if (SeedAfter(dwBefore, n) == dwAfter) return static_cast<int32_t>(n);
  }
  return -1;
}
// The seed whose next draw is the given value; SeedWithDraws queues several.
using test_support::SeedDrawing;
using test_support::SeedWithDraws;

// Officer 7 linked to opponent 8, with officer 9 as the nearest player's officer: their
// action records, actors in the battle's actor world playing rows of one writer-built
// unit, the unit types of their entries (kinds set by the tests) and an AI parameter
// table built here. The officer stands on side 1, the others on side 0; the two sides
// fight each other. The opponent stands 1000 ahead (+z) facing the officer.
class RoleChoicesTest : public actor_test::MotionSetTest {
 protected:
  void SetUp() override {
    MotionSetTest::SetUp();
    if (HasFatalFailure()) return;
    OpenArchive();
    m_Mgr.Init();
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.GetFlags();
    m_nSavedDifficulty = mode.m_nDifficulty;
    m_dwSavedSeed = GetRandomSeed();
    mode.ClearFlagBits(~0u);
    mode.m_nDifficulty = 0;
    SetRandomSeed(12345);

    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_ActionMgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_ActionMgr);

    tools::UnitMotionFile file;
    tools::SetUnitMotionRowFlags(file, kFlag14Motion, Bit(14), 0);
    tools::SetUnitMotionRowFlags(file, kRidingMotion, Bit(18), 0);
    tools::SetUnitAttackRowFlags(file, kAttackMotion, Bit(4), 0);
    tools::SetUnitAttackRowFlags(file, kAttackFlag13Motion, Bit(13), 0);
    const CUnitMotionData* pUnit = CreateSet(0, tools::BuildUnitMotionFile(file));
    ASSERT_NE(pUnit, nullptr);

    m_pState->m_Side[0].m_dwHostileMask = Bit(1);
    m_pState->m_Side[1].m_dwHostileMask = Bit(0);
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t dwId = kOfficer + i;
      InitOfficerAiRecord(&m_aRecords[dwId], dwId);
      m_aRecords[dwId].m_dwFlags = kOfficerAiActive;
      m_aRecords[dwId].m_nAiKind = kAiKind;
      CActData& actor = Actor(dwId);
      actor.m_pUnitData = pUnit;
      actor.m_nMotion = 1;
      actor.m_Life.m_fLifeMax = 200.0f;
      actor.m_Life.m_fLife = 200.0f;
      m_pState->m_OfficerEntry[dwId].m_dwUnitType = kFirstTypeRow + i;
      m_pState->m_OfficerEntry[dwId].m_dwSide = dwId == kOfficer ? 1 : 0;
      m_aSavedTypes[i] = *GetUnitTypeData(kFirstTypeRow + i);
      SetKind(dwId, 10);
    }
    Place(Officer(), 10000.0f, 0.0f, 10000.0f, 0.0f);
    Place(Opponent(), 10000.0f, 0.0f, 11000.0f, kPi);
    Place(Player(), 30000.0f, 0.0f, 30000.0f, 0.0f);
    Officer().m_pLinked = &Opponent();
    m_aParam.assign(kAiParamRowCount, S_AI_PARAM_ROW{});
  }
  void TearDown() override {
    for (uint32_t i = 0; i < 3; ++i) *GetUnitTypeData(kFirstTypeRow + i) = m_aSavedTypes[i];
    SetBattleActionMgr(nullptr);
    CGameModeState& mode = GetGameModeState();
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(m_dwSavedFlags);
    mode.m_nDifficulty = m_nSavedDifficulty;
    SetRandomSeed(m_dwSavedSeed);
    DestroyBattleState();
    MotionSetTest::TearDown();
  }

  S_OFFICER_AI& Officer() { return m_aRecords[kOfficer]; }
  S_OFFICER_AI& Opponent() { return m_aRecords[kOpponent]; }
  S_OFFICER_AI& Player() { return m_aRecords[kPlayer]; }
  CActData& Actor(uint32_t dwId) { return m_pWorld->m_aOfficer[dwId]; }
  S_ROLE_CHOICE_WORLD World() const { return {AiParamTable(m_aParam), m_aRecords.data()}; }

  void SetKind(uint32_t dwId, int32_t nKind) {
    GetUnitTypeData(kFirstTypeRow + dwId - kOfficer)->m_nWord[S_UNIT_TYPE::kWordKind] = nKind;
  }
  static void Place(S_OFFICER_AI& record, float x, float y, float z, float fFacing) {
    record.m_vPos[0] = x;
    record.m_vPos[1] = y;
    record.m_vPos[2] = z;
    record.m_vPos[3] = 1.0f;
    record.m_fFacing = fFacing;
  }
  // A column of the officer's AI kind in one parameter set, the same in every level band.
  void SetColumn(uint32_t dwColumn, uint32_t dwValue, bool bSetB = false) {
    for (uint32_t band = 0; band < kAiParamBandCount; ++band) {
      const uint32_t row = (bSetB ? kAiParamSetBRow : kAiParamSetARow) + kAiKind * kAiParamBandCount + band;
      m_aParam[row].m_byColumn[dwColumn] = static_cast<uint8_t>(dwValue);
    }
  }
  void SetWeightsA(std::initializer_list<uint32_t> w) {
    uint32_t c = 0;
    for (uint32_t v : w) SetColumn(c++, v);
  }
  void SetWeightsB(std::initializer_list<uint32_t> w) {
    uint32_t c = 9;
    for (uint32_t v : w) SetColumn(c++, v);
  }
  // A 16-bit distance of an AI kind's range entry (offset 2 leash, 8 attack reach).
  void SetRange(uint32_t dwKind, uint32_t dwOffset, uint16_t wValue) {
    auto* pBytes = reinterpret_cast<uint8_t*>(m_aParam.data());
    pBytes[dwKind * 16 + dwOffset] = static_cast<uint8_t>(wValue & 0xff);
    pBytes[dwKind * 16 + dwOffset + 1] = static_cast<uint8_t>(wValue >> 8);
  }
  // The nearest player's officer: hostile, attacking, 800 ahead and facing the officer.
  void SetUpPlayer() {
    m_pState->m_Side[0].m_dwHostileMask = Bit(1);
    m_pState->m_OfficerEntry[kPlayer].m_dwSide = 0;
    Officer().m_nOfficer[2] = kPlayer;
    Actor(kPlayer).m_nMotion = kAttackMotion;
    Place(Player(), 10000.0f, 0.0f, 10800.0f, kPi);
  }
  // The opponent turns its back on the officer: the officer no longer stands in front.
  void OpponentTurnsAway() { Opponent().m_fFacing = 0.0f; }

  CBattleState* m_pState = nullptr;
  std::unique_ptr<CActWorld> m_pWorld;
  CActionMgr m_ActionMgr;
  std::array<S_OFFICER_AI, kOfficerAiCount> m_aRecords{};
  std::vector<S_AI_PARAM_ROW> m_aParam;
  S_UNIT_TYPE m_aSavedTypes[3]{};
  uint32_t m_dwSavedFlags = 0;
  int32_t m_nSavedDifficulty = 0;
  uint32_t m_dwSavedSeed = 0;
};

TEST_F(RoleChoicesTest, RolesWithoutAChooserAndWeightsOfZeroKeepTheAction) {
  // Every weight 0: each chooser draws once (the ranged ones after passing the reach)
  // and finds no bucket.
  SetKind(kOfficer, 3);
  SetRange(kAiKind, 8, 5000);
  for (uint8_t nRole = 0; nRole < 25; ++nRole) {
    Officer().m_nRole = nRole;
    SCOPED_TRACE("role " + std::to_string(nRole));
    EXPECT_EQ(ChooseRoleAction(Officer(), World()), ACT_KEEP);
  }
  // Full weights: roles without a chooser, and the defeated (18) and players' own (19)
  // officers, still choose nothing and draw nothing.
  SetWeightsA({100, 100, 100, 100, 100, 100, 100, 100, 100});
  SetWeightsB({100, 100, 100, 100, 100, 100, 100, 100, 100});
  for (uint8_t nRole : {2, 3, 4, 7, 8, 11, 18, 19, 20, 255}) {
    Officer().m_nRole = nRole;
    const uint32_t dwSeed = GetRandomSeed();
    EXPECT_EQ(ChooseRoleAction(Officer(), World()), ACT_KEEP) << "role " << int{nRole};
    EXPECT_EQ(GetRandomSeed(), dwSeed) << "role " << int{nRole};
  }
  // Without an active opponent no chooser draws.
  Opponent().m_dwFlags = 0;
  for (uint8_t nRole : {0, 1, 6, 12, 15, 16}) {
    Officer().m_nRole = nRole;
    const uint32_t dwSeed = GetRandomSeed();
    EXPECT_EQ(ChooseRoleAction(Officer(), World()), ACT_KEEP) << "role " << int{nRole};
    EXPECT_EQ(GetRandomSeed(), dwSeed) << "role " << int{nRole};
  }
}

TEST_F(RoleChoicesTest, ChooserARushesByKindOrJumpsInAtAHigherOpponent) {
  SetWeightsA({100, 0, 0, 0, 0, 0, 0, 0, 0});
  struct Case {
    const char* pszName;
    int32_t nKind;
    uint32_t dwJumpWeight;  // columns 6 and 7 (the jump-in weights)
    float fOpponentY;
    int16_t nOpponentMotion;
    uint32_t dwJumpDraw;    // the draw after the bucket's
    int32_t nExpected;
    int32_t nDraws;
  };
  const Case aCases[] = {
      {"close combat", 10, 0, 0.0f, 1, 99, ACT_R0_RUSH_TO_COMBO, 1},
      {"kind 27 is close combat", 27, 0, 0.0f, 1, 99, ACT_R0_RUSH_TO_COMBO, 1},
      {"other kind", 3, 0, 0.0f, 1, 99, ACT_R0_RUSH, 1},
      {"no jump weight, opponent high", 3, 0, 1000.0f, 1, 99, ACT_R0_RUSH, 1},
      {"jump weight, opponent high", 3, 5, 1000.0f, 1, 50, ACT_R0_JUMP_IN, 2},
      {"jump weight, the half draw fails", 10, 5, 1000.0f, 1, 49, ACT_R0_RUSH_TO_COMBO, 2},
      {"jump weight, opponent level", 10, 5, 0.0f, 1, 99, ACT_R0_RUSH_TO_COMBO, 2},
      // 30 degrees up: 577.35 over 1000 is just short, 577.36 enough.
      {"just below 30 degrees", 10, 5, 577.34f, 1, 99, ACT_R0_RUSH_TO_COMBO, 2},
      {"at 30 degrees", 10, 5, 577.36f, 1, 99, ACT_R0_JUMP_IN, 2},
      {"opponent in a flag-14 motion", 10, 5, 1000.0f, kFlag14Motion, 99, ACT_R0_RUSH_TO_COMBO, 1},
      // A riding opponent only needs not to stand more than 50 below.
      {"riding opponent 50 below", 10, 5, -50.0f, kRidingMotion, 99, ACT_R0_JUMP_IN, 2},
      {"riding opponent 51 below", 10, 5, -51.0f, kRidingMotion, 99, ACT_R0_RUSH_TO_COMBO, 2},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    SetKind(kOfficer, c.nKind);
    SetColumn(6, c.dwJumpWeight);
    SetColumn(7, 0);
    Opponent().m_vPos[1] = c.fOpponentY;
    Actor(kOpponent).m_nMotion = c.nOpponentMotion;
    for (uint8_t nRole : {0, 9}) {
      Officer().m_nRole = nRole;
      SeedWithDraws({0, c.dwJumpDraw});
      const uint32_t dwSeed = GetRandomSeed();
      EXPECT_EQ(ChooseRoleAction(Officer(), World()), c.nExpected) << "role " << int{nRole};
      EXPECT_EQ(DrawsBetween(dwSeed, GetRandomSeed()), c.nDraws) << "role " << int{nRole};
    }
  }
  // Column 7 alone also allows the jump-in.
  SetKind(kOfficer, 10);
  SetColumn(6, 0);
  SetColumn(7, 1);
  Opponent().m_vPos[1] = 1000.0f;
  Actor(kOpponent).m_nMotion = 1;
  SeedWithDraws({0, 70});
  EXPECT_EQ(ChooseRoleAction(Officer(), World()), ACT_R0_JUMP_IN);
}

TEST_F(RoleChoicesTest, FacingSelectsTheWeightGroupAndDemoPlayersKeepGroupA) {
  // Group A rushes, group B charges: the draw 0 lands in w0 of either group.
  SetWeightsA({100});
  SetWeightsB({0, 100});
  struct Case {
    const char* pszName;
    uint8_t nRole;
    bool bTurnedAway, bPlayerUnit, bDemo;
    int32_t nExpected;
  };
  const Case aCases[] = {
      {"A in front", 0, false, false, false, ACT_R0_RUSH_TO_COMBO},
      {"A behind", 0, true, false, false, ACT_R0_CHARGE_TO_COMBO},
      {"A behind, demo player unit", 0, true, true, true, ACT_R0_RUSH_TO_COMBO},
      {"A behind, player unit outside a demo", 0, true, true, false, ACT_R0_CHARGE_TO_COMBO},
      {"A behind, demo, not a player unit", 0, true, false, true, ACT_R0_CHARGE_TO_COMBO},
      {"C behind, demo player unit", 6, true, true, true, ACT_R6_CHARGE_NORMAL},
      {"C behind", 10, true, false, false, ACT_R6_CHARGE_HEAVY},
      {"D behind, demo player unit: no exception", 16, true, true, true, ACT_R16_CHARGE_TO_COMBO},
      {"D in front", 16, false, false, false, ACT_R16_RUSH_TO_COMBO},
      {"D role 17 in front", 17, false, false, false, ACT_R16_RUSH},
      {"E in front", 15, false, false, false, ACT_R11_RUSH},
      {"E behind", 15, true, false, false, ACT_R11_RUSH_CHARGE},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    Officer().m_nRole = c.nRole;
    Opponent().m_fFacing = c.bTurnedAway ? 0.0f : kPi;
    Officer().m_dwFlags = kOfficerAiActive | (c.bPlayerUnit ? kOfficerAiPlayerUnit : 0u);
    GetGameModeState().ClearFlagBits(~0u);
    if (c.bDemo) GetGameModeState().SetFlagBits(kGameModeFlagDemo);
    SetRandomSeed(SeedDrawing(0));
    EXPECT_EQ(ChooseRoleAction(Officer(), World()), c.nExpected);
  }
  // Parameter set B (flag 19) reads the set-B rows, which are all 0 here.
  Officer().m_dwFlags = kOfficerAiActive | kOfficerAiParameterSetB;
  Officer().m_nRole = 0;
  Opponent().m_fFacing = kPi;
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseRoleAction(Officer(), World()), ACT_KEEP);
}

TEST_F(RoleChoicesTest, RangedReachShrinksWithTheOpponentsHeight) {
  // Both groups: an opponent on the officer's spot has the officer behind it (heading 0).
  SetWeightsA({100});
  SetWeightsB({100});
  SetRange(kAiKind, 8, 3000);
  SetRange(kAiKind, 0, 9000);  // the join radius is not the chooser's reach
  struct Case {
    const char* pszName;
    uint8_t nRole;
    int32_t nKind;
    float fDistance, fOpponentY, fOfficerY;
    int32_t nExpected;
  };
  const Case aCases[] = {
      {"ranged, at the reach", 1, 3, 3000.0f, 0.0f, 0.0f, ACT_R1_SHOOT},
      {"ranged, past the reach", 1, 3, 3001.0f, 0.0f, 0.0f, ACT_KEEP},
      {"opponent 600 higher shortens it", 5, 22, 2500.0f, 600.0f, 0.0f, ACT_KEEP},
      {"opponent 500 higher", 5, 22, 2500.0f, 500.0f, 0.0f, ACT_R1_SHOOT},
      {"opponent lower lengthens it", 12, 4, 5000.0f, 0.0f, 2000.0f, ACT_R12_SHOOT},
      {"never beyond 10000", 13, 33, 10001.0f, 0.0f, 50000.0f, ACT_KEEP},
      {"up to 10000", 13, 33, 10000.0f, 0.0f, 50000.0f, ACT_R13_SHOOT},
      {"far below: reach 0, on the spot", 14, 25, 0.0f, 9000.0f, 0.0f, ACT_R14_SHOOT},
      {"melee role 1, on the spot", 1, 10, 0.0f, 0.0f, 0.0f, ACT_R1_SHOOT},
      {"melee role 5, one step off", 5, 10, 1.0f, 0.0f, 0.0f, ACT_KEEP},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    Officer().m_nRole = c.nRole;
    SetKind(kOfficer, c.nKind);
    Place(Officer(), 10000.0f, c.fOfficerY, 10000.0f, 0.0f);
    Place(Opponent(), 10000.0f, c.fOpponentY, 10000.0f + c.fDistance, kPi);
    const uint32_t dwSeed = SeedDrawing(0);
    SetRandomSeed(dwSeed);
    EXPECT_EQ(ChooseRoleAction(Officer(), World()), c.nExpected);
    // A failed reach test draws nothing.
    EXPECT_EQ(DrawsBetween(dwSeed, GetRandomSeed()), c.nExpected == ACT_KEEP ? 0 : 1);
  }
  // An AI kind without a range entry (44 and up) has no reach.
  Officer().m_nRole = 1;
  SetKind(kOfficer, 3);
  Officer().m_nAiKind = 44;
  Place(Opponent(), 10000.0f, 0.0f, 10001.0f, kPi);
  EXPECT_EQ(ChooseRoleAction(Officer(), World()), ACT_KEEP);
}

// The choosers in turn at seed 12345, officer and opponent 1000 apart: the choices and
// how many draws each took. Group A weights 10 each (buckets end at 10, 30, 40, 60, 80,
// 90), group B 30, 20, 20, 20 (30, 70, 90); the jump-in weights (columns 6, 7) are set.
// Draws mod 100 from 12345: 36 56 85 98 95 45 9 90 10 29 52 27 58 87 75 68 1 80 61 64
// 59 65 71 96 49 64 80 44 29 14.
TEST_F(RoleChoicesTest, GoldenSequenceOfChoicesAndDraws) {
  SetWeightsA({10, 10, 10, 10, 10, 10, 10, 10, 10});
  SetWeightsB({30, 20, 20, 20, 0, 0, 0, 0, 0});
  SetRange(kAiKind, 8, 3000);
  struct Row {
    uint8_t nRole;
    int32_t nKind;
    bool bBehind;  // the opponent has turned away: group B
    bool bHigh;    // the opponent stands 1000 higher (45 degrees up)
    int32_t nExpected;
    int32_t nDraws;
  };
  const Row aRows[] = {
      {0, 10, false, false, ACT_R0_RUSH_TO_COMBO, 2},    // 36: w3, life draw fails; 56: no jump at level
      {0, 0, false, true, ACT_KEEP, 1},                  // 85: w8, unit-type word 13 is not 1
      {9, 0, false, true, ACT_KEEP, 1},                  // 98
      {9, 0, false, true, ACT_KEEP, 1},                  // 95
      {0, 0, false, true, ACT_R0_GUARD_COUNTER, 2},      // 45: w4+w5; 9: the half draw stops the jump
      {0, 0, false, true, ACT_KEEP, 1},                  // 90
      {0, 0, false, true, ACT_R0_CHARGE_TO_COMBO, 2},    // 10; 29
      {0, 10, false, true, ACT_R0_GUARD_COUNTER, 2},     // 52; 27
      {0, 10, false, true, ACT_R0_JUMP_IN, 2},           // 58; 87: 45 degrees up
      {12, 3, false, false, ACT_KEEP, 1},                // 75
      {1, 3, true, false, ACT_KEEP, 1},                  // 68
      {1, 10, true, false, ACT_KEEP, 0},                 // melee shooter 1000 away: no reach
      {14, 3, true, false, ACT_R14_SHOOT, 1},            // 1
      {6, 10, false, false, ACT_KEEP, 1},                // 80
      {10, 0, true, false, ACT_R6_CHARGE_HEAVY, 1},      // 61
      {16, 0, true, false, ACT_R16_CHARGE_TO_COMBO, 1},  // 64
      {15, 0, true, false, ACT_R11_RUSH_CHARGE, 1},      // 59
      {18, 0, true, false, ACT_KEEP, 0},
      {17, 0, true, false, ACT_R16_CHARGE_TO_COMBO, 1},  // 65
      {16, 0, true, false, ACT_R16_RUSH_TO_COMBO, 1},    // 71: w3, life draw fails
      {13, 3, true, false, ACT_KEEP, 1},                 // 96
      {6, 10, true, false, ACT_R6_CHARGE_HEAVY, 1},      // 49
      {10, 10, true, false, ACT_R6_CHARGE_HEAVY, 1},     // 64
      {0, 10, true, true, ACT_R0_RUSH_TO_COMBO, 2},      // 80: w3 of B; 44: no jump
      {9, 0, true, true, ACT_R0_RUSH, 2},                // 29; 14
  };
  SetRandomSeed(12345);
  uint32_t n = 0;
  for (const Row& row : aRows) {
    SCOPED_TRACE("row " + std::to_string(n++));
    Officer().m_nRole = row.nRole;
    SetKind(kOfficer, row.nKind);
    Opponent().m_fFacing = row.bBehind ? 0.0f : kPi;
    Opponent().m_vPos[1] = row.bHigh ? 1000.0f : 0.0f;
    const uint32_t dwSeed = GetRandomSeed();
    EXPECT_EQ(ChooseRoleAction(Officer(), World()), row.nExpected);
    EXPECT_EQ(DrawsBetween(dwSeed, GetRandomSeed()), row.nDraws);
  }
  EXPECT_EQ(GetRandomSeed(), SeedAfter(12345, 30));
}

TEST_F(RoleChoicesTest, UnitTypeWordOfByte52EnablesTheSidestep) {
  SetWeightsA({0, 0, 0, 0, 0, 0, 0, 0, 100});
  Officer().m_nRole = 0;
  SetKind(kOfficer, 1);
  EXPECT_EQ(ChooseRoleAction(Officer(), World()), ACT_R0_SIDESTEP);
  SetKind(kOfficer, 2);
  EXPECT_EQ(ChooseRoleAction(Officer(), World()), ACT_KEEP);
}

TEST_F(RoleChoicesTest, ReactionsToAnAttackingOpponentDependOnItsReachLimit) {
  SetColumn(22, 100);
  SetColumn(21, 100);
  Actor(kOpponent).m_nMotion = kAttackMotion;
  struct Case {
    const char* pszName;
    float fDistance;
    uint8_t nOpponentKind;
    bool bOpponentPlayer, bRiding, bTurnedAway;
    int16_t nOpponentMotion;
    int32_t nExpected;
  };
  const Case aCases[] = {
      {"evade within 500", 500.0f, 5, false, false, false, kAttackMotion, ACT_R0_EVADE},
      {"riders guard", 500.0f, 5, false, true, false, kAttackMotion, ACT_R6_GUARD},
      {"beyond 500: no reaction, no player nearby", 501.0f, 5, false, false, false, kAttackMotion, ACT_KEEP},
      {"a player's officer reaches 1000", 1000.0f, 5, true, false, false, kAttackMotion, ACT_R0_EVADE},
      {"a player's officer beyond 1000", 1001.0f, 5, true, false, false, kAttackMotion, ACT_KEEP},
      {"AI kind 21 reaches 1500", 1500.0f, 21, false, false, false, kAttackMotion, ACT_R0_EVADE},
      {"behind the attacker", 400.0f, 5, false, false, true, kAttackMotion, ACT_KEEP},
      {"behind, attack flag 13", 400.0f, 5, false, false, true, kAttackFlag13Motion, ACT_R0_EVADE},
      {"not attacking", 400.0f, 5, false, false, false, 1, ACT_KEEP},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    Place(Opponent(), 10000.0f, 0.0f, 10000.0f + c.fDistance, c.bTurnedAway ? 0.0f : kPi);
    Opponent().m_nAiKind = c.nOpponentKind;
    Opponent().m_dwFlags = kOfficerAiActive | (c.bOpponentPlayer ? kOfficerAiPlayerUnit : 0u);
    Actor(kOfficer).m_nMotion = c.bRiding ? kRidingMotion : 1;
    Actor(kOpponent).m_nMotion = c.nOpponentMotion;
    EXPECT_EQ(ChooseLinkedAttackAction(Officer(), World()), c.nExpected);
  }
  // Only the second chance: guard.
  SetColumn(22, 0);
  Place(Opponent(), 10000.0f, 0.0f, 10400.0f, kPi);
  Opponent().m_nAiKind = 5;
  Opponent().m_dwFlags = kOfficerAiActive;
  Actor(kOpponent).m_nMotion = kAttackMotion;
  const uint32_t dwSeed = GetRandomSeed();
  EXPECT_EQ(ChooseLinkedAttackAction(Officer(), World()), ACT_R0_GUARD);
  EXPECT_EQ(DrawsBetween(dwSeed, GetRandomSeed()), 2);
}

TEST_F(RoleChoicesTest, NearPlayerAttackNeedsAHostileAttackingPlayersOfficer) {
  SetColumn(22, 100);
  Officer().m_nOfficer[2] = kPlayer;
  Opponent().m_dwFlags = 0;  // no opponent: the near player decides
  Actor(kPlayer).m_nMotion = kAttackMotion;
  Place(Player(), 10000.0f, 0.0f, 10800.0f, kPi);
  EXPECT_EQ(ChooseNearPlayerAttack(Officer(), World()), ACT_GUARD_WAIT);
  EXPECT_EQ(ChooseLinkedAttackAction(Officer(), World()), ACT_GUARD_WAIT);
  // Challenge battles leave the near player alone.
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  EXPECT_EQ(ChooseLinkedAttackAction(Officer(), World()), ACT_KEEP);
  GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
  // Only the strike chance: strike.
  SetColumn(22, 0);
  SetColumn(21, 100);
  EXPECT_EQ(ChooseNearPlayerAttack(Officer(), World()), ACT_STRIKE_NEAR_PLAYER);
  SetColumn(22, 100);

  struct Case {
    const char* pszName;
    std::function<void()> change;
  };
  const Case aCases[] = {
      // Side 0 no longer fights side 1: that officer is not hostile to the officer,
      // whatever side 1's own mask says.
      {"the player's side does not fight the officer's", [&] { m_pState->m_Side[0].m_dwHostileMask = 0; }},
      {"same side", [&] { m_pState->m_OfficerEntry[kPlayer].m_dwSide = 1; }},
      {"not attacking", [&] { Actor(kPlayer).m_nMotion = 1; }},
      {"500 higher", [&] { Player().m_vPos[1] = 500.0f; }},
      {"500 lower", [&] { Player().m_vPos[1] = -500.0f; }},
      {"officer behind it", [&] { Player().m_fFacing = 0.0f; }},
      {"beyond 1000", [&] { Player().m_vPos[2] = 11001.0f; }},
      {"no nearest player", [&] { Officer().m_nOfficer[2] = kOfficerAiNoOfficer; }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    SetUpPlayer();
    c.change();
    EXPECT_EQ(ChooseNearPlayerAttack(Officer(), World()), ACT_KEEP);
  }
  // Behind a player's officer whose attack has flag 13, the officer still reacts.
  SetUpPlayer();
  Player().m_fFacing = 0.0f;
  Actor(kPlayer).m_nMotion = kAttackFlag13Motion;
  EXPECT_EQ(ChooseNearPlayerAttack(Officer(), World()), ACT_GUARD_WAIT);
  EXPECT_EQ(ChooseNearPlayerAttack(Officer(), S_ROLE_CHOICE_WORLD{AiParamTable(m_aParam), nullptr}), ACT_KEEP);
}

TEST_F(RoleChoicesTest, FixedAndJobActionsByRoleWithTheirHolds) {
  SetKind(kOfficer, 3);
  struct Case {
    uint8_t nRole;
    int32_t nFixed, nJob;
  };
  const Case aCases[] = {
      {0, ACT_R0_BACK_OFF, ACT_R0_CIRCLE},     {9, ACT_R0_BACK_OFF, ACT_R0_CIRCLE},
      {1, ACT_R1_BACK_OFF, ACT_R1_CIRCLE},     {5, ACT_R1_BACK_OFF, ACT_R1_CIRCLE},
      {11, ACT_R11_BACK_OFF, ACT_KEEP},        {15, ACT_R11_BACK_OFF, ACT_KEEP},
      {16, ACT_R16_BACK_OFF, ACT_R16_CIRCLE},  {17, ACT_R16_BACK_OFF, ACT_R16_CIRCLE},
      {2, ACT_KEEP, ACT_KEEP},                 {12, ACT_KEEP, ACT_KEEP},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE("role " + std::to_string(c.nRole));
    Officer().m_nRole = c.nRole;
    // The fixed action's chance is 50: 49 passes, 50 fails; either way one draw.
    SetRandomSeed(SeedDrawing(49));
    EXPECT_EQ(ChooseRoleFixedAction(Officer()), c.nFixed);
    SetRandomSeed(SeedDrawing(50));
    EXPECT_EQ(ChooseRoleFixedAction(Officer()), ACT_KEEP);
    // The job action's chance is 10 without a friendly player's officer near.
    SetRandomSeed(SeedDrawing(9));
    EXPECT_EQ(ChooseJobAction(Officer(), World()), c.nJob);
    SetRandomSeed(SeedDrawing(10));
    EXPECT_EQ(ChooseJobAction(Officer(), World()), ACT_KEEP);
  }
  Officer().m_nRole = 0;
  // A friendly player's officer within 500 raises the job chance to 90 for support kinds.
  Officer().m_nOfficer[2] = kPlayer;
  m_pState->m_OfficerEntry[kPlayer].m_dwSide = 1;
  Place(Player(), 10000.0f, 0.0f, 10500.0f, 0.0f);
  SetRandomSeed(SeedDrawing(89));
  EXPECT_EQ(ChooseJobAction(Officer(), World()), ACT_R0_CIRCLE);
  Player().m_vPos[2] = 10501.0f;
  SetRandomSeed(SeedDrawing(89));
  EXPECT_EQ(ChooseJobAction(Officer(), World()), ACT_KEEP);
  Player().m_vPos[2] = 10500.0f;
  SetKind(kOfficer, 10);  // close combat: 10 and no fixed action at all
  SetRandomSeed(SeedDrawing(89));
  EXPECT_EQ(ChooseJobAction(Officer(), World()), ACT_KEEP);
  const uint32_t dwSeed = GetRandomSeed();
  EXPECT_EQ(ChooseRoleFixedAction(Officer()), ACT_KEEP);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  SetKind(kOfficer, 3);

  // A wall-post unit's officer 500 or more above the ground, and an officer in the
  // water whose job has byte 9, take neither; nothing is drawn.
  CFlatLandscape ground;
  ground.Lay(100);
  S_UNIT_AI unit{};
  unit.m_dwFlags = kUnitAiWallPost;
  Officer().m_pUnitAi = &unit;
  Place(Officer(), 1000.0f, 599.0f, 1000.0f, 0.0f);
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseRoleFixedAction(Officer()), ACT_R0_BACK_OFF) << "499 above the ground of 100 is not high";
  Officer().m_vPos[1] = 600.0f;
  const uint32_t dwHeld = GetRandomSeed();
  EXPECT_EQ(ChooseRoleFixedAction(Officer()), ACT_KEEP);
  EXPECT_EQ(ChooseJobAction(Officer(), World()), ACT_KEEP);
  EXPECT_EQ(GetRandomSeed(), dwHeld);
  unit.m_dwFlags = 0;
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseRoleFixedAction(Officer()), ACT_R0_BACK_OFF);

  std::vector<JobFileRecord> aJobs(kJobCount, JobFileRecord{});
  for (JobFileRecord& job : aJobs) job[0] = 1;
  aJobs[5][3] = 1;  // byte 9
  const std::vector<uint8_t> abyJobs = BuildJobFile(aJobs);
  ASSERT_TRUE(ParseJobFile(abyJobs.data(), abyJobs.size()));
  m_pState->m_OfficerEntry[kOfficer].m_dwUnit = 12;
  m_pState->m_Unit[12].m_dwJob = 5;
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseRoleFixedAction(Officer()), ACT_R0_BACK_OFF) << "the job byte alone holds nothing";
  Officer().m_dwFlags |= kOfficerAiInWater;
  EXPECT_EQ(ChooseRoleFixedAction(Officer()), ACT_KEEP);
  EXPECT_EQ(ChooseJobAction(Officer(), World()), ACT_KEEP);
  ParseJobFile(nullptr, 0);
}

TEST_F(RoleChoicesTest, RidersKeepTheirDistanceFromAnOpponentToTheirPositiveSide) {
  Officer().m_nRole = 6;
  struct Case {
    float fOpponentYaw;  // from the officer, which faces heading 0
    int32_t nExpected;
  };
  const Case aCases[] = {
      {0.0f, ACT_KEEP},          {kPi * 0.24f, ACT_KEEP}, {kPi * 0.26f, ACT_R6_KEEP_DISTANCE},
      {kPi * 0.9f, ACT_R6_KEEP_DISTANCE}, {kPi, ACT_KEEP}, {-kPi * 0.5f, ACT_KEEP},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE("yaw " + std::to_string(c.fOpponentYaw));
    const float x = 10000.0f + 1000.0f * std::sin(c.fOpponentYaw);
    Place(Opponent(), x, 0.0f, 10000.0f + 1000.0f * std::cos(c.fOpponentYaw), 0.0f);
    SetRandomSeed(SeedDrawing(49));
    EXPECT_EQ(ChooseRoleSpecialAction(Officer()), c.nExpected);
  }
  SetRandomSeed(SeedDrawing(50));
  Place(Opponent(), 11000.0f, 0.0f, 10000.0f, 0.0f);
  EXPECT_EQ(ChooseRoleFixedAction610(Officer()), ACT_KEEP);
  // A player's unit in a demo battle, and an officer without an active opponent, draw nothing.
  Officer().m_dwFlags |= kOfficerAiPlayerUnit;
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  uint32_t dwSeed = GetRandomSeed();
  EXPECT_EQ(ChooseRoleFixedAction610(Officer()), ACT_KEEP);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  GetGameModeState().ClearFlagBits(kGameModeFlagDemo);
  Opponent().m_dwFlags = 0;
  EXPECT_EQ(ChooseRoleFixedAction610(Officer()), ACT_KEEP);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
}

TEST_F(RoleChoicesTest, GuardStrikeAndCounterNeedTheOpponentInFrontAndWithinReach) {
  SetRange(kAiKind, 8, 400);  // reach 400 + the opponent's stop distance 50
  SetColumn(19, 60);
  SetColumn(20, 40);
  SetColumn(3, 100);   // counter chance in front of the opponent: 100 / 3
  SetColumn(12, 0);    // and behind it
  Actor(kOfficer).m_nMotion = 12;
  Place(Opponent(), 10000.0f, 0.0f, 10450.0f, kPi);
  SetRandomSeed(SeedDrawing(99));
  EXPECT_EQ(ChooseGuardLinkedAction(Officer(), World()), ACT_R0_GUARD_STRIKE);
  Actor(kOfficer).m_nMotion = 368;
  EXPECT_EQ(ChooseGuardLinkedAction(Officer(), World()), ACT_R0_GUARD_STRIKE);
  struct Case {
    const char* pszName;
    std::function<void()> change;
  };
  const Case aCases[] = {
      {"not guarding", [&] { Actor(kOfficer).m_nMotion = 1; }},
      {"beyond the reach", [&] { Opponent().m_vPos[2] = 10451.0f; }},
      {"opponent beside, past pi/2", [&] { Place(Opponent(), 9000.0f, 0.0f, 9999.0f, kPi); }},
      {"attack flag 13", [&] { Actor(kOpponent).m_nMotion = kAttackFlag13Motion; }},
      {"no opponent", [&] { Officer().m_pLinked = nullptr; }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    Actor(kOfficer).m_nMotion = 12;
    Actor(kOpponent).m_nMotion = 1;
    Officer().m_pLinked = &Opponent();
    Place(Opponent(), 10000.0f, 0.0f, 10450.0f, kPi);
    c.change();
    EXPECT_EQ(ChooseGuardLinkedAction(Officer(), World()), ACT_KEEP);
  }
  Officer().m_pLinked = &Opponent();
  Place(Opponent(), 10000.0f, 0.0f, 10450.0f, kPi);
  Actor(kOfficer).m_nMotion = 12;
  SetColumn(19, 0);
  SetColumn(20, 0);
  EXPECT_EQ(ChooseGuardLinkedAction(Officer(), World()), ACT_KEEP) << "no chance";

  // The counter: a close-combat officer that has waited (life 25 percent, 15 s: no
  // draw) with a third of byte 3 in front of the opponent.
  Actor(kOfficer).m_Life.m_fLife = 50.0f;
  Officer().m_nSeconds = 15;
  SetRandomSeed(SeedDrawing(32));
  EXPECT_EQ(ChooseCounterAction(Officer(), World()), ACT_R0_SPECIAL_TO_FINISH);
  SetRandomSeed(SeedDrawing(33));
  EXPECT_EQ(ChooseCounterAction(Officer(), World()), ACT_KEEP) << "100 / 3 is 33";
  OpponentTurnsAway();  // byte 12 now, which is 0
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseCounterAction(Officer(), World()), ACT_KEEP);
  Opponent().m_fFacing = kPi;
  Officer().m_nSeconds = 14;
  const uint32_t dwSeed = GetRandomSeed();
  EXPECT_EQ(ChooseCounterAction(Officer(), World()), ACT_KEEP) << "the officer has not waited";
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  Officer().m_nSeconds = 15;
  SetKind(kOfficer, 3);
  EXPECT_EQ(ChooseCounterAction(Officer(), World()), ACT_KEEP) << "not close combat";
  SetKind(kOfficer, 27);
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseCounterAction(Officer(), World()), ACT_R0_SPECIAL_TO_FINISH);
  Officer().m_fFacing = kPi;  // the officer turns its back on the opponent
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseCounterAction(Officer(), World()), ACT_KEEP);
}

TEST_F(RoleChoicesTest, RangeReactionGuardsOrStrikesANearAttackingPlayer) {
  SetColumn(21, 61);  // halved: 30
  Actor(kOpponent).m_nMotion = kAttackMotion;
  Place(Opponent(), 10000.0f, 0.0f, 10500.0f, 0.0f);  // attacking, within 500, facing away
  SetRandomSeed(SeedDrawing(29));
  EXPECT_EQ(ChooseLinkedRangeAction(Officer(), World()), ACT_R0_GUARD);
  SetRandomSeed(SeedDrawing(30));
  EXPECT_EQ(ChooseLinkedRangeAction(Officer(), World()), ACT_KEEP);
  // Out of the opponent's limit: the nearest player's officer within 1500.
  Opponent().m_vPos[2] = 10501.0f;
  SetUpPlayer();
  Place(Player(), 10000.0f, 0.0f, 11500.0f, 0.0f);  // facing away counts not here
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseLinkedRangeAction(Officer(), World()), ACT_STRIKE_NEAR_PLAYER);
  Player().m_vPos[2] = 11501.0f;
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseLinkedRangeAction(Officer(), World()), ACT_KEEP);
  // An opponent of a player's unit shuts the near player out.
  Player().m_vPos[2] = 11500.0f;
  Opponent().m_dwFlags |= kOfficerAiPlayerUnit;
  Opponent().m_vPos[2] = 11001.0f;
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseLinkedRangeAction(Officer(), World()), ACT_KEEP);
}

TEST_F(RoleChoicesTest, LevelStrikeCloseActionAndTheDrawTests) {
  // The level-scaled strike: kinds 9-21 in a flag-14 motion, chance by level.
  Actor(kOfficer).m_nMotion = kFlag14Motion;
  struct LevelCase {
    uint8_t nLevel;
    uint32_t dwChance;
  };
  for (const LevelCase& c : {LevelCase{0, 0}, LevelCase{4, 9}, LevelCase{5, 12}, LevelCase{7, 17}, LevelCase{10, 25},
                             LevelCase{12, 35}, LevelCase{15, 50}, LevelCase{31, 50}}) {
    SCOPED_TRACE("level " + std::to_string(c.nLevel));
    Officer().m_nLevel = c.nLevel;
    if (c.dwChance > 0) {
      SetRandomSeed(SeedDrawing(c.dwChance - 1));
      EXPECT_EQ(ChooseLevelScaledStrike(Officer()), ACT_STRIKE_LINKED);
    }
    SetRandomSeed(SeedDrawing(c.dwChance));
    EXPECT_EQ(ChooseLevelScaledStrike(Officer()), ACT_KEEP);
  }
  Officer().m_nLevel = 31;
  SetKind(kOfficer, 8);
  SetRandomSeed(SeedDrawing(0));
  EXPECT_EQ(ChooseLevelScaledStrike(Officer()), ACT_KEEP);
  SetKind(kOfficer, 9);
  Actor(kOfficer).m_nMotion = 1;
  EXPECT_EQ(ChooseLevelScaledStrike(Officer()), ACT_KEEP);

  // The close rush: role 9 within 500, only in demo battles or at difficulty 3 and up.
  Officer().m_nRole = 9;
  Place(Opponent(), 10000.0f, 0.0f, 10500.0f, 0.0f);
  EXPECT_EQ(ChooseCloseAction(Officer()), ACT_KEEP);
  GetGameModeState().m_nDifficulty = 3;
  EXPECT_EQ(ChooseCloseAction(Officer()), ACT_R0_RUSH_TO_COMBO);
  Opponent().m_vPos[2] = 10501.0f;
  EXPECT_EQ(ChooseCloseAction(Officer()), ACT_KEEP);
  GetGameModeState().m_nDifficulty = 0;
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  Opponent().m_vPos[2] = 10500.0f;
  EXPECT_EQ(ChooseCloseAction(Officer()), ACT_R0_RUSH_TO_COMBO);
  Officer().m_nRole = 0;
  EXPECT_EQ(ChooseCloseAction(Officer()), ACT_KEEP);
  GetGameModeState().ClearFlagBits(kGameModeFlagDemo);

  // The charge draw of a riding close-combat officer: 50 within the leash, else 10.
  SetRange(kAiKind, 2, 500);
  EXPECT_FALSE(IsTargetInReach(Officer(), World())) << "on foot";
  Actor(kOfficer).m_nMotion = kRidingMotion;
  SetRandomSeed(SeedDrawing(49));
  EXPECT_TRUE(IsTargetInReach(Officer(), World()));
  Opponent().m_vPos[2] = 10501.0f;
  SetRandomSeed(SeedDrawing(49));
  EXPECT_FALSE(IsTargetInReach(Officer(), World()));
  SetRandomSeed(SeedDrawing(9));
  EXPECT_TRUE(IsTargetInReach(Officer(), World()));
  SetKind(kOfficer, 3);
  EXPECT_FALSE(IsTargetInReach(Officer(), World())) << "not close combat";
}

TEST_F(RoleChoicesTest, UnitDistanceEscortAndYieldTests) {
  S_UNIT_AI unit{};
  unit.m_vPos[0] = 10000.0f;
  unit.m_vPos[2] = 11500.0f;
  Officer().m_pUnitAi = &unit;
  for (uint8_t nRole = 0; nRole < 20; ++nRole) {
    Officer().m_nRole = nRole;
    EXPECT_EQ(IsFarFromOwnUnit(Officer()), nRole == 2 || nRole == 8) << int{nRole};
  }
  Officer().m_nRole = 8;
  unit.m_vPos[2] = 11499.0f;
  EXPECT_FALSE(IsFarFromOwnUnit(Officer()));
  unit.m_vPos[2] = 95000.0f;
  Officer().m_nRole = 0;
  EXPECT_FALSE(IsFarFromOwnUnit(Officer())) << "however far";

  // Role 2 escorting an officer with an active opponent, outside challenge battles.
  Officer().m_nRole = 2;
  Officer().m_nOfficer[0] = 3;
  EXPECT_TRUE(IsTargetOfficerValid(Officer()));
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  EXPECT_FALSE(IsTargetOfficerValid(Officer()));
  GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
  Officer().m_nOfficer[0] = kOfficerAiNoOfficer;
  EXPECT_FALSE(IsTargetOfficerValid(Officer()));

  // Yielding to an attacking player's officer: not for kinds 9-21, not in demo or
  // challenge battles, nor at difficulty 3 and up.
  Opponent().m_dwFlags |= kOfficerAiPlayerUnit;
  Actor(kOpponent).m_nMotion = kAttackMotion;
  SetKind(kOfficer, 6);
  EXPECT_TRUE(IsYieldingToPlayerAttack(Officer()));
  SetKind(kOfficer, 9);
  EXPECT_FALSE(IsYieldingToPlayerAttack(Officer()));
  SetKind(kOfficer, 22);
  EXPECT_TRUE(IsYieldingToPlayerAttack(Officer()));
  GetGameModeState().m_nDifficulty = 3;
  EXPECT_FALSE(IsYieldingToPlayerAttack(Officer()));
  GetGameModeState().m_nDifficulty = 2;
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  EXPECT_FALSE(IsYieldingToPlayerAttack(Officer()));
  GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
  Actor(kOpponent).m_nMotion = 1;
  EXPECT_FALSE(IsYieldingToPlayerAttack(Officer()));
  Actor(kOpponent).m_nMotion = kAttackMotion;
  Opponent().m_dwFlags = kOfficerAiActive;
  EXPECT_FALSE(IsYieldingToPlayerAttack(Officer()));

  // After holding a flag-11 motion nothing is chosen: the test unit has no such row.
  SetColumn(18, 100);
  EXPECT_FALSE(IsTargetWithinParam(Officer(), World()));
}

}  // namespace role_choices_test
