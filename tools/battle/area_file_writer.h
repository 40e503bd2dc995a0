// Writer of the area files: a section container of the area nodes, their links, the
// 96 x 96 area grid (record z * 96 + x), the bases' places and the base-slot nodes.
// Every record starts as "nothing here": unused nodes without links, grid cells off
// the battlefield, bases and slots without a node.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct S_AREA_FILE_NODE {
  uint8_t m_byStatus = 6;  // 6 and above: not used
  uint8_t m_byCellX = 0;
  uint8_t m_byCellZ = 0;
  uint8_t m_bySide = 0xff;
  uint8_t m_abyByte[3] = {0xff, 0, 0};
};

struct S_AREA_FILE_LINK {
  uint8_t m_byNeighbour = 128;  // 128: no link
  uint8_t m_byFlag = 0;
  uint8_t m_byKind = 0;
};

struct S_AREA_FILE_CELL {
  uint8_t m_byFirstNode = 128;
  uint8_t m_byDefaultNode = 128;
  uint8_t m_byByte2 = 0;
  uint8_t m_byFlags = 0;
  uint8_t m_bySplit = 6;  // 6: outside the battlefield
};

struct S_AREA_FILE_BASE {
  uint8_t m_byKind = 0;
  uint8_t m_byNode = 128;
  uint8_t m_bySlot = 24;
};

struct CAreaFileWriter {
  std::array<S_AREA_FILE_NODE, 128> m_Nodes;
  std::array<std::array<S_AREA_FILE_LINK, 8>, 128> m_Links;
  std::array<S_AREA_FILE_CELL, 96 * 96> m_Cells;  // cell (x, z) at z * 96 + x, as the file orders them
  std::array<S_AREA_FILE_BASE, 20> m_Bases;
  std::array<uint8_t, 20> m_abyBaseSlotNode;

  CAreaFileWriter() { m_abyBaseSlotNode.fill(128); }

  S_AREA_FILE_CELL& Cell(uint32_t dwX, uint32_t dwZ) { return m_Cells.at(dwZ * 96 + dwX); }

  // The file: five sections in order.
  std::vector<uint8_t> Build() const;
};
