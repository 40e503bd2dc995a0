// Wolves and tigers: their tables, body, turning motion change, centre and speeds.
#include "actor/kinds/act_animal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/motion/act_motion_player.h"
#include "actor/core/act_world.h"
#include "actor/motion/motion_node_sample.h"
#include "actor/core/unit_motion_data.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tests/actor/motion_scene_host.h"
#include "tools/engine/a1g_builder.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace act_animal_test {

using zeb2::kPi;
using zeb2::kHalfPi;

// An animal with unit data whose rows the test fills.
struct AnimalActor {
  explicit AnimalActor(const S_ACT_DATA_OPS* pOps = &g_ActWolfOps) {
    actor.SetOps(pOps);
    actor.Activate();
    actor.m_pUnitData = unit.get();
  }
  S_MOTION_ROW& Row(int32_t nMotion) { return unit->m_aMotionRows[nMotion]; }

  std::unique_ptr<CUnitMotionData> unit = std::make_unique<CUnitMotionData>();
  CActData actor;
};

// A wolf table whose StepTurn counts its calls.
int g_nStepTurns = 0;
void CountStepTurn(CActBase*) { ++g_nStepTurns; }
const S_ACT_DATA_OPS g_CountingWolfOps = [] {
  S_ACT_DATA_OPS t = g_ActWolfOps;
  t.pfnStepTurn = &CountStepTurn;
  return t;
}();

TEST(AnimalKinds, KindFactoryGivesTheAnimalTables) {
  EXPECT_EQ(GetActKindOps(kActKindWolf), &g_ActWolfOps);
  EXPECT_EQ(GetActKindOps(kActKindTiger), &g_ActTigerOps);
  EXPECT_EQ(g_ActWolfOps.pfnProcessMotion, &CActAnimalOps::ProcessMotion);
  EXPECT_EQ(g_ActTigerOps.pfnGetBodyParamB, &CActAnimalOps::GetBodyParamB);
  // Reset and deactivate forward to the character layer, as the humans' do.
  EXPECT_EQ(g_ActWolfOps.pfnReset, g_ActHumanOps.pfnReset);
  EXPECT_EQ(g_ActTigerOps.pfnDeactivate, g_ActHumanOps.pfnDeactivate);
  AnimalActor wolf;
  EXPECT_TRUE(wolf.actor.IsLargeBody());
  // A pooled slot turned into a tiger in place takes the tiger's body.
  CActData slot;
  CActData* pTiger = BuildActKindInPlace(&slot, kActKindTiger);
  pTiger->Activate();
  EXPECT_FLOAT_EQ(pTiger->GetBodyParamA(), 160.0f);
  EXPECT_FLOAT_EQ(BuildActKindInPlace(&slot, kActKindWolf)->GetBodyParamD(), 120.0f);
}

TEST(AnimalKinds, BodyParametersOfWolfAndTiger) {
  AnimalActor wolf;
  AnimalActor tiger(&g_ActTigerOps);
  EXPECT_FLOAT_EQ(wolf.actor.GetBodyParamA(), 110.0f);
  EXPECT_FLOAT_EQ(wolf.actor.GetBodyParamD(), 120.0f);
  EXPECT_FLOAT_EQ(tiger.actor.GetBodyParamA(), 160.0f);
  EXPECT_FLOAT_EQ(tiger.actor.GetBodyParamD(), 160.0f);
  struct Case {
    float fAngle;
    float fWolf;
    float fTiger;
  };
  const float fDiag = std::sqrt(0.5f);
  for (const Case& c : {Case{0.0f, 110.0f, 160.0f}, Case{kHalfPi, 20.0f, 30.0f}, Case{-kHalfPi, 20.0f, 30.0f},
                        Case{kPi, 110.0f, 160.0f},
                        Case{kPi / 4.0f, std::hypot(110.0f * fDiag, 20.0f * fDiag),
                             std::hypot(160.0f * fDiag, 30.0f * fDiag)}}) {
    EXPECT_NEAR(wolf.actor.GetBodyParamB(c.fAngle), c.fWolf, 1e-3f) << c.fAngle;
    EXPECT_NEAR(tiger.actor.GetBodyParamB(c.fAngle), c.fTiger, 1e-3f) << c.fAngle;
  }
  // World angles are taken relative to the yaw, whatever turn they are given in.
  wolf.actor.m_fYaw = 2.5f;
  EXPECT_NEAR(wolf.actor.GetBodyParamC(2.5f), 110.0f, 1e-3f);
  EXPECT_NEAR(wolf.actor.GetBodyParamC(2.5f + kHalfPi), 20.0f, 1e-3f);
  EXPECT_NEAR(wolf.actor.GetBodyParamC(2.5f - 3.0f * kHalfPi + 4.0f * kPi), 20.0f, 1e-3f);
}

