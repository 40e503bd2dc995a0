// What the shadow tests share: a device with helpers for map targets and mappers, a
// frame stack over a fixed buffer, and a camera, a sun and a ground to shadow.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shadow_mapper.h"
#include "engine/shader/view_volume.h"
#include "tests/engine/shader/shadow_frame_stack.h"
#include "tests/engine/render/test_device_fixture.h"

namespace zeb2 {

// Eye (0, 100, -100) looking at the origin, 60 degrees, square, near 1, far 1000.
inline S_CAMERA ShadowTestCamera() {
  S_CAMERA c{};
  c.m_vEye = {0, 100, -100, 1};
  c.m_vTarget = {0, 0, 0, 1};
  c.m_vUp = {0, 1, 0, 0};
  c.m_fNear = 1.0f;
  c.m_fFar = 1000.0f;
  c.m_fFieldOfView = 1.0471976f;
  c.m_fAspect = 1.0f;
  S_VECTOR4 v = {0, -100, 100, 0};
  Vec4NormalizeXYZ(&v, &v);
  BuildLookAtMatrix(&c.m_mView, v, c.m_vUp, c.m_vEye);
  // Any distinct matrix serves as the view-projection the pass hands back.
  c.m_mViewProjection = c.m_mView;
  c.m_mViewProjection.m[0] = 2.0f;
  return c;
}

class ShadowDeviceTest : public DeviceTest {
 protected:
  void TearDown() override {
    ReleaseAll();
    *CShadowMapper::GetCurrentSlotDefault() = nullptr;
    DeviceTest::TearDown();
  }
  void ReleaseAll() {
    for (CShadowMapper* p : m_mappers) CDX9System::ReleaseResource(p);
    m_mappers.clear();
    for (CResource* p : m_resources) CDX9System::ReleaseResource(p);
    m_resources.clear();
  }
  template <class T>
  T* MakeMapper() {
    T* p = CShadowMapper::Create<T>(m_pDevice->GetDeviceAllocator());
    EXPECT_NE(p, nullptr);
    if (p != nullptr) m_mappers.push_back(p);
    return p;
  }
  void ReleaseMapper(CShadowMapper* p) {
    for (size_t i = 0; i < m_mappers.size(); ++i) {
      if (m_mappers[i] == p) {
        m_mappers.erase(m_mappers.begin() + static_cast<std::ptrdiff_t>(i));
        CDX9System::ReleaseResource(p);
        return;
      }
    }
  }
  // A square render-target texture (null when the device refuses the format).
  CDX9Texture* MakeTarget(uint32_t uSize, uint32_t uFormat) {
    CDX9Texture* p = m_pDevice->CreateRenderTargetTexture(uSize, uSize, 1, uFormat, 0);
    if (p != nullptr) m_resources.push_back(p);
    return p;
  }
  CDX9Surface* MakeDepth(uint32_t uSize) {
    plat::IGfxSurface* pD3D = m_pDevice->CreateD3DSurface(uSize, uSize, kDX9FormatD24S8, 0);
    EXPECT_NE(pD3D, nullptr);
    CDX9Surface* p = m_pDevice->CreateSurface(kDX9FormatD24S8, 0, pD3D, true);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) m_resources.push_back(p);
    return p;
  }
  static S_CAMERA Camera() { return ShadowTestCamera(); }
  // A sun from above and the side, then its colour.
  static const S_VECTOR4* Sun() {
    static const S_VECTOR4 kSun[2] = {{-0.219491f, -0.529919f, -0.819152f, 0}, {1, 1, 1, 1}};
    return kSun;
  }
  // A flat ground 100 x 100 at the origin, one unit thick.
  static S_BOUND_BOX GroundBox() { return {{-50, -1, -50, 1}, {50, 0, 50, 1}, nullptr}; }

  std::vector<CShadowMapper*> m_mappers;
  std::vector<CResource*> m_resources;
};

}  // namespace zeb2
