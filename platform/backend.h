// Which back end stands behind the platform layer for this run.
//
// - Headless: the stand-ins alone (records, null sound, scripted input); the default,
//   and what every test runs on unless it starts another back end itself.
// - Windowed: a real window with an OpenGL picture, sound through the machine's audio
//   output, and the real keyboard and game controllers (SDL2).
// - Offscreen: headless window, sound and input, but the picture is drawn with OpenGL
//   into an offscreen context (for screenshots on a machine without a display).
//
// The program picks one at start-up (ChooseBackEnd) and starts it (StartBackEnd)
// before it makes its window. Code outside the platform layer never asks which one
// runs; the platform's own parts (the graphics device) read GetBackEnd.
#pragma once

#include <string>

namespace plat {

enum class EBackEnd { kHeadless, kWindowed, kOffscreen };

// What the machine offers and the user asked for.
struct SBackEndInputs {
  bool bHeadlessAsked = false;  // --headless on the command line
  bool bDisplay = false;        // DISPLAY or WAYLAND_DISPLAY is set and not empty
  bool bScreenshots = false;    // TV_SCREENSHOT_DIR is set and not empty
};

// The choice: headless when asked for; windowed when there is a display; offscreen
// when there is none but screenshots are asked for; headless otherwise.
EBackEnd ChooseBackEnd(const SBackEndInputs& inputs);
// The inputs read from the command line and the environment.
SBackEndInputs ReadBackEndInputs(int argc, const char* const* argv);

// Starts the back end (once, before the program's window is made). A windowed back
// end that cannot open the display falls back to offscreen or headless, as the choice
// would have been without a display, with the reason in *pError; the back end that
// runs is returned.
EBackEnd StartBackEnd(EBackEnd eBackEnd, std::string* pError);
// Stops what StartBackEnd started (windows of the program are gone by then).
void StopBackEnd();

// The back end that runs (headless until another one is started).
EBackEnd GetBackEnd();
const char* GetBackEndName(EBackEnd eBackEnd);

}  // namespace plat
