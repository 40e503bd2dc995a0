// The human actor's own rules (officers, soldiers and the players): speed limits, skills
// through the mount, the body cylinder, push weight and when the foot IK rests. The
// wolves and tigers share the speed rules.
#pragma once

#include <cstdint>

class CActBase;
class CActData;
struct S_BODY_SHAPE;

inline constexpr float kHumanBodyRadius = 50.0f;
inline constexpr float kHumanBodyHeight = 160.0f;
// Skills from this number on are the ridden horse's.
inline constexpr uint32_t kHumanFirstMountSkill = 67;

struct CActHumanOps {
  static float GetSpeedLimitA(CActBase* pActor);
  static float GetSpeedLimitB(CActBase* pActor);
  static float GetSpeedBAdjusted(CActBase* pActor);
  static bool HasSkill(CActData* pActor, uint32_t dwSkill);
  static float GetBodyRadius(CActData* pActor);
  static float GetBodyRadiusAt(CActData* pActor, float fAngle);
  static float GetBodyHeight(CActData* pActor);
  // The push weight two touching actors compare.
  static uint32_t GetPushWeight(CActData* pActor);
  // The body cylinder of hit and stage tests; a rider on a posed model stands on its
  // bone 1, other riders take their horse's.
  static void GetBodyVolume(CActData* pActor, S_BODY_SHAPE* pShape);
  // True while the foot IK must rest.
  static bool IsIKSuppressed(CActData* pActor);
};