TEST(AnimalKinds, PushWeightAndIKSuppressingRows) {
  AnimalActor wolf;
  EXPECT_EQ(wolf.actor.GetPushWeight(), 2u);
  wolf.actor.m_dwActFlags = kActFlagRider;
  EXPECT_EQ(wolf.actor.GetPushWeight(), 0x1000002u);
  wolf.actor.m_dwActFlags = kActFlagCarried;
  EXPECT_EQ(wolf.actor.GetPushWeight(), 0x1000002u);
  wolf.actor.m_dwActFlags = kActFlagLinkBit6;
  EXPECT_EQ(wolf.actor.GetPushWeight(), 2u);

  wolf.actor.m_nMotion = 40;
  for (uint32_t dwBit = 0; dwBit < 32; ++dwBit) {
    wolf.Row(40).adwFlags[0] = 1u << dwBit;
    const bool bExpected = dwBit == 14 || dwBit == 16 || dwBit == 17 || dwBit == 18;
    EXPECT_EQ(wolf.actor.IsIKSuppressed(), bExpected) << dwBit;
  }
  // A motion number outside the rows reads no row.
  wolf.actor.m_nMotion = -1;
  EXPECT_FALSE(wolf.actor.IsIKSuppressed());
  wolf.actor.m_nMotion = 600;
  EXPECT_FALSE(wolf.actor.IsIKSuppressed());
  wolf.actor.m_pUnitData = nullptr;
  EXPECT_FALSE(wolf.actor.IsIKSuppressed());
}

TEST(AnimalKinds, TurningRecordsPreRotateNodesTwoAndThree) {
  AnimalActor wolf;
  struct Case {
    uint32_t dwIndex;
    float fY;
    float fW;
  };
  for (const Case& c : {Case{0, -1.0f, 0.0f}, Case{1, -0.7071f, 0.7071f}, Case{2, 0.7071f, 0.7071f}}) {
    const S_ACT_NODE_OVERRIDE* pRecord = wolf.actor.GetKindParams(c.dwIndex);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord[0].nNode, 2);
    EXPECT_EQ(pRecord[1].nNode, 3);
    for (uint32_t e = 0; e < 2; ++e) {
      EXPECT_EQ(pRecord[e].byMode, 9);
      EXPECT_FLOAT_EQ(pRecord[e].afValue[0], 0.0f);
      EXPECT_FLOAT_EQ(pRecord[e].afValue[1], c.fY);
      EXPECT_FLOAT_EQ(pRecord[e].afValue[2], 0.0f);
      EXPECT_FLOAT_EQ(pRecord[e].afValue[3], c.fW);
    }
  }
  EXPECT_EQ(wolf.actor.GetKindParams(3), nullptr);
}

