#include "battle/core/scenario_army.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "app/core/game_random.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/tables/section_container.h"

namespace {

// Challenge-mode defaults of the playable characters 0 to 40: troop value A, troop
// value B and the soldier level.
constexpr int8_t kChallengeValueA[kPlayableCharacters] = {1, 1, 1, 1, 1, 2, 2,  2, 2, 2, 3, 3, 3, 3, 3, 8, 8, 1, 1, 1, 1,
                                                          1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 7, 9, 10, 1, 2, 3};
constexpr int8_t kChallengeValueB[kPlayableCharacters] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 5, 5, 0, 0, 0, 0,
                                                          0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 4, 3, 3, 0, 1, 2};
constexpr int8_t kChallengeLevel[kPlayableCharacters] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 0, 0, 3, 0, 1, 2};

// A character left out of the challenge picks.
constexpr int32_t kChallengeExcludedCharacter = 16;
// Templates 0 and 1 are the players' own troops; the reworks start at 2.
constexpr uint32_t kFirstScenarioTemplate = 2;
// The scenario troop under its substitute leader stands this far beside the player's.
constexpr float kSubstituteOffset = 100.0f;
constexpr int32_t kPositionMax = 95999;
constexpr int32_t kNoName = 394;

// A unit type as the member lists are compared: negative counts as 0, above 465 as 466.
int32_t NormaliseUnitType(int32_t nUnitType) {
  if (nUnitType < 0) return 0;
  return nUnitType > kPlayerUnitType1 ? kPlayerUnitType2 : nUnitType;
}

int32_t ClampLevel(int32_t nLevel) { return std::clamp(nLevel, 0, 3); }

// The name index of a unit type's row; 394 (no name) outside the table.
int32_t UnitTypeNameIndex(int32_t nUnitType) {
  const S_UNIT_TYPE* pRow = GetUnitTypeData(static_cast<uint32_t>(NormaliseUnitType(nUnitType)));
  return pRow != nullptr ? pRow->m_nWord[S_UNIT_TYPE::kWordType] : kNoName;
}

}  // namespace

void CScenarioArmy::Reset() {
  std::memset(m_Side, 0, sizeof(m_Side));
  std::memset(m_Troop, 0, sizeof(m_Troop));
  std::memset(m_nWord, 0, sizeof(m_nWord));
  for (int32_t& nKey : m_nKeyTroop) nKey = kNoKeyTroop;
}

int32_t GetTemplateSide(const S_TROOP_TEMPLATE& troop) {
  if (troop.m_nSide == -1) return -1;
  return std::clamp(troop.m_nSide, 0, static_cast<int32_t>(kSideCount) - 1);
}

bool LoadScenarioArmy(CScenarioArmy& army, std::span<const uint8_t> side, std::span<const uint8_t> troops,
                      std::span<const uint8_t> words) {
  if (side.size() < CScenarioArmy::kSideSectionSize || troops.size() < CScenarioArmy::kTroopSectionSize ||
      words.size() < CScenarioArmy::kWordSectionSize) {
    return false;
  }
  for (uint32_t s = 0; s < kSideCount; ++s) {
    for (uint32_t w = 0; w < 9; ++w) army.m_Side[s].m_nWord[w] = ReadContainerInt(&side[(s * 9 + w) * 4]);
  }
  for (uint32_t t = 0; t < CScenarioArmy::kTemplateCount; ++t) {
    ReadTroopDefinition(&troops[t * kTroopDefinitionSize], &army.m_Troop[t]);
  }
  for (uint32_t w = 0; w < CScenarioArmy::kWordCount; ++w) army.m_nWord[w] = ReadContainerInt(&words[w * 4]);
  return true;
}

int32_t RandomSoldierType(const CScenarioArmy& army, uint32_t dwTemplate) {
  int32_t nLevel = 0;
  if (dwTemplate < CScenarioArmy::kTemplateCount) {
    const S_TROOP_TEMPLATE& troop = army.m_Troop[dwTemplate];
    if (troop.m_nLevel == -1) {
      // The side's default; an unused template's side counts as side 2.
      const int32_t nSide = troop.m_nSide < 0 || troop.m_nSide > 2 ? 2 : troop.m_nSide;
      nLevel = army.m_Side[nSide].m_nWord[S_SCENARIO_SIDE::kWordDefaultLevel];
    } else {
      nLevel = troop.m_nLevel;
    }
  }
  const int32_t nVariant = static_cast<int32_t>(RandomInt(5));
  return kFirstSoldierType + nVariant + 30 * ClampLevel(nLevel);
}

