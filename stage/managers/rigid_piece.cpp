/*
 * Simulates one debris box as a rigid body in steps of a sixtieth of a second. RigidPieceStep
 * places the eight corners, resolves those that touch the ground and then integrates forces,
 * position and spin. Velocity and load live in world space, while spin and torque live in body
 * space, so the code keeps converting between them with the orientation. RigidPieceIntegrate ends
 * by refreshing the derived values (local velocity, world spin, world inverse inertia, speed) that
 * the next contact and load passes read.
 */
#include "stage/managers/rigid_piece.h"

#include <algorithm>
#include <cmath>

#include "view/terrain/landscape.h"

using namespace rigid_piece;

namespace {

S_VECTOR4 Add(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }
S_VECTOR4 Sub(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w}; }
S_VECTOR4 Scale(const S_VECTOR4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w}; }
float Dot(const S_VECTOR4& a, const S_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const S_VECTOR4& a) { return std::sqrt(Dot(a, a)); }
S_VECTOR4 Cross(const S_VECTOR4& a, const S_VECTOR4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// Row vector (all four components) times matrix.
S_VECTOR4 RowTimes(const S_VECTOR4& v, const S_MATRIX44& m) {
  const float a[4] = {v.x, v.y, v.z, v.w};
  float r[4] = {};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) r[j] += a[i] * m.m[i * 4 + j];
  return {r[0], r[1], r[2], r[3]};
}

// a * b as plain matrices.
S_MATRIX44 Product(const S_MATRIX44& a, const S_MATRIX44& b) {
  S_MATRIX44 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i * 4 + j] += a.m[i * 4 + k] * b.m[k * 4 + j];
  return r;
}

S_QUATERNION Conjugate(const S_QUATERNION& q) { return {-q.x, -q.y, -q.z, q.w}; }

// a * (v, 0) * b, w of v copied: a rotation when b is a's conjugate.
S_VECTOR4 Sandwich(const S_QUATERNION& a, const S_VECTOR4& v, const S_QUATERNION& b) {
  const S_QUATERNION p{v.x, v.y, v.z, 0.0f};
  S_QUATERNION t, r;
  QuatMultiply(&t, &a, &p);
  QuatMultiply(&r, &t, &b);
  return {r.x, r.y, r.z, v.w};
}

// The inverse inertia in world space: R^T * invInertia * R with R the orientation's
// row-vector matrix, so that a world row vector goes to body space, through the body
// inverse inertia and back.
void RebuildWorldInvInertia(S_RIGID_PIECE* p) {
  S_MATRIX44 r, rt;
  QuatToMatrix(&r, &p->qOrientation);
  Matrix44Transpose(&rt, &r);
  p->mWorldInvInertia = Product(Product(rt, p->mInvInertia), r);
}

float LimitTorque(float f) { return std::clamp(f, -kTorqueLimit, kTorqueLimit); }

}  // namespace

void RigidPieceInit(S_RIGID_PIECE* p, const S_VECTOR4& vPosition, const S_VECTOR4& vBoxMin, const S_VECTOR4& vBoxMax,
                    const S_VECTOR4& vVelocity, const S_VECTOR4& vAngles) {
  *p = S_RIGID_PIECE{};
  p->vCentre = Scale(vPosition, kWorldToPhysics);
  p->vVelocity = vVelocity;
  p->vAngles = vAngles;
  QuatFromAngles(&p->qOrientation, &vAngles);
  p->qConjugate = Conjugate(p->qOrientation);

  float afMin[3] = {vBoxMin.x * kWorldToPhysics, vBoxMin.y * kWorldToPhysics, vBoxMin.z * kWorldToPhysics};
  float afMax[3] = {vBoxMax.x * kWorldToPhysics, vBoxMax.y * kWorldToPhysics, vBoxMax.z * kWorldToPhysics};
  // A flat box would have no volume, and so no mass to divide by. An edge of 0 becomes 0.1 and one
  // of 0.05 becomes 0.15, grown on the maximum side.
  for (int a = 0; a < 3; ++a)
    if (afMax[a] - afMin[a] < kMinEdge) afMax[a] += kMinEdge;
  const float dx = afMax[0] - afMin[0], dy = afMax[1] - afMin[1], dz = afMax[2] - afMin[2];

  p->fMass = dx * kDensity * dy * dz;
  p->mInertia = S_MATRIX44{};
  // The fourth diagonal element is 1 so that the 4x4 matrix can be inverted.
  p->mInertia.m[15] = 1.0f;
  // The factor is twice that of a uniform solid box: a box of edge 1 weighs 1000 and gets 333.3
  // per axis.
  p->mInertia.m[0] = 2.0f * p->fMass * (dy * dy + dz * dz) / 12.0f;
  p->mInertia.m[5] = 2.0f * p->fMass * (dx * dx + dz * dz) / 12.0f;
  p->mInertia.m[10] = 2.0f * p->fMass * (dx * dx + dy * dy) / 12.0f;
  Matrix44Inverse(&p->mInvInertia, &p->mInertia);
  p->fRadius = 0.5f * std::max({dx, dy, dz});
  RebuildWorldInvInertia(p);

  // Bit 0 of k picks x, bit 1 z and bit 2 y, so corners 0 to 3 are the bottom face; corner 5 is
  // maximum x, maximum y, minimum z.
  for (int k = 0; k < 8; ++k) {
    p->avLocalCorners[k] = {(k & 1) ? afMax[0] : afMin[0], (k & 4) ? afMax[1] : afMin[1],
                            (k & 2) ? afMax[2] : afMin[2], 1.0f};
  }
}

