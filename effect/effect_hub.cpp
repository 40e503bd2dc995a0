/*
 * Loads the effect packs from the archive, builds textures, tables, shaders and pre-made instances
 * from them, and hands the instances out by handle when an effect is to play. The Load methods
 * fetch files and, apart from the tables, pass the bytes to a matching Read method that checks the
 * pack index before it builds from the items. Order matters: the heap comes first, then the effect
 * system and the tables, and the definitions need all three, plus the textures, because each
 * instance is created with texture set 0. Shaders come before display lists, which take the shader
 * faces recorded beside the slots. Channels need the system and are dealt to the instances that
 * exist at that moment. Release takes the users down first and the heap region last.
 */
#include "effect/effect_hub.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/archive/archive_file.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "effect/core/effect_game_allocator.h"
#include "effect/shaders/effect_shader_loaders.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/shader/zeb2_effect_shader.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/render/texture_file.h"
#include "engine/scene/channels/effect_channel.h"
#include "engine/scene/material_shader_table.h"
#include "engine/shader/shader.h"
#include "engine/system/debug_print.h"
#include "engine/system/dx9_system.h"

using Effect::CNormalEffectObject;
using Effect::kEffectTypeCount;

namespace {

CEffectHub* g_pEffectHub = nullptr;

// Types handled under one device hand-over. With the 291 types the header names, that is 14 full
// batches and a last one of 11, which the loop itself does not close.
constexpr uint32_t kDefinitionBatch = 20;
// The display lists' entries (list 0, lists 1 to 4), frame slots and effect shader item.
constexpr uint32_t kFirstListEntries = 4096;
constexpr uint32_t kOtherListEntries = 16;
constexpr uint32_t kListSlots = 2;
// Indexed by display list. The value is a pack item, used to index m_apSlotEffectShader, and not a
// slot of the material shader table; lists 0 and 1 share item 1.
constexpr uint32_t kListShaderItem[kEffectDisplayListCount] = {1, 1, 2, 3, 4};
// The channels' parameters.
constexpr uint32_t kChannelCommands = 128;
constexpr int32_t kChannelPriority = 3;
constexpr uint32_t kChannelProcessor[2] = {1, 5};

// Loads an archive file into the hub heap; null (nothing kept) when it is missing.
uint8_t* LoadFileInto(zeb2::IMemoryAllocator* pAllocator, uint32_t dwId, uint32_t* pdwSize) {
  *pdwSize = GetLinkDataFileSize(dwId);
  // On the failures further down *pdwSize keeps the file's size although nothing was loaded, so a
  // caller has to judge by the returned pointer.
  if (*pdwSize == 0) return nullptr;
  auto* pBuffer = static_cast<uint8_t*>(pAllocator->AllocAligned(*pdwSize, 16));
  if (pBuffer == nullptr) return nullptr;
  if (LoadLinkDataFile(dwId, pBuffer, 0, 0) == nullptr) {
    pAllocator->Free(pBuffer);
    return nullptr;
  }
  return pBuffer;
}

// Only for buffers from LoadArchiveFile, which lie in the game heap; blocks of the hub heap go
// back through m_Heap. Clearing the caller's pointer keeps a later release from freeing the block
// again.
void FreeGameHeap(uint8_t** ppBuffer) {
  GetGameHeap().Free(*ppBuffer);
  *ppBuffer = nullptr;
}

}  // namespace

CEffectHub* GetEffectHub() { return g_pEffectHub; }

// A running bit without an engine object counts as idle, so FindInstance may hand such an instance
// out.
bool IsNormalEffectPlaying(const CNormalEffectObject* pInstance) {
  return pInstance != nullptr && pInstance->m_pObject != nullptr &&
         (pInstance->m_dwFlags & Effect::kNormalEffectRunning) != 0;
}

CEffectHub::CEffectHub() {
  // The array has no initializer in the class, and 0 would read as a real slot, so the "none"
  // value has to be written here.
  for (uint32_t& dwSlot : m_adwShaderSlot) dwSlot = kEffectShaderSlotNone;
}

CEffectHub::~CEffectHub() = default;

CEffectHub* CEffectHub::Create() {
  if (g_pEffectHub != nullptr) return g_pEffectHub;
  void* pMemory = GameHeapAlloc(16, sizeof(CEffectHub));
  if (pMemory == nullptr) return nullptr;
  // The global is set only after the constructor returns, so GetEffectHub() still gives null while
  // the members are being constructed. The placement new is matched by the explicit destructor
  // call and Free in Destroy.
  g_pEffectHub = new (pMemory) CEffectHub();
  return g_pEffectHub;
}

void CEffectHub::Destroy() {
  if (g_pEffectHub == nullptr) return;
  CEffectHub* pHub = g_pEffectHub;
  // Cleared first, so code that asks for the hub while it is being released gets null and not a
  // half-released object.
  g_pEffectHub = nullptr;
  pHub->Release();
  pHub->~CEffectHub();
  GetGameHeap().Free(pHub);
}

// EndDeviceWork repeats this test for itself, so neither flag may change between the two calls, or
// a Begin is left without its End.
void CEffectHub::BeginDeviceWork() const {
  if ((m_dwFlags & (kEffectHubRestarting | kEffectHubStartup)) == 0) BeginJobDeviceAccess();
}

