/*
 * Drives the action effect manager against a recording world and sound double and checks what it
 * did in two ways: by the lines left in m_Log, in order, and by the state of its slots and
 * budgets. A test fills rows of the kind table with scripted behaviour, starts kinds for actors or
 * reports a motion change, then runs Update once per frame. The log is usually cleared just before
 * the step under test, so that an exact comparison covers that step alone. Handles count as
 * running only while the test lists them as live or playing, which decides whether a stop leaves a
 * line.
 */
#include "effect/actions/action_effect_manager.h"

#include <gtest/gtest.h>

#include "tests/effect/actions/action_effect_fixture.h"

namespace action_effect_test {
namespace {

using Effect::kActionEffectSlotCount;
using Effect::S_ACTION_EFFECT;

// Adds nothing to the fixture; it gives these tests their own suite name. GoogleTest builds a new
// object for each test, so no slot, budget or log line carries over.
class ActionEffectManagerTest : public ActionEffectTest {};

TEST_F(ActionEffectManagerTest, OneLiveKindPerOwnerAndASlotPerOwner) {
  Install(3);
  EXPECT_TRUE(m_pManager->Start(3, &m_aActor[0]));
  // The second start of kind 3 is refused because the pair of owner and kind is already live.
  // Another owner may run the same kind, and gets the next slot.
  EXPECT_FALSE(m_pManager->Start(3, &m_aActor[0]));
  EXPECT_TRUE(m_pManager->Start(3, &m_aActor[1]));
  EXPECT_EQ(m_pManager->FindLive(&m_aActor[0], 3), m_pManager->GetSlot(0));
  EXPECT_EQ(m_pManager->FindLive(&m_aActor[1], 3), m_pManager->GetSlot(1));
  EXPECT_EQ(m_pManager->FindLive(&m_aActor[2], 3), nullptr);
  EXPECT_EQ(m_pManager->GetSlot(1)->m_dwAge, 0u);
  // The extra parentheses are needed: the preprocessor does not see braces as grouping and would
  // split the macro argument at the comma inside the list. The refused start left no line, so it
  // was turned away before the kind's own start ran.
  EXPECT_EQ(Only("start"), (Log{"start 3 for 0", "start 3 for 1"}));
  // A kind number of 56 and a missing owner are refused with false.
  EXPECT_FALSE(m_pManager->Start(56, &m_aActor[0]));
  EXPECT_FALSE(m_pManager->Start(3, nullptr));
}

TEST_F(ActionEffectManagerTest, FullSlotsRefuseAndAFreedSlotIsTheNextTaken) {
  Install(0);
  // One owner per slot, because a single owner could hold kind 0 only once. Each needs a model and
  // the active mark, as kind 0 does not start for an owner without a model.
  CActData aOwners[kActionEffectSlotCount];
  for (uint32_t i = 0; i < kActionEffectSlotCount; ++i) {
    aOwners[i].m_pModelObj = &m_aModel[0];
    aOwners[i].m_bActive = 1;
    ASSERT_TRUE(m_pManager->Start(0, &aOwners[i]));
  }
  EXPECT_EQ(m_pManager->FindFreeSlot(), nullptr);
  EXPECT_FALSE(m_pManager->Start(0, &m_aActor[0]));
  // Slot 77 lies in the middle, so finding it again shows that the search looks for a free slot
  // and does not just continue after the last one taken.
  m_pManager->StopSlot(m_pManager->GetSlot(77), false);
  EXPECT_EQ(m_pManager->FindFreeSlot(), m_pManager->GetSlot(77));
  EXPECT_TRUE(m_pManager->Start(0, &m_aActor[0]));
  EXPECT_EQ(m_pManager->FindLive(&m_aActor[0], 0), m_pManager->GetSlot(77));
}

TEST_F(ActionEffectManagerTest, KindSixAndKindsWithoutAStartNeverStart) {
  InstallAll();
  EXPECT_FALSE(m_pManager->Start(6, &m_aActor[0]));
  // The manager reads the test's table at the time of the call, so a row emptied after the install
  // already counts for the next Start.
  m_aKinds[12] = {};
  EXPECT_FALSE(m_pManager->Start(12, &m_aActor[0]));
  EXPECT_EQ(LiveSlots(), 0u);
  // The game's own table: kind 6 alone has no start.
  Effect::CActionEffectManager game(&m_World);
  // This manager is given no table and therefore uses the built-in one. It shares the world double
  // with the fixture's manager but has slots of its own.
  game.Reset();
  EXPECT_FALSE(game.Start(6, &m_aActor[0]));
  EXPECT_EQ(Effect::GetActionEffectKinds()[6].pfnStart, nullptr);
  // Checks both directions: row 6 must have no start, and each other row must have one. A new row
  // without a start fails here with its number.
  for (uint32_t k = 0; k < Effect::kActionEffectKindCount; ++k)
    EXPECT_EQ(Effect::GetActionEffectKinds()[k].pfnStart == nullptr, k == 6) << k;
}

TEST_F(ActionEffectManagerTest, AnOwnerWithoutModelKeepsOnlyTheModelFreeKinds) {
  InstallAll();
  CActData& owner = m_aActor[0];
  owner.m_pModelObj = nullptr;
  for (uint32_t k : {16u, 31u, 32u, 33u, 34u}) EXPECT_TRUE(m_pManager->Start(k, &owner)) << k;
  // The refused kinds are mostly the neighbours of the accepted ones: 15 and 17 around 16, 30 and
  // 35 around 31 to 34. A range that is off by one shows up here.
  for (uint32_t k : {0u, 15u, 17u, 30u, 35u}) EXPECT_FALSE(m_pManager->Start(k, &owner)) << k;
  // A modelled owner's kind stops, without fading, when the model goes.
  Install(2, {.adwHandles = {7, Effect::kActionEffectHandleNone}});
  // The world must know handle 7 as live, otherwise stopping the slot would leave no line to
  // check.
  m_World.m_LiveHandles = {7};
  ASSERT_TRUE(m_pManager->Start(2, &m_aActor[1]));
  m_aActor[1].m_pModelObj = nullptr;
  m_Log.clear();
  m_pManager->Update();
  // Six slots were live: five of the owner without a model and one of actor 1. Only the last one
  // goes, since kind 2 needs a model and the other five do not.
  EXPECT_EQ(LiveSlots(), 5u);
  EXPECT_EQ(m_pManager->FindLive(&m_aActor[1], 2), nullptr);
  EXPECT_EQ(Only("stop"), Log{"stop 7"});
  // An inactive owner loses every kind.
  owner.m_bActive = 0;
  m_pManager->Update();
  EXPECT_EQ(LiveSlots(), 0u);
}

TEST_F(ActionEffectManagerTest, AnUpdateFalseOnItsFirstFrameEndsTheSlotFading) {
  // Kind 27 is started first and takes slot 0, kind 5 takes slot 1. The update of kind 27 is
  // scripted to return false, which asks the manager to end the slot.
  Install(27, {.adwHandles = {11, 12}, .bUpdate = false});
  Install(5, {.adwHandles = {21, Effect::kActionEffectHandleNone}, .bAttach = true});
  m_World.m_LiveHandles = {11, 12, 21};
  ASSERT_TRUE(m_pManager->Start(27, &m_aActor[0]));
  ASSERT_TRUE(m_pManager->Start(5, &m_aActor[0]));
  m_Log.clear();
  m_pManager->Update();
  // The whole log is compared, so the order counts: slot 0 is updated and its two effects fade
  // before slot 1 gets its turn. Both updates see age 0, because the age is raised only after the
  // update has run.
  EXPECT_EQ(m_Log, (Log{"update 27 age 0", "stop 11 fading", "stop 12 fading", "update 5 age 0"}));
  EXPECT_EQ(m_pManager->FindLive(&m_aActor[0], 27), nullptr);
  EXPECT_FALSE(m_pManager->GetSlot(0)->IsLive());
  EXPECT_EQ(m_pManager->GetSlot(0)->m_dwAge, 0u);
  EXPECT_EQ(m_pManager->GetSlot(1)->m_dwAge, 1u);
  // A kind without an update lives on and ages.
  m_aKinds[5].pfnUpdate = nullptr;
  m_pManager->Update();
  EXPECT_EQ(m_pManager->GetSlot(1)->m_dwAge, 2u);
}

TEST_F(ActionEffectManagerTest, StopSlotDetachesAttachedEffectsAndStopsAPlayingKeptSound) {
  // The two kinds differ in every point that matters for stopping: kind 1 is attached, with both
  // effects live and its sound playing; kind 2 is not attached, and its second effect and its
  // sound are already gone.
  Install(1, {.adwHandles = {31, 32}, .dwSound = 500, .bAttach = true});
  Install(2, {.adwHandles = {41, 99}, .dwSound = 501});
  m_World.m_LiveHandles = {31, 32, 41};  // 99 names nothing
  m_pSound->m_PlayingHandles = {500};      // 501 has ended
  ASSERT_TRUE(m_pManager->Start(1, &m_aActor[0]));
  ASSERT_TRUE(m_pManager->Start(2, &m_aActor[0]));
  m_Log.clear();
  m_pManager->StopOwner(&m_aActor[0]);
  // Attached effects are detached, others are stopped, and the sound follows the effects of its
  // slot. Handle 99 and sound 501 leave no line, because what has ended by itself is not stopped
  // again.
  EXPECT_EQ(m_Log, (Log{"detach 31", "detach 32", "stop sound 500", "stop 41"}));
  for (uint32_t i : {0u, 1u}) {
    const S_ACTION_EFFECT* pSlot = m_pManager->GetSlot(i);
    EXPECT_FALSE(pSlot->IsLive());
    // A freed slot must not keep its old owner or handles, or a later search or stop could act on
    // things that belong to nobody any more.
    EXPECT_EQ(pSlot->m_pOwner, nullptr);
    EXPECT_EQ(pSlot->m_pAttachSource, nullptr);
    EXPECT_EQ(pSlot->m_dwSoundHandle, 0u);
    EXPECT_EQ(pSlot->m_adwEffect[0], Effect::kActionEffectHandleNone);
  }
}

TEST_F(ActionEffectManagerTest, ARefusedStartStopsWhatItPlayedAndLeavesTheSlotFree) {
  // The scripted start hands out an effect and a sound and then reports failure, so the slot
  // already holds handles when the start is refused.
  Install(9, {.bStart = false, .adwHandles = {51, Effect::kActionEffectHandleNone}, .dwSound = 600});
  m_World.m_LiveHandles = {51};
  m_pSound->m_PlayingHandles = {600};
  EXPECT_FALSE(m_pManager->Start(9, &m_aActor[0]));
  // The manager cleans up by itself, the effect before the sound and without fading. The caller
  // gets only false and has nothing to stop.
  EXPECT_EQ(m_Log, (Log{"start 9 for 0", "stop 51", "stop sound 600"}));
  EXPECT_EQ(m_pManager->FindFreeSlot(), m_pManager->GetSlot(0));
  EXPECT_EQ(m_pManager->GetSlot(0)->m_adwEffect[0], Effect::kActionEffectHandleNone);
}

TEST_F(ActionEffectManagerTest, ClearFreesWithoutStoppingAndResetRestoresTheBudgets) {
  Install(1, {.adwHandles = {31, Effect::kActionEffectHandleNone}, .dwSound = 500});
  m_World.m_LiveHandles = {31};
  m_pSound->m_PlayingHandles = {500};
  ASSERT_TRUE(m_pManager->Start(1, &m_aActor[0]));
  m_pManager->GetBudget(0)->Record();
  m_Log.clear();
  // Clear forgets the handles without touching the effects or the sound: both are still live in
  // the doubles, yet no stop is logged. Use StopOwner or StopSlot where they have to end.
  m_pManager->Clear();
  EXPECT_TRUE(m_Log.empty());
  EXPECT_EQ(LiveSlots(), 0u);
  m_pManager->Reset();
  const Effect::S_EFFECT_BUDGET* pBudget = m_pManager->GetBudget(0);
  EXPECT_EQ(pBudget->m_abyTimer[0], 0);
  struct S_EXPECTED {
    uint32_t dwCapacity, dwLifetime;
    float fDistance;
  };
  // One row for each budget in index order: capacity, lifetime in frames, view distance. Changing
  // a budget in the manager means changing its row here; the streamed index names the row that
  // failed.
  const S_EXPECTED aExpected[] = {{20, 120, 3000}, {10, 120, 3000}, {5, 240, 2000}, {5, 120, 2000},
                                  {20, 240, 3000}, {20, 240, 2000}, {10, 120, 2000}, {5, 240, 3000}};
  for (uint32_t b = 0; b < Effect::kEffectBudgetCount; ++b) {
    EXPECT_EQ(m_pManager->GetBudget(b)->m_dwCapacity, aExpected[b].dwCapacity) << b;
    EXPECT_EQ(m_pManager->GetBudget(b)->m_dwLifetime, aExpected[b].dwLifetime) << b;
    EXPECT_EQ(m_pManager->GetBudget(b)->m_fDistance, aExpected[b].fDistance) << b;
  }
}

TEST_F(ActionEffectManagerTest, BudgetsCountOnlyAtTheFramesEnd) {
  Effect::S_EFFECT_BUDGET* pBudget = m_pManager->GetBudget(Effect::kBudgetGroundBurst);  // 5 for 240 frames
  CActData& soldier = m_aActor[3];
  // Record starts a timer, but the live count stays behind until Update recounts it. After this
  // frame four timers stand at 239 of 240.
  for (int i = 0; i < 4; ++i) pBudget->Record();
  m_pManager->Update();
  EXPECT_EQ(pBudget->m_dwLive, 4u);
  // Two spawns in one frame both pass: live is only recounted at the frame's end.
  ASSERT_TRUE(m_pManager->MaySpawn(&soldier, Effect::kBudgetGroundBurst));
  pBudget->Record();
  ASSERT_TRUE(m_pManager->MaySpawn(&soldier, Effect::kBudgetGroundBurst));
  pBudget->Record();  // all five running: nothing more is recorded
  m_pManager->Update();
  EXPECT_EQ(pBudget->m_dwLive, 5u);
  EXPECT_FALSE(m_pManager->MaySpawn(&soldier, Effect::kBudgetGroundBurst));
  // A player is never rationed; a far soldier always is.
  soldier.m_dwActFlags = kActFlagPlayer2;
  EXPECT_TRUE(m_pManager->MaySpawn(&soldier, Effect::kBudgetGroundBurst));
  soldier.m_dwActFlags = 0;
  m_World.m_fViewDistance = 2001.0f;
  EXPECT_FALSE(m_pManager->MaySpawn(&soldier, Effect::kBudgetGroundBurst));
  // The first four timers run out after their lifetime; the fifth one frame later.
  for (int f = 0; f < 238; ++f) m_pManager->Update();
  EXPECT_EQ(pBudget->m_dwLive, 1u);
  m_pManager->Update();
  EXPECT_EQ(pBudget->m_dwLive, 0u);
}

TEST_F(ActionEffectManagerTest, NothingAdvancesDuringTheFlyThrough) {
  Install(4);
  ASSERT_TRUE(m_pManager->Start(4, &m_aActor[0]));
  m_pManager->GetBudget(3)->Record();
  m_World.m_dwGameModeFlags = kGameModeFlagFlyThrough;
  // On a normal frame an inactive owner would lose the slot. That it stays live below shows that
  // the check of the owners is skipped as well, not only the ageing.
  m_aActor[0].m_bActive = 0;
  m_Log.clear();
  for (int i = 0; i < 3; ++i) m_pManager->Update();
  EXPECT_TRUE(m_Log.empty());
  EXPECT_EQ(m_pManager->GetSlot(0)->m_dwAge, 0u);
  // Budget 3 has a lifetime of 120 frames, so an untouched timer still reads 120 after three
  // updates.
  EXPECT_EQ(m_pManager->GetBudget(3)->m_abyTimer[0], 120);
  EXPECT_EQ(LiveSlots(), 1u);
  // Starts still take slots.
  EXPECT_TRUE(m_pManager->Start(4, &m_aActor[1]));
}

TEST_F(ActionEffectManagerTest, OfficersStartTheirAutomaticKindsInOrder) {
  InstallAll();
  for (uint32_t k = 0; k < Effect::kActionEffectKindCount; ++k) m_aScript[k].bCondition = false;
  // Listed out of order on purpose of the check: the log below shows 4, 41, 54, so the order comes
  // from the manager.
  for (uint32_t k : {54u, 4u, 41u}) m_aScript[k].bCondition = true;
  m_World.m_apOfficer[2] = &m_aActor[2];
  // The log names actors, not places in the officer list: the officer at place 140 is actor 5 and
  // appears as "for 5". Actor 6 at place 7 has no model and must not appear at all.
  m_World.m_apOfficer[140] = &m_aActor[5];
  m_World.m_apOfficer[7] = &m_aActor[6];
  m_aActor[6].m_pModelObj = nullptr;
  m_pManager->Update();
  EXPECT_TRUE(Only("start").empty()) << "no battle state";
  m_World.m_bBattleState = true;
  m_pManager->Update();
  EXPECT_EQ(Only("start"), (Log{"start 4 for 2", "start 41 for 2", "start 54 for 2", "start 4 for 5", "start 41 for 5",
                                "start 54 for 5"}));
  m_Log.clear();
  m_pManager->Update();
  EXPECT_TRUE(Only("start").empty()) << "live kinds are not started again";
}

// An inactive officer that keeps its model starts nothing: what it started would be
// stopped on the next frame and started again, every frame.
TEST_F(ActionEffectManagerTest, AnInactiveOfficerWithAModelStartsNoAutomaticKind) {
  InstallAll();
  for (uint32_t k = 0; k < Effect::kActionEffectKindCount; ++k) m_aScript[k].bCondition = false;
  m_aScript[4].bCondition = true;
  m_World.m_bBattleState = true;
  m_World.m_apOfficer[3] = &m_aActor[3];
  m_pManager->Update();
  EXPECT_EQ(Only("start"), Log{"start 4 for 3"});
  m_aActor[3].m_bActive = 0;
  // The first of these frames still finds kind 4 live and stops it. The later ones, with no live
  // kind left to block a start, are where a restart would show.
  for (int i = 0; i < 3; ++i) {
    m_Log.clear();
    m_pManager->Update();
    EXPECT_TRUE(Only("start").empty()) << "frame " << i;
  }
  EXPECT_EQ(LiveSlots(), 0u);
  // Active again, it starts the kind once more.
  m_aActor[3].m_bActive = 1;
  m_Log.clear();
  m_pManager->Update();
  EXPECT_EQ(Only("start"), Log{"start 4 for 3"});
}

// --- motion changes -----------------------------------------------------------------------

struct S_MOTION_CASE {
  // Becomes the last part of the test's name, so it must be unique within the table and consist of
  // letters, digits and underscores only.
  const char* pszName;
  int16_t nMotion;
  // The motion the actor had before. It matters for the leap: motion 6 with previous motion 5
  // starts a kind, while the player's row coming from 4 starts none.
  int32_t nPrevious;
  uint32_t dwFlags;    // actor flags
  int32_t nActKind;
  bool bExemptHorse;
  uint32_t dwCharacter;
  uint32_t dwGameMode;
  // The complete log after the change, so a start too many fails as well. An empty list means that
  // nothing may happen.
  Log expected;
};

// TEST_P needs a fixture that also carries the parameter interface; it is added here because the
// shared fixture is used by plain tests too.
class ActionEffectMotionTest : public ActionEffectTest, public ::testing::WithParamInterface<S_MOTION_CASE> {};

TEST_P(ActionEffectMotionTest, StartsByTheNewMotion) {
  const S_MOTION_CASE& c = GetParam();
  InstallAll();
  CActData& actor = m_aActor[1];
  actor.m_nMotion = c.nMotion;
  actor.m_dwActFlags = c.dwFlags;
  actor.m_nActKind = c.nActKind;
  if (c.bExemptHorse) m_World.m_Exempt.insert(&actor);
  m_World.m_dwCharacter = c.dwCharacter;
  m_World.m_dwGameModeFlags = c.dwGameMode;
  m_pManager->OnMotionChange(&actor, c.nPrevious);
  EXPECT_EQ(m_Log, c.expected);
}

// Every case uses actor 1, hence "for 1" throughout. The 124 and 380 rows play an effect directly
// instead of starting a kind, so their 129 and 130 are effect numbers, not motions. The last row
// starts six kinds through the actor's kind rather than its motion.
const S_MOTION_CASE kMotionCases[] = {
    {"RiderHorseLeapFromRun", 6, 5, 0, kActKindHorse, true, 0, 0, {"start 27 for 1"}},
    {"PlayerLeapNotFromRun", 6, 4, kActFlagPlayer1, 0, false, 0, 0, {}},
    {"SoldierLeap", 6, 5, 0, 0, false, 0, 0, {"start 39 for 1"}},
    {"Motion30", 30, 0, 0, 0, false, 0, 0, {"start 22 for 1"}},
    {"Motion85", 85, 0, 0, 0, false, 0, 0, {"start 22 for 1"}},
    {"Motion31", 31, 0, 0, 0, false, 0, 0, {"start 20 for 1"}},
    {"Motion36", 36, 0, 0, 0, false, 0, 0, {"start 21 for 1"}},
    {"Motion117", 117, 0, 0, 0, false, 0, 0, {"start 7 for 1"}},
    {"Motion129", 129, 0, 0, 0, false, 0, 0, {"start 8 for 1"}},
    {"Motion134", 134, 0, 0, 0, false, 0, 0, {"start 8 for 1"}},
    {"Motion135", 135, 0, 0, 0, false, 0, 0, {}},
    {"Motion322", 322, 0, 0, 0, false, 0, 0, {"start 19 for 1"}},
    {"Motion330", 330, 0, 0, 0, false, 0, 0, {"start 19 for 1"}},
    {"Motion323", 323, 0, 0, 0, false, 0, 0, {}},
    {"Motion404", 404, 0, 0, 0, false, 0, 0, {"start 48 for 1"}},
    {"Motion416", 416, 0, 0, 0, false, 0, 0, {"start 9 for 1"}},
    {"Motion419Soldier", 419, 0, 0, 0, false, 0, 0, {"start 2 for 1"}},
    {"Motion419Player", 419, 0, kActFlagPlayer2, 0, false, 0, 0, {}},
    {"Motion451Character1", 451, 0, kActFlagPlayer1, 0, false, 1, 0, {"start 50 for 1"}},
    {"Motion451Character12", 451, 0, kActFlagPlayer1, 0, false, 12, 0, {"start 49 for 1"}},
    {"Motion451Soldier", 451, 0, 0, 0, false, 1, 0, {}},
    {"Motion124", 124, 0, 0, 0, false, 0, 0, {"effect 129 at 10 100 0"}},
    {"Motion380", 380, 0, 0, 0, false, 0, 0, {"effect 130 at 10 100 0"}},
    {"SiegeEngine", 3, 0, 0, kActKindBallista, false, 0, 0,
     {"start 29 for 1", "start 30 for 1", "start 31 for 1", "start 32 for 1", "start 33 for 1", "start 34 for 1"}},
};

INSTANTIATE_TEST_SUITE_P(Motions, ActionEffectMotionTest, ::testing::ValuesIn(kMotionCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(ActionEffectManagerTest, AConditionThatFailsStartsNothing) {
  InstallAll();
  // Motion 30 starts kind 22 when the condition holds, as the Motion30 case shows; only the
  // condition differs here.
  m_aScript[22].bCondition = false;
  m_aActor[1].m_nMotion = 30;
  m_pManager->OnMotionChange(&m_aActor[1], 0);
  EXPECT_TRUE(m_Log.empty());
}

TEST_F(ActionEffectManagerTest, AuraLevelsStartTheirKindsWithoutCondition) {
  InstallAll();
  for (uint32_t k = 0; k < Effect::kActionEffectKindCount; ++k) m_aScript[k].bCondition = false;
  // Indexed by aura level; entry 0 is never read. Level 4 shares kind 10 with level 1.
  const uint32_t aExpected[5] = {0, 10, 11, 12, 10};
  for (uint8_t byLevel = 0; byLevel <= 5; ++byLevel) {
    // Needed before each level: kind 10 from level 1 would otherwise still be live at level 4, and
    // its second start would be refused. The log is cleared afterwards so that the stops do not
    // count.
    m_pManager->StopOwner(&m_aActor[1]);
    m_Log.clear();
    m_World.m_byAura = byLevel;
    m_pManager->OnMotionChange(&m_aActor[1], 0);
    // The loop also tries 0 and 5, just outside the valid levels. This test keeps the index within
    // the five entries.
    if (byLevel >= 1 && byLevel <= 4) {
      // The cast makes the message show a number; a uint8_t would be streamed as a character.
      EXPECT_EQ(m_Log, Log{Line("start %u for 1", aExpected[byLevel])}) << int(byLevel);
    } else {
      EXPECT_TRUE(m_Log.empty()) << int(byLevel);
    }
  }
}

}  // namespace
}  // namespace action_effect_test
