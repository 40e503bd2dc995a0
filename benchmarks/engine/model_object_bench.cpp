// One actor's per-frame model work on a 60-node skeleton: applying a motion (60 tracks
// of quaternion rotation and position, 30 cubic keys per curve) to the node matrices,
// and the hierarchy with the palette output (60 palette matrices over four layer
// entries). The budget for hierarchy and palette is about 15 microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/motion/model_animation.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tools/engine/a1g_builder.h"
#include "tools/engine/m1g_builder.h"

namespace {

constexpr uint32_t kModelNodes = 60;
constexpr uint32_t kModelKeys = 30;
// Has to divide kModelNodes evenly, as each entry takes 60 / 4 = 15 nodes; a remainder would leave
// the last nodes out of the palettes.
constexpr uint32_t kEntries = 4;
constexpr size_t kModelRegionSize = 8u << 20;

// A tree of 60 nodes (node i under (i - 1) / 2), each bone its own node; four layer
// entries of two draw records, each record's palette binding 15 nodes through bind
// matrices.
std::vector<uint8_t> BuildModel() {
  tools::M1gFile f;
  f.vertexBuffers.push_back(tools::M1gVertexBuffer{16, 0, std::vector<uint8_t>(64, 0)});
  tools::M1gDeclaration decl;
  decl.buffers = {0};
  decl.elements.push_back(zeb2::S_DX9_VERTEX_ELEMENT{0, 0, 2, 0, 0, 0});
  f.declarations.push_back(decl);
  f.indexBuffers.push_back(tools::M1gIndexBuffer{16, 0, {0, 1, 2}});
  f.materials.push_back(zeb2::S_MODEL_MATERIAL{});
  tools::M1gMeshGroup group;
  for (uint32_t e = 0; e < kEntries; ++e) {
    std::vector<zeb2::S_M1G_PALETTE_ITEM> palette;
    for (uint32_t k = 0; k < kModelNodes / kEntries; ++k) {
      // Entry e takes a run of 15 nodes: entry 2, item 4 is node 2 x 15 + 4 = 34.
      const int32_t nNode = static_cast<int32_t>(e * (kModelNodes / kEntries) + k);
      // The middle value is 1 for node 0 and 0 for the rest, so it differs from the node's own
      // number in every item.
      palette.push_back({nNode, nNode == 0 ? 1 : 0, nNode});
    }
    f.palettes.push_back(palette);
    zeb2::S_M1G_DRAW_RECORD r{};
    r.dwFlags = zeb2::kDrawFlagOwnMaterial;
    r.dwPalette = e;
    // The file holds no parameter lists and no texture sets, so both indices say "none".
    r.dwParamList = zeb2::kModelNoIndex;
    r.dwTextureSet = zeb2::kModelNoIndex;
    // Read before the push, when the size is still the index the new record will get.
    const uint32_t dwRecord = static_cast<uint32_t>(f.drawRecords.size());
    f.drawRecords.push_back(tools::M1gDrawRecord{r, {zeb2::S_M1G_DRAW_CALL{3, 0, 3, 0, 3}}});
    // The entry names the same record twice, which gives two records an entry with only four
    // palettes in the file.
    group.a.push_back(tools::M1gLayerEntry{"STD", 0, 0, {dwRecord, dwRecord}});
  }
  f.meshGroups.push_back(group);
  tools::M1gSkeleton skeleton;
  for (uint32_t i = 0; i < kModelNodes; ++i) {
    skeleton.boneMap.push_back(static_cast<int16_t>(i));
    // The root is tested first because i is unsigned and 0 - 1 would wrap to a huge parent. Nodes
    // 5 and 6 both get parent 2, and node 59 reaches the root in five steps (29, 14, 6, 2, 0).
    const int32_t nParent = i == 0 ? -1 : static_cast<int32_t>((i - 1) / 2);
    skeleton.restPoses.push_back(tools::M1gRestPose(nParent, 1.0f, 0.5f * (i % 3), 0.25f));
    S_MATRIX44 bind{};
    for (int k = 0; k < 16; ++k) bind.m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    // A different shift along x for each node, so no two bind matrices are equal.
    bind.m[12] = -static_cast<float>(i);
    f.bindMatrices.push_back(bind);
  }
  f.skeletons.push_back(skeleton);
  return tools::BuildM1g(f);
}

std::vector<uint8_t> BuildMotion() {
  tools::A1gEntry entry;
  for (uint32_t n = 0; n < kModelNodes; ++n) {
    tools::A1gTrack track;
    track.dwKind = zeb2::kMotionTrackQuatPos;
    // The model's bone map sends bone n to node n, so track n drives node n.
    track.dwBone = n;
    for (int32_t c = 0; c < tools::A1gCurveCount(track.dwKind); ++c) {
      tools::A1gCurve curve;
      for (uint32_t k = 0; k < kModelKeys; ++k) {
        const float f = 0.01f * static_cast<float>(n + c + k);
        // Node 2, curve 1, key 4 gives f = 0.07 and a last value of 5 / 30. That last value climbs
        // from 1 / 30 to 1, the motion's length. Curve 3 keeps its fourth number at 1.
        curve.aKeys.push_back(tools::A1gKey{f, -f, 0.5f * f, c == 3 ? 1.0f : f, static_cast<float>(k + 1) / kModelKeys});
      }
      track.aCurves.push_back(curve);
    }
    entry.aTracks.push_back(track);
  }
  tools::A1gFile file;
  file.byFlags = 0x20;
  file.fLength = 1.0f;
  file.aEntries = {entry};
  return tools::BuildA1gFile(file);
}

// The scene, the model and motion loaded into it, and one model object over them.
class ActorFixture {
 public:
  // aligned_alloc wants a size that is a multiple of the alignment, which 8 MiB is of 64. The
  // palette takes 12 floats a node, 720 in all.
  ActorFixture() : m_pRegion(std::aligned_alloc(64, kModelRegionSize)), m_aNodes(kModelNodes), m_afPalette(12 * kModelNodes) {
    m_Allocator.Initialize(m_pRegion, kModelRegionSize, 4, 4, 16);
    m_pScene = zeb2::CScene::Create(nullptr, 4u << 20, &m_Allocator);
    // Leaves model and motion null, so Ready reports the failure.
    if (m_pScene == nullptr) return;
    m_pScene->SetLayerName(0, "STD");
    const std::vector<uint8_t> abyModel = BuildModel();
    zeb2::CByteArrayInputStream model;
    model.Open(abyModel.data(), 0, static_cast<uint32_t>(abyModel.size()));
    m_pModel = m_pScene->LoadModelData(&model, false);
    const std::vector<uint8_t> abyMotion = BuildMotion();
    zeb2::CByteArrayInputStream motion;
    motion.Open(abyMotion.data(), 0, static_cast<uint32_t>(abyMotion.size()));
    m_pMotion = m_pScene->LoadMotionData(&motion);
    m_Object.pModelData = m_pModel;
    m_Object.pNodeMatrices = m_aNodes.data();
    m_Object.pPaletteOutput = m_afPalette.data();
    m_World = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 5, 1}};
  }
  // Undoes the constructor backwards: loaded data, then the scene, then the heap, then the memory
  // under it. The null tests cover a constructor that stopped early.
  ~ActorFixture() {
    if (m_pMotion != nullptr) m_pMotion->Release();
    if (m_pModel != nullptr) m_pModel->Release();
    if (m_pScene != nullptr) m_pScene->Release();
    m_Allocator.Detach();
    std::free(m_pRegion);
  }
  bool Ready() const { return m_pModel != nullptr && m_pMotion != nullptr; }

  void* m_pRegion;
  zeb2::CMemoryAllocator m_Allocator;
  zeb2::CScene* m_pScene = nullptr;
  zeb2::CModelData* m_pModel = nullptr;
  zeb2::CMotionData* m_pMotion = nullptr;
  std::vector<S_MATRIX44> m_aNodes;
  std::vector<float> m_afPalette;
  // Points into m_aNodes and m_afPalette, so neither may be resized, and a copied fixture would
  // still point at the first one's storage.
  zeb2::S_MODEL_OBJECT m_Object;
  S_MATRIX44 m_World{};
};

