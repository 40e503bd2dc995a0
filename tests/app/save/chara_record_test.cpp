#include "app/save/chara_record.h"

#include <gtest/gtest.h>

#include <utility>

#include <cstring>
#include <vector>

#include "app/save/battle_rules_services.h"
#include "app/core/game_random.h"
#include "app/save/horse_record.h"
#include "engine/system/byte_reader.h"

namespace {

// Stands in for the battle rules: skill and unit-type rows the tests fill (each row its
// own heap block, so a read past a row's end is caught by the address sanitizer), and
// the stat arithmetic the rules define: effects 0 to 3 add 5 to one stat, 4 adds 5 to
// stats 0 to 3, 5 to 8 add 20 to one stat, 24 adds 10 to stats 5 and 6; effects 9 to 65
// grant ability effect - 9, the others none.
class CBattleRulesDouble : public IBattleRulesServices {
 public:
  CBattleRulesDouble() : m_skillRows(kCharaCount, std::vector<uint32_t>(kCharaSkillCount, 0)),
                         m_unitRows(467, std::vector<uint32_t>(18, 0)) {
    RegisterBattleRulesServices(this);
  }
  ~CBattleRulesDouble() override { RegisterBattleRulesServices(m_pPrevious); }

  const uint32_t* GetSkillData(uint32_t dwCharacter) override {
    EXPECT_LT(dwCharacter, kCharaCount);
    return dwCharacter < kCharaCount ? m_skillRows[dwCharacter].data() : nullptr;
  }
  const uint32_t* GetUnitTypeData(uint32_t dwRow) override {
    ++m_nUnitReads;
    EXPECT_LT(dwRow, 467u);
    return dwRow < 467 ? m_unitRows[dwRow].data() : nullptr;
  }
  void AddStatsClamped(S_STAT_BLOCK* pTarget, const S_STAT_BLOCK* pAddend) override {
    for (int i = 0; i < 7; ++i) {
      const uint32_t dwCap = i < 4 ? 1000 : 500;
      pTarget->dwStat[i] = std::min(pTarget->dwStat[i] + pAddend->dwStat[i], dwCap);
    }
  }
  void GetSkillStatBonus(uint32_t dwEffect, S_STAT_BLOCK* pOut) override {
    *pOut = S_STAT_BLOCK{};
    if (dwEffect <= 3) pOut->dwStat[dwEffect] = 5;
    if (dwEffect == 4) pOut->dwStat[0] = pOut->dwStat[1] = pOut->dwStat[2] = pOut->dwStat[3] = 5;
    if (dwEffect >= 5 && dwEffect <= 8) pOut->dwStat[dwEffect - 5] = 20;
    if (dwEffect == 24) pOut->dwStat[5] = pOut->dwStat[6] = 10;
  }
  uint32_t GetSkillBitIndex(uint32_t dwEffect) override {
    return dwEffect >= 9 && dwEffect <= 65 ? dwEffect - 9 : 78;
  }
  uint32_t GetCharacterArmyGroup(uint32_t) override { return 4; }

