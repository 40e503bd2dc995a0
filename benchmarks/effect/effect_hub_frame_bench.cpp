// The effect hub's battle frame with 48 running instances of the sample pack and 40
// projectile records placed on their projectiles every frame: on the
// main thread alone (the update, the view's submission and the slot's build as the
// registration ends), and with both effect workers (the main thread's part: the update
// and the submission posted, the frame's end). A steady frame takes nothing from the
// game heap, the hub heap (which holds the particle pools' buddy heap) or the engine
// allocator: their counts at frame 60 and frame 600 are reported and must match.
//
// Budgets (the effect layer's 0.3 ms of the 2.1 ms battle frame): 0.25 ms a frame on one
// thread; 0.1 ms of the main thread's with the workers. The effect layer's whole share
// on one core adds a battle's action effects to the hub frame (BM_EffectLayerFrame):
// 0.3 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "actor/bullets/bullet_world.h"
#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_heap.h"
#include "effect/action_effect_world_impl.h"
#include "effect/actions/action_effect_kinds.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/actions/action_effect_world.h"
#include "effect/bullet_effect_manager.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/scene/material_shader_table.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "platform/memory.h"
#include "tools/effect/effect_pack_writer.h"
#include "view/core/view_set.h"

namespace {

constexpr size_t kFrameSystemBlockSize = 8u << 20;
constexpr size_t kFrameHeapRegionSize = size_t{64} << 20;
constexpr uint32_t kHubFrameInstances = 48;
constexpr uint32_t kHubFrameProjectiles = 40;

zeb2::CMaterialShaderTable g_FrameTable;

bool ReadHubFramePack(CEffectHub* pHub, const tools::S_EFFECT_PACK_FILES& files, bool bShaders) {
  const auto dwIndex = static_cast<uint32_t>(files.abyIndex.size());
  const auto dwData = static_cast<uint32_t>(files.abyData.size());
  return bShaders ? pHub->ReadEffectShaders(&g_FrameTable, files.abyIndex.data(), dwIndex, files.abyData.data(), dwData)
                  : pHub->ReadEffectDefinitions(files.abyIndex.data(), dwIndex, files.abyData.data(), dwData);
}

// The engine, a headless device, the game heap over a reservation block, the battle's
// view set, and the hub with the sample pack, its shaders and display lists, 48 of its
// instances running; made once.
CEffectHub* UseBattleHub() {
  static CEffectHub* s_pHub = []() -> CEffectHub* {
    void* pBlock = std::aligned_alloc(4096, kFrameSystemBlockSize);
    zeb2::CDX9System* pSystem = zeb2::CDX9System::Create(pBlock, kFrameSystemBlockSize);
    if (!GetGameHeap().LayRegion(plat::GlobalAlloc(0, kFrameHeapRegionSize), kFrameHeapRegionSize) ||
        !GetGameHeap().InitEngineAllocator(plat::GlobalAlloc(0, CGameHeap::kEngineHeapBlockSize + 4096)))
      return nullptr;
    const plat::HWND hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
    zeb2::S_DX9_GD_CREATE_PARAM param =
        *zeb2::MakeDeviceCreateParam(hWindow, hWindow, plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
    zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::Create(nullptr, &param, pSystem);
    const zeb2::S_DX9_GD_DISPLAY_MODE mode{640, 480, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0,
                                           640, 480, 0};
    if (pDevice == nullptr || !pDevice->CreateOrResetDevice(mode, true)) return nullptr;
    CBattleViewSet* pViews = CreateBattleViewSet();
    if (pViews == nullptr || !pViews->Setup(8u << 20, false)) return nullptr;
    g_FrameTable.Init(pViews->m_pBattleScene);

    CEffectHub* pHub = CEffectHub::Create();
    const tools::S_EFFECT_PACK_FILES tables =
        tools::BuildEffectPack(tools::BuildEffectFixItems(tools::SampleEffectFixTables()));
    if (pHub == nullptr || !pHub->CreateHeap() || !pHub->CreateEffectSystem() ||
        !pHub->ReadEffectTables(tables.abyIndex.data(), static_cast<uint32_t>(tables.abyIndex.size()),
                                tables.abyData.data(), static_cast<uint32_t>(tables.abyData.size())) ||
        !ReadHubFramePack(pHub, tools::BuildEffectPack(tools::SampleEffectDefinitionItems()), false) ||
        !ReadHubFramePack(pHub, tools::BuildEffectPack(tools::SampleEffectShaderItems()), true) ||
        !pHub->CreateDisplayLists())
      return nullptr;
    pHub->ResetEffectCamera();
    // 48 instances in type order, started in front of the default camera.
    const S_VECTOR4 vAt = {0.0f, 100.0f, 400.0f, 1.0f};
    uint32_t dwRunning = 0;
    for (uint32_t t = 0; t < Effect::kEffectTypeCount && dwRunning < kHubFrameInstances; ++t) {
      for (uint32_t i = 0; i < pHub->GetInstanceCount(t) && dwRunning < kHubFrameInstances; ++i, ++dwRunning) {
        Effect::CNormalEffectObject* pInstance = pHub->GetInstances(t)[i];
        pInstance->m_dwFlags |= Effect::kNormalEffectRunning;
        pInstance->Start(vAt, 1.0f, Effect::kEffectOptionNoGroundAlign);
      }
    }
    // 40 projectiles, each with a record on one of the running types.
    static CBullet s_aBullets[kHubFrameProjectiles];
    for (uint32_t i = 0; i < kHubFrameProjectiles; ++i) {
      CBullet& bullet = s_aBullets[i];
      bullet.ResetRecord();
      bullet.m_vPos[0] = static_cast<float>(i) * 20.0f;
      bullet.m_vPos[2] = 400.0f;
      bullet.m_vAngles[0] = 0.1f * static_cast<float>(i % 7);
      bullet.m_vAngles[1] = 0.2f * static_cast<float>(i % 5);
      bullet.m_fSpin = 0.05f * static_cast<float>(i);
      for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
        if (pHub->GetInstanceCount(t) == 0) continue;
        pHub->GetProjectiles()->StartEffect(&bullet, t, 1.0f, nullptr);
        break;
      }
    }
    return pHub;
  }();
  return s_pHub;
}

// The counts a steady frame must leave as they are. (Operator new is not among them:
// the headless device's call log allocates for the records it keeps.)
struct S_HUB_FRAME_COUNTS {
  uint32_t dwGameHeapFree;
  uint32_t dwHubHeapUsed;
  uint32_t dwEngineUsed;
  bool operator==(const S_HUB_FRAME_COUNTS&) const = default;
};

S_HUB_FRAME_COUNTS TakeHubFrameCounts(CEffectHub* pHub) {
  zeb2::IMemoryAllocator* pEngine = GetGameHeap().GetEngineAllocator();
  return S_HUB_FRAME_COUNTS{GetGameHeap().GetFreeBytes(), pHub->GetHeap()->GetUsedSize(),
                        pEngine != nullptr ? pEngine->GetUsedSize() : 0};
}

// The live particles of the running instances, reported with the counts so that a
// figure can be read against the load it was measured with.
uint32_t CountHubParticles(CEffectHub* pHub) {
  uint32_t dwParticles = 0;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < pHub->GetInstanceCount(t); ++i) {
      zeb2::CEffectObject* pObject = pHub->GetInstances(t)[i]->m_pObject;
      for (uint32_t c = 0; pObject != nullptr && c < pObject->GetContainerCount(); ++c) {
        const zeb2::CEffectContainer* pContainer = pObject->GetContainer(c);
        for (int32_t e = 0; e < pContainer->GetEffectCount(); ++e) {
          uint32_t dwCount = 0;
          uint32_t dwBytes = 0;
          if (zeb2::CEffect* pEffect = pContainer->GetEffect(e)) pEffect->GetStatistics(&dwCount, &dwBytes);
          dwParticles += dwCount;
        }
      }
    }
  }
  return dwParticles;
}

