// The challenge course select stepped frame by frame on the sample game data: the
// scenario it writes, turning the wheel both ways, starting a course and backing out
// (after the music), the record table and back, the music kept when it already plays,
// a missing pack, the quit flag and the heap given back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "screens/challenge/challenge_packs.h"
#include "screens/challenge/course_sel_routine.h"
#include "screens/front_end_pieces.h"
#include "tests/screens/story/story_screen_fixture.h"
#include "tests/support/screen_harness.h"
#include "ui/draw/screen_fader.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"

namespace course_sel_test {

// Drives a real course select routine one frame at a time against test doubles for sound effects,
// music and the host. The fixture saves the game data and the heap's free byte count, builds the
// routine in its own storage, and checks in teardown that the heap is back to that count. Each
// test calls Init, walks to the state it needs with the bounded helpers, then feeds input through
// Step. Results are read from the scenario number the routine writes through a pointer, from its
// public state and from the doubles' counters.
constexpr uint64_t kRecord = InputBit(1);
constexpr uint64_t kCancel = InputBit(2);
constexpr uint64_t kConfirm = InputBit(3);
constexpr uint64_t kUp = InputBit(11);
constexpr uint64_t kDown = InputBit(12);
constexpr uint64_t kLeft = InputBit(13);
constexpr uint64_t kRight = InputBit(14);

class CHostDouble final : public IRoutineHost {
 public:
  bool IsQuitRequested() override { return m_bQuit; }
  void PumpMessages() override {}
  void ServiceSoundDevice() override { ++m_nServiced; }
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override { *pnX = *pnY = 0; }
  bool m_bQuit = false;
  int32_t m_nServiced = 0;
};

// The routine in storage of its own (routines are deleted into the block heap).
template <class T>
class CRoutineBox {
 public:
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: a
  // 100-byte routine gets 128 bytes.
  CRoutineBox() : m_pBlock(std::aligned_alloc(64, (sizeof(T) + 63) / 64 * 64)) { m_p = new (m_pBlock) T(); }
  ~CRoutineBox() {
    // The destructor is called by hand and the block goes to free, matching aligned_alloc. A
    // delete expression would go through the routine's own operator delete instead.
    m_p->~T();
    std::free(m_pBlock);
  }
  T& operator*() const { return *m_p; }

 private:
  void* m_pBlock;
  T* m_p;
};

class CourseSelTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here before going on.
    if (HasFatalFailure()) return;
    ASSERT_NE(CMessageBox::Create(), nullptr);
    RegisterScreenFaderAsScreenFade();
    RegisterUiSoundServices(&m_Se);
    RegisterScreenMusic(&m_Music);
    SetRoutineHost(&m_Host);
    // A full copy, so that tests may overwrite settings such as the music unlock bytes; TearDown
    // writes it back.
    m_pSavedData = std::make_unique<CGameData>(*GetGameData());
    // Measured after the message box exists and before the routine does, so the difference seen in
    // TearDown belongs to the routine alone.
    m_nHeapFree = GetGameHeap().GetFreeBytes();
    m_pBox = std::make_unique<CRoutineBox<CCourseSelRoutine>>();
  }
  void TearDown() override {
    // Release must come before the box is destroyed and before the heap is measured. Tests that
    // never reach Init, or that release by themselves, leave the flag false.
    if (m_bInit) R().Release();
    m_pBox.reset();
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_nHeapFree) << "packs, holders and the work record are given back";
    *GetGameData() = *m_pSavedData;
    // The doubles are members of the fixture, so their registrations are cleared before the
    // fixture is destroyed; otherwise the globals would point at dead objects.
    SetRoutineHost(nullptr);
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(nullptr);
    RegisterScreenFade(nullptr);
    CMessageBox::Destroy();
    ScreenHarnessTest::TearDown();
  }
  CCourseSelRoutine& R() { return **m_pBox; }
  void Init() {
    R().Init(&m_nScenario);
    m_bInit = true;
  }
  // Runs one frame with the given buttons. A pressed button also counts as held but not as
  // repeating, while a held one sets held and repeat without a new press. The record is cleared
  // afterwards, so input lasts for exactly one frame.
  void Step(uint64_t qwPressed = 0, uint64_t qwHeld = 0) {
    S_INPUT_RECORD& a = GetInputRecord(0);
    a.pressed = qwPressed;
    a.held = qwHeld | qwPressed;
    a.repeat = qwHeld;
    R().Update();
    R().Draw();
    a = S_INPUT_RECORD{};
  }
  // An ASSERT in a helper leaves only the helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE. The bound of 200 frames keeps a stuck screen from hanging the run.
  void ToChoosing() {
    for (int32_t i = 0; i < 200 && R().m_nState != CCourseSelRoutine::kStateChoosing; ++i) Step();
    ASSERT_EQ(R().m_nState, CCourseSelRoutine::kStateChoosing);
  }
  void ToWheelShown() {
    for (int32_t i = 0; i < 100 && R().m_Wheel.m_nState != CCourseWheel::kShown; ++i) Step();
    ASSERT_EQ(R().m_Wheel.m_nState, CCourseWheel::kShown);
  }
  // Frames until the screen is finished (at most n); the frames taken, 0 when never.
  int32_t RunToEnd(int32_t n = 200) {
    for (int32_t i = 1; i <= n; ++i) {
      Step();
      if (R().IsFinished()) return i;
    }
    return 0;
  }

  story_test::CStorySeDouble m_Se;
  story_test::CStoryMusicDouble m_Music;
  CHostDouble m_Host;
  std::unique_ptr<CGameData> m_pSavedData;
  std::unique_ptr<CRoutineBox<CCourseSelRoutine>> m_pBox;
  size_t m_nHeapFree = 0;
  // Starts at a value none of the tests expect, so a 50 or 48 found later must have been written
  // by the routine.
  int32_t m_nScenario = 12;
  bool m_bInit = false;
};

