/*
 * Holds the battle's parameter tables and turns file bytes into their rows. A parse first checks
 * that the file covers the records it needs; if not, it zeroes the table and returns false, so no
 * rows of an earlier load survive. The row getters point into the same storage the parses fill, so
 * a pointer kept across a reload sees the new values. The functions at the end work on form ids,
 * stats and skill effects without touching a table.
 */
#include "battle/tables/param_tables.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "battle/tables/section_container.h"

S_BASESPACE_DATA g_BaseSpaceData[kBaseSpaceCount];

namespace {

// Function-static tables: zeroed when first reached, whoever reaches them first.
template <typename T, size_t N>
std::array<T, N>& TableStorage() {
  // One array exists per pair of T and N, so two tables with the same row type and count would
  // share their rows; a new table must differ in one of them.
  static std::array<T, N> s_aTable{};
  return s_aTable;
}

std::array<S_UNIT_TYPE, kUnitTypeCount>& UnitTypeTable() { return TableStorage<S_UNIT_TYPE, kUnitTypeCount>(); }
std::array<S_SKILL_DATA, kSkillDataCount>& SkillTable() { return TableStorage<S_SKILL_DATA, kSkillDataCount>(); }
std::array<S_AFORM_DATA, kAFormCount>& AFormTable() { return TableStorage<S_AFORM_DATA, kAFormCount>(); }
std::array<S_JOB_DATA, kJobCount>& JobTable() { return TableStorage<S_JOB_DATA, kJobCount>(); }
std::array<S_TMPARMY_DATA, kTmpArmyCount>& TmpArmyTable() { return TableStorage<S_TMPARMY_DATA, kTmpArmyCount>(); }
std::array<S_HORSE_PARAM, kHorseParamCount>& HorseTable() { return TableStorage<S_HORSE_PARAM, kHorseParamCount>(); }

template <typename T, size_t N>
T* RowOf(std::array<T, N>& aTable, uint32_t dwRow) {
  // A none index equals the row count and a negative one turns into a huge unsigned number, so
  // both give null.
  return dwRow < N ? &aTable[dwRow] : nullptr;
}

template <typename T, size_t N>
void ZeroTable(std::array<T, N>& aTable) {
  std::memset(aTable.data(), 0, sizeof(T) * N);
}

int32_t Clamp(int32_t nValue, int32_t nLow, int32_t nHigh) { return std::clamp(nValue, nLow, nHigh); }

// The records of a section container, each nRecordSize bytes, or false when any of
// them lies outside the file.
bool CollectSections(const uint8_t* pData, size_t nSize, uint32_t dwCount, size_t nRecordSize,
                     const uint8_t** apRecord) {
  // The pointers stored in apRecord lead into pData, not into this local view, so they stay good
  // for as long as the file buffer does.
  const CSectionContainer container(pData, nSize);
  for (uint32_t i = 0; i < dwCount; ++i) {
    apRecord[i] = container.GetSection(i, nRecordSize);
    // Entries after the failing one stay unset, so the caller must not read apRecord after false.
    if (apRecord[i] == nullptr) return false;
  }
  return true;
}

S_UNIT_TYPE ReadUnitType(const uint8_t* pRecord) {
  S_UNIT_TYPE row{};
  // Tested before the words are copied, so an unused row has 0 in word 2, not the 54 that -1 gets
  // below.
  if (ReadContainerInt(pRecord) == -1) return row;  // an unused row stays all zero
  for (uint32_t w = 0; w < S_UNIT_TYPE::kWordCount; ++w) row.m_nWord[w] = ReadContainerInt(pRecord + w * 4);
  const auto defaultFor = [&row](uint32_t dwWord, int32_t nNone) {
    if (row.m_nWord[dwWord] == -1) row.m_nWord[dwWord] = nNone;
  };
  defaultFor(S_UNIT_TYPE::kWordSoundSet, 54);
  defaultFor(S_UNIT_TYPE::kWordWeaponType, 58);
  defaultFor(15, 13);
  // 13 equals kHorseParamCount, so GetHorseParam answers null for a unit without a horse row.
  defaultFor(S_UNIT_TYPE::kWordHorseRow, 13);
  defaultFor(17, 3);
  return row;
}

S_JOB_DATA ReadJob(const uint8_t* pRecord) {
  const auto word = [pRecord](uint32_t w) { return ReadContainerInt(pRecord + w * 4); };
  S_JOB_DATA job;
  // Flag byte 3 has no file word and is not written below, so its 0 comes from here.
  ResetJobData(&job);
  // The forms in use run to index count - 2: a count of 30 uses all 29, a count of 1 uses none.
  job.m_nFormCount = Clamp(word(0), 1, 30);
  job.m_nValue1 = Clamp(word(1), 0, 30000);
  for (uint32_t f = 0; f < 3; ++f) job.m_abyFlag[f] = word(2 + f) != 0 ? 1 : 0;
  job.m_nValue3 = Clamp(word(5), 0, 200);
  job.m_nValue4 = Clamp(word(6), 0, 20000);
  job.m_nValue5 = Clamp(word(7), 0, 200);
  for (uint32_t i = 0; i < 30; ++i) {
    job.m_nTableA[i] = Clamp(word(8 + i), -8, 8);
    job.m_nTableB[i] = Clamp(word(38 + i), -8, 8);
  }
  // File word 68 is not read.
  job.m_nNoForm = static_cast<int32_t>(kUnitTypeCount);
  // Forms fill words 69 to 97, the end of the record. A 467 in the file becomes 466, so none
  // cannot come from the file.
  for (uint32_t i = 0; i < 29; ++i) job.m_nForm[i] = Clamp(word(69 + i), 0, static_cast<int32_t>(kUnitTypeCount) - 1);
  return job;
}

}  // namespace

