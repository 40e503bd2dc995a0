/*
 * Supplies the default behaviour of the base, motion and character layers of an actor. Most
 * functions are static and take the actor as an argument, and m_pOps selects the table of the
 * layer in force; constructors and destroy functions set it. A reset runs from the base fields
 * through the motion fields to the character fields and ends with the speed limit. Moving carries
 * an actor along with the ship or boat named in m_bShipSlot, and display flags, motion speed and
 * pause are passed on to both weapons.
 */
#include "actor/core/act_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "actor/core/act_gauges.h"
#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/unit_motion_data.h"
#include "engine/system/math_helpers.h"
#include "stage/managers/stage_ship_base.h"
#include "stage/managers/stage_ship_manager.h"
#include "engine/system/yaw_wrap.h"

namespace {
// The shared empty skill set a reset actor points at.
constexpr uint8_t kNoSkills[16] = {};

void SetVector(float (&v)[4], float fX, float fY, float fZ, float fW) {
  v[0] = fX;
  v[1] = fY;
  v[2] = fZ;
  v[3] = fW;
}
}  // namespace

float WrapActAngle(float fAngle) { return WrapYaw(fAngle); }

// --- CActBase ---------------------------------------------------------------------------------

CActBase::CActBase() : m_pOps(&g_ActBaseOps) {}

// Puts the base table back, so that calls through m_pOps after this no longer reach a higher
// layer.
void CActBase::BaseDestroy(CActBase* pActor) { pActor->m_pOps = &g_ActBaseOps; }

void CActBase::BaseReset(CActBase* pActor) {
  pActor->m_dwReserved = 0;
  pActor->m_abDisplayFlag[0] = 0;
  pActor->m_abDisplayFlag[1] = 0;
  pActor->m_bUnitType = kTypeNone;
  pActor->m_bUnitClass = kTypeNone;
  pActor->m_bTypeC = kTypeNone;
  pActor->m_bTypeD = kTypeNone;
  SetVector(pActor->m_vPos, 0.0f, 0.0f, 0.0f, 1.0f);
  pActor->m_fPitch = 0.0f;
  pActor->m_fYaw = 0.0f;
  pActor->m_fRoll = 0.0f;
  pActor->m_fRotSpare = 0.0f;
  pActor->m_pModelObj = nullptr;
  // A negative number means no officer; the combat code tests for this before it indexes officer
  // entries.
  pActor->m_nOfficer = -1;
  pActor->m_bActive = 0;
  pActor->m_pModelData = nullptr;
  // The manager bits stay; the index becomes "none".
  pActor->m_bShipSlot = static_cast<uint8_t>(pActor->m_bShipSlot | kShipSlotNone);
  pActor->m_fScale = 1.0f;
}

void CActBase::BaseActivate(CActBase* pActor) {
  // The reset has to come first: BaseReset clears m_bActive, so the other order would leave the
  // actor inactive.
  pActor->Reset();
  pActor->m_bActive = 1;
}

// Only the flag changes; position, model and officer number stay until the next reset.
void CActBase::BaseDeactivate(CActBase* pActor) { pActor->m_bActive = 0; }

void CActBase::BaseWriteMotionCommands(CActBase*, zeb2::CModelCommandWriter*, uint32_t) {}

