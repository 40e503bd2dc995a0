// The battle-over sequence: the path each mode, outcome and scenario takes (music,
// banner, voice), the frames of the banner, the voice and the closing fade, the skip by
// a button press, the end once the fade is over, and the players' game-over views on a
// whole battle.
#include "game/battle/battle_over.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "game/battle/main_routine.h"
#include "tests/support/doubles/battle_screen_seam_doubles.h"
#include "tests/support/link_data_archive_fixture.h"
#include "ui/hud/hud_battle_announce.h"

namespace {

using battle_screen_test::CSeamLog;
using battle_screen_test::CSoundRecordingDouble;

// A screen fader whose end the test decides; each start is written to the shared log.
class CScriptedFade final : public IScreenFade {
 public:
  explicit CScriptedFade(CSeamLog* pLog) : m_pLog(pLog) {}
  void StartFade(int32_t nDirection, float fSeconds) override {
    // The %g format drops trailing zeros, so a start with 1 and 0.5f is logged as "fade: StartFade
    // 1 0.5", the exact text the tests look for.
    m_pLog->Addf("fade: StartFade %d %g", nDirection, static_cast<double>(fSeconds));
    // A started fade counts as running until the test sets this flag again, because Update does
    // nothing. Without it the sequence would see the fade as over on the next frame.
    m_bFinished = false;
  }
  void Update() override {}
  void Draw() override {}
  bool IsFinished() override { return m_bFinished; }

