#include "tools/sample/stage/sample_blob_shadow.h"

#include "actor/scene/act_blob_shadows.h"
#include "tools/shader_assembler.h"

namespace tools {

std::vector<uint8_t> BuildBlobShadowVertexProgram() {
  // Parameters: width, length, alpha, darkness. A disc vertex (x, y, centre) becomes
  // (x * width, 0, y * length); its alpha is the shadow's at the centre, 0 at the rim.
  return AssembleShaderProgram(
      "vs_2_0\n"
      "def c5, 0.0, 1.0, 0.0, 0.0\n"
      "dcl_position v0\n"
      "mul r0.x, v0.x, c4.x\n"
      "mov r0.y, c5.x\n"
      "mul r0.z, v0.y, c4.y\n"
      "mov r0.w, c5.y\n"
      "m4x4 oPos, r0, c0\n"
      "mov r1.xyz, c5.x\n"
      "mul r1.w, v0.z, c4.z\n"
      "mov oD0, r1\n",
      {ShaderColumnMatrix4x4("g_matL2C", 0), ShaderFloat4("g_vShadowParams", 4)});
}

std::vector<uint8_t> BuildBlobShadowPixelProgram() {
  // The vertex colour plus an offset the game never sets (0): a program needs a
  // constant table to be made, and one with no constant has none.
  return AssembleShaderProgram(
      "ps_2_0\n"
      "dcl v0\n"
      "add r0, v0, c0\n"
      "mov oC0, r0\n",
      {ShaderFloat4("g_vColorOffset", 0)});
}

void AppendSampleBlobShadow(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({kBlobShadowVertexFile, "action/shader/shadow.vpo", BuildBlobShadowVertexProgram()});
  pEntries->push_back({kBlobShadowPixelFile, "action/shader/shadow.fpo", BuildBlobShadowPixelProgram()});
}

}  // namespace tools
