/*
 * Checks the officer actions for mounting, dismounting and calling a horse by running their
 * Execute and Decide handlers on one officer and the horse assigned to him. Execute does a think's
 * work: it presses buttons, sets the wanted facing, marks the horse and raises the done flag;
 * Decide then names the action that follows. The horse is called through the registered AI
 * services, replaced here by a recorder that counts calls and writes to the horse's record. Time
 * is the fixture's m_dwFrame measured against the action's start frame, so Start must run after
 * the frame is set for an action to begin at zero elapsed frames.
 */
#include "ai/horses/horse_officer_actions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "actor/services/actor_ai_services.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/horses/horse_ai_fixture.h"

namespace {

using horse_ai_test::HorseAiTest;
using horse_ai_test::kField;
using horse_ai_test::kOtherField;

constexpr uint32_t kRider = 20;
constexpr uint32_t kOwnHorse = 6;
constexpr float kOfficerX = 30500.0f;
constexpr float kOfficerZ = 30500.0f;

// The horse call the battle world makes: the owner written, the warp mark cleared and
// the come request set, on the records the test binds.
class CHorseCallRecorder : public IActorAiServices {
 public:
  bool GetOfficerAiLevel(uint32_t, uint8_t*) override { return false; }
  void SetHorseOwner(uint32_t dwHorse, uint32_t dwOfficer) override {
    // Counted before the checks, so a call with a bad horse or owner shows up as well.
    ++m_nCalls;
    S_HORSE_AI* pHorse = GetHorseAiRecord(dwHorse);
    // kHorseAiNoOwner itself is accepted, which lets a caller release the horse; larger values are
    // refused.
    if (pHorse == nullptr || dwOfficer > kHorseAiNoOwner) return;
    pHorse->m_nOwner = dwOfficer;
    pHorse->m_dwFlags = (pHorse->m_dwFlags & ~kHorseAiOwnerIsPlayerLatch) | kHorseAiRequestGoToOwner;
  }
  int m_nCalls = 0;
};

class HorseOfficerActionsTest : public HorseAiTest {
 protected:
  void SetUp() override {
    HorseAiTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so without this check the
    // code below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    RegisterActorAiServices(&m_Calls);
    OwnHorse(kRider, kOwnHorse, kOfficerX, kOfficerZ);
    AddHorse(kOwnHorse, kOfficerX, kOfficerZ + 1000.0f, 0.0f, static_cast<int16_t>(10 + kRider));
    HorseAi(kOwnHorse).m_nOwner = kRider;
    m_dwFrame = 1000;
    Start(ACT_MOUNT_HORSE);
  }
  void TearDown() override {
    // The recorder is a member of this fixture, so it is unregistered before the fixture goes
    // away; otherwise the services pointer would dangle.
    RegisterActorAiServices(nullptr);
    HorseAiTest::TearDown();
  }
  // Restarts an action as if newly chosen: no frames elapsed and not done. Without clearing the
  // done flag, a later check of Done could pass on the result of an earlier action.
  void Start(int32_t nAction) {
    Officer().m_nAction = nAction;
    Officer().m_dwActionFrame = m_dwFrame;
    Officer().m_dwFlags &= ~kOfficerAiDone;
    Officer().m_nNextAction = 145;
  }
  // Places the horse relative to the fixture's starting point for the officer, not to where he
  // stands now; that matters once a test has moved him.
  void PutHorse(float fDx, float fDz, float fFacing = 0.0f) {
    S_HORSE_AI& horse = HorseAi(kOwnHorse);
    horse.m_vPos[0] = kOfficerX + fDx;
    horse.m_vPos[2] = kOfficerZ + fDz;
    horse.m_fFacing = fFacing;
  }
  S_OFFICER_AI& Officer() { return Record(kRider); }
  S_HORSE_AI& Horse() { return HorseAi(kOwnHorse); }
  bool Done() { return (Officer().m_dwFlags & kOfficerAiDone) != 0; }
  uint64_t Buttons() { return GetOfficerButtons(Officer()); }

