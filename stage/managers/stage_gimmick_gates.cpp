// Toppling gates, marked movers, the stage hazard and its volley launchers.
#include <cmath>
#include <new>
#include <numbers>

#include "app/core/game_random.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_sound_services.h"
#include "engine/system/math_values.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/tex_animation_object.h"
#include "stage/world/opl.h"
#include "stage/world/stage_scene.h"

namespace {

using zeb2::kPi;
// A gate stands at this lean; it sags by up to kGateSag as its life runs out.
constexpr float kGateUpright = kPi / 2.0f;
// Thirty degrees: a gate at half life aims for a lean of 90 - 15 = 75 degrees.
constexpr float kGateSag = kPi / 6.0f;
// Below this life a gate falls.
constexpr float kGateFallLife = 1.0f;

// Marked movers: the stage effect number is this plus the marker's number.
constexpr uint32_t kMarkerEffectBase = 80;

constexpr uint32_t kHazardLoopSound = 277;
constexpr uint32_t kHazardStopSound = 278;
// Each frame the texture animation advances by one frame at 60 per second.
constexpr float kHazardFrameTime = 1.0f / 60.0f;
// An actor on the surface moves this many times the drift amplitude along z.
constexpr float kHazardDriftScale = 6.0f;

// RunHazard takes the hazard from idle to choosing, and StepHazard then draws one of surge, flow,
// short volley, long volley or calm. Surge passes through surge end and the volleys through their
// wait states before the next choice. No step leads out of the ended state.
enum : uint32_t {
  kHazardIdle = 0,
  kHazardChoosing = 1,
  kHazardSurge = 2,
  kHazardSurgeEnd = 3,
  kHazardFlow = 4,
  kHazardVolleyShort = 5,
  kHazardVolleyShortWait = 6,
  kHazardVolleyLong = 7,
  kHazardVolleyLongWait = 8,
  kHazardCalm = 9,
  kHazardEnded = 10,
};

// StepHazard sets firing, and StepVolley falls back to idle when the volleys are done, not to
// tracking.
enum : uint32_t { kVolleyTracking = 0, kVolleyIdle = 1, kVolleyFiring = 2 };
constexpr uint32_t kVolleyProjectileKind = 6;
// Shots fall on counts 0, 6, 12, 18 and 24, which makes five volleys in one firing.
constexpr uint32_t kVolleyFrames = 30;
constexpr uint32_t kVolleyEvery = 6;

// An object that is absent or has no group counts as having no life, so tests against a threshold
// treat it as broken.
float LifeOf(const S_COLL_PIECE* p) { return p != nullptr && p->pGroup != nullptr ? p->pGroup->fHitPoints : 0.0f; }

// Life over maximum life; a maximum of 0 counts as no life rather than a NaN.
float LifeRatio(const S_COLL_PIECE* p) {
  if (p == nullptr || p->pGroup == nullptr || p->pGroup->fMaxHitPoints == 0.0f) return 0.0f;
  return p->pGroup->fHitPoints / p->pGroup->fMaxHitPoints;
}

void SetKind(S_COLL_PIECE* p, uint32_t dwKind) {
  if (p != nullptr) p->dwKind = dwKind;
}

void ToArray(const S_VECTOR4& v, float (&a)[4]) { a[0] = v.x, a[1] = v.y, a[2] = v.z, a[3] = v.w; }

// An opening mover stops where it stands and asks for nothing more.
void StopOpeningMover(S_COLL_PIECE* p) {
  if (p == nullptr || p->dwMotionState != kStageMotionOpening) return;
  // Going back to closed, rather than to a stopped state, is what lets StartClosedMover set the
  // mover going again later.
  p->dwMotionState = kStageMotionClosed;
  if (p->pGroup != nullptr) p->pGroup->dwRequest = kStageRequestClosed;
}

void StartClosedMover(S_COLL_PIECE* p) {
  // A mover in some other motion state is left alone, so repeated calls do not restart it.
  if (p != nullptr && p->dwMotionState == kStageMotionClosed) BeginStageObjectMotionQuiet(p);
}

// A fall: the main object takes the upright lean with no yaw about the world origin
// (it is a manager-placed object, whose alternate position is absolute).
void BeginGateFall(S_GIMMICK_GATE& gate) {
  gate.m_vAngles.x = kGateUpright;
  gate.m_vAngles.y = 0.0f;
  if (gate.m_pMain != nullptr) {
    gate.m_pMain->vAnimRotation = gate.m_vAngles;
    gate.m_pMain->vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  }
  // State 3 lasts until StepGate sees the main object's motion closed; until then the falling
  // object stands in for the standing one.
  gate.m_nState = 3;
  SetKind(gate.m_pStanding, kStageKindRemoved);
  SetKind(gate.m_pFalling, kStageKindMoved);
}

// The launch pose of a volley launcher: its stage-action point 0 in the world, and
// the launcher's current and initial angles plus the point's angle offset.
bool LauncherPose(const S_COLL_PIECE* p, S_VECTOR4* pvPosition, S_VECTOR4* pvAngles) {
  const COpl* pOpl = COpl::Get();
  const S_OPL_PART* pPart = pOpl != nullptr ? pOpl->GetPart(p->dwPart) : nullptr;
  if (pPart == nullptr) return false;
  // The point goes through the object's current world matrix, so the launch position follows a
  // launcher that moves.
  Vec4Transform(pvPosition, &p->mWorld, &pPart->avPoint[S_OPL_PART::kFirstActionPoint]);
  const S_VECTOR4& offset = pPart->avPoint[S_OPL_PART::kFirstActionAngles];
  *pvAngles = {p->vAnimRotation.x + p->vBaseRotation.x + offset.x, p->vAnimRotation.y + p->vBaseRotation.y + offset.y,
               p->vAnimRotation.z + p->vBaseRotation.z + offset.z, 0.0f};
  return true;
}

S_VECTOR4 LaunchDirection(float fPitch, float fYaw) {
  // A unit vector: yaw 0 and pitch 0 point along +z, and a positive pitch makes y negative. Pitch
  // 9 degrees gives y of about -0.156.
  return {std::sin(fYaw) * std::cos(fPitch), -std::sin(fPitch), std::cos(fYaw) * std::cos(fPitch), 0.0f};
}

}  // namespace

