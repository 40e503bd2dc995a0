// The effect camera's projection, and the shared math helpers that effects use, checked
// against the cases the effect code relies on.
#include "engine/effect/camera/effect_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/scene/camera.h"
#include "engine/system/math_helpers.h"
#include "engine/system/math_values.h"

namespace zeb2 {
namespace {

// A camera record from a look-at pose, built by the scene camera.
S_CAMERA Record(S_VECTOR4 eye, S_VECTOR4 target, float fNear, float fFar, float fFieldOfView = 0.8f,
                float fAspect = 16.0f / 9.0f) {
  // The scene camera is local; the return copies its S_CAMERA part, so the record outlives it.
  CCamera camera;
  camera.Setup(&eye, &target, GetVec4UnitY(), 0.0f, fFieldOfView, fNear, fFar, fAspect, 0.0f);
  return static_cast<const S_CAMERA&>(camera);
}

// Returns the point without dividing by w, since w is what the projection tests read.
S_VECTOR4 Through(const S_MATRIX44& m, S_VECTOR4 p) {
  S_VECTOR4 out;
  Vec4Transform(&out, &m, &p);
  return out;
}

TEST(EffectCamera, WIsTheDistanceInFrontOverTheFarDistance) {
  CEffectCamera camera;
  const S_CAMERA record = Record({0, 0, 0, 1}, {0, 0, -1, 1}, 1.0f, 1000.0f);
  camera.SetFromCamera(&record);
  // w is the depth over the far distance: 500 / 1000 = 0.5. The next point shows that moving
  // sideways does not change it.
  EXPECT_FLOAT_EQ(Through(camera.GetEffectViewProjection(), {0, 0, -500, 1}).w, 0.5f);
  EXPECT_FLOAT_EQ(Through(camera.GetEffectViewProjection(), {30, -20, -1000, 1}).w, 1.0f);

  // From anywhere, looking anywhere: 250 along the view direction gives 0.25.
  const S_VECTOR4 eye{120.0f, 40.0f, -75.0f, 1.0f};
  const S_VECTOR4 target{-30.0f, 10.0f, 60.0f, 1.0f};
  const S_CAMERA turned = Record(eye, target, 1.0f, 1000.0f);
  camera.SetFromCamera(&turned);
  S_VECTOR4 dir = Sub(target, eye);
  // The target is about 204 away, so the scaled direction reaches past it: w follows the distance,
  // not the target. 250 / 1000 gives 0.25.
  dir = Scale(dir, 250.0f / Length3(dir));
  const S_VECTOR4 point{eye.x + dir.x, eye.y + dir.y, eye.z + dir.z, 1.0f};
  EXPECT_NEAR(Through(camera.GetEffectViewProjection(), point).w, 0.25f, 1e-5f);
  // The camera's own matrices are rebuilt from the record.
  EXPECT_TRUE(Matrix44Equal(&camera.m_mView, &turned.m_mView));
  EXPECT_TRUE(Matrix44Equal(&camera.m_mProjection, &turned.m_mProjection));
}

TEST(EffectCamera, TheEffectProjectionHasItsFiveElements) {
  const float n = 2.0f, f = 500.0f, fov = 1.0f, a = 1.5f;
  const S_CAMERA record = Record({0, 0, 0, 1}, {0, 0, -1, 1}, n, f, fov, a);
  CEffectCamera camera;
  camera.SetFromCamera(&record);
  const S_MATRIX44& p = camera.GetEffectProjection();
  // Worked out in double, so that rounding in the expected values stays below the float
  // comparison. Here t is tan(0.5) * 500, about 273.15, and element 5 becomes about 0.00366.
  const double t = std::tan(fov * 0.5) * f;
  // Starts from zeros, so the other eleven elements are checked as well. The five that are set
  // equal a usual perspective matrix with every element divided by f; this turns w into depth / f
  // and leaves x / w, y / w and z / w as they were.
  S_MATRIX44 expected = {};
  expected.m[0] = static_cast<float>(1.0 / (a * t));
  expected.m[5] = static_cast<float>(1.0 / t);
  expected.m[10] = static_cast<float>(-(n + f) / (double(f) * (f - n)));
  expected.m[11] = static_cast<float>(-1.0 / f);
  expected.m[14] = static_cast<float>(-2.0 * n / (f - n));
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(p.m[i], expected.m[i]) << "element " << i;
  // View first, then the effect projection.
  const S_MATRIX44 vp = Then(camera.m_mView, p);
  EXPECT_TRUE(Matrix44Equal(&vp, &camera.GetEffectViewProjection()));
}

TEST(EffectCamera, ARecordWithoutAProjectionKeepsThePreviousOne) {
  CEffectCamera camera;
  const S_CAMERA good = Record({0, 0, 0, 1}, {0, 0, -1, 1}, 1.0f, 1000.0f);
  camera.SetFromCamera(&good);
  // Copies, not references: a reference would follow the camera's own matrices and the comparisons
  // below could not fail.
  const S_MATRIX44 projection = camera.GetEffectProjection();
  const S_MATRIX44 viewProjection = camera.GetEffectViewProjection();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  // Each case spoils one condition: the far distance must exceed the near one, the values must be
  // finite, and field of view and aspect must not be 0. The last case passes the order test with
  // -10 < 0, but a far distance of 0 cannot be divided by.
  struct SCase {
    const char* pszWhat;
    float fNear, fFar, fFieldOfView, fAspect;
  } const cases[] = {
      {"far equal to near", 10.0f, 10.0f, 0.8f, 1.0f},  {"far below near", 10.0f, 5.0f, 0.8f, 1.0f},
      {"near not a number", kNaN, 100.0f, 0.8f, 1.0f},  {"far infinite", 1.0f, kInf, 0.8f, 1.0f},
      {"near -infinite", -kInf, 100.0f, 0.8f, 1.0f},    {"field of view 0", 1.0f, 100.0f, 0.0f, 1.0f},
      {"field of view NaN", 1.0f, 100.0f, kNaN, 1.0f},  {"aspect 0", 1.0f, 100.0f, 0.8f, 0.0f},
      {"aspect NaN", 1.0f, 100.0f, 0.8f, kNaN},         {"far at the eye", -10.0f, 0.0f, 0.8f, 1.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszWhat);
    // Starts from the good record each time, so only the four projection values differ.
    S_CAMERA bad = good;
    bad.m_fNear = c.fNear;
    bad.m_fFar = c.fFar;
    bad.m_fFieldOfView = c.fFieldOfView;
    bad.m_fAspect = c.fAspect;
    camera.SetFromCamera(&bad);
    // Compares bytes, so even a change from 0 to -0 would be seen.
    EXPECT_EQ(std::memcmp(&camera.GetEffectProjection(), &projection, sizeof projection), 0);
    EXPECT_EQ(std::memcmp(&camera.GetEffectViewProjection(), &viewProjection, sizeof viewProjection), 0);
  }
  camera.SetFromCamera(nullptr);
  EXPECT_EQ(std::memcmp(&camera.GetEffectProjection(), &projection, sizeof projection), 0);
  // A fresh camera has identity effect matrices.
  CEffectCamera fresh;
  EXPECT_TRUE(Matrix44Equal(&fresh.GetEffectProjection(), &kIdentity));
  EXPECT_TRUE(Matrix44Equal(&fresh.GetEffectViewProjection(), &kIdentity));
}

// --- the shared helpers, as effects use them ---------------------------------------------

TEST(EffectMath, InverseAffineLeavesTheOutputForAFlatMatrix) {
  S_MATRIX44 out;
  // Fills the output with a value no inverse here produces, so a partial write would show.
  for (float& f : out.m) f = 42.0f;
  const S_MATRIX44 saved = out;
  S_MATRIX44 flat = kIdentity;
  flat.m[5] = 0.0f;  // the y axis scaled to nothing
  flat.m[12] = 3.0f;
  // The output's address comes back even though nothing was written, so the return value does not
  // tell whether the inverse exists.
  EXPECT_EQ(Matrix44InverseAffine(&out, &flat), &out);
  EXPECT_EQ(std::memcmp(&out, &saved, sizeof out), 0);
  // The threshold: determinants in [-1.1920929e-5, 1.1920929e-5) write nothing.
  for (float fScale : {-1.1920929e-5f, 1.1920929e-5f / 2.0f, std::nextafter(1.1920929e-5f, 0.0f)}) {
    // An identity with one diagonal element changed has exactly that element as its determinant,
    // so the scale tests the limit directly.
    S_MATRIX44 m = kIdentity;
    m.m[0] = fScale;
    Matrix44InverseAffine(&out, &m);
    EXPECT_EQ(std::memcmp(&out, &saved, sizeof out), 0) << fScale;
  }
  S_MATRIX44 small = kIdentity;
  // The upper limit itself is inverted, while the same value with a minus sign was not. The result
  // is about 83886, hence the wide tolerance of 1.
  small.m[0] = 1.1920929e-5f;
  Matrix44InverseAffine(&out, &small);
  EXPECT_NEAR(out.m[0], 1.0f / 1.1920929e-5f, 1.0f);
  // A rotation, a scale and a translation come back to the identity.
  S_MATRIX44 m = kIdentity;
  Matrix44RotateY(&m, &m, 0.7f);
  // Doubles a single element and not a whole axis, so the axes are no longer at right angles and a
  // transposed rotation would not pass for the inverse.
  m.m[0] *= 2.0f;
  m.m[12] = 4.0f;
  m.m[13] = -1.0f;
  m.m[14] = 9.0f;
  Matrix44InverseAffine(&out, &m);
  const S_MATRIX44 product = Then(m, out);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], kIdentity.m[i], 1e-5f) << i;
  EXPECT_EQ(out.m[3], 0.0f);
  EXPECT_EQ(out.m[15], 1.0f);
}

