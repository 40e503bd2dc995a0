/*
 * Keeps two arrays of frames on the game heap, one for the ships that the gimmick manager sails
 * and one for the boats that actors launch, and answers where a carrier is, how it moves and which
 * deck lies under a point. Allocation comes first, then the stage start binds frames to their
 * collision pieces, then a per-frame update steps them. Ship queries read the gimmick manager's
 * records as well as the frames, while steering or locating a boat needs water and a launched
 * boat. Both arrays share one record layout for the interim save, but just the ships are read
 * back.
 */
#include "stage/managers/stage_ship_manager.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <new>

#include "app/core/game_heap.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_segment.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"

namespace {

CStageShipManager* g_pStageShipManager = nullptr;
CStageBoatManager* g_pStageBoatManager = nullptr;

// An array of frames in one block of the game heap; null when it has no room.
template <typename T>
T* CreateFrames(uint32_t nCount) {
  void* pBlock = GameHeapAlloc(16, sizeof(T) * nCount);
  if (pBlock == nullptr) return nullptr;
  T* pFrames = static_cast<T*>(pBlock);
  // The block is raw memory, so each frame is built in place; DestroyFrames runs the matching
  // destructors by hand before the block goes back to the heap.
  for (uint32_t i = 0; i < nCount; ++i) new (&pFrames[i]) T();
  return pFrames;
}

// Takes the pointer by reference so that the owner's copy is null afterwards and a second release
// does nothing. nCount must be the number CreateFrames built, since each of those frames gets its
// destructor call.
template <typename T>
void DestroyFrames(T*& pFrames, uint32_t nCount) {
  if (pFrames == nullptr) return;
  for (uint32_t i = 0; i < nCount; ++i) pFrames[i].~T();
  GetGameHeap().Free(pFrames);
  pFrames = nullptr;
}

S_SHIP_SAVE_RECORD ToRecord(const CShipBase& s) {
  S_SHIP_SAVE_RECORD r{};
  r.mtxPrevious = s.m_mtxPrevious;
  r.vInversePosition = s.m_vInversePosition;
  r.vInverseAngles = s.m_vInverseAngles;
  r.vPosition = s.m_vPosition;
  r.vAngles = s.m_vAngles;
  r.vLocalMotion = s.m_vLocalMotion;
  r.vVelocity = s.m_vVelocity;
  r.vAngularVelocity = s.m_vAngularVelocity;
  r.dwMode = s.m_nMode;
  return r;
}

// Writes the record's saved bytes; the tail the save does not write stays as it was.
template <typename T>
void WriteRecords(const T* pFrames, uint32_t nCount, uint8_t* pRecords, uint32_t dwSize) {
  if (pFrames == nullptr || pRecords == nullptr) return;
  // Whole records only: 400 bytes give room for 2 records of 192 bytes, and the last 16 stay
  // untouched.
  const uint32_t nRoom = dwSize / sizeof(S_SHIP_SAVE_RECORD);
  for (uint32_t i = 0; i < nCount && i < nRoom; ++i) {
    const S_SHIP_SAVE_RECORD r = ToRecord(pFrames[i]);
    // The stride is the full 192 bytes but the copy stops after dwMode, at 180, so the 12 tail
    // bytes in the buffer survive.
    std::memcpy(pRecords + i * sizeof(S_SHIP_SAVE_RECORD), &r, kShipSaveWritten);
  }
}

// Every float of the record's written part is finite.
bool RecordIsFinite(const S_SHIP_SAVE_RECORD& r) {
  // dwMode sits at offset 176, so this is 44 floats: 16 of the matrix and four for each of the
  // seven vectors. RestoreShips checks dwMode by itself.
  float af[(offsetof(S_SHIP_SAVE_RECORD, dwMode)) / sizeof(float)];
  std::memcpy(af, &r, sizeof(af));
  for (float f : af)
    if (!std::isfinite(f)) return false;
  return true;
}

// Ignores height and counts a point on the box's edge as inside.
bool InsideBoxXZ(const S_COLL_PIECE* pObject, const S_VECTOR4& v) {
  return v.x >= pObject->vWorldMin.x && v.x <= pObject->vWorldMax.x && v.z >= pObject->vWorldMin.z &&
         v.z <= pObject->vWorldMax.z;
}

// Takes a null piece as no ground, so callers can pass unfilled attached or ramp entries straight
// in. The normal that PieceGroundTest also gives is dropped.
bool GroundUnder(const S_COLL_PIECE* pObject, const S_VECTOR4& v, float* pfHeight) {
  if (pObject == nullptr) return false;
  S_VECTOR4 vNormal;
  return PieceGroundTest(pObject, v, pfHeight, &vNormal);
}

}  // namespace