void ResetJobData(S_JOB_DATA* pJob) {
  if (pJob == nullptr) return;
  std::memset(pJob, 0, sizeof(*pJob));
  pJob->m_nNoForm = static_cast<int32_t>(kUnitTypeCount);
  // Zero is a valid unit-type row, so the memset alone would not mean no form; for 467
  // GetUnitTypeData answers null.
  for (int32_t& nForm : pJob->m_nForm) nForm = static_cast<int32_t>(kUnitTypeCount);
}

S_UNIT_TYPE* GetUnitTypeData(uint32_t dwRow) { return RowOf(UnitTypeTable(), dwRow); }
bool IsUnitTypeNamedOfficer(uint32_t dwRow) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwRow);
  return pType != nullptr && pType->m_nWord[S_UNIT_TYPE::kWordType] < kNamedOfficerTypeLimit;
}
const S_SKILL_DATA* GetSkillData(uint32_t dwCharacter) { return RowOf(SkillTable(), dwCharacter); }
const S_AFORM_DATA* GetAFormData(uint32_t dwRow) { return RowOf(AFormTable(), dwRow); }
const S_JOB_DATA* GetJobData(uint32_t dwJob) { return RowOf(JobTable(), dwJob); }
const S_TMPARMY_DATA* GetTmpArmyData(uint32_t dwRow) { return RowOf(TmpArmyTable(), dwRow); }
S_HORSE_PARAM* GetHorseParam(uint32_t dwRow) { return RowOf(HorseTable(), dwRow); }

bool ParseUnitTypeFile(const uint8_t* pData, size_t nSize) {
  auto& aTable = UnitTypeTable();
  constexpr size_t kRecordSize = sizeof(S_UNIT_TYPE);
  if (pData == nullptr || nSize < kUnitTypeCount * kRecordSize) {
    ZeroTable(aTable);
    return false;
  }
  for (uint32_t i = 0; i < kUnitTypeCount; ++i) aTable[i] = ReadUnitType(pData + i * kRecordSize);
  return true;
}

