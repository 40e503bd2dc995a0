// MojoShader, opened when the first compiled program is read rather than at program
// start. Its header is used for its types alone; every call goes through the table.
// Platform-internal (and the project's shader assembler, which assembles with it).
#pragma once

#include <mojoshader.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/shared_library.h"

namespace plat::gfx_internal {

// The file of the MojoShader the game was built against.
inline constexpr const char* kMojoShaderLibraryFile = "libmojoshader.so.0";

// The entry points, by their library names.
struct SMojoShaderLibrary {
#define TV_MOJOSHADER_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/shader/mojoshader_library_functions.inc"
#undef TV_MOJOSHADER_FUNCTION

  CSharedLibrarySet libraries;
};

// Opens the files and resolves every entry point; null, with the reason in *pError,
// when a file cannot be opened or an entry point is missing.
std::unique_ptr<SMojoShaderLibrary> OpenMojoShaderLibrary(const std::vector<std::string>& files,
                                                          std::string* pError);

// The built-against library, opened at the first call and kept for the process (the
// programs of a run are read from its start to its end). Null, with the reason, when
// it cannot be had: no program can be read.
const SMojoShaderLibrary* AcquireMojoShaderLibrary(std::string* pError);

}  // namespace plat::gfx_internal
