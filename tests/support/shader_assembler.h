// Real vertex and pixel program bytecode for tests, through the fixture assembler of
// tools/ (constant table written, ps_3_0 input usages kept); a refused source fails
// the current test instead of throwing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat_test {

// One constant of the table to write. Numbers as the table stores them
// (register set 0 bool, 1 int4, 2 float4, 3 sampler; class 0 scalar, 1 vector,
// 2 row-major matrix, 3 column-major matrix, 5 struct; type 1 bool, 2 int,
// 3 float, 12 sampler2D).
struct SFixtureConstant {
    std::string name;
    uint32_t registerSet = 2;
    uint32_t registerIndex = 0;
    uint32_t registerCount = 1;
    uint32_t parameterClass = 1;
    uint32_t parameterType = 3;
    uint32_t rows = 1;
    uint32_t columns = 4;
    uint32_t elements = 1;
    std::vector<SFixtureConstant> members;  // for a struct (registers unused)
};

// Shorthands for the common kinds.
SFixtureConstant FloatVector(const std::string& name, uint32_t reg, uint32_t elements = 1,
                             uint32_t columns = 4);
SFixtureConstant FloatMatrix(const std::string& name, uint32_t reg, bool bColumnMajor,
                             uint32_t rows = 4, uint32_t columns = 4, uint32_t elements = 1);
SFixtureConstant Sampler2D(const std::string& name, uint32_t sampler);
// One int in an integer register.
SFixtureConstant IntScalar(const std::string& name, uint32_t reg);

// Assembles the program and returns its bytes; fails the current test (and
// returns nothing) when MojoShader refuses the source.
std::vector<uint8_t> AssembleProgram(const std::string& source,
                                     const std::vector<SFixtureConstant>& constants = {});

// Token access for tests that damage a program.
uint32_t ReadToken(const std::vector<uint8_t>& bytes, size_t tokenIndex);
void WriteToken(std::vector<uint8_t>* pBytes, size_t tokenIndex, uint32_t value);

}  // namespace plat_test
