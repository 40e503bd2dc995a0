/*
 * Checks the horse records of the save data: their default image, the growth stage taken from
 * experience, the starting stats, training and classification. The tests build a record, set the
 * generator seed, run one step and compare the fields with worked values. They also compare the
 * seed left behind, since all randomness comes from one shared generator and an extra or missing
 * draw would shift every later result. Training changes the stats first and then classifies the
 * horse, so its cases cover both steps, while the classification tests go through the growth
 * stages one after another.
 */
#include "app/save/horse_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "app/core/game_random.h"

namespace {

// The seed after n draws of the game generator.
uint32_t SeedAfterDraws(uint32_t dwSeed, int nDraws) {
  // The unsigned product wraps modulo 2^32, as the generator needs. A draw is the upper 16 bits of
  // the new seed: from seed 1 the next seed is 1103527590, and divided by 65536 that gives 16838,
  // the first draw quoted in the tests below.
  for (int i = 0; i < nDraws; ++i) dwSeed = dwSeed * 1103515245u + 12345u;
  return dwSeed;
}

std::array<int32_t, 15> Words(const S_HORSE_RECORD& horse) {
  // The record must be exactly 15 words of 32 bits without padding, because the copy length is the
  // size of the record and not of the array. Comparing whole images also catches a change in a
  // field that no test names.
  std::array<int32_t, 15> words;
  std::memcpy(words.data(), &horse, sizeof(horse));
  return words;
}

std::array<int32_t, 5> Stats(const S_HORSE_RECORD& horse) {
  return {horse.m_iStat[0], horse.m_iStat[1], horse.m_iStat[2], horse.m_iStat[3], horse.m_iStat[4]};
}

S_HORSE_RECORD MakeHorse(int32_t iBreed, int32_t iGrowthType, int32_t iExperience, std::array<int32_t, 5> stats) {
  // Fields that are not passed keep the defaults of the record. Some tests rely on this, for
  // example on no skill being set at first, so a changed default shows up in them too.
  S_HORSE_RECORD horse;
  horse.m_iBreed = iBreed;
  horse.m_iGrowthType = iGrowthType;
  horse.m_iExperience = iExperience;
  std::copy(stats.begin(), stats.end(), horse.m_iStat);
  return horse;
}

TEST(HorseRecord, DefaultImageAndStartingHorses) {
  // The last five words are the stats. A new record holds 1 in each of them, not 0.
  const std::array<int32_t, 15> empty = {6, 0, 0, 1, 0, 0, 0, 60, 3, 0, 1, 1, 1, 1, 1};
  EXPECT_EQ(Words(S_HORSE_RECORD{}), empty);

  S_HORSE_RECORD horses[kHorseRecordCount];
  // Every slot gets recognisable values first. The first four must then be replaced completely,
  // including the experience of 1234, and slots 4 to 7 must still hold the sentinel.
  S_HORSE_RECORD sentinel;
  sentinel.m_iBreed = 5;
  sentinel.m_iExperience = 1234;
  for (S_HORSE_RECORD& horse : horses) horse = sentinel;
  SetStartingHorses(horses);
  const std::array<int32_t, 15> expected[4] = {
      {0, 0, 0, 0, 2, 0, 0, 60, 3, 0, 300, 160, 160, 310, 100},
      {1, 1, 1, 1, 8, 0, 0, 60, 3, 0, 320, 160, 220, 280, 120},
      {2, 2, 2, 1, 4, 0, 0, 60, 3, 0, 320, 160, 180, 280, 160},
      {3, 3, 3, 2, 1, 0, 0, 60, 3, 0, 340, 160, 200, 310, 140},
  };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Words(horses[i]), expected[i]) << i;
  for (int i = 4; i < 8; ++i) EXPECT_EQ(Words(horses[i]), Words(sentinel)) << i;
}

TEST(HorseRecord, GrowthStages) {
  // Each limit is tested from both sides: 999 and 1000, 1999 and 2000, 2999 and 3000, 4999 and
  // 5000. Negative experience counts as stage 0, and there is no upper end to stage 4.
  const std::pair<int32_t, int32_t> cases[] = {
      {INT32_MIN, 0}, {-5, 0},   {0, 0},    {999, 0},  {1000, 1},         {1999, 1}, {2000, 2},
      {2999, 2},      {3000, 3}, {4999, 3}, {5000, 4}, {5001, 4}, {INT32_MAX, 4},
  };
  for (const auto& [iExperience, iStage] : cases) EXPECT_EQ(GetHorseGrowthStage(iExperience), iStage) << iExperience;
}

