/*
 * Builds the view-projection of a shadow map whose perspective runs across the light's direction,
 * so that ground near the camera gets more of the map. ComputeLightSpace comes first: it sets the
 * light view, the warp and the volume casters must touch. The test from GetCasterTest then clips
 * each caster to that volume, storing its points in light space and merging its warped bound.
 * FitProjection comes last and fits an orthographic box around what was stored. m_mLightView is
 * shared by all stages and is moved along the way, so points and matrices must belong to the same
 * state of it. Whenever IsFallback holds, each stage hands over to the uniform mapping.
 */
#include "engine/shader/lsp_shadow_mapper.h"

#include <algorithm>
#include <cmath>

#include "engine/system/math_values.h"

namespace zeb2 {

namespace {

// The warp's vertical tangent never exceeds this: tan(0.031415928).
const float kMaxWarpTanV = std::tan(0.031415928f);

S_MATRIX44 Translation(const S_VECTOR4& t) {
  S_MATRIX44 m;
  const S_VECTOR4 p = {t.x, t.y, t.z, 1.0f};
  Matrix44SetTranslation(&m, &p);
  return m;
}

}  // namespace

CLSPShadowMapper::CLSPShadowMapper(IMemoryAllocator* pAllocator, CShaderParamBlock* pParamBlock)
    : CShadowMapper(pAllocator, pParamBlock) {
  m_mCameraFrame = kIdentity;
  m_mWarpProjection = kIdentity;
  m_mLightToWorld = kIdentity;
  // Maps (x, y, z) of the warped space to (x, z - 0.5, 1 - y): the warp's depth axis
  // becomes the map's vertical axis and the light axis its depth.
  BuildLookAtMatrix(&m_mPostWarp, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0.5f, 1});
  m_ReceiverLightBound.SetEmpty();
  for (S_VECTOR4& c : m_ReceiverVolume.m_avCorner) c = {0, 0, 0, 1};
  for (S_VECTOR4& p : m_ReceiverVolume.m_avPlane) p = {0, 0, 0, 0};
  for (S_VECTOR4& c : m_CameraVolume.m_avCorner) c = {0, 0, 0, 1};
  for (S_VECTOR4& p : m_CameraVolume.m_avPlane) p = {0, 0, 0, 0};
}

// A point light has no direction of its own, so it aims from its position at the centre of the
// receivers' world bound; the result therefore depends on the current receivers. Spot lights read
// light vector 1, other kinds vector 0.
S_VECTOR4 CLSPShadowMapper::LightDirection() const {
  if (m_dwLightKind == kLightPoint) {
    const S_AABB world = ReceiverWorldBound();
    const S_VECTOR4& pos = LightPosition();
    S_VECTOR4 d = {(world.vMin.x + world.vMax.x) * 0.5f - pos.x, (world.vMin.y + world.vMax.y) * 0.5f - pos.y,
                   (world.vMin.z + world.vMax.z) * 0.5f - pos.z, 0.0f};
    Vec4NormalizeXYZ(&d, &d);
    return d;
  }
  return Direction(LightVector(m_dwLightKind == kLightSpot ? 1 : 0));
}

// --- light space -------------------------------------------------------------------------------

