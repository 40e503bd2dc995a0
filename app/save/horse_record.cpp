/*
 * Builds a horse's stats, grows them and turns them into a type. InitHorseStats fills the stats
 * from the breed table; TrainHorse then adds gains to four of them and hands the record to
 * ClassifyHorse, which reads the new values. Both training and classification derive a growth
 * stage from the experience, which they only read, so the caller must set it first. Breed, growth
 * type and stage are checked before they index a table, because a record may hold any value.
 */
#include "app/save/horse_record.h"

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <initializer_list>

#include "app/core/game_random.h"
#include "app/save/save_range.h"

namespace {

constexpr int32_t kGrowthStageCount = 5;
// The highest experience of each growth stage.
constexpr int32_t kGrowthStageLimits[kGrowthStageCount] = {999, 1999, 2999, 4999, 5000};

// Initial stats by breed (breeds 3 and 4 share a row), stat and growth type.
constexpr int32_t kInitialStats[kHorseBreedCount][kHorseStatCount][kHorseGrowthTypeCount] = {
    {{300, 320, 340, 340}, {160, 160, 160, 160}, {160, 180, 200, 200}, {310, 330, 360, 360}, {100, 120, 140, 140}},
    {{300, 320, 340, 340}, {160, 160, 160, 160}, {200, 220, 240, 240}, {250, 280, 310, 310}, {100, 120, 140, 140}},
    {{300, 320, 340, 340}, {160, 160, 160, 160}, {160, 180, 200, 200}, {250, 280, 310, 310}, {140, 160, 180, 180}},
    {{300, 320, 340, 340}, {160, 160, 160, 160}, {160, 180, 200, 200}, {250, 280, 310, 310}, {100, 120, 140, 140}},
    {{300, 320, 340, 340}, {160, 160, 160, 160}, {160, 180, 200, 200}, {250, 280, 310, 310}, {100, 120, 140, 140}},
    {{340, 360, 380, 380}, {160, 160, 160, 160}, {160, 180, 200, 200}, {250, 280, 310, 310}, {100, 120, 140, 140}},
};

// Training range in percent (low, high) by growth type and stage 1 to 4.
constexpr int32_t kTrainingRanges[kHorseGrowthTypeCount][4][2] = {
    {{50, 60}, {60, 75}, {70, 90}, {80, 100}},
    {{55, 75}, {60, 80}, {65, 85}, {70, 90}},
    {{65, 100}, {55, 85}, {45, 70}, {35, 55}},
    {{75, 100}, {80, 100}, {85, 100}, {90, 100}},
};

// Aptitude bits and the stats they train, in training order, with each stat's scale.
struct S_TRAINING_STEP {
  int32_t iAptitudeBit;
  uint32_t dwStat;
  double dScale;
};
// Stat 1 has no step, so training leaves it alone. Each step may draw, so reordering the rows
// would hand the draws to different stats.
constexpr S_TRAINING_STEP kTrainingSteps[] = {{1, 0, 40.0}, {2, 3, 50.0}, {4, 4, 95.0}, {8, 2, 80.0}};

struct S_STARTING_HORSE {
  int32_t iBreed;
  int32_t iGrowthType;
  int32_t iAptitude;
  int32_t aiStat[kHorseStatCount];
};
// The stats equal the kInitialStats entries for the same breed and growth type, without the random
// spread. The two tables are separate, so a change to one does not reach the other.
constexpr S_STARTING_HORSE kStartingHorses[] = {
    {0, 0, 2, {300, 160, 160, 310, 100}},
    {1, 1, 8, {320, 160, 220, 280, 120}},
    {2, 1, 4, {320, 160, 180, 280, 160}},
    {3, 2, 1, {340, 160, 200, 310, 140}},
};

// The final classification of each breed: a horse whose stats 2, 4, 3 and 0 are all
// above the thresholds becomes the breed's special type; otherwise its temperament
// picks the type. Model 0 leaves the model unchanged.
struct S_BREED_CLASS {
  int32_t aiThreshold[4];  // stat 2, stat 4, stat 3, stat 0
  int32_t iSpecialType;
  int32_t iExtraSkillBit;
  int32_t iSpecialModel;
  int32_t aiTemperamentType[3];
};
// Each breed b owns four types: 12 + 4b to 14 + 4b by temperament and 15 + 4b as the special one,
// so breed 5 ends at 35. Stats stop at 500, so a threshold of 499 demands a full 500.
constexpr S_BREED_CLASS kBreedClasses[kHorseBreedCount] = {
    {{489, 484, 499, 484}, 15, 5, 0, {12, 13, 14}},  {{499, 484, 489, 484}, 19, 6, 0, {16, 17, 18}},
    {{489, 499, 489, 484}, 23, 7, 0, {20, 21, 22}},  {{489, 484, 489, 484}, 27, 8, 63, {24, 25, 26}},
    {{489, 484, 489, 484}, 31, 9, 62, {28, 29, 30}}, {{489, 484, 489, 499}, 35, 10, 64, {32, 33, 34}},
};

constexpr int32_t kModelPlain = 60;
constexpr int32_t kModelGrown = 61;

bool HasValidBreed(const S_HORSE_RECORD& horse) { return horse.m_iBreed >= 0 && horse.m_iBreed < kHorseBreedCount; }

bool HasValidGrowthType(const S_HORSE_RECORD& horse) {
  return horse.m_iGrowthType >= 0 && horse.m_iGrowthType < kHorseGrowthTypeCount;
}

// One draw modulo 100 walked against the weights in turn: the index of the weight it
// falls under, or the weight count when it falls past them all.
int32_t DrawWeighted(std::initializer_list<uint32_t> weights) {
  // With weights 40, 30, 20, 10, a roll of 75 loses 40, then 30, and the remaining 5 is below 20,
  // so the result is index 2.
  uint32_t dwRoll = DrawRandom() % 100u;
  int32_t iIndex = 0;
  for (uint32_t dwWeight : weights) {
    if (dwRoll < dwWeight) return iIndex;
    dwRoll -= dwWeight;
    ++iIndex;
  }
  return iIndex;
}

// The fraction of an aptitude's training this step gives; draws once unless the
// horse is at stage 0, past 5,000 experience or of an unknown growth type.
double GetTrainingFactor(const S_HORSE_RECORD& horse, int32_t iAptitudeBit) {
  const int32_t iStage = GetHorseGrowthStage(horse.m_iExperience);
  // Stage 0 must leave here, since iStage - 1 would index the ranges at -1. Experience of exactly
  // 5,000 is stage 4 and still trains.
  if (horse.m_iExperience > kHorseMaxExperience || iStage == 0 || !HasValidGrowthType(horse)) return 0.0;
  const bool bApt = (horse.m_iAptitude & iAptitudeBit) != 0;
  const double dLo = bApt ? 0.4 : 0.1;
  const double dHi = bApt ? 1.0 : 0.7;
  const int32_t(&range)[2] = kTrainingRanges[horse.m_iGrowthType][iStage - 1];
  const double dA = range[0] * 0.01;
  const double dB = range[1] * 0.01;
  // Growth type 0 at stage 1 has the range 50 to 60, so a draw of 32768 gives 0.55. An apt horse
  // then gets 0.4 + 0.55 * 0.6 = 0.73, another 0.1 + 0.55 * 0.6 = 0.43.
  const double dR = dA + (dB - dA) * DrawRandom() / 65536.0;
  return dLo + dR * (dHi - dLo);
}

int32_t ClampStat(int64_t qwValue) { return static_cast<int32_t>(std::clamp<int64_t>(qwValue, 0, kHorseStatMax)); }

void ClassifyFinal(S_HORSE_RECORD* pHorse) {
  if (!HasValidBreed(*pHorse)) return;
  const S_BREED_CLASS& cls = kBreedClasses[pHorse->m_iBreed];
  const int32_t* piStat = pHorse->m_iStat;
  const bool bSpecial = piStat[2] > cls.aiThreshold[0] && piStat[4] > cls.aiThreshold[1] &&
                        piStat[3] > cls.aiThreshold[2] && piStat[0] > cls.aiThreshold[3];
  if (bSpecial) {
    pHorse->m_iType = cls.iSpecialType;
    int32_t aiMissing[5];
    uint32_t dwMissing = 0;
    for (int32_t b = 0; b < 5; ++b) {
      if ((pHorse->m_iSkills & (1 << b)) == 0) aiMissing[dwMissing++] = b;
    }
    // If no skill is missing, iLearned stays 0 and setting bit 0 again changes nothing. A single
    // missing skill is taken without a draw; with bits 0 and 2 set, the choice is among 1, 3 and
    // 4.
    int32_t iLearned = 0;
    if (dwMissing == 1) iLearned = aiMissing[0];
    if (dwMissing > 1) iLearned = aiMissing[DrawRandom() % dwMissing];
    pHorse->m_iSkills |= (1 << iLearned) | (1 << cls.iExtraSkillBit);
    if (cls.iSpecialModel != 0) pHorse->m_iModel = cls.iSpecialModel;
    return;
  }
  // A temperament that is still undecided (3) has no entry in the table, so such a horse keeps the
  // type it had.
  if (pHorse->m_iTemperament >= 0 && pHorse->m_iTemperament < 3) {
    pHorse->m_iType = cls.aiTemperamentType[pHorse->m_iTemperament];
  }
}

}  // namespace

