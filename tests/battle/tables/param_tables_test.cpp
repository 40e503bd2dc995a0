/*
 * Tests the parsers that turn the parameter files into tables, the built-in horse rows, and the
 * helpers for form ids and skill effects. A parser test fills file records, lets a Build function
 * lay them out as file bytes, passes those to the Parse function and reads the table back. The
 * tables outlive a single parse, so the truncation tests load a good file first; otherwise a zero
 * table would prove nothing. A Parse function that fails must return false and leave its table all
 * zero.
 */
#include "battle/tables/param_tables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "tools/battle/param_table_writer.h"

namespace {

template <typename T>
bool IsZero(const T& row) {
  static const T kZero{};
  return std::memcmp(&row, &kZero, sizeof(T)) == 0;
}

// Row cannot be deduced from the accessor, so callers name it. A null row within the count makes
// the answer false.
template <typename Row, typename Get>
bool TableIsZero(uint32_t dwCount, Get get) {
  for (uint32_t i = 0; i < dwCount; ++i) {
    const Row* pRow = get(i);
    if (pRow == nullptr || !IsZero(*pRow)) return false;
  }
  return true;
}

UnitTypeFileRecord FilledUnitType(int32_t nFirst) {
  UnitTypeFileRecord row{};
  for (int32_t w = 0; w < 18; ++w) row[w] = nFirst + w;
  return row;
}

std::vector<uint8_t> SampleUnitTypeFile() {
  std::vector<UnitTypeFileRecord> aRows(kUnitTypeCount);
  for (uint32_t r = 0; r < kUnitTypeCount; ++r) aRows[r] = FilledUnitType(static_cast<int32_t>(r * 100));
  return BuildUnitTypeFile(aRows);
}

std::vector<uint8_t> SampleSkillFile() {
  std::vector<SkillFileRecord> aRows(kSkillDataCount);
  for (uint32_t r = 0; r < kSkillDataCount; ++r)
    for (uint32_t s = 0; s < kSkillsPerCharacter; ++s) aRows[r][s] = static_cast<uint8_t>(r + s);
  return BuildSkillFile(aRows);
}

JobFileRecord SampleJobRecord(int32_t nForms) {
  JobFileRecord row{};
  row[0] = nForms;
  for (uint32_t w = 69; w < 98; ++w) row[w] = static_cast<int32_t>(345 + w);
  return row;
}

// ---- unit types ----

struct UnitTypeCase {
  const char* m_pszName;
  UnitTypeFileRecord m_file;
  UnitTypeFileRecord m_expected;
};

TEST(UnitTypeTable, AppliesTheRulesForMinusOneWordByWord) {
  UnitTypeFileRecord allMinusOne;
  allMinusOne.fill(-1);
  UnitTypeFileRecord minusOneButFirst = allMinusOne;
  minusOneButFirst[0] = 12;
  UnitTypeFileRecord defaulted = minusOneButFirst;
  defaulted[2] = 54;
  defaulted[5] = 58;
  defaulted[15] = 13;
  defaulted[16] = 13;
  defaulted[17] = 3;

  const UnitTypeCase aCases[] = {
      // A first word of -1 drops the whole row, defaults included.
      {"unused row", allMinusOne, UnitTypeFileRecord{}},
      {"unused row with values", [] { auto r = FilledUnitType(7); r[0] = -1; return r; }(), UnitTypeFileRecord{}},
      // Words 2, 5, 15, 16 and 17 have a none value; the others keep -1.
      {"defaults", minusOneButFirst, defaulted},
      {"copied", FilledUnitType(331), FilledUnitType(331)},
  };

  std::vector<UnitTypeFileRecord> aRows;
  for (const auto& c : aCases) aRows.push_back(c.m_file);
  // The added rows are all zeros. Their first word is not -1, so they count as used rows.
  aRows.resize(kUnitTypeCount);
  aRows[466] = FilledUnitType(-3);  // the last row is read as well
  const auto abyFile = BuildUnitTypeFile(aRows);
  ASSERT_TRUE(ParseUnitTypeFile(abyFile.data(), abyFile.size()));

  for (uint32_t i = 0; i < std::size(aCases); ++i) {
    SCOPED_TRACE(aCases[i].m_pszName);
    const S_UNIT_TYPE* pRow = GetUnitTypeData(i);
    ASSERT_NE(pRow, nullptr);
    for (uint32_t w = 0; w < 18; ++w) EXPECT_EQ(pRow->m_nWord[w], aCases[i].m_expected[w]) << "word " << w;
  }
  // Only -1 marks a row as unused, so a first word of -3 is kept. The words run -3, -2, -1, 0, 1,
  // 2, which makes word 2 the none value that becomes 54 while word 5 stays 2.
  EXPECT_EQ(GetUnitTypeData(466)->m_nWord[0], -3);
  EXPECT_EQ(GetUnitTypeData(466)->m_nWord[1], -2);
  EXPECT_EQ(GetUnitTypeData(466)->m_nWord[2], 54);
  EXPECT_EQ(GetUnitTypeData(466)->m_nWord[5], 2);
  EXPECT_EQ(GetUnitTypeData(kUnitTypeCount), nullptr);
}

TEST(UnitTypeTable, ShortFileLeavesTheTableZeroed) {
  const auto abyFile = SampleUnitTypeFile();
  ASSERT_TRUE(ParseUnitTypeFile(abyFile.data(), abyFile.size()));
  ASSERT_EQ(GetUnitTypeData(5)->m_nWord[0], 500);

  EXPECT_FALSE(ParseUnitTypeFile(abyFile.data(), abyFile.size() - 1));
  EXPECT_TRUE(TableIsZero<S_UNIT_TYPE>(kUnitTypeCount, GetUnitTypeData));

  ASSERT_TRUE(ParseUnitTypeFile(abyFile.data(), abyFile.size()));
  EXPECT_FALSE(ParseUnitTypeFile(nullptr, 0));
  EXPECT_TRUE(TableIsZero<S_UNIT_TYPE>(kUnitTypeCount, GetUnitTypeData));
}

// ---- skills ----

TEST(SkillTable, WidensEachByteOfItsSectionToAWord) {
  std::vector<SkillFileRecord> aRows(kSkillDataCount);
  aRows[0].fill(200);  // widened unsigned, not sign-extended
  for (uint32_t s = 0; s < kSkillsPerCharacter; ++s) aRows[40][s] = static_cast<uint8_t>(s + 9);
  const auto abyFile = BuildSkillFile(aRows);
  ASSERT_TRUE(ParseSkillFile(abyFile.data(), abyFile.size()));

  EXPECT_EQ(GetSkillData(0)->m_dwEffect[0], 200u);
  EXPECT_EQ(GetSkillData(0)->m_dwEffect[48], 200u);
  EXPECT_EQ(GetSkillData(40)->m_dwEffect[0], 9u);
  EXPECT_EQ(GetSkillData(40)->m_dwEffect[48], 57u);
  EXPECT_EQ(GetSkillData(41), nullptr);
}

TEST(SkillTable, ReadsSectionsWhereverTheirOffsetsPoint) {
  // Section 3's offset moved onto section 1's record: both read the same bytes.
  auto abyFile = SampleSkillFile();
  // The header takes 8 bytes for each of the 41 sections and the records follow it, so this is the
  // start of record 1. Row 3 then begins with 1 + 0 = 1 where the sample had 3, and row 4 still
  // begins with 4.
  SetSectionOffset(abyFile, 3, 41 * 8 + kSkillsPerCharacter);
  ASSERT_TRUE(ParseSkillFile(abyFile.data(), abyFile.size()));
  EXPECT_EQ(GetSkillData(3)->m_dwEffect[0], 1u);
  EXPECT_EQ(GetSkillData(4)->m_dwEffect[0], 4u);
}

// ---- damaged container files, table by table ----

struct DamagedFileCase {
  const char* m_pszName;
  std::vector<uint8_t> (*m_build)();
  bool (*m_parse)(const uint8_t*, size_t);
  bool (*m_isZero)();
  // Index of the last section. The header cut is computed from it, and half of it picks the
  // section to damage.
  uint32_t m_dwLastSection;
};

std::vector<uint8_t> SampleAFormFile() {
  return BuildAFormFile(std::vector<AFormFileRecord>(kAFormCount, [] {
    AFormFileRecord r;
    r.fill(7);
    return r;
  }()));
}
std::vector<uint8_t> SampleJobFile() { return BuildJobFile(std::vector<JobFileRecord>(kJobCount, SampleJobRecord(5))); }

TEST(ContainerTables, TruncatedOrDamagedFileLeavesTheTableZeroed) {
  const DamagedFileCase aCases[] = {
      {"skills", SampleSkillFile, ParseSkillFile,
       [] { return TableIsZero<S_SKILL_DATA>(kSkillDataCount, GetSkillData); }, kSkillDataCount - 1},
      {"attack forms", SampleAFormFile, ParseAFormFile,
       [] { return TableIsZero<S_AFORM_DATA>(kAFormCount, GetAFormData); }, kAFormCount - 1},
      {"jobs", SampleJobFile, ParseJobFile, [] { return TableIsZero<S_JOB_DATA>(kJobCount, GetJobData); },
       kJobCount - 1},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.m_pszName);
    const auto abyGood = c.m_build();
    // Run ahead of the damaged files, so that a zero table afterwards comes from the failed parse.
    const auto reload = [&] {
      ASSERT_TRUE(c.m_parse(abyGood.data(), abyGood.size()));
      ASSERT_FALSE(c.m_isZero());
    };

    reload();
    EXPECT_FALSE(c.m_parse(abyGood.data(), abyGood.size() - 1)) << "last record cut short";
    EXPECT_TRUE(c.m_isZero());

    reload();
    // The header has two words per section. For skills this leaves (40 * 2 + 1) * 4 = 324 of 328
    // bytes, so the last section lacks its second word.
    EXPECT_FALSE(c.m_parse(abyGood.data(), (c.m_dwLastSection * 2 + 1) * 4)) << "header cut short";
    EXPECT_TRUE(c.m_isZero());

    reload();
    auto abyDamaged = abyGood;
    // No record fits at this offset. For skills it is section 20 that is hit, which shows that the
    // check does not look at the last section alone.
    SetSectionOffset(abyDamaged, c.m_dwLastSection / 2, static_cast<uint32_t>(abyDamaged.size()));
    EXPECT_FALSE(c.m_parse(abyDamaged.data(), abyDamaged.size())) << "a middle section at the end of the file";
    EXPECT_TRUE(c.m_isZero());

    reload();
    // Adding a record length of 16 or more to this offset wraps round in 32 bits, and the sum
    // would look like a place inside the file.
    SetSectionOffset(abyDamaged, c.m_dwLastSection / 2, 0xFFFFFFF0u);
    EXPECT_FALSE(c.m_parse(abyDamaged.data(), abyDamaged.size())) << "offset far past the end";
    EXPECT_TRUE(c.m_isZero());

    EXPECT_FALSE(c.m_parse(nullptr, 0));
    EXPECT_TRUE(c.m_isZero());
  }
}

