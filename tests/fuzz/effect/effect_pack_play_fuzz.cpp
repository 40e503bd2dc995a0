// The effect hub's file pairs through the hub that consumes them: the input replaces
// one pair of the played hub's archive (effect textures, fixed tables, effect
// definitions or the effect shader pack), and the hub starts up from the archive, sets
// up a battle on the input's stage and plays every type that has instances, the stage
// effects of every kind and their sounds, frames of update, submission and draw, then
// stops them all, ends the battle and is destroyed (tests/fuzz/effect/effect_hub_play.h).
// So the textures are bound by the effects' draws, the tables give the instances, the
// type options, the stage effects and the stage tints, and the shaders draw. The input
// is the byte of the pair and the stage, the index's length (u32), the index and the
// data; every run gives back what it took.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "tests/fuzz/effect/effect_hub_play.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

const fuzz::S_EFFECT_HUB_PAIRS* g_pSample = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseEffectHubPlay(pArgc, pArgv);
  static const fuzz::S_EFFECT_HUB_PAIRS sample = fuzz::SampleEffectHubPairs();
  g_pSample = &sample;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 5 || nSize > (size_t{16} << 20)) return 0;
  const uint32_t dwIndexSize = fuzz::PeekU32(pData, nSize, 1);
  if (dwIndexSize > nSize - 5) return 0;
  const uint8_t* pIndex = pData + 5;
  tools::S_EFFECT_PACK_FILES files;
  files.abyIndex.assign(pIndex, pIndex + dwIndexSize);
  files.abyData.assign(pIndex + dwIndexSize, pData + nSize);

  fuzz::S_EFFECT_HUB_PAIRS pairs = *g_pSample;
  tools::S_EFFECT_PACK_FILES* const apPair[4] = {&pairs.textures, &pairs.tables, &pairs.definitions, &pairs.shaders};
  *apPair[pData[0] & 3] = std::move(files);
  fuzz::PlayEffectHub(pairs, pData[0] >> 2, static_cast<uint32_t>(nSize));
  return 0;
}
