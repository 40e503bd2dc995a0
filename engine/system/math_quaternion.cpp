// Quaternion helpers of the motion, skeleton and rigid-body code. Quaternions are
// (x, y, z, w) with w the scalar part.
#include <cmath>

#include "engine/system/math_helpers.h"
#include "engine/system/math_values.h"

namespace {

// Dot products inside this band are taken as equal quaternions.
constexpr double kEqualLow = 0.99998807907104492;
constexpr double kEqualHigh = 1.0000119209289551;
// Beyond +-0.9 the angle is small (or nearly a half turn) and linear weights serve.
constexpr double kLinearLimit = double(0.9f);
// Cross products within this of zero mean parallel directions.
constexpr double kParallelLimit = double(1.19209e-5f);

struct Quat {
  double x, y, z, w;
};

Quat Load(const S_QUATERNION* pQ) { return {pQ->x, pQ->y, pQ->z, pQ->w}; }

S_QUATERNION* Store(S_QUATERNION* pOut, const Quat& q) {
  pOut->x = static_cast<float>(q.x);
  pOut->y = static_cast<float>(q.y);
  pOut->z = static_cast<float>(q.z);
  pOut->w = static_cast<float>(q.w);
  return pOut;
}

double Dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat Blend(const Quat& a, double wa, const Quat& b, double wb) {
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quat Product(const Quat& a, const Quat& b) {
  return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
          a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
          a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
          a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

// pi/2 - asin(c) by its series: the angle between two unit quaternions whose dot
// product is c.
double AngleFromCosine(double c) {
  const double c2 = c * c;
  return double{zeb2::kHalfPi} -
         c * (1.0 + c2 * (double(1.0f / 6.0f) +
                          c2 * (double(0.075f) + c2 * (double(0.0446428582f) + c2 * double(0.041791945f)))));
}

// 120 * sin(x) / x by its series.
double SinOverX120(double x) {
  const double x2 = x * x;
  return x2 * x2 - 20.0 * x2 + 120.0;
}

// Half turn about an axis at right angles to u: the cross product with the
// coordinate axis of u's smallest component, normalised.
Quat HalfTurnAbout(double ux, double uy, double uz) {
  const double ax = std::fabs(ux), ay = std::fabs(uy), az = std::fabs(uz);
  double ex = 0.0, ey = 0.0, ez = 0.0;
  if (ay <= ax) {
    (ay < az ? ey : ez) = 1.0;
  } else {
    (ax < az ? ex : ez) = 1.0;
  }
  double nx = ey * uz - ez * uy;
  double ny = ez * ux - ex * uz;
  double nz = ex * uy - ey * ux;
  const double r = 1.0 / std::sqrt(nx * nx + ny * ny + nz * nz);
  return {nx * r, ny * r, nz * r, 0.0};
}

}  // namespace

S_QUATERNION* QuatMultiply(S_QUATERNION* pOut, const S_QUATERNION* pA, const S_QUATERNION* pB) {
  return Store(pOut, Product(Load(pA), Load(pB)));
}

S_QUATERNION* QuatNormalize(S_QUATERNION* pOut, const S_QUATERNION* pQ) {
  const Quat q = Load(pQ);
  const double r = 1.0 / std::sqrt(Dot(q, q));
  return Store(pOut, Blend(q, r, q, 0.0));
}

S_QUATERNION* QuatSlerp(S_QUATERNION* pOut, const S_QUATERNION* pA, const S_QUATERNION* pB,
                        float fT) {
  const Quat a = Load(pA);
  const Quat b = Load(pB);
  const double c = Dot(a, b);
  if (c > kEqualLow && c < kEqualHigh) return Store(pOut, a);

  const double t = fT;
  double wa = 1.0 - t;
  double wb = t;
  if (c > -kLinearLimit && c < kLinearLimit) {
    double theta = AngleFromCosine(c);
    if (theta >= double{zeb2::kHalfPi}) theta = double{zeb2::kPi} - theta;
    const double p = SinOverX120(theta);
    wa = (1.0 - t) * SinOverX120((1.0 - t) * theta) / p;
    wb = t * SinOverX120(t * theta) / p;
  }
  // The shorter way round: b and -b are the same rotation.
  return Store(pOut, Blend(a, wa, b, c >= 0.0 ? wb : -wb));
}

S_QUATERNION* QuatSlerpHalfway(S_QUATERNION* pOut, const S_QUATERNION* pA,
                               const S_QUATERNION* pB, float fT) {
  const Quat a = Load(pA);
  const Quat b = Load(pB);
  const double c = Dot(a, b);
  if (c > kEqualLow && c < kEqualHigh) return Store(pOut, a);

  const double t = fT;
  if (c > -1.0 && c < kLinearLimit) {
    // Each half, a to h and h to b, spans half the angle, where the sine series is
    // more accurate than over the whole angle.
    const double theta = AngleFromCosine(c);
    const Quat h = Blend(a, 1.0, b, 1.0);
    const double hScale = 1.0 / std::sqrt(2.0 * c + 2.0);
    const Quat mid = Blend(h, hScale, h, 0.0);
    const double k = 2.0 / SinOverX120(theta * 0.5);
    if (t < 0.5) {
      const double u = 0.5 - t;
      return Store(pOut, Blend(a, u * SinOverX120(u * theta) * k, mid, t * SinOverX120(t * theta) * k));
    }
    const double u = t - 0.5;
    const double rest = 1.0 - t;
    return Store(pOut,
                 Blend(mid, rest * SinOverX120(rest * theta) * k, b, u * SinOverX120(u * theta) * k));
  }

  const double lengthSquared = 1.0 - 2.0 * t * (1.0 - t) * (1.0 - c);
  if (!(lengthSquared > 0.0)) {
    // Opposite quaternions meet at zero halfway: no direction to keep, and a stands
    // for the same rotation as b.
    return Store(pOut, a);
  }
  const double r = 1.0 / std::sqrt(lengthSquared);
  return Store(pOut, Blend(a, (1.0 - t) * r, b, t * r));
}

S_QUATERNION* QuatFromTwoVectors(S_QUATERNION* pOut, const S_VECTOR4* pU, const S_VECTOR4* pV) {
  const double ux = pU->x, uy = pU->y, uz = pU->z;
  const double vx = pV->x, vy = pV->y, vz = pV->z;
  const double c = ux * vx + uy * vy + uz * vz;
  const double nx = uy * vz - uz * vy;
  const double ny = uz * vx - ux * vz;
  const double nz = ux * vy - uy * vx;

  if (c > 1.0) return Store(pOut, {0.0, 0.0, 0.0, 1.0});
  const bool bParallel = std::fabs(nx) <= kParallelLimit && std::fabs(ny) <= kParallelLimit &&
                         std::fabs(nz) <= kParallelLimit;
  if (bParallel && c >= 0.0) return Store(pOut, {0.0, 0.0, 0.0, 1.0});
  // Opposite or nearly opposite: the cross product no longer gives a usable axis.
  if (bParallel || c <= -kEqualLow) return Store(pOut, HalfTurnAbout(ux, uy, uz));

  const double w = std::sqrt((c + 1.0) * 0.5);
  const double r = 1.0 / (2.0 * w);
  return Store(pOut, {nx * r, ny * r, nz * r, w});
}

S_QUATERNION* QuatFromAngles(S_QUATERNION* pOut, const S_VECTOR4* pAngles) {
  float fsa, fca, fsb, fcb, fsc, fcc;
  SinCos(pAngles->x * 0.5f, &fsa, &fca);
  SinCos(pAngles->y * 0.5f, &fsb, &fcb);
  SinCos(pAngles->z * 0.5f, &fsc, &fcc);
  const double sa = fsa, ca = fca, sb = fsb, cb = fcb, sc = fsc, cc = fcc;
  return Store(pOut, {cc * cb * sa - sc * sb * ca, cc * sb * ca + sc * cb * sa,
                      sc * cb * ca - cc * sb * sa, sc * sb * sa + cc * cb * ca});
}

S_VECTOR4* QuatToAngles(S_VECTOR4* pOut, const S_QUATERNION* pQ) {
  const Quat q = Load(pQ);
  const double s = 2.0 * (q.x * q.z - q.w * q.y);
  double ax, ay, az;
  if (std::fabs(s) <= 0.9999989867210388) {
    ax = std::atan2(2.0 * (q.y * q.z + q.w * q.x), q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z);
    ay = std::asin(-s);
    az = std::atan2(2.0 * (q.x * q.y + q.w * q.z), q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z);
  } else {
    // At y = +-pi/2 the x and z rotations share one axis, so x is taken as 0.
    ax = 0.0;
    ay = -double{zeb2::kHalfPi} * s / std::fabs(s);
    az = std::atan2(-2.0 * (q.x * q.y - q.w * q.z), -s * 2.0 * (q.x * q.z + q.w * q.y));
  }
  pOut->x = static_cast<float>(ax);
  pOut->y = static_cast<float>(ay);
  pOut->z = static_cast<float>(az);
  pOut->w = 0.0f;
  return pOut;
}

S_QUATERNION* QuaternionFromMatrix(S_QUATERNION* pOut, const S_MATRIX44* pM) {
  const float* f = pM->m;
  const double m00 = f[0], m01 = f[1], m02 = f[2];
  const double m10 = f[4], m11 = f[5], m12 = f[6];
  const double m20 = f[8], m21 = f[9], m22 = f[10];
  const double trace = m00 + m11 + m22;
  Quat q;
  if (trace > 0.0) {
    const double s = std::sqrt(trace + 1.0);
    const double k = 0.5 / s;
    q = {(m12 - m21) * k, (m20 - m02) * k, (m01 - m10) * k, s * 0.5};
  } else if (m00 >= m11 && m00 >= m22) {
    const double s = std::sqrt(m00 - m11 - m22 + 1.0);
    const double k = 0.5 / s;
    q = {s * 0.5, (m01 + m10) * k, (m02 + m20) * k, (m12 - m21) * k};
  } else if (m11 >= m22) {
    const double s = std::sqrt(m11 - m22 - m00 + 1.0);
    const double k = 0.5 / s;
    q = {(m10 + m01) * k, s * 0.5, (m12 + m21) * k, (m20 - m02) * k};
  } else {
    const double s = std::sqrt(m22 - m00 - m11 + 1.0);
    const double k = 0.5 / s;
    q = {(m20 + m02) * k, (m21 + m12) * k, s * 0.5, (m01 - m10) * k};
  }
  return Store(pOut, q);
}

S_VECTOR4* QuatRotateVector(S_VECTOR4* pOut, const S_QUATERNION* pQ, const S_VECTOR4* pV) {
  const Quat q = Load(pQ);
  const Quat v = {pV->x, pV->y, pV->z, 0.0};
  const float fW = pV->w;
  const Quat r = Product(Product(q, v), Quat{-q.x, -q.y, -q.z, q.w});
  pOut->x = static_cast<float>(r.x);
  pOut->y = static_cast<float>(r.y);
  pOut->z = static_cast<float>(r.z);
  pOut->w = fW;
  return pOut;
}