// ---- Registration ----

bool CStageGimmickManager::RegisterGateObject(S_COLL_PIECE* pObject, uint32_t nGate) {
  if (m_pGates == nullptr || nGate >= m_nGateCount) return false;
  // The objects of one gate arrive one per call and in any order; the type alone picks the slot,
  // and a later object for the same slot replaces the earlier one.
  S_GIMMICK_GATE& gate = m_pGates[nGate];
  const S_OPL_TYPE* pType = GetStageObjectType(pObject);
  if (pType == nullptr) return false;
  // The kind is tested ahead of the role, so an object of kind 6 becomes the main object whatever
  // its role.
  if (pType->kind == 6) {
    gate.m_pMain = pObject;
  } else if (pType->role == 0x12) {
    gate.m_pStanding = pObject;
  } else if (pType->role == 0x13) {
    gate.m_pFalling = pObject;
  } else if (pType->role == 0x14) {
    gate.m_pFallen = pObject;
  } else {
    return false;
  }
  return true;
}

bool CStageGimmickManager::RegisterMarkerObject(S_COLL_PIECE* pObject, uint32_t nMarker) {
  if (m_pMarkers == nullptr || nMarker >= m_nMarkerCount) return false;
  S_GIMMICK_MARKER& marker = m_pMarkers[nMarker];
  const S_OPL_TYPE* pType = GetStageObjectType(pObject);
  if (pType != nullptr && pType->kind == 17) {
    marker.m_pMover = pObject;
  } else if (GetPlacedObjectActionCount(pObject) > 0) {
    marker.m_pObject = pObject;
  }
  // Other objects of the group are scenery: they belong to the mover but take no slot.
  return true;
}

bool CStageGimmickManager::RegisterHazardSurface(S_COLL_PIECE* pObject) {
  if (m_pHazard == nullptr || m_nHazardCount == 0) return false;
  S_GIMMICK_HAZARD& hazard = m_pHazard[0];
  // A second surface replaces the first; its animation goes with it.
  delete hazard.m_pTexAnim;
  // Cleared before the allocation, so that a failure leaves no pointer to the deleted animation.
  // The surface then stays registered without one, which the code using m_pTexAnim allows for.
  hazard.m_pTexAnim = nullptr;
  hazard.m_pSurface = pObject;
  CTexAnimationObject* pAnim = nullptr;
  try {
    pAnim = new CTexAnimationObject();
  } catch (const std::bad_alloc&) {
    return false;
  }
  pAnim->Setup(pObject->apModel[0], nullptr);
  pAnim->ClearOffsets();
  hazard.m_pTexAnim = pAnim;
  return true;
}

