// The campaign select driven frame by frame on a pack and message file made by the
// project's writers: army and entry steps, the difficulty panel, back, the second
// player's join and what it keeps of the music, and the screen's ends without data.
#include "screens/story/camsel_routine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "screens/screen_music.h"
#include "tests/screens/story/story_screen_fixture.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/battle/message_file_writer.h"
#include "tools/link_data_writer.h"
#include "ui/atlases/story_atlases.h"
#include "ui/services/ui_sound_services.h"

namespace {

using story_test::CStoryMusicDouble;
using story_test::CStorySeDouble;

// Runs the routine against global state: game data, sound services, music and input records. SetUp
// puts known values or doubles in their place and TearDown undoes that, so that a test neither
// sees nor leaves traces of another.
class CamSelRoutineTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    // A full copy, as the screen works on the one global object and TearDown has to put the old
    // content back.
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    *GetGameData() = CGameData();
    for (S_CAMPAIGN_RECORD& record : GetGameData()->m_aCampaignRecord) record = S_CAMPAIGN_RECORD{};
    m_pSavedSe = GetUiSoundServices();
    RegisterUiSoundServices(&m_Se);
    RegisterScreenMusic(&m_Music);
    // The stop has to come after the double is registered, which receives it, and before the
    // double is replaced by a fresh one, so that this call does not show up in its counters.
    StopStoryMusic(0);  // nothing left playing by an earlier test
    m_Music = CStoryMusicDouble();
    ResetInputRecords();
  }
  void TearDown() override {
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(m_pSavedSe);
    ResetInputRecords();
    *GetGameData() = *m_SavedData;
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  // Without the pack the archive still holds the messages, so the missing pack alone accounts for
  // how the screen ends. The table has one row for each campaign, 0 to 16.
  void WriteData(bool bPack = true) {
    CLinkDataWriter writer;
    if (bPack) {
      writer.SetPlain(kCamSelPackFileId, story_test::SmallAtlasPack(g_CamSelAtlas));
    }
    std::vector<std::string> asRows;
    for (int32_t k = 0; k < 17; ++k) asRows.push_back("Campaign " + std::to_string(k));
    writer.SetPlain(kCamSelMessageFileId, tools::BuildMesTable(asRows));
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }
  // Adds marks to the global records. The tests call it before Start, so that the routine finds
  // them when it is initialised.
  void Open(std::initializer_list<int32_t> open, std::initializer_list<int32_t> cleared = {}) {
    for (int32_t c : open) GetGameData()->m_aCampaignRecord[c].m_byAvailable = 1;
    for (int32_t c : cleared) GetGameData()->m_aCampaignRecord[c].m_byCompleted = 1;
  }

  // Runs one frame. Army and carousel steps are passed as held keys, steps in the difficulty panel
  // as repeats, confirm and back as presses. The fields are written anew on each call, so a key
  // lasts one frame unless it is passed again.
  void Frame(uint64_t qwPressed = 0, uint64_t qwHeld = 0, uint64_t qwRepeat = 0, uint64_t qwSecond = 0) {
    S_INPUT_RECORD& input = GetInputRecord(0);
    input.pressed = qwPressed;
    input.held = qwHeld | qwPressed;
    input.repeat = qwRepeat;
    GetInputRecord(1).pressed = qwSecond;
    m_pRoutine->Update();
    m_pRoutine->Draw();
  }
  // Frames until the commanders can be chosen (ring and carousel at rest).
  bool RunUntilReady() {
    for (int32_t i = 0; i < 300; ++i) {
      // With no army there is no carousel to wait for, so the ring alone decides. The result is a
      // bool so that the test itself can stop with an ASSERT.
      if (m_pRoutine->m_iState == CCamSelRoutine::kCommander && m_pRoutine->m_Ring.m_nState == 2 &&
          (m_pRoutine->m_Carousel.m_iState == kCarouselShown || m_pRoutine->m_Lists.m_iArmyCount == 0)) {
        return true;
      }
      Frame();
    }
    return false;
  }
  bool RunUntilPanel() {
    for (int32_t i = 0; i < 60 && m_pRoutine->m_Panel.m_nState != 2; ++i) Frame();
    return m_pRoutine->m_Panel.m_nState == 2;
  }
  // The default 17 is past the last campaign, so nothing is preselected. The routine keeps the
  // address of m_Args and writes the choice there on confirming, so the arguments must outlive it;
  // as a member they do.
  void Start(int32_t iCampaign = 17, int32_t iDifficulty = 1) {
    m_Args.campaign = iCampaign;
    m_Args.difficulty = iDifficulty;
    m_Args.twoPlayers = true;  // cleared by Init
    m_pRoutine->Init(&m_Args);
  }

  CCamSelRoutine m_Routine;
  CCamSelRoutine* const m_pRoutine = &m_Routine;
  S_CAMPAIGN_SELECT_ARGS m_Args;
  CStoryMusicDouble m_Music;
  CStorySeDouble m_Se;
  IUiSoundServices* m_pSavedSe = nullptr;
  std::unique_ptr<CGameData> m_SavedData;
};

