/*
 * Carries the resolution, window and quality choices of the game data over to the window and the
 * Direct3D 9 device. ApplyDisplaySettings and ToggleWindowMode share one path: tell the resolver
 * the device is lost, reset the device, tell the resolver it is back, drop the bindings, then draw
 * a black scene. The game data is both input and output, since a resolution too large for a
 * window, failed antialiasing or missing float targets are written back to it. CAppDisplay's
 * m_bWindowed decides which sizes apply, so it has to be set before the mode table, window style
 * or reset is used.
 */
#include "app/display_mode.h"

#include <algorithm>
#include <cmath>

#include "app/application.h"
#include "app/frame_timer.h"
#include "app/input/input_system.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/system/math_values.h"

// Each entry holds the width, the display mode's height and the picture's height, which is 9/16 of
// the width, so the four modes 1280 wide share a picture of 720 lines. m_iResolution stores an
// index into this table, and the search for a smaller mode walks it from the end, so the order
// from small to large must stay.
const S_RESOLUTION_MODE kResolutionModes[kResolutionCount] = {
    {640, 480, 360},    {800, 600, 450},    {1024, 768, 576},   {1280, 720, 720},
    {1280, 768, 720},   {1280, 960, 720},   {1280, 1024, 720},  {1600, 900, 900},
    {1600, 1200, 900},  {1920, 1080, 1080}, {1920, 1200, 1080},
};

namespace {

constexpr uint32_t kStageCount = zeb2::CDX9GraphicsDevice::kMaxStages;
constexpr uint32_t kStreamCount = zeb2::CDX9GraphicsDevice::kMaxStreams;
// Device record values of every mode the game sets.
constexpr int32_t kBackBufferCount = 3;
constexpr uint32_t kModeReserved = 9;
constexpr uint32_t kMultiSampleFour = 2;  // multisample code of four samples
constexpr uint32_t kMinAnisotropy = 4;

bool g_bDeviceResetFlag = false;

int32_t ScreenWidth() { return plat::GetSystemMetrics(plat::SM_CXSCREEN); }
int32_t ScreenHeight() { return plat::GetSystemMetrics(plat::SM_CYSCREEN); }

// Halves a non-negative difference the way the picture offsets are halved: unsigned.
int32_t HalfUnsigned(int32_t nDifference) {
  // A mode of 1024 lines with a picture of 720 gives 304 / 2 = 152. A negative difference would
  // wrap to a huge value (-2 gives 2147483647), so the picture must not exceed the back buffer.
  return static_cast<int32_t>(static_cast<uint32_t>(nDifference) / 2u);
}

}  // namespace

void SetDeviceResetFlag(bool bSet) { g_bDeviceResetFlag = bSet; }
bool GetDeviceResetFlag() { return g_bDeviceResetFlag; }

// --- modes ----------------------------------------------------------------------------------

bool FindAdapterMode(plat::IGfxObject* pD3D, int32_t nWidth, int32_t nHeight) {
  if (pD3D == nullptr) return false;
  // Direct3D 9 lists display modes in formats without alpha, hence X8R8G8B8 although the back
  // buffer is requested as A8R8G8B8.
  const uint32_t dwCount = pD3D->GetAdapterModeCount(plat::D3DADAPTER_DEFAULT, plat::D3DFMT_X8R8G8B8);
  for (uint32_t i = 0; i < dwCount; ++i) {
    plat::D3DDISPLAYMODE mode{};
    if (plat::GfxFailed(pD3D->EnumAdapterModes(plat::D3DADAPTER_DEFAULT, plat::D3DFMT_X8R8G8B8, i, &mode))) continue;
    if (static_cast<int64_t>(mode.Width) == nWidth && static_cast<int64_t>(mode.Height) == nHeight) return true;
  }
  return false;
}

CAppDisplay::CAppDisplay() = default;

zeb2::CDX9GraphicsDevice* CAppDisplay::GetDevice() const { return zeb2::CDX9GraphicsDevice::GetInstance(); }

