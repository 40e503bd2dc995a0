/*
 * Exercises the commands with which an officer's AI writes its next input: a set of pressed and
 * held buttons, a wished heading, and flag bits that say which of these survive the frame. A
 * typical test seeds the record with stale values, runs one command and compares buttons, heading
 * and bits. Commands that act over two thinks are run twice with EndFrame between them, which
 * stands in for the action machine. Random commands are steered by setting the game seed so that
 * the next draw is known. Some commands also reach the actor or the battle services, so the
 * fixture registers both and restores the shared state afterwards.
 */
#include "ai/driver/officer_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_actor_services.h"
#include "battle/tables/param_tables.h"
#include "engine/system/math_values.h"
#include "tests/actor/motion_set_fixture.h"
#include "tools/actor/motion_pack_writer.h"
#include "tests/support/random_draws.h"

namespace officer_commands_test {

constexpr uint32_t kOfficer = 12;
constexpr uint32_t kUnitTypeRow = 300;
// A full turn lies outside the headings from -pi to pi that the tests expect, so it can mark "no
// wish" in the record and "no facing" in the case tables without being mistaken for a direction.
constexpr float kNone = zeb2::kTwoPi;
constexpr float kPi = zeb2::kPi;
constexpr uint32_t kKeepFacing = 1u << 9;
constexpr uint32_t kKeepMovement = 1u << 10;
constexpr uint32_t kMarked = 1u << 13;
// Motion whose row carries row flag 16 (the fixed-heading turn).
constexpr int16_t kFlag16Motion = 40;

// A seed whose next draw of the game generator gives r modulo 100.
uint32_t SeedForDraw(uint32_t r) { return test_support::SeedDrawing(r); }

// What the driver of the action machine does to the commands after a frame: the kept
// held bits stay (bit 10), the pressed ones go; without bit 10 the set is cleared; a
// wish without bit 9 is dropped.
void EndFrame(S_OFFICER_AI& o) {
  // Button n has its pressed bit at n and its held bit at n + 19, so the held bits fill 19 to 37.
  // For the guard, 0x1000020 has bits 5 and 24, and this mask leaves 0x1000000.
  constexpr uint64_t kHeldBits = ((uint64_t{1} << 19) - 1) << 19;
  // The flag bits themselves are not cleared here, so bits 9 and 10 carry over into the next
  // command, which has to set or clear them itself.
  SetOfficerButtons(o, (o.m_dwFlags & kKeepMovement) != 0 ? GetOfficerButtons(o) & kHeldBits : 0);
  if ((o.m_dwFlags & kKeepFacing) == 0) o.m_fWantFacing = kNone;
}

// Records the item effects handed to actors.
class ItemRecorder : public IBattleActorServices {
 public:
  // The queries report failure and the actions do nothing. Only ApplyItemEffect keeps a trace,
  // since GiveRandomItem is the command tested through these services.
  bool GetActorPosition(uint32_t, float (&)[4]) override { return false; }
  bool GetActorYaw(uint32_t, float*) override { return false; }
  bool GetActorLife(uint32_t, float*) override { return false; }
  bool GetActorLifeMax(uint32_t, float*) override { return false; }
  bool GetActorMountHorseRow(uint32_t, uint32_t*) override { return false; }
  bool SpawnOfficerActor(uint32_t, uint32_t, const S_OFFICER_SPAWN_RECORD&, uint32_t) override { return false; }
  void RemoveActor(uint32_t) override {}
  uint32_t CreateItem(uint32_t, const float (&)[4], float, float, uint16_t) override { return kItemNone; }
  bool MovePositionIntoArea(float (&)[4]) override { return false; }
  void AdjustPositionForSiege(float (&)[4]) override {}
  bool GetGroundAt(const float (&)[4], float*) override { return false; }
  void ApplyItemEffect(uint32_t dwActor, uint32_t dwItem) override { m_Calls.push_back({dwActor, dwItem}); }

  struct Call {
    uint32_t dwActor, dwItem;
  };
  std::vector<Call> m_Calls;
};

// Officer 12 of a battle with its action record and actor slot, the unit type of its
// entry (whose kind the test sets) and unit data in which one motion row carries flag
// 16. The game-mode flags, the unit-type row and the seed are put back afterwards.
class OfficerCommandsTest : public actor_test::MotionSetTest {
 protected:
  void SetUp() override {
    MotionSetTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before its archive and battle are relied on.
    if (HasFatalFailure()) return;
    OpenArchive();
    m_Mgr.Init();
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    CGameModeState& mode = GetGameModeState();
    // Flags and seed are saved before anything changes them. All mode bits are then cleared, so a
    // demo or challenge flag left by another test cannot alter which button the defence commands
    // pick.
    m_dwSavedFlags = mode.GetFlags();
    m_dwSavedSeed = GetRandomSeed();
    mode.ClearFlagBits(~0u);

    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    // The manager must know the world before the commands run, because they find the officer's
    // actor through the registered manager. Actor() reads the same slot directly.
    m_ActionMgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_ActionMgr);
    RegisterBattleActorServices(&m_Items);

    InitOfficerAiRecord(&m_O, kOfficer);
    m_O.m_dwFlags = kOfficerAiActive;
    tools::UnitMotionFile file;
    tools::SetUnitMotionRowFlags(file, kFlag16Motion, 1u << 16, 0);
    Actor().m_pUnitData = CreateSet(0, tools::BuildUnitMotionFile(file));
    ASSERT_NE(Actor().m_pUnitData, nullptr);
    // Motion 1 is not the row that was given flag 16, so the fixed-heading turn stays off until a
    // test switches the actor to kFlag16Motion.
    Actor().m_nMotion = 1;
    m_pState->m_OfficerEntry[kOfficer].m_dwUnitType = kUnitTypeRow;
    // The row is copied before SetKind overwrites its kind. It belongs to a parameter table and
    // not to the battle, so destroying the battle state would not restore it.
    m_SavedType = *GetUnitTypeData(kUnitTypeRow);
    SetKind(10);
  }
  void TearDown() override {
    // The services and the manager are members of the fixture, so both registrations are withdrawn
    // before the fixture object goes away.
    RegisterBattleActorServices(nullptr);
    *GetUnitTypeData(kUnitTypeRow) = m_SavedType;
    SetBattleActionMgr(nullptr);
    CGameModeState& mode = GetGameModeState();
    // Clearing first keeps a bit that the test raised, such as the demo flag, from remaining next
    // to the saved ones.
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(m_dwSavedFlags);
    SetRandomSeed(m_dwSavedSeed);
    DestroyBattleState();
    MotionSetTest::TearDown();
  }

