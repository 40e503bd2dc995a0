// The OpenGL picture and threads: the context follows the device when its owner hands
// it over, resources made, filled and released on another thread reach (and leave) the
// picture on the context's thread, and a draw from a thread the context is not current
// on is drawn headless only.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gl/gfx_picture.h"
#include "platform/os.h"
#include "tests/platform/headless/test_gfx_device.h"
#include "tests/support/gl_picture_support.h"

namespace plat_test {
namespace {

using namespace plat;

struct SPreVertex {
  float x, y, z, rhw;
  uint32_t color;
};

const D3DVERTEXELEMENT9 kPreTransformed[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

class GlPictureThreadsTest : public GfxTest {
 protected:
  void SetUp() override {
    TV_REQUIRE_OFFSCREEN_GL();
    GfxTest::SetUp();
    GfxSetPicture(EGfxPicture::OffscreenGl);
    CreateDevice(WindowedParams(16, 16));
    ASSERT_TRUE(GfxHasGlPicture(m_pDevice));
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_pBackBuffer), D3D_OK);
  }
  void TearDown() override {
    if (m_pBackBuffer != nullptr) m_pBackBuffer->Release();
    GfxClearPicture();
    GfxTest::TearDown();
  }
  uint32_t PixelOfPicture(uint32_t x, uint32_t y) {
    std::vector<uint32_t> argb;
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(GfxReadSurface(m_pBackBuffer, &argb, &width, &height));
    return argb.empty() ? 0 : argb[y * width + x];
  }
  // A quad over [0, 8) x [0, 8) from a vertex buffer.
  void DrawQuad(IGfxVertexBuffer* buffer, IGfxVertexDeclaration* decl) {
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(m_pDevice->SetVertexDeclaration(decl), D3D_OK);
    ASSERT_EQ(m_pDevice->SetStreamSource(0, buffer, 0, sizeof(SPreVertex)), D3D_OK);
    ASSERT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  }
  void Fill(IGfxVertexBuffer* buffer, uint32_t argb) {
    const SPreVertex quad[4] = {{-0.5f, -0.5f, 0, 1, argb}, {7.5f, -0.5f, 0, 1, argb},
                                {-0.5f, 7.5f, 0, 1, argb}, {7.5f, 7.5f, 0, 1, argb}};
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad, sizeof(quad));
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
  }

  IGfxSurface* m_pBackBuffer = nullptr;
};

TEST_F(GlPictureThreadsTest, TheContextFollowsTheDeviceThroughAHandOver) {
  const uint32_t mainId = GetCurrentThreadId();
  IGfxVertexDeclaration* decl = nullptr;
  ASSERT_EQ(m_pDevice->CreateVertexDeclaration(kPreTransformed, &decl), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  IGfxVertexBuffer* buffer = nullptr;
  std::thread job;
  // The main thread hands the device over and waits; the job makes, fills and draws a
  // buffer, and hands the device back.
  uint32_t jobId = 0;
  std::mutex mutex;
  std::condition_variable turn;
  bool started = false;
  job = std::thread([&] {
    {
      std::unique_lock<std::mutex> lock(mutex);
      jobId = GetCurrentThreadId();
      started = true;
      turn.notify_all();
      turn.wait(lock, [&] { return GetGfxDeviceThread(m_pDevice) == jobId; });
    }
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(4 * sizeof(SPreVertex), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    Fill(buffer, 0xFF00FF00u);
    DrawQuad(buffer, decl);
    SetGfxDeviceThread(m_pDevice, mainId);
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    turn.wait(lock, [&] { return started; });
    SetGfxDeviceThread(m_pDevice, jobId);
    turn.notify_all();
  }
  job.join();
  EXPECT_EQ(GetGfxForeignCallCount(m_pDevice), 0u);
  EXPECT_TRUE(ColourNear(PixelOfPicture(3, 3), {0, 255, 0}));
  // Back on the main thread: the buffer drawn again after a refill.
  Fill(buffer, 0xFFFF0000u);
  DrawQuad(buffer, decl);
  EXPECT_TRUE(ColourNear(PixelOfPicture(3, 3), {255, 0, 0}));
  buffer->Release();
  decl->Release();
}

TEST_F(GlPictureThreadsTest, WorkOnAThreadWithoutTheContextStaysHeadlessAndReleasesLater) {
  IGfxVertexDeclaration* decl = nullptr;
  ASSERT_EQ(m_pDevice->CreateVertexDeclaration(kPreTransformed, &decl), D3D_OK);
  IGfxVertexBuffer* buffer = nullptr;
  ASSERT_EQ(m_pDevice->CreateVertexBuffer(4 * sizeof(SPreVertex), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
  Fill(buffer, 0xFF0000FFu);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  DrawQuad(buffer, decl);
  ASSERT_TRUE(ColourNear(PixelOfPicture(3, 3), {0, 0, 255}));
  // A stray thread clears (the device logs it as foreign) and lets the buffer go,
  // while the context stays current on the main thread.
  ASSERT_EQ(m_pDevice->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
  std::thread stray([&] {
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    buffer->Release();
  });
  stray.join();
  EXPECT_GE(GetGfxForeignCallCount(m_pDevice), 1u);
  EXPECT_TRUE(ColourNear(PixelOfPicture(3, 3), {0, 0, 255})) << "the stray clear stayed headless";
  EXPECT_EQ(PixelAt(m_pBackBuffer, 3, 3), 0xFFFFFFFFu) << "the headless device did clear";
  // The main thread goes on drawing; the buffer's GL copy went with it.
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
  EXPECT_TRUE(ColourNear(PixelOfPicture(3, 3), {0x10, 0x20, 0x30}));
  decl->Release();
}

}  // namespace
}  // namespace plat_test
