// The application's window, message pump, single-instance check and the start-up
// steps that fail before any thread exists. Whole runs are in
// application_threads_test.cpp.
#include "app/application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/save/game_data.h"
#include "app/core/system_utils.h"
#include "platform/headless/com.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace {

namespace fs = std::filesystem;

class ApplicationTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "tv_app_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    plat::SetInstanceRegistryFolder((m_folder + "/instances").c_str());
    plat::ClearMessageBoxRecords();
    plat::ResetWindowRecords();
    ClearApplicationStepLog();
    DestroyApplication();
  }
  // Tests stop at different stages of the start-up, so each part is undone just if its flag or
  // handle says it exists. The window goes before its class, because a class cannot be
  // unregistered while a window of it is open.
  void TearDown() override {
    CApplication* pApp = GetApplication();
    if (pApp->m_hWnd && plat::IsWindow(pApp->m_hWnd)) plat::DestroyWindow(pApp->m_hWnd);
    pApp->m_hWnd = nullptr;
    if (pApp->m_bClassRegistered) plat::UnregisterClassA(kApplicationWindowClass, nullptr);
    if (pApp->m_bComInitialised) plat::CoUninitialize();
    DestroyApplication();
    // Messages can outlive their window, such as the WM_QUIT posted when it is destroyed. Left in
    // the queue, they would reach the pump of the next test.
    plat::MSG msg{};
    while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
    }
    plat::SetComInitializeFailure(plat::S_OK);
    plat::ClearMessageBoxRecords();
    plat::ResetWindowRecords();
    plat::SetInstanceRegistryFolder(nullptr);
    ClearApplicationStepLog();
    // With an error code the removal does not throw, so a folder that cannot be deleted does not
    // fail the test.
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }

  // The application's window, made as the start-up makes it.
  CApplication* MakeWindow() {
    // EXPECT and not ASSERT, as a fatal assertion needs a function that returns void. Callers that
    // need the handle check it themselves.
    CApplication* pApp = GetApplication();
    EXPECT_TRUE(pApp->CreateMainWindow(nullptr));
    return pApp;
  }

  static bool LogHas(const std::string& line) {
    for (const std::string& l : GetApplicationStepLog()) {
      if (l == line) return true;
    }
    return false;
  }

  // Takes the whole reservation in blocks of 1 MiB, which lie one after the other, so
  // freeing the last n leaves one hole of n MiB.
  static std::vector<void*> FillReservation() {
    // Ends at the first request that gets a null pointer, so less than 1 MiB in one piece is left.
    // The caller owns the blocks and has to free them.
    std::vector<void*> blocks;
    while (void* p = plat::GlobalAlloc(plat::GMEM_FIXED, size_t{1} << 20)) blocks.push_back(p);
    return blocks;
  }
  // The reservation filled, then its last nMiB blocks given back: one hole of exactly
  // that size.
  static void FillReservationLeavingHole(size_t nMiB, std::vector<void*>* pFillers) {
    *pFillers = FillReservation();
    // A failed ASSERT leaves just this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_GT(pFillers->size(), nMiB);
    for (size_t i = 0; i < nMiB; ++i) {
      // GlobalFree returns null when it succeeds and the handle when it fails.
      ASSERT_EQ(plat::GlobalFree(pFillers->back()), nullptr);
      pFillers->pop_back();
    }
  }

  std::string m_folder;
};

TEST_F(ApplicationTest, WindowIsMadeWindowedWithTheGameClassAndTitle) {
  CApplication* pApp = MakeWindow();
  ASSERT_NE(pApp->m_hWnd, nullptr);
  EXPECT_EQ(pApp->m_Display.m_hWindow, pApp->m_hWnd);
  EXPECT_EQ(static_cast<uint32_t>(plat::GetWindowLongA(pApp->m_hWnd, plat::GWL_STYLE)), kWindowedStyle);
  // The basic style has to match as a whole, while of the extended style just the client-edge bit
  // is compared.
  EXPECT_EQ(static_cast<uint32_t>(plat::GetWindowLongA(pApp->m_hWnd, plat::GWL_EXSTYLE)) & plat::WS_EX_CLIENTEDGE,
            plat::WS_EX_CLIENTEDGE);
  EXPECT_EQ(plat::GetWindowTitleUtf8(pApp->m_hWnd), "TORVALEN 6");
  // The class name is written out here instead of using kApplicationWindowClass, so changing that
  // constant shows up as a failure.
  EXPECT_EQ(plat::FindWindowA("KelvaranRavok5PC", nullptr), pApp->m_hWnd);
  EXPECT_EQ(plat::GetComInitializeCount(), 1u);
}

