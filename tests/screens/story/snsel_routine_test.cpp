// The scenario select driven frame by frame on a pack and message file made by the
// project's writers: the lists and panels through the three steps, what the argument
// block receives, the music on leaving, and the end without an available scenario.
#include "screens/story/snsel_routine.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "screens/screen_music.h"
#include "tests/screens/story/story_screen_fixture.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/battle/message_file_writer.h"
#include "tools/link_data_writer.h"
#include "ui/atlases/front_atlases.h"
#include "ui/services/ui_sound_services.h"

namespace {

using story_test::CStoryMusicDouble;
using story_test::CStorySeDouble;

constexpr uint64_t kBack = 1u << 2, kDecide = 1u << 3;
constexpr uint64_t kUp = 1u << 11, kDown = 1u << 12, kLeft = 1u << 13;

class SnSelRoutineTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    *GetGameData() = CGameData();
    for (S_SCENARIO_RECORD& record : GetGameData()->m_aScenarioRecord) record.m_byAvailable = 0;
    for (S_CAMPAIGN_RECORD& record : GetGameData()->m_aCampaignRecord) record.m_byCompleted = 0;
    m_pSavedSe = GetUiSoundServices();
    RegisterUiSoundServices(&m_Se);
    RegisterScreenMusic(&m_Music);
    StopScreenMusic(0);
    m_Music = CStoryMusicDouble();
    ResetInputRecords();
    WriteData();
  }
  void TearDown() override {
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(m_pSavedSe);
    ResetInputRecords();
    *GetGameData() = *m_SavedData;
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  void WriteData() {
    CLinkDataWriter writer;
    writer.SetPlain(kSnSelPackFileId, story_test::SmallAtlasPack(g_SnSelAtlas));
    std::vector<std::string> asRows;
    for (int32_t k = 0; k < 45; ++k) asRows.push_back("Scenario " + std::to_string(k));
    writer.SetPlain(kSnSelMessageFileId, tools::BuildMesTable(asRows));
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }
  void Available(std::initializer_list<int32_t> scenarios) {
    for (int32_t n : scenarios) GetGameData()->m_aScenarioRecord[n].m_byAvailable = 1;
  }
  void Start(int32_t iScenario = 50, int32_t iDifficulty = 1) {
    m_Args.scenario = iScenario;
    m_Args.difficulty = iDifficulty;
    m_Routine.Init(&m_Args);
  }
  void Frame(uint64_t qwPressed = 0, uint64_t qwRepeat = 0) {
    S_INPUT_RECORD& input = GetInputRecord(0);
    input.pressed = qwPressed;
    input.held = qwPressed | qwRepeat;
    input.repeat = qwRepeat;
    m_Routine.Update();
    m_Routine.Draw();
  }
  bool RunUntil(int32_t iState, const CListPlate& list) {
    for (int32_t i = 0; i < 200; ++i) {
      if (m_Routine.m_iState == iState && list.m_nState == 2) return true;
      Frame();
    }
    return false;
  }
  bool RunUntilPanel() {
    for (int32_t i = 0; i < 60 && m_Routine.m_Panel.m_nState != 2; ++i) Frame();
    return m_Routine.m_Panel.m_nState == 2;
  }

  CSnSelRoutine m_Routine;
  S_SCENARIO_SELECT_ARGS m_Args;
  CStoryMusicDouble m_Music;
  CStorySeDouble m_Se;
  IUiSoundServices* m_pSavedSe = nullptr;
  std::unique_ptr<CGameData> m_SavedData;
};

