// The motion player of the character actors and their weapon actors: one main motion
// from the unit's motion rows, blended in from the previous one, a queued next motion
// that takes over at the end, and the root-motion hand-over between the two. Weapons
// run the same advance and blend on their own fields; their holder hands them every
// motion change.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"

namespace zeb2 {
class CMotionData;
}
struct S_MOTION_ROW;

// Row value of a motion row's next motion meaning none: the current motion repeats.
inline constexpr int16_t kMotionNextNone = 511;
// How far ahead of the frame the end is looked for: a motion switches when less than
// this many steps remain.
inline constexpr float kMotionLookAhead = 1.3333333f;

// The frame count of a motion (0 without one).
float GetMotionFrameCount(const zeb2::CMotionData* pMotion);
// The root node's height in the motion at the frame (0 without a motion or root track).
float GetMotionRootHeight(const zeb2::CMotionData* pMotion, float fFrame);
// The actor's motion row n, or null outside the rows or without unit data.
const S_MOTION_ROW* GetActMotionRow(const CActData* pActor, int32_t nMotion);
// The length of motion n of the actor's unit data as stored; 0 without an actor, unit
// data or motion.
float GetActMotionLength(const CActData* pActor, int32_t nMotion);

// The display code a row's held-object byte chooses: -1 the actor's default; 1, 2, 3
// the codes 165, 171, 168; anything else 174.
uint8_t GetHeldObjectCode(const CActData* pActor, int8_t cRowCode);

// Switches the actor to motion m at frame f, ending at the motion's frame count or L
// when that is smaller, with every side effect of a motion change.
void ChangeMotion(CActData* pActor, int16_t nMotion, float fStartFrame, float fFrameLimit);
// ChangeMotion (m, 0, full length).
void SetMotion(CActData* pActor, int16_t nMotion);
void ResetNextMotion(CActData* pActor);
void ResetSecondQueue(CActData* pActor);
// True when the current row has any bit of mask A in its first flag word or any bit of
// mask B in its second.
bool TestMotionFlags(const CActData* pActor, uint32_t dwMaskA, uint32_t dwMaskB);
// Whether the hand's window of the current row holds the current frame; the output
// byte tells which form answered (0 none, 1 inside the window, 2 outside it while the
// row's second form for the hand is on).
bool TestHandWindow(const CActData* pActor, uint32_t dwHand, uint8_t* pbyOut);
// The anchor from the position, raised by the vertical root travel that the next
// motion n does not repeat.
void InitMotionRootOffset(CActData* pActor, int16_t nNextMotion);
// Turns the anchor about the position in the ground plane.
void RotateAnchor(CActData* pActor, float fAngle);

// Results of SettleOnGround.
enum : uint32_t { kSettleGround = 0, kSettleWater = 1, kSettleAir = 2 };
// A fresh ground query (the actor's Update) decides where the actor stands: deep
// water lifts it to float (water, or ground when the lift brought the ground back
// up); with air allowed an actor above the ground stays there. The height is where it
// ends up standing.
uint32_t SettleOnGround(CActData* pActor, bool bAllowAir, float* pfHeight);
// Warps the actor to the position, settles it and starts the standing, swimming or
// falling motion (the riding ones when mounted).
void PlaceOnGround(CActData* pActor, const float (&vPosition)[4], bool bMounted);

// The per-frame motion advance (the first step of the timers' update), for characters
// and weapons alike.
void AdvanceMotion(CActMotion* pActor);

// Ground-plane turn of a local (x, z) by the yaw, the actors' convention.
void TurnByYaw(float fX, float fZ, float fYaw, float* pfX, float* pfZ);
// Takes back from the anchor the root travel a motion has made by the frame, so that a
// motion started part-way in does not replay it.
void RewindAnchorByRootTravel(CActData* pActor, const zeb2::CMotionData* pMotion, float fFrame);

// Moves the current motion into the blend's previous slot and starts a blend of the
// length (the caller changes the motion next).
void StartMotionBlend(CActMotion* pActor, float fBlendLength);

// The flash timer's step: a timed flash (state 0) blinks once more for 7 frames, then
// ends; a flash in state 1 stays on until a motion change ends it. With the flashes
// switched off (reduced model detail or shaders) the timer stands still.
void StepFlashTimer(CActData* pActor, float fStep);

// The turn a finished turning motion gives from its row's first flag word: pi for bit
// 28, else pi/2 for bit 29, else -pi/2 for bit 30; false when none is set. The
// characters' turn-to-fit and the animal kinds read the same row bits.
bool GetAnimalTurnAngle(uint32_t dwFlagsA, float* pfAngle);

// The operations of the motion player, as the kind tables hold them.
struct CActMotionPlayer {
  // Character layer.
  static void UpdateTimers(CActBase* pActor);
  static void StepMotionBlend(CActBase* pActor);
  static void PrepareNextMotion(CActBase* pActor);
  static void ProcessMotion(CActBase* pActor);
  static void SwitchToNextMotion(CActBase* pActor);
  static void StepMotionFrame(CActMotion* pActor, float fYaw);
  static void SetMotionRow(CActMotion* pActor, const zeb2::CMotionData* pMotion, int16_t nMotion, float fFrame);
  static void ClearSubMotion(CActMotion* pActor);
  static float GetMotionRate(CActMotion* pActor);
  static void ClearMotionBlend(CActMotion* pActor);
  static void QueueMotion(CActData* pActor, int16_t nMotion, float fBlend, float fEndFrame, float fStartFrame,
                          uint8_t byBlendFlags);
  // Weapon layer: the same advance and blend on the weapon's own fields; at its end a
  // weapon's motion starts over (its holder hands it the next one).
  static void WeaponUpdateTimers(CActBase* pActor);
  static void WeaponStepMotionBlend(CActBase* pActor);
  static void WeaponSwitchToNextMotion(CActBase* pActor);
  static void WeaponStepMotionFrame(CActMotion* pActor, float fYaw);
  static void WeaponClearSubMotion(CActMotion* pActor);
  static void WeaponClearMotionBlend(CActMotion* pActor);
};

// The size of each unit type 0-71 that motion rates compare, and the size index of a
// row's authored type 0-64.
float GetUnitSize(uint32_t dwUnitType);
int32_t GetAuthoredSizeIndex(uint32_t dwAuthoredType);
