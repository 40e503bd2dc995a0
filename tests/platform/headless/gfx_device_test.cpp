// The device: loss protocol, clears with real pixels, copies and read-back, the state
// and draw log, declarations and stream frequencies, programs and constants.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/headless/gfx_internal.h"
#include "tests/platform/headless/test_gfx_device.h"
#include "tests/support/resident_pages.h"
#include "tests/support/shader_assembler.h"

namespace plat_test {
namespace {

using namespace plat;

// All five are opaque ARGB values, so they also compare equal when read back from a format that
// has no alpha and reports it as 1.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// Every test starts with a 64 x 32 back buffer and a D24S8 depth buffer already bound.
class GfxDeviceTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    D3DPRESENT_PARAMETERS params = WindowedParams(64, 32);
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    CreateDevice(params);
  }

  // Returns a borrowed pointer: the reference is given back here, so callers must not release it.
  // A back buffer reference that is still held makes Reset fail, so keeping one here would disturb
  // the reset tests. Fetch the surface again after a Reset.
  IGfxSurface* BackBuffer() {
    IGfxSurface* surface = nullptr;
    EXPECT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    surface->Release();  // the device keeps it alive
    return surface;
  }

  // The caller owns the returned surface and must release it. It is made without multisampling and
  // is not lockable.
  IGfxSurface* RenderTarget(uint32_t width, uint32_t height, D3DFORMAT format = D3DFMT_A8R8G8B8) {
    IGfxSurface* surface = nullptr;
    EXPECT_EQ(m_pDevice->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, false, &surface, nullptr),
              D3D_OK);
    return surface;
  }

  // Clears one rectangle of whatever is bound as render target, with exclusive right and bottom
  // edges. The current viewport, and the scissor if enabled, still cut it.
  void ClearRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
    const RECT rect = {left, top, right, bottom};
    ASSERT_EQ(m_pDevice->Clear(1, &rect, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
  }
};

// --- device loss ---------------------------------------------------------------------------

TEST_F(GfxDeviceTest, LostDeviceWaitsThenResetsOnceDefaultPoolResourcesAreReleased) {
  // One default-pool target and one managed texture are created before the loss: the first must
  // block the reset until it is released, the second must live through it.
  IGfxSurface* target = RenderTarget(16, 16);
  IGfxTexture* managed = nullptr;
  ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);

  // The 2 is the number of TestCooperativeLevel calls that still answer D3DERR_DEVICELOST; the
  // third answers D3DERR_DEVICENOTRESET. The Present and Reset calls in between do not use up the
  // count.
  GfxLoseDevice(m_pDevice, 2);
  EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS params = WindowedParams(64, 32);
  EXPECT_EQ(m_pDevice->Reset(&params), D3DERR_DEVICELOST) << "no reset while the device is still lost";
  EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Present keeps answering D3DERR_DEVICELOST even once the device is ready to be reset;
  // TestCooperativeLevel is what tells the two stages apart.
  EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);

  // A default-pool render target or a back buffer still held by the caller blocks the
  // reset.
  EXPECT_EQ(m_pDevice->Reset(&params), D3DERR_INVALIDCALL);
  // A refused reset does not change the stage, so the caller can release what it holds and try
  // again.
  EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  target->Release();
  IGfxSurface* back = nullptr;
  ASSERT_EQ(m_pDevice->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  EXPECT_EQ(m_pDevice->Reset(&params), D3DERR_INVALIDCALL);
  back->Release();
  ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
  EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  // The reset put every state back to its default; managed resources survive.
  uint32_t blend = 1;
  // The variable starts at 1, the value set before the loss, so a getter that wrote nothing would
  // fail the check.
  m_pDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(blend, 0u);
  EXPECT_EQ(GfxLiveObjectCount(GfxObjectKind::Texture), 1u);
  IGfxSurface* depth = nullptr;
  EXPECT_EQ(m_pDevice->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND) << "the new parameters have no depth";
  managed->Release();

  // Refused resets are logged too. The four are the one while lost, one with the target held, one
  // with the back buffer held, and the one that worked.
  const std::vector<GfxLogRecord> resets = Log().Filter(GfxCall::Reset);
  ASSERT_EQ(resets.size(), 4u);
  EXPECT_EQ(resets[0].hr, D3DERR_DEVICELOST);
  EXPECT_EQ(resets[1].hr, D3DERR_INVALIDCALL);
  EXPECT_EQ(resets[3].hr, D3D_OK);
}

