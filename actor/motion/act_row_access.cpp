/*
 * Decodes single fields of motion, hit and attack rows, turning stored bytes and their "none"
 * markers into frames, motion numbers and flags. Most functions take a row the caller already
 * holds and keep no state. Only the attack row lookup and the flag test built on it start from an
 * actor. Where a lookup returns false, its outputs stay unwritten, so callers must check the
 * result first.
 */
#include "actor/motion/act_row_access.h"

#include <cstddef>

#include "actor/core/act_base.h"

// The weapon-hand window lies in the row's second reserved run, after the two hands'
// own windows.
static_assert(offsetof(S_MOTION_ROW, abyReserved1) == 32);
// The build stops if a field added earlier in the row shifts these bytes.
static_assert(offsetof(S_ATTACK_ROW, abyProjectile) == 40);
static_assert(offsetof(S_ATTACK_ROW, abyHitSpark) == 49);
static_assert(offsetof(S_ATTACK_ROW, abyLaunchAngle) == 51);
static_assert(offsetof(S_ATTACK_ROW, byProjectileInterval) == 53);

namespace {
constexpr uint32_t kLastRealMotion = 510;
// The marker is 0xff although cue words are 16 bits wide, so neither an event nor a frame of 255
// can be stored as a cue.
constexpr uint16_t kNoCueWord = 0xff;
constexpr uint8_t kWeaponHand0 = 1;
constexpr uint8_t kWeaponHand1 = 2;
}  // namespace

const S_ATTACK_ROW* GetActAttackRow(const CActData* pActor, int32_t nMotion) {
  const CUnitMotionData* pUnit = pActor != nullptr ? pActor->GetUnitData() : nullptr;
  return pUnit != nullptr ? pUnit->GetAttackRow(nMotion) : nullptr;
}

// 510 comes back as 510, while 511 (kMotionNextNone) becomes -1.
int32_t GetRowNextMotion(const S_MOTION_ROW& row) {
  return row.wNextMotion <= kLastRealMotion ? static_cast<int32_t>(row.wNextMotion) : -1;
}

bool GetRowEffectCue(const S_MOTION_ROW& row, uint32_t dwCue, uint16_t* pwEvent, uint16_t* pwFrame) {
  if (dwCue >= 4) return false;
  const uint16_t wEvent = row.awCue[dwCue][0];
  const uint16_t wFrame = row.awCue[dwCue][1];
  if (wEvent == kNoCueWord || wFrame == kNoCueWord) return false;
  *pwEvent = wEvent;
  *pwFrame = wFrame;
  return true;
}

bool GetRowWeaponHandWindow(const S_MOTION_ROW& row, S_WEAPON_HAND_WINDOW* pWindow) {
  const uint8_t byHand = row.abyReserved1[0];
  const uint8_t byStart = row.abyReserved1[1];
  const uint8_t byEnd = row.abyReserved1[2];
  // A window needs a hand byte of 1 or 2 and a start; a missing end only leaves it open.
  if ((byHand != kWeaponHand0 && byHand != kWeaponHand1) || byStart == kRowByteNone) return false;
  pWindow->dwHand = byHand == kWeaponHand0 ? 0 : 1;
  pWindow->fStart = static_cast<float>(byStart);
  pWindow->fEnd = byEnd == kRowByteNone ? kWeaponHandWindowOpenEnd : static_cast<float>(byEnd);
  return true;
}

uint32_t GetWeaponHandAt(const S_MOTION_ROW& row, float fFrame, uint32_t dwDefault) {
  S_WEAPON_HAND_WINDOW window{};
  if (!GetRowWeaponHandWindow(row, &window)) return dwDefault;
  // Negative frames count as 0, so a window starting at 0 already holds then. Both bounds are
  // inclusive: bytes 2, 10, 20 give hand 1 at frame 20.0 and the default at 20.5.
  const float f = fFrame > 0.0f ? fFrame : 0.0f;
  return (f >= window.fStart && f <= window.fEnd) ? window.dwHand : dwDefault;
}