// One battle frame of the hub's: its update, view 0's submission and, with the workers,
// the handed-over marks cleared as the view's draw does.
void RunHubFrame(CEffectHub* pHub) {
  pHub->Update();
  pHub->SubmitView(0);
  pHub->ClearPostedFlags();
}

void ReportHubSteadyCounts(benchmark::State& state, CEffectHub* pHub) {
  S_HUB_FRAME_COUNTS at60{};
  for (uint32_t dwFrame = 1; dwFrame <= 600; ++dwFrame) {
    RunHubFrame(pHub);
    if (dwFrame == 60) at60 = TakeHubFrameCounts(pHub);
  }
  const S_HUB_FRAME_COUNTS at600 = TakeHubFrameCounts(pHub);
  state.counters["particles"] = CountHubParticles(pHub);
  state.counters["game_heap_free_60"] = at60.dwGameHeapFree;
  state.counters["game_heap_free_600"] = at600.dwGameHeapFree;
  state.counters["hub_heap_used_60"] = at60.dwHubHeapUsed;
  state.counters["hub_heap_used_600"] = at600.dwHubHeapUsed;
  state.counters["engine_used_60"] = at60.dwEngineUsed;
  state.counters["engine_used_600"] = at600.dwEngineUsed;
  if (!(at60 == at600)) {
    static char s_szError[200];
    std::snprintf(s_szError, sizeof s_szError,
                  "a steady frame allocated: game heap free %u -> %u, hub heap %u -> %u, engine %u -> %u",
                  at60.dwGameHeapFree, at600.dwGameHeapFree, at60.dwHubHeapUsed, at600.dwHubHeapUsed,
                  at60.dwEngineUsed, at600.dwEngineUsed);
    state.SkipWithError(s_szError);
  }
}