// Gives the place a point on the carrying vessel moves to and the yaw the vessel turns by. On
// false, vOut holds the unchanged point and the yaw change is 0, so the outputs are usable either
// way.
bool CActBase::GetPositionOnShip(const float (&vPoint)[4], float (&vOut)[4], float* pfYawChange) const {
  // vOut is a reference to an array, so sizeof gives the full four floats and not the size of a
  // pointer.
  std::memcpy(vOut, vPoint, sizeof(vOut));
  *pfYawChange = 0.0f;
  const uint8_t byIndex = CarrierIndex(m_bShipSlot);
  if (byIndex == kShipSlotNone) return false;
  const S_VECTOR4 vIn = {vPoint[0], vPoint[1], vPoint[2], vPoint[3]};
  S_VECTOR4 vPosition{};
  S_VECTOR4 vAngles{};
  // The vessel's turn of this frame (its angular rate).
  S_VECTOR4 vTurn{};
  // The index counts within the kind's own manager: index 2 names one vessel among the ships and
  // another among the boats.
  switch (CarrierKind(m_bShipSlot)) {
    case kCarrierKindShip: {
      const CStageShipManager* pShips = CStageShipManager::Get();
      const CShip* pShip = pShips != nullptr ? pShips->GetShip(byIndex) : nullptr;
      // A slot whose ship cannot be found carries nothing, and the point stays where it was.
      if (pShip == nullptr) return false;
      pShip->TransformCarriedPoint(vIn, &vPosition, &vAngles);
      S_VECTOR4 vVelocity{};
      // Without motion data the point is still carried, just without a turn. The velocity is
      // fetched because the call fills both values; only the turn is used.
      if (!pShips->GetShipMotion(byIndex, &vVelocity, &vTurn)) vTurn = {};
      break;
    }
    case kCarrierKindBoat: {
      const CStageBoatManager* pBoats = CStageBoatManager::Get();
      // The position comes first and its failure ends the call, while a failure of the motion
      // query below only zeroes the turn.
      if (pBoats == nullptr || !pBoats->TransformCarriedPoint(byIndex, vIn, &vPosition, &vAngles)) return false;
      S_VECTOR4 vVelocity{};
      if (!pBoats->GetBoatMotion(byIndex, &vVelocity, &vTurn)) vTurn = {};
      break;
    }
    default:
      return false;
  }
  vOut[0] = vPosition.x;
  vOut[1] = vPosition.y;
  vOut[2] = vPosition.z;
  vOut[3] = vPosition.w;
  *pfYawChange = vTurn.y;
  return true;
}

void CActBase::BaseMove(CActBase* pActor) {
  if (CarrierIndex(pActor->m_bShipSlot) == kShipSlotNone) return;
  // The result goes to a local array because the position is also the input, and the copy in
  // GetPositionOnShip must not overlap.
  float vOut[4];
  float fYawChange = 0.0f;
  if (!pActor->GetPositionOnShip(pActor->m_vPos, vOut, &fYawChange)) return;
  std::memcpy(pActor->m_vPos, vOut, sizeof(vOut));
  // Turning the actor by the vessel's own turn keeps its facing steady relative to the deck.
  AddYawWrapped(&pActor->m_fYaw, fYawChange);
}

// These defaults do nothing or return a fixed answer, for actors whose kind has no behaviour of
// its own in that slot.
void CActBase::BaseNothing(CActBase*) {}
void CActBase::BaseNotifyRider(CActBase*, CActBase*) {}
bool CActBase::BaseFalse(CActBase*) { return false; }
bool CActBase::BaseTrue(CActBase*) { return true; }

void CActBase::BaseSetDisplayFlag(CActBase* pActor, uint32_t dwIndex, uint8_t byValue) {
  // An index above 1 is ignored, which protects the two-entry array.
  if (dwIndex < 2) pActor->m_abDisplayFlag[dwIndex] = byValue;
}

float CActBase::BaseZeroSpeed(CActBase*) { return 0.0f; }

void CActBase::BaseSetPosition(CActBase* pActor, float fX, float fY, float fZ, float fW) {
  SetVector(pActor->m_vPos, fX, fY, fZ, fW);
}

// The pointer leads to the live position: writing through it moves the actor.
float* CActBase::BasePosition(CActBase* pActor) { return pActor->m_vPos; }

// --- CActMotion -------------------------------------------------------------------------------

