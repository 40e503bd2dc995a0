/*
 * Holds a stage's cell maps in slots and answers point, cell and sweep questions from them. Load
 * fills the slots through the installed loader and finishes with Check. A query then picks its map
 * with Grid, which follows g_StageWaterLevel at every call, turns coordinates into cell indices
 * and reads one byte per cell. No-entry and slope bytes share one code, which IsCellCodeBlocked
 * applies to points, and DiagonalTest and CellWalls to moving bodies. Queries do not test for an
 * absent map, so they need a set that Check has accepted and that Release has not yet dropped.
 */
#include "stage/collision/cell_maps.h"

#include <cstdio>

#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/byte_reader.h"
#include "platform/os.h"
#include "stage/collision/coll_math.h"
#include "stage/collision/coll_sweep.h"

using zeb2::ByteReader;

S_STAGE_WATER_LEVEL g_StageWaterLevel{};
CCellMaps* g_pCellMaps = nullptr;

namespace {
// Archive files of the maps: stage s's normal maps, and the variants of stages 2, 12.
constexpr uint32_t kNoEnterFile = 641;
constexpr uint32_t kAreaFile = 687;
constexpr uint32_t kSlopeFile = 735;
constexpr uint32_t kFlagsFile = 710;
constexpr uint32_t kStepFile = 760;
constexpr uint32_t kStageCount = 23;
constexpr uint32_t kWaterMode = 2;  // high water

uint8_t* ArchiveLoad(uint32_t dwId, size_t* pdwSize) {
  *pdwSize = GetLinkDataFileSize(dwId);
  return LoadLinkDataFile(dwId, nullptr, 0, 0);
}
// Buffers from LoadLinkDataFile are returned to the game heap, so this must stay paired with
// ArchiveLoad.
void ArchiveFree(uint8_t* pby) { GetGameHeap().Free(pby); }

uint8_t* (*g_pfnLoad)(uint32_t, size_t*) = ArchiveLoad;
void (*g_pfnFree)(uint8_t*) = ArchiveFree;

// Indexed by ESlot, so the names must keep the order of that enum.
const char* const kSlotNames[CCellMaps::kSlotCount] = {"no-entry", "area", "slope", "high-water slope",
                                                         "cell-flag", "high-water cell-flag", "step", "high-water step"};

// Bytes to skip before the first cell. The cell-flag maps begin with their cells, which is why
// their width and height have to come from another map.
uint32_t HeaderOf(uint32_t dwSlot) {
  switch (dwSlot) {
    case CCellMaps::kFlags:
    case CCellMaps::kFlagsHigh:
      return 0;
    case CCellMaps::kStep:
    case CCellMaps::kStepHigh:
      return CCellMaps::kStepHeader;
    default:
      return CCellMaps::kGridHeader;
  }
}

// The normal map a slot is indexed with: the variants use their normal map's width,
// the cell-flag maps the no-entry map's.
uint32_t IndexedWith(uint32_t dwSlot) {
  switch (dwSlot) {
    case CCellMaps::kSlopeHigh:
      return CCellMaps::kSlope;
    case CCellMaps::kFlags:
    case CCellMaps::kFlagsHigh:
      return CCellMaps::kNoEnter;
    case CCellMaps::kStepHigh:
      return CCellMaps::kStep;
    default:
      return dwSlot;
  }
}

// The slots that may stay empty: Check accepts their absence and Grid then falls back to the
// normal map.
bool IsVariant(uint32_t dwSlot) {
  return dwSlot == CCellMaps::kSlopeHigh || dwSlot == CCellMaps::kFlagsHigh || dwSlot == CCellMaps::kStepHigh;
}

void Report(uint32_t dwSlot, const char* pszWhy) {
  char szText[160];
  std::snprintf(szText, sizeof(szText), "cell maps: the %s map %s\n", kSlotNames[dwSlot], pszWhy);
  plat::OutputDebugStringA(szText);
}

constexpr uint8_t kBit5 = 5;
}  // namespace