void CEffectHub::EndDeviceWork() const {
  if ((m_dwFlags & (kEffectHubRestarting | kEffectHubStartup)) == 0) EndJobDeviceAccess();
}

// --- start-up ---------------------------------------------------------------------

bool CEffectHub::LoadEffectTextures() {
  uint32_t dwIndexSize = 0;
  uint32_t dwDataSize = 0;
  uint8_t* pIndex = LoadArchiveFile(Effect::kEffectTextureIndexFileId, &dwIndexSize);
  if (pIndex == nullptr) return false;
  uint8_t* pData = LoadArchiveFile(Effect::kEffectTextureDataFileId, &dwDataSize);
  const bool bOk = pData != nullptr && ReadEffectTextures(pIndex, dwIndexSize, pData, dwDataSize);
  // The reader keeps no reference to the bytes, so both files go back whether or not it succeeded.
  FreeGameHeap(&pIndex);
  if (pData != nullptr) FreeGameHeap(&pData);
  return bOk;
}

// Builds the complete group of sets in a local array and swaps it in only when each one exists. If
// set 0 is made and set 1 fails, set 0 is released again and m_apTextureSet still holds what it
// held before.
bool CEffectHub::ReadEffectTextures(const uint8_t* pIndex, uint32_t dwIndexSize, const uint8_t* pData,
                                    uint32_t dwDataSize) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  Effect::CEffectPackIndex index;
  bool bOk = pDevice != nullptr && index.Parse(pIndex, dwIndexSize, dwDataSize, Effect::kEffectTextureSetCount);
  zeb2::CDX9TexContext* apSet[Effect::kEffectTextureSetCount] = {};
  for (uint32_t i = 0; bOk && i < Effect::kEffectTextureSetCount; ++i) {
    const Effect::S_EFFECT_PACK_ITEM item = index.GetItem(i);
    zeb2::CByteArrayInputStream stream;
    stream.Open(pData, item.dwOffset, item.dwSize);
    BeginDeviceWork();
    zeb2::CDX9TexContext* pSet = nullptr;
    zeb2::CreateTextureFileTextures(0, &pSet, &stream, pDevice);
    stream.Close();
    if (pSet != nullptr) {
      // Creating and filling are two passes over the same bytes, so the stream is opened again at
      // the item's start.
      stream.Open(pData, item.dwOffset, item.dwSize);
      pSet = zeb2::FillTextureFileTextures(&stream, pDevice, pSet);
      stream.Close();
    }
    EndDeviceWork();
    apSet[i] = pSet;
    bOk = pSet != nullptr;
  }
  if (bOk) {
    ReleaseEffectTextures();
    for (uint32_t i = 0; i < Effect::kEffectTextureSetCount; ++i) m_apTextureSet[i] = apSet[i];
  } else {
    // The array starts as nulls and the loop above stops at the first failure, so entries it did
    // not reach are skipped here.
    for (zeb2::CDX9TexContext* pSet : apSet)
      if (pSet != nullptr) zeb2::CDX9System::ReleaseResource(pSet);
  }
  return bOk;
}

bool CEffectHub::CreateHeap() {
  if (m_pHeapRegion != nullptr) return true;
  void* pRegion = GetGameHeap().AllocAligned(kEffectHubHeapSize, 16);
  if (pRegion == nullptr) return false;
  if (!m_Heap.Initialize(pRegion, kEffectHubHeapSize, 4, 4, 16)) {
    GetGameHeap().Free(pRegion);
    return false;
  }
  // The instance heap hands requests on to m_Heap and notes them; this is why FreeTypeInstances
  // can return its blocks straight to m_Heap.
  m_InstanceHeap.SetHeap(&m_Heap);
  // Set last, because a non-null region is what the other methods test to learn that m_Heap is
  // initialized.
  m_pHeapRegion = pRegion;
  return true;
}

bool CEffectHub::CreateEffectSystem() {
  if (m_pSystem != nullptr) return true;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr || m_pHeapRegion == nullptr) return false;
  // 4,096 depth buckets in every display list, no inner heaps, 1 MiB of particle pools.
  const zeb2::S_EFFECT_SYSTEM_PARAMETERS parameters = {4096, 0, 0, 1048576};
  BeginDeviceWork();
  m_pSystem = zeb2::CEffectSystem::Create(pDevice, &parameters, &m_Heap);
  EndDeviceWork();
  return m_pSystem != nullptr;
}

bool CEffectHub::LoadEffectTables() {
  if (m_pHeapRegion == nullptr) return false;
  uint32_t dwIndexSize = 0;
  uint32_t dwDataSize = 0;
  // Both files go straight into the hub heap, since the tables go on using them after the load;
  // the texture and definition files are only borrowed for the read.
  uint8_t* pIndex = LoadFileInto(&m_Heap, Effect::kEffectFixIndexFileId, &dwIndexSize);
  uint8_t* pData = pIndex != nullptr ? LoadFileInto(&m_Heap, Effect::kEffectFixDataFileId, &dwDataSize) : nullptr;
  // Called even when a file is missing: it frees whichever buffer did arrive and reports the
  // failure.
  return KeepEffectTables(pIndex, dwIndexSize, pData, dwDataSize);
}