TEST(AnimalKinds, TurnAngleFromTheRowBits) {
  struct Case {
    uint32_t dwFlags;
    bool bTurn;
    float fAngle;
  };
  for (const Case& c : {Case{(1u << 28) | (1u << 29), true, kPi}, Case{1u << 28, true, kPi},
                        Case{(1u << 29) | (1u << 30), true, kHalfPi}, Case{1u << 30, true, -kHalfPi},
                        Case{1u << 31, false, 0.0f}, Case{0, false, 0.0f}}) {
    float fAngle = 99.0f;
    EXPECT_EQ(GetAnimalTurnAngle(c.dwFlags, &fAngle), c.bTurn) << std::hex << c.dwFlags;
    if (c.bTurn) {
      EXPECT_FLOAT_EQ(fAngle, c.fAngle);
    }
  }
}

TEST(AnimalMotionChange, TurningMotionTurnsTheYawAndFinishesThePendingTurn) {
  AnimalActor wolf;
  wolf.actor.SetOps(&g_CountingWolfOps);
  wolf.actor.m_nMotion = 50;
  wolf.actor.m_nNextMotion = 0;
  wolf.actor.m_fMotionSpeed = 1.5f;
  wolf.Row(50).adwFlags[0] = (1u << 28) | (1u << 29);
  wolf.actor.m_fYaw = 3.0f;
  wolf.actor.m_fTurnYawTime = 7.0f;
  wolf.actor.m_fTurnPitchTime = 0.0f;
  g_nStepTurns = 0;
  wolf.actor.ProcessMotion();
  EXPECT_NEAR(wolf.actor.m_fYaw, 3.0f + kPi - 2.0f * kPi, 1e-5f);
  EXPECT_NEAR(wolf.actor.m_fYaw, -0.1416f, 1e-4f);
  EXPECT_EQ(g_nStepTurns, 1);
  EXPECT_FLOAT_EQ(wolf.actor.m_fTurnYawTime, 1.5f);
  EXPECT_FLOAT_EQ(wolf.actor.m_fTurnPitchTime, 0.0f);  // only the running one is set

  // Bit 30 alone: a quarter turn back; followed by motion 29 the timers stay.
  wolf.Row(50).adwFlags[0] = 1u << 30;
  wolf.actor.m_fYaw = -3.0f;
  wolf.actor.m_nNextMotion = 29;
  wolf.actor.m_fTurnPitchTime = 4.0f;
  g_nStepTurns = 0;
  wolf.actor.ProcessMotion();
  EXPECT_NEAR(wolf.actor.m_fYaw, -3.0f - kHalfPi + 2.0f * kPi, 1e-5f);
  EXPECT_EQ(g_nStepTurns, 0);
  EXPECT_FLOAT_EQ(wolf.actor.m_fTurnPitchTime, 4.0f);

  // No turn bits: the yaw stays and no turn is stepped.
  wolf.Row(50).adwFlags[0] = 0;
  wolf.actor.m_nNextMotion = 0;
  wolf.actor.m_fYaw = 1.0f;
  wolf.actor.ProcessMotion();
  EXPECT_FLOAT_EQ(wolf.actor.m_fYaw, 1.0f);
  EXPECT_EQ(g_nStepTurns, 0);
}

