/*
 * Chooses SDL's drivers through environment variables before starting the windowed back end,
 * because SDL reads them when its subsystems start. The destructor stops the back end first and
 * removes the variables after that, so later tests do not inherit them.
 */
#include "tests/platform/sdl/test_sdl_back_end.h"

#include <cstdlib>

namespace plat_test {

CSdlBackEnd::CSdlBackEnd(const std::string& audioFile, int nDiskDelayMs) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (audioFile.empty()) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  } else {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", std::to_string(nDiskDelayMs).c_str(), 1);
  }
  // On failure this holds the fallback's kind, and Started() turns false.
  m_eBackEnd = plat::StartBackEnd(plat::EBackEnd::kWindowed, &m_note);
}

CSdlBackEnd::~CSdlBackEnd() {
  plat::StopBackEnd();
  ::unsetenv("SDL_VIDEODRIVER");
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");
  ::unsetenv("SDL_DISKAUDIODELAY");
}

void PumpAll() {
  plat::MSG msg{};
  while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
    plat::TranslateMessage(&msg);
    plat::DispatchMessageA(&msg);
  }
}

}  // namespace plat_test
