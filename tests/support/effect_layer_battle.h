// The effect layer's battle, shared by its frame benchmark and its end-to-end tests: a
// crowd of 600 actors (150 officers, the first two the players, and 450 soldiers) in
// front of the camera with the action-effect manager running a lasting kind on every
// officer, and 40 projectiles fired through the bullet world, whose trails reach the
// hub's projectile records through the actor effect services. The hub must exist.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "effect/action_effect_world_impl.h"
#include "effect/actions/action_effect_kinds.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/actions/action_effect_world.h"
#include "effect/bullet_effect_manager.h"
#include "effect/effect_hub.h"
#include "effect/effect_services_impl.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/scene/model_attachment.h"

namespace test_support {

inline constexpr uint32_t kLayerActors = 600;
inline constexpr uint32_t kLayerOfficers = 150;
inline constexpr uint32_t kLayerProjectiles = 40;
inline constexpr uint32_t kLayerNodes = 96;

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

// The battle's side of the action effects' world: 600 actors, 150 of them officers (the
// first two the players, on foot at a horse, linked, gauges full), in front of the
// camera, on stage environment 1, no cut-in; every effect goes to the hub as the running
// game's world sends it.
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
    if (pHub == nullptr || i >= kLayerActors || dwNode >= kLayerNodes ||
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
    if (i >= kLayerActors || dwNode >= kLayerNodes) return false;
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
    return p >= m_aActor && p < m_aActor + kLayerActors ? static_cast<uint32_t>(p - m_aActor) : kLayerActors;
  }

  Effect::IActionEffectWorld* m_pHub;
  S_MOTION_ROW m_Row{};
  CModelObj m_aModel[kLayerActors];
  CActData m_aActor[kLayerActors];
  CLayerBody m_aBody[kLayerActors];
};

// 150 officers in a 15 x 10 block in front of the camera, each with a lasting kind that
// places effects every frame (auras, pulses, outlines, arm cycles, leg dust, body
// points) in a live slot; the two players among them; 450 soldiers in a 30 x 15 block
// behind them. Forty of the officers have each fired a standing magic projectile
// whose trail glows in its side's colour with its element.
struct S_LAYER_BATTLE {
  static constexpr uint32_t kProjectileType = 1;

  S_LAYER_BATTLE() : manager(&world) {
    manager.Reset();
    static constexpr uint32_t kLasting[] = {13, 14, 17, 40, 41, 42, 43, 45};
    for (uint32_t i = 0; i < kLayerActors; ++i) {
      CActData& actor = world.m_aActor[i];
      const bool bOfficer = i < kLayerOfficers;
      const uint32_t dwPlace = bOfficer ? i : i - kLayerOfficers;
      const uint32_t dwColumns = bOfficer ? 15 : 30;
      actor.m_bActive = 1;
      actor.m_pModelObj = &world.m_aModel[i];
      actor.m_nOfficer = bOfficer ? static_cast<int16_t>(i) : int16_t{-1};
      actor.m_nActKind = bOfficer ? 0 : 1;
      actor.m_Life = {100.0f, 100.0f, 100.0f};
      actor.m_vPos[0] = static_cast<float>(dwPlace % dwColumns) * 60.0f - (bOfficer ? 420.0f : 870.0f);
      actor.m_vPos[2] = (bOfficer ? 400.0f : 1060.0f) + static_cast<float>(dwPlace / dwColumns) * 60.0f;
      actor.m_vPos[3] = 1.0f;
      for (int k = 0; k < 3; ++k) world.m_aBody[i].m_vOrigin[k] = actor.m_vPos[k];
      if (!bOfficer) continue;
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

  // The bullet table's projectile row: a standing magic projectile that lasts, with no
  // launch effect of its own.
  static S_BULLET_DATA_ROW ProjectileRow() {
    S_BULLET_DATA_ROW row{};
    row.attack.aHit[0].byEndFrame = 0xff;
    row.attack.byAttackLevel = 3;
    row.dwFlags = kBulletStationary;
    row.wRadius = 20;
    row.byModel = 162;
    row.byLaunchEffect = 0xff;
    row.byLaunchEffectScale = 10;
    return row;
  }

  // Officers 10 to 49 fire one projectile each through the bullet world with the actor
  // effect services registered, side and element turning through 0 to 2. The caller
  // keeps the bullet table and the services registered while the projectiles live.
  void FireProjectiles() {
    for (uint32_t i = 0; i < kLayerProjectiles; ++i) {
      const CActData& shooter = world.m_aActor[10 + i];
      S_BULLET_LAUNCH launch;
      launch.nOwner = static_cast<int32_t>(10 + i);
      launch.dwSide = i % 3;
      launch.nAttackLevel = static_cast<int32_t>(i % 3);
      for (int k = 0; k < 3; ++k) launch.vPos[k] = launch.vPrevPos[k] = shooter.m_vPos[k];
      launch.vPos[1] = launch.vPrevPos[1] = 80.0f;
      launch.vDir[0] = 0.1f * static_cast<float>(i % 7);
      FireBullet(&bullets, kProjectileType, launch);
    }
  }

  CLayerWorld world;
  Effect::CActionEffectManager manager;
  CBulletWorld bullets;
};

// The live slots of the battle's action effects.
inline uint32_t CountLiveSlots(Effect::CActionEffectManager* pActions) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < Effect::kActionEffectSlotCount; ++i) n += pActions->GetSlot(i)->m_pOwner != nullptr ? 1 : 0;
  return n;
}

// The hub's projectile records in use.
inline uint32_t CountProjectileRecords(CEffectHub* pHub) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < Effect::kBulletEffectRecordCount; ++i)
    n += pHub->GetProjectiles()->GetRecord(i).m_pBullet != nullptr ? 1 : 0;
  return n;
}

// The live particles of the running instances, reported with the counts so that a
// figure can be read against the load it was measured with.
inline uint32_t CountHubParticles(CEffectHub* pHub) {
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

}  // namespace test_support