bool CEffectHub::ReadEffectTables(const uint8_t* pIndex, uint32_t dwIndexSize, const uint8_t* pData,
                                  uint32_t dwDataSize) {
  if (m_pHeapRegion == nullptr) return false;
  // An empty file leaves a null copy, which KeepEffectTables refuses just as it does a failed
  // allocation. The copies are made before the old tables are released, so the heap must hold both
  // for a moment.
  auto* pIndexCopy = dwIndexSize != 0 ? static_cast<uint8_t*>(m_Heap.AllocAligned(dwIndexSize, 16)) : nullptr;
  auto* pDataCopy = dwDataSize != 0 ? static_cast<uint8_t*>(m_Heap.AllocAligned(dwDataSize, 16)) : nullptr;
  if (pIndexCopy != nullptr) std::memcpy(pIndexCopy, pIndex, dwIndexSize);
  if (pDataCopy != nullptr) std::memcpy(pDataCopy, pData, dwDataSize);
  return KeepEffectTables(pIndexCopy, dwIndexSize, pDataCopy, dwDataSize);
}

// Takes ownership of both hub-heap buffers whatever the result. The old tables go first, so a
// false return leaves the hub with no tables at all, unlike the texture reader, which keeps its
// old sets.
bool CEffectHub::KeepEffectTables(uint8_t* pIndex, uint32_t dwIndexSize, uint8_t* pData, uint32_t dwDataSize) {
  ReleaseEffectTables();
  if (pIndex == nullptr || pData == nullptr || !m_Tables.Parse(pIndex, dwIndexSize, pData, dwDataSize)) {
    if (pIndex != nullptr) m_Heap.Free(pIndex);
    if (pData != nullptr) m_Heap.Free(pData);
    return false;
  }
  m_pFixIndex = pIndex;
  m_pFixData = pData;
  return true;
}

void CEffectHub::ReleaseEffectTables() {
  // The parsed tables are dropped before the buffers they were parsed from.
  m_Tables.Clear();
  if (m_pFixData != nullptr) m_Heap.Free(m_pFixData);
  if (m_pFixIndex != nullptr) m_Heap.Free(m_pFixIndex);
  m_pFixData = m_pFixIndex = nullptr;
}

bool CEffectHub::LoadEffectDefinitions() {
  zeb2::IMemoryAllocator* pEngine = GetGameHeap().GetEngineAllocator();
  if (m_pSystem == nullptr || m_pHeapRegion == nullptr || !m_Tables.IsValid() || pEngine == nullptr) return false;
  // The data goes to a temporary block of the engine allocator, the index to the heap.
  const uint32_t dwDataSize = GetLinkDataFileSize(Effect::kEffectDefinitionDataFileId);
  auto* pData = dwDataSize != 0 ? static_cast<uint8_t*>(pEngine->AllocAligned(dwDataSize, 16)) : nullptr;
  if (pData == nullptr) return false;
  uint32_t dwIndexSize = 0;
  uint8_t* pIndex = LoadArchiveFile(Effect::kEffectDefinitionIndexFileId, &dwIndexSize);
  // The order of the tests matters: the data file is read only once the index has arrived, and it
  // is parsed only after it has been read into pData.
  const bool bOk = pIndex != nullptr &&
                   LoadLinkDataFile(Effect::kEffectDefinitionDataFileId, pData, 0, 0) != nullptr &&
                   ReadEffectDefinitions(pIndex, dwIndexSize, pData, dwDataSize);
  // Each buffer returns to the allocator it came from: the index to the game heap, the data to the
  // engine allocator.
  if (pIndex != nullptr) FreeGameHeap(&pIndex);
  pEngine->Free(pData);
  return bOk;
}

// Returns false only when something it needs is missing or the index is bad. Refused types still
// give true, so a caller that cares has to ask GetRefusedDefinitionCount.
bool CEffectHub::ReadEffectDefinitions(const uint8_t* pIndex, uint32_t dwIndexSize, const uint8_t* pData,
                                       uint32_t dwDataSize) {
  if (m_pSystem == nullptr || m_pHeapRegion == nullptr || !m_Tables.IsValid()) return false;
  // The old instances go before the new index is checked, so a bad index leaves the hub with no
  // instances.
  ReleaseEffectDefinitions();
  m_dwRefusedDefinitions = 0;
  Effect::CEffectPackIndex index;
  if (!index.Parse(pIndex, dwIndexSize, dwDataSize, kEffectTypeCount)) return false;

  // Each type's definition and what making its instances came to; the definitions are
  // kept until the types that did not fit have had their second try.
  S_TYPE_INSTANCES aTypes[kEffectTypeCount] = {};
  bool bShort = false;
  bool bBatchOpen = false;
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    // Types 0, 20, 40 and so on open a batch and types 19, 39, 59 close it, so the device is
    // handed back between batches and not held for the whole load.
    if (t % kDefinitionBatch == 0) {
      BeginDeviceWork();
      bBatchOpen = true;
    }
    m_adwCursor[t] = 0;
    const uint32_t n = m_Tables.GetInstanceCount(t);
    // A type whose table count is 0 does not have its definition read. Its pDefinition stays null,
    // which is how FitTypesInHeap knows to pass it by.
    if (n != 0) {
      const Effect::S_EFFECT_PACK_ITEM item = index.GetItem(t);
      zeb2::CByteArrayInputStream stream;
      stream.Open(pData, item.dwOffset, item.dwSize);
      zeb2::S_EFFECT_DATA_REFUSAL refusal;
      aTypes[t].pDefinition = zeb2::CEffectData::Load(&stream, Effect::GetEffectGameAllocator(), &refusal);
      stream.Close();
      if (aTypes[t].pDefinition == nullptr) {
        // The type alone is refused: it plays nothing, the other types play on.
        TellRefusedDefinition(t, item, refusal);
        ++m_dwRefusedDefinitions;
      } else {
        // The compound assignment does not short-circuit, so instances are still made for later
        // types after one has failed to fit.
        bShort |= !MakeInstances(t, aTypes[t].pDefinition, n, &aTypes[t]);
      }
    }
    if (t % kDefinitionBatch == kDefinitionBatch - 1) {
      EndDeviceWork();
      bBatchOpen = false;
    }
  }
  // Closes a last batch that is not full. It must come before FitTypesInHeap, which opens a
  // hand-over of its own.
  if (bBatchOpen) EndDeviceWork();
  if (bShort) FitTypesInHeap(aTypes);
  // Each instance keeps its own reference on its definition.
  for (S_TYPE_INSTANCES& type : aTypes) {
    if (type.pDefinition != nullptr) zeb2::CDX9System::ReleaseResource(type.pDefinition);
  }
  return true;
}

