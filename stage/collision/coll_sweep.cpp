/*
 * Carries a sphere through one step against vertical walls and lines, and turns the step into a
 * slide along whatever it meets. InitCollSweep fills the record, PushCollSweep may then shift its
 * end, and the cell, diagonal, triangle and piece tests follow, working on what the previous
 * contact left in it. A face test finds where the sphere's surface reaches the plane, then
 * EdgeResponse chooses between sliding along the face and turning around one of its ends. Mesh
 * pieces are tested in their own frame, between a save and either a turn back to world or a
 * restore. A test that returns false leaves the motion as it was, which is what lets tests be
 * chained.
 */
#include "stage/collision/coll_sweep.h"

#include <cmath>

#include "stage/collision/coll_math.h"
#include "stage/collision/coll_piece.h"

namespace {
// In the file's own namespace: a global using would let argument lookup pit these
// against the engine's maths of the same names.
using coll::Dot3;
using coll::DotXZ;
using coll::Mad3;
using coll::Sub3;
using coll::Unit3;

// Horizontal parts smaller than this count as no motion; slides shorter block.
constexpr float kMinMotion = 0.1f;
// A step falls when it moves less than 0.1 sideways and more than 5 down.
constexpr float kFallDrop = -5.0f;
// Rounding allowance when a slide's length is held against fReach.
constexpr float kSlideSlack = 0.005f;
// Both components of a unit normal at 45 degrees: 0.7071 squared, twice, is 1.
constexpr float kHalfSqrt2 = 0.70710677f;
// Mesh triangles: walls are nearly vertical, floors nearly horizontal.
constexpr float kWallNy = 0.0628f;
constexpr double kFloorNy = 0.9371681436896324;
// Largest difference per normal component at which two triangles count as facing the same way; the
// plane distance is not compared.
constexpr float kCoplanar = 0.0628f;
constexpr float kTiltedAngle = 0.01f;

const S_VECTOR4 kUp{0.0f, 1.0f, 0.0f, 0.0f};

// A displacement with no x or z has length 0 even if its y is not 0; otherwise y counts in the
// length.
float LengthOfDisplacement(const S_VECTOR4& v) {
  return (v.x == 0.0f && v.z == 0.0f) ? 0.0f : coll::Length3(v);
}

// Needs vStart, vEnd, fLength and fRadius set first. With length 10 and radius 5 the reach is 25,
// so a step from x 0 to x 10 gets a box from -25 to 35. Slides shorten fReach later but do not
// rebuild this box.
void UpdateSweepBox(S_COLL_SWEEP* s) {
  s->fReach = 2.0f * s->fLength + s->fRadius;
  s->vBoxMin = S_VECTOR4{std::fmin(s->vStart.x, s->vEnd.x) - s->fReach, std::fmin(s->vStart.y, s->vEnd.y) - s->fReach,
                         std::fmin(s->vStart.z, s->vEnd.z) - s->fReach, 0.0f};
  s->vBoxMax = S_VECTOR4{std::fmax(s->vStart.x, s->vEnd.x) + s->fReach, std::fmax(s->vStart.y, s->vEnd.y) + s->fReach,
                         std::fmax(s->vStart.z, s->vEnd.z) + s->fReach, 0.0f};
}

// Works on each axis alone and leaves y: (6, -3, 0.05) becomes (6, -3, 0).
void ZeroSmall(S_VECTOR4* v) {
  if (std::fabs(v->x) < kMinMotion) v->x = 0.0f;
  if (std::fabs(v->z) < kMinMotion) v->z = 0.0f;
}

// Stops the sphere at its start.
bool BlockAtStart(S_COLL_SWEEP* s) {
  s->vDisplacement = S_VECTOR4{0.0f, 0.0f, 0.0f, s->vDisplacement.w};
  s->vDirection = S_VECTOR4{0.0f, 0.0f, 0.0f, s->vDirection.w};
  s->vCurrent = s->vStart;
  s->vContactNormal = kUp;
  s->byBlocked = 1;
  return true;
}

S_VECTOR4 Turn(const S_MATRIX44& r, const S_VECTOR4& v) {
  S_VECTOR4 o;
  Vec4TransformNormal(&o, &r, &v);
  return o;
}
// v * R^T (the inverse rotation), w kept.
S_VECTOR4 TurnBack(const S_MATRIX44& r, const S_VECTOR4& v) {
  // The dots are with the rows of the matrix, so this undoes Turn only while the matrix is a pure
  // rotation without scale.
  return S_VECTOR4{Dot3(v, S_VECTOR4{r.m[0], r.m[1], r.m[2], 0.0f}), Dot3(v, S_VECTOR4{r.m[4], r.m[5], r.m[6], 0.0f}),
                   Dot3(v, S_VECTOR4{r.m[8], r.m[9], r.m[10], 0.0f}), v.w};
}

// The contact of a wall plane: steps shared by the wall-edge and wall-triangle tests.
// False when the sphere does not reach the plane during the step.
bool PlaneContact(S_COLL_SWEEP* s, const S_VECTOR4& vPlane, bool bPushSlack, S_VECTOR4* pvContact, S_VECTOR4* pvEnd,
                  float* pfEndDistance) {
  const float r = s->fRadius;
  // The point of the sphere nearest the plane, radius behind the centre along the normal; the
  // distances below are those of this point, not of the centre.
  const S_VECTOR4 qEnd = Mad3(s->vEnd, vPlane, -r, s->vEnd.w);
  const float dEnd = Dot3(vPlane, qEnd) + vPlane.w;
  if (dEnd > 0.0f) return false;
  // Walls are one-sided: a centre that starts behind the plane never touches it.
  if (Dot3(vPlane, s->vStart) + vPlane.w < 0.0f) return false;
  const S_VECTOR4 qStart = Mad3(s->vStart, vPlane, -r, s->vStart.w);
  const float dStart = Dot3(vPlane, qStart) + vPlane.w;
  // The sphere is moving away from the plane. That ends the test, except for a pushed sweep whose
  // end distance, less the push's part along the normal, is no greater than the start distance.
  if (dEnd > dStart) {
    if (!bPushSlack || s->byPushed == 0 || !(dEnd - Dot3(s->vPush, vPlane) <= dStart)) return false;
  }
  if (std::fabs(dEnd) > s->fReach || std::fabs(dStart) > s->fReach) return false;
  // Starting clear of the plane, the contact is interpolated back from the end: distances 3 and -1
  // give t = 1 / 4, and -1 + 4 * 0.25 = 0. Starting in overlap, contact and end are both shifted
  // out by the overlap while the reported distance stays unshifted. With -2 and -5 the shifted end
  // lies at -3, the slide's projection adds 5, and the slide gains 2 outwards, just enough to
  // clear the overlap.
  if (dStart >= 0.0f) {
    // Here both distances are 0: the sphere slides along the plane it already touches, and the
    // division below would be by zero.
    if (dStart == dEnd) return false;
    const float t = -dEnd / (dStart - dEnd);
    *pvContact = Mad3(qEnd, Sub3(qStart, qEnd, 0.0f), t, qEnd.w);
    *pvEnd = qEnd;
  } else {
    *pvContact = Mad3(qStart, vPlane, -dStart, qStart.w);
    *pvEnd = Mad3(qEnd, vPlane, -dStart, qEnd.w);
  }
  *pfEndDistance = dEnd;
  return true;
}

// Where the contact lies along the wall's edge: on it (slide), or within two radii of
// one of its ends (turn around that end).
bool EdgeResponse(S_COLL_SWEEP* s, const S_VECTOR4& vPlane, const S_COLL_EDGE& edge, const S_VECTOR4& vContact,
                  const S_VECTOR4& vEnd, float dEnd) {
  // a and b are the offsets of the two ends from the contact, measured along the edge; opposite
  // signs mean the contact is between them. With radius 5 and an edge from x 0 to 100, a contact
  // at x -8 gives a = 8, within 10, and turns around vA; at x 108, b = -8 turns around vB; at x
  // -12 there is no contact.
  const S_VECTOR4 u = Unit3(S_VECTOR4{edge.vB.x - edge.vA.x, 0.0f, edge.vB.z - edge.vA.z, 0.0f});
  const float a = DotXZ(u, Sub3(edge.vA, vContact, 0.0f));
  const float b = DotXZ(u, Sub3(edge.vB, vContact, 0.0f));
  const float r2 = 2.0f * s->fRadius;
  if ((a <= 0.0f && 0.0f <= b) || (b <= 0.0f && 0.0f <= a)) return SweepSlideOnPlane(s, vPlane, vEnd, vContact, dEnd);
  if (a <= r2 && b > 0.0f) return SweepVsVerticalLine(s, edge.vA);
  if (a < 0.0f && b >= -r2) return SweepVsVerticalLine(s, edge.vB);
  return false;
}

// The horizontal edge of a wall triangle: the first vertical pair decides.
S_COLL_EDGE TriangleEdge(const S_VECTOR4 (&t)[3]) {
  // Two vertices less than 1 apart in both x and z stand above each other and span no width, so
  // the side returned joins one of them to the third vertex.
  auto vertical = [](const S_VECTOR4& p, const S_VECTOR4& q) {
    return std::fabs(p.x - q.x) < 1.0f && std::fabs(p.z - q.z) < 1.0f;
  };
  if (vertical(t[0], t[2])) return {t[0], t[1]};
  if (vertical(t[0], t[1])) return {t[1], t[2]};
  if (vertical(t[1], t[2])) return {t[0], t[2]};
  // Without a vertical pair the heights decide. Heights 0, 5, 10 give t[0]-t[1] and 0, 10, 5 give
  // t[0]-t[2], the lower two; a t[1] below t[0] gives t[1]-t[2] whatever the height of t[2].
  if (t[1].y < t[0].y) return {t[1], t[2]};
  if (t[1].y <= t[2].y) return {t[0], t[1]};
  return {t[0], t[2]};
}

void TriangleHeights(const S_VECTOR4 (&t)[3], float* pfLow, float* pfHigh) {
  *pfLow = std::fmin(t[0].y, std::fmin(t[1].y, t[2].y));
  *pfHigh = std::fmax(t[0].y, std::fmax(t[1].y, t[2].y));
}

// Overlap of two boxes on x, y and z; touching counts.
bool Overlaps(const S_VECTOR4& aMin, const S_VECTOR4& aMax, const S_VECTOR4& bMin, const S_VECTOR4& bMax) {
  return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z &&
         bMin.z <= aMax.z;
}

// Builds the upright plane through a with normal n, and the edge from a to b at the sphere's own
// height. The scratch edge is overwritten even when there is no contact.
bool DiagonalWall(S_COLL_SWEEP* s, const S_VECTOR4& n, const S_VECTOR4& a, const S_VECTOR4& b, S_COLL_EDGE* pScratch) {
  pScratch->vA = S_VECTOR4{a.x, s->vStart.y, a.z, 1.0f};
  pScratch->vB = S_VECTOR4{b.x, s->vStart.y, b.z, 1.0f};
  const S_VECTOR4 vPlane{n.x, 0.0f, n.z, -DotXZ(n, a)};
  if (!SweepVsWallEdge(s, vPlane, *pScratch)) return false;
  s->byHit = 1;
  return true;
}

// The mesh walk of a piece; bTouchOnly: no slide kept, walls only, no coplanar skip.
bool MeshWalk(S_COLL_SWEEP* s, S_COLL_PIECE* pPiece, bool bTouchOnly) {
  // A piece in state 3 turned about x by at least kTiltedAngle has the choice reversed below:
  // triangles that are nearly horizontal in its own frame are tested as its walls.
  const bool bTilted = !bTouchOnly && pPiece->dwState == 3 && std::fabs(pPiece->vAnimRotation.x) >= kTiltedAngle;
  bool bTouched = false;
  S_VECTOR4 vLastPlane{0.0f, 0.0f, 0.0f, 0.0f};
  bool bAny = false;
  ForEachMeshTriangle(StageCollMeshOf(pPiece), [&](const S_VECTOR4(&t)[3], const S_VECTOR4& vPlane) {
    // After a contact, a triangle facing the same way is skipped, so the two halves of one flat
    // wall do not make the sphere slide twice. A corner contact lifts the skip, since its normal
    // is not that of the triangle's plane.
    if (!bTouchOnly && bTouched && s->byCorner == 0 && std::fabs(vPlane.x - vLastPlane.x) < kCoplanar &&
        std::fabs(vPlane.y - vLastPlane.y) < kCoplanar && std::fabs(vPlane.z - vLastPlane.z) < kCoplanar) {
      return false;
    }
    const bool bWall = bTilted ? std::fabs(static_cast<double>(vPlane.y)) > kFloorNy : std::fabs(vPlane.y) < kWallNy;
    if (!bWall) return false;
    // A falling step has no useful horizontal slide, so its first contact settles the walk.
    if (!bTouchOnly && s->byFalling != 0) {
      if (FallingSweepVsWallTriangle(s, vPlane, t)) {
        bAny = true;
        return true;
      }
      return false;
    }
    if (!SweepVsWallTriangle(s, vPlane, t)) return false;
    bAny = true;
    if (bTouchOnly) return true;
    bTouched = true;
    vLastPlane = vPlane;
    // A contact that still leaves a slide lets the walk go on, and the triangles that follow meet
    // the shortened sweep, not the first one.
    return s->byBlocked != 0;
  });
  return bAny;
}
}  // namespace

