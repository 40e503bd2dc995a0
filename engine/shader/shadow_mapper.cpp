/*
 * Fits a shadow map to one light, renders casters into it and gives receivers the matrices to
 * sample it. A light setter stores light and camera and opens a receiver list; once AddReceiver
 * has filled it, ComputeLightSpace turns it into a light view and bounds. BeginCasters and
 * TestCaster then collect caster bounds, and FitProjection combines both into the light's
 * view-projection. BindPass and UnbindPass bracket the drawing and publish the mapper as current,
 * and SetReceiverParameters derives the texture matrices. The order matters because later steps
 * read members that earlier ones fill.
 */
#include "engine/shader/shadow_mapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "platform/gfx.h"

namespace zeb2 {

namespace {

// |y| of a direction inside this range counts as vertical: the up vector becomes z.
constexpr float kVerticalLow = 0.99880791f;
constexpr float kVerticalHigh = 1.0011921f;
// Lower limit for the near distance of a point or spot light, so receivers reaching up to or
// behind the light do not bring a zero or negative near into the projection.
constexpr float kMinNear = 9.9999997e-06f;
// Compare code "greater or equal" of the engine's compare codes.
constexpr uint32_t kCompareGreaterEqual = 4;

// The block's single parameter, index 0: x is the slope bias, y the constant bias and w the alpha
// reference as a fraction. SetBias rewrites x and y only.
constexpr S_SHADER_PARAM_ENTRY kMapperEntries[] = {{"vSMBias", kShaderParamPixel, kShaderParamFloat4, 0}};
constexpr S_SHADER_PARAM_DESC kMapperDesc = {nullptr, 0, 1, kMapperEntries};

// Owns no reference, so UnbindPass and the destructor must clear it before it can dangle.
CShadowMapper* g_pCurrentMapper = nullptr;

// A look-at frame needs an up vector that is not parallel to the view direction: (0, -1, 0) gets
// z, while (0.6, -0.8, 0) keeps y. The range assumes a direction of unit length.
S_VECTOR4 UpFor(const S_VECTOR4& d) {
  const float y = std::fabs(d.y);
  return (y > kVerticalLow && y < kVerticalHigh) ? S_VECTOR4{0, 0, 1, 0} : S_VECTOR4{0, 1, 0, 0};
}

// A byte from a float in 0..255: clamped as a float first, NaN gives 0.
uint32_t FloatToByte(float f) {
  // Written as a negated test because comparisons with NaN are false; f <= 0 would let NaN through
  // to the cast.
  if (!(f > 0.0f)) return 0;
  if (f >= 255.0f) return 255;
  // The cast truncates: 0.8 * 255 gives 204, and 204.9 would give 204 too.
  return static_cast<uint32_t>(f);
}

// Direct3D hands float render states back as 32-bit words, so the bits are copied, not converted:
// 0x3F800000 becomes 1.0.
float WordFloat(uint32_t dw) {
  float f;
  std::memcpy(&f, &dw, sizeof f);
  return f;
}

// The camera frustum of a camera record: the frame of its view direction, its near
// and far and its field of view.
void CameraFrustum(CViewVolume* pVolume, const S_CAMERA& camera) {
  S_VECTOR4 v = {camera.m_vTarget.x - camera.m_vEye.x, camera.m_vTarget.y - camera.m_vEye.y,
                 camera.m_vTarget.z - camera.m_vEye.z, 0.0f};
  Vec4NormalizeXYZ(&v, &v);
  S_MATRIX44 frame;
  BuildFrameMatrix(&frame, v, camera.m_vUp, camera.m_vEye);
  // Tangent of half the vertical angle: a field of view of 90 degrees gives 1, and the aspect
  // ratio then widens only the horizontal tangent.
  const float fTanV = std::tan(camera.m_fFieldOfView * 0.5f);
  // The frame keeps its axes in rows: right in elements 0 to 2, up in 4 to 6, forward in 8 to 10
  // and the eye in 12 to 14.
  const S_VECTOR4 right = {frame.m[0], frame.m[1], frame.m[2], 0};
  const S_VECTOR4 up = {frame.m[4], frame.m[5], frame.m[6], 0};
  const S_VECTOR4 forward = {frame.m[8], frame.m[9], frame.m[10], 0};
  const S_VECTOR4 pos = {frame.m[12], frame.m[13], frame.m[14], 1};
  pVolume->ResetMasks();
  pVolume->SetFrustum(pos, forward, up, right, camera.m_fNear, camera.m_fFar, fTanV * camera.m_fAspect, fTanV);
}

}  // namespace

const S_SHADER_PARAM_DESC* CShadowMapper::GetParamDesc() { return &kMapperDesc; }

CShadowMapper* CShadowMapper::GetCurrent() { return g_pCurrentMapper; }
CShadowMapper** CShadowMapper::GetCurrentSlotDefault() { return &g_pCurrentMapper; }

// The class decides how SetTarget filters the map, whether BeginPass uses it as the depth or the
// colour surface, and what the shadow map shader puts in its key. Codes not listed give
// kClassNone, which is then handled like a colour map.
uint32_t CShadowMapper::ClassifyFormat(uint32_t dwFormatCode) {
  switch (dwFormatCode) {
    case 0: case 1: case 9: case 10: case 33: case 34: return kClassColor;
    case 2: case 3: case 4: case 11: case 12: case 13: case 35: case 36: return kClassFloat;
    case 5: case 19: case 20: case 21: case 31: case 32: return kClassDepth;
    default: return kClassNone;
  }
}

CShadowMapper::CShadowMapper(IMemoryAllocator* pAllocator, CShaderParamBlock* pParamBlock)
    : m_dwClearFlags(63), m_pParamBlock(pParamBlock), m_pAllocator(pAllocator), m_ppCurrentSlot(&g_pCurrentMapper) {
  m_mLightViewProjection = kIdentity;
  m_mLightView = kIdentity;
  m_mTextureMatrix = kIdentity;
  m_ReceiverBound.SetEmpty();
  m_CasterBound.SetEmpty();
  m_CasterExtents.SetEmpty();
  m_ReceiverExtents.SetEmpty();
  m_fBiasScale = 1.0f;
  m_fBiasOffset = 0.0f;
  if (m_pParamBlock != nullptr) {
    // The same x and y that SetBias yields for scale 1 and offset 0, and the values BeginPass
    // falls back to without a block.
    const float afBias[4] = {0.5f, 0.0f, 1.0f, 0.8f};
    m_pParamBlock->SetVector(0, afBias);
  }
}

// Clears the current slot first, so GetCurrent cannot return a destroyed mapper, then drops the
// references taken by SetTarget and SetExtraResource.
CShadowMapper::~CShadowMapper() {
  if (m_ppCurrentSlot != nullptr && *m_ppCurrentSlot == this) *m_ppCurrentSlot = nullptr;
  CDX9System::ReleaseResource(m_pExtra);
  CDX9System::ReleaseResource(m_pTexture);
  CDX9System::ReleaseResource(m_pCompanion);
  CDX9System::ReleaseResource(m_pSizeSource);
}

// The allocator is copied out first because the member is gone once the destructor has run.
// Without an allocator the object is only destroyed and its memory stays with whoever supplied it.
// The pointer must not be used afterwards.
void CShadowMapper::Destroy() {
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CShadowMapper();
  if (pAllocator != nullptr) pAllocator->Free(this);
}

// --- target, bias, basis -----------------------------------------------------------------------

bool CShadowMapper::SetTarget(CDX9Texture* pTexture, CDX9Surface* pCompanion, uint32_t) {
  // Two references, because m_pTexture and m_pSizeSource each hold the texture and release it
  // separately. All are taken before the old ones go, so setting the same target again is
  // harmless.
  CDX9System::AddRefResource(pTexture);
  CDX9System::AddRefResource(pTexture);
  CDX9System::AddRefResource(pCompanion);
  CDX9System::ReleaseResource(m_pTexture);
  CDX9System::ReleaseResource(m_pSizeSource);
  CDX9System::ReleaseResource(m_pCompanion);
  m_pTexture = pTexture;
  m_pSizeSource = pTexture;
  m_pCompanion = pCompanion;
  m_dwTextureClass = kClassNone;
  m_bDepthTexture = false;
  if (pTexture != nullptr) {
    S_DX9_GD_TEX_CTX* pEntry = pTexture->GetEntry();
    m_dwTextureClass = ClassifyFormat(pEntry->GetFormatCode());
    m_bDepthTexture = m_dwTextureClass == kClassDepth;
    // Clamp in u and v; a depth map is filtered (the hardware compares), a colour map not.
    pEntry->Sampler.wAddress = static_cast<uint16_t>((pEntry->Sampler.wAddress & 0xFF00u) | 0x11u);
    // Replaces the low 12 bits and keeps the top four: 0xA222 becomes 0xA011 for a depth map and
    // 0xA000 for any other.
    pEntry->Sampler.wFilter =
        static_cast<uint16_t>((pEntry->Sampler.wFilter & 0xF000u) | (m_bDepthTexture ? 0x011u : 0x000u));
  }
  // A new target ends an inverted bias: with scale 1 and offset 0.01 the parameter goes from
  // (-0.5, -0.01) back to (0.5, 0.01).
  if (m_bInvertedBias) SetBias(m_fBiasScale, m_fBiasOffset, false);
  return true;
}

// The members are stored even without a parameter block, so SetTarget can reapply them later.
// Inverting flips the sign of both parts.
void CShadowMapper::SetBias(float fScale, float fOffset, bool bInverted) {
  m_fBiasScale = fScale;
  m_fBiasOffset = fOffset;
  m_bInvertedBias = bInverted;
  if (m_pParamBlock == nullptr) return;
  const S_SHADER_PARAM* pParam = m_pParamBlock->GetParam(0);
  if (pParam == nullptr) return;
  float af[4];
  // The current value is read first so that z and w, which have no argument here, survive the
  // write.
  std::memcpy(af, pParam->value.af, sizeof af);
  af[0] = (bInverted ? -0.5f : 0.5f) * fScale;
  af[1] = bInverted ? -fOffset : fOffset;
  m_pParamBlock->SetVector(0, af);
}

// Builds two perpendicular vectors of length fSize across the light direction and keeps the
// direction itself, unscaled, as the third. Directional and spot lights use their own direction,
// others straight down. SetReceiverParameters later carries the three into map space.
void CShadowMapper::SetBasisSize(float fSize) {
  m_fBasisSize = fSize;
  S_VECTOR4 d = {0, -1, 0, 0};
  if (m_dwLightKind == kLightDirectional) d = Direction(LightVector(0));
  else if (m_dwLightKind == kLightSpot) d = Direction(LightVector(1));
  const float ax = std::fabs(d.x);
  const float ay = std::fabs(d.y);
  const float az = std::fabs(d.z);
  S_VECTOR4 first;
  // The smallest component of d is left out and the other two are swapped with one sign changed,
  // which makes the dot product with d zero. Leaving out the smallest keeps the root well above
  // zero for a unit direction. For d = (0, -1, 0) the second branch runs and gives (0, 0, 1).
  if (ay <= ax && ay < az) {
    const float r = 1.0f / std::sqrt(d.x * d.x + d.z * d.z);
    first = {-d.z * r, 0.0f, d.x * r, 0.0f};
  } else if (ay > ax && ax <= az) {
    const float r = 1.0f / std::sqrt(d.y * d.y + d.z * d.z);
    first = {0.0f, d.z * r, -d.y * r, 0.0f};
  } else {
    const float r = 1.0f / std::sqrt(d.x * d.x + d.y * d.y);
    first = {d.y * r, -d.x * r, 0.0f, 0.0f};
  }
  S_VECTOR4 second;
  Vec3Cross(&second, &d, &first);
  Vec4NormalizeXYZ(&second, &second);
  second.w = 0.0f;
  Vec4Scale(&m_avBasis[0], &first, fSize);
  Vec4Scale(&m_avBasis[1], &second, fSize);
  m_avBasis[2] = d;
}

void CShadowMapper::SetExtraResource(CResource* pResource) {
  CDX9System::AddRefResource(pResource);
  CDX9System::ReleaseResource(m_pExtra);
  m_pExtra = pResource;
}

// --- per-frame input ---------------------------------------------------------------------------

bool CShadowMapper::SetLightCommon(uint32_t dwKind, const S_CAMERA& camera, IShadowFrameStack* pStack) {
  m_dwLightKind = dwKind;
  m_Camera = camera;
  // The basis depends on the light kind and vectors, so it is rebuilt at the stored size; the
  // callers must have filled m_afLight before this.
  SetBasisSize(m_fBasisSize);
  return BeginReceivers(pStack);
}

bool CShadowMapper::SetDirectionalLight(const S_VECTOR4 avLight[2], const S_CAMERA& camera,
                                        IShadowFrameStack* pStack) {
  // Fills the first two vectors only; the rest of m_afLight keeps what an earlier light left
  // there.
  std::memcpy(m_afLight, avLight, 2 * sizeof(S_VECTOR4));
  return SetLightCommon(kLightDirectional, camera, pStack);
}

bool CShadowMapper::SetLight(uint32_t dwKind, const float afRecord[kLightRecordFloats], const S_CAMERA& camera,
                             IShadowFrameStack* pStack) {
  std::memcpy(m_afLight, afRecord, sizeof m_afLight);
  return SetLightCommon(dwKind, camera, pStack);
}

// The list is closed before memory is requested, so a null stack or a failed request leaves
// capacity 0 and AddReceiver refuses every bound.
bool CShadowMapper::BeginReceivers(IShadowFrameStack* pStack) {
  m_ReceiverBound.SetEmpty();
  m_dwReceiverCount = 0;
  m_dwReceiverCapacity = 0;
  m_ppReceivers = nullptr;
  void* pList = pStack != nullptr ? pStack->Take(kReceiverCapacity * sizeof(const S_BOUND_BOX*), alignof(void*)) : nullptr;
  if (pList == nullptr) return false;
  m_ppReceivers = static_cast<const S_BOUND_BOX**>(pList);
  m_dwReceiverCapacity = kReceiverCapacity;
  return true;
}

// Stores the pointer, not a copy, so the bound must stay alive and unchanged until
// ComputeLightSpace has run. A full list refuses further bounds and the caller learns it from the
// result.
bool CShadowMapper::AddReceiver(const S_BOUND_BOX* pBound) {
  if (pBound == nullptr || m_ppReceivers == nullptr || m_dwReceiverCount >= m_dwReceiverCapacity) return false;
  m_ppReceivers[m_dwReceiverCount++] = pBound;
  return true;
}

// Must follow ComputeLightSpace: the tests use its light view and receiver bounds. An unknown
// light kind selects no test and gives false, after which TestCaster rejects every caster.
bool CShadowMapper::BeginCasters(IShadowFrameStack* pStack) {
  m_CasterBound.SetEmpty();
  m_CasterExtents.SetEmpty();
  // Starts at the receivers' far distance, so the minimum taken over accepted casters can only
  // bring it closer.
  if (m_dwLightKind == kLightPoint || m_dwLightKind == kLightSpot) m_fNearestCaster = m_ReceiverExtents.fFar;
  m_pfnCasterTest = GetCasterTest(m_dwLightKind, pStack, kReceiverCapacity);
  return m_pfnCasterTest != nullptr;
}

bool CShadowMapper::TestCaster(const S_BOUND_BOX& caster) {
  return m_pfnCasterTest != nullptr && m_pfnCasterTest(this, caster);
}

// --- light space -------------------------------------------------------------------------------

void CShadowMapper::ComputeLightSpace() { ComputeLightSpaceUniform(); }

void CShadowMapper::ComputeLightSpaceUniform() {
  switch (m_dwLightKind) {
    case kLightDirectional: ComputeDirectional(); break;
    case kLightPoint: ComputePointOrSpot(false); break;
    case kLightSpot: ComputePointOrSpot(true); break;
    default: break;
  }
  // Done for every light kind, since caster tests and fitting work from the computed bounds and
  // not from the list.
  ForgetReceivers();
}

S_AABB CShadowMapper::ReceiverWorldBound() const {
  S_AABB bound;
  bound.SetEmpty();
  for (uint32_t i = 0; i < m_dwReceiverCount; ++i) bound.AddBound(*m_ppReceivers[i]);
  return bound;
}

void CShadowMapper::ComputeDirectional() {
  // Without receivers the previous light view stays and the receiver bound remains as
  // BeginReceivers emptied it.
  if (m_dwReceiverCount == 0) return;
  const S_VECTOR4 L = Direction(LightVector(0));
  // A directional light has no position, so the view is placed at the camera's eye.
  BuildLookAtMatrix(&m_mLightView, L, UpFor(L), m_Camera.m_vEye);
  CViewVolume frustum;
  CameraFrustum(&frustum, m_Camera);
  // Each receiver is cut by the camera frustum first, so a ground plane far larger than the view
  // adds only its visible part and does not waste map resolution on the rest.
  for (uint32_t i = 0; i < m_dwReceiverCount; ++i) {
    CViewVolume box;
    BuildBoundVolume(&box, *m_ppReceivers[i], nullptr);
    CVolumeClipPoints pts;
    pts.Intersect(box, frustum);
    m_ReceiverBound.AddTransformedPoints(pts.m_avPoint, pts.m_dwCount, m_mLightView);
  }
  // Keeps each maximum at or above its minimum, even if clipping left no points at all.
  Vec4Max(&m_ReceiverBound.vMax, &m_ReceiverBound.vMax, &m_ReceiverBound.vMin);
}

// A spot light looks along its own direction; a point light looks at the centre of the receivers'
// common box, so one perspective map can serve it. The extents gathered here bound the caster
// tests and the final fit.
void CShadowMapper::ComputePointOrSpot(bool bSpot) {
  m_ReceiverExtents.SetEmpty();
  const S_AABB world = ReceiverWorldBound();
  const S_VECTOR4& pos = LightPosition();
  S_VECTOR4 D;
  if (bSpot) {
    D = Direction(LightVector(1));
    // Kept in a member because TestCasterSpot needs the same cone for the casters.
    m_fSpotCos = std::cos(SpotHalfAngle());
  } else {
    // For a light at (0, 10, 0) and a box from (-2, 0, -2) to (2, 2, 2) the centre is (0, 1, 0),
    // so D is (0, -9, 0) and normalizes to straight down.
    D = {(world.vMin.x + world.vMax.x) * 0.5f - pos.x, (world.vMin.y + world.vMax.y) * 0.5f - pos.y,
         (world.vMin.z + world.vMax.z) * 0.5f - pos.z, 0.0f};
    Vec4NormalizeXYZ(&D, &D);
  }
  const S_VECTOR4 eye = {pos.x, pos.y, pos.z, 1.0f};
  BuildLookAtMatrix(&m_mLightView, D, UpFor(D), eye);
  const float r = std::sqrt(LightRangeSquared());
  for (uint32_t i = 0; i < m_dwReceiverCount; ++i) {
    CViewVolume box;
    BuildBoundVolume(&box, *m_ppReceivers[i], &m_mLightView);
    for (const S_VECTOR4& c : box.m_avCorner) {
      const float fLength = Length3(c);
      // In light space z / length is the cosine of the angle to the axis, so z >= cos * length
      // means inside the cone. With a cosine of 0.5, corner (3, 0, 4) has length 5 and passes, as
      // 4 >= 2.5. A point light checks the distance alone.
      const bool bCounts = bSpot ? (c.z <= r && c.z >= m_fSpotCos * fLength) : fLength <= r;
      if (!bCounts) continue;
      // One corner in reach takes in the whole box; the break keeps the box from being added again
      // for its other corners.
      for (const S_VECTOR4& k : box.m_avCorner) m_ReceiverExtents.AddPoint(k);
      break;
    }
  }
  S_FRUSTUM_EXTENTS& e = m_ReceiverExtents;
  // Near is raised, far is cut to the light's range, and near is then held at or below far. With
  // range 10, extents from -2 to 25 become 9.9999997e-06 to 10.
  e.fNear = std::max(e.fNear, kMinNear);
  e.fFar = std::min(e.fFar, r);
  e.fNear = std::min(e.fNear, e.fFar);

  // The receivers' world bound clipped by the light's frustum, in light space.
  CViewVolume lightFrustum;
  // The box below is already in light space, so the light's frustum starts at the origin and looks
  // along +z with y up.
  lightFrustum.SetFrustum({0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, e.fNear, e.fFar, e.fTanH, e.fTanV);
  const S_BOUND_BOX worldBox = {world.vMin, world.vMax, nullptr};
  CViewVolume worldVolume;
  BuildBoundVolume(&worldVolume, worldBox, &m_mLightView);
  CVolumeClipPoints pts;
  pts.Intersect(worldVolume, lightFrustum);
  // These extents cover only the clipped points; intersecting them with e trims the parts of the
  // frustum that the receivers' common box does not reach.
  S_FRUSTUM_EXTENTS clipped;
  clipped.SetEmpty();
  for (uint32_t i = 0; i < pts.m_dwCount; ++i) clipped.AddPoint(pts.m_avPoint[i]);
  e.Intersect(clipped, e);
}

// --- caster tests ------------------------------------------------------------------------------

CShadowMapper::PFN_CASTER_TEST CShadowMapper::GetCasterTest(uint32_t dwLightKind, IShadowFrameStack*, uint32_t) {
  switch (dwLightKind) {
    case kLightDirectional: return &TestCasterDirectional;
    case kLightPoint: return &TestCasterPoint;
    case kLightSpot: return &TestCasterSpot;
    default: return nullptr;
  }
}

bool CShadowMapper::TestCasterDirectional(CShadowMapper* pMapper, const S_BOUND_BOX& caster) {
  S_AABB box;
  box.SetFromBound(caster, &pMapper->m_mLightView);
  const S_AABB& r = pMapper->m_ReceiverBound;
  // Only the far side is tested in depth, because a caster between the light and the receivers
  // still shadows them however near the light it is. With receivers from z 10 to 20, a caster at
  // -5 to 0 passes and one at 20 to 25 fails.
  if (!(box.vMin.z < r.vMax.z)) return false;
  // The overlap must have real width: a caster from x 4 to 6 only touches receivers from 0 to 4,
  // and 4 < 4 fails. Rejected casters leave the bounds unchanged.
  if (!(std::max(box.vMin.x, r.vMin.x) < std::min(box.vMax.x, r.vMax.x))) return false;
  if (!(std::max(box.vMin.y, r.vMin.y) < std::min(box.vMax.y, r.vMax.y))) return false;
  pMapper->m_CasterBound.Merge(box);
  pMapper->m_fNearestCaster = box.vMin.z;
  return true;
}

namespace {

bool TestCasterCorners(CShadowMapper* pMapper, const S_BOUND_BOX& caster, const S_MATRIX44& lightView, float fFar,
                       float fCos, bool bSpot, S_FRUSTUM_EXTENTS* pExtents, float* pfNearest) {
  CViewVolume box;
  BuildBoundVolume(&box, caster, &lightView);
  for (const S_VECTOR4& c : box.m_avCorner) {
    // Depth must lie within the receivers' far distance, since anything beyond it cannot shadow
    // them; spot lights also require the corner to be in the cone. The first corner that counts
    // adds the whole box.
    bool bCounts = c.z <= fFar;
    if (bSpot) bCounts = bCounts && c.z >= fCos * Length3(c);
    if (!bCounts) continue;
    for (const S_VECTOR4& k : box.m_avCorner) {
      *pfNearest = std::min(*pfNearest, k.z);
      pExtents->AddPoint(k);
    }
    return true;
  }
  (void)pMapper;
  return false;
}

}  // namespace

bool CShadowMapper::TestCasterPoint(CShadowMapper* pMapper, const S_BOUND_BOX& caster) {
  return TestCasterCorners(pMapper, caster, pMapper->m_mLightView, pMapper->m_ReceiverExtents.fFar, 0.0f, false,
                           &pMapper->m_CasterExtents, &pMapper->m_fNearestCaster);
}

bool CShadowMapper::TestCasterSpot(CShadowMapper* pMapper, const S_BOUND_BOX& caster) {
  return TestCasterCorners(pMapper, caster, pMapper->m_mLightView, pMapper->m_ReceiverExtents.fFar,
                           pMapper->m_fSpotCos, true, &pMapper->m_CasterExtents, &pMapper->m_fNearestCaster);
}

// --- fit ---------------------------------------------------------------------------------------

void CShadowMapper::FitProjection() { FitProjectionUniform(); }

void CShadowMapper::FitProjectionUniform() {
  switch (m_dwLightKind) {
    case kLightDirectional: FitDirectional(); break;
    case kLightPoint:
    case kLightSpot: FitPointOrSpot(); break;
    default: break;
  }
}

void CShadowMapper::FitDirectional() {
  S_VECTOR4 lo;
  S_VECTOR4 hi;
  Vec4Min(&lo, &m_ReceiverBound.vMin, &m_CasterBound.vMin);
  Vec4Max(&hi, &m_ReceiverBound.vMax, &m_CasterBound.vMax);
  // Depth starts at the nearest caster, since receivers in front of all casters get no shadow.
  // Receivers from 5 to 50 with casters from 20 to 30 give a range of 20 to 50.
  lo.z = m_CasterBound.vMin.z;
  Vec4Max(&hi, &hi, &lo);
  // Moves the box's centre onto the view axis, because the projection is given half sizes and is
  // symmetric: x from 2 to 10 shifts by -6 to -4 to 4, with half width 4. Depth is not shifted.
  const S_VECTOR4 t = {-(lo.x + hi.x) * 0.5f, -(lo.y + hi.y) * 0.5f, 0.0f, 0.0f};
  Matrix44Translate(&m_mLightView, &m_mLightView, &t);
  const float fHalfWidth = (hi.x - lo.x) * 0.5f;
  const float fHalfHeight = (hi.y - lo.y) * 0.5f;
  // A box with no width, height or depth would make the projection divide by zero, so the previous
  // view-projection stays.
  if (fHalfWidth > 0.0f && fHalfHeight > 0.0f && lo.z < hi.z) {
    S_MATRIX44 ortho;
    BuildOrthoProjection(&ortho, fHalfWidth, fHalfHeight, lo.z, hi.z);
    m_mLightViewProjection = Then(m_mLightView, ortho);
  }
}

void CShadowMapper::FitPointOrSpot() {
  m_CasterExtents.fNear = std::max(m_ReceiverExtents.fNear, kMinNear);
  S_FRUSTUM_EXTENTS e;
  e.Intersect(m_ReceiverExtents, m_CasterExtents);
  // Without casters (or receivers) in reach the frustum has no width or no depth:
  // the previous projection stays.
  if (!(e.fTanH > 0.0f && e.fTanV > 0.0f && e.fNear < e.fFar)) return;
  // Stored back so that the receiver extents describe the frustum the projection is built from.
  m_ReceiverExtents = e;
  S_MATRIX44 proj;
  e.PerspectiveDepthScaled(&proj, 1.0f);
  m_mLightViewProjection = Then(m_mLightView, proj);
}

// --- the pass ----------------------------------------------------------------------------------

bool CShadowMapper::BeginPass(CDX9GraphicsDevice* pDevice, uint32_t dwPass) {
  CShaderStateManager* pManager = CShaderStateManager::Get();
  if (pDevice == nullptr || dwPass >= m_dwPassCount || m_pTexture == nullptr || pManager == nullptr) return false;
  CDX9Surface* pSurface = m_pTexture->GetSurface(0);
  if (pSurface == nullptr) return false;
  // The map may still be bound from drawing receivers, and Direct3D 9 does not allow a texture to
  // be sampled while it is a render target or depth surface.
  for (uint32_t i = 0; i < CDX9GraphicsDevice::kMaxStages; ++i) pDevice->SetTexture(i, nullptr, false);

  const S_SHADER_PARAM* pBiasParam = m_pParamBlock != nullptr ? m_pParamBlock->GetParam(0) : nullptr;
  S_VECTOR4 bias = {0.5f, 0.0f, 1.0f, 0.8f};
  if (pBiasParam != nullptr) std::memcpy(&bias, pBiasParam->value.af, sizeof bias);

  // Remembered so that a failed clear can be told apart from one that had already pushed its
  // targets.
  const S_DX9_GD_TARGET_SET* pBefore = pDevice->GetCurrentTargetSet();
  bool bCleared;
  if (!m_bDepthTexture) {
    // Here the map is the colour target and the companion serves as its depth surface; no bias or
    // alpha state changes, so EndPass has none to restore.
    bCleared = pDevice->ClearTargets(&pSurface, m_pCompanion, 1, true, m_dwClearFlags, kClearColor, 1.0f, 0);
  } else {
    // What the pass changes is read back from the device, which keeps what was sent.
    plat::IGfxDevice* pD3D = pDevice->GetD3DDevice();
    uint32_t dwSlope = 0;
    uint32_t dwConstant = 0;
    uint32_t dwWrite = 0xF;
    if (pD3D != nullptr) {
      pD3D->GetRenderState(plat::D3DRS_SLOPESCALEDEPTHBIAS, &dwSlope);
      pD3D->GetRenderState(plat::D3DRS_DEPTHBIAS, &dwConstant);
      pD3D->GetRenderState(plat::D3DRS_COLORWRITEENABLE, &dwWrite);
    }
    m_fSavedSlopeBias = WordFloat(dwSlope);
    m_fSavedDepthBias = WordFloat(dwConstant);
    // The saved switch is inferred: a non-zero slope or constant word means depth bias was in use.
    m_bSavedDepthBiasEnable = dwSlope != 0 || dwConstant != 0;
    m_dwSavedAlphaFunc = pDevice->GetAlphaFunc();
    m_dwSavedAlphaRef = pDevice->GetAlphaRef();
    // The low three bits of the mask are red, green and blue, and bit 3 is alpha: 0x8 saves colour
    // as off and alpha as on.
    m_bSavedColorWrite = (dwWrite & 0x7u) != 0;
    m_bSavedAlphaWrite = (dwWrite & 0x8u) != 0;

    pDevice->SetDepthBiasEnable(true);
    // Doubling undoes the 0.5 that SetBias put into x, so a scale of 3 is stored as 1.5 and
    // reaches the device as 3.
    pDevice->SetDepthBias(2.0f * bias.x, bias.y);
    pDevice->SetAlphaFunc(kCompareGreaterEqual, FloatToByte(bias.w * 255.0f));
    // The roles are reversed for a depth map: the map is the depth surface and the companion an
    // optional colour target. The low four clear flags are masked off, so the default 63 becomes
    // 48.
    CDX9Surface* pColor = m_pCompanion;
    bCleared = pDevice->ClearTargets(pColor != nullptr ? &pColor : nullptr, pSurface, pColor != nullptr ? 1 : 0, true,
                                     m_dwClearFlags & ~0xFu, kClearColor, 1.0f, 0);
    // Colour writes go off only after a successful clear, which is why the failure branch restores
    // bias and alpha function but no write mask.
    if (bCleared) {
      pDevice->SetColorWriteEnable(0, false, false);
    } else {
      pDevice->SetDepthBias(m_fSavedSlopeBias, m_fSavedDepthBias);
      pDevice->SetDepthBiasEnable(m_bSavedDepthBiasEnable);
      pDevice->SetAlphaFunc(m_dwSavedAlphaFunc, m_dwSavedAlphaRef);
    }
  }
  if (!bCleared) {
    // A push that went through before the clear failed is taken back.
    if (pDevice->GetCurrentTargetSet() != pBefore) pDevice->PopRenderTargets();
    return false;
  }
  // Tells EndPass that there is a target set to pop and, for a depth map, saved state to put back.
  m_bPassPushed = true;

  const S_DX9_GD_TEX_CTX* pEntry = m_pTexture->GetEntry();
  // Keeps casters off the outermost texels, so these hold the clear value, and the clamp set in
  // SetTarget repeats it for coordinates outside the map. A width of 1024 passes 1 and 1022.
  pDevice->SetScissorRect(1, 1, static_cast<int32_t>(pEntry->wWidth) - 2, static_cast<int32_t>(pEntry->wHeight) - 2);
  pDevice->SetScissorTestEnable(true);
  // Casters are transformed by the light's matrix through the slot that otherwise serves the
  // camera, so EndPass must write the camera's matrix back.
  pManager->GetTransformBlock()->SetValue(CShaderStateManager::kTransformMW2P, kShaderParamMatrix,
                                          &m_mLightViewProjection);
  return true;
}

void CShadowMapper::EndPass(CDX9GraphicsDevice* pDevice) {
  if (CShaderStateManager* pManager = CShaderStateManager::Get(); pManager != nullptr) {
    pManager->GetTransformBlock()->SetValue(CShaderStateManager::kTransformMW2P, kShaderParamMatrix,
                                            &m_Camera.m_mViewProjection);
  }
  if (pDevice == nullptr) return;
  // Both conditions are needed: without a pushed pass the saved values are stale, and a map of
  // another class never changed these states.
  if (m_bDepthTexture && m_bPassPushed) {
    pDevice->SetColorWriteEnable(0, m_bSavedColorWrite, m_bSavedAlphaWrite);
    pDevice->SetDepthBias(m_fSavedSlopeBias, m_fSavedDepthBias);
    pDevice->SetDepthBiasEnable(m_bSavedDepthBiasEnable);
    pDevice->SetAlphaFunc(m_dwSavedAlphaFunc, m_dwSavedAlphaRef);
  }
  // Through the cache, so that the next pass's switch-on reaches the device again.
  pDevice->SetScissorTestEnable(false);
  // The flag is cleared with the pop, so a repeated call cannot pop a target set that belongs to
  // someone else.
  if (m_bPassPushed) {
    m_bPassPushed = false;
    pDevice->PopRenderTargets();
  }
}

// Only the outermost call starts the pass; nested calls just count and ignore dwPass. The count
// rises after success only, so a failed call must not be paired with UnbindPass.
bool CShadowMapper::BindPass(CDX9GraphicsDevice* pDevice, uint32_t dwPass) {
  if (m_dwPassNesting == 0 && !BeginPass(pDevice, dwPass)) return false;
  ++m_dwPassNesting;
  if (m_ppCurrentSlot != nullptr) *m_ppCurrentSlot = this;
  return true;
}

// Surplus calls at count 0 do nothing, and the pass ends when the outermost binding is undone.
void CShadowMapper::UnbindPass(CDX9GraphicsDevice* pDevice) {
  if (m_dwPassNesting == 0) return;
  if (--m_dwPassNesting != 0) return;
  EndPass(pDevice);
  // Another mapper may have made itself current in the meantime, and its entry must stay.
  if (m_ppCurrentSlot != nullptr && *m_ppCurrentSlot == this) *m_ppCurrentSlot = nullptr;
}

// --- receivers -----------------------------------------------------------------------------------

void CShadowMapper::BindShader(CShader* pShader) {
  if (pShader != nullptr) pShader->SetShadowTextures(this, pShader->GetShadowSlot());
}

const S_DX9_GD_TEX_CTX* CShadowMapper::GetShadowTexture() const {
  return m_pTexture != nullptr ? m_pTexture->GetEntry() : nullptr;
}

// Call this after the pass has ended: it reads the world-to-clip matrix from the transform block,
// and during the pass that slot holds the light's matrix instead of the camera's.
void CShadowMapper::SetReceiverParameters(CShaderStateManager* pManager, const S_SHADOW_RECEIVER_LIGHT* pLight) {
  if (pManager == nullptr) return;
  CShaderParamBlock* pSwitch = pManager->GetSwitchBlock();
  CShaderParamBlock* pTransform = pManager->GetTransformBlock();
  S_VECTOR4 offset = {0.5f, 0.5f, 0.0f, 0.0f};
  if (m_pSizeSource != nullptr) {
    const S_DX9_GD_TEX_CTX* pEntry = m_pSizeSource->GetEntry();
    const float w = static_cast<float>(pEntry->wWidth);
    const float h = static_cast<float>(pEntry->wHeight);
    if (w > 0.0f && h > 0.0f) {
      const S_VECTOR4 sc = {1.0f / w, 1.0f / h, w, h};
      const S_VECTOR4 sc2 = {-1.5f / w, -1.5f / h, 2.0f / w, 2.0f / h};
      pSwitch->SetVector(CShaderStateManager::kSwitchScSM, &sc.x);
      pSwitch->SetVector(CShaderStateManager::kSwitchScSM2, &sc2.x);
      // Adds half a texel, because Direct3D 9 places texel centres half a texel away from pixel
      // centres. A width of 1024 gives 0.5 + 0.5 / 1024 = 0.50048828125; without a known size
      // plain 0.5 remains.
      offset = {0.5f + 0.5f / w, 0.5f + 0.5f / h, 0.0f, 0.0f};
    }
  }
  // Maps clip coordinates from -1..1 to 0..1 together with the offset. Y is negated because
  // texture rows run downward: before the half texel, clip y 1 becomes 0 and -1 becomes 1.
  const S_VECTOR4 scale = {0.5f, -0.5f, 1.0f, 0.0f};
  S_MATRIX44 t;
  Matrix44ScaleColumns(&t, &m_mLightViewProjection, &scale);
  Matrix44Translate(&t, &t, &offset);
  m_mTextureMatrix = t;
  pTransform->SetMatrixElements(CShaderStateManager::kTransformMW2S, 0, 1, t.m);
  // Clip space back to world space, then into the map.
  const S_SHADER_PARAM* pW2P = pTransform->GetParam(CShaderStateManager::kTransformMW2P);
  // The stored value must be present and at least a full matrix long before it is copied;
  // otherwise the clip-to-map matrix keeps its former value.
  if (pW2P != nullptr && pW2P->value.ext.p != nullptr && pW2P->value.ext.cb >= sizeof(S_MATRIX44)) {
    S_MATRIX44 w2p;
    std::memcpy(&w2p, pW2P->value.ext.p, sizeof w2p);
    S_MATRIX44 inv;
    Matrix44Inverse(&inv, &w2p);
    const S_MATRIX44 p2s = Then(inv, t);
    pTransform->SetMatrixElements(CShaderStateManager::kTransformMP2S, 0, 1, p2s.m);
  }

  if (pLight == nullptr) return;
  if (pLight->dwType >= 4) {
    // The basis vectors are transformed straight into the bound array, so the range has to be
    // marked dirty afterwards for the new values to count.
    pSwitch->BindArray(CShaderStateManager::kSwitchVLPlane, m_avProjectedBasis, sizeof m_avProjectedBasis);
    Vec4Transform(&m_avProjectedBasis[0], &t, &m_avBasis[0]);
    Vec4Transform(&m_avProjectedBasis[1], &t, &m_avBasis[1]);
    pSwitch->MarkArrayRangeDirty(CShaderStateManager::kSwitchVLPlane, 0, 2);
    S_VECTOR4 v = {1, 1, 1, 1};
    if (const S_SHADER_PARAM* pJitter = pSwitch->GetParam(CShaderStateManager::kSwitchJitter); pJitter != nullptr)
      std::memcpy(&v, pJitter->value.af, sizeof v);
    if ((pLight->dwType & 4u) != 0) {
      // The factor is 1/32, so a texture scale of 2 gives 0.0625. Z is not written and keeps the
      // value read from the block.
      v.x = v.y = m_fTextureScale * 0.03125f;
      v.w = 1.0f;
    } else if (pLight->dwType == 8) {
      S_MATRIX44 inv;
      // The third vector is carried over as a plane, which needs the inverse transpose of the
      // matrix that moves points; the first two use the matrix directly.
      Matrix44Inverse(&inv, &t);
      Matrix44Transpose(&inv, &inv);
      Vec4Transform(&m_avProjectedBasis[2], &inv, &m_avBasis[2]);
      pSwitch->MarkArrayRangeDirty(CShaderStateManager::kSwitchVLPlane, 2, 1);
      // For this type the whole vector is replaced by the light direction in map space, so nothing
      // of the value read above remains.
      Vec4Transform(&v, &t, &m_avBasis[2]);
    }
    pSwitch->SetVector(CShaderStateManager::kSwitchJitter, &v.x);
  }
  // Bit 10 of the light's first word asks for this on its own, whatever the light type.
  if ((pLight->dwFirstWord & (1u << 10)) != 0) pManager->UpdateDepthPlane();
}

}  // namespace zeb2
