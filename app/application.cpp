/*
 * Starts the platform, the engine and the game in a fixed order, runs the state machine, and takes
 * everything down again. ApplicationMain drives it: Init goes through the memory blocks, the
 * window, StartPlatform and StartGame and gives up at the first that fails. Cleanup then runs
 * after a full or a partial start alike, using flags and null tests to find what has to be
 * released. In between, g_Host gives the frame loops and the file layer the quit flag, the message
 * pump and the sound device. Each stage writes a line to the step log.
 */
#include "app/application.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "app/core/background_job.h"
#include "app/archive/file_retry_host.h"
#include "app/frame_timer.h"
#include "app/game_data_notice.h"
#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "app/game_systems.h"
#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "app/archive/link_data_archive.h"
#include "app/routine.h"
#include "app/save/save_data_worker.h"
#include "app/core/system_utils.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/sound/core/xol_device_core.h"
#include "engine/sound/objects/sound_device.h"
#include "platform/headless/com.h"
#include "platform/gfx.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/movie.h"
#include "platform/os.h"
#include "platform/sound.h"
#include "platform/text_cp1251.h"

using namespace plat::literals;

namespace {

std::unique_ptr<CApplication> g_pApplication;

// The engine's sound device (its library device and its sound pool), made in the
// engine allocator with the game's fixed settings.
zeb2::CSoundDevice* g_pSoundDevice = nullptr;
// The engine allocator's bytes the device took, to see them all come back.
uint32_t g_uSoundDeviceBytes = 0;

std::vector<std::string> g_StepLog;
void (*g_pfnStepSink)(const char*) = nullptr;
// A line may come from a loading thread (the question over a file that cannot be read).
std::mutex g_StepLogMutex;

void LogLine(const std::string& line) {
  // Held during the sink call too, so lines reach the sink one at a time and in log order. The
  // mutex is not recursive, so a sink must not log a line, clear the log or replace the sink
  // itself.
  std::lock_guard<std::mutex> lock(g_StepLogMutex);
  g_StepLog.push_back(line);
  if (g_pfnStepSink) g_pfnStepSink(line.c_str());
}

void Step(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void Step(const char* pszFormat, ...) {
  // vsnprintf cuts the text to 255 characters and a closing null, so a longer line is shortened in
  // the log and does not run past the buffer.
  char line[256];
  va_list args;
  va_start(args, pszFormat);
  std::vsnprintf(line, sizeof(line), pszFormat, args);
  va_end(args);
  LogLine(line);
}

void LogGameSystemLine(const char* pszLine) { LogLine(std::string("  game systems: ") + pszLine); }

// What the frame loops and the file layer need of the application.
class CApplicationHost final : public IRoutineHost, public IFileRetryHost {
 public:
  // The acquire pairs with the release stores in RequestQuit and the window procedure: a thread
  // that sees the flag set also sees what was written before it was set.
  bool IsQuitRequested() override { return GetApplication()->m_bQuit.load(std::memory_order_acquire); }
  void PumpMessages() override { GetApplication()->PumpMessages(); }
  void ServiceSoundDevice() override {
    // The pointer is null before CreateSoundDevice and after DestroySoundDevice, so frame loops
    // may call this at either end of the application's life.
    if (g_pSoundDevice) XolDeviceUpdate(g_pSoundDevice->GetLibraryDevice());
  }
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override {
    const CAppDisplay& display = GetApplication()->m_Display;
    if (pnX) *pnX = display.m_nPictureX;
    if (pnY) *pnY = display.m_nPictureY;
  }
  void DrawBlackFrame() override {
    if (zeb2::CDX9GraphicsDevice::GetInstance()) PresentBlackFrame();
  }
  void RequestQuit() override { GetApplication()->m_bQuit.store(true, std::memory_order_release); }
  bool AskToRetryFailingRead(const char* pszPath) override { return AskToRetryGameDataRead(pszPath); }
};
// One object serves both interfaces: Init registers it as routine host and as file retry host, and
// Cleanup puts null in both places.
CApplicationHost g_Host;

// The game's fixed sound settings: the default device, priority level, 49,152 Hz,
// stereo, 16 bits, and the sound pool.
constexpr uint32_t kSoundPoolSize = 0x3080000;

// Needs the engine system to exist, because the device lives in that system's allocator. The
// growth of the allocator's used bytes around Create is kept, so that DestroySoundDevice can tell
// whether the same amount came back.
bool CreateSoundDevice(plat::HWND hWnd) {
  zeb2::CSafeMemoryAllocator* pAllocator = zeb2::CDX9System::GetAllocator();
  if (!pAllocator) return false;
  zeb2::S_SOUND_DEVICE_DESC desc{};
  desc.hDevice = nullptr;
  desc.hWnd = hWnd;
  desc.pDevice = nullptr;
  desc.dwCoopLevel = plat::DSSCL_PRIORITY;
  desc.dwSampleRate = 49152;
  desc.wChannels = 2;
  desc.wBitsPerSample = 16;
  desc.dwPoolSize = kSoundPoolSize;
  const uint32_t uUsedBefore = pAllocator->GetUsedSize();
  g_pSoundDevice = zeb2::CSoundDevice::Create(0, desc, pAllocator);
  g_uSoundDeviceBytes = pAllocator->GetUsedSize() - uUsedBefore;
  return g_pSoundDevice != nullptr;
}

void DestroySoundDevice() {
  if (!g_pSoundDevice) return;
  zeb2::CSafeMemoryAllocator* pAllocator = zeb2::CDX9System::GetAllocator();
  const uint32_t uUsedBefore = pAllocator ? pAllocator->GetUsedSize() : 0;
  zeb2::CDX9System::ReleaseResource(g_pSoundDevice);
  g_pSoundDevice = nullptr;
  if (!pAllocator) return;
  // With 1000 bytes in use before the release and 400 after it, 600 came back; that figure is held
  // against the growth noted at creation.
  const uint32_t uReturned = uUsedBefore - pAllocator->GetUsedSize();
  if (uReturned == g_uSoundDeviceBytes) {
    Step("shut-down: sound device: the engine allocator is back at its baseline");
  } else {
    Step("shut-down: sound device: %u of its %u engine allocator bytes came back", uReturned, g_uSoundDeviceBytes);
  }
}

}  // namespace

// What the first-run defaults and the graphics tier need to know of the hardware.
S_DEVICE_FACTS GetDeviceFacts(const CAppDisplay& display) {
  S_DEVICE_FACTS facts;
  const plat::D3DCAPS9& caps = display.m_Caps;
  // ProbeDeviceCaps zeroes the block and leaves it so when no device can be made. One value other
  // than zero among these three is therefore taken as the sign that a device filled it in.
  facts.m_bCapsValid = caps.MaxTextureWidth != 0 || caps.PixelShaderVersion != 0 || caps.MaxAnisotropy != 0;
  facts.m_bDeviceExists = display.GetDevice() != nullptr;
  // Direct3D 9 keeps the major shader version in bits 8 to 15 and the minor one below: 0xFFFF0300,
  // version 3.0, gives 3.
  facts.m_dwPixelShaderMajor = (caps.PixelShaderVersion >> 8) & 0xFFu;
  facts.m_dwMaxAnisotropy = caps.MaxAnisotropy;
  plat::IGfxObject* pD3D = display.GetD3D();
  facts.m_bDirect3DExists = pD3D != nullptr;
  if (pD3D) {
    facts.m_bFloatTargetSupported =
        plat::GfxSucceeded(pD3D->CheckDeviceFormat(0, plat::D3DDEVTYPE_HAL, plat::D3DFMT_X8R8G8B8,
                                                   plat::D3DUSAGE_RENDERTARGET, plat::D3DRTYPE_SURFACE,
                                                   plat::D3DFMT_A16B16G16R16F));
    plat::D3DADAPTER_IDENTIFIER9 identifier{};
    if (plat::GfxSucceeded(pD3D->GetAdapterIdentifier(0, 0, &identifier))) {
      static_assert(sizeof(facts.m_szAdapterDescription) == sizeof(identifier.Description));
      std::memcpy(facts.m_szAdapterDescription, identifier.Description, sizeof(identifier.Description));
      // The whole array is copied without looking for its end, so the last byte is forced to null
      // in case the driver's text fills it.
      facts.m_szAdapterDescription[sizeof(facts.m_szAdapterDescription) - 1] = '\0';
    }
  }
  return facts;
}

namespace {

void ReadProcessorCount() {
  plat::SYSTEM_INFO info{};
  plat::GetSystemInfo(&info);
  SetFrameTimerProcessorCount(info.dwNumberOfProcessors);
}

}  // namespace

// --- the singleton -----------------------------------------------------------------------

CApplication::CApplication() = default;
CApplication::~CApplication() = default;

CApplication* GetApplication() {
  // Made at the first call and without a lock; ApplicationMain makes that call on the main thread
  // before Init starts anything. After DestroyApplication the next call builds a new object.
  if (!g_pApplication) g_pApplication = std::make_unique<CApplication>();
  return g_pApplication.get();
}

void DestroyApplication() { g_pApplication.reset(); }

XolDeviceCore* GetSoundDevice() { return g_pSoundDevice ? g_pSoundDevice->GetLibraryDevice() : nullptr; }

zeb2::CSoundDevice* GetSoundDeviceObject() { return g_pSoundDevice; }

// Hands out the live list, not a copy, and takes no lock: a caller should read it while no other
// thread can log a line.
const std::vector<std::string>& GetApplicationStepLog() { return g_StepLog; }
void ClearApplicationStepLog() {
  std::lock_guard<std::mutex> lock(g_StepLogMutex);
  g_StepLog.clear();
}
void SetApplicationStepSink(void (*pfnSink)(const char* pszLine)) {
  std::lock_guard<std::mutex> lock(g_StepLogMutex);
  g_pfnStepSink = pfnSink;
}
// Null becomes an empty line, because a std::string must not be built from a null pointer.
void LogApplicationStep(const char* pszLine) { LogLine(pszLine ? pszLine : ""); }

// --- entry -----------------------------------------------------------------------------

bool CheckSingleInstance() {
  // The window class name is the mark of a running copy. The search has to come before Init makes
  // this copy's own window, which has the same class and would be found as well.
  plat::HWND hOther = plat::FindWindowA(kApplicationWindowClass, nullptr);
  if (!hOther) return true;
  plat::HWND hPopup = plat::GetLastActivePopup(hOther);
  if (plat::IsIconic(hOther)) plat::ShowWindow(hOther, plat::SW_RESTORE);
  plat::SetForegroundWindow(hOther);
  // The popup comes second so that a message box open in the other copy ends up in front. Without
  // a popup, GetLastActivePopup gives the main window again and the second call changes nothing.
  plat::SetForegroundWindow(hPopup);
  return false;
}

int ApplicationMain(plat::HINSTANCE hInstance) {
  if (!CheckSingleInstance()) {
    Step("another copy is running: its window was restored and brought to the front");
    return 0;
  }
  CApplication* pApp = GetApplication();
  ClearQuitOverGameData();
  const bool bStarted = pApp->Init(hInstance);
  int nExitCode = 0;
  // Init can succeed although the player has already closed the window, so the flag is tested too;
  // the state machine is then not run and the exit code stays 0.
  if (bStarted && !pApp->m_bQuit.load(std::memory_order_acquire)) {
    pApp->Run();
    if (const char* pszReason = pApp->m_StateMachine.GetStopReason()) {
      Step("state machine stopped: %s", pszReason);
      nExitCode = kExitCodeScreenMissing;
    }
  } else if (!bStarted) {
    Step("start-up did not complete");
    // A start-up ended by the player's quit is a quit; any other end is a failure.
    if (!pApp->m_bQuit.load(std::memory_order_acquire)) nExitCode = kExitCodeStartupIncomplete;
  }
  Step("shut-down: background job stopped");
  // The background job is stopped and closed ahead of Cleanup, which closes the archive and gives
  // back the heaps and memory blocks. This path is also taken after a start-up that failed.
  StopBackgroundJob();
  CloseBackgroundJob();
  pApp->Cleanup();
  // These two tests come last and in this order, so unreadable game data wins over a missing
  // screen, and both replace a code chosen above.
  if (HasQuitOverScreenFault()) nExitCode = kExitCodeScreenMissing;
  if (HasQuitOverGameData()) nExitCode = kExitCodeGameDataUnreadable;
  return nExitCode;
}

// --- start-up ------------------------------------------------------------------------------

bool CApplication::Init(plat::HINSTANCE hInstance) {
  // The hosts are set before any stage that runs a screen or opens the archive, and Cleanup takes
  // them away at its very end.
  SetRoutineHost(&g_Host);
  SetFileRetryHost(&g_Host);
  SetGameSystemStepSink(&LogGameSystemLine);

  Step("start-up: memory blocks");
  if (!AllocMemoryBlock()) {
    Step("start-up: a memory block could not be had");
    return false;
  }
  Step("start-up: window");
  if (!CreateMainWindow(hInstance)) {
    Step("start-up: the window could not be made");
    return false;
  }
  Step("start-up: block heap");
  if (!GetGameHeap().LayRegion(m_pHeapRegion, m_dwHeapRegionSize)) {
    Step("start-up: the block heap could not be laid out");
    return false;
  }
  m_bHeapLaid = true;
  // The baseline for the leak check in Cleanup, taken as soon as the region is laid and before
  // StartGame sets up the allocators on this heap.
  m_dwHeapFreeAtStart = GetGameHeap().GetFreeBytes();
  Step("start-up: message pump");
  PumpMessages();
  if (!StartPlatform()) return false;
  Step("start-up: frame timer");
  InitFrameTimer(&GetFrameTimer());
  if (!StartGame()) return false;

  Step("start-up: first-run defaults");
  CGameData* pData = GetGameData();
  // StartPlatform made this call once already, before it picked the display mode. The start-up
  // screen has run since then, so the settings are read anew below.
  const bool bFirstRun = pData->ApplyFirstRunDefaults(GetDeviceFacts(m_Display));
  if (bFirstRun) Step("start-up: first run: display defaults chosen for the hardware");

  {
    // The mode the settings ask for, so a run's log shows what the options chose, and
    // the 16:9 picture drawn in it: a window is the picture's size, full screen has the
    // mode's size with black bars above and below the picture.
    const int32_t iMode = pData->m_Settings.m_iResolution;
    if (iMode >= 0 && iMode < kResolutionCount) {
      const S_RESOLUTION_MODE& mode = kResolutionModes[iMode];
      const bool bWindow = pData->m_Settings.m_iWindowed == 1;
      Step("start-up: display settings: %dx%d, %s: a 16:9 picture of %dx%d%s", mode.nWidth, mode.nHeight,
           bWindow ? "window" : "full screen", mode.nWidth, mode.nPictureHeight,
           bWindow || mode.nPictureHeight == mode.nHeight ? "" : " between black bars");
    } else {
      Step("start-up: display settings: resolution %d unknown", iMode);
    }
  }
  m_Display.m_bWindowed = pData->m_Settings.m_iWindowed == 1;
  m_Display.ApplyDisplaySettings();
  if (pData->m_Settings.m_iWindowed != 1) {
    // The flag is set to windowed right before the toggle, so that the switch begins from a window
    // and ends in full screen, whatever the flag held.
    m_Display.m_bWindowed = true;
    m_Display.ToggleWindowMode();
    ApplyDisplayGamma(pData->m_Settings.m_iBrightness);
  }

  Step("start-up: message pump");
  PumpMessages();
  Step("start-up: game systems");
  InitGameSystems();
  // Tells Cleanup that there are game systems to shut down; a start-up that failed earlier leaves
  // it unset and that step is passed over.
  m_bGameSystemsStarted = true;
  m_bInitialised = true;
  Step("start-up: complete");
  return true;
}

bool CApplication::AllocMemoryBlock() {
  // The three fixed blocks are taken before the probe, so that the probe measures what is left
  // beside them and the region is not sized from memory they need.
  m_pEngineBlock = plat::GlobalAlloc(plat::GMEM_FIXED, kEngineBlockSize);
  m_pMediumBlock = plat::GlobalAlloc(plat::GMEM_FIXED, kMediumBlockSize);
  m_pEngineHeapBlock = plat::GlobalAlloc(plat::GMEM_FIXED, kEngineHeapBlockSize);
  // The region is a whole number of MiB below what the first probe found; when the
  // probe found no block above 256 MiB it is sized from the largest block it did find,
  // so that it can be had.
  const uint32_t dwProbe = ProbeLargestAllocation();
  m_dwHeapRegionSize = ComputeHeapRegionSize(dwProbe, GetLastProbedLargestBlock());
  // Zero-filled: the block heap is laid over a clean region.
  m_pHeapRegion = m_pEngineBlock && m_pMediumBlock && m_pEngineHeapBlock
                      ? plat::GlobalAlloc(plat::GPTR, m_dwHeapRegionSize)
                      : nullptr;
  if (m_pEngineBlock && m_pMediumBlock && m_pEngineHeapBlock && m_pHeapRegion) return true;
  // Start-up needs all four; a partial set is given back at once.
  for (void** ppBlock : {&m_pHeapRegion, &m_pEngineHeapBlock, &m_pMediumBlock, &m_pEngineBlock}) {
    if (*ppBlock) plat::GlobalFree(*ppBlock);
    *ppBlock = nullptr;
  }
  m_dwHeapRegionSize = 0;
  return false;
}

bool CApplication::CreateMainWindow(plat::HINSTANCE hInstance) {
  // Without COM the sound and movie devices cannot be made either: the start-up stops
  // here rather than going on half-done.
  if (plat::FAILED(plat::CoInitialize(nullptr))) return false;
  // Each successful CoInitialize needs one CoUninitialize, and S_FALSE, for COM already set up on
  // this thread, counts as success too. Cleanup balances the call by this flag.
  m_bComInitialised = true;
  m_hInstance = hInstance;
  m_Display.m_hSavedMenu = nullptr;
  m_Display.m_dwWindowedStyle = kWindowedStyle;

  plat::WNDCLASSEXA wc{};
  // The class may already be registered in this process, and registering it a second time would
  // fail, so the filling in and the registration are done only when it is not found.
  if (!plat::GetClassInfoExA(hInstance, kApplicationWindowClass, &wc)) {
    wc = plat::WNDCLASSEXA{};
    wc.cbSize = sizeof(wc);
    wc.style = 0;
    wc.lpfnWndProc = &MainWindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = plat::LoadIconA(hInstance, plat::MAKEINTRESOURCEA(103));
    wc.hCursor = plat::LoadCursorA(nullptr, plat::IDC_ARROW);
    wc.hbrBackground = static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kApplicationWindowClass;
    wc.hIconSm = nullptr;
    if (!plat::RegisterClassExA(&wc)) return false;
  }
  // Set for a class that was found as well as for one registered here, so Cleanup unregisters it
  // in both cases.
  m_bClassRegistered = true;

  const uint32_t dwStyle = m_Display.m_bWindowed ? m_Display.m_dwWindowedStyle : kFullScreenStyle;
  // Windows sends the first messages to MainWindowProc before this call returns, while m_hWnd is
  // not yet set; the procedure therefore works with its own hWnd argument.
  m_hWnd = plat::CreateWindowExA(plat::WS_EX_CLIENTEDGE, kApplicationWindowClass, kApplicationTitle, dwStyle,
                                 plat::CW_USEDEFAULT, plat::CW_USEDEFAULT, plat::CW_USEDEFAULT, plat::CW_USEDEFAULT,
                                 nullptr, nullptr, hInstance, nullptr);
  m_Display.m_hWindow = m_hWnd;
  return m_hWnd != nullptr;
}

// Makes a throwaway windowed device, reads its capabilities and releases it before the real device
// is made. Mixed vertex processing is tried first and software processing second; whether the
// first try worked is kept in m_bHardwareVertexProcessing, from which StartPlatform picks the real
// device's behaviour flags. If both tries fail, the capabilities stay zero and start-up goes on to
// the real device.
void ProbeDeviceCaps(CApplication* pApp) {
  CAppDisplay& display = pApp->m_Display;
  display.m_Caps = plat::D3DCAPS9{};
  plat::IGfxObject* pD3D = plat::GfxCreateObject(plat::D3D_SDK_VERSION);
  if (!pD3D) return;
  plat::D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = 1;
  pp.SwapEffect = plat::D3DSWAPEFFECT_DISCARD;
  // In windowed mode an unknown format means the desktop's current one, so the probe depends on no
  // display setting.
  pp.BackBufferFormat = plat::D3DFMT_UNKNOWN;
  pp.hDeviceWindow = pApp->m_hWnd;
  plat::IGfxDevice* pDevice = nullptr;
  display.m_bHardwareVertexProcessing = true;
  if (plat::GfxFailed(pD3D->CreateDevice(0, plat::D3DDEVTYPE_HAL, pApp->m_hWnd, plat::D3DCREATE_MIXED_VERTEXPROCESSING,
                                         &pp, &pDevice))) {
    display.m_bHardwareVertexProcessing = false;
    pDevice = nullptr;
    if (plat::GfxFailed(pD3D->CreateDevice(0, plat::D3DDEVTYPE_HAL, pApp->m_hWnd,
                                           plat::D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &pDevice))) {
      pDevice = nullptr;
    }
  }
  if (pDevice) {
    pDevice->GetDeviceCaps(&display.m_Caps);
    ReadProcessorCount();
    pDevice->Release();
  }
  pD3D->Release();
}

bool CApplication::StartPlatform() {
  Step("start-up: platform: device capabilities");
  ProbeDeviceCaps(this);

  // The device's creation block: the main window as focus and device window,
  // multithreaded, hardware or software vertex processing, the game's resolver.
  const uint32_t dwBehavior = plat::D3DCREATE_MULTITHREADED | (m_Display.m_bHardwareVertexProcessing
                                                                    ? plat::D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                    : plat::D3DCREATE_SOFTWARE_VERTEXPROCESSING);
  zeb2::S_DX9_GD_CREATE_PARAM* pParam =
      zeb2::MakeDeviceCreateParam(m_hWnd, m_hWnd, dwBehavior, m_Display.GetDeviceLostResolver());

  Step("start-up: platform: input and key maps");
  InitInput(m_hInstance, m_hWnd);
  CGameData* pData = GetGameData();
  // The order counts for both players: general defaults, then the defaults for known pads, then
  // the key map file, so that a player's own file is applied last and no default is laid over it.
  SetDefaultKeyMap1();
  ApplyKnownPadDefaults(0);
  ReadKeyMapFile(0);
  SetPlayerPadMode(0, pData->m_Settings.m_aiVibrationOff[0]);
  SetDefaultKeyMap2();
  ApplyKnownPadDefaults(1);
  ReadKeyMapFile(1);
  SetPlayerPadMode(1, pData->m_Settings.m_aiVibrationOff[1]);
  SetDefaultMenuMap();

  Step("start-up: platform: engine system");
  // Built in the fixed engine block from AllocMemoryBlock. Its allocator is handed to the graphics
  // device and the sound device further down, so it has to exist before either.
  zeb2::CDX9System* pSystem = zeb2::CDX9System::Create(m_pEngineBlock, kEngineBlockSize);
  if (!pSystem) {
    Step("start-up: the engine system could not be made");
    return false;
  }

  Step("start-up: platform: save-data worker");
  if (!GetSaveDataWorker()->Init()) {
    Step("start-up: the save-data worker could not be started");
    return false;
  }

  Step("start-up: platform: graphics device");
  // The display keeps its own copy of the creation block, and Create gets the address of that
  // copy, which lives as long as the application object.
  m_Display.m_DeviceSettings = *pParam;
  if (!zeb2::CDX9GraphicsDevice::Create(zeb2::CDX9System::GetAllocator(), &m_Display.m_DeviceSettings, pSystem)) {
    Step("start-up: no graphics device");
    return false;
  }

  // Called with the graphics device in place, so the facts can report it. The settings it may fill
  // in decide the window mode and the resolution checked just below.
  pData->ApplyFirstRunDefaults(GetDeviceFacts(m_Display));
  m_Display.m_bWindowed = pData->m_Settings.m_iWindowed == 1;

  Step("start-up: platform: display-mode check");
  const int32_t iIndex = pData->m_Settings.m_iResolution;
  const bool bInRange = iIndex >= 0 && iIndex < kResolutionCount;
  // The range test stands first because the index picks a table row; the short circuit keeps a bad
  // index from being used.
  if (!bInRange || !m_Display.IsModeSupported(kResolutionModes[iIndex].nWidth, kResolutionModes[iIndex].nHeight)) {
    bool bFound = false;
    // Takes the first mode in table order that the display supports. If rows 0 and 1 are refused
    // and row 2 is accepted, the loop ends with the setting at 2; if every row is refused, the
    // setting goes back to 0.
    for (int32_t i = 0; i < kResolutionCount && !bFound; ++i) {
      pData->m_Settings.m_iResolution = i;
      bFound = m_Display.IsModeSupported(kResolutionModes[i].nWidth, kResolutionModes[i].nHeight);
    }
    if (!bFound) pData->m_Settings.m_iResolution = 0;
  }

  Step("start-up: platform: device reset");
  if (!m_Display.ResetDeviceForSettings()) {
    Step("start-up: the device could not be reset for the display settings");
    return false;
  }
  // A Direct3D 9 reset loses the device's render states, so they are set up again before anything
  // is drawn.
  zeb2::CDX9GraphicsDevice::GetInstance()->ResetRenderStates();

  Step("start-up: platform: sound device");
  if (!CreateSoundDevice(m_hWnd)) {
    Step("start-up: no sound device");
    plat::MessageBoxA(m_hWnd, "Звуковое устройство не обнаружено."_cp1251, kApplicationTitle,
                      plat::MB_ICONEXCLAMATION | plat::MB_OK);
    return false;
  }
  Step("start-up: platform: sound device: pool of %u bytes", kSoundPoolSize);

  Step("start-up: platform: graphics tier");
  GetGpuTier(GetDeviceFacts(m_Display));
  ReadProcessorCount();
  return true;
}

bool CApplication::StartGame() {
  Step("start-up: game: random seed");
  plat::FILETIME now{};
  plat::GetSystemTimeAsFileTime(&now);
  // The low half counts steps of 100 nanoseconds and wraps after about seven minutes, so two
  // starts seldom get the same seed.
  SetRandomSeed(now.dwLowDateTime);

  Step("start-up: game: block-heap allocators");
  if (!GetGameHeap().InitEngineAllocator(m_pEngineHeapBlock) || !GetGameHeap().InitMediumAllocator(m_pMediumBlock)) {
    Step("start-up: the block heap's allocators could not be set up");
    return false;
  }
  // Set once both allocators stand; ReleaseGame takes it as the sign that they have to be detached
  // and released.
  m_bGameStarted = true;

  Step("start-up: game: input records");
  ResetInputRecords();

  Step("start-up: game: background job");
  if (!CBackgroundJob::GetInstance().Create()) {
    Step("start-up: the background job could not be set up");
    return false;
  }

  Step("start-up: game: archive");
  if (!OpenLinkDataArchive()) {
    Step("start-up: the archive could not be opened");
    return false;
  }

  Step("start-up: game: start-up screen (kind %d, %s)", static_cast<int>(kRoutineSysUtil),
       GetRoutineClassName(kRoutineSysUtil));
  const int32_t iResult = RunRoutineOfKind(kRoutineSysUtil, nullptr);
  // A quit result while the quit flag is clear means the screen could not be shown, not that the
  // player left. Both end the start-up, and ApplicationMain uses the same flag to choose between
  // exit code 0 and the failure code.
  if (iResult == kRoutineResultQuit && !m_bQuit.load(std::memory_order_acquire)) {
    Step("start-up: the start-up screen could not be shown");
  }
  return iResult != kRoutineResultQuit;
}

void CApplication::Run() {
  Step("state machine: start in state %d", static_cast<int>(m_StateMachine.m_iState));
  // The observer is a plain function pointer, so this lambda must stay without captures to convert
  // to it.
  m_StateMachine.SetStateObserver([](int32_t iState, int32_t iNext) {
    Step("state machine: state %d -> %d", static_cast<int>(iState), static_cast<int>(iNext));
  });
  m_StateMachine.Run();
  m_StateMachine.SetStateObserver(nullptr);
}

// --- shut-down -----------------------------------------------------------------------------

void CApplication::Cleanup() {
  if (m_bGameSystemsStarted) {
    Step("shut-down: game systems");
    // The game systems go first, while the graphics device, the archive and the heaps they were
    // started on still exist.
    ShutdownGameSystems();
    m_bGameSystemsStarted = false;
  }

  Step("shut-down: save-data worker, archive, block-heap allocators");
  ReleaseGame();

  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice) {
    Step("shut-down: last present");
    pDevice->EndScene();
    pDevice->Present();
  }