TEST(HorseRecord, InitialStats) {
  // Seed 1 draws 16838, 38526, 10113, 50283, 63819: spreads +3, +1, -2, -2, +4.
  struct Case {
    int32_t iBreed, iGrowthType;
    std::array<int32_t, 5> stats;
  };
  // A spread is the draw modulo 10, minus 5: 16838 gives 8 - 5 = +3 and 10113 gives 3 - 5 = -2.
  // The stats take their draws in index order, so breed 5 with growth type 2 and base values 380,
  // 160, 200, 310, 140 becomes 383, 161, 198, 308, 144.
  const Case cases[] = {
      {5, 2, {383, 161, 198, 308, 144}}, {0, 0, {303, 161, 158, 308, 104}}, {1, 3, {343, 161, 238, 308, 144}},
      {2, 1, {323, 161, 178, 278, 164}}, {4, 0, {303, 161, 158, 248, 104}},
  };
  for (const Case& c : cases) {
    S_HORSE_RECORD horse = MakeHorse(c.iBreed, c.iGrowthType, 0, {0, 0, 0, 0, 0});
    SetRandomSeed(1);
    InitHorseStats(&horse);
    EXPECT_EQ(Stats(horse), c.stats) << c.iBreed << " " << c.iGrowthType;
    EXPECT_EQ(GetRandomSeed(), SeedAfterDraws(1, 5));
  }

  // Breed 5, growth type 2: stat 0 is 380 - 5 .. 380 + 4, every value reachable.
  std::set<int32_t> seen;
  // The seed is set once before the loop, so the horses use successive draws. Each horse takes
  // five of them and its stat 0 gets the first. The fixed seed makes the set of values the same on
  // every run.
  SetRandomSeed(99);
  for (int i = 0; i < 500; ++i) {
    S_HORSE_RECORD horse = MakeHorse(5, 2, 0, {0, 0, 0, 0, 0});
    InitHorseStats(&horse);
    seen.insert(horse.m_iStat[0]);
  }
  EXPECT_EQ(seen, (std::set<int32_t>{375, 376, 377, 378, 379, 380, 381, 382, 383, 384}));

  // No breed or no known growth type: nothing changes and nothing is drawn.
  for (const auto& [iBreed, iGrowthType] : {std::pair{6, 1}, std::pair{-1, 1}, std::pair{0, 4}, std::pair{0, -1}}) {
    // The stats start at 7, a value that no valid breed and growth type would produce here, so any
    // write shows.
    S_HORSE_RECORD horse = MakeHorse(iBreed, iGrowthType, 0, {7, 7, 7, 7, 7});
    SetRandomSeed(1);
    InitHorseStats(&horse);
    EXPECT_EQ(Stats(horse), (std::array<int32_t, 5>{7, 7, 7, 7, 7})) << iBreed << " " << iGrowthType;
    EXPECT_EQ(GetRandomSeed(), 1u);
  }
}

