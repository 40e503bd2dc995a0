/*
 * These tests drive the horses' per-frame pass against real records and actors, with only the
 * movers' probes and the actor services faked. In most of them PassFrame copies each pooled
 * horse's actor into its record, lets UpdateHorseAi count timers, think and hand commands back to
 * the actor, then advances the frame counter. The others call one stage directly, such as the
 * refresh, the owner check or the override choice; the last two read the horse from
 * m_Context.m_pCurrent, so it has to be set first. Horse records, officer records and the horse
 * list are shared through the fixture, so a horse without an owner may decide to leave the field
 * unless the test gives it one.
 */
#include "ai/horses/horse_ai_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ai/horses/horse_actions.h"
#include "actor/services/actor_ai_services.h"
#include "ai/battle_ai_providers.h"
#include "ai/battle_world_snapshot.h"
#include "ai/world/officer_ai_hooks.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/horses/horse_ai_fixture.h"

namespace {

using horse_ai_test::HorseAiTest;
using horse_ai_test::kField;
using mover_test::g_MoverFake;

// Two pi means "no facing wished", and the tests expect the same value in m_fFacingRef when no
// facing is being watched. It is compared exactly, so it has to be the very constant the pass
// stores.
constexpr float kPassNoWish = zeb2::kTwoPi;

using HorsePassTest = HorseAiTest;

// The timer counts 3, 2, 1 on the way to the first think, which falls on the third pass and
// reloads it with 6. A timer of 1 therefore means "think on the next pass", and 0 is not seen
// between passes.
TEST_F(HorsePassTest, AHorseWithTimerThreeThinksOnTheThirdFrameAndWaitsSixFramesAfter) {
  S_HORSE_AI& horse = AddHorse(3, 30000.0f, 30000.0f);
  OwnHorse(8, 3, 31000.0f, 30000.0f);  // an ownerless horse would leave the field
  ASSERT_EQ(horse.m_dwThinkTimer, 3u);
  horse.m_dwButtons[0] = 1u << 4;  // a press without the keep-movement bit lasts one frame
  m_dwFrame = 1;
  PassFrame();
  EXPECT_EQ(horse.m_dwThinkTimer, 2u);
  EXPECT_EQ(horse.m_dwButtons[0], 0u);
  EXPECT_EQ(horse.m_dwActionFrame, 0u);
  PassFrame();
  EXPECT_EQ(horse.m_dwThinkTimer, 1u);
  PassFrame();
  EXPECT_EQ(horse.m_dwThinkTimer, 6u);
  // The first think stamped nothing new (idle kept) but ran the idle: the horse stands.
  EXPECT_EQ(horse.m_nAction, HORSE_ACT_IDLE);
  EXPECT_EQ(horse.m_fWantFacing, kPassNoWish);
  // Five passes take the reloaded 6 down to 1; the sixth thinks and reloads it.
  for (int i = 0; i < 5; ++i) PassFrame();
  EXPECT_EQ(horse.m_dwThinkTimer, 1u);
  PassFrame();
  EXPECT_EQ(horse.m_dwThinkTimer, 6u);
}

// A timer of 5 keeps both passes clear of a think, so whatever changes here comes from the upkeep
// between thinks alone.
TEST_F(HorsePassTest, BetweenThinksHeldButtonsAndAKeptWishSurviveOnlyWithTheirBits) {
  S_HORSE_AI& horse = AddHorse(0, 30000.0f, 30000.0f);
  horse.m_dwThinkTimer = 5;
  horse.m_dwButtons[0] = (1u << 5) | (1u << 24);  // button 5 pressed and held
  // This sets bits 32 and 38 to 63 of the button pair. Just bit 32 may come through, which shows
  // that the pass masks the word instead of keeping it whole.
  horse.m_dwButtons[1] = 0xffffffc1u;             // held bit 32 and bits past the holds
  horse.m_fWantFacing = 1.0f;
  horse.m_dwFlags = kHorseAiKeepMovement | kHorseAiKeepFacing;
  PassFrame();
  EXPECT_EQ(horse.m_dwButtons[0], 1u << 24);
  EXPECT_EQ(horse.m_dwButtons[1], 1u);
  EXPECT_EQ(horse.m_fWantFacing, 1.0f);
  // The actor got the same commands and the wish as two stick pairs.
  const CActHorse& actor = m_pWorld->m_aHorse[0];
  EXPECT_EQ(actor.m_adwStateFlags[0], 1u << 24);
  EXPECT_EQ(actor.m_fPresetYaw, 1.0f);
  // The wish becomes a stick deflection of up to 127, cut toward zero: sin(1.0) * 127 is about
  // 106.9 and gives 106, cos(1.0) * 127 is about 68.6 and gives 68. Rounding instead of cutting
  // would fail here.
  EXPECT_EQ(actor.m_anCounter[0], static_cast<int16_t>(std::sin(1.0f) * 127.0f));
  EXPECT_EQ(actor.m_anCounter[1], static_cast<int16_t>(std::cos(1.0f) * 127.0f));
  EXPECT_EQ(actor.m_anCounter[3], actor.m_anCounter[0]);
  EXPECT_EQ(actor.m_anCounter[4], actor.m_anCounter[1]);
  // With both keep bits gone even the held button is dropped, and a missing wish has to centre the
  // stick. Feeding two pi through sine and cosine would instead leave it pushed fully along the
  // cosine axis.
  horse.m_dwFlags = 0;
  PassFrame();
  EXPECT_EQ(horse.m_dwButtons[0] | horse.m_dwButtons[1], 0u);
  EXPECT_EQ(horse.m_fWantFacing, kPassNoWish);
  EXPECT_EQ(actor.m_anCounter[0], 0);
  EXPECT_EQ(actor.m_anCounter[1], 0);
}

// The horse's own mark on the navigation map must be gone while it picks a waypoint and back once
// the pass ends; otherwise it would treat the cell it stands in as blocked. The owner is 20000
// away, so the run to it goes on and the waypoint probe is reached.
TEST_F(HorsePassTest, ThinkingHorseDoesNotSeeItsOwnCellTaken) {
  S_HORSE_AI& horse = AddHorse(7, 30125.0f, 40125.0f);
  OwnHorse(20, 7, 30125.0f, 60125.0f);
  horse.m_nAction = HORSE_ACT_RUN_TO_OWNER;
  horse.m_dwThinkTimer = 1;
  // Navigation cells are 250 wide: 30125 / 250 gives cell 120 and 40125 / 250 gives cell 160, the
  // cell the horse stands in.
  m_pNavMap->MarkCells(0, 120, 160);
  static CNavigationMap* s_pMap = nullptr;
  // Static because the probe is a plain function pointer and its lambda cannot capture. Starting
  // at -1 tells "the probe never ran" apart from "the cell was free".
  static int s_nSeenTaken = -1;
  s_pMap = m_pNavMap.get();
  GetMoverProbes().pfnChooseHorseWaypoint = [](S_HORSE_AI*, float (&vOut)[4], uint32_t* pdwArea,
                                               const float (&vTarget)[4], uint32_t dwArea) {
    s_nSeenTaken = s_pMap->IsOccupied(120, 160) ? 1 : 0;
    for (int i = 0; i < 4; ++i) vOut[i] = vTarget[i];
    *pdwArea = dwArea;
    return false;
  };
  m_dwFrame = 1;
  PassFrame();
  EXPECT_EQ(horse.m_nAction, HORSE_ACT_RUN_TO_OWNER);
  EXPECT_EQ(s_nSeenTaken, 0);
  EXPECT_TRUE(m_pNavMap->IsOccupied(120, 160));
}

// A horse whose number matches a player's unit type stays on the field, and its removal flag stays
// set too. A removed horse loses its actor's active mark, its place in the list, its flags and its
// owner.
TEST_F(HorsePassTest, RemovalSparesAPlayersOwnHorseAndTakesOthersOffTheField) {
  S_HORSE_AI& players = AddHorse(1, 30000.0f, 30000.0f, 0.0f, kHorseNumberPlayer1);
  S_HORSE_AI& generic = AddHorse(2, 31000.0f, 30000.0f);
  GetPlayerInfo().m_Player[0].m_nUnitType = kHorseNumberPlayer1;
  players.m_dwFlags |= kHorseAiRemove;
  generic.m_dwFlags |= kHorseAiRemove;
  generic.m_nOwner = 4;
  PassFrame();
  EXPECT_TRUE(m_pWorld->m_aHorse[1].m_bActive != 0);
  EXPECT_TRUE((players.m_dwFlags & kHorseAiRemove) != 0);
  EXPECT_EQ(m_pWorld->m_aHorse[2].m_bActive, 0);
  EXPECT_EQ(generic.m_dwFlags, 0u);
  EXPECT_EQ(generic.m_nOwner, kHorseAiNoOwner);
  EXPECT_EQ(m_pWorld->m_HorseList.Count(), 1u);
  // A player slot with no character (467) does not shelter the generic horses.
  S_HORSE_AI& other = AddHorse(3, 32000.0f, 30000.0f);
  // The fixture leaves slot 1's unit type at the generic horse number, so a bare comparison of
  // numbers would wrongly spare this horse.
  other.m_dwFlags |= kHorseAiRemove;
  PassFrame();
  EXPECT_EQ(m_pWorld->m_aHorse[3].m_bActive, 0);
}

// While a horse is unsticking, the override answers "keep" whatever else is pending. It takes
// three thinks to get out: one that carries on, one whose execution sets the done bit, and one
// whose decision reads that bit and returns to idle.
TEST_F(HorsePassTest, AnUnstickingHorseIsNotOverriddenUntilItsOwnDecisionLeaves) {
  S_HORSE_AI& horse = AddHorse(0, 30000.0f, 30000.0f);
  m_Context.m_pCurrent = &horse;
  horse.m_nAction = HORSE_ACT_UNSTICK;
  horse.m_dwActionFrame = 0;
  m_dwFrame = 10;
  horse.m_nPlayerNearSeconds = 9;
  // Each of these, like the near count of 9 above, would on its own trigger a different rule or
  // restart the unsticking.
  horse.m_dwFlags |= kHorseAiRequestGoToOwner | kHorseAiNoRoute;
  EXPECT_EQ(ChooseHorseOverride(&m_Context), HORSE_ACT_KEEP);
  Think(0);
  EXPECT_EQ(horse.m_nAction, HORSE_ACT_UNSTICK);
  EXPECT_FALSE(Flag(0, kHorseAiNoRoute));
  m_dwFrame = 70;  // older than 60: the execution finishes it
  Think(0);
  EXPECT_EQ(horse.m_nAction, HORSE_ACT_UNSTICK);
  EXPECT_TRUE(Flag(0, kHorseAiDone));
  // Its decision answers 0; the override then has its say again at the next think.
  Think(0);
  EXPECT_EQ(horse.m_nAction, HORSE_ACT_IDLE);
  // The near count of 9 still stands, and crowding ranks ahead of the rule that sends ownerless
  // horses off the field.
  EXPECT_EQ(ChooseHorseOverride(&m_Context), HORSE_ACT_SHY);
}

// The player stands 250 away, inside the 300 limit. Frames 1 to 59 add nothing and frame 60 adds
// one, so the count measures seconds although the refresh runs every frame.
TEST_F(HorsePassTest, PlayerNearCountRisesOnlyOnWholeSecondsAndStopsAt255) {
  S_HORSE_AI& horse = AddHorse(0, 30000.0f, 30000.0f);
  AddPlayer(0, 40, 30000.0f, 30250.0f);
  for (m_dwFrame = 1; m_dwFrame < 60; ++m_dwFrame) RefreshHorseAiRecord(&horse);
  EXPECT_EQ(horse.m_nPlayerNearSeconds, 0);
  // The loop ended with the frame counter at 60, so this refresh is the first on a whole second.
  RefreshHorseAiRecord(&horse);
  EXPECT_EQ(horse.m_nPlayerNearSeconds, 1);
  horse.m_nPlayerNearSeconds = 254;
  m_dwFrame = 120;
  RefreshHorseAiRecord(&horse);
  // Frame 120 takes 254 to 255, and frame 180 must leave it there instead of wrapping to 0, which
  // would make a crowded horse forget the player.
  m_dwFrame = 180;
  RefreshHorseAiRecord(&horse);
  EXPECT_EQ(horse.m_nPlayerNearSeconds, 255);
  // Beyond 300 the count starts over.
  Place(40, 30000.0f, 0.0f, 30301.0f);
  m_dwFrame = 240;
  RefreshHorseAiRecord(&horse);
  EXPECT_EQ(horse.m_nPlayerNearSeconds, 0);
}

// The movement check has to use the clamped position. From (100, 95999) to the clamped (0, 95999)
// is 100, below 120, so the horse counts as standing; the raw (-50, 97000) would be over 1000
// away.
TEST_F(HorsePassTest, RefreshClampsThePositionAndMarksAHorseThatStoodStill) {
  S_HORSE_AI& horse = AddHorse(0, 30000.0f, 30000.0f);
  CActHorse& actor = m_pWorld->m_aHorse[0];
  actor.m_vPos[0] = -50.0f;
  actor.m_vPos[2] = 97000.0f;
  actor.m_fYaw = 0.5f;
  // A facing other than two pi arms the standing check. The refresh uses it up, so the one at
  // frame 60 finds nothing watched and clears the bit.
  horse.m_fFacingRef = 0.2f;
  horse.m_vPrevPos[0] = 100.0f;
  horse.m_vPrevPos[2] = 95999.0f;
  m_dwFrame = 30;
  RefreshHorseAiRecord(&horse);
  EXPECT_EQ(horse.m_vPos[0], 0.0f);
  EXPECT_EQ(horse.m_vPos[2], 95999.0f);
  EXPECT_EQ(horse.m_fFacing, 0.5f);
  EXPECT_TRUE(Flag(0, kHorseAiStanding));  // 100 moved, below 120
  EXPECT_EQ(horse.m_fFacingRef, kPassNoWish);
  // Without a watched facing the standing bit is cleared.
  m_dwFrame = 60;
  RefreshHorseAiRecord(&horse);
  EXPECT_FALSE(Flag(0, kHorseAiStanding));
}

TEST_F(HorsePassTest, AWarpPutsTheHorseAtItsGoalAndRestartsItsMotion) {
  S_HORSE_AI& horse = AddHorse(4, 30000.0f, 30000.0f);
  CActHorse& actor = m_pWorld->m_aHorse[4];
  // Any motion other than 0 or 31 will do here, so that the restart shows.
  actor.m_nMotion = 12;
  horse.m_vGoal[0] = 50000.0f;
  horse.m_vGoal[1] = 0.0f;
  horse.m_vGoal[2] = 20000.0f;
  horse.m_dwFlags |= kHorseAiWarp;
  PassFrame();
  EXPECT_FALSE(Flag(4, kHorseAiWarp));
  EXPECT_EQ(actor.m_vPos[0], 50000.0f);
  EXPECT_EQ(actor.m_vPos[2], 20000.0f);
  // The ground height is whatever the pass found at the landing place, so the expectation follows
  // it: motion 31 when the horse arrives below ground, otherwise 0.
  const float fGround = actor.m_fGroundHeight;
  if (actor.m_vPos[1] < fGround) {
    EXPECT_EQ(actor.m_nMotion, 31);
  } else {
    EXPECT_EQ(actor.m_nMotion, 0);
  }
  // A landing more than 150 under the ground is lifted to 200 above it.
  horse.m_vGoal[1] = fGround - 1000.0f;
  horse.m_dwFlags |= kHorseAiWarp;
  PassFrame();
  EXPECT_NEAR(actor.m_vPos[1], actor.m_fGroundHeight + 200.0f, 1e-3f);
  EXPECT_EQ(actor.m_nMotion, 0);
}

// Ownership needs both a running officer record and a horse number equal to the unit type of that
// officer's entry. OwnHorse sets both to 10 + 12 = 22.
TEST_F(HorsePassTest, OwnerIsKeptOnlyWhileItsRecordRunsAndTheHorseIsItsOwn) {
  S_HORSE_AI& horse = AddHorse(9, 30000.0f, 30000.0f);
  OwnHorse(12, 9, 31000.0f, 30000.0f);
  m_Context.m_pCurrent = &horse;
  SenseHorseOwner(&m_Context);
  EXPECT_EQ(horse.m_nOwner, 12u);
  m_pWorld->m_aHorse[9].m_nHorseNumber = 300;  // another officer's horse number
  SenseHorseOwner(&m_Context);
  EXPECT_EQ(horse.m_nOwner, kHorseAiNoOwner);
  // Restoring the number and the owner leaves the cleared record flags as the sole reason for the
  // next loss.
  m_pWorld->m_aHorse[9].m_nHorseNumber = 22;
  horse.m_nOwner = 12;
  Record(12).m_dwFlags = 0;
  SenseHorseOwner(&m_Context);
  EXPECT_EQ(horse.m_nOwner, kHorseAiNoOwner);
  // An owner id past the officers never indexes a record.
  horse.m_nOwner = 4000;
  SenseHorseOwner(&m_Context);
  EXPECT_EQ(horse.m_nOwner, kHorseAiNoOwner);
}

// The override rules, first applicable one wins.
struct S_OVERRIDE_CASE {
  const char* pszName;
  // Runs after the reset and after the horse is added, so it can change the field as well as the
  // record.
  std::function<void(HorsePassTest&, S_HORSE_AI&)> setUp;
  int32_t nExpected;
};

TEST_F(HorsePassTest, OverrideRulesAnswerInTheirOrder) {
  // Every case starts from the same field: one open area, no player, no stand-off.
  auto ResetCase = [this] {
    // Each line undoes what some case changes, such as the area 0 paint, the closed status, the
    // blocked cells, the timed mode bit or the later frame. A new case that touches other shared
    // state needs its own reset here.
    PaintArea(kField, 0.0f, 0.0f, 96000.0f, 96000.0f);
    m_pState->m_AreaNode[kField].m_nStatus = 1;
    ClearNavMap();
    GetGameModeState().ClearFlagBits(~0u);
    GetPlayerInfo().m_Player[0].m_nOfficer = static_cast<int32_t>(horse_ai_test::kNoPlayerOfficer);
    Parties().m_Header.m_nState = kStandoffIdle;
    m_dwFrame = 0;
  };
  // Some rows set two conditions at once to pin the order: a come request beats a step-aside
  // request, and making way beats a crowding player. In the blocked cell row, 120 * 384 + 120 =
  // 46200 is the first bit of byte 5775, so 0xff blocks eight cells starting with the horse's own.
  const S_OVERRIDE_CASE cases[] = {
      {"nothing applies", [](HorsePassTest&, S_HORSE_AI&) {}, HORSE_ACT_KEEP},
      {"no route", [](HorsePassTest&, S_HORSE_AI& h) { h.m_dwFlags |= kHorseAiNoRoute; }, HORSE_ACT_UNSTICK},
      {"area 0", [](HorsePassTest& t, S_HORSE_AI&) { t.PaintArea(0, 0.0f, 0.0f, 96000.0f, 96000.0f); },
       HORSE_ACT_UNSTICK},
      {"standing with a wish",
       [](HorsePassTest&, S_HORSE_AI& h) { h.m_dwFlags |= kHorseAiStanding, h.m_fWantFacing = 0.3f; },
       HORSE_ACT_UNSTICK},
      {"standing without a wish", [](HorsePassTest&, S_HORSE_AI& h) { h.m_dwFlags |= kHorseAiStanding; },
       HORSE_ACT_KEEP},
      {"making way is kept over a crowding player",
       [](HorsePassTest&, S_HORSE_AI& h) { h.m_nAction = HORSE_ACT_MAKE_WAY, h.m_nPlayerNearSeconds = 5; },
       HORSE_ACT_KEEP},
      {"blocked cell",
       [](HorsePassTest& t, S_HORSE_AI&) { t.m_pNavMap->m_byPlane1[(120 * 384 + 120) >> 3] = 0xff; },
       HORSE_ACT_LEAVE_BLOCKED_CELL},
      {"a player near for 3 seconds", [](HorsePassTest&, S_HORSE_AI& h) { h.m_nPlayerNearSeconds = 3; },
       HORSE_ACT_SHY},
      {"a player near for 2 seconds", [](HorsePassTest&, S_HORSE_AI& h) { h.m_nPlayerNearSeconds = 2; },
       HORSE_ACT_KEEP},
      {"come request", [](HorsePassTest&, S_HORSE_AI& h) { h.m_dwFlags |= kHorseAiRequestGoToOwner | kHorseAiRequestStepAside; },
       HORSE_ACT_GO_TO_OWNER},
      {"step-aside request", [](HorsePassTest&, S_HORSE_AI& h) { h.m_dwFlags |= kHorseAiRequestStepAside; },
       HORSE_ACT_STEP_ASIDE},
      {"requests wait while stepping aside",
       [](HorsePassTest&, S_HORSE_AI& h) { h.m_nAction = HORSE_ACT_STEP_ASIDE, h.m_dwFlags |= kHorseAiRequestGoToOwner; },
       HORSE_ACT_KEEP},
      {"ownerless in timed mode with no player", [](HorsePassTest&, S_HORSE_AI& h) {
         // Bit 14 turns on the timed mode, in which an ownerless horse stays while a player is
         // within 8000. Without the bit it leaves regardless.
         GetGameModeState().SetFlagBits(1u << 14);
         h.m_nOwner = kHorseAiNoOwner;
       },
       HORSE_ACT_LEAVE_FIELD},
      {"ownerless in timed mode, a player within 8000", [](HorsePassTest& t, S_HORSE_AI& h) {
         GetGameModeState().SetFlagBits(1u << 14);
         h.m_nOwner = kHorseAiNoOwner;
         // About 6876 from the horse at (30125, 30125), so within the 8000.
         t.AddPlayer(0, 40, 30000.0f, 37000.0f);
       },
       HORSE_ACT_KEEP},
      {"ownerless outside timed mode", [](HorsePassTest&, S_HORSE_AI& h) { h.m_nOwner = kHorseAiNoOwner; },
       HORSE_ACT_LEAVE_FIELD},
      {"idle 600 frames in a closed area", [](HorsePassTest& t, S_HORSE_AI&) {
         t.m_pState->m_AreaNode[kField].m_nStatus = 3;
         // The fresh record's action frame is 0, so the frame number is also the time spent idle;
         // the next row stops one frame short.
         t.m_dwFrame = 600;
       },
       HORSE_ACT_LEAVE_CLOSED_AREA},
      {"idle 599 frames in a closed area", [](HorsePassTest& t, S_HORSE_AI&) {
         t.m_pState->m_AreaNode[kField].m_nStatus = 3;
         t.m_dwFrame = 599;
       },
       HORSE_ACT_KEEP},
      {"a stand-off 1300 away in the horse's area", [](HorsePassTest& t, S_HORSE_AI&) {
         S_STANDOFF_HEADER& header = t.Parties().m_Header;
         header.m_nState = kStandoffRing, header.m_nAreaId = kField;
         header.m_vPos[0] = 30125.0f, header.m_vPos[2] = 30125.0f + 1300.0f;
       },
       HORSE_ACT_PARTY_SPOT},
  };
  for (const S_OVERRIDE_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    ResetCase();
    // Sets the record up anew, so flags, action and near count from the previous case do not carry
    // over.
    S_HORSE_AI& horse = AddHorse(0, 30125.0f, 30125.0f);
    horse.m_nOwner = 1;  // kept unless the case says otherwise; not sensed here
    c.setUp(*this, horse);
    m_Context.m_pCurrent = &horse;
    EXPECT_EQ(ChooseHorseOverride(&m_Context), c.nExpected);
  }
}

// The hooks are emptied first, so the two pointers found afterwards can only come from the
// registration. They are process-wide, hence the restoring at the end; EXPECT rather than ASSERT
// lets those lines run even after a mismatch.
TEST_F(HorsePassTest, RegisteredProvidersRunThisPassInTheWorldsFrameSteps) {
  const S_OFFICER_AI_HOOKS saved = GetOfficerAiHooks();
  SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
  RegisterBattleAiProviders();
  EXPECT_EQ(GetOfficerAiHooks().m_pfnUpdateHorseAi, &UpdateHorseAi);
  EXPECT_EQ(GetOfficerAiHooks().m_pfnRefreshHorseAiRecord, &RefreshHorseAiRecord);
  SetOfficerAiHooks(saved);
  RegisterBattleWorldSnapshotHooks(nullptr);
  RegisterActorAiServices(nullptr);
}

// A horse's record is found by its actor's offset in the pool, and an actor allocated elsewhere
// would give a meaningless index. PassFrame skips such an actor in its refresh loop, so what is
// tested here is UpdateHorseAi's own handling.
TEST_F(HorsePassTest, ANonPoolActorInTheHorseListIndexesNoRecord) {
  auto pStray = std::make_unique<CActHorse>();
  pStray->m_bActive = 1;
  m_pWorld->m_HorseList.Append(pStray.get());
  S_HORSE_AI& horse = AddHorse(0, 30000.0f, 30000.0f);
  m_dwFrame = 1;
  PassFrame();
  EXPECT_EQ(m_pRecords->pHorseDriver, &horse);
  // The list holds a bare pointer, so the actor has to leave it before pStray frees the memory at
  // the end of the test.
  m_pWorld->m_HorseList.Remove(pStray.get());
}

// No player's officer on the field: 100 live horses with owners coming and going, in
// every action, for 6,000 frames; the address sanitizer watches every record read.
TEST_F(HorsePassTest, HundredHorsesRunSixThousandFramesWithoutAPlayer) {
  // A fixed seed makes a failing run repeatable.
  SetRandomSeed(777);
  for (uint32_t h = 0; h < kHorseAiCount; ++h) {
    const float x = 5000.0f + static_cast<float>(h % 10) * 900.0f;
    const float z = 5000.0f + static_cast<float>(h / 10) * 900.0f;
    AddHorse(h, x, z, 0.1f * static_cast<float>(h));
  }
  // Officers 0 to 29 own horses 0, 3, 6 and so on up to 87; the rest start without an owner.
  for (uint32_t i = 0; i < 30; ++i) OwnHorse(i, i * 3, 6000.0f + 300.0f * static_cast<float>(i), 6000.0f);
  // The boundary at z = 9000 cuts through the grid: rows 0 to 4 end at 8600 and rows 5 to 9 start
  // at 9500, so half the horses begin in each area.
  PaintArea(horse_ai_test::kOtherField, 0.0f, 9000.0f, 96000.0f, 96000.0f);
  for (m_dwFrame = 0; m_dwFrame < 6000; ++m_dwFrame) {
    if (m_dwFrame % 500 == 0) {
      // Horses that left come back; requests and odd owners arrive now and then.
      for (uint32_t h = 0; h < kHorseAiCount; ++h) {
        if (m_pWorld->m_aHorse[h].m_bActive == 0) AddHorse(h, 20000.0f + 100.0f * static_cast<float>(h), 8000.0f);
      }
      const uint32_t h = DrawRandom() % kHorseAiCount;
      HorseAi(h).m_dwFlags |= (DrawRandom() % 2 == 0) ? kHorseAiRequestGoToOwner : kHorseAiRequestStepAside;
      // Gives 149, 150 or 151, none of them an officer set up here, so the owner check has to drop
      // each one. The closing loop relies on that.
      HorseAi((h + 7) % kHorseAiCount).m_nOwner = 149 + DrawRandom() % 3;
      m_pRecords->horses[(h + 13) % kHorseAiCount].m_dwFlags |= kHorseAiWarp | kHorseAiNoRoute;
    }
    // Written out instead of calling PassFrame, which would advance the frame counter a second
    // time.
    for (CActHorse* pHorse : m_pWorld->m_HorseList) {
      RefreshHorseAiRecord(&HorseAi(static_cast<uint32_t>(pHorse - m_pWorld->m_aHorse)));
    }
    UpdateHorseAi(&m_pRecords->pHorseDriver);
  }
  // Without a horse left, the checks below would pass without testing anything.
  EXPECT_GT(m_pWorld->m_HorseList.Count(), 0u);
  for (CActHorse* pHorse : m_pWorld->m_HorseList) {
    const S_HORSE_AI& horse = HorseAi(static_cast<uint32_t>(pHorse - m_pWorld->m_aHorse));
    // HORSE_ACT_KEEP is an answer of the override, not an action to run, so it must not end up
    // stored in a record.
    EXPECT_LT(horse.m_nAction, HORSE_ACT_KEEP);
    EXPECT_TRUE(horse.m_nOwner < 30 || horse.m_nOwner == kHorseAiNoOwner) << horse.m_nHorseIndex;
  }
}

}  // namespace
