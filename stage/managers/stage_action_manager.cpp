/*
 * Sorts the placed objects that need work into four lists and runs a pool of rigid debris pieces.
 * AllocateStageManagers counts the objects, allocates the lists and then passes the counts to
 * other stage managers; StartStage fills the lists and registers the objects; Update then steps
 * lists, managers and debris. The list counters serve twice, first as the sizes needed and later
 * as fill levels, so that order matters. In the pool, key slot i belongs to piece i, and dwKey1
 * equal to kNoKey marks a slot as free.
 */
#include "stage/managers/stage_action_manager.h"

#include <cstdio>
#include <cstring>

#include "app/core/game_heap.h"
#include "engine/system/debug_print.h"
#include "battle/core/game_mode_state.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"

namespace {

CStageActionManager* g_pStageActionManager = nullptr;

// An all-zero type record that fails the list conditions, so callers of TypeOf need no null check.
const S_OPL_TYPE kNoType = {};

const S_OPL_TYPE& TypeOf(const S_COLL_PIECE* pObject) {
  const S_OPL_TYPE* pType = GetStageObjectType(pObject);
  return pType != nullptr ? *pType : kNoType;
}

// The list conditions; an object without a type record meets none of them. List C
// takes movers only with a kind, the same rule for counting and filling, so that the
// filled list never outgrows its counted array.
bool InListA(const S_OPL_TYPE& t) { return t.actionList1 == 1; }
bool InListB(const S_OPL_TYPE& t) { return t.hitResponse != 0; }
bool InListC(const S_COLL_PIECE* pObject, const S_OPL_TYPE& t) {
  return t.kind != 0 && (pObject->dwState == kStageClassMovable || t.kind == 3 || t.kind == 17 || t.kind == 18);
}
bool InListD(const S_OPL_TYPE& t) { return t.actionList4 == 1; }

S_COLL_PIECE** AllocateList(uint32_t nCount) {
  if (nCount == 0) return nullptr;
  return static_cast<S_COLL_PIECE**>(GameHeapAlloc(16, sizeof(S_COLL_PIECE*) * nCount));
}

void FreeList(S_COLL_PIECE**& ppList, uint32_t& nCount) {
  if (ppList != nullptr) GetGameHeap().Free(ppList);
  ppList = nullptr;
  nCount = 0;
}

void Append(S_COLL_PIECE** ppList, uint32_t& nCount, uint32_t nCapacity, S_COLL_PIECE* pObject, char cList) {
  if (ppList == nullptr || nCount >= nCapacity) {
    std::fprintf(stderr, "stage actions: list %c is full (%u), an object is left out\n", cList, nCapacity);
    return;
  }
  ppList[nCount++] = pObject;
}

template <typename F>
void ForEachPlacedObject(F&& f) {
  CStageScene* pScene = CStageScene::Get();
  if (pScene == nullptr || pScene->m_pPlacedObjects == nullptr) return;
  for (uint32_t i = 0; i < pScene->m_dwPlacedObjectCount; ++i) f(&pScene->m_pPlacedObjects[i]);
}

}  // namespace

CStageActionManager* CStageActionManager::Create() { return CreateStageSingleton(g_pStageActionManager); }
CStageActionManager* CStageActionManager::Get() { return g_pStageActionManager; }
void CStageActionManager::Destroy() {
  delete g_pStageActionManager;
  g_pStageActionManager = nullptr;
}

CStageActionManager::~CStageActionManager() { Release(); }

