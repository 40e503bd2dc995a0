/*
 * Exercises CCamera by building views and projections and checking where known points land. Setup
 * builds all matrices at once, whereas a setter only marks the view or the projection dirty until
 * Update rebuilds what is dirty or requested, along with their product. Translation sits in
 * elements 12 to 14 of a matrix, and the camera looks down its negative z axis. Several tests
 * plant a marker in a matrix element or keep an earlier matrix to tell a rebuild from a kept
 * result. Others feed in inputs that define no view or projection, where the last usable
 * orientation or projection has to survive.
 */
#include "engine/scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/system/math_values.h"

namespace {

using zeb2::kIdentity;

using zeb2::CCamera;
using zeb2::kPi;
using zeb2::S_CAMERA;

// Sixty degrees, measured over the picture's height: the tests derive the half height from it and
// multiply by the aspect to get the half width.
constexpr float kFov = kPi / 3.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = 100.0f;
constexpr float kAspect = 16.0f / 9.0f;

// With w at 1 the point picks up a matrix's translation; a direction would carry 0.
S_VECTOR4 Point(float x, float y, float z) { return {x, y, z, 1.0f}; }

S_VECTOR4 Transform(const S_MATRIX44& m, const S_VECTOR4& v) {
  S_VECTOR4 out;
  Vec4Transform(&out, &m, &v);
  return out;
}

// Clip coordinates divided by w.
S_VECTOR4 Project(const S_MATRIX44& m, const S_VECTOR4& v) {
  // The division needs a non-zero w, so a perspective test must not project a point in the eye's
  // own plane.
  const S_VECTOR4 c = Transform(m, v);
  return {c.x / c.w, c.y / c.w, c.z / c.w, 1.0f};
}

// A tolerance of 0 turns this into an exact comparison, which some callers rely on.
void ExpectVecNear(const S_VECTOR4& actual, const S_VECTOR4& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
  EXPECT_NEAR(actual.w, expected.w, tolerance);
}

void ExpectMatrixNear(const S_MATRIX44& actual, const S_MATRIX44& expected, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

void ExpectMatrixEq(const S_MATRIX44& actual, const S_MATRIX44& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(actual.m[i], expected.m[i]) << "element " << i;
}

bool AllFinite(const S_MATRIX44& m) {
  for (float f : m.m) {
    if (!std::isfinite(f)) return false;
  }
  return true;
}

// Matrix44Multiply takes the matrix applied last as its first operand, so the arguments are
// swapped here. Callers can then write them in the order of use: Multiply(view, projection)
// transforms by the view first.
S_MATRIX44 Multiply(const S_MATRIX44& first, const S_MATRIX44& then) {
  S_MATRIX44 out;
  Matrix44Multiply(&out, &then, &first);
  return out;
}

// Eye at (0, 0, 10) looking at the origin, the camera most tests start from.
void SetupFront(CCamera& camera, float fRoll = 0.0f) {
  const S_VECTOR4 eye = Point(0, 0, 10);
  const S_VECTOR4 target = Point(0, 0, 0);
  // The closing 1.0f is the value that ends up in m_fExtra.
  camera.Setup(&eye, &target, zeb2::GetVec4UnitY(), fRoll, kFov, kNear, kFar, kAspect, 1.0f);
}

TEST(CameraTest, FrontCameraIsATranslationAndProjectsDepthZeroToOne) {
  CCamera camera;
  SetupFront(camera);

  S_MATRIX44 expectedView = kIdentity;
  // An eye at z = 10 that looks down negative z needs no rotation, only a shift of the world by
  // -10, so the view can be compared exactly.
  expectedView.m[14] = -10.0f;
  ExpectMatrixEq(camera.m_mView, expectedView);
  ExpectMatrixEq(camera.m_mLookAt, camera.m_mView);
  EXPECT_FALSE(camera.IsViewDirty());
  EXPECT_FALSE(camera.IsProjectionDirty());

  ExpectVecNear(Transform(camera.m_mView, Point(0, 0, 0)), Point(0, 0, -10), 0);

  // Half the picture's height at the origin, 10 units from the eye: 10 * tan(30 degrees) is about
  // 5.77, and the half width is 16/9 of that, about 10.26.
  const float fHalfHeight = 10.0f * std::tan(kFov * 0.5f);
  const S_VECTOR4 origin = Project(camera.m_mViewProjection, Point(0, 0, 0));
  EXPECT_GT(origin.z, 0.0f);
  EXPECT_LT(origin.z, 1.0f);
  // With near 1 and far 100 the numerator is 1000/99 - 100/99 = 9.0909, and dividing by the
  // distance 10 gives a depth of about 0.909. Perspective depth is not linear: a point a tenth of
  // the way out is already close to 1.
  EXPECT_NEAR(origin.z, (kFar / (kNear - kFar) * -10.0f + kNear * kFar / (kNear - kFar)) / 10.0f,
              1e-6);
  // The near and far planes land on depth 0 and 1; the field of view and aspect
  // frame the picture's edges at +-1.
  EXPECT_NEAR(Project(camera.m_mViewProjection, Point(0, 0, 10 - kNear)).z, 0.0f, 1e-6);
  EXPECT_NEAR(Project(camera.m_mViewProjection, Point(0, 0, 10 - kFar)).z, 1.0f, 1e-5);
  ExpectVecNear(Project(camera.m_mViewProjection, Point(fHalfHeight * kAspect, fHalfHeight, 0)),
                {1.0f, 1.0f, origin.z, 1.0f}, 1e-4f);
  // A point behind the camera has negative w.
  EXPECT_LT(Transform(camera.m_mViewProjection, Point(0, 0, 20)).w, 0.0f);

  ExpectMatrixNear(camera.m_mViewProjection, Multiply(camera.m_mView, camera.m_mProjection), 1e-6f);
  EXPECT_EQ(camera.m_fZoom, 1.0f);
  EXPECT_EQ(camera.m_fExtra, 1.0f);
}

TEST(CameraTest, RollTurnsThePictureAQuarterTurnAndKeepsTheLookAt) {
  CCamera level;
  SetupFront(level);
  CCamera rolled;
  SetupFront(rolled, kPi / 2.0f);

  // Roll enters m_mView only; m_mLookAt holds the view before the roll, so it equals the level
  // camera's view.
  ExpectMatrixEq(rolled.m_mLookAt, level.m_mView);
  // Rolling the camera by a quarter turn counter-clockwise turns the picture clockwise:
  // what was on the right is now at the bottom, what was at the top is on the right.
  ExpectVecNear(Transform(rolled.m_mView, Point(1, 0, 0)), Point(0, -1, -10), 1e-5f);
  ExpectVecNear(Transform(rolled.m_mView, Point(0, 1, 0)), Point(1, 0, -10), 1e-5f);
  ExpectVecNear(Transform(rolled.m_mView, Point(0, 0, -5)), Point(0, 0, -15), 1e-5f);
}

TEST(CameraTest, LookAtFromAnObliquePointIsRigidAndKeepsUpUp) {
  CCamera camera;
  const S_VECTOR4 eye = Point(3, 4, 5);
  const S_VECTOR4 target = Point(-1, 2, 0);
  camera.Setup(&eye, &target, zeb2::GetVec4UnitY(), 0.0f, kFov, kNear, kFar, kAspect, 0.5f);

  const S_MATRIX44& v = camera.m_mView;
  // The target is offset from the eye by (-4, -2, -5), so the distance is the root of 45, about
  // 6.71. A rigid view keeps lengths and must put the target at exactly that depth on the negative
  // z axis.
  const float fDistance = std::sqrt(16.0f + 4.0f + 25.0f);
  ExpectVecNear(Transform(v, eye), Point(0, 0, 0), 1e-5f);
  ExpectVecNear(Transform(v, target), Point(0, 0, -fDistance), 1e-5f);
  // The rotation is orthonormal and keeps handedness.
  S_MATRIX44 rotation = v;
  // Clearing the translation leaves the pure rotation, whose product with its transpose is the
  // identity only if the axes are unit length and perpendicular.
  rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
  S_MATRIX44 transposed;
  Matrix44Transpose(&transposed, &rotation);
  ExpectMatrixNear(Multiply(rotation, transposed), kIdentity, 1e-6f);
  // The camera's axes in world space are every fourth element: 0, 4 and 8 form x. Using elements
  // 0, 1 and 2 instead would give the axes of the inverse rotation.
  const S_VECTOR4 x = {v.m[0], v.m[4], v.m[8], 0}, y = {v.m[1], v.m[5], v.m[9], 0};
  S_VECTOR4 z = {v.m[2], v.m[6], v.m[10], 0}, xCrossY;
  Vec3Cross(&xCrossY, &x, &y);
  // x cross y giving plus z means a right-handed set; a mirrored view would give minus z.
  ExpectVecNear(xCrossY, z, 1e-6f);
  // World up stays on the upper half of the picture; the camera's x axis is level.
  EXPECT_GT(Transform(v, Point(-1, 3, 0)).y, 0.0f);
  EXPECT_NEAR(x.y, 0.0f, 1e-7);
}

TEST(CameraTest, UpdateRebuildsOnlyWhatAnInputInvalidated) {
  CCamera camera;
  SetupFront(camera);
  const S_MATRIX44 view = camera.m_mView;
  const S_MATRIX44 projection = camera.m_mProjection;

  // Marks written into the matrices show whether a builder ran.
  camera.m_mView.m[3] = 42.0f;
  // Element 3 is 0 in a freshly built view or perspective projection, so a surviving 42 or 7 means
  // that the builder did not run.
  camera.m_mProjection.m[3] = 7.0f;
  camera.m_mViewProjection.m[3] = 9.0f;
  // The first flag requests a view rebuild and the second a projection rebuild. With both false
  // and nothing dirty, all three marks must survive.
  camera.Update(false, false);
  EXPECT_EQ(camera.m_mView.m[3], 42.0f);
  EXPECT_EQ(camera.m_mProjection.m[3], 7.0f);
  EXPECT_EQ(camera.m_mViewProjection.m[3], 9.0f);

  // A new eye rebuilds the view and the product, not the projection.
  const S_VECTOR4 eye = Point(0, 0, 20);
  camera.SetEye(&eye);
  EXPECT_TRUE(camera.IsViewDirty());
  EXPECT_FALSE(camera.IsProjectionDirty());
  EXPECT_EQ(camera.m_mView.m[14], view.m[14]);  // nothing built before Update
  camera.Update(false, false);
  EXPECT_FALSE(camera.IsViewDirty());
  EXPECT_EQ(camera.m_mView.m[3], 0.0f);
  EXPECT_EQ(camera.m_mView.m[14], -20.0f);
  EXPECT_EQ(camera.m_mProjection.m[3], 7.0f);
  // The projection still carries its 7 here, so the match also shows that the product is formed
  // from the stored matrices as they are.
  ExpectMatrixNear(camera.m_mViewProjection, Multiply(camera.m_mView, camera.m_mProjection), 1e-6f);

  // A new field of view rebuilds the projection and the product, not the view.
  camera.m_mView.m[3] = 42.0f;
  camera.SetFieldOfView(kFov * 0.5f);
  EXPECT_FALSE(camera.IsViewDirty());
  EXPECT_TRUE(camera.IsProjectionDirty());
  camera.Update(false, false);
  EXPECT_EQ(camera.m_mView.m[3], 42.0f);
  EXPECT_EQ(camera.m_mProjection.m[3], 0.0f);
  // Element 5 is the cotangent of half the field of view, so halving the angle from 60 to 30
  // degrees raises it from about 1.73 to 3.73.
  EXPECT_GT(camera.m_mProjection.m[5], projection.m[5]);
  ExpectMatrixNear(camera.m_mViewProjection, Multiply(camera.m_mView, camera.m_mProjection), 1e-5f);

  // Target and roll invalidate the view only.
  camera.m_mProjection.m[3] = 7.0f;
  const S_VECTOR4 target = Point(1, 0, 0);
  camera.SetTarget(&target);
  camera.Update(false, false);
  EXPECT_EQ(camera.m_mView.m[3], 0.0f);
  EXPECT_EQ(camera.m_mProjection.m[3], 7.0f);
  camera.m_mView.m[3] = 42.0f;
  camera.SetRoll(0.25f);
  camera.Update(false, false);
  EXPECT_EQ(camera.m_mView.m[3], 0.0f);
  EXPECT_EQ(camera.m_mProjection.m[3], 7.0f);

  // A request rebuilds a clean matrix.
  camera.Update(false, true);
  // Nothing was dirty at this point, so the vanished mark comes from the request flag alone.
  EXPECT_EQ(camera.m_mProjection.m[3], 0.0f);
  camera.m_mView.m[3] = 42.0f;
  camera.Update(true, false);
  EXPECT_EQ(camera.m_mView.m[3], 0.0f);
}

TEST(CameraTest, CopyFromTakesTheRecordAndRebuildsOnUpdate) {
  CCamera source;
  const S_VECTOR4 eye = Point(5, 6, 7);
  const S_VECTOR4 target = Point(0, 1, 0);
  source.Setup(&eye, &target, zeb2::GetVec4UnitY(), 0.3f, 1.0f, 2.0f, 500.0f, 1.5f, 3.0f);

  CCamera copy;
  SetupFront(copy);
  // Copies just the S_CAMERA part of the camera, inputs and matrices together, so the record can
  // be altered without touching the source.
  S_CAMERA record = source;
  record.m_mView.m[3] = 42.0f;  // stale matrices in the record are not trusted
  copy.CopyFrom(&record);
  EXPECT_TRUE(copy.IsViewDirty());
  EXPECT_TRUE(copy.IsProjectionDirty());
  EXPECT_EQ(copy.m_fExtra, 3.0f);
  // CopyFrom brings the matrices over as they stand, mark included. The two dirty flags are what
  // make the next Update replace them, even though it requests nothing.
  EXPECT_EQ(copy.m_mView.m[3], 42.0f);
  copy.Update(false, false);
  // Both cameras build from identical inputs, so the results can be compared bit for bit without a
  // tolerance.
  ExpectMatrixEq(copy.m_mView, source.m_mView);
  ExpectMatrixEq(copy.m_mProjection, source.m_mProjection);
  ExpectMatrixEq(copy.m_mViewProjection, source.m_mViewProjection);

  copy.CopyFrom(&copy);  // copying onto itself keeps the record
  EXPECT_EQ(copy.m_fFar, 500.0f);
}

TEST(CameraTest, OrthographicFramesTheTargetDistanceAndZoomMagnifies) {
  CCamera camera;
  SetupFront(camera);
  const float fHalfHeight = 10.0f * std::tan(kFov * 0.5f);
  // The picture's upper right corner at the target's distance. Orthographic size is taken from
  // that same distance, so switching the kind must leave this point on the edge.
  const S_VECTOR4 corner = Point(fHalfHeight * kAspect, fHalfHeight, 0);

  // The kind and the zoom are written straight to their fields rather than through a setter, so
  // each change is followed by an Update that requests the projection.
  camera.m_dwProjectionKind = 1;
  camera.Update(false, true);
  const S_MATRIX44& p = camera.m_mProjection;
  // Element 11 at 0 and element 15 at 1 keep w at 1 for every depth, so distance no longer shrinks
  // things.
  EXPECT_EQ(p.m[11], 0.0f);
  EXPECT_EQ(p.m[15], 1.0f);
  // The expected depth is linear: (10 - 1) / (100 - 1), about 0.091, against about 0.909 for the
  // same point in perspective.
  ExpectVecNear(Project(camera.m_mViewProjection, corner),
                {1.0f, 1.0f, (10.0f - kNear) / (kFar - kNear), 1.0f}, 1e-4f);
  // Depth is linear from the near plane (0) to the far plane (1).
  EXPECT_NEAR(Project(camera.m_mViewProjection, Point(0, 0, 10 - kNear)).z, 0.0f, 1e-6);
  EXPECT_NEAR(Project(camera.m_mViewProjection, Point(0, 0, 10 - kFar)).z, 1.0f, 1e-6);

  // Zoom 2 shows half the width and height.
  camera.m_fZoom = 2.0f;
  camera.Update(false, true);
  // Zoom 2 stores 1/2 here, which becomes w. Dividing by it doubles x and y, so the old corner
  // moves from 1 to 2 and the half-way point reaches the edge.
  EXPECT_EQ(camera.m_mProjection.m[15], 0.5f);
  const S_VECTOR4 zoomed = Project(camera.m_mViewProjection, corner);
  EXPECT_NEAR(zoomed.x, 2.0f, 1e-4);
  EXPECT_NEAR(zoomed.y, 2.0f, 1e-4);
  const S_VECTOR4 halfCorner = Point(fHalfHeight * kAspect / 2, fHalfHeight / 2, 0);
  EXPECT_NEAR(Project(camera.m_mViewProjection, halfCorner).x, 1.0f, 1e-4);
  EXPECT_NEAR(Project(camera.m_mViewProjection, halfCorner).y, 1.0f, 1e-4);

  // Setup resets the zoom.
  SetupFront(camera);
  EXPECT_EQ(camera.m_fZoom, 1.0f);
}

TEST(CameraTest, AttachmentSlotsDescribeTheCameraAsANode) {
  auto owned = std::make_unique<CCamera>();
  const S_VECTOR4 eye = Point(3, 4, 5);
  const S_VECTOR4 target = Point(-1, 2, 0);
  owned->Setup(&eye, &target, zeb2::GetVec4UnitY(), 0.4f, kFov, kNear, kFar, kAspect, 1.0f);
  // From here the camera is owned and called through the IModelAttachment interface, so the calls
  // go the way they would for any other attachment.
  std::unique_ptr<zeb2::IModelAttachment> attachment = std::move(owned);
  const CCamera& camera = static_cast<const CCamera&>(*attachment);

  S_MATRIX44 node, inverse, bone;
  // Node 7 and bone 3 lead to the same matrix, since a camera acts as a single node.
  attachment->GetNodeMatrix(7, &node);
  attachment->GetNodeInverseMatrix(7, &inverse);
  attachment->GetBoneMatrix(zeb2::IModelAttachment::kParentBoneFlag | 3, &bone);
  ExpectMatrixEq(inverse, camera.m_mView);
  ExpectMatrixEq(bone, node);
  // The node matrix is the inverse of the view, so its translation is the eye position itself.
  EXPECT_EQ(node.m[12], 3.0f);
  EXPECT_EQ(node.m[13], 4.0f);
  EXPECT_EQ(node.m[14], 5.0f);
  EXPECT_EQ(node.m[15], 1.0f);
  ExpectMatrixNear(Multiply(node, inverse), kIdentity, 1e-5f);
  EXPECT_EQ(attachment->GetNodeMatrixPointer(0), nullptr);

  // Something hung 5 units in front of the camera sits on the line to the target.
  S_MATRIX44 local = kIdentity;
  // Negative z is forward for the camera, so -5 places the object in front of it. The roll of 0.4
  // turns around that axis and cannot move the point.
  local.m[14] = -5.0f;
  S_MATRIX44 world;
  attachment->MultiplyNodeMatrix(0, &world, &local);
  const float fDistance = std::sqrt(16.0f + 4.0f + 25.0f);
  // The share of the eye-to-target offset covered by 5 units is 5 / 6.708, about 0.745, which puts
  // the object near (0.02, 2.51, 1.27).
  const float fStep = 5.0f / fDistance;
  ExpectVecNear({world.m[12], world.m[13], world.m[14], world.m[15]},
                Point(3 - 4 * fStep, 4 - 2 * fStep, 5 - 5 * fStep), 1e-5f);
  ExpectMatrixNear(world, Multiply(local, node), 1e-6f);
}

TEST(CameraTest, BillboardFacesTheCamera) {
  CCamera camera;
  const S_VECTOR4 eye = Point(3, 4, 5);
  const S_VECTOR4 target = Point(-1, 2, 0);
  camera.Setup(&eye, &target, zeb2::GetVec4UnitY(), 0.4f, kFov, kNear, kFar, kAspect, 1.0f);

  S_MATRIX44 board;
  EXPECT_EQ(camera.GetBillboardMatrix(&board), &board);
  // The board carries rotation only; the caller has to supply the sprite's position.
  EXPECT_EQ(board.m[12], 0.0f);
  EXPECT_EQ(board.m[13], 0.0f);
  EXPECT_EQ(board.m[14], 0.0f);
  EXPECT_EQ(board.m[15], 1.0f);
  // The view's translation is cleared because the board holds none. Their product is then the
  // identity, meaning that the board undoes the view's rotation.
  S_MATRIX44 rotation = camera.m_mView;
  rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
  // Sprite axes turned by the board line up with the camera's axes.
  ExpectMatrixNear(Multiply(board, rotation), kIdentity, 1e-5f);
}

TEST(CameraTest, DegenerateLookAtKeepsTheLastOrientation) {
  CCamera fresh;
  // Eye and target coincide, so there is no direction to look along and no earlier orientation to
  // fall back on. The view must still be finite and place the eye at the origin.
  const S_VECTOR4 same = Point(2, 3, 4);
  fresh.Setup(&same, &same, zeb2::GetVec4UnitY(), 0.0f, kFov, kNear, kFar, kAspect, 1.0f);
  EXPECT_TRUE(AllFinite(fresh.m_mView));
  ExpectVecNear(Transform(fresh.m_mView, same), Point(0, 0, 0), 0);

  CCamera camera;
  const S_VECTOR4 eye = Point(3, 4, 5);
  const S_VECTOR4 target = Point(-1, 2, 0);
  camera.Setup(&eye, &target, zeb2::GetVec4UnitY(), 0.0f, kFov, kNear, kFar, kAspect, 1.0f);
  const S_MATRIX44 before = camera.m_mView;

  // The eye moves onto the target: same facing, new position.
  camera.SetEye(&target);
  camera.Update(false, false);
  EXPECT_TRUE(AllFinite(camera.m_mViewProjection));
  // These nine elements are the rotation. Elements 12 to 14 are left out because the translation
  // has to follow the eye.
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(camera.m_mView.m[i], before.m[i]);
  ExpectVecNear(Transform(camera.m_mView, target), Point(0, 0, 0), 1e-6f);

  // An orthographic camera with its eye on the target keeps its last projection.
  camera.SetEye(&eye);
  camera.m_dwProjectionKind = 1;
  camera.Update(false, true);
  const S_MATRIX44 orthographic = camera.m_mProjection;
  // The orthographic picture is sized by the distance to the target, which is 0 here, so a rebuild
  // would have no extent to work with.
  camera.SetEye(&target);
  camera.Update(false, true);
  ExpectMatrixEq(camera.m_mProjection, orthographic);
  EXPECT_TRUE(AllFinite(camera.m_mViewProjection));

  // Looking straight down along the up vector.
  camera.m_dwProjectionKind = zeb2::S_CAMERA::kPerspective;
  camera.SetEye(&eye);
  // Directly below the eye at (3, 4, 5), so the view direction is parallel to the up vector and
  // their cross product, the usual source of the x axis, is zero.
  const S_VECTOR4 below = Point(3, -6, 5);
  camera.SetTarget(&below);
  camera.Update(false, true);
  EXPECT_TRUE(AllFinite(camera.m_mView));
  EXPECT_TRUE(AllFinite(camera.m_mViewProjection));
  ExpectVecNear(Transform(camera.m_mView, eye), Point(0, 0, 0), 1e-5f);
}

TEST(CameraTest, APerspectiveWithoutFrustumKeepsTheLastProjection) {
  const struct {
    const char* pWhat;
    float fFov, fNear, fFar, fAspect;
  } cases[] = {
      {"no field of view", 0.0f, kNear, kFar, kAspect},
      {"no aspect", kFov, kNear, kFar, 0.0f},
      {"planes that meet", kFov, 5.0f, 5.0f, kAspect},
      {"a camera never set up", 0.0f, 0.0f, 0.0f, 0.0f},
  };
  // Each row removes something the perspective divides by or scales with: the angle, the aspect,
  // the gap between the planes, or all of them at once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pWhat);
    CCamera camera;
    SetupFront(camera);
    const S_MATRIX44 before = camera.m_mProjection;
    camera.m_fFieldOfView = c.fFov;
    camera.m_fNear = c.fNear;
    camera.m_fFar = c.fFar;
    camera.m_fAspect = c.fAspect;
    camera.Update(false, true);
    // The rebuild was requested explicitly, so an exact match shows that the inputs were refused
    // rather than that Update had nothing to do.
    ExpectMatrixEq(camera.m_mProjection, before);
    EXPECT_TRUE(AllFinite(camera.m_mViewProjection));
  }
}

TEST(CameraTest, UnitYIsTheConstantUpVector) {
  const S_VECTOR4* up = zeb2::GetVec4UnitY();
  // A w of 0 makes it a direction, which translation leaves alone.
  ExpectVecNear(*up, {0, 1, 0, 0}, 0);
  // Both calls return the same address, so callers share one vector instead of receiving copies.
  EXPECT_EQ(up, zeb2::GetVec4UnitY());
}

}  // namespace
