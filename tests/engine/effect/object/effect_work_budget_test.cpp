// The work budget of an effect: terms count against the scope open on the thread and
// are given only while they are left; what is cut is noted (for the update and for the
// holder until it collects it); an allowance is clamped to the effect's own bound and
// shrinks what is left at once; an update starts afresh. Without a scope nothing counts
// and nothing is cut. The costs of an image's records are found by their place in the
// definition.
#include "engine/effect/object/effect_work_budget.h"

#include "engine/effect/object/effect_spawn_budget.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zeb2 {
namespace {

TEST(EffectWorkBudget, GivesWhatIsLeftAndNotesWhatItCuts) {
  S_EFFECT_WORK_BUDGET budget;
  budget.SetAllowance(100);
  budget.Renew();
  EXPECT_TRUE(budget.Take(60, kEffectWorkCutParticles));
  EXPECT_TRUE(budget.Take(40, kEffectWorkCutParticles));
  EXPECT_FALSE(budget.Take(1, kEffectWorkCutTries));
  EXPECT_FALSE(budget.Take(50, kEffectWorkCutParticles));
  EXPECT_EQ(budget.dwLeft, 0u);
  EXPECT_EQ(budget.qwGiven, 100u);
  EXPECT_EQ(budget.qwAsked, 151u);
  EXPECT_EQ(budget.dwCut, kEffectWorkCutTries | kEffectWorkCutParticles);
  EXPECT_EQ(budget.dwCutPieces, 2u);
  // A new update: the allowance afresh, the update's notes cleared, the holder's kept.
  budget.Renew();
  EXPECT_EQ(budget.dwLeft, 100u);
  EXPECT_EQ(budget.qwAsked, 0u);
  EXPECT_EQ(budget.dwCut, 0u);
  EXPECT_EQ(budget.dwCutUntold, kEffectWorkCutTries | kEffectWorkCutParticles);
  EXPECT_EQ(budget.qwCutPiecesUntold, 2u);
  EXPECT_EQ(budget.qwMostAskedUntold, 151u);
  // The demand holds the peak of the asks, a sixteenth less each update after it.
  EXPECT_EQ(budget.qwDemand, 151u);
  EXPECT_EQ(budget.Demand(), 151u);
  EXPECT_TRUE(budget.Take(20, kEffectWorkCutParticles));
  budget.Renew();
  EXPECT_EQ(budget.qwDemand, 151u - 151u / 16);
  EXPECT_FALSE(budget.Take(150, kEffectWorkCutParticles));
  EXPECT_EQ(budget.Demand(), 150u) << "what was asked since, when that is more";
  // Nothing asked costs nothing and is never cut.
  budget.SetAllowance(0);
  EXPECT_TRUE(budget.Take(0, kEffectWorkCutParticles));
  EXPECT_FALSE(budget.Take(1, kEffectWorkCutParticles));
}

TEST(EffectWorkBudget, AnAllowanceIsClampedAndTakesHoldAtOnce) {
  S_EFFECT_WORK_BUDGET budget;
  EXPECT_EQ(budget.dwLeft, kEffectWorkPerUpdate);
  budget.SetAllowance(kEffectWorkPerUpdate + 1);
  EXPECT_EQ(budget.dwAllowance, kEffectWorkPerUpdate);
  EXPECT_TRUE(budget.Take(10, kEffectWorkCutParticles));
  budget.SetAllowance(5);
  EXPECT_EQ(budget.dwLeft, 5u) << "what is left shrinks to the new allowance";
  budget.SetAllowance(1000);
  EXPECT_EQ(budget.dwLeft, 5u) << "and grows only with the next update";
  budget.Renew();
  EXPECT_EQ(budget.dwLeft, 1000u);
}

TEST(EffectWorkBudget, CountsAgainstTheOpenScopeOnly) {
  EXPECT_EQ(EffectWorkBudgetInScope(), nullptr);
  EXPECT_TRUE(EffectWorkTake(1u << 30, kEffectWorkCutParticles)) << "without a scope nothing is cut";
  uint8_t abImage[64] = {};
  const S_EFFECT_RECORD_WORK records[] = {{100, {7, 0, 0}}, {116, {9, 3, 0}}, {200, {1, 0, 0}}};
  const S_EFFECT_DATA_WORK data{abImage, records, 3};
  // The image at file offset 100, 64 bytes: its records at 100 and 116, not the one at 200.
  const S_EFFECT_IMAGE_WORK image = EffectImageWorkOf(&data, 100, 64, abImage);
  EXPECT_EQ(image.dwCount, 2u);
  S_EFFECT_WORK_BUDGET outer;
  outer.SetAllowance(10);
  outer.Renew();
  {
    CEffectWorkScope scope(&outer, &image);
    EXPECT_EQ(EffectRecordWorkInScope(abImage)->adwWork[0], 7u);
    EXPECT_EQ(EffectRecordWorkInScope(abImage + 16)->adwWork[1], 3u);
    EXPECT_EQ(EffectRecordWorkInScope(abImage + 4), nullptr);
    EXPECT_TRUE(EffectWorkTake(4, kEffectWorkCutParticles));
    S_EFFECT_WORK_BUDGET inner;
    inner.SetAllowance(2);
    inner.Renew();
    {
      CEffectWorkScope nested(&inner, nullptr);
      EXPECT_FALSE(EffectWorkTake(3, kEffectWorkCutTries));
      EXPECT_EQ(EffectRecordWorkInScope(abImage), nullptr);
      CEffectParticleWork none(abImage);
      EXPECT_TRUE(none.Take()) << "a record without costs is not counted";
      // Another thread's work counts against its own scope, not this one.
      std::thread([] { EXPECT_EQ(EffectWorkBudgetInScope(), nullptr); }).join();
    }
    EXPECT_EQ(inner.dwCut, kEffectWorkCutTries);
    EXPECT_EQ(EffectWorkBudgetInScope(), &outer);
    // A unit's walk: each particle's step (7 terms) while the budget gives it.
    CEffectParticleWork walk(abImage);
    EXPECT_FALSE(walk.Take());
    EXPECT_EQ(outer.dwCut, kEffectWorkCutParticles);
    EXPECT_EQ(outer.qwGiven, 4u);
  }
  EXPECT_EQ(EffectWorkBudgetInScope(), nullptr);
}

// A try the work budget cuts is one the effect would have taken: its spawn budget notes
// the refusal, so the next step is expected to ask the whole bound rather than the few
// tries the work let it take. A particle's step cut says nothing of tries.
TEST(EffectWorkBudget, ACutTryIsARefusalToTheSpawnBudget) {
  for (const uint32_t dwWhat : {kEffectWorkCutTries, kEffectWorkCutParticles}) {
    SCOPED_TRACE(dwWhat);
    S_EFFECT_SPAWN_BUDGET spawns;
    spawns.Renew();
    S_EFFECT_WORK_BUDGET work;
    work.SetAllowance(10);
    work.Renew();
    {
      CEffectSpawnBudgetScope spawnScope(&spawns);
      CEffectWorkScope workScope(&work, nullptr);
      EffectSpawnBudgetSpend(3);
      EXPECT_TRUE(EffectWorkTake(10, dwWhat));
      EXPECT_FALSE(EffectWorkTake(10, dwWhat));
    }
    spawns.EndStep();
    const bool bTries = dwWhat == kEffectWorkCutTries;
    EXPECT_EQ(spawns.byStepRanOut != 0, bTries);
    EXPECT_EQ(spawns.GetWant(), bTries ? kEffectSpawnsPerUpdate : 2 * 3 + kEffectSpawnWantMargin);
  }
}

}  // namespace
}  // namespace zeb2
