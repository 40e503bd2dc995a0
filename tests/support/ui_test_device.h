// The graphics device the 2D tests draw on: the headless device at 1920 x 1080 inside a
// 2000 x 1200 back buffer with a scene open, the game's resolution setting at 9 for
// as long as it lives. One record opens and closes it for every fixture that needs it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"

namespace test_support {

struct S_UI_TEST_DEVICE {
  zeb2::CDX9GraphicsDevice* pDevice = nullptr;
  zeb2::S_DX9_GD_CREATE_PARAM param{};
  int32_t iSavedResolution = 0;

  // Opens the device; a failed step fails the test and leaves pDevice as far as it got.
  void Open() {
    plat::GfxResetHostConfig();
    iSavedResolution = GetGameData()->m_Settings.m_iResolution;
    GetGameData()->m_Settings.m_iResolution = 9;  // 1920 x 1080
    const plat::HWND hWnd = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
    param = *zeb2::MakeDeviceCreateParam(
        hWnd, hWnd, plat::D3DCREATE_MULTITHREADED | plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
    pDevice = zeb2::CDX9GraphicsDevice::Create(GetGameHeap().GetEngineAllocator(), &param,
                                               zeb2::CDX9System::GetInstance());
    ASSERT_NE(pDevice, nullptr);
    const zeb2::S_DX9_GD_DISPLAY_MODE mode{2000, 1200, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8,
                                           0,    0,    0, 2000, 1200, 0};
    ASSERT_TRUE(pDevice->CreateOrResetDevice(mode, true));
    pDevice->ResetRenderStates();
    pDevice->SetViewport(1920, 1080, 40, 60, 0.0f, 1.0f);
    ASSERT_TRUE(pDevice->BeginScene(0xFF000000u, 1.0f));
  }

  // Ends what is open, releases the device (its last reference) and checks that no
  // graphics object outlives it; puts the resolution setting back.
  void Close() {
    if (pDevice != nullptr) {
      if (pDevice->IsIn2D()) pDevice->End2D();
      pDevice->SetTexture(0, nullptr, false);
      if (pDevice->IsSceneOpen()) pDevice->EndScene();
      EXPECT_EQ(pDevice->Release(), 0);
      pDevice = nullptr;
    }
    EXPECT_EQ(plat::GfxLiveObjectCount(), 0u);
    plat::GfxResetHostConfig();
    GetGameData()->m_Settings.m_iResolution = iSavedResolution;
  }
};

}  // namespace test_support