  CActData& Actor() { return m_pWorld->m_aOfficer[kOfficer]; }
  void SetKind(int32_t nKind) { GetUnitTypeData(kUnitTypeRow)->m_nWord[S_UNIT_TYPE::kWordKind] = nKind; }
  // A record with a stale command: some buttons, a wish, bits 9, 10 and 13.
  void Dirty() {
    // Held 16 makes this set differ even from what PressButton7 leaves, so every press in the
    // tables has to replace the set to pass. None of the buttons tested as holds is held here, so
    // they all start with a fresh press.
    SetOfficerButtons(m_O, kOfficerButton7 | OfficerButtonHeld(16));
    m_O.m_fWantFacing = 1.25f;
    m_O.m_dwFlags |= kKeepFacing | kKeepMovement;
  }
  // The comparison allows a few units of rounding because many expected headings are sums with pi
  // that were wrapped. Bit 9 is checked too, since without it the wish is dropped at the end of
  // the frame.
  void ExpectFacing(float fHeading) {
    EXPECT_FLOAT_EQ(m_O.m_fWantFacing, fHeading);
    EXPECT_NE(m_O.m_dwFlags & kKeepFacing, 0u);
  }
  // Both halves matter: the wish must be exactly the marker value, and bit 9 must be clear so that
  // a stale request to keep it does not linger.
  void ExpectNoFacing() {
    EXPECT_EQ(m_O.m_fWantFacing, kNone);
    EXPECT_EQ(m_O.m_dwFlags & kKeepFacing, 0u);
  }

  CBattleState* m_pState = nullptr;
  std::unique_ptr<CActWorld> m_pWorld;
  CActionMgr m_ActionMgr;
  ItemRecorder m_Items;
  S_OFFICER_AI m_O{};
  S_UNIT_TYPE m_SavedType{};
  uint32_t m_dwSavedFlags = 0;
  uint32_t m_dwSavedSeed = 0;
};

TEST(OfficerButtonValues, MatchTheTableTheActorReads) {
  struct Row {
    const char* pName;
    uint64_t qwValue;
    uint32_t dwLow, dwHigh;
  };
  // Buttons up to 12 have both bits in the low word. From 13 on the held bit falls into the high
  // word: 13 + 19 = 32 gives high 0x1, and 18 + 19 = 37 gives high 0x20. A combination is the OR
  // of its parts, so 0x80001 | 0x1000020 = 0x1080021.
  const Row aRows[] = {
      {"0", kOfficerButton0, 0x80001, 0},        {"1", kOfficerButton1, 0x100002, 0},
      {"2", kOfficerButton2, 0x200004, 0},       {"3", kOfficerButton3, 0x400008, 0},
      {"4", kOfficerButton4, 0x800010, 0},       {"5", kOfficerButtonGuard, 0x1000020, 0},
      {"0+5", kOfficerButton0Guard, 0x1080021, 0}, {"1+5", kOfficerButton1Guard, 0x1100022, 0},
      {"3+5", kOfficerButton3Guard, 0x1400028, 0}, {"7", kOfficerButton7, 0x4000080, 0},
      {"13", kOfficerButton13, 0x2000, 0x1},     {"14", kOfficerButton14, 0x4000, 0x2},
      {"15", kOfficerButton15, 0x8000, 0x4},     {"16", kOfficerButton16, 0x10000, 0x8},
      {"17", kOfficerButton17, 0x20000, 0x10},   {"18", kOfficerButton18, 0x40000, 0x20},
  };
  for (const Row& row : aRows) {
    S_OFFICER_AI o{};
    SetOfficerButtons(o, row.qwValue);
    // The words are checked one by one because the actor reads them separately; the round trip
    // through the getter alone would also pass with the two words swapped.
    EXPECT_EQ(o.m_dwButtons[0], row.dwLow) << row.pName;
    EXPECT_EQ(o.m_dwButtons[1], row.dwHigh) << row.pName;
    EXPECT_EQ(GetOfficerButtons(o), row.qwValue) << row.pName;
  }
}

// --- guard and face holds ------------------------------------------------------------------

TEST_F(OfficerCommandsTest, GuardAndFaceRaisesTheGuardOnOneThinkAndFacesOnTheNext) {
  // The guard is not held yet, so this call only presses it and gives no heading. Bit 10 is what
  // carries the held bit into the next think.
  GuardAndFace(m_O, 1.0f);
  EXPECT_EQ(GetOfficerButtons(m_O), kOfficerButtonGuard);
  EXPECT_NE(m_O.m_dwFlags & kKeepMovement, 0u);
  ExpectNoFacing();
  EndFrame(m_O);
  EXPECT_EQ(GetOfficerButtons(m_O), OfficerButtonHeld(5));

  // The set is now exactly held 5, which is the condition for facing. The command leaves the
  // buttons alone and writes the wish; a fresh press would bring back bit 5.
  GuardAndFace(m_O, 1.0f);
  EXPECT_EQ(GetOfficerButtons(m_O), OfficerButtonHeld(5));
  ExpectFacing(1.0f);
  EndFrame(m_O);
  // While the guard stays up, each further call replaces the earlier heading.
  GuardAndFace(m_O, -2.0f);
  ExpectFacing(-2.0f);
}

