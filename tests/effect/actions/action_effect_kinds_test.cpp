/*
 * Runs the game's own table of effect kinds through the manager, one Update per frame, and
 * compares what reaches the effect and sound doubles. A test puts the owner into the state a kind
 * asks for, starts the kind, steps through its frames and then breaks the state or lets its time
 * run out. Handles are predictable, so a stop line names exactly the effect an earlier line
 * started. A table of rows covers the kinds with a simple life; the separate tests cover budgets,
 * random timing, ages, camera pull and conditions.
 */
#include "effect/actions/action_effect_kinds.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/game_random.h"
#include "tests/effect/actions/action_effect_fixture.h"

namespace action_effect_test {
namespace {

// The game's own kinds over the world and sound doubles. The owner is the first actor:
// a soldier at (1000, 0, 2000) whose node n lies at (10 n, 100, 0); the first view's
// camera is at (0, 100, 0).
class ActionEffectKindsTest : public ActionEffectTest {
 protected:
  void SetUp() override {
    ActionEffectTest::SetUp();
    // Instances count from 1, which makes the handles in the expected lines computable as type
    // plus instance times 65536. The first effect of type 137 is 65536 + 137 = 65673 and the
    // second 131072 + 137 = 131209.
    m_World.m_dwNextInstance = 1;
    m_World.m_LiveHandles.clear();
    m_World.m_Finished.clear();
    // Must come after the base SetUp, which provides the manager the table is put into.
    m_pManager->SetKinds(Effect::GetActionEffectKinds());
    // Sounds get handle 77 and count as playing, so a kind that lasts with its sound stays alive
    // until a test ends it; this is the 77 in "stop sound 77".
    m_pSound->m_dwHandle = 77;
    m_pSound->m_PlayingHandles = {77};
  }
  CActData& Owner() { return m_aActor[0]; }
  static uint32_t H(uint32_t dwType, uint32_t n) { return dwType | (n << 16); }
  // What reached the effects and the sounds, without the slot updates' own lines.
  Log Shown() const {
    Log lines;
    // The three queries are matched whole, but officer lines by their beginning, since those carry
    // more text.
    for (const std::string& line : m_Log)
      if (line != "water?" && line != "material?" && line != "blocked?" && line.rfind("officer", 0) != 0)
        lines.push_back(line);
    return lines;
  }
  // Clears the log before the update, so the result holds this one frame and none of the start's
  // lines. The first call after a start runs the kind at age 0.
  Log Frame() {
    m_Log.clear();
    m_pManager->Update();
    return Shown();
  }
  // Asks the table directly, without the manager or a live slot. A kind without a condition also
  // yields false, so callers that must tell the two apart check the pointer first.
  bool Condition(uint32_t dwKind) {
    const auto pfn = Effect::GetActionEffectKinds()[dwKind].pfnCondition;
    return pfn != nullptr && pfn(m_pManager, &Owner());
  }
};

// One row per kind: what makes it last, what its start shows, its first frame, what
// ends it and what the ending frame shows.
struct S_KIND_ROW {
  const char* pszName;
  uint32_t dwKind;
  void (*pfnLast)(CActData&, CWorldDouble&);
  Log start;
  Log frame;
  void (*pfnEnd)(CActData&, CWorldDouble&);
  Log end;
  bool bConditionEnds = true;  // the end breaks the motion-change condition too
};

// Also serves as a marker: a row whose pfnEnd is this function describes a kind that ends on its
// first update by itself.
void Nothing(CActData&, CWorldDouble&) {}
// Adds the player bit and keeps the others, so it can be combined with state bits.
void Player(CActData& a, CWorldDouble&) { a.m_dwActFlags |= kActFlagPlayer1; }

// The handles in the end lines follow from the order of the starts. For kind 17, effect 181 is the
// first instance and 179 the second, so the glow that is detached is 131072 + 179 = 131251. For
// kinds 9, 15 and 16 the closing effect starts before the old one is stopped or detached, and the
// comparison holds them to that order.
const S_KIND_ROW kRows[] = {
    {"glow at both hands", 1, Nothing, {"sound 23 by 0", "attach 137 node 39 offset 0 0 0 scale 1.00",
                                        "attach 137 node 40 offset 0 0 0 scale 1.00"},
     {}, [](CActData&, CWorldDouble& w) { w.m_Finished = {137 | 1 << 16, 137 | 2 << 16}; },
     {"detach 65673 fading", "detach 131209 fading"}},
    {"hold glow", 7, [](CActData& a, CWorldDouble&) { a.m_nMotion = 117; },
     {"attach 182 node 22 offset 0 -30 0 scale 1.00"}, {}, [](CActData& a, CWorldDouble&) { a.m_nMotion = 1; },
     {"detach 65718 fading"}},
    {"point ahead of the root", 9, [](CActData& a, CWorldDouble&) { a.m_nMotion = 416, a.m_dwActFlags |= kActFlagPlayer1; },
     {"take 172", "start 172 at 0 220 60 scale 1.00 options 0"}, {"move 172 to 0 220 60"},
     [](CActData& a, CWorldDouble&) { a.m_nMotion = 1; },
     {"take 173", "start 173 at 0 220 60 scale 1.00 options 0", "stop 65708 fading"}},
    {"guard glow", 13, [](CActData& a, CWorldDouble&) { a.m_dwActFlags |= 1u << 22; },
     {"attach 174 node 1 offset 0 0 0 scale 1.00"}, {}, [](CActData& a, CWorldDouble&) { a.m_Life.m_fLife = 0.5f; },
     {"detach 65710 fading"}},
    {"state 23 glow", 15, [](CActData& a, CWorldDouble&) { a.m_dwActFlags |= 1u << 23; },
     {"sound 22 by 0", "attach 176 node 1 offset 0 0 0 scale 1.00"}, {},
     [](CActData& a, CWorldDouble&) { a.m_dwActFlags &= ~(1u << 23); },
     {"take 178", "start 178 at 1000 0 2000 scale 1.00 options 0", "detach 65712 fading"}},
    {"state 23 turned", 16, [](CActData& a, CWorldDouble&) { a.m_dwActFlags |= 1u << 23; },
     {"sound 22 by 0", "take 177", "start 177 placed at 1000 0 2000"}, {"place 177 at 1000 0 2000"},
     [](CActData& a, CWorldDouble&) { a.m_Life.m_fLife = 0.0f; },
     {"take 178", "start 178 at 1000 0 2000 scale 1.00 options 0", "stop 65713 fading"}},
    {"state 24 with its beat", 17, [](CActData& a, CWorldDouble&) { a.m_dwActFlags |= 1u << 24; },
     {"sound 229 by 0", "take 181", "start 181 at 1000 0 2000 scale 1.00 options 0",
      "attach 179 node 1 offset 0 0 0 scale 1.00"},
     {"sound 230 by 0"}, [](CActData& a, CWorldDouble&) { a.m_dwActFlags &= ~(1u << 24); }, {"detach 131251 fading"}},
    {"kept motion sound", 22, [](CActData& a, CWorldDouble&) { a.m_nMotion = 85; }, {"sound 86 by 0"}, {},
     [](CActData& a, CWorldDouble&) { a.m_nMotion = 2; }, {"stop sound 77"}},
    {"pick-up glow", 23, Nothing, {"attach 184 node 1 offset 0 0 0 scale 1.00"}, {},
     [](CActData&, CWorldDouble& w) { w.m_Finished = {184 | 1 << 16}; }, {"detach 65720 fading"}},
    {"row 14 flash", 24, [](CActData& a, CWorldDouble& w) { w.m_MotionRow.adwFlags[0] = 1u << 14, a.m_nMotion = 275; },
     {}, {"take 118", "start 118 at 10 100 0 scale 1.00 options 0", "sound 167 by 0"},
     [](CActData&, CWorldDouble& w) { w.m_MotionRow.adwFlags[0] = 0; }, {}},
    {"one-frame turn", 27, Nothing, {"sound 231 by 0", "take 108", "start 108 placed at 10 100 0"}, {}, Nothing, {}},
    {"rear glow", 28, [](CActData& a, CWorldDouble&) { a.m_nMotion = 5; },
     {"sound 231 by 0", "attach 109 node 1 offset 0 0 -50 scale 1.00"}, {},
     [](CActData& a, CWorldDouble&) { a.m_nMotion = 6; }, {"detach 65645 fading"}},
    {"tower sound", 31, [](CActData& a, CWorldDouble&) { a.m_bUnitType = 70, a.m_nMotion = 151; }, {"sound 181 by 0"},
     {}, [](CActData& a, CWorldDouble&) { a.m_nMotion = 150; }, {"stop sound 77"}},
    {"charge burst", 35, Player, {"sound 28 by 0", "take 133", "start 133 at 1000 0 2000 scale 1.00 options 8"},
     {"move 133 to 1000 0 2000"}, [](CActData&, CWorldDouble& w) { w.m_Finished = {133 | 1 << 16}; },
     {"stop 65669 fading"}},
    {"charge fall", 36, Player, {"take 134", "start 134 at 1000 0 2000 scale 1.00 options 0"},
     {"move 134 to 1000 0 2000"}, [](CActData&, CWorldDouble& w) { w.m_Finished = {134 | 1 << 16}; },
     {"stop 65670 fading"}},
    {"one-frame kick", 37, Nothing, {"sound 178 by 0", "take 276", "start 276 placed at 40 100 0"}, {}, Nothing, {}},
    {"character 47 blast", 48, [](CActData& a, CWorldDouble& w) { w.m_dwCharacter = 47, a.m_fMotionFrame = 10.0f; },
     {}, {}, [](CActData& a, CWorldDouble&) { a.m_fMotionFrame = 60.0f; },
     {"take 264", "start 264 at 1000 0 2000 scale 1.00 options 0"}, false},
};

class ActionEffectKindRowTest : public ActionEffectKindsTest, public ::testing::WithParamInterface<S_KIND_ROW> {};

TEST_P(ActionEffectKindRowTest, StartsShowsEachFrameAndEnds) {
  {
    const S_KIND_ROW& row = GetParam();
    row.pfnLast(Owner(), m_World);
    // Some kinds have no condition; Condition would report false for them and fail the row
    // wrongly.
    if (Effect::GetActionEffectKinds()[row.dwKind].pfnCondition != nullptr) {
      EXPECT_TRUE(Condition(row.dwKind));
    }
    m_Log.clear();
    ASSERT_TRUE(m_pManager->Start(row.dwKind, &Owner()));
    EXPECT_EQ(Shown(), row.start);
    // Kinds that end at once skip the lasting frame, so the Frame below is their first update and
    // not their second.
    if (row.pfnEnd != Nothing) {
      EXPECT_EQ(Frame(), row.frame);
      // The kind must outlive its first frame, or the ending below would prove nothing.
      ASSERT_NE(m_pManager->FindLive(&Owner(), row.dwKind), nullptr);
      row.pfnEnd(Owner(), m_World);
      if (Effect::GetActionEffectKinds()[row.dwKind].pfnCondition != nullptr) {
        // Kind 48 is the exception: at motion frame 60 it ends while its condition still holds, so
        // its row sets bConditionEnds to false.
        EXPECT_EQ(Condition(row.dwKind), !row.bConditionEnds);
      }
    }
    EXPECT_EQ(Frame(), row.end);
    // The slot is free in the same update that shows the ending, not one frame later.
    EXPECT_EQ(m_pManager->FindLive(&Owner(), row.dwKind), nullptr);
  }
}

// Names the test by kind number because the row descriptions contain spaces, which gtest does not
// accept in a name. A kind can therefore have just one row.
INSTANTIATE_TEST_SUITE_P(Kinds, ActionEffectKindRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<S_KIND_ROW>& info) {
                           return "Kind" + std::to_string(info.param.dwKind);
                         });

TEST_F(ActionEffectKindsTest, AFarSoldiersSplashIsRefusedBeforeAnyEffectOrSound) {
  m_World.m_fViewDistance = 3001.0f;
  // The refusal comes from Start itself, and nothing may have been shown or played by then.
  EXPECT_FALSE(m_pManager->Start(25, &Owner()));
  EXPECT_TRUE(Shown().empty());
  // Near, it splashes on the water's surface and counts against its budget.
  m_World.m_fViewDistance = 100.0f;
  m_World.m_bWater = true;
  m_World.m_fWater = 40.0f;
  Owner().m_afActionValue[1] = -18.0f;
  m_Log.clear();
  ASSERT_TRUE(m_pManager->Start(25, &Owner()));
  EXPECT_EQ(Shown(), (Log{"take 98", "start 98 at 1000 60 2000 scale 1.00 options 0", "sound 84 by 0"}));
  // A start that succeeds sets the first timer of this kind's budget to 240.
  EXPECT_EQ(m_pManager->GetBudget(Effect::kBudgetKind25)->m_abyTimer[0], 240u);
}

TEST_F(ActionEffectKindsTest, TheAuraPulseBlinksOnForTwentyFramesThenGoesOffOnASeededFrame) {
  m_World.m_byAura = 4;  // level 4 shows kind 10 as level 1 does
  m_World.m_dwCharacter = 0;
  ASSERT_TRUE(m_pManager->Start(10, &Owner()));
  // Seeds the generator to work out in advance when the effect will go off. From frame 20 on, one
  // draw is used per frame, and the first below 50 ends it: draws of 70, 63 and 12 would give
  // frame 22.
  SetRandomSeed(5);
  // The frame of the period the effect goes: the first draw of 0 to 99 below 50.
  uint32_t dwOff = 20;
  while (RandomInt(100) > 49) ++dwOff;
  // The period has 30 frames. A seed with no low draw in the last ten would leave no off frame to
  // check.
  ASSERT_LT(dwOff, 30u) << "pick another seed";
  // Seeding again lets the kind meet the same draws. Any other random draw before frame 20 would
  // shift the sequence and break the forecast.
  SetRandomSeed(5);
  for (uint32_t age = 0; age < 30; ++age) {
    const Log shown = Frame();
    if (age == 0) {
      // The effect starts at the node, x 10, and is moved in the same frame to x -40, which is 50
      // toward the camera's side.
      EXPECT_EQ(shown, (Log{"take 169", "start 169 at 10 100 0 scale 1.00 options 0", "move 169 to -40 100 0"}));
    } else if (age < 20 || age > dwOff) {
      EXPECT_EQ(shown, (age < 20 ? Log{"move 169 to -40 100 0"} : Log{})) << age;
    } else if (age == dwOff) {
      EXPECT_EQ(shown, Log{"stop 65705 fading"}) << age;
    } else {
      // From frame 20 until it goes off the effect is still there but is no longer moved.
      EXPECT_TRUE(shown.empty()) << age;
    }
  }
  // The next period starts it again.
  EXPECT_EQ(Frame(), (Log{"take 169", "start 169 at 10 100 0 scale 1.00 options 0", "move 169 to -40 100 0"}));
  // The aura level gone: it ends.
  m_World.m_byAura = 0;
  // The second period's effect is instance 2, so its handle is 131072 + 169 = 131241.
  EXPECT_EQ(Frame(), Log{"stop 131241 fading"});
}

TEST_F(ActionEffectKindsTest, TheDashEndsWithTheBigFlashOnlyOnAFullGauge) {
  for (const bool bFull : {false, true}) {
    SCOPED_TRACE(bFull);
    // Gives the second pass a fresh world, so instance numbers start at 1 again. Tearing down
    // first keeps the calls paired with gtest's own SetUp before and TearDown after the test.
    TearDown();
    SetUp();
    Owner().m_dwActFlags = kActFlagPlayer1;
    Owner().m_nMotion = 130;
    Owner().m_fRavokGaugeMax = 500.0f;
    // 499 of 500 is the closest miss: the flash needs the gauge to have reached its maximum.
    Owner().m_fRavokGauge = bFull ? 500.0f : 499.0f;
    m_Log.clear();
    ASSERT_TRUE(m_pManager->Start(8, &Owner()));
    EXPECT_EQ(Shown(), (Log{"se-at 58", "take 158", "start 158 at 1000 0 2000 scale 1.00 options 0"}));
    Frame();
    // Leaving the dash motion is what ends the kind on the next frame.
    Owner().m_nMotion = 0;
    Log end{"stop sound 77", "detach 65694 fading"};
    // The flash comes after the sound and the glow have been ended, so its lines are appended.
    if (bFull) end.insert(end.end(), {"take 159", "start 159 at 1000 0 2000 scale 1.00 options 0"});
    EXPECT_EQ(Frame(), end);
  }
}

TEST_F(ActionEffectKindsTest, EngineSoundsEndAtTheirAgesWhileTheMotionGoesOn) {
  struct S_CASE {
    uint32_t dwKind;
    uint8_t byUnit;
    uint32_t dwSoundAge;
    uint32_t dwEndAge;
  };
  // Kind 32 waits 30 frames before its sound, while 33 and 34 play theirs on frame 0. The last
  // number is the age of the ending frame: kind 34 lives through ages 0 to 209 and ends at 210.
  for (const S_CASE& c : {S_CASE{32, 67, 30, 538}, S_CASE{33, 69, 0, 481}, S_CASE{34, 70, 0, 210}}) {
    SCOPED_TRACE(c.dwKind);
    TearDown();
    SetUp();
    Owner().m_bUnitType = c.byUnit;
    Owner().m_nMotion = 148;
    Owner().m_pModelObj = nullptr;  // an engine needs no model
    EXPECT_TRUE(Condition(c.dwKind));
    ASSERT_TRUE(m_pManager->Start(c.dwKind, &Owner()));
    for (uint32_t age = 0; age < c.dwEndAge; ++age) {
      const Log shown = Frame();
      if (age == c.dwSoundAge) {
        EXPECT_EQ(shown, Log{"sound 171 by 0"});
      }
      ASSERT_NE(m_pManager->FindLive(&Owner(), c.dwKind), nullptr) << age;
    }
    // The motion is still 148 and the sound still counts as playing, so the age alone ends the
    // kind.
    EXPECT_EQ(Frame(), Log{"stop sound 77"});
    EXPECT_EQ(m_pManager->FindLive(&Owner(), c.dwKind), nullptr);
  }
}

TEST_F(ActionEffectKindsTest, OutlinePointsLieOnTheNodeSegmentsPulledTowardTheCamera) {
  // Ten nodes, cycle 90: segments of 10 frames. Node n at (10 n, 100, 0), the camera at
  // (0, 100, 0): the pull of 30 moves the point 30 toward -x.
  const uint32_t* pdwNodes = nullptr;
  static constexpr uint32_t kFirst[10] = {18, 16, 14, 6, 2, 20, 24, 26, 32, 40};
  pdwNodes = kFirst;
  struct S_CASE {
    float fPhase;
    float fX;
  };
  // Without the pull a point lies at ten times its node number. Phase 5 is halfway between 180 and
  // 160, so 170, and 140 after the pull. Phase 89 is nine tenths of the way from node 32 to node
  // 40: 320 + 72 = 392, and 362 after the pull.
  const S_CASE aCases[] = {
      {0.0f, 180.0f - 30.0f},            // phase 0: the first node
      {5.0f, 170.0f - 30.0f},            // L / 2: halfway from node 18 to node 16
      {10.0f, 160.0f - 30.0f},           // L: the second node
      {89.0f, 320.0f + 0.9f * 80.0f - 30.0f},  // the last segment, not past it
  };
  for (const S_CASE& c : aCases) {
    S_VECTOR4 v{};
    ASSERT_TRUE(Effect::GetOutlinePoint(m_pManager, &Owner(), pdwNodes, 10, 90.0f, c.fPhase, &v));
    EXPECT_NEAR(v.x, c.fX, 1e-3f) << c.fPhase;
    EXPECT_NEAR(v.y, 100.0f, 1e-3f);
  }
  // Larger units are pulled 48 (16, 17) and 60 (35); none while a second player plays.
  S_VECTOR4 v{};
  Owner().m_bUnitType = 35;
  Effect::GetOutlinePoint(m_pManager, &Owner(), pdwNodes, 10, 90.0f, 0.0f, &v);
  // Phase 0 lies on node 18 at x 180, and the pull of 60 brings it to 120.
  EXPECT_NEAR(v.x, 120.0f, 1e-3f);
  CActData second;
  second.m_bActive = 1;
  m_World.m_apPlayer[1] = &second;
  Effect::GetOutlinePoint(m_pManager, &Owner(), pdwNodes, 10, 90.0f, 0.0f, &v);
  // The unit type is still 35, so the unpulled 180 comes from the second active player alone.
  EXPECT_NEAR(v.x, 180.0f, 1e-3f);
  // With 17 nodes the highest index is 16, so node 18 at the start of the list does not exist and
  // the point is refused.
  m_World.m_dwNodeCount = 17;
  EXPECT_FALSE(Effect::GetOutlinePoint(m_pManager, &Owner(), pdwNodes, 10, 90.0f, 0.0f, &v));
}

TEST_F(ActionEffectKindsTest, TheOutlineRunMarksBothPointsEveryHalfSegmentAndEndsWithItsSound) {
  Owner().m_nMotion = 419;
  // Must be set before the start, as the spacing of the marks is derived from it.
  Owner().m_fMotionEnd = 90.0f;  // segments of 10 frames: a mark every 5
  EXPECT_TRUE(Condition(2));
  m_Log.clear();
  ASSERT_TRUE(m_pManager->Start(2, &Owner()));
  EXPECT_EQ(Shown(), Log{"se-at 57"});
  EXPECT_EQ(m_pManager->FindLive(&Owner(), 2)->m_pAttachSource, Owner().m_pModelObj);
  // The first point is node 18 less the pull of 30, so 150. Five frames later it is halfway to
  // node 16, so 140.
  EXPECT_EQ(Frame(), (Log{"effect 138 at 150 100 0", "effect 138 at 140 100 0"}));
  for (uint32_t age = 1; age < 5; ++age) EXPECT_TRUE(Frame().empty()) << age;
  EXPECT_EQ(Frame(), (Log{"effect 138 at 140 100 0", "effect 138 at 130 100 0"}));
  // Breaks the condition while the kind is live. The next frame stops the sound and adds no marks;
  // those already shown are left to themselves.
  Owner().m_dwActFlags = kActFlagPlayer1;  // players have none
  EXPECT_FALSE(Condition(2));
  EXPECT_EQ(Frame(), Log{"stop sound 77"});
}

TEST_F(ActionEffectKindsTest, TheOfficersOutlineNeedsAnEntryWordAndNoEntryIsNoOutline) {
  Owner().m_bUnitType = 50;
  Owner().m_nMotion = 325;
  EXPECT_TRUE(Condition(19));
  // In the battle state the outline needs both an entry word other than 0 and an officer.
  m_World.m_bBattleState = true;
  m_World.m_dwEntryWord = 0;
  EXPECT_FALSE(Condition(19));
  m_World.m_dwEntryWord = 3;
  EXPECT_TRUE(Condition(19));
  Owner().m_nOfficer = -1;
  EXPECT_FALSE(Condition(19));
  // Outside the battle state neither is asked for: the condition holds although the officer is
  // still -1.
  m_World.m_bBattleState = false;
  EXPECT_TRUE(Condition(19));
  Owner().m_bUnitType = 60;
  EXPECT_FALSE(Condition(19));
}

TEST_F(ActionEffectKindsTest, TheChargeAuraHangsFiveEffectsAwayFromItsPlayersCamera) {
  Owner().m_dwActFlags = kActFlagPlayer1;
  Owner().m_Charge.m_cCharge = 1;
  m_World.m_avCamera[0] = {0.0f, 100.0f, 0.0f, 1.0f};
  ASSERT_TRUE(m_pManager->Start(4, &Owner()));
  // One 139 and four 140, two of them at half scale. The camera is at x 0 and the points lie on
  // the positive side, away from it.
  EXPECT_EQ(Frame(), (Log{"take 139", "start 139 at 40 100 0 scale 1.00 options 0", "take 140",
                          "start 140 at 340 100 0 scale 0.50 options 0", "take 140",
                          "start 140 at 350 100 0 scale 0.50 options 0", "take 140",
                          "start 140 at 140 100 0 scale 1.00 options 0", "take 140",
                          "start 140 at 150 100 0 scale 1.00 options 0"}));
  // The next frame moves the five existing effects and starts no new ones.
  EXPECT_EQ(Frame().size(), 5u);
  EXPECT_EQ(Frame()[0], "move 139 to 40 100 0");
  Owner().m_Charge.m_cCharge = 3;
  EXPECT_EQ(Frame().size(), 5u) << "five effects stop";
  EXPECT_EQ(m_pManager->FindLive(&Owner(), 4), nullptr);
  // Charge 3 ends kind 4 and fulfils the condition of kind 5, so the one can follow the other.
  EXPECT_TRUE(Condition(5));
}

TEST_F(ActionEffectKindsTest, TheAICuesPlayTheOutlineSoundAndEndWithIt) {
  Owner().m_nMotion = 364;
  m_World.m_MotionRow.adwFlags[0] = 1u << 2;
  m_Log.clear();
  ASSERT_TRUE(m_pManager->Start(51, &Owner()));
  ASSERT_TRUE(m_pManager->Start(53, &Owner()));
  EXPECT_EQ(Shown(), (Log{"se-at 57", "se-at 57"}));
  // The two kinds differ in their source: 51 is tied to the owner's model, while 53 has none.
  EXPECT_EQ(m_pManager->FindLive(&Owner(), 51)->m_pAttachSource, Owner().m_pModelObj);
  EXPECT_EQ(m_pManager->FindLive(&Owner(), 53)->m_pAttachSource, nullptr);
  // Sixty updates cover ages 0 to 59, and the one after them, at age 60, ends both kinds. The
  // sound double still reports its sound as playing, so the age decides.
  for (int i = 0; i < 60; ++i) m_pManager->Update();
  EXPECT_NE(m_pManager->FindLive(&Owner(), 51), nullptr) << "lives through age 59";
  m_pManager->Update();
  EXPECT_EQ(m_pManager->FindLive(&Owner(), 51), nullptr);
  EXPECT_EQ(m_pManager->FindLive(&Owner(), 53), nullptr);
  // Without a model kind 53's start fails and stops its sound.
  Owner().m_pModelObj = nullptr;
  // Calls the start callback directly on a free slot, so the result is that of the callback itself
  // and not of checks made in Start.
  EXPECT_FALSE(Effect::ActionEffectCallback_StartSound57(m_pManager, &Owner(), m_pManager->FindFreeSlot()));
}

}  // namespace
}  // namespace action_effect_test