void CActMotion::ResetMotionFields() {
  // Data pointers become null, and the previous, older and layer motion numbers become -1, while
  // the current motion number becomes 0. The older and layer weights start at -1, not 0.
  m_pMotionData = nullptr;
  m_fMotionFrame = 0.0f;
  m_fMotionEnd = 0.0f;
  m_fMotionSpeed = 1.0f;
  m_fMotionPause = 0.0f;
  m_nMotion = 0;
  m_bMotionChanged = 0;
  m_bOverlayActive = 0;
  m_fBlendLength = -1.0f;
  m_fRealFrame = 0.0f;
  m_fBlendRate = 0.0f;
  m_pPrevMotion = nullptr;
  m_fPrevFrame = 0.0f;
  m_fPrevSpeed = 0.0f;
  m_nPrevMotion = -1;
  m_bBlendFlags = 1;
  m_pOlderMotion = nullptr;
  m_fOlderFrame = 0.0f;
  m_fOlderWeight = -1.0f;
  m_pLayerMotion = nullptr;
  m_fLayerWeight = -1.0f;
  m_nOlderMotion = -1;
  m_nLayerMotion = -1;
}

// --- CActData ---------------------------------------------------------------------------------

CActData::CActData() {
  // The base constructor has already installed its own table; this replaces it with the character
  // layer's.
  m_pOps = &g_ActDataOps;
  // A full assignment is needed here because BaseReset only ORs bits into this byte and so relies
  // on it having a defined value.
  m_bShipSlot = kShipSlotNone;
  m_adwStateFlags[0] = 0;
  m_adwStateFlags[1] = 0;
  m_dwMotionSpare = 0;
  std::memset(m_anCounter, 0, sizeof(m_anCounter));
  m_dwPlayerNumber = 2;
  m_fPresetYaw = kActTwoPi;
  // Nodes 2 and 19 turned by their own quaternions, node 1 shifted by an offset.
  m_aNodeOverride[0] = {2, 7, 0, {0.0f, 0.0f, 0.0f, 0.0f}};
  m_aNodeOverride[1] = {19, 7, 0, {0.0f, 0.0f, 0.0f, 0.0f}};
  m_aNodeOverride[2] = {1, 2, 0, {0.0f, 0.0f, 0.0f, 0.0f}};
}