// ---- attack forms ----

TEST(AFormTable, ClampsEveryValueToThirty) {
  struct Case {
    int32_t m_nFile, m_nTable;
  };
  // INT_MIN has no positive counterpart in int32_t, so a clamp worked out through the absolute
  // value would overflow on it.
  const Case aCases[] = {{31, 30}, {-31, -30}, {30, 30}, {-30, -30}, {0, 0}, {INT_MAX, 30}, {INT_MIN, -30}};
  std::vector<AFormFileRecord> aRows(kAFormCount);
  for (size_t i = 0; i < std::size(aCases); ++i) aRows[2][i + 13] = aCases[i].m_nFile;
  aRows[0][0] = -5;
  const auto abyFile = BuildAFormFile(aRows);
  ASSERT_TRUE(ParseAFormFile(abyFile.data(), abyFile.size()));

  for (size_t i = 0; i < std::size(aCases); ++i)
    EXPECT_EQ(GetAFormData(2)->m_nValue[i + 13], aCases[i].m_nTable) << "file value " << aCases[i].m_nFile;
  EXPECT_EQ(GetAFormData(0)->m_nValue[0], -5);
  EXPECT_EQ(GetAFormData(3), nullptr);
}

// ---- jobs ----

TEST(JobTable, MapsNinetyEightFileWordsOntoNinetySixWithTheirClamps) {
  // The cases pin the ranges of the file words: word 0 is held to 1 to 30, word 1 to 0 to 30000
  // and word 5 to 0 to 200; word 6 is capped at 20000 and word 7 at 200; the two tables in words 8
  // to 67 stay within 8 either way, and the forms in words 69 to 97 within 0 to 466.
  struct Case {
    uint32_t m_dwFileWord;
    int32_t m_nFile;
    int32_t m_nTable;
  };
  // Each case is its own job, so the rows do not mix.
  const Case aCases[] = {
      {0, 0, 1},        {0, 31, 30},        {0, -4, 1},       {0, 30, 30},      {1, -1, 0},
      {1, 30001, 30000}, {5, 201, 200},     {5, -1, 0},       {6, 20001, 20000}, {7, 300, 200},
      {8, 9, 8},        {37, -9, -8},       {38, 100, 8},     {67, -100, -8},   {69, -1, 0},
      {97, 467, 466},   {69, 466, 466},     {97, INT_MIN, 0},
  };
  // Valid for file words 0, 1, 5 to 67 and 69 to 97, so the cases must not use another. File word
  // 67 lands in word 65, and 69 in word 67, just past the inserted word 66.
  const auto tableWord = [](const S_JOB_DATA& job, uint32_t dwFileWord) -> int32_t {
    int32_t anWord[96];
    std::memcpy(anWord, &job, sizeof(anWord));
    // Words 0 and 1 keep their place; from word 5 on, two flag words are packed into one
    // and word 68 is dropped while word 66 is inserted, so each lands two words lower.
    return anWord[dwFileWord <= 1 ? dwFileWord : dwFileWord - 2];
  };
  // More cases than jobs would write past the end of aRows; this stops the build instead.
  static_assert(std::size(aCases) <= kJobCount);

  std::vector<JobFileRecord> aRows(kJobCount, SampleJobRecord(3));
  for (size_t i = 0; i < std::size(aCases); ++i) aRows[i][aCases[i].m_dwFileWord] = aCases[i].m_nFile;
  const auto abyFile = BuildJobFile(aRows);
  ASSERT_TRUE(ParseJobFile(abyFile.data(), abyFile.size()));

  for (size_t i = 0; i < std::size(aCases); ++i) {
    EXPECT_EQ(tableWord(*GetJobData(static_cast<uint32_t>(i)), aCases[i].m_dwFileWord), aCases[i].m_nTable)
        << "file word " << aCases[i].m_dwFileWord << " = " << aCases[i].m_nFile;
  }
  EXPECT_EQ(GetJobData(kJobCount), nullptr);
}

