// The windowed back end for a test, on SDL's drivers that need no display and no
// sound hardware: the dummy video driver (windows without a screen) and the dummy or
// the disk audio driver (the disk one writes the mixed output to a file). Tests push
// SDL events themselves and pump them with the program's message pump.
#pragma once

#include <string>

#include "platform/backend.h"
#include "platform/window.h"

namespace plat_test {

class CSdlBackEnd {
 public:
  // audioFile empty: the dummy audio driver; else the disk driver writing that file,
  // consuming a callback's worth of frames every nDiskDelayMs.
  explicit CSdlBackEnd(const std::string& audioFile = std::string(), int nDiskDelayMs = 0);
  ~CSdlBackEnd();
  CSdlBackEnd(const CSdlBackEnd&) = delete;
  CSdlBackEnd& operator=(const CSdlBackEnd&) = delete;

  bool Started() const { return m_eBackEnd == plat::EBackEnd::kWindowed; }
  const std::string& Note() const { return m_note; }

 private:
  plat::EBackEnd m_eBackEnd = plat::EBackEnd::kHeadless;
  std::string m_note;
};

// Runs the calling thread's message pump until no message is left, dispatching each.
void PumpAll();

}  // namespace plat_test
