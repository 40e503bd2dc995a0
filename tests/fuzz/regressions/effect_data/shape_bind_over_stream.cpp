// A spawn link whose transform samples a shape found over its own stream: the sampler
// bound the found block in place and so rewrote a checked opcode (see the header). The
// definition loads and plays; its streams keep the words the load checked.
#include "tests/fuzz/regressions/effect_data/shape_bind_over_stream.h"
#include "tests/fuzz/support/fuzz_inputs.h"

namespace {

std::vector<fuzz::FuzzInput> Build() {
  const auto& bytes = fuzz::regression::kShapeBindOverStream;
  return {{"shape_bind_over_stream", std::vector<uint8_t>(bytes.begin(), bytes.end())}};
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "effect_data", &Build);
// The same definition played through the hub.
const fuzz::CInputRecipe kPlayRecipe(fuzz::EInputKind::Regression, "effect_definition_play", &Build);

}  // namespace
