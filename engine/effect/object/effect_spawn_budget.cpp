// The spawn budget of one effect and the scope that makes a thread's spawns count
// against it.
#include "engine/effect/object/effect_spawn_budget.h"

namespace zeb2 {

namespace {
thread_local S_EFFECT_SPAWN_BUDGET* t_pBudget = nullptr;
}  // namespace

CEffectSpawnBudgetScope::CEffectSpawnBudgetScope(S_EFFECT_SPAWN_BUDGET* pBudget) : m_pPrevious(t_pBudget) {
  t_pBudget = pBudget;
}

CEffectSpawnBudgetScope::~CEffectSpawnBudgetScope() { t_pBudget = m_pPrevious; }

bool EffectSpawnBudgetHasRoom() { return t_pBudget == nullptr || t_pBudget->dwLeft > 0; }

void EffectSpawnBudgetSpend(uint32_t n) {
  S_EFFECT_SPAWN_BUDGET* p = t_pBudget;
  if (p == nullptr) return;
  const uint32_t dwTaken = n < p->dwLeft ? n : p->dwLeft;
  p->dwLeft -= dwTaken;
  p->dwSpent += dwTaken;
}

S_EFFECT_SPAWN_BUDGET* EffectSpawnBudgetInScope() { return t_pBudget; }

}  // namespace zeb2
