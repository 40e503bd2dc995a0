#include "tools/sample/stage/sample_stage_shaders.h"

#include <stdexcept>
#include <string>

#include "tools/shader_assembler.h"
#include "view/stage_draw/stage_shader_set.h"

namespace tools {

namespace {

// Stage objects: the model's world transform from the bone palette (mL2W, three rows),
// then the view-projection (mW2P); one texture modulated by the diffuse colour.
std::vector<uint8_t> ObjectVertexProgram() {
  return AssembleShaderProgram(
      "vs_2_0\n"
      "def c20, 1.0, 0.0, 0.0, 0.0\n"
      "dcl_position v0\n"
      "dcl_texcoord v1\n"
      "dp4 r0.x, v0, c0\n"
      "dp4 r0.y, v0, c1\n"
      "dp4 r0.z, v0, c2\n"
      "mov r0.w, c20.x\n"
      "m4x4 oPos, r0, c4\n"
      "mov oT0, v1\n",
      {ShaderFloat4("mL2W", 0, 3), ShaderColumnMatrix4x4("mW2P", 4)});
}

// Flowing water: the texture coordinates move by the scroll offset (swTrs) and are
// projected by the water's matrices; the colour blends the two water colours by the
// Fresnel terms.
std::vector<uint8_t> WaterVertexProgram() {
  return AssembleShaderProgram(
      "vs_2_0\n"
      "def c20, 1.0, 0.0, 0.0, 0.0\n"
      "dcl_position v0\n"
      "dcl_texcoord v1\n"
      "m4x4 oPos, v0, c4\n"
      "add oT0, v1, c0\n"
      "dp4 oT1.x, v0, c8\n"
      "dp4 oT1.y, v0, c9\n"
      "dp4 oT1.z, v0, c10\n"
      "mov oT1.w, c20.x\n",
      {ShaderFloat4("swTrs", 0), ShaderColumnMatrix4x4("mW2P", 4), ShaderFloat4("wtW2E", 8, 3)});
}

std::vector<uint8_t> WaterPixelProgram() {
  return AssembleShaderProgram(
      "ps_2_0\n"
      "dcl t0.xy\n"
      "dcl t1\n"
      "dcl_2d s0\n"
      "dcl_2d s1\n"
      "texld r0, t0, s0\n"
      "texldp r1, t1, s1\n"
      "mul r0, r0, c0\n"
      "mul r1, r1, c1\n"
      "mul r1, r1, c3.x\n"
      "mad r0, r0, c2.x, r1\n"
      "mov oC0, r0\n",
      {ShaderFloat4("wtCol0", 0), ShaderFloat4("wtCol1", 1), ShaderFloat4("wtF0", 2), ShaderFloat4("wtF1", 3),
       ShaderSampler2D("sWave", 0), ShaderSampler2D("sReflect", 1)});
}

// The ground: the packed vertex (grid x in 10 bits, z in 10, height in 12, as four
// bytes) is unpacked, its height moved by the morph value of the patch's level
// (g_levels selects it, g_interp fades it), scaled by the cell size and height scale,
// placed by the world transform and projected. The layers are tiled in world units
// (grid × cell size × g_texScale0-2); a base-map pass's colour map spans the ground by
// g_texScale0 over the grid (t4). The near ground's blend map spans it by g_texScale3
// (t3), the far ground's by g_texScale2 (t2). t5.x carries the layers' weight by
// distance from g_vLowTexBlendDistance: 1 near, 0 from the blend's far end on.
std::vector<uint8_t> GroundVertexProgram(bool bFar) {
  std::string s =
      "vs_2_0\n"
      "def c30, 0.25, 0.0625, 256.0, 64.0\n"
      "def c31, 16.0, 4.0, 1.0, 0.0\n"
      "def c32, 127.0, 0.0, 0.0, 0.0\n"
      "dcl_position v0\n"
      "dcl_normal v1\n"
      "dcl_texcoord0 v2\n"
      "dcl_texcoord1 v3\n"
      "dcl_color v4\n"
      "mul r0.x, v0.y, c30.x\n"
      "frc r0.y, r0.x\n"
      "add r0.z, r0.x, -r0.y\n"
      "mul r0.y, r0.y, c31.y\n"
      "mad r1.x, r0.y, c30.z, v0.x\n"
      "mul r0.x, v0.z, c30.y\n"
      "frc r0.y, r0.x\n"
      "add r0.w, r0.x, -r0.y\n"
      "mul r0.y, r0.y, c31.x\n"
      "mad r1.z, r0.y, c30.w, r0.z\n"
      "mad r1.y, v0.w, c31.x, r0.w\n"
      "dp4 r2.x, v3, c6\n"
      "dp4 r2.y, c6, c31.zzzz\n"
      "mad r2.x, r2.y, -c32.x, r2.x\n"
      "add r2.z, c31.z, -c7.x\n"
      "mad r1.y, r2.x, r2.z, r1.y\n"
      "mul r1.xz, r1.xz, c5.x\n"
      "mul r1.y, r1.y, c4.x\n"
      "mov r1.w, c31.z\n"
      "dp4 r3.x, r1, c10\n"
      "dp4 r3.y, r1, c11\n"
      "dp4 r3.z, r1, c12\n"
      "mov r3.w, c31.z\n"
      "m4x4 r4, r3, c14\n"
      "mov oPos, r4\n"
      "mul r5.xy, v2.xy, c5.x\n"
      "mul oT0.xy, r5.xy, c0.xy\n"
      "mul oT1.xy, r5.xy, c1.xy\n";
  s += bFar ? "mul oT2.xy, v2.xy, c2.xy\n" : "mul oT2.xy, r5.xy, c2.xy\n";
  s +=
      "mul oT3.xy, v2.xy, c3.xy\n"
      "mul oT4.xy, v2.xy, c0.xy\n"
      "add r6.x, r4.w, -c8.y\n"
      "mul r6.x, r6.x, c8.x\n"
      "max r6.x, r6.x, c31.w\n"
      "min oT5.x, r6.x, c31.z\n"
      "mov oD0, v4\n";
  return AssembleShaderProgram(
      s, {ShaderFloat4("g_texScale0", 0), ShaderFloat4("g_texScale1", 1), ShaderFloat4("g_texScale2", 2),
          ShaderFloat4("g_texScale3", 3), ShaderFloat4("g_heightScale", 4), ShaderFloat4("g_cellSize", 5),
          ShaderFloat4("g_levels", 6), ShaderFloat4("g_interp", 7), ShaderFloat4("g_vLowTexBlendDistance", 8),
          ShaderFloat4("mL2W", 10, 3), ShaderColumnMatrix4x4("mW2P", 14)});
}

// The near ground (three layers) or the far ground (two) weighed by the group's blend
// map, times the vertex colour. Sampler 0 holds the colour map in a base-map pass
// (alpha 1) or the group's first layer in a layer pass (alpha 0): a base-map pass
// draws the colour map, a layer pass the weighed layers, whatever the other samplers
// still hold. With bDistanceBlend the colour map gives way to the layers near the eye
// (t5.x); the far ground and the low-detail ground draw their textures at full weight.
std::vector<uint8_t> GroundPixelProgram(uint32_t uLayers, bool bDistanceBlend) {
  const bool bFar = uLayers == 2;
  std::string s =
      "ps_2_0\n"
      "def c10, 1.0, 0.0, 0.0, 0.0\n"
      "dcl t0.xy\n"
      "dcl t1.xy\n"
      "dcl t2.xy\n"
      "dcl t3.xy\n"
      "dcl t4.xy\n"
      "dcl t5.x\n"
      "dcl v0\n"
      "dcl_2d s0\n"
      "dcl_2d s1\n"
      "dcl_2d s2\n";
  if (!bFar) s += "dcl_2d s3\n";
  s += "texld r4, t4, s0\n";
  s += "texld r0, t0, s0\n";
  s += "texld r1, t1, s1\n";
  if (bFar) {
    s += "texld r3, t2, s2\n";
  } else {
    s += "texld r2, t2, s2\n";
    s += "texld r3, t3, s3\n";
  }
  s += "mul r0, r0, r3.x\n";
  s += "mad r0, r1, r3.y, r0\n";
  if (!bFar) s += "mad r0, r2, r3.z, r0\n";
  s += "mov r6, r4.w\n";
  if (bDistanceBlend) {
    s += "mul r0, r0, t5.x\n";
    s += "add r5.x, c10.x, -t5.x\n";
    s += "mul r4, r4, r5.x\n";
  }
  s += "lrp r0, r6, r4, r0\n";
  s += "mul r0, r0, v0\n";
  s += "mov oC0, r0\n";
  std::vector<SShaderConstant> constants = {ShaderSampler2D("sLayer0", 0), ShaderSampler2D("sLayer1", 1),
                                            ShaderSampler2D(bFar ? "sBlend" : "sLayer2", 2)};
  if (!bFar) constants.push_back(ShaderSampler2D("sBlend", 3));
  return AssembleShaderProgram(s, constants);
}

// The stage's shadow over the ground blends the base colour in where the stage's
// shadow map shades it. The sample stage casts no shadow of its own onto the ground, so
// its pass blends the base colour in with weight 0 and leaves the ground as drawn.
std::vector<uint8_t> GroundShadowPixelProgram() {
  return AssembleShaderProgram(
      "ps_2_0\n"
      "def c1, 0.0, 0.0, 0.0, 0.0\n"
      "mov r0, c0\n"
      "mov r0.w, c1.x\n"
      "mov oC0, r0\n",
      {ShaderFloat4("g_baseColor", 0)});
}

// The sky plane: the screen position turned into a world ray by the camera-to-world
// matrix. The sample sky is a gradient from a pale horizon to a deeper blue overhead,
// brightened around the light direction; the sky position is not modelled.
std::vector<uint8_t> SkyPlaneVertexProgram() {
  return AssembleShaderProgram(
      "vs_2_0\n"
      "dcl_position v0\n"
      "mov oPos, v0\n"
      "m4x4 oT0, v0, c0\n",
      {ShaderColumnMatrix4x4("g_matC2W", 0)});
}

std::vector<uint8_t> SkyPlanePixelProgram() {
  return AssembleShaderProgram(
      "ps_2_0\n"
      "def c2, 0.70, 0.80, 0.92, 1.0\n"
      "def c3, 0.28, 0.46, 0.78, 1.0\n"
      "def c4, 0.0, 1.0, 0.0, 0.0\n"
      "def c5, 0.30, 0.25, 0.15, 0.0\n"
      "dcl t0.xyz\n"
      "nrm r0.xyz, t0\n"
      "max r1.x, r0.y, c4.x\n"
      "lrp r2, r1.x, c3, c2\n"
      "dp3 r3.x, r0, c1\n"
      "max r3.x, r3.x, c4.x\n"
      "mul r3.x, r3.x, r3.x\n"
      "mul r3.x, r3.x, r3.x\n"
      "mad r2.xyz, r3.x, c5, r2\n"
      "mov r2.w, c4.y\n"
      "mov oC0, r2\n",
      {ShaderFloat4("g_vSkyPos", 0), ShaderFloat4("g_vLightDir", 1)});
}

// The cloud backdrop: the band placed and turned by the world transform (mL2W, three
// rows), then projected; two cloud layers tiled by the texture scale and blended.
std::vector<uint8_t> CloudVertexProgram() {
  return AssembleShaderProgram(
      "vs_2_0\n"
      "def c20, 1.0, 0.0, 0.0, 0.0\n"
      "dcl_position v0\n"
      "dcl_texcoord v1\n"
      "mov r1, v0\n"
      "mov r1.w, c20.x\n"
      "dp4 r0.x, r1, c8\n"
      "dp4 r0.y, r1, c9\n"
      "dp4 r0.z, r1, c10\n"
      "mov r0.w, c20.x\n"
      "m4x4 oPos, r0, c4\n"
      "mul oT0.xy, v1.xy, c0.xy\n"
      "mul oT1.xy, v1.xy, c0.zw\n",
      {ShaderFloat4("g_vTexScale", 0), ShaderColumnMatrix4x4("mW2P", 4), ShaderFloat4("mL2W", 8, 3)});
}

std::vector<uint8_t> CloudPixelProgram() {
  return AssembleShaderProgram(
      "ps_2_0\n"
      "dcl t0.xy\n"
      "dcl t1.xy\n"
      "dcl_2d s0\n"
      "dcl_2d s1\n"
      "texld r0, t0, s0\n"
      "texld r1, t1, s1\n"
      "lrp r0, c0.x, r1, r0\n"
      "mov oC0, r0\n",
      {ShaderFloat4("g_fBlend", 0), ShaderSampler2D("sCloud0", 0), ShaderSampler2D("sCloud1", 1)});
}

SLhszLibrary OnePass(std::vector<uint8_t> abyVertex, std::vector<uint8_t> abyPixel) {
  SLhszLibrary lib;
  lib.aVertexPrograms.push_back(std::move(abyVertex));
  lib.aPixelPrograms.push_back(std::move(abyPixel));
  lib.aPasses.push_back({});
  return lib;
}

// The layers come in as the pass's channels (samplers 0 up), the blend map as the
// item on stage code 0x80, which the pass puts on the sampler after them.
// The two cloud layers come in as the pass's two channels (samplers 0 and 1).
SLhszLibrary CloudLibrary() {
  SLhszLibrary lib = OnePass(CloudVertexProgram(), CloudPixelProgram());
  zeb2::S_SHADER_KEY4_RECORD channels{};
  channels.dwChannelCount = 2;
  lib.aKey4.push_back(channels);
  return lib;
}

SLhszLibrary GroundLibrary(uint32_t uLayers, bool bShadow, bool bDistanceBlend) {
  SLhszLibrary lib = OnePass(GroundVertexProgram(uLayers == 2),
                             bShadow ? GroundShadowPixelProgram() : GroundPixelProgram(uLayers, bDistanceBlend));
  zeb2::S_SHADER_KEY4_RECORD channels{};
  channels.dwChannelCount = uLayers;
  lib.aKey4.push_back(channels);
  lib.aPasses[0].aStages.push_back(zeb2::S_SHADER_PASS_STAGE{0x80, 0x80, 0, 0});
  lib.aAccessories.push_back(SLhszAccessory{"Shadow", 0, {}});
  return lib;
}

}  // namespace

std::vector<uint8_t> SampleTexturedPixelProgram() {
  return AssembleShaderProgram(
      "ps_2_0\n"
      "dcl t0.xy\n"
      "dcl_2d s0\n"
      "texld r0, t0, s0\n"
      "mul r0, r0, c0\n"
      "mov oC0, r0\n",
      {ShaderFloat4("cDiff", 0), ShaderSampler2D("sColor", 0)});
}

SLhszLibrary MakeStageShaderLibrary(uint32_t dwFileId) {
  switch (dwFileId) {
    case 289: return CloudLibrary();
    case 290: return GroundLibrary(3, false, true);    // "LND"
    case 291: return GroundLibrary(2, false, false);   // "LNDF"
    case 292: return GroundLibrary(3, true, false);    // "LNDB"
    case 293: return GroundLibrary(3, false, false);   // "LNDL"
    case 297: return OnePass(SkyPlaneVertexProgram(), SkyPlanePixelProgram());
    case 300:
    case 312: return OnePass(WaterVertexProgram(), WaterPixelProgram());
    case 294:
    case 299:
    case 303:
    case 304:
    case 305:
    case 310:
    case 311:
    case 314:
    case 315:
    case 316:
    case 317: return OnePass(ObjectVertexProgram(), SampleTexturedPixelProgram());
    default: break;
  }
  throw std::invalid_argument("no stage shader file " + std::to_string(dwFileId));
}

void AppendSampleStageShaders(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  for (const S_STAGE_SHADER_FILE& file : kStageShaderFiles) {
    pEntries->push_back({file.dwId, file.pszName, BuildLhszLibrary(MakeStageShaderLibrary(file.dwId))});
  }
}

}  // namespace tools
