// The challenge result stepped frame by frame on the sample game data: results with and
// without a rank as a table (the count, its steps and sounds, the record line after it,
// the save prompt), the save answered yes (the file holds the row) and no (message 57,
// the row kept in memory), the three choices, the record table and back, a missing pack
// and the quit flag.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "app/screen_fade.h"
#include "battle/tables/battle_texts.h"
#include "platform/shell.h"
#include "screens/challenge/challenge_packs.h"
#include "screens/challenge/challenge_result_routine.h"
#include "tests/screens/save_report_checks.h"
#include "tests/screens/story/story_screen_fixture.h"
#include "tests/support/screen_harness.h"
#include "ui/draw/screen_fader.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/widget_cycle.h"

namespace challenge_result_test {

namespace fs = std::filesystem;

// Bit masks for the fields of S_INPUT_RECORD. The tests send confirm and cancel as pressed bits
// and the directions as repeat bits, the two arguments of Step.
constexpr uint64_t kCancel = InputBit(2);
constexpr uint64_t kConfirm = InputBit(3);
constexpr uint64_t kUp = InputBit(11);
constexpr uint64_t kDown = InputBit(12);
constexpr uint64_t kRight = InputBit(14);

// Routine host whose one adjustable answer is the quit flag, so a test can raise it between two
// frames. The other calls do nothing or report the origin 0, 0.
class CHostDouble final : public IRoutineHost {
 public:
  bool IsQuitRequested() override { return m_bQuit; }
  void PumpMessages() override {}
  void ServiceSoundDevice() override {}
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override { *pnX = *pnY = 0; }
  bool m_bQuit = false;
};

// Holds one T in a heap block aligned to 64 bytes. std::aligned_alloc wants a size that is a
// multiple of the alignment, so the size is rounded up: a T of 100 bytes gets (100 + 63) / 64 * 64
// = 128.
template <class T>
class CRoutineBox {
 public:
  CRoutineBox() : m_pBlock(std::aligned_alloc(64, (sizeof(T) + 63) / 64 * 64)) { m_p = new (m_pBlock) T(); }
  ~CRoutineBox() {
    // The object was built by placement new, so its destructor has to be called by hand, and
    // before the block is freed.
    m_p->~T();
    std::free(m_pBlock);
  }
  T& operator*() const { return *m_p; }

