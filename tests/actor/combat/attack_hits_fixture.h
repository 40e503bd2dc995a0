// The attack-volume pass on writer-built models: the attacker (officer 3, 100 behind)
// and the target (officer 12, at the origin) of the combat fixture, each with a model
// entry of a 43-bone skeleton (bone n = node n) linked into a model world, and an
// attack row for motion 320 whose entry 0 sweeps volume kind 20 on bone 20. A frame
// puts bone 20 of the attacker at (-100, 80, z), runs the pass and moves the motion
// one frame on; the segment then runs from (-100, 64, z - 16) to (100, 96, z + 16).
// Bodies are upright cylinders of radius 30 and height 150 at the actors' positions.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "actor/combat/attack_hits.h"
#include "actor/scene/act_model_world.h"
#include "actor/services/actor_ai_services.h"
#include "actor/core/model_obj.h"
#include "engine/scene/model/model_data.h"
#include "engine/system/byte_array_stream.h"
#include "tests/actor/combat/combat_fixture.h"
#include "tests/actor/core/model_world_double.h"
#include "tests/actor/motion_scene_host.h"
#include "tools/engine/m1g_builder.h"

namespace attack_hits_test {

inline constexpr uint32_t kBones = 43;
inline constexpr float kBodyRadius = 30.0f;
inline constexpr float kBodyHeight = 150.0f;

inline S_MATRIX44 Translation(float x, float y, float z) {
  S_MATRIX44 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// Records the last attackers handed to the AI.
class CLastAttackerAi final : public IActorAiServices {
 public:
  bool GetOfficerAiLevel(uint32_t, uint8_t*) override { return false; }
  void SetOfficerLastAttacker(uint32_t dwTarget, uint32_t dwAttacker) override {
    m_Calls.push_back({dwTarget, dwAttacker});
  }
  std::vector<std::array<uint32_t, 2>> m_Calls;
};

class AttackHitsFixture : public CombatFixture {
 public:
  static void CylinderBody(CActData* pActor, S_BODY_SHAPE* pShape) {
    pShape->vCentre[0] = pActor->m_vPos[0];
    pShape->vCentre[1] = pActor->m_vPos[1];
    pShape->vCentre[2] = pActor->m_vPos[2];
    pShape->vCentre[3] = 1.0f;
    pShape->fHeight = kBodyHeight;
    pShape->fHalfWidth = kBodyRadius;
    pShape->fHalfLength = 0.0f;
    pShape->fYaw = 0.0f;
    pShape->byValid = 0;
  }
  static float BodyHeight(CActData*) { return kBodyHeight; }

  void SetUp() override {
    CombatFixture::SetUp();
    ASSERT_TRUE(m_Host.Create());
    m_pModelData = LoadSkeleton();
    ASSERT_NE(m_pModelData, nullptr);
    m_Ops.pfnGetBodyVolume = &CylinderBody;
    m_Ops.pfnGetBodyParamD = &BodyHeight;
    m_pWorld = std::make_unique<CModelWorldDouble>();
    m_Mgr.m_pModelWorld = m_pWorld.get();
    m_Work.m_pActionMgr = &m_Mgr;
    m_Entries.resize(4);
    m_Nodes.resize(4);
    for (auto& p : m_Entries) p = std::make_unique<CModelObj>();
    Attach(m_pAttacker.get(), 0);
    Attach(m_pTarget.get(), 1);
    Link({0, 1});
    for (CActData* p : {m_pAttacker.get(), m_pTarget.get()}) p->m_Life = {200.0f, 200.0f, 200.0f};
    RegisterActorAiServices(&m_Ai);
    // Motion 320: entry 0 sweeps kind 20 from frame 0 to 30; no projectiles.
    S_ATTACK_ROW& row = AttackRow(320);
    row.aHit[0] = S_HIT_ENTRY{};
    row.aHit[0].byVolumeKind = 20;
    row.aHit[0].byStartFrame = 0;
    row.aHit[0].byEndFrame = 30;
    row.aHit[0].byBaseDamage = 30;
    row.aHit[1] = S_HIT_ENTRY{};
    row.aHit[1].byVolumeKind = 0xff;
    for (auto& projectile : row.abyProjectile) projectile[0] = 0xff;
    row.abyHitSpark[0] = row.abyHitSpark[1] = 0xff;
    row.byAttackLevel = 3;
    m_pAttacker->m_nMotion = 320;
    m_pAttacker->m_fMotionFrame = 1.0f;
    m_pAttacker->m_fMotionSpeed = 1.0f;
  }
  void TearDown() override {
    RegisterActorAiServices(nullptr);
    for (auto& p : m_Entries) p->m_Model.pModelData = nullptr;
    // The chain is the test's own entries, not the world's.
    m_pWorld->m_pHead = nullptr;
    m_pWorld->m_pActorEnd = nullptr;
    m_Entries.clear();
    m_pWorld.reset();
    if (m_pModelData != nullptr) m_pModelData->Release();
    m_Host.Release();
    CombatFixture::TearDown();
  }

  zeb2::CModelData* LoadSkeleton() {
    tools::M1gFile file;
    file.bGeometry = true;
    file.meshGroups.push_back(tools::M1gMeshGroup{});
    tools::M1gSkeleton skeleton;
    for (uint32_t i = 0; i < kBones; ++i) {
      skeleton.boneMap.push_back(static_cast<int16_t>(i));
      skeleton.restPoses.push_back(tools::M1gRestPose(i == 0 ? -1 : 0, 0.0f, 0.0f, 0.0f));
    }
    file.skeletons.push_back(skeleton);
    const std::vector<uint8_t> abyFile = tools::BuildM1g(file);
    zeb2::CByteArrayInputStream stream;
    if (!stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()))) return nullptr;
    return m_Host.Scene()->LoadModelData(&stream, false);
  }

