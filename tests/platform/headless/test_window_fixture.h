// A window class whose procedure records every message it gets and can be given
// behaviour per test. The fixture keeps the single-instance lock files in a
// temporary folder and leaves the window layer's records clean.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/window.h"
#include "tests/platform/test_temp_folder.h"

namespace plat_test {

struct SReceived {
  plat::HWND hWnd;
  uint32_t uMsg;
  plat::WPARAM wParam;
  plat::LPARAM lParam;
};

class WindowTest : public testing::Test {
 public:
  static constexpr const char* kClassName = "TestWindowClass";

  // Messages received by windows of the class, in order (guarded for threads).
  static std::vector<SReceived> Received();
  static std::vector<uint32_t> ReceivedMessages(plat::HWND hWnd);
  static void ClearReceived();
  // Called for each message; a value is the procedure's answer, none passes the
  // message to DefWindowProcA.
  static void SetHandler(std::function<std::optional<plat::LRESULT>(plat::HWND, uint32_t, plat::WPARAM, plat::LPARAM)>);

  static plat::LRESULT Procedure(plat::HWND hWnd, uint32_t uMsg, plat::WPARAM wParam, plat::LPARAM lParam);

 protected:
  void SetUp() override;
  void TearDown() override;

  // A visible top-level window of the class with the game's windowed styles.
  plat::HWND CreateTestWindow(const char* pTitle = "Test", uint32_t dwStyle = 0x10CA0000u,
                              plat::HWND hOwner = nullptr);

  CTempFolder m_registry;
  std::vector<plat::HWND> m_windows;
};

}  // namespace plat_test
