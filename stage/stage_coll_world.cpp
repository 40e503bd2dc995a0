/*
 * Answers whether and where stage collision stops a move, a body, an attack line or a segment, and
 * how high water or a platform stands at a point. The collision queries share one path: cell flags
 * or the length of the move decide whether the hash is walked, and the moving objects are asked
 * after it. While g_pCellMaps is null they report no hit; the platform query depends on the
 * gimmick manager instead. The water functions at the end go through the current scene.
 */
#include "stage/stage_coll_world.h"

#include <cmath>

#include "stage/collision/cell_maps.h"
#include "stage/coll_carriers.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_math.h"
#include "stage/collision/coll_piece.h"
#include "stage/collision/coll_segment.h"
#include "stage/collision/coll_sweep.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "stage/world/stage_water_surface.h"
#include "view/core/stage_geometry.h"

namespace {
// Cell-flag bits the queries read.
constexpr uint32_t kFlagGround = 1;
constexpr uint32_t kFlagPiecesNear = 2;
constexpr uint32_t kFlagWater = 3;
constexpr uint32_t kFlagAttackPieces = 4;

// The stages whose water stands at several levels: their height comes from the water grid.
bool HasWaterGrid(int32_t nStage) { return nStage == 6 || nStage == 8 || nStage == 11 || nStage == 16; }

// The cells of a walk; an unused list reads as ended.
struct SCellList {
  // Cells lie in pairs, the first number at 2 * i and the second at 2 * i + 1, so 64 words hold 32
  // cells. nCount counts cells, not words.
  int32_t an[kCollWorldCellWords];
  int32_t nCount;
};

SCellList ListCells(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fCellSize) {
  SCellList list;
  list.nCount = GridLineCells(vFrom, vTo, fCellSize, list.an, kCollWorldCellWords);
  return list;
}

// Whether the walk of 250-unit cells meets a cell with bit 2 or bit 1 (bit 2 asked first).
bool PathFlagged(const S_VECTOR4& vFrom, const S_VECTOR4& vTo) {
  const SCellList cells = ListCells(vFrom, vTo, kCollWorldFlagCellSize);
  for (int32_t i = 0; i < cells.nCount; ++i) {
    const uint32_t c = static_cast<uint32_t>(cells.an[2 * i]);
    const uint32_t r = static_cast<uint32_t>(cells.an[2 * i + 1]);
    if (g_pCellMaps->TestCellFlagAtCell(c, r, kFlagPiecesNear) || g_pCellMaps->TestCellFlagAtCell(c, r, kFlagGround)) {
      return true;
    }
  }
  return false;
}
}  // namespace

// The piece must not be null; it is read without a test.
bool IsGroundPieceKind(const S_COLL_PIECE* pPiece) { return pPiece->dwKind == 0 || pPiece->dwKind == 2; }

// The order matters: the end needs the old displacement, which the next line overwrites. With
// start (0,0,0), current (3,0,0) and displacement (0,0,4), the end is (3,0,4), the displacement
// becomes (3,0,4) and the direction (0.6,0,0.8). A second call with vCurrent unchanged would push
// the end on to (6,0,4).
void SetSweepEnd(S_COLL_SWEEP* s) {
  s->vEnd = coll::Add3(s->vCurrent, s->vDisplacement, s->vCurrent.w);
  s->vDisplacement = coll::Sub3(s->vEnd, s->vStart, s->vEnd.w);
  s->vDirection = coll::Unit3(s->vDisplacement);
}

bool StageCollTestPosition(const S_VECTOR4& vFrom, const S_VECTOR4& vTo) {
  // With the flag at neither end the answer is false at once, and the carriers are not asked
  // either.
  if (g_pCellMaps == nullptr || !g_pCellMaps->TestCellFlagAtEitherEnd(vFrom, vTo, kFlagPiecesNear)) return false;
  S_COLL_SWEEP sweep;
  InitCollSweep(&sweep, vFrom, vTo, kCollWorldPositionRadius, 0);
  const SCellList cells = ListCells(vFrom, vTo, kCollWorldHashCellSize);
  // Advanced once per query, before the first cell, so that all cells of one walk share the same
  // stamp.
  StageCollAdvanceStamp();
  for (int32_t i = 0; i < cells.nCount; ++i) {
    if (StageCollTestSweepAtCell(cells.an[2 * i], cells.an[2 * i + 1], &sweep)) return true;
  }
  return CollCarrierPassPosition(&sweep);
}

