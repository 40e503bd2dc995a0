// The actor classes every moving thing on the battlefield is built from: CActBase
// (position, rotation, officer number, active flag), CActMotion (the motion player's
// state) and CActData (every character actor). Actors live in preallocated pools and
// are never created or freed during a battle: a slot is activated, reset and filled,
// and later deactivated in place. Behaviour comes from the operation table (act_ops.h)
// the slot points at; the member functions below dispatch through it.
#pragma once

#include <cstdint>

#include "actor/core/act_ops.h"
#include "engine/system/math_values.h"
#include "engine/scene/motion/model_animation.h"

namespace zeb2 {
class CMotionData;
class CModelData;
}
class CModelObj;
class CView;
class CUnitMotionData;
class CActWeapon;
class CActHorse;
struct S_CARRIED_GROUP;
struct S_ATTACK_ROW;
struct S_POSE_OVERRIDES;

inline constexpr float kActTwoPi = zeb2::kTwoPi;
// The ship binding's low six bits when the actor stands on no ship or boat.
inline constexpr uint8_t kShipSlotNone = 0x3f;
inline constexpr uint8_t kTypeNone = 0xff;
// An officer entry's skill set holds 64 skills (a player's holds 80).
inline constexpr uint32_t kOfficerSkillBitCount = 64;
// Actor kinds of the factories.
inline constexpr int32_t kActKindOfficer = 6;
inline constexpr int32_t kActKindWolf = 8;
inline constexpr int32_t kActKindTiger = 9;
inline constexpr int32_t kActKindCatapult = 10;
inline constexpr int32_t kActKindBatteringRam = 11;
inline constexpr int32_t kActKindSpreadBow = 12;
inline constexpr int32_t kActKindBallista = 13;
inline constexpr int32_t kActKindTigerTank = 14;
inline constexpr int32_t kActKindHorse = 15;
inline constexpr int32_t kActKindReserveCopy = 16;
inline constexpr int32_t kActKindUnset = 17;

// Actor flag word bits used across the actor core.
enum : uint32_t {
  kActFlagPlayer1 = 1u << 0,
  kActFlagPlayer2 = 1u << 1,
  kActFlagSwingBehind = 1u << 2,  // asks the player camera to swing behind
  kActFlagRider = 1u << 4,        // carries a rider (a linked attacker)
  kActFlagCarried = 1u << 5,      // is carried: its unit data is its parent's
  kActFlagLinkBit6 = 1u << 6,
  kActFlagOnBoat = 1u << 17,  // mans a boat of the stage
  kActFlagInAttackParty = 1u << 7,
  kActFlagStuckDetection = 1u << 8,
  kActFlagRavokA = 1u << 20,
  kActFlagRavokB = 1u << 21,
  kActFlagCounterChance = 1u << 26,
  kActFlagNoGroundStep = 1u << 28,
  kActFlagStuck = 1u << 30,
};

class CActBase {
 public:
  // Points the actor at the base table; fields are left to Reset.
  CActBase();
  // Layer constructors that leave the table to the derived constructor.
  struct S_NO_TABLE {};
  explicit CActBase(S_NO_TABLE) {}

  // The table the actor runs; a kind factory changes it.
  const S_ACT_BASE_OPS* GetOps() const { return m_pOps; }
  void SetOps(const S_ACT_BASE_OPS* pOps) { m_pOps = pOps; }

