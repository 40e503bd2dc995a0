/*
 * Collects model instances into distance buckets, flattens them into one record array ordered by
 * layer key, and draws windows of that array shader run by shader run. A frame is opened on an
 * entry buffer, filled by insertions and closed by building the draw list; nEntryCount is 0 or
 * more while it is open and -1 otherwise, and the renders refuse an open set. Entries live in the
 * shared entry buffer, while records and draw states live in the set's own block and stay valid
 * after the entries are gone. Mesh counts taken at insertion fix the size of each run, so
 * insertion and building must select meshes by the same rules. Records point into model data and
 * draw states point at models, so both must outlive the renders.
 */
#include "engine/scene/model/scene_coordinator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/memory_allocator.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"

namespace zeb2 {

namespace {

// Used for entries that bring no colour of their own.
constexpr S_VECTOR4 kWhite = {1.0f, 1.0f, 1.0f, 1.0f};
// Draw-record slots: group x 8 + variant.
constexpr uint32_t kVariantsPerGroup = 8;
// Shadow-loop switch value set with every new mode word.
constexpr uint32_t kModeLoopValue = 32;

// The mesh group an entry draws: kind-0 group v or its kind-1 partner; null when the
// model data has none.
const S_MODEL_MESH_GROUP* FindEntryGroup(const CModelObject* pModel, uint32_t dwGroup, uint32_t dwVariant) {
  const CModelData* pData = pModel != nullptr ? pModel->pModelData : nullptr;
  if (pData == nullptr) return nullptr;
  const S_MODEL_MESH_GROUP_TABLE& table = pData->m_MeshGroups;
  if (dwGroup == kPrimSetGroupKind0) {
    return dwVariant < table.dwKind0Count && table.ppKind0 != nullptr ? table.ppKind0[dwVariant] : nullptr;
  }
  if (dwGroup == kPrimSetGroupKind1) {
    return dwVariant < table.dwKind1Count && table.ppKind1 != nullptr ? table.ppKind1[dwVariant] : nullptr;
  }
  // An unknown group is no error: the entry can still be inserted but contributes no meshes.
  return nullptr;
}

// The layer key a mesh is drawn with, or -1 outside the scene's layers.
int32_t MeshKey(const S_MODEL_LAYER_ENTRY& mesh, int16_t nKeyOffset) {
  // Adding in 64 bits keeps an extreme layer from wrapping into the valid range. Layer 5 with
  // offset -6 gives -1 and the mesh is dropped.
  const int64_t nKey = int64_t{mesh.nLayer} + nKeyOffset;
  return nKey >= 0 && nKey < kPrimSetKeyCount ? static_cast<int32_t>(nKey) : -1;
}

// Returns 0 when the entry array is missing, so callers may index pEntries for any i below the
// result.
uint32_t MeshCount(const S_MODEL_MESH_GROUP* pGroup) {
  return pGroup != nullptr && pGroup->pEntries != nullptr ? pGroup->dwACount + pGroup->dwBCount : 0;
}

// Whether mesh i of a group goes to the translucent list in a mode.
bool IsTranslucent(uint16_t wMode, uint32_t i, uint32_t dwOpaque) {
  // In split mode the first dwOpaque meshes of the group are opaque and the rest translucent. Any
  // mode other than these two sends everything to the opaque list.
  switch (wMode) {
    case kPrimSetModeSplit: return i >= dwOpaque;
    case kPrimSetModeTranslucent: return true;
    default: return false;
  }
}

// The meshes an entry adds to the list, per list; with count tables, also per key.
// Meshes whose key falls outside the scene's layers are left out.
struct SMeshCounts {
  uint32_t dwOpaque = 0;
  uint32_t dwTranslucent = 0;
};

// Called twice per insertion: first without tables, to learn the totals for the capacity check,
// then with the set's tables once nothing can fail any more.
SMeshCounts CountEntryMeshes(const S_MODEL_MESH_GROUP* pGroup, uint16_t wMode, int16_t nKeyOffset,
                             uint32_t* pOpaque = nullptr, uint32_t* pTranslucent = nullptr) {
  SMeshCounts counts;
  const uint32_t n = MeshCount(pGroup);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t nKey = MeshKey(pGroup->pEntries[i], nKeyOffset);
    if (nKey < 0) continue;
    if (IsTranslucent(wMode, i, pGroup->dwACount)) {
      if (pTranslucent != nullptr) ++pTranslucent[nKey];
      ++counts.dwTranslucent;
    } else {
      if (pOpaque != nullptr) ++pOpaque[nKey];
      ++counts.dwOpaque;
    }
  }
  return counts;
}

void UnlinkBegun(S_SG_PRIMSET_BASE* pSet) {
  S_SG_ENTRY_BUFFER* pBuffer = pSet->pEntryBuffer;
  if (pBuffer != nullptr) {
    // Walking the links rather than the sets lets the head of the list be removed like any other
    // member.
    for (S_SG_PRIMSET_BASE** pp = &pBuffer->pBegun; *pp != nullptr; pp = &(*pp)->pNextBegun) {
      if (*pp == pSet) {
        *pp = pSet->pNextBegun;
        break;
      }
    }
  }
  pSet->pNextBegun = nullptr;
  pSet->pEntryBuffer = nullptr;
}

// Zero totals also make both render windows empty, so a set whose counts were cleared draws
// nothing even though old records remain in its memory.
void ClearCounts(S_SG_PRIMSET_BASE* pSet) {
  std::memset(pSet->adwOpaqueCount, 0, sizeof pSet->adwOpaqueCount);
  std::memset(pSet->adwTranslucentCount, 0, sizeof pSet->adwTranslucentCount);
  pSet->dwOpaqueTotal = 0;
  pSet->dwTranslucentTotal = 0;
  pSet->dwDrawStatesUsed = 0;
}

// The common insertion: checks every capacity before anything changes.
bool InsertEntry(S_SG_PRIMSET_BASE* pSet, CModelObject* pModel, bool bSorted, uint32_t dwBucket, float fDistance,
                 uint8_t byGroup, uint16_t wMode, uint16_t wFlags, int16_t nKeyOffset, const float* pColour) {
  // A negative entry count means no frame is open. Groups above 255 are refused because the entry
  // stores the variant in one byte.
  if (pSet == nullptr || pModel == nullptr || pSet->nEntryCount < 0 || pSet->ppBuckets == nullptr ||
      pSet->pEntryBuffer == nullptr || dwBucket >= pSet->dwBucketCount || pModel->dwGroup > 0xFFu) {
    return false;
  }
  const uint32_t dwVariant = pModel->dwGroup;
  const S_MODEL_MESH_GROUP* pGroup = FindEntryGroup(pModel, byGroup, dwVariant);
  const SMeshCounts meshes = CountEntryMeshes(pGroup, wMode, nKeyOffset);
  if (uint64_t{pSet->dwOpaqueTotal} + pSet->dwTranslucentTotal + meshes.dwOpaque + meshes.dwTranslucent >
      pSet->dwRecordCapacity) {
    return false;
  }
  // Building gives an entry at most one draw state, so entries are limited by the draw states as
  // well as by the records.
  if (static_cast<uint64_t>(pSet->nEntryCount) + 1 > pSet->dwDrawStateCapacity) return false;

  // The draw hook: one draw record per model object and set.
  CDrawRecordCache* pCache = pModel->m_pDrawRecordCache;
  const bool bHook = pCache != nullptr && pCache->m_pfnHook != nullptr;
  S_DRAW_RECORD* pRecord = nullptr;
  // Group 1 with variant 3 uses slot 11. The slot matters just for models with a draw hook.
  const uint32_t dwSlot = uint32_t{byGroup} * kVariantsPerGroup + dwVariant;
  if (bHook) {
    if (dwSlot >= S_DRAW_RECORD::kSlotCount) return false;
    pRecord = pCache->Find(pSet);
    // The counters have 16 bits; refusing at 0xFFFF keeps the increments below from wrapping to 0.
    if (pRecord != nullptr && (pRecord->awCount[dwSlot] == 0xFFFFu || pRecord->wTotal == 0xFFFFu)) return false;
  }
  // Room for the entry and a possible new draw record is checked as one sum, so the second block
  // cannot fail after the first has been taken.
  const uint32_t dwWords = kPrimSetEntryWords + (bHook && pRecord == nullptr ? kPrimSetDrawRecordWords : 0);
  if (!EntryBufferHasRoom(pSet->pEntryBuffer, dwWords)) return false;

  auto* pEntry = reinterpret_cast<S_SG_PRIMSET_ENTRY*>(TakeEntryWords(pSet->pEntryBuffer, kPrimSetEntryWords));
  S_SG_PRIMSET_ENTRY** ppHead = &pSet->ppBuckets[dwBucket];
  // This also nulls the draw record and node matrix pointers, so the hook's values have to be
  // stored after it.
  SceneCoordinatorFillEntry(pEntry, pModel, byGroup, wMode, wFlags, nKeyOffset, pColour, fDistance, nullptr);
  if (bHook) {
    if (pRecord == nullptr) {
      pRecord = reinterpret_cast<S_DRAW_RECORD*>(TakeEntryWords(pSet->pEntryBuffer, kPrimSetDrawRecordWords));
      std::memset(static_cast<void*>(pRecord), 0, sizeof(S_DRAW_RECORD));
      // The record is cleared before it is handed to the cache, because clearing it later would
      // wipe anything Add stores in it.
      pCache->Add(pSet, pRecord);
      // Range starts depend on the final counts, which are not known until the last insertion. The
      // mark tells the build step to assign them.
      pRecord->awStart[0] = S_DRAW_RECORD::kStartsUnset;
    }
    ++pRecord->awCount[dwSlot];
    ++pRecord->wTotal;
    pEntry->pDrawRecord = pRecord;
    pEntry->pNodeMatrix = GetAttachedNodeMatrix(pModel);
  }

  if (bSorted) {
    // Before the first entry that is not nearer: among equal distances the newest
    // comes first.
    S_SG_PRIMSET_ENTRY** pp = ppHead;
    while (*pp != nullptr && (*pp)->fDistance < fDistance) pp = &(*pp)->pNext;
    pEntry->pNext = *pp;
    *pp = pEntry;
  } else {
    // A stack: the entry pushed last into a bucket is the first one the build step visits.
    pEntry->pNext = *ppHead;
    *ppHead = pEntry;
  }

  // The same selection again, now raising the per-key counts from which the build step lays out
  // its runs.
  CountEntryMeshes(pGroup, wMode, nKeyOffset, pSet->adwOpaqueCount, pSet->adwTranslucentCount);
  pSet->dwOpaqueTotal += meshes.dwOpaque;
  pSet->dwTranslucentTotal += meshes.dwTranslucent;
  ++pSet->nEntryCount;
  return true;
}

// The draw loop's per-record state.
void SetupRecord(CScene* pScene, CDX9GraphicsDevice* pDevice, CShader* pShader, const S_SG_DRAW_CONTEXT& context,
                 const S_SG_PRIMSET_DRAW_STATE& state) {
  // A cull-only scene skips light, colour, fog and shader mode, but the cull mode below is still
  // set.
  if (!pScene->IsCullOnly()) {
    pScene->ApplyContext(state.pModel != nullptr ? state.pModel->m_pLightContext : nullptr);
    if (CShaderStateManager* pManager = pScene->GetStateManager(); pManager != nullptr) {
      S_VECTOR4 vColour = kWhite;
      // pColour must point at four readable floats.
      if (state.pColour != nullptr) std::memcpy(&vColour, state.pColour, sizeof vColour);
      pManager->SetModulatedColourConstants(vColour);
      // Fog needs both the light set asking for it and the entry not forbidding it.
      const bool bFog =
          (state.wFlags & kPrimSetFlagNoFog) == 0 && pScene->GetLightSet()->adwPassConstants[kPassFogWanted] != 0;
      pManager->SetFogEnable(bFog);
    }
    SetShaderModeValue(pShader, state.wFlags & kPrimSetFlagModeMask);
  }
  // The pass kind decides which flag counts, not the list a record came from. Translucent records
  // drawn as an opaque pass therefore follow the opaque flag.
  const bool bNoCull = (context.dwPassKind == kPrimSetPassOpaque && (state.wFlags & kPrimSetFlagNoCullOpaque) != 0) ||
                       (context.dwPassKind == kPrimSetPassTranslucent &&
                        (state.wFlags & kPrimSetFlagNoCullTranslucent) != 0);
  // Set for each record, so that one record's missing culling does not carry over to the next.
  pDevice->SetCullMode(bNoCull ? plat::D3DCULL_NONE : context.dwCullMode);
}

void DrawRecord(CDX9GraphicsDevice* pDevice, CShader* pShader, S_SG_DRAW_CONTEXT* pContext,
                const S_SG_PRIMSET_ITEM& item) {
  CModelObject* pModel = item.pState->pModel;
  pContext->set.pEntry = item.pMesh;
  pContext->set.pState = item.pState;
  pContext->set.pCache = &pContext->cache;
  pContext->pModel = pModel;
  if (pModel != nullptr) {
    // A part kind outside 0 to 2 draws nothing.
    switch (item.pMesh->dwPartKind) {
      case 0:
      case 2: pModel->DrawMeshes(&pContext->set, pDevice, pShader); break;
      case 1: pModel->DrawMeshesWithPass(&pContext->set, pDevice, pShader); break;
      default: break;
    }
  }
  // Stored last, so that during the draw the context still names the state of the record before.
  pContext->pPreviousState = item.pState;
}

// Which records a window draws.
struct SWindow {
  uint32_t dwFirst;
  uint32_t dwCount;
};

SWindow OpaqueWindow(const S_SG_PRIMSET_BASE& set) {
  if (set.dwOpaqueStart >= set.dwOpaqueTotal) return {0, 0};
  // With 10 opaque records, a start of 8 and a size of 5, the window holds the 2 records from 8
  // on. The test above keeps the subtraction from going below zero.
  return {set.dwOpaqueStart, std::min(set.dwOpaqueTotal - set.dwOpaqueStart, set.dwOpaqueSize)};
}

SWindow TranslucentWindow(const S_SG_PRIMSET_BASE& set) {
  if (set.dwTranslucentStart >= set.dwTranslucentTotal) return {0, 0};
  // Translucent records follow the opaque ones in the same array. With 10 opaque and 4 translucent
  // records, start 1 and size 8 give 3 records from index 11.
  return {set.dwOpaqueTotal + set.dwTranslucentStart,
          std::min(set.dwTranslucentTotal - set.dwTranslucentStart, set.dwTranslucentSize)};
}

// While a frame is open, its entries have not been turned into records yet and the totals already
// count them, so rendering has to wait for the build.
bool CanRender(const S_SG_PRIMSET_BASE* pSet, const CScene* pScene) {
  return pSet != nullptr && pScene != nullptr && pScene->GetDevice() != nullptr && pSet->pRecords != nullptr &&
         pSet->nEntryCount < 0;
}

void DrawWindow(S_SG_PRIMSET_BASE* pSet, CScene* pScene, const SWindow& window, uint32_t dwPassKind) {
  S_SG_DRAW_CONTEXT context;
  context.dwPassKind = dwPassKind;
  SceneCoordinatorDrawRange(pScene, &context, pSet->pRecords + window.dwFirst, window.dwCount);
}

void SetBlending(CDX9GraphicsDevice* pDevice, bool bOn, uint32_t dwAlphaRef) {
  pDevice->SetAlphaTestEnable(bOn);
  pDevice->SetAlphaBlendEnable(bOn);
  // With the test switched off the comparison has no effect, so the old function and reference are
  // left in place.
  if (bOn) pDevice->SetAlphaFunc(kPrimSetCompareGreater, dwAlphaRef);
}

}  // namespace

