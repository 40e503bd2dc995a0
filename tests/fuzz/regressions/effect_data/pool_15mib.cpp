// A definition whose one unit's first pool (15 MiB) no hub heap holds (see the header).
// It loads; the effect-data target makes what objects its heap holds, and through the
// hub only its type goes without instances while the others play.
#include "tests/fuzz/regressions/effect_data/pool_15mib.h"
#include "tests/fuzz/support/fuzz_inputs.h"

namespace {

std::vector<fuzz::FuzzInput> Build() {
  const auto& bytes = fuzz::regression::kPool15MiB;
  return {{"pool_15mib", std::vector<uint8_t>(bytes.begin(), bytes.end())}};
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "effect_data", &Build);
const fuzz::CInputRecipe kPlayRecipe(fuzz::EInputKind::Regression, "effect_definition_play", &Build);

}  // namespace
