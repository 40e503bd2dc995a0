/*
 * Turns an in-memory ground description into one contiguous byte image of tagged chunks.
 * BuildSdfFile appends through a single CWriter whose buffer starts empty, so the buffer size at
 * each moment is the file offset, and that is what gets recorded in SdfOffsets. Index lists come
 * from the caller or from SdfRegularPatchLists, and ListHead relies on the exact order in which
 * they are written. The height and cell helpers prepare input, while the get and put functions
 * read or patch the finished bytes.
 */
#include "tools/engine/sdf_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tools {

namespace {

// The first letter lands in the lowest byte, so U32 writes the letters in reading order. The array
// parameter accepts four-letter literals plus their terminator.
uint32_t Code(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

class CWriter {
 public:
  explicit CWriter(std::vector<uint8_t>* pBytes) : m_pBytes(pBytes) {}
  uint32_t Offset() const { return static_cast<uint32_t>(m_pBytes->size()); }
  void U32(uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) m_pBytes->push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U16(uint16_t v) {
    m_pBytes->push_back(static_cast<uint8_t>(v));
    m_pBytes->push_back(static_cast<uint8_t>(v >> 8));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) {
    uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  // Tag, version and the two words the loader does not read.
  void Head(const char (&tag)[5], const char (&version)[5]) {
    // A head takes 16 bytes, so the first field of a chunk lies at offset 16; kSdfCountField and
    // the layout field offsets depend on this.
    U32(Code(tag));
    U32(Code(version));
    U32(0);
    U32(0);
  }

 private:
  std::vector<uint8_t>* m_pBytes;
};

// Zero is a real override, since the true count is taken just for negative values. The override
// changes the written number and leaves the data after it alone.
uint32_t CountOr(int64_t nOverride, size_t nTrue) {
  return nOverride >= 0 ? static_cast<uint32_t>(nOverride) : static_cast<uint32_t>(nTrue);
}

void WriteList(CWriter& w, const std::vector<uint32_t>& adwIndices, SdfOffsets* pOffsets) {
  // Taken before the head is written, so the offset points at the tag; the count is at +16 and the
  // first index at +24.
  pOffsets->adwListHeads.push_back(w.Offset());
  w.Head("SDFI", "0010");
  w.U32(static_cast<uint32_t>(adwIndices.size()));
  w.U32(0);
  for (uint32_t v : adwIndices) w.U32(v);
}

}  // namespace

// Rounds up, so a partly filled last patch counts. Patches share border vertices: 17 vertices span
// 16 cells, so 32 cells give 47 / 16 = 2 patches and 33 give 48 / 16 = 3.
int32_t SdfGround::PatchesX() const {
  return nPatchVerts > 1 ? (nCellsX + nPatchVerts - 2) / (nPatchVerts - 1) : 0;
}
int32_t SdfGround::PatchesZ() const {
  return nPatchVerts > 1 ? (nCellsZ + nPatchVerts - 2) / (nPatchVerts - 1) : 0;
}

// Each level holds strip and list alternating by patch, then all its skirts. With 4 patches, level
// 1, patch 2, the list is entry 12 + 5 = 17 and the skirt 12 + 8 + 2 = 22. An index past the end
// yields 0, which is the file head and so cannot be a list.
uint32_t SdfOffsets::ListHead(int32_t nLevel, int32_t nPatch, int32_t nKind) const {
  const size_t nIndex = static_cast<size_t>(nLevel) * 3 * dwPatches +
                        (nKind < 2 ? static_cast<size_t>(2 * nPatch + nKind) : 2 * size_t{dwPatches} + nPatch);
  return nIndex < adwListHeads.size() ? adwListHeads[nIndex] : 0;
}

SdfPatchLists SdfRegularPatchLists(int32_t nPatchVerts, int32_t nLevels, int32_t nLevel) {
  const int32_t n = nPatchVerts;
  SdfPatchLists lists;
  if (n < 3) return lists;
  // Level 0 is the coarsest: with 3 levels the steps are 4, 2 and 1. The cap of 30 keeps the shift
  // inside int32_t. The grid reaches the far border when n - 1 is a multiple of the step, as 16 is
  // for n = 17.
  const int32_t nShift = std::max(0, std::min(nLevels - 1 - nLevel, 30));
  const int32_t st = std::min(n - 1, 1 << nShift);
  auto& strip = lists.adwStrip;
  for (int32_t j = 0; j + st < n; j += st) {
    const uint32_t first = static_cast<uint32_t>(j * n);
    if (!strip.empty()) {
      // A degenerate join that keeps the winding of the next row.
      const uint32_t last = strip.back();
      const bool bOdd = (strip.size() & 1u) != 0;
      // Repeating the last index and the next row's first makes zero-area triangles between rows.
      // For n = 3 and step 1 the strip runs 0 3 1 4 2 5, joins with 5 3, then goes on 3 6 4 7 5 8.
      strip.push_back(last);
      strip.push_back(first);
      if (bOdd) strip.push_back(first);
    }
    for (int32_t i = 0; i < n; i += st) {
      strip.push_back(static_cast<uint32_t>(j * n + i));
      strip.push_back(static_cast<uint32_t>((j + st) * n + i));
    }
  }
  // Skirt indices start after the n * n grid vertices, with 2n per edge in pairs. The pair at each
  // end of the edge is written separately, so the last vertex is reached whatever the step. For n
  // = 3, step 1, the first edge is 9 10 9 10 11 12 13 14 13 14.
  for (int32_t e = 0; e < 4; ++e) {
    const uint32_t b = static_cast<uint32_t>(n * n + 2 * n * e);
    lists.adwSkirt.push_back(b);
    lists.adwSkirt.push_back(b + 1);
    for (int32_t k = 0; k < n; k += st) {
      lists.adwSkirt.push_back(b + 2 * static_cast<uint32_t>(k));
      lists.adwSkirt.push_back(b + 2 * static_cast<uint32_t>(k) + 1);
    }
    lists.adwSkirt.push_back(b + 2 * static_cast<uint32_t>(n) - 2);
    lists.adwSkirt.push_back(b + 2 * static_cast<uint32_t>(n) - 1);
  }
  return lists;
}

std::vector<uint8_t> BuildSdfFile(const SdfGround& g, SdfOffsets* pOffsets) {
  SdfOffsets offsets;
  std::vector<uint8_t> aby;
  CWriter w(&aby);
  const int32_t nVertsX = g.VertsX();
  const int32_t nVertsZ = g.VertsZ();
  const size_t nCells = static_cast<size_t>(std::max(g.nCellsX, 0)) * static_cast<size_t>(std::max(g.nCellsZ, 0));
  const size_t nVerts = static_cast<size_t>(std::max(nVertsX, 0)) * static_cast<size_t>(std::max(nVertsZ, 0));

  w.Head("SDF_", "0050");
  w.U32(0);

  offsets.dwLayout = w.Offset();
  w.Head("SDFL", "0020");
  // The order of these fields is fixed by the kSdfLayout constants in the header, from the mode at
  // 16 to the levels at 44.
  w.U32(g.dwMode);
  w.I32(g.nExtentX >= 0 ? g.nExtentX : g.nCellsX);
  w.I32(g.nExtentZ >= 0 ? g.nExtentZ : g.nCellsZ);
  w.I32(g.nCellsX);
  w.I32(g.nCellsZ);
  w.F32(g.fCellSize);
  w.I32(g.nPatchVerts);
  w.I32(g.nLevels);
  w.F32(g.fHeightScale);

  offsets.dwLayerHead = w.Offset();
  w.Head("SDFX", "0010");
  w.U32(CountOr(g.nLayerCount, g.aLayers.size()));
  for (const SdfLayer& layer : g.aLayers) {
    w.U32(layer.dwWord0);
    w.F32(layer.fTileU);
    w.F32(layer.fTileV);
    w.U32(layer.dwWord12);
  }

  offsets.dwTileHead = w.Offset();
  w.Head("SDFT", "0010");
  w.U32(CountOr(g.nTileCount, g.aTiles.size()));
  // Without layers no tile entries are written and adwTileEntries stays empty.
  if (!g.aLayers.empty()) {
    for (const std::vector<uint32_t>& entry : g.aTiles) {
      offsets.adwTileEntries.push_back(w.Offset());
      w.U32(static_cast<uint32_t>(entry.size()));
      for (uint32_t v : entry) w.U32(v);
    }
  }

  offsets.dwMap = w.Offset();
  w.Head("SDFB", "0010");
  w.I32(g.anMapValues[0]);
  w.I32(g.anMapValues[1]);
  w.F32(g.fMapSpanX >= 0.0f ? g.fMapSpanX : static_cast<float>(g.nCellsX) * g.fCellSize);
  w.F32(g.fMapSpanZ >= 0.0f ? g.fMapSpanZ : static_cast<float>(g.nCellsZ) * g.fCellSize);
  w.U32(0);

  offsets.dwMaterial = w.Offset();
  w.Head("SDFM", "0010");
  for (float f : g.afMaterial) w.F32(f);

  offsets.dwCellHead = w.Offset();
  w.Head("SDFC", "0050");
  w.U32(CountOr(g.nCellCount, g.awCellWords.empty() ? nCells : g.awCellWords.size()));
  // This extra word puts the first cell word at +22 from the chunk head. Nothing pads the chunk
  // afterwards, so an even number of cells leaves the vertex chunk 2 bytes past a multiple of
  // four.
  w.U16(0);
  if (g.awCellWords.empty()) {
    for (size_t c = 0; c < nCells; ++c) w.U16(kSdfCellDrawn | SdfLayerBit(0, 0));
  } else {
    for (uint16_t word : g.awCellWords) w.U16(word);
  }

  offsets.dwVertexHead = w.Offset();
  w.Head("SDFV", "0010");
  // Given heights decide the number of records, even when they do not match the grid. Each record
  // is 20 bytes, so vertex v lies at dwVertices + 20 * v.
  const size_t nRecords = g.awHeights.empty() ? nVerts : g.awHeights.size();
  w.U32(CountOr(g.nVertexCount, nRecords));
  offsets.dwVertices = w.Offset();
  // Neighbours outside the grid are clamped to the border, and a vertex without a given height
  // counts as 0.
  auto height = [&](int32_t x, int32_t z) -> float {
    x = std::clamp(x, 0, nVertsX - 1);
    z = std::clamp(z, 0, nVertsZ - 1);
    const size_t v = static_cast<size_t>(z) * static_cast<size_t>(nVertsX) + static_cast<size_t>(x);
    return v < g.awHeights.size() ? static_cast<float>(g.awHeights[v]) * g.fHeightScale : 0.0f;
  };
  for (size_t v = 0; v < nRecords; ++v) {
    const int32_t x = nVertsX > 0 ? static_cast<int32_t>(v % static_cast<size_t>(nVertsX)) : 0;
    const int32_t z = nVertsX > 0 ? static_cast<int32_t>(v / static_cast<size_t>(nVertsX)) : 0;
    w.U16(v < g.awHeights.size() ? g.awHeights[v] : 0);
    w.U16(0);
    float afNormal[3] = {0.0f, 1.0f, 0.0f};
    if (g.bNormalsFromHeights && g.fCellSize > 0.0f) {
      // Central differences give the slopes, and (-dx, 1, -dz) is normalised. Heights 0, 100, 200
      // along x at cell size 250 give dx = 200 / 500 = 0.4 and a normal near (-0.37, 0.93, 0). The
      // length is at least 1, so the division is well defined.
      const float dx = (height(x + 1, z) - height(x - 1, z)) / (2.0f * g.fCellSize);
      const float dz = (height(x, z + 1) - height(x, z - 1)) / (2.0f * g.fCellSize);
      const float fLength = std::sqrt(dx * dx + 1.0f + dz * dz);
      afNormal[0] = -dx / fLength;
      afNormal[1] = 1.0f / fLength;
      afNormal[2] = -dz / fLength;
    }
    for (float f : afNormal) w.F32(f);
    w.U32(v < g.adwColors.size() ? g.adwColors[v] : 0xFFFFFFFFu);
  }

  const int32_t nPatches = g.PatchesX() * g.PatchesZ();
  offsets.dwPatches = static_cast<uint32_t>(std::max(nPatches, 0));
  if (g.dwMode == 0 && nPatches > 0) {
    for (int32_t nLevel = 0; nLevel < g.nLevels; ++nLevel) {
      const SdfPatchLists regular = SdfRegularPatchLists(g.nPatchVerts, g.nLevels, nLevel);
      // Falls back to the regular lists when the level or patch is absent from aaLists. A patch
      // that is present with empty lists is written empty.
      auto lists = [&](int32_t p) -> const SdfPatchLists& {
        if (static_cast<size_t>(nLevel) < g.aaLists.size() && static_cast<size_t>(p) < g.aaLists[nLevel].size()) {
          return g.aaLists[nLevel][p];
        }
        return regular;
      };
      // Strips and lists go in one pass and skirts in a second; ListHead computes its index from
      // this order, so both must change together.
      for (int32_t p = 0; p < nPatches; ++p) {
        WriteList(w, lists(p).adwStrip, &offsets);
        WriteList(w, lists(p).adwList, &offsets);
      }
      for (int32_t p = 0; p < nPatches; ++p) WriteList(w, lists(p).adwSkirt, &offsets);
    }
  }
  offsets.dwSize = w.Offset();
  if (pOffsets != nullptr) *pOffsets = offsets;
  return aby;
}

std::vector<uint16_t> SdfFlatHeights(int32_t nVertsX, int32_t nVertsZ, uint16_t wHeight) {
  return std::vector<uint16_t>(static_cast<size_t>(nVertsX) * static_cast<size_t>(nVertsZ), wHeight);
}

std::vector<uint16_t> SdfRampHeights(int32_t nVertsX, int32_t nVertsZ, uint16_t wBase, uint16_t wStep) {
  std::vector<uint16_t> aw(static_cast<size_t>(nVertsX) * static_cast<size_t>(nVertsZ));
  for (int32_t z = 0; z < nVertsZ; ++z) {
    // The sum is cut to 16 bits, so a steep ramp wraps: 65000 + 100 * 6 = 65600 is stored as 64.
    for (int32_t x = 0; x < nVertsX; ++x)
      aw[static_cast<size_t>(z * nVertsX + x)] = static_cast<uint16_t>(wBase + wStep * x);
  }
  return aw;
}

std::vector<uint16_t> SdfSpikeHeights(int32_t nVertsX, int32_t nVertsZ, uint16_t wBase, int32_t x, int32_t z,
                                      uint16_t wPeak) {
  std::vector<uint16_t> aw = SdfFlatHeights(nVertsX, nVertsZ, wBase);
  // A position outside the field leaves it flat.
  if (x >= 0 && z >= 0 && x < nVertsX && z < nVertsZ) aw[static_cast<size_t>(z * nVertsX + x)] = wPeak;
  return aw;
}

std::vector<uint16_t> SdfStepHeights(int32_t nVertsX, int32_t nVertsZ, int32_t xStep, uint16_t wLow, uint16_t wHigh) {
  std::vector<uint16_t> aw(static_cast<size_t>(nVertsX) * static_cast<size_t>(nVertsZ));
  for (int32_t z = 0; z < nVertsZ; ++z) {
    for (int32_t x = 0; x < nVertsX; ++x) aw[static_cast<size_t>(z * nVertsX + x)] = x < xStep ? wLow : wHigh;
  }
  return aw;
}

std::vector<uint16_t> SdfCellWords(int32_t nCellsX, int32_t nCellsZ, uint16_t wWord) {
  return std::vector<uint16_t>(static_cast<size_t>(nCellsX) * static_cast<size_t>(nCellsZ), wWord);
}

// The at() calls throw std::out_of_range when one of the four bytes lies past the end.
uint32_t SdfGetU32(const std::vector<uint8_t>& aby, uint32_t uOffset) {
  uint32_t v = 0;
  for (int32_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(aby.at(uOffset + i)) << (8 * i);
  return v;
}

void SdfPutU32(std::vector<uint8_t>& aby, uint32_t uOffset, uint32_t uValue) {
  for (int32_t i = 0; i < 4; ++i) aby.at(uOffset + i) = static_cast<uint8_t>(uValue >> (8 * i));
}

void SdfPutFloat(std::vector<uint8_t>& aby, uint32_t uOffset, float fValue) {
  uint32_t v = 0;
  std::memcpy(&v, &fValue, 4);
  SdfPutU32(aby, uOffset, v);
}

}  // namespace tools
