/*
 * Enters stage pieces and water regions into square ground cells of six sizes and, for each view
 * update, links those near the view into lists. PlaceInGrid picks an object's level and corner
 * cells, and LinkIntoCells threads it into those cells through links stored in the object itself.
 * UpdateView clears the view, rasterises a ground footprint into level-0 row masks, adds the eye's
 * cells, derives the coarser masks and walks the marked cells against the real camera's near
 * plane. Stamps taken from the frame counter keep an object lying in several cells from being
 * listed twice. Setup empties both grids, so objects are added after it.
 */
#include "view/stage_draw/hgrid_for_render.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr float kInfinity = 3.4e38f;

// Cell number of a coordinate already kept inside a small range; NaN counts as 0.
int32_t TruncCell(float fValue) {
  // The negated comparison also catches NaN. Both limits are applied before the cast because
  // converting a float outside the int32_t range is undefined.
  if (!(fValue > -1.0e6f)) return fValue != fValue ? 0 : -1000000;
  if (fValue > 1.0e6f) return 1000000;
  // The cast truncates toward zero, so -0.5 gives cell 0; EdgeEnds floors first where the sign
  // matters.
  return static_cast<int32_t>(fValue);
}

// With the upper limit of 79999, the level-0 division gives 79999 / 2500 = 31.99, so the cell
// number stays at most 31 and inside the list heads.
float ClampToField(float fValue) {
  if (!(fValue > 0.0f)) return 0.0f;  // NaN included
  return std::min(fValue, SGridLevels::kFieldLast);
}

float Distance(const S_VECTOR4& a, const S_VECTOR4& b) {
  const float d = Vec3Distance(&a, &b);
  return d > 0.0f ? d : 0.0f;
}

// Links an object into every cell of its place: the first corner cell with link 0,
// then the others the box reaches.
template <typename T>
void LinkIntoCells(S_GRID_LEVEL_SET<T>& set, T* pObject, const S_GRID_PLACE& place) {
  // Counts the entries of aLink in use. One link per corner is enough because PlaceInGrid returns
  // boxes at most two cells wide on each axis, so the corners are all the cells there are.
  int nLink = 0;
  auto link = [&](int x, int z) {
    S_GRID_LINK<T>& l = pObject->aLink[nLink++];
    T*& head = set.Head(place.nLevel, x, z);
    // The object becomes the new head of the cell's list. The next pointer lives in the link for
    // this cell, not in the object as a whole, so the object can stand in four lists at once.
    l.pNext = head;
    l.nLevel = place.nLevel;
    l.nX = x;
    l.nZ = z;
    head = pObject;
  };
  link(place.x0, place.z0);
  // Equal corner numbers mean the same cell; linking it twice would put the object into one list
  // two times.
  const bool bX = place.x0 != place.x1;
  const bool bZ = place.z0 != place.z1;
  if (bX && bZ) {
    link(place.x0, place.z1);
    link(place.x1, place.z0);
    link(place.x1, place.z1);
  } else if (bZ) {
    link(place.x0, place.z1);
  } else if (bX) {
    link(place.x1, place.z0);
  }
  // Level -1 matches no cell, so FindLink cannot pick up an unused entry or one left from an
  // earlier build.
  for (int i = nLink; i < 4; ++i) pObject->aLink[i] = S_GRID_LINK<T>{nullptr, -1, -1, -1};
  // Counts objects, not links: a piece in four cells adds one. The walks use the count only to
  // skip empty levels.
  set.adwCount[place.nLevel] += 1;
}

// The link of an object that belongs to cell (level, x, z); null when it has none.
template <typename T>
const S_GRID_LINK<T>* FindLink(const T* pObject, int nLevel, int x, int z) {
  for (const S_GRID_LINK<T>& l : pObject->aLink) {
    if (l.nLevel == nLevel && l.nX == x && l.nZ == z) return &l;
  }
  return nullptr;
}

// End cell numbers of one axis of an edge: the cells that hold the two points, so that
// the list holds exactly the cells the segment crosses.
void EdgeEnds(float fQ, float fP, float fSide, int32_t* pnQ, int32_t* pnP) {
  *pnQ = TruncCell(std::floor(fQ / fSide));
  *pnP = TruncCell(std::floor(fP / fSide));
}

}  // namespace

