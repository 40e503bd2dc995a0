// The officer action AI's shared block inside the battle world: the stand-off header,
// the twelve attack parties, the record being stepped and the four action groups.
// Laid out for 64 bits: no file or save image holds it.
#pragma once

#include <cstdint>
#include <span>

#include "ai/officer/officer_action_groups.h"
#include "battle/records/battle_limits.h"

struct S_OFFICER_AI;

inline constexpr uint32_t kAttackPartyCount = 12;
// Officers that gather on one party's line.
inline constexpr uint32_t kAttackPartySlotCount = 5;
// An empty member slot, no target officer, no focus officer.
inline constexpr uint32_t kAttackPartyNoOfficer = 150;
inline constexpr uint8_t kAttackPartyNoSide = 3;

// States of the stand-off header.
inline constexpr uint32_t kStandoffRing = 0;
inline constexpr uint32_t kStandoffLine = 1;
inline constexpr uint32_t kStandoffIdle = 2;

// The battle-wide stand-off: where and when an officer met a hostile officer at a quiet
// area node, and the state of the ring or lines held around them.
struct S_STANDOFF_HEADER {
  float m_vPos[4];           // where the focus officer stood when the stand-off began
  float m_fFacing;           // the focus officer's facing then
  uint32_t m_nAreaId;        // the focus officer's area node; 128 = none
  uint32_t m_nState;         // kStandoff...
  uint32_t m_nSide;          // side of the officer that started it; 3 = none
  uint32_t m_nFocusOfficer;  // the hostile officer met; 150 = none
  uint32_t m_dwStartFrame;   // frame of the start, the finish or the last reset
  uint8_t m_byCooldown;      // frames left of a claimed cooldown
  uint8_t m_byFinished;      // 1 once the stand-off winds down
  uint8_t m_byAwayCount;     // seconds the nearest player has stayed away (line stand-off)
};

// Up to five officers that gather on a line in front of a target officer and strike
// together.
struct S_ATTACK_PARTY {
  float m_vPos[4];                               // where the first member stood when the party opened
  uint32_t m_nKind;                              // 0..11; kinds 0, 3 and 6 behave apart
  float m_fAngle;                                // yaw from the party position to the target
  uint32_t m_nMember[kAttackPartySlotCount];     // officer ids; 150 = empty slot
  uint32_t m_nMemberCount;
  uint32_t m_nTarget;                            // target officer; 150 = none
  uint32_t m_dwTimer;                            // frames since opened, closed or last offered
  uint8_t m_byReady[kAttackPartySlotCount];      // ready mark of each member slot
  uint8_t m_byClosed;                            // 1: struck, takes no more members
  uint8_t m_bySide;                              // side of the members; 3 = none
};

// Empties the party and gives it its kind; returns the party.
S_ATTACK_PARTY* InitAttackParty(S_ATTACK_PARTY* pParty, uint32_t dwKind);

class CAttackPartyTable {
 public:
  // The header idle, party k empty with kind k, no record stepped, no special attack.
  CAttackPartyTable();

  // The stand-off's frame, before the parties and the officers step: a running
  // stand-off checked once a second, the cooldown run down, the stand-off's sound, the
  // players' actors marked while they stand within 1500 of it, and the header idle again
  // 240 frames after the stand-off finished. Defined with the stand-off operations.
  void UpdateHeader(std::span<S_OFFICER_AI> officers, uint32_t dwFrame);

  S_STANDOFF_HEADER m_Header;
  S_ATTACK_PARTY m_Party[kAttackPartyCount];
  S_OFFICER_AI* m_pCurrent;
  COfficerActionsA m_ActionsA;
  COfficerActionsB m_ActionsB;
  COfficerActionsC m_ActionsC;
  COfficerActionsD m_ActionsD;
  // Some computer officer is in its special attack or has its first power-up running.
  uint8_t m_bSpecialActive;

  // The officer action AI's frame: header, parties, special flag, think-now and claim
  // resets, hash re-filing, then every record. Defined with the officer driver.
  void UpdateOfficerAi();
};
