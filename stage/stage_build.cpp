#include "stage/stage_build.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "app/loading_progress.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"
#include "engine/scene/scene.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_piece.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_scene.h"
#include "stage/world/stage_water_surface.h"

namespace {

// The smallest model image: its file header alone.
constexpr uint32_t kMinModelBytes = sizeof(zeb2::S_M1G_FILE_HEADER);
constexpr size_t kPlacementAlignment = 128;

void* AllocZeroed(size_t nSize, size_t nAlignment) {
  void* p = GameHeapAlloc(nAlignment, nSize);
  if (p != nullptr) std::memset(p, 0, nSize);
  return p;
}

zeb2::CModelData* ModelOf(const SIndexedRef* pEntry) {
  return pEntry != nullptr ? static_cast<zeb2::CModelData*>(pEntry->pRef) : nullptr;
}

// Holds a counted reference to the model in a placed object's slot.
void HoldModel(zeb2::CModelData** ppSlot, zeb2::CModelData* pModel) {
  if (pModel != nullptr) zeb2::CDX9System::AddRefResource(pModel);
  *ppSlot = pModel;
}

uint32_t InstanceCount() {
  const COpl* pOpl = COpl::Get();
  return pOpl != nullptr ? pOpl->m_nInstanceCount : 0;
}

uint32_t MemberCountOf(const S_OPL_INSTANCE* pInstance) {
  const COpl* pOpl = COpl::Get();
  const S_OPL_GROUP* pGroup = pOpl != nullptr && pInstance != nullptr ? pOpl->GetGroup(pInstance->dwGroup) : nullptr;
  return pGroup != nullptr ? pGroup->dwMemberCount : 0;
}

// Whether the model image at pbyImage claims more than the dwAvailable bytes there: its
// header, then as many chunks as it counts, each as long as its head says. A head too
// small to walk past is a damaged image, not a cut one.
bool ModelImageRunsPast(const uint8_t* pbyImage, uint32_t dwAvailable) {
  zeb2::S_M1G_FILE_HEADER header{};
  if (dwAvailable < sizeof(header)) return true;
  std::memcpy(&header, pbyImage, sizeof(header));
  if (header.dwHeaderSize < sizeof(header)) return false;
  uint64_t qwOffset = header.dwHeaderSize;
  for (uint32_t i = 0; i < header.dwChunkCount; ++i) {
    zeb2::S_M1G_CHUNK_HEAD chunk{};
    if (qwOffset + sizeof(chunk) > dwAvailable) return true;
    std::memcpy(&chunk, pbyImage + qwOffset, sizeof(chunk));
    if (chunk.dwSize < sizeof(chunk)) return false;
    qwOffset += chunk.dwSize;
  }
  return qwOffset > dwAvailable;
}

uint32_t WaterCount() {
  const COplw* pWater = COplw::Get();
  return pWater != nullptr ? pWater->m_nWaterCount : 0;
}

}  // namespace

bool ReadStageModelFile(zeb2::CScene* pBattleScene, const uint8_t* pbyFile, uint32_t dwSize, SIndexedRef** ppEntries,
                        uint32_t* pdwCount) {
  *ppEntries = nullptr;
  *pdwCount = 0;
  if (pBattleScene == nullptr || pbyFile == nullptr || dwSize < sizeof(S_STAGE_MODEL_FILE_HEAD)) return false;
  zeb2::CByteArrayInputStream stream;
  if (!stream.Open(pbyFile, 0, dwSize)) return false;
  S_STAGE_MODEL_FILE_HEAD head{};
  if (stream.Read(&head, 0, sizeof(head)) != sizeof(head)) return false;
  // A count the file cannot hold is a damaged file, not a reason to allocate.
  const uint32_t dwBody = dwSize - static_cast<uint32_t>(sizeof(head));
  if (head.dwCount > dwBody / kMinModelBytes) return false;
  if (head.dwCount == 0) return true;
  auto* pEntries = static_cast<SIndexedRef*>(GameHeapAlloc(16, size_t{head.dwCount} * sizeof(SIndexedRef)));
  if (pEntries == nullptr) return false;
  for (uint32_t i = 0; i < head.dwCount; ++i) pEntries[i] = SIndexedRef{};
  for (uint32_t i = 0; i < head.dwCount; ++i) {
    const uint32_t dwStart = stream.GetPosition();
    BeginJobDeviceAccess();
    zeb2::CModelData* pModel = pBattleScene->LoadModelData(&stream, true);
    EndJobDeviceAccess();
    if (pModel == nullptr) {
      // A file that ends inside its models was cut short: nothing of it is kept. The
      // loader stops at the first piece it misses, so the image's own sizes tell.
      if (stream.GetRemaining() == 0 || ModelImageRunsPast(pbyFile + dwStart, dwSize - dwStart)) {
        ReleaseStageModelEntries(pEntries, head.dwCount);
        return false;
      }
      // Where the next model starts is lost with this one: the rest stay empty.
      break;
    }
    pEntries[i].pRef = pModel;
    pEntries[i].nValue = static_cast<int32_t>(i);
  }
  *ppEntries = pEntries;
  *pdwCount = head.dwCount;
  return true;
}