TEST_F(CourseSelTest, InitWritesNoCourseAndStartsTrack26) {
  std::memset(GetGameData()->m_Settings.m_abyMusicUnlock, 0, sizeof(GetGameData()->m_Settings.m_abyMusicUnlock));
  Init();
  EXPECT_EQ(m_nScenario, 50);
  EXPECT_EQ(m_Music.m_nRequests, 1);
  EXPECT_EQ(m_Music.m_dwTrack, 26u);
  EXPECT_NE(GetChallengeWork(), nullptr);
  EXPECT_NE(GetChallengePack(kPackCourseSel), nullptr);
  EXPECT_NE(GetChallengePack(kPackRanking), nullptr);
  EXPECT_EQ(R().m_nCourse, 0);
  EXPECT_EQ(GetButtonGuide()->m_nState, 11);
}

TEST_F(CourseSelTest, EnteringWhileTrack26PlaysKeepsIt) {
  // Set before Init, because Init itself decides whether to request the track.
  m_Music.m_dwTrack = 26;
  m_Music.m_bPlaying = true;
  Init();
  EXPECT_EQ(m_Music.m_nRequests, 0);
  EXPECT_EQ(m_Music.m_nStops, 0);
}

TEST_F(CourseSelTest, WheelTurnsBothWaysWithWrapping) {
  Init();
  ASSERT_NO_FATAL_FAILURE(ToChoosing());
  EXPECT_EQ(GetButtonGuide()->m_dwText, 65u);
  // Drops the sounds made on the way in, so the list at the end holds only those of the two turns.
  m_Se.m_adwPlayed.clear();
  Step(0, kUp);
  // Up from course 0 wraps to 4, and Down from 4 wraps back to 0.
  EXPECT_EQ(R().m_nCourse, 4);
  EXPECT_EQ(R().m_Wheel.m_nState, CCourseWheel::kTurning);
  EXPECT_EQ(R().m_Wheel.m_byForward, 0);
  // Held, the wheel turns once per switch: no second turn while it switches.
  for (int32_t i = 0; i < 5; ++i) Step(0, kUp);
  EXPECT_EQ(R().m_nCourse, 4);
  ASSERT_NO_FATAL_FAILURE(ToWheelShown());
  Step(0, kDown);
  EXPECT_EQ(R().m_nCourse, 0);
  EXPECT_EQ(R().m_Wheel.m_byForward, 1);
  // One sound per actual turn: the five held frames that were ignored add none.
  EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{0, 0}));
}

TEST_F(CourseSelTest, DecideWritesTheScenarioAndEndsAfterTheFade) {
  Init();
  ASSERT_NO_FATAL_FAILURE(ToChoosing());
  // Three turns down from course 0 select course 3, for which scenario 48 is expected below. Each
  // turn has to finish first, since input during a switch is ignored.
  for (int32_t nTurns = 0; nTurns < 3; ++nTurns) {
    Step(0, kDown);
    ASSERT_NO_FATAL_FAILURE(ToWheelShown());
  }
  m_Se.m_adwPlayed.clear();
  m_Music.m_bHoldAfterStop = true;
  Step(kConfirm);
  EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{9}));
  EXPECT_EQ(m_nScenario, 48);
  EXPECT_EQ(m_Music.m_nStops, 0) << "the music plays on into the character select";
  const int32_t nFrames = RunToEnd();
  // RunToEnd gives 0 when the screen never ends, so this also fails if the routine waits for music
  // that nobody stops.
  EXPECT_GT(nFrames, 15);
  EXPECT_EQ(R().m_iResult, 0);
}

