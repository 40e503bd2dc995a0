// The battle load on the sample battle: the actor tests' battle (sample data and mini
// stage in one archive, battle state set up) with the fixture's own view-set scene
// given back, so the load makes everything it needs itself. The job runs while this
// thread serves its device hand-overs the way the loading screen does.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/actor/battle_frame_fixture.h"

namespace battle_load_test {

class BattleLoadTest : public actor_test::BattleFrameTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts LoadBattleJob (with the AI world the set-up makes) and serves it until it is
  // done. The progress read on each served frame goes into m_aSeenProgress, the
  // progress after each step into m_anStepProgress (0 for a step that did not end).
  void RunLoad();
  // What the tear-down frees of the load's objects, in its order (the AI world too).
  void FreeLoadedBattle();
  // Game heap, engine allocator, device allocator and device objects as SetUp left them.
  void ExpectBaseline(const std::string& context) const;

  std::vector<int32_t> m_aSeenProgress;
  std::array<int32_t, 16> m_anStepProgress{};
  uint32_t m_dwForeignCalls = 0;

 private:
  uint32_t m_dwBaseHeap = 0;
  size_t m_nBaseEngine = 0;
  uint32_t m_dwBaseDevice = 0;
  uint32_t m_dwBaseObjects = 0;
};

// The step hook's state: the step at which the job asks itself to stop (0: none), the
// step after which it takes every free block of the game heap (0: none).
struct S_LOAD_SCRIPT {
  int32_t nStopAfter = 0;
  int32_t nHogAfter = 0;
};
S_LOAD_SCRIPT& LoadScript();
// Gives back what the hog took.
void FreeHog();

}  // namespace battle_load_test
