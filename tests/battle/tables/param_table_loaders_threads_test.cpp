/*
 * Loads the parameter tables from a link data archive and checks the parsed rows. TableArchive
 * gives each table file its own entry, some compressed and some plain, with a few marked values in
 * otherwise zero records; a test writes and opens the archive before it calls a loader. Free heap
 * space is measured around the loads to show that the file buffers are given back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/archive/link_data_archive.h"
#include "battle/tables/param_tables.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/battle/param_table_writer.h"

namespace {

class ParamTableLoaders : public archive_test::ArchiveTestBase {};

std::vector<UnitTypeFileRecord> UnitTypes() {
  std::vector<UnitTypeFileRecord> aRows(kUnitTypeCount);
  // Words 2 and 5 are -1 here, which the loader turns into their defaults, 54 and 58.
  aRows[0] = {1, 2, -1, 4, 5, -1};
  aRows[466][3] = 71;
  return aRows;
}

std::vector<JobFileRecord> Jobs() {
  std::vector<JobFileRecord> aRows(kJobCount);
  // One above the limit of 30, so the clamp shows in the loaded form count; 500 in word 97 is
  // likewise cut to 466.
  aRows[28][0] = 31;
  aRows[28][97] = 500;
  return aRows;
}

// Every table file in its archive entry; the larger ones compressed.
CLinkDataWriter TableArchive() {
  CLinkDataWriter writer;
  writer.SetCompressed(kUnitTypeFileId, BuildUnitTypeFile(UnitTypes()), 4096);
  std::vector<SkillFileRecord> aSkills(kSkillDataCount);
  aSkills[7][3] = 24;
  writer.SetPlain(kSkillFileId, BuildSkillFile(aSkills));
  std::vector<AFormFileRecord> aForms(kAFormCount);
  aForms[1][19] = -31;
  writer.SetPlain(kAFormFileId, BuildAFormFile(aForms));
  writer.SetCompressed(kJobFileId, BuildJobFile(Jobs()));
  std::vector<TroopDefinitionFileRecord> aArmies(kTmpArmyCount);
  aArmies[15][9] = 5;
  writer.SetPlain(kTmpArmyFileId, BuildTmpArmyFile(aArmies));
  std::vector<BaseSpaceFileRecord> aSpaces(kBaseSpaceCount);
  aSpaces[5][5] = 466;
  writer.SetPlain(kBaseSpaceFileId, BuildBaseSpaceFile(aSpaces));
  return writer;
}

TEST_F(ParamTableLoaders, StartUpLoadFillsEveryTableFromItsEntryAndFreesTheFiles) {
  WriteArchive(TableArchive());
  ASSERT_TRUE(OpenLinkDataArchive());
  // Taken after the archive is open, so whatever opening costs does not enter the comparison.
  const uint32_t dwFreeBefore = HeapFreeBytes();

  LoadParamTables();

  EXPECT_EQ(GetUnitTypeData(0)->m_nWord[0], 1);
  EXPECT_EQ(GetUnitTypeData(0)->m_nWord[S_UNIT_TYPE::kWordSoundSet], 54);
  EXPECT_EQ(GetUnitTypeData(0)->m_nWord[S_UNIT_TYPE::kWordWeaponType], 58);
  EXPECT_EQ(GetUnitTypeData(466)->m_nWord[S_UNIT_TYPE::kWordModel], 71);
  EXPECT_EQ(GetHorseParam(10)->m_byModel, 64);
  EXPECT_EQ(GetSkillData(7)->m_dwEffect[3], 24u);
  EXPECT_EQ(GetAFormData(1)->m_nValue[19], -30);
  EXPECT_EQ(GetJobData(28)->m_nFormCount, 30);
  EXPECT_EQ(GetJobData(28)->m_nForm[28], 466);
  // The file record of job 0 is all zeros, so 467 is set by the loader and not read.
  EXPECT_EQ(GetJobData(0)->m_nNoForm, 467);
  EXPECT_EQ(GetTmpArmyData(15)->m_nX, 500);
  EXPECT_EQ(g_BaseSpaceData[5].m_Choice[2].m_nUnitType, 466);
  EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
}

TEST_F(ParamTableLoaders, EntryThatIsMissingOrCutShortLeavesItsTableZeroed) {
  CLinkDataWriter writer = TableArchive();
  writer.Clear(kUnitTypeFileId);
  auto abyJobs = BuildJobFile(Jobs());
  // Only the last record loses a word, yet the whole table must end up zero.
  abyJobs.resize(abyJobs.size() - 4);
  writer.SetPlain(kJobFileId, abyJobs);
  WriteArchive(writer);
  ASSERT_TRUE(OpenLinkDataArchive());
  const uint32_t dwFreeBefore = HeapFreeBytes();

  EXPECT_FALSE(LoadUnitTypeTable());
  EXPECT_FALSE(LoadJobTable());
  EXPECT_TRUE(LoadSkillTable());
  for (uint32_t r = 0; r < kUnitTypeCount; ++r) ASSERT_EQ(GetUnitTypeData(r)->m_nWord[0], 0) << r;
  // A parsed zero would be raised to 1, so a form count of 0 proves that the row was cleared.
  for (uint32_t j = 0; j < kJobCount; ++j) ASSERT_EQ(GetJobData(j)->m_nFormCount, 0) << j;
  EXPECT_EQ(GetSkillData(7)->m_dwEffect[3], 24u);
  EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
}

}  // namespace
