// The horse actor's own rules: speeds and skills lent by or to the rider, the side and
// player questions answered through the rider, the long body and the turning motions.
// Mounting takes the reins (CActHorse::TakeReins) and dismounting gives the horse back
// to the free-horse list (CActHorse::Dismount): both are declared on the class
// (actor/core/act_kinds.h) and live with the reins (act_reins.h), below the strategies
// and the combat code that call them.
#pragma once

#include <cstdint>

#include "actor/core/act_kinds.h"
#include "actor/scene/act_reins.h"

struct S_BODY_SHAPE;

inline constexpr float kHorseBodyRadius = 120.0f;
inline constexpr float kHorseBodyHalfWidth = 20.0f;
inline constexpr float kHorseBodyHeight = 160.0f;
inline constexpr float kHorseCentreOffset = 36.8f;
// Foot-IK joints of four legs.
inline constexpr uint32_t kHorseIKJointCount = 12;

// The operations of the horse table.
struct CActHorseOps {
  static void Destroy(CActBase* pActor);
  static void Reset(CActBase* pActor);
  static void Deactivate(CActBase* pActor);
  static bool IsOccupied(CActBase* pActor);
  static void NotifyRider(CActBase* pActor, CActBase* pRider);
  static void ProcessMotion(CActBase* pActor);
  static float GetSpeedA(CActBase* pActor);
  static float GetSpeedB(CActBase* pActor);
  static float GetSpeedC(CActBase* pActor);
  static float GetSpeedLimitA(CActBase* pActor);
  static float GetSpeedLimitB(CActBase* pActor);
  static float GetSpeedBAdjusted(CActBase* pActor);
  static bool IsAvailable(CActBase* pActor);
  static bool HasSkill(CActData* pActor, uint32_t dwSkill);
  static bool HasUnitFlag13(CActData* pActor);
  static uint32_t GetSideRecordValue(CActData* pActor, uint32_t dwDefault);
  static uint32_t GetStateClass(CActData* pActor);
  static S_ACT_NODE_OVERRIDE* GetKindParams(CActData* pActor, uint32_t dwIndex);
  static bool IsLargeBody(CActData* pActor);
  static void GetCenterPosition(CActData* pActor, float (&vOut)[4]);
  static float GetBodyParamA(CActData* pActor);
  static float GetBodyParamB(CActData* pActor, float fAngle);
  static float GetBodyParamC(CActData* pActor, float fAngle);
  static float GetBodyParamD(CActData* pActor);
  // The push weight two touching actors compare (the rider's while ridden).
  static uint32_t GetPushWeight(CActData* pActor);
  static void GetBodyVolume(CActData* pActor, S_BODY_SHAPE* pShape);
  static bool StepIK(CActData* pActor, S_POSE_OVERRIDES* pOverrides);
  static uint32_t IsPlayerControlled(CActData* pActor);
  static uint32_t GetPlayerIndex(CActData* pActor);
};
