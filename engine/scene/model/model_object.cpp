/*
 * Turns the local node matrices of one model instance into world matrices, derives bind-pose
 * matrices from the rest poses, and packs bone palettes for drawing. The expected order is to
 * write local matrices with SetPose or ResetToBindPose, edit them if wanted, chain them in place
 * with UpdateHierarchy, and then compute the palette. A child reads its parent's node array as it
 * stands, so the parent has to be chained first. Bone numbers pass through a skeleton's bone map
 * to become node indices, and a flag bit redirects the lookup to the parent instance. The derived
 * class adds reference counting for four resources; the node array, palette output, bound world
 * and parent are plain pointers.
 */
#include "engine/scene/model/model_object.h"

#include <cstring>

#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "engine/system/resource.h"
#include "engine/scene/model/mesh_draw.h"

namespace zeb2 {

namespace {

// Tested on bone numbers and on palette indices alike, and stripped before the remaining bits
// index a table.
constexpr uint32_t kParentBit = IModelAttachment::kParentBoneFlag;
// Parent chains deeper than this are taken as a loop and cut.
constexpr uint32_t kMaxParentDepth = 32;

// pNode is both an operand and the destination. In Matrix44Multiply the third argument acts first
// on a row vector and the second acts after it, so swapping the two turns Post into Pre.
void CombineNode(S_MATRIX44* pNode, const S_MATRIX44* pM, uint32_t dwMode) {
  switch (dwMode) {
    case kNodeCombinePost:
      Matrix44Multiply(pNode, pM, pNode);
      break;
    case kNodeCombineRotation:
      Matrix44MultiplyAffine(pNode, pM, pNode);
      break;
    case kNodeCombinePre:
      Matrix44Multiply(pNode, pNode, pM);
      break;
    case kNodeCombineReplace:
      *pNode = *pM;
      break;
    case kNodeCombineScaleOffset:
      // Elements 12 to 14 are the translation. A translation of (2, 3, 4) combined with (1, 2,
      // 0.5) becomes (2, 6, 2), and the other elements of the node stay as they are.
      for (uint32_t c = 12; c < 15; ++c) pNode->m[c] *= pM->m[c];
      break;
    default:
      break;
  }
}

// Whether node i starts a part: node 0, and the first node of each part after the
// animated ones (a root followed by the part's size in nodes).
bool IsPartRoot(const S_MODEL_SKELETON* pSkeleton, uint32_t i, bool* pbFirstPart) {
  *pbFirstPart = i == 0;
  if (i == 0) return true;
  uint32_t dwStart = pSkeleton->wAnimatedCount;
  // A part's size leaves out its root, hence the extra 1. With 10 animated nodes and sizes 4 and 2
  // for parts 1 and 2, the roots are nodes 10 and 15. The walk stops once the start has passed i.
  for (uint32_t p = 1; p < pSkeleton->wPartCount && dwStart <= i; ++p) {
    if (i == dwStart) return true;
    dwStart += uint32_t{pSkeleton->pwPartSizes[p]} + 1;
  }
  return false;
}

void BindMatrixOf(const S_MODEL_OBJECT* pObject, uint32_t dwNode, S_MATRIX44* pOut, uint32_t dwDepth);

}  // namespace

// Transposes while copying: elements 0, 4, 8 and 12 form the first row, so the translation lands
// in the fourth float of each row. The fourth column is dropped, which loses nothing for an affine
// matrix. Copying bytes puts no alignment demand on pOut.
void StorePaletteMatrix(void* pOut, const S_MATRIX44& m) {
  const float af[12] = {m.m[0], m.m[4], m.m[8],  m.m[12], m.m[1], m.m[5],
                        m.m[9], m.m[13], m.m[2], m.m[6], m.m[10], m.m[14]};
  std::memcpy(pOut, af, sizeof(af));
}

// --- lookups ----------------------------------------------------------------------------------

const S_MODEL_MESH_GROUP* S_MODEL_OBJECT::GetGroup() const {
  return pModelData != nullptr ? pModelData->GetGroup(dwGroup) : nullptr;
}

const S_MODEL_SKELETON* S_MODEL_OBJECT::GetSkeleton() const {
  const S_MODEL_MESH_GROUP* pGroup = GetGroup();
  return pGroup != nullptr ? pGroup->pSkeleton : nullptr;
}

// The mapped value is checked against the node count as well as the bone against the map, so a
// result of 0 or more can index a node array of this skeleton directly.
int32_t S_MODEL_OBJECT::FindNode(uint32_t dwBone) const {
  const S_MODEL_SKELETON* pSkeleton = GetSkeleton();
  if (pSkeleton == nullptr || pSkeleton->pnBoneMap == nullptr || dwBone >= pSkeleton->wBoneMapLength) return -1;
  const int32_t nNode = pSkeleton->pnBoneMap[dwBone];
  return nNode >= 0 && nNode < pSkeleton->wNodeCount ? nNode : -1;
}

// The flag picks the instance before the bone is mapped, so a parent's bone goes through the
// parent's own bone map. 0x80000005 means bone 5 of the parent. The result points into the live
// node array and changes with it.
S_MATRIX44* S_MODEL_OBJECT::FindBoneMatrix(uint32_t dwBone) const {
  const S_MODEL_OBJECT* pObject = (dwBone & kParentBit) != 0 ? pParent : this;
  if (pObject == nullptr || pObject->pNodeMatrices == nullptr) return nullptr;
  const int32_t nNode = pObject->FindNode(dwBone & ~kParentBit);
  return nNode >= 0 ? &pObject->pNodeMatrices[nNode] : nullptr;
}

void S_MODEL_OBJECT::PoseToMatrix(const S_MODEL_SKELETON* pSkeleton, const S_MODEL_REST_POSE& pose,
                                  S_MATRIX44* pOut) {
  const S_VECTOR4 vScale = {pose.afScale[0], pose.afScale[1], pose.afScale[2], 0.0f};
  const S_QUATERNION q = {pose.afRotation[0], pose.afRotation[1], pose.afRotation[2], pose.afRotation[3]};
  const S_VECTOR4 vPosition = {pose.afPosition[0], pose.afPosition[1], pose.afPosition[2], pose.afPosition[3]};
  // Without the scale flag, or without a skeleton, whatever the record holds in afScale is
  // ignored.
  if (pSkeleton != nullptr && (pSkeleton->dwFlags & kSkeletonFlagScale) != 0) {
    Matrix44FromQuatScalePosition(pOut, &vScale, &q, &vPosition);
  } else {
    Matrix44FromQuatPosition(pOut, &q, &vPosition);
  }
}

// --- node matrices ----------------------------------------------------------------------------

void S_MODEL_OBJECT::ResetToBindPose() {
  const S_MODEL_SKELETON* pSkeleton = GetSkeleton();
  if (pSkeleton == nullptr || pSkeleton->pRestPoses == nullptr) return;
  // This leaves local matrices in the array, so the hierarchy has to be chained again before they
  // serve as world matrices.
  SetPose(pSkeleton->pRestPoses);
}

// pPoses needs one record for each animated node. Nodes behind the animated ones, which belong to
// further parts, keep what the array already holds.
void S_MODEL_OBJECT::SetPose(const S_MODEL_REST_POSE* pPoses) {
  const S_MODEL_SKELETON* pSkeleton = GetSkeleton();
  if (pSkeleton == nullptr || pPoses == nullptr || pNodeMatrices == nullptr) return;
  for (uint32_t i = 0; i < pSkeleton->wAnimatedCount; ++i) PoseToMatrix(pSkeleton, pPoses[i], &pNodeMatrices[i]);
}

// pMatrices is indexed by node, not by bone, and needs as many matrices as there are animated
// nodes.
void S_MODEL_OBJECT::ApplyNodeMatrices(uint32_t dwMode, const S_MATRIX44* pMatrices) {
  const S_MODEL_SKELETON* pSkeleton = GetSkeleton();
  if (pSkeleton == nullptr || pMatrices == nullptr || pNodeMatrices == nullptr) return;
  for (uint32_t i = 0; i < pSkeleton->wAnimatedCount; ++i) CombineNode(&pNodeMatrices[i], &pMatrices[i], dwMode);
}

void S_MODEL_OBJECT::ApplyNodeOverrides(const S_NODE_OVERRIDE* pEntries, uint32_t dwCount) {
  if (pEntries == nullptr || pNodeMatrices == nullptr) return;
  // Entries take effect in list order, so several edits of one bone build on each other: a replace
  // followed by a post multiply gives the product of the two matrices.
  for (uint32_t k = 0; k < dwCount; ++k) {
    const S_NODE_OVERRIDE& e = pEntries[k];
    // A 16-bit bone number has no room for the parent flag, so an override reaches nodes of this
    // instance alone. Those may lie beyond the animated nodes.
    const int32_t nNode = FindNode(e.wBone);
    if (nNode < 0 || e.pMatrix == nullptr) continue;
    CombineNode(&pNodeMatrices[nNode], e.pMatrix, e.byMode);
  }
}

// pSkeleton must have rest poses and dwRoot must lie inside them; both callers see to that before
// coming here.
int32_t S_MODEL_OBJECT::FindAttachNode(const S_MODEL_SKELETON* pSkeleton, uint32_t dwRoot, bool bFirstPart) const {
  if (pParent == nullptr) return -1;
  const S_MODEL_SKELETON* pParentSkeleton = pParent->GetSkeleton();
  if (pParentSkeleton == nullptr) return -1;
  // Any attach bone other than -1 overrides the rest pose of the first part. One that maps to no
  // node, or a value below -1, yields no attachment instead of falling back to the rest pose.
  if (bFirstPart && nAttachBone != -1) {
    return nAttachBone >= 0 ? pParent->FindNode(static_cast<uint32_t>(nAttachBone)) : -1;
  }
  // For a part root this word refers to the parent instance, while for other nodes it names a node
  // of the same skeleton. A value of 7 is the parent's node 7; 0x80000003 is the parent's bone 3
  // and goes through its bone map.
  const int32_t nWord = pSkeleton->pRestPoses[dwRoot].nParent;
  if (nWord >= 0) return nWord < pParentSkeleton->wNodeCount ? nWord : -1;
  return pParent->FindNode(static_cast<uint32_t>(nWord) & ~kParentBit);
}

const S_MATRIX44* S_MODEL_OBJECT::FindAttachMatrix(const S_MODEL_SKELETON* pSkeleton, uint32_t dwRoot,
                                                   bool bFirstPart) const {
  if (pParent == nullptr || pParent->pNodeMatrices == nullptr) return nullptr;
  const int32_t nNode = FindAttachNode(pSkeleton, dwRoot, bFirstPart);
  return nNode >= 0 ? &pParent->pNodeMatrices[nNode] : nullptr;
}

// Works in place, replacing local matrices by world matrices. Running it twice without writing the
// local matrices again would apply the ancestors twice.
void S_MODEL_OBJECT::ChainNodes(const S_MATRIX44* pWorld, const S_VECTOR4* pScales) {
  const S_MODEL_SKELETON* pSkeleton = GetSkeleton();
  if (pSkeleton == nullptr || pSkeleton->pRestPoses == nullptr || pNodeMatrices == nullptr) return;
  S_MATRIX44* N = pNodeMatrices;
  const S_MODEL_REST_POSE* pRest = pSkeleton->pRestPoses;
  const uint32_t dwNodes = pSkeleton->wNodeCount;

  // Chains node i to its parent node; a parent that does not precede the node (which
  // the reader refuses) leaves it unchained rather than reading an unfinished matrix.
  auto chain = [&](uint32_t i) {
    const int32_t nParentNode = pRest[i].nParent;
    if (nParentNode < 0 || static_cast<uint32_t>(nParentNode) >= i) return;
    // The parent's rows are still unscaled at this point, so its scale has to reach the child's
    // offset separately. An x offset of 3 under a parent scaled by 2 becomes 6.
    if (pScales != nullptr) {
      N[i].m[12] *= pScales[nParentNode].x;
      N[i].m[13] *= pScales[nParentNode].y;
      N[i].m[14] *= pScales[nParentNode].z;
    }
    // Nodes are walked by rising index, so the parent's matrix is already finished here.
    Matrix44Multiply(&N[i], &N[nParentNode], &N[i]);
  };

  // One past the last chained node; the scaling at the end covers the nodes below it.
  uint32_t dwEnd = 0;
  if (pParent != nullptr) {
    // Part by part: each part's root hangs from a node of the parent instance.
    uint32_t dwStart = 0;
    uint32_t dwPartEnd = pSkeleton->wAnimatedCount;
    for (uint32_t dwPart = 0;;) {
      if (dwStart < dwPartEnd) {
        // Without an attach matrix the root keeps its local matrix and the part is still chained
        // below it. Neither the given world nor the bound world is used for an instance with a
        // parent.
        if (const S_MATRIX44* pAttach = FindAttachMatrix(pSkeleton, dwStart, dwPart == 0); pAttach != nullptr) {
          Matrix44Multiply(&N[dwStart], pAttach, &N[dwStart]);
        }
        for (uint32_t i = dwStart + 1; i < dwPartEnd; ++i) chain(i);
      }
      dwEnd = dwPartEnd;
      if (++dwPart >= pSkeleton->wPartCount) break;
      dwStart = dwPartEnd;
      // The added 1 is the part's root. With 10 animated nodes and a size of 4, part 1 spans nodes
      // 10 to 14 and the next part starts at 15.
      dwPartEnd = dwStart + pSkeleton->pwPartSizes[dwPart] + 1;
      // Sizes adding up to more than the skeleton's nodes are cut here; parts after the cut come
      // out empty and are passed over.
      if (dwPartEnd > dwNodes) dwPartEnd = dwNodes;
    }
  } else {
    const uint32_t dwAnimated = pSkeleton->wAnimatedCount;
    if (dwAnimated == 0) return;
    // The bound world wins over the argument. With neither set, node 0 stays local and the results
    // are in model space.
    const S_MATRIX44* pW = pBoundWorld != nullptr ? pBoundWorld : pWorld;
    if (pW != nullptr) Matrix44Multiply(&N[0], pW, &N[0]);
    // The local matrices were written a step earlier and have left the nearest caches
    // since: their lines are asked for ahead of the chain.
    constexpr uint32_t kChainAhead = 8;
    // This covers nodes 1 to 8. The main loop then asks for node i + 8, beginning with 9, so no
    // node is asked for twice.
    for (uint32_t i = 1; i < dwAnimated && i <= kChainAhead; ++i) __builtin_prefetch(&N[i], 1);
    for (uint32_t i = 1; i < dwAnimated; ++i) {
      if (i + kChainAhead < dwAnimated) __builtin_prefetch(&N[i + kChainAhead], 1);
      chain(i);
    }
    dwEnd = dwAnimated;
  }

  // Done after all chaining, because a scaled row would otherwise be multiplied into every
  // descendant. Row 3, the translation, is left alone.
  if (pScales != nullptr) {
    for (uint32_t i = 0; i < dwEnd; ++i) {
      const float af[3] = {pScales[i].x, pScales[i].y, pScales[i].z};
      for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 4; ++c) N[i].m[r * 4 + c] *= af[r];
      }
    }
  }
}