// The product is formed in double and range-checked before the cast, because converting a NaN or
// an oversized value to an integer is undefined; such input keeps 0xFFFFFFFF and is clamped to the
// last cell. For example, 620 gives 2.48 and cell 2, while -300 gives -1.2, truncated to -1, which
// wraps and also ends in the last cell. dwCount must not be 0, or the clamp limit itself wraps.
uint32_t CellMapIndex(float fCoordinate, uint32_t dwCount) {
  const double d = static_cast<double>(fCoordinate) * static_cast<double>(0.004f);
  uint32_t dwIndex = 0xFFFFFFFFu;
  if (d > -9.0e18 && d < 9.0e18) dwIndex = static_cast<uint32_t>(static_cast<int64_t>(d));
  return dwIndex > dwCount - 1 ? dwCount - 1 : dwIndex;
}

// Codes 2 and 3 split the cell along lx = lz, codes 4 and 5 along lx + lz = 250. At offset (200,
// 100) the difference is 100, so code 3 blocks and code 2 does not; the sum passes 250 by 50, so
// code 5 blocks and code 4 does not. A point exactly on the diagonal belongs to code 2 or code 5.
// Code 0 and codes above 5 block nothing.
bool IsCellCodeBlocked(uint8_t byCode, float fX, float fZ, uint32_t dwColumn, uint32_t dwRow) {
  const float x0 = CCellMaps::kCellSize * static_cast<float>(dwColumn);
  const float z0 = CCellMaps::kCellSize * static_cast<float>(dwRow);
  const float lx = fX - x0;
  const float lz = fZ - z0;
  switch (byCode) {
    case 1:
      return true;
    case 2:
    case 3:
      return (static_cast<double>(lx) - lz > 0.0) ? byCode == 3 : byCode == 2;
    case 4:
    case 5: {
      const float fFar = fZ - (z0 + CCellMaps::kCellSize);
      return (static_cast<double>(lx) + fFar < 0.0) ? byCode == 4 : byCode == 5;
    }
    default:
      return false;
  }
}

// In each family the 23 normal files are followed directly by the variants of stages 2 and 12: the
// slope maps take 735 to 757, then 758 for stage 2 and 759 for stage 12.
uint32_t CCellMaps::FileId(uint32_t dwSlot, uint32_t dwStage) {
  if (dwStage >= kStageCount) return 0;
  const bool bVariants = dwStage == 2 || dwStage == 12;
  const uint32_t dwVariant = dwStage == 2 ? 0 : 1;
  switch (dwSlot) {
    case kNoEnter: return kNoEnterFile + dwStage;
    case kArea: return kAreaFile + dwStage;
    case kSlope: return kSlopeFile + dwStage;
    case kSlopeHigh: return bVariants ? 758 + dwVariant : 0;
    case kFlags: return kFlagsFile + dwStage;
    case kFlagsHigh: return bVariants ? 733 + dwVariant : 0;
    case kStep: return kStepFile + dwStage;
    case kStepHigh: return bVariants ? 783 + dwVariant : 0;
    default: return 0;
  }
}

// A null argument restores the archive's function for that half of the pair. Release and SetImage
// free with whatever function is installed at that moment, so the pair must not change while
// loaded maps are held.
void CCellMaps::SetLoader(uint8_t* (*pfnLoad)(uint32_t, size_t*), void (*pfnFree)(uint8_t*)) {
  g_pfnLoad = pfnLoad != nullptr ? pfnLoad : ArchiveLoad;
  g_pfnFree = pfnFree != nullptr ? pfnFree : ArchiveFree;
}

// Slots are overwritten without freeing their former contents, so Release has to come before a
// second Load.
bool CCellMaps::Load(uint32_t dwStage) {
  if (dwStage >= kStageCount) return false;
  static constexpr uint32_t kOrder[] = {kNoEnter, kArea, kFlags, kSlope, kStep, kFlagsHigh, kSlopeHigh, kStepHigh};
  // The five normal maps come first in kOrder, so the count alone decides whether the three
  // variants are read.
  const uint32_t dwCount = (dwStage == 2 || dwStage == 12) ? 8 : 5;
  for (uint32_t i = 0; i < dwCount; ++i) {
    const uint32_t dwSlot = kOrder[i];
    size_t dwSize = 0;
    uint8_t* pby = g_pfnLoad(FileId(dwSlot, dwStage), &dwSize);
    if (pby == nullptr) {
      Report(dwSlot, "did not load");
      return false;
    }
    // Each slot is recorded as soon as its file arrives, so that after a later failure Release
    // still finds and frees it.
    m_apbyMap[dwSlot] = pby;
    m_adwSize[dwSlot] = dwSize;
    m_abOwned[dwSlot] = true;
  }
  return Check();
}

