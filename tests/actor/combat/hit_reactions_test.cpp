// Hit reactions: the height and bearing classes, the guard table with its program-wide
// counter, the reaction chosen for dazed, guarded, riding, boat and siege targets, the
// reaction speed, the hit stop and the hit feedback.
#include "actor/combat/hit_reactions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "actor/combat/received_attack.h"
#include "actor/core/boat_sink.h"
#include "actor/core/model_obj.h"
#include "app/core/game_random.h"
#include "engine/system/math_values.h"
#include "tests/actor/combat/react_fixture.h"
#include "tests/actor/motion_scene_host.h"

namespace {

using react_test::Log;
using react_test::SetBits;

constexpr float kReactTestPi = zeb2::kPi;

TEST(HitClassesTest, BearingEdgesAndSides) {
  // A hit pushing along yaw pi comes from straight ahead of a body facing 0; turning the
  // body by -f puts the source at relative angle f.
  struct {
    float fFacing;
    uint32_t dwClass;
  } const cases[] = {
      {0.0f, kHitBearingFront},
      {-kReactTestPi / 4.0f, kHitBearingFront},
      {-kReactTestPi / 4.0f - 0.01f, kHitBearingSideA},
      {-3.0f * kReactTestPi / 4.0f, kHitBearingBack},
      {kReactTestPi / 2.0f, kHitBearingSideB},
      {-kReactTestPi / 2.0f, kHitBearingSideA},
      {kReactTestPi, kHitBearingBack},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetHitBearingClass(kReactTestPi, c.fFacing), c.dwClass) << "facing " << c.fFacing;
  }
}

TEST(HitClassesTest, HeightThirdsBelongToTheLowerClass) {
  const float h = 160.0f;
  const float fBase = 40.0f;
  EXPECT_EQ(GetHitHeightClass(fBase + h / 3.0f, h, fBase), kHitHeightLow);
  EXPECT_EQ(GetHitHeightClass(fBase + h / 3.0f + 0.01f, h, fBase), kHitHeightMiddle);
  EXPECT_EQ(GetHitHeightClass(fBase + h * 2.0f / 3.0f, h, fBase), kHitHeightMiddle);
  EXPECT_EQ(GetHitHeightClass(fBase + h * 2.0f / 3.0f + 0.01f, h, fBase), kHitHeightHigh);
  EXPECT_EQ(GetHitHeightClass(fBase - 10.0f, h, fBase), kHitHeightLow);
}

TEST(GuardTableTest, RowsAndTheAlternatingCounter) {
  // Entries that never alternate leave the counter alone.
  const uint16_t wStart = GetGuardMotionCounter();
  EXPECT_EQ(ChooseGuardMotion(kHitHeightHigh, 0, false), 367);
  EXPECT_EQ(ChooseGuardMotion(kHitHeightHigh, 1, true), 364);
  EXPECT_EQ(ChooseGuardMotion(kHitHeightLow, 9, false), 370);
  EXPECT_EQ(ChooseGuardMotion(kHitHeightLow, 12, false), 367);  // past 9: the row of 0
  EXPECT_EQ(GetGuardMotionCounter(), wStart);
  // 365 and 371 alternate with 367 and 372 by the counter's parity, whoever asks.
  for (int i = 0; i < 4; ++i) {
    const bool bOdd = (GetGuardMotionCounter() & 1u) != 0;
    EXPECT_EQ(ChooseGuardMotion(kHitHeightMiddle, 2, false), bOdd ? 367 : 365);
    EXPECT_EQ(ChooseGuardMotion(kHitHeightMiddle, 3, true), bOdd ? 371 : 372);
  }
  EXPECT_EQ(GetGuardMotionCounter(), static_cast<uint16_t>(wStart + 8));
}

class HitReactionTest : public react_test::ReactTest {
 protected:
  void SetUp() override {
    ReactTest::SetUp();
    Prepare(m_Attacker, 0.0f, -100.0f);
    Prepare(m_Target, 0.0f, 0.0f, kReactTestPi);  // faces the attacker
    m_Row = {};
    m_Row.abyHitSpark[0] = 3;
    m_Row.abyHitSpark[1] = 0xff;
  }
  // An attack hit on the target at mid height; the hit pushes along +z (yaw 0).
  std::unique_ptr<CReceivedAttack> Hit(int32_t nLevel = 3, uint8_t bFullCharge = 0, int32_t nKind = 256) {
    const float vSource[4] = {0.0f, 0.0f, -100.0f, 1.0f};
    const float vPoint[4] = {0.0f, 100.0f, 0.0f, 1.0f};
    return std::make_unique<CReceivedAttack>(&m_Attacker, &m_Target, &m_Row, 0, vSource, nKind, 0, nLevel, bFullCharge,
                                             vPoint);
  }