void S_MODEL_OBJECT::UpdateHierarchy(const S_MATRIX44* pWorld) { ChainNodes(pWorld, nullptr); }

void S_MODEL_OBJECT::UpdateHierarchyScaled(const S_MATRIX44* pWorld, const S_VECTOR4* pScales) {
  // Missing scales mean no update at all, not an unscaled one.
  if (pScales == nullptr) return;
  ChainNodes(pWorld, pScales);
}

// --- bind pose --------------------------------------------------------------------------------

namespace {

// Builds the result from rest poses and does not read the node arrays, so it can be asked for
// while the instance is posed. World and bound world play no part. dwDepth counts the parent
// instances already climbed.
void BindMatrixOf(const S_MODEL_OBJECT* pObject, uint32_t dwNode, S_MATRIX44* pOut, uint32_t dwDepth) {
  const S_MODEL_SKELETON* pSkeleton = pObject->GetSkeleton();
  if (pSkeleton == nullptr || pSkeleton->pRestPoses == nullptr || dwNode >= pSkeleton->wNodeCount) {
    *pOut = kIdentity;
    return;
  }
  const S_MODEL_REST_POSE* pRest = pSkeleton->pRestPoses;
  S_MODEL_OBJECT::PoseToMatrix(pSkeleton, pRest[dwNode], pOut);
  // Up the ancestors to the root of the node's part.
  uint32_t i = dwNode;
  bool bFirstPart = false;
  while (!IsPartRoot(pSkeleton, i, &bFirstPart)) {
    const int32_t nParentNode = pRest[i].nParent;
    // The index has to fall with each step, which guarantees an end. A break here can leave i on a
    // node that is no part root, and the result then stays relative to that node.
    if (nParentNode < 0 || static_cast<uint32_t>(nParentNode) >= i) break;
    i = static_cast<uint32_t>(nParentNode);
    S_MATRIX44 m;
    S_MODEL_OBJECT::PoseToMatrix(pSkeleton, pRest[i], &m);
    Matrix44Multiply(pOut, &m, pOut);
  }
  // When parent instances form a loop, the climb ends at the depth limit and the result is
  // relative to the instance reached there.
  if (pObject->pParent == nullptr || dwDepth >= kMaxParentDepth || !IsPartRoot(pSkeleton, i, &bFirstPart)) return;
  const int32_t nAttach = pObject->FindAttachNodeFor(i, bFirstPart);
  if (nAttach < 0) return;
  S_MATRIX44 mParent;
  // The recursion already includes the parent's own ancestors, so one multiplication completes the
  // matrix.
  BindMatrixOf(pObject->pParent, static_cast<uint32_t>(nAttach), &mParent, dwDepth + 1);
  Matrix44Multiply(pOut, &mParent, pOut);
}

}  // namespace