template <typename T>
void S_GRID_LEVEL_SET<T>::Clear() {
  // Only the heads and counts are reset. The objects keep their old links, which are overwritten
  // when they are added again.
  std::memset(adwCount, 0, sizeof(adwCount));
  std::fill(std::begin(apHead), std::end(apHead), nullptr);
}

// Clear is defined in this source file, so each element type used elsewhere needs its
// instantiation here.
template struct S_GRID_LEVEL_SET<S_STAGE_PIECE>;
template struct S_GRID_LEVEL_SET<S_WATER_REGION>;

// Chooses the level by size first, then by how many cells the box spans. For size 3000 and x from
// 4900 to 10100, the size gives level 1 (side 5000) and cells 0 to 2; that is three cells, so
// level 2 (side 10000) is taken with cells 0 and 1.
S_GRID_PLACE PlaceInGrid(float fSize, float fMinX, float fMinZ, float fMaxX, float fMaxZ) {
  S_GRID_PLACE place{};
  float s = SGridLevels::kCellSide;
  int nLevel = 0;
  // An object larger than the battlefield stays in the single top cell.
  while (fSize > s && nLevel < SGridLevels::kLevels - 1) {
    s *= 2.0f;
    ++nLevel;
  }
  // A box that reaches past the battlefield is entered in the border cells. The footprint and the
  // height query clamp the same way, so they meet it there.
  fMinX = ClampToField(fMinX);
  fMinZ = ClampToField(fMinZ);
  fMaxX = ClampToField(fMaxX);
  fMaxZ = ClampToField(fMaxZ);
  // Ends at level 5 at the latest, where every clamped coordinate falls in cell 0.
  for (;;) {
    place.x0 = static_cast<int32_t>(fMinX / s);
    place.z0 = static_cast<int32_t>(fMinZ / s);
    place.x1 = static_cast<int32_t>(fMaxX / s);
    place.z1 = static_cast<int32_t>(fMaxZ / s);
    const bool bSame = place.x0 == place.x1 && place.z0 == place.z1;
    const bool bWide = place.x1 - place.x0 >= 2 || place.z1 - place.z0 >= 2;
    if (bSame || !bWide || nLevel >= SGridLevels::kLevels - 1) break;
    s *= 2.0f;
    ++nLevel;
  }
  place.nLevel = nLevel;
  return place;
}

// --- water grid ---------------------------------------------------------------

void CWaterGrid::AddRegion(S_WATER_REGION* pRegion) {
  const S_GRID_PLACE place =
      PlaceInGrid(pRegion->fSize, pRegion->vMin.x, pRegion->vMin.z, pRegion->vMax.x, pRegion->vMax.z);
  LinkIntoCells(m_set, pRegion, place);
  // Stamp 0 means not yet visited: UpdateView raises the counter before its walk, so the first
  // frame number is 1.
  for (auto& visit : pRegion->aVisit) visit = {0, 0};
}

bool CWaterGrid::HasRegions() const {
  for (uint32_t dwCount : m_set.adwCount) {
    if (dwCount != 0) return true;
  }
  return false;
}

void CWaterGrid::CollectCellRegions(int nLevel, int x, int z, int nView, bool bInside, uint32_t dwFrame,
                                    const S_PLANE4& near, const S_VECTOR4& vEye, S_WATER_REGION** ppHead) {
  for (S_WATER_REGION* pRegion = m_set.Head(nLevel, x, z); pRegion != nullptr;) {
    const S_GRID_LINK<S_WATER_REGION>* pLink = FindLink(pRegion, nLevel, x, z);
    S_WATER_REGION* pNext = pLink != nullptr ? pLink->pNext : nullptr;
    auto& visit = pRegion->aVisit[nView];
    // A region can be met in up to four cells. Linking it a second time would overwrite its next
    // pointer and could close the list into a loop. The stamp is set before the plane test, so a
    // rejected region is not tested again either.
    if (visit.dwStamp != dwFrame) {
      visit = {dwFrame, 0};
      // Keeps the region unless its centre lies more than fSize behind the near plane: with size
      // 100, a distance of -80 passes and -120 does not.
      if (bInside || PlaneDistance(near, pRegion->vCentre) >= -pRegion->fSize) {
        pRegion->apWaterNext[nView] = *ppHead;
        *ppHead = pRegion;
        pRegion->afDistance[nView] = Distance(pRegion->vCentre, vEye);
        pRegion->abInside[nView] = bInside ? 1 : 0;
      }
    }
    pRegion = pNext;
  }
}

