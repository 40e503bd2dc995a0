// The operation tables of the actor classes. An actor's behaviour is chosen by one
// pointer to a const table of operations, in a fixed slot order that every class keeps
// and extends: 33 operations for every actor, 9 more for the motion layer (weapons
// stop there) and 26 more for the character actors. A kind is turned into another kind
// in place by pointing a constructed actor at another table, never by rewriting a
// table or building a derived object over a live one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb2 {
class CMotionData;
class CModelCommandWriter;
}  // namespace zeb2

class CActBase;
class CActMotion;
class CActData;
struct S_BODY_SHAPE;
struct S_ACT_NODE_OVERRIDE;
struct S_POSE_OVERRIDES;

// Slots 0 to 32: every actor.
struct S_ACT_BASE_OPS {
  void (*pfnDestroy)(CActBase* pActor);  // 0: restores the layer's own table; frees nothing
  void (*pfnReset)(CActBase* pActor);
  void (*pfnActivate)(CActBase* pActor);
  void (*pfnDeactivate)(CActBase* pActor);
  void (*pfnWriteMotionCommands)(CActBase* pActor, zeb2::CModelCommandWriter* pWriter, uint32_t dwSlot);
  void (*pfnUpdateTimers)(CActBase* pActor);  // 5
  void (*pfnCreateUpdateAction)(CActBase* pActor);
  void (*pfnMove)(CActBase* pActor);
  void (*pfnUpdateInput)(CActBase* pActor);
  void (*pfnUpdateCamera)(CActBase* pActor);
  bool (*pfnNeedsFullUpdate)(CActBase* pActor);  // 10
  void (*pfnUpdate)(CActBase* pActor);
  bool (*pfnIsOccupied)(CActBase* pActor);
  void (*pfnNotifyRider)(CActBase* pActor, CActBase* pRider);
  void (*pfnEvaluateSkeleton)(CActBase* pActor);
  void (*pfnStepMotionBlend)(CActBase* pActor);  // 15
  void (*pfnPrepareNextMotion)(CActBase* pActor);
  void (*pfnProcessMotion)(CActBase* pActor);
  void (*pfnSwitchToNextMotion)(CActBase* pActor);
  void (*pfnStepPauseTimer)(CActBase* pActor);
  void (*pfnStepTurn)(CActBase* pActor);  // 20
  void (*pfnSetDisplayFlag)(CActBase* pActor, uint32_t dwIndex, uint8_t byValue);
  float (*pfnGetSpeedA)(CActBase* pActor);
  float (*pfnGetSpeedB)(CActBase* pActor);
  float (*pfnGetSpeedC)(CActBase* pActor);
  float (*pfnGetSpeedAScaled)(CActBase* pActor);  // 25
  float (*pfnGetSpeedLimitA)(CActBase* pActor);
  float (*pfnGetSpeedLimitB)(CActBase* pActor);
  float (*pfnGetSpeedBAdjusted)(CActBase* pActor);
  void (*pfnSetPosition)(CActBase* pActor, float fX, float fY, float fZ, float fW);
  float* (*pfnGetPrevPosition)(CActBase* pActor);  // 30
  float* (*pfnGetAnchorPosition)(CActBase* pActor);
  bool (*pfnIsAvailable)(CActBase* pActor);
};

// Slots 33 to 41: the motion layer.
struct S_ACT_MOTION_OPS : S_ACT_BASE_OPS {
  void (*pfnStepMotionFrame)(CActMotion* pActor, float fYaw);
  void (*pfnSetMotionSpeed)(CActMotion* pActor, float fSpeed);
  void (*pfnResetMotionSpeed)(CActMotion* pActor);  // 35
  void (*pfnSetMotionPause)(CActMotion* pActor, float fPause);
  void (*pfnClearMotionPause)(CActMotion* pActor);
  void (*pfnSetMotionRow)(CActMotion* pActor, const zeb2::CMotionData* pMotion, int16_t nMotion, float fFrame);
  void (*pfnClearSubMotion)(CActMotion* pActor);
  float (*pfnGetMotionRate)(CActMotion* pActor);  // 40
  void (*pfnClearMotionBlend)(CActMotion* pActor);
};