// Supplies the checks that FindAttachNode relies on, for callers holding no more than a node
// index.
int32_t S_MODEL_OBJECT::FindAttachNodeFor(uint32_t dwRoot, bool bFirstPart) const {
  const S_MODEL_SKELETON* pSkeleton = GetSkeleton();
  if (pSkeleton == nullptr || pSkeleton->pRestPoses == nullptr || dwRoot >= pSkeleton->wNodeCount) return -1;
  return FindAttachNode(pSkeleton, dwRoot, bFirstPart);
}

void S_MODEL_OBJECT::GetNodeBindMatrix(uint32_t dwNode, S_MATRIX44* pOut) const { BindMatrixOf(this, dwNode, pOut, 0); }

void S_MODEL_OBJECT::GetBoneMatrix(uint32_t dwBone, S_MATRIX44* pOut) const {
  const S_MODEL_OBJECT* pObject = (dwBone & kParentBit) != 0 ? pParent : this;
  const int32_t nNode = pObject != nullptr ? pObject->FindNode(dwBone & ~kParentBit) : -1;
  if (nNode < 0) {
    *pOut = kIdentity;
    return;
  }
  BindMatrixOf(pObject, static_cast<uint32_t>(nNode), pOut, 0);
}

// --- palette ----------------------------------------------------------------------------------

