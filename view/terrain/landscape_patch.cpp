/*
 * Builds and tears down the records that tie a patch's device streams to its heap blocks. A record
 * starts in InitPatch, which creates its streams and node table, or in ClonePatch, which takes
 * references on a source's streams and points at its table. The level readers then fill single
 * index lists through one common chunk reader, and SetPatchTileLayers replaces the tile list.
 * ReleasePatch ends both kinds of record, and m_bShared decides there whether the heap blocks are
 * freed. A stream or table that could not be made stays null, which the rebuild and draw code
 * tests.
 */
#include "view/terrain/landscape_patch.h"

#include <algorithm>
#include <cstring>

#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/system/dx9_system.h"
#include "view/terrain/landscape_reader.h"
#include "view/terrain/terrain_geometry_buffer.h"

namespace Terrain {

namespace {

constexpr uint32_t kIndexFormat16 = 1;
constexpr uint32_t kUsageStatic = 0;
constexpr uint32_t kUsageDynamic = 1;

void ReleaseStream(zeb2::CDX9IndexStream** ppStream) {
  if (*ppStream != nullptr) zeb2::CDX9System::ReleaseResource(*ppStream);
  *ppStream = nullptr;
}

// The extra reference lets each holder call ReleaseStream on its own pointer without ending the
// stream for the other.
zeb2::CDX9IndexStream* ShareStream(zeb2::CDX9IndexStream* pStream) {
  if (pStream != nullptr) zeb2::CDX9System::AddRefResource(pStream);
  return pStream;
}

zeb2::CDX9IndexStream* CreateDynamicIndices(zeb2::CDX9GraphicsDevice* pDevice, uint32_t uIndices) {
  return pDevice != nullptr ? pDevice->CreateIndexStream(uIndices * 2, kIndexFormat16, kUsageDynamic, nullptr)
                            : nullptr;
}

// Overwrites the pointers without releasing them, so the record must hold no group streams yet.
// With 33 vertices a side each stream takes 16 * 16 * 24 = 6144 indices, two triangles on each of
// the 32 * 32 cells.
void CreateGroupStreams(S_LANDSCAPE_PATCH* pPatch, zeb2::CDX9GraphicsDevice* pDevice) {
  for (auto& pair : pPatch->m_pGroupIndex) {
    for (zeb2::CDX9IndexStream*& pStream : pair)
      pStream = CreateDynamicIndices(pDevice, PatchGroupIndexCapacity(pPatch->m_nVerts));
  }
  std::fill(std::begin(pPatch->m_nGroupIndexCount), std::end(pPatch->m_nGroupIndexCount), 0u);
}

void CreateSkirtStreams(S_LANDSCAPE_PATCH* pPatch, zeb2::CDX9GraphicsDevice* pDevice) {
  for (zeb2::CDX9IndexStream*& pStream : pPatch->m_pSkirtIndex) {
    // The capacity matches the longest skirt BuildPatchSkirt can write: four edges of 2n + 4
    // indices, which is 280 for n = 33.
    pStream = CreateDynamicIndices(pDevice, PatchSkirtIndexCapacity(pPatch->m_nVerts));
  }
  pPatch->m_nSkirtIndexCount = 0;
}

// Reads one index-list chunk into *ppStream / *pCount. Indices must stay below
// uVertexLimit: a 16-bit stream cannot hold more, and a draw names no more vertices.
void ReadIndexChunk(CSdfReader& reader, zeb2::CDX9IndexStream** ppStream, uint32_t* pCount, uint32_t uVertexLimit,
                    zeb2::CDX9GraphicsDevice* pDevice) {
  S_SDF_INDEX_HEAD head;
  if (!reader.Read(&head, sizeof(head))) return;
  // A foreign chunk returns before the release below, so a list read earlier survives it.
  if (head.dwTag != kSdfIndexTag || head.dwVersion != kSdfChunkVersion) return;
  ReleaseStream(ppStream);
  *pCount = 0;
  const uint32_t uCount = head.dwCount;
  if (uCount == 0) return;
  // The upper bound keeps uCount * 4 within 32 bits: 0x3FFFFFFF * 4 is 0xFFFFFFFC, and one more
  // would wrap to 0.
  if (!reader.Holds(uCount, 4) || uCount > 0x3FFFFFFFu) {
    reader.Skip(reader.GetBytesLeft());  // the file ends inside this list
    return;
  }
  zeb2::CDX9IndexStream* pStream =
      pDevice != nullptr ? pDevice->CreateIndexStream(uCount * 2, kIndexFormat16, kUsageStatic, nullptr) : nullptr;
  void* pLocked = nullptr;
  LockGeometryBuffer(pStream, &pLocked, kGeometryLockWrite);
  auto* pCursor = static_cast<uint16_t*>(pLocked);
  // Without a writable buffer the loop still runs, because the whole list has to be consumed for
  // the reader to stand at the next chunk.
  bool bGood = pCursor != nullptr;
  uint32_t adwChunk[256];
  // File indices take 4 bytes and stream indices 2, so they pass through a small buffer; 600
  // indices go in rounds of 256, 256 and 88.
  for (uint32_t uDone = 0; uDone < uCount;) {
    const uint32_t uTake = std::min<uint32_t>(uCount - uDone, 256);
    if (!reader.Read(adwChunk, uTake * 4)) {
      bGood = false;
      break;
    }
    // A bad index stops the copying but not the outer loop, which goes on reading to the end of
    // the list.
    for (uint32_t i = 0; i < uTake && bGood; ++i) {
      if (adwChunk[i] >= uVertexLimit) {
        bGood = false;
      } else {
        pCursor[uDone + i] = static_cast<uint16_t>(adwChunk[i]);
      }
    }
    uDone += uTake;
  }
  if (pCursor != nullptr) pStream->Unlock();
  // The caller's pointer and count were cleared above, so dropping the local stream is enough to
  // leave the list empty.
  if (!bGood) {
    ReleaseStream(&pStream);
    return;
  }
  *ppStream = pStream;
  *pCount = uCount;
}

}  // namespace

void InitPatch(S_LANDSCAPE_PATCH* pPatch, int32_t nVerts, int32_t nLevels, bool bDistanceLod, Landscape* pLandscape,
               zeb2::CDX9GraphicsDevice* pDevice) {
  pPatch->m_bDistanceLod = bDistanceLod ? 1 : 0;
  pPatch->m_pLandscape = pLandscape;
  pPatch->m_nVerts = nVerts;
  pPatch->m_nLevels = nLevels;
  pPatch->m_nLevel = 0;
  pPatch->m_bListsBuilt = 0;
  // With 33 vertices a side this is 41 * 33 = 1353 vertices, or 43,296 bytes. Nothing is written
  // into the stream here.
  pPatch->m_pVertexStream =
      pDevice != nullptr
          ? pDevice->CreateVertexStream(PatchStreamVertexCount(nVerts) * kGroundVertexStride, kUsageStatic, nullptr)
          : nullptr;
  if (bDistanceLod) {
    CreateGroupStreams(pPatch, pDevice);
  } else {
    for (auto& pair : pPatch->m_pGroupIndex) pair[0] = pair[1] = nullptr;
    std::fill(std::begin(pPatch->m_nGroupIndexCount), std::end(pPatch->m_nGroupIndexCount), 0u);
  }
  // RebuildPatchIndexLists and BuildPatchSkirt flip their selector before writing, so the first
  // run-time lists land in member 1 of each pair.
  pPatch->m_nIndexSel = 0;
  pPatch->m_nWriteGroup = 0;
  pPatch->m_nSkirtSel = 0;
  for (int32_t l = 0; l < kMaxLevels; ++l) {
    pPatch->m_pLevelIndex[l][0] = pPatch->m_pLevelIndex[l][1] = nullptr;
    pPatch->m_nLevelIndexCount[l][0] = pPatch->m_nLevelIndexCount[l][1] = 0;
    pPatch->m_pLevelSkirtIndex[l] = nullptr;
    pPatch->m_nLevelSkirtIndexCount[l] = 0;
  }
  if (bDistanceLod) {
    CreateSkirtStreams(pPatch, pDevice);
  } else {
    pPatch->m_pSkirtIndex[0] = pPatch->m_pSkirtIndex[1] = nullptr;
  }
  auto* pTable = static_cast<S_PATCH_NODE_TABLE*>(GameHeapAlloc(16, sizeof(S_PATCH_NODE_TABLE)));
  pPatch->m_pNodeTable = pTable;
  if (pTable == nullptr) return;
  const size_t cbEntries = sizeof(uint32_t) * static_cast<size_t>(nVerts) * static_cast<size_t>(nVerts);
  pTable->m_pEntries = static_cast<uint32_t*>(GameHeapAlloc(16, cbEntries));
  if (pTable->m_pEntries == nullptr) {
    // The table itself stays, and PatchNodeEntries answers null for it, so rebuilds stop early.
    pTable->m_nSize = 0;
    return;
  }
  pTable->m_nSize = nVerts;
  // Zeroed entries mean that no node is subdivided and no border vertex is used at any level.
  std::memset(pTable->m_pEntries, 0, cbEntries);
}

// nVerts must equal the source's: PatchNodeEntries compares it with the size of the borrowed table
// and gives null on a mismatch.
void ClonePatch(S_LANDSCAPE_PATCH* pPatch, int32_t nVerts, int32_t nLevels, bool bDistanceLod, Landscape* pLandscape,
                const S_LANDSCAPE_PATCH* pSource, zeb2::CDX9GraphicsDevice* pDevice) {
  pPatch->m_bDistanceLod = bDistanceLod ? 1 : 0;
  pPatch->m_pLandscape = pLandscape;
  pPatch->m_nVerts = nVerts;
  pPatch->m_nLevels = nLevels;
  pPatch->m_nLevel = 0;
  pPatch->m_bListsBuilt = 0;
  pPatch->m_bShared = 1;
  pPatch->m_pVertexStream = pSource->m_pVertexStream;
  if (pPatch->m_pVertexStream != nullptr) zeb2::CDX9System::AddRefResource(pPatch->m_pVertexStream);
  // Run-time lists follow the patch's own m_nLevel, so a copy gets its own streams for them
  // instead of sharing the source's.
  if (bDistanceLod) {
    BeginJobDeviceAccess();
    CreateGroupStreams(pPatch, pDevice);
    EndJobDeviceAccess();
  }
  pPatch->m_nIndexSel = 0;
  pPatch->m_nWriteGroup = 0;
  pPatch->m_nSkirtSel = 0;
  for (int32_t l = 0; l < kMaxLevels; ++l) {
    for (int32_t k = 0; k < 2; ++k) {
      pPatch->m_pLevelIndex[l][k] = ShareStream(pSource->m_pLevelIndex[l][k]);
      pPatch->m_nLevelIndexCount[l][k] = pSource->m_nLevelIndexCount[l][k];
    }
    pPatch->m_pLevelSkirtIndex[l] = ShareStream(pSource->m_pLevelSkirtIndex[l]);
    pPatch->m_nLevelSkirtIndexCount[l] = pSource->m_nLevelSkirtIndexCount[l];
  }
  if (bDistanceLod) {
    BeginJobDeviceAccess();
    CreateSkirtStreams(pPatch, pDevice);
    EndJobDeviceAccess();
  }
  // Both records now point at one table, so the border bits that a rebuild of the copy sets show
  // up in the source's entries too.
  pPatch->m_pNodeTable = pSource->m_pNodeTable;
  pPatch->m_vBoxMin = pSource->m_vBoxMin;
  pPatch->m_vBoxMax = pSource->m_vBoxMax;
  pPatch->m_vCenter = pSource->m_vCenter;
  pPatch->m_fRadius = pSource->m_fRadius;
}

// Index counts keep their old values; the draw functions check the stream pointers, which are all
// null afterwards.
void ReleasePatch(S_LANDSCAPE_PATCH* pPatch) {
  for (zeb2::CDX9IndexStream*& pStream : pPatch->m_pLevelSkirtIndex) ReleaseStream(&pStream);
  for (zeb2::CDX9IndexStream*& pStream : pPatch->m_pSkirtIndex) ReleaseStream(&pStream);
  for (auto& pair : pPatch->m_pLevelIndex) {
    for (zeb2::CDX9IndexStream*& pStream : pair) ReleaseStream(&pStream);
  }
  for (auto& pair : pPatch->m_pGroupIndex) {
    for (zeb2::CDX9IndexStream*& pStream : pair) ReleaseStream(&pStream);
  }
  if (pPatch->m_pVertexStream != nullptr) zeb2::CDX9System::ReleaseResource(pPatch->m_pVertexStream);
  pPatch->m_pVertexStream = nullptr;
  if (!pPatch->m_bShared) {
    GetGameHeap().Free(pPatch->m_pTileLayers);
    if (pPatch->m_pNodeTable != nullptr) {
      // The entries go first, since their address is kept only in the table freed next.
      GetGameHeap().Free(pPatch->m_pNodeTable->m_pEntries);
      GetGameHeap().Free(pPatch->m_pNodeTable);
    }
  }
  pPatch->m_pTileLayers = nullptr;
  pPatch->m_nTileLayers = 0;
  pPatch->m_pNodeTable = nullptr;
}

void ReadPatchLevelList(CSdfReader& reader, S_LANDSCAPE_PATCH* pPatch, int32_t nLevel, int32_t nKind,
                        zeb2::CDX9GraphicsDevice* pDevice) {
  // An out-of-range level or kind returns with the chunk unread, so the reader has not moved.
  if (nLevel < 0 || nLevel >= kMaxLevels || nKind < 0 || nKind > 1) return;
  // Surface lists may name grid vertices only, 33 * 33 = 1089 for n = 33, the same count
  // DrawPatchSurface passes to its draws.
  const uint32_t uGridVerts = static_cast<uint32_t>(pPatch->m_nVerts * pPatch->m_nVerts);
  ReadIndexChunk(reader, &pPatch->m_pLevelIndex[nLevel][nKind], &pPatch->m_nLevelIndexCount[nLevel][nKind],
                 uGridVerts, pDevice);
}

void ReadPatchLevelSkirt(CSdfReader& reader, S_LANDSCAPE_PATCH* pPatch, int32_t nLevel,
                         zeb2::CDX9GraphicsDevice* pDevice) {
  if (nLevel < 0 || nLevel >= kMaxLevels) return;
  // Skirt strips use the edge runs stored behind the grid vertices, so their limit is the whole
  // stream, 1353 vertices for n = 33.
  ReadIndexChunk(reader, &pPatch->m_pLevelSkirtIndex[nLevel], &pPatch->m_nLevelSkirtIndexCount[nLevel],
                 PatchStreamVertexCount(pPatch->m_nVerts), pDevice);
}

bool SetPatchTileLayers(S_LANDSCAPE_PATCH* pPatch, uint32_t uCount, const uint32_t* pLayerIndices,
                        const S_SDF_LAYER* pLayers) {
  // The old list goes before the new one is allocated, so a failure leaves no list rather than the
  // previous one. A copy merely forgets a borrowed list.
  if (!pPatch->m_bShared) GetGameHeap().Free(pPatch->m_pTileLayers);
  pPatch->m_pTileLayers = nullptr;
  pPatch->m_nTileLayers = 0;
  if (uCount == 0) return true;
  auto* pEntries = static_cast<S_PATCH_TILE_LAYER*>(GameHeapAlloc(16, sizeof(S_PATCH_TILE_LAYER) * uCount));
  if (pEntries == nullptr) return false;
  for (uint32_t k = 0; k < uCount; ++k) {
    const S_SDF_LAYER& layer = pLayers[pLayerIndices[k]];
    // The tile sizes are copied by value, so later changes to pLayers do not reach the patch until
    // its list is set again.
    pEntries[k] = S_PATCH_TILE_LAYER{pLayerIndices[k], layer.fTileU, layer.fTileV};
  }
  pPatch->m_pTileLayers = pEntries;
  pPatch->m_nTileLayers = uCount;
  return true;
}

}  // namespace Terrain
