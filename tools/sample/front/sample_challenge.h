// The sample data's challenge pictures: the course select's, the ranking table's and the
// challenge result's texture packs, every page at its atlas's size and every atlas entry
// a framed rectangle of its own colour, so the pieces are told apart in a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_entry.h"

namespace tools {

std::vector<uint8_t> BuildSampleCourseSelPack();
std::vector<uint8_t> BuildSampleRankingPack();
std::vector<uint8_t> BuildSampleChallengeResultPack();
// Appends "ui/coursesel_r.lzp" (41), "ui/ranking_r.lzp" (42) and
// "ui/challenge_result_r.lzp" (43).
void AppendSampleChallengePacks(std::vector<S_SAMPLE_ENTRY>* pEntries);

// The first challenge course (scenario 45 on stage 18): the sample battle with a time
// limit of one minute, on every file of the sample stage (stage 0) again under stage
// 18's identifiers and names, with the course's loading picture and stage 18's minimap.
// Called once the stage's files are in the list.
inline constexpr int32_t kSampleCourseScenario = 45;
inline constexpr int32_t kSampleCourseStage = 18;
inline constexpr uint32_t kSampleCourseMinutes = 1;
void AppendSampleChallengeCourse(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