// Falls back to the object in the device settings while the device is missing or has none. The
// result may still be null, which FindAdapterMode answers with false.
plat::IGfxObject* CAppDisplay::GetD3D() const {
  if (zeb2::CDX9GraphicsDevice* pDevice = GetDevice()) {
    if (pDevice->GetD3D() != nullptr) return pDevice->GetD3D();
  }
  return m_DeviceSettings.pD3D;
}

void CAppDisplay::BuildModeTable(plat::IGfxObject* pD3D) {
  const int32_t nScreenWidth = ScreenWidth();
  const int32_t nScreenHeight = ScreenHeight();
  for (int32_t i = 0; i < kResolutionCount; ++i) {
    const S_RESOLUTION_MODE& mode = kResolutionModes[i];
    bool bSupported = FindAdapterMode(pD3D, mode.nWidth, mode.nHeight);
    // A window cannot be larger than the screen it sits on.
    if (m_bWindowed && (nScreenWidth < mode.nWidth || nScreenHeight < mode.nHeight)) bSupported = false;
    m_abModeSupported[i] = bSupported;
    if (bSupported) {
      // Sizes are filled in for supported modes only; the others keep older values, so a reader
      // must test m_abModeSupported first.
      m_anModeWidth[i] = mode.nWidth;
      m_anModeHeight[i] = mode.nHeight;
    }
  }
}

bool CAppDisplay::IsModeSupported(int32_t nWidth, int32_t nHeight) {
  BuildModeTable(GetD3D());
  for (int32_t i = 0; i < kResolutionCount; ++i) {
    if (m_abModeSupported[i] && m_anModeWidth[i] == nWidth && m_anModeHeight[i] == nHeight) return true;
  }
  return false;
}

// --- window ---------------------------------------------------------------------------------

int32_t CAppDisplay::SetWindowStyleForMode() {
  CGameData* pData = GetGameData();
  if (m_bWindowed) {
    BuildModeTable(GetD3D());
    const int32_t nScreenWidth = ScreenWidth();
    const int32_t nScreenHeight = ScreenHeight();
    if (nScreenWidth < pData->GetResolutionWidth() || nScreenHeight < pData->GetResolutionHeight()) {
      // The largest supported index whose picture fits the screen; index 0 is never
      // tried, and when none fits the last supported one tried stays.
      for (int32_t i = kResolutionCount - 1; i >= 1; --i) {
        // In a window the table has already ruled out modes larger than the screen. On a 1366x768
        // screen indices 10 to 5 drop out, and 1280x768 at index 4 is taken if the adapter lists
        // it.
        if (!m_abModeSupported[i]) continue;
        pData->m_Settings.m_iResolution = i;
        if (kResolutionModes[i].nWidth <= nScreenWidth && kResolutionModes[i].nPictureHeight <= nScreenHeight) break;
      }
    }
    m_nBackBufferWidth = pData->GetResolutionWidth();
    m_nBackBufferHeight = pData->GetResolutionHeight();
    PlaceWindow(m_nBackBufferWidth, m_nBackBufferHeight, plat::SWP_NOMOVE);
    plat::SetWindowLongA(m_hWindow, plat::GWL_STYLE, static_cast<int32_t>(m_dwWindowedStyle));
    if (m_hSavedMenu != nullptr) {
      plat::SetMenu(m_hWindow, m_hSavedMenu);
      m_hSavedMenu = nullptr;
    }
  } else {
    m_nBackBufferWidth = pData->GetResolutionWidth();
    // Full screen takes the height of the display mode, not of the picture; the difference becomes
    // the bars above and below.
    m_nBackBufferHeight = pData->GetDisplayModeHeight();
    PlaceWindow(m_nBackBufferWidth, m_nBackBufferHeight, 0);
    plat::SetWindowLongA(m_hWindow, plat::GWL_STYLE, static_cast<int32_t>(kFullScreenStyle));
    // Without this test a second full-screen call would overwrite the saved menu with null, as the
    // window has none by then.
    if (m_hSavedMenu == nullptr) {
      m_hSavedMenu = plat::GetMenu(m_hWindow);
      plat::SetMenu(m_hWindow, nullptr);
    }
  }
  m_nPictureX = HalfUnsigned(m_nBackBufferWidth - pData->GetResolutionWidth());
  m_nPictureY = HalfUnsigned(m_nBackBufferHeight - pData->GetResolutionHeight());
  return 0;
}

