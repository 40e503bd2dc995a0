/*
 * Answers questions about the stage for the battle code and the camera by passing each on to the
 * object that holds the data: the cell maps, the collision functions, or the siege, gimmick, base
 * and scenario managers. One service object without state of its own is handed out at the end,
 * while the camera and wall queries are free functions beside it. The interface speaks in float[4]
 * arrays and the stage in S_VECTOR4, so vectors are converted on the way in and, after a
 * successful query, on the way out. Managers are fetched again on each call, and a missing manager
 * or cell map gives false, 0 or no action.
 */
#include "stage/battle_stage_services_impl.h"

#include <cmath>

#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_sweep.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_scenario_manager.h"
#include "stage/managers/stage_siege_manager.h"

namespace {
// Lives for the whole program, so the pointer given out by RegisterStageServices and
// GetStageServices does not dangle when a stage is torn down.
CBattleStageServices g_StageServices;

// Taking the array by reference keeps its length in the type, so an array of another size does not
// compile.
S_VECTOR4 Vec(const float (&v)[4]) { return S_VECTOR4{v[0], v[1], v[2], v[3]}; }

void Put(const S_VECTOR4& v, float (&a)[4]) { a[0] = v.x, a[1] = v.y, a[2] = v.z, a[3] = v.w; }

// The manager is not cached: a stage change between two calls is seen at once. Callers test the
// result for null before they use it.
CStageSiegeManager* Siege() { return CStageSiegeManager::Get(); }
CStageGimmickManager* Gimmicks() { return CStageGimmickManager::Get(); }

// Both bounds belong to the range.
bool IsGimmickKind(uint32_t dwKind) { return dwKind >= kGimmickFirst && dwKind <= kGimmickLast; }

// The record as a moving sphere. A record that already carries a wall counts as hit,
// so that a later wall facing against it blocks the body.
void ToSweep(const S_CELL_MOVE& m, S_COLL_SWEEP* s) {
  InitCollSweep(s, m.vStart, m.vEnd, m.fRadius, 0);
  // An all-zero x, y and z means that no wall has been met yet; w is not looked at.
  if (m.vWall.x != 0.0f || m.vWall.y != 0.0f || m.vWall.z != 0.0f) {
    s->byHit = 1;
    s->vContactNormal = m.vWall;
  }
}

void FromSweep(const S_COLL_SWEEP& s, S_CELL_MOVE* m) {
  m->vStart = s.vStart;
  m->vEnd = s.vEnd;
  // Only the horizontal displacement goes back into the record: a displacement of (3, 2, 4) is
  // stored as (3, 0, 4, 0).
  m->vMove = S_VECTOR4{s.vDisplacement.x, 0.0f, s.vDisplacement.z, 0.0f};
  m->vDirection = s.vDirection;
  // The flag is set here but never cleared, so a stop found at one cell survives the tests against
  // later cells.
  if (s.byBlocked != 0) m->dwStopped = 1;
  m->vWall = s.vContactNormal;
}

// Runs the test on a local sweep and copies it back only on a hit, so a miss leaves the caller's
// record unchanged. The wall stored by one hit is read by ToSweep in the next call, which is how
// successive cells come to know of each other.
bool CellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bWithSlope, bool bOwn) {
  if (g_pCellMaps == nullptr || pMove == nullptr) return false;
  S_COLL_SWEEP s;
  ToSweep(*pMove, &s);
  // A negative index wraps to a huge one, -1 to 4294967295, so a single upper-bound test on the
  // unsigned value rejects both ends.
  const auto c = static_cast<uint32_t>(nCellX), r = static_cast<uint32_t>(nCellZ);
  const bool bHit = bOwn ? g_pCellMaps->TestBodyInOwnCell(c, r, &s, bWithSlope)
                         : g_pCellMaps->TestBodyAgainstCell(c, r, &s, bWithSlope);
  if (bHit) FromSweep(s, pMove);
  return bHit;
}
}  // namespace

bool StageTestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bWithSlope, bool bOwnCell) {
  return CellWall(nCellX, nCellZ, pMove, bWithSlope, bOwnCell);
}

