// The interim save's forms of the sides, troops, units and bases: fixed records that
// the battle snapshot holds one after the other (3 sides of 96 bytes, 80 troops of
// 104, 300 units of 100, 20 bases of 16), little-endian.
//
// Packing writes every field the form keeps. Unpacking reads bytes from a save file:
// every index is kept to its none value (side 3, troop 80, unit 300, officer entry
// 150, area node 128, base 20, unit type 467), lists end at their first none value,
// counters and gauges are cut at their maxima, a position that is not a finite number
// becomes (0, 0, 0, 1); fields the form does not keep, and a record's own index, are
// left as the set-up made them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "battle/records/base_record.h"
#include "battle/records/battle_records.h"

class CBattleState;

struct S_BATTLE_SIDE_SAVE {
  uint16_t m_awGauge[4];  // reserve, player-side and alert counters, alert countdown
  uint16_t m_wStrength;
  uint8_t m_byFlags;
  uint8_t m_bySideMask;
  uint8_t m_byMarkedCount;
  uint8_t m_byWord16;
  uint8_t m_byWord18;
  uint8_t m_abyTroopList[S_BATTLE_SIDE::kTroopListCapacity];  // unused bytes 80
  uint8_t m_abySpareList[S_BATTLE_SIDE::kSpareListCapacity];
  uint8_t m_abyThirdList[S_BATTLE_SIDE::kThirdListCapacity];
  uint8_t m_byUnused;
};
static_assert(sizeof(S_BATTLE_SIDE_SAVE) == 96);
static_assert(offsetof(S_BATTLE_SIDE_SAVE, m_wStrength) == 8);
static_assert(offsetof(S_BATTLE_SIDE_SAVE, m_byFlags) == 10);
static_assert(offsetof(S_BATTLE_SIDE_SAVE, m_byWord18) == 14);
static_assert(offsetof(S_BATTLE_SIDE_SAVE, m_abyTroopList) == 15);
static_assert(offsetof(S_BATTLE_SIDE_SAVE, m_abySpareList) == 51);
static_assert(offsetof(S_BATTLE_SIDE_SAVE, m_abyThirdList) == 75);
static_assert(offsetof(S_BATTLE_SIDE_SAVE, m_byUnused) == 95);

struct S_TROOP_SAVE {
  uint32_t m_dwWord5;
  uint32_t m_dwWord6;
  float m_fPosX;
  float m_fPosZ;
  float m_fWord10;
  float m_fGoalX;
  float m_fGoalZ;
  uint16_t m_wTypeWord;
  uint16_t m_wUnitType;
  uint16_t m_wFlags;
  uint16_t m_wFlags2;
  uint16_t m_wUnitA;
  uint16_t m_wUnitB;
  uint16_t m_wBase;
  int16_t m_nWord32;
  int16_t m_nLastMessageTime;
  uint16_t m_wTimeStamp;
  uint16_t m_wWord29;
  uint16_t m_wWord30;
  uint16_t m_awGauge[S_TROOP::kGaugeCount];
  uint16_t m_awMember[S_TROOP::kMemberCapacity];  // unused entries 300
  uint8_t m_byKind;
  uint8_t m_byWord2;
  uint8_t m_byWord3;
  uint8_t m_byAreaNode;
  uint8_t m_byIndex;
  uint8_t m_bySide;
  uint8_t m_byLeaderPosition;
  uint8_t m_byVariant;
  uint8_t m_byFormBlock;
  uint8_t m_byAppearance;
  uint8_t m_byWord20;
  uint8_t m_byWord21;
  uint8_t m_byLevel;
  uint8_t m_byLevelCopy;
  uint8_t m_byWord24;
  uint8_t m_byWord31;
  uint8_t m_byRole;
  uint8_t m_byMarked;
  uint8_t m_byTroopLink;
  uint8_t m_byLastMessage;
  uint8_t m_abyUnused[2];
};
static_assert(sizeof(S_TROOP_SAVE) == 104);
static_assert(offsetof(S_TROOP_SAVE, m_fPosX) == 8);
static_assert(offsetof(S_TROOP_SAVE, m_fWord10) == 16);
static_assert(offsetof(S_TROOP_SAVE, m_fGoalX) == 20);
static_assert(offsetof(S_TROOP_SAVE, m_wTypeWord) == 28);
static_assert(offsetof(S_TROOP_SAVE, m_wFlags) == 32);
static_assert(offsetof(S_TROOP_SAVE, m_wUnitA) == 36);
static_assert(offsetof(S_TROOP_SAVE, m_nWord32) == 42);
static_assert(offsetof(S_TROOP_SAVE, m_wTimeStamp) == 46);
static_assert(offsetof(S_TROOP_SAVE, m_wWord29) == 48);
static_assert(offsetof(S_TROOP_SAVE, m_awGauge) == 52);
static_assert(offsetof(S_TROOP_SAVE, m_awMember) == 62);
static_assert(offsetof(S_TROOP_SAVE, m_byKind) == 82);
static_assert(offsetof(S_TROOP_SAVE, m_byIndex) == 86);
static_assert(offsetof(S_TROOP_SAVE, m_bySide) == 87);
static_assert(offsetof(S_TROOP_SAVE, m_byLeaderPosition) == 88);
static_assert(offsetof(S_TROOP_SAVE, m_byWord20) == 92);
static_assert(offsetof(S_TROOP_SAVE, m_byWord31) == 97);
static_assert(offsetof(S_TROOP_SAVE, m_byRole) == 98);
static_assert(offsetof(S_TROOP_SAVE, m_byLastMessage) == 101);

