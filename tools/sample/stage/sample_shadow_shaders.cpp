#include "tools/sample/stage/sample_shadow_shaders.h"

#include <stdexcept>
#include <string>

#include "tools/shader_assembler.h"
#include "view/stage_draw/battle_shadow_map.h"

namespace tools {

namespace {

// Casters: the model's world transform from the bone palette (mL2W, three rows), then
// the light's view-projection (mW2P); the depth goes on as the texture coordinate.
std::vector<uint8_t> CasterVertexProgram() {
  return AssembleShaderProgram(
      "vs_2_0\n"
      "def c20, 1.0, 0.0, 0.0, 0.0\n"
      "dcl_position v0\n"
      "dp4 r0.x, v0, c0\n"
      "dp4 r0.y, v0, c1\n"
      "dp4 r0.z, v0, c2\n"
      "mov r0.w, c20.x\n"
      "m4x4 r1, r0, c4\n"
      "mov oPos, r1\n"
      "mov oT0, r1.zzzw\n",
      {ShaderFloat4("mL2W", 0, 3), ShaderColumnMatrix4x4("mW2P", 4)});
}

// The map holds the depth moved by the mapper's bias (vSMBias.y).
std::vector<uint8_t> CasterPixelProgram() {
  return AssembleShaderProgram(
      "ps_2_0\n"
      "dcl t0\n"
      "add r0, t0, c0.y\n"
      "mov oC0, r0\n",
      {ShaderFloat4("vSMBias", 0)});
}

}  // namespace

SLhszLibrary MakeShadowShaderLibrary(uint32_t dwFileId) {
  for (const S_SHADOW_SHADER_FILE& file : kShadowShaderFiles) {
    if (file.dwId != dwFileId) continue;
    SLhszLibrary lib;
    lib.aVertexPrograms.push_back(CasterVertexProgram());
    lib.aPixelPrograms.push_back(CasterPixelProgram());
    lib.aPasses.push_back({});
    return lib;
  }
  throw std::invalid_argument("no shadow shader file " + std::to_string(dwFileId));
}

void AppendSampleShadowShaders(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  for (const S_SHADOW_SHADER_FILE& file : kShadowShaderFiles) {
    pEntries->push_back({file.dwId, file.pszName, BuildLhszLibrary(MakeShadowShaderLibrary(file.dwId))});
  }
}

}  // namespace tools
