/*
 * Steers one player's view for a frame, from an actor snapshot to the final box sizes. Update
 * takes the snapshot, derives the look-at point and the wanted mode from it, and hands both to
 * RunMode, which moves the view and walks the stage. FinishFrame then sizes the look-at box and
 * advances the counters. Reset must come first, since Update does nothing without a view. The mode
 * steps share the snapshot, the mode frame counter and the state flags, while the stage walks
 * reach the running record through the global pointer.
 */
#include "view/camera/player_camera.h"

#include <cmath>

#include "battle/core/game_mode_state.h"
#include "view/camera/camera_obstacle_list.h"
#include "view/camera/player_camera_math.h"
#include "view/core/view.h"
#include "view/core/view_set.h"
#include "view/core/view_stage_services.h"

using namespace camera_math;

CPlayerCamera* g_pCurrentPlayerCamera = nullptr;

namespace {

// Height of the look-at point above the anchor or position, on foot and mounted.
constexpr float kLookAtHeight = 117.8f;
constexpr float kLookAtHeightMounted = 193.8f;
// The look-at point stays this far above the actor's ground.
constexpr float kLookAtAboveGround = 58.9f;
// The look-at lift fades from 60 at level to 0 at 15 degrees up.
constexpr float kLiftPitch = 0.2617994f;
constexpr float kLift = 60.0f;
// A look-at jump beyond this is blended over kLookAtBlendFrames frames.
constexpr float kLookAtJump = 10.0f;
constexpr uint8_t kLookAtBlendFrames = 20;
// Mode lengths: a mode ends after the run in which its frames exceed these.
constexpr uint32_t kPairViewFrames = 200;
constexpr uint32_t kNodePairViewFrames = 600;

// Motions whose look-at point comes from the anchor. Update asks this before the motion-row bits,
// so motion 0 uses the anchor even with bit 10 set. Third type 5 adds motions 357 to 359.
bool IsAnchorLookAtMotion(int32_t nMotion, uint8_t byThirdType) {
  if (nMotion == 0 || nMotion == 11 || nMotion == 12 || nMotion == 13) {
    return true;
  }
  return byThirdType == 5 && nMotion >= 357 && nMotion <= 359;
}

bool IsLowMotion(int32_t nMotion) { return nMotion >= 31 && nMotion <= 36; }

}  // namespace

void CPlayerCamera::Reset(uint32_t dwPlayer) {
  // Kept across the assignment below, which would otherwise replace the controller with a new one.
  // Only its ramp fields are then set back, so whatever else it holds survives a reset.
  const Effect::CPostEffectDispCtrl postEffect = m_PostEffect;
  *this = CPlayerCamera();
  m_PostEffect = postEffect;
  m_dwPlayer = dwPlayer;
  m_pView = GetPlayerView(dwPlayer);
  m_PostEffect.m_dwKind = 1;
  m_PostEffect.m_fValue = 0.0f;
  m_PostEffect.m_fStart = 0.0f;
  m_PostEffect.m_fGoal = 0.0f;
  m_PostEffect.m_dwFrame = 0;
  m_PostEffect.m_dwDuration = 0;
}

// Bit 10, 11 or 12 is enough alone; bit 18 counts except during motion 66.
bool CPlayerCamera::IsPositionLookAtMotion() const {
  const uint32_t a = m_Actor.dwMotionFlagsA;
  if ((a & ((1u << 10) | (1u << 11) | (1u << 12))) != 0) {
    return true;
  }
  return (a & (1u << 18)) != 0 && m_Actor.nMotion != 66;
}

// For a rider the mount's row holds the veto (bit 17), not the rider's own. Without a veto, bit 2
// on either the actor or its mount asks for the swing.
bool CPlayerCamera::WantsSwingBehind() const {
  const bool bRides = m_Actor.bHasMount != 0;
  const uint32_t dwRowA = bRides ? m_Actor.mount.dwMotionFlagsA : m_Actor.dwMotionFlagsA;
  if ((dwRowA & (1u << 17)) != 0) {
    return false;
  }
  if ((m_Actor.dwActorFlags & (1u << 2)) != 0) {
    return true;
  }
  return bRides && (m_Actor.mount.dwActorFlags & (1u << 2)) != 0;
}

