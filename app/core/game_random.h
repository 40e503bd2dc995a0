// The game's one global random generator: a linear congruential generator whose
// draws take the upper 16 bits of the new seed. AI choices, hit reactions, demo
// selection, effects and battle set-up all draw from it; it has no lock, so only
// one thread may draw at a time.
#pragma once

#include <cstdint>
#include <span>

// The global seed. Code that steps the generator inline must write it back.
extern uint32_t g_dwRandomSeed;
// How many queued draws are left (see QueueRandomDraws); 0 in the game.
extern uint32_t g_dwQueuedRandomDraws;

// Sets the seed and drops any queued draws.
void SetRandomSeed(uint32_t dwSeed);
uint32_t GetRandomSeed();

// Puts values in place of the generator's next draws, in order, so a test hands a
// rule exactly the draws it needs instead of looking for a seed that gives them.
// Each queued draw still steps the seed, so the number of draws taken reads off the
// seed as before. Replaces what was queued; false (and nothing queued) for more than
// kMaxQueuedRandomDraws values or a value above 65535, which no draw can be.
inline constexpr uint32_t kMaxQueuedRandomDraws = 16;
bool QueueRandomDraws(std::span<const uint32_t> draws);
// The next queued draw; only DrawRandom calls it, while one is left.
uint32_t TakeQueuedRandomDraw();

// One draw: seed = seed * 1103515245 + 12345; returns seed >> 16 (0 to 65535),
// or the next queued draw.
inline uint32_t DrawRandom() {
  g_dwRandomSeed = g_dwRandomSeed * 1103515245u + 12345u;
  if (g_dwQueuedRandomDraws != 0) [[unlikely]] return TakeQueuedRandomDraw();
  return g_dwRandomSeed >> 16;
}

// 0 without drawing when n < 2; otherwise one draw modulo n.
uint32_t RandomInt(uint32_t n);
// One draw: true when the draw modulo 100 is below p.
bool RandomPercent(uint32_t p);