bool CStageGimmickManager::RegisterHazardMover(S_COLL_PIECE* pObject) {
  if (m_pHazard == nullptr || m_nHazardCount == 0) return false;
  m_pHazard[0].m_pMover = pObject;
  return true;
}

bool CStageGimmickManager::RegisterVolleyLauncher(S_COLL_PIECE* pObject) {
  if (m_pVolley == nullptr) return false;
  // Slots fill in registration order, and that order counts: StepVolley takes the battery's side
  // from the first filled slot. Once the slots are full, further launchers are refused.
  for (S_COLL_PIECE*& pSlot : m_pVolley->m_apLaunchers) {
    if (pSlot == nullptr) {
      pSlot = pObject;
      return true;
    }
  }
  return false;
}

// ---- Gates ----

void CStageGimmickManager::StepGate(uint32_t nGate) {
  if (m_pGates == nullptr || nGate >= m_nGateCount) return;
  S_GIMMICK_GATE& gate = m_pGates[nGate];
  S_COLL_PIECE* pMain = gate.m_pMain;
  if (pMain == nullptr) return;
  // State 0 waits for RunGate, 1 is upright and undamaged, 2 leans with the damage, 3 is falling
  // and 4 has fallen. State 4 has no case because nothing is left to do.
  switch (gate.m_nState) {
    case 0: pMain->dwDamageState = 3; break;
    case 1:
      // Any difference from the maximum starts the leaning state. There is no way back to state 1:
      // a gate restored to full life eases upright again but stays in state 2.
      if (pMain->pGroup != nullptr && pMain->pGroup->fHitPoints != pMain->pGroup->fMaxHitPoints) {
        gate.m_nState = 2;
        // The yaw and roll come from the placed rotation; only the x angle is replaced by the
        // upright lean.
        gate.m_vAngles = pMain->vBaseRotation;
        gate.m_vAngles.x = kGateUpright;
        pMain->vAnimRotation = gate.m_vAngles;
        pMain->vAltPosition = pMain->vPosition;
        RefreshStageObjectTransform(pMain);
      }
      break;
    case 2:
      if (LifeOf(pMain) >= kGateFallLife) {
        // With 400 of 1000 life left, 60 percent of the sag applies: 90 - 18 = 72 degrees.
        const float fTarget = kGateUpright - (1.0f - LifeRatio(pMain)) * kGateSag;
        // Each step covers a tenth of the remaining gap, so a sudden loss of life shows as a
        // smooth lean: from 90 towards 72 the first steps give 88.2 and 86.58.
        gate.m_vAngles.x += (fTarget - gate.m_vAngles.x) * 0.1f;
        pMain->vAnimRotation = gate.m_vAngles;
        RefreshStageObjectTransform(pMain);
      } else {
        BeginGateFall(gate);
      }
      break;
    case 3:
      if (pMain->dwMotionState == kStageMotionClosed) {
        gate.m_nState = 4;
        SetKind(gate.m_pFalling, kStageKindRemoved);
        SetKind(gate.m_pFallen, kStageKindSwinging);
        pMain->dwDamageState = 3;
      }
      break;
    default: break;
  }
}

bool CStageGimmickManager::RunGate(uint32_t a, uint32_t b) {
  if (m_pGates == nullptr || a >= m_nGateCount) return false;
  S_GIMMICK_GATE& gate = m_pGates[a];
  // 0 raises a gate that is still in state 0; any other value fells one that stands. A gate that
  // has fallen cannot be raised again here.
  if (b == 0) {
    if (gate.m_nState != 0) return false;
    gate.m_nState = 1;
    // State 3 ends as soon as the motion reads closed, so the main object has to start out open
    // for the fall to be waited for.
    if (gate.m_pMain != nullptr) SetStageObjectOpen(gate.m_pMain);
    SetKind(gate.m_pStanding, kStageKindMoved);
    SetKind(gate.m_pFallen, kStageKindRemoved);
    return true;
  }
  if (gate.m_nState != 1 && gate.m_nState != 2) return false;
  // A life of at least 1.0 also proves that pGroup is not null, which the write below relies on.
  if (gate.m_pMain == nullptr || LifeOf(gate.m_pMain) < kGateFallLife) return false;
  gate.m_pMain->pGroup->fHitPoints = 0.0f;
  BeginGateFall(gate);
  return true;
}

