/*
 * Files officers in doubly linked bucket lists laid over two fixed node arrays, and counts the
 * officers of one side in a window of navigation cells. Update takes a node out through Unlink,
 * then pushes it in at the front of its bucket. Both count queries go through CountWindow, which
 * walks the filed nodes and tests activity, side and, for QueryWindow, unit kind. A rebuild leaves
 * the buckets empty, so an officer is found again only after Update has filed it.
 */
#include "ai/officer/officer_spatial_hash.h"

#include <cstring>

#include "battle/core/battle_state.h"

COfficerSpatialHash::COfficerSpatialHash() : m_pRecords(nullptr) {
  for (uint32_t i = 0; i < kNodeCount; ++i) m_node[i] = S_NODE{i, nullptr, nullptr};
  for (S_NODE& head : m_bucket) head = S_NODE{kNodeCount, nullptr, nullptr};
  for (uint16_t& wUnit : m_wTrackedUnit) wUnit = kTrackedNone;
  std::memset(m_byUnitCount, 0, sizeof(m_byUnitCount));
  std::memset(m_bySidesNear, 0, sizeof(m_bySidesNear));
}

void COfficerSpatialHash::ResetNodes(const IOfficerHashRecords* pRecords) {
  m_pRecords = pRecords;
  for (uint32_t i = 0; i < kNodeCount; ++i) m_node[i] = S_NODE{i, nullptr, nullptr};
  for (S_NODE& head : m_bucket) head = S_NODE{kNodeCount, nullptr, nullptr};
  std::memset(m_byUnitCount, 0, sizeof(m_byUnitCount));
  // The tracked units name unit records of the battle being left or reloaded.
  for (uint16_t& wUnit : m_wTrackedUnit) wUnit = kTrackedNone;
}

void COfficerSpatialHash::Rebuild(const IOfficerHashRecords* pRecords) {
  ResetNodes(pRecords);
  std::memset(m_bySidesNear, 0, sizeof(m_bySidesNear));
}

void COfficerSpatialHash::RebuildKeepSides(const IOfficerHashRecords* pRecords) { ResetNodes(pRecords); }

void COfficerSpatialHash::Unlink(uint32_t dwOfficer) {
  if (dwOfficer >= kNodeCount) return;
  S_NODE& node = m_node[dwOfficer];
  // For the first node of a list m_pPrev is the bucket head, so this also moves the start of the
  // bucket. A node that is not filed has two null links and passes through unchanged.
  if (node.m_pPrev != nullptr) node.m_pPrev->m_pNext = node.m_pNext;
  if (node.m_pNext != nullptr) node.m_pNext->m_pPrev = node.m_pPrev;
  node.m_pPrev = nullptr;
  node.m_pNext = nullptr;
}

void COfficerSpatialHash::Update(uint32_t dwOfficer) {
  if (dwOfficer >= kNodeCount) return;
  Unlink(dwOfficer);
  S_NODE& node = m_node[dwOfficer];

  S_NAV_CELL_COORDS cell{0, 0};
  if (m_pRecords != nullptr && m_pRecords->IsOfficerActive(dwOfficer)) {
    cell = GetNavCellCoords(m_pRecords->GetOfficerPosition(dwOfficer));
  }
  // Cell (17, 3) gives bucket 3 * 16 + 1 = 49, which cell (1, 3) shares.
  S_NODE& head = m_bucket[GetBucketOfCell(cell.m_dwX, cell.m_dwZ)];
  node.m_pNext = head.m_pNext;
  if (head.m_pNext != nullptr) head.m_pNext->m_pPrev = &node;
  node.m_pPrev = &head;
  head.m_pNext = &node;
}

uint32_t COfficerSpatialHash::CountWindow(int64_t nX0, int64_t nZ0, int64_t nX1, int64_t nZ1, uint32_t dwSide,
                                          bool bKindFilter) const {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return 0;
  uint32_t dwCount = 0;
  WalkWindow(nX0, nZ0, nX1, nZ1, [&](uint32_t dwOfficer) {
    // Bucket 0 also holds inactive officers, and others may have stopped since they were filed, so
    // activity is asked again.
    if (!m_pRecords->IsOfficerActive(dwOfficer)) return;
    if (pState->m_OfficerEntry[dwOfficer].m_dwSide != dwSide) return;
    if (bKindFilter && m_pRecords->IsOfficerCloseCombatKind(dwOfficer)) return;
    ++dwCount;
  });
  return dwCount;
}

uint32_t COfficerSpatialHash::QueryWindow(uint32_t dwCenterX, uint32_t dwCenterZ, uint32_t dwRadius,
                                          uint32_t dwSide) const {
  // Signed 64-bit values let centre 2 with radius 5 start at -3, which WalkWindow clips to 0; an
  // unsigned difference would wrap to a huge start and the window would be empty.
  const int64_t nX = dwCenterX;
  const int64_t nZ = dwCenterZ;
  const int64_t nR = dwRadius;
  return CountWindow(nX - nR, nZ - nR, nX + nR, nZ + nR, dwSide, true);
}

uint32_t COfficerSpatialHash::CountSideOfficersAround(uint32_t dwCellX, uint32_t dwCellZ, uint32_t dwSide) const {
  const int64_t nX = dwCellX;
  const int64_t nZ = dwCellZ;
  return CountWindow(nX - 1, nZ - 1, nX + 1, nZ + 1, dwSide, false);
}

void COfficerSpatialHash::AddTrackedUnit(uint32_t dwUnit) {
  if (dwUnit >= kTrackedNone) return;
  // The whole table is searched before a slot is filled, because DropTrackedUnit can leave a gap
  // ahead of the slot that already holds the unit.
  for (uint16_t wUnit : m_wTrackedUnit) {
    if (wUnit == dwUnit) return;
  }
  for (uint16_t& wUnit : m_wTrackedUnit) {
    if (wUnit == kTrackedNone) {
      wUnit = static_cast<uint16_t>(dwUnit);
      return;
    }
  }
}

void COfficerSpatialHash::ClearUnitCounts() { std::memset(m_byUnitCount, 0, sizeof(m_byUnitCount)); }

void COfficerSpatialHash::AddUnitToCell(S_AREA_CELL_COORDS cell) {
  if (cell.m_dwX >= kAreaGridSize || cell.m_dwZ >= kAreaGridSize) return;
  uint8_t& byCount = m_byUnitCount[AreaCellIndex(cell)];
  // Without the cap a 256th unit would wrap the byte to 0.
  if (byCount < 255) ++byCount;
}

void COfficerSpatialHash::RemoveUnitFromCell(S_AREA_CELL_COORDS cell) {
  if (cell.m_dwX >= kAreaGridSize || cell.m_dwZ >= kAreaGridSize) return;
  uint8_t& byCount = m_byUnitCount[AreaCellIndex(cell)];
  if (byCount > 0) --byCount;
}

uint8_t COfficerSpatialHash::GetUnitCount(S_AREA_CELL_COORDS cell) const {
  if (cell.m_dwX >= kAreaGridSize || cell.m_dwZ >= kAreaGridSize) return 0;
  return m_byUnitCount[AreaCellIndex(cell)];
}
