/*
 * Keeps the stage's collision pieces in a hashed grid of several levels, each with cells twice as
 * wide as the level below, and runs the ground, ceiling, segment and sweep queries over it.
 * StageCollRegisterPiece picks a level and links the piece into its corner cells; the chains run
 * through links stored in the pieces themselves. Queries go through the Walk helpers, which gather
 * candidates by bucket and leave the exact test to a callback. The walks compare against dwStamp
 * without advancing it, so each new query needs a fresh, nonzero stamp, while the cells of one
 * query share it.
 */
#include "stage/collision/coll_hash.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "platform/os.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_math.h"
#include "stage/collision/coll_piece.h"
#include "stage/collision/coll_segment.h"
#include "stage/collision/coll_sweep.h"

S_COLL_HASH g_StageCollHash{};

namespace {
constexpr float kLevel0Size = 625.0f;
constexpr uint32_t kTopLevel = kCollHashLevels - 1;
// Start value of the height searches: a surface that competes by height has to lie above -1000 to
// be found.
constexpr float kNoFloor = -1000.0f;
// Start value of the segment search, and the distance reported when nothing is hit; a hit this far
// away or farther does not count.
constexpr float kNoSegmentHit = 100000.0f;
constexpr float kBoxRaise = 50.0f;
// Cell-flag bits the walks read.
constexpr uint32_t kFlagPiecesNear = 2;
constexpr uint32_t kFlagFirstGround = 7;

// The placed objects' motion start and stop: the open pose, then back to rest.
void MotionStart(S_COLL_PIECE* p) { SetStageObjectOpen(p); }
void MotionStop(S_COLL_PIECE* p) { SetStageObjectClosed(p); }
constexpr S_COLL_MOTION_HOOKS kPlacedObjectMotion{&MotionStart, &MotionStop};
S_COLL_MOTION_HOOKS g_MotionHooks = kPlacedObjectMotion;
S_COLL_CAMERA_HOOKS g_CameraHooks{};

// Pieces of any other kind stay linked but are passed over by the walks' callbacks.
bool Collides(const S_COLL_PIECE* p) { return p->dwKind == 0 || p->dwKind == 2; }

float NextSize(float fSize) { return static_cast<float>(static_cast<double>(fSize) * 2.0); }

// Walks one bucket: fn(piece) returns true to stop. Returns whether fn stopped.
template <class Fn>
bool WalkBucket(S_COLL_HASH* h, uint32_t dwBucket, bool bPieceStamps, Fn&& fn) {
  // Different cells and levels can hash to one bucket, so the stamp keeps a query from walking the
  // same chain twice.
  if (h->adwBucketStamp[dwBucket] == h->dwStamp) return false;
  h->adwBucketStamp[dwBucket] = h->dwStamp;
  S_COLL_PIECE* p = h->apHead[dwBucket];
  while (p != nullptr) {
    S_COLL_PIECE* pNext = nullptr;
    // A piece can sit in several chains, so its successor here is the one in the link carrying
    // this bucket's number. If there is none, the piece ends the chain: a link without a successor
    // counts as free and may have been reused for another cell.
    for (const S_COLL_HASH_LINK& link : p->aHashLink) {
      if (static_cast<uint32_t>(link.nBucket) == dwBucket) {
        pNext = static_cast<S_COLL_PIECE*>(const_cast<void*>(link.pPiece));
        break;
      }
    }
    // A piece linked to several cells is met again in another bucket of the same query; its stamp
    // limits it to one test.
    if (!bPieceStamps || p->dwQueryStamp != h->dwStamp) {
      if (bPieceStamps) p->dwQueryStamp = h->dwStamp;
      if (fn(p)) return true;
    }
    p = pNext;
  }
  return false;
}

// The point walk: the bucket of the position's cell at each level that holds links.
template <class Fn>
bool WalkPoint(S_COLL_HASH* h, const S_VECTOR4& v, Fn&& fn) {
  uint32_t dwMask = h->dwLevelMask;
  float fSize = kLevel0Size;
  for (uint32_t L = 0; L <= kTopLevel && dwMask != 0; ++L, dwMask >>= 1, fSize = NextSize(fSize)) {
    if ((dwMask & 1u) == 0) continue;
    const uint32_t b = StageCollBucket(StageCollCellIndex(v.x, fSize), StageCollCellIndex(v.z, fSize), L);
    // No piece stamps are needed, since a point touches one bucket per level and a piece is linked
    // on a single level.
    if (WalkBucket(h, b, false, fn)) return true;
  }
  return false;
}

// The cell walk: the caller's level-0 cell, halved level by level.
template <class Fn>
bool WalkCell(S_COLL_HASH* h, int32_t nX, int32_t nZ, Fn&& fn) {
  uint32_t dwMask = h->dwLevelMask;
  for (uint32_t L = 0; L <= kTopLevel && dwMask != 0; ++L, dwMask >>= 1) {
    if (L > 0) {
      // The cast rounds toward zero, so cell 5 becomes 2, then 1, then 0, and cell -3 becomes -1.
      nX = static_cast<int32_t>(static_cast<float>(nX) * 0.5f);
      nZ = static_cast<int32_t>(static_cast<float>(nZ) * 0.5f);
    }
    if ((dwMask & 1u) == 0) continue;
    if (WalkBucket(h, StageCollBucket(nX, nZ, L), true, fn)) return true;
  }
  return false;
}

void Note(const char* pszText) { plat::OutputDebugStringA(pszText); }

bool StrictlyInside(const S_COLL_PIECE* p, const S_VECTOR4& v) {
  return p->vWorldMin.x < v.x && v.x < p->vWorldMax.x && p->vWorldMin.y < v.y && v.y < p->vWorldMax.y &&
         p->vWorldMin.z < v.z && v.z < p->vWorldMax.z;
}

// The segment walks of a cell; bCamera: the camera's form (no cameraMode, plain box,
// the obstacle note decides).
bool SegmentWalk(int32_t nX, int32_t nZ, const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                 S_VECTOR4* pvNormal, uint32_t* pdwHitCount, float* pfDistance, bool bCamera) {
  // The best distance starts afresh on each call, so a caller that walks several cells must
  // compare the returned distances itself. Point and normal are written only with a hit, the
  // distance in every case.
  float fBest = kNoSegmentHit;
  bool bFound = false;
  // Asked once before the walk. Without both hooks, or while the camera is not updating, the
  // camera form finds nothing.
  const bool bCameraUpdating = bCamera && g_CameraHooks.pfnIsCameraUpdating != nullptr &&
                               g_CameraHooks.pfnNoteCameraObstacle != nullptr && g_CameraHooks.pfnIsCameraUpdating();
  WalkCell(&g_StageCollHash, nX, nZ, [&](S_COLL_PIECE* p) {
    if (!Collides(p)) return false;
    const S_COLL_TYPE* t = StageCollGetType(p);
    if (t == nullptr || t->lineCollision == 0 || (!bCamera && t->cameraMode != 0)) return false;
    S_VECTOR4 vPoint{}, vNormal{};
    float fDistance = 0.0f;
    // From inside the box there is no entry face to meet, so only a mesh can be hit and a piece
    // tested by its box alone is ignored.
    if (StrictlyInside(p, vFrom)) {
      if (t->lineCollision == 2) fDistance = SegmentVsPieceMesh(p, vFrom, vTo, &vPoint, &vNormal);
    } else if (t->lineCollision == 2) {
      const float fBox = SegmentVsPieceBox(vFrom, vTo, p, &vPoint, &vNormal);
      // The box serves as a cheap filter: the mesh is tried only if the segment enters the box
      // nearer than the best hit so far.
      if (fBox != 0.0f && fBox < fBest) fDistance = SegmentVsPieceMesh(p, vFrom, vTo, &vPoint, &vNormal);
    } else {
      fDistance = bCamera ? SegmentVsPieceBox(vFrom, vTo, p, &vPoint, &vNormal)
                          : SegmentVsPieceBoxRaised(vFrom, vTo, p, kBoxRaise, &vPoint, &vNormal);
    }
    // A distance of 0 means no hit.
    if (fDistance == 0.0f || !(fDistance < fBest)) return false;
    if (bCamera) {
      // The note is asked only about hits nearer than the last accepted one, so the count is of
      // successive improvements and not of all pieces crossed. It is added to the caller's value,
      // which must be set beforehand.
      if (!bCameraUpdating || !g_CameraHooks.pfnNoteCameraObstacle(p)) return false;
      ++*pdwHitCount;
    }
    fBest = fDistance;
    *pvPoint = vPoint;
    *pvNormal = vNormal;
    bFound = true;
    return false;
  });
  *pfDistance = fBest;
  return bFound;
}
}  // namespace

