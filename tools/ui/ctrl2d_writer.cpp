// The 2D layer's program pack.
#include "tools/ui/ctrl2d_writer.h"

#include <cstring>

#include "tools/byte_writer.h"
#include "tools/shader_assembler.h"

namespace tools {

namespace {

// Row vector times the row-major matrix in c0-c3, with w taken as 1; colour and
// texture coordinates pass through.
const char kTransformVS[] =
    "vs_2_0\n"
    "dcl_position v0\n"
    "dcl_color v1\n"
    "dcl_texcoord v2\n"
    "mul r0, v0.x, c0\n"
    "mad r0, v0.y, c1, r0\n"
    "mad r0, v0.z, c2, r0\n"
    "add oPos, r0, c3\n"
    "mov oD0, v1\n"
    "mov oT0, v2\n";

// Combine mode 4: the texture in grey (luminance) times the vertex colour; used for
// options that are not under the cursor.
const char kGreyPS[] =
    "ps_2_0\n"
    "def c0, 0.299, 0.587, 0.114, 0\n"
    "dcl t0.xy\n"
    "dcl v0\n"
    "dcl_2d s0\n"
    "texld r0, t0, s0\n"
    "dp3 r1.x, r0, c0\n"
    "mul r1.xyz, r1.x, v0\n"
    "mul r1.w, r0.w, v0.w\n"
    "mov oC0, r1\n";

// Combine mode 5: the grey picture at half brightness, for items set back from the
// chosen one.
const char kDimGreyPS[] =
    "ps_2_0\n"
    "def c0, 0.1495, 0.2935, 0.057, 0\n"
    "dcl t0.xy\n"
    "dcl v0\n"
    "dcl_2d s0\n"
    "texld r0, t0, s0\n"
    "dp3 r1.x, r0, c0\n"
    "mul r1.xyz, r1.x, v0\n"
    "mul r1.w, r0.w, v0.w\n"
    "mov oC0, r1\n";

// Combine mode 6: a silhouette, the vertex colour through the texture's alpha.
const char kSilhouettePS[] =
    "ps_2_0\n"
    "dcl t0.xy\n"
    "dcl v0\n"
    "dcl_2d s0\n"
    "texld r0, t0, s0\n"
    "mov r1.xyz, v0\n"
    "mul r1.w, r0.w, v0.w\n"
    "mov oC0, r1\n";

}  // namespace

std::vector<uint8_t> BuildProgramPack(const std::vector<std::vector<uint8_t>>& aPrograms) {
  const size_t n = aPrograms.size();
  const size_t nStart = (n + 4) / 4 * 16;
  size_t nTotal = nStart;
  for (const auto& p : aPrograms) nTotal += p.size();
  std::vector<uint8_t> out(nTotal, 0);
  ByteWriter w(&out);
  w.PutU32At(0, static_cast<uint32_t>(n));
  size_t nAt = nStart;
  for (size_t i = 0; i < n; ++i) {
    w.PutU32At(4 + 4 * i, static_cast<uint32_t>(aPrograms[i].size()));
    if (!aPrograms[i].empty()) std::memcpy(out.data() + nAt, aPrograms[i].data(), aPrograms[i].size());
    nAt += aPrograms[i].size();
  }
  return out;
}

std::vector<std::string> Ctrl2DProgramSources() { return {kTransformVS, kGreyPS, kDimGreyPS, kSilhouettePS}; }

std::vector<std::vector<uint8_t>> BuildCtrl2DPrograms() {
  const std::vector<std::string> aSources = Ctrl2DProgramSources();
  std::vector<std::vector<uint8_t>> aPrograms;
  aPrograms.push_back(AssembleShaderProgram(aSources[0], {ShaderMatrix4x4("mat", 0)}));
  for (size_t i = 1; i < aSources.size(); ++i)
    aPrograms.push_back(AssembleShaderProgram(aSources[i], {ShaderSampler2D("tex", 0)}));
  return aPrograms;
}

std::vector<uint8_t> BuildCtrl2DProgramPack() { return BuildProgramPack(BuildCtrl2DPrograms()); }

}  // namespace tools
