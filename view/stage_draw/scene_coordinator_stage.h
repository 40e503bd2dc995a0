// The game's scene coordinators over the engine's primitive sets: the stage
// coordinator, its alpha-reference form (whose second window draws alpha-tested
// against a reference of its own) and the plain shadow-pass coordinator. The stage
// scene gives every view alpha-reference coordinators of plain and of stage model
// objects, all with 1,024 distance buckets; the actors use the shadow-pass one.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/scene/model/scene_coordinator.h"

// Distance buckets of every stage coordinator.
constexpr uint32_t kStageCoordinatorBuckets = 1024;
// The alpha reference of the opaque stage coordinators.
constexpr uint32_t kStageOpaqueAlphaRef = 150;

template <class TSet>
class CSceneCoordinatorStage : public zeb2::CSceneCoordinatorTemplate<TSet> {};

template <class TSet>
class CAlphaRefSceneCoordinatorStage : public CSceneCoordinatorStage<TSet> {
 public:
  // Opaque window with alpha test and blending off, then the translucent window
  // alpha-tested against the reference; depth states as the caller left them.
  void Render(zeb2::CScene* pScene) override { zeb2::RenderPrimSetAlphaRef(&this->m_Set, pScene, m_dwAlphaRef); }

  uint32_t m_dwAlphaRef = 0;  // 0 to 255
};

// The shadow pass differs only in the shaders its scene binds.
class CSceneCoordinatorShadowNormal
    : public zeb2::CSceneCoordinatorTemplate<zeb2::S_SG_PRIMSET_BUCKETS<zeb2::CModelObject>> {};

using CPlainModelPrimSet = zeb2::S_SG_PRIMSET_BUCKETS<zeb2::CModelObject>;

// SetupSceneCoordinatorBuffers with 1,024 buckets.
template <class TSet>
bool SetupStageCoordinatorBuffers(zeb2::CSceneCoordinatorTemplate<TSet>* pCoordinator,
                                  zeb2::IMemoryAllocator* pAllocator, uint32_t dwRecords, uint32_t dwDrawStates) {
  return zeb2::SetupSceneCoordinatorBuffers(pCoordinator, pAllocator, kStageCoordinatorBuckets, dwRecords,
                                            dwDrawStates);
}

// Both windows alpha-tested against the coordinator's reference (pass kind 0).
template <class TSet>
void SceneCoordinatorDrawAlphaTested(CAlphaRefSceneCoordinatorStage<TSet>* pCoordinator, zeb2::CScene* pScene) {
  if (pCoordinator == nullptr) return;
  zeb2::DrawPrimSetAlphaTested(&pCoordinator->GetPrimSet(), pScene, pCoordinator->m_dwAlphaRef);
}

// The translucent window alone, alpha-tested against the coordinator's reference
// (pass kind 1).
template <class TSet>
void SceneCoordinatorDrawTranslucent(CAlphaRefSceneCoordinatorStage<TSet>* pCoordinator, zeb2::CScene* pScene) {
  if (pCoordinator == nullptr) return;
  zeb2::DrawPrimSetTranslucent(&pCoordinator->GetPrimSet(), pScene, pCoordinator->m_dwAlphaRef);
}
