// A run of the whole game in this process, entered at the attract loop's demo step:
// the real start-up on the sample game data (the game entry's wiring, its game
// systems, its flow driver), the state machine from state 0 with the attract step of
// a one- or two-player demo battle, then the background job's stop and the complete
// shut-down, as the executable runs them. The demo battle's row is chosen by the test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace game_test {

struct SAttractDemoRun {
  bool bStarted = false;
  std::string sStopReason;  // empty when the state machine ended normally
  int32_t iFailedKind = -1;
  // The game flow as the demo step left it.
  int32_t iMode = -1;
  int32_t iScenario = -1;
  int32_t iStage = -1;
  int32_t iDifficulty = -1;
  int32_t iPlayers = 0;
  int32_t aiCharacterId[2] = {-1, -1};
  uint32_t dwSeedCopy = 0;
  std::vector<std::string> log;  // the application's step log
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
// process as it found it (working folder, registries, game data).
SAttractDemoRun RunAttractDemoStep(const std::filesystem::path& dirTemp, int32_t iAttractStep, uint8_t byDemoRow);

}  // namespace game_test