  // --- slots 0 to 32 -------------------------------------------------------------------
  void Destroy() { m_pOps->pfnDestroy(this); }
  void Reset() { m_pOps->pfnReset(this); }
  void Activate() { m_pOps->pfnActivate(this); }
  void Deactivate() { m_pOps->pfnDeactivate(this); }
  void WriteMotionCommands(zeb2::CModelCommandWriter* pWriter, uint32_t dwSlot) {
    m_pOps->pfnWriteMotionCommands(this, pWriter, dwSlot);
  }
  void UpdateTimers() { m_pOps->pfnUpdateTimers(this); }
  void CreateUpdateAction() { m_pOps->pfnCreateUpdateAction(this); }
  void Move() { m_pOps->pfnMove(this); }
  void UpdateInput() { m_pOps->pfnUpdateInput(this); }
  void UpdateCamera() { m_pOps->pfnUpdateCamera(this); }
  bool NeedsFullUpdate() { return m_pOps->pfnNeedsFullUpdate(this); }
  void Update() { m_pOps->pfnUpdate(this); }
  bool IsOccupied() { return m_pOps->pfnIsOccupied(this); }
  void NotifyRider(CActBase* pRider) { m_pOps->pfnNotifyRider(this, pRider); }
  void EvaluateSkeleton() { m_pOps->pfnEvaluateSkeleton(this); }
  void StepMotionBlend() { m_pOps->pfnStepMotionBlend(this); }
  void PrepareNextMotion() { m_pOps->pfnPrepareNextMotion(this); }
  void ProcessMotion() { m_pOps->pfnProcessMotion(this); }
  void SwitchToNextMotion() { m_pOps->pfnSwitchToNextMotion(this); }
  void StepPauseTimer() { m_pOps->pfnStepPauseTimer(this); }
  void StepTurn() { m_pOps->pfnStepTurn(this); }
  void SetDisplayFlag(uint32_t dwIndex, uint8_t byValue) { m_pOps->pfnSetDisplayFlag(this, dwIndex, byValue); }
  float GetSpeedA() { return m_pOps->pfnGetSpeedA(this); }
  float GetSpeedB() { return m_pOps->pfnGetSpeedB(this); }
  float GetSpeedC() { return m_pOps->pfnGetSpeedC(this); }
  float GetSpeedAScaled() { return m_pOps->pfnGetSpeedAScaled(this); }
  float GetSpeedLimitA() { return m_pOps->pfnGetSpeedLimitA(this); }
  float GetSpeedLimitB() { return m_pOps->pfnGetSpeedLimitB(this); }
  float GetSpeedBAdjusted() { return m_pOps->pfnGetSpeedBAdjusted(this); }
  void SetPosition(float fX, float fY, float fZ, float fW) { m_pOps->pfnSetPosition(this, fX, fY, fZ, fW); }
  float* GetPrevPosition() { return m_pOps->pfnGetPrevPosition(this); }
  float* GetAnchorPosition() { return m_pOps->pfnGetAnchorPosition(this); }
  bool IsAvailable() { return m_pOps->pfnIsAvailable(this); }

  // The CActBase operations, shared by every class that does not replace them.
  static void BaseDestroy(CActBase* pActor);
  static void BaseReset(CActBase* pActor);
  // Reset through the table (the class's own reset), then active.
  static void BaseActivate(CActBase* pActor);
  static void BaseDeactivate(CActBase* pActor);
  static void BaseWriteMotionCommands(CActBase* pActor, zeb2::CModelCommandWriter* pWriter, uint32_t dwSlot);
  // Carries an actor that stands on a ship or boat with the vessel's move.
  static void BaseMove(CActBase* pActor);
  static void BaseNothing(CActBase* pActor);
  static void BaseNotifyRider(CActBase* pActor, CActBase* pRider);
  static bool BaseFalse(CActBase* pActor);
  static bool BaseTrue(CActBase* pActor);
  static void BaseSetDisplayFlag(CActBase* pActor, uint32_t dwIndex, uint8_t byValue);
  static float BaseZeroSpeed(CActBase* pActor);
  static void BaseSetPosition(CActBase* pActor, float fX, float fY, float fZ, float fW);
  static float* BasePosition(CActBase* pActor);

  // Where this frame's move of the ship or boat the actor stands on (its ship binding)
  // carries the point, and the vessel's turn since the last frame; false when the actor
  // stands on none or the vessel is not there.
  bool GetPositionOnShip(const float (&vPoint)[4], float (&vOut)[4], float* pfYawChange) const;

