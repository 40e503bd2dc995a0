/*
 * Turns the cell grid into file bytes: a header whose size and field positions depend on the
 * layout, then the cells unchanged.
 */
#include "tools/stage/cell_map_writer.h"

#include "tools/byte_writer.h"

std::vector<uint8_t> CCellMapWriter::Write(ECellMapLayout layout) const {
  // kFlags gets a header of length 0, so neither branch below runs and the cells start at byte 0.
  const size_t header = layout == ECellMapLayout::kGrid ? 4 : layout == ECellMapLayout::kStep ? 16 : 0;
  std::vector<uint8_t> out(header, 0);
  tools::ByteWriter w(&out);
  if (layout == ECellMapLayout::kGrid) {
    w.PutU16At(0, static_cast<uint16_t>(m_dwWidth));
    w.PutU16At(2, static_cast<uint16_t>(m_dwHeight));
  } else if (layout == ECellMapLayout::kStep) {
    w.PutU16At(4, static_cast<uint16_t>(m_dwWidth));
    w.PutU16At(6, static_cast<uint16_t>(m_dwHeight));
  }
  out.insert(out.end(), m_Cells.begin(), m_Cells.end());
  return out;
}
