// A received attack applied whole: the steps by hit kind, what the target keeps of
// the hit, and that the reaction is reached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/combat/calc_damage.h"
#include "actor/combat/received_attack.h"
#include "tests/actor/combat/combat_fixture.h"
#include "tests/support/doubles/battle_ai_services_double.h"

namespace {

// Registers itself as the battle AI services for as long as it lives, so a defeat reported during
// Apply lands in m_aLog. Copying is off because the destructor of a copy would clear the
// registration that the first object still needs.
class CApplyDefeatLog final : public CBattleAiServicesDouble {
 public:
  CApplyDefeatLog() { RegisterBattleAiServices(this); }
  ~CApplyDefeatLog() override { RegisterBattleAiServices(nullptr); }
  CApplyDefeatLog(const CApplyDefeatLog&) = delete;
  CApplyDefeatLog& operator=(const CApplyDefeatLog&) = delete;
  // std::to_string turns the two bools into 0 or 1, so officer 3 defeating an unlinked officer 12
  // reads "3 12 0 0".
  void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn) override {
    m_aLog.push_back(std::to_string(dwDefeater) + " " + std::to_string(dwDefeated) + " " + std::to_string(bAttached) +
                     " " + std::to_string(bWithdrawn));
  }
  std::vector<std::string> m_aLog;
};

class ReceivedAttackApplyTest : public CombatFixture {
 public:
  // Builds one melee hit of level 3, without full charge, from 100 units along −z and runs it
  // whole. The hit is a local, so its two flags are copied to the fixture before it goes.
  int32_t ApplyHit(uint8_t bCanFollowUp = 0) {
    const float vSource[4] = {0.0f, 0.0f, -100.0f, 1.0f};
    const float vPoint[4] = {0.0f, 100.0f, 0.0f, 1.0f};
    CReceivedAttack hit(m_pAttacker.get(), m_pTarget.get(), &m_Row, 0, vSource, kAttackKindMelee, bCanFollowUp, 3,
                        0, vPoint);
    const int32_t nResult = hit.Apply();
    m_bLastDown = hit.m_bTargetDown;
    m_bLastDefeated = hit.m_bDefeated;
    return nResult;
  }
  // A reaction can show in two ways: as a queued motion for the target, or as a current motion
  // other than 10, the one the target starts in.
  bool TargetReacted() const {
    for (const S_QUEUED& q : Queued())
      if (q.pActor == m_pTarget.get()) return true;
    return m_pTarget->m_nMotion != 10;
  }
  CApplyDefeatLog m_Ai;
  uint8_t m_bLastDown = 0;
  uint8_t m_bLastDefeated = 0;
};

TEST_F(ReceivedAttackApplyTest, AnAttackHitRunsEveryStep) {
  // Class 50 takes the row's full 30, so life goes from 200 to 170; a computer officer would take
  // half.
  m_pTarget->m_bUnitClass = 50;
  EXPECT_EQ(ApplyHit(), 0);
  EXPECT_FLOAT_EQ(m_pTarget->m_Life.m_fLife, 170.0f);
  EXPECT_EQ(m_pAttacker->m_Charge.m_nComboCount, 1) << "credited";
  EXPECT_EQ(m_pTarget->m_pParent, m_pAttacker.get()) << "linked as opponents";
  EXPECT_TRUE(TargetReacted());
  EXPECT_EQ(m_bLastDown, 0);
}

TEST_F(ReceivedAttackApplyTest, ATargetAlreadyDownTakesNothingButReacts) {
  m_pTarget->m_Life.m_fLife = 0.5f;
  // A defeat is reported only inside a battle, so without this the empty log below would prove
  // nothing.
  EnterBattle();
  ApplyHit();
  EXPECT_EQ(m_pTarget->m_Life.m_fLife, 0.5f);
  EXPECT_EQ(m_bLastDown, 1);
  EXPECT_EQ(m_bLastDefeated, 0);
  EXPECT_TRUE(m_Ai.m_aLog.empty());
  EXPECT_TRUE(TargetReacted());
}

TEST_F(ReceivedAttackApplyTest, AGrabsFollowUpIsTheResult) {
  m_pAttacker->m_nMotion = 383;
  // The row that counts is that of the next motion: a hit in 383 looks up 384, whose link motion
  // makes the follow-up possible.
  m_pUnit->m_aAttackRows[384 - kFirstAttackMotion].wLinkMotion = 300;
  EXPECT_EQ(ApplyHit(0), 0);
  EXPECT_EQ(ApplyHit(1), 1);
}