void CStageActionManager::CountObjects() {
  m_nListA = m_nListB = m_nListC = m_nListD = 0;
  S_STAGE_OBJECT_COUNTS c{};
  bool bShips = false;
  bool bVessel = false;
  ForEachPlacedObject([&](S_COLL_PIECE* pObject) {
    const S_OPL_TYPE& t = TypeOf(pObject);
    // Tested before the kind and role checks below, so an object of type 2 counts as a boat
    // whatever its kind.
    if (pObject->dwType == 2) ++c.dwBoatCapacity;
    if (InListA(t)) ++m_nListA;
    if (InListB(t)) ++m_nListB;
    if (InListC(pObject, t)) ++m_nListC;
    if (InListD(t)) ++m_nListD;

    if (t.kind == 6) {
      ++c.dwGates;
    } else if (t.role != 8 && t.role != 9) {
      // Gates do not reach this switch, nor do objects of role 8 or 9; a role 5 object counts as a
      // hazard only when its type is not 3 to 6.
      switch (pObject->dwType) {
        case 3: bShips = true; break;
        case 4: bVessel = true; break;
        case 5: ++c.dwTurrets; break;
        case 6:
          if (pObject->nGimmickGroup == 0x4a) ++c.dwCartsA;
          if (pObject->nGimmickGroup == 0x4b) ++c.dwCartsB;
          break;
        default:
          if (t.role == 5) ++c.dwHazards;
          break;
      }
    }

    // Independent of the checks above: a gate in group 0x42 counts as a gate and as a
    // destructible.
    switch (pObject->nGimmickGroup) {
      case 0x42: ++c.dwDestructibles; break;
      case 0x48: ++c.dwAppearing; break;
      case 0x47:
        if (t.kind == 20) ++c.dwMovers;
        break;
      case 0x4d: ++c.dwVariants; break;
      default: break;
    }
  });
  // Ships are not counted one by one: one object of type 3 or ten of them give the same 5 and 4
  // places.
  c.dwShipCapacity = bShips ? 5 : 0;
  c.dwGimmickShips = bShips ? 4 : 0;
  c.dwVessels = bVessel ? 1 : 0;
  m_Counts = c;
}

// Needs CountObjects first, and no lists still held, since the list pointers are overwritten. The
// result covers the four lists only: a failed debris pool does not make it false, and AddPiece
// then refuses pieces.
bool CStageActionManager::AllocateLists() {
  InitPieces();
  bool bAll = true;
  auto take = [&](S_COLL_PIECE**& ppList, uint32_t nCount) {
    ppList = AllocateList(nCount);
    if (nCount != 0 && ppList == nullptr) bAll = false;
  };
  take(m_ppListA, m_nListA);
  take(m_ppListB, m_nListB);
  take(m_ppListC, m_nListC);
  take(m_ppListD, m_nListD);
  // A list that could not be allocated gets capacity 0, so StartStage can still run and just
  // leaves its objects out.
  m_adwListCapacity[0] = m_ppListA != nullptr ? m_nListA : 0;
  m_adwListCapacity[1] = m_ppListB != nullptr ? m_nListB : 0;
  m_adwListCapacity[2] = m_ppListC != nullptr ? m_nListC : 0;
  m_adwListCapacity[3] = m_ppListD != nullptr ? m_nListD : 0;
  m_bFirstFrame = 1;
  return bAll;
}

void CStageActionManager::StartStage() {
  m_nListA = m_nListB = m_nListC = m_nListD = 0;
  CStageBaseManager* pBases = CStageBaseManager::Get();
  CStageSiegeManager* pSieges = CStageSiegeManager::Get();
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  ForEachPlacedObject([&](S_COLL_PIECE* pObject) {
    if (const S_OPL_TYPE* pType = GetStageObjectType(pObject); pType != nullptr) {
      if (InListA(*pType)) Append(m_ppListA, m_nListA, m_adwListCapacity[0], pObject, 'A');
      if (InListB(*pType)) Append(m_ppListB, m_nListB, m_adwListCapacity[1], pObject, 'B');
      if (InListC(pObject, *pType)) Append(m_ppListC, m_nListC, m_adwListCapacity[2], pObject, 'C');
      if (InListD(*pType)) Append(m_ppListD, m_nListD, m_adwListCapacity[3], pObject, 'D');
    }
    // Every object, typed or not, is offered to the managers that claim placed objects.
    if (pBases != nullptr) pBases->RegisterObject(pObject);
    if (pSieges != nullptr) pSieges->RegisterObject(pObject);
    if (pBoats != nullptr && pBoats->m_pBoats != nullptr && pObject->dwType == 2) pBoats->RegisterBoat(pObject);
    if (pGimmicks != nullptr) pGimmicks->RegisterObject(pObject);
  });
  // The ships take their hulls once every object is registered.
  if (CStageShipManager* pShips = CStageShipManager::Get(); pShips != nullptr) pShips->StartShips();
}