TEST_F(OfficerCommandsTest, GuardHeldWithAnotherButtonLeavesTheSetAndDropsTheWish) {
  // Held with button 0 held, or the guard still pressed as well as held: not alone.
  for (const uint64_t qwSet : {OfficerButtonHeld(5) | OfficerButtonHeld(0), kOfficerButtonGuard}) {
    SetOfficerButtons(m_O, qwSet);
    // A valid wish with bit 9 is planted before each call, so the test shows that the command
    // drops it rather than merely not writing one.
    m_O.m_fWantFacing = 0.5f;
    m_O.m_dwFlags |= kKeepFacing;
    GuardAndFace(m_O, 1.0f);
    EXPECT_EQ(GetOfficerButtons(m_O), qwSet);
    ExpectNoFacing();
  }
  // Another button without the guard: the guard replaces it.
  SetOfficerButtons(m_O, OfficerButtonHeld(0));
  // Bit 10 is cleared so that finding it set below proves that this press raised it.
  m_O.m_dwFlags &= ~kKeepMovement;
  GuardAndFace(m_O, 1.0f);
  EXPECT_EQ(GetOfficerButtons(m_O), kOfficerButtonGuard);
  EXPECT_NE(m_O.m_dwFlags & kKeepMovement, 0u);
}

TEST_F(OfficerCommandsTest, DefendAndFaceAndRaiseDefenceUseButton13) {
  DefendAndFace(m_O, 0.75f);
  EXPECT_EQ(m_O.m_dwButtons[0], 0x2000u);
  EXPECT_EQ(m_O.m_dwButtons[1], 0x1u);
  ExpectNoFacing();
  // After the frame only held bit 13 is left, which is bit 0 of the high word. The next
  // DefendAndFace therefore finds its button held alone and may turn, by the same two steps as
  // GuardAndFace.
  EndFrame(m_O);
  EXPECT_EQ(GetOfficerButtons(m_O), OfficerButtonHeld(13));
  DefendAndFace(m_O, 0.75f);
  ExpectFacing(0.75f);

  // RaiseDefence never faces, even with button 13 held alone, and presses nothing new.
  RaiseDefence(m_O);
  ExpectNoFacing();
  EXPECT_EQ(GetOfficerButtons(m_O), OfficerButtonHeld(13));
  // Button 0 does not count as a raised defence, so RaiseDefence replaces the whole set with
  // button 13 and asks to keep it.
  SetOfficerButtons(m_O, kOfficerButton0);
  m_O.m_dwFlags &= ~kKeepMovement;
  RaiseDefence(m_O);
  EXPECT_EQ(GetOfficerButtons(m_O), kOfficerButton13);
  EXPECT_NE(m_O.m_dwFlags & kKeepMovement, 0u);
}

TEST_F(OfficerCommandsTest, FaceOnlyReleasesEveryButton) {
  SetOfficerButtons(m_O, OfficerButtonHeld(5));
  m_O.m_dwFlags |= kKeepMovement;
  // Clearing bit 10 along with the buttons matters: the officer turns, but nothing of the earlier
  // guard is carried over the frame.
  FaceOnly(m_O, -1.5f);
  EXPECT_EQ(GetOfficerButtons(m_O), 0u);
  EXPECT_EQ(m_O.m_dwFlags & kKeepMovement, 0u);
  ExpectFacing(-1.5f);
}

TEST(HorseGuardHold, UsesTheHorseFlagBits) {
  S_HORSE_AI horse{};
  // A zeroed record would already hold heading 0, which is a real direction, so the marker has to
  // be written by hand.
  horse.m_fWantFacing = kNone;
  HoldButton5TowardHeading(horse, 2.0f);
  EXPECT_EQ(horse.m_dwButtons[0], 0x1000020u);
  EXPECT_EQ(horse.m_dwFlags, kHorseAiKeepMovement);
  EXPECT_EQ(horse.m_fWantFacing, kNone);
  horse.m_dwButtons[0] = 0x1000000;  // the pressed bit gone after the frame
  HoldButton5TowardHeading(horse, 2.0f);
  EXPECT_EQ(horse.m_dwButtons[0], 0x1000000u);
  EXPECT_EQ(horse.m_fWantFacing, 2.0f);
  // Keep-facing is added to the keep-movement bit of the first call; the second call does not
  // clear that one, so guard and heading both last.
  EXPECT_EQ(horse.m_dwFlags, kHorseAiKeepMovement | kHorseAiKeepFacing);
}

TEST_F(OfficerCommandsTest, AHeadingThatIsNoNumberNeverBecomesAWish) {
  const float fNan = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<const char*, std::function<void(S_OFFICER_AI&, float)>>> ops = {
      {"FaceOnly", FaceOnly},
      {"GuardAndFace", GuardAndFace},
      {"DefendAndFace", DefendAndFace},
      {"PressButton0Facing", PressButton0Facing},
      {"PressButton4Facing", PressButton4Facing},
      {"HoldButton1Facing", HoldButton1Facing},
      {"PressGuardButton1", PressGuardButton1},
      {"PressButton3FullGaugeFacing", PressButton3FullGaugeFacing},
      {"HoldDefenceFacing", HoldDefenceFacing},
  };
  for (const auto& [pName, op] : ops) {
    for (const float fHeading : {fNan, fInf, -fInf}) {
      // Each set opens a different path. With nothing held the two-step commands press, while held
      // 5 alone and held 13 alone bring GuardAndFace and DefendAndFace to the step that would
      // write the heading.
      for (const uint64_t qwSet : {uint64_t{0}, OfficerButtonHeld(5), OfficerButtonHeld(13)}) {
        SetOfficerButtons(m_O, qwSet);
        m_O.m_fWantFacing = 0.5f;
        m_O.m_dwFlags |= kKeepFacing;
        op(m_O, fHeading);
        SCOPED_TRACE(std::string(pName) + " heading " + std::to_string(fHeading));
        ExpectNoFacing();
      }
    }
  }
  // The wrapped sums of the random turns carry no number either.
  SetOfficerButtons(m_O, OfficerButtonHeld(13));
  SetRandomSeed(SeedForDraw(30));
  // With the percentages 0, 50, 0, 0 a draw of 30 lands in the second bucket, the half turn.
  // Adding pi to a non-number and wrapping it still gives no number, so no wish may result.
  ChooseDefenceFacing(m_O, fNan, 0, 50, 0, 0);
  ExpectNoFacing();
  SetRandomSeed(SeedForDraw(0));
  // Draw 0 picks the first bucket. The press still counts as made, hence true, and only the
  // heading is refused.
  EXPECT_TRUE(RandomButton4B(m_O, fNan));
  ExpectNoFacing();
}

