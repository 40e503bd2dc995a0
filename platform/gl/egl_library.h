// EGL, opened when the first offscreen OpenGL context is made rather than at program
// start, so a run that never draws offscreen maps neither it nor the drivers behind
// it. EGL's header is used for its types alone; every call goes through the table.
// Platform-internal.
#pragma once

#include <EGL/egl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/shared_library.h"

namespace plat::gl {

// The file of the vendor-neutral EGL the game was built against.
inline constexpr const char* kEglLibraryFile = "libEGL.so.1";

// The entry points the offscreen contexts call, by their library names.
struct SEglLibrary {
#define TV_EGL_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/gl/egl_library_functions.inc"
#undef TV_EGL_FUNCTION

  CSharedLibrarySet libraries;
};

// Opens the files and resolves every entry point; null, with the reason in *pError,
// when a file cannot be opened or an entry point is missing.
std::unique_ptr<SEglLibrary> OpenEglLibrary(const std::vector<std::string>& files, std::string* pError);

// The built-against library, opened at the first call and kept for the process (the
// display and the driver it loads live as long). Null, with the reason, when it
// cannot be had: no offscreen context can be made, and the picture stays headless.
const SEglLibrary* AcquireEglLibrary(std::string* pError);

}  // namespace plat::gl
