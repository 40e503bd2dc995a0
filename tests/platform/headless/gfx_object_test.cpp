// The Direct3D object: adapters, modes, format and multisample checks, device creation
// and its refusals, all driven by the host configuration.
#include <cstring>

#include "tests/platform/headless/test_gfx_device.h"

namespace plat_test {
namespace {

using namespace plat;

using GfxObjectTest = GfxTest;

// The default host has one adapter, so the appended one gets ordinal 1 and ordinal 2 is the first
// out of range. Ordinal 0 keeps its defaults, which the last check relies on.
TEST_F(GfxObjectTest, AdapterIdentityCapsAndModesComeFromTheHost) {
  GfxHostConfig config = GfxDefaultHostConfig();
  // Starts as a full copy of the default adapter, so only the fields changed below can tell the
  // two apart.
  GfxAdapterConfig second = GfxDefaultAdapter();
  std::strcpy(second.identifier.Description, "Second card");
  second.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
  second.caps.NumSimultaneousRTs = 1;
  // The 16-bit mode sits between the two 32-bit ones on purpose: counting and indexing run over
  // the modes of the asked format only. Index 1 of D3DFMT_X8R8G8B8 is therefore the third entry,
  // 1024x768 at 75 Hz, and index 2 is already past the end.
  second.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}, {1024, 768, 75, D3DFMT_X8R8G8B8}};
  config.adapters.push_back(second);
  GfxSetHostConfig(config);

  ASSERT_EQ(m_pObject->GetAdapterCount(), 2u);
  D3DADAPTER_IDENTIFIER9 id{};
  ASSERT_EQ(m_pObject->GetAdapterIdentifier(1, 0, &id), D3D_OK);
  EXPECT_STREQ(id.Description, "Second card");
  EXPECT_EQ(m_pObject->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);

  D3DCAPS9 caps{};
  ASSERT_EQ(m_pObject->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
  EXPECT_EQ(caps.NumSimultaneousRTs, 1u);
  // Nothing above sets the ordinal in the configured caps; the answer must carry the ordinal that
  // was asked about.
  EXPECT_EQ(caps.AdapterOrdinal, 1u);

  ASSERT_EQ(m_pObject->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 2u);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(m_pObject->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1024u);
  EXPECT_EQ(mode.RefreshRate, 75u);
  EXPECT_EQ(m_pObject->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
  // Adapter 0 still lists the default modes, so this number has to follow any change to the
  // default mode list.
  EXPECT_EQ(m_pObject->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 11u);
}

TEST_F(GfxObjectTest, FormatChecksFollowTheConfiguredSupport) {
  struct SCase {
    uint32_t usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
  };
  // Support depends on usage, resource type and format together: D3DFMT_A8R8G8B8 is a render
  // target as a cube texture but not as a volume texture. The last row uses a number that is no
  // known format, which must be refused like an unsupported one.
  const SCase cases[] = {
      {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24S8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24FS8, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, 9999, D3DERR_NOTAVAILABLE},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(m_pObject->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
        << "format " << c.format << " usage " << c.usage << " type " << c.type;
  }
  // The adapter format must be a display format.
  EXPECT_EQ(m_pObject->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
            D3DERR_NOTAVAILABLE);

  // A test refuses render targets in a float format and 4 samples in full screen.
  GfxHostConfig config = GfxDefaultHostConfig();
  for (GfxFormatSupport& support : config.adapters[0].formats) {
    if (support.format == D3DFMT_A16B16G16R16F) support.bRenderTarget = false;
    // The mask is indexed by sample type: 1u << 2 sets bit 2, which allows 2 samples, although its
    // value is 4. So in full screen 4 samples are refused below and 2 are accepted, while the
    // windowed mask keeps its default.
    if (support.format == D3DFMT_A8R8G8B8) support.dwMultiSampleFullscreen = 1u << 2;
  }
  // The object already answered checks above, so the answers below also show that an existing
  // object follows a configuration set later.
  GfxSetHostConfig(config);
  // This same query succeeded in the table above; only bRenderTarget has changed since.
  EXPECT_EQ(m_pObject->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                         D3DFMT_A16B16G16R16F),
            D3DERR_NOTAVAILABLE);
  // Starts at a value no answer gives, so the 0 expected below proves that a refused check still
  // writes the quality count.
  uint32_t quality = 99;
  EXPECT_EQ(m_pObject->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, false, D3DMULTISAMPLE_4_SAMPLES,
                                                  &quality),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(quality, 0u);
  EXPECT_EQ(m_pObject->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, true, D3DMULTISAMPLE_4_SAMPLES,
                                                  &quality),
            D3D_OK);
  EXPECT_EQ(quality, 1u);
  // The quality pointer is optional; a null one must not turn the answer into a failure.
  EXPECT_EQ(m_pObject->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, false, D3DMULTISAMPLE_2_SAMPLES,
                                                  nullptr),
            D3D_OK);
  // No multisampling is accepted even for a block-compressed format, which has no sample support
  // to look up.
  EXPECT_EQ(m_pObject->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_DXT1, true, D3DMULTISAMPLE_NONE, nullptr),
            D3D_OK);
}