void ReleaseStageModelEntries(SIndexedRef* pEntries, uint32_t dwCount) {
  if (pEntries == nullptr) return;
  for (uint32_t i = 0; i < dwCount; ++i) zeb2::CDX9System::ReleaseResource(pEntries[i].pRef);
  GetGameHeap().Free(pEntries);
}

bool LoadStageModelSet(int32_t nStage, CStageScene* pScene, zeb2::CScene* pBattleScene, uint32_t dwSet) {
  if (pScene == nullptr || dwSet >= CStageScene::kModelSetCount || nStage < 0) return false;
  const uint32_t dwId = kStageModelFileBase[dwSet] + static_cast<uint32_t>(nStage);
  const uint32_t dwSize = GetLinkDataFileSize(dwId);
  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  if (dwSize == 0 || pAllocator == nullptr) return false;
  auto* pbyFile = static_cast<uint8_t*>(pAllocator->Alloc(dwSize));
  if (pbyFile == nullptr) return false;
  if (LoadLinkDataFile(dwId, pbyFile, 0, dwSize) == nullptr) {
    pAllocator->Free(pbyFile);
    return false;
  }
  SIndexedRef* pEntries = nullptr;
  uint32_t dwCount = 0;
  const bool bRead = ReadStageModelFile(pBattleScene, pbyFile, dwSize, &pEntries, &dwCount);
  pAllocator->Free(pbyFile);
  if (!bRead) return false;
  // A set loaded twice drops the earlier models.
  ReleaseStageModelEntries(pScene->m_apModelSet[dwSet], pScene->m_adwModelSetCount[dwSet]);
  pScene->m_apModelSet[dwSet] = pEntries;
  pScene->m_adwModelSetCount[dwSet] = dwCount;
  return true;
}

bool LoadStageModels(int32_t nStage, CStageScene* pScene, zeb2::CScene* pBattleScene) {
  for (uint32_t dwSet = 0; dwSet < CStageScene::kModelSetCount; ++dwSet) {
    if (dwSet < 4) SetLoadingProgress(10 + static_cast<int32_t>(dwSet));
    if (!LoadStageModelSet(nStage, pScene, pBattleScene, dwSet)) return false;
  }
  return true;
}

const SIndexedRef* FindStageModel(const CStageScene* pScene, uint32_t dwSet, int32_t n) {
  if (pScene == nullptr || dwSet >= CStageScene::kModelSetCount || pScene->m_apModelSet[dwSet] == nullptr) {
    return nullptr;
  }
  for (uint32_t i = 0; i < pScene->m_adwModelSetCount[dwSet]; ++i) {
    if (pScene->m_apModelSet[dwSet][i].nValue == n) return &pScene->m_apModelSet[dwSet][i];
  }
  return nullptr;
}

bool LoadStageCollisionFile(CStageScene* pScene, int32_t nStage) {
  if (pScene == nullptr || nStage < 0) return false;
  const uint32_t dwId = kStageCollisionFileBase + static_cast<uint32_t>(nStage);
  uint8_t* pbyFile = GetLinkDataArchive()->Load(dwId, nullptr, 0, 0);
  if (pbyFile == nullptr) return false;
  if (pScene->m_pCollisionFile != nullptr) GetGameHeap().Free(pScene->m_pCollisionFile);
  pScene->m_pCollisionFile = pbyFile;
  pScene->m_dwCollisionFileSize = GetLinkDataFileSize(dwId);
  return true;
}

