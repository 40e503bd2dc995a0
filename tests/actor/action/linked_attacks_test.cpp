// Linked attacks: who can be seized and where, where both stand afterwards, the motions
// both play, the release of a link and the end of a clash.
#include "actor/action/linked_attacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/motion/act_motion_player.h"
#include "engine/system/math_values.h"
#include "tests/actor/action/normal_strategy_fixture.h"
#include "tests/actor/motion_scene_host.h"
#include "tests/support/flat_landscape.h"
#include "tests/support/doubles/view_stage_services_double.h"

namespace {

using normal_test::Queued;

// The three flags a link can set. Tests mask with it so that an actor's other flag bits don't
// matter, and compare the result for equality, which also proves that the flags not named are
// clear.
constexpr uint32_t kLinkTestFlags = kActFlagRider | kActFlagCarried | kActFlagLinkBit6;

// No-entry walls in every cell: a move is cut to half its length.
class CLinkWallEverywhere final : public CViewStageServicesDouble {
 public:
  // Both cell queries give the same answer, so a line is cut whether it stays in one cell or
  // crosses into a neighbour.
  bool TestCellWall(int32_t, int32_t, S_CELL_MOVE* pMove, bool) override { return Cut(pMove); }
  bool TestNeighbourCellWall(int32_t, int32_t, S_CELL_MOVE* pMove, bool) override { return Cut(pMove); }

 private:
  // Halves only the ground-plane part of the move and leaves y alone. The 100-unit line from
  // attacker to victim along +z becomes 50, so it falls short of its end, and returning true
  // reports the hit.
  static bool Cut(S_CELL_MOVE* pMove) {
    pMove->vMove.x *= 0.5f;
    pMove->vMove.z *= 0.5f;
    pMove->vWall = S_VECTOR4{-1.0f, 0.0f, 0.0f, 0.0f};
    return true;
  }
};

// Holds an attacker and a victim with separate motion rows. A test arranges the pair, calls a link
// function, then reads the parents, flags, poses and the motions caught by the recording ops. The
// link functions change the actors in place, so a test that tries several cases has to undo those
// changes between them.
class LinkedAttacks : public normal_test::NormalStrategyTest {
 protected:
  void SetUp() override {
    NormalStrategyTest::SetUp();
    m_Ground.Lay(0);
    // The attacker at (1000, 0, 1000) facing +z; the victim 100 ahead.
    Place(m_Actor, 1000.0f, 1000.0f, 0.0f);
    m_Victim.SetOps(normal_test::RecordingOps());
    m_Victim.Activate();
    // The victim has its own unit data, so a test can mark one of its motion rows without touching
    // the attacker's rows, and can tell whose rows a motion came from.
    m_Victim.m_pUnitData = m_pVictimUnit.get();
    m_Victim.m_nActKind = 2;
    m_Victim.m_Life = {100.0f, 100.0f, 100.0f};
    Place(m_Victim, 1000.0f, 1100.0f, 1.0f);
    m_Actor.m_nMotion = 381;
    // The follow-up 382 links the victim into 290; the wolf's pin 330 into 300.
    LinkRow(382, 290, false);
    LinkRow(330, 300, true);
  }
  void TearDown() override {
    // Clears the pointer here as well, because a double registered by a test is a local that is
    // already gone by the time of teardown.
    RegisterViewStageServices(nullptr);
    m_Ground.Remove();
    NormalStrategyTest::TearDown();
  }
  static void Place(CActData& actor, float x, float z, float fYaw) {
    actor.m_vPos[0] = x, actor.m_vPos[1] = 0.0f, actor.m_vPos[2] = z, actor.m_vPos[3] = 1.0f;
    actor.m_fYaw = fYaw;
  }
  void LinkRow(int32_t nMotion, uint16_t wVictimMotion, bool bVariant) {
    // Attack rows start at kFirstAttackMotion, not at motion 0, so the motion number is shifted
    // down. A smaller number would index before the array.
    S_ATTACK_ROW& row = m_pUnit->m_aAttackRows[nMotion - kFirstAttackMotion];
    row.wLinkMotion = wVictimMotion;
    // Replaces the whole first flag word, so calling it again with bVariant false also removes a
    // variant bit set earlier for that motion.
    row.adwFlags[0] = bVariant ? 1u << 6 : 0u;
  }
  // The victim stands at the bearing b from the attacker (which faces +z), 100 away.
  void VictimAtBearing(float b) { Place(m_Victim, 1000.0f + 100.0f * std::sin(b), 1000.0f + 100.0f * std::cos(b), 0.0f); }
  // Filters the recording shared by both actors and keeps the queueing order. An actor that queued
  // nothing gives an empty vector.
  static std::vector<int16_t> QueuedOn(const CActData& actor) {
    std::vector<int16_t> out;
    for (const normal_test::S_QUEUED& q : Queued()) {
      if (q.pActor == &actor) out.push_back(q.nMotion);
    }
    return out;
  }
  // Also demands an empty queue, so a test that expects motions must check and clear them before
  // calling this.
  void ExpectNotLinked(const char* pszWhy) {
    EXPECT_EQ(m_Actor.m_pParent, nullptr) << pszWhy;
    EXPECT_EQ(m_Victim.m_pParent, nullptr) << pszWhy;
    EXPECT_EQ(m_Actor.m_dwActFlags & kLinkTestFlags, 0u) << pszWhy;
    EXPECT_EQ(m_Victim.m_dwActFlags & kLinkTestFlags, 0u) << pszWhy;
    EXPECT_TRUE(Queued().empty()) << pszWhy;
  }
  // Undoes only the parents, the link flags and the recording. Positions, yaws, life and rows stay
  // as the last link left them, and loops must restore those they depend on.
  void Unlink() {
    for (CActData* p : {&m_Actor, &m_Victim}) {
      p->m_pParent = nullptr;
      p->m_dwActFlags &= ~kLinkTestFlags;
    }
    Queued().clear();
  }

