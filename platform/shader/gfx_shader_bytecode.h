// Validation and description of compiled vertex and pixel programs (the token
// streams that the device's CreateVertexShader and CreatePixelShader take).
//
// The caller always passes the length of the buffer that holds the program. The
// token stream is walked here, within that length, up to its end token before
// anything else reads it, so a truncated or damaged program is refused with a
// message instead of being read past its end. An accepted program is then parsed
// by MojoShader for its shader model, its input declarations and its constant
// table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class EShaderStage : uint8_t {
    Vertex,
    Pixel,
};

// One input declaration of a program. Usage codes are the vertex-declaration
// usage codes (position 0, blend weight 1, blend indices 2, normal 3, point size
// 4, texture coordinate 5, tangent 6, binormal 7, tessellation factor 8,
// transformed position 9, colour 10, fog 11, depth 12, sample 13). Pixel programs
// below model 3 declare colour inputs v# and texture-coordinate inputs t#.
struct S_SHADER_INPUT {
    uint8_t byUsage;
    uint8_t byUsageIndex;
    uint16_t wRegister;
};

struct S_SHADER_BYTECODE_INFO {
    EShaderStage eStage = EShaderStage::Vertex;
    // The version token as stored: 0xFFFE0000 (vertex) or 0xFFFF0000 (pixel) plus
    // major × 256 plus minor (1 for the 2_x models).
    uint32_t dwVersion = 0;
    uint32_t dwMajor = 0;
    uint32_t dwMinor = 0;
    // Bytes from the version token through the end token (may be less than the
    // buffer the caller passed).
    size_t cbSize = 0;
    // Instruction slots as MojoShader counts them.
    uint32_t dwInstructionCount = 0;
    std::vector<S_SHADER_INPUT> inputs;
    // The constant table's data (after its "CTAB" tag) as a byte range of the
    // program; both 0 when the program has no table.
    size_t cbConstantTableOffset = 0;
    size_t cbConstantTableSize = 0;

    bool HasConstantTable() const { return cbConstantTableSize != 0; }
};

// Validates the program in pCode[0 .. cbCode) and describes it. Bytes after the
// end token are ignored. Returns false, with a one-line reason in *pError when
// given, for: a null or empty buffer, a bad version token, a comment,
// instruction or end token that does not fit in the buffer, a constant table
// whose offsets leave its block, or a program that MojoShader refuses. pInfo and
// pError may be null.
bool DescribeShaderBytecode(const void* pCode, size_t cbCode, S_SHADER_BYTECODE_INFO* pInfo,
                            std::string* pError);

// Size in bytes from the version token through the end token, or 0 when the
// stream has no valid version token or its end token lies beyond cbCode. Walks
// the tokens only; does not parse the program.
size_t MeasureShaderBytecode(const void* pCode, size_t cbCode);

// The version token, or 0 when the buffer is shorter than one token or the
// first token is not a vertex or pixel version token.
uint32_t GetShaderVersion(const void* pCode, size_t cbCode);

}  // namespace plat
