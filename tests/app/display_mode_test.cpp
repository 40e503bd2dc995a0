/*
 * Drives CAppDisplay against a headless window and a logged Direct3D 9 device, and checks window
 * style and placement, back buffer size, device resets, gamma ramps and filter words. A fixture
 * test changes the game settings or the host adapter, calls the display, then reads the outcome
 * from the graphics log, the window call records and the device state. It needs MakeDevice before
 * it drives the display; StartWindowed does that, applies the settings once and clears the log, so
 * later counts hold just what the test caused. The game settings and the device reset flag outlive
 * a test, so SetUp and TearDown put them back to a known state. The gamma curve and the filter
 * words are plain calculations and are tested without the fixture.
 */
#include "app/display_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/frame_timer.h"
#include "app/save/game_data.h"
#include "engine/system/dx9_system.h"
#include "platform/headless/gfx_log.h"
#include "tests/engine/render/test_device_fixture.h"

namespace {

constexpr const char* kClassName = "DisplayModeTestWindow";

// A real (headless) window in the game's windowed style on a 1920 x 1080 desktop, and
// the engine device created with the display's own parameter block, whose resolver is
// the display's. The game data's settings are restored after each test.
class DisplayModeTest : public zeb2::DeviceTest {
 protected:
  // The device has to wait until SetUp has filled m_Display.m_DeviceSettings, so the test body
  // makes it through MakeDevice.
  DisplayModeTest() { m_bCreateInSetUp = false; }

  void SetUp() override {
    char szFolder[] = "/tmp/display_mode_test_XXXXXX";
    // mkdtemp replaces the X's in place, which is why the name is a writable array and not a
    // pointer to a literal. Each test gets a folder of its own.
    ASSERT_NE(mkdtemp(szFolder), nullptr);
    m_sRegistryFolder = szFolder;
    plat::SetInstanceRegistryFolder(m_sRegistryFolder.c_str());
    plat::ResetWindowRecords();
    plat::WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &plat::DefWindowProcA;
    wc.hInstance = plat::GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    ASSERT_NE(plat::RegisterClassExA(&wc), 0);
    // The frame and the client edge make the outer rectangle larger than the client area, so a
    // check has to say which of the two it means: sizes are compared on ClientRect, centring on
    // WindowRect.
    m_hWnd = plat::CreateWindowExA(plat::WS_EX_CLIENTEDGE, kClassName, "display test", kWindowedStyle,
                                   plat::CW_USEDEFAULT, plat::CW_USEDEFAULT, plat::CW_USEDEFAULT,
                                   plat::CW_USEDEFAULT, nullptr, nullptr, plat::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(m_hWnd, nullptr);

    zeb2::DeviceTest::SetUp();
    m_SavedSettings = GetGameData()->m_Settings;
    GetGameData()->m_Settings = S_GAME_SETTINGS{};
    // Cleared so that a flag found set later was set by the test's own reset.
    SetDeviceResetFlag(false);
    InitFrameTimer(&GetFrameTimer());

    m_Display.m_hWindow = m_hWnd;
    // The parameter block is copied into the display, and MakeDevice passes the address of that
    // copy. The resolver in it belongs to m_Display, so a device reset calls back into the object
    // under test.
    m_Display.m_DeviceSettings =
        *zeb2::MakeDeviceCreateParam(m_hWnd, m_hWnd, plat::D3DCREATE_MULTITHREADED | plat::D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     m_Display.GetDeviceLostResolver());
  }

  void TearDown() override {
    // The engine is torn down first, while the window its device was created on and the display
    // that owns the resolver both still exist.
    zeb2::DeviceTest::TearDown();
    GetGameData()->m_Settings = m_SavedSettings;
    SetDeviceResetFlag(false);
    // TearDown also runs after a fatal failure in SetUp, when the handle may still be null.
    if (plat::IsWindow(m_hWnd)) plat::DestroyWindow(m_hWnd);
    plat::MSG msg;
    // Drains what is left in this thread's queue so that no message carries over into the next
    // test.
    while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
    }
    // A window class can be unregistered only once its windows are gone, so this follows
    // DestroyWindow.
    plat::UnregisterClassA(kClassName, plat::GetModuleHandleA(nullptr));
    plat::ResetWindowRecords();
    plat::SetInstanceRegistryFolder(nullptr);
    std::system(("rm -rf " + m_sRegistryFolder).c_str());
  }

