// The effect renderer on the headless device: the build of a slot of 4,096 camera-facing
// quads through format row 1 (budget 0.2 ms) and of 4,096 matrix quads through row 17,
// corner-lit (budget 0.3 ms), and the drawing of a slot of 4,096 records in three runs
// of render kinds through the fixed-function shader on the recording device. Each
// benchmark reports the bytes the engine's and the device's allocators gained over its
// run ("allocated"), which must stay 0: neither the build nor the drawing allocates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "benchmarks/bench_headless_device.h"
#include "engine/effect/render/effect_draw_context.h"
#include "engine/effect/render/effect_primitive.h"
#include "engine/effect/render/effect_renderer.h"
#include "engine/effect/render/effect_vertex_builder.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/math_values.h"

namespace {

using namespace zeb2;

// Also the square of the 64 by 64 grid on which the quads are placed.
constexpr uint32_t kPrimitives = 4096;

struct SSlotBench {
  bench::SHeadlessDevice device;
  CDX9EffectRenderer renderer;
  CEffectVertexBuilder builder;
  S_EFFECT_DISPLAY_SLOT slot{};
  std::vector<S_EFFECT_DRAW_RECORD> records = std::vector<S_EFFECT_DRAW_RECORD>(kPrimitives);
  std::vector<S_EFFECT_QUAD_PRIM> quads;
  std::vector<S_EFFECT_MATRIX_QUAD_PRIM> matrixQuads;
  // Sized in full up front, because the entries point at one another and a growing vector would
  // leave those pointers dangling.
  std::vector<S_EFFECT_REGISTRATION> chain = std::vector<S_EFFECT_REGISTRATION>(kPrimitives);

