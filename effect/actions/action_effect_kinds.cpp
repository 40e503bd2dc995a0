// The 56 action-effect kinds: what each start shows and sounds, what each frame does,
// how long it lasts, what it does when it ends, and when a motion change starts it.
// Most kinds share a few placements: hung on a model node, at a body point pulled
// toward the camera, a pulse, a body aura, an outline chain along two node lists, and
// ground dust under the legs.
#include "effect/actions/action_effect_kinds.h"

#include <cmath>
#include <initializer_list>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_random.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_sound_services.h"
#include "effect/actions/action_effect_actor.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/actions/action_effect_world.h"

namespace Effect {

namespace {

using M = CActionEffectManager;
using S = S_ACTION_EFFECT;
// Marks an empty effect handle in a slot. The helpers test for it before they pass a handle to the
// world.
constexpr uint32_t kNone = kActionEffectHandleNone;
constexpr float kTwoPi = 6.28318530718f;

// --- readings of the owner ---------------------------------------------------------------

IActionEffectWorld* W(M* m) { return m->GetWorld(); }
bool HasModel(const CActData* a) { return a->m_pModelObj != nullptr; }
// Takes a bit number, not a mask. Bits 22, 23 and 24 are the ones OnHit tests before it starts
// kinds 14, 16 and 18.
bool StateBit(const CActData* a, uint32_t n) { return (a->m_dwActFlags & (1u << n)) != 0; }
// The same limit of 1 that OnHit and GetHitSparkType use, so a fraction of life left counts as
// none.
bool LifeOk(const CActData* a) { return a->m_Life.m_fLife >= 1.0f; }
// A missing row reads as a clear bit, so a kind that needs the bit ends when the row is gone.
bool RowBit(M* m, const CActData* a, uint32_t n) {
  const S_MOTION_ROW* pRow = W(m)->GetCurrentMotionRow(a);
  return pRow != nullptr && (pRow->adwFlags[0] & (1u << n)) != 0;
}
// Timer A is the special state's, B and C the raised attack's and defence's, the
// fourth the raised speed's.
bool TimerA(const CActData* a) { return a->m_aEffectTimer[kEffectTimerSpecial].fTime > 0.0f; }
bool TimerB(const CActData* a) { return a->m_aEffectTimer[kEffectTimerAttackUp].fTime > 0.0f; }
bool TimerC(const CActData* a) { return a->m_aEffectTimer[kEffectTimerDefenseUp].fTime > 0.0f; }
bool FourthTimer(const CActData* a) { return a->m_aEffectTimer[kEffectTimerSpeedUp].fTime > 0.0f; }
bool MotionIs(const CActData* a, std::initializer_list<int32_t> motions) {
  for (int32_t n : motions)
    if (a->m_nMotion == n) return true;
  return false;
}
bool IsHumanKind(const CActData* a) { return a->m_nActKind >= 0 && a->m_nActKind <= kActKindOfficer; }
// An exact comparison: the gauge must hold the very value of its maximum, not one close to it.
bool GaugeFull(const CActData* a) { return a->m_fRavokGauge == a->m_fRavokGaugeMax; }
// Anyone who isn't the second player maps to 0, including non-players; check IsPlayerActor first
// where that matters.
uint32_t PlayerOf(const CActData* a) { return StateBit(a, 1) ? 1 : 0; }
// Levels 1 and 4 share kind 10. Kinds 10 to 12 compare this result with their own number on each
// update, so a change of level ends the old aura.
uint32_t AuraKind(M* m, const CActData* a) {
  switch (W(m)->GetAuraLevel(a)) {
    case 1:
    case 4: return 10;
    case 2: return 11;
    case 3: return 12;
    default: return kActionEffectKindFree;
  }
}

// Moves point a by f along b. A negative f moves it the other way, and the result has w 1 whatever
// b holds.
S_VECTOR4 Add(const S_VECTOR4& a, const S_VECTOR4& b, float f) {
  return {a.x + b.x * f, a.y + b.y * f, a.z + b.z * f, 1.0f};
}
// The unit direction from a to b; zero when they coincide.
S_VECTOR4 Toward(const S_VECTOR4& a, const S_VECTOR4& b) {
  const float x = b.x - a.x, y = b.y - a.y, z = b.z - a.z;
  const float fLength = std::sqrt(x * x + y * y + z * z);
  // Written as a negated comparison so that a NaN length also gives the zero vector.
  if (!(fLength > 0.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {x / fLength, y / fLength, z / fLength, 0.0f};
}

// --- sounds --------------------------------------------------------------------------------

void ToSoundPoint(const S_VECTOR4& v, float (&a)[4]) { a[0] = v.x, a[1] = v.y, a[2] = v.z, a[3] = 1.0f; }

// An action sound at the position for the owner; its handle when kept, else 0.
uint32_t ActionSoundAt(const CActData* a, uint32_t dwCode, const S_VECTOR4& vAt, bool bKeep) {
  IBattleSoundServices* pSound = GetBattleSoundServices();
  if (pSound == nullptr) return 0;
  float v[4];
  ToSoundPoint(vAt, v);
  uint32_t dwHandle = 0;
  // The handle stays 0 when the sound isn't kept or no handle is written, and StopKeptSound reads
  // 0 as nothing to stop.
  pSound->PlayActionSound(dwCode, v, a->m_nOfficer, 1.0f, bKeep ? &dwHandle : nullptr);
  return dwHandle;
}
uint32_t ActionSound(const CActData* a, uint32_t dwCode, bool bKeep = false) {
  return ActionSoundAt(a, dwCode, ActorPosition(a), bKeep);
}
// A sound effect at the owner's position; its handle when kept.
uint32_t SoundAt(const CActData* a, uint32_t dwSound, bool bKeep) {
  float v[4];
  ToSoundPoint(ActorPosition(a), v);
  uint32_t dwHandle = 0;
  PlaySEAt(dwSound, v, bKeep ? &dwHandle : nullptr, 1.0f, 0.0f, 0);
  return dwHandle;
}
// Clearing the handle makes a second call harmless. The playing test avoids stopping a sound that
// has already ended by itself.
void StopKeptSound(S* slot) {
  if (slot->m_dwSoundHandle != 0 && IsSEPlaying(slot->m_dwSoundHandle)) StopSE(slot->m_dwSoundHandle);
  slot->m_dwSoundHandle = 0;
}

// --- effects ---------------------------------------------------------------------------------

// An instance of the type started at the position; its handle (-1 when none).
uint32_t StartAt(M* m, uint32_t dwType, const S_VECTOR4& vAt, float fScale = 1.0f, uint32_t dwOptions = 0) {
  // An instance has to be taken before it can be started. When none is available the caller gets
  // kNone and can store it as an empty handle.
  const uint32_t dwHandle = W(m)->TakeInstance(dwType);
  if (dwHandle != kNone) W(m)->StartInstance(dwHandle, vAt, fScale, dwOptions);
  return dwHandle;
}
uint32_t StartPlaced(M* m, uint32_t dwType, const S_MATRIX44& mPlacement) {
  const uint32_t dwHandle = W(m)->TakeInstance(dwType);
  if (dwHandle != kNone) W(m)->StartInstanceMatrix(dwHandle, mPlacement, 1.0f);
  return dwHandle;
}
// Hung on the owner's node; the slot's effects then stop as attached ones.
uint32_t AttachAt(M* m, S* slot, CActData* a, uint32_t dwType, uint32_t dwNode, const S_VECTOR4* pOffset = nullptr) {
  // The source decides how Fade releases effects later, and it applies to the whole slot, not to
  // this one handle.
  slot->m_pAttachSource = a->m_pModelObj;
  return W(m)->AttachInstance(dwType, a, dwNode, pOffset, 1.0f);
}
bool Playing(M* m, uint32_t dwHandle) { return dwHandle != kNone && W(m)->IsInstancePlaying(dwHandle); }
bool Held(M* m, uint32_t dwHandle) { return dwHandle != kNone && W(m)->IsLiveHandle(dwHandle); }
// Fades the handle's effect out and empties the handle.
void Fade(M* m, S* slot, uint32_t* pdwHandle) {
  // A non-null attach source means that the handle is released with DetachInstance, otherwise with
  // StopInstance. Clear the source only after fading, or the wrong one of the two is called.
  if (Held(m, *pdwHandle)) {
    if (slot->m_pAttachSource != nullptr) {
      W(m)->DetachInstance(*pdwHandle, true);
    } else {
      W(m)->StopInstance(*pdwHandle, true);
    }
  }
  *pdwHandle = kNone;
}
// The owner's turn (pitch, yaw, roll) at the position.
S_MATRIX44 Turned(const CActData* a, const S_VECTOR4& vAt) {
  const S_VECTOR4 vAngles{a->m_fPitch, a->m_fYaw, a->m_fRoll, 0.0f};
  S_MATRIX44 m;
  ComposeRotateTranslate(&m, &vAngles, &vAt);
  return m;
}
// The owner's yaw only, at the position.
S_MATRIX44 Yawed(const CActData* a, const S_VECTOR4& vAt) {
  S_MATRIX44 m;
  Matrix44RotationY(&m, a->m_fYaw);
  // The position goes in elements 12 to 14, the layout that Point9 also reads.
  m.m[12] = vAt.x, m.m[13] = vAt.y, m.m[14] = vAt.z, m.m[15] = 1.0f;
  return m;
}

// --- body point and pulse ------------------------------------------------------------------------

// Node 1 moved t toward the first player view's camera (not while a second player
// plays).
bool BodyPoint(M* m, CActData* a, float t, S_VECTOR4* pv) {
  // Fails only when node 1 can't be read. With a second player active, or without a camera, the
  // plain node position is returned, as one point can't lean toward two cameras. A negative t
  // moves the point away from the camera.
  if (!W(m)->GetNodePosition(a, 1, pv)) return false;
  if (W(m)->IsSecondPlayerActive()) return true;
  S_VECTOR4 vCamera{};
  if (W(m)->GetViewCameraPosition(0, &vCamera)) *pv = Add(*pv, Toward(*pv, vCamera), t);
  return true;
}
// Returns true even when no node or instance was found; the kind then runs with an empty handle,
// which FollowBodyPoint skips. The source is cleared because this effect is moved by position
// rather than hung on a node.
bool StartAtBodyPoint(M* m, CActData* a, S* slot, uint32_t dwType) {
  S_VECTOR4 v{};
  slot->m_pAttachSource = nullptr;
  if (BodyPoint(m, a, 0.0f, &v)) slot->m_adwEffect[0] = StartAt(m, dwType, v);
  return true;
}
void FollowBodyPoint(M* m, S* slot, float t) {
  S_VECTOR4 v{};
  if (slot->m_adwEffect[0] != kNone && BodyPoint(m, slot->m_pOwner, t, &v)) W(m)->MoveInstance(slot->m_adwEffect[0], v);
}
// On for the first frames of every period, then switched off on a random frame.
void Pulse(M* m, S* slot, uint32_t dwType, uint32_t dwOn, uint32_t dwPeriod, float t) {
  // With 20 on frames in a period of 30, frame 0 starts the effect, frames 0 to 19 follow the
  // body, and each frame from 20 to 29 has an even chance to fade it. An effect that outlasts the
  // period isn't started again; it just goes on.
  const uint32_t dwPhase = slot->m_dwAge % dwPeriod;
  if (dwPhase == 0 && slot->m_adwEffect[0] == kNone) StartAtBodyPoint(m, slot->m_pOwner, slot, dwType);
  if (dwPhase < dwOn) {
    FollowBodyPoint(m, slot, t);
  } else if (slot->m_adwEffect[0] != kNone && RandomInt(100) <= 49) {
    Fade(m, slot, &slot->m_adwEffect[0]);
  }
}

// --- body aura --------------------------------------------------------------------------------

void BodyAura(M* m, S* slot, const uint32_t (&adwTypes)[5]) {
  // The node, the scale and the caller's effect type share one index, and so does the handle in
  // the slot.
  static constexpr uint32_t kNodes[5] = {1, 31, 32, 11, 12};
  static constexpr float kScales[5] = {1.0f, 0.5f, 0.5f, 1.0f, 1.0f};
  CActData* a = slot->m_pOwner;
  S_VECTOR4 vCamera{};
  // Uses the owner's own view, unlike BodyPoint, which reads view 0.
  const bool bCamera = W(m)->GetViewCameraPosition(PlayerOf(a), &vCamera);
  const float fLarge = IsLargeAuraUnit(a->m_bUnitType) ? 4.0f / 3.0f : 1.0f;
  for (uint32_t k = 0; k < 5; ++k) {
    S_VECTOR4 v{};
    if (!W(m)->GetNodePosition(a, kNodes[k], &v)) continue;
    // The direction runs from the camera to the node, so this pushes the aura 30 units behind the
    // body as that view sees it.
    if (bCamera) v = Add(v, Toward(vCamera, v), 30.0f);
    if (slot->m_adwEffect[k] == kNone) {
      // The scale is set only at the start: a large unit's node 31 gets 0.5 * 4/3, about 0.67.
      // Later frames just move the instance.
      slot->m_adwEffect[k] = StartAt(m, adwTypes[k], v, kScales[k] * fLarge);
    } else {
      W(m)->MoveInstance(slot->m_adwEffect[k], v);
    }
  }
}

// --- outline chains ------------------------------------------------------------------------------

struct S_NODE_LISTS {
  const uint32_t* pFirst;
  const uint32_t* pSecond;
  uint32_t dwCount;
};
// The two lists run in step, one per side of the body, and share nodes 2 and 20, so both points
// meet there. They must keep the same length, because one count serves both.
constexpr uint32_t kOutlineFirst[10] = {18, 16, 14, 6, 2, 20, 24, 26, 32, 40};
constexpr uint32_t kOutlineSecond[10] = {17, 15, 13, 5, 2, 20, 23, 25, 31, 39};
constexpr uint32_t kArmsFirst[3] = {16, 14, 6};
constexpr uint32_t kArmsSecond[3] = {15, 13, 5};
// The arm lists in reverse, so kind 42's points travel the opposite way to kind 40's.
constexpr uint32_t kArmsBackFirst[3] = {6, 14, 16};
constexpr uint32_t kArmsBackSecond[3] = {5, 13, 15};
constexpr S_NODE_LISTS kOutline{kOutlineFirst, kOutlineSecond, 10};
constexpr S_NODE_LISTS kArms{kArmsFirst, kArmsSecond, 3};
constexpr S_NODE_LISTS kArmsBack{kArmsBackFirst, kArmsBackSecond, 3};

// A pull of 0 with two players also makes GetOutlinePoint skip the camera lookup.
float OutlinePull(M* m, const CActData* a) {
  if (W(m)->IsSecondPlayerActive()) return 0.0f;
  if (a->m_bUnitType == 16 || a->m_bUnitType == 17) return 48.0f;
  if (a->m_bUnitType == 35) return 60.0f;
  return 30.0f;
}

}  // namespace

// Maps a phase within the cycle to a point on the line through the nodes, each segment taking an
// equal time. With 10 nodes, a cycle of 90 and phase 25, a segment lasts 10, so the point is
// halfway between the third and fourth nodes. The phase must not be negative, since it is cast to
// unsigned. On failure the output is left untouched.
bool GetOutlinePoint(CActionEffectManager* m, CActData* a, const uint32_t* pdwNodes, uint32_t dwCount, float fCycle,
                     float fPhase, S_VECTOR4* pv) {
  if (dwCount < 2 || !(fCycle > 0.0f)) return false;
  const float fLength = fCycle / static_cast<float>(dwCount - 1);
  uint32_t i = static_cast<uint32_t>(fPhase / fLength);
  // At a phase equal to the cycle the division would name a segment past the last one; the clamp
  // gives the last segment with f at 1, its end node.
  if (i > dwCount - 2) i = dwCount - 2;
  const float f = (fPhase - static_cast<float>(i) * fLength) / fLength;
  S_VECTOR4 v0{}, v1{};
  if (!W(m)->GetNodePosition(a, pdwNodes[i], &v0) || !W(m)->GetNodePosition(a, pdwNodes[i + 1], &v1)) return false;
  S_VECTOR4 v{v0.x + (v1.x - v0.x) * f, v0.y + (v1.y - v0.y) * f, v0.z + (v1.z - v0.z) * f, 1.0f};
  S_VECTOR4 vCamera{};
  const float fPull = OutlinePull(m, a);
  // The pull is measured from view 0 only, which is enough because OutlinePull is 0 while a second
  // player plays.
  if (fPull != 0.0f && W(m)->GetViewCameraPosition(0, &vCamera)) v = Add(v, Toward(v, vCamera), fPull);
  *pv = v;
  return true;
}

namespace {

// One step of the two points: held effects follow them; while a handle is empty a new
// burst marks the point every half segment.
void ChainStep(M* m, S* slot, uint32_t dwType, const S_NODE_LISTS& lists, float fCycle, float fPhase) {
  const float fLength = fCycle / static_cast<float>(lists.dwCount - 1);
  // A cycle of 90 over 10 nodes gives segments of 10 frames and a burst every 5. Very short cycles
  // would round to 0, which the next line raises to 1 so that the modulo below can't divide by
  // zero.
  uint32_t dwEvery = static_cast<uint32_t>(fLength * 0.5f);
  if (dwEvery == 0 || Held(m, slot->m_adwEffect[0])) dwEvery = 1;
  for (uint32_t k = 0; k < 2; ++k) {
    S_VECTOR4 v{};
    // A missing node skips only this side; the other point still moves.
    if (!GetOutlinePoint(m, slot->m_pOwner, k == 0 ? lists.pFirst : lists.pSecond, lists.dwCount, fCycle, fPhase, &v))
      continue;
    if (Held(m, slot->m_adwEffect[k])) {
      W(m)->MoveInstance(slot->m_adwEffect[k], v);
    } else if (slot->m_dwAge % dwEvery == 0) {
      // No handle is kept, so these bursts stay where they were placed and form a trail along the
      // outline.
      W(m)->PlayEffect(dwType, v);
    }
  }
}
// The double outline over the motion's length (or the duration given) while it lasts.
void OutlineRun(M* m, S* slot, uint32_t dwType, uint32_t dwDuration) {
  // fmax turns a negative or NaN motion length into 0, and a duration of 0 draws nothing.
  if (dwDuration == 0) dwDuration = static_cast<uint32_t>(std::fmax(slot->m_pOwner->m_fMotionEnd, 0.0f));
  // The outline runs once and isn't repeated, even if the kind stays alive past the duration.
  if (dwDuration == 0 || slot->m_dwAge >= dwDuration) return;
  ChainStep(m, slot, dwType, kOutline, static_cast<float>(dwDuration), static_cast<float>(slot->m_dwAge % dwDuration));
}
// Repeats every 100 frames. Frame 0 of each cycle draws nothing and only sets the attach source,
// so Fade then detaches this slot's effects. Segments last about 11.1 frames, so bursts come every
// 5.
void DoubleOutline(M* m, S* slot, uint32_t dwType) {
  const uint32_t dwPhase = slot->m_dwAge % 100;
  if (dwPhase == 0) {
    slot->m_pAttachSource = slot->m_pOwner->m_pModelObj;
    return;
  }
  ChainStep(m, slot, dwType, kOutline, 100.0f, static_cast<float>(dwPhase));
}
// Two effects run along the arm lists in cycles of 35 frames: both are replaced on frame 0 and
// faded on frame 30, which leaves a short gap before the next pair.
void ArmCycle(M* m, S* slot, uint32_t dwType, const S_NODE_LISTS& lists) {
  CActData* a = slot->m_pOwner;
  const uint32_t dwFrame = slot->m_dwAge % 35;
  if (dwFrame == 0) {
    slot->m_pAttachSource = a->m_pModelObj;
    for (uint32_t k = 0; k < 2; ++k) {
      // The old pair is released before its handles are overwritten; otherwise the slot would lose
      // track of instances that are still held.
      if (Held(m, slot->m_adwEffect[k])) W(m)->DetachInstance(slot->m_adwEffect[k], false);
      slot->m_adwEffect[k] = StartAt(m, dwType, ActorPosition(a));
    }
    return;
  }
  if (dwFrame == 30) {
    for (uint32_t& dwEffect : slot->m_adwEffect) {
      // The handles aren't emptied here, so every later use must ask Held first.
      if (Held(m, dwEffect)) W(m)->DetachInstance(dwEffect, true);
    }
  }
  const float fPhase = static_cast<float>(slot->m_dwAge % 30);
  for (uint32_t k = 0; k < 2; ++k) {
    S_VECTOR4 v{};
    if (Held(m, slot->m_adwEffect[k]) &&
        GetOutlinePoint(m, a, k == 0 ? lists.pFirst : lists.pSecond, lists.dwCount, 30.0f, fPhase, &v))
      W(m)->MoveInstance(slot->m_adwEffect[k], v);
  }
}

// --- ground dust -----------------------------------------------------------------------------

constexpr uint32_t kLegDust[10] = {64, 65, 66, 67, 68, 64, 64, 64, 64, 64};

// Returns kNone for a ground without an effect group, and callers then raise no dust. The table is
// indexed by effect group, not by material.
uint32_t DustType(M* m, CActData* a) {
  const uint32_t dwGroup = GetGroundEffectGroup(m->GetGroundMaterial(a));
  return dwGroup < 10 ? kLegDust[dwGroup] : kNone;
}
// Draws on about four frames in five, and only for unit types 68 and 71. The random test comes
// first, so skipped frames cost no ground lookup.
void LegDust(M* m, S* slot) {
  if (RandomInt(100) >= 80) return;
  CActData* a = slot->m_pOwner;
  const uint32_t dwType = DustType(m, a);
  if (dwType == kNone) return;
  S_VECTOR4 v{};
  if (a->m_bUnitType == 68) {
    // Picks one of nodes 5 to 8.
    if (!W(m)->GetNodePosition(a, 5 + RandomInt(4), &v)) return;
  } else if (a->m_bUnitType == 71) {
    static constexpr uint32_t kNodes[3] = {4, 5, 3};
    static constexpr float kReach[3] = {100.0f, 110.0f, 120.0f};
    const uint32_t c = RandomInt(3);
    const float fSide = RandomInt(2) == 0 ? 1.0f : -1.0f;
    if (!W(m)->GetNodePosition(a, kNodes[c], &v)) return;
    // Points sideways to the owner's facing. At yaw 0 the owner faces +z and this is +x, so a draw
    // of node 3 puts the dust 120 to one side or the other.
    const S_VECTOR4 vAcross{std::cos(a->m_fYaw), 0.0f, -std::sin(a->m_fYaw), 0.0f};
    v = Add(v, vAcross, kReach[c] * fSide);
  } else {
    return;
  }
  W(m)->PlayEffect(dwType, W(m)->PlaceOnEffectGround(v, 0.0f));
}
// The foot point of kinds 20 and 21: node 21 (node 0 for wolves, tigers and horses) on
// the ground.
bool FootPoint(M* m, CActData* a, S_VECTOR4* pv) {
  // Only these three kinds use node 0, the rest node 21. On failure the caller must not use the
  // point.
  const bool bBeast = a->m_nActKind == kActKindWolf || a->m_nActKind == kActKindTiger || a->m_nActKind == kActKindHorse;
  if (!W(m)->GetNodePosition(a, bBeast ? 0 : 21, pv)) return false;
  *pv = W(m)->PlaceOnEffectGround(*pv, 0.0f);
  return true;
}

// --- the shared starts and the named steps of other controllers ---------------------------------

bool StartKeptSound57(M*, CActData* a, S* slot, bool bAttach) {
  slot->m_dwSoundHandle = SoundAt(a, 57, true);
  // Kind 53 passes false here because DoubleOutline sets the source itself on frame 0 of its
  // cycle.
  if (bAttach) slot->m_pAttachSource = a->m_pModelObj;
  return a->m_pModelObj != nullptr;
}

}  // namespace

// The start for kinds that show nothing at once; their update does the work, often at age 0.
bool ActionEffectCallback_ReturnTrue(CActionEffectManager*, CActData*, S_ACTION_EFFECT*) { return true; }

bool ActionEffectCallback_StartSound57(CActionEffectManager* m, CActData* a, S_ACTION_EFFECT* slot) {
  return StartKeptSound57(m, a, slot, true);
}

namespace {

// --- the kinds --------------------------------------------------------------------------------

bool Update0(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!HasModel(a) || !StateBit(a, 8)) return false;
  const uint32_t dwType = DustType(m, a);
  if (dwType != kNone) {
    static constexpr uint32_t kLegs[2] = {16, 15};
    static constexpr uint32_t kHooves[4] = {25, 26, 9, 10};
    static constexpr uint32_t kTiger[4] = {41, 42, 21, 23};
    static constexpr uint32_t kWolf[4] = {38, 40, 21, 23};
    uint32_t dwNode = 0;
    if (IsHumanKind(a)) {
      dwNode = kLegs[RandomInt(2)];
    } else if (a->m_nActKind == kActKindHorse) {
      dwNode = kHooves[RandomInt(4)];
    } else if (a->m_nActKind == kActKindTiger) {
      dwNode = kTiger[RandomInt(4)];
    } else if (a->m_nActKind == kActKindWolf) {
      dwNode = kWolf[RandomInt(4)];
    }
    S_VECTOR4 v{};
    if (W(m)->GetNodePosition(a, dwNode, &v)) W(m)->PlayEffect(dwType, W(m)->PlaceOnEffectGround(v, 0.0f));
  }
  const float fDepth = a->m_fWaterHeight - a->m_vPos[1];
  // Asked for on each frame in this depth range. Kind 25 then limits itself: a live kind is
  // refused, and it stays alive until the motion changes, so the splash doesn't repeat each frame.
  if (fDepth > 50.0f && fDepth < 100.0f) m->Start(25, a);
  return true;
}

// Plays sound 23 itself, because OnActionEvent returns this start's result for a player instead of
// playing the event's sound.
bool Start1(M* m, CActData* a, S* slot) {
  ActionSound(a, 23);
  slot->m_adwEffect[0] = AttachAt(m, slot, a, 137, 39);
  slot->m_adwEffect[1] = AttachAt(m, slot, a, 137, 40);
  return true;
}
// Ends only when both effects have finished.
bool Update1(M* m, S* slot) { return Playing(m, slot->m_adwEffect[0]) || Playing(m, slot->m_adwEffect[1]); }

// The start condition doubles as the lasting condition: the update tests it again each frame and
// ends the kind once the motion has changed. Many of the kinds below follow this pattern.
bool Cond2(M*, CActData* a) { return HasModel(a) && !IsPlayerActor(a) && a->m_nMotion == 419; }
bool Update2(M* m, S* slot) {
  if (!Cond2(m, slot->m_pOwner)) {
    StopKeptSound(slot);
    return false;
  }
  OutlineRun(m, slot, 138, 0);
  return true;
}

bool Start3(M* m, CActData* a, S* slot) {
  // Tested before the sound starts, so a refused start is silent.
  if (!IsHumanKind(a)) return false;
  return StartKeptSound57(m, a, slot, true);
}
bool Cond3(M*, CActData* a) { return HasModel(a) && !IsPlayerActor(a) && MotionIs(a, {420, 421}); }
bool Update3(M* m, S* slot) {
  if (!Cond3(m, slot->m_pOwner)) {
    StopKeptSound(slot);
    return false;
  }
  if (IsHumanKind(slot->m_pOwner)) OutlineRun(m, slot, 165, 0);
  return true;
}

bool Cond4(M*, CActData* a) {
  const int32_t n = a->GetChargeLevel();
  return HasModel(a) && IsPlayerActor(a) && (n == 1 || n == 2);
}
bool Update4(M* m, S* slot) {
  if (!Cond4(m, slot->m_pOwner)) return false;
  // The first type goes to node 1, the other four to the remaining aura nodes. Kind 5 is the same
  // with another pair of types for charge level 3, so the two never run on the same level.
  BodyAura(m, slot, {139, 140, 140, 140, 140});
  return true;
}
bool Cond5(M*, CActData* a) { return HasModel(a) && IsPlayerActor(a) && a->GetChargeLevel() == 3; }
bool Update5(M* m, S* slot) {
  if (!Cond5(m, slot->m_pOwner)) return false;
  BodyAura(m, slot, {135, 136, 136, 136, 136});
  return true;
}

bool Start7(M* m, CActData* a, S* slot) {
  static constexpr S_VECTOR4 kOffset{0.0f, -30.0f, 0.0f, 1.0f};
  slot->m_adwEffect[0] = AttachAt(m, slot, a, 182, 22, &kOffset);
  return true;
}
bool Cond7(M*, CActData* a) { return HasModel(a) && a->m_nMotion == 117; }
bool Update7(M* m, S* slot) { return Cond7(m, slot->m_pOwner); }

bool Start8(M* m, CActData* a, S* slot) {
  slot->m_dwSoundHandle = SoundAt(a, 58, true);
  // Kept in handle 4 because the outline step reads handles 0 and 1; there it would be dragged
  // along the outline.
  slot->m_adwEffect[4] = StartAt(m, 158, ActorPosition(a));
  return true;
}
bool Cond8(M*, CActData* a) { return IsPlayerActor(a) && MotionIs(a, {130, 133}); }
// On leaving the motion the sound and the held effect must go before the slot ends. Effect 159 is
// added only if the gauge is exactly full at that moment.
bool Update8(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!HasModel(a) || !Cond8(m, a)) {
    StopKeptSound(slot);
    Fade(m, slot, &slot->m_adwEffect[4]);
    if (GaugeFull(a)) StartAt(m, 159, ActorPosition(a));
    return false;
  }
  DoubleOutline(m, slot, 157);
  if (slot->m_adwEffect[4] != kNone) W(m)->MoveInstance(slot->m_adwEffect[4], ActorPosition(a));
  return true;
}

// Kind 9's point (0, 120, 60) in node 0's frame.
bool Point9(M* m, CActData* a, S_VECTOR4* pv) {
  S_MATRIX44 mNode{};
  // Adds 120 times the node's second axis and 60 times its third to its position. For an unrotated
  // node at (10, 0, 5) the point is (10, 120, 65).
  if (!W(m)->GetNodeMatrix(a, 0, &mNode)) return false;
  *pv = {120.0f * mNode.m[4] + 60.0f * mNode.m[8] + mNode.m[12], 120.0f * mNode.m[5] + 60.0f * mNode.m[9] + mNode.m[13],
         120.0f * mNode.m[6] + 60.0f * mNode.m[10] + mNode.m[14], 1.0f};
  return true;
}
bool Start9(M* m, CActData* a, S* slot) {
  S_VECTOR4 v{};
  if (Point9(m, a, &v)) slot->m_adwEffect[0] = StartAt(m, 172, v);
  return true;
}
bool Cond9(M*, CActData* a) { return HasModel(a) && IsPlayerActor(a) && a->m_nMotion == 416; }
bool Update9(M* m, S* slot) {
  S_VECTOR4 v{};
  // Worked out before the condition is tested, because the closing effect 173 needs the point too.
  const bool bPoint = Point9(m, slot->m_pOwner, &v);
  if (!Cond9(m, slot->m_pOwner)) {
    if (bPoint) StartAt(m, 173, v);
    return false;
  }
  if (bPoint && slot->m_adwEffect[0] != kNone) W(m)->MoveInstance(slot->m_adwEffect[0], v);
  return true;
}

bool Update10(M* m, S* slot) {
  if (!HasModel(slot->m_pOwner) || AuraKind(m, slot->m_pOwner) != 10) return false;
  // On for 20 frames of every 30. Level 2 and 3 auras instead start one effect and follow the body
  // with it.
  Pulse(m, slot, 169, 20, 30, 50.0f);
  return true;
}
bool Start11(M* m, CActData* a, S* slot) { return StartAtBodyPoint(m, a, slot, 170); }
bool Start12(M* m, CActData* a, S* slot) { return StartAtBodyPoint(m, a, slot, 171); }
// K is both the kind's own number and the aura it needs, so the template argument must match the
// entry's place in the table.
template <uint32_t K>
bool UpdateAuraKind(M* m, S* slot) {
  if (!HasModel(slot->m_pOwner) || AuraKind(m, slot->m_pOwner) != K) return false;
  FollowBodyPoint(m, slot, 50.0f);
  return true;
}

bool Start13(M* m, CActData* a, S* slot) {
  slot->m_adwEffect[0] = AttachAt(m, slot, a, 174, 1);
  return true;
}
// Shared by kinds 13 and 14: a model, at least 1 life and state bit 22 still set.
bool Lasts13(const CActData* a) { return HasModel(a) && LifeOk(a) && StateBit(a, 22); }
bool Update13(M*, S* slot) { return Lasts13(slot->m_pOwner); }
bool Update14(M* m, S* slot) {
  if (!Lasts13(slot->m_pOwner)) return false;
  // Follows the body for 120 frames, then has an even chance to fade on each of the next 60.
  Pulse(m, slot, 175, 120, 180, 50.0f);
  return true;
}

bool Start15(M* m, CActData* a, S* slot) {
  ActionSound(a, 22);
  slot->m_adwEffect[0] = AttachAt(m, slot, a, 176, 1);
  return true;
}
// The closing effect 178 is placed at the actor's position rather than at a node, so it also works
// when the model is gone.
bool Update15(M* m, S* slot) {
  const CActData* a = slot->m_pOwner;
  if (HasModel(a) && LifeOk(a) && StateBit(a, 23)) return true;
  StartAt(m, 178, ActorPosition(a));
  return false;
}
// The variant of kind 15 that hangs on no node: it is placed at the actor's position and set again
// every frame with the full turn. Its update therefore doesn't ask for a model.
bool Start16(M* m, CActData* a, S* slot) {
  ActionSound(a, 22);
  slot->m_adwEffect[0] = StartPlaced(m, 177, Turned(a, ActorPosition(a)));
  return true;
}
bool Update16(M* m, S* slot) {
  const CActData* a = slot->m_pOwner;
  if (!LifeOk(a) || !StateBit(a, 23)) {
    StartAt(m, 178, ActorPosition(a));
    return false;
  }
  if (slot->m_adwEffect[0] != kNone) W(m)->PlaceInstance(slot->m_adwEffect[0], Turned(a, ActorPosition(a)));
  return true;
}

// T is the lasting effect. Effect 181 is only an opening burst, so its handle is dropped and it
// plays out by itself.
template <uint32_t T>
bool Start17(M* m, CActData* a, S* slot) {
  ActionSound(a, 229);
  StartAt(m, 181, ActorPosition(a));
  slot->m_adwEffect[0] = AttachAt(m, slot, a, T, 1);
  return true;
}
bool Update17(M*, S* slot) {
  const CActData* a = slot->m_pOwner;
  if (!HasModel(a) || !LifeOk(a) || !StateBit(a, 24)) return false;
  // Repeats sound 230 every 120 frames, beginning at age 0, on top of the opening sound 229.
  if (slot->m_dwAge % 120 == 0) ActionSound(a, 230);
  return true;
}

// The officer word is tested only while a battle state exists; outside one, the unit type and
// motion decide alone.
bool Cond19(M* m, CActData* a) {
  if (!HasModel(a)) return false;
  if (W(m)->HasBattleState()) {
    // An owner without an officer entry has no word to test: no outline.
    uint32_t dwWord = 0;
    if (!W(m)->GetOfficerEntryWord(a, &dwWord) || dwWord == 0) return false;
  }
  return a->m_bUnitType >= 47 && a->m_bUnitType <= 59 && MotionIs(a, {322, 325, 327, 329, 330});
}
bool Update19(M* m, S* slot) {
  if (!Cond19(m, slot->m_pOwner)) {
    StopKeptSound(slot);
    return false;
  }
  OutlineRun(m, slot, 260, 0);
  return true;
}

// Shows nothing itself. It marks the slot as attached so that effects stored later are released as
// attached ones.
bool StartAttachSource(M*, CActData* a, S* slot) {
  slot->m_pAttachSource = a->m_pModelObj;
  return true;
}
bool Cond20(M*, CActData* a) { return HasModel(a) && a->m_nMotion == 31; }
bool Update20(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!Cond20(m, a)) return false;
  // Every 20 frames at most one burst, and the budget is charged only when the foot point was
  // found.
  if (slot->m_dwAge % 20 == 0 && m->MaySpawn(a, kBudgetKind20)) {
    S_VECTOR4 v{};
    if (FootPoint(m, a, &v)) {
      StartAt(m, 103, v);
      m->GetBudget(kBudgetKind20)->Record();
    }
  }
  return true;
}
bool Cond21(M*, CActData* a) { return HasModel(a) && a->m_nMotion == 36; }
bool Update21(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!Cond21(m, a)) {
    // Moving on to another motion from 31 to 36 ends the kind quietly; any other motion adds sound
    // 83 and a last burst.
    if (a->m_nMotion < 31 || a->m_nMotion > 36) {
      ActionSound(a, 83);
      StartAt(m, 62, ActorPosition(a));
    }
    return false;
  }
  S_VECTOR4 vFoot{};
  if (!FootPoint(m, a, &vFoot)) return true;
  // A point 50 units ahead of the foot; at yaw 0 that is +50 in z.
  const S_VECTOR4 vAhead = Add(vFoot, {std::sin(a->m_fYaw), 0.0f, std::cos(a->m_fYaw), 0.0f}, 50.0f);
  if (slot->m_dwAge % 6 == 0 && m->MaySpawn(a, kBudgetKind21)) {
    // The held instance is placed again every sixth frame instead of starting another, so the slot
    // owns at most one. Both ways count against the budget.
    if (Held(m, slot->m_adwEffect[0])) {
      W(m)->PlaceInstance(slot->m_adwEffect[0], Turned(a, vAhead));
    } else {
      slot->m_adwEffect[0] = StartPlaced(m, 104, Turned(a, vAhead));
    }
    m->GetBudget(kBudgetKind21)->Record();
  }
  if (RandomInt(100) < 10 && m->MaySpawn(a, kBudgetKind21Extra)) {
    // Each draw is scaled to a part of a full turn: 16384 is a quarter turn, which puts x 50 to
    // one side.
    const float fX = static_cast<float>(DrawRandom()) * kTwoPi / 65536.0f;
    const float fZ = static_cast<float>(DrawRandom()) * kTwoPi / 65536.0f;
    StartAt(m, 100, {vAhead.x + 50.0f * std::sin(fX), vAhead.y, vAhead.z + 50.0f * std::cos(fZ), 1.0f});
    m->GetBudget(kBudgetKind21Extra)->Record();
  }
  return true;
}