  // --- fields ----------------------------------------------------------------------------
  const S_ACT_BASE_OPS* m_pOps;
  uint32_t m_dwReserved{};
  uint8_t m_abDisplayFlag[2]{};
  // Type codes, 0xff none: the unit type (0-71, the unit's size and model data), the
  // unit class, and two more (the third is tested for 53 to 55).
  uint8_t m_bUnitType{};
  uint8_t m_bUnitClass{};
  uint8_t m_bTypeC{};
  uint8_t m_bTypeD{};
  float m_vPos[4]{};
  float m_fPitch{};
  float m_fYaw{};  // kept in (-pi, pi]
  float m_fRoll{};
  float m_fRotSpare{};
  CModelObj* m_pModelObj{};
  int16_t m_nOfficer{};  // officer entry index (below 150) or actor number; -1 none
  uint8_t m_bActive{};
  // Low six bits: the ship or boat the actor stands on (kShipSlotNone for none); top
  // two bits: which stage manager the index belongs to.
  uint8_t m_bShipSlot{};
  float m_fScale{};
  // The model resource the actor was given at its spawn (unit, weapon or item model);
  // null when the table has none.
  zeb2::CModelData* m_pModelData{};
};

// The motion player's state, between CActBase and the weapons and character actors.
class CActMotion : public CActBase {
 public:
  const S_ACT_MOTION_OPS* GetMotionOps() const { return static_cast<const S_ACT_MOTION_OPS*>(m_pOps); }

  // --- slots 33 to 41 --------------------------------------------------------------------
  void StepMotionFrame(float fYaw) { GetMotionOps()->pfnStepMotionFrame(this, fYaw); }
  void SetMotionSpeed(float fSpeed) { GetMotionOps()->pfnSetMotionSpeed(this, fSpeed); }
  void ResetMotionSpeed() { GetMotionOps()->pfnResetMotionSpeed(this); }
  void SetMotionPause(float fPause) { GetMotionOps()->pfnSetMotionPause(this, fPause); }
  void ClearMotionPause() { GetMotionOps()->pfnClearMotionPause(this); }
  void SetMotionRow(const zeb2::CMotionData* pMotion, int16_t nMotion, float fFrame) {
    GetMotionOps()->pfnSetMotionRow(this, pMotion, nMotion, fFrame);
  }
  void ClearSubMotion() { GetMotionOps()->pfnClearSubMotion(this); }
  float GetMotionRate() { return GetMotionOps()->pfnGetMotionRate(this); }
  void ClearMotionBlend() { GetMotionOps()->pfnClearMotionBlend(this); }

  // The CActMotion field defaults (what Reset of the motion layer writes).
  void ResetMotionFields();

  // --- fields ----------------------------------------------------------------------------
  uint32_t m_dwMotionSpare{};
  const zeb2::CMotionData* m_pMotionData{};  // the motion playing
  float m_fMotionFrame{};                    // negative while blending in
  float m_fMotionEnd{};
  float m_fMotionSpeed{};
  float m_fMotionPause{};
  int16_t m_nMotion{};       // motion row index; -1 none
  uint8_t m_bMotionChanged{};  // bit 0: the next advance skips one tick
  uint8_t m_bOverlayActive{};
  float m_fBlendLength{};  // -1: no blend
  float m_fRealFrame{};
  float m_fBlendRate{};
  const zeb2::CMotionData* m_pPrevMotion{};
  float m_fPrevFrame{};
  float m_fPrevSpeed{};
  int16_t m_nPrevMotion{};
  uint8_t m_bBlendFlags{};  // bit 2 phase-locked; bit 3 root motion from the blended pair
  const zeb2::CMotionData* m_pOlderMotion{};
  float m_fOlderFrame{};
  float m_fOlderWeight{};  // -1: none
  const zeb2::CMotionData* m_pLayerMotion{};  // the overlay motion
  float m_fLayerWeight{};                     // -1: none
  int16_t m_nOlderMotion{};
  int16_t m_nLayerMotion{};

 protected:
  CActMotion() : CActBase(S_NO_TABLE{}) {}
};

// One of the six timed effects: the remaining time in frames (running while above 0)
// and a second value.
struct S_ACT_EFFECT_TIMER {
  float fTime;
  float fValue;
};
enum : uint32_t {
  kEffectTimerAttackUp = 0,
  kEffectTimerDefenseUp = 1,
  kEffectTimerSpeedUp = 2,
  kEffectTimerFullGauge = 3,
  kEffectTimerFullCharge = 4,  // holds the charge level at 3
  kEffectTimerSpecial = 5,     // the special state, with the effect kind
  kEffectTimerCount = 6,
};

