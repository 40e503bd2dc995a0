/*
 * Sends action event ids to the manager and compares the log lines that come back, so each
 * expectation is a readable list of sounds, effects and ground queries. The fixture builds a fresh
 * manager and doubles for each test, and the tests steer the answers through the doubles' public
 * fields. Comparing the whole log also checks call order and that nothing else happened; comparing
 * a filtered log ignores the ground queries in between. The budgets keep state between events of
 * one test, so the order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include "actor/core/act_base.h"
#include "effect/actions/action_effect_manager.h"
#include "tests/effect/actions/action_effect_fixture.h"

namespace action_effect_test {
namespace {

// Node n of the world double stands at (10 n, 100, 0); the ground at height 0.
class ActionEffectEventsTest : public ActionEffectTest {
 protected:
  // Actor 1 carries no player flag, so the distance and budget limits apply to it. Its officer
  // number is 1, hence "by 1" in the log.
  CActData& Soldier() { return m_aActor[1]; }
  // Sets the player flag on each use, which makes the world double report the actor as exempt; its
  // sounds log "by 0".
  CActData& Player() {
    m_aActor[0].m_dwActFlags = kActFlagPlayer1;
    return m_aActor[0];
  }
  Log Sounds() const { return Only("sound"); }
  Log Effects() const { return Only("effect"); }
};

// The feet stand at 10, so depth is the water height minus 10: 50.5 gives material 11, 49 gives 4,
// and 0 falls through to the ground byte 3.
TEST_F(ActionEffectEventsTest, WaterComesBeforeTheGroundQuery) {
  CActData& actor = Soldier();
  actor.m_vPos[1] = 10.0f;
  m_World.m_bWater = true;
  m_World.m_byMaterial = 3;
  m_World.m_fWater = 60.5f;  // 50.5 deep
  EXPECT_EQ(m_pManager->GetGroundMaterial(&actor), 11u);
  // No "material?" line: once the water decides the material, the ground is not queried.
  EXPECT_EQ(m_Log, (Log{"blocked?", "water?"}));
  m_World.m_fWater = 59.0f;
  EXPECT_EQ(m_pManager->GetGroundMaterial(&actor), 4u);
  m_World.m_fWater = 10.0f;  // level with the feet: dry
  EXPECT_EQ(m_pManager->GetGroundMaterial(&actor), 3u);
  // On a blocked position the water is not asked.
  m_Log.clear();
  m_World.m_bBlocked = true;
  // This water would be 90 deep, so the answer 3 can only come from the ground.
  m_World.m_fWater = 100.0f;
  EXPECT_EQ(m_pManager->GetGroundMaterial(&actor), 3u);
  EXPECT_EQ(m_Log, (Log{"blocked?", "material?"}));
}

// One row: the ground byte, the event, the actor's kind and the expected lines, with sounds listed
// before effects.
struct S_STEP_CASE {
  uint8_t byMaterial;
  uint32_t dwEvent;
  int32_t nActKind;
  Log expected;
};

class ActionEffectStepTest : public ActionEffectEventsTest, public ::testing::WithParamInterface<S_STEP_CASE> {};

TEST_P(ActionEffectStepTest, SoundAndDustByMaterial) {
  const S_STEP_CASE& c = GetParam();
  m_World.m_byMaterial = c.byMaterial;
  Soldier().m_nActKind = c.nActKind;
  EXPECT_TRUE(m_pManager->OnActionEvent(&Soldier(), c.dwEvent));
  // Sounds are gathered first and effects appended, so a row does not check which of the two the
  // manager plays first.
  Log got = Sounds();
  for (const std::string& line : Effects()) got.push_back(line);
  EXPECT_EQ(got, c.expected);
}

// An effect's x names its node, ten units per node: 160 is node 16 and 150 is node 15. Its y is 0
// and not the node's 100 because the dust is set on the ground. Rows at 1000 5 2000 use the
// actor's own position, raised by 5. With event 36, material 0 keeps sound 36 and material 3 turns
// it into 40.
const S_STEP_CASE kStepCases[] = {
    {0, 35, 0, {"sound 35 by 1", "effect 59 at 160 0 0"}},
    {0, 36, 0, {"sound 36 by 1", "effect 59 at 150 0 0"}},
    {3, 36, 0, {"sound 40 by 1", "effect 60 at 150 0 0"}},
    {10, 35, 0, {"sound 51 by 1", "effect 70 at 160 0 0"}},
    {14, 35, 0, {"sound 37 by 1", "effect 73 at 160 0 0"}},
    {5, 102, kActKindHorse, {"sound 114 by 1", "effect 61 at 260 0 0"}},
    {11, 101, kActKindHorse, {"sound 121 by 1", "effect 62 at 250 0 0"}},
    {4, 134, kActKindTiger, {"sound 142 by 1", "effect 62 at 420 0 0"}},
    {4, 134, kActKindWolf, {"sound 142 by 1", "effect 62 at 400 0 0"}},
    {9, 55, 0, {"sound 56 by 1", "effect 69 at 160 0 0", "effect 69 at 150 0 0"}},
    {9, 63, 0, {"sound 64 by 1", "effect 69 at 160 0 0", "effect 69 at 150 0 0"}},
    {2, 129, kActKindHorse,
     {"sound 129 by 1", "effect 70 at 250 0 0", "effect 70 at 260 0 0", "effect 70 at 90 0 0", "effect 70 at 100 0 0"}},
    {3, 157, kActKindTiger,
     {"sound 158 by 1", "effect 60 at 410 0 0", "effect 60 at 420 0 0", "effect 60 at 210 0 0", "effect 60 at 230 0 0"}},
    {6, 161, kActKindWolf,
     {"sound 161 by 1", "effect 63 at 380 0 0", "effect 63 at 400 0 0", "effect 63 at 210 0 0", "effect 63 at 230 0 0"}},
    {7, 89, 0, {"sound 89 by 1", "effect 75 at 1000 5 2000"}},
    {12, 95, 0, {"sound 96 by 1", "effect 93 at 1000 5 2000"}},
};

// Each row becomes its own test, numbered from 0 in table order, so inserting a row renumbers the
// ones after it.
INSTANTIATE_TEST_SUITE_P(Materials, ActionEffectStepTest, ::testing::ValuesIn(kStepCases));

TEST_F(ActionEffectEventsTest, OnlyTheDispatchedIdsGetGroundHandling) {
  // 103, 104, 135 and 136 lie just past the step ids 102 and 134, and 244 is the highest id
  // accepted. The whole log is compared, so even a ground query would fail here.
  for (uint32_t dwEvent : {103u, 104u, 135u, 136u, 0u, 244u}) {
    m_Log.clear();
    EXPECT_TRUE(m_pManager->OnActionEvent(&Soldier(), dwEvent));
    EXPECT_EQ(m_Log, Log{Line("sound %u by 1", dwEvent)}) << dwEvent;
  }
  // Paw events of a horse or a human are only their sound.
  for (int32_t nKind : {kActKindHorse, 0}) {
    Soldier().m_nActKind = nKind;
    for (uint32_t dwEvent : {133u, 157u}) {
      m_Log.clear();
      m_pManager->OnActionEvent(&Soldier(), dwEvent);
      EXPECT_EQ(m_Log, Log{Line("sound %u by 1", dwEvent)}) << nKind << " " << dwEvent;
    }
  }
}

// Covers a null actor, the first id past the range and an actor without a model. The empty log
// shows that these are refused before the ground is queried.
TEST_F(ActionEffectEventsTest, RefusedEventsPlayNothing) {
  EXPECT_FALSE(m_pManager->OnActionEvent(nullptr, 35));
  EXPECT_FALSE(m_pManager->OnActionEvent(&Soldier(), 245));
  Soldier().m_pModelObj = nullptr;
  EXPECT_FALSE(m_pManager->OnActionEvent(&Soldier(), 0));
  EXPECT_TRUE(m_Log.empty());
  // A material byte above 14 is no ground: no sound, no dust.
  Soldier().m_pModelObj = &m_aModel[1];
  m_World.m_byMaterial = 15;
  for (uint32_t dwEvent : {35u, 55u, 89u}) EXPECT_FALSE(m_pManager->OnActionEvent(&Soldier(), dwEvent)) << dwEvent;
  EXPECT_TRUE(Sounds().empty());
  EXPECT_TRUE(Effects().empty());
}

TEST_F(ActionEffectEventsTest, EventTwentyThreeIsAPlayersKindOneStart) {
  // The kind table starts empty, so kind 1 has to be installed before event 23 can start it.
  Install(1);
  EXPECT_TRUE(m_pManager->OnActionEvent(&Player(), 23));
  EXPECT_FALSE(m_pManager->OnActionEvent(&Player(), 23));  // live already
  EXPECT_TRUE(Sounds().empty());
  EXPECT_EQ(Only("start"), Log{"start 1 for 0"});
  m_Log.clear();
  m_pManager->OnActionEvent(&Soldier(), 23);
  EXPECT_EQ(m_Log, Log{"sound 23 by 1"});
}

TEST_F(ActionEffectEventsTest, StepsOnAStageObjectRaiseNoDust) {
  m_World.m_MotionRow.adwFlags[0] = 1u << 16;
  // The step keeps its sound and loses only its dust.
  m_pManager->OnActionEvent(&Soldier(), 35);
  EXPECT_EQ(Sounds(), Log{"sound 35 by 1"});
  EXPECT_TRUE(Effects().empty());
  // The row bit is a footstep rule: hooves still raise dust.
  m_pManager->OnActionEvent(&Soldier(), 101);
  EXPECT_EQ(Effects(), Log{"effect 59 at 250 0 0"});
  EXPECT_EQ(m_pManager->GetBudget(0)->m_abyTimer[0], 120);
}

// Event 35 needs node 16 and gets no dust. Event 55 needs nodes 16 and 15, so one of its two
// effects remains.
TEST_F(ActionEffectEventsTest, AFootNodePastTheModelIsSkipped) {
  m_World.m_dwNodeCount = 16;  // node 16 is past the end, node 15 is the last
  m_pManager->OnActionEvent(&Soldier(), 35);
  m_pManager->OnActionEvent(&Soldier(), 55);
  EXPECT_EQ(Effects(), Log{"effect 59 at 150 0 0"});
  EXPECT_EQ(Sounds(), (Log{"sound 35 by 1", "sound 55 by 1"}));
  EXPECT_EQ(m_pManager->GetBudget(0)->m_abyTimer[0], 0) << "no dust, no spawn counted";
}

TEST_F(ActionEffectEventsTest, BudgetsRationComputerActorsOnly) {
  // A far soldier's landing plays nothing at all; its step only loses the dust.
  m_World.m_fViewDistance = 3001.0f;
  EXPECT_TRUE(m_pManager->OnActionEvent(&Soldier(), 55));
  // Not even a ground query is logged, although the event still reports success.
  EXPECT_TRUE(m_Log.empty());
  m_pManager->OnActionEvent(&Soldier(), 36);
  EXPECT_EQ(Sounds(), Log{"sound 36 by 1"});
  EXPECT_TRUE(Effects().empty());
  // A player is never rationed, and counts against the budget.
  m_Log.clear();
  m_pManager->OnActionEvent(&Player(), 55);
  EXPECT_EQ(Sounds(), Log{"sound 55 by 0"});
  EXPECT_EQ(Effects().size(), 2u);
  EXPECT_EQ(m_pManager->GetBudget(1)->m_abyTimer[0], 120);
  // A full landing budget silences near soldiers too.
  m_World.m_fViewDistance = 100.0f;
  // These come on top of the player's landing recorded above. The view distance is back to 100, so
  // only the full budget can silence the soldier.
  for (int i = 0; i < 10; ++i) m_pManager->GetBudget(1)->Record();
  m_pManager->Update();
  m_Log.clear();
  m_pManager->OnActionEvent(&Soldier(), 63);
  EXPECT_TRUE(m_Log.empty());
}

TEST_F(ActionEffectEventsTest, BurstsOnAContestedNodeShowTheContestedType) {
  m_World.m_bContested = true;
  m_World.m_byMaterial = 5;
  m_pManager->OnActionEvent(&Soldier(), 89);
  m_pManager->OnActionEvent(&Soldier(), 95);
  EXPECT_EQ(Sounds(), (Log{"sound 93 by 1", "sound 99 by 1"}));
  EXPECT_EQ(Effects(), (Log{"effect 85 at 1000 5 2000", "effect 96 at 1000 5 2000"}));
}

TEST_F(ActionEffectEventsTest, TheCrowdJoinsOnlyOverThreeCheers) {
  // The sound double maps action code 188 to sound id 1188, so this says three cheers are playing.
  m_pSound->m_Playing[1188] = 3;
  m_pManager->OnActionEvent(&Soldier(), 188);
  EXPECT_EQ(m_Log, Log{"sound 188 by 1"});
  m_Log.clear();
  m_pSound->m_Playing[1188] = 4;
  m_pManager->OnActionEvent(&Soldier(), 188);
  EXPECT_EQ(m_Log, (Log{"se 259 priority 0", "sound 188 by 1"}));
  m_Log.clear();
  // Four cheers are still playing; the crowd sound is held back because it is already running.
  m_pSound->m_Playing[259] = 1;
  m_pManager->OnActionEvent(&Soldier(), 188);
  EXPECT_EQ(m_Log, Log{"sound 188 by 1"});
}

TEST_F(ActionEffectEventsTest, TheSiegeTowersEventShowsItsEffectAtNodeSeven) {
  m_pManager->OnActionEvent(&Soldier(), 182);
  EXPECT_EQ(m_Log, Log{"sound 182 by 1"});
  m_Log.clear();
  // The fixture gives actors type 50. Node 7 is at x 70, and the effect keeps the node's height of
  // 100 because it is placed by matrix and not set on the ground.
  Soldier().m_bUnitType = 70;
  m_pManager->OnActionEvent(&Soldier(), 182);
  EXPECT_EQ(m_Log, (Log{"effect 269 placed at 70 100 0", "sound 182 by 1"}));
}

}  // namespace
}  // namespace action_effect_test
