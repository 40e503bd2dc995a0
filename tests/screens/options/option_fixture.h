// Test base of the options screen: the 2D world of a small common sheet, the glyph
// pack, the 2D programs and the option pack (tiny pages: the rules do not need the
// pixels), the queue, the common resources, the font set, the button guide and the
// message box; doubles for the music, the menu sounds and the application's display
// operations; a fresh game data for each test. Input is written into the records
// before each frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "screens/options/opt_values.h"
#include "screens/options/option_routine.h"
#include "screens/screen_music.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/ui/ctrl2d_writer.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/draw/prim_queue.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"

namespace option_test {

// The music manager as the screens see it: a request plays at once; the test stops a
// stream by itself with EndTrack, or holds a stop for some frames with m_nStopDelay.
class CMusicDouble final : public IScreenMusic {
 public:
  void Request(uint32_t dwTrack, bool bLoop, float fVolume) override {
    m_adwRequests.push_back(dwTrack);
    m_bLoop = bLoop;
    m_fVolume = fVolume;
    m_bPlaying = true;
  }
  void Stop(uint32_t dwFadeMs) override {
    m_adwStopFades.push_back(dwFadeMs);
    if (m_nStopDelay > 0) m_nStopCountdown = m_nStopDelay;
    else m_bPlaying = false;
  }
  bool IsPlaying() override {
    if (m_nStopCountdown > 0 && --m_nStopCountdown == 0) m_bPlaying = false;
    return m_bPlaying;
  }
  void EndTrack() { m_bPlaying = false; }

  std::vector<uint32_t> m_adwRequests;
  std::vector<uint32_t> m_adwStopFades;
  bool m_bPlaying = false;
  bool m_bLoop = false;
  float m_fVolume = 0.0f;
  int32_t m_nStopDelay = 0;
  int32_t m_nStopCountdown = 0;
};

class CSeDouble final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwPlayed.push_back(dwId); }
  std::vector<uint32_t> m_adwPlayed;
};

// The application's display: records what the pages apply.
struct S_DISPLAY_RECORD {
  int32_t nApplied = 0;
  int32_t nToggled = 0;
  bool bWindowed = true;
  std::vector<int32_t> aiGamma;
  // The resolution index (dword 52) at each apply, and how many of the next applies fail.
  std::vector<int32_t> aiAppliedResolution;
  int32_t nApplyFailures = 0;
  bool abAvailable[kOptResolutionCount] = {true, true, true, true, true, true, true, true, true, true, true};
  bool bMultiSample = true;
  S_DEVICE_FACTS Facts;
  std::vector<uint32_t> adwAnisotropy;       // per stage set
  std::vector<bool> abMultisampleState;       // render state values set
};
S_DISPLAY_RECORD& DisplayRecord();
const S_OPT_DISPLAY_OPS& DisplayDouble();

constexpr uint64_t Bit(uint32_t dwBit) { return uint64_t{1} << dwBit; }
constexpr uint64_t kStop = Bit(1), kBack = Bit(2), kDecide = Bit(3), kUp = Bit(11), kDown = Bit(12), kLeft = Bit(13),
                   kRight = Bit(14);

class OptionTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The archive: the 2D world and, unless bPack is false, the option pack.
  void WriteData(bool bPack = true);
  // One frame of the screen: input of this frame, Update, Draw.
  void Frame(uint64_t qwPressed = 0, uint64_t qwRepeat = 0, uint64_t qwPressed2 = 0);
  // Frames without input until the predicate holds (false after dwLimit frames).
  template <class F>
  bool RunUntil(F&& predicate, uint32_t dwLimit = 300) {
    for (uint32_t i = 0; i < dwLimit; ++i) {
      if (predicate()) return true;
      Frame();
    }
    return predicate();
  }
  // Init on the archive written, then frames until the top menu takes input.
  void StartScreen();
  bool TopMenuActive() const {
    return m_Routine.m_iPageState == kOptPageTopMenu && m_Routine.m_TopMenu.m_iState == COptTopMenu::kActive;
  }
  // From the top menu: the cursor to the item and decide, then frames until the page
  // takes input (its state 1).
  void OpenPage(int32_t iItem);
  std::vector<uint32_t> TakeSounds() { return std::exchange(m_Se.m_adwPlayed, {}); }

  COptionRoutine m_Routine;
  CMusicDouble m_Music;
  CSeDouble m_Se;
  IUiSoundServices* m_pSavedSe = nullptr;
  std::unique_ptr<CGameData> m_pSavedData;
};

}  // namespace option_test
