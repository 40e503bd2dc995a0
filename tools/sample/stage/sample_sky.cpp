/*
 * Builds the sky's textures and two lens flare pixel programs in memory and appends them as
 * entries with fixed archive identifiers. Textures go through the texture-file writer and programs
 * are assembled from source text. AppendSampleSky ties the builders together, and the mini stage
 * keys its file map by the identifiers it sets, so a repeated one would replace an earlier file.
 */
#include "tools/sample/stage/sample_sky.h"

#include <iterator>
#include <string>

#include "tools/engine/gt1g_writer.h"
#include "tools/shader_assembler.h"

namespace tools {

std::vector<uint8_t> BuildSkyTexture(uint8_t bySeed) {
  Gt1gFile file;
  Gt1gTexture texture;
  texture.dwWidthLog2 = 2;
  texture.dwHeightLog2 = 2;
  texture.bySeed = bySeed;
  file.aTextures.push_back(texture);
  return BuildGt1gFile(file);
}

namespace {

// Sky blues to cloud white; every cloud-backdrop texel is one of them.
constexpr uint32_t kCloudColours[6] = {0xFF5A8FD8u, 0xFF6FA0E0u, 0xFF86B3E8u,
                                       0xFFA6C8F0u, 0xFFC8DDF5u, 0xFFE6EEF8u};

}  // namespace

std::vector<uint32_t> SampleCloudColours() { return {std::begin(kCloudColours), std::end(kCloudColours)}; }

std::vector<uint8_t> BuildCloudBackdropTexture(uint8_t bySeed) {
  Gt1gFile file;
  Gt1gTexture texture;
  texture.dwWidthLog2 = 2;
  texture.dwHeightLog2 = 2;
  for (uint32_t i = 0; i < 16; ++i) {
    // Since 7 % 6 is 1, neighbours in a row step one colour on, and the seed shifts each row
    // further. With seed 10, texel 0 takes 50 % 6 = 2 and texel 5 takes (35 + 50 + 10) % 6 = 5.
    const uint32_t argb = kCloudColours[(i * 7u + bySeed * 5u + (i >> 2) * bySeed) % std::size(kCloudColours)];
    // Lowest byte first, so 0xFF86B3E8 is stored as E8 B3 86 FF.
    for (uint32_t k = 0; k < 4; ++k) texture.abyData.push_back(static_cast<uint8_t>(argb >> (8 * k)));
  }
  file.aTextures.push_back(texture);
  return BuildGt1gFile(file);
}

std::vector<uint8_t> BuildLensFlareProgram() {
  // The visibility texture is read at its centre for every pixel, so one value dims the whole
  // flare. The coordinate passes through r2 because ps_2_0 can't take a constant register as a
  // texld coordinate.
  return AssembleShaderProgram(
      "ps_2_0\n"
      "def c0, 0.5, 0.5, 0.0, 0.0\n"
      "dcl t0.xy\n"
      "dcl v0\n"
      "dcl_2d s0\n"
      "dcl_2d s1\n"
      "texld r0, t0, s0\n"
      "mov r2, c0\n"
      "texld r1, r2, s1\n"
      "mul r0, r0, v0\n"
      "mul r0, r0, r1\n"
      "mov oC0, r0\n",
      {ShaderSampler2D("sFlare", 0), ShaderSampler2D("sVisibility", 1)});
}

std::vector<uint8_t> BuildLensFlareVisibilityProgram() {
  // Adds half a pixel (0.5 / screen size) to the sun's position, then outputs the depth sample
  // unchanged, with no comparison.
  return AssembleShaderProgram(
      "ps_2_0\n"
      "def c2, 0.5, 0.5, 0.0, 0.0\n"
      "dcl_2d s0\n"
      "rcp r2.x, c1.x\n"
      "rcp r2.y, c1.y\n"
      "mul r2.xy, r2, c2\n"
      "add r0.xy, c0, r2\n"
      "texld r1, r0, s0\n"
      "mov oC0, r1\n",
      {ShaderFloat4("g_vSunUV", 0), ShaderFloat4("g_vScreenSize", 1), ShaderSampler2D("sDepth", 0)});
}

void AppendSampleSky(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({276, "stage/env/sun.g1t", BuildSkyTexture(1)});
  pEntries->push_back({277, "stage/env/moon.g1t", BuildSkyTexture(2)});
  pEntries->push_back({278, "stage/env/lensflare.g1t", BuildSkyTexture(3)});
  for (uint32_t i = 0; i < 10; ++i) {
    pEntries->push_back({279 + i, "stage/env/CloudBackdrop" + std::to_string(i) + ".g1t",
                         BuildCloudBackdropTexture(static_cast<uint8_t>(10 + i))});
  }
  pEntries->push_back({295, "stage/shader/LensFlare1.fpo", BuildLensFlareProgram()});
  pEntries->push_back({296, "stage/shader/LensFlare2.fpo", BuildLensFlareVisibilityProgram()});
}

}  // namespace tools
