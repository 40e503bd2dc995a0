// The spawn budget of one effect: how many spawn tries all of its units, spawn links,
// emitters and sub-emitters may take together between two of its updates. A unit
// bounds its own tries (kEffectUnitSpawnsPerStep), but an effect may hold many units,
// each fed by its own links, so only a count over the whole effect keeps the work of
// one update from growing with the effect's records.
//
// The effect opens a scope over its budget around every operation that may spawn (its
// step, bursts, spawns at given places, element commands); the spawn paths of the units
// count against the budget of the scope open on their thread. Each effect's step runs on
// one thread at a time, so the count never depends on which worker runs it. Spawns
// outside any scope (a unit driven on its own) are bounded by their unit alone.
#pragma once

#include <cstdint>

namespace zeb2 {

// The tries one effect takes between two updates unless its holder allows fewer. The
// sample effects spawn a few dozen particles a step into units of at most 96, and a
// burst of a few batches on top; a release build takes well under a millisecond for
// this many tries of the cheapest particles.
constexpr uint32_t kEffectSpawnsPerUpdate = 4096;

struct S_EFFECT_SPAWN_BUDGET {
  // What each update starts with (at most kEffectSpawnsPerUpdate).
  uint32_t dwAllowance = kEffectSpawnsPerUpdate;
  // Tries left until the next update.
  uint32_t dwLeft = kEffectSpawnsPerUpdate;
  // Tries counted against the budget since the last update (at most what it allowed).
  uint32_t dwSpent = 0;

  // The start of an update: the allowance afresh.
  void Renew() {
    dwLeft = dwAllowance;
    dwSpent = 0;
  }
  // A new allowance from the next update on (clamped to kEffectSpawnsPerUpdate); what
  // is left now shrinks to it.
  void SetAllowance(uint32_t n) {
    dwAllowance = n < kEffectSpawnsPerUpdate ? n : kEffectSpawnsPerUpdate;
    if (dwLeft > dwAllowance) dwLeft = dwAllowance;
  }
};

// Spawns on this thread count against pBudget while the scope lives (null: none); the
// scope it replaces comes back at its end.
class CEffectSpawnBudgetScope {
 public:
  explicit CEffectSpawnBudgetScope(S_EFFECT_SPAWN_BUDGET* pBudget);
  ~CEffectSpawnBudgetScope();
  CEffectSpawnBudgetScope(const CEffectSpawnBudgetScope&) = delete;
  CEffectSpawnBudgetScope& operator=(const CEffectSpawnBudgetScope&) = delete;

 private:
  S_EFFECT_SPAWN_BUDGET* m_pPrevious;
};

// Whether the budget of the open scope has a try left (true without a scope).
bool EffectSpawnBudgetHasRoom();
// Counts n tries against the open scope's budget, as many as it has left (nothing
// without a scope).
void EffectSpawnBudgetSpend(uint32_t n);
// The budget of the open scope, or null.
S_EFFECT_SPAWN_BUDGET* EffectSpawnBudgetInScope();

}  // namespace zeb2