// Budget: 0.25 ms a frame.
void BM_HubFrameOnOneThread(benchmark::State& state) {
  CEffectHub* pHub = UseBattleHub();
  if (pHub == nullptr) {
    state.SkipWithError("no hub");
    return;
  }
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
  for (auto _ : state) RunHubFrame(pHub);
  ReportHubSteadyCounts(state, pHub);
}
BENCHMARK(BM_HubFrameOnOneThread)->Unit(benchmark::kMicrosecond);

// Budget: 0.1 ms of the main thread's a frame.
void BM_HubFrameWithBothWorkers(benchmark::State& state) {
  CEffectHub* pHub = UseBattleHub();
  if (pHub == nullptr || !pHub->CreateChannels()) {
    state.SkipWithError("no hub or no channels");
    return;
  }
  pHub->SetFlags(pHub->GetFlags() | kEffectHubChannels);
  for (auto _ : state) RunHubFrame(pHub);
  ReportHubSteadyCounts(state, pHub);
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
  pHub->ReleaseChannels();
}
BENCHMARK(BM_HubFrameWithBothWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- the effect layer's whole frame ---------------------------------------------------

constexpr uint32_t kLayerOfficers = 150;
constexpr uint32_t kLayerNodes = 96;

// The body every officer's effects hang on: node n stands n units above the origin of
// its owner, which the attachment's matrix row carries.
class CLayerBody final : public zeb2::IModelAttachment {
 public:
  void GetNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override { *pOut = Node(dwBone); }
  void GetNodeInverseMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override {
    S_MATRIX44 m = Node(dwBone);
    for (int i = 12; i < 15; ++i) m.m[i] = -m.m[i];
    *pOut = m;
  }
  void MultiplyNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut, const S_MATRIX44* pIn) const override {
    *pOut = *pIn;
    const S_MATRIX44 node = Node(dwBone);
    for (int i = 12; i < 15; ++i) pOut->m[i] += node.m[i];
  }
  void GetBoneMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override { *pOut = Node(dwBone); }
  const S_MATRIX44* GetNodeMatrixPointer(uint32_t) const override { return nullptr; }

  float m_vOrigin[3] = {};

 private:
  S_MATRIX44 Node(uint32_t dwBone) const {
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, m_vOrigin[0], m_vOrigin[1] + static_cast<float>(dwBone & 0xFF),
             m_vOrigin[2], 1}};
  }
};

