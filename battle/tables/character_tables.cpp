/*
 * Answers which army group a character belongs to and how many entries its two relation lists
 * hold. Both kinds of table are fixed-width rows cut short by an end mark, 41 for the groups and
 * 0xff for the relations. A completely filled row has no mark, so the scans are bounded by the row
 * width as well.
 */
#include "battle/tables/character_tables.h"

#include <cstddef>

namespace {

constexpr uint8_t X = kRelationEnd;

// Each group ends at the first 41.
constexpr uint8_t kArmyGroups[kArmyGroupCount][13] = {
    {0, 1, 2, 3, 4, 17, 18, 19, 20, 21, 22, 38, 41},
    {5, 6, 7, 8, 9, 23, 24, 25, 26, 27, 28, 29, 39},
    {10, 11, 12, 13, 14, 30, 31, 32, 33, 34, 40, 41, 41},
    {15, 16, 35, 36, 37, 41, 41, 41, 41, 41, 41, 41, 41},
};

// N is deduced from the row passed, so rows of 4 and of 5 share this code.
template <size_t N>
uint32_t CountUntilEnd(const uint8_t (&abyList)[N]) {
  // The bound is tested before the entry is read: row 7 of the first table is full and stops at 4,
  // while {0, 1, 22, X} gives 3.
  uint32_t dwCount = 0;
  while (dwCount < N && abyList[dwCount] != kRelationEnd) ++dwCount;
  return dwCount;
}

}  // namespace

// Relations run one way: 17 lists 4, but 4 lists 0, 1 and 22.
const uint8_t g_abyCharaRelationA[kPlayableCharacterCount][4] = {
    {4, 18, X, X},   {4, 17, X, X},   {X, X, X, X},    {X, X, X, X},     {0, 1, 22, X},  {28, 39, X, X},
    {24, X, X, X},   {9, 14, 28, 29}, {24, 27, X, X},  {7, 28, 29, X},   {14, X, X, X},  {12, 14, 33, X},
    {11, 14, X, X},  {40, X, X, X},   {7, 11, 12, X},  {16, X, X, X},    {3, 15, X, X},  {1, 4, X, X},
    {0, X, X, X},    {3, X, X, X},    {18, X, X, X},   {X, X, X, X},     {4, 38, X, X},  {28, X, X, X},
    {6, 8, X, X},    {9, X, X, X},    {29, X, X, X},   {8, X, X, X},     {5, 7, 9, 29},  {7, 9, 26, 28},
    {10, X, X, X},   {X, X, X, X},    {14, X, X, X},   {11, X, X, X},    {13, X, X, X},  {X, X, X, X},
    {X, X, X, X},    {X, X, X, X},    {22, X, X, X},   {5, X, X, X},     {13, X, X, X},
};

const uint8_t g_abyCharaRelationB[kPlayableCharacterCount][5] = {
    {11, X, X, X, X},       {X, X, X, X, X},     {13, X, X, X, X},     {11, X, X, X, X},  {2, 11, 14, 29, 36},
    {13, X, X, X, X},       {X, X, X, X, X},     {X, X, X, X, X},      {X, X, X, X, X},   {4, X, X, X, X},
    {X, X, X, X, X},        {0, 3, 4, 19, X},    {X, X, X, X, X},      {X, X, X, X, X},   {4, 29, X, X, X},
    {35, X, X, X, X},       {35, X, X, X, X},    {X, X, X, X, X},      {X, X, X, X, X},   {11, X, X, X, X},
    {X, X, X, X, X},        {X, X, X, X, X},     {29, X, X, X, X},     {28, X, X, X, X},  {11, X, X, X, X},
    {X, X, X, X, X},        {X, X, X, X, X},     {X, X, X, X, X},      {23, X, X, X, X},  {4, 14, X, X, X},
    {4, X, X, X, X},        {X, X, X, X, X},     {X, X, X, X, X},      {X, X, X, X, X},   {X, X, X, X, X},
    {16, X, X, X, X},       {4, X, X, X, X},     {X, X, X, X, X},      {X, X, X, X, X},   {X, X, X, X, X},
    {X, X, X, X, X},
};

uint32_t GetCharacterArmyGroup(uint32_t dwCharacter) {
  for (uint32_t g = 0; g < kArmyGroupCount; ++g) {
    for (uint8_t byMember : kArmyGroups[g]) {
      // The end mark is tested before the match, so asking for 41 does not find a group through
      // its padding.
      if (byMember == kPlayableCharacterCount) break;
      if (byMember == dwCharacter) return g;
    }
  }
  // The four lists together hold each id from 0 to 40 once, so this is reached for ids above 40.
  return kArmyGroupCount;
}

uint32_t CountCharacterRelationsA(uint32_t dwCharacter) {
  return dwCharacter < kPlayableCharacterCount ? CountUntilEnd(g_abyCharaRelationA[dwCharacter]) : 0;
}

uint32_t CountCharacterRelationsB(uint32_t dwCharacter) {
  return dwCharacter < kPlayableCharacterCount ? CountUntilEnd(g_abyCharaRelationB[dwCharacter]) : 0;
}
