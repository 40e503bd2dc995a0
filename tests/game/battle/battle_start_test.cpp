// The battle start and its resumed form, on the routine alone: which opening the flag
// word gets and the resume's restore order against the seams' calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "tests/support/doubles/battle_screen_seam_doubles.h"
#include "ui/hud/battle_hud_elements.h"

namespace {

using battle_screen_test::CEffectRecordingDouble;
using battle_screen_test::CSeamLog;
using battle_screen_test::CSoundRecordingDouble;

// The resume steps are plain function pointers with no context argument, so they reach the running
// test's log through this global. It is valid only between SetUp and TearDown.
CSeamLog* g_pStartLog = nullptr;
void LogStageObjects() { g_pStartLog->Add("resume: stage objects"); }
void LogStageManagers() { g_pStartLog->Add("resume: stage managers"); }
void LogSideEvents() { g_pStartLog->Add("resume: side events"); }
void LogCountdowns() { g_pStartLog->Add("resume: countdowns"); }
void LogStartActors() { g_pStartLog->Add("resume: actors"); }

// The log's lines before the first one equal to the given line (all when none is).
std::vector<std::string> Before(const CSeamLog& log, const std::string& line) {
  std::vector<std::string> out;
  for (const std::string& l : log.m_Lines) {
    // Stops at the first match, so later repeats of the line have no effect on the result.
    if (l == line) break;
    out.push_back(l);
  }
  return out;
}

// The HUD's families as far as the start asks for them: their starts go to the log.
class CHudStartLog final : public IBattleHudElements {
 public:
  explicit CHudStartLog(CSeamLog* pLog) : m_pLog(pLog) {}
  // The other calls stay silent, so a HUD line in the log can only be a start.
  void Create(E_BATTLE_HUD_ELEMENT, bool) override {}
  void Destroy(E_BATTLE_HUD_ELEMENT) override {}
  void Reset(E_BATTLE_HUD_ELEMENT) override {}
  void Update(E_BATTLE_HUD_ELEMENT, uint32_t) override {}
  void Layout(E_BATTLE_HUD_ELEMENT, uint32_t) override {}
  void Draw(E_BATTLE_HUD_ELEMENT, uint32_t) override {}
  void Start(E_BATTLE_HUD_ELEMENT eElement) override {
    // Logged by element name, which is how the minimap appears as "hud: Start Minimap".
    m_pLog->Add(std::string("hud: Start ") + GetBattleHudElementName(eElement));
  }
  void Flush() override {}

 private:
  // Not owned; the fixture declares its log before this object so that the log lives longer.
  CSeamLog* m_pLog;
};

// Runs the real StartBattle with no battle set up: the seams, the HUD and the five resume steps
// all write to one log, so their order relative to each other can be compared.
class BattleStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pStartLog = &m_Log;
    RegisterBattleEffectServices(&m_Effects);
    RegisterBattleSoundServices(&m_Sound);
    SetBattleHudElements(&m_Hud);
    // The mode state is shared by the process, so the whole flag word is kept for TearDown.
    m_dwSavedFlags = GetGameModeState().GetFlags();
    GetBattleResumeSteps() = S_BATTLE_RESUME_STEPS{&LogStageObjects, &LogStageManagers, &LogSideEvents,
                                                   &LogCountdowns, &LogStartActors};
  }
  void TearDown() override {
    GetBattleResumeSteps() = GetDefaultBattleResumeSteps();
    RegisterBattleEffectServices(nullptr);
    RegisterBattleSoundServices(nullptr);
    SetBattleHudElements(nullptr);
    CGameModeState& mode = GetGameModeState();
    // Setting bits only adds to the word, so it is emptied first; otherwise flags raised by the
    // test would survive beside the saved ones.
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(m_dwSavedFlags);
    g_pStartLog = nullptr;
  }

  CSeamLog m_Log;
  CEffectRecordingDouble m_Effects{&m_Log};
  CSoundRecordingDouble m_Sound{&m_Log};
  CHudStartLog m_Hud{&m_Log};
  uint32_t m_dwSavedFlags = 0;
};

