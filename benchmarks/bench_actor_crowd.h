// The battle's actor crowd the frame benchmarks run: 600 posed bodies of five kinds
// (officer numbers 0 to 149), 60 nodes each, walking and standing motions at spread
// frames, laid out 30 x 20 at 150 apart on the battle-sized ground, each with its model
// entry on the model world's real worker channels, under view 0's camera over the whole
// crowd. The action manager is wired and registered as the battle's.
//
// Made in three steps so a benchmark can give the model world and the contact tree
// either the crowd's own buffers (SetupOwnBuffers) or the ones the battle screen's
// frame resources make through the action manager; Populate then places the actors.
// The model world's workers start with its buffers: pin the process first.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/scene/act_blob_shadows.h"
#include "actor/combat/actor_contacts.h"
#include "actor/scene/act_cloth_sway.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/scene/model_entry.h"
#include "actor/services/act_ground_query.h"
#include "actor/action/actor_ground_query.h"
#include "battle/troops/player_info.h"
#include "benchmarks/bench_ground_stage.h"
#include "benchmarks/bench_motion.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/system/safe_memory_allocator.h"
#include "tools/engine/m1g_builder.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace bench {

struct SActorCrowd {
  static constexpr int kActors = 600;
  static constexpr uint32_t kBodyNodes = 60;
  static constexpr uint32_t kMotionKeys = 30;
  static constexpr size_t kSceneRegion = 16u << 20;
  static constexpr size_t kWorldRegion = 96u << 20;

  static std::vector<uint8_t> BuildBody() {
    tools::M1gFile f;
    f.bGeometry = true;
    f.meshGroups.push_back(tools::M1gMeshGroup{});
    tools::M1gSkeleton skeleton;
    for (uint32_t n = 0; n < kBodyNodes; ++n) {
      skeleton.boneMap.push_back(static_cast<int16_t>(n));
      skeleton.restPoses.push_back(tools::M1gRestPose(n == 0 ? -1 : static_cast<int32_t>(n - 1), 0.0f, 1.0f, 0.0f));
    }
    f.skeletons.push_back(skeleton);
    return tools::BuildM1g(f);
  }

  // The scene with the motions and the body, the manager wired and registered, the
  // view set with view 0's camera. bReady stays false until Populate succeeds.
  SActorCrowd() {
    if (!stage.bReady) return;
    SetActGroundQuery(GetActorGroundQuery());
    pSceneRegion = std::aligned_alloc(64, kSceneRegion);
    pWorldRegion = std::aligned_alloc(64, kWorldRegion);
    sceneHeap.Initialize(pSceneRegion, kSceneRegion, 4, 4, 16);
    worldHeap.Initialize(pWorldRegion, kWorldRegion, 4, 4, 16);
    pScene = zeb2::CScene::Create(nullptr, 12u << 20, &sceneHeap);
    if (pScene == nullptr) return;
    for (uint32_t i = 0; i < 2; ++i) {
      const std::vector<uint8_t> abyFile = BuildPoseMotion(1.0f + static_cast<float>(i), kBodyNodes, kMotionKeys);
      zeb2::CByteArrayInputStream stream;
      stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
      apMotion[i] = pScene->LoadMotionData(&stream);
      if (apMotion[i] == nullptr) return;
    }
    const std::vector<uint8_t> abyBody = BuildBody();
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyBody.data(), 0, static_cast<uint32_t>(abyBody.size()));
    pBody = pScene->LoadModelData(&stream, false);
    if (pBody == nullptr) return;