bool Start22(M*, CActData* a, S* slot) {
  slot->m_dwSoundHandle = ActionSound(a, 86, true);
  return true;
}
bool Cond22(M*, CActData* a) { return HasModel(a) && MotionIs(a, {30, 85}); }
bool Update22(M* m, S* slot) {
  // Lasts only as long as its sound, even if the motion goes on. A sound that never started leaves
  // handle 0 and ends the kind on its first update.
  if (slot->m_dwSoundHandle != 0 && IsSEPlaying(slot->m_dwSoundHandle) && Cond22(m, slot->m_pOwner)) return true;
  StopKeptSound(slot);
  return false;
}

bool Start23(M* m, CActData* a, S* slot) {
  slot->m_adwEffect[0] = AttachAt(m, slot, a, 184, 1);
  return true;
}
bool Update23(M* m, S* slot) { return Playing(m, slot->m_adwEffect[0]) && HasModel(slot->m_pOwner); }

bool Update24(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!HasModel(a) || !RowBit(m, a, 14)) return false;
  // The opening effect and sound wait for the first update, so they appear only if the row bit is
  // set then.
  if (slot->m_dwAge == 0) {
    S_VECTOR4 v{};
    if (W(m)->GetNodePosition(a, 1, &v)) StartAt(m, 118, v);
    ActionSound(a, a->m_nMotion >= 274 && a->m_nMotion <= 277 ? 167 : 165);
  }
  return true;
}

