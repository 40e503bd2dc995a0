// Model files ("_M1G", version "2300") and the model data a scene reads them into.
//
// A model file holds everything needed to draw and animate one model: bounding box,
// materials, texture sets, shader parameter lists, vertex and index buffers, vertex
// declarations, draw records, bone palettes, mesh groups by scene layer, skeletons
// with rest poses and bone maps, bind matrices, cloth records and locator records.
// CScene::LoadModelData reads it into one block of the scene's heap whose size follows
// from the 32 counts of the "FM1G" chunk, with the CModelData object at its start and
// every table carved from the rest. Device buffers are made on the graphics device or
// kept as data blocks of the scene heap, as the caller asks.
//
// Everything the reader hands out has been checked against the block and against the
// other tables: indices of draw records, layer entries, palettes, declarations and
// cloth records are in range, draw calls stay inside their buffers, and every parent
// node precedes its children. A file that breaks any of this is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/byte_reader.h"
#include "engine/system/math_helpers.h"
#include "engine/system/resource.h"
#include "engine/scene/model/cloth_chunk.h"

namespace zeb2 {

class CScene;
class CDX9GraphicsDevice;
class CDX9VertexStream;
class CDX9IndexStream;
class CDX9VertexDeclaration;
class IInputStream;
class IMemoryAllocator;

// Four ASCII characters as the little-endian word a file stores.
constexpr uint32_t MakeModelTag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

constexpr uint32_t kModelMagic = MakeModelTag("_M1G");
constexpr uint32_t kModelVersion = MakeModelTag("2300");
constexpr uint32_t kModelTagCounts = MakeModelTag("FM1G");
constexpr uint32_t kModelTagGeometry = MakeModelTag("GM1G");
constexpr uint32_t kModelTagBindMatrices = MakeModelTag("MM1G");
constexpr uint32_t kModelTagSkeleton = MakeModelTag("SM1G");
constexpr uint32_t kModelTagCloth = MakeModelTag("ONUN");
constexpr uint32_t kModelTagLocators = MakeModelTag("LLOC");
constexpr uint32_t kModelTagNodes = MakeModelTag("NM1G");  // skipped

// Geometry-chunk versions that change head sizes and what the reader computes.
constexpr uint32_t kGeometryVersion0400 = MakeModelTag("0400");  // newer: 16-byte vertex, 12-byte index heads
constexpr uint32_t kGeometryVersion1400 = MakeModelTag("1400");  // newer: 36-byte mesh-group heads
constexpr uint32_t kGeometryVersion2400 = MakeModelTag("2400");  // older: bind ranges computed

// Limits of the engine that the tables must respect.
constexpr uint32_t kModelMaxSkeletons = 8;
constexpr uint32_t kModelMaxTexturesPerSet = 8;
constexpr uint32_t kModelMaxDeclElements = 16;
constexpr uint32_t kModelMaxDeclBuffers = 16;
constexpr uint32_t kModelMaxPaletteItems = 48;  // the shader's palette
// A draw record's palette, texture set or parameter list may be absent.
constexpr uint32_t kModelNoIndex = 0xFFFFFFFFu;
// Top bit of a bind or node index of a palette item: the parent's.
constexpr uint32_t kModelParentBit = 0x80000000u;

// Draw-record flags.
constexpr uint32_t kDrawFlagOwnMaterial = 0x1;  // material of this model (else the parent's)
constexpr uint32_t kDrawFlagNoPalette = 0x2;    // drawn without a bone palette

// Skeleton flags.
constexpr uint32_t kSkeletonFlagScale = 0x1;  // rest poses carry scale

// The 32 "FM1G" counts; they only size the model-data block. The builder in tools/
// writes them from the content it emits.
enum EModelCount : uint32_t {
  kCountBoneMapEntries = 0,    // bone-map entries of all skeletons
  kCountSkeletons = 1,         // "SM1G" chunks
  kCountMaxNodes = 2,          // largest node count of a skeleton
  kCountMaterials = 3,
  kCountBindMatrices = 4,
  kCountTextureSets = 5,
  kCountVertexBuffers = 6,
  kCountParamItems = 7,        // items of all parameter lists
  kCountParamNameBytes = 8,
  kCountParamValueBytes = 9,
  kCountParamLists = 10,
  kCountDeclarations = 11,
  kCountDeclBufferIndices = 12,
  kCountPalettes = 13,
  kCountPaletteItems = 14,
  kCountIndexBuffers = 15,
  kCountDrawRecords = 16,
  kCountDrawCalls = 17,
  kCountMeshGroups = 18,
  kCountLayerEntries = 19,
  kCountLayerDrawIndices = 20,  // draw-record indices of all layer entries
  kCountLocatorEntries = 21,
  kCountLocatorRecords = 22,
  kCountClothChains = 23,
  kCountChainCollisionSets = 24,
  kCountChainJoints = 25,
  kCountClothSheets = 26,
  kCountSheetCollisionSets = 27,
  kCountSheetParticles = 28,
  kCountSheetPinned = 29,
  kCountSheetStripStarts = 30,
  kCountSkeletonParts = 31,
  kModelCountTotal = 32,
};

// Bytes of the model-data block for the given counts, or 0 when they describe more than
// a heap can hold. Every table is sized from its in-memory record, with room for the
// alignment of each carved array.
uint64_t ComputeModelDataBlockSize(const uint32_t (&adwCounts)[kModelCountTotal]);

// --- file records ---------------------------------------------------------------------

struct S_M1G_FILE_HEADER {
  uint32_t dwMagic;        // "_M1G"
  uint32_t dwVersion;      // "2300"
  uint32_t dwUnused8;
  uint32_t dwHeaderSize;   // bytes past the first 24 are skipped
  uint32_t dwUnused16;
  uint32_t dwChunkCount;   // including "FM1G"
};
static_assert(sizeof(S_M1G_FILE_HEADER) == 24);

struct S_M1G_CHUNK_HEAD {
  uint32_t dwTag;
  uint32_t dwVersion;
  uint32_t dwSize;  // including this head
};
static_assert(sizeof(S_M1G_CHUNK_HEAD) == 12);

// What follows the "GM1G" chunk head, before the sections.
struct S_M1G_GEOMETRY_HEAD {
  uint32_t adwUnused[2];
  float afBoundMin[3];
  float afBoundMax[3];
  uint32_t dwSectionCount;
};
static_assert(sizeof(S_M1G_GEOMETRY_HEAD) == 36);

// Geometry section types.
enum EGeometrySection : uint32_t {
  kSectionMaterials = 1,
  kSectionTextureSets = 2,
  kSectionParamLists = 3,
  kSectionVertexBuffers = 4,
  kSectionDeclarations = 5,
  kSectionPalettes = 6,
  kSectionIndexBuffers = 7,
  kSectionDrawRecords = 8,
  kSectionMeshGroups = 9,
};

struct S_M1G_SECTION_HEAD {
  uint32_t dwType;
  uint32_t dwSize;  // not used
};
static_assert(sizeof(S_M1G_SECTION_HEAD) == 8);

struct S_M1G_TEXTURE_SET_HEAD {
  uint32_t dwUnused;
  uint32_t dwCount;     // textures, at most 8
  uint32_t dwChannels;  // items 0..channels-1 are coordinate channels
  uint32_t dwSpecial;   // special channel index (negative: none)
};
static_assert(sizeof(S_M1G_TEXTURE_SET_HEAD) == 16);

struct S_M1G_PARAM_ITEM_HEAD {
  uint32_t dwTotalSize;  // head, name and value
  uint32_t dwNameSize;
  uint16_t wKind;        // 0 shader parameter, 1 the shader's own hook
  uint16_t wP0;          // lookup hint
  uint16_t wP1;
  uint16_t wP2;
};
static_assert(sizeof(S_M1G_PARAM_ITEM_HEAD) == 16);

// Vertex-buffer head of geometry newer than "0400"; older files have the first three
// words only and usage 0.
struct S_M1G_VERTEX_BUFFER_HEAD {
  uint32_t dwUnused;
  uint32_t dwStride;
  uint32_t dwVertexCount;
  uint32_t dwUsage;
};
static_assert(sizeof(S_M1G_VERTEX_BUFFER_HEAD) == 16);

// Index-buffer head of geometry newer than "0400"; older files have two words, usage 0.
struct S_M1G_INDEX_BUFFER_HEAD {
  uint32_t dwIndexCount;
  uint32_t dwBitsPerIndex;  // 16 or 32
  uint32_t dwUsage;
};
static_assert(sizeof(S_M1G_INDEX_BUFFER_HEAD) == 12);

struct S_M1G_PALETTE_ITEM {
  int32_t nBind;    // bind matrix; top bit: the parent model's
  int32_t nNode;    // bone node; top bit: the parent object's
  int32_t nMatrix;  // matrix node; equal to nNode: that node's matrix alone
};
static_assert(sizeof(S_M1G_PALETTE_ITEM) == 12);

struct S_M1G_DRAW_RECORD {
  uint32_t dwFlags;        // kDrawFlag*
  uint32_t dwDeclaration;
  uint32_t dwPalette;      // or kModelNoIndex
  uint32_t dwMaterial;     // this model's or the parent's (flag bit 0)
  uint32_t dwShaderKey;    // the record's variant key
  uint32_t dwParamList;    // or kModelNoIndex
  uint32_t dwTextureSet;   // or kModelNoIndex
  uint32_t dwIndexBuffer;
  uint32_t dwCallCount;
};
static_assert(sizeof(S_M1G_DRAW_RECORD) == 36);

// Arguments of the device's indexed draw.
struct S_M1G_DRAW_CALL {
  uint32_t dwKind;
  uint32_t dwMinIndex;
  uint32_t dwVertexCount;
  uint32_t dwStartIndex;
  uint32_t dwIndexCount;
};
static_assert(sizeof(S_M1G_DRAW_CALL) == 20);

// Mesh-group head of geometry newer than "1400"; older files have the first five words.
struct S_M1G_MESH_GROUP_HEAD {
  uint32_t dwSkeleton;
  uint32_t dwKind;  // 0 or 1
  uint32_t dwUnused;
  uint32_t dwACount;
  uint32_t dwBCount;
  uint32_t dwOwnBindMin;
  uint32_t dwOwnBindRange;
  uint32_t dwParentBindMin;
  uint32_t dwParentBindRange;
};
static_assert(sizeof(S_M1G_MESH_GROUP_HEAD) == 36);

// A layer entry as the file has it; n draw-record indices follow. This is also the
// name record offered to the scene's layer callback.
struct S_M1G_LAYER_ENTRY_HEAD {
  char achName[16];
  uint32_t dwPartKind;  // 1: a cloth-sheet part
  uint32_t dwSheet;     // cloth-sheet index
  uint32_t dwCount;
};
static_assert(sizeof(S_M1G_LAYER_ENTRY_HEAD) == 28);

// What follows the "SM1G" chunk head: bone map, part sizes and padding to 4 bytes
// follow; the rest poses start dwDataOffset bytes from the chunk's start.
struct S_M1G_SKELETON_HEAD {
  uint32_t dwDataOffset;
  uint32_t dwFlags;  // kSkeletonFlag*
  uint16_t wNodeCount;
  uint16_t wBoneMapLength;
  uint16_t wPartCount;
  uint16_t wUnused;
};
static_assert(sizeof(S_M1G_SKELETON_HEAD) == 16);

// A node's rest pose (also the layout of a sampled pose).
struct S_MODEL_REST_POSE {
  float afScale[3];
  int32_t nParent;  // node index; negative: a root
  float afRotation[4];
  float afPosition[4];
};
static_assert(sizeof(S_MODEL_REST_POSE) == 48);
static_assert(offsetof(S_MODEL_REST_POSE, nParent) == 12);

struct alignas(16) S_MODEL_MATERIAL {
  static constexpr uint32_t kShaderKeyWord = 7;  // the word at byte 28
  uint32_t adwWords[16];
};
static_assert(sizeof(S_MODEL_MATERIAL) == 64);

// One texture of a texture set (the shader's texture-input item).
struct S_MODEL_TEXTURE_ITEM {
  uint16_t wTexture;
  uint16_t wCoordSet;
  uint16_t wFirstStage;
  uint16_t wSecondStage;
  uint16_t wLayoutC;
  uint16_t wLayoutD;
};
static_assert(sizeof(S_MODEL_TEXTURE_ITEM) == 12);

// The 104 bytes handed whole to the shader as its texture-input description.
struct S_MODEL_TEXTURE_SET {
  uint16_t wCount;
  uint16_t wChannels;
  int16_t nSpecial;
  uint16_t wSpare;
  S_MODEL_TEXTURE_ITEM aItems[kModelMaxTexturesPerSet];
};
static_assert(sizeof(S_MODEL_TEXTURE_SET) == 104);

// A locator record; the shapes of a collision set are these records.
struct S_MODEL_LOCATOR {
  uint32_t dwType;      // shape type
  uint32_t dwNode;      // the node whose matrix carries it
  float afParams[2];
  float afLengths[3];   // the lengths rows 0..2 are scaled to on load
  uint32_t dwUnused;
  S_MATRIX44 matrix;    // relative to the node; rows at bytes 32, 48, 64, 80
};
static_assert(sizeof(S_MODEL_LOCATOR) == 96);
static_assert(offsetof(S_MODEL_LOCATOR, afLengths) == 16);
static_assert(offsetof(S_MODEL_LOCATOR, matrix) == 32);

// --- in-memory tables -------------------------------------------------------------------

template <class T>
struct S_MODEL_TABLE {
  uint32_t dwCount = 0;
  T* pItems = nullptr;

