#include "app/core/game_random.h"

uint32_t g_dwRandomSeed = 0;

namespace {

// The main thread's generator while a job owns the game's.
uint32_t g_dwScreenRandomSeed = 0;

}  // namespace

void SetRandomSeed(uint32_t dwSeed) { *t_pRandomSeed = dwSeed; }

uint32_t GetRandomSeed() { return *t_pRandomSeed; }

uint32_t RandomInt(uint32_t n) {
  if (n < 2) return 0;
  return DrawRandom() % n;
}

bool RandomPercent(uint32_t p) { return DrawRandom() % 100 < p; }

void HandRandomToJob() {
  g_dwScreenRandomSeed = g_dwRandomSeed;
  t_pRandomSeed = &g_dwScreenRandomSeed;
}

void TakeRandomBack() { t_pRandomSeed = &g_dwRandomSeed; }
