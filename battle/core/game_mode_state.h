// The game-mode state: what kind of battle runs and where in its course it stands (one
// or two players, demo, campaign, free or challenge mode, stage, scenario, difficulty,
// level), the battle clock with its time limit, the outcome once decided, the interim
// saves left and the flag word that the battle screen, the rules, the AI, the actors,
// the camera, the stage, the HUD, the effects and the sound all test.
//
// Most code changes the flag word by posting requests (bits to set, bits to clear) that
// the battle screen commits together once a frame, so every reader sees one word during
// a frame; a few owners change bits directly.
//
// Main thread, except that the battle load on the background job sets the stage-loaded
// bit directly while the main thread commits: every write of the flag word is one
// atomic read-modify-write, and posting is atomic as well.
#pragma once

#include <cstddef>
#include <cstdint>

// The flag bits.
constexpr uint32_t kGameModeFlagTwoPlayers = 1u << 0;      // split screen
constexpr uint32_t kGameModeFlagDemo = 1u << 1;            // attract-mode battle
constexpr uint32_t kGameModeFlagHaltAll = 1u << 2;         // computer officers halted, clock stopped
constexpr uint32_t kGameModeFlagBattleOver = 1u << 3;      // the outcome is decided
constexpr uint32_t kGameModeFlagLeaveBattle = 1u << 4;     // the battle-over sequence has ended
constexpr uint32_t kGameModeFlagPause1 = 1u << 5;          // pause asked by player 1
constexpr uint32_t kGameModeFlagPause2 = 1u << 6;          // pause asked by player 2
constexpr uint32_t kGameModeFlagBriefing = 1u << 7;        // briefing phase
constexpr uint32_t kGameModeFlagLoading = 1u << 8;         // loading phase
constexpr uint32_t kGameModeFlagMovie = 1u << 9;           // movie phase
constexpr uint32_t kGameModeFlagMovieWanted = 1u << 10;    // a movie is wanted once the fade ends
constexpr uint32_t kGameModeFlagMovieEnded = 1u << 11;     // a movie has ended; wait for the fade
constexpr uint32_t kGameModeFlagCampaign = 1u << 12;
constexpr uint32_t kGameModeFlagFreeMode = 1u << 13;
constexpr uint32_t kGameModeFlagChallenge = 1u << 14;
constexpr uint32_t kGameModeFlagGimmickFloors = 1u << 15;  // the stage has gimmick floors
constexpr uint32_t kGameModeFlagSetup = 1u << 16;          // set-up in progress, gimmicks deferred
constexpr uint32_t kGameModeFlagStageLoaded = 1u << 17;    // the stage world is built
constexpr uint32_t kGameModeFlagResume = 1u << 18;         // the battle resumes an interim save
constexpr uint32_t kGameModeFlagRestart = 1u << 19;        // restart phase
constexpr uint32_t kGameModeFlagTimeStop = 1u << 20;       // the battle's time is stopped
constexpr uint32_t kGameModeFlagFlyThrough = 1u << 21;     // opening fly-through
constexpr uint32_t kGameModeFlagOpeningCamera = 1u << 22;  // opening camera move
// Bits 23 to 31 are never used.
constexpr uint32_t kGameModeFlagsUsed = (1u << 23) - 1;

constexpr int32_t kOutcomeUndecided = 5;
constexpr int32_t kOutcomeTimeUp = 4;
// 90 minutes at 60 frames a second.
constexpr uint32_t kDefaultTimeLimit = 324000;
constexpr int32_t kSavesUnlimited = 4;
constexpr int32_t kBattleLevelCount = 6;

// Battle screen phases, as the committed flag word asks for them.
enum E_BATTLE_PHASE : int32_t {
  kBattlePhasePlay = 0,
  kBattlePhaseBriefing = 1,
  kBattlePhasePause = 2,
  kBattlePhaseLoading = 3,
  kBattlePhaseMovie = 4,
  kBattlePhaseRestart = 5,
};

// The state's image in the interim save, at the start of the battle rules' section.
struct S_GAME_MODE_IMAGE {
  uint32_t m_dwFlags;
  uint32_t m_dwSetRequests;
  uint32_t m_dwClearRequests;
  int32_t m_nStage;
  int32_t m_nScenario;
  int32_t m_nDifficulty;
  int32_t m_nLevel;
  uint32_t m_dwFrame;
  uint32_t m_dwTimeLimit;
  int32_t m_nOutcome;
  int32_t m_nSavesLeft;
};
static_assert(sizeof(S_GAME_MODE_IMAGE) == 44);
static_assert(offsetof(S_GAME_MODE_IMAGE, m_nStage) == 12);
static_assert(offsetof(S_GAME_MODE_IMAGE, m_dwFrame) == 28);
static_assert(offsetof(S_GAME_MODE_IMAGE, m_nSavesLeft) == 40);
// Where the image lies in the interim save's battle rules section.
constexpr uint32_t kGameModeImageOffset = 0;