TEST_F(GfxDeviceTest, ConfiguredResetFailureLeavesTheDeviceWaitingForAnotherReset) {
  GfxHostConfig config = GfxDefaultHostConfig();
  // One Reset fails with the configured code and the next one goes through. The device was never
  // lost here: the failed reset alone moves it to the stage where it waits for another.
  config.dwResetFailures = 1;
  config.hrReset = D3DERR_OUTOFVIDEOMEMORY;
  GfxSetHostConfig(config);
  D3DPRESENT_PARAMETERS params = WindowedParams(128, 64);
  EXPECT_EQ(m_pDevice->Reset(&params), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
  // The width of 128 shows that the second reset really rebuilt the back buffer from the new
  // parameters.
  D3DSURFACE_DESC desc{};
  BackBuffer()->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 128u);
  EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3D_OK);
}

// Refused calls must leave the scene state alone: after the nested BeginScene and the early
// Present have failed, the one open scene can still be ended normally.
TEST_F(GfxDeviceTest, SceneBracketsAndPresentInsideAScene) {
  EXPECT_EQ(m_pDevice->EndScene(), D3DERR_INVALIDCALL);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  EXPECT_EQ(m_pDevice->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->EndScene(), D3D_OK);
  EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// --- clears ----------------------------------------------------------------------------------

TEST_F(GfxDeviceTest, ClearWritesPixelsInsideTheViewportAndScissor) {
  IGfxSurface* back = BackBuffer();
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
  EXPECT_EQ(PixelAt(back, 0, 0), kRed);
  EXPECT_EQ(PixelAt(back, 63, 31), kRed);

  // A viewport is given as x, y, width and height, so this one covers columns 8 to 23 and rows 4
  // to 11. The checks below take its first and last pixels and their neighbours just outside.
  const D3DVIEWPORT9 viewport = {8, 4, 16, 8, 0.0f, 1.0f};
  ASSERT_EQ(m_pDevice->SetViewport(&viewport), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
  EXPECT_EQ(PixelAt(back, 8, 4), kGreen);
  EXPECT_EQ(PixelAt(back, 23, 11), kGreen);
  EXPECT_EQ(PixelAt(back, 7, 4), kRed);
  EXPECT_EQ(PixelAt(back, 24, 11), kRed);
  EXPECT_EQ(PixelAt(back, 8, 12), kRed);

  // Rectangles are cut to the viewport; with the scissor test on, to the scissor too.
  ClearRect(0, 0, 12, 6, kBlue);
  // The rectangle 0, 0 to 12, 6 meets the viewport in columns 8 to 11 and rows 4 to 5, so only
  // those pixels turn blue.
  EXPECT_EQ(PixelAt(back, 8, 4), kBlue);
  EXPECT_EQ(PixelAt(back, 11, 5), kBlue);
  EXPECT_EQ(PixelAt(back, 7, 3), kRed);
  // Unlike the viewport, this holds edges: columns 10 and 11, rows 5 and 6. Setting it has no
  // effect on clears until D3DRS_SCISSORTESTENABLE is on.
  const RECT scissor = {10, 5, 12, 7};
  ASSERT_EQ(m_pDevice->SetScissorRect(&scissor), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
  EXPECT_EQ(PixelAt(back, 20, 10), kWhite) << "scissor test is off: the whole viewport";
  m_pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
  EXPECT_EQ(PixelAt(back, 10, 5), kBlack);
  EXPECT_EQ(PixelAt(back, 11, 6), kBlack);
  EXPECT_EQ(PixelAt(back, 12, 6), kWhite);
  EXPECT_EQ(PixelAt(back, 10, 7), kWhite);
}

TEST_F(GfxDeviceTest, ClearOfDepthStencilAndOfEveryBoundTarget) {
  // The second target has another format but the same size as the back buffer. Pure blue uses only
  // channel values 0 and 1, which a half float holds exactly, so both targets read back the same.
  IGfxSurface* second = RenderTarget(64, 32, D3DFMT_A16B16G16R16F);
  ASSERT_EQ(m_pDevice->SetRenderTarget(1, second), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlue, 0.5f, 7),
            D3D_OK);
  EXPECT_EQ(PixelAt(BackBuffer(), 5, 5), kBlue);
  EXPECT_EQ(PixelAt(second, 5, 5), kBlue);
  IGfxSurface* depth = nullptr;
  ASSERT_EQ(m_pDevice->GetDepthStencilSurface(&depth), D3D_OK);
  float z = 0.0f;
  uint32_t stencil = 0;
  ASSERT_TRUE(GfxReadDepthStencil(depth, 63, 31, &z, &stencil));
  EXPECT_NEAR(z, 0.5f, 1e-6f);
  EXPECT_EQ(stencil, 7u);
  // Depth alone keeps the stencil.
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  // The depth-only clear passed stencil 0, yet 7 must remain, because the stencil argument counts
  // only when its flag is set.
  ASSERT_TRUE(GfxReadDepthStencil(depth, 0, 0, &z, &stencil));
  EXPECT_EQ(z, 1.0f);
  EXPECT_EQ(stencil, 7u);

  // Refusals: nothing to clear, unknown bits, depth out of range, no depth surface,
  // stencil on a format without stencil.
  EXPECT_EQ(m_pDevice->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  // Target, depth and stencil are the bits 1, 2 and 4, so 8 is a bit with no meaning to Clear.
  EXPECT_EQ(m_pDevice->Clear(0, nullptr, 8, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
  // A count of one rectangle with a null list is refused, whereas a count of zero with a null list
  // means the whole viewport.
  EXPECT_EQ(m_pDevice->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  IGfxSurface* d16 = nullptr;
  ASSERT_EQ(m_pDevice->CreateDepthStencilSurface(64, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, false, &d16, nullptr),
            D3D_OK);
  ASSERT_EQ(m_pDevice->SetDepthStencilSurface(d16), D3D_OK);
  EXPECT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  // Unbinding the depth surface is allowed, but a depth clear then has nothing to write to and is
  // refused.
  ASSERT_EQ(m_pDevice->SetDepthStencilSurface(nullptr), D3D_OK);
  EXPECT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->SetDepthStencilSurface(second), D3DERR_INVALIDCALL) << "a colour surface as depth";

  // In a Clear record a[1] holds the flags, a[2] the colour, a[3] the stencil value, and f the
  // depth.
  const GfxLogRecord first = Log().Filter(GfxCall::Clear)[0];
  EXPECT_EQ(first.a[1], D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
  EXPECT_EQ(first.a[2], kBlue);
  EXPECT_EQ(first.a[3], 7u);
  EXPECT_EQ(first.f, std::vector<float>{0.5f});
  depth->Release();
  d16->Release();
  second->Release();
}

// A surface cleared every frame but never read keeps its memory untouched; read back,
// it holds the clears everywhere: pixels, depth and stencil, a lock, a read-back copy
// and a depth copy.
TEST_F(GfxDeviceTest, ClearsReachMemoryOnlyWhenTheSurfaceIsRead) {
  constexpr uint32_t kSize = 512;  // a megabyte a surface: storage of its own from the system
  constexpr uint32_t kYellow = 0xFFFFFF00u;
  IGfxSurface* target = nullptr;
  // The target is created lockable, since the end of the test reads it through LockRect.
  ASSERT_EQ(m_pDevice->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, true, &target, nullptr),
            D3D_OK);
  IGfxSurface* depth = nullptr;
  ASSERT_EQ(m_pDevice->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false, &depth,
                                                 nullptr),
            D3D_OK);
  IGfxSurface* depthCopy = nullptr;
  ASSERT_EQ(m_pDevice->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false,
                                                 &depthCopy, nullptr),
            D3D_OK);
  // Looks at the surface's storage directly and counts its resident pages. Going through a lock or
  // a pixel read would bring the clears into memory and spoil the measurement.
  auto residentPages = [](IGfxSurface* pSurface) {
    const auto& bytes = static_cast<gfx_internal::CSurface*>(pSurface)->Image().bits;
    return test_support::CountResidentPages(bytes.data(), bytes.size());
  };
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, target), D3D_OK);
  ASSERT_EQ(m_pDevice->SetDepthStencilSurface(depth), D3D_OK);
  // Frames of a screen: the whole target and depth buffer, then a corner's depth alone
  // and a band of colour, then the depth buffer copied aside.
  const RECT corner = {0, 0, 100, 50};
  const RECT band = {0, 200, static_cast<int32_t>(kSize), 210};
  // Repeating the frame shows that partial clears and depth copies do not end up touching memory
  // after a while. The copy has to carry the source's clears along without writing pixels in
  // either surface.
  for (int frame = 0; frame < 60; ++frame) {
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlue, 1.0f, 5),
              D3D_OK);
    ASSERT_EQ(m_pDevice->Clear(1, &corner, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->Clear(1, &band, D3DCLEAR_TARGET, kYellow, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->StretchRect(depth, nullptr, depthCopy, nullptr, D3DTEXF_NONE), D3D_OK);
  }
  // These counts must come before the first read-back below, because reading is what makes the
  // surfaces take up memory.
  EXPECT_EQ(residentPages(target), 0);
  EXPECT_EQ(residentPages(depth), 0);
  EXPECT_EQ(residentPages(depthCopy), 0);

  IGfxSurface* readBack = nullptr;
  ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack, nullptr),
            D3D_OK);
  ASSERT_EQ(m_pDevice->GetRenderTargetData(target, readBack), D3D_OK);
  // Every pixel is read; mismatches are counted so that the surfaces are still released.
  int wrongColours = 0, wrongDepths = 0;
  for (IGfxSurface* surface : {target, readBack}) {
    for (uint32_t y = 0; y < kSize; ++y) {
      // Rows 200 to 209 hold the yellow band over the full width; every other pixel keeps the blue
      // of the whole-surface clear that came before it.
      for (uint32_t x = 0; x < kSize; ++x) wrongColours += PixelAt(surface, x, y) != (y >= 200 && y < 210 ? kYellow : kBlue);
    }
  }
  for (IGfxSurface* surface : {depth, depthCopy}) {
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        float z = -1.0f;
        uint32_t stencil = 0;
        const bool read = GfxReadDepthStencil(surface, x, y, &z, &stencil);
        // The 100 x 50 corner has depth 0.25 and the rest 1.0. The stencil is 5 everywhere, as the
        // corner clear touched depth alone. The tolerance is wider than one step of a 24-bit
        // depth, about 0.00000006.
        wrongDepths += !read || std::abs(z - (x < 100 && y < 50 ? 0.25f : 1.0f)) > 1e-6f || stencil != 5u;
      }
    }
  }
  EXPECT_EQ(wrongColours, 0);
  EXPECT_EQ(wrongDepths, 0);
  // A clear after a read is seen through a lock.
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
  D3DLOCKED_RECT locked{};
  // A failed lock does not end the test here, so the surfaces are still released; the loop's null
  // check keeps it from reading through a missing pointer.
  EXPECT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Steps of 97 sample rows 0, 97, 194, 291, 388 and 485, each at its last pixel, 2044 bytes into
  // the row.
  for (uint32_t y = 0; locked.pBits != nullptr && y < kSize; y += 97) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + (kSize - 1) * 4, 4);
    EXPECT_EQ(pixel, kGreen) << "row " << y;
  }
  EXPECT_EQ(target->UnlockRect(), D3D_OK);

  // The back buffer is bound again and the depth surface unbound before the test gives up its own
  // surfaces.
  EXPECT_EQ(m_pDevice->SetRenderTarget(0, BackBuffer()), D3D_OK);
  EXPECT_EQ(m_pDevice->SetDepthStencilSurface(nullptr), D3D_OK);
  readBack->Release();
  depthCopy->Release();
  depth->Release();
  target->Release();
}

