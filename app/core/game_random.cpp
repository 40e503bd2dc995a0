#include "app/core/game_random.h"

uint32_t g_dwRandomSeed = 0;

void SetRandomSeed(uint32_t dwSeed) { g_dwRandomSeed = dwSeed; }

uint32_t GetRandomSeed() { return g_dwRandomSeed; }

uint32_t RandomInt(uint32_t n) {
  if (n < 2) return 0;
  return DrawRandom() % n;
}

bool RandomPercent(uint32_t p) { return DrawRandom() % 100 < p; }
