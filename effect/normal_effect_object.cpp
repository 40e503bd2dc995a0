/*
 * Plays one engine effect object for a given effect type: it starts, attaches, tints, advances,
 * submits and stops it. With the hub on channels, Update and Submit hand the object to its channel
 * and set the posted flag; otherwise they advance it directly and add it to the system's current
 * display list. While the posted flag is set, starts, stops, attachments and changes of place,
 * scale or colour go to the operate manager's queue instead of touching the object. Create has to
 * succeed before a start has any effect. A stop or detach that lets the effect finish only sets
 * flags, which Update acts on once the object no longer plays.
 */
#include "effect/normal_effect_object.h"

#include <cmath>
#include <numbers>

#include "battle/core/game_mode_state.h"
#include "effect/effect_geometry.h"
#include "effect/effect_hub.h"
#include "effect/effect_object_ops.h"
#include "effect/effect_operate_manager.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/scene/channels/effect_channel.h"
#include "engine/system/dx9_system.h"

namespace Effect {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Below this normal height the ground counts as a slope.
constexpr float kFlatNormalY = 0.996f;
// The greatest tilt a ground-aligned start takes.
constexpr float kMaxTilt = kPi / 6.0f;
// The types that still play while the battle's time is stopped.
constexpr uint32_t kFirstTimeStopType = 166;
// Inclusive: Update lets types 166, 167 and 168 advance during a time stop.
constexpr uint32_t kLastTimeStopType = 168;
// Past this type nothing is drawn once the battle is over.
constexpr uint32_t kLastBattleOverType = 58;

constexpr S_VECTOR4 kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// The translation is the fourth row, elements 12 to 15, matching the matrix AlignToGround builds.
S_VECTOR4 Translation(const S_MATRIX44& m) { return {m.m[12], m.m[13], m.m[14], m.m[15]}; }

// Null without a hub, in which case the callers drop the operation they wanted to queue.
CEffectOperateManager* Operate() {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr ? pHub->GetOperateManager() : nullptr;
}

// Without a hub the options read 0, so a type counts as neither tinted nor ground-aligned.
uint32_t TypeOptions(uint32_t dwType) {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr ? pHub->GetTables().GetTypeOptions(dwType) : 0;
}

bool HubOnChannels() {
  CEffectHub* pHub = GetEffectHub();
  return pHub != nullptr && (pHub->GetFlags() & kEffectHubChannels) != 0;
}

// Into (-pi, pi].
float Wrap(float fAngle) {
  // Corrects by one turn at most, so the input has to lie in (-3 pi, 3 pi]. For example 1.5 pi
  // becomes -0.5 pi, and -pi itself becomes pi.
  if (fAngle > kPi) return fAngle - 2.0f * kPi;
  if (fAngle <= -kPi) return fAngle + 2.0f * kPi;
  return fAngle;
}

}  // namespace

// Gives back the reference on the data that Create took.
CNormalEffectObject::~CNormalEffectObject() {
  if (m_pData != nullptr) zeb2::CDX9System::ReleaseResource(m_pData);
}

// The new object is built before anything held is released, so a failed call leaves the previous
// object, data and type as they were. On success the flags, options, owner and channel start
// empty; the channel has to be set again before the object can be posted.
bool CNormalEffectObject::Create(uint32_t dwType, zeb2::CEffectData* pData, zeb2::CDX9TexContext* pTextureSet) {
  if (dwType >= kEffectTypeCount || pData == nullptr) return false;
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return false;
  zeb2::CEffectObject* pObject = CreateEffectObject(pHub->GetEffectSystem(), pHub->GetInstanceHeap(), pData, pTextureSet);
  if (pObject == nullptr) return false;
  // Disabled until one of the starts enables it.
  SetEffectObjectEnabled(pObject, false);
  if (m_pObject != nullptr) zeb2::CDX9System::ReleaseResource(m_pObject);
  m_pObject = pObject;
  // The new reference is taken before the old one is released, so passing the data already held
  // can't drop its last reference in between.
  zeb2::CDX9System::AddRefResource(pData);
  if (m_pData != nullptr) zeb2::CDX9System::ReleaseResource(m_pData);
  m_pData = pData;
  m_dwFlags = 0;
  m_dwOptions = 0;
  m_pOwner = nullptr;
  m_pChannel = nullptr;
  m_dwType = dwType;
  return true;
}

