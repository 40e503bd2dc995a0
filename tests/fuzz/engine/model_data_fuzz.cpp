// Model files ("_M1G") as the scene loads them: with heap buffers and with device
// buffers, then every table a model object reads walked through its pointers (node
// sets, mesh groups and their layer entries, draw records and calls, palettes, bone
// maps, collision sets, parameter lists, vertex and index data). The model is released
// and the scene heap and the device must be as before.
#include <cstddef>
#include <cstdint>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// One scene, made once in LLVMFuzzerInitialize, serves every input, and each input is loaded into
// it twice: first with device buffers off, then on. A model that loads goes through WalkModel,
// which follows its counts and pointers so that a wrong one turns into a real memory access or a
// failed check, and is then released. The heap figures and the resource mark taken before the
// first load are the baseline for both passes, so a leak shows up at the pass that caused it.
constexpr uint32_t kSceneHeapSize = 1u << 20;

zeb2::CScene* g_pScene = nullptr;

void WalkModel(const zeb2::CModelData& model) {
  // Being volatile, the sink forces the compiler to keep reads whose values nobody uses.
  volatile uint64_t qwSink = 0;
  for (uint32_t s = 0; s < model.GetNodeSetCount(); ++s) {
    const zeb2::S_MODEL_SKELETON* pSkeleton = model.GetNodeSet(s);
    if (pSkeleton == nullptr) continue;
    for (uint32_t b = 0; b < pSkeleton->wBoneMapLength; ++b) qwSink = qwSink + pSkeleton->pnBoneMap[b];
    for (uint32_t p = 0; p < pSkeleton->wPartCount; ++p) qwSink = qwSink + pSkeleton->pwPartSizes[p];
    for (uint32_t n = 0; n < pSkeleton->wNodeCount; ++n) qwSink = qwSink + pSkeleton->pRestPoses[n].nParent;
  }
  // There is no group count here: the loop ends at the first index for which GetGroup returns
  // null.
  for (uint32_t g = 0; const zeb2::S_MODEL_MESH_GROUP* pGroup = model.GetGroup(g); ++g) {
    // Both counts index the one pEntries array: with dwACount 2 and dwBCount 3, entries 0 to 4 are
    // walked.
    for (uint32_t e = 0; e < pGroup->dwACount + pGroup->dwBCount; ++e) {
      const zeb2::S_MODEL_LAYER_ENTRY& entry = pGroup->pEntries[e];
      for (uint32_t r = 0; r < entry.dwCount; ++r) {
        const uint32_t dwRecord = entry.pdwDrawRecords[r];
        // This has to come before the indexing below, because the entry stores a plain number, not
        // a pointer.
        fuzz::Require(dwRecord < model.m_DrawRecords.dwCount, "a layer entry names a draw record that is missing");
        const zeb2::S_MODEL_DRAW_RECORD& record = model.m_DrawRecords[dwRecord];
        for (uint32_t c = 0; c < record.rec.dwCallCount; ++c) qwSink = qwSink + record.pCalls[c].dwStartIndex;
      }
    }
  }
  for (const zeb2::S_MODEL_PALETTE& palette : model.m_Palettes) {
    for (uint32_t i = 0; i < palette.dwCount; ++i) qwSink = qwSink + palette.pItems[i].nNode;
  }
  for (const zeb2::S_MODEL_LOCATOR_ENTRY& locators : model.m_Locators) {
    for (uint32_t i = 0; i < locators.dwCount; ++i) qwSink = qwSink + locators.pRecords[i].dwNode;
  }
  for (const auto& list : model.m_ParamLists) {
    for (const zeb2::S_MODEL_PARAM_ITEM& item : list) {
      // Only the last byte is read, which is enough to show that the value's far end is in memory:
      // a size of 12 reads byte 11. A size of 0 is skipped because subtracting 1 would wrap.
      if (item.pValue != nullptr && item.dwValueSize != 0) {
        qwSink = qwSink + static_cast<const uint8_t*>(item.pValue)[item.dwValueSize - 1];
      }
      if (item.pszName != nullptr) qwSink = qwSink + item.pszName[0];
    }
  }
  for (const zeb2::S_MODEL_VERTEX_BUFFER& buffer : model.m_VertexBuffers) {
    if (buffer.pHeap != nullptr && buffer.pHeap->dwSize != 0) {
      qwSink = qwSink + buffer.pHeap->GetData()[buffer.pHeap->dwSize - 1];
    }
  }
  for (const zeb2::S_MODEL_INDEX_BUFFER& buffer : model.m_IndexBuffers) {
    if (buffer.pHeap != nullptr && buffer.pHeap->dwSize != 0) {
      qwSink = qwSink + buffer.pHeap->GetData()[buffer.pHeap->dwSize - 1];
    }
  }
  for (const zeb2::S_MODEL_DECLARATION& declaration : model.m_Declarations) {
    // The declaration refers to its buffers by index, so the range is checked instead of reading
    // through them.
    for (uint32_t i = 0; i < declaration.dwBufferCount; ++i) {
      fuzz::Require(declaration.pdwBuffers[i] < model.m_VertexBuffers.dwCount,
                    "a declaration names a vertex buffer that is missing");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zeb2::CDX9GraphicsDevice* pDevice = fuzz::UseDevice();
  g_pScene = zeb2::CScene::Create(pDevice, kSceneHeapSize, nullptr);
  fuzz::Require(g_pScene != nullptr, "scene not created");
  // The layers the game's models draw on.
  g_pScene->SetLayerName(0, "STD");
  g_pScene->SetLayerName(4, "CSTD");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  const uint32_t dwHeapUsed = g_pScene->GetHeap()->GetUsedSize();
  const int32_t nHeapBlocks = g_pScene->GetHeap()->CountBlocks();

  for (bool bDeviceBuffers : {false, true}) {
    zeb2::CByteArrayInputStream stream;
    // Each pass opens its own stream, so the second load starts at byte 0 again.
    stream.Open(pData, 0, static_cast<uint32_t>(nSize));
    if (zeb2::CModelData* pModel = g_pScene->LoadModelData(&stream, bDeviceBuffers)) {
      WalkModel(*pModel);
      fuzz::Require(pModel->Release() == 0, "the model is still referenced");
    }
    // This also runs when the load returned null, so a refused file must give back whatever it had
    // allocated.
    fuzz::Require(g_pScene->GetHeap()->GetUsedSize() == dwHeapUsed && g_pScene->GetHeap()->CountBlocks() == nHeapBlocks,
                  "scene heap memory leaked");
    fuzz::RequireResourcesBack(mark, bDeviceBuffers ? "model with device buffers" : "model with heap buffers");
  }
  return 0;
}