// --- entry buffer -------------------------------------------------------------------------------

void InitEntryBuffer(S_SG_ENTRY_BUFFER* pBuffer, void* pMemory, size_t cbSize) {
  if (pBuffer == nullptr) return;
  *pBuffer = S_SG_ENTRY_BUFFER{};
  if (pMemory == nullptr) return;
  const auto nAddress = reinterpret_cast<uintptr_t>(pMemory);
  // Bytes up to the next multiple of 8: an address 5 past one skips 3, and the outer remainder
  // turns a full 8 into 0.
  const size_t nSkip = (8 - nAddress % 8) % 8;
  // At least one word must remain, since the running count is kept inside the buffer. Otherwise
  // the buffer stays empty and refuses every request.
  if (cbSize < nSkip + 4) return;
  const size_t nWords = std::min<size_t>((cbSize - nSkip) / 4, UINT32_MAX);
  pBuffer->pBase = reinterpret_cast<uint32_t*>(nAddress + nSkip);
  pBuffer->dwCapacity = static_cast<uint32_t>(nWords);
  pBuffer->pCursor = pBuffer->pBase;
  *pBuffer->pCursor = 0;
  // The count word at the cursor is itself part of the used space.
  pBuffer->dwUsed = 1;
}

// Because dwUsed includes the count word, the test also reserves its place behind the new block. A
// fresh buffer of 16 words can hand out 15.
bool EntryBufferHasRoom(const S_SG_ENTRY_BUFFER* pBuffer, uint32_t dwWords) {
  return pBuffer != nullptr && pBuffer->pCursor != nullptr &&
         uint64_t{pBuffer->dwUsed} + dwWords <= pBuffer->dwCapacity;
}