TEST(HorseRecord, TrainingSteps) {
  // The aptitude is a bit mask: 5 has bits 0 and 2 set and goes with stats 0 and 4, the first and
  // third in training order; 15 covers all four. The factors in the cases fit 0.4 to 1.0 with
  // aptitude and 0.1 to 0.7 without. For draw 16838, r = 0.5 + 0.1 x 0.2569 = 0.5257, and 0.4 +
  // 0.6 x 0.5257 = 0.7154, which times 40 is cut to 28.
  struct Case {
    const char* pszName;
    uint32_t dwSeed;
    int32_t iBreed, iGrowthType, iAptitude, iExperience, iTemperament;
    std::array<int32_t, 5> before;
    std::array<int32_t, 5> after;
    int32_t iType, iModel, iSkills;
    int nDraws;
  };
  // Gains are factor x 40, 50, 95, 80 for stats 0, 3, 4, 2, truncated; factor =
  // lo + r (hi - lo), r = a + (b - a) draw / 65536.
  const Case cases[] = {
      // Stage 1, type 0 (50-60 %), aptitude for stats 0 and 4. Draws 16838, 38526,
      // 10113, 50283: factors 0.7154, 0.4353, 0.7093, 0.4460 -> +28, +21, +67, +35.
      {"stage 1", 1, 0, 0, 5, 1000, 3, {300, 160, 160, 310, 100}, {328, 160, 195, 331, 167}, 1, 60, 0, 4},
      // Stage 3, type 2 (45-70 %), every aptitude. Draws 52332, 9806, 10868, 22674:
      // +31, +34, +66 (498 ends at 500), +57. Then stage 3 with the temperament known:
      // one skill draw, 32531 % 100 = 31 -> skill 3; stat 4 above 339 -> type 8.
      {"stage 3", 7, 0, 2, 15, 3000, 1, {400, 160, 300, 380, 498}, {431, 160, 357, 414, 500}, 8, 61, 8, 5},
      // Stage 4, type 3 (90-100 %), no aptitude. Draws 51849, 49801, 48037, 58229:
      // +27, +34, +64, +55. Breed 2 below its thresholds, temperament 0 -> type 20.
      {"stage 4", 42, 2, 3, 0, 5000, 0, {400, 160, 300, 380, 300}, {427, 160, 355, 414, 364}, 20, 61, 0, 4},
      // Stage 0 trains nothing and falls back to type 0, model 60.
      {"stage 0", 1, 0, 0, 15, 999, 3, {300, 160, 160, 310, 100}, {300, 160, 160, 310, 100}, 0, 60, 0, 0},
      // Past 5,000 nothing trains; the classification still uses stage 4.
      {"past 5000", 1, 1, 0, 15, 5001, 2, {300, 160, 160, 310, 100}, {300, 160, 160, 310, 100}, 18, 61, 0, 0},
      // An unknown growth type trains nothing.
      {"bad growth type", 1, 0, 9, 15, 1000, 3, {300, 160, 160, 310, 100}, {300, 160, 160, 310, 100}, 1, 60, 0, 0},
  };
  for (const Case& c : cases) {
    S_HORSE_RECORD horse = MakeHorse(c.iBreed, c.iGrowthType, c.iExperience, c.before);
    horse.m_iAptitude = c.iAptitude;
    horse.m_iTemperament = c.iTemperament;
    // Type and model start at values that differ from the expected ones in the early stages, so
    // the cases where nothing trains still prove that the classification ran.
    horse.m_iType = 9;
    horse.m_iModel = 61;
    SetRandomSeed(c.dwSeed);
    TrainHorse(&horse);
    EXPECT_EQ(Stats(horse), c.after) << c.pszName;
    EXPECT_EQ(horse.m_iType, c.iType) << c.pszName;
    EXPECT_EQ(horse.m_iModel, c.iModel) << c.pszName;
    EXPECT_EQ(horse.m_iSkills, c.iSkills) << c.pszName;
    EXPECT_EQ(GetRandomSeed(), SeedAfterDraws(c.dwSeed, c.nDraws)) << c.pszName;
  }
}

TEST(HorseRecord, TrainingStopsAtTheStatLimit) {
  // Every gain of a stage-1 horse is at least 12, so 498 ends at 500 and a stored
  // value beyond the limit is brought back to it; stat 1 never trains.
  for (uint32_t dwSeed : {1u, 2u, 3u, 4u}) {
    // Stat 1 starts at 600 to show that the limit is applied only to trained stats: it stays at
    // 600 while 2000000000 in stat 4 comes down to 500.
    S_HORSE_RECORD horse = MakeHorse(0, 3, 1000, {498, 600, 499, 498, 2000000000});
    horse.m_iAptitude = 15;
    SetRandomSeed(dwSeed);
    TrainHorse(&horse);
    EXPECT_EQ(Stats(horse), (std::array<int32_t, 5>{500, 600, 500, 500, 500})) << dwSeed;
  }
  // Stored maximal values do not overflow.
  S_HORSE_RECORD horse = MakeHorse(0, 3, 1000, {INT32_MAX, 0, INT32_MAX, INT32_MAX, INT32_MAX});
  // No seed is set here. The result does not depend on the draws, because any gain on these values
  // ends at the limit.
  TrainHorse(&horse);
  EXPECT_EQ(Stats(horse), (std::array<int32_t, 5>{500, 0, 500, 500, 500}));
}