void CLSPShadowMapper::ComputeLightSpace() {
  const S_VECTOR4 L = LightDirection();
  S_VECTOR4 V = {m_Camera.m_vTarget.x - m_Camera.m_vEye.x, m_Camera.m_vTarget.y - m_Camera.m_vEye.y,
                 m_Camera.m_vTarget.z - m_Camera.m_vEye.z, 0.0f};
  Vec4NormalizeXYZ(&V, &V);
  // ComputeN later derives the sine of the angle between view and light from this cosine, so both
  // vectors have to be unit length here.
  m_fCosGamma = Vec3Dot(&V, &L);
  if (IsFallback()) {
    ComputeLightSpaceUniform();
    return;
  }

  const S_VECTOR4& eye = m_Camera.m_vEye;
  BuildFrameMatrix(&m_mCameraFrame, V, m_Camera.m_vUp, eye);
  BuildLookAtMatrix(&m_Camera.m_mView, V, m_Camera.m_vUp, eye);
  const float fTanV = std::tan(m_Camera.m_fFieldOfView * 0.5f);
  const float fTanH = fTanV * m_Camera.m_fAspect;
  m_CameraVolume.ResetMasks();
  m_CameraVolume.SetFrustum(Row(m_mCameraFrame, 3), Row(m_mCameraFrame, 2), Row(m_mCameraFrame, 1),
                            Row(m_mCameraFrame, 0), m_Camera.m_fNear, m_Camera.m_fFar, fTanH, fTanV);

  S_VECTOR4 z;
  // Removing the part of V along L leaves the warp's depth axis, perpendicular to the light. With
  // V = (0, 0, 1) and L = (0, -0.8, 0.6) the cosine is 0.6, the remainder (0, 0.48, 0.64), and
  // normalised it is (0, 0.6, 0.8). V must not be parallel to L, or nothing remains to normalise.
  Vec4SubtractScaled(&z, &V, &L, m_fCosGamma);
  z.w = 0.0f;
  Vec4NormalizeXYZ(&z, &z);
  // Up is against the light, so a larger y in light space means closer to the light. The caster
  // and receiver boxes below rely on this.
  const S_VECTOR4 up = {-L.x, -L.y, -L.z, 0.0f};
  BuildLookAtMatrix(&m_mLightView, z, up, eye);
  Matrix44InverseRigid(&m_mLightToWorld, &m_mLightView);

  S_VECTOR4 e;
  Vec4TransformNormal(&e, &m_mLightView, &V);
  // Only x and y of this offset reach the light view; BuildWarpFrustum replaces z with its own
  // depth shift.
  e = {e.x * m_fNScale, e.y * m_fNScale, e.z * m_fNScale, 0.0f};

  m_CameraExtents = {fTanH, fTanV, m_Camera.m_fNear, m_Camera.m_fFar};
  // Mode 1 narrows the extents from the whole camera frustum to the parts of the receivers inside
  // it, which gives a tighter warp. It needs the camera view and volume set above.
  if (m_dwFitMode == 1) {
    m_CameraExtents.SetEmpty();
    for (uint32_t i = 0; i < m_dwReceiverCount; ++i) {
      CViewVolume box;
      BuildBoundVolume(&box, *m_ppReceivers[i], nullptr);
      CVolumeClipPoints pts;
      pts.Intersect(box, m_CameraVolume);
      m_CameraExtents.AddTransformedPoints(pts.m_avPoint, pts.m_dwCount, m_Camera.m_mView);
    }
  }

  BuildWarpFrustum(&m_WarpExtents, &e, m_CameraExtents);
  BuildWarpProjection(m_WarpExtents, m_CameraVolume);
  // BuildWarpFrustum has moved the light view, so the inverse is taken again; FitWithReceivers
  // uses it to bring light-space boxes back to the world.
  Matrix44InverseRigid(&m_mLightToWorld, &m_mLightView);
  ForgetReceivers();
}

// Chooses the distance from the warp's projection centre to its near plane; a smaller value warps
// more strongly. Without m_bAutoN the stored m_fN is used, and either way the result is at least
// m_fMinN.
float CLSPShadowMapper::ComputeN(float fNear, float fFar, float fDepthRange) {
  if (m_bAutoN) {
    // The max keeps rounding from putting a negative number under the root when the cosine is
    // slightly beyond 1.
    const float fSin = std::sqrt(std::max(0.0f, 1.0f - m_fCosGamma * m_fCosGamma));
    if (m_fCosGamma >= m_fSecondThreshold) {
      m_fN = fNear + fDepthRange * fSin;
    } else {
      // With near 1, far 100 and a sine of 0.5 this gives (1 + 10) / 0.5 = 22. The branch above
      // has no division, so it still works as the sine falls to 0, where it yields fNear.
      m_fN = (fNear + std::sqrt(fNear * fFar)) / fSin;
    }
  }
  return std::max(m_fN, m_fMinN);
}

