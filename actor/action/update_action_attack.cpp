/*
 * Turns attack commands and kept presses into a motion queued on the actor. Update hands soldiers
 * to their own set and otherwise tries the mounted or foot handlers in order until one takes the
 * frame. A handler reads the current motion's motion row for the situation, and its attack row for
 * when that attack can be left and what may follow. A press that comes too early is stored in the
 * actor's flags while the handler returns false; it then counts as a press in later frames until
 * Update clears it.
 */
#include "actor/action/update_action_attack.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_row_access.h"
#include "actor/action/ravok_attack.h"

namespace {

// Unit types that carry the soldiers' own attack set.
bool AtkIsSoldierType(uint32_t dwType) { return (dwType >= 48 && dwType <= 53) || dwType == 59; }

constexpr float kAtkRiseMin = -20.0f;
constexpr float kAtkRiseMax = 64.0f;
constexpr float kAtkAirFloorMargin = 50.0f;
constexpr float kAtkHalfPi = std::numbers::pi_v<float> * 0.5f;
// The charged finisher count below which level 3 gives another 332.
constexpr int16_t kAtkFinisherRepeat = 3;

}  // namespace

// --- queries -------------------------------------------------------------------------------

bool CUpdateActionAttack::HasCommand(uint32_t dwBit) const {
  return TestRowBit(m_pActor->m_adwStateFlags, dwBit);
}
bool CUpdateActionAttack::HasFlag(uint32_t dwFlags) const { return (m_pActor->m_dwActFlags & dwFlags) != 0; }
const S_MOTION_ROW* CUpdateActionAttack::GetMotionRow() const { return GetActMotionRow(m_pActor, m_pActor->m_nMotion); }
const S_ATTACK_ROW* CUpdateActionAttack::GetAttackRow() const { return GetActAttackRow(m_pActor, m_pActor->m_nMotion); }
bool CUpdateActionAttack::HasRowBit(uint32_t dwBit) const {
  const S_MOTION_ROW* pRow = GetMotionRow();
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}
bool CUpdateActionAttack::HasAttackRowBit(uint32_t dwBit) const {
  const S_ATTACK_ROW* pRow = GetAttackRow();
  return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit);
}
bool CUpdateActionAttack::IsPlayerControlled() const {
  return HasFlag(kActFlagPlayer1 | kActFlagPlayer2);
}
int32_t CUpdateActionAttack::GetChargeLevel() const { return m_pActor->GetChargeLevel(); }
bool CUpdateActionAttack::InMotion5Context() const { return HasRowBit(11) && m_pActor->m_fMotion5Time >= 60.0f; }
bool CUpdateActionAttack::HasCommandYaw() const { return m_pActor->m_fPresetYaw != kActTwoPi; }
bool CUpdateActionAttack::HasOrder(uint32_t dwBit) const {
  return dwBit < 16 && (m_pActor->m_wMotionFlags & (1u << dwBit)) != 0;
}
bool CUpdateActionAttack::HasVariantOrder() const {
  return (m_pActor->m_wMotionFlags & ((1u << 0) | (1u << 3) | (1u << 6) | (1u << 8))) != 0;
}
void CUpdateActionAttack::ClearOrders() { m_pActor->m_wMotionFlags = static_cast<uint16_t>(m_pActor->m_wMotionFlags & ~0x1fu); }
void CUpdateActionAttack::ClearBufferedFlags() { m_pActor->m_dwActFlags &= ~kAttackFlagBuffered; }
bool CUpdateActionAttack::IsPowerPressed() const { return HasCommand(1) || HasFlag(kAttackFlagBufPower); }

void CUpdateActionAttack::Queue(int32_t nMotion, float fBlend, float fEnd, float fStart, uint8_t bySwitch) {
  m_pActor->QueueMotion(static_cast<int16_t>(nMotion), fBlend, fEnd, fStart, bySwitch);
}

// --- shared operations -------------------------------------------------------------------

void CUpdateActionAttack::ResetMotionQueue() {
  ResetNextMotion(m_pActor);
  ResetSecondQueue(m_pActor);
}

bool CUpdateActionAttack::BufferIfNoChainFrame(uint32_t dwFlags) {
  const S_ATTACK_ROW* pRow = GetAttackRow();
  if (pRow == nullptr || pRow->byChainFrame != kRowByteNone) return false;
  // The whole buffered set is replaced, so one press is kept at a time: a normal press stored over
  // a kept power press sets flag 13 and clears flag 14.
  m_pActor->m_dwActFlags = (m_pActor->m_dwActFlags & ~kAttackFlagBuffered) | dwFlags;
  return true;
}