// The battle's side of the action effects' world: 150 officers (the first two the
// players, on foot at a horse, linked, gauges full) in front of the camera, on stage
// environment 1, no cut-in; every effect goes to the hub as the running game's world
// sends it.
class CLayerWorld final : public Effect::IActionEffectWorld {
 public:
  CLayerWorld() : m_pHub(Effect::GetRunningActionEffectWorld()) {}

  bool PlayEffect(uint32_t t, const S_VECTOR4& v) override { return m_pHub->PlayEffect(t, v); }
  bool PlayEffectMatrix(uint32_t t, const S_MATRIX44& m) override { return m_pHub->PlayEffectMatrix(t, m); }
  bool IsLiveHandle(uint32_t h) override { return m_pHub->IsLiveHandle(h); }
  void StopInstance(uint32_t h, bool b) override { m_pHub->StopInstance(h, b); }
  void DetachInstance(uint32_t h, bool b) override { m_pHub->DetachInstance(h, b); }
  uint32_t TakeInstance(uint32_t t) override { return m_pHub->TakeInstance(t); }
  void StartInstance(uint32_t h, const S_VECTOR4& v, float f, uint32_t o) override { m_pHub->StartInstance(h, v, f, o); }
  void StartInstanceMatrix(uint32_t h, const S_MATRIX44& m, float f) override { m_pHub->StartInstanceMatrix(h, m, f); }
  uint32_t AttachInstance(uint32_t dwType, CActData* pOwner, uint32_t dwNode, const S_VECTOR4* pOffset,
                          float fScale) override {
    CEffectHub* pHub = GetEffectHub();
    const uint32_t i = Index(pOwner);
    uint32_t dwHandle = Effect::kActionEffectHandleNone;
    if (pHub == nullptr || i >= kLayerOfficers || dwNode >= kLayerNodes ||
        !pHub->AttachEffect(dwType, &m_aBody[i], dwNode, pOffset, fScale, &dwHandle))
      return Effect::kActionEffectHandleNone;
    return dwHandle;
  }
  void MoveInstance(uint32_t h, const S_VECTOR4& v) override { m_pHub->MoveInstance(h, v); }
  void PlaceInstance(uint32_t h, const S_MATRIX44& m) override { m_pHub->PlaceInstance(h, m); }
  void SetInstanceColour(uint32_t h, const S_VECTOR4& c) override { m_pHub->SetInstanceColour(h, c); }
  bool IsInstancePlaying(uint32_t h) override { return m_pHub->IsInstancePlaying(h); }
  void SetLinkBeam(uint32_t l, const S_VECTOR4& a, const S_VECTOR4& b, bool bOn) override {
    m_pHub->SetLinkBeam(l, a, b, bOn);
  }
  float GetNearestViewDistance(const S_VECTOR4& v) override {
    const float dx = v.x, dz = v.z - 400.0f;
    return dx * dx + dz * dz < 1.0e6f ? 500.0f : 2000.0f;
  }
  S_VECTOR4 PlaceOnEffectGround(const S_VECTOR4& v, float fOffset) override { return {v.x, fOffset, v.z, 1.0f}; }
  bool GetEffectGroundHeight(const S_VECTOR4&, float* pfHeight) override {
    *pfHeight = 0.0f;
    return true;
  }
  bool IsAreaNodeContested(const CActData*) override { return false; }
  bool IsEffectExemptActor(const CActData* p) override { return Index(p) < 2; }
  uint32_t GetGameModeFlags() override { return 0; }
  bool IsAreaPositionBlocked(const float (&)[4]) override { return false; }
  bool GetWaterHeight(const S_VECTOR4&, float*) override { return false; }
  bool GetGroundMaterialByte(const float (&)[4], bool, uint8_t* pbyMaterial) override {
    *pbyMaterial = 3;
    return true;
  }
  bool GetNodePosition(CActData* pActor, uint32_t dwNode, S_VECTOR4* pv) override {
    S_MATRIX44 m{};
    if (!GetNodeMatrix(pActor, dwNode, &m)) return false;
    *pv = {m.m[12], m.m[13], m.m[14], 1.0f};
    return true;
  }
  bool GetNodeMatrix(CActData* pActor, uint32_t dwNode, S_MATRIX44* pm) override {
    const uint32_t i = Index(pActor);
    if (i >= kLayerOfficers || dwNode >= kLayerNodes) return false;
    m_aBody[i].GetNodeMatrix(dwNode, pm);
    return true;
  }
  bool GetViewCameraPosition(uint32_t, S_VECTOR4* pv) override {
    *pv = {0.0f, 300.0f, -500.0f, 1.0f};
    return true;
  }
  bool IsSecondPlayerActive() override { return true; }
  uint32_t GetPlayerCount() override { return 2; }
  uint32_t GetSurfaceCode(CActData*) override { return 1; }
  bool GetDeckPosition(const CActData*, const S_VECTOR4&, uint32_t*, S_VECTOR4*) override { return false; }
  uint32_t GetStageEnvironment() override { return 1; }
  CActData* GetNodeEffectOfficer(uint32_t dwEntry) override { return GetOfficerActor(dwEntry); }
  bool GetOfficerEntryWord(const CActData*, uint32_t* pdwWord) override {
    *pdwWord = 1;
    return true;
  }
  uint32_t GetActorManagerLevel() override { return 4; }
  void SetModelGlow(CActData* pActor, float fGlow) override {
    if (pActor->m_pModelObj != nullptr) pActor->m_pModelObj->m_fSpare = fGlow;
  }
  const S_MOTION_ROW* GetCurrentMotionRow(const CActData*) override { return &m_Row; }
  const S_ATTACK_ROW* GetCurrentAttackRow(const CActData*) override { return nullptr; }
  uint8_t GetAuraLevel(const CActData*) override { return 0; }
  uint32_t GetCharacterNumber(const CActData*) override { return 0; }
  bool HasBattleState() override { return true; }
  CActData* GetOfficerActor(uint32_t dwEntry) override {
    return dwEntry < kLayerOfficers ? &m_aActor[dwEntry] : nullptr;
  }
  CActData* GetPlayerActor(uint32_t p) override { return p < 2 ? &m_aActor[p] : nullptr; }
  const S_OPL_TYPE* GetStageObjectType(const void*) override { return nullptr; }
  uint32_t GetStageObjectNumber(const void*) override { return 0; }
  bool IsBulletFlag12(uint32_t) override { return false; }
  void StartImpactView(uint32_t, const void*) override {}

