/*
 * Supplies the challenge mode's sample data in two separate parts. The texture packs are generated
 * from the atlas tables and appended directly, while the courses are first described as scenario
 * numbers with their events and then handed to AppendSampleScenarios.
 */
#include "tools/sample/front/sample_challenge.h"

#include "battle/core/battle_files.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/atlases/challenge_atlases.h"

namespace tools {

std::vector<uint8_t> BuildSampleCourseSelPack() { return BuildSampleAtlasPack(g_CourseSelAtlas, 0); }
std::vector<uint8_t> BuildSampleRankingPack() { return BuildSampleAtlasPack(g_RankingAtlas, 0); }
std::vector<uint8_t> BuildSampleChallengeResultPack() { return BuildSampleAtlasPack(g_ChallengeResultAtlas, 0); }

void AppendSampleChallengePacks(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({kCourseSelPackFileId, "ui/coursesel_r.lzp", BuildSampleCourseSelPack()});
  pEntries->push_back({kRankingPackFileId, "ui/ranking_r.lzp", BuildSampleRankingPack()});
  pEntries->push_back({kChallengeResultPackFileId, "ui/challenge_result_r.lzp", BuildSampleChallengeResultPack()});
}

std::vector<S_SAMPLE_SCENARIO> SampleChallengeCourses() {
  std::vector<S_SAMPLE_SCENARIO> courses;
  for (int32_t iCourse = 0; iCourse < kSampleCourseCount; ++iCourse) {
    S_SAMPLE_SCENARIO course;
    course.iScenario = kSampleCourseScenario + iCourse;
    course.events.dwTimeLimitMinutes = kSampleCourseMinutes;
    // Only the third course, 45 + 2 = 47, gets a win time; its 5 seconds run out well before the
    // one-minute limit. The others keep the default 0, so the clock never wins them.
    if (course.iScenario == kSampleTimeCourseScenario) course.events.dwWonAfterSeconds = kSampleTimeCourseWonSeconds;
    courses.push_back(std::move(course));
  }
  return courses;
}

void AppendSampleChallengeCourses(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  AppendSampleScenarios(pEntries, SampleChallengeCourses());
}

}  // namespace tools