void CStageActionManager::Update() {
  for (uint32_t i = 0; i < m_nListB; ++i) CheckStageObjectCollapse(m_ppListB[i]);
  for (uint32_t i = 0; i < m_nListC; ++i) StepStageObjectMotion(m_ppListC[i]);
  // Runs once after AllocateLists sets the flag, so the point sounds start with the first update
  // and are not started again on later ones.
  if (m_bFirstFrame != 0) {
    m_bFirstFrame = 0;
    for (uint32_t i = 0; i < m_nListD; ++i) PlayStageObjectPointSounds(m_ppListD[i]);
  }
  if (CStageShipManager* pShips = CStageShipManager::Get(); pShips != nullptr) pShips->UpdateShips();
  // Time stop holds back just the boats in this function; the other managers are still called.
  if (CStageBoatManager* pBoats = CStageBoatManager::Get();
      pBoats != nullptr && !GetGameModeState().TestFlags(kGameModeFlagTimeStop))
    pBoats->UpdateBoats();
  if (CStageSiegeManager* pSieges = CStageSiegeManager::Get(); pSieges != nullptr) pSieges->Update();
  if (CStageGimmickManager* pGimmicks = CStageGimmickManager::Get(); pGimmicks != nullptr) pGimmicks->Update();
  StepPieces();
}

// CountObjects must come first, as the ship, boat and gimmick managers size their records from its
// counts. A failed allocation does not end the run: in the lines below the call stands before &&
// bAll, because the other way round an earlier failure would skip it.
bool AllocateStageManagers(int32_t nStage) {
  CStageActionManager* pActions = CStageActionManager::Get();
  if (pActions == nullptr) return false;
  pActions->CountObjects();
  bool bAll = pActions->AllocateLists();
  if (CStageBaseManager* pBases = CStageBaseManager::Get(); pBases != nullptr) bAll = pBases->AllocateEntries() && bAll;
  if (CStageSiegeManager* pSieges = CStageSiegeManager::Get(); pSieges != nullptr)
    bAll = pSieges->AllocateObjects() && bAll;
  if (CStageShipManager* pShips = CStageShipManager::Get(); pShips != nullptr) {
    pShips->m_nShipCapacity = pActions->GetCounts().dwShipCapacity;
    bAll = pShips->AllocateShips() && bAll;
  }
  if (CStageBoatManager* pBoats = CStageBoatManager::Get(); pBoats != nullptr) {
    pBoats->m_nBoatCapacity = pActions->GetCounts().dwBoatCapacity;
    bAll = pBoats->AllocateBoats() && bAll;
  }
  if (CStageGimmickManager* pGimmicks = CStageGimmickManager::Get(); pGimmicks != nullptr) {
    // A negative stage number asks for the current one: the scene's if that is not negative,
    // otherwise the game mode's.
    if (nStage < 0) {
      const CStageScene* pScene = CStageScene::Get();
      nStage = pScene != nullptr && pScene->m_nStage >= 0 ? pScene->m_nStage : GetGameModeState().m_nStage;
    }
    bAll = pGimmicks->Allocate(static_cast<uint32_t>(nStage), pActions->GetCounts()) && bAll;
  }
  if (!bAll) zeb2::DebugPrintf("stage actions: a stage manager could not allocate its records\n");
  return bAll;
}

// A piece lives 2 seconds in steps of 1/60, about 120 updates. A resting piece still ages and is
// removed in the same way, but its physics are skipped.
void CStageActionManager::StepPieces() {
  if (m_pPieceKeys == nullptr || m_pPieces == nullptr) return;
  for (int32_t i = 0; i < kPieceCapacity; ++i) {
    S_PIECE_KEY& key = m_pPieceKeys[i];
    if (key.dwKey1 == kNoKey) continue;
    S_RIGID_PIECE& piece = m_pPieces[i];
    piece.fAge += rigid_piece::kTimeStep;
    if (piece.fAge > rigid_piece::kLifetime) {
      key = S_PIECE_KEY{kNoKey, kNoKey};
      --m_nPieceCount;
      continue;
    }
    if (piece.byResting == 0) RigidPieceStep(&piece);
  }
}

void CStageActionManager::Release() {
  FreeList(m_ppListD, m_nListD);
  FreeList(m_ppListC, m_nListC);
  FreeList(m_ppListB, m_nListB);
  FreeList(m_ppListA, m_nListA);
  for (uint32_t& n : m_adwListCapacity) n = 0;
  ReleasePieces();
}

void CStageActionManager::ReleasePieces() {
  if (m_pPieces != nullptr) GetGameHeap().Free(m_pPieces);
  if (m_pPieceKeys != nullptr) GetGameHeap().Free(m_pPieceKeys);
  m_pPieces = nullptr;
  m_pPieceKeys = nullptr;
  m_nPieceCount = 0;
}