TEST_F(GfxDeviceTest, ClearColourIsStoredInEachTargetFormat) {
  // One ARGB clear colour as each format holds it, read back as ARGB: channel order,
  // missing channels (read as 1) and quantisation.
  struct SCase {
    D3DFORMAT format;
    uint32_t expected;
  };
  // In R5G6B5, red 0xC0 becomes 23 of 31 and reads back as 189, or 0xBD; green 0x40 becomes 16 of
  // 63 and reads back as 65, or 0x41. In A2R10G10B10, alpha 0x80 rounds to 2 of 3, which is 0xAA.
  const SCase cases[] = {
      {D3DFMT_A8R8G8B8, 0x80C04020u},      {D3DFMT_X8R8G8B8, 0xFFC04020u},      {D3DFMT_A8B8G8R8, 0x80C04020u},
      {D3DFMT_R5G6B5, 0xFFBD4121u},        {D3DFMT_A1R5G5B5, 0xFFBD4221u},      {D3DFMT_A2R10G10B10, 0xAAC04020u},
      {D3DFMT_G16R16, 0xFFC040FFu},        {D3DFMT_R32F, 0xFFC0FFFFu},          {D3DFMT_A16B16G16R16F, 0x80C04020u},
      {D3DFMT_A32B32G32R32F, 0x80C04020u}, {D3DFMT_A16B16G16R16, 0x80C04020u},
  };
  for (const SCase& c : cases) {
    IGfxSurface* target = RenderTarget(4, 4, c.format);
    ASSERT_NE(target, nullptr) << c.format;
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80C04020u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(PixelAt(target, 3, 3), c.expected) << "format " << c.format;
    // Target 0 cannot be unbound with null, so the back buffer takes its place before the surface
    // is released.
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, BackBuffer()), D3D_OK);
    target->Release();
  }
  IGfxSurface* d16 = nullptr;
  ASSERT_EQ(m_pDevice->CreateDepthStencilSurface(64, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, false, &d16, nullptr),
            D3D_OK);
  ASSERT_EQ(m_pDevice->SetDepthStencilSurface(d16), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), D3D_OK);
  float z = 0.0f;
  // D16 has no stencil, so none is asked for. 0.25 falls between steps 16383 and 16384 of 65535,
  // which is why the check below allows an error of one step.
  ASSERT_TRUE(GfxReadDepthStencil(d16, 1, 1, &z, nullptr));
  EXPECT_NEAR(z, 0.25f, 1.0f / 65535);
  ASSERT_EQ(m_pDevice->SetDepthStencilSurface(nullptr), D3D_OK);
  d16->Release();
}

