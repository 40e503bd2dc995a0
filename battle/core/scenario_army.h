// The scenario's army set-up, read from the scenario file before any troop exists:
// three side records, the 36 troop templates the battle's troops are made from, 25
// words for the bases and sides, and the key troop of each side. Before the troops
// are made the templates are reworked: the players' characters are placed into their
// own troops, each side's key troop is chosen, and in challenge mode placeholder
// officers are replaced by random unused characters.
#pragma once

#include <cstdint>
#include <span>

#include "battle/records/battle_limits.h"
#include "battle/records/battle_players.h"
#include "battle/tables/troop_template.h"

// A side record of the scenario file: nine 32-bit words.
struct S_SCENARIO_SIDE {
  // Words 1 to 3, the relation flags: word 1 + j nonzero = this side fights side j.
  static constexpr uint32_t kWordFightsSide0 = 1;
  static constexpr uint32_t kWordDefaultLevel = 5;  // the side's default soldier level 0 to 3
  int32_t m_nWord[9];
};
static_assert(sizeof(S_SCENARIO_SIDE) == 36);

class CScenarioArmy {
 public:
  static constexpr uint32_t kTemplateCount = 36;
  static constexpr uint32_t kMemberCount = 10;
  static constexpr uint32_t kWordCount = 25;
  static constexpr int32_t kNoKeyTroop = 80;
  static constexpr int32_t kNoTemplate = 80;
  // Bytes of the three scenario sections the army is read from.
  static constexpr size_t kSideSectionSize = sizeof(S_SCENARIO_SIDE) * kSideCount;      // 108
  static constexpr size_t kTroopSectionSize = kTroopDefinitionSize * kTemplateCount;  // 4,608
  static constexpr size_t kWordSectionSize = 4 * kWordCount;                          // 100

  // Everything zero; no key troops.
  CScenarioArmy() { Reset(); }
  void Reset();

  S_SCENARIO_SIDE m_Side[kSideCount];
  S_TROOP_TEMPLATE m_Troop[kTemplateCount];
  int32_t m_nWord[kWordCount];  // 0 and 1 substitute leaders, 2 to 21 per base, 22 to 24 per side
  int32_t m_nKeyTroop[kSideCount];
};

// Unit-type ranges the army set-up relies on.
inline constexpr int32_t kPlayableCharacters = 41;     // unit types 0 to 40
inline constexpr int32_t kLastNamedOfficer = 331;      // 41 to 331: other named officers
inline constexpr int32_t kChallengePlaceholder = 331;  // a random character in challenge mode
inline constexpr int32_t kFirstSoldierType = 345;      // 345 + 30 * level + variant
inline constexpr int32_t kPlayerUnitType1 = 465;
inline constexpr int32_t kPlayerUnitType2 = 466;

// A template's side as an index: -1 (unused) stays -1, other negatives count as 0,
// values above 2 as 2.
int32_t GetTemplateSide(const S_TROOP_TEMPLATE& troop);

// Reads the three sections: 108 bytes of side records, 36 troop definitions of 128
// bytes (positions and headings converted, state 2) and 25 words. False, with nothing
// changed, when a section is shorter.
bool LoadScenarioArmy(CScenarioArmy& army, std::span<const uint8_t> side, std::span<const uint8_t> troops,
                      std::span<const uint8_t> words);

// A generic soldier of the template's level (its side's default level for -1): 345 +
// (one draw mod 5) + 30 * level.
int32_t RandomSoldierType(const CScenarioArmy& army, uint32_t dwTemplate);

struct S_TEMPLATE_MEMBER_REF {
  int32_t m_nTemplate;  // 80 = none
  int32_t m_nMember;
};
// The first member of a side-0 template (templates in order, members up to the first
// -1) whose unit type (negative counting as 0, above 465 as 466) is the given one;
// template 80, member 0 when none is.
S_TEMPLATE_MEMBER_REF FindCharacterInSide0(const CScenarioArmy& army, int32_t nUnitType);
// Members before the first -1, at most 10; 0 for a template of 36 or more.
uint32_t CountTemplateMembers(const CScenarioArmy& army, uint32_t dwTemplate);
// The name index (word 0 of the unit-type row) of the template's leader; 394 (no
// name) for a template of 36 or more.
int32_t GetTemplateLeaderNameIndex(const CScenarioArmy& army, uint32_t dwTemplate);

// The steps of PrepareScenarioArmy (declared beside the mission, whose key troops come last).
// Key troops none, then for templates 2 to 35 the first used one of each side.
void ChooseKeyTroops(CScenarioArmy& army);
// Puts each player's character into the player's own template p (see the source).
void PlacePlayerTroops(CScenarioArmy& army, const S_BATTLE_PLAYERS& players);
// Replaces the placeholder leader 331 of templates 2 to 35 by characters drawn from
// those no template leads, neither player 1's character nor 16.
void PickChallengeOfficers(CScenarioArmy& army, int32_t nPlayer1Character);
// Values A and B and the soldier level left -1 in templates 2 to 35 led by a playable
// character take the character's defaults.
void FillChallengeDefaults(CScenarioArmy& army);