void InitCollSweep(S_COLL_SWEEP* s, const S_VECTOR4& vStart, const S_VECTOR4& vEnd, float fRadius, uint32_t dwSide) {
  *s = S_COLL_SWEEP{};
  s->fRadius = fRadius;
  s->vStart = vStart;
  s->vEnd = vEnd;
  s->vCurrent = vStart;
  s->vFullMotion = Sub3(vEnd, vStart, 0.0f);
  s->vDisplacement = S_VECTOR4{s->vFullMotion.x, 0.0f, s->vFullMotion.z, 0.0f};
  ZeroSmall(&s->vDisplacement);
  const S_VECTOR4& f = s->vFullMotion;
  // A motion of (0.03, -12, 0.02) falls: 0.05 sideways, 12 down. Direction and length then come
  // from the full motion, while vDisplacement stays zero. A motion of (6, -3, 0.05) does not fall
  // and gets displacement (6, 0, 0) and length 6.
  if (std::fabs(f.x) + std::fabs(f.z) < kMinMotion && f.y < kFallDrop) {
    s->byFalling = 1;
    s->vDirection = Unit3(f);
    s->fLength = coll::Length3(f);
  } else {
    s->vDirection = Unit3(s->vDisplacement);
    s->fLength = LengthOfDisplacement(s->vDisplacement);
  }
  // Must come after fLength is set, as the reach and the box derive from it.
  UpdateSweepBox(s);
  s->pLastMissed = nullptr;
  s->dwSide = dwSide;
  s->vPush = S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
  s->vContactNormal = kUp;
}