bool CStageActionManager::InitPieces() {
  ReleasePieces();
  m_nPieceCapacity = kPieceCapacity;
  m_nPieceCount = 0;
  m_pPieces = static_cast<S_RIGID_PIECE*>(GameHeapAlloc(16, sizeof(S_RIGID_PIECE) * kPieceCapacity));
  // The key table is allocated only while the heap still has kKeyTableReserve bytes free. Without
  // it the piece functions find no table and do nothing, even though the pieces themselves have
  // memory.
  if (GetGameHeap().GetFreeBytes() >= kKeyTableReserve)
    m_pPieceKeys = static_cast<S_PIECE_KEY*>(GameHeapAlloc(16, sizeof(S_PIECE_KEY) * kPieceCapacity));
  // The scans tell a free slot by kNoKey, so the new table must be filled with it before use.
  if (m_pPieceKeys != nullptr) ClearPieces();
  return m_pPieces != nullptr && m_pPieceKeys != nullptr;
}

// Takes the first free slot. dwKey1 must differ from kNoKey, or the slot would still read as free.
// Duplicate key pairs are not refused; GetPieceFrame would find the one in the lowest slot.
bool CStageActionManager::AddPiece(uint32_t dwKey1, uint32_t dwKey2, const S_VECTOR4& vPosition,
                                   const S_VECTOR4& vBoxMin, const S_VECTOR4& vBoxMax, const S_VECTOR4& vVelocity,
                                   const S_VECTOR4& vAngles) {
  if (m_pPieces == nullptr || m_nPieceCount >= m_nPieceCapacity || m_pPieceKeys == nullptr) return false;
  for (int32_t i = 0; i < kPieceCapacity; ++i) {
    if (m_pPieceKeys[i].dwKey1 != kNoKey) continue;
    m_pPieceKeys[i] = S_PIECE_KEY{dwKey1, dwKey2};
    RigidPieceInit(&m_pPieces[i], vPosition, vBoxMin, vBoxMax, vVelocity, vAngles);
    ++m_nPieceCount;
    return true;
  }
  return false;
}

// Returns 1 when a slot holds dwKey1, 0 when none does but a slot is free, and 2 when the table is
// full or absent. The whole table is read before answering 0, since the key may sit behind a free
// slot.
int32_t CStageActionManager::FindPieceKey(uint32_t dwKey1) const {
  if (m_pPieceKeys == nullptr) return 2;
  bool bFree = false;
  for (int32_t i = 0; i < kPieceCapacity; ++i) {
    if (m_pPieceKeys[i].dwKey1 == dwKey1) return 1;
    if (m_pPieceKeys[i].dwKey1 == kNoKey) bFree = true;
  }
  return bFree ? 0 : 2;
}

bool CStageActionManager::HoldsPieceOf(uint32_t dwKey1) const {
  // kNoKey is refused because it marks free slots and names no object.
  if (m_pPieceKeys == nullptr || dwKey1 == kNoKey) return false;
  for (int32_t i = 0; i < kPieceCapacity; ++i)
    if (m_pPieceKeys[i].dwKey1 == dwKey1 && m_pPieceKeys[i].dwKey2 != kNoKey) return true;
  return false;
}

void CStageActionManager::ReleasePiecesOf(uint32_t dwKey1) {
  if (m_pPieceKeys == nullptr || dwKey1 == kNoKey) return;
  // There is no early exit, because one object may hold several pieces, told apart by dwKey2.
  for (int32_t i = 0; i < kPieceCapacity; ++i) {
    S_PIECE_KEY& key = m_pPieceKeys[i];
    if (key.dwKey1 != dwKey1) continue;
    key.dwKey1 = kNoKey;
    if (key.dwKey2 != kNoKey) {
      key.dwKey2 = kNoKey;
      --m_nPieceCount;
    }
  }
}

void CStageActionManager::ClearPieces() {
  if (m_pPieceKeys != nullptr)
    for (int32_t i = 0; i < kPieceCapacity; ++i) m_pPieceKeys[i] = S_PIECE_KEY{kNoKey, kNoKey};
  m_nPieceCount = 0;
}

