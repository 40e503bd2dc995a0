// The motion player: queueing, the end-of-motion switch, blends, attack chains, the
// per-change side effects, motion rates and the hand windows.
#include "actor/motion/act_motion_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tests/actor/motion_scene_host.h"
#include "tools/engine/a1g_builder.h"

namespace {

// Motions of given frame counts, built by the motion writer and loaded into a scene
// without a device; a human actor with two weapons plays them from its rows.
class MotionPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Motions.Create());
    actor.SetOps(&g_ActHumanOps);
    actor.Activate();
    actor.m_nActKind = 0;
    actor.m_pUnitData = unit.get();
    for (CActWeapon* p : {&weapon, &weapon2}) p->Activate();
    actor.m_pWeapon = &weapon;
    actor.m_pWeapon2 = &weapon2;
    for (auto& row : unit->m_aMotionRows) {
      row.wNextMotion = kMotionNextNone;
      row.cLaunchH = -1;
      for (uint8_t& b : row.abyHandWindow) b = 255;
    }
  }
  void TearDown() override {
    m_Motions.Release();
  }

  // A motion of fCount frames whose root is held at the height.
  zeb2::CMotionData* Load(float fCount, float fHeight = 0.0f) {
    tools::A1gTrack root;
    root.dwKind = zeb2::kMotionTrackQuatPos;
    root.dwBone = 1;
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) root.aCurves.push_back(tools::A1gConstantCurve(f, fCount));
    root.aCurves.push_back(tools::A1gConstantCurve(fHeight, fCount));
    root.aCurves.push_back(tools::A1gConstantCurve(0.0f, fCount));
    tools::A1gEntry entry;
    entry.aTracks = {root};
    tools::A1gFile file;
    file.fLength = fCount;
    file.aEntries = {entry};
    return m_Motions.Load(file);
  }
  // Row n plays a motion of the frame count, and its weapons one each.
  S_MOTION_ROW& Give(int16_t n, float fCount, int16_t nNext = kMotionNextNone, uint8_t byBlend = 0) {
    zeb2::CMotionData* p = Load(fCount);
    unit->m_apRowMotion[n] = p;
    unit->m_apRowModelMotion[0][n] = p;
    unit->m_apRowModelMotion[1][n] = p;
    S_MOTION_ROW& row = unit->m_aMotionRows[n];
    row.wNextMotion = static_cast<uint16_t>(nNext);
    row.byTransitionFrames = byBlend;
    return row;
  }

  actor_test::CMotionSceneHost m_Motions;

  std::unique_ptr<CUnitMotionData> unit = std::make_unique<CUnitMotionData>();
  CActPlayer actor;
  CActWeapon weapon;
  CActWeapon weapon2;
};

TEST_F(MotionPlayerTest, QueuedStartIsClampedIntoTheNextMotion) {
  Give(1, 30.0f);
  Give(2, 0.5f);  // shorter than one step
  Give(3, 20.0f);
  SetMotion(&actor, 1);
  struct Case {
    int16_t nNext;
    float fStart;
    float fEnd;
    float fWantStart;
    float fWantEnd;
  };
  for (const Case& c : {Case{2, 5.0f, 100.0f, 0.0f, 30.0f}, Case{3, 40.0f, 12.0f, 19.0f, 12.0f},
                        Case{3, -4.0f, 30.0f, 0.0f, 30.0f}, Case{3, 6.0f, 30.0f, 6.0f, 30.0f}}) {
    actor.QueueMotion(c.nNext, 3.0f, c.fEnd, c.fStart, 5);
    EXPECT_EQ(actor.m_nNextMotion, c.nNext);
    EXPECT_FLOAT_EQ(actor.m_fNextBlend, 3.0f);
    // (a loaded length is a hair below the written one)
    EXPECT_NEAR(actor.m_fNextStartFrame, c.fWantStart, 1e-4f) << c.nNext << " " << c.fStart;
    EXPECT_NEAR(actor.m_fMotionEnd, c.fWantEnd, 1e-4f);
    EXPECT_EQ(actor.m_bNextBlendFlags, 5);
  }
}