// Call after InitCollSweep. Pushes add up in vEnd, but vPush holds only the latest one;
// vFullMotion and byFalling keep their values from the start.
void PushCollSweep(S_COLL_SWEEP* s, const S_VECTOR4& vPush) {
  s->vPush = vPush;
  s->byPushed = 1;
  s->vEnd.x -= vPush.x;
  s->vEnd.z -= vPush.z;
  // Unlike at the start, the height difference stays in the displacement, because ZeroSmall clears
  // only x and z.
  s->vDisplacement = Sub3(s->vEnd, s->vStart, s->vEnd.w);
  ZeroSmall(&s->vDisplacement);
  s->vDirection = Unit3(s->vDisplacement);
  s->fLength = LengthOfDisplacement(s->vDisplacement);
  UpdateSweepBox(s);
}

void CopyCollSweepState(S_COLL_SWEEP_STATE* b, const S_COLL_SWEEP* s) {
  *b = S_COLL_SWEEP_STATE{s->vStart,     s->vEnd,           s->vCurrent, s->vDisplacement,
                          s->vDirection, s->vContactNormal, s->vPush,    s->vFullMotion};
}

// Brings back the vectors only. Flags, fLength, fReach and the sweep box keep their current
// values, so a caller that let a contact happen must put those back itself.
void LoadCollSweepState(const S_COLL_SWEEP_STATE* b, S_COLL_SWEEP* s) {
  s->vStart = b->vStart;
  s->vEnd = b->vEnd;
  s->vCurrent = b->vCurrent;
  s->vDisplacement = b->vDisplacement;
  s->vDirection = b->vDirection;
  s->vContactNormal = b->vContactNormal;
  s->vPush = b->vPush;
  s->vFullMotion = b->vFullMotion;
}

