// The atlas tables of the challenge screens' texture packs: the course select's sheet,
// the ranking table's sheet and the challenge result's sheet. The screens cut their
// pictures with them and the sample-data builder sizes and paints the packs' pages
// after them.
#pragma once

#include <cstdint>

#include "ui/draw/ui_atlas.h"

// Archive files of the packs.
constexpr uint32_t kCourseSelPackFileId = 41;        // "ui/coursesel_r.lzp"
constexpr uint32_t kRankingPackFileId = 42;          // "ui/ranking_r.lzp"
constexpr uint32_t kChallengeResultPackFileId = 43;  // "ui/challenge_result_r.lzp"

// Course select: 0 the backdrop picture, 1 + course the course titles, 6 the course
// panel's frame, 7 the course descriptions (one 808 x 80 strip per course), 8 the wheel
// plates (2 columns x 5 rows: lit, plain), 9 and 10 the description rules' pieces, 11
// the screen title.
constexpr uint32_t kCourseSelAtlasEntryCount = 12;
extern const S_UI_ATLAS_ENTRY g_CourseSelAtlas[kCourseSelAtlasEntryCount];

// Ranking: 0 the record table's title (two rows), 1 the heading pictures (the lower half
// drawn), 2 the rank digits (28 x 32 cells 32 texels apart), 3 the rank cell for 0, 4 the
// course tabs (one 216 x 32 row per course), 5 the officer pictures (5 x 9 cells of 200 x
// 40).
constexpr uint32_t kRankingAtlasEntryCount = 6;
extern const S_UI_ATLAS_ENTRY g_RankingAtlas[kRankingAtlasEntryCount];
constexpr uint32_t kRankingPictureColumns = 5;
constexpr uint32_t kRankingPictureRows = 9;

// Challenge result: 0 the screen title, 1 the rank digits (14 cells of 80 x 80), 2 the
// picture of a result that did not rank, 3 and 4 the command labels (6 rows each).
constexpr uint32_t kChallengeResultAtlasEntryCount = 5;
extern const S_UI_ATLAS_ENTRY g_ChallengeResultAtlas[kChallengeResultAtlasEntryCount];
