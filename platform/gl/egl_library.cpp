/*
 * Opens the EGL library files and fills a table of entry points from one shared name list, handing
 * the table out only when it is complete.
 */
#include "platform/gl/egl_library.h"

namespace plat::gl {

std::unique_ptr<SEglLibrary> OpenEglLibrary(const std::vector<std::string>& files, std::string* pError) {
  auto pLibrary = std::make_unique<SEglLibrary>();
  if (!pLibrary->libraries.Open(files, pError)) return nullptr;
// One name gives both the field to fill and the symbol to look up; ResolvedAll judges the results
// together afterwards.
#define TV_EGL_FUNCTION(name) pLibrary->libraries.Resolve(pLibrary->name, #name);
#include "platform/gl/egl_library_functions.inc"
#undef TV_EGL_FUNCTION
  if (!pLibrary->libraries.ResolvedAll("the EGL library", pError)) return nullptr;
  return pLibrary;
}

namespace {

std::unique_ptr<SEglLibrary> OpenBuiltEglLibrary(std::string* pError) {
  return OpenEglLibrary({kEglLibraryFile}, pError);
}

}  // namespace

const SEglLibrary* AcquireEglLibrary(std::string* pError) {
  return OpenForProcess<SEglLibrary, &OpenBuiltEglLibrary>(pError);
}

}  // namespace plat::gl