  // Declared before m_Victim, which keeps a plain pointer to it, so it is destroyed after the
  // victim.
  std::unique_ptr<CUnitMotionData> m_pVictimUnit = std::make_unique<CUnitMotionData>();
  CActData m_Victim;
  CFlatLandscape m_Ground;
};

TEST_F(LinkedAttacks, OnlyHumansOtherThanKindFiveOutsideImmuneMotionsAreSeized) {
  struct S_CASE {
    int32_t nKind;
    bool bImmuneRow;
    bool bLinked;
  };
  // The last case uses kind 3 with an immune row, so the refusal there tests the motion and not
  // one of the kinds refused above it. Kind -1 covers a value below the range.
  const S_CASE aCases[] = {{0, false, true},  {2, false, true},  {4, false, true},  {5, false, false},
                           {6, false, true},  {7, false, false}, {8, false, false}, {9, false, false},
                           {15, false, false}, {-1, false, false}, {3, true, false}};
  for (const S_CASE& c : aCases) {
    // The victim is not moved back, so after the first successful case it stands exactly on the
    // attacker, and the later cases are tried at zero distance.
    Unlink();
    m_Victim.m_nActKind = c.nKind;
    m_Victim.m_nMotion = 12;
    S_MOTION_ROW& row = m_pVictimUnit->m_aMotionRows[12];
    // Flag 55 counts across both words, so it is bit 23 of the second. Writing 0 in the other
    // cases keeps an earlier case's flag from lingering.
    row.adwFlags[1] = c.bImmuneRow ? 1u << (55 - 32) : 0u;
    EXPECT_EQ(TryLinkFollowUp(&m_Actor, &m_Victim), c.bLinked) << "kind " << c.nKind << " immune " << c.bImmuneRow;
    EXPECT_EQ(m_Victim.m_pParent, c.bLinked ? &m_Actor : nullptr) << "kind " << c.nKind;
  }
}

TEST_F(LinkedAttacks, TheArcDecidesAndItsEdgeLinks) {
  float fBearing = 0.0f;
  float fOffset = 0.0f;
  // Exactly at the edge of the half-turn arc: straight to the side.
  Place(m_Victim, 1100.0f, 1000.0f, 0.0f);
  // The edge belongs to the arc: the offset equals half of it exactly and the call still succeeds.
  // A strict comparison in the bearing test would fail here.
  ASSERT_TRUE(TestLinkBearing(&m_Actor, &m_Victim, kLinkThrowArc, &fBearing, &fOffset));
  EXPECT_EQ(fOffset, kLinkThrowArc * 0.5f);
  EXPECT_FLOAT_EQ(fBearing, zeb2::kPi / 2.0f);
  // The offset is taken from the attacker's yaw, wrapped.
  m_Actor.m_fYaw = 3.0f;
  Place(m_Victim, 1000.0f, 900.0f, 0.0f);
  // The victim is straight behind the origin heading, at bearing pi, so from yaw 3 it is only
  // about 0.14 off, inside half of the arc of 1. A bearing of -pi would differ by about -6.14 and
  // must wrap to the same 0.14.
  ASSERT_TRUE(TestLinkBearing(&m_Actor, &m_Victim, 1.0f, &fBearing, &fOffset));
  EXPECT_NEAR(fOffset, zeb2::kPi - 3.0f, 1e-5f);
  m_Actor.m_fYaw = 0.0f;

  struct S_CASE {
    float fDegrees;
    bool bFollowUp, bThrow;
  };
  // The pairs bracket each limit: a follow-up links at 29 degrees and not at 31, a throw links at
  // 89 to the left and not at 91 to the right.
  const S_CASE aCases[] = {{0.0f, true, true},      {29.0f, true, true},    {-29.0f, true, true},
                           {31.0f, false, true},    {-89.0f, false, true},  {91.0f, false, false},
                           {180.0f, false, false}};
  for (const S_CASE& c : aCases) {
    const float b = c.fDegrees * zeb2::kPi / 180.0f;
    Unlink();
    VictimAtBearing(b);
    EXPECT_EQ(TryLinkFollowUp(&m_Actor, &m_Victim), c.bFollowUp) << c.fDegrees;
    Unlink();
    // A follow-up that linked has turned the attacker to the bearing and moved the victim onto it.
    // Without this reset and the new placing, the throw at 29 degrees would be measured from a
    // pose that already faces the victim.
    m_Actor.m_fYaw = 0.0f;
    VictimAtBearing(b);
    EXPECT_EQ(TryLinkThrow(&m_Actor, &m_Victim), c.bThrow) << c.fDegrees;
    m_Actor.m_fYaw = 0.0f;
    Place(m_Actor, 1000.0f, 1000.0f, 0.0f);
  }
}

TEST_F(LinkedAttacks, AVictimBehindAWallIsNotSeized) {
  CLinkWallEverywhere walls;
  RegisterViewStageServices(&walls);
  // The same line is tested again once the walls are unregistered, and the same follow-up then
  // links, so the wall alone accounts for the refusals.
  EXPECT_TRUE(IsLineBlocked(&m_Actor, S_VECTOR4{1000, 0, 1000, 1}, S_VECTOR4{1000, 0, 1100, 1}));
  EXPECT_FALSE(TryLinkFollowUp(&m_Actor, &m_Victim));
  EXPECT_FALSE(TryLinkThrow(&m_Actor, &m_Victim));
  ExpectNotLinked("behind a wall");
  // Must come before walls goes out of scope, and it also lets the last two checks run with no
  // wall.
  RegisterViewStageServices(nullptr);
  EXPECT_FALSE(IsLineBlocked(&m_Actor, S_VECTOR4{1000, 0, 1000, 1}, S_VECTOR4{1000, 0, 1100, 1}));
  EXPECT_TRUE(TryLinkFollowUp(&m_Actor, &m_Victim));
}

TEST_F(LinkedAttacks, AFollowUpPutsTheVictimAtTheAttackerFacingIt) {
  // Pending turns are planted on both actors, a yaw turn on one and a pitch turn on the other.
  // Left running, they could carry the pair away from the headings the link gives them.
  m_Actor.m_fTurnYawTarget = 1.0f, m_Actor.m_fTurnYawTime = 4.0f;
  m_Victim.m_fTurnPitchTarget = 0.5f, m_Victim.m_fTurnPitchTime = 3.0f;
  m_Actor.m_fYaw = 0.2f;
  VictimAtBearing(0.4f);
  ASSERT_TRUE(TryLinkFollowUp(&m_Actor, &m_Victim));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_Victim.m_vPos[i], m_Actor.m_vPos[i]) << i;
  // The attacker keeps its place and the victim is the one moved, so equal positions alone would
  // not be enough.
  EXPECT_EQ(m_Actor.m_vPos[0], 1000.0f);
  EXPECT_EQ(m_Actor.m_vPos[2], 1000.0f);
  // The attacker turns the remaining 0.2, from 0.2 to the bearing 0.4, and the victim gets the
  // opposite heading, about -2.74.
  EXPECT_NEAR(m_Actor.m_fYaw, 0.4f, 1e-5f);
  EXPECT_NEAR(m_Victim.m_fYaw, 0.4f - zeb2::kPi, 1e-5f);
  for (const CActData* p : {&m_Actor, &m_Victim}) {
    EXPECT_EQ(p->m_fTurnYawTarget, 0.0f);
    EXPECT_EQ(p->m_fTurnYawTime, 0.0f);
    EXPECT_EQ(p->m_fTurnPitchTarget, 0.0f);
    EXPECT_EQ(p->m_fTurnPitchTime, 0.0f);
  }
  EXPECT_EQ(m_Actor.m_pParent, &m_Victim);
  EXPECT_EQ(m_Victim.m_pParent, &m_Actor);
  // Equality under the mask shows that bit 6 is absent too, since the row of 382 is not a variant.
  EXPECT_EQ(m_Actor.m_dwActFlags & kLinkTestFlags, kActFlagRider);
  EXPECT_EQ(m_Victim.m_dwActFlags & kLinkTestFlags, kActFlagCarried);
  // Queued to start now with no blend.
  ASSERT_EQ(Queued().size(), 2u);
  for (const normal_test::S_QUEUED& q : Queued()) {
    EXPECT_EQ(q.fBlend, 0.0f);
    EXPECT_EQ(q.fStart, 0.0f);
    EXPECT_EQ(q.byFlags, 1);
  }
  EXPECT_EQ(QueuedOn(m_Actor), std::vector<int16_t>{382});
  EXPECT_EQ(QueuedOn(m_Victim), std::vector<int16_t>{290});
}

