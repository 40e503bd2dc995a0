#include "platform/sdl/sdl_library.h"

#include "platform/sdl/sdl_backend.h"

#include <cstdio>
#include <cstdlib>

namespace plat::sdl_detail {

std::unique_ptr<SSdlLibrary> OpenSdlLibrary(const std::vector<std::string>& files, std::string* pError) {
  auto pLibrary = std::make_unique<SSdlLibrary>();
  if (!pLibrary->libraries.Open(files, pError)) return nullptr;
#define TV_SDL_FUNCTION(name) pLibrary->libraries.Resolve(pLibrary->name, #name);
#include "platform/sdl/sdl_library_functions.inc"
#undef TV_SDL_FUNCTION
  if (!pLibrary->libraries.ResolvedAll("the SDL2 library", pError)) return nullptr;
  return pLibrary;
}

namespace {

std::unique_ptr<SSdlLibrary> OpenBuiltSdlLibrary(std::string* pError) {
  return OpenSdlLibrary({kSdlLibraryFile}, pError);
}

}  // namespace

const SSdlLibrary* AcquireSdlLibrary(std::string* pError) {
  return OpenForProcess<SSdlLibrary, &OpenBuiltSdlLibrary>(pError);
}

const SSdlLibrary& Sdl() {
  const SSdlLibrary* pLibrary = AcquireSdlLibrary(nullptr);
  if (pLibrary == nullptr) {
    // Only the windowed back end calls SDL, and it does not start without the library.
    std::fputs("windowed back end: SDL2 used without its library\n", stderr);
    std::abort();
  }
  return *pLibrary;
}

bool StartSdl(std::string* pError) {
  std::string why;
  if (AcquireSdlLibrary(&why) == nullptr) {
    if (pError != nullptr) *pError = "SDL2 cannot be loaded: " + why;
    return false;
  }
  const SSdlLibrary& sdl = Sdl();
  // Ctrl+C ends the program as it does on the headless back end.
  sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The screen saver is allowed unless the program's window procedure refuses it.
  sdl.SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (sdl.SDL_Init(0) != 0) {
    if (pError != nullptr) *pError = sdl.SDL_GetError();
    return false;
  }
  return true;
}

void StopSdl() {
  if (const SSdlLibrary* pSdl = AcquireSdlLibrary(nullptr)) pSdl->SDL_Quit();
}

}  // namespace plat::sdl_detail