// Looks at one cell per level, which is enough because a region is linked into every cell its box
// reaches. Finer levels come first, and within a cell the region added last. Only x and z of the
// point are compared; *pfHeight is left untouched when nothing matches.
bool CWaterGrid::FindSurfaceHeight(const S_VECTOR4& p, float* pfHeight) const {
  for (int nLevel = 0; nLevel < SGridLevels::kLevels; ++nLevel) {
    if (m_set.adwCount[nLevel] == 0) continue;
    const float s = SGridLevels::Side(nLevel);
    const int nLast = SGridLevels::Cells(nLevel) - 1;
    const int x = std::clamp(TruncCell(p.x / s), 0, nLast);
    const int z = std::clamp(TruncCell(p.z / s), 0, nLast);
    for (const S_WATER_REGION* pRegion = m_set.Head(nLevel, x, z); pRegion != nullptr;) {
      if (pRegion->vMin.x <= p.x && p.x <= pRegion->vMax.x && pRegion->vMin.z <= p.z && p.z <= pRegion->vMax.z) {
        *pfHeight = pRegion->vMax.y;
        return true;
      }
      const S_GRID_LINK<S_WATER_REGION>* pLink = FindLink(pRegion, nLevel, x, z);
      pRegion = pLink != nullptr ? pLink->pNext : nullptr;
    }
  }
  return false;
}

// --- piece grid ---------------------------------------------------------------

CHGridForRender::CHGridForRender() {
  m_pieces.Clear();
  std::memset(m_adwVisible, 0, sizeof(m_adwVisible));
  std::memset(m_adwInside, 0, sizeof(m_adwInside));
  std::memset(m_aPlanes, 0, sizeof(m_aPlanes));
  for (int v = 0; v < kViews; ++v) {
    m_apVisibleHead[v] = nullptr;
    m_apWaterHead[v] = nullptr;
  }
}

// Drops everything entered so far and restarts the frame counter, so pieces and regions must be
// added again afterwards; AddPiece and AddRegion reset the stamps that would otherwise refer to
// the old count. The extent scale is kept.
void CHGridForRender::Setup(float fFar, bool bTwoPlayer) {
  m_dwFrame = 0;
  m_pieces.Clear();
  m_water.Clear();
  m_pAlwaysHeadA = m_pAlwaysHeadB = nullptr;
  std::memset(m_adwVisible, 0, sizeof(m_adwVisible));
  std::memset(m_adwInside, 0, sizeof(m_adwInside));
  const S_VECTOR4 vEye = {0.0f, 0.0f, 0.0f, 1.0f};
  const S_VECTOR4 vTarget = {0.0f, 0.0f, 100.0f, 1.0f};
  // Two players halve the view height, which doubles the aspect from about 1.94 to 3.89.
  const float fAspect = bTwoPlayer ? 1400.0f / 360.0f : 1400.0f / 720.0f;
  for (int v = 0; v < kViews; ++v) {
    m_apVisibleHead[v] = nullptr;
    m_apWaterHead[v] = nullptr;
    m_aCamera[v].Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, 0.61086524f, 64.0f, fFar, fAspect, 1.0f);
  }
  m_bTwoPlayer = bTwoPlayer;
}