TEST(JobTable, PacksTheFlagsSkipsWordSixtyEightAndMarksWordSixtySix) {
  JobFileRecord row = SampleJobRecord(30);
  row[2] = 0;
  row[3] = -7;
  row[4] = 256;  // nonzero, though its low byte is 0
  row[68] = 12345;
  for (uint32_t i = 0; i < 30; ++i) {
    // Runs from -8 up to 8 and starts over at i = 17, within the clamp, so the values come through
    // as written. The second table runs the other way: at i = 16 the two hold 8 and -8.
    row[8 + i] = static_cast<int32_t>(i % 17) - 8;
    row[38 + i] = 8 - static_cast<int32_t>(i % 17);
  }
  std::vector<JobFileRecord> aRows(kJobCount, row);
  const auto abyFile = BuildJobFile(aRows);
  ASSERT_TRUE(ParseJobFile(abyFile.data(), abyFile.size()));

  const S_JOB_DATA& job = *GetJobData(28);
  EXPECT_EQ(job.m_abyFlag[0], 0);
  EXPECT_EQ(job.m_abyFlag[1], 1);
  EXPECT_EQ(job.m_abyFlag[2], 1);
  EXPECT_EQ(job.m_abyFlag[3], 0);
  EXPECT_EQ(job.m_nTableA[16], 8);
  EXPECT_EQ(job.m_nTableB[16], -8);
  EXPECT_EQ(job.m_nNoForm, 467);  // whatever file word 68 holds
  EXPECT_EQ(job.m_nForm[0], 345 + 69);
  EXPECT_EQ(job.m_nForm[28], 345 + 97);
}