void S_MODEL_OBJECT::ComputePaletteMatrix(const S_M1G_PALETTE_ITEM& item, const S_MATRIX44* pNodes,
                                          const S_MATRIX44* pParentNodes, S_MATRIX44* pOut) const {
  // The range comes from the skeleton of the instance the flag selects, while the matrices come
  // from the arguments. Each array passed must therefore hold a matrix for every node of that
  // skeleton.
  auto nodeMatrix = [&](uint32_t dwIndex) -> const S_MATRIX44* {
    const bool bParent = (dwIndex & kParentBit) != 0;
    const S_MODEL_OBJECT* pObject = bParent ? pParent : this;
    const S_MATRIX44* pArray = bParent ? pParentNodes : pNodes;
    if (pObject == nullptr || pArray == nullptr) return nullptr;
    const S_MODEL_SKELETON* pSkeleton = pObject->GetSkeleton();
    dwIndex &= ~kParentBit;
    return pSkeleton != nullptr && dwIndex < pSkeleton->wNodeCount ? &pArray[dwIndex] : nullptr;
  };
  const auto dwNode = static_cast<uint32_t>(item.nNode);
  const auto dwMatrix = static_cast<uint32_t>(item.nMatrix);
  // The comparison includes the parent flag, so node 3 here and node 3 of the parent are
  // different. When equal, the bind matrix is not looked at.
  if (dwNode == dwMatrix) {
    const S_MATRIX44* p = nodeMatrix(dwNode);
    *pOut = p != nullptr ? *p : kIdentity;
    return;
  }
  const auto dwBind = static_cast<uint32_t>(item.nBind);
  // The bind index carries its own parent flag, independent of the one in the node index.
  const CModelData* pBindData = (dwBind & kParentBit) != 0 ? (pParent != nullptr ? pParent->pModelData : nullptr)
                                                             : pModelData;
  const uint32_t dwBindIndex = dwBind & ~kParentBit;
  const S_MATRIX44* pBind = pBindData != nullptr && dwBindIndex < pBindData->m_BindMatrices.dwCount
                                ? &pBindData->m_BindMatrices[dwBindIndex]
                                : nullptr;
  // Once the two indices differ, nMatrix supplies the node; nNode has served its purpose in the
  // comparison.
  const S_MATRIX44* pNode = nodeMatrix(dwMatrix);
  if (pBind == nullptr || pNode == nullptr) {
    *pOut = kIdentity;
    return;
  }
  Matrix44Multiply(pOut, pNode, pBind);
}