TEST(HorseRecord, ClassifyEarlyStages) {
  // All stats are at 500, which would give a special type in the last stage. Stages 0 and 1 must
  // ignore them and use the stage number as the type.
  S_HORSE_RECORD horse = MakeHorse(3, 1, 500, {500, 500, 500, 500, 500});
  horse.m_iType = 30;
  horse.m_iModel = 63;
  horse.m_iTemperament = 1;
  SetRandomSeed(5);
  ClassifyHorse(&horse);
  EXPECT_EQ(horse.m_iType, 0);
  EXPECT_EQ(horse.m_iModel, 60);
  EXPECT_EQ(horse.m_iTemperament, 1);

  horse.m_iExperience = 1999;
  horse.m_iModel = 63;
  ClassifyHorse(&horse);
  EXPECT_EQ(horse.m_iType, 1);
  EXPECT_EQ(horse.m_iModel, 60);
  EXPECT_EQ(horse.m_iSkills, 0);
  // The seed was set before the first of the two calls, so this one check proves that neither
  // stage draws anything.
  EXPECT_EQ(GetRandomSeed(), 5u);
}

TEST(HorseRecord, ClassifyStageTwoDraws) {
  // Two draws modulo 100: the temperament against 40, 30, 20, 10 (the last keeps the
  // old one), then the skill against 30, 30, 30, 10 (the last learns none).
  struct Case {
    uint32_t dwSeed;
    int32_t iRollA, iRollB;  // the two draws modulo 100, for reference
    int32_t iBefore, iTemperament, iSkills;
  };
  // The shares add up to the limits 40, 70, 90 for the temperament and 30, 60, 90 for the skill,
  // and the seeds were picked to land on both sides of them. Rolls 39 and 29 give temperament 0
  // and skill bit 0; 40 and 30 give temperament 1 and bit 1. The bit 0x400 is set beforehand to
  // show that learning adds to the mask.
  const Case cases[] = {
      {36095, 39, 29, 2, 0, 0x401}, {33872, 40, 30, 3, 1, 0x402}, {195, 69, 59, 3, 1, 0x402},
      {13768, 70, 60, 0, 2, 0x404}, {19082, 89, 89, 3, 2, 0x404}, {2384, 90, 90, 3, 3, 0x400},
      {2384, 90, 90, 1, 1, 0x400},  {11769, 99, 0, 0, 0, 0x401},
  };
  for (const Case& c : cases) {
    S_HORSE_RECORD horse = MakeHorse(0, 1, 2000, {300, 160, 200, 300, 200});
    horse.m_iTemperament = c.iBefore;
    horse.m_iSkills = 0x400;
    SetRandomSeed(c.dwSeed);
    ClassifyHorse(&horse);
    EXPECT_EQ(horse.m_iTemperament, c.iTemperament) << c.dwSeed;
    EXPECT_EQ(horse.m_iSkills, c.iSkills) << c.dwSeed;
    EXPECT_EQ(horse.m_iModel, 61);
    EXPECT_EQ(GetRandomSeed(), SeedAfterDraws(c.dwSeed, 2)) << c.dwSeed;
  }
}

TEST(HorseRecord, ClassifyStageThreeDraws) {
  // The temperament is drawn (50, 30, 20) only while undecided; the skill (45, 45, 10)
  // is always drawn.
  struct Case {
    uint32_t dwSeed;
    int32_t iBefore, iTemperament, iSkills, nDraws;
  };
  // The limits are 50 and 80 for the temperament, 45 and 90 for the skill, which is bit 3, bit 4
  // or none. With two draws the temperament takes the first; with one, that same first draw
  // decides the skill, so a known temperament shifts the sequence.
  const Case cases[] = {
      {13530, 3, 0, 8, 2},   // 49, 44
      {89753, 3, 1, 16, 2},  // 50, 45
      {8375, 3, 1, 16, 2},   // 79, 89
      {5250, 3, 2, 0, 2},    // 80, 90
      {80, 2, 2, 8, 1},      // 44
      {18, 0, 0, 16, 1},     // 45
      {44, 1, 1, 16, 1},     // 89
      {13, 1, 1, 0, 1},      // 90
  };
  for (const Case& c : cases) {
    S_HORSE_RECORD horse = MakeHorse(0, 1, 3000, {300, 160, 200, 300, 200});
    horse.m_iTemperament = c.iBefore;
    SetRandomSeed(c.dwSeed);
    ClassifyHorse(&horse);
    EXPECT_EQ(horse.m_iTemperament, c.iTemperament) << c.dwSeed;
    EXPECT_EQ(horse.m_iSkills, c.iSkills) << c.dwSeed;
    EXPECT_EQ(horse.m_iModel, 61);
    EXPECT_EQ(GetRandomSeed(), SeedAfterDraws(c.dwSeed, c.nDraws)) << c.dwSeed;
  }
}

