// The siege engines: catapult, battering ram, spread bow, ballista and tiger tank. Each
// is a character actor pointed at its kind's table; they add no fields, only the body,
// crew, collision-piece and aiming rules below. The crew (the engine's carried group)
// stands at fixed stations on the engine, turns with it and plays crew motions that
// follow the engine's motions.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"

// The constants of one engine kind (world units).
struct S_ARMS_BODY {
  float fHalfLength;  // forward semi-axis A
  float fHalfWidth;   // side semi-axis B
  float fParamA;      // the body's largest extent
  float fHeight;
  bool bLarge;
  bool bShapeValid;  // false: a circle of radius fParamA, no yaw
  uint32_t dwPieceKind;  // the placement type of its collision piece
  uint32_t dwStationCount;
  float avStation[4][4];  // crew stations (x, y, z, w), in carried-group order
};

inline constexpr uint32_t kArmsPushWeight = 0x8000000;
inline constexpr uint32_t kArmsMaxCrew = 4;

// The constants of an engine pointed at one of the five engine tables; null otherwise.
const S_ARMS_BODY* GetArmsBody(const CActData* pActor);

// The crew motion an engine's next motion gives a crew member of the kind (-1 none),
// and whether it is skipped for a member already playing it.
struct S_ARMS_CREW_CUE {
  int16_t nMotion;
  bool bSkipWhenPlaying;
  bool bTimed;  // the battering ram's phase-locked 167 -> 168 change
};
S_ARMS_CREW_CUE GetArmsCrewCue(int32_t nKind, int32_t nEngineMotion);

// Stands each crew member on its station, turned with the engine. Members beyond the
// kind's stations are left where they are.
void PlaceArmsCrew(CActData* pEngine);
// Queues on each crew member the crew motion of the engine's next motion.
void CueArmsCrew(CActData* pEngine, int16_t nEngineMotion);

// The operations of the engine tables.
struct CActArmsOps {
  static bool NeedsFullUpdate(CActBase* pActor);
  static void QueueMotion(CActData* pActor, int16_t nMotion, float fBlend, float fEndFrame, float fStartFrame,
                          uint8_t byBlendFlags);
  static void RegisterCollisionPieces(CActData* pActor);
  // Catapult and ballista: the launch pitch, the yaw towards the aim point from the
  // muzzle, and the speed of the bullet row (solved on an arc for gravity bullets).
  static bool ComputeLaunchAim(CActData* pActor, float* pfPitch, float* pfYaw, float* pfSpeed);
  // Spread bow: straight ahead at speed 100.
  static bool ComputeFixedAim(CActData* pActor, float* pfPitch, float* pfYaw, float* pfSpeed);
  static bool IsLargeBody(CActData* pActor);
  static float GetBodyParamA(CActData* pActor);
  static float GetBodyParamB(CActData* pActor, float fAngle);
  static float GetBodyParamC(CActData* pActor, float fAngle);
  static float GetBodyParamD(CActData* pActor);
  static uint32_t GetPushWeight(CActData* pActor);
  static void GetBodyVolume(CActData* pActor, S_BODY_SHAPE* pShape);
};