void KeepHorseRecordInRange(S_HORSE_RECORD& horse, CSaveRangePass& pass) {
  constexpr int32_t iLastColour = static_cast<int32_t>(kHorseColourCount) - 1;
  const S_HORSE_RECORD d;
  // The upper bound is the breed count itself, not one less, because 6 marks an empty stall and
  // must survive the check.
  pass.Keep(horse.m_iBreed, 0, kHorseBreedCount, d.m_iBreed, "breed");
  pass.Keep(horse.m_iNameNoun, 0, iLastColour, d.m_iNameNoun, "name noun");
  pass.Keep(horse.m_iNameAdjective, 0, iLastColour, d.m_iNameAdjective, "name adjective");
  pass.Keep(horse.m_iGrowthType, 0, kHorseGrowthTypeCount - 1, d.m_iGrowthType, "growth type");
  pass.Keep(horse.m_iType, 0, kHorseTypeCount - 1, d.m_iType, "type");
  pass.Keep(horse.m_iModel, kHorseFirstModel, kHorseLastModel, d.m_iModel, "model");
  pass.Keep(horse.m_iTemperament, 0, kHorseTemperamentUndecided, d.m_iTemperament, "temperament");
}

const char* FindHorseRecordValueOutOfRange(const S_HORSE_RECORD& horse) {
  return FindFirstValueOutOfRange(horse, KeepHorseRecordInRange);
}