TEST_F(ApplicationTest, CloseInWindowModeAsksAndOnlyYesQuits) {
  CApplication* pApp = MakeWindow();
  // Answers are used in the order they are queued: No for the first close, Yes for the second.
  plat::QueueMessageBoxAnswer(plat::IDNO);
  plat::QueueMessageBoxAnswer(plat::IDYES);

  ASSERT_TRUE(plat::ScriptClose(pApp->m_hWnd));
  // ScriptClose just puts the request in the queue; the box appears while the pump handles it. A
  // pass takes one message, so each close needs a pass of its own.
  pApp->PumpMessages();
  EXPECT_TRUE(plat::IsWindow(pApp->m_hWnd)) << "No leaves the game running";
  EXPECT_FALSE(pApp->m_bQuit);

  ASSERT_TRUE(plat::ScriptClose(pApp->m_hWnd));
  pApp->PumpMessages();
  EXPECT_FALSE(plat::IsWindow(pApp->m_hWnd));
  EXPECT_TRUE(pApp->m_bQuit);

  const auto boxes = plat::GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.text, "Выйти из игры? ");
    EXPECT_EQ(box.caption, "TORVALEN 6");
    EXPECT_EQ(box.uType, plat::MB_YESNO);
  }
  // The destruction posted the quit message for the pump.
  plat::MSG msg{};
  EXPECT_TRUE(plat::PeekMessageA(&msg, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE));
}

TEST_F(ApplicationTest, CloseInFullScreenQuitsWithoutAsking) {
  CApplication* pApp = MakeWindow();
  // Just the flag is changed, with no real mode switch, because the close handling decides by this
  // flag whether to ask.
  pApp->m_Display.m_bWindowed = false;
  ASSERT_TRUE(plat::ScriptClose(pApp->m_hWnd));
  pApp->PumpMessages();
  EXPECT_TRUE(plat::GetMessageBoxRecords().empty());
  EXPECT_FALSE(plat::IsWindow(pApp->m_hWnd));
  EXPECT_TRUE(pApp->m_bQuit);
}

TEST_F(ApplicationTest, ScreenSaverAndMonitorPowerAreSwallowed) {
  CApplication* pApp = MakeWindow();
  // Windows uses the low four bits of a system command for itself, so a handler has to mask them
  // off: 0xF142 & 0xFFF0 is 0xF140, SC_SCREENSAVE. The third value covers that.
  for (plat::WPARAM nCommand : {plat::SC_SCREENSAVE, plat::SC_MONITORPOWER, plat::SC_SCREENSAVE | 0x2}) {
    ASSERT_TRUE(plat::ScriptSystemCommand(pApp->m_hWnd, nCommand, 2));
    pApp->PumpMessages();
  }
  // An empty list shows that the default procedure was not given any of the three commands.
  EXPECT_TRUE(plat::GetPerformedSystemCommands().empty());
  int nCursorMoves = 0;
  for (const auto& call : plat::GetWindowCallRecords()) nCursorMoves += call.eCall == plat::EWindowCall::SetCursorPos;
  EXPECT_EQ(nCursorMoves, 3) << "the cursor is set to its own position each time";
  // Other system commands still reach the default procedure.
  ASSERT_TRUE(plat::ScriptSystemCommand(pApp->m_hWnd, plat::SC_MINIMIZE));
  pApp->PumpMessages();
  EXPECT_TRUE(plat::IsIconic(pApp->m_hWnd));
}

TEST_F(ApplicationTest, CursorIsHiddenOnlyInFullScreen) {
  CApplication* pApp = MakeWindow();
  // The low word of WM_SETCURSOR's lParam is the hit-test code, here the client area.
  const plat::LPARAM lClient = plat::HTCLIENT;
  // Sets a visible cursor first, so the null found afterwards must come from the window procedure.
  plat::SetCursor(plat::LoadCursorA(nullptr, plat::IDC_ARROW));
  pApp->m_Display.m_bWindowed = false;
  EXPECT_EQ(plat::SendMessageA(pApp->m_hWnd, plat::WM_SETCURSOR, 0, lClient), 1);
  EXPECT_EQ(plat::GetCursor(), nullptr);
  pApp->m_Display.m_bWindowed = true;
  EXPECT_EQ(plat::SendMessageA(pApp->m_hWnd, plat::WM_SETCURSOR, 0, lClient), 1);
  EXPECT_EQ(plat::GetCursor(), plat::LoadCursorA(nullptr, plat::IDC_ARROW)) << "the class cursor in window mode";
}