// All or nothing for one type. On success nNeed is what the heap's use really grew by, pointer
// array included; on failure it is only the bytes asked up to the refusal, a lower bound.
bool CEffectHub::MakeInstances(uint32_t dwType, zeb2::CEffectData* pDefinition, uint32_t dwCount,
                               S_TYPE_INSTANCES* pType) {
  const uint32_t dwCapacity = m_Heap.GetCapacity();
  const uint32_t dwUsed = m_Heap.GetUsedSize();
  // Guards the unsigned subtraction, which would wrap to a huge figure if the used size ever
  // passed the capacity.
  pType->dwLeft = dwCapacity > dwUsed ? dwCapacity - dwUsed : 0;
  pType->dwLargestFree = m_Heap.GetLargestFreeSize();
  // Noting covers just this type's requests, so the figures read below belong to it alone.
  m_InstanceHeap.BeginNoting();
  // The array has to start zeroed, because FreeTypeInstances walks all dwCount entries and skips
  // the null ones.
  auto** ppArray = static_cast<CNormalEffectObject**>(m_InstanceHeap.CallocAligned(sizeof(void*) * dwCount, 16));
  uint32_t dwMade = 0;
  if (ppArray != nullptr) {
    // Array and count are stored before the instances are made, so FreeTypeInstances can take back
    // a type that is only partly made.
    m_appInstances[dwType] = ppArray;
    m_adwInstanceCount[dwType] = dwCount;
    for (; dwMade < dwCount; ++dwMade) {
      void* pMemory = m_InstanceHeap.AllocAligned(sizeof(CNormalEffectObject), 16);
      if (pMemory == nullptr) break;
      // Stored before Create runs, so an instance whose Create fails is still found and freed. If
      // Create fails on the third of four, dwMade is 2, the array holds three pointers and the
      // refused instance is told as number 3.
      ppArray[dwMade] = new (pMemory) CNormalEffectObject();
      if (!ppArray[dwMade]->Create(dwType, pDefinition, m_apTextureSet[0])) break;
    }
  }
  m_InstanceHeap.EndNoting();
  pType->bMade = ppArray != nullptr && dwMade == dwCount;
  if (pType->bMade) {
    // What the instances hold now (they give it all back when they go).
    pType->nNeed = m_Heap.GetUsedSize() - dwUsed;
    return true;
  }
  // What was made goes back before the next type, which may fit. The type needs at
  // least what it asked so far.
  FreeTypeInstances(dwType);
  pType->nNeed = m_InstanceHeap.GetAsked();
  pType->nRefused = m_InstanceHeap.GetRefused();
  pType->dwRefusedInstance = dwMade + 1;
  return false;
}

// Example: 100 bytes are left, unmade types want 300 and 50, and the largest made type holds 200.
// The shortage is 350 - 100 = 250; leaving out the 300 covers it, so the 200 keeps its instances
// and the 50 gets its second try.
void CEffectHub::FitTypesInHeap(S_TYPE_INSTANCES (&aTypes)[Effect::kEffectTypeCount]) {
  // The types that did not fit need more than the heap has left. Types are left out
  // largest first, whether made or not, until what the others need fits: as few types
  // as can be go without, and one type too large for the heap takes no other with it.
  const uint32_t dwCapacity = m_Heap.GetCapacity();
  const uint32_t dwUsed = m_Heap.GetUsedSize();
  uint64_t nWanting = 0;
  for (const S_TYPE_INSTANCES& type : aTypes) {
    if (type.pDefinition != nullptr && !type.bMade) nWanting += type.nNeed;
  }
  const uint64_t nLeftAfterMade = dwCapacity > dwUsed ? dwCapacity - dwUsed : 0;
  // Can be 0 although a type failed, for instance when the free bytes lie in pieces too small for
  // one block. Then no type is left out and the code goes straight to the second try.
  const uint64_t nShortBy = nWanting > nLeftAfterMade ? nWanting - nLeftAfterMade : 0;
  uint64_t nFreed = 0;
  while (nFreed < nShortBy) {
    // The largest type not yet left out (the higher type among equals).
    uint32_t dwLargest = kEffectTypeCount;
    for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
      const S_TYPE_INSTANCES& type = aTypes[t];
      if (type.pDefinition == nullptr || type.bLeftOut) continue;
      if (dwLargest == kEffectTypeCount || type.nNeed >= aTypes[dwLargest].nNeed) dwLargest = t;
    }
    if (dwLargest == kEffectTypeCount) break;
    S_TYPE_INSTANCES& type = aTypes[dwLargest];
    type.bLeftOut = true;
    // Counts for both kinds of type: a made one gives nNeed bytes back, an unmade one no longer
    // asks for them, and either way the shortage shrinks by that much.
    nFreed += type.nNeed;
    if (type.bMade) {
      FreeTypeInstances(dwLargest);
      // nShortBy cannot be 0 inside this loop, so this call picks the "make room" message, while
      // the 0 passed below picks the refusal message.
      TellTypeLeftOut(dwLargest, type, nShortBy);
    } else {
      TellTypeLeftOut(dwLargest, type, 0);
    }
    ++m_dwRefusedDefinitions;
  }
  // The others that did not fit have their second try, in type order.
  BeginDeviceWork();
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    S_TYPE_INSTANCES& type = aTypes[t];
    if (type.pDefinition == nullptr || type.bMade || type.bLeftOut) continue;
    // Can fail again, since an unmade type's nNeed was only a lower bound. MakeInstances
    // overwrites the figures in type, so the message then describes this second try.
    if (!MakeInstances(t, type.pDefinition, m_Tables.GetInstanceCount(t), &type)) {
      TellTypeLeftOut(t, type, 0);
      ++m_dwRefusedDefinitions;
    }
  }
  EndDeviceWork();
}