  // The engine device over the display's parameter block (no device object yet).
  void MakeDevice() {
    m_pDevice = zeb2::CDX9GraphicsDevice::Create(nullptr, &m_Display.m_DeviceSettings, m_pSystem);
    ASSERT_NE(m_pDevice, nullptr);
  }
  // The device made and brought up in window mode at the current settings.
  void StartWindowed() {
    MakeDevice();
    ASSERT_TRUE(m_Display.ApplyDisplaySettings());
    // The first apply resets the device and draws a frame; dropping those records lets a test
    // expect, say, exactly one Reset. A failed ASSERT above returns from this helper alone, not
    // from the test that called it.
    Log().Clear();
  }

  // Changes the host's adapter 0.
  static void EditAdapter(const std::function<void(plat::GfxAdapterConfig&)>& edit) {
    // The configuration is a copy: an edit has no effect until the whole of it is set again.
    plat::GfxHostConfig config = plat::GfxGetHostConfig();
    edit(config.adapters.at(0));
    plat::GfxSetHostConfig(config);
  }
  // Edits the entries of adapter 0 that match the format. If the format is not listed, nothing
  // changes and no failure is reported.
  static void EditFormat(plat::D3DFORMAT format, const std::function<void(plat::GfxFormatSupport&)>& edit) {
    EditAdapter([&](plat::GfxAdapterConfig& adapter) {
      for (plat::GfxFormatSupport& support : adapter.formats) {
        if (support.format == format) edit(support);
      }
    });
  }

  // A client rectangle starts at 0, 0, so its right and bottom are the size; WindowRect is in
  // screen coordinates and includes the frame.
  static plat::RECT ClientRect(plat::HWND hWnd) {
    plat::RECT r{};
    plat::GetClientRect(hWnd, &r);
    return r;
  }
  static plat::RECT WindowRect(plat::HWND hWnd) {
    plat::RECT r{};
    plat::GetWindowRect(hWnd, &r);
    return r;
  }

  // Gamma ramps sent to the device, red channel.
  std::vector<std::vector<int32_t>> SentRamps() const {
    std::vector<std::vector<int32_t>> ramps;
    for (const plat::GfxLogRecord& r : Calls(plat::GfxCall::SetGammaRamp)) {
      // a[0] is the swap chain and a[1] the flags. They are checked here for every logged ramp, so
      // callers need to compare only the curves.
      EXPECT_EQ(r.a[0], 0u);
      EXPECT_EQ(r.a[1], plat::D3DSGR_CALIBRATE);
      ramps.emplace_back(r.i.begin(), r.i.begin() + 256);
    }
    return ramps;
  }

  // Uses the same BuildGammaRamp as the display, so a match proves which brightness was sent, not
  // that the curve is right. The shape is checked in DisplayGammaTest.
  static std::vector<int32_t> Ramp(int32_t iBrightness) {
    plat::D3DGAMMARAMP ramp{};
    BuildGammaRamp(iBrightness, &ramp);
    return std::vector<int32_t>(ramp.red, ramp.red + 256);
  }

