// The player camera: one record per player that steers the player's CView once a frame
// during a battle. Each frame it finds the point the camera looks at from the player's
// actor, picks the camera mode the situation asks for (the normal follow camera or one
// of the special views), runs it, lets the view's look-at box breathe, drives the
// depth-of-field post effect, and finally walks the stage between the look-at point
// and the eye so that the stage objects standing there are noted for fading.
//
// The two records live in the event-view manager (view_control_manager.h), which resets
// them at battle start and binds each to its player view.
//
// The record never reaches a file; it keeps its fields in their designed order.
//
// Main thread only, inside the battle frame.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "view/camera/post_effect_disp_ctrl.h"
#include "view/core/view_actor_services.h"

class CView;
struct S_STAGE_PIECE;

// Camera modes.
constexpr uint32_t kCameraModeSwingBehind = 0;
constexpr uint32_t kCameraModePairView = 2;
constexpr uint32_t kCameraModeNodePairView = 3;
constexpr uint32_t kCameraModeArrivalView = 10;
constexpr uint32_t kCameraModeImpactView = 11;
constexpr uint32_t kCameraModeNormal = 255;

// State flag bits.
constexpr uint32_t kCameraStateMoved = 1u << 0;         // the look-at box narrows
constexpr uint32_t kCameraStateTurnBehind = 1u << 2;
constexpr uint32_t kCameraStatePitchReset = 1u << 3;
constexpr uint32_t kCameraStateWall = 1u << 4;          // a wall is remembered
constexpr uint32_t kCameraStateObstaclePass = 1u << 5;
constexpr uint32_t kCameraStateSwingSettled = 1u << 6;

// Motion flag bits, remade each frame.
constexpr uint32_t kCameraMotionRiding = 1u << 0;
constexpr uint32_t kCameraMotionRowBit16 = 1u << 1;

// "Unset" for the manual and swing settings.
constexpr float kCameraUnset = FLT_MAX;

// One camera profile: the distance band, the eye height and pitch the normal camera
// eases toward, and how closely.
struct S_CAMERA_PROFILE {
  float fNear;
  float fFar;
  float fHeight;
  float fSpare;
  float fPitch;
  float fHeightTolerance;
  float fPitchTolerance;
  int32_t nHeightStepFrames;
};
static_assert(sizeof(S_CAMERA_PROFILE) == 32);

// The profile rows: 0 the ordinary camera, 1 and 2 the attack-party views.
extern const S_CAMERA_PROFILE kCameraProfiles[3];

// The two probes along the near plane's side edges (ProbeNearPlaneSides): for each,
// whether it hit, and the hit's point and normal.
struct S_NEAR_PLANE_PROBES {
  int32_t anHits[2];
  S_VECTOR4 avPoint[2];
  S_VECTOR4 avNormal[2];
};

class CPlayerCamera {
 public:
  // Only the post-effect controller is made (inactive); Reset gives every other field
  // its value.
  CPlayerCamera() = default;

  // --- record, entry, modes and end of frame ---
  // Every field to its default; the view is the player view of the player.
  void Reset(uint32_t dwPlayer);
  // The per-frame step. bTimeScale and bTimeScaleStep are the battle loop's time-scale
  // flags: while time is scaled and this is not a stepped frame, the post effect holds.
  void Update(bool bTimeScale = false, bool bTimeScaleStep = false);
  void RunMode(S_VECTOR4* pvLookAt, const S_VECTOR4& vRotation, uint32_t dwRequestedMode, uint32_t dwMotionFlags,
               uint32_t dwPartyFlag, bool bTimeScale, bool bTimeScaleStep);
  void SetMode(uint32_t dwMode);
  void FinishFrame();
  // Lift and blend of the look-at point.
  void AdjustLookAt(S_VECTOR4* pvLookAt);
  // Carries eye and target with the ship or boat the actor stands on.
  void FollowShip();
  void UpdatePostEffect();
  void UpdateHalfExtentYMaximum();
  // The actor's current motion row asks the camera to look at its position.
  bool IsPositionLookAtMotion() const;
  // The actor or its mount asks for the swing behind.
  bool WantsSwingBehind() const;

