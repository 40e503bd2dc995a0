// Built-in lookups over the 41 playable characters: their types, the four army groups
// and the two relation lists of each character (the characters it speaks to in its dialogue).
#pragma once

#include <cstdint>

#include "app/save/game_data.h"  // kArmyGroupCount

inline constexpr uint32_t kPlayableCharacterCount = 41;  // 41 = none
inline constexpr uint8_t kRelationEnd = 0xff;

// The type (0 to 4) of each character, the one table the spawner's leader entries and
// the screens read.
inline constexpr uint8_t CharacterTypeTable[kPlayableCharacterCount] = {
    1, 1, 4, 0, 4, 0, 3, 2, 0, 1, 0, 1, 1, 3, 2, 0, 1, 1, 2, 0, 0,
    1, 2, 1, 4, 1, 0, 0, 1, 2, 0, 2, 1, 0, 4, 1, 2, 3, 3, 0, 2};

// Each character's relation lists: up to 4 and up to 5 character ids, each list
// ending at the first kRelationEnd.
extern const uint8_t g_abyCharaRelationA[kPlayableCharacterCount][4];
extern const uint8_t g_abyCharaRelationB[kPlayableCharacterCount][5];

// The army group (0 to 3) whose list holds the character; 4 when none does.
uint32_t GetCharacterArmyGroup(uint32_t dwCharacter);
// Entries of the character's first (0 to 4) or second (0 to 5) relation list; 0 for
// characters above 40.
uint32_t CountCharacterRelationsA(uint32_t dwCharacter);
uint32_t CountCharacterRelationsB(uint32_t dwCharacter);