// First settles an effect that has ended, then advances it by the time step. The result is true on
// every path, even without an object.
bool CNormalEffectObject::Update(float fTimeStep) {
  if (m_pObject == nullptr) return true;
  // A posted object is in the channel's hands, so its end is looked at only when the flag is
  // clear.
  if ((m_dwFlags & kNormalEffectPosted) == 0 && !IsEffectObjectPlaying(m_pObject)) {
    // Completes Stop with bLetFinish: the containers stay active until the last of the effect has
    // played, and are switched off here.
    if ((m_dwFlags & kNormalEffectInactiveWhenDone) != 0) {
      m_pObject->SetAllActive(false);
      m_dwFlags &= ~kNormalEffectInactiveWhenDone;
    }
    // Completes Detach with bLetFinish: the effect keeps following its owner's node until it ends,
    // and only then is the owner forgotten.
    if ((m_dwFlags & kNormalEffectDetachWhenDone) != 0) {
      DetachEffectObject(m_pObject);
      m_dwFlags &= ~kNormalEffectDetachWhenDone;
      m_pOwner = nullptr;
    }
    m_dwFlags &= ~kNormalEffectRunning;
    SetEffectObjectEnabled(m_pObject, false);
  }
  const bool bFrozen = GetGameModeState().TestFlags(kGameModeFlagTimeStop);
  // In a time stop the other types are not advanced, so they hold their current state and go on
  // from it afterwards.
  if (!bFrozen || (m_dwType >= kFirstTimeStopType && m_dwType <= kLastTimeStopType)) {
    if (HubOnChannels()) {
      if (m_pChannel != nullptr) {
        m_pChannel->PostUpdate(m_pObject, fTimeStep, 1);
        // From here on, calls such as Start or SetColour are queued until the flag is cleared.
        m_dwFlags |= kNormalEffectPosted;
      }
    } else {
      AdvanceEffectObject(m_pObject, fTimeStep);
    }
  }
  return true;
}

// Decides whether the object is submitted for this view, and uses up the skip flag while doing so,
// so call it once per submission. With the battle over, type 58 still passes and type 59 is
// refused.
bool CNormalEffectObject::TakeSubmitTurn(uint32_t dwView) {
  if (m_dwType > kLastBattleOverType && GetGameModeState().TestFlags(kGameModeFlagBattleOver)) return false;
  // The flag costs exactly one submission. It is tested before the view options, so a view that
  // would not have drawn the effect uses it up too, while a refusal for the battle's end leaves it
  // set.
  if ((m_dwFlags & kNormalEffectSkipSubmit) != 0) {
    m_dwFlags &= ~kNormalEffectSkipSubmit;
    return false;
  }
  if ((m_dwOptions & kEffectOptionView0Only) != 0 && dwView != 0) return false;
  if ((m_dwOptions & kEffectOptionView1Only) != 0 && dwView != 1) return false;
  return true;
}

void CNormalEffectObject::Submit(uint32_t dwView) {
  if (m_pObject == nullptr || !TakeSubmitTurn(dwView)) return;
  // On channels the object is posted without the view; the view has counted only in
  // TakeSubmitTurn.
  if (HubOnChannels()) {
    if (m_pChannel != nullptr) {
      m_pChannel->PostObject(m_pObject);
      m_dwFlags |= kNormalEffectPosted;
    }
    return;
  }
  CEffectHub* pHub = GetEffectHub();
  zeb2::CEffectSystem* pSystem = pHub != nullptr ? pHub->GetEffectSystem() : nullptr;
  zeb2::CDX9EffectDisplayList* pList = pSystem != nullptr ? pSystem->GetCurrentList() : nullptr;
  if (pList != nullptr) zeb2::CEffectObject::Submit(pList, m_pObject);
}

// Restarts the effect from its beginning at a point. The options are stored first because
// AlignToGround reads them, and the object is activated and enabled last, once its place, scale
// and colour are set.
void CNormalEffectObject::Start(const S_VECTOR4& vPosition, float fScale, uint32_t dwOptions) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) pOperate->QueueStart(this, vPosition, fScale, dwOptions);
    return;
  }
  if (m_pObject == nullptr) return;
  m_dwOptions = dwOptions;
  RewindEffectObject(m_pObject);
  SetEffectObjectTranslation(m_pObject, vPosition);
  SetEffectObjectFloat3(m_pObject, fScale);
  // Follows the translation because, for a ground-aligned type, it rewrites the first container's
  // local matrix, position included.
  AlignToGround(vPosition);
  // White times the stage tint is the tint itself, so a tinted type starts in the stage's colour
  // and the others in plain white.
  SetColour(kWhite);
  m_pObject->SetAllActive(true);
  SetEffectObjectEnabled(m_pObject, true);
}

