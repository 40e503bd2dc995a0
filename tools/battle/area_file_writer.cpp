/*
 * Flattens the arrays of area records into five byte sections and hands them to
 * BuildSectionContainerFile. Unused records are written too, since a record is found only by its
 * index times its size.
 */
#include "tools/battle/area_file_writer.h"

#include "tools/battle/param_table_writer.h"

std::vector<uint8_t> CAreaFileWriter::Build() const {
  std::vector<std::vector<uint8_t>> aSections(5);
  for (const S_AREA_FILE_NODE& node : m_Nodes) {
    aSections[0].insert(aSections[0].end(), {node.m_byStatus, node.m_byCellX, node.m_byCellZ, node.m_bySide,
                                             node.m_abyByte[0], node.m_abyByte[1], node.m_abyByte[2]});
  }
  // Links carry no node number: link k of node n starts at byte (n * 8 + k) * 3, so link 1 of node
  // 2 is at 51.
  for (const auto& aLinks : m_Links) {
    for (const S_AREA_FILE_LINK& link : aLinks) {
      aSections[1].insert(aSections[1].end(), {link.m_byNeighbour, link.m_byFlag, link.m_byKind});
    }
  }
  for (const S_AREA_FILE_CELL& cell : m_Cells) {
    aSections[2].insert(aSections[2].end(),
                        {cell.m_byFirstNode, cell.m_byDefaultNode, cell.m_byByte2, cell.m_byFlags, cell.m_bySplit});
  }
  for (const S_AREA_FILE_BASE& base : m_Bases) {
    aSections[3].insert(aSections[3].end(), {base.m_byKind, base.m_byNode, base.m_bySlot});
  }
  aSections[4].assign(m_abyBaseSlotNode.begin(), m_abyBaseSlotNode.end());
  return BuildSectionContainerFile(aSections);
}