TEST_F(GfxObjectTest, ObjectRefusedByHostOrWrongVersion) {
  // The wrong version is tried while the host still allows objects; after the refusal is
  // configured, a null result would no longer show which rule caused it.
  EXPECT_EQ(GfxCreateObject(31), nullptr);
  GfxHostConfig config = GfxDefaultHostConfig();
  config.bRefuseObject = true;
  GfxSetHostConfig(config);
  EXPECT_EQ(GfxCreateObject(D3D_SDK_VERSION), nullptr);
}

TEST_F(GfxObjectTest, CreationCompletesParametersAndBindsTheSwapChain) {
  D3DPRESENT_PARAMETERS params = WindowedParams(320, 200);
  params.BackBufferCount = 0;
  params.BackBufferFormat = D3DFMT_UNKNOWN;
  params.EnableAutoDepthStencil = 1;
  params.AutoDepthStencilFormat = D3DFMT_D24S8;
  CreateDevice(params);
  EXPECT_EQ(Log().Count(GfxCall::CreateDevice), 1u);
  // The record holds the parameters as completed, not as passed: a[2] is the back-buffer format
  // and a[3] the back-buffer count.
  const GfxLogRecord created = Log().Filter(GfxCall::CreateDevice)[0];
  EXPECT_EQ(created.a[2], D3DFMT_X8R8G8B8) << "unknown format takes the desktop format";
  EXPECT_EQ(created.a[3], 1u) << "back-buffer count 0 means 1";

  IGfxSurface* target = nullptr;
  IGfxSurface* back = nullptr;
  IGfxSurface* depth = nullptr;
  ASSERT_EQ(m_pDevice->GetRenderTarget(0, &target), D3D_OK);
  ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // The same surface object, not merely an equal one: a new device draws straight into back buffer
  // 0.
  EXPECT_EQ(target, back);
  IGfxSurface* missing = nullptr;
  // With the count completed to 1, index 0 is the only back buffer, and a failed request leaves no
  // surface behind.
  EXPECT_EQ(m_pDevice->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &missing), D3DERR_INVALIDCALL);
  EXPECT_EQ(missing, nullptr);
  ASSERT_EQ(m_pDevice->GetDepthStencilSurface(&depth), D3D_OK);
  D3DSURFACE_DESC desc{};
  depth->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_D24S8);
  EXPECT_EQ(desc.Width, 320u);
  D3DVIEWPORT9 viewport{};
  m_pDevice->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, 320u);
  EXPECT_EQ(viewport.Height, 200u);
  // Depth testing starts enabled because the device was created with an automatic depth surface.
  uint32_t zenable = 0;
  m_pDevice->GetRenderState(D3DRS_ZENABLE, &zenable);
  EXPECT_EQ(zenable, D3DZB_TRUE);
  // Each getter added a reference, so target and back are both released although they are one
  // object.
  target->Release();
  back->Release();
  depth->Release();
}

}  // namespace
}  // namespace plat_test

namespace plat_test {
namespace {

using namespace plat;

class GfxCreateRefusalTest : public GfxTest {
 protected:
  // Takes the parameters by value, since creation completes the structure it is given; a caller
  // can then change one field and try again from its own values. The device lands in the fixture's
  // m_pDevice, and a failure must leave that null, so tests try their refusals before the one
  // success.
  HRESULT TryCreate(D3DPRESENT_PARAMETERS params, uint32_t flags = D3DCREATE_HARDWARE_VERTEXPROCESSING) {
    HRESULT hr = m_pObject->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), flags, &params, &m_pDevice);
    if (hr != D3D_OK) {
      EXPECT_EQ(m_pDevice, nullptr);
    }
    return hr;
  }
};

