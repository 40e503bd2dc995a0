// The game's one global random generator: a linear congruential generator whose
// draws take the upper 16 bits of the new seed. AI choices, hit reactions, demo
// selection, effects and battle set-up all draw from it; it has no lock, so only
// one thread may draw at a time.
#pragma once

#include <cstdint>

// The global seed. Code that steps the generator inline must write it back.
extern uint32_t g_dwRandomSeed;

void SetRandomSeed(uint32_t dwSeed);
uint32_t GetRandomSeed();

// One draw: seed = seed * 1103515245 + 12345; returns seed >> 16 (0 to 65535).
inline uint32_t DrawRandom() {
  g_dwRandomSeed = g_dwRandomSeed * 1103515245u + 12345u;
  return g_dwRandomSeed >> 16;
}

// 0 without drawing when n < 2; otherwise one draw modulo n.
uint32_t RandomInt(uint32_t n);
// One draw: true when the draw modulo 100 is below p.
bool RandomPercent(uint32_t p);
