#include "view/camera/game_over_view_control.h"

#include <cmath>
#include <iterator>
#include <span>

#include "engine/system/byte_array_stream.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "view/camera/player_camera.h"
#include "view/core/view.h"
#include "view/core/view_actor_services.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view_set.h"
#include "view/core/view_stage_services.h"

namespace {

// Camera set by character number; -1: the character has none of its own (set 0).
constexpr int8_t kCameraSetOfCharacter[48] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  // 0-15
    16, 26, 23, 25, 24, 25, 22, 24, 25, 26, 23, 25, 24, 22, 24, 23,  // 16-31
    26, 17, 18, 19, 22, 20, 15, -1, 21, 22, 23, 24, 25, 26, -1, 27,  // 32-47
};

// The snapshot of the player's actor; false when the player has no active actor.
bool ReadPlayerActor(uint32_t dwPlayer, S_VIEW_ACTOR_SNAPSHOT* pOut) {
  if (dwPlayer > 1) return false;
  IViewActorServices* pActors = GetViewActorServices();
  return pActors != nullptr && pActors->GetPlayerActorSnapshot(dwPlayer, pOut);
}

}  // namespace

uint32_t GetWinLoseCameraSet(uint32_t dwCharacter) {
  if (dwCharacter >= std::size(kCameraSetOfCharacter)) return 0;
  const int8_t nSet = kCameraSetOfCharacter[dwCharacter];
  return nSet < 0 ? 0u : static_cast<uint32_t>(nSet);
}

const uint8_t* FindWinLoseView(uint32_t dwPlayer, uint32_t dwPart, uint32_t* pdwSize) {
  // Part 2 would be the next set's first motion: only 0 and 1 belong to a set.
  if (dwPlayer > 1 || dwPart > 1) return nullptr;
  S_VIEW_ACTOR_SNAPSHOT snap{};
  if (!ReadPlayerActor(dwPlayer, &snap)) return nullptr;
  const uint32_t k = dwPart + 2 * GetWinLoseCameraSet(snap.byCharacter);
  const std::span<const uint8_t> motion = FindWinLoseViewMotion(GetWinLoseViewImage(), k);
  if (motion.empty()) return nullptr;
  if (pdwSize != nullptr) *pdwSize = static_cast<uint32_t>(motion.size());
  return motion.data();
}

CGameOverViewControl::~CGameOverViewControl() { Release(); }

bool CGameOverViewControl::Load(uint32_t dwPlayer) {
  Release();
  S_VIEW_ACTOR_SNAPSHOT snap{};
  if (!ReadPlayerActor(dwPlayer, &snap)) {
    m_dwPlayer = kGameOverNoPlayer;
  } else {
    CBattleViewSet* pViewSet = GetBattleViewSet();
    zeb2::CScene* pScene = pViewSet != nullptr ? pViewSet->m_pBattleScene : nullptr;
    for (uint32_t dwPart = 0; dwPart < 2; ++dwPart) {
      uint32_t dwSize = 0;
      const uint8_t* pbyMotion = FindWinLoseView(dwPlayer, dwPart, &dwSize);
      if (pbyMotion == nullptr || pScene == nullptr) return false;
      zeb2::CByteArrayInputStream stream;
      stream.Open(pbyMotion, 0, dwSize);
      m_apMotion[dwPart] = pScene->LoadMotionData(&stream);
      if (m_apMotion[dwPart] == nullptr) return false;
    }
    m_dwPlayer = dwPlayer;
  }
  m_fTime = 0.0f;
  m_nState = kGameOverIdle;
  return true;
}

bool CGameOverViewControl::Release() {
  for (zeb2::CMotionData*& pMotion : m_apMotion) {
    if (pMotion != nullptr) pMotion->Release();
    pMotion = nullptr;
  }
  return true;
}

bool CGameOverViewControl::Start(int32_t nState) {
  m_nState = nState;
  m_fTime = 0.0f;
  S_VIEW_ACTOR_SNAPSHOT snap{};
  if (ReadPlayerActor(m_dwPlayer, &snap)) {
    m_vAnchorPosition = snap.vPosition;
    m_vAnchorAngles = snap.vRotation;
  }
  return true;
}

