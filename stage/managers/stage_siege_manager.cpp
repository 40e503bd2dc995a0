/*
 * Keeps one record per siege object, whose word table points at the collision pieces of its
 * numbered parts, with up to four pieces to a part. Registration files each piece by its part
 * number and type words; Update then goes over the records and shows or removes pieces by the hit
 * points and percentage in their group state. The setters write that group state, so a new value
 * or percentage reaches the pieces at the next Update. AllocateObjects has to come before
 * registration, and lookups treat a record with no registered piece as absent.
 */
#include "stage/managers/stage_siege_manager.h"

#include <bit>

#include "battle/services/battle_effect_services.h"
#include "engine/system/debug_print.h"
#include "stage/world/opl.h"
#include "stage/world/stage_heap_object.h"

namespace {
CStageSiegeManager* g_pStageSiegeManager = nullptr;

struct S_TYPE_WORDS {
  int32_t nKind, nStartState, nSiegeRole;
};

// An object without a type gets zeros, which none of RegisterObject's rules accept, so it is never
// filed.
S_TYPE_WORDS TypeWordsOf(const S_COLL_PIECE* pObject) {
  const S_OPL_TYPE* pType = GetStageObjectType(pObject);
  if (pType == nullptr) return {0, 0, 0};
  return {pType->kind, pType->startState, pType->siegeRole};
}

// Also sets damage state 2, unlike the places that write kStageKindRemoved alone and keep the
// damage state.
void Remove(S_COLL_PIECE* pObject) {
  pObject->dwDamageState = 2;
  pObject->dwKind = kStageKindRemoved;
}

void Show(S_COLL_PIECE* pObject) {
  pObject->dwKind = kStageKindStanding;
  pObject->dwDamageState = 0;
}

// One slot's turn: which stage of a part shows at the part's percentage.
void UpdateSlot(S_COLL_PIECE* pObject) {
  // The start state picks the band in which a piece shows. At 50 percent the pieces of start
  // states 3 and 4 stand and those of 5 and 6 are removed; at 80 percent the piece of state 5
  // stands as well.
  if (pObject->pGroup == nullptr) return;
  const int32_t nPercent = pObject->pGroup->nPercent;
  const float fValue = pObject->pGroup->fHitPoints;
  const S_TYPE_WORDS type = TypeWordsOf(pObject);
  // Below one hit point the percentage no longer counts: the piece goes, except one of start state
  // 3, which stays as it is.
  if (fValue < 1.0f) {
    if (type.nStartState != 3) pObject->dwKind = kStageKindRemoved;
    return;
  }
  // Parts of role 5 keep their pieces of states 3 to 5 at 100 percent, where the state 6 piece
  // joins them. For other roles those pieces leave the world at 100.
  const bool bKeepWhole = type.nSiegeRole == 5;
  switch (type.nStartState) {
    case 3:
      if (nPercent < 1) {
        Remove(pObject);
      } else if (nPercent < 100) {
        // Show runs only on a change of kind, so a piece that already stands keeps its damage
        // state. The cases for 4 and 5 reset it at each turn within their band.
        if (pObject->dwKind != kStageKindStanding) Show(pObject);
      } else if (!bKeepWhole) {
        pObject->dwKind = kStageKindRemoved;
      }
      break;
    case 4:
    case 5: {
      // State 4 starts at 34 percent and state 5 at 67, about one and two thirds of the way.
      const int32_t nFrom = type.nStartState == 4 ? 34 : 67;
      if (nPercent < nFrom) {
        Remove(pObject);
      } else if (nPercent <= 99) {
        Show(pObject);
      } else if (!bKeepWhole) {
        pObject->dwKind = kStageKindRemoved;
      }
      break;
    }
    case 6:
      if (nPercent < 100) {
        Remove(pObject);
      } else {
        Show(pObject);
      }
      break;
    default:
      break;
  }
}

// Only standing or swinging pieces count, so a removed one is not found. Edges are inside and
// height is ignored.
bool BoxHoldsXZ(const S_COLL_PIECE* pObject, const S_VECTOR4& v) {
  return (pObject->dwKind == kStageKindStanding || pObject->dwKind == kStageKindSwinging) &&
         v.x >= pObject->vWorldMin.x && v.x <= pObject->vWorldMax.x && v.z >= pObject->vWorldMin.z &&
         v.z <= pObject->vWorldMax.z;
}
}  // namespace

