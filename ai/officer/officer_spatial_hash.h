// The officer spatial hash: finds the officers near a point without scanning all 150
// action records. Each officer's node is filed in one of 256 buckets by its
// navigation cell (250-unit cells) folded modulo 16 in x and z. Officers are re-filed
// only every few frames, so a bucket may hold an officer that has walked on: every
// walk re-checks the cell of each node it meets.
//
// The hash also stores three small tables that the battle world refreshes: the number
// of units in each area cell, the sides present near each area node and up to 16
// tracked units.
//
// No allocation after construction; a re-file is O(1).
#pragma once

#include <cstdint>

#include "battle/core/area_grid.h"
#include "battle/records/battle_limits.h"

// What the hash reads of officer i's action record. The battle world implements it
// over its action records; the hash asks afresh on every walk.
class IOfficerHashRecords {
 public:
  // Position x, y, z, w of the officer (kept within 0..95999 by its owner).
  virtual auto GetOfficerPosition(uint32_t dwOfficer) const -> const float (&)[4] = 0;
  // The record runs (its active bit).
  virtual bool IsOfficerActive(uint32_t dwOfficer) const = 0;
  // The officer's unit kind is a close-combat kind (6..21 or 27).
  virtual bool IsOfficerCloseCombatKind(uint32_t dwOfficer) const = 0;

 protected:
  ~IOfficerHashRecords() = default;
};

class COfficerSpatialHash {
 public:
  static constexpr uint32_t kNodeCount = kOfficerEntryCount;  // 150
  static constexpr uint32_t kBucketCount = 256;
  static constexpr uint32_t kTrackedCount = 16;
  static constexpr uint16_t kTrackedNone = kUnitCount;  // 300
  static constexpr uint32_t kSideCountMax = 3;  // sides 0..2 have a bit

  // A node of a bucket list; a bucket head uses only its next pointer.
  struct S_NODE {
    uint32_t m_dwOfficer;  // 150 = none (bucket heads)
    S_NODE* m_pPrev;
    S_NODE* m_pNext;
  };

  COfficerSpatialHash();
  ~COfficerSpatialHash() = default;
  COfficerSpatialHash(const COfficerSpatialHash&) = delete;
  COfficerSpatialHash& operator=(const COfficerSpatialHash&) = delete;

  // Points node i at officer i of the records with both links null, empties every
  // bucket, the unit counts, the side masks and the tracked units. Null records
  // leave every officer unreadable: walks count nothing and re-files go to (0, 0).
  void Rebuild(const IOfficerHashRecords* pRecords);
  // As Rebuild, but the side masks stay as they are.
  void RebuildKeepSides(const IOfficerHashRecords* pRecords);
  // Re-files one officer: out of its bucket, then to the front of the bucket of its
  // navigation cell, or of cell (0, 0) while inactive. Ids of 150 and above are ignored.
  void Update(uint32_t dwOfficer);
  // Takes an officer out of its bucket (its neighbours joined, its links cleared), for an
  // officer leaving the field. Ids of 150 and above are ignored.
  void Unlink(uint32_t dwOfficer);

  // The bucket of navigation cell (x, z): (z mod 16) * 16 + (x mod 16).
  static uint32_t GetBucketOfCell(uint32_t dwCellX, uint32_t dwCellZ) {
    return (dwCellZ % 16) * 16 + (dwCellX % 16);
  }
  // Calls fn(officer id) for every officer filed in the window's cells whose position
  // lies in that very cell, row by row (z), each row by increasing x, at most 150
  // nodes per bucket. The window is clipped to 0..383; an empty window walks nothing.
  template <class Fn>
  void WalkWindow(int64_t nX0, int64_t nZ0, int64_t nX1, int64_t nZ1, Fn&& fn) const;

  // Active officers of the side, not of a close-combat kind, in the cells
  // centre ± radius in both directions (clipped to 0..383).
  uint32_t QueryWindow(uint32_t dwCenterX, uint32_t dwCenterZ, uint32_t dwRadius, uint32_t dwSide) const;
  // Active officers of the side, of any kind, in the 3 x 3 cells around (x, z).
  uint32_t CountSideOfficersAround(uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwSide) const;

