/*
 * Plays a timed camera sequence for up to two players, one half per player: a shake, a move to the
 * side, a half orbit round the character, the return and a closing shake. Start resets a half to
 * state 0, and each Update runs StepHalf, which aims that player's view, plays the effects and
 * picks the next state. Time advances by a per-half speed, which the states bend for slow and fast
 * passages. When paired, Update also steers the speeds so that both halves keep together.
 */
#include "view/camera/ranbu_view_control.h"

#include <algorithm>
#include <cmath>

#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_values.h"
#include "view/core/view.h"
#include "view/core/view_actor_services.h"
#include "view/core/view_effect_services.h"
#include "view/core/view_set.h"

namespace {

using zeb2::kPi;
// The two factors are reciprocals, so one step of each cancels out.
constexpr float kSlower = 0.8999999761581421f;
constexpr float kFaster = 1.1111111640930176f;
constexpr float kSideOffset = 150.0f;

float Clamp01(float f) { return std::clamp(f, 0.0f, 1.0f); }

int32_t Whole(float f) { return static_cast<int32_t>(f); }

// The saved eye with the shake of the first and the last five units.
S_VECTOR4 ShakenEye(const S_VECTOR4& vEye, float fStateTime) {
  S_VECTOR4 v = vEye;
  const int32_t nWhole = Whole(fStateTime);
  if (nWhole < 5) {
    // Half a sine wave over five units, with the sign flipped in odd units to make it jolt: at
    // time 1 the lift is about -11.8, at time 2 about +19.0.
    float fLift = 20.0f * std::sin(fStateTime * kPi / 5.0f);
    if ((nWhole & 1) != 0) fLift = -fLift;
    v.y += fLift;
  }
  return v;
}

void Aim(CView* pView, const S_VECTOR4* pEye, const S_VECTOR4* pTarget) {
  if (pView == nullptr) return;
  pView->SetEye(pEye);
  // A null target keeps the one the view already has.
  if (pTarget != nullptr) pView->SetTarget(pTarget);
  pView->SetAnglesFromTarget();
}

IViewEffectServices* Effects() { return GetViewEffectServices(); }

}  // namespace

void CRanbuViewControl::Reset() {
  for (S_RANBU_HALF& half : m_aHalf) {
    half.nState = kRanbuIdle;
    half.dwEffect = kRanbuNoEffect;
  }
  m_bPaired = 0;
}

// Index 4 joins the second player to a running sequence: the half that is not running is started
// and the two are paired. If both run, half 1 starts over. Any other index ends the pairing.
bool CRanbuViewControl::Start(uint32_t dwIndex) {
  m_bPaired = 0;
  switch (dwIndex) {
    case 0:
    case 2:
      StartHalf(0);
      break;
    case 1:
    case 3:
      StartHalf(1);
      break;
    case 4:
      if (m_aHalf[0].IsRunning()) {
        StartHalf(1);
      } else if (m_aHalf[1].IsRunning()) {
        StartHalf(0);
      }
      m_bPaired = 1;
      break;
    default:
      break;
  }
  return true;
}

void CRanbuViewControl::StartHalf(uint32_t dwHalf) {
  if (dwHalf > 1) return;
  m_aHalf[dwHalf] = S_RANBU_HALF{};
  m_aHalf[dwHalf].nState = 0;
}

bool CRanbuViewControl::Update() {
  if (m_bPaired != 0) {
    S_RANBU_HALF& h0 = m_aHalf[0];
    S_RANBU_HALF& h1 = m_aHalf[1];
    // Both totals are cut to whole units, so the 0.99 margin means at least one unit ahead. At 12
    // against 11 the leader's speed goes from 1 to 0.9 and the other's to 1.11; once the units are
    // equal both return to 1.
    const float a0 = static_cast<float>(static_cast<uint32_t>(h0.fTotalTime));
    const float a1 = static_cast<float>(static_cast<uint32_t>(h1.fTotalTime));
    if (a0 > a1 + 0.9900000095367432f) {
      h0.fSpeed *= kSlower;
      h1.fSpeed *= kFaster;
    } else if (a1 > a0 + 0.9900000095367432f) {
      h0.fSpeed *= kFaster;
      h1.fSpeed *= kSlower;
    } else {
      h0.fSpeed = 1.0f;
      h1.fSpeed = 1.0f;
    }
    h0.fSpeed = std::clamp(h0.fSpeed, 0.5f, 2.0f);
    h1.fSpeed = std::clamp(h1.fSpeed, 0.5f, 2.0f);
    // Both results are fetched before the test, as a short-circuited && would skip the second
    // half's step.
    const bool bIdle0 = StepHalf(0);
    const bool bIdle1 = StepHalf(1);
    if (bIdle0 && bIdle1) m_bPaired = 0;
  } else {
    const uint32_t dwPlayers = std::min<uint32_t>(GetPlayerInfo().m_dwPlayerCount, 2);
    for (uint32_t i = 0; i < dwPlayers; ++i) StepHalf(i);
  }
  return true;
}