  CHorseCallRecorder m_Calls;
};

TEST_F(HorseOfficerActionsTest, TheThreeActionsAreRegistered) {
  RegisterHorseOfficerActions();
  for (int32_t nId : {ACT_MOUNT_HORSE, ACT_DISMOUNT, ACT_CALL_HORSE}) {
    EXPECT_NE(GetOfficerActionHandlers(nId).m_pfnDecide, nullptr) << nId;
    EXPECT_NE(GetOfficerActionHandlers(nId).m_pfnExecute, nullptr) << nId;
  }
}

TEST_F(HorseOfficerActionsTest, MountingFinishesAtOnceForARiderOrWithoutAFreeHorse) {
  // Motion 64 is a riding motion.
  Actor(kRider).m_nMotion = 64;
  ExecuteMountHorse(Officer());
  EXPECT_TRUE(Done());
  EXPECT_EQ(DecideMountHorse(Officer()), ACT_IDLE);
  EXPECT_EQ(m_Calls.m_nCalls, 0);
  Actor(kRider).m_nMotion = 1;
  // A horse index past the pool indexes nothing.
  Start(ACT_MOUNT_HORSE);
  Officer().m_nHorse = 100;
  ExecuteMountHorse(Officer());
  EXPECT_TRUE(Done());
  Officer().m_nHorse = 250;
  Start(ACT_MOUNT_HORSE);
  ExecuteMountHorse(Officer());
  EXPECT_TRUE(Done());
  // A horse someone rides.
  Officer().m_nHorse = kOwnHorse;
  // A non-null rider is what makes the horse taken, whoever it is.
  m_pWorld->m_aHorse[kOwnHorse].m_pRider = &Actor(3);
  Start(ACT_MOUNT_HORSE);
  ExecuteMountHorse(Officer());
  EXPECT_TRUE(Done());
  EXPECT_EQ(m_Calls.m_nCalls, 0);
}

TEST_F(HorseOfficerActionsTest, AHorseTooFarAwayHandsOverToTheCall) {
  PutHorse(0.0f, 2500.0f);
  ExecuteMountHorse(Officer());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Officer().m_nNextAction, ACT_CALL_HORSE);
  EXPECT_EQ(DecideMountHorse(Officer()), ACT_CALL_HORSE);
  // Mounting makes the call itself before handing over, so the horse is already asked to come when
  // the call action starts.
  EXPECT_EQ(m_Calls.m_nCalls, 1);
  EXPECT_TRUE((Horse().m_dwFlags & kHorseAiRequestGoToOwner) != 0);
  // So does a horse in another area, however near.
  PaintArea(kOtherField, 30000.0f, 31000.0f, 31000.0f, 32000.0f);
  // Puts the horse at z 31300, inside the painted strip that starts at 31000, while the officer
  // stays at 30500 outside it. At 800 away, distance alone would not cause the handover.
  PutHorse(0.0f, 800.0f);
  Start(ACT_MOUNT_HORSE);
  ExecuteMountHorse(Officer());
  EXPECT_EQ(Officer().m_nNextAction, ACT_CALL_HORSE);
}

TEST_F(HorseOfficerActionsTest, TheCallFinishesOnTheFirstThinkThatFacesAHorseWithin2000) {
  Start(ACT_CALL_HORSE);
  PutHorse(0.0f, 1999.0f);
  Officer().m_fFacing = 1.0f;  // turned away: it turns first
  Horse().m_dwFlags |= kHorseAiOwnerIsPlayerLatch;
  // The horse is called even on a think that is spent turning: the latch is cleared and the
  // request set while the officer still faces 1.0, beyond pi / 8 (about 0.39).
  ExecuteCallHorse(Officer());
  EXPECT_FALSE(Done());
  EXPECT_NEAR(Officer().m_fWantFacing, 0.0f, 1e-5f);
  EXPECT_EQ(Horse().m_dwFlags & kHorseAiOwnerIsPlayerLatch, 0u);
  EXPECT_TRUE((Horse().m_dwFlags & kHorseAiRequestGoToOwner) != 0);
  Officer().m_fFacing = 0.3f;  // within pi / 8
  ExecuteCallHorse(Officer());
  EXPECT_TRUE(Done());
  EXPECT_EQ(DecideCallHorse(Officer()), ACT_IDLE);
  // At 2,000 or more it waits, standing still.
  Start(ACT_CALL_HORSE);
  // The limit is exclusive: 1999 finished above, 2000 does not. The facing is still 0.3, so
  // distance is all that holds the action open.
  PutHorse(0.0f, 2000.0f);
  ExecuteCallHorse(Officer());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Buttons(), 0u);
}

TEST_F(HorseOfficerActionsTest, AfterSixHundredFramesBothActionsGiveTheHorseUp) {
  for (int32_t nAction : {ACT_MOUNT_HORSE, ACT_CALL_HORSE}) {
    SCOPED_TRACE(nAction);
    // Removes the mark left by the first pass, which would end the second action at once.
    Horse().m_dwFlags = 0;
    PutHorse(0.0f, 2500.0f);
    m_dwFrame = 1000;
    Start(nAction);
    // 1600 - 1000 is exactly 600 frames, which is not yet too long; 601 below is.
    m_dwFrame = 1600;
    nAction == ACT_MOUNT_HORSE ? ExecuteMountHorse(Officer()) : ExecuteCallHorse(Officer());
    EXPECT_EQ(Horse().m_dwFlags & kHorseAiNotToBeFetched, 0u);
    Start(nAction);
    // Start has just stamped frame 1600, so the start is moved back to 1000 to make 601 frames
    // elapse.
    Officer().m_dwActionFrame = 1000;
    m_dwFrame = 1601;
    nAction == ACT_MOUNT_HORSE ? ExecuteMountHorse(Officer()) : ExecuteCallHorse(Officer());
    EXPECT_TRUE(Done());
    EXPECT_TRUE((Horse().m_dwFlags & kHorseAiNotToBeFetched) != 0);
    // Marked, the horse is never fetched again: both finish at once.
    const int nCalls = m_Calls.m_nCalls;
    // Each Start below begins at frame 5000 with nothing elapsed, so the actions end because of
    // the mark and not the time limit. The unchanged call count also rules out the handover that a
    // horse 2500 away would otherwise cause.
    m_dwFrame = 5000;
    Start(ACT_MOUNT_HORSE);
    ExecuteMountHorse(Officer());
    EXPECT_TRUE(Done());
    Start(ACT_CALL_HORSE);
    ExecuteCallHorse(Officer());
    EXPECT_TRUE(Done());
    EXPECT_EQ(m_Calls.m_nCalls, nCalls);
  }
}

