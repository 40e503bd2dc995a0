/*
 * Fills the briefing map's entries from very little: one generated model is repeated to make up
 * the marker, base and ground sets, and one texture builder is called with a different number for
 * each set. The shader library, the light file and a computed height map complete the list.
 */
#include "tools/sample/battle/sample_briefing.h"

#include <cstdint>

#include "tools/stage/briefing_writer.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/sample/stage/sample_sky.h"
#include "tools/sample/stage/sample_stage_shaders.h"

namespace tools {

void AppendSampleBriefing(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  // The braced lists and the vector below copy this buffer, so it is still whole when the next set
  // is built.
  const std::vector<uint8_t> model = BuildBriefingModel();
  // The map uses the stage objects' shader.
  pEntries->push_back({kBriefingShaderFile, "stage/shader/BriefingStage.g1s",
                       BuildLhszLibrary(MakeStageShaderLibrary(299))});
  pEntries->push_back({kBriefingMarkerSetFile, "stage/briefing/BriefingMarker.bin",
                       BuildBriefingModelSet({model, model, model})});
  pEntries->push_back({kBriefingMarkerTextureFile, "stage/briefing/BriefingMarker.g1t", BuildSkyTexture(30)});
  pEntries->push_back({kBriefingLightFile, "stage/briefing/briefing_light.bin", BuildBriefingLightFile({})});
  // Stage 0: the ground with its two event objects, two bases in their three variants.
  pEntries->push_back({kBriefingBaseSetFile, "stage/briefing/S00-BriefingBase.bin",
                       BuildBriefingModelSet(std::vector<std::vector<uint8_t>>(6, model))});
  pEntries->push_back({kBriefingGroundSetFile, "stage/briefing/S00-BriefingGround.bin",
                       BuildBriefingModelSet({model, model, model})});
  pEntries->push_back({kBriefingBaseTextureFile, "stage/briefing/S00-BriefingBase.g1t", BuildSkyTexture(31)});
  pEntries->push_back({kBriefingGroundTextureFile, "stage/briefing/S00-BriefingGround.g1t", BuildSkyTexture(32)});
  // A 60 × 60 map rising gently towards its far corner.
  std::vector<int8_t> heights(60 * 60);
  for (uint32_t r = 0; r < 60; ++r) {
    // Stored row by row. Halving the sum makes the slope climb in steps: (0, 0) and (0, 1) give 0,
    // (1, 1) gives 1, and the far corner (59 + 59) / 2 = 59, which fits int8_t.
    for (uint32_t c = 0; c < 60; ++c) heights[r * 60 + c] = static_cast<int8_t>((r + c) / 2);
  }
  pEntries->push_back({kBriefingHeightMapFile, "stage/briefing/S00-HeightMap.bin", BuildBriefingHeightMap(60, 60, heights)});
}

}  // namespace tools