  uint32_t Index(const CActData* p) const {
    return p >= m_aActor && p < m_aActor + kLayerOfficers ? static_cast<uint32_t>(p - m_aActor) : kLayerOfficers;
  }

  Effect::IActionEffectWorld* m_pHub;
  S_MOTION_ROW m_Row{};
  CModelObj m_aModel[kLayerOfficers];
  CActData m_aActor[kLayerOfficers];
  CLayerBody m_aBody[kLayerOfficers];
};

// 150 officers in a 15 x 10 block in front of the camera, each with a lasting kind that
// places effects every frame (auras, pulses, outlines, arm cycles, leg dust, body
// points) in a live slot; the two players among them.
struct S_LAYER_BATTLE {
  S_LAYER_BATTLE() : manager(&world) {
    manager.Reset();
    static constexpr uint32_t kLasting[] = {13, 14, 17, 40, 41, 42, 43, 45};
    for (uint32_t i = 0; i < kLayerOfficers; ++i) {
      CActData& actor = world.m_aActor[i];
      actor.m_bActive = 1;
      actor.m_pModelObj = &world.m_aModel[i];
      actor.m_nOfficer = static_cast<int16_t>(i);
      actor.m_nActKind = 0;
      actor.m_Life = {100.0f, 100.0f, 100.0f};
      actor.m_vPos[0] = static_cast<float>(i % 15) * 60.0f - 420.0f;
      actor.m_vPos[2] = 400.0f + static_cast<float>(i / 15) * 60.0f;
      actor.m_vPos[3] = 1.0f;
      for (int k = 0; k < 3; ++k) world.m_aBody[i].m_vOrigin[k] = actor.m_vPos[k];
      actor.m_dwActFlags |= (1u << 22) | (1u << 24);
      actor.m_aEffectTimer[kEffectTimerSpecial].fTime = 1.0e9f;
      actor.m_aEffectTimer[kEffectTimerAttackUp].fTime = 1.0e9f;
      actor.m_aEffectTimer[kEffectTimerDefenseUp].fTime = 1.0e9f;
    }
    for (uint32_t p = 0; p < 2; ++p) {
      CActData& player = world.m_aActor[p];
      player.m_dwActFlags |= (p == 0 ? kActFlagPlayer1 : kActFlagPlayer2) | (1u << 29);
      player.m_fRavokGaugeMax = player.m_fRavokGauge = 500.0f;
    }
    for (uint32_t i = 0; i < kLayerOfficers; ++i) manager.Start(kLasting[i % 8], &world.m_aActor[i]);
  }
  CLayerWorld world;
  Effect::CActionEffectManager manager;
};