  T* begin() const { return pItems; }
  T* end() const { return pItems + dwCount; }
  T& operator[](uint32_t i) const { return pItems[i]; }
};

// A buffer kept in the scene heap instead of on the device: a block of its own whose
// head is two words of -1 (so a release never frees it), then the sizes; the data
// follows the head. The model data frees these blocks when it goes.
struct S_MODEL_HEAP_BUFFER {
  int32_t anHead[2];
  uint32_t dwBitsPerIndex;  // index data
  uint32_t dwUsage;
  uint32_t dwSize;          // bytes of data
  uint32_t dwElementCount;  // declarations
  uint32_t adwPad[2];

  uint8_t* GetData() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* GetData() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};
static_assert(sizeof(S_MODEL_HEAP_BUFFER) == 32);

// Exactly one of pStream and pHeap is set.
struct S_MODEL_VERTEX_BUFFER {
  uint32_t dwStride;
  uint32_t dwVertexCount;
  uint32_t dwUsage;
  uint32_t dwSize;
  CDX9VertexStream* pStream;
  S_MODEL_HEAP_BUFFER* pHeap;
};

struct S_MODEL_INDEX_BUFFER {
  uint32_t dwIndexCount;
  uint32_t dwBitsPerIndex;
  uint32_t dwUsage;
  uint32_t dwSize;  // without the padding
  CDX9IndexStream* pStream;
  S_MODEL_HEAP_BUFFER* pHeap;
};

// Exactly one of pDecl and pHeap (the elements) is set.
struct S_MODEL_DECLARATION {
  CDX9VertexDeclaration* pDecl;
  S_MODEL_HEAP_BUFFER* pHeap;
  uint32_t dwBufferCount;
  uint32_t dwElementCount;
  const uint32_t* pdwBuffers;  // vertex buffers bound to streams 0 upwards
};

struct S_MODEL_PARAM_ITEM {
  S_M1G_PARAM_ITEM_HEAD head;
  const char* pszName;   // zero-terminated; null when the name is empty
  const void* pValue;    // null when the value is empty
  uint32_t dwValueSize;
};

struct S_MODEL_PALETTE {
  uint32_t dwCount;
  const S_M1G_PALETTE_ITEM* pItems;
};

struct S_MODEL_DRAW_RECORD {
  S_M1G_DRAW_RECORD rec;
  const S_M1G_DRAW_CALL* pCalls;
};

// Draw records of one layer. The palette base counts, over the group's entries before
// this one and over this one's records, each record whose palette differs from the
// previous record's in the same entry (the first record of an entry always counts):
// the palette output of a model object finds this entry's palettes at 48 x base.
struct S_MODEL_LAYER_ENTRY {
  int32_t nLayer;        // the scene layer
  uint32_t dwPartKind;   // the word after the name
  uint32_t dwSheet;      // cloth-sheet index
  uint32_t dwBasePalette;
  uint32_t dwCount;
  const uint32_t* pdwDrawRecords;
};

// A skeleton: bone map (node per bone identifier, negative: none), part sizes and rest
// poses. The animated node count leaves out the nodes of parts 1 and later.
struct S_MODEL_SKELETON {
  uint32_t dwFlags;
  uint16_t wNodeCount;
  uint16_t wBoneMapLength;
  uint16_t wPartCount;
  uint16_t wAnimatedCount;
  const int16_t* pnBoneMap;
  const uint16_t* pwPartSizes;
  const S_MODEL_REST_POSE* pRestPoses;
};

// Layer entries 0..a-1 come first, then a..a+b-1.
struct S_MODEL_MESH_GROUP {
  const S_MODEL_SKELETON* pSkeleton;
  uint32_t dwSkeleton;
  uint32_t dwKind;
  uint32_t dwACount;
  uint32_t dwBCount;
  uint32_t dwPaletteTotal;
  uint32_t dwOwnBindMin;
  uint32_t dwOwnBindRange;
  uint32_t dwParentBindMin;
  uint32_t dwParentBindRange;
  S_MODEL_LAYER_ENTRY* pEntries;
};

// Groups of one kind follow one another; the k-th kind-1 group belongs to the k-th
// kind-0 group.
struct S_MODEL_MESH_GROUP_TABLE {
  uint32_t dwCount = 0;
  uint32_t dwKind0Count = 0;
  uint32_t dwKind1Count = 0;
  S_MODEL_MESH_GROUP** ppKind0 = nullptr;  // first group of each kind (null: none)
  S_MODEL_MESH_GROUP** ppKind1 = nullptr;
  S_MODEL_MESH_GROUP** ppGroups = nullptr;  // file order
};

// A locator entry; as a collision set its kind is dwKind and its shapes the records.
struct S_MODEL_LOCATOR_ENTRY {
  uint32_t dwKind;
  uint32_t dwCount;
  S_MODEL_LOCATOR* pRecords;
};

// --- the model data ----------------------------------------------------------------------

class CModelData final : public CResource {
 public:
  static constexpr uint32_t kClearedHeadBytes = 120;

