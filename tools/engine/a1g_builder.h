// Builder of motion files ("_A1G", version "2400"): entries of bone tracks (kinds 0 to
// 6) and camera tracks (101, 102), each curve a list of cubic keys {a, b, c, d, end
// time}. The layout record tells where every entry, track and curve lies in the built
// file, so tests can patch a word to make a damaged file.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

constexpr uint32_t kA1gMagic = 0x4731415Fu;    // "_A1G"
constexpr uint32_t kA1gVersion = 0x30303432u;  // "2400"

// One segment of a curve: value = ((a·u + b)·u + c)·u + d, u running 0 to 1 up to the
// key's end time.
struct A1gKey {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 0.0f;
  float fTime = 0.0f;
};

struct A1gCurve {
  std::vector<A1gKey> aKeys;
  // Key count written into the track; -1: the number of keys. A different value
  // makes a damaged file (the data written stays that of aKeys).
  int64_t nKeyCountOverride = -1;
};

struct A1gTrack {
  uint32_t dwKind = 0;
  uint32_t dwBone = 0;
  // Written as given, one reference each; the reader takes as many as the kind has
  // (A1gCurveCount), so a different number makes a damaged file.
  std::vector<A1gCurve> aCurves;
};

struct A1gEntry {
  std::vector<A1gTrack> aTracks;
};

struct A1gFile {
  uint32_t dwMagic = kA1gMagic;
  uint32_t dwVersion = kA1gVersion;
  uint8_t byFlags = 0;  // 0x10 tracks carry scale, 0x20 every rotation is a quaternion
  float fLength = 0.0f;
  std::vector<A1gEntry> aEntries;
};

// Where the parts of a built file lie (byte offsets in the file).
struct A1gLayout {
  struct Track {
    uint64_t nOffset = 0;                 // the kind word
    std::vector<uint64_t> anCurveOffsets;  // each curve's first coefficient
  };
  struct Entry {
    uint64_t nOffset = 0;  // the track-count word
    std::vector<Track> aTracks;
  };
  std::vector<Entry> aEntries;
  uint64_t nSize = 0;  // whole file (a multiple of 16)
};

// Curves of a kind: 0, 3, 4, 6, 7, 9, 10 for kinds 0 to 6, 8 for 101, 9 for 102;
// -1 otherwise.
int32_t A1gCurveCount(uint32_t dwKind);

// A curve holding a value from time 0 to fEndTime.
A1gCurve A1gConstantCurve(float fValue, float fEndTime);
// A curve running linearly from fFrom at time 0 to fTo at fEndTime.
A1gCurve A1gLinearCurve(float fFrom, float fTo, float fEndTime);
// A track of the kind with one constant curve per value.
A1gTrack A1gConstantTrack(uint32_t dwKind, uint32_t dwBone, const std::vector<float>& afValues, float fEndTime);

// The whole file; the header's size field is the file's size in 16-byte units.
std::vector<uint8_t> BuildA1gFile(const A1gFile& file, A1gLayout* pLayout = nullptr);

// Header fields of a built file.
constexpr uint32_t kA1gSizeField = 8;
constexpr uint32_t kA1gFlagsField = 13;
constexpr uint32_t kA1gLengthField = 16;
constexpr uint32_t kA1gEntryTableField = 32;

// Little-endian word access on built bytes.
void A1gPutWord(std::vector<uint8_t>& abyFile, uint64_t nOffset, uint32_t dwValue);
uint32_t A1gGetWord(const std::vector<uint8_t>& abyFile, uint64_t nOffset);
void A1gPutFloat(std::vector<uint8_t>& abyFile, uint64_t nOffset, float fValue);

}  // namespace tools