  CSeamLog* m_pLog;
  bool m_bFinished = true;
};

constexpr uint32_t kOverPlayerType = 465;
constexpr int32_t kOverCharacter = 10;

// The sequence works on global state: mode flags, game flow, settings, the unit type table and the
// registered services. SetUp keeps a copy of what the tests change and TearDown writes it back, so
// one test does not affect the next.
class BattleOverTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    if (HasFatalFailure()) return;
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.m_dwFlags;
    m_nSavedScenario = mode.m_nScenario;
    m_nSavedOutcome = mode.m_nOutcome;
    const CGameFlow* pFlow = GetGameFlow();
    m_nSavedFlowMode = pFlow->m_iMode;
    m_nSavedFlowScenario = pFlow->m_iScenario;
    m_nSavedFlowPlayers = pFlow->m_iPlayers;
    m_nSavedUnitType = GetPlayerInfo().m_Player[0].m_nUnitType;
    // The whole row is copied by value because SetCharacter writes into the table itself.
    m_SavedType = *GetUnitTypeData(kOverPlayerType);
    std::copy_n(GetGameData()->m_Settings.m_abyMusicUnlock, 5, m_abySavedUnlock);
    // The services registered before are kept and put back afterwards, so the test need not assume
    // that there were none.
    m_pPrevSound = GetBattleSoundServices();
    m_pPrevFade = GetScreenFade();
    RegisterBattleSoundServices(&m_Sound);
    RegisterScreenFade(&m_Fade);
    CHudBattleAnnounce::Create();
    ASSERT_NE(GetHudBattleAnnounce(), nullptr);
    Begin(false, 2, 0, 1);
  }

  void TearDown() override {
    CHudBattleAnnounce::Destroy();
    RegisterScreenFade(m_pPrevFade);
    RegisterBattleSoundServices(m_pPrevSound);
    ResetInputRecords();
    std::copy_n(m_abySavedUnlock, 5, GetGameData()->m_Settings.m_abyMusicUnlock);
    *GetUnitTypeData(kOverPlayerType) = m_SavedType;
    GetPlayerInfo().m_Player[0].m_nUnitType = m_nSavedUnitType;
    CGameFlow* pFlow = GetGameFlow();
    pFlow->m_iMode = m_nSavedFlowMode;
    pFlow->m_iScenario = m_nSavedFlowScenario;
    pFlow->m_iPlayers = m_nSavedFlowPlayers;
    CGameModeState& mode = GetGameModeState();
    mode.m_dwFlags = m_dwSavedFlags;
    // Requests still pending, such as the one to leave the battle, would otherwise carry over into
    // the next test.
    mode.m_dwSetRequests = 0;
    mode.m_dwClearRequests = 0;
    mode.m_nScenario = m_nSavedScenario;
    mode.m_nOutcome = m_nSavedOutcome;
    ArchiveTestBase::TearDown();
  }

  // A decided battle of the mode, outcome, scenario and player count, the first player
  // being character kOverCharacter; the routine at the sequence's start.
  void Begin(bool bChallenge, int32_t nOutcome, int32_t nScenario, int32_t nPlayers) {
    CGameModeState& mode = GetGameModeState();
    // Assigned rather than combined with the old value, so the challenge and two-player flags of
    // the previous case drop out.
    mode.m_dwFlags = kGameModeFlagBattleOver | (bChallenge ? kGameModeFlagChallenge : 0u) |
                     (nPlayers == 2 ? kGameModeFlagTwoPlayers : 0u);
    // A leave request left from the previous case would end the loops in RunTo and FrameOf before
    // their first frame.
    mode.m_dwSetRequests = 0;
    mode.m_dwClearRequests = 0;
    mode.m_nOutcome = nOutcome;
    mode.m_nScenario = nScenario;
    CGameFlow* pFlow = GetGameFlow();
    pFlow->m_iMode = bChallenge ? kFlowModeChallenge : kFlowModeFreeMode;
    pFlow->m_iScenario = nScenario;
    pFlow->m_iPlayers = nPlayers;
    SetCharacter(kOverCharacter);
    // Starts with every track locked, so an unlocked bit found later was set by the sequence in
    // this run.
    std::fill_n(GetGameData()->m_Settings.m_abyMusicUnlock, 5, uint8_t{0});
    GetHudBattleAnnounce()->Reset();
    ResetInputRecords();
    // The routine is reused from case to case; its frame counter and its two once-only marks have
    // to go back for the sequence to start over.
    m_Routine.m_dwEndFrame = 0;
    m_Routine.m_bEndFadeStarted = false;
    m_Routine.m_bEndVoicePlayed = false;
    m_Log.m_Lines.clear();
    m_Sound.m_bMusicPlaying = false;
    m_Sound.m_bVoiceLoaded = true;
    m_Sound.m_bVoicePending = false;
    m_Fade.m_bFinished = true;
  }

  // The character is reached through the unit type: the player points at row 465 and the row's
  // third word holds the character. Begin sets character 10 again, so a test that wants another
  // one calls this after Begin.
  static void SetCharacter(int32_t nCharacter) {
    GetPlayerInfo().m_Player[0].m_nUnitType = static_cast<int32_t>(kOverPlayerType);
    GetUnitTypeData(kOverPlayerType)->m_nWord[S_UNIT_TYPE::kWordThird] = nCharacter;
  }

  // Runs the sequence until endFrame has reached the frame (frame 0 .. frame - 1 run).
  void RunTo(uint32_t dwFrame) {
    while (m_Routine.m_dwEndFrame < dwFrame && !LeaveRequested()) UpdateBattleOver(m_Routine);
  }
  // One frame; the log lines it wrote.
  std::vector<std::string> Step() {
    // A count is kept instead of an iterator, since lines added during the frame can make the
    // vector reallocate.
    const size_t nBefore = m_Log.m_Lines.size();
    UpdateBattleOver(m_Routine);
    return {m_Log.m_Lines.begin() + static_cast<std::ptrdiff_t>(nBefore), m_Log.m_Lines.end()};
  }
  // The frame (endFrame before the call) at which a log line first appears; -1 when it
  // does not within the frame limit.
  int32_t FrameOf(const std::string& line, uint32_t dwLimit) {
    // Also gives up when the battle is being left, so -1 can come before the limit is reached.
    // After a hit the found frame has already run and the counter stands one past the result.
    while (m_Routine.m_dwEndFrame < dwLimit && !LeaveRequested()) {
      // Read before the step, because UpdateBattleOver counts the frame up itself.
      const uint32_t dwFrame = m_Routine.m_dwEndFrame;
      const std::vector<std::string> lines = Step();
      if (std::find(lines.begin(), lines.end(), line) != lines.end()) return static_cast<int32_t>(dwFrame);
    }
    return -1;
  }
  // Looks at the pending requests and not at the mode flags, as the sequence only asks for the
  // battle to be left.
  static bool LeaveRequested() {
    return (GetGameModeState().GetSetRequests() & kGameModeFlagLeaveBattle) != 0;
  }
  static bool MusicUnlocked(uint32_t dwTrack) {
    // Tracks 0 to 24 sit in the music table's rows of the same number.
    return (GetGameData()->m_Settings.m_abyMusicUnlock[dwTrack / 8] >> (dwTrack % 8) & 1u) != 0;
  }
  size_t Count(const std::string& line) const {
    return static_cast<size_t>(std::count(m_Log.m_Lines.begin(), m_Log.m_Lines.end(), line));
  }

  // Has to stand before the sound and fade doubles, which are given its address when they are
  // built.
  CSeamLog m_Log;
  CSoundRecordingDouble m_Sound{&m_Log};
  CScriptedFade m_Fade{&m_Log};
  CMainRoutine m_Routine;

 private:
  uint32_t m_dwSavedFlags = 0;
  int32_t m_nSavedScenario = 0;
  int32_t m_nSavedOutcome = 0;
  int32_t m_nSavedFlowMode = 0;
  int32_t m_nSavedFlowScenario = 0;
  int32_t m_nSavedFlowPlayers = 0;
  int32_t m_nSavedUnitType = 0;
  S_UNIT_TYPE m_SavedType{};
  uint8_t m_abySavedUnlock[5] = {};
  IBattleSoundServices* m_pPrevSound = nullptr;
  IScreenFade* m_pPrevFade = nullptr;
};