bool BuildGroupTable(CStageScene* pScene) {
  if (pScene == nullptr) return false;
  const uint32_t dwCount = InstanceCount();
  if (dwCount == 0) return true;
  auto* pTable = static_cast<S_STAGE_GROUP_STATE*>(
      AllocZeroed(size_t{dwCount} * sizeof(S_STAGE_GROUP_STATE), kPlacementAlignment));
  if (pTable == nullptr) return false;
  for (uint32_t i = 0; i < dwCount; ++i) {
    const S_OPL_INSTANCE* pInstance = COpl::Get()->GetInstance(i);
    pTable[i].dwGroup = pInstance != nullptr ? pInstance->dwGroup : 0;
    pTable[i].fHitPoints = 100.0f;
    pTable[i].fMaxHitPoints = 100.0f;
  }
  pScene->m_pGroupTable = pTable;
  return true;
}

namespace {

// Slots 0 to 2 and the model box: slot 0's model when its number is set, else slot 1's
// and then, over it, slot 2's.
void TakeSlotModels(const CStageScene* pScene, const S_OPL_PART& part, S_COLL_PIECE* o) {
  for (uint32_t k = 0; k < 3; ++k) {
    if (part.anModel[k] == -1) continue;
    HoldModel(&o->apModel[k], ModelOf(FindStageModel(pScene, k, part.anModel[k])));
  }
  auto takeBox = [o](const zeb2::CModelData* pModel) {
    if (pModel == nullptr) return;
    o->vModelMin = pModel->m_vBoundMin;
    o->vModelMax = pModel->m_vBoundMax;
  };
  if (part.anModel[0] != -1) {
    takeBox(o->apModel[0]);
  } else {
    takeBox(o->apModel[1]);
    takeBox(o->apModel[2]);
  }
}

// The mesh, the collision model and the collision box.
void TakeCollision(const CStageScene* pScene, const S_OPL_PART& part, S_COLL_PIECE* o) {
  if (part.nCollision != -1) {
    StageCollTakeBlock(o, pScene->m_pCollisionFile, pScene->m_dwCollisionFileSize, part.nCollision);
    HoldModel(&o->apModel[3], ModelOf(FindStageModel(pScene, kStageModelSetCollision, part.nCollision)));
    if (o->apModel[3] != nullptr) {
      o->vLocalMin = o->apModel[3]->m_vBoundMin;
      o->vLocalMax = o->apModel[3]->m_vBoundMax;
    }
    return;
  }
  for (uint32_t k = 0; k < 3; ++k) {
    if (part.anModel[k] == -1) continue;
    if (o->apModel[k] != nullptr) {
      o->vLocalMin = o->apModel[k]->m_vBoundMin;
      o->vLocalMax = o->apModel[k]->m_vBoundMax;
    }
    return;
  }
}

// Whether split-screen play leaves the object out of the hash and the grid.
bool DroppedInSplitScreen(const S_OPL_TYPE* pType, int32_t nStage) {
  if (pType == nullptr) return false;
  if (pType->detailClass == 1) return nStage != 5;
  return pType->detailClass == 0 && pType->lowDetailDrop != 0;
}

// Builds the object; true when it is to be entered into the visibility grid.
bool BuildObject(CStageScene* pScene, const S_OPL_INSTANCE& instance, S_STAGE_GROUP_STATE* pGroup,
                 const S_OPL_MEMBER& member, S_COLL_PIECE* o, bool bSplitScreen) {
  const COpl* pOpl = COpl::Get();
  const S_OPL_PART* pPart = pOpl->GetPart(member.dwPart);
  static const S_OPL_PART kNoModels = [] {
    S_OPL_PART p{};
    p.anModel[0] = p.anModel[1] = p.anModel[2] = p.nCollision = -1;
    return p;
  }();
  // A member whose part is missing has nothing to show or collide with.
  const S_OPL_PART& part = pPart != nullptr ? *pPart : kNoModels;
  TakeSlotModels(pScene, part, o);
  TakeCollision(pScene, part, o);
  if (part.anModel[0] == -1 && part.anModel[1] == -1 && part.anModel[2] == -1 && part.nCollision == -1) return false;

  S_MATRIX44 mMember, mInstance;
  ComposeScaleRotateTranslate(&mMember, &member.vScale, &member.vRotation, &member.vPosition);
  ComposeRotateTranslate(&mInstance, &instance.vRotation, &instance.vPosition);
  Matrix44Multiply(&o->mWorld, &mInstance, &mMember);

  o->pInstance = &instance;
  o->pMember = &member;
  o->afScale[0] = o->afScale[1] = 1.0f;
  o->dwPart = member.dwPart;
  if (instance.nTag == -1) {
    o->nGimmickGroup = o->nGimmickIndex = -1;
  } else {
    o->nGimmickGroup = instance.nTag / 100;
    o->nGimmickIndex = instance.nTag % 100;
  }
  o->vAltPosition = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  o->vPosition = S_VECTOR4{o->mWorld.m[12], o->mWorld.m[13], o->mWorld.m[14], o->mWorld.m[15]};
  o->vBaseRotation = S_VECTOR4{member.vRotation.x + instance.vRotation.x, member.vRotation.y + instance.vRotation.y,
                               member.vRotation.z + instance.vRotation.z, member.vRotation.w + instance.vRotation.w};
  o->dwType = part.dwType;
  const S_OPL_TYPE* pType = GetStageObjectType(o);
  o->dwKind = pType == nullptr || pType->startState == 0 || pType->startState == 2 ? kStageKindStanding
                                                                                    : kStageKindRemoved;
  o->pGroup = pGroup;
  UpdateStageObjectBounds(o);
  UpdateStageObjectCollisionBounds(o);
  if (o->dwType == 2) {
    const float fHalf = o->fHorizontalExtent * 0.5f;
    o->vLocalMin.x -= fHalf;
    o->vLocalMin.z -= fHalf;
    o->vLocalMax.x += fHalf;
    o->vLocalMax.z += fHalf;
  }
  ClassifyStageObject(o);
  if (bSplitScreen && DroppedInSplitScreen(pType, pScene->m_nStage)) return false;
  if (pType != nullptr && (pType->lineCollision != 0 || pType->bodyCollision != 0) &&
      o->dwState != kStageClassDynamic) {
    StageCollRegisterPiece(&g_StageCollHash, o);
  }
  return true;
}

// The skeleton of a model's first node set; null without one.
const zeb2::S_MODEL_SKELETON* SkeletonOf(const zeb2::CModelData* pModel) {
  return pModel != nullptr && pModel->GetNodeSetCount() != 0 ? pModel->GetNodeSet(0) : nullptr;
}

// The node matrices a piece draws its levels with: the most of its three models, and
// at least the one that places a model without a skeleton.
uint32_t NodeCountOf(const S_COLL_PIECE& o) {
  uint32_t dwCount = 0;
  for (uint32_t k = 0; k < 3; ++k) {
    if (o.apModel[k] == nullptr) continue;
    dwCount = std::max<uint32_t>(dwCount, 1);
    if (const zeb2::S_MODEL_SKELETON* p = SkeletonOf(o.apModel[k]); p != nullptr) {
      dwCount = std::max<uint32_t>(dwCount, p->wNodeCount);
    }
  }
  return dwCount;
}

// The nodes in world space: the first model's rest poses chained to their parents and
// placed by the object's world matrix; nodes beyond its skeleton stand at the object.
void PoseNodes(const S_COLL_PIECE& o, S_MATRIX44* pNodes, uint32_t dwCount) {
  const zeb2::S_MODEL_SKELETON* pSkeleton = nullptr;
  for (uint32_t k = 0; k < 3 && pSkeleton == nullptr; ++k) pSkeleton = SkeletonOf(o.apModel[k]);
  const uint32_t dwPosed = pSkeleton != nullptr && pSkeleton->pRestPoses != nullptr
                               ? std::min<uint32_t>(dwCount, pSkeleton->wNodeCount)
                               : 0;
  for (uint32_t i = 0; i < dwCount; ++i) {
    if (i >= dwPosed) {
      pNodes[i] = o.mWorld;
      continue;
    }
    S_MATRIX44 mLocal;
    zeb2::S_MODEL_OBJECT::PoseToMatrix(pSkeleton, pSkeleton->pRestPoses[i], &mLocal);
    const int32_t nParent = pSkeleton->pRestPoses[i].nParent;
    // A parent that does not precede its node (the reader refuses it) hangs at the object.
    const S_MATRIX44& mParent =
        nParent >= 0 && static_cast<uint32_t>(nParent) < i ? pNodes[nParent] : o.mWorld;
    Matrix44Multiply(&pNodes[i], &mParent, &mLocal);
  }
}

// What the drawing reads of the placed object, copied from its type record: the first
// field (0 fixed, 5 or more always drawn), the start state, the object kind (6: the
// tilting kind, which chooses its levels by distance alone), the camera fields, and a
// motion link for the movable objects the stage world poses.
S_STAGE_PIECE_PLACEMENT PlacementOf(const S_COLL_PIECE& o) {
  S_STAGE_PIECE_PLACEMENT p{};
  p.bPlaced = 1;
  if (const S_OPL_TYPE* pType = GetStageObjectType(&o); pType != nullptr) {
    p.nKind = pType->detailClass;
    p.nState = pType->startState;
    p.nSpecialType = pType->kind;
    p.nCameraClass = pType->cameraMode;
    p.nSeeThrough = pType->actionList1;
  }
  p.nMotionLink = o.dwState == kStageClassMovable ? 1 : 0;
  // The stage effects the piece carries: its part's stage-action number is the effect
  // kind, one effect at each of its stage-action points. A negative number matches no
  // effect kind.
  const int16_t nActionNumber = GetObjectActionNumber(&o);
  p.dwMaterial = nActionNumber >= 0 ? static_cast<uint32_t>(nActionNumber) : UINT32_MAX;
  p.wEffectCount = static_cast<uint16_t>(GetPlacedObjectActionCount(&o));
  // The placed objects carry no size class of their own: every piece is kept up to the
  // far limit rather than dropped by a class it was never given.
  p.bySizeClass = 6;
  return p;
}

// The drawable piece of placed object i, entered into the grid: its boxes, centre and
// extents, models, node matrices, placement summary, and for a movable object the box
// of its open pose, taken on a copy so the object itself stays closed.
void EnterStagePiece(CStageScene* pScene, uint32_t i, S_MATRIX44* pNodes, uint32_t dwNodes) {
  const S_COLL_PIECE& o = pScene->m_pPlacedObjects[i];
  S_STAGE_PIECE& p = pScene->m_pStagePieces[i];
  const bool bModel = o.apModel[0] != nullptr || o.apModel[1] != nullptr || o.apModel[2] != nullptr;
  p.vMin = bModel ? o.vWorldModelMin : o.vWorldMin;
  p.vMax = bModel ? o.vWorldModelMax : o.vWorldMax;
  p.vCentre = bModel ? o.vWorldCentre
                     : S_VECTOR4{(p.vMin.x + p.vMax.x) * 0.5f, (p.vMin.y + p.vMax.y) * 0.5f,
                                 (p.vMin.z + p.vMax.z) * 0.5f, 1.0f};
  p.nCollPiece = static_cast<int32_t>(i);
  p.nBase = o.nGimmickGroup >= 0 && o.nGimmickGroup < 20 ? o.nGimmickGroup : -1;
  p.vPosition = o.vPosition;
  for (uint32_t k = 0; k < 3; ++k) p.apModel[k] = o.apModel[k];
  p.dwPlacedIndex = i;
  p.pNodeMatrices = dwNodes != 0 ? pNodes : nullptr;
  if (dwNodes != 0) PoseNodes(o, pNodes, dwNodes);
  p.placement = PlacementOf(o);
  p.nEffectFlag = o.dwEffectSwitch != 0 ? 1 : 0;
  const float fX = p.vMax.x - p.vMin.x, fY = p.vMax.y - p.vMin.y, fZ = p.vMax.z - p.vMin.z;
  p.fHorizontalExtent = std::max(fX, fZ);
  p.fVerticalExtent = fY;
  p.fSize = std::max(p.fHorizontalExtent, fY);
  if (o.dwState == kStageClassMovable && o.pGroup != nullptr) {
    S_COLL_PIECE moved = o;
    S_STAGE_GROUP_STATE group = *o.pGroup;
    moved.pGroup = &group;
    moved.bySoundPlaying = 0;
    p.nPieceKind = S_STAGE_PIECE::kKindMoving;
    if (SetStageObjectOpen(&moved)) {
      p.vMovedMin = bModel ? moved.vWorldModelMin : moved.vWorldMin;
      p.vMovedMax = bModel ? moved.vWorldModelMax : moved.vWorldMax;
    } else {
      p.vMovedMin = p.vMin;
      p.vMovedMax = p.vMax;
    }
  }
  pScene->m_Passes.GetGrid().AddPiece(&p);
}

// The world positions of the piece's stage-action points, where the drawing passes
// start its stage effects; null for a piece without a placed object.
const S_VECTOR4* PieceEffectPoints(const S_STAGE_PIECE* pPiece, void* pArgument) {
  auto* pScene = static_cast<CStageScene*>(pArgument);
  if (pScene == nullptr || pPiece == nullptr || pScene->m_pPlacedObjects == nullptr ||
      pPiece->nCollPiece < 0 || static_cast<uint32_t>(pPiece->nCollPiece) >= pScene->m_dwPlacedObjectCount) {
    return nullptr;
  }
  const S_COLL_PIECE* pObject = &pScene->m_pPlacedObjects[pPiece->nCollPiece];
  const uint32_t dwCount = std::min<uint32_t>(pPiece->placement.wEffectCount, std::size(pScene->m_avPieceEffectPoints));
  for (uint32_t k = 0; k < dwCount; ++k) {
    if (!GetPlacedObjectActionPoint(pObject, k, &pScene->m_avPieceEffectPoints[k], nullptr, nullptr)) return nullptr;
  }
  return pScene->m_avPieceEffectPoints;
}

}  // namespace