bool StageCollMoveBody(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fRadius, uint32_t dwSide,
                       S_VECTOR4* pvPosition, S_COLL_PIECE** ppPiece, S_VECTOR4* pvNormal) {
  if (g_pCellMaps == nullptr) return false;
  StageCollAdvanceStamp();
  S_COLL_SWEEP sweep;
  InitCollSweep(&sweep, vFrom, vTo, fRadius, dwSide);
  const S_VECTOR4& d = sweep.vDisplacement;
  bool bPieces = false;
  // The sum of the absolute components stands in for the length and needs no square root. A
  // displacement of (0.05, 0, -0.04) sums to 0.09 and skips the hash walk, unless the sweep is
  // marked as falling; the carriers are tested in either case.
  if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) >= kCollWorldMoveThreshold || sweep.byFalling != 0) {
    bPieces = StageCollSweepPieces(&sweep, ppPiece);
  }
  S_VECTOR4 vCarrierVelocity{};
  bool bCarrier = CollCarrierPassBody(&sweep, ppPiece, &vCarrierVelocity);
  // The carts are asked only when neither pieces nor carriers were touched. A cart hit sets
  // bCarrier too, so its velocity is used below in the same way.
  if (!bPieces && !bCarrier) bCarrier = CollCartPass(&sweep, ppPiece, &vCarrierVelocity);
  if (!bPieces && !bCarrier) return false;
  // An unblocked body ends at the sweep's current position plus what is left of its displacement.
  // A blocked one stays at its start, moved on by the velocity of the carrier or cart it touched,
  // so that it travels with it.
  if (sweep.byBlocked == 0) {
    *pvPosition = coll::Add3(sweep.vCurrent, sweep.vDisplacement, 1.0f);
  } else if (bCarrier) {
    *pvPosition = coll::Add3(vFrom, vCarrierVelocity, vFrom.w);
  } else {
    *pvPosition = vFrom;
  }
  // Overrides the height from whichever branch ran, so the resolved position differs from vTo only
  // in x and z.
  pvPosition->y = vTo.y;
  *pvNormal = sweep.vContactNormal;
  pvNormal->w = 0.0f;
  return true;
}

bool StageCollTestAttackLine(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_COLL_PIECE** ppPiece) {
  if (g_pCellMaps == nullptr) return false;
  // The flag gates only the hash walk; the gimmicks are asked even when neither end is flagged.
  if (g_pCellMaps->TestCellFlagAtEitherEnd(vFrom, vTo, kFlagAttackPieces)) {
    const SCellList cells = ListCells(vFrom, vTo, kCollWorldHashCellSize);
    StageCollAdvanceStamp();
    for (int32_t i = 0; i < cells.nCount; ++i) {
      if (StageCollAttackLineAtCell(cells.an[2 * i], cells.an[2 * i + 1], vFrom, vTo, ppPiece)) return true;
    }
  }
  return CollGimmickAttackLine(vFrom, vTo, ppPiece);
}