// The life block: maximum, current, and the life clamped to 0 ... maximum just before
// the latest damage.
struct S_LIFE_BLOCK {
  float m_fLifeMax;
  float m_fLife;
  float m_fLifePrev;
};

// The charge gauge block: value 0-1000, maximum level, level 0-3, hit chain count.
struct S_CHARGE_GAUGE_BLOCK {
  float m_fChargeGauge;
  int8_t m_cChargeMax;
  int8_t m_cCharge;
  int16_t m_nComboCount;
};
static_assert(sizeof(S_CHARGE_GAUGE_BLOCK) == 8);

// A node override handed to the model worker: a node turned by a quaternion (mode 7)
// or shifted by an offset (mode 2), with its in-use flag.
struct S_ACT_NODE_OVERRIDE {
  int16_t nNode;
  uint8_t byMode;
  uint8_t byInUse;
  float afValue[4];
};

// The node-override entries one frame's motion commands hand to the model worker: the
// previous row's kind record, the node 2 and 19 pair and the node-1 offset, with the
// values they point at. The worker reads them while the next frame is written, so an
// actor keeps one set per command half (the half it was last written for).
struct S_ACT_WORKER_OVERRIDES {
  const void* pHalf;
  uint32_t dwLastUse;  // which of the two sets was written last (the larger)
  zeb2::S_POSE_OVERRIDE aRowEntry[2];
  zeb2::S_POSE_OVERRIDE aPairEntry[2];
  zeb2::S_POSE_OVERRIDE rootEntry;
  S_VECTOR4 vRowRotation;
  S_VECTOR4 avPairRotation[2];
  S_VECTOR4 vRootOffset;
};

// The body-shape record of the contact code: centre, height, half-width, half-length,
// yaw and whether it is to be used.
struct S_BODY_SHAPE {
  float vCentre[4];
  float fHeight;
  float fHalfWidth;
  float fHalfLength;
  float fYaw;
  uint8_t byValid;
};

// Every character actor: officers and soldiers, the players, horses, animals and
// siege engines.
class CActData : public CActMotion {
 public:
  // Points the actor at the CActData table and writes the constructor's fields; does
  // not reset.
  CActData();

  const S_ACT_DATA_OPS* GetDataOps() const { return static_cast<const S_ACT_DATA_OPS*>(m_pOps); }