// Empties buckets, level mask, cell ranges and stamps, but not the links inside the pieces. With
// every stamp at 0 the walks skip all buckets until dwStamp is advanced.
void StageCollClearHash(S_COLL_HASH* pHash) { std::memset(pHash, 0, sizeof(*pHash)); }

// The hooks are copied, so the caller's structure need not outlive the call; null brings back the
// placed objects' pair.
void StageCollSetMotionHooks(const S_COLL_MOTION_HOOKS* pHooks) {
  g_MotionHooks = pHooks != nullptr ? *pHooks : kPlacedObjectMotion;
}

void StageCollSetCameraHooks(const S_COLL_CAMERA_HOOKS* pHooks) {
  g_CameraHooks = pHooks != nullptr ? *pHooks : S_COLL_CAMERA_HOOKS{};
}

// The piece is offered to the note only while the camera is updating; without both hooks the
// answer is false.
bool StageCollNoteCameraObstacle(S_COLL_PIECE* pPiece) {
  return g_CameraHooks.pfnIsCameraUpdating != nullptr && g_CameraHooks.pfnNoteCameraObstacle != nullptr &&
         g_CameraHooks.pfnIsCameraUpdating() && g_CameraHooks.pfnNoteCameraObstacle(pPiece);
}

// Unsigned arithmetic makes the overflow well defined, and the mask requires a power of two for
// kCollHashBuckets. Unrelated cells may share a bucket, so callbacks must still test a piece's
// real position.
uint32_t StageCollBucket(int32_t nX, int32_t nZ, uint32_t dwLevel) {
  const uint32_t h = static_cast<uint32_t>(nX) * 0x8DA6B343u - static_cast<uint32_t>(nZ) * 0x27E9C7BFu -
                     dwLevel * 0x34E54CE1u;
  return h & (kCollHashBuckets - 1);
}

