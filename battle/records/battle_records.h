// The fighting records of the battle-state block: the sides, the troops, the units and
// the officer entries. Every record lives in a fixed array of the block, is reset in
// place and is named by its index; its lists lie over storage inside the record. These
// are in-memory records (the interim save packs them field by field), laid out for
// 64 bits in their designed field order.
//
// Words whose meaning is kept by the AI and the stage managers carry their field
// number in their names.
#pragma once

#include <cstdint>

#include "battle/records/battle_limits.h"
#include "battle/records/index_list.h"
#include "battle/records/pooled_list.h"

inline constexpr uint32_t kUnitTypeNone = 467;

// A counter with its maximum (the side's reserve and alert counters, the gauges).
struct S_BOUNDED_VALUE {
  uint32_t m_dwValue;
  uint32_t m_dwMax;
};

// One officer: the fighter behind an actor.
struct S_OFFICER_ENTRY {
  enum : uint8_t {
    kFlagDefeated = 1u << 0,
    kFlagObjectiveTarget = 1u << 1,  // marked as a target of the battle's objectives
    kFlagMarked = 1u << 2,           // marked with its troop: a stray, taken off when far from every player
    kFlagPlayerCharacter = 1u << 3,  // a player's own character, never withdrawn
    kFlagLifeDownToOne = 1u << 4,    // the officer's life has fallen to 1.0 or less
  };

  S_OFFICER_ENTRY() : m_dwActor(kOfficerEntryCount) { Reset(kOfficerEntryCount); }
  // Every field to its default; the actor number becomes dwIndex unless that is 150.
  void Reset(uint32_t dwIndex);

  uint64_t m_qwSkillBits;
  uint16_t m_wValue;
  uint32_t m_dwActor;     // actor number, also the entry's index; 150 = none
  uint32_t m_dwSide;      // 3 = none
  uint32_t m_dwUnit;      // 300 = none
  uint32_t m_dwMember;    // place in the unit (0 = its leader); 30 = none
  uint32_t m_dwUnitType;  // 467 = none
  uint32_t m_dwValue5;    // below 6; 5 at reset
  uint32_t m_dwItemKind;  // item to drop, 20 = none
  uint8_t m_byFlags;
};

// One side (army) of the battle.
struct S_BATTLE_SIDE {
  static constexpr uint32_t kTroopListCapacity = kScenarioTroopCount;
  static constexpr uint32_t kSpareListCapacity = kSpareTroopCount;
  static constexpr uint32_t kThirdListCapacity = 20;
  enum : uint8_t { kFlagAllTroopsOut = 1u << 0 };

  S_BATTLE_SIDE();

  uint32_t m_dwIndex;  // 0 to 2; 3 = a side that takes no part
  uint32_t m_dwTeam;   // 0 for the players' side, 1 and 2 for the others; 3 = none
  uint32_t m_dwArmy;   // 0 to 16; 17 = none
  // Bit s: this side fights side s. Filled from the scenario's relation flags.
  uint32_t m_dwHostileMask;
  uint32_t m_dwCommanderTroop;
  uint32_t m_dwAttributeA;
  uint32_t m_dwAttributeB;
  uint32_t m_dwAppearance;  // 0 to 17; 18 = none
  uint32_t m_dwAttributeD;
  uint32_t m_dwMarkedCount;
  uint32_t m_dwMarkedMax;
  S_BOUNDED_VALUE m_Reserve;
  S_BOUNDED_VALUE m_PlayerSideCounter;
  S_BOUNDED_VALUE m_AlertCounter;
  S_BOUNDED_VALUE m_AlertCountdown;  // countdown and its reset value
  uint32_t m_dwAlertStep;  // 0 to 4
  uint32_t m_dwStrength;  // 0 to 999
  uint32_t m_dwWord18;
  uint8_t m_byFlags;
  S_INDEX_LIST8 m_TroopList;
  S_INDEX_LIST8 m_SpareList;
  S_INDEX_LIST8 m_ThirdList;
  uint8_t m_abyTroopStorage[kTroopListCapacity];
  uint8_t m_abySpareStorage[kSpareListCapacity];
  uint8_t m_abyThirdStorage[kThirdListCapacity];
};