void CAppDisplay::PlaceWindow(int32_t nWidth, int32_t nHeight, uint32_t dwFlags) {
  if (!m_bWindowed) return;
  plat::RECT window{};
  plat::RECT client{};
  plat::GetWindowRect(m_hWindow, &window);
  plat::GetClientRect(m_hWindow, &client);
  // The frame is whatever the window has beyond its client area. A 1296x759 window with a 1280x720
  // client has a 16x39 frame, so a 1600x900 picture needs 1616x939 outside, placed at (152, 70) on
  // a 1920x1080 screen. With SWP_NOMOVE the position is ignored.
  const int32_t nFrameWidth = (window.right - window.left) - (client.right - client.left);
  const int32_t nFrameHeight = (window.bottom - window.top) - (client.bottom - client.top);
  const int32_t nOuterWidth = nWidth + nFrameWidth;
  const int32_t nOuterHeight = nHeight + nFrameHeight;
  plat::SetWindowPos(m_hWindow, plat::HWND_NOTOPMOST, (ScreenWidth() - nOuterWidth) / 2,
                     (ScreenHeight() - nOuterHeight) / 2, nOuterWidth, nOuterHeight, dwFlags);
}

// --- device reset ---------------------------------------------------------------------------

bool CAppDisplay::ResetDeviceForSettings() {
  CGameData* pData = GetGameData();
  const int32_t nWidth = pData->GetResolutionWidth();
  const int32_t nDisplayHeight = pData->GetDisplayModeHeight();
  // The check uses the display mode's height even for a window, since the table stores that one:
  // in a window on a 1366x768 screen, 1280x1024 is refused although its 720-line picture would
  // fit.
  if (!IsModeSupported(nWidth, nDisplayHeight)) return false;
  zeb2::CDX9GraphicsDevice* pDevice = GetDevice();
  if (pDevice == nullptr) return false;

  const int32_t nHeight = m_bWindowed ? pData->GetResolutionHeight() : nDisplayHeight;
  zeb2::S_DX9_GD_DISPLAY_MODE mode{};
  mode.dwWidth = static_cast<uint32_t>(nWidth);
  mode.dwHeight = static_cast<uint32_t>(nHeight);
  mode.nBackBufferCount = kBackBufferCount;
  mode.dwFormat = zeb2::kDX9FormatA8R8G8B8;
  mode.dwDepthFormat = zeb2::kDX9FormatD24S8;
  mode.dwPresentInterval = static_cast<uint32_t>(m_nPresentInterval);
  mode.dwReserved = kModeReserved;
  mode.dwMultiSample = 0;
  // Direct3D 9 needs a depth surface at least as large as the colour target drawn with it, so a
  // narrow mode still gets one m_nMinTargetWidth wide.
  mode.dwDepthWidth = static_cast<uint32_t>(std::max(nWidth, m_nMinTargetWidth));
  mode.dwDepthHeight = static_cast<uint32_t>(nHeight);
  mode.dwFlag = 0;

  bool bReset = false;
  if (pData->m_Settings.m_iAntialiasOff == 0 && !m_bWindowed) {
    m_nMultisampleType = 4;
    if (pDevice->IsMultiSampleSupported(zeb2::kDX9FormatA8R8G8B8, kMultiSampleFour) &&
        pDevice->IsMultiSampleSupported(zeb2::kDX9FormatD24S8, kMultiSampleFour)) {
      mode.dwMultiSample = kMultiSampleFour;
      bReset = pDevice->CreateOrResetDevice(mode, true);
      if (bReset) {
        plat::IGfxDevice* pD3DDevice = pDevice->GetD3DDevice();
        // When the state is refused, the device keeps the mode it was just reset with; the
        // recorded setting makes the next reset take the plain path.
        if (plat::GfxFailed(pD3DDevice->SetRenderState(plat::D3DRS_MULTISAMPLEANTIALIAS, 1))) {
          pD3DDevice->SetRenderState(plat::D3DRS_MULTISAMPLEANTIALIAS, 0);
          m_nMultisampleType = 0;
          pData->m_Settings.m_iAntialiasOff = 1;
        }
      }
    }
    if (!bReset) {
      // Recorded in the game data so that it is not tried again.
      m_nMultisampleType = 0;
      pData->m_Settings.m_iAntialiasOff = 1;
      mode.dwMultiSample = 0;
      bReset = pDevice->CreateOrResetDevice(mode, true);
    }
  } else {
    m_nMultisampleType = 0;
    bReset = pDevice->CreateOrResetDevice(mode, true);
  }
  // The device and the engine system stay: the application releases them once, at
  // shut-down, whatever the caller does next.
  if (!bReset) return false;

  // A reset puts the device's states back to their defaults, so render and sampler states are set
  // again from here on.
  pDevice->ResetRenderStates();
  // Setting 0 asks for the adapter's maximum, but never below 4: 16 stays 16, while 1 becomes 4.
  // Any other setting uses 1, which means no anisotropy.
  const uint32_t dwAnisotropy =
      pData->m_Settings.m_iTextureFilter == 0 ? std::max(m_Caps.MaxAnisotropy, kMinAnisotropy) : 1u;
  plat::IGfxDevice* pD3DDevice = pDevice->GetD3DDevice();
  for (uint32_t s = 0; s < kStageCount; ++s) pD3DDevice->SetSamplerState(s, plat::D3DSAMP_MAXANISOTROPY, dwAnisotropy);
  return true;
}