TEST_F(BattleStartTest, OpeningViewByBattleKind) {
  struct S_CASE {
    const char* pszName;
    uint32_t dwFlags;
    uint32_t dwOpening;  // the bit set, 0 none
  };
  // Demo and two players win over the free mode flag they are paired with: both get the opening
  // camera instead of the fly-through. A challenge gets neither, and nor does a resumed battle,
  // although free mode alone would bring the fly-through.
  const S_CASE aCases[] = {
      {"one player", kGameModeFlagFreeMode, kGameModeFlagFlyThrough},
      {"campaign", kGameModeFlagCampaign, kGameModeFlagFlyThrough},
      {"demo", kGameModeFlagDemo | kGameModeFlagFreeMode, kGameModeFlagOpeningCamera},
      {"two players", kGameModeFlagTwoPlayers | kGameModeFlagFreeMode, kGameModeFlagOpeningCamera},
      {"challenge", kGameModeFlagChallenge, 0},
      {"resumed", kGameModeFlagFreeMode | kGameModeFlagResume, 0},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    CGameModeState& mode = GetGameModeState();
    // Removes what the previous case's start left, above all its opening bit, which would
    // otherwise be read as this case's result.
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(c.dwFlags | kGameModeFlagSetup);
    CMainRoutine routine;
    routine.StartBattle();
    EXPECT_TRUE(routine.m_bBattleStarted);
    // Masking both opening bits and comparing for equality also fails when the two are set
    // together, or when one appears where 0 is expected.
    EXPECT_EQ(mode.GetFlags() & (kGameModeFlagFlyThrough | kGameModeFlagOpeningCamera), c.dwOpening);
    EXPECT_FALSE(mode.TestFlags(kGameModeFlagSetup | kGameModeFlagResume)) << "deferral and resume end";
    // The start acquires the frame resources itself, so each case has to release them before its
    // routine goes out of scope.
    EXPECT_TRUE(routine.m_bFrameResourcesHeld);
    routine.ReleaseFrameResources();
  }
}

// The minimap takes its render target once the battle starts, before the effects do.
TEST_F(BattleStartTest, ResumeRestoresInOrderBeforeTheEffectsAndSoundStart) {
  GetGameModeState().SetFlagBits(kGameModeFlagFreeMode | kGameModeFlagResume | kGameModeFlagSetup);
  CMainRoutine routine;
  routine.StartBattle();
  // The five restore steps come first, stage objects before managers and actors last; only then
  // may the minimap, the effects and the sound start.
  const std::vector<std::string> expected = {
      "resume: stage objects", "resume: stage managers", "resume: side events", "resume: countdowns",
      "resume: actors",        "hud: Start Minimap",      "effect: BeginBattleEffectSteps",
      "sound: UpdateBattleSoundManager"};
  // The comparison is cut at the first effect channel call, so the calls that acquire the frame
  // resources are left out.
  EXPECT_EQ(Before(m_Log, "effect: CreateEffectChannels"), expected) << "then the frame resources";
  routine.ReleaseFrameResources();
}

TEST_F(BattleStartTest, FreshBattleRestoresNothing) {
  GetGameModeState().SetFlagBits(kGameModeFlagFreeMode | kGameModeFlagSetup);
  CMainRoutine routine;
  routine.StartBattle();
  // The same tail as in the resumed start, without its five restore lines: the resume flag is the
  // only difference between the two flag words.
  const std::vector<std::string> expected = {"hud: Start Minimap", "effect: BeginBattleEffectSteps",
                                             "sound: UpdateBattleSoundManager"};
  EXPECT_EQ(Before(m_Log, "effect: CreateEffectChannels"), expected) << "then the frame resources";
  routine.ReleaseFrameResources();
}

}  // namespace
