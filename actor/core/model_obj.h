// The model entries of the actor model world. A CModelObj is the cloth-capable entry
// that shows a body, a horse, a siege engine or a held weapon; a CModelObjUnunit is the
// plain entry of a dropped item or a projectile. Both embed the engine's model object
// that the model-object workers pose, and keep the per-view fades, levels and flags the
// view update and the draw pass read.
//
// Each frame an entry reserves its node output (node matrices, and a pose area for
// animated models) from the model world's output block; the workers write the matrices
// and, once the model world has completed the frame (flag kEntryNodesComplete), the
// main thread reads them: the hit tests, the weapon node dynamics, the foot IK and the
// cameras. An entry that got no output this frame has null matrices and no such flag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/scene/cloth/cloth_set.h"
#include "engine/scene/motion/model_animation.h"
#include "engine/system/math_helpers.h"
#include "platform/os.h"

class CActMotion;
class CActData;

// Entry flag word (m_wFlags).
enum : uint16_t {
  kEntryInUse = 0x0001,
  kEntryNodesComplete = 0x0002,   // node output of this frame written by the workers
  kEntryStaticPose = 0x0004,      // weapon with loose nodes: node output without pose area
  kEntryHidden = 0x0008,
  kEntryHighlighted = 0x0010,
  kEntryWithBodies = 0x0020,      // weapon drawn by the opaque body coordinator
  kEntryHitNodesCached = 0x0040,
  kEntryFaint = 0x0080,
  kEntryLingering = 0x0100,       // its actor was removed; counted by the model world
  kEntrySeenView0 = 0x0200,       // 0x200 << view
  kEntryShadowCaster = 0x0800,
  kEntryReceivesShadow = 0x1000,
  kEntryFreeHandled = 0x2000,
  kEntryClothStepped = 0x8000,
};

// Entry kinds.
enum : uint8_t {
  kEntryKindBody = 0,
  kEntryKindHorse = 1,
  kEntryKindSiege = 2,
  kEntryKindWeapon = 3,
};

// The sort-key bit of entries after the actor entries (no owner, or a weapon).
inline constexpr uint32_t kEntryKeyFree = 0x8000;

// What an attack entry has hit so far: a set over actor numbers and the stage object
// broken last.
struct S_HIT_MEMORY {
  uint32_t adwHitSet[6];  // 192 bits
  const void* pLastObject;
};

// The pose overrides one frame's entries hand to the model workers: rotations (or
// vectors) with their node and edit mode, appended at the count. An entry's posting
// records where its own overrides start. The workers read the list while the next step
// is written, and the list is refilled only after the flip that waits for them.
inline constexpr uint32_t kPoseOverrideCapacity = 100;
// Edit modes the entries post: a turn on top of the motion's rotation (the leg joints
// and the entry's own overrides), and a rotation that replaces it (the foot).
inline constexpr uint8_t kOverrideTurn = zeb2::kPosePostRotate;
inline constexpr uint8_t kOverrideReplace = zeb2::kPoseSetRotation;

struct S_POSE_OVERRIDES {
  S_VECTOR4 avRotation[kPoseOverrideCapacity];
  zeb2::S_POSE_OVERRIDE aEntries[kPoseOverrideCapacity];
  uint32_t dwCount;

  void Clear() { dwCount = 0; }
  bool HasRoom(uint32_t dwMore) const { return dwCount <= kPoseOverrideCapacity && dwMore <= kPoseOverrideCapacity - dwCount; }
  // Appends one entry pointing at its own copy of the value; false when full.
  bool Add(int16_t nNode, uint8_t byMode, const S_VECTOR4& vValue);
};

// The model world's per-frame output block that node output is carved from.
struct S_NODE_OUTPUT_BLOCK {
  uint8_t* pStorage;
  uint32_t dwUsed;
  uint32_t dwSize;
};

// A held weapon's loose-node record: the previous frame's listed nodes 0 to 19.
struct S_WEAPON_NODE_RECORD {
  S_MATRIX44 amNodes[20];
  uint8_t bInUse;
  uint8_t bKind;        // 0 cord, 1 chain, 2 none
  uint8_t bFirstFrame;  // 1 until the first dynamic frame has run
};
// 20 identity matrices, free, kind 2 (none), first frame.
void InitWeaponNodeRecord(S_WEAPON_NODE_RECORD* pRecord);

// Hit-node cache slots.
inline constexpr uint32_t kHitNodeSlots = 17;

class CModelObj {
 public:
  enum : uint32_t { kUpdateFlagDirty = 1u << 0 };

  CModelObj();
  CModelObj(const CModelObj&) = delete;
  CModelObj& operator=(const CModelObj&) = delete;

  // True when it is not hidden and a view's fade is above 0.
  bool IsVisible() const;
  // Its level of detail (one for both views).
  uint8_t GetMinViewLevel() const;

  // The embedded model object's shown skeleton's node count (0 without model data).
  uint32_t GetNodeCount() const;