TEST(HorseRecord, ClassifyStageTwoAndThreeTypes) {
  struct Case {
    int32_t iExperience;
    std::array<int32_t, 5> stats;
    int32_t iType;
  };
  // Stage 2 gives types 2 to 6 and stage 3 types 7 to 11, by the same pattern with higher limits.
  // With stat 0 at 380, stat 3 decides between type 4 at 355 and type 5 at 354, so stat 3 goes
  // before stat 0.
  const Case cases[] = {
      {2000, {0, 0, 300, 0, 0}, 2},       {2999, {0, 0, 299, 0, 265}, 3},   {2000, {379, 0, 299, 354, 264}, 6},
      {2000, {380, 0, 299, 354, 264}, 5}, {2000, {380, 0, 299, 355, 264}, 4},
      {3000, {0, 0, 365, 0, 0}, 7},       {4999, {0, 0, 364, 0, 340}, 8},   {3000, {409, 0, 364, 394, 339}, 11},
      {3000, {410, 0, 364, 394, 339}, 10}, {3000, {410, 0, 364, 395, 339}, 9},
  };
  for (const Case& c : cases) {
    S_HORSE_RECORD horse = MakeHorse(0, 1, c.iExperience, c.stats);
    horse.m_iModel = 60;
    SetRandomSeed(1);
    ClassifyHorse(&horse);
    EXPECT_EQ(horse.m_iType, c.iType) << c.iExperience << " " << c.stats[0] << " " << c.stats[2];
    EXPECT_EQ(horse.m_iModel, 61);
  }
}

TEST(HorseRecord, ClassifyFinalStageByBreed) {
  struct Breed {
    // The thresholds are listed in the order of aiStatOf below, not by stat index. A stat must be
    // greater than its threshold, so one listed with 499 has to reach the training limit of 500.
    int32_t aiThreshold[4];  // stats 2, 4, 3, 0
    int32_t iSpecial, iExtraBit, iModel;
    int32_t aiType[3];
  };
  const Breed breeds[6] = {
      {{489, 484, 499, 484}, 15, 5, 61, {12, 13, 14}},  {{499, 484, 489, 484}, 19, 6, 61, {16, 17, 18}},
      {{489, 499, 489, 484}, 23, 7, 61, {20, 21, 22}},  {{489, 484, 489, 484}, 27, 8, 63, {24, 25, 26}},
      {{489, 484, 489, 484}, 31, 9, 62, {28, 29, 30}},  {{489, 484, 489, 499}, 35, 10, 64, {32, 33, 34}},
  };
  const int aiStatOf[4] = {2, 4, 3, 0};
  for (int32_t iBreed = 0; iBreed < 6; ++iBreed) {
    const Breed& b = breeds[iBreed];
    std::array<int32_t, 5> above = {0, 160, 0, 0, 0};
    // One point above is the smallest passing value, which makes the second half of the test fail
    // by exactly one point in one stat.
    for (int k = 0; k < 4; ++k) above[aiStatOf[k]] = b.aiThreshold[k] + 1;

    // Every threshold passed, every basic skill known: the special type, the breed's
    // skill and model, no draw.
    for (int32_t iExperience : {5000, 5001, 6000}) {
      S_HORSE_RECORD horse = MakeHorse(iBreed, 1, iExperience, above);
      horse.m_iModel = 61;
      horse.m_iSkills = 0x1F;
      horse.m_iTemperament = 1;
      SetRandomSeed(1);
      ClassifyHorse(&horse);
      EXPECT_EQ(horse.m_iType, b.iSpecial) << iBreed;
      EXPECT_EQ(horse.m_iSkills, 0x1F | (1 << b.iExtraBit)) << iBreed;
      EXPECT_EQ(horse.m_iModel, b.iModel) << iBreed;
      EXPECT_EQ(horse.m_iTemperament, 1);
      EXPECT_EQ(GetRandomSeed(), 1u);
    }

    // One stat only at its threshold: the temperament's type, model unchanged.
    for (int k = 0; k < 4; ++k) {
      for (int32_t iTemperament = 0; iTemperament < 3; ++iTemperament) {
        std::array<int32_t, 5> stats = above;
        // Only stat k drops back to its threshold and the other three still pass, so each of the
        // four conditions is shown to be required on its own.
        stats[aiStatOf[k]] = b.aiThreshold[k];
        S_HORSE_RECORD horse = MakeHorse(iBreed, 1, 5000, stats);
        horse.m_iModel = 61;
        horse.m_iTemperament = iTemperament;
        SetRandomSeed(1);
        ClassifyHorse(&horse);
        EXPECT_EQ(horse.m_iType, b.aiType[iTemperament]) << iBreed << " " << k;
        EXPECT_EQ(horse.m_iModel, 61);
        EXPECT_EQ(horse.m_iSkills, 0);
        EXPECT_EQ(GetRandomSeed(), 1u);
      }
    }
  }
}

