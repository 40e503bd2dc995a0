// Clash starts from the attack-volume pass: two clash-class attacks face off, a
// soldier is thrown back, and the rules that keep a clash from starting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "actor/combat/attack_hits.h"
#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "tests/support/flat_landscape.h"
#include "tests/support/doubles/view_stage_services_double.h"

namespace {

constexpr float kClashPi = 3.14159265358979f;

// No-entry walls in every cell: a move is cut to half its length.
class CClashWallEverywhere final : public CViewStageServicesDouble {
 public:
  // Both probes share Cut, so a line test is shortened whichever of the two it goes through.
  bool TestCellWall(int32_t, int32_t, S_CELL_MOVE* pMove, bool) override { return Cut(pMove); }
  bool TestNeighbourCellWall(int32_t, int32_t, S_CELL_MOVE* pMove, bool) override { return Cut(pMove); }

 private:
  // Halves x and z, leaves y alone and reports a wall with normal -x. The true return tells the
  // caller that the move was cut.
  static bool Cut(S_CELL_MOVE* pMove) {
    pMove->vMove.x *= 0.5f;
    pMove->vMove.z *= 0.5f;
    pMove->vWall = S_VECTOR4{-1.0f, 0.0f, 0.0f, 0.0f};
    return true;
  }
};

class AttackClashStart : public ::testing::Test {
 public:
  // The rules test also calls this by hand before each case. It builds new unit data and new
  // actors, so changes to either do not carry over.
  void SetUp() override {
    m_Ground.Lay(0);
    m_pUnit = std::make_unique<CUnitMotionData>();
    m_pPlayer = std::make_unique<CActPlayer>();
    m_pOther = std::make_unique<CActPlayer>();
    // Motion 330: a clash attack of class 13 (bit 17 and bit 13).
    S_ATTACK_ROW& row = m_pUnit->m_aAttackRows[330 - kFirstAttackMotion];
    row.adwFlags[0] = (1u << 17) | (1u << 13);
    for (CActPlayer* p : {m_pPlayer.get(), m_pOther.get()}) {
      p->Activate();
      // Both actors read the same attack rows. A case that must disarm only the opponent therefore
      // moves it to motion 331 and edits that row.
      p->m_pUnitData = m_pUnit.get();
      p->m_SkillBits = m_abSkills;
      // 80 bits are exactly the 10 bytes of m_abSkills, all zero, so neither actor has a skill.
      p->m_dwSkillBitCount = 80;
      p->m_nMotion = 330;
      p->m_nNextMotion = -1;
      p->m_bUnitClass = 10;
      p->m_vPos[3] = 1.0f;
    }
    m_pPlayer->m_dwActFlags = kActFlagPlayer1;
    m_pPlayer->m_nOfficer = 3;
    m_pOther->m_nOfficer = 12;
    // 150 straight ahead of a player at yaw 0: near enough to clash, yet not the 120 the clash
    // moves it to, so the placement shows.
    m_pOther->m_vPos[2] = 150.0f;
    // Neither 0 nor pi, so the turn to face the player shows too.
    m_pOther->m_fYaw = 2.0f;
  }
  void TearDown() override { RegisterViewStageServices(nullptr); }

  // Runs the whole hit path with m_pOther as the one struck and returns the result code. The rules
  // test calls TryStartClash directly instead.
  int32_t Hit() {
    S_ATTACK_HIT_WORK work;
    work.m_bFollowUpAllowed = 1;
    return ApplyAttackToTarget(&work, 0, m_pOther.get(), m_pPlayer.get());
  }

