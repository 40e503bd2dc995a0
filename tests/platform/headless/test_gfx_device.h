// A headless graphics device for tests: the host configuration is reset around each
// test, the device is made windowed with the given size, and at the end every object
// must be gone (leaks fail the test).
#pragma once

#include <gtest/gtest.h>

#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"

namespace plat_test {

class GfxTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A stand-in window handle: the device only needs a non-null one when sizes are given.
  static plat::HWND TestWindow();
  static plat::D3DPRESENT_PARAMETERS WindowedParams(uint32_t width = 64, uint32_t height = 32);
  // Makes m_pDevice (fails the test when creation fails).
  void CreateDevice(plat::D3DPRESENT_PARAMETERS params = WindowedParams());
  plat::GfxLog& Log() { return plat::GfxGetLog(m_pDevice); }
  // Releases the device and the object; TearDown does it when a test did not.
  void ReleaseAll();

  plat::IGfxObject* m_pObject = nullptr;
  plat::IGfxDevice* m_pDevice = nullptr;
};

// One pixel of a surface as ARGB (fails the test when it cannot be read).
uint32_t PixelAt(plat::IGfxSurface* pSurface, uint32_t x, uint32_t y);

}  // namespace plat_test
