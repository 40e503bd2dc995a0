#include "tools/sample/front/sample_challenge.h"

#include "tools/sample/front/sample_ui.h"
#include "ui/draw/challenge_atlases.h"

namespace tools {

std::vector<uint8_t> BuildSampleCourseSelPack() { return BuildSampleAtlasPack(g_CourseSelAtlas, 0); }
std::vector<uint8_t> BuildSampleRankingPack() { return BuildSampleAtlasPack(g_RankingAtlas, 0); }
std::vector<uint8_t> BuildSampleChallengeResultPack() { return BuildSampleAtlasPack(g_ChallengeResultAtlas, 0); }

void AppendSampleChallengePacks(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({kCourseSelPackFileId, "ui/coursesel_r.lzp", BuildSampleCourseSelPack()});
  pEntries->push_back({kRankingPackFileId, "ui/ranking_r.lzp", BuildSampleRankingPack()});
  pEntries->push_back({kChallengeResultPackFileId, "ui/challenge_result_r.lzp", BuildSampleChallengeResultPack()});
}

}  // namespace tools
