// Loading an actor-sized model (60-node skeleton, 2,000 vertices, 16 draw records, a
// cloth sheet) into a scene heap with heap-kept buffers, and releasing it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "tools/engine/m1g_builder.h"

namespace {

// Builds the file's description in memory. Records, palettes and layer entries refer to each other
// by index, so the list sizes here and the index arithmetic below have to change together.
tools::M1gFile ActorModel() {
  tools::M1gFile f;
  f.afBoundMax[0] = f.afBoundMax[1] = f.afBoundMax[2] = 100.0f;
  f.materials.resize(8);
  f.textureSets.resize(8);
  for (tools::M1gTextureSet& set : f.textureSets) set.items.resize(3);
  f.paramLists.resize(4);
  for (auto& list : f.paramLists) list.push_back(tools::M1gParamItem{0, 0xFFFF, 0, 0, "g_Color", std::vector<uint8_t>(16)});
  f.vertexBuffers.push_back(tools::M1gVertexBuffer{32, 0, std::vector<uint8_t>(2000 * 32)});
  f.vertexBuffers.push_back(tools::M1gVertexBuffer{16, 0, std::vector<uint8_t>(2000 * 16)});
  tools::M1gDeclaration decl;
  decl.buffers = {0, 1};
  // The first number picks the buffer and the second is the byte offset in its vertex: 0, 12 and
  // 24 within 32 bytes, 0 and 4 within 16.
  decl.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}, {1, 0, 13, 0, 1, 0}, {1, 4, 3, 0, 2, 0}};
  f.declarations.push_back(decl);
  for (uint32_t p = 0; p < 16; ++p) {
    std::vector<zeb2::S_M1G_PALETTE_ITEM> palette;
    for (int32_t i = 0; i < 40; ++i) palette.push_back({i, i, (i + 1) % 60});
    f.palettes.push_back(palette);
  }
  std::vector<uint32_t> indices(6000);
  // Runs through the 2,000 vertices three times, so no index passes the end of the vertex buffers.
  for (uint32_t i = 0; i < indices.size(); ++i) indices[i] = i % 2000;
  f.indexBuffers.push_back(tools::M1gIndexBuffer{16, 0, indices});
  tools::M1gMeshGroup group;
  for (uint32_t r = 0; r < 16; ++r) {
    tools::M1gDrawRecord record;
    // Each record has a palette of its own, while r % 8 and r % 4 share out the 8 materials and
    // texture sets and the 4 parameter lists.
    record.rec = zeb2::S_M1G_DRAW_RECORD{1, 0, r, r % 8, 0, r % 4, r % 8, 0, 0};
    // The 16 records split the 6,000 indices evenly: record 15 starts at 5,625 and its 375 indices
    // end exactly at 6,000.
    record.calls.push_back(zeb2::S_M1G_DRAW_CALL{3, 0, 2000, r * 375, 375});
    f.drawRecords.push_back(record);
    (r < 12 ? group.a : group.b).push_back(tools::M1gLayerEntry{"STD", 0, 0, {r}});
  }
  f.meshGroups.push_back(group);
  f.bindMatrices.resize(60);
  tools::M1gSkeleton skeleton;
  for (int32_t n = 0; n < 60; ++n) {
    // Every node hangs under the one before it, a single chain 60 deep; node 0 gets -1 and is the
    // root.
    skeleton.restPoses.push_back(tools::M1gRestPose(n - 1, 0.0f, 1.0f, 0.0f));
    skeleton.boneMap.push_back(static_cast<int16_t>(n));
  }
  f.skeletons.push_back(skeleton);
  f.sheets.push_back(tools::MakeM1gSheetGrid(10, 10, 2.0f, 1, 0));
  return f;
}

void BM_LoadModel(benchmark::State& state) {
  const std::vector<uint8_t> abyFile = tools::BuildM1g(ActorModel());
  std::vector<uint8_t> region(8u << 20);
  zeb2::CMemoryAllocator allocator;
  allocator.Initialize(region.data(), region.size(), 4, 4, 16);
  zeb2::CScene* pScene = zeb2::CScene::Create(nullptr, 4u << 20, &allocator);
  if (pScene == nullptr) {
    state.SkipWithError("no scene");
    return;
  }
  // The same name that the layer entries in ActorModel carry.
  pScene->SetLayerName(0, "STD");
  for (auto _ : state) {
    // A new stream each pass, so every load reads from the first byte.
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    zeb2::CModelData* pData = pScene->LoadModelData(&stream, false);
    if (pData == nullptr) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(pData);
    // Part of the timed work, and needed: without it each pass would leave another model in the
    // fixed 8 MiB region.
    pData->Release();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(abyFile.size()));
  // The scene goes before the heap it was created on is detached; the region vector outlives both.
  pScene->Release();
  allocator.Detach();
}
BENCHMARK(BM_LoadModel);

}  // namespace