bool BuildPlacedObjects(CStageScene* pScene, bool bSplitScreen) {
  if (pScene == nullptr) return false;
  const COpl* pOpl = COpl::Get();
  const uint32_t dwInstances = InstanceCount();
  uint64_t qwTotal = 0;
  for (uint32_t i = 0; i < dwInstances; ++i) qwTotal += MemberCountOf(pOpl->GetInstance(i));
  if (qwTotal == 0) return true;
  if (qwTotal > UINT32_MAX / sizeof(S_COLL_PIECE) || qwTotal > UINT32_MAX / sizeof(S_STAGE_PIECE)) return false;
  auto* pObjects = static_cast<S_COLL_PIECE*>(AllocZeroed(qwTotal * sizeof(S_COLL_PIECE), kPlacementAlignment));
  if (pObjects == nullptr) return false;
  auto* pPieces = static_cast<S_STAGE_PIECE*>(GameHeapAlloc(16, qwTotal * sizeof(S_STAGE_PIECE)));
  if (pPieces == nullptr) {
    GetGameHeap().Free(pObjects);
    return false;
  }
  for (uint64_t i = 0; i < qwTotal; ++i) pPieces[i] = S_STAGE_PIECE::Make();
  pScene->m_pPlacedObjects = pObjects;
  pScene->m_dwPlacedObjectCount = static_cast<uint32_t>(qwTotal);
  pScene->m_pStagePieces = pPieces;
  pScene->m_Passes.SetEffectPoints(&PieceEffectPoints, pScene);

  // Which objects are entered into the grid, and their node matrices' room.
  S_COLL_PIECE* o = pObjects;
  std::vector<uint8_t> abyEntered(qwTotal, 0);
  uint64_t qwNodes = 0;
  for (uint32_t i = 0; i < dwInstances; ++i) {
    const S_OPL_INSTANCE* pInstance = pOpl->GetInstance(i);
    const uint32_t dwMembers = MemberCountOf(pInstance);
    S_STAGE_GROUP_STATE* pGroup = pScene->m_pGroupTable != nullptr ? &pScene->m_pGroupTable[i] : nullptr;
    for (uint32_t m = 0; m < dwMembers; ++m, ++o) {
      const S_OPL_MEMBER* pMember = pOpl->GetGroupMember(pInstance->dwGroup, m);
      if (pMember == nullptr) continue;
      if (BuildObject(pScene, *pInstance, pGroup, *pMember, o, bSplitScreen)) {
        abyEntered[static_cast<size_t>(o - pObjects)] = 1;
        qwNodes += NodeCountOf(*o);
      }
    }
  }
  if (qwNodes > UINT32_MAX / sizeof(S_MATRIX44)) return false;
  S_MATRIX44* pNodes = nullptr;
  if (qwNodes != 0) {
    pNodes = static_cast<S_MATRIX44*>(GameHeapAlloc(16, qwNodes * sizeof(S_MATRIX44)));
    if (pNodes == nullptr) return false;
    pScene->m_pStagePieceNodes = pNodes;
  }
  for (uint32_t i = 0; i < pScene->m_dwPlacedObjectCount; ++i) {
    if (abyEntered[i] == 0) continue;
    const uint32_t dwNodes = NodeCountOf(pObjects[i]);
    EnterStagePiece(pScene, i, pNodes, dwNodes);
    if (pNodes != nullptr) pNodes += dwNodes;
  }
  return true;
}

