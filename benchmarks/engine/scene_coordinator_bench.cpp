// One view's stage coordinator for a frame: 1,000 entries of 30 models (each with an
// opaque and a translucent mesh over four layers) inserted at random distances, the
// draw list built, and the whole list rendered with one shader through the headless
// device. The coordinator's own work (insert and build) is measured alone as well. The
// budget for insert, build and render is 0.3 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/bench_headless_device.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/model/scene_coordinator.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/engine/m1g_builder.h"
#include "tools/shader_assembler.h"

namespace {

// Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "text" + std::string.
std::string LayerName(uint32_t dwLayer) {
  std::string s = "L";
  s += std::to_string(dwLayer);
  return s;
}

using zeb2::CDX9System;

constexpr uint32_t kModels = 30;
constexpr uint32_t kEntries = 1000;
constexpr uint32_t kLayers = 4;

using CCoordinator = zeb2::CSceneCoordinatorTemplate<zeb2::S_SG_PRIMSET_BUCKETS<zeb2::CModelObject>>;

// Starts from the one-triangle model and adds an entry to each of group 0's two lists, a for the
// opaque layer and b for the translucent one. Layers are written by name, so the strings have to
// match those Start gives the scene.
std::vector<uint8_t> BuildModel(uint32_t dwOpaqueLayer, uint32_t dwTranslucentLayer) {
  tools::M1gFile f = tools::OneTriangleModel();
  f.meshGroups[0].a.push_back(tools::M1gLayerEntry{LayerName(dwOpaqueLayer), 0, 0, {0}});
  f.meshGroups[0].b.push_back(tools::M1gLayerEntry{LayerName(dwTranslucentLayer), 0, 0, {0}});
  return tools::BuildM1g(f);
}

// Holds everything a run needs: Start builds it, Frame is called once per iteration, and Stop is
// called even when Start gave up halfway, so it tests the pointers it releases. Members point at
// each other (the objects at node, entries into entryMemory), so an instance must stay where it
// was built.
struct SBench : bench::SHeadlessDevice {
  zeb2::CScene* pScene = nullptr;
  zeb2::CSceneContext* pContext = nullptr;
  zeb2::CShaderStateManager* pManager = nullptr;
  zeb2::CStandardShader* pShader = nullptr;
  std::vector<std::unique_ptr<zeb2::CModelObject>> objects;
  S_MATRIX44 node = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  CCoordinator coordinator;
  // 65,536 elements of 8 bytes make 512 KiB, and the element type gives the block 8-byte
  // alignment.
  std::vector<uint64_t> entryMemory = std::vector<uint64_t>(64 * 1024);
  zeb2::S_SG_ENTRY_BUFFER entries;
  std::vector<float> distances;
  std::vector<uint32_t> models;

  // Stays null while Start succeeds; BM_InsertBuildAndRender relies on that to tell a failed Start
  // from a failed BeginScene.
  const char* pszFailure = nullptr;

  bool Fail(const char* psz) {
    pszFailure = psz;
    return false;
  }

  bool Start() {
    if (!StartDevice()) return Fail("no device");
    pManager = zeb2::CShaderStateManager::GetOrCreate(pDevice, nullptr);
    pScene = zeb2::CScene::Create(pDevice, 1u << 20, nullptr);
    if (pManager == nullptr || pScene == nullptr) return Fail("no state manager or scene");
    // LayerName also writes the strings in the model files, so scene and models share one
    // spelling.
    for (uint32_t i = 0; i < kLayers; ++i) pScene->SetLayerName(i, LayerName(i).c_str());
    pContext = pScene->CreateSceneContext(0x8001);
    if (pContext == nullptr) return Fail("no light environment");

    tools::SLhszLibrary lib;
    lib.aVertexPrograms.push_back(tools::AssembleShaderProgram(
        "vs_2_0\ndcl_position v0\nmov oPos, v0\n",
        {tools::ShaderFloat4("cDiff", 12), tools::ShaderFloat4("cAmb", 13)}));
    // The program outputs register c0, which is where cDiff is placed, so the diffuse colour
    // becomes the pixel colour.
    lib.aPixelPrograms.push_back(
        tools::AssembleShaderProgram("ps_2_0\nmov oC0, c0\n", {tools::ShaderFloat4("cDiff", 0)}));
    lib.aPasses.push_back({});
    const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(lib);
    zeb2::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    pShader = zeb2::LoadStandardShader(pDevice, &stream);
    if (pShader == nullptr) return Fail("no shader");
    // All four layers share this shader, so going from one layer to the next brings no different
    // shader.
    for (uint32_t i = 0; i < kLayers; ++i) pScene->SetLayerList(i, pShader);

    for (uint32_t m = 0; m < kModels; ++m) {
      // The opaque layer changes with each model and the translucent one after every fourth: model
      // 7 gets layers 3 and 1. The 16 pairs repeat from model 16 on, which again gets 0 and 0.
      const std::vector<uint8_t> file = BuildModel(m % kLayers, (m / kLayers) % kLayers);
      zeb2::CByteArrayInputStream modelStream;
      modelStream.Open(file.data(), 0, static_cast<uint32_t>(file.size()));
      zeb2::CModelData* pData = pScene->LoadModelData(&modelStream, true);
      if (pData == nullptr) return Fail("a model cannot be read");
      auto pObject = std::make_unique<zeb2::CModelObject>();
      pObject->SetResources(pData, nullptr, nullptr, nullptr);
      // All objects share the single identity matrix, so they differ only in their model data.
      pObject->pNodeMatrices = &node;
      // Gives up the reference that came from LoadModelData; from here the object keeps the data
      // alive until Stop calls ReleaseResources.
      pData->Release();
      objects.push_back(std::move(pObject));
    }
    // Each inserted model has one opaque and one translucent mesh, hence a count of 2,000 beside
    // the 1,000 insertions.
    if (!zeb2::SetupSceneCoordinatorBuffers(&coordinator, pDevice->GetDeviceAllocator(), 1024, 2 * kEntries, kEntries))
      return Fail("no coordinator buffer");
    zeb2::InitEntryBuffer(&entries, entryMemory.data(), entryMemory.size() * sizeof(uint64_t));
    // The fixed seed repeats the same distances and model choices in each run, which keeps results
    // comparable.
    std::mt19937 random(26);
    for (uint32_t i = 0; i < kEntries; ++i) {
      // The remainder runs from 0 to 9999, so dividing by 9999 gives distances from 0.0 to 1.0
      // with both ends included.
      distances.push_back(static_cast<float>(random() % 10000) / 9999.0f);
      models.push_back(static_cast<uint32_t>(random() % kModels));
    }
    return true;
  }

