// Combat driven by outside rows: a bullet table ("BulletData.bin") and a unit motion
// file whose attack rows two officers play, for 300 frames. Each frame both officers
// (each with a body and two weapons on writer-built skeletons whose bones sweep round
// them) step through the attack motions, the attack-hit pass strikes and launches, a
// model-less ballista fires, one bullet of every type flies between the two, and the
// bullet world moves and hits; hits go through received attacks and damage; the sword
// trails read the same attack rows (trail kinds, windows, flag words) and start, move
// and stop their slots, instances and emitters. Nothing may crash or read out of
// bounds, and the motion set's memory must come back.
//
// Input: a pack of two entries: the bullet table, then the unit motion file (loaded as
// motion set 5 through the motion set manager, without a pattern table).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "actor/combat/attack_hits.h"
#include "actor/combat/attack_projectiles.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/model_obj.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/motion_data_mgr.h"
#include "actor/resources/pack_view.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "effect/trails/locus_effect_manager.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "engine/system/byte_array_stream.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"
#include "tools/engine/m1g_builder.h"
#include "view/core/view_set.h"

namespace {

constexpr uint32_t kCombatSceneHeap = 4u << 20;
constexpr uint32_t kCombatBones = 60;
constexpr int32_t kCombatSet = 5;
constexpr uint32_t kCombatFrames = 300;
constexpr uint32_t kCombatEntries = 6;  // two bodies, four weapons

zeb2::CScene* g_pCombatScene = nullptr;
zeb2::CModelData* g_pCombatSkeleton = nullptr;

// The battle's pieces, kept between inputs (they are large) and reset for each.
struct S_COMBAT_WORLD {
  CActWorld world;
  CActModelWorld models;
  CBulletWorld bullets;
  CActionMgr mgr;
  std::unique_ptr<CBattleState> pState;  // made fresh for each input
  CModelObj aEntry[kCombatEntries];
  S_MATRIX44 aNodes[kCombatEntries][kCombatBones];
  S_ATTACK_HIT_WORK work;
  CUnitMotionData emptyUnit;
};
S_COMBAT_WORLD* g_pCombat = nullptr;

// The trails' hub: every effect type has instances; nothing is drawn (no device, so no
// ribbon is ever started, while slots, shapes, instances and emitters run).
class CCombatTrailHub final : public Effect::ITrailHubServices {
 public:
  void BeginDeviceWork() override {}
  void EndDeviceWork() override {}
  const zeb2::S_DX9_GD_TEX_CTX* GetEffectTexture(uint32_t) override { return nullptr; }
  uint32_t ApplyStageTint(uint32_t dwColour) override { return dwColour; }
  zeb2::CShader* GetTrailShader() override { return nullptr; }
  uint32_t AttachEffectInstance(uint32_t dwType, zeb2::IModelAttachment*, uint32_t, const S_VECTOR4&,
                                float) override {
    return dwType | (m_dwNext++ & 0xFFu) << 16;
  }
  void SetEffectInstanceColour(uint32_t, const S_VECTOR4&) override {}
  void StopEffectInstance(uint32_t) override {}
  bool EmitParticles(uint32_t, const S_VECTOR4&) override { return true; }
  uint32_t m_dwNext = 0;
};
CCombatTrailHub g_TrailHub;
CActData* g_apTrailOfficers[2] = {};
CActData* FindTrailOfficer(uint32_t n) { return n < 2 ? g_apTrailOfficers[n] : nullptr; }
Effect::S_LOCUS_ACTOR_SOURCE g_TrailSource = {};
Effect::CLocusEffectManager* g_pTrails = nullptr;

zeb2::CModelData* CombatSkeleton() {
  tools::M1gFile file;
  file.bGeometry = true;
  file.meshGroups.push_back(tools::M1gMeshGroup{});
  tools::M1gSkeleton skeleton;
  for (uint32_t i = 0; i < kCombatBones; ++i) {
    skeleton.boneMap.push_back(static_cast<int16_t>(i));
    skeleton.restPoses.push_back(tools::M1gRestPose(i == 0 ? -1 : 0, 0.0f, 0.0f, 0.0f));
  }
  file.skeletons.push_back(skeleton);
  const std::vector<uint8_t> abyFile = tools::BuildM1g(file);
  zeb2::CByteArrayInputStream stream;
  if (!stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()))) return nullptr;
  return g_pCombatScene->LoadModelData(&stream, false);
}