  std::string m_sRegistryFolder;
  plat::HWND m_hWnd = nullptr;
  S_GAME_SETTINGS m_SavedSettings;
  CAppDisplay m_Display;
};

// --- window style, back buffer and picture ---------------------------------------------------

TEST_F(DisplayModeTest, PictureOffsetsInFullScreenAndWindow) {
  MakeDevice();
  struct SCase {
    int32_t iResolution;
    bool bWindowed;
    int32_t nBackBufferWidth, nBackBufferHeight, nPictureY;
  };
  // The picture is 16:9 at the full width of the mode, and the rest is split into equal bars. For
  // 1280 x 1024 the picture is 1280 * 9 / 16 = 720 high and starts at (1024 - 720) / 2 = 152; for
  // 640 x 480 it is 360 high and starts at 60.
  const SCase cases[] = {
      {3, false, 1280, 720, 0},   // 16:9 display: no bars
      {6, false, 1280, 1024, 152},
      {0, false, 640, 480, 60},   // a 640 x 360 picture
      {6, true, 1280, 720, 0},    // a window is exactly the picture
      {0, true, 640, 360, 0},
  };
  for (const SCase& c : cases) {
    GetGameData()->m_Settings.m_iResolution = c.iResolution;
    m_Display.m_bWindowed = c.bWindowed;
    EXPECT_EQ(m_Display.SetWindowStyleForMode(), 0);
    EXPECT_EQ(m_Display.m_nBackBufferWidth, c.nBackBufferWidth) << c.iResolution;
    EXPECT_EQ(m_Display.m_nBackBufferHeight, c.nBackBufferHeight) << c.iResolution;
    EXPECT_EQ(m_Display.m_nPictureX, 0);
    EXPECT_EQ(m_Display.m_nPictureY, c.nPictureY) << c.iResolution;
    EXPECT_EQ(static_cast<uint32_t>(plat::GetWindowLongA(m_hWnd, plat::GWL_STYLE)),
              c.bWindowed ? kWindowedStyle : kFullScreenStyle);
  }
}

TEST_F(DisplayModeTest, FullScreenHidesTheMenuAndTheWindowGetsItBack) {
  MakeDevice();
  // An arbitrary handle value: it is only stored and compared.
  const plat::HMENU hMenu = reinterpret_cast<plat::HMENU>(static_cast<uintptr_t>(0x4242));
  ASSERT_TRUE(plat::SetMenu(m_hWnd, hMenu));
  m_Display.m_bWindowed = false;
  m_Display.SetWindowStyleForMode();
  EXPECT_EQ(plat::GetMenu(m_hWnd), nullptr);
  EXPECT_EQ(m_Display.m_hSavedMenu, hMenu);
  // The window has no menu by now, so saving unconditionally would replace the kept handle with
  // null and lose the menu.
  m_Display.SetWindowStyleForMode();  // a second full-screen pass keeps the saved menu
  EXPECT_EQ(m_Display.m_hSavedMenu, hMenu);
  m_Display.m_bWindowed = true;
  m_Display.SetWindowStyleForMode();
  EXPECT_EQ(plat::GetMenu(m_hWnd), hMenu);
  EXPECT_EQ(m_Display.m_hSavedMenu, nullptr);
}

TEST_F(DisplayModeTest, WindowOnA1280By800DesktopFallsBackToTheLargestPictureThatFits) {
  plat::SetDesktopSize(1280, 800);
  MakeDevice();
  // Index 9 is 1920 x 1080, too large for this desktop in both directions.
  GetGameData()->m_Settings.m_iResolution = 9;
  m_Display.m_bWindowed = true;
  m_Display.SetWindowStyleForMode();
  // Display modes larger than the screen are unsupported in a window: 5 to 10.
  for (int32_t i = 0; i < kResolutionCount; ++i) EXPECT_EQ(m_Display.m_abModeSupported[i], i <= 4) << i;
  // 1280 x 768 is listed, and its 1280 x 720 picture fits.
  EXPECT_EQ(GetGameData()->m_Settings.m_iResolution, 4);
  // Index 4 is the 1280 x 768 mode, but a window takes the size of the picture, hence 720 and not
  // 768.
  EXPECT_EQ(m_Display.m_nBackBufferWidth, 1280);
  EXPECT_EQ(m_Display.m_nBackBufferHeight, 720);
  const plat::RECT client = ClientRect(m_hWnd);
  EXPECT_EQ(client.right - client.left, 1280);
  EXPECT_EQ(client.bottom - client.top, 720);

  // Without 1280 x 768 the search stops at 1280 x 720.
  EditAdapter([](plat::GfxAdapterConfig& adapter) {
    std::erase_if(adapter.modes, [](const plat::D3DDISPLAYMODE& m) { return m.Width == 1280 && m.Height == 768; });
  });
  // The call above wrote its fallback into the settings, so the request has to be made again.
  GetGameData()->m_Settings.m_iResolution = 9;
  m_Display.SetWindowStyleForMode();
  EXPECT_FALSE(m_Display.m_abModeSupported[4]);
  EXPECT_EQ(GetGameData()->m_Settings.m_iResolution, 3);

  // A picture that fits is kept as it is.
  GetGameData()->m_Settings.m_iResolution = 2;
  m_Display.SetWindowStyleForMode();
  EXPECT_EQ(GetGameData()->m_Settings.m_iResolution, 2);
}

TEST_F(DisplayModeTest, ApplyingInAWindowCentresTheWindowAndDrawsOneBlackFrameOverThePicture) {
  // MakeDevice and not StartWindowed, because the first apply is itself under test and
  // StartWindowed would clear its records from the log.
  MakeDevice();
  GetGameData()->m_Settings.m_iResolution = 2;  // 1024 x 576 picture
  m_Display.m_bWindowed = true;
  ASSERT_TRUE(m_Display.ApplyDisplaySettings());

  const plat::RECT client = ClientRect(m_hWnd);
  EXPECT_EQ(client.right - client.left, 1024);
  EXPECT_EQ(client.bottom - client.top, 576);
  const plat::RECT window = WindowRect(m_hWnd);
  // Centring here uses the outer size, frame included, on the 1920 x 1080 desktop.
  EXPECT_EQ(window.left, (1920 - (window.right - window.left)) / 2);
  EXPECT_EQ(window.top, (1080 - (window.bottom - window.top)) / 2);

  // The device has the picture as its back buffer, three of them, and the depth surface.
  const zeb2::S_DX9_GD_DISPLAY_MODE& mode = m_pDevice->GetDisplayMode();
  EXPECT_EQ(mode.dwWidth, 1024u);
  EXPECT_EQ(mode.dwHeight, 576u);
  EXPECT_EQ(mode.nBackBufferCount, 3);
  EXPECT_EQ(mode.dwMultiSample, 0u);
  EXPECT_EQ(mode.dwDepthWidth, 1024u);

  // One scene: black clear, the scissor rectangle on the picture; no present.
  EXPECT_EQ(Calls(plat::GfxCall::BeginScene).size(), 1u);
  EXPECT_EQ(Calls(plat::GfxCall::EndScene).size(), 1u);
  EXPECT_EQ(Calls(plat::GfxCall::Present).size(), 0u);
  const auto clears = Calls(plat::GfxCall::Clear);
  ASSERT_FALSE(clears.empty());
  // a[1] holds the clear flags and a[2] the colour, opaque black. The last clear is the one
  // examined, so earlier ones do no harm.
  EXPECT_EQ(clears.back().a[1], plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER | plat::D3DCLEAR_STENCIL);
  EXPECT_EQ(clears.back().a[2], 0xFF000000u);
  plat::RECT scissor{};
  D3D()->GetScissorRect(&scissor);
  EXPECT_EQ(scissor.left, 0);
  EXPECT_EQ(scissor.top, 0);
  EXPECT_EQ(scissor.right, 1024);
  EXPECT_EQ(scissor.bottom, 576);
  // The resolver framed the reset.
  EXPECT_TRUE(GetDeviceResetFlag());
}

TEST_F(DisplayModeTest, ApplyingInFullScreenPutsTheScissorOnTheCentredPicture) {
  MakeDevice();
  GetGameData()->m_Settings.m_iResolution = 6;  // 1280 x 1024, picture 720 high
  // The window mode is held in three places: the settings, which the resolver reads, the display
  // and the device parameter block. With no toggle to switch them, the test has to make all three
  // agree.
  GetGameData()->m_Settings.m_iWindowed = 0;
  m_Display.m_bWindowed = false;
  m_Display.m_DeviceSettings.bWindowed = 0;
  ASSERT_TRUE(m_Display.ApplyDisplaySettings());
  EXPECT_EQ(m_pDevice->GetDisplayMode().dwHeight, 1024u);
  plat::RECT scissor{};
  D3D()->GetScissorRect(&scissor);
  EXPECT_EQ(scissor.top, 152);
  // The bottom edge is exclusive: the picture covers rows 152 to 871, which leaves 1024 - 872 =
  // 152 rows below it, as many as above.
  EXPECT_EQ(scissor.bottom, 152 + 720);
  EXPECT_EQ(scissor.right, 1280);
}

// --- device reset -------------------------------------------------------------------------------

TEST_F(DisplayModeTest, FourSampleAntialiasingInFullScreen) {
  StartWindowed();
  // The setting is inverted: 0 asks for antialiasing, 1 turns it off.
  GetGameData()->m_Settings.m_iAntialiasOff = 0;
  ASSERT_TRUE(m_Display.ToggleWindowMode());
  EXPECT_FALSE(m_Display.m_bWindowed);
  EXPECT_EQ(m_Display.m_nMultisampleType, 4);
  EXPECT_EQ(GetGameData()->m_Settings.m_iAntialiasOff, 0);
  const auto resets = Calls(plat::GfxCall::Reset);
  ASSERT_EQ(resets.size(), 1u);
  // In a Reset record a[4] is the multisample type and i[1] the windowed flag.
  EXPECT_EQ(resets[0].a[4], plat::D3DMULTISAMPLE_4_SAMPLES);
  EXPECT_EQ(resets[0].i[1], 0);  // full screen
  uint32_t dwValue = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_MULTISAMPLEANTIALIAS, &dwValue));
  EXPECT_EQ(dwValue, 1u);
}

