// Effect definition files (XF1G) played through the effect hub, as the game plays
// them: the input is the definition of the played types 7 (three instances), 50
// (ground-aligned and stage-tinted) and 63 (two instances) in the played hub's
// definition pack, beside the sample definitions of its other types. The hub starts up
// from the archive, which loads the definition and makes the instances, sets up a
// battle and plays every instance (started with each view option, attached to a moving
// node, emitted in bursts), steps, submits and draws frames with the engine's own
// shape sampler and expression evaluator, stops them all, ends the battle and is
// destroyed (tests/fuzz/effect/effect_hub_play.h). Every run gives back what it took,
// and whatever the input holds, the hub's other types keep their instances.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/effect/effect_hub_play.h"
#include "tests/fuzz/effect/effect_hub_play_seed.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

const fuzz::S_EFFECT_HUB_PAIRS* g_pSample = nullptr;
const std::vector<std::vector<uint8_t>>* g_pDefinitions = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseEffectHubPlay(pArgc, pArgv);
  static const fuzz::S_EFFECT_HUB_PAIRS sample = fuzz::SampleEffectHubPairs();
  static const std::vector<std::vector<uint8_t>> definitions = tools::SampleEffectDefinitionItems();
  g_pSample = &sample;
  g_pDefinitions = &definitions;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize > (size_t{16} << 20)) return 0;
  std::vector<std::vector<uint8_t>> items = *g_pDefinitions;
  for (uint32_t t : fuzz::kDefinitionPlayTypes) items[t].assign(pData, pData + nSize);
  fuzz::S_EFFECT_HUB_PAIRS pairs = *g_pSample;
  pairs.definitions = tools::BuildEffectPack(items);
  // The played hub's other types keep their sample definitions, and so their instances.
  static constexpr uint32_t kKept[] = {100, 150, 250};
  fuzz::PlayEffectHub(pairs, static_cast<uint32_t>(nSize), static_cast<uint32_t>(nSize), kKept);
  return 0;
}
