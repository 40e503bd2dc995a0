// Collision shapes bound to a cloth simulation: per-frame preparation, swept contacts
// per sub-step and the push-out at reset.
#include "engine/scene/cloth/cloth_collision.h"

#include <cmath>
#include <cstring>

#include "engine/system/math_values.h"
#include "engine/scene/cloth/cloth_object.h"
#include "engine/scene/model_attachment.h"
#include "engine/scene/model/model_data.h"

namespace zeb2 {

namespace {

// A point (w forced to 1) through a matrix.
S_VECTOR4 TransformPoint(const S_MATRIX44& m, const S_VECTOR4& p) {
  // The input's w is ignored, so contact points and particles may be passed whatever they keep
  // there.
  const S_VECTOR4 q = {p.x, p.y, p.z, 1.0f};
  S_VECTOR4 out;
  Vec4Transform(&out, &m, &q);
  out.w = 1.0f;
  return out;
}

S_VECTOR4 TransformDirection(const S_MATRIX44& m, const S_VECTOR4& d) {
  const S_VECTOR4 q = {d.x, d.y, d.z, 0.0f};
  S_VECTOR4 out;
  Vec4TransformNormal(&out, &m, &q);
  out.w = 0.0f;
  return out;
}

// The transposed inverse keeps normals perpendicular under uneven scale: with x scaled by 2,
// normal (1, 1, 0) becomes (0.5, 1, 0), still square to the tangent (1, -1, 0), which becomes (2,
// -1, 0). The result is not unit length, so CollidePoint normalizes it.
S_MATRIX44 NormalMatrixOf(const S_MATRIX44& inverse) {
  S_MATRIX44 out;
  Matrix44TransposeRotation(&out, &inverse);
  return out;
}

// Rows 0 to 2 made orthonormal (Gram-Schmidt from row 0).
void OrthonormalizeRows(S_MATRIX44* pM) {
  float* m = pM->m;
  S_VECTOR4 x = {m[0], m[1], m[2], 0};
  S_VECTOR4 y = {m[4], m[5], m[6], 0};
  const float lx = Length3(x);
  x = lx > 1e-12f ? Scale(x, 1.0f / lx) : S_VECTOR4{1, 0, 0, 0};
  y = Sub(y, Scale(x, Dot3(x, y)));
  const float ly = Length3(y);
  if (ly > 1e-12f) {
    y = Scale(y, 1.0f / ly);
  } else {
    // Row 1 vanished or was parallel to row 0. The 0.9 limit picks an axis that is not close to x,
    // so the length divided by below stays well above zero.
    y = std::fabs(x.x) < 0.9f ? S_VECTOR4{1, 0, 0, 0} : S_VECTOR4{0, 1, 0, 0};
    y = Sub(y, Scale(x, Dot3(x, y)));
    y = Scale(y, 1.0f / Length3(y));
  }
  S_VECTOR4 z;
  // Row 2 is rebuilt from the other two and its old content is dropped, so a mirrored or flattened
  // input still gives a proper rotation.
  Vec3Cross(&z, &x, &y);
  const float r[12] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0};
  std::memcpy(m, r, sizeof(r));
}

// The rotation of one sub-step: R's rotation part to the power 1/n.
S_MATRIX44 StepRotation(const S_MATRIX44& r, uint32_t n) {
  // The input may carry translation and a change of scale between the two poses. Both must go
  // before the quaternion conversion, which needs a pure rotation.
  S_MATRIX44 rot = r;
  rot.m[12] = rot.m[13] = rot.m[14] = 0.0f;
  rot.m[3] = rot.m[7] = rot.m[11] = 0.0f;
  rot.m[15] = 1.0f;
  OrthonormalizeRows(&rot);
  S_QUATERNION q;
  QuaternionFromMatrix(&q, &rot);
  // The shorter way round.
  if (q.w < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
  const float fXyzSq = q.x * q.x + q.y * q.y + q.z * q.z;
  // Here the half angle's sine is at most 0.001, a turn of about 0.002 radians. It is dropped for
  // the steps in between; the last sub-step takes the final pose and so catches up.
  if (fXyzSq <= 1e-6f) return kIdentity;
  if (n == 2) {
    // Half-angle formulas avoid the trigonometry for two steps. A 90° turn has w = 0.7071, which
    // gives w = 0.9239 and k = 0.5412, the quaternion of a 45° turn.
    float w = std::sqrt((q.w + 1.0f) * 0.5f);
    float k;
    if (w <= 1e-6f) {
      w = 0.7071f;
      k = 0.7071f;
    } else {
      k = 0.5f / w;
    }
    q = {q.x * k, q.y * k, q.z * k, w};
  } else {
    const float fXyz = std::sqrt(fXyzSq);
    if (fXyz >= 1.1920929e-05f) {
      // atan2 gives half the rotation angle. For 90° in 3 steps that is 45° / 3 = 15°, the half
      // angle of a 30° step.
      const float fHalf = std::atan2(fXyz, q.w) / static_cast<float>(n);
      const float s = std::sin(fHalf) / fXyz;
      q = {q.x * s, q.y * s, q.z * s, std::cos(fHalf)};
    }
  }
  S_MATRIX44 out;
  QuatToMatrix(&out, &q);
  return out;
}

// Where a swept test met a shape, in the shape's unit space.
struct S_HIT {
  S_VECTOR4 vPoint;   // on the unit shape's surface
  S_VECTOR4 vNormal;  // outward unit-space normal there
  // Fraction of the sub-step's move at which the contact happens: 0 at the start, 1 at the end.
  float fT;
};

// Depth measure: inside below 1 for the ellipsoid and the cylinder, below 0 for the
// half-space; contacts are taken when the end is at most at the surface.
float Depth(uint32_t dwType, const S_VECTOR4& u) {
  switch (dwType) {
    case kClothShapeEllipsoid:
      return Dot3(u, u);
    case kClothShapeCylinder:
      // The axis runs along x. Both terms are squared, so the larger one tells which surface is
      // nearer: (0.5, 0.6, 0) gives 0.36 from the side, while (0.5, 1.2, 0) gives 1.44 and is
      // outside although it lies between the caps.
      return std::fmax(u.y * u.y + u.z * u.z, u.x * u.x);
    default:
      return u.z;
  }
}

float SurfaceDepth(uint32_t dwType) { return dwType == kClothShapeHalfSpace ? 0.0f : 1.0f; }

// The nearest surface point and normal for a point at or inside the unit shape.
S_HIT ProjectToSurface(uint32_t dwType, const S_VECTOR4& u, float fT) {
  S_HIT h;
  h.fT = fT;
  if (dwType == kClothShapeEllipsoid) {
    const float l = Length3(u);
    h.vNormal = l > 1e-12f ? S_VECTOR4{u.x / l, u.y / l, u.z / l, 0} : S_VECTOR4{0, 0, 1, 0};
    h.vPoint = {h.vNormal.x, h.vNormal.y, h.vNormal.z, 1};
  } else if (dwType == kClothShapeCylinder) {
    const float r2 = u.y * u.y + u.z * u.z;
    // The same comparison as in Depth picks side or cap. (0.5, 0.6, 0) goes to (0.5, 1, 0) on the
    // side, (-0.8, 0.3, 0) to (-1, 0.3, 0) on the cap.
    if (r2 >= u.x * u.x) {
      const float r = std::sqrt(r2);
      h.vNormal = r > 1e-12f ? S_VECTOR4{0, u.y / r, u.z / r, 0} : S_VECTOR4{0, 1, 0, 0};
      h.vPoint = {std::fmin(1.0f, std::fmax(-1.0f, u.x)), h.vNormal.y, h.vNormal.z, 1};
    } else {
      const float sx = u.x < 0.0f ? -1.0f : 1.0f;
      h.vNormal = {sx, 0, 0, 0};
      // CollidePoint also passes starts outside the shape when no entry was found, so the point is
      // pulled back to the cap's rim here, as x is clamped to the caps above.
      const float k = r2 > 1.0f ? 1.0f / std::sqrt(r2) : 1.0f;
      h.vPoint = {sx, u.y * k, u.z * k, 1};
    }
  } else {
    h.vNormal = {0, 0, 1, 0};
    h.vPoint = {u.x, u.y, 0, 1};
  }
  return h;
}

// Entry of the move u0 → u0 + t·δ into the shape, for a start outside it. False when
// no entry time can be found; the caller then takes the start's surface point.
bool EntryTime(uint32_t dwType, const S_VECTOR4& u0, const S_VECTOR4& d, float* pfT, S_HIT* pHit) {
  if (dwType == kClothShapeEllipsoid) {
    const float a = Dot3(d, d);
    const float b = Dot3(d, u0);
    const float q0 = Dot3(u0, u0);
    const float disc = a * (1.0f - q0) + b * b;
    // The entry is the smaller root of |u0 + t·d|² = 1. From (0, 0, 2) with d = (0, 0, -4): a =
    // 16, b = -8, disc = 16, t = (8 - 4) / 16 = 0.25, at z = 1. A negative disc means the line
    // misses; a tiny a means there is hardly any move to solve for.
    if (a < 1e-6f || disc < 0.0f) return false;
    *pfT = (-b - std::sqrt(disc)) / a;
    *pHit = ProjectToSurface(dwType, Add(u0, Scale(d, *pfT)), *pfT);
    return true;
  }
  if (dwType == kClothShapeCylinder) {
    // Inside is the intersection of the radial region and the axial slab: the entry is
    // the later of the two entries.
    float tRadial = 0.0f;
    // A time left at 0 means the start is already within that region. From (2, 2, 0) with d = (-4,
    // -2, 0) the axial entry is 0.25 and the radial 0.5, so the hit is at 0.5 on the side, at (0,
    // 1, 0).
    float tAxial = 0.0f;
    const float r0 = u0.y * u0.y + u0.z * u0.z;
    if (r0 > 1.0f) {
      const float a = d.y * d.y + d.z * d.z;
      const float b = d.y * u0.y + d.z * u0.z;
      const float disc = a * (1.0f - r0) + b * b;
      if (a < 1e-6f || disc < 0.0f) return false;
      tRadial = (-b - std::sqrt(disc)) / a;
    }
    if (std::fabs(u0.x) > 1.0f) {
      if (std::fabs(d.x) < 1e-6f) return false;
      const float fEnd = u0.x < 0.0f ? -1.0f : 1.0f;
      tAxial = (fEnd - u0.x) / d.x;
    }
    const float t = std::fmax(tRadial, tAxial);
    const S_VECTOR4 p = Add(u0, Scale(d, t));
    *pfT = t;
    // The boundary crossed last is the one that was hit, so it decides between cap normal and side
    // normal.
    if (tAxial > tRadial) {
      const float sx = u0.x < 0.0f ? -1.0f : 1.0f;
      const float r2 = p.y * p.y + p.z * p.z;
      const float k = r2 > 1.0f ? 1.0f / std::sqrt(r2) : 1.0f;
      *pHit = {{sx, p.y * k, p.z * k, 1}, {sx, 0, 0, 0}, t};
    } else {
      const float r = std::sqrt(p.y * p.y + p.z * p.z);
      const S_VECTOR4 n = r > 1e-12f ? S_VECTOR4{0, p.y / r, p.z / r, 0} : S_VECTOR4{0, 1, 0, 0};
      *pHit = {{std::fmin(1.0f, std::fmax(-1.0f, p.x)), n.y, n.z, 1}, n, t};
    }
    return true;
  }
  // Half-space: a start above the plane moving down into it.
  if (!(u0.z > 0.0f) || !(d.z < -1e-6f)) return false;
  const float t = -u0.z / d.z;
  *pfT = t;
  const S_VECTOR4 p = Add(u0, Scale(d, t));
  *pHit = {{p.x, p.y, 0, 1}, {0, 0, 1, 0}, t};
  return true;
}

}  // namespace

// --- preparation -------------------------------------------------------------------------------------

void PrepareCollisionShapes(CClothBaseObject* pObject, uint32_t dwCount, S_CLOTH_PREPARED_SHAPE* pPrepared,
                            float /*fFrameTime*/, uint32_t dwSubSteps, const S_CLOTH_INPUT* pInput) {
  S_CLOTH_COLLISION_BINDING* pBindings = pObject->GetCollisionBindings();
  const S_MATRIX44& rootInverse = pObject->GetRootInverse();
  if (dwCount > pObject->GetCollisionBindingCount()) dwCount = pObject->GetCollisionBindingCount();
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_CLOTH_COLLISION_BINDING& b = pBindings[i];
    S_CLOTH_PREPARED_SHAPE& p = pPrepared[i];
    // This frame's pose: the shape through its node's current matrix into root space.
    S_MATRIX44 shapeInWorld = b.pShape->matrix;
    const S_MATRIX44* pNode =
        pInput != nullptr && pInput->ppBindingMatrices != nullptr ? pInput->ppBindingMatrices[i] : nullptr;
    // A matrix supplied with the input takes precedence over the node of the bound source. With
    // neither, the shape's own matrix is used as the world pose.
    if (pNode != nullptr) {
      shapeInWorld = Then(b.pShape->matrix, *pNode);
    } else if (b.pSource != nullptr) {
      b.pSource->MultiplyNodeMatrix(b.pShape->dwNode, &shapeInWorld, &b.pShape->matrix);
    }
    S_MATRIX44 newPose = Then(shapeInWorld, rootInverse);
    if (b.pShape->dwType == kClothShapeHalfSpace) OrthonormalizePlane(&newPose);

    // Last frame's pose has to be copied before shapeMatrix is overwritten at the end of the loop.
    const S_MATRIX44 oldPose = b.shapeMatrix;
    const S_MATRIX44 oldInverse = InverseOrIdentity(oldPose);
    p.dwRemaining = dwSubSteps;
    p.dwHalf = 0;
    p.dwType = b.pShape->dwType;
    // An inactive binding is still prepared and its shapeMatrix updated, so once it is active
    // again its move starts from the previous frame's pose and not from an outdated one.
    p.fEnable = b.dwActive != 0 ? 1.0f : -1.0f;
    // Both halves start at the old pose, so the first advance leaves it in one half as the
    // sub-step's start and writes the new pose to the other.
    p.aPose[0] = p.aPose[1] = oldPose;
    p.aInverse[0] = p.aInverse[1] = oldInverse;
    p.normalMatrix = NormalMatrixOf(oldInverse);
    p.finalPose = newPose;
    // Takes the old pose to the new one in root space; only its rotation is used, as the
    // translation is stepped separately.
    const S_MATRIX44 r = Then(oldInverse, newPose);
    const float n = static_cast<float>(dwSubSteps > 0 ? dwSubSteps : 1);
    if (dwSubSteps < 2) {
      p.stepRotation = r;
      p.stepRotation.m[12] = p.stepRotation.m[13] = p.stepRotation.m[14] = 0.0f;
    } else {
      p.stepRotation = StepRotation(r, dwSubSteps);
    }
    p.vStepTranslation = {(newPose.m[12] - oldPose.m[12]) / n, (newPose.m[13] - oldPose.m[13]) / n,
                          (newPose.m[14] - oldPose.m[14]) / n, 0.0f};
    b.shapeMatrix = newPose;
  }
}