TEST_F(DisplayModeTest, AFailedMultisampledResetTurnsAntialiasingOff) {
  StartWindowed();
  GetGameData()->m_Settings.m_iAntialiasOff = 0;
  plat::GfxHostConfig config = plat::GfxGetHostConfig();
  // One failure is armed, so the multisampled reset fails and the plain one that follows succeeds.
  // The toggle as a whole must still report success.
  config.dwResetFailures = 1;
  config.hrReset = plat::D3DERR_NOTAVAILABLE;
  plat::GfxSetHostConfig(config);

  ASSERT_TRUE(m_Display.ToggleWindowMode());
  const auto resets = Calls(plat::GfxCall::Reset);
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_EQ(resets[0].a[4], plat::D3DMULTISAMPLE_4_SAMPLES);
  EXPECT_NE(resets[0].hr, plat::D3D_OK);
  EXPECT_EQ(resets[1].a[4], plat::D3DMULTISAMPLE_NONE);
  EXPECT_EQ(resets[1].hr, plat::D3D_OK);
  EXPECT_EQ(m_Display.m_nMultisampleType, 0);
  // Recorded, so that it is not tried again.
  EXPECT_EQ(GetGameData()->m_Settings.m_iAntialiasOff, 1);
  // With the log empty, exactly one plain reset shows that the recorded setting is honoured;
  // another multisampled attempt would appear as a first record.
  Log().Clear();
  ASSERT_TRUE(m_Display.ResetDeviceForSettings());
  ASSERT_EQ(Calls(plat::GfxCall::Reset).size(), 1u);
  EXPECT_EQ(Calls(plat::GfxCall::Reset)[0].a[4], plat::D3DMULTISAMPLE_NONE);
}

