// The battlefield map behind the pause menu's pages: the stage's briefing map seen
// through a camera that orbits a target point, with a marker on every listed troop,
// the players' troops and officers, and eight point markers the pages place. Pages move
// the camera with a few canned moves, highlight or dim markers and project battle
// positions to the layout screen to label them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/pause/pause_battle_lists.h"

class CBriefingScene;

struct S_MAP_MARKER {
  enum : int32_t { kLookNormal = 0, kLookHighlighted = 1, kLookHidden = 2 };
  int32_t m_nModel = 0;   // briefing-map marker model 0..5
  float m_fAngle = 0.0f;  // about the vertical axis, radians
  float m_fScale = 1.0f;  // on the two horizontal axes
  float m_fX = 0.0f;      // battle position
  float m_fZ = 0.0f;
  int32_t m_nLook = kLookNormal;
  bool m_bActive = false;
};

struct S_MAP_CAMERA {
  float m_fDistance;  // horizontal distance from the target
  float m_fHeight;    // above the target
  float m_fYaw;       // radians
  float m_fUnused;    // no move animates it
  float m_afTarget[4];  // relative to the map centre
};

// The half size (centre) of stage s's briefing map; false outside stages 0..17.
bool GetPauseMapCentre(int32_t nStage, float* pfX, float* pfZ);

class CPauseMapView {
 public:
  static constexpr int32_t kGroupCount = 6;
  static constexpr int32_t kMarkerCount = 120;
  static constexpr int32_t kGroupSize[kGroupCount] = {36, 36, 36, 2, 8, 2};
  static constexpr int32_t kGroupFirst[kGroupCount] = {0, 36, 72, 108, 110, 118};
  static constexpr float kDefaultDistance = 1200.0f;
  static constexpr float kDefaultHeight = 500.0f;
  static constexpr float kDefaultYaw = 0.39269909f;
  static constexpr float kTurnStep = 3.14159265f / 256.0f;
  static constexpr float kMinDistance = 600.0f, kMaxDistance = 1200.0f;
  static constexpr float kMinHeight = 500.0f, kMaxHeight = 1800.0f;

  // At every menu opening: the scene (null: none), the stage, the open mode and the
  // menu's lists; default camera, no transition, full opacities; then the markers.
  void Setup(CBriefingScene* pScene, int32_t nStage, int32_t nOpenMode, const S_PAUSE_BATTLE_LISTS* pLists);
  void BuildMarkers();
  void StartIntro();
  void ShowOverview(float x, float y, float z);
  void ResetView();
  void PullBack();
  // x, z in battle units; the offsets in map units.
  void FocusOn(float x, float z, float dx, float dy, float dz, int32_t nFrames);
  // Null outside the group or its size.
  S_MAP_MARKER* GetMarker(int32_t nGroup, int32_t nIndex);
  // The layout-screen position of a battle position; the screen centre without a map.
  void ProjectToScreen(float x, float z, float* pfX, float* pfY) const;
  // The map control's steps: turn by a signed number of steps, widen (+1) or close
  // (-1) the view, each clamped.
  void Turn(float fAngle);
  // One frame of a page's slow rocking: the yaw moves by *pfSpeed, which changes sign
  // first once the yaw has passed +pi/6 (or -pi/6) in its direction.
  void Rock(float* pfSpeed);
  void Zoom(int32_t nDirection);
  void Update();
  // The 3D draw over the 2D layer queued so far (nothing without a scene).
  void Draw();

  // The map height under a battle position (0 without a scene).
  float MapHeight(float x, float z) const;

  CBriefingScene* m_pScene = nullptr;
  const S_PAUSE_BATTLE_LISTS* m_pLists = nullptr;
  int32_t m_nOpenMode = 0;
  bool m_bHasMap = false;
  S_MAP_MARKER m_aMarker[kMarkerCount];
  float m_afCentre[2] = {};
  S_MAP_CAMERA m_Camera{};
  S_MAP_CAMERA m_Start{};
  S_MAP_CAMERA m_End{};
  int32_t m_nPulseCounter = 0;
  float m_fPulse = 1.0f;
  float m_fSpin = 0.0f;
  bool m_bMoving = false;
  int32_t m_nMoveFrames = 0;
  int32_t m_nMoveCounter = 0;
  int32_t m_nEaseCamera = 0;
  int32_t m_nEaseTarget = 0;
  float m_fGroundOpacity = 1.0f, m_fGroundStep = 0.0f, m_fGroundGoal = 1.0f;
  float m_fMarkerOpacity = 1.0f, m_fMarkerStep = 0.0f, m_fMarkerGoal = 1.0f;

 private:
  void StartMove(const S_MAP_CAMERA& end, int32_t nFrames, int32_t nEaseCamera, int32_t nEaseTarget);
  void ApplyCamera();
  void EnterObjects();
};

namespace zeb2 {
struct S_CAMERA;
}
// The layout-screen position (1280 x 720) of a point of the map through the camera's
// view-projection and the screen's viewport; the screen centre when the point lies in
// the camera's plane.
void ProjectMapPoint(const zeb2::S_CAMERA& camera, float x, float y, float z, float* pfX, float* pfY);

// The default camera: distance 1200, height 500, yaw pi/8, target (0, 0, 0, 1).
S_MAP_CAMERA DefaultMapCamera();