// --- presses and holds -------------------------------------------------------------------------

TEST_F(OfficerCommandsTest, PlainPressesWriteTheirButtonFacingAndKeepBits) {
  constexpr float h = 0.6f;
  struct Case {
    const char* pName;
    std::function<void(S_OFFICER_AI&)> op;
    uint64_t qwButtons;
    // bFacing stands for the wish with bit 9, bKeep for bit 10 and bMarked for bit 13. Among these
    // commands only PressButton2FacingHold keeps its button, and only PressButton1FacingMarked
    // marks.
    bool bFacing, bKeep, bMarked;
  };
  const Case aCases[] = {
      {"ClearOfficerCommand", ClearOfficerCommand, 0, false, false, false},
      {"PressButton0Facing", [](S_OFFICER_AI& o) { PressButton0Facing(o, h); }, kOfficerButton0, true, false, false},
      {"PressButton1Facing", [](S_OFFICER_AI& o) { PressButton1Facing(o, h); }, kOfficerButton1, true, false, false},
      {"PressButton0", PressButton0, kOfficerButton0, false, false, false},
      {"PressButton1", PressButton1, kOfficerButton1, false, false, false},
      {"PressButton1FacingMarked", [](S_OFFICER_AI& o) { PressButton1FacingMarked(o, h); }, kOfficerButton1, true,
       false, true},
      {"PressButton4Facing", [](S_OFFICER_AI& o) { PressButton4Facing(o, h); }, kOfficerButton4, true, false, false},
      {"PressButton4FacingB", [](S_OFFICER_AI& o) { PressButton4FacingB(o, h); }, kOfficerButton4, true, false, false},
      {"PressButton2FacingHold", [](S_OFFICER_AI& o) { PressButton2FacingHold(o, h); }, kOfficerButton2, true, true,
       false},
      {"PressButton2", PressButton2, kOfficerButton2, false, false, false},
      {"PressButton16", PressButton16, kOfficerButton16, false, false, false},
      {"PressButton7", PressButton7, kOfficerButton7, false, false, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pName);
    Dirty();
    // The marked press leaves bit 13 set, which would otherwise reach the rows after it and be
    // read as their own mark.
    m_O.m_dwFlags &= ~kMarked;
    c.op(m_O);
    EXPECT_EQ(GetOfficerButtons(m_O), c.qwButtons);
    if (c.bFacing) {
      ExpectFacing(h);
    } else {
      ExpectNoFacing();
    }
    EXPECT_EQ((m_O.m_dwFlags & kKeepMovement) != 0, c.bKeep);
    EXPECT_EQ((m_O.m_dwFlags & kMarked) != 0, c.bMarked);
  }
}

TEST_F(OfficerCommandsTest, HoldsWriteOnlyWhileTheirButtonIsNotHeld) {
  constexpr float h = -0.4f;
  struct Case {
    const char* pName;
    std::function<void(S_OFFICER_AI&)> op;
    uint32_t dwButton;
    bool bFacing;
  };
  const Case aCases[] = {
      {"HoldGuard", HoldGuard, 5, false},
      {"HoldButton1Facing", [](S_OFFICER_AI& o) { HoldButton1Facing(o, h); }, 1, true},
      {"HoldButton14", HoldButton14, 14, false},
      {"PressButton17", PressButton17, 17, false},
      {"PressButton17Facing", [](S_OFFICER_AI& o) { PressButton17Facing(o, h); }, 17, true},
      {"PressButton18", PressButton18, 18, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pName);
    Dirty();
    // Dirty sets bit 10, so it is cleared again to show that the hold raises it together with its
    // fresh press.
    m_O.m_dwFlags &= ~kKeepMovement;
    c.op(m_O);
    EXPECT_EQ(GetOfficerButtons(m_O), OfficerButton(c.dwButton));
    EXPECT_NE(m_O.m_dwFlags & kKeepMovement, 0u);
    if (c.bFacing) {
      ExpectFacing(h);
    } else {
      ExpectNoFacing();
    }
    // Held together with something else, and bit 10 clear: nothing is written.
    const uint64_t qwHeld = OfficerButtonHeld(c.dwButton) | OfficerButtonHeld(2);
    SetOfficerButtons(m_O, qwHeld);
    m_O.m_dwFlags &= ~kKeepMovement;
    // A hold asks only whether its button is held, not whether it is held alone as the facing step
    // of GuardAndFace does. With button 2 held as well the set still stays, and bit 10 is not
    // raised again.
    c.op(m_O);
    EXPECT_EQ(GetOfficerButtons(m_O), qwHeld);
    EXPECT_EQ(m_O.m_dwFlags & kKeepMovement, 0u);
  }
}

TEST_F(OfficerCommandsTest, HoldGuardTwicePressesOnce) {
  HoldGuard(m_O);
  EndFrame(m_O);
  EXPECT_EQ(GetOfficerButtons(m_O), OfficerButtonHeld(5));
  // The set holds only bit 24 here. Pressing again would add bit 5 and look to the actor like a
  // second press of the guard.
  HoldGuard(m_O);
  EXPECT_EQ(GetOfficerButtons(m_O), OfficerButtonHeld(5));
}