bool StageCameraTestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition) {
  return g_pCellMaps != nullptr && g_pCellMaps->TestCellFlag(dwBit, vPosition);
}

bool StageCameraFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal, bool bCameraSolidOnly) {
  if (g_pCellMaps == nullptr) return false;
  // The stamp is advanced before the search, so the camera's caller need not start a query itself.
  StageCollAdvanceStamp();
  return bCameraSolidOnly ? ::StageCollFindCameraGround(vPosition, pfHeight, pvNormal, nullptr)
                          : ::StageCollFindGround(vPosition, pfHeight, pvNormal, nullptr);
}

bool StageCameraGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  if (g_pCellMaps == nullptr) return false;
  StageCollAdvanceStamp();
  return StageCollGetOverheadFloor(vPosition, pfHeight);
}

bool CBattleStageServices::GetGimmickFloorHeight(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwGimmick) {
  const CStageGimmickManager* pGimmicks = Gimmicks();
  if (pGimmicks == nullptr || pfHeight == nullptr || pdwGimmick == nullptr) return false;
  return pGimmicks->GetFloorHeight(Vec(vPosition), pfHeight, pdwGimmick);
}

bool CBattleStageServices::TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]) {
  return g_pCellMaps != nullptr && g_pCellMaps->TestCellFlag(dwBit, Vec(vPosition));
}

// The ground and floor methods below contain no stamp call, unlike the camera functions above, so
// their callers start a new query through this one.
void CBattleStageServices::AdvanceCollQueryStamp() { StageCollAdvanceStamp(); }

bool CBattleStageServices::StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) {
  if (g_pCellMaps == nullptr) return false;
  float fHeight;
  S_VECTOR4 n;
  // The leading :: is needed: inside the class the plain name finds this method and hides the free
  // function. The outputs are written only after success, so a failed search leaves the caller's
  // values alone; pfHeight must not be null.
  if (!::StageCollFindGround(Vec(vPosition), &fHeight, &n, nullptr)) return false;
  *pfHeight = fHeight;
  vNormal[0] = n.x, vNormal[1] = n.y, vNormal[2] = n.z, vNormal[3] = n.w;
  return true;
}

bool CBattleStageServices::StageCollGetFloorInfo(const float (&vPosition)[4], float* pfHeight,
                                                 uint32_t* pdwContactKind) {
  if (g_pCellMaps == nullptr) return false;
  float fHeight;
  S_VECTOR4 n{};
  uint32_t dwKind = 0;
  // The free function is named with :: for the same reason as in StageCollFindGround. The piece is
  // of no interest here, so null is passed for it, and both output pointers must be valid on
  // success.
  if (!::StageCollGetFloorInfo(Vec(vPosition), &fHeight, &n, nullptr, &dwKind)) return false;
  *pfHeight = fHeight;
  *pdwContactKind = dwKind;
  return true;
}

bool CBattleStageServices::IsNoEnterBlocked(const float (&vPosition)[4]) {
  return g_pCellMaps != nullptr && g_pCellMaps->IsNoEnterBlocked(Vec(vPosition));
}

bool CBattleStageServices::SiegeIsObjectRegistered(uint32_t dwObject) {
  return Siege() != nullptr && Siege()->GetRecord(dwObject) != nullptr;
}

bool CBattleStageServices::SiegeHasPart(uint32_t dwObject, uint32_t dwPart) {
  return Siege() != nullptr && Siege()->GetPart(dwObject, dwPart) != nullptr;
}

uint32_t CBattleStageServices::SiegeGetGroupCount(uint32_t dwObject, uint32_t dwGroup) {
  return Siege() != nullptr ? Siege()->GetGroupCount(dwObject, dwGroup) : 0;
}

