// The bombardment area: a circle of the battlefield on which, for a while, shots rain
// from high above, some at random points and some aimed at the officers of the
// targeted sides, while a positional sound plays. The battle AI starts it and moves it
// each frame; the actor manager steps it in the world-object update.
#pragma once

#include <cstdint>

struct S_BOMBARD_AREA {
  float vCentre[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float fYaw = 0.0f;    // from the shots' source point toward the centre
  float fPitch = 0.0f;  // the shots' elevation
  float fDuration = 0.0f;
  float fElapsed = 0.0f;
  uint16_t wSideMask = 0;  // bit s: officers of side s are targets
  uint16_t wShotValue = 0;  // handed to every shot as its side
  uint32_t hSound = 0;      // 0 none
  float fNearTimer = 0.0f;
  float fCloseTimer = 0.0f;
  float fTargetTimer = 0.0f;
};

inline constexpr float kBombardPitch = -1.3561207f;
inline constexpr uint32_t kBombardBulletType = 240;
inline constexpr uint32_t kBombardSound = 67;

// Starts (or restarts) the area. A sound still playing from an earlier start is
// stopped first, so none is left running without a handle.
void StartBombardArea(S_BOMBARD_AREA* pArea, float fDuration, uint16_t wSideMask, uint16_t wShotValue,
                      const float (&vCentre)[4], const float (&vSource)[4]);
// Moves the centre; a playing sound follows it.
void MoveBombardArea(S_BOMBARD_AREA* pArea, const float (&vCentre)[4]);
// One frame: ends the area when its time is over (stopping its sound), else fires the
// shots that are due.
void UpdateBombardArea(S_BOMBARD_AREA* pArea);
// The area cleared: inert, centre (0, 0, 0, 1); a loop sound it still plays is stopped
// and the handle dropped.
void ClearBombardArea(S_BOMBARD_AREA* pArea);
// One shot from high above along the area's yaw and pitch onto the point.
void FireBombardShot(const S_BOMBARD_AREA& area, const float (&vTarget)[4]);
