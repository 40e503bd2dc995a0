// Shared by the program validator and the constant table: the walked token
// stream and a MojoShader parse of it that owns its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/shader/gfx_shader_bytecode.h"
#include "platform/shader/mojoshader_library.h"

namespace plat::gfx_internal {

constexpr uint32_t kEndToken = 0x0000FFFFu;
constexpr uint32_t kCtabTag = 0x42415443u;  // "CTAB"

// Frees through the library that made the data.
struct ParseDataDeleter {
    decltype(&::MOJOSHADER_freeParseData) pfnFree = nullptr;
    void operator()(const MOJOSHADER_parseData* p) const { pfnFree(p); }
};
using ParseDataPtr = std::unique_ptr<const MOJOSHADER_parseData, ParseDataDeleter>;

// A program that passed the token walk and the constant-table check, parsed by
// MojoShader. The parse data points into nothing of the caller's buffer.
struct SParsedProgram {
    S_SHADER_BYTECODE_INFO info;
    ParseDataPtr pData;
};

// Walks, checks and parses; false with a reason in *pError.
bool ParseProgram(const void* pCode, size_t cbCode, SParsedProgram* pOut, std::string* pError);

}  // namespace plat::gfx_internal