  // --- normal follow camera ---
  bool UpdateNormal(S_VECTOR4* pvLookAt, const S_VECTOR4& vRotation);
  void UpdateProfile(const S_VECTOR4& vLookAt);
  void ApplyManualPitch(const S_VECTOR4& vLookAt);
  void LimitPitchByRoof(const S_VECTOR4& vLookAt);
  void UpdateCrowdZoom(const S_VECTOR4& vLookAt);
  void TrackLookAtSpeed(const S_VECTOR4& vLookAt);
  void ShortenForSlope(const S_VECTOR4& vLookAt);
  void ClampHorizontalDistance(float fMinimum, float fMaximum, const S_VECTOR4& vLookAt);
  void AdjustHeight(float fHeight, int32_t nStepFrames, const S_VECTOR4& vLookAt);
  void KeepLookAtInBox(const S_VECTOR4& vLookAt);
  void FitDistanceUnlessBlocked(bool bRestore, const S_VECTOR4& vLookAt);
  void FitDistanceBand(bool bRestore, float fMinimum, float fMaximum, const S_VECTOR4& vLookAt);
  // Eye and target steps shared by every mode.
  void StepHorizontalDistance(float fGoal, const S_VECTOR4& vPoint);
  void SmoothDistance(float fGoal, const S_VECTOR4& vPoint);
  void ClampDistance(float fMinimum, float fMaximum, const S_VECTOR4& vPoint);
  void SmoothTargetToward(float fRate, const S_VECTOR4& vPoint);

  // --- camera input: orbit, reset and turn behind ---
  bool HandleInput(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation);
  bool HandleSwingInput(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation);
  bool CheckResetButton();
  bool UpdateManualOrbit(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation);
  bool CheckTurnBehindButton(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation);
  void StartTurnBehind(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation);
  bool StepTurnBehind(const S_VECTOR4& vLookAt);
  void CheckAutoTurnBehind(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation);
  bool StepPitchReset(const S_VECTOR4& vLookAt);
  void OrbitEye(const S_VECTOR4& vLookAt, float fPitchStep, float fYawStep);
  void ProbeNearPlaneSides(S_NEAR_PLANE_PROBES* pOut);

  // --- collision, walls and ground avoidance ---
  bool KeepEyeBelowRoof(const S_VECTOR4& vLookAt);
  void CollideLookAtSegment(const S_VECTOR4& vLookAt);
  void PlaceEyeAtHit(const S_VECTOR4& vHit, const S_VECTOR4& vLookAt, const S_VECTOR4& vNormal);
  void RememberWall(const S_VECTOR4& vHit, const S_VECTOR4& vNormal);
  bool KeepSideClearance();
  void KeepEyeAboveGround(const S_VECTOR4& vLookAt);
  void TurnAroundWall(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation);
  bool KeepBehindWall(const S_VECTOR4& vLookAt);
  // One step of the swing of the eye round point P toward horizontal distance D and
  // height Y, behind the orientation's yaw (plus the swing yaw offset), at rate t; true
  // when it had settled. The At form keeps the eye's height. The wall-corner turn and
  // the swing-behind mode use it.
  bool SwingEyeBehind(float fDistance, float fHeight, float fRate, const S_VECTOR4& vPoint,
                      const S_VECTOR4& vRotation);
  bool SwingEyeBehindAt(float fDistance, float fRate, const S_VECTOR4& vPoint, const S_VECTOR4& vRotation);

  // --- special modes ---
  // Mode 0: the eye swings behind the actor (1/7 of the way a frame) and, once settled,
  // holds the distance, height and yaw the camera stick chose.
  void UpdateSwingBehind(S_VECTOR4* pvLookAt, const S_VECTOR4& vRotation);
  // Mode 2: the eye turns round the centre of the actor and its parent for 20 frames
  // so it looks across the line between them, then closes in while farther than 200.
  bool UpdatePairView(const S_VECTOR4& vLookAt, uint32_t dwModeFrames);
  // Mode 3: the eye turns round the actor's node for 36 frames to the row's angle from
  // the line to the parent's node, and eases to the row's distance and height.
  bool UpdateNodePairView(const S_VECTOR4& vLookAt, uint32_t dwModeFrames);
  // Mode 10: the eye comes down from far behind and above the actor in 60 frames; then
  // the mode ends and the opening-camera flag is cleared.
  void RunArrivalView(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation);
  bool UpdateArrivalView(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation, uint32_t dwModeFrames);
  // Starts the impact view (mode 11) for the effect record that landed the hit.
  void StartImpactView(const void* pTrigger);
  // Mode 11: the eye closes in on the actor for 20 frames, holds, and lets go after 31.
  bool UpdateImpactView(S_VECTOR4* pvLookAt);
  // Translation row of the node-1 matrix of the actor's body model; the actor's
  // position when the model has no node matrices.
  static S_VECTOR4 NodePosition(const S_VIEW_ACTOR_SNAPSHOT& actor);
  static S_VECTOR4 NodePosition(const S_VIEW_LINKED_ACTOR& actor);