// There is a single slot, and the mesh tests write to it. A caller that needs its own copy across
// such a test should use CopyCollSweepState with a buffer of its own.
void SaveCollSweep(S_COLL_SWEEP* s) { CopyCollSweepState(&s->saved, s); }
void RestoreCollSweep(S_COLL_SWEEP* s) { LoadCollSweepState(&s->saved, s); }

void CollSweepToPieceLocal(S_COLL_SWEEP* s, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles) {
  S_MATRIX44 r;
  Matrix44FromEulerXYZ(&r, &vAngles);
  auto point = [&](const S_VECTOR4& p) {
    // Move first, then turn: the exact reverse of CollSweepToWorld. Displacements and directions
    // are only turned, and since a rotation keeps lengths, fLength, fReach and fRadius hold in
    // both frames.
    S_VECTOR4 q = TurnBack(r, Sub3(p, vPosition, 0.0f));
    q.w = vPosition.w;
    return q;
  };
  s->vStart = point(s->vStart);
  s->vEnd = point(s->vEnd);
  s->vCurrent = point(s->vCurrent);
  s->vDisplacement = TurnBack(r, s->vDisplacement);
  s->vFullMotion = TurnBack(r, s->vFullMotion);
  s->vDirection = TurnBack(r, s->vDirection);
  s->vPush = TurnBack(r, s->vPush);
}