  CActData m_Attacker;
  CActData m_Target;
  S_ATTACK_ROW m_Row{};
};

TEST_F(HitReactionTest, ADazedTargetHitPlainlyNeitherReactsNorLosesItsPause) {
  m_Target.m_dwActFlags |= 1u << 23;
  m_Target.m_fDizzyTimer = 90.0f;
  m_Target.m_fMotionPause = 5.0f;
  auto hit = Hit();
  ChooseReaction(hit.get());
  EXPECT_TRUE(TakeQueued(m_Target).empty());
  EXPECT_EQ(m_Target.m_fMotionPause, 5.0f);
  EXPECT_NE(m_Target.m_dwActFlags & (1u << 23), 0u);

  // A hit that downs it ends the daze and reacts.
  auto down = Hit();
  down->m_bTargetDown = 1;
  ChooseReaction(down.get());
  EXPECT_EQ(m_Target.m_dwActFlags & (1u << 23), 0u);
  EXPECT_EQ(m_Target.m_fDizzyTimer, 0.0f);
  EXPECT_EQ(TakeQueued(m_Target).size(), 1u);
  EXPECT_EQ(m_Target.m_fMotionPause, 0.0f);
}

TEST_F(HitReactionTest, AFullChargeAgainstAGuardOnFootBreaksIt) {
  SetBits(m_pUnit->m_aMotionRows[0].adwFlags, {13});
  auto hit = Hit(3, 1);
  hit->m_bGuarded = 1;
  hit->m_nGuardValue = 1;
  ChooseReaction(hit.get());
  EXPECT_EQ(TakeQueued(m_Target), std::vector<int16_t>{124});
  EXPECT_NE(m_Target.m_dwActFlags & 0x800u, 0u);  // guarded from the front

  // Without the charge the table answers (high hit from behind, value 1: 364).
  m_Target.m_fYaw = 0.0f;
  auto plain = Hit();
  plain->m_vHitPoint[1] = 150.0f;
  plain->m_bGuarded = 1;
  plain->m_nGuardValue = 1;
  ChooseReaction(plain.get());
  EXPECT_EQ(TakeQueued(m_Target), std::vector<int16_t>{364});
  EXPECT_NE(m_Target.m_dwActFlags & 0x1000u, 0u);
}

TEST_F(HitReactionTest, ADefeatedKindFourRiderFallsAndItsHorseIsStartled) {
  CActHorse horse;
  horse.SetOps(react_test::TestOps());
  horse.Activate();
  horse.m_pUnitData = m_pUnit.get();
  horse.m_nActKind = kActKindHorse;
  CModelObj horseObj;
  horse.m_pModelObj = &horseObj;
  horse.m_pRider = &m_Target;
  m_Target.m_pMount = &horse;
  m_Target.m_nActKind = 4;
  m_Target.m_nMotion = 80;
  SetBits(m_pUnit->m_aMotionRows[80].adwFlags, {18});
  m_Target.m_fYaw = -kReactTestPi / 2.0f;  // the source lies on its negative side: side class 1
  horse.m_adwStateFlags[0] = 0x5;           // the rider's last commands to the horse
  auto hit = Hit();
  hit->m_bTargetDown = 1;
  ChooseReaction(hit.get());
  EXPECT_EQ(horse.m_pRider, nullptr);
  EXPECT_EQ(horse.m_adwStateFlags[0], 0u);  // dismounted: the commands are dropped
  EXPECT_EQ(m_Target.m_pMount, nullptr);
  EXPECT_EQ(horse.m_nMotion, 149);
  EXPECT_EQ(horseObj.m_afFade[0], 16.0f);  // a motion without frames, + 16
  EXPECT_EQ(m_Target.m_nMotion, 256);      // the entry's flinch word is outside the family

  // On the other side it starts 148.
  horse.m_pRider = &m_Target;
  m_Target.m_pMount = &horse;
  m_Target.m_nMotion = 80;
  m_Target.m_fYaw = kReactTestPi / 2.0f;
  auto hit2 = Hit();
  hit2->m_bTargetDown = 1;
  ChooseReaction(hit2.get());
  EXPECT_EQ(horse.m_nMotion, 148);
}

