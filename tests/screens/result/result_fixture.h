// Test base of the battle result screen: the screen harness on the sample game data
// (its skill trees, parameter tables, UI sheet, fonts and the result pack), the message
// box, doubles for the music, the menu sounds and the application (its leave request),
// and a game flow whose results the test writes by hand. The game data and the game
// flow are put back after each test. Input is written into the records before each
// update.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "screens/result/result_routine.h"
#include "screens/screen_music.h"
#include "tests/support/screen_harness.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"

namespace result_test {

constexpr uint64_t kZoom = InputBit(0), kUndo = InputBit(1), kDecide = InputBit(3), kDescription = InputBit(6);
constexpr uint64_t kUp = InputBit(11), kDown = InputBit(12), kLeft = InputBit(13), kRight = InputBit(14);

class CResultMusicDouble final : public IScreenMusic {
 public:
  void Request(uint32_t dwTrack, bool, float) override {
    m_adwRequests.push_back(dwTrack);
    m_bPlaying = true;
  }
  void Stop(uint32_t dwFadeMs) override {
    m_adwStops.push_back(dwFadeMs);
    if (m_nHoldFrames == 0) m_bPlaying = false;
  }
  bool IsPlaying() override {
    if (m_nHoldFrames > 0 && !m_adwStops.empty() && --m_nHoldFrames == 0) m_bPlaying = false;
    return m_bPlaying;
  }
  std::vector<uint32_t> m_adwRequests;
  std::vector<uint32_t> m_adwStops;
  bool m_bPlaying = false;
  int32_t m_nHoldFrames = 0;  // polls a stopped track keeps playing
};

class CResultSeDouble final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwPlayed.push_back(dwId); }
  size_t Count(uint32_t dwId) const {
    size_t n = 0;
    for (uint32_t d : m_adwPlayed) n += d == dwId ? 1 : 0;
    return n;
  }
  std::vector<uint32_t> m_adwPlayed;
};

class CResultHostDouble final : public IRoutineHost {
 public:
  bool IsQuitRequested() override { return m_bQuit; }
  void PumpMessages() override {}
  void ServiceSoundDevice() override {}
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override { *pnX = *pnY = 0; }
  bool m_bQuit = false;
};

// A visited page: the routine's state and current player.
struct S_VISIT {
  uint32_t dwState;
  uint32_t dwPlayer;
  bool operator==(const S_VISIT&) const = default;
};

class ResultTest : public test_support::ScreenHarnessTest {
 protected:
  explicit ResultTest(bool bPicture = false) : ScreenHarnessTest(bPicture) {}
  void SetUp() override;
  void TearDown() override;

  // A one-player free-mode battle of character c; its record and the game data's alike.
  void SetUpPlayer(uint32_t dwPlayer, uint32_t dwCharacter, uint32_t dwLevel = 10);
  // Raises the flow's record of the player by dwLevels levels (the skill points).
  void GainLevels(uint32_t dwPlayer, uint32_t dwLevels);
  void Start() { m_Routine.Init(nullptr); }

  // One frame with these bits in player p's record (pressed bits count as held).
  void Step(uint64_t qwPressed = 0, uint64_t qwHeld = 0, uint64_t qwRepeat = 0, uint32_t dwPlayer = 0);
  // Frames without input until pred holds (false after dwMax frames).
  bool RunUntil(const std::function<bool()>& pred, uint32_t dwMax = 400);
  // Frames until the current page waits for input at sub-state nSub of state dwState.
  bool RunUntilSub(uint32_t dwState, int32_t nSub, uint32_t dwMax = 400);
  // Plays the screen to its end pressing decide every other frame (a question is
  // answered yes); the pages visited in order.
  std::vector<S_VISIT> PlayThrough(uint32_t dwMax = 6000);
  uint32_t Guide() const { return GetButtonGuide() != nullptr ? GetButtonGuide()->m_dwText : kButtonGuideNone; }

  CResultRoutine m_Routine;
  CResultMusicDouble m_Music;
  CResultSeDouble m_Se;
  CResultHostDouble m_Host;
  IUiSoundServices* m_pSavedSe = nullptr;
  IRoutineHost* m_pSavedHost = nullptr;
  std::unique_ptr<CGameData> m_pSavedData;
  std::unique_ptr<CGameFlow> m_pSavedFlow;
};

}  // namespace result_test
