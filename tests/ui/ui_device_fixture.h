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
#include "tests/support/ui_test_device.h"

namespace ui_test {

class UiDeviceTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    if (HasFatalFailure()) return;
    m_Device.Open();
    m_pDevice = m_Device.pDevice;
  }

  void TearDown() override {
    m_Device.Close();
    m_pDevice = nullptr;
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
  test_support::S_UI_TEST_DEVICE m_Device;
};

}  // namespace ui_test