 private:
  void* m_pBlock;
  T* m_p;
};

// Runs the routine without the game's main loop: Init starts it on a course and score, Step plays
// single frames, and ToFinished and ToMenu carry it to the two points where most checks begin.
// Tests that start the routine several times release it themselves and clear m_bInit, so that
// TearDown does not release it twice.
class ChallengeResultTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so the failure has to
    // be tested again here.
    if (HasFatalFailure()) return;
    ASSERT_NE(CMessageBox::Create(), nullptr);
    RegisterScreenFaderAsScreenFade();
    RegisterUiSoundServices(&m_Se);
    RegisterScreenMusic(&m_Music);
    SetRoutineHost(&m_Host);
    // Both copies are taken before officer 11 is put into the flow, so TearDown restores the state
    // from before the test's own changes.
    m_pSavedData = std::make_unique<CGameData>(*GetGameData());
    m_pSavedFlow = std::make_unique<CGameFlow>(*GetGameFlow());
    GetGameFlow()->m_aiCharacterId[0] = 11;
    // Measured after the message box exists and before the routine starts, so the comparison in
    // TearDown covers what the routine takes and gives back, not the setup above.
    m_nHeapFree = GetGameHeap().GetFreeBytes();
    m_pBox = std::make_unique<CRoutineBox<CChallengeResultRoutine>>();
  }
  void TearDown() override {
    // The routine is released and destroyed before the heap is measured; otherwise memory it still
    // holds would count as lost.
    if (m_bInit) R().Release();
    m_pBox.reset();
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_nHeapFree) << "the packs and holders are given back";
    // The worker is released before the folder override is cleared and the temporary folder
    // deleted, so it is no longer running when its files go.
    if (m_bWorker) GetSaveDataWorker()->Release();
    plat::SetDocumentsFolderOverride(nullptr);
    if (!m_Documents.empty()) fs::remove_all(m_Documents);
    *GetGameData() = *m_pSavedData;
    *GetGameFlow() = *m_pSavedFlow;
    // The host and the sound and music doubles are members of this fixture, so their registrations
    // are removed before the fixture is destroyed.
    SetRoutineHost(nullptr);
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(nullptr);
    RegisterScreenFade(nullptr);
    CMessageBox::Destroy();
    ScreenHarnessTest::TearDown();
  }
  CChallengeResultRoutine& R() { return **m_pBox; }
  void Init(int32_t nCourse, int32_t nScore) {
    // Courses follow one another from scenario 45, so course 3 is scenario 48.
    GetGameFlow()->m_iScenario = 45 + nCourse;
    m_Args.score = nScore;
    // 7 is none of the choices the tests expect (0, 1 and 2), so a routine that never wrote its
    // choice would be noticed. The arguments are a member because the routine writes the choice
    // long after Init has returned.
    m_Args.choice = 7;
    R().Init(&m_Args);
    m_bInit = true;
  }
  // Plays one frame with the given input on record 0, then clears the record, so a press lasts
  // exactly one frame and cannot carry over into the next screen state.
  void Step(uint64_t qwPressed = 0, uint64_t qwRepeat = 0) {
    S_INPUT_RECORD& a = GetInputRecord(0);
    a.pressed = a.held = qwPressed;
    a.repeat = qwRepeat;
    R().Update();
    R().Draw();
    a = S_INPUT_RECORD{};
  }
  template <class F>
  bool StepUntil(F&& condition, int32_t nMax = 400) {
    // The condition is tested before each frame, so one that already holds costs no frame, and
    // once more after the last frame.
    for (int32_t i = 0; i < nMax; ++i) {
      if (condition()) return true;
      Step();
    }
    return condition();
  }
  // To the finished count (ended early with decide when bEndEarly).
  void ToFinished(bool bEndEarly = false) {
    // Either state ends the wait, because a result without a value has no count. A failed
    // assertion leaves only this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(StepUntil([&] { return R().m_Panel.m_nState == CChallengeResultPanel::kCounting ||
                                       R().m_Panel.m_nState == CChallengeResultPanel::kFinished; }));
    if (bEndEarly && R().m_Panel.m_nState == CChallengeResultPanel::kCounting) Step(kConfirm);
    // The longest count in these tests needs more than the default 400 frames: 70,000 in steps of
    // 156 takes 449.
    ASSERT_TRUE(StepUntil([&] { return R().m_Panel.m_nState == CChallengeResultPanel::kFinished; }, 2000));
  }
  void ToMenu() {
    ASSERT_TRUE(StepUntil([&] { return R().m_nState == CChallengeResultRoutine::kStateMenu; }));
  }
  void UseDocuments() {
    std::string pattern = (fs::temp_directory_path() / "tv_chres_XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so the pattern holds the real folder
    // name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_Documents = pattern;
    // The override is in place before the worker starts. m_Documents is set first, so TearDown
    // deletes the folder even if the worker fails to start, and m_bWorker is set only after it has
    // started.
    plat::SetDocumentsFolderOverride(m_Documents.c_str());
    ASSERT_TRUE(GetSaveDataWorker()->Init());
    m_bWorker = true;
  }
  // A file that cannot be opened gives an empty vector, which the caller's size check then
  // reports.
  std::vector<uint8_t> SaveFile() const {
    const fs::path path = fs::path(m_Documents) / "VARNEK" / "TORVALEN 6" / "Savedata" / "save.dat";
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  story_test::CStorySeDouble m_Se;
  story_test::CStoryMusicDouble m_Music;
  CHostDouble m_Host;
  std::unique_ptr<CGameData> m_pSavedData;
  std::unique_ptr<CGameFlow> m_pSavedFlow;
  std::unique_ptr<CRoutineBox<CChallengeResultRoutine>> m_pBox;
  S_CHALLENGE_RESULT_ARGS m_Args;
  size_t m_nHeapFree = 0;
  std::string m_Documents;
  bool m_bWorker = false;
  bool m_bInit = false;
};

TEST_F(ChallengeResultTest, ResultsEnterTheTableAndCountUp) {
  struct Case {
    // nRank counts from 1, with 0 for a result that misses the table. nStep is the amount the
    // shown value grows by on each counting frame.
    int32_t nCourse, nScore, nRank, nStep;
    bool bPrompt;
  };
  // The preset tables: course 0 from 1,500 KOs down to 600, course 1 from 200 to 20,
  // course 2 from 210 s (12,600 frames) up to 390 s.
  const Case cases[] = {
      {0, -1, 0, 0, false},     // no value: no count, no rank
      {0, 1600, 1, 8, true},    // a new record of course 0
      {1, 250, 1, 4, true},     // of course 1
      {2, 12000, 1, 156, true}, // of course 2, fewer frames
      {0, 500, 0, 8, false},    // below row 9
      {2, 70000, 0, 156, false},  // a time past the stored width stays out of the table
      {3, 185, 3, 4, true},     // between rows 1 and 2
  };
  for (const Case& c : cases) {
    // Course and score in one number: course 2 with 70,000 is traced as 270000.
    SCOPED_TRACE(c.nCourse * 100000 + c.nScore);
    *GetGameData() = *m_pSavedData;
    // Copied before the routine starts, because a result of rank 1 replaces row 0.
    const S_RANKING_ENTRY before = GetGameData()->m_aRanking[c.nCourse][0];
    m_pBox = std::make_unique<CRoutineBox<CChallengeResultRoutine>>();
    Init(c.nCourse, c.nScore);
    m_Se.m_adwPlayed.clear();
    ASSERT_NO_FATAL_FAILURE(ToFinished());
    CChallengeResultRoutine& r = R();
    EXPECT_EQ(r.m_nRank, c.nRank);
    // The best value stays the record from before this result, even when the result beats it.
    EXPECT_EQ(r.m_nBestValue, before.m_wValue);
    const std::vector<uint32_t>& se = m_Se.m_adwPlayed;
    const size_t nTicks = static_cast<size_t>(std::count(se.begin(), se.end(), 4u));
    if (c.nScore < 0) {
      EXPECT_EQ(nTicks, 0u);
      EXPECT_STREQ(r.m_Panel.m_aszValue[0], "-");
    } else {
      // One tick on every third counting frame (counters 34, 37, ...).
      const int32_t nCountFrames = (c.nScore + c.nStep - 1) / c.nStep;
      // The frame count is rounded up, since a last partial step still takes a frame: 1,600 in
      // steps of 8 is 200 frames and 66 ticks; 250 in steps of 4 is 63 frames and 21 ticks.
      EXPECT_EQ(static_cast<int32_t>(nTicks), nCountFrames / 3);
    }
    // Sound 10 plays once for a result that enters the table at any rank, and not at all
    // otherwise.
    EXPECT_EQ(std::count(se.begin(), se.end(), 10u), c.nRank != 0 ? 1 : 0);
    if (c.nRank == 1) {
      const S_RANKING_ENTRY now = GetGameData()->m_aRanking[c.nCourse][0];
      EXPECT_EQ(now.m_wValue, c.nScore);
      EXPECT_EQ(now.m_byCharaId, 11);
      EXPECT_EQ(r.m_Panel.GetShownOfficer(1), 11u) << "the new holder shows once the count has ended";
      EXPECT_EQ(r.m_Panel.GetShownValue(1), c.nScore);
    } else {
      // Ranks 0 and 3 both leave row 0 alone, so the record line keeps the old value.
      EXPECT_EQ(r.m_Panel.GetShownValue(1), before.m_wValue);
    }
    Step(kConfirm);
    if (c.bPrompt) {
      EXPECT_EQ(r.m_nState, CChallengeResultRoutine::kStateAskSave);
    } else {
      EXPECT_EQ(r.m_nState, CChallengeResultRoutine::kStateToMenu);
    }
    r.Release();
    m_bInit = false;
  }
}

TEST_F(ChallengeResultTest, DecideEndsTheCountAtOnce) {
  Init(0, 1600);
  ASSERT_TRUE(StepUntil([&] { return R().m_Panel.m_nState == CChallengeResultPanel::kCounting; }));
  // At 8 a frame the full count of 1,600 takes 200 frames, so 40 frames leave it well short of the
  // end.
  for (int32_t i = 0; i < 40; ++i) Step();
  ASSERT_EQ(R().m_Panel.m_nState, CChallengeResultPanel::kCounting);
  EXPECT_LT(R().m_Panel.m_nCounted, 1600);
  Step(kConfirm);
  EXPECT_EQ(R().m_Panel.m_nState, CChallengeResultPanel::kFinished);
  EXPECT_STREQ(R().m_Panel.m_aszValue[0], "1600");
}

TEST_F(ChallengeResultTest, SavingYesWritesTheRow) {
  UseDocuments();
  Init(2, 9000);
  ASSERT_NO_FATAL_FAILURE(ToFinished(true));
  Step(kConfirm);
  ASSERT_TRUE(StepUntil([&] { return GetMessageBox()->m_nState == kWidgetShown; }));
  // The answer is set on the message box directly, so the test does not depend on the box's own
  // input handling.
  GetMessageBox()->m_nAnswer = CMessageBox::kAccepted;
  Step();
  EXPECT_EQ(R().m_nState, CChallengeResultRoutine::kStateSaving);
  ASSERT_TRUE(StepUntil([&] { return R().m_nStep == 1; }, 5000));
  EXPECT_EQ(R().m_dwNoticeRow, 58u);
  GetMessageBox()->m_nConfirmWait = CMessageBox::kConfirmed;
  ASSERT_NO_FATAL_FAILURE(ToMenu());
  const std::vector<uint8_t> file = SaveFile();
  // The file must have the size of CGameData before the row is copied out; this also keeps the
  // copy below within the buffer.
  ASSERT_EQ(file.size(), sizeof(CGameData));
  S_RANKING_ENTRY row;
  // Row 0 of course 2 lies two whole courses into the table. 9,000 frames beat the preset best of
  // 12,600, so the result is there.
  std::memcpy(&row, file.data() + offsetof(CGameData, m_aRanking) + 2 * kRankingPlaceCount * sizeof(S_RANKING_ENTRY),
              sizeof(row));
  EXPECT_EQ(row.m_wValue, 9000);
  EXPECT_EQ(row.m_byCharaId, 11);
}

// A disk with room for the save file but not the key maps: the notice says the record
// was saved and, under it, that the key settings were not; with room for all, the
// notice alone.
TEST_F(ChallengeResultTest, KeyMapsLostToAFullDiskAreToldUnderTheSavedNotice) {
  UseDocuments();
  const save_report_test::CKeyMapFiles keyMaps;
  for (const int64_t nRoom : save_report_test::kDisks) {
    SCOPED_TRACE(nRoom);
    Init(2, 9000);
    ASSERT_NO_FATAL_FAILURE(ToFinished(true));
    Step(kConfirm);
    ASSERT_TRUE(StepUntil([&] { return GetMessageBox()->m_nState == kWidgetShown; }));
    GetMessageBox()->m_nAnswer = CMessageBox::kAccepted;
    {
      // The block confines the limited disk to the frames from the one that reads the answer to
      // the one that shows the notice.
      save_report_test::CDiskRoom disk(nRoom);
      Step();
      ASSERT_TRUE(StepUntil([&] { return R().m_nStep == 1; }, 5000));
    }
    EXPECT_EQ(R().m_dwNoticeRow, 58u) << "the save file was written";
    EXPECT_EQ(save_report_test::LastBoxText(), save_report_test::ExpectedReport(GetSystemMessageText(58), nRoom));
    GetMessageBox()->m_nConfirmWait = CMessageBox::kConfirmed;
    ASSERT_NO_FATAL_FAILURE(ToMenu());
    R().Release();
    m_bInit = false;
    m_pBox = std::make_unique<CRoutineBox<CChallengeResultRoutine>>();
    *GetGameData() = *m_pSavedData;  // the record table as the first save found it
  }
}

TEST_F(ChallengeResultTest, SavingNoKeepsTheRowInMemory) {
  Init(1, 300);
  ASSERT_NO_FATAL_FAILURE(ToFinished(true));
  Step(kConfirm);
  ASSERT_TRUE(StepUntil([&] { return GetMessageBox()->m_nState == kWidgetShown; }));
  GetMessageBox()->m_nAnswer = CMessageBox::kDeclined;
  Step();
  EXPECT_EQ(R().m_nState, CChallengeResultRoutine::kStateNotSaved);
  ASSERT_TRUE(StepUntil([&] { return R().m_nStep == 1; }));
  // The notice must be waiting for its confirmation before the test gives it.
  EXPECT_EQ(GetMessageBox()->m_nConfirmWait, CMessageBox::kConfirmWaiting);
  EXPECT_EQ(R().m_dwNoticeRow, 57u);
  GetMessageBox()->m_nConfirmWait = CMessageBox::kConfirmed;
  ASSERT_NO_FATAL_FAILURE(ToMenu());
  EXPECT_EQ(GetGameData()->m_aRanking[1][0].m_wValue, 300);
}

TEST_F(ChallengeResultTest, ChoicesEndWithResult0) {
  struct Case {
    int32_t nMoves;
    uint64_t qwRepeat;
    int32_t nChoice;
  };
  // The cursor starts on item 0, the record table, which does not end the screen. One or two moves
  // down give choices 1 and 2; one move up wraps to the end of the menu, which gives choice 0.
  for (const Case& c : {Case{1, kDown, 1}, Case{2, kDown, 2}, Case{1, kUp, 0}}) {
    m_pBox = std::make_unique<CRoutineBox<CChallengeResultRoutine>>();
    // 100 KOs miss the table of course 0, whose last row is 600, so no save prompt comes between
    // the count and the menu.
    Init(0, 100);
    ASSERT_NO_FATAL_FAILURE(ToFinished(true));
    Step(kConfirm);
    ASSERT_NO_FATAL_FAILURE(ToMenu());
    for (int32_t i = 0; i < c.nMoves; ++i) Step(0, c.qwRepeat);
    Step(kConfirm);
    // The choice is already written on the frame of the press, before the routine has finished.
    EXPECT_EQ(m_Args.choice, c.nChoice);
    ASSERT_TRUE(StepUntil([&] { return R().IsFinished(); }));
    // The result is 0 for all three choices, so a caller tells them apart by the choice in the
    // arguments.
    EXPECT_EQ(R().m_iResult, 0);
    R().Release();
    m_bInit = false;
  }
}

TEST_F(ChallengeResultTest, RecordTableOpensOnThePlayedCourseAndReturnsToTheSameItem) {
  Init(3, 185);
  ASSERT_NO_FATAL_FAILURE(ToFinished(true));
  Step(kConfirm);
  ASSERT_TRUE(StepUntil([&] { return GetMessageBox()->m_nState == kWidgetShown; }));
  GetMessageBox()->m_nAnswer = CMessageBox::kDeclined;
  Step();
  ASSERT_TRUE(StepUntil([&] { return R().m_nStep == 1; }));
  GetMessageBox()->m_nConfirmWait = CMessageBox::kConfirmed;
  ASSERT_NO_FATAL_FAILURE(ToMenu());
  EXPECT_EQ(R().m_nCursor, 0);
  Step(kConfirm);
  ASSERT_TRUE(StepUntil([&] { return R().m_Rank.m_nState == CCourseRankPanel::kStateShown; }));
  EXPECT_EQ(R().m_Rank.m_nCourse, 3);
  EXPECT_TRUE(R().m_Rank.IsMarkShown());
  // The mark uses the same numbering from 1 as the result's rank: 185 on course 3 came third.
  EXPECT_EQ(R().m_Rank.m_nMarkedRank, 3);
  Step(0, kRight);
  ASSERT_TRUE(StepUntil([&] { return R().m_Rank.m_nState == CCourseRankPanel::kStateShown; }));
  R().m_Rank.Layout();
  EXPECT_EQ(R().m_Rank.m_nCourse, 4);
  // The mark belongs to the played course, so moving on to course 4 hides it.
  EXPECT_FALSE(R().m_Rank.IsMarkShown());
  Step(kCancel);
  ASSERT_NO_FATAL_FAILURE(ToMenu());
  EXPECT_EQ(R().m_nCursor, 0);
  // The routine's cursor and the command widget's own must agree after the return, or the
  // highlighted item and the one confirmed would differ.
  EXPECT_EQ(R().m_Command.m_anCursor[0], 0);
  EXPECT_EQ(R().m_Panel.m_nState, CChallengeResultPanel::kMenu);
}

TEST_F(ChallengeResultTest, QuitFlagAndMissingPack) {
  Init(0, 100);
  Step();
  m_Host.m_bQuit = true;
  ASSERT_TRUE(StepUntil([&] { return R().IsFinished(); }));
  EXPECT_EQ(R().m_iResult, 2);
  R().Release();
  m_bInit = false;

  // With the quit flag lowered again, an early finish can only come from the pack.
  m_Host.m_bQuit = false;
  m_pBox = std::make_unique<CRoutineBox<CChallengeResultRoutine>>();
  // With the archive closed the packs cannot be loaded, so Init itself finishes the routine with
  // result 1. m_bInit is still set, so TearDown releases this failed start too and checks the heap
  // after it.
  GetLinkDataArchive()->Close();
  Init(0, 100);
  EXPECT_TRUE(R().IsFinished());
  EXPECT_EQ(R().m_iResult, 1);
  EXPECT_EQ(GetChallengePack(kPackRanking), nullptr);
}

}  // namespace challenge_result_test