void CollSweepToWorld(S_COLL_SWEEP* s, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles) {
  S_MATRIX44 r;
  Matrix44FromEulerXYZ(&r, &vAngles);
  auto point = [&](const S_VECTOR4& p) { return coll::Add3(Turn(r, p), vPosition, vPosition.w); };
  s->vStart = point(s->vStart);
  s->vEnd = point(s->vEnd);
  s->vCurrent = point(s->vCurrent);
  s->vDisplacement = Turn(r, s->vDisplacement);
  s->vFullMotion = Turn(r, s->vFullMotion);
  s->vDirection = Turn(r, s->vDirection);
  // A contact found in the piece's frame stored its normal in that frame, so it has to be turned
  // along with the rest.
  s->vContactNormal = Turn(r, s->vContactNormal);
}

// Does not set byHit; the cell and diagonal tests do that after a true result. A push gives no
// allowance here, unlike for mesh triangles.
bool SweepVsWallEdge(S_COLL_SWEEP* s, const S_VECTOR4& vPlane, const S_COLL_EDGE& edge) {
  S_VECTOR4 vContact, vEnd;
  float dEnd;
  if (!PlaneContact(s, vPlane, false, &vContact, &vEnd, &dEnd)) return false;
  return EdgeResponse(s, vPlane, edge, vContact, vEnd, dEnd);
}

bool SweepSlideOnPlane(S_COLL_SWEEP* s, const S_VECTOR4& vPlane, const S_VECTOR4& vEndPoint, const S_VECTOR4& vContact,
                       float fEndDistance) {
  // Example: plane (-1, 0, 0, 8), radius 2, step from (0, 0, 0) to (10, 0, 5). The surface point
  // ends at (12, 0, 5), distance -4, and touches at (8, 0, 3). Projected, the end is (8, 0, 5), so
  // the slide is (0, 0, 2) and the centre at contact is (6, 0, 3).
  const S_VECTOR4 vProjected = Mad3(vEndPoint, vPlane, -fEndDistance, vEndPoint.w);
  const S_VECTOR4 vSlide = Sub3(vProjected, vContact, vEndPoint.w);
  if (coll::IsZero3(vSlide)) return BlockAtStart(s);
  const float fSlide = coll::Length3(vSlide);
  if (fSlide > s->fReach + kSlideSlack) return false;
  // Two walls facing against each other leave no way out: normals (1, 0, 0) and (-0.6, 0, 0.8)
  // have dot -0.6 and block, while a right angle, dot 0, still slides. The earlier contact and
  // displacement are kept, so byBlocked must be read before the displacement is used.
  if (s->byHit != 0 && Dot3(s->vContactNormal, vPlane) < 0.0f) {
    s->byBlocked = 1;
    return true;
  }
  s->vContactNormal = vPlane;
  // The contact is a point on the sphere's surface; one radius along the normal gives the centre.
  s->vCurrent = Mad3(vContact, vPlane, s->fRadius, vContact.w);
  s->vDisplacement = vSlide;
  // The new end is measured from vStart, not from the contact, so the next test sweeps only the
  // slide from the original start.
  s->vEnd = coll::Add3(s->vStart, vSlide, s->vStart.w);
  if (fSlide < kMinMotion) {
    s->vDisplacement = S_VECTOR4{0.0f, 0.0f, 0.0f, vSlide.w};
    s->byBlocked = 1;
    return true;
  }
  s->fLength = fSlide;
  s->fReach = 2.0f * fSlide + s->fRadius;
  s->vDirection = Unit3(vSlide);
  return true;
}

