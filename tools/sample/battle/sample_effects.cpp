/*
 * Turns lists of effect items into archive entries. An item list goes through AppendPair, which
 * packs it and appends the index followed by the data; the depth-copy program has no index and is
 * appended alone at the end.
 */
#include "tools/sample/battle/sample_effects.h"

#include "tools/effect/copy_depth_program.h"
#include "tools/effect/effect_pack_writer.h"

namespace tools {

namespace {

void AppendPair(std::vector<S_SAMPLE_ENTRY>* pEntries, uint32_t dwIndexId, const char* pszIndex, uint32_t dwDataId,
                const char* pszData, const std::vector<std::vector<uint8_t>>& aItems) {
  // Both halves come from one call, so index and data describe the same items.
  S_EFFECT_PACK_FILES files = BuildEffectPack(aItems);
  pEntries->push_back({dwIndexId, pszIndex, std::move(files.abyIndex)});
  pEntries->push_back({dwDataId, pszData, std::move(files.abyData)});
}

}  // namespace

void AppendSampleEffects(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  AppendPair(pEntries, 22, "effect/effg1tidx.bin", 23, "effect/effg1t.bin", SampleEffectTextureItems());
  AppendPair(pEntries, 24, "effect/efffixidx.bin", 25, "effect/efffix.bin",
             BuildEffectFixItems(SampleEffectFixTables()));
  AppendPair(pEntries, 26, "effect/effg1eidx.bin", 27, "effect/effg1e.bin", SampleEffectDefinitionItems());
  const std::vector<std::vector<uint8_t>> aShaders = SampleEffectShaderItems();
  // Here the index has the higher id of the pair, unlike the pairs above; swapping the two would
  // file each half under the other's id.
  AppendPair(pEntries, 1567, "effect/effg1s_3_0idx.bin", 1566, "effect/effg1s_3_0.bin", aShaders);
  AppendPair(pEntries, 1569, "effect/effg1s_2_0idx.bin", 1568, "effect/effg1s_2_0.bin", aShaders);
  pEntries->push_back({1570, "effect/copydepth.fpo", BuildCopyDepthProgram()});
}

}  // namespace tools
