// What every challenge display shares (the timed battle menu, the course select and the
// challenge result): the course of a scenario and the time text.
#pragma once

#include <cstddef>
#include <cstdint>

// Challenge courses 0..4 are scenarios 45..49; 5 is no course.
constexpr int32_t kChallengeFirstScenario = 45;
constexpr int32_t kChallengeNoCourse = 5;
// The course ranked by battle time; the others are ranked by KO count.
constexpr int32_t kChallengeTimeCourse = 2;

// The course of a scenario: 0..4 for scenarios 45..49, else kChallengeNoCourse.
int32_t GetChallengeCourse(int32_t nScenario);

// The longest time shown, 99'59"98; longer counts are shown as it.
constexpr int32_t kRecordTimeMaxFrames = 359999;

// "%2d'%02d\"%02d" (minutes in two places padded with a blank, an apostrophe, seconds,
// a double quote, hundredths) of a count of 1/60 s frames clamped to
// 0..kRecordTimeMaxFrames: eight characters; at most nSize bytes with the terminator.
void FormatRecordTime(char* pszOut, size_t nSize, int32_t nFrames);
