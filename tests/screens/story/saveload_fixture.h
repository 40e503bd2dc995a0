// What the save and load screen's tests share: the screen on a pack made by the
// project's writers with the common sheet, fonts, message box and button guide, the
// music and sound doubles, and frame stepping with player 1's input.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "screens/screen_music.h"
#include "screens/story/saveload_routine.h"
#include "tests/screens/story/story_screen_fixture.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/ui/ctrl2d_writer.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/atlases/front_atlases.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/screen_fader.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"

namespace saveload_test {

// Tests pass kUp and kDown as repeat input and kBack and kDecide as presses.
constexpr uint64_t kBack = 1u << 2, kDecide = 1u << 3, kUp = 1u << 11, kDown = 1u << 12;

// Holds a complete screen with the real message box and button guide. Tests fill slots, call Start
// and step frames, and answer questions by writing to the box.
class SaveLoadTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    // The game data and flow are global and the tests change both, so copies are kept and put back
    // in TearDown.
    m_pSavedData = std::make_unique<CGameData>(*GetGameData());
    m_pSavedFlow = std::make_unique<CGameFlow>(*GetGameFlow());
    *GetGameData() = CGameData();
    m_pSavedSe = GetUiSoundServices();
    RegisterUiSoundServices(&m_Se);
    RegisterScreenMusic(&m_Music);
    RegisterScreenFaderAsScreenFade();
    CScreenFader::GetInstance().StartFade(0, 0.0f);
    ResetInputRecords();
    CLinkDataWriter writer;
    writer.SetPlain(kUiCommonSheetFileId,
                    tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(40, {2, 2})));
    writer.SetPlain(kUiGlyphFileId, tools::BuildUiPagePack({{4, 4}}));
    writer.SetPlain(kCtrl2DProgramFileId, tools::BuildCtrl2DProgramPack());
    writer.SetPlain(kSaveLoadPackFileId, story_test::SmallAtlasPack(g_SaveLoadAtlas));
    WriteArchive(writer);
    // The archive is opened before the shared UI objects are created, and TearDown destroys them
    // in reverse order.
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    ASSERT_NE(CPrimQueue::Create(), nullptr);
    ASSERT_NE(CUiCommonResources::Create(), nullptr);
    ASSERT_NE(CUiFontSet::Create(), nullptr);
    ASSERT_NE(CButtonGuide::Create(), nullptr);
    ASSERT_NE(CMessageBox::Create(), nullptr);
  }
  void TearDown() override {
    // Tests that run to their end have already released the screen, so Release must accept a
    // second call. It comes before the shared UI objects are destroyed.
    m_Routine.Release();  // a test that stopped early leaves the pack with the screen
    CScreenFader::GetInstance().StartFade(0, 0.0f);
    RegisterScreenFade(nullptr);
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(m_pSavedSe);
    ResetInputRecords();
    CMessageBox::Destroy();
    CButtonGuide::Destroy();
    CUiFontSet::Destroy();
    CUiCommonResources::Destroy();
    CPrimQueue::Destroy();
    // The copies are empty if SetUp stopped early, and then there is nothing to put back.
    if (m_pSavedData) *GetGameData() = *m_pSavedData;
    if (m_pSavedFlow) *GetGameFlow() = *m_pSavedFlow;
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  // A used slot: character, difficulty and stages won.
  static void UseSlot(uint32_t dwSlot, int32_t iCharacter, int32_t iDifficulty, int32_t iStages) {
    // An untouched slot has campaign 17, which counts as empty, so setting a character from 0 to
    // 16 is what makes it used. The date is fixed to keep the rows independent of the clock.
    S_SAVE_SLOT& slot = GetGameData()->m_aSaveSlot[dwSlot];
    slot.m_iCampaign = iCharacter;
    slot.m_iDifficulty = iDifficulty;
    slot.m_iStep = iStages;
    slot.m_iYear = 2026;
    slot.m_iMonth = 12;
    slot.m_iDay = 16;
  }
  void Start(int32_t iMode) {
    // The mode is kept in a member because Init takes its address.
    m_iMode = iMode;
    m_Routine.Init(&m_iMode);
  }
  void Frame(uint64_t qwPressed = 0, uint64_t qwRepeat = 0) {
    S_INPUT_RECORD& input = GetInputRecord(0);
    input.pressed = qwPressed;
    // A repeating button also counts as held, but not as newly pressed.
    input.held = qwPressed | qwRepeat;
    input.repeat = qwRepeat;
    m_Routine.Update();
    m_Routine.Draw();
    // The record is cleared after the frame, so input never carries over into the next one.
    GetInputRecord(0) = S_INPUT_RECORD{};
  }
  bool RunUntil(const std::function<bool()>& done, int32_t nFrames = 300) {
    for (int32_t i = 0; i < nFrames; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  bool RunUntilList() {
    return RunUntil([&] {
      return m_Routine.m_iState == CRavokSaveLoadRoutine::kList &&
             m_Routine.m_iListState == CRavokSaveLoadRoutine::kListShown;
    });
  }
  // One step up or down, then frames until the list rests again.
  void Step(uint64_t qwDirection) {
    // A move within the visible rows leaves the list at rest, so no more frames follow. A scroll
    // takes 8 frames: this one and 7 more.
    Frame(0, qwDirection);
    ASSERT_TRUE(RunUntilList());
  }
  static CMessageBox* Box() { return GetMessageBox(); }
  bool RunUntilQuestion() {
    // A question is ready only when the box is in state 2 and still waiting. An answer written
    // earlier would not be one given to an open question.
    return RunUntil([&] { return Box()->m_nState == 2 && Box()->m_nAnswer == CMessageBox::kWaiting; });
  }

  CRavokSaveLoadRoutine m_Routine;
  int32_t m_iMode = 0;
  story_test::CStoryMusicDouble m_Music;
  story_test::CStorySeDouble m_Se;
  IUiSoundServices* m_pSavedSe = nullptr;
  // Pointers, so that TearDown can tell whether SetUp got as far as making the copies.
  std::unique_ptr<CGameData> m_pSavedData;
  std::unique_ptr<CGameFlow> m_pSavedFlow;
};

}  // namespace saveload_test