TEST_F(ReceivedAttackApplyTest, WhatTheTargetLoses) {
  m_pTarget->m_bUnitClass = 50;
  // Attack bit 18 drops one charge level: 500 lies in the second band, 400 ... 950.
  SetFlag(m_Row.adwFlags, 18);
  m_pTarget->m_Charge.m_fChargeGauge = 500.0f;
  m_pTarget->m_Charge.m_cCharge = 2;
  ApplyHit();
  EXPECT_LT(m_pTarget->m_Charge.m_fChargeGauge, 400.0f);
  EXPECT_EQ(m_pTarget->m_Charge.m_cCharge, 1);
  // Not while its full-charge timer runs.
  m_pTarget->m_aEffectTimer[kEffectTimerFullCharge].fTime = 10.0f;
  m_pTarget->m_Charge.m_fChargeGauge = 500.0f;
  ApplyHit();
  EXPECT_EQ(m_pTarget->m_Charge.m_fChargeGauge, 500.0f);
  m_pTarget->m_aEffectTimer[kEffectTimerFullCharge].fTime = 0.0f;

  // Attack bit 6 breaks its combo and takes charge by its level.
  m_Row = S_ATTACK_ROW{};
  // Clearing the row dropped its damage as well as bit 18, so the base damage is set again.
  m_Row.aHit[0].byBaseDamage = 30;
  SetFlag(m_Row.adwFlags, 6);
  m_pTarget->m_Charge.m_nComboCount = 40;
  ActComboTimerA(m_pTarget.get()) = 100.0f;
  m_pTarget->m_Charge.m_fChargeGauge = 150.0f;
  m_pTarget->m_Charge.m_cCharge = 1;
  ApplyHit();
  EXPECT_EQ(m_pTarget->m_Charge.m_nComboCount, 0);
  EXPECT_EQ(ActComboTimerA(m_pTarget.get()), 0.0f);
  EXPECT_FLOAT_EQ(m_pTarget->m_Charge.m_fChargeGauge, 95.0f) << "level 1: −55";
}

TEST_F(ReceivedAttackApplyTest, APlayerTargetGainsGaugeFromUnguardedHits) {
  m_pTarget->m_dwActFlags |= kActFlagPlayer1;
  m_pTarget->m_fRavokGauge = 0.0f;
  ApplyHit();
  EXPECT_FLOAT_EQ(m_pTarget->m_fRavokGauge, 4.0f) << "2 × 500 / 250";
  // Bit 13 of the target's motion row makes the next hit a guarded one, so the gauge stays where
  // the first hit left it.
  SetFlag(TargetMotionRow().adwFlags, 13);
  ApplyHit();
  EXPECT_FLOAT_EQ(m_pTarget->m_fRavokGauge, 4.0f) << "guarded";
}

TEST_F(ReceivedAttackApplyTest, AKindFiveTargetGetsItsRespite) {
  m_pTarget->m_nActKind = 5;
  m_pTarget->m_fRespiteTimer = 0.0f;
  ApplyHit();
  EXPECT_EQ(m_pTarget->m_fRespiteTimer, 120.0f);
  // A respite that is still running is not refilled: 30 stays 30, while the 0 above became 120.
  m_pTarget->m_fRespiteTimer = 30.0f;
  ApplyHit();
  EXPECT_EQ(m_pTarget->m_fRespiteTimer, 30.0f);
}

TEST_F(ReceivedAttackApplyTest, ContactsApplyTheirDamage) {
  EnterBattle();
  m_pTarget->m_bUnitClass = 50;
  const float vSource[4] = {0.0f, 0.0f, -50.0f, 1.0f};
  const float vPoint[4] = {0.0f, 80.0f, 0.0f, 1.0f};
  CReceivedAttack body(CReceivedAttack::S_BODY_CONTACT{}, m_pAttacker.get(), m_pTarget.get(), vSource, vPoint);
  EXPECT_EQ(body.Apply(), 0);
  EXPECT_FLOAT_EQ(m_pTarget->m_Life.m_fLife, 100.0f);

  // A trample sized from the rider defeats the target and credits the rider.
  CActHorse horse;
  horse.SetOps(&g_ActHorseOps);
  horse.Activate();
  // These fields are set after Activate, which writes reset defaults.
  horse.m_nActKind = kActKindHorse;
  horse.m_nOfficer = 160;
  horse.m_nStamina = 300;
  horse.m_pRider = m_pAttacker.get();
  m_pAttacker->m_fAttack = 1000.0f;
  CReceivedAttack trample(CReceivedAttack::S_TRAMPLE{}, &horse, m_pTarget.get(), vSource, vPoint);
  EXPECT_EQ(trample.Apply(), 0);
  // The 120 exceeds the 100 life that the body contact left, so the target falls. The log names
  // officer 3, the rider, and not the horse's own 160.
  EXPECT_FLOAT_EQ(trample.m_fDamage, 120.0f);
  EXPECT_EQ(trample.m_bDefeated, 1);
  ASSERT_EQ(m_Ai.m_aLog.size(), 1u);
  EXPECT_EQ(m_Ai.m_aLog[0], "3 12 0 0");
}

}  // namespace
