// The native window behind a program window on the windowed back end, as the
// graphics device's OpenGL renderer needs it. Platform-internal.
//
// Every program top-level window has an SDL window while the windowed back end runs:
// its client area is the SDL window, placed and sized as the record says; a pop-up
// window without a caption (the full-screen style) covers the desktop, and the
// renderer scales its back buffer into the drawable, keeping its shape. The window is
// made with OpenGL when the window system offers it.
//
// Call from the thread that runs the program's windows (the one that started the back
// end), except SwapGlWindow and GetDrawableSize, which the thread that has the context
// current may call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace plat::sdl_window {

// The window has a native window with OpenGL.
bool HasGlWindow(HWND hWnd);
// SDL's id of the window's native window (what its events carry); 0 when it has none.
uint32_t GetNativeWindowId(HWND hWnd);
// Makes an OpenGL 3.3 core-profile context (double-buffered, 8-bit RGBA, 24-bit
// depth, 8-bit stencil) for the window and makes it current on the calling thread.
// Null, with the reason in *pError, when the window has no native window with
// OpenGL or the context cannot be made.
void* CreateGlContext(HWND hWnd, std::string* pError);
// Makes the context current on the calling thread for the window; a null context
// releases the thread's current context.
bool MakeGlContextCurrent(HWND hWnd, void* pContext);
void DeleteGlContext(void* pContext);
// Entry points of the OpenGL library behind the contexts.
void* GetGlProcAddress(const char* pName);
// 0: present at once; 1: wait for the vertical blank.
bool SetGlSwapInterval(int nInterval);
// Shows the back buffer of the window's context.
void SwapGlWindow(HWND hWnd);
// Pixels of the window's drawable (may differ from the client size on scaled
// displays and in full screen). False when the window has no native window.
bool GetDrawableSize(HWND hWnd, int* pnWidth, int* pnHeight);

}  // namespace plat::sdl_window