TEST_F(LinkedAttacks, AWolfsPinIsTheVariantLinkAndResetsTheStruggle) {
  m_Actor.m_nActKind = kActKindWolf;
  m_Actor.m_nMotion = 323;
  // A nonzero count is planted so that the zero expected afterwards can only come from the link.
  m_Victim.m_anCounter[2] = 17;
  ASSERT_TRUE(TryLinkThrow(&m_Actor, &m_Victim));
  EXPECT_EQ(m_Victim.m_anCounter[2], 0);
  EXPECT_EQ(m_Actor.m_dwActFlags & kLinkTestFlags, kActFlagRider | kActFlagLinkBit6);
  EXPECT_EQ(m_Victim.m_dwActFlags & kLinkTestFlags, kActFlagCarried | kActFlagLinkBit6);
  EXPECT_EQ(QueuedOn(m_Actor), std::vector<int16_t>{330});
  EXPECT_EQ(QueuedOn(m_Victim), std::vector<int16_t>{300});
  // A link motion whose row names no real motion links nobody.
  Unlink();
  // The row is rewritten to name 700 as the victim's motion. The refusal has to come before either
  // actor is changed, because the check below also rejects an attacker left in 330 without a
  // partner.
  LinkRow(330, 700, false);
  EXPECT_FALSE(TryLinkThrow(&m_Actor, &m_Victim));
  ExpectNotLinked("link motion past the rows");
}