  std::vector<std::vector<uint32_t>> m_skillRows;
  std::vector<std::vector<uint32_t>> m_unitRows;
  int m_nUnitReads = 0;
  IBattleRulesServices* m_pPrevious = GetBattleRulesServices();
};

std::vector<uint32_t> AbilityBits(const uint8_t (&aby)[kAbilitySetBytes]) {
  std::vector<uint32_t> bits;
  for (uint32_t n = 0; n < 80; ++n) {
    if ((aby[n / 8] >> (n % 8)) & 1) bits.push_back(n);
  }
  return bits;
}

TEST(CharaRecord, ResetImage) {
  S_CHARA_RECORD record;
  EXPECT_EQ(record.m_dwCharaId, 0u);
  EXPECT_EQ(record.m_weaponSlots[0].m_dwWeaponId, 0u);

  // A record full of old values is cleared everywhere.
  std::memset(static_cast<void*>(&record), 0xAB, sizeof(record));
  record.Reset(19);
  EXPECT_EQ(record.m_qwSkills, 0u);
  zeb2::ByteReader image(&record, sizeof(record));
  EXPECT_EQ(image.ReadU32At(8), 57u);  // slot 0 weapon
  EXPECT_EQ(image.ReadU32At(12), 0u);
  EXPECT_EQ(image.ReadU32At(16), 3u);
  EXPECT_EQ(image.ReadU32At(20), 0u);
  for (size_t nSlot = 1; nSlot < 8; ++nSlot) {
    EXPECT_EQ(image.ReadU32At(8 + 16 * nSlot), 174u) << nSlot;
    EXPECT_EQ(image.ReadU32At(12 + 16 * nSlot), 0u) << nSlot;
    EXPECT_EQ(image.ReadU32At(16 + 16 * nSlot), 3u) << nSlot;
    EXPECT_EQ(image.ReadU32At(20 + 16 * nSlot), 0u) << nSlot;
  }
  EXPECT_EQ(image.ReadU32At(136), 19u);
  for (size_t nOffset = 140; nOffset <= 160; nOffset += 4) EXPECT_EQ(image.ReadU32At(nOffset), 0u) << nOffset;
  EXPECT_EQ(image.ReadU32At(164), 0u);  // unlocked flag and padding
  EXPECT_TRUE(image.IsOk());
}

TEST(CharaRecord, ResetWeaponOfSlotZero) {
  struct Case {
    uint32_t dwId;
    uint32_t dwWeapon;
  };
  const Case cases[] = {
      {0, 0},     {19, 57},  {40, 120}, {41, 123},  // 41: no character
      {58, 174},  {59, 174},                        // 177 is no weapon id: the slot stays empty
      {0x55555556u, 174},                           // x 3 would wrap to 2 in 32 bits
  };
  for (const Case& c : cases) {
    S_CHARA_RECORD record;
    record.Reset(c.dwId);
    EXPECT_EQ(record.m_weaponSlots[0].m_dwWeaponId, c.dwWeapon) << c.dwId;
    EXPECT_EQ(record.m_dwCharaId, c.dwId);
  }
}

TEST(CharaRecord, UpdateLevelOverTheThresholds) {
  struct Case {
    uint32_t dwChara, dwLevel, dwExperience;
    bool bRose;
    uint32_t dwNewLevel;
  };
  const Case cases[] = {
      {0, 0, 0, false, 0},        {0, 0, 999, false, 0},      {0, 0, 1000, true, 1},
      {0, 0, 14000, true, 14},    {0, 0, 14999, true, 14},    {0, 0, 15000, true, 15},
      {0, 0, 16000, true, 16},    {0, 0, 17999, true, 16},    {0, 0, 18000, true, 17},
      {0, 0, 48000, true, 32},    {0, 0, 50999, true, 32},    {0, 0, 51000, true, 33},
      {0, 0, 96000, true, 48},    {0, 0, 99998, true, 48},    {0, 3, 14000, true, 14},
      {0, 14, 14000, false, 14},  {0, 20, 0, false, 20},  // the level never falls
      {0, 49, 0, false, 49},      {0, 49, 200000, false, 49}, {0, 70, 99999, false, 70},
  };
  for (const Case& c : cases) {
    S_CHARA_RECORD record;
    record.Reset(c.dwChara);
    record.m_dwLevel = c.dwLevel;
    record.m_dwExperience = c.dwExperience;
    record.m_dwGrowthIndex = 999;
    SetRandomSeed(3);
    EXPECT_EQ(record.UpdateLevel(), c.bRose) << c.dwLevel << " " << c.dwExperience;
    EXPECT_EQ(record.m_dwLevel, c.dwNewLevel) << c.dwLevel << " " << c.dwExperience;
    if (!c.bRose) {
      EXPECT_EQ(record.m_dwGrowthIndex, 999u);
      EXPECT_EQ(GetRandomSeed(), 3u);
    }
  }
}

TEST(CharaRecord, UpdateLevelGrowthIndex) {
  // Seed 3: first draw 50515. Level 14: widths of levels 0 to 13 sum to 34, width 2,
  // offset 50515 % 2 = 1.
  S_CHARA_RECORD record;
  record.m_dwExperience = 14000;
  SetRandomSeed(3);
  ASSERT_TRUE(record.UpdateLevel());
  EXPECT_EQ(record.m_dwGrowthIndex, 35u);
  EXPECT_NE(GetRandomSeed(), 3u);

  // Level 49 takes the full index without a draw; character 37 one more.
  for (uint32_t dwChara : {0u, 36u, 37u, 38u}) {
    record.Reset(dwChara);
    record.m_dwExperience = 99999;
    SetRandomSeed(3);
    ASSERT_TRUE(record.UpdateLevel());
    EXPECT_EQ(record.m_dwLevel, 49u);
    EXPECT_EQ(record.m_dwGrowthIndex, dwChara == 37 ? 154u : 153u) << dwChara;
    EXPECT_EQ(GetRandomSeed(), 3u);
  }
}

TEST(CharaRecord, GrowthIndexSumsAndOffsets) {
  struct Case {
    uint32_t dwLevel, dwSeed, dwIndex;
    bool bDraws;
  };
  // Seed 3 draws 50515 first, seed 1 draws 16838.
  const Case cases[] = {
      {0, 3, 0, false},      {3, 3, 3, false},      // widths of 1 draw nothing
      {4, 3, 7, true},       // 4 + 50515 % 4
      {14, 1, 34, true},     // 34 + 16838 % 2
      {15, 3, 39, true},     // 36 + 50515 % 4
      {48, 1, 152, true},    // 150 + 16838 % 3
      {49, 3, 153, false},   {1000, 3, 153, false},
  };
  for (const Case& c : cases) {
    SetRandomSeed(c.dwSeed);
    EXPECT_EQ(GetGrowthIndex(c.dwLevel), c.dwIndex) << c.dwLevel;
    EXPECT_EQ(GetRandomSeed() != c.dwSeed, c.bDraws) << c.dwLevel;
  }
}

TEST(CharaRecord, ExperienceThresholdIsTheNextLevelsGoal) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1000},   {15, 16000}, {16, 18000}, {31, 48000},
                                                 {32, 51000}, {47, 96000}, {48, 99999}, {49, 99999},
                                                 {1000, 99999}};
  for (const auto& [dwLevel, dwGoal] : cases) EXPECT_EQ(GetExperienceThreshold(dwLevel), dwGoal) << dwLevel;
  // A record whose experience reaches its level's goal rises past that level.
  S_CHARA_RECORD record;
  record.m_dwExperience = GetExperienceThreshold(20);
  record.UpdateLevel();
  EXPECT_EQ(record.m_dwLevel, 21u);
}

