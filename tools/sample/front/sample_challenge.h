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

}  // namespace tools
