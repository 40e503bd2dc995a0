// The graphics device: creation, mode adjustment, the frame, clears and recovery from
// a lost device, checked against the headless device's log and pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/dx9_graphics_device.h"
#include "tests/engine/render/test_device_fixture.h"

namespace zeb2 {
namespace {

using plat::GfxCall;

// Holds back the device so that a test can change m_Param or the host's configuration first. The
// flag is set in the constructor because GoogleTest runs SetUp after it.
class DeviceCreateTest : public DeviceTest {
 protected:
  DeviceCreateTest() { m_bCreateInSetUp = false; }

  // The parameters the device object was created or last reset with.
  plat::GfxLogRecord LastParams() {
    // Later records overwrite earlier ones, so a reset wins over the creation before it. If
    // neither has been logged, the result is an empty record.
    plat::GfxLogRecord last;
    for (const plat::GfxLogRecord& r : Log().Records()) {
      if (r.eCall == GfxCall::CreateDevice || r.eCall == GfxCall::Reset) last = r;
    }
    return last;
  }
};

// Create writes back into the caller's parameters: it raises the work area and stores the Direct3D
// object it made. Making the device object is left to CreateOrResetDevice, so GetD3DDevice is null
// until then.
TEST_F(DeviceCreateTest, CreateIsASingletonAndMakesTheDeviceObjectIntoTheParameters) {
  // The game's parameters around the four the application gives.
  EXPECT_EQ(m_Param.hFocusWindow, TestWindow());
  EXPECT_EQ(m_Param.nAdapter, 0);
  EXPECT_EQ(m_Param.bWindowed, 1);
  EXPECT_EQ(m_Param.dwDeviceType, plat::D3DDEVTYPE_HAL);
  EXPECT_EQ(m_Param.dwWorkAreaSize, 3u * 1024u * 1024u);
  EXPECT_EQ(m_Param.dwSwapEffect, plat::D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(m_Param.dwStaticQuads, 256u);
  EXPECT_EQ(m_Param.pD3D, nullptr);
  m_Param.dwWorkAreaSize = 10;
  MakeEngineDevice();
  EXPECT_EQ(m_Param.dwWorkAreaSize, 1024u) << "a work area below 1,024 bytes is raised";
  ASSERT_NE(m_Param.pD3D, nullptr);
  EXPECT_EQ(m_pDevice->GetD3D(), m_Param.pD3D);
  EXPECT_EQ(m_pDevice->GetD3DDevice(), nullptr) << "the device object comes with the first mode";
  EXPECT_EQ(CDX9GraphicsDevice::GetInstance(), m_pDevice);

  // A second Create returns the existing device with one more reference, so each successful call
  // needs its own Release. The engine system is not referenced again: its count stays at 2, one
  // for the test and one for the device.
  CDX9GraphicsDevice* pSecond = CDX9GraphicsDevice::Create(nullptr, &m_Param, m_pSystem);
  EXPECT_EQ(pSecond, m_pDevice);
  EXPECT_EQ(m_pDevice->GetRefCount(), 2);
  EXPECT_EQ(m_pSystem->GetRefCount(), 2) << "the device holds the engine system";
  pSecond->Release();
  ReleaseDevice();
  EXPECT_EQ(m_Param.pD3D, nullptr) << "the object the device made is gone with it";
  EXPECT_EQ(m_pSystem->GetRefCount(), 1);
}

// A given Direct3D object is shared, not taken over. The device adds a reference on creation,
// drops it on release and leaves the parameter as it was, unlike an object it made itself, whose
// pointer is set back to null.
TEST_F(DeviceCreateTest, CreateAddsAReferenceToAGivenObjectAndFailsWithoutOne) {
  plat::IGfxObject* pObject = plat::GfxCreateObject(plat::D3D_SDK_VERSION);
  ASSERT_NE(pObject, nullptr);
  m_Param.pD3D = pObject;
  MakeEngineDevice();
  // AddRef returns the new count: one for the test, one for the device and one from this call,
  // which the next line gives back.
  EXPECT_EQ(pObject->AddRef(), 3u);
  pObject->Release();
  ReleaseDevice();
  EXPECT_EQ(m_Param.pD3D, pObject) << "the caller's object stays the caller's";
  EXPECT_EQ(pObject->Release(), 0u);
  // With the parameter null again, Create has to ask the host for an object, and the host is set
  // to refuse. The failure must leave neither an instance nor a reference to the system behind.
  m_Param.pD3D = nullptr;

  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  config.bRefuseObject = true;
  plat::GfxSetHostConfig(config);
  EXPECT_EQ(CDX9GraphicsDevice::Create(nullptr, &m_Param, m_pSystem), nullptr);
  EXPECT_EQ(CDX9GraphicsDevice::GetInstance(), nullptr);
  EXPECT_EQ(m_pSystem->GetRefCount(), 1) << "a failed creation keeps no system reference";
}

TEST_F(DeviceCreateTest, ModesAreAdjustedBeforeUse) {
  // One row of requested values and what they must become. The same expectations are checked
  // against the parameters the device received, the mode the engine keeps and the base target set,
  // since the three have to agree.
  struct Case {
    const char* name;
    int32_t nBackBuffers;
    uint32_t dwFormat;
    uint32_t dwInterval;
    uint32_t dwSwapEffect;
    uint32_t dwExpectBackBuffers;
    plat::D3DFORMAT expectFormat;
    uint32_t dwExpectInterval;
  };
  // The first row turns a count of 0 into 2 back buffers. The second asks for 3 and gets 1,
  // because Direct3D 9 allows a single back buffer with the copy swap effect. The intervals 0, 1,
  // 2 and 4 turn into the matching device constants.
  const Case cases[] = {
      {"count 0 gives two", 0, kDX9FormatA8R8G8B8, 0, plat::D3DSWAPEFFECT_DISCARD, 2, plat::D3DFMT_A8R8G8B8,
       plat::D3DPRESENT_INTERVAL_IMMEDIATE},
      {"copy gives one", 3, kDX9FormatX8R8G8B8, 1, plat::D3DSWAPEFFECT_COPY, 1, plat::D3DFMT_X8R8G8B8,
       plat::D3DPRESENT_INTERVAL_ONE},
      {"format 7 is A8R8G8B8", 1, 7, 2, plat::D3DSWAPEFFECT_DISCARD, 1, plat::D3DFMT_A8R8G8B8,
       plat::D3DPRESENT_INTERVAL_TWO},
      {"interval 4", 2, kDX9FormatA8R8G8B8, 4, plat::D3DSWAPEFFECT_DISCARD, 2, plat::D3DFMT_A8R8G8B8,
       plat::D3DPRESENT_INTERVAL_FOUR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_Param.dwSwapEffect = c.dwSwapEffect;
    // A fresh device is made for each row, so the first mode always goes through CreateDevice and
    // no setting carries over from the row before.
    MakeEngineDevice();
    S_DX9_GD_DISPLAY_MODE mode = Mode(320, 240);
    mode.nBackBufferCount = c.nBackBuffers;
    mode.dwFormat = c.dwFormat;
    mode.dwPresentInterval = c.dwInterval;
    // This depth format is replaced by D24S8, both in the kept mode and on the surface itself.
    mode.dwDepthFormat = 20;
    mode.dwDepthWidth = 100;  // raised to the back buffer
    // Each depth dimension becomes the larger of the request and the back buffer: 100 against 320
    // gives 320, and 400 against 240 stays 400. Direct3D 9 needs a depth surface at least as large
    // as the target it is used with.
    mode.dwDepthHeight = 400;
    ASSERT_TRUE(m_pDevice->CreateOrResetDevice(mode, true));
    const plat::GfxLogRecord params = LastParams();
    EXPECT_EQ(params.eCall, GfxCall::CreateDevice);
    EXPECT_EQ(params.a[0], 320u);
    EXPECT_EQ(params.a[2], c.expectFormat);
    EXPECT_EQ(params.a[3], c.dwExpectBackBuffers);
    EXPECT_EQ(params.a[5], c.dwExpectInterval);

    const S_DX9_GD_DISPLAY_MODE& kept = m_pDevice->GetDisplayMode();
    EXPECT_EQ(kept.nBackBufferCount, static_cast<int32_t>(c.dwExpectBackBuffers));
    EXPECT_EQ(kept.dwFormat, c.expectFormat == plat::D3DFMT_X8R8G8B8 ? kDX9FormatX8R8G8B8 : kDX9FormatA8R8G8B8);
    EXPECT_EQ(kept.dwDepthFormat, kDX9FormatD24S8);
    EXPECT_EQ(kept.dwReserved, 9u);
    EXPECT_EQ(kept.dwDepthWidth, 320u);
    EXPECT_EQ(kept.dwDepthHeight, 400u);

    const S_DX9_GD_TARGET_SET* pBase = m_pDevice->GetBaseTargetSet();
    ASSERT_NE(pBase, nullptr);
    // The base set has one colour entry for each back buffer, so it follows the adjusted count and
    // not the requested one.
    EXPECT_EQ(pBase->uColorCount, c.dwExpectBackBuffers);
    ASSERT_NE(pBase->pDepth, nullptr);
    EXPECT_EQ(pBase->pDepth->GetWidth(), 320u);
    EXPECT_EQ(pBase->pDepth->GetHeight(), 400u);
    EXPECT_EQ(pBase->pDepth->GetFormatCode(), kDX9FormatD24S8);
    ReleaseDevice();
    // After the release no device object may remain. A surface left over from the base set would
    // show up here, and in the rows that follow.
    EXPECT_EQ(plat::GfxLiveObjectCount(), 0u);
  }
}

// The engine device has a usable mode before any is set. A refused mode and a failed creation both
// return false, and neither stops a later call from succeeding.
TEST_F(DeviceCreateTest, ANewDeviceHoldsTheDefaultModeAndAnUnknownMultisampleCodeFails) {
  MakeEngineDevice();
  const S_DX9_GD_DISPLAY_MODE& mode = m_pDevice->GetDisplayMode();
  EXPECT_EQ(mode.dwWidth, 640u);
  EXPECT_EQ(mode.nBackBufferCount, 2);
  EXPECT_EQ(mode.dwDepthFormat, 5u);
  EXPECT_EQ(mode.dwPresentInterval, 1u);
  EXPECT_EQ(mode.dwReserved, 9u);
  S_DX9_GD_DISPLAY_MODE bad = Mode();
  bad.dwMultiSample = 3;
  EXPECT_FALSE(m_pDevice->CreateOrResetDevice(bad, true));
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  // The host refuses one creation and then works again, so the first call below fails and the
  // second succeeds with the same mode.
  config.dwCreateDeviceFailures = 1;
  plat::GfxSetHostConfig(config);
  EXPECT_FALSE(m_pDevice->CreateOrResetDevice(Mode(), true));
  EXPECT_EQ(m_pDevice->GetD3DDevice(), nullptr);
  EXPECT_TRUE(m_pDevice->CreateOrResetDevice(Mode(), true)) << "a later call succeeds";
  EXPECT_NE(m_pDevice->GetD3DDevice(), nullptr);
}

// Creating a mode can fail after the device object exists. The base set must then read as null,
// not half filled, and the next call must notice that it is missing and build it even on the path
// that normally keeps it.
TEST_F(DeviceCreateTest, ABaseSetLeftHalfMadeIsMadeAgainByTheNextReset) {
  MakeEngineDevice();
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  // The first three resource creations pass and the fourth fails. This number follows the order in
  // which the device makes its resources, so it has to change along with that order.
  config.dwCreateResourceFailSkip = 3;  // the batch buffers and the quad indices, then the depth surface
  config.dwCreateResourceFailures = 1;
  plat::GfxSetHostConfig(config);
  ASSERT_FALSE(m_pDevice->CreateOrResetDevice(Mode(), true));
  EXPECT_EQ(m_pDevice->GetBaseTargetSet(), nullptr);
  plat::GfxResetHostConfig();
  // The lost-device path keeps bindings and the base set: it must still get a whole one.
  ASSERT_TRUE(m_pDevice->CreateOrResetDevice(Mode(), false));
  const S_DX9_GD_TARGET_SET* pBase = m_pDevice->GetBaseTargetSet();
  ASSERT_NE(pBase, nullptr);
  ASSERT_NE(pBase->pDepth, nullptr);
  EXPECT_NE(pBase->pDepth->GetD3DSurface(), nullptr);
  EXPECT_EQ(pBase->uColorCount, 2u);
  EXPECT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  m_pDevice->EndScene();
}

// With two adapters, -1 resolves to index 1. The changed capabilities are set on that adapter, and
// its 8 simultaneous targets are cut down to 4.
TEST_F(DeviceCreateTest, AdapterMinusOneIsTheLastAdapter) {
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  config.adapters.push_back(plat::GfxDefaultAdapter());
  config.adapters[1].caps.NumSimultaneousRTs = 8;  // more than the device uses
  config.adapters[1].caps.PrimitiveMiscCaps |= plat::D3DPMISCCAPS_INDEPENDENTWRITEMASKS;
  plat::GfxSetHostConfig(config);
  m_Param.nAdapter = -1;
  CreateDevice();
  EXPECT_EQ(m_pDevice->GetAdapter(), 1u);
  EXPECT_EQ(m_pDevice->GetSimultaneousRenderTargets(), 4u);
  EXPECT_TRUE(m_pDevice->HasIndependentWriteMasks());
}

// Three quads give 3 * 6 = 18 indices. Each quad with first vertex b is drawn as b, b+1, b+2 and
// b, b+2, b+3, so the last one, with b = 8, reads 8, 9, 10, 8, 10, 11. This suits vertices that
// run around the quad, unlike the 2D batch, which stores them row by row.
TEST_F(DeviceCreateTest, TheStaticQuadIndicesCountFourVerticesPerQuad) {
  m_Param.dwStaticQuads = 3;
  CreateDevice();
  CDX9IndexStream* pQuads = m_pDevice->GetStaticQuadIndices();
  ASSERT_NE(pQuads, nullptr);
  EXPECT_EQ(pQuads->m_dwIndexCount, 18u);
  // An offset and size of 0 lock the whole buffer. The indices are copied out before Unlock, after
  // which the pointer may no longer be used.
  const auto* pIndices = static_cast<const uint16_t*>(pQuads->Lock(0, 0, plat::D3DLOCK_READONLY));
  ASSERT_NE(pIndices, nullptr);
  const std::vector<uint16_t> got(pIndices, pIndices + 18);
  pQuads->Unlock();
  EXPECT_EQ(got, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
}

// --- frame and clear -------------------------------------------------------------------

TEST_F(DeviceTest, BeginSceneClearsTheBackBufferAndRefusesASecondScene) {
  // The colour is given with red in the lowest byte and read back as ARGB, so 0xFF20B040 comes out
  // as 0xFF40B020.
  ASSERT_TRUE(m_pDevice->BeginScene(0xFF20B040u, 0.25f));  // red 0x40, green 0xB0, blue 0x20
  EXPECT_TRUE(m_pDevice->IsSceneOpen());
  const S_DX9_GD_TARGET_SET* pBase = m_pDevice->GetBaseTargetSet();
  EXPECT_EQ(DevicePixelAt(pBase->pColor[0]->GetD3DSurface(), 5, 5), 0xFF40B020u);
  float fDepth = 0;
  // Starts at a value other than 0, so the comparison below holds only if the stencil was really
  // read.
  uint32_t dwStencil = 99;
  ASSERT_TRUE(plat::GfxReadDepthStencil(pBase->pDepth->GetD3DSurface(), 3, 3, &fDepth, &dwStencil));
  EXPECT_FLOAT_EQ(fDepth, 0.25f);
  EXPECT_EQ(dwStencil, 0u);
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet()->pColor[0], pBase->pColor[0]);

  // The log's size is compared, not a single kind of call, so a refused scene may not send even a
  // state change or a clear.
  const size_t nLog = Log().Size();
  EXPECT_FALSE(m_pDevice->BeginScene(kBlack, 1.0f));
  EXPECT_EQ(Log().Size(), nLog) << "a refused scene sends nothing";

  m_pDevice->EndScene();
  EXPECT_FALSE(m_pDevice->IsSceneOpen());
  EXPECT_EQ(m_pDevice->GetCurrentTargetSet(), nullptr) << "the scene's push of the base set is popped";
  m_pDevice->Present();
  EXPECT_EQ(Calls(GfxCall::Present).size(), 1u);
  EXPECT_EQ(Calls(GfxCall::Present)[0].hr, plat::D3D_OK);
}

TEST_F(DeviceTest, ClearSelectsWithBitsThreeToFiveOnly) {
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  // BeginScene issues a clear of its own, so the count is taken after it and compared later.
  const size_t nClears = Calls(GfxCall::Clear).size();
  EXPECT_TRUE(m_pDevice->Clear(7, 0xFFFFFFFFu, 0.0f, 0));
  EXPECT_TRUE(m_pDevice->Clear(0, 0xFFFFFFFFu, 0.0f, 0));
  EXPECT_EQ(Calls(GfxCall::Clear).size(), nClears) << "flags that select nothing issue nothing";

  // The low bits are passed along to show that they are ignored beside a valid one. The depth
  // argument is 0, while the surface keeps the 1.0 from BeginScene, because the depth bit is not
  // set.
  ASSERT_TRUE(m_pDevice->Clear(CDX9GraphicsDevice::kClearColor | 7, 0xFF0000FFu, 0.0f, 0));
  const plat::GfxLogRecord last = Calls(GfxCall::Clear).back();
  EXPECT_EQ(last.a[1], plat::D3DCLEAR_TARGET) << "only the colour is cleared";
  const S_DX9_GD_TARGET_SET* pBase = m_pDevice->GetBaseTargetSet();
  EXPECT_EQ(DevicePixelAt(pBase->pColor[0]->GetD3DSurface(), 0, 0), 0xFFFF0000u) << "red first in memory";
  float fDepth = 0;
  uint32_t dwStencil = 0;
  ASSERT_TRUE(plat::GfxReadDepthStencil(pBase->pDepth->GetD3DSurface(), 0, 0, &fDepth, &dwStencil));
  EXPECT_FLOAT_EQ(fDepth, 1.0f) << "depth untouched";
  m_pDevice->EndScene();
}

// An unknown format or multisample code answers false, not with an error. Kinds 0 and 1 can be
// render targets, kind 2 cannot, and a texture kind with multisampling is refused.
TEST_F(DeviceTest, FormatSupportFollowsTheHost) {
  EXPECT_TRUE(m_pDevice->IsMultiSampleSupported(kDX9FormatA8R8G8B8, 0));
  EXPECT_TRUE(m_pDevice->IsMultiSampleSupported(kDX9FormatD24S8, 1));
  EXPECT_FALSE(m_pDevice->IsMultiSampleSupported(9, 0)) << "no device format";
  EXPECT_FALSE(m_pDevice->IsMultiSampleSupported(kDX9FormatA8R8G8B8, 3)) << "no such multisample code";
  EXPECT_TRUE(m_pDevice->IsRenderTargetFormatSupported(0, kDX9FormatA8R8G8B8, 0));
  EXPECT_TRUE(m_pDevice->IsRenderTargetFormatSupported(1, kDX9FormatA8R8G8B8, 0));
  EXPECT_FALSE(m_pDevice->IsRenderTargetFormatSupported(0, kDX9FormatA8R8G8B8, 1)) << "textures are never multisampled";
  EXPECT_FALSE(m_pDevice->IsRenderTargetFormatSupported(2, kDX9FormatA8R8G8B8, 0)) << "volume kind";
  EXPECT_FALSE(m_pDevice->IsRenderTargetFormatSupported(0, 10, 0));

  // The host is changed after the device was made and the answers change with it, so support is
  // looked up at each call and not remembered from creation.
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  for (plat::GfxFormatSupport& f : config.adapters[0].formats) {
    if (f.format == plat::D3DFMT_A8R8G8B8) {
      f.dwMultiSampleWindowed = 0;
      f.bRenderTarget = false;
    }
  }
  plat::GfxSetHostConfig(config);
  EXPECT_FALSE(m_pDevice->IsMultiSampleSupported(kDX9FormatA8R8G8B8, 2));
  EXPECT_FALSE(m_pDevice->IsRenderTargetFormatSupported(0, kDX9FormatA8R8G8B8, 0));
}

// --- lost device ----------------------------------------------------------------------------

// Records the resolver's calls with the number of resets the device had seen by then.
class CRecordingResolver final : public IDX9DeviceLostResolver {
 public:
  CRecordingResolver() = default;
  void OnDeviceLost(CDX9GraphicsDevice* pDevice) override { Note("lost", pDevice); }
  void OnDeviceReset(CDX9GraphicsDevice* pDevice) override { Note("restored", pDevice); }
  // Entries read like "lost@0": the call, then the number of resets logged before it. Comparing
  // the whole list checks the order of the resolver's calls and their place around the reset
  // together.
  std::vector<std::string> m_Events;

 private:
  void Note(const char* pWhat, CDX9GraphicsDevice* pDevice) {
    // Failed resets count as well as successful ones, which is why a second attempt after one
    // failure is recorded as "lost@1".
    const size_t nResets = plat::GfxGetLog(pDevice->GetD3DDevice()).Filter(GfxCall::Reset).size();
    m_Events.push_back(std::string(pWhat) + "@" + std::to_string(nResets));
  }
};

// The resolver has to be in the parameters before the device is created, so creation is held back
// until SetUp has stored it. As a fixture member, the resolver is still alive while TearDown runs.
class DeviceLostTest : public DeviceTest {
 protected:
  DeviceLostTest() { m_bCreateInSetUp = false; }
  void SetUp() override {
    DeviceTest::SetUp();
    m_Param.pLostResolver = &m_Resolver;
    CreateDevice();
  }
  // Present is called even when BeginScene refuses, because that is where a loss is noticed and a
  // reset attempted. Skipping it for an undrawn frame would leave a lost device lost for good.
  void Frame() {
    if (m_pDevice->BeginScene(kBlack, 1.0f)) {
      ++m_nDrawnFrames;
      m_pDevice->EndScene();
    }
    m_pDevice->Present();
  }
  CRecordingResolver m_Resolver;
  int m_nDrawnFrames = 0;
};

TEST_F(DeviceLostTest, TheResolverRunsLostThenResetThenRestored) {
  // The host answers "not yet" to two checks, so the first two frames pass without a reset and the
  // third triggers it. That frame still counts as drawn, since its scene is over before Present
  // does the reset.
  plat::GfxLoseDevice(D3D(), 2);
  Frame();  // present reports the loss, the device may not be reset yet
  Frame();
  EXPECT_TRUE(m_Resolver.m_Events.empty());
  EXPECT_FALSE(m_pDevice->IsLost()) << "frames go on while the device waits";
  Frame();  // the test now allows a reset
  EXPECT_EQ(m_Resolver.m_Events, (std::vector<std::string>{"lost@0", "restored@1"}));
  EXPECT_FALSE(m_pDevice->IsLost());
  EXPECT_EQ(m_nDrawnFrames, 3);
  Frame();
  EXPECT_EQ(m_nDrawnFrames, 4);
  EXPECT_EQ(Calls(GfxCall::Present).back().hr, plat::D3D_OK);
}

// When the reset fails, the resolver has been told of the loss but not of a recovery, and IsLost
// stays true. The next Present starts again from the beginning, so OnDeviceLost can run several
// times before one OnDeviceReset and has to cope with that.
TEST_F(DeviceLostTest, AFailedResetMarksTheDeviceLostUntilALaterPresentResetsIt) {
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  config.dwResetFailures = 1;
  config.hrReset = plat::D3DERR_DEVICELOST;
  plat::GfxSetHostConfig(config);
  plat::GfxLoseDevice(D3D(), 0);
  Frame();
  EXPECT_TRUE(m_pDevice->IsLost());
  EXPECT_EQ(m_Resolver.m_Events, (std::vector<std::string>{"lost@0"}));
  EXPECT_FALSE(m_pDevice->BeginScene(kBlack, 1.0f)) << "nothing is drawn while lost";
  Frame();
  EXPECT_FALSE(m_pDevice->IsLost());
  // The first attempt stops after "lost@0". The second sees one failed reset, giving "lost@1", and
  // its own successful one makes the count 2 for "restored@2".
  EXPECT_EQ(m_Resolver.m_Events, (std::vector<std::string>{"lost@0", "lost@1", "restored@2"}));
  EXPECT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  m_pDevice->EndScene();
}

// The host allows the reset after one refused check, so the first Present sends none and the
// second sends exactly one. No caller has to ask for it when there is no resolver.
TEST_F(DeviceTest, WithoutAResolverPresentResetsTheLostDeviceByItself) {
  plat::GfxLoseDevice(D3D(), 1);
  m_pDevice->Present();
  EXPECT_EQ(Calls(GfxCall::Reset).size(), 0u) << "the device may not be reset yet";
  m_pDevice->Present();
  ASSERT_EQ(Calls(GfxCall::Reset).size(), 1u);
  EXPECT_EQ(Calls(GfxCall::Reset)[0].hr, plat::D3D_OK);
  EXPECT_FALSE(m_pDevice->IsLost());
  EXPECT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  m_pDevice->EndScene();
}

// Direct3D 9 refuses a reset while default-pool objects exist, so they must be released before it
// and made again after it. Callers keep their engine pointers throughout; just the device objects
// behind them are replaced. Objects of several kinds are made here so that each has to take part.
TEST_F(DeviceTest, AResetKeepsEngineObjectsRebuildsTheirDeviceObjectsAndReappliesStates) {
  CDX9Surface* pSurface =
      m_pDevice->CreateSurface(kDX9FormatA8R8G8B8, 0, m_pDevice->CreateD3DSurface(64, 32, kDX9FormatA8R8G8B8, 0), true);
  CDX9Texture* pTarget = m_pDevice->CreateRenderTargetTexture(32, 32, 2, kDX9FormatA8R8G8B8, 0);
  CDX9Texture* pCube = m_pDevice->CreateCubeRenderTargetTexture(16, 1, kDX9FormatA8R8G8B8, 0);
  CDX9VertexStream* pDynamic = m_pDevice->CreateVertexStream(280, 1, nullptr);
  CDX9IndexStream* pDynamicIndices = m_pDevice->CreateIndexStream(120, 1, 1, nullptr);
  CDX9Texture* pFile = m_pDevice->CreateTexture(4, 4, 1, kDX9FormatA8R8G8B8);
  ASSERT_TRUE(pSurface && pTarget && pCube && pDynamic && pDynamicIndices && pFile);
  void* pBits = nullptr;
  // A known pixel is written before the loss, so the test can later tell a texture that was kept
  // from one that was made again empty.
  ASSERT_GT(pFile->LockRect(&pBits, 0, 2), 0);
  *static_cast<uint32_t*>(pBits) = 0x12345678u;
  pFile->UnlockRect(0);
  m_pDevice->SetAlphaTestEnable(true);
  m_pDevice->SetTexture(2, pTarget->GetEntry(), true);
  const S_DX9_GD_TARGET_SET* pBase = m_pDevice->GetBaseTargetSet();
  CDX9Surface* pBack = pBase->pColor[0];
  // The number of live objects has to be the same after the reset. A higher one would mean an old
  // object was kept beside its replacement, a lower one that something was not rebuilt.
  const uint32_t uLiveBefore = plat::GfxLiveObjectCount();

  plat::GfxLoseDevice(D3D(), 0);
  Log().Clear();
  m_pDevice->Present();
  ASSERT_FALSE(m_pDevice->IsLost());

  // The same engine objects, each with a working device object again.
  EXPECT_EQ(m_pDevice->GetBaseTargetSet(), pBase);
  EXPECT_EQ(pBase->pColor[0], pBack);
  ASSERT_NE(pBack->GetD3DSurface(), nullptr);
  ASSERT_NE(pSurface->GetD3DSurface(), nullptr);
  plat::D3DSURFACE_DESC desc{};
  ASSERT_EQ(pSurface->GetD3DSurface()->GetDesc(&desc), plat::D3D_OK);
  EXPECT_EQ(desc.Width, 64u);
  ASSERT_NE(pTarget->GetD3DTexture(), nullptr);
  ASSERT_EQ(pTarget->GetSurfaceCount(), 2u);
  // The mip surfaces are replaced along with their texture. Level 1 of a 32 pixel wide target must
  // be 16 wide.
  ASSERT_NE(pTarget->GetSurface(1)->GetD3DSurface(), nullptr);
  ASSERT_EQ(pTarget->GetSurface(1)->GetD3DSurface()->GetDesc(&desc), plat::D3D_OK);
  EXPECT_EQ(desc.Width, 16u);
  // Six faces with one level each give 6 surfaces, so index 5 is the last face.
  EXPECT_EQ(pCube->GetSurfaceCount(), 6u);
  EXPECT_NE(pCube->GetSurface(5)->GetD3DSurface(), nullptr);
  EXPECT_NE(pDynamic->GetD3DBuffer(), nullptr);
  EXPECT_NE(pDynamicIndices->GetD3DBuffer(), nullptr);
  EXPECT_EQ(plat::GfxLiveObjectCount(), uLiveBefore);

  // Every default-pool object was made again after the reset; the file texture was not.
  const std::vector<plat::GfxLogRecord> records = Log().Records();
  // Starts past the end, so creations are not counted until a successful reset has been seen. If
  // there is none, the position stays at the end and the ASSERT below fails.
  size_t nResetAt = records.size();
  size_t nCreatedAfter = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].eCall == GfxCall::Reset && records[i].hr == plat::D3D_OK) nResetAt = i;
    if (i > nResetAt && records[i].eCall == GfxCall::CreateResource) ++nCreatedAfter;
  }
  ASSERT_LT(nResetAt, records.size());
  // Batch buffers 2, depth surface 1, linked surface 1, render target 1, cube 1, streams 2.
  EXPECT_EQ(nCreatedAfter, 8u);
  ASSERT_GT(pFile->LockRect(&pBits, 0, 0), 0);
  EXPECT_EQ(*static_cast<uint32_t*>(pBits), 0x12345678u) << "managed textures keep their pixels";
  pFile->UnlockRect(0);