// The angles come first here, but the position comes first in SiegeGetPartPlacement and
// SiegeGetPartPoint. Both are float[4], so swapped arguments still compile.
bool CBattleStageServices::SiegeGetObjectTransform(uint32_t dwObject, float (&vAngles)[4], float (&vPosition)[4]) {
  S_VECTOR4 a, p;
  // The locals have no value until the manager succeeds, so they may be copied out only after this
  // test.
  if (Siege() == nullptr || !Siege()->GetObjectTransform(dwObject, &a, &p)) return false;
  Put(a, vAngles), Put(p, vPosition);
  return true;
}

bool CBattleStageServices::SiegeSetObjectValues(uint32_t dwObject, float fMax, float fValue, float fThird,
                                                int32_t nSide) {
  return Siege() != nullptr && Siege()->SetObjectValues(dwObject, fMax, fValue, fThird, nSide);
}

bool CBattleStageServices::SiegeStartObjectMotion(uint32_t dwObject) {
  return Siege() != nullptr && Siege()->StartObjectMotion(dwObject);
}

bool CBattleStageServices::SiegeStartObjectMotionBack(uint32_t dwObject) {
  return Siege() != nullptr && Siege()->StartObjectMotionBack(dwObject);
}

bool CBattleStageServices::SiegeSetObjectOpen(uint32_t dwObject) {
  return Siege() != nullptr && Siege()->SetObjectOpen(dwObject);
}

bool CBattleStageServices::SiegeGetPartValue(uint32_t dwObject, uint32_t dwPart, float* pfValue) {
  return Siege() != nullptr && Siege()->GetPartValue(dwObject, dwPart, pfValue);
}

bool CBattleStageServices::SiegeGetPartMax(uint32_t dwObject, uint32_t dwPart, float* pfMax) {
  return Siege() != nullptr && Siege()->GetPartMax(dwObject, dwPart, pfMax);
}

bool CBattleStageServices::SiegeGetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t* pnPercent) {
  return Siege() != nullptr && Siege()->GetPartPercent(dwObject, dwPart, pnPercent);
}

bool CBattleStageServices::SiegeSetPartValues(uint32_t dwObject, uint32_t dwPart, float fMax, float fValue,
                                              float fThird, int32_t nSide) {
  return Siege() != nullptr && Siege()->SetPartValues(dwObject, dwPart, fMax, fValue, fThird, nSide);
}

bool CBattleStageServices::SiegeSetPartValue(uint32_t dwObject, uint32_t dwPart, float fValue) {
  return Siege() != nullptr && Siege()->SetPartValue(dwObject, dwPart, fValue);
}

bool CBattleStageServices::SiegeSetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t nPercent) {
  return Siege() != nullptr && Siege()->SetPartPercent(dwObject, dwPart, nPercent);
}

bool CBattleStageServices::SiegeSetPartSide(uint32_t dwObject, uint32_t dwPart, int32_t nSide) {
  return Siege() != nullptr && Siege()->SetPartSide(dwObject, dwPart, nSide);
}

bool CBattleStageServices::SiegeGetPartPlacement(uint32_t dwObject, uint32_t dwPart, float (&vPosition)[4],
                                                 float (&vAngles)[4]) {
  S_VECTOR4 p, a;
  if (Siege() == nullptr || !Siege()->GetPartPlacement(dwObject, dwPart, &p, &a)) return false;
  Put(p, vPosition), Put(a, vAngles);
  return true;
}

int16_t CBattleStageServices::SiegeGetPartPointCount(uint32_t dwObject, uint32_t dwPart) {
  return Siege() != nullptr ? Siege()->GetPartPointCount(dwObject, dwPart) : 0;
}

bool CBattleStageServices::SiegeGetPartPoint(uint32_t dwObject, uint32_t dwPart, uint32_t dwPoint,
                                             float (&vPosition)[4], float (&vAngles)[4]) {
  S_VECTOR4 p, a;
  if (Siege() == nullptr || !Siege()->GetPartPoint(dwObject, dwPart, dwPoint, &p, &a)) return false;
  Put(p, vPosition), Put(a, vAngles);
  return true;
}