bool StageHasWater() {
  const CStageScene* pScene = CStageScene::Get();
  return pScene != nullptr && pScene->m_byWater != 0;
}

// --- ships ------------------------------------------------------------------------

CStageShipManager* CStageShipManager::Create() { return CreateStageSingleton(g_pStageShipManager); }
CStageShipManager* CStageShipManager::Get() { return g_pStageShipManager; }
void CStageShipManager::Destroy() {
  delete g_pStageShipManager;
  g_pStageShipManager = nullptr;
}

CStageShipManager::~CStageShipManager() { ReleaseShips(); }

// A capacity of 0 counts as success and leaves no array. m_nShipsMade keeps the built length apart
// from the public m_nShipCapacity, so a later change to the capacity can't make ReleaseShips
// destroy the wrong number of frames.
bool CStageShipManager::AllocateShips() {
  ReleaseShips();
  if (m_nShipCapacity == 0) return true;
  m_pShips = CreateFrames<CShip>(m_nShipCapacity);
  m_nShipsMade = m_pShips != nullptr ? m_nShipCapacity : 0;
  return m_pShips != nullptr;
}

void CStageShipManager::ReleaseShips() {
  DestroyFrames(m_pShips, m_nShipsMade);
  m_nShipsMade = 0;
  // With a count of 0, GetShip and UpdateShips reach no ship until StartShips runs on a new array.
  m_nShipCount = 0;
}

// Opens the array to queries and ties frame i to gimmick hull i. It must run after AllocateShips
// and before RestoreShips, because it overwrites the pose that a restore would have put back.
void CStageShipManager::StartShips() {
  if (m_nShipsMade == 0 || m_pShips == nullptr) return;
  m_nShipCount = m_nShipsMade;
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  for (uint32_t i = 0; i < m_nShipCount; ++i) {
    CShip& ship = m_pShips[i];
    S_COLL_PIECE* pObject = nullptr;
    if (pGimmicks != nullptr) {
      // Frames below kVesselPart are ships and the one at kVesselPart is the vessel. A frame whose
      // hull the gimmick manager does not have gets a null object, yet still its part number and
      // its Step.
      if (i < CShip::kVesselPart) {
        if (pGimmicks->m_nShipCount != 0 && pGimmicks->m_pShips != nullptr && i < pGimmicks->m_nShipCount)
          pObject = pGimmicks->m_pShips[i].m_pHull;
      } else if (i == CShip::kVesselPart) {
        if (pGimmicks->m_nVesselCount != 0 && pGimmicks->m_pVessel != nullptr) pObject = pGimmicks->m_pVessel->m_pHull;
      }
    }
    ship.m_pObject = pObject;
    ship.m_nPart = i;
    if (pObject != nullptr) {
      ship.m_vPosition = pObject->vPosition;
      ship.m_vAngles = pObject->vBaseRotation;
      ship.m_mtxPrevious = pObject->mWorld;
    }
    ship.Step();
    // The position is written again after Step, so the ship starts exactly at its object's
    // position even when the step has moved it.
    if (pObject != nullptr) ship.m_vPosition = pObject->vPosition;
  }
}

void CStageShipManager::UpdateShips() {
  if (m_pShips == nullptr) return;
  for (uint32_t i = 0; i < m_nShipCount; ++i) m_pShips[i].UpdateFromGimmick();
}