void CHGridForRender::AddPiece(S_STAGE_PIECE* pPiece) {
  // Tested before the piece kind, so a piece that meets both conditions goes into list A only and
  // is never collected twice.
  if (pPiece->placement.bPlaced != 0 && pPiece->placement.nKind >= 5) {
    pPiece->pAlwaysNextA = m_pAlwaysHeadA;
    m_pAlwaysHeadA = pPiece;
    pPiece->abInside[0] = pPiece->abInside[1] = 0;
    return;
  }
  if (pPiece->nPieceKind == S_STAGE_PIECE::kKindAlwaysB) {
    pPiece->pAlwaysNextB = m_pAlwaysHeadB;
    m_pAlwaysHeadB = pPiece;
    pPiece->abInside[0] = pPiece->abInside[1] = 0;
    return;
  }
  float fMinX = pPiece->vMin.x, fMinZ = pPiece->vMin.z;
  float fMaxX = pPiece->vMax.x, fMaxZ = pPiece->vMax.z;
  // A moving piece is entered with the union of its two boxes, so it need not be linked again as
  // it moves. The wider box may raise it to a coarser level than its size alone would give.
  if (pPiece->nPieceKind == S_STAGE_PIECE::kKindMoving) {
    fMinX = std::min(fMinX, pPiece->vMovedMin.x);
    fMinZ = std::min(fMinZ, pPiece->vMovedMin.z);
    fMaxX = std::max(fMaxX, pPiece->vMovedMax.x);
    fMaxZ = std::max(fMaxZ, pPiece->vMovedMax.z);
  }
  LinkIntoCells(m_pieces, pPiece, PlaceInGrid(pPiece->fSize, fMinX, fMinZ, fMaxX, fMaxZ));
  pPiece->adwVisitStamp[0] = pPiece->adwVisitStamp[1] = 0;
}

// The pieces' own next pointers are not reset; they are reached only through the heads cleared
// here. The masks of all six levels must be zero because the later steps only set bits.
void CHGridForRender::ClearView(int nView) {
  std::memset(m_adwVisible[nView], 0, sizeof(m_adwVisible[nView]));
  std::memset(m_adwInside[nView], 0, sizeof(m_adwInside[nView]));
  m_apVisibleHead[nView] = nullptr;
  m_apWaterHead[nView] = nullptr;
}

// Reads the camera's view-projection matrix, so it has to follow camera.Update. In this code
// planes 0 and 1 serve as the sides, 4 as near and 5 as far.
void CHGridForRender::BuildPlanes(int nView) {
  BuildFrustumPlanes(&m_aCamera[nView].m_mViewProjection, m_aPlanes[nView], true);
}

void CHGridForRender::UpdateView(int nView, const S_VECTOR4& vEye, const S_VECTOR4& vTarget) {
  ClearView(nView);
  // The counter is shared by both views and rises once per view update, not once per picture. The
  // stamps are kept per view, so the views do not disturb each other.
  ++m_dwFrame;

  // The footprint camera: level with the eye, backed off behind it so that the near
  // ground around the eye lies inside its triangle.
  S_VECTOR4 f = {vEye.x - vTarget.x, 0.0f, vEye.z - vTarget.z, 0.0f};
  const float fLength = Sqrtf(f.x * f.x + f.z * f.z);
  // The finite test also rejects a length that overflowed or came from NaN coordinates.
  if (fLength > 0.0f && std::isfinite(fLength)) {
    f.x /= fLength;
    f.z /= fLength;
  } else {
    // Looking straight down there is no horizontal direction: take the camera's
    // default one, the eye cells cover the ground below.
    f = {0.0f, 0.0f, 1.0f, 0.0f};
  }
  // f points from the target back to the eye, so adding it moves away from the target: with the
  // eye at z = 0 and the target at z = -100, the apex lies at z = 2500.
  const S_VECTOR4 vBack = {vEye.x + kFootprintBack * f.x, vEye.y, vEye.z + kFootprintBack * f.z, 1.0f};
  const S_VECTOR4 vLevelTarget = {vTarget.x, vEye.y, vTarget.z, 1.0f};
  zeb2::CCamera& camera = m_aCamera[nView];
  camera.SetEye(&vBack);
  camera.SetTarget(&vLevelTarget);
  camera.Update(true, true);
  BuildPlanes(nView);

  const S_PLANE4* pPlanes = m_aPlanes[nView];
  const S_PLANE4& n0 = pPlanes[0];
  const S_PLANE4& n1 = pPlanes[1];
  const S_PLANE4& n5 = pPlanes[5];
  // With a level camera the side planes stand upright, so swapping x and z of the normal and
  // negating one gives a ground direction lying in the plane.
  const S_VECTOR4 d0 = {n0.z, 0.0f, -n0.x, 0.0f};
  const S_VECTOR4 d1 = {-n1.z, 0.0f, n1.x, 0.0f};
  auto farPoint = [&](const S_VECTOR4& d) {
    // Solves for the point on the side line that lies kFootprintBack beyond the far plane. With a
    // far distance of 30000, that is 32500 from the apex and 30000 from the eye. The sign of d
    // cancels out in t. A zero denominator leaves the point at the apex.
    const float fDenominator = Vec3Dot(&n5, &d);
    // The far edge is taken at the far distance from the eye, not from the backed-off
    // apex, so that no piece within the view's far distance falls outside.
    const float t = fDenominator != 0.0f ? -(PlaneDistance(n5, vBack) + kFootprintBack) / fDenominator : 0.0f;
    return S_VECTOR4{vBack.x + t * d.x, vBack.y, vBack.z + t * d.z, 1.0f};
  };
  S_VECTOR4 aPoint[3] = {farPoint(d0), vBack, farPoint(d1)};
  // Raised by the battlefield size so that every cell number is positive; kept within
  // two further battlefields so that an edge stays within its cell list.
  for (S_VECTOR4& p : aPoint) {
    // The raised range gives cells 0 to 95, with the battlefield's own at 32 to 63;
    // RasterizeFootprint takes the 32 off again. For example, x = -10000 becomes 70000, cell 28,
    // which later counts as -4.
    p.x = std::clamp(p.x + SGridLevels::kFieldSize, 0.0f, 3.0f * SGridLevels::kFieldSize - 1.0f);
    p.z = std::clamp(p.z + SGridLevels::kFieldSize, 0.0f, 3.0f * SGridLevels::kFieldSize - 1.0f);
    // std::clamp lets NaN through, so it is replaced afterwards.
    if (p.x != p.x) p.x = 0.0f;
    if (p.z != p.z) p.z = 0.0f;
  }
  RasterizeFootprint(nView, aPoint);
  // Must come before BuildLevelMasks, so that the eye's cells also reach the coarser levels.
  MarkEyeCells(nView, vEye);
  BuildLevelMasks(nView);

  // The real camera is restored before the walk: the near-plane tests need its planes, and
  // GetCamera and GetPlanes return this state afterwards.
  camera.SetEye(&vEye);
  camera.SetTarget(&vTarget);
  camera.Update(true, true);
  BuildPlanes(nView);

  WalkVisibleCells(nView, vEye);
  if (m_pAlwaysHeadA != nullptr) CollectAlwaysList(m_pAlwaysHeadA, false, nView, vEye);
  if (m_pAlwaysHeadB != nullptr) CollectAlwaysList(m_pAlwaysHeadB, true, nView, vEye);
}

