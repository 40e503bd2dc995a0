/*
 * Checks how officers gather in five-slot parties to strike one target together, and how two sides
 * face each other in a ring or line stand-off around one officer. The fixture places officers in
 * the battle world, where an officer's record, entry and actor must agree, and the tests call the
 * party and stand-off functions on them directly. Stand-off timing rests on a frame counter that
 * the tests advance themselves before they step the shared header; parties count their own
 * updates. Later tests cover the places people take around a running stand-off.
 */
#include "ai/side/attack_parties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/party_gather_point.h"
#include "tests/ai/ai_units_fixture.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/support/doubles/battle_sound_services_double.h"
#include "tests/support/random_draws.h"

namespace {

constexpr uint8_t kStandoffNode = 5;
// The centre of the node's painted square of area cells 8-16 x 8-16.
constexpr float kStandoffCentreX = 12500.0f;
// Area cells are 1000 wide, so cells 8 to 16 reach from 8000 to 17000 and their middle is 12500.
constexpr float kStandoffCentreZ = 12500.0f;
// A stand-off needs 7200 frames since the header's start frame, which is 0 in a new battle. This
// is therefore the first frame at which one may start; the refusal test uses 7199.
constexpr uint32_t kStandoffFirstFrame = 7200;
constexpr uint32_t kStandoffSiegeTypeRow = 200;

// Player positions come from the actors of the test's actor world.
class CStandoffActors final : public CBattleActorServicesDouble {
 public:
  // Copies x, y and z and leaves the fourth component as the caller had it. An index without an
  // actor gives false and leaves the whole output untouched.
  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    const CActData* pActor = FindOfficerActor(static_cast<int32_t>(dwActor));
    if (pActor == nullptr) return false;
    for (int i = 0; i < 3; ++i) vPosition[i] = pActor->m_vPos[i];
    return true;
  }
};

// Records the sound effects with the frame the test was stepping.
class CStandoffSound final : public CBattleSoundServicesDouble {
 public:
  void PlaySoundEffect(uint32_t dwEffect, float fVolume, uint32_t dwPriority) override {
    m_Played.push_back({*m_pFrame, dwEffect, fVolume, dwPriority});
  }
  struct S_PLAYED {
    uint32_t m_dwFrame;
    uint32_t m_dwEffect;
    float m_fVolume;
    uint32_t m_dwPriority;
  };
  // Points at the fixture's frame counter, so each sound is stamped with the value at the moment
  // it plays. It must be set before the first sound, which SetUp does before it registers the
  // double.
  const uint32_t* m_pFrame = nullptr;
  std::vector<S_PLAYED> m_Played;
};

// The seed whose next draw modulo 100 is the value.
uint32_t SeedForPartyDraw(uint32_t dwMod100) { return test_support::SeedDrawing(dwMod100); }

// Sides 0 and 1 fight each other, side 2 fights nobody. Officer records of the battle
// world with their entries' sides and actors; node 5 is a clear square of area cells
// around (12500, 12500).
class AttackPartiesTest : public ai_test::AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_ActionMgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_ActionMgr);
    RegisterBattleActorServices(&m_ActorPositions);
    m_Sound.m_pFrame = &m_dwFrame;
    RegisterBattleSoundServices(&m_Sound);
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) InitOfficerAiRecord(&World().m_OfficerAi[i], i);
    // Hostility is stored for each direction, so both calls are needed to make the two sides
    // enemies.
    SetHostile(0, 1);
    SetHostile(1, 0);
    for (uint32_t x = 8; x <= 16; ++x)
      for (uint32_t z = 8; z <= 16; ++z) SetCell(x, z, 128, kStandoffNode, 0);
    // Status 0 leaves the node open for a stand-off; the refusal test shows that 3 and 5 do not.
    m_pState->m_AreaNode[kStandoffNode].m_nStatus = 0;
  }
  void TearDown() override {
    RegisterBattleSoundServices(nullptr);
    RegisterBattleActorServices(nullptr);
    // The manager is taken back before the actor world it points at is destroyed.
    SetBattleActionMgr(nullptr);
    m_pActors.reset();
    AiUnitsTest::TearDown();
  }

  std::span<S_OFFICER_AI> Officers() { return World().m_OfficerAi; }
  S_STANDOFF_HEADER& Header() { return World().m_AttackParties.m_Header; }
  CActData& Actor(uint32_t i) { return m_pActors->m_aOfficer[i]; }

  // Officer i active with value byte 4 at the node and position, its entry of the side,
  // its actor there with life 100.
  S_OFFICER_AI& Officer(uint32_t i, uint32_t dwSide, uint8_t byRole, float fX, float fZ, uint8_t byNode = kStandoffNode) {
    // The place is written twice, to the record and to the actor, because the code under test
    // reads both. Flags are assigned, not added, so calling this again for the same officer drops
    // marks left by earlier steps. The height is not touched.
    S_OFFICER_AI& r = World().m_OfficerAi[i];
    r.m_dwFlags = kOfficerAiActive;
    r.m_nRole = byRole;
    r.m_nStance = 4;
    r.m_nAreaId = byNode;
    r.m_vPos[0] = fX;
    r.m_vPos[2] = fZ;
    m_pState->m_OfficerEntry[i].m_dwSide = dwSide;
    Actor(i).m_vPos[0] = fX;
    Actor(i).m_vPos[2] = fZ;
    Actor(i).m_Life.m_fLife = 100.0f;
    return r;
  }
  // Focus officer 0 of side 1 at the centre, officer 1 of side 0 beside it, and n
  // soldiers of side 0 (records 10 on) spread over the node.
  void RingScene(uint32_t dwFriends) {
    // Fifty soldiers stand from x 9000 to 13900 at z 15000, all within the node's square. Role 1
    // makes an officer and role 0 a soldier, and a ring counts the two separately.
    Officer(0, 1, 1, kStandoffCentreX, kStandoffCentreZ);
    Officer(1, 0, 1, kStandoffCentreX + 300.0f, kStandoffCentreZ);
    for (uint32_t i = 0; i < dwFriends; ++i) Officer(10 + i, 0, 0, 9000.0f + 100.0f * i, 15000.0f);
  }
  // The ring scene's officers with n soldiers of each side.
  void LineScene(uint32_t dwEach) {
    Officer(0, 1, 1, kStandoffCentreX, kStandoffCentreZ);
    Officer(1, 0, 1, kStandoffCentreX + 300.0f, kStandoffCentreZ);
    for (uint32_t i = 0; i < dwEach; ++i) {
      Officer(10 + i, 0, 0, 9000.0f + 100.0f * i, 15000.0f);
      // The hostile soldiers start at record 60, so up to 50 of each side fit without overwriting
      // one another.
      Officer(60 + i, 1, 0, 9000.0f + 100.0f * i, 10000.0f);
    }
  }
  bool StartRing() {
    // Officer 1 of side 0 starts the stand-off and officer 0 of side 1 is its focus, so the
    // header's side becomes 0. The helper uses the current frame and does not advance it.
    return StartRingStandoff(&Header(), World().m_OfficerAi[1], World().m_OfficerAi[0], Officers(), World().m_NavMap,
                             m_dwFrame);
  }
  bool StartLine() {
    return StartLineStandoff(&Header(), World().m_OfficerAi[1], World().m_OfficerAi[0], Officers(), World().m_NavMap,
                             m_dwFrame);
  }
  // Runs the header for the current frame only. Tests move m_dwFrame themselves, which lets them
  // jump straight to the frames where something is decided.
  void StepHeader() { World().m_AttackParties.UpdateHeader(Officers(), m_dwFrame); }

  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_ActionMgr;
  CStandoffActors m_ActorPositions;
  CStandoffSound m_Sound;
  uint32_t m_dwFrame = kStandoffFirstFrame;
};

