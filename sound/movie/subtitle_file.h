// The subtitle file ("common/super_r.bin", archive file 16): per story movie (3 to
// 191) its lines and its captions with their frames, and three text tables. All
// values little-endian, offsets from the file's start:
//
//   4  line index:     per movie n at 4 x (n - 3): u16 line count, u16 first line
//   12 line times:     per line: u16 start frame, u16 end frame
//   20 caption index:  per movie as the line index
//   28 caption times:  per caption, 6 bytes: u16 position kind, u16 start, u16 end
//   36 line texts, 44 first caption texts, 52 second caption texts: each a table of a
//      u32 count and that many u32 offsets, from the table's start, of zero-ended
//      CP1251 texts
//
// The file stays as it was read: a text's offset is resolved when the text is asked
// for. Every read is bounded by the file: an index table that does not fit leaves its
// kind of subtitle out, a time record or a text that lies outside the file (or a text
// without its zero inside it) is left out, and a line or caption past its text table's
// count gets the empty text.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kSubtitleFileId = 16;
constexpr uint32_t kSubtitleFirstMovie = 3;
constexpr uint32_t kSubtitleLastMovie = 191;
constexpr uint32_t kSubtitleMovieCount = kSubtitleLastMovie - kSubtitleFirstMovie + 1;
constexpr size_t kSubtitleHeaderSize = 56;

// Header fields (offsets of the tables).
enum ESubtitleField : uint32_t {
  kSubtitleLineIndex = 4,
  kSubtitleLineTimes = 12,
  kSubtitleCaptionIndex = 20,
  kSubtitleCaptionTimes = 28,
  kSubtitleLineTexts = 36,
  kSubtitleFirstCaptionTexts = 44,
  kSubtitleSecondCaptionTexts = 52,
};

struct S_SUBTITLE_LINE {
  uint32_t dwStart;
  uint32_t dwEnd;
  const char* pszText;
};

struct S_SUBTITLE_CAPTION {
  uint32_t dwKind;
  uint32_t dwStart;
  uint32_t dwEnd;
  const char* pszFirst;
  const char* pszSecond;
};

class CSubtitleFile {
 public:
  // Keeps the bytes (the caller owns them and keeps them while bound). False, bound to
  // nothing, when the header does not fit.
  bool Bind(const uint8_t* pData, size_t nSize);
  void Clear();
  bool IsBound() const { return m_pData != nullptr; }
  const uint8_t* GetData() const { return m_pData; }

  // The movie's lines or captions, in order, at most nMax of them; the count written.
  // Nothing for movies outside 3 to 191.
  uint32_t GetLines(uint32_t dwMovie, S_SUBTITLE_LINE* pOut, uint32_t nMax) const;
  uint32_t GetCaptions(uint32_t dwMovie, S_SUBTITLE_CAPTION* pOut, uint32_t nMax) const;
  // Text dwIndex of the table at the header field; "" when there is none.
  const char* GetText(uint32_t dwField, uint32_t dwIndex) const;

 private:
  bool ReadU16(size_t nAt, uint16_t* pValue) const;
  bool ReadU32(size_t nAt, uint32_t* pValue) const;
  // Count and first record of the movie in the index at the header field.
  bool ReadIndex(uint32_t dwField, uint32_t dwMovie, uint32_t* pCount, uint32_t* pFirst) const;

  const uint8_t* m_pData = nullptr;
  size_t m_nSize = 0;
};