void CEffectHub::TellTypeLeftOut(uint32_t dwType, const S_TYPE_INSTANCES& type, uint64_t nShortBy) const {
  // Read from the tables, because FreeTypeInstances has already set m_adwInstanceCount to 0 for
  // this type.
  const uint32_t dwCount = m_Tables.GetInstanceCount(dwType);
  if (nShortBy != 0) {
    std::fprintf(stderr,
                 "effect definitions: type %u left without instances to make room for others: its %u instances took "
                 "%llu bytes of the effect heap, the most of any type, and the types that did not fit needed %llu "
                 "bytes more than the heap had left; the type plays no effect\n",
                 dwType, dwCount, static_cast<unsigned long long>(type.nNeed),
                 static_cast<unsigned long long>(nShortBy));
  } else {
    std::fprintf(stderr,
                 "effect definitions: type %u left without instances: the effect heap cannot hold them: instance %u of "
                 "%u was refused a block of %llu bytes after the type had asked for %llu bytes; %u bytes were left "
                 "when the type began (the largest free block %u bytes); the type plays no effect\n",
                 dwType, type.dwRefusedInstance, dwCount, static_cast<unsigned long long>(type.nRefused),
                 static_cast<unsigned long long>(type.nNeed), type.dwLeft, type.dwLargestFree);
  }
  std::fflush(stderr);
}

void CEffectHub::TellRefusedDefinition(uint32_t dwType, const Effect::S_EFFECT_PACK_ITEM& item,
                                       const zeb2::S_EFFECT_DATA_REFUSAL& refusal) {
  const char* pszCheck = refusal.pszCheck != nullptr ? refusal.pszCheck : "CEffectData::Load";
  const char* pszWhy = refusal.pszWhy != nullptr ? refusal.pszWhy : "refused";
  // Stays empty when the refusal names no record. The longest text, with a ten-digit offset, is 33
  // characters and fits.
  char szRecord[64] = "";
  if (refusal.dwRecordAt != zeb2::S_EFFECT_DATA_REFUSAL::kNoRecord)
    std::snprintf(szRecord, sizeof szRecord, ", at byte %u of the entry", refusal.dwRecordAt);
  std::fprintf(stderr,
               "effect definitions: type %u refused (entry %u of the definition pack, %u bytes from byte %u): "
               "%s: %s%s; the type plays no effect\n",
               dwType, dwType, item.dwSize, item.dwOffset, pszCheck, pszWhy, szRecord);
  std::fflush(stderr);
}

// --- battle set-up ------------------------------------------------------------------

bool CEffectHub::LoadEffectShaders(zeb2::CMaterialShaderTable* pTable) {
  if (zeb2::CDX9GraphicsDevice::GetInstance() == nullptr || pTable == nullptr) return false;
  // Lets go of an earlier pack first, or loading again would overwrite the only pointers to its
  // buffers.
  ReleaseEffectShaderFiles();
  // Major version 2 or lower takes the 2.0 pack, 3 and higher the 3.0 pack.
  const bool bShaderModel2 = GetPixelShaderMajorVersion() < 3;
  const uint32_t dwIndexId = bShaderModel2 ? Effect::kEffectShader20IndexFileId : Effect::kEffectShader30IndexFileId;
  const uint32_t dwDataId = bShaderModel2 ? Effect::kEffectShader20DataFileId : Effect::kEffectShader30DataFileId;
  uint32_t dwIndexSize = 0;
  uint32_t dwDataSize = 0;
  m_pShaderIndex = LoadArchiveFile(dwIndexId, &dwIndexSize);
  if (m_pShaderIndex == nullptr) return false;
  m_pShaderData = LoadArchiveFile(dwDataId, &dwDataSize);
  // The two buffers and this stream stay open after success, until ReleaseEffectShaderFiles.
  // ReadEffectShaders can fail only before it adds its first shader, so the failure path has
  // nothing to take out of the table.
  if (m_pShaderData == nullptr || !m_ShaderStream.Open(m_pShaderData, 0, dwDataSize) ||
      !ReadEffectShaders(pTable, m_pShaderIndex, dwIndexSize, m_pShaderData, dwDataSize)) {
    ReleaseEffectShaderFiles();
    return false;
  }
  return true;
}

