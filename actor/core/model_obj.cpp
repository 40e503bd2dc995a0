/*
 * Carries out the per-entry work of the model world: resetting entries, building root matrices,
 * reserving node output, caching hit nodes, and working out alpha, tint and cloth collision. In a
 * frame AllocNodeOutput first points an entry at its share of the output block; once the matrices
 * are written and kEntryNodesComplete is set, CacheHitNodes copies the nodes that hit tests need
 * through CModelObjectPair. Entries never own their node matrices, which lie in the shared block,
 * so a reset simply drops the pointer. Colour is split in two: the tint fills the first three
 * components of a view's colour and the alpha the fourth.
 */
#include "actor/core/model_obj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "engine/scene/cloth/cloth_ponytail.h"
#include "engine/scene/cloth/cloth_sheet.h"

namespace {

S_MATRIX44 EntryIdentity() { return S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

// The kind-0 group an entry's level of detail shows: the level, or the model's last
// group when it has fewer.
uint32_t GroupForLevel(const zeb2::CModelObject& model, int8_t cLevel) {
  if (model.pModelData == nullptr) return 0;
  const uint32_t dwSets = model.pModelData->GetNodeSetCount();
  if (dwSets == 0) return 0;
  // A negative level counts as 0, and a level past the end falls back to the last group: level 3
  // in a model with two groups shows group 1.
  const uint32_t dwLevel = cLevel < 0 ? 0u : static_cast<uint32_t>(cLevel);
  return std::min(dwLevel, dwSets - 1);
}

// Carves n bytes (16-byte aligned) from the block; null when it has no room.
void* Carve(S_NODE_OUTPUT_BLOCK* pBlock, size_t nBytes) {
  if (pBlock == nullptr || pBlock->pStorage == nullptr) return nullptr;
  // The start is rounded up to 16, so with 20 bytes used a request for 40 begins at 32 and leaves
  // dwUsed at 72. The offset is what gets aligned, so pStorage itself must be 16-byte aligned too.
  const size_t nStart = (size_t{pBlock->dwUsed} + 15) & ~size_t{15};
  // Comparing against the room left, after nStart is known to be within the block, keeps the
  // subtraction from wrapping. A refused request leaves dwUsed alone, so a smaller one may still
  // fit.
  if (nStart > pBlock->dwSize || nBytes > pBlock->dwSize - nStart) return nullptr;
  pBlock->dwUsed = static_cast<uint32_t>(nStart + nBytes);
  return pBlock->pStorage + nStart;
}

}  // namespace

bool S_POSE_OVERRIDES::Add(int16_t nNode, uint8_t byMode, const S_VECTOR4& vValue) {
  if (!HasRoom(1)) return false;
  avRotation[dwCount] = vValue;
  // The entry points into this object's own avRotation, so a copied list would still refer to the
  // values of the one it was copied from.
  aEntries[dwCount] = {static_cast<uint16_t>(nNode), byMode, 0, &avRotation[dwCount]};
  ++dwCount;
  return true;
}

void InitWeaponNodeRecord(S_WEAPON_NODE_RECORD* pRecord) {
  for (S_MATRIX44& m : pRecord->amNodes) m = EntryIdentity();
  pRecord->bInUse = 0;
  pRecord->bKind = 2;
  pRecord->bFirstFrame = 1;
}

// --- entries ------------------------------------------------------------------------------

CModelObj::CModelObj() {
  m_mRoot = EntryIdentity();
  for (auto& v : m_avColour) std::fill(std::begin(v), std::end(v), 1.0f);
}

bool CModelObj::IsVisible() const {
  if ((m_wFlags & kEntryHidden) != 0) return false;
  return m_afFade[0] > 0.0f || m_afFade[1] > 0.0f;
}

uint8_t CModelObj::GetMinViewLevel() const { return static_cast<uint8_t>(std::max<int>(m_cLod, 0)); }

uint32_t CModelObj::GetNodeCount() const {
  const zeb2::S_MODEL_SKELETON* pSkeleton = m_Model.GetSkeleton();
  return pSkeleton != nullptr ? pSkeleton->wNodeCount : 0;
}

CModelObjUnunit::CModelObjUnunit() {
  m_mRoot = EntryIdentity();
  m_Model.nAttachBone = -1;
}

void MarkModelObjectDirty(CModelObj* pObject) {
  if (pObject == nullptr) return;
  if (pObject->m_pLock == nullptr) {
    pObject->m_dwUpdateFlags |= CModelObj::kUpdateFlagDirty;
    return;
  }
  // Setting the bit is a read, a change and a write; without the lock it could undo a change the
  // worker makes to the same word in between.
  plat::EnterCriticalSection(pObject->m_pLock);
  pObject->m_dwUpdateFlags |= CModelObj::kUpdateFlagDirty;
  plat::LeaveCriticalSection(pObject->m_pLock);
}

// The lock, the worker counters and the update flags are left as they are, since the worker shares
// them. The cached hit matrices also stay, but zeroing m_wFlags drops kEntryHitNodesCached and so
// marks them as invalid.
void ResetModelEntry(CModelObj* pEntry) {
  pEntry->m_pPrev = pEntry->m_pNext = nullptr;
  pEntry->m_pOwner = nullptr;
  pEntry->m_pParentEntry = nullptr;
  pEntry->m_pFreeMotion = nullptr;
  pEntry->m_fFreeFrame = 0.0f;
  pEntry->m_Model.ReleaseResources();
  pEntry->m_Model.pNodeMatrices = nullptr;
  pEntry->m_Model.pParent = nullptr;
  pEntry->m_Model.nAttachBone = -1;
  pEntry->m_Model.dwGroup = 0;
  std::memset(pEntry->m_aHitMemory, 0, sizeof(pEntry->m_aHitMemory));
  pEntry->m_dwSortKey = 0;
  pEntry->m_mRoot = EntryIdentity();
  const float vOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(pEntry->m_vPos, vOrigin, sizeof(vOrigin));
  std::fill(std::begin(pEntry->m_vRot), std::end(pEntry->m_vRot), 0.0f);
  for (auto& v : pEntry->m_avColour) std::fill(std::begin(v), std::end(v), 1.0f);
  pEntry->m_afFade[0] = pEntry->m_afFade[1] = 0.0f;
  pEntry->m_afShownTime[0] = pEntry->m_afShownTime[1] = 0.0f;
  pEntry->m_fSpare = 0.0f;
  pEntry->m_fAlpha = 1.0f;
  pEntry->m_apAttached[0] = pEntry->m_apAttached[1] = nullptr;
  pEntry->m_wModelId = 0;
  pEntry->m_abDistance[0] = pEntry->m_abDistance[1] = 0x7f;
  pEntry->m_wFlags = 0;
  pEntry->m_abOwnerType[0] = pEntry->m_abOwnerType[1] = 0xff;
  pEntry->m_cLod = pEntry->m_cPrevLod = pEntry->m_cShadowLod = pEntry->m_cPrevShadowLod = 0;
  pEntry->m_bKind = kEntryKindBody;
  pEntry->m_cChannel = 0;
  pEntry->m_bShipSlot = 0x3f;
  pEntry->m_bMaxLod = 0;
  pEntry->m_pPoseArea = nullptr;
  pEntry->m_dwOverrideStart = 0;
}

void ResetPlainEntry(CModelObjUnunit* pEntry) {
  pEntry->m_mRoot = EntryIdentity();
  const float vOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(pEntry->m_vPos, vOrigin, sizeof(vOrigin));
  std::fill(std::begin(pEntry->m_vRot), std::end(pEntry->m_vRot), 0.0f);
  std::fill(std::begin(pEntry->m_vScale), std::end(pEntry->m_vScale), 1.0f);
  pEntry->m_bFlags = 0;
  pEntry->m_bKind = 0;
  pEntry->m_bModelId = 0;
  pEntry->m_Model.SetResources(nullptr, nullptr, nullptr, nullptr);
  pEntry->m_Model.pNodeMatrices = nullptr;
  pEntry->m_pPrev = pEntry->m_pNext = nullptr;
  pEntry->m_dwSortKey = 0;
  pEntry->m_pOwner = nullptr;
  pEntry->m_fOpacity = 1.0f;
  pEntry->m_abDistance[0] = pEntry->m_abDistance[1] = 0x7f;
}

void BuildEntryMatrix(S_MATRIX44* pOut, const float (&vPos)[4], const float (&vRot)[4]) {
  *pOut = EntryIdentity();
  Matrix44PreRotateY(pOut, vRot[0]);
  Matrix44PreRotateZ(pOut, vRot[2]);
  Matrix44PreRotateX(pOut, vRot[1]);
  // The position is written after the turns, straight into the translation elements, so the
  // rotation does not move it.
  pOut->m[12] = vPos[0];
  pOut->m[13] = vPos[1];
  pOut->m[14] = vPos[2];
}

bool AllocNodeOutput(CModelObj* pEntry, S_NODE_OUTPUT_BLOCK* pBlock) {
  zeb2::CClothModelObject& model = pEntry->m_Model;
  model.dwGroup = GroupForLevel(model, pEntry->m_cLod);
  // Both pointers are cleared before anything can fail, so an early return never leaves last
  // frame's addresses in the entry.
  model.pNodeMatrices = nullptr;
  pEntry->m_pPoseArea = nullptr;
  const zeb2::S_MODEL_SKELETON* pSkeleton = model.GetSkeleton();
  if (pSkeleton == nullptr || pSkeleton->wNodeCount == 0) return false;
  const uint32_t dwChannels = pSkeleton->wAnimatedCount;
  const bool bPose = dwChannels >= 2 && dwChannels <= 255 && (pEntry->m_wFlags & kEntryStaticPose) == 0;
  const size_t nMatrices = size_t{pSkeleton->wNodeCount} * sizeof(S_MATRIX44);
  const size_t nPose = bPose ? size_t{dwChannels} * 12 * sizeof(float) : 0;
  // Matrices and pose area come from one request, so an entry gets both or neither. With 50 nodes
  // and 40 channels that is 3200 + 1920 bytes, and the pose area starts at offset 3200.
  auto* pOutput = static_cast<uint8_t*>(Carve(pBlock, nMatrices + nPose));
  if (pOutput == nullptr) return false;
  model.pNodeMatrices = reinterpret_cast<S_MATRIX44*>(pOutput);
  if (bPose) pEntry->m_pPoseArea = pOutput + nMatrices;
  return true;
}

bool AllocNodeOutput(CModelObjUnunit* pEntry, S_NODE_OUTPUT_BLOCK* pBlock) {
  zeb2::CModelObject& model = pEntry->m_Model;
  model.pNodeMatrices = nullptr;
  const zeb2::S_MODEL_SKELETON* pSkeleton = model.GetSkeleton();
  if (pSkeleton == nullptr || pSkeleton->wNodeCount == 0) return false;
  model.pNodeMatrices = static_cast<S_MATRIX44*>(Carve(pBlock, size_t{pSkeleton->wNodeCount} * sizeof(S_MATRIX44)));
  return model.pNodeMatrices != nullptr;
}

const S_MATRIX44* CModelObjectPair::GetNodeMatrix(uint32_t dwNode) const {
  const CModelObj* pEntry = m_pEntry;
  // Bit 31 redirects the lookup: 0x80000004 asks for node 4 of the parent entry, and gives null
  // when there is no parent.
  if ((dwNode & 0x80000000u) != 0) {
    pEntry = pEntry->m_pParentEntry;
    dwNode &= 0x7fffffffu;
  }
  if (pEntry == nullptr || pEntry->m_Model.pNodeMatrices == nullptr) return nullptr;
  const int32_t nNode = pEntry->m_Model.FindNode(dwNode);
  // The result points into the entry or its output block, so it should be fetched again each frame
  // rather than kept.
  return nNode >= 0 ? &pEntry->m_Model.pNodeMatrices[nNode] : &pEntry->m_mRoot;
}

namespace {

struct S_HIT_NODE_LIST {
  uint16_t wFirstModel;
  uint16_t wLastModel;
  uint8_t byCount;
  uint8_t abyNodes[kHitNodeSlots];
};

// Weapon entries: model ids are 72 + weapon type.
constexpr S_HIT_NODE_LIST kWeaponHitNodes[] = {
    {6, 8, 6, {4, 20, 21, 22, 23, 24}},
    {180, 182, 6, {4, 20, 21, 22, 23, 24}},
    {39, 41, 11, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {48, 50, 10, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {117, 119, 10, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {3, 5, 9, {3, 5, 7, 9, 11, 13, 15, 17, 19}},
    {120, 122, 1, {2}},
};
// The position in this table is the cache slot, so reordering it changes which node a slot holds.
// Node 16 fills three slots on purpose of the lookup by slot, and the highest node, 42, is why a
// body needs a bone map of at least 43.
constexpr uint8_t kBodyHitNodes[kHitNodeSlots] = {42, 41, 40, 39, 32, 31, 16, 15, 12, 11, 19, 21, 1, 16, 20, 22, 16};

}  // namespace

bool CacheHitNodes(CModelObj* pEntry) {
  const uint8_t* pNodes = nullptr;
  uint32_t dwCount = 0;
  const zeb2::S_MODEL_SKELETON* pSkeleton = pEntry->m_Model.GetSkeleton();
  if ((pEntry->m_wFlags & kEntryNodesComplete) != 0 && pEntry->m_Model.pNodeMatrices != nullptr && pSkeleton != nullptr) {
    if (pEntry->m_bKind == kEntryKindBody) {
      if (pSkeleton->wBoneMapLength >= 43) {
        pNodes = kBodyHitNodes;
        dwCount = kHitNodeSlots;
      }
    } else if (pEntry->m_bKind == kEntryKindWeapon && pEntry->m_wModelId >= 72) {
      // Model id 78 is weapon type 6, which falls in the range 6 to 8 and selects six nodes. The
      // ranges do not overlap, so the first match is the only one.
      const uint32_t dwWeapon = pEntry->m_wModelId - 72u;
      for (const S_HIT_NODE_LIST& list : kWeaponHitNodes) {
        if (dwWeapon >= list.wFirstModel && dwWeapon <= list.wLastModel) {
          pNodes = list.abyNodes;
          dwCount = list.byCount;
          break;
        }
      }
    }
  }
  if (pNodes == nullptr) {
    // The cache still holds matrices from an earlier call; clearing the flag keeps them from
    // passing as current.
    pEntry->m_wFlags &= static_cast<uint16_t>(~kEntryHitNodesCached);
    return false;
  }
  const CModelObjectPair pair(pEntry);
  // Slots from dwCount upwards are not written and may hold an earlier call's matrices.
  for (uint32_t i = 0; i < dwCount; ++i) {
    const S_MATRIX44* pNode = pair.GetNodeMatrix(pNodes[i]);
    pEntry->m_amHitNodes[i] = pNode != nullptr ? *pNode : pEntry->m_mRoot;
  }
  pEntry->m_wFlags |= kEntryHitNodesCached;
  return true;
}

bool ComputeEntryAlpha(CModelObj* pEntry, uint32_t dwView) {
  const float fFade = pEntry->m_afFade[dwView & 1];
  float fAlpha = fFade < 16.0f ? fFade * 0.0625f : 1.0f;
  // The entry's alpha is a cap, not a factor: a fade of 8 gives 0.5, which an entry alpha of 0.8
  // leaves alone. Highlighting then multiplies it to 0.15.
  fAlpha = std::min(fAlpha, pEntry->m_fAlpha);
  if ((pEntry->m_wFlags & kEntryHighlighted) != 0) fAlpha *= 0.3f;
  if ((pEntry->m_wFlags & kEntryFaint) != 0) fAlpha *= 0.01f;
  pEntry->m_avColour[dwView & 1][3] = fAlpha;
  return fAlpha < 1.0f;
}

namespace {

// The triangle wave of the flashes: rises over 32 frames, falls over the next 32.
float FlashWeight(float fFrame) {
  // Frame 40 is 8 frames into the falling half, so fUp is 0.25 and the weight 0.75. Negative
  // frames count as 0.
  const float fPeriod = std::fmod(std::fmax(fFrame, 0.0f), 64.0f);
  const float fUp = std::fmod(fPeriod, 32.0f) / 32.0f;
  return fPeriod < 32.0f ? fUp : 1.0f - fUp;
}

// One row per effect timer, indexed by the timer's number, so there must be at least
// kEffectTimerCount rows. A component of 1.0 leaves that channel unchanged.
constexpr float kFlashColours[6][3] = {
    {1.5f, 0.75f, 0.75f}, {0.75f, 1.5f, 0.75f}, {0.75f, 0.75f, 1.5f},
    {1.4f, 0.75f, 1.4f},  {1.5f, 1.5f, 0.75f},  {1.7f, 1.7f, 1.7f},
};

}  // namespace

void ComputeEntryTint(CModelObj* pEntry, uint32_t dwView, float fClock) {
  float afTint[3] = {1.0f, 1.0f, 1.0f};
  // Bodies are owned by character actors; weapons and free entries keep white.
  if (pEntry->m_pOwner != nullptr && pEntry->m_bKind <= kEntryKindSiege) {
    // The cast to CActData is valid only for owners that are character actors, which is why the
    // kind is tested first.
    const auto* pOwner = static_cast<const CActData*>(pEntry->m_pOwner);
    if (pOwner->m_Life.m_fLife < 1.0f) {
      // Defeated: plain white.
    } else if (pOwner->m_dwStateClass == 5) {
      afTint[0] = afTint[1] = 1.4f;
      afTint[2] = 0.5f;
    } else {
      bool bPhaseSet = false;
      for (uint32_t i = 0; i < kEffectTimerCount; ++i) {
        if (pOwner->m_aEffectTimer[i].fTime <= 0.0f) continue;
        // The first running timer flashes on the clock itself and the later ones 16 frames ahead,
        // so two effects alternate. At clock 32 with timers 0 and 1 running, the weights are 1.0
        // and 0.5, which gives red 1 + 0.5 - 0.125 = 1.375.
        const float fWeight = FlashWeight(bPhaseSet ? fClock + 16.0f : fClock);
        bPhaseSet = true;
        for (uint32_t c = 0; c < 3; ++c) afTint[c] += (kFlashColours[i][c] - 1.0f) * fWeight;
      }
    }
  }
  const float fScale = (pEntry->m_wFlags & kEntryHighlighted) != 0 ? 2.0f : 1.0f;
  // Component 3 is left to ComputeEntryAlpha, so the two functions can run in either order.
  for (uint32_t c = 0; c < 3; ++c) pEntry->m_avColour[dwView & 1][c] = afTint[c] * fScale;
}

namespace {

template <class F>
void ForEachClothObject(CModelObj* pEntry, F&& f) {
  zeb2::CClothSet* pSet = pEntry->m_Model.GetClothSet();
  if (pSet == nullptr) return;
  for (uint32_t i = 0; i < pSet->GetSheetCount(); ++i) {
    // An empty sheet or chain slot is skipped, so the callback never receives null.
    if (zeb2::CClothBaseObject* p = pSet->GetSheet(i)) f(p);
  }
  for (uint32_t i = 0; i < pSet->GetChainCount(); ++i) {
    if (zeb2::CClothBaseObject* p = pSet->GetChain(i)) f(p);
  }
}

}  // namespace

void SetClothCollision(CModelObj* pEntry, uint32_t dwKind, const CModelObj* pOther) {
  // A null pOther leaves the existing bindings in place; ClearClothCollision is the call that
  // drops them.
  if (pEntry == nullptr || pOther == nullptr) return;
  ForEachClothObject(pEntry, [&](zeb2::CClothBaseObject* p) {
    // Removing the kind's old sets first makes a repeated call replace the bindings instead of
    // adding to them, while other kinds keep theirs.
    p->RemoveCollisionSets(dwKind);
    p->AddCollisionSets(&pOther->m_Model, dwKind);
  });
}

void ClearClothCollision(CModelObj* pEntry, uint32_t dwKind) {
  if (pEntry == nullptr) return;
  ForEachClothObject(pEntry, [&](zeb2::CClothBaseObject* p) { p->RemoveCollisionSets(dwKind); });
}