TEST(AnimalMotionChange, NextBlendAndAnchor) {
  AnimalActor wolf;
  wolf.actor.m_nMotion = 50;
  wolf.actor.m_nNextMotion = 60;
  wolf.actor.m_fNextBlend = 8.0f;
  wolf.actor.m_vPos[0] = 100.0f;
  wolf.actor.m_vPos[1] = 5.0f;
  wolf.actor.m_vPos[2] = -40.0f;
  wolf.actor.m_vAnchorPos[0] = 1.0f;

  // Bit 2 of the next row's second word keeps the anchor; bit 31 zeroes the blend.
  wolf.Row(50).adwFlags[0] = 1u << 31;
  wolf.Row(60).adwFlags[1] = 1u << 2;
  wolf.actor.ProcessMotion();
  EXPECT_FLOAT_EQ(wolf.actor.m_fNextBlend, 0.0f);
  EXPECT_FLOAT_EQ(wolf.actor.m_vAnchorPos[0], 1.0f);

  wolf.Row(60).adwFlags[1] = 0;
  wolf.actor.m_fNextBlend = 8.0f;
  wolf.Row(50).adwFlags[0] = 0;
  wolf.actor.ProcessMotion();
  EXPECT_FLOAT_EQ(wolf.actor.m_fNextBlend, 8.0f);
  EXPECT_FLOAT_EQ(wolf.actor.m_vAnchorPos[0], 100.0f);
  EXPECT_FLOAT_EQ(wolf.actor.m_vAnchorPos[1], 5.0f);
  EXPECT_FLOAT_EQ(wolf.actor.m_vAnchorPos[2], -40.0f);

  // Motion numbers outside the rows read nothing: the anchor follows the position.
  wolf.actor.m_nMotion = 9000;
  wolf.actor.m_nNextMotion = 511 + 1;
  wolf.actor.m_vPos[0] = 7.0f;
  wolf.actor.m_fNextStartFrame = 12.0f;  // without a motion there is no displacement
  wolf.actor.ProcessMotion();
  EXPECT_FLOAT_EQ(wolf.actor.m_vAnchorPos[0], 7.0f);
  EXPECT_FLOAT_EQ(wolf.actor.m_vAnchorPos[2], -40.0f);
}

TEST(AnimalSpeeds, SkillEffectAndSlowTimers) {
  AnimalActor wolf;
  const uint8_t abNoSkills[8] = {};
  uint8_t abSkill15[8] = {};
  abSkill15[1] = 0x80;
  wolf.actor.m_fSpeedA = 12.5f;
  wolf.actor.m_fSpeedB = 8.0f;
  struct Case {
    const uint8_t* pSkills;
    float fEffect;
    float fSlow;
    float fA;
    float fB;
  };
  for (const Case& c : {Case{abNoSkills, 0.0f, 0.0f, 12.5f, 8.0f}, Case{abSkill15, 0.0f, 0.0f, 13.5f, 9.0f},
                        Case{abNoSkills, 3.0f, 0.0f, 18.5f, 8.0f}, Case{abSkill15, 3.0f, 2.0f, 19.5f * 0.8f, 7.2f},
                        Case{abNoSkills, -1.0f, 0.0f, 12.5f, 8.0f}}) {
    wolf.actor.m_SkillBits = c.pSkills;
    wolf.actor.m_aEffectTimer[kEffectTimerSpeedUp].fTime = c.fEffect;
    wolf.actor.m_fSlowTimer = c.fSlow;
    EXPECT_FLOAT_EQ(wolf.actor.GetSpeedA(), c.fA);
    EXPECT_FLOAT_EQ(wolf.actor.GetSpeedB(), c.fB);
  }
  wolf.actor.m_SkillBits = nullptr;
}

// Motions built by the motion writer and loaded into a scene without a device.
class AnimalMotionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Motions.Create());
  }
  void TearDown() override {
    m_Motions.Release();
  }

  // A motion of constant tracks: node 3 turned by q, the root at the position.
  zeb2::CMotionData* Load(const S_QUATERNION& q, const S_VECTOR4& vRoot) {
    tools::A1gEntry entry;
    entry.aTracks.push_back(tools::A1gConstantTrack(zeb2::kMotionTrackQuatPos, 1,
                                                    {0.0f, 0.0f, 0.0f, 1.0f, vRoot.x, vRoot.y, vRoot.z}, 2.0f));
    entry.aTracks.push_back(tools::A1gConstantTrack(zeb2::kMotionTrackQuat, 3, {q.x, q.y, q.z, q.w}, 2.0f));
    tools::A1gFile file;
    file.fLength = 2.0f;
    file.aEntries = {entry};
    return m_Motions.Load(file);
  }

  actor_test::CMotionSceneHost m_Motions;
};