S_TEMPLATE_MEMBER_REF FindCharacterInSide0(const CScenarioArmy& army, int32_t nUnitType) {
  for (uint32_t t = 0; t < CScenarioArmy::kTemplateCount; ++t) {
    const S_TROOP_TEMPLATE& troop = army.m_Troop[t];
    if (troop.m_nSide != 0) continue;
    for (uint32_t m = 0; m < CScenarioArmy::kMemberCount && troop.m_Member[m].m_nUnitType != -1; ++m) {
      if (NormaliseUnitType(troop.m_Member[m].m_nUnitType) == nUnitType) {
        return {static_cast<int32_t>(t), static_cast<int32_t>(m)};
      }
    }
  }
  return {CScenarioArmy::kNoTemplate, 0};
}

uint32_t CountTemplateMembers(const CScenarioArmy& army, uint32_t dwTemplate) {
  if (dwTemplate >= CScenarioArmy::kTemplateCount) return 0;
  uint32_t dwCount = 0;
  while (dwCount < CScenarioArmy::kMemberCount && army.m_Troop[dwTemplate].m_Member[dwCount].m_nUnitType != -1) {
    ++dwCount;
  }
  return dwCount;
}

int32_t GetTemplateLeaderNameIndex(const CScenarioArmy& army, uint32_t dwTemplate) {
  if (dwTemplate >= CScenarioArmy::kTemplateCount) return kNoName;
  return UnitTypeNameIndex(army.m_Troop[dwTemplate].m_Member[0].m_nUnitType);
}

void ChooseKeyTroops(CScenarioArmy& army) {
  for (int32_t& nKey : army.m_nKeyTroop) nKey = CScenarioArmy::kNoKeyTroop;
  for (uint32_t t = kFirstScenarioTemplate; t < CScenarioArmy::kTemplateCount; ++t) {
    const int32_t nSide = GetTemplateSide(army.m_Troop[t]);
    if (nSide >= 0 && army.m_nKeyTroop[nSide] == CScenarioArmy::kNoKeyTroop) {
      army.m_nKeyTroop[nSide] = static_cast<int32_t>(t);
    }
  }
}