TEST(HorseRecord, ClassifyFinalStageMissingSkill) {
  struct Case {
    uint32_t dwSeed;
    int32_t iSkillsBefore, iSkillsAfter, nDraws;
  };
  const Case cases[] = {
      {1, 0x1B, 0x1F | 0x20, 0},  // only skill 2 missing: no draw
      {7, 0x00, 0x04 | 0x20, 1},  // 52332 % 5 = 2 -> skill 2
      {1, 0x0A, 0x1A | 0x20, 1},  // missing 0, 2, 4; 16838 % 3 = 2 -> skill 4
      {1, 0x40, 0x40 | 0x08 | 0x20, 1},  // all five missing; 16838 % 5 = 3 -> skill 3
  };
  for (const Case& c : cases) {
    // These stats are each one above the thresholds of breed 0, so the special type is reached.
    // The draw modulo the number of missing basic skills picks from them in ascending order; bit 5
    // is the breed's own skill and comes on top.
    S_HORSE_RECORD horse = MakeHorse(0, 1, 5000, {485, 160, 490, 500, 485});
    horse.m_iSkills = c.iSkillsBefore;
    SetRandomSeed(c.dwSeed);
    ClassifyHorse(&horse);
    EXPECT_EQ(horse.m_iType, 15);
    EXPECT_EQ(horse.m_iSkills, c.iSkillsAfter) << c.iSkillsBefore;
    EXPECT_EQ(GetRandomSeed(), SeedAfterDraws(c.dwSeed, c.nDraws)) << c.iSkillsBefore;
  }
}

TEST(HorseRecord, ClassifyFinalStageLeavesUnknownsAlone) {
  // An undecided or corrupt temperament keeps the type; no breed changes nothing.
  for (int32_t iTemperament : {3, -1, 7}) {
    // The stats stay below the thresholds of breed 2, so the type could only come from the
    // temperament.
    S_HORSE_RECORD horse = MakeHorse(2, 1, 5000, {300, 160, 300, 300, 300});
    horse.m_iType = 9;
    horse.m_iTemperament = iTemperament;
    ClassifyHorse(&horse);
    EXPECT_EQ(horse.m_iType, 9) << iTemperament;
  }
  for (int32_t iBreed : {6, 7, -1, INT32_MIN}) {
    // Stats and temperament would both lead to a result here, so the breed alone must stop the
    // classification. The whole image is compared, since no field may change.
    S_HORSE_RECORD horse = MakeHorse(iBreed, 1, 5000, {500, 500, 500, 500, 500});
    horse.m_iType = 9;
    horse.m_iModel = 61;
    horse.m_iTemperament = 0;
    const std::array<int32_t, 15> before = Words(horse);
    ClassifyHorse(&horse);
    EXPECT_EQ(Words(horse), before) << iBreed;
  }
}

TEST(HorseRecord, BreedForModel) {
  // Each row holds the model, the breed passed in and the breed expected. Models 60 and 61 give
  // back the breed passed in; the other models listed give 0.
  const std::array<int32_t, 3> cases[] = {
      {60, 3, 3}, {61, 5, 5}, {59, 3, 0}, {62, 3, 0}, {63, 4, 0}, {64, 5, 0}, {0, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetHorseBreedForModel(c[0], c[1]), c[2]) << c[0];
}

}  // namespace