  // The actor's entry with this frame's node output: every node at the actor.
  void Attach(CActData* pActor, uint32_t dwEntry) {
    CModelObj* pEntry = m_Entries[dwEntry].get();
    pEntry->m_Model.pModelData = m_pModelData;
    m_Nodes[dwEntry].assign(kBones, Translation(pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2]));
    pEntry->m_Model.pNodeMatrices = m_Nodes[dwEntry].data();
    pEntry->m_wFlags = kEntryInUse | kEntryNodesComplete;
    pEntry->m_bKind = kEntryKindBody;
    pEntry->m_pOwner = pActor;
    pActor->m_pModelObj = pEntry;
  }
  // The model world's actor entries, in order.
  void Link(std::initializer_list<uint32_t> entries) {
    CModelObj* pPrev = nullptr;
    for (uint32_t i : entries) {
      CModelObj* p = m_Entries[i].get();
      p->m_pNext = nullptr;
      if (pPrev == nullptr) {
        m_pWorld->m_pHead = p;
      } else {
        pPrev->m_pNext = p;
      }
      pPrev = p;
    }
    m_pWorld->m_pActorEnd = nullptr;
  }

  S_ATTACK_ROW& AttackRow(int32_t nMotion) { return m_pUnit->m_aAttackRows[nMotion - kFirstAttackMotion]; }

  // One frame: the attacker's bone 20 at (-100, 80, z), the pass, the next motion frame.
  void Frame(float fZ) {
    m_Nodes[0][20] = Translation(-100.0f, 80.0f, fZ);
    ProcessAttackHits(&m_Work);
    m_pAttacker->m_fMotionFrame += 1.0f;
  }
  float TargetLoss() const { return 200.0f - m_pTarget->m_Life.m_fLife; }

  actor_test::CMotionSceneHost m_Host;
  zeb2::CModelData* m_pModelData = nullptr;
  std::unique_ptr<CModelWorldDouble> m_pWorld;
  CActionMgr m_Mgr;
  S_ATTACK_HIT_WORK m_Work;
  std::vector<std::unique_ptr<CModelObj>> m_Entries;
  std::vector<std::vector<S_MATRIX44>> m_Nodes;
  CLastAttackerAi m_Ai;
};

}  // namespace attack_hits_test