TEST_F(LinkedAttacks, AnImmediateLinkPlaysTheVictimsMotionFromTheAttackersRows) {
  actor_test::CMotionSceneHost motions;
  ASSERT_TRUE(motions.Create());
  // The two lengths differ, 30 and 50, so the end frames below show which motion each actor took.
  zeb2::CMotionData* pAttackerMotion = motions.Load({}, 30.0f);
  zeb2::CMotionData* pVictimMotion = motions.Load({}, 50.0f);
  ASSERT_TRUE(pAttackerMotion != nullptr && pVictimMotion != nullptr);
  m_pUnit->m_apRowMotion[418] = pAttackerMotion;
  m_pUnit->m_apRowMotion[419] = pVictimMotion;
  LinkRow(418, 419, false);
  // A stale victim flag on the attacker goes: its rows stay its own.
  m_Actor.m_dwActFlags |= kActFlagCarried;
  // Called directly, without the arc and wall tests. The last argument makes the motions start
  // inside the call, so the actors' motion fields are checked and not the queue.
  StartLinkedMotions(&m_Actor, &m_Victim, 418, 0.0f, true);
  EXPECT_EQ(m_Actor.m_nMotion, 418);
  EXPECT_EQ(m_Actor.m_pMotionData, pAttackerMotion);
  EXPECT_EQ(m_Actor.m_fMotionEnd, GetMotionFrameCount(pAttackerMotion));
  EXPECT_EQ(m_Victim.m_nMotion, 419);
  EXPECT_EQ(m_Victim.m_pMotionData, pVictimMotion);
  EXPECT_EQ(m_Victim.m_fMotionFrame, 0.0f);
  EXPECT_EQ(m_Victim.m_fMotionEnd, GetMotionFrameCount(pVictimMotion));
  EXPECT_EQ(m_Actor.m_dwActFlags & kLinkTestFlags, kActFlagRider);
  EXPECT_EQ(m_Actor.GetUnitData(), m_pUnit.get());
  // While carried, the victim reads the attacker's rows although its own m_pUnitData is still set.
  // Its own unit data has no motion loaded for 419, so a lookup there could not give
  // pVictimMotion.
  EXPECT_EQ(m_Victim.GetUnitData(), m_pUnit.get());
  motions.Release();
}