TEST_F(DisplayModeTest, NoFourSamplesOnTheAdapterSkipsTheMultisampledReset) {
  StartWindowed();
  GetGameData()->m_Settings.m_iAntialiasOff = 0;
  // Taking multisampling from the depth format alone is enough, since the back buffer and the
  // depth surface must have the same sample count.
  EditFormat(plat::D3DFMT_D24S8, [](plat::GfxFormatSupport& s) { s.dwMultiSampleFullscreen = 0; });
  ASSERT_TRUE(m_Display.ToggleWindowMode());
  const auto resets = Calls(plat::GfxCall::Reset);
  // One reset, against two in the failure test above: support is asked for beforehand, so no reset
  // is spent on finding out.
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].a[4], plat::D3DMULTISAMPLE_NONE);
  EXPECT_EQ(m_Display.m_nMultisampleType, 0);
  EXPECT_EQ(GetGameData()->m_Settings.m_iAntialiasOff, 1);
}

TEST_F(DisplayModeTest, AFailedResetKeepsTheDeviceAndTheEngineSystem) {
  StartWindowed();
  const int32_t nDeviceRefs = m_pDevice->GetRefCount();
  const int32_t nSystemRefs = m_pSystem->GetRefCount();
  plat::GfxHostConfig config = plat::GfxGetHostConfig();
  // Two failures, one for each of the two calls below; the third reset then succeeds.
  config.dwResetFailures = 2;
  plat::GfxSetHostConfig(config);

  EXPECT_FALSE(m_Display.ResetDeviceForSettings());
  // The reference counts are compared after both failures, so a release on either path would show.
  EXPECT_FALSE(m_Display.ApplyDisplaySettings());
  // Nothing released: the application releases them once, at shut-down.
  EXPECT_EQ(zeb2::CDX9GraphicsDevice::GetInstance(), m_pDevice);
  EXPECT_EQ(m_pDevice->GetRefCount(), nDeviceRefs);
  EXPECT_EQ(m_pSystem->GetRefCount(), nSystemRefs);
  // And a later reset can still bring the device back.
  EXPECT_TRUE(m_Display.ResetDeviceForSettings());
}

TEST_F(DisplayModeTest, AModeTheAdapterDoesNotListIsNotApplied) {
  StartWindowed();
  EditAdapter([](plat::GfxAdapterConfig& adapter) {
    std::erase_if(adapter.modes, [](const plat::D3DDISPLAYMODE& m) { return m.Width == 1600; });
  });
  GetGameData()->m_Settings.m_iResolution = 7;
  EXPECT_FALSE(m_Display.IsModeSupported(1600, 900));
  EXPECT_FALSE(m_Display.ResetDeviceForSettings());
  // The mode is refused before the device is touched, unlike a reset that is tried and fails.
  EXPECT_TRUE(Calls(plat::GfxCall::Reset).empty());
  // Shows that the search still finds a listed mode, so the refusals around it come from the
  // missing entries. A null interface gives false.
  EXPECT_TRUE(FindAdapterMode(m_Display.GetD3D(), 1920, 1080));
  EXPECT_FALSE(FindAdapterMode(m_Display.GetD3D(), 1600, 900));
  EXPECT_FALSE(FindAdapterMode(nullptr, 640, 480));
}