// The gate is the gimmick manager's ship count, for the vessel's index too: with a vessel but no
// ships this gives null. The motion, pose and deck position calls go through here and inherit
// that.
CShip* CStageShipManager::GetShip(uint32_t i) const {
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  if (pGimmicks == nullptr || pGimmicks->m_nShipCount == 0) return nullptr;
  if (m_pShips == nullptr || i >= m_nShipCount) return nullptr;
  return &m_pShips[i];
}

bool CStageShipManager::GetShipMotion(uint32_t i, S_VECTOR4* pVelocity, S_VECTOR4* pAngularVelocity) const {
  const CShip* pShip = GetShip(i);
  if (pShip == nullptr) return false;
  pShip->GetMotion(pVelocity, pAngularVelocity);
  return true;
}

// Either output may be null when the caller wants just the other.
bool CStageShipManager::GetShipPose(uint32_t i, S_VECTOR4* pPosition, S_VECTOR4* pAngles) const {
  const CShip* pShip = GetShip(i);
  if (pShip == nullptr) return false;
  if (pPosition != nullptr) *pPosition = pShip->m_vPosition;
  if (pAngles != nullptr) *pAngles = pShip->m_vAngles;
  return true;
}

// Works from the gimmick records and not from m_pShips, so it does not need the frames. Ships are
// tried in index order and the vessel last, and the first hit ends the search.
bool CStageShipManager::FindShipUnder(const S_VECTOR4& vPosition, uint32_t* pIndex, float* pfHeight) const {
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  if (pGimmicks == nullptr || pGimmicks->m_nShipCount == 0 || pGimmicks->m_pShips == nullptr) return false;
  // Outside cells with this flag no piece gets tested, so a deck is found only where the cell maps
  // carry it.
  if (g_pCellMaps == nullptr || !g_pCellMaps->TestCellFlag(3, vPosition)) return false;
  float fHeight = 0.0f;
  for (uint32_t s = 0; s < pGimmicks->m_nShipCount; ++s) {
    const S_GIMMICK_SHIP& rec = pGimmicks->m_pShips[s];
    if (GroundUnder(rec.m_pHull, vPosition, &fHeight)) {
      // Attached objects are tried only once the hull is hit, and the first with ground under the
      // point ends the loop and supplies the height. The std::size bound keeps a larger count from
      // reading past the record's array.
      const uint32_t nAttached = pGimmicks->GetShipAttachedCount(s);
      for (uint32_t k = 0; k < nAttached && k < std::size(rec.m_apAttached); ++k)
        if (GroundUnder(rec.m_apAttached[k], vPosition, &fHeight)) break;
      if (pIndex != nullptr) *pIndex = s;
      if (pfHeight != nullptr) *pfHeight = fHeight;
      return true;
    }
    // Ramps count when the hull is missed. A ramp of ship 0 is therefore reported before the hull
    // of ship 1 is tried.
    for (const S_COLL_PIECE* pRamp : rec.m_apRamps) {
      if (GroundUnder(pRamp, vPosition, &fHeight)) {
        if (pIndex != nullptr) *pIndex = s;
        if (pfHeight != nullptr) *pfHeight = fHeight;
        return true;
      }
    }
  }
  const S_GIMMICK_VESSEL* pVessel = pGimmicks->m_nVesselCount != 0 ? pGimmicks->m_pVessel : nullptr;
  // A vessel in state 5 is passed over, here and in IsFreeDeck.
  if (pVessel != nullptr && pVessel->m_nState != 5 && GroundUnder(pVessel->m_pHull, vPosition, &fHeight)) {
    const uint32_t nAttached = pGimmicks->GetVesselAttachedCount();
    for (uint32_t k = 0; k < nAttached && k < std::size(pVessel->m_apAttached); ++k)
      if (GroundUnder(pVessel->m_apAttached[k], vPosition, &fHeight)) break;
    if (pIndex != nullptr) *pIndex = CShip::kVesselPart;
    if (pfHeight != nullptr) *pfHeight = fHeight;
    return true;
  }
  return false;
}

