// Constant upload of a parameter block laid out like the model shaders' globals (a
// 48-matrix bone palette, matrices, colours and switches) on the headless device:
// a commit after one parameter changed, and a full rebind to the programs that
// sends everything they declare.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "benchmarks/bench_headless_device.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/shader/shader_param_block.h"
#include "tools/engine/lhsz_builder.h"

namespace {

using zeb2::CShaderParamBlock;
using zeb2::S_SHADER_CONST_BINDING;

// Times two ways of making a parameter block's constants due for upload: setting one vector, or
// binding both programs again. Start creates the block, attaches three arrays held by the bench,
// and makes one binding per program that ties block entries to the registers the program declares.
// Both benchmarks then go through Commit, so the difference between them lies in what is dirty
// when it runs. Entries are addressed by their position in kEntries, which the calls repeat as
// plain numbers.
constexpr uint32_t kV = zeb2::kShaderParamVertex;
constexpr uint32_t kP = zeb2::kShaderParamPixel;

// The order is part of the contract: 0, 1 and 2 are the arrays bound in Start, and 3 is the cDiff
// that the benchmark changes. The last number is an array's element count: mL2W has 144 rows of
// four floats, three for each of 48 bones, and mW2S has 2 matrices. mW2P has 0 there and is a
// single matrix.
const zeb2::S_SHADER_PARAM_ENTRY kEntries[] = {
    {"mL2W", kV, zeb2::kShaderParamFloat4, 144},     {"mW2P", kV, zeb2::kShaderParamMatrix, 0},
    {"mW2S", kV | kP, zeb2::kShaderParamMatrix, 2},  {"cDiff", kV | kP, zeb2::kShaderParamFloat4, 0},
    {"cAmb", kV | kP, zeb2::kShaderParamFloat4, 0},  {"cSpec", kV | kP, zeb2::kShaderParamFloat4, 0},
    {"cEmis", kV | kP, zeb2::kShaderParamFloat4, 0}, {"vEye", kV | kP, zeb2::kShaderParamFloat4, 0},
    {"vCamD", kV | kP, zeb2::kShaderParamFloat4, 0}, {"fog", kV | kP, zeb2::kShaderParamFloat4, 0},
    {"nBLoop", kV, zeb2::kShaderParamInt, 0},        {"bSkin", kV, zeb2::kShaderParamBool, 2},
};
// The 12 must equal the number of rows in kEntries, so adding or removing a row means changing it
// too.
const zeb2::S_SHADER_PARAM_DESC kDesc = {nullptr, 0, 12, kEntries};

struct SBench : bench::SHeadlessDevice {
  CShaderParamBlock* pBlock = nullptr;
  S_SHADER_CONST_BINDING* pVertex = nullptr;
  S_SHADER_CONST_BINDING* pPixel = nullptr;
  std::array<float, 144 * 4> palette{};
  std::array<float, 16> w2p{};
  std::array<float, 32> w2s{};