TEST_F(HorseOfficerActionsTest, MountingWalksToTheNearerMountingPointAndPressesButton2There) {
  // Horse facing +z 100 ahead of the officer: the points 150 degrees off its facing lie
  // behind it, 50 away, on either side; the officer stands left of the horse.
  PutHorse(-30.0f, 100.0f, 0.0f);
  // sin and cos of 150 degrees are 0.5 and about -0.866, so this point is 5 to the -x side of the
  // officer and about 56.7 ahead, some 57 away. The opposite one is 55 to the side, some 79 away,
  // so this is the nearer.
  const float fLeftX = kOfficerX - 30.0f + 50.0f * std::sin(2.6179938f);
  const float fPointZ = kOfficerZ + 100.0f + 50.0f * std::cos(2.6179938f);
  // Within 120 but turned away: it turns first.
  Officer().m_fFacing = 2.0f;
  ExecuteMountHorse(Officer());
  EXPECT_FALSE(Done());
  const float fToPoint = std::atan2(fLeftX - kOfficerX, fPointZ - kOfficerZ);
  EXPECT_NEAR(Officer().m_fWantFacing, fToPoint, 1e-4f);
  EXPECT_EQ(Buttons(), 0u);
  Officer().m_fFacing = fToPoint;
  Actor(kRider).m_nMotion = 0;  // idle
  ExecuteMountHorse(Officer());
  // Pressing the button does not finish the action; that waits until the officer's motion shows
  // him riding.
  EXPECT_EQ(Buttons(), kOfficerButton2 | OfficerButtonHeld(2));
  EXPECT_FALSE(Done());
  // A mounting point in another area: the officer heads for the horse itself. The
  // horse faces -z just short of a cell whose ground is area 6, so both points
  // (behind it) lie there.
  PaintArea(kOtherField, 30000.0f, 31000.0f, 31000.0f, 32000.0f);
  // The officer stands at z 30900 and the horse at 30970, both short of the strip at 31000, so the
  // area check between them passes. The mounting points lie about 43 beyond the horse, near 31013,
  // inside the strip.
  Place(kRider, kOfficerX, 0.0f, kOfficerZ + 400.0f);
  PutHorse(0.0f, 470.0f, 3.14159265f);
  Officer().m_fFacing = 1.5f;
  ExecuteMountHorse(Officer());
  EXPECT_FALSE(Done());
  // Heading for one of the points, 25 to the side and about 113 ahead, would give roughly 0.22
  // either way, well outside this tolerance.
  EXPECT_NEAR(Officer().m_fWantFacing, 0.0f, 1e-4f);  // straight at the horse
}

TEST_F(HorseOfficerActionsTest, DismountingSendsTheHorseAsideUnlessThePlayerOrTheClockSaysNo) {
  struct S_CASE {
    const char* pszName;
    uint32_t dwModeFlags;
    bool bPlayerUnit;
    bool bSendsAside;
  };
  const S_CASE cases[] = {
      {"computer officer", 0, false, true},
      {"player unit while the AI drives the players", 1u << 1, true, false},
      {"player unit otherwise", 0, true, true},
      {"computer officer in timed mode", 1u << 14, false, false},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    // The mode state is global, so all bits are cleared first and each case runs with its own
    // alone.
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(c.dwModeFlags);
    Officer().m_dwFlags = kOfficerAiActive | (c.bPlayerUnit ? kOfficerAiPlayerUnit : 0u);
    Horse().m_dwFlags = 0;
    // Starts without an owner, so finding kRider afterwards proves that dismounting wrote it along
    // with the request to step aside.
    Horse().m_nOwner = kHorseAiNoOwner;
    Start(ACT_DISMOUNT);
    // Dismounting takes two thinks here: in riding motion 64 the button is pressed and the action
    // stays open; once the motion is no longer a riding one it finishes, and the horse may be sent
    // aside.
    Actor(kRider).m_nMotion = 64;
    ExecuteDismount(Officer());
    EXPECT_EQ(Buttons(), kOfficerButton2 | OfficerButtonHeld(2));
    EXPECT_FALSE(Done());
    Actor(kRider).m_nMotion = 0;
    ExecuteDismount(Officer());
    EXPECT_TRUE(Done());
    EXPECT_EQ((Horse().m_dwFlags & kHorseAiRequestStepAside) != 0, c.bSendsAside);
    EXPECT_EQ(Horse().m_nOwner, c.bSendsAside ? kRider : kHorseAiNoOwner);
    EXPECT_EQ(DecideDismount(Officer()), ACT_IDLE);
  }
}

}  // namespace
