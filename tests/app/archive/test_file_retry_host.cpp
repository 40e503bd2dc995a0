/*
 * Plays the application's part while a read waits or keeps failing, and records what the read
 * asked of it. A scripted close travels from the black frame that posts it, through the message
 * pump, to the window procedure, which finds the double through a file-wide pointer and sets its
 * quit flag. Counters and flags are atomic; the callback, the answers and the recorded lists share
 * one mutex.
 */
#include "tests/app/archive/test_file_retry_host.h"

#include <gtest/gtest.h>

#include "platform/os.h"

namespace archive_test {

namespace {
constexpr char kClassName[] = "ArchiveTestHostWindow";
// The double whose window the procedure serves (one at a time).
std::atomic<CFileRetryHostDouble*> g_pCurrent{nullptr};
}  // namespace

CFileRetryHostDouble::CFileRetryHostDouble(const std::string& sRegistryFolder) {
  EXPECT_EQ(g_pCurrent.exchange(this), nullptr) << "one host double at a time";
  plat::SetInstanceRegistryFolder(sRegistryFolder.c_str());
  plat::WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Procedure;
  wc.hInstance = plat::GetModuleHandleA(nullptr);
  wc.lpszClassName = kClassName;
  EXPECT_NE(plat::RegisterClassExA(&wc), 0);
  m_hWnd = plat::CreateWindowExA(0, kClassName, "archive test", plat::WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr,
                                 nullptr, plat::GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(m_hWnd, nullptr);
  // Registered last, so a read that finds this host also finds its window made.
  SetFileRetryHost(this);
}

// The host is withdrawn first. Destroying the window runs Procedure, which still looks up
// g_pCurrent, so that pointer is cleared last.
CFileRetryHostDouble::~CFileRetryHostDouble() {
  SetFileRetryHost(nullptr);
  if (plat::IsWindow(m_hWnd)) plat::DestroyWindow(m_hWnd);
  plat::MSG msg;
  // Leftover messages are dropped undispatched, so the next double on this thread does not pump
  // them.
  while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
  }
  plat::UnregisterClassA(kClassName, plat::GetModuleHandleA(nullptr));
  plat::SetInstanceRegistryFolder(nullptr);
  g_pCurrent.store(nullptr);
}

void CFileRetryHostDouble::SetOnFrame(std::function<void(int)> onFrame) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_OnFrame = std::move(onFrame);
}

std::vector<uint32_t> CFileRetryHostDouble::GetFrameThreads() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_adwFrameThreads;
}

bool CFileRetryHostDouble::AskToRetryFailingRead(const char* pszPath) {
  bool bRetry = true;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_asAskedPaths.emplace_back(pszPath);
    m_adwAskedThreads.push_back(plat::GetCurrentThreadId());
    m_adwAskedTicks.push_back(plat::GetTickCount());
    // With answers {true, true, false} the third question returns false and sets quit; a fourth
    // would find the list used up and return true.
    if (m_nAnswered < m_abAnswers.size()) bRetry = m_abAnswers[m_nAnswered++];
  }
  if (!bRetry) m_bQuit.store(true);
  return bRetry;
}

void CFileRetryHostDouble::SetAnswers(std::vector<bool> abAnswers) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_abAnswers = std::move(abAnswers);
  m_nAnswered = 0;
}

std::vector<std::string> CFileRetryHostDouble::GetAskedPaths() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_asAskedPaths;
}

std::vector<uint32_t> CFileRetryHostDouble::GetAskedThreads() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_adwAskedThreads;
}

std::vector<uint32_t> CFileRetryHostDouble::GetAskedTicks() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_adwAskedTicks;
}

void CFileRetryHostDouble::DrawBlackFrame() {
  const int nFrame = ++m_nFrames;
  std::function<void(int)> onFrame;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_adwFrameThreads.push_back(plat::GetCurrentThreadId());
    // Copied so that it runs without the lock: a callback calling GetFrameThreads or SetOnFrame
    // would otherwise lock m_Mutex twice.
    onFrame = m_OnFrame;
  }
  if (onFrame) onFrame(nFrame);
  // Frames count from 1, so the default 0 never matches.
  if (nFrame == m_nCloseAfter.load()) plat::ScriptClose(m_hWnd);
}

void CFileRetryHostDouble::PumpMessages() {
  ++m_nPumps;
  plat::MSG msg;
  while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
    plat::TranslateMessage(&msg);
    plat::DispatchMessageA(&msg);
  }
}

plat::LRESULT CFileRetryHostDouble::Procedure(plat::HWND hWnd, uint32_t uMsg, plat::WPARAM wParam,
                                              plat::LPARAM lParam) {
  if (uMsg == plat::WM_DESTROY) {
    if (CFileRetryHostDouble* pHost = g_pCurrent.load()) pHost->m_bQuit.store(true);
    return 0;
  }
  // The default handling of WM_CLOSE destroys the window, which brings WM_DESTROY back here.
  return plat::DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

}  // namespace archive_test