// The same sequence as Start with a full matrix; only the matrix's translation is passed on to the
// ground alignment.
void CNormalEffectObject::StartWithMatrix(const S_MATRIX44& mMatrix, float fScale, uint32_t dwOptions) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) pOperate->QueueStartWithMatrix(this, mMatrix, fScale, dwOptions);
    return;
  }
  if (m_pObject == nullptr) return;
  m_dwOptions = dwOptions;
  RewindEffectObject(m_pObject);
  SetEffectObjectMatrix(m_pObject, mMatrix);
  SetEffectObjectFloat3(m_pObject, fScale);
  AlignToGround(Translation(mMatrix));
  SetColour(kWhite);
  m_pObject->SetAllActive(true);
  SetEffectObjectEnabled(m_pObject, true);
}

// With bLetFinish the object is told to stop but stays enabled, and Update switches it off when it
// has played out. Otherwise it is switched off at once.
void CNormalEffectObject::Stop(bool bLetFinish) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) pOperate->QueueStop(this, bLetFinish);
    return;
  }
  if (m_pObject == nullptr) return;
  if (bLetFinish) {
    StopEffectObject(m_pObject);
    m_dwFlags |= kNormalEffectInactiveWhenDone;
  } else {
    m_pObject->SetAllActive(false);
    m_dwFlags &= ~kNormalEffectRunning;
    SetEffectObjectEnabled(m_pObject, false);
  }
}

// Paired with EndOutsideSpawns round the emitter calls. Both do nothing without a hub, and the
// callers have checked the object beforehand.
void CNormalEffectObject::BeginOutsideSpawns() {
  if (CEffectHub* pHub = GetEffectHub()) pHub->BeginOutsideSpawns(m_pObject);
}

void CNormalEffectObject::EndOutsideSpawns() {
  if (CEffectHub* pHub = GetEffectHub()) pHub->EndOutsideSpawns(m_pObject, m_dwType);
}

// Starts the effect through an emitter value and one or two points. Unlike Start it neither
// rewinds the object nor sets a scale.
void CNormalEffectObject::StartAtEmitter(uint32_t dwValue, const S_VECTOR4& vPoint, const S_VECTOR4* pSecond,
                                         uint32_t dwOptions) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) {
      pOperate->QueueStartAtEmitter(this, dwValue, vPoint, pSecond, dwOptions);
    }
    return;
  }
  if (m_pObject == nullptr) return;
  m_dwOptions = dwOptions;
  BeginOutsideSpawns();
  if (pSecond != nullptr) {
    SetEffectObjectParam5(m_pObject, dwValue, &vPoint, pSecond);
  } else {
    SetEffectObjectParam1(m_pObject, dwValue, &vPoint);
  }
  EndOutsideSpawns();
  // Sent after the outside-spawn bracket is closed, in the same order as in StartAtEmitterMatrix.
  SendEffectObjectPairCommands(m_pObject);
  AlignToGround(vPoint);
  SetColour(kWhite);
  m_pObject->SetAllActive(true);
  SetEffectObjectEnabled(m_pObject, true);
}

// The matrix form of StartAtEmitter: a second matrix selects the two-matrix call, and the ground
// alignment takes the first matrix's translation.
void CNormalEffectObject::StartAtEmitterMatrix(uint32_t dwValue, const S_MATRIX44& mMatrix,
                                               const S_MATRIX44* pSecond, uint32_t dwOptions) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) {
      pOperate->QueueStartAtEmitterMatrix(this, dwValue, mMatrix, pSecond, dwOptions);
    }
    return;
  }
  if (m_pObject == nullptr) return;
  m_dwOptions = dwOptions;
  BeginOutsideSpawns();
  if (pSecond != nullptr) {
    SetEffectObjectParam10(m_pObject, dwValue, &mMatrix, pSecond);
  } else {
    SetEffectObjectParam2(m_pObject, dwValue, &mMatrix);
  }
  EndOutsideSpawns();
  SendEffectObjectPairCommands(m_pObject);
  AlignToGround(Translation(mMatrix));
  SetColour(kWhite);
  m_pObject->SetAllActive(true);
  SetEffectObjectEnabled(m_pObject, true);
}