TEST(JobTable, ARowResetsToZeroWordsAndTablesWithEveryFormNone) {
  S_JOB_DATA job;
  std::memset(&job, 0x5A, sizeof(job));
  ResetJobData(&job);
  int32_t anWord[96];
  std::memcpy(anWord, &job, sizeof(anWord));
  for (uint32_t w = 0; w < 66; ++w) EXPECT_EQ(anWord[w], 0) << "word " << w;
  // Word 66 is the inserted none word and 67 to 95 are the 29 forms. 467 lies one above 466, the
  // highest form the parser lets through.
  for (uint32_t w = 66; w < 96; ++w) EXPECT_EQ(anWord[w], 467) << "word " << w;
  ResetJobData(nullptr);
}

// ---- temporary armies ----

TEST(TmpArmyTable, ReadsSixteenTroopDefinitionsIntoTheWidenedForm) {
  struct Case {
    int32_t m_nX, m_nZ, m_nHeading;          // file
    int32_t m_nUnitsX, m_nUnitsZ, m_nDegrees;  // table
  };
  // Positions are file units times 100, held to 0 to 95999: 12 gives 1200, 959 gives 95900, and
  // 960 would give 96000 and is cut. INT_MAX times 100 does not fit in 32 bits, so the limit
  // cannot wait until after a plain int32_t product. Headings are steps of 45 degrees: 5 is 225,
  // written as -135, while 9 and -1 give 0.
  const Case aCases[] = {
      {12, 0, 0, 1200, 0, 0},         {1000, -1, 4, 95999, 0, 180}, {959, 960, 5, 95900, 95999, -135},
      {INT_MAX, INT_MIN, 9, 95999, 0, 0}, {1, 2, -1, 100, 200, 0},  {3, 3, 2, 300, 300, 90},
  };
  std::vector<TroopDefinitionFileRecord> aRows(kTmpArmyCount);
  for (size_t i = 0; i < std::size(aCases); ++i) {
    auto& r = aRows[i];
    // A file word holds 1000 plus its index, so an expected 1012 below names file word 12 as its
    // source.
    for (int32_t w = 0; w < 32; ++w) r[w] = 1000 + w;
    r[9] = aCases[i].m_nX;
    r[10] = aCases[i].m_nZ;
    r[11] = aCases[i].m_nHeading;
  }
  const auto abyFile = BuildTmpArmyFile(aRows);
  ASSERT_TRUE(ParseTmpArmyFile(abyFile.data(), abyFile.size()));

  for (size_t i = 0; i < std::size(aCases); ++i) {
    const S_TMPARMY_DATA& row = *GetTmpArmyData(static_cast<uint32_t>(i));
    EXPECT_EQ(row.m_nX, aCases[i].m_nUnitsX) << i;
    EXPECT_EQ(row.m_nZ, aCases[i].m_nUnitsZ) << i;
    EXPECT_EQ(row.m_nHeading, aCases[i].m_nDegrees) << i;
  }
  const S_TMPARMY_DATA& first = *GetTmpArmyData(0);
  EXPECT_EQ(first.m_nNameIndex, 1000);
  EXPECT_EQ(first.m_nSide, 1001);
  EXPECT_EQ(first.m_nWord32, 1008);
  EXPECT_EQ(first.m_Member[0].m_nUnitType, 1012);
  EXPECT_EQ(first.m_Member[9].m_nValue, 1031);
  // Set by the parser, not read: row 15 is all zeros in the file and still gets 2.
  EXPECT_EQ(first.m_nState, 2);
  EXPECT_EQ(GetTmpArmyData(15)->m_nState, 2);
  EXPECT_EQ(GetTmpArmyData(kTmpArmyCount), nullptr);

  EXPECT_FALSE(ParseTmpArmyFile(abyFile.data(), abyFile.size() - 1));
  EXPECT_TRUE(TableIsZero<S_TMPARMY_DATA>(kTmpArmyCount, GetTmpArmyData));
}

