// The effect layer through 600 frames of the crowd battle with both effect workers
// running the instances: the same work as on the main thread, and the heaps given back.
#include "tests/effect/effect_layer_battle_fixture.h"

namespace effect_test {
namespace {

TEST_F(EffectLayerBattleTest, CrowdBattleRunsItsFramesOnTheEffectWorkers) {
  ASSERT_TRUE(m_pHub->CreateChannels());
  m_pHub->SetFlags(m_pHub->GetFlags() | kEffectHubChannels);
  // The workers' channels are the hub's for good; the battle's effects are counted from here.
  m_Start = TakeCounts();
  RunBattleAndCheck();
}

}  // namespace
}  // namespace effect_test
