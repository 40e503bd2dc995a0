/*
 * Loads writer-built skill and unit-type files into the tables, then checks the registered rules
 * services' row lookups, stat bonus arithmetic and number mappings.
 */
#include "battle/battle_rules_services_impl.h"

#include <gtest/gtest.h>

#include <vector>

#include "battle/tables/param_tables.h"
#include "tools/battle/param_table_writer.h"

namespace {

TEST(BattleRulesServices, RegisteredImplementationAnswersFromTheTables) {
  std::vector<SkillFileRecord> aSkills(kSkillDataCount);
  aSkills[40][48] = 65;
  const auto abySkills = BuildSkillFile(aSkills);
  ASSERT_TRUE(ParseSkillFile(abySkills.data(), abySkills.size()));
  std::vector<UnitTypeFileRecord> aTypes(kUnitTypeCount);
  aTypes[3][10] = 450;
  aTypes[3][12] = 480;
  const auto abyTypes = BuildUnitTypeFile(aTypes);
  ASSERT_TRUE(ParseUnitTypeFile(abyTypes.data(), abyTypes.size()));

  RegisterBattleStateServices();
  IBattleRulesServices* pServices = GetBattleRulesServices();
  ASSERT_NE(pServices, nullptr);

  // The fatal check ends the test here, before the next line could index a null row.
  ASSERT_NE(pServices->GetSkillData(40), nullptr);
  EXPECT_EQ(pServices->GetSkillData(40)[48], 65u);
  EXPECT_EQ(pServices->GetSkillData(41), nullptr);
  ASSERT_NE(pServices->GetUnitTypeData(3), nullptr);
  EXPECT_EQ(pServices->GetUnitTypeData(3)[10], 450u);
  EXPECT_EQ(pServices->GetUnitTypeData(3)[12], 480u);
  EXPECT_EQ(pServices->GetUnitTypeData(467), nullptr);

  S_STAT_BLOCK stats = {{995, 0, 0, 0, 498, 0, 0}};
  // Left unset on purpose of the call below, which must fill it before the addition reads it.
  S_STAT_BLOCK bonus;
  pServices->GetSkillStatBonus(4, &bonus);
  pServices->AddStatsClamped(&stats, &bonus);
  // Word 0 starts at 995 and must end at exactly 1000; word 1 starts at 0, so its 5 is the bonus
  // itself.
  EXPECT_EQ(stats.dwStat[0], 1000u);
  EXPECT_EQ(stats.dwStat[1], 5u);
  EXPECT_EQ(pServices->GetSkillBitIndex(65), 56u);
  EXPECT_EQ(pServices->GetSkillBitIndex(66), 78u);
  EXPECT_EQ(pServices->GetCharacterArmyGroup(40), 2u);
  EXPECT_EQ(pServices->GetCharacterArmyGroup(41), 4u);

  // The registration is global, so it is cleared for the tests that follow.
  RegisterBattleRulesServices(nullptr);
}

}  // namespace
