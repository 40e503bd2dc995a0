// The application object: the program's root. It owns the window, the large start-up
// memory blocks, the current screen routine and the quit flag every loop tests, and
// it runs the start-up in its fixed order and the shut-down in the reverse one.
//
// The state machine (Run), the display modes and the device reset are members of
// this class too; they live in app/app_states.cpp and app/display_mode.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/game_data.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/gfx.h"
#include "platform/window.h"

class IRoutine;
class XolDeviceCore;

// Window class and title of the main window (also the single-instance key).
inline constexpr char kApplicationWindowClass[] = "KelvaranRavok5PC";
inline constexpr char kApplicationTitle[] = "TORVALEN 6";

// Window styles: windowed (visible, caption, system menu, minimise box) and full
// screen (pop-up, visible, system menu).
constexpr uint32_t kWindowedStyle = 0x10CA0000u;
constexpr uint32_t kFullScreenStyle = 0x90080000u;

class CApplication {
 public:
  // Sizes of the start-up blocks.
  static constexpr size_t kEngineBlockSize = 54525952;      // the engine system's memory
  static constexpr size_t kMediumBlockSize = 1048576;       // the block heap's medium allocator
  static constexpr size_t kEngineHeapBlockSize = 14680076;  // the block heap's engine allocator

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

  // --- state machine (app_states.cpp) ------------------------------------------------
  void Run();

  // --- display modes and device reset (display_mode.cpp) ----------------------------
  void BuildModeTable(plat::IGfxObject* pD3D);
  bool IsModeSupported(int32_t nWidth, int32_t nHeight);
  int32_t SetWindowStyleForMode();
  void PlaceWindow(int32_t nWidth, int32_t nHeight, uint32_t dwFlags);
  bool ResetDeviceForSettings();
  bool ApplyDisplaySettings();
  bool ToggleWindowMode();

  // --- fields ------------------------------------------------------------------------
  uint8_t m_abyDemoRows[kDemoRowCount] = {};
  S_DEMO_DECK m_DemoDeck{m_abyDemoRows, kDemoRowCount, 0, 0};  // rows of the attract demo not yet shown
  int32_t m_nState = 0;
  int32_t m_nPreviousState = 0;
  int32_t m_nAttractStep = 0;  // 0 opening movies, 1 one-player demo, 2 two-player demo
  IRoutine* m_pRoutine = nullptr;  // the screen routine that exists at the moment, owned
  void* m_pEngineBlock = nullptr;
  void* m_pMediumBlock = nullptr;
  void* m_pEngineHeapBlock = nullptr;
  void* m_pHeapRegion = nullptr;
  uint32_t m_dwHeapRegionSize = 0;
  bool m_bQuit = false;  // set by the window's destruction; every loop leaves when it is set
  bool m_bOpeningSeen = false;
  bool m_bSkipIntro = false;
  bool m_bInitialised = false;
  plat::HINSTANCE m_hInstance = nullptr;
  plat::HWND m_hWnd = nullptr;
  plat::HMENU m_hSavedMenu = nullptr;  // the window's menu while full screen hides it
  uint32_t m_dwWindowedStyle = 0;
  bool m_bWindowed = true;
  int32_t m_nMultisampleType = 0;  // 4 while four-sample antialiasing is on
  int32_t m_nPresentInterval = 0;
  int32_t m_nMinTargetWidth = 60;
  zeb2::S_DX9_GD_CREATE_PARAM m_DeviceSettings{};  // the device keeps a pointer to it
  int32_t m_nBackBufferWidth = 0;
  int32_t m_nBackBufferHeight = 0;
  int32_t m_nPictureX = 0;  // top-left corner of the 16:9 picture in the back buffer
  int32_t m_nPictureY = 0;
  plat::D3DCAPS9 m_Caps{};  // adapter 0's hardware device
  bool m_bHardwareVertexProcessing = false;
  bool m_abModeSupported[kResolutionCount] = {};
  int32_t m_anModeWidth[kResolutionCount] = {};
  int32_t m_anModeHeight[kResolutionCount] = {};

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

// The program's entry: 0 when another copy runs; otherwise the exit code after the
// whole run (0).
int ApplicationMain(plat::HINSTANCE hInstance);

// The game's device-lost resolver, whose address the device's creation block holds
// (display_mode.cpp).
zeb2::IDX9DeviceLostResolver* GetDeviceLostResolver();