// The first hull with ground under the point decides, and ramps play no part. Attached objects are
// compared by their x and z box instead of by a ground test, so one at any height over or under
// the spot makes it taken.
bool CStageShipManager::IsFreeDeck(const S_VECTOR4& vPosition, uint32_t* pIndex) const {
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  if (pGimmicks == nullptr || pGimmicks->m_nShipCount == 0 || pGimmicks->m_pShips == nullptr) return false;
  if (g_pCellMaps == nullptr || !g_pCellMaps->TestCellFlag(3, vPosition)) return false;
  float fHeight = 0.0f;
  auto freeOf = [&](S_COLL_PIECE* const* apAttached, uint32_t nAttached) {
    for (uint32_t k = 0; k < nAttached; ++k)
      if (apAttached[k] != nullptr && InsideBoxXZ(apAttached[k], vPosition)) return false;
    return true;
  };
  for (uint32_t s = 0; s < pGimmicks->m_nShipCount; ++s) {
    const S_GIMMICK_SHIP& rec = pGimmicks->m_pShips[s];
    if (!GroundUnder(rec.m_pHull, vPosition, &fHeight)) continue;
    if (pIndex != nullptr) *pIndex = s;
    const uint32_t nAttached = pGimmicks->GetShipAttachedCount(s);
    return freeOf(rec.m_apAttached, std::min<uint32_t>(nAttached, std::size(rec.m_apAttached)));
  }
  const S_GIMMICK_VESSEL* pVessel = pGimmicks->m_nVesselCount != 0 ? pGimmicks->m_pVessel : nullptr;
  if (pVessel != nullptr && pVessel->m_nState != 5 && GroundUnder(pVessel->m_pHull, vPosition, &fHeight)) {
    if (pIndex != nullptr) *pIndex = CShip::kVesselPart;
    const uint32_t nAttached = pGimmicks->GetVesselAttachedCount();
    return freeOf(pVessel->m_apAttached, std::min<uint32_t>(nAttached, std::size(pVessel->m_apAttached)));
  }
  return false;
}

// Subtracts the ship's position, then turns the difference back by the ship's angles. With zero
// angles and the ship at (10, 0, 0), the world point (12, 1, 0) becomes (2, 1, 0).
bool CStageShipManager::GetShipDeckPosition(uint32_t i, const S_VECTOR4& vPosition, S_VECTOR4* pDeckPosition) const {
  const CShip* pShip = GetShip(i);
  if (pShip == nullptr) return false;
  // The rotation's transpose undoes it.
  S_MATRIX44 mRotation;
  Matrix44FromEulerXYZ(&mRotation, &pShip->m_vAngles);
  S_MATRIX44 mUndo;
  Matrix44Transpose(&mUndo, &mRotation);
  // w is 0 so that the transform treats this as a direction and adds no translation; the result
  // gets its w of 1 afterwards.
  const S_VECTOR4 d = {vPosition.x - pShip->m_vPosition.x, vPosition.y - pShip->m_vPosition.y,
                       vPosition.z - pShip->m_vPosition.z, 0.0f};
  S_VECTOR4 v;
  Vec4Transform(&v, &mUndo, &d);
  v.w = 1.0f;
  if (pDeckPosition != nullptr) *pDeckPosition = v;
  return true;
}

// Goes by the frames built, not by m_nShipCount, so ships are written even if StartShips has not
// run.
void CStageShipManager::SaveShips(uint8_t* pRecords, uint32_t dwSize) const {
  WriteRecords(m_pShips, std::min<uint32_t>(m_nShipsMade, kShipSaveCount), pRecords, dwSize);
}