TEST_F(CamSelRoutineTest, ArmyStepsWithOneArmyPlayTheSoundAndRestartTheCarousel) {
  WriteData();
  Open({0, 1, 2});
  Start();
  EXPECT_FALSE(m_Args.twoPlayers);
  EXPECT_EQ(m_Music.m_dwTrack, kStorySelectMusicTrack);
  ASSERT_TRUE(RunUntilReady());
  // Drops the sounds of the intro, so that the list below holds those of the step alone.
  m_Se.m_adwPlayed.clear();
  Frame(0, InputBit(12));
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{0});
  // One army wraps round to itself: the slot stays 0, yet the carousel opens again as for a real
  // change.
  EXPECT_EQ(m_pRoutine->m_Lists.m_iArmySlot, 0);
  EXPECT_EQ(m_pRoutine->m_Carousel.m_iState, kCarouselOpening);
  // Held on, the step waits for the ring to finish its turn.
  Frame(0, InputBit(12));
  EXPECT_EQ(m_Se.m_adwPlayed.size(), 1u);
  m_pRoutine->Release();
}

TEST_F(CamSelRoutineTest, EntryStepsTurnTheCarouselAndAOneCampaignArmyIgnoresThem) {
  WriteData();
  Open({15, 0, 1});  // army 3 holds 15 alone; army 0 holds 0 and 1
  Start(15);
  ASSERT_TRUE(RunUntilReady());
  EXPECT_EQ(m_pRoutine->m_Lists.CurrentCampaign(), 15);
  m_Se.m_adwPlayed.clear();
  Frame(0, InputBit(14));
  // The only entry has no neighbour, so the step gives no sound and starts no turn.
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());
  EXPECT_EQ(m_pRoutine->m_Carousel.m_iState, kCarouselShown);

  // With two armies a step in either direction leads to the other one, where the cursor starts on
  // the first entry.
  Frame(0, InputBit(12));  // to army 0
  ASSERT_TRUE(RunUntilReady());
  EXPECT_EQ(m_pRoutine->m_Lists.CurrentCampaign(), 0);
  m_Se.m_adwPlayed.clear();
  Frame(0, InputBit(13));
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{0});
  EXPECT_EQ(m_pRoutine->m_Carousel.m_iState, kCarouselTurning);
  EXPECT_EQ(m_pRoutine->m_Lists.CurrentCampaign(), 1);  // wrapped back to the last
  // The list cursor moved at once; the carousel's own cursor follows only when the turn has ended.
  ASSERT_TRUE(RunUntilReady());
  EXPECT_EQ(m_pRoutine->m_Carousel.m_iCursor, 1);
  m_pRoutine->Release();
}

TEST_F(CamSelRoutineTest, ConfirmingHandsBackTheCampaignAndDifficulty) {
  WriteData();
  Open({3, 10});
  Start(3, 3);  // 3 is not offered without a cleared campaign
  ASSERT_TRUE(RunUntilReady());
  Frame(InputBit(3));
  EXPECT_EQ(m_pRoutine->m_iState, CCamSelRoutine::kDifficulty);
  ASSERT_TRUE(RunUntilPanel());
  // Three difficulties are offered, 0 to 2, so the wanted 3 falls back to 1. Two steps back then
  // go 1, 0, 2.
  EXPECT_EQ(m_pRoutine->m_Panel.m_nCursor, 1);
  Frame(0, 0, InputBit(13));
  Frame(0, 0, InputBit(13));  // from 0 wraps to 2
  EXPECT_EQ(m_pRoutine->m_Lists.m_iDifficultyCursor, 2);
  Frame(InputBit(3));
  EXPECT_EQ(m_pRoutine->m_iResult, 0);
  EXPECT_EQ(m_Args.campaign, 3);
  EXPECT_EQ(m_Args.difficulty, 2);
  EXPECT_FALSE(m_Args.twoPlayers);
  EXPECT_EQ(m_Music.m_dwLastFade, 200u);
  // The double falls silent as soon as it is stopped, so a few frames are enough for the screen to
  // end.
  for (int32_t i = 0; i < 5 && !m_pRoutine->IsFinished(); ++i) Frame();
  EXPECT_TRUE(m_pRoutine->IsFinished());
  m_pRoutine->Release();
}