// Maps a part and slot to an index in m_apWord, or -1 when the pair does not exist. Part 2 has
// words 1 to 3, part 3 starts at 5, part 13 is 36, part 23 is 47, part 43 starts at 68, and slot 3
// of part 52 is 107. Words 4, 35, 46 and 67 belong to no part. RegisterObject works out the same
// numbers from the start state, so the two must change together.
int32_t GetSiegePartWord(uint32_t dwPart, uint32_t dwSlot) {
  const auto p = static_cast<int32_t>(dwPart), k = static_cast<int32_t>(dwSlot);
  if (dwSlot >= GetSiegePartSlotCount(dwPart)) return -1;
  if (p == 1) return 0;
  if (p == 2) return 1 + k;
  if (p <= 12) return 3 * p - 4 + k;
  if (p <= 22) return p + 23;
  if (p <= 42) return p + 24;
  return 4 * p - 104 + k;
}

// The 0 for part 0 and for parts past the last is what makes GetSiegePartWord answer -1 for them.
uint32_t GetSiegePartSlotCount(uint32_t dwPart) {
  if (dwPart == 0 || dwPart > kSiegePartCount) return 0;
  if (dwPart == 1 || (dwPart >= 13 && dwPart <= 42)) return 1;
  return dwPart <= 12 ? 3 : 4;
}

// Mount point k takes its position from table entry 3 + k and its angles from 7 + k, so point 2
// reads entries 5 and 9. The position goes through the object's matrix, but the angles are just
// added to the base rotation, component by component. Both outputs must be valid pointers.
bool GetObjectMountPoint(const S_COLL_PIECE* pObject, uint32_t dwPoint, S_VECTOR4* pPosition, S_VECTOR4* pAngles) {
  const COpl* pOpl = COpl::Get();
  if (pObject == nullptr || pObject->pMember == nullptr || pOpl == nullptr) return false;
  const S_OPL_PART* pPart = pOpl->GetPart(pObject->dwPart);
  // Points 3 + k and 7 + k must lie inside the part's point table.
  if (pPart == nullptr || dwPoint > S_OPL_PART::kPointCount - 8) return false;
  Vec4Transform(pPosition, &pObject->mWorld, &pPart->avPoint[3 + dwPoint]);
  const S_VECTOR4& a = pPart->avPoint[7 + dwPoint];
  const S_VECTOR4& r = pObject->vBaseRotation;
  *pAngles = S_VECTOR4{r.x + a.x, r.y + a.y, r.z + a.z, r.w};
  return true;
}

CStageSiegeManager* CStageSiegeManager::Create() { return CreateStageSingleton(g_pStageSiegeManager); }
CStageSiegeManager* CStageSiegeManager::Get() { return g_pStageSiegeManager; }

void CStageSiegeManager::Destroy() {
  if (g_pStageSiegeManager == nullptr) return;
  g_pStageSiegeManager->ReleaseObjects();
  delete g_pStageSiegeManager;
  g_pStageSiegeManager = nullptr;
}

// A count of 0 is a failure here, and it returns before an earlier array is released.
bool CStageSiegeManager::AllocateObjects() {
  if (m_nObjectCount == 0) return false;
  ReleaseObjects();
  // Registration and lookup rely on the zero fill: null words, group counts at 0 and
  // m_byRegistered clear.
  m_pObjects = AllocateZeroedStageArray<S_SIEGE_RECORD>(m_nObjectCount);
  if (m_pObjects == nullptr) {
    zeb2::DebugPrintf("CStageSiegeManager: no room for %u siege records\n", m_nObjectCount);
    return false;
  }
  return true;
}