  bool Start() {
    if (!StartDevice()) return false;

    pBlock = CShaderParamBlock::Create(pDevice->GetDeviceAllocator(), &kDesc, 0);
    if (pBlock == nullptr) return false;
    pBlock->BindArrayKind2(0, palette.data(), sizeof(palette));
    pBlock->BindArrayKind2(1, w2p.data(), sizeof(w2p));
    pBlock->BindArrayKind2(2, w2s.data(), sizeof(w2s));
    // Marks the whole palette, rows 0 to 143, as changed, so the first commit has it to send.
    pBlock->MarkArrayRangeDirty(0, 0, 144);

    // The register ranges must not overlap: mW2P takes 0 to 3, the two mW2S matrices 4 to 11, the
    // single vectors 12 to 16, and the palette 20 to 163.
    const std::vector<uint8_t> vs = tools::AssembleShaderProgram(
        "vs_2_0\ndcl_position v0\nmov oPos, v0\n",
        {tools::ShaderFloat4("mL2W", 20, 144), tools::ShaderMatrix4x4("mW2P", 0), tools::ShaderMatrix4x4("mW2S", 4, 2),
         tools::ShaderFloat4("cDiff", 12), tools::ShaderFloat4("cAmb", 13), tools::ShaderFloat4("vEye", 14),
         tools::ShaderFloat4("vCamD", 15), tools::ShaderFloat4("fog", 16)});
    // cDiff sits in register 0 here but in 12 in the vertex program, so each program needs its own
    // binding.
    const std::vector<uint8_t> ps = tools::AssembleShaderProgram(
        "ps_2_0\nmov oC0, c0\n", {tools::ShaderFloat4("cDiff", 0), tools::ShaderFloat4("cSpec", 1),
                                  tools::ShaderFloat4("cEmis", 2), tools::ShaderFloat4("fog", 3)});
    zeb2::CDX9HLVertexShader* pVS = pDevice->CreateVertexShader(vs.data(), vs.size());
    zeb2::CDX9HLPixelShader* pPS = pDevice->CreatePixelShader(ps.data(), ps.size());
    if (pVS == nullptr || pPS == nullptr) return false;
    pVertex = zeb2::CreateConstantBinding(pBlock->GetVertexSlotCount(), pVS, pDevice->GetDeviceAllocator());
    pPixel = zeb2::CreateConstantBinding(pBlock->GetPixelSlotCount(), pPS, pDevice->GetDeviceAllocator());
    pVS->Release();
    pPS->Release();
    // The null tests come first, so neither bind call gets a missing binding. The mask ~0ull has
    // all 64 bits set and leaves no entry out.
    return pVertex != nullptr && pPixel != nullptr && zeb2::BindVertexHandles(pVertex, pBlock, 0, ~0ull) &&
           zeb2::BindPixelHandles(pPixel, pBlock, 0, ~0ull);
  }

  // Sends the entries that are both dirty and enabled. Clearing the mask afterwards limits the
  // next commit to what has changed since; without it, one changed colour would resend everything
  // sent before.
  void Commit() {
    pBlock->Flush(pDevice, pBlock->GetDirtyMask() & pBlock->GetEnabledMask());
    pBlock->ClearDirtyMask();
  }

  void Stop() {
    // The bindings are destroyed through the device's allocator, so this part needs a device and
    // has to come before StopDevice.
    if (pDevice != nullptr) {
      zeb2::DestroyConstantBinding(pVertex, pDevice->GetDeviceAllocator());
      zeb2::DestroyConstantBinding(pPixel, pDevice->GetDeviceAllocator());
      if (pBlock != nullptr) pBlock->Release();
    }
    StopDevice();
  }
};

void BM_CommitOneChangedParameter(benchmark::State& state) {
  SBench bench;
  if (!bench.Start()) {
    state.SkipWithError("no device or programs");
  } else {
    bench.pBlock->BindVertexProgram(bench.pVertex, 0, true);
    bench.pBlock->BindPixelProgram(bench.pPixel, 0, true);
    // This commit, outside the timed loop, takes the first full upload, so the iterations are left
    // with cDiff alone.
    bench.Commit();
    float colour[4] = {1, 1, 1, 1};
    for (auto _ : state) {
      // Alternates between 0.5 and 1.0, so each iteration sets a value that differs from the
      // previous one.
      colour[0] = colour[0] == 1.0f ? 0.5f : 1.0f;
      bench.pBlock->SetVector(3, colour);  // cDiff, read by both programs
      bench.Commit();
    }
  }
  bench.Stop();
}
BENCHMARK(BM_CommitOneChangedParameter);

void BM_FullRebindAndCommit(benchmark::State& state) {
  SBench bench;
  if (!bench.Start()) {
    state.SkipWithError("no device or programs");
  } else {
    for (auto _ : state) {
      // No value changes between iterations; binding the programs again is what gives Commit
      // something to send.
      bench.pBlock->BindVertexProgram(bench.pVertex, 0, true);
      bench.pBlock->BindPixelProgram(bench.pPixel, 0, true);
      bench.Commit();
    }
  }
  bench.Stop();
}
BENCHMARK(BM_FullRebindAndCommit);

}  // namespace
