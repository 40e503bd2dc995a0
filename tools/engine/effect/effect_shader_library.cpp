/*
 * Assembles a small set of Direct3D 9 shader programs from source text and packs them, with 27
 * passes and 27 techniques, into the description that the library builder turns into bytes. Each
 * program pairs its assembly with a constant list, and the register numbers in both must agree.
 * Programs are later named only by their position in the two program lists, so the index enums and
 * those lists have to keep the same order. With one key-0 record and no other key lists there is
 * one technique per pass, and technique k uses pass k.
 */
#include "tools/engine/effect/effect_shader_library.h"

#include <string>
#include <vector>

#include "tools/shader_assembler.h"

namespace tools {

namespace {

// The effect vertex: position (w carries format data, so the programs use 1), two
// colours and texture coordinates.
const char* const kVertexHead =
    "vs_2_0\n"
    "def c20, 1.0, 0.0, 0.0, 0.0\n"
    "dcl_position v0\n"
    "dcl_color v1\n"
    "dcl_color1 v2\n"
    "dcl_texcoord v3\n"
    "mov r0, v0\n"
    "mov r0.w, c20.x\n"
    "mov oD0, v1\n"
    "mov oD1, v2\n"
    "mov oT0.xy, v3\n";

// m4x4 reads four consecutive registers, so mW2P fills c0 to c3 and further vertex constants start
// at c4. c20, defined in the head, must stay clear of them.
std::vector<uint8_t> PlainVertexProgram() {
  return AssembleShaderProgram(std::string(kVertexHead) + "m4x4 oPos, r0, c0\n", {ShaderColumnMatrix4x4("mW2P", 0)});
}

// Texture coordinate 1: the screen position mapped onto the second texture (vSPort).
std::vector<uint8_t> ScreenVertexProgram() {
  // The transformed position goes through r1 because output registers cannot be read back.
  // Dividing by w gives the screen position, which c4.xy scales and c4.zw shifts: with r1 = (2,
  // -1, z, 4) and vSPort = (0.5, -0.5, 0.5, 0.5), oT1 becomes (0.75, 0.625).
  return AssembleShaderProgram(std::string(kVertexHead) +
                                   "m4x4 r1, r0, c0\n"
                                   "mov oPos, r1\n"
                                   "rcp r2.x, r1.w\n"
                                   "mul r2.xy, r1.xy, r2.x\n"
                                   "mad oT1.xy, r2.xy, c4.xy, c4.zw\n",
                               {ShaderColumnMatrix4x4("mW2P", 0), ShaderFloat4("vSPort", 4)});
}

// Texture coordinate 1: the view depth (mW2V) scaled by zbias.
std::vector<uint8_t> DepthVertexProgram() {
  // The entry starts as a four-float vector; class 0 with one column makes it a single float,
  // matching the use of c8.x alone.
  SShaderConstant zbias = ShaderFloat4("zbias", 8);
  zbias.dwClass = 0;
  zbias.dwColumns = 1;
  return AssembleShaderProgram(std::string(kVertexHead) +
                                   "m4x4 oPos, r0, c0\n"
                                   "m4x4 r1, r0, c4\n"
                                   "mul oT1.x, r1.z, c8.x\n",
                               {ShaderColumnMatrix4x4("mW2P", 0), ShaderColumnMatrix4x4("mW2V", 4), zbias});
}

const char* const kPixelDeclarations =
    "ps_2_0\n"
    "dcl v0\n"
    "dcl t0.xy\n"
    "dcl_2d s0\n";
const char* const kPixelBody =
    "texld r0, t0, s0\n"
    "mul r0, r0, v0\n";
const std::string kPixelHead = std::string(kPixelDeclarations) + kPixelBody;

std::vector<uint8_t> PlainPixelProgram() {
  return AssembleShaderProgram(std::string(kPixelHead) + "mov oC0, r0\n", {ShaderSampler2D("sTexture", 0)});
}

// Alpha scaled by the depth fade's first factor, colour moved by envscale and mV2E.
std::vector<uint8_t> FadePixelProgram() {
  SShaderConstant envscale = ShaderFloat4("envscale", 1);
  envscale.dwClass = 0;
  envscale.dwColumns = 1;
  // The .xyz mask on mad keeps the alpha scaled one line before. Of mV2E only the register c2 is
  // read.
  return AssembleShaderProgram(std::string(kPixelHead) +
                                   "mul r0.w, r0.w, c0.x\n"
                                   "mad r0.xyz, r0, c1.x, c2\n"
                                   "mov oC0, r0\n",
                               {ShaderFloat4("vDDot", 0), envscale, ShaderFloat4("mV2E", 2, 3),
                                ShaderSampler2D("sTexture", 0)});
}

std::vector<uint8_t> TwoTexturePixelProgram() {
  // The second sampler declaration has to come before the first instruction, so this program joins
  // declarations and body itself instead of using kPixelHead. Both textures are read at t0.
  return AssembleShaderProgram(std::string(kPixelDeclarations) + "dcl_2d s1\n" + kPixelBody +
                                   "texld r1, t0, s1\n"
                                   "mul r0, r0, r1\n"
                                   "mov oC0, r0\n",
                               {ShaderSampler2D("sTexture", 0), ShaderSampler2D("sSecond", 1)});
}

std::vector<uint8_t> FrameBufferPixelProgram() {
  // The .xyz mask on the second multiply keeps the s1 sample out of alpha, which stays the s0
  // alpha times the vertex alpha.
  return AssembleShaderProgram(
      "ps_2_0\n"
      "dcl v0\n"
      "dcl t0.xy\n"
      "dcl t1.xy\n"
      "dcl_2d s0\n"
      "dcl_2d s1\n"
      "texld r0, t0, s0\n"
      "texld r1, t1, s1\n"
      "mul r0, r0, v0\n"
      "mul r0.xyz, r0, r1\n"
      "mov oC0, r0\n",
      {ShaderSampler2D("sTexture", 0), ShaderSampler2D("sFrame", 1)});
}

std::vector<uint8_t> UnmappedPixelProgram() {
  return AssembleShaderProgram(std::string(kPixelHead) +
                                   "mul r0, r0, c0\n"
                                   "mov oC0, r0\n",
                               {ShaderFloat4("vUnmapped", 0), ShaderSampler2D("sTexture", 0)});
}

enum : int16_t { kVsPlain = 0, kVsScreen = 1, kVsDepth = 2 };
enum : int16_t { kPsPlain = 0, kPsFade = 1, kPsTwo = 2, kPsFrame = 3, kPsUnmapped = 4 };

}  // namespace

SLhszLibrary MakeEffectShaderLibrary() {
  SLhszLibrary lib;
  lib.dwPassCount = 27;
  zeb2::S_SHADER_KEY0_RECORD key0{};
  for (uint32_t g = 0; g < 4; ++g) key0.adwLightCount[g] = kEffectLibraryLightCounts[g];
  lib.aKey0.push_back(key0);

  lib.aVertexPrograms = {PlainVertexProgram(), ScreenVertexProgram(), DepthVertexProgram()};
  lib.aPixelPrograms = {PlainPixelProgram(), FadePixelProgram(), TwoTexturePixelProgram(), FrameBufferPixelProgram(),
                        UnmappedPixelProgram()};

  // Kinds that draw nothing get a pass record too, so that k stays valid as pass index and
  // technique index alike.
  for (uint32_t k = 0; k < lib.dwPassCount; ++k) {
    SLhszPass pass;
    // The frame-buffer kinds take the effect texture (stage code 0x80) on sampler 1.
    if (k >= 18 && k <= 20) pass.aStages.push_back({0x80, 0, 1, 0});
    lib.aPasses.push_back(pass);

    SLhszTechnique t;
    t.uPass = k;
    t.nVertexProgram = kVsPlain;
    t.nPixelProgram = kPsPlain;
    if (k == 3 || k == 4) t.nPixelProgram = kPsFade;
    if (k >= 6 && k <= 13) t.nPixelProgram = kPsTwo;
    if (k >= 18 && k <= 20) {
      t.nVertexProgram = kVsScreen;
      t.nPixelProgram = kPsFrame;
    }
    if (k == 21) t.nVertexProgram = kVsDepth;
    if (k == kEffectKindWithUnmappedConstant) t.nPixelProgram = kPsUnmapped;
    // -1 means no program; the builder compares only indices of zero or more with the list. The
    // pixel index stays set.
    for (uint32_t none : kEffectKindsWithoutPrograms)
      if (k == none) t.nVertexProgram = -1;
    lib.aTechniques.push_back(t);
  }
  return lib;
}

}  // namespace tools