    for (int n = 0; n < 512; ++n) {
      S_MOTION_ROW& row = unit->m_aMotionRows[n];
      row.wNextMotion = 0;
      for (auto& cue : row.awCue) cue[0] = cue[1] = 0xff;
    }
    unit->m_aMotionRows[1].adwFlags[0] = 1u << 17;  // a walk
    models->m_pBlobShadows = shadows.get();
    mgr.m_pActWorld = world.get();
    mgr.m_pModelWorld = models.get();
    mgr.m_pBulletWorld = bullets.get();
    mgr.m_pReserve = reserve.get();
    mgr.m_pClothSway = &sway;
    mgr.m_pContacts = &contacts;
    mgr.m_pBlobShadows = shadows.get();
    InitClothSway(&sway, kDefaultClothSwayDirection);
    world->ResetAll();
    reserve->ResetAll();
    bullets->Reset();
    SetBattleActionMgr(&mgr);
    SetActBattleRunning(true);

    // The player's view over the whole crowd. With no player in the battle the
    // players' step leaves the view as it is.
    pViews = CreateBattleViewSet();
    if (pViews == nullptr) return;
    dwSavedPlayers = GetPlayerInfo().m_dwPlayerCount;
    GetPlayerInfo().m_dwPlayerCount = 0;
    AimView(0);
    bMade = true;
  }

  ~SActorCrowd() {
    if (world != nullptr) world->DeactivateAll();
    models->EndBattle();
    models->Release();
    if (ownTree != nullptr && contacts.m_pTree == ownTree.get()) contacts.m_pTree = nullptr;
    shadows->ReleaseShadowShaders();
    DestroyBattleViewSet();
    GetPlayerInfo().m_dwPlayerCount = dwSavedPlayers;
    SetBattleActionMgr(nullptr);
    SetActBattleRunning(false);
    SetActGroundQuery(nullptr);
    if (pBody != nullptr) pBody->Release();
    for (zeb2::CMotionData* p : apMotion) {
      if (p != nullptr) p->Release();
    }
    if (pScene != nullptr) pScene->Release();
    std::free(pWorldRegion);
    std::free(pSceneRegion);
  }

  // A view's camera over the whole crowd, as the culling benchmark sets it; at its
  // viewport's aspect when it has one.
  void AimView(uint32_t dwView) {
    CView* pView = pViews != nullptr ? pViews->GetPlayerView(dwView) : nullptr;
    if (pView == nullptr) return;
    const float fAspect = pView->m_fViewportWidth > 0.0f && pView->m_fViewportHeight > 0.0f
                              ? pView->m_fViewportWidth / pView->m_fViewportHeight
                              : 16.0f / 9.0f;
    const S_VECTOR4 vEye = {4000.0f, 3000.0f, -1500.0f, 1.0f};
    const S_VECTOR4 vTarget = {4000.0f, 0.0f, 3500.0f, 1.0f};
    pView->zeb2::CCamera::Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, 0.9f, 10.0f, 20000.0f, fAspect, 1.0f);
    pView->zeb2::CCamera::Update(true, true);
  }

  // The model world on the crowd's own heap (the workers allocate from it too) and a
  // contact tree of the crowd's own.
  bool SetupOwnBuffers() {
    if (!bMade || !models->Setup(&worldHeap)) return false;
    ownTree = std::make_unique<S_CONTACT_TREE>();
    contacts.m_pTree = ownTree.get();
    InitContactTree(ownTree.get());
    return true;
  }

  // The actors with their model entries; the model world's buffers must exist.
  bool Populate() {
    if (!bMade || contacts.m_pTree == nullptr) return false;
    shadows->LoadShadowShaders(stage.device.pDevice);
    const int16_t anMotions[] = {0, 1, 1, 5, 0, 1};
    actors.resize(kActors);
    const float vCloth[4] = {};
    for (int i = 0; i < kActors; ++i) {
      CActData& a = actors[static_cast<size_t>(i)];
      a.SetOps(GetActKindOps(1 + i % 5));
      a.Activate();
      a.m_nActKind = 1 + i % 5;
      a.m_nOfficer = static_cast<int16_t>(i % 150);
      a.m_pUnitData = unit.get();
      a.m_pMotionData = apMotion[i % 2];
      a.m_nMotion = anMotions[i % 6];
      a.m_fMotionEnd = 40.0f;
      a.m_fMotionFrame = static_cast<float>(i % 39);
      a.m_fRealFrame = a.m_fMotionFrame;
      a.m_fMotionSpeed = 1.0f;
      a.m_Life.m_fLife = 200.0f;
      a.m_fTickTimer = static_cast<float>(i % 13);
      const float fX = 2000.0f + 150.0f * static_cast<float>(i % 30);
      const float fZ = 2000.0f + 150.0f * static_cast<float>(i / 30);
      // The kinds' position slot takes its own arguments: the place is written as is.
      a.m_vPos[0] = a.m_vAnchorPos[0] = fX;
      a.m_vPos[2] = a.m_vAnchorPos[2] = fZ;
      a.m_vPos[3] = a.m_vAnchorPos[3] = 1.0f;
      CModelObj* pEntry = models->FindFreeEntry();
      if (pEntry == nullptr) return false;
      pEntry->m_pOwner = &a;
      pEntry->m_bKind = kEntryKindBody;
      pEntry->m_cChannel = static_cast<int8_t>(i % 4);
      pEntry->m_wModelId = 72;
      pEntry->m_bMaxLod = 1;
      // Seen in the frame before: the visibility pass keeps the entry while it sees it.
      pEntry->m_wFlags = kEntryInUse | kEntrySeenView0;
      a.m_pModelObj = pEntry;
      BindModelEntry(pEntry, &worldHeap, pBody, nullptr, vCloth);
      models->InsertEntry(pEntry);
      world->m_ActorList.Append(&a);
    }
    bReady = true;
    return true;
  }

  // After a frame: each actor loops its motion and stays alive, so every frame runs
  // the same mix.
  void KeepMix() {
    for (CActData& a : actors) {
      if (a.m_fMotionFrame >= a.m_fMotionEnd) a.m_fMotionFrame = 0.0f;
      a.m_Life.m_fLife = 200.0f;
    }
  }

  // Bodies whose nodes the last frame posed completely.
  uint32_t CountPosed() const {
    uint32_t dwPosed = 0;
    for (const CActData& a : actors) {
      dwPosed += a.m_pModelObj != nullptr && (a.m_pModelObj->m_wFlags & kEntryNodesComplete) != 0 ? 1 : 0;
    }
    return dwPosed;
  }

  SGroundStage& stage = GroundStage();
  void* pSceneRegion = nullptr;
  void* pWorldRegion = nullptr;
  zeb2::CMemoryAllocator sceneHeap;
  zeb2::CSafeMemoryAllocator worldHeap;  // the workers allocate from it too
  zeb2::CScene* pScene = nullptr;
  zeb2::CMotionData* apMotion[2] = {};
  zeb2::CModelData* pBody = nullptr;
  CBattleViewSet* pViews = nullptr;
  std::unique_ptr<CUnitMotionData> unit = std::make_unique<CUnitMotionData>();
  std::unique_ptr<CActWorld> world = std::make_unique<CActWorld>();
  std::unique_ptr<CActModelWorld> models = std::make_unique<CActModelWorld>();
  std::unique_ptr<CBulletWorld> bullets = std::make_unique<CBulletWorld>();
  std::unique_ptr<CActReserve> reserve = std::make_unique<CActReserve>();
  std::unique_ptr<CActBlobShadows> shadows = std::make_unique<CActBlobShadows>();
  std::unique_ptr<S_CONTACT_TREE> ownTree;
  S_ACTOR_CONTACTS contacts{};
  S_CLOTH_SWAY sway{};
  CActionMgr mgr;
  std::vector<CActData> actors;
  uint32_t dwSavedPlayers = 0;
  bool bMade = false;   // the constructor's part succeeded
  bool bReady = false;  // the actors are placed
};

}  // namespace bench