TEST_F(GfxDeviceTest, NewRenderTargetZeroResetsViewportAndScissor) {
  // A small, shifted viewport with its own depth range is set first, so the values read later can
  // only come from the change of target.
  const D3DVIEWPORT9 viewport = {1, 1, 4, 4, 0.25f, 0.75f};
  ASSERT_EQ(m_pDevice->SetViewport(&viewport), D3D_OK);
  IGfxSurface* small = RenderTarget(16, 8);
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, small), D3D_OK);
  D3DVIEWPORT9 now{};
  m_pDevice->GetViewport(&now);
  EXPECT_EQ(now.Width, 16u);
  EXPECT_EQ(now.Height, 8u);
  EXPECT_EQ(now.X, 0u);
  RECT scissor{};
  m_pDevice->GetScissorRect(&scissor);
  EXPECT_EQ(scissor.right, 16);
  // The limit follows the bound target, not the back buffer: 17 columns would fit the 64 of the
  // back buffer but not the 16 of this surface.
  const D3DVIEWPORT9 tooWide = {0, 0, 17, 8, 0.0f, 1.0f};
  EXPECT_EQ(m_pDevice->SetViewport(&tooWide), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  // Direct3D 9 has four render target slots, 0 to 3, so index 4 is one past the end.
  EXPECT_EQ(m_pDevice->SetRenderTarget(4, small), D3DERR_INVALIDCALL);
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, BackBuffer()), D3D_OK);
  small->Release();
}

