/*
 * Assembles a ps_2_0 program that samples once, sending red to the depth output and all four
 * channels to colour.
 */
#include "tools/effect/copy_depth_program.h"

#include "tools/shader_assembler.h"

namespace tools {

std::vector<uint8_t> BuildCopyDepthProgram() {
  return AssembleShaderProgram(
      "ps_2_0\n"
      "dcl t0.xy\n"
      "dcl_2d s0\n"
      "texld r0, t0, s0\n"
      "mov oDepth, r0.x\n"
      "mov oC0, r0\n",
      {ShaderSampler2D("SrcDepth", 0)});
}

}  // namespace tools
