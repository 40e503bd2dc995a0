// The human actor's rules: speed limits, skills through the mount, push weights, the
// foot-IK rest, the body cylinder and the player queries.
#include "actor/kinds/act_human.h"

#include <gtest/gtest.h>

#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "actor/kinds/act_spawn.h"
#include "battle/troops/player_info.h"

namespace {

// A row's 64 flags lie in two words, so n must be below 64. Bit 40, for example, is bit 8 of the
// second word.
void SetRowBit(uint32_t (&adw)[2], uint32_t n) { adw[n >> 5] |= 1u << (n & 31); }

// The base state is an active human of act kind 3 in motion 0. Cases change one condition at a
// time from there, since kind 0 alone already alters the push weight and rests the foot IK.
class ActHumanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Human.SetOps(&g_ActHumanOps);
    m_Human.Activate();
    m_Human.m_nActKind = 3;
    m_Human.m_pUnitData = m_pUnit.get();
    m_Human.m_nMotion = 0;
  }
  // Declared before m_Human so that it is destroyed after it; the actor holds a plain pointer to
  // this data.
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CActData m_Human;
};

TEST_F(ActHumanTest, SpeedLimitsAndAdjustedSpeed) {
  EXPECT_FLOAT_EQ(m_Human.GetSpeedLimitA(), 2.0f);
  EXPECT_FLOAT_EQ(m_Human.GetSpeedLimitB(), 5.0f);
  // A running slow timer scales both limits by 0.8, from 2 to 1.6 and from 5 to 4.
  m_Human.m_fSlowTimer = 10.0f;
  EXPECT_FLOAT_EQ(m_Human.GetSpeedLimitA(), 1.6f);
  EXPECT_FLOAT_EQ(m_Human.GetSpeedLimitB(), 4.0f);
  // Read while the slow timer runs, so the sums below compare like with like: the speed-up timer
  // adds 6 and skill 7 another 5.
  const float fBase = m_Human.GetSpeedB();
  m_Human.m_aEffectTimer[kEffectTimerSpeedUp] = {100.0f, 100.0f};
  EXPECT_FLOAT_EQ(m_Human.GetSpeedBAdjusted(), fBase + 6.0f);
  uint8_t abySkills[16] = {};
  abySkills[0] = 1u << 7;
  m_Human.m_SkillBits = abySkills;
  EXPECT_FLOAT_EQ(m_Human.GetSpeedBAdjusted(), fBase + 11.0f);
  // The animals take the same limits.
  CActData wolf;
  wolf.SetOps(&g_ActWolfOps);
  wolf.Activate();
  // The time left does not matter: 1 slows as much as the human's 10 did.
  wolf.m_fSlowTimer = 1.0f;
  EXPECT_FLOAT_EQ(wolf.GetSpeedLimitB(), 4.0f);
}

// A horse that has skill 70 alone (the horse's own skill rule is the horse table's).
bool HorseHasSeventy(CActData*, uint32_t dwSkill) { return dwSkill == 70; }
TEST_F(ActHumanTest, MountSkillsComeFromTheHorse) {
  // A copy of the horse table with one entry replaced. It is static because the horse keeps using
  // it by address after the lambda has returned.
  static const S_ACT_DATA_OPS ops = [] {
    S_ACT_DATA_OPS t = g_ActHorseOps;
    t.pfnHasSkill = &HorseHasSeventy;
    return t;
  }();
  uint8_t abyRider[16] = {};
  abyRider[2 / 8] = 1u << 2;
  m_Human.m_SkillBits = abyRider;
  // Without a mount the rider's own bits decide, and they hold only skill 2.
  EXPECT_FALSE(m_Human.HasSkill(70));
  EXPECT_TRUE(m_Human.HasSkill(2));
  CActHorse horse;
  horse.Activate();
  horse.SetOps(&ops);
  m_Human.m_pMount = &horse;
  EXPECT_TRUE(m_Human.HasSkill(70));
  EXPECT_FALSE(m_Human.HasSkill(71));
  EXPECT_TRUE(m_Human.HasSkill(2));   // below 67: the rider's own
  EXPECT_FALSE(m_Human.HasSkill(3));
}