bool Start25(M* m, CActData* a, S* slot) {
  (void)slot;
  // Refusing the start leaves no live kind behind, so a later request can try again once the
  // budget allows.
  if (!m->MaySpawn(a, kBudgetKind25)) return false;
  const uint32_t dwType = a->m_afActionValue[1] <= -18.0f ? 98 : 97;
  S_VECTOR4 v = ActorPosition(a);
  float fWater = 0.0f;
  // The splash sits 20 above the water, or 20 above the ground where there is no water height.
  if (W(m)->GetWaterHeight(v, &fWater)) {
    v.y = fWater + 20.0f;
  } else {
    v = W(m)->PlaceOnEffectGround(v, 20.0f);
  }
  StartAt(m, dwType, v);
  m->GetBudget(kBudgetKind25)->Record();
  ActionSoundAt(a, 84, v, false);
  return true;
}
// Nothing is drawn here. Staying alive until the motion is 0 or row bit 17 is set is what holds
// back the next splash.
bool Update25(M* m, S* slot) {
  const CActData* a = slot->m_pOwner;
  return HasModel(a) && a->m_nMotion != 0 && !RowBit(m, a, 17);
}

bool Start26(M* m, CActData* a, S* slot) {
  (void)slot;
  const bool bPlayer = IsPlayerActor(a);
  // Non-players get 26, or 27 with bit 20; a player gets 33 or 34.
  ActionSound(a, (StateBit(a, 20) ? 27 : 26) + (bPlayer ? 7 : 0));
  // Non-players always show the burst. A player shows it only from manager level 4, and not when
  // bit 21 is set without bit 20.
  const bool bShown = !bPlayer || (W(m)->GetActorManagerLevel() >= 4 && (!StateBit(a, 21) || StateBit(a, 20)));
  if (bShown) StartAt(m, StateBit(a, 20) ? 168 : 163, ActorPosition(a));
  return true;
}
bool Update26(M*, S* slot) {
  const CActData* a = slot->m_pOwner;
  // Waits through ages 0 to 9 so that the voice follows the opening sound, speaks once and ends.
  // Bit 20 or 21 gives situation 9, otherwise 8.
  if (slot->m_dwAge < 10) return true;
  if (IsHumanKind(a)) {
    PlayCharacterVoice(static_cast<uint32_t>(static_cast<int32_t>(a->m_nOfficer)),
                       StateBit(a, 20) || StateBit(a, 21) ? 9 : 8, 1.0f);
  } else if (a->m_nActKind == kActKindTiger) {
    ActionSound(a, 202);
  }
  return false;
}