struct S_UNIT_SAVE {
  float m_fPosX;
  float m_fPosZ;
  float m_fValue6;
  uint32_t m_dwFirstMask;
  uint32_t m_dwSecondMask;
  uint16_t m_wIndex;
  uint16_t m_wUnitType;
  uint16_t m_wOfficerEntry;
  uint16_t m_wStrength;
  uint16_t m_wWord13;
  uint16_t m_wWord14;
  uint16_t m_awLink[S_UNIT::kLinkCapacity];  // linked officer entries in order, unused 150
  uint8_t m_byWord5;
  uint8_t m_byWord7;
  uint8_t m_byWord8;
  uint8_t m_byJob;
  uint8_t m_byTroop;
  uint8_t m_byAreaNode;
  uint8_t m_byFlags;
  uint8_t m_byWord17;
};
static_assert(sizeof(S_UNIT_SAVE) == 100);
static_assert(offsetof(S_UNIT_SAVE, m_fValue6) == 8);
static_assert(offsetof(S_UNIT_SAVE, m_dwFirstMask) == 12);
static_assert(offsetof(S_UNIT_SAVE, m_wIndex) == 20);
static_assert(offsetof(S_UNIT_SAVE, m_wWord14) == 30);
static_assert(offsetof(S_UNIT_SAVE, m_awLink) == 32);
static_assert(offsetof(S_UNIT_SAVE, m_byWord5) == 92);
static_assert(offsetof(S_UNIT_SAVE, m_byWord7) == 93);
static_assert(offsetof(S_UNIT_SAVE, m_byTroop) == 96);
static_assert(offsetof(S_UNIT_SAVE, m_byFlags) == 98);
static_assert(offsetof(S_UNIT_SAVE, m_byWord17) == 99);

struct S_BASE_SAVE {
  int16_t m_nValue;
  uint8_t m_abyPostState[S_BASE::kPostCount];
  uint8_t m_byGauge;
  uint8_t m_bySide;
  uint8_t m_byKind;
  uint8_t m_byTroop;
  uint8_t m_bySide2;
  uint8_t m_byWord;
  uint8_t m_byGauge2;
  uint8_t m_byGauge3;
  uint8_t m_byStatus6;
  uint8_t m_byFlag;
};
static_assert(sizeof(S_BASE_SAVE) == 16);
static_assert(offsetof(S_BASE_SAVE, m_abyPostState) == 2);
static_assert(offsetof(S_BASE_SAVE, m_byGauge) == 6);
static_assert(offsetof(S_BASE_SAVE, m_byKind) == 8);
static_assert(offsetof(S_BASE_SAVE, m_byGauge2) == 12);
static_assert(offsetof(S_BASE_SAVE, m_byFlag) == 15);

static_assert(std::is_trivially_copyable_v<S_BATTLE_SIDE_SAVE> && std::is_trivially_copyable_v<S_TROOP_SAVE> &&
              std::is_trivially_copyable_v<S_UNIT_SAVE> && std::is_trivially_copyable_v<S_BASE_SAVE>);

void PackBattleSide(const S_BATTLE_SIDE& side, S_BATTLE_SIDE_SAVE* pSave);
void UnpackBattleSide(const S_BATTLE_SIDE_SAVE& save, S_BATTLE_SIDE* pSide);
void PackTroop(const S_TROOP& troop, S_TROOP_SAVE* pSave);
void UnpackTroop(const S_TROOP_SAVE& save, S_TROOP* pTroop);
// A unit's links are officer entries of the state's array; the form keeps their
// indices.
void PackUnit(const CBattleState& state, const S_UNIT& unit, S_UNIT_SAVE* pSave);
void UnpackUnit(CBattleState& state, const S_UNIT_SAVE& save, S_UNIT* pUnit);
// The snapshot keeps only bases that take part in the battle (kind value 0 or 1); the
// caller decides which it packs and restores.
void PackBase(const S_BASE& base, S_BASE_SAVE* pSave);
void UnpackBase(const S_BASE_SAVE& save, S_BASE* pBase);