  S_HIT_MEMORY m_aHitMemory[2] = {};
  zeb2::CClothModelObject m_Model;
  CModelObj* m_pPrev = nullptr;
  CModelObj* m_pNext = nullptr;
  CActMotion* m_pOwner = nullptr;  // null: a free entry
  CModelObj* m_pParentEntry = nullptr;  // the body a weapon or rider hangs on
  // A free entry keeps its last owner's motion and frame and shows that pose.
  const zeb2::CMotionData* m_pFreeMotion = nullptr;
  float m_fFreeFrame = 0.0f;
  uint32_t m_dwSortKey = 0;
  S_MATRIX44 m_mRoot = {};
  S_MATRIX44 m_amHitNodes[kHitNodeSlots] = {};
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vRot[4] = {};  // yaw, pitch, roll, w
  float m_avColour[2][4] = {};  // per view: tint, then the view's alpha
  float m_afFade[2] = {};       // per view: 16 and above fully shown
  float m_afShownTime[2] = {};
  float m_fSpare = 0.0f;  // the glow value the action effects give the model: 0.5 on, 0.0 off
  float m_fAlpha = 1.0f;
  CModelObj* m_apAttached[2] = {};  // the held weapons of a free body
  uint16_t m_wModelId = 0;
  uint8_t m_abDistance[2] = {0x7f, 0x7f};  // distance class per view, 0-127
  uint16_t m_wFlags = 0;
  uint8_t m_abOwnerType[2] = {0xff, 0xff};  // unit type and variant, to notice a change
  int8_t m_cLod = 0;
  int8_t m_cPrevLod = 0;
  int8_t m_cShadowLod = 0;
  int8_t m_cPrevShadowLod = 0;
  uint8_t m_bKind = kEntryKindBody;
  int8_t m_cChannel = 0;
  uint8_t m_bShipSlot = 0x3f;
  uint8_t m_bMaxLod = 0;
  // This frame's pose area (null without one) and where its overrides start in the
  // model world's list.
  void* m_pPoseArea = nullptr;
  uint32_t m_dwOverrideStart = 0;
  // Shared with the model worker: the update flags, and the worker's two counters,
  // which it moves under the lock while it works on the entry. Entries without a
  // worker have no lock.
  plat::CRITICAL_SECTION* m_pLock = nullptr;
  int32_t m_anWorkerCount[2] = {};
  uint32_t m_dwUpdateFlags = 0;
};

// The plain entry of a dropped item or a projectile.
class CModelObjUnunit {
 public:
  CModelObjUnunit();
  CModelObjUnunit(const CModelObjUnunit&) = delete;
  CModelObjUnunit& operator=(const CModelObjUnunit&) = delete;

  S_MATRIX44 m_mRoot = {};
  float m_vPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_vRot[4] = {};
  float m_vScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  CModelObjUnunit* m_pPrev = nullptr;
  CModelObjUnunit* m_pNext = nullptr;
  uint32_t m_dwSortKey = 0;
  const void* m_pOwner = nullptr;
  float m_fOpacity = 1.0f;
  zeb2::CModelObject m_Model;
  uint8_t m_bFlags = 0;  // bit 0 in use, bit 1 shadow-map caster
  uint8_t m_bModelId = 0;
  uint8_t m_bKind = 0;
  uint8_t m_bShipSlot = 0x3f;
  uint8_t m_abDistance[2] = {0x7f, 0x7f};
};

// Marks the entry for the model worker's next update (update flag bit 0).
void MarkModelObjectDirty(CModelObj* pObject);

// --- entry operations that need nothing above the actor core -----------------------------

// Back to the unbound state: links, owner and parent cleared, resources dropped,
// identity root, position (0, 0, 0, 1), zero rotation, flags, kind and levels 0, fades
// 0, alpha and tints 1, owner types 0xff, distances 0x7f.
void ResetModelEntry(CModelObj* pEntry);
void ResetPlainEntry(CModelObjUnunit* pEntry);

// The root matrix of a position and rotation (yaw, pitch, roll): identity turned by the
// yaw, then the roll, then the pitch, with the position as translation.
void BuildEntryMatrix(S_MATRIX44* pOut, const float (&vPos)[4], const float (&vRot)[4]);

// Reserves the entry's node output for its level of detail from the block: one matrix
// per node, then for animated models (2 to 255 animation channels, no static-pose flag)
// twelve floats a channel. A block without room leaves the entry without matrices and
// pose area this frame. True when the output was reserved.
bool AllocNodeOutput(CModelObj* pEntry, S_NODE_OUTPUT_BLOCK* pBlock);
// The same for a plain entry (node matrices only).
bool AllocNodeOutput(CModelObjUnunit* pEntry, S_NODE_OUTPUT_BLOCK* pBlock);

// Node n of an entry (bit 31: its parent's node n & 0x7fffffff) through the level's
// node map: the matrix the map names; the entry's (or parent's) root matrix for a node
// the map does not have; null when the object has no node matrices.
class CModelObjectPair {
 public:
  explicit CModelObjectPair(const CModelObj* pEntry) : m_pEntry(pEntry) {}
  const S_MATRIX44* GetNodeMatrix(uint32_t dwNode) const;

 private:
  const CModelObj* m_pEntry;
};

// Copies the hit-test nodes of a completed entry into its cache by kind and model and
// sets kEntryHitNodesCached; an entry it copies nothing for (an incomplete frame, a
// body level with fewer than 43 nodes, an unlisted weapon) has the flag cleared.
// True when it copied.
bool CacheHitNodes(CModelObj* pEntry);

// The view's alpha: fade / 16 below 16, else 1; capped by the entry alpha, × 0.3
// highlighted, × 0.01 faint; stored as the view's colour alpha. True when below 1.
bool ComputeEntryAlpha(CModelObj* pEntry, uint32_t dwView);
// The view's tint of a body with an owner (flashes of the owner's timed effects at the
// frame clock); highlighted entries double it. Stored in the view's colour.
void ComputeEntryTint(CModelObj* pEntry, uint32_t dwView, float fClock);

// Cloth collision of an entry's cloth set: every sheet and chain binds its collision
// shapes of the kind to the other entry's nodes (replacing that kind's bindings), or
// drops them. Kind 2: the entry's own body; kind 3: the mount it rides.
void SetClothCollision(CModelObj* pEntry, uint32_t dwKind, const CModelObj* pOther);
void ClearClothCollision(CModelObj* pEntry, uint32_t dwKind);