bool Start27(M* m, CActData* a, S* slot) {
  (void)slot;
  ActionSound(a, 231);
  S_VECTOR4 v{};
  if (W(m)->GetNodePosition(a, 1, &v)) StartPlaced(m, 108, Yawed(a, v));
  return true;
}
// Ends the slot at its first update. Its users keep no handle, so their effect plays out without
// the slot.
bool UpdateOneFrame(M*, S*) { return false; }
bool Cond27(M*, CActData* a) { return HasModel(a); }

bool Start28(M* m, CActData* a, S* slot) {
  static constexpr S_VECTOR4 kOffset{0.0f, 0.0f, -50.0f, 1.0f};
  ActionSound(a, 231);
  slot->m_adwEffect[0] = AttachAt(m, slot, a, 109, 1, &kOffset);
  return true;
}
// Ends with whichever comes first: the effect finishing, the model going or motion 5 changing.
bool Update28(M* m, S* slot) {
  return Playing(m, slot->m_adwEffect[0]) && HasModel(slot->m_pOwner) && slot->m_pOwner->m_nMotion == 5;
}

// Keeps the handle, so an update paired with this start must call StopKeptSound before it returns
// false.
template <uint32_t Sound>
bool StartKeptActionSound(M*, CActData* a, S* slot) {
  slot->m_dwSoundHandle = ActionSound(a, Sound, true);
  return true;
}
// Kinds 29 and 30 are the same code for the same two unit types; only the row bit, 10 or 11, and
// the sound differ.
template <uint32_t RowBitN>
bool CondLegs(M* m, CActData* a) {
  return HasModel(a) && (a->m_bUnitType == 68 || a->m_bUnitType == 71) && RowBit(m, a, RowBitN);
}
template <uint32_t RowBitN>
bool UpdateLegs(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!CondLegs<RowBitN>(m, a)) {
    StopKeptSound(slot);
    return false;
  }
  LegDust(m, slot);
  // The sound was started at a fixed point, so it has to be moved along with the actor on every
  // update.
  if (slot->m_dwSoundHandle != 0) {
    float v[4];
    ToSoundPoint(ActorPosition(a), v);
    MoveSE(slot->m_dwSoundHandle, v);
  }
  return true;
}