// ---- Parties ---------------------------------------------------------------------------------

TEST_F(AttackPartiesTest, PartyLifeByKindReadyMarksAndTimer) {
  struct S_CASE {
    uint32_t m_dwKind;
    uint32_t m_dwReady;
    uint32_t m_dwFrames;  // updates run
    bool m_bClosed;
    bool m_bDissolved;
  };
  const S_CASE kCases[] = {
      {1, 5, 1, true, false},    // every member ready: closed at once
      {1, 2, 120, false, false}, // gathering
      {1, 3, 121, true, false},  // time up with three ready: strikes
      {1, 2, 121, false, true},  // time up with two ready: dissolved
      {3, 4, 121, false, true},  // kinds 3 and 6 never strike by the timer
      {6, 4, 121, false, true},
      {0, 4, 300, false, false}, // kind 0 waits 300 frames
      {0, 0, 301, true, false},
  };
  for (const S_CASE& c : kCases) {
    S_ATTACK_PARTY p;
    InitAttackParty(&p, c.m_dwKind);
    for (uint32_t i = 0; i < kAttackPartySlotCount; ++i) {
      // The members must be active officers, or the update would empty their slots before the
      // timer matters.
      Officer(20 + i, 0, 1, 1000.0f, 1000.0f);
      p.m_nMember[i] = 20 + i;
      p.m_byReady[i] = i < c.m_dwReady ? 1 : 0;
    }
    p.m_nMemberCount = 5;
    p.m_nTarget = 3;
    // The limits lie between two counts: after 120 updates a party of kind 1 still gathers, and
    // the 121st closes or dissolves it. Kind 0 waits through 300 and acts on the 301st, even with
    // nobody ready.
    for (uint32_t f = 0; f < c.m_dwFrames; ++f) UpdateAttackParty(&p, Officers());
    const std::string sCase = std::to_string(c.m_dwKind) + "/" + std::to_string(c.m_dwReady);
    EXPECT_EQ(p.m_byClosed != 0, c.m_bClosed) << sCase;
    // Dissolved means no members and no target. The kind checked below survives, so the same party
    // can be opened again.
    EXPECT_EQ(p.m_nMemberCount == 0 && p.m_nTarget == kAttackPartyNoOfficer, c.m_bDissolved) << sCase;
    EXPECT_EQ(p.m_nKind, c.m_dwKind) << sCase;
  }
}

TEST_F(AttackPartiesTest, MembersGoneInactiveLeaveTheirSlotsButKeepTheCount) {
  S_ATTACK_PARTY p;
  InitAttackParty(&p, 1);
  Officer(20, 0, 1, 1000.0f, 1000.0f);
  Officer(21, 0, 1, 1000.0f, 1000.0f);
  p.m_nMember[0] = 20;
  p.m_nMember[1] = 21;
  p.m_nMember[2] = 999;  // names no record: emptied, never read
  p.m_nMemberCount = 3;
  World().m_OfficerAi[21].m_dwFlags = 0;
  UpdateAttackParty(&p, Officers());
  EXPECT_EQ(p.m_nMember[0], 20u);
  EXPECT_EQ(p.m_nMember[1], kAttackPartyNoOfficer);
  EXPECT_EQ(p.m_nMember[2], kAttackPartyNoOfficer);
  // Two of three slots were emptied, yet the count stays at 3. It is lowered by LeaveAttackParty,
  // not by members who went inactive.
  EXPECT_EQ(p.m_nMemberCount, 3u);
  // A closed party is dissolved by its timer, not by its members leaving.
  p.m_byClosed = 1;
  p.m_dwTimer = 300;
  UpdateAttackParty(&p, Officers());
  EXPECT_EQ(p.m_byClosed, 0);
  EXPECT_EQ(p.m_nMemberCount, 0u);
}