// Character 10's voices: 3,677 + 20 wins, the one after it loses.
constexpr uint32_t kVictoryVoice10 = 3697;
// Each character takes two numbers in a row, so character n wins with 3677 + 2n and loses with the
// one after. Character 39 losing gives 3677 + 79 = 3756.
constexpr uint32_t kDefeatVoice10 = 3698;

TEST_F(BattleOverTest, ModeOutcomeAndScenarioChooseThePathBannerTrackAndVoice) {
  // The three courses checked below: leaving at once, a banner at frame 30 without a voice, or a
  // banner at frame 180 with one.
  enum EPath { kEnd, kStill, kVoiced };
  struct S_CASE {
    const char* pszName;
    bool bChallenge;
    int32_t nOutcome;
    int32_t nScenario;
    int32_t nPlayers;
    EPath ePath;
    int32_t nBanner;
    int32_t nTrack;
    uint32_t dwVoice;  // 0: none
  };
  // In free mode outcomes 3 and 4 take the losing banner, track and voice. In challenge mode they
  // do so only for scenario 47; scenario 40 gets the same result as a win. Outcome 1 has a path in
  // free mode but ends a challenge at once.
  const S_CASE aCases[] = {
      {"outcome 0", false, 0, 3, 1, kStill, 2, 23, 0},
      {"outcome 1, two players", false, 1, 3, 2, kStill, 3, 23, 0},
      {"won", false, 2, 3, 1, kVoiced, 0, 22, kVictoryVoice10},
      {"lost", false, 3, 3, 1, kVoiced, 1, 24, kDefeatVoice10},
      {"time up", false, 4, 3, 1, kVoiced, 1, 24, kDefeatVoice10},
      {"challenge outcome 0", true, 0, 40, 1, kStill, 4, 23, 0},
      {"challenge 47 outcome 0", true, 0, 47, 1, kStill, 6, 23, 0},
      {"challenge won", true, 2, 40, 1, kVoiced, 4, 22, kVictoryVoice10},
      {"challenge 47 won", true, 2, 47, 1, kVoiced, 4, 22, kVictoryVoice10},
      {"challenge lost", true, 3, 40, 1, kVoiced, 4, 22, kVictoryVoice10},
      {"challenge time up", true, 4, 40, 1, kVoiced, 4, 22, kVictoryVoice10},
      {"challenge 47 lost", true, 3, 47, 1, kVoiced, 5, 24, kDefeatVoice10},
      {"challenge 47 time up", true, 4, 47, 1, kVoiced, 5, 24, kDefeatVoice10},
      {"challenge outcome 1", true, 1, 40, 1, kEnd, 0, 0, 0},
      {"undecided", false, kOutcomeUndecided, 3, 1, kEnd, 0, 0, 0},
      {"code out of range", false, 7, 3, 1, kEnd, 0, 0, 0},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    Begin(c.bChallenge, c.nOutcome, c.nScenario, c.nPlayers);
    const CHudBattleAnnounce& banner = *GetHudBattleAnnounce();
    const std::vector<std::string> first = Step();
    if (c.ePath == kEnd) {
      EXPECT_TRUE(LeaveRequested()) << "ends at once";
      EXPECT_TRUE(first.empty()) << "no music, banner or voice";
      // 200 frames go past both banner frames, 30 and 180, so a late banner or sound would show up
      // here.
      for (int f = 0; f < 200; ++f) Step();
      EXPECT_FALSE(banner.IsShown());
      EXPECT_TRUE(m_Log.m_Lines.empty());
      continue;
    }
    EXPECT_FALSE(LeaveRequested());
    char szTrack[64];
    // The last argument is 1 on the voiced path and 0 on the still one.
    std::snprintf(szTrack, sizeof(szTrack), "sound: RequestMusicTrack %d 0.563 %d", c.nTrack, c.ePath == kVoiced ? 1 : 0);
    std::vector<std::string> expected = {"sound: StopBattleMusic 200", szTrack, "sound: FadeOutBattleSoundEffects"};
    if (c.dwVoice != 0) expected.push_back("sound: LoadVoiceInBackground " + std::to_string(c.dwVoice));
    EXPECT_EQ(first, expected) << "frame 0";
    EXPECT_TRUE(MusicUnlocked(static_cast<uint32_t>(c.nTrack)));

    const uint32_t dwBannerFrame = c.ePath == kVoiced ? 180 : 30;
    // Stops with the banner's frame still to run: for 180, frames 0 to 179 are done and the step
    // below runs frame 180.
    RunTo(dwBannerFrame);
    EXPECT_FALSE(banner.IsShown()) << "not before frame " << dwBannerFrame;
    Step();
    EXPECT_TRUE(banner.IsRunning()) << "at frame " << dwBannerFrame;
    EXPECT_EQ(banner.m_nKind, c.nBanner);
  }
}

