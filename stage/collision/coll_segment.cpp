/*
 * Tests segments and vertical probes against a single piece, using either its world box or its
 * mesh. Box tests go through BoxSegment to RayAabbIntersect and return a distance, with 0 for no
 * hit. Mesh tests bring their input into the piece's frame, walk the triangles there and turn the
 * hit back into the world. They stop at the first accepted triangle in strip order, which need not
 * be the nearest. The ground and ceiling tests share Probe and differ in its direction and in
 * which normals they accept.
 */
#include "stage/collision/coll_segment.h"

#include <cmath>
#include <utility>

#include "engine/system/math_values.h"
#include "stage/collision/coll_math.h"
#include "stage/collision/coll_piece.h"
#include "view/core/stage_geometry.h"

namespace {
// In the file's own namespace: a global using would let argument lookup pit these
// against the engine's maths of the same names.
using coll::Dot3;
constexpr float kParallel = 0.001f;
constexpr float kGroundReach = 90.0f;  // surfaces this far above still count as ground
// Carries the probe past both ends of the local box. It also keeps the probe's direction from
// being zero on a flat mesh: with equal minimum and maximum y its length is still 20.
constexpr float kProbeMargin = 10.0f;
constexpr float kUprightSlack = 0.0628f;
constexpr double kCeilingNy = -0.9371681436896324;
using zeb2::kHalfPi;
// Height left by MeshGroundTest when nothing is found; Probe also skips ground hits at or below
// it.
constexpr float kNoGround = -5000.0f;
constexpr float kNoCeiling = 5000.0f;

float Component(const S_VECTOR4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
void SetComponent(S_VECTOR4* v, int i, float f) { (i == 0 ? v->x : i == 1 ? v->y : v->z) = f; }

// Borders count as inside, so a point on the shared edge of two pieces is tested against both.
bool InsideXZ(const S_COLL_PIECE* p, const S_VECTOR4& v) {
  return v.x >= p->vWorldMin.x && v.x <= p->vWorldMax.x && v.z >= p->vWorldMin.z && v.z <= p->vWorldMax.z;
}

// Scales x, y, z to unit length (w kept); a zero normal stays zero.
void UnitNormal(S_VECTOR4* v) {
  const double l = std::sqrt(static_cast<double>(v->x) * v->x + static_cast<double>(v->y) * v->y +
                             static_cast<double>(v->z) * v->z);
  // Written negated so that a NaN length also leaves the vector alone.
  if (!(l > 0.0) || !std::isfinite(l)) return;
  v->x = static_cast<float>(v->x / l);
  v->y = static_cast<float>(v->y / l);
  v->z = static_cast<float>(v->z / l);
}

float BoxSegment(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_COLL_PIECE* p, float fRaise, S_VECTOR4* pvPoint,
                 S_VECTOR4* pvNormal) {
  const S_VECTOR4 d = coll::Sub3(vTo, vFrom, 0.0f);
  const float fLength = coll::Length3(d);
  // A segment without length has no direction to divide out, and counts as no hit.
  if (!(fLength > 0.0f)) return 0.0f;
  // With a unit direction, t is a world distance: from x 0 to x 10 against a box from x 4 to 6,
  // the result is 4.
  const S_VECTOR4 vDir{d.x / fLength, d.y / fLength, d.z / fLength, vTo.w};
  S_COLL_BOX box{p->vWorldMin, p->vWorldMax};
  // Lifts the top of a local copy; the bottom and the piece's own box stay as they are.
  box.vMax.y += fRaise;
  float t = 0.0f;
  S_VECTOR4 vPoint, vNormal;
  if (RayAabbIntersect(vFrom, box, vDir, fLength, &t, &vPoint, &vNormal) == 0) return 0.0f;
  if (pvPoint != nullptr) *pvPoint = vPoint;
  if (pvNormal != nullptr) *pvNormal = vNormal;
  return t;
}

// The vertical probe of a mesh in the piece's frame: the first triangle (of those
// bWanted accepts) that the line P + s D pierces from its front.
template <class Wanted>
bool Probe(const S_COLL_PIECE* pPiece, S_VECTOR4 P, S_VECTOR4 D, Wanted&& bWanted, bool bAboveNoGround, float* pfHeight,
           S_VECTOR4* pvNormal) {
  bool bFound = false;
  ForEachMeshTriangle(StageCollMeshOf(pPiece), [&](const S_VECTOR4(&t)[3], const S_VECTOR4& vPlane) {
    // Returning false from here on means "try the next triangle"; only the final true ends the
    // walk.
    if (!bWanted(vPlane)) return false;
    const S_VECTOR4 pa = coll::Sub3(t[0], P, 0.0f), pb = coll::Sub3(t[1], P, 0.0f), pc = coll::Sub3(t[2], P, 0.0f);
    S_VECTOR4 m, n;
    Vec3Cross(&m, &D, &pc);
    Vec3Cross(&n, &D, &pb);
    // u, v and w are triple products that serve as unscaled weights of corners 0, 1 and 2. With no
    // negative one, the line passes through the triangle, edges included, and a NaN fails the
    // test. Weights 1, 1 and 2 put half of the hit on corner 2.
    const float u = Dot3(pb, m);
    const float v = -Dot3(pa, m);
    const float w = Dot3(n, pa);
    if (!(u >= 0.0f && v >= 0.0f && w >= 0.0f)) return false;
    const double sum = static_cast<double>(u) + v + w;
    // All weights are zero when the line lies in the triangle's plane; this avoids dividing by
    // that sum.
    if (!(sum > 0.0)) return false;
    const S_VECTOR4 vLocal{static_cast<float>((u * static_cast<double>(t[0].x) + v * static_cast<double>(t[1].x) + w * static_cast<double>(t[2].x)) / sum),
                           static_cast<float>((u * static_cast<double>(t[0].y) + v * static_cast<double>(t[1].y) + w * static_cast<double>(t[2].y)) / sum),
                           static_cast<float>((u * static_cast<double>(t[0].z) + v * static_cast<double>(t[1].z) + w * static_cast<double>(t[2].z)) / sum),
                           1.0f};
    const S_VECTOR4 vWorld = PieceLocalToWorld(pPiece, vLocal);
    if (bAboveNoGround && !(vWorld.y > kNoGround)) return false;
    *pfHeight = vWorld.y;
    // The plane's w is its distance term, which means nothing in a direction, so it is cleared
    // after the turn.
    S_VECTOR4 vN = PieceRotateToWorld(pPiece, vPlane);
    vN.w = 0.0f;
    *pvNormal = vN;
    bFound = true;
    return true;
  });
  return bFound;
}

bool IsUpright(const S_COLL_PIECE* p) {
  // An animated x angle of 1.52 is about 0.051 from a quarter turn and counts as upright; 1.50 is
  // about 0.071 off and does not. Both mesh probes give up on an upright piece.
  return p->dwState == 3 && std::fabs(p->vAnimRotation.x - kHalfPi) < kUprightSlack;
}
}  // namespace

// Narrows the stretch of the ray inside the box axis by axis: t is the latest entry so far and
// fLimit the earliest exit. The point and normal are written only on a hit, but *pfT is always
// set.
int32_t RayAabbIntersect(const S_VECTOR4& vOrigin, const S_COLL_BOX& box, const S_VECTOR4& vDirection, float fMaximum,
                         float* pfT, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal) {
  float t = 0.0f;
  *pfT = 0.0f;
  // A ray starting inside the box reports no hit.
  if (box.vMin.x < vOrigin.x && vOrigin.x < box.vMax.x && box.vMin.y < vOrigin.y && vOrigin.y < box.vMax.y &&
      box.vMin.z < vOrigin.z && vOrigin.z < box.vMax.z) {
    return 0;
  }
  int iAxis = 0;
  float fLimit = fMaximum;
  for (int i = 0; i < 3; ++i) {
    const float o = Component(vOrigin, i), d = Component(vDirection, i);
    const float lo = Component(box.vMin, i), hi = Component(box.vMax, i);
    // Along this axis the ray hardly moves, so instead of dividing by a tiny number it must
    // already start between the two faces.
    if (std::fabs(d) < kParallel) {
      if (o < lo || o > hi) return 0;
      continue;
    }
    const float fInv = 1.0f / d;
    float t1 = (lo - o) * fInv, t2 = (hi - o) * fInv;
    // A ray going down the axis meets the high face first: from 10 with direction -1 against 4 to
    // 6, the values are 6 and 4 and get swapped.
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > fMaximum || t2 < 0.0f) return 0;
    // On equal entries the earlier axis keeps the normal, so x wins over y and y over z.
    if (t1 > t) {
      t = t1;
      iAxis = i;
    }
    if (t2 < fLimit) fLimit = t2;
    if (t > fLimit) return 0;
  }
  // t is still 0 when the ray starts on the face it enters by; that is no hit, and BoxSegment's
  // callers read 0 that way.
  if (t == 0.0f || t > fMaximum) return 0;
  *pfT = t;
  *pvPoint = coll::Mad3(vOrigin, vDirection, t, vOrigin.w);
  *pvNormal = S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
  // The normal faces against the ray on the axis it entered by last.
  SetComponent(pvNormal, iAxis, Component(vDirection, iAxis) > 0.0f ? -1.0f : 1.0f);
  return 1;
}