// Takes extents in camera space and an offset in light space. On return pOffset holds the
// translation actually applied to m_mLightView, which FitWithReceivers needs to move its stored
// points by the same amount.
void CLSPShadowMapper::BuildWarpFrustum(S_FRUSTUM_EXTENTS* pWarp, S_VECTOR4* pOffset,
                                        const S_FRUSTUM_EXTENTS& camera) {
  S_VECTOR4 corners[8];
  camera.Corners(corners);
  const S_MATRIX44 toLight = Then(m_mCameraFrame, m_mLightView);
  float fMinZ = kShadowHuge;
  float fMaxZ = -kShadowHuge;
  for (S_VECTOR4& c : corners) {
    Vec4Transform(&c, &toLight, &c);
    fMinZ = std::min(fMinZ, c.z);
    fMaxZ = std::max(fMaxZ, c.z);
  }
  // m_CasterBound is comparable with these depths only while it holds light-space points, as
  // FitWithReceivers arranges before its call.
  const bool bCastersOnly = m_ppReceivers == nullptr && m_dwFitMode == 3;
  if (bCastersOnly) fMinZ = std::min(fMinZ, m_CasterBound.vMin.z);
  const float n = ComputeN(m_Camera.m_fNear, m_Camera.m_fFar, fMaxZ - fMinZ);
  // Puts the nearest corner at depth n, with the projection centre at the origin. For corners from
  // z = -5 to 95 and n = 11 the shift is 16 and the depths become 11 to 106.
  const S_VECTOR4 t = {-pOffset->x, -pOffset->y, n - fMinZ, 0.0f};
  Matrix44Translate(&m_mLightView, &m_mLightView, &t);
  *pOffset = t;
  pWarp->SetEmpty();
  for (S_VECTOR4& c : corners) {
    c = {c.x + t.x, c.y + t.y, c.z + t.z, 1.0f};
    pWarp->AddPoint(c);
  }
  if (bCastersOnly) pWarp->fNear = std::min(pWarp->fNear, m_CasterBound.vMin.z + n);
}

void CLSPShadowMapper::BuildWarpProjection(const S_FRUSTUM_EXTENTS& warp, const CViewVolume& cameraVolume) {
  m_ReceiverExtents = warp;
  m_ReceiverExtents.fTanV = std::min(m_ReceiverExtents.fTanV, kMaxWarpTanV);
  S_MATRIX44 P;
  m_ReceiverExtents.Perspective(&P, 1.0f);
  m_mWarpProjection = Then(P, m_mPostWarp);

  // Leaves out m_mPostWarp, because the receiver volume below is taken back through the inverse of
  // P alone. The bound gets the post-warp only after that.
  const S_MATRIX44 toWarp = Then(m_mLightView, P);
  const bool bLightBound = m_dwFitMode == 2 || m_dwFitMode == 3;
  m_ReceiverBound.SetEmpty();
  if (bLightBound) m_ReceiverLightBound.SetEmpty();
  for (uint32_t i = 0; i < m_dwReceiverCount; ++i) {
    CViewVolume box;
    BuildBoundVolume(&box, *m_ppReceivers[i], nullptr);
    CVolumeClipPoints pts;
    pts.Intersect(box, cameraVolume);
    m_ReceiverBound.AddProjectedPoints(pts.m_avPoint, pts.m_dwCount, toWarp);
    if (bLightBound) m_ReceiverLightBound.AddTransformedPoints(pts.m_avPoint, pts.m_dwCount, m_mLightView);
  }

  // The receivers' region back in light space, open towards the light so that
  // casters between the receivers and the light count.
  S_MATRIX44 inverse;
  // Corners return to light space through the inverse of P, but planes need its transpose: testing
  // a plane against x * P is the same as testing the plane times the transpose against x.
  S_MATRIX44 transposed;
  InvertPerspective(&inverse, P);
  Matrix44Transpose(&transposed, &P);
  m_ReceiverVolume.SetTransformedBox(m_ReceiverBound.vMin, m_ReceiverBound.vMax, inverse, transposed);
  m_ReceiverVolume.SetPlaneMask(55);

  S_VECTOR4 corners[8];
  m_ReceiverBound.GetCorners(corners);
  // From here the bound is in the space m_mWarpProjection produces, the one TestCaster compares
  // in. The post-warp only swaps, flips and shifts axes, so a box stays a box and its corners lose
  // nothing.
  m_ReceiverBound.SetEmpty();
  m_ReceiverBound.AddTransformedPoints(corners, 8, m_mPostWarp);
  m_ReceiverBound.ClampToUnitCube(true);
}

