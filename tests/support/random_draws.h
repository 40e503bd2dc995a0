// Hands the game's random generator the draws a test needs, by construction rather
// than by trying seeds: a seed whose next draw is a given value (the generator stepped
// back from the state that gives it: exact, since its multiplier is odd and so has an
// inverse modulo 2^32), or a run of queued draws where several must be given at once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include <gtest/gtest.h>

#include "app/core/game_random.h"

namespace test_support {

inline constexpr uint32_t kRandomMul = 1103515245u;
inline constexpr uint32_t kRandomAdd = 12345u;

// The inverse of an odd number modulo 2^32 (each Newton step doubles the right bits).
constexpr uint32_t InverseModulo2To32(uint32_t a) {
  uint32_t x = a;  // right in its low 3 bits
  for (int i = 0; i < 5; ++i) x *= 2u - a * x;
  return x;
}
inline constexpr uint32_t kRandomMulInverse = InverseModulo2To32(kRandomMul);
static_assert(kRandomMul * kRandomMulInverse == 1u);

// The seed one draw before the given one.
constexpr uint32_t SeedBefore(uint32_t dwSeed) { return (dwSeed - kRandomAdd) * kRandomMulInverse; }
static_assert(SeedBefore(12345u) == 0u && SeedBefore(3554416254u) == 12345u);

// The seed whose next draw is exactly dwDraw (0 to 65535). A draw below n is its own
// remainder modulo n, so this is also the seed whose next draw modulo n is dwDraw.
constexpr uint32_t SeedDrawing(uint32_t dwDraw) { return SeedBefore(dwDraw << 16); }

// Seeds the generator and queues the draws: the next DrawRandom() calls give them in
// order (a value below n is also that draw modulo n), and the generator's own draws
// from the seed follow.
inline void SeedWithDraws(std::span<const uint32_t> draws, uint32_t dwSeed = 1) {
  SetRandomSeed(dwSeed);
  ASSERT_TRUE(QueueRandomDraws(draws)) << "too many draws, or one above 65535";
}
inline void SeedWithDraws(std::initializer_list<uint32_t> draws, uint32_t dwSeed = 1) {
  SeedWithDraws(std::span<const uint32_t>(draws.begin(), draws.size()), dwSeed);
}

}  // namespace test_support