TEST_F(AttackPartiesTest, OpeningChanceByLevelAndKind) {
  struct S_CASE {
    uint8_t m_byLevel;
    uint32_t m_dwKind;
    uint32_t m_dwChance;  // the draw below which the party opens
  };
  const S_CASE kCases[] = {{20, 1, 100}, {31, 2, 100}, {20, 3, 50}, {15, 6, 50}, {4, 1, 8}, {0, 1, 0}};
  S_OFFICER_AI& t = Officer(3, 1, 1, 2000.0f, 3000.0f);
  for (const S_CASE& c : kCases) {
    S_OFFICER_AI& a = Officer(20, 0, 1, 1000.0f, 1000.0f);
    a.m_nLevel = c.m_byLevel;
    // Each case is tried on both sides of its limit: a chance of 8 opens on a draw of 7 and not on
    // 8. A chance of 100 has no failing draw, and for a chance of 0 the subtraction wraps to a
    // huge number; the check below skips both.
    for (uint32_t dwDraw : {c.m_dwChance - 1, c.m_dwChance}) {
      if (dwDraw >= 100) continue;
      S_ATTACK_PARTY p;
      InitAttackParty(&p, c.m_dwKind);
      p.m_dwTimer = 60;
      SetRandomSeed(SeedForPartyDraw(dwDraw));
      EXPECT_EQ(JoinAttackParty(&p, a, t, 500.0f), dwDraw < c.m_dwChance)
          << "level " << int{c.m_byLevel} << " kind " << c.m_dwKind << " draw " << dwDraw;
      // The wait restarts whether or not the party opened.
      EXPECT_EQ(p.m_dwTimer, 0u);
    }
  }
  // Level 0 never opens, whatever the draw.
  S_OFFICER_AI& a = World().m_OfficerAi[20];
  a.m_nLevel = 0;
  SetRandomSeed(SeedForPartyDraw(0));
  S_ATTACK_PARTY p;
  InitAttackParty(&p, 1);
  p.m_dwTimer = 60;
  EXPECT_FALSE(JoinAttackParty(&p, a, t, 500.0f));
}

TEST_F(AttackPartiesTest, EmptyPartyOpensAtMostOncePerSixtyFrames) {
  S_OFFICER_AI& a = Officer(20, 0, 1, 1000.0f, 1000.0f);
  S_OFFICER_AI& t = Officer(3, 1, 1, 1000.0f, 2000.0f);
  a.m_nLevel = 0;  // every draw fails
  S_ATTACK_PARTY p;
  InitAttackParty(&p, 2);
  uint32_t dwDraws = 0;
  for (uint32_t f = 0; f < 600; ++f) {
    // A changed seed is the sign that a number was drawn, so comparing it before and after the
    // call counts the attempts without looking into the party.
    const uint32_t dwSeed = GetRandomSeed();
    EXPECT_FALSE(JoinAttackParty(&p, a, t, 500.0f));
    dwDraws += GetRandomSeed() != dwSeed ? 1 : 0;
    // The update is what moves the timer on. The call in frame 60 finds it at 60, draws and sets
    // it to 0; this update makes it 1, and 60 is reached again in frame 120.
    UpdateAttackParty(&p, Officers());
  }
  // Frames 60, 120, ... 540: each attempt restarts the wait.
  EXPECT_EQ(dwDraws, 9u);

  // An attempt that draws well opens the party from a's place toward t.
  a.m_nLevel = 20;
  p.m_dwTimer = 60;
  ASSERT_TRUE(JoinAttackParty(&p, a, t, 500.0f));
  EXPECT_EQ(p.m_nMemberCount, 1u);
  EXPECT_EQ(p.m_nMember[0], 20u);
  EXPECT_EQ(p.m_nTarget, 3u);
  EXPECT_EQ(p.m_bySide, 0);
  EXPECT_EQ(p.m_vPos[0], 1000.0f);
  EXPECT_EQ(p.m_vPos[2], 1000.0f);
  EXPECT_FLOAT_EQ(p.m_fAngle, 0.0f);  // t lies along +z
}

TEST_F(AttackPartiesTest, OpeningNeedsAnActiveTargetAtAboutTheSameHeight) {
  S_OFFICER_AI& a = Officer(20, 0, 1, 1000.0f, 1000.0f);
  S_OFFICER_AI& t = Officer(3, 1, 1, 2000.0f, 1000.0f);
  a.m_nLevel = 20;
  S_ATTACK_PARTY p;
  InitAttackParty(&p, 1);
  // The timer is put back to 60 before each try, so the wait cannot be the reason for a refusal.
  // First only the height of 501 is wrong, then only the target's missing active flag.
  p.m_dwTimer = 60;
  t.m_vPos[1] = 501.0f;
  EXPECT_FALSE(JoinAttackParty(&p, a, t, 500.0f));
  t.m_vPos[1] = 500.0f;
  t.m_dwFlags = 0;
  p.m_dwTimer = 60;
  EXPECT_FALSE(JoinAttackParty(&p, a, t, 500.0f));
  EXPECT_EQ(p.m_nMemberCount, 0u);
  t.m_dwFlags = kOfficerAiActive;
  p.m_dwTimer = 60;
  // The target is 1000 away although 500 is passed, and the party still opens: that limit applies
  // to officers joining an open party, not to the way to the target.
  EXPECT_TRUE(JoinAttackParty(&p, a, t, 500.0f));
  // The target lies along +x, a quarter turn from the +z direction that gives angle 0.
  EXPECT_FLOAT_EQ(p.m_fAngle, static_cast<float>(M_PI / 2));
}