bool CStageGimmickManager::TestGate(uint32_t a, uint32_t b) const {
  if (m_pGates == nullptr || a >= m_nGateCount) return false;
  // A falling gate, state 3, answers false to both questions: it no longer stands and is not yet
  // down. State 0 counts as down.
  const uint32_t s = m_pGates[a].m_nState;
  if (b == 0) return s == 1 || s == 2;
  if (b == 1) return s == 0 || s == 4;
  return false;
}

// ---- Marked movers ----

void CStageGimmickManager::StepMarkers() {
  if (m_pMarkers == nullptr) return;
  // Stage 0 has two markers of kind 0; the eight of stage 13 are of kind 1.
  const uint32_t dwMarkerKind = m_nMarkerCount == 2 ? 0 : 1;
  for (uint32_t i = 0; i < m_nMarkerCount; ++i) {
    S_GIMMICK_MARKER& marker = m_pMarkers[i];
    // RunMarker only records a request as state 1 or 3. This step carries it out once and moves on
    // to 2 or 4, so TestMarker answers false to both questions until then.
    if (marker.m_nState == 1) {
      S_VECTOR4 vPoint{}, vAngles{}, vSecond{};
      if (marker.m_pObject != nullptr) {
        if (GetPlacedObjectActionPoint(marker.m_pObject, 0, &vPoint, &vAngles, &vSecond)) {
          float afPoint[4], afAngles[4];
          ToArray(vPoint, afPoint);
          ToArray(vAngles, afAngles);
          if (dwMarkerKind == 0) {
            AddAreaMarkerKind0(afPoint, vAngles.y, marker.m_nIndex);
          } else {
            AddAreaMarkerKind1(afPoint, vAngles.y, marker.m_nIndex);
          }
          // The number has to match the one given to EndStageEffectEntry below: index 3 uses entry
          // 83 both times.
          AddStageEffectEntry(dwMarkerKind, afPoint, afAngles, kMarkerEffectBase + marker.m_nIndex,
                              kStageEffectUntilEnded);
        }
        // The mover starts even when the marker object has no action point and nothing was marked.
        StartClosedMover(marker.m_pMover);
      }
      // The state advances without a marker object too, so the request still completes.
      marker.m_nState = 2;
    } else if (marker.m_nState == 3) {
      if (marker.m_pObject != nullptr) {
        RemoveAreaMarker(marker.m_nIndex);
        EndStageEffectEntry(kMarkerEffectBase + marker.m_nIndex);
        StopOpeningMover(marker.m_pMover);
      }
      marker.m_nState = 4;
    }
  }
}

bool CStageGimmickManager::RunMarker(uint32_t a, uint32_t b) {
  if (m_pMarkers == nullptr || a >= m_nMarkerCount) return false;
  uint32_t& s = m_pMarkers[a].m_nState;
  // A marker that was ended may be started again, while one with a request still waiting for
  // StepMarkers refuses both commands.
  if (b == 0 && (s == 0 || s == 4)) {
    s = 1;
    return true;
  }
  if (b == 1 && s == 2) {
    s = 3;
    return true;
  }
  return false;
}

bool CStageGimmickManager::TestMarker(uint32_t a, uint32_t b) const {
  if (m_pMarkers == nullptr || a >= m_nMarkerCount) return false;
  const uint32_t s = m_pMarkers[a].m_nState;
  if (b == 0) return s == 2;
  if (b == 1) return s == 4;
  return false;
}

// ---- The stage hazard ----