// A stored next motion past the real motions (0-510) is none, as 511 is: the motion
// repeats rather than queueing a motion without a row.
TEST_F(MotionPlayerTest, ANextMotionPastTheRowsRepeatsTheMotion) {
  for (uint16_t wStored : {uint16_t{600}, uint16_t{40000}}) {
    Give(7, 30.0f, static_cast<int16_t>(wStored), 4);
    SetMotion(&actor, 7);
    ResetNextMotion(&actor);
    actor.PrepareNextMotion();
    EXPECT_EQ(actor.m_nNextMotion, 7) << wStored;
    EXPECT_FLOAT_EQ(actor.m_fNextBlend, 0.0f) << wStored;
  }
}

TEST_F(MotionPlayerTest, NextBlendComesFromTheRowUnlessTheNextLeadsBack) {
  Give(1, 30.0f, 2);
  Give(2, 30.0f, 1, 6);  // 1 -> 2 -> 1: no blend
  Give(3, 30.0f, 4);
  Give(4, 30.0f, 5, 6);  // 3 -> 4 -> 5: the row's 6 frames
  Give(5, 30.0f);        // no next motion: repeats itself
  Give(6, 30.0f, 5, 9);

  SetMotion(&actor, 1);
  actor.m_fMotionFrame = 29.0f;
  actor.PrepareNextMotion();
  EXPECT_EQ(actor.m_nNextMotion, 2);
  EXPECT_FLOAT_EQ(actor.m_fNextBlend, 0.0f);
  actor.ProcessMotion();
  actor.SwitchToNextMotion();
  EXPECT_EQ(actor.m_nMotion, 2);
  EXPECT_FLOAT_EQ(actor.m_fMotionFrame, 0.0f);
  EXPECT_EQ(actor.m_pPrevMotion, nullptr);
  EXPECT_FLOAT_EQ(actor.m_fBlendLength, 0.0f);

  SetMotion(&actor, 3);
  ResetNextMotion(&actor);
  actor.PrepareNextMotion();
  EXPECT_EQ(actor.m_nNextMotion, 4);
  EXPECT_FLOAT_EQ(actor.m_fNextBlend, 6.0f);

  // 511 means none: the motion repeats, and a motion following itself is not blended.
  SetMotion(&actor, 5);
  ResetNextMotion(&actor);
  actor.PrepareNextMotion();
  EXPECT_EQ(actor.m_nNextMotion, 5);
  EXPECT_FLOAT_EQ(actor.m_fNextBlend, 0.0f);

  // A queued blend is kept.
  SetMotion(&actor, 6);
  actor.QueueMotion(3, 2.0f, 30.0f, 0.0f, 1);
  actor.PrepareNextMotion();
  EXPECT_EQ(actor.m_nNextMotion, 3);
  EXPECT_FLOAT_EQ(actor.m_fNextBlend, 2.0f);
}

TEST_F(MotionPlayerTest, ChainedAttackStartsAtItsChainFrameUnblended) {
  Give(330, 30.0f, 340);
  Give(340, 30.0f, kMotionNextNone, 8);
  unit->m_aAttackRows[330 - kFirstAttackMotion].adwFlags[0] = 1u << 19;
  for (const auto& [byFrame, fWant] : {std::pair<uint8_t, float>{255, 0.0f}, {12, 12.0f}}) {
    unit->m_aAttackRows[340 - kFirstAttackMotion].byChainFrame = byFrame;
    SetMotion(&actor, 330);
    ResetNextMotion(&actor);
    actor.m_fNextStartFrame = 7.0f;
    actor.PrepareNextMotion();
    EXPECT_FLOAT_EQ(actor.m_fNextBlend, 8.0f);
    actor.ProcessMotion();
    EXPECT_FLOAT_EQ(actor.m_fNextStartFrame, fWant);
    EXPECT_FLOAT_EQ(actor.m_fNextBlend, 0.0f);
    actor.SwitchToNextMotion();
    EXPECT_EQ(actor.m_nMotion, 340);
    EXPECT_FLOAT_EQ(actor.m_fMotionFrame, fWant);
    EXPECT_EQ(actor.m_pPrevMotion, nullptr);
  }
  // Without the chain bit the row's blend holds.
  unit->m_aAttackRows[330 - kFirstAttackMotion].adwFlags[0] = 0;
  SetMotion(&actor, 330);
  ResetNextMotion(&actor);
  actor.PrepareNextMotion();
  actor.ProcessMotion();
  EXPECT_FLOAT_EQ(actor.m_fNextBlend, 8.0f);
}