// For each player p, template p is the player's own troop. A player whose character
// is an ordinary member of a side-0 template leaves a generic soldier in its place;
// one whose character leads template t takes that troop over: template p becomes the
// scenario troop under a substitute leader (section 5 word 0, then 1; 345 for a word
// outside 0 to 331), template t the player's own troop, put at the start point (the
// player's own with flag word 24 set, else the troop's), and the substitute's troop
// stands 100 units beside it.
void PlacePlayerTroops(CScenarioArmy& army, const S_BATTLE_PLAYERS& players) {
  const uint32_t dwPlayers = std::min(players.m_dwCount, S_BATTLE_PLAYERS::kMaxPlayers);
  uint32_t dwSubstitutes = 0;
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const S_TEMPLATE_MEMBER_REF found = FindCharacterInSide0(army, players.m_nCharacter[p]);
    if (found.m_nTemplate == CScenarioArmy::kNoTemplate) continue;
    const uint32_t t = static_cast<uint32_t>(found.m_nTemplate);
    if (found.m_nMember > 0) {
      army.m_Troop[t].m_Member[found.m_nMember].m_nUnitType = RandomSoldierType(army, t);
      continue;
    }

    int32_t nSubstitute = kFirstSoldierType;
    if (dwSubstitutes < 2) {
      const int32_t nWord = army.m_nWord[dwSubstitutes];
      if (nWord >= 0 && nWord <= kLastNamedOfficer) nSubstitute = nWord;
    }
    ++dwSubstitutes;

    const S_TROOP_TEMPLATE& start = army.m_Troop[t].m_nKeepPlayerStart != 0 ? army.m_Troop[p] : army.m_Troop[t];
    const int32_t nStartX = start.m_nX;
    const int32_t nStartZ = start.m_nZ;
    const int32_t nStartDegrees = start.m_nHeading;
    const float fStartHeading = static_cast<float>(nStartDegrees * (std::numbers::pi / 180.0));

    const S_TEMPLATE_MEMBER_REF substituteAt = FindCharacterInSide0(army, nSubstitute);
    if (substituteAt.m_nTemplate != CScenarioArmy::kNoTemplate) {
      const uint32_t s = static_cast<uint32_t>(substituteAt.m_nTemplate);
      army.m_Troop[s].m_Member[substituteAt.m_nMember].m_nUnitType = RandomSoldierType(army, s);
    }

    const S_TROOP_TEMPLATE playerTroop = army.m_Troop[p];
    S_TROOP_TEMPLATE scenarioTroop = army.m_Troop[t];
    scenarioTroop.m_nNameIndex = UnitTypeNameIndex(nSubstitute);
    scenarioTroop.m_Member[0].m_nUnitType = nSubstitute;
    army.m_Troop[p] = scenarioTroop;
    army.m_Troop[t] = playerTroop;

    // The start heading is a whole number of degrees; it is kept as it stands rather
    // than converted there and back, which could truncate it a degree short.
    army.m_Troop[t].m_nX = nStartX;
    army.m_Troop[t].m_nZ = nStartZ;
    army.m_Troop[t].m_nHeading = nStartDegrees;

    const float fAside = WrapHeading(static_cast<double>(fStartHeading) + std::numbers::pi / 2.0);
    const float fX = static_cast<float>(nStartX) - kSubstituteOffset * std::sin(fAside);
    const float fZ = static_cast<float>(nStartZ) - kSubstituteOffset * std::cos(fAside);
    // Kept on the battlefield, as every template position is.
    army.m_Troop[p].m_nX = std::clamp(static_cast<int32_t>(fX), 0, kPositionMax);
    army.m_Troop[p].m_nZ = std::clamp(static_cast<int32_t>(fZ), 0, kPositionMax);

    if (army.m_nKeyTroop[0] == static_cast<int32_t>(t)) army.m_nKeyTroop[0] = static_cast<int32_t>(p);
  }
}

void PickChallengeOfficers(CScenarioArmy& army, int32_t nPlayer1Character) {
  int32_t anCandidate[kPlayableCharacters];
  uint32_t dwCount = 0;
  for (int32_t c = 0; c < kPlayableCharacters; ++c) {
    if (c == nPlayer1Character || c == kChallengeExcludedCharacter) continue;
    bool bLeads = false;
    for (uint32_t t = kFirstScenarioTemplate; t < CScenarioArmy::kTemplateCount && !bLeads; ++t) {
      bLeads = army.m_Troop[t].m_nSide != -1 && army.m_Troop[t].m_Member[0].m_nUnitType == c;
    }
    if (!bLeads) anCandidate[dwCount++] = c;
  }

  for (uint32_t t = kFirstScenarioTemplate; t < CScenarioArmy::kTemplateCount; ++t) {
    S_TROOP_TEMPLATE& troop = army.m_Troop[t];
    if (troop.m_nSide == -1 || troop.m_Member[0].m_nUnitType != kChallengePlaceholder) continue;
    if (dwCount == 0) {
      troop.m_Member[0].m_nUnitType = 0;
      continue;
    }
    const uint32_t dwPick = dwCount <= 1 ? 0 : RandomInt(dwCount);
    troop.m_Member[0].m_nUnitType = anCandidate[dwPick];
    std::copy(anCandidate + dwPick + 1, anCandidate + dwCount, anCandidate + dwPick);
    --dwCount;
  }
}

void FillChallengeDefaults(CScenarioArmy& army) {
  for (uint32_t t = kFirstScenarioTemplate; t < CScenarioArmy::kTemplateCount; ++t) {
    S_TROOP_TEMPLATE& troop = army.m_Troop[t];
    const int32_t nLeader = troop.m_Member[0].m_nUnitType;
    if (troop.m_nSide == -1 || nLeader < 0 || nLeader >= kPlayableCharacters) continue;
    if (troop.m_nValueA == -1) troop.m_nValueA = kChallengeValueA[nLeader];
    if (troop.m_nValueB == -1) troop.m_nValueB = kChallengeValueB[nLeader];
    if (troop.m_nLevel == -1) troop.m_nLevel = kChallengeLevel[nLeader];
  }
}