void CAppDisplay::DropCachedBindings(zeb2::CDX9GraphicsDevice* pDevice) {
  // A null texture flushes the 2D batch first when it holds primitives.
  for (uint32_t s = 0; s < kStageCount; ++s) pDevice->SetTexture(s, nullptr, false);
  for (uint32_t i = 0; i < kStreamCount; ++i) pDevice->SetStreamSource(i, nullptr, 0, 0);
  pDevice->SetIndexStream(nullptr);
  pDevice->SetVertexDeclaration(nullptr);
}

// On true a scene is open and the caller must end it; on false none is.
bool CAppDisplay::BeginBlackSceneWithScissor(zeb2::CDX9GraphicsDevice* pDevice) {
  if (!pDevice->BeginScene(0xFF000000u, 1.0f)) return false;
  pDevice->ApplyRenderTargets();
  pDevice->FlushPrimitives();
  // Cleared before the scissor is set, so that the whole back buffer turns black, the bars
  // included.
  pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearColor | zeb2::CDX9GraphicsDevice::kClearDepth |
                     zeb2::CDX9GraphicsDevice::kClearStencil,
                 0xFF000000u, 1.0f, 0);
  const CGameData* pData = GetGameData();
  pDevice->SetScissorRect(m_nPictureX, m_nPictureY, pData->GetResolutionWidth(), pData->GetResolutionHeight());
  return true;
}

bool CAppDisplay::ApplyDisplaySettings() {
  if (SetWindowStyleForMode() < 0) return false;
  zeb2::CDX9GraphicsDevice* pDevice = GetDevice();
  if (pDevice == nullptr) return false;

  // Textures are let go before the reset, and OnDeviceReset runs only after one that succeeded, so
  // a failed reset leaves the reset flag as it was.
  m_Resolver.OnDeviceLost(pDevice);
  if (!ResetDeviceForSettings()) return false;
  m_Resolver.OnDeviceReset(pDevice);

  ResetFrameTimerPerFrame(&GetFrameTimer());
  DropCachedBindings(pDevice);
  if (BeginBlackSceneWithScissor(pDevice)) pDevice->EndScene();

  if (m_bWindowed) {
    const CGameData* pData = GetGameData();
    PlaceWindow(pData->GetResolutionWidth(), pData->GetResolutionHeight(), plat::SWP_SHOWWINDOW);
  }
  return true;
}

