// Test base of the managers that draw without effect data: the archive test set-up's
// game heap, the headless device with a scene open, a material shader table holding
// the shaders a test makes from a one-pass library, the draw resources over that table
// (the game heap's engine allocator as the hub heap), the render-target table with the
// frame-buffer copy and the colour filter's copy target, and an effect texture set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/game_heap.h"
#include "app/game_systems.h"
#include "effect/shaders/effect_draw_resources.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/material_shader_table.h"
#include "engine/shader/shader.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "platform/headless/gfx_log.h"
#include "tests/support/device_unbind.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tests/support/ui_test_device.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/shader_assembler.h"

namespace effect_draw_test {

// The effect shader kind of the hub's shaders in the table.
inline constexpr uint32_t kKind = 8;

class EffectDrawTest : public archive_test::ArchiveTestBase {
 protected:
  static constexpr uint32_t kTargetWidth = 64;
  static constexpr uint32_t kTargetHeight = 36;
  static constexpr uint32_t kEffectTextureCount = 70;

  void SetUp() override {
    ArchiveTestBase::SetUp();
    if (HasFatalFailure()) return;
    m_Device.Open();
    if (HasFatalFailure()) return;
    m_pDevice = m_Device.pDevice;
    m_Resources.pShaderTable = &m_Table;
    m_Resources.pHeap = GetGameHeap().GetEngineAllocator();
    m_pTargets = CreateSceneTargets();
    ASSERT_NE(m_pTargets, nullptr);
    for (uint32_t i : {0u, 2u}) {
      m_pTargets->apTarget[i] = m_pDevice->CreateRenderTargetTexture(kTargetWidth, kTargetHeight, 1,
                                                                     zeb2::kDX9FormatA8R8G8B8, 0);
      ASSERT_NE(m_pTargets->apTarget[i], nullptr);
    }
    // Entries 0 to 69 of a texture set, each a small texture of its own.
    m_pTextures = m_pDevice->CreateTexContext(kEffectTextureCount, 0, 0);
    ASSERT_NE(m_pTextures, nullptr);
    for (uint32_t i = 0; i < kEffectTextureCount; ++i) {
      m_apTexture.push_back(m_pDevice->CreateTexture(4, 4, 1, zeb2::kDX9FormatA8R8G8B8));
      ASSERT_NE(m_apTexture.back(), nullptr);
      m_pTextures->GetEntryPointers()[i] = m_apTexture.back()->GetEntry();
    }
    m_Resources.pEffectTextures = m_pTextures;
  }

  void TearDown() override {
    Unbind();
    m_Table.Release();
    if (m_pTextures != nullptr) zeb2::CDX9System::ReleaseResource(m_pTextures);
    for (zeb2::CDX9Texture* pTexture : m_apTexture)
      if (pTexture != nullptr) zeb2::CDX9System::ReleaseResource(pTexture);
    if (m_pTargets != nullptr) {
      for (zeb2::CDX9Texture*& pTarget : m_pTargets->apTarget) {
        if (pTarget != nullptr) zeb2::CDX9System::ReleaseResource(pTarget);
        pTarget = nullptr;
      }
    }
    m_Device.Close();
    ArchiveTestBase::TearDown();
  }

  // A one-pass library: the position through mW2P, texture 0 times the given pixel
  // constants (float4 registers from c0 in order).
  static std::vector<uint8_t> Library(const std::vector<tools::SShaderConstant>& aConstants = {}) {
    tools::SLhszLibrary lib;
    lib.aVertexPrograms.push_back(tools::AssembleShaderProgram(
        "vs_2_0\n"
        "dcl_position v0\n"
        "dcl_texcoord v1\n"
        "m4x4 oPos, v0, c0\n"
        "mov oT0, v1\n",
        {tools::ShaderColumnMatrix4x4("mW2P", 0)}));
    std::string source =
        "ps_2_0\n"
        "dcl t0.xy\n"
        "dcl_2d s0\n"
        "texld r0, t0, s0\n";
    std::vector<tools::SShaderConstant> aPixel = aConstants;
    uint32_t dwRegister = 0;
    for (const tools::SShaderConstant& c : aConstants) {
      for (uint32_t e = 0; e < c.dwElements; ++e)
        source += "mul r0, r0, c" + std::to_string(dwRegister++) + "\n";
    }
    source += "mov oC0, r0\n";
    aPixel.push_back(tools::ShaderSampler2D("sTexture", 0));
    lib.aPixelPrograms.push_back(tools::AssembleShaderProgram(source, aPixel));
    lib.aPasses.push_back({});
    zeb2::S_SHADER_KEY4_RECORD channels{};
    channels.dwChannelCount = 1;
    lib.aKey4.push_back(channels);
    return tools::BuildLhszLibrary(lib);
  }

  // A shader of class T from the library, put into the table as effect shader item k
  // (k beyond 12: kept in the table only).
  template <class T>
  T* AddShader(uint32_t k, const std::vector<uint8_t>& abyLibrary) {
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyLibrary.data(), 0, static_cast<uint32_t>(abyLibrary.size()));
    T* pShader = zeb2::CreateShader<T>(m_pDevice, &stream);
    stream.Close();
    EXPECT_NE(pShader, nullptr);
    if (pShader == nullptr) return nullptr;
    const uint32_t dwSlot = m_Table.AddShader(kKind, pShader);
    if (k < Effect::kEffectShaderItemCount) m_Resources.adwShaderSlot[k] = dwSlot;
    return pShader;
  }

  // The device lets go of what the draws bound.
  void Unbind() { test_support::UnbindDrawState(m_pDevice); }

  plat::GfxLog& Log() const { return plat::GfxGetLog(m_pDevice->GetD3DDevice()); }
  size_t Count(plat::GfxCall call) const { return Log().Count(call); }
  const zeb2::S_DX9_GD_TEX_CTX* EffectTexture(uint32_t i) const { return m_pTextures->GetEntry(i); }

  test_support::S_UI_TEST_DEVICE m_Device;
  zeb2::CDX9GraphicsDevice* m_pDevice = nullptr;
  zeb2::CMaterialShaderTable m_Table;
  Effect::S_EFFECT_DRAW_RESOURCES m_Resources;
  S_SCENE_TARGETS* m_pTargets = nullptr;
  zeb2::CDX9TexContext* m_pTextures = nullptr;
  std::vector<zeb2::CDX9Texture*> m_apTexture;
};

}  // namespace effect_draw_test
