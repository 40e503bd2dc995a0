// A generator of a caller's own for a stretch of code: while the scope lives, the
// calling thread draws from the caller's seed instead of its game generator (queued
// draws still apply). For draws whose count follows what is drawn or heard rather than
// the battle's own course: they must leave the game generator, and so the battle, alone.
#pragma once

#include <cstdint>

#include "app/core/game_random.h"

class CRandomSeedScope {
 public:
  explicit CRandomSeedScope(uint32_t* pdwSeed) : m_pdwOuter(t_pRandomSeed) { t_pRandomSeed = pdwSeed; }
  ~CRandomSeedScope() { t_pRandomSeed = m_pdwOuter; }
  CRandomSeedScope(const CRandomSeedScope&) = delete;
  CRandomSeedScope& operator=(const CRandomSeedScope&) = delete;

 private:
  uint32_t* m_pdwOuter;
};
