/*
 * Pins the character tables: the army group of a character, and the two relation lists whose
 * lengths the Count functions report. Sampled rows are checked by value, and totals over the 41
 * characters cover the rest. Ids outside the table give group 4 and no relations.
 */
#include "battle/tables/character_tables.h"

#include <gtest/gtest.h>

namespace {

TEST(CharacterTables, ArmyGroupOfEveryCharacter) {
  const uint32_t adwGroup[kPlayableCharacterCount] = {
      0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 0, 0, 0, 0,
      0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 0, 1, 2,
  };
  for (uint32_t c = 0; c < kPlayableCharacterCount; ++c) EXPECT_EQ(GetCharacterArmyGroup(c), adwGroup[c]) << c;
  // The end marker of the lists is no member of any group.
  EXPECT_EQ(GetCharacterArmyGroup(41), 4u);
  EXPECT_EQ(GetCharacterArmyGroup(255), 4u);
  EXPECT_EQ(GetCharacterArmyGroup(0xFFFFFFFFu), 4u);
}

TEST(CharacterTables, RelationCounts) {
  struct Case {
    uint32_t m_dwCharacter, m_dwCountA, m_dwCountB;
  };
  const Case aCases[] = {
      {0, 2, 1},  {2, 0, 1},  {4, 3, 5},  {7, 4, 0},  {11, 3, 4}, {21, 0, 0}, {28, 4, 1},
      {29, 4, 2}, {36, 0, 1}, {37, 0, 0}, {40, 1, 0}, {41, 0, 0}, {0xFFFFFFFFu, 0, 0},
  };
  for (const auto& c : aCases) {
    EXPECT_EQ(CountCharacterRelationsA(c.m_dwCharacter), c.m_dwCountA) << c.m_dwCharacter;
    EXPECT_EQ(CountCharacterRelationsB(c.m_dwCharacter), c.m_dwCountB) << c.m_dwCharacter;
  }
  uint32_t dwTotalA = 0, dwTotalB = 0;
  for (uint32_t c = 0; c < kPlayableCharacterCount; ++c) {
    dwTotalA += CountCharacterRelationsA(c);
    dwTotalB += CountCharacterRelationsB(c);
  }
  // The eleven characters sampled above account for 21 of the 60, so the other thirty must supply
  // 39 between them.
  EXPECT_EQ(dwTotalA, 60u);
  EXPECT_EQ(dwTotalB, 28u);
}

TEST(CharacterTables, RelationListsHoldCharacterIds) {
  EXPECT_EQ(g_abyCharaRelationA[29][2], 26);
  EXPECT_EQ(g_abyCharaRelationA[29][3], 28);
  EXPECT_EQ(g_abyCharaRelationB[4][4], 36);
  // Character 11 has four relations in this list, so the end marker stands at index 4, right after
  // the last of them.
  EXPECT_EQ(g_abyCharaRelationB[11][4], kRelationEnd);
  for (uint32_t c = 0; c < kPlayableCharacterCount; ++c) {
    // The count bounds the loop, which keeps the end marker out of the range check.
    for (uint32_t i = 0; i < CountCharacterRelationsA(c); ++i) EXPECT_LT(g_abyCharaRelationA[c][i], 41) << c;
    for (uint32_t i = 0; i < CountCharacterRelationsB(c); ++i) EXPECT_LT(g_abyCharaRelationB[c][i], 41) << c;
  }
}

}  // namespace