// Seen from above, a circle against a point. With radius 5, start (0, 0), direction +x and the
// point at x 10, z 3: proj is 10, disc is 25 - (109 - 100) = 16, and t = 10 - 4 = 6. The sphere
// stops at x 6 with normal (-0.8, -0.6) in x and z.
bool SweepVsVerticalLine(S_COLL_SWEEP* s, const S_VECTOR4& vPoint) {
  if (coll::IsZero3(s->vDisplacement)) return BlockAtStart(s);
  const float r = s->fRadius;
  const S_VECTOR4 sv{s->vStart.x - vPoint.x, 0.0f, s->vStart.z - vPoint.z, 0.0f};
  // A centre exactly on the line gives no direction for a normal, and dist would divide by zero.
  if (sv.x == 0.0f && sv.z == 0.0f) return false;
  const double dist2 = static_cast<double>(sv.x) * sv.x + static_cast<double>(sv.z) * sv.z;
  const float dist = static_cast<float>(std::sqrt(dist2));
  if (dist > s->fReach) return false;
  const float proj = -DotXZ(s->vDirection, sv);
  const float disc = static_cast<float>(static_cast<double>(r) * r - (dist2 - static_cast<double>(proj) * proj));
  if (disc < 0.0f) return false;
  S_VECTOR4 n, vRemaining;
  // The sphere already overlaps the line: its centre is set one radius away from it, and the whole
  // displacement is left to slide.
  if (dist < r) {
    n = S_VECTOR4{sv.x / dist, 0.0f, sv.z / dist, 0.0f};
    if (s->byHit != 0 && Dot3(s->vContactNormal, n) < 0.0f) {
      s->byBlocked = 1;
      s->byCorner = 1;
      return true;
    }
    s->vCurrent = S_VECTOR4{vPoint.x + r * n.x, s->vStart.y, vPoint.z + r * n.z, s->vCurrent.w};
    vRemaining = s->vDisplacement;
  } else {
    // The line is behind the direction of motion.
    if (proj < 0.0f) return false;
    const float t = proj - std::sqrt(disc);
    if (t > s->fLength) return false;
    const S_VECTOR4 p = Mad3(s->vStart, s->vDirection, t, s->vStart.w);
    n = Unit3(S_VECTOR4{p.x - vPoint.x, 0.0f, p.z - vPoint.z, 0.0f});
    if (s->byHit != 0 && Dot3(s->vContactNormal, n) < 0.0f) {
      s->byBlocked = 1;
      return true;
    }
    s->vCurrent = p;
    const float fLeft = s->fLength - t;
    vRemaining = S_VECTOR4{s->vDirection.x * fLeft, s->vDirection.y * fLeft, s->vDirection.z * fLeft, 0.0f};
  }
  s->vContactNormal = S_VECTOR4{n.x, 0.0f, n.z, s->vStart.w};
  const double nn = static_cast<double>(n.x) * n.x + static_cast<double>(n.z) * n.z;
  // Takes the part along the normal out of what is left. In the example above with length 20, 14
  // remain: k = -11.2, which leaves (5.04, -6.72) in x and z, length 8.4. The y of the
  // displacement is not touched.
  const double k = nn > 0.0 ? (static_cast<double>(n.x) * vRemaining.x + static_cast<double>(n.z) * vRemaining.z) / nn : 0.0;
  s->vDisplacement.x = static_cast<float>(vRemaining.x - k * n.x);
  s->vDisplacement.z = static_cast<float>(vRemaining.z - k * n.z);
  s->vEnd = coll::Add3(s->vStart, s->vDisplacement, s->vStart.w);
  s->fLength = LengthOfDisplacement(s->vDisplacement);
  s->byCorner = 1;
  if (s->fLength >= kMinMotion) {
    s->fReach = 2.0f * s->fLength + r;
    s->vDirection = Unit3(s->vDisplacement);
    return true;
  }
  // Too short a slide counts as none, as in SweepSlideOnPlane.
  s->vDisplacement = S_VECTOR4{0.0f, 0.0f, 0.0f, s->vDisplacement.w};
  s->byBlocked = 1;
  return true;
}

// Only the faces turned against the motion are tried: moving towards +x tests the vMin.x face with
// normal -x. The x face goes first and a contact there ends the test; after a miss the
// displacement is unchanged, so the choice of z face still holds. Height is not tested here.
bool SweepVsCellBox(S_COLL_SWEEP* s, const S_COLL_BOX& box) {
  const float y = s->vStart.y;
  S_VECTOR4 vPlane;
  S_COLL_EDGE edge;
  if (s->vDisplacement.x > 0.0f) {
    vPlane = S_VECTOR4{-1.0f, 0.0f, 0.0f, box.vMin.x};
    edge = {S_VECTOR4{box.vMin.x, y, box.vMin.z, 1.0f}, S_VECTOR4{box.vMin.x, y, box.vMax.z, 1.0f}};
  } else {
    vPlane = S_VECTOR4{1.0f, 0.0f, 0.0f, -box.vMax.x};
    edge = {S_VECTOR4{box.vMax.x, y, box.vMin.z, 1.0f}, S_VECTOR4{box.vMax.x, y, box.vMax.z, 1.0f}};
  }
  if (SweepVsWallEdge(s, vPlane, edge)) {
    s->byHit = 1;
    return true;
  }
  if (s->vDisplacement.z > 0.0f) {
    vPlane = S_VECTOR4{0.0f, 0.0f, -1.0f, box.vMin.z};
    edge = {S_VECTOR4{box.vMin.x, y, box.vMin.z, 1.0f}, S_VECTOR4{box.vMax.x, y, box.vMin.z, 1.0f}};
  } else {
    vPlane = S_VECTOR4{0.0f, 0.0f, 1.0f, -box.vMax.z};
    edge = {S_VECTOR4{box.vMin.x, y, box.vMax.z, 1.0f}, S_VECTOR4{box.vMax.x, y, box.vMax.z, 1.0f}};
  }
  if (SweepVsWallEdge(s, vPlane, edge)) {
    s->byHit = 1;
    return true;
  }
  return false;
}

