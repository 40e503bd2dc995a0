// The base AI rows and the assault: threatened gates from hostile troops, gate entries
// turning idle, worker claims, flank points, the gate command of a crossing troop with
// a hostile player near, and the assault's idle turn and 420-step run with its sound.
#include "ai/troop/base_ai_gates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "ai/troop/base_ai_row.h"
#include "ai/troop/base_assault.h"
#include "battle/records/base_record.h"
#include "battle/services/battle_sound_services.h"
#include "tests/ai/ai_units_fixture.h"
#include "tests/battle/services/battle_actor_double.h"

namespace {

using ai_test::AiUnitsTest;

constexpr uint8_t kBaseNode = 5;
constexpr uint8_t kGateNode0 = 6;
constexpr uint8_t kGateNode1 = 7;
constexpr uint8_t kOutsideNode = 8;

// The base assault's sound as the sound managers would get it.
class CAssaultSoundDouble final : public IBattleSoundServices {
 public:
  CAssaultSoundDouble() { RegisterBattleSoundServices(this); }
  ~CAssaultSoundDouble() override { RegisterBattleSoundServices(nullptr); }
  bool IsBattleMusicPlaying() override { return false; }
  void StopBattleMusic(uint32_t) override {}
  void RequestBattleMusic(int32_t, float) override {}
  int32_t GetPlayingBattleMusicTrack() override { return -1; }
  void StartAssaultSound(float fRange, const float (&vStart)[4], const float (&vTarget)[4], uint32_t dwSide,
                         uint32_t dwMask) override {
    ++m_nStarts;
    m_fRange = fRange;
    m_fStartX = vStart[0], m_fStartZ = vStart[2];
    m_fTargetX = vTarget[0], m_fTargetZ = vTarget[2];
    m_dwSide = dwSide, m_dwMask = dwMask;
  }
  void MoveAssaultSound(const float (&vPoint)[4]) override { m_aMoves.push_back(vPoint[2]); }

  int m_nStarts = 0;
  float m_fRange = 0.0f, m_fStartX = 0.0f, m_fStartZ = 0.0f, m_fTargetX = 0.0f, m_fTargetZ = 0.0f;
  uint32_t m_dwSide = 3, m_dwMask = 0;
  std::vector<float> m_aMoves;  // z of each point
};

// Base 0 of side 0 at node 5 (centre (5500, 0, 500)), gates 0 and 1 closed in front of
// nodes 6 and 7; side 1 fights side 0 and the other way round.
class BaseAiGatesTest : public AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    SetHostile(0, 1);
    SetHostile(1, 0);
    S_BASE& base = Base();
    base.m_dwIndex = 0;
    base.m_dwSide = 0;
    base.m_dwKind = 0;
    base.m_dwPlaceKind = 1;
    base.m_dwPlaceNode = kBaseNode;
    m_pState->m_AreaNode[kBaseNode].m_byBaseIndex = 0;
    m_pState->m_AreaNode[kBaseNode].m_vPos[0] = 5500.0f;
    m_pState->m_AreaNode[kBaseNode].m_vPos[2] = 500.0f;
    SetGate(0, kGateNode0, 10000.0f, 0.0f);
    SetGate(1, kGateNode1, 20000.0f, 0.0f);
    StartBaseAiRow(&Row(), 0);
  }
  S_BASE& Base() { return m_pState->m_Base[0]; }
  S_BASE_AI& Row() { return World().m_BaseAi[0]; }
  void SetGate(uint32_t g, uint8_t byNode, float fX, float fZ) {
    S_BASE::S_POST& post = Base().m_Post[g];
    post.m_dwState = 1;
    post.m_dwAreaNode = byNode;
    post.m_vPos[0] = fX, post.m_vPos[2] = fZ;
  }
  S_BASE_AI_STEP Step(uint32_t dwFrame) {
    return {World().m_TroopAi, World().m_UnitAi, World().m_OfficerAi, dwFrame};
  }
};

