// The game's camera: an engine camera with the view's rectangle on the back buffer,
// its orientation angles and the up and forward vectors derived from them, the
// screen-space matrices (camera to world, viewport, world to screen), the focal length
// in pixels, the look-at box inside which the player camera holds its look-at point on
// screen (half-extents in pixels and the half view angles they span), the field of view
// as a base angle plus an offset (zoom), and the player camera that steers it.
//
// The player views and the briefing view are CViews (view_set.h). Actors, effects and
// the HUD read eyes, matrices and rectangles from them.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/scene/camera.h"

class CPlayerCamera;

// What a view is set up from: field of view in degrees, the clip planes and the
// rectangle in back-buffer pixels.
struct S_VIEW_PARAMS {
  float fFieldOfView;
  float fNear;
  float fFar;
  float fX;
  float fY;
  float fWidth;
  float fHeight;
};
static_assert(sizeof(S_VIEW_PARAMS) == 28);

// A view's fog, as the scene takes its pass constants: the fog colour, the mode (0 no
// fog), its start and end, then the scattering values.
struct S_VIEW_FOG {
  float afColour[4];
  uint32_t dwMode;
  float fStart;
  float fEnd;
  uint32_t adwScatter[9];

  // The record as the sixteen words the scene copies.
  const uint32_t* GetWords() const { return reinterpret_cast<const uint32_t*>(this); }
};
static_assert(sizeof(S_VIEW_FOG) == 64);
static_assert(offsetof(S_VIEW_FOG, dwMode) == 16);
static_assert(offsetof(S_VIEW_FOG, fStart) == 20);
static_assert(offsetof(S_VIEW_FOG, fEnd) == 24);

// π / 180 as the camera code uses it.
constexpr float kViewDegreesToRadians = 0.01745329238474369f;
constexpr float kViewFieldOfView = 35.0f;
constexpr float kViewNearPlane = 64.0f;
// Look-at box limits.
constexpr float kViewHalfExtentXMin = 40.0f;
constexpr float kViewHalfExtentXMax = 200.0f;

// The far plane for the draw-distance setting (settings word 60): 0 150,000, 1 50,000,
// any other value 10,000.
float GetViewFarPlane(int32_t iDrawDistance);
// The far plane for the current game data's setting.
float GetViewFarPlane();
// The default parameter block: the far plane of the setting, the picture offset and the
// full resolution of the current display setting.
S_VIEW_PARAMS GetDefaultViewParams();
// Whether the battle runs split screen (bit 0 of the game-mode flags).
bool IsTwoPlayerView();

class CView : public zeb2::CCamera {
 public:
  CView();
  ~CView() override;

  // Sets the camera up from the block (the default block when null): eye (0, 116,
  // -600), target (0, 116, 0), up +y, no roll; identity matrices, angles 0, focal
  // length 843.758667, look-at box 40 x 80 (40 x 40 split screen), no player camera.
  void Setup(const S_VIEW_PARAMS* pParams);
  // Once a frame: look target from the angles, field of view and focal length from
  // base and offset, camera matrices rebuilt, camera to world, viewport and world to
  // screen.
  void UpdateMatrices();
  // Up and forward from the angles (roll turns only the up vector); the target moves
  // onto the forward line, 300 units from the eye. The camera's own up is kept.
  void UpdateLookTarget();
  // Pitch and yaw that point the forward vector from the eye at the target; roll kept.
  void SetAnglesFromTarget();
  // The device viewport from the rectangle (truncated to whole pixels), depth 0 to 1.
  void ApplyViewport() const;

  // Pitch wrapped into (-π, π].
  void SetPitchWrapped(float fAngle);
  // Half-extent X plus (minus) delta within 40 to 200, half view angle X again.
  void WidenHalfExtentX(float fDelta);
  void NarrowHalfExtentX(float fDelta);
  // Half-extent Y within 40 (split screen; else 80) and its maximum, half view angle Y
  // again.
  void SetHalfExtentY(float fValue);
  // The step of half-extent Y: (maximum - minimum) x 2.5 / 160 for the current mode.
  float GetHalfExtentYStep() const;
  // |arctan(half-extent / focal length)|.
  void UpdateHalfViewAngleX();
  void UpdateHalfViewAngleY();

  float GetPitch() const { return m_vAngles.x; }
  float GetYaw() const { return m_vAngles.y; }
  float GetRoll() const { return m_vAngles.z; }

  S_MATRIX44 m_mCameraToWorld;
  S_MATRIX44 m_mViewport;
  S_MATRIX44 m_mWorldToScreen;
  float m_fViewportX = 0.0f;
  float m_fViewportY = 0.0f;
  float m_fViewportWidth = 0.0f;
  float m_fViewportHeight = 0.0f;
  S_VECTOR4 m_vAngles{};  // pitch, yaw, roll, and a fourth that stays 0
  S_VECTOR4 m_vUp{};
  S_VECTOR4 m_vForward{};
  float m_fFocalLength = 0.0f;
  float m_fHalfViewAngleX = 0.0f;
  float m_fHalfViewAngleY = 0.0f;
  float m_fHalfExtentX = 0.0f;
  float m_fHalfExtentY = 0.0f;
  float m_fHalfExtentYMax = 0.0f;
  float m_fBaseFieldOfView = 0.0f;    // degrees
  float m_fFieldOfViewOffset = 0.0f;  // degrees added to the base (zoom)
  float m_fLookAtLift = 0.0f;         // the player camera's smoothing value
  CPlayerCamera* m_pPlayerCamera = nullptr;
};