// Images handed in by SetImage are dropped without being freed. Every slot ends empty, so a second
// call does nothing.
void CCellMaps::Release() {
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    if (m_apbyMap[i] != nullptr && m_abOwned[i]) g_pfnFree(const_cast<uint8_t*>(m_apbyMap[i]));
    m_apbyMap[i] = nullptr;
    m_adwSize[i] = 0;
    m_abOwned[i] = false;
  }
}

// A loaded map in the slot is freed first. Null data empties the slot with size 0, which Check
// accepts for a variant only.
void CCellMaps::SetImage(uint32_t dwSlot, const uint8_t* pbyData, size_t dwSize) {
  if (dwSlot >= kSlotCount) return;
  if (m_apbyMap[dwSlot] != nullptr && m_abOwned[dwSlot]) g_pfnFree(const_cast<uint8_t*>(m_apbyMap[dwSlot]));
  m_apbyMap[dwSlot] = pbyData;
  m_adwSize[dwSlot] = pbyData != nullptr ? dwSize : 0;
  m_abOwned[dwSlot] = false;
}

// Read from the header of the map the slot is indexed with, at offset 4 for the step maps and 0
// for the others. An absent base map gives 0, which Check refuses.
uint32_t CCellMaps::Width(uint32_t dwSlot) const {
  const uint32_t dwBase = IndexedWith(dwSlot);
  const uint8_t* pby = m_apbyMap[dwBase];
  if (pby == nullptr) return 0;
  return ByteReader(pby, m_adwSize[dwBase]).ReadU16At(dwBase == kStep ? 4 : 0);
}

uint32_t CCellMaps::Height(uint32_t dwSlot) const {
  const uint32_t dwBase = IndexedWith(dwSlot);
  const uint8_t* pby = m_apbyMap[dwBase];
  if (pby == nullptr) return 0;
  return ByteReader(pby, m_adwSize[dwBase]).ReadU16At(dwBase == kStep ? 6 : 2);
}

// A longer file passes, a shorter one does not. For a grid of 100 by 80 cells, the no-entry, area
// and slope maps need 8004 bytes, a cell-flag map 8000 and a step map 8016.
bool CCellMaps::Check() const {
  for (uint32_t dwSlot = 0; dwSlot < kSlotCount; ++dwSlot) {
    if (m_apbyMap[dwSlot] == nullptr) {
      if (IsVariant(dwSlot)) continue;
      Report(dwSlot, "is missing");
      return false;
    }
    const uint32_t dwBase = IndexedWith(dwSlot);
    const uint32_t dwHeader = dwBase == kStep ? kStepHeader : kGridHeader;
    // The base map's header must be known to exist before Width and Height read it.
    if (m_apbyMap[dwBase] == nullptr || m_adwSize[dwBase] < dwHeader) {
      Report(dwSlot, "has no header to read its size from");
      return false;
    }
    const uint64_t qwCells = static_cast<uint64_t>(Width(dwSlot)) * Height(dwSlot);
    if (qwCells == 0) {
      Report(dwSlot, "has a width or height of 0");
      return false;
    }
    if (m_adwSize[dwSlot] < HeaderOf(dwSlot) + qwCells) {
      Report(dwSlot, "is shorter than its width times its height");
      return false;
    }
  }
  return true;
}

bool CCellMaps::IsHighWater() const {
  return g_StageWaterLevel.m_bWaterLevel != 0 && g_StageWaterLevel.m_nWaterMode == static_cast<int32_t>(kWaterMode);
}

// The water level is looked at on each call, so a change takes effect with the next query without
// reloading. The area and no-entry maps have no variant and are read as they are.
CCellMaps::SGrid CCellMaps::Grid(uint32_t dwSlot) const {
  uint32_t dwRead = dwSlot;
  if (IsHighWater()) {
    const uint32_t dwVariant = dwSlot == kSlope ? kSlopeHigh : dwSlot == kFlags ? kFlagsHigh : dwSlot == kStep ? kStepHigh : dwSlot;
    if (m_apbyMap[dwVariant] != nullptr) dwRead = dwVariant;
  }
  return SGrid{m_apbyMap[dwRead] + HeaderOf(dwRead), Width(dwRead), Height(dwRead)};
}