namespace {

// All containers get the same owner and node, so the whole effect follows one node.
void SetParents(zeb2::CEffectObject* pObject, zeb2::IModelAttachment* pOwner, uint32_t dwNode) {
  const uint32_t n = pObject->GetContainerCount();
  for (uint32_t i = 0; i < n; ++i) pObject->GetContainer(i)->SetParent(pOwner, dwNode);
}

// Whether the first container already runs (enabled by a start and not yet stopped).
bool FirstContainerRuns(zeb2::CEffectObject* pObject) {
  // An object without a first container counts as not running, so attaching it goes through a
  // start.
  const zeb2::CEffectContainer* pFirst = pObject->GetContainer(0);
  return pFirst != nullptr && pFirst->IsEnabled();
}

}  // namespace

// Always moves the containers to the given node, but starts the effect only if it isn't running.
// Repeated calls can therefore change the node without restarting it, and the local point, scale
// and options are then ignored.
void CNormalEffectObject::AttachToNode(zeb2::IModelAttachment* pOwner, uint32_t dwNode, const S_VECTOR4* pLocal,
                                       float fScale, uint32_t dwOptions) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) {
      pOperate->QueueAttachToNode(this, pOwner, dwNode, pLocal, fScale, dwOptions);
    }
    return;
  }
  if (m_pObject == nullptr) return;
  SetParents(m_pObject, pOwner, dwNode);
  if (!FirstContainerRuns(m_pObject)) {
    // Without a local point the effect sits at the node's origin.
    Start(pLocal != nullptr ? *pLocal : S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f}, fScale, dwOptions);
  }
  // Reset looks at the owner to choose between detaching the object and merely deactivating it.
  m_pOwner = pOwner;
}

// Follows the rule of AttachToNode: a running effect only changes its parent, and the local
// matrix, scale and options count only when this call starts it.
void CNormalEffectObject::AttachToNodeWithMatrix(zeb2::IModelAttachment* pOwner, uint32_t dwNode,
                                                 const S_MATRIX44& mLocal, float fScale, uint32_t dwOptions) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) {
      pOperate->QueueAttachToNodeWithMatrix(this, pOwner, dwNode, mLocal, fScale, dwOptions);
    }
    return;
  }
  if (m_pObject == nullptr) return;
  SetParents(m_pObject, pOwner, dwNode);
  if (!FirstContainerRuns(m_pObject)) StartWithMatrix(mLocal, fScale, dwOptions);
  m_pOwner = pOwner;
}

// With bLetFinish the owner is kept until Update sees the effect end, so the node has to stay
// valid that long. Otherwise the object is detached and the owner forgotten at once.
void CNormalEffectObject::Detach(bool bLetFinish) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) pOperate->QueueDetach(this, bLetFinish);
    return;
  }
  if (m_pObject == nullptr) return;
  if (bLetFinish) {
    StopEffectObject(m_pObject);
    m_dwFlags |= kNormalEffectInactiveWhenDone | kNormalEffectDetachWhenDone;
  } else {
    DetachEffectObject(m_pObject);
    m_dwFlags &= ~kNormalEffectRunning;
    m_pOwner = nullptr;
  }
}

// Moves the object without aligning it again, so a tilt taken at the start is not recalculated for
// the new ground.
void CNormalEffectObject::SetTranslation(const S_VECTOR4& vPosition) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) pOperate->QueueSetTranslation(this, vPosition);
    return;
  }
  SetEffectObjectTranslation(m_pObject, vPosition);
}

void CNormalEffectObject::SetMatrix(const S_MATRIX44& mMatrix) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) pOperate->QueueSetMatrix(this, mMatrix);
    return;
  }
  SetEffectObjectMatrix(m_pObject, mMatrix);
}

void CNormalEffectObject::SetScale(float fScale) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) pOperate->QueueSetScale(this, fScale);
    return;
  }
  SetEffectObjectFloat3(m_pObject, fScale);
}

// The colour passes through TintedColour, so it shows only on stage-tinted types; x, y, z and w
// then go to the object's floats 9 to 12.
void CNormalEffectObject::SetColour(const S_VECTOR4& vColour) {
  if ((m_dwFlags & kNormalEffectPosted) != 0) {
    if (CEffectOperateManager* pOperate = Operate()) pOperate->QueueSetColour(this, vColour);
    return;
  }
  const S_VECTOR4 c = TintedColour(vColour);
  SetEffectObjectFloat9(m_pObject, c.x);
  SetEffectObjectFloat10(m_pObject, c.y);
  SetEffectObjectFloat11(m_pObject, c.z);
  SetEffectObjectFloat12(m_pObject, c.w);
}