  // The engine objects go back to the engine allocator as they are released, so they
  // are released before it is reset; the reset then only concerns an engine system
  // someone still holds.
  Step("shut-down: sound device, graphics device, engine system");
  ReleaseEngineSingletons();
  // Every device object the game made is released by now; anything left is a leak,
  // named here.
  const uint32_t uGfxObjects = plat::GfxLiveObjectCount();
  const int iSoundObjects = plat::sound::Script().LiveObjectCount();
  const uint32_t uMovieObjects = plat::movie::Script().LiveObjects();
  if (uGfxObjects == 0 && iSoundObjects == 0 && uMovieObjects == 0) {
    Step("shut-down: every device object released");
  } else {
    Step("shut-down: device objects still alive: %u graphics, %d sound, %u movie", uGfxObjects, iSoundObjects,
         uMovieObjects);
  }
  if (zeb2::CSafeMemoryAllocator* pAllocator = zeb2::CDX9System::GetAllocator()) pAllocator->Reset();

  // So is every block the game took from its heap.
  if (m_bHeapLaid) {
    // Read after ReleaseGame has given back the allocators and before ForgetRegion drops the
    // region. With 5000 bytes free at the start and 4900 now, the log reports 100 still held.
    const uint32_t uFree = GetGameHeap().GetFreeBytes();
    if (uFree == m_dwHeapFreeAtStart) {
      Step("shut-down: block heap: back at its baseline");
    } else {
      Step("shut-down: block heap: %u bytes still held", m_dwHeapFreeAtStart - uFree);
    }
    GetGameHeap().ForgetRegion();
    m_bHeapLaid = false;
  }
  Step("shut-down: memory blocks");
  for (void** ppBlock : {&m_pHeapRegion, &m_pEngineHeapBlock, &m_pMediumBlock, &m_pEngineBlock}) {
    // The null test covers blocks that a failed start-up never had, and storing null afterwards
    // keeps a second pass from freeing one twice.
    if (*ppBlock) plat::GlobalFree(*ppBlock);
    *ppBlock = nullptr;
  }
  m_dwHeapRegionSize = 0;
  m_bInitialised = false;