// Brings back pose, rates and mode but not m_pObject or m_nPart, which the record does not hold
// and StartShips has to set first.
void CStageShipManager::RestoreShips(const uint8_t* pRecords, uint32_t dwSize) {
  if (m_pShips == nullptr || pRecords == nullptr) return;
  const uint32_t nRoom = dwSize / sizeof(S_SHIP_SAVE_RECORD);
  const uint32_t nCount = std::min<uint32_t>(m_nShipsMade, kShipSaveCount);
  for (uint32_t i = 0; i < nCount && i < nRoom; ++i) {
    S_SHIP_SAVE_RECORD r;
    std::memcpy(&r, pRecords + i * sizeof(S_SHIP_SAVE_RECORD), sizeof(r));
    // A record from a damaged file leaves the ship as the stage start placed it.
    if (r.dwMode > 3 || !RecordIsFinite(r)) continue;
    CShip& ship = m_pShips[i];
    ship.m_mtxPrevious = r.mtxPrevious;
    ship.m_vInversePosition = r.vInversePosition;
    ship.m_vInverseAngles = r.vInverseAngles;
    ship.m_vPosition = r.vPosition;
    ship.m_vAngles = r.vAngles;
    ship.m_vLocalMotion = r.vLocalMotion;
    ship.m_vVelocity = r.vVelocity;
    ship.m_vAngularVelocity = r.vAngularVelocity;
    ship.m_nMode = r.dwMode;
  }
}

// --- boats ------------------------------------------------------------------------

CStageBoatManager* CStageBoatManager::Create() { return CreateStageSingleton(g_pStageBoatManager); }
CStageBoatManager* CStageBoatManager::Get() { return g_pStageBoatManager; }
void CStageBoatManager::Destroy() {
  delete g_pStageBoatManager;
  g_pStageBoatManager = nullptr;
}

CStageBoatManager::~CStageBoatManager() { ReleaseBoats(); }

// The new array has no registered boat, since ReleaseBoats sets the count to 0; RegisterBoat then
// fills it from the front.
bool CStageBoatManager::AllocateBoats() {
  ReleaseBoats();
  if (m_nBoatCapacity == 0) return true;
  m_pBoats = CreateFrames<CBoat>(m_nBoatCapacity);
  m_nBoatsMade = m_pBoats != nullptr ? m_nBoatCapacity : 0;
  return m_pBoats != nullptr;
}

void CStageBoatManager::ReleaseBoats() {
  DestroyFrames(m_pBoats, m_nBoatsMade);
  m_nBoatsMade = 0;
  m_nBoatCount = 0;
}

// m_nBoatCount is both the number registered and the next frame to fill, so boats get their
// indices in call order. A null object, or a call before AllocateBoats, changes nothing.
void CStageBoatManager::RegisterBoat(S_COLL_PIECE* pObject) {
  if (pObject == nullptr || m_pBoats == nullptr || m_nBoatCount >= m_nBoatsMade) return;
  CBoat& boat = m_pBoats[m_nBoatCount];
  boat.AttachObject(pObject);
  pObject->dwKind = kStageKindRemoved;
  boat.m_vPosition = pObject->vPosition;
  ++m_nBoatCount;
}

CBoat* CStageBoatManager::GetBoat(uint32_t i) const {
  if (m_pBoats == nullptr || i >= m_nBoatCount) return nullptr;
  return &m_pBoats[i];
}

// The shared gate for calls that act on one boat by index. A registered but free boat gives null
// here, while GetBoat returns it.
CBoat* CStageBoatManager::LaunchedBoat(uint32_t i) const {
  if (!StageHasWater()) return nullptr;
  CBoat* pBoat = GetBoat(i);
  return pBoat != nullptr && pBoat->m_nMode == CBoat::kModeLaunched ? pBoat : nullptr;
}