TEST_F(OfficerCommandsTest, GuardCombinations) {
  struct Case {
    const char* pName;
    void (*op)(S_OFFICER_AI&, float);
    uint64_t qwBefore, qwAfter;
    bool bKeep;
  };
  // Three outcomes follow from what is held. If the guard is held, the set stays and bit 10 is not
  // raised. If only the command's own button is held, the guard alone replaces it. Otherwise both
  // are pressed together, even over an unrelated button such as 2. The heading is written in every
  // row.
  const Case aCases[] = {
      {"0: nothing held", PressGuardButton0, 0, kOfficerButton0Guard, true},
      {"0: button 0 held", PressGuardButton0, OfficerButtonHeld(0), kOfficerButtonGuard, true},
      {"0: guard alone held", PressGuardButton0, OfficerButtonHeld(5), OfficerButtonHeld(5), false},
      {"0: both held", PressGuardButton0, OfficerButtonHeld(0) | OfficerButtonHeld(5),
       OfficerButtonHeld(0) | OfficerButtonHeld(5), false},
      {"1: nothing held", PressGuardButton1, kOfficerButton2, kOfficerButton1Guard, true},
      {"1: button 1 held", PressGuardButton1, OfficerButtonHeld(1), kOfficerButtonGuard, true},
      {"1: guard alone held", PressGuardButton1, OfficerButtonHeld(5), OfficerButtonHeld(5), false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pName);
    SetOfficerButtons(m_O, c.qwBefore);
    m_O.m_dwFlags &= ~(kKeepMovement | kKeepFacing);
    c.op(m_O, 0.3f);
    EXPECT_EQ(GetOfficerButtons(m_O), c.qwAfter);
    EXPECT_EQ((m_O.m_dwFlags & kKeepMovement) != 0, c.bKeep);
    ExpectFacing(0.3f);
  }
}

TEST_F(OfficerCommandsTest, PowerVariantsOrTheirValueIntoTheActorAndPressButton1) {
  struct Case {
    const char* pName;
    std::function<void(S_OFFICER_AI&)> op;
    uint16_t wValue;
    float fFacing;
  };
  // PressButton1Variant1 takes no heading and turns the officer to its own facing, so this value
  // is set apart from the 1.0 that the other rows pass.
  m_O.m_fFacing = -2.5f;
  const Case aCases[] = {
      {"2", [](S_OFFICER_AI& o) { PressButton1Variant2Or3(o, 1.0f, false); }, 2, 1.0f},
      {"3", [](S_OFFICER_AI& o) { PressButton1Variant2Or3(o, 1.0f, true); }, 3, 1.0f},
      {"5", [](S_OFFICER_AI& o) { PressButton1Variant5(o, 1.0f); }, 5, 1.0f},
      {"1", PressButton1Variant1, 1, -2.5f},
      {"8", [](S_OFFICER_AI& o) { PressButton1Variant8Or9(o, 1.0f, false); }, 8, 1.0f},
      {"9", [](S_OFFICER_AI& o) { PressButton1Variant8Or9(o, 1.0f, true); }, 9, 1.0f},
      {"17", [](S_OFFICER_AI& o) { PressButton1Variant17(o, 1.0f); }, 17, 1.0f},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pName);
    Dirty();
    Actor().m_wMotionFlags = 0x100;  // an earlier request stays
    c.op(m_O);
    // The value is ORed in, so an earlier request survives: 0x100 with variant 3 gives 0x103. An
    // assignment would lose the 0x100.
    EXPECT_EQ(Actor().m_wMotionFlags, 0x100 | c.wValue);
    EXPECT_EQ(GetOfficerButtons(m_O), kOfficerButton1);
    EXPECT_EQ(m_O.m_dwFlags & kKeepMovement, 0u);
    ExpectFacing(c.fFacing);
  }
}

TEST_F(OfficerCommandsTest, MarkedWalkAsksForTheWalkVariantExceptForSpecialKinds) {
  // The kinds sit on both sides of each limit: 21 and 22, 28 and 29, and the single kind 33.
  for (const int32_t nKind : {0, 10, 21, 22, 25, 28, 29, 33}) {
    SetKind(nKind);
    // Requests are ORed into this word, so a 32 left by the previous kind would make a special
    // kind look as if it had asked for the walk variant.
    Actor().m_wMotionFlags = 0;
    WalkButton2Marked(m_O, 0.2f);
    const bool bSpecial = (nKind >= 22 && nKind <= 28) || nKind == 33;
    // Only the request to the actor depends on the kind. The button, bit 10 and the heading are
    // the same for all kinds tried.
    EXPECT_EQ(Actor().m_wMotionFlags, bSpecial ? 0 : 32) << "kind " << nKind;
    EXPECT_EQ(GetOfficerButtons(m_O), kOfficerButton2);
    EXPECT_NE(m_O.m_dwFlags & kKeepMovement, 0u);
    ExpectFacing(0.2f);
  }
}

