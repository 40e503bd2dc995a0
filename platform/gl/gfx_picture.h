// Where the graphics device's picture goes. The device itself is always the headless
// one (it validates, owns memory and keeps the log); a picture back end follows it:
//   Headless     no picture beyond the headless device's own pixels (clears, copies);
//   OffscreenGl  OpenGL 3.3 core on an offscreen context (EGL, Mesa's software
//                rasteriser): tests and screenshot runs without a display;
//   WindowGl     OpenGL 3.3 core on the window's context, shown at every present.
// The choice is read when a device is made.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx.h"

namespace plat {

enum class EGfxPicture : uint32_t { Headless, OffscreenGl, WindowGl };

// Hands the headless device this back end: the follower that draws the chosen picture
// and the screenshots of presented frames (platform/gl/gfx_screenshot.h). The back-end
// start calls it before the program makes its device; choosing a picture or setting
// screenshots here calls it too, so a program that only picks a picture gets it. Until
// then devices draw headless and write no screenshots. Calling it again does nothing.
void StartGlPictures();

// The start-up's (or a test's) choice; it holds until cleared.
void GfxSetPicture(EGfxPicture ePicture);
// Back to the default: offscreen OpenGL when screenshots are asked for
// (TV_SCREENSHOT_DIR) and there is no display (neither DISPLAY nor WAYLAND_DISPLAY),
// headless otherwise.
void GfxClearPicture();
EGfxPicture GfxGetPicture();

// While held, the OpenGL picture of every device leaves the clears, draws, copies and
// presents to the headless device alone, so a run that pictures a few frames of a long
// battle pays for drawing only those: it releases the hold for the frames it pictures.
// Resources are brought up to date when a draw next uses them; a render target drawn
// only in held frames keeps the picture it had before. Not held until asked.
void GfxHoldPicture(bool bHold);
bool GfxIsPictureHeld();

// Whether a device draws its picture with OpenGL (it may have fallen back to headless
// when no context could be made).
bool GfxHasGlPicture(IGfxDevice* pDevice);

// The pixels of a surface as ARGB, rows top first: what the picture back end drew,
// or the headless image when none follows the device. False for a block-compressed or
// depth surface.
bool GfxReadSurface(IGfxSurface* pSurface, std::vector<uint32_t>* pArgb, uint32_t* pWidth, uint32_t* pHeight);

}  // namespace plat
