// Writer of the stage's cell maps: a grid of one byte per 250-unit cell in one of
// three layouts: a 4-byte header (u16 width, u16 height) for the no-entry, area and
// slope maps; no header for the cell-flag maps (the no-entry map's size); a 16-byte
// header with u16 width at 4 and u16 height at 6 for the step maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ECellMapLayout { kGrid, kFlags, kStep };

struct CCellMapWriter {
  CCellMapWriter(uint32_t dwWidth, uint32_t dwHeight, uint8_t byFill = 0)
      : m_dwWidth(dwWidth), m_dwHeight(dwHeight), m_Cells(static_cast<size_t>(dwWidth) * dwHeight, byFill) {}

  void Set(uint32_t dwColumn, uint32_t dwRow, uint8_t byValue) { m_Cells.at(static_cast<size_t>(dwRow) * m_dwWidth + dwColumn) = byValue; }
  // Sets flag bit dwBit of a cell (the other bits kept).
  void SetBit(uint32_t dwColumn, uint32_t dwRow, uint32_t dwBit) {
    m_Cells.at(static_cast<size_t>(dwRow) * m_dwWidth + dwColumn) |= static_cast<uint8_t>(1u << dwBit);
  }
  // A step byte: the normal ground kind in the low nibble, the other in the high one.
  static uint8_t StepByte(uint32_t dwLow, uint32_t dwHigh) { return static_cast<uint8_t>((dwLow & 15u) | ((dwHigh & 15u) << 4)); }

  std::vector<uint8_t> Write(ECellMapLayout layout) const;

  uint32_t m_dwWidth;
  uint32_t m_dwHeight;
  std::vector<uint8_t> m_Cells;  // row 0 first
};