TEST_F(CamSelRoutineTest, BackFromTheDifficultiesReturnsAndBackFromTheCommandersLeavesAfterTheMusic) {
  WriteData();
  Open({0});
  Start();
  ASSERT_TRUE(RunUntilReady());
  Frame(InputBit(3));
  ASSERT_TRUE(RunUntilPanel());
  Frame(InputBit(2));
  EXPECT_EQ(m_pRoutine->m_iState, CCamSelRoutine::kCommander);
  // Leaving the panel also resets its cursor to the hidden option.
  EXPECT_EQ(m_pRoutine->m_Panel.m_nCursor, CSelectInfoPanel::kHiddenOption);

  m_Music.m_bHoldAfterStop = true;  // the fade-out takes a while
  Frame(InputBit(2));
  EXPECT_EQ(m_pRoutine->m_iState, CCamSelRoutine::kLeaving);
  EXPECT_EQ(m_Music.m_dwLastFade, 200u);
  // The result alone does not end the screen: while the music still plays, ten frames pass without
  // an end. One frame after it falls silent the screen finishes.
  for (int32_t i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(m_pRoutine->IsFinished());
  m_Music.m_bPlaying = false;
  Frame();
  EXPECT_TRUE(m_pRoutine->IsFinished());
  EXPECT_EQ(m_pRoutine->m_iResult, 1);
  m_pRoutine->Release();
}

TEST_F(CamSelRoutineTest, ASecondPlayerJoinsOnceAfterTheIntroAndKeepsTheMusic) {
  WriteData();
  Open({0, 5});
  Start();
  // The join key is read from the second input record, not from the first player's.
  Frame(0, 0, 0, InputBit(8));  // still in the intro: no join
  EXPECT_EQ(m_pRoutine->m_bySecondPlayer, 0);
  ASSERT_TRUE(RunUntilReady());
  m_Se.m_adwPlayed.clear();
  Frame(0, 0, 0, InputBit(8));
  EXPECT_EQ(m_pRoutine->m_bySecondPlayer, 1);
  Frame(0, 0, 0, InputBit(8));
  // Two presses after the intro give one sound, so the second one did nothing.
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{10});

  Frame(InputBit(3));
  ASSERT_TRUE(RunUntilPanel());
  Frame(InputBit(3));
  EXPECT_EQ(m_pRoutine->m_iResult, 0);
  EXPECT_TRUE(m_Args.twoPlayers);
  for (int32_t i = 0; i < 5 && !m_pRoutine->IsFinished(); ++i) Frame();
  EXPECT_TRUE(m_pRoutine->IsFinished());
  // Counted after the screen has finished, so the comparison covers Release alone. That the music
  // still plays covers the confirm as well: with two players the screen ends without waiting for
  // silence.
  const int32_t nStops = m_Music.m_nStops;
  m_pRoutine->Release();
  EXPECT_EQ(m_Music.m_nStops, nStops);
  EXPECT_TRUE(m_Music.m_bPlaying);

  // The next select screen keeps the track instead of starting it again.
  const int32_t nRequests = m_Music.m_nRequests;
  RequestStorySelectMusic();
  EXPECT_EQ(m_Music.m_nRequests, nRequests);
}

TEST_F(CamSelRoutineTest, WithoutAnOpenCampaignOnlyBackLeaves) {
  WriteData();
  Start();
  ASSERT_TRUE(RunUntilReady());
  // Confirm, army step and entry step find no campaign to act on and must leave the state as it
  // is.
  Frame(InputBit(3));
  Frame(0, InputBit(12));
  Frame(0, InputBit(14));
  EXPECT_EQ(m_pRoutine->m_iState, CCamSelRoutine::kCommander);
  Frame(InputBit(2));
  for (int32_t i = 0; i < 5 && !m_pRoutine->IsFinished(); ++i) Frame();
  EXPECT_TRUE(m_pRoutine->IsFinished());
  EXPECT_EQ(m_pRoutine->m_iResult, 1);
  m_pRoutine->Release();
}

TEST_F(CamSelRoutineTest, AMissingPackEndsTheScreenWithOne) {
  WriteData(false);
  Open({0});
  Start();
  EXPECT_TRUE(m_pRoutine->IsFinished());
  EXPECT_EQ(m_pRoutine->m_iResult, 1);
  // The music is not requested when the data cannot be loaded, so there is nothing to fade out.
  EXPECT_EQ(m_Music.m_nRequests, 0);
  // Update, Draw and Release must still cope with a screen whose Init gave up.
  Frame();
  m_pRoutine->Release();
}

}  // namespace
