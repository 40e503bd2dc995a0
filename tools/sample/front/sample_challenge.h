// The sample data's challenge pictures: the course select's, the ranking table's and the
// challenge result's texture packs, every page at its atlas's size and every atlas entry
// a framed rectangle of its own colour, so the pieces are told apart in a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "app/save/game_data.h"
#include "tools/sample/front/sample_scenario_copy.h"
#include "tools/sample_entry.h"

namespace tools {

std::vector<uint8_t> BuildSampleCourseSelPack();
std::vector<uint8_t> BuildSampleRankingPack();
std::vector<uint8_t> BuildSampleChallengeResultPack();
// Appends "ui/coursesel_r.lzp" (41), "ui/ranking_r.lzp" (42) and
// "ui/challenge_result_r.lzp" (43).
void AppendSampleChallengePacks(std::vector<S_SAMPLE_ENTRY>* pEntries);

// The sample's challenge courses, one for each course the course select offers (0 to
// 4: scenarios 45 to 49 on stages 18 to 22), each the sample battle on its own stage
// (AppendSampleScenarios) with a time limit of kSampleCourseMinutes:
//   - Course 0 (scenario 45 on stage 18), ranked by KOs, and courses 1, 3 and 4 end
//     when their minute is up.
//   - Course 2 (scenario 47 on stage 20), ranked by the time a win takes: won by the
//     clock after kSampleTimeCourseWonSeconds (its limit never comes), so a player who
//     only stands there sets a time that enters the table.
inline constexpr int32_t kSampleCourseCount = static_cast<int32_t>(kRankingCourseCount);
inline constexpr int32_t kSampleCourseScenario = 45;
inline constexpr int32_t kSampleCourseStage = 18;
inline constexpr uint32_t kSampleCourseMinutes = 1;
inline constexpr int32_t kSampleTimeCourseScenario = 47;
inline constexpr int32_t kSampleTimeCourseStage = 20;
inline constexpr uint32_t kSampleTimeCourseWonSeconds = 5;
// The courses and their events.
std::vector<S_SAMPLE_SCENARIO> SampleChallengeCourses();
// Called once the stage's files are in the list.
void AppendSampleChallengeCourses(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