// A player's skill set holds 80 skills, an officer entry's 64: the player answers the
// skills between from its own set, the officer never reads past its entry's word.
TEST_F(ActHumanTest, PlayersAnswerSkillsPastSixtyFourFromTheirOwnSet) {
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  // The player record is global, so the changed byte is saved here and written back below. The
  // checks between are EXPECTs, which do not leave the test before that.
  const uint8_t bySaved = player.m_abSkills[66 / 8];
  player.m_abSkills[66 / 8] = static_cast<uint8_t>(1u << (66 % 8));
  ApplyPlayerParams(&m_Human, 0, false, nullptr);
  EXPECT_TRUE(m_Human.HasSkill(66));
  EXPECT_FALSE(m_Human.HasSkill(65));
  EXPECT_FALSE(m_Human.HasSkill(80));
  player.m_abSkills[66 / 8] = bySaved;

  uint8_t abyEntry[16] = {};
  // The array is long enough to hold this bit, so the false answer comes from the limit of 64 and
  // not from a clear bit.
  abyEntry[66 / 8] = static_cast<uint8_t>(1u << (66 % 8));  // past an entry's 64 bits
  CActData officer;
  officer.SetOps(&g_ActHumanOps);
  officer.Activate();
  officer.m_SkillBits = abyEntry;
  EXPECT_FALSE(officer.HasSkill(66));
}

TEST_F(ActHumanTest, SkillEightLeavesTheSlopeSpeed) {
  m_Human.m_fSlopeAngle = 0.5f;
  m_Human.m_fSlopeDirection = 0.0f;
  m_Human.m_fYaw = 0.0f;
  // With slope direction and yaw both 0 the slope changes the speed, which gives the skill below
  // something to cancel.
  EXPECT_NE(m_Human.ScaleSpeedBySlope(3.0f), 3.0f);
  uint8_t abySkills[16] = {};
  abySkills[1] = 1u << 0;  // skill 8
  m_Human.m_SkillBits = abySkills;
  EXPECT_FLOAT_EQ(m_Human.ScaleSpeedBySlope(3.0f), 3.0f);
}

TEST_F(ActHumanTest, PushWeights) {
  struct S_CASE {
    const char* pszName;
    uint32_t dwFlags;
    int32_t nKind;
    int16_t nMotion;
    uint32_t dwRowBit;  // 0: none
    uint32_t dwWeight;
  };
  // The low part names the side: 0x8 for flag 0x1, 0x4 for flag 0x2, 0x1 for neither. The high
  // part gives the state, and for row bit 16 it depends on the side too. The linked row also has
  // bit 16 and kind 0, yet gets only 0x1000000, so the link comes first.
  const S_CASE aCases[] = {
      {"player 1, row bit 16", 0x2, 3, 10, 16, 0x4 | 0x40000000},
      {"player 0, row bit 16", 0x1, 3, 10, 16, 0x8 | 0x80000000},
      {"computer, row bit 16", 0x0, 3, 10, 16, 0x1 | 0x10000000},
      {"linked", 0x1 | 0x20, 0, 10, 16, 0x8 | 0x1000000},
      {"kind 0", 0x0, 0, 10, 38, 0x1 | 0x4000000},
      {"row bit 40", 0x2, 3, 10, 40, 0x4 | 0x800000},
      {"motion 416", 0x0, 3, 416, 0, 0x1 | 0x2000000},
      {"plain", 0x1, 3, 10, 0, 0x8},
  };
  for (const S_CASE& c : aCases) {
    // Most cases share row 10, so flags from the case before are wiped first.
    m_pUnit->m_aMotionRows[c.nMotion] = {};
    if (c.dwRowBit != 0) SetRowBit(m_pUnit->m_aMotionRows[c.nMotion].adwFlags, c.dwRowBit);
    m_Human.m_dwActFlags = c.dwFlags;
    m_Human.m_nActKind = c.nKind;
    m_Human.m_nMotion = c.nMotion;
    EXPECT_EQ(m_Human.GetPushWeight(), c.dwWeight) << c.pszName;
  }
}