TEST_F(MotionPlayerTest, ThirtyFrameMotionSwitchesOnTheTickThatFindsFrame29) {
  Give(1, 30.0f, 2);
  Give(2, 40.0f);
  SetMotion(&actor, 1);
  ResetNextMotion(&actor);
  actor.SetMotionSpeed(1.0f);
  for (int i = 0; i < 29; ++i) {
    actor.UpdateTimers();
    ASSERT_EQ(actor.m_nMotion, 1) << i;
  }
  EXPECT_FLOAT_EQ(actor.m_fMotionFrame, 29.0f);
  actor.UpdateTimers();
  EXPECT_EQ(actor.m_nMotion, 2);
  EXPECT_FLOAT_EQ(actor.m_fMotionFrame, 0.0f);
  EXPECT_NEAR(actor.m_fMotionEnd, 40.0f, 1e-4f);
  EXPECT_EQ(actor.m_nNextMotion, -1);
  EXPECT_FLOAT_EQ(actor.m_fNextEnd, -1.0f);

  // The weapons were handed the new motion; their own timers, run after the actor's in
  // the same tick, skip that tick's advance.
  EXPECT_EQ(weapon.m_nMotion, 2);
  EXPECT_EQ(weapon2.m_pMotionData, unit->m_apRowModelMotion[1][2]);
  EXPECT_FLOAT_EQ(weapon.m_fMotionFrame, 0.0f);
  EXPECT_EQ(weapon.m_bMotionChanged & 1, 0);
  weapon.UpdateTimers();
  EXPECT_FLOAT_EQ(weapon.m_fMotionFrame, 1.0f);

  // A pause holds the frame and runs down instead.
  actor.SetMotionPause(2.0f);
  actor.UpdateTimers();
  EXPECT_FLOAT_EQ(actor.m_fMotionFrame, 0.0f);
  EXPECT_FLOAT_EQ(actor.m_fMotionPause, 1.0f);
}

TEST_F(MotionPlayerTest, BlendRunsFromSpeedMinusLengthAndEndsOnTheRealFrame) {
  Give(1, 30.0f, 2);
  Give(2, 30.0f, 3, 0);
  Give(3, 30.0f);
  S_MOTION_ROW& row1 = unit->m_aMotionRows[1];
  (void)row1;
  SetMotion(&actor, 1);
  actor.m_fMotionFrame = 25.0f;
  actor.QueueMotion(2, 5.0f, 30.0f, 4.0f, 1);
  actor.PrepareNextMotion();
  actor.ProcessMotion();
  actor.SwitchToNextMotion();
  EXPECT_EQ(actor.m_nMotion, 2);
  EXPECT_FLOAT_EQ(actor.m_fMotionFrame, -4.0f);
  EXPECT_FLOAT_EQ(actor.m_fBlendLength, 5.0f);
  EXPECT_FLOAT_EQ(actor.m_fRealFrame, 4.0f);
  EXPECT_EQ(actor.m_nPrevMotion, 1);
  EXPECT_FLOAT_EQ(actor.m_fPrevFrame, 25.0f);
  EXPECT_FLOAT_EQ(actor.m_fOlderWeight, -1.0f);
  EXPECT_EQ(weapon.m_nPrevMotion, 1);
  EXPECT_FLOAT_EQ(weapon.m_fMotionFrame, -4.0f);

  // A switch while still blending keeps the blended-out pair as the older motion.
  actor.QueueMotion(3, 5.0f, 30.0f, 0.0f, 1);
  actor.m_fMotionFrame = -2.0f;
  actor.SwitchToNextMotion();
  EXPECT_EQ(actor.m_nOlderMotion, 1);
  EXPECT_FLOAT_EQ(actor.m_fOlderWeight, 0.4f);
  EXPECT_EQ(actor.m_nPrevMotion, 2);
  EXPECT_FLOAT_EQ(actor.m_fPrevFrame, 4.0f);  // the blended motion's own frame

  actor.m_bMotionChanged = 0;
  for (int i = 0; i < 3; ++i) actor.UpdateTimers();
  EXPECT_FLOAT_EQ(actor.m_fMotionFrame, -1.0f);
  actor.UpdateTimers();
  EXPECT_FLOAT_EQ(actor.m_fMotionFrame, 0.0f);
  EXPECT_EQ(actor.m_pPrevMotion, nullptr);
  EXPECT_EQ(actor.m_nPrevMotion, -1);
  EXPECT_FLOAT_EQ(actor.m_fOlderWeight, -1.0f);
}