TEST_F(BaseAiGatesTest, HostileTroopsThreatenTheGatesTheyCloseIn) {
  // Troop 3 of side 1 in the base's own node threatens every gate at once.
  PlaceTroop(3, 1, kBaseNode, 0.0f, 0.0f);
  UpdateBaseAiRow(&Row(), Step(25));
  EXPECT_EQ(Row().m_byThreatenedGates, 0) << "not the row's frame (base 0: frame mod 24 = 0)";
  UpdateBaseAiRow(&Row(), Step(48));
  EXPECT_EQ(Row().m_byThreatenedGates, 0x3);
  EXPECT_TRUE(AreAllGatesThreatened(Row()));

  // Near by route (a link to the base's node), 8000 from gate 0 and 8001 from gate 1:
  // gate 0 only.
  S_TROOP_AI& troop = PlaceTroop(3, 1, kOutsideNode, 10000.0f, 8000.0f);
  m_pState->m_AreaNode[kOutsideNode].m_Link[0] = {kBaseNode, 2, 2};
  SetRouteCost(kOutsideNode, kBaseNode, 1000);
  SetRouteCost(kOutsideNode, kGateNode0, 900);
  SetRouteCost(kOutsideNode, kGateNode1, 1000);
  Base().m_Post[1].m_vPos[0] = 10000.0f, Base().m_Post[1].m_vPos[2] = -1.0f;  // 8001 away
  UpdateBaseAiRow(&Row(), Step(0));
  EXPECT_EQ(Row().m_byThreatenedGates, 0x1);
  // Gate 1's node farther by route than the base's node: no threat, however close.
  Base().m_Post[1].m_vPos[2] = 7000.0f;
  SetRouteCost(kOutsideNode, kGateNode1, 1001);
  UpdateBaseAiRow(&Row(), Step(0));
  EXPECT_EQ(Row().m_byThreatenedGates, 0x1);
  // A friendly troop, a withdrawn troop and an inactive record threaten nothing.
  SetRouteCost(kOutsideNode, kGateNode1, 0);
  for (int i = 0; i < 3; ++i) {
    PlaceTroop(3, 1, kOutsideNode, 10000.0f, 8000.0f);
    if (i == 0) m_pState->m_Troop[3].m_dwSide = 0;
    if (i == 1) m_pState->m_Troop[3].m_wFlags = S_TROOP::kFlagHalted;
    if (i == 2) troop.m_dwFlags = 0;
    UpdateBaseAiRow(&Row(), Step(0));
    EXPECT_EQ(Row().m_byThreatenedGates, 0) << i;
  }
}

TEST_F(BaseAiGatesTest, BrokenGatesTurnIdleAndTakeWorkersWhileUnderRepair) {
  // Without a stage object post 1 reads busy and post 0 does not.
  Base().m_Post[0].m_dwState = 3;
  Base().m_Post[1].m_dwState = 3;
  EXPECT_EQ(ClaimGateWorker(&Row(), 12, 0, 7), kNoGateClaim) << "both entries idle";
  for (S_BASE_GATE_AI& entry : Row().m_Gate) UpdateBaseAiGate(&entry, Step(1));
  EXPECT_EQ(Row().m_Gate[0].m_byIdle, 1);
  EXPECT_EQ(Row().m_Gate[1].m_byIdle, 0) << "busy: under repair";
  EXPECT_EQ(ClaimGateWorker(&Row(), 12, 0, 7), 1);
  EXPECT_EQ(RefreshGateWorker(&Row(), 12, 0, 9), 1);
  EXPECT_EQ(Row().m_Gate[1].m_Worker[3].m_wOfficer, 9);
  EXPECT_EQ(RefreshGateWorker(&Row(), 12, 1, 9), kNoGateClaim);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ClaimGateWorker(&Row(), 13 + i, 0, 150), 1);
  EXPECT_EQ(ClaimGateWorker(&Row(), 20, 0, 150), kNoGateClaim) << "four places";
  // The refresh drops workers whose units are gone (no active unit records here).
  UpdateBaseAiGate(&Row().m_Gate[1], Step(2));
  EXPECT_EQ(Row().m_Gate[1].m_Worker[3].m_wUnit, kAiNoUnit);
  // A gate not broken is left alone.
  Base().m_Post[1].m_dwState = 1;
  Row().m_Gate[1].m_byIdle = 1;
  UpdateBaseAiGate(&Row().m_Gate[1], Step(3));
  EXPECT_EQ(Row().m_Gate[1].m_byIdle, 1);
}

