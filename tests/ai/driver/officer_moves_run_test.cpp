// A long seeded run of the battle world's action-AI step with all 150 officers kept
// cycling through the fighting moves, ground escapes and spot actions: opponents,
// near-player officers, spot keys, roles and flags are shuffled as the battle goes,
// the actors follow their officers' wishes (and may wander off the field), and after
// every frame each record's indices and position must be in range.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/core/game_random.h"
#include "ai/fights/fighting_moves.h"
#include "ai/errands/ground_escapes.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_ai_driver.h"
#include "ai/errands/spot_actions.h"
#include "ai/battle_ai_providers.h"
#include "ai/battle_world.h"
#include "ai/world/officer_ai_hooks.h"
#include "battle/services/battle_ai_services.h"
#include "battle/tables/param_tables.h"
#include "actor/services/actor_ai_services.h"
#include "view/core/view_crowd_query.h"
#include "tests/ai/ai_battle_fixture.h"

namespace {

// Shuffle runs on each frame divisible by 30, frame 0 included, so 3600 frames give 120 shuffles.
constexpr uint32_t kRunFrames = 3600;
// Officer i takes row 340 + i % 5, which spreads the five kinds evenly, 30 officers to each.
constexpr uint32_t kRunFirstTypeRow = 340;
constexpr int32_t kRunKinds[] = {3, 10, 12, 22, 27};
constexpr uint32_t kRunKindCount = sizeof(kRunKinds) / sizeof(kRunKinds[0]);
// This is both the pool Shuffle draws from and the test for an officer having left it. Entries
// must be distinct, because the run compares the number of different actions entered with this
// array's length.
constexpr int32_t kRunActions[] = {
    ACT_MOTION_GUARD,        ACT_MOTION_PRESS_B0,       ACT_RALLY_CRY,           ACT_MOUNTED_GUARD_PLAYER,
    ACT_RAVOK_ATTACK,        ACT_GUARD_WAIT,            ACT_STRIKE_NEAR_PLAYER,  ACT_BACK_OFF_NEAR_PLAYER,
    ACT_STRIKE_LINKED,       ACT_LEAVE_WATER_AREA,      ACT_LEAVE_PLANE1_CELL,   ACT_LEAVE_GIMMICK_CELL,
    ACT_LEAVE_REGION,        ACT_ROAM_WATER,            ACT_WANDER,              ACT_AVOID_PLAYERS,
    ACT_WALK_ON,             ACT_VEER,                  ACT_MOTION_PRESS_B2,     ACT_MOTION_PUSH_135,
    ACT_SPOT_APPROACH,       ACT_SPOT_QUEUE,            ACT_SPOT_USE,            ACT_SPOT_APPROACH_OPPONENT,
    ACT_SPOT_QUEUE_OPPONENT, ACT_SPOT_USE_OPPONENT,     ACT_WATER_SPOT_APPROACH, ACT_WATER_SPOT_QUEUE,
    ACT_WATER_SPOT_USE};
constexpr uint32_t kRunActionCount = sizeof(kRunActions) / sizeof(kRunActions[0]);
// Spot keys: two of table A, one of table B, one naming nothing.
constexpr int32_t kRunKeys[] = {100, 300, 500, 4242};

bool IsRunAction(int32_t nAction) {
  for (const int32_t n : kRunActions) {
    if (n == nAction) return true;
  }
  return false;
}

class OfficerMovesRunTest : public ai_test::AiBattleTest {
 protected:
  void SetUp() override {
    AiBattleTest::SetUp();
    for (uint32_t k = 0; k < kRunKindCount; ++k) m_SavedTypes[k] = *GetUnitTypeData(kRunFirstTypeRow + k);
  }
  // The action manager and the actor world are members of the fixture, so the pointer to the
  // manager is cleared here, before they are destroyed. The unit-type rows lie outside the fixture
  // and get their saved contents back.
  void TearDown() override {
    for (uint32_t k = 0; k < kRunKindCount; ++k) *GetUnitTypeData(kRunFirstTypeRow + k) = m_SavedTypes[k];
    SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
    RegisterActorAiServices(nullptr);
    RegisterViewCrowdQuery(nullptr);
    RegisterBattleAiServices(nullptr);
    SetBattleActionMgr(nullptr);
    AiBattleTest::TearDown();
  }