// The word at the cursor holds the words taken so far and moves along with it. After a fresh
// start, taking 6 returns the base and stores 6 at word 6; taking 4 more returns word 6 and stores
// 10 at word 10. The block is not cleared and still starts with the old count, so the caller has
// to fill it. Blocks keep the base's 8-byte alignment as long as the sizes taken are even.
uint32_t* TakeEntryWords(S_SG_ENTRY_BUFFER* pBuffer, uint32_t dwWords) {
  if (dwWords == 0 || !EntryBufferHasRoom(pBuffer, dwWords)) return nullptr;
  uint32_t* pBlock = pBuffer->pCursor;
  const uint32_t dwTaken = *pBlock + dwWords;
  pBuffer->pCursor = pBlock + dwWords;
  *pBuffer->pCursor = dwTaken;
  pBuffer->dwUsed += dwWords;
  return pBlock;
}

void TakeBackEntryBuffer(S_SG_ENTRY_BUFFER* pBuffer) {
  // Sets still open on this buffer hold entries inside it and must be closed before the memory is
  // used again. Abandoning a set unlinks it, which is what ends the loop below.
  if (pBuffer == nullptr) return;
  while (pBuffer->pBegun != nullptr) AbandonPrimSetFrame(pBuffer->pBegun);
  if (pBuffer->pBase == nullptr) return;
  pBuffer->pCursor = pBuffer->pBase;
  *pBuffer->pCursor = 0;
  pBuffer->dwUsed = 1;
}