namespace {

void ApplyStrength(S_GIMMICK_HAZARD& h, float fStrength) {
  if (h.m_pTexAnim != nullptr) h.m_pTexAnim->SetSpeedScale(fStrength);
}

void PlayAtSurface(const S_GIMMICK_HAZARD& h, uint32_t dwSound, uint32_t* pdwHandle) {
  if (h.m_pSurface == nullptr) return;
  float v[4];
  ToArray(h.m_pSurface->vPosition, v);
  PlaySEAt(dwSound, v, pdwHandle, 1.0f, 0.0f, 0);
}

void StartLoop(S_GIMMICK_HAZARD& h) {
  // A second start would overwrite m_hSound and leave the first loop beyond the reach of StopSE.
  // This happens when a surge follows a flow, which does not stop the loop at its end.
  if (h.m_bSound != 0) return;
  PlayAtSurface(h, kHazardLoopSound, &h.m_hSound);
  h.m_bSound = 1;
}

// The surface calms: the loop stops and the calming sound plays.
void StopLoop(S_GIMMICK_HAZARD& h) {
  if (h.m_bSound != 0) {
    StopSE(h.m_hSound);
    h.m_bSound = 0;
  }
  // The calming sound plays even when no loop was running, for example when a long volley follows
  // a calm.
  PlayAtSurface(h, kHazardStopSound, nullptr);
}

// Strength 0 with the drift easing out from the last amplitude.
void Calm(S_GIMMICK_HAZARD& h) {
  ApplyStrength(h, 0.0f);
  h.m_fDriftAmplitude = h.m_fAmplitude;
  h.m_fAmplitude = 0.0f;
  StopLoop(h);
  StopOpeningMover(h.m_pMover);
}

// The end of the hazard: everything still.
void End(S_GIMMICK_HAZARD& h) {
  h.m_nState = kHazardEnded;
  ApplyStrength(h, 0.0f);
  h.m_nCounter = 0;
  h.m_fAmplitude = h.m_fDriftAmplitude = 0.0f;
  StopLoop(h);
  StopOpeningMover(h.m_pMover);
}

// Counts a frame of a timed state; true once the count read before it had reached n.
bool After(S_GIMMICK_HAZARD& h, uint32_t n) { return h.m_nCounter++ >= n; }

void BackToChoosing(S_GIMMICK_HAZARD& h) {
  h.m_nState = kHazardChoosing;
  h.m_nCounter = 0;
}

}  // namespace