// Read straight from the part's collision piece, without a manager getter; an unknown part or a
// null output gives false.
bool CBattleStageServices::SiegeGetPartMotionState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState) {
  const S_COLL_PIECE* p = Siege() != nullptr ? Siege()->GetPart(dwObject, dwPart) : nullptr;
  if (p == nullptr || pdwState == nullptr) return false;
  *pdwState = p->dwMotionState;
  return true;
}

bool CBattleStageServices::SiegeGetPartDamageState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState) {
  const S_COLL_PIECE* p = Siege() != nullptr ? Siege()->GetPart(dwObject, dwPart) : nullptr;
  if (p == nullptr || pdwState == nullptr) return false;
  *pdwState = p->dwDamageState;
  return true;
}

bool CBattleStageServices::IsBaseEnabled(uint32_t dwBase, bool* pbEnabled) {
  const CStageBaseManager* pManager = CStageBaseManager::Get();
  return pManager != nullptr && pManager->IsBaseEnabled(dwBase, pbEnabled);
}

bool CBattleStageServices::SetBaseEnabled(uint32_t dwBase, bool bOn) {
  CStageBaseManager* pManager = CStageBaseManager::Get();
  return pManager != nullptr && pManager->SetBaseEnabled(dwBase, bOn);
}

bool CBattleStageServices::TestStageEvent(uint32_t dwEvent) {
  const CStageScenarioManager* pScenario = CStageScenarioManager::Get();
  return pScenario != nullptr && pScenario->TestEvent(dwEvent);
}

// An event asked for while there is no scenario manager is dropped and not kept for later.
void CBattleStageServices::RunStageEvent(uint32_t dwEvent) {
  if (CStageScenarioManager* pScenario = CStageScenarioManager::Get()) pScenario->RunEvent(dwEvent);
}

bool CBattleStageServices::GetStageGimmickPosition(uint32_t dwGimmick, float (&vPosition)[4]) {
  const CStageGimmickManager* pGimmicks = Gimmicks();
  if (pGimmicks == nullptr || pGimmicks->m_nShipCount == 0 || pGimmicks->m_pShips == nullptr) return false;
  if (dwGimmick < pGimmicks->m_nShipCount) {
    Put(pGimmicks->m_pShips[dwGimmick].m_vPosition, vPosition);
    return true;
  }
  // Reached for any number at or past the ship count: with 4 ships, 2 gives ship 2, while 4 and 9
  // both give the vessel.
  if (pGimmicks->m_nVesselCount == 0 || pGimmicks->m_pVessel == nullptr) return false;
  Put(pGimmicks->m_pVessel->m_vPosition, vPosition);
  return true;
}

uint32_t CBattleStageServices::CountStageGimmicks(uint32_t dwKind) {
  const CStageGimmickManager* pGimmicks = Gimmicks();
  // The kind is checked before the subtraction, which would wrap for a smaller one. With the range
  // starting at 0x40, kind 0x4a reads value 10, the count that CollCartPass uses for its first
  // cart group.
  return pGimmicks != nullptr && IsGimmickKind(dwKind) ? pGimmicks->GetValue(dwKind - kGimmickFirst) : 0u;
}

// The kind is passed on without the range check that CountStageGimmicks makes. One fLife serves
// both the maximum and the current life, so 500 sends 500 to both setters.
void CBattleStageServices::SetStageGimmickValues(uint32_t dwKind, int32_t nSide, float fThird, float fLife) {
  CStageGimmickManager* pGimmicks = Gimmicks();
  if (pGimmicks == nullptr) return;
  pGimmicks->SetGimmickSide(dwKind, nSide);
  pGimmicks->SetGimmickWord5(dwKind, fThird);
  pGimmicks->SetGimmickMaxLife(dwKind, fLife);
  pGimmicks->SetGimmickLife(dwKind, fLife);
}

void CBattleStageServices::SetStageGimmickSide(uint32_t dwKind, int32_t nSide) {
  if (CStageGimmickManager* pGimmicks = Gimmicks()) pGimmicks->SetGimmickSide(dwKind, nSide);
}

void RegisterStageServices() { RegisterBattleStageServices(&g_StageServices); }

CBattleStageServices* GetStageServices() { return &g_StageServices; }