TEST_F(MotionPlayerTest, PhaseLockedBlendRunsBothMotionsAndNeverDividesByZero) {
  Give(1, 20.0f, 2);
  Give(2, 40.0f);
  SetMotion(&actor, 1);
  actor.m_bBlendFlags = 1u << 2;
  actor.m_fMotionFrame = 18.0f;
  actor.QueueMotion(2, 4.0f, 20.0f, 10.0f, 1);
  actor.SwitchToNextMotion();
  EXPECT_FLOAT_EQ(actor.m_fBlendRate, 2.0f);  // 40 × 1 / 20
  EXPECT_FLOAT_EQ(actor.m_fPrevSpeed, 1.0f);
  actor.StepMotionBlend();
  EXPECT_GT(actor.m_fRealFrame, 10.0f);
  EXPECT_GT(actor.m_fPrevFrame, 18.0f);

  // Zero speed and zero blend length leave the blend state finite.
  actor.m_fMotionSpeed = 0.0f;
  actor.m_fBlendLength = 0.0f;
  actor.m_fMotionFrame = -1.0f;
  actor.m_bBlendFlags = (1u << 2) | (1u << 3);
  actor.StepMotionBlend();
  actor.QueueMotion(1, 3.0f, 40.0f, 0.0f, 1);
  actor.SwitchToNextMotion();
  for (float f : {actor.m_fRealFrame, actor.m_fPrevFrame, actor.m_fBlendRate, actor.m_fPrevSpeed,
                  actor.m_fOlderWeight, actor.m_vAnchorPos[0]}) {
    EXPECT_TRUE(std::isfinite(f));
  }
}

TEST_F(MotionPlayerTest, MotionNumbersOutsideTheRowsIndexNothing) {
  Give(1, 30.0f, 600);
  for (int16_t n : {int16_t{-5}, int16_t{512}, int16_t{2000}}) {
    SetMotion(&actor, n);
    EXPECT_EQ(actor.m_pMotionData, nullptr);
    EXPECT_FLOAT_EQ(actor.GetMotionRate(), 1.0f);
    EXPECT_FALSE(TestMotionFlags(&actor, ~0u, ~0u));
    actor.UpdateTimers();  // no motion: nothing happens
  }
  // A row naming a next motion past the rows names none: the motion repeats.
  SetMotion(&actor, 1);
  ResetNextMotion(&actor);
  actor.PrepareNextMotion();
  actor.ProcessMotion();
  actor.SwitchToNextMotion();
  EXPECT_EQ(actor.m_nMotion, 1);
  EXPECT_EQ(actor.m_pMotionData, unit->m_apRowMotion[1]);
}

TEST_F(MotionPlayerTest, MotionRateComparesUnitAndAuthoredSizes) {
  Give(64, 30.0f);
  Give(65, 30.0f);
  Give(70, 30.0f).dwSourceSet = 19;  // size index 24: 113.7825
  Give(71, 30.0f).dwSourceSet = 65;  // beyond the authored types
  Give(72, 30.0f).adwFlags[0] = 1u << 17;
  Give(73, 30.0f).dwSourceSet = 3;
  unit->m_aMotionRows[64].dwSourceSet = 19;
  unit->m_aMotionRows[65].dwSourceSet = 19;
  struct Case {
    int16_t nMotion;
    uint8_t byUnit;
    float fRate;
  };
  for (const Case& c : {Case{64, 15, 1.0f}, Case{65, 15, 1.0f}, Case{70, 15, (108.173f + 3.0f) / 113.7825f},
                        Case{70, 20, (124.6752f + 5.0f) / 113.7825f}, Case{70, 40, (107.484f + 4.0f) / 113.7825f},
                        Case{73, 0, 120.8259f / 117.234f}, Case{71, 0, 1.0f}, Case{70, 200, 1.0f},
                        Case{72, 15, 1.0f}}) {
    actor.m_bUnitType = c.byUnit;
    SetMotion(&actor, c.nMotion);
    EXPECT_FLOAT_EQ(actor.GetMotionRate(), c.fRate) << c.nMotion << " " << int(c.byUnit);
  }
  EXPECT_EQ(GetAuthoredSizeIndex(64), 71);
  EXPECT_EQ(GetAuthoredSizeIndex(45), 17);
  EXPECT_EQ(GetAuthoredSizeIndex(52), 47);
  EXPECT_EQ(GetAuthoredSizeIndex(18), 18);
  EXPECT_EQ(GetAuthoredSizeIndex(65), -1);
}