void CStageGimmickManager::StepHazard() {
  if (m_pHazard == nullptr || m_nHazardCount == 0) return;
  S_GIMMICK_HAZARD& h = m_pHazard[0];
  switch (h.m_nState) {
    case kHazardIdle:
      ApplyStrength(h, 0.0f);
      h.m_fAmplitude = h.m_fDriftAmplitude = 0.0f;
      // 0 equals the idle state, which is no candidate, so the first draw has no previous choice
      // to avoid.
      h.m_nPrevState = 0;
      break;
    case kHazardChoosing: {
      h.m_nCounter = 0;
      // The guardian's life is looked at only between states, so a surge or volley already under
      // way runs to its end first.
      if (m_pGuardian != nullptr && LifeOf(m_pGuardian) <= 0.0f) {
        End(h);
        break;
      }
      // The surges need the guardian's strength and the volleys the launchers; a stage
      // without them draws again rather than enter those states. With nothing left to
      // choose but the last state the hazard waits here.
      const bool bGuardian = m_pGuardian != nullptr, bVolley = m_pVolley != nullptr;
      // No state is drawn twice in a row, and calm is the one choice that needs neither guardian
      // nor launchers.
      auto allowed = [&](uint32_t s) {
        if (s == h.m_nPrevState) return false;
        if (s == kHazardSurge || s == kHazardFlow) return bGuardian;
        if (s == kHazardVolleyShort || s == kHazardVolleyLong) return bVolley;
        return true;
      };
      // Without this test the redraw loop below would not end once no candidate is left.
      if (!allowed(kHazardSurge) && !allowed(kHazardFlow) && !allowed(kHazardVolleyShort) &&
          !allowed(kHazardVolleyLong) && !allowed(kHazardCalm)) {
        break;
      }
      uint32_t nNext = 0;
      do {
        // The shares are 20 surge, 10 flow, 20 short volley, 20 long volley and 30 calm; a draw of
        // 25 gives flow. Redrawing keeps the proportions of the rest: after a calm, with guardian
        // and launchers present, surge has 20 chances in 70.
        const uint32_t r = DrawRandom() % 100;
        nNext = r < 20   ? kHazardSurge
                : r < 30 ? kHazardFlow
                : r < 50 ? kHazardVolleyShort
                : r < 70 ? kHazardVolleyLong
                         : kHazardCalm;
      } while (!allowed(nNext));
      float fStrength = 0.0f;
      if (bGuardian) {
        const float fRatio = LifeRatio(m_pGuardian);
        // The weaker the guardian, the stronger the hazard: a ratio of 0.6 is level 1 with
        // strength 3, and exactly 0.75 is still level 0.
        h.m_nLevel = fRatio >= 0.75f ? 0 : fRatio >= 0.5f ? 1 : fRatio >= 0.25f ? 2 : 3;
        constexpr float kStrength[4] = {2.0f, 3.0f, 5.0f, 8.0f};
        fStrength = kStrength[h.m_nLevel];
      }
      // A short volley takes neither branch, so after a flow the surface, its loop and the mover
      // carry on through it. A long volley or a calm stills them first.
      if (nNext == kHazardSurge || nNext == kHazardFlow) {
        ApplyStrength(h, fStrength);
        h.m_fDriftAmplitude = h.m_fAmplitude;
        h.m_fAmplitude = fStrength;
        StartLoop(h);
        StartClosedMover(h.m_pMover);
      } else if (nNext == kHazardVolleyLong || nNext == kHazardCalm) {
        Calm(h);
      }
      h.m_nPrevState = nNext;
      h.m_nState = nNext;
      break;
    }
    case kHazardSurge:
      // Choosing left the counter at 0, so the surge ends on its 302nd step, about five seconds at
      // 60 steps per second.
      if (After(h, 301)) {
        h.m_nState = kHazardSurgeEnd;
        Calm(h);
        h.m_nCounter = 0;
      }
      break;
    case kHazardSurgeEnd:
    case kHazardFlow:
    case kHazardCalm:
      if (After(h, 181)) BackToChoosing(h);
      break;
    case kHazardVolleyShort:
    case kHazardVolleyLong:
      if (m_pVolley != nullptr) m_pVolley->m_nState = kVolleyFiring;
      // The firing state lasts a single step. The two wait states differ only in the length of the
      // pause.
      h.m_nState = h.m_nState == kHazardVolleyShort ? kHazardVolleyShortWait : kHazardVolleyLongWait;
      // The pause starts after the last shot: while the battery is firing, the && in the wait
      // state keeps After from being called and the counter stays at 0. It then takes 62 idle
      // steps after a short volley and 182 after a long one.
      h.m_nCounter = 0;
      break;
    case kHazardVolleyShortWait:
    case kHazardVolleyLongWait:
      // A volley block that went missing cannot be waited for.
      if (m_pVolley == nullptr) {
        BackToChoosing(h);
      } else if (m_pVolley->m_nState == kVolleyIdle &&
                 After(h, h.m_nState == kHazardVolleyShortWait ? 61 : 181)) {
        BackToChoosing(h);
      }
      break;
    default: break;
  }
  // Runs in every state, idle and ended included, where the strength was set to 0.
  if (h.m_pTexAnim != nullptr) h.m_pTexAnim->Step(kHazardFrameTime);
}

bool CStageGimmickManager::RunHazard(uint32_t b) {
  if (m_pHazard == nullptr || m_nHazardCount == 0) return false;
  S_GIMMICK_HAZARD& h = m_pHazard[0];
  if (b == 0) {
    // Only an idle hazard can be started, so one that has ended stays ended.
    if (h.m_nState != kHazardIdle) return false;
    h.m_nState = kHazardChoosing;
    return true;
  }
  if (b == 1) {
    // Ending works from idle as well. End does not touch the launchers, so volleys already begun
    // are left to StepVolley.
    if (h.m_nState == kHazardEnded) return false;
    if (m_pGuardian != nullptr) BreakStageObject(m_pGuardian);
    End(h);
    return true;
  }
  return false;
}

bool CStageGimmickManager::TestHazard(uint32_t b) const {
  if (m_pHazard == nullptr || m_nHazardCount == 0) return false;
  // An idle hazard answers false to both questions: it is not running and has not ended.
  const uint32_t s = m_pHazard[0].m_nState;
  if (b == 0) return s != kHazardIdle && s != kHazardEnded;
  if (b == 1) return s == kHazardEnded;
  return false;
}

