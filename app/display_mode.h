// Display modes and device reset. The game draws a 16:9 picture: in full screen the
// back buffer has the size of a display mode and the picture is centred in it with
// black bars; in a window the back buffer is exactly the picture. CAppDisplay turns the
// display settings of the game data (resolution index, window mode, brightness,
// antialiasing off, texture filtering) into a window style and placement, a device
// reset, a gamma ramp and texture filters, and owns the device-lost resolver that the
// device calls around every reset.
//
// The application owns one CAppDisplay: it holds the application's display fields and
// the device's creation parameter block (the device keeps a pointer to it).
//
// Main thread only; no background job may hold the device while these run.
#pragma once

#include <cstdint>

#include "app/save/game_data.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/gfx.h"
#include "platform/window.h"

// One resolution index: the display mode and the height of its 16:9 picture (the
// picture is as wide as the mode).
struct S_RESOLUTION_MODE {
  int32_t nWidth;
  int32_t nHeight;
  int32_t nPictureHeight;
};
extern const S_RESOLUTION_MODE kResolutionModes[kResolutionCount];

// Window styles: windowed (visible, caption, system menu, minimise box) and full
// screen (pop-up, visible, system menu).
constexpr uint32_t kWindowedStyle = 0x10CA0000u;
constexpr uint32_t kFullScreenStyle = 0x90080000u;
// Narrowest depth surface the device is given.
constexpr int32_t kMinTargetWidth = 60;

class CAppDisplay;
class CApplication;

// Called by the device around its own resets after a lost device, and by CAppDisplay
// around the resets it makes.
class CTrevanDeviceLostResolver final : public zeb2::IDX9DeviceLostResolver {
 public:
  explicit CTrevanDeviceLostResolver(CAppDisplay* pDisplay) : m_pDisplay(pDisplay) {}
  // Unbinds the textures of the 8 stages (flushing the 2D batch first).
  void OnDeviceLost(zeb2::CDX9GraphicsDevice* pDevice) override;
  // Checks the float render targets again, sends the gamma ramp twice in full screen,
  // sets the device-reset flag, clears the input state and the frame timer's
  // per-frame fields.
  void OnDeviceReset(zeb2::CDX9GraphicsDevice* pDevice) override;

 private:
  CAppDisplay* m_pDisplay;
};

class CAppDisplay {
 public:
  CAppDisplay();
  CAppDisplay(const CAppDisplay&) = delete;
  CAppDisplay& operator=(const CAppDisplay&) = delete;

  // The resolver whose address goes into the device's creation parameters.
  CTrevanDeviceLostResolver* GetDeviceLostResolver() { return &m_Resolver; }

  // For each resolution index: supported when the first adapter lists its display mode
  // in X8R8G8B8 and, in window mode, the screen is at least that wide and high.
  void BuildModeTable(plat::IGfxObject* pD3D);
  // BuildModeTable, then whether a supported index has exactly this size.
  bool IsModeSupported(int32_t nWidth, int32_t nHeight);
  // Window style, back-buffer size and picture origin for the current index; in window
  // mode an index that does not fit the screen falls back to the largest one that does.
  // Returns 0 (1 would mean a display height of 0).
  int32_t SetWindowStyleForMode();
  // Window mode only: sizes the window so that its client area is nWidth x nHeight and
  // centres it on the screen.
  void PlaceWindow(int32_t nWidth, int32_t nHeight, uint32_t dwFlags);
  // Creates or resets the device for the settings: four-sample multisampling in full
  // screen unless switched off (falling back to none, which is then recorded in the
  // game data), default render states, texture anisotropy. False when the mode is not
  // supported or the device cannot be reset; nothing is released then.
  bool ResetDeviceForSettings();
  // Applies the settings: style, reset framed by the resolver, timer and bindings
  // cleared, one black frame, window placed.
  bool ApplyDisplaySettings();
  // Switches between window and full screen.
  bool ToggleWindowMode();

  // The graphics device and the Direct3D object in use (null before they exist).
  zeb2::CDX9GraphicsDevice* GetDevice() const;
  plat::IGfxObject* GetD3D() const;

  // --- the application's display fields ---
  plat::HWND m_hWindow = nullptr;
  plat::HMENU m_hSavedMenu = nullptr;  // the window's menu while full screen hides it
  uint32_t m_dwWindowedStyle = kWindowedStyle;
  bool m_bWindowed = true;
  int32_t m_nMultisampleType = 0;  // 4 while four-sample antialiasing is on
  int32_t m_nPresentInterval = 0;
  int32_t m_nMinTargetWidth = kMinTargetWidth;
  // The device's creation parameters; the device stores its Direct3D object here.
  zeb2::S_DX9_GD_CREATE_PARAM m_DeviceSettings{};
  int32_t m_nBackBufferWidth = 0;
  int32_t m_nBackBufferHeight = 0;
  int32_t m_nPictureX = 0;
  int32_t m_nPictureY = 0;
  // Capabilities of the first adapter's hardware device (zero when unknown).
  plat::D3DCAPS9 m_Caps{};
  bool m_bHardwareVertexProcessing = false;
  bool m_abModeSupported[kResolutionCount] = {};
  int32_t m_anModeWidth[kResolutionCount] = {};
  int32_t m_anModeHeight[kResolutionCount] = {};

 private:
  // Drops the device's cached bindings: stage textures, streams, indices, declaration.
  void DropCachedBindings(zeb2::CDX9GraphicsDevice* pDevice);
  // Begins a black scene, clears, sets the scissor rectangle to the picture; the scene
  // is ended by the caller.
  bool BeginBlackSceneWithScissor(zeb2::CDX9GraphicsDevice* pDevice);

  CTrevanDeviceLostResolver m_Resolver{this};
};

// Whether the first adapter lists exactly this display mode in X8R8G8B8.
bool FindAdapterMode(plat::IGfxObject* pD3D, int32_t nWidth, int32_t nHeight);

// The gamma ramp of a brightness level: 65535 * (i / 255)^(1 / k) with
// k = tan((80 + 8 b) / 256 * pi / 2); level 6 is the identity.
void BuildGammaRamp(int32_t iBrightness, plat::D3DGAMMARAMP* pRamp);
// Sets the ramp on swap chain 0 with calibration, when the device exists.
void ApplyDisplayGamma(int32_t iBrightness);

// The three filter codes of the texture-filtering setting in bits 0-11 of a filter
// word (magnification, minification: 0 point, 1 linear, 2 anisotropic; mip: 0 none,
// 1 point, 2 linear); bits 12-15 keep their value.
uint32_t MakeTextureFilterWord(uint32_t dwWord, int32_t iTextureFilter, const plat::D3DCAPS9& caps);
// Gives every entry of a texture set the filter codes of the texture-filtering setting
// for the application's device capabilities. Called when a model's or the ground's
// textures are bound.
void ApplyTextureFilterQuality(const CApplication* pApplication, zeb2::CDX9TexContext* pTextures);

// Set by the resolver after every device reset; the battle screen polls and clears it.
void SetDeviceResetFlag(bool bSet);
bool GetDeviceResetFlag();