bool Cond31(M*, CActData* a) { return a->m_bUnitType == 70 && MotionIs(a, {147, 151, 155}); }
bool Update31(M* m, S* slot) {
  if (Cond31(m, slot->m_pOwner)) return true;
  StopKeptSound(slot);
  return false;
}

template <uint32_t Unit>
bool CondEngine(M*, CActData* a) {
  return a->m_bUnitType == Unit && MotionIs(a, {144, 148, 152});
}
// The engine sounds: started at an age, ended at another even while the motion runs.
template <uint32_t Unit, uint32_t SoundAge, uint32_t EndAge>
bool UpdateEngine(M* m, S* slot) {
  // Kind 32 starts its sound at age 30 and ends at 538. Both tests are for an exact age, so they
  // rely on the age passing through every frame; kinds 33 and 34 need an update at age 0 to sound
  // at all.
  if (!CondEngine<Unit>(m, slot->m_pOwner) || slot->m_dwAge == EndAge) {
    StopKeptSound(slot);
    return false;
  }
  if (slot->m_dwAge == SoundAge) slot->m_dwSoundHandle = ActionSound(slot->m_pOwner, 171, true);
  return true;
}

// The mask that draws the charge burst in its player's view only.
uint32_t PlayerViewMask(const CActData* a) {
  // The result is passed as start options. An actor of neither player gets 0, the same as an
  // ordinary start.
  if ((a->m_dwActFlags & kActFlagPlayer1) != 0) return 8;
  if ((a->m_dwActFlags & kActFlagPlayer2) != 0) return 16;
  return 0;
}
bool Start35(M* m, CActData* a, S* slot) {
  ActionSound(a, 28);
  slot->m_adwEffect[0] = StartAt(m, 133, ActorPosition(a), 1.0f, PlayerViewMask(a));
  const CGameData* pData = GetGameData();
  // Under the full shader paths the charge also flashes the bloom.
  if (pData != nullptr && pData->m_Settings.m_iReducedShaders == 0) m->StartBloomFlash();
  return true;
}
bool Start36(M* m, CActData* a, S* slot) {
  slot->m_adwEffect[0] = StartAt(m, 134, ActorPosition(a));
  return true;
}
// Shared by kinds 35 and 36. The effect isn't hung on a node, so it is moved to the owner each
// frame until it has finished; a start that got no instance ends here at once.
bool Update35(M* m, S* slot) {
  if (!Playing(m, slot->m_adwEffect[0])) return false;
  W(m)->MoveInstance(slot->m_adwEffect[0], ActorPosition(slot->m_pOwner));
  return true;
}

