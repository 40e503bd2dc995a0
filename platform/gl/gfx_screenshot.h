// Screenshots of presented frames: with TV_SCREENSHOT_DIR set, every n-th presented frame
// (TV_SCREENSHOT_EVERY=n, default 1) is written there as "frame_<number>.png", the
// number counting the frames this process presented (from 1). The picture is what the
// picture back end drew, or the headless device's own pixels, through the gamma ramp.
// The device reaches them through the picture back end (StartGlPictures in
// platform/gl/gfx_picture.h), which the setters below register.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx.h"

namespace plat {

// Tests set the folder and the step directly (an empty folder turns screenshots off);
// the environment is read once, at the first present, unless this was called first.
void GfxSetScreenshots(const std::string& folder, uint32_t dwEvery);
// Forgets the settings and the counts: the environment is read again at the next present.
void GfxResetScreenshotsToEnvironment();
// Frames presented and screenshots written since the settings were last set.
uint32_t GfxScreenshotFrameCount();
uint32_t GfxScreenshotsWritten();

namespace gfx_internal {
class CSurface;
// The device presented a frame.
void GfxScreenshotOnPresent(CSurface* pBackBuffer, const D3DGAMMARAMP& gamma);
}  // namespace gfx_internal

}  // namespace plat
