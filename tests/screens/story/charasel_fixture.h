// The character select's test fixture: a writer-made pack, the game data's records,
// doubles for the music and the sound effects, the button guide, and input records
// set frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "screens/screen_music.h"
#include "screens/story/charasel_routine.h"
#include "tests/screens/story/story_screen_fixture.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "ui/atlases/story_atlases.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"

namespace charasel_test {

// Frame takes these as bit masks. The tests send confirm, back, model and costume as fresh
// presses.
constexpr uint64_t kConfirm = InputBit(3), kBack = InputBit(2), kModel = InputBit(0), kCostume = InputBit(1);
// The tests feed kArmyNext as held, kNext as a repeat, and kJoin as a press in the second player's
// record.
constexpr uint64_t kArmyNext = InputBit(12), kNext = InputBit(14), kJoin = InputBit(8);

// Swaps process-wide state (game data, sound services, music, input records, archive) for test
// versions and puts it back in TearDown. A test calls WriteData and Unlock before Start, then
// steps frames and ends with Release.
class CharaSelRoutineTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    *GetGameData() = CGameData();
    // With each flag cleared, the characters on offer are exactly those a test passes to Unlock.
    for (S_CHARA_RECORD& record : GetGameData()->m_aCharaRecord) record.m_byUnlocked = 0;
    m_pSavedSe = GetUiSoundServices();
    RegisterUiSoundServices(&m_Se);
    RegisterScreenMusic(&m_Music);
    ResetInputRecords();
    ASSERT_NE(CButtonGuide::Create(), nullptr);
  }
  void TearDown() override {
    CButtonGuide::Destroy();
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(m_pSavedSe);
    ResetInputRecords();
    *GetGameData() = *m_SavedData;
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  // Passing false leaves the select pack out of an archive that still opens, so Start meets a
  // missing entry.
  void WriteData(bool bPack = true) {
    CLinkDataWriter writer;
    if (bPack) {
      writer.SetPlain(kCharaSelPackFileId, story_test::SmallAtlasPack(g_CharaSelAtlas));
    }
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }
  void Unlock(std::initializer_list<int32_t> charas) {
    for (int32_t c : charas) GetGameData()->m_aCharaRecord[c].m_byUnlocked = 1;
  }

  // Each call rewrites both records' buttons, so a press lasts one frame unless passed again. A
  // press also counts as held but never as a repeat. The stick is left alone.
  void Frame(uint64_t qwPressed = 0, uint64_t qwHeld = 0, uint64_t qwRepeat = 0, uint64_t qwSecond = 0,
             uint64_t qwSecondRepeat = 0) {
    S_INPUT_RECORD& first = GetInputRecord(0);
    first.pressed = qwPressed;
    first.held = qwHeld | qwPressed;
    first.repeat = qwRepeat;
    S_INPUT_RECORD& second = GetInputRecord(1);
    second.pressed = qwSecond;
    second.held = qwSecond;
    second.repeat = qwSecondRepeat;
    m_Routine.Update();
    m_Routine.Draw();
  }
  // Frames until the picker can choose (ring at rest in the select state).
  bool RunUntilSelect(int32_t iPicker) {
    // The state is tested before a frame runs, so a screen that is already ready gets no extra
    // frame.
    for (int32_t i = 0; i < 300; ++i) {
      if (m_Routine.m_iState == CCharaSelRoutine::kSelect && m_Routine.m_Ring.m_nState == 2 &&
          m_Routine.m_iPicker == iPicker) {
        return true;
      }
      Frame();
    }
    return false;
  }
  bool RunUntilFinished() {
    for (int32_t i = 0; i < 60 && !m_Routine.IsFinished(); ++i) Frame();
    return m_Routine.IsFinished();
  }
  // The routine gets a pointer to m_Args and writes the choices there, so tests read the result
  // from the same member. Character 41 stands for none.
  void Start(int32_t iMode, int32_t iSelector, int32_t iFirst, int32_t iSecond, bool bKeepMusic = false) {
    m_Args.mode = iMode;
    m_Args.choosing = iSelector;
    m_Args.characterId[0] = iFirst;
    m_Args.characterId[1] = iSecond;
    m_Args.keepMusic = bKeepMusic;
    m_Routine.Init(&m_Args);
  }
  uint32_t GuideText() const {
    const CButtonGuide* pGuide = GetButtonGuide();
    return pGuide != nullptr ? pGuide->m_dwText : 9999;
  }

  CCharaSelRoutine m_Routine;
  S_CHARA_SELECT_ARGS m_Args;
  story_test::CStoryMusicDouble m_Music;
  story_test::CStorySeDouble m_Se;
  IUiSoundServices* m_pSavedSe = nullptr;
  std::unique_ptr<CGameData> m_SavedData;
};

}  // namespace charasel_test