void CPlayerCamera::Update(bool bTimeScale, bool bTimeScaleStep) {
  IViewActorServices* pActors = GetViewActorServices();
  // Without a view or an active actor the frame is dropped here, before any flag or counter
  // changes.
  if (m_pView == nullptr || pActors == nullptr || !pActors->GetPlayerActorSnapshot(m_dwPlayer, &m_Actor)) {
    return;
  }
  const int32_t m = m_Actor.nMotion;

  // The look-at point and its height.
  S_VECTOR4 vLookAt;
  float h;
  if (IsAnchorLookAtMotion(m, m_Actor.byThirdType)) {
    vLookAt = m_Actor.vAnchor;
    h = vLookAt.y + kLookAtHeight;
  } else if (IsPositionLookAtMotion()) {
    vLookAt = m_Actor.vPosition;
    h = vLookAt.y + (m_Actor.bHasMount != 0 ? kLookAtHeightMounted : kLookAtHeight);
  } else if (m_Actor.bModelPosed != 0 && m_Actor.bHasNode1 != 0) {
    vLookAt = S_VECTOR4{m_Actor.mNode1.m[12], m_Actor.mNode1.m[13], m_Actor.mNode1.m[14], m_Actor.mNode1.m[15]};
    h = vLookAt.y;
  } else {
    vLookAt = m_Actor.vPosition;
    h = vLookAt.y;
  }
  // A floor for low points: with ground at 100 and h at 140 the look-at point goes up to 158.9.
  vLookAt.y = std::fmax(h, m_Actor.fGroundHeight + kLookAtAboveGround);

  // The mode the situation asks for.
  const uint32_t dwFlags = GetGameModeState().GetFlags();
  // The first match wins, so the opening camera overrides all others. Motions 130 and 133 ask for
  // the swing even when the motion row vetoes it.
  uint32_t dwRequested = kCameraModeNormal;
  if ((dwFlags & kGameModeFlagOpeningCamera) != 0) {
    dwRequested = kCameraModeArrivalView;
  } else if (m == 416) {
    dwRequested = kCameraModePairView;
  } else if (m_Actor.bFollowUp418 != 0) {
    dwRequested = kCameraModeNodePairView;
  } else if (m_pImpactTrigger != nullptr) {
    dwRequested = kCameraModeImpactView;
  } else if (WantsSwingBehind() || m == 130 || m == 133) {
    dwRequested = kCameraModeSwingBehind;
  }

  uint32_t dwMotionFlags = 0;
  if (m_Actor.bHasMount != 0 && (m < 64 || m > 66)) {
    dwMotionFlags |= kCameraMotionRiding;
  }
  if ((m_Actor.dwMotionFlagsA & (1u << 16)) != 0) {
    dwMotionFlags |= kCameraMotionRowBit16;
  }
  const uint32_t dwPartyFlag = (m_Actor.dwActorFlags & (1u << 7)) != 0 ? 1u : 0u;

  // Cleared before the mode runs, so FinishFrame sees the moved bit only if this frame set it.
  m_dwStateFlags &= ~(kCameraStateMoved | kCameraStateObstaclePass);

  g_pCurrentPlayerCamera = this;
  RunMode(&vLookAt, m_Actor.vRotation, dwRequested, dwMotionFlags, dwPartyFlag, bTimeScale, bTimeScaleStep);
  FinishFrame();
  g_pCurrentPlayerCamera = nullptr;
}

