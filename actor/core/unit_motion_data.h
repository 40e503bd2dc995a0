// The unit data of an actor: one loaded motion set's motion rows (one per motion
// number) and attack rows (motions 320 to 511), kept as stored, with the animations
// their motion numbers were resolved to held beside them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb2 {
class CMotionData;
}

// A motion row (64 bytes, as stored). Row bit n is bit n of the first flag word for n
// below 32, else bit n - 32 of the second.
struct S_MOTION_ROW {
  uint32_t adwFlags[2];
  uint32_t dwMotion;  // the stored motion number of the row's animation
  uint16_t wNextMotion;  // 511: none
  uint8_t byTransitionFrames;
  int8_t cLaunchH;
  int8_t cLaunchV;
  uint8_t abyReserved0[3];
  uint32_t dwModelMotion[2];  // stored ids in the set's two extra packs
  uint8_t abyHandWindow[4];   // start and end frame of hand 0, then of hand 1
  uint8_t abyReserved1[4];
  uint16_t awCue[4][2];  // {action event id, motion frame}
  uint8_t abyReserved2[8];
  uint32_t dwSourceSet;
};
static_assert(sizeof(S_MOTION_ROW) == 64);
static_assert(offsetof(S_MOTION_ROW, dwMotion) == 8);
static_assert(offsetof(S_MOTION_ROW, wNextMotion) == 12);
static_assert(offsetof(S_MOTION_ROW, dwModelMotion) == 20);
static_assert(offsetof(S_MOTION_ROW, abyHandWindow) == 28);
static_assert(offsetof(S_MOTION_ROW, awCue) == 36);
static_assert(offsetof(S_MOTION_ROW, dwSourceSet) == 60);

// One hit entry of an attack row (14 bytes).
struct S_HIT_ENTRY {
  uint8_t byVolumeKind;  // 255: no entry
  uint8_t byStartFrame;
  uint8_t byEndFrame;
  uint8_t byBaseDamage;
  uint8_t byGuardReaction;
  uint8_t byGuardPushSpeed;
  uint8_t abyKnockMotion[2];
  uint8_t byKnockSpeed;  // 0xff keeps
  int8_t cKnockRise;     // 0xff keeps
  uint8_t abyFlinchMotion[2];
  uint8_t byFlinchKnockSpeed;
  int8_t cFlinchKnockRise;
};
static_assert(sizeof(S_HIT_ENTRY) == 14);

// An attack row (64 bytes, as stored), for motions 320 to 511.
struct S_ATTACK_ROW {
  uint32_t adwFlags[2];
  uint16_t wLinkMotion;
  uint8_t byEntryFrame;
  uint8_t byChainFrame;
  S_HIT_ENTRY aHit[2];
  uint8_t abyProjectile[2][3];
  uint8_t byAttackLevel;  // the state class byte: below 3 decides
  uint8_t bySoundClass;
  uint8_t byVoiceCueFrame;
  uint8_t abyHitSpark[2];
  uint8_t abyLaunchAngle[2];
  uint8_t byProjectileInterval;
  uint8_t byReactionSpeed;
  uint8_t abyReserved[9];
};
static_assert(sizeof(S_ATTACK_ROW) == 64);
static_assert(offsetof(S_ATTACK_ROW, aHit) == 12);
static_assert(offsetof(S_ATTACK_ROW, byAttackLevel) == 46);

inline constexpr uint32_t kMotionRowCount = 512;
inline constexpr uint32_t kAttackRowCount = 192;
inline constexpr int32_t kFirstAttackMotion = 320;

class CUnitMotionData {
 public:
  // The row of a motion number, or null outside 0-511.
  const S_MOTION_ROW* GetMotionRow(int32_t nMotion) const {
    return (nMotion >= 0 && nMotion < static_cast<int32_t>(kMotionRowCount)) ? &m_aMotionRows[nMotion] : nullptr;
  }
  // The attack row of an attack motion, or null outside 320-511.
  const S_ATTACK_ROW* GetAttackRow(int32_t nMotion) const {
    const int32_t nRow = nMotion - kFirstAttackMotion;
    return (nRow >= 0 && nRow < static_cast<int32_t>(kAttackRowCount)) ? &m_aAttackRows[nRow] : nullptr;
  }
  // The animation a motion row's motion number was resolved to, or null.
  const zeb2::CMotionData* GetRowMotion(int32_t nMotion) const {
    return (nMotion >= 0 && nMotion < static_cast<int32_t>(kMotionRowCount)) ? m_apRowMotion[nMotion] : nullptr;
  }
  // The row's motions for the first and second weapon model, or null.
  const zeb2::CMotionData* GetRowModelMotion(int32_t nMotion, uint32_t dwModel) const {
    return (nMotion >= 0 && nMotion < static_cast<int32_t>(kMotionRowCount) && dwModel < 2)
               ? m_apRowModelMotion[dwModel][nMotion]
               : nullptr;
  }

  S_MOTION_ROW m_aMotionRows[kMotionRowCount] = {};
  S_ATTACK_ROW m_aAttackRows[kAttackRowCount] = {};
  const zeb2::CMotionData* m_apRowMotion[kMotionRowCount] = {};
  const zeb2::CMotionData* m_apRowModelMotion[2][kMotionRowCount] = {};
};

// Row bit n of a two-word flag set.
inline bool TestRowBit(const uint32_t (&adwFlags)[2], uint32_t dwBit) {
  return dwBit < 64 && (adwFlags[dwBit >> 5] & (1u << (dwBit & 31))) != 0;
}