// The effect layer's frame: the battle's action effects (the hub's own manager runs the
// running game's world, which has no battle here) and the hub's frame.
void RunLayerFrame(CEffectHub* pHub, Effect::CActionEffectManager* pActions) {
  pActions->Update();
  RunHubFrame(pHub);
}

uint32_t CountLiveSlots(Effect::CActionEffectManager* pActions) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < Effect::kActionEffectSlotCount; ++i) n += pActions->GetSlot(i)->m_pOwner != nullptr ? 1 : 0;
  return n;
}

// Budget: 0.3 ms a frame, workers off.
void BM_EffectLayerFrame(benchmark::State& state) {
  CEffectHub* pHub = UseBattleHub();
  if (pHub == nullptr) {
    state.SkipWithError("no hub");
    return;
  }
  pHub->SetFlags(pHub->GetFlags() & ~kEffectHubChannels);
  auto pBattle = std::make_unique<S_LAYER_BATTLE>();
  Effect::CActionEffectManager* pActions = &pBattle->manager;
  for (auto _ : state) RunLayerFrame(pHub, pActions);
  S_HUB_FRAME_COUNTS at60{};
  for (uint32_t dwFrame = 1; dwFrame <= 600; ++dwFrame) {
    RunLayerFrame(pHub, pActions);
    if (dwFrame == 60) at60 = TakeHubFrameCounts(pHub);
  }
  const S_HUB_FRAME_COUNTS at600 = TakeHubFrameCounts(pHub);
  state.counters["live_slots"] = CountLiveSlots(pActions);
  state.counters["particles"] = CountHubParticles(pHub);
  uint32_t dwRecords = 0;
  for (uint32_t i = 0; i < Effect::kBulletEffectRecordCount; ++i)
    dwRecords += pHub->GetProjectiles()->GetRecord(i).m_pBullet != nullptr ? 1 : 0;
  state.counters["projectile_records"] = dwRecords;
  state.counters["steady_allocated"] = at60 == at600 ? 0 : 1;
  if (!(at60 == at600)) state.SkipWithError("a steady frame allocated");
}
BENCHMARK(BM_EffectLayerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
