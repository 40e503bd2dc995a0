// The spawn budget of one effect, the scope that makes a thread's spawns count against
// it, and the share of a frame's tries among many effects.
#include "engine/effect/object/effect_spawn_budget.h"

#include <cstring>

#include "engine/effect/object/effect_share_level.h"

namespace zeb2 {

namespace {
thread_local S_EFFECT_SPAWN_BUDGET* t_pBudget = nullptr;
}  // namespace

uint32_t S_EFFECT_SPAWN_BUDGET::GetWant() const {
  if (byStepped == 0 || byStepRanOut != 0) return kEffectSpawnsPerUpdate;
  const uint64_t nWant = uint64_t{dwStepSpent} * 2 + kEffectSpawnWantMargin;
  return nWant < kEffectSpawnsPerUpdate ? static_cast<uint32_t>(nWant) : kEffectSpawnsPerUpdate;
}

// --- the share of a frame ----------------------------------------------------------------------

void CEffectSpawnShare::Clear() {
  // Only the counts up to the largest want added can be other than 0.
  std::memset(m_adwWanting, 0, sizeof m_adwWanting[0] * (size_t{m_dwMostWant} + 1));
  m_dwMostWant = 0;
  m_nWantTotal = 0;
  m_dwEffects = 0;
  m_dwLevel = kEffectSpawnsPerUpdate;
  m_bShort = false;
}

void CEffectSpawnShare::Add(uint32_t dwWant) {
  if (dwWant > kEffectSpawnsPerUpdate) dwWant = kEffectSpawnsPerUpdate;
  ++m_adwWanting[dwWant];
  if (dwWant > m_dwMostWant) m_dwMostWant = dwWant;
  m_nWantTotal += dwWant;
  ++m_dwEffects;
}

void CEffectSpawnShare::Decide(uint64_t nRoom) {
  m_bShort = m_nWantTotal > nRoom;
  if (m_bShort) {
    m_dwLevel = static_cast<uint32_t>(EffectShareCutLevel(nRoom, kEffectSpawnsPerUpdate, [&](auto&& f) {
      for (uint32_t dwWant = 0; dwWant <= m_dwMostWant; ++dwWant) {
        if (m_adwWanting[dwWant] != 0) f(dwWant, m_adwWanting[dwWant]);
      }
    }));
    return;
  }
  // The highest floor F at which the shares max(want, F) fit. The sum grows with F by
  // the number of wants below F.
  uint64_t nAtFloor = m_nWantTotal;
  uint64_t nBelow = 0;  // wants below the floor
  uint32_t dwFloor = 0;
  while (dwFloor < kEffectSpawnsPerUpdate) {
    nBelow += m_adwWanting[dwFloor];
    if (nAtFloor + nBelow > nRoom) break;
    nAtFloor += nBelow;
    ++dwFloor;
  }
  m_dwLevel = dwFloor;
}

uint32_t CEffectSpawnShare::GetShare(uint32_t dwWant) const {
  if (dwWant > kEffectSpawnsPerUpdate) dwWant = kEffectSpawnsPerUpdate;
  if (m_bShort) return dwWant < m_dwLevel ? dwWant : m_dwLevel;
  return dwWant > m_dwLevel ? dwWant : m_dwLevel;
}

// --- the scope ---------------------------------------------------------------------------------

CEffectSpawnBudgetScope::CEffectSpawnBudgetScope(S_EFFECT_SPAWN_BUDGET* pBudget) : m_pPrevious(t_pBudget) {
  t_pBudget = pBudget;
}

CEffectSpawnBudgetScope::~CEffectSpawnBudgetScope() { t_pBudget = m_pPrevious; }

bool EffectSpawnBudgetHasRoom() {
  S_EFFECT_SPAWN_BUDGET* p = t_pBudget;
  if (p == nullptr || p->dwLeft > 0) return true;
  p->byRefused = 1;
  return false;
}

void EffectSpawnBudgetSpend(uint32_t n) {
  S_EFFECT_SPAWN_BUDGET* p = t_pBudget;
  if (p == nullptr) return;
  const uint32_t dwTaken = n < p->dwLeft ? n : p->dwLeft;
  if (dwTaken < n) p->byRefused = 1;
  p->dwLeft -= dwTaken;
  p->dwSpent += dwTaken;
}

void EffectSpawnBudgetNoteRefused() {
  if (S_EFFECT_SPAWN_BUDGET* p = t_pBudget) p->byRefused = 1;
}

S_EFFECT_SPAWN_BUDGET* EffectSpawnBudgetInScope() { return t_pBudget; }

}  // namespace zeb2
