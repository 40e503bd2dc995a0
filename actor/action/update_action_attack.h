// The attack strategy: while an actor's current motion still runs, it has the first say
// in the frame. It turns the attack commands (normal and power attack, the command-4
// attack, guard cancel, dodge) into the actor's next motion: attacks from free motions,
// the next attack of a string at the running attack's chain frame, charged strings and
// finishers, and the special attacks of the situation the motion row describes. It never
// plays a motion itself; it queues one on the actor, to start now or at a frame of the
// current motion. A press that comes while the running attack cannot be left yet is
// kept in actor flags 13 to 16 and tried again in the following frames.
//
// Built on the caller's stack for one decision; every lasting value is on the actor.
#pragma once

#include <cstdint>

class CActData;
struct S_ATTACK_ROW;
struct S_MOTION_ROW;

// Actor flag bits of the buffered presses: normal, power, command-4 attack, guard.
enum : uint32_t {
  kAttackFlagContext = 1u << 11,
  kAttackFlagBufNormal = 1u << 13,
  kAttackFlagBufPower = 1u << 14,
  kAttackFlagBufCommand4 = 1u << 15,
  kAttackFlagBufGuard = 1u << 16,
  kAttackFlagBuffered = kAttackFlagBufNormal | kAttackFlagBufPower | kAttackFlagBufCommand4 | kAttackFlagBufGuard,
  kAttackFlagHold = 1u << 19,
  kAttackFlagRideStance = 1u << 27,
};

// The first and last motion an attack string may chain into (511 is never chosen).
inline constexpr int32_t kAttackStringFirst = 320;
inline constexpr int32_t kAttackStringLast = 510;

class CUpdateActionAttack {
 public:
  explicit CUpdateActionAttack(CActData* pActor) : m_pActor(pActor) {}
  virtual ~CUpdateActionAttack() = default;
  CUpdateActionAttack(const CUpdateActionAttack&) = delete;
  CUpdateActionAttack& operator=(const CUpdateActionAttack&) = delete;

  // True when a handler took the frame; *pbRunNormalStage asks the caller to run the
  // normal strategy's first stage as well.
  virtual bool Update(bool* pbRunNormalStage);

  // --- the officers' handlers (true: took the frame) -----------------------------------
  bool TryPowerAttack();
  bool TryNormalAttack();
  bool TryCommand4Attack();
  bool TryGuardCancel();
  bool TryDodge();
  bool TryMountedPowerAttack();
  bool TryMountedNormalAttack();

  // --- starters --------------------------------------------------------------------------
  // Queues the motion to start now, from frame 0 without blending; true.
  bool StartMotionNow(int32_t nMotion);
  bool StartAirNormalAttack();
  bool StartAirPowerAttack();
  bool StartRow13Attack(bool bPower);
  bool StartLayeredAttack(bool bPower);
  bool ChainNormalAttack();
  bool RestartNormalString();
  bool StartChargeAttack();
  bool ContinueChargeAttack();
  bool ChainOnPowerPress();

  // --- the soldier attack set (unit types 48-53 and 59) ----------------------------------
  bool RunSoldierSet();
  bool TrySoldierHeldShot();
  bool TrySoldierNormalAttack();
  bool TrySoldierPowerAttack();
  bool StartSoldierOrderedAttack();
  bool TrySoldierMountedNormal();
  bool TrySoldierMountedPower();

  // --- shared with the animal, siege and Ravok handlers ----------------------------------
  // With no chain frame in the current attack row (255): the buffered flags become the
  // given bits and the caller gives up the frame (true).
  bool BufferIfNoChainFrame(uint32_t dwFlags);
  // The chain frame when it lies above the motion frame (*pbAhead true), else the frame.
  float GetChainFrame(bool* pbAhead) const;
  // The entry frame of the motion's attack row; 255 (or no row) is 0.
  float GetEntryFrame(int32_t nMotion) const;
  // The first attack motion 320-510 whose row follows the motion at the charge level;
  // -1 for none (also for a level outside 0-3).
  int32_t FindNextAttackMotion(int32_t nMotion, int32_t nLevel) const;
  // Command bit 1 or the buffered power press.
  bool IsPowerPressed() const;
  // No next motion and no second queued motion; the current motion runs to its length.
  void ResetMotionQueue();

  // --- queries ---------------------------------------------------------------------------
  bool HasCommand(uint32_t dwBit) const;
  bool HasFlag(uint32_t dwFlags) const;
  // Row bit n of the current motion row; false without one.
  bool HasRowBit(uint32_t dwBit) const;
  // Row bit n of the current attack row; false outside attack motions.
  bool HasAttackRowBit(uint32_t dwBit) const;
  const S_MOTION_ROW* GetMotionRow() const;
  const S_ATTACK_ROW* GetAttackRow() const;
  // Flag 0 or 1.
  bool IsPlayerControlled() const;
  int32_t GetChargeLevel() const;
  // Motion-row bit 11 with at least 60 frames in motion 5.
  bool InMotion5Context() const;
  // A command direction is given (not 2 pi).
  bool HasCommandYaw() const;
  bool HasOrder(uint32_t dwBit) const;
  // Any of order bits 0, 3, 6 and 8.
  bool HasVariantOrder() const;
  void ClearOrders();
  void ClearBufferedFlags();
  // Queues the motion with the blend, ending the current motion at the frame, starting
  // the new one at the start frame, with the switch flags.
  void Queue(int32_t nMotion, float fBlend, float fEnd, float fStart, uint8_t bySwitch);

  CActData* m_pActor;
};