TEST_F(ActHumanTest, FootIkRests) {
  m_pUnit->m_aMotionRows[10] = {};
  m_Human.m_nMotion = 10;
  EXPECT_FALSE(m_Human.IsIKSuppressed());
  for (uint32_t dwBit : {14u, 16u, 17u, 18u}) {
    // Cleared on each pass, so every bit has to rest the IK by itself.
    m_pUnit->m_aMotionRows[10] = {};
    SetRowBit(m_pUnit->m_aMotionRows[10].adwFlags, dwBit);
    EXPECT_TRUE(m_Human.IsIKSuppressed()) << dwBit;
  }
  m_pUnit->m_aMotionRows[10] = {};
  for (int16_t n : {int16_t{64}, int16_t{65}, int16_t{66}, int16_t{360}, int16_t{361}}) {
    m_Human.m_nMotion = n;
    EXPECT_TRUE(m_Human.IsIKSuppressed()) << n;
  }
  // Back to a motion that does not rest the IK, leaving kind 0 as the only cause; the kind is then
  // restored in the same way before the ground check.
  m_Human.m_nMotion = 10;
  m_Human.m_nActKind = 0;
  EXPECT_TRUE(m_Human.IsIKSuppressed());
  m_Human.m_nActKind = 3;
  m_Human.m_bGroundAttribute = 1;  // sliding ground
  EXPECT_TRUE(m_Human.IsIKSuppressed());
  // The reported kind is 6 although m_nActKind is 3: the two are separate values.
  EXPECT_EQ(m_Human.GetKind(), 6u);
}

TEST_F(ActHumanTest, BodyVolume) {
  m_Human.SetPosition(10.0f, 20.0f, 30.0f, 1.0f);
  S_BODY_SHAPE shape{};
  m_Human.GetBodyVolume(&shape);
  // The height of 160 gives the 80 that is taken off the position's 20 below, so the centre's
  // second coordinate is -60.
  EXPECT_FLOAT_EQ(shape.fHeight, 160.0f);
  EXPECT_FLOAT_EQ(shape.fHalfWidth, 50.0f);
  EXPECT_FLOAT_EQ(shape.fHalfLength, 0.0f);
  EXPECT_EQ(shape.byValid, 0);
  EXPECT_FLOAT_EQ(shape.vCentre[0], 10.0f);
  // No motion playing: node 1 at height 0, the base half a body below the position.
  EXPECT_FLOAT_EQ(shape.vCentre[1], 20.0f - 80.0f);
  EXPECT_FLOAT_EQ(shape.vCentre[2], 30.0f);
  // The same 50 at different angles is what makes the body round.
  for (float fAngle : {0.0f, 1.0f, -2.0f}) {
    EXPECT_FLOAT_EQ(m_Human.GetBodyParamB(fAngle), 50.0f);
    EXPECT_FLOAT_EQ(m_Human.GetBodyParamC(fAngle), 50.0f);
  }
}

// A horse table whose body volume marks the record, to see a rider hand over to it.
void MarkShape(CActData*, S_BODY_SHAPE* pShape) { pShape->fYaw = 7.0f; }
TEST_F(ActHumanTest, RiderWithoutAPosedModelTakesTheHorsesVolume) {
  static const S_ACT_DATA_OPS ops = [] {
    S_ACT_DATA_OPS t = g_ActHorseOps;
    t.pfnGetBodyVolume = &MarkShape;
    return t;
  }();
  CActHorse horse;
  horse.Activate();
  horse.SetOps(&ops);
  m_Human.m_pMount = &horse;
  // Starts zeroed, so a yaw of 7 can only come from MarkShape in the horse's table.
  S_BODY_SHAPE shape{};
  m_Human.GetBodyVolume(&shape);
  EXPECT_FLOAT_EQ(shape.fYaw, 7.0f);
}

TEST_F(ActHumanTest, PlayerQueries) {
  struct S_CASE {
    uint32_t dwFlags;
    uint32_t dwIndex;
    bool bPlayer;
  };
  // Flag 0x1 is looked at first, so 0x3 still gives player 0. With neither flag the index is 2,
  // one past the two players, and the actor is not player controlled.
  for (const S_CASE& c : {S_CASE{0x3, 0, true}, S_CASE{0x1, 0, true}, S_CASE{0x2, 1, true}, S_CASE{0x0, 2, false}}) {
    m_Human.m_dwActFlags = c.dwFlags;
    EXPECT_EQ(m_Human.GetPlayerIndex(), c.dwIndex) << c.dwFlags;
    EXPECT_EQ(m_Human.IsPlayerControlled() != 0, c.bPlayer) << c.dwFlags;
  }
}

}  // namespace