int32_t GetHorseGrowthStage(int32_t iExperience) {
  for (int32_t s = 0; s < kGrowthStageCount; ++s) {
    if (iExperience <= kGrowthStageLimits[s]) return s;
  }
  return kGrowthStageCount - 1;
}

void SetStartingHorses(S_HORSE_RECORD (&horses)[kHorseRecordCount]) {
  for (size_t i = 0; i < std::size(kStartingHorses); ++i) {
    const S_STARTING_HORSE& start = kStartingHorses[i];
    // Starting from a new record gives the fields not set below their defaults, whatever the slot
    // held before.
    S_HORSE_RECORD horse;
    horse.m_iBreed = start.iBreed;
    horse.m_iNameNoun = start.iBreed;
    horse.m_iNameAdjective = start.iBreed;
    horse.m_iGrowthType = start.iGrowthType;
    horse.m_iAptitude = start.iAptitude;
    std::copy(std::begin(start.aiStat), std::end(start.aiStat), horse.m_iStat);
    horses[i] = horse;
  }
}

void InitHorseStats(S_HORSE_RECORD* pHorse) {
  if (!HasValidBreed(*pHorse) || !HasValidGrowthType(*pHorse)) return;
  for (uint32_t i = 0; i < kHorseStatCount; ++i) {
    const int32_t iBase = kInitialStats[pHorse->m_iBreed][i][pHorse->m_iGrowthType];
    // The remainder becomes signed before 5 is subtracted; unsigned, a remainder below 5 would
    // wrap to a huge number. With the present table the stats land between 95 and 384.
    const int32_t iSpread = static_cast<int32_t>(DrawRandom() % 10u) - 5;
    pHorse->m_iStat[i] = ClampStat(iBase + iSpread);
  }
}

