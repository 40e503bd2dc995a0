// The effect engine the effect benchmarks submit to: it only keeps each item alive for
// the optimiser, so a benchmark measures the effect side alone.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/scene/scene_effect_services.h"

namespace bench {

class CCountingEffectEngine final : public zeb2::IEffectEngine {
 public:
  void AddEffect(void* pItem, float, uint32_t) override { benchmark::DoNotOptimize(pItem); }
};

}  // namespace bench