// --- copies ----------------------------------------------------------------------------------

TEST_F(GfxDeviceTest, StretchRectCopiesAndScalesWithPointAndLinearFilters) {
  IGfxSurface* source = RenderTarget(4, 4);
  // Binding the surface resets the viewport to its 4 x 4 size, so the four clears below can paint
  // one quadrant each in its own coordinates.
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, source), D3D_OK);
  ClearRect(0, 0, 2, 2, kRed);
  ClearRect(2, 0, 4, 2, kGreen);
  ClearRect(0, 2, 2, 4, kBlue);
  ClearRect(2, 2, 4, 4, kWhite);

  // Doubling with point filtering: each source pixel becomes a 2 x 2 block.
  IGfxSurface* large = RenderTarget(8, 8);
  ASSERT_EQ(m_pDevice->StretchRect(source, nullptr, large, nullptr, D3DTEXF_POINT), D3D_OK);
  // Each pixel of the large surface comes from half its coordinates, rounded down: 3, 3 reads
  // source 1, 1; 4, 3 reads 2, 1; 3, 4 reads 1, 2; and 7, 7 reads 3, 3.
  EXPECT_EQ(PixelAt(large, 3, 3), kRed);
  EXPECT_EQ(PixelAt(large, 4, 3), kGreen);
  EXPECT_EQ(PixelAt(large, 3, 4), kBlue);
  EXPECT_EQ(PixelAt(large, 7, 7), kWhite);

  // A part into a part, shrinking: the green quadrant into 1 x 1 at 6, 0 of the back buffer.
  IGfxSurface* back = BackBuffer();
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, back), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
  const RECT from = {2, 0, 4, 2};
  const RECT to = {6, 0, 7, 1};
  ASSERT_EQ(m_pDevice->StretchRect(source, &from, back, &to, D3DTEXF_NONE), D3D_OK);
  // The one green pixel and three of its black neighbours show that the copy stayed inside the
  // destination rectangle.
  EXPECT_EQ(PixelAt(back, 6, 0), kGreen);
  EXPECT_EQ(PixelAt(back, 5, 0), kBlack);
  EXPECT_EQ(PixelAt(back, 7, 0), kBlack);
  EXPECT_EQ(PixelAt(back, 6, 1), kBlack);

  // Linear filtering blends texel centres: black to white over four pixels.
  IGfxSurface* ramp = RenderTarget(2, 1);
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, ramp), D3D_OK);
  ClearRect(0, 0, 1, 1, kBlack);
  ClearRect(1, 0, 2, 1, kWhite);
  IGfxSurface* wide = RenderTarget(4, 1);
  ASSERT_EQ(m_pDevice->StretchRect(ramp, nullptr, wide, nullptr, D3DTEXF_LINEAR), D3D_OK);
  // Pixel x samples the source at (x + 0.5) / 2 - 0.5. Pixel 1 lands at 0.25, a quarter white,
  // which is 64 or 0x40; pixel 2 lands at 0.75, which is 191 or 0xBF. The outer two fall beyond
  // the end texels and are clamped to them.
  EXPECT_EQ(PixelAt(wide, 0, 0), kBlack);
  EXPECT_EQ(PixelAt(wide, 1, 0), 0xFF404040u);
  EXPECT_EQ(PixelAt(wide, 2, 0), 0xFFBFBFBFu);
  EXPECT_EQ(PixelAt(wide, 3, 0), kWhite);

  // Index 1 is the second StretchRect, the green quadrant. The record keeps the surfaces in p, the
  // source rectangle in a and the destination rectangle in i.
  const GfxLogRecord record = Log().Filter(GfxCall::StretchRect)[1];
  EXPECT_EQ(record.p[0], source);
  EXPECT_EQ(record.p[1], back);
  EXPECT_EQ((std::vector<uint32_t>{record.a[0], record.a[1], record.a[2], record.a[3]}),
            (std::vector<uint32_t>{2, 0, 4, 2}));
  EXPECT_EQ(record.i, (std::vector<int32_t>{6, 0, 7, 1}));

  ASSERT_EQ(m_pDevice->SetRenderTarget(0, back), D3D_OK);
  source->Release();
  large->Release();
  ramp->Release();
  wide->Release();
}

