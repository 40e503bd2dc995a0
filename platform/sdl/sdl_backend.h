// The parts of the windowed back end (SDL2). Platform-internal: the rest of the
// platform layer reaches them through backend.h, the window layer's native-window
// hooks, the input and sound stand-ins' back-end sides and sdl_window.h.
#pragma once

#include <string>

#include "platform/sdl/sdl_library.h"

namespace plat::sdl_detail {

// SDL itself: its library (opened at the first start, see sdl_library.h), its hints
// and its core, before the video. False, with the reason in *pError, when the library
// cannot be had or SDL refuses to start; StopSdl afterwards either way.
bool StartSdl(std::string* pError);
void StopSdl();

// The window system: SDL video, the native windows behind the program's windows, the
// event pump, message boxes, display modes and desktop size. Started on the thread
// that runs the program's windows; SDL windows are touched only on it.
bool StartVideo(std::string* pError);
void StopVideo();

// The OpenGL picture draws into the program windows' native windows (registers the
// window-context factory).
void StartWindowPictures();
void StopWindowPictures();

// Keyboard and controllers: SDL events into the input stand-in, its effects out as
// rumble.
bool StartInput(std::string* pError);
void StopInput();
// True when the event was an input event (and was handled).
bool HandleInputEvent(const SDL_Event& event);
// Hands the controllers' effect changes to the hardware.
void ApplyRumbles();

// Sound: the sound device's buffers mixed into one SDL audio stream. A machine
// without a usable output keeps the null output (reported in *pError, not a failure).
void StartAudio(std::string* pError);
void StopAudio();

}  // namespace plat::sdl_detail