TEST_F(LinkedAttacks, AReleaseRestartsBothAndLeavesNoLinkBehind) {
  struct S_CASE {
    const char* pszName;
    float fLife, fPartnerLife;
    bool bToNeutral;
    std::vector<int16_t> actorMotions, partnerMotions;
  };
  // Life 0.5 already counts as down, so the limit is not zero. Each side is judged by its own
  // life, and only a standing actor on the releasing side is affected by bToNeutral.
  const S_CASE aCases[] = {
      {"to neutral", 100.0f, 100.0f, true, {0}, {0}},
      {"not to neutral: only the partner restarts", 100.0f, 100.0f, false, {}, {0}},
      {"down actor goes to 278 even when not to neutral", 0.5f, 100.0f, false, {278}, {0}},
      {"down partner goes to 278 whatever to neutral says", 100.0f, 0.0f, true, {0}, {278}},
  };
  for (const S_CASE& c : aCases) {
    Unlink();
    VictimAtBearing(0.0f);
    m_Actor.m_Life.m_fLife = c.fLife;
    m_Victim.m_Life.m_fLife = c.fPartnerLife;
    ASSERT_TRUE(TryLinkThrow(&m_Actor, &m_Victim)) << c.pszName;
    // Drops the motions queued by the link itself, so what is compared next comes from the release
    // alone.
    Queued().clear();
    ReleaseLink(&m_Actor, c.bToNeutral);
    EXPECT_EQ(QueuedOn(m_Actor), c.actorMotions) << c.pszName;
    EXPECT_EQ(QueuedOn(m_Victim), c.partnerMotions) << c.pszName;
    Queued().clear();
    ExpectNotLinked(c.pszName);
    // Released once: a second release from either side does nothing.
    ReleaseLink(&m_Victim, true);
    ReleaseLink(&m_Actor, true);
    EXPECT_TRUE(Queued().empty()) << c.pszName;
  }
  // Partners without link flags (a clash pair) are not a link.
  Unlink();
  m_Actor.m_pParent = &m_Victim;
  m_Victim.m_pParent = &m_Actor;
  // The parents point at each other but no link flag is set. The release has to go by the flags:
  // going by the parent alone would break up a clash pair.
  ReleaseLink(&m_Actor, true);
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(m_Actor.m_pParent, &m_Victim);
}