// Gives every character field a fixed starting value, so a reused actor keeps nothing from its
// earlier life. Pointers are merely dropped; nothing they refer to is released here.
void CActData::ResetDataFields() {
  m_adwStateFlags[0] = 0;
  m_adwStateFlags[1] = 0;
  m_pCommandView = nullptr;
  m_dwPlayerNumber = 2;
  m_fPresetYaw = kActTwoPi;
  std::memset(m_anCounter, 0, sizeof(m_anCounter));
  // An effect counts as running while its time is above 0, so zeroing the timers ends them all,
  // full charge included.
  for (S_ACT_EFFECT_TIMER& timer : m_aEffectTimer) timer = {0.0f, 0.0f};
  m_dwActFlags = 0;
  m_fDizzyTimer = 0.0f;
  m_fFrenzyTimer = 0.0f;
  m_fSlowTimer = 0.0f;
  m_fMarkTimer = 0.0f;
  m_cPowerMode = 0;
  m_Life = {200.0f, 200.0f, 200.0f};
  m_fRavokGaugeMax = 500.0f;
  m_fRavokGauge = 500.0f;
  m_dwSpare0 = 0;
  m_Charge = {0.0f, 3, 0, 0};
  m_dwSpare1 = 0;
  // These two are the timers behind ActComboTimerA and ActComboTimerB, which a landed hit sets
  // back to 0.
  m_afSpare0[0] = 0.0f;
  m_afSpare0[1] = 0.0f;
  m_nChainStep = 0;
  m_bSpareFlag = 0;
  m_fAttack = 120.0f;
  m_fDefense = 120.0f;
  m_fSpeedA = 12.5f;
  m_fSpeedB = 8.0f;
  m_fSpeedC = 14.5f;
  m_cLevelMax = 1;
  m_cLevel = 0;
  m_dwStateClass = 3;
  // The actor points at skill bits it does not own. The shared zero array has static lifetime, so
  // the pointer stays valid and skill lookups find nothing set.
  m_SkillBits = kNoSkills;
  m_dwSkillBitCount = kOfficerSkillBitCount;
  m_nSpecialMode = 0;
  m_dwSpare2 = 0;
  m_nActKind = kActKindUnset;
  m_pUnitData = nullptr;
  m_fNextStartFrame = 0.0f;
  m_fNextEnd = -1.0f;
  m_fSubStartFrame = 0.0f;
  m_fNextBlend = -1.0f;
  m_fSubBlend = -1.0f;
  m_fNextLayerWeight = -1.0f;
  m_nSubMotion = -1;
  m_nNextLayerMotion = -1;
  // A negative motion number cannot be mistaken for motion 0, which is the value the current
  // motion is reset to.
  m_nNextMotion = -1;
  m_bNextBlendFlags = 1;
  m_bBoatIndex = 0xff;
  m_fRefHeight = 0.0f;
  m_fRespiteTimer = 0.0f;
  m_bDebrisRegistered = 0;
  m_nFinisherCount = 0;
  m_bAttackFlags = 0;
  m_fChargeTimer = 0.0f;
  SetVector(m_vAnchorPos, 0.0f, 0.0f, 0.0f, 1.0f);
  SetVector(m_vRootStart, 0.0f, 0.0f, 0.0f, 1.0f);
  SetVector(m_vPrevPos, 0.0f, 0.0f, 0.0f, 1.0f);
  SetVector(m_vMovedPos, 0.0f, 0.0f, 0.0f, 1.0f);
  m_fGroundHeight = 0.0f;
  m_fSlopeDirection = 0.0f;
  m_fSlopeAngle = 0.0f;
  m_fWaterHeight = 0.0f;
  m_afShipDrift[0] = 0.0f;
  m_afShipDrift[1] = 0.0f;
  m_bGroundAttribute = 0;
  m_abHeldObject[0] = 174;
  m_abHeldObject[1] = 174;
  m_bHoldMode = 18;
  m_fChainTimer = 0.0f;
  m_fTurnYawTarget = 0.0f;
  m_fTurnYawTime = 0.0f;
  m_fTurnPitchTarget = 0.0f;
  m_fTurnPitchTime = 0.0f;
  m_fActionAngle = kActTwoPi;
  m_afActionValue[0] = 0.0f;
  m_afActionValue[1] = 0.0f;
  m_fSmoothedHeading = kActTwoPi;
  m_fSmoothedRate = 0.0f;
  m_fMotion5Time = 0.0f;
  m_fSpare1 = 0.0f;
  // The nearest-hit distance starts at 250, and CreditAttacker accepts only smaller ones: a first
  // hit at 260 leaves the aim alone, one at 240 sets it.
  m_fSpareDistance = 250.0f;
  // Combat stores the last opponent here, and for a carried actor GetUnitData follows it as the
  // carrier.
  m_pParent = nullptr;
  SetVector(m_vAimPoint, 0.0f, 0.0f, 0.0f, 1.0f);
  m_afSpare2[0] = 0.0f;
  m_afSpare2[1] = 30.0f;
  m_afSpare2[2] = 0.0f;
  m_wMotionFlags = 0;
  m_bRepeatCount = 0;
  m_fSpare3 = 0.0f;
  m_dwSpare4 = 0;
  m_bChangeFlags = 0;
  m_bChainFlag = 0;
  m_wSpare5 = 0;
  m_afSpare6[0] = 0.0f;
  m_afSpare6[1] = 0.0f;
  m_pStageObject = nullptr;
  m_fTickTimer = 0.0f;
  // Once these are null, the setters for display, speed and pause affect the actor alone.
  m_pWeapon = nullptr;
  m_pWeapon2 = nullptr;
  m_pMount = nullptr;
  m_pCrew = nullptr;
  m_fBlinkTimer = 0.0f;
  m_bBlinkPhase = 2;
  m_bBlinkOn = 2;
  m_bBlinkClass = 72;
  m_afViewDist[0] = 0.0f;
  m_afViewDist[1] = 0.0f;
}

// Puts the character layer's table back, replacing that of a more special kind.
void CActData::DataDestroy(CActBase* pActor) { pActor->m_pOps = &g_ActDataOps; }