// Bone n of an actor's entry this frame: swung round the actor at arm's length, its
// axes turning with the swing, so segments sweep through the other officer.
void CombatPose(S_COMBAT_WORLD& c, uint32_t dwEntry, const CActData* pActor, uint32_t dwFrame) {
  for (uint32_t n = 0; n < kCombatBones; ++n) {
    const float a = 0.35f * static_cast<float>(dwFrame) + 0.1f * static_cast<float>(n) + pActor->m_fYaw;
    const float s = std::sin(a);
    const float k = std::cos(a);
    S_MATRIX44& m = c.aNodes[dwEntry][n];
    m = S_MATRIX44{{k, 0, -s, 0, 0, 1, 0, 0, s, 0, k, 0, 0, 0, 0, 1}};
    const float fReach = 20.0f + 2.0f * static_cast<float>(n % 40);
    m.m[12] = pActor->m_vPos[0] + s * fReach;
    m.m[13] = pActor->m_vPos[1] - 40.0f + 2.0f * static_cast<float>(n % 40);
    m.m[14] = pActor->m_vPos[2] + k * fReach;
  }
  c.aEntry[dwEntry].m_wFlags |= kEntryNodesComplete;
}

void CombatBindEntry(S_COMBAT_WORLD& c, uint32_t dwEntry, CActMotion* pOwner, uint8_t byKind) {
  CModelObj& entry = c.aEntry[dwEntry];
  entry.m_Model.pModelData = g_pCombatSkeleton;
  entry.m_Model.pNodeMatrices = c.aNodes[dwEntry];
  entry.m_wFlags = kEntryInUse | kEntryNodesComplete;
  entry.m_bKind = byKind;
  entry.m_wModelId = byKind == kEntryKindWeapon ? static_cast<uint16_t>(72 + 39 + dwEntry) : 0;
  entry.m_pOwner = pOwner;
  entry.m_pNext = nullptr;
  pOwner->m_pModelObj = &entry;
}

