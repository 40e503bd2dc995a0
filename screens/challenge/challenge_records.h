// What the challenge screens read and write of the courses' ranking tables: the time
// text of the time course, a record's value as shown, the display name of a record's
// holder, and entering a result. Courses are 0 to 4; course 2 is ranked by battle time
// in frames (fewest first), the others by KO count (most first). The tables come from
// the save file, so every byte of a row is checked before it picks a name or a picture.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/save/game_data.h"
#include "screens/challenge_scores.h"

// A result value meaning "no value" (the battle was not finished).
constexpr int32_t kChallengeNoValue = -1;
// Officer ids of the tables: 0 to 40, 41 none.
constexpr uint32_t kChallengeNoOfficer = 41;

// A value as the challenge displays show it: "-" for kChallengeNoValue, the time on
// course 2, else "%d".
void FormatRecordValue(char* pszOut, size_t nSize, int32_t nCourse, int32_t nValue);

// The display name of an officer id (CP1251): the name of its unit-type record; empty
// for ids of 41 or more and for names outside the officer name table.
const char* GetRecordHolderName(uint32_t dwOfficer);

// The cell of an officer's picture in the ranking sheet's 5 x 9 grid; false (no picture)
// for "none" and for ids past the grid.
bool GetRecordPictureCell(uint32_t dwOfficer, uint32_t* pdwColumn, uint32_t* pdwRow);

// Row 0..9 of a course's table; a row of value 0 and no officer for other courses or
// rows.
S_RANKING_ENTRY ReadChallengeRecord(int32_t nCourse, int32_t nRow);

// Enters a result into its course's table: the value clamped to 0..65,535 (the stored
// width; a longer time must not wrap into a record). Returns the rank reached, 1..10,
// or 0 when it did not enter, the value is kChallengeNoValue or the course is outside
// 0..4 (nothing is written then).
int32_t InsertChallengeRecord(int32_t nCourse, uint32_t dwOfficer, int32_t nValue);
