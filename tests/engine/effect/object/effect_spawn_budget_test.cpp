// The spawn budget of an effect: tries count against the scope open on the thread and
// no further than it has left; a scope gives the one it replaced back; an allowance is
// clamped to the effect's own bound and shrinks what is left at once; an update starts
// afresh. Without a scope nothing counts and nothing is refused.
#include "engine/effect/object/effect_spawn_budget.h"

#include <gtest/gtest.h>

#include <thread>

namespace zeb2 {
namespace {

TEST(EffectSpawnBudget, CountsAgainstTheOpenScopeOnly) {
  EXPECT_EQ(EffectSpawnBudgetInScope(), nullptr);
  EXPECT_TRUE(EffectSpawnBudgetHasRoom());
  EffectSpawnBudgetSpend(5);  // nothing to count against

  S_EFFECT_SPAWN_BUDGET outer;
  outer.SetAllowance(10);
  outer.Renew();
  {
    CEffectSpawnBudgetScope scope(&outer);
    EffectSpawnBudgetSpend(4);
    EXPECT_EQ(outer.dwLeft, 6u);
    S_EFFECT_SPAWN_BUDGET inner;
    inner.SetAllowance(2);
    inner.Renew();
    {
      CEffectSpawnBudgetScope nested(&inner);
      EffectSpawnBudgetSpend(7);
      EXPECT_EQ(inner.dwLeft, 0u);
      EXPECT_EQ(inner.dwSpent, 2u) << "no further than it had left";
      EXPECT_FALSE(EffectSpawnBudgetHasRoom());
      // Another thread's spawns count against its own scope, not this one.
      std::thread([] {
        EXPECT_EQ(EffectSpawnBudgetInScope(), nullptr);
        EXPECT_TRUE(EffectSpawnBudgetHasRoom());
      }).join();
    }
    EXPECT_EQ(EffectSpawnBudgetInScope(), &outer);
    EXPECT_TRUE(EffectSpawnBudgetHasRoom());
    EffectSpawnBudgetSpend(6);
    EXPECT_FALSE(EffectSpawnBudgetHasRoom());
    EXPECT_EQ(outer.dwSpent, 10u);
  }
  EXPECT_EQ(EffectSpawnBudgetInScope(), nullptr);
}

TEST(EffectSpawnBudget, AnAllowanceIsClampedAndTakesHoldAtOnce) {
  S_EFFECT_SPAWN_BUDGET budget;
  EXPECT_EQ(budget.dwLeft, kEffectSpawnsPerUpdate);
  budget.SetAllowance(kEffectSpawnsPerUpdate + 1);
  EXPECT_EQ(budget.dwAllowance, kEffectSpawnsPerUpdate);
  budget.SetAllowance(100);
  EXPECT_EQ(budget.dwLeft, 100u) << "what is left shrinks to the new allowance";
  {
    CEffectSpawnBudgetScope scope(&budget);
    EffectSpawnBudgetSpend(30);
  }
  budget.SetAllowance(200);
  EXPECT_EQ(budget.dwLeft, 70u) << "a larger allowance waits for the next update";
  budget.Renew();
  EXPECT_EQ(budget.dwLeft, 200u);
  EXPECT_EQ(budget.dwSpent, 0u);
}

}  // namespace
}  // namespace zeb2