// ---- base spaces ----

TEST(BaseSpaceTable, CopiesSixRecordsAsTheyStand) {
  std::vector<BaseSpaceFileRecord> aRows(kBaseSpaceCount);
  // Row 5, word 5 holds 50 + 5 - 3 = 52. The first row starts with negative values, which must
  // pass through unclamped.
  for (uint32_t r = 0; r < kBaseSpaceCount; ++r)
    for (uint32_t w = 0; w < 6; ++w) aRows[r][w] = static_cast<int32_t>(r * 10 + w) - 3;
  const auto abyFile = BuildBaseSpaceFile(aRows);
  ASSERT_TRUE(ParseBaseSpaceFile(abyFile.data(), abyFile.size()));
  EXPECT_EQ(g_BaseSpaceData[0].m_Choice[0].m_nJob, -3);
  EXPECT_EQ(g_BaseSpaceData[0].m_Choice[1].m_nUnitType, 0);
  EXPECT_EQ(g_BaseSpaceData[5].m_Choice[2].m_nUnitType, 52);

  EXPECT_FALSE(ParseBaseSpaceFile(abyFile.data(), abyFile.size() - 4));
  for (const auto& row : g_BaseSpaceData) EXPECT_TRUE(IsZero(row));
}

// ---- horses ----