bool CEffectHub::ReadEffectShaders(zeb2::CMaterialShaderTable* pTable, const uint8_t* pIndex, uint32_t dwIndexSize,
                                   const uint8_t* pData, uint32_t dwDataSize) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  Effect::CEffectPackIndex index;
  if (pDevice == nullptr || pTable == nullptr ||
      !index.Parse(pIndex, dwIndexSize, dwDataSize, Effect::kEffectShaderCount))
    return false;

  bool abBuilt[Effect::kEffectShaderCount] = {};
  BeginDeviceWork();
  for (uint32_t k = 0; k < Effect::kEffectShaderCount; ++k) {
    m_adwShaderSlot[k] = kEffectShaderSlotNone;
    m_apSlotEffectShader[k] = nullptr;
    const Effect::S_EFFECT_PACK_ITEM item = index.GetItem(k);
    zeb2::CByteArrayInputStream stream;
    stream.Open(pData, item.dwOffset, item.dwSize);
    zeb2::CShader* pShader = nullptr;
    zeb2::IEffectShader* pEffectShader = nullptr;
    // These three items go through the standard loader and leave pEffectShader null, so no
    // effect-shader face is recorded for them.
    if (k == 0 || k == 8 || k == 12) {
      pShader = zeb2::LoadStandardShader(pDevice, &stream);
    } else {
      pShader = Effect::LoadEffectShaderItem(k, pDevice, &stream, &pEffectShader);
    }
    stream.Close();
    if (pShader == nullptr) continue;
    // Marks that the shader was built, not that it got a slot. An item refused by a full table
    // therefore keeps the "none" slot and does not fall back to item 1 below.
    abBuilt[k] = true;
    const uint32_t dwSlot = pTable->AddShader(kEffectShaderKind, pShader);
    if (dwSlot >= zeb2::CMaterialShaderTable::kSlotCount) {
      zeb2::CDX9System::ReleaseResource(pShader);  // the table kept nothing
      m_adwShaderSlot[k] = kEffectShaderSlotNone;
      continue;
    }
    m_adwShaderSlot[k] = dwSlot;
    m_apSlotEffectShader[k] = pEffectShader;
  }
  EndDeviceWork();
  // Items that could not be built use shader 1, once its own slot is known.
  for (uint32_t k = 0; k < Effect::kEffectShaderCount; ++k) {
    if (abBuilt[k]) continue;
    zeb2::DebugPrintf("effect shader item %u could not be built; it draws with item 1\n", k);
    // If item 5 failed and item 1 sits in slot 20, item 5 gets slot 20 as well. If item 1 itself
    // was not built, its slot is "none" and the failed items inherit that.
    m_adwShaderSlot[k] = m_adwShaderSlot[1];
    m_apSlotEffectShader[k] = m_apSlotEffectShader[1];
  }
  return true;
}

void CEffectHub::ReleaseEffectShaderFiles() {
  // The stream reads from m_pShaderData, so it is closed before that buffer goes.
  m_ShaderStream.Close();
  if (m_pShaderData != nullptr) FreeGameHeap(&m_pShaderData);
  if (m_pShaderIndex != nullptr) FreeGameHeap(&m_pShaderIndex);
}

// After a failure the lists already made are kept, and another call fills only the gaps.
bool CEffectHub::CreateDisplayLists() {
  if (m_pSystem == nullptr) return false;
  bool bOk = true;
  BeginDeviceWork();
  for (uint32_t s = 0; bOk && s < 2; ++s) {
    for (uint32_t k = 0; bOk && k < kEffectDisplayListCount; ++k) {
      // An existing list keeps the shader face it was created with, so the lists have to be
      // released first if the effect shaders were loaded again.
      if (m_apDisplayList[s][k] != nullptr) continue;
      zeb2::CDX9EffectDisplayList* pList =
          m_pSystem->CreateDisplayList(k == 0 ? kFirstListEntries : kOtherListEntries, kListSlots,
                                       m_apSlotEffectShader[kListShaderItem[k]], &m_Heap, 0);
      bOk = pList != nullptr;
      if (bOk) {
        pList->SetListWords(1, 255);
        m_apDisplayList[s][k] = pList;
      }
    }
  }
  EndDeviceWork();
  return bOk;
}

void CEffectHub::ReleaseDisplayLists() {
  for (auto& apSet : m_apDisplayList) {
    for (zeb2::CDX9EffectDisplayList*& pList : apSet) {
      if (pList != nullptr) zeb2::CDX9System::ReleaseResource(pList);
      pList = nullptr;
    }
  }
}

bool CEffectHub::CreateChannels() {
  zeb2::IMemoryAllocator* pEngine = GetGameHeap().GetEngineAllocator();
  if (m_pSystem == nullptr || pEngine == nullptr) return false;
  ReleaseChannels();
  for (uint32_t c = 0; c < 2; ++c) {
    const zeb2::CEffectChannel::S_PARAMETERS parameters = {kChannelCommands, kChannelPriority, kChannelProcessor[c]};
    m_apChannel[c] = zeb2::CEffectChannel::Create(pEngine, m_pSystem, &parameters);
    // Both channels or none: a first channel without its partner is released again.
    if (m_apChannel[c] == nullptr) {
      ReleaseChannels();
      return false;
    }
  }
  AssignChannels();
  return true;
}