// --- the set ------------------------------------------------------------------------------------

bool SetupPrimSetBuffers(S_SG_PRIMSET_BASE* pSet, IMemoryAllocator* pAllocator, uint32_t dwBuckets,
                         uint32_t dwRecords, uint32_t dwDrawStates) {
  if (pSet == nullptr) return false;
  // Must come before the allocator is replaced, since the old block has to go back to the
  // allocator it came from. The set therefore needs initialised fields even on its first setup.
  ReleasePrimSetBuffers(pSet);
  pSet->pAllocator = pAllocator;
  pSet->dwBucketCount = dwBuckets;
  pSet->nEntryCount = -1;
  ClearCounts(pSet);
  pSet->dwRecordCapacity = dwRecords;
  pSet->dwDrawStateCapacity = dwDrawStates;
  pSet->dwOpaqueStart = 0;
  pSet->dwOpaqueSize = dwRecords;
  pSet->dwTranslucentStart = 0;
  pSet->dwTranslucentSize = dwRecords;
  // One bucket would divide by zero: every bucket then lies at distance 0.
  pSet->fBucketScale = dwBuckets > 1 ? 1.0f / static_cast<float>(dwBuckets - 1) : 0.0f;

  // One block holds the bucket heads, the records and the draw states in that order. Sizes are
  // computed in 64 bits and a total of 2 GiB or more is refused.
  const uint64_t cbBuckets = uint64_t{dwBuckets} * sizeof(S_SG_PRIMSET_ENTRY*);
  const uint64_t cbRecords = uint64_t{dwRecords} * sizeof(S_SG_PRIMSET_ITEM);
  const uint64_t cbStates = uint64_t{dwDrawStates} * sizeof(S_SG_PRIMSET_DRAW_STATE);
  const uint64_t cbTotal = cbBuckets + cbRecords + cbStates;
  void* pBuffer = nullptr;
  if (pAllocator != nullptr && dwBuckets != 0 && cbTotal < (uint64_t{1} << 31)) {
    pBuffer = pAllocator->AllocAligned(static_cast<size_t>(cbTotal), 16);
  }
  // After a failure the capacities are set but the buffers are null, and insertions are refused
  // because of the missing buckets.
  if (pBuffer == nullptr) return false;
  // Zero means empty buckets, and records without mesh or state, which the draw loop skips.
  std::memset(pBuffer, 0, static_cast<size_t>(cbTotal));
  auto* pBytes = static_cast<uint8_t*>(pBuffer);
  pSet->ppBuckets = reinterpret_cast<S_SG_PRIMSET_ENTRY**>(pBytes);
  pSet->pRecords = reinterpret_cast<S_SG_PRIMSET_ITEM*>(pBytes + cbBuckets);
  pSet->pDrawStates = reinterpret_cast<S_SG_PRIMSET_DRAW_STATE*>(pBytes + cbBuckets + cbRecords);
  return true;
}

void ReleasePrimSetBuffers(S_SG_PRIMSET_BASE* pSet) {
  if (pSet == nullptr) return;
  // Has to precede the freeing, because abandoning walks the buckets in the block about to be
  // released.
  AbandonPrimSetFrame(pSet);
  // The bucket array is the start of the shared block, so freeing it releases the records and draw
  // states too.
  if (pSet->ppBuckets != nullptr && pSet->pAllocator != nullptr) pSet->pAllocator->Free(pSet->ppBuckets);
  pSet->ppBuckets = nullptr;
  pSet->pRecords = nullptr;
  pSet->pDrawStates = nullptr;
  ClearCounts(pSet);
}

// Fails if a frame is already open. Opening one clears the totals, so the previous draw list can
// no longer be rendered.
bool BeginPrimSetFrame(S_SG_PRIMSET_BASE* pSet, S_SG_ENTRY_BUFFER* pBuffer) {
  if (pSet == nullptr || pSet->nEntryCount >= 0 || pBuffer == nullptr) return false;
  pSet->nEntryCount = 0;
  ClearCounts(pSet);
  pSet->pEntryBuffer = pBuffer;
  // Linking the set into the buffer lets TakeBackEntryBuffer find and abandon it.
  pSet->pNextBegun = pBuffer->pBegun;
  pBuffer->pBegun = pSet;
  return true;
}

void SceneCoordinatorFillEntry(S_SG_PRIMSET_ENTRY* pEntry, CModelObject* pModel, uint8_t byGroup, uint16_t wMode,
                               uint16_t wFlags, int16_t nKeyOffset, const float* pColour, float fDistance,
                               S_SG_PRIMSET_ENTRY* pNext) {
  if (pEntry == nullptr || pModel == nullptr) return;
  pEntry->byGroup = byGroup;
  // The narrowing loses nothing for entries made by InsertEntry, which has refused groups above
  // 255.
  pEntry->byVariant = static_cast<uint8_t>(pModel->dwGroup);
  pEntry->wMode = wMode;
  pEntry->fDistance = fDistance;
  pEntry->wFlags = wFlags;
  pEntry->nKeyOffset = nKeyOffset;
  pEntry->pColour = pColour;
  pEntry->pDrawRecord = nullptr;
  pEntry->pNodeMatrix = nullptr;
  // Pointers are stored, not matrices, so changes made to the node array after insertion are seen
  // by whoever reads through the entry later.
  pEntry->pMatrices = pModel->pNodeMatrices;
  pEntry->pParentMatrices = pModel->pParent != nullptr ? pModel->pParent->pNodeMatrices : nullptr;
  pEntry->pOutput = pModel->pPaletteOutput;
  pEntry->pModel = pModel;
  pEntry->pNext = pNext;
}