void AdvanceCollisionShape(S_CLOTH_PREPARED_SHAPE* pShape) {
  // The two halves swap roles on each advance. The former current pose stays in place as the
  // sub-step's start, which CollidePoint reads through dwHalf ^ 1.
  const uint32_t dwNext = pShape->dwHalf ^ 1u;
  const S_MATRIX44& current = pShape->aPose[pShape->dwHalf];
  S_MATRIX44& next = pShape->aPose[dwNext];
  // The last sub-step copies the final pose, which removes rounding drift and brings in what the
  // step rotation leaves out, such as a change of scale. Further advances keep the shape there
  // without motion.
  if (pShape->dwRemaining <= 1) {
    next = pShape->finalPose;
  } else {
    Matrix44MultiplyAffine(&next, &pShape->stepRotation, &current);
    next.m[3] = next.m[7] = next.m[11] = 0.0f;
    // The product's translation is replaced, so the shape turns about its own origin while that
    // origin moves in a straight line, and not about the root's origin.
    next.m[12] = current.m[12] + pShape->vStepTranslation.x;
    next.m[13] = current.m[13] + pShape->vStepTranslation.y;
    next.m[14] = current.m[14] + pShape->vStepTranslation.z;
    next.m[15] = 1.0f;
  }
  pShape->aInverse[dwNext] = InverseOrIdentity(next);
  pShape->normalMatrix = NormalMatrixOf(pShape->aInverse[dwNext]);
  pShape->dwHalf = dwNext;
  // Stops at 0, since the unsigned counter would wrap and restart the stepping.
  if (pShape->dwRemaining > 0) --pShape->dwRemaining;
}

