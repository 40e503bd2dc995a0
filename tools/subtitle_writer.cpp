/*
 * Turns per-movie lines and captions into one binary file, and makes damaged copies of a small
 * sample for tests of a reader. Tables are appended front to back while their start offsets
 * collect in a layout record; the header is reserved as zeros first and patched at the end. Lines
 * and captions are each numbered by a running count over all movies, so index, times and texts
 * must be filled in the same movie order.
 */
#include "tools/subtitle_writer.h"

#include <stdexcept>

#include "platform/text_cp1251.h"
#include "tools/byte_writer.h"

namespace tools {

namespace {

constexpr uint32_t kFirstMovie = 3;
constexpr uint32_t kLastMovie = 191;
constexpr uint32_t kHeaderSize = 56;

// A text table: count, offsets from the table's start, zero-ended CP1251 texts.
uint32_t WriteTextTable(ByteWriter& out, const std::vector<std::string>& texts) {
  // Caption records are 6 bytes long, so an odd number of them can end off a 4-byte boundary. The
  // start is taken after the padding because the offsets count from it: with two texts the first
  // offset is 4 + 2 * 4 = 12.
  out.AlignTo(4);
  const uint32_t dwTable = static_cast<uint32_t>(out.GetSize());
  out.WriteU32(static_cast<uint32_t>(texts.size()));
  const size_t nOffsets = out.GetSize();
  out.WriteZeros(texts.size() * 4);
  for (size_t i = 0; i < texts.size(); ++i) {
    out.PutU32At(nOffsets + i * 4, static_cast<uint32_t>(out.GetSize()) - dwTable);
    const std::string bytes = plat::Utf8ToCp1251(texts[i]);
    out.WriteBytes(bytes.data(), bytes.size());
    out.WriteU8(0);
  }
  return dwTable;
}

}  // namespace

std::vector<uint8_t> BuildSubtitleFile(const std::map<uint32_t, S_SUBTITLE_MOVIE_SPEC>& movies,
                                       S_SUBTITLE_LAYOUT* pLayout) {
  // Checked before anything is written: the index loops cover 3 to 191 but the times loops cover
  // the whole map, so a movie outside the range would add records that no index entry counts.
  for (const auto& [dwMovie, spec] : movies) {
    if (dwMovie < kFirstMovie || dwMovie > kLastMovie) throw std::invalid_argument("subtitles: movie out of range");
    (void)spec;
  }
  std::vector<uint8_t> bytes;
  ByteWriter out(&bytes);
  out.WriteZeros(kHeaderSize);
  S_SUBTITLE_LAYOUT layout;

  std::vector<std::string> lineTexts, firstTexts, secondTexts;
  layout.dwLineIndex = static_cast<uint32_t>(out.GetSize());
  uint32_t dwLines = 0;
  // Each of the 189 movies gets a 4-byte entry, present or not, so movie n is found at (n - 3) *
  // 4. If movie 3 has two lines and movie 5 has one, their entries are (2, 0) and (1, 2), and
  // movie 4 gets (0, 0).
  for (uint32_t n = kFirstMovie; n <= kLastMovie; ++n) {
    const auto it = movies.find(n);
    const uint32_t dwCount = it != movies.end() ? static_cast<uint32_t>(it->second.lines.size()) : 0;
    out.WriteU16(static_cast<uint16_t>(dwCount));
    out.WriteU16(static_cast<uint16_t>(dwCount != 0 ? dwLines : 0));
    dwLines += dwCount;
  }
  layout.dwLineTimes = static_cast<uint32_t>(out.GetSize());
  for (const auto& [dwMovie, spec] : movies) {
    for (const S_SUBTITLE_LINE_SPEC& line : spec.lines) {
      out.WriteU16(line.wStart);
      out.WriteU16(line.wEnd);
      lineTexts.push_back(line.text);
    }
  }
  layout.dwCaptionIndex = static_cast<uint32_t>(out.GetSize());
  uint32_t dwCaptions = 0;
  for (uint32_t n = kFirstMovie; n <= kLastMovie; ++n) {
    const auto it = movies.find(n);
    const uint32_t dwCount = it != movies.end() ? static_cast<uint32_t>(it->second.captions.size()) : 0;
    out.WriteU16(static_cast<uint16_t>(dwCount));
    out.WriteU16(static_cast<uint16_t>(dwCount != 0 ? dwCaptions : 0));
    dwCaptions += dwCount;
  }
  layout.dwCaptionTimes = static_cast<uint32_t>(out.GetSize());
  for (const auto& [dwMovie, spec] : movies) {
    for (const S_SUBTITLE_CAPTION_SPEC& caption : spec.captions) {
      out.WriteU16(caption.wKind);
      out.WriteU16(caption.wStart);
      out.WriteU16(caption.wEnd);
      // Both texts are pushed even when one is empty, so a caption's number picks its entry in
      // either table.
      firstTexts.push_back(caption.first);
      secondTexts.push_back(caption.second);
    }
  }
  layout.dwLineTexts = WriteTextTable(out, lineTexts);
  layout.dwFirstCaptionTexts = WriteTextTable(out, firstTexts);
  layout.dwSecondCaptionTexts = WriteTextTable(out, secondTexts);

  // The offsets sit 8 bytes apart from byte 4; the words between them stay zero.
  out.PutU32At(4, layout.dwLineIndex);
  out.PutU32At(12, layout.dwLineTimes);
  out.PutU32At(20, layout.dwCaptionIndex);
  out.PutU32At(28, layout.dwCaptionTimes);
  out.PutU32At(36, layout.dwLineTexts);
  out.PutU32At(44, layout.dwFirstCaptionTexts);
  out.PutU32At(52, layout.dwSecondCaptionTexts);
  if (pLayout != nullptr) *pLayout = layout;
  return bytes;
}

std::map<uint32_t, S_SUBTITLE_MOVIE_SPEC> SampleSubtitles() {
  S_SUBTITLE_MOVIE_SPEC movie3;
  movie3.lines = {{6, 14, "Рассвет над равниной."}, {18, 28, "Войска уже в пути."}};
  movie3.captions = {{1, 2, 12, "Год 1182", "Северная граница"}, {6, 16, 26, "", "Крепость Ардан"}};
  return {{3, movie3}};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DamagedSubtitleFiles() {
  S_SUBTITLE_LAYOUT layout;
  const std::vector<uint8_t> good = BuildSubtitleFile(SampleSubtitles(), &layout);
  const uint32_t dwSize = static_cast<uint32_t>(good.size());
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  // Each case patches a fresh copy of the good file, so faults do not add up.
  auto patched = [&](const char* pszName, auto patch) {
    std::vector<uint8_t> bytes = good;
    ByteWriter out(&bytes);
    patch(bytes, out);
    files.emplace_back(pszName, std::move(bytes));
  };
  patched("short_header", [](std::vector<uint8_t>& b, ByteWriter&) { b.resize(40); });
  patched("line_index_outside", [&](std::vector<uint8_t>&, ByteWriter& w) { w.PutU32At(4, dwSize - 8); });
  // Adding 16 to this offset in 32 bits already wraps to 0, so it also tests a reader's overflow
  // handling.
  patched("caption_index_outside", [&](std::vector<uint8_t>&, ByteWriter& w) { w.PutU32At(20, 0xFFFFFFF0u); });
  patched("line_times_outside", [&](std::vector<uint8_t>&, ByteWriter& w) { w.PutU32At(12, dwSize - 2); });
  patched("caption_times_outside", [&](std::vector<uint8_t>&, ByteWriter& w) { w.PutU32At(28, dwSize - 4); });
  patched("text_offset_outside",
          [&](std::vector<uint8_t>&, ByteWriter& w) { w.PutU32At(layout.dwLineTexts + 4, 0x7FFFFFFFu); });
  // The second-caption table is written last, so the file's final byte is the zero that ends its
  // last text.
  patched("text_without_zero", [](std::vector<uint8_t>& b, ByteWriter&) { b.pop_back(); });
  patched("text_count_large", [&](std::vector<uint8_t>&, ByteWriter& w) { w.PutU32At(layout.dwLineTexts, 0xFFFFFFFFu); });
  patched("text_count_small", [&](std::vector<uint8_t>&, ByteWriter& w) { w.PutU32At(layout.dwLineTexts, 1); });
  patched("caption_kind_7", [&](std::vector<uint8_t>&, ByteWriter& w) { w.PutU16At(layout.dwCaptionTimes, 7); });
  patched("time_ffff", [&](std::vector<uint8_t>&, ByteWriter& w) { w.PutU16At(layout.dwLineTimes, 0xFFFF); });
  patched("text_table_outside", [&](std::vector<uint8_t>&, ByteWriter& w) { w.PutU32At(36, dwSize + 100); });
  patched("lines_past_the_times", [&](std::vector<uint8_t>&, ByteWriter& w) {
    // The line index begins with movie 3's entry: the count, then the first line's number.
    w.PutU16At(layout.dwLineIndex, 0xFFFF);
    w.PutU16At(layout.dwLineIndex + 2, 0xFFF0);
  });
  return files;
}

}  // namespace tools