// --- casters -------------------------------------------------------------------------------------

CShadowMapper::PFN_CASTER_TEST CLSPShadowMapper::GetCasterTest(uint32_t dwLightKind, IShadowFrameStack* pStack,
                                                               uint32_t dwCasterCount) {
  if (IsFallback()) return CShadowMapper::GetCasterTest(dwLightKind, pStack, dwCasterCount);
  // Drops the previous frame's points first. With no casters the pointer stays null and TestCaster
  // would refuse any box.
  m_dwPointCount = 0;
  m_dwPointCapacity = 0;
  m_pCasterPoints = nullptr;
  if (dwCasterCount != 0) {
    // The count is bounded so the byte size cannot wrap.
    const uint32_t dwCount = std::min<uint32_t>(dwCasterCount, 1u << 20);
    void* pBuffer = pStack != nullptr ? pStack->Take(size_t{dwCount} * kPointsPerCaster * sizeof(S_VECTOR4), 16) : nullptr;
    // Without the buffer no caster can be recorded: the frame has no caster test.
    if (pBuffer == nullptr) return nullptr;
    m_pCasterPoints = static_cast<S_VECTOR4*>(pBuffer);
    m_dwPointCapacity = dwCount * kPointsPerCaster;
  }
  if (dwLightKind == kLightDirectional) return &CLSPShadowMapper::TestCaster;
  return CShadowMapper::GetCasterTest(dwLightKind, pStack, dwCasterCount);
}

// Accepts a caster only if its part inside the receiver volume can shade the receivers. Its points
// and bound are recorded only on acceptance, so a refused caster leaves no trace in the fit.
bool CLSPShadowMapper::TestCaster(CShadowMapper* pBase, const S_BOUND_BOX& caster) {
  auto* pMapper = static_cast<CLSPShadowMapper*>(pBase);
  CViewVolume volume;
  volume.ResetMasks();
  BuildBoundVolume(&volume, caster, &pMapper->m_mLightView);
  CVolumeClipPoints pts;
  pts.Intersect(volume, pMapper->m_ReceiverVolume);
  if (pts.m_dwCount == 0) return false;
  S_AABB bound;
  bound.SetEmpty();
  bound.AddProjectedPoints(pts.m_avPoint, pts.m_dwCount, pMapper->m_mWarpProjection);
  const S_AABB& r = pMapper->m_ReceiverBound;
  // Depth grows away from the light, so a caster must begin before the farthest receiver. The
  // negated comparisons also refuse NaN bounds and mere contact: x from 0.5 to 0.7 against 0.2 to
  // 0.5 gives 0.5 < 0.5, which fails.
  if (!(bound.vMin.z < r.vMax.z)) return false;
  if (!(std::max(bound.vMin.x, r.vMin.x) < std::min(bound.vMax.x, r.vMax.x))) return false;
  if (!(std::max(bound.vMin.y, r.vMin.y) < std::min(bound.vMax.y, r.vMax.y))) return false;
  // A caster whose points no longer fit in the frame's buffer is refused whole.
  if (pMapper->m_pCasterPoints == nullptr || pts.m_dwCount > pMapper->m_dwPointCapacity - pMapper->m_dwPointCount)
    return false;
  for (uint32_t i = 0; i < pts.m_dwCount; ++i) pMapper->m_pCasterPoints[pMapper->m_dwPointCount++] = pts.m_avPoint[i];
  pMapper->m_CasterBound.Merge(bound);
  pMapper->m_fNearestCaster = bound.vMin.z;
  return true;
}