void CActData::DataReset(CActBase* pActor) {
  CActData* pData = static_cast<CActData*>(pActor);
  // The base layer is named directly, not called through m_pOps, which could lead straight back
  // here. The speeds get their reset values before the limit is derived from them.
  CActBase::BaseReset(pData);
  pData->ResetMotionFields();
  pData->ResetDataFields();
  // The kind's own speed rule decides the limit.
  pData->m_fSpeedLimit = pData->GetSpeedBAdjusted();
}

// Finds the motion data that applies to this actor, which for a carried one is its carrier's. The
// chain is collected upwards first, then searched from the top down. The result is null when no
// actor in the chain has data.
const CUnitMotionData* CActData::GetUnitData() const {
  // The carrier chain, up to the first actor that is not carried or whose parent is
  // already in the chain (two actors made each other's parent end the walk there).
  constexpr uint32_t kMaxChain = 64;
  const CActData* apChain[kMaxChain];
  uint32_t dwCount = 0;
  const CActData* pActor = this;
  for (;;) {
    // The count is tested right after each store, so the walk stops with the array full and never
    // writes past entry 63.
    apChain[dwCount++] = pActor;
    const CActData* pParent = pActor->m_pParent;
    if ((pActor->m_dwActFlags & kActFlagCarried) == 0 || pParent == nullptr || dwCount == kMaxChain) break;
    bool bSeen = false;
    // Checking the whole chain, not just the last actor, also ends longer loops such as A to B to
    // C and back to A.
    for (uint32_t i = 0; i < dwCount; ++i) bSeen = bSeen || apChain[i] == pParent;
    if (bSeen) break;
    pActor = pParent;
  }
  // A carrier's unit data wins over the carried actor's own, the topmost one first.
  for (uint32_t i = dwCount; i-- > 0;) {
    if (apChain[i]->m_pUnitData != nullptr) return apChain[i]->m_pUnitData;
  }
  return nullptr;
}

// --- setters and tests of the action fields ------------------------------------------------

void CActData::SetTurnTargetPitch(float fAngle) { m_fTurnPitchTarget = WrapActAngle(fAngle); }

void CActData::SetActionAngle(float fAngle) { m_fActionAngle = WrapActAngle(fAngle); }

// Limits the value to -20 to 64: 100 is stored as 64. SetActionFromHitEntry writes the same field
// directly and is not bound by this range.
void CActData::SetActionValueB(float fValue) { m_afActionValue[1] = std::clamp(fValue, -20.0f, 64.0f); }

// Loads the knock of one hit entry into the action values. The angle is set even when the row is
// null or the entry is not 0 or 1; only the two values are then left alone.
void CActData::SetActionFromHitEntry(const S_ATTACK_ROW* pRow, uint32_t dwEntry, float fAngle) {
  CActData* pActor = this;
  if (pRow != nullptr && dwEntry < 2) {
    // The entry's knock speed and knock rise; 0xff keeps the value.
    const S_HIT_ENTRY& hit = pRow->aHit[dwEntry];
    if (hit.byKnockSpeed != 0xff) pActor->m_afActionValue[0] = static_cast<float>(hit.byKnockSpeed);
    // The rise is signed, so the byte 0xff reads as -1. A rise of exactly -1 therefore cannot be
    // given, while -2 or 5 can.
    if (hit.cKnockRise != -1) pActor->m_afActionValue[1] = static_cast<float>(hit.cKnockRise);
  }
  pActor->m_fActionAngle = WrapActAngle(fAngle);
}

bool CActData::TestStateFlags(uint32_t dwMaskA, uint32_t dwMaskB) const {
  return TestFlagMasks(m_adwStateFlags, dwMaskA, dwMaskB);
}

// --- the character layer's own slots -----------------------------------------------------------

void CActData::DataStepPauseTimer(CActBase* pActor) {
  CActData* pData = static_cast<CActData*>(pActor);
  // The pause shrinks by the motion speed: 6 at a speed of 2 takes three calls to reach 0. It is
  // not held at 0, so it can go negative.
  pData->m_fMotionPause -= pData->m_fMotionSpeed;
}

