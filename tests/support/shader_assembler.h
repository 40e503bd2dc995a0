// Real vertex and pixel program bytecode for tests, through the fixture assembler of
// tools/ (constant table written, ps_3_0 input usages kept); a refused source fails
// the current test instead of throwing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/shader_assembler.h"

namespace plat_test {

// One constant of the table to write: the record the tools' assembler takes.
using tools::SShaderConstant;

// Shorthands for the common kinds.
SShaderConstant FloatVector(const std::string& name, uint32_t reg, uint32_t elements = 1,
                            uint32_t columns = 4);
SShaderConstant FloatMatrix(const std::string& name, uint32_t reg, bool bColumnMajor,
                            uint32_t rows = 4, uint32_t columns = 4, uint32_t elements = 1);
SShaderConstant Sampler2D(const std::string& name, uint32_t sampler);
// One int in an integer register.
SShaderConstant IntScalar(const std::string& name, uint32_t reg);

// Assembles the program and returns its bytes; fails the current test (and
// returns nothing) when MojoShader refuses the source.
std::vector<uint8_t> AssembleProgram(const std::string& source,
                                     const std::vector<SShaderConstant>& constants = {});

// Token access for tests that damage a program.
uint32_t ReadToken(const std::vector<uint8_t>& bytes, size_t tokenIndex);
void WriteToken(std::vector<uint8_t>* pBytes, size_t tokenIndex, uint32_t value);

}  // namespace plat_test