  // Insert and build one frame.
  bool Frame() {
    // One entry buffer serves all frames, so it is taken back before the coordinator begins on it
    // again.
    zeb2::TakeBackEntryBuffer(&entries);
    if (!zeb2::SceneCoordinatorBeginFrame(&coordinator, &entries)) return false;
    for (uint32_t i = 0; i < kEntries; ++i) {
      // With 1,000 insertions from 30 objects, the same object goes in many times per frame at
      // different distances. A refused insertion ends the frame before the draw list is built.
      if (!zeb2::SceneCoordinatorInsertModel(&coordinator, objects[models[i]].get(), distances[i], 0, nullptr))
        return false;
    }
    zeb2::SceneCoordinatorBuildDrawList(&coordinator);
    return true;
  }

  // The objects let go of their model data before the scene is released, and the device goes last
  // because the scene, shader and state manager were created with it.
  void Stop() {
    zeb2::ReleasePrimSetBuffers(&coordinator.GetPrimSet());
    for (auto& p : objects) p->ReleaseResources();
    objects.clear();
    if (pContext != nullptr) CDX9System::ReleaseResource(pContext);
    if (pScene != nullptr) CDX9System::ReleaseResource(pScene);
    if (pShader != nullptr) CDX9System::ReleaseResource(pShader);
    if (pManager != nullptr) CDX9System::ReleaseResource(pManager);
    StopDevice();
  }
};

void BM_InsertAndBuild(benchmark::State& state) {
  SBench bench;
  if (!bench.Start()) {
    state.SkipWithError(bench.pszFailure);
  } else {
    for (auto _ : state) {
      if (!bench.Frame()) {
        // SkipWithError only marks the run as failed and does not leave the loop, so the break is
        // needed.
        state.SkipWithError("an insertion was refused");
        break;
      }
      benchmark::DoNotOptimize(bench.coordinator.GetPrimSet().pRecords);
    }
  }
  bench.Stop();
}
BENCHMARK(BM_InsertAndBuild)->Unit(benchmark::kMicrosecond);

void BM_InsertBuildAndRender(benchmark::State& state) {
  SBench bench;
  // The order of the tests matters: pDevice is used only after Start has succeeded.
  if (!bench.Start() || !bench.pDevice->BeginScene(0xFF000000u, 1.0f)) {
    state.SkipWithError(bench.pszFailure != nullptr ? bench.pszFailure : "no device scene");
  } else {
    zeb2::S_CAMERA camera{};
    camera.m_fNear = 1.0f;
    camera.m_fFar = 100.0f;
    for (auto _ : state) {
      // One device scene spans all iterations, while the engine scene is begun and ended within
      // each. Frame comes first so that the draw list is complete before anything is rendered.
      if (!bench.Frame() || !bench.pScene->Begin(&camera, nullptr, bench.pContext)) {
        state.SkipWithError("a frame could not be drawn");
        break;
      }
      bench.coordinator.Render(bench.pScene);
      bench.pScene->End();
    }
    // Reached only where BeginScene succeeded, which keeps the two calls paired.
    bench.pDevice->EndScene();
  }
  bench.Stop();
}
BENCHMARK(BM_InsertBuildAndRender)->Unit(benchmark::kMicrosecond);

}  // namespace