  // The window is normally gone by now (its destruction is what quits); one left
  // behind by a failed start-up is destroyed so that its class can go.
  if (m_hWnd && plat::IsWindow(m_hWnd)) plat::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  m_Display.m_hWindow = nullptr;
  ReleaseInput();

  Step("shut-down: window class, COM");
  if (m_bClassRegistered) {
    plat::UnregisterClassA(kApplicationWindowClass, m_hInstance);
    m_bClassRegistered = false;
  }
  if (m_bComInitialised) {
    plat::CoUninitialize();
    m_bComInitialised = false;
  }
  SetGameSystemStepSink(nullptr);
  SetFileRetryHost(nullptr);
  SetRoutineHost(nullptr);
  Step("shut-down: complete");
}

void CApplication::ReleaseGame() {
  // The worker and the archive are released without a flag, even when start-up ended before either
  // was opened, so both calls have to cope with that.
  GetSaveDataWorker()->Release();
  CloseLinkDataArchive();
  if (m_bGameStarted) {
    GetGameHeap().DetachMediumAllocator();
    GetGameHeap().ReleaseEngineAllocator();
    m_bGameStarted = false;
  }
}

// Both devices are released ahead of the engine system, since they were made in its allocator.
// Each step passes over an object that does not exist, which lets Cleanup call this after a
// start-up that failed at any stage.
void ReleaseEngineSingletons() {
  DestroySoundDevice();
  if (zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance()) {
    zeb2::CDX9System::ReleaseResource(pDevice);
  }
  if (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
}

// --- messages ------------------------------------------------------------------------------

void CApplication::PumpMessages() {
  plat::MSG msg{};
  // Takes at most one message and returns at once when there is none, so a full queue is worked
  // off over several calls.
  if (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
    plat::TranslateMessage(&msg);
    plat::DispatchMessageA(&msg);
  }
}

plat::LRESULT MainWindowProc(plat::HWND hWnd, uint32_t uMsg, plat::WPARAM wParam, plat::LPARAM lParam) {
  CApplication* pApp = GetApplication();
  switch (uMsg) {
    case plat::WM_DESTROY:
      // The flag is what the game's loops watch. PumpMessages gives the posted WM_QUIT no special
      // treatment, so the post alone would not end them.
      pApp->m_bQuit.store(true, std::memory_order_release);
      plat::PostQuitMessage(0);
      plat::Sleep(100);
      break;
    case plat::WM_ACTIVATE:
    case plat::WM_SETFOCUS:
    case plat::WM_KILLFOCUS:
      // A key let go while another window has the focus could otherwise still look held on return.
      ClearInputState();
      break;
    case plat::WM_CLOSE:
      if (pApp->m_Display.m_bWindowed) {
        const int nAnswer = plat::MessageBoxA(hWnd, "Выйти из игры? "_cp1251, kApplicationTitle, plat::MB_YESNO);
        if (nAnswer != plat::IDYES) {
          Step("window close answered No: the game goes on");
          // Returns without DefWindowProcA, whose own handling of WM_CLOSE would destroy the
          // window in spite of the No.
          return 0;
        }
      }
      Step("window close: quitting");
      RequestBackgroundJobStop();
      plat::DestroyWindow(hWnd);
      break;
    case plat::WM_SETCURSOR:
      if (!pApp->m_Display.m_bWindowed) {
        plat::SetCursor(nullptr);
        // A nonzero result ends the handling here; DefWindowProcA would bring the class's arrow
        // cursor back over the full-screen picture.
        return 1;
      }
      break;
    case plat::WM_SYSCOMMAND: {
      // Windows uses the low four bits of this value for itself, so they are masked off before
      // comparing: 0xF142 becomes 0xF140, which is SC_SCREENSAVE.
      const plat::WPARAM nCommand = wParam & 0xFFF0u;
      if (nCommand == plat::SC_SCREENSAVE || nCommand == plat::SC_MONITORPOWER) {
        plat::POINT pt{};
        plat::GetCursorPos(&pt);
        plat::SetCursorPos(pt.x, pt.y);
        // Returning without DefWindowProcA swallows the command, so neither the screen saver nor
        // the monitor's power saving starts through it during play.
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return plat::DefWindowProcA(hWnd, uMsg, wParam, lParam);
}