TEST(HorseParamTable, BuiltInRowsAndThePlayersRows) {
  LoadHorseParamTable();
  struct Row {
    uint8_t m_byModel, m_byVariant, m_byGrade;
    uint16_t m_awAbility[5];
  };
  const Row aExpected[kHorseParamCount] = {
      {60, 0, 3, {320, 160, 200, 277, 100}}, {60, 1, 3, {320, 160, 200, 277, 100}},
      {60, 2, 3, {320, 160, 200, 277, 100}}, {60, 3, 3, {320, 160, 200, 277, 100}},
      {61, 0, 3, {400, 160, 300, 333, 200}}, {61, 1, 3, {400, 160, 300, 333, 200}},
      {61, 2, 3, {400, 160, 300, 333, 200}}, {61, 3, 3, {400, 160, 300, 333, 200}},
      {62, 0, 1, {400, 160, 400, 333, 300}}, {63, 0, 2, {400, 160, 400, 333, 300}},
      {64, 0, 0, {480, 160, 400, 500, 300}}, {60, 0, 0, {1, 1, 1, 1, 1}},
      {60, 0, 0, {1, 1, 1, 1, 1}},
  };
  for (uint32_t r = 0; r < kHorseParamCount; ++r) {
    const S_HORSE_PARAM& row = *GetHorseParam(r);
    EXPECT_EQ(row.m_byModel, aExpected[r].m_byModel) << r;
    EXPECT_EQ(row.m_byVariant, aExpected[r].m_byVariant) << r;
    EXPECT_EQ(row.m_byByte2, 0) << r;
    EXPECT_EQ(row.m_byGrade, aExpected[r].m_byGrade) << r;
    for (int a = 0; a < 5; ++a) EXPECT_EQ(row.m_wAbility[a], aExpected[r].m_awAbility[a]) << r;
  }
  EXPECT_EQ(GetHorseParam(kHorseParamCount), nullptr);
}