void CGameOverViewControl::Update() {
  switch (m_nState) {
    case kGameOverMotion0:
    case kGameOverMotion1:
      // Without its motion the view still has something to show: the own character.
      if (m_apMotion[m_nState] != nullptr) {
        UpdateMotion();
      } else {
        UpdateFollow();
      }
      break;
    case kGameOverFollow:
      UpdateFollow();
      break;
    default:
      break;
  }
}

bool CGameOverViewControl::UpdateMotion() {
  const zeb2::CMotionData* pMotion =
      (m_nState == kGameOverMotion0 || m_nState == kGameOverMotion1) ? m_apMotion[m_nState] : nullptr;
  CView* pView = GetPlayerView(m_dwPlayer);
  if (pMotion != nullptr && pView != nullptr) {
    const float fLength = pMotion->GetLength();
    const float t = m_fTime < 0.0f ? 0.0f : (m_fTime > fLength ? fLength : m_fTime);
    float afEye[3] = {}, afTarget[3] = {};
    float fRoll = 0.0f, fFieldOfView = pView->m_fFieldOfView;
    // Records without the fifth curve leave the factor as the view's set-up makes it.
    float fFactor = 1.0f;
    // A motion without a camera track has no pose to show: the view stays as it is
    // rather than collapsing onto the anchor.
    if (!pMotion->SampleEntry(0, 0, t, afEye, afTarget, &fRoll, &fFieldOfView, &fFactor)) {
      m_fTime += kGameOverFrameTime;
      return true;
    }

    S_MATRIX44 mRotation;
    S_MATRIX44 mPlacement;
    Matrix44FromEulerXYZ(&mRotation, &m_vAnchorAngles);
    Matrix44Translate(&mPlacement, &mRotation, &m_vAnchorPosition);
    const S_VECTOR4 vEyeLocal{afEye[0], afEye[1], afEye[2], 1.0f};
    const S_VECTOR4 vTargetLocal{afTarget[0], afTarget[1], afTarget[2], 1.0f};
    S_VECTOR4 vEye;
    S_VECTOR4 vTarget;
    Vec4Transform(&vEye, &mPlacement, &vEyeLocal);
    Vec4Transform(&vTarget, &mPlacement, &vTargetLocal);

    pView->SetEye(&vEye);
    pView->SetTarget(&vTarget);
    pView->SetFieldOfView(fFieldOfView);
    pView->SetRoll(fRoll);
    pView->m_fExtra = fFactor;
    pView->Update(true, false);
  }
  m_fTime += kGameOverFrameTime;
  return true;
}

bool CGameOverViewControl::UpdateFollow() {
  S_VIEW_ACTOR_SNAPSHOT snap{};
  if (!ReadPlayerActor(m_dwPlayer, &snap)) return false;
  CView* pView = GetPlayerView(m_dwPlayer);
  if (pView == nullptr) return false;

  S_VECTOR4 vEye = pView->m_vEye;
  // Node 1 of the body model; the model's own place (the actor's) without it.
  S_VECTOR4 vNode = snap.vPosition;
  if (snap.bHasNode1 != 0) vNode = S_VECTOR4{snap.mNode1.m[12], snap.mNode1.m[13], snap.mNode1.m[14], 1.0f};
  const float dx = vNode.x - vEye.x;
  const float dy = vNode.y - vEye.y;
  const float dz = vNode.z - vEye.z;
  const float fDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (fDistance > kGameOverFollowNear) {
    // |d| / 120 along d.
    vEye.x += dx * kGameOverFollowRate;
    vEye.y += dy * kGameOverFollowRate;
    vEye.z += dz * kGameOverFollowRate;
  }
  pView->SetEye(&vEye);
  pView->SetTarget(&vNode);
  pView->SetAnglesFromTarget();
  pView->Update(true, false);

  // The probe only notes the pieces in the way, so they fade; its corrections are not
  // wanted here.
  if (IViewStageServices* pStage = GetViewStageServices()) {
    g_pCurrentPlayerCamera = pView->m_pPlayerCamera;
    S_VECTOR4 vPoint;
    S_VECTOR4 vNormal;
    pStage->CameraCollideStage(vEye, vNode, &vPoint, &vNormal);
    g_pCurrentPlayerCamera = nullptr;
  }
  m_fTime += kGameOverFrameTime;
  return true;
}