int32_t StageCollCellIndex(float fCoordinate, float fCellSize) { return coll::TruncIndex(fCoordinate / fCellSize); }

// Looking at the head is enough to catch a repeat: a piece's cells are linked in one go, so if two
// of them share a bucket the piece is still at its head. A piece must therefore not be registered
// again without clearing the hash.
void StageCollLinkPieceToCell(S_COLL_HASH* h, int32_t nX, int32_t nZ, uint32_t dwLevel, S_COLL_PIECE* pPiece) {
  if (dwLevel > kTopLevel) return;
  const uint32_t b = StageCollBucket(nX, nZ, dwLevel);
  if (h->apHead[b] == pPiece) return;  // already heads this chain: a second link would loop
  // A link whose successor is none counts as free.
  if (!AddHashLink(pPiece, h->apHead[b], static_cast<int32_t>(b), static_cast<int32_t>(dwLevel))) {
    Note("stage collision: a piece has no free link for another cell\n");
    return;
  }
  h->apHead[b] = pPiece;
  const uint32_t dwBit = 1u << dwLevel;
  // The first cell on a level sets the range outright; widening the cleared zeros instead would
  // always draw in cell 0.
  if ((h->dwLevelMask & dwBit) == 0) {
    h->anMinCellX[dwLevel] = h->anMaxCellX[dwLevel] = nX;
    h->anMinCellZ[dwLevel] = h->anMaxCellZ[dwLevel] = nZ;
  }
  h->dwLevelMask |= dwBit;
  if (nX < h->anMinCellX[dwLevel]) h->anMinCellX[dwLevel] = nX;
  if (nX > h->anMaxCellX[dwLevel]) h->anMaxCellX[dwLevel] = nX;
  if (nZ < h->anMinCellZ[dwLevel]) h->anMinCellZ[dwLevel] = nZ;
  if (nZ > h->anMaxCellZ[dwLevel]) h->anMaxCellZ[dwLevel] = nZ;
}

