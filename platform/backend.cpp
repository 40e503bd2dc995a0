/*
 * Turns the command line and the environment into a choice of back end, starts it and records
 * which one runs. The value StartBackEnd returns can differ from the choice, since a failed
 * windowed start falls back. StopBackEnd goes by the recorded value, not the choice, to decide
 * whether SDL parts must be taken down.
 */
#include "platform/backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/gl/gfx_picture.h"
#include "platform/sdl/sdl_backend.h"

namespace plat {

namespace {

// Stored with release and loaded with acquire, so a thread that reads kWindowed also sees the
// set-up done before the store.
std::atomic<EBackEnd> g_eBackEnd{EBackEnd::kHeadless};

// An empty variable counts as unset, so DISPLAY= does not select a window.
bool EnvironmentSet(const char* pName) {
  const char* p = std::getenv(pName);
  return p != nullptr && *p != '\0';
}

}  // namespace

// The order of the tests is the priority: --headless wins over a display, and a display wins over
// a screenshot directory.
EBackEnd ChooseBackEnd(const SBackEndInputs& inputs) {
  if (inputs.bHeadlessAsked) return EBackEnd::kHeadless;
  if (inputs.bDisplay) return EBackEnd::kWindowed;
  if (inputs.bScreenshots) return EBackEnd::kOffscreen;
  return EBackEnd::kHeadless;
}

SBackEndInputs ReadBackEndInputs(int argc, const char* const* argv) {
  SBackEndInputs inputs;
  // Starts at 1 to skip the program name. Only an exact match counts, and other arguments are
  // ignored.
  for (int i = 1; i < argc; ++i)
    if (argv[i] && std::strcmp(argv[i], "--headless") == 0) inputs.bHeadlessAsked = true;
  inputs.bDisplay = EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
  inputs.bScreenshots = EnvironmentSet("TV_SCREENSHOT_DIR");
  return inputs;
}

// The one place the seam names its back ends: the choice starts them.
EBackEnd StartBackEnd(EBackEnd eBackEnd, std::string* pError) {
  // The picture and the screenshots serve every back end (offscreen, windowed, and the
  // headless run that writes screenshots).
  StartGlPictures();
  if (eBackEnd != EBackEnd::kWindowed) {
    GfxSetPicture(eBackEnd == EBackEnd::kOffscreen ? EGfxPicture::OffscreenGl : EGfxPicture::Headless);
    g_eBackEnd.store(eBackEnd, std::memory_order_release);
    return eBackEnd;
  }
  std::string error;
  // StartVideo runs only if StartSdl succeeded, but StopSdl follows a failure of either.
  if (!sdl_detail::StartSdl(&error) || !sdl_detail::StartVideo(&error)) {
    sdl_detail::StopSdl();
    // bDisplay keeps its default of false, so this second choice cannot come out as windowed
    // again.
    SBackEndInputs withoutDisplay;
    withoutDisplay.bScreenshots = EnvironmentSet("TV_SCREENSHOT_DIR");
    const EBackEnd eFallback = ChooseBackEnd(withoutDisplay);
    if (pError) *pError = "the display cannot be opened (" + error + "): running " + GetBackEndName(eFallback);
    GfxSetPicture(eFallback == EBackEnd::kOffscreen ? EGfxPicture::OffscreenGl : EGfxPicture::Headless);
    g_eBackEnd.store(eFallback, std::memory_order_release);
    return eFallback;
  }
  std::string notes;
  // Failed controllers or sound only add a note, and the windowed run goes on.
  if (!sdl_detail::StartInput(&error)) notes += "controllers: " + error + "; ";
  // Sound failure is judged by the text in error, so a leftover controller message would be
  // reported as a sound problem.
  error.clear();
  sdl_detail::StartAudio(&error);
  if (!error.empty()) notes += "sound: " + error;
  if (pError) *pError = notes;
  sdl_detail::StartWindowPictures();
  GfxSetPicture(EGfxPicture::WindowGl);
  g_eBackEnd.store(EBackEnd::kWindowed, std::memory_order_release);
  return EBackEnd::kWindowed;
}

void StopBackEnd() {
  // The parts stop in the reverse of their starting order. After a fallback the recorded value is
  // not kWindowed, so this is skipped.
  if (g_eBackEnd.load(std::memory_order_acquire) == EBackEnd::kWindowed) {
    sdl_detail::StopWindowPictures();
    sdl_detail::StopAudio();
    sdl_detail::StopInput();
    sdl_detail::StopVideo();
    sdl_detail::StopSdl();
  }
  GfxClearPicture();
  // Back to the initial value, so a repeated stop skips the SDL parts.
  g_eBackEnd.store(EBackEnd::kHeadless, std::memory_order_release);
}

EBackEnd GetBackEnd() { return g_eBackEnd.load(std::memory_order_acquire); }

const char* GetBackEndName(EBackEnd eBackEnd) {
  switch (eBackEnd) {
    case EBackEnd::kHeadless: return "headless";
    case EBackEnd::kWindowed: return "windowed";
    case EBackEnd::kOffscreen: return "offscreen";
  }
  return "unknown";
}

}  // namespace plat