// Both indices are clamped, so a position off the battlefield reads a border cell instead of
// running past the map.
uint8_t CCellMaps::Cell(const SGrid& grid, const S_VECTOR4& vPosition) const {
  const uint32_t c = CellMapIndex(vPosition.x, grid.dwWidth);
  const uint32_t r = CellMapIndex(vPosition.z, grid.dwHeight);
  ++m_qwCellReads;
  return grid.pbyCells[static_cast<size_t>(r) * grid.dwWidth + c];
}

bool CCellMaps::IsNoEnterBlocked(const S_VECTOR4& v) const {
  const SGrid grid = Grid(kNoEnter);
  const uint8_t byCode = Cell(grid, v);
  // The indices are worked out again because the code is judged by the offset from the corner of
  // that same clamped cell.
  return IsCellCodeBlocked(byCode, v.x, v.z, CellMapIndex(v.x, grid.dwWidth), CellMapIndex(v.z, grid.dwHeight));
}

// Any nonzero byte counts as not clear; the value itself is not interpreted.
bool CCellMaps::IsSoukaCellClear(const S_VECTOR4& v) const { return Cell(Grid(kArea), v) == 0; }

bool CCellMaps::IsSteepSlope(const S_VECTOR4& v) const {
  const SGrid grid = Grid(kSlope);
  const uint8_t byCode = Cell(grid, v);
  return IsCellCodeBlocked(byCode, v.x, v.z, CellMapIndex(v.x, grid.dwWidth), CellMapIndex(v.z, grid.dwHeight));
}

// Bits from 8 up are answered false without reading a cell.
bool CCellMaps::TestCellFlag(uint32_t dwBit, const S_VECTOR4& v) const {
  return dwBit < 8 && ((Cell(Grid(kFlags), v) >> dwBit) & 1u) != 0;
}

bool CCellMaps::TestCellFlagAtEitherEnd(const S_VECTOR4& vA, const S_VECTOR4& vB, uint32_t dwBit) const {
  if (dwBit >= 8) return false;
  const SGrid grid = Grid(kFlags);
  const uint32_t ca = CellMapIndex(vA.x, grid.dwWidth), ra = CellMapIndex(vA.z, grid.dwHeight);
  const uint32_t cb = CellMapIndex(vB.x, grid.dwWidth), rb = CellMapIndex(vB.z, grid.dwHeight);
  ++m_qwCellReads;
  // A set bit at the first end settles the answer, so the second cell is not read.
  if (((grid.pbyCells[static_cast<size_t>(ra) * grid.dwWidth + ca] >> dwBit) & 1u) != 0) return true;
  if (ca == cb && ra == rb) return false;
  ++m_qwCellReads;
  return ((grid.pbyCells[static_cast<size_t>(rb) * grid.dwWidth + cb] >> dwBit) & 1u) != 0;
}

bool CCellMaps::TestCellFlagAtBothEnds(const S_VECTOR4& vA, const S_VECTOR4& vB) const {
  const SGrid grid = Grid(kFlags);
  const uint32_t ca = CellMapIndex(vA.x, grid.dwWidth), ra = CellMapIndex(vA.z, grid.dwHeight);
  const uint32_t cb = CellMapIndex(vB.x, grid.dwWidth), rb = CellMapIndex(vB.z, grid.dwHeight);
  ++m_qwCellReads;
  if (((grid.pbyCells[static_cast<size_t>(ra) * grid.dwWidth + ca] >> kBit5) & 1u) == 0) return false;
  // With both ends in one cell, the bit just found set answers for both.
  if (ca == cb && ra == rb) return true;
  ++m_qwCellReads;
  return ((grid.pbyCells[static_cast<size_t>(rb) * grid.dwWidth + cb] >> kBit5) & 1u) != 0;
}

// A negative index converted to unsigned becomes very large and so lands in the last column or
// row.
bool CCellMaps::TestCellFlagAtCell(uint32_t dwColumn, uint32_t dwRow, uint32_t dwBit) const {
  if (dwBit >= 8) return false;
  const SGrid grid = Grid(kFlags);
  const uint32_t c = dwColumn > grid.dwWidth - 1 ? grid.dwWidth - 1 : dwColumn;
  const uint32_t r = dwRow > grid.dwHeight - 1 ? grid.dwHeight - 1 : dwRow;
  ++m_qwCellReads;
  return ((grid.pbyCells[static_cast<size_t>(r) * grid.dwWidth + c] >> dwBit) & 1u) != 0;
}