// Slots 42 to 67: the character actors.
struct S_ACT_DATA_OPS : S_ACT_MOTION_OPS {
  void (*pfnSetVibration)(CActData* pActor, uint32_t dwA, uint32_t dwB, uint32_t dwC);
  bool (*pfnHasSkill)(CActData* pActor, uint32_t dwSkill);
  // Next motion, its blend (-1: from the row), the current motion's end frame, the
  // next motion's start frame and its blend flags.
  void (*pfnQueueMotion)(CActData* pActor, int16_t nMotion, float fBlend, float fEndFrame, float fStartFrame,
                         uint8_t byBlendFlags);
  void (*pfnWarpTo)(CActData* pActor, const float (&vPosition)[4]);  // 45
  bool (*pfnIsSpecialTarget)(CActData* pActor);
  bool (*pfnHasUnitFlag13)(CActData* pActor);
  uint32_t (*pfnGetSideRecordValue)(CActData* pActor, uint32_t dwDefault);
  uint32_t (*pfnGetSide)(CActData* pActor, uint32_t dwDefault);
  uint32_t (*pfnGetStateClass)(CActData* pActor);  // 50
  void (*pfnRegisterCollisionPieces)(CActData* pActor);
  S_ACT_NODE_OVERRIDE* (*pfnGetKindParams)(CActData* pActor, uint32_t dwIndex);
  bool (*pfnComputeAim)(CActData* pActor, float* pfPitch, float* pfYaw, float* pfSpeed);
  bool (*pfnIsLargeBody)(CActData* pActor);
  void (*pfnGetCenterPosition)(CActData* pActor, float (&vOut)[4]);  // 55
  float (*pfnGetBodyParamA)(CActData* pActor);
  float (*pfnGetBodyParamB)(CActData* pActor, float fAngle);
  float (*pfnGetBodyParamC)(CActData* pActor, float fAngle);
  float (*pfnGetBodyParamD)(CActData* pActor);
  // The weight compared when two bodies push each other (the heavier stays put).
  uint32_t (*pfnGetPushWeight)(CActData* pActor);  // 60
  // The body volume the hit and stage tests use (left as it is by the base class).
  void (*pfnGetBodyVolume)(CActData* pActor, S_BODY_SHAPE* pShape);
  // True while the foot IK must not run this frame.
  bool (*pfnIsIKSuppressed)(CActData* pActor);
  uint32_t (*pfnGetKind)(CActData* pActor);
  // Appends the actor's foot-IK overrides to the list; false (the list as it was) when
  // the legs were not solved.
  bool (*pfnStepIK)(CActData* pActor, S_POSE_OVERRIDES* pOverrides);
  float (*pfnScaleSpeedBySlope)(CActData* pActor, float fSpeed);  // 65
  uint32_t (*pfnIsPlayerControlled)(CActData* pActor);
  uint32_t (*pfnGetPlayerIndex)(CActData* pActor);
};

inline constexpr uint32_t kActBaseSlotCount = 33;
inline constexpr uint32_t kActMotionSlotCount = 42;
inline constexpr uint32_t kActDataSlotCount = 68;
static_assert(sizeof(S_ACT_BASE_OPS) == kActBaseSlotCount * sizeof(void (*)()));
static_assert(sizeof(S_ACT_MOTION_OPS) == kActMotionSlotCount * sizeof(void (*)()));
static_assert(sizeof(S_ACT_DATA_OPS) == kActDataSlotCount * sizeof(void (*)()));

// The byte offset of slot n in a table, for the slot-order checks.
constexpr size_t ActSlotOffset(uint32_t dwSlot) { return dwSlot * sizeof(void (*)()); }