void S_MODEL_OBJECT::ComputeNodeMatrices(void* pOutput) const {
  const S_MODEL_MESH_GROUP* pGroup = GetGroup();
  if (pGroup == nullptr || pOutput == nullptr || pGroup->pEntries == nullptr) return;
  const CModelData& data = *pModelData;
  const S_MATRIX44* pParentNodes = pParent != nullptr ? pParent->pNodeMatrices : nullptr;
  auto* pOut = static_cast<uint8_t*>(pOutput);
  uint32_t dwWritten = 0;
  // Added in 64 bits, so that two large counts cannot wrap.
  const uint64_t nEntries = uint64_t{pGroup->dwACount} + pGroup->dwBCount;
  for (uint64_t e = 0; e < nEntries; ++e) {
    const S_MODEL_LAYER_ENTRY& entry = pGroup->pEntries[e];
    uint32_t dwPrevious = kModelNoIndex;
    for (uint32_t r = 0; r < entry.dwCount; ++r) {
      const uint32_t dwPalette = data.m_DrawRecords[entry.pdwDrawRecords[r]].rec.dwPalette;
      // Neighbouring draw records with the same palette share one copy, but a palette that returns
      // later is written again: palettes 4, 4, 7, 4 are stored as 4, 7, 4. The comparison starts
      // afresh with each layer entry.
      if (r > 0 && dwPalette == dwPrevious) continue;
      dwPrevious = dwPalette;
      if (dwPalette >= data.m_Palettes.dwCount) continue;  // none
      const S_MODEL_PALETTE& palette = data.m_Palettes[dwPalette];
      // Matrices are packed back to back across entries, number 3 starting at byte 144. The
      // group's total bounds the writing, so the output needs dwPaletteTotal times
      // kPaletteMatrixBytes bytes.
      for (uint32_t k = 0; k < palette.dwCount && dwWritten < pGroup->dwPaletteTotal; ++k, ++dwWritten) {
        S_MATRIX44 m;
        ComputePaletteMatrix(palette.pItems[k], pNodeMatrices, pParentNodes, &m);
        StorePaletteMatrix(pOut + size_t{dwWritten} * kPaletteMatrixBytes, m);
      }
    }
  }
}