TEST_F(GfxDeviceTest, StretchRectRefusals) {
  IGfxSurface* target = RenderTarget(8, 8);
  IGfxSurface* system = nullptr;
  ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
  // Edges are exclusive: this rectangle shares columns and rows 2 to 3 with the overlapping one,
  // but only touches the one set apart, so a copy within the same surface is refused for the first
  // and allowed for the second. The outside one ends at column 9 of a surface 8 wide.
  const RECT left = {0, 0, 4, 4};
  const RECT overlapping = {2, 2, 6, 6};
  const RECT apart = {4, 4, 8, 8};
  const RECT outside = {4, 4, 9, 8};
  // A system memory surface is refused on either side of the copy; reading a target back into one
  // goes through GetRenderTargetData instead.
  EXPECT_EQ(m_pDevice->StretchRect(system, nullptr, target, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->StretchRect(target, nullptr, system, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->StretchRect(target, &left, target, &overlapping, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->StretchRect(target, &left, target, &apart, D3DTEXF_NONE), D3D_OK);
  EXPECT_EQ(m_pDevice->StretchRect(target, &outside, target, &left, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->StretchRect(target, nullptr, BackBuffer(), nullptr, D3DTEXF_ANISOTROPIC), D3DERR_INVALIDCALL);
  target->Release();
  system->Release();
}

TEST_F(GfxDeviceTest, RenderTargetDataReadsBackRealPixelsThroughAWidePitch) {
  // The padding is configured before the surfaces of this test are created, so that their rows are
  // longer than their pixels.
  GfxHostConfig config = GfxDefaultHostConfig();
  config.dwPitchPadding = 20;
  config.dwPitchAlignment = 16;
  GfxSetHostConfig(config);
  IGfxSurface* target = RenderTarget(5, 3);
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, target), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
  // The single blue pixel in the last column of the last row shows up any mistake in the row
  // stride or the row order.
  ClearRect(4, 2, 5, 3, kBlue);
  IGfxSurface* copy = nullptr;
  ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(5, 3, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
  ASSERT_EQ(m_pDevice->GetRenderTargetData(target, copy), D3D_OK);

  D3DLOCKED_RECT locked{};
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(locked.Pitch, 48) << "20 + 20 bytes rounded up to 16";
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      uint32_t argb;
      // Rows must be stepped by Pitch. Stepping by the 20 bytes of pixels would read padding from
      // the second row on.
      std::memcpy(&argb, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
      EXPECT_EQ(argb, x == 4 && y == 2 ? kBlue : kRed) << x << "," << y;
    }
  }
  ASSERT_EQ(copy->UnlockRect(), D3D_OK);

  IGfxSurface* wrongSize = nullptr;
  ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(4, 3, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &wrongSize, nullptr),
            D3D_OK);
  // The copy does not scale: a destination one column narrower than the source is refused.
  EXPECT_EQ(m_pDevice->GetRenderTargetData(target, wrongSize), D3DERR_INVALIDCALL);
  IGfxSurface* multisampled = nullptr;
  ASSERT_EQ(m_pDevice->CreateRenderTarget(5, 3, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, false, &multisampled,
                                          nullptr),
            D3D_OK);
  EXPECT_EQ(m_pDevice->GetRenderTargetData(multisampled, copy), D3DERR_INVALIDCALL);
  // A multisampled target is read by resolving it first.
  ASSERT_EQ(m_pDevice->StretchRect(target, nullptr, multisampled, nullptr, D3DTEXF_NONE), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, BackBuffer()), D3D_OK);
  target->Release();
  copy->Release();
  wrongSize->Release();
  multisampled->Release();
}

// --- the log -----------------------------------------------------------------------------------

TEST_F(GfxDeviceTest, StateChangesAreRecordedInOrderWithTheirArguments) {
  // Drops what creating the device recorded, so the indices below start at the first call of this
  // test.
  Log().Clear();
  EXPECT_EQ(m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK);
  EXPECT_EQ(m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK) << "every call reaches the log";
  EXPECT_EQ(m_pDevice->SetRenderState(300, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->SetRenderState(17, 1), D3DERR_INVALIDCALL) << "a gap in the numbering";
  EXPECT_EQ(m_pDevice->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3D_OK);
  // Vertex texture samplers have numbers of their own far above the pixel samplers 0 to 15, so
  // this one is accepted while 16 is refused.
  EXPECT_EQ(m_pDevice->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, D3DTEXF_POINT), D3D_OK);
  EXPECT_EQ(m_pDevice->SetSamplerState(16, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
  EXPECT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X), D3D_OK);
  // Texture stages run from 0 to 7, and in the same way the clip plane index 6 further down is one
  // past the last of six.
  EXPECT_EQ(m_pDevice->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_MODULATE2X), D3DERR_INVALIDCALL);
  D3DMATRIX world{};
  // Each element holds its own index in row order, so element 6 of the logged floats must be 6 and
  // m[3][3] must be 15.
  for (int i = 0; i < 16; ++i) world.m[i / 4][i % 4] = static_cast<float>(i);
  EXPECT_EQ(m_pDevice->SetTransform(D3DTS_WORLD, &world), D3D_OK);
  const float plane[4] = {0.0f, 1.0f, 0.0f, -2.0f};
  EXPECT_EQ(m_pDevice->SetClipPlane(0, plane), D3D_OK);
  EXPECT_EQ(m_pDevice->SetClipPlane(6, plane), D3DERR_INVALIDCALL);

  const std::vector<GfxLogRecord> records = Log().Records();
  // Refused calls count as well: four render states, three sampler states, two stage states, one
  // transform and two clip planes. That puts the samplers at 4 to 6, the transform at 9 and the
  // clip planes at 10 and 11.
  ASSERT_EQ(records.size(), 12u);
  // Fields not set here keep their defaults, so the comparison also checks that the record holds
  // nothing beyond the two arguments.
  GfxLogRecord expected;
  expected.eCall = GfxCall::SetRenderState;
  expected.a[0] = D3DRS_ALPHABLENDENABLE;
  expected.a[1] = 1;
  EXPECT_EQ(records[0], expected) << records[0].ToString();
  EXPECT_EQ(records[1], expected);
  EXPECT_EQ(records[2].hr, D3DERR_INVALIDCALL);
  EXPECT_EQ(records[4].eCall, GfxCall::SetSamplerState);
  EXPECT_EQ((std::vector<uint32_t>{records[4].a[0], records[4].a[1], records[4].a[2]}),
            (std::vector<uint32_t>{3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR}));
  EXPECT_EQ(records[9].eCall, GfxCall::SetTransform);
  EXPECT_EQ(records[9].a[0], D3DTS_WORLD);
  ASSERT_EQ(records[9].f.size(), 16u);
  EXPECT_EQ(records[9].f[6], 6.0f);
  EXPECT_EQ(records[10].f, std::vector<float>(plane, plane + 4));

  EXPECT_EQ(Log().Count(GfxCall::SetRenderState), 4u);
  EXPECT_EQ(Log().Filter(GfxCall::SetTextureStageState).size(), 2u);
  uint32_t value = 0;
  m_pDevice->GetSamplerState(3, D3DSAMP_MINFILTER, &value);
  EXPECT_EQ(value, D3DTEXF_LINEAR);
  D3DMATRIX back{};
  m_pDevice->GetTransform(D3DTS_WORLD, &back);
  EXPECT_EQ(back.m[3][3], 15.0f);
  m_pDevice->GetTransform(D3DTS_VIEW, &back);
  EXPECT_EQ(back.m[0][0], 1.0f) << "unset transforms are identity";
  Log().Clear();
  EXPECT_EQ(Log().Size(), 0u);
}

