// The persistent record of a playable character, as it lies in the game data and the
// save file, and the operations the game performs on it: reset, level-up from
// experience, the growth index, the stat block and the ability set, and the record of
// a character picked without a history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "app/save/battle_rules_services.h"
#include "app/save/horse_record.h"
#include "app/save/save_range.h"

// Playable characters are 0 to 40; 41 stands for no character.
constexpr uint32_t kCharaCount = 41;
constexpr uint32_t kCharaNone = 41;
constexpr uint32_t kCharaSkillCount = 49;
constexpr uint32_t kCharaWeaponSlotCount = 8;
constexpr uint32_t kCharaMaxLevel = 49;
// A weapon id of this value or more is an empty slot.
constexpr uint32_t kWeaponIdEmpty = 174;
// A weapon slot's element badge: 0 to 2, 3 for none.
constexpr uint32_t kWeaponBadgeNone = 3;
// The ability set: 80 bits held as ten bytes, bit n in byte n / 8 at bit n % 8.
constexpr size_t kAbilitySetBytes = 10;

// One of a character's eight weapon slots.
struct S_WEAPON_SLOT {
  uint32_t m_dwWeaponId = kWeaponIdEmpty;  // 0 to 173; 174 = empty (more reads as empty)
  uint32_t m_dwPowerBonus = 0;             // the weapon rules' words: 0 and 3 when empty
  uint32_t m_dwBadge = kWeaponBadgeNone;
  uint32_t m_dwAbilityBits = 0;            // bits 0 to 9
};
static_assert(sizeof(S_WEAPON_SLOT) == 16);
static_assert(offsetof(S_WEAPON_SLOT, m_dwWeaponId) == 0);
static_assert(offsetof(S_WEAPON_SLOT, m_dwPowerBonus) == 4);
static_assert(offsetof(S_WEAPON_SLOT, m_dwBadge) == 8);
static_assert(offsetof(S_WEAPON_SLOT, m_dwAbilityBits) == 12);

// 168 bytes in the save file. Values read back from a save are not trusted: every
// operation below copes with any field value.
struct S_CHARA_RECORD {
  // Bit k (0 to 48) = entry k of the character's skill table is learned.
  uint64_t m_qwSkills;
  S_WEAPON_SLOT m_weaponSlots[kCharaWeaponSlotCount];
  uint32_t m_dwCharaId;      // 0 to 40
  uint32_t m_dwVariant;      // costume: 0 or 1
  uint32_t m_dwGrowthIndex;  // derived from the level (rank title shown by the screens)
  uint32_t m_dwLevel;        // 0 to 49
  uint32_t m_dwExperience;
  uint32_t m_dwBattleWord;   // kept for the battle rules; 0 after a reset
  uint32_t m_dwCurrentSlot;  // 0 to 7; other values count as 0
  uint8_t m_byUnlocked;      // not 0: the character can be selected
  uint8_t m_byPadding[3];

  // The record of character 0 after a reset.
  S_CHARA_RECORD();

  // Clears the record for character dwId; slot 0 gets weapon dwId * 3 when that is a
  // weapon id (below 175).
  void Reset(uint32_t dwId);
  // Raises the level to the number of experience thresholds reached and draws the
  // growth index of the new level; true when the level rose.
  bool UpdateLevel();
  // Sets skill bit dwBit when it is below 49.
  void LearnSkill(uint32_t dwBit);
};
static_assert(sizeof(S_CHARA_RECORD) == 168);
static_assert(offsetof(S_CHARA_RECORD, m_qwSkills) == 0);
static_assert(offsetof(S_CHARA_RECORD, m_weaponSlots) == 8);
static_assert(offsetof(S_CHARA_RECORD, m_dwCharaId) == 136);
static_assert(offsetof(S_CHARA_RECORD, m_dwVariant) == 140);
static_assert(offsetof(S_CHARA_RECORD, m_dwGrowthIndex) == 144);
static_assert(offsetof(S_CHARA_RECORD, m_dwLevel) == 148);
static_assert(offsetof(S_CHARA_RECORD, m_dwExperience) == 152);
static_assert(offsetof(S_CHARA_RECORD, m_dwBattleWord) == 156);
static_assert(offsetof(S_CHARA_RECORD, m_dwCurrentSlot) == 160);
static_assert(offsetof(S_CHARA_RECORD, m_byUnlocked) == 164);
static_assert(std::is_trivially_copyable_v<S_CHARA_RECORD>);

// Puts back in range every value of a record read from a save that the game uses as an
// index, an id or a mode: a weapon slot whose weapon id lies past "empty" is emptied
// whole, an element past "none" becomes none, a character id above dwHighestId becomes
// dwDefaultId, and the costume, growth index, level and current weapon slot get their
// reset values. Each change is noted in the pass. The unlocked flag acts on "not 0" and
// is read as it is.
void KeepCharaRecordInRange(S_CHARA_RECORD& record, uint32_t dwHighestId, uint32_t dwDefaultId,
                            CSaveRangePass& pass);
// The name of the first value KeepCharaRecordInRange would change; null when there is
// none. dwHighestId is the highest character id the record may hold (41, no character,
// for the game flow's players).
const char* FindCharaRecordValueOutOfRange(const S_CHARA_RECORD& record, uint32_t dwHighestId);

// The growth index of level dwLevel: the growth widths of the levels below it, plus a
// random offset within the level's own width when that width is 2 or more. Levels of
// 49 and above give 153 without a draw.
uint32_t GetGrowthIndex(uint32_t dwLevel);

// The experience a character of level dwLevel needs for the next level, the goal the
// status panels show; 99,999 at level 49 or more.
uint32_t GetExperienceThreshold(uint32_t dwLevel);

// The record of a character picked without a history: reset, 14,000 experience (level
// 14), the skills whose table entry is 31 or 32, and the costume of the game data's
// record of the character (record 0 for ids above 40) when that is 0 or 1.
void BuildDefaultCharaRecord(S_CHARA_RECORD* pRecord, uint32_t dwId,
                             const S_CHARA_RECORD (&gameDataRecords)[kCharaCount]);

// The seven base stats of a character: 0 to 3 from the built-in table (at most 1,000),
// 4 to 6 from words 10 to 12 of its unit-type row (at most 500). All zero for ids
// above 40, which are no character.
S_STAT_BLOCK GetCharaBaseStats(uint32_t dwId);

// The record's stat block: base stats, 12 per level on stats 0 to 3 (at most 1,000),
// then the bonus of every learned skill, each added with the capped stat addition.
S_STAT_BLOCK ComputeCharaStats(const S_CHARA_RECORD& record);

// The record's ability set: the ability bits of the learned skills (0 to 77), the
// current weapon slot's bits (57 + b) and, when dwHorse (0 to 7) holds a horse, the
// horse's skill bits (67 + b).
void ComputeCharaAbilities(const S_CHARA_RECORD& record, uint32_t dwHorse,
                           const S_HORSE_RECORD (&horses)[kHorseRecordCount], uint8_t (&abyAbilities)[kAbilitySetBytes]);

// A point award scaled by difficulty 0 to 4: x 1, 1, 1.25, 1.5, 1.5. Other difficulties
// leave the value as it is.
uint32_t ScaleByDifficulty(uint32_t dwValue, uint32_t dwDifficulty);
