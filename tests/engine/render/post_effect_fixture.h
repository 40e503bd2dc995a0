// A 1280x720 device with an open scene for the post-effect tests, with helpers that
// make render-target textures and read the device log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/dx9_graphics_device.h"
#include "engine/render/post_effect.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "tests/engine/render/test_device_fixture.h"

namespace zeb2 {

class PostEffectTest : public DeviceTest {
 protected:
  void SetUp() override {
    m_bCreateInSetUp = false;
    DeviceTest::SetUp();
    CreateDevice(Mode(1280, 720));
    ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
    Log().Clear();
  }
  void TearDown() override {
    for (CDX9Texture* p : m_Textures) p->Release();
    m_Textures.clear();
    if (m_pDevice != nullptr && m_pDevice->IsSceneOpen()) m_pDevice->EndScene();
    DeviceTest::TearDown();
  }

  // A render-target texture owned by the test.
  CDX9Texture* MakeTarget(uint32_t uWidth, uint32_t uHeight, uint32_t uFormat = kDX9FormatA8B8G8R8) {
    CDX9Texture* p = m_pDevice->CreateRenderTargetTexture(uWidth, uHeight, 1, uFormat, 0);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) m_Textures.push_back(p);
    return p;
  }

  // Words of the target stack, measured by the frame pointer of the current set
  // (each frame lies above the one below it).
  const S_DX9_GD_TARGET_SET* Top() const { return m_pDevice->GetCurrentTargetSet(); }

  // Vertex or pixel float registers as the device holds them.
  std::vector<float> VertexConstant(uint32_t uRegister) const {
    std::vector<float> v(4);
    D3D()->GetVertexShaderConstantF(uRegister, v.data(), 1);
    return v;
  }
  std::vector<float> PixelConstant(uint32_t uRegister, uint32_t uCount = 1) const {
    std::vector<float> v(4 * uCount);
    D3D()->GetPixelShaderConstantF(uRegister, v.data(), uCount);
    return v;
  }

  // The calls of the log reduced to the kinds a pass sequence is read from:
  // "T" render target set, "C" clear, "P" pixel program, "D" draw.
  std::string PassSequence() const {
    std::string s;
    for (const plat::GfxLogRecord& r : Log().Records()) {
      switch (r.eCall) {
        case plat::GfxCall::SetRenderTarget:
          if (r.a[0] == 0) s += 'T';
          break;
        case plat::GfxCall::Clear: s += 'C'; break;
        case plat::GfxCall::SetPixelShader: s += r.p[0] != nullptr ? "P" : ""; break;
        case plat::GfxCall::DrawPrimitive: s += 'D'; break;
        default: break;
      }
    }
    return s;
  }

  std::vector<CDX9Texture*> m_Textures;
};

}  // namespace zeb2