TEST_F(AttackPartiesTest, JoiningAnOpenParty) {
  S_OFFICER_AI& t = Officer(3, 1, 1, 1000.0f, 5000.0f);
  S_OFFICER_AI& other = Officer(4, 1, 1, 1000.0f, 5000.0f);
  S_ATTACK_PARTY p;
  InitAttackParty(&p, 1);
  // The first member sits in the last slot, so the next one must land in slot 3, because free
  // slots are taken from the end.
  p.m_nMember[4] = 20;
  p.m_nMemberCount = 1;
  p.m_nTarget = 3;
  p.m_bySide = 0;
  p.m_vPos[0] = p.m_vPos[2] = 1000.0f;
  // From the party's place at (1000, 1000) the offsets 300 and 400 give exactly 500, which is
  // still allowed. The officer at x 1301 further down is just over it.
  S_OFFICER_AI& near = Officer(21, 0, 1, 1300.0f, 1400.0f);  // 500 away
  EXPECT_FALSE(JoinAttackParty(&p, near, other, 500.0f)) << "another target";
  EXPECT_FALSE(JoinAttackParty(&p, Officer(22, 2, 1, 1000.0f, 1000.0f), t, 500.0f)) << "another side";
  EXPECT_FALSE(JoinAttackParty(&p, Officer(23, 0, 1, 1301.0f, 1400.0f), t, 500.0f)) << "too far";
  const uint32_t dwSeed = GetRandomSeed();
  ASSERT_TRUE(JoinAttackParty(&p, near, t, 500.0f));
  EXPECT_EQ(GetRandomSeed(), dwSeed) << "joining draws nothing";
  EXPECT_EQ(p.m_nMember[3], 21u) << "the last empty slot";
  EXPECT_EQ(p.m_nMemberCount, 2u);
  // Joining twice reports success and changes nothing, so a caller may ask again while already a
  // member.
  EXPECT_TRUE(JoinAttackParty(&p, near, t, 500.0f)) << "already a member";
  EXPECT_EQ(p.m_nMemberCount, 2u);
  // Three more officers bring the count from 2 to the full 5.
  for (uint32_t i = 24; i < 27; ++i) EXPECT_TRUE(JoinAttackParty(&p, Officer(i, 0, 1, 1000.0f, 1000.0f), t, 500.0f));
  EXPECT_EQ(p.m_nMemberCount, 5u);
  EXPECT_FALSE(JoinAttackParty(&p, Officer(27, 0, 1, 1000.0f, 1000.0f), t, 500.0f)) << "full";
  // Room is made again by hand, one empty slot and a count of 4, so that only the closed mark can
  // refuse the officer.
  p.m_nMemberCount = 4;
  p.m_nMember[0] = kAttackPartyNoOfficer;
  p.m_byClosed = 1;
  EXPECT_FALSE(JoinAttackParty(&p, World().m_OfficerAi[27], t, 500.0f)) << "closed";
}

TEST_F(AttackPartiesTest, LeaveReadyMarksAndSlotOffsets) {
  S_ATTACK_PARTY p;
  InitAttackParty(&p, 1);
  p.m_nMember[0] = 7;
  p.m_nMember[1] = 8;
  // Officer 7 holds slots 0 and 2 at once. Marking him ready must reach both, and his leaving must
  // empty both and lower the count from 3 to 1.
  p.m_nMember[2] = 7;  // held twice
  p.m_nMemberCount = 3;
  p.m_fAngle = static_cast<float>(M_PI / 2);

  float vOffset[4];
  GetAttackPartySlotOffset(p, 8, vOffset);
  // Slot 1 (-100 across) on a line turned a quarter turn lies along +z.
  EXPECT_NEAR(vOffset[0], 0.0f, 1e-3f);
  EXPECT_NEAR(vOffset[2], 100.0f, 1e-3f);
  EXPECT_EQ(vOffset[1], 0.0f);
  EXPECT_EQ(vOffset[3], 0.0f);
  GetAttackPartySlotOffset(p, 9, vOffset);
  EXPECT_NEAR(vOffset[2], 0.0f, 1e-3f) << "no slot: slot 0's place";

  EXPECT_FALSE(IsAttackPartyMemberReady(p, 7));
  SetAttackPartyMemberReady(&p, 7);
  EXPECT_TRUE(IsAttackPartyMemberReady(p, 7));
  EXPECT_EQ(p.m_byReady[2], 1) << "every slot of the officer";
  EXPECT_FALSE(IsAttackPartyMemberReady(p, 8));
  // Empty slots hold this same value. If it were treated like an officer, every empty slot would
  // be marked ready and a half-empty party could look complete.
  SetAttackPartyMemberReady(&p, kAttackPartyNoOfficer);
  EXPECT_EQ(p.m_byReady[3], 0) << "nobody marks the empty slots";
  EXPECT_FALSE(IsAttackPartyMemberReady(p, kAttackPartyNoOfficer));

  LeaveAttackParty(&p, kAttackPartyNoOfficer);
  EXPECT_EQ(p.m_nMemberCount, 3u) << "leaving as nobody empties nothing";
  LeaveAttackParty(&p, 7);
  EXPECT_EQ(p.m_nMemberCount, 1u);
  EXPECT_EQ(p.m_nMember[0], kAttackPartyNoOfficer);
  EXPECT_EQ(p.m_nMember[2], kAttackPartyNoOfficer);
  LeaveAttackParty(&p, 8);
  // Officer 8 has just left and the count is 0. Putting him back in a slot without raising the
  // count makes a mismatch, and the count must then stop at 0 when he leaves again.
  p.m_nMember[4] = 8;
  LeaveAttackParty(&p, 8);
  EXPECT_EQ(p.m_nMemberCount, 0u) << "not below 0";
}

// ---- Stand-off start -------------------------------------------------------------------------

