// Replays of the sample battle (scenario 0 on stage 0) in a whole game, with a digest of
// every battle frame (battle_digest.h): the battle screen entered directly, as the
// attract loop's demo step enters it for the demo battle (the computer drives the
// player's officer) or as a free-mode game does for a one-player battle (player 1's
// keys from a script). A run chooses the game generator's seed, the model workers and
// their finishing order, may capture the interim save after a frame, and may resume a
// captured battle in a new battle screen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/save/interim_save.h"
#include "tests/game/battle_digest.h"

namespace game_test {

// A key of player 1's keyboard pressed or let go after a battle frame: the battle frame
// after it is the first to see the change.
struct SPadStep {
  uint32_t dwFrame;
  uint8_t byScanCode;
  bool bDown;
};

// Player 1's default keyboard keys.
inline constexpr uint8_t kKeyForward = 0x11;   // W
inline constexpr uint8_t kKeyBack = 0x1F;      // S
inline constexpr uint8_t kKeyLeft = 0x1E;      // A
inline constexpr uint8_t kKeyRight = 0x20;     // D
inline constexpr uint8_t kKeyCallHorse = 0x35;  // /
inline constexpr uint8_t kKeyJump = 0x32;      // M
inline constexpr uint8_t kKeyAttack = 0x24;    // J
inline constexpr uint8_t kKeyPowerAttack = 0x17;  // I

// A battle captured after a frame: the interim save as the pause menu's save writes
// it, and what a resume cannot get from it, as it was then.
struct SResumePoint {
  SResumePoint() = default;
  SResumePoint(SResumePoint&&) = default;
  SResumePoint& operator=(SResumePoint&&) = default;
  uint32_t dwFrame = 0;
  std::unique_ptr<CInterimSave> pSave;
  uint32_t dwRandomSeed = 0;
  uint16_t wGuardCounter = 0;
};

struct SBattleReplaySpec {
  // True: the demo battle; false: a one-player free-mode battle driven by the keys.
  bool bDemo = true;
  // Player 1's character: a demo character of the sample data (character 1 may jump).
  int32_t iCharacter = 1;
  // Player 2's character in a demo battle of two players (41: one player).
  int32_t iCharacter2 = 41;
  // The game generator's seed, set right before the battle's set-up.
  uint32_t dwSeed = 0x0BA77E15;
  // The battle's difficulty, 0 to 4 (a fresh battle's; a resumed one keeps its save's).
  int32_t iDifficulty = 0;
  // Battle frames to run (the run then quits the game), and digests to take.
  uint32_t dwFrames = 3600;
  // Model channels with a worker of their own (0: the design's four) and cloth workers
  // (0: four); with bShuffle every model worker waits a seeded random while before each
  // record, so that the workers finish in a different order every frame.
  uint32_t dwModelWorkers = 0;
  uint32_t dwClothWorkers = 0;
  bool bShuffle = false;
  uint32_t dwShuffleSeed = 1;
  std::vector<SPadStep> keys;
  // Capture the interim save after these battle frames, as the pause menu's save would.
  std::vector<uint32_t> captureAt;
  // Resume this capture instead of starting the battle afresh (null: a fresh battle).
  const SResumePoint* pResume = nullptr;
  // A loading screen that draws from the game generator on every frame it shows, and a
  // load that takes a while (its job sleeps after each step).
  bool bLoadingScreenDraws = false;
  bool bSlowLoad = false;
  // False: no picture (the battle's draw step is left out).
  bool bDraw = false;
  // When set, the frames owed when the update after dwPhase update phases begins: 2 or
  // more run as one catch-up, as after a slow frame (empty: every frame on time).
  std::function<uint32_t(uint32_t dwPhase)> framesOwed;
  // A folder holding game data written before (empty: the sample game data).
  std::filesystem::path dirData;
  // Digests to take (false: only the run's frames are counted).
  bool bDigest = true;
  // With bDigest: only the counters are kept, not each frame's digest (the capture of
  // the battle's state a digest takes costs more than the frame).
  bool bCountersOnly = false;
  // Called at the end of each battle frame up to dwFrames, with its number (empty:
  // nothing), to watch what the battle does.
  std::function<void(uint32_t dwFrame)> atFrame;
};

struct SBattleReplay {
  bool bStarted = false;
  uint32_t dwBattleFrames = 0;
  std::string sStopReason;
  // The digests of frames 1 to dwFrames (of a resumed battle: its start, as battle frame
  // dwFrame, then dwFrame + 1 onwards).
  std::unique_ptr<CBattleDigest> pDigest = std::make_unique<CBattleDigest>();
  std::vector<SResumePoint> captured;  // in the order of spec.captureAt
  // The resumed battle's own capture before its first frame (with spec.pResume).
  std::unique_ptr<CInterimSave> pResumedStart;
  uint32_t dwSeedAtFirstFrame = 0;  // the generator's seed right before battle frame 1
  double fSeconds = 0.0;            // the real time the whole run took
  double fBattleSeconds = 0.0;      // of it, from the battle's start to its last frame
};

SBattleReplay RunBattleReplay(const std::filesystem::path& dirTemp, const SBattleReplaySpec& spec);

}  // namespace game_test