float CUpdateActionAttack::GetChainFrame(bool* pbAhead) const {
  const float fFrame = m_pActor->m_fMotionFrame;
  const S_ATTACK_ROW* pRow = GetAttackRow();
  // The fallback of -1 lies below a motion frame, so without a row the current frame comes back.
  // With chain frame 20, frame 12 gives 20 and ahead, while frames 20 and 25 give themselves and
  // not ahead.
  const float fChain = pRow != nullptr ? GetAttackChainFrame(*pRow) : -1.0f;
  const bool bAhead = fChain > fFrame;
  if (pbAhead != nullptr) *pbAhead = bAhead;
  return bAhead ? fChain : fFrame;
}

float CUpdateActionAttack::GetEntryFrame(int32_t nMotion) const {
  const S_ATTACK_ROW* pRow = GetActAttackRow(m_pActor, nMotion);
  return pRow != nullptr ? GetAttackEntryFrame(*pRow, false) : 0.0f;
}

int32_t CUpdateActionAttack::FindNextAttackMotion(int32_t nMotion, int32_t nLevel) const {
  // Only the four charge levels have a bit in the rows.
  if (nLevel < 0 || nLevel > 3) return -1;
  const CUnitMotionData* pData = m_pActor->GetUnitData();
  if (pData == nullptr) return -1;
  // The link runs backwards: a row names the motion it follows, and its bits 0 to 3 say at which
  // charge levels. From 320 at level 2 the result is the lowest number whose row links to 320 and
  // has bit 2 set.
  for (int32_t n = kAttackStringFirst; n <= kAttackStringLast; ++n) {
    const S_ATTACK_ROW* pRow = pData->GetAttackRow(n);
    if (pRow->wLinkMotion == nMotion && TestRowBit(pRow->adwFlags, static_cast<uint32_t>(nLevel))) return n;
  }
  return -1;
}

// --- the frame -----------------------------------------------------------------------------

bool CUpdateActionAttack::Update(bool* pbRunNormalStage) {
  *pbRunNormalStage = false;
  if (AtkIsSoldierType(m_pActor->m_bUnitType)) return RunSoldierSet();

  if (HasRowBit(18)) {
    const bool bRavok = TryMountedRavokAttack(m_pActor);
    *pbRunNormalStage = bRavok;
    if (bRavok || TryMountedPowerAttack() || TryMountedNormalAttack()) {
      ClearBufferedFlags();
      return true;
    }
    return false;
  }

  const bool bRavok = TryRavokAttack(m_pActor, false);
  *pbRunNormalStage = bRavok;
  // The order of the calls is the priority, so with both buttons pressed power goes before normal.
  // A handler that merely buffers returns false: the handlers after it still run, and the buffered
  // flags are not cleared on its account.
  if (bRavok || TryPowerAttack() || TryNormalAttack() || TryCommand4Attack() || TryGuardCancel() || TryDodge()) {
    ClearBufferedFlags();
    return true;
  }
  return false;
}

// --- normal attack -------------------------------------------------------------------------

bool CUpdateActionAttack::TryNormalAttack() {
  if (!(HasCommand(0) || HasFlag(kAttackFlagBufNormal)) || !HasRowBit(0)) return false;
  // The queue is emptied before the outcome is known, so a press that is then refused or buffered
  // still drops a motion queued earlier.
  ResetMotionQueue();
  if (HasRowBit(36)) return StartLayeredAttack(false);
  if (HasRowBit(14)) return StartAirNormalAttack();
  if (HasRowBit(13)) return StartRow13Attack(false);
  if (HasRowBit(12)) return StartMotionNow(352);
  if (InMotion5Context()) return StartMotionNow(349);
  // Without row bit 21 the motion gives way at once. With it, attack-row bit 24 is needed before
  // the press can chain, restart or be buffered.
  if (!HasRowBit(21)) return StartMotionNow(320);
  if (!HasAttackRowBit(24)) return false;
  const int32_t nMotion = m_pActor->m_nMotion;
  if (HasAttackRowBit(4) && !HasAttackRowBit(9) && nMotion != 377 && nMotion != 378) return ChainNormalAttack();
  return RestartNormalString();
}