void CPlayerCamera::RunMode(S_VECTOR4* pvLookAt, const S_VECTOR4& vRotation, uint32_t dwRequestedMode,
                            uint32_t dwMotionFlags, uint32_t dwPartyFlag, bool bTimeScale, bool bTimeScaleStep) {
  CGameModeState& state = GetGameModeState();
  // Only the mode step stops here: Update still calls FinishFrame, so the box widens and the frame
  // counters go on.
  if (state.TestFlags(kGameModeFlagBattleOver | kGameModeFlagTimeStop)) {
    return;
  }
  // Party frames count from the last change of the flag, in either direction.
  if (dwPartyFlag != m_dwPartyFlag) {
    m_dwPartyFlag = dwPartyFlag;
    m_dwPartyFrames = 0;
  }
  SetMode(dwRequestedMode);
  m_dwMotionFlags = dwMotionFlags;
  // Runs before the mode, so the mode works from an eye and target already carried along with the
  // ship.
  FollowShip();

  switch (m_dwMode) {
    case kCameraModeSwingBehind:
      UpdateSwingBehind(pvLookAt, vRotation);
      break;
    case kCameraModePairView:
      UpdatePairView(*pvLookAt, m_dwModeFrames);
      // The first run sees frame 0, so the mode ends after the run at frame 201. If Update still
      // asks for it next frame, it starts again from 0.
      if (m_dwModeFrames > kPairViewFrames) {
        SetMode(kCameraModeNormal);
      }
      break;
    case kCameraModeNodePairView:
      UpdateNodePairView(*pvLookAt, m_dwModeFrames);
      if (m_dwModeFrames > kNodePairViewFrames) {
        SetMode(kCameraModeNormal);
      }
      break;
    case kCameraModeArrivalView:
      RunArrivalView(*pvLookAt, vRotation);
      break;
    case kCameraModeImpactView:
      UpdateImpactView(pvLookAt);
      break;
    default:
      UpdateNormal(pvLookAt, vRotation);
      break;
  }

  if (!bTimeScale || bTimeScaleStep) {
    UpdatePostEffect();
  }

  // The obstacle pass: the stage's camera walks note the pieces between the look-at
  // point and the eye while bit 5 is set; their results are not needed.
  m_dwStateFlags |= kCameraStateObstaclePass;
  m_vLastLookAt = *pvLookAt;
  if (IViewStageServices* pStage = GetViewStageServices()) {
    S_VECTOR4 vPoint;
    S_VECTOR4 vNormal;
    const S_VECTOR4 vEye = m_pView->m_vEye;
    pStage->CameraCollideStage(*pvLookAt, vEye, &vPoint, &vNormal);
    pStage->CameraCollideStage(vEye, *pvLookAt, &vPoint, &vNormal);
  }
  m_dwStateFlags &= ~kCameraStateObstaclePass;
}

void CPlayerCamera::SetMode(uint32_t dwMode) {
  // Update asks for a mode every frame; returning here lets an ongoing mode keep its frame count
  // and swing settings.
  if (dwMode == m_dwMode) {
    return;
  }
  m_dwMode = dwMode;
  m_fSwingYawOffset = kCameraUnset;
  m_fSwingDistance = kCameraUnset;
  m_fSwingHeight = kCameraUnset;
  m_dwStateFlags &= ~kCameraStateSwingSettled;
  m_dwModeFrames = 0;
  m_adwModeWork[0] = 0;
  m_adwModeWork[1] = 0;
  m_fModeWork = 0.0f;
  m_avModeWork[0] = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  m_avModeWork[1] = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
}

void CPlayerCamera::AdjustLookAt(S_VECTOR4* pvLookAt) {
  if (m_dwMode != kCameraModeSwingBehind) {
    const float fPitch = m_pView->GetPitch();
    float fLift = kLift;
    if (fPitch > 0.0f) {
      // Halfway, at 7.5 degrees up, the lift is 30.
      fLift = ((kLiftPitch - std::fmin(fPitch, kLiftPitch)) / kLiftPitch) * kLift;
    }
    pvLookAt->y += fLift;
  }
  if (IsLowMotion(m_Actor.nMotion)) {
    pvLookAt->y += 50.0f;
  }
  const float d = Vec3Distance(&m_Actor.vPosition, pvLookAt);
  const float p = m_fLookAtDistance;
  // Starts at -1 and climbs by 0.1 a call, so about the first ten calls after a reset pass without
  // a blend.
  if (p < 0.0f) {
    m_fLookAtDistance = p + 0.1f;
    return;
  }
  uint8_t n = m_byLookAtBlendFrames;
  // Both distances are taken before blending, so the blend cannot set itself off. A further jump
  // restarts it at 20.
  if (std::fabs(d - p) > kLookAtJump) {
    n = kLookAtBlendFrames;
  }
  if (n > 0) {
    // The new point's weight is 0.1 at n = 20 and 0.955 at n = 1; the rest goes to last frame's
    // point.
    const float t = 0.1f + static_cast<float>(kLookAtBlendFrames - n) * 0.9f / 20.0f;
    *pvLookAt = Add(Scale(*pvLookAt, t), Scale(m_vLastLookAt, 1.0f - t));
    m_byLookAtBlendFrames = static_cast<uint8_t>(n - 1);
    m_fLookAtDistance = d;
    return;
  }
  m_fLookAtDistance = d;
}