  void OpenRunBattle() {
    OpenBattle();
    RegisterBattleAiProviders();
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_Mgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_Mgr);
    for (uint32_t k = 0; k < kRunKindCount; ++k) {
      GetUnitTypeData(kRunFirstTypeRow + k)->m_nWord[S_UNIT_TYPE::kWordKind] = kRunKinds[k];
    }
    CBattleWorld& world = World();
    const uint32_t adwSpotCell[] = {1, 3, 5};
    // The spots stand at x 1500, 3500 and 5500. The first two go into table A with keys 100 and
    // 300, the third into table B with key 500; no spot gets 4242.
    for (uint32_t s = 0; s < 3; ++s) {
      S_BATTLE_SPOT& spot = s < 2 ? world.m_Spots.m_A[s] : world.m_Spots.m_B[0];
      spot.m_vPos[0] = static_cast<float>(adwSpotCell[s]) * 1000.0f + 500.0f;
      spot.m_vPos[2] = 500.0f;
      spot.m_fFacing = 0.5f * static_cast<float>(s);
      spot.m_nKey = kRunKeys[s];
      spot.m_byNode = static_cast<uint8_t>(s * 2);
      spot.m_dwFirstPlaces = 5;
      spot.m_nFirstNumber = 50;
    }
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_ENTRY& entry = State().m_OfficerEntry[i];
      entry.m_dwActor = i;
      entry.m_dwUnit = i;
      entry.m_dwSide = i % 2;
      entry.m_dwMember = 0;
      entry.m_dwUnitType = kRunFirstTypeRow + i % kRunKindCount;
      // Every tenth officer starts at 95900, 99 short of the largest coordinate ExpectInRange
      // allows, so three 40-unit steps along one axis (96020) already take its actor off the
      // field.
      CActData& actor = m_pActors->m_aOfficer[i];
      actor.m_bActive = 1;
      actor.m_Life.m_fLife = 100.0f;
      actor.m_Life.m_fLifeMax = 100.0f;
      // Most on the battle's row of areas; every tenth near the field's far edge.
      actor.m_vPos[0] = i % 10 == 9 ? 95900.0f : static_cast<float>(DrawRandom() % 12000u);
      actor.m_vPos[2] = i % 10 == 9 ? 95900.0f : static_cast<float>(DrawRandom() % 2000u);
      actor.m_vPos[3] = 1.0f;
      actor.m_fYaw = static_cast<float>(DrawRandom() % 628u) / 100.0f - 3.14f;
      StartOfficerAi(&world.m_OfficerAi[i], i);
    }
  }

  // Every 30 frames: officers that left these actions take one up again, and their
  // surroundings are shuffled.
  void Shuffle() {
    CBattleWorld& world = World();
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      if ((r.m_dwFlags & kOfficerAiActive) == 0) continue;
      // This one draw supplies every field down to the level; a second draw is made only for an
      // officer that needs a new action.
      const uint32_t u = DrawRandom();
      // The offset is 1 to 149 in a ring of 150, so an officer is never linked to itself: officer
      // 149 with offset 149 gets officer 148.
      r.m_pLinked = u % 3 == 0 ? nullptr : &world.m_OfficerAi[(i + 1 + u % 149) % kOfficerAiCount];
      r.m_nOfficer[2] = static_cast<int32_t>((u >> 3) % 151);
      // With u >> 5 equal to 9 the remainder by 5 is 4 and there is no target; with 7 the key is
      // kRunKeys[3], 4242, which matches no spot.
      r.m_nTarget[0] = (u >> 5) % 5 == 4 ? kOfficerAiNoTarget : kRunKeys[(u >> 5) % 4];
      r.m_nRole = static_cast<uint8_t>((u >> 8) % 2 == 0 ? 7 : 1);
      // XOR flips each of the three flags where the draw has its bit set, so over the run they go
      // off as well as on.
      r.m_dwFlags ^= (u & (1u << 15)) | (u & (1u << 19)) | (u & (1u << 20));
      r.m_nLevel = static_cast<uint8_t>((u >> 10) % 32);
      // The action is written straight into the record, so its entry state is reset by hand as
      // well. Without that the new action would begin with the timer, follow-up and done or state
      // bits of the one before.
      if (!IsRunAction(r.m_nAction)) {
        const int32_t nAction = kRunActions[DrawRandom() % kRunActionCount];
        m_Entered.insert(nAction);
        r.m_nAction = nAction;
        r.m_dwActionFrame = world.m_dwFrameCounter;
        r.m_dwActionTimer = 0;
        r.m_nNextAction = 145;
        r.m_nActionParam = -1;
        r.m_dwFlags &= ~(kOfficerAiDone | kOfficerAiActionState1 | kOfficerAiActionState2);
      }
    }
  }
  // The actors walk where their officers wish, 40 units a frame.
  void MoveActors() {
    CBattleWorld& world = World();
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      const S_OFFICER_AI& r = world.m_OfficerAi[i];
      CActData& actor = m_pActors->m_aOfficer[i];
      // The range test is negated so that a NaN heading, for which both comparisons are false, is
      // skipped too.
      if (!(r.m_fWantFacing >= -3.2f && r.m_fWantFacing <= 3.2f)) continue;
      actor.m_fYaw = r.m_fWantFacing;
      if (r.m_dwButtons[0] == 0 && r.m_dwButtons[1] == 0) continue;
      // Heading 0 moves along +z and pi / 2 along +x. Nothing holds the actor on the field here;
      // the range check looks at the officer's record instead.
      actor.m_vPos[0] += 40.0f * std::sin(r.m_fWantFacing);
      actor.m_vPos[2] += 40.0f * std::cos(r.m_fWantFacing);
    }
  }
  // A fatal assertion leaves only this helper, so the test asks HasFatalFailure after each call
  // and stops the run itself.
  void ExpectInRange(uint32_t dwFrame) {
    const CBattleWorld& world = World();
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      const S_OFFICER_AI& r = world.m_OfficerAi[i];
      ASSERT_GE(r.m_nAction, 0) << "officer " << i << " frame " << dwFrame;
      ASSERT_LT(r.m_nAction, kOfficerActionCount) << "officer " << i << " frame " << dwFrame;
      ASSERT_GE(r.m_nNextAction, 0);
      ASSERT_LE(r.m_nNextAction, ACT_KEEP);
      ASSERT_LE(r.m_nAreaId, kOfficerAiNoArea);
      for (const int32_t n : r.m_nOfficer) ASSERT_TRUE(n >= 0 && n <= kOfficerAiNoOfficer);
      for (int c = 0; c < 3; ++c) {
        ASSERT_GE(r.m_vPos[c], 0.0f) << "officer " << i << " frame " << dwFrame;
        ASSERT_LE(r.m_vPos[c], 95999.0f) << "officer " << i << " frame " << dwFrame;
      }
    }
  }

  S_UNIT_TYPE m_SavedTypes[kRunKindCount]{};
  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pActors;
  std::set<int32_t> m_Entered;
};

TEST_F(OfficerMovesRunTest, SeededRunKeepsEveryRecordInRange) {
  // The seed is set before the battle opens, since the starting positions and yaws are drawn from
  // the same generator as the shuffles.
  SetRandomSeed(80);
  OpenRunBattle();
  CBattleWorld& world = World();
  uint32_t dwFinished = 0;
  for (uint32_t dwFrame = 0; dwFrame < kRunFrames; ++dwFrame) {
    if (dwFrame % 30 == 0) Shuffle();
    world.UpdateActionAi();
    ++world.m_dwFrameCounter;
    MoveActors();
    // An officer that stays done is counted again on each frame, so the sum is no number of
    // actions; the test only needs it above zero.
    for (const S_OFFICER_AI& r : world.m_OfficerAi) dwFinished += (r.m_dwFlags & kOfficerAiDone) != 0 ? 1 : 0;
    ExpectInRange(dwFrame);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(m_Entered.size(), kRunActionCount) << "every action was taken up";
  EXPECT_GT(dwFinished, 0u);
}

}  // namespace
