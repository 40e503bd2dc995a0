// The build's placement file with its first member scaled by 1e30: the placed object's
// world box spans about ±1e30, whose cell indices at the hash's top level clamp to
// ±2^30, so their span does not fit 32 bits. Such a frame is refused at binding.
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tests/fuzz/stage/placement_build_scene.h"

namespace {

std::vector<fuzz::FuzzInput> Build() {
  tools::COplWriter opl = fuzz::PlacementBuildWriter();
  opl.aGroups[0].aMembers[0].vScale = S_VECTOR4{1e30f, 1e30f, 1e30f, 1.0f};
  return {{"member_scaled_by_1e30", opl.Build()}};
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "placement_files", &Build);

}  // namespace