// Starts from the smallest cell size that holds the piece's extent: an extent of 700 exceeds 625
// and gives level 1 with cells of 1250.
void StageCollRegisterPiece(S_COLL_HASH* h, S_COLL_PIECE* p) {
  uint32_t dwLevel = 0;
  float fSize = kLevel0Size;
  while (p->fHorizontalExtent > fSize && dwLevel < kTopLevel) {
    fSize = NextSize(fSize);
    ++dwLevel;
  }
  p->dwQueryStamp = 0;
  float fMinX = p->vWorldMin.x, fMaxX = p->vWorldMax.x, fMinZ = p->vWorldMin.z, fMaxZ = p->vWorldMax.z;
  // A piece in state 3 is opened for a moment to read its world box, then closed again. Linking
  // the union of both poses lets it move later without being linked anew.
  if (p->dwState == 3 && g_MotionHooks.pfnMotionStart != nullptr && g_MotionHooks.pfnMotionStop != nullptr) {
    g_MotionHooks.pfnMotionStart(p);
    fMinX = std::fmin(fMinX, p->vWorldMin.x);
    fMaxX = std::fmax(fMaxX, p->vWorldMax.x);
    fMinZ = std::fmin(fMinZ, p->vWorldMin.z);
    fMaxZ = std::fmax(fMaxZ, p->vWorldMax.z);
    g_MotionHooks.pfnMotionStop(p);
  }
  int32_t x0, x1, z0, z1;
  // Only corner cells are linked, so a span of three cells would leave the middle one without the
  // piece. A range from 600 to 1900 covers cells 0 to 3 at size 625, but 0 and 1 at size 1250, so
  // it moves up to level 1.
  for (;;) {
    x0 = StageCollCellIndex(fMinX, fSize);
    x1 = StageCollCellIndex(fMaxX, fSize);
    z0 = StageCollCellIndex(fMinZ, fSize);
    z1 = StageCollCellIndex(fMaxZ, fSize);
    // Cell indices run to ±2^30, so their spans are reckoned in 64 bits.
    if (int64_t{x1} - x0 < 2 && int64_t{z1} - z0 < 2) break;
    if (dwLevel == kTopLevel) {
      Note("stage collision: a piece is larger than the top level's cells; linked by its corners\n");
      break;
    }
    fSize = NextSize(fSize);
    ++dwLevel;
  }
  StageCollLinkPieceToCell(h, x0, z0, dwLevel, p);
  if (z1 != z0) StageCollLinkPieceToCell(h, x0, z1, dwLevel, p);
  if (x1 != x0) StageCollLinkPieceToCell(h, x1, z0, dwLevel, p);
  if (x1 != x0 && z1 != z0) StageCollLinkPieceToCell(h, x1, z1, dwLevel, p);
}

