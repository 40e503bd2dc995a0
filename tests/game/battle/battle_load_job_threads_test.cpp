// The battle load on its job thread while this thread serves the hand-overs and reads
// the progress, as the loading screen does (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <algorithm>

#include "app/loading_progress.h"
#include "game/battle/battle_setup_screen.h"
#include "tests/game/battle/battle_load_fixture.h"

namespace battle_load_test {
namespace {

TEST_F(BattleLoadTest, TheLoadRunsBesideTheServingThreadWithoutRaces) {
  RunLoad();
  EXPECT_FALSE(GetBattleScreenObjects().bFailed);
  EXPECT_EQ(GetLoadingProgress(), kLoadingProgressComplete);
  EXPECT_TRUE(std::is_sorted(m_aSeenProgress.begin(), m_aSeenProgress.end()));
  EXPECT_EQ(m_dwForeignCalls, 0u);
  FreeLoadedBattle();
  ExpectBaseline("after the tear-down");
}

}  // namespace
}  // namespace battle_load_test
