// The application object: the program's root. It owns the window, the large start-up
// memory blocks, the current screen routine and the quit flag every loop tests, and
// it runs the start-up in its fixed order and the shut-down in the reverse one.
//
// The application owns the state machine (app/app_states.h) and the display with its
// device settings (app/display_mode.h); the current routine is the routine factory's
// (app/routine.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_states.h"
#include "app/core/game_heap.h"
#include "app/display_mode.h"
#include "platform/window.h"

class XolDeviceCore;
namespace zeb2 {
class CSoundDevice;
}  // namespace zeb2

// Window class and title of the main window (also the single-instance key).
inline constexpr char kApplicationWindowClass[] = "KelvaranRavok5PC";
inline constexpr char kApplicationTitle[] = "TORVALEN 6";

class CApplication {
 public:
  // Sizes of the start-up blocks.
  static constexpr size_t kEngineBlockSize = 54525952;      // the engine system's memory
  static constexpr size_t kMediumBlockSize = 1048576;       // the block heap's medium allocator
  static constexpr size_t kEngineHeapBlockSize = CGameHeap::kEngineHeapBlockSize;  // the block heap's engine allocator

  CApplication();
  ~CApplication();
  CApplication(const CApplication&) = delete;
  CApplication& operator=(const CApplication&) = delete;

  // --- start-up and shut-down (application.cpp) ------------------------------------
  // The whole start-up; false when it could not complete (Cleanup still follows).
  bool Init(plat::HINSTANCE hInstance);
  // Releases everything Init made, in the reverse order; safe after a partial Init.
  void Cleanup();
  // One pass of the message pump: at most one message, never blocks.
  void PumpMessages();

  // Takes the four start-up blocks; false (and none kept) when any cannot be had.
  bool AllocMemoryBlock();
  // False when COM or the window could not be had.
  bool CreateMainWindow(plat::HINSTANCE hInstance);
  bool StartPlatform();
  bool StartGame();
  void ReleaseGame();

  // The state machine, after a complete start-up.
  void Run();

  // --- fields ------------------------------------------------------------------------
  CAppStateMachine m_StateMachine;  // state, previous state, attract step, demo deck, intro flags
  CAppDisplay m_Display;            // window style, device settings, back buffer, picture, caps, modes
  void* m_pEngineBlock = nullptr;
  void* m_pMediumBlock = nullptr;
  void* m_pEngineHeapBlock = nullptr;
  void* m_pHeapRegion = nullptr;
  uint32_t m_dwHeapRegionSize = 0;
  // The block heap's free bytes once laid out, which a clean shut-down returns it to.
  uint32_t m_dwHeapFreeAtStart = 0;
  // Set by the window's destruction; every loop leaves when it is set. Read by the file
  // workers too.
  std::atomic<bool> m_bQuit{false};
  bool m_bInitialised = false;
  plat::HINSTANCE m_hInstance = nullptr;
  plat::HWND m_hWnd = nullptr;

  // Start-up bookkeeping for a clean partial shut-down (not part of the design's
  // record): what Init got as far as.
  bool m_bComInitialised = false;
  bool m_bClassRegistered = false;
  bool m_bHeapLaid = false;
  bool m_bGameStarted = false;
  bool m_bGameSystemsStarted = false;
};

// The application singleton, built on first use.
CApplication* GetApplication();
// What the first-run defaults, the graphics tier and the display options need to know
// of the hardware.
S_DEVICE_FACTS GetDeviceFacts(const CAppDisplay& display);
// Destroys the singleton (process exit; tests start a fresh one after it).
void DestroyApplication();

// Finds a running copy's window; when there is one, restores it and brings it (and
// its last active pop-up) to the front and answers false.
bool CheckSingleInstance();

// The main window's procedure.
plat::LRESULT MainWindowProc(plat::HWND hWnd, uint32_t uMsg, plat::WPARAM wParam, plat::LPARAM lParam);

// Probes the adapter's caps with a temporary device into the application.
void ProbeDeviceCaps(CApplication* pApp);
// Releases the sound device, the graphics device and the engine system, one reference
// each, in that order.
void ReleaseEngineSingletons();

// The sound device the start-up opened; null when there is none.
XolDeviceCore* GetSoundDevice();
// The engine's sound device object over it (its pool makes the sound objects); null
// when there is none.
zeb2::CSoundDevice* GetSoundDeviceObject();

// Exit code of a run whose state machine stopped because a screen it asked for could
// not be made, or that quit when told a screen could not be made (no room in memory,
// no textures from the graphics device); the shut-down still ran in full.
constexpr int kExitCodeScreenMissing = 2;
// Exit code of a run that quit because the game's data could not be read: the player
// was told which file and chose to quit, or nobody answered (app/game_data_notice.h).
constexpr int kExitCodeGameDataUnreadable = 3;
// Exit code of a run whose start-up could not complete without the player asking to
// quit: no sound device, no graphics device or its reset refused, a memory block or the
// block heap's set-up refused, the archive not opened, the start-up screen not made.
// A start-up ended by the window's close (or a No over the game data) is a quit.
// Every other run ends with 0.
constexpr int kExitCodeStartupIncomplete = 4;

// The program's entry: 0 when another copy runs; otherwise the whole run: start-up,
// state machine, background job stopped, shut-down. Returns the exit code.
int ApplicationMain(plat::HINSTANCE hInstance);

// What the start-up and the shut-down did, one line per step in order (the game
// systems' own steps included), for diagnostics and tests. Kept until cleared.
const std::vector<std::string>& GetApplicationStepLog();
void ClearApplicationStepLog();
// Each new line is also handed to this sink (null: none).
void SetApplicationStepSink(void (*pfnSink)(const char* pszLine));
// Adds a line of a higher layer (the start-up screen's result, for one). Any thread.
void LogApplicationStep(const char* pszLine);