TEST_F(OfficerCommandsTest, FullGaugePressesFillTheGaugeAndHoldButton3) {
  struct Case {
    const char* pName;
    std::function<void(S_OFFICER_AI&)> op;
    uint64_t qwButtons;
    bool bFacing;
    uint64_t qwBlocking;  // a held set that keeps the buttons as they are
  };
  const Case aCases[] = {
      {"facing", [](S_OFFICER_AI& o) { PressButton3FullGaugeFacing(o, 0.9f); }, kOfficerButton3, true,
       OfficerButtonHeld(3)},
      {"plain", PressButton3FullGauge, kOfficerButton3, false, OfficerButtonHeld(3)},
      {"guard", [](S_OFFICER_AI& o) { PressButton3GuardFullGaugeFacing(o, 0.9f); }, kOfficerButton3Guard, true,
       OfficerButtonHeld(5)},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pName);
    Dirty();
    m_O.m_dwFlags &= ~kKeepMovement;
    m_O.m_nSeconds = 44;
    // The maximum has a fraction to show that the gauge is filled to whole units: 437.75 gives
    // 437.
    Actor().m_fRavokGaugeMax = 437.75f;
    Actor().m_fRavokGauge = 12.0f;
    c.op(m_O);
    EXPECT_EQ(Actor().m_fRavokGauge, 437.0f);
    EXPECT_EQ(m_O.m_nSeconds, 0);
    EXPECT_EQ(GetOfficerButtons(m_O), c.qwButtons);
    EXPECT_NE(m_O.m_dwFlags & kKeepMovement, 0u);
    if (c.bFacing) {
      ExpectFacing(0.9f);
    } else {
      ExpectNoFacing();
    }
    // The second call meets its blocking button already held, so neither the set nor bit 10 is
    // written. The guard variant is blocked by button 5 although it also presses 3.
    SetOfficerButtons(m_O, c.qwBlocking);
    m_O.m_dwFlags &= ~kKeepMovement;
    c.op(m_O);
    EXPECT_EQ(GetOfficerButtons(m_O), c.qwBlocking);
    EXPECT_EQ(m_O.m_dwFlags & kKeepMovement, 0u);
  }
  // A broken maximum leaves an empty gauge rather than a non-number.
  Actor().m_fRavokGaugeMax = std::numeric_limits<float>::quiet_NaN();
  PressButton3FullGauge(m_O);
  EXPECT_EQ(Actor().m_fRavokGauge, 0.0f);
}

TEST_F(OfficerCommandsTest, FixedHeadingTurnOnlyInAMotionWithRowFlag16) {
  Dirty();
  // Outside the flagged motion the command returns false and leaves the stale set and wish as they
  // were, so a caller can go on to another command.
  EXPECT_FALSE(TurnToFixedHeadingIfFlagged(m_O));
  EXPECT_EQ(GetOfficerButtons(m_O), kOfficerButton7 | OfficerButtonHeld(16));
  EXPECT_EQ(m_O.m_fWantFacing, 1.25f);

  Actor().m_nMotion = kFlag16Motion;
  EXPECT_TRUE(TurnToFixedHeadingIfFlagged(m_O));
  EXPECT_EQ(GetOfficerButtons(m_O), 0u);
  EXPECT_EQ(m_O.m_dwFlags & kKeepMovement, 0u);
  ExpectFacing(3.0f * kPi / 4.0f);
}

TEST_F(OfficerCommandsTest, PressButton2WhenFacingTurnsUntilAlignedThenWalks) {
  struct Case {
    float fFacing, fHeading;
    bool bWalks;
  };
  // The limit is strict: 0.19 apart walks, while 0.2 on either side still turns. The difference is
  // taken round the circle, so 3.1 to -3.1 is 2 pi - 6.2 = 0.083 and walks, while 3.1 to -2.9 is
  // 0.283 and turns.
  const Case aCases[] = {
      {0.0f, 0.2f, false}, {0.0f, 0.19f, true}, {0.0f, -0.2f, false},
      {3.1f, -3.1f, true},  // across the wrap: 0.083 apart
      {3.1f, -2.9f, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::to_string(c.fFacing) + " -> " + std::to_string(c.fHeading));
    Dirty();
    m_O.m_fFacing = c.fFacing;
    PressButton2WhenFacing(m_O, c.fHeading);
    // Neither branch keeps anything, so the wish and the button last one frame and the command has
    // to be given again on each think.
    EXPECT_EQ(m_O.m_dwFlags & (kKeepFacing | kKeepMovement), 0u);
    EXPECT_EQ(GetOfficerButtons(m_O), c.bWalks ? kOfficerButton2 : 0u);
    // While turning, the wish is written without bit 9. Once aligned, button 2 is pressed and the
    // wish is removed.
    EXPECT_EQ(m_O.m_fWantFacing, c.bWalks ? kNone : c.fHeading);
  }
}

// --- defence -------------------------------------------------------------------------------------

TEST_F(OfficerCommandsTest, OnlyAPlayersUnitInADemoBattleGuardsWithButton5) {
  struct Case {
    bool bDemo, bPlayerUnit;
    uint64_t qwButton;
  };
  const Case aCases[] = {
      {true, true, kOfficerButtonGuard},
      {true, false, kOfficerButton13},
      {false, true, kOfficerButton13},
      {false, false, kOfficerButton13},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::to_string(c.bDemo) + std::to_string(c.bPlayerUnit));
    GetGameModeState().ClearFlagBits(~0u);
    if (c.bDemo) GetGameModeState().SetFlagBits(kGameModeFlagDemo);
    // Assigning the whole word also removes bits 9 and 10 of the previous row, so each row starts
    // without a kept command.
    m_O.m_dwFlags = kOfficerAiActive | (c.bPlayerUnit ? kOfficerAiPlayerUnit : 0u);
    SetOfficerButtons(m_O, 0);
    HoldDefence(m_O);
    EXPECT_EQ(GetOfficerButtons(m_O), c.qwButton);
    SetOfficerButtons(m_O, 0);
    HoldDefenceFacing(m_O, 1.0f);
    EXPECT_EQ(GetOfficerButtons(m_O), c.qwButton);
    ExpectNoFacing();
    // The first facing call only raises the defence. The frame has to end so that the button is
    // held alone before the second call may turn.
    EndFrame(m_O);
    HoldDefenceFacing(m_O, 1.0f);
    ExpectFacing(1.0f);
  }
}

