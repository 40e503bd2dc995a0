#include "tools/sample/battle/sample_action_shaders.h"

#include <stdexcept>
#include <string>

#include "actor/resources/act_action_shader_files.h"
#include "tools/sample/stage/sample_stage_shaders.h"
#include "tools/shader_assembler.h"

namespace tools {

namespace {

// Palette matrices a draw record may bind (three rows each), as the model drawing sends
// them.
constexpr uint32_t kPaletteRows = 48 * 3;

// Bodies, weapons and cloth: each vertex follows the palette matrix its first blend
// index names (mL2W, three rows a matrix; a vertex without blend indices follows the
// first), then the view-projection (mW2P); one texture modulated by the diffuse colour.
std::vector<uint8_t> SkinnedVertexProgram() {
  return AssembleShaderProgram(
      "vs_2_0\n"
      "def c150, 3.0, 1.0, 0.0, 0.0\n"
      "dcl_position v0\n"
      "dcl_blendindices v1\n"
      "dcl_texcoord v2\n"
      "mul r0.x, v1.x, c150.x\n"
      "mova a0.x, r0.x\n"
      "dp4 r1.x, v0, c[a0.x + 0]\n"
      "dp4 r1.y, v0, c[a0.x + 1]\n"
      "dp4 r1.z, v0, c[a0.x + 2]\n"
      "mov r1.w, c150.y\n"
      "m4x4 oPos, r1, c144\n"
      "mov oT0, v2\n",
      {ShaderFloat4("mL2W", 0, kPaletteRows), ShaderColumnMatrix4x4("mW2P", kPaletteRows)});
}

}  // namespace

SLhszLibrary MakeActionShaderLibrary(uint32_t dwFileId) {
  for (const S_ACTION_SHADER_FILE& file : kActionShaderFiles) {
    if (file.dwId != dwFileId) continue;
    // The sample set draws every kind alike; the shadow-map kinds take no shadow term,
    // as the sample stage libraries do. The model's one texture comes in as the pass's
    // one channel (sampler 0).
    SLhszLibrary lib;
    lib.aVertexPrograms.push_back(SkinnedVertexProgram());
    lib.aPixelPrograms.push_back(SampleTexturedPixelProgram());
    lib.aPasses.push_back({});
    zeb2::S_SHADER_KEY4_RECORD channels{};
    channels.dwChannelCount = 1;
    lib.aKey4.push_back(channels);
    return lib;
  }
  throw std::invalid_argument("no action shader file " + std::to_string(dwFileId));
}

void AppendSampleActionShaders(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  for (const S_ACTION_SHADER_FILE& file : kActionShaderFiles) {
    pEntries->push_back({file.dwId, file.pszName, BuildLhszLibrary(MakeActionShaderLibrary(file.dwId))});
  }
}

}  // namespace tools
