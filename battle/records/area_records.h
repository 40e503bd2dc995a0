// The records of the battlefield's division into areas: the area nodes (the route
// graph), the cells of the 96 x 96 area grid, the base slots and the sides' area
// lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "battle/records/battle_limits.h"
#include "battle/records/index_list.h"

// One link of an area node.
struct S_AREA_LINK {
  uint8_t m_byNeighbour;  // 128 = empty slot
  uint8_t m_byFlag;
  uint8_t m_byKind;
};

// One area of the battlefield, a node of the route graph.
struct S_AREA_NODE {
  static constexpr uint32_t kLinkCount = 8;
  static constexpr uint32_t kRouteRowCount = 4;
  static constexpr int32_t kStatusUnused = 6;  // 0 to 5: in use

  S_AREA_NODE();

  float m_vPos[4];  // centre of the node's cell
  S_AREA_LINK m_Link[kLinkCount];
  uint8_t m_byOwner;       // side holding the area now; 3 = none
  uint8_t m_byHold;        // 0 to 100
  uint8_t m_byBase;        // base the ownership follows; 20 = none
  uint8_t m_byLinkedNode;  // node whose hold value caps this one; 128 = none
  // Cell numbers z * 96 + x of the cells whose first or default part is this node;
  // storage from the block's area cell pool.
  S_INDEX_LIST16 m_Cells;
  int32_t m_nStatus;
  // Route distances and hops to every node, indexed by target node.
  uint16_t m_wRoute[kRouteRowCount][kAreaNodeCount];
  uint8_t m_bySide;       // owning side from the area file; 0xff = none
  uint8_t m_byBaseIndex;  // the base whose node this is; 20 = none
  uint8_t m_byBaseSlot;   // the base slot whose node this is; 24 = none
  uint8_t m_byFileByte[3];  // bytes 4 to 6 of the node's area-file record
  uint8_t m_bySideByte[3];
};

// One cell of the area grid (cell (x, z) is number x * 96 + z). A cell names two
// areas: its first part's node and the node of the rest; the split kind says which
// positions lie in the first part. This is the record the area file fills, six bytes.
struct S_AREA_CELL {
  static constexpr uint8_t kSplitOutside = 6;  // and above: no part of the battlefield

  uint8_t m_byFirstNode = static_cast<uint8_t>(kAreaNodeCount);
  uint8_t m_byDefaultNode = static_cast<uint8_t>(kAreaNodeCount);
  uint8_t m_byFileByte = 0;
  uint8_t m_byFlags = 0;
  uint8_t m_bySplit = kSplitOutside;
  uint8_t m_byBaseSlot = static_cast<uint8_t>(kBaseSlotCount);  // filled at set-up
};
static_assert(sizeof(S_AREA_CELL) == 6);
static_assert(offsetof(S_AREA_CELL, m_bySplit) == 4);
static_assert(offsetof(S_AREA_CELL, m_byBaseSlot) == 5);
static_assert(std::is_trivially_copyable_v<S_AREA_CELL>);

// One of the 24 base slots: an area node and the base on it, filled at set-up.
struct S_BASE_SLOT {
  uint8_t m_byNode = static_cast<uint8_t>(kAreaNodeCount);
  uint8_t m_byBase = static_cast<uint8_t>(kBaseCount);
};
static_assert(sizeof(S_BASE_SLOT) == 2);

// Per side: whether it holds any used area, the area flags the event script sets and
// the list of its area nodes (storage from the block's side node pool).
struct S_SIDE_EXTRA {
  uint8_t m_bHasAreas = 0;
  uint8_t m_byAreaFlags = 0;  // bits 0 to 2
  S_INDEX_LIST8 m_Nodes;
};
