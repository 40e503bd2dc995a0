// Reading the stored rows: what the 255 bytes and the 511 word stand for, the hit
// entries' windows, cues, projectile fields, the weapon-hand window and the attack-row
// test of any motion.
#include "actor/motion/act_row_access.h"

#include <gtest/gtest.h>

#include <memory>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"

namespace {

TEST(RowAccess, NextMotionOutsideTheRealMotionsIsNone) {
  S_MOTION_ROW row{};
  struct S_CASE {
    uint16_t wStored;
    int32_t nNext;
  };
  for (const S_CASE& c : {S_CASE{0, 0}, S_CASE{22, 22}, S_CASE{510, 510}, S_CASE{511, -1}, S_CASE{512, -1},
                          S_CASE{600, -1}, S_CASE{0x8000, -1}, S_CASE{0xffff, -1}}) {
    row.wNextMotion = c.wStored;
    EXPECT_EQ(GetRowNextMotion(row), c.nNext) << c.wStored;
  }
}

TEST(RowAccess, EffectCues) {
  S_MOTION_ROW row{};
  const uint16_t aCue[4][2] = {{12, 5}, {0xff, 5}, {3, 0xff}, {244, 0}};
  for (uint32_t i = 0; i < 4; ++i) {
    row.awCue[i][0] = aCue[i][0];
    row.awCue[i][1] = aCue[i][1];
  }
  const bool abPresent[5] = {true, false, false, true, false};
  for (uint32_t i = 0; i < 5; ++i) {
    uint16_t wEvent = 999;
    uint16_t wFrame = 999;
    EXPECT_EQ(GetRowEffectCue(row, i, &wEvent, &wFrame), abPresent[i]) << i;
    if (abPresent[i]) {
      EXPECT_EQ(wEvent, aCue[i][0]);
      EXPECT_EQ(wFrame, aCue[i][1]);
    } else {
      EXPECT_EQ(wEvent, 999);
    }
  }
}

TEST(RowAccess, WeaponHandWindow) {
  struct S_CASE {
    uint8_t abyBytes[3];  // row bytes 32 to 34
    float fFrame;
    uint32_t dwHand;  // with default 7
  };
  const S_CASE aCases[] = {
      // (2, 10, 255): hand 1 from frame 10 to the end.
      {{2, 10, 255}, 9.9f, 7},   {{2, 10, 255}, 10.0f, 1},  {{2, 10, 255}, 900.0f, 1},
      {{2, 10, 255}, 1000.5f, 7},
      {{1, 0, 20}, -3.0f, 0},    // a blending frame counts as 0
      {{1, 5, 20}, 20.0f, 0},    {{1, 5, 20}, 20.5f, 7},
      {{255, 0, 255}, 5.0f, 7},  // no hand
      {{3, 0, 255}, 5.0f, 7},    // not a hand
      {{1, 255, 20}, 5.0f, 7},   // no start
  };
  for (const S_CASE& c : aCases) {
    S_MOTION_ROW row{};
    for (uint32_t i = 0; i < 3; ++i) row.abyReserved1[i] = c.abyBytes[i];
    EXPECT_EQ(GetWeaponHandAt(row, c.fFrame, 7), c.dwHand)
        << int{c.abyBytes[0]} << "," << int{c.abyBytes[1]} << "," << int{c.abyBytes[2]} << " @" << c.fFrame;
  }
  // The bytes sit right after the two hands' own windows.
  S_MOTION_ROW row{};
  uint8_t* p = reinterpret_cast<uint8_t*>(&row);
  p[32] = 2;
  p[33] = 4;
  p[34] = 9;
  S_WEAPON_HAND_WINDOW window{};
  ASSERT_TRUE(GetRowWeaponHandWindow(row, &window));
  EXPECT_EQ(window.dwHand, 1u);
  EXPECT_EQ(window.fStart, 4.0f);
  EXPECT_EQ(window.fEnd, 9.0f);
}

TEST(RowAccess, HitEntryWindows) {
  struct S_CASE {
    uint8_t byVolume, byStart, byEnd;
    float fStart, fEnd;
    bool abActive[4];  // at frames 0, 5, 20, 500
  };
  const S_CASE aCases[] = {
      {3, 5, 20, 5.0f, 20.0f, {false, true, true, false}},
      {3, 255, 20, 0.0f, 20.0f, {true, true, true, false}},       // start 255 with an end: 0
      {3, 5, 255, 5.0f, 10000.0f, {false, true, true, true}},     // end 255: to the motion's end
      {3, 255, 255, 10000.0f, 10000.0f, {false, false, false, false}},  // neither: never
      {255, 0, 255, 0.0f, 10000.0f, {false, false, false, false}},      // no entry, whatever else
  };
  for (const S_CASE& c : aCases) {
    S_HIT_ENTRY entry{};
    entry.byVolumeKind = c.byVolume;
    entry.byStartFrame = c.byStart;
    entry.byEndFrame = c.byEnd;
    EXPECT_EQ(IsHitEntryPresent(entry), c.byVolume != 255);
    EXPECT_EQ(GetHitEntryStartFrame(entry), c.fStart) << int{c.byStart} << "/" << int{c.byEnd};
    EXPECT_EQ(GetHitEntryEndFrame(entry), c.fEnd) << int{c.byStart} << "/" << int{c.byEnd};
    const float afFrame[4] = {0.0f, 5.0f, 20.0f, 500.0f};
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(IsHitEntryActiveAt(entry, afFrame[i]), c.abActive[i])
          << int{c.byVolume} << " " << int{c.byStart} << "/" << int{c.byEnd} << " @" << afFrame[i];
    }
  }
  // Reaction motions are little-endian words at bytes 6 and 10.
  S_HIT_ENTRY entry{};
  uint8_t* p = reinterpret_cast<uint8_t*>(&entry);
  p[6] = 0x2a;
  p[7] = 0x01;
  p[10] = 0x2e;
  p[11] = 0x01;
  EXPECT_EQ(GetHitEntryKnockMotion(entry), 298);
  EXPECT_EQ(GetHitEntryFlinchMotion(entry), 302);
}