struct EffectsDouble : IActorEffectServices {
  bool HasActionEffect(const CActData*, uint32_t) override { return false; }
  bool StartActionEffect(CActData*, uint32_t) override { return false; }
  void NotifyMotionChange(CActData* pActor, int16_t nOld) override { notices.push_back({pActor, nOld}); }
  std::vector<std::pair<CActData*, int16_t>> notices;
};

TEST_F(MotionPlayerTest, ChangeMotionSideEffects) {
  EffectsDouble effects;
  RegisterActorEffectServices(&effects);
  Give(1, 30.0f);
  Give(2, 30.0f).adwFlags[0] = 1u << 22;  // highlighted
  Give(333, 30.0f).cLaunchH = 2;
  Give(303, 30.0f);
  CActHorse horse;
  actor.m_pMount = &horse;
  unit->m_aMotionRows[2].adwFlags[1] = 1u << 18;
  actor.m_bUnitType = 11;

  SetMotion(&actor, 1);
  EXPECT_EQ(actor.m_bRepeatCount, 0);
  SetMotion(&actor, 1);
  EXPECT_EQ(actor.m_bRepeatCount, 1);
  EXPECT_EQ(horse.m_adwRiderMode[0], 2u);
  EXPECT_EQ(horse.m_adwRiderMode[1], 2u);

  // A highlighted motion starts the flash; leaving it resets it.
  SetMotion(&actor, 2);
  EXPECT_EQ(actor.m_bRepeatCount, 0);
  EXPECT_EQ(actor.m_bBlinkPhase, 1);
  EXPECT_FLOAT_EQ(actor.m_fBlinkTimer, 10.0f);
  EXPECT_EQ(actor.m_bBlinkClass, 11);
  EXPECT_EQ(horse.m_adwRiderMode[0], 1u);
  StepFlashTimer(&actor, 50.0f);
  EXPECT_EQ(actor.m_bBlinkPhase, 1);  // stays on until the motion changes
  SetMotion(&actor, 1);
  EXPECT_EQ(actor.m_bBlinkPhase, 2);
  EXPECT_EQ(actor.m_bBlinkClass, 72);

  // The chain step rises to 4 at most; the row's held-object code picks 171.
  for (int i = 0; i < 6; ++i) SetMotion(&actor, 333);
  EXPECT_EQ(actor.m_nChainStep, 4);
  EXPECT_EQ(actor.m_abHeldObject[1], 171);
  SetMotion(&actor, 1);
  EXPECT_EQ(actor.m_abHeldObject[1], actor.m_abHeldObject[0]);

  // The third counter clears when 303 first repeats.
  SetMotion(&actor, 303);
  actor.m_anCounter[2] = 9;
  SetMotion(&actor, 303);
  EXPECT_EQ(actor.m_anCounter[2], 0);

  // Hit reactions 270-277 count up only for a different motion after a harmless hit.
  Give(270, 30.0f);
  Give(271, 30.0f);
  SetMotion(&actor, 270);
  actor.m_Life.m_fLife = actor.m_Life.m_fLifePrev;
  SetMotion(&actor, 271);
  EXPECT_EQ(actor.m_bRepeatCount, 1);
  SetMotion(&actor, 271);
  EXPECT_EQ(actor.m_bRepeatCount, 0);

  ASSERT_FALSE(effects.notices.empty());
  EXPECT_EQ(effects.notices.back().first, &actor);
  EXPECT_EQ(effects.notices.back().second, 271);
  RegisterActorEffectServices(nullptr);
  actor.m_pMount = nullptr;
}

