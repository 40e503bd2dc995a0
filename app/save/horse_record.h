// The stable's horses as they lie in the game data and the save file, and their growth:
// initial stats, one training step per growth stage and the classification into the
// 36 horse types with their models, temperaments and skills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "app/save/save_range.h"

constexpr uint32_t kHorseRecordCount = 8;
// Horse 8 stands for no horse.
constexpr uint32_t kHorseNone = 8;
constexpr int32_t kHorseBreedCount = 6;  // breed 6 = empty stall
constexpr int32_t kHorseGrowthTypeCount = 4;
constexpr uint32_t kHorseStatCount = 5;
constexpr int32_t kHorseStatMax = 500;
constexpr int32_t kHorseMaxExperience = 5000;
constexpr int32_t kHorseTemperamentUndecided = 3;
constexpr int32_t kHorseTypeCount = 36;
// The models a horse is drawn with.
constexpr int32_t kHorseFirstModel = 60;
constexpr int32_t kHorseLastModel = 64;
// The colours a horse's two name parts are chosen from (each 0 to 31).
constexpr uint32_t kHorseColourCount = 32;

// 60 bytes in the save file: fifteen 32-bit words. Values read back from a save are not
// trusted: every operation below copes with any field value.
struct S_HORSE_RECORD {
  int32_t m_iBreed = kHorseBreedCount;  // 0 to 5; 6 = empty stall
  int32_t m_iNameNoun = 0;              // the two name parts; the starting horses hold
  int32_t m_iNameAdjective = 0;         // their breed in both
  int32_t m_iGrowthType = 1;            // 0 to 3
  int32_t m_iAptitude = 0;              // bit 0 stat 0, bit 1 stat 3, bit 2 stat 4, bit 3 stat 2
  int32_t m_iType = 0;                  // 0 to 35, set by the classification
  int32_t m_iExperience = 0;            // 0 to 5,000
  int32_t m_iModel = 60;                // 60 to 64
  int32_t m_iTemperament = kHorseTemperamentUndecided;  // 0 to 2; 3 = not yet decided
  int32_t m_iSkills = 0;                // bits 0 to 10
  int32_t m_iStat[kHorseStatCount] = {1, 1, 1, 1, 1};  // each 0 to 500
};
static_assert(sizeof(S_HORSE_RECORD) == 60);
static_assert(offsetof(S_HORSE_RECORD, m_iBreed) == 0);
static_assert(offsetof(S_HORSE_RECORD, m_iNameNoun) == 4);
static_assert(offsetof(S_HORSE_RECORD, m_iNameAdjective) == 8);
static_assert(offsetof(S_HORSE_RECORD, m_iGrowthType) == 12);
static_assert(offsetof(S_HORSE_RECORD, m_iAptitude) == 16);
static_assert(offsetof(S_HORSE_RECORD, m_iType) == 20);
static_assert(offsetof(S_HORSE_RECORD, m_iExperience) == 24);
static_assert(offsetof(S_HORSE_RECORD, m_iModel) == 28);
static_assert(offsetof(S_HORSE_RECORD, m_iTemperament) == 32);
static_assert(offsetof(S_HORSE_RECORD, m_iSkills) == 36);
static_assert(offsetof(S_HORSE_RECORD, m_iStat) == 40);
static_assert(std::is_trivially_copyable_v<S_HORSE_RECORD>);

// Puts back in range every value of a record read from a save that the game uses as an
// index, an id or a mode (breed, the two name words, growth type, type, model,
// temperament): each gets the value of a new record. Each change is noted in the pass.
void KeepHorseRecordInRange(S_HORSE_RECORD& horse, CSaveRangePass& pass);
// The name of the first value KeepHorseRecordInRange would change; null when there is
// none.
const char* FindHorseRecordValueOutOfRange(const S_HORSE_RECORD& horse);

// Growth stage 0 to 4 of an experience value: the first stage whose upper bound (999,
// 1,999, 2,999, 4,999, 5,000) the experience does not exceed; 4 above 5,000.
int32_t GetHorseGrowthStage(int32_t iExperience);

// Records 0 to 3 of a new game data become the four starting horses; the other
// records are left as they are.
void SetStartingHorses(S_HORSE_RECORD (&horses)[kHorseRecordCount]);

// A newly obtained horse: the initial stats of its breed and growth type, each with a
// random spread of -5 to +4, clamped to 0..500. A record without a valid breed or
// growth type is left unchanged and nothing is drawn.
void InitHorseStats(S_HORSE_RECORD* pHorse);

// One training step at the record's experience, then ClassifyHorse.
void TrainHorse(S_HORSE_RECORD* pHorse);

// Sets type, model, temperament and skills from the growth stage and the stats.
void ClassifyHorse(S_HORSE_RECORD* pHorse);

// The breed the battle's horse set-up uses for a model: the breed for models 60 and
// 61, otherwise 0.
int32_t GetHorseBreedForModel(int32_t iModel, int32_t iBreed);
