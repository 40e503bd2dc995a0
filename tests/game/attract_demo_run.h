// A run of the whole game in this process, entered at the attract loop's demo step:
// the real start-up on the sample game data (the game entry's wiring, its game
// systems, its flow driver), the state machine from state 0 with the attract step of
// a one- or two-player demo battle, then the background job's stop and the complete
// shut-down, as the executable runs them. The demo battle's row is chosen by the test.
//
// The battle screen is watched through its step table: the helper wraps the real
// steps (they still run) to note the set-up, start, battle frames and tear-down, the
// routine's result, and the heaps' counts at the battle's edges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace game_test {

// What the heaps hold at one moment: the block heap's blocks in use and free bytes,
// and the engine allocators' blocks and bytes in use (the engine system's, and the
// block heap's engine and medium allocators).
struct SHeapCounts {
  bool bValid = false;  // false: not taken (the moment never came)
  uint32_t dwGameHeapBlocks = 0;
  uint32_t dwGameHeapFreeBytes = 0;
  int32_t nSystemBlocks = 0;
  uint32_t dwSystemUsed = 0;
  int32_t nEngineBlocks = 0;
  uint32_t dwEngineUsed = 0;
  int32_t nMediumBlocks = 0;
  uint32_t dwMediumUsed = 0;
  bool operator==(const SHeapCounts&) const = default;
};
std::string Describe(const SHeapCounts& counts);

struct SAttractDemoOptions {
  // Presented frames after which the window is asked to close and the question is
  // answered Yes (the headless script's frame limit); 0: none.
  uint32_t dwFrameLimit = 0;
  // The heaps are counted at this battle frame and dwSteadyFrames later (0: not).
  uint32_t dwSteadyFrom = 0;
  uint32_t dwSteadyFrames = 600;
  // After this many battle frames the window is asked to close and the question is
  // answered Yes, as the frame limit does (0: not).
  uint32_t dwQuitAfterBattleFrames = 0;
  // With a folder, the picture is drawn with OpenGL offscreen for the battle frames
  // listed alone (every other frame of the run is drawn headless only) and each is
  // written there as "battle_frame_<frame>.png" (empty: the headless device alone).
  std::filesystem::path dirScreenshots;
  std::vector<uint32_t> adwPictureFrames;
  // The display option's view distance for the run (0 far, which draws the cloud
  // backdrop; 1 middle; 2 near); -1: as the game data holds it.
  int32_t iViewDistance = -1;
  // Called on the main thread right before the battle screen's set-up step (empty:
  // nothing).
  std::function<void()> atBattleSetup;
  // Called on the main thread right after the battle's start step, with the battle
  // loaded and its actors placed (empty: nothing).
  std::function<void()> atBattleStart;
  // Called on the main thread at the end of every battle frame's rules (catch-up frames
  // included), with the count of battle frames run so far, this one included (empty:
  // nothing).
  std::function<void(uint32_t dwFrame)> atBattleFrame;
  // A folder the sample game data was written into already, which the run uses as it
  // is (empty: the run writes the data into a folder of its own).
  std::filesystem::path dirData;
  // False: the battle's draw step is left out (the frame loop still clears and presents).
  bool bDrawBattle = true;
  // When set, the started game runs this instead of its state machine (the attract step
  // and the demo row are then not used): a test enters the screen it wants, a battle
  // routine of its own making, say. The battle screen is watched all the same.
  std::function<void()> play;
  // false: every battle frame is drawn. true: only the frames of the steady window (and
  // a few before it) and the pictured frames are; every other battle frame runs its
  // update alone, as a frame whose picture the battle's catch-up leaves out.
  bool bDrawOnlyWatchedFrames = false;
  // The frames the battle's update phase after dwPhase others finds owed (the frame
  // timer's lag): 2 or more run as one catch-up, whose frames before the last are
  // neither prepared for drawing nor drawn, as after a slow frame in the game; 0 or 1
  // one frame, on time. Empty: every update on time, so that a run presents the same
  // battle frames however its threads were scheduled.
  std::function<uint32_t(uint32_t dwPhase)> framesOwed;
  // After battle frame dwClockForwardAt the battle clock (frames of play) is set forward
  // to dwClockForwardTo, so that what comes at a time of the battle (the demo's end after
  // its minute) comes without running every frame before it (0: never).
  uint32_t dwClockForwardAt = 0;
  uint32_t dwClockForwardTo = 0;
  // A folder holding the sample game data written before with WriteSampleGameData:
  // the run copies it rather than writing it afresh (empty: written for the run).
  std::filesystem::path dirSampleData;
};

struct SAttractDemoRun {
  bool bStarted = false;
  std::string sStopReason;  // empty when the state machine ended normally
  int32_t iFailedKind = -1;
  // What the executable's entry would exit with: 2 when the machine stopped at a
  // missing screen, 0 otherwise.
  int nExitCode = -1;
  // The game flow as the demo step left it.
  int32_t iMode = -1;
  int32_t iScenario = -1;
  int32_t iStage = -1;
  int32_t iDifficulty = -1;
  int32_t iPlayers = 0;
  int32_t aiCharacterId[2] = {-1, -1};
  uint32_t dwSeedCopy = 0;
  std::vector<std::string> log;  // the application's step log

  // The battle screen: its steps in order ("set-up", "set-up failed", "start",
  // "tear-down"), the routine's result at its release (-1: no battle), the battle
  // frames run (battle-phase updates) and the frames presented in the whole run.
  std::vector<std::string> battleSteps;
  int32_t iBattleResult = -1;
  bool bBattleWon = false;
  uint32_t dwBattleFrames = 0;
  uint32_t dwPresented = 0;
  uint32_t dwPresentedAtStart = 0;  // frames presented before the battle phase began
  // The battle clock (game-mode frame counter) and the demo state at the release.
  uint32_t dwBattleClock = 0;
  uint32_t dwBattleClockForwarded = 0;  // the battle clock before it was set forward (0: not)
  int32_t nDemoState = -1;
  uint32_t dwScreenshotsWritten = 0;
  std::vector<std::filesystem::path> pictures;  // the pictures written, in frame order
  // The heaps before the set-up, once the battle started, right before the tear-down,
  // after it, and over the steady window.
  SHeapCounts heapBeforeSetup;
  SHeapCounts heapAtStart;
  SHeapCounts heapBeforeTeardown;
  SHeapCounts heapAfterTeardown;
  SHeapCounts heapSteadyFrom;
  SHeapCounts heapSteadyTo;
  std::string sGameHeapCheck;  // empty while the block heap's structure is sound

  // After the shut-down: what was left of the engine, the devices and the window.
  bool bEngineLeft = true;
  bool bGraphicsDeviceLeft = true;
  bool bSoundDeviceLeft = true;
  uint32_t dwGfxObjectsLeft = 0;
  int32_t nSoundObjectsLeft = 0;
  bool bWindowLeft = true;
  bool bHeapRegionLeft = true;
};

// Writes the sample game data into a folder of its own under dirTemp and runs the game
// there, entering the attract loop at step iAttractStep (1: one-player demo, 2:
// two-player demo) with demo row byDemoRow (0 to 14) on top of the deck. Leaves the
// process as it found it (working folder, registries, game data, battle steps).
SAttractDemoRun RunAttractDemoStep(const std::filesystem::path& dirTemp, int32_t iAttractStep, uint8_t byDemoRow,
                                   const SAttractDemoOptions& options = {});

// The same run with options.play in place of the state machine.
SAttractDemoRun RunSampleGame(const std::filesystem::path& dirTemp, const SAttractDemoOptions& options);

}  // namespace game_test