bool CStageActionManager::GetPieceFrame(uint32_t dwKey1, uint32_t dwKey2, S_VECTOR4* pPosition,
                                        S_VECTOR4* pAngles) const {
  if (m_pPieces == nullptr || m_pPieceKeys == nullptr) return false;
  for (int32_t i = 0; i < kPieceCapacity; ++i) {
    if (m_pPieceKeys[i].dwKey1 != dwKey1 || m_pPieceKeys[i].dwKey2 != dwKey2) continue;
    const S_RIGID_PIECE& piece = m_pPieces[i];
    // Physics units become world units here: a centre at 2.5 is 250 in the world. w is passed on
    // unscaled.
    if (pPosition != nullptr) {
      *pPosition = S_VECTOR4{piece.vCentre.x * rigid_piece::kPhysicsToWorld, piece.vCentre.y * rigid_piece::kPhysicsToWorld,
                             piece.vCentre.z * rigid_piece::kPhysicsToWorld, piece.vCentre.w};
    }
    if (pAngles != nullptr) *pAngles = piece.vAngles;
    return true;
  }
  return false;
}

bool CStageActionManager::FindNearestObject(const S_VECTOR4& vPosition, S_COLL_PIECE** ppObject, float fRange) const {
  S_COLL_PIECE* pBest = nullptr;
  // Distances are compared squared and in x and z only, so height plays no part. With a range of
  // 100 the limit is 10000: an object 60 and 80 away gives 3600 + 6400 = 10000, which is not below
  // it and is not found. Of two equally near objects the earlier in the list wins.
  float fBest = fRange * fRange;
  for (uint32_t i = 0; i < m_nListA; ++i) {
    S_COLL_PIECE* pObject = m_ppListA[i];
    if (pObject == nullptr || pObject->dwKind == kStageKindRemoved) continue;
    const float dx = pObject->vPosition.x - vPosition.x;
    const float dz = pObject->vPosition.z - vPosition.z;
    const float d = dx * dx + dz * dz;
    if (d < fBest) {
      fBest = d;
      pBest = pObject;
    }
  }
  if (pBest == nullptr) return false;
  if (ppObject != nullptr) *ppObject = pBest;
  return true;
}

namespace {

// Null also when the object has no member or the part table is absent, so a non-null result tells
// the callers below that pObject may be used.
const S_OPL_PART* PartOf(const S_COLL_PIECE* pObject) {
  const COpl* pOpl = COpl::Get();
  if (pObject == nullptr || pObject->pMember == nullptr || pOpl == nullptr) return nullptr;
  return pOpl->GetPart(pObject->dwPart);
}

}  // namespace

bool GetObjectSpotA(const S_COLL_PIECE* pObject, S_VECTOR4* pPosition, S_VECTOR4* pAngles) {
  const S_OPL_PART* pPart = PartOf(pObject);
  if (pPart == nullptr) return false;
  S_VECTOR4 v;
  // Point 12 is a position in the object's space and point 13 holds angles, which are added to the
  // base rotation axis by axis without wrapping.
  Vec4Transform(&v, &pObject->mWorld, &pPart->avPoint[12]);
  if (pPosition != nullptr) *pPosition = v;
  const S_VECTOR4& r = pObject->vBaseRotation;
  const S_VECTOR4& a = pPart->avPoint[13];
  if (pAngles != nullptr) *pAngles = S_VECTOR4{r.x + a.x, r.y + a.y, r.z + a.z, r.w};
  return true;
}

// Works like GetObjectSpotA, but reads the part's second spot and adds its angles to vAnimRotation
// instead of vBaseRotation.
bool GetObjectSpotB(const S_COLL_PIECE* pObject, S_VECTOR4* pPosition, S_VECTOR4* pAngles) {
  const S_OPL_PART* pPart = PartOf(pObject);
  if (pPart == nullptr) return false;
  S_VECTOR4 v;
  Vec4Transform(&v, &pObject->mWorld, &pPart->vSecondSpotPosition);
  if (pPosition != nullptr) *pPosition = v;
  const S_VECTOR4& r = pObject->vAnimRotation;
  const S_VECTOR4& a = pPart->vSecondSpotRotation;
  if (pAngles != nullptr) *pAngles = S_VECTOR4{r.x + a.x, r.y + a.y, r.z + a.z, r.w};
  return true;
}

int16_t GetObjectActionNumber(const S_COLL_PIECE* pObject) {
  const S_OPL_PART* pPart = PartOf(pObject);
  return pPart != nullptr ? pPart->nActionNumber : 0;
}