class CGameModeState {
 public:
  // Every field 0 except the time limit (324,000) and the outcome (undecided).
  CGameModeState() = default;
  CGameModeState(const CGameModeState&) = delete;
  CGameModeState& operator=(const CGameModeState&) = delete;

  // Set-up at the battle screen's initialisation. Resume: the interim save's image from
  // the game data, with every value that indexes something put in range, the pause,
  // stage-loaded and time-stop bits dropped and the resume and set-up bits added. New:
  // the stage, scenario, difficulty, mode and players of the game flow, a fresh clock
  // and outcome, the saves of the difficulty.
  void BeginBattle(bool bResume, bool bDemo);

  // Once a frame: applies the posted requests (a bit asked both set and clear ends
  // clear), drops a pause asked while a demo, the battle's end, a movie, a time stop or
  // an opening view runs, and keeps the word as it was before.
  void CommitRequests();
  // The phase the committed word asks for.
  E_BATTLE_PHASE GetRequestedPhase() const;

  // Requests for the next commit.
  void PostSetRequest(uint32_t dwBits);
  void PostClearRequest(uint32_t dwBits);
  // Direct changes, for the owners of a step.
  void SetFlagBits(uint32_t dwBits);
  void ClearFlagBits(uint32_t dwBits);
  uint32_t GetFlags() const;
  // True when any of the bits is set.
  bool TestFlags(uint32_t dwBits) const { return (GetFlags() & dwBits) != 0; }
  uint32_t GetSetRequests() const;
  uint32_t GetClearRequests() const;

  // The battle clock, once a play frame: it advances unless every computer officer is
  // halted, and calls the time-up whenever it stands at or past the limit.
  void AdvanceBattleClock();
  // The battle is decided with a code: requests the battle-over bit and keeps the
  // smaller of the stored and the new code.
  void DecideOutcome(int32_t nCode);

  // The restart of a battle from the pause menu keeps everything but the clock and the
  // outcome; the stage is unloaded and set up again between the two halves.
  void BeginRestart();
  void EndRestart();

  // The interim save: one save used up (never below 0, never from unlimited), then the
  // image written.
  void CaptureForInterimSave(S_GAME_MODE_IMAGE* pImage);
  void WriteImage(S_GAME_MODE_IMAGE* pImage) const;
  // Takes an image read from a save file: stage 0 to 22, scenario 0 to 49, difficulty 0
  // to 4, level 0 to 5, outcome 0 to 5 and saves 0 to 4 clamped, bits 23 to 31 cleared.
  void ReadImage(const S_GAME_MODE_IMAGE& image);

  uint32_t m_dwFlags = 0;
  uint32_t m_dwSetRequests = 0;
  uint32_t m_dwClearRequests = 0;
  uint32_t m_dwPrevFlags = 0;  // the word before the last commit
  int32_t m_nStage = 0;        // 0 to 22
  int32_t m_nScenario = 0;     // 0 to 49
  int32_t m_nDifficulty = 0;   // 0 to 4
  int32_t m_nLevel = 0;        // 0 to 5
  uint32_t m_dwFrame = 0;      // frames of play
  uint32_t m_dwTimeLimit = kDefaultTimeLimit;
  int32_t m_nOutcome = kOutcomeUndecided;  // 0 to 4 once decided; the smaller code wins
  int32_t m_nSavesLeft = 0;    // 4: unlimited
};

// The one game-mode state, built on first use.
CGameModeState& GetGameModeState();

// For a loaded save holding a valid interim save: the name of the first value of the
// saved image that a resumed battle uses as an index or a mode (stage, scenario,
// difficulty, level, outcome, saves left) and that lies outside its range; null when
// there is none.
const char* FindGameModeImageValueOutOfRange(const S_GAME_MODE_IMAGE& image);

// Interim saves by difficulty 0 to 4; 0 for other values.
int32_t GetInterimSavesForDifficulty(int32_t nDifficulty);
// The free-mode battle level of a scenario 0 to 49; 0 for other values.
int32_t GetFreeModeLevel(int32_t nScenario);