TEST_F(MotionPlayerTest, HandWindowFixedCasesAndBothForms) {
  S_MOTION_ROW& row = Give(1, 60.0f);
  row.abyHandWindow[0] = 10;
  row.abyHandWindow[1] = 30;  // open 10 ... 22
  SetMotion(&actor, 1);
  uint8_t byOut = 9;
  struct Case {
    float fFrame;
    bool bForm2;
    bool bWant;
    uint8_t byWant;
  };
  for (const Case& c : {Case{-3.0f, false, false, 0}, Case{10.0f, false, true, 1}, Case{22.0f, false, true, 1},
                        Case{23.0f, false, false, 0}, Case{15.0f, true, false, 0}, Case{25.0f, true, true, 2}}) {
    actor.m_fMotionFrame = c.fFrame;
    row.adwFlags[1] = c.bForm2 ? 1u << 14 : 0u;
    EXPECT_EQ(TestHandWindow(&actor, 0, &byOut), c.bWant) << c.fFrame;
    EXPECT_EQ(byOut, c.byWant);
  }
  // Hand 1 has no window (start 255).
  actor.m_fMotionFrame = 15.0f;
  EXPECT_FALSE(TestHandWindow(&actor, 1, &byOut));
  // The fixed cases: a carried type 54 or 55, and code 171 in a highlighted motion.
  actor.m_bTypeC = 55;
  actor.m_dwActFlags |= kActFlagCarried;
  EXPECT_TRUE(TestHandWindow(&actor, 1, &byOut));
  EXPECT_EQ(byOut, 1);
  actor.m_dwActFlags = 0;
  actor.m_bTypeC = 0;
  actor.m_abHeldObject[1] = 171;
  row.adwFlags[0] = 1u << 22;
  EXPECT_TRUE(TestHandWindow(&actor, 1, &byOut));
  EXPECT_EQ(byOut, 1);
}

TEST_F(MotionPlayerTest, TestMotionFlagsTakesAnyBitOfEitherMask) {
  S_MOTION_ROW& row = Give(1, 30.0f);
  row.adwFlags[0] = 0x10;
  row.adwFlags[1] = 0x200;
  SetMotion(&actor, 1);
  EXPECT_TRUE(TestMotionFlags(&actor, 0x11, 0));
  EXPECT_TRUE(TestMotionFlags(&actor, 0, 0x201));
  EXPECT_FALSE(TestMotionFlags(&actor, 0x1, 0x1));
}

TEST_F(MotionPlayerTest, RootTravelCarriesIntoTheNextMotion) {
  // Motion 1 ends with its root 30 up; motion 2 carries its own vertical travel from
  // 0: the anchor takes up the height reached.
  unit->m_apRowMotion[1] = Load(30.0f, 30.0f);
  unit->m_aMotionRows[1].wNextMotion = 2;
  Give(2, 30.0f).adwFlags[0] = 1u << 14;
  SetMotion(&actor, 1);
  actor.m_fMotionFrame = 29.0f;
  actor.m_vPos[1] = 100.0f;
  ResetNextMotion(&actor);
  actor.PrepareNextMotion();
  actor.ProcessMotion();
  EXPECT_NEAR(actor.m_vAnchorPos[1], 130.0f, 1e-3f);
  // Motions 256-259 do not unless the current row carries travel itself.
  ResetNextMotion(&actor);
  actor.QueueMotion(257, -1.0f, 30.0f, 0.0f, 1);
  unit->m_aMotionRows[257].adwFlags[0] = 1u << 14;
  actor.ProcessMotion();
  EXPECT_FLOAT_EQ(actor.m_vAnchorPos[1], 100.0f);
}

TEST_F(MotionPlayerTest, EndOfMotionTurnAndFlags) {
  Give(1, 30.0f).adwFlags[0] = 1u << 28;  // ends half a turn round
  Give(2, 30.0f).adwFlags[0] = 1u << 30;  // a quarter turn right
  for (int16_t n : {0, 11, 64, 360}) Give(n, 30.0f);
  Give(3, 30.0f).adwFlags[0] = 1u << 16;  // ground-free: no turn into it
  Give(330, 30.0f);
  Give(331, 30.0f).adwFlags[0] = (1u << 22) | (1u << 23);
  unit->m_aAttackRows[330 - kFirstAttackMotion].adwFlags[0] = 1u << 24;
  struct Case {
    int16_t c;
    int16_t n;
    float fYaw;
    float fWantYaw;
    bool bKeepsFlags;
  };
  using zeb2::kPi;
  for (const Case& k : {Case{1, 0, 3.0f, 3.0f + kPi - 2.0f * kPi, false}, Case{2, 0, 0.5f, 0.5f - kPi / 2.0f, false},
                        Case{1, 64, 1.0f, 1.0f, false}, Case{1, 3, 1.0f, 1.0f, false},
                        Case{330, 0, 1.0f, 1.0f, true}, Case{1, 331, 1.0f, 1.0f, false}}) {
    SetMotion(&actor, k.c);
    actor.m_fYaw = k.fYaw;
    actor.m_dwActFlags = 0x1e000;  // bits 13-16
    actor.QueueMotion(k.n, 0.0f, 30.0f, 0.0f, 1);
    actor.ProcessMotion();
    EXPECT_NEAR(actor.m_fYaw, k.fWantYaw, 1e-4f) << k.c << " -> " << k.n;
    EXPECT_EQ(actor.m_dwActFlags & 0x1e000u, k.bKeepsFlags ? 0x1e000u : 0u);
  }
  // Motion 11 asks the camera to swing behind; 360 takes the preset yaw when set.
  SetMotion(&actor, 0);
  actor.QueueMotion(11, 0.0f, 30.0f, 0.0f, 1);
  actor.ProcessMotion();
  EXPECT_NE(actor.m_dwActFlags & kActFlagSwingBehind, 0u);
  actor.m_fPresetYaw = 0.25f;
  actor.QueueMotion(360, 0.0f, 30.0f, 0.0f, 1);
  actor.ProcessMotion();
  EXPECT_FLOAT_EQ(actor.m_fYaw, 0.25f);
}