TEST_F(BattleOverTest, TheVoicePlaysAtItsCharactersFrameOnceLoaded) {
  struct S_CASE {
    int32_t nCharacter;
    int32_t nOutcome;
    uint32_t dwVoice;
    int32_t nFrame;
  };
  const S_CASE aCases[] = {
      {10, 2, kVictoryVoice10, 228}, {10, 3, kDefeatVoice10, 290}, {39, 4, 3677 + 79, 114},
      {0, 2, 3677, 90},              {40, 2, 3677 + 80, 90},       {22, 2, 3677 + 44, 256},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << "character " << c.nCharacter << " outcome " << c.nOutcome);
    Begin(false, c.nOutcome, 3, 1);
    // Set before the first frame runs, because the voice to load is chosen on frame 0.
    SetCharacter(c.nCharacter);
    EXPECT_EQ(FrameOf("sound: PlayPendingVoice", 1000), c.nFrame);
    EXPECT_EQ(Count("sound: LoadVoiceInBackground " + std::to_string(c.dwVoice)), 1u);
    // FrameOf returns right after the voice's frame, so the last line shows that the end mode is
    // set on that same frame, after the voice.
    EXPECT_EQ(m_Log.m_Lines.back(), "sound: SetBattleSoundEndMode");
    EXPECT_TRUE(m_Routine.m_bEndVoicePlayed);
    // Ends short of frame 900, where the closing fade would start and add lines of its own.
    RunTo(899);
    EXPECT_EQ(Count("sound: PlayPendingVoice"), 1u) << "played once";
    EXPECT_EQ(Count("sound: SetBattleSoundEndMode"), 1u);
  }

  // A voice still loading at its frame plays on the first frame it is there.
  Begin(false, 2, 3, 1);
  m_Sound.m_bVoiceLoaded = false;
  RunTo(400);
  EXPECT_EQ(Count("sound: PlayPendingVoice"), 0u);
  EXPECT_FALSE(m_Routine.m_bEndVoicePlayed);
  m_Sound.m_bVoiceLoaded = true;
  // Character 10's winning voice is due at frame 228. Frames 0 to 399 passed without it being
  // loaded, so frame 400, the next to run, has to play it.
  EXPECT_EQ(FrameOf("sound: PlayPendingVoice", 1000), 400);
}

