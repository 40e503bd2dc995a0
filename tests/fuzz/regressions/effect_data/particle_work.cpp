// Effect definitions whose per-particle and per-try work only the file bounded: 64
// attribute operations of a 128-term stream on every spawn try, a 32-entry track table
// of a 128-term track on every particle, 64 forces of a 16-term stream and 1,023 forces
// of a 1-term stream on every particle (see the headers). All load, and their updates
// spend no more than the effect's work budget: the effect-data target plays them as
// effect objects, the definition-play target through the hub.
#include "tests/fuzz/regressions/effect_data/particle_work_forces_1023_1.h"
#include "tests/fuzz/regressions/effect_data/particle_work_forces_64_16.h"
#include "tests/fuzz/regressions/effect_data/particle_work_ops_128.h"
#include "tests/fuzz/regressions/effect_data/particle_work_tracks_128.h"
#include "tests/fuzz/support/fuzz_inputs.h"

namespace {

std::vector<uint8_t> Copy(const auto& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

std::vector<fuzz::FuzzInput> Build() {
  return {{"particle_work_ops_128", Copy(fuzz::regression::kParticleWorkOps128)},
          {"particle_work_tracks_128", Copy(fuzz::regression::kParticleWorkTracks128)},
          {"particle_work_forces_64_16", Copy(fuzz::regression::kParticleWorkForces6416)},
          {"particle_work_forces_1023_1", Copy(fuzz::regression::kParticleWorkForces10231)}};
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "effect_data", &Build);
const fuzz::CInputRecipe kPlayRecipe(fuzz::EInputKind::Regression, "effect_definition_play", &Build);

}  // namespace
