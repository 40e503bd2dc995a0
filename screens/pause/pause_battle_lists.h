// What the pause menu reads of the battle: the per-side troop lists and the base list
// that its information page and its map show, rebuilt at every opening, and the named
// reads of the battle records they are built from.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "battle/records/area_records.h"
#include "battle/records/base_record.h"
#include "battle/records/battle_limits.h"
#include "battle/records/battle_records.h"

class CBattleState;

// Reads of the battle records under the names the menu uses. Every index a record
// holds is checked by the caller against its table.
namespace pause_reads {

// Army number 0..16; 17 or more names no army.
inline uint32_t SideArmy(const S_BATTLE_SIDE& side) { return side.m_dwArmy; }
// The place (0..2) in which the menus list the side: its team word.
inline uint32_t SideSlot(const S_BATTLE_SIDE& side) { return side.m_dwTeam; }
// Flag bit 0: the side is not shown.
inline bool IsSideHidden(const S_BATTLE_SIDE& side) { return (side.m_byFlags & 1u) != 0; }
inline uint32_t SideLeadingTroop(const S_BATTLE_SIDE& side) { return side.m_dwCommanderTroop; }
// The troop flag word: the first flag half in bits 0..15, the second in 16..31.
inline uint32_t TroopFlagWord(const S_TROOP& troop) {
  return uint32_t{troop.m_wFlags} | uint32_t{troop.m_wFlags2} << 16;
}
// Character number of the troop's leader (the leader's unit type; 40 or less: a named
// officer).
inline uint32_t TroopLeaderCharacter(const S_TROOP& troop) { return troop.m_dwUnitType; }
// The leader's name index (394 or more: none).
inline uint32_t TroopLeaderName(const S_TROOP& troop) { return troop.m_dwTypeWord; }
inline float TroopX(const S_TROOP& troop) { return troop.m_vPos[0]; }
inline float TroopZ(const S_TROOP& troop) { return troop.m_vPos[2]; }
inline float TroopHeading(const S_TROOP& troop) { return troop.m_fWord10; }
// The troop's leading unit: the member at the leader position; 300 (none) when the
// position lies outside the member list.
inline uint32_t TroopLeaderUnit(const S_TROOP& troop) {
  return troop.m_dwLeaderPosition < troop.m_Members.m_dwCount && troop.m_Members.m_pElement != nullptr
             ? troop.m_Members.m_pElement[troop.m_dwLeaderPosition]
             : kUnitCount;
}
// 0..5: the icon cell of what the troop does (2 and 5 show none).
inline uint32_t TroopActionState(const S_TROOP& troop) { return troop.m_dwActionState; }
inline uint32_t TroopMemberTotal(const S_TROOP& troop) { return troop.m_dwMemberTotal; }
inline bool IsTroopOutOfPlay(const S_TROOP& troop) { return (troop.m_wFlags & S_TROOP::kFlagsOutOfPlay) != 0; }
// The members actually listed: the count bounded by the capacity and the storage.
inline uint32_t TroopMemberCount(const S_TROOP& troop) {
  if (troop.m_Members.m_pElement == nullptr) return 0;
  return troop.m_Members.m_dwCount < troop.m_Members.m_dwCapacity ? troop.m_Members.m_dwCount
                                                                  : troop.m_Members.m_dwCapacity;
}
inline bool IsUnitOutOfPlay(const S_UNIT& unit) { return (unit.m_byFlags & S_UNIT::kFlagsOutOfPlay) != 0; }
inline uint32_t UnitType(const S_UNIT& unit) { return unit.m_dwUnitType; }
// Base kind 0..6 from the area file (1 and 4 have icons of their own).
inline uint32_t BaseKind(const S_BASE& base) { return base.m_dwPlaceKind; }
// The owning side; 3 = none.
inline uint32_t BaseOwner(const S_BASE& base) { return base.m_dwSide; }
inline const char* BaseName(const S_BASE& base) { return base.m_szName; }
// The base's state word (the word behind its value): 2 or more, not listed.
inline uint32_t BaseState(const S_BASE& base) { return base.m_dwKind; }
inline uint32_t BaseNode(const S_BASE& base) { return base.m_dwPlaceNode; }

}  // namespace pause_reads

struct S_PAUSE_BATTLE_LISTS {
  static constexpr uint32_t kListCount = 3;
  static constexpr uint32_t kListCapacity = 36;
  static constexpr uint32_t kNoSide = 3;

  int32_t m_anPlayerTroop[2];  // 80: no such player
  uint32_t m_adwSide[kListCount];  // the side shown in list k; 3 when none
  uint32_t m_adwCount[kListCount];
  uint32_t m_adwTroop[kListCount][kListCapacity];
  uint32_t m_adwLeadingTroop[kListCount];  // 80 when no side uses the list
  uint32_t m_dwBaseCount;
  uint32_t m_adwBase[kBaseCount];
};

// Rebuilds the lists from the battle and the players' troops (player 2's when there
// are two players): troops in order of importance per side slot, bases sorted by their
// node's 1000-unit z and x cells. Without a battle every list is empty.
void BuildPauseBattleLists(S_PAUSE_BATTLE_LISTS* pLists, const CBattleState* pState, const int32_t (&anPlayerTroop)[2]);
