// The name tables of the character, horse and weapon information: officer rank titles,
// weapon names, the two word lists of horse names, horse breed names and horse
// descriptions (CP1251 texts). Every lookup is bounded: an index outside its table,
// negative ones included, gives the empty text.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kRankTitleCount = 155;
constexpr uint32_t kWeaponNameCount = 123;  // weapon identifiers 123 and above have no name
constexpr uint32_t kHorseWordCount = 32;
constexpr uint32_t kHorseBreedNameCount = 36;
constexpr uint32_t kHorseDescriptionCount = 16;
// Room for a horse name: the two longest words, the blank and the zero.
constexpr size_t kHorseNameBytes = 48;

const char* GetRankTitleText(int32_t nRank);
const char* GetWeaponNameText(uint32_t dwWeaponId);
const char* GetHorseFirstWordText(int32_t nWord);
const char* GetHorseSecondWordText(int32_t nWord);
const char* GetHorseBreedNameText(int32_t nBreed);
const char* GetHorseDescriptionText(int32_t nIndex);

// "%s %s" of the first and the second word (an empty word leaves the blank at the
// start or the end).
void FormatHorseName(char (&szOut)[kHorseNameBytes], int32_t nFirstWord, int32_t nSecondWord);