bool CAppDisplay::ToggleWindowMode() {
  CGameData* pData = GetGameData();
  // Flipped before anything else because the mode table, the window style and the reset read it.
  // It stays flipped when false is returned.
  m_bWindowed = !m_bWindowed;
  // Compared at the end: a different width then means that SetWindowStyleForMode fell back to a
  // smaller resolution.
  const int32_t nRememberedWidth = pData->GetResolutionWidth();
  // Going to full screen changes the style before the reset; going to a window normally does so
  // after it, once the device has left full screen.
  if (!m_bWindowed) SetWindowStyleForMode();

  m_DeviceSettings.bWindowed = m_bWindowed ? 1 : 0;
  m_DeviceSettings.dwSwapEffect = plat::D3DSWAPEFFECT_DISCARD;
  m_DeviceSettings.pPresentDestRect = nullptr;

  zeb2::CDX9GraphicsDevice* pDevice = GetDevice();
  if (pDevice == nullptr) return false;
  m_Resolver.OnDeviceLost(pDevice);
  if (!ResetDeviceForSettings()) {
    // A full-screen resolution larger than the screen cannot be a window: fall back to
    // the largest picture that fits, then reset at that size.
    if (!m_bWindowed) return false;
    SetWindowStyleForMode();
    if (!ResetDeviceForSettings()) return false;
  }
  plat::ClipCursor(nullptr);
  m_Resolver.OnDeviceReset(pDevice);

  ResetFrameTimerPerFrame(&GetFrameTimer());
  DropCachedBindings(pDevice);
  if (BeginBlackSceneWithScissor(pDevice)) {
    ResetFrameTimerPerFrame(&GetFrameTimer());
    pDevice->EndScene();
  }

  if (m_bWindowed) {
    SetWindowStyleForMode();
    m_nBackBufferWidth = pData->GetResolutionWidth();
    m_nBackBufferHeight = pData->GetResolutionHeight();
    plat::SetWindowPos(m_hWindow, plat::HWND_NOTOPMOST, (ScreenWidth() - m_nBackBufferWidth) / 2,
                       (ScreenHeight() - m_nBackBufferHeight) / 2, m_nBackBufferWidth, m_nBackBufferHeight,
                       plat::SWP_SHOWWINDOW);
    // The window did not fit the screen: the device follows the smaller resolution.
    if (pData->GetResolutionWidth() != nRememberedWidth) {
      m_Resolver.OnDeviceLost(pDevice);
      if (!ResetDeviceForSettings()) return false;
      pDevice->GetD3DDevice()->ShowCursor(true);
      plat::ClipCursor(nullptr);
      m_Resolver.OnDeviceReset(pDevice);
    }
  }
  return true;
}

// --- device-lost resolver ----------------------------------------------------------------------

void CTrevanDeviceLostResolver::OnDeviceLost(zeb2::CDX9GraphicsDevice* pDevice) {
  if (pDevice == nullptr) return;
  // A null texture flushes the 2D batch first when it holds primitives.
  for (uint32_t s = 0; s < kStageCount; ++s) pDevice->SetTexture(s, nullptr, false);
}

void CTrevanDeviceLostResolver::OnDeviceReset(zeb2::CDX9GraphicsDevice* /*pDevice*/) {
  CGameData* pData = GetGameData();
  // This only ever switches the setting to off, so a float target once found missing is not tried
  // again.
  if (pData->m_Settings.m_iFloatTargetOff == 0) {
    plat::IGfxObject* pD3D = m_pDisplay->GetD3D();
    // Without 16-bit float render targets the post effects use their fallback.
    if (pD3D == nullptr ||
        plat::GfxFailed(pD3D->CheckDeviceFormat(plat::D3DADAPTER_DEFAULT, plat::D3DDEVTYPE_HAL,
                                                plat::D3DFMT_X8R8G8B8, plat::D3DUSAGE_RENDERTARGET,
                                                plat::D3DRTYPE_SURFACE, plat::D3DFMT_A16B16G16R16F))) {
      pData->m_Settings.m_iFloatTargetOff = 1;
    }
  }
  if (pData->m_Settings.m_iWindowed == 0) {
    // The ramp is sent twice, with a different level first, so that it always changes.
    const int32_t iBrightness = pData->m_Settings.m_iBrightness;
    // Level 8 is preceded by 15, each other level by 8: a level of 3 sends 8, then 3.
    ApplyDisplayGamma(iBrightness == 8 ? 15 : 8);
    ApplyDisplayGamma(iBrightness);
  }
  SetDeviceResetFlag(true);
  ClearInputState();
  ResetFrameTimerPerFrame(&GetFrameTimer());
}