TEST_F(HitReactionTest, ARidingReactionWithoutAMountFlinches) {
  m_Target.m_nMotion = 80;
  SetBits(m_pUnit->m_aMotionRows[80].adwFlags, {18});
  m_Row.aHit[0].abyFlinchMotion[0] = 0;  // outside the flinch family: 256
  m_Row.aHit[0].abyFlinchMotion[1] = 1;
  auto hit = Hit();
  hit->m_fDamage = 10.0f;
  ChooseReaction(hit.get());
  EXPECT_EQ(TakeQueued(m_Target), std::vector<int16_t>{static_cast<int16_t>(256 + GetBearingClass(hit.get()))});
}

TEST_F(HitReactionTest, AKindZeroBoatmanStruckDownSinksItsBoat) {
  CActionMgr mgr;
  InitBoatSinkList(mgr.m_aBoatSink);
  SetBattleActionMgr(&mgr);
  m_Target.m_nActKind = 0;
  m_Target.m_bBoatIndex = 4;
  m_Target.m_bShipSlot = 0x44;
  m_Target.m_fActionAngle = 0.5f;
  auto hit = Hit();
  hit->m_bTargetDown = 1;
  ChooseReaction(hit.get());
  SetBattleActionMgr(nullptr);
  EXPECT_EQ(mgr.m_aBoatSink[0].bActive, 1);
  EXPECT_EQ(mgr.m_aBoatSink[0].bBoat, 4);
  EXPECT_EQ(m_Target.m_bBoatIndex, kBoatSinkNone);
  EXPECT_EQ(m_Target.m_nActKind, kActKindUnset);
  EXPECT_EQ(m_Target.m_bShipSlot & 0x3f, 0x3f);
  EXPECT_FLOAT_EQ(m_Target.m_fActionAngle, 0.5f + kReactTestPi - 2.0f * kReactTestPi);
  EXPECT_EQ(m_Target.m_afActionValue[0], 6.0f);
  EXPECT_EQ(m_Target.m_afActionValue[1], 8.0f);
  EXPECT_EQ(m_Target.m_nMotion, 256);
}

TEST_F(HitReactionTest, ADownedSiegeEngineThrowsOffItsCrewAndWithoutOneDoesNothing) {
  m_Target.m_nActKind = kActKindCatapult;
  auto hit = Hit();
  hit->m_bTargetDown = 1;
  ChooseReaction(hit.get());  // no crew
  EXPECT_TRUE(TakeQueued(m_Target).empty());

  CActData ahead;
  CActData behind;
  Prepare(ahead, 0.0f, 200.0f, 0.0f);    // faces away from the engine
  Prepare(behind, 0.0f, -200.0f, 0.5f);  // the push comes from its negative side
  ahead.m_dwActFlags = behind.m_dwActFlags = 1u << 28;
  S_CARRIED_GROUP crew{{&ahead, &behind, nullptr, nullptr}, 2, 1};
  m_Target.m_pCrew = &crew;
  ChooseReaction(hit.get());
  EXPECT_EQ(m_Target.m_pCrew, nullptr);
  EXPECT_EQ(crew.bInUse, 0);
  EXPECT_LT(ahead.m_Life.m_fLife, 1.0f);
  EXPECT_EQ(ahead.m_afActionValue[0], 5.0f);
  EXPECT_EQ(ahead.m_afActionValue[1], 15.0f);
  EXPECT_EQ(ahead.m_fActionAngle, 0.0f);
  EXPECT_EQ(ahead.m_nMotion + behind.m_nMotion, 266 + 267);
  EXPECT_EQ(ahead.m_dwActFlags & (1u << 28), 0u);

  // A crew count past the group's four members reads no further.
  CActData a2;
  Prepare(a2, 10.0f, 0.0f);
  S_CARRIED_GROUP bad{{&a2, nullptr, nullptr, nullptr}, 3000, 1};
  m_Target.m_pCrew = &bad;
  ChooseReaction(hit.get());
  EXPECT_EQ(m_Target.m_pCrew, nullptr);
}

TEST_F(HitReactionTest, AHitThatOnlyStopsPausesWithoutAReaction) {
  m_Target.m_dwActFlags |= kActFlagPlayer1;
  auto hit = Hit(3, 0, 0);  // attack kind 0
  ChooseReaction(hit.get());
  EXPECT_TRUE(TakeQueued(m_Target).empty());
  EXPECT_EQ(hit->m_bHitStop, 1);
  EXPECT_EQ(m_Target.m_fMotionPause, 6.0f);
  RequestHitFeedback(hit.get());
  ASSERT_EQ(Log().aVibration.size(), 1u);  // a player target: felt even unseen
  EXPECT_EQ(Log().aVibration[0].second, 15u << 16);
}