  // The cached states reached the new device.
  uint32_t dwValue = 0;
  ASSERT_TRUE(LastRenderState(plat::D3DRS_ALPHATESTENABLE, &dwValue));
  EXPECT_EQ(dwValue, 1u);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_ZFUNC, &dwValue));
  EXPECT_EQ(dwValue, plat::D3DCMP_LESSEQUAL);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_SRCBLEND, &dwValue));
  EXPECT_EQ(dwValue, plat::D3DBLEND_SRCALPHA);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_DESTBLEND, &dwValue));
  EXPECT_EQ(dwValue, plat::D3DBLEND_INVSRCALPHA);
  ASSERT_TRUE(LastRenderState(plat::D3DRS_ALPHAREF, &dwValue));
  EXPECT_EQ(dwValue, 100u);
  uint32_t dwDeviceValue = 0;
  // Read from the device itself and not from the log. Blending is off by default in Direct3D 9, so
  // a 1 here means the cached state was applied.
  ASSERT_EQ(D3D()->GetRenderState(plat::D3DRS_ALPHABLENDENABLE, &dwDeviceValue), plat::D3D_OK);
  EXPECT_EQ(dwDeviceValue, 1u);
  // The stage was set with a texture whose device object no longer exists, so binding has to go
  // through the engine texture to its new object. GetTexture adds a reference, which is released
  // after the comparison.
  plat::IGfxBaseTexture* pBound = nullptr;
  ASSERT_EQ(D3D()->GetTexture(2, &pBound), plat::D3D_OK);
  EXPECT_EQ(pBound, pTarget->GetD3DTexture()) << "a stage holding a rebuilt texture gets the new one";
  if (pBound != nullptr) pBound->Release();

  EXPECT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  m_pDevice->EndScene();
  pSurface->Release();
  pTarget->Release();
  pCube->Release();
  pDynamic->Release();
  pDynamicIndices->Release();
  pFile->Release();
}