// Returns the highest ground among the pieces in the position's cells; the outputs stay untouched
// when there is none.
bool StageCollFindGround(const S_VECTOR4& v, float* pfHeight, S_VECTOR4* pvNormal, S_COLL_PIECE** ppPiece) {
  const bool bFirst = g_pCellMaps != nullptr && g_pCellMaps->TestCellFlag(kFlagFirstGround, v);
  float fBest = kNoFloor;
  bool bFound = false;
  WalkPoint(&g_StageCollHash, v, [&](S_COLL_PIECE* p) {
    if (!Collides(p)) return false;
    const S_COLL_TYPE* t = StageCollGetType(p);
    if (t == nullptr || t->bodyCollision == 0) return false;
    float fHeight;
    S_VECTOR4 vNormal;
    if (!PieceGroundTest(p, v, &fHeight, &vNormal) || !(fHeight > fBest)) return false;
    fBest = fHeight;
    *pfHeight = fHeight;
    *pvNormal = vNormal;
    if (ppPiece != nullptr) *ppPiece = p;
    bFound = true;
    // In a cell with flag bit 7 the first ground found is taken, which spares the rest of the
    // walk.
    return bFirst;
  });
  return bFound;
}

// Takes the first ceiling met in chain order, without comparing it with others.
bool StageCollFindCeiling(const S_VECTOR4& v, float* pfHeight, S_VECTOR4* pvNormal, S_COLL_PIECE** ppPiece) {
  return WalkPoint(&g_StageCollHash, v, [&](S_COLL_PIECE* p) {
    if (!Collides(p)) return false;
    float fHeight;
    S_VECTOR4 vNormal;
    if (!PieceCeilingTest(p, v, &fHeight, &vNormal) || !(fHeight > kNoFloor)) return false;
    *pfHeight = fHeight;
    *pvNormal = vNormal;
    if (ppPiece != nullptr) *ppPiece = p;
    return true;
  });
}

// Floor contact 2 wins at once, whatever its height: after a contact 0 surface at 40, a contact 2
// surface at 10 is still the answer. Contact 0 competes by height.
bool StageCollGetFloorInfo(const S_VECTOR4& v, float* pfHeight, S_VECTOR4* pvNormal, S_COLL_PIECE** ppPiece,
                           uint32_t* pdwContactKind) {
  float fBest = kNoFloor;
  bool bFound = false;
  const bool bKind2 = WalkPoint(&g_StageCollHash, v, [&](S_COLL_PIECE* p) {
    if (!Collides(p)) return false;
    const S_COLL_TYPE* t = StageCollGetType(p);
    if (t == nullptr || t->bodyCollision == 0) return false;
    float fHeight;
    S_VECTOR4 vNormal;
    if (t->floorContact == 2 || t->floorContact == 0) {
      if (!PieceGroundTest(p, v, &fHeight, &vNormal)) return false;
      if (t->floorContact == 0 && !(fHeight > fBest)) return false;
      fBest = fHeight;
      *pfHeight = fHeight;
      *pvNormal = vNormal;
      if (ppPiece != nullptr) *ppPiece = p;
      *pdwContactKind = t->floorContact;
      bFound = true;
      return t->floorContact == 2;
    }
    // For the remaining contact values the top of the world box is the floor. No normal is
    // written, so pvNormal means nothing when the kind comes back as 1.
    if (p->pMesh == nullptr || v.x < p->vWorldMin.x || v.x > p->vWorldMax.x || v.z < p->vWorldMin.z ||
        v.z > p->vWorldMax.z || !(p->vWorldMax.y > fBest)) {
      return false;
    }
    fBest = p->vWorldMax.y;
    *pfHeight = fBest;
    if (ppPiece != nullptr) *ppPiece = p;
    *pdwContactKind = 1;
    bFound = true;
    return false;
  });
  return bKind2 || bFound;
}

bool StageCollFindCameraGround(const S_VECTOR4& v, float* pfHeight, S_VECTOR4* pvNormal, S_COLL_PIECE** ppPiece) {
  float fBest = kNoFloor;
  bool bFound = false;
  WalkPoint(&g_StageCollHash, v, [&](S_COLL_PIECE* p) {
    if (!Collides(p)) return false;
    const S_COLL_TYPE* t = StageCollGetType(p);
    if (t == nullptr || t->lineCollision == 0 || t->cameraMode != 0) return false;
    float fHeight;
    S_VECTOR4 vNormal;
    // Ground at or above the position is refused, so the answer is the highest surface beneath it.
    if (!PieceGroundTest(p, v, &fHeight, &vNormal) || !(v.y > fHeight) || !(fHeight > fBest)) return false;
    fBest = fHeight;
    *pfHeight = fHeight;
    *pvNormal = vNormal;
    if (ppPiece != nullptr) *ppPiece = p;
    bFound = true;
    return false;
  });
  return bFound;
}