// Steps from border to border by comparing how far along the segment each axis meets its next one.
// With side 2500, from (1000, 1000) to (6000, 3500), tX is 0.3 and tZ 0.6, giving cells (0,0),
// (1,0), (1,1), (2,1). A segment within one column or row is listed from its lower cell number,
// whichever end Q is.
void CHGridForRender::TraceEdgeCells(const S_VECTOR4& q, const S_VECTOR4& p, float fSide, S_EDGE_CELLS* pOut) {
  int32_t qx, px, qz, pz;
  EdgeEnds(q.x, p.x, fSide, &qx, &px);
  EdgeEnds(q.z, p.z, fSide, &qz, &pz);
  int n = 0;
  auto add = [&](int32_t x, int32_t z) {
    // Points within 96 cells a side need at most 95 + 95 + 1 = 191 entries, so the limit is not
    // reached for footprint edges.
    if (n >= S_EDGE_CELLS::kMaxCells) return false;
    pOut->aCell[n++] = {x, z};
    return true;
  };
  if (qx == px) {
    for (int32_t z = std::min(qz, pz); z <= std::max(qz, pz) && add(qx, z); ++z) {
    }
  } else if (qz == pz) {
    for (int32_t x = std::min(qx, px); x <= std::max(qx, px) && add(x, qz); ++x) {
    }
  } else {
    const int32_t nStepX = px > qx ? 1 : -1;
    const int32_t nStepZ = pz > qz ? 1 : -1;
    const float fDx = std::fabs(p.x - q.x);
    const float fDz = std::fabs(p.z - q.z);
    const float fCellX = std::floor(q.x / fSide) * fSide;
    const float fCellZ = std::floor(q.z / fSide) * fSide;
    const float fBorderX = nStepX > 0 ? fCellX + fSide - q.x : q.x - fCellX;
    const float fBorderZ = nStepZ > 0 ? fCellZ + fSide - q.z : q.z - fCellZ;
    // Fractions of the whole segment, 0 at Q and 1 at P; the deltas below are the fraction needed
    // to cross one full cell.
    float tX = fDx > 0.0f ? fBorderX / fDx : kInfinity;
    float tZ = fDz > 0.0f ? fBorderZ / fDz : kInfinity;
    const float fDeltaX = fDx > 0.0f ? fSide / fDx : kInfinity;
    const float fDeltaZ = fDz > 0.0f ? fSide / fDz : kInfinity;
    int32_t x = qx, z = qz;
    // Along z when its next border comes strictly first, else along x; an axis that has
    // reached its end cell gives way to the other, so the list always reaches P's cell.
    while (add(x, z) && (x != px || z != pz)) {
      // On a tie the step goes along x, so a segment through a cell corner also lists the x
      // neighbour.
      const bool bAlongZ = x == px || (z != pz && tZ < tX);
      if (bAlongZ) {
        z += nStepZ;
        tZ += fDeltaZ;
      } else {
        x += nStepX;
        tX += fDeltaX;
      }
    }
  }
  pOut->nCount = n;
  pOut->aCell[n] = {-1, -1};
}