TEST_F(GfxCreateRefusalTest, InvalidParametersAreRefused) {
  struct SCase {
    const char* what;
    void (*change)(D3DPRESENT_PARAMETERS&);
  };
  // Each entry starts from fresh windowed parameters and changes just what its rule needs;
  // whatever it leaves alone, such as the buffer count in the copy swap case, comes from
  // WindowedParams. Interval 3 is bad because intervals are single flags, and 3 combines those for
  // one and two.
  const SCase cases[] = {
      {"four back buffers", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferCount = 4; }},
      {"copy swap with two buffers", [](D3DPRESENT_PARAMETERS& p) { p.SwapEffect = D3DSWAPEFFECT_COPY; }},
      {"not a back-buffer format", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_DXT1; }},
      {"refresh rate in a window", [](D3DPRESENT_PARAMETERS& p) { p.FullScreen_RefreshRateInHz = 60; }},
      {"full screen mode not offered",
       [](D3DPRESENT_PARAMETERS& p) {
         p.Windowed = 0;
         p.BackBufferWidth = 1000;
         p.BackBufferHeight = 700;
       }},
      {"eight samples",
       [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = 8; }},
      {"samples with copy swap",
       [](D3DPRESENT_PARAMETERS& p) {
         p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
         p.SwapEffect = D3DSWAPEFFECT_COPY;
         // One back buffer makes the copy swap itself acceptable, leaving the sample count as the
         // reason for refusal.
         p.BackBufferCount = 1;
       }},
      {"colour format as depth",
       [](D3DPRESENT_PARAMETERS& p) {
         p.EnableAutoDepthStencil = 1;
         p.AutoDepthStencilFormat = D3DFMT_A8R8G8B8;
       }},
      {"no window", [](D3DPRESENT_PARAMETERS& p) { p.hDeviceWindow = nullptr; }},
      {"bad interval", [](D3DPRESENT_PARAMETERS& p) { p.PresentationInterval = 3; }},
  };
  for (const SCase& c : cases) {
    D3DPRESENT_PARAMETERS params = WindowedParams();
    c.change(params);
    // Without a device window the focus window would serve; give neither.
    const HWND focus = params.hDeviceWindow == nullptr ? nullptr : TestWindow();
    // Calls the object directly because TryCreate passes the test window as focus window, which
    // would hide the case without any window.
    HRESULT hr =
        m_pObject->CreateDevice(0, D3DDEVTYPE_HAL, focus, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &m_pDevice);
    EXPECT_EQ(hr, D3DERR_INVALIDCALL) << c.what;
    EXPECT_EQ(m_pDevice, nullptr) << c.what;
  }
  EXPECT_EQ(TryCreate(WindowedParams(), D3DCREATE_MULTITHREADED), D3DERR_INVALIDCALL) << "no vertex processing";
  EXPECT_EQ(TryCreate(WindowedParams(), D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING),
            D3DERR_INVALIDCALL);
  // Refused creations must not leave a partly built device alive.
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Device), 0u);
}

// The accepting side of the table above: three back buffers where four are refused, and a full
// screen size the host lists where 1000x700 is not.
TEST_F(GfxCreateRefusalTest, ModesTheHostOffersAreAccepted) {
  D3DPRESENT_PARAMETERS params = WindowedParams();
  params.Windowed = 0;
  params.BackBufferWidth = 1280;
  params.BackBufferHeight = 720;
  params.BackBufferCount = 3;
  params.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  params.EnableAutoDepthStencil = 1;
  params.AutoDepthStencilFormat = D3DFMT_D24S8;
  params.PresentationInterval = D3DPRESENT_INTERVAL_TWO;
  EXPECT_EQ(TryCreate(params), D3D_OK);
}

TEST_F(GfxCreateRefusalTest, ConfiguredCreationFailuresAreAnsweredInTurn) {
  GfxHostConfig config = GfxDefaultHostConfig();
  // The host fails this many creations with the code below, then lets the next one through: two
  // refusals, then success with the same parameters.
  config.dwCreateDeviceFailures = 2;
  config.hrCreateDevice = D3DERR_NOTAVAILABLE;
  GfxSetHostConfig(config);
  EXPECT_EQ(TryCreate(WindowedParams()), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(TryCreate(WindowedParams()), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(TryCreate(WindowedParams()), D3D_OK);
}

TEST_F(GfxCreateRefusalTest, MultisampleRefusedByTheHost) {
  GfxHostConfig config = GfxDefaultHostConfig();
  // Clears the windowed masks of every format and leaves the full screen ones, since the
  // parameters below are windowed.
  for (GfxFormatSupport& support : config.adapters[0].formats) support.dwMultiSampleWindowed = 0;
  GfxSetHostConfig(config);
  D3DPRESENT_PARAMETERS params = WindowedParams();
  params.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
  // Creation reports unsupported samples as an invalid call, whereas CheckDeviceMultiSampleType
  // answers D3DERR_NOTAVAILABLE.
  EXPECT_EQ(TryCreate(params), D3DERR_INVALIDCALL);
  // An empty mask does not rule out plain rendering; the success shows that the sample type alone
  // caused the refusal.
  params.MultiSampleType = D3DMULTISAMPLE_NONE;
  EXPECT_EQ(TryCreate(params), D3D_OK);
}

}  // namespace
}  // namespace plat_test
