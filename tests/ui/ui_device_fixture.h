// Test base of the 2D layer's loaders and builders: the archive test set-up with an
// engine device on the headless back end, a 1920 x 1080 picture in a 2000 x 1200 back
// buffer, and a scene open for drawing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "engine/render/dx9_2d_batch.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "tests/support/link_data_archive_fixture.h"

namespace ui_test {

class UiDeviceTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    if (HasFatalFailure()) return;
    plat::GfxResetHostConfig();
    m_iSavedResolution = GetGameData()->m_Settings.m_iResolution;
    GetGameData()->m_Settings.m_iResolution = 9;  // 1920 x 1080
    const plat::HWND hWnd = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
    m_Param = *zeb2::MakeDeviceCreateParam(
        hWnd, hWnd, plat::D3DCREATE_MULTITHREADED | plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
    m_pDevice = zeb2::CDX9GraphicsDevice::Create(GetGameHeap().GetEngineAllocator(), &m_Param,
                                                 zeb2::CDX9System::GetInstance());
    ASSERT_NE(m_pDevice, nullptr);
    const zeb2::S_DX9_GD_DISPLAY_MODE mode{2000, 1200, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8,
                                           0,    0,    0, 2000, 1200, 0};
    ASSERT_TRUE(m_pDevice->CreateOrResetDevice(mode, true));
    m_pDevice->ResetRenderStates();
    m_pDevice->SetViewport(1920, 1080, 40, 60, 0.0f, 1.0f);
    ASSERT_TRUE(m_pDevice->BeginScene(0xFF000000u, 1.0f));
  }

  void TearDown() override {
    if (m_pDevice != nullptr) {
      if (m_pDevice->IsIn2D()) m_pDevice->End2D();
      m_pDevice->SetTexture(0, nullptr, false);
      if (m_pDevice->IsSceneOpen()) m_pDevice->EndScene();
      EXPECT_EQ(m_pDevice->Release(), 0);
    }
    EXPECT_EQ(plat::GfxLiveObjectCount(), 0u);
    plat::GfxResetHostConfig();
    GetGameData()->m_Settings.m_iResolution = m_iSavedResolution;
    ArchiveTestBase::TearDown();
  }

  plat::GfxLog& Log() const { return plat::GfxGetLog(m_pDevice->GetD3DDevice()); }
  uint32_t CountCalls(plat::GfxCall eCall) const { return static_cast<uint32_t>(Log().Filter(eCall).size()); }

  // Vertices dwFirst onwards of the 2D batch buffer last bound to stream 0 since the log
  // was cleared; empty, with a failure, when none was bound or it cannot be read.
  std::vector<zeb2::S_DX9_GD_2D_VERTEX> BatchVertices(uint32_t dwFirst, uint32_t dwCount) const {
    const uint32_t dwStride = sizeof(zeb2::S_DX9_GD_2D_VERTEX);
    const void* pBuffer = nullptr;
    for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::SetStreamSource)) {
      if (r.a[0] == 0 && r.a[2] == dwStride && r.p[0] != nullptr) pBuffer = r.p[0];
    }
    if (pBuffer == nullptr) {
      ADD_FAILURE() << "no batch buffer was bound";
      return {};
    }
    auto* pVB = static_cast<plat::IGfxVertexBuffer*>(const_cast<void*>(pBuffer));
    void* pData = nullptr;
    if (!plat::GfxSucceeded(pVB->Lock(dwFirst * dwStride, dwCount * dwStride, &pData, plat::D3DLOCK_READONLY))) {
      ADD_FAILURE() << "batch buffer not readable";
      return {};
    }
    std::vector<zeb2::S_DX9_GD_2D_VERTEX> vertices(dwCount);
    std::memcpy(vertices.data(), pData, dwCount * dwStride);
    pVB->Unlock();
    return vertices;
  }

  zeb2::CDX9GraphicsDevice* m_pDevice = nullptr;

 private:
  zeb2::S_DX9_GD_CREATE_PARAM m_Param{};
  int32_t m_iSavedResolution = 0;
};

}  // namespace ui_test
