// A hit reaching an actor: construction, guard, credit, the life it takes, the defeat
// it reports and what it leaves for the reaction.
#include "actor/combat/received_attack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <string>
#include <vector>

#include "actor/combat/calc_damage.h"
#include "tests/actor/combat/combat_fixture.h"
#include "tests/support/doubles/battle_ai_services_double.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Records each defeat as "defeater defeated attached withdrawn".
class CDefeatLog final : public CBattleAiServicesDouble {
 public:
  CDefeatLog() { RegisterBattleAiServices(this); }
  ~CDefeatLog() override { RegisterBattleAiServices(nullptr); }
  CDefeatLog(const CDefeatLog&) = delete;
  CDefeatLog& operator=(const CDefeatLog&) = delete;
  void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn) override {
    m_aLog.push_back(std::to_string(dwDefeater) + " " + std::to_string(dwDefeated) + " " + std::to_string(bAttached) +
                     " " + std::to_string(bWithdrawn));
  }
  std::vector<std::string> m_aLog;
};

// Lets a test run the steps of a hit one at a time (CalcDamage, TestGuard, CreditAttacker,
// ApplyDamage), so that each effect can be checked without the others.
class ReceivedAttackTest : public CombatFixture {
 protected:
  // An attack-volume hit of entry 0 from the attacker's position.
  CReceivedAttack Hit(int32_t nKind = kAttackKindMelee, CActData* pAttacker = nullptr) {
    // A null attacker selects the fixture's own, so this helper cannot build a hit without an
    // attacker. A test that needs one clears m_pAttacker on the finished hit.
    CActData* p = pAttacker != nullptr ? pAttacker : m_pAttacker.get();
    const float vSource[4] = {p->m_vPos[0], p->m_vPos[1], p->m_vPos[2], p->m_vPos[3]};
    const float vPoint[4] = {0.0f, 100.0f, 0.0f, 1.0f};
    return CReceivedAttack(p, m_pTarget.get(), &m_Row, 0, vSource, nKind, 1, 3, 0, vPoint);
  }
  CDefeatLog m_Ai;
};

// Guaranteed copy elision keeps the returned hit's contact row its own.
static_assert(!std::is_copy_constructible_v<CReceivedAttack>);

