// SDL2, opened when the windowed back end starts rather than at program start: it
// brings in the window systems, sound servers and their helpers (X11, Wayland,
// PulseAudio, ALSA, D-Bus, ...), which a headless run would otherwise load, relocate
// and keep resident for nothing. SDL's header is used for its types alone; every call
// goes through the table. Platform-internal.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/shared_library.h"

namespace plat::sdl_detail {

// The file of the SDL2 the game was built against (every SDL2 release keeps it).
inline constexpr const char* kSdlLibraryFile = "libSDL2-2.0.so.0";

// The entry points the windowed back end calls, by their library names.
struct SSdlLibrary {
#define TV_SDL_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/sdl/sdl_library_functions.inc"
#undef TV_SDL_FUNCTION

  CSharedLibrarySet libraries;
};

// Opens the files and resolves every entry point; null, with the reason in *pError,
// when a file cannot be opened or an entry point is missing (an SDL2 older than the
// one the game needs).
std::unique_ptr<SSdlLibrary> OpenSdlLibrary(const std::vector<std::string>& files, std::string* pError);

// The built-against library, opened at the first call and kept for the process (SDL
// leaves threads and handlers of its drivers behind that an unload would cut off).
// Null, with the reason, when it cannot be had: the windowed back end does not start.
const SSdlLibrary* AcquireSdlLibrary(std::string* pError);

// The library while the windowed back end runs (it started only with the library).
const SSdlLibrary& Sdl();

}  // namespace plat::sdl_detail