// --- contacts ------------------------------------------------------------------------------------------------

void CollidePoint(const S_CLOTH_PREPARED_SHAPE& shape, const S_VECTOR4& p0, const S_VECTOR4& p1, float fGlide,
                  S_CLOTH_CONTACT* pContact) {
  const uint32_t dwType = shape.dwType;
  if (dwType != kClothShapeEllipsoid && dwType != kClothShapeCylinder && dwType != kClothShapeHalfSpace) return;
  const uint32_t c = shape.dwHalf;
  const S_MATRIX44& curPose = shape.aPose[c];
  const S_MATRIX44& curInverse = shape.aInverse[c];
  const S_MATRIX44& prevPose = shape.aPose[c ^ 1u];
  const S_MATRIX44& prevInverse = shape.aInverse[c ^ 1u];
  const bool bEarlier = pContact->vPoint.w != 0.0f;
  const float fSurface = SurfaceDepth(dwType);

  // The end in this shape's unit space, or an earlier contact's point when that lies
  // deeper in this shape than the end.
  S_VECTOR4 u1 = TransformPoint(curInverse, p1);
  float f = 1.0f;
  float q1 = Depth(dwType, u1);
  if (bEarlier) {
    const S_VECTOR4 uc = TransformPoint(curInverse, pContact->vPoint);
    const float qc = Depth(dwType, uc);
    // If the particle's own end is deeper, the sweep follows the original move and must beat the
    // earlier contact's time f. Otherwise the earlier contact put the particle into this shape, so
    // the sweep runs to that contact's point and f stays 1.
    if (q1 <= qc) {
      f = pContact->vNormal.w;
    } else {
      u1 = uc;
      q1 = qc;
    }
  }
  // Written as a negation so that a NaN depth also leaves without a contact.
  if (!(q1 <= fSurface)) return;

  // The start goes through the pose at the sub-step's start and the end through the pose at its
  // end. Their difference is thus the move relative to the shape, and a resting particle is hit
  // when the shape moves over it.
  const S_VECTOR4 u0 = TransformPoint(prevInverse, p0);
  const float q0 = Depth(dwType, u0);
  S_HIT hit;
  if (q0 >= q1 || f >= 1.0f) {
    const S_VECTOR4 d = Sub(u1, u0);
    float t = 0.0f;
    if (q0 <= fSurface || !EntryTime(dwType, u0, d, &t, &hit)) {
      // Started inside (or no entry found): back onto the surface where it started.
      hit = ProjectToSurface(dwType, u0, 0.0f);
    } else {
      // The hit must come before the time limit: with an earlier contact at 0.4, an entry at 0.6
      // is ignored and that contact stays.
      if (!(t < f)) return;
      if (t < 0.0f) t = 0.0f;
      hit.fT = t;
    }
  } else {
    // The particle is on its way out of this shape and already has a contact. It is put on the
    // surface at its end position with time 1, which leaves no remaining time to glide.
    hit = ProjectToSurface(dwType, u1, 1.0f);
  }

  // The surface point at both ends of the sub-step and the surface's own move.
  const S_VECTOR4 sOld = TransformPoint(prevPose, hit.vPoint);
  const S_VECTOR4 sNew = TransformPoint(curPose, hit.vPoint);
  const S_VECTOR4 m = Sub(sNew, sOld);
  // The particle's move as seen from the moving surface.
  S_VECTOR4 r = Sub(Sub(p1, p0), m);
  r.w = 0.0f;
  S_VECTOR4 n = TransformDirection(shape.normalMatrix, hit.vNormal);
  const float fNLen = Length3(n);
  n = fNLen > 1e-12f ? Scale(n, 1.0f / fNLen) : S_VECTOR4{0, 0, 0, 0};
  // Positive when the particle moves into the surface. Adding n·a to r below removes the part
  // along the normal and leaves the tangential part.
  const float a = -Dot3(r, n);
  float fKeep = fGlide;
  // The threshold also keeps Length3(r) away from zero in the division.
  if (a > 0.001f) {
    // A head-on approach slides less.
    const float cosine = a / Length3(r);
    // For n = (0, 0, 1) and r = (3, 0, -4), a is 4 and the cosine 0.8, so 0.36 · fGlide of the
    // tangential move (3, 0, 0) is kept.
    fKeep = fGlide * std::fmax(0.0f, 1.0f - cosine * cosine);
  }
  S_VECTOR4 D = Add(m, Scale(Add(r, Scale(n, a)), fKeep));
  D.w = 0.0f;

  // Only the time left after the contact is spent gliding: a hit at 0.25 applies 0.75 of D.
  float g = 1.0f - hit.fT;
  if (bEarlier) {
    const S_VECTOR4& en = pContact->vNormal;
    // k is how far a full D would go against the earlier contact's normal, and w the height of the
    // new point above that contact's plane. With w = 0.1, k = 0.4 and g = 0.5 the glide would sink
    // 0.2, so g is cut to 0.25 and ends on the plane.
    const float k = -Dot3(en, D);
    if (k > 1e-6f) {
      const float w = Dot3(en, Sub(sNew, pContact->vPoint));
      if (w < g * k) g = std::fmax(w, 0.0f) / k;
    }
  }
  // The earlier contact's normal and point are needed up to here, so they are overwritten only
  // now. The time in w becomes the limit f for the next shape.
  pContact->vNormal = {n.x, n.y, n.z, hit.fT};
  pContact->vMove = D;
  pContact->vPoint = Add(sNew, Scale(D, g));
  pContact->vPoint.w = 1.0f;
}