int32_t CameraCollideStage(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal) {
  if (g_pCellMaps == nullptr) return 0;
  float fBest = kCollWorldFarDistance;
  uint32_t dwHits = 0;
  if (PathFlagged(vFrom, vTo)) {
    const SCellList cells = ListCells(vFrom, vTo, kCollWorldHashCellSize);
    StageCollAdvanceStamp();
    for (int32_t i = 0; i < cells.nCount; ++i) {
      // Fresh for each cell, so a cell without a hit cannot pass on the values of the one before.
      S_VECTOR4 vPoint{}, vNormal{};
      uint32_t dwCellHits = 0;
      float fDistance = kCollWorldFarDistance;
      const bool bHit = StageCollCameraSegmentAtCell(cells.an[2 * i], cells.an[2 * i + 1], vFrom, vTo, &vPoint,
                                                     &vNormal, &dwCellHits, &fDistance);
      dwHits += dwCellHits;
      // Hits add up over the cells, but only a strictly nearer one replaces the point; on a tie
      // the earlier cell keeps it.
      if (bHit && fDistance < fBest) {
        fBest = fDistance;
        *pvPoint = vPoint;
        *pvNormal = vNormal;
      }
    }
  }
  S_COLL_SEGMENT_HIT hit;
  if (CollCarrierPassSegment(vFrom, vTo, true, &hit)) {
    // With a hash hit at 400, a carrier hit at 250 takes over point and normal, while one at 600
    // only raises the count.
    if (hit.fDistance < fBest) {
      *pvPoint = hit.vPoint;
      *pvNormal = hit.vNormal;
    }
    dwHits += hit.dwCount;
  }
  return static_cast<int32_t>(dwHits);
}

bool StageCollTestSegment(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal) {
  if (g_pCellMaps == nullptr) return false;
  float fBest = kCollWorldFarDistance;
  bool bWritten = false;
  if (PathFlagged(vFrom, vTo)) {
    const SCellList cells = ListCells(vFrom, vTo, kCollWorldHashCellSize);
    StageCollAdvanceStamp();
    for (int32_t i = 0; i < cells.nCount; ++i) {
      S_VECTOR4 vPoint{}, vNormal{};
      float fDistance = kCollWorldFarDistance;
      if (StageCollSegmentAtCell(cells.an[2 * i], cells.an[2 * i + 1], vFrom, vTo, &vPoint, &vNormal, &fDistance) &&
          fDistance < fBest) {
        fBest = fDistance;
        *pvPoint = vPoint;
        *pvNormal = vNormal;
        bWritten = true;
      }
    }
  }
  S_COLL_SEGMENT_HIT hit;
  // fBest still holds the far distance when the hash gave nothing, so a carrier hit must lie
  // nearer than 10000 to be reported.
  if (CollCarrierPassSegment(vFrom, vTo, false, &hit) && hit.fDistance < fBest) {
    *pvPoint = hit.vPoint;
    *pvNormal = hit.vNormal;
    bWritten = true;
  }
  return bWritten;
}

bool GetPlatformHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  uint32_t dwGimmick = 0;
  return pGimmicks != nullptr && pGimmicks->GetFloorHeight(vPosition, pfHeight, &dwGimmick);
}

bool CStageScene::GetWaterHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  if (m_byWater == 0 || g_pCellMaps == nullptr || !g_pCellMaps->TestCellFlag(kFlagWater, vPosition)) return false;
  // On these stages the grid's answer is final: when it finds no surface, the fixed height below
  // is not tried.
  if (HasWaterGrid(m_nStage)) return m_Passes.GetGrid().GetWaterGrid().FindSurfaceHeight(vPosition, pfHeight);
  // The fixed height: the top of the first water surface. A stage whose surfaces were
  // not built has no water to stand in.
  if (m_pWaterSurfaces == nullptr) return false;
  *pfHeight = m_pWaterSurfaces[0].region.vMax.y;
  return true;
}

bool CStageScene::GetWaterCurrent(const S_VECTOR4& vPosition, S_VECTOR4* pvDirection, float* pfSpeed) {
  float fHeight = 0.0f;
  // The height itself is dropped; it only tells whether there is water here. The current is the
  // same everywhere, along +x at speed 10, and the outputs stay untouched on false.
  if (!GetWaterHeight(vPosition, &fHeight)) return false;
  *pvDirection = S_VECTOR4{1.0f, 0.0f, 0.0f, 0.0f};
  *pfSpeed = 10.0f;
  return true;
}

bool StageGetWaterHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  CStageScene* pScene = CStageScene::Get();
  return pScene != nullptr && pScene->GetWaterHeight(vPosition, pfHeight);
}

bool StageGetWaterCurrent(const S_VECTOR4& vPosition, S_VECTOR4* pvDirection, float* pfSpeed) {
  CStageScene* pScene = CStageScene::Get();
  return pScene != nullptr && pScene->GetWaterCurrent(vPosition, pvDirection, pfSpeed);
}
