/*
 * Counts presented frames and writes every dwEvery-th one as a PNG file. The settings come from
 * GfxSetScreenshots or, failing that, from the environment at the first present. Settings and
 * counters sit in one process-wide state behind a mutex, which GfxScreenshotOnPresent takes twice:
 * to count the frame and pick its path, then to record the result.
 */
#include "platform/gl/gfx_screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/headless/gfx_follow.h"
#include "platform/gl/gfx_picture.h"
#include "platform/gl/png_file.h"

namespace plat {
namespace {

struct SScreenshots {
  std::mutex mutex;
  bool bConfigured = false;
  std::string folder;
  uint32_t dwEvery = 1;
  uint32_t dwFrames = 0;
  uint32_t dwWritten = 0;
  bool bFailureReported = false;
};

SScreenshots& State() {
  static SScreenshots state;
  return state;
}

// Reads the environment once; a step that is not a positive number is reported and
// taken as 1, so the run still leaves pictures.
void ConfigureFromEnvironment(SScreenshots& s) {
  s.bConfigured = true;
  const char* pszFolder = std::getenv("TV_SCREENSHOT_DIR");
  s.folder = pszFolder != nullptr ? pszFolder : "";
  s.dwEvery = 1;
  const char* pszEvery = std::getenv("TV_SCREENSHOT_EVERY");
  if (pszEvery != nullptr && *pszEvery != '\0') {
    char* pEnd = nullptr;
    const unsigned long value = std::strtoul(pszEvery, &pEnd, 10);
    // Trailing text such as "5x" stops the parse early and is refused. strtoul accepts a minus
    // sign and wraps the value, so the sign is tested separately.
    if (*pEnd != '\0' || value == 0 || value > 0xFFFFFFFFul || pszEvery[0] == '-') {
      std::fprintf(stderr, "screenshots: TV_SCREENSHOT_EVERY=%s is not a positive number; every frame is written\n",
                   pszEvery);
    } else {
      s.dwEvery = static_cast<uint32_t>(value);
    }
  }
}

}  // namespace

void GfxSetScreenshots(const std::string& folder, uint32_t dwEvery) {
  StartGlPictures();
  SScreenshots& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.bConfigured = true;
  s.folder = folder;
  // The step is used as a divisor at each present, so it must not be 0.
  s.dwEvery = dwEvery == 0 ? 1 : dwEvery;
  s.dwFrames = 0;
  s.dwWritten = 0;
  s.bFailureReported = false;
}

void GfxResetScreenshotsToEnvironment() {
  StartGlPictures();
  SScreenshots& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The old folder and step stay in place until the next present reads the environment again.
  s.bConfigured = false;
  s.dwFrames = 0;
  s.dwWritten = 0;
  s.bFailureReported = false;
}

uint32_t GfxScreenshotFrameCount() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().dwFrames;
}

uint32_t GfxScreenshotsWritten() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().dwWritten;
}

namespace gfx_internal {

void GfxScreenshotOnPresent(CSurface* pBackBuffer, const D3DGAMMARAMP& gamma) {
  SScreenshots& s = State();
  std::string path;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.bConfigured) ConfigureFromEnvironment(s);
    ++s.dwFrames;
    // Frames count from 1 and are counted even without a folder: a step of 3 writes frames 3, 6
    // and 9.
    if (s.folder.empty() || s.dwFrames % s.dwEvery != 0) return;
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06u.png", s.dwFrames);
    path = (std::filesystem::path(s.folder) / name).string();
  }
  // The picture back end's pixels when it drew the frame, the device's own otherwise.
  std::vector<uint32_t> argb;
  uint32_t width = 0, height = 0;
  // The lock is not held from here until the write ends: GfxReadSurface and the file output work
  // on local data. A surface that cannot be read leaves its frame counted but not written.
  if (!GfxReadSurface(pBackBuffer, &argb, &width, &height)) return;
  // The ramp maps each channel on its way to the screen.
  for (uint32_t& pixel : argb) {
    // Ramp entries are 16 bits wide and the high byte is kept, so 0x8000 becomes 0x80. The alpha
    // is then forced to opaque.
    const uint32_t r = gamma.red[(pixel >> 16) & 0xFF] >> 8;
    const uint32_t g = gamma.green[(pixel >> 8) & 0xFF] >> 8;
    const uint32_t b = gamma.blue[pixel & 0xFF] >> 8;
    pixel = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  // An error in creating the folder is not reported itself; the PNG write is still tried and
  // decides the outcome.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string error;
  const bool bWritten = WritePngFile(path, width, height, argb, &error);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (bWritten) {
    ++s.dwWritten;
  } else if (!s.bFailureReported) {
    // Only the first failure is printed, until the settings are set or reset.
    s.bFailureReported = true;
    std::fprintf(stderr, "screenshots: %s\n", error.c_str());
  }
}

}  // namespace gfx_internal
}  // namespace plat
