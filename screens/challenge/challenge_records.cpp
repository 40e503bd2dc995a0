/*
 * Turns saved ranking rows into display text, names and picture cells, and puts new results into
 * the tables of the shared game data. Both table functions check the course themselves, so a
 * caller may pass a course without a table and gets an empty row or rank 0.
 */
#include "screens/challenge/challenge_records.h"

#include <algorithm>
#include <cstdio>

#include "battle/tables/param_tables.h"
#include "ui/atlases/challenge_atlases.h"
#include "ui/resources/officer_names.h"

namespace {

constexpr int32_t kCrMaxStored = 65535;

}  // namespace

void FormatRecordValue(char* pszOut, size_t nSize, int32_t nCourse, int32_t nValue) {
  if (nValue == kChallengeNoValue) {
    std::snprintf(pszOut, nSize, "-");
  } else if (nCourse == kChallengeTimeCourse) {
    FormatRecordTime(pszOut, nSize, nValue);
  } else {
    std::snprintf(pszOut, nSize, "%d", nValue);
  }
}

const char* GetRecordHolderName(uint32_t dwOfficer) {
  if (dwOfficer >= kChallengeNoOfficer) return "";
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwOfficer);
  if (pType == nullptr) return "";
  const int32_t nName = pType->m_nWord[S_UNIT_TYPE::kWordType];
  return nName >= 0 ? GetOfficerNameText(static_cast<uint32_t>(nName)) : "";
}

bool GetRecordPictureCell(uint32_t dwOfficer, uint32_t* pdwColumn, uint32_t* pdwRow) {
  // The first test refuses "none" even where the grid still has a cell for that number.
  if (dwOfficer >= kChallengeNoOfficer || dwOfficer >= kRankingPictureColumns * kRankingPictureRows) return false;
  *pdwColumn = dwOfficer % kRankingPictureColumns;
  *pdwRow = dwOfficer / kRankingPictureColumns;
  return true;
}

S_RANKING_ENTRY ReadChallengeRecord(int32_t nCourse, int32_t nRow) {
  if (nCourse < 0 || nCourse >= static_cast<int32_t>(kRankingCourseCount) || nRow < 0 ||
      nRow >= static_cast<int32_t>(kRankingPlaceCount))
    return S_RANKING_ENTRY{0, static_cast<uint8_t>(kChallengeNoOfficer), 0};
  return GetGameData()->m_aRanking[nCourse][nRow];
}

int32_t InsertChallengeRecord(int32_t nCourse, uint32_t dwOfficer, int32_t nValue) {
  if (nValue == kChallengeNoValue || nCourse < 0 || nCourse >= static_cast<int32_t>(kRankingCourseCount)) return 0;
  S_RANKING_ENTRY entry;
  // 70,000 frames are stored as 65,535; the cast alone would leave 4,464, which would rank as a
  // very fast time.
  entry.m_wValue = static_cast<uint16_t>(std::clamp(nValue, 0, kCrMaxStored));
  entry.m_byCharaId = static_cast<uint8_t>(std::min(dwOfficer, kChallengeNoOfficer));
  entry.m_byFlag = 0;
  const uint32_t dwPlace = GetGameData()->InsertRankingEntry(static_cast<uint32_t>(nCourse), entry);
  // Places count from 0 and ranks from 1, which leaves 0 free to mean "not entered".
  return dwPlace < kRankingPlaceCount ? static_cast<int32_t>(dwPlace) + 1 : 0;
}