TEST(CharaRecord, LearnSkillKeepsToTheTable) {
  S_CHARA_RECORD record;
  record.LearnSkill(0);
  record.LearnSkill(48);
  record.LearnSkill(49);
  record.LearnSkill(63);
  record.LearnSkill(64);
  record.LearnSkill(0xFFFFFFFFu);
  EXPECT_EQ(record.m_qwSkills, (uint64_t{1} << 48) | 1u);
}

TEST(CharaRecord, DefaultRecordOfANewCharacter) {
  CBattleRulesDouble rules;
  std::vector<uint32_t>& row = rules.m_skillRows[12];
  row[0] = 31;
  row[5] = 32;
  row[6] = 30;
  row[48] = 32;
  S_CHARA_RECORD gameData[kCharaCount];
  for (uint32_t i = 0; i < kCharaCount; ++i) gameData[i].Reset(i);
  gameData[12].m_dwVariant = 1;
  gameData[12].m_dwExperience = 50000;  // the stored history is not taken over
  gameData[12].m_qwSkills = 0xFFFF;

  S_CHARA_RECORD record;
  SetRandomSeed(3);
  BuildDefaultCharaRecord(&record, 12, gameData);
  EXPECT_EQ(record.m_dwCharaId, 12u);
  EXPECT_EQ(record.m_dwExperience, 14000u);
  EXPECT_EQ(record.m_dwLevel, 14u);
  EXPECT_EQ(record.m_dwGrowthIndex, 35u);
  EXPECT_EQ(record.m_qwSkills, (uint64_t{1} << 48) | (uint64_t{1} << 5) | 1u);
  EXPECT_EQ(record.m_dwVariant, 1u);
  EXPECT_EQ(record.m_weaponSlots[0].m_dwWeaponId, 36u);
  EXPECT_EQ(record.m_byUnlocked, 0u);

  // A stored costume outside 0 and 1 is not taken over.
  gameData[12].m_dwVariant = 7;
  BuildDefaultCharaRecord(&record, 12, gameData);
  EXPECT_EQ(record.m_dwVariant, 0u);

  // No character: record 0's costume, no skill table read.
  gameData[0].m_dwVariant = 1;
  BuildDefaultCharaRecord(&record, kCharaNone, gameData);
  EXPECT_EQ(record.m_dwCharaId, kCharaNone);
  EXPECT_EQ(record.m_dwVariant, 1u);
  EXPECT_EQ(record.m_qwSkills, 0u);
  EXPECT_EQ(record.m_dwLevel, 14u);
}

