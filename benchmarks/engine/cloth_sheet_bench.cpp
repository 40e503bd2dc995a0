// One frame of a 16 × 16 cloth sheet at 120 sub-steps per second (two sub-steps of a
// 1/60 s frame) with two collision shapes, a sphere and a cylinder, while the model
// sways so the cloth keeps moving against them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/cloth/cloth_object.h"
#include "engine/scene/cloth/cloth_sheet.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/scene.h"
#include "tests/engine/scene/cloth/cloth_sheet_model.h"
#include "tools/engine/m1g_builder.h"

namespace {

constexpr size_t kSheetRegionSize = 8u << 20;
using zeb2::kIdentity;

// Root node 0 and node 1 beneath it; the sheet hangs from node 0 with its top row
// pinned; a sphere on node 1 and a cylinder on node 0 lie across its fall.
std::vector<uint8_t> BuildModel() {
  using namespace zeb2::cloth_sheet_test;
  SheetModel m;
  m.dwColumns = 16;
  m.dwRows = 16;
  m.fSpacing = 4.0f;
  m.ownShapes = {Shape(0, 1, 20, -25, 4, 8), Shape(1, 0, 30, -45, -2, 3, 40)};
  tools::M1gSheet sheet = MakeSheet(m);
  sheet.rec.wSubStepMultiplier = 2;
  return tools::BuildM1g(SheetModelFile(m, sheet));
}

class SheetFixture {
 public:
  SheetFixture() : m_pRegion(std::aligned_alloc(64, kSheetRegionSize)) {
    m_Allocator.Initialize(m_pRegion, kSheetRegionSize, 4, 4, 16);
    m_pScene = zeb2::CScene::Create(nullptr, 4u << 20, &m_Allocator);
    if (m_pScene == nullptr) return;
    const std::vector<uint8_t> abyModel = BuildModel();
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyModel.data(), 0, static_cast<uint32_t>(abyModel.size()));
    m_pModel = m_pScene->LoadModelData(&stream, false);
    if (m_pModel == nullptr) return;
    m_Object.SetModelData(m_pModel);
    m_Object.pNodeMatrices = m_aNodes;
    m_Buffer.pAllocator = &m_Allocator;
    m_Handle.pAllocator = &m_Allocator;
    m_Handle.pBuffer = &m_Buffer;
    Pose(0);
    m_pSheet = zeb2::CClothObject::Create(&m_Handle, &m_pModel->m_Cloth.pSheets[0], m_pModel, &m_Object, nullptr, 0,
                                          true);
  }
  ~SheetFixture() {
    if (m_pSheet != nullptr) m_pSheet->Release();
    m_Object.SetModelData(nullptr);
    if (m_pModel != nullptr) m_pModel->Release();
    if (m_Buffer.pBlock != nullptr) m_Allocator.Free(m_Buffer.pBlock);
    if (m_pScene != nullptr) m_pScene->Release();
    m_Allocator.Detach();
    std::free(m_pRegion);
  }
  bool Ready() const { return m_pSheet != nullptr; }

  // The model swaying about its vertical axis and side to side.
  void Pose(int nFrame) {
    const float a = 0.4f * std::sin(0.05f * static_cast<float>(nFrame));
    const float c = std::cos(a);
    const float s = std::sin(a);
    const S_MATRIX44 root = {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 10.0f * s, 0, 0, 1}};
    m_Object.ResetToBindPose();
    m_Object.UpdateHierarchy(&root);
  }

  void* m_pRegion;
  zeb2::CMemoryAllocator m_Allocator;
  zeb2::CScene* m_pScene = nullptr;
  zeb2::CModelData* m_pModel = nullptr;
  zeb2::CModelObject m_Object;
  S_MATRIX44 m_aNodes[2] = {kIdentity, kIdentity};
  zeb2::S_CLOTH_WORK_BUFFER m_Buffer;
  zeb2::S_CLOTH_WORK_BUFFER_HANDLE m_Handle;
  zeb2::CClothObject* m_pSheet = nullptr;
};

void BM_ClothSheet16x16TwoShapesRate120(benchmark::State& state) {
  SheetFixture fixture;
  if (!fixture.Ready()) {
    state.SkipWithError("sheet not built");
    return;
  }
  int nFrame = 0;
  for (auto _ : state) {
    fixture.Pose(nFrame++);
    fixture.m_pSheet->PushInput(fixture.m_Object);
    fixture.m_pSheet->FlipFrame(1);
    fixture.m_pSheet->Step(1.0f / 60.0f, fixture.m_pSheet->AcquireInput());
    benchmark::DoNotOptimize(fixture.m_pSheet->GetPositions());
  }
}
BENCHMARK(BM_ClothSheet16x16TwoShapesRate120);

}  // namespace