TEST_F(AnimalMotionTest, NodeSamplingTakesFramesAndFindsTheNodesTrack) {
  // The root runs from x = 0 at 0 s to x = 60 at 1 s; node 3 is held turned.
  tools::A1gTrack root;
  root.dwKind = zeb2::kMotionTrackQuatPos;
  root.dwBone = 1;
  for (float f : {0.0f, 0.0f, 0.0f, 1.0f}) root.aCurves.push_back(tools::A1gConstantCurve(f, 1.0f));
  root.aCurves.push_back(tools::A1gLinearCurve(0.0f, 60.0f, 1.0f));
  root.aCurves.push_back(tools::A1gConstantCurve(7.0f, 1.0f));
  root.aCurves.push_back(tools::A1gConstantCurve(-3.0f, 1.0f));
  tools::A1gEntry entry;
  entry.aTracks = {tools::A1gConstantTrack(zeb2::kMotionTrackQuat, 3, {0.0f, 1.0f, 0.0f, 0.0f}, 1.0f), root};
  tools::A1gFile file;
  file.fLength = 1.0f;
  file.aEntries = {entry};
  zeb2::CMotionData* pMotion = m_Motions.Load(file);
  ASSERT_NE(pMotion, nullptr);

  S_QUATERNION q{};
  S_VECTOR4 v{};
  struct Case {
    float fFrame;
    float fX;
  };
  // Frames are sixtieths of a second; times outside the motion are clamped into it.
  for (const Case& c : {Case{30.0f, 30.0f}, Case{15.0f, 15.0f}, Case{-5.0f, 0.0f}, Case{600.0f, 60.0f}}) {
    ASSERT_TRUE(EvaluateMotionNode(pMotion, c.fFrame, kMotionRootNode, &q, &v));
    EXPECT_NEAR(v.x, c.fX, 0.05f) << c.fFrame;
    EXPECT_FLOAT_EQ(v.y, 7.0f);
    EXPECT_FLOAT_EQ(v.z, -3.0f);
    EXPECT_FLOAT_EQ(v.w, 1.0f);
  }
  ASSERT_TRUE(EvaluateMotionNode(pMotion, 10.0f, 3, &q, nullptr));
  EXPECT_FLOAT_EQ(q.y, 1.0f);
  // A node no track drives, and no motion at all: identity and the origin.
  for (const zeb2::CMotionData* p : {static_cast<const zeb2::CMotionData*>(pMotion),
                                     static_cast<const zeb2::CMotionData*>(nullptr)}) {
    EXPECT_FALSE(EvaluateMotionNode(p, 10.0f, 5, &q, &v));
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
  }
}

