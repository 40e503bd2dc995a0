// The unit-class mapping, the tactic shot count, the two-word flag tests, the free-slot
// search, and the gauge edge cases run through the life and charge operations.
#include "actor/core/act_gauges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "actor/core/act_base.h"
#include "actor/core/act_life.h"
#include "actor/action_mgr.h"

namespace {

// Classes without a row of their own come out as kind 6, and so do the out-of-range inputs -1 and
// 255. The mapping is not one to one: classes 9 and 10 both give kind 9.
TEST(ActGaugesTest, UnitClassToActorKind) {
  struct Case {
    int32_t nClass;
    int32_t nKind;
  } const cases[] = {
      {12, 10}, {13, 11}, {14, 12}, {15, 13}, {16, 14},  // siege engines
      {9, 9},   {10, 9},  {11, 8},                       // tiger, wolf
      {5, 0},   {4, 1},   {6, 2},   {7, 3},   {8, 5},    // humans
      {0, 6},   {3, 6},   {17, 6},  {59, 6},  {255, 6}, {-1, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(MapUnitClassToActorKind(c.nClass), c.nKind) << "class " << c.nClass;
}

// The finite rows fit factor times radius over 500, cut to a whole number: 2 x 1000 / 500 is 4,
// and 999 / 500 is 1.998, which gives 1. Converting NaN or infinity straight to an integer is
// undefined in C++, so the last rows pin the bounds: 1 below, the largest int32_t above.
TEST(ActGaugesTest, TacticShotCount) {
  struct Case {
    int16_t nFactor;
    float fRadius;
    int32_t nShots;
  } const cases[] = {
      {2, 1000.0f, 4},  // a volley
      {2, 2000.0f, 8},  // with the wider radius
      {1, 500.0f, 1},   {1, 1500.0f, 3}, {1, 999.0f, 1},  // truncated
      {1, 100.0f, 1},   {0, 1000.0f, 1}, {-4, 1000.0f, 1},  // at least one
      {1, std::numeric_limits<float>::quiet_NaN(), 1},
      {1, -std::numeric_limits<float>::infinity(), 1},
      {32767, std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetTacticShotCount(c.nFactor, c.fRadius), c.nShots) << c.nFactor << " x " << c.fRadius;
  }
}

TEST(ActGaugesTest, FlagMaskTestsAndTheStateFlags) {
  struct Case {
    uint32_t adwWords[2];
    // Mask A belongs to word 0 and mask B to word 1. The second row has bit 0x10 in word 0 but
    // asks for it through mask B, so it must fail. One shared bit is enough, and zero masks match
    // nothing.
    uint32_t dwMaskA, dwMaskB;
    bool bAny;
  } const cases[] = {
      {{0x10, 0}, 0x10, 0, true},    {{0x10, 0}, 0x20, 0x10, false}, {{0, 0x10}, 0x10, 0x10, true},
      {{0, 0x10}, 0x10, 0, false},   {{~0u, ~0u}, 0, 0, false},      {{0x80000000u, 0}, 0x80000001u, 0, true},
      {{0, 0}, ~0u, ~0u, false},
  };
  CActData actor;
  for (const Case& c : cases) {
    EXPECT_EQ(TestFlagMasks(c.adwWords, c.dwMaskA, c.dwMaskB), c.bAny);
    // The actor's own test must agree with the free function on the same two words, so each row is
    // run through both.
    actor.m_adwStateFlags[0] = c.adwWords[0];
    actor.m_adwStateFlags[1] = c.adwWords[1];
    EXPECT_EQ(actor.TestStateFlags(c.dwMaskA, c.dwMaskB), c.bAny);
  }

  const uint32_t adwBit20[2] = {1u << 20, 0};
  const uint32_t adwBit21[2] = {1u << 21, 0};
  const uint32_t adwSecondWord[2] = {0, (1u << 20) | (1u << 21)};
  // An index of 0 looks at bit 20, while 1 and 7 look at bit 21. The same bits in the second word
  // must not count.
  EXPECT_TRUE(TestFlagMaskLow(adwBit20, 0));
  EXPECT_FALSE(TestFlagMaskLow(adwBit20, 1));
  EXPECT_TRUE(TestFlagMaskLow(adwBit21, 7));
  EXPECT_FALSE(TestFlagMaskLow(adwBit21, 0));
  EXPECT_FALSE(TestFlagMaskLow(adwSecondWord, 0));
  EXPECT_FALSE(TestFlagMaskLow(adwSecondWord, 1));
}

TEST(ActGaugesTest, FreeSlotOfTheCarriedGroups) {
  CActionMgr mgr;
  EXPECT_EQ(FindFreeSlot(mgr.m_aCrewGroups), &mgr.m_aCrewGroups[0]);
  mgr.m_aCrewGroups[0].bInUse = 1;
  mgr.m_aCrewGroups[1].bInUse = 1;
  EXPECT_EQ(FindFreeSlot(mgr.m_aCrewGroups), &mgr.m_aCrewGroups[2]);
  for (S_CARRIED_GROUP& group : mgr.m_aCrewGroups) group.bInUse = 1;
  EXPECT_EQ(FindFreeSlot(mgr.m_aCrewGroups), nullptr);
  // Freeing just the last slot shows that the search runs to the end of the array and stops there.
  mgr.m_aCrewGroups[kCarriedGroupCount - 1].bInUse = 0;
  EXPECT_EQ(FindFreeSlot(mgr.m_aCrewGroups), &mgr.m_aCrewGroups[kCarriedGroupCount - 1]);
}

// The gauge and life edge cases, through the actor's life and charge operations.
TEST(ActGaugesTest, GaugeAndLifeEdgeCases) {
  struct ChargeCase {
    const char* name;
    float fValue;
    int8_t cMaxLevel;
    int16_t nChain;
    uint32_t dwClass;
    float fAmount;  // 0: drop one level instead
    float fWant;
    int8_t cWantLevel;
  } const charges[] = {
      {"900 + 30 x 8 capped", 900.0f, 3, 0, 2, 30.0f, 1000.0f, 3},
      {"maximum level 2 caps at 949", 960.0f, 2, 0, 0, 1.0f, 949.0f, 2},
      {"700 drops to 263.6", 700.0f, 3, 0, 0, 0.0f, 100.0f + 300.0f / 550.0f * 300.0f, 1},
      {"chain 500 multiplies by 5", 0.0f, 3, 500, kChargeClassChain, 20.0f, 100.0f, 1},
      {"chain 499 multiplies by 4", 0.0f, 3, 499, kChargeClassChain, 20.0f, 80.0f, 0},
  };
  for (const ChargeCase& c : charges) {
    SCOPED_TRACE(c.name);
    // The level starts at 0 whatever the value is, so a wanted level above 0 can come only from
    // the operation working it out again.
    S_CHARGE_GAUGE_BLOCK gauge{c.fValue, c.cMaxLevel, 0, c.nChain};
    if (c.fAmount == 0.0f) {
      DropChargeLevel(&gauge);
    } else {
      AddChargeGauge(&gauge, c.dwClass, c.fAmount);
    }
    EXPECT_NEAR(gauge.m_fChargeGauge, c.fWant, 1e-3f);
    EXPECT_EQ(gauge.m_cCharge, c.cWantLevel);
  }

  for (const bool bKeepOne : {true, false}) {
    // Five points of life take a hit of 10. The return value reports going down, so it is the
    // opposite of keep-one here.
    S_LIFE_BLOCK life{200.0f, 5.0f, 5.0f};
    EXPECT_EQ(ApplyToLifeBlock(&life, -10.0f, bKeepOne), !bKeepOne);
    EXPECT_EQ(life.m_fLife, bKeepOne ? 1.0f : 0.0f);
  }
}

}  // namespace