TEST_F(AttackPartiesTest, RingStartsAroundTheHostileOfficer) {
  RingScene(50);
  // A facing that differs from the default shows that the header takes it from the focus officer.
  World().m_OfficerAi[0].m_fFacing = 1.5f;
  ASSERT_TRUE(StartRing());
  const S_STANDOFF_HEADER& h = Header();
  EXPECT_EQ(h.m_nState, kStandoffRing);
  EXPECT_EQ(h.m_nSide, 0u);
  EXPECT_EQ(h.m_nFocusOfficer, 0u);
  EXPECT_EQ(h.m_vPos[0], kStandoffCentreX);
  EXPECT_EQ(h.m_vPos[2], kStandoffCentreZ);
  EXPECT_EQ(h.m_fFacing, 1.5f);
  EXPECT_EQ(h.m_nAreaId, kStandoffNode);
  EXPECT_EQ(h.m_dwStartFrame, kStandoffFirstFrame);
  EXPECT_FALSE(StartRing()) << "a running stand-off refuses starts";
  EXPECT_FALSE(StartLine());
}

TEST_F(AttackPartiesTest, RingRefusals) {
  // Each case changes one thing in a scene that would otherwise start, so a wrong start points to
  // one rule.
  struct S_CASE {
    const char* m_pszWhy;
    std::function<void()> m_Spoil;
  };
  const S_CASE kCases[] = {
      {"one hostile soldier among 50", [this] { Officer(100, 1, 0, 9000.0f, 9000.0f); }},
      {"49 soldiers", [this] { World().m_OfficerAi[59].m_dwFlags = 0; }},
      {"a second hostile officer",
       [this] { Officer(100, 1, 1, kStandoffCentreX, kStandoffCentreZ + 1000.0f, 9); }},
      {"no officer of the side", [this] { World().m_OfficerAi[1].m_nRole = 2; }},
      {"a third side counted", [this] { Officer(100, 2, 0, 9000.0f, 9000.0f); }},
      {"a low value byte anywhere",
       [this] { Officer(100, 0, 0, 50000.0f, 50000.0f, 40).m_nStance = 2; }},
      {"a siege character at the node",
       [this] {
         // Role 2 keeps this character out of the counts of soldiers and officers. What refuses
         // the start is the variant 24 of the unit type his entry names.
         Officer(100, 0, 2, 9000.0f, 9000.0f);
         m_pState->m_OfficerEntry[100].m_dwUnitType = kStandoffSiegeTypeRow;
         UnitType(kStandoffSiegeTypeRow).m_nWord[S_UNIT_TYPE::kWordVariant] = 24;
       }},
      {"the focus officer inactive", [this] { World().m_OfficerAi[0].m_dwFlags = 0; }},
      {"the focus officer not hostile", [this] { m_pState->m_OfficerEntry[0].m_dwSide = 2; }},
      {"a wall node", [this] { m_pState->m_AreaNode[kStandoffNode].m_nStatus = 3; }},
      {"a status-5 node", [this] { m_pState->m_AreaNode[kStandoffNode].m_nStatus = 5; }},
      {"another node within 1500", [this] { SetCell(11, 13, 128, 6, 0); }},
      {"a blocked navigation cell",
       [this] {
         // Plane 0 packs one bit for each navigation cell: the number of the cell divided by 8
         // picks the byte, the remainder picks the bit.
         const uint32_t dwBit = 48 * kNavGridSize + 52;
         World().m_NavMap.m_byPlane0[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
       }},
      {"less than 7200 frames since the last one", [this] { m_dwFrame = 7199; }},
  };
  for (const S_CASE& c : kCases) {
    RingScene(50);
    c.m_Spoil();
    const S_STANDOFF_HEADER before = Header();
    // A refused start must leave the header alone: it stays idle and its focus officer is the one
    // from before the call.
    EXPECT_FALSE(StartRing()) << c.m_pszWhy;
    EXPECT_EQ(Header().m_nState, kStandoffIdle) << c.m_pszWhy;
    EXPECT_EQ(Header().m_nFocusOfficer, before.m_nFocusOfficer) << c.m_pszWhy;
    // Put the scene back for the next case.
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) InitOfficerAiRecord(&World().m_OfficerAi[i], i);
    for (uint32_t e = 0; e < kOfficerEntryCount; ++e) m_pState->m_OfficerEntry[e].Reset(e);
    m_pState->m_AreaNode[kStandoffNode].m_nStatus = 0;
    SetCell(11, 13, 128, kStandoffNode, 0);
    std::fill(std::begin(World().m_NavMap.m_byPlane0), std::end(World().m_NavMap.m_byPlane0), uint8_t{0});
    m_dwFrame = kStandoffFirstFrame;
  }
  RingScene(50);
  // The control case: after all the resets the plain scene starts, so the refusals above came from
  // their own changes.
  EXPECT_TRUE(StartRing()) << "the scene itself starts";
}

TEST_F(AttackPartiesTest, LineNeedsTwentyFiveSoldiersOfEachSide) {
  LineScene(24);
  EXPECT_FALSE(StartLine());
  EXPECT_FALSE(StartRing()) << "hostile soldiers spoil a ring";
  // The second call rewrites the same records and adds one soldier to each side, so 24 against 25
  // is the whole difference.
  LineScene(25);
  ASSERT_TRUE(StartLine());
  EXPECT_EQ(Header().m_nState, kStandoffLine);
}

// ---- The header's frames ---------------------------------------------------------------------