// --- the model object -------------------------------------------------------------------------

CModelObject::~CModelObject() { CModelObject::ReleaseResources(); }

void CModelObject::GetNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut) const {
  const S_MATRIX44* p = FindBoneMatrix(dwBone);
  *pOut = p != nullptr ? *p : kIdentity;
}

void CModelObject::GetNodeInverseMatrix(uint32_t dwBone, S_MATRIX44* pOut) const {
  const S_MATRIX44* p = FindBoneMatrix(dwBone);
  // A node without an inverse (or no node) gives identity.
  *pOut = kIdentity;
  // pOut must not be the node matrix itself, as it has already been overwritten with identity when
  // p is read.
  if (p != nullptr) Matrix44InverseAffine(pOut, p);
}

void CModelObject::MultiplyNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut, const S_MATRIX44* pIn) const {
  const S_MATRIX44* p = FindBoneMatrix(dwBone);
  // A missing bone acts as identity, so the input passes through unchanged.
  if (p == nullptr) {
    *pOut = *pIn;
    return;
  }
  Matrix44Multiply(pOut, p, pIn);
}

void CModelObject::GetBoneMatrix(uint32_t dwBone, S_MATRIX44* pOut) const { S_MODEL_OBJECT::GetBoneMatrix(dwBone, pOut); }

