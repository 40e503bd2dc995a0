// A graphics device for engine tests: an engine system, the headless device object
// (host configuration reset around each test) and a device created on it with a
// windowed 640x480 mode. At the end every device object must be gone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "engine/render/dx9_graphics_device.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "tests/engine/system/system_fixture.h"
#include "tests/support/shader_assembler.h"

namespace zeb2 {

class DeviceTest : public EngineSystemTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A stand-in window handle.
  static plat::HWND TestWindow();
  // The game's mode: 640x480, two back buffers, A8R8G8B8, D24S8, immediate present.
  static S_DX9_GD_DISPLAY_MODE Mode(uint32_t uWidth = 640, uint32_t uHeight = 480);

  // Makes m_pDevice without the device object (Create only); CreateDevice does both.
  // Tests that change the host configuration first set m_bCreateInSetUp to false.
  void MakeEngineDevice();
  void CreateDevice(const S_DX9_GD_DISPLAY_MODE& mode = Mode());
  // Drops the test's reference (TearDown does it when a test did not).
  void ReleaseDevice();

  plat::IGfxDevice* D3D() const { return m_pDevice->GetD3DDevice(); }
  plat::GfxLog& Log() const { return plat::GfxGetLog(m_pDevice->GetD3DDevice()); }
  // The render states sent since the log was last cleared, as (state, value) pairs.
  std::vector<std::pair<uint32_t, uint32_t>> SentRenderStates() const;
  // Value of the last sent render state; false when it was not sent.
  bool LastRenderState(uint32_t dwState, uint32_t* pValue) const;
  std::vector<plat::GfxLogRecord> Calls(plat::GfxCall eCall) const { return Log().Filter(eCall); }

  // Opaque black as callers pass colours (red first in memory).
  static constexpr uint32_t kBlack = 0xFF000000u;

  bool m_bCreateInSetUp = true;
  S_DX9_GD_CREATE_PARAM m_Param{};
  CDX9GraphicsDevice* m_pDevice = nullptr;
};

// One pixel of a device surface as ARGB (fails the test when it cannot be read).
inline uint32_t DevicePixelAt(plat::IGfxSurface* pSurface, uint32_t uX, uint32_t uY) {
  uint32_t argb = 0xDEADBEEF;
  EXPECT_TRUE(plat::GfxReadPixel(pSurface, uX, uY, &argb)) << "pixel " << uX << "," << uY;
  return argb;
}

// The fixture's bodies are inline so that only test files that use the device link it.

inline void DeviceTest::SetUp() {
  EngineSystemTest::SetUp();
  plat::GfxResetHostConfig();
  ASSERT_EQ(plat::GfxLiveObjectCount(), 0u) << "device objects left over by an earlier test";
  m_Param = *MakeDeviceCreateParam(TestWindow(), TestWindow(),
                                   plat::D3DCREATE_MULTITHREADED | plat::D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                   nullptr);
  if (m_bCreateInSetUp) CreateDevice();
}

inline void DeviceTest::TearDown() {
  ReleaseDevice();
  EXPECT_EQ(CDX9GraphicsDevice::GetInstance(), nullptr) << "device still referenced";
  EXPECT_EQ(plat::GfxLiveObjectCount(), 0u) << "device objects leaked";
  plat::GfxResetHostConfig();
  EngineSystemTest::TearDown();
}

inline plat::HWND DeviceTest::TestWindow() { return reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000)); }

inline S_DX9_GD_DISPLAY_MODE DeviceTest::Mode(uint32_t uWidth, uint32_t uHeight) {
  return S_DX9_GD_DISPLAY_MODE{uWidth, uHeight, 2, kDX9FormatA8R8G8B8, kDX9FormatD24S8, 0, 0, 0, uWidth, uHeight, 0};
}

inline void DeviceTest::MakeEngineDevice() {
  ASSERT_EQ(m_pDevice, nullptr);
  m_pDevice = CDX9GraphicsDevice::Create(nullptr, &m_Param, m_pSystem);
  ASSERT_NE(m_pDevice, nullptr);
}

inline void DeviceTest::CreateDevice(const S_DX9_GD_DISPLAY_MODE& mode) {
  if (m_pDevice == nullptr) MakeEngineDevice();
  ASSERT_NE(m_pDevice, nullptr);
  ASSERT_TRUE(m_pDevice->CreateOrResetDevice(mode, true));
  m_pDevice->ResetRenderStates();
  Log().Clear();
}

inline void DeviceTest::ReleaseDevice() {
  if (m_pDevice != nullptr) {
    EXPECT_EQ(m_pDevice->Release(), 0) << "device references left by the test";
  }
  m_pDevice = nullptr;
  // Whatever a failed test left behind, the next test starts without a device.
  for (int i = 0; i < 1000 && CDX9GraphicsDevice::GetInstance() != nullptr; ++i)
    CDX9GraphicsDevice::GetInstance()->Release();
}

inline std::vector<std::pair<uint32_t, uint32_t>> DeviceTest::SentRenderStates() const {
  std::vector<std::pair<uint32_t, uint32_t>> states;
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::SetRenderState)) states.emplace_back(r.a[0], r.a[1]);
  return states;
}

inline bool DeviceTest::LastRenderState(uint32_t dwState, uint32_t* pValue) const {
  bool bFound = false;
  for (const auto& [state, value] : SentRenderStates()) {
    if (state == dwState) {
      *pValue = value;
      bFound = true;
    }
  }
  return bFound;
}

}  // namespace zeb2
