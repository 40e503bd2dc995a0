/*
 * Courses are scenario numbers less 45, and times are clamped before they are split: 3725 frames
 * print as " 1'02"08".
 */
#include "screens/challenge_scores.h"

#include <algorithm>
#include <cstdio>

int32_t GetChallengeCourse(int32_t nScenario) {
  const int32_t n = nScenario - kChallengeFirstScenario;
  return n >= 0 && n < kChallengeNoCourse ? n : kChallengeNoCourse;
}

void FormatRecordTime(char* pszOut, size_t nSize, int32_t nFrames) {
  const int32_t n = std::clamp(nFrames, 0, kRecordTimeMaxFrames);
  std::snprintf(pszOut, nSize, "%2d'%02d\"%02d", n / 3600, (n / 60) % 60, (n % 60) * 100 / 60);
}