CActData* CombatOfficer(S_COMBAT_WORLD& c, uint32_t dwSlot, int32_t nKind, const CUnitMotionData* pUnit, float fZ) {
  CActData* p = c.world.CreateKindInOfficerSlot(dwSlot, nKind);
  fuzz::Require(p != nullptr, "officer slot not built");
  p->Activate();
  p->m_nActKind = nKind;
  p->m_nOfficer = static_cast<int16_t>(dwSlot);
  p->m_pUnitData = pUnit;
  p->m_vPos[2] = fZ;
  p->m_vPos[3] = 1.0f;
  p->m_fYaw = fZ < 0.0f ? 0.0f : 3.14159265f;
  p->m_bUnitType = static_cast<uint8_t>(dwSlot == 0 ? 7 : 40);  // bow units: volleys
  p->m_bUnitClass = p->m_bUnitType;
  p->m_nNextMotion = -1;
  p->m_Life = {500.0f, 500.0f, 500.0f};
  p->m_fAttack = 100.0f;
  p->m_fDefense = 100.0f;
  c.pState->m_OfficerEntry[dwSlot].m_dwSide = dwSlot % 2;
  fuzz::Require(c.world.m_ActorList.Append(p), "actor list full");
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  fuzz::Require(CBackgroundJob::GetInstance().Create(), "background job object not created");
  SetLinkDataStartupMode(true);
  g_pCombatScene = zeb2::CScene::Create(nullptr, kCombatSceneHeap, GetGameHeap().GetEngineAllocator());
  fuzz::Require(g_pCombatScene != nullptr, "scene not created");
  CBattleViewSet* pSet = CreateBattleViewSet();
  fuzz::Require(pSet != nullptr, "view set not created");
  pSet->m_pBattleScene = g_pCombatScene;
  g_pCombatSkeleton = CombatSkeleton();
  fuzz::Require(g_pCombatSkeleton != nullptr, "skeleton not loaded");
  g_pCombat = new S_COMBAT_WORLD();
  g_TrailSource = Effect::GetRunningLocusActorSource();
  g_TrailSource.pfnFindOfficer = &FindTrailOfficer;
  g_pTrails = new Effect::CLocusEffectManager(&g_TrailHub, &g_TrailSource);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  CPackView input;
  if (!input.Open(pData, nSize) || input.GetCount() < 2) return 0;
  const uint8_t* apEntry[2] = {};
  uint32_t adwSize[2] = {};
  for (uint32_t i = 0; i < 2; ++i) input.GetEntry(i, &apEntry[i], &adwSize[i]);

  CLinkDataWriter writer;
  writer.SetPlain(kUnitMotionFileBase + kCombatSet, std::span<const uint8_t>(apEntry[1], adwSize[1]));
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  SetBulletDataTable(apEntry[0], adwSize[0]);
  SetRandomSeed(1);

  S_COMBAT_WORLD& c = *g_pCombat;
  {
    CMotionDataMgr motions;
    motions.Init();
    if (auto* pCopy = static_cast<uint8_t*>(GameHeapAlloc(16, adwSize[1] > 0 ? adwSize[1] : 1))) {
      if (adwSize[1] > 0) std::memcpy(pCopy, apEntry[1], adwSize[1]);
      motions.AddEntry(kCombatSet, pCopy, adwSize[1]);
      motions.CreatePending();
    }
    const CUnitMotionData* pUnit = motions.FindResource(kCombatSet);
    if (pUnit == nullptr) pUnit = &c.emptyUnit;

    c.pState = std::make_unique<CBattleState>();
    for (uint32_t s = 0; s < 2; ++s) c.pState->m_Side[s].m_dwHostileMask = 1u << (1 - s);
    SetActBattleState(c.pState.get());
    SetActBattleRunning(true);
    c.world.ResetAll();
    c.bullets.Reset();
    c.mgr.m_pActWorld = &c.world;
    c.mgr.m_pModelWorld = &c.models;
    c.mgr.m_pBulletWorld = &c.bullets;
    SetBattleActionMgr(&c.mgr);
    c.work = S_ATTACK_HIT_WORK{};
    c.work.m_pActionMgr = &c.mgr;

    CActData* apOfficer[2] = {CombatOfficer(c, 0, kActKindOfficer, pUnit, -60.0f),
                              CombatOfficer(c, 1, kActKindOfficer, pUnit, 60.0f)};
    CActData* pBallista = CombatOfficer(c, 2, kActKindBallista, pUnit, 0.0f);
    pBallista->m_vPos[0] = 300.0f;
    for (uint32_t i = 0; i < 2; ++i) {
      CActData* p = apOfficer[i];
      CombatBindEntry(c, i, p, kEntryKindBody);
      p->m_pWeapon = &c.world.m_aWeapon[2 * i];
      p->m_pWeapon2 = &c.world.m_aWeapon[2 * i + 1];
      for (uint32_t w = 0; w < 2; ++w) {
        CActWeapon* pWeapon = &c.world.m_aWeapon[2 * i + w];
        pWeapon->m_bUnitType = static_cast<uint8_t>(3 + 40 * w + i);
        CombatBindEntry(c, 2 + 2 * i + w, pWeapon, kEntryKindWeapon);
      }
    }
    g_pTrails->Initialize();
    g_apTrailOfficers[0] = apOfficer[0];
    g_apTrailOfficers[1] = apOfficer[1];
    // The model world's chain: the two bodies, then the weapons after the actor end.
    for (uint32_t e = 0; e + 1 < kCombatEntries; ++e) c.aEntry[e].m_pNext = &c.aEntry[e + 1];
    c.models.m_pHead = &c.aEntry[0];
    c.models.m_pActorEnd = &c.aEntry[2];

    for (uint32_t f = 0; f < kCombatFrames; ++f) {
      for (uint32_t i = 0; i < 3; ++i) {
        CActData* p = i < 2 ? apOfficer[i] : pBallista;
        // A new attack motion every 20 frames; the row numbers come from the frame.
        p->m_nMotion = static_cast<int16_t>(320 + (f / 20 * 37 + i * 61) % 192);
        p->m_fMotionFrame = static_cast<float>(f % 20) * 1.5f;
        p->m_fMotionSpeed = f % 7 == 0 ? 4.0f : 1.0f;
        p->m_abHeldObject[1] = static_cast<uint8_t>((f / 20) * 3 + i);
        p->m_Charge.m_cCharge = static_cast<int8_t>(f / 20 % 4);
        if (f % 20 == 0) p->m_bAttackFlags = 0;
        if (f % 60 == 0) p->m_Life = {500.0f, 500.0f, 500.0f};
        if (i < 2) CombatPose(c, i, p, f);
      }
      for (uint32_t e = 2; e < kCombatEntries; ++e) CombatPose(c, e, apOfficer[(e - 2) / 2], f);
      ProcessAttackHits(&c.work);
      g_pTrails->Update();
      g_pTrails->BuildVertices();
      ProcessModellessProjectiles(&c.work);
      // One bullet of each type in turn from each officer at the other.
      for (uint32_t i = 0; i < 2; ++i) {
        S_BULLET_LAUNCH launch;
        launch.nOwner = apOfficer[i]->m_nOfficer;
        launch.dwSideMask = 1u << (1 - i);
        launch.pGroundKind = &apOfficer[i]->m_bShipSlot;
        launch.dwSide = i;
        for (int a = 0; a < 3; ++a) {
          launch.vPos[a] = apOfficer[i]->m_vPos[a];
          launch.vPrevPos[a] = apOfficer[i]->m_vPos[a];
          launch.vDir[a] = apOfficer[1 - i]->m_vPos[a] - apOfficer[i]->m_vPos[a];
        }
        launch.fSpeed = 15.0f;
        FireBullet(&c.bullets, (f + 128 * i) % kBulletTypeCount, launch);
      }
      c.bullets.Update(c.models.m_pHead, c.models.m_pActorEnd);
      // Officers knocked down keep fighting: the next motion is cleared as play would.
      for (CActData* p : apOfficer) p->m_nNextMotion = -1;
    }

    c.bullets.Clear();
    for (CModelObj& entry : c.aEntry) g_pTrails->StopTrailsOfModel(&entry);
    g_pTrails->Release();
    g_apTrailOfficers[0] = g_apTrailOfficers[1] = nullptr;
    for (CModelObj& entry : c.aEntry) {
      entry.m_Model.pModelData = nullptr;
      entry.m_Model.pNodeMatrices = nullptr;
      entry.m_pOwner = nullptr;
      entry.m_pNext = nullptr;
    }
    c.models.m_pHead = nullptr;
    c.models.m_pActorEnd = nullptr;
    c.world.DeactivateAll();
    SetBattleActionMgr(nullptr);
    SetActBattleRunning(false);
    SetActBattleState(nullptr);
    c.pState.reset();
    motions.Shutdown();
  }
  ClearBulletDataTable();
  fuzz::Require(GetGameHeap().GetFreeBytes() == dwHeapFree, "game heap memory leaked");
  GetLinkDataArchive()->Close();
  return 0;
}