TEST_F(AttackPartiesTest, RingRunsSoundsMarksThePlayerAndWindsDown) {
  RingScene(50);
  SetUpPlayer(0, 0, 1);
  ASSERT_TRUE(StartRing());
  World().m_OfficerAi[1].m_dwFlags |= kOfficerAiAwayFromAlertPoint;
  // The focus officer goes down at once, yet the ring holds for its first 300 frames.
  World().m_OfficerAi[0].m_dwFlags = 0;
  // Steps frames 1 to 298 after the start and leaves the counter at 299. The sounds fall on frames
  // 42, 102 and 162 and then stop, although a fourth would still fit at 222.
  for (m_dwFrame = kStandoffFirstFrame + 1; m_dwFrame < kStandoffFirstFrame + 299; ++m_dwFrame) StepHeader();
  EXPECT_EQ(Header().m_byFinished, 0);
  ASSERT_EQ(m_Sound.m_Played.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m_Sound.m_Played[i].m_dwFrame - kStandoffFirstFrame, 42u + 60u * i);
    EXPECT_EQ(m_Sound.m_Played[i].m_dwEffect, kStandoffSoundEffect);
    EXPECT_EQ(m_Sound.m_Played[i].m_fVolume, 1.0f);
    EXPECT_EQ(m_Sound.m_Played[i].m_dwPriority, 60u);
  }
  EXPECT_NE(Actor(1).m_dwActFlags & kActFlagInAttackParty, 0u) << "the player stands within 1500";
  EXPECT_EQ(World().m_OfficerAi[1].m_dwFlags & kOfficerAiAwayFromAlertPoint, 0u);
  // One unit beyond the reach of 1500. The mark is renewed or removed with each step, so a single
  // step at frame 299 clears it.
  World().m_OfficerAi[1].m_vPos[0] = kStandoffCentreX + 1501.0f;
  StepHeader();
  EXPECT_EQ(Actor(1).m_dwActFlags & kActFlagInAttackParty, 0u) << "walked out";

  // Over at the first whole second from 300 frames on.
  Actor(1).m_dwActFlags |= kActFlagInAttackParty;
  // 300 is both the end of the protected time and a whole second. The focus officer has been
  // inactive since the start, so this is the first frame at which the ring can end.
  m_dwFrame = kStandoffFirstFrame + 300;
  StepHeader();
  ASSERT_EQ(Header().m_byFinished, 1);
  // Finishing writes the start frame anew, so the same field now measures the time of winding
  // down.
  EXPECT_EQ(Header().m_dwStartFrame, kStandoffFirstFrame + 300);
  EXPECT_EQ(Actor(1).m_dwActFlags & kActFlagInAttackParty, 0u) << "a finished stand-off unmarks the players";
  const uint32_t dwFinish = m_dwFrame;
  // Set again on purpose: while the stand-off winds down the mark stays, and only the final reset
  // removes it.
  World().m_OfficerAi[1].m_dwFlags |= kOfficerAiAwayFromAlertPoint;
  // The loop covers 240 frames after the finish and leaves the counter at 241. The single step
  // after it is the one that resets the header.
  for (m_dwFrame = dwFinish + 1; m_dwFrame <= dwFinish + 240; ++m_dwFrame) StepHeader();
  EXPECT_EQ(Header().m_nState, kStandoffRing) << "winding down";
  EXPECT_NE(World().m_OfficerAi[1].m_dwFlags & kOfficerAiAwayFromAlertPoint, 0u);
  StepHeader();
  EXPECT_EQ(Header().m_nState, kStandoffIdle);
  EXPECT_EQ(Header().m_dwStartFrame, dwFinish + 241);
  EXPECT_EQ(Header().m_nFocusOfficer, kAttackPartyNoOfficer);
  EXPECT_EQ(Header().m_byFinished, 0);
  EXPECT_EQ(World().m_OfficerAi[1].m_dwFlags & kOfficerAiAwayFromAlertPoint, 0u);
  EXPECT_EQ(m_Sound.m_Played.size(), 3u);

  // The next stand-off waits 7200 frames after that reset.
  World().m_OfficerAi[0].m_dwFlags = kOfficerAiActive;
  World().m_OfficerAi[1].m_vPos[0] = kStandoffCentreX + 300.0f;
  // The pause counts from the reset at 241 frames after the finish, not from the finish itself.
  // 7199 frames later is still too early, and the next frame is allowed.
  m_dwFrame = dwFinish + 241 + 7199;
  EXPECT_FALSE(StartRing());
  ++m_dwFrame;
  EXPECT_TRUE(StartRing());
}

TEST_F(AttackPartiesTest, RingOverWhenItsFocusWandersOffOrTheRingThins) {
  RingScene(50);
  ASSERT_TRUE(StartRing());
  S_OFFICER_AI& focus = World().m_OfficerAi[0];
  // Wandered off before 300 frames: not yet.
  focus.m_vPos[0] = kStandoffCentreX + 1301.0f;
  focus.m_dwFlags |= kOfficerAiPlayerUnit;
  EXPECT_FALSE(IsRingStandoffOver(Header(), Officers(), kStandoffFirstFrame + 299));
  EXPECT_TRUE(IsRingStandoffOver(Header(), Officers(), kStandoffFirstFrame + 300));
  EXPECT_NE(focus.m_dwFlags & kOfficerAiAwayFromAlertPoint, 0u) << "a player's unit is marked away";
  focus.m_vPos[0] = kStandoffCentreX;
  EXPECT_FALSE(IsRingStandoffOver(Header(), Officers(), kStandoffFirstFrame + 300));
  // Life is cut to a whole number before it is tested, so 0.9 counts as dead and the 1.0 set
  // afterwards as alive.
  Actor(0).m_Life.m_fLife = 0.9f;
  EXPECT_TRUE(IsRingStandoffOver(Header(), Officers(), kStandoffFirstFrame + 300)) << "life cut to 0";
  Actor(0).m_Life.m_fLife = 1.0f;
  // 25 soldiers keep a running ring; 24 do not.
  for (uint32_t i = 35; i < 60; ++i) World().m_OfficerAi[i].m_dwFlags = 0;
  EXPECT_FALSE(IsRingStandoffOver(Header(), Officers(), kStandoffFirstFrame + 300));
  World().m_OfficerAi[34].m_dwFlags = 0;
  EXPECT_TRUE(IsRingStandoffOver(Header(), Officers(), kStandoffFirstFrame + 300));
}