bool Start37(M* m, CActData* a, S* slot) {
  (void)slot;
  ActionSound(a, 178);
  S_VECTOR4 v{};
  if (W(m)->GetNodePosition(a, 4, &v)) StartPlaced(m, 276, Yawed(a, v));
  return true;
}

bool Start38(M* m, CActData* a, S* slot) {
  slot->m_adwEffect[0] = AttachAt(m, slot, a, 110, 1);
  m->StartActorScreenShot(a, 45, 60, 12.0f);
  return true;
}
// The player test comes first, so the counter is only read for a real player index.
bool Cond38(M* m, CActData* a) { return IsPlayerActor(a) && m->GetFallCounter(PlayerOf(a)) > 30; }
bool Update38(M* m, S* slot) { return Cond38(m, slot->m_pOwner); }

bool Cond39(M* m, CActData* a) { return HasModel(a) && !W(m)->IsEffectExemptActor(a) && a->m_nMotion == 6; }
bool Update39(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!Cond39(m, a)) return false;
  // In each 60 frames the effect is attached at 0 and faded at 20, and the last 40 stay empty. The
  // source may be cleared only after Fade, which needs it to choose detaching.
  if (slot->m_dwAge % 60 == 0) {
    static constexpr S_VECTOR4 kOffset{0.0f, -20.0f, 50.0f, 1.0f};
    slot->m_adwEffect[0] = AttachAt(m, slot, a, 114, 1, &kOffset);
  } else if (slot->m_dwAge % 60 == 20) {
    Fade(m, slot, &slot->m_adwEffect[0]);
    slot->m_pAttachSource = nullptr;
  }
  return true;
}

