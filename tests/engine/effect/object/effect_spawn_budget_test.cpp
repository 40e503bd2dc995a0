// The spawn budget of an effect: tries count against the scope open on the thread and
// no further than it has left; a scope gives the one it replaced back; an allowance is
// clamped to the effect's own bound and shrinks what is left at once; an update starts
// afresh. Without a scope nothing counts and nothing is refused. What a step asked makes
// the effect's want for the next, and the share of a frame among many effects gives
// every want while they fit and cuts the largest first once they do not.
#include "engine/effect/object/effect_spawn_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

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

// A step's tries make the next step's want: the whole bound before a first step and
// after a step that ran out, else twice the tries and the margin. The spawns outside a
// step take the room they are given, never more than the bound leaves.
TEST(EffectSpawnBudget, AStepsTriesMakeTheNextWantAndARoomStaysInTheBound) {
  S_EFFECT_SPAWN_BUDGET budget;
  EXPECT_EQ(budget.GetWant(), kEffectSpawnsPerUpdate) << "no step yet";
  const auto step = [&](uint32_t dwAllowance, uint32_t dwTries) {
    budget.SetAllowance(dwAllowance);
    budget.Renew();
    CEffectSpawnBudgetScope scope(&budget);
    EffectSpawnBudgetSpend(dwTries);
    budget.EndStep();
  };
  step(1000, 10);
  EXPECT_EQ(budget.GetWant(), 2 * 10 + kEffectSpawnWantMargin);
  step(1000, 3000);
  EXPECT_EQ(budget.GetWant(), kEffectSpawnsPerUpdate) << "ran out at 1000";
  step(kEffectSpawnsPerUpdate, 3000);
  EXPECT_EQ(budget.GetWant(), kEffectSpawnsPerUpdate) << "twice 3000 passes the bound";
  step(1000, 0);
  EXPECT_EQ(budget.GetWant(), kEffectSpawnWantMargin);
  budget.Forget();
  EXPECT_EQ(budget.GetWant(), kEffectSpawnsPerUpdate) << "a reset effect has no last step";

  step(1000, 1000);
  budget.SetRoom(500);
  EXPECT_EQ(budget.dwLeft, 500u);
  {
    CEffectSpawnBudgetScope scope(&budget);
    EffectSpawnBudgetSpend(200);
  }
  EXPECT_EQ(budget.dwRoom - budget.dwLeft, 200u) << "what the room's spawns took";
  budget.SetRoom(kEffectSpawnsPerUpdate);
  EXPECT_EQ(budget.dwLeft, kEffectSpawnsPerUpdate - 1200) << "what the bound leaves since the step began";
}

// Shares of one frame, each case its wants, its room and the shares expected. While the
// wants fit, each effect gets at least its want and the rest raises the smallest shares
// to one floor (at most the effect's bound); once they pass the room, every want above
// one level is cut to it, the smaller ones kept whole.
TEST(EffectSpawnShare, WantsThatFitAreGivenAndTheLargestAreCutFirst) {
  constexpr uint32_t B = kEffectSpawnsPerUpdate;
  struct SCase {
    const char* pszName;
    std::vector<uint32_t> wants;
    uint64_t nRoom;
    std::vector<uint32_t> shares;
    bool bShort;
  };
  const SCase kCases[] = {
      {"FewEffectsEachGetTheirBound", {64, 4096, 0}, 65536, {B, B, B}, false},
      {"TheRestRaisesTheSmallestToOneFloor", {64, 1000, 64, 64}, 1600, {200, 1000, 200, 200}, false},
      {"WantsExactlyFitting", {100, 200, 300}, 600, {100, 200, 300}, false},
      {"TheLargestAreCutToOneLevel", {4096, 10, 4096, 3000, 66}, 6000, {1974, 10, 1974, 1974, 66}, true},
      {"ASmallWantIsCutOnceTheLevelFallsBelowIt", {4096, 50, 4096}, 90, {30, 30, 30}, true},
      {"NoRoomCutsEveryWant", {1, 4096}, 0, {0, 0}, true},
      {"AWantPastTheBoundCountsAsTheBound", {100000, 10}, 100, {90, 10}, true},
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.pszName);
    CEffectSpawnShare share;
    share.Clear();
    for (uint32_t w : c.wants) share.Add(w);
    share.Decide(c.nRoom);
    EXPECT_EQ(share.IsShort(), c.bShort);
    std::vector<uint32_t> shares;
    for (uint32_t w : c.wants) shares.push_back(share.GetShare(w));
    EXPECT_EQ(shares, c.shares);
    const uint64_t nSum = std::accumulate(shares.begin(), shares.end(), uint64_t{0});
    EXPECT_LE(nSum, c.nRoom) << "the shares fit the room";
  }
}

// The frame's shares hold every want of 300 effects asking a few tries each and one
// asking the whole bound, and cut only the one that asks the most once it does not fit;
// the order the wants come in changes nothing.
TEST(EffectSpawnShare, ACrowdOfSmallWantsIsKeptWholeBesideLargeOnes) {
  std::vector<uint32_t> wants(300, 66);
  for (uint32_t i = 0; i < 20; ++i) wants.push_back(kEffectSpawnsPerUpdate);
  CEffectSpawnShare share;
  for (int nOrder = 0; nOrder < 2; ++nOrder) {
    share.Clear();
    for (uint32_t w : wants) share.Add(w);
    share.Decide(65536);
    EXPECT_TRUE(share.IsShort());
    EXPECT_EQ(share.GetShare(66), 66u);
    EXPECT_EQ(share.GetShare(kEffectSpawnsPerUpdate), (65536u - 300u * 66u) / 20u);
    std::reverse(wants.begin(), wants.end());
  }
}

}  // namespace
}  // namespace zeb2