TEST_F(OfficerCommandsTest, ChooseDefenceFacingPicksAHeadingByTheDraw) {
  constexpr float h = 2.5f;
  struct Case {
    uint32_t r;
    float fFacing;  // kNone: HoldDefence
  };
  // The percentages 10, 20, 30, 40 add up to limits 10, 30, 60 and 100, and each row tries the
  // first or last draw of a bucket. The turns are 0, pi, pi/2 and -pi/2. Sums above pi are
  // wrapped: 2.5 + pi = 5.64 becomes -0.64, while 2.5 - pi/2 = 0.93 needs no wrap.
  const Case aCases[] = {
      {0, h}, {9, h}, {10, h + kPi - 2 * kPi}, {29, h + kPi - 2 * kPi}, {30, h + kPi / 2 - 2 * kPi},
      {59, h + kPi / 2 - 2 * kPi}, {60, h - kPi / 2}, {99, h - kPi / 2},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE("r " + std::to_string(c.r));
    SetOfficerButtons(m_O, OfficerButtonHeld(13));  // defence up: the heading shows
    SetRandomSeed(SeedForDraw(c.r));
    ChooseDefenceFacing(m_O, h, 10, 20, 30, 40);
    ExpectFacing(c.fFacing);
  }
  // All percentages 0: HoldDefence whatever the draw, one draw taken.
  for (uint32_t r = 0; r < 100; r += 11) {
    SetOfficerButtons(m_O, 0);
    const uint32_t dwSeed = SeedForDraw(r);
    SetRandomSeed(dwSeed);
    ChooseDefenceFacing(m_O, h, 0, 0, 0, 0);
    EXPECT_EQ(GetOfficerButtons(m_O), kOfficerButton13);
    ExpectNoFacing();
    // This is one step of the game generator, wrapping at 32 bits. It shows that the draw is taken
    // even when no percentage can win, so the random sequence does not depend on the weights.
    EXPECT_EQ(GetRandomSeed(), dwSeed * 1103515245u + 12345u);
  }
}

TEST_F(OfficerCommandsTest, RandomSideTurnOrGuard) {
  struct Case {
    uint32_t r;
    float fFacing;
  };
  // Draws 0 to 14 turn a quarter to one side and 15 to 29 to the other. From 30 on there is no
  // turn, only the guard.
  const Case aCases[] = {{0, 0.5f + kPi / 2}, {14, 0.5f + kPi / 2}, {15, 0.5f - kPi / 2}, {29, 0.5f - kPi / 2},
                         {30, kNone}, {99, kNone}};
  for (const Case& c : aCases) {
    SCOPED_TRACE("r " + std::to_string(c.r));
    // With the guard already held alone, a chosen heading appears at once and the guard is not
    // pressed again in any row.
    SetOfficerButtons(m_O, OfficerButtonHeld(5));
    SetRandomSeed(SeedForDraw(c.r));
    RandomSideTurnOrGuard(m_O, 0.5f);
    EXPECT_EQ(GetOfficerButtons(m_O), OfficerButtonHeld(5));
    if (c.fFacing == kNone) {
      ExpectNoFacing();
    } else {
      ExpectFacing(c.fFacing);
    }
  }
}

// --- weighted presses ----------------------------------------------------------------------------

TEST_F(OfficerCommandsTest, PressButton0Or1FacingWithAllOrNoWeight) {
  for (uint32_t r = 0; r < 100; r += 9) {
    SetRandomSeed(SeedForDraw(r));
    Dirty();
    EXPECT_TRUE(PressButton0Or1Facing(m_O, 100, 0.4f, 0));
    EXPECT_EQ(GetOfficerButtons(m_O), kOfficerButton0);
    ExpectFacing(0.4f);

    SetRandomSeed(SeedForDraw(r));
    Dirty();
    // The copy lets the miss be compared with the stale state: a command that returns false must
    // leave buttons, wish and flags alone, not clear them.
    const S_OFFICER_AI before = m_O;
    EXPECT_FALSE(PressButton0Or1Facing(m_O, 0, 0.4f, 0));
    EXPECT_EQ(GetOfficerButtons(m_O), GetOfficerButtons(before));
    EXPECT_EQ(m_O.m_fWantFacing, before.m_fWantFacing);
    EXPECT_EQ(m_O.m_dwFlags, before.m_dwFlags);
  }
}

TEST_F(OfficerCommandsTest, WeightedPressesTakeTheFirstBucketHoldingTheDraw) {
  constexpr float h = 1.1f;
  using Op = std::function<bool(S_OFFICER_AI&)>;
  struct Case {
    const char* pName;
    Op op;
    uint32_t r;
    uint64_t qwButtons;  // 0 with bHit false: nothing written
    bool bHit;
  };
  const Op b01f = [](S_OFFICER_AI& o) { return PressButton0Or1Facing(o, 20, h, 30); };
  const Op b01 = [](S_OFFICER_AI& o) { return PressButton0Or1(o, 20, 30); };
  const Op chain = [](S_OFFICER_AI& o) { return PressButton1Chain(o, 20, h, 30); };
  const Op chain01 = [](S_OFFICER_AI& o) { return PressButton0Or1Chain(o, 20, h, 30, 10); };
  const Op guard01 = [](S_OFFICER_AI& o) { return PressGuardButton0Or1(o, 20, h, 30); };
  // With weights 20 and 30 the buckets are 0 to 19 and 20 to 49, and 50 is the first miss. The
  // 0or1 chain has a third weight of 10, so 50 to 59 still press button 1 and 60 is its first
  // miss.
  const Case aCases[] = {
      {"0or1 facing", b01f, 19, kOfficerButton0, true},
      {"0or1 facing", b01f, 20, kOfficerButton1, true},
      {"0or1 facing", b01f, 49, kOfficerButton1, true},
      {"0or1 facing", b01f, 50, 0, false},
      {"0or1", b01, 19, kOfficerButton0, true},
      {"0or1", b01, 49, kOfficerButton1, true},
      {"0or1", b01, 50, 0, false},
      {"chain", chain, 19, kOfficerButton1, true},
      {"chain", chain, 20, kOfficerButton1, true},
      {"chain", chain, 50, 0, false},
      {"0or1 chain", chain01, 19, kOfficerButton0, true},
      {"0or1 chain", chain01, 49, kOfficerButton1, true},
      {"0or1 chain", chain01, 59, kOfficerButton1, true},
      {"0or1 chain", chain01, 60, 0, false},
      {"guard 0or1", guard01, 19, kOfficerButton0Guard, true},
      {"guard 0or1", guard01, 20, kOfficerButton1Guard, true},
      {"guard 0or1", guard01, 50, 0, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pName) + " r " + std::to_string(c.r));
    SetOfficerButtons(m_O, 0);
    m_O.m_dwFlags = kOfficerAiActive;
    SetRandomSeed(SeedForDraw(c.r));
    EXPECT_EQ(c.op(m_O), c.bHit);
    EXPECT_EQ(GetOfficerButtons(m_O), c.qwButtons);
  }
  // The chains: the first bucket marks, the hold does not (and keeps the set).
  SetRandomSeed(SeedForDraw(10));
  m_O.m_dwFlags = kOfficerAiActive;
  // Both buckets of the chain press button 1, so the buttons cannot tell them apart. Draw 10 takes
  // the marked press, recognised by bit 13 without bit 10.
  PressButton1Chain(m_O, 20, h, 30);
  EXPECT_NE(m_O.m_dwFlags & kMarked, 0u);
  EXPECT_EQ(m_O.m_dwFlags & kKeepMovement, 0u);
  SetRandomSeed(SeedForDraw(30));
  // The first chain left button 1 held, and a hold writes nothing while its button is held.
  // Without this reset the second bucket would not raise bit 10.
  SetOfficerButtons(m_O, 0);
  m_O.m_dwFlags = kOfficerAiActive;
  PressButton1Chain(m_O, 20, h, 30);
  EXPECT_EQ(m_O.m_dwFlags & kMarked, 0u);
  EXPECT_NE(m_O.m_dwFlags & kKeepMovement, 0u);
  ExpectFacing(h);
}

