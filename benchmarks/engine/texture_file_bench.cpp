// Loading a 1,024 × 1,024 DXT5 texture with its full chain of 11 levels (about 1.4 MB)
// from memory into a headless device texture, in one pass and in two.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/render/texture_file.h"
#include "platform/gfx.h"
#include "tools/engine/gt1g_writer.h"

namespace {

using zeb2::CDX9GraphicsDevice;
using zeb2::CDX9System;

// Builds the texture file once, then loads it and releases the result in each iteration. RunLoad
// does the work for both benchmarks, and its flag picks the loading path. The engine system lives
// in one aligned block, with the device created on top of it, so teardown releases the device,
// then the system, then the block.
constexpr size_t kTextureSystemBlockSize = 8u << 20;

std::vector<uint8_t> BuildFile() {
  tools::Gt1gTexture texture;
  texture.dwKind = zeb2::kDX9TexKind2D;
  texture.dwFormat = zeb2::kDX9FormatDXT5;
  texture.dwWidthLog2 = 10;
  texture.dwHeightLog2 = 10;
  // The sizes are powers of two: 2^10 is 1,024, and halving down to 1 × 1 takes 10 further levels,
  // 11 in all.
  texture.dwLevels = 11;
  texture.dwSampler = tools::Gt1gSamplerWord(0, 0, 1, 1, 2, 0);
  tools::Gt1gFile file;
  file.aTextures = {texture};
  return tools::BuildGt1gFile(file);
}

void RunLoad(benchmark::State& state, bool bTwoPass) {
  // aligned_alloc wants a size that is a multiple of the alignment; 8 MiB is a multiple of 4,096.
  void* pBlock = std::aligned_alloc(4096, kTextureSystemBlockSize);
  CDX9System* pSystem = CDX9System::Create(pBlock, kTextureSystemBlockSize);
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  config.dwLogLimit = 1024;
  plat::GfxSetHostConfig(config);
  const plat::HWND hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
  zeb2::S_DX9_GD_CREATE_PARAM param =
      *zeb2::MakeDeviceCreateParam(hWindow, hWindow, plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
  CDX9GraphicsDevice* pDevice = CDX9GraphicsDevice::Create(nullptr, &param, pSystem);
  const zeb2::S_DX9_GD_DISPLAY_MODE mode{640, 480, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0,
                                         640, 480, 0};
  const std::vector<uint8_t> abyFile = BuildFile();
  const auto uSize = static_cast<uint32_t>(abyFile.size());
  if (pDevice == nullptr || !pDevice->CreateOrResetDevice(mode, true)) {
    state.SkipWithError("no device");
  } else {
    for (auto _ : state) {
      zeb2::CByteArrayInputStream stream;
      stream.Open(abyFile.data(), 0, uSize);
      zeb2::CDX9TexContext* pSet = nullptr;
      if (bTwoPass) {
        zeb2::CreateTextureFileTextures(0, &pSet, &stream, pDevice);
        // The first pass has already read from its stream, so the fill pass opens the same bytes
        // again from the start.
        zeb2::CByteArrayInputStream second;
        second.Open(abyFile.data(), 0, uSize);
        // The result replaces pSet, so the null test below serves both loading paths.
        pSet = zeb2::FillTextureFileTextures(&second, pDevice, pSet);
      } else {
        pSet = zeb2::LoadTextureFile(&stream, pDevice, 0);
      }
      if (pSet == nullptr) {
        state.SkipWithError("load failed");
        break;
      }
      // Releasing within the iteration keeps textures from piling up in device memory; its cost is
      // part of the measured time.
      pSet->Release();
    }
    // Counts the file once per iteration, also for two passes, so the two throughputs compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * uSize);
  }
  if (pDevice != nullptr) pDevice->Release();
  plat::GfxResetHostConfig();
  while (CDX9System* p = CDX9System::GetInstance()) CDX9System::ReleaseResource(p);
  // The system was created inside this block, so the block may go only after the loop above has
  // released the system's last reference.
  std::free(pBlock);
}

void BM_LoadDxt5_1024_OnePass(benchmark::State& state) { RunLoad(state, false); }
void BM_LoadDxt5_1024_TwoPass(benchmark::State& state) { RunLoad(state, true); }
BENCHMARK(BM_LoadDxt5_1024_OnePass);
BENCHMARK(BM_LoadDxt5_1024_TwoPass);

}  // namespace