void BM_ApplyMotion60Nodes(benchmark::State& state) {
  ActorFixture actor;
  if (!actor.Ready()) {
    state.SkipWithError("model or motion not loaded");
    return;
  }
  float fTime = 0.0f;
  for (auto _ : state) {
    zeb2::ApplyMotion(&actor.m_Object, actor.m_pMotion, fTime, 0);
    benchmark::DoNotOptimize(actor.m_aNodes.data());
    // Steps at about 60 frames a second. The times run from 0 to 60 x 0.0167 = 1.002, just past
    // the motion's length, then start again at 0, so the passes cover all the keys.
    fTime = fTime >= 0.99f ? 0.0f : fTime + 0.0167f;
  }
}
BENCHMARK(BM_ApplyMotion60Nodes);

void BM_HierarchyAndPalette60Nodes(benchmark::State& state) {
  ActorFixture actor;
  if (!actor.Ready()) {
    state.SkipWithError("model or motion not loaded");
    return;
  }
  zeb2::ApplyMotion(&actor.m_Object, actor.m_pMotion, 0.5f, 0);
  // Saved because the hierarchy pass works on the node matrices in place; without restoring them,
  // each pass would start from the previous one's results.
  const std::vector<S_MATRIX44> local = actor.m_aNodes;
  for (auto _ : state) {
    // The local matrices a motion leaves (a copy of 3.8 KB, timed with the rest).
    std::copy(local.begin(), local.end(), actor.m_aNodes.begin());
    // Has to come before ComputeNodeMatrices, which builds the palette from the node matrices this
    // leaves.
    actor.m_Object.UpdateHierarchy(&actor.m_World);
    actor.m_Object.ComputeNodeMatrices();
    benchmark::DoNotOptimize(actor.m_afPalette.data());
  }
}
BENCHMARK(BM_HierarchyAndPalette60Nodes);

}  // namespace