TEST(EffectMath, TransformNormalIgnoresTheTranslationAndKeepsW) {
  S_MATRIX44 m = kIdentity;
  // A quarter turn about z, which takes +x to +y. If the translation were applied, the result
  // would be off by hundreds.
  Matrix44RotateZ(&m, &m, 1.5707964f);
  m.m[12] = 100.0f;
  m.m[13] = 200.0f;
  m.m[14] = 300.0f;
  m.m[3] = 7.0f;  // column 3 is not read either
  const S_VECTOR4 v{1.0f, 0.0f, 0.0f, 0.25f};
  S_VECTOR4 out;
  Vec4TransformNormal(&out, &m, &v);
  EXPECT_NEAR(out.x, 0.0f, 1e-6f);
  EXPECT_NEAR(out.y, 1.0f, 1e-6f);
  EXPECT_NEAR(out.z, 0.0f, 1e-6f);
  // w is copied from the input vector, not computed from the matrix.
  EXPECT_EQ(out.w, 0.25f);
}

TEST(EffectMath, EqualityMinimumMaximumAndScaledDifference) {
  S_MATRIX44 a = kIdentity;
  S_MATRIX44 b = kIdentity;
  EXPECT_TRUE(Matrix44Equal(&a, &b));
  // One element near the start, one in the middle and the very last, so a comparison that ends
  // early is caught.
  for (int i : {1, 6, 15}) {
    b = a;
    b.m[i] += 1.0f;
    EXPECT_FALSE(Matrix44Equal(&a, &b)) << i;
  }
  const S_VECTOR4 p{1.0f, -2.0f, 3.0f, -4.0f};
  const S_VECTOR4 q{-1.0f, 5.0f, 3.0f, 0.0f};
  S_VECTOR4 out;
  // Works on each component separately, w included: -4 and 0 give 0 here and -4 for the minimum.
  Vec4Max(&out, &p, &q);
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.y, 5.0f);
  EXPECT_EQ(out.z, 3.0f);
  EXPECT_EQ(out.w, 0.0f);
  Vec4Min(&out, &p, &q);
  EXPECT_EQ(out.x, -1.0f);
  EXPECT_EQ(out.y, -2.0f);
  EXPECT_EQ(out.w, -4.0f);
  // p - 2 * q: 1 + 2 = 3, -2 - 10 = -12, 3 - 6 = -3. w takes part too: -4 - 0 = -4.
  Vec4SubtractScaled(&out, &p, &q, 2.0f);
  EXPECT_EQ(out.x, 3.0f);
  EXPECT_EQ(out.y, -12.0f);
  EXPECT_EQ(out.z, -3.0f);
  EXPECT_EQ(out.w, -4.0f);
}

}  // namespace
}  // namespace zeb2