bool CUpdateActionAttack::ChainNormalAttack() {
  const int32_t nMotion = m_pActor->m_nMotion;
  int32_t nNext = -1;
  // Bit 5 picks the follow-up here instead of from the rows. At charge level 3 a finisher count of
  // 2 gives 332 and a count of 3 gives 338; 332 itself goes on to 333 whatever the level.
  if (HasAttackRowBit(5)) {
    if (nMotion == 332) {
      nNext = 333;
    } else if (GetChargeLevel() == 3 && m_pActor->m_nFinisherCount < kAtkFinisherRepeat) {
      nNext = 332;
    } else {
      nNext = 338;
    }
    if (BufferIfNoChainFrame(kAttackFlagBufNormal)) return false;
  } else {
    // Buffering comes before the search, so a press is kept even if the charge level offers no
    // next attack yet; the level is read again when the press is retried.
    if (BufferIfNoChainFrame(kAttackFlagBufNormal)) return false;
    nNext = FindNextAttackMotion(nMotion, GetChargeLevel());
    if (nNext < 0) return false;
  }
  // Past the chain frame the press is swallowed: the frame is taken, nothing queued.
  bool bAhead = false;
  const float fChain = GetChainFrame(&bAhead);
  if (bAhead) Queue(nNext, 0.0f, fChain, 0.0f, 1);
  return true;
}

bool CUpdateActionAttack::RestartNormalString() {
  const S_ATTACK_ROW* pRow = GetAttackRow();
  if (pRow == nullptr) return false;
  if (pRow->byChainFrame == kRowByteNone) {
    m_pActor->m_dwActFlags = (m_pActor->m_dwActFlags & ~kAttackFlagBuffered) | kAttackFlagBufNormal;
    return false;
  }
  // Unlike in ChainNormalAttack, a late press still counts: with chain frame 30, frame 20 waits
  // until 30 and frame 34 switches at 34.
  const float fEnd = std::max(GetAttackChainFrame(*pRow), m_pActor->m_fMotionFrame);
  Queue(320, -1.0f, fEnd, GetEntryFrame(320), 8);
  return true;
}

// --- power attack --------------------------------------------------------------------------

bool CUpdateActionAttack::TryPowerAttack() {
  if (!HasRowBit(0)) return false;
  const bool bPressed = IsPowerPressed();
  if (HasRowBit(36)) return bPressed && StartLayeredAttack(true);
  if (HasRowBit(14)) return bPressed && StartAirPowerAttack();
  if (HasRowBit(13)) return bPressed && StartRow13Attack(true);
  if (HasRowBit(12)) return bPressed && StartMotionNow(353);
  if (InMotion5Context()) return bPressed && StartMotionNow(350);
  // Bit 7 is checked without asking for a press, because letting go of the button is what makes
  // ContinueChargeAttack queue the release.
  if (HasAttackRowBit(7)) return ContinueChargeAttack();
  if (HasAttackRowBit(8) && ChainOnPowerPress()) return true;
  return StartChargeAttack();
}

bool CUpdateActionAttack::StartChargeAttack() {
  if (!IsPowerPressed()) return false;
  ResetMotionQueue();
  if (!HasRowBit(21)) return StartMotionNow(IsPlayerControlled() ? 339 : 419);
  const S_ATTACK_ROW* pRow = GetAttackRow();
  if (pRow == nullptr || !TestRowBit(pRow->adwFlags, 24)) return false;
  const bool bNoChain = pRow->byChainFrame == kRowByteNone;
  // With bit 8 the press also waits for the entry frame: entry 18 at frame 10 buffers it, and the
  // kept flag repeats the attempt until frame 18 allows queueing.
  const bool bBeforeEntry =
      TestRowBit(pRow->adwFlags, 8) && GetAttackEntryFrame(*pRow, true) > m_pActor->m_fMotionFrame;
  if (bNoChain || bBeforeEntry) {
    m_pActor->m_dwActFlags = (m_pActor->m_dwActFlags & ~kAttackFlagBuffered) | kAttackFlagBufPower;
    return false;
  }
  Queue(339, -1.0f, GetChainFrame(nullptr), GetEntryFrame(339), 1);
  return true;
}

bool CUpdateActionAttack::ContinueChargeAttack() {
  const float fLength = GetMotionFrameCount(m_pActor->m_pMotionData);
  if (HasCommand(1) || HasCommand(20)) {
    // Once the release 340 is queued, pressing again does not bring the charge back. Returning
    // false lets the handlers after this one run.
    if (m_pActor->m_nNextMotion == 340) return false;
    // Looked up afresh in each held frame, so the level reached by then picks the attack. It is
    // queued for the motion's full length, which lets the charge motion play out.
    const int32_t nNext = FindNextAttackMotion(m_pActor->m_nMotion, GetChargeLevel());
    if (nNext < 0) return false;
    Queue(nNext, 0.0f, fLength, 0.0f, 1);
    return true;
  }
  // Released: the charge motion gives way to its release; the frame stays taken so no
  // later handler runs while such an attack plays.
  if (m_pActor->m_nMotion == 339) Queue(340, 0.0f, fLength, 0.0f, 1);
  return true;
}