TEST_F(DisplayModeTest, MaximumAnisotropyOfTheEightSamplers) {
  StartWindowed();
  struct SCase {
    int32_t iTextureFilter;
    uint32_t dwCapsAnisotropy;
    uint32_t dwExpected;
  };
  // Filter 0 uses the adapter's maximum, and a reported 0 becomes 4; filters 1 and 2 give 1 even
  // where the adapter offers 16.
  for (const SCase& c : {SCase{0, 0, 4}, SCase{0, 16, 16}, SCase{1, 16, 1}, SCase{2, 16, 1}}) {
    GetGameData()->m_Settings.m_iTextureFilter = c.iTextureFilter;
    // Written straight into the display's caps. The cases rely on the reset using m_Caps as it
    // stands and not reading it again from the adapter.
    m_Display.m_Caps.MaxAnisotropy = c.dwCapsAnisotropy;
    ASSERT_TRUE(m_Display.ResetDeviceForSettings());
    for (uint32_t s = 0; s < 8; ++s) {
      uint32_t dwValue = 0;
      D3D()->GetSamplerState(s, plat::D3DSAMP_MAXANISOTROPY, &dwValue);
      EXPECT_EQ(dwValue, c.dwExpected) << "filter " << c.iTextureFilter << " sampler " << s;
    }
  }
}

// --- window mode switch -------------------------------------------------------------------------