void CActData::DataSetDisplayFlag(CActBase* pActor, uint32_t dwIndex, uint8_t byValue) {
  CActData* pData = static_cast<CActData*>(pActor);
  // The base function checks the index for the actor's own flags; both weapons get it as passed
  // in.
  CActBase::BaseSetDisplayFlag(pData, dwIndex, byValue);
  if (pData->m_pWeapon != nullptr) pData->m_pWeapon->SetDisplayFlag(dwIndex, byValue);
  if (pData->m_pWeapon2 != nullptr) pData->m_pWeapon2->SetDisplayFlag(dwIndex, byValue);
}

float CActData::DataGetSpeedA(CActBase* pActor) { return static_cast<CActData*>(pActor)->m_fSpeedA; }
float CActData::DataGetSpeedB(CActBase* pActor) { return static_cast<CActData*>(pActor)->m_fSpeedB; }
float CActData::DataGetSpeedC(CActBase* pActor) { return static_cast<CActData*>(pActor)->m_fSpeedC; }
float* CActData::DataGetPrevPosition(CActBase* pActor) { return static_cast<CActData*>(pActor)->m_vPrevPos; }
float* CActData::DataGetAnchorPosition(CActBase* pActor) { return static_cast<CActData*>(pActor)->m_vAnchorPos; }

// Weapons receive the same speed so that their motions stay in step with the actor's; either one
// may be missing.
void CActData::DataSetMotionSpeed(CActMotion* pActor, float fSpeed) {
  CActData* pData = static_cast<CActData*>(pActor);
  pData->m_fMotionSpeed = fSpeed;
  if (pData->m_pWeapon != nullptr) pData->m_pWeapon->SetMotionSpeed(fSpeed);
  if (pData->m_pWeapon2 != nullptr) pData->m_pWeapon2->SetMotionSpeed(fSpeed);
}

// Normal speed is the current frame step, not a fixed 1. The setter above is called directly, so
// the weapons follow.
void CActData::DataResetMotionSpeed(CActMotion* pActor) { DataSetMotionSpeed(pActor, GetActFrameStep()); }

void CActData::DataSetMotionPause(CActMotion* pActor, float fPause) {
  CActData* pData = static_cast<CActData*>(pActor);
  pData->m_fMotionPause = fPause;
  if (pData->m_pWeapon != nullptr) pData->m_pWeapon->SetMotionPause(fPause);
  if (pData->m_pWeapon2 != nullptr) pData->m_pWeapon2->SetMotionPause(fPause);
}

// Goes through the pause setter so that a weapon cannot stay paused after its holder is released.
void CActData::DataClearMotionPause(CActMotion* pActor) { DataSetMotionPause(pActor, 0.0f); }

void CActData::DataSetVibration(CActData*, uint32_t, uint32_t, uint32_t) {}
bool CActData::DataFalse(CActData*) { return false; }
bool CActData::DataTrue(CActData*) { return true; }
void CActData::DataNothing(CActData*) {}
// Null tells the caller that this kind has no parameters, so the result has to be tested before
// use.
S_ACT_NODE_OVERRIDE* CActData::DataNoKindParams(CActData*, uint32_t) { return nullptr; }
// The output is left untouched, so a caller has to fill it beforehand if it reads it afterwards.
void CActData::DataGetCenterPosition(CActData*, float (&)[4]) {}
float CActData::DataZeroParam(CActData*) { return 0.0f; }
float CActData::DataZeroParamAt(CActData*, float) { return 0.0f; }
uint32_t CActData::DataZero(CActData*) { return 0; }
// The shape is not written here either; what the caller put in it remains.
void CActData::DataGetBodyVolume(CActData*, S_BODY_SHAPE*) {}
bool CActData::DataStepIK(CActData*, S_POSE_OVERRIDES*) { return false; }
// This matches the player number set by a reset: 2 stands for an actor that neither player
// controls.
uint32_t CActData::DataGetPlayerIndex(CActData*) { return 2; }