// A cell byte of 0x53 gives 5 for the high nibble and 3 for the low one.
bool CCellMaps::GetStepValue(const S_VECTOR4& v, bool bHighNibble, uint32_t* pdwValue) const {
  const uint8_t by = Cell(Grid(kStep), v);
  *pdwValue = bHighNibble ? (by >> 4) & 0x0Fu : by & 0x0Fu;
  return true;
}

// The row comes first here, unlike in the other cell functions. Indices are refused instead of
// clamped, so a sweep beyond the border meets no slope.
uint8_t CCellMaps::GetSlopeCellValue(uint32_t dwRow, uint32_t dwColumn) const {
  const SGrid grid = Grid(kSlope);
  if (dwRow >= grid.dwHeight || dwColumn >= grid.dwWidth) return 0;
  ++m_qwCellReads;
  return grid.pbyCells[static_cast<size_t>(dwRow) * grid.dwWidth + dwColumn];
}

// Only the diagonal can be struck from inside the cell, so code 1 gives no contact here. The sweep
// is tried when the body starts on the open half and some part of its motion leads toward the
// blocked half. With code 2 and offset (200, 50) the difference is 150, so the start is open; a dx
// of -10 is tested, while dx 10 with dz -10 is not.
bool CCellMaps::DiagonalTest(uint32_t dwColumn, uint32_t dwRow, uint8_t byCode, S_COLL_SWEEP* pBody) const {
  const float x0 = kCellSize * static_cast<float>(dwColumn);
  const float z0 = kCellSize * static_cast<float>(dwRow);
  const float lx = pBody->vStart.x - x0;
  const float lz = pBody->vStart.z - z0;
  const float dx = pBody->vDisplacement.x;
  const float dz = pBody->vDisplacement.z;
  const float y = pBody->vStart.y;
  const S_COLL_BOX box{S_VECTOR4{x0, y, z0, 0.0f}, S_VECTOR4{x0 + kCellSize, y, z0 + kCellSize, 0.0f}};
  S_COLL_EDGE scratch{};
  const double dDiff = static_cast<double>(lx) - lz;
  const double dSum = static_cast<double>(lx) + lz - kCellSize;
  switch (byCode) {
    case 2:
      return dDiff > 0.0 && (dx < 0.0f || dz > 0.0f) && SweepVsDiagonalPXNZ(pBody, box, &scratch);
    case 3:
      return dDiff <= 0.0 && (dx > 0.0f || dz < 0.0f) && SweepVsDiagonalNXPZ(pBody, box, &scratch);
    case 4:
      return dSum >= 0.0 && (dx < 0.0f || dz < 0.0f) && SweepVsDiagonalPXPZ(pBody, box, &scratch);
    case 5:
      return dSum < 0.0 && (dx > 0.0f || dz > 0.0f) && SweepVsDiagonalNXNZ(pBody, box, &scratch);
    default:
      return false;
  }
}

// The no-entry code is tried first and the slope code only if that gave no contact, so at most one
// of the two maps moves the sweep to a hit.
bool CCellMaps::TestBodyInOwnCell(uint32_t dwColumn, uint32_t dwRow, S_COLL_SWEEP* pBody, bool bWithSlope) const {
  const SGrid grid = Grid(kNoEnter);
  if (dwColumn >= grid.dwWidth || dwRow >= grid.dwHeight) return false;
  ++m_qwCellReads;
  const uint8_t byCode = grid.pbyCells[static_cast<size_t>(dwRow) * grid.dwWidth + dwColumn];
  if (byCode != 0 && DiagonalTest(dwColumn, dwRow, byCode, pBody)) return true;
  if (!bWithSlope) return false;
  const uint8_t bySlope = GetSlopeCellValue(dwRow, dwColumn);
  return bySlope != 0 && DiagonalTest(dwColumn, dwRow, bySlope, pBody);
}