bool Update40(M* m, S* slot) {
  const CActData* a = slot->m_pOwner;
  // OnSpecialState starts this kind for mode 0. It ends when the timer runs out or the mode
  // changes.
  if (!HasModel(a) || !TimerA(a) || a->m_nSpecialMode != 0) return false;
  ArmCycle(m, slot, 115, kArms);
  return true;
}
bool Cond41(M*, CActData* a) { return HasModel(a) && TimerB(a); }
bool Update41(M* m, S* slot) {
  if (!Cond41(m, slot->m_pOwner)) return false;
  // On for 20 frames of every 30, the same rhythm as kind 10.
  Pulse(m, slot, 284, 20, 30, 50.0f);
  return true;
}
bool Cond42(M*, CActData* a) { return HasModel(a) && TimerC(a); }
bool Update42(M* m, S* slot) {
  if (!Cond42(m, slot->m_pOwner)) return false;
  ArmCycle(m, slot, 285, kArmsBack);
  return true;
}

// The special state's lasting glows: mode, the skill (none: -1) and the follow distance.
template <uint32_t Type>
bool StartBodyPoint(M* m, CActData* a, S* slot) {
  return StartAtBodyPoint(m, a, slot, Type);
}
// A Skill of -1 drops the skill test. A negative Pull sets the glow behind the body as the camera
// sees it, a positive one in front. Losing the skill ends the glow even while the timer runs.
template <uint32_t Mode, int32_t Skill, int32_t Pull>
bool UpdateSpecialGlow(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!HasModel(a) || !TimerA(a) || a->m_nSpecialMode != Mode) return false;
  if (Skill >= 0 && !a->HasSkill(static_cast<uint32_t>(Skill))) return false;
  FollowBodyPoint(m, slot, static_cast<float>(Pull));
  return true;
}

template <uint32_t Character>
bool CondCharacter(M* m, CActData* a) {
  return HasModel(a) && W(m)->GetCharacterNumber(a) == Character;
}
bool Update48(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!CondCharacter<47>(m, a)) return false;
  // Waits until frame 60 of the motion, shows its effect once and ends; a change of character
  // before that ends it without the effect.
  if (a->m_fMotionFrame < 60.0f) return true;
  StartAt(m, 264, ActorPosition(a));
  return false;
}
bool Update49(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  // A player's actor asks for the screen shot at once and ends. Others do nothing but keep the
  // slot while the character number matches.
  if (IsPlayerActor(a)) {
    m->StartActorScreenShot(a, 70, 85, 20.0f);
    return false;
  }
  return CondCharacter<12>(m, a);
}
bool Update50(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!CondCharacter<1>(m, a)) return false;
  // A non-player never gets past this line, so its slot just lasts while the character matches. A
  // player waits for motion frame 65.
  if (!IsPlayerActor(a) || a->m_fMotionFrame < 65.0f) return true;
  m->StartActorScreenShot(a, 120, 135, 20.0f);
  return false;
}

bool Update51(M* m, S* slot) {
  const CActData* a = slot->m_pOwner;
  // The age limit equals the duration given to the outline, so it completes one pass at most. At
  // 60 frames a segment takes about 6.7, with a burst every 3.
  if (!HasModel(a) || !MotionIs(a, {12, 364, 365, 367, 370, 371, 372}) || slot->m_dwAge >= 60) {
    StopKeptSound(slot);
    return false;
  }
  OutlineRun(m, slot, 138, 60);
  return true;
}
bool Update52(M* m, S* slot) {
  OutlineRun(m, slot, 165, 60);
  StopKeptSound(slot);
  return false;
}
bool Start53(M* m, CActData* a, S* slot) { return StartKeptSound57(m, a, slot, false); }
bool Update53(M* m, S* slot) {
  const CActData* a = slot->m_pOwner;
  // The limit of 60 frames falls inside the outline's 100-frame cycle, so the two points stop in
  // the sixth of their nine segments.
  if (!HasModel(a) || !RowBit(m, a, 2) || StateBit(a, 23) || slot->m_dwAge >= 60) {
    StopKeptSound(slot);
    return false;
  }
  DoubleOutline(m, slot, 165);
  return true;
}

