/*
 * Gives each test a fresh graphics object and fails it if any graphics object outlives it.
 * CreateDevice needs the object made by SetUp, and ReleaseAll frees the device before that object.
 * ReleaseAll nulls both pointers, so TearDown can run it again after a test has done so.
 */
#include "tests/platform/headless/test_gfx_device.h"

namespace plat_test {

using namespace plat;

void GfxTest::SetUp() {
  GfxResetHostConfig();
  ASSERT_EQ(GfxLiveObjectCount(), 0u) << "objects left over by an earlier test";
  m_pObject = GfxCreateObject(D3D_SDK_VERSION);
  ASSERT_NE(m_pObject, nullptr);
}

void GfxTest::TearDown() {
  ReleaseAll();
  GfxResetHostConfig();
  EXPECT_EQ(GfxLiveObjectCount(), 0u) << "graphics objects leaked";
}

void GfxTest::ReleaseAll() {
  if (m_pDevice != nullptr) {
    // Release returns the references left; a non-zero count means the test still holds one.
    EXPECT_EQ(m_pDevice->Release(), 0u) << "device still referenced";
    m_pDevice = nullptr;
  }
  if (m_pObject != nullptr) {
    EXPECT_EQ(m_pObject->Release(), 0u);
    m_pObject = nullptr;
  }
}

HWND GfxTest::TestWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000)); }

D3DPRESENT_PARAMETERS GfxTest::WindowedParams(uint32_t width, uint32_t height) {
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = width;
  params.BackBufferHeight = height;
  params.BackBufferFormat = D3DFMT_A8R8G8B8;
  params.BackBufferCount = 2;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = TestWindow();
  params.Windowed = 1;
  params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return params;
}

void GfxTest::CreateDevice(D3DPRESENT_PARAMETERS params) {
  ASSERT_EQ(m_pObject->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(),
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &params,
                                    &m_pDevice),
            D3D_OK);
  ASSERT_NE(m_pDevice, nullptr);
}

uint32_t PixelAt(IGfxSurface* pSurface, uint32_t x, uint32_t y) {
  // Preset because EXPECT_TRUE does not stop the function, so a value is returned even after a
  // failed read.
  uint32_t argb = 0xDEADBEEF;
  EXPECT_TRUE(GfxReadPixel(pSurface, x, y, &argb)) << "pixel " << x << "," << y;
  return argb;
}

}  // namespace plat_test