  // --- slots 42 to 67 --------------------------------------------------------------------
  void SetVibration(uint32_t dwA, uint32_t dwB, uint32_t dwC) { GetDataOps()->pfnSetVibration(this, dwA, dwB, dwC); }
  bool HasSkill(uint32_t dwSkill) { return GetDataOps()->pfnHasSkill(this, dwSkill); }
  void QueueMotion(int16_t nMotion, float fBlend, float fEndFrame, float fStartFrame, uint8_t byBlendFlags) {
    GetDataOps()->pfnQueueMotion(this, nMotion, fBlend, fEndFrame, fStartFrame, byBlendFlags);
  }
  void WarpTo(const float (&vPosition)[4]) { GetDataOps()->pfnWarpTo(this, vPosition); }
  bool IsSpecialTarget() { return GetDataOps()->pfnIsSpecialTarget(this); }
  bool HasUnitFlag13() { return GetDataOps()->pfnHasUnitFlag13(this); }
  uint32_t GetSideRecordValue(uint32_t dwDefault) { return GetDataOps()->pfnGetSideRecordValue(this, dwDefault); }
  uint32_t GetSide(uint32_t dwDefault) { return GetDataOps()->pfnGetSide(this, dwDefault); }
  uint32_t GetStateClass() { return GetDataOps()->pfnGetStateClass(this); }
  void RegisterCollisionPieces() { GetDataOps()->pfnRegisterCollisionPieces(this); }
  S_ACT_NODE_OVERRIDE* GetKindParams(uint32_t dwIndex) { return GetDataOps()->pfnGetKindParams(this, dwIndex); }
  bool ComputeAim(float* pfPitch, float* pfYaw, float* pfSpeed) {
    return GetDataOps()->pfnComputeAim(this, pfPitch, pfYaw, pfSpeed);
  }
  bool IsLargeBody() { return GetDataOps()->pfnIsLargeBody(this); }
  void GetCenterPosition(float (&vOut)[4]) { GetDataOps()->pfnGetCenterPosition(this, vOut); }
  float GetBodyParamA() { return GetDataOps()->pfnGetBodyParamA(this); }
  float GetBodyParamB(float fAngle) { return GetDataOps()->pfnGetBodyParamB(this, fAngle); }
  float GetBodyParamC(float fAngle) { return GetDataOps()->pfnGetBodyParamC(this, fAngle); }
  float GetBodyParamD() { return GetDataOps()->pfnGetBodyParamD(this); }
  uint32_t GetPushWeight() { return GetDataOps()->pfnGetPushWeight(this); }
  void GetBodyVolume(S_BODY_SHAPE* pShape) { GetDataOps()->pfnGetBodyVolume(this, pShape); }
  bool IsIKSuppressed() { return GetDataOps()->pfnIsIKSuppressed(this); }
  uint32_t GetKind() { return GetDataOps()->pfnGetKind(this); }
  bool StepIK(S_POSE_OVERRIDES* pOverrides) { return GetDataOps()->pfnStepIK(this, pOverrides); }
  float ScaleSpeedBySlope(float fSpeed) { return GetDataOps()->pfnScaleSpeedBySlope(this, fSpeed); }
  uint32_t IsPlayerControlled() { return GetDataOps()->pfnIsPlayerControlled(this); }
  uint32_t GetPlayerIndex() { return GetDataOps()->pfnGetPlayerIndex(this); }

  // The unit-data record whose motion rows the actor plays: while the actor is carried
  // (flag bit 5) by a parent that has unit data, the parent's (followed up the chain);
  // a chain that comes back on itself stops where it would repeat.
  const CUnitMotionData* GetUnitData() const;

  // --- life, gauges, charge level and attack power -------------------------------------
  // Adds the signed amount to the life (kinds 8 and 9 always keep one point); true when
  // this change brought the life below 1.0.
  bool ApplyLifeDamage(float fAmount, bool bKeepOne);
  // Adds to the Ravok gauge; true when it just became full.
  bool AddGaugeValue(float fAmount);
  // Adds to the charge gauge unless the special state or the full-charge timer runs.
  void ChargeGaugeUnlessSpecial(float fAmount);
  int32_t GetChargeLevel() const;
  bool IsSpecialStateOf(uint32_t dwKind) const;
  bool IsChargeFeatureOn() const;
  float GetAttackPower() const;
  float GetDefencePower() const;
  void GetAttackBonus(uint32_t dwAttack, float* pfScale, float* pfBonus) const;
  void SetWeaponChargeValue();
  bool IsDefeatDone();
  // Slot operations of the same group.
  static bool DataHasSkill(CActData* pActor, uint32_t dwSkill);
  static uint32_t DataGetSideRecordValue(CActData* pActor, uint32_t dwDefault);
  static uint32_t DataGetSide(CActData* pActor, uint32_t dwDefault);
  static uint32_t DataGetStateClass(CActData* pActor);
  static bool DataComputeAim(CActData* pActor, float* pfPitch, float* pfYaw, float* pfSpeed);

  // --- small setters and tests -----------------------------------------------------------
  void SetTurnTargetPitch(float fAngle);
  void SetActionAngle(float fAngle);
  void SetActionValueB(float fValue);
  void SetActionFromHitEntry(const S_ATTACK_ROW* pRow, uint32_t dwEntry, float fAngle);
  bool TestStateFlags(uint32_t dwMaskA, uint32_t dwMaskB) const;

  // The CActData field defaults (Reset of the character layer, without the speed limit
  // and the base and motion layers).
  void ResetDataFields();