void CStageSiegeManager::ReleaseObjects() { FreeStageArray(m_pObjects); }

// Picks the word from the part number, then requires type words that fit that part; a piece that
// does not fit is dropped silently. Start state 3 is slot 0, so part 5 with state 4 gives 3 * 5 -
// 7 + 4 = 12, the same word GetSiegePartWord gives for slot 1.
void CStageSiegeManager::RegisterObject(S_COLL_PIECE* pObject) {
  if (pObject == nullptr || m_pObjects == nullptr) return;
  // Widened to 64 bits so that a group number below kSiegeFirstObject comes out negative and is
  // refused instead of wrapping.
  const int64_t n = static_cast<int64_t>(pObject->nGimmickGroup) - kSiegeFirstObject;
  if (n < 0 || n >= m_nObjectCount || n >= kSiegeObjectCount) return;
  S_SIEGE_RECORD& rec = m_pObjects[n];
  const int32_t p = pObject->nGimmickIndex;
  const S_TYPE_WORDS type = TypeWordsOf(pObject);
  const int32_t s = type.nStartState;
  int32_t nWord = -1;
  if (p == 1) {
    if (type.nKind == 1 || type.nKind == 25) nWord = 0;
  } else if (p == 2) {
    if (type.nSiegeRole == 2 && s >= 3 && s <= 5) nWord = s - 2;
  } else if (p >= 3 && p <= 12) {
    if (type.nSiegeRole == 1 && s >= 3 && s <= 5) {
      nWord = 3 * p - 7 + s;
      // Counted at start state 3 alone, so a part with three pieces adds one.
      if (s == 3) ++rec.m_dwGroup1Count;
    }
  } else if (p >= 13 && p <= 22) {
    if (type.nSiegeRole == 4) nWord = p + 23, ++rec.m_dwGroup2Count;
  } else if (p >= 23 && p <= 42) {
    if (type.nSiegeRole == 6) nWord = p + 24, ++rec.m_dwGroup4Count;
  } else if (p >= 43 && p <= 52) {
    if (type.nSiegeRole == 5 && s >= 3 && s <= 6) {
      nWord = 4 * p - 107 + s;
      if (s == 3) ++rec.m_dwGroup3Count;
    }
  }
  if (nWord < 0) return;
  rec.m_apWord[nWord] = pObject;
  // Set only once a piece is filed; Update, GetRecord and FindPartAt pass over a record without
  // it.
  rec.m_byRegistered = 1;
}

void CStageSiegeManager::Update() {
  if (m_pObjects == nullptr) return;
  for (uint32_t n = 0; n < m_nObjectCount && n < kSiegeObjectCount; ++n) {
    const S_SIEGE_RECORD& rec = m_pObjects[n];
    if (rec.m_byRegistered == 0) continue;
    for (uint32_t p = 1; p <= kSiegePartCount; ++p) {
      for (uint32_t k = 0; k < GetSiegePartSlotCount(p); ++k) {
        // k stays below the part's slot count, so the word is never -1 here.
        S_COLL_PIECE* pObject = rec.m_apWord[GetSiegePartWord(p, k)];
        if (pObject != nullptr) UpdateSlot(pObject);
      }
    }
  }
}

// A number below kSiegeFirstObject is refused first, since the unsigned subtraction would wrap.
S_SIEGE_RECORD* CStageSiegeManager::GetRecord(uint32_t dwObject) const {
  if (m_pObjects == nullptr || dwObject < kSiegeFirstObject) return nullptr;
  const uint32_t n = dwObject - kSiegeFirstObject;
  if (n >= m_nObjectCount || n >= kSiegeObjectCount || m_pObjects[n].m_byRegistered == 0) return nullptr;
  return &m_pObjects[n];
}