// For a box from 0 to 10 the wall runs from (10, 0) to (0, 10) in x and z, with d = -7.07. The
// corner (10, 10) lies 7.07 in front and (0, 0) 7.07 behind. SweepVsDiagonalNXNZ uses the same
// edge with the front on the other side.
bool SweepVsDiagonalPXPZ(S_COLL_SWEEP* s, const S_COLL_BOX& b, S_COLL_EDGE* pScratch) {
  return DiagonalWall(s, S_VECTOR4{kHalfSqrt2, 0.0f, kHalfSqrt2, 0.0f}, S_VECTOR4{b.vMax.x, 0.0f, b.vMin.z, 0.0f},
                      S_VECTOR4{b.vMin.x, 0.0f, b.vMax.z, 0.0f}, pScratch);
}
bool SweepVsDiagonalNXNZ(S_COLL_SWEEP* s, const S_COLL_BOX& b, S_COLL_EDGE* pScratch) {
  return DiagonalWall(s, S_VECTOR4{-kHalfSqrt2, 0.0f, -kHalfSqrt2, 0.0f}, S_VECTOR4{b.vMax.x, 0.0f, b.vMin.z, 0.0f},
                      S_VECTOR4{b.vMin.x, 0.0f, b.vMax.z, 0.0f}, pScratch);
}
// The other diagonal, from the minimum to the maximum corner; the corner with minimum x and
// maximum z lies in front.
bool SweepVsDiagonalNXPZ(S_COLL_SWEEP* s, const S_COLL_BOX& b, S_COLL_EDGE* pScratch) {
  return DiagonalWall(s, S_VECTOR4{-kHalfSqrt2, 0.0f, kHalfSqrt2, 0.0f}, S_VECTOR4{b.vMax.x, 0.0f, b.vMax.z, 0.0f},
                      S_VECTOR4{b.vMin.x, 0.0f, b.vMin.z, 0.0f}, pScratch);
}
bool SweepVsDiagonalPXNZ(S_COLL_SWEEP* s, const S_COLL_BOX& b, S_COLL_EDGE* pScratch) {
  return DiagonalWall(s, S_VECTOR4{kHalfSqrt2, 0.0f, -kHalfSqrt2, 0.0f}, S_VECTOR4{b.vMax.x, 0.0f, b.vMax.z, 0.0f},
                      S_VECTOR4{b.vMin.x, 0.0f, b.vMin.z, 0.0f}, pScratch);
}

bool SweepVsWallTriangle(S_COLL_SWEEP* s, const S_VECTOR4& vPlane, const S_VECTOR4 (&t)[3]) {
  S_VECTOR4 vContact, vEnd;
  float dEnd;
  if (!PlaneContact(s, vPlane, true, &vContact, &vEnd, &dEnd)) return false;
  float fLow, fHigh;
  TriangleHeights(t, &fLow, &fHigh);
  // For a wall from y 0 to 200 only contacts from -90 to 190 count. A wall whose top is less than
  // 10 above the contact is passed over, and one whose bottom is more than 90 above it is passed
  // under.
  if (vContact.y < fLow - 90.0f || vContact.y > fHigh - 10.0f) return false;
  return EdgeResponse(s, vPlane, TriangleEdge(t), vContact, vEnd, dEnd);
}

// Answers a fall beside a wall by pushing out, not sliding: the centre must start 0 to 10 in front
// of the plane and end between the edge's ends. The displacement becomes one radius along the
// normal, so radius 20 and normal (1, 0, 0) give (20, 0, 0). vEnd, fLength and byBlocked stay as
// they were.
bool FallingSweepVsWallTriangle(S_COLL_SWEEP* s, const S_VECTOR4& vPlane, const S_VECTOR4 (&t)[3]) {
  const float d = Dot3(vPlane, s->vStart) + vPlane.w;
  if (!(d >= 0.0f && d <= 10.0f)) return false;
  float fLow, fHigh;
  TriangleHeights(t, &fLow, &fHigh);
  // The window of SweepVsWallTriangle, applied to the whole fall: its start must not be too low
  // nor its end too high.
  if (s->vStart.y < fLow - 90.0f || s->vEnd.y > fHigh - 10.0f) return false;
  const S_COLL_EDGE edge = TriangleEdge(t);
  const S_VECTOR4 u = Unit3(S_VECTOR4{edge.vB.x - edge.vA.x, 0.0f, edge.vB.z - edge.vA.z, 0.0f});
  const float a = DotXZ(u, Sub3(edge.vA, s->vEnd, 0.0f));
  const float b = DotXZ(u, Sub3(edge.vB, s->vEnd, 0.0f));
  if (!((a <= 0.0f && 0.0f <= b) || (b <= 0.0f && 0.0f <= a))) return false;
  const float r = s->fRadius;
  s->vDisplacement = S_VECTOR4{vPlane.x * r, vPlane.y * r, vPlane.z * r, vPlane.w * r + s->vStart.w};
  s->vDirection = Unit3(s->vDisplacement);
  s->vCurrent = s->vStart;
  s->vContactNormal = vPlane;
  return true;
}