TEST_F(ApplicationTest, PumpTakesOneMessagePerPassAndNeverWaits) {
  CApplication* pApp = MakeWindow();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(plat::PostMessageA(pApp->m_hWnd, plat::WM_USER + i, 0, 0));
  plat::MSG msg{};
  for (int nLeft = 2; nLeft >= 0; --nLeft) {
    pApp->PumpMessages();
    int nQueued = 0;
    // Peeking without removing finds the same message each time, so the loop stops at one. nQueued
    // therefore says whether anything is left, not how much: with two or one left it is 1, with
    // none it is 0.
    while (plat::PeekMessageA(&msg, pApp->m_hWnd, plat::WM_USER, plat::WM_USER + 2, plat::PM_NOREMOVE) &&
           nQueued == 0) {
      ++nQueued;
    }
    EXPECT_EQ(nQueued, nLeft > 0 ? 1 : 0);
  }
  pApp->PumpMessages();  // an empty queue returns at once
  EXPECT_FALSE(pApp->m_bQuit);
}

TEST_F(ApplicationTest, SecondCopyRestoresAndRaisesTheFirstAndMakesNothing) {
  // The "first copy": a minimised window of the game's class.
  plat::WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &plat::DefWindowProcA;
  wc.lpszClassName = kApplicationWindowClass;
  ASSERT_NE(plat::RegisterClassExA(&wc), 0);
  plat::HWND hFirst = plat::CreateWindowExA(0, kApplicationWindowClass, kApplicationTitle,
                                            kWindowedStyle | plat::WS_MINIMIZE, 0, 0, 640, 360, nullptr, nullptr,
                                            nullptr, nullptr);
  ASSERT_NE(hFirst, nullptr);
  ASSERT_TRUE(plat::IsIconic(hFirst));
  // Making the window may have left records of its own; from here on the list holds what
  // ApplicationMain does.
  plat::ClearWindowCallRecords();

  EXPECT_EQ(ApplicationMain(nullptr), 0);
  EXPECT_FALSE(plat::IsIconic(hFirst));
  std::vector<plat::EWindowCall> calls;
  for (const auto& call : plat::GetWindowCallRecords()) {
    if (call.hWnd == hFirst) calls.push_back(call.eCall);
  }
  // The order matters as well: the window is restored first and then brought to the front, with
  // two calls.
  EXPECT_EQ(calls, (std::vector<plat::EWindowCall>{plat::EWindowCall::ShowWindow,
                                                   plat::EWindowCall::SetForegroundWindow,
                                                   plat::EWindowCall::SetForegroundWindow}));
  EXPECT_FALSE(LogHas("start-up: memory blocks")) << "the second copy starts nothing";
  EXPECT_EQ(GetApplication()->m_pEngineBlock, nullptr);

  // The application did not make this window or class, so its flags do not cover them and TearDown
  // would leave them behind.
  plat::DestroyWindow(hFirst);
  plat::UnregisterClassA(kApplicationWindowClass, nullptr);
}

TEST_F(ApplicationTest, MemoryBlocksHaveTheirSizesAndTheRegionIsZeroed) {
  CApplication* pApp = GetApplication();
  ASSERT_TRUE(pApp->AllocMemoryBlock());
  // The three fixed blocks are 52 MiB, 1 MiB and 28 MiB plus 12 bytes, a little over 81 MiB
  // together. The heap region comes on top, in whole MiB.
  EXPECT_EQ(plat::GlobalSize(pApp->m_pEngineBlock), 54525952u);
  EXPECT_EQ(plat::GlobalSize(pApp->m_pMediumBlock), 1048576u);
  EXPECT_EQ(plat::GlobalSize(pApp->m_pEngineHeapBlock), 29360140u);
  EXPECT_EQ(plat::GlobalSize(pApp->m_pHeapRegion), pApp->m_dwHeapRegionSize);
  EXPECT_GT(pApp->m_dwHeapRegionSize, 0u);
  EXPECT_EQ(pApp->m_dwHeapRegionSize % (1u << 20), 0u);
  const auto* pbyRegion = static_cast<const uint8_t*>(pApp->m_pHeapRegion);
  // Takes the first, middle and last byte as samples; the OR is 0 just when all three are.
  EXPECT_EQ(pbyRegion[0] | pbyRegion[pApp->m_dwHeapRegionSize / 2] | pbyRegion[pApp->m_dwHeapRegionSize - 1], 0);
  pApp->Cleanup();
  EXPECT_EQ(pApp->m_pHeapRegion, nullptr);
  EXPECT_EQ(pApp->m_pEngineBlock, nullptr);
}

