// Per-draw cost of a standard shader on the headless device: a mesh drawn again with
// its inputs settled (skinning, material and texture variants already chosen) and one
// changed parameter, the diffuse colour, so each commit prepares the draw and sends
// that one constant. The budget is about 2 µs per draw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchmarks/bench_headless_device.h"
#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/shader_assembler.h"

namespace {

using zeb2::CDX9System;

struct SBench : bench::SHeadlessDevice {
  zeb2::CStandardShader* pShader = nullptr;
  zeb2::CDX9Texture* pTexture = nullptr;
  zeb2::CDX9TexContext* pSet = nullptr;

  bool Start() {
    if (!StartDevice()) return false;

    // A skinned, lit model variant reading the usual globals.
    tools::SLhszLibrary lib;
    lib.qwGlobalSwitchMask = (1ull << zeb2::CShaderStateManager::kSwitchBSkin) |
                             (1ull << zeb2::CShaderStateManager::kSwitchNBLoop) |
                             (1ull << zeb2::CShaderStateManager::kSwitchNStageNum) |
                             (1ull << zeb2::CShaderStateManager::kSwitchBMatIdx);
    lib.aVertexPrograms.push_back(tools::AssembleShaderProgram(
        "vs_2_0\ndcl_position v0\nmov oPos, v0\n",
        {tools::ShaderFloat4("mL2W", 20, 144), tools::ShaderMatrix4x4("mW2P", 0), tools::ShaderFloat4("cDiff", 12),
         tools::ShaderFloat4("cAmb", 13), tools::ShaderFloat4("vEye", 14), tools::ShaderFloat4("fog", 16),
         tools::ShaderFloat4("nStageNum", 17), tools::ShaderFloat4("bMatIdx", 18)}));
    lib.aPixelPrograms.push_back(tools::AssembleShaderProgram(
        "ps_2_0\nmov oC0, c0\n", {tools::ShaderFloat4("cDiff", 0), tools::ShaderFloat4("cSpec", 1),
                                  tools::ShaderFloat4("cEmis", 2), tools::ShaderFloat4("fog", 3)}));
    lib.aPasses.push_back({});
    lib.aKey2 = {{0, 0, 0, 0}, {0x1, 0, 48, 0}};
    lib.aKey3 = {{0, 0x0011}};
    zeb2::S_SHADER_KEY4_RECORD k4{};
    k4.dwChannelCount = 1;
    lib.aKey4 = {{}, k4};
    const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(lib);
    zeb2::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    pShader = zeb2::LoadStandardShader(pDevice, &stream);
    if (pShader == nullptr) return false;

    pTexture = pDevice->CreateTexture(4, 4, 1, zeb2::kDX9FormatA8R8G8B8);
    pSet = pDevice->CreateTexContext(1, 1, 0);
    if (pTexture == nullptr || pSet == nullptr) return false;
    pSet->GetEntryPointers()[0] = pTexture->GetEntry();
    return true;
  }

  void Stop() {
    if (pShader != nullptr) CDX9System::ReleaseResource(pShader);
    if (pSet != nullptr) CDX9System::ReleaseResource(pSet);
    if (pTexture != nullptr) CDX9System::ReleaseResource(pTexture);
    StopDevice();
  }
};

void BM_CommitMeshWithOneChangedParameter(benchmark::State& state) {
  SBench bench;
  if (!bench.Start()) {
    state.SkipWithError("no device, shader or textures");
  } else {
    zeb2::S_SHADER_INPUT_DESC desc{};
    desc.wItemCount = 1;
    desc.wChannelCount = 1;
    desc.nSpecial = -1;
    S_VECTOR4 colours[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    zeb2::CStandardShader* pShader = bench.pShader;
    pShader->RequireKey2(1, 20, true, 0);
    pShader->RequireKey3(0x0011, colours);
    pShader->SetTextureStageBlock(&desc, bench.pSet, 0);
    pShader->Begin();
    pShader->SetPass(0);
    pShader->CommitChanges();
    for (auto _ : state) {
      // What mesh drawing does per draw once the mesh's palette and texture set are cached.
      colours[0].x = colours[0].x == 1.0f ? 0.5f : 1.0f;
      pShader->RequireKey2(1, 20, true, 0);
      pShader->RequireKey3(0x0011, colours);
      pShader->CommitChanges();
    }
    pShader->End();
  }
  bench.Stop();
}
BENCHMARK(BM_CommitMeshWithOneChangedParameter);

}  // namespace