// The counter runs on across types. Types with 3 and 2 instances get channels 0, 1, 0 and then 1,
// 0, so types with a single instance do not all land on channel 0. Instances made after this call
// have no channel until it runs again.
void CEffectHub::AssignChannels() {
  uint32_t dwNext = 0;
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
      if (m_appInstances[t][i] != nullptr) m_appInstances[t][i]->m_pChannel = m_apChannel[dwNext++ & 1];
    }
  }
}

void CEffectHub::ReleaseChannels() {
  // Each worker finishes what its ring holds before it ends: then no instance is held.
  for (zeb2::CEffectChannel*& pChannel : m_apChannel) {
    if (pChannel != nullptr) pChannel->Release();
    pChannel = nullptr;
  }
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
      CNormalEffectObject* pInstance = m_appInstances[t][i];
      if (pInstance == nullptr) continue;
      pInstance->m_pChannel = nullptr;
      // No worker is left to hand the instance back. With the bit still set, StopEffectsOfOwner
      // would queue the detach and not carry it out at once.
      pInstance->m_dwFlags &= ~Effect::kNormalEffectPosted;
    }
  }
  m_bWorkersHold = false;
}

// --- shut-down ----------------------------------------------------------------------

void CEffectHub::FreeInstances() {
  // No request may outlive the instance it names.
  m_OperateManager.Reset();
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) FreeTypeInstances(t);
}

void CEffectHub::FreeTypeInstances(uint32_t dwType) {
  CNormalEffectObject** ppArray = m_appInstances[dwType];
  if (ppArray != nullptr) {
    for (uint32_t i = 0; i < m_adwInstanceCount[dwType]; ++i) {
      CNormalEffectObject* pInstance = ppArray[i];
      if (pInstance == nullptr) continue;
      // The engine object is released and its pointer cleared before the destructor runs, so the
      // destructor finds none.
      if (pInstance->m_pObject != nullptr) zeb2::CDX9System::ReleaseResource(pInstance->m_pObject);
      pInstance->m_pObject = nullptr;
      pInstance->~CNormalEffectObject();
      m_Heap.Free(pInstance);
    }
    m_Heap.Free(ppArray);
  }
  // With the count at 0, handles given out earlier for this type resolve to null in InstanceOf.
  m_appInstances[dwType] = nullptr;
  m_adwInstanceCount[dwType] = 0;
  m_adwCursor[dwType] = 0;
}

// The hub stores no definitions of its own. Each instance holds a reference on its definition, so
// freeing the instances lets the definitions go too.
void CEffectHub::ReleaseEffectDefinitions() { FreeInstances(); }

void CEffectHub::ReleaseEffectTextures() {
  for (zeb2::CDX9TexContext*& pSet : m_apTextureSet) {
    if (pSet != nullptr) zeb2::CDX9System::ReleaseResource(pSet);
    pSet = nullptr;
  }
}

void CEffectHub::Release() {
  // The managers' objects and lists lie in the hub heap.
  m_Billboards.ReleaseObjects();
  m_CustomParticles.BattleEnd();
  m_Weather.Release();
  m_RenderTarget.Release();
  // Must come before the definitions are released, because a worker may still be using an instance
  // until its channel has ended.
  ReleaseChannels();
  ReleaseDisplayLists();
  ReleaseEffectShaderFiles();
  ReleaseEffectDefinitions();
  ReleaseEffectTextures();
  ReleaseEffectTables();
  if (m_pSystem != nullptr) m_pSystem->Release();
  m_pSystem = nullptr;
  if (m_pHeapRegion != nullptr) {
    // The allocator lets go of the region before the memory returns to the game heap. Clearing
    // m_pHeapRegion then makes GetHeap return null and lets CreateHeap run again.
    m_Heap.Detach();
    GetGameHeap().Free(m_pHeapRegion);
    m_pHeapRegion = nullptr;
  }
}

// --- play and stop ------------------------------------------------------------------

CNormalEffectObject* CEffectHub::InstanceOf(uint32_t dwHandle) const {
  const uint32_t dwType = GetEffectHandleType(dwHandle);
  const uint32_t dwIndex = GetEffectHandleInstance(dwHandle);
  // Handle 0x00020005 is type 5, instance 2. kEffectHandleNone splits into type 0xFFFF and index
  // 0xFFFF, so the range test turns it away.
  if (dwType >= kEffectTypeCount || dwIndex >= m_adwInstanceCount[dwType]) return nullptr;
  return m_appInstances[dwType][dwIndex];
}

uint32_t CEffectHub::FindInstance(uint32_t dwType) {
  const uint32_t n = dwType < kEffectTypeCount ? m_adwInstanceCount[dwType] : 0;
  if (n == 0) return MakeEffectHandle(dwType, kEffectInstanceNone);
  CNormalEffectObject* const* ppArray = m_appInstances[dwType];
  for (uint32_t i = 0; i < n; ++i) {
    if (!IsNormalEffectPlaying(ppArray[i])) return MakeEffectHandle(dwType, i);
  }
  // Reached only when all the type's instances are playing. With three of them and the cursor at
  // 2, it returns 2 and the cursor wraps to (2 + 1) % 3 = 0.
  const uint32_t i = m_adwCursor[dwType] < n ? m_adwCursor[dwType] : 0;
  m_adwCursor[dwType] = (i + 1) % n;
  return MakeEffectHandle(dwType, i);
}