TEST_F(ApplicationTest, MissingMemoryBlockFailsTheStartUpAndKeepsNothing) {
  // Fill the reservation, then leave one hole of 60 MiB: the engine and medium blocks
  // fit in it, the engine-heap block does not.
  std::vector<void*> fillers;
  // Engine and medium block take 52 + 1 = 53 of the 60 MiB. The 7 MiB left cannot hold the
  // engine-heap block of 28 MiB, so the third request fails after two have succeeded.
  ASSERT_NO_FATAL_FAILURE(FillReservationLeavingHole(60, &fillers));

  CApplication* pApp = GetApplication();
  EXPECT_FALSE(pApp->Init(nullptr));
  EXPECT_TRUE(LogHas("start-up: a memory block could not be had"));
  EXPECT_FALSE(LogHas("start-up: window")) << "nothing after the memory blocks runs";
  EXPECT_EQ(pApp->m_pEngineBlock, nullptr);
  EXPECT_EQ(pApp->m_pMediumBlock, nullptr);
  EXPECT_EQ(pApp->m_pEngineHeapBlock, nullptr);
  EXPECT_EQ(pApp->m_pHeapRegion, nullptr);
  // What was got was given back: the whole hole can be had again.
  void* pHole = plat::GlobalAlloc(plat::GMEM_FIXED, size_t{60} << 20);
  // A 60 MiB block fits just if both earlier blocks were freed and their space joined up again.
  EXPECT_NE(pHole, nullptr);
  plat::GlobalFree(pHole);
  // Cleanup has to cope with a start-up that failed halfway and has nothing left to free.
  pApp->Cleanup();
  EXPECT_EQ(plat::FindWindowA(kApplicationWindowClass, nullptr), nullptr);
  for (void* p : fillers) plat::GlobalFree(p);
}

TEST_F(ApplicationTest, SmallMachineStillGetsABlockHeapRegionItCanHave) {
  // No block above 256 MiB: the probe cannot size the region from its usual answer.
  // Leave one hole of 120 MiB; the three fixed blocks take 67 MiB of it.
  std::vector<void*> fillers;
  ASSERT_NO_FATAL_FAILURE(FillReservationLeavingHole(120, &fillers));
  CApplication* pApp = GetApplication();
  ASSERT_TRUE(pApp->AllocMemoryBlock());
  EXPECT_GT(pApp->m_dwHeapRegionSize, 0u);
  // An upper bound and no exact size, since the fixed blocks come out of the same hole.
  EXPECT_LE(pApp->m_dwHeapRegionSize, 120u << 20);
  EXPECT_EQ(pApp->m_dwHeapRegionSize % (1u << 20), 0u);
  EXPECT_EQ(plat::GlobalSize(pApp->m_pHeapRegion), pApp->m_dwHeapRegionSize);
  pApp->Cleanup();
  for (void* p : fillers) plat::GlobalFree(p);
}

TEST_F(ApplicationTest, ComFailureStopsTheStartUpCleanly) {
  // The memory blocks come before the window step that needs COM, so they exist when Init fails.
  // They are released by the Cleanup call below.
  plat::SetComInitializeFailure(plat::E_OUTOFMEMORY);
  CApplication* pApp = GetApplication();
  EXPECT_FALSE(pApp->Init(nullptr));
  EXPECT_TRUE(LogHas("start-up: the window could not be made"));
  EXPECT_FALSE(LogHas("start-up: block heap"));
  EXPECT_EQ(pApp->m_hWnd, nullptr);
  pApp->Cleanup();
  // An initialisation that failed must not be paired with CoUninitialize, so the count has to be
  // exactly 0.
  EXPECT_EQ(plat::GetComInitializeCount(), 0u);
  EXPECT_EQ(pApp->m_pEngineBlock, nullptr);
  EXPECT_EQ(pApp->m_pHeapRegion, nullptr);
  plat::WNDCLASSEXA wc{};
  EXPECT_FALSE(plat::GetClassInfoExA(nullptr, kApplicationWindowClass, &wc)) << "the class was never left behind";
  EXPECT_TRUE(LogHas("shut-down: complete"));
}

}  // namespace
