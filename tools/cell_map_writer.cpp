/*
 * Writes a cell map as a header that depends on the layout, followed by the cells in stored order.
 */
#include "tools/cell_map_writer.h"

namespace {
// Keeps only the low 16 bits of v, so 65,537 would be stored as 1.
void PutU16(std::vector<uint8_t>* p, size_t at, uint32_t v) {
  (*p)[at] = static_cast<uint8_t>(v);
  (*p)[at + 1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

std::vector<uint8_t> CCellMapWriter::Write(ECellMapLayout layout) const {
  const size_t header = layout == ECellMapLayout::kGrid ? 4 : layout == ECellMapLayout::kStep ? 16 : 0;
  std::vector<uint8_t> out(header, 0);
  if (layout == ECellMapLayout::kGrid) {
    PutU16(&out, 0, m_dwWidth);
    PutU16(&out, 2, m_dwHeight);
  } else if (layout == ECellMapLayout::kStep) {
    PutU16(&out, 4, m_dwWidth);
    PutU16(&out, 6, m_dwHeight);
  }
  out.insert(out.end(), m_Cells.begin(), m_Cells.end());
  return out;
}