TEST_F(SnSelRoutineTest, BattleScenarioAndDifficultyReachTheArgumentBlock) {
  Available({0, 22, 23, 24, 25});
  GetGameData()->m_aCampaignRecord[0].m_byCompleted = 1;  // difficulty 3 on offer
  GetGameData()->m_aScenarioRecord[23].m_byCleared = 1;
  Start(24, 1);
  EXPECT_EQ(m_Music.m_dwTrack, 26u);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kBattleList, m_Routine.m_BattleList));
  // The preselected scenario's battle, its four scenarios previewed.
  EXPECT_EQ(m_Routine.m_Lists.m_iBattleSlot, 1);
  EXPECT_EQ(m_Routine.m_iCurrentBattle, 11);
  Frame();
  EXPECT_EQ(m_Routine.m_iPreviewState, CSnSelRoutine::kPanelShown);
  EXPECT_EQ(m_Routine.m_iPreviewRows, 4);

  // Up to the first battle: a sound and the picture changes.
  m_Se.m_adwPlayed.clear();
  Frame(0, kUp);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{1});
  EXPECT_EQ(m_Routine.m_iPictureState, kSnSelPictureChanging);
  EXPECT_EQ(m_Routine.m_iPreviousBattle, 11);
  EXPECT_EQ(m_Routine.m_iCurrentBattle, 0);
  Frame(0, kUp);  // wraps to the last battle
  EXPECT_EQ(m_Routine.m_Lists.m_iBattleSlot, 1);

  Frame(kDecide);
  EXPECT_EQ(m_Routine.m_iState, CSnSelRoutine::kScenarioList);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kScenarioList, m_Routine.m_ScenarioList));
  EXPECT_EQ(m_Routine.m_ScenarioList.m_nItemCount, 4);
  Frame(0, kDown);
  EXPECT_EQ(m_Routine.m_iPreviewState, CSnSelRoutine::kPanelHidden);
  EXPECT_EQ(m_Routine.m_iDetailScenario, 23);
  EXPECT_EQ(m_Routine.m_byRecord, 1);

  Frame(kDecide);
  ASSERT_TRUE(RunUntilPanel());
  EXPECT_EQ(m_Routine.m_Panel.m_nCursor, 1);
  EXPECT_EQ(m_Routine.m_Panel.m_nOptionCount, 4);
  Frame(0, kLeft);
  Frame(0, kLeft);  // from index 0 to the last, 3
  EXPECT_EQ(m_Routine.m_Lists.m_iDifficultyIndex, 3);
  Frame(kDecide);
  EXPECT_EQ(m_Routine.m_iResult, 0);
  // Deciding keeps the music for the character select and does not wait for it.
  EXPECT_TRUE(m_Music.m_bPlaying);
  for (int32_t i = 0; i < 30 && !m_Routine.IsFinished(); ++i) Frame();
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Args.scenario, 23);
  EXPECT_EQ(m_Args.difficulty, 3);
  m_Routine.Release();
  EXPECT_TRUE(m_Music.m_bPlaying);
}

TEST_F(SnSelRoutineTest, OneScenarioIgnoresUpAndDownAndBackWaitsForTheMusic) {
  Available({0});
  m_Music.Request(26, true, 0.5f);  // back from the character select: track 26 plays on
  const int32_t nRequests = m_Music.m_nRequests;
  Start(0);
  EXPECT_EQ(m_Music.m_nRequests, nRequests);
  EXPECT_EQ(m_Music.m_nStops, 0);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kBattleList, m_Routine.m_BattleList));
  m_Se.m_adwPlayed.clear();
  Frame(0, kUp);
  Frame(0, kDown);
  Frame(kDecide);
  ASSERT_TRUE(RunUntil(CSnSelRoutine::kScenarioList, m_Routine.m_ScenarioList));
  Frame(0, kUp);
  Frame(0, kDown);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{9});
  EXPECT_EQ(m_Routine.m_iDetailScenario, 0);
  EXPECT_EQ(m_Routine.m_byRecord, 0);

  Frame(kBack);
  EXPECT_EQ(m_Routine.m_iState, CSnSelRoutine::kBattleList);
  for (int32_t i = 0; i < 20; ++i) Frame();
  m_Music.m_bHoldAfterStop = true;
  Frame(kBack);
  EXPECT_EQ(m_Routine.m_iState, CSnSelRoutine::kLeaving);
  EXPECT_EQ(m_Music.m_dwLastFade, 200u);
  for (int32_t i = 0; i < 30; ++i) Frame();
  EXPECT_FALSE(m_Routine.IsFinished());
  m_Music.m_bPlaying = false;
  Frame();
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Routine.m_iResult, 1);
  m_Routine.Release();
}

TEST_F(SnSelRoutineTest, WithoutAnAvailableScenarioTheScreenEndsAtOnce) {
  Start(0);
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Routine.m_iResult, 1);
  Frame();
  m_Routine.Release();
}

TEST_F(SnSelRoutineTest, ThePictureOpensBeforeTheBattleList) {
  Available({5});
  Start(5);
  for (int32_t i = 0; i < 60 && m_Routine.m_iPictureState == kSnSelPictureHidden; ++i) Frame();
  ASSERT_EQ(m_Routine.m_iPictureState, kSnSelPictureOpening);
  EXPECT_EQ(m_Routine.m_iCurrentBattle, 2);
  EXPECT_EQ(m_Routine.m_BattleList.m_nState, 11);
  for (int32_t i = 0; i < 32; ++i) Frame();
  EXPECT_EQ(m_Routine.m_iPictureState, kSnSelPictureShown);
  EXPECT_EQ(m_Routine.m_Picture.m_ClipOn.m_nY, 184);
  EXPECT_EQ(m_Routine.m_Picture.m_ClipOn.m_nHeight, 416);
  Frame();
  EXPECT_NE(m_Routine.m_BattleList.m_nState, 11);
  m_Routine.Release();
}

}  // namespace