// A group of units led by one of them.
struct S_TROOP {
  static constexpr uint32_t kMemberCapacity = 10;
  static constexpr uint32_t kGaugeCount = 5;
  enum : uint16_t {
    kFlagsOutOfPlay = 0x7,  // any of bits 0 to 2
    kFlagHalted = 1u << 3,
  };
  // Action states.
  enum : uint32_t {
    kActionAttack = 0,   // fights, pursues a troop or goes to take a base
    kActionDefend = 1,   // holds or guards a place, a base or a troop
    kActionStandby = 2,  // waits for orders
    kActionAdvance = 3,  // moves toward its target
    kActionRetreat = 4,  // falls back or withdraws
    kActionNone = 5,     // no action of its own: not thought yet, out of play or a player's
  };
  enum : uint16_t {
    kFlags2FromScenario = 1u << 0,
    kFlags2PlayerTroop = 1u << 3,
    kFlags2NoDifficultyBoost = 1u << 13,
  };

  S_TROOP();

  uint32_t m_dwKind;
  uint32_t m_dwWord2;
  uint32_t m_dwWord3;
  uint32_t m_dwAreaNode;
  uint32_t m_dwWord5;
  uint32_t m_dwWord6;
  float m_vPos[4];   // the troop's position
  float m_vGoal[4];  // its goal
  uint32_t m_dwIndex;
  float m_fWord10;
  uint32_t m_dwSide;
  uint32_t m_dwTypeWord;  // first word of the leader's unit-type record
  uint32_t m_dwUnitType;
  uint32_t m_dwLeaderPosition;  // place of the leader in the member list
  uint32_t m_dwVariant;
  uint32_t m_dwFormBlock;
  uint32_t m_dwAppearance;  // 18 and above = none
  uint16_t m_wFlags;
  uint16_t m_wFlags2;
  uint32_t m_dwWord20;
  uint32_t m_dwWord21;
  uint32_t m_dwLevel;  // 0 to 3
  uint32_t m_dwLevelCopy;
  uint32_t m_dwWord24;
  S_BOUNDED_VALUE m_Gauge[kGaugeCount];
  uint32_t m_dwUnitA;
  uint32_t m_dwUnitB;
  uint32_t m_dwBase;
  uint32_t m_dwWord29;
  uint32_t m_dwWord30;
  uint32_t m_dwWord31;
  int32_t m_nWord32;
  int32_t m_nLastMessageTime;  // battle second of the last troop message
  uint32_t m_dwLastMessage;
  uint32_t m_dwRole;
  uint32_t m_dwMarked;
  uint32_t m_dwTroopLink;
  uint32_t m_dwTimeStamp;  // battle second of the troop's last rest
  uint8_t m_byFlag39;
  S_INDEX_LIST16 m_Members;  // unit indices
  uint16_t m_awMemberStorage[kMemberCapacity];
  // What the troop is doing, as the menus show it: one of the action states above, the
  // icon's cell (standby and none show no icon). Written by the troop AI after each of
  // its thinks; none at reset, until the troop first thinks.
  uint32_t m_dwActionState;
  // The members' living fighters (the sum of each member unit's living-member count):
  // set when the troop is formed and kept as it loses or gains fighters; the menus show
  // it as a bar of 100. 0 at reset.
  uint32_t m_dwMemberTotal;
};

// One fighter on the field, with the officer entries linked to it.
struct S_UNIT {
  static constexpr uint32_t kLinkCapacity = 30;
  enum : uint8_t { kFlagsOutOfPlay = 0x7 };

  S_UNIT();

  float m_vPos[4];
  uint32_t m_dwFirstMask;   // entry slots taken, bit n mod 32 for slot n
  uint32_t m_dwSecondMask;  // entry slots live
  uint32_t m_dwIndex;
  uint32_t m_dwWord5;
  float m_fValue6;
  uint32_t m_dwWord7;  // member count: the unit's fighter slots
  uint32_t m_dwWord8;  // living members, 0 to the member count
  uint32_t m_dwJob;
  uint32_t m_dwUnitType;
  uint32_t m_dwOfficerEntry;  // also the number of the unit's actor
  uint32_t m_dwStrength;      // 0 to 1,000
  uint32_t m_dwWord13;
  uint32_t m_dwWord14;
  uint32_t m_dwTroop;
  uint32_t m_dwAreaNode;
  uint32_t m_dwWord17;
  uint8_t m_byFlags;
  // The linked officer entries (payload: S_OFFICER_ENTRY pointers) over the record's
  // own pool.
  S_POOLED_LIST_STORAGE<kLinkCapacity> m_LinkStorage;
  CPooledList m_Links;
};

// Resets a side, a troop or a unit to its defaults and empties its lists over the
// record's own storage; the index becomes the given one unless that is the none
// value (3, 80, 300), which keeps the record's index.
void InitBattleSide(S_BATTLE_SIDE* pSide, uint32_t dwIndex);
void InitTroopRecord(S_TROOP* pTroop, uint32_t dwIndex);
void InitUnitRecord(S_UNIT* pUnit, uint32_t dwIndex);