TEST_F(OfficerCommandsTest, RandomButton4TurnsTheHeadingByTheBucket) {
  constexpr float h = 3.0f;
  struct Case {
    uint32_t r;
    float fFacing;
  };
  // The buckets end before 20, 40, 70 and 100, and turn by -pi/12, pi, pi/4 and -pi/4. From 3.0
  // the half turn gives 6.14, wrapped to -0.14, and the pi/4 turn gives 3.79, wrapped to -2.50.
  const Case aCases[] = {
      {0, h - kPi / 12},         {19, h - kPi / 12},          {20, h + kPi - 2 * kPi},
      {39, h + kPi - 2 * kPi},   {40, h + kPi / 4 - 2 * kPi}, {69, h + kPi / 4 - 2 * kPi},
      {70, h - kPi / 4},         {99, h - kPi / 4},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE("r " + std::to_string(c.r));
    SetRandomSeed(SeedForDraw(c.r));
    Dirty();
    EXPECT_TRUE(RandomButton4B(m_O, h));
    EXPECT_EQ(GetOfficerButtons(m_O), kOfficerButton4);
    EXPECT_EQ(m_O.m_dwFlags & kKeepMovement, 0u);
    ExpectFacing(c.fFacing);
  }
  SetRandomSeed(SeedForDraw(95));
  Dirty();
  // Here the weights add up to 90, so a draw of 95 misses every bucket, and the stale set must
  // survive.
  EXPECT_FALSE(RandomButton4(m_O, 20, h, 20, 30, 20));
  EXPECT_EQ(GetOfficerButtons(m_O), kOfficerButton7 | OfficerButtonHeld(16));
}

// --- items and aim ---------------------------------------------------------------------------------

TEST_F(OfficerCommandsTest, GiveRandomItemHandsEffect9To11ByTheDraw) {
  struct Case {
    uint32_t r, dwItem;
  };
  // The limits are 40 and 80: effects 9 and 10 each take 40 draws in a hundred and effect 11 takes
  // the other 20.
  const Case aCases[] = {{0, 9}, {39, 9}, {40, 10}, {79, 10}, {80, 11}, {99, 11}};
  for (const Case& c : aCases) {
    m_Items.m_Calls.clear();
    Dirty();
    SetRandomSeed(SeedForDraw(c.r));
    // The recipient, 31, differs from the commanding officer, 12, so the recorded call shows which
    // of the two gets the effect, while the command is cleared in the officer's own record.
    GiveRandomItem(m_O, 31);
    ASSERT_EQ(m_Items.m_Calls.size(), 1u) << c.r;
    EXPECT_EQ(m_Items.m_Calls[0].dwActor, 31u);
    EXPECT_EQ(m_Items.m_Calls[0].dwItem, c.dwItem) << "r " << c.r;
    EXPECT_EQ(GetOfficerButtons(m_O), 0u);
    ExpectNoFacing();
  }
  // No officer in the slot: the command is cleared, nothing drawn or applied.
  for (const int32_t nOfficer : {150, 151, -1}) {
    m_Items.m_Calls.clear();
    Dirty();
    SetRandomSeed(777);
    GiveRandomItem(m_O, nOfficer);
    EXPECT_TRUE(m_Items.m_Calls.empty()) << nOfficer;
    // The unchanged seed shows that the officer number is tested before the draw, not after it.
    EXPECT_EQ(GetRandomSeed(), 777u);
    EXPECT_EQ(GetOfficerButtons(m_O), 0u);
  }
}

TEST_F(OfficerCommandsTest, AimPointGoesToTheNumberedActor) {
  const float vPoint[4] = {100.0f, 20.0f, -300.0f, 1.0f};
  SetActorAimPoint(kOfficer, vPoint);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Actor().m_vAimPoint[i], vPoint[i]);
  // A number that names no actor changes nothing (and does not fail).
  SetActorAimPoint(-5, vPoint);
  SetActorAimPoint(100000, vPoint);
  // With no manager registered there is no actor to reach, and the call must return quietly. The
  // manager is registered again afterwards, as SetUp left it.
  SetBattleActionMgr(nullptr);
  SetActorAimPoint(kOfficer, vPoint);
  SetBattleActionMgr(&m_ActionMgr);
}

}  // namespace officer_commands_test
