// Emitter tracks that follow a field of the emitter back onto the emitter itself and
// rewrite its shape link or its spawn-link count (see the header): the definitions are
// refused at load, by the effect engine's reader and by the hub that plays it.
#include "tests/fuzz/regressions/effect_data/emitter_track_rewrites.h"
#include "tests/fuzz/support/fuzz_inputs.h"

namespace {

std::vector<fuzz::FuzzInput> Build() {
  const auto& shape = fuzz::regression::kEmitterTrackRewritesShapeLink;
  const auto& count = fuzz::regression::kEmitterTrackRewritesLinkCount;
  return {{"emitter_track_rewrites_shape_link", std::vector<uint8_t>(shape.begin(), shape.end())},
          {"emitter_track_rewrites_link_count", std::vector<uint8_t>(count.begin(), count.end())}};
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "effect_data", &Build);
// The same definitions played through the hub.
const fuzz::CInputRecipe kPlayRecipe(fuzz::EInputKind::Regression, "effect_definition_play", &Build);

}  // namespace