// Null covers an unknown object, a part or slot out of range and a slot that no piece has filled.
S_COLL_PIECE* CStageSiegeManager::GetPartSlot(uint32_t dwObject, uint32_t dwPart, uint32_t dwSlot) const {
  const S_SIEGE_RECORD* pRec = GetRecord(dwObject);
  const int32_t nWord = GetSiegePartWord(dwPart, dwSlot);
  return pRec != nullptr && nWord >= 0 ? pRec->m_apWord[nWord] : nullptr;
}

// The group numbers do not follow the part numbers: group 1 is parts 3 to 12, group 2 is 13 to 22,
// group 3 is 43 to 52 and group 4 is 23 to 42.
uint32_t CStageSiegeManager::GetGroupCount(uint32_t dwObject, uint32_t dwGroup) const {
  const S_SIEGE_RECORD* pRec = GetRecord(dwObject);
  if (pRec == nullptr) return 0;
  switch (dwGroup) {
    case 1: return pRec->m_dwGroup1Count;
    case 2: return pRec->m_dwGroup2Count;
    case 3: return pRec->m_dwGroup3Count;
    case 4: return pRec->m_dwGroup4Count;
    default: return 0;
  }
}

// Gives the pose of the placed group, not the main piece's own. The angles are the sums of the
// instance's and the group's, while the position comes from multiplying the two poses as matrices.
// Both outputs must be valid pointers.
bool CStageSiegeManager::GetObjectTransform(uint32_t dwObject, S_VECTOR4* pAngles, S_VECTOR4* pPosition) const {
  const S_COLL_PIECE* pMain = GetPart(dwObject, 1);
  const COpl* pOpl = COpl::Get();
  if (pMain == nullptr || pMain->pInstance == nullptr || pMain->pGroup == nullptr || pOpl == nullptr) return false;
  const S_OPL_GROUP* pGroup = pOpl->GetGroup(pMain->pGroup->dwGroup);
  if (pGroup == nullptr) return false;
  const S_OPL_INSTANCE& inst = *pMain->pInstance;
  *pAngles = S_VECTOR4{inst.vRotation.x + pGroup->vRotation.x, inst.vRotation.y + pGroup->vRotation.y,
                       inst.vRotation.z + pGroup->vRotation.z, pGroup->vRotation.w};
  S_MATRIX44 mGroup, mInstance, mWorld;
  ComposeRotateTranslate(&mGroup, &pGroup->vRotation, &pGroup->vPosition);
  ComposeRotateTranslate(&mInstance, &inst.vRotation, &inst.vPosition);
  Matrix44Multiply(&mWorld, &mInstance, &mGroup);
  *pPosition = S_VECTOR4{mWorld.m[12], mWorld.m[13], mWorld.m[14], mWorld.m[15]};
  return true;
}

namespace {
// A negative number leaves its field as it was, but the side is written in any case. The
// percentage goes back to 0, so it has to be set after this call; otherwise the next Update
// removes the pieces of start states 3 to 6 of a part with at least one hit point.
bool SetValues(S_COLL_PIECE* pObject, float fMax, float fValue, float fThird, int32_t nSide) {
  if (pObject == nullptr || pObject->pGroup == nullptr) return false;
  S_STAGE_GROUP_STATE& group = *pObject->pGroup;
  if (fMax >= 0.0f) group.fMaxHitPoints = fMax;
  if (fValue >= 0.0f) group.fHitPoints = fValue;
  // dwThird is an integer field that carries the float's bits, so a reader has to cast them back
  // the same way.
  if (fThird >= 0.0f) group.dwThird = std::bit_cast<uint32_t>(fThird);
  group.nPercent = 0;
  group.dwSide = static_cast<uint32_t>(nSide);
  return true;
}

// The main part while its value is at least 1.0.
S_COLL_PIECE* StandingMain(const CStageSiegeManager& manager, uint32_t dwObject) {
  // The same limit of 1.0 as in UpdateSlot, so a main part that has run out of hit points can be
  // neither moved nor broken.
  S_COLL_PIECE* pMain = manager.GetPart(dwObject, 1);
  return pMain != nullptr && pMain->pGroup != nullptr && pMain->pGroup->fHitPoints >= 1.0f ? pMain : nullptr;
}
}  // namespace

