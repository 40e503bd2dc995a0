// The fixed-function pipeline (no vertex or no pixel program bound) as generated GLSL:
// pre-transformed or transformed positions, the no-light lighting terms, vertex fog and
// the texture stages' colour and alpha operations. A key holds what changes the code;
// everything else is a uniform.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace plat::gl {

struct SFixedVertexKey {
  uint8_t byPreTransformed = 0;  // positions in pixels (POSITIONT)
  uint8_t byLighting = 0;        // lighting on: ambient and emissive terms (no lights exist)
  uint8_t byAmbientSource = 0;   // 0 material, 1 colour 0, 2 colour 1
  uint8_t byDiffuseSource = 0;
  uint8_t byEmissiveSource = 0;
  uint8_t byFogMode = 0;         // vertex fog: 0 none (specular alpha), 1 exp, 2 exp2, 3 linear
  uint8_t byRangeFog = 0;
  uint8_t abyTexCoord[8] = {};   // the vertex texture coordinate set each stage reads
  bool operator==(const SFixedVertexKey& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

// Attribute names of the fixed vertex code.
constexpr const char* kFixedPosition = "tv_aPos";
constexpr const char* kFixedColor0 = "tv_aColor0";
constexpr const char* kFixedColor1 = "tv_aColor1";
constexpr const char* kFixedTex[8] = {"tv_aTex0", "tv_aTex1", "tv_aTex2", "tv_aTex3",
                                      "tv_aTex4", "tv_aTex5", "tv_aTex6", "tv_aTex7"};

// Uniforms: tv_WorldViewProj, tv_WorldView (row-vector matrices as Direct3D keeps them),
// tv_Viewport (x, y, width, height of the viewport, for pixel positions), tv_Ambient
// (the ambient render state), tv_VsFog (x start, y end, z density), plus the shared
// vertex interface.
std::string BuildFixedVertexSource(const SFixedVertexKey& key);

enum class EStageTexture : uint8_t { None, Tex2D, Cube, Volume, Shadow };

struct SFixedStage {
  uint8_t byColorOp = 0;
  uint8_t abyColorArg[3] = {};  // arg 1, arg 2, arg 0
  uint8_t byAlphaOp = 0;
  uint8_t abyAlphaArg[3] = {};
  uint8_t byResultTemp = 0;  // the result goes to the temporary register
  EStageTexture eTexture = EStageTexture::None;
  uint8_t byTexCoord = 0;
};

struct SFixedPixelKey {
  SFixedStage aStages[8];
  uint8_t byStages = 0;  // stages before the first disabled one
  uint8_t bySpecular = 0;
  bool operator==(const SFixedPixelKey& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

// Uniforms: tv_TFactor, tv_StageConst[8], samplers tv_s0..tv_s7 on units 0..7, plus the
// shared pixel interface.
std::string BuildFixedPixelSource(const SFixedPixelKey& key);

uint64_t HashBytes(const void* p, size_t size);

}  // namespace plat::gl
