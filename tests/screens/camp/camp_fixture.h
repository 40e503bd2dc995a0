// The camp's test fixture: the routine stepped through the screen harness's frames on
// the sample data with keys from the InputScript (default menu map: Return decide,
// Escape cancel, arrows, Tab costume, Page Down next, Delete previous, End
// description), doubles for the music, the sound effects, the screen fade and the
// application's quit flag, and a game data of known officers and horses.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "screens/camp/camp_routine.h"
#include "screens/screen_music.h"
#include "tests/screens/screen_test_doubles.h"
#include "tests/support/screen_harness.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"

namespace camp_test {

constexpr uint8_t kKeyReturn = 0x1C, kKeyEscape = 0x01, kKeyTab = 0x0F, kKeyUp = 0xC8, kKeyDown = 0xD0,
                  kKeyLeft = 0xCB, kKeyRight = 0xCD, kKeyPageDown = 0xD1, kKeyDelete = 0xD3, kKeyEnd = 0xCF;

using CCampSounds = screen_test::CRecordingSounds;
using CCampMusic = screen_test::CRecordingMusic;
using CCampFade = screen_test::CRecordingFade;
using CCampHost = screen_test::CQuitHost;
using CCampBox = screen_test::CRoutineBox<CCampRoutine>;

class CampTest : public test_support::ScreenHarnessTest {
 protected:
  explicit CampTest(bool bPicture = false) : ScreenHarnessTest(bPicture) {}

  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    m_pSavedSounds = GetUiSoundServices();
    RegisterUiSoundServices(&m_Sounds);
    RegisterScreenMusic(&m_Music);
    m_pSavedFade = GetScreenFade();
    RegisterScreenFade(&m_Fade);
    m_pSavedHost = GetRoutineHost();
    SetRoutineHost(&m_Host);
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    // Known records: nobody available, no horse; tests make what they need. The
    // settings (the picture's size among them) stay.
    const S_GAME_SETTINGS settings = GetGameData()->m_Settings;
    *GetGameData() = CGameData();
    GetGameData()->m_Settings = settings;
    for (uint32_t c = 0; c < kCharaCount; ++c) {
      S_CHARA_RECORD& r = GetGameData()->m_aCharaRecord[c];
      r.Reset(c);
      r.m_byUnlocked = 0;
    }
    for (S_HORSE_RECORD& h : GetGameData()->m_aHorseRecord) h = S_HORSE_RECORD{};
    m_pBox = std::make_unique<CCampBox>();
  }
  void TearDown() override {
    if (m_pBox != nullptr && m_bInit) R().Release();
    m_pBox.reset();
    Script().Reset();
    *GetGameData() = *m_SavedData;
    SetRoutineHost(m_pSavedHost);
    RegisterScreenFade(m_pSavedFade);
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(m_pSavedSounds);
    ScreenHarnessTest::TearDown();
  }

  void Available(std::initializer_list<uint32_t> officers, uint32_t dwLevel = 10) {
    for (uint32_t c : officers) {
      GetGameData()->m_aCharaRecord[c].m_byUnlocked = 1;
      GetGameData()->m_aCharaRecord[c].m_dwLevel = dwLevel;
    }
  }
  void Horse(uint32_t dwStall, int32_t iExperience) {
    S_HORSE_RECORD& h = GetGameData()->m_aHorseRecord[dwStall];
    h = S_HORSE_RECORD{};
    h.m_iBreed = 2;
    h.m_iNameAdjective = 3;
    h.m_iNameNoun = 4;
    h.m_iExperience = iExperience;
    h.m_iSkills = 0x5;
  }

  void Init() {
    R().Init(nullptr);
    m_bInit = true;
  }
  void Step(uint32_t n = 1) {
    for (uint32_t k = 0; k < n; ++k) Frame([&] { R().Update(); }, [&] { R().Draw(); });
  }
  // The key is down for one frame.
  void Press(uint8_t byKey) {
    Script().PressKey(byKey);
    Step();
    Script().ReleaseKey(byKey);
  }
  // Frames until the condition holds (at most dwMax); the frames taken, 0 when never.
  template <class F>
  uint32_t StepUntil(F&& condition, uint32_t dwMax = 300) {
    for (uint32_t k = 1; k <= dwMax; ++k) {
      Step();
      if (condition()) return k;
    }
    return 0;
  }
  bool TopMenuChoosing() {
    return StepUntil([&] { return R().m_dwTopState == CCampRoutine::kTopChoosing; }) != 0;
  }
  CCampOfficerPage& Page() { return R().m_OfficerPage; }
  // Into the officer page until its ring takes input.
  bool EnterOfficers() {
    if (!TopMenuChoosing()) return false;
    Press(kKeyReturn);
    return StepUntil([&] {
             return Page().m_dwSubState == CCampOfficerPage::kSelection &&
                    Page().m_dwSelState == CCampOfficerPage::kSelChoosing;
           }) != 0;
  }
  // From the ring into the sub-menu until it takes input.
  bool OpenSubMenu() {
    Press(kKeyReturn);
    return StepUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kMenuChoosing; }) != 0;
  }
  CCampRoutine& R() { return *m_pBox->get(); }

  CCampSounds m_Sounds;
  CCampMusic m_Music;
  CCampFade m_Fade;
  CCampHost m_Host;
  IUiSoundServices* m_pSavedSounds = nullptr;
  IScreenFade* m_pSavedFade = nullptr;
  IRoutineHost* m_pSavedHost = nullptr;
  std::unique_ptr<CGameData> m_SavedData;
  std::unique_ptr<CCampBox> m_pBox;
  bool m_bInit = false;
};

}  // namespace camp_test