TEST_F(MotionPlayerTest, CounterChanceDrawsByChargeLevel) {
  Give(330, 30.0f);
  // Level 1 needs attack-row bit 31, level 2 bit 32, level 3 bit 33.
  unit->m_aAttackRows[330 - kFirstAttackMotion].adwFlags[0] = 1u << 31;
  unit->m_aAttackRows[330 - kFirstAttackMotion].adwFlags[1] = 3u;
  actor.m_abHeldObject[0] = 172;  // a code with remainder 1
  struct Case {
    int8_t cLevel;
    uint32_t dwThreshold;
  };
  for (const Case& c : {Case{1, 125}, Case{2, 250}, Case{3, 750}}) {
    for (uint32_t dwSeed : {1u, 77u, 1234u, 99999u, 31337u}) {
      actor.m_Charge.m_cCharge = c.cLevel;
      SetRandomSeed(dwSeed);
      const uint32_t dwDraw = ((dwSeed * 1103515245u + 12345u) >> 16) % 1000u;
      SetMotion(&actor, 330);
      EXPECT_EQ((actor.m_dwActFlags & kActFlagCounterChance) != 0, dwDraw < c.dwThreshold)
          << int(c.cLevel) << " " << dwSeed;
      EXPECT_EQ(GetRandomSeed(), dwSeed * 1103515245u + 12345u);  // one draw
    }
  }
  // Without the held code's remainder nothing is drawn.
  actor.m_abHeldObject[0] = 174;
  SetRandomSeed(5);
  SetMotion(&actor, 330);
  EXPECT_EQ(GetRandomSeed(), 5u);
  EXPECT_EQ(actor.m_dwActFlags & kActFlagCounterChance, 0u);
}

TEST_F(MotionPlayerTest, CarriedActorsWeaponsTakeTheFixedMotion) {
  Give(5, 30.0f);
  Give(24, 30.0f);
  Give(0, 30.0f);
  struct Case {
    uint8_t byCode;
    int16_t nWeapon;
  };
  for (const Case& c : {Case{7, 24}, Case{45, 0}, Case{115, 0}, Case{174, 5}}) {
    // The code held when the change starts decides (the new row's code comes after).
    actor.m_dwActFlags = kActFlagCarried;
    actor.m_abHeldObject[0] = c.byCode;
    actor.m_abHeldObject[1] = c.byCode;
    SetMotion(&actor, 5);
    EXPECT_EQ(actor.m_nMotion, 5);
    EXPECT_EQ(weapon.m_nMotion, c.nWeapon) << int(c.byCode);
    EXPECT_EQ(weapon2.m_pMotionData, unit->m_apRowModelMotion[1][c.nWeapon]);
  }
  actor.m_dwActFlags = 0;
}

TEST_F(MotionPlayerTest, AnchorTurnsAboutThePositionAndMenuStepLoops) {
  actor.m_vPos[0] = 5.0f;
  actor.m_vPos[2] = 5.0f;
  actor.m_vAnchorPos[0] = 15.0f;
  actor.m_vAnchorPos[1] = 3.0f;
  actor.m_vAnchorPos[2] = 5.0f;
  RotateAnchor(&actor, 3.14159265f / 2.0f);
  EXPECT_NEAR(actor.m_vAnchorPos[0], 5.0f, 1e-4f);
  EXPECT_NEAR(actor.m_vAnchorPos[2], -5.0f, 1e-4f);
  EXPECT_FLOAT_EQ(actor.m_vAnchorPos[1], 3.0f);

  // The menu step loops the motion, wraps the yaw and steps the weapons with yaw 0.
  Give(1, 3.0f);
  SetMotion(&actor, 1);
  weapon.m_fYaw = 1.0f;
  std::vector<float> afFrames;
  for (int i = 0; i < 4; ++i) {
    actor.StepMotionFrame(7.0f);
    afFrames.push_back(actor.m_fMotionFrame);
  }
  EXPECT_EQ(afFrames, (std::vector<float>{1.0f, 2.0f, 0.0f, 1.0f}));
  EXPECT_NEAR(actor.m_fYaw, 7.0f - 6.2831853f, 1e-5f);
  EXPECT_FLOAT_EQ(weapon.m_fYaw, 0.0f);
  EXPECT_FLOAT_EQ(weapon.m_fMotionFrame, 1.0f);
}