S_STAGE_PIECE* GetStagePieceOfCollPiece(const CStageScene* pScene, uint32_t dwIndex) {
  if (pScene == nullptr || pScene->m_pStagePieces == nullptr || dwIndex >= pScene->m_dwPlacedObjectCount) {
    return nullptr;
  }
  S_STAGE_PIECE* pPiece = &pScene->m_pStagePieces[dwIndex];
  return pPiece->nCollPiece == static_cast<int32_t>(dwIndex) ? pPiece : nullptr;
}

S_STAGE_PIECE* GetStagePieceOf(const CStageScene* pScene, const S_COLL_PIECE* pObject) {
  if (pScene == nullptr || pScene->m_pPlacedObjects == nullptr || pObject < pScene->m_pPlacedObjects ||
      pObject >= pScene->m_pPlacedObjects + pScene->m_dwPlacedObjectCount) {
    return nullptr;
  }
  return GetStagePieceOfCollPiece(pScene, static_cast<uint32_t>(pObject - pScene->m_pPlacedObjects));
}

bool BuildWaterSurfaces(CStageScene* pScene) {
  if (pScene == nullptr) return false;
  const uint32_t dwCount = WaterCount();
  if (dwCount == 0) return true;
  auto* pSurfaces = static_cast<S_STAGE_WATER_SURFACE*>(
      AllocZeroed(size_t{dwCount} * sizeof(S_STAGE_WATER_SURFACE), kPlacementAlignment));
  if (pSurfaces == nullptr) return false;
  pScene->m_pWaterSurfaces = pSurfaces;
  const COplw* pWater = COplw::Get();
  for (uint32_t i = 0; i < dwCount; ++i) {
    const S_OPL_WATER* w = pWater->GetWater(i);
    S_STAGE_WATER_SURFACE& r = pSurfaces[i];
    if (w == nullptr) continue;
    r.vPosition = w->vPosition;
    r.vRotation = w->vRotation;
    const SIndexedRef* pEntry = FindStageModel(pScene, kStageModelSetWater, static_cast<int32_t>(w->dwModel));
    if (pEntry != nullptr) {
      AssignCountedRef(&r.model, pEntry->pRef, pEntry->nValue);
      r.vLocalMin = w->vBoxMin;
      r.vLocalMax = w->vBoxMax;
      ComposeRotateTranslate(&r.mtxWorld, &w->vRotation, &w->vPosition);
      TransformStageBox(r.mtxWorld, r.vLocalMin, r.vLocalMax, &r.region.vMin, &r.region.vMax);
      r.region.vCentre = S_VECTOR4{(r.region.vMin.x + r.region.vMax.x) * 0.5f, (r.region.vMin.y + r.region.vMax.y) * 0.5f,
                                   (r.region.vMin.z + r.region.vMax.z) * 0.5f, 1.0f};
      r.region.pModel = ModelOf(&r.model);
      r.region.fSize = std::max(r.region.vMax.x - r.region.vMin.x, r.region.vMax.z - r.region.vMin.z);
    } else if (pScene->m_apModelSet[0] != nullptr && pScene->m_adwModelSetCount[0] != 0) {
      const SIndexedRef& first = pScene->m_apModelSet[0][0];
      AssignCountedRef(&r.model, first.pRef, first.nValue);
    }
    pScene->m_Passes.GetGrid().GetWaterGrid().AddRegion(&r.region);
  }
  for (int v = 0; v < CStageScene::kViews; ++v) {
    pScene->m_Passes.SetNearestWaterHeight(v, pSurfaces[dwCount - 1].region.vMax.y);
  }
  return true;
}