  // Tracked units: the unit goes into the first empty slot unless it is there already,
  // no slot is empty, or it is no unit index (300 and above).
  void AddTrackedUnit(uint32_t dwUnit);
  uint16_t GetTrackedUnit(uint32_t dwSlot) const { return dwSlot < kTrackedCount ? m_wTrackedUnit[dwSlot] : kTrackedNone; }
  void DropTrackedUnit(uint32_t dwSlot) {
    if (dwSlot < kTrackedCount) m_wTrackedUnit[dwSlot] = kTrackedNone;
  }
  // Puts a unit (300 and above: free) into one slot, as an interim save holds it.
  void SetTrackedUnit(uint32_t dwSlot, uint32_t dwUnit) {
    if (dwSlot < kTrackedCount) m_wTrackedUnit[dwSlot] = static_cast<uint16_t>(dwUnit < kTrackedNone ? dwUnit : kTrackedNone);
  }

  // Units per area cell, saturating at 255.
  void ClearUnitCounts();
  void AddUnitToCell(S_AREA_CELL_COORDS cell);
  // One unit fewer in the cell, not below 0.
  void RemoveUnitFromCell(S_AREA_CELL_COORDS cell);
  uint8_t GetUnitCount(S_AREA_CELL_COORDS cell) const;

  // Sides near each area node: bit s for side s. Sides of 3 and above and nodes of
  // 128 and above change nothing.
  void ClearSidesNear(uint32_t dwNode) {
    if (dwNode < kAreaNodeCount) m_bySidesNear[dwNode] = 0;
  }
  void MarkSideNear(uint32_t dwNode, uint32_t dwSide) {
    if (dwNode < kAreaNodeCount && dwSide < kSideCountMax) m_bySidesNear[dwNode] |= static_cast<uint8_t>(1u << dwSide);
  }
  uint8_t GetSidesNear(uint32_t dwNode) const { return dwNode < kAreaNodeCount ? m_bySidesNear[dwNode] : 0; }

  const S_NODE& GetNode(uint32_t dwOfficer) const { return m_node[dwOfficer]; }
  const S_NODE& GetBucketHead(uint32_t dwBucket) const { return m_bucket[dwBucket]; }
  const IOfficerHashRecords* GetRecords() const { return m_pRecords; }

 private:
  void ResetNodes(const IOfficerHashRecords* pRecords);
  uint32_t CountWindow(int64_t nX0, int64_t nZ0, int64_t nX1, int64_t nZ1, uint32_t dwSide, bool bKindFilter) const;

  S_NODE m_node[kNodeCount];
  S_NODE m_bucket[kBucketCount];
  uint16_t m_wTrackedUnit[kTrackedCount];
  uint8_t m_byUnitCount[kAreaCellCount];  // cell (x, z) at x * 96 + z
  uint8_t m_bySidesNear[kAreaNodeCount];
  const IOfficerHashRecords* m_pRecords;
};

template <class Fn>
void COfficerSpatialHash::WalkWindow(int64_t nX0, int64_t nZ0, int64_t nX1, int64_t nZ1, Fn&& fn) const {
  if (m_pRecords == nullptr) return;
  constexpr int64_t nLast = kNavGridSize - 1;
  nX0 = nX0 < 0 ? 0 : nX0;
  nZ0 = nZ0 < 0 ? 0 : nZ0;
  nX1 = nX1 > nLast ? nLast : nX1;
  nZ1 = nZ1 > nLast ? nLast : nZ1;
  for (int64_t nZ = nZ0; nZ <= nZ1; ++nZ) {
    for (int64_t nX = nX0; nX <= nX1; ++nX) {
      const uint32_t dwX = static_cast<uint32_t>(nX);
      const uint32_t dwZ = static_cast<uint32_t>(nZ);
      const S_NODE* pNode = m_bucket[GetBucketOfCell(dwX, dwZ)].m_pNext;
      for (uint32_t dwSeen = 0; pNode != nullptr && dwSeen < kNodeCount; ++dwSeen, pNode = pNode->m_pNext) {
        const S_NAV_CELL_COORDS cell = GetNavCellCoords(m_pRecords->GetOfficerPosition(pNode->m_dwOfficer));
        if (cell.m_dwX == dwX && cell.m_dwZ == dwZ) fn(pNode->m_dwOfficer);
      }
    }
  }
}