// A ground query double: the ground at 0 and water to a set height, raised ground
// under water once the actor has been lifted.
struct GroundDouble {
  static inline float fWater = 0.0f;
  static inline float fGroundWhenLifted = 0.0f;
  static inline int nCalls = 0;
  static void Update(CActBase* pBase) {
    auto* pActor = static_cast<CActData*>(pBase);
    ++nCalls;
    pActor->m_fWaterHeight = fWater;
    pActor->m_fGroundHeight = nCalls > 1 ? fGroundWhenLifted : 0.0f;
  }
};
const S_ACT_DATA_OPS g_GroundDoubleOps = [] {
  S_ACT_DATA_OPS t = g_ActPlayerOps;
  t.pfnUpdate = &GroundDouble::Update;
  return t;
}();

TEST_F(MotionPlayerTest, PlaceOnGroundPicksStandingSwimmingOrFalling) {
  for (int16_t n : {0, 24, 31, 260, 304, 307}) Give(n, 30.0f);
  actor.SetOps(&g_GroundDoubleOps);
  struct Case {
    float fY;
    float fWater;
    float fGroundWhenLifted;
    bool bMounted;
    uint32_t dwResult;
    float fHeight;
    int16_t nMotion;
    int16_t nNext;
  };
  for (const Case& c : {Case{0.0f, 0.0f, 0.0f, false, kSettleGround, 0.0f, 0, -1},
                        Case{0.0f, 0.0f, 0.0f, true, kSettleGround, 0.0f, 304, -1},
                        Case{500.0f, 0.0f, 0.0f, false, kSettleAir, 500.0f, 24, 0},
                        Case{500.0f, 0.0f, 0.0f, true, kSettleAir, 500.0f, 260, 304},
                        Case{0.0f, 151.0f, 0.0f, false, kSettleWater, 151.0f, 31, -1},
                        Case{0.0f, 151.0f, 0.0f, true, kSettleWater, 151.0f, 307, -1},
                        Case{0.0f, 150.0f, 0.0f, false, kSettleGround, 0.0f, 0, -1},
                        Case{0.0f, 300.0f, 320.0f, false, kSettleGround, 320.0f, 0, -1}}) {
    GroundDouble::fWater = c.fWater;
    GroundDouble::fGroundWhenLifted = c.fGroundWhenLifted;
    GroundDouble::nCalls = 0;
    const float vPos[4] = {10.0f, c.fY, 20.0f, 1.0f};
    float fHeight = -1.0f;
    actor.WarpTo(vPos);
    EXPECT_EQ(SettleOnGround(&actor, true, &fHeight), c.dwResult) << c.fY << " " << c.fWater;
    EXPECT_FLOAT_EQ(fHeight, c.fHeight);
    if (c.dwResult == kSettleWater) {
      EXPECT_FLOAT_EQ(actor.m_vPos[1], c.fWater + 200.0f);
    }
    GroundDouble::nCalls = 0;
    ResetNextMotion(&actor);
    PlaceOnGround(&actor, vPos, c.bMounted);
    EXPECT_EQ(actor.m_nMotion, c.nMotion);
    EXPECT_EQ(actor.m_nNextMotion, c.nNext);
  }
  // Without air allowed an actor above the ground stands on it.
  GroundDouble::fWater = 0.0f;
  GroundDouble::fGroundWhenLifted = 0.0f;
  const float vHigh[4] = {0.0f, 400.0f, 0.0f, 1.0f};
  actor.WarpTo(vHigh);
  float fHeight = -1.0f;
  EXPECT_EQ(SettleOnGround(&actor, false, &fHeight), kSettleGround);
  EXPECT_FLOAT_EQ(fHeight, 0.0f);
}

}  // namespace