bool ParseSkillFile(const uint8_t* pData, size_t nSize) {
  auto& aTable = SkillTable();
  const uint8_t* apRecord[kSkillDataCount];
  // All 41 sections are located before the first row is written, so a bad one cannot leave the
  // table half filled. A null pData counts as an empty container and fails here too.
  if (!CollectSections(pData, nSize, kSkillDataCount, kSkillsPerCharacter, apRecord)) {
    ZeroTable(aTable);
    return false;
  }
  for (uint32_t i = 0; i < kSkillDataCount; ++i) {
    for (uint32_t s = 0; s < kSkillsPerCharacter; ++s) aTable[i].m_dwEffect[s] = apRecord[i][s];
  }
  return true;
}

bool ParseAFormFile(const uint8_t* pData, size_t nSize) {
  auto& aTable = AFormTable();
  const uint8_t* apRecord[kAFormCount];
  if (!CollectSections(pData, nSize, kAFormCount, kAFormValueCount * 4, apRecord)) {
    ZeroTable(aTable);
    return false;
  }
  for (uint32_t i = 0; i < kAFormCount; ++i) {
    for (uint32_t v = 0; v < kAFormValueCount; ++v)
      aTable[i].m_nValue[v] = Clamp(ReadContainerInt(apRecord[i] + v * 4), -30, 30);
  }
  return true;
}

bool ParseJobFile(const uint8_t* pData, size_t nSize) {
  auto& aTable = JobTable();
  const uint8_t* apRecord[kJobCount];
  if (!CollectSections(pData, nSize, kJobCount, kJobFileWordCount * 4, apRecord)) {
    ZeroTable(aTable);
    return false;
  }
  for (uint32_t i = 0; i < kJobCount; ++i) aTable[i] = ReadJob(apRecord[i]);
  return true;
}

bool ParseTmpArmyFile(const uint8_t* pData, size_t nSize) {
  auto& aTable = TmpArmyTable();
  if (pData == nullptr || nSize < kTmpArmyCount * kTroopDefinitionSize) {
    ZeroTable(aTable);
    return false;
  }
  for (uint32_t i = 0; i < kTmpArmyCount; ++i) ReadTroopDefinition(pData + i * kTroopDefinitionSize, &aTable[i]);
  return true;
}

bool ParseBaseSpaceFile(const uint8_t* pData, size_t nSize) {
  if (pData == nullptr || nSize < sizeof(g_BaseSpaceData)) {
    std::memset(g_BaseSpaceData, 0, sizeof(g_BaseSpaceData));
    return false;
  }
  for (uint32_t i = 0; i < kBaseSpaceCount; ++i) {
    const uint8_t* pRecord = pData + i * sizeof(S_BASESPACE_DATA);
    for (uint32_t c = 0; c < 3; ++c) {
      // Choice c starts at byte 8c of its record, job first: choice 2 of record 1 has its job at
      // file byte 40 and its second word at 44. Neither is clamped.
      g_BaseSpaceData[i].m_Choice[c].m_nJob = ReadContainerInt(pRecord + c * 8);
      g_BaseSpaceData[i].m_Choice[c].m_nUnitType = ReadContainerInt(pRecord + c * 8 + 4);
    }
  }
  return true;
}

S_HORSE_PARAM MakeHorseParam(uint32_t dwModel, uint32_t dwVariant, uint32_t dwGrade,
                             const uint32_t (&adwAbility)[5]) {
  S_HORSE_PARAM row{};
  row.m_byModel = static_cast<uint8_t>(dwModel >= 60 && dwModel <= 64 ? dwModel : 60);
  row.m_byVariant = static_cast<uint8_t>(dwVariant <= 5 ? dwVariant : 0);
  row.m_byByte2 = 0;
  row.m_byGrade = static_cast<uint8_t>(dwGrade <= 2 ? dwGrade : 3);
  // Capped before the narrowing: 65,541 cut to 16 bits first would come out as 5 instead of 500.
  for (uint32_t a = 0; a < 5; ++a) row.m_wAbility[a] = static_cast<uint16_t>(std::min<uint32_t>(adwAbility[a], 500));
  return row;
}

