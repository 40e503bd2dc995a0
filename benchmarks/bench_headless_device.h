// The headless device the render benchmarks draw on: an engine system over its own
// block and a device (640 x 480 unless asked otherwise) whose call log stays bounded
// over millions of calls.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"

namespace bench {

struct SHeadlessDevice {
  static constexpr size_t kSystemBlockSize = 8u << 20;

  void* pBlockMemory = nullptr;
  zeb2::CDX9System* pSystem = nullptr;
  zeb2::CDX9GraphicsDevice* pDevice = nullptr;
  // The device keeps a pointer to its creation parameters for its whole life.
  zeb2::S_DX9_GD_CREATE_PARAM param{};

  // False when the device could not be made or reset to the mode.
  bool StartDevice(uint32_t width = 640, uint32_t height = 480) {
    pBlockMemory = std::aligned_alloc(4096, kSystemBlockSize);
    pSystem = zeb2::CDX9System::Create(pBlockMemory, kSystemBlockSize);
    plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
    config.dwLogLimit = 1024;  // keep the call log bounded over millions of calls
    plat::GfxSetHostConfig(config);
    const plat::HWND hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
    param = *zeb2::MakeDeviceCreateParam(hWindow, hWindow, plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
    pDevice = zeb2::CDX9GraphicsDevice::Create(nullptr, &param, pSystem);
    const zeb2::S_DX9_GD_DISPLAY_MODE mode{width, height, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0,
                                           width, height, 0};
    return pDevice != nullptr && pDevice->CreateOrResetDevice(mode, true);
  }

  // Releases the device, then the system, and frees the block; whatever the
  // benchmark made on the device goes first.
  void StopDevice() {
    if (pDevice != nullptr) pDevice->Release();
    if (pSystem != nullptr) zeb2::CDX9System::ReleaseResource(pSystem);
    std::free(pBlockMemory);
  }
};

}  // namespace bench
