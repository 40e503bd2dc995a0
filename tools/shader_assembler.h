// Real vertex and pixel program bytecode for fixtures: shader assembly text is
// assembled through MojoShader with a constant table ("CTAB" block) built from the
// given constants. The packaged assembler writes usage 0 into every input
// declaration of a ps_3_0 program; the usage and index the source names are written
// back, so the programs parse back with the right input usages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// A constant of a program's constant table (register set 0 bool, 1 int4, 2 float4,
// 3 sampler; class 0 scalar, 1 vector, 2 row-major matrix, 3 column-major matrix,
// 4 object; type 1 bool, 2 int, 3 float, 12 sampler2D).
struct SShaderConstant {
  std::string name;
  uint32_t dwRegisterSet = 2;
  uint32_t dwRegisterIndex = 0;
  uint32_t dwRegisterCount = 1;
  uint32_t dwClass = 1;
  uint32_t dwType = 3;
  uint32_t dwRows = 1;
  uint32_t dwColumns = 4;
  uint32_t dwElements = 1;
  std::vector<SShaderConstant> members;  // of a struct (its registers unused)
};

SShaderConstant ShaderFloat4(const std::string& name, uint32_t dwRegister, uint32_t dwElements = 1);
// A 4 × 4 matrix stored one row a register (class 2): a program reading it with dp4
// per register gets M·v, as the 2D transform is written for.
SShaderConstant ShaderMatrix4x4(const std::string& name, uint32_t dwRegister, uint32_t dwElements = 1);
// A 4 × 4 matrix stored one column a register (class 3), as a compiler lays out a matrix
// by default: `m4x4` with it gives v·M, the row-vector transforms the engine sends
// (world, view-projection, camera-to-world).
SShaderConstant ShaderColumnMatrix4x4(const std::string& name, uint32_t dwRegister, uint32_t dwElements = 1);
SShaderConstant ShaderSampler2D(const std::string& name, uint32_t dwSampler);

// Assembles vs/ps assembly text into bytecode with the given constant table; the
// input declarations of a ps_3_0 program keep the usages the source names. Throws
// std::runtime_error with the assembler's message when the source is refused.
std::vector<uint8_t> AssembleShaderProgram(const std::string& source,
                                           const std::vector<SShaderConstant>& aConstants = {});

}  // namespace tools