bool CStageGimmickManager::ApplyHazardDrift(const S_VECTOR4& vPosition, S_VECTOR4* pvOut) {
  if (m_pHazard == nullptr || m_nHazardCount == 0 || pvOut == nullptr) return false;
  S_GIMMICK_HAZARD& h = m_pHazard[0];
  const S_COLL_PIECE* pSurface = h.m_pSurface;
  if (pSurface == nullptr) return false;
  // Only x and z are compared, edges included; the height above the surface plays no part.
  if (vPosition.x < pSurface->vWorldMin.x || vPosition.x > pSurface->vWorldMax.x ||
      vPosition.z < pSurface->vWorldMin.z || vPosition.z > pSurface->vWorldMax.z) {
    return false;
  }
  const float fPhase = h.m_pTexAnim != nullptr ? h.m_pTexAnim->GetPhase() : 0.0f;
  // A phase of 0, or no animation at all, gives the full amplitude. With amplitude 3 and phase 0.5
  // the drift is 1.5, which moves the actor by 9 along z.
  h.m_fDriftAmplitude = fPhase != 0.0f ? h.m_fAmplitude * fPhase : h.m_fAmplitude;
  if (h.m_fDriftAmplitude == 0.0f) return false;
  const float fZ = vPosition.z + kHazardDriftScale * h.m_fDriftAmplitude;
  // Only z is written; the caller has to fill the other components itself.
  pvOut->z = fZ;
  return true;
}

// ---- The volley launchers ----

void CStageGimmickManager::StepVolley() {
  if (m_pVolley == nullptr) return;
  S_GIMMICK_VOLLEY& v = *m_pVolley;
  switch (v.m_nState) {
    case kVolleyTracking:
      // Tracking keeps position and direction current without firing; empty slots and launchers
      // without a part are skipped.
      for (uint32_t i = 0; i < S_GIMMICK_VOLLEY::kLauncherCount; ++i) {
        const S_COLL_PIECE* p = v.m_apLaunchers[i];
        S_VECTOR4 vAngles{};
        if (p == nullptr || !LauncherPose(p, &v.m_avPosition[i], &vAngles)) continue;
        v.m_avDirection[i] = LaunchDirection(vAngles.x, vAngles.y);
      }
      break;
    case kVolleyIdle:
      // Resetting on each idle step makes the next firing begin at count 0 with the sweep at 45
      // degrees.
      v.m_nCounter = 0;
      v.m_fSweep = kPi / 4.0f;
      break;
    case kVolleyFiring: {
      if (v.m_nCounter >= kVolleyFrames) {
        // The first idle step replaces this count and sweep before the next firing.
        v.m_nCounter = 1;
        v.m_fSweep = kPi / 5.0f;
        v.m_nState = kVolleyIdle;
        break;
      }
      if (v.m_nCounter % kVolleyEvery == 0) {
        // The battery fires for the first launcher's side at the two others.
        uint32_t dwSide = 0;
        // The first filled slot decides for the whole battery; a launcher without a group gives
        // side 0.
        for (const S_COLL_PIECE* p : v.m_apLaunchers) {
          if (p != nullptr) {
            dwSide = p->pGroup != nullptr ? p->pGroup->dwSide : 0;
            break;
          }
        }
        // Flipping the side's own bit within 7 leaves the two others: side 1 gives 2 ^ 7 = 5,
        // sides 0 and 2. The range test avoids a shift by 32 or more, which is undefined.
        const uint32_t dwMask = (dwSide < 32 ? 1u << dwSide : 0u) ^ 7u;
        for (uint32_t i = 0; i < S_GIMMICK_VOLLEY::kLauncherCount; ++i) {
          const S_COLL_PIECE* p = v.m_apLaunchers[i];
          S_VECTOR4 vAngles{};
          if (p == nullptr || !LauncherPose(p, &v.m_avPosition[i], &vAngles)) continue;
          // The pitch is fixed at 9 degrees here and the launcher's own is ignored; only its yaw
          // counts, turned by the sweep.
          v.m_avDirection[i] = LaunchDirection(kPi / 20.0f, vAngles.y + v.m_fSweep);
          float afPosition[4], afDirection[4];
          ToArray(v.m_avPosition[i], afPosition);
          ToArray(v.m_avDirection[i], afDirection);
          FireStageProjectile(kVolleyProjectileKind, dwMask, dwSide, afPosition, afDirection);
        }
        // Lowered once per volley after the launchers have fired, so they share one offset: 45,
        // 27, 9, -9 and -27 degrees over the five volleys.
        v.m_fSweep -= kPi / 10.0f;
      }
      ++v.m_nCounter;
      break;
    }
    default: break;
  }
}
