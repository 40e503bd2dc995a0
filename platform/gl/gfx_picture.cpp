/*
 * Chooses where a device's picture is drawn and reads surfaces back as pixels. StartGlPictures
 * registers two callbacks, one that creates a follower and one that runs on present; the first
 * asks GfxGetPicture which picture to draw. The choice and the hold flag are process-wide atomics,
 * shared by all devices. GfxReadSurface prefers the follower's pixels and otherwise converts the
 * headless image.
 */
#include "platform/gl/gfx_picture.h"

#include <atomic>
#include <cstdlib>

#include <cstdio>
#include <string>

#include "platform/headless/gfx_follow.h"
#include "platform/gl/gfx_screenshot.h"
#include "platform/gl/gl_renderer.h"
#include "platform/os.h"

namespace plat {
namespace {

// 0: not chosen (the default rule applies); otherwise the choice plus one.
std::atomic<uint32_t> g_dwPicture{0};
std::atomic<bool> g_bHeld{false};

// A variable set to an empty string counts as unset, so an empty DISPLAY means no display.
bool Set(const char* pszName) {
  const char* pszValue = std::getenv(pszName);
  return pszValue != nullptr && *pszValue != '\0';
}

// The follower of a new device: OpenGL when a picture is chosen; without one, or when
// OpenGL cannot start, the device draws headless.
std::unique_ptr<gfx_internal::IGfxFollower> CreatePictureFollower(HWND hWindow,
                                                                  const gfx_internal::SGfxDeviceView& view) {
  const EGfxPicture picture = GfxGetPicture();
  if (picture == EGfxPicture::Headless) return nullptr;
  std::string driver, error;
  auto follower = gfx_internal::CreateGlFollower(picture == EGfxPicture::WindowGl, hWindow, view, &driver, &error);
  if (follower) {
    const std::string text = "graphics device: picture drawn with " + driver + "\n";
    OutputDebugStringA(text.c_str());
  } else {
    std::fprintf(stderr, "graphics device: no OpenGL picture (%s); drawing headless\n", error.c_str());
  }
  return follower;
}

}  // namespace

void StartGlPictures() {
  gfx_internal::SGfxPictureBackEnd backEnd;
  backEnd.pfnCreateFollower = &CreatePictureFollower;
  backEnd.pfnOnPresent = &gfx_internal::GfxScreenshotOnPresent;
  gfx_internal::SetGfxPictureBackEnd(backEnd);
}

void GfxSetPicture(EGfxPicture ePicture) {
  StartGlPictures();
  // Headless (0) is stored as 1, so choosing it explicitly still overrides the environment rule.
  g_dwPicture.store(static_cast<uint32_t>(ePicture) + 1);
}

void GfxClearPicture() { g_dwPicture.store(0); }

// Without an explicit choice the environment is read again at each call. That rule never yields
// WindowGl, and a folder given to GfxSetScreenshots plays no part in it.
EGfxPicture GfxGetPicture() {
  const uint32_t dwChosen = g_dwPicture.load();
  if (dwChosen != 0) return static_cast<EGfxPicture>(dwChosen - 1);
  if (Set("TV_SCREENSHOT_DIR") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return EGfxPicture::OffscreenGl;
  return EGfxPicture::Headless;
}

void GfxHoldPicture(bool bHold) { g_bHeld.store(bHold); }

bool GfxIsPictureHeld() { return g_bHeld.load(); }

bool GfxHasGlPicture(IGfxDevice* pDevice) { return gfx_internal::DeviceFollower(pDevice) != nullptr; }

bool GfxReadSurface(IGfxSurface* pSurface, std::vector<uint32_t>* pArgb, uint32_t* pWidth, uint32_t* pHeight) {
  if (pSurface == nullptr || pArgb == nullptr) return false;
  auto* pSurfaceImpl = static_cast<gfx_internal::CSurface*>(pSurface);
  const gfx_internal::CImage& image = pSurfaceImpl->Image();
  // Formats refused here leave the outputs untouched; past this point the size is written even if
  // a later pixel read fails.
  if (image.info.bBlock || image.info.bDepth || image.info.dwBits == 0) return false;
  if (pWidth != nullptr) *pWidth = image.width;
  if (pHeight != nullptr) *pHeight = image.height;
  gfx_internal::IGfxFollower* pFollower = gfx_internal::DeviceFollower(pSurfaceImpl->OwnerDevice());
  if (pFollower != nullptr && pFollower->ReadSurface(pSurfaceImpl, pArgb)) return true;
  // Reached without a follower or when its read fails. Pixels are packed row by row: at width 640,
  // x 3 and y 2 land at index 2 * 640 + 3 = 1283.
  pArgb->resize(static_cast<size_t>(image.width) * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      float rgba[4];
      if (!gfx_internal::ReadColor(image, x, y, rgba)) return false;
      (*pArgb)[static_cast<size_t>(y) * image.width + x] = gfx_internal::FloatToArgb(rgba);
    }
  }
  return true;
}

}  // namespace plat