TEST(CharaRecord, BaseStats) {
  CBattleRulesDouble rules;
  rules.m_unitRows[0][10] = 120;
  rules.m_unitRows[0][11] = 600;  // used at most 500
  rules.m_unitRows[0][12] = 80;
  rules.m_unitRows[40][10] = 1;
  rules.m_unitRows[40][11] = 2;
  rules.m_unitRows[40][12] = 3;

  S_STAT_BLOCK block = GetCharaBaseStats(0);
  EXPECT_EQ(std::vector<uint32_t>(block.dwStat, block.dwStat + 7),
            (std::vector<uint32_t>{276, 276, 276, 286, 120, 500, 80}));
  block = GetCharaBaseStats(40);
  EXPECT_EQ(std::vector<uint32_t>(block.dwStat, block.dwStat + 7),
            (std::vector<uint32_t>{251, 286, 252, 250, 1, 2, 3}));
  block = GetCharaBaseStats(21);
  EXPECT_EQ(std::vector<uint32_t>(block.dwStat, block.dwStat + 4), (std::vector<uint32_t>{269, 243, 264, 300}));

  // No character: nothing, and no unit-type row is read for it.
  rules.m_nUnitReads = 0;
  for (uint32_t dwId : {41u, 466u, 0xFFFFFFFFu}) {
    block = GetCharaBaseStats(dwId);
    EXPECT_EQ(std::vector<uint32_t>(block.dwStat, block.dwStat + 7), std::vector<uint32_t>(7, 0)) << dwId;
  }
  EXPECT_EQ(rules.m_nUnitReads, 0);
}

TEST(CharaRecord, StatsWithLevelAndSkills) {
  CBattleRulesDouble rules;
  rules.m_unitRows[16][10] = 300;
  rules.m_unitRows[16][11] = 495;
  rules.m_unitRows[16][12] = 200;
  std::vector<uint32_t>& row = rules.m_skillRows[16];
  row[0] = 4;    // +5 to stats 0 to 3
  row[1] = 5;    // +20 to stat 0
  row[2] = 24;   // +10 to stats 5 and 6
  row[3] = 12;   // an ability, no stat bonus
  row[48] = 3;   // +5 to stat 3

  S_CHARA_RECORD record;
  record.Reset(16);
  S_STAT_BLOCK block = ComputeCharaStats(record);
  EXPECT_EQ(std::vector<uint32_t>(block.dwStat, block.dwStat + 7),
            (std::vector<uint32_t>{297, 262, 297, 297, 300, 495, 200}));

  // Level 49: 588 on each of stats 0 to 3.
  record.m_dwLevel = 49;
  block = ComputeCharaStats(record);
  EXPECT_EQ(std::vector<uint32_t>(block.dwStat, block.dwStat + 7),
            (std::vector<uint32_t>{885, 850, 885, 885, 300, 495, 200}));

  // Learned skills add in turn, each capped; bits above 48 are no skills (the row
  // holds 49 entries) and are ignored.
  record.m_qwSkills = 0b1111 | (uint64_t{1} << 48) | (uint64_t{0x7FFF} << 49);
  block = ComputeCharaStats(record);
  EXPECT_EQ(std::vector<uint32_t>(block.dwStat, block.dwStat + 7),
            (std::vector<uint32_t>{910, 855, 890, 895, 300, 500, 210}));

  // A stored level beyond 49 gives at most 1,000 and every stat stays capped.
  record.m_dwLevel = 0x20000000u;
  block = ComputeCharaStats(record);
  EXPECT_EQ(std::vector<uint32_t>(block.dwStat, block.dwStat + 7),
            (std::vector<uint32_t>{1000, 1000, 1000, 1000, 300, 500, 210}));

  // No character: no table is read and nothing is added but the level bonus.
  record.Reset(kCharaNone);
  record.m_dwLevel = 2;
  record.m_qwSkills = 1;
  block = ComputeCharaStats(record);
  EXPECT_EQ(std::vector<uint32_t>(block.dwStat, block.dwStat + 7),
            (std::vector<uint32_t>{24, 24, 24, 24, 0, 0, 0}));
}

TEST(CharaRecord, StatsWithoutBattleRules) {
  // Before the battle rules register, only the built-in base stats are known.
  IBattleRulesServices* pRegistered = GetBattleRulesServices();
  RegisterBattleRulesServices(nullptr);
  S_CHARA_RECORD record;
  record.Reset(5);
  record.m_dwLevel = 10;
  record.m_qwSkills = 0xFF;
  const S_STAT_BLOCK block = ComputeCharaStats(record);
  EXPECT_EQ(std::vector<uint32_t>(block.dwStat, block.dwStat + 7),
            (std::vector<uint32_t>{266, 289, 266, 258, 0, 0, 0}));
  RegisterBattleRulesServices(pRegistered);
}

