// Test doubles of what the file layer asks of the application: the pause step's host
// (quit flag, black frames, message pump, the player's answers over a read that keeps
// failing) and the music stream's hold.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/archive/file_retry_host.h"
#include "platform/window.h"

namespace archive_test {

// Owns a window on the thread that builds it and registers itself as the host while
// it lives. Black frames are counted with the thread that drew them; the pump handles
// the calling thread's queue, so a scripted close of the window is only seen on the
// window's thread: the close destroys the window, and its destruction sets quit.
class CFileRetryHostDouble final : public IFileRetryHost {
 public:
  // Lock files of the window's single-instance registry go to sRegistryFolder.
  explicit CFileRetryHostDouble(const std::string& sRegistryFolder);
  ~CFileRetryHostDouble() override;
  CFileRetryHostDouble(const CFileRetryHostDouble&) = delete;
  CFileRetryHostDouble& operator=(const CFileRetryHostDouble&) = delete;

  bool IsQuitRequested() override { return m_bQuit.load(); }
  void DrawBlackFrame() override;
  void PumpMessages() override;
  // Records the path, the thread and the clock (GetTickCount) and gives the next
  // scripted answer (none left: try again); a quit sets the quit flag, as the
  // application's host does.
  bool AskToRetryFailingRead(const char* pszPath) override;

  // The answers to the questions over failing reads, in order: true tries again.
  void SetAnswers(std::vector<bool> abAnswers);
  // The paths asked about, in order; the threads that asked and the clock's
  // milliseconds at each question.
  std::vector<std::string> GetAskedPaths();
  std::vector<uint32_t> GetAskedThreads();
  std::vector<uint32_t> GetAskedTicks();

  // The n-th black frame (from 1) scripts a close of the window; 0: never.
  void CloseAfterFrames(int nFrames) { m_nCloseAfter.store(nFrames); }
  // Called with the frame's number on every black frame, before the close script.
  void SetOnFrame(std::function<void(int)> onFrame);
  void SetQuit(bool bQuit) { m_bQuit.store(bQuit); }

  int GetBlackFrames() const { return m_nFrames.load(); }
  int GetPumps() const { return m_nPumps.load(); }
  // Thread ids of the black frames, in order.
  std::vector<uint32_t> GetFrameThreads();
  plat::HWND GetWindow() const { return m_hWnd; }
  bool IsWindowAlive() const { return plat::IsWindow(m_hWnd); }

 private:
  static plat::LRESULT Procedure(plat::HWND hWnd, uint32_t uMsg, plat::WPARAM wParam, plat::LPARAM lParam);

  plat::HWND m_hWnd = nullptr;
  std::atomic<bool> m_bQuit{false};
  std::atomic<int> m_nFrames{0};
  std::atomic<int> m_nPumps{0};
  std::atomic<int> m_nCloseAfter{0};
  std::mutex m_Mutex;
  std::vector<uint32_t> m_adwFrameThreads;
  std::function<void(int)> m_OnFrame;
  std::vector<bool> m_abAnswers;
  size_t m_nAnswered = 0;
  std::vector<std::string> m_asAskedPaths;
  std::vector<uint32_t> m_adwAskedThreads;
  std::vector<uint32_t> m_adwAskedTicks;
};

// Counts holds and releases and registers itself while it lives.
class CMusicHoldDouble final : public IFileReadMusicHold {
 public:
  CMusicHoldDouble() { SetFileReadMusicHold(this); }
  ~CMusicHoldDouble() override { SetFileReadMusicHold(nullptr); }
  CMusicHoldDouble(const CMusicHoldDouble&) = delete;
  CMusicHoldDouble& operator=(const CMusicHoldDouble&) = delete;

  void Hold() override {
    ++m_nHolds;
    ++m_nDepth;
  }
  void Unhold() override {
    ++m_nUnholds;
    --m_nDepth;
  }
  int GetHolds() const { return m_nHolds.load(); }
  int GetUnholds() const { return m_nUnholds.load(); }
  // Holds not yet released.
  int GetDepth() const { return m_nDepth.load(); }

 private:
  std::atomic<int> m_nHolds{0};
  std::atomic<int> m_nUnholds{0};
  std::atomic<int> m_nDepth{0};
};

}  // namespace archive_test