// Succeeds only for contact kind 1, and only when that surface won the search: a higher floor of
// kind 0, or any of kind 2, makes it false.
bool StageCollGetOverheadFloor(const S_VECTOR4& v, float* pfHeight) {
  float fHeight = 0.0f;
  S_VECTOR4 vNormal{};
  uint32_t dwKind = 0;
  if (!StageCollGetFloorInfo(v, &fHeight, &vNormal, nullptr, &dwKind) || dwKind == 0 || dwKind == 2) return false;
  *pfHeight = fHeight;
  return true;
}

// A yes-or-no test that stops at the first touch and considers only mesh bodies open to both
// sides.
bool StageCollTestSweepAtCell(int32_t nX, int32_t nZ, S_COLL_SWEEP* pSweep) {
  return WalkCell(&g_StageCollHash, nX, nZ, [&](S_COLL_PIECE* p) {
    if (!Collides(p)) return false;
    const S_COLL_TYPE* t = StageCollGetType(p);
    if (t == nullptr || t->bodyCollision != 2 || t->meshBodyOff != 0 || t->surfaceBits != 0) return false;
    return SweepTouchesPieceMesh(pSweep, p);
  });
}

bool StageCollSegmentAtCell(int32_t nX, int32_t nZ, const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                            S_VECTOR4* pvNormal, float* pfDistance) {
  return SegmentWalk(nX, nZ, vFrom, vTo, pvPoint, pvNormal, nullptr, pfDistance, false);
}

bool StageCollCameraSegmentAtCell(int32_t nX, int32_t nZ, const S_VECTOR4& vFrom, const S_VECTOR4& vTo,
                                  S_VECTOR4* pvPoint, S_VECTOR4* pvNormal, uint32_t* pdwHitCount, float* pfDistance) {
  return SegmentWalk(nX, nZ, vFrom, vTo, pvPoint, pvNormal, pdwHitCount, pfDistance, true);
}

// Gives the first piece crossed, which need not be the nearest. Pieces with damage state 2 or more
// no longer stop the line.
bool StageCollAttackLineAtCell(int32_t nX, int32_t nZ, const S_VECTOR4& vFrom, const S_VECTOR4& vTo,
                               S_COLL_PIECE** ppPiece) {
  return WalkCell(&g_StageCollHash, nX, nZ, [&](S_COLL_PIECE* p) {
    if (!Collides(p)) return false;
    const S_COLL_TYPE* t = StageCollGetType(p);
    if (t == nullptr || t->bodyCollision == 0 || t->hitResponse == 0 || p->dwDamageState >= 2) return false;
    S_VECTOR4 vPoint;
    if (SegmentVsPieceBoxRaised50(vFrom, vTo, p, &vPoint) == 0.0f) return false;
    *ppPiece = p;
    return true;
  });
}

