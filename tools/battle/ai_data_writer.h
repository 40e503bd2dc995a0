// Writer of the battle AI's two data files. Both begin with eight little-endian u32:
// words 1, 3, 5 and 7 hold the byte offsets of the sections, the even words their
// sizes (not read by the game). Sections follow the header in order unless a test
// moves their offsets, which is how damaged headers are made.
//
//  - "algo/algdata.bin": the kind table (44 kinds x 8 u16) and the level tables A and
//    B (176 rows of 32 bytes each, row = kind x 4 + level band).
//  - "algo/algNN.bin": navigation planes 0 and 1 (384 x 384 bits, bit z * 384 + x,
//    least significant first), 100 census node bytes (128 unused) and 8 region
//    entries of 32 bytes (a kind byte of 255 ends the list).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

inline constexpr uint32_t kAiParamFileId = 251;
inline constexpr uint32_t kStageAiFileId = 252;  // + stage 0-22
inline constexpr const char* kAiParamFileName = "algo/algdata.bin";
// "algo/alg00.bin" .. "algo/alg22.bin".
std::string StageAiFileName(uint32_t dwStage);

class CAiParamFileWriter {
 public:
  static constexpr uint32_t kKindCount = 44;
  static constexpr uint32_t kBandCount = 4;
  static constexpr uint32_t kRowBytes = 32;
  static constexpr uint32_t kKindTableBytes = kKindCount * 16;                    // 704
  static constexpr uint32_t kLevelTableBytes = kKindCount * kBandCount * kRowBytes;  // 5,632

  // Value i (0-7) of a kind's record in the kind table.
  void SetKindValue(uint32_t dwKind, uint32_t dwIndex, uint16_t wValue);
  // Column c (0-31) of the level row of (set B?, kind, band).
  void SetLevelColumn(bool bSetB, uint32_t dwKind, uint32_t dwBand, uint32_t dwColumn, uint8_t byValue);

  std::vector<uint8_t> Write() const;

  std::array<uint8_t, kKindTableBytes> m_KindTable{};
  std::array<uint8_t, kLevelTableBytes> m_LevelA{};
  std::array<uint8_t, kLevelTableBytes> m_LevelB{};
  // Offsets written in place of the real ones (kind table, set A, set B).
  std::array<std::optional<uint32_t>, 3> m_OffsetOverride{};
};

// One region entry: points in hundreds of units, rectangles of area cells (lowest x,
// lowest z, highest x, highest z), kind 0 gate, 1 passage, 2 region.
struct S_AI_REGION_ENTRY_DESC {
  uint16_t m_wPointA[2];
  uint16_t m_wPointB[2];
  uint8_t m_byRectA[4];
  uint8_t m_byRectB[4];
  uint8_t m_byKind;
};

class CStageAiFileWriter {
 public:
  static constexpr uint32_t kGridSize = 384;
  static constexpr uint32_t kPlaneBytes = kGridSize * kGridSize / 8;  // 18,432
  static constexpr uint32_t kCensusCount = 100;
  static constexpr uint32_t kRegionCount = 8;
  static constexpr uint32_t kRegionBytes = 32;

  CStageAiFileWriter() { m_Census.fill(128); }

  // Sets the bit of navigation cell (x, z) of plane 0 or 1.
  void SetPlaneBit(uint32_t dwPlane, uint32_t dwX, uint32_t dwZ);

  // Entries past the list are written with kind 255; more than 8 throws
  // std::length_error.
  std::vector<uint8_t> Write() const;

  std::vector<uint8_t> m_Plane[2] = {std::vector<uint8_t>(kPlaneBytes, 0), std::vector<uint8_t>(kPlaneBytes, 0)};
  std::array<uint8_t, kCensusCount> m_Census{};
  std::vector<S_AI_REGION_ENTRY_DESC> m_Regions;
  // Offsets written in place of the real ones (plane 0, plane 1, census, regions).
  std::array<std::optional<uint32_t>, 4> m_OffsetOverride{};
};

}  // namespace tools