void CollideParticles(uint32_t dwFirst, uint32_t dwLast, S_VECTOR4* pStart, S_VECTOR4* pEnd, uint32_t dwShapeCount,
                      S_CLOTH_PREPARED_SHAPE* pPrepared, float fGlide, S_CLOTH_CONTACT* pContacts) {
  for (uint32_t i = dwFirst; i < dwLast; ++i) pContacts[i] = S_CLOTH_CONTACT{};
  // Each call advances every enabled shape once, so one call has to cover all particles of a
  // sub-step; a second call on the same shapes would already move them to the next one.
  for (uint32_t s = 0; s < dwShapeCount; ++s) {
    S_CLOTH_PREPARED_SHAPE& shape = pPrepared[s];
    if (shape.fEnable < 0.0f) continue;
    AdvanceCollisionShape(&shape);
    for (uint32_t i = dwFirst; i < dwLast; ++i) CollidePoint(shape, pStart[i], pEnd[i], fGlide, &pContacts[i]);
  }
  // Written back only after all shapes, so that each shape sweeps the particle's original move.
  for (uint32_t i = dwFirst; i < dwLast; ++i) {
    const S_CLOTH_CONTACT& c = pContacts[i];
    if (c.vPoint.w == 0.0f) continue;
    pStart[i] = Sub(c.vPoint, c.vMove);
    pStart[i].w = 1.0f;
    pEnd[i] = c.vPoint;
    pEnd[i].w = 1.0f;
  }
}

