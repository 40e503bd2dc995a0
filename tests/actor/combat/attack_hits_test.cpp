// The attack-volume pass: entry windows, the sweep geometry, the target rules, hit
// memory, the multi-hit, reach growth and the players' timers.
#include "actor/combat/attack_hits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "actor/combat/received_attack.h"
#include "actor/core/act_life.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "tests/actor/combat/attack_hits_fixture.h"

namespace {

using attack_hits_test::AttackHitsFixture;
using attack_hits_test::Translation;

// A round body standing on the axis x = z = 0. vCentre[1] is the bottom, not the middle: the body
// fills the heights from fBottom to fBottom + fHeight.
S_BODY_SHAPE Cylinder(float fRadius, float fBottom, float fHeight) {
  S_BODY_SHAPE body{};
  body.vCentre[1] = fBottom;
  body.vCentre[3] = 1.0f;
  body.fHeight = fHeight;
  body.fHalfWidth = fRadius;
  return body;
}

// A segment from a to b that did not move since the last frame.
void StillSegment(const S_VECTOR4& a, const S_VECTOR4& b, S_VECTOR4 (&p)[5]) {
  // The order is previous start, current start, previous end, current end, then the first point
  // again to close the outline. With equal pairs the outline has no area, so a hit can only come
  // from an edge crossing the body.
  p[0] = p[1] = p[4] = a;
  p[2] = p[3] = b;
}

TEST(AttackSweep, GeometryTable) {
  struct S_CASE {
    const char* pName;
    S_VECTOR4 aPoints[5];
    S_BODY_SHAPE body;
    bool bHit;
    float afHit[3];
  };
  const S_BODY_SHAPE plain = Cylinder(10.0f, 0.0f, 100.0f);
  S_BODY_SHAPE turned{};
  turned.vCentre[3] = 1.0f;
  turned.fHeight = 100.0f;
  turned.fHalfWidth = 100.0f;  // along the body's own x
  // With a yaw of 90 degrees the long half-axis of 100 points along world z and the short one of
  // 10 along world x.
  turned.fHalfLength = 10.0f;  // along its own z
  turned.fYaw = 1.5707963f;
  turned.byValid = 1;
  S_BODY_SHAPE unturned = turned;
  unturned.fYaw = 0.0f;
  // Where a line at z = 5 enters a circle of radius 10: x = -sqrt(100 - 25), about -8.66. The
  // turned ellipse gives the same x at z = 50, since 10 * sqrt(1 - 0.5 * 0.5) is also 8.66.
  const float c = std::sqrt(75.0f);
  S_CASE aCases[] = {
      // A sweep that passes over the whole body: the axis at the mean height.
      {"inside quad", {{-50, 40, -50, 1}, {-50, 40, 50, 1}, {50, 60, -50, 1}, {50, 60, 50, 1}, {-50, 40, -50, 1}},
       plain, true, {0, 50, 0}},
      {"inside quad above the body", {{-50, 140, -50, 1}, {-50, 140, 50, 1}, {50, 160, -50, 1}, {50, 160, 50, 1}, {-50, 140, -50, 1}},
       plain, false, {}},
      {"inside quad below the body", {{-50, -20, -50, 1}, {-50, -20, 50, 1}, {50, -5, -50, 1}, {50, -5, 50, 1}, {-50, -20, -50, 1}},
       plain, false, {}},
      {"edge crossing", {}, plain, true, {-c, 50, 5}},
      {"edge passing beside", {}, plain, false, {}},
      {"sloped edge crossing at its own height", {}, plain, true, {-c, 100.0f * (100.0f - c) / 200.0f, 5}},
      {"turned ellipse", {}, turned, true, {-c, 50, 50}},
      {"unturned ellipse", {}, unturned, false, {}},
  };
  StillSegment({-50, 50, 5, 1}, {50, 50, 5, 1}, aCases[3].aPoints);
  // z = 11 passes just outside the radius of 10.
  StillSegment({-50, 50, 11, 1}, {50, 50, 11, 1}, aCases[4].aPoints);
  // The height rises from 0 to 100 over 200 units of x. At the entry point x = -8.66 it is 100 *
  // 91.34 / 200, about 45.67, not the segment's mean of 50.
  StillSegment({-100, 0, 5, 1}, {100, 100, 5, 1}, aCases[5].aPoints);
  StillSegment({-200, 50, 50, 1}, {200, 50, 50, 1}, aCases[6].aPoints);
  // The same segment as the case before, so only the yaw decides: unturned, the body reaches just
  // 10 along z and the line at z = 50 misses it.
  StillSegment({-200, 50, 50, 1}, {200, 50, 50, 1}, aCases[7].aPoints);
  for (const S_CASE& k : aCases) {
    float vHit[4] = {};
    ASSERT_EQ(TestSweepAgainstBody(k.aPoints, k.body, vHit), k.bHit) << k.pName;
    // A miss has no expected point, so vHit is not compared.
    if (!k.bHit) continue;
    EXPECT_NEAR(vHit[0], k.afHit[0], 1e-3f) << k.pName;
    EXPECT_NEAR(vHit[1], k.afHit[1], 1e-3f) << k.pName;
    EXPECT_NEAR(vHit[2], k.afHit[2], 1e-3f) << k.pName;
  }
}

TEST(AttackSweep, ASegmentMovedSidewaysAcrossTheBodyTouchesIt) {
  // Previous segment behind the body, current one across it: the swept outline is
  // previous start, current start, current end, previous end.
  const S_VECTOR4 p[5] = {{-100, 64, -96, 1}, {-100, 64, -16, 1}, {100, 96, -64, 1}, {100, 96, 16, 1}, {-100, 64, -96, 1}};
  // These are the segments the fixture's Frame(-80) and Frame(0) produce. The current one passes
  // over the axis at its midpoint, where its height is (64 + 96) / 2 = 80, hence the expected
  // point (0, 80, 0).
  float vHit[4] = {};
  ASSERT_TRUE(TestSweepAgainstBody(p, Cylinder(30.0f, 0.0f, 150.0f), vHit));
  EXPECT_NEAR(vHit[0], 0.0f, 1e-4f);
  EXPECT_NEAR(vHit[1], 80.0f, 1e-4f);
  EXPECT_NEAR(vHit[2], 0.0f, 1e-4f);
}

class AttackHits : public AttackHitsFixture {};

TEST_F(AttackHits, EntryWindows) {
  struct S_CASE {
    uint8_t byVolume, byStart, byEnd;
    float fFrame, fSpeed;
    bool bActive;
  };
  // The speed counts as well as the frame, because a fast motion can step over a whole window.
  // From frame 5 with end 20, a speed of 20 lands on 25, past the end, and counts as active; a
  // speed of 15 lands on 20 itself and does not. Likewise 9999.5 steps past 10000, while 9998 only
  // reaches 9999.
  const S_CASE aCases[] = {
      {20, 255, 255, 9998.0f, 1.0f, false},  {20, 255, 255, 10000.0f, 1.0f, true},
      {20, 255, 255, 9999.5f, 1.0f, true},   // jumps over 10000
      {20, 255, 20, 0.0f, 1.0f, true},       {20, 255, 20, 20.5f, 1.0f, false},
      {20, 10, 20, 9.0f, 1.0f, false},       {20, 10, 20, 10.0f, 1.0f, true},
      {20, 10, 20, 20.0f, 1.0f, true},       {20, 10, 20, 5.0f, 20.0f, true},  // window jumped in one step
      {20, 10, 20, 5.0f, 15.0f, false},      {255, 0, 30, 5.0f, 1.0f, false},
      {23, 0, 30, 5.0f, 1.0f, true},         // launches only, but its window runs
      {28, 0, 30, 5.0f, 1.0f, false},        // no such volume: no entry
  };
  for (const S_CASE& c : aCases) {
    AttackRow(320).aHit[0].byVolumeKind = c.byVolume;
    AttackRow(320).aHit[0].byStartFrame = c.byStart;
    AttackRow(320).aHit[0].byEndFrame = c.byEnd;
    m_pAttacker->m_fMotionFrame = c.fFrame;
    m_pAttacker->m_fMotionSpeed = c.fSpeed;
    EXPECT_EQ(IsAttackEntryActive(m_pAttacker.get(), 0), c.bActive)
        << int(c.byVolume) << " " << int(c.byStart) << "-" << int(c.byEnd) << " at " << c.fFrame;
  }
  m_pAttacker->m_nMotion = 100;
  m_pAttacker->m_fMotionFrame = 5.0f;
  EXPECT_FALSE(IsAttackEntryActive(m_pAttacker.get(), 0)) << "not an attack motion";
}

TEST_F(AttackHits, ASwingHitsOncePerWindowFromTheSecondFrame) {
  // A sweep needs two poses. This frame only stores the first one, behind the target; the next
  // frame sweeps from there onto it.
  Frame(-80.0f);
  EXPECT_EQ(TargetLoss(), 0.0f) << "no stored pose on the first frame";
  Frame(0.0f);
  const float fOne = TargetLoss();
  EXPECT_GT(fOne, 0.0f);
  EXPECT_NEAR(m_Work.m_vHitPoint[1], 80.0f, 1e-3f);
  ASSERT_EQ(m_Ai.m_Calls.size(), 1u);
  // Each recorded call is target first, then attacker.
  EXPECT_EQ(m_Ai.m_Calls[0][0], 12u);
  EXPECT_EQ(m_Ai.m_Calls[0][1], 3u);
  // Hit memory is a bit set indexed by the target's officer number, here 12.
  EXPECT_NE(m_Entries[0]->m_aHitMemory[0].adwHitSet[0] & (1u << 12), 0u);
  Frame(0.0f);
  Frame(10.0f);
  EXPECT_EQ(TargetLoss(), fOne) << "one hit per window";
  // The window closes (memory cleared) and opens again.
  m_pAttacker->m_fMotionFrame = 40.0f;
  // Frame 40 lies past the entry's end at 30, so this pass finds the window closed and clears the
  // hit memory.
  Frame(-80.0f);
  EXPECT_EQ(m_Entries[0]->m_aHitMemory[0].adwHitSet[0], 0u);
  m_pAttacker->m_fMotionFrame = 5.0f;
  // The reopened window again takes two frames: one for the starting pose, one for the sweep that
  // hits.
  Frame(-80.0f);
  Frame(0.0f);
  EXPECT_GT(TargetLoss(), fOne);
  // Two windows have hit by now, but both belong to the same run of motion 320.
  EXPECT_EQ(ActAttackCount(m_pAttacker.get()), 1u) << "counted once per attack motion";
}

TEST_F(AttackHits, OfficerNumbersOutsideTheOfficersNeverHit) {
  // Officer numbers stop below 150, and -1 means none. Each pair has at least one number out of
  // range, on either side or both.
  const int16_t aPairs[][2] = {{-1, -1}, {-1, 12}, {3, -1}, {3, 150}, {150, 12}};
  for (const auto& pair : aPairs) {
    m_pAttacker->m_nOfficer = pair[0];
    m_pTarget->m_nOfficer = pair[1];
    m_pTarget->m_Life.m_fLife = 200.0f;
    m_pAttacker->m_fMotionFrame = 1.0f;
    // Wiped by hand so that a miss cannot come from a hit remembered in an earlier case.
    for (auto& memory : m_Entries[0]->m_aHitMemory) memory = S_HIT_MEMORY{};
    Frame(-80.0f);
    Frame(0.0f);
    EXPECT_EQ(TargetLoss(), 0.0f) << pair[0] << " on " << pair[1];
  }
  // A refused pair must not reach the AI either, not even as a last attacker.
  EXPECT_TRUE(m_Ai.m_Calls.empty());
}

TEST_F(AttackHits, InABattleTheHostileMaskChoosesAndThePlayerRemembersItsTarget) {
  EnterBattle();
  g_pBattleState = m_pState.get();
  m_pState->m_OfficerEntry[3].m_dwSide = 0;
  m_pState->m_OfficerEntry[12].m_dwSide = 1;
  CPlayerInfo& info = GetPlayerInfo();
  // The player info outlives this test, so the fields changed here are saved now and put back at
  // the end.
  const int32_t nSavedOfficer = info.m_Player[0].m_nOfficer;
  const int32_t nSavedLastHit = info.m_Player[0].m_nLastHitOfficer;
  info.m_Player[0].m_nOfficer = 3;
  info.m_Player[0].m_nLastHitOfficer = 150;
  // Bit n of the mask makes side n hostile. The target is on side 1, so only mask 2 lets the hit
  // through; mask 1 names the attacker's own side. Mask 2 has to come last, because its hit
  // overwrites the 150 that the other two cases expect to find.
  for (uint32_t dwMask : {0u, 1u, 2u}) {
    m_pState->m_Side[0].m_dwHostileMask = dwMask;
    m_pTarget->m_Life.m_fLife = 200.0f;
    // A motion queued on the target can make it refuse hits, so leftovers from an earlier hit are
    // cleared before the next case.
    m_pTarget->m_nNextMotion = -1;
    // A frame in a motion that is no attack resets the entries, so each mask starts without
    // remembered hits.
    m_pAttacker->m_nMotion = 100;
    Frame(-80.0f);
    m_pAttacker->m_nMotion = 320;
    m_pAttacker->m_fMotionFrame = 1.0f;
    Frame(-80.0f);
    Frame(0.0f);
    EXPECT_EQ(TargetLoss() > 0.0f, dwMask == 2u) << "mask " << dwMask;
    EXPECT_EQ(info.m_Player[0].m_nLastHitOfficer, dwMask == 2u ? 12 : 150) << "mask " << dwMask;
  }
  info.m_Player[0].m_nOfficer = nSavedOfficer;
  info.m_Player[0].m_nLastHitOfficer = nSavedLastHit;
  // The battle state belongs to the fixture, so the global pointer must not outlive it.
  g_pBattleState = nullptr;
}

TEST_F(AttackHits, Bit28LetsOneEntrysHitBlockTheOther) {
  // Both entries sweep the same volume: without bit 28 each hits once, with it the
  // first hit marks both memories.
  S_ATTACK_ROW& row = AttackRow(320);
  // Identical entries do identical damage, which makes the loss a count of hits.
  row.aHit[1] = row.aHit[0];
  float afLoss[2] = {};
  for (bool bBoth : {false, true}) {
    row.adwFlags[0] = bBoth ? 1u << 28 : 0u;
    m_pTarget->m_Life.m_fLife = 200.0f;
    m_pAttacker->m_fMotionFrame = 1.0f;
    m_pAttacker->m_nMotion = 100;
    Frame(-80.0f);  // clears memory and stored pose
    m_pAttacker->m_nMotion = 320;
    Frame(-80.0f);
    Frame(0.0f);
    m_pTarget->m_nNextMotion = -1;
    // A second sweeping frame with the queue cleared gives an entry that has not hit yet its
    // chance. Only hit memory can hold it back now.
    Frame(0.0f);
    afLoss[bBoth ? 1 : 0] = TargetLoss();
    // Set in both runs, but for different reasons: by entry 1's own hit without bit 28, and by the
    // shared marking with it.
    EXPECT_NE(m_Entries[0]->m_aHitMemory[1].adwHitSet[0] & (1u << 12), 0u) << bBoth;
  }
  EXPECT_GT(afLoss[1], 0.0f);
  // Two hits against one, so exactly double.
  EXPECT_NEAR(afLoss[0], 2.0f * afLoss[1], 1e-3f);
}

TEST_F(AttackHits, GuardedMotionsLetOnlyLowOrLinkedAttacksThrough) {
  S_MOTION_ROW& guarded = TargetMotionRow();
  SetFlag(guarded.adwFlags, 20);
  struct S_CASE {
    const char* pName;
    bool bLowAttack, bLowOpen, bLinked;
    // The body is 150 high, so the one-third line is at 50. A bone at 80 touches above it, one at
    // 30 below.
    float fBoneY;  // the segment's current height is fBoneY - 16 ... fBoneY + 16
    bool bHit;
  };
  const S_CASE aCases[] = {
      {"plain attack", false, false, false, 80.0f, false},
      {"low attack, target not open low", true, false, false, 80.0f, false},
      {"low attack, touch above one third", true, true, false, 80.0f, false},
      {"low attack, low touch", true, true, false, 30.0f, true},
      {"linked attacker", false, false, true, 80.0f, true},
  };
  for (const S_CASE& c : aCases) {
    AttackRow(320).adwFlags[0] = c.bLowAttack ? 1u << 22 : 0u;
    // Flag 56 is bit 24 of the second 32-bit word.
    guarded.adwFlags[1] = c.bLowOpen ? 1u << (56 - 32) : 0u;
    // The link takes three parts that must agree: a flag on each actor and the attacker's parent
    // pointer to the target.
    m_pAttacker->m_dwActFlags = c.bLinked ? kActFlagLinkedAttacker : 0u;
    m_pTarget->m_dwActFlags = c.bLinked ? kActFlagLinkedVictim : 0u;
    m_pAttacker->m_pParent = c.bLinked ? m_pTarget.get() : nullptr;
    m_pTarget->m_Life.m_fLife = 200.0f;
    m_pTarget->m_nNextMotion = -1;
    m_pTarget->m_nMotion = 10;
    m_pAttacker->m_nMotion = 100;
    Frame(-80.0f);
    m_pAttacker->m_nMotion = 320;
    m_pAttacker->m_fMotionFrame = 1.0f;
    // Frame is not used here because it fixes the bone height at 80. The motion frame therefore
    // stays at 1, which is inside the window for both passes.
    m_Nodes[0][20] = Translation(-100.0f, c.fBoneY, -80.0f);
    ProcessAttackHits(&m_Work);
    m_Nodes[0][20] = Translation(-100.0f, c.fBoneY, 0.0f);
    ProcessAttackHits(&m_Work);
    EXPECT_EQ(TargetLoss() > 0.0f, c.bHit) << c.pName;
  }
}

TEST_F(AttackHits, ARefusedTargetEndsTheScan) {
  // A second target behind the first in the list, at the same place.
  m_pUnit->m_aMotionRows[10] = S_MOTION_ROW{};
  auto pOther = std::make_unique<CActData>();
  uint8_t abSkills[10] = {};
  Prepare(pOther.get(), abSkills, 20, 0.0f);
  pOther->m_Life = {200.0f, 200.0f, 200.0f};
  Attach(pOther.get(), 2);
  // The list order matters: the refusing target has to be scanned before the new actor for its
  // refusal to cut the scan short.
  Link({0, 1, 2});
  // Queued motion 389 is what makes the target refuse the hit.
  m_pTarget->m_nNextMotion = 389;
  Frame(-80.0f);
  Frame(0.0f);
  EXPECT_EQ(TargetLoss(), 0.0f);
  EXPECT_EQ(pOther->m_Life.m_fLife, 200.0f) << "the scan ended at the refusal";
  m_pTarget->m_nNextMotion = -1;
  // The same pose now hits both, which shows that the second actor was within reach all along and
  // that the refusal left nothing in hit memory.
  Frame(0.0f);
  EXPECT_GT(TargetLoss(), 0.0f);
  EXPECT_LT(pOther->m_Life.m_fLife, 200.0f);
  m_Entries[2]->m_Model.pModelData = nullptr;
}

TEST_F(AttackHits, TheChargedMultiHitHitsAgainTheFrameAfterTheTimer) {
  // Weapon number 2: variant 2. Charge level 3 with the row's level-3 charge feature.
  m_pAttacker->m_abHeldObject[1] = 2;
  m_pAttacker->m_Charge.m_cCharge = 3;
  SetFlag(AttackRow(320).adwFlags, 33);
  // The timer goes up by one per frame, so a start of 4 makes it fire on the second frame, the
  // first one that can hit.
  ActMultiHitTimer(m_pAttacker.get()) = 4.0f;
  Frame(-80.0f);  // timer 5
  Frame(0.0f);    // timer 6: fires, the hit stays out of memory
  const float fOne = TargetLoss();
  ASSERT_GT(fOne, 0.0f);
  EXPECT_EQ(m_Entries[0]->m_aHitMemory[0].adwHitSet[0], 0u);
  // With the queue cleared, a further hit depends on hit memory alone.
  m_pTarget->m_nNextMotion = -1;
  Frame(0.0f);  // hit again, now remembered
  const float fTwo = TargetLoss();
  EXPECT_GT(fTwo, fOne);
  m_pTarget->m_nNextMotion = -1;
  // The second hit was remembered, so the same sweep now does nothing although the queue is clear.
  Frame(0.0f);
  EXPECT_EQ(TargetLoss(), fTwo);
}

TEST_F(AttackHits, ReachGrowsSymmetricallyForWeaponClass1) {
  S_ATTACK_ROW& row = AttackRow(320);
  m_pAttacker->m_abHeldObject[1] = 3;  // class 1
  // Slot 14 keeps the last frame's matrix of bone 20, and the flag below marks the cache as valid.
  // The previous pose sits at x = 0 and the current one at x = 1000, so the two cannot be mixed up
  // in the results.
  m_Entries[0]->m_amHitNodes[14] = Translation(0.0f, 0.0f, 0.0f);
  m_Entries[0]->m_wFlags |= kEntryHitNodesCached;
  m_Nodes[0][20] = Translation(1000.0f, 0.0f, 0.0f);
  struct S_CASE {
    bool bBonus;
    float afStart[3], afEnd[3];
  };
  // Kind 20: start (0, -16, -16), extent (200, 32, 32); bonus 100 grows every axis
  // about the centre (100, 0, 0).
  const S_CASE aCases[] = {{false, {0, -16, -16}, {200, 16, 16}}, {true, {-50, -66, -66}, {250, 66, 66}}};
  for (const S_CASE& c : aCases) {
    row.adwFlags[0] = c.bBonus ? 1u << 27 : 0u;
    // Must run before BuildAttackSweep, which reads the volume and bone numbers this leaves in
    // m_Work. It is called again for each case because the bonus flag has changed.
    ASSERT_TRUE(SetupAttackVolume(&m_Work, &row, 0, m_Entries[0].get()));
    S_VECTOR4 p[5];
    ASSERT_TRUE(BuildAttackSweep(&m_Work, m_pAttacker.get(), 0, p));
    // Previous start, current start, previous end, current end; the current points are the
    // previous ones moved by 1000 in x.
    const S_VECTOR4 aExpect[4] = {{c.afStart[0], c.afStart[1], c.afStart[2], 1},
                                  {1000 + c.afStart[0], c.afStart[1], c.afStart[2], 1},
                                  {c.afEnd[0], c.afEnd[1], c.afEnd[2], 1},
                                  {1000 + c.afEnd[0], c.afEnd[1], c.afEnd[2], 1}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(p[i].x, aExpect[i].x, 1e-3f) << c.bBonus << " P" << i;
      EXPECT_NEAR(p[i].y, aExpect[i].y, 1e-3f) << c.bBonus << " P" << i;
      EXPECT_NEAR(p[i].z, aExpect[i].z, 1e-3f) << c.bBonus << " P" << i;
    }
  }
}

TEST_F(AttackHits, VolumeSetUpRefusesWhatCannotStrike) {
  S_ATTACK_ROW& row = AttackRow(320);
  // Kind 23 only launches, 28 does not exist and 255 marks an unused entry; set-up has to refuse
  // them all.
  for (uint8_t byKind : {uint8_t{23}, uint8_t{25}, uint8_t{27}, uint8_t{28}, uint8_t{255}}) {
    row.aHit[0].byVolumeKind = byKind;
    EXPECT_FALSE(SetupAttackVolume(&m_Work, &row, 0, m_Entries[0].get())) << int(byKind);
  }
  row.aHit[0].byVolumeKind = 0;  // a weapon volume without the weapon actor
  EXPECT_FALSE(SetupAttackVolume(&m_Work, &row, 0, m_Entries[0].get()));
  // A bone past the skeleton's table skips the segment.
  row.aHit[0].byVolumeKind = 20;
  ASSERT_TRUE(SetupAttackVolume(&m_Work, &row, 0, m_Entries[0].get()));
  // Marks the last frame's poses as present, so the refusal below comes from the bone number and
  // not from a missing pose. The same call succeeds once the bone is 20 again.
  m_Entries[0]->m_wFlags |= kEntryHitNodesCached;
  // The skeleton has 43 bones, so 60 is past its table.
  m_Work.m_nBone[0] = 60;
  S_VECTOR4 p[5];
  EXPECT_FALSE(BuildAttackSweep(&m_Work, m_pAttacker.get(), 0, p));
  // An entry without node output this frame is skipped.
  m_Work.m_nBone[0] = 20;
  EXPECT_TRUE(BuildAttackSweep(&m_Work, m_pAttacker.get(), 0, p));
  // Clears this one flag and keeps the cached poses. The cast is needed because ~ widens the flag
  // to int.
  m_Entries[0]->m_wFlags &= static_cast<uint16_t>(~kEntryNodesComplete);
  EXPECT_FALSE(BuildAttackSweep(&m_Work, m_pAttacker.get(), 0, p));
}

TEST_F(AttackHits, PlayersComboResetAndGaugeDrain) {
  CActData* p = m_pTarget.get();  // not attacking
  // The player flag is what makes the pass run the combo and gauge timers for this actor.
  p->m_dwActFlags = kActFlagPlayer1;
  p->m_Charge.m_nComboCount = 7;
  SetChargeGauge(&p->m_Charge, 500.0f);
  const int32_t nLevel = p->GetChargeLevel();
  // The level picks the drain rate below, so it must stay inside the four-entry table.
  ASSERT_GE(nLevel, 0);
  ASSERT_LE(nLevel, 3);
  const float afRate[4] = {0.05f, 0.15f, 0.25f, 0.1666667f};
  // Both timers start two passes short of their limits, 300 and 1200. The first pass may change
  // neither the combo nor the gauge; the second resets the combo and drains the gauge once.
  ActComboTimerA(p) = 298.0f;
  ActComboTimerB(p) = 1198.0f;
  ProcessAttackHits(&m_Work);
  EXPECT_EQ(p->m_Charge.m_nComboCount, 7);
  EXPECT_EQ(p->m_Charge.m_fChargeGauge, 500.0f);
  ProcessAttackHits(&m_Work);
  EXPECT_EQ(p->m_Charge.m_nComboCount, 0);
  EXPECT_NEAR(p->m_Charge.m_fChargeGauge, 500.0f - afRate[nLevel], 1e-4f);
  EXPECT_EQ(ActNearestHitDist(p), 250.0f);
  // Skill 71 stops the drain.
  GiveSkill(m_abTargetSkills, 71);
  // Read after the first drain, so an unchanged gauge means the next pass took nothing.
  const float fGauge = p->m_Charge.m_fChargeGauge;
  ProcessAttackHits(&m_Work);
  EXPECT_EQ(p->m_Charge.m_fChargeGauge, fGauge);
}

}  // namespace