  // The CActData operations of the actor core.
  static void DataDestroy(CActBase* pActor);
  static void DataReset(CActBase* pActor);
  static void DataDeactivate(CActBase* pActor);
  static void DataStepPauseTimer(CActBase* pActor);
  static void DataSetDisplayFlag(CActBase* pActor, uint32_t dwIndex, uint8_t byValue);
  static float DataGetSpeedA(CActBase* pActor);
  static float DataGetSpeedB(CActBase* pActor);
  static float DataGetSpeedC(CActBase* pActor);
  static float* DataGetPrevPosition(CActBase* pActor);
  static float* DataGetAnchorPosition(CActBase* pActor);
  static void DataSetMotionSpeed(CActMotion* pActor, float fSpeed);
  static void DataResetMotionSpeed(CActMotion* pActor);
  static void DataSetMotionPause(CActMotion* pActor, float fPause);
  static void DataClearMotionPause(CActMotion* pActor);
  static void DataSetVibration(CActData* pActor, uint32_t dwA, uint32_t dwB, uint32_t dwC);
  static bool DataFalse(CActData* pActor);
  static bool DataTrue(CActData* pActor);
  static void DataNothing(CActData* pActor);
  static S_ACT_NODE_OVERRIDE* DataNoKindParams(CActData* pActor, uint32_t dwIndex);
  static void DataGetCenterPosition(CActData* pActor, float (&vOut)[4]);
  static float DataZeroParam(CActData* pActor);
  static float DataZeroParamAt(CActData* pActor, float fAngle);
  static uint32_t DataZero(CActData* pActor);
  static void DataGetBodyVolume(CActData* pActor, S_BODY_SHAPE* pShape);
  static bool DataStepIK(CActData* pActor, S_POSE_OVERRIDES* pOverrides);
  static uint32_t DataGetPlayerIndex(CActData* pActor);