// A clash between the player's actor and an officer, both in the clash motion.
class LinkedClash : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cast gives both elements of the braced list one type, without which the loop would not
    // compile.
    for (CActData* p : {static_cast<CActData*>(&m_Player), &m_Rival}) {
      p->Activate();
      p->m_pUnitData = m_pUnit.get();
      p->m_nMotion = 416;
      p->m_fMotionFrame = 12.0f;
    }
    m_Rival.SetOps(&g_ActHumanOps);
    m_Player.m_dwActFlags = kActFlagPlayer1;
    m_Player.m_pParent = &m_Rival;
    m_Rival.m_pParent = &m_Player;
    // Only the player's clash record is filled in. From the rival's side it can be reached only
    // through m_pParent, which is why both parents are set.
    m_Player.m_Clash.pOpponent = &m_Rival;
    m_Player.m_Clash.bActive = 1;
    m_Player.m_Clash.fBalance = 30.0f;
  }
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CActPlayer m_Player;
  CActData m_Rival;
};

TEST_F(LinkedClash, EndingFromEitherSideReleasesThePlayersClash) {
  struct S_CASE {
    const char* pszName;
    bool bFromRival;
    bool bToNeutral;
    int16_t nMotion;
  };
  const S_CASE aCases[] = {{"player, recoil", false, false, 124},
                           {"player, to neutral", false, true, 0},
                           {"rival, recoil", true, false, 124}};
  for (const S_CASE& c : aCases) {
    // The previous case emptied the clash record, so it is filled again by hand. Neighbouring
    // cases also expect different motions (124, 0, 124), so a next motion left over from the case
    // before cannot pass.
    SetUp();
    EndClash(c.bFromRival ? &m_Rival : static_cast<CActData*>(&m_Player), c.bToNeutral);
    EXPECT_EQ(m_Player.m_nNextMotion, c.nMotion) << c.pszName;
    EXPECT_EQ(m_Rival.m_nNextMotion, c.nMotion) << c.pszName;
    EXPECT_EQ(m_Player.m_fMotionEnd, 0.0f) << c.pszName;  // at once (no motion data here)
    EXPECT_EQ(m_Player.m_Clash.bActive, 0) << c.pszName;
    EXPECT_EQ(m_Player.m_Clash.pOpponent, nullptr) << c.pszName;
  }
}

TEST_F(LinkedClash, NothingEndsOutsideTheClashMotionOrWithoutAnActiveClash) {
  m_Player.m_nMotion = 415;
  // -1 marks the next motion as untouched. Zero would not do, since it is the very motion an end
  // to neutral asks for.
  m_Player.m_nNextMotion = -1;
  m_Rival.m_nNextMotion = -1;
  EndClash(&m_Player, true);
  EXPECT_EQ(m_Player.m_Clash.bActive, 1);
  m_Player.m_nMotion = 416;
  m_Player.m_Clash.bActive = 0;
  EndClash(&m_Player, true);
  EXPECT_EQ(m_Player.m_nNextMotion, -1);
  // Neither side player-controlled: no record to release.
  m_Player.m_Clash.bActive = 1;
  // The record is active again and both are back in 416, so the missing player flag is the only
  // thing left to stop the end.
  m_Player.m_dwActFlags = 0;
  EndClash(&m_Rival, true);
  EXPECT_EQ(m_Player.m_Clash.bActive, 1);
  EXPECT_EQ(m_Rival.m_nNextMotion, -1);
}

}  // namespace