bool InsertPrimSetModel(S_SG_PRIMSET_BASE* pSet, CModelObject* pModel, float fDistance, int16_t nKeyOffset,
                        const float* pColour, uint16_t wFlags) {
  if (pSet == nullptr) return false;
  // A distance outside 0..1 would pick a bucket outside the table.
  float fClamped = fDistance > 0.0f ? fDistance : 0.0f;  // NaN fails the test and becomes 0
  if (fClamped > 1.0f) fClamped = 1.0f;
  const uint32_t dwLast = pSet->dwBucketCount > 0 ? pSet->dwBucketCount - 1 : 0;
  // With 5 buckets a distance of 0.6 gives 2.4 and so bucket 2. For very large tables dwLast can
  // round up as a float; the minimum keeps the index inside.
  const auto dwBucket = std::min(static_cast<uint32_t>(static_cast<float>(dwLast) * fClamped), dwLast);
  return InsertEntry(pSet, pModel, true, dwBucket, fClamped, kPrimSetGroupKind0, kPrimSetModeSplit, wFlags,
                     nKeyOffset, pColour);
}

bool PushPrimSetModelAtBucket(S_SG_PRIMSET_BASE* pSet, CModelObject* pModel, uint32_t dwBucket, uint8_t byGroup,
                              uint16_t wMode, uint16_t wFlags, int16_t nKeyOffset, const float* pColour) {
  if (pSet == nullptr) return false;
  // Derives a distance from the bucket: bucket 2 of 5 gives 0.5. A bucket outside the table is
  // refused by InsertEntry.
  const float fDistance = static_cast<float>(dwBucket) * pSet->fBucketScale;
  return InsertEntry(pSet, pModel, false, dwBucket, fDistance, byGroup, wMode, wFlags, nKeyOffset, pColour);
}

