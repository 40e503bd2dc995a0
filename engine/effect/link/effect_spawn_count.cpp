/*
 * Turns a fractional count into a whole one by random rounding, with the random sequence as its
 * only shared state.
 */
#include "engine/effect/link/effect_spawn_count.h"

#include <cmath>

#include "engine/effect/math/effect_lock.h"
#include "engine/system/debug_print.h"

namespace zeb2 {

uint32_t EffectSpawnCount(float fCount) {
  int r;
  {
    CEffectLockScope lock;
    r = RandInt();
  }
  const float fDraw = static_cast<float>(r) * (1.0f / 32767.0f);
  if (!std::isfinite(fCount) || fCount <= 0.0f) return 0;
  // This is the largest float below 2^32; converting anything larger to uint32_t would be
  // undefined.
  if (fCount >= 4294967040.0f) return 0xFFFFFFFFu;
  const float fWhole = std::trunc(fCount);
  auto n = static_cast<uint32_t>(fWhole);
  if (fCount - fWhole > fDraw && n < 0xFFFFFFFFu) ++n;
  return n;
}

}  // namespace zeb2