// May take over an instance that is still playing. Handles carry no generation, so one given out
// earlier for that instance now names the new effect, and stopping through it stops the new one.
// On failure *pdwHandle is left as it was.
CNormalEffectObject* CEffectHub::TakeInstance(uint32_t dwType, uint32_t* pdwHandle) {
  const uint32_t dwHandle = FindInstance(dwType);
  CNormalEffectObject* pInstance = dwType < kEffectTypeCount ? InstanceOf(dwHandle) : nullptr;
  if (pInstance == nullptr) return nullptr;
  // Set before the caller starts the effect, so a following FindInstance already passes over this
  // instance while another is idle.
  pInstance->m_dwFlags |= Effect::kNormalEffectRunning;
  if (pdwHandle != nullptr) *pdwHandle = dwHandle;
  return pInstance;
}

bool CEffectHub::PlayEffectInstance(uint32_t dwType, const S_VECTOR4& vPosition, float fScale, uint32_t dwOptions,
                                    uint32_t* pdwHandle) {
  CNormalEffectObject* pInstance = TakeInstance(dwType, pdwHandle);
  if (pInstance == nullptr) return false;
  pInstance->Start(vPosition, fScale, dwOptions);
  return true;
}

bool CEffectHub::PlayEffect(uint32_t dwType, const S_VECTOR4& vPosition, const S_VECTOR4* pSecond,
                            uint32_t dwBurst) {
  // The type is tested before the handle is made, since MakeEffectHandle keeps only 16 bits: type
  // 0x10005 would otherwise land on type 5. Instance 0 is used without FindInstance, so the cursor
  // does not move.
  CNormalEffectObject* pInstance = dwType < kEffectTypeCount ? InstanceOf(MakeEffectHandle(dwType, 0)) : nullptr;
  if (pInstance == nullptr) return false;
  pInstance->StartAtEmitter(dwBurst, vPosition, pSecond, 0);
  pInstance->m_dwFlags |= Effect::kNormalEffectRunning;
  return true;
}

bool CEffectHub::PlayEffectMatrix(uint32_t dwType, const S_MATRIX44& mPlacement, uint32_t dwBurst) {
  CNormalEffectObject* pInstance = dwType < kEffectTypeCount ? InstanceOf(MakeEffectHandle(dwType, 0)) : nullptr;
  if (pInstance == nullptr) return false;
  pInstance->StartAtEmitterMatrix(dwBurst, mPlacement, nullptr, 0);
  pInstance->m_dwFlags |= Effect::kNormalEffectRunning;
  return true;
}

bool CEffectHub::AttachEffect(uint32_t dwType, zeb2::IModelAttachment* pOwner, uint32_t dwNode,
                              const S_VECTOR4* pOffset, float fScale, uint32_t* pdwHandle) {
  CNormalEffectObject* pInstance = TakeInstance(dwType, pdwHandle);
  if (pInstance == nullptr) return false;
  pInstance->AttachToNode(pOwner, dwNode, pOffset, fScale, 0);
  return true;
}

// A handle that names nothing is ignored without a report, and any nonzero byFade counts as true.
void CEffectHub::StopInstance(uint32_t dwHandle, uint8_t byFade) {
  if (CNormalEffectObject* pInstance = InstanceOf(dwHandle)) pInstance->Stop(byFade != 0);
}

void CEffectHub::DetachInstance(uint32_t dwHandle, uint8_t byFade) {
  if (CNormalEffectObject* pInstance = InstanceOf(dwHandle)) pInstance->Detach(byFade != 0);
}

CNormalEffectObject* CEffectHub::GetNormalEffectObject(uint32_t dwHandle) { return InstanceOf(dwHandle); }

// The trails, action effects and projectiles are told first, then the hub's own instances are
// searched.
void CEffectHub::StopEffectsOfOwner(const void* pOwner) {
  if (pOwner == nullptr) return;
  m_Trails.StopTrailsOfModel(pOwner);
  m_ActionEffects.StopOwner(pOwner);
  m_Projectiles.StopOwner(pOwner);
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
      CNormalEffectObject* pInstance = m_appInstances[t][i];
      // The owners are compared as plain addresses, so the caller must pass the address of the
      // IModelAttachment part that was given to AttachEffect; the address of another base of the
      // same model would not match.
      if (!IsNormalEffectPlaying(pInstance) || static_cast<const void*>(pInstance->m_pOwner) != pOwner) continue;
      if ((pInstance->m_dwFlags & Effect::kNormalEffectPosted) != 0) {
        // A worker may be using the instance, so only a request is left here, and its running bit
        // and owner stay as they are for now.
        m_OperateManager.QueueDetach(pInstance, false);
      } else {
        pInstance->Detach(false);
        // Frees the instance for FindInstance straight away, and clearing the owner next keeps it
        // from matching this model again.
        pInstance->m_dwFlags &= ~Effect::kNormalEffectRunning;
        pInstance->m_pOwner = nullptr;
      }
    }
  }
}