const S_MATRIX44* CModelObject::GetNodeMatrixPointer(uint32_t dwBone) const { return FindBoneMatrix(dwBone); }

// The parent and the bound world are not counted and are just forgotten. The node array and the
// palette output stay set, since they belong to the caller.
void CModelObject::ReleaseResources() {
  CDX9System::ReleaseResource(pModelData);
  CDX9System::ReleaseResource(pTextureList);
  CDX9System::ReleaseResource(pResourceA);
  CDX9System::ReleaseResource(pExtraStreams);
  pModelData = nullptr;
  pTextureList = nullptr;
  pResourceA = nullptr;
  pExtraStreams = nullptr;
  pBoundWorld = nullptr;
  pParent = nullptr;
}

// The new reference is taken before the old one is dropped; in the other order, setting the object
// already held could destroy it. The shown group and node array are not adjusted, so they have to
// suit the new data.
void CModelObject::SetModelData(CModelData* pData) {
  if (pData != nullptr) CDX9System::AddRefResource(pData);
  CDX9System::ReleaseResource(pModelData);
  pModelData = pData;
}

void CModelObject::SetSecondResource(CDX9TexContext* pList) {
  if (pList != nullptr) CDX9System::AddRefResource(pList);
  CDX9System::ReleaseResource(pTextureList);
  pTextureList = pList;
}

void CModelObject::SetResources(CModelData* pData, CDX9TexContext* pList, CResource* pA,
                                CModelExtraStreams* pStreams) {
  // References first, so that passing the objects already held keeps them alive.
  for (CResource* p : {static_cast<CResource*>(pData), static_cast<CResource*>(pList), pA,
                       static_cast<CResource*>(pStreams)}) {
    if (p != nullptr) CDX9System::AddRefResource(p);
  }
  // This also clears the parent and the bound world, so those have to be set after this call.
  ReleaseResources();
  pModelData = pData;
  pTextureList = pList;
  pResourceA = pA;
  pExtraStreams = pStreams;
}

}  // namespace zeb2