TEST_F(AttackPartiesTest, LineCountsThePlayersAbsenceAndEndsAfterTenSeconds) {
  LineScene(25);
  SetUpPlayer(0, 0, 2);
  // 701 is one beyond the distance at which the player still counts as present. Node 40 also keeps
  // him out of the node's count of officers.
  Officer(2, 0, 1, kStandoffCentreX + 701.0f, kStandoffCentreZ, 40);  // the player, just out of reach
  ASSERT_TRUE(StartLine());
  for (uint32_t s = 1; s <= 10; ++s) {
    // The frames jump by whole seconds, as the absence is counted once in 60 frames. Ten such
    // steps bring the count to 10.
    m_dwFrame = kStandoffFirstFrame + 60 * s;
    StepHeader();
    EXPECT_EQ(Header().m_byAwayCount, s) << s;
  }
  World().m_OfficerAi[2].m_vPos[0] = Actor(2).m_vPos[0] = kStandoffCentreX + 700.0f;
  m_dwFrame += 60;
  StepHeader();
  // The player is back at 700 in this step, yet the count of 10 is looked at first. The stand-off
  // ends and the count is not cleared.
  EXPECT_EQ(Header().m_byFinished, 1) << "ten seconds away end it first";
  EXPECT_EQ(Header().m_byAwayCount, 10);

  // The header is made idle by hand, with start frame 0 so that the pause of 7200 frames is
  // already over. The player still stands at 700, and a count of 5 must fall to 0 in one step.
  Header().m_nState = kStandoffIdle;
  Header().m_byFinished = 0;
  Header().m_byAwayCount = 0;
  Header().m_dwStartFrame = 0;
  m_dwFrame = kStandoffFirstFrame;
  ASSERT_TRUE(StartLine());
  m_dwFrame += 60;
  Header().m_byAwayCount = 5;
  StepHeader();
  EXPECT_EQ(Header().m_byAwayCount, 0) << "the player came back";
}

TEST_F(AttackPartiesTest, LineHoldsGoToOneHostileOfficerThePlayersAndOneMoreWhileThePlayerIsFar) {
  // The header is filled in directly, with no soldiers around, because the holds depend on the
  // stand-off's place and side and not on how it started.
  Header().m_nState = kStandoffLine;
  Header().m_nSide = 1;
  Header().m_vPos[0] = kStandoffCentreX;
  Header().m_vPos[2] = kStandoffCentreZ;
  SetUpPlayer(0, 0, 2);
  struct S_OFFICER_CASE {
    uint32_t m_dwRecord;
    uint32_t m_dwSide;
    float m_fDistance;
    uint32_t m_dwFlags;  // beyond active
    int32_t m_nHoldFar;  // with the player 1001 away
    int32_t m_nHoldNear; // with the player 1000 away
  };
  constexpr uint32_t kB = kOfficerAiParameterSetB;
  // The order of the rows matters, since the single places go to the first record that fits: 20
  // takes the hostile one, so 21 gets nothing. With the player far, 23 takes the additional one
  // and 24 is left out.
  const S_OFFICER_CASE kCases[] = {
      {20, 1, 900.0f, kB, 600, 600},                                   // first hostile to the player
      {21, 1, 100.0f, kB, -1, -1},                                     // second hostile
      {22, 0, 100.0f, kB | kOfficerAiPlayerUnit, 600, 600},            // a player's unit's officer
      {23, 0, 1000.0f, kB, 600, -1},                                   // one more while the player is far
      {24, 2, 100.0f, kB, -1, -1},                                     // not a second one
      {25, 1, 1001.0f, kB, -1, -1},                                    // out of reach
      {26, 1, 100.0f, 0, 77, 77},                                      // not of set B: untouched
  };
  for (bool bFar : {true, false}) {
    Officer(2, 0, 1, kStandoffCentreX, kStandoffCentreZ + (bFar ? 1001.0f : 1000.0f), 40);
    for (const S_OFFICER_CASE& c : kCases) {
      S_OFFICER_AI& r = Officer(c.m_dwRecord, c.m_dwSide, 1, kStandoffCentreX + c.m_fDistance, kStandoffCentreZ);
      r.m_dwFlags |= c.m_dwFlags;
      // 77 is a value the function does not write, so it tells an untouched record from one that
      // was set to 600 or to -1.
      r.m_nActionParam = 77;
    }
    UpdateLineStandoffHolds(Header(), Officers());
    for (const S_OFFICER_CASE& c : kCases) {
      EXPECT_EQ(World().m_OfficerAi[c.m_dwRecord].m_nActionParam, bFar ? c.m_nHoldFar : c.m_nHoldNear)
          << c.m_dwRecord << (bFar ? " far" : " near");
    }
  }
}

TEST_F(AttackPartiesTest, CooldownIsClaimedOnlyOnARunningStandoffAndRunsDown) {
  EXPECT_FALSE(ClaimStandoffCooldown(&Header())) << "idle";
  RingScene(50);
  ASSERT_TRUE(StartRing());
  EXPECT_TRUE(ClaimStandoffCooldown(&Header()));
  EXPECT_EQ(Header().m_byCooldown, kStandoffCooldownFrames);
  EXPECT_FALSE(ClaimStandoffCooldown(&Header()));
  // The claim succeeds again only after as many steps as the cooldown has frames; the header's own
  // update counts it down.
  for (uint32_t i = 0; i < kStandoffCooldownFrames; ++i) {
    ++m_dwFrame;
    StepHeader();
  }
  EXPECT_TRUE(ClaimStandoffCooldown(&Header()));
}

// ---- Spread points ---------------------------------------------------------------------------