void CPlayerCamera::FollowShip() {
  if ((m_Actor.byShipBinding & 63u) == kViewNoShip) {
    return;
  }
  IViewActorServices* pActors = GetViewActorServices();
  if (pActors == nullptr) {
    return;
  }
  S_VECTOR4 v;
  // A result that is not finite is dropped, leaving the eye where it was.
  if (pActors->GetPositionOnShip(m_dwPlayer, m_pView->m_vEye, &v) && IsFinite(v)) {
    m_pView->SetEye(&v);
  }
  if (pActors->GetPositionOnShip(m_dwPlayer, m_pView->m_vTarget, &v) && IsFinite(v)) {
    m_pView->SetTarget(&v);
  }
}

void CPlayerCamera::FinishFrame() {
  UpdateHalfExtentYMaximum();
  // Both half extents widen three times as fast as they narrow.
  if ((m_dwStateFlags & kCameraStateMoved) != 0) {
    m_pView->NarrowHalfExtentX(2.5f);
    m_pView->SetHalfExtentY(m_pView->m_fHalfExtentY - m_pView->GetHalfExtentYStep());
  } else {
    m_pView->WidenHalfExtentX(7.5f);
    m_pView->SetHalfExtentY(m_pView->m_fHalfExtentY + 3.0f * m_pView->GetHalfExtentYStep());
  }
  if (m_byWallTurnFrames > 0) {
    --m_byWallTurnFrames;
  }
  // A count still above 10 after the decrement is dropped to 0: 11 becomes 10 and runs on, 12 ends
  // at once.
  if (m_byWallTurnFrames > 10) {
    m_byWallTurnFrames = 0;
  }
  ++m_dwPartyFrames;
  ++m_dwModeFrames;
}

void CPlayerCamera::UpdateHalfExtentYMaximum() {
  const float m = IsTwoPlayerView() ? 80.0f : 160.0f;
  // Looking down 30 degrees or less gives the full maximum, 55 or more gives half. For one player,
  // 42.5 degrees gives 120.
  const float p = ClampFloat(-m_pView->GetPitch(), 0.5235988f, 0.9599311f);
  m_pView->m_fHalfExtentYMax = m - (m - 0.5f * m) * (p - 0.5235988f) / 0.4363323f;
}

void CPlayerCamera::UpdatePostEffect() {
  if (IsTwoPlayerView()) {
    return;
  }
  uint32_t dwLevel = 0;
  if (m_dwMode == kCameraModePairView) {
    dwLevel = 2;
  } else if (m_dwPartyFlag == 1 && m_dwPartyFrames >= 480) {
    dwLevel = 1;
  }
  if (dwLevel != m_dwPostEffectLevel) {
    static constexpr float kGoals[3] = {0.0f, 3.0f, 7.0f};
    m_PostEffect.m_dwFrame = 0;
    // The ramp starts from the value now shown, so a change of level in mid-ramp causes no jump.
    m_PostEffect.m_fStart = m_PostEffect.m_fValue;
    m_PostEffect.m_dwDuration = 60;
    m_PostEffect.m_fGoal = kGoals[dwLevel];
    m_dwPostEffectLevel = dwLevel;
  }
  m_PostEffect.Step(m_dwPlayer);
}

bool NoteCameraObstacle(S_STAGE_PIECE* pPiece, int32_t nCameraClass, int32_t nSeeThrough) {
  if (nCameraClass == 0) {
    return true;
  }
  const CPlayerCamera* pCamera = g_pCurrentPlayerCamera;
  // The pass bit keeps probes made while the mode runs from noting pieces; only the two walks at
  // the end of RunMode have it set.
  if (nCameraClass == 1 && pPiece != nullptr && pCamera != nullptr &&
      (pCamera->m_dwStateFlags & kCameraStateObstaclePass) != 0 &&
      !(nSeeThrough == 1 && (pCamera->m_dwMotionFlags & kCameraMotionRowBit16) != 0)) {
    AddCameraObstacle(pPiece, pCamera->m_dwPlayer);
  }
  return false;
}

bool NoteCameraObstacleIfCurrent(S_STAGE_PIECE* pPiece, int32_t nCameraClass, int32_t nSeeThrough) {
  // Class 0 also gives false here, so no piece blocks a walk made outside a camera step.
  if (g_pCurrentPlayerCamera == nullptr) {
    return false;
  }
  return NoteCameraObstacle(pPiece, nCameraClass, nSeeThrough);
}
