// One hit that has reached an actor. Attack volumes, bullets and actor contacts build
// a CReceivedAttack on their own stack and call Apply at once: it sizes the damage,
// decides whether the target guards, credits the attacker, takes the damage off the
// target's life, reports a defeated officer to the battle AI and then has the hit
// reactions choose what the target does. Main thread only.
#pragma once

#include <cstdint>

#include "actor/core/unit_motion_data.h"

class CActData;
class CActHorse;

// What kind of hit a received attack is.
enum : int32_t {
  kHitKindAttack = 0,       // an attack volume or a bullet
  kHitKindTrample = 1,      // a contact by a horse
  kHitKindBodyContact = 2,  // a contact by any other actor
};

// The spark kinds of the two contact hits.
inline constexpr uint8_t kContactSparkTrample = 7;
inline constexpr uint8_t kContactSparkBody = 6;

// A target whose next motion is already one of its escapes takes no attack or bullet hit.
inline bool IsQueuedEscapeMotion(int16_t nMotion) {
  return nMotion == 389 || nMotion == 408 || nMotion == 22 || nMotion == 64 || nMotion == 65;
}

// Clears the bytes of a contact row that a contact hit reads: the flag set, the fields
// up to byte 11, both hit entries and bytes 40 to 52. A contact hit has no flags, no
// damage byte, no knock or flinch values and attack level byte 0.
void ResetReceivedAttackScratch(S_ATTACK_ROW* pRow);

class CReceivedAttack {
 public:
  struct S_TRAMPLE {};
  struct S_BODY_CONTACT {};

  // A hit by an attack volume or a bullet. The attacker may be null (a bullet without
  // owner); the target and the attack row must be given. dwHitEntry is 0 or 1.
  CReceivedAttack(CActData* pAttacker, CActData* pTarget, const S_ATTACK_ROW* pAttackRow, uint32_t dwHitEntry,
                  const float (&vSource)[4], int32_t nAttackKind, uint8_t bCanFollowUp, int32_t nAttackLevel,
                  uint8_t bFullCharge, const float (&vHitPoint)[4]);
  // A horse running into the target: spark kind 7, the horse's state class as level.
  CReceivedAttack(S_TRAMPLE, CActHorse* pHorse, CActData* pTarget, const float (&vSource)[4],
                  const float (&vHitPoint)[4]);
  // Any other actor pressing against the target: spark kind 6, attack level 3.
  CReceivedAttack(S_BODY_CONTACT, CActData* pAttacker, CActData* pTarget, const float (&vSource)[4],
                  const float (&vHitPoint)[4]);
  virtual ~CReceivedAttack() = default;
  // A contact hit points at its own row: a copy would point at the original's.
  CReceivedAttack(const CReceivedAttack&) = delete;
  CReceivedAttack& operator=(const CReceivedAttack&) = delete;

  // Runs the hit's steps by its kind, the target's reaction (hit_reactions.h) last, and
  // returns m_nResult (1 when the attacker took its follow-up motion).
  virtual int32_t Apply();

  // The steps of Apply.
  void CalcDamage();
  void TestGuard();
  void CreditAttacker();
  void ApplyToTarget();
  void ApplyDamage();

  // --- fields ----------------------------------------------------------------------------
  int32_t m_nHitKind = kHitKindAttack;
  CActData* m_pAttacker = nullptr;
  CActData* m_pTarget = nullptr;
  const S_ATTACK_ROW* m_pAttackRow = nullptr;
  const S_MOTION_ROW* m_pTargetMotionRow = nullptr;  // null when the target has no row
  float m_vSource[4] = {};
  float m_vHitPoint[4] = {};
  float m_vFromSource[4] = {};  // target position − source
  float m_fHitYaw = 0.0f;       // atan2(x, z) of m_vFromSource
  float m_fDamage = 0.0f;
  int16_t m_nAttackKind = 256;
  uint8_t m_bShowEffects = 1;
  uint8_t m_bGuarded = 0;
  uint16_t m_nGuardValue = 0;  // guard reaction byte of the hit entry
  int16_t m_nHitEntry = 0;
  uint8_t m_bCanFollowUp = 0;
  uint8_t m_bFollowUp = 0;
  int32_t m_nResult = 0;
  int32_t m_nAttackLevel = 3;
  uint8_t m_bFullCharge = 0;
  uint8_t m_bTargetDown = 0;
  uint8_t m_bDefeated = 0;
  uint8_t m_bHitStop = 0;
  // The row of a trample or body contact (m_pAttackRow points here for those), kept
  // per hit so that building one contact never changes another not yet applied.
  S_ATTACK_ROW m_ContactRow{};

 private:
  void InitCommon(int32_t nHitKind, CActData* pAttacker, CActData* pTarget, const S_ATTACK_ROW* pAttackRow,
                  uint32_t dwHitEntry, const float (&vSource)[4], int32_t nAttackKind, uint8_t bCanFollowUp,
                  int32_t nAttackLevel, uint8_t bFullCharge, const float (&vHitPoint)[4]);
  void InitContactRow(uint8_t bySpark);
};

// The combo timer (the time since the actor's last landed hit, which resets its hit
// counter) and the charge-drain timer, cleared when the actor lands a hit.
float& ActComboTimerA(CActData* pActor);
float& ActComboTimerB(CActData* pActor);
// The bearing and distance of the nearest target the current attack hit in front
// (250 when none).
float& ActNearestHitYaw(CActData* pActor);
float& ActNearestHitDist(CActData* pActor);
// A horse's attack level, which sizes its trample.
int16_t GetHorseAttackLevel(const CActHorse* pHorse);

// Actor flag bits the received attack writes and reads.
inline constexpr uint32_t kActFlagLinkedAttacker = 1u << 4;
inline constexpr uint32_t kActFlagLinkedVictim = 1u << 5;
inline constexpr uint32_t kActFlagLandedHit = 1u << 9;
inline constexpr uint32_t kActFlagWasGuarded = 1u << 10;