// Passing true rebuilds the base set for the new size, so it is fetched again after the call. The
// existing device object is reset, not created anew, which the single Reset record shows.
TEST_F(DeviceTest, AFullResetRebuildsTheBaseSetForTheNewMode) {
  ASSERT_TRUE(m_pDevice->CreateOrResetDevice(Mode(800, 600), true));
  const S_DX9_GD_TARGET_SET* pBase = m_pDevice->GetBaseTargetSet();
  ASSERT_NE(pBase, nullptr);
  EXPECT_EQ(pBase->pColor[0]->GetWidth(), 800u);
  EXPECT_EQ(pBase->pDepth->GetHeight(), 600u);
  EXPECT_EQ(Calls(GfxCall::Reset).size(), 1u);
  EXPECT_EQ(Calls(GfxCall::Reset)[0].a[0], 800u);
  ASSERT_TRUE(m_pDevice->BeginScene(0xFF0000FFu, 1.0f));
  // The last pixel of an 800 by 600 surface. Finding the clear colour there shows that both the
  // surface and the cleared area have the new size.
  EXPECT_EQ(DevicePixelAt(pBase->pColor[0]->GetD3DSurface(), 799, 599), 0xFFFF0000u);
  m_pDevice->EndScene();
}

}  // namespace
}  // namespace zeb2
