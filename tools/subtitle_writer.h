// Writer of the subtitle file ("common/super_r.bin", archive file 16): the lines and
// captions of the story movies 3 to 191 with their frames and CP1251 texts (given here
// in UTF-8). The layout it writes: the 56-byte header with the seven table offsets,
// the line index, the line times, the caption index, the caption times, then the line,
// first-caption and second-caption text tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct S_SUBTITLE_LINE_SPEC {
  uint16_t wStart = 0;
  uint16_t wEnd = 0;
  std::string text;  // UTF-8
};

struct S_SUBTITLE_CAPTION_SPEC {
  uint16_t wKind = 0;  // position kind 0 to 6
  uint16_t wStart = 0;
  uint16_t wEnd = 0;
  std::string first;   // UTF-8
  std::string second;  // UTF-8
};

struct S_SUBTITLE_MOVIE_SPEC {
  std::vector<S_SUBTITLE_LINE_SPEC> lines;
  std::vector<S_SUBTITLE_CAPTION_SPEC> captions;
};

// Where the writer put each table, for tests that damage one.
struct S_SUBTITLE_LAYOUT {
  uint32_t dwLineIndex = 0;
  uint32_t dwLineTimes = 0;
  uint32_t dwCaptionIndex = 0;
  uint32_t dwCaptionTimes = 0;
  uint32_t dwLineTexts = 0;
  uint32_t dwFirstCaptionTexts = 0;
  uint32_t dwSecondCaptionTexts = 0;
};

// Movies outside 3 to 191 are not written (throws std::invalid_argument).
std::vector<uint8_t> BuildSubtitleFile(const std::map<uint32_t, S_SUBTITLE_MOVIE_SPEC>& movies,
                                       S_SUBTITLE_LAYOUT* pLayout = nullptr);

// The sample data's subtitles: two lines and two captions for movie 3.
std::map<uint32_t, S_SUBTITLE_MOVIE_SPEC> SampleSubtitles();

// The sample subtitle file with one fault each, as a reader must meet them: a short
// header, index tables outside the file, time tables running past its end, a text
// offset outside it, a last text without its zero, text counts too large and too
// small, a caption of kind 7, a stored time of 0xFFFF, a text table outside the file,
// a movie whose lines lie past the time table. Named for their fault.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DamagedSubtitleFiles();

}  // namespace tools