  // --- fields (after CActMotion's) -------------------------------------------------------
  // The command block, read by the action update: this frame's commands (a player's
  // held game actions from the pad, or the officer AI's), the player's view (it turns
  // the stick into the world) and index, the command direction and five values (the
  // world stick x and z, the struggle count, the stick x and y). See pad_command.h.
  uint32_t m_adwStateFlags[2]{};
  CView* m_pCommandView{};
  uint32_t m_dwPlayerNumber{};  // 0 or 1 for the players' actors, 2 for every other
  float m_fPresetYaw{};         // 2 pi: no direction
  int16_t m_anCounter[5]{};
  S_ACT_EFFECT_TIMER m_aEffectTimer[kEffectTimerCount]{};
  uint32_t m_dwActFlags{};
  float m_fDizzyTimer{};
  float m_fFrenzyTimer{};
  float m_fSlowTimer{};  // slows speeds A and B while it runs
  float m_fMarkTimer{};
  // 0: own attack and defence; 1-3: scaled from the strongest player; 4: own values
  // times a difficulty factor.
  int8_t m_cPowerMode{};
  S_LIFE_BLOCK m_Life{};
  float m_fRavokGaugeMax{};
  float m_fRavokGauge{};
  uint32_t m_dwSpare0{};
  S_CHARGE_GAUGE_BLOCK m_Charge{};
  uint32_t m_dwSpare1{};
  float m_afSpare0[2]{};
  int16_t m_nChainStep{};  // 0-4
  uint8_t m_bSpareFlag{};
  float m_fAttack{};
  float m_fDefense{};
  float m_fSpeedA{};
  float m_fSpeedB{};
  float m_fSpeedC{};
  int8_t m_cLevelMax{};
  int8_t m_cLevel{};
  uint32_t m_dwStateClass{};
  const uint8_t* m_SkillBits{};  // bit n of the bytes is skill n
  // How many bits m_SkillBits holds: an officer entry's set has 64, a player's 80.
  uint32_t m_dwSkillBitCount{};
  uint32_t m_nSpecialMode{};     // the effect kind qualifying the special timer
  uint32_t m_dwSpare2{};
  int32_t m_nActKind{};
  const CUnitMotionData* m_pUnitData{};
  float m_fNextStartFrame{};
  float m_fNextEnd{};  // -1: the next motion's full length
  float m_fSubStartFrame{};
  float m_fNextBlend{};  // -1: from the row
  float m_fSubBlend{};
  float m_fNextLayerWeight{};
  int16_t m_nSubMotion{};
  int16_t m_nNextLayerMotion{};
  int16_t m_nNextMotion{};
  uint8_t m_bNextBlendFlags{};
  uint8_t m_bBoatIndex{};  // the boat a crew member rides; 255 none
  float m_vAnchorPos[4]{};
  float m_vRootStart[4]{};
  float m_vPrevPos[4]{};
  float m_vMovedPos[4]{};
  float m_vGroundNormal[4]{};
  float m_fGroundHeight{};
  float m_fSlopeDirection{};
  float m_fSlopeAngle{};
  float m_fWaterHeight{};
  float m_afShipDrift[2]{};
  uint8_t m_bGroundAttribute{};
  uint8_t m_abHeldObject[2]{};  // default and current display code of what it holds
  uint8_t m_bHoldMode{};
  float m_fChainTimer{};  // hold time: frames of the hold state or of motion 117
  float m_fTurnYawTarget{};
  float m_fTurnYawTime{};
  float m_fTurnPitchTarget{};
  float m_fTurnPitchTime{};
  float m_fActionAngle{};  // 2 pi: unset
  float m_afActionValue[2]{};
  float m_fSpeedLimit{};
  float m_fSmoothedHeading{};  // 2 pi: unset
  float m_fSmoothedRate{};
  float m_fMotion5Time{};  // frames spent in motion 5; 0 in any other motion
  float m_fSpare1{};
  float m_fSpareDistance{};
  CActData* m_pParent{};  // the actor that carries this one
  float m_vAimPoint[4]{};
  float m_afSpare2[3]{};
  uint16_t m_wMotionFlags{};
  uint8_t m_bRepeatCount{};
  float m_fSpare3{};
  uint32_t m_dwSpare4{};
  uint8_t m_bChangeFlags{};
  uint8_t m_bChainFlag{};
  uint16_t m_wSpare5{};
  float m_afSpare6[2]{};
  const void* m_pStageObject{};  // the stage object point the actor is using
  float m_fTickTimer{};
  CActWeapon* m_pWeapon{};
  CActWeapon* m_pWeapon2{};
  CActHorse* m_pMount{};
  S_CARRIED_GROUP* m_pCrew{};
  float m_fBlinkTimer{};
  uint8_t m_bBlinkPhase{};  // flash state: 0 timed, 1 until the next motion change, 2 off
  uint8_t m_bBlinkOn{};     // flash phase
  uint8_t m_bBlinkClass{};  // the unit type while on, 72 off
  float m_afViewDist[2]{};  // distance to the camera of view 0 and view 1
  // Nodes 2 and 19 turned (mode 7), node 1 shifted (mode 2); built by the constructor.
  S_ACT_NODE_OVERRIDE m_aNodeOverride[3]{};
  S_ACT_WORKER_OVERRIDES m_aWorkerOverrides[2]{};
  // The height the actor stands on at its spawn (a siege crew takes its engine's).
  float m_fRefHeight{};
  // Frames until a downed actor vanishes; 0 while no countdown runs.
  float m_fRespiteTimer{};
  // A defeated engine's collision pieces go to the stage once, not on every test.
  uint8_t m_bDebrisRegistered{};
  // Action-update state: how often the finishers were started in a row, and bit 6 =
  // special-mode effects requested. The hold time (frames of the hold state or of
  // motion 117) is m_fChainTimer; the weapon number is m_abHeldObject[1].
  int16_t m_nFinisherCount{};
  uint8_t m_bAttackFlags{};  // bit 1: the command-17 pose is motion 56, else 57 (kActAttackFlagPose56)
  float m_fChargeTimer{};  // frames the gauge charge has been held (not the combo timer)
};

// The bit of m_bAttackFlags that makes command 17 start motion 56 instead of 57 (the
// officer AI's boost hold sets it for the first press and clears it after).
inline constexpr uint8_t kActAttackFlagPose56 = 1u << 1;

// Wraps an angle into (-pi, pi] (one step; inputs are within one turn).
float WrapActAngle(float fAngle);
