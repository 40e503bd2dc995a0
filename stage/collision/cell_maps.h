// The stage's cell maps: one byte per 250-unit square cell of the battlefield's ground
// plane, answering the cheapest questions the world asks about a position: may a unit
// enter it, is the ground too steep, which kind of ground it is for footsteps, does it
// lie in the stage's special area, and flag bits that tell the costlier collision
// queries whether a cell needs them at all. Read-only after loading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

struct S_COLL_SWEEP;

// The stage's water level as the cell maps read it: high water (mode 2) switches the
// slope, flag and step tests to the variant maps. Written by the stage's water level.
struct S_STAGE_WATER_LEVEL {
  uint8_t m_bWaterLevel;  // the stage has a water level
  int32_t m_nWaterMode;   // 2: high water
};
extern S_STAGE_WATER_LEVEL g_StageWaterLevel;

class CCellMaps {
 public:
  enum ESlot : uint32_t {
    kNoEnter = 0,
    kArea,
    kSlope,
    kSlopeHigh,
    kFlags,
    kFlagsHigh,
    kStep,
    kStepHigh,
    kSlotCount
  };
  static constexpr float kCellSize = 250.0f;

  // Header sizes of the layouts: width and height at 0 and 2; none (the no-entry
  // map's size); width and height at 4 and 6 of 16 bytes.
  static constexpr uint32_t kGridHeader = 4;
  static constexpr uint32_t kStepHeader = 16;

  // The archive file of a slot on a stage; 0 when the stage has no such map.
  static uint32_t FileId(uint32_t dwSlot, uint32_t dwStage);

  // Loads the stage's maps from the archive (slots 0, 1, 4, 2, 6, then 5, 3, 7 on stages
  // 2 and 12). False at the first file that does not load, or when the maps do not fit
  // their sizes (the debug output names the map); the maps loaded stay until Release.
  bool Load(uint32_t dwStage);
  // Frees every loaded map.
  void Release();

  // Hands a map image to a slot (the caller keeps it; Release forgets it). Check()
  // then tells whether the set can be used.
  void SetImage(uint32_t dwSlot, const uint8_t* pbyData, size_t dwSize);
  // Each map's size against its width x height (cell-flag maps against the no-entry
  // map's, variants against their normal map's); width or height 0 is refused.
  bool Check() const;

  bool IsNoEnterBlocked(const S_VECTOR4& vPosition) const;
  bool IsSoukaCellClear(const S_VECTOR4& vPosition) const;
  bool IsSteepSlope(const S_VECTOR4& vPosition) const;
  bool TestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition) const;
  // Whether the bit is set in the cell of either position (one read for a shared cell).
  bool TestCellFlagAtEitherEnd(const S_VECTOR4& vA, const S_VECTOR4& vB, uint32_t dwBit) const;
  // Whether bit 5 is set in the cells of both positions.
  bool TestCellFlagAtBothEnds(const S_VECTOR4& vA, const S_VECTOR4& vB) const;
  // As TestCellFlag for a cell given by its indices, clamped to the grid.
  bool TestCellFlagAtCell(uint32_t dwColumn, uint32_t dwRow, uint32_t dwBit) const;
  // The low or high nibble of the step map's cell byte; always true.
  bool GetStepValue(const S_VECTOR4& vPosition, bool bHighNibble, uint32_t* pdwValue) const;
  // The raw slope code of a cell; 0 (nothing blocked) for a cell off the grid.
  uint8_t GetSlopeCellValue(uint32_t dwRow, uint32_t dwColumn) const;
  // A moving sphere against the blocked part of its own cell and of another cell it
  // reaches; false for a cell off the grid. A contact sets the sweep's hit flag.
  bool TestBodyInOwnCell(uint32_t dwColumn, uint32_t dwRow, S_COLL_SWEEP* pBody, bool bWithSlope) const;
  bool TestBodyAgainstCell(uint32_t dwColumn, uint32_t dwRow, S_COLL_SWEEP* pBody, bool bWithSlope) const;

  // The grid's extent (the no-entry map's width and height).
  uint32_t GetWidth() const { return Width(kNoEnter); }
  uint32_t GetHeight() const { return Height(kNoEnter); }
  bool IsHighWater() const;
  // How many cell bytes the tests have read (to check that a shared cell is read once).
  mutable uint64_t m_qwCellReads = 0;

  static void SetLoader(uint8_t* (*pfnLoad)(uint32_t dwId, size_t* pdwSize), void (*pfnFree)(uint8_t*));

 private:
  struct SGrid {
    const uint8_t* pbyCells;  // cell (c, r) at r * width + c
    uint32_t dwWidth;
    uint32_t dwHeight;
  };
  uint32_t Width(uint32_t dwSlot) const;
  uint32_t Height(uint32_t dwSlot) const;
  // The grid a test reads: the variant at high water when the stage has it.
  SGrid Grid(uint32_t dwSlot) const;
  uint8_t Cell(const SGrid& grid, const S_VECTOR4& vPosition) const;
  bool DiagonalTest(uint32_t dwColumn, uint32_t dwRow, uint8_t byCode, S_COLL_SWEEP* pBody) const;
  bool CellWalls(uint32_t dwColumn, uint32_t dwRow, uint8_t byCode, S_COLL_SWEEP* pBody) const;

  const uint8_t* m_apbyMap[kSlotCount] = {};
  size_t m_adwSize[kSlotCount] = {};
  bool m_abOwned[kSlotCount] = {};
};

// The stage's cell maps; null while no stage is loaded.
extern CCellMaps* g_pCellMaps;

// The column or row of a coordinate on a grid of dwCount cells: truncated toward zero,
// a negative index wrapping to a large one, clamped to dwCount - 1 (so -250 and below
// land in the last cell, -250 to 0 in cell 0). Never undefined for huge or NaN input.
uint32_t CellMapIndex(float fCoordinate, uint32_t dwCount);
// Whether a position's offset (lx, lz) inside a cell lies in the part a code blocks.
bool IsCellCodeBlocked(uint8_t byCode, float fX, float fZ, uint32_t dwColumn, uint32_t dwRow);