  // Reads a model file into a block of the scene's heap: device buffers on the scene's
  // device when bCreateDeviceBuffers, else heap data blocks. Null on any short read, bad
  // magic, version or chunk, an unknown layer the scene's callback does not register, a
  // table that does not fit the block or an index out of range; the heap is then as it
  // was. CScene::LoadModelData calls this.
  static CModelData* Load(CScene* pScene, IInputStream* pStream, bool bCreateDeviceBuffers);

  // Releases the attached resource, every device buffer and declaration and every heap
  // data block, and returns the block to the owner scene's heap.
  void Destroy() override;

  // Node set g (one level of detail) is kind-0 mesh group g: its skeleton gives the
  // remap table (bone map), node count and animated count. Null outside the groups.
  uint32_t GetNodeSetCount() const { return m_MeshGroups.dwKind0Count; }
  const S_MODEL_SKELETON* GetNodeSet(uint32_t dwSet) const;
  // Kind-0 mesh group i (the group a model object shows), or null.
  const S_MODEL_MESH_GROUP* GetGroup(uint32_t dwIndex) const;
  // The bone palette a cloth sheet's bone-map index names, or null.
  const S_MODEL_PALETTE* GetBoneMap(uint32_t dwIndex) const {
    return dwIndex < m_Palettes.dwCount ? &m_Palettes[dwIndex] : nullptr;
  }
  // The locator entry a collision-set index names, or null.
  const S_MODEL_LOCATOR_ENTRY* GetCollisionSet(uint32_t dwIndex) const {
    return dwIndex < m_Locators.dwCount ? &m_Locators[dwIndex] : nullptr;
  }
  // Size of the block (the object and its tables).
  size_t GetBlockSize() const { return m_nBlockSize; }

