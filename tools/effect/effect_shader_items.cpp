/*
 * Builds small shader libraries whose pixel programs use each parameter they declare. A parameter
 * list passes through one helper that extends both the program's source text and its constant
 * table, so the registers in the two agree; samplers are added to the table afterwards and the
 * assembled program joins the library. The source must set r0 and c31 before the helper runs and
 * write oC0 after it.
 */
#include "tools/effect/effect_shader_items.h"

#include <span>
#include <string>
#include <vector>

#include "tools/engine/effect/effect_shader_library.h"
#include "tools/shader_assembler.h"

namespace tools {

namespace {

// Gives each parameter a constant register from c0 up and adds it into r0 (scaled down by
// c31.x), so the program reads every parameter and its constant table names them all.
void AddParamReads(std::span<const SEffectShaderParam> params, std::string* pSource,
                   std::vector<SShaderConstant>* pConstants) {
  // Each parameter takes a whole register in list order, even a scalar: for item 7, g_fCenterU is
  // c0, g_fCenterV c1 and g_vColor c2.
  uint32_t dwRegister = 0;
  for (const SEffectShaderParam& param : params) {
    SShaderConstant c = ShaderFloat4(param.name, dwRegister);
    // In a D3D constant table class 0 is a scalar and 1 a vector, so g_vCenter with 2 components
    // gets class 1 and two columns.
    c.dwClass = param.dwComponents == 1 ? 0 : 1;
    c.dwColumns = param.dwComponents;
    pConstants->push_back(c);
    *pSource += "mad r0, c" + std::to_string(dwRegister) + ", c31.x, r0\n";
    ++dwRegister;
  }
}

}  // namespace

std::vector<SEffectShaderParam> ScreenEffectShaderParams(uint32_t dwItem) {
  switch (dwItem) {
    case 5: return {{"g_fTime", 1}, {"g_fCenterU", 1}, {"g_fRandom", 1}, {"g_vColor", 4}};
    case 6: return {{"g_fTime", 1}, {"g_fCenterU", 1}, {"g_fCenterV", 1}, {"g_fWeightOffset", 1}, {"g_vColor", 4}};
    case 7: return {{"g_fCenterU", 1}, {"g_fCenterV", 1}, {"g_vColor", 4}};
    case 9: return {{"g_fTime", 1}, {"g_fCenterU", 1}, {"g_fRandom", 1}, {"g_fPower", 1}, {"g_vColor", 4}};
    case 10: return {{"g_fCurve", 1}, {"g_fPow", 1}, {"g_fRadius", 1}, {"g_vCenter", 2}};
    case 11: return {{"g_vOrgRatio", 4}, {"g_vDirect", 4}};
    // With an empty list no mad line is added, and the program is a plain texture copy.
    default: return {};
  }
}

SLhszLibrary MakeScreenEffectShaderLibrary(uint32_t dwItem) {
  SLhszLibrary lib;
  lib.aVertexPrograms.push_back(AssembleShaderProgram(
      "vs_2_0\n"
      "dcl_position v0\n"
      "dcl_texcoord v1\n"
      "m4x4 oPos, v0, c0\n"
      "mov oT0, v1\n",
      {ShaderColumnMatrix4x4("mW2P", 0)}));
  // The frame copy's colour, each parameter register added in (scaled down), so every
  // parameter is read.
  std::string source =
      "ps_2_0\n"
      "def c31, 0.001, 0, 0, 0\n"
      "dcl t0.xy\n"
      "dcl_2d s0\n"
      "texld r0, t0, s0\n";
  std::vector<SShaderConstant> aConstants;
  AddParamReads(ScreenEffectShaderParams(dwItem), &source, &aConstants);
  source += "mov oC0, r0\n";
  // Samplers have a register set of their own, so s0 does not clash with a parameter in c0.
  aConstants.push_back(ShaderSampler2D("sTexture", 0));
  lib.aPixelPrograms.push_back(AssembleShaderProgram(source, aConstants));
  lib.aPasses.push_back({});
  zeb2::S_SHADER_KEY4_RECORD channels{};
  channels.dwChannelCount = 1;
  lib.aKey4.push_back(channels);
  return lib;
}

SLhszLibrary MakeShimmerEffectShaderLibrary() {
  SLhszLibrary lib = MakeEffectShaderLibrary();
  const SEffectShaderParam params[] = {{"g_fTime", 1},  {"g_vCenter", 2}, {"g_vColor", 4},
                                       {"g_vWaveX", 3}, {"g_vWaveY", 3},  {"g_fScreenHeight", 1}};
  std::vector<SShaderConstant> aConstants;
  std::string source =
      "ps_2_0\n"
      "def c31, 0.001, 0, 0, 0\n"
      "dcl v0\n"
      "dcl t0.xy\n"
      "dcl_2d s0\n"
      "dcl_2d s1\n"
      "texld r0, t0, s0\n"
      "texld r1, t0, s1\n"
      "mul r0, r0, v0\n"
      "mul r0, r0, r1\n";
  AddParamReads(params, &source, &aConstants);
  source += "mov oC0, r0\n";
  aConstants.push_back(ShaderSampler2D("sTexture", 0));
  aConstants.push_back(ShaderSampler2D("sFrame", 1));
  lib.aPixelPrograms.push_back(AssembleShaderProgram(source, aConstants));
  // Appending keeps the indices of the programs already there; with three before it, the new one
  // is index 3. The base library must hold at least one technique.
  lib.aTechniques[0].nPixelProgram = static_cast<int16_t>(lib.aPixelPrograms.size() - 1);
  return lib;
}

}  // namespace tools