  CFlatLandscape m_Ground;
  std::unique_ptr<CUnitMotionData> m_pUnit;
  std::unique_ptr<CActPlayer> m_pPlayer;
  std::unique_ptr<CActPlayer> m_pOther;
  uint8_t m_abSkills[10] = {};
};

TEST_F(AttackClashStart, TwoClashAttacksFaceOffInTheClash) {
  // Sets bits 13 to 16, which the clash must clear again.
  m_pOther->m_dwActFlags = 0xfu << 13;
  // A turn still pending would pull the player off the face-off line, so the start has to zero it.
  m_pPlayer->m_fTurnYawTarget = 1.0f;
  ASSERT_EQ(Hit(), kAttackHitClash);
  EXPECT_EQ(m_pPlayer->m_nMotion, 416);
  EXPECT_EQ(m_pOther->m_nMotion, 416);
  EXPECT_EQ(m_pPlayer->m_pParent, m_pOther.get());
  EXPECT_EQ(m_pOther->m_pParent, m_pPlayer.get());
  EXPECT_TRUE(m_pPlayer->m_Clash.bActive);
  EXPECT_EQ(m_pPlayer->m_Clash.pOpponent, m_pOther.get());
  EXPECT_NEAR(m_pPlayer->m_fYaw, 0.0f, 1e-5f);
  // Facing back along z may come out as pi or -pi, so only the size of the angle is compared.
  EXPECT_NEAR(std::fabs(m_pOther->m_fYaw), kClashPi, 1e-5f);
  EXPECT_NEAR(m_pOther->m_vPos[2], 120.0f, 1e-3f) << "placed 120 in front of the player";
  EXPECT_NEAR(m_pOther->m_vPos[0], 0.0f, 1e-3f);
  EXPECT_EQ(m_pOther->m_dwActFlags & (0xfu << 13), 0u);
  EXPECT_EQ(m_pPlayer->m_fTurnYawTarget, 0.0f);
}

TEST_F(AttackClashStart, ASoldierIsThrownBack) {
  m_pOther->m_bUnitClass = 50;
  ASSERT_EQ(Hit(), kAttackHitThrownBack);
  EXPECT_EQ(m_pOther->m_nMotion, 124);
  // The player's swing simply goes on; only the soldier changes motion.
  EXPECT_EQ(m_pPlayer->m_nMotion, 330);
  EXPECT_FALSE(m_pPlayer->m_Clash.bActive);
}

TEST_F(AttackClashStart, RulesThatKeepAClashFromStarting) {
  struct S_CASE {
    const char* pName;
    void (*pfnSet)(AttackClashStart&);
  };
  // Each case breaks one rule of a setup that otherwise clashes, as the last block of this test
  // confirms.
  const S_CASE aCases[] = {
      {"nobody player-controlled", [](AttackClashStart& t) { t.m_pPlayer->m_dwActFlags = 0; }},
      {"too far", [](AttackClashStart& t) { t.m_pOther->m_vPos[2] = 201.0f; }},
      {"too high", [](AttackClashStart& t) { t.m_pOther->m_vPos[1] = 21.0f; }},
      {"outside 45 degrees", [](AttackClashStart& t) { t.m_pPlayer->m_fYaw = 0.8f; }},
      {"opponent without clash bit",
       [](AttackClashStart& t) {
         t.m_pOther->m_nMotion = 331;
         // Same class bit 13 as the player's row, but without bit 17.
         t.m_pUnit->m_aAttackRows[331 - kFirstAttackMotion].adwFlags[0] = 1u << 13;
       }},
      {"other clash class",
       [](AttackClashStart& t) {
         t.m_pOther->m_nMotion = 331;
         // Bit 17 is set this time, but class 4 meets the player's class 13.
         t.m_pUnit->m_aAttackRows[331 - kFirstAttackMotion].adwFlags[0] = (1u << 17) | (1u << 4);
       }},
      {"a blocked line",
       [](AttackClashStart&) {
         // Static because the registered pointer is still used after this lambda has returned.
         static CClashWallEverywhere s_Walls;
         RegisterViewStageServices(&s_Walls);
       }},
  };
  for (const S_CASE& c : aCases) {
    SetUp();
    c.pfnSet(*this);
    int32_t nResult = -1;
    EXPECT_FALSE(TryStartClash(m_pPlayer.get(), m_pOther.get(), &nResult)) << c.pName;
    EXPECT_EQ(m_pOther->m_nMotion == 416, false) << c.pName;
    // The walls must go before the next case, or that case would fail to clash for the wrong
    // reason.
    RegisterViewStageServices(nullptr);
  }
  SetUp();
  // 45 degrees is about 0.785 rad, so 0.7 lies just inside and the 0.8 of the refused case just
  // outside.
  m_pPlayer->m_fYaw = 0.7f;  // within 45 degrees
  int32_t nResult = -1;
  EXPECT_TRUE(TryStartClash(m_pPlayer.get(), m_pOther.get(), &nResult));
  EXPECT_EQ(nResult, kAttackHitClash);
}

}  // namespace