float SegmentVsPieceBox(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_COLL_PIECE* p, S_VECTOR4* pvPoint,
                        S_VECTOR4* pvNormal) {
  return BoxSegment(vFrom, vTo, p, 0.0f, pvPoint, pvNormal);
}

float SegmentVsPieceBoxRaised(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_COLL_PIECE* p, float fRaise,
                              S_VECTOR4* pvPoint, S_VECTOR4* pvNormal) {
  return BoxSegment(vFrom, vTo, p, fRaise, pvPoint, pvNormal);
}

// With a top at 100, a level segment at height 120 that crosses the box in x and z still hits, as
// the top is tested at 150.
float SegmentVsPieceBoxRaised50(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_COLL_PIECE* p, S_VECTOR4* pvPoint) {
  return BoxSegment(vFrom, vTo, p, 50.0f, pvPoint, nullptr);
}

// The 1.0 returned is a flag, not a distance as in the box tests; a caller that needs the distance
// has to work it out from *pvPoint.
float SegmentVsPieceMesh(const S_COLL_PIECE* pPiece, const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                         S_VECTOR4* pvNormal) {
  if (pPiece->pMesh == nullptr) return 0.0f;
  // Moving the two ends into the frame once saves moving each triangle into the world.
  const S_VECTOR4 f = PieceWorldToLocal(pPiece, vFrom);
  const S_VECTOR4 t = PieceWorldToLocal(pPiece, vTo);
  bool bHit = false;
  ForEachMeshTriangle(StageCollMeshOf(pPiece), [&](const S_VECTOR4(&tri)[3], const S_VECTOR4& vPlane) {
    // Only a segment going from the front of the plane to its back counts. For a floor at y 0
    // facing up, 5 to -5 passes this test, while -5 to 5, or an end exactly on the plane, is
    // refused.
    if (!(Dot3(vPlane, f) + vPlane.w > 0.0f) || !(Dot3(vPlane, t) + vPlane.w < 0.0f)) return false;
    float wa, wb, wc, s;
    if (SegmentTriangleIntersect(f, t, tri[0], tri[1], tri[2], &wa, &wb, &wc, &s) == 0) return false;
    const S_VECTOR4 vLocal{wa * tri[0].x + wb * tri[1].x + wc * tri[2].x, wa * tri[0].y + wb * tri[1].y + wc * tri[2].y,
                           wa * tri[0].z + wb * tri[1].z + wc * tri[2].z, 1.0f};
    *pvPoint = PieceLocalToWorld(pPiece, vLocal);
    S_VECTOR4 vN = PieceRotateToWorld(pPiece, vPlane);
    vN.w = 0.0f;
    *pvNormal = vN;
    bHit = true;
    return true;
  });
  return bHit ? 1.0f : 0.0f;
}

