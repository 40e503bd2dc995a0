/*
 * Holds the global seed and a small array of queued draws that, while some are left, replace the
 * generator's output in DrawRandom.
 */
#include "app/core/game_random.h"

uint32_t g_dwRandomSeed = 0;
uint32_t g_dwQueuedRandomDraws = 0;

namespace {
uint32_t g_adwQueuedDraw[kMaxQueuedRandomDraws] = {};
uint32_t g_dwNextQueuedDraw = 0;
}  // namespace

void SetRandomSeed(uint32_t dwSeed) {
  g_dwRandomSeed = dwSeed;
  g_dwQueuedRandomDraws = 0;
}

uint32_t GetRandomSeed() { return g_dwRandomSeed; }

bool QueueRandomDraws(std::span<const uint32_t> draws) {
  g_dwQueuedRandomDraws = 0;
  if (draws.size() > kMaxQueuedRandomDraws) return false;
  for (uint32_t r : draws) {
    if (r > 0xffffu) return false;
  }
  for (uint32_t i = 0; i < draws.size(); ++i) g_adwQueuedDraw[i] = draws[i];
  g_dwNextQueuedDraw = 0;
  g_dwQueuedRandomDraws = static_cast<uint32_t>(draws.size());
  return true;
}

uint32_t TakeQueuedRandomDraw() {
  // DrawRandom has already stepped the seed, so an empty queue still yields the ordinary draw.
  if (g_dwQueuedRandomDraws == 0) return g_dwRandomSeed >> 16;
  --g_dwQueuedRandomDraws;
  return g_adwQueuedDraw[g_dwNextQueuedDraw++];
}

uint32_t RandomInt(uint32_t n) {
  if (n < 2) return 0;
  return DrawRandom() % n;
}

// A draw of 250 leaves 50: true for p = 51, false for p = 50.
bool RandomPercent(uint32_t p) { return DrawRandom() % 100 < p; }