// --- fit ---------------------------------------------------------------------------------------

S_VECTOR4 CLSPShadowMapper::WeightedCentre(const S_VECTOR4* pPoints, uint32_t dwCount) {
  // Averages x and y with weight 1 / z², so points near the projection centre, which the warp
  // enlarges most, dominate. The result is negated, ready to use as a translation: (0, 0, 1) and
  // (4, 0, 2) weigh 1 and 0.25, the mean x is 1 / 1.25 = 0.8, and -0.8 is returned.
  double sx = 0.0;
  double sy = 0.0;
  double sw = 0.0;
  for (uint32_t i = 0; i < dwCount; ++i) {
    const S_VECTOR4& p = pPoints[i];
    if (p.z == 0.0f) continue;  // a point on the projection centre has no weight to give
    const double w = 1.0 / (double{p.z} * p.z);
    sx += p.x * w;
    sy += p.y * w;
    sw += w;
  }
  // No points, or none with a depth, means no shift.
  if (sw == 0.0) return {0, 0, 0, 0};
  return {static_cast<float>(-sx / sw), static_cast<float>(-sy / sw), 0.0f, 0.0f};
}

// The bound must have been measured through the same transform as m. An x range of 0.2 to 0.6 is
// shifted by -0.4 and gets a half width of 0.2.
void CLSPShadowMapper::FitOrthoToBounds(const S_AABB& bound, const S_MATRIX44& m) {
  const S_VECTOR4 t = {-(bound.vMin.x + bound.vMax.x) * 0.5f, -(bound.vMin.y + bound.vMax.y) * 0.5f, 0.0f, 0.0f};
  S_MATRIX44 moved;
  Matrix44Translate(&moved, &m, &t);
  const float fHalfWidth = (bound.vMax.x - bound.vMin.x) * 0.5f;
  const float fHalfHeight = (bound.vMax.y - bound.vMin.y) * 0.5f;
  // A flat or inverted bound leaves m_mLightViewProjection as it was, which avoids dividing by a
  // zero extent.
  if (fHalfWidth > 0.0f && fHalfHeight > 0.0f && bound.vMin.z < bound.vMax.z) {
    S_MATRIX44 ortho;
    BuildOrthoProjection(&ortho, fHalfWidth, fHalfHeight, bound.vMin.z, bound.vMax.z);
    m_mLightViewProjection = Then(moved, ortho);
  }
}

void CLSPShadowMapper::FitProjection() {
  if (IsFallback()) {
    FitProjectionUniform();
  } else if (m_dwFitMode <= 1) {
    FitToCasterPoints();
  } else {
    FitWithReceivers();
  }
  // Has to come after the fit, which still reads the points held in the frame's buffer.
  ForgetFrame();
}

// Compares two placements, the light view as it stands and the same view shifted to the weighted
// centre, and keeps the one with the smaller measured area. On a tie the view is not moved.
void CLSPShadowMapper::FitToCasterPoints() {
  const S_VECTOR4 c = WeightedCentre(m_pCasterPoints, m_dwPointCount);
  const S_MATRIX44 toB1 = Then(Translation(c), m_mWarpProjection);
  S_AABB b1;
  b1.SetEmpty();
  b1.AddProjectedPoints(m_pCasterPoints, m_dwPointCount, toB1);
  S_MATRIX44 perspective;
  S_MATRIX44 q;
  m_WarpExtents.Perspective(&perspective, 1.0f);
  InvertPerspective(&q, perspective);
  const float a1 = ProjectedAreaMeasure(b1, q);
  const float a0 = ProjectedAreaMeasure(m_CasterBound, q);
  S_AABB bound = m_CasterBound;
  if (a1 < a0) {
    // The same shift that produced b1 must go into the view, or the bound would not match the
    // matrix it is fitted to.
    Matrix44Translate(&m_mLightView, &m_mLightView, &c);
    bound = b1;
  }
  FitOrthoToBounds(bound, Then(m_mLightView, m_mWarpProjection));
}

