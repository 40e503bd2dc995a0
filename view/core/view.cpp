/*
 * Turns an eye point and three angles into the matrices and screen measures that users of a view
 * read. Setup gives the camera its lens, rectangle and starting values, and has to come before the
 * per-frame UpdateMatrices, which builds on the rectangle and base field of view. Between frames
 * callers change the angles, the zoom offset or the look-at box, and UpdateMatrices derives the
 * target, focal length and matrices from them. Both half view angles depend on the shared focal
 * length, so they are worked out again whenever it or their half-extent changes.
 */
#include "view/core/view.h"

#include <cmath>

#include "app/application.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/math_division.h"
#include "engine/system/math_values.h"

namespace {

using zeb2::kIdentity;
using zeb2::kPi;
using zeb2::kTwoPi;
constexpr float kInitialFocalLength = 843.758667f;
constexpr float kLookTargetDistance = 300.0f;
// Half-extent Y: minimum and maximum by mode.
constexpr float kHalfExtentYMinSplit = 40.0f;
constexpr float kHalfExtentYMin = 80.0f;
constexpr float kHalfExtentYMaxSplit = 80.0f;
constexpr float kHalfExtentYMax = 160.0f;

// The low bound is tested first, so fLow must not exceed fHigh. A NaN fails both tests and comes
// back unchanged.
float Clamp(float f, float fLow, float fHigh) { return f < fLow ? fLow : (f > fHigh ? fHigh : f); }

}  // namespace

float GetViewFarPlane(int32_t iDrawDistance) {
  switch (iDrawDistance) {
    case 0: return 150000.0f;
    case 1: return 50000.0f;
    default: return 10000.0f;
  }
}

float GetViewFarPlane() { return GetViewFarPlane(GetGameData()->m_Settings.m_iViewDistance); }

S_VIEW_PARAMS GetDefaultViewParams() {
  const CGameData* pData = GetGameData();
  const CApplication* pApplication = GetApplication();
  return S_VIEW_PARAMS{kViewFieldOfView,
                       kViewNearPlane,
                       GetViewFarPlane(),
                       static_cast<float>(pApplication->m_Display.m_nPictureX),
                       static_cast<float>(pApplication->m_Display.m_nPictureY),
                       static_cast<float>(pData->GetResolutionWidth()),
                       static_cast<float>(pData->GetResolutionHeight())};
}

bool IsTwoPlayerView() { return GetGameModeState().TestFlags(kGameModeFlagTwoPlayers); }

CView::CView() : m_mCameraToWorld(kIdentity), m_mViewport(kIdentity), m_mWorldToScreen(kIdentity) {}

CView::~CView() = default;

void CView::Setup(const S_VIEW_PARAMS* pParams) {
  const S_VIEW_PARAMS params = pParams != nullptr ? *pParams : GetDefaultViewParams();
  const S_VECTOR4 vEye = {0.0f, 116.0f, -600.0f, 1.0f};
  const S_VECTOR4 vTarget = {0.0f, 116.0f, 0.0f, 1.0f};
  const S_VECTOR4 vUp = {0.0f, 1.0f, 0.0f, 0.0f};
  // The aspect ratio comes from the view's own rectangle, so the height must not be 0: a 1280 x
  // 360 split view gives about 3.56, a full 1280 x 720 view about 1.78.
  zeb2::CCamera::Setup(&vEye, &vTarget, &vUp, 0.0f, params.fFieldOfView * kViewDegreesToRadians, params.fNear,
                       params.fFar, params.fWidth / params.fHeight, 1.0f);

  m_mCameraToWorld = kIdentity;
  m_mViewport = kIdentity;
  m_mWorldToScreen = kIdentity;
  m_fViewportX = params.fX;
  m_fViewportY = params.fY;
  m_fViewportWidth = params.fWidth;
  m_fViewportHeight = params.fHeight;
  m_vAngles = S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
  m_vUp = S_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f};
  m_vForward = S_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f};
  // Holds only until the first UpdateMatrices derives it from the field of view. It has to be set
  // before the half view angles below, which divide by it.
  m_fFocalLength = kInitialFocalLength;
  const bool bSplit = IsTwoPlayerView();
  m_fHalfExtentX = kViewHalfExtentXMin;
  m_fHalfExtentY = bSplit ? kHalfExtentYMinSplit : kHalfExtentYMin;
  m_fHalfExtentYMax = bSplit ? kHalfExtentYMaxSplit : kHalfExtentYMax;
  UpdateHalfViewAngleX();
  UpdateHalfViewAngleY();
  m_fBaseFieldOfView = kViewFieldOfView;
  m_fFieldOfViewOffset = 0.0f;
  m_fLookAtLift = 0.0f;
  m_pPlayerCamera = nullptr;
}

