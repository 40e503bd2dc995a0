// The ground's patch builder: a patch's lists at the finest level when its level
// changes (budget 20 µs), the window strips of the 25 patches around the camera
// (budget 0.5 ms), and loading and building a battle-sized ground (budget 200 ms).
// The ground's per-frame work: the height and plane queries (40 ns each), the segment
// query (3 µs), culling and level of detail of a view (20 µs; 0.5 ms when the camera
// enters a new cell of the detail window) and the ground's draw (0.4 ms of CPU).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "benchmarks/bench_headless_device.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/render/texture_file.h"
#include "engine/scene/material_shader_table.h"
#include "engine/scene/scene.h"
#include "tools/engine/gt1g_writer.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/sample/stage/sample_stage_shaders.h"
#include "tools/engine/sdf_builder.h"
#include "view/terrain/landscape.h"
#include "view/terrain/landscape_patch_indices.h"
#include "view/terrain/landscape_shader.h"

namespace {

// 321 × 321 vertices in 33-vertex patches with hills, two texture groups, split cells
// and a few holes.
std::vector<uint8_t> BuildGround(uint32_t dwMode) {
  tools::SdfGround g;
  g.dwMode = dwMode;
  g.nCellsX = 320;
  g.nCellsZ = 320;
  g.nPatchVerts = 33;
  g.nLevels = 5;
  g.aLayers = {tools::SdfLayer{500.0f, 500.0f}, tools::SdfLayer{800.0f, 800.0f}, tools::SdfLayer{900.0f, 900.0f},
               tools::SdfLayer{1200.0f, 1200.0f}};
  g.awHeights.resize(static_cast<size_t>(g.VertsX() * g.VertsZ()));
  for (int32_t z = 0; z < g.VertsZ(); ++z) {
    for (int32_t x = 0; x < g.VertsX(); ++x) {
      const double h =
          900.0 + 400.0 * std::sin(x * 0.045) * std::cos(z * 0.031) + 150.0 * std::sin(x * 0.21 + z * 0.13);
      g.awHeights[static_cast<size_t>(z * g.VertsX() + x)] = static_cast<uint16_t>(h);
    }
  }
  g.awCellWords.resize(320 * 320);
  for (int32_t z = 0; z < 320; ++z) {
    for (int32_t x = 0; x < 320; ++x) {
      uint16_t w = tools::kSdfCellDrawn | tools::SdfLayerBit(0, (x / 7 + z / 5) % 3);
      if ((x + z) % 9 < 3) w |= tools::SdfLayerBit(1, 0);
      if ((x * 13 + z * 7) % 211 == 0) w &= static_cast<uint16_t>(~tools::kSdfCellDrawn);
      if ((x * 5 + z * 11) % 127 == 0) w |= tools::SdfSpecialCode(2);
      g.awCellWords[static_cast<size_t>(z * 320 + x)] = w;
    }
  }
  for (int32_t p = 0; p < 100; ++p) g.aTiles.push_back({0, 1, 2, 3});
  return tools::BuildSdfFile(g);
}

// The device, the game heap and its engine allocator.
class CGroundBench {
 public:
  CGroundBench() {
    m_Device.StartDevice();
    m_pRegion = std::aligned_alloc(4096, kRegionSize);
    m_pEngineBlock = std::aligned_alloc(4096, CGameHeap::kEngineHeapBlockSize + 4084);
    GetGameHeap().LayRegion(m_pRegion, kRegionSize);
    GetGameHeap().InitEngineAllocator(m_pEngineBlock);
  }
  ~CGroundBench() {
    Terrain::Landscape::Delete(m_pGround);
    GetGameHeap().ReleaseEngineAllocator();
    GetGameHeap().ForgetRegion();
    std::free(m_pEngineBlock);
    std::free(m_pRegion);
    m_Device.StopDevice();
  }
  zeb2::CDX9GraphicsDevice* Device() const { return m_Device.pDevice; }

  // Loads and builds a ground; null when it could not be loaded.
  Terrain::Landscape* Load(const std::vector<uint8_t>& abyFile, bool bClearMarks = true) {
    Terrain::Landscape* pLand = Terrain::Landscape::Create();
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    if (pLand == nullptr || !pLand->LoadSdf(&stream, m_Device.pDevice)) {
      Terrain::Landscape::Delete(pLand);
      return nullptr;
    }
    if (bClearMarks) pLand->ClearPatchMarks();
    pLand->BuildPatchBuffers();
    pLand->ResetPatchState();
    return pLand;
  }
  // The benchmark's ground (BuildGround's of the mode), kept until the end; null, with
  // the run marked skipped, when it could not be loaded.
  Terrain::Landscape* Ground(benchmark::State& state, uint32_t dwMode, bool bClearMarks = true) {
    m_pGround = Load(BuildGround(dwMode), bClearMarks);
    if (m_pGround == nullptr) state.SkipWithError("the ground did not load");
    return m_pGround;
  }