bool Cond54(M*, CActData* a) { return HasModel(a) && a->m_nActKind == 5 && !FourthTimer(a); }
bool Update54(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!HasModel(a) || a->m_nActKind != 5) return false;
  // Hands over to kind 55 once the raised speed begins. The two need opposite timer states, so
  // they don't glow against each other.
  if (FourthTimer(a)) {
    m->Start(55, a);
    return false;
  }
  if (slot->m_dwAge == 0) {
    StartAtBodyPoint(m, a, slot, 120);
  } else {
    FollowBodyPoint(m, slot, 50.0f);
  }
  // Set again on every frame; kind 55 sets it to 0 in the same way, so the kind that updates
  // decides the glow.
  W(m)->SetModelGlow(a, 0.5f);
  return true;
}
bool Update55(M* m, S* slot) {
  CActData* a = slot->m_pOwner;
  if (!HasModel(a) || a->m_nActKind != 5 || !FourthTimer(a)) return false;
  // The opening burst, 150 above the owner, and its sound belong to the first update, whether kind
  // 54 or another caller started this kind.
  if (slot->m_dwAge == 0) {
    const S_VECTOR4 v = ActorPosition(a);
    StartAt(m, 290, {v.x, v.y + 150.0f, v.z, 1.0f});
    ActionSound(a, 20);
  }
  if (slot->m_dwAge % 10 == 0) {
    S_VECTOR4 v{};
    if (W(m)->GetNodePosition(a, 20, &v)) {
      // A random direction (three draws) and distance (a fourth) within 5.
      const auto Unit = [] { return static_cast<float>(DrawRandom()) * 2.0f / 65536.0f - 1.0f; };
      const float fZ = Unit();
      const float fY = Unit();
      const float fX = Unit();
      const float fDistance = static_cast<float>(DrawRandom()) * 5.0f / 65536.0f;
      const float fLength = std::sqrt(fX * fX + fY * fY + fZ * fZ);
      // Dividing by the length makes the drawn vector a unit direction before the distance is
      // applied. If all three draws give 0 the spark stays at the node.
      if (fLength > 0.0f) v = {v.x + fX * fDistance / fLength, v.y + fY * fDistance / fLength,
                               v.z + fZ * fDistance / fLength, 1.0f};
      W(m)->PlayEffect(121, v);
    }
  }
  W(m)->SetModelGlow(a, 0.0f);
  return true;
}

constexpr auto kTrue = ActionEffectCallback_ReturnTrue;
constexpr auto kSound57 = ActionEffectCallback_StartSound57;

// Every kind's operations; a kind without a start never starts.
constinit const S_ACTION_EFFECT_KIND kKinds[kActionEffectKindCount] = {
    /* 0 */ {kTrue, Update0, nullptr},
    /* 1 */ {Start1, Update1, nullptr},
    /* 2 */ {kSound57, Update2, Cond2},
    /* 3 */ {Start3, Update3, Cond3},
    /* 4 */ {kTrue, Update4, Cond4},
    /* 5 */ {kTrue, Update5, Cond5},
    /* 6 */ {nullptr, nullptr, nullptr},
    /* 7 */ {Start7, Update7, Cond7},
    /* 8 */ {Start8, Update8, Cond8},
    /* 9 */ {Start9, Update9, Cond9},
    /* 10 */ {kTrue, Update10, nullptr},
    /* 11 */ {Start11, UpdateAuraKind<11>, nullptr},
    /* 12 */ {Start12, UpdateAuraKind<12>, nullptr},
    /* 13 */ {Start13, Update13, nullptr},
    /* 14 */ {kTrue, Update14, nullptr},
    /* 15 */ {Start15, Update15, nullptr},
    /* 16 */ {Start16, Update16, nullptr},
    /* 17 */ {Start17<179>, Update17, nullptr},
    /* 18 */ {Start17<180>, Update17, nullptr},
    /* 19 */ {kSound57, Update19, Cond19},
    /* 20 */ {StartAttachSource, Update20, Cond20},
    /* 21 */ {StartAttachSource, Update21, Cond21},
    /* 22 */ {Start22, Update22, Cond22},
    /* 23 */ {Start23, Update23, nullptr},
    /* 24 */ {kTrue, Update24, nullptr},
    /* 25 */ {Start25, Update25, nullptr},
    /* 26 */ {Start26, Update26, nullptr},
    /* 27 */ {Start27, UpdateOneFrame, Cond27},
    /* 28 */ {Start28, Update28, nullptr},
    /* 29 */ {StartKeptActionSound<176>, UpdateLegs<10>, CondLegs<10>},
    /* 30 */ {StartKeptActionSound<177>, UpdateLegs<11>, CondLegs<11>},
    /* 31 */ {StartKeptActionSound<181>, Update31, Cond31},
    /* 32 */ {kTrue, UpdateEngine<67, 30, 538>, CondEngine<67>},
    /* 33 */ {kTrue, UpdateEngine<69, 0, 481>, CondEngine<69>},
    /* 34 */ {kTrue, UpdateEngine<70, 0, 210>, CondEngine<70>},
    /* 35 */ {Start35, Update35, nullptr},
    /* 36 */ {Start36, Update35, nullptr},
    /* 37 */ {Start37, UpdateOneFrame, nullptr},
    /* 38 */ {Start38, Update38, Cond38},
    /* 39 */ {kTrue, Update39, Cond39},
    /* 40 */ {kTrue, Update40, nullptr},
    /* 41 */ {kTrue, Update41, Cond41},
    /* 42 */ {kTrue, Update42, Cond42},
    /* 43 */ {StartBodyPoint<278>, UpdateSpecialGlow<0, 24, -30>, nullptr},
    /* 44 */ {StartBodyPoint<279>, UpdateSpecialGlow<0, 25, -30>, nullptr},
    /* 45 */ {StartBodyPoint<281>, UpdateSpecialGlow<1, -1, 50>, nullptr},
    /* 46 */ {StartBodyPoint<282>, UpdateSpecialGlow<1, 29, -30>, nullptr},
    /* 47 */ {StartBodyPoint<283>, UpdateSpecialGlow<1, 30, -30>, nullptr},
    /* 48 */ {kTrue, Update48, CondCharacter<47>},
    /* 49 */ {kTrue, Update49, CondCharacter<12>},
    /* 50 */ {kTrue, Update50, CondCharacter<1>},
    /* 51 */ {kSound57, Update51, nullptr},
    /* 52 */ {kSound57, Update52, nullptr},
    /* 53 */ {Start53, Update53, nullptr},
    /* 54 */ {kTrue, Update54, Cond54},
    /* 55 */ {kTrue, Update55, nullptr},
};

}  // namespace

// The index is the kind number that callers pass to Start, and templates such as
// UpdateAuraKind<11> repeat it, so entries must not be moved. An entry holds the start, the update
// and the motion-change condition; a null condition marks a kind that a motion change doesn't
// start.
const S_ACTION_EFFECT_KIND* GetActionEffectKinds() { return kKinds; }

}  // namespace Effect