// --- push-out ------------------------------------------------------------------------------------------------

void PushOutParticles(uint32_t dwFirst, uint32_t dwLast, S_VECTOR4* pPositions, const S_VECTOR4* pDirections,
                      uint32_t dwShapeCount, const S_CLOTH_PREPARED_SHAPE* pPrepared) {
  for (uint32_t s = 0; s < dwShapeCount; ++s) {
    const S_CLOTH_PREPARED_SHAPE& shape = pPrepared[s];
    if (shape.fEnable < 0.0f) continue;
    // Uses the frame's final pose, so it works right after PrepareCollisionShapes without any
    // advance.
    const S_MATRIX44 inverse = InverseOrIdentity(shape.finalPose);
    for (uint32_t i = dwFirst; i < dwLast; ++i) {
      S_VECTOR4 u = TransformPoint(inverse, pPositions[i]);
      S_VECTOR4 e = TransformDirection(inverse, pDirections[i]);
      bool bMoved = false;
      if (shape.dwType == kClothShapeEllipsoid) {
        const float uu = Dot3(u, u);
        const float ee = Dot3(e, e);
        if (uu < 1.0f && ee > 1e-6f) {
          const float eu = Dot3(e, u);
          // Positive root of |u + t·e| = 1. For u = (0, 0, 0.5) and e = (0, 0, 2): ee = 4, eu = 1,
          // t = (2 - 1) / 4 = 0.25, ending at z = 1. The direction need not be unit length, but a
          // near-zero one leaves the particle where it is.
          const float t = (std::sqrt(eu * eu + ee * (1.0f - uu)) - eu) / ee;
          if (t > 0.0f) {
            u = Add(u, Scale(e, t));
            bMoved = true;
          }
        }
      } else if (shape.dwType == kClothShapeCylinder) {
        if (u.x > -1.0f && u.x < 1.0f) {
          const float uu = u.y * u.y + u.z * u.z;
          const float ee = e.y * e.y + e.z * e.z;
          const float eu = e.y * u.y + e.z * u.z;
          // A point outside the radius also counts if the line along its direction cuts a half
          // chord longer than 0.5 from the unit circle. With the cylinder ahead it is carried
          // through to the far side: y = -2 with e = (0, 1, 0) gives t = 3 and y = 1.
          if (ee > 1e-6f && (uu < 1.0f || 0.25f * ee < (1.0f - uu) * ee + eu * eu)) {
            const float disc = eu * eu + ee * (1.0f - uu);
            const float t = disc >= 0.0f ? (std::sqrt(disc) - eu) / ee : 0.0f;
            if (t > 0.0f) {
              u = Add(u, Scale(e, t));
              bMoved = true;
              // The way to the side wall led past a cap, so the point goes back along the same
              // direction to the cap's plane.
              if ((u.x > 1.0f || u.x < -1.0f) && std::fabs(e.x) > 1e-12f) {
                const float fEnd = u.x > 1.0f ? 1.0f : -1.0f;
                u = Add(u, Scale(e, (fEnd - u.x) / e.x));
              }
            }
          }
        }
      } else if (shape.dwType == kClothShapeHalfSpace) {
        if (u.z < 0.0f) {
          // Limits on e.z: steeply downward directions are reversed, shallow ones are tilted up to
          // 45° with their horizontal heading kept, and steep upward ones stay as they are. This
          // reads as an angle only for a unit-length e.
          constexpr float kCos45 = 0.7071f;
          if (e.z < -kCos45) {
            e = Scale(e, -1.0f);
          } else if (e.z < kCos45) {
            const float fXy = e.x * e.x + e.y * e.y;
            if (fXy < 1e-12f) {
              e = {0, 0, 1, 0};
            } else {
              // A downward direction first carries the point on along itself. For u = (0, 0, -1)
              // and e = (0.8, 0, -0.6) it moves to (0.75, 0, -1.5625), then leaves at 45° and
              // surfaces at x = 2.3125.
              if (e.z < 0.0f) u = Add(u, Scale(e, e.z * u.z / fXy));
              const float k = std::sqrt((1.0f - kCos45 * kCos45) / fXy);
              e = {e.x * k, e.y * k, kCos45, 0};
            }
          }
          // Each branch above leaves e.z at 0.7071 or more, so the division is well defined and
          // the point rises to the plane.
          u = Sub(u, Scale(e, u.z / e.z));
          u.z = 0.0f;
          bMoved = true;
        }
      }
      // Written back at once, so the next shape starts from the position this one left.
      if (bMoved) pPositions[i] = TransformPoint(shape.finalPose, u);
    }
  }
}

}  // namespace zeb2
