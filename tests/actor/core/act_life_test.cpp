// Life, the Ravok and charge gauges, attack and defence power by difficulty, and the
// actor rules built on them (side, state class, attack bonus, defeat).
#include "actor/core/act_life.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/services/actor_ai_services.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/launch_solvers.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"

namespace {

// --- the blocks -----------------------------------------------------------------------------

struct LifeCase {
  const char* name;
  // The block itself is filled in another order, maximum first and then life, so the test body
  // swaps these two.
  float life, max, amount;
  bool keepOne;
  float wantLife, wantPrev;
  bool wantDown;
};

// An actor with less than one point counts as down already, and the call then leaves the block
// untouched. With a maximum of 0.5 and a raw life of 2 the call still runs: the previous life
// becomes 0.5, and keep-one cannot lift the life above that maximum.
TEST(LifeBlockTest, DamageHealAndKeepOne) {
  const LifeCase cases[] = {
      {"plain hit", 150, 200, -50, false, 100, 150, false},
      {"heal capped at the maximum", 150, 200, 80, false, 200, 150, false},
      {"down without keep-one", 5, 200, -10, false, 0, 5, true},
      {"keep-one stops at 1", 5, 200, -10, true, 1, 5, false},
      {"keep-one with a maximum below 1", 2, 0.5f, -10, true, 0.5f, 0.5f, false},
      // The previous life is the life clamped to the maximum, not the raw value.
      {"pre-hit life clamped", 260, 200, -100, false, 160, 200, false},
      {"already down: nothing", 0.5f, 200, -10, false, 0.5f, 7, false},
  };
  for (const LifeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous life starts at 7, a value no calculation here produces, so the last row can
    // tell an untouched field from a rewritten one.
    S_LIFE_BLOCK life{c.max, c.life, 7.0f};
    EXPECT_EQ(ApplyToLifeBlock(&life, c.amount, c.keepOne), c.wantDown);
    EXPECT_FLOAT_EQ(life.m_fLife, c.wantLife);
    EXPECT_FLOAT_EQ(life.m_fLifePrev, c.wantPrev);
  }
}

// Levels 1, 2 and 3 begin at 100, 400 and 950, each threshold included. The cap for a lower
// maximum level sits one point under the next threshold, for example 949 for level 2, so the value
// cannot reach a level that the actor may not have.
TEST(ChargeGaugeTest, LevelsThresholdsAndCaps) {
  struct Case {
    float value;
    int8_t maxLevel;
    int8_t wantLevel;
  } const cases[] = {{99.9f, 3, 0}, {100, 3, 1}, {399, 3, 1}, {400, 3, 2}, {949, 3, 2}, {950, 3, 3},
                     {1000, 3, 3},  {960, 2, 2}, {500, 0, 0},  {500, 9, 2},  {500, -4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    S_CHARGE_GAUGE_BLOCK g{0.0f, c.maxLevel, 0, 0};
    // The level is limited by the maximum as well as by the value: 500 reaches level 2 with a
    // maximum of 3 or 9, but stays at 0 with a maximum of 0 or -4.
    SetChargeGauge(&g, c.value);
    EXPECT_EQ(g.m_cCharge, c.wantLevel);
  }
  // Caps: maximum level 3 at 1000, 2 at 949, 1 at 399, 0 at 99; a corrupt maximum is
  // clamped before it indexes the thresholds.
  for (auto [cMax, fCap] : {std::pair<int8_t, float>{3, 1000}, {2, 949}, {1, 399}, {0, 99}, {100, 1000}, {-100, 99}}) {
    S_CHARGE_GAUGE_BLOCK g{0.0f, cMax, 0, 0};
    EXPECT_FLOAT_EQ(GetChargeGaugeCap(g), fCap) << int(cMax);
  }
  // 900 + 30 × 8 capped at 1000; with maximum level 2 a value of 960 falls to the cap.
  S_CHARGE_GAUGE_BLOCK g{900.0f, 3, 2, 0};
  AddChargeGauge(&g, 2, 30.0f);
  EXPECT_FLOAT_EQ(g.m_fChargeGauge, 1000.0f);
  EXPECT_EQ(g.m_cCharge, 3);
  S_CHARGE_GAUGE_BLOCK g2{960.0f, 2, 2, 0};
  // The gain is 1 x 2, which would make 962. The cap is applied to the result, so even a positive
  // amount can lower a value that starts above it.
  AddChargeGauge(&g2, 0, 1.0f);
  EXPECT_FLOAT_EQ(g2.m_fChargeGauge, 949.0f);
  EXPECT_EQ(g2.m_cCharge, 2);
  // Losses are not multiplied and stop at 0.
  S_CHARGE_GAUGE_BLOCK g3{50.0f, 3, 0, 0};
  AddChargeGauge(&g3, 4, -80.0f);
  EXPECT_FLOAT_EQ(g3.m_fChargeGauge, 0.0f);
}

TEST(ChargeGaugeTest, GainFactorsByClassAndChain) {
  // The factor doubles with each class: 2 for class 0, then 4, 8 and so on up to 32 for class 4.
  // These classes are separate from the chain class below, whose factor comes from the hit count.
  EXPECT_FLOAT_EQ(GetChargeGainFactor(0, 0), 2.0f);
  EXPECT_FLOAT_EQ(GetChargeGainFactor(4, 0), 32.0f);
  struct Case {
    int16_t chain;
    // Each step begins at its round number: 49 hits still give 1.0 and 50 give 1.5. The steps are
    // uneven, as 499 hits give 4.0 and 500 jump to 5.0. A negative count is treated like 0.
    float factor;
  } const cases[] = {{0, 1.0f},   {49, 1.0f},  {50, 1.5f},  {60, 1.5f},  {100, 2.0f}, {150, 2.5f},
                     {200, 3.0f}, {300, 3.5f}, {400, 4.0f}, {499, 4.0f}, {500, 5.0f}, {-3, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(GetChargeGainFactor(kChargeClassChain, c.chain), c.factor) << c.chain;
}

TEST(ChargeGaugeTest, DropMapsTheValueIntoTheBandBelow) {
  S_CHARGE_GAUGE_BLOCK g{700.0f, 3, 2, 0};
  DropChargeLevel(&g);
  // 700 lies 300 into the level 2 band, which is 550 wide (400 to 950). The same share of the
  // level 1 band, 300 wide from 100, gives about 263.6.
  EXPECT_NEAR(g.m_fChargeGauge, 100.0f + 300.0f / 550.0f * 300.0f, 1e-3f);
  EXPECT_EQ(g.m_cCharge, 1);
  S_CHARGE_GAUGE_BLOCK low{250.0f, 3, 1, 0};
  DropChargeLevel(&low);
  // 250 is halfway through the level 1 band from 100 to 400, so it lands halfway through the band
  // from 0 to 100.
  EXPECT_NEAR(low.m_fChargeGauge, 50.0f, 1e-3f);
  S_CHARGE_GAUGE_BLOCK none{60.0f, 3, 0, 0};
  DropChargeLevel(&none);
  // Level 0 has no band below it, so the drop empties the gauge.
  EXPECT_EQ(none.m_fChargeGauge, 0.0f);
}

// The return value is true on the call that fills the gauge and false when it was full before, so
// a caller can use it as a one-time signal. A gain counts double before any skill.
TEST(RavokGaugeTest, ScalingSkillsAndTheFullSignal) {
  float fGauge = 500.0f;
  EXPECT_FALSE(AddRavokGauge(&fGauge, 500.0f, 10.0f, false, false)) << "full gauge + positive";
  EXPECT_EQ(fGauge, 500.0f);
  fGauge = 0.0f;
  EXPECT_TRUE(AddRavokGauge(&fGauge, 500.0f, 250.0f, false, false)) << "250 adds 500";
  EXPECT_EQ(fGauge, 500.0f);
  fGauge = 0.0f;
  // 100 is doubled to 200 and then raised by half to 300.
  AddRavokGauge(&fGauge, 500.0f, 100.0f, true, false);
  EXPECT_FLOAT_EQ(fGauge, 300.0f) << "skill 1: x1.5";
  fGauge = 300.0f;
  // A loss has no doubling of its own. The skill makes 200 out of 100 here, leaving 300 - 200 =
  // 100.
  AddRavokGauge(&fGauge, 500.0f, -100.0f, false, true);
  EXPECT_FLOAT_EQ(fGauge, 100.0f) << "skill 61 doubles a loss";
  AddRavokGauge(&fGauge, 500.0f, -1000.0f, false, false);
  EXPECT_EQ(fGauge, 0.0f);
}

// The arguments are mode, difficulty, own value and the players' value. The last one is true for
// attack, whose scaled result stops at 1000. Mode 0 returns the own 1200 as it is, so the cap is
// part of the scaling and not a limit on the stored value.
TEST(PowerTest, DifficultyFactorsAndTheCap) {
  EXPECT_FLOAT_EQ(ScalePower(4, 4, 1000.0f, 0.0f, true), 1000.0f) << "mode 4 at difficulty 4 is capped";
  // 500 x 1.15 is 575. Mode 4 scales the actor's own value, so the players' value of 0 has no
  // effect.
  EXPECT_FLOAT_EQ(ScalePower(4, 2, 500.0f, 0.0f, true), 575.0f);
  EXPECT_FLOAT_EQ(ScalePower(0, 4, 1200.0f, 0.0f, true), 1200.0f) << "mode 0 keeps the own value";
  // 200 x 1.05 is 210, and the own value of 50 plays no part. Modes 2 and 3 below take the
  // players' value in the same way.
  EXPECT_FLOAT_EQ(ScalePower(1, 0, 50.0f, 200.0f, true), 210.0f) << "mode 1 from the players' value";
  EXPECT_FLOAT_EQ(ScalePower(3, 3, 50.0f, 200.0f, false), 800.0f);
  EXPECT_FLOAT_EQ(ScalePower(2, 99, 50.0f, 100.0f, false), 280.0f) << "difficulty clamped to 4";
  EXPECT_FLOAT_EQ(ScalePower(7, 2, 321.0f, 100.0f, true), 321.0f) << "unknown mode: own value";
  EXPECT_EQ(GetCounterChance(3), 750);
  EXPECT_EQ(GetCounterChance(0), 0);
}

// --- the actor operations ------------------------------------------------------------------

// An activated officer (actor number 12) in a battle whose officer entry 12 belongs to
// unit 40 of troop 7 (charge class 1) on side 1.
class ActLifeTest : public ::testing::Test {
 protected:
  // The battle state is filled but not handed over yet, so each test starts outside a battle until
  // it calls EnterBattle. The officer number and kind are set after Activate, an order the tests
  // repeat whenever they activate the actor again.
  void SetUp() override {
    m_pState = std::make_unique<CBattleState>();
    // Troop lookups follow this chain: officer entry 12 names unit 40, the unit names troop 7, and
    // the troop holds the class. Changing one link in a test redirects or breaks the lookup.
    m_pState->m_OfficerEntry[12].m_dwUnit = 40;
    m_pState->m_OfficerEntry[12].m_dwSide = 1;
    m_pState->m_Unit[40].m_dwTroop = 7;
    m_pState->m_Troop[7].m_dwLevel = 1;
    m_pState->m_Side[1].m_dwHostileMask = 0x5;
    m_pActor = std::make_unique<CActData>();
    m_pActor->SetOps(GetActKindOps(kActKindOfficer));
    m_pActor->Activate();
    m_pActor->m_nOfficer = 12;
    m_pActor->m_nActKind = 6;
  }
  // These settings are global and would leak into the next test. The battle state pointer must be
  // cleared here because the fixture frees the state soon afterwards.
  void TearDown() override {
    SetActBattleState(nullptr);
    SetActBattleRunning(false);
    GetGameModeState().m_dwFlags = 0;
    GetGameModeState().m_nDifficulty = 0;
  }
  // The fixture keeps ownership; the actor code gets a plain pointer.
  void EnterBattle() { SetActBattleState(m_pState.get()); }

  std::unique_ptr<CBattleState> m_pState;
  std::unique_ptr<CActData> m_pActor;
};

// Later tests count on these starting values: a hit of 150 leaves 50 points, and the Ravok gauge
// has to be emptied before a gain can show.
TEST_F(ActLifeTest, AResetActorHasFullLifeAndGauge) {
  EXPECT_EQ(m_pActor->m_Life.m_fLife, 200.0f);
  EXPECT_EQ(m_pActor->m_Life.m_fLifeMax, 200.0f);
  EXPECT_EQ(m_pActor->m_fRavokGauge, 500.0f);
  EXPECT_EQ(m_pActor->m_fRavokGaugeMax, 500.0f);
  EXPECT_EQ(m_pActor->m_Charge.m_fChargeGauge, 0.0f);
  EXPECT_EQ(m_pActor->m_Charge.m_cCharge, 0);
  EXPECT_EQ(m_pActor->m_Charge.m_cChargeMax, 3);
  EXPECT_EQ(m_pActor->GetChargeLevel(), 0);
}

TEST_F(ActLifeTest, AWolfOrTigerStaysAtOneAndMarksItsOfficerEntry) {
  EnterBattle();
  for (int32_t nKind : {kActKindWolf, kActKindTiger}) {
    SCOPED_TRACE(nKind);
    m_pState->m_OfficerEntry[12].m_byFlags = S_OFFICER_ENTRY::kFlagMarked;
    // Activating again restores the 200 points, so the second kind does not start from the single
    // point left by the first.
    m_pActor->Activate();
    m_pActor->m_nOfficer = 12;
    m_pActor->m_nActKind = nKind;
    // 200 - 150 leaves 50, so the limit is not reached and the entry must not be marked. The next
    // hit would take the life below 1; it is held there and the mark is set.
    EXPECT_FALSE(m_pActor->ApplyLifeDamage(-150.0f, false));
    EXPECT_EQ(m_pState->m_OfficerEntry[12].m_byFlags, S_OFFICER_ENTRY::kFlagMarked) << "50 left: not yet";
    EXPECT_FALSE(m_pActor->ApplyLifeDamage(-500.0f, false));
    EXPECT_EQ(m_pActor->m_Life.m_fLife, 1.0f);
    EXPECT_EQ(m_pState->m_OfficerEntry[12].m_byFlags, S_OFFICER_ENTRY::kFlagMarked | S_OFFICER_ENTRY::kFlagLifeDownToOne)
        << "bit 4 set, the others kept";
  }
  // Any other kind goes down and leaves the entry alone.
  m_pState->m_OfficerEntry[12].m_byFlags = 0;
  m_pActor->Activate();
  m_pActor->m_nOfficer = 12;
  m_pActor->m_nActKind = 6;
  EXPECT_TRUE(m_pActor->ApplyLifeDamage(-500.0f, false));
  EXPECT_EQ(m_pState->m_OfficerEntry[12].m_byFlags, 0);
  // Outside a battle a wolf still keeps one point, with no entry to mark.
  SetActBattleState(nullptr);
  m_pActor->Activate();
  m_pActor->m_nActKind = kActKindWolf;
  EXPECT_FALSE(m_pActor->ApplyLifeDamage(-500.0f, false));
  EXPECT_EQ(m_pActor->m_Life.m_fLife, 1.0f);
}

TEST_F(ActLifeTest, TheRavokGaugeStopsOnceTheBattleIsOver) {
  m_pActor->m_fRavokGauge = 0.0f;
  // 250 counts double and fills the gauge to 500, which is what makes the call return true.
  EXPECT_TRUE(m_pActor->AddGaugeValue(250.0f));
  EXPECT_EQ(m_pActor->m_fRavokGauge, 500.0f);
  EXPECT_FALSE(m_pActor->AddGaugeValue(10.0f)) << "already full";
  SetActBattleRunning(true);
  GetGameModeState().m_dwFlags = kGameModeFlagBattleOver;
  // Once the battle is over the gauge is frozen in both directions, so a loss is refused too. The
  // flag counts only while a battle is running.
  EXPECT_FALSE(m_pActor->AddGaugeValue(-100.0f));
  EXPECT_EQ(m_pActor->m_fRavokGauge, 500.0f);
  SetActBattleRunning(false);  // a menu scene: the flag is not read
  m_pActor->AddGaugeValue(-100.0f);
  EXPECT_EQ(m_pActor->m_fRavokGauge, 400.0f);
  // The actor's skills through its skill operation: 1 raises a gain, 61 doubles a loss.
  uint8_t abySkills[8] = {0x02, 0, 0, 0, 0, 0, 0, 0x20};
  // Skill numbers are bit numbers, eight to a byte: 0x02 in byte 0 is skill 1, and 0x20 in byte 7
  // is 7 x 8 + 5 = 61.
  m_pActor->m_SkillBits = abySkills;
  m_pActor->m_fRavokGauge = 0.0f;
  // 50 x 2 x 1.5 gives 150, and the loss of 50 after it is doubled to 100.
  m_pActor->AddGaugeValue(50.0f);
  EXPECT_FLOAT_EQ(m_pActor->m_fRavokGauge, 150.0f);
  m_pActor->AddGaugeValue(-50.0f);
  EXPECT_FLOAT_EQ(m_pActor->m_fRavokGauge, 50.0f);
}

TEST_F(ActLifeTest, ChargeGainClassAndTheHeldLevel) {
  // Outside a battle: the chain rule; 60 hits multiply by 1.5.
  m_pActor->m_Charge.m_nComboCount = 60;
  m_pActor->ChargeGaugeUnlessSpecial(100.0f);
  EXPECT_FLOAT_EQ(m_pActor->m_Charge.m_fChargeGauge, 150.0f);
  EXPECT_EQ(m_pActor->m_Charge.m_cCharge, 1);
  // In a battle the officer's troop class 1 multiplies by 4.
  EnterBattle();
  EXPECT_EQ(GetChargeGainClass(m_pActor.get()), 1u);
  // 150 + 200 x 4 is exactly 950, the first value of level 3.
  m_pActor->ChargeGaugeUnlessSpecial(200.0f);
  EXPECT_FLOAT_EQ(m_pActor->m_Charge.m_fChargeGauge, 950.0f);
  EXPECT_EQ(m_pActor->m_Charge.m_cCharge, 3);
  // A player-controlled actor, a number of 150 or more, or a unit without a troop: the chain rule.
  m_pState->m_Troop[7].m_dwLevel = 9;
  EXPECT_EQ(GetChargeGainClass(m_pActor.get()), 4u) << "a class beyond the table is held at its end";
  // From here one link of the lookup is spoiled at a time: the officer number, then the troop,
  // then the unit. Each time the answer is the chain rule, not a failure.
  m_pActor->m_nOfficer = 160;
  EXPECT_EQ(GetChargeGainClass(m_pActor.get()), kChargeClassChain);
  m_pActor->m_nOfficer = 12;
  m_pState->m_Unit[40].m_dwTroop = 80;
  EXPECT_EQ(GetChargeGainClass(m_pActor.get()), kChargeClassChain);
  m_pState->m_OfficerEntry[12].m_dwUnit = 300;
  EXPECT_EQ(GetChargeGainClass(m_pActor.get()), kChargeClassChain);

  // The full-charge timer or the special state (kind 1) hold level 3 and stop charging.
  SetChargeGauge(&m_pActor->m_Charge, 0.0f);
  // A running timer overrides the level without touching the gauge, which stays at 0 while the
  // reported level is 3.
  m_pActor->m_aEffectTimer[kEffectTimerFullCharge].fTime = 10.0f;
  EXPECT_EQ(m_pActor->GetChargeLevel(), 3);
  m_pActor->ChargeGaugeUnlessSpecial(100.0f);
  EXPECT_EQ(m_pActor->m_Charge.m_fChargeGauge, 0.0f);
  m_pActor->m_aEffectTimer[kEffectTimerFullCharge].fTime = 0.0f;
  m_pActor->m_aEffectTimer[kEffectTimerSpecial].fTime = 10.0f;
  // The special timer alone is not enough. With mode 2 the level still comes from the empty gauge.
  m_pActor->m_nSpecialMode = 2;
  EXPECT_TRUE(m_pActor->IsSpecialStateOf(2));
  EXPECT_EQ(m_pActor->GetChargeLevel(), 0) << "special state of another kind";
  m_pActor->m_nSpecialMode = 1;
  EXPECT_EQ(m_pActor->GetChargeLevel(), 3);
}

TEST_F(ActLifeTest, PowerByModeAndDifficulty) {
  GetGameModeState().m_nDifficulty = 4;
  m_pActor->m_fAttack = 1000.0f;
  m_pActor->m_fDefense = 300.0f;
  m_pActor->m_cPowerMode = 4;
  // Mode 4 at difficulty 4 multiplies by 1.2. That takes the attack to 1200, which the cap brings
  // back to 1000, and the defence to 360.
  EXPECT_FLOAT_EQ(m_pActor->GetAttackPower(), 1000.0f) << "not 1,200";
  EXPECT_FLOAT_EQ(m_pActor->GetDefencePower(), 360.0f);
  m_pActor->m_cPowerMode = 0;
  EXPECT_FLOAT_EQ(m_pActor->GetAttackPower(), 1000.0f);
}

TEST_F(ActLifeTest, SideAndSideRecordValue) {
  EXPECT_EQ(CActData::DataGetSide(m_pActor.get(), 9), 9u) << "outside a battle: the default";
  EXPECT_EQ(CActData::DataGetSideRecordValue(m_pActor.get(), 9), 9u);
  EnterBattle();
  EXPECT_EQ(CActData::DataGetSide(m_pActor.get(), 9), 1u);
  EXPECT_EQ(CActData::DataGetSideRecordValue(m_pActor.get(), 9), 0x5u);
  // In a battle the two calls differ for an officer number without an entry: the side falls back
  // to the caller's default, the record value to 0. The default stands in for the record value
  // outside a battle.
  m_pActor->m_nOfficer = 200;
  EXPECT_EQ(CActData::DataGetSide(m_pActor.get(), 9), 9u);
  EXPECT_EQ(CActData::DataGetSideRecordValue(m_pActor.get(), 9), 0u);
  m_pActor->m_nOfficer = 12;
  m_pState->m_OfficerEntry[12].m_dwSide = 3;
  EXPECT_EQ(CActData::DataGetSideRecordValue(m_pActor.get(), 9), 0u) << "an entry without a side";
}

TEST_F(ActLifeTest, SkillsStateClassBonusAndChargeFeature) {
  uint8_t abySkills[8] = {0x02, 0, 0, 0, 0, 0, 0, 0x20};
  m_pActor->m_SkillBits = abySkills;
  EXPECT_TRUE(CActData::DataHasSkill(m_pActor.get(), 1));
  EXPECT_TRUE(CActData::DataHasSkill(m_pActor.get(), 61));
  EXPECT_FALSE(CActData::DataHasSkill(m_pActor.get(), 8));
  EXPECT_FALSE(CActData::DataHasSkill(m_pActor.get(), 200)) << "beyond the set";

  auto pData = std::make_unique<CUnitMotionData>();
  m_pActor->m_pUnitData = pData.get();
  // Attack rows are found from the motion number: 330 reads row 10 and, in a later test, 321 reads
  // row 1, so the rows start at motion 320.
  m_pActor->m_nMotion = 330;
  S_ATTACK_ROW& row = pData->m_aAttackRows[10];
  row.byAttackLevel = 1;
  EXPECT_EQ(CActData::DataGetStateClass(m_pActor.get()), 1u) << "the row's attack level decides";
  // With attack level 3 the decision passes on to the actor's flags and the row's bits. Class 3 is
  // the answer when nothing allows the stored class.
  row.byAttackLevel = 3;
  m_pActor->m_dwActFlags = kActFlagRavokA;
  EXPECT_EQ(CActData::DataGetStateClass(m_pActor.get()), 0u);
  m_pActor->m_dwActFlags = 0;
  m_pActor->m_dwStateClass = 2;
  EXPECT_EQ(CActData::DataGetStateClass(m_pActor.get()), 3u) << "row without bit 29";
  row.adwFlags[0] = 1u << 29;
  EXPECT_EQ(CActData::DataGetStateClass(m_pActor.get()), 3u) << "not charged";
  // 960 is above the level 3 threshold of 950. Bit 29 lets the stored class through only at that
  // level.
  SetChargeGauge(&m_pActor->m_Charge, 960.0f);
  EXPECT_EQ(CActData::DataGetStateClass(m_pActor.get()), 2u) << "level 3: the stored class";

  // Bonus: bit 27 gives 100; bit 4 on a variant-0 weapon adds 50 a level.
  m_pActor->m_abHeldObject[1] = 3;  // class 1, variant 0
  row.adwFlags[0] = (1u << 27) | (1u << 4);
  float fScale = 0.0f;
  float fBonus = -1.0f;
  m_pActor->GetAttackBonus(0, &fScale, &fBonus);
  EXPECT_EQ(fScale, 1.0f);
  EXPECT_EQ(fBonus, 100 + 3 * 50);
  // The row keeps bit 10 from here on, so the bow below can get no more than the flat 100.
  row.adwFlags[0] |= 1u << 10;
  m_pActor->GetAttackBonus(0, &fScale, &fBonus);
  EXPECT_EQ(fBonus, 100) << "bits 9-12 and 14 exclude the charge bonus";
  m_pActor->m_abHeldObject[1] = 6;  // class 2
  m_pActor->GetAttackBonus(3, &fScale, &fBonus);
  EXPECT_EQ(fBonus, 0) << "a bow's first attacks take no bonus";
  m_pActor->GetAttackBonus(8, &fScale, &fBonus);
  EXPECT_EQ(fBonus, 100);

  // The charge feature of the level: level 3 reads row bit 33.
  EXPECT_FALSE(m_pActor->IsChargeFeatureOn());
  // Row bits run on across the words, so bit 33 is bit 1 of the second word.
  row.adwFlags[1] = 1u << 1;
  EXPECT_TRUE(m_pActor->IsChargeFeatureOn());
  SetChargeGauge(&m_pActor->m_Charge, 0.0f);
  EXPECT_FALSE(m_pActor->IsChargeFeatureOn()) << "level 0";
  m_pActor->m_nMotion = 5;
  EXPECT_EQ(GetCurrentAttackRow(m_pActor.get()), nullptr) << "not an attack motion";
}

// Stands in for the AI services and knows officer 12 alone. For another number it returns false
// and leaves the output untouched.
class CLevelAi : public IActorAiServices {
 public:
  bool GetOfficerAiLevel(uint32_t dwOfficer, uint8_t* pbyLevel) override {
    if (dwOfficer != 12) return false;
    *pbyLevel = byLevel;
    return true;
  }
  uint8_t byLevel = 0;
};

TEST_F(ActLifeTest, ALowAiLevelKeepsTheStateClassAtNone) {
  // Bit 6 lets the stored class through without a full charge, so a 3 in this test can come only
  // from the AI level rule.
  auto pData = std::make_unique<CUnitMotionData>();
  m_pActor->m_pUnitData = pData.get();
  m_pActor->m_nMotion = 330;
  pData->m_aAttackRows[10].byAttackLevel = 3;
  pData->m_aAttackRows[10].adwFlags[0] = (1u << 29) | (1u << 6);  // bit 6: the stored class
  m_pActor->m_dwStateClass = 1;
  EnterBattle();
  EXPECT_EQ(CActData::DataGetStateClass(m_pActor.get()), 1u) << "no AI: the rule is skipped";
  CLevelAi ai;
  RegisterActorAiServices(&ai);
  // The limit lies between 9 and 10: below 10 the class is forced to 3, from 10 on the stored
  // class 1 comes back.
  ai.byLevel = 9;
  EXPECT_EQ(CActData::DataGetStateClass(m_pActor.get()), 3u);
  ai.byLevel = 10;
  EXPECT_EQ(CActData::DataGetStateClass(m_pActor.get()), 1u);
  // Level 0 would force class 3 if it were read. The 1 in the next two checks therefore proves
  // that the rule was skipped, first for want of a record and then for a player's actor.
  ai.byLevel = 0;
  m_pActor->m_nOfficer = 13;  // no AI record
  EXPECT_EQ(CActData::DataGetStateClass(m_pActor.get()), 1u);
  m_pActor->m_nOfficer = 12;
  m_pActor->m_dwActFlags = kActFlagPlayer1;  // a player's actor is not asked
  EXPECT_EQ(CActData::DataGetStateClass(m_pActor.get()), 1u);
  // The services object is local to this test, so it has to be unregistered before it goes out of
  // scope.
  RegisterActorAiServices(nullptr);
}

TEST_F(ActLifeTest, WeaponChargeValues) {
  auto pData = std::make_unique<CUnitMotionData>();
  m_pActor->m_pUnitData = pData.get();
  m_pActor->m_nMotion = 321;
  pData->m_aAttackRows[1].adwFlags[0] = (1u << 27) | (1u << 4);
  SetChargeGauge(&m_pActor->m_Charge, 500.0f);  // level 2
  struct Case {
    uint8_t held;
    float value;
    uint32_t mode;
  } const cases[] = {{6, 25.0f + 20.0f, 0}, {45, 12.5f + 15.0f, 1}, {114, 12.5f + 15.0f, 1}, {3, 0.0f, 2}};
  // Both outputs start at values that no row expects, so a call that leaves one unwritten fails.
  // Mode 2 comes with a value of 0, both for held object 3 and for a motion without an attack row.
  for (const Case& c : cases) {
    m_pActor->m_abHeldObject[1] = c.held;
    float fValue = -1.0f;
    uint32_t dwMode = 9;
    ComputeWeaponChargeValue(m_pActor.get(), &fValue, &dwMode);
    EXPECT_FLOAT_EQ(fValue, c.value) << int(c.held);
    EXPECT_EQ(dwMode, c.mode) << int(c.held);
  }
  // Both weapons are handed the pair.
  CActWeapon weapon0, weapon1;
  m_pActor->m_pWeapon = &weapon0;
  m_pActor->m_pWeapon2 = &weapon1;
  m_pActor->m_abHeldObject[1] = 6;
  m_pActor->SetWeaponChargeValue();
  EXPECT_FLOAT_EQ(weapon0.m_fChargeValue, 45.0f);
  EXPECT_EQ(weapon1.m_dwChargeMode, 0u);
  // The weapons are locals and the actor belongs to the fixture, which outlives them, so the
  // pointers are cleared first.
  m_pActor->m_pWeapon = m_pActor->m_pWeapon2 = nullptr;

  m_pActor->m_nMotion = 10;
  float fValue = -1.0f;
  uint32_t dwMode = 9;
  ComputeWeaponChargeValue(m_pActor.get(), &fValue, &dwMode);
  EXPECT_EQ(fValue, 0.0f);
  EXPECT_EQ(dwMode, 2u) << "not an attack motion";
}

TEST_F(ActLifeTest, DefeatIsDoneWhenTheFallHasLanded) {
  EXPECT_FALSE(m_pActor->IsDefeatDone()) << "alive";
  m_pActor->m_Life.m_fLife = 0.0f;
  m_pActor->m_nMotion = 305;
  m_pActor->m_fMotionFrame = 3.0f;
  // In motion 305 the height above the ground decides: 200 is too high and 110 is low enough.
  // Motion 307 further down is accepted at 300 up, as long as its frame has moved past 0.
  m_pActor->m_vPos[1] = 300.0f;
  m_pActor->m_fGroundHeight = 100.0f;
  EXPECT_FALSE(m_pActor->IsDefeatDone()) << "still 200 up";
  m_pActor->m_fGroundHeight = 190.0f;
  EXPECT_TRUE(m_pActor->IsDefeatDone());
  m_pActor->m_fGroundHeight = 0.0f;
  m_pActor->m_nMotion = 307;
  EXPECT_TRUE(m_pActor->IsDefeatDone());
  m_pActor->m_fMotionFrame = 0.0f;
  EXPECT_FALSE(m_pActor->IsDefeatDone()) << "not started";
  // A siege engine is done at once; a horse only at the end of motions 148 and 149.
  m_pActor->SetOps(GetActKindOps(kActKindCatapult));
  m_pActor->m_nActKind = kActKindCatapult;
  m_pActor->m_nMotion = 0;
  EXPECT_TRUE(m_pActor->IsDefeatDone());
  // The operations still belong to the catapult, so it is the kind number that picks the horse's
  // rule here.
  m_pActor->m_nActKind = kActKindHorse;
  m_pActor->m_nMotion = 147;
  EXPECT_FALSE(m_pActor->IsDefeatDone());
  m_pActor->m_nMotion = 148;  // no motion data: its length counts as 0
  m_pActor->m_fMotionSpeed = 1.0f;
  // The end is reached one step before the length: 0 - 1.0 is -1.0. A frame of -1.5 is still short
  // of it, and -1.0 meets it exactly.
  m_pActor->m_fMotionFrame = -1.5f;
  EXPECT_FALSE(m_pActor->IsDefeatDone());
  m_pActor->m_fMotionFrame = -1.0f;
  EXPECT_TRUE(m_pActor->IsDefeatDone());
}

// Enemies in modes 1 to 3 follow the strongest active player; the players' own values
// are read without following anyone (a player in such a mode would follow itself).
TEST_F(ActLifeTest, ModesOneToThreeFollowTheStrongestPlayer) {
  auto pWorld = std::make_unique<CActWorld>();
  CActionMgr mgr;
  mgr.m_pActWorld = pWorld.get();
  // The manager is registered globally but lives on this test's stack, so the last line of the
  // test must take it out again.
  SetBattleActionMgr(&mgr);
  GetGameModeState().m_nDifficulty = 1;
  m_pActor->m_cPowerMode = 2;
  m_pActor->m_fAttack = 90.0f;
  m_pActor->m_fDefense = 70.0f;
  // No active player: the actor's own values with the mode's factors.
  EXPECT_FLOAT_EQ(m_pActor->GetAttackPower(), 90.0f * 1.25f);
  EXPECT_FLOAT_EQ(m_pActor->GetDefencePower(), 70.0f * 2.2f);

  CActPlayer* p = pWorld->m_aPlayer;
  for (int i = 0; i < 2; ++i) {
    p[i].Activate();
    p[i].m_cPowerMode = 0;
  }
  p[0].m_fAttack = 300.0f, p[0].m_fDefense = 100.0f;
  p[1].m_fAttack = 200.0f, p[1].m_fDefense = 250.0f;
  // The values cross over: an enemy's attack is measured against the players' best defence, 250,
  // and its defence against their best attack, 300. The two may come from different players.
  EXPECT_FLOAT_EQ(m_pActor->GetAttackPower(), 250.0f * 1.25f) << "from the strongest defence";
  EXPECT_FLOAT_EQ(m_pActor->GetDefencePower(), 300.0f * 2.2f) << "from the strongest attack";
  p[1].m_cPowerMode = 4;  // a player's own mode still counts
  // The factors stack: the player's mode 4 makes 275 out of 250, and the enemy's mode 2 then makes
  // 343.75.
  EXPECT_FLOAT_EQ(m_pActor->GetAttackPower(), 250.0f * 1.1f * 1.25f);
  p[1].m_bActive = 0;
  // An inactive player is left out, so the defence of 100 from the first one counts although the
  // second has more.
  EXPECT_FLOAT_EQ(m_pActor->GetAttackPower(), 100.0f * 1.25f);
  m_pActor->m_fAttack = 0.0f;
  p[0].m_fDefense = 900.0f;
  // 900 x 1.25 is 1125, held at 1000. The enemy's own attack is 0 by now and has no influence.
  EXPECT_FLOAT_EQ(m_pActor->GetAttackPower(), 1000.0f) << "capped";

  // Players in modes 1 to 3 answer with their stored values and terminate.
  for (int8_t cMode : {1, 2, 3}) {
    p[0].m_cPowerMode = cMode;
    p[1].m_cPowerMode = cMode;
    p[1].m_bActive = 1;
    // Following the players' finished power here would call back into the same calculation without
    // end. The stored defence of 900 is used instead, scaled once by the mode's factor.
    EXPECT_FLOAT_EQ(p[0].GetAttackPower(), std::min(900.0f * GetAttackFactor(cMode, 1), 1000.0f)) << int(cMode);
    EXPECT_GT(p[1].GetDefencePower(), 0.0f);
  }
  SetBattleActionMgr(nullptr);
}

// Bullet rows 0, 1 and 9 of a writer-made table.
class AimTest : public ActLifeTest {
 protected:
  void SetUp() override {
    ActLifeTest::SetUp();
    m_aRows.assign(10, S_BULLET_DATA_ROW{});
    m_aRows[0].bySpeed = 30;                      // straight
    m_aRows[1].bySpeed = 25;                      // kind 3's arcing shot
    m_aRows[1].dwFlags = kBulletFlagGravity;
    m_aRows[9].bySpeed = 40;                      // type byte 53's arc at half gravity
    m_aRows[9].dwFlags = kBulletFlagGravity | kBulletFlagHalfGravity;
    // The table size is passed in bytes, not in rows.
    SetBulletDataTable(m_aRows.data(), m_aRows.size() * sizeof(S_BULLET_DATA_ROW));
    m_pActor->m_vPos[0] = 0.0f;
    m_pActor->m_vPos[1] = 0.0f;
    m_pActor->m_vPos[2] = 0.0f;
  }
  void TearDown() override {
    ClearBulletDataTable();
    ActLifeTest::TearDown();
  }
  void AimAt(float x, float y, float z) {
    m_pActor->m_vAimPoint[0] = x, m_pActor->m_vAimPoint[1] = y, m_pActor->m_vAimPoint[2] = z;
    // A failed ASSERT in a helper leaves the helper but not the test that called it. The results
    // are kept in members so that each test can check them afterwards.
    ASSERT_TRUE(CActData::DataComputeAim(m_pActor.get(), &m_fPitch, &m_fYaw, &m_fSpeed));
  }
  std::vector<S_BULLET_DATA_ROW> m_aRows;
  float m_fPitch = 0, m_fYaw = 0, m_fSpeed = 0;
};

TEST_F(AimTest, StraightShotsClampThePitch) {
  AimAt(100.0f, 100.0f, 0.0f);
  // A negative pitch points up. Yaw is measured from the z axis towards x, so a target straight
  // along x gives a quarter turn.
  EXPECT_NEAR(m_fPitch, -0.7853982f, 1e-6f) << "45 degrees up";
  EXPECT_NEAR(m_fYaw, 1.5707964f, 1e-6f);
  EXPECT_EQ(m_fSpeed, 30.0f);
  AimAt(0.0f, 300.0f, 100.0f);
  EXPECT_NEAR(m_fPitch, -0.7853982f, 1e-6f) << "steeper: clamped";
  // A target below the shooter gives a positive pitch, about 0.0997 for 10 down over 100.
  AimAt(0.0f, -10.0f, 100.0f);
  EXPECT_NEAR(m_fPitch, std::atan2(10.0f, 100.0f), 1e-6f);
}

TEST_F(AimTest, ArcingShotsSolvePitchOrSpeed) {
  // Kind 3 shoots 12 degrees up at the speed that reaches.
  m_pActor->m_nActKind = 3;
  AimAt(0.0f, 0.0f, 400.0f);
  EXPECT_NEAR(m_fPitch, -0.20943952f, 1e-7f);
  float fSpeed = 0.0f;
  // The expected speed comes from the solver at full gravity, matching row 1, which has the
  // gravity flag without the half-gravity one.
  EXPECT_TRUE(SolveLaunchSpeed(-0.20943952f, 1.0f, 400.0f, 0.0f, &fSpeed));
  EXPECT_NEAR(m_fSpeed, fSpeed, 1e-4f);

  // Type byte 53: the pitch for the row's speed at half gravity.
  m_pActor->m_nActKind = 6;
  m_pActor->m_bTypeC = 53;
  AimAt(600.0f, 0.0f, 0.0f);
  float fPitch = 0.0f;
  ASSERT_TRUE(SolveLaunchPitchClamped(40.0f, 0.5f, 600.0f, 0.0f, &fPitch));
  EXPECT_NEAR(m_fPitch, fPitch, 1e-6f);
  EXPECT_EQ(m_fSpeed, 40.0f);
  // Out of reach at the row's speed: the limiting pitch at the speed that reaches.
  AimAt(5000.0f, 0.0f, 0.0f);
  EXPECT_NEAR(m_fPitch, -0.7853982f, 1e-6f);
  ASSERT_TRUE(SolveLaunchSpeed(-0.7853982f, 0.5f, 5000.0f, 0.0f, &fSpeed));
  EXPECT_NEAR(m_fSpeed, fSpeed, 1e-3f);
  // Reachable by neither: the straight pitch at the row's speed.
  AimAt(0.0f, 9000.0f, 10.0f);
  EXPECT_NEAR(m_fPitch, -0.7853982f, 1e-6f);
  EXPECT_EQ(m_fSpeed, 40.0f);
  // Without a table: a straight shot at speed 0.
  ClearBulletDataTable();
  // The aim still succeeds without bullet rows, as AimAt asserts, so a speed of 0 is the caller's
  // sign that no row was found.
  AimAt(100.0f, 0.0f, 0.0f);
  EXPECT_EQ(m_fSpeed, 0.0f);
}

}  // namespace