  // The snapshot of this frame's actor (valid while Update runs).
  const S_VIEW_ACTOR_SNAPSHOT& GetActor() const { return m_Actor; }

  // --- the record ---
  CView* m_pView = nullptr;
  uint32_t m_dwPlayer = 0;
  S_CAMERA_PROFILE m_Profile{};
  uint32_t m_dwPartyFlag = 0;
  uint32_t m_dwMode = kCameraModeNormal;
  uint32_t m_dwStateFlags = 0;
  uint32_t m_dwMotionFlags = 0;
  uint32_t m_dwPartyFrames = 0;
  uint32_t m_dwModeFrames = 0;
  S_VECTOR4 m_vLastLookAt{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t m_byHeightStepCount = 0;
  uint8_t m_bySpare = 0;
  int16_t m_nCrowdZoom = 0;
  uint8_t m_byWallTurnFrames = 0;
  S_VECTOR4 m_vWallTurnGoal{};
  float m_fWallTurnRate = 0.0f;
  float m_fManualPitch = kCameraUnset;
  float m_fManualHeight = kCameraUnset;
  float m_fSwingYawOffset = kCameraUnset;
  float m_fSwingDistance = kCameraUnset;
  float m_fSwingHeight = kCameraUnset;
  float m_fBandPosition = 0.5f;
  float m_fLookAtDistance = -1.0f;
  uint8_t m_byLookAtBlendFrames = 0;
  S_VECTOR4 m_vWallPoint{0.0f, 0.0f, 0.0f, 1.0f};
  S_VECTOR4 m_vWallNormal{};
  float m_fLookAtSpeed = 0.0f;
  float m_fTurnGoalYaw = 0.0f;
  float m_fTurnStep = 0.0f;
  int32_t m_nTurnFrames = 0;
  float m_fPitchResetGoal = 0.0f;
  float m_fPitchResetStep = 0.0f;
  uint32_t m_dwSpareWord = 0;
  Effect::CPostEffectDispCtrl m_PostEffect;
  uint32_t m_dwPostEffectLevel = 0;
  // Mode work area: cleared by SetMode, read by no mode.
  uint32_t m_adwModeWork[2] = {0, 0};
  float m_fModeWork = 0.0f;
  S_VECTOR4 m_avModeWork[2] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
  S_VECTOR4 m_vPairCentre{0.0f, 0.0f, 0.0f, 1.0f};
  float m_fPairStep = 0.0f;
  S_VECTOR4 m_vNodePoint{0.0f, 0.0f, 0.0f, 1.0f};
  float m_fNodeStep = 0.0f;
  uint32_t m_dwImpactFrames = 0;
  const void* m_pImpactTrigger = nullptr;
  S_VECTOR4 m_vImpactEyeOffset{0.0f, 0.0f, 0.0f, 1.0f};
  S_VECTOR4 m_vImpactTargetOffset{0.0f, 0.0f, 0.0f, 1.0f};

 private:
  // This frame's actor, taken at the start of Update.
  S_VIEW_ACTOR_SNAPSHOT m_Actor{};
};

// The record whose step is running; null at all other times.
extern CPlayerCamera* g_pCurrentPlayerCamera;

// Asked by the stage's camera walks for every collision piece of a placed stage object
// they meet, with the stage piece linked to it (null when none) and its placement
// record's camera class and see-through field (class 0 when it has no record). True:
// the piece blocks the camera (class 0). A class-1 piece met during the obstacle pass
// is noted for fading, unless it is see-through (1) while the actor's motion row has
// bit 16 set; it does not block, nor does any other class.
bool NoteCameraObstacle(S_STAGE_PIECE* pPiece, int32_t nCameraClass, int32_t nSeeThrough);
// The same, false when no camera step is running.
bool NoteCameraObstacleIfCurrent(S_STAGE_PIECE* pPiece, int32_t nCameraClass, int32_t nSeeThrough);

// The camera's height queries: the surface under a point (the higher of water and the
// stage's camera ground or the terrain; 0 without either), the roof over it (FLT_MAX
// when none) and the stage ground under it (every collision piece counts).
float GetCameraSurfaceHeight(const S_VECTOR4& vPosition);
float GetCameraRoofHeight(const S_VECTOR4& vPosition);
float GetCameraStageGroundHeight(const S_VECTOR4& vPosition);

// The enemy officers within five 250-unit cells of the player's actor, summed over
// the sides other than the player's.
uint32_t CountNearbyEnemyOfficers(const CPlayerCamera& camera);
