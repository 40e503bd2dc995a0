// The ground's patch records: one per square patch of the height grid, with the
// patch's vertex stream, its detail node table, the index lists read from the ground
// file and the ones written at run time, and its texture tile list. Records live in
// the game heap and never reach a file.
//
// Set-up, copy for the second view, release, the readers of the per-patch file data
// and the tile lists. A copy (a clone's patch) shares the source's vertex stream and
// file lists (one more reference each) and borrows its node table and tile list: it
// never frees them and must not outlive the source.
#pragma once

#include <cstdint>

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/math_helpers.h"
#include "view/terrain/landscape_format.h"

namespace Terrain {

class CSdfReader;
class Landscape;

// The detail node table: one entry per vertex of the patch, row by row. A node centre's
// entry holds the node's error (bits 16-31) and its level bits (bit k: subdivided at
// level k); a border vertex's entry holds bit k when a triangle emitted at level k uses
// it. Bit 15 of a node centre marks a node that must be fully detailed at the two
// finest levels.
struct S_PATCH_NODE_TABLE {
  int32_t m_nSize;        // vertices along a side; 0 when the entries could not be had
  uint32_t* m_pEntries;   // m_nSize × m_nSize
};

constexpr uint32_t kNodeLevelMask = 0xFFu;
constexpr uint32_t kNodeForcedBit = 0x8000u;
constexpr uint32_t kNodeErrorShift = 16;

// One texture layer a patch uses, with the layer's tile sizes.
struct S_PATCH_TILE_LAYER {
  uint32_t m_dwLayer;
  float m_fTileU;
  float m_fTileV;
};
static_assert(sizeof(S_PATCH_TILE_LAYER) == 12);

// The ground vertex: 32 bytes, one stream.
struct S_LANDSCAPE_VERTEX {
  uint32_t dwPacked;       // grid x + 1024 × grid z + 1,048,576 × height
  float afNormal[3];
  float afTexCoord[2];     // grid x and z (edge vertices: moved half a cell in, or as is)
  uint8_t abyMorph[4];     // morph value of levels 0-3, each + 127
  uint32_t dwColor;
};
static_assert(sizeof(S_LANDSCAPE_VERTEX) == 32);
static_assert(offsetof(S_LANDSCAPE_VERTEX, afNormal) == 4);
static_assert(offsetof(S_LANDSCAPE_VERTEX, afTexCoord) == 16);
static_assert(offsetof(S_LANDSCAPE_VERTEX, abyMorph) == 24);
static_assert(offsetof(S_LANDSCAPE_VERTEX, dwColor) == 28);

constexpr uint8_t kNoMorph = 127;
constexpr uint32_t kGroundVertexStride = sizeof(S_LANDSCAPE_VERTEX);

// The height a vertex is drawn at: the packed position keeps 12 bits of height, and a
// taller vertex is held at the top rather than losing its high bits (which would drop
// it far below its neighbours). The height grid and its queries keep the whole value.
inline uint32_t DrawnGroundHeight(uint32_t h) { return h < kMaxPackedHeight ? h : kMaxPackedHeight; }

inline uint32_t PackGroundPosition(uint32_t x, uint32_t z, uint32_t h) {
  return (x & 0x3FFu) | (z & 0x3FFu) << 10 | DrawnGroundHeight(h) << 20;
}

struct S_LANDSCAPE_PATCH {
  uint8_t m_bShared;        // a clone's patch: node table and tile list are borrowed
  uint8_t m_bDistanceLod;   // copy of the landscape's mode
  uint8_t m_bVisible;       // passed the view's culling
  int32_t m_nVerts;         // vertices along a side (n)
  int32_t m_nLevels;
  int32_t m_nLevel;         // current detail level
  float m_fDistance;
  uint8_t m_bMark;          // while set, the two finest levels are fully detailed
  Landscape* m_pLandscape;
  S_VECTOR4 m_vBoxMin;  // grid space box, no origin added
  S_VECTOR4 m_vBoxMax;
  S_VECTOR4 m_vCenter;  // world position of the centre vertex
  float m_fRadius;
  S_PATCH_NODE_TABLE* m_pNodeTable;
  uint32_t m_nTileLayers;
  S_PATCH_TILE_LAYER* m_pTileLayers;
  zeb2::CDX9VertexStream* m_pVertexStream;  // (n + 8) × n vertices
  uint8_t* m_pLockedVerts;                  // while the vertex stream is locked