// Fills the triangle row by row between its long edge and the two short ones. The points must
// already be raised by the battlefield size, as UpdateView does.
void CHGridForRender::RasterizeFootprint(int nView, const S_VECTOR4* pPoints) {
  constexpr float kSide = SGridLevels::kCellSide;
  // p0 the lowest z, p1 the highest, p2 the middle one.
  int i0 = 0, i1 = 0;
  for (int i = 1; i < 3; ++i) {
    if (pPoints[i].z < pPoints[i0].z) i0 = i;
    if (pPoints[i].z > pPoints[i1].z) i1 = i;
  }
  // Happens only when all three z values are equal; any other corner will do, and the index sum 0
  // + 1 + 2 = 3 then yields the third.
  if (i0 == i1) i1 = (i0 + 1) % 3;
  const int i2 = 3 - i0 - i1;
  const S_VECTOR4& p0 = pPoints[i0];
  const S_VECTOR4& p1 = pPoints[i1];
  const S_VECTOR4& p2 = pPoints[i2];

  S_EDGE_CELLS a, b, c;
  TraceEdgeCells(p0, p1, kSide, &a);
  TraceEdgeCells(p0, p2, kSide, &b);
  TraceEdgeCells(p2, p1, kSide, &c);
  if (a.nCount == 0) return;
  // The sign of the cross product tells on which side of edge p0-p1 the middle point lies. For p0
  // (0,0), p1 (0,10), p2 (5,5) it is 50, so A is the left bound.
  const bool bALeft = (p2.x - p0.x) * (p1.z - p0.z) - (p2.z - p0.z) * (p1.x - p0.x) >= 0.0f;

  // Per row the outermost cell of each chain: A alone on its side, B then C on the
  // other. The chains hold every cell their edges cross, so the span between the bounds
  // covers the triangle's cells of the row.
  constexpr int kMaxRows = S_EDGE_CELLS::kMaxCells;
  int32_t anA[kMaxRows];
  int32_t anOther[kMaxRows];
  bool abA[kMaxRows] = {};
  bool abOther[kMaxRows] = {};
  // A starts in the row of p0, the lowest point, so rows count upward from 0, and A alone reaches
  // every row of the triangle.
  const int32_t nFirstZ = a.aCell[0].z;
  auto widen = [](int32_t* pnBound, bool* pbSet, int32_t x, bool bLeft) {
    if (!*pbSet) {
      *pnBound = x;
      *pbSet = true;
    } else {
      *pnBound = bLeft ? std::min(*pnBound, x) : std::max(*pnBound, x);
    }
  };
  int nLastRow = 0;
  for (int i = 0; i < a.nCount; ++i) {
    const int r = a.aCell[i].z - nFirstZ;
    if (r < 0 || r >= kMaxRows) continue;
    // A flat edge crosses several cells of one row; the left bound keeps the smallest x and the
    // right bound the largest.
    widen(&anA[r], &abA[r], a.aCell[i].x, bALeft);
    nLastRow = std::max(nLastRow, r);
  }
  for (const S_EDGE_CELLS* pChain : {&b, &c}) {
    for (int i = 0; i < pChain->nCount; ++i) {
      const int r = pChain->aCell[i].z - nFirstZ;
      if (r < 0 || r >= kMaxRows) continue;
      widen(&anOther[r], &abOther[r], pChain->aCell[i].x, !bALeft);
    }
  }

  uint32_t* pVisible = m_adwVisible[nView][0];
  uint32_t* pInside = m_adwInside[nView];
  for (int r = 0; r <= nLastRow; ++r) {
    if (!abA[r]) continue;
    const int32_t nOther = abOther[r] ? anOther[r] : anA[r];
    const int32_t nLeft = bALeft ? anA[r] : nOther;
    const int32_t nRight = bALeft ? nOther : anA[r];
    if (nLeft > nRight) continue;
    const int32_t z = nFirstZ + r - 32;
    // Rows beyond the battlefield fold onto its border row, where PlaceInGrid enters objects from
    // outside. Raised row 30 becomes -2 and marks row 0.
    const int32_t cz = std::clamp(z, 0, 31);
    const bool bInnerRow = r != 0 && r != nLastRow && z == cz;
    for (int32_t x = nLeft; x <= nRight; ++x) {
      const int32_t cx = std::clamp(x - 32, 0, 31);
      // Cell 0 is the highest bit: cell 3 is bit 28.
      const uint32_t dwBit = 1u << (31 - cx);
      pVisible[cz] |= dwBit;
      // Only a cell of the battlefield itself can lie fully inside; a clamped one stands
      // for cells beyond the border.
      if (bInnerRow && x != nLeft && x != nRight && cx == x - 32) pInside[cz] |= dwBit;
    }
  }
}

