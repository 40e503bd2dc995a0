// Briefing-map tests over the stage: the stage shader fixture plus a stage's briefing
// files in the archive, a ground set of a few models and no bases.
#pragma once

#include <cstdint>
#include <vector>

#include "app/game_flow.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tools/stage/briefing_writer.h"
#include "tools/link_data_writer.h"
#include "tools/sample/stage/sample_sky.h"

namespace landscape_test {

class BriefingStageTest : public StageShaderTest {
 protected:
  // Opens stage 7's briefing files, with six ground models, and makes 7 the running
  // stage.
  void OpenStage7() { OpenStage(7, 6); }
  // Opens stage s's briefing files, with dwGround ground models, and makes s the running
  // stage.
  void OpenStage(uint32_t s, uint32_t dwGround) {
    const std::vector<uint8_t> model = tools::BuildBriefingModel();
    CLinkDataWriter writer;
    writer.SetPlain(tools::kBriefingShaderFile, SampleLibrary(299));
    writer.SetPlain(tools::kBriefingGroundTextureFile + s, tools::BuildSkyTexture(1));
    writer.SetPlain(tools::kBriefingBaseTextureFile + s, tools::BuildSkyTexture(2));
    writer.SetPlain(tools::kBriefingMarkerTextureFile, tools::BuildSkyTexture(3));
    writer.SetPlain(tools::kBriefingGroundSetFile + s,
                    tools::BuildBriefingModelSet(std::vector<std::vector<uint8_t>>(dwGround, model)));
    writer.SetPlain(tools::kBriefingBaseSetFile + s, tools::BuildBriefingModelSet({}));
    writer.SetPlain(tools::kBriefingMarkerSetFile,
                    tools::BuildBriefingModelSet(std::vector<std::vector<uint8_t>>(2, model)));
    writer.SetPlain(tools::kBriefingLightFile, tools::BuildBriefingLightFile({}));
    writer.SetPlain(tools::kBriefingHeightMapFile + s, tools::BuildBriefingHeightMap(4, 3, std::vector<int8_t>(12)));
    OpenArchive(writer);
    GetGameFlow()->m_iStage = static_cast<int32_t>(s);
  }
};

}  // namespace landscape_test