bool CStageSiegeManager::SetObjectValues(uint32_t dwObject, float fMax, float fValue, float fThird, int32_t nSide) {
  return SetValues(GetPart(dwObject, 1), fMax, fValue, fThird, nSide);
}

bool CStageSiegeManager::StartObjectMotion(uint32_t dwObject) {
  S_COLL_PIECE* pMain = StandingMain(*this, dwObject);
  return pMain != nullptr && BeginStageObjectMotion(pMain, true);
}

bool CStageSiegeManager::StartObjectMotionBack(uint32_t dwObject) {
  S_COLL_PIECE* pMain = StandingMain(*this, dwObject);
  return pMain != nullptr && BeginStageObjectMotion(pMain, false);
}

bool CStageSiegeManager::BreakObject(uint32_t dwObject) {
  S_COLL_PIECE* pMain = StandingMain(*this, dwObject);
  return pMain != nullptr && BreakStageObject(pMain);
}

// Takes the main part whatever its hit points are, unlike the motion and break calls.
bool CStageSiegeManager::SetObjectOpen(uint32_t dwObject) {
  S_COLL_PIECE* pMain = GetPart(dwObject, 1);
  return pMain != nullptr && SetStageObjectOpen(pMain);
}

bool CStageSiegeManager::GetPartMax(uint32_t dwObject, uint32_t dwPart, float* pfMax) const {
  const S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  if (p == nullptr || p->pGroup == nullptr || pfMax == nullptr) return false;
  *pfMax = p->pGroup->fMaxHitPoints;
  return true;
}

bool CStageSiegeManager::GetPartValue(uint32_t dwObject, uint32_t dwPart, float* pfValue) const {
  const S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  if (p == nullptr || p->pGroup == nullptr || pfValue == nullptr) return false;
  *pfValue = p->pGroup->fHitPoints;
  return true;
}

bool CStageSiegeManager::GetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t* pnPercent) const {
  const S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  if (p == nullptr || p->pGroup == nullptr || pnPercent == nullptr) return false;
  *pnPercent = p->pGroup->nPercent;
  return true;
}

bool CStageSiegeManager::SetPartValues(uint32_t dwObject, uint32_t dwPart, float fMax, float fValue, float fThird,
                                       int32_t nSide) {
  return SetValues(GetPart(dwObject, dwPart), fMax, fValue, fThird, nSide);
}

// Leaves the percentage alone, unlike SetPartValues. A negative value changes nothing yet still
// returns true.
bool CStageSiegeManager::SetPartValue(uint32_t dwObject, uint32_t dwPart, float fValue) {
  S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  if (p == nullptr || p->pGroup == nullptr) return false;
  if (fValue >= 0.0f) p->pGroup->fHitPoints = fValue;
  return true;
}

// The old percentage is read before the write because PlaySiegeStageEffect takes both. The pieces
// themselves change at the next Update: going from 30 to 40 passes 34, so the piece of start state
// 4 appears there.
bool CStageSiegeManager::SetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t nPercent) {
  S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  if (p == nullptr || p->pGroup == nullptr) return false;
  if (nPercent >= 0) {
    const int32_t nOld = p->pGroup->nPercent;
    p->pGroup->nPercent = nPercent;
    PlaySiegeStageEffect(p, nOld, nPercent);
  }
  return true;
}

bool CStageSiegeManager::SetPartSide(uint32_t dwObject, uint32_t dwPart, int32_t nSide) {
  S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  if (p == nullptr || p->pGroup == nullptr) return false;
  p->pGroup->dwSide = static_cast<uint32_t>(nSide);
  return true;
}

