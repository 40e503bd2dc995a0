// The fine picture of where a unit can stand: 384 x 384 navigation cells of 250 units
// with two static obstacle planes from the stage's AI file, an occupancy plane rebuilt
// every frame from the horses and the side plans' troops, and the 96 x 96 map of area
// cells that routes inside a node treat as blocked. The officer spatial hash rides
// along as the last member: the map's per-frame update drives its refresh.
//
// A plane's bit of cell (x, z) is number z * 384 + x, least significant bit first; the
// blocked-area bit of area cell (cx, cz) is number cz * 96 + cx.
#pragma once

#include <cstdint>
#include <span>

#include "ai/officer/officer_spatial_hash.h"
#include "battle/core/area_grid.h"

struct S_HORSE_AI;
struct S_OFFICER_AI;
struct S_TROOP_AI;
struct S_UNIT_AI;

inline constexpr uint32_t kNavPlaneBytes = kNavGridSize * kNavGridSize / 8;  // 18,432
inline constexpr uint32_t kBlockedAreaBytes = kAreaCellCount / 8;           // 1,152

class CNavigationMap {
 public:
  // The two static planes copied, the occupancy plane and the blocked areas cleared,
  // the blocked areas rebuilt.
  void Build(std::span<const uint8_t, kNavPlaneBytes> plane0, std::span<const uint8_t, kNavPlaneBytes> plane1);
  // Every area cell tested again; on stage 7 cells (17, 43) and (17, 44) stay free.
  void BuildBlockedAreas();
  // Sets the area cell's bit when its split is 1-4, more than 10 of its 16 navigation
  // cells are set in plane 1, or 13 or more in plane 0.
  void TestAreaBlocked(uint32_t dwCellX, uint32_t dwCellZ);

  // Rebuilds the occupancy plane: each live horse's cell, a 3 x 3 block around the
  // troop each side plan names, then the hash's tracked units pruned. Horses are the
  // active actor manager's horse list, read through their records (pool index).
  void MarkHorseOccupancy(std::span<const S_HORSE_AI> horses, std::span<const S_TROOP_AI> troops,
                          std::span<const S_UNIT_AI> units);
  // Sets the occupancy bits of the cells (x - r .. x + r, z - r .. z + r) that lie on
  // the grid.
  void MarkCells(int32_t nRadius, int32_t nX, int32_t nZ);
  // The world's frame: unit counts once a second (frame counter divisible by 60),
  // then the side masks of node frame counter mod 128.
  void UpdateOnceASecond(uint32_t dwFrameCounter, std::span<const S_UNIT_AI> units,
                         std::span<const S_OFFICER_AI> officers);

  // Cell tests; x and z are navigation cells, and a cell off the grid is blocked.
  bool IsOccupied(uint32_t dwX, uint32_t dwZ) const;
  bool IsCellBlocked(uint32_t dwX, uint32_t dwZ, uint32_t dwNode) const;
  bool IsCellBlockedForNodes(uint32_t dwX, uint32_t dwZ, uint32_t dwNodeA, uint32_t dwNodeB) const;
  bool IsPositionBlocked(const float (&vPosition)[4], uint32_t dwNode) const;
  bool IsPositionInPlane1(const float (&vPosition)[4]) const;
  bool IsPointAheadInPlane1(const float (&vPosition)[4], float fYaw, float fDistance) const;
  // The blocked-area bit of area cell (cx, cz); blocked off the grid.
  bool IsAreaBlocked(uint32_t dwCellX, uint32_t dwCellZ) const;

  bool TestPlane0(uint32_t dwX, uint32_t dwZ) const { return TestBit(m_byPlane0, dwX, dwZ); }
  bool TestPlane1(uint32_t dwX, uint32_t dwZ) const { return TestBit(m_byPlane1, dwX, dwZ); }

  COfficerSpatialHash& GetHash() { return m_Hash; }
  const COfficerSpatialHash& GetHash() const { return m_Hash; }

  uint8_t m_byPlane0[kNavPlaneBytes];
  uint8_t m_byPlane1[kNavPlaneBytes];
  uint8_t m_byOccupied[kNavPlaneBytes];
  uint8_t m_byBlockedArea[kBlockedAreaBytes];
  COfficerSpatialHash m_Hash;

 private:
  static bool TestBit(const uint8_t (&plane)[kNavPlaneBytes], uint32_t dwX, uint32_t dwZ) {
    const uint32_t dwBit = dwZ * kNavGridSize + dwX;
    return ((plane[dwBit >> 3] >> (dwBit & 7)) & 1u) != 0;
  }
  static bool IsOnGrid(uint32_t dwX, uint32_t dwZ) { return dwX < kNavGridSize && dwZ < kNavGridSize; }
  bool IsCellBlockedFor(uint32_t dwX, uint32_t dwZ, uint32_t dwNodeA, uint32_t dwNodeB) const;
};

// A cell that is not blocked for the node and belongs to it.
bool IsCellFreeInNode(const CNavigationMap& map, uint32_t dwX, uint32_t dwZ, uint32_t dwNode);
bool IsPositionFreeInNode(const CNavigationMap& map, const float (&vPosition)[4], uint32_t dwNode);