// Tests a moving body against the pieces around its path and reports the last one touched, since
// each later test receives the sweep as earlier hits left it.
bool StageCollSweepPieces(S_COLL_SWEEP* s, S_COLL_PIECE** ppPiece) {
  if (g_pCellMaps == nullptr) return false;
  // The probe looks beyond the end by the move's length plus the radius: with length 30 and radius
  // 40 it lies 70 past the end.
  const S_VECTOR4 vProbe = coll::Mad3(s->vEnd, s->vDirection, s->fLength + s->fRadius, s->vEnd.w);
  // If neither end's cell has flag bit 2, the walk is skipped entirely.
  if (!g_pCellMaps->TestCellFlagAtEitherEnd(s->vStart, vProbe, kFlagPiecesNear)) return false;
  // Flag bit 5 at both ends lets the first touch end the search.
  const bool bFirstEnds = g_pCellMaps->TestCellFlagAtBothEnds(s->vStart, vProbe);
  const float fMinX = std::fmin(s->vStart.x, s->vEnd.x) - s->fRadius;
  const float fMaxX = std::fmax(s->vStart.x, s->vEnd.x) + s->fRadius;
  const float fMinZ = std::fmin(s->vStart.z, s->vEnd.z) - s->fRadius;
  const float fMaxZ = std::fmax(s->vStart.z, s->vEnd.z) + s->fRadius;
  S_COLL_HASH* h = &g_StageCollHash;
  S_COLL_PIECE* pTouched = nullptr;
  bool bStop = false;
  auto test = [&](S_COLL_PIECE* p) {
    if (!Collides(p)) return false;
    const S_COLL_TYPE* t = StageCollGetType(p);
    if (t == nullptr || t->bodyCollision == 0) return false;
    // Surface bits 1 and 2 restrict a piece to bodies of the same side; other values apply to
    // everyone.
    if ((t->surfaceBits == 1 && s->dwSide != 1) || (t->surfaceBits == 2 && s->dwSide != 2)) return false;
    bool bHit = false;
    if (t->bodyCollision == 2) {
      bHit = t->meshBodyOff == 0 ? SweepVsPieceMesh(s, p) : SweepVsPiecePole(s, p);
    } else if (t->bodyCollision == 1) {
      bHit = SweepVsPieceBox(s, p);
    }
    if (!bHit) return false;
    pTouched = p;
    if (bFirstEnds) bStop = true;
    return bStop;
  };
  uint32_t dwMask = h->dwLevelMask;
  float fSize = kLevel0Size;
  for (uint32_t L = 0; L <= kTopLevel && dwMask != 0 && !bStop; ++L, dwMask >>= 1, fSize = NextSize(fSize)) {
    if ((dwMask & 1u) == 0) continue;
    const float fInv = 1.0f / fSize;
    // Only cells that hold links at this level can hold pieces.
    const int32_t x0 = std::max(coll::TruncIndex(fMinX * fInv), h->anMinCellX[L]);
    const int32_t x1 = std::min(coll::TruncIndex(fMaxX * fInv), h->anMaxCellX[L]);
    const int32_t z0 = std::max(coll::TruncIndex(fMinZ * fInv), h->anMinCellZ[L]);
    const int32_t z1 = std::min(coll::TruncIndex(fMaxZ * fInv), h->anMaxCellZ[L]);
    // The range is fixed from the path before any hit and clipped to the level's used cells, so a
    // long sweep does not visit empty ones.
    for (int32_t x = x0; x <= x1 && !bStop; ++x) {
      for (int32_t z = z0; z <= z1 && !bStop; ++z) WalkBucket(h, StageCollBucket(x, z, L), true, test);
    }
  }
  if (pTouched != nullptr) *ppPiece = pTouched;
  if (bStop) return true;
  // A hit can turn the path toward a piece that was passed earlier, so the piece noted as missed
  // is tried once more along the new path.
  if (pTouched != nullptr && s->pLastMissed != nullptr && s->pLastMissed != pTouched) {
    S_COLL_SWEEP_STATE kept;
    CopyCollSweepState(&kept, s);
    // End, displacement and direction must be rebuilt together from the current position, as the
    // test relies on them agreeing.
    s->vEnd = coll::Add3(s->vCurrent, s->vDisplacement, s->vCurrent.w);
    s->vDisplacement = coll::Sub3(s->vEnd, s->vStart, s->vEnd.w);
    s->vDirection = coll::Unit3(s->vDisplacement);
    S_COLL_PIECE* pMissed = s->pLastMissed;
    // A hit here replaces the reported piece; otherwise the saved state is put back, so the trial
    // leaves no trace.
    if (SweepVsPieceMesh(s, pMissed)) {
      *ppPiece = pMissed;
    } else {
      LoadCollSweepState(&kept, s);
    }
  }
  return pTouched != nullptr;
}