TEST_F(AttackPartiesTest, SpreadPositionsByStateAndSide) {
  S_STANDOFF_HEADER& h = Header();
  // Values that no result has, so the check below shows that a refused call leaves the output
  // alone.
  float vOut[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  EXPECT_FALSE(GetSpreadPositionAroundPoint(vOut, h, 0, 800.0f, 9)) << "idle";
  EXPECT_EQ(vOut[0], -1.0f);
  h.m_vPos[0] = kStandoffCentreX;
  h.m_vPos[2] = kStandoffCentreZ;
  h.m_nSide = 0;
  struct S_CASE {
    uint32_t m_dwState;
    uint32_t m_dwSide;
    uint32_t m_dwId;
    float m_fX;  // offsets from the centre, radius 1000
    float m_fZ;
  };
  // In a ring, ids step by 10 degrees from +z toward +x, so id 9 lies at 90 degrees and id 18 at
  // 180. In a line, hostile ids repeat after 15 and the other sides start half a turn away: id 9
  // of the own side comes to 270 degrees, at -x.
  const S_CASE kCases[] = {
      {kStandoffRing, 0, 9, 1000.0f, 0.0f},     // 90 degrees
      {kStandoffRing, 1, 45, 1000.0f, 0.0f},    // 45 mod 36 = 9
      {kStandoffRing, 0, 18, 0.0f, -1000.0f},
      {kStandoffLine, 1, 9, 1000.0f, 0.0f},     // the hostile side faces the stand-off
      {kStandoffLine, 1, 24, 1000.0f, 0.0f},    // 24 mod 15 = 9
      {kStandoffLine, 0, 9, -1000.0f, 0.0f},    // the own side opposite
      {kStandoffLine, 2, 0, 0.0f, -1000.0f},
  };
  for (const S_CASE& c : kCases) {
    h.m_nState = c.m_dwState;
    ASSERT_TRUE(GetSpreadPositionAroundPoint(vOut, h, c.m_dwSide, 1000.0f, c.m_dwId));
    EXPECT_NEAR(vOut[0], kStandoffCentreX + c.m_fX, 0.01f) << c.m_dwState << "/" << c.m_dwSide << "/" << c.m_dwId;
    EXPECT_NEAR(vOut[2], kStandoffCentreZ + c.m_fZ, 0.01f) << c.m_dwState << "/" << c.m_dwSide << "/" << c.m_dwId;
    EXPECT_EQ(vOut[3], 1.0f);
  }
  // Id 37 spreads like id 1 in a ring.
  h.m_nState = kStandoffRing;
  float vOne[4];
  ASSERT_TRUE(GetSpreadPositionAroundPoint(vOne, h, 0, 800.0f, 1));
  ASSERT_TRUE(GetSpreadPositionAroundPoint(vOut, h, 0, 800.0f, 37));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vOut[i], vOne[i]);
  // Kept on the map.
  h.m_vPos[0] = 95900.0f;
  h.m_vPos[2] = 100.0f;
  ASSERT_TRUE(GetSpreadPositionAroundPoint(vOut, h, 0, 800.0f, 9));
  EXPECT_EQ(vOut[0], 95999.0f);
  ASSERT_TRUE(GetSpreadPositionAroundPoint(vOut, h, 0, 800.0f, 18));
  EXPECT_EQ(vOut[2], 0.0f);
}

TEST_F(AttackPartiesTest, PartyGatherPoint) {
  S_STANDOFF_HEADER& h = Header();
  h.m_vPos[0] = kStandoffCentreX;
  h.m_vPos[2] = kStandoffCentreZ;
  h.m_nSide = 1;
  PlaceTroop(4, 0, kStandoffNode, kStandoffCentreX, kStandoffCentreZ);
  S_UNIT_AI& unit = PlaceUnit(10, 4, kStandoffNode, kStandoffCentreX, kStandoffCentreZ);
  float vOut[4];
  uint32_t dwNode = 0;
  float fYaw = 0.0f;
  // The refusals are removed one after another: first the flag is missing, then the stand-off is
  // idle, and then the unit number is one past the last unit.
  EXPECT_FALSE(GetPartyGatherPoint(World(), 10, vOut, &dwNode, &fYaw, false, 9)) << "no party-area flag";
  unit.m_dwFlags |= kUnitAiPartyArea;
  EXPECT_FALSE(GetPartyGatherPoint(World(), 10, vOut, &dwNode, &fYaw, false, 9)) << "idle";
  h.m_nState = kStandoffLine;
  EXPECT_FALSE(GetPartyGatherPoint(World(), kUnitCount, vOut, &dwNode, &fYaw, false, 9)) << "no unit";

  // Side 0 is hostile to the stand-off's side 1: place 9 at 90 degrees, 800 out, in the
  // main node of the place (the unit's node does not link to node 9).
  ASSERT_TRUE(GetPartyGatherPoint(World(), 10, vOut, &dwNode, &fYaw, false, 9));
  EXPECT_NEAR(vOut[0], kStandoffCentreX + 800.0f, 0.01f);
  EXPECT_NEAR(vOut[2], kStandoffCentreZ, 0.01f);
  EXPECT_EQ(vOut[1], 0.0f) << "no ground: height 0";
  EXPECT_EQ(dwNode, kStandoffNode);
  // The unit stands on the +x side of the centre and looks back at it, toward -x, which is minus a
  // quarter turn.
  EXPECT_NEAR(fYaw, -M_PI / 2, 1e-5);
  // Wide, and the unit's node links to node 9 by a flag-and-kind-2 link.
  m_pState->m_AreaNode[kStandoffNode].m_Link[0] = {9, 2, 2};
  ASSERT_TRUE(GetPartyGatherPoint(World(), 10, vOut, &dwNode, &fYaw, true, 9));
  EXPECT_NEAR(vOut[0], kStandoffCentreX + 1000.0f, 0.01f);
  EXPECT_EQ(dwNode, 9u);

  // The last argument ties unit 10 to the player. Flag, state and link still fit, so the refusal
  // comes from that alone.
  SetUpPlayer(0, 0, 1, 10);
  EXPECT_FALSE(GetPartyGatherPoint(World(), 10, vOut, &dwNode, &fYaw, false, 9)) << "a player's unit";
}

}  // namespace
