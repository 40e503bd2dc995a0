// The file workers' pause host of the targets that read through the archive.
#pragma once

#include <atomic>

#include "app/archive/file_retry_host.h"

namespace fuzz {

// The user closes the window while the game waits for its files: the first pause
// frame asks to quit, so a wait for a file that will not come ends at the next try.
class CQuitOnWaitHost final : public IFileRetryHost {
 public:
  bool IsQuitRequested() override { return m_bQuit.load(); }
  void DrawBlackFrame() override { m_bQuit.store(true); }
  void PumpMessages() override {}
  void Reset() { m_bQuit.store(false); }

 private:
  std::atomic<bool> m_bQuit{false};
};

}  // namespace fuzz