TEST_F(BaseAiGatesTest, FlankPointsBesideTheGate) {
  SetGate(0, kGateNode0, 100.0f, 5000.0f);
  struct Case {
    uint32_t k;
    float fX, fZ, fFacing;
  };
  const float kHalfPi = 1.5707964f;
  for (const Case& c : {Case{5, 430.0f, 4800.0f, kHalfPi}, Case{0, 0.0f, 4950.0f, -kHalfPi},
                        Case{2, 430.0f, 4950.0f, kHalfPi}, Case{7, 0.0f, 4800.0f, -kHalfPi}}) {
    float vPoint[4];
    float fFacing = 0.0f;
    GetBaseGateFlankPosition(Row().m_Gate[0], c.k, vPoint, &fFacing);
    EXPECT_FLOAT_EQ(vPoint[0], c.fX) << c.k;
    EXPECT_FLOAT_EQ(vPoint[2], c.fZ) << c.k;
    EXPECT_FLOAT_EQ(vPoint[3], 1.0f) << c.k;
    EXPECT_FLOAT_EQ(fFacing, c.fFacing) << c.k;
  }
  // Facing pi: row 1 lies on the other side, and the facing wraps into (-pi, pi].
  Base().m_Post[0].m_fHeading = 3.14159265f;
  float vPoint[4];
  float fFacing = 0.0f;
  GetBaseGateFlankPosition(Row().m_Gate[0], 1, vPoint, &fFacing);
  EXPECT_NEAR(vPoint[0], 0.0f, 1e-3f) << "100 - 330 clamped";
  EXPECT_NEAR(vPoint[2], 5200.0f, 1e-2f);
  EXPECT_NEAR(fFacing, -1.5707964f, 1e-6f);
}

TEST_F(BaseAiGatesTest, ACrossingTroopOpensTheGateUnlessAHostilePlayerStandsNear) {
  // Troop 2 of side 0 walks from in front of gate 0 into the base.
  PlaceTroop(2, 0, kOutsideNode, 0.0f, 0.0f);
  OnTroopCrossesArea(World().m_BaseAi, kGateNode0, kBaseNode, 2, 0);
  EXPECT_EQ(Base().m_Post[0].m_dwWord, kGateCommandOpen) << "no player on the field";

  CBattleActorDouble actors;
  SetUpPlayer(0, 1, 40);  // a player of side 1, which fights the base's owner
  for (const auto& [fDistance, dwCommand] : {std::pair{3999.0f, 0u}, std::pair{4001.0f, 4u}}) {
    Base().m_Post[0].m_dwWord = 0;
    actors.m_Actors[40].m_vPos[0] = 10000.0f + fDistance;
    OnTroopCrossesArea(World().m_BaseAi, kGateNode0, kBaseNode, 2, 0);
    EXPECT_EQ(Base().m_Post[0].m_dwWord, dwCommand) << fDistance;
    // Out of the base through the same gate: the same rule.
    Base().m_Post[0].m_dwWord = 0;
    OnTroopCrossesArea(World().m_BaseAi, kBaseNode, kGateNode0, 2, 0);
    EXPECT_EQ(Base().m_Post[0].m_dwWord, dwCommand) << fDistance;
  }
  // A player of the owner's side may stand right at the gate.
  GetPlayerInfo().m_Player[0].m_nSide = 0;
  actors.m_Actors[40].m_vPos[0] = 10000.0f;
  Base().m_Post[0].m_dwWord = 0;
  OnTroopCrossesArea(World().m_BaseAi, kGateNode0, kBaseNode, 2, 0);
  EXPECT_EQ(Base().m_Post[0].m_dwWord, kGateCommandOpen);
  // No gate at all for a hostile troop, a node without a gate, or the garrison at home.
  Base().m_Post[0].m_dwWord = 0;
  OnTroopCrossesArea(World().m_BaseAi, kGateNode0, kBaseNode, 3, 1);
  OnTroopCrossesArea(World().m_BaseAi, kOutsideNode, kBaseNode, 2, 0);
  PlaceTroop(60, 0, kBaseNode, 0.0f, 0.0f);
  OnTroopCrossesArea(World().m_BaseAi, kGateNode0, kBaseNode, 60, 0);
  OnTroopCrossesArea(World().m_BaseAi, 200, 255, 2, 0);
  EXPECT_EQ(Base().m_Post[0].m_dwWord, 0u);
}