bool CUpdateActionAttack::ChainOnPowerPress() {
  const S_ATTACK_ROW* pRow = GetAttackRow();
  if (!IsPowerPressed() || pRow == nullptr || !TestRowBit(pRow->adwFlags, 6)) return false;
  if (pRow->byEntryFrame == kRowByteNone) return false;
  const float fEntry = static_cast<float>(pRow->byEntryFrame);
  // The press has to come by the entry frame: with entry 15, frames up to 15 queue the next attack
  // for frame 15, and at 16 the false result leaves the press to StartChargeAttack.
  if (m_pActor->m_fMotionFrame > fEntry) return false;
  const int32_t nNext = FindNextAttackMotion(m_pActor->m_nMotion, GetChargeLevel());
  if (nNext < 0) return false;
  Queue(nNext, 0.0f, fEntry, 0.0f, 1);
  return true;
}

// --- command-4 attack, guard cancel, dodge --------------------------------------------------

bool CUpdateActionAttack::TryCommand4Attack() {
  if (!(HasCommand(4) || HasFlag(kAttackFlagBufCommand4)) || !HasRowBit(1)) return false;
  ResetMotionQueue();
  if (!HasRowBit(21)) return StartMotionNow(360);
  if (!HasAttackRowBit(24)) return false;
  if (BufferIfNoChainFrame(kAttackFlagBufCommand4)) return false;
  Queue(360, -1.0f, GetChainFrame(nullptr), 0.0f, 1);
  return true;
}

bool CUpdateActionAttack::TryGuardCancel() {
  // Row bit 21 is required here: guarding out of other motions belongs to
  // CUpdateActionNormal::TryGuardCommand, which in turn refuses motions 320 to 511 and starts the
  // same motion 11 on foot.
  if (!(HasCommand(24) || HasFlag(kAttackFlagBufGuard)) || !HasRowBit(3) || !HasRowBit(21)) return false;
  ResetMotionQueue();
  if (!HasAttackRowBit(24)) return false;
  if (BufferIfNoChainFrame(kAttackFlagBufGuard)) return false;
  Queue(11, -1.0f, GetChainFrame(nullptr), 0.0f, 1);
  return true;
}

bool CUpdateActionAttack::TryDodge() {
  CActData* a = m_pActor;
  // Not while still rising.
  if (!HasCommand(5) || !HasRowBit(9) || a->m_afActionValue[1] > 0.0f) return false;
  StartMotionNow(406);
  // The rise of 12 also blocks the next dodge, since the test above refuses while this value is
  // over 0.
  a->m_afActionValue[1] = 12.0f;
  if (HasCommandYaw()) {
    a->m_afActionValue[0] = 8.0f;
    a->SetActionAngle(a->m_fPresetYaw);
  }
  return true;
}

// --- starters ------------------------------------------------------------------------------

bool CUpdateActionAttack::StartMotionNow(int32_t nMotion) {
  Queue(nMotion, 0.0f, m_pActor->m_fMotionFrame, 0.0f, 1);
  return true;
}

namespace {
// Falling too close above the recorded floor leaves no room for an air attack.
bool AtkAirTooLow(const CActData* a) {
  return a->m_afActionValue[0] < 0.0f && a->m_vAnchorPos[1] < a->m_fRefHeight + kAtkAirFloorMargin;
}
}  // namespace

bool CUpdateActionAttack::StartAirNormalAttack() {
  CActData* a = m_pActor;
  if (AtkAirTooLow(a)) return false;
  StartMotionNow(354);
  float& fRise = a->m_afActionValue[1];
  // Half the rise is kept, up to 64: 40 becomes 20 and 200 becomes 64. A falling actor is set to
  // 0.
  fRise = fRise > 0.0f ? std::clamp(fRise * 0.5f, kAtkRiseMin, kAtkRiseMax) : 0.0f;
  return true;
}

