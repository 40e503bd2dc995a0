// Effect definitions whose spawn batches ran for ever: a count of 1e10 into a unit of
// particles that die at once, a fuzzer's blade unit of the same kind fed by bursts, and
// sixteen such units fed by one emitter, each spending its own tries (see the headers).
// All load, and their frames end: the effect-data target plays them as effect objects,
// the definition-play target through the hub.
#include "tests/fuzz/regressions/effect_data/spawn_count_fuzzed.h"
#include "tests/fuzz/regressions/effect_data/spawn_count_unbounded.h"
#include "tests/fuzz/regressions/effect_data/spawn_work_16_units.h"
#include "tests/fuzz/support/fuzz_inputs.h"

namespace {

std::vector<fuzz::FuzzInput> Build() {
  const auto& unbounded = fuzz::regression::kSpawnCountUnbounded;
  const auto& fuzzed = fuzz::regression::kSpawnCountFuzzed;
  const auto& units = fuzz::regression::kSpawnWork16Units;
  return {{"spawn_count_unbounded", std::vector<uint8_t>(unbounded.begin(), unbounded.end())},
          {"spawn_count_fuzzed", std::vector<uint8_t>(fuzzed.begin(), fuzzed.end())},
          {"spawn_work_16_units", std::vector<uint8_t>(units.begin(), units.end())}};
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "effect_data", &Build);
const fuzz::CInputRecipe kPlayRecipe(fuzz::EInputKind::Regression, "effect_definition_play", &Build);

}  // namespace
