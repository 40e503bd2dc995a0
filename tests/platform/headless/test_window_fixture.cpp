/*
 * Records each message sent to the test window class and lets a test answer it first through a
 * handler. Procedure is a static callback, so the record and the handler are globals shared by all
 * tests and guarded by one mutex. SetUp therefore clears both before it registers the class, and
 * TearDown destroys the windows before it unregisters the class.
 */
#include "tests/platform/headless/test_window_fixture.h"

#include <mutex>

#include "platform/message_box.h"

namespace plat_test {

namespace {
std::mutex g_mutex;
std::vector<SReceived> g_received;
std::function<std::optional<plat::LRESULT>(plat::HWND, uint32_t, plat::WPARAM, plat::LPARAM)> g_handler;
}  // namespace

std::vector<SReceived> WindowTest::Received() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_received;
}

std::vector<uint32_t> WindowTest::ReceivedMessages(plat::HWND hWnd) {
  std::vector<uint32_t> messages;
  // Works on the copy returned by Received, so the mutex is not held during the loop.
  for (const SReceived& r : Received())
    if (r.hWnd == hWnd) messages.push_back(r.uMsg);
  return messages;
}

void WindowTest::ClearReceived() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_received.clear();
}

void WindowTest::SetHandler(
    std::function<std::optional<plat::LRESULT>(plat::HWND, uint32_t, plat::WPARAM, plat::LPARAM)> handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handler = std::move(handler);
}

plat::LRESULT WindowTest::Procedure(plat::HWND hWnd, uint32_t uMsg, plat::WPARAM wParam, plat::LPARAM lParam) {
  std::function<std::optional<plat::LRESULT>(plat::HWND, uint32_t, plat::WPARAM, plat::LPARAM)> handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_received.push_back({hWnd, uMsg, wParam, lParam});
    // The handler is copied and then called outside the lock. A handler may send messages or
    // destroy a window, which enters Procedure again on the same thread, and std::mutex cannot be
    // locked twice by one thread.
    handler = g_handler;
  }
  if (handler) {
    if (auto result = handler(hWnd, uMsg, wParam, lParam)) return *result;
  }
  return plat::DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

void WindowTest::SetUp() {
  plat::SetInstanceRegistryFolder(m_registry.Path().c_str());
  ClearReceived();
  SetHandler(nullptr);
  plat::ResetWindowRecords();
  plat::ClearMessageBoxRecords();
  plat::WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Procedure;
  wc.hInstance = plat::GetModuleHandleA(nullptr);
  wc.hCursor = plat::LoadCursorA(nullptr, plat::IDC_ARROW);
  wc.hbrBackground = static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH));
  wc.lpszClassName = kClassName;
  ASSERT_NE(plat::RegisterClassExA(&wc), 0);
}

void WindowTest::TearDown() {
  // Handlers often capture locals of the test body, which are gone by now, and destroying the
  // windows below still sends messages.
  SetHandler(nullptr);
  for (plat::HWND hWnd : m_windows)
    if (plat::IsWindow(hWnd)) plat::DestroyWindow(hWnd);
  EXPECT_TRUE(plat::UnregisterClassA(kClassName, plat::GetModuleHandleA(nullptr)));
  // Drain what the test left queued for this thread.
  plat::MSG msg;
  while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
  }
  plat::ResetWindowRecords();
  plat::ClearMessageBoxRecords();
  plat::SetInstanceRegistryFolder(nullptr);
}

plat::HWND WindowTest::CreateTestWindow(const char* pTitle, uint32_t dwStyle, plat::HWND hOwner) {
  plat::HWND hWnd = plat::CreateWindowExA(plat::WS_EX_CLIENTEDGE, kClassName, pTitle, dwStyle, plat::CW_USEDEFAULT,
                                          plat::CW_USEDEFAULT, plat::CW_USEDEFAULT, plat::CW_USEDEFAULT, hOwner,
                                          nullptr, plat::GetModuleHandleA(nullptr), nullptr);
  // Remembered so that TearDown can destroy it; windows a test has already destroyed are skipped
  // there by IsWindow.
  if (hWnd) m_windows.push_back(hWnd);
  return hWnd;
}

}  // namespace plat_test