TEST(HorseParamTable, ClampsEachValueToItsRange) {
  struct Case {
    uint32_t m_dwModel, m_dwVariant, m_dwGrade, m_dwAbility;
    uint8_t m_byModel, m_byVariant, m_byGrade;
    uint16_t m_wAbility;
  };
  // A bad model or variant falls back to the lowest value and not to the nearest: model 65 gives
  // 60, variant 6 gives 0. Grade and ability are capped at 3 and 500. In the last row, 317 cut to
  // a byte would be 61, 261 would be 5, 258 would be 2, and 65636 cut to 16 bits would be 100, all
  // of them in range.
  const Case aCases[] = {
      {60, 0, 0, 0, 60, 0, 0, 0},       {64, 5, 2, 499, 64, 5, 2, 499},    {59, 6, 3, 500, 60, 0, 3, 500},
      {65, 255, 4, 501, 60, 0, 3, 500}, {0, 1000, 255, 65536, 60, 0, 3, 500},
      // Values that would look valid if cut to their field width before the check.
      {317, 261, 258, 65636, 60, 0, 3, 500},
  };
  for (const auto& c : aCases) {
    const S_HORSE_PARAM row = MakeHorseParam(c.m_dwModel, c.m_dwVariant, c.m_dwGrade,
                                             {c.m_dwAbility, c.m_dwAbility, 1, c.m_dwAbility, c.m_dwAbility});
    EXPECT_EQ(row.m_byModel, c.m_byModel) << c.m_dwModel;
    EXPECT_EQ(row.m_byVariant, c.m_byVariant) << c.m_dwVariant;
    EXPECT_EQ(row.m_byGrade, c.m_byGrade) << c.m_dwGrade;
    EXPECT_EQ(row.m_wAbility[0], c.m_wAbility) << c.m_dwAbility;
    EXPECT_EQ(row.m_wAbility[2], 1);
    EXPECT_EQ(row.m_wAbility[4], c.m_wAbility) << c.m_dwAbility;
  }
}

// ---- form ids and skills ----

TEST(RemapFormId, MovesGenericSoldiersBetweenBlocksOfThirty) {
  struct Case {
    int32_t m_nId;
    uint32_t m_dwBlock;
    int32_t m_nResult;
  };
  // The ids 345 to 464 form four blocks of 30, and the place inside the block is kept: for 400,
  // (400 - 345) % 30 = 25, and block 3 gives 345 + 90 + 25 = 460. Ids outside that span come back
  // unchanged.
  const Case aCases[] = {
      {345, 0, 345}, {345, 2, 405}, {374, 1, 404}, {375, 0, 345}, {464, 0, 374},
      {400, 3, 460}, {435, 3, 435}, {344, 2, 344}, {465, 0, 465}, {-1, 1, -1},
      {0, 3, 0},
  };
  for (const auto& c : aCases) EXPECT_EQ(RemapFormId(c.m_nId, c.m_dwBlock), c.m_nResult) << c.m_nId << " to " << c.m_dwBlock;
}