TEST_F(DisplayModeTest, ToggleToFullScreenAndBack) {
  // Index 2 is a 1024 x 768 mode with a 1024 x 576 picture: full screen has bars of (768 - 576) /
  // 2 = 96 rows, and the window has none.
  GetGameData()->m_Settings.m_iResolution = 2;
  StartWindowed();
  ASSERT_TRUE(m_Display.ToggleWindowMode());
  EXPECT_FALSE(m_Display.m_bWindowed);
  EXPECT_EQ(m_Display.m_DeviceSettings.bWindowed, 0);
  // Direct3D 9 allows multisampling only with the discard swap effect, which matters because full
  // screen may use four samples.
  EXPECT_EQ(m_Display.m_DeviceSettings.dwSwapEffect, plat::D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(static_cast<uint32_t>(plat::GetWindowLongA(m_hWnd, plat::GWL_STYLE)), kFullScreenStyle);
  EXPECT_EQ(m_pDevice->GetDisplayMode().dwHeight, 768u);
  EXPECT_EQ(m_Display.m_nPictureY, 96);

  // Leaves only the placements made by the switch back to a window.
  plat::ClearWindowCallRecords();
  ASSERT_TRUE(m_Display.ToggleWindowMode());
  EXPECT_TRUE(m_Display.m_bWindowed);
  EXPECT_EQ(m_Display.m_DeviceSettings.bWindowed, 1);
  EXPECT_EQ(static_cast<uint32_t>(plat::GetWindowLongA(m_hWnd, plat::GWL_STYLE)), kWindowedStyle);
  EXPECT_EQ(m_pDevice->GetDisplayMode().dwHeight, 576u);
  EXPECT_EQ(m_Display.m_nBackBufferHeight, 576);
  // The last placement: centred by the back-buffer size, shown.
  std::vector<plat::SWindowCallRecord> placements;
  for (const plat::SWindowCallRecord& r : plat::GetWindowCallRecords()) {
    if (r.eCall == plat::EWindowCall::SetWindowPos) placements.push_back(r);
  }
  ASSERT_FALSE(placements.empty());
  const plat::SWindowCallRecord& last = placements.back();
  // nArgs[1] to nArgs[5] are x, y, width, height and flags of SetWindowPos. The expected place is
  // 448, 252, worked out from the bare picture size and not from the outer window. Flags equal to
  // SWP_SHOWWINDOW alone mean that neither the move nor the resize is suppressed.
  EXPECT_EQ(last.nArgs[1], (1920 - 1024) / 2);
  EXPECT_EQ(last.nArgs[2], (1080 - 576) / 2);
  EXPECT_EQ(last.nArgs[3], 1024);
  EXPECT_EQ(last.nArgs[4], 576);
  EXPECT_EQ(static_cast<uint32_t>(last.nArgs[5]), plat::SWP_SHOWWINDOW);
}

TEST_F(DisplayModeTest, BackToAWindowThatDoesNotFitResetsAgainAtTheSmallerResolution) {
  plat::SetDesktopSize(1280, 800);
  GetGameData()->m_Settings.m_iResolution = 3;
  StartWindowed();
  ASSERT_TRUE(m_Display.ToggleWindowMode());  // full screen
  GetGameData()->m_Settings.m_iResolution = 9;
  ASSERT_TRUE(m_Display.ApplyDisplaySettings());
  // Full screen accepts 1920 x 1080 although the desktop is 1280 x 800; the desktop limits windows
  // only.
  EXPECT_EQ(m_pDevice->GetDisplayMode().dwWidth, 1920u);
  Log().Clear();

  ASSERT_TRUE(m_Display.ToggleWindowMode());
  EXPECT_TRUE(m_Display.m_bWindowed);
  EXPECT_EQ(GetGameData()->m_Settings.m_iResolution, 4);
  // 1920 x 1080 cannot be a window on this screen: the device is reset at the
  // fallback picture, and again once the window has its final style and place.
  const auto resets = Calls(plat::GfxCall::Reset);
  ASSERT_EQ(resets.size(), 2u);
  // Both resets must already carry the fallback size. A first reset at 1920 x 1080 would mean that
  // the resolution was reduced too late.
  for (const plat::GfxLogRecord& r : resets) {
    EXPECT_EQ(r.hr, plat::D3D_OK);
    EXPECT_EQ(r.a[0], 1280u);
    EXPECT_EQ(r.a[1], 720u);
    EXPECT_EQ(r.i[1], 1);  // windowed
  }
  EXPECT_FALSE(Calls(plat::GfxCall::ShowCursor).empty());
  EXPECT_EQ(static_cast<uint32_t>(plat::GetWindowLongA(m_hWnd, plat::GWL_STYLE)), kWindowedStyle);
}

// --- resolver -------------------------------------------------------------------------------

TEST_F(DisplayModeTest, ResolverAfterAResetInFullScreenSendsTheRampTwice) {
  StartWindowed();
  struct SCase {
    int32_t iBrightness;
    int32_t iFirst;
  };
  // Only the setting changes; the display itself is still in window mode. The resolver therefore
  // decides by the setting.
  GetGameData()->m_Settings.m_iWindowed = 0;
  // The ramp sent first differs from the wanted one in each case: it is level 8, or level 15 when
  // 8 is what is wanted. The comparison below also fixes the order, with the wanted ramp last.
  for (const SCase& c : {SCase{8, 15}, SCase{3, 8}, SCase{15, 8}}) {
    Log().Clear();
    SetDeviceResetFlag(false);
    GetGameData()->m_Settings.m_iBrightness = c.iBrightness;
    m_Display.GetDeviceLostResolver()->OnDeviceReset(m_pDevice);
    EXPECT_EQ(SentRamps(), (std::vector<std::vector<int32_t>>{Ramp(c.iFirst), Ramp(c.iBrightness)}));
    EXPECT_TRUE(GetDeviceResetFlag());
  }
  // In a window the ramp is left alone.
  GetGameData()->m_Settings.m_iWindowed = 1;
  Log().Clear();
  m_Display.GetDeviceLostResolver()->OnDeviceReset(m_pDevice);
  EXPECT_TRUE(SentRamps().empty());
}

TEST_F(DisplayModeTest, ResolverSwitchesFloatTargetsOffWhenTheAdapterCannotRenderThem) {
  StartWindowed();
  GetGameData()->m_Settings.m_iFloatTargetOff = 0;
  // The first call is the control: while the adapter can render to the format, the setting stays
  // at 0, which means float targets are on.
  m_Display.GetDeviceLostResolver()->OnDeviceReset(m_pDevice);
  EXPECT_EQ(GetGameData()->m_Settings.m_iFloatTargetOff, 0);
  EditFormat(plat::D3DFMT_A16B16G16R16F, [](plat::GfxFormatSupport& s) { s.bRenderTarget = false; });
  m_Display.GetDeviceLostResolver()->OnDeviceReset(m_pDevice);
  EXPECT_EQ(GetGameData()->m_Settings.m_iFloatTargetOff, 1);
}

TEST_F(DisplayModeTest, ResolverBeforeAResetUnbindsEveryStage) {
  StartWindowed();
  m_Display.GetDeviceLostResolver()->OnDeviceLost(m_pDevice);
  const auto textures = Calls(plat::GfxCall::SetTexture);
  // Direct3D 9 refuses a reset while default-pool resources are alive, and a bound texture is kept
  // alive by the device, so stages 0 to 7 must all be set to null. The fatal check also guards the
  // indexing below.
  ASSERT_EQ(textures.size(), 8u);
  for (uint32_t s = 0; s < 8; ++s) {
    EXPECT_EQ(textures[s].a[0], s);
    EXPECT_EQ(textures[s].p[0], nullptr);
  }
}

// --- gamma and filters --------------------------------------------------------------------------

TEST(DisplayGammaTest, BrightnessSixIsTheIdentityAndTheOthersBendTheCurve) {
  plat::D3DGAMMARAMP ramp{};
  BuildGammaRamp(6, &ramp);
  for (int32_t i = 0; i < 256; ++i) {
    // 65535 / 255 is exactly 257, so the identity has no rounding: entry 128 is 32896.
    ASSERT_EQ(ramp.red[i], 65535 * i / 255) << i;
    ASSERT_EQ(ramp.green[i], ramp.red[i]);
    ASSERT_EQ(ramp.blue[i], ramp.red[i]);
  }
  // Brightness 0: exponent about 1.87 (darker); 12: about 0.53 (brighter).
  struct SCase {
    int32_t iBrightness;
    double dExponent;
  };
  // The two exponents are reciprocals, so levels 0 and 12 lie symmetrically around the identity at
  // 6. At entry 128, level 0 gives about 18050 where the identity has 32896. The end points 0 and
  // 65535 stay put for any positive exponent.
  for (const SCase& c : {SCase{0, 1.8709}, SCase{12, 0.5345}}) {
    BuildGammaRamp(c.iBrightness, &ramp);
    EXPECT_EQ(ramp.red[0], 0);
    EXPECT_EQ(ramp.red[255], 65535);
    for (int32_t i : {32, 128, 200}) {
      const double dExpected = 65535.0 * std::pow(i / 255.0, c.dExponent);
      EXPECT_NEAR(ramp.red[i], dExpected, 65535.0 * 0.001) << c.iBrightness << " " << i;
      if (c.iBrightness == 0) {
        EXPECT_LT(ramp.red[i], 65535 * i / 255);
      } else {
        EXPECT_GT(ramp.red[i], 65535 * i / 255);
      }
    }
  }
  // Levels past the top stay inside the ramp's range.
  for (int32_t iBrightness : {15, 20, -5}) {
    // Ramp entries are 16 bits wide, so a value that ran past 65535 would wrap and show up as a
    // fall between neighbours.
    BuildGammaRamp(iBrightness, &ramp);
    for (int32_t i = 1; i < 256; ++i) ASSERT_GE(ramp.red[i], ramp.red[i - 1]) << iBrightness;
  }
}

TEST_F(DisplayModeTest, GammaGoesToSwapChainZeroWithCalibration) {
  StartWindowed();
  // SentRamps checks the swap chain and the calibration flag; the lines below add that one ramp
  // was sent and that it is the one for level 6.
  ApplyDisplayGamma(6);
  ASSERT_EQ(SentRamps().size(), 1u);
  EXPECT_EQ(SentRamps()[0], Ramp(6));
}

TEST(DisplayFilterTest, FilterCodesOfTheTextureFilteringSetting) {
  plat::D3DCAPS9 anisotropic{};
  anisotropic.TextureFilterCaps = plat::D3DPTFILTERCAPS_MAGFANISOTROPIC | plat::D3DPTFILTERCAPS_MINFANISOTROPIC;
  plat::D3DCAPS9 minOnly{};
  minOnly.TextureFilterCaps = plat::D3DPTFILTERCAPS_MINFANISOTROPIC;
  const plat::D3DCAPS9 none{};
  struct SCase {
    int32_t iSetting;
    const plat::D3DCAPS9* pCaps;
    uint32_t dwCodes;  // bits 0-11
  };
  // With setting 0, the lowest hex digit drops from 2 to 1 without the magnification cap, and the
  // middle digit does so when the minification cap is missing too. Settings 1 and 2 give 0x211
  // whatever the caps; values outside 0 to 2, here 3 and -1, give 0.
  const SCase cases[] = {
      {0, &anisotropic, 0x222}, {0, &minOnly, 0x221}, {0, &none, 0x211},
      {1, &anisotropic, 0x211}, {2, &none, 0x211},    {3, &anisotropic, 0x000},
      {-1, &anisotropic, 0x000},
  };
  for (const SCase& c : cases) {
    // Bits 12 and above keep their value; bits 0-11 are replaced.
    EXPECT_EQ(MakeTextureFilterWord(0xA000u | 0xFFFu, c.iSetting, *c.pCaps), 0xA000u | c.dwCodes) << c.iSetting;
    // Starting from 0 shows that the codes are really set and nothing above bit 11 is added. The
    // line above starts with bits 0 to 11 all set, which shows that old codes are cleared: 0xAFFF
    // becomes 0xA221 for code 0x221.
    EXPECT_EQ(MakeTextureFilterWord(0, c.iSetting, *c.pCaps), c.dwCodes) << c.iSetting;
  }
}

}  // namespace