TEST_F(BattleOverTest, ACharacterOutsideTheVoiceTablesHasNoVoiceAndEndsTheSoundAtFrame90) {
  // 41 is one past the highest character given a voice above, 200 lies far outside and -1 tests
  // the lower end.
  for (const int32_t nCharacter : {41, 200, -1}) {
    for (const int32_t nOutcome : {2, 3}) {
      SCOPED_TRACE(testing::Message() << "character " << nCharacter << " outcome " << nOutcome);
      Begin(false, nOutcome, 3, 1);
      SetCharacter(nCharacter);
      EXPECT_EQ(FrameOf("sound: SetBattleSoundEndMode", 1000), 90);
      // The mark is set even though nothing was played, so the end of the sound is handled just
      // once here too.
      EXPECT_TRUE(m_Routine.m_bEndVoicePlayed);
      RunTo(899);
      for (const std::string& line : m_Log.m_Lines) {
        // Finds load and play lines alike, as both contain this word; the end mode's line does
        // not.
        EXPECT_EQ(line.find("Voice"), std::string::npos) << line;
      }
    }
  }
  // A player without a unit type: no voice either.
  Begin(false, 2, 3, 1);
  // The count is one past the last valid type, so there is no row to read a character from. It
  // replaces the type Begin has just set.
  GetPlayerInfo().m_Player[0].m_nUnitType = static_cast<int32_t>(kUnitTypeCount);
  EXPECT_EQ(FrameOf("sound: SetBattleSoundEndMode", 1000), 90);
  EXPECT_EQ(Count("sound: PlayPendingVoice"), 0u);
}

TEST_F(BattleOverTest, TheVoicedPathFadesAtFrame900OrFrom300OnAPress) {
  struct S_CASE {
    const char* pszName;
    int32_t nPlayers;
    uint32_t dwPressingPlayer;  // 2: none
    uint32_t dwPressFrom;
    int32_t nFadeFrame;
  };
  const S_CASE aCases[] = {
      {"no press", 1, 2, 0, 900},
      {"player 1 pressing from the start", 1, 0, 0, 300},
      {"player 1 pressing from 450", 1, 0, 450, 450},
      {"player 2 alone in a one-player battle", 1, 1, 0, 900},
      {"player 2 in a two-player battle", 2, 1, 320, 320},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    Begin(false, 2, 3, c.nPlayers);
    if (c.dwPressingPlayer < 2) {
      RunTo(c.dwPressFrom);
      // The record keeps the press until it is reset, as no input update runs here. A press set at
      // frame 0 is therefore still seen at frame 300, the first frame that accepts one.
      GetInputRecord(c.dwPressingPlayer).pressed = InputBit(kInputBitJump);
    }
    EXPECT_EQ(FrameOf("fade: StartFade 1 0.5", 1000), c.nFadeFrame);
    EXPECT_EQ(m_Log.m_Lines.back(), "sound: StopBattleMusic 400");
    EXPECT_TRUE(m_Routine.m_bEndFadeStarted);
    EXPECT_EQ(m_Routine.m_dwEndFrame, static_cast<uint32_t>(c.nFadeFrame) + 1) << "counted on the fade's frame too";

    // The fade runs: nothing more starts; once it is over the battle is left.
    m_Fade.m_bFinished = false;
    const size_t nLines = m_Log.m_Lines.size();
    // The frame counter goes on while the fade runs, so this loop ends at 1100 without the battle
    // being left.
    RunTo(1100);
    EXPECT_EQ(m_Log.m_Lines.size(), nLines);
    EXPECT_FALSE(LeaveRequested());
    m_Fade.m_bFinished = true;
    const uint32_t dwFrame = m_Routine.m_dwEndFrame;
    Step();
    EXPECT_TRUE(LeaveRequested());
    // The frame that asks to leave is not counted.
    EXPECT_EQ(m_Routine.m_dwEndFrame, dwFrame);
    ResetInputRecords();
  }
}

TEST_F(BattleOverTest, TheStillPathFadesFrom180OnceTheMusicHasStopped) {
  Begin(false, 0, 3, 1);
  m_Sound.m_bMusicPlaying = true;
  GetInputRecord(0).pressed = InputBit(kInputBitJump);  // a press does not shorten it
  // Well past frame 180, so only the music can be holding the fade back.
  RunTo(250);
  EXPECT_EQ(Count("fade: StartFade 1 0.5"), 0u) << "the music still plays";
  m_Sound.m_bMusicPlaying = false;
  EXPECT_EQ(FrameOf("fade: StartFade 1 0.5", 1000), 250);
  EXPECT_EQ(Count("sound: StopBattleMusic 400"), 0u) << "the music has already stopped";
  EXPECT_EQ(Count("sound: LoadVoiceInBackground 3697"), 0u);
  // Starting the fade marked it as running; the test ends it here so that the next frame can leave
  // the battle.
  m_Fade.m_bFinished = true;
  Step();
  EXPECT_TRUE(LeaveRequested());

  // Quiet from the start: the fade starts at frame 180 exactly.
  Begin(false, 1, 3, 1);
  EXPECT_EQ(FrameOf("fade: StartFade 1 0.5", 1000), 180);
}

}  // namespace