TEST(SkillEffects, StatBonusOfEachEffect) {
  struct Case {
    uint32_t m_dwEffect;
    S_STAT_BLOCK m_bonus;
  };
  // Effect 4 raises the first four stats at once, and 24 adds 10 to the last two. An effect
  // without a bonus must still write seven zeros over the 0xAB fill.
  const Case aCases[] = {
      {0, {{5, 0, 0, 0, 0, 0, 0}}},    {1, {{0, 5, 0, 0, 0, 0, 0}}},      {3, {{0, 0, 0, 5, 0, 0, 0}}},
      {4, {{5, 5, 5, 5, 0, 0, 0}}},    {5, {{20, 0, 0, 0, 0, 0, 0}}},     {8, {{0, 0, 0, 20, 0, 0, 0}}},
      {9, {{0, 0, 0, 0, 0, 0, 0}}},    {23, {{0, 0, 0, 0, 0, 0, 0}}},     {24, {{0, 0, 0, 0, 0, 10, 10}}},
      {25, {{0, 0, 0, 0, 0, 0, 0}}},   {65, {{0, 0, 0, 0, 0, 0, 0}}},     {0xFFFFFFFFu, {{0, 0, 0, 0, 0, 0, 0}}},
  };
  for (const auto& c : aCases) {
    S_STAT_BLOCK out;
    std::memset(&out, 0xAB, sizeof(out));  // every value is written
    GetSkillStatBonus(c.m_dwEffect, &out);
    for (int s = 0; s < 7; ++s) EXPECT_EQ(out.dwStat[s], c.m_bonus.dwStat[s]) << "effect " << c.m_dwEffect << " stat " << s;
  }
}

TEST(SkillEffects, BitIndexOfEachEffect) {
  // The cases from 9 to 65 follow effect minus 9, as in 24 - 9 = 15. The others give 78, which
  // here means that the effect has no bit.
  const std::pair<uint32_t, uint32_t> aCases[] = {{0, 78}, {8, 78}, {9, 0}, {10, 1}, {24, 15},
                                                  {65, 56}, {66, 78}, {77, 78}, {255, 78}, {0xFFFFFFFFu, 78}};
  for (const auto& [dwEffect, dwBit] : aCases) EXPECT_EQ(GetSkillBitIndex(dwEffect), dwBit) << dwEffect;
}

TEST(SkillEffects, AddStatsClampedCapsEachSum) {
  S_STAT_BLOCK target = {{990, 0, 500, 1000, 490, 499, 0xFFFFFFFFu}};
  const S_STAT_BLOCK addend = {{20, 5, 600, 0, 20, 1, 5}};
  // The first four stats are capped at 1000 and the last three at 500. 0xFFFFFFFF + 5 wraps to 4
  // in 32 bits, yet 500 is expected, so the cap must not rely on the wrapped sum.
  AddStatsClamped(&target, &addend);
  const S_STAT_BLOCK expected = {{1000, 5, 1000, 1000, 500, 500, 500}};
  for (int s = 0; s < 7; ++s) EXPECT_EQ(target.dwStat[s], expected.dwStat[s]) << s;

  // A player's record: the level gain then a learned skill's bonus.
  S_STAT_BLOCK stats = {{100, 200, 300, 990, 50, 60, 70}};
  // 12 * 49 = 588, so 100 becomes 688 and 990 stops at 1000. Effect 24 then takes the last two
  // stats from 60 and 70 to 70 and 80.
  const uint32_t dwLevelGain = std::min(12u * 49u, 1000u);
  const S_STAT_BLOCK level = {{dwLevelGain, dwLevelGain, dwLevelGain, dwLevelGain, 0, 0, 0}};
  AddStatsClamped(&stats, &level);
  S_STAT_BLOCK bonus;
  GetSkillStatBonus(24, &bonus);
  AddStatsClamped(&stats, &bonus);
  const S_STAT_BLOCK expectedStats = {{688, 788, 888, 1000, 50, 70, 80}};
  for (int s = 0; s < 7; ++s) EXPECT_EQ(stats.dwStat[s], expectedStats.dwStat[s]) << s;
}

}  // namespace
