/*
 * Turns battle and camera questions into queries on the cell maps and the collision hash, and
 * hands the answers back in the callers' own types. A wall test converts a move record to a sweep,
 * runs it against one cell and writes the sweep back on a hit, so a wall found in one cell shapes
 * the test of the next. The battle ground queries leave the query stamp to AdvanceCollQueryStamp,
 * while the camera ones advance it first.
 */
#include "stage/collision/stage_services.h"

#include <cmath>

#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_sweep.h"

namespace {
CStageServices g_StageServices;

S_VECTOR4 Vec(const float (&v)[4]) { return S_VECTOR4{v[0], v[1], v[2], v[3]}; }

// The record as a moving sphere. A record that already carries a wall counts as hit,
// so that a later wall facing against it blocks the body.
void ToSweep(const S_CELL_MOVE& m, S_COLL_SWEEP* s) {
  InitCollSweep(s, m.vStart, m.vEnd, m.fRadius, 0);
  if (m.vWall.x != 0.0f || m.vWall.y != 0.0f || m.vWall.z != 0.0f) {
    s->byHit = 1;
    s->vContactNormal = m.vWall;
  }
}

// The move is flattened to x and z, and dwStopped is set but not cleared here, so a block found in
// one cell survives later tests. The stored normal is what ToSweep reads back as the earlier wall.
void FromSweep(const S_COLL_SWEEP& s, S_CELL_MOVE* m) {
  m->vStart = s.vStart;
  m->vEnd = s.vEnd;
  m->vMove = S_VECTOR4{s.vDisplacement.x, 0.0f, s.vDisplacement.z, 0.0f};
  m->vDirection = s.vDirection;
  if (s.byBlocked != 0) m->dwStopped = 1;
  m->vWall = s.vContactNormal;
}

bool CellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bWithSlope, bool bOwn) {
  if (g_pCellMaps == nullptr || pMove == nullptr) return false;
  S_COLL_SWEEP s;
  ToSweep(*pMove, &s);
  // A negative index wraps to a large unsigned one: -1 becomes 4294967295.
  const auto c = static_cast<uint32_t>(nCellX), r = static_cast<uint32_t>(nCellZ);
  const bool bHit = bOwn ? g_pCellMaps->TestBodyInOwnCell(c, r, &s, bWithSlope)
                         : g_pCellMaps->TestBodyAgainstCell(c, r, &s, bWithSlope);
  // On a miss the record stays exactly as the caller passed it, since the sweep was a copy.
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
  StageCollAdvanceStamp();
  return bCameraSolidOnly ? ::StageCollFindCameraGround(vPosition, pfHeight, pvNormal, nullptr)
                          : ::StageCollFindGround(vPosition, pfHeight, pvNormal, nullptr);
}

bool StageCameraGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  if (g_pCellMaps == nullptr) return false;
  StageCollAdvanceStamp();
  return StageCollGetOverheadFloor(vPosition, pfHeight);
}

bool CStageServices::GetGimmickFloorHeight(const float (&)[4], float*, uint32_t*) {
  // The stage's gimmick floors come with the gimmick manager; until then there is none.
  return false;
}

bool CStageServices::TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]) {
  return g_pCellMaps != nullptr && g_pCellMaps->TestCellFlag(dwBit, Vec(vPosition));
}

void CStageServices::AdvanceCollQueryStamp() { StageCollAdvanceStamp(); }

bool CStageServices::StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) {
  if (g_pCellMaps == nullptr) return false;
  float fHeight;
  S_VECTOR4 n;
  // The leading :: picks the global function; without it the name would resolve to this member.
  // Locals take the result, so the caller's outputs change only on success.
  if (!::StageCollFindGround(Vec(vPosition), &fHeight, &n, nullptr)) return false;
  *pfHeight = fHeight;
  vNormal[0] = n.x, vNormal[1] = n.y, vNormal[2] = n.z, vNormal[3] = n.w;
  return true;
}

bool CStageServices::StageCollGetFloorInfo(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwContactKind) {
  if (g_pCellMaps == nullptr) return false;
  float fHeight;
  // The floor query also yields a normal, which this interface has no place for, so it ends here.
  S_VECTOR4 n{};
  uint32_t dwKind = 0;
  if (!::StageCollGetFloorInfo(Vec(vPosition), &fHeight, &n, nullptr, &dwKind)) return false;
  *pfHeight = fHeight;
  *pdwContactKind = dwKind;
  return true;
}

bool CStageServices::IsNoEnterBlocked(const float (&vPosition)[4]) {
  return g_pCellMaps != nullptr && g_pCellMaps->IsNoEnterBlocked(Vec(vPosition));
}

void RegisterStageServices() { RegisterBattleStageServices(&g_StageServices); }

CStageServices* GetStageServices() { return &g_StageServices; }
