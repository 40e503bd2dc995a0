// How a hit is sized: the base values, the multiplier chain, the flat bonuses, the
// clamp and the rolls of skill 66.
#include "actor/combat/calc_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/actor/combat/combat_fixture.h"

namespace {

// Builds a damage calculation for a prepared attacker, target and attack row and compares the
// resulting number with one worked out by hand. The normal hit runs entirely in the constructor,
// while the other entry points fill an existing object for trample, contact and weapon hits. With
// the fixture's defaults a plain hit is 30, so a result divided by 30 shows the multiplier at
// work. Game mode, skills and timers are shared state, so tests that walk a table of cases rebuild
// the fixture for each row.
class CalcDamageTest : public CombatFixture {
 public:
  void SetUp() override {
    CombatFixture::SetUp();
    m_pTarget->m_bUnitClass = 50;  // a soldier: no computer-against-computer half
  }
  float Hit(int32_t nKind = kAttackKindMelee, bool bFullCharge = false, uint32_t dwEntry = 0) {
    return CCalcDamage(m_pTarget.get(), dwEntry, &m_Row, m_pAttacker.get(), nKind, bFullCharge).m_fDamage;
  }
};

TEST_F(CalcDamageTest, BaseValuesOfTheNormalHit) {
  // No attacker: the level hit (6 × 10 / 6 + 10) × 2.0 at difficulty 4, else the byte.
  GetGameModeState().m_nLevel = 6;
  GetGameModeState().m_nDifficulty = 4;
  // Level 6 at difficulty 4 gives (10 + 10) × 2.0 = 40. The row's byte plays no part in this kind,
  // which is why the same call without a row further down gives 40 as well.
  EXPECT_FLOAT_EQ(CCalcDamage(m_pTarget.get(), 0, &m_Row, nullptr, kAttackKindLevelHit, false).m_fDamage, 40.0f);
  EXPECT_FLOAT_EQ(CCalcDamage(m_pTarget.get(), 1, &m_Row, nullptr, 7, true).m_fDamage, 60.0f)
      << "the entry's byte, no chain and no charge bonus without an attacker";
  EXPECT_FLOAT_EQ(CCalcDamage(m_pTarget.get(), 0, nullptr, nullptr, kAttackKindLevelHit, false).m_fDamage, 40.0f);
  EXPECT_FLOAT_EQ(CCalcDamage(m_pTarget.get(), 0, nullptr, nullptr, 7, false).m_fDamage, 1.0f) << "no row: 0 clamped";
  // Level 3 gives 5 + 10 = 15 before the difficulty factor. The factors are 1.0, 1.3, 1.6 and 1.6
  // for 0 to 3; a value above the range counts like 4 (2.0) and a negative one like 0.
  for (auto [nDifficulty, fWant] : {std::pair{0, 15.0f}, {1, 19.5f}, {2, 24.0f}, {3, 24.0f}, {9, 30.0f}, {-3, 15.0f}})
    EXPECT_FLOAT_EQ(GetLevelHitDamage(3, nDifficulty), fWant) << nDifficulty;
  GetGameModeState().m_nDifficulty = 0;

  // With an attacker: the byte × (attack / defence)².
  EXPECT_FLOAT_EQ(Hit(), 30.0f);
  m_pAttacker->m_fAttack = 200.0f;
  EXPECT_FLOAT_EQ(Hit(), 120.0f);
  m_pAttacker->m_fAttack = 100.0f;
  m_pTarget->m_fDefense = 200.0f;
  // Entry 1 has the byte 60, and the ratio 100 / 200 is squared to 0.25, which leaves 15.
  EXPECT_FLOAT_EQ(Hit(kAttackKindMelee, false, 1), 15.0f);
}

TEST_F(CalcDamageTest, TheMultiplierChain) {
  struct Case {
    const char* name;
    std::function<void(CalcDamageTest&)> setUp;
    int32_t nKind;
    float want;
  };
  // Each row changes only what its rule needs, starting from a hit of 30. A player's life sets the
  // first factor: 1 at 201, 0.75 at 150 and 0.5 at 100. Factors multiply, so skill 63 on both
  // sides gives 1.5 × 1.5 = 2.25 and 67.5. The player target at difficulty 4 has 250 life to keep
  // the low-life factor out of its threefold damage.
  const Case cases[] = {
      {"player at 150 life", [](CalcDamageTest& t) { t.m_pTarget->m_dwActFlags |= kActFlagPlayer1, t.m_pTarget->m_Life.m_fLife = 150; }, 256, 22.5f},
      {"player at 100 life", [](CalcDamageTest& t) { t.m_pTarget->m_dwActFlags |= kActFlagPlayer2, t.m_pTarget->m_Life.m_fLife = 100; }, 256, 15.0f},
      {"player at 201 life", [](CalcDamageTest& t) { t.m_pTarget->m_dwActFlags |= kActFlagPlayer1, t.m_pTarget->m_Life.m_fLife = 201; }, 256, 30.0f},
      {"computer officer by a computer", [](CalcDamageTest& t) { t.m_pTarget->m_bUnitClass = 10; }, 256, 15.0f},
      {"officer by a player", [](CalcDamageTest& t) { t.m_pTarget->m_bUnitClass = 10, t.m_pAttacker->m_dwActFlags |= kActFlagPlayer1; }, 256, 30.0f},
      {"special state: 1.3", [](CalcDamageTest& t) { t.m_pAttacker->m_aEffectTimer[kEffectTimerSpecial].fTime = 5, t.m_pAttacker->m_nSpecialMode = 1; }, 256, 30.0f * 1.3f * 1.3f},
      {"special state, skill 30, target below 101", [](CalcDamageTest& t) {
         // Life 100 is just inside the limit of 101. The first of the two special factors becomes
         // 2.4 in place of 1.3 and the second stays, so the hit is 30 × 2.4 × 1.3 = 93.6.
         t.m_pAttacker->m_aEffectTimer[kEffectTimerSpecial].fTime = 5, t.m_pAttacker->m_nSpecialMode = 1;
         GiveSkill(t.m_abAttackerSkills, 30), t.m_pTarget->m_Life.m_fLife = 100;
       }, 256, 30.0f * 2.4f * 1.3f},
      {"special timer of another mode", [](CalcDamageTest& t) { t.m_pAttacker->m_aEffectTimer[kEffectTimerSpecial].fTime = 5, t.m_pAttacker->m_nSpecialMode = 2; }, 256, 30.0f},
      {"dazed target", [](CalcDamageTest& t) { t.m_pTarget->m_dwActFlags |= 1u << 23; }, 256, 36.0f},
      {"dazed, stronger, skill 4", [](CalcDamageTest& t) { t.m_pTarget->m_dwActFlags |= (1u << 23) | (1u << 25), GiveSkill(t.m_abTargetSkills, 4); }, 256, 39.0f},
      {"frenzy", [](CalcDamageTest& t) { t.m_pTarget->m_fFrenzyTimer = 1; }, 256, 45.0f},
      {"skill 63 on both", [](CalcDamageTest& t) { GiveSkill(t.m_abAttackerSkills, 63), GiveSkill(t.m_abTargetSkills, 63); }, 256, 67.5f},
      {"skill 61 without attack bit 13", [](CalcDamageTest& t) { GiveSkill(t.m_abAttackerSkills, 61); }, 256, 30.0f},
      {"skill 61 with attack bit 13", [](CalcDamageTest& t) {
         // Motion 330 is paired with attack row 10, since attack rows count from motion 320. The
         // flag has to be set on the row of the motion the attacker is in, or skill 61 has no
         // effect.
         GiveSkill(t.m_abAttackerSkills, 61), t.m_pAttacker->m_nMotion = 330;
         SetFlag(t.m_pUnit->m_aAttackRows[10].adwFlags, 13);
       }, 256, 45.0f},
      {"attack up", [](CalcDamageTest& t) { t.m_pAttacker->m_aEffectTimer[kEffectTimerAttackUp].fTime = 1; }, 256, 45.0f},
      {"defence up", [](CalcDamageTest& t) { t.m_pTarget->m_aEffectTimer[kEffectTimerDefenseUp].fTime = 1; }, 256, 30.0f * 0.66667f},
      {"stiff target motion", [](CalcDamageTest& t) { SetFlag(t.TargetMotionRow().adwFlags, 14); }, 256, 15.0f},
      {"stiff target, attack bit 35", [](CalcDamageTest& t) {
         // Bit 35 on the attacker's row cancels the halving that bit 14 of the target's motion row
         // would bring, so the hit is back at 30.
         SetFlag(t.TargetMotionRow().adwFlags, 14), t.m_pAttacker->m_nMotion = 330;
         SetFlag(t.m_pUnit->m_aAttackRows[10].adwFlags, 35);
       }, 256, 30.0f},
      {"skill 6 against bullet bit 12", [](CalcDamageTest& t) { GiveSkill(t.m_abTargetSkills, 6), t.SetBulletFlags(7, 1u << 12); }, 7, 15.0f},
      {"skill 6, melee", [](CalcDamageTest& t) { GiveSkill(t.m_abTargetSkills, 6), t.SetBulletFlags(7, 1u << 12); }, 256, 30.0f},
      {"skill 6, bullet without bit 12", [](CalcDamageTest& t) { GiveSkill(t.m_abTargetSkills, 6), t.SetBulletFlags(7, 1u << 11); }, 7, 30.0f},
      {"difficulty 4, player attacker", [](CalcDamageTest& t) { GetGameModeState().m_nDifficulty = 4, t.m_pAttacker->m_dwActFlags |= kActFlagPlayer1; }, 256, 12.0f},
      {"difficulty 4, player target", [](CalcDamageTest& t) { GetGameModeState().m_nDifficulty = 4, t.m_pTarget->m_dwActFlags |= kActFlagPlayer1, t.m_pTarget->m_Life.m_fLife = 250; }, 256, 90.0f},
      {"charge 3", [](CalcDamageTest& t) { t.m_pAttacker->m_Charge.m_cCharge = 3; }, 256, 39.0f},
      {"full-charge timer", [](CalcDamageTest& t) { t.m_pAttacker->m_aEffectTimer[kEffectTimerFullCharge].fTime = 1; }, 256, 39.0f},
      {"kind 241 on class 55", [](CalcDamageTest& t) { t.m_pTarget->m_bUnitClass = 55; }, 241, 1000.0f},
      {"kind 240 on class 55", [](CalcDamageTest& t) { t.m_pTarget->m_bUnitClass = 55; }, 240, 1000.0f},
      {"kind 241 on class 54", [](CalcDamageTest& t) { t.m_pTarget->m_bUnitClass = 54; }, 241, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the fixture so that skills, timers and the difficulty of one row do not carry into
    // the next. The row's own setup must come after this or it would be wiped out.
    TearDown();
    SetUp();
    c.setUp(*this);
    EXPECT_NEAR(Hit(c.nKind), c.want, 1e-3f);
  }
}

TEST_F(CalcDamageTest, ChainWithoutTargetSkipsTheTargetRows) {
  CCalcDamage calc;
  // The chain multiplies whatever is already in the field, so the test puts in 10 itself and
  // expects 16.9.
  calc.m_fDamage = 10.0f;
  m_pAttacker->m_aEffectTimer[kEffectTimerSpecial].fTime = 5;
  m_pAttacker->m_nSpecialMode = 1;
  calc.ApplyModifiers(nullptr, m_pAttacker.get(), kAttackKindSpecialHit);
  EXPECT_FLOAT_EQ(calc.m_fDamage, 10.0f * 1.3f * 1.3f) << "no + 0.4, no class-55 rule";
}

TEST_F(CalcDamageTest, FlatBonusesAndTheClamp) {
  m_pAttacker->m_Charge.m_cCharge = 3;
  EXPECT_FLOAT_EQ(Hit(kAttackKindMelee, true), 69.0f) << "× 1.3 in the chain, + 30 at the end";
  m_pAttacker->m_Charge.m_cCharge = 0;
  // The flat 30 needs a charge as well as the full-charge argument; with charge 0 the argument
  // alone changes nothing.
  EXPECT_FLOAT_EQ(Hit(kAttackKindMelee, true), 30.0f);

  // Skill 33 in the special state against a soldier: + 0.75 × its maximum life.
  GiveSkill(m_abAttackerSkills, 33);
  m_pAttacker->m_aEffectTimer[kEffectTimerSpecial].fTime = 5;
  m_pAttacker->m_nSpecialMode = 1;
  // Three quarters of 400 adds 300 after the chain, so the hit is 50.7 + 300 = 350.7. The bonus
  // itself is not multiplied by the special state.
  m_pTarget->m_Life.m_fLifeMax = 400.0f;
  EXPECT_NEAR(Hit(), 30.0f * 1.3f * 1.3f + 300.0f, 1e-3f);
  m_pTarget->m_bUnitClass = 60;
  EXPECT_NEAR(Hit(), 30.0f * 1.3f * 1.3f, 1e-3f) << "not a soldier";

  // NaN fails every ordered comparison, so which bound it lands on depends on how the clamp is
  // written. It has to come out as 1000, a result the test for zero defence relies on.
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  for (auto [fIn, fWant] : {std::pair{0.2f, 1.0f}, {-50.0f, 1.0f}, {5000.0f, 1000.0f}, {1000.0f, 1000.0f},
                            {999.5f, 999.5f}, {kNan, 1000.0f}, {std::numeric_limits<float>::infinity(), 1000.0f}}) {
    CCalcDamage calc;
    calc.m_fDamage = fIn;
    // Without an attacker the full-charge argument adds nothing. Otherwise 999.5 would pass the
    // cap and come out as 1000.
    calc.Finish(nullptr, nullptr, true);
    EXPECT_EQ(calc.m_fDamage, fWant) << fIn;
  }
}

TEST_F(CalcDamageTest, ZeroDefenceDealsTheCap) {
  m_pTarget->m_fDefense = 0.0f;
  EXPECT_EQ(Hit(), 1000.0f);
  m_pAttacker->m_fAttack = 0.0f;
  EXPECT_EQ(Hit(), 1000.0f) << "0 / 0 is not a number, which the clamp turns into 1,000";
  CCalcDamage calc;
  // Attack and defence are both still 0 here, so the contact formula meets the same 0 / 0 and must
  // end at the cap too.
  calc.InitFromPower(m_pTarget.get(), m_pAttacker.get());
  EXPECT_EQ(calc.m_fDamage, 1000.0f);
}

TEST_F(CalcDamageTest, TheChallengeStageIsDeadly) {
  GetGameModeState().m_nStage = 19;
  GetGameModeState().m_dwFlags = kGameModeFlagChallenge;
  EXPECT_FLOAT_EQ(Hit(), 30.0f) << "no battle state";
  // The last of three conditions: stage 19, the challenge flag and a battle state. The checks
  // further down take away the stage and then the flag, and each time the hit falls back to 30.
  EnterBattle();
  EXPECT_EQ(Hit(), 1000.0f);
  CCalcDamage calc;
  // The trample and weapon entry points do not pass through the constructor's path for a normal
  // hit, so each is checked for the rule separately.
  calc.InitFromLevel(m_pAttacker.get(), 10);
  EXPECT_EQ(calc.m_fDamage, 1000.0f);
  calc.InitForWeaponHit(0, &m_Row, m_pAttacker.get());
  EXPECT_EQ(calc.m_fDamage, 1000.0f);
  GetGameModeState().m_nStage = 18;
  EXPECT_FLOAT_EQ(Hit(), 30.0f);
  GetGameModeState().m_nStage = 19;
  GetGameModeState().m_dwFlags = kGameModeFlagFreeMode;
  EXPECT_FLOAT_EQ(Hit(), 30.0f);
}

// The share of seeded hits that skill 66 turns into a defeat, and whether it drew.
struct Skill66Tally {
  int nInstant = 0;
  // Counts the hits after which the random seed was the same as before, which shows that no number
  // was drawn and not merely that the roll failed.
  int nSeedUnchanged = 0;
};

TEST_F(CalcDamageTest, Skill66InstantDefeatOfSoldiers) {
  GiveSkill(m_abAttackerSkills, 66);
  // An instant defeat deals the target's maximum life, so exactly 500 marks one; an ordinary hit
  // in this setup is 30.
  m_pTarget->m_Life.m_fLifeMax = 500.0f;
  auto tally = [&](float fLife, uint8_t byClass) {
    m_pTarget->m_bUnitClass = byClass;
    m_pTarget->m_Life.m_fLife = fLife;
    Skill66Tally t;
    SetRandomSeed(12345);
    for (int i = 0; i < 10000; ++i) {
      const uint32_t dwBefore = GetRandomSeed();
      const float f = Hit();
      if (f == 500.0f) ++t.nInstant;
      if (GetRandomSeed() == dwBefore) ++t.nSeedUnchanged;
    }
    return t;
  };
  const Skill66Tally low = tally(80.0f, 50);
  // Of 10000 hits at 20 percent, 2000 are expected with a standard deviation of 40, so 150 leaves
  // wide room. The fixed seed makes the count the same on each run.
  EXPECT_NEAR(low.nInstant, 2000, 150) << "20 percent below 101 life";
  EXPECT_EQ(low.nSeedUnchanged, 0) << "one draw a hit";
  EXPECT_NEAR(tally(150.0f, 50).nInstant, 1000, 120) << "10 percent from 101";
  // Class 68 has the same low life as the first tally, so the class alone is what keeps the roll
  // from happening.
  const Skill66Tally special = tally(80.0f, 68);
  EXPECT_EQ(special.nInstant, 0);
  EXPECT_EQ(special.nSeedUnchanged, 10000) << "classes 67 to 71 do not draw";

  // Against an officer skill 66 rolls its bonus instead: 0.2 × the maximum life.
  const Skill66Tally officer = [&] {
    m_pTarget->m_bUnitClass = 10;
    m_pTarget->m_Life.m_fLife = 80.0f;
    m_pAttacker->m_dwActFlags |= kActFlagPlayer1;  // no computer-against-computer half
    Skill66Tally t;
    SetRandomSeed(777);
    for (int i = 0; i < 10000; ++i) {
      const float f = Hit();
      // The bonus is 0.2 × 500 = 100 on top of the plain 30. The branch below insists on exactly
      // 30, so no third result can slip through.
      if (f == 130.0f) {
        ++t.nInstant;
      } else {
        EXPECT_EQ(f, 30.0f);
      }
    }
    return t;
  }();
  EXPECT_NEAR(officer.nInstant, 2000, 150);
}

TEST_F(CalcDamageTest, TrampleFromTheRidersLevel) {
  CCalcDamage calc;
  // The raised attack power leaves no trace in the results: 300 gives 60, a fifth of the value
  // passed in.
  m_pAttacker->m_fAttack = 500.0f;
  calc.InitFromLevel(m_pAttacker.get(), 300);
  EXPECT_FLOAT_EQ(calc.m_fDamage, 60.0f);
  GiveSkill(m_abAttackerSkills, 73);
  GiveSkill(m_abAttackerSkills, 16);
  calc.InitFromLevel(m_pAttacker.get(), 300);
  // The two skills together add a flat 70 to the 60.
  EXPECT_FLOAT_EQ(calc.m_fDamage, 130.0f);
  GetGameModeState().m_nDifficulty = 4;
  calc.InitFromLevel(m_pAttacker.get(), 300);
  EXPECT_FLOAT_EQ(calc.m_fDamage, 130.0f) << "a computer rider";
  m_pAttacker->m_dwActFlags |= kActFlagPlayer2;
  calc.InitFromLevel(m_pAttacker.get(), 300);
  // Difficulty 4 cuts a player's trample to a tenth, flat part included: 130 becomes 13, and with
  // 0 passed in the remaining 70 becomes 7.
  EXPECT_FLOAT_EQ(calc.m_fDamage, 13.0f);
  calc.InitFromLevel(m_pAttacker.get(), 0);
  EXPECT_FLOAT_EQ(calc.m_fDamage, 7.0f);
  calc.InitFromLevel(m_pAttacker.get(), -100000);
  EXPECT_FLOAT_EQ(calc.m_fDamage, 1.0f) << "clamped";
  calc.InitFromLevel(nullptr, 300);
  // A missing rider leaves 0, below the minimum of 1 that the clamp would give, so a caller can
  // get a hit without damage from this path.
  EXPECT_EQ(calc.m_fDamage, 0.0f) << "no rider, nothing to size from";
}

TEST_F(CalcDamageTest, ContactFromThePowers) {
  CCalcDamage calc;
  calc.InitFromPower(m_pTarget.get(), m_pAttacker.get());
  EXPECT_FLOAT_EQ(calc.m_fDamage, 100.0f) << "soldier: base 100";
  m_pTarget->m_bUnitClass = 10;
  calc.InitFromPower(m_pTarget.get(), m_pAttacker.get());
  EXPECT_FLOAT_EQ(calc.m_fDamage, 25.0f) << "officer: base 50, halved between computers";
  m_pAttacker->m_Charge.m_cCharge = 2;
  calc.InitFromPower(m_pTarget.get(), m_pAttacker.get());
  // The charge factor grows by 0.05 a step: 1.2 at charge 1, 1.25 at 2 and 1.3 at 3, as the weapon
  // and chain tests show. Here 25 becomes 31.25.
  EXPECT_FLOAT_EQ(calc.m_fDamage, 25.0f * 1.25f) << "the chain, without the full-charge bonus";

  // Skill 25 in a motion with row bit 12 fells a soldier outright, unclamped.
  m_pAttacker->m_Charge.m_cCharge = 0;
  m_pTarget->m_bUnitClass = 59;
  // A maximum life above 1000 is needed to show that this result skips the cap; with less, a
  // clamped value would look the same. Class 59 still counts as a soldier, while 60 below does
  // not.
  m_pTarget->m_Life.m_fLifeMax = 2500.0f;
  GiveSkill(m_abAttackerSkills, 25);
  calc.InitFromPower(m_pTarget.get(), m_pAttacker.get());
  EXPECT_FLOAT_EQ(calc.m_fDamage, 100.0f) << "row bit 12 missing";
  // The flag goes on the motion row the attacker is in now, so a later change of motion would take
  // the effect away.
  SetFlag(m_pUnit->m_aMotionRows[m_pAttacker->m_nMotion].adwFlags, 12);
  calc.InitFromPower(m_pTarget.get(), m_pAttacker.get());
  EXPECT_FLOAT_EQ(calc.m_fDamage, 2500.0f);
  m_pTarget->m_bUnitClass = 60;
  calc.InitFromPower(m_pTarget.get(), m_pAttacker.get());
  EXPECT_FLOAT_EQ(calc.m_fDamage, 100.0f) << "not a soldier";
}

TEST_F(CalcDamageTest, WeaponHitsFromAQuarterOfTheByte) {
  m_Row.aHit[0].byBaseDamage = 40;
  struct Case {
    const char* name;
    std::function<void(CActData&, uint8_t (&)[10])> setUp;
    float want;
  };
  // A quarter of 40 makes the base 10. Skill 31 multiplies by 20 on top of the special 1.3, giving
  // 260, and skill 32 doubles that to 520. Skill 32 does nothing outside the special state.
  const Case cases[] = {
      {"plain", [](CActData&, uint8_t (&)[10]) {}, 10.0f},
      {"special, no skill", [](CActData& a, uint8_t (&)[10]) { a.m_aEffectTimer[kEffectTimerSpecial].fTime = 1, a.m_nSpecialMode = 1; }, 13.0f},
      {"special, skill 31", [](CActData& a, uint8_t (&s)[10]) { a.m_aEffectTimer[kEffectTimerSpecial].fTime = 1, a.m_nSpecialMode = 1, GiveSkill(s, 31); }, 260.0f},
      {"special, skills 31 and 32", [](CActData& a, uint8_t (&s)[10]) { a.m_aEffectTimer[kEffectTimerSpecial].fTime = 1, a.m_nSpecialMode = 1, GiveSkill(s, 31), GiveSkill(s, 32); }, 520.0f},
      {"skill 32 outside the special state", [](CActData&, uint8_t (&s)[10]) { GiveSkill(s, 32); }, 10.0f},
      {"attack up", [](CActData& a, uint8_t (&)[10]) { a.m_aEffectTimer[kEffectTimerAttackUp].fTime = 1; }, 15.0f},
      {"charge 1", [](CActData& a, uint8_t (&)[10]) { a.m_Charge.m_cCharge = 1; }, 12.0f},
      {"difficulty 4, player", [](CActData& a, uint8_t (&)[10]) { GetGameModeState().m_nDifficulty = 4, a.m_dwActFlags |= kActFlagPlayer1; }, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The rebuild above puts the fixture's own row back, so the byte has to be set to 40 again for
    // each case.
    m_Row.aHit[0].byBaseDamage = 40;
    c.setUp(*m_pAttacker, m_abAttackerSkills);
    CCalcDamage calc;
    // This entry point takes no target, so defence, target skills and the target's life cannot
    // change the result.
    calc.InitForWeaponHit(0, &m_Row, m_pAttacker.get());
    EXPECT_NEAR(calc.m_fDamage, c.want, 1e-3f);
  }
}

}  // namespace