TEST_F(BaseAiGatesTest, AnAssaultRunsExactly420StepsAndIdleExaminesABaseEvery30) {
  CAssaultSoundDouble sound;
  S_BASE_ASSAULT& assault = World().m_BaseAssault;
  const float vOrigin[4] = {5500.0f, 0.0f, 10500.0f, 1.0f};
  StartBaseAssault(&assault, vOrigin, 0);
  ASSERT_EQ(assault.m_dwBase, 0u);
  EXPECT_EQ(sound.m_nStarts, 1);
  EXPECT_FLOAT_EQ(sound.m_fRange, 300.0f);
  EXPECT_FLOAT_EQ(sound.m_fStartZ, 7500.0f) << "3000 from the origin toward the base";
  EXPECT_FLOAT_EQ(sound.m_fTargetX, 5500.0f);
  EXPECT_EQ(sound.m_dwSide, 0u);
  EXPECT_EQ(sound.m_dwMask, 0x2u);
  // The start was the idle step's; the world adds 1 after it.
  ++assault.m_dwFrameCount;
  uint32_t dwSteps = 0;
  while (assault.m_dwBase < kBaseCount && dwSteps < 1000) {
    StepBaseAssault(&assault, World().m_Census, World().m_TroopAi);
    ++dwSteps;
  }
  EXPECT_EQ(dwSteps, 420u);
  ASSERT_EQ(sound.m_aMoves.size(), 419u) << "every step moves but the last, which ends it";
  EXPECT_NEAR(sound.m_aMoves[0], 7500.0f - 16.666666f, 1e-3f);
  EXPECT_NEAR(sound.m_aMoves[1] - sound.m_aMoves[0], -16.666666f, 1e-3f);
  EXPECT_EQ(sound.m_nStarts, 1);
  EXPECT_FLOAT_EQ(assault.m_vPos[3], 1.0f);
  EXPECT_EQ(assault.m_dwRunLength, 0u);

  // Idle: one base examined every 30 frames (none qualifies: no player is near).
  assault.m_dwFrameCount = 0;
  assault.m_dwNextBase = 0;
  for (uint32_t f = 0; f < 90; ++f) StepBaseAssault(&assault, World().m_Census, World().m_TroopAi);
  EXPECT_EQ(assault.m_dwNextBase, 2u);
  StepBaseAssault(&assault, World().m_Census, World().m_TroopAi);
  EXPECT_EQ(assault.m_dwNextBase, 3u);
  // Challenge mode (flag 14) stops the step altogether.
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  const uint32_t dwCount = assault.m_dwFrameCount;
  StepBaseAssault(&assault, World().m_Census, World().m_TroopAi);
  EXPECT_EQ(assault.m_dwFrameCount, dwCount);
}