// Places each mesh straight into its key's run, using the counts as a layout, so no sorting by key
// is needed.
void BuildPrimSetDrawList(S_SG_PRIMSET_BASE* pSet) {
  if (pSet == nullptr || pSet->nEntryCount < 0) return;
  if (pSet->ppBuckets == nullptr) {
    AbandonPrimSetFrame(pSet);
    return;
  }
  // Runs: opaque keys 0..63 upward from record 0; translucent keys written downward,
  // key 63's from the last record, each lower key's below the one above.
  uint32_t adwOpaqueNext[kPrimSetKeyCount];
  uint32_t adwOpaqueLeft[kPrimSetKeyCount];
  uint32_t adwTranslucentTop[kPrimSetKeyCount];  // one past the next write
  uint32_t adwTranslucentLeft[kPrimSetKeyCount];
  uint32_t dwRun = 0;
  // With 2 opaque meshes in key 0 and 3 in key 1, the runs start at records 0 and 2.
  for (uint32_t k = 0; k < kPrimSetKeyCount; ++k) {
    adwOpaqueNext[k] = dwRun;
    adwOpaqueLeft[k] = pSet->adwOpaqueCount[k];
    dwRun += pSet->adwOpaqueCount[k];
  }
  uint32_t dwTop = pSet->dwOpaqueTotal + pSet->dwTranslucentTotal;
  // Continuing with 5 opaque records, 1 translucent mesh in key 0 and 2 in key 1 make 8 records:
  // key 1 is filled downward from 7 to 6 and key 0 takes 5.
  for (uint32_t k = kPrimSetKeyCount; k-- > 0;) {
    adwTranslucentTop[k] = dwTop;
    adwTranslucentLeft[k] = pSet->adwTranslucentCount[k];
    dwTop -= pSet->adwTranslucentCount[k];
  }

  S_SG_PRIMSET_ITEM* pRecords = pSet->pRecords;
  // Buckets run from near to far. Opaque records of a key thus come out nearest first, while
  // translucent ones, written backwards, come out farthest first as blending needs.
  for (uint32_t b = 0; b < pSet->dwBucketCount; ++b) {
    for (S_SG_PRIMSET_ENTRY* pEntry = pSet->ppBuckets[b]; pEntry != nullptr; pEntry = pEntry->pNext) {
      CModelObject* pModel = pEntry->pModel;
      bool bVisible = true;
      uint16_t wInstanceStart = 0;
      uint16_t wInstanceCount = 0;
      const float* pColour = pEntry->pColour;
      if (S_DRAW_RECORD* pRecord = pEntry->pDrawRecord; pRecord != nullptr) {
        CDrawRecordCache* pCache = pRecord->pCache;
        // The first entry reached assigns the starts for all slots. This must happen before the
        // decrement below, while the counts are still complete.
        if (pRecord->awStart[0] == S_DRAW_RECORD::kStartsUnset && pCache != nullptr) {
          AssignRangeStarts(pRecord->awCount, pRecord->awStart, pCache->GetIndexCounter());
        }
        const uint32_t dwSlot = uint32_t{pEntry->byGroup} * kVariantsPerGroup + pEntry->byVariant;
        // From here on the counts mean entries still to come, and the hook sees them without the
        // current one.
        --pRecord->awCount[dwSlot];
        --pRecord->wTotal;
        if (pCache != nullptr && pCache->m_pfnHook != nullptr) bVisible = pCache->m_pfnHook(pModel, pEntry);
        // Entries are gathered until the hook answers true, and that one draws for all of them. If
        // three entries of a slot get false, false, true, the third receives start S and count 3,
        // and the slot's start moves on to S + 3.
        ++pRecord->awSeen[dwSlot];
        if (bVisible) {
          wInstanceStart = pRecord->awStart[dwSlot];
          wInstanceCount = pRecord->awSeen[dwSlot];
          pRecord->awStart[dwSlot] = static_cast<uint16_t>(pRecord->awStart[dwSlot] + pRecord->awSeen[dwSlot]);
          pRecord->awSeen[dwSlot] = 0;
          pColour = nullptr;  // instanced draws take their colours from the instance data
        }
        // The record lies in entry buffer memory that will be reused, so the cache must let go of
        // it after the last entry.
        if (pRecord->wTotal == 0 && pCache != nullptr) pCache->Remove(pSet);
      } else if (pModel->m_pDrawRecordCache != nullptr) {
        // Without a draw record the count comes from the cache's default and the start stays 0.
        wInstanceCount = static_cast<uint16_t>(pModel->m_pDrawRecordCache->m_dwDefaultCount);
      }

      S_SG_PRIMSET_DRAW_STATE* pState = nullptr;
      // A hidden entry gets no state, yet its meshes are still placed, because the runs were sized
      // with them. The draw loop skips records without a state.
      if (bVisible && pSet->dwDrawStatesUsed < pSet->dwDrawStateCapacity) {
        pState = &pSet->pDrawStates[pSet->dwDrawStatesUsed++];
        // Values are copied out of the entry because its memory can be taken back before the
        // records are drawn. One state serves all meshes of the entry.
        pState->pMatrices = pEntry->pMatrices;
        pState->pParentMatrices = pEntry->pParentMatrices;
        pState->pOutput = pEntry->pOutput;
        pState->pColour = pColour;
        pState->wFlags = pEntry->wFlags;
        pState->nKeyOffset = pEntry->nKeyOffset;
        pState->wInstanceCount = wInstanceCount;
        pState->wInstanceStart = wInstanceStart;
        pState->pModel = pModel;
      }

      // Uses the variant stored at insertion, so switching the model to another group since then
      // does not change what is drawn.
      const S_MODEL_MESH_GROUP* pGroup = FindEntryGroup(pModel, pEntry->byGroup, pEntry->byVariant);
      const uint32_t n = MeshCount(pGroup);
      auto put = [&](uint32_t i, bool bTranslucent) {
        const S_MODEL_LAYER_ENTRY& mesh = pGroup->pEntries[i];
        const int32_t nKey = MeshKey(mesh, pEntry->nKeyOffset);
        if (nKey < 0) return;
        // The counts were taken at insertion; a model whose data changed since then
        // cannot write past its key's run.
        uint32_t dwAt;
        if (bTranslucent) {
          if (adwTranslucentLeft[nKey] == 0) return;
          --adwTranslucentLeft[nKey];
          dwAt = --adwTranslucentTop[nKey];
        } else {
          if (adwOpaqueLeft[nKey] == 0) return;
          --adwOpaqueLeft[nKey];
          dwAt = adwOpaqueNext[nKey]++;
        }
        pRecords[dwAt] = S_SG_PRIMSET_ITEM{&mesh, pState, static_cast<uint32_t>(nKey)};
      };
      switch (pEntry->wMode) {
        case kPrimSetModeSplit: {
          // n is 0 when the entry array is missing, whatever the group's own count says, so the
          // smaller value keeps the loop inside the array.
          const uint32_t dwOpaque = std::min(pGroup != nullptr ? pGroup->dwACount : 0u, n);
          for (uint32_t i = 0; i < dwOpaque; ++i) put(i, false);
          // Reverse order and downward writing cancel out within an entry: meshes 3 and 4 of one
          // key with its top at 8 land in records 6 and 7.
          for (uint32_t i = n; i-- > dwOpaque;) put(i, true);
          break;
        }
        case kPrimSetModeTranslucent:
          for (uint32_t i = n; i-- > 0;) put(i, true);
          break;
        default:
          for (uint32_t i = 0; i < n; ++i) put(i, false);
          break;
      }
    }
    pSet->ppBuckets[b] = nullptr;
  }

  // Runs that came out short (a model's data changed after insertion) hold nothing to
  // draw.
  for (uint32_t k = 0; k < kPrimSetKeyCount; ++k) {
    // The totals still include these places, so without clearing they would show records left from
    // an earlier frame.
    for (uint32_t i = 0; i < adwOpaqueLeft[k]; ++i) pRecords[adwOpaqueNext[k] + i] = S_SG_PRIMSET_ITEM{};
    for (uint32_t i = 0; i < adwTranslucentLeft[k]; ++i)
      pRecords[adwTranslucentTop[k] - 1 - i] = S_SG_PRIMSET_ITEM{};
  }
  // Closing the frame permits rendering. The totals are kept, as the render windows are cut from
  // them.
  pSet->nEntryCount = -1;
  UnlinkBegun(pSet);
}

// Closes an open frame without a draw list; on a closed set it does nothing, so a finished list
// survives the call.
void AbandonPrimSetFrame(S_SG_PRIMSET_BASE* pSet) {
  if (pSet == nullptr || pSet->nEntryCount < 0) return;
  if (pSet->ppBuckets != nullptr) {
    for (uint32_t b = 0; b < pSet->dwBucketCount; ++b) {
      for (S_SG_PRIMSET_ENTRY* pEntry = pSet->ppBuckets[b]; pEntry != nullptr; pEntry = pEntry->pNext) {
        S_DRAW_RECORD* pRecord = pEntry->pDrawRecord;
        // The cache must not keep a record that lies in entry memory about to be reused.
        if (pRecord != nullptr && pRecord->pCache != nullptr) pRecord->pCache->Remove(pSet);
      }
      pSet->ppBuckets[b] = nullptr;
    }
  }
  pSet->nEntryCount = -1;
  ClearCounts(pSet);
  UnlinkBegun(pSet);
}

// --- renders ------------------------------------------------------------------------------------