bool IsHitEntryPresent(const S_HIT_ENTRY& entry) { return entry.byVolumeKind != kRowByteNone; }

float GetHitEntryStartFrame(const S_HIT_ENTRY& entry) {
  if (entry.byStartFrame != kRowByteNone) return static_cast<float>(entry.byStartFrame);
  // An entry with only an end runs from frame 0; with neither byte its start moves to the open
  // end, which keeps it inactive on earlier frames.
  return entry.byEndFrame != kRowByteNone ? 0.0f : kRowFrameOpenEnd;
}

float GetHitEntryEndFrame(const S_HIT_ENTRY& entry) {
  return entry.byEndFrame == kRowByteNone ? kRowFrameOpenEnd : static_cast<float>(entry.byEndFrame);
}

bool IsHitEntryActiveAt(const S_HIT_ENTRY& entry, float fFrame) {
  return IsHitEntryPresent(entry) && fFrame >= GetHitEntryStartFrame(entry) && fFrame <= GetHitEntryEndFrame(entry);
}

uint16_t GetHitEntryKnockMotion(const S_HIT_ENTRY& entry) {
  // Low byte first: 0x2C, 0x01 gives 300.
  return static_cast<uint16_t>(entry.abyKnockMotion[0] | (entry.abyKnockMotion[1] << 8));
}

uint16_t GetHitEntryFlinchMotion(const S_HIT_ENTRY& entry) {
  return static_cast<uint16_t>(entry.abyFlinchMotion[0] | (entry.abyFlinchMotion[1] << 8));
}

float GetAttackEntryFrame(const S_ATTACK_ROW& row, bool bNoneIsOpenEnd) {
  if (row.byEntryFrame != kRowByteNone) return static_cast<float>(row.byEntryFrame);
  return bNoneIsOpenEnd ? kRowFrameOpenEnd : 0.0f;
}

float GetAttackChainFrame(const S_ATTACK_ROW& row) {
  // -1 cannot clash with a stored frame, as those start at 0.
  return row.byChainFrame == kRowByteNone ? -1.0f : static_cast<float>(row.byChainFrame);
}

int32_t GetAttackLevel(const S_ATTACK_ROW& row) {
  return row.byAttackLevel < kAttackLevelNone ? static_cast<int32_t>(row.byAttackLevel) : kAttackLevelNone;
}

int32_t GetAttackHitSpark(const S_ATTACK_ROW& row, uint32_t dwEntry) {
  if (dwEntry >= 2 || row.abyHitSpark[dwEntry] == kRowByteNone) return -1;
  return row.abyHitSpark[dwEntry];
}

bool GetAttackProjectile(const S_ATTACK_ROW& row, uint32_t dwEntry, S_ATTACK_PROJECTILE* pProjectile) {
  if (dwEntry >= 2 || row.abyProjectile[dwEntry][0] == kRowByteNone) return false;
  pProjectile->byType = row.abyProjectile[dwEntry][0];
  // The angles are stored as signed bytes: 0xF6 reads as -10.
  pProjectile->cPitch = static_cast<int8_t>(row.abyProjectile[dwEntry][1]);
  pProjectile->cYaw = static_cast<int8_t>(row.abyProjectile[dwEntry][2]);
  pProjectile->byLaunchAngle = row.abyLaunchAngle[dwEntry];
  return true;
}

uint32_t GetAttackProjectileInterval(const S_ATTACK_ROW& row) {
  // Stored 0 and 1 both give 1, so the result is never 0.
  return row.byProjectileInterval < 2 ? 1u : row.byProjectileInterval;
}

bool TestAttackRowOfMotion(const CActData* pActor, int32_t nMotion, uint32_t dwMask) {
  const S_ATTACK_ROW* pRow = GetActAttackRow(pActor, nMotion);
  // One matching bit of the first flag word is enough; a missing actor, unit data or row gives
  // false.
  return pRow != nullptr && (pRow->adwFlags[0] & dwMask) != 0;
}