 private:
  static constexpr size_t kRegionSize = 64u << 20;
  bench::SHeadlessDevice m_Device;
  void* m_pRegion = nullptr;
  void* m_pEngineBlock = nullptr;
  Terrain::Landscape* m_pGround = nullptr;
};

// The lists of a patch fully detailed at its finest level (its mark still set), in
// every group that has triangles, alternating streams as level changes do.
void BM_RebuildPatchIndexListsFinest(benchmark::State& state) {
  CGroundBench bench;
  Terrain::Landscape* pLand = bench.Ground(state, 1, false);
  if (pLand == nullptr) return;
  Terrain::S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(4, 5);
  const int32_t nLevel = pLand->m_nLevels - 1;
  for (auto _ : state) {
    Terrain::RebuildPatchIndexLists(pPatch, 4 * 32, 5 * 32, nLevel);
    benchmark::DoNotOptimize(pPatch->m_nGroupIndexCount[0]);
  }
  state.counters["indices"] = static_cast<double>(pPatch->m_nGroupIndexCount[0] + pPatch->m_nGroupIndexCount[1]);
}
BENCHMARK(BM_RebuildPatchIndexListsFinest)->Unit(benchmark::kMicrosecond);

// One window computation's strips: 5 × 5 patches around the camera, each with the cells
// of the 61 × 61 detail window that fall in it.
void BM_BuildWindowStrips25(benchmark::State& state) {
  CGroundBench bench;
  Terrain::Landscape* pLand = bench.Ground(state, 0);
  if (pLand == nullptr) return;
  const int32_t kx = 160;
  const int32_t kz = 160;
  for (auto _ : state) {
    pLand->m_nLastSlot = -1;
    pLand->m_nBufferSel = 1 - pLand->m_nBufferSel;
    for (int32_t r = 3; r <= 7; ++r) {
      for (int32_t c = 3; c <= 7; ++c) {
        const int32_t x0 = c * 32;
        const int32_t z0 = r * 32;
        Terrain::BuildWindowStrips(pLand->GetPatch(c, r), pLand->m_nLevels - 1, x0, z0,
                                   std::max(kz - 30, z0), std::max(kx - 30, x0), std::min(kz + 30, z0 + 32),
                                   std::min(kx + 30, x0 + 32));
      }
    }
    benchmark::DoNotOptimize(pLand->m_nSharedIndexCount[12][0]);
  }
}
BENCHMARK(BM_BuildWindowStrips25)->Unit(benchmark::kMicrosecond);

// The near ground's creation on the job, without the hand-over waits: load the file,
// clear the marks, build the patch buffers, then release it all.
void BM_LoadAndBuildBattleGround(benchmark::State& state) {
  CGroundBench bench;
  const std::vector<uint8_t> abyFile = BuildGround(0);
  for (auto _ : state) {
    Terrain::Landscape* pLand = bench.Load(abyFile);
    if (pLand == nullptr) {
      state.SkipWithError("the ground did not load");
      return;
    }
    benchmark::DoNotOptimize(pLand->m_ppPatches);
    Terrain::Landscape::Delete(pLand);
  }
  state.counters["file bytes"] = static_cast<double>(abyFile.size());
}
BENCHMARK(BM_LoadAndBuildBattleGround)->Unit(benchmark::kMillisecond);

// Points spread over the ground, visited in turn so the queries see changing cells.
std::vector<S_VECTOR4> QueryPoints(const Terrain::Landscape& land) {
  std::vector<S_VECTOR4> points;
  const float fSpanX = land.m_fCellSize * static_cast<float>(land.m_nCellsX);
  const float fSpanZ = land.m_fCellSize * static_cast<float>(land.m_nCellsZ);
  for (int32_t i = 0; i < 1024; ++i) {
    const float fx = static_cast<float>((i * 7919) % 1024) / 1024.0f;
    const float fz = static_cast<float>((i * 104729) % 1021) / 1021.0f;
    points.push_back(S_VECTOR4{fx * fSpanX, 0.0f, fz * fSpanZ, 1.0f});
  }
  return points;
}

void BM_GetHeightAt(benchmark::State& state) {
  CGroundBench bench;
  Terrain::Landscape* pLand = bench.Ground(state, 1);
  if (pLand == nullptr) return;
  const std::vector<S_VECTOR4> points = QueryPoints(*pLand);
  size_t i = 0;
  for (auto _ : state) {
    float fHeight = 0.0f;
    benchmark::DoNotOptimize(pLand->GetHeightAt(points[i++ & 1023u], &fHeight));
    benchmark::DoNotOptimize(fHeight);
  }
}
BENCHMARK(BM_GetHeightAt);

void BM_GetGroundPlane(benchmark::State& state) {
  CGroundBench bench;
  Terrain::Landscape* pLand = bench.Ground(state, 1);
  if (pLand == nullptr) return;
  const std::vector<S_VECTOR4> points = QueryPoints(*pLand);
  size_t i = 0;
  for (auto _ : state) {
    float fHeight = 0.0f;
    S_VECTOR4 vNormal{};
    benchmark::DoNotOptimize(pLand->GetGroundPlane(points[i++ & 1023u], &fHeight, &vNormal));
    benchmark::DoNotOptimize(vNormal);
  }
}
BENCHMARK(BM_GetGroundPlane);

// Slanted segments of about ten cells from above the hills down into the ground, the
// patches at their finest level.
void BM_IntersectSegmentWithLandscape(benchmark::State& state) {
  CGroundBench bench;
  Terrain::Landscape* pLand = bench.Ground(state, 1, false);
  if (pLand == nullptr) return;
  std::vector<S_VECTOR4> points = QueryPoints(*pLand);
  // Room for the segment's run before the far edge.
  const float fLimit = pLand->m_fCellSize * static_cast<float>(pLand->m_nCellsX) - 2000.0f;
  for (S_VECTOR4& p : points) {
    p.x = std::min(p.x, fLimit);
    p.z = std::min(p.z, fLimit);
  }
  size_t i = 0;
  int64_t nHits = 0;
  for (auto _ : state) {
    const S_VECTOR4& a = points[i++ & 1023u];
    const S_VECTOR4 vStart{a.x, 2000.0f, a.z, 1.0f};
    const S_VECTOR4 vEnd{a.x + 1800.0f, 0.0f, a.z + 1500.0f, 1.0f};
    S_VECTOR4 vPoint{}, vNormal{};
    nHits += pLand->IntersectSegmentWithLandscape(vStart, vEnd, &vPoint, &vNormal) ? 1 : 0;
    benchmark::DoNotOptimize(vPoint);
  }
  const auto nIterations = std::max<int64_t>(1, static_cast<int64_t>(state.iterations()));
  state.counters["hit share"] = static_cast<double>(nHits) / static_cast<double>(nIterations);
}
BENCHMARK(BM_IntersectSegmentWithLandscape);

// A view looking along +z from the camera: the ground plane's half-space in front, two
// side planes 45° off, a far plane 60,000 ahead and two loose height planes.
struct SViewPlanes {
  S_VECTOR4 a[6];
  explicit SViewPlanes(const S_VECTOR4& e) {
    const float k = 0.70710678f;
    a[0] = S_VECTOR4{0.0f, 0.0f, 1.0f, -e.z};
    a[1] = S_VECTOR4{k, 0.0f, k, -(k * e.x + k * e.z)};
    a[2] = S_VECTOR4{-k, 0.0f, k, -(-k * e.x + k * e.z)};
    a[3] = S_VECTOR4{0.0f, 0.0f, -1.0f, e.z + 60000.0f};
    a[4] = S_VECTOR4{0.0f, 1.0f, 0.0f, 100000.0f};
    a[5] = S_VECTOR4{0.0f, -1.0f, 0.0f, 100000.0f};
  }
};

// Distance mode: a camera walking slowly over the ground; the patches whose level
// changes have their lists rebuilt as they would in play.
void BM_CullAndLodDistance(benchmark::State& state) {
  CGroundBench bench;
  Terrain::Landscape* pLand = bench.Ground(state, 1);
  if (pLand == nullptr) return;
  float fz = 5000.0f;
  for (auto _ : state) {
    fz += 5.0f;
    if (fz > 60000.0f) fz = 5000.0f;
    const S_VECTOR4 vEye{40000.0f, 1500.0f, fz, 1.0f};
    const SViewPlanes planes(vEye);
    pLand->CullPatches(planes.a, 0.0f);
    pLand->UpdatePatchLod(vEye, 1.0f, false);
    benchmark::DoNotOptimize(pLand->m_ppPatches[0]->m_nLevel);
  }
}
BENCHMARK(BM_CullAndLodDistance)->Unit(benchmark::kMicrosecond);

// Window mode: a view whose camera stays in its cell, and one that enters a new cell
// every frame (the window's strips are computed again).
void BM_CullAndLodWindow(benchmark::State& state) {
  const bool bNewCell = state.range(0) != 0;
  CGroundBench bench;
  Terrain::Landscape* pLand = bench.Ground(state, 0);
  if (pLand == nullptr) return;
  uint32_t n = 0;
  for (auto _ : state) {
    ++n;
    const float fx = 40000.0f + (bNewCell ? static_cast<float>(n & 1u) * 250.0f : static_cast<float>(n & 7u));
    const S_VECTOR4 vEye{fx, 1500.0f, 40000.0f, 1.0f};
    const SViewPlanes planes(S_VECTOR4{fx, 1500.0f, 30000.0f, 1.0f});
    pLand->CullPatches(planes.a, 0.0f);
    pLand->UpdatePatchLod(vEye, 1.0f, false);
    benchmark::DoNotOptimize(pLand->m_nCamCellX);
  }
}
BENCHMARK(BM_CullAndLodWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The near ground's draw in a scene: base, layer, shadow and skirt phases with the
// sample data's ground shaders, after the view's culling and level of detail.
void BM_DrawLandscape(benchmark::State& state) {
  CGroundBench bench;
  zeb2::CDX9GraphicsDevice* pDevice = bench.Device();
  Terrain::RegisterShadowSwitchAccessory();
  S_DEVICE_FACTS facts;
  facts.m_dwPixelShaderMajor = 3;
  GetGpuTier(facts);
  zeb2::CScene* pScene = zeb2::CScene::Create(pDevice, 1u << 20, nullptr);
  zeb2::CSceneContext* pContext = pScene != nullptr ? pScene->CreateSceneContext(0x8001) : nullptr;
  zeb2::CMaterialShaderTable table;
  Terrain::Landscape* pLand = bench.Load(BuildGround(1));
  if (pScene == nullptr || pContext == nullptr || pLand == nullptr) {
    state.SkipWithError("the scene or the ground could not be made");
    return;
  }
  table.Init(pScene);
  const uint32_t adwFile[4] = {290, 291, 292, 293};
  const uint32_t adwKind[4] = {9, 10, 11, 12};
  std::vector<std::vector<uint8_t>> libraries;
  for (uint32_t i = 0; i < 4; ++i) {
    libraries.push_back(tools::BuildLhszLibrary(tools::MakeStageShaderLibrary(adwFile[i])));
    zeb2::CByteArrayInputStream stream;
    stream.Open(libraries.back().data(), 0, static_cast<uint32_t>(libraries.back().size()));
    zeb2::CShader* pShader = Terrain::CreateLandscapeShader(pDevice, &stream);
    if (pShader == nullptr) {
      state.SkipWithError("a ground shader could not be made");
      return;
    }
    table.Bind(table.AddShader(adwKind[i], pShader));
  }
  // Four layer textures, the two groups' blend maps and the colour map.
  std::vector<zeb2::CDX9TexContext*> sets;
  for (const uint32_t n : {6u, 1u}) {
    tools::Gt1gFile file;
    for (uint32_t i = 0; i < n; ++i) {
      tools::Gt1gTexture t;
      t.dwWidthLog2 = 4;
      t.dwHeightLog2 = 4;
      t.dwLevels = 1;
      t.dwSampler = tools::Gt1gSamplerWord(0, 0, 1, 1, 2, 3);
      t.bySeed = static_cast<uint8_t>(i);
      file.aTextures.push_back(t);
    }
    const std::vector<uint8_t> bytes = tools::BuildGt1gFile(file);
    zeb2::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    sets.push_back(zeb2::LoadTextureFile(&stream, pDevice, 0));
  }
  pLand->SetTexture(sets[0]);
  pLand->SetSecondTexture(sets[1]);
  pLand->m_bBaseMap = 1;
  const S_VECTOR4 vEye{40000.0f, 1500.0f, 20000.0f, 1.0f};
  const SViewPlanes planes(vEye);
  pLand->CullPatches(planes.a, 0.0f);
  pLand->UpdatePatchLod(vEye, 1.0f, false);
  zeb2::S_CAMERA camera{};
  camera.m_fNear = 1.0f;
  camera.m_fFar = 100000.0f;
  for (auto _ : state) {
    pDevice->BeginScene(0xFF000000u, 1.0f);
    pScene->Begin(&camera, nullptr, pContext);
    pLand->Render(pScene, true);
    pScene->End();
    pDevice->EndScene();
  }
  Terrain::Landscape::Delete(pLand);
  table.Release();
  for (zeb2::CDX9TexContext* p : sets) {
    if (p != nullptr) zeb2::CDX9System::ReleaseResource(p);
  }
  zeb2::CDX9System::ReleaseResource(pContext);
  zeb2::CDX9System::ReleaseResource(pScene);
}
BENCHMARK(BM_DrawLandscape)->Unit(benchmark::kMicrosecond);

}  // namespace