// Marks a 4 x 4 block from one cell before the eye's to two after it, in plain battlefield
// coordinates. An eye at x = 6000 is in cell 2 and marks 1 to 4. The inside mask is not touched.
void CHGridForRender::MarkEyeCells(int nView, const S_VECTOR4& vEye) {
  const int32_t nX = TruncCell(vEye.x / SGridLevels::kCellSide);
  const int32_t nZ = TruncCell(vEye.z / SGridLevels::kCellSide);
  uint32_t* pVisible = m_adwVisible[nView][0];
  for (int32_t z = nZ - 1; z <= nZ + 2; ++z) {
    const int32_t cz = std::clamp(z, 0, 31);
    for (int32_t x = nX - 1; x <= nX + 2; ++x) {
      pVisible[cz] |= 1u << (31 - std::clamp(x, 0, 31));
    }
  }
}

// Sets a coarse cell when any level-0 cell in it is marked. Masks of levels 3 to 5 stay zero while
// those levels hold no object, so an unset bit there does not prove the cell is out of view.
void CHGridForRender::BuildLevelMasks(int nView) {
  auto holds = [&](int nLevel) { return m_pieces.adwCount[nLevel] != 0 || m_water.GetCount(nLevel) != 0; };
  const bool b3 = holds(3);
  const bool b4 = holds(4);
  uint32_t (*pMask)[32] = m_adwVisible[nView];
  for (int z = 0; z < 32; ++z) {
    for (uint32_t w = pMask[0][z]; w != 0; w &= w - 1) {
      // Bit b of a level-0 row is cell 31 - b; its cell at level L is bit b >> L.
      const int b = std::countr_zero(w);
      // Shifting the bit equals shifting the cell: cell 5 is bit 26, at level 2 bit 6 of 8, which
      // is cell 1 = 5 >> 2.
      pMask[1][z >> 1] |= 1u << (b >> 1);
      pMask[2][z >> 2] |= 1u << (b >> 2);
      if (b3) pMask[3][z >> 3] |= 1u << (b >> 3);
      if (b4) pMask[4][z >> 4] |= 1u << (b >> 4);
    }
  }
  if (holds(5)) pMask[5][0] = 1u;
}

