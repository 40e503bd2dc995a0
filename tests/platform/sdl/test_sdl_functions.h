// SDL2 for the tests that drive the windowed back end: the calls they make themselves
// (pushing events, virtual joysticks, reading native windows back), looked up in the
// library the back end opens at run time, so no test program links it.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/shared_library.h"
#include "platform/sdl/sdl_library.h"

namespace plat_test {

#define TV_TEST_SDL_FUNCTIONS(X)                                                                                  \
  X(SDL_GetDesktopDisplayMode) X(SDL_GetDisplayMode) X(SDL_GetError) X(SDL_GetNumDisplayModes)                   \
  X(SDL_GetScancodeName) X(SDL_GetWindowFlags) X(SDL_GetWindowFromID) X(SDL_GetWindowSize) X(SDL_GetWindowTitle) \
  X(SDL_IsGameController) X(SDL_IsScreenSaverEnabled) X(SDL_JoystickAttachVirtualEx) X(SDL_JoystickDetachVirtual) \
  X(SDL_JoystickFromInstanceID) X(SDL_JoystickGetDeviceInstanceID) X(SDL_JoystickSetVirtualAxis)                 \
  X(SDL_JoystickSetVirtualButton) X(SDL_JoystickSetVirtualHat) X(SDL_PushEvent) X(SDL_ShowCursor)

struct STestSdl {
#define TV_TEST_SDL_MEMBER(name) decltype(&::name) name = nullptr;
  TV_TEST_SDL_FUNCTIONS(TV_TEST_SDL_MEMBER)
#undef TV_TEST_SDL_MEMBER

  plat::CSharedLibrarySet library;
};

// The table, opened at the first call (the same library the back end holds).
inline const STestSdl& TestSdl() {
  static const STestSdl* const s_pSdl = [] {
    auto* p = new STestSdl;  // kept for the test program's run
    std::string error;
    if (p->library.Open({plat::sdl_detail::kSdlLibraryFile}, &error)) {
#define TV_TEST_SDL_RESOLVE(name) p->library.Resolve(p->name, #name);
      TV_TEST_SDL_FUNCTIONS(TV_TEST_SDL_RESOLVE)
#undef TV_TEST_SDL_RESOLVE
      p->library.ResolvedAll("the SDL2 library", &error);
    }
    if (!error.empty()) {
      std::fprintf(stderr, "tests: SDL2 cannot be had: %s\n", error.c_str());
      std::abort();
    }
    return p;
  }();
  return *s_pSdl;
}

}  // namespace plat_test