void RigidPieceUpdateCorners(S_RIGID_PIECE* p) {
  for (int k = 0; k < 8; ++k) {
    const S_VECTOR4 v = Sandwich(p->qOrientation, p->avLocalCorners[k], Conjugate(p->qOrientation));
    p->avWorldCorners[k] = Add(v, p->vCentre);
    p->avWorldCorners[k].w = p->avLocalCorners[k].w;
  }
}

// The point moves with the centre's velocity plus the spin's share, and the part of that along n
// tells whether it is leaving the ground. If it is, nothing changes and the result just says
// whether it is slow enough to count toward rest.
int32_t RigidPieceImpulse(S_RIGID_PIECE* p, const S_VECTOR4& vPoint, const S_VECTOR4& n) {
  const S_VECTOR4 r = Sub(vPoint, p->vCentre);
  const S_VECTOR4 vp = Add(p->vVelocity, Cross(p->vWorldSpin, r));
  const float vn = Dot(n, vp);
  if (vn > 0.0f) return Length(vp) < kRestSpeed ? kRigidSeparatingSlow : kRigidSeparatingFast;

  S_VECTOR4 a = Cross(r, n);
  a.w = 0.0f;
  const S_VECTOR4 b = RowTimes(a, p->mWorldInvInertia);
  const float fInvMass = 1.0f / p->fMass;
  // kRestitution is negative, so an approach (vn below 0) gives a positive j along n. For mass
  // 1000, vn -2 and a hit in line with the centre, j is 2.02 / 0.001 = 2020, which changes the
  // speed by 2.02 and leaves 0.02 outward. A hit off that line adds a spin term to the divisor and
  // gets a smaller j.
  const float j = vn * kRestitution / (Dot(n, Cross(b, r)) + fInvMass);

  // The double cross product leaves the part of vp that lies in the contact plane, the sliding
  // direction.
  S_VECTOR4 t = Cross(Cross(n, vp), n);
  NormaliseOrZero(&t);
  float f = vn == 0.0f ? 0.0f : Dot(vp, Cross(p->vWorldSpin, r)) * j / vn;
  const float fLimit = kFrictionLimit * std::fabs(j);
  if (std::fabs(f) > fLimit) f = std::copysign(fLimit, f);

  const S_VECTOR4 J = Add(Scale(t, f), Scale(n, j));
  p->vVelocity = Add(p->vVelocity, Scale(J, fInvMass));
  p->vLocalVelocity = Sandwich(p->qConjugate, p->vVelocity, p->qOrientation);

  // The moment goes to body space because vSpin and mInvInertia are kept there; vWorldSpin follows
  // in RigidPieceIntegrate.
  const S_VECTOR4 vBodyImpulse = Sandwich(p->qConjugate, Cross(r, J), p->qOrientation);
  const S_VECTOR4 dSpin = RowTimes(S_VECTOR4{vBodyImpulse.x, vBodyImpulse.y, vBodyImpulse.z, 0.0f}, p->mInvInertia);
  p->vSpin = Add(p->vSpin, dSpin);
  return kRigidImpulseApplied;
}

void RigidPieceContactPlane(S_RIGID_PIECE* p, float fGround, const S_VECTOR4& n) {
  int count = 0;
  for (int k = 0; k < 8; ++k) {
    const float d = p->avWorldCorners[k].y - fGround;
    if (d < 0.0f) {
      const int32_t r = RigidPieceImpulse(p, p->avWorldCorners[k], n);
      // d is negative, so this pushes the box out along n: on level ground a corner 0.2 deep
      // raises the centre by 0.2. The corners must be rebuilt at once, or the next one would be
      // tested where it no longer is.
      p->vCentre = Sub(p->vCentre, Scale(n, d));
      RigidPieceUpdateCorners(p);
      if (r == kRigidSeparatingSlow) ++count;
    } else if (d < kRestHeight) {
      const S_VECTOR4 v = Add(p->vVelocity, Cross(p->vWorldSpin, Sub(p->avWorldCorners[k], p->vCentre)));
      if (Length(v) < kRestSpeed) ++count;
    }
    // Two quiet corners are enough to stop the piece. The loop still goes on, so that remaining
    // corners below the ground are lifted out.
    if (count >= 2) {
      p->vVelocity = p->vLocalVelocity = p->vSpin = p->vWorldSpin = S_VECTOR4{};
      p->byResting = 1;
    }
  }
}