bool CStageSiegeManager::GetPartPlacement(uint32_t dwObject, uint32_t dwPart, S_VECTOR4* pPosition,
                                          S_VECTOR4* pAngles) const {
  const S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  if (p == nullptr) return false;
  *pPosition = p->vPosition;
  *pAngles = p->vBaseRotation;
  return true;
}

// 0 stands for a missing part as well as for one without mount points.
int16_t CStageSiegeManager::GetPartPointCount(uint32_t dwObject, uint32_t dwPart) const {
  const S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  const COpl* pOpl = COpl::Get();
  if (p == nullptr || p->pMember == nullptr || pOpl == nullptr) return 0;
  const S_OPL_PART* pPart = pOpl->GetPart(p->dwPart);
  return pPart != nullptr ? pPart->nMountCount : 0;
}

bool CStageSiegeManager::GetPartPoint(uint32_t dwObject, uint32_t dwPart, uint32_t dwPoint, S_VECTOR4* pPosition,
                                      S_VECTOR4* pAngles) const {
  return GetObjectMountPoint(GetPart(dwObject, dwPart), dwPoint, pPosition, pAngles);
}

// Changes the kind alone and keeps the damage state. The next Update can remove the piece again if
// its hit points or percentage call for it.
bool CStageSiegeManager::ShowPart(uint32_t dwObject, uint32_t dwPart) {
  S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  if (p == nullptr) return false;
  p->dwKind = kStageKindStanding;
  return true;
}

bool CStageSiegeManager::RestorePart(uint32_t dwObject, uint32_t dwPart) {
  S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  return p != nullptr && RestoreStageObject(p);
}

bool CStageSiegeManager::ClearPartAction(uint32_t dwObject, uint32_t dwPart) {
  S_COLL_PIECE* p = GetPart(dwObject, dwPart);
  if (p == nullptr || p->pGroup == nullptr) return false;
  p->pGroup->dwRequest = kStageRequestClosed;
  return true;
}

// Returns the first match, trying parts 13 to 22 of a record, then 43 to 52, then 3 to 12, then
// part 2. Parts 23 to 42 and the main part are not looked at.
S_COLL_PIECE* CStageSiegeManager::FindPartAt(const S_VECTOR4& vPosition) const {
  if (m_pObjects == nullptr) return nullptr;
  for (uint32_t n = 0; n < m_nObjectCount && n < kSiegeObjectCount; ++n) {
    const S_SIEGE_RECORD& rec = m_pObjects[n];
    if (rec.m_byRegistered == 0) continue;
    // The counts say how many slots of each group to look at, from the group's first.
    auto look = [&](uint32_t dwFirstPart, uint32_t dwCount, uint32_t dwLimit) -> S_COLL_PIECE* {
      // The count is used as a run from the group's first part: a count of 2 from part 13 looks at
      // parts 13 and 14, so parts have to be numbered without gaps to be found. The limit of 10
      // keeps the run inside the group.
      for (uint32_t i = 0; i < dwCount && i < dwLimit; ++i) {
        // Slot 0 alone is tested, which in parts 3 to 12 and 43 to 52 is the piece of start state
        // 3.
        S_COLL_PIECE* p = rec.m_apWord[GetSiegePartWord(dwFirstPart + i, 0)];
        if (p != nullptr && BoxHoldsXZ(p, vPosition)) return p;
      }
      return nullptr;
    };
    if (S_COLL_PIECE* p = look(13, rec.m_dwGroup2Count, 10)) return p;
    if (S_COLL_PIECE* p = look(43, rec.m_dwGroup3Count, 10)) return p;
    if (S_COLL_PIECE* p = look(3, rec.m_dwGroup1Count, 10)) return p;
    // Word 1 is slot 0 of part 2.
    if (S_COLL_PIECE* p = rec.m_apWord[1]; p != nullptr && BoxHoldsXZ(p, vPosition)) return p;
  }
  return nullptr;
}