TEST_F(HitReactionTest, FeedbackReachesSeenOrPlayerTargetsOnly) {
  auto hit = Hit();
  RequestHitFeedback(hit.get());  // neither seen nor a player
  EXPECT_TRUE(Log().aVibration.empty());
  EXPECT_TRUE(m_Effects.aFeedback.empty());

  m_Target.m_dwActFlags |= kActFlagPlayer2;
  hit->m_bDefeated = 1;
  RequestHitFeedback(hit.get());
  EXPECT_EQ(Log().aVibration.back().second, (10u << 16) | (20u << 8) | 128u);
  ASSERT_EQ(m_Effects.aSparks.size(), 1u);
  EXPECT_EQ(m_Effects.aSparks[0].second, 3u);
  EXPECT_EQ(m_Effects.aFeedback.back().second, 1u);

  hit->m_bGuarded = 1;
  hit->m_bDefeated = 0;
  RequestHitFeedback(hit.get());
  EXPECT_EQ(Log().aVibration.back().second, (3u << 16) | (7u << 8) | 50u);
  EXPECT_EQ(m_Effects.aSparks.size(), 1u);  // no spark on a guard
  EXPECT_EQ(m_Effects.aFeedback.back().second, 2u);
}

TEST_F(HitReactionTest, TrampleWithLevelOneAlwaysDazesAtOnce) {
  auto hit = Hit(1);
  ApplyTrample(hit.get());
  EXPECT_NE(m_Target.m_dwActFlags & (1u << 23), 0u);
  EXPECT_EQ(m_Target.m_fDizzyTimer, 180.0f);
  EXPECT_EQ(m_Target.m_nMotion, 104 + static_cast<int16_t>(GetBearingClass(hit.get())));
}

TEST_F(HitReactionTest, ADizzyDrawIsFortyPercentOfSeededDraws) {
  SetRandomSeed(1234);
  int nDazed = 0;
  for (int i = 0; i < 1000; ++i) {
    m_Target.m_dwActFlags = 0;
    auto hit = Hit(1);
    if (TryDizzy(hit.get(), false, false)) ++nDazed;
  }
  EXPECT_NEAR(nDazed, 400, 50);
  // A stiff motion is never dazed.
  SetBits(m_pUnit->m_aMotionRows[0].adwFlags, {15});
  auto stiff = Hit(1);
  EXPECT_FALSE(TryDizzy(stiff.get(), true, false));
}

class ReactionSpeedTest : public HitReactionTest {
 protected:
  void SetUp() override {
    HitReactionTest::SetUp();
    ASSERT_TRUE(m_Motions.Create());
    // Motion 260 plays 30 frames; motion 261 has none. Both follow into 0.
    tools::A1gTrack root;
    root.dwKind = zeb2::kMotionTrackQuatPos;
    root.dwBone = 1;
    for (int i = 0; i < 7; ++i) root.aCurves.push_back(tools::A1gConstantCurve(i == 3 ? 1.0f : 0.0f, 30.0f));
    m_pUnit->m_apRowMotion[260] = m_Motions.Load({root}, 30.0f);
    for (int16_t m : {260, 261}) {
      SetBits(m_pUnit->m_aMotionRows[m].adwFlags, {22});
      m_pUnit->m_aMotionRows[m].wNextMotion = 0;
    }
  }
  void TearDown() override {
    m_Motions.Release();
    HitReactionTest::TearDown();
  }
  actor_test::CMotionSceneHost m_Motions;
};

TEST_F(ReactionSpeedTest, DamageStretchesTheReactionMotion) {
  auto hit = Hit();
  hit->m_fDamage = 59.9f;
  SetReactionSpeed(hit.get(), 260);
  ASSERT_EQ(Log().aSpeed.size(), 1u);
  EXPECT_EQ(Log().aSpeed[0].second, -1.0f);

  hit->m_fDamage = 100.0f;
  SetReactionSpeed(hit.get(), 260);
  EXPECT_FLOAT_EQ(Log().aSpeed[1].second, 30.0f / 50.0f);

  // The row's own percent wins over the damage.
  m_Row.byReactionSpeed = 80;
  SetReactionSpeed(hit.get(), 260);
  EXPECT_FLOAT_EQ(Log().aSpeed[2].second, 0.8f);
  m_Row.byReactionSpeed = 0;

  // A motion without frames resets the speed rather than stopping the motion.
  SetReactionSpeed(hit.get(), 261);
  EXPECT_EQ(Log().aSpeed[3].second, -1.0f);

  // A motion that does not ask for the rule keeps its speed.
  SetReactionSpeed(hit.get(), 262);
  EXPECT_EQ(Log().aSpeed.size(), 4u);
}

}  // namespace