TEST(CharaRecord, Abilities) {
  CBattleRulesDouble rules;
  std::vector<uint32_t>& row = rules.m_skillRows[3];
  row[0] = 9;    // ability 0
  row[1] = 65;   // ability 56
  row[2] = 4;    // stat bonus only
  row[3] = 20;   // ability 11, not learned
  row[10] = 30;  // ability 21

  S_HORSE_RECORD horses[kHorseRecordCount];
  horses[2].m_iBreed = 4;
  horses[2].m_iSkills = 0x7FF | (1 << 20);  // bits above 10 are no horse skills
  horses[5].m_iBreed = 6;                     // empty stall
  horses[5].m_iSkills = 1;
  horses[6].m_iBreed = -1;                    // corrupt: no horse
  horses[6].m_iSkills = 1;

  S_CHARA_RECORD record;
  record.Reset(3);
  record.m_qwSkills = 0b111 | (1u << 10) | (uint64_t{1} << 60);
  record.m_dwCurrentSlot = 2;
  record.m_weaponSlots[2].m_dwWeaponId = 173;
  record.m_weaponSlots[2].m_dwAbilityBits = 0xFFFFFC01u;  // bit 0 and bits above 9
  record.m_weaponSlots[0].m_dwAbilityBits = 0x200;         // bit 9

  uint8_t aby[kAbilitySetBytes];
  std::memset(aby, 0xEE, sizeof(aby));
  ComputeCharaAbilities(record, kHorseNone, horses, aby);
  EXPECT_EQ(AbilityBits(aby), (std::vector<uint32_t>{0, 21, 56, 57}));

  ComputeCharaAbilities(record, 2, horses, aby);
  std::vector<uint32_t> expected = {0, 21, 56, 57};
  for (uint32_t b = 67; b <= 77; ++b) expected.push_back(b);
  EXPECT_EQ(AbilityBits(aby), expected);
  EXPECT_EQ(aby[9], 0x3F);  // bits 72 to 77

  for (uint32_t dwHorse : {5u, 6u, 8u, 200u}) {
    ComputeCharaAbilities(record, dwHorse, horses, aby);
    EXPECT_EQ(AbilityBits(aby), (std::vector<uint32_t>{0, 21, 56, 57})) << dwHorse;
  }

  // An empty current slot gives nothing; a slot index of 8 or more reads slot 0.
  record.m_weaponSlots[2].m_dwWeaponId = 174;
  ComputeCharaAbilities(record, kHorseNone, horses, aby);
  EXPECT_EQ(AbilityBits(aby), (std::vector<uint32_t>{0, 21, 56}));
  record.m_dwCurrentSlot = 8;
  ComputeCharaAbilities(record, kHorseNone, horses, aby);
  EXPECT_EQ(AbilityBits(aby), (std::vector<uint32_t>{0, 21, 56, 66}));
  record.m_weaponSlots[0].m_dwWeaponId = 174;
  ComputeCharaAbilities(record, kHorseNone, horses, aby);
  EXPECT_EQ(AbilityBits(aby), (std::vector<uint32_t>{0, 21, 56}));

  // A record of no character has no skill table.
  record.m_dwCharaId = kCharaNone;
  ComputeCharaAbilities(record, kHorseNone, horses, aby);
  EXPECT_TRUE(AbilityBits(aby).empty());
}

TEST(CharaRecord, ScaleByDifficulty) {
  struct Case {
    uint32_t dwValue, dwDifficulty, dwScaled;
  };
  const Case cases[] = {
      {100, 0, 100},   {100, 1, 100},  {100, 2, 125},  {101, 2, 126},  {100, 3, 150},
      {99, 4, 148},    {0, 4, 0},      {100, 5, 100},  {100, 0xFFFFFFFFu, 100},
      {3000000000u, 2, 3750000000u},                   // beyond 32 bits before the division
      {0xFFFFFFFFu, 3, 0xFFFFFFFFu},                   // saturates instead of wrapping
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleByDifficulty(c.dwValue, c.dwDifficulty), c.dwScaled) << c.dwValue << " " << c.dwDifficulty;
  }
}

}  // namespace
