/*
 * Builds the two AI data files from tables held in memory. The setters check their indices and
 * change one value or bit, and each Write gathers the tables as byte sections for WriteSections,
 * which lays them out behind a common header. The tables are public, so a caller can also fill
 * them directly before Write.
 */
#include "tools/battle/ai_data_writer.h"

#include <cstdio>
#include <stdexcept>

#include "tools/byte_writer.h"

namespace tools {

namespace {

constexpr uint32_t kHeaderBytes = 32;

// The header, then each section; the header's odd words take the offsets.
template <size_t N>
std::vector<uint8_t> WriteSections(const std::array<const std::vector<uint8_t>*, N>& sections,
                                   const std::array<std::optional<uint32_t>, N>& overrides) {
  std::vector<uint8_t> out;
  ByteWriter w(&out);
  // The header is reserved first so that GetSize gives true file offsets. With three sections its
  // last eight bytes stay zero.
  w.WriteZeros(kHeaderBytes);
  for (size_t i = 0; i < N; ++i) {
    const uint32_t dwOffset = static_cast<uint32_t>(w.GetSize());
    w.PutU32At(8 * i, static_cast<uint32_t>(sections[i]->size()));
    // An override changes only the header word; the section itself stays where it is. Without one,
    // the parameter file's sections start at 32, 736 and 6368.
    w.PutU32At(8 * i + 4, overrides[i].value_or(dwOffset));
    w.WriteBytes(*sections[i]);
  }
  return out;
}

}  // namespace

std::string StageAiFileName(uint32_t dwStage) {
  char szName[32];
  std::snprintf(szName, sizeof(szName), "algo/alg%02u.bin", dwStage);
  return szName;
}

void CAiParamFileWriter::SetKindValue(uint32_t dwKind, uint32_t dwIndex, uint16_t wValue) {
  if (dwKind >= kKindCount || dwIndex >= 8) throw std::out_of_range("kind value");
  // A record is eight u16 stored low byte first: kind 2, index 3 goes to bytes 38 and 39.
  const size_t n = dwKind * 16 + dwIndex * 2;
  m_KindTable[n] = static_cast<uint8_t>(wValue);
  m_KindTable[n + 1] = static_cast<uint8_t>(wValue >> 8);
}

void CAiParamFileWriter::SetLevelColumn(bool bSetB, uint32_t dwKind, uint32_t dwBand, uint32_t dwColumn,
                                        uint8_t byValue) {
  if (dwKind >= kKindCount || dwBand >= kBandCount || dwColumn >= kRowBytes) throw std::out_of_range("level column");
  (bSetB ? m_LevelB : m_LevelA)[(dwKind * kBandCount + dwBand) * kRowBytes + dwColumn] = byValue;
}

std::vector<uint8_t> CAiParamFileWriter::Write() const {
  const std::vector<uint8_t> kinds(m_KindTable.begin(), m_KindTable.end());
  const std::vector<uint8_t> setA(m_LevelA.begin(), m_LevelA.end());
  const std::vector<uint8_t> setB(m_LevelB.begin(), m_LevelB.end());
  return WriteSections<3>({&kinds, &setA, &setB}, m_OffsetOverride);
}

void CStageAiFileWriter::SetPlaneBit(uint32_t dwPlane, uint32_t dwX, uint32_t dwZ) {
  if (dwPlane >= 2 || dwX >= kGridSize || dwZ >= kGridSize) throw std::out_of_range("plane bit");
  // Cell x = 10, z = 1 is bit 394, which is bit 2 of byte 49.
  const uint32_t dwBit = dwZ * kGridSize + dwX;
  m_Plane[dwPlane].at(dwBit / 8) |= static_cast<uint8_t>(1u << (dwBit % 8));
}

std::vector<uint8_t> CStageAiFileWriter::Write() const {
  if (m_Regions.size() > kRegionCount) throw std::length_error("more than 8 region entries");
  const std::vector<uint8_t> census(m_Census.begin(), m_Census.end());
  std::vector<uint8_t> regions;
  ByteWriter w(&regions);
  for (uint32_t i = 0; i < kRegionCount; ++i) {
    const size_t nStart = w.GetSize();
    if (i < m_Regions.size()) {
      const S_AI_REGION_ENTRY_DESC& entry = m_Regions[i];
      for (uint16_t wValue : entry.m_wPointA) w.WriteU16(wValue);
      for (uint16_t wValue : entry.m_wPointB) w.WriteU16(wValue);
      w.WriteBytes(entry.m_byRectA, 4);
      w.WriteBytes(entry.m_byRectB, 4);
      w.WriteU8(entry.m_byKind);
    } else {
      // The kind byte sits at offset 16 in used and unused entries alike, behind eight bytes of
      // points and eight of rectangles.
      w.WriteZeros(16);
      w.WriteU8(255);
    }
    // Fills the entry from byte 17 to its full 32 bytes, so that entry i starts at i * 32.
    w.WriteZeros(nStart + kRegionBytes - w.GetSize());
  }
  return WriteSections<4>({&m_Plane[0], &m_Plane[1], &census, &regions}, m_OffsetOverride);
}

}  // namespace tools