TEST(RowAccess, AttackRowFields) {
  S_ATTACK_ROW row{};
  row.byEntryFrame = 255;
  row.byChainFrame = 255;
  EXPECT_EQ(GetAttackEntryFrame(row, false), 0.0f);
  EXPECT_EQ(GetAttackEntryFrame(row, true), 10000.0f);
  EXPECT_EQ(GetAttackChainFrame(row), -1.0f);
  row.byEntryFrame = 12;
  row.byChainFrame = 0;
  EXPECT_EQ(GetAttackEntryFrame(row, true), 12.0f);
  EXPECT_EQ(GetAttackChainFrame(row), 0.0f);

  for (auto [byStored, nLevel] : {std::pair<uint8_t, int32_t>{0, 0}, {2, 2}, {3, 3}, {200, 3}}) {
    row.byAttackLevel = byStored;
    EXPECT_EQ(GetAttackLevel(row), nLevel) << int{byStored};
  }

  uint8_t* p = reinterpret_cast<uint8_t*>(&row);
  p[49] = 6;    // spark of entry 0
  p[50] = 255;  // entry 1: none
  EXPECT_EQ(GetAttackHitSpark(row, 0), 6);
  EXPECT_EQ(GetAttackHitSpark(row, 1), -1);
  EXPECT_EQ(GetAttackHitSpark(row, 2), -1);

  // Entry 0 strikes; entry 1 launches type 7, 10 degrees down the pitch, 5 to the yaw,
  // at a launch angle of 30.
  p[40] = 255;
  p[43] = 7;
  p[44] = 0xf6;
  p[45] = 5;
  p[52] = 30;
  S_ATTACK_PROJECTILE projectile{};
  EXPECT_FALSE(GetAttackProjectile(row, 0, &projectile));
  ASSERT_TRUE(GetAttackProjectile(row, 1, &projectile));
  EXPECT_EQ(projectile.byType, 7);
  EXPECT_EQ(projectile.cPitch, -10);
  EXPECT_EQ(projectile.cYaw, 5);
  EXPECT_EQ(projectile.byLaunchAngle, 30);
  EXPECT_FALSE(GetAttackProjectile(row, 2, &projectile));

  for (auto [byStored, dwInterval] : {std::pair<uint8_t, uint32_t>{0, 1}, {1, 1}, {2, 2}, {255, 255}}) {
    p[53] = byStored;
    EXPECT_EQ(GetAttackProjectileInterval(row), dwInterval) << int{byStored};
  }
}

TEST(RowAccess, TestAttackRowOfMotion) {
  auto pUnit = std::make_unique<CUnitMotionData>();
  for (S_ATTACK_ROW& row : pUnit->m_aAttackRows) row.adwFlags[1] = ~0u;  // the second word never answers
  pUnit->m_aAttackRows[0].adwFlags[0] = 1u << 13;    // motion 320
  pUnit->m_aAttackRows[191].adwFlags[0] = 1u << 4;   // motion 511
  CActData actor;
  actor.Activate();
  actor.m_pUnitData = pUnit.get();
  actor.m_nMotion = 0;  // the current motion does not matter
  struct S_CASE {
    int32_t nMotion;
    uint32_t dwMask;
    bool bSet;
  };
  for (const S_CASE& c : {S_CASE{320, 1u << 13, true}, S_CASE{320, 1u << 4, false}, S_CASE{511, 1u << 4, true},
                          S_CASE{511, ~(1u << 4), false}, S_CASE{319, ~0u, false}, S_CASE{512, ~0u, false},
                          S_CASE{-1, ~0u, false}}) {
    EXPECT_EQ(TestAttackRowOfMotion(&actor, c.nMotion, c.dwMask), c.bSet) << c.nMotion;
  }
  // A carried actor reads its carrier's rows; without unit data nothing is set.
  CActData carrier;
  carrier.Activate();
  auto pCarrierUnit = std::make_unique<CUnitMotionData>();
  pCarrierUnit->m_aAttackRows[10].adwFlags[0] = 1u << 2;
  carrier.m_pUnitData = pCarrierUnit.get();
  actor.m_pParent = &carrier;
  actor.m_dwActFlags |= kActFlagCarried;
  EXPECT_TRUE(TestAttackRowOfMotion(&actor, 330, 1u << 2));
  EXPECT_FALSE(TestAttackRowOfMotion(&actor, 320, 1u << 13));
  actor.m_dwActFlags = 0;
  actor.m_pUnitData = nullptr;
  EXPECT_FALSE(TestAttackRowOfMotion(&actor, 320, ~0u));
  EXPECT_EQ(GetActAttackRow(nullptr, 320), nullptr);
}

}  // namespace