bool SweepVsPieceBox(S_COLL_SWEEP* s, S_COLL_PIECE* pPiece) {
  // This is the only place where height is compared, as the cell box test looks at x and z alone.
  if (!Overlaps(pPiece->vWorldMin, pPiece->vWorldMax, s->vBoxMin, s->vBoxMax)) return false;
  return SweepVsCellBox(s, S_COLL_BOX{pPiece->vWorldMin, pPiece->vWorldMax});
}

bool SweepVsPieceMesh(S_COLL_SWEEP* s, S_COLL_PIECE* pPiece) {
  if (pPiece->pMesh == nullptr) return false;
  if (!Overlaps(pPiece->vWorldMin, pPiece->vWorldMax, s->vBoxMin, s->vBoxMax)) return false;
  // Must precede the change of frame. On a miss the saved world values come back exactly, without
  // the rounding of turning there and back; flags and lengths need no restoring, since no test
  // changed them.
  SaveCollSweep(s);
  S_VECTOR4 vPosition, vAngles;
  PieceFrame(pPiece, &vPosition, &vAngles);
  CollSweepToPieceLocal(s, vPosition, vAngles);
  if (MeshWalk(s, pPiece, false)) {
    CollSweepToWorld(s, vPosition, vAngles);
    return true;
  }
  RestoreCollSweep(s);
  // Set only after a real mesh test, not when the piece has no mesh or the boxes are apart.
  s->pLastMissed = pPiece;
  return false;
}

bool SweepTouchesPieceMesh(S_COLL_SWEEP* s, S_COLL_PIECE* pPiece) {
  if (pPiece->pMesh == nullptr) return false;
  if (!Overlaps(pPiece->vWorldMin, pPiece->vWorldMax, s->vBoxMin, s->vBoxMax)) return false;
  SaveCollSweep(s);
  S_VECTOR4 vPosition, vAngles;
  PieceFrame(pPiece, &vPosition, &vAngles);
  CollSweepToPieceLocal(s, vPosition, vAngles);
  // Flags and lengths a contact may change are kept too: the caller's sweep is unchanged.
  const uint8_t abyFlags[5] = {s->byHit, s->byBlocked, s->byCorner, s->byPushed, s->byFalling};
  const float fLength = s->fLength, fReach = s->fReach;
  // A contact changes the sweep even in this mode, which is why everything is put back whatever
  // the result. The slot in saved is still overwritten, and pLastMissed is not updated.
  const bool bTouched = MeshWalk(s, pPiece, true);
  RestoreCollSweep(s);
  s->byHit = abyFlags[0], s->byBlocked = abyFlags[1], s->byCorner = abyFlags[2], s->byPushed = abyFlags[3];
  s->byFalling = abyFlags[4];
  s->fLength = fLength, s->fReach = fReach;
  return bTouched;
}

// Treats the piece as a line through the middle of its world box: a box from x 40 to 60 is met at
// x 50, with only the sphere's radius counting. The box, widened by that radius on x and z, serves
// just to rule out distant pieces and other heights.
bool SweepVsPiecePole(S_COLL_SWEEP* s, S_COLL_PIECE* pPiece) {
  const S_VECTOR4 vMin{pPiece->vWorldMin.x - s->fRadius, pPiece->vWorldMin.y, pPiece->vWorldMin.z - s->fRadius, 0.0f};
  const S_VECTOR4 vMax{pPiece->vWorldMax.x + s->fRadius, pPiece->vWorldMax.y, pPiece->vWorldMax.z + s->fRadius, 0.0f};
  if (!Overlaps(vMin, vMax, s->vBoxMin, s->vBoxMax)) return false;
  const S_VECTOR4 vCentre{(pPiece->vWorldMin.x + pPiece->vWorldMax.x) * 0.5f, (pPiece->vWorldMin.y + pPiece->vWorldMax.y) * 0.5f,
                          (pPiece->vWorldMin.z + pPiece->vWorldMax.z) * 0.5f, 1.0f};
  return SweepVsVerticalLine(s, vCentre);
}
