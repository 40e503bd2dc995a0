// The ground file (".sdf"): a chunked little-endian file in a fixed order. Each chunk
// starts with a four-character tag and a four-character version, compared as 32-bit
// words. The heads below are the stored images; the loader copies bytes into them and
// never points into the file.
//
//   "SDF_" "0050"  file head
//   "SDFL" "0020"  layout: mode, extents, cells, cell size, patch size, levels, height scale
//   "SDFX" "0010"  texture layers (16-byte records)
//   "SDFT" "0010"  per-patch tile lists (present only with layers)
//   "SDFB" "0010"  map spans
//   "SDFM" "0010"  material, kept whole
//   "SDFC" "0050"  cell words
//   "SDFV" "0010"  vertex records (20 bytes)
//   "SDFI" "0010"  index lists (window mode only): per level, per patch a strip and a
//                  list, then per patch a skirt strip
#pragma once

#include <cstddef>
#include <cstdint>

namespace Terrain {

// A four-character code as the file's little-endian word.
constexpr uint32_t SdfCode(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

constexpr uint32_t kSdfFileTag = SdfCode("SDF_");
constexpr uint32_t kSdfFileVersion = SdfCode("0050");
constexpr uint32_t kSdfLayoutTag = SdfCode("SDFL");
constexpr uint32_t kSdfLayoutVersion = SdfCode("0020");
constexpr uint32_t kSdfLayerTag = SdfCode("SDFX");
constexpr uint32_t kSdfTileTag = SdfCode("SDFT");
constexpr uint32_t kSdfMapTag = SdfCode("SDFB");
constexpr uint32_t kSdfMaterialTag = SdfCode("SDFM");
constexpr uint32_t kSdfCellTag = SdfCode("SDFC");
constexpr uint32_t kSdfCellVersion = SdfCode("0050");
constexpr uint32_t kSdfVertexTag = SdfCode("SDFV");
constexpr uint32_t kSdfIndexTag = SdfCode("SDFI");
// The version of the layer, tile, map, material, vertex and index-list chunks.
constexpr uint32_t kSdfChunkVersion = SdfCode("0010");

// Archive identifiers of the ground files of stage s (0 to 22): add s.
constexpr uint32_t kNearGroundFileId = 526;         // "stage/ground/stage00.sdf"
constexpr uint32_t kFarGroundFileId = 549;          // "stage/ground/stage00far.sdf"
constexpr uint32_t kGroundTextureFileId = 572;      // "stage/ground/stage00.g1t"
constexpr uint32_t kGroundLowTextureFileId = 595;   // "stage/ground/stage00low.g1t"
constexpr uint32_t kFarGroundTextureFileId = 618;   // "stage/ground/stage00far.g1t"
constexpr uint32_t kGroundStageCount = 23;

// The cell word: four texture groups of three layer bits (group g in bits 3g..3g+2), a
// special-cell code in bits 12-13 (code 2 splits the cell on its other diagonal), bit 14
// set for a drawn cell (clear: a hole).
constexpr uint16_t kCellGroupBits = 0x0FFF;
constexpr uint16_t kCellSpecialMask = 0x3000;
constexpr uint16_t kCellFlipped = 0x2000;
constexpr uint16_t kCellDrawn = 0x4000;

#pragma pack(push, 1)

struct S_SDF_FILE_HEAD {
  uint32_t dwTag;
  uint32_t dwVersion;
  uint32_t adwUnused[3];
};
static_assert(sizeof(S_SDF_FILE_HEAD) == 20);

struct S_SDF_LAYOUT {
  uint32_t dwTag;
  uint32_t dwVersion;
  uint32_t adwUnused[2];
  uint32_t dwMode;       // 0 window mode with stored index lists; otherwise distance mode
  int32_t nExtentX;
  int32_t nExtentZ;
  int32_t nCellsX;
  int32_t nCellsZ;
  float fCellSize;
  int32_t nPatchVerts;
  int32_t nLevels;
  float fHeightScale;
};
static_assert(sizeof(S_SDF_LAYOUT) == 52);
static_assert(offsetof(S_SDF_LAYOUT, dwMode) == 16);
static_assert(offsetof(S_SDF_LAYOUT, nExtentX) == 20);
static_assert(offsetof(S_SDF_LAYOUT, nCellsX) == 28);
static_assert(offsetof(S_SDF_LAYOUT, fCellSize) == 36);
static_assert(offsetof(S_SDF_LAYOUT, nPatchVerts) == 40);
static_assert(offsetof(S_SDF_LAYOUT, nLevels) == 44);
static_assert(offsetof(S_SDF_LAYOUT, fHeightScale) == 48);

// Head of the layer, tile and vertex chunks: tag, version, two unread words, a count.
struct S_SDF_COUNT_HEAD {
  uint32_t dwTag;
  uint32_t dwVersion;
  uint32_t adwUnused[2];
  uint32_t dwCount;
};
static_assert(sizeof(S_SDF_COUNT_HEAD) == 20);
static_assert(offsetof(S_SDF_COUNT_HEAD, dwCount) == 16);

// A texture layer as stored; the landscape keeps the records as they are.
struct S_SDF_LAYER {
  uint32_t dwUnused0;
  float fTileU;  // world units per texture repeat along x
  float fTileV;  // along z
  uint32_t dwUnused12;
};
static_assert(sizeof(S_SDF_LAYER) == 16);

struct S_SDF_MAP {
  uint32_t dwTag;
  uint32_t dwVersion;
  uint32_t adwUnused[2];
  int32_t anValues[2];  // kept and copied to clones
  float fSpanX;
  float fSpanZ;
  uint32_t dwUnused32;
};
static_assert(sizeof(S_SDF_MAP) == 36);
static_assert(offsetof(S_SDF_MAP, fSpanX) == 24);

// Kept whole: four colours and a scalar that the draw hands to the shader.
struct S_SDF_MATERIAL {
  uint32_t dwTag;
  uint32_t dwVersion;
  uint32_t adwKept[2];
  float afColor[4][3];
  float fScalar;
};
static_assert(sizeof(S_SDF_MATERIAL) == 68);
static_assert(offsetof(S_SDF_MATERIAL, afColor) == 16);
static_assert(offsetof(S_SDF_MATERIAL, fScalar) == 64);

struct S_SDF_CELL_HEAD {
  uint32_t dwTag;
  uint32_t dwVersion;
  uint32_t adwUnused[2];
  uint32_t dwCount;
  uint16_t wUnused;
};
static_assert(sizeof(S_SDF_CELL_HEAD) == 22);

// One grid vertex as stored.
struct S_SDF_VERTEX {
  uint16_t wHeight;
  uint16_t wUnused;
  float afNormal[3];
  uint32_t dwColor;  // copied unchanged into the vertex's colour element
};
static_assert(sizeof(S_SDF_VERTEX) == 20);
static_assert(offsetof(S_SDF_VERTEX, afNormal) == 4);
static_assert(offsetof(S_SDF_VERTEX, dwColor) == 16);

struct S_SDF_INDEX_HEAD {
  uint32_t dwTag;
  uint32_t dwVersion;
  uint32_t adwUnused[2];
  uint32_t dwCount;  // u32 indices follow, each stored as a 16-bit index
  uint32_t dwUnused20;
};
static_assert(sizeof(S_SDF_INDEX_HEAD) == 24);

#pragma pack(pop)

// Limits of what the ground can hold. The packed vertex position keeps grid x and z in
// 10 bits and the height in 12 (taller vertices are drawn at its top), a patch's indices
// are 16-bit, and the per-level tables have eight entries.
constexpr int32_t kMaxGridVerts = 1023;         // vertices per axis of the whole patch grid
constexpr uint32_t kMaxPackedHeight = 4095;
constexpr uint32_t kMaxPatchStreamVerts = 65536;
constexpr int32_t kMaxLevels = 8;

}  // namespace Terrain