void RenderPrimSetTemplate(S_SG_PRIMSET_BASE* pSet, CScene* pScene) {
  if (!CanRender(pSet, pScene)) return;
  CDX9GraphicsDevice* pDevice = pScene->GetDevice();
  if (const SWindow window = OpaqueWindow(*pSet); window.dwCount != 0) {
    // Depth states are set in the opaque part alone. With no opaque records, the translucent part
    // draws with whatever depth states the device already has.
    pDevice->SetZFunc(kPrimSetCompareLessEqual);
    SetBlending(pDevice, false, 0);
    pDevice->SetZEnable(true);
    DrawWindow(pSet, pScene, window, kPrimSetPassOpaque);
  }
  if (const SWindow window = TranslucentWindow(*pSet); window.dwCount != 0) {
    SetBlending(pDevice, true, kPrimSetTranslucentAlphaRef);
    DrawWindow(pSet, pScene, window, kPrimSetPassTranslucent);
  }
}

// Leaves the depth states to the caller. Both windows are drawn as opaque passes, so the opaque
// no-cull flag applies to translucent records too.
void RenderPrimSetAlphaRef(S_SG_PRIMSET_BASE* pSet, CScene* pScene, uint32_t dwAlphaRef) {
  if (!CanRender(pSet, pScene)) return;
  CDX9GraphicsDevice* pDevice = pScene->GetDevice();
  if (const SWindow window = OpaqueWindow(*pSet); window.dwCount != 0) {
    SetBlending(pDevice, false, 0);
    DrawWindow(pSet, pScene, window, kPrimSetPassOpaque);
  }
  if (const SWindow window = TranslucentWindow(*pSet); window.dwCount != 0) {
    SetBlending(pDevice, true, dwAlphaRef);
    DrawWindow(pSet, pScene, window, kPrimSetPassOpaque);
  }
}

void DrawPrimSetAlphaTested(S_SG_PRIMSET_BASE* pSet, CScene* pScene, uint32_t dwAlphaRef) {
  if (!CanRender(pSet, pScene)) return;
  CDX9GraphicsDevice* pDevice = pScene->GetDevice();
  // Both lists are blended and tested alike, opaque records first.
  for (const SWindow& window : {OpaqueWindow(*pSet), TranslucentWindow(*pSet)}) {
    if (window.dwCount == 0) continue;
    SetBlending(pDevice, true, dwAlphaRef);
    DrawWindow(pSet, pScene, window, kPrimSetPassOpaque);
  }
}

// Draws the translucent list alone, with the translucent no-cull flag in force. Depth states are
// the caller's.
void DrawPrimSetTranslucent(S_SG_PRIMSET_BASE* pSet, CScene* pScene, uint32_t dwAlphaRef) {
  if (!CanRender(pSet, pScene)) return;
  if (const SWindow window = TranslucentWindow(*pSet); window.dwCount != 0) {
    SetBlending(pScene->GetDevice(), true, dwAlphaRef);
    DrawWindow(pSet, pScene, window, kPrimSetPassTranslucent);
  }
}

// --- the draw loop ------------------------------------------------------------------------------

void SceneCoordinatorDrawRange(CScene* pScene, S_SG_DRAW_CONTEXT* pContext, const S_SG_PRIMSET_ITEM* pRecords,
                               uint32_t dwCount) {
  if (pScene == nullptr || pContext == nullptr || pRecords == nullptr || dwCount == 0) return;
  CDX9GraphicsDevice* pDevice = pScene->GetDevice();
  if (pDevice == nullptr) return;
  // The caller's cull mode is the default for records that do not switch culling off, and it is
  // restored at the end.
  const uint32_t dwCull = pDevice->GetCullMode();
  pContext->dwCullMode = dwCull;
  auto shaderOf = [pScene](const S_SG_PRIMSET_ITEM& item) -> CShader* {
    // A record without a mesh has no shader and so ends a run, whereas one with a mesh but no
    // state stays inside it and is skipped when drawing.
    return item.pMesh != nullptr ? pScene->GetLayerShader(item.dwKey) : nullptr;
  };

  uint32_t i = 0;
  while (i < dwCount) {
    if (pRecords[i].pState == nullptr || pRecords[i].pMesh == nullptr) {
      ++i;
      continue;
    }
    CShader* pShader = shaderOf(pRecords[i]);
    // The run: consecutive records with the same shader, records without a state
    // included.
    uint32_t dwEnd = i + 1;
    while (dwEnd < dwCount && shaderOf(pRecords[dwEnd]) == pShader) ++dwEnd;
    // If the shader is missing or fails to begin, the whole run is passed over.
    if (pShader == nullptr || !SwitchShader(pScene, pShader)) {
      i = dwEnd;
      continue;
    }
    // A new run starts without a previous state and with an empty cache, so nothing set under
    // another shader is taken as still valid.
    pContext->pPreviousState = nullptr;
    pContext->cache.Reset();
    const uint32_t dwPasses = pShader->GetPassCount();

    auto drawRun = [&]() {
      for (uint32_t k = i; k < dwEnd; ++k) {
        const S_SG_PRIMSET_ITEM& item = pRecords[k];
        if (item.pState == nullptr || item.pMesh == nullptr) continue;
        SetupRecord(pScene, pDevice, pShader, *pContext, *item.pState);
        DrawRecord(pDevice, pShader, pContext, item);
      }
    };

    // Such a shader runs all its passes on one record before the next: A0 A1 B0 B1. The other
    // branch goes pass by pass over the run: A0 B0 A1 B1. Here the record's state is set up once,
    // ahead of its passes.
    if ((pShader->GetFlags() & CShader::kFlagDrawPerRecord) != 0) {
      for (uint32_t k = i; k < dwEnd; ++k) {
        const S_SG_PRIMSET_ITEM& item = pRecords[k];
        if (item.pState == nullptr || item.pMesh == nullptr) continue;
        SetupRecord(pScene, pDevice, pShader, *pContext, *item.pState);
        for (uint32_t p = 0; p < dwPasses; ++p) {
          if (pShader->SetPass(p)) {
            pContext->cache.Reset();
            DrawRecord(pDevice, pShader, pContext, item);
          }
          pShader->ResetPass();
        }
        pShader->AfterPasses();
      }
    } else if (pShader->SetPass(0)) {
      drawRun();
      pShader->ResetPass();
      for (uint32_t p = 1; p < dwPasses; ++p) {
        if (!pShader->SetPass(p)) continue;
        // The first pass needs no reset of its own, as the cache was reset when the run began.
        pContext->cache.Reset();
        drawRun();
        pShader->ResetPass();
      }
      pShader->AfterPasses();
    }
    i = dwEnd;
  }
  if (pDevice->GetCullMode() != dwCull) pDevice->SetCullMode(dwCull);
}