  CScene* m_pOwner = nullptr;
  CResource* m_pAttached = nullptr;  // released with the model data
  S_VECTOR4 m_vBoundMin{};  // w = 1 once a "GM1G" chunk set it
  S_VECTOR4 m_vBoundMax{};
  S_MODEL_MESH_GROUP_TABLE m_MeshGroups;
  S_MODEL_TABLE<S_MODEL_INDEX_BUFFER> m_IndexBuffers;
  S_MODEL_TABLE<S_MODEL_VERTEX_BUFFER> m_VertexBuffers;
  S_MODEL_TABLE<S_MODEL_DECLARATION> m_Declarations;
  S_MODEL_TABLE<S_MATRIX44> m_BindMatrices;
  S_MODEL_TABLE<S_MODEL_PALETTE> m_Palettes;
  S_MODEL_TABLE<S_MODEL_MATERIAL> m_Materials;
  S_MODEL_TABLE<S_MODEL_TABLE<S_MODEL_PARAM_ITEM>> m_ParamLists;
  S_MODEL_TABLE<S_MODEL_TEXTURE_SET> m_TextureSets;
  S_MODEL_TABLE<S_MODEL_DRAW_RECORD> m_DrawRecords;
  S_MODEL_TABLE<S_MODEL_LOCATOR_ENTRY> m_Locators;
  S_CLOTH_TABLES m_Cloth;
  // Declarations made later by the game, a block of the scene heap of their own.
  S_MODEL_TABLE<S_MODEL_DECLARATION> m_ExtraDeclarations;
  int32_t m_nBoneTable = -1;
  uint8_t m_byFlag = 1;

