// The effect layer through 600 frames of the crowd battle on the main thread: the
// officers' action effects, the projectiles' records and the instances' particles all
// run to the end, and ending the battle's effects gives the heaps back.
#include "tests/effect/effect_layer_battle_fixture.h"

namespace effect_test {
namespace {

TEST_F(EffectLayerBattleTest, CrowdBattleRunsItsFramesAndGivesTheHeapsBack) {
  ASSERT_EQ(m_pHub->GetFlags() & kEffectHubChannels, 0u);
  RunBattleAndCheck();
}

}  // namespace
}  // namespace effect_test