bool CUpdateActionAttack::StartAirPowerAttack() {
  CActData* a = m_pActor;
  if (AtkAirTooLow(a)) return false;
  StartMotionNow(357);
  // The row of 357 is fetched by number because the switch is only queued and m_nMotion may still
  // hold the old motion.
  const S_MOTION_ROW* pRow = GetActMotionRow(a, 357);
  if (pRow != nullptr && TestRowBit(pRow->adwFlags, 52)) {
    a->m_afActionValue[1] = 0.0f;
    return true;
  }
  float& fSpeed = a->m_afActionValue[0];
  // The difference is wrapped so that 350 degrees counts as 10 the other way. No direction, or one
  // within 90 degrees of the action angle, keeps half the speed, so 10 becomes 5; otherwise it
  // drops to 0.
  const bool bAlong = !HasCommandYaw() || std::fabs(WrapActAngle(a->m_fPresetYaw - a->m_fActionAngle)) < kAtkHalfPi;
  fSpeed = bAlong ? std::max(fSpeed * 0.5f, 0.0f) : 0.0f;
  if (pRow != nullptr && pRow->cLaunchV != 0) {
    a->m_afActionValue[1] = std::clamp(static_cast<float>(pRow->cLaunchV), kAtkRiseMin, kAtkRiseMax);
  }
  return true;
}

bool CUpdateActionAttack::StartRow13Attack(bool bPower) {
  int32_t nMotion = 381;
  // Bit 15 swaps 381 for 377 or 378 by the context flag, and power adds 2 to the result, giving
  // 383, 379 or 380.
  if (HasAttackRowBit(15)) nMotion = HasFlag(kAttackFlagContext) ? 377 : 378;
  if (bPower) nMotion += 2;
  return StartMotionNow(nMotion);
}

bool CUpdateActionAttack::StartLayeredAttack(bool bPower) {
  CActData* a = m_pActor;
  if (bPower) {
    a->m_dwActFlags |= kAttackFlagHold;
    a->m_fChainTimer = 0.0f;
    return true;
  }
  StartMotionNow(321);
  // The layered motion carries on as the matching layer of the shot.
  if (a->m_nLayerMotion == 145 || a->m_nLayerMotion == 153) {
    // The weight is copied so that the layer keeps its strength across the change from 145 to 320
    // or from 153 to 322.
    a->m_nNextLayerMotion = a->m_nLayerMotion == 145 ? int16_t{320} : int16_t{322};
    a->m_fNextLayerWeight = a->m_fLayerWeight;
  }
  return true;
}

// --- riding --------------------------------------------------------------------------------

bool CUpdateActionAttack::TryMountedNormalAttack() {
  CActData* a = m_pActor;
  if (!(HasCommand(0) || HasFlag(kAttackFlagBufNormal)) || !HasRowBit(0)) return false;
  ResetMotionQueue();
  if (!HasRowBit(21)) {
    const S_ATTACK_ROW* pRow = GetActAttackRow(a, 385);
    const float fStart = a->m_nMotion == 68 ? 0.0f : (pRow != nullptr ? GetAttackEntryFrame(*pRow, true) : 0.0f);
    Queue(385, -1.0f, a->m_fMotionFrame, fStart, 1);
    a->m_nFinisherCount = 0;
    return true;
  }
  if (!HasAttackRowBit(24)) return false;
  // The string runs for as many finishers as the charge level allows.
  if (a->m_nFinisherCount > GetChargeLevel()) return false;
  if (HasAttackRowBit(4)) {
    int32_t nNext = 385;
    // The string begins 385, 386, 387 and then swings between 386 and 387; another motion with bit
    // 4 leads into 385.
    if (a->m_nMotion == 385 || a->m_nMotion == 387) {
      nNext = 386;
    } else if (a->m_nMotion == 386) {
      nNext = 387;
    }
    if (BufferIfNoChainFrame(kAttackFlagBufNormal)) return false;
    bool bAhead = false;
    const float fChain = GetChainFrame(&bAhead);
    if (bAhead) Queue(nNext, 0.0f, fChain, 0.0f, 1);
    return true;
  }
  if (BufferIfNoChainFrame(kAttackFlagBufNormal)) return false;
  Queue(387, -1.0f, GetChainFrame(nullptr), GetEntryFrame(387), 1);
  a->m_nFinisherCount = 0;
  return true;
}

bool CUpdateActionAttack::TryMountedPowerAttack() {
  if (!IsPowerPressed() || !HasRowBit(0)) return false;
  ResetMotionQueue();
  if (!HasRowBit(21)) return StartMotionNow(388);
  if (!HasAttackRowBit(24)) return false;
  // With chain frame 255 the press is kept, and IsPowerPressed repeats the attempt in later frames
  // until the motion can be left.
  if (BufferIfNoChainFrame(kAttackFlagBufPower)) return false;
  Queue(388, -1.0f, GetChainFrame(nullptr), GetEntryFrame(388), 1);
  return true;
}