void CHGridForRender::WalkVisibleCells(int nView, const S_VECTOR4& vEye) {
  const bool bWater = m_water.HasRegions();
  for (int nLevel = 0; nLevel < SGridLevels::kLevels; ++nLevel) {
    const bool bPieces = m_pieces.adwCount[nLevel] != 0;
    const bool bRegions = bWater && m_water.GetCount(nLevel) != 0;
    if (!bPieces && !bRegions) continue;
    const int nCells = SGridLevels::Cells(nLevel);
    for (int z = 0; z < nCells; ++z) {
      // Highest bit first: increasing x.
      for (uint32_t w = m_adwVisible[nView][nLevel][z]; w != 0;) {
        const int b = 31 - std::countl_zero(w);
        // Clears the bit in the local copy only, so the stored mask stays readable through
        // GetVisibleRow.
        w &= ~(1u << b);
        const int x = nCells - 1 - b;
        // The inside mask exists for level 0 only; pieces of coarser levels take the near-plane
        // test.
        const bool bInside = nLevel == 0 && ((m_adwInside[nView][z] >> b) & 1u) != 0;
        if (bPieces) CollectCellPieces(nLevel, x, z, nView, bInside, vEye);
        if (bRegions) {
          m_water.CollectCellRegions(nLevel, x, z, nView, false, m_dwFrame, m_aPlanes[nView][4], vEye,
                                     &m_apWaterHead[nView]);
        }
      }
    }
  }
}

// The lowest near-plane depth at which a piece is still kept, as a negative number. A size of 300
// gives -300; a placed object in a non-zero state with extent 200 and scale 1.5 also gives -300.
float CHGridForRender::PieceThreshold(const S_STAGE_PIECE* pPiece) const {
  if (pPiece->placement.bPlaced != 0 && pPiece->placement.nState != 0) {
    return -(pPiece->fVerticalExtent * m_fExtentScale);
  }
  return -pPiece->fSize;
}

void CHGridForRender::CollectCellPieces(int nLevel, int x, int z, int nView, bool bInside, const S_VECTOR4& vEye) {
  const S_PLANE4& near = m_aPlanes[nView][4];
  for (S_STAGE_PIECE* pPiece = m_pieces.Head(nLevel, x, z); pPiece != nullptr;) {
    const S_GRID_LINK<S_STAGE_PIECE>* pLink = FindLink(pPiece, nLevel, x, z);
    S_STAGE_PIECE* pNext = pLink != nullptr ? pLink->pNext : nullptr;
    // The stamp admits a piece once per view update; a second insertion would overwrite
    // apVisibleNext and could make the list loop. The first cell reached therefore also decides
    // the piece's inside flag.
    if (pPiece->dwWalkKind < 2 && pPiece->adwVisitStamp[nView] != m_dwFrame) {
      pPiece->adwVisitStamp[nView] = m_dwFrame;
      const float fDepth = PlaneDistance(near, pPiece->vCentre);
      // Written as a negation, so a NaN depth keeps the piece.
      if (bInside || !(fDepth < PieceThreshold(pPiece))) {
        pPiece->apVisibleNext[nView] = m_apVisibleHead[nView];
        m_apVisibleHead[nView] = pPiece;
        pPiece->afDepth[nView] = fDepth;
        pPiece->afDistance[nView] = Distance(pPiece->vCentre, vEye);
        pPiece->abInside[nView] = bInside ? 1 : 0;
      }
    }
    pPiece = pNext;
  }
}

// Needs no stamp, since a piece stands once in one of the two lists. bListB must match the list
// passed in, because it selects the next pointer to follow.
void CHGridForRender::CollectAlwaysList(S_STAGE_PIECE* pList, bool bListB, int nView, const S_VECTOR4& vEye) {
  const S_PLANE4& near = m_aPlanes[nView][4];
  for (S_STAGE_PIECE* pPiece = pList; pPiece != nullptr;) {
    S_STAGE_PIECE* pNext = bListB ? pPiece->pAlwaysNextB : pPiece->pAlwaysNextA;
    if (pPiece->dwWalkKind < 2) {
      const float fDepth = PlaneDistance(near, pPiece->vCentre);
      // The limits apply to depth along the near plane's normal, not to eye distance; no side
      // plane or cell mask is consulted. A piece of size 500 is listed from -500 to 40000, and a
      // NaN depth leaves it out.
      if (PieceThreshold(pPiece) <= fDepth && fDepth <= kAlwaysRange) {
        pPiece->apVisibleNext[nView] = m_apVisibleHead[nView];
        m_apVisibleHead[nView] = pPiece;
        // Stored like a cell piece's: the passes read every listed piece's depth.
        pPiece->afDepth[nView] = fDepth;
        pPiece->afDistance[nView] = Distance(pPiece->vCentre, vEye);
        pPiece->abInside[nView] = 0;
      }
    }
    pPiece = pNext;
  }
}