// The attacker may be null here: directions come from the source point and the target's position,
// not from the attacker.
TEST_F(ReceivedAttackTest, ConstructionDirectionsAndTheTargetsRow) {
  m_pTarget->m_vPos[0] = 3.0f;
  m_pTarget->m_vPos[1] = 1.0f;
  const float vSource[4] = {0.0f, 0.0f, -4.0f, 1.0f};
  const float vPoint[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  CReceivedAttack hit(nullptr, m_pTarget.get(), &m_Row, 1, vSource, 7, 1, 2, 1, vPoint);
  EXPECT_EQ(hit.m_nHitKind, kHitKindAttack);
  EXPECT_EQ(hit.m_pAttackRow, &m_Row);
  EXPECT_EQ(hit.m_pTargetMotionRow, &m_pUnit->m_aMotionRows[10]);
  EXPECT_EQ(hit.m_nHitEntry, 1);
  EXPECT_EQ(hit.m_nAttackKind, 7);
  EXPECT_EQ(hit.m_nAttackLevel, 2);
  EXPECT_EQ(hit.m_bFullCharge, 1);
  EXPECT_EQ(hit.m_bShowEffects, 1);
  EXPECT_EQ(hit.m_vHitPoint[3], 4.0f);
  // The vector is target minus source: 3 − 0, 1 − 0 and 0 − (−4) give (3, 1, 4). The yaw uses x
  // and z alone, so atan2(3, 4) is about 0.64 and the height plays no part.
  EXPECT_EQ(hit.m_vFromSource[0], 3.0f);
  EXPECT_EQ(hit.m_vFromSource[1], 1.0f);
  EXPECT_EQ(hit.m_vFromSource[2], 4.0f);
  EXPECT_EQ(hit.m_vFromSource[3], 0.0f);
  EXPECT_FLOAT_EQ(hit.m_fHitYaw, std::atan2(3.0f, 4.0f)) << "x over z";

  // A source straight above the target pushes along yaw 0.
  const float vAbove[4] = {3.0f, 500.0f, 0.0f, 1.0f};
  // Source and target share x = 3 and z = 0, so both horizontal differences are 0 and the yaw
  // comes out as 0 despite the height difference of −499.
  CReceivedAttack above(nullptr, m_pTarget.get(), &m_Row, 0, vAbove, 7, 0, 3, 0, vPoint);
  EXPECT_EQ(above.m_fHitYaw, 0.0f);

  // A target in a motion outside the rows, or without unit data, has no row.
  m_pTarget->m_nMotion = -1;
  // Motion −1 gives a null row instead of an index before the array, so code that reads
  // m_pTargetMotionRow has to allow for null.
  EXPECT_EQ(CReceivedAttack(nullptr, m_pTarget.get(), &m_Row, 0, vAbove, 7, 0, 3, 0, vPoint).m_pTargetMotionRow,
            nullptr);
}

TEST_F(ReceivedAttackTest, ContactHitsHaveTheirOwnClearedRows) {
  S_ATTACK_ROW row;
  // The 0xab pattern makes untouched bytes visible: the reset must clear bytes 0 to 52 and leave
  // those from 53 on as they were.
  std::memset(&row, 0xab, sizeof(row));
  ResetReceivedAttackScratch(&row);
  const uint8_t* pBytes = reinterpret_cast<const uint8_t*>(&row);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(pBytes[i], i < 53 ? 0 : 0xab) << "byte " << i;

  CActHorse horse;
  horse.SetOps(&g_ActHorseOps);
  horse.Activate();
  horse.m_nActKind = kActKindHorse;
  const float vSource[4] = {0.0f, 0.0f, -50.0f, 1.0f};
  const float vPoint[4] = {0.0f, 80.0f, 0.0f, 1.0f};
  CReceivedAttack trample(CReceivedAttack::S_TRAMPLE{}, &horse, m_pTarget.get(), vSource, vPoint);
  // Both contacts are built before either row is read. If they shared one scratch row, this one
  // would have replaced the trample's spark by now.
  CReceivedAttack body(CReceivedAttack::S_BODY_CONTACT{}, m_pAttacker.get(), m_pTarget.get(), vSource, vPoint);
  EXPECT_EQ(trample.m_nHitKind, kHitKindTrample);
  EXPECT_EQ(body.m_nHitKind, kHitKindBodyContact);
  // The row pointer leads into the hit object itself. A copied hit would still point at the row of
  // its original, which is why the type must not be copyable.
  EXPECT_EQ(trample.m_pAttackRow, &trample.m_ContactRow);
  EXPECT_EQ(body.m_pAttackRow, &body.m_ContactRow);
  EXPECT_EQ(trample.m_pAttackRow->abyHitSpark[0], kContactSparkTrample) << "not overwritten by the later contact";
  EXPECT_EQ(body.m_pAttackRow->abyHitSpark[0], kContactSparkBody);
  EXPECT_EQ(trample.m_pAttackRow->aHit[0].byBaseDamage, 0);
  EXPECT_EQ(trample.m_pAttackRow->byAttackLevel, 0);
  // A trample takes its level from the horse's state class, while a body contact has the fixed
  // level 3.
  EXPECT_EQ(trample.m_nAttackLevel, static_cast<int32_t>(horse.GetStateClass()));
  EXPECT_EQ(body.m_nAttackLevel, 3);
  // What both contact kinds share: they count as melee, use entry 0, and allow neither a follow-up
  // nor a full charge.
  for (const CReceivedAttack* p : {&trample, &body}) {
    EXPECT_EQ(p->m_nAttackKind, kAttackKindMelee);
    EXPECT_EQ(p->m_nHitEntry, 0);
    EXPECT_EQ(p->m_bCanFollowUp, 0);
    EXPECT_EQ(p->m_bFullCharge, 0);
  }
}

// Motion bit 13 is needed to guard, and attack bit 25 defeats that guard. With motion bit 16 also
// set, a plain attack gets through: the guard holds against bit 4, and against bit 6 when the hit
// is a bullet or the target is in its special with skill 29.
TEST_F(ReceivedAttackTest, GuardRules) {
  struct Case {
    const char* name;
    uint32_t adwRowBits[3];  // attack-row bits (64 = none)
    uint32_t adwMotionBits[2];
    bool bSpecial, bSkill29;
    int32_t nKind;
    bool want;
  };
  const Case cases[] = {
      {"guard motion", {64, 64, 64}, {13, 64}, false, false, 256, true},
      {"no guard motion", {64, 64, 64}, {64, 64}, false, false, 256, false},
      {"unguardable attack", {25, 64, 64}, {13, 64}, false, false, 256, false},
      {"stage-object guard, plain attack", {64, 64, 64}, {13, 16}, false, false, 256, false},
      {"stage-object guard, special with 29 against bit 6", {6, 64, 64}, {13, 16}, true, true, 256, true},
      {"stage-object guard, special without 29", {6, 64, 64}, {13, 16}, true, false, 256, false},
      {"stage-object guard, bit 6 bullet", {6, 64, 64}, {13, 16}, false, false, 7, true},
      {"stage-object guard, bit 4 attack", {4, 64, 64}, {13, 16}, false, false, 256, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both rows start empty for each case, since bits left by an earlier case would change the
    // outcome.
    m_Row = S_ATTACK_ROW{};
    m_Row.aHit[0].byGuardReaction = 7;
    for (uint32_t b : c.adwRowBits)
      if (b < 64) SetFlag(m_Row.adwFlags, b);
    TargetMotionRow() = S_MOTION_ROW{};
    for (uint32_t b : c.adwMotionBits)
      if (b < 64) SetFlag(TargetMotionRow().adwFlags, b);
    // The timer alone switches the special on and off; the mode below stays 1 in every case.
    m_pTarget->m_aEffectTimer[kEffectTimerSpecial].fTime = c.bSpecial ? 10.0f : 0.0f;
    m_pTarget->m_nSpecialMode = 1;
    // Skills are stored eight to a byte, so skill 29 is byte 3, bit 5: 3 × 8 + 5 = 29, and bit 5
    // is 0x20.
    m_abTargetSkills[3] = c.bSkill29 ? 0x20 : 0;
    CReceivedAttack hit = Hit(c.nKind);
    hit.TestGuard();
    EXPECT_EQ(hit.m_bGuarded, c.want);
    if (c.want) {
      // The guard value is copied from the hit entry's byGuardReaction, so it is checked only
      // where the guard succeeded.
      EXPECT_EQ(hit.m_nGuardValue, 7);
    }
  }
}

TEST_F(ReceivedAttackTest, ShieldBearersGuardTheFrontOnly) {
  SetFlag(TargetMotionRow().adwFlags, 13);
  // The hit pushes along +z; a target facing −z (yaw π) faces the source.
  for (auto [nType, fYaw, want] : {std::tuple{50, kPi, true}, {50, 0.0f, false}, {50, kPi * 0.5f + 0.01f, true},
                                   {50, kPi * 0.5f - 0.01f, false}, {59, 0.0f, false}, {54, 0.0f, true},
                                   {47, 0.0f, true}}) {
    m_pTarget->m_bUnitType = static_cast<uint8_t>(nType);
    m_pTarget->m_fYaw = fYaw;
    // The guard result is stored in the hit, so each combination of type and yaw needs a new one.
    CReceivedAttack hit = Hit();
    hit.TestGuard();
    EXPECT_EQ(hit.m_bGuarded, want) << nType << " at " << fYaw;
  }
}

TEST_F(ReceivedAttackTest, AGuardedHitTakesNothingButCreditsTheRecordAndLinks) {
  SetFlag(TargetMotionRow().adwFlags, 13);
  CReceivedAttack hit = Hit();
  // The damage is worked out before the guard is known, so it is ApplyDamage that has to leave the
  // life alone for a guarded hit.
  hit.CalcDamage();
  hit.TestGuard();
  ASSERT_EQ(hit.m_bGuarded, 1);
  hit.CreditAttacker();
  hit.ApplyDamage();
  EXPECT_EQ(m_pTarget->m_Life.m_fLife, 200.0f);
  EXPECT_EQ(hit.m_bTargetDown, 0);
  EXPECT_NE(m_pAttacker->m_dwActFlags & kActFlagWasGuarded, 0u);
  EXPECT_EQ(m_pAttacker->m_dwActFlags & kActFlagLandedHit, 0u) << "no credit for the hit itself";
  EXPECT_EQ(m_pAttacker->m_Charge.m_nComboCount, 0);
  // A guarded melee hit still enters the nearest-hit record with its distance of 100 and yaw 0,
  // and still links both actors through m_pParent. Only the combo and the landed flag are
  // withheld.
  EXPECT_FLOAT_EQ(ActNearestHitDist(m_pAttacker.get()), 100.0f);
  EXPECT_FLOAT_EQ(ActNearestHitYaw(m_pAttacker.get()), 0.0f);
  EXPECT_EQ(m_pAttacker->m_pParent, m_pTarget.get());
  EXPECT_EQ(m_pTarget->m_pParent, m_pAttacker.get());
}

TEST_F(ReceivedAttackTest, TheNearestHitRecord) {
  // Kept: only nearer hits within π/3 of the attacker's facing.
  ActNearestHitDist(m_pAttacker.get()) = 90.0f;
  // The hit comes from 100 units away, so it does not replace a record of 90.
  Hit().CreditAttacker();
  EXPECT_EQ(ActNearestHitDist(m_pAttacker.get()), 90.0f);
  // 250 is farther than the hit's 100, so from here on the facing alone decides whether the record
  // changes.
  ActNearestHitDist(m_pAttacker.get()) = 250.0f;
  // The hit's yaw is 0, so the attacker's own yaw is the angle between them: 0.01 beyond π/3
  // leaves the record alone, 0.01 inside it lets 100 replace 250.
  m_pAttacker->m_fYaw = kPi / 3.0f + 0.01f;
  Hit().CreditAttacker();
  EXPECT_EQ(ActNearestHitDist(m_pAttacker.get()), 250.0f);
  m_pAttacker->m_fYaw = kPi / 3.0f - 0.01f;
  Hit().CreditAttacker();
  EXPECT_FLOAT_EQ(ActNearestHitDist(m_pAttacker.get()), 100.0f);
  // A bullet neither records nor links; a linked victim keeps its partner.
  ActNearestHitDist(m_pAttacker.get()) = 250.0f;
  // The credits above linked the two actors, so both links are cleared to show that the bullet
  // sets none.
  m_pAttacker->m_pParent = nullptr;
  m_pTarget->m_pParent = nullptr;
  Hit(7).CreditAttacker();
  EXPECT_EQ(ActNearestHitDist(m_pAttacker.get()), 250.0f);
  EXPECT_EQ(m_pAttacker->m_pParent, nullptr);
  CActData partner;
  m_pTarget->m_pParent = &partner;
  // The flag protects only the victim's side of the link: the attacker still points at its target,
  // but the target goes on pointing at its partner.
  m_pTarget->m_dwActFlags |= kActFlagLinkedVictim;
  Hit().CreditAttacker();
  EXPECT_EQ(m_pAttacker->m_pParent, m_pTarget.get());
  EXPECT_EQ(m_pTarget->m_pParent, &partner);
}

TEST_F(ReceivedAttackTest, CreditForALandedHit) {
  // Starting at the cap shows that a further hit neither raises the count nor wraps it.
  m_pAttacker->m_Charge.m_nComboCount = 9999;
  ActComboTimerA(m_pAttacker.get()) = 50.0f;
  ActComboTimerB(m_pAttacker.get()) = 60.0f;
  m_pAttacker->m_fRavokGauge = 0.0f;
  CReceivedAttack hit = Hit();
  hit.CalcDamage();
  hit.CreditAttacker();
  EXPECT_EQ(m_pAttacker->m_Charge.m_nComboCount, 9999) << "held at 9,999";
  // A landed hit sets both combo timers to 0, whatever they had reached.
  EXPECT_EQ(ActComboTimerA(m_pAttacker.get()), 0.0f);
  EXPECT_EQ(ActComboTimerB(m_pAttacker.get()), 0.0f);
  EXPECT_NE(m_pAttacker->m_dwActFlags & kActFlagLandedHit, 0u);
  EXPECT_GT(m_pAttacker->m_Charge.m_fChargeGauge, 0.0f);
  EXPECT_EQ(m_pAttacker->m_fRavokGauge, 0.0f) << "a computer gains no Ravok gauge";

  // A player gains 1.5 (× maximum / 250), unless its attack row has bit 13.
  m_pAttacker->m_dwActFlags |= kActFlagPlayer1;
  Hit().CreditAttacker();
  EXPECT_FLOAT_EQ(m_pAttacker->m_fRavokGauge, 3.0f);
  // Bit 13 is looked up in the row of the attacker's current motion, not in the row the hit
  // carries. Motion 330 is row 10, since the attack rows start at motion 320.
  m_pAttacker->m_nMotion = 330;
  SetFlag(m_pUnit->m_aAttackRows[10].adwFlags, 13);
  Hit().CreditAttacker();
  EXPECT_FLOAT_EQ(m_pAttacker->m_fRavokGauge, 3.0f);

  // Skill 60 heals a quarter of a hit of 50 or more on an officer, at most 5.
  GiveSkill(m_abAttackerSkills, 60);
  // 40 is below the threshold and heals nothing. A quarter of 50 is 12.5 and a quarter of 400 is
  // 100, and both are cut to 5. Class 50 is no officer, so even 400 heals nothing there.
  for (auto [fDamage, uClass, fWant] : {std::tuple{40.0f, 10, 100.0f}, {50.0f, 10, 105.0f}, {400.0f, 10, 105.0f},
                                        {400.0f, 50, 100.0f}}) {
    m_pAttacker->m_Life.m_fLife = 100.0f;
    m_pTarget->m_bUnitClass = static_cast<uint8_t>(uClass);
    CReceivedAttack h = Hit();
    // The damage is written directly, so the healing is tested apart from CalcDamage and its
    // halving.
    h.m_fDamage = fDamage;
    h.CreditAttacker();
    EXPECT_FLOAT_EQ(m_pAttacker->m_Life.m_fLife, fWant) << fDamage << " on class " << uClass;
  }
}

// The follow-up is decided in CreditAttacker: the hit needs its permission flag and a link motion
// in the row after the attacker's current one. Success sets m_nResult to 1, which is what Apply
// returns.
TEST_F(ReceivedAttackTest, AGrabFollowsUpWithinItsWindow) {
  // Motion 381 hits; 382 is the link motion whose row names the victim's motion.
  m_pAttacker->m_nMotion = 381;
  m_pUnit->m_aAttackRows[382 - kFirstAttackMotion].wLinkMotion = 300;
  m_pAttacker->m_Charge.m_cCharge = 2;
  m_pAttacker->m_fMotionPause = 5.0f;
  CReceivedAttack hit = Hit();
  hit.m_bCanFollowUp = 0;
  hit.CreditAttacker();
  EXPECT_EQ(hit.m_bFollowUp, 0) << "no permission";
  // The refused grab was credited as an ordinary hit, so it shortened the record and linked the
  // actors. Both are put back before the second try.
  ActNearestHitDist(m_pAttacker.get()) = 250.0f;
  m_pAttacker->m_pParent = nullptr;
  m_pTarget->m_pParent = nullptr;
  CReceivedAttack grab = Hit();
  grab.CreditAttacker();
  EXPECT_EQ(grab.m_bFollowUp, 1);
  EXPECT_EQ(grab.m_nResult, 1);
  // The follow-up ends the attacker's pause of 5 at once.
  EXPECT_EQ(m_pAttacker->m_fMotionPause, 0.0f);
  EXPECT_EQ(ActNearestHitDist(m_pAttacker.get()), 250.0f) << "the record is left alone";
}

// A life below 1 counts as already down. ApplyDamage then sets m_bTargetDown but not m_bDefeated,
// so a body that is hit again does not fall a second time.
TEST_F(ReceivedAttackTest, ALifeBelowOneTakesNothingAndIsDown) {
  m_pTarget->m_Life.m_fLife = 0.5f;
  CReceivedAttack hit = Hit();
  hit.CalcDamage();
  hit.ApplyDamage();
  EXPECT_EQ(m_pTarget->m_Life.m_fLife, 0.5f);
  EXPECT_EQ(hit.m_bTargetDown, 1);
  EXPECT_EQ(hit.m_bDefeated, 0);
  EXPECT_TRUE(m_Ai.m_aLog.empty());
}

TEST_F(ReceivedAttackTest, NoDamageWhileTheBattleIsHeld) {
  SetActBattleRunning(true);
  for (uint32_t dwBit : {kGameModeFlagHaltAll, kGameModeFlagBattleOver, kGameModeFlagMovie, kGameModeFlagMovieWanted,
                         kGameModeFlagMovieEnded, kGameModeFlagTimeStop, kGameModeFlagFlyThrough,
                         kGameModeFlagOpeningCamera}) {
    // The whole word is replaced, so each flag has to stop the damage by itself.
    GetGameModeState().m_dwFlags = dwBit;
    CReceivedAttack hit = Hit();
    hit.CalcDamage();
    hit.ApplyDamage();
    EXPECT_EQ(m_pTarget->m_Life.m_fLife, 200.0f) << dwBit;
  }
  // Campaign and the first pause bit do not hold the battle, so the same hit now takes 15 from
  // 200.
  GetGameModeState().m_dwFlags = kGameModeFlagCampaign | kGameModeFlagPause1;
  CReceivedAttack hit = Hit();
  hit.CalcDamage();
  hit.ApplyDamage();
  EXPECT_EQ(m_pTarget->m_Life.m_fLife, 185.0f) << "15: computer officers halve";
  // Outside a battle the word is not read.
  SetActBattleRunning(false);
  // The halt flag that stopped the damage above has no effect here: another 15 comes off, 185 to
  // 170.
  GetGameModeState().m_dwFlags = kGameModeFlagHaltAll;
  CReceivedAttack menu = Hit();
  menu.CalcDamage();
  menu.ApplyDamage();
  EXPECT_EQ(m_pTarget->m_Life.m_fLife, 170.0f);
}

TEST_F(ReceivedAttackTest, AProtectedOfficerKeepsTwoThirdsAgainstTheComputer) {
  EnterBattle();
  // Officer entries are indexed by officer number, and the target is officer 12.
  m_pState->m_OfficerEntry[12].m_byFlags = S_OFFICER_ENTRY::kFlagObjectiveTarget;
  m_pTarget->m_Life.m_fLifeMax = 300.0f;
  m_pTarget->m_Life.m_fLife = 300.0f;
  m_pAttacker->m_fAttack = 1000.0f;  // 30 × 100 → 1,000
  // One hit would already empty the 300 life. Repeating it shows that the floor holds and is not
  // worn down: 300 × 0.66667 is about 200.
  for (int i = 0; i < 3; ++i) {
    CReceivedAttack hit = Hit();
    hit.CalcDamage();
    hit.ApplyDamage();
    EXPECT_EQ(hit.m_bDefeated, 0);
  }
  EXPECT_NEAR(m_pTarget->m_Life.m_fLife, 300.0f * 0.66667f, 0.01f);
  EXPECT_TRUE(m_Ai.m_aLog.empty());
  // A small maximum would let two thirds fall below one: the officer keeps its point.
  m_pTarget->m_Life.m_fLifeMax = 1.2f;
  // Two thirds of 1.2 is 0.8. Below 1 the target would count as down, so the floor is raised to 1.
  m_pTarget->m_Life.m_fLife = 1.2f;
  {
    CReceivedAttack hit = Hit();
    hit.CalcDamage();
    hit.ApplyDamage();
    EXPECT_EQ(hit.m_bDefeated, 0);
  }
  EXPECT_EQ(m_pTarget->m_Life.m_fLife, 1.0f);
  // A player's hit is not limited.
  m_pTarget->m_Life.m_fLifeMax = 300.0f;
  m_pTarget->m_Life.m_fLife = 300.0f;
  // The player flag on the attacker lifts the limit, so the same hit now defeats the target and is
  // reported.
  m_pAttacker->m_dwActFlags |= kActFlagPlayer1;
  m_pAttacker->m_nOfficer = 3;
  CReceivedAttack hit = Hit();
  hit.CalcDamage();
  hit.ApplyDamage();
  EXPECT_EQ(hit.m_bDefeated, 1);
  ASSERT_EQ(m_Ai.m_aLog.size(), 1u);
  EXPECT_EQ(m_Ai.m_aLog[0], "3 12 0 0");
}

TEST_F(ReceivedAttackTest, TheDefeatReachesTheAiInItsOrder) {
  m_pAttacker->m_fAttack = 1000.0f;
  {
    CReceivedAttack hit = Hit();
    hit.CalcDamage();
    hit.ApplyDamage();
    // The hit marks the defeat even without a battle; only the report to the AI depends on the
    // battle state.
    EXPECT_EQ(hit.m_bDefeated, 1);
    EXPECT_TRUE(m_Ai.m_aLog.empty()) << "no battle state: no report";
  }
  EnterBattle();
  struct Case {
    const char* name;
    bool bHorse, bRider, bNoAttacker, bLinked;
    const char* want;
  };
  // The defeater is the attacker's officer, or the rider's when a horse attacks. With no attacker
  // or no rider it is 150, so the horse's own 160 does not appear. The third number is 1 for a
  // linked victim.
  const Case cases[] = {
      {"officer", false, false, false, false, "3 12 0 0"},
      {"linked victim", false, false, false, true, "3 12 1 0"},
      {"bullet without owner", false, false, true, false, "150 12 0 0"},
      {"a horse credits its rider", true, true, false, false, "40 12 0 0"},
      {"a riderless horse", true, false, false, false, "150 12 0 0"},
  };
  CActHorse horse;
  horse.SetOps(&g_ActHorseOps);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_Ai.m_aLog.clear();
    // The previous case emptied the life, and a target below 1 would take nothing and report
    // nothing.
    m_pTarget->m_Life.m_fLife = 200.0f;
    m_pTarget->m_dwActFlags = c.bLinked ? kActFlagLinkedVictim : 0;
    horse.Activate();
    horse.m_nActKind = kActKindHorse;
    horse.m_nOfficer = 160;
    horse.m_pRider = c.bRider ? m_pAttacker.get() : nullptr;
    // The rider gets a number of its own, 40, so that its credit cannot be confused with the usual
    // attacker's 3.
    m_pAttacker->m_nOfficer = c.bRider ? 40 : 3;
    CActData* pAttacker = c.bHorse ? static_cast<CActData*>(&horse) : m_pAttacker.get();
    CReceivedAttack hit = Hit(kAttackKindMelee, pAttacker);
    // Cleared afterwards because Hit replaces a null attacker with the fixture's.
    if (c.bNoAttacker) hit.m_pAttacker = nullptr;
    hit.m_fDamage = 500.0f;
    hit.ApplyDamage();
    EXPECT_EQ(hit.m_bTargetDown, 1);
    EXPECT_EQ(hit.m_bDefeated, 1);
    ASSERT_EQ(m_Ai.m_aLog.size(), 1u);
    EXPECT_EQ(m_Ai.m_aLog[0], c.want);
  }
}

// A wolf cannot be brought below 1: of the 900 damage only 199 is taken, no defeat is reported,
// and the officer entry is flagged instead.
TEST_F(ReceivedAttackTest, AWolfKeptAtOneMarksItsEntry) {
  EnterBattle();
  m_pTarget->m_nActKind = kActKindWolf;
  CReceivedAttack hit = Hit();
  hit.m_fDamage = 900.0f;
  hit.ApplyDamage();
  EXPECT_EQ(m_pTarget->m_Life.m_fLife, 1.0f);
  EXPECT_EQ(hit.m_bDefeated, 0);
  EXPECT_NE(m_pState->m_OfficerEntry[12].m_byFlags & S_OFFICER_ENTRY::kFlagLifeDownToOne, 0);
  EXPECT_TRUE(m_Ai.m_aLog.empty());
  // Kind 5 keeps its point too.
  m_pTarget->m_nActKind = 5;
  m_pTarget->m_Life.m_fLife = 200.0f;
  CReceivedAttack other = Hit();
  other.m_fDamage = 900.0f;
  other.ApplyDamage();
  EXPECT_EQ(m_pTarget->m_Life.m_fLife, 1.0f);
}

TEST_F(ReceivedAttackTest, BulletBit21DoublesAgainstEnginesOnly) {
  m_pTarget->m_bUnitClass = 50;
  // The bit belongs to the bullet's own data, so it affects only hits of kind 7; kind 8 and melee
  // keep their 30.
  SetBulletFlags(7, 1u << 21);
  for (auto [nKind, nActKind, fWant] : {std::tuple{7, kActKindCatapult, 60.0f}, {7, kActKindTigerTank, 60.0f},
                                        {7, kActKindOfficer, 30.0f}, {7, kActKindHorse, 30.0f},
                                        {kAttackKindMelee, kActKindCatapult, 30.0f}, {8, kActKindCatapult, 30.0f}}) {
    m_pTarget->m_nActKind = nActKind;
    CReceivedAttack hit = Hit(nKind);
    // The doubling is part of CalcDamage, 30 to 60, and needs both the bit and a catapult or tiger
    // tank as target.
    hit.CalcDamage();
    EXPECT_FLOAT_EQ(hit.m_fDamage, fWant) << nKind << " on kind " << nActKind;
  }
}

TEST_F(ReceivedAttackTest, ContactDamage) {
  m_pTarget->m_bUnitClass = 50;
  const float vSource[4] = {0.0f, 0.0f, -50.0f, 1.0f};
  const float vPoint[4] = {0.0f, 80.0f, 0.0f, 1.0f};
  CReceivedAttack body(CReceivedAttack::S_BODY_CONTACT{}, m_pAttacker.get(), m_pTarget.get(), vSource, vPoint);
  body.CalcDamage();
  EXPECT_FLOAT_EQ(body.m_fDamage, 100.0f);

  CActHorse horse;
  horse.SetOps(&g_ActHorseOps);
  horse.Activate();
  horse.m_nActKind = kActKindHorse;
  horse.m_nStamina = 300;  // the horse's attack level
  // A trample is sized from the rider's attack, so without a rider it does no damage, whatever the
  // horse's stamina.
  CReceivedAttack riderless(CReceivedAttack::S_TRAMPLE{}, &horse, m_pTarget.get(), vSource, vPoint);
  riderless.CalcDamage();
  EXPECT_EQ(riderless.m_fDamage, 0.0f);
  horse.m_pRider = m_pAttacker.get();
  m_pAttacker->m_fAttack = 500.0f;
  CReceivedAttack trample(CReceivedAttack::S_TRAMPLE{}, &horse, m_pTarget.get(), vSource, vPoint);
  trample.CalcDamage();
  // At stamina 300 the damage follows the rider's attack: 500 gives 60, and 1,000 gives 120.
  EXPECT_FLOAT_EQ(trample.m_fDamage, 60.0f);
}

}  // namespace