// --- gamma and texture filters ------------------------------------------------------------------

void BuildGammaRamp(int32_t iBrightness, plat::D3DGAMMARAMP* pRamp) {
  // This is 80 + 8 * iBrightness. Level 6 gives 128 and a straight ramp, level 0 gives 80 and an
  // exponent of about 1.87, which darkens, and level 8 gives 144 and about 0.82, which brightens.
  // s must stay above 0 and below 256, where the tangent is positive and finite.
  const int32_t s = 80 - static_cast<int32_t>(std::trunc(static_cast<double>(iBrightness) * 0.5 * -16.0));
  const float k = s == 128 ? 1.0f : std::tan(static_cast<float>(s) / 256.0f * zeb2::kHalfPi);
  const double dExponent = 1.0 / static_cast<double>(k);
  for (int32_t i = 0; i < 256; ++i) {
    // The ends do not move with the exponent: 0 gives 0 and 255 gives 65535. Only the values
    // between are bent.
    const double v = 65535.0 * std::pow(static_cast<double>(i) / 255.0, dExponent);
    uint16_t wValue = 0;
    if (v > 65535.0) {
      wValue = 65535;
    } else if (v >= 0.0) {  // also leaves NaN at 0
      wValue = static_cast<uint16_t>(v);
    }
    pRamp->red[i] = pRamp->green[i] = pRamp->blue[i] = wValue;
  }
}

void ApplyDisplayGamma(int32_t iBrightness) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr || pDevice->GetD3DDevice() == nullptr) return;
  plat::D3DGAMMARAMP ramp{};
  BuildGammaRamp(iBrightness, &ramp);
  pDevice->GetD3DDevice()->SetGammaRamp(0, plat::D3DSGR_CALIBRATE, &ramp);
}

// Bits 0 to 3 take the magnification code, 4 to 7 the minification code and 8 to 11 the mip code;
// higher bits are kept. Setting 0 gives 0x222 when the adapter has both anisotropic caps and 0x211
// when it has neither; settings 1 and 2 give 0x211, and others clear the twelve bits.
uint32_t MakeTextureFilterWord(uint32_t dwWord, int32_t iTextureFilter, const plat::D3DCAPS9& caps) {
  uint32_t dwMag = 0;
  uint32_t dwMin = 0;
  uint32_t dwMip = 0;
  if (iTextureFilter == 0) {
    dwMag = (caps.TextureFilterCaps & plat::D3DPTFILTERCAPS_MAGFANISOTROPIC) != 0 ? 2 : 1;
    dwMin = (caps.TextureFilterCaps & plat::D3DPTFILTERCAPS_MINFANISOTROPIC) != 0 ? 2 : 1;
    dwMip = 2;
  } else if (iTextureFilter == 1 || iTextureFilter == 2) {
    dwMag = 1;
    dwMin = 1;
    dwMip = 2;
  }
  return (dwWord & ~0xFFFu) | dwMag | (dwMin << 4) | (dwMip << 8);
}

void ApplyTextureFilterQuality(const CApplication* pApplication, zeb2::CDX9TexContext* pTextures) {
  if (pApplication == nullptr || pTextures == nullptr) return;
  const int32_t iSetting = GetGameData()->m_Settings.m_iTextureFilter;
  for (uint32_t i = 0; i < pTextures->GetCapacity(); ++i) {
    zeb2::S_DX9_GD_TEX_CTX* pEntry = pTextures->GetEntry(i);
    if (pEntry == nullptr) continue;
    // The cast loses nothing, since the word starts with 16 bits and only its low twelve are
    // replaced. That also lets the function run again after the setting changes.
    pEntry->Sampler.wFilter =
        static_cast<uint16_t>(MakeTextureFilterWord(pEntry->Sampler.wFilter, iSetting, pApplication->m_Display.m_Caps));
  }
}
