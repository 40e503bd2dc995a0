// The subtitle file read in place and bounded: the sample file, and the writer's
// damaged files, each met as a table of what movie 3 then shows.

#include "sound/movie/subtitle_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_cp1251.h"
#include "tools/subtitle_writer.h"

namespace {

struct SExpected {
  const char* name;
  bool bBinds;
  uint32_t nLines;
  uint32_t nCaptions;   // records read (the player drops kinds without a place)
  uint32_t dwFirstStart;  // first line's start when there is one
  const char* pszFirstLine;  // UTF-8
  const char* pszSecondLine;
  const char* pszLastText;   // the second caption's second text
};

const char kLine0[] = "Рассвет над равниной.";
const char kLine1[] = "Войска уже в пути.";
const char kCaption1[] = "Крепость Ардан";

const SExpected kCases[] = {
    {"short_header", false, 0, 0, 0, "", "", ""},
    {"line_index_outside", true, 0, 2, 0, "", "", kCaption1},
    {"caption_index_outside", true, 2, 0, 6, kLine0, kLine1, ""},
    {"line_times_outside", true, 0, 2, 0, "", "", kCaption1},
    {"caption_times_outside", true, 2, 0, 6, kLine0, kLine1, ""},
    {"text_offset_outside", true, 2, 2, 6, "", kLine1, kCaption1},
    {"text_without_zero", true, 2, 2, 6, kLine0, kLine1, ""},
    {"text_count_large", true, 2, 2, 6, kLine0, kLine1, kCaption1},
    {"text_count_small", true, 2, 2, 6, kLine0, "", kCaption1},
    {"caption_kind_7", true, 2, 2, 6, kLine0, kLine1, kCaption1},
    {"time_ffff", true, 2, 2, 0xFFFF, kLine0, kLine1, kCaption1},
    {"text_table_outside", true, 2, 2, 6, "", "", kCaption1},
    {"lines_past_the_times", true, 0, 2, 0, "", "", kCaption1},
};

std::string Cp(const char* pszUtf8) { return plat::Utf8ToCp1251(pszUtf8); }

TEST(SubtitleFile, TheSampleFileGivesMovie3ItsLinesAndCaptionsAndOtherMoviesNone) {
  const std::vector<uint8_t> bytes = tools::BuildSubtitleFile(tools::SampleSubtitles());
  CSubtitleFile file;
  ASSERT_TRUE(file.Bind(bytes.data(), bytes.size()));
  S_SUBTITLE_LINE lines[16];
  S_SUBTITLE_CAPTION captions[8];
  ASSERT_EQ(file.GetLines(3, lines, 16), 2u);
  EXPECT_EQ(lines[1].dwStart, 18u);
  EXPECT_EQ(lines[1].dwEnd, 28u);
  EXPECT_EQ(std::string(lines[0].pszText), Cp(kLine0));
  ASSERT_EQ(file.GetCaptions(3, captions, 8), 2u);
  EXPECT_EQ(captions[0].dwKind, 1u);
  EXPECT_EQ(std::string(captions[0].pszFirst), Cp("Год 1182"));
  EXPECT_EQ(file.GetLines(4, lines, 16), 0u);
  EXPECT_EQ(file.GetLines(2, lines, 16), 0u);
  EXPECT_EQ(file.GetLines(192, lines, 16), 0u);
  EXPECT_EQ(file.GetLines(3, lines, 1), 1u);  // no more than asked for
}

TEST(SubtitleFile, DamagedFilesGiveWhatLiesInsideThemAndNothingElse) {
  for (const auto& [name, bytes] : tools::DamagedSubtitleFiles()) {
    const SExpected* pCase = nullptr;
    for (const SExpected& c : kCases) {
      if (name == c.name) pCase = &c;
    }
    ASSERT_NE(pCase, nullptr) << name << " has no expectation";
    SCOPED_TRACE(name);
    // An exact-size copy, so a read past the end is seen by the sanitizer.
    std::vector<uint8_t> exact(bytes);
    CSubtitleFile file;
    EXPECT_EQ(file.Bind(exact.data(), exact.size()), pCase->bBinds);
    S_SUBTITLE_LINE lines[16];
    S_SUBTITLE_CAPTION captions[8];
    const uint32_t nLines = file.GetLines(3, lines, 16);
    const uint32_t nCaptions = file.GetCaptions(3, captions, 8);
    EXPECT_EQ(nLines, pCase->nLines);
    EXPECT_EQ(nCaptions, pCase->nCaptions);
    if (nLines > 0) {
      EXPECT_EQ(lines[0].dwStart, pCase->dwFirstStart);
      EXPECT_EQ(std::string(lines[0].pszText), Cp(pCase->pszFirstLine));
    }
    if (nLines > 1) {
      EXPECT_EQ(std::string(lines[1].pszText), Cp(pCase->pszSecondLine));
    }
    if (nCaptions > 1) {
      EXPECT_EQ(std::string(captions[1].pszSecond), Cp(pCase->pszLastText));
    }
    if (std::string(name) == "caption_kind_7") {
      EXPECT_EQ(captions[0].dwKind, 7u);
    }
    // Every movie of the file's range reads within it.
    for (uint32_t dwMovie = 0; dwMovie <= 193; ++dwMovie) {
      file.GetLines(dwMovie, lines, 16);
      file.GetCaptions(dwMovie, captions, 8);
    }
  }
}

}  // namespace
