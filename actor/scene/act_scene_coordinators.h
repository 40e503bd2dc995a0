// The scene coordinators the model world sorts its entries into, per view: cloth
// coordinators for the cloth-capable entries (opaque bodies, translucent entries, opaque
// weapons, and the shadow map) and plain ones for the items and projectiles (drawn, and
// into the shadow map). Each is the engine's bucketed coordinator: 128 buckets, one per
// distance class of an entry (0 nearest, 127 farthest).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/scene/cloth/cloth_set.h"
#include "engine/scene/model/scene_coordinator.h"
// The plain shadow-pass coordinator (CSceneCoordinatorShadowNormal) is the view's.
#include "view/stage_draw/scene_coordinator_stage.h"

using S_ACT_CLOTH_PRIMSET = zeb2::S_SG_PRIMSET_BUCKETS<zeb2::CClothModelObject>;
using S_ACT_PLAIN_PRIMSET = zeb2::S_SG_PRIMSET_BUCKETS<zeb2::CModelObject>;

// Distance classes of an entry: the coordinators' bucket count.
inline constexpr uint32_t kActCoordinatorBuckets = 128;

// Renders of the actor coordinators. Each draws its opaque window (from the opaque
// first record, at most the opaque limit) and then its translucent window (after the
// opaque records, from the translucent first record, at most the translucent limit);
// a coordinator without buffers, or whose frame is still collecting, draws nothing.
//
// Cloth and plain: the opaque window with alpha test and blending off and culling CW;
// the translucent window with both on, alpha greater than 100 (or 0 when the
// alpha-reference byte is 0), without culling unless bKeepCull.
void RenderActorCoordinator(zeb2::S_SG_PRIMSET_BASE* pSet, zeb2::CScene* pScene, bool bAlphaRef, bool bKeepCull);
// Both windows with the states as they are (the shadow pass set them).
void RenderActorShadowCoordinator(zeb2::S_SG_PRIMSET_BASE* pSet, zeb2::CScene* pScene);

class CSceneCoordinatorCloth : public zeb2::CSceneCoordinatorTemplate<S_ACT_CLOTH_PRIMSET> {
 public:
  void Render(zeb2::CScene* pScene) override {
    RenderActorCoordinator(&m_Set, pScene, m_bAlphaRef != 0, m_bKeepCull != 0);
  }

  // 1: the translucent pass tests alpha against 100; 0: against 0.
  uint8_t m_bAlphaRef = 1;
  // 1: the translucent pass keeps the opaque pass's culling; 0: draws without culling.
  uint8_t m_bKeepCull = 0;
};

class CSceneCoordinatorShadowCloth : public zeb2::CSceneCoordinatorTemplate<S_ACT_CLOTH_PRIMSET> {
 public:
  void Render(zeb2::CScene* pScene) override { RenderActorShadowCoordinator(&m_Set, pScene); }
};

class CSceneCoordinatorNormal : public zeb2::CSceneCoordinatorTemplate<S_ACT_PLAIN_PRIMSET> {
 public:
  void Render(zeb2::CScene* pScene) override { RenderActorCoordinator(&m_Set, pScene, m_bAlphaRef != 0, false); }

  uint8_t m_bAlphaRef = 1;
};