TEST_F(AnimalMotionTest, CentreFollowsNodeThreeAndTheYaw) {
  const float s = std::sqrt(0.5f);
  // A quarter turn about the vertical axis carries (L, 0, 0) to (0, 0, -L).
  const zeb2::CMotionData* pMotion = Load({0.0f, s, 0.0f, s}, {0.0f, 0.0f, 0.0f, 1.0f});
  ASSERT_NE(pMotion, nullptr);
  AnimalActor wolf;
  AnimalActor tiger(&g_ActTigerOps);
  for (AnimalActor* p : {&wolf, &tiger}) {
    p->actor.m_pMotionData = pMotion;
    p->actor.m_fMotionFrame = 30.0f;
    p->actor.m_vPos[0] = 1000.0f;
    p->actor.m_vPos[1] = 50.0f;
    p->actor.m_vPos[2] = 2000.0f;
  }
  float v[4] = {};
  wolf.actor.GetCenterPosition(v);
  EXPECT_NEAR(v[0], 1000.0f, 1e-3f);
  EXPECT_FLOAT_EQ(v[1], 50.0f);
  EXPECT_NEAR(v[2], 2000.0f - 31.4f, 1e-3f);
  EXPECT_FLOAT_EQ(v[3], 1.0f);
  // Yaw pi/2: local (0, -L) turns to world (-L, 0).
  tiger.actor.m_fYaw = kHalfPi;
  tiger.actor.GetCenterPosition(v);
  EXPECT_NEAR(v[0], 1000.0f - 40.0f, 1e-3f);
  EXPECT_NEAR(v[2], 2000.0f, 1e-3f);

  // The body volume carries the centre and the body.
  S_BODY_SHAPE shape{};
  tiger.actor.GetBodyVolume(&shape);
  EXPECT_NEAR(shape.vCentre[0], 1000.0f - 40.0f, 1e-3f);
  EXPECT_FLOAT_EQ(shape.fHeight, 160.0f);
  EXPECT_FLOAT_EQ(shape.fHalfWidth, 30.0f);
  EXPECT_FLOAT_EQ(shape.fHalfLength, 160.0f);
  EXPECT_FLOAT_EQ(shape.fYaw, kHalfPi);
  EXPECT_EQ(shape.byValid, 1);
  tiger.actor.GetBodyVolume(nullptr);

  // Without a motion node 3 is unturned: the offset lies straight along x.
  wolf.actor.m_pMotionData = nullptr;
  wolf.actor.GetCenterPosition(v);
  EXPECT_NEAR(v[0], 1000.0f + 31.4f, 1e-3f);
  EXPECT_NEAR(v[2], 2000.0f, 1e-3f);
}

TEST_F(AnimalMotionTest, NextMotionStartingMidwayPullsTheAnchorBack) {
  // The root has travelled (30, 9, 40) by then; the height does not move the anchor.
  const zeb2::CMotionData* pNext = Load({0.0f, 0.0f, 0.0f, 1.0f}, {30.0f, 9.0f, 40.0f, 1.0f});
  ASSERT_NE(pNext, nullptr);
  float vRoot[4] = {};
  GetMotionRootDisplacement(pNext, 20.0f, vRoot);
  EXPECT_FLOAT_EQ(vRoot[0], 30.0f);
  EXPECT_FLOAT_EQ(vRoot[1], 0.0f);
  EXPECT_FLOAT_EQ(vRoot[2], 40.0f);

  AnimalActor wolf;
  wolf.unit->m_apRowMotion[60] = pNext;
  wolf.actor.m_nMotion = 50;
  wolf.actor.m_nNextMotion = 60;
  wolf.actor.m_vPos[0] = 500.0f;
  wolf.actor.m_vPos[1] = 10.0f;
  wolf.actor.m_vPos[2] = 600.0f;
  wolf.actor.m_fNextStartFrame = 20.0f;
  wolf.actor.m_fYaw = kHalfPi;
  wolf.actor.ProcessMotion();
  // (-30, -40) turned by pi/2: x = -30 cos + -40 sin = -40, z = -40 cos + 30 sin = 30.
  EXPECT_NEAR(wolf.actor.m_vAnchorPos[0], 500.0f - 40.0f, 1e-3f);
  EXPECT_FLOAT_EQ(wolf.actor.m_vAnchorPos[1], 10.0f);
  EXPECT_NEAR(wolf.actor.m_vAnchorPos[2], 600.0f + 30.0f, 1e-3f);

  // The turn of a turning motion comes first and sets the direction of the pull.
  wolf.Row(50).adwFlags[0] = 1u << 30;  // -pi/2: back to yaw 0
  wolf.actor.ProcessMotion();
  EXPECT_NEAR(wolf.actor.m_fYaw, 0.0f, 1e-6f);
  EXPECT_NEAR(wolf.actor.m_vAnchorPos[0], 500.0f - 30.0f, 1e-3f);
  EXPECT_NEAR(wolf.actor.m_vAnchorPos[2], 600.0f - 40.0f, 1e-3f);
}

}  // namespace act_animal_test
}  // namespace