using GfxLogLimitTest = GfxTest;

// The plain fixture is used so that the limit can be set before the device exists. Of the ten
// values 0 to 9, the three newest records hold 7, 8 and 9, oldest first.
TEST_F(GfxLogLimitTest, ALimitedLogKeepsTheNewestRecords) {
  GfxHostConfig config = GfxDefaultHostConfig();
  config.dwLogLimit = 3;
  GfxSetHostConfig(config);
  CreateDevice();
  for (uint32_t value = 0; value < 10; ++value) m_pDevice->SetRenderState(D3DRS_ALPHAREF, value);
  const std::vector<GfxLogRecord> records = Log().Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].a[1], 7u);
  EXPECT_EQ(records[2].a[1], 9u);
}

TEST_F(GfxDeviceTest, GammaRampAndCursorCallsAreKeptAndRecorded) {
  D3DGAMMARAMP ramp{};
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>(i * 128);
  m_pDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
  D3DGAMMARAMP back{};
  m_pDevice->GetGammaRamp(0, &back);
  EXPECT_EQ(back.blue[255], 255 * 128);
  const GfxLogRecord gamma = Log().Filter(GfxCall::SetGammaRamp)[0];
  // The three channels are logged one after another, 256 entries each, so index 256 + 10 is entry
  // 10 of green.
  ASSERT_EQ(gamma.i.size(), 768u);
  EXPECT_EQ(gamma.i[256 + 10], 10 * 128);

  IGfxSurface* cursor = nullptr;
  ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &cursor, nullptr), D3D_OK);
  EXPECT_EQ(m_pDevice->SetCursorProperties(1, 2, cursor), D3D_OK);
  // The hot spot must lie on the cursor image: for a surface 32 wide, x may be 0 to 31.
  EXPECT_EQ(m_pDevice->SetCursorProperties(32, 2, cursor), D3DERR_INVALIDCALL);
  m_pDevice->SetCursorPosition(100, 50, D3DCURSOR_IMMEDIATE_UPDATE);
  // ShowCursor returns the visibility from before the call: hidden at first, then shown by the
  // call just made.
  EXPECT_FALSE(m_pDevice->ShowCursor(true));
  EXPECT_TRUE(m_pDevice->ShowCursor(false));
  const GfxLogRecord position = Log().Filter(GfxCall::SetCursorPosition)[0];
  EXPECT_EQ(position.i, (std::vector<int32_t>{100, 50}));
  EXPECT_EQ(Log().Count(GfxCall::ShowCursor), 2u);
  cursor->Release();
}

}  // namespace
}  // namespace plat_test