  uint32_t m_dwSkeletonCount = 0;
  S_MODEL_SKELETON m_aSkeletons[kModelMaxSkeletons] = {};
  uint32_t m_dwGeometryVersion = 0;  // of the last "GM1G" chunk

 private:
  friend class CModelLoader;
  explicit CModelData(CScene* pOwner, size_t nBlockSize) : m_pOwner(pOwner), m_nBlockSize(nBlockSize) {}
  ~CModelData() override;

  size_t m_nBlockSize;
};

// --- reading helpers, shared with the cloth chunk reader -----------------------------------

// Reads the bytes of one chunk from the stream and never past the chunk's end.
class CModelChunkReader {
 public:
  CModelChunkReader(IInputStream* pStream, uint64_t nLimit) : m_pStream(pStream), m_nRemaining(nLimit) {}

  // Exactly nBytes, or false (short stream or past the chunk).
  bool Read(void* pBuffer, uint64_t nBytes);
  bool Skip(uint64_t nBytes);
  // A little-endian word; *pValue is left as it was when the bytes are not there.
  bool ReadU32(uint32_t* pValue) {
    uint8_t aby[4];
    if (!Read(aby, sizeof aby)) return false;
    *pValue = ByteReader::LoadU32(aby);
    return true;
  }
  bool SkipRest() { return Skip(m_nRemaining); }
  // Accounts for nBytes that a nested reader over this chunk's stream consumed.
  bool Advance(uint64_t nBytes) {
    if (nBytes > m_nRemaining) return false;
    m_nRemaining -= nBytes;
    return true;
  }
  uint64_t GetRemaining() const { return m_nRemaining; }
  // Whether the rest of the chunk, and the stream, hold nBytes: asked before a buffer
  // is made for them, so a short file never asks for the memory it claims.
  bool Holds(uint64_t nBytes) const;
  IInputStream* GetStream() const { return m_pStream; }

 private:
  IInputStream* m_pStream;
  uint64_t m_nRemaining;
};

// Carves the tables of the model data from its block: growing tables upward from just
// after the object, fixed-size records downward from the block's end. A carve that
// would cross the other side gives null. Carved memory is zeroed.
class CModelBlockCarver {
 public:
  CModelBlockCarver(uint8_t* pLow, uint8_t* pHigh) : m_pLow(pLow), m_pHigh(pHigh) {}

  void* CarveUp(uint64_t nBytes, size_t nAlign);
  void* CarveDown(uint64_t nBytes, size_t nAlign);
  template <class T>
  T* Up(uint64_t nCount) {
    return static_cast<T*>(CarveUp(nCount * sizeof(T), alignof(T)));
  }
  template <class T>
  T* Down(uint64_t nCount) {
    return static_cast<T*>(CarveDown(nCount * sizeof(T), alignof(T)));
  }
  size_t GetFree() const { return static_cast<size_t>(m_pHigh - m_pLow); }

 private:
  uint8_t* m_pLow;
  uint8_t* m_pHigh;
};

}  // namespace zeb2
