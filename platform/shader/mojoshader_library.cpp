/*
 * Opens the MojoShader shared library and fills a table of function pointers from it, either for a
 * given list of files or, through the process-wide accessor, for the one fixed file name.
 */
#include "platform/shader/mojoshader_library.h"

namespace plat::gfx_internal {

std::unique_ptr<SMojoShaderLibrary> OpenMojoShaderLibrary(const std::vector<std::string>& files,
                                                          std::string* pError) {
  auto pLibrary = std::make_unique<SMojoShaderLibrary>();
  if (!pLibrary->libraries.Open(files, pError)) return nullptr;
// The same name list declares the table's members in the header, so each pointer declared there is
// also resolved here.
#define TV_MOJOSHADER_FUNCTION(name) pLibrary->libraries.Resolve(pLibrary->name, #name);
#include "platform/shader/mojoshader_library_functions.inc"
#undef TV_MOJOSHADER_FUNCTION
  if (!pLibrary->libraries.ResolvedAll("the MojoShader library", pError)) return nullptr;
  return pLibrary;
}

namespace {

std::unique_ptr<SMojoShaderLibrary> OpenBuiltMojoShaderLibrary(std::string* pError) {
  return OpenMojoShaderLibrary({kMojoShaderLibraryFile}, pError);
}

}  // namespace

const SMojoShaderLibrary* AcquireMojoShaderLibrary(std::string* pError) {
  return OpenForProcess<SMojoShaderLibrary, &OpenBuiltMojoShaderLibrary>(pError);
}

}  // namespace plat::gfx_internal