// Codes 2 to 5 block a triangle with one wall along x, one along z and the diagonal. The direction
// of motion selects which of the three are tried, and the first contact ends the test.
bool CCellMaps::CellWalls(uint32_t dwColumn, uint32_t dwRow, uint8_t byCode, S_COLL_SWEEP* pBody) const {
  const float x0 = kCellSize * static_cast<float>(dwColumn);
  const float z0 = kCellSize * static_cast<float>(dwRow);
  const float x1 = x0 + kCellSize;
  const float z1 = z0 + kCellSize;
  const float y = pBody->vStart.y;
  const S_COLL_BOX box{S_VECTOR4{x0, y, z0, 0.0f}, S_VECTOR4{x1, y, z1, 0.0f}};
  if (byCode == 1) return SweepVsCellBox(pBody, box);
  if (byCode < 2 || byCode > 5) return false;
  // The blocked triangle's x-edge and z-edge: which side of the cell, and whether the
  // edge faces + (outward normal along the axis).
  const bool bXHigh = byCode == 3 || byCode == 5;
  const bool bZHigh = byCode == 2 || byCode == 5;
  const float fX = bXHigh ? x1 : x0;
  const float fZ = bZHigh ? z1 : z0;
  auto diagonal = [&]() {
    S_COLL_EDGE scratch{};
    switch (byCode) {
      case 2: return SweepVsDiagonalPXNZ(pBody, box, &scratch);
      case 3: return SweepVsDiagonalNXPZ(pBody, box, &scratch);
      case 4: return SweepVsDiagonalPXPZ(pBody, box, &scratch);
      default: return SweepVsDiagonalNXNZ(pBody, box, &scratch);
    }
  };
  auto xEdge = [&]() {
    // The plane's normal points out of the triangle, and its last term makes the plane equation
    // zero at x = fX.
    const S_VECTOR4 vPlane = bXHigh ? S_VECTOR4{1.0f, 0.0f, 0.0f, -fX} : S_VECTOR4{-1.0f, 0.0f, 0.0f, fX};
    const S_COLL_EDGE edge{S_VECTOR4{fX, y, z0, 1.0f}, S_VECTOR4{fX, y, z1, 1.0f}};
    if (!SweepVsWallEdge(pBody, vPlane, edge)) return false;
    pBody->byHit = 1;
    return true;
  };
  auto zEdge = [&]() {
    const S_VECTOR4 vPlane = bZHigh ? S_VECTOR4{0.0f, 0.0f, 1.0f, -fZ} : S_VECTOR4{0.0f, 0.0f, -1.0f, fZ};
    const S_COLL_EDGE edge{S_VECTOR4{x0, y, fZ, 1.0f}, S_VECTOR4{x1, y, fZ, 1.0f}};
    if (!SweepVsWallEdge(pBody, vPlane, edge)) return false;
    pBody->byHit = 1;
    return true;
  };
  const float dx = pBody->vDisplacement.x;
  const float dz = pBody->vDisplacement.z;
  // A wall can be met only by motion against its normal; if the x wall faces away, the diagonal is
  // tried in its place. For code 3, whose walls are at high x and low z, motion (-5, -5) tries the
  // x wall and then the diagonal, (5, 5) the diagonal and then the z wall, and (5, -5) the
  // diagonal alone.
  const bool bXEdge = bXHigh ? dx <= 0.0f : dx > 0.0f;
  if (bXEdge ? xEdge() : diagonal()) return true;
  const bool bZEdge = bZHigh ? dz <= 0.0f : dz > 0.0f;
  // If both walls face the motion, the body comes from behind the diagonal, so the diagonal is
  // left out.
  if (bZEdge) return zEdge();
  return bXEdge && diagonal();
}

// Unlike TestBodyInOwnCell, this treats the body as coming from outside, so a fully blocked cell
// and the outer walls count too.
bool CCellMaps::TestBodyAgainstCell(uint32_t dwColumn, uint32_t dwRow, S_COLL_SWEEP* pBody, bool bWithSlope) const {
  const SGrid grid = Grid(kNoEnter);
  if (dwColumn >= grid.dwWidth || dwRow >= grid.dwHeight) return false;
  ++m_qwCellReads;
  const uint8_t byCode = grid.pbyCells[static_cast<size_t>(dwRow) * grid.dwWidth + dwColumn];
  if (byCode != 0 && CellWalls(dwColumn, dwRow, byCode, pBody)) return true;
  if (!bWithSlope) return false;
  const uint8_t bySlope = GetSlopeCellValue(dwRow, dwColumn);
  return bySlope != 0 && CellWalls(dwColumn, dwRow, bySlope, pBody);
}