// --- utilities ----------------------------------------------------------------------------------

bool SwitchShader(CScene* pScene, CShader* pShader) {
  if (pScene == nullptr) return false;
  if (pScene->GetCurrentShader() == pShader) return true;
  pScene->EndCurrentShader();
  if (pShader == nullptr) return true;
  if (!pShader->Begin()) return false;
  pScene->SetCurrentShader(pShader);
  return true;
}

void SetShaderModeValue(CShader* pShader, uint32_t dwValue) {
  CShaderStateManager* pManager = pShader != nullptr ? pShader->GetStateManager() : nullptr;
  // An unchanged mode word returns early, which leaves the loop switch untouched as well.
  if (pManager == nullptr || pManager->GetModeWord() == dwValue) return;
  if (CShaderParamBlock* pSwitch = pManager->GetSwitchBlock(); pSwitch != nullptr) {
    pSwitch->SetParamValue(CShaderStateManager::kSwitchNSSLoop, kModeLoopValue);
  }
  pManager->UpdateModeParameters(dwValue);
}

// A stored index of 0 or more is returned without a range check against the parent's skeleton, so
// the caller has to make one. A stored 0x80000002 is looked up as bone 2 of pRemap.
int32_t ResolveModelNodeIndex(const S_MODEL_SKELETON* pNodes, uint32_t dwNode, const S_MODEL_SKELETON* pRemap) {
  if (pNodes == nullptr || pNodes->pRestPoses == nullptr || dwNode >= pNodes->wNodeCount) return -1;
  const int32_t nStored = pNodes->pRestPoses[dwNode].nParent;
  if (nStored >= 0) return nStored;
  const uint32_t dwIndex = static_cast<uint32_t>(nStored) & ~kModelParentBit;
  if (pRemap == nullptr || pRemap->pnBoneMap == nullptr || dwIndex >= pRemap->wBoneMapLength) return -1;
  const int32_t nNode = pRemap->pnBoneMap[dwIndex];
  return nNode >= 0 ? nNode : -1;
}

const S_MATRIX44* GetAttachedNodeMatrix(const CModelObject* pModel) {
  if (pModel == nullptr) return nullptr;
  // The bound world takes precedence over any parent, as it does over the given world in the
  // hierarchy update of an unparented instance.
  if (pModel->pBoundWorld != nullptr) return pModel->pBoundWorld;
  const S_MODEL_OBJECT* pParent = pModel->pParent;
  if (pParent == nullptr || pParent->pNodeMatrices == nullptr) return nullptr;
  const S_MODEL_SKELETON* pRemap = pParent->GetSkeleton();
  if (pRemap == nullptr) return nullptr;
  int32_t nNode = -1;
  if (pModel->nAttachBone >= 0) {
    const auto dwBone = static_cast<uint32_t>(pModel->nAttachBone);
    if (pRemap->pnBoneMap != nullptr && dwBone < pRemap->wBoneMapLength) nNode = pRemap->pnBoneMap[dwBone];
  } else {
    // Any negative attach bone leads here, where the parent word of the model's node 0 decides.
    nNode = ResolveModelNodeIndex(pModel->GetSkeleton(), 0, pRemap);
  }
  // Checks the results of both branches, neither of which compares its node with the parent's node
  // count.
  if (nNode < 0 || nNode >= pRemap->wNodeCount) return nullptr;
  return &pParent->pNodeMatrices[nNode];
}

// Expects ComputeNodeMatrices to have filled the output for the group now shown. False means that
// nothing was uploaded.
bool UploadBonePalette(const S_MODEL_LAYER_ENTRY* pEntry, const CModelObject* pModel, CShaderStateManager* pManager) {
  if (pEntry == nullptr || pModel == nullptr || pManager == nullptr || pModel->pModelData == nullptr ||
      pModel->pPaletteOutput == nullptr || pEntry->dwCount == 0 || pEntry->pdwDrawRecords == nullptr) {
    return false;
  }
  const CModelData& data = *pModel->pModelData;
  const S_MODEL_MESH_GROUP* pGroup = pModel->GetGroup();
  // The entry's first draw record chooses the palette, even if later ones name others.
  const uint32_t dwRecord = pEntry->pdwDrawRecords[0];
  if (pGroup == nullptr || dwRecord >= data.m_DrawRecords.dwCount) return false;
  const uint32_t dwPalette = data.m_DrawRecords[dwRecord].rec.dwPalette;
  if (dwPalette >= data.m_Palettes.dwCount) return false;
  // Never past the state manager's palette nor past the output's room.
  uint32_t n = std::min(data.m_Palettes[dwPalette].dwCount, CShaderStateManager::kPaletteMatrices);
  // Must come before the subtraction below, which would otherwise wrap to a huge count.
  if (pEntry->dwBasePalette >= pGroup->dwPaletteTotal) return false;
  // With a total of 60, a base of 50 and a palette of 20, at most 10 matrices are copied.
  n = std::min(n, pGroup->dwPaletteTotal - pEntry->dwBasePalette);
  if (n == 0) return false;
  const auto* pRows =
      static_cast<const uint8_t*>(pModel->pPaletteOutput) + size_t{pEntry->dwBasePalette} * kPaletteMatrixBytes;
  // The output already has the three-row layout written by StorePaletteMatrix, so a plain byte
  // copy is enough.
  std::memcpy(pManager->GetBonePalette(), pRows, size_t{n} * kPaletteMatrixBytes);
  pManager->UploadBoneMatrices(0, n);
  return true;
}

}  // namespace zeb2