// For a stage-tinted type each component is multiplied: a tint of 0.5 and a colour of 0.8 give
// 0.4. For other types the given colour is ignored and white returned.
S_VECTOR4 CNormalEffectObject::TintedColour(const S_VECTOR4& vColour) const {
  if ((TypeOptions(m_dwType) & kEffectTypeStageTinted) == 0) return kWhite;
  const S_VECTOR4 tint = GetStageTint();
  return {tint.x * vColour.x, tint.y * vColour.y, tint.z * vColour.z, tint.w * vColour.w};
}

// Tilts the first container of a ground-aligned type to the slope below it. With a normal of
// (0.707, 0.707, 0), a is 45 degrees, cut to 30, and b is 90 degrees. The matrix's second row, its
// up axis, becomes (0.5, 0.866, 0), leaning the way the normal leans.
void CNormalEffectObject::AlignToGround(const S_VECTOR4& vPosition) {
  if ((m_dwFlags & kNormalEffectPosted) != 0 || m_pObject == nullptr) return;
  if ((TypeOptions(m_dwType) & kEffectTypeGroundAligned) == 0) return;
  zeb2::CEffectContainer* pFirst = m_pObject->GetContainer(0);
  if (pFirst == nullptr) return;
  float a = 0.0f;
  float b = 0.0f;
  float fHeight = 0.0f;
  S_VECTOR4 n = {0.0f, 1.0f, 0.0f, 0.0f};
  // With the no-align option, or where no ground is found, both angles stay 0 and an upright
  // matrix is still written. Only the normal is used: the height found doesn't move the effect.
  if ((m_dwOptions & kEffectOptionNoGroundAlign) == 0 && GetEffectGroundHeight(vPosition, &fHeight, &n, false)) {
    // A zero or broken normal gives no direction to tilt to.
    const float fHorizontal = Sqrtf(n.x * n.x + n.z * n.z);
    const bool bUsable = std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) &&
                         (fHorizontal > 0.0f || n.y != 0.0f);
    // For a unit normal 0.996 is a slope of about 5 degrees; flatter ground leaves the effect
    // upright.
    if (bUsable && n.y < kFlatNormalY) {
      a = Wrap(kPi / 2.0f - Atan2f(n.y, fHorizontal));
      b = Wrap(Atan2f(n.x, n.z));
      if (a > kMaxTilt) a = kMaxTilt;
      if (a < -kMaxTilt) a = -kMaxTilt;
    }
  }
  const float sa = Sinf(a);
  const float ca = Cosf(a);
  const float sb = Sinf(b);
  const float cb = Cosf(b);
  // A tilt by a about x, then a turn by b about y, for row vectors. The position's w becomes the
  // last element, so a point needs w 1.
  const S_MATRIX44 m = {{cb, 0.0f, -sb, 0.0f,                //
                         sb * sa, ca, cb * sa, 0.0f,         //
                         sb * ca, -sa, cb * ca, 0.0f,        //
                         vPosition.x, vPosition.y, vPosition.z, vPosition.w}};
  pFirst->SetLocalMatrix(m);
}

// Returns the object to an idle state for its next use, keeping its type, data and engine object.
// While posted it does nothing and is not queued, so the caller has to repeat it later.
void CNormalEffectObject::Reset() {
  if ((m_dwFlags & kNormalEffectPosted) != 0) return;
  if (m_pOwner != nullptr) {
    if (m_pObject != nullptr) DetachEffectObject(m_pObject);
    m_dwFlags &= ~kNormalEffectRunning;
    m_pOwner = nullptr;
  } else {
    if (m_pObject != nullptr) m_pObject->SetAllActive(false);
    m_dwFlags &= ~kNormalEffectRunning;
    SetEffectObjectEnabled(m_pObject, false);
  }
  // Also drops a pending finish or detach, which would otherwise act on the next effect played.
  m_dwFlags = 0;
  m_dwOptions = 0;
  // On channels, Update and Submit post nothing until a channel is set again.
  m_pChannel = nullptr;
  RewindEffectObject(m_pObject);
}

}  // namespace Effect
