// Builder of ground files (".sdf"): the file head, the layout, texture layers, per-patch
// tile lists, map spans, the material, cell words, vertex records and, in window mode,
// the per-level index lists of every patch. Heights, cell words and lists are written as
// given (height-field and cell-word helpers make the usual ones); missing index lists are
// generated as regular grids of each level. The builder reports where every chunk and
// count lies so tests can damage a field, and count overrides write a wrong count on
// purpose. It does not check what it is given.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// Cell words: three layer bits per texture group, a special code in bits 12-13 (2 and 3
// are split codes), bit 14 for a drawn cell.
constexpr uint16_t kSdfCellDrawn = 0x4000;
constexpr uint16_t SdfLayerBit(int32_t nGroup, int32_t nLayer) {
  return static_cast<uint16_t>(1u << (3 * nGroup + nLayer));
}
constexpr uint16_t SdfSpecialCode(uint32_t uCode) { return static_cast<uint16_t>((uCode & 3u) << 12); }

struct SdfLayer {
  float fTileU = 1000.0f;
  float fTileV = 1000.0f;
  uint32_t dwWord0 = 0;   // not read by the loader
  uint32_t dwWord12 = 0;  // not read by the loader
};

// One patch's index lists of one level: triangle strip, triangle list, skirt strip.
struct SdfPatchLists {
  std::vector<uint32_t> adwStrip;
  std::vector<uint32_t> adwList;
  std::vector<uint32_t> adwSkirt;
};

struct SdfGround {
  uint32_t dwMode = 0;  // 0 window mode (index lists follow), else distance mode
  int32_t nExtentX = -1;  // -1: the cell count
  int32_t nExtentZ = -1;
  int32_t nCellsX = 32;
  int32_t nCellsZ = 32;
  float fCellSize = 250.0f;
  int32_t nPatchVerts = 17;
  int32_t nLevels = 3;
  float fHeightScale = 1.0f;
  std::vector<SdfLayer> aLayers;
  // Tile entries in file order (entry i belongs to patch i, row-major): layer indices.
  std::vector<std::vector<uint32_t>> aTiles;
  int32_t anMapValues[2] = {0, 0};
  float fMapSpanX = -1.0f;  // negative: cells × cell size
  float fMapSpanZ = -1.0f;
  // Four colours (red, green, blue) and a scalar, as stored.
  float afMaterial[13] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // nCellsX × nCellsZ words, row by row along z; empty: drawn cells with layer 0 of group 0.
  std::vector<uint16_t> awCellWords;
  // (nCellsX + 1) × (nCellsZ + 1) heights; empty: all 0.
  std::vector<uint16_t> awHeights;
  // Colour word per vertex; empty: all 0xFFFFFFFF.
  std::vector<uint32_t> adwColors;
  // Normals from the heights (false: all (0, 1, 0)).
  bool bNormalsFromHeights = true;
  // Window mode: aaLists[level][patch], patches row-major; missing ones are generated.
  std::vector<std::vector<SdfPatchLists>> aaLists;
  // Counts written instead of the true ones (negative: the true count).
  int64_t nLayerCount = -1;
  int64_t nTileCount = -1;
  int64_t nCellCount = -1;
  int64_t nVertexCount = -1;

  int32_t VertsX() const { return nCellsX + 1; }
  int32_t VertsZ() const { return nCellsZ + 1; }
  int32_t PatchesX() const;
  int32_t PatchesZ() const;
};

// Where the parts of a built file lie.
struct SdfOffsets {
  uint32_t dwLayout = 0;
  uint32_t dwLayerHead = 0;
  uint32_t dwTileHead = 0;
  std::vector<uint32_t> adwTileEntries;  // the size word of each tile entry
  uint32_t dwMap = 0;
  uint32_t dwMaterial = 0;
  uint32_t dwCellHead = 0;
  uint32_t dwVertexHead = 0;
  uint32_t dwVertices = 0;               // first vertex record
  std::vector<uint32_t> adwListHeads;    // every index-list chunk head, in file order
  uint32_t dwSize = 0;
  uint32_t dwPatches = 0;                // patches of the ground (for ListHead)

  // The head of a patch's strip (kind 0), list (1) or skirt (2) of a level.
  uint32_t ListHead(int32_t nLevel, int32_t nPatch, int32_t nKind) const;
};

// Field offsets inside chunk heads.
constexpr uint32_t kSdfLayoutModeField = 16;
constexpr uint32_t kSdfLayoutCellsXField = 28;
constexpr uint32_t kSdfLayoutCellSizeField = 36;
constexpr uint32_t kSdfLayoutPatchVertsField = 40;
constexpr uint32_t kSdfLayoutLevelsField = 44;
constexpr uint32_t kSdfCountField = 16;  // layer, tile, cell, vertex and index-list heads

std::vector<uint8_t> BuildSdfFile(const SdfGround& ground, SdfOffsets* pOffsets = nullptr);

// The generated lists of a patch of n vertices at a level: a strip over the grid of that
// level's step (2^(levels - 1 - level), at most n - 1), an empty list, and the skirt over
// the same border vertices.
SdfPatchLists SdfRegularPatchLists(int32_t nPatchVerts, int32_t nLevels, int32_t nLevel);

// Height fields of vx × vz vertices.
std::vector<uint16_t> SdfFlatHeights(int32_t nVertsX, int32_t nVertsZ, uint16_t wHeight);
// Rising by wStep per vertex along x from wBase.
std::vector<uint16_t> SdfRampHeights(int32_t nVertsX, int32_t nVertsZ, uint16_t wBase, uint16_t wStep);
// Flat wBase with one vertex (x, z) at wPeak.
std::vector<uint16_t> SdfSpikeHeights(int32_t nVertsX, int32_t nVertsZ, uint16_t wBase, int32_t x, int32_t z,
                                      uint16_t wPeak);
// wLow left of column xStep, wHigh from it on.
std::vector<uint16_t> SdfStepHeights(int32_t nVertsX, int32_t nVertsZ, int32_t xStep, uint16_t wLow, uint16_t wHigh);
// cx × cz cells of one word.
std::vector<uint16_t> SdfCellWords(int32_t nCellsX, int32_t nCellsZ, uint16_t wWord);

// Little-endian access to built bytes.
uint32_t SdfGetU32(const std::vector<uint8_t>& aby, uint32_t uOffset);
void SdfPutU32(std::vector<uint8_t>& aby, uint32_t uOffset, uint32_t uValue);
void SdfPutFloat(std::vector<uint8_t>& aby, uint32_t uOffset, float fValue);

}  // namespace tools