TEST_F(CourseSelTest, CancelKeepsNoCourseAndEndsAfterTheMusicStopped) {
  Init();
  ASSERT_NO_FATAL_FAILURE(ToChoosing());
  // Keeps the double playing after the stop request, so the test decides when the music ends.
  m_Music.m_bHoldAfterStop = true;
  Step(kCancel);
  EXPECT_EQ(m_nScenario, 50);
  EXPECT_EQ(m_Music.m_dwLastFade, 200u);
  for (int32_t i = 0; i < 60; ++i) Step();
  EXPECT_FALSE(R().IsFinished()) << "the music still plays";
  m_Music.m_bPlaying = false;
  // With the fade long over, the music was the only thing awaited, so the very next frame
  // finishes.
  EXPECT_EQ(RunToEnd(), 1);
  EXPECT_EQ(R().m_iResult, 1);
  R().Release();
  // Already released here, so TearDown must not release a second time.
  m_bInit = false;
  EXPECT_EQ(m_Music.m_dwLastFade, 0u) << "leaving the mode stops the music at once";
  EXPECT_EQ(GetChallengeWork(), nullptr);
}

TEST_F(CourseSelTest, RecordTableSwitchesCoursesAndReturnsToTheWheelOnTheLastOne) {
  Init();
  ASSERT_NO_FATAL_FAILURE(ToChoosing());
  Step(kRecord);
  EXPECT_EQ(R().m_nState, CCourseSelRoutine::kStateToTable);
  EXPECT_EQ(R().m_Wheel.m_nTitleState, CCourseWheel::kClosing);
  for (int32_t i = 0; i < 100 && R().m_Rank.m_nState != CCourseRankPanel::kStateShown; ++i) Step();
  ASSERT_EQ(R().m_Rank.m_nState, CCourseRankPanel::kStateShown);
  EXPECT_EQ(R().m_Rank.m_nCourse, 0);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 66u);
  Step(0, kLeft);
  EXPECT_EQ(R().m_nCourse, 4);
  EXPECT_EQ(R().m_Rank.m_nState, CCourseRankPanel::kStateSwitching);
  for (int32_t i = 0; i < 40 && R().m_Rank.m_nState != CCourseRankPanel::kStateShown; ++i) Step();
  Step(0, kRight);
  // Falls into the switch begun by the line before and is ignored; if it counted, the course would
  // be 1 rather than 0.
  Step(0, kRight);
  EXPECT_EQ(R().m_nCourse, 0) << "one course per switch";
  for (int32_t i = 0; i < 40 && R().m_Rank.m_nState != CCourseRankPanel::kStateShown; ++i) Step();
  Step(0, kRight);
  EXPECT_EQ(R().m_nCourse, 1);
  for (int32_t i = 0; i < 40 && R().m_Rank.m_nState != CCourseRankPanel::kStateShown; ++i) Step();
  Step(kCancel);
  EXPECT_EQ(R().m_Rank.m_nState, CCourseRankPanel::kStateClosing);
  ASSERT_NO_FATAL_FAILURE(ToChoosing());
  // The wheel was left on course 0, so finding 1 here shows that it was set up again from the
  // table's choice.
  EXPECT_EQ(R().m_Wheel.m_nPlateCourse, 1);
  EXPECT_EQ(R().m_Wheel.GetPlate(4).nCourse, 1);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 65u);
}

TEST_F(CourseSelTest, QuitFlagLeavesWithResult2) {
  Init();
  ASSERT_NO_FATAL_FAILURE(ToChoosing());
  m_Host.m_bQuit = true;
  Step();
  EXPECT_EQ(R().m_nState, CCourseSelRoutine::kStateQuitting);
  EXPECT_GT(RunToEnd(), 0);
  EXPECT_EQ(R().m_iResult, 2);
}

TEST_F(CourseSelTest, MissingPackEndsAtOnceWithResult1) {
  // Closed before Init, so that loading the packs fails.
  GetLinkDataArchive()->Close();
  Init();
  EXPECT_TRUE(R().IsFinished());
  EXPECT_EQ(R().m_iResult, 1);
  EXPECT_EQ(GetChallengePack(kPackCourseSel), nullptr);
  EXPECT_EQ(GetChallengePack(kPackRanking), nullptr);
  // A further frame after the failed start: Update and Draw must cope without the packs.
  Step();
}

}  // namespace course_sel_test