// The mode marks a boat as taken: kModeFree makes it a candidate, and kModeLaunched opens it to
// the LaunchedBoat calls until DisableBoat frees it. A boat without an object still launches.
bool CStageBoatManager::LaunchBoat(const S_VECTOR4& vPosition, const S_VECTOR4& vAngles, uint32_t* pIndex) {
  if (!StageHasWater() || m_pBoats == nullptr || m_nBoatCount == 0) return false;
  for (uint32_t i = 0; i < m_nBoatCount; ++i) {
    CBoat& boat = m_pBoats[i];
    if (boat.m_nMode != CBoat::kModeFree) continue;
    if (pIndex != nullptr) *pIndex = i;
    boat.m_vPosition = vPosition;
    boat.m_vAngles = vAngles;
    // Puts the object's matrix at the launch pose first, so it is in place when UpdateObject runs.
    if (boat.m_pObject != nullptr) ComposeRotateTranslate(&boat.m_pObject->mWorld, &vAngles, &vPosition);
    boat.UpdateObject();
    boat.m_nMode = CBoat::kModeLaunched;
    if (boat.m_pObject != nullptr) {
      boat.m_pObject->dwKind = kStageKindStanding;
      boat.m_pObject->vAltPosition = vPosition;
      boat.m_pObject->vAnimRotation = vAngles;
    }
    return true;
  }
  return false;
}

bool CStageBoatManager::DisableBoat(uint32_t i) {
  CBoat* pBoat = LaunchedBoat(i);
  if (pBoat == nullptr) return false;
  pBoat->Reset();
  // Set after Reset, so the boat ends up free whatever mode Reset leaves.
  pBoat->m_nMode = CBoat::kModeFree;
  if (pBoat->m_pObject != nullptr) pBoat->m_pObject->dwKind = kStageKindRemoved;
  return true;
}

// Goes by the registered count alone, so free boats are stepped along with launched ones.
bool CStageBoatManager::UpdateBoats() {
  if (!StageHasWater() || m_pBoats == nullptr || m_nBoatCount == 0) return false;
  for (uint32_t i = 0; i < m_nBoatCount; ++i) m_pBoats[i].UpdateObject();
  return true;
}

bool CStageBoatManager::TransformCarriedPoint(uint32_t i, const S_VECTOR4& vPoint, S_VECTOR4* pPosition,
                                              S_VECTOR4* pAngles) const {
  const CBoat* pBoat = LaunchedBoat(i);
  if (pBoat == nullptr) return false;
  pBoat->TransformCarriedPoint(vPoint, pPosition, pAngles);
  return true;
}

bool CStageBoatManager::GetBoatMotion(uint32_t i, S_VECTOR4* pVelocity, S_VECTOR4* pAngularVelocity) const {
  const CBoat* pBoat = LaunchedBoat(i);
  if (pBoat == nullptr) return false;
  pBoat->GetMotion(pVelocity, pAngularVelocity);
  return true;
}

bool CStageBoatManager::SetBoatMotion(uint32_t i, const S_VECTOR4& vAngularVelocity, const S_VECTOR4& vVelocity) {
  CBoat* pBoat = LaunchedBoat(i);
  if (pBoat == nullptr) return false;
  pBoat->SetMotion(vAngularVelocity, vVelocity);
  return true;
}

bool CStageBoatManager::GetBoatFrame(uint32_t i, S_VECTOR4* pPosition, S_VECTOR4* pAngles) const {
  const CBoat* pBoat = LaunchedBoat(i);
  if (pBoat == nullptr) return false;
  if (pPosition != nullptr) *pPosition = pBoat->m_vPosition;
  if (pAngles != nullptr) *pAngles = pBoat->m_vAngles;
  return true;
}

// SetMotion takes the rotation first, the reverse of this method's own order. The result is
// UpdateObject's, so false can come from the step as well as from a boat that isn't launched.
bool CStageBoatManager::MoveBoat(uint32_t i, const S_VECTOR4& vTranslation, const S_VECTOR4& vRotation) {
  CBoat* pBoat = LaunchedBoat(i);
  if (pBoat == nullptr) return false;
  pBoat->SetMotion(vRotation, vTranslation);
  return pBoat->UpdateObject();
}

