// The engine's device drawn by the OpenGL picture back end offscreen (Mesa's software
// rasteriser), for golden-picture tests; a test skips, naming the reason, on a machine
// without an offscreen context.
#pragma once

#include <cstdint>

#include "platform/gl/gfx_picture.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/support/gl_picture_support.h"

namespace zeb2 {

class GlPictureDeviceTest : public DeviceTest {
 protected:
  GlPictureDeviceTest(uint32_t uWidth, uint32_t uHeight) : m_uWidth(uWidth), m_uHeight(uHeight) {}

  // Fixtures that add to it return at once when this one skipped or failed.
  void SetUp() override {
    TV_REQUIRE_OFFSCREEN_GL();
    plat::GfxSetPicture(plat::EGfxPicture::OffscreenGl);
    m_bCreateInSetUp = false;
    DeviceTest::SetUp();
    CreateDevice(Mode(m_uWidth, m_uHeight));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plat::GfxHasGlPicture(D3D()));
  }
  void TearDown() override {
    if (m_pDevice != nullptr && m_pDevice->IsIn2D()) m_pDevice->End2D();
    if (m_pDevice != nullptr && m_pDevice->IsSceneOpen()) m_pDevice->EndScene();
    ReleaseTestResources();
    DeviceTest::TearDown();
    plat::GfxClearPicture();
  }
  // What the test made on the device, let go before the device goes.
  virtual void ReleaseTestResources() {}

 private:
  uint32_t m_uWidth;
  uint32_t m_uHeight;
};

}  // namespace zeb2