  // Distance mode: per texture group two list streams used alternately.
  zeb2::CDX9IndexStream* m_pGroupIndex[4][2];
  int32_t m_nIndexSel;      // distance mode: stream pair member written last; window: shared slot or -1
  int32_t m_nWriteGroup;
  uint16_t* m_pWriteCursor;
  uint16_t* m_pWriteEnd;    // end of the locked stream m_pWriteCursor writes into
  uint32_t m_nGroupIndexCount[4];
  zeb2::CDX9IndexStream* m_pSkirtIndex[2];
  int32_t m_nSkirtSel;
  uint16_t* m_pSkirtCursor;
  uint16_t* m_pSkirtEnd;
  uint32_t m_nSkirtIndexCount;
  // Distance mode: the lists and skirt have been written for m_nLevel at least once. A
  // patch starts at level 0 with nothing written, so level 0 is built when first chosen.
  uint8_t m_bListsBuilt;

  // Window and far mode: per level a strip [0] and a list [1], and a skirt strip,
  // read from the file.
  zeb2::CDX9IndexStream* m_pLevelIndex[kMaxLevels][2];
  uint32_t m_nLevelIndexCount[kMaxLevels][2];
  zeb2::CDX9IndexStream* m_pLevelSkirtIndex[kMaxLevels];
  uint32_t m_nLevelSkirtIndexCount[kMaxLevels];
};

// Vertices of a patch's stream: n × n grid vertices, then four edge runs of 2n.
inline uint32_t PatchStreamVertexCount(int32_t nVerts) {
  return static_cast<uint32_t>((nVerts + 8) * nVerts);
}
// Indices of a run-time group list: two triangles on every cell.
inline uint32_t PatchGroupIndexCapacity(int32_t nVerts) {
  const uint32_t h = static_cast<uint32_t>(nVerts >> 1);
  return h * h * 24;
}
inline uint32_t PatchSkirtIndexCapacity(int32_t nVerts) { return 8u * static_cast<uint32_t>(nVerts) + 16u; }

// The node table's entries, or null when the patch has none (or an empty one).
inline uint32_t* PatchNodeEntries(const S_LANDSCAPE_PATCH* pPatch) {
  const S_PATCH_NODE_TABLE* pTable = pPatch->m_pNodeTable;
  return pTable != nullptr && pTable->m_pEntries != nullptr && pTable->m_nSize == pPatch->m_nVerts
             ? pTable->m_pEntries
             : nullptr;
}

// Sets up a freshly cleared record: the vertex stream, in distance mode the group and
// skirt streams, and a cleared node table. Failed creations leave that part null.
void InitPatch(S_LANDSCAPE_PATCH* pPatch, int32_t nVerts, int32_t nLevels, bool bDistanceLod, Landscape* pLandscape,
               zeb2::CDX9GraphicsDevice* pDevice);
// Sets up a freshly cleared record as the second view's copy of pSource.
void ClonePatch(S_LANDSCAPE_PATCH* pPatch, int32_t nVerts, int32_t nLevels, bool bDistanceLod, Landscape* pLandscape,
                const S_LANDSCAPE_PATCH* pSource, zeb2::CDX9GraphicsDevice* pDevice);
// Releases the streams and, unless the record is a copy, the tile list and node table.
void ReleasePatch(S_LANDSCAPE_PATCH* pPatch);

// Read one index-list chunk into the patch's strip (kind 0) or list (kind 1) of a
// level, or into its skirt strip of a level. A chunk with another tag or version is
// skipped after its head; a count of 0, a count the file cannot hold, or an index the
// patch's vertices do not reach leaves the list empty.
void ReadPatchLevelList(CSdfReader& reader, S_LANDSCAPE_PATCH* pPatch, int32_t nLevel, int32_t nKind,
                        zeb2::CDX9GraphicsDevice* pDevice);
void ReadPatchLevelSkirt(CSdfReader& reader, S_LANDSCAPE_PATCH* pPatch, int32_t nLevel,
                         zeb2::CDX9GraphicsDevice* pDevice);

// Gives the patch its tile list: one entry per layer index, with that layer's tile
// sizes (the caller has checked every index against the layer count). False when the
// list cannot be allocated (the patch then has none).
bool SetPatchTileLayers(S_LANDSCAPE_PATCH* pPatch, uint32_t uCount, const uint32_t* pLayerIndices,
                        const S_SDF_LAYER* pLayers);

}  // namespace Terrain