void RigidPieceContact(S_RIGID_PIECE* p) {
  if (g_pLandscape == nullptr) return;
  const S_VECTOR4 vAt = Scale(p->avWorldCorners[0], kPhysicsToWorld);
  float fHeight = 0.0f;
  S_VECTOR4 n{};
  if (!g_pLandscape->GetGroundPlane(vAt, &fHeight, &n)) return;
  RigidPieceContactPlane(p, fHeight * kWorldToPhysics, n);
}

void RigidPieceLoads(S_RIGID_PIECE* p) {
  p->vLoad = S_VECTOR4{};
  p->vTorque = S_VECTOR4{};

  S_VECTOR4 d{-p->vLocalVelocity.x, -p->vLocalVelocity.y, -p->vLocalVelocity.z, -p->vLocalVelocity.w};
  NormaliseOrZero(&d);
  const float fArea = p->fRadius * p->fRadius;
  const float fDrag = p->fSpeed * p->fSpeed * kAirDensity * kLinearDrag * fArea;
  p->vLoad = Sandwich(p->qOrientation, Scale(d, fDrag), Conjugate(p->qOrientation));
  p->vLoad.w = p->vLocalVelocity.w;
  // Gravity is added after the drag has been turned to world space, since it must act straight
  // down whatever the orientation.
  p->vLoad.y -= p->fMass * kGravity;

  S_VECTOR4 e{-p->vSpin.x, -p->vSpin.y, -p->vSpin.z, -p->vSpin.w};
  NormaliseOrZero(&e);
  const float fTurn = Dot(p->vSpin, p->vSpin) * kAirDensity * kAngularDrag * fArea;
  // With a radius of 0.5 and a spin of 2, fTurn is 4 * 1.225 * 1200 * 0.25 = 1470, so a component
  // along the spin axis is cut to 100.
  p->vTorque = {LimitTorque(e.x * fTurn), LimitTorque(e.y * fTurn), LimitTorque(e.z * fTurn), 0.0f};
}

void RigidPieceIntegrate(S_RIGID_PIECE* p, float dt) {
  RigidPieceLoads(p);
  p->vVelocity = Add(p->vVelocity, Scale(p->vLoad, dt / p->fMass));
  p->vCentre = Add(p->vCentre, Scale(p->vVelocity, dt));

  // Euler's equations in body space.
  const S_VECTOR4 L = RowTimes(p->vSpin, p->mInertia);
  // Cross(vSpin, L) is the gyroscopic term: a box with unequal inertias can change its spin axis
  // even without a torque.
  S_VECTOR4 rhs = Sub(p->vTorque, Cross(p->vSpin, L));
  rhs.w = 0.0f;
  p->vSpinAccel = RowTimes(rhs, p->mInvInertia);
  p->vSpin = Add(p->vSpin, Scale(p->vSpinAccel, dt));

  const S_QUATERNION q = p->qOrientation;
  const S_QUATERNION s{p->vSpin.x, p->vSpin.y, p->vSpin.z, 0.0f};
  S_QUATERNION qs;
  QuatMultiply(&qs, &q, &s);
  const float h = 0.5f * dt;
  S_QUATERNION qn{q.x + h * qs.x, q.y + h * qs.y, q.z + h * qs.z, q.w + h * qs.w};
  p->qConjugate = Conjugate(qn);
  const float fLen = std::sqrt(qn.x * qn.x + qn.y * qn.y + qn.z * qn.z + qn.w * qn.w);
  // The sum above is no longer of length 1; without rescaling, rotations would also stretch the
  // box.
  if (fLen > 0.0f) qn = {qn.x / fLen, qn.y / fLen, qn.z / fLen, qn.w / fLen};
  p->qOrientation = qn;

  p->vLocalVelocity = Sandwich(p->qConjugate, p->vVelocity, qn);
  p->vWorldSpin = Sandwich(qn, p->vSpin, Conjugate(qn));
  RebuildWorldInvInertia(p);
  p->fSpeed = Length(p->vVelocity);
  QuatToAngles(&p->vAngles, &p->qOrientation);
}

void RigidPieceStep(S_RIGID_PIECE* p) {
  RigidPieceUpdateCorners(p);
  RigidPieceContact(p);
  RigidPieceIntegrate(p, kTimeStep);
}