// Body collision 2 takes the height from the mesh; anything else, a missing type included, takes
// the flat top of the world box. The outputs are untouched on failure.
bool PieceGroundTest(const S_COLL_PIECE* p, const S_VECTOR4& v, float* pfHeight, S_VECTOR4* pvNormal) {
  if (p->pMesh == nullptr || !InsideXZ(p, v)) return false;
  const S_COLL_TYPE* pType = StageCollGetType(p);
  if (pType != nullptr && pType->bodyCollision == 2) {
    float fHeight;
    S_VECTOR4 vNormal;
    if (!MeshGroundTest(p, v, &fHeight, &vNormal)) return false;
    // Ground at 200 is accepted for a position at 120, as that is above 110, but not for one at
    // exactly 110.
    if (!(v.y > fHeight - kGroundReach)) return false;
    UnitNormal(&vNormal);
    *pfHeight = fHeight;
    *pvNormal = vNormal;
    return true;
  }
  const float fTop = p->vWorldMax.y;
  if (!(v.y > fTop - kGroundReach)) return false;
  *pfHeight = fTop;
  *pvNormal = S_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f};
  return true;
}

// Takes just the place in x and z from the position, so the ground found may be far above it;
// PieceGroundTest adds the height limit. The probe runs down the frame's own y axis, and *pfHeight
// may be overwritten even when nothing is found.
bool MeshGroundTest(const S_COLL_PIECE* p, const S_VECTOR4& v, float* pfHeight, S_VECTOR4* pvNormal) {
  if (p->pMesh == nullptr || IsUpright(p)) return false;
  const S_VECTOR4 l = PieceWorldToLocal(p, v);
  S_VECTOR4 P{l.x, p->vLocalMax.y + kProbeMargin, l.z, 1.0f};
  // For a local box from y 0 to 100 the probe starts at 110 and runs -120, ending at -10.
  S_VECTOR4 D{0.0f, (p->vLocalMin.y - kProbeMargin) - (p->vLocalMax.y + kProbeMargin), 0.0f, 0.0f};
  if (l.x == 0.0f && l.z == 0.0f) {
    // A probe through the frame's origin would run along shared edges of a mesh built
    // around it: it is slanted a little.
    P.x = P.z = 1e-5f;
    D.x = D.z = -2e-5f;
  }
  *pfHeight = kNoGround;
  // Vertical walls, with a normal y of 0, can't serve as ground.
  return Probe(p, P, D, [](const S_VECTOR4& n) { return n.y != 0.0f; }, true, pfHeight, pvNormal);
}