TEST_F(BaseAiGatesTest, ALightlyHeldBaseInSightOfAPlayerIsAssaulted) {
  CAssaultSoundDouble sound;
  CBattleActorDouble actors;
  SetUpPlayer(0, 0, 40);
  actors.m_Actors[40].m_vPos[0] = 5500.0f, actors.m_Actors[40].m_vPos[2] = 20500.0f;  // 20000 off
  // The garrison (troop 60) in play with two members, 8 soldiers alive each; a troop of
  // side 1 stands 7000 from the base's node.
  PlaceTroop(60, 0, kBaseNode, 5500.0f, 500.0f);
  PlaceUnit(30, 60, kBaseNode, 5500.0f, 500.0f);
  PlaceUnit(31, 60, kBaseNode, 5500.0f, 500.0f);
  m_pState->m_Unit[30].m_dwWord8 = 8;
  m_pState->m_Unit[31].m_dwWord8 = 8;
  PlaceTroop(4, 1, kOutsideNode, 5500.0f, 7500.0f);
  S_BASE_ASSAULT& assault = World().m_BaseAssault;
  const auto examine = [&]() {
    assault = S_BASE_ASSAULT{};
    assault.m_dwFrameCount = kAssaultExamineFrames;
    StepBaseAssault(&assault, World().m_Census, World().m_TroopAi);
    return assault.m_dwBase;
  };
  // Each case breaks one condition of the qualifying battle, which is put back after it.
  const char* const cases[] = {"every condition holds",
                               "14 soldiers alive",
                               "the player 20001 off",
                               "a side hostile to the owner in the base's area",
                               "the garrison finished",
                               "not base kind 1",
                               "captured",
                               "no hostile troop 5000-10000 away"};
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    switch (i) {
      case 1: m_pState->m_Unit[31].m_dwWord8 = 6; break;
      case 2: actors.m_Actors[40].m_vPos[2] = 20501.0f; break;
      case 3: World().m_Census[0].m_byPresent[1] = 1; break;
      case 4: m_pState->m_Troop[60].m_wFlags = 4; break;
      case 5: Base().m_dwPlaceKind = 0; break;
      case 6: Base().m_dwKind = 1; break;
      case 7: World().m_TroopAi[4].m_vPos[2] = 10501.0f; break;
      default: break;
    }
    EXPECT_EQ(examine(), i == 0 ? 0u : kBaseCount) << cases[i];
    m_pState->m_Unit[31].m_dwWord8 = 8;
    actors.m_Actors[40].m_vPos[2] = 20500.0f;
    World().m_Census[0].m_byPresent[1] = 0;
    m_pState->m_Troop[60].m_wFlags = 0;
    Base().m_dwPlaceKind = 1;
    Base().m_dwKind = 0;
    World().m_TroopAi[4].m_vPos[2] = 7500.0f;
  }
  EXPECT_EQ(sound.m_nStarts, 1);
  EXPECT_FLOAT_EQ(sound.m_fStartZ, 4500.0f) << "3000 from the troop toward the base";
}

TEST_F(BaseAiGatesTest, GateQueries) {
  EXPECT_EQ(FindGateByNode(Row(), kGateNode1), 1u);
  EXPECT_EQ(FindGateByNode(Row(), kBaseNode), kNoBaseGate);
  EXPECT_TRUE(IsBaseFriendlyToSide(Row(), 0));
  EXPECT_FALSE(IsBaseFriendlyToSide(Row(), 1));
  EXPECT_TRUE(IsBaseGateIdleClosed(Row().m_Gate[0]));
  EXPECT_FALSE(IsBaseGateIdleClosed(Row().m_Gate[1])) << "no stage object: post 1 reads busy";
  Base().m_dwSide2 = 1;
  Base().m_Gauge2.m_dwValue = 59;
  EXPECT_TRUE(IsFreshHostileEffectOnBase(Row(), 0));
  EXPECT_FALSE(IsFreshHostileEffectOnBase(Row(), 1));
  Base().m_Gauge2.m_dwValue = 58;
  EXPECT_FALSE(IsFreshHostileEffectOnBase(Row(), 0));

  World().m_OfficerAi[4].m_pUnitAi = &World().m_UnitAi[9];
  World().m_UnitAi[9].m_pTroopAi = &World().m_TroopAi[63];
  World().m_TroopAi[63].m_dwTroop = 63;
  EXPECT_EQ(GetOfficerGarrisonBase(World().m_OfficerAi, 4), 3u);
  World().m_TroopAi[63].m_dwTroop = 59;
  EXPECT_EQ(GetOfficerGarrisonBase(World().m_OfficerAi, 4), kAiNoBase);
  EXPECT_EQ(GetOfficerGarrisonBase(World().m_OfficerAi, 150), kAiNoBase);
}

}  // namespace
