// Vertex and pixel programs (Direct3D 9 bytecode) translated to GLSL 3.30 core through
// MojoShader's GLSL profile. MojoShader writes GLSL 1.10 with the old built-in
// variables; the translation keeps its text and what it reports (constant registers,
// samplers, inputs) and completes it into 3.30 core source when a program is linked:
// built-ins become the back end's own varyings, and a wrapper main applies what Direct3D
// does around a program (clip planes, pixel centres, the upside-down framebuffer, the
// 0..1 depth range; fog, alpha test and point sprites after a pixel program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::gl {

enum class ESamplerKind : uint8_t { None, Tex2D, Cube, Volume };

// Registers [dwRegister, dwRegister + dwCount) of one register file live at
// [dwSlot, dwSlot + dwCount) of the program's packed array.
struct SRegisterRange {
  uint32_t dwRegister = 0;
  uint32_t dwCount = 0;
  uint32_t dwSlot = 0;
};

// A constant array the program defines itself (def) and addresses relatively: a uniform
// of its own, filled once from the program's values.
struct SConstArray {
  std::string name;
  std::vector<float> values;  // 4 per register
};

struct SProgramInput {
  uint8_t byUsage = 0;
  uint8_t byIndex = 0;
  std::string name;
};

struct SShaderTranslation {
  bool bPixel = false;
  uint32_t dwMajor = 0;
  uint32_t dwMinor = 0;
  std::string text;  // MojoShader's GLSL 1.10
  // The packed arrays of float, int and bool constants (names empty when unused).
  std::string floatArray, intArray, boolArray;
  uint32_t dwFloatSlots = 0, dwIntSlots = 0, dwBoolSlots = 0;
  std::vector<SRegisterRange> floats, ints, bools;
  std::vector<SConstArray> constArrays;
  std::vector<SProgramInput> inputs;   // vertex programs: the attributes
  ESamplerKind aSamplers[16] = {};     // by sampler register
  std::string fogOutput;               // vertex programs: what holds the fog output
  std::vector<std::string> varyings;   // "io_*" varyings the program declares
  bool bVposFlip = false;              // the program reads the pixel position
};

// Translates a program already checked by the device; false, with MojoShader's reason,
// when it cannot.
bool TranslateShader(const void* pCode, size_t cbCode, SShaderTranslation* pOut, std::string* pError);

// 3.30 core source of a vertex program; extraVaryings are "io_*" varyings a pixel
// program reads that this vertex program does not write (they read zero).
std::string BuildVertexSource(const SShaderTranslation& vs, const std::vector<std::string>& extraVaryings);
// 3.30 core source of a pixel program; bit n of dwShadowMask: sampler n holds a depth
// texture, read with the hardware depth compare.
std::string BuildPixelSource(const SShaderTranslation& ps, uint32_t dwShadowMask);

// The uniforms and varyings every program of the back end shares.
//   vertex: tv_vT[8], tv_vC0, tv_vC1, tv_vFog out; tv_Screen (x 1/width, y 1/height
//           of the viewport, z point size), tv_Clip[6] (planes in clip space); colours
//           are clamped to 0..1 for programs before model 3 and the fixed pipeline.
//   pixel:  tv_PsMode (x alpha function, y fog mode 0 off/1 vertex/2 exp/3 exp2/4
//           linear, z point sprites), tv_PsParams (x alpha reference 0..255, y fog
//           start, z fog end, w fog density), tv_FogColor; out tv_Out[4].
std::string VertexInterface(bool bClampColors);
const char* PixelInterface();
// The ends of every main: the vertex program's position into GL's conventions, the
// pixel program's colour through fog and alpha test.
const char* VertexFinish();
const char* PixelFinish();

}  // namespace plat::gl