// Tries a second warp built around the casters, in mode 2 also cropped by the receivers, and keeps
// it unless the first one measures smaller.
void CLSPShadowMapper::FitWithReceivers() {
  const S_AABB savedCasters = m_CasterBound;
  const S_MATRIX44 savedView = m_mLightView;
  S_MATRIX44 perspective;
  S_MATRIX44 q;
  m_WarpExtents.Perspective(&perspective, 1.0f);
  InvertPerspective(&q, perspective);
  const float a0 = ProjectedAreaMeasure(m_CasterBound, q);

  // The bound changes meaning here, from warped space to light space. That is why it was saved
  // above and is restored at the end.
  m_CasterBound.SetEmpty();
  m_CasterBound.AddPoints(m_pCasterPoints, m_dwPointCount);
  S_AABB box = m_CasterBound;
  if (m_dwFitMode == 2) {
    box.Intersect(m_CasterBound, m_ReceiverLightBound);
    // Height is not cropped to the overlap, since casters above the receivers still shade them.
    // Casters at y 2 to 9 over receivers at -3 to 4 give -3 to 9.
    box.vMin.y = m_ReceiverLightBound.vMin.y;
    box.vMax.y = std::max(m_CasterBound.vMax.y, m_ReceiverLightBound.vMax.y);
  }
  S_VECTOR4 corners[8];
  box.GetCorners(corners);
  S_FRUSTUM_EXTENTS extents;
  extents.SetEmpty();
  // Must run before BuildWarpFrustum moves the light view, while m_mLightToWorld is still its
  // inverse.
  extents.AddTransformedPoints(corners, 8, Then(m_mLightToWorld, m_Camera.m_mView));
  const float fTanV = std::tan(m_Camera.m_fFieldOfView * 0.5f);
  const S_FRUSTUM_EXTENTS cameraExtents = {fTanV * m_Camera.m_fAspect, fTanV, m_Camera.m_fNear, m_Camera.m_fFar};
  extents.Intersect(extents, cameraExtents);

  S_VECTOR4 V = {m_Camera.m_vTarget.x - m_Camera.m_vEye.x, m_Camera.m_vTarget.y - m_Camera.m_vEye.y,
                 m_Camera.m_vTarget.z - m_Camera.m_vEye.z, 0.0f};
  Vec4NormalizeXYZ(&V, &V);
  S_VECTOR4 e;
  Vec4TransformNormal(&e, &m_mLightView, &V);
  e = {e.x * m_fNScale, e.y * m_fNScale, e.z * m_fNScale, 0.0f};
  BuildWarpFrustum(&m_WarpExtents, &e, extents);
  S_FRUSTUM_EXTENTS clamped = m_WarpExtents;
  clamped.fTanV = std::min(clamped.fTanV, kMaxWarpTanV);
  S_MATRIX44 p2;
  clamped.Perspective(&p2, 1.0f);
  p2 = Then(p2, m_mPostWarp);

  for (uint32_t i = 0; i < m_dwPointCount; ++i) {
    S_VECTOR4& p = m_pCasterPoints[i];
    // The points were stored under the old light view; adding the translation returned in e brings
    // them into the new one. The first warp's path below does not read them, so they need no
    // restoring.
    p = {p.x + e.x, p.y + e.y, p.z + e.z, p.w};
  }
  const S_VECTOR4 c = WeightedCentre(m_pCasterPoints, m_dwPointCount);
  S_AABB b1;
  b1.SetEmpty();
  b1.AddProjectedPoints(m_pCasterPoints, m_dwPointCount, Then(Translation(c), p2));
  // Measured with the same q as a0, so that the two areas can be compared.
  const float a1 = ProjectedAreaMeasure(b1, q);

  if (a0 < a1) {
    m_mLightView = savedView;
    m_CasterBound = savedCasters;
    FitOrthoToBounds(m_CasterBound, Then(m_mLightView, m_mWarpProjection));
  } else {
    S_MATRIX44 moved;
    Matrix44Translate(&moved, &m_mLightView, &c);
    FitOrthoToBounds(b1, Then(moved, p2));
  }
  m_CasterBound = savedCasters;
}

}  // namespace zeb2
