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

class CSceneCoordinatorCloth : public zeb2::CSceneCoordinatorTemplate<S_ACT_CLOTH_PRIMSET> {
 public:
  // 1: the translucent pass tests alpha against 100; 0: against 0.
  uint8_t m_bAlphaRef = 1;
  // 1: the translucent pass keeps the opaque pass's culling; 0: draws without culling.
  uint8_t m_bKeepCull = 0;
};

class CSceneCoordinatorShadowCloth : public zeb2::CSceneCoordinatorTemplate<S_ACT_CLOTH_PRIMSET> {};

class CSceneCoordinatorNormal : public zeb2::CSceneCoordinatorTemplate<S_ACT_PLAIN_PRIMSET> {
 public:
  uint8_t m_bAlphaRef = 1;
};