void CView::UpdateMatrices() {
  // Comes first because the target it sets goes into the camera matrices that Update rebuilds.
  UpdateLookTarget();
  const float fDegrees = m_fBaseFieldOfView + m_fFieldOfViewOffset;
  SetFieldOfView(fDegrees * kViewDegreesToRadians);
  // The focal length follows the display's resolution, not the view's width.
  const float fHalfWidth = static_cast<float>(GetGameData()->GetResolutionWidth()) * 0.5f;
  // No field of view (a view not yet set up) gives an infinite focal length and half
  // view angles of 0, as the division would.
  m_fFocalLength = Quotient(fHalfWidth, std::tan(fDegrees * 0.5f * kViewDegreesToRadians));
  // Both divide by the focal length just set. At a resolution width of 1280 and 35 degrees it is
  // 640 / tan(17.5°), about 2030 pixels.
  UpdateHalfViewAngleX();
  UpdateHalfViewAngleY();
  Update(true, true);
  // Inverts the view matrix, so it has to follow Update; earlier it would give the previous
  // frame's camera.
  Matrix44Inverse(&m_mCameraToWorld, &m_mView);

  // Projected x and y (-1..1, y up) to pixels of the view's rectangle (y down).
  const float fW = m_fViewportWidth * 0.5f;
  const float fH = m_fViewportHeight * 0.5f;
  // At 1280 x 720, (-1, 1) maps to (0, 0) and (1, -1) to (1280, 720). The rectangle's offset is
  // not added, so pixels count from the view's own corner.
  m_mViewport = S_MATRIX44{{fW, 0, 0, 0, 0, -fH, 0, 0, 0, 0, 1, 0, fW, fH, 0, 1}};
  // The view-projection acts first.
  Matrix44Multiply(&m_mWorldToScreen, &m_mViewport, &m_mViewProjection);
}

void CView::UpdateLookTarget() {
  // O = Rz(-roll) . Rx(-pitch) . Ry(-yaw): up and forward are rows 1 and 2.
  S_MATRIX44 o = kIdentity;
  // Each call multiplies into the same matrix, so the order matters. With all angles 0 it stays
  // the identity, giving up +y and forward +z.
  Matrix44RotateZ(&o, &o, -m_vAngles.z);
  Matrix44RotateX(&o, &o, -m_vAngles.x);
  Matrix44RotateY(&o, &o, -m_vAngles.y);
  m_vUp = S_VECTOR4{o.m[4], o.m[5], o.m[6], o.m[7]};
  m_vForward = S_VECTOR4{o.m[8], o.m[9], o.m[10], o.m[11]};

  S_VECTOR4 vDirection;
  Vec4NormalizeXYZ(&vDirection, &m_vForward);
  S_VECTOR4 vTarget;
  Vec4ScaleAdd(&vTarget, &m_vEye, &vDirection, kLookTargetDistance);
  SetTarget(&vTarget);
}

// The inverse of UpdateLookTarget's direction. A target level with the eye and straight along +x
// gives pitch 0 and yaw -π/2; one as far above as it is away horizontally gives pitch π/4.
void CView::SetAnglesFromTarget() {
  const float dx = m_vTarget.x - m_vEye.x;
  const float dy = m_vTarget.y - m_vEye.y;
  const float dz = m_vTarget.z - m_vEye.z;
  m_vAngles.x = Atan2f(dy, Sqrtf(dx * dx + dz * dz));
  m_vAngles.y = -Atan2f(dx, dz);
}

void CView::ApplyViewport() const {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr) return;
  pDevice->SetViewport(static_cast<int32_t>(m_fViewportWidth), static_cast<int32_t>(m_fViewportHeight),
                       static_cast<int32_t>(m_fViewportX), static_cast<int32_t>(m_fViewportY), 0.0f, 1.0f);
}

// Corrects by one turn at most, so the input has to lie in (-3π, 3π]. For example 3.5 becomes
// about -2.78, and exactly -π becomes π.
void CView::SetPitchWrapped(float fAngle) {
  if (fAngle > kPi) {
    fAngle -= kTwoPi;
  } else if (fAngle <= -kPi) {
    fAngle += kTwoPi;
  }
  m_vAngles.x = fAngle;
}

void CView::WidenHalfExtentX(float fDelta) {
  m_fHalfExtentX = Clamp(m_fHalfExtentX + fDelta, kViewHalfExtentXMin, kViewHalfExtentXMax);
  UpdateHalfViewAngleX();
}

void CView::NarrowHalfExtentX(float fDelta) {
  m_fHalfExtentX = Clamp(m_fHalfExtentX - fDelta, kViewHalfExtentXMin, kViewHalfExtentXMax);
  UpdateHalfViewAngleX();
}

// The minimum follows the current mode at each call, while the maximum is the one Setup stored.
void CView::SetHalfExtentY(float fValue) {
  const float fMin = IsTwoPlayerView() ? kHalfExtentYMinSplit : kHalfExtentYMin;
  m_fHalfExtentY = Clamp(fValue, fMin, m_fHalfExtentYMax);
  UpdateHalfViewAngleY();
}

// Gives 0.625 on a split screen and 1.25 otherwise, so in both modes 64 steps cross the whole
// range.
float CView::GetHalfExtentYStep() const {
  return IsTwoPlayerView() ? (kHalfExtentYMaxSplit - kHalfExtentYMinSplit) * 2.5f / 160.0f
                           : (kHalfExtentYMax - kHalfExtentYMin) * 2.5f / 160.0f;
}

// With Setup's values, 40 / 843.76 gives about 0.0474 radians, or 2.7 degrees.
void CView::UpdateHalfViewAngleX() { m_fHalfViewAngleX = std::fabs(std::atan(m_fHalfExtentX / m_fFocalLength)); }

void CView::UpdateHalfViewAngleY() { m_fHalfViewAngleY = std::fabs(std::atan(m_fHalfExtentY / m_fFocalLength)); }