// Works from the state at entry and collects the follow-up in nNext, which is applied at the end
// together with the time reset. Returns true when the half is no longer running.
bool CRanbuViewControl::StepHalf(uint32_t dwHalf) {
  if (dwHalf > 1) return true;
  S_RANBU_HALF& half = m_aHalf[dwHalf];
  const S_RANBU_HALF& other = m_aHalf[dwHalf ^ 1u];
  CView* pView = GetPlayerView(dwHalf);
  int32_t nNext = half.nState;

  if (half.IsRunning()) {
    // The character: its place, the variant of its closing burst and the centre of
    // the orbit (node 22, lowered a little). Without an actor the saved target stands in.
    S_VIEW_ACTOR_SNAPSHOT snap{};
    IViewActorServices* pActors = GetViewActorServices();
    const bool bActor = pActors != nullptr && pActors->GetPlayerActorSnapshot(dwHalf, &snap);
    const S_VECTOR4 vActor = bActor ? snap.vPosition : half.vSavedTarget;
    // Bit 0 wins when both flag bits are set.
    const uint32_t dwVariant = (snap.dwPlayerFlags & 1u) != 0 ? 8u : ((snap.dwPlayerFlags & 2u) != 0 ? 16u : 0u);
    const S_VECTOR4 vNode = bActor && snap.bHasNode22 != 0 ? snap.vNode22 : vActor;
    const S_VECTOR4 vQ{vNode.x, vNode.y - 20.0f, vNode.z, vNode.w};
    const S_VECTOR4& vE = half.vSavedEye;
    const float dx = vQ.x - vE.x;
    const float dz = vQ.z - vE.z;
    const float h = std::sqrt(dx * dx + dz * dz);
    float fSideX = 0.0f;
    float fSideZ = 0.0f;
    if (h > 0.0f) {
      // The horizontal line from the saved eye to the centre, turned square and scaled to 150.
      // With dx = 0 and dz = 100 the offset is (-150, 0).
      fSideX = -kSideOffset * dz / h;
      fSideZ = kSideOffset * dx / h;
    } else {
      // Straight above the centre there is no line to stand beside: the view's right.
      float rx = pView != nullptr ? pView->m_mView.m[0] : 1.0f;
      float rz = pView != nullptr ? pView->m_mView.m[8] : 0.0f;
      const float r = std::sqrt(rx * rx + rz * rz);
      if (r > 0.0f) {
        rx /= r;
        rz /= r;
      } else {
        rx = 1.0f;
        rz = 0.0f;
      }
      fSideX = kSideOffset * rx;
      fSideZ = kSideOffset * rz;
    }

    int32_t nState = half.nState;
    if (nState == 0) {
      if (pView != nullptr) {
        half.vSavedEye = pView->m_vEye;
        half.vSavedTarget = pView->m_vTarget;
      }
      nState = 1;
    }
    if (nState == 1) {
      if (IViewEffectServices* pEffects = Effects()) {
        const uint32_t dwHandle = pEffects->AcquireEffect(kRanbuEffectBurst);
        if (dwHandle != kRanbuNoEffect) pEffects->StartAcquiredEffect(dwHandle, vActor, 1.0f);
      }
      nNext = 2;
      // States 0 and 1 run on into state 2 within the same call, so the view is aimed from the
      // first frame. half.nState is still the old one, so the end of the step sees a change and
      // restarts the state time.
      nState = 2;
    }
    switch (nState) {
      case 2: {
        const S_VECTOR4 vEye = ShakenEye(half.vSavedEye, half.fStateTime);
        Aim(pView, &vEye, &half.vSavedTarget);
        if (Whole(half.fStateTime) >= 5) nNext = 3;
        break;
      }
      case 3: {
        IViewEffectServices* pEffects = Effects();
        half.dwEffect =
            pEffects != nullptr ? pEffects->PlayEffect(kRanbuEffectHold, vActor, 1.0f, 0) : kRanbuNoEffect;
        nNext = 4;
        break;
      }
      case 4: {
        const float f = Clamp01(half.fStateTime / 10.0f);
        // This is also where the orbit of state 5 begins, so the eye doesn't jump between the two.
        const S_VECTOR4 vGoal{vQ.x + fSideX, vNode.y - 60.0f, vQ.z + fSideZ, vQ.w};
        const S_VECTOR4 vEye{vE.x * (1.0f - f) + vGoal.x * f, vE.y * (1.0f - f) + vGoal.y * f,
                             vE.z * (1.0f - f) + vGoal.z * f, vE.w * (1.0f - f) + vGoal.w * f};
        Aim(pView, &vEye, &vQ);
        if (f > 0.699999988079071f) half.fSpeed *= kSlower;
        if (Whole(half.fStateTime) >= 10) {
          nNext = 5;
          half.fSpeed = 1.0f;
        }
        break;
      }
      case 5: {
        // Skips the orbit's zero angle, where state 4 ended: the first frame is already turned by
        // 1/45 of the half circle, 4 degrees.
        half.fStateTime = std::max(half.fStateTime, 1.0f);
        const float f = Clamp01(half.fStateTime / 45.0f);
        S_MATRIX44 mTurn;
        Matrix44RotationY(&mTurn, f * kPi);
        const S_VECTOR4 vSide{fSideX, -50.0f, fSideZ, 0.0f};
        S_VECTOR4 vR;
        Vec4Transform(&vR, &mTurn, &vSide);
        S_VECTOR4 vEye{vQ.x + vR.x, 0.0f, vQ.z + vR.z, vQ.w + vR.w};
        // The height dips from 60 to 70 below the node at the middle of the orbit and comes back
        // to 60, where state 6 takes over on the opposite side.
        vEye.y = f < 0.5f ? vNode.y - 60.0f - 20.0f * f : vNode.y - 70.0f + 20.0f * (f - 0.5f);
        Aim(pView, &vEye, &vQ);
        if (Whole(half.fStateTime) >= 45) {
          nNext = 6;
          half.fSpeed = 0.10000000149011612f;
        }
        break;
      }
      case 6: {
        const float f = Clamp01(half.fStateTime / 10.0f);
        const S_VECTOR4 vFar{vQ.x - fSideX, vNode.y - 60.0f, vQ.z - fSideZ, 0.0f};
        const S_VECTOR4 vEye{vFar.x * (1.0f - f) + vE.x * f, vFar.y * (1.0f - f) + vE.y * f,
                             vFar.z * (1.0f - f) + vE.z * f, vQ.w};
        Aim(pView, &vEye, &vQ);
        // Unpaired, the speed enters at 0.5 and runs 1, 2, 2, 2 under the clamp below, then drops
        // to 1.6 once f reaches 0.7.
        half.fSpeed *= f < 0.699999988079071f ? 2.0f : 0.800000011920929f;
        if (half.fStateTime >= 10.0f) nNext = 8;
        break;
      }
      case 8:
      case 9:
        if (nState == 8) {
          // Paired: the closing burst waits for the partner's return.
          if (m_bPaired != 0 && other.nState < 8) break;
          if (IViewEffectServices* pEffects = Effects()) {
            pEffects->PlayEffect(kRanbuEffectBurst, vActor, 1.0f, dwVariant);
            pEffects->PlayEffect(kRanbuEffectEnd, vActor, 1.0f, 0);
          }
          nNext = 9;
        }
        {
          const S_VECTOR4 vEye = ShakenEye(half.vSavedEye, half.fStateTime);
          Aim(pView, &vEye, nullptr);
          // A half that waited five units or more in state 8 for its partner goes straight to 10
          // here, overriding the 9 set above.
          if (Whole(half.fStateTime) >= 5) nNext = 10;
        }
        break;
      case 10:
        if ((half.dwEffect & 0xFFFFu) <= 291u) {
          if (IViewEffectServices* pEffects = Effects()) pEffects->StopEffect(half.dwEffect);
        }
        // The half stays in this state until the total time is used up, however early it got here.
        if (half.fTotalTime >= kRanbuLength) nNext = kRanbuIdle;
        break;
      default:
        break;
    }
  }

  // Limits what the states set: the 0.1 from the end of state 5 becomes 0.5 before it is added to
  // the times.
  half.fSpeed = std::clamp(half.fSpeed, 0.5f, 2.0f);
  half.fTotalTime += half.fSpeed;
  half.fStateTime += half.fSpeed;
  if (nNext != half.nState) {
    half.nState = nNext;
    half.fStateTime = 0.0f;
  }
  // Once the time stop flag is gone, a half past state 3 is cut short to state 10, which passes
  // over the rest of the camera move and a closing burst not yet played.
  if (half.nState > 3 && !GetGameModeState().TestFlags(kGameModeFlagTimeStop)) half.nState = 10;
  return !half.IsRunning();
}