void TrainHorse(S_HORSE_RECORD* pHorse) {
  for (const S_TRAINING_STEP& step : kTrainingSteps) {
    // A factor of 0.73 on stat 0 gives 29.2, a gain of 29. At stage 0 the gains are 0, yet the
    // classification still runs.
    const double dFactor = GetTrainingFactor(*pHorse, step.iAptitudeBit);
    // The gain is truncated towards zero; in 64 bits so a stored stat cannot overflow.
    const int64_t qwGain = static_cast<int64_t>(dFactor * step.dScale);
    int32_t& iStat = pHorse->m_iStat[step.dwStat];
    iStat = static_cast<int32_t>(std::min<int64_t>(int64_t{iStat} + qwGain, kHorseStatMax));
  }
  ClassifyHorse(pHorse);
}

void ClassifyHorse(S_HORSE_RECORD* pHorse) {
  const int32_t* piStat = pHorse->m_iStat;
  switch (GetHorseGrowthStage(pHorse->m_iExperience)) {
    case 0:
      pHorse->m_iType = 0;
      pHorse->m_iModel = kModelPlain;
      break;
    case 1:
      pHorse->m_iType = 1;
      pHorse->m_iModel = kModelPlain;
      break;
    case 2: {
      // Rolls of 90 to 99 give index 3, which keeps the former temperament; the skill draw below
      // likewise teaches nothing then.
      const int32_t iTemperament = DrawWeighted({40, 30, 20, 10});
      if (iTemperament < 3) pHorse->m_iTemperament = iTemperament;
      const int32_t iSkill = DrawWeighted({30, 30, 30, 10});
      if (iSkill < 3) pHorse->m_iSkills |= 1 << iSkill;
      pHorse->m_iModel = kModelGrown;
      // The first match wins, so the order of the tests matters. Once stats 2 and 4 fall short, a
      // stat 3 of 355 or more gives type 4; below that, stat 0 gives 5 from 380 up, otherwise 6.
      if (piStat[2] > 299) {
        pHorse->m_iType = 2;
      } else if (piStat[4] > 264) {
        pHorse->m_iType = 3;
      } else if (piStat[3] < 355) {
        pHorse->m_iType = piStat[0] < 380 ? 6 : 5;
      } else {
        pHorse->m_iType = 4;
      }
      break;
    }
    case 3: {
      // These weights add up to 100, so an undecided horse leaves with a temperament of 0 to 2,
      // while a decided one uses no draw.
      if (pHorse->m_iTemperament == kHorseTemperamentUndecided) pHorse->m_iTemperament = DrawWeighted({50, 30, 20});
      const int32_t iSkill = DrawWeighted({45, 45, 10});
      if (iSkill < 2) pHorse->m_iSkills |= 1 << (3 + iSkill);
      pHorse->m_iModel = kModelGrown;
      if (piStat[2] > 364) {
        pHorse->m_iType = 7;
      } else if (piStat[4] > 339) {
        pHorse->m_iType = 8;
      } else if (piStat[3] < 395) {
        pHorse->m_iType = piStat[0] < 410 ? 11 : 10;
      } else {
        pHorse->m_iType = 9;
      }
      break;
    }
    default:
      ClassifyFinal(pHorse);
      break;
  }
}

// The classification gives models 60 and 61 to horses of different breeds, so the breed is passed
// on; it gives 62, 63 and 64 to one breed each.
int32_t GetHorseBreedForModel(int32_t iModel, int32_t iBreed) {
  return (iModel == 60 || iModel == 61) ? iBreed : 0;
}