// A second call also resets rows 11 and 12, so it must come before a player's horse is stored
// there.
void LoadHorseParamTable() {
  struct S_BUILT_IN {
    uint32_t m_dwModel, m_dwVariant, m_dwGrade;
    uint32_t m_adwAbility[5];
  };
  static constexpr S_BUILT_IN kRows[11] = {
      {60, 0, 3, {320, 160, 200, 277, 100}}, {60, 1, 3, {320, 160, 200, 277, 100}},
      {60, 2, 3, {320, 160, 200, 277, 100}}, {60, 3, 3, {320, 160, 200, 277, 100}},
      {61, 0, 3, {400, 160, 300, 333, 200}}, {61, 1, 3, {400, 160, 300, 333, 200}},
      {61, 2, 3, {400, 160, 300, 333, 200}}, {61, 3, 3, {400, 160, 300, 333, 200}},
      {62, 0, 1, {400, 160, 400, 333, 300}}, {63, 0, 2, {400, 160, 400, 333, 300}},
      {64, 0, 0, {480, 160, 400, 500, 300}},
  };
  auto& aTable = HorseTable();
  for (uint32_t r = 0; r < 11; ++r)
    aTable[r] = MakeHorseParam(kRows[r].m_dwModel, kRows[r].m_dwVariant, kRows[r].m_dwGrade, kRows[r].m_adwAbility);
  // The players' horse rows, until a player's own horse is written there.
  for (uint32_t r = 11; r < kHorseParamCount; ++r) aTable[r] = MakeHorseParam(60, 0, 0, {1, 1, 1, 1, 1});
}

int32_t RemapFormId(int32_t nId, uint32_t dwBlock) {
  if (nId < 345 || nId > 464) return nId;
  // For id 400 and block 0, (400 - 345) / 30 = 1, so the id moves back one block to 370, still at
  // place 25. dwBlock must be 0 to 3: block 4 would begin at 465, a player's slot.
  const int32_t nBlock = (nId - 345) / 30;
  return nId + (static_cast<int32_t>(dwBlock) - nBlock) * 30;
}

void GetSkillStatBonus(uint32_t dwEffect, S_STAT_BLOCK* pOut) {
  *pOut = S_STAT_BLOCK{};
  if (dwEffect <= 3) {
    pOut->dwStat[dwEffect] = 5;
  } else if (dwEffect == 4) {
    for (uint32_t s = 0; s < 4; ++s) pOut->dwStat[s] = 5;
  } else if (dwEffect <= 8) {
    // Effects 5 to 8 map to stats 0 to 3: effect 7 gives stat 2 a bonus of 20.
    pOut->dwStat[dwEffect - 5] = 20;
  } else if (dwEffect == 24) {
    pOut->dwStat[5] = 10;
    pOut->dwStat[6] = 10;
  }
}

void AddStatsClamped(S_STAT_BLOCK* pTarget, const S_STAT_BLOCK* pAddend) {
  for (uint32_t s = 0; s < 7; ++s) {
    const uint64_t qwCap = s < 4 ? 1000 : 500;
    // Summed in 64 bits: a large stored value must not wrap below the cap.
    const uint64_t qwSum = static_cast<uint64_t>(pTarget->dwStat[s]) + pAddend->dwStat[s];
    // The cap applies to the sum: 990 + 20 gives 1,000 for stat 0, and a stat already above its
    // cap is lowered even when the addend is 0.
    pTarget->dwStat[s] = static_cast<uint32_t>(std::min(qwSum, qwCap));
  }
}

uint32_t GetSkillBitIndex(uint32_t dwEffect) {
  // Effect 9 gives bit 0 and effect 65 gives bit 56, so a mask of these bits needs 64 bits. Test
  // for kNoSkillBit before shifting, as 78 lies beyond even that.
  return dwEffect >= 9 && dwEffect <= 65 ? dwEffect - 9 : kNoSkillBit;
}
