// Reading the motion and attack rows of an actor's unit data as stored: the values
// that a byte of 255 (or a word of 511) stands for, the hit entries' active windows,
// the effect cues, the projectile fields and the weapon-hand window. Rows come from
// file bytes, so every value that names a motion or a row is checked here once.
#pragma once

#include <cstdint>

#include "actor/core/unit_motion_data.h"

class CActData;

// The row's "no value" byte.
inline constexpr uint8_t kRowByteNone = 255;
// A frame that no motion reaches: the entry or window stays open to the motion's end.
inline constexpr float kRowFrameOpenEnd = 10000.0f;
// The stored next motion of a row without a successor.
inline constexpr uint16_t kRowNextMotionNone = 511;
// Attack levels 0 to 2 are bleed, daze and crumple; every other byte is none.
inline constexpr int32_t kAttackLevelNone = 3;
// Motion-row bit 16: the motion is played on a stage object or ladder (the model code
// calls it "byte 2 bit 0" of the row).
inline constexpr uint32_t kRowBitOnStageObject = 16;

// The attack row of motion n in the actor's unit data; null without an actor or unit
// data, or for a motion outside 320-511. (The motion row is GetActMotionRow's.)
const S_ATTACK_ROW* GetActAttackRow(const CActData* pActor, int32_t nMotion);

// The motion that follows the row's own; -1 for none: 511, and any stored number past
// the last real motion (510).
int32_t GetRowNextMotion(const S_MOTION_ROW& row);

// Effect cue i (0-3): its action event id and motion frame; false for no cue (a word
// of 0xff) or i past 3.
bool GetRowEffectCue(const S_MOTION_ROW& row, uint32_t dwCue, uint16_t* pwEvent, uint16_t* pwFrame);

// The weapon-hand window of a motion row (bytes 32 to 34): while the motion frame lies
// in it, a held weapon moves to the hand the row names. Absent unless the hand byte is
// 1 (hand 0) or 2 (hand 1) and the start byte is given; an end of 255 stands for frame
// 1000.
struct S_WEAPON_HAND_WINDOW {
  uint32_t dwHand;
  float fStart;
  float fEnd;
};
inline constexpr float kWeaponHandWindowOpenEnd = 1000.0f;
bool GetRowWeaponHandWindow(const S_MOTION_ROW& row, S_WEAPON_HAND_WINDOW* pWindow);
// The hand a weapon is held in at the frame (taken as at least 0): the window's hand
// while the frame lies in it, else dwDefault.
uint32_t GetWeaponHandAt(const S_MOTION_ROW& row, float fFrame, uint32_t dwDefault);

// A hit entry with volume kind 255 is absent, whatever its other bytes hold.
bool IsHitEntryPresent(const S_HIT_ENTRY& entry);
// First and last active frame: a start of 255 is 0 when an end is given, else 10000
// (never active); an end of 255 keeps the entry active to the end of the motion.
float GetHitEntryStartFrame(const S_HIT_ENTRY& entry);
float GetHitEntryEndFrame(const S_HIT_ENTRY& entry);
// Present and start <= frame <= end.
bool IsHitEntryActiveAt(const S_HIT_ENTRY& entry, float fFrame);
// The reaction motions of a knock and of a flinch (little-endian words).
uint16_t GetHitEntryKnockMotion(const S_HIT_ENTRY& entry);
uint16_t GetHitEntryFlinchMotion(const S_HIT_ENTRY& entry);

// The frame at which a chained attack starts: a byte of 255 is 0, or 10000 where the
// caller's rule says so.
float GetAttackEntryFrame(const S_ATTACK_ROW& row, bool bNoneIsOpenEnd);
// The frame at which the attack gives way to a chained follow-up; -1 for none (255:
// inputs are buffered).
float GetAttackChainFrame(const S_ATTACK_ROW& row);
// 0, 1 or 2; kAttackLevelNone for any other byte.
int32_t GetAttackLevel(const S_ATTACK_ROW& row);
// The spark kind of a hit by entry i; -1 for none (255) or i past 1.
int32_t GetAttackHitSpark(const S_ATTACK_ROW& row, uint32_t dwEntry);

// What entry i of an attack row launches: a projectile type with its pitch and yaw
// offsets and launch angle in degrees.
struct S_ATTACK_PROJECTILE {
  uint8_t byType;
  int8_t cPitch;
  int8_t cYaw;
  uint8_t byLaunchAngle;
};
// False when the entry strikes rather than launches (type 255) or i is past 1.
bool GetAttackProjectile(const S_ATTACK_ROW& row, uint32_t dwEntry, S_ATTACK_PROJECTILE* pProjectile);
// Frames between two launches of a projectile entry, at least 1 (every frame).
uint32_t GetAttackProjectileInterval(const S_ATTACK_ROW& row);

// Whether the first flag word of the actor's attack row of motion n shares a bit with
// the mask; false for motions outside 320-511 and without unit data.
bool TestAttackRowOfMotion(const CActData* pActor, int32_t nMotion, uint32_t dwMask);