// Compares squared distances, which saves the root. With a range of 10 the limit is 100, so a boat
// 6 away in x and 8 in z gives exactly 100 and is not found. Without a hit pIndex is left alone.
bool CStageBoatManager::FindNearestBoat(const S_VECTOR4& vPosition, uint32_t* pIndex, float fRange) const {
  if (!StageHasWater() || m_pBoats == nullptr) return false;
  float fBest = fRange * fRange;
  bool bFound = false;
  uint32_t nBest = 0;
  for (uint32_t i = 0; i < m_nBoatCount; ++i) {
    const CBoat& boat = m_pBoats[i];
    if (boat.m_nMode != CBoat::kModeLaunched) continue;
    const float dx = boat.m_vPosition.x - vPosition.x;
    const float dz = boat.m_vPosition.z - vPosition.z;
    const float d = dx * dx + dz * dz;
    if (d < fBest) {
      fBest = d;
      nBest = i;
      bFound = true;
    }
  }
  if (bFound && pIndex != nullptr) *pIndex = nBest;
  return bFound;
}

// The lowest index with ground under the point wins, even if a later boat's deck lies higher.
// Without a hit both outputs stay as they were.
bool CStageBoatManager::FindDeckUnder(const S_VECTOR4& vPosition, uint32_t* pIndex, float* pfHeight) const {
  if (!StageHasWater() || m_pBoats == nullptr || m_nBoatCount == 0) return false;
  for (uint32_t i = 0; i < m_nBoatCount; ++i) {
    const CBoat& boat = m_pBoats[i];
    float fHeight = 0.0f;
    if (boat.m_nMode != CBoat::kModeLaunched || !GroundUnder(boat.m_pObject, vPosition, &fHeight)) continue;
    if (pIndex != nullptr) *pIndex = i;
    if (pfHeight != nullptr) *pfHeight = fHeight;
    return true;
  }
  return false;
}

// Goes by the frames built, so free boats get records too, told apart by dwMode.
void CStageBoatManager::SaveBoats(uint8_t* pRecords, uint32_t dwSize) const {
  WriteRecords(m_pBoats, std::min<uint32_t>(m_nBoatsMade, kBoatSaveCount), pRecords, dwSize);
}

bool GetBoatBoardingLine(const S_COLL_PIECE* pObject, uint32_t k, S_VECTOR4* pFirst, S_VECTOR4* pSecond) {
  const COpl* pOpl = COpl::Get();
  if (pObject == nullptr || pObject->pMember == nullptr || pOpl == nullptr || k > 3) return false;
  const S_OPL_PART* pPart = pOpl->GetPart(pObject->dwPart);
  if (pPart == nullptr) return false;
  if (pFirst != nullptr) Vec4Transform(pFirst, &pObject->mWorld, &pPart->avPoint[14 + k]);
  if (pSecond != nullptr) Vec4Transform(pSecond, &pObject->mWorld, &pPart->avPoint[18 + k]);
  return true;
}

void CaptureStageCarriers(uint8_t* pBytes, uint32_t dwSize) {
  if (pBytes == nullptr) return;
  // 49944 less 48984 is 960 bytes, five records of 192.
  constexpr uint32_t kShipBytes = kBoatSaveSectionOffset - kShipSaveSectionOffset;
  if (const CStageShipManager* pShips = CStageShipManager::Get(); pShips != nullptr)
    pShips->SaveShips(pBytes, std::min(dwSize, kShipBytes));
  // Boats get what lies past the ship records: the full range of 4032 bytes leaves 3072, which is
  // 16 records. A range of 960 bytes or less holds no boat.
  if (const CStageBoatManager* pBoats = CStageBoatManager::Get(); pBoats != nullptr && dwSize > kShipBytes)
    pBoats->SaveBoats(pBytes + kShipBytes, dwSize - kShipBytes);
}

void RestoreStageCarriers(const uint8_t* pBytes, uint32_t dwSize) {
  // Boats are not restored: a resumed battle starts with them out of the world.
  if (CStageShipManager* pShips = CStageShipManager::Get(); pShips != nullptr && pBytes != nullptr)
    pShips->RestoreShips(pBytes, std::min(dwSize, kBoatSaveSectionOffset - kShipSaveSectionOffset));
}
