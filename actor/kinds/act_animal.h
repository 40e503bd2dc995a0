// The animal kinds: wolves and tigers fight like soldiers but walk on four legs, turn
// on the spot with turning motions and occupy a long, narrow body. Both are character
// actors pointed at their kind's table; they add no fields, only operations and the
// constants below.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"

// The body constants of one animal kind (world units).
struct S_ANIMAL_BODY {
  float fCentreOffset;  // along skeleton node 3, for the body centre
  float fHalfLength;    // forward semi-axis A
  float fHalfWidth;     // side semi-axis B
  float fHeight;
};
inline constexpr S_ANIMAL_BODY kWolfBody = {31.4f, 110.0f, 20.0f, 120.0f};
inline constexpr S_ANIMAL_BODY kTigerBody = {40.0f, 160.0f, 30.0f, 160.0f};

// Skeleton node whose rotation places the body centre.
inline constexpr uint32_t kAnimalCentreNode = 3;
// The motion after which a finished turn does not complete the pending turn steps.
inline constexpr int16_t kAnimalNoTurnFinishMotion = 29;
// Push weights: plain, and while carrying a rider or being carried.
inline constexpr uint32_t kAnimalPushWeight = 2;
inline constexpr uint32_t kAnimalLinkedPushWeight = 0x1000002;

// The turning record of a turn: a pair of pre-rotations of nodes 2 and 3 by one
// quaternion (0: half turn, 1 and 2: quarter turns either way). Null beyond 2.
S_ACT_NODE_OVERRIDE* GetAnimalNodeOverrideRecord(uint32_t dwIndex);

// Body constants of an actor pointed at a wolf or tiger table (the wolf's otherwise).
const S_ANIMAL_BODY& GetAnimalBody(const CActData* pActor);

// The operations of the animal tables.
struct CActAnimalOps {
  static void ProcessMotion(CActBase* pActor);
  static float GetSpeedA(CActBase* pActor);
  static float GetSpeedB(CActBase* pActor);
  static S_ACT_NODE_OVERRIDE* GetKindParams(CActData* pActor, uint32_t dwIndex);
  static bool IsLargeBody(CActData* pActor);
  static void GetCenterPosition(CActData* pActor, float (&vOut)[4]);
  static float GetBodyParamA(CActData* pActor);
  static float GetBodyParamB(CActData* pActor, float fAngle);
  static float GetBodyParamC(CActData* pActor, float fAngle);
  static float GetBodyParamD(CActData* pActor);
  static uint32_t GetPushWeight(CActData* pActor);
  static void GetBodyVolume(CActData* pActor, S_BODY_SHAPE* pShape);
  static bool IsIKSuppressed(CActData* pActor);
};
