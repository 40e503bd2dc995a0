/*
 * Turns a ground file into a drawable grid of patches and answers simple questions about its
 * cells. A load checks the layout first, makes the device resources and patch records from it, and
 * then fills them from the chunks in the order they stand in the stream. BuildPatchBuffers comes
 * after a load, since it works from the heights the load kept. Failed loads and the destructor
 * both go through ReleaseResources, which uses the m_bShared flag to tell owned blocks from those
 * a clone borrows. Device work that may run on the background job is bracketed by
 * BeginJobDeviceAccess and EndJobDeviceAccess.
 */
#include "view/terrain/landscape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/application.h"
#include "app/core/background_job.h"
#include "app/display_mode.h"
#include "app/core/game_heap.h"
#include "engine/system/dx9_system.h"
#include "view/terrain/landscape_patch_vertices.h"
#include "view/terrain/landscape_reader.h"

Terrain::Landscape* g_pLandscape = nullptr;

namespace Terrain {

// The second number is the byte offset: the normal takes bytes 4 to 15, the grid coordinates 16 to
// 23, the morph values 24 to 27, and the colour starts at 28. CreateResources passes the element
// count 5 by hand, so a new element means changing both places.
const zeb2::S_DX9_VERTEX_ELEMENT kGroundVertexElements[5] = {
    {0, 0, 5, 0, plat::D3DDECLUSAGE_POSITION, 0},    // packed grid x, z and height
    {0, 4, 2, 0, plat::D3DDECLUSAGE_NORMAL, 0},
    {0, 16, 1, 0, plat::D3DDECLUSAGE_TEXCOORD, 0},   // grid x and z
    {0, 24, 5, 0, plat::D3DDECLUSAGE_TEXCOORD, 1},   // morph values of levels 0-3
    {0, 28, 13, 0, plat::D3DDECLUSAGE_COLOR, 0},
};

namespace {

constexpr uint32_t kIndexFormat16 = 1;
constexpr uint32_t kUsageDynamic = 1;

template <class T>
void ReleaseReference(T** ppObject) {
  // The null test and the reset below let a release run over slots that were never filled, or run
  // twice.
  if (*ppObject != nullptr) zeb2::CDX9System::ReleaseResource(*ppObject);
  *ppObject = nullptr;
}

template <class T>
void FreeBlock(T** ppBlock) {
  GetGameHeap().Free(*ppBlock);
  *ppBlock = nullptr;
}

// Whether n is 2^m + 1 with m >= 1.
bool IsPatchSize(int32_t n) { return n >= 3 && ((n - 1) & (n - 2)) == 0; }

// A new patch record as the set-up leaves it before the patch builder takes over.
S_LANDSCAPE_PATCH* NewPatchRecord() {
  void* pMemory = GameHeapAlloc(16, sizeof(S_LANDSCAPE_PATCH));
  if (pMemory == nullptr) return nullptr;
  auto* pPatch = new (pMemory) S_LANDSCAPE_PATCH{};
  pPatch->m_bDistanceLod = 1;
  pPatch->m_bVisible = 1;
  pPatch->m_bMark = 1;
  return pPatch;
}

}  // namespace

Landscape::Landscape() = default;

// The destructor releases device resources, so on the background job a Delete has to stand inside
// device access, as in the failure path of Clone.
Landscape::~Landscape() { ReleaseResources(); }

Landscape* Landscape::Create() { return MakeInHeap<Landscape>(); }

// DestroyInHeap gets the address of the parameter, not of the caller's variable, so the caller's
// own pointer keeps its old value and must be cleared there.
void Landscape::Delete(Landscape* pLandscape) { DestroyInHeap(&pLandscape); }

// --- loading --------------------------------------------------------------------------

bool Landscape::CheckLayout(const S_SDF_LAYOUT& layout) const {
  const int32_t n = layout.nPatchVerts;
  // The product is taken in 64 bits so that a huge n from the file cannot wrap past the limit. For
  // n = 33 the size test gives 32 & 31 = 0, and the stream needs 41 * 33 = 1353 vertices.
  if (!IsPatchSize(n) || (static_cast<int64_t>(n) + 8) * n > int64_t{kMaxPatchStreamVerts}) return false;
  // No levels is a ground without index lists (window mode reads none); more than the
  // per-level tables hold cannot be kept.
  if (layout.nLevels < 0 || layout.nLevels > kMaxLevels) return false;
  // LoadSdf divides by the cell size, so zero, negative, infinite and NaN values are refused here.
  if (!std::isfinite(layout.fCellSize) || !(layout.fCellSize > 0.0f)) return false;
  if (layout.nCellsX < 1 || layout.nCellsZ < 1) return false;
  // The whole patch grid must fit the packed position's 10-bit x and z.
  for (const int32_t nCells : {layout.nCellsX, layout.nCellsZ}) {
    // Rounds up to whole patches, because the last one may reach past the cells. With 100 cells
    // and n = 33 this is (100 + 31) / 32 = 4 patches, so 4 * 32 + 1 = 129 grid vertices are
    // tested, not 101.
    const int64_t nPatches = (static_cast<int64_t>(nCells) + n - 2) / (n - 1);
    if (nPatches * (n - 1) + 1 > kMaxGridVerts) return false;
  }
  return true;
}

bool Landscape::LoadSdf(zeb2::IInputStream* pStream, zeb2::CDX9GraphicsDevice* pDevice) {
  // A landscape holds one ground: whatever an earlier load left goes first.
  if (m_ppPatches != nullptr || m_pTexContext != nullptr || m_pHeights != nullptr || m_pCellWords != nullptr ||
      m_pLayers != nullptr || m_pVertexDecl != nullptr) {
    // The old ground must go before the new layout is stored: ReleaseResources walks the patch
    // array with m_nPatchesX and m_nPatchesZ, which have to be the counts that array was made
    // with.
    BeginJobDeviceAccess();
    ReleaseResources();
    EndJobDeviceAccess();
  }
  CSdfReader reader(pStream);
  // A failed load gives back what it made; on the background job, releasing device
  // resources needs the device as much as making them.
  auto fail = [this]() {
    BeginJobDeviceAccess();
    ReleaseResources();
    EndJobDeviceAccess();
    return false;
  };

  S_SDF_FILE_HEAD head;
  if (!reader.Read(&head, sizeof(head)) || head.dwTag != kSdfFileTag || head.dwVersion != kSdfFileVersion) {
    return fail();
  }
  S_SDF_LAYOUT layout;
  if (!reader.Read(&layout, sizeof(layout)) || layout.dwTag != kSdfLayoutTag ||
      layout.dwVersion != kSdfLayoutVersion || !CheckLayout(layout)) {
    return fail();
  }
  // The mode has to be known before CreateResources, which makes shared index streams only for
  // window mode and passes the mode to each patch.
  m_bDistanceLod = layout.dwMode != 0 ? 1 : 0;
  m_nExtentX = layout.nExtentX;
  m_nExtentZ = layout.nExtentZ;
  m_nCellsX = layout.nCellsX;
  m_nCellsZ = layout.nCellsZ;
  m_fCellSize = layout.fCellSize;
  m_fInvCellSize = static_cast<float>(1.0 / static_cast<double>(layout.fCellSize));
  m_nPatchVerts = layout.nPatchVerts;
  m_nLevels = layout.nLevels;
  m_fHeightScale = layout.fHeightScale;
  // m_nPatchVerts - 1 is a power of two, so the float quotient is exact and the result agrees with
  // the integer rounding in CheckLayout: 100 / 32 = 3.125 gives 4.
  m_nPatchesX = static_cast<int32_t>(std::ceil(static_cast<float>(m_nCellsX) / static_cast<float>(m_nPatchVerts - 1)));
  m_nPatchesZ = static_cast<int32_t>(std::ceil(static_cast<float>(m_nCellsZ) / static_cast<float>(m_nPatchVerts - 1)));
  m_nVertsX = m_nCellsX + 1;
  m_nVertsZ = m_nCellsZ + 1;

  // The chunks that must follow, at their smallest: no device resource is made for a
  // file that cannot hold its cells and vertices.
  const uint64_t uCells = static_cast<uint64_t>(m_nCellsX) * static_cast<uint64_t>(m_nCellsZ);
  const uint64_t uVerts = static_cast<uint64_t>(m_nVertsX) * static_cast<uint64_t>(m_nVertsZ);
  // The three count heads are those of the layers, tiles and vertices, with no entries counted for
  // the first two. A ground of 100 by 100 cells needs 20000 bytes of cell words and 101 * 101 =
  // 10201 vertex records on top of the heads.
  const uint64_t uRest = sizeof(S_SDF_COUNT_HEAD) * 3 + sizeof(S_SDF_MAP) + sizeof(S_SDF_MATERIAL) +
                         sizeof(S_SDF_CELL_HEAD) + uCells * 2 + uVerts * sizeof(S_SDF_VERTEX);
  if (!reader.Holds(uRest, 1)) return fail();

  BeginJobDeviceAccess();
  const bool bCreated = CreateResources(pDevice);
  EndJobDeviceAccess();
  if (!bCreated) return false;  // the set-up released what it made

  // Layers come before tiles in the stream, and ReadTiles checks its indices against the m_nLayers
  // that ReadLayers sets.
  if (!ReadLayers(reader) || !ReadTiles(reader)) return fail();
  S_SDF_MAP map;
  if (!reader.Read(&map, sizeof(map)) || map.dwTag != kSdfMapTag || map.dwVersion != kSdfChunkVersion) return fail();
  m_anMapValues[0] = map.anValues[0];
  m_anMapValues[1] = map.anValues[1];
  m_fMapSpanX = map.fSpanX;
  m_fMapSpanZ = map.fSpanZ;
  if (!reader.Read(&m_Material, sizeof(m_Material)) || m_Material.dwTag != kSdfMaterialTag ||
      m_Material.dwVersion != kSdfChunkVersion) {
    return fail();
  }
  if (!ReadCellWords(reader) || !ReadVertices(reader)) return fail();
  // Only window mode takes its index lists from the file. They come last, and reading them has no
  // say in the result of the load.
  if (m_bDistanceLod == 0) ReadIndexLists(reader, pDevice);
  return true;
}

bool Landscape::ReadLayers(CSdfReader& reader) {
  S_SDF_COUNT_HEAD head;
  if (!reader.Read(&head, sizeof(head)) || head.dwTag != kSdfLayerTag || head.dwVersion != kSdfChunkVersion) {
    return false;
  }
  // A ground without layers is valid: m_pLayers stays null and m_nLayers 0, which also makes
  // ReadTiles skip its entries.
  if (head.dwCount == 0) return true;
  if (!reader.Holds(head.dwCount, sizeof(S_SDF_LAYER))) return false;
  m_pLayers = static_cast<S_SDF_LAYER*>(GameHeapAlloc(16, sizeof(S_SDF_LAYER) * size_t{head.dwCount}));
  if (m_pLayers == nullptr) return false;
  if (!reader.Read(m_pLayers, static_cast<uint32_t>(sizeof(S_SDF_LAYER) * head.dwCount))) return false;
  // The count is set only once the records are in. If the read fails, the block is already in
  // m_pLayers, and the caller's fail() frees it.
  m_nLayers = head.dwCount;
  return true;
}

bool Landscape::ReadTiles(CSdfReader& reader) {
  S_SDF_COUNT_HEAD head;
  if (!reader.Read(&head, sizeof(head)) || head.dwTag != kSdfTileTag || head.dwVersion != kSdfChunkVersion) {
    return false;
  }
  // Without layers the entries are not in the file at all.
  if (m_nLayers == 0 || head.dwCount == 0) return true;
  // Each entry holds at least its own 4-byte size, so a count that the rest of the stream cannot
  // cover is refused before the loop.
  if (!reader.Holds(head.dwCount, 4)) return false;
  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  // One scratch list serves every entry. It has room for m_nLayers indices, which is why an
  // entry's size is compared with that count before its indices are read.
  auto* pIndices = pAllocator != nullptr ? static_cast<uint32_t*>(pAllocator->Alloc(size_t{m_nLayers} * 4)) : nullptr;
  if (pIndices == nullptr) return false;
  const uint32_t uKept = static_cast<uint32_t>(m_nPatchesX * m_nPatchesZ);
  bool bGood = true;
  for (uint32_t i = 0; i < head.dwCount && bGood; ++i) {
    uint32_t uSize = 0;
    // An entry longer than the layer count, or naming a layer that is not there,
    // cannot describe this ground.
    bGood = reader.Read(&uSize, 4) && uSize <= m_nLayers && reader.Read(pIndices, uSize * 4);
    for (uint32_t k = 0; k < uSize && bGood; ++k) bGood = pIndices[k] < m_nLayers;
    // Entry i belongs to patch i, counted row by row. Entries beyond the last patch are still read
    // and checked, to bring the stream to the next chunk, but they are not kept.
    if (bGood && i < uKept) bGood = SetPatchTileLayers(m_ppPatches[i], uSize, pIndices, m_pLayers);
  }
  pAllocator->Free(pIndices);
  return bGood;
}

bool Landscape::ReadCellWords(CSdfReader& reader) {
  S_SDF_CELL_HEAD head;
  if (!reader.Read(&head, sizeof(head)) || head.dwTag != kSdfCellTag || head.dwVersion != kSdfCellVersion) {
    return false;
  }
  const uint64_t uCells = static_cast<uint64_t>(m_nCellsX) * static_cast<uint64_t>(m_nCellsZ);
  // The count must match exactly, because the cell queries index this block by m_nCellsX and
  // m_nCellsZ alone. A failure after the allocation leaves the block in m_pCellWords for
  // ReleaseResources.
  if (head.dwCount != uCells) return false;
  m_pCellWords = static_cast<uint16_t*>(GameHeapAlloc(16, size_t{head.dwCount} * 2));
  return m_pCellWords != nullptr && reader.Read(m_pCellWords, head.dwCount * 2);
}

bool Landscape::ReadVertices(CSdfReader& reader) {
  S_SDF_COUNT_HEAD head;
  if (!reader.Read(&head, sizeof(head)) || head.dwTag != kSdfVertexTag || head.dwVersion != kSdfChunkVersion) {
    return false;
  }
  const uint64_t uVerts = static_cast<uint64_t>(m_nVertsX) * static_cast<uint64_t>(m_nVertsZ);
  if (head.dwCount != uVerts || !reader.Holds(uVerts, sizeof(S_SDF_VERTEX))) return false;
  // The heights stay in a local pointer until every record has been read, so a failure in this
  // function has to free them here; fail() would not find them.
  auto* pHeights = static_cast<uint16_t*>(GameHeapAlloc(16, size_t{head.dwCount} * 2));
  if (pHeights == nullptr) return false;
  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  auto* pRecords = pAllocator != nullptr
                       ? static_cast<S_SDF_VERTEX*>(pAllocator->Alloc(sizeof(S_SDF_VERTEX) * size_t{head.dwCount}))
                       : nullptr;
  bool bGood = pRecords != nullptr &&
               reader.Read(pRecords, static_cast<uint32_t>(sizeof(S_SDF_VERTEX) * head.dwCount));
  // Every 16-bit height is valid: the queries read the whole value, and the packed
  // vertex position caps what it keeps.
  for (uint32_t v = 0; v < head.dwCount && bGood; ++v) pHeights[v] = pRecords[v].wHeight;
  if (!bGood) {
    if (pRecords != nullptr) pAllocator->Free(pRecords);
    GetGameHeap().Free(pHeights);
    return false;
  }
  m_pHeights = pHeights;
  // ReleaseResources frees the heights only when this flag is set, so the pointer and the flag
  // must change together.
  m_bHeightsLoaded = 1;
  // The patch streams are locked on the device, which the job holds only in a hand-over.
  BeginJobDeviceAccess();
  for (int32_t r = 0; r < m_nPatchesZ; ++r) {
    for (int32_t c = 0; c < m_nPatchesX; ++c) {
      // Neighbouring patches share their border vertices, as the first vertex steps by
      // m_nPatchVerts - 1: with 33 vertices, patch 0 covers 0 to 32 and patch 1 starts at 32. Both
      // get that vertex from the same record.
      FillPatchVertices(GetPatch(c, r), pRecords, PatchFirstVertex(*this, c), PatchFirstVertex(*this, r), m_nVertsX,
                        m_nVertsZ);
    }
  }
  EndJobDeviceAccess();
  pAllocator->Free(pRecords);
  return true;
}

void Landscape::ReadIndexLists(CSdfReader& reader, zeb2::CDX9GraphicsDevice* pDevice) {
  // The loops follow the order of the stream and cannot be rearranged: for each level, two lists
  // per patch row by row, then one skirt per patch. Two levels of 2 by 2 patches read 8 lists and
  // 4 skirts, twice over.
  for (int32_t nLevel = 0; nLevel < m_nLevels; ++nLevel) {
    for (int32_t r = 0; r < m_nPatchesZ; ++r) {
      // Device access is taken for one row of patches at a time, so the job gives the device back
      // between rows instead of holding it through the whole read.
      BeginJobDeviceAccess();
      for (int32_t c = 0; c < m_nPatchesX; ++c) {
        ReadPatchLevelList(reader, GetPatch(c, r), nLevel, 0, pDevice);
        ReadPatchLevelList(reader, GetPatch(c, r), nLevel, 1, pDevice);
      }
      EndJobDeviceAccess();
    }
    BeginJobDeviceAccess();
    for (int32_t p = 0; p < m_nPatchesX * m_nPatchesZ; ++p)
      ReadPatchLevelSkirt(reader, m_ppPatches[p], nLevel, pDevice);
    EndJobDeviceAccess();
  }
}

// --- resources ------------------------------------------------------------------------

bool Landscape::CreateSharedIndexStreams(zeb2::CDX9GraphicsDevice* pDevice) {
  const uint32_t uHalf = static_cast<uint32_t>(m_nPatchVerts / 2);
  // Room for every cell of one patch at full detail: 24 indices of 2 bytes for each square of 2 by
  // 2 cells, which is six per cell. With 33 vertices uHalf is 16, giving 16 * 16 * 24 * 2 = 12288
  // bytes, and 25 slots * 4 groups * 2 buffers make 200 such streams.
  const uint32_t uBytes = uHalf * uHalf * 24 * 2;
  for (auto& slot : m_pSharedIndex) {
    for (auto& group : slot) {
      for (zeb2::CDX9IndexStream*& pStream : group) {
        pStream = pDevice->CreateIndexStream(uBytes, kIndexFormat16, kUsageDynamic, nullptr);
      }
    }
  }
  std::memset(m_nSharedIndexCount, 0, sizeof(m_nSharedIndexCount));
  return true;
}

void Landscape::ReleaseSharedIndexStreams() {
  for (auto& slot : m_pSharedIndex) {
    for (auto& group : slot) {
      for (zeb2::CDX9IndexStream*& pStream : group) ReleaseReference(&pStream);
    }
  }
  std::memset(m_nSharedIndexCount, 0, sizeof(m_nSharedIndexCount));
}

bool Landscape::CreateResources(zeb2::CDX9GraphicsDevice* pDevice) {
  // A load puts the origin back to zero, so an origin set beforehand is lost. BuildPatchBuffers
  // adds the origin to the patch centres, so it has to be set between the two.
  m_vOrigin = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  if (pDevice == nullptr) return false;
  m_pTexContext = pDevice->CreateTexContext(4, 0, 0);
  m_pVertexDecl = pDevice->CreateVertexDeclaration(kGroundVertexElements, 5);
  if (m_pTexContext == nullptr || m_pVertexDecl == nullptr) {
    ReleaseResources();
    return false;
  }
  if (!m_bDistanceLod && !m_bFar) CreateSharedIndexStreams(pDevice);
  m_nLastSlot = -1;
  m_nBufferSel = 0;
  const int32_t nPatches = m_nPatchesX * m_nPatchesZ;
  m_ppPatches = static_cast<S_LANDSCAPE_PATCH**>(GameHeapAlloc(16, sizeof(S_LANDSCAPE_PATCH*) * size_t(nPatches)));
  if (m_ppPatches == nullptr) {
    ReleaseResources();
    return false;
  }
  // The array is cleared before any record is made, because a failure halfway calls
  // ReleaseResources, which skips null entries but would follow stray ones.
  std::fill(m_ppPatches, m_ppPatches + nPatches, nullptr);
  for (int32_t p = 0; p < nPatches; ++p) {
    m_ppPatches[p] = NewPatchRecord();
    if (m_ppPatches[p] == nullptr) {
      ReleaseResources();
      return false;
    }
    InitPatch(m_ppPatches[p], m_nPatchVerts, m_nLevels, m_bDistanceLod != 0, this, pDevice);
  }
  return true;
}

void Landscape::ReleaseResources() {
  if (m_ppPatches != nullptr) {
    for (int32_t p = 0; p < m_nPatchesX * m_nPatchesZ; ++p) {
      // Null entries are left by a set-up that ran out of memory partway.
      if (m_ppPatches[p] == nullptr) continue;
      ReleasePatch(m_ppPatches[p]);
      GetGameHeap().Free(m_ppPatches[p]);
    }
    FreeBlock(&m_ppPatches);
  }
  ReleaseSharedIndexStreams();
  m_nLastSlot = -1;
  m_nBufferSel = 0;
  ReleaseReference(&m_pVertexDecl);
  // For a clone the layers, heights and cell words are only forgotten, not freed. The vertex
  // declaration, texture context and texture sets are released in both cases, since a clone holds
  // its own references to them.
  if (!m_bShared) GetGameHeap().Free(m_pLayers);
  m_pLayers = nullptr;
  m_nLayers = 0;
  ReleaseReference(&m_pTexture2);
  ReleaseReference(&m_pTexture);
  if (m_bHeightsLoaded && m_pHeights != nullptr && !m_bShared) GetGameHeap().Free(m_pHeights);
  m_pHeights = nullptr;
  m_bHeightsLoaded = 0;
  ReleaseReference(&m_pTexContext);
  if (!m_bShared) GetGameHeap().Free(m_pCellWords);
  m_pCellWords = nullptr;
}

Landscape* Landscape::Clone(Landscape* pSource, zeb2::CDX9GraphicsDevice* pDevice) {
  if (pSource == nullptr || pSource->m_ppPatches == nullptr || pDevice == nullptr) return nullptr;
  Landscape* pClone = Create();
  if (pClone == nullptr) return nullptr;
  // Set before anything can fail: the failure path deletes the clone, and this flag keeps its
  // destructor off the source's blocks.
  pClone->m_bShared = 1;
  pClone->m_bFar = pSource->m_bFar;
  pClone->m_bDistanceLod = pSource->m_bDistanceLod;
  pClone->m_fCellSize = pSource->m_fCellSize;
  pClone->m_fInvCellSize = pSource->m_fInvCellSize;
  pClone->m_nExtentX = pSource->m_nExtentX;
  pClone->m_nExtentZ = pSource->m_nExtentZ;
  pClone->m_nCellsX = pSource->m_nCellsX;
  pClone->m_nCellsZ = pSource->m_nCellsZ;
  pClone->m_nPatchVerts = pSource->m_nPatchVerts;
  pClone->m_nLevels = pSource->m_nLevels;
  pClone->m_fHeightScale = pSource->m_fHeightScale;
  pClone->m_nPatchesX = pSource->m_nPatchesX;
  pClone->m_nPatchesZ = pSource->m_nPatchesZ;
  pClone->m_vOrigin = pSource->m_vOrigin;
  pClone->m_nCamCellX = -1;
  pClone->m_nCamCellZ = -1;
  pClone->m_pTexContext = pSource->m_pTexContext;
  // The clone's ReleaseResources gives back one reference, so one is added here; otherwise
  // deleting the clone would take the source's.
  if (pClone->m_pTexContext != nullptr) zeb2::CDX9System::AddRefResource(pClone->m_pTexContext);
  pClone->m_pVertexDecl = pSource->m_pVertexDecl;
  if (pClone->m_pVertexDecl != nullptr) zeb2::CDX9System::AddRefResource(pClone->m_pVertexDecl);
  if (!pClone->m_bDistanceLod && !pClone->m_bFar) {
    BeginJobDeviceAccess();
    pClone->CreateSharedIndexStreams(pDevice);
    EndJobDeviceAccess();
  }
  pClone->m_nLastSlot = -1;
  pClone->m_nBufferSel = 0;
  const int32_t nPatches = pClone->m_nPatchesX * pClone->m_nPatchesZ;
  pClone->m_ppPatches =
      static_cast<S_LANDSCAPE_PATCH**>(GameHeapAlloc(16, sizeof(S_LANDSCAPE_PATCH*) * size_t(nPatches)));
  auto fail = [pClone]() -> Landscape* {
    BeginJobDeviceAccess();
    Delete(pClone);
    EndJobDeviceAccess();
    return nullptr;
  };
  if (pClone->m_ppPatches == nullptr) return fail();
  std::fill(pClone->m_ppPatches, pClone->m_ppPatches + nPatches, nullptr);
  for (int32_t p = 0; p < nPatches; ++p) {
    S_LANDSCAPE_PATCH* pPatch = NewPatchRecord();
    if (pPatch == nullptr) return fail();
    // Marks the record as borrowing before it is given the source's data, in step with the clone's
    // own m_bShared.
    pPatch->m_bShared = 1;
    pClone->m_ppPatches[p] = pPatch;
    const S_LANDSCAPE_PATCH* pFrom = pSource->m_ppPatches[p];
    ClonePatch(pPatch, pClone->m_nPatchVerts, pClone->m_nLevels, pClone->m_bDistanceLod != 0, pClone, pFrom, pDevice);
    pPatch->m_pTileLayers = pFrom->m_pTileLayers;
    pPatch->m_nTileLayers = pFrom->m_nTileLayers;
  }
  // These are plain pointer copies with no count behind them. A far ground must therefore have
  // been through BuildPatchBuffers before it is cloned, because that call frees its heights and
  // cell words and a clone made earlier would still point at them. The texture sets are not copied
  // here.
  pClone->m_pLayers = pSource->m_pLayers;
  pClone->m_nLayers = pSource->m_nLayers;
  pClone->m_anMapValues[0] = pSource->m_anMapValues[0];
  pClone->m_anMapValues[1] = pSource->m_anMapValues[1];
  pClone->m_fMapSpanX = pSource->m_fMapSpanX;
  pClone->m_fMapSpanZ = pSource->m_fMapSpanZ;
  pClone->m_Material = pSource->m_Material;
  pClone->m_pCellWords = pSource->m_pCellWords;
  pClone->m_nVertsX = pSource->m_nVertsX;
  pClone->m_nVertsZ = pSource->m_nVertsZ;
  pClone->m_pHeights = pSource->m_pHeights;
  pClone->m_bHeightsLoaded = pSource->m_bHeightsLoaded;
  return pClone;
}

void Landscape::BuildPatchBuffers() {
  if (m_ppPatches == nullptr || m_pHeights == nullptr) return;
  const int32_t nHalf = (m_nPatchVerts - 1) / 2;
  const float fHalf = static_cast<float>(nHalf) * m_fCellSize;
  // Half the diagonal of the patch square plus 300 units. With 33 vertices and a cell size of 100,
  // fHalf is 1600 and the radius about 2263 + 300 = 2563. It is the same for each patch, whatever
  // its heights.
  const float fRadius = std::sqrt(2.0f * fHalf * fHalf) + 300.0f;
  BuildLandscapeNodeTables(this);
  BeginJobDeviceAccess();
  for (int32_t r = 0; r < m_nPatchesZ; ++r) {
    for (int32_t c = 0; c < m_nPatchesX; ++c) {
      S_LANDSCAPE_PATCH* pPatch = GetPatch(c, r);
      const int32_t x0 = PatchFirstVertex(*this, c);
      const int32_t z0 = PatchFirstVertex(*this, r);
      bool bLocked = false;
      // A stream that is already locked is used as it is. bLocked records that the lock was taken
      // here, so that only this lock is undone below.
      if (pPatch->m_pLockedVerts == nullptr && pPatch->m_pVertexStream != nullptr) {
        pPatch->m_pLockedVerts = static_cast<uint8_t*>(pPatch->m_pVertexStream->Lock(0, 0, 0));
        bLocked = pPatch->m_pLockedVerts != nullptr;
      }
      BuildPatchEdgeVertices(pPatch, x0, z0);
      BuildPatchMorphValues(pPatch, x0, z0, m_nVertsX, m_nVertsZ, m_pHeights);
      if (bLocked) {
        pPatch->m_pVertexStream->Unlock();
        pPatch->m_pLockedVerts = nullptr;
      }
      const int32_t cx = x0 + nHalf;
      const int32_t cz = z0 + nHalf;
      // The centre at the height the patch is drawn at: culling is about the drawn mesh.
      const uint32_t uHeight = cx <= m_nCellsX && cz <= m_nCellsZ ? m_pHeights[cz * m_nVertsX + cx] : 0u;
      const float fHeight = static_cast<float>(DrawnGroundHeight(uHeight)) * m_fHeightScale;
      pPatch->m_vCenter = S_VECTOR4{static_cast<float>(cx) * m_fCellSize + m_vOrigin.x, fHeight + m_vOrigin.y,
                                          static_cast<float>(cz) * m_fCellSize + m_vOrigin.z, 1.0f};
      pPatch->m_fRadius = fRadius;
    }
  }
  EndJobDeviceAccess();
  // From here on a far ground has no heights, so a second call returns at the top, and the cell
  // queries answer null or false. A clone leaves the blocks alone because they belong to its
  // source.
  if (m_bFar && !m_bShared) {
    FreeBlock(&m_pHeights);
    FreeBlock(&m_pCellWords);
    m_bHeightsLoaded = 0;
  }
}

void Landscape::ResetPatchState() {
  if (m_ppPatches == nullptr) return;
  for (int32_t p = 0; p < m_nPatchesX * m_nPatchesZ; ++p) {
    // Records are not tested for null: a set-up that could not make each of them has released the
    // whole array.
    m_ppPatches[p]->m_bVisible = 1;
    m_ppPatches[p]->m_nLevel = 0;
    m_ppPatches[p]->m_fDistance = 0.0f;
  }
}

void Landscape::ClearPatchMarks() {
  if (m_ppPatches == nullptr) return;
  for (int32_t p = 0; p < m_nPatchesX * m_nPatchesZ; ++p) m_ppPatches[p]->m_bMark = 0;
}

void Landscape::SetTexture(zeb2::CDX9TexContext* pTexture) {
  if (pTexture == nullptr) return;
  // The new set is held before the old one goes, so giving the same set again keeps it.
  zeb2::CDX9System::AddRefResource(pTexture);
  ReleaseReference(&m_pTexture);
  m_pTexture = pTexture;
  ApplyTextureFilterQuality(GetApplication(), pTexture);
}

void Landscape::SetSecondTexture(zeb2::CDX9TexContext* pTexture) {
  if (pTexture == nullptr) return;
  zeb2::CDX9System::AddRefResource(pTexture);
  // Released only after the new set is held, for the same reason as in SetTexture.
  ReleaseReference(&m_pTexture2);
  m_pTexture2 = pTexture;
  ApplyTextureFilterQuality(GetApplication(), pTexture);
}

// --- accessors ------------------------------------------------------------------------

S_LANDSCAPE_PATCH* Landscape::GetPatch(int32_t nColumn, int32_t nRow) const {
  if (m_ppPatches == nullptr || nColumn < 0 || nRow < 0 || nColumn >= m_nPatchesX || nRow >= m_nPatchesZ) {
    return nullptr;
  }
  // Row by row, as the tile entries and skirts are stored: with 4 patches per row, column 1 of row
  // 2 is entry 9.
  return m_ppPatches[nRow * m_nPatchesX + nColumn];
}

uint16_t* Landscape::GetCellWord(int32_t x, int32_t z) const {
  // The counts are tested because std::clamp is undefined when its upper bound is below the lower
  // one, which an empty grid would give.
  if (m_pCellWords == nullptr || m_nCellsX <= 0 || m_nCellsZ <= 0) return nullptr;
  x = std::clamp(x, 0, m_nCellsX - 1);
  z = std::clamp(z, 0, m_nCellsZ - 1);
  return &m_pCellWords[z * m_nCellsX + x];
}

bool Landscape::TestCellSquare(int32_t nSize, int32_t x, int32_t z) const {
  const int32_t h = nSize / 2;
  // A size of 1 or less has no cells around the vertex and gives false.
  if (m_pCellWords == nullptr || h <= 0) return false;
  // Clamping every cell to the grid reads exactly the cells of the clamped range.
  const int32_t xLo = std::clamp(x - h, 0, m_nCellsX - 1);
  const int32_t xHi = std::clamp(x + h - 1, 0, m_nCellsX - 1);
  const int32_t zLo = std::clamp(z - h, 0, m_nCellsZ - 1);
  const int32_t zHi = std::clamp(z + h - 1, 0, m_nCellsZ - 1);
  for (int32_t cz = zLo; cz <= zHi; ++cz) {
    const uint16_t* pRow = &m_pCellWords[cz * m_nCellsX];
    for (int32_t cx = xLo; cx <= xHi; ++cx) {
      const uint16_t w = pRow[cx];
      if ((w & kCellSpecialMask) != 0 || (w & kCellDrawn) == 0) return true;
    }
  }
  return false;
}

bool Landscape::TestCellGroup(int32_t nGroup, int32_t x, int32_t z) const {
  const uint16_t* pWord = GetCellWord(x, z);
  if (pWord == nullptr || nGroup < 0 || nGroup >= kTextureGroupCount) return false;
  // Each group has three bits of the cell word, lowest group first: group 2 tests 7 << 6 = 0x1C0.
  // The four groups take up bits 0 to 11.
  return (*pWord & (7u << (3 * nGroup))) != 0;
}

bool Landscape::TestCellGroupInRect(int32_t nGroup, int32_t x0, int32_t x1, int32_t z0, int32_t z1) const {
  // Reversed ranges are refused before clamping, which could hide them: in a grid of 100 cells,
  // 120 to 110 would become 99 to 99 and read a cell.
  if (m_pCellWords == nullptr || nGroup < 0 || nGroup >= kTextureGroupCount || x0 > x1 || z0 > z1) return false;
  const uint16_t wBits = static_cast<uint16_t>(7u << (3 * nGroup));
  const int32_t xLo = std::clamp(x0, 0, m_nCellsX - 1);
  const int32_t xHi = std::clamp(x1, 0, m_nCellsX - 1);
  const int32_t zLo = std::clamp(z0, 0, m_nCellsZ - 1);
  const int32_t zHi = std::clamp(z1, 0, m_nCellsZ - 1);
  for (int32_t z = zLo; z <= zHi; ++z) {
    const uint16_t* pRow = &m_pCellWords[z * m_nCellsX];
    for (int32_t x = xLo; x <= xHi; ++x) {
      if ((pRow[x] & wBits) != 0) return true;
    }
  }
  return false;
}

zeb2::CDX9IndexStream* Landscape::GetSharedIndexStream(int32_t nSlot, int32_t nGroup) const {
  if (nSlot < 0 || nSlot >= kSharedSlotCount || nGroup < 0 || nGroup >= kTextureGroupCount) return nullptr;
  // The mask keeps the index within the two buffers whatever value m_nBufferSel has.
  return m_pSharedIndex[nSlot][nGroup][m_nBufferSel & 1u];
}

}  // namespace Terrain