bool PieceCeilingTest(const S_COLL_PIECE* p, const S_VECTOR4& v, float* pfHeight, S_VECTOR4* pvNormal) {
  if (p->pMesh == nullptr || !InsideXZ(p, v)) return false;
  const S_COLL_TYPE* pType = StageCollGetType(p);
  // Unlike the ground test there is no box fallback: a piece without a mesh body, or without a
  // type record, has no ceiling.
  if (pType == nullptr || pType->bodyCollision != 2) return false;
  float fHeight;
  S_VECTOR4 vNormal;
  // Only a surface strictly above the position counts; one at the same height is refused.
  if (!MeshCeilingTest(p, v, &fHeight, &vNormal) || !(fHeight > v.y)) return false;
  UnitNormal(&vNormal);
  *pfHeight = fHeight;
  *pvNormal = vNormal;
  return true;
}

bool MeshCeilingTest(const S_COLL_PIECE* p, const S_VECTOR4& v, float* pfHeight, S_VECTOR4* pvNormal) {
  if (p->pMesh == nullptr || IsUpright(p)) return false;
  const S_VECTOR4 l = PieceWorldToLocal(p, v);
  // The mirror of the ground probe: it starts below the local box and runs up through its top.
  const S_VECTOR4 P{l.x, p->vLocalMin.y - kProbeMargin, l.z, 1.0f};
  const S_VECTOR4 D{0.0f, (p->vLocalMax.y + kProbeMargin) - (p->vLocalMin.y - kProbeMargin), 0.0f, 0.0f};
  *pfHeight = kNoCeiling;
  // Only faces pointing nearly straight down in the frame count: a normal y of -0.95 passes and
  // -0.9 does not. The lower height limit of the ground probe is switched off here.
  return Probe(p, P, D, [](const S_VECTOR4& n) { return static_cast<double>(n.y) <= kCeilingNy; }, false, pfHeight,
               pvNormal);
}