  // May return false with the device or renderer already started, so callers run Stop after a
  // failure as well.
  bool Start() {
    if (!device.StartDevice() || !renderer.Setup(device.pDevice)) return false;
    // Four vertices for each quad, 16,384 in all.
    slot.pVertexStream = device.pDevice->CreateVertexStream(kPrimitives * 4 * sizeof(S_EFFECT_VERTEX), 1, nullptr);
    if (slot.pVertexStream == nullptr) return false;
    slot.pRecords = records.data();
    slot.camera.m_mView = kIdentity;
    // Only the view matrix moves the quads 50 units along z; the view-projection below is set to
    // identity on its own and is not their product.
    slot.camera.m_mView.m[14] = 50.0f;
    slot.camera.m_mProjection = kIdentity;
    slot.camera.m_mViewProjection = kIdentity;
    const S_VECTOR4 light[2] = {{0.6f, -0.6f, 0.5f, 0.0f}, {0.8f, 0.7f, 0.6f, 1.0f}};
    S_SCENE_LIGHT_SET lights{};
    lights.summary.adwCount[kLightGroupDirectional] = 1;
    lights.summary.apGroup[kLightGroupDirectional] = light;
    lights.summary.vAmbient = {0.3f, 0.3f, 0.3f, 1.0f};
    EffectDrawContextInit(&slot.context);
    EffectDrawContextSetLights(&slot.context, &lights);
    // Comes last because it takes the view matrix set above, on a context that already has its
    // lights.
    EffectDrawContextUpdate(&slot.context, slot.camera.m_mView);
    return true;
  }
  // Copes with a partial Start by testing the stream. The stream and renderer were made on the
  // device, so they go before it stops.
  void Stop() {
    if (slot.pVertexStream != nullptr) {
      device.pDevice->SetStreamSource(0, nullptr, 0, 0);
      CDX9System::ReleaseResource(slot.pVertexStream);
    }
    renderer.Release();
    device.StopDevice();
  }
  S_EFFECT_SHAPE Shape(uint32_t dwKind, uint32_t dwFormat, uint32_t i) const {
    S_EFFECT_SHAPE s{};
    s.head.dwKind = dwKind;
    s.head.wFormat = static_cast<uint16_t>(dwFormat);
    s.head.bySecondAlpha = 0x80;
    // The product wraps at 32 bits and the mask keeps the low 24: i = 1 gives 0xFF3779B1. As the
    // multiplier is odd, all 4,096 colours differ.
    s.dwColor = 0xFF000000u | (i * 2654435761u & 0xFFFFFFu);
    s.fWidth = 1.0f + static_cast<float>(i % 7);
    s.fHeight = 2.0f;
    s.fU1 = s.fV1 = 1.0f;
    return s;
  }
  // Links the items in order and ends the last with a null pointer. There must be no more items
  // than kPrimitives, the size of chain.
  void Chain(const std::vector<void*>& items) {
    for (size_t i = 0; i < items.size(); ++i)
      chain[i] = {items[i], nullptr, i + 1 < items.size() ? &chain[i + 1] : nullptr, 0.5f};
  }
  // Sums the device's and the engine's allocators, widened to 64 bits first. The benchmark's own
  // vectors are not counted.
  uint64_t AllocatedBytes() const {
    return uint64_t{device.pDevice->GetDeviceAllocator()->GetUsedSize()} + CDX9System::GetAllocator()->GetUsedSize();
  }
};

void BuildSlot(benchmark::State& state, bool bMatrixQuads) {
  SSlotBench b;
  if (!b.Start()) {
    state.SkipWithError("no device");
    b.Stop();
    return;
  }
  std::vector<void*> items;
  for (uint32_t i = 0; i < kPrimitives; ++i) {
    // Lays the quads out in rows of 64: i = 200 gives x = 8 - 32 = -24 and, by integer division, y
    // = 3 - 32 = -29.
    const float x = static_cast<float>(i % 64) - 32.0f;
    const float y = static_cast<float>(i / 64) - 32.0f;
    if (bMatrixQuads) {
      S_EFFECT_MATRIX_QUAD_PRIM q{b.Shape(kEffectPrimMatrixQuad, 17, i), kIdentity};
      // The rotation is written first and the position put into its last row afterwards, so that
      // the rotation cannot overwrite it.
      Matrix44RotationY(&q.mMatrix, 0.01f * static_cast<float>(i));
      q.mMatrix.m[12] = x;
      q.mMatrix.m[13] = y;
      b.matrixQuads.push_back(q);
    } else {
      b.quads.push_back({b.Shape(kEffectPrimQuad, 1, i), {x, y, 0.0f, 1.0f}});
    }
  }
  // A second pass, since the addresses hold only once the push_backs above have finished growing
  // the vectors.
  for (uint32_t i = 0; i < kPrimitives; ++i)
    items.push_back(bMatrixQuads ? static_cast<void*>(&b.matrixQuads[i]) : static_cast<void*>(&b.quads[i]));
  b.Chain(items);
  b.slot.pLocked = static_cast<S_EFFECT_VERTEX*>(b.slot.pVertexStream->Lock(0, 0, 0));
  // Read after the set-up and the lock, so that only what the builds allocate is counted.
  const uint64_t qwBefore = b.AllocatedBytes();
  for (auto _ : state) {
    b.renderer.Build(&b.builder, b.chain.data(), &b.slot, kPrimitives);
    // Reads the colour of the last quad's last vertex, index 16,383, to keep the result in use.
    benchmark::DoNotOptimize(b.slot.pLocked[kPrimitives * 4 - 1].dwColor0);
  }
  state.counters["allocated"] = static_cast<double>(b.AllocatedBytes() - qwBefore);
  state.counters["records"] = b.slot.dwRecordCount;
  state.SetItemsProcessed(state.iterations() * kPrimitives);
  b.slot.pVertexStream->Unlock();
  b.slot.pLocked = nullptr;
  b.Stop();
}

void BM_BuildCameraQuadsRow1(benchmark::State& state) { BuildSlot(state, false); }
BENCHMARK(BM_BuildCameraQuadsRow1)->Unit(benchmark::kMicrosecond);

void BM_BuildMatrixQuadsRow17(benchmark::State& state) { BuildSlot(state, true); }
BENCHMARK(BM_BuildMatrixQuadsRow17)->Unit(benchmark::kMicrosecond);

// 4,096 records of render kinds 0, 2 and 3 in three runs, drawn through the
// fixed-function shader.
void BM_DrawSlot4096InThreeRuns(benchmark::State& state) {
  SSlotBench b;
  if (!b.Start()) {
    state.SkipWithError("no device");
    b.Stop();
    return;
  }
  for (uint32_t i = 0; i < kPrimitives; ++i) {
    // Integer division gives runs of 1,365, 1,365 and 1,366 records: kind 0 up to 1364, kind 2 up
    // to 2729 and kind 3 for the rest.
    const uint32_t dwKind = i < kPrimitives / 3 ? 0 : i < 2 * kPrimitives / 3 ? 2 : 3;
    // Records are filled by hand, as no build runs here. Each starts at vertex 4 * i, so the last
    // covers 16,380 to 16,383 and ends exactly with the stream.
    b.records[i] = {PackEffectDrawWord(kEffectDrawTriangleStrip, i % 5, 0, 4), 4 * i, dwKind, 0, nullptr};
  }
  b.slot.dwRecordCount = kPrimitives;
  b.device.pDevice->ResetRenderStates();
  b.device.pDevice->BeginScene(0xFF000000u, 1.0f);
  // The state reset and the scene's start come before this reading, so anything they allocate is
  // left out.
  const uint64_t qwBefore = b.AllocatedBytes();
  for (auto _ : state) benchmark::DoNotOptimize(b.renderer.DrawSlot(&b.slot, nullptr, nullptr, 0));
  state.counters["allocated"] = static_cast<double>(b.AllocatedBytes() - qwBefore);
  b.device.pDevice->EndScene();
  state.SetItemsProcessed(state.iterations() * kPrimitives);
  b.Stop();
}
BENCHMARK(BM_DrawSlot4096InThreeRuns)->Unit(benchmark::kMicrosecond);

}  // namespace
