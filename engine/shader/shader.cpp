/*
 * Builds a shader object around a loaded library, then picks, creates and binds the vertex and
 * pixel programs its passes need. CreateShader places everything in one allocation and runs Setup,
 * which starts from record 0 of the key tables. Changing a key stores the new record and raises
 * flags in m_dwFlags; the technique lookup and program creation wait until Begin, SetPass or
 * CommitChanges reaches ApplyPass. Those flags and m_adwKeyIndex are the state the steps share, so
 * code that changes a key must raise them. Programs sit in slot arrays where null means not made
 * yet, and the state manager receives the bindings of the chosen pass.
 */
#include "engine/shader/shader.h"

#include <algorithm>
#include <cstring>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "engine/shader/shader_decorator.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shadow_provider.h"

namespace zeb2 {

namespace {

// One past the last parameter number of the head chunk, which CreateShader takes as the total of
// the whole chain. A head with dwFirst 4 and dwCount 3 gives 7, so the head must be the chunk with
// the highest numbers.
uint32_t DescParamTotal(const S_SHADER_PARAM_DESC* pDesc) { return pDesc != nullptr ? pDesc->dwFirst + pDesc->dwCount : 0; }

// Whether pChunk is one of the chunks of a description chain.
bool ChainContains(const S_SHADER_PARAM_DESC* pChain, const S_SHADER_PARAM_DESC* pChunk) {
  // Chunks are compared by address, so an equal copy of a description does not match.
  for (const S_SHADER_PARAM_DESC* p = pChain; p != nullptr; p = p->pNext)
    if (p == pChunk) return true;
  return false;
}

}  // namespace

// A new shader has handled no inputs, so gathering, stage mapping and coordinate upload all start
// as due. Setup adds the technique flags.
CShader::CShader() { m_dwFlags = kFlagGatherInputs | kFlagApplyStages | kFlagUploadCoords; }

// The programs go first because ReleasePrograms still needs the library's counts, the state
// manager and the allocator. Each pointer is tested, so this also works on a shader whose Setup
// stopped early or never ran.
CShader::~CShader() {
  if (m_pLibrary != nullptr) {
    ReleasePrograms();
    CDX9System::ReleaseResource(m_pLibrary);
    m_pLibrary = nullptr;
  }
  // A manager left pointing at a dead shader would skip attaching the blocks of the
  // next shader made at this address.
  if (m_pStateManager != nullptr && m_pStateManager->GetCurrentShader() == this)
    m_pStateManager->SetCurrentShader(nullptr);
  // These blocks hold a reference from Setup or AttachParamBlock. The own block is not released
  // here, since it was constructed in memory that Setup's caller supplied.
  for (CShaderParamBlock*& pBlock : m_apSharedBlock) {
    if (pBlock != nullptr) pBlock->Release();
    pBlock = nullptr;
  }
  if (m_pBoundTextures != nullptr) CDX9System::ReleaseResource(m_pBoundTextures);
  m_pBoundTextures = nullptr;
  if (m_pStateManager != nullptr) CDX9System::ReleaseResource(m_pStateManager);
  m_pStateManager = nullptr;
  if (m_pDevice != nullptr) CDX9System::ReleaseResource(m_pDevice);
  m_pDevice = nullptr;
}

// The allocator is copied out first because members may not be read once the destructor has run.
// Freeing this works only when the shader object lies at the start of its allocation, as
// CreateShader arranges.
void CShader::Destroy() {
  IMemoryAllocator* pAllocator = m_pAllocator;
  void* pBlock = this;
  this->~CShader();
  if (pAllocator != nullptr) pAllocator->Free(pBlock);
}

// --- set-up --------------------------------------------------------------------------------

bool CShader::Setup(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator, CShaderFile* pLibrary,
                    void* pBlockMemory, const S_SHADER_PARAM_DESC* pDesc, uint32_t uSharedCount,
                    CShaderParamBlock* const* ppShared, S_SHADER_CONST_BINDING** ppVertexSlots,
                    S_SHADER_CONST_BINDING** ppPixelSlots, void* pKey6Buffers, CShaderStateManager* pStateManager) {
  // Stored before any step that can fail, so that Destroy can free the block after a failed Setup.
  m_pAllocator = pAllocator;
  if (pDevice != nullptr) CDX9System::AddRefResource(pDevice);
  m_pDevice = pDevice;
  if (pLibrary != nullptr) CDX9System::AddRefResource(pLibrary);
  m_pLibrary = pLibrary;

  // A manager passed in gets a reference of its own here, while the result of GetOrCreate is kept
  // as it comes. The destructor releases either one.
  if (pStateManager != nullptr) {
    pStateManager->AddRef();
    m_pStateManager = pStateManager;
  } else {
    m_pStateManager = CShaderStateManager::GetOrCreate(pDevice, pAllocator);
  }
  if (m_pStateManager == nullptr) return false;

  m_pParamBlock = nullptr;
  if (pDesc != nullptr) {
    // The block is built in place, so pBlockMemory must have room for the parameter total of
    // pDesc.
    m_pParamBlock = CShaderParamBlock::Construct(pBlockMemory, pDesc);
    if (m_pParamBlock == nullptr) return false;
  }

  // Both slots are written: a missing array, or an index at or past uSharedCount, gives null, and
  // entries beyond the second are ignored.
  for (uint32_t i = 0; i < kMaxSharedBlocks; ++i) {
    CShaderParamBlock* pBlock = (ppShared != nullptr && i < uSharedCount) ? ppShared[i] : nullptr;
    if (pBlock != nullptr) pBlock->AddRef();
    m_apSharedBlock[i] = pBlock;
  }

  m_ppVertexSlots = ppVertexSlots;
  m_ppPixelSlots = ppPixelSlots;
  if (m_pLibrary != nullptr) {
    const uint32_t uVertex = m_pLibrary->GetVertexProgramCount();
    const uint32_t uPixel = m_pLibrary->GetPixelProgramCount();
    // A slot array may be missing only when the library has no programs of that kind.
    if ((uVertex != 0 && m_ppVertexSlots == nullptr) || (uPixel != 0 && m_ppPixelSlots == nullptr)) return false;
    // CreateProgram takes a non-null slot as a finished program, so the arrays must start out
    // null.
    for (uint32_t i = 0; i < uVertex; ++i) m_ppVertexSlots[i] = nullptr;
    for (uint32_t i = 0; i < uPixel; ++i) m_ppPixelSlots[i] = nullptr;
    if (m_pDevice == nullptr || !m_pLibrary->CheckDeviceCaps(m_pDevice)) return false;
  }

  // The marker is the address 1 and must never be dereferenced. It differs from null and covers
  // the first eight slots only.
  for (uint32_t i = 0; i < kSamplerStages; ++i) m_apTexture[i] = Unchanged();

  m_dwVariantFlags = 0;
  m_pKey6Working = nullptr;
  m_pKey6Wanted = nullptr;
  if (m_pLibrary == nullptr) {
    m_nShadowSlot = -1;
    m_nSamplerBase = 8;
  } else {
    // Two bits per key: the lower says the table has records, the upper that it has more than one.
    // Key 3 with five records sets bits 6 and 7, which is 0xC0; with a single record it sets 0x40.
    // HasKey and HasSeveralRecords read them back.
    for (uint32_t k = 0; k < kKeyCount; ++k) {
      const uint32_t uCount = m_pLibrary->GetKeyCount(k);
      if (uCount != 0) m_dwVariantFlags |= 1u << (2 * k);
      if (uCount > 1) m_dwVariantFlags |= 2u << (2 * k);
    }
    // Record 0 of each table matches the key indices, which are set to zero further down.
    m_pLibrary->ReadKey0Record(0, &m_Key0);
    m_pLibrary->ReadKey1Record(0, &m_dwKey1);
    m_pLibrary->ReadKey2Record(0, &m_Key2);
    m_pLibrary->ReadKey3Record(0, &m_Key3);
    m_pLibrary->ReadKey4Record(0, &m_Key4);
    m_pLibrary->ReadKey5Record(0, &m_Key5);
    const uint32_t uKey6Size = m_pLibrary->GetKeyRecordSize(6);
    // The two buffers lie back to back, so the memory must hold twice the record size. Both start
    // as record 0, so the wanted record equals the one in use.
    if (uKey6Size != 0 && pKey6Buffers != nullptr) {
      m_pKey6Working = static_cast<uint8_t*>(pKey6Buffers);
      m_pKey6Wanted = m_pKey6Working + uKey6Size;
      if (const uint8_t* pRecord = m_pLibrary->GetKeyRecord(6, 0)) {
        std::memcpy(m_pKey6Working, pRecord, uKey6Size);
        std::memcpy(m_pKey6Wanted, pRecord, uKey6Size);
      }
    }
    m_pTechnique = m_pLibrary->GetTechnique(0, 0, 0, 0, 0, 0, 0);
    m_qwTechniqueIndex = m_pLibrary->GetTechniqueIndex(0, 0, 0, 0, 0, 0, 0, 0);
    m_pPassRecord = nullptr;
    S_SHADER_TECHNIQUE_ENTRY entry{};
    // Fails when the all-zero key combination has no technique; the pass record then stays null.
    if (ReadTechniqueEntry(0, &entry)) {
      m_pPassRecord = m_pLibrary->GetPassRecord(entry.dwPassOffset);
      m_dwPassOffset = entry.dwPassOffset;
    }
    UpdateInputCounts();
  }

  // Makes the first Begin look up the technique and create the programs of its passes.
  m_dwFlags |= kFlagTechniqueChanged | kFlagLookupTechnique;
  m_nPass = -1;
  m_InputDesc.wItemCount = 0;
  m_InputDesc.wChannelCount = 0;
  m_InputDesc.nSpecial = -1;
  for (uint32_t& k : m_adwKeyIndex) k = 0;
  if (m_pBoundTextures != nullptr) CDX9System::ReleaseResource(m_pBoundTextures);
  m_pBoundTextures = nullptr;

  // A derived shader can stop the set-up here by returning false; the library, technique and
  // parameter blocks are already in place for it.
  if (!UpdateParameters()) return false;

  // The reset has to come first so that no entry of an earlier pass survives in the table.
  ResetStageTable(&m_StageTable);
  ApplyPassStages(&m_StageTable);
  m_dwFlags |= kFlagApplyStages;
  return true;
}

// Takes a reference on success. Attach a block before programs are made: CreateProgram binds
// handles for the blocks present at that moment and leaves finished programs alone.
bool CShader::AttachParamBlock(CShaderParamBlock* pBlock) {
  if (pBlock == nullptr) return false;
  for (CShaderParamBlock*& pSlot : m_apSharedBlock) {
    if (pSlot == nullptr) {
      pBlock->AddRef();
      pSlot = pBlock;
      return true;
    }
  }
  return false;
}

// Searches the shared blocks in slot order and not the shader's own block; the first match wins.
CShaderParamBlock* CShader::FindParamBlock(const S_SHADER_PARAM_DESC* pDesc) const {
  if (pDesc == nullptr) return nullptr;
  for (CShaderParamBlock* pBlock : m_apSharedBlock)
    if (pBlock != nullptr && ChainContains(pBlock->GetDescription(), pDesc)) return pBlock;
  return nullptr;
}

void CShader::SetBlockParamValue(uint32_t b, uint32_t k, uint32_t dwValue) {
  CShaderParamBlock* pBlock = b == 0 ? m_pParamBlock : GetSharedBlock(b - 1);
  // Block numbers are shifted by one for the shared slots: 1 and 2 become 0 and 1, while 3 becomes
  // 2, for which GetSharedBlock returns null.
  if (pBlock != nullptr) pBlock->SetParamValue(k, dwValue);
}

// Null means either an index out of range or a program that has not been made.
S_SHADER_CONST_BINDING* CShader::GetVertexSlot(uint32_t i) const {
  return (m_pLibrary != nullptr && m_ppVertexSlots != nullptr && i < m_pLibrary->GetVertexProgramCount())
             ? m_ppVertexSlots[i]
             : nullptr;
}

S_SHADER_CONST_BINDING* CShader::GetPixelSlot(uint32_t i) const {
  return (m_pLibrary != nullptr && m_ppPixelSlots != nullptr && i < m_pLibrary->GetPixelProgramCount())
             ? m_ppPixelSlots[i]
             : nullptr;
}

// --- programs ----------------------------------------------------------------------------

bool CShader::CreateProgram(bool bPixel, uint32_t uIndex) {
  S_SHADER_CONST_BINDING** ppSlots = bPixel ? m_ppPixelSlots : m_ppVertexSlots;
  if (m_pLibrary == nullptr || ppSlots == nullptr) return false;
  const uint32_t uCount = bPixel ? m_pLibrary->GetPixelProgramCount() : m_pLibrary->GetVertexProgramCount();
  if (uIndex >= uCount) return false;
  // Asking for a finished program counts as success, so passes that share a program can all
  // request it.
  if (ppSlots[uIndex] != nullptr) return true;
  size_t cbCode = 0;
  const void* pCode =
      bPixel ? m_pLibrary->GetPixelProgram(uIndex, &cbCode) : m_pLibrary->GetVertexProgram(uIndex, &cbCode);
  if (pCode == nullptr || m_pDevice == nullptr || m_pStateManager == nullptr) return false;
  CDX9ShaderConstTable* pProgram = nullptr;
  if (bPixel) {
    pProgram = m_pDevice->CreatePixelShader(pCode, cbCode);
  } else {
    pProgram = m_pDevice->CreateVertexShader(pCode, cbCode);
  }
  if (pProgram == nullptr) return false;

  // The state manager's handles come first, then the own block's, then the shared blocks'.
  const auto SlotCount = [bPixel](const CShaderParamBlock* pBlock) {
    return bPixel ? pBlock->GetPixelSlotCount() : pBlock->GetVertexSlotCount();
  };
  // The handle array is sized up front for the manager, the own block and both shared blocks. The
  // counts here must follow the same order as the binding below.
  const uint32_t uManagerHandles =
      bPixel ? m_pStateManager->GetPixelHandleTotal(m_pLibrary) : m_pStateManager->GetVertexHandleTotal(m_pLibrary);
  uint32_t uHandles = uManagerHandles;
  if (m_pParamBlock != nullptr) uHandles += SlotCount(m_pParamBlock);
  for (CShaderParamBlock* pBlock : m_apSharedBlock)
    if (pBlock != nullptr) uHandles += SlotCount(pBlock);
  S_SHADER_CONST_BINDING* pBinding = CreateConstantBinding(uHandles, pProgram, m_pAllocator);
  // The local reference is dropped whether or not the binding was made, so the failure paths have
  // no program left to release.
  CDX9System::ReleaseResource(pProgram);
  if (pBinding == nullptr) return false;

  // Each block binds its handles right after those of the block before. With 20 manager handles, 6
  // own and 4 shared ones, the own block starts at 20, the shared block at 26, and the array holds
  // 30.
  uint32_t uOffset = uManagerHandles;
  const auto BindBlock = [&](const CShaderParamBlock* pBlock) {
    const bool bBound = bPixel ? BindPixelHandles(pBinding, pBlock, uOffset, pBlock->GetActiveMask())
                               : BindVertexHandles(pBinding, pBlock, uOffset, pBlock->GetActiveMask());
    uOffset += SlotCount(pBlock);
    return bBound;
  };
  bool bBound = bPixel ? m_pStateManager->BindPixelHandles(pBinding, m_pLibrary)
                       : m_pStateManager->BindVertexHandles(pBinding, m_pLibrary);
  if (bBound && m_pParamBlock != nullptr) bBound = BindBlock(m_pParamBlock);
  for (CShaderParamBlock* pBlock : m_apSharedBlock) {
    if (bBound && pBlock != nullptr) bBound = BindBlock(pBlock);
  }
  // The slot is still null here, so a later request tries to make the program again.
  if (!bBound) {
    DestroyConstantBinding(pBinding, m_pAllocator);
    return false;
  }
  ppSlots[uIndex] = pBinding;
  return true;
}

// Without a library there is nothing to make, which counts as success. A vertex program that
// failed here is tried again by CreatePassPrograms once a technique names it.
bool CShader::CreateAllPrograms() {
  if (m_pLibrary == nullptr) return true;
  for (uint32_t i = 0; i < m_pLibrary->GetVertexProgramCount(); ++i) CreateVertexProgram(i);
  for (uint32_t i = 0; i < m_pLibrary->GetPixelProgramCount(); ++i)
    if (!CreatePixelProgram(i)) return false;
  return true;
}

bool CShader::CreatePassPrograms() {
  if (m_pLibrary == nullptr) return false;
  // The keys may have changed since the last lookup, so the technique must be current before its
  // entries are read.
  UpdateTechnique();
  m_dwFlags &= ~kFlagTechniqueChanged;
  for (uint32_t p = 0; p < m_pLibrary->GetPassCount(); ++p) {
    S_SHADER_TECHNIQUE_ENTRY entry{};
    bool bMade = ReadTechniqueEntry(p, &entry);
    // A negative index means the pass uses no program of that kind, which is no failure.
    if (bMade && entry.nVertexProgram >= 0) bMade = CreateVertexProgram(static_cast<uint32_t>(entry.nVertexProgram));
    if (bMade && entry.nPixelProgram >= 0) bMade = CreatePixelProgram(static_cast<uint32_t>(entry.nPixelProgram));
    if (!bMade) {
      // Still due: the next Begin or SetPass fails again instead of binding empty slots.
      m_dwFlags |= kFlagTechniqueChanged;
      return false;
    }
  }
  return true;
}

// Must run while the library is still held, because its counts bound the slot arrays. Slots go
// back to null, so the programs can be made again.
void CShader::ReleasePrograms() {
  if (m_pLibrary == nullptr) return;
  if (m_ppVertexSlots != nullptr) {
    for (uint32_t i = 0; i < m_pLibrary->GetVertexProgramCount(); ++i) {
      S_SHADER_CONST_BINDING* pBinding = m_ppVertexSlots[i];
      if (pBinding == nullptr) continue;
      // The manager must let go of a binding before it is destroyed, or it would keep a pointer to
      // freed memory.
      if (m_pStateManager != nullptr && m_pStateManager->GetVertexProgram() == pBinding)
        m_pStateManager->ClearPrograms();
      DestroyConstantBinding(pBinding, m_pAllocator);
      m_ppVertexSlots[i] = nullptr;
    }
  }
  if (m_ppPixelSlots != nullptr) {
    for (uint32_t i = 0; i < m_pLibrary->GetPixelProgramCount(); ++i) {
      S_SHADER_CONST_BINDING* pBinding = m_ppPixelSlots[i];
      if (pBinding == nullptr) continue;
      if (m_pStateManager != nullptr && m_pStateManager->GetPixelProgram() == pBinding)
        m_pStateManager->ClearPrograms();
      DestroyConstantBinding(pBinding, m_pAllocator);
      m_ppPixelSlots[i] = nullptr;
    }
  }
}

// --- technique and pass --------------------------------------------------------------------

bool CShader::ReadTechniqueEntry(uint32_t uPass, S_SHADER_TECHNIQUE_ENTRY* pEntry) const {
  // A null technique means the current key combination has none, so there are no entries to read.
  if (m_pLibrary == nullptr || m_pTechnique == nullptr || uPass >= m_pLibrary->GetPassCount()) return false;
  // The passes of a technique have consecutive entries: with technique index 12, pass 1 reads
  // entry 13.
  return m_pLibrary->ReadTechniqueEntry(m_qwTechniqueIndex + uPass, pEntry);
}

// The key setters only raise the flag, so several key changes before a draw cost one lookup.
void CShader::UpdateTechnique() {
  if ((m_dwFlags & kFlagLookupTechnique) == 0) return;
  if (m_pLibrary != nullptr) {
    const uint32_t* k = m_adwKeyIndex;
    m_pTechnique = m_pLibrary->GetTechnique(k[0], k[1], k[2], k[3], k[4], k[5], k[6]);
    m_qwTechniqueIndex = m_pLibrary->GetTechniqueIndex(k[0], k[1], k[2], k[3], k[4], k[5], k[6], 0);
    // With no pass selected m_nPass is -1, and the record of pass 0 is used.
    SelectPassRecord(m_nPass > 0 ? static_cast<uint32_t>(m_nPass) : 0);
  }
  m_dwFlags &= ~kFlagLookupTechnique;
}

void CShader::SelectPassRecord(uint32_t uPass) {
  S_SHADER_TECHNIQUE_ENTRY entry{};
  if (!ReadTechniqueEntry(uPass, &entry)) return;
  const uint8_t* pRecord = m_pLibrary->GetPassRecord(entry.dwPassOffset);
  // The same record address means the stage table already fits, so passes that share a record skip
  // the rebuild.
  if (pRecord == m_pPassRecord) return;
  // The new record must be stored first, because the calls below take no record argument.
  m_pPassRecord = pRecord;
  m_dwPassOffset = entry.dwPassOffset;
  UpdateInputCounts();
  ResetStageTable(&m_StageTable);
  ApplyPassStages(&m_StageTable);
  m_dwFlags |= kFlagApplyStages;
}

bool CShader::ApplyPass(int32_t nPass) {
  // CreatePassPrograms also refreshes the technique, so the entry read below belongs to the
  // current keys.
  if ((m_dwFlags & kFlagTechniqueChanged) != 0 && !CreatePassPrograms()) return false;
  // The -1 indices stand for no program. A negative pass or an unreadable entry therefore sets
  // both programs to null and still returns true.
  S_SHADER_TECHNIQUE_ENTRY entry{-1, -1, 0};
  if (nPass >= 0 && !ReadTechniqueEntry(static_cast<uint32_t>(nPass), &entry)) entry = {-1, -1, 0};
  if (m_pStateManager != nullptr) {
    m_pStateManager->SetVertexProgram(entry.nVertexProgram >= 0 ? GetVertexSlot(entry.nVertexProgram) : nullptr);
    m_pStateManager->SetPixelProgram(entry.nPixelProgram >= 0 ? GetPixelSlot(entry.nPixelProgram) : nullptr);
  }
  return true;
}

// Finds a key-6 record that AcceptKey6 allows for the wanted one: first the record in use, then
// the table in order. If none fits, the wanted record is set back to the one in use.
void CShader::ResolveKey6() {
  m_dwFlags &= ~kFlagResolveKey6;
  if (m_pLibrary == nullptr || m_pKey6Working == nullptr) return;
  const uint32_t uSize = m_pLibrary->GetKeyRecordSize(6);
  const uint32_t uCount = m_pLibrary->GetKeyCount(6);
  // Keeping an acceptable current record avoids a technique change, even if an earlier record in
  // the table would fit too.
  if (m_adwKeyIndex[6] < uCount && AcceptKey6(m_pKey6Working, m_pKey6Wanted)) return;
  for (uint32_t i = 0; i < uCount; ++i) {
    const uint8_t* pRecord = m_pLibrary->GetKeyRecord(6, i);
    if (pRecord == nullptr || !AcceptKey6(pRecord, m_pKey6Wanted)) continue;
    m_dwFlags |= kFlagTechniqueChanged | kFlagLookupTechnique;
    m_adwKeyIndex[6] = i;
    std::memcpy(m_pKey6Working, pRecord, uSize);
    // The other flags already cause a new technique lookup; the stage table is rebuilt here only
    // for shaders that ask for it.
    if ((m_dwFlags & kFlagReapplyOnKey6) != 0) {
      ResetStageTable(&m_StageTable);
      ApplyPassStages(&m_StageTable);
      m_dwFlags |= kFlagApplyStages;
    }
    return;
  }
  // The hook runs before the wanted record is overwritten, so an override can still read it.
  OnKey6NotFound();
  std::memcpy(m_pKey6Wanted, m_pKey6Working, uSize);
}

// --- variant selection ----------------------------------------------------------------------

namespace {

// Selects a found index through the setter when it is valid and new.
template <class Set>
void SelectFound(int32_t nFound, uint32_t uCurrent, uint32_t uCount, Set set) {
  // Selecting the current index again would raise the technique flags for no change. The test for
  // a negative result comes before the casts to unsigned.
  if (nFound >= 0 && static_cast<uint32_t>(nFound) != uCurrent && static_cast<uint32_t>(nFound) < uCount)
    set(static_cast<uint32_t>(nFound));
}

}  // namespace

// Selects the record the library finds and returns whether that match was exact, so false can
// still come with a newly selected record. The change goes through the virtual SetKey0, so an
// override takes part. The matches for keys 1 to 5 work the same way.
bool CShader::MatchKey0(const S_SHADER_KEY0_REQUEST& request) {
  if (m_pLibrary == nullptr) return false;
  uint8_t byExact = 0;
  const int32_t n = m_pLibrary->FindKey0(request, &byExact);
  SelectFound(n, m_adwKeyIndex[0], m_pLibrary->GetKeyCount(0), [this](uint32_t i) { SetKey0(i); });
  return byExact != 0;
}

bool CShader::MatchKey1(uint32_t dwRequest) {
  if (m_pLibrary == nullptr) return false;
  uint8_t byExact = 0;
  const int32_t n = m_pLibrary->FindKey1(dwRequest, &byExact);
  SelectFound(n, m_adwKeyIndex[1], m_pLibrary->GetKeyCount(1), [this](uint32_t i) { SetKey1(i); });
  return byExact != 0;
}

bool CShader::MatchKey2(const S_SHADER_KEY2_REQUEST& request) {
  if (m_pLibrary == nullptr) return false;
  uint8_t byExact = 0;
  const int32_t n = m_pLibrary->FindKey2(request, &byExact);
  SelectFound(n, m_adwKeyIndex[2], m_pLibrary->GetKeyCount(2), [this](uint32_t i) { SetKey2(i); });
  return byExact != 0;
}

bool CShader::MatchKey3(const S_SHADER_KEY3_REQUEST& request) {
  if (m_pLibrary == nullptr) return false;
  uint8_t byExact = 0;
  const int32_t n = m_pLibrary->FindKey3(request, &byExact);
  SelectFound(n, m_adwKeyIndex[3], m_pLibrary->GetKeyCount(3), [this](uint32_t i) { SetKey3(i); });
  return byExact != 0;
}

bool CShader::MatchKey4(const S_SHADER_KEY4_REQUEST& request) {
  if (m_pLibrary == nullptr) return false;
  uint8_t byExact = 0;
  const int32_t n = m_pLibrary->FindKey4(request, &byExact);
  SelectFound(n, m_adwKeyIndex[4], m_pLibrary->GetKeyCount(4), [this](uint32_t i) { SetKey4(i); });
  return byExact != 0;
}

bool CShader::MatchKey5(const S_SHADER_KEY5_REQUEST& request) {
  if (m_pLibrary == nullptr) return false;
  uint8_t byExact = 0;
  const int32_t n = m_pLibrary->FindKey5(request, &byExact);
  SelectFound(n, m_adwKeyIndex[5], m_pLibrary->GetKeyCount(5), [this](uint32_t i) { SetKey5(i); });
  return byExact != 0;
}

// A record index outside the table would name no technique; such a request is refused.
bool CShader::SetKey0(uint32_t uIndex) {
  // The index and flags change only after the record was read, so a refused request leaves the
  // selection as it was.
  if (m_pLibrary == nullptr || !m_pLibrary->ReadKey0Record(uIndex, &m_Key0)) return false;
  m_adwKeyIndex[0] = uIndex;
  m_dwFlags |= kFlagTechniqueChanged | kFlagLookupTechnique;
  // Keys 0 and 4 refresh the input counts at once; the other setters leave them alone.
  UpdateInputCounts();
  return true;
}

bool CShader::SetKey1(uint32_t uIndex) {
  if (m_pLibrary == nullptr || !m_pLibrary->ReadKey1Record(uIndex, &m_dwKey1)) return false;
  m_adwKeyIndex[1] = uIndex;
  m_dwFlags |= kFlagTechniqueChanged | kFlagLookupTechnique;
  return true;
}

bool CShader::SetKey2(uint32_t uIndex) {
  if (m_pLibrary == nullptr || !m_pLibrary->ReadKey2Record(uIndex, &m_Key2)) return false;
  m_adwKeyIndex[2] = uIndex;
  m_dwFlags |= kFlagTechniqueChanged | kFlagLookupTechnique;
  return true;
}

bool CShader::SetKey3(uint32_t uIndex) {
  if (m_pLibrary == nullptr || !m_pLibrary->ReadKey3Record(uIndex, &m_Key3)) return false;
  m_adwKeyIndex[3] = uIndex;
  m_dwFlags |= kFlagTechniqueChanged | kFlagLookupTechnique;
  return true;
}

bool CShader::SetKey4(uint32_t uIndex) {
  if (m_pLibrary == nullptr || !m_pLibrary->ReadKey4Record(uIndex, &m_Key4)) return false;
  m_adwKeyIndex[4] = uIndex;
  m_dwFlags |= kFlagTechniqueChanged | kFlagLookupTechnique;
  UpdateInputCounts();
  return true;
}

bool CShader::SetKey5(uint32_t uIndex) {
  if (m_pLibrary == nullptr || !m_pLibrary->ReadKey5Record(uIndex, &m_Key5)) return false;
  m_adwKeyIndex[5] = uIndex;
  m_dwFlags |= kFlagTechniqueChanged | kFlagLookupTechnique;
  return true;
}

// Selects a record directly. Working and wanted become equal and the resolve flag is dropped, so a
// pending wanted record no longer counts.
bool CShader::SetKey6(uint32_t uIndex) {
  if (m_pLibrary == nullptr || m_pKey6Working == nullptr) return false;
  const uint8_t* pRecord = m_pLibrary->GetKeyRecord(6, uIndex);
  if (pRecord == nullptr) return false;
  const uint32_t uSize = m_pLibrary->GetKeyRecordSize(6);
  m_adwKeyIndex[6] = uIndex;
  std::memcpy(m_pKey6Working, pRecord, uSize);
  std::memcpy(m_pKey6Wanted, m_pKey6Working, uSize);
  m_dwFlags &= ~kFlagResolveKey6;
  m_dwFlags |= kFlagTechniqueChanged | kFlagLookupTechnique;
  return true;
}

// --- the draw sequence ------------------------------------------------------------------------

bool CShader::Begin() {
  if (m_pStateManager == nullptr) return false;
  m_pStateManager->SetCurrentShader(this);
  m_pStateManager->SetMainLightGroup(m_Key0.dwMainLightGroup);
  // The light set's extra object may be of another type; the cast then gives null and no provider
  // is bound.
  if (m_Key0.nShadowMode != 0) {
    const S_SCENE_LIGHT_SET* pSet = m_pStateManager->GetLightSet();
    if (pSet != nullptr) {
      if (auto* pProvider = dynamic_cast<CShadowProvider*>(pSet->pExtra)) pProvider->BindShader(this);
    }
  }
  // Fog is recomputed only when this shader's key-0 record differs from the manager's present mode
  // or type.
  if (m_pStateManager->GetFogMode() != m_Key0.nFogMode || m_pStateManager->GetFogType() != m_Key0.dwFogType) {
    m_pStateManager->SetFogModeType(m_Key0.nFogMode, m_Key0.dwFogType);
    m_pStateManager->UpdateFog(m_pStateManager->GetPassConstants());
  }
  // Binds the programs of pass 0 but leaves m_nPass alone; SetPass records the pass.
  if (!ApplyPass(0)) {
    m_pStateManager->SetBlock(CShaderStateManager::kBlockOwn, nullptr);
    return false;
  }
  // Still current after a failed Begin detached the own block: attach it again.
  if (m_pStateManager->GetBlock(CShaderStateManager::kBlockOwn) != m_pParamBlock)
    m_pStateManager->SetBlock(CShaderStateManager::kBlockOwn, m_pParamBlock);
  return true;
}

// Drops the bound texture set and marks the inputs as due, so the next draw gathers them again.
// With no set bound there is nothing to undo.
void CShader::End() {
  if (m_pBoundTextures == nullptr) return;
  CDX9System::ReleaseResource(m_pBoundTextures);
  m_pBoundTextures = nullptr;
  m_dwFlags |= kFlagGatherInputs | kFlagApplyStages;
}

uint32_t CShader::GetPassCount() const { return m_pLibrary != nullptr ? m_pLibrary->GetPassCount() : 0; }

void CShader::AfterPasses() {}

bool CShader::SetPass(uint32_t uPass) {
  SelectPassRecord(uPass);
  if (!ApplyPass(static_cast<int32_t>(uPass))) return false;
  // Stored only after the programs were applied, so a failed SetPass keeps the previous pass
  // number.
  m_nPass = static_cast<int32_t>(uPass);
  return true;
}

// At -1 a technique lookup uses the record of pass 0, and ApplyPass sets no programs.
void CShader::ResetPass() { m_nPass = -1; }

// The order matters: resolving key 6 can raise the technique flag, so it comes before the test
// that re-applies the pass. Lighting uses the light counts of key 0, and Flush comes last so that
// it follows the other updates.
void CShader::CommitChanges() {
  if ((m_dwFlags & kFlagResolveKey6) != 0) ResolveKey6();
  PrepareDraw();
  if ((m_dwFlags & kFlagTechniqueChanged) != 0) ApplyPass(m_nPass);
  if (m_pStateManager == nullptr) return;
  if (m_pStateManager->IsLightingDirty()) m_pStateManager->UpdateLighting(m_Key0.adwLightCount);
  m_pStateManager->Flush();
}

bool CShader::HandleRequest(uintptr_t, uintptr_t, uintptr_t) { return false; }

CShaderAccessory* CShader::FindAccessory(const char*) { return nullptr; }

void CShader::Notify(uintptr_t, uintptr_t, uintptr_t) {}

bool CShader::UpdateParameters() { return true; }

void CShader::OnKey6NotFound() {}

// The base accepts any candidate, so ResolveKey6 keeps the current record unless a derived class
// compares the two.
bool CShader::AcceptKey6(const void*, const void*) { return true; }

// --- annotations and parameter names ---------------------------------------------------------

namespace {

// The annotation text of a record (word 9: its offset from the record), or null.
const char* AnnotationText(const void* pRecord) {
  if (pRecord == nullptr) return nullptr;
  uint32_t dwOffset = 0;
  // Word 9 starts at byte 36, and memcpy reads it without requiring alignment. An offset of 64 in
  // a record at 0x100 puts the text at 0x140; offset 0 means no text.
  std::memcpy(&dwOffset, static_cast<const uint8_t*>(pRecord) + 36, sizeof(dwOffset));
  return dwOffset != 0 ? reinterpret_cast<const char*>(pRecord) + dwOffset : nullptr;
}

}  // namespace

// Counts one item more than there are separators, less one for a separator at the very end: "a;b"
// and "a;b;" both give 2. An empty text that is present counts as one item.
uint32_t CShader::GetAnnotationCount(const void* pRecord) {
  const char* pszText = AnnotationText(pRecord);
  if (pszText == nullptr) return 0;
  uint32_t uCount = 1;
  size_t uLength = 0;
  for (; pszText[uLength] != '\0'; ++uLength)
    if (pszText[uLength] == ';') ++uCount;
  if (uLength != 0 && pszText[uLength - 1] == ';') --uCount;
  return uCount;
}

uint32_t CShader::GetAnnotation(char* pBuffer, uint32_t uSize, const void* pRecord, uint32_t uIndex) {
  // Emptied first, so the buffer holds a valid string even when the item is missing or does not
  // fit.
  if (pBuffer != nullptr && uSize != 0) pBuffer[0] = '\0';
  const char* p = AnnotationText(pRecord);
  if (p == nullptr) return 0;
  for (uint32_t i = 0; i < uIndex; ++i) {
    const char* pSep = std::strchr(p, ';');
    if (pSep == nullptr) return 0;
    p = pSep + 1;
  }
  const char* pEnd = std::strchr(p, ';');
  const uint32_t uLength = static_cast<uint32_t>(pEnd != nullptr ? pEnd - p : std::strlen(p));
  // The length comes back even when nothing is copied, so a caller can measure with a null buffer.
  // Item 1 of "ab;cde" returns 3 and needs 4 bytes.
  if (pBuffer != nullptr && uLength < uSize) {
    std::memcpy(pBuffer, p, uLength);
    pBuffer[uLength] = '\0';
  }
  return uLength;
}

void CShader::ResolveParamNames(S_SHADER_PARAM_NAME_LIST* pList) {
  if (m_pParamBlock == nullptr || pList == nullptr) return;
  S_SHADER_PARAM_NAME_ENTRY* pEntries = pList->Entries();
  for (uint32_t i = 0; i < pList->dwCount; ++i) {
    // Names are looked up in the shader's own block only, and the cached handle is passed along
    // with the name.
    const int32_t nHandle = FindShaderParameter(m_pParamBlock, pEntries[i].nHandle, pEntries[i].pName);
    pEntries[i].nHandle = static_cast<int16_t>(nHandle);
  }
}

// --- making shaders ---------------------------------------------------------------------------

namespace shader_detail {

// Loads the library, measures the pieces, allocates them as one block, constructs the object and
// runs Setup. Returns null on failure, after releasing the library and freeing the block if they
// exist by then.
CShader* CreateShader(CDX9GraphicsDevice* pDevice, IInputStream* pStream, CShaderParamBlock* pShared,
                      const S_SHADER_PARAM_DESC* pOwnDesc, size_t cbObject, size_t cbDecorated,
                      ConstructFn pfnConstruct, ConstructDecoratedFn pfnConstructDecorated, bool bCreateAll) {
  if (pDevice == nullptr || pStream == nullptr) return nullptr;
  IMemoryAllocator* pAllocator = pDevice->GetDeviceAllocator();
  CShaderFile* pLibrary = CShaderFile::Load(pStream, pAllocator);
  if (pLibrary == nullptr) return nullptr;
  uint32_t dwTag = 0;
  // Only the first four bytes of the tag are compared, copied in memory order.
  std::memcpy(&dwTag, CShaderFile::kTag, sizeof(dwTag));
  if (pLibrary->GetHeader().dwMagic != dwTag) {
    CDX9System::ReleaseResource(pLibrary);
    return nullptr;
  }

  uint32_t cbAccessories = 0;
  uint32_t dwAccessoryParams = 0;
  if (!MeasureAccessories(pLibrary, &cbAccessories, &dwAccessoryParams)) {
    CDX9System::ReleaseResource(pLibrary);
    return nullptr;
  }
  const bool bDecorated = cbAccessories != 0;
  const uint32_t dwParams = DescParamTotal(pOwnDesc) + (bDecorated ? dwAccessoryParams : 0);

  S_SHADER_BLOCK_LAYOUT layout{};
  layout.cbObject = RoundUpTo16(bDecorated ? cbDecorated : cbObject);
  layout.cbAccessories = bDecorated ? cbAccessories : 0;
  if (dwParams != 0) {
    // The combined parameter chain does not exist until the accessories are constructed, so a
    // temporary description with just the total is used for sizing.
    const S_SHADER_PARAM_DESC sized{nullptr, 0, dwParams, nullptr};
    layout.cbParamBlock = RoundUpTo16(CShaderParamBlock::GetSize(&sized));
  }
  // Three vertex and two pixel programs need five pointers, 40 bytes with 8-byte pointers, rounded
  // up to 48.
  layout.cbProgramSlots = RoundUpTo16(
      (size_t{pLibrary->GetVertexProgramCount()} + pLibrary->GetPixelProgramCount()) * sizeof(S_SHADER_CONST_BINDING*));
  const uint32_t uKey6Size = pLibrary->GetKeyRecordSize(6);
  if (pLibrary->GetKeyCount(6) != 0 && uKey6Size != 0) layout.cbKey6 = RoundUpTo16(size_t{uKey6Size} * 2);

  // One allocation for all pieces lets Destroy release them with a single Free.
  auto* pBlock = static_cast<uint8_t*>(pAllocator->CallocAligned(layout.Total(), 16));
  if (pBlock == nullptr) {
    CDX9System::ReleaseResource(pLibrary);
    return nullptr;
  }
  // The pieces follow in layout order. With 1024 bytes of object and 64 of accessories the
  // parameters start at 1088; a 256-byte parameter block puts the vertex slots at 1344, and the
  // pixel slots follow directly after them.
  uint8_t* pParamMemory = pBlock + layout.cbObject + layout.cbAccessories;
  auto** ppVertexSlots = reinterpret_cast<S_SHADER_CONST_BINDING**>(pParamMemory + layout.cbParamBlock);
  S_SHADER_CONST_BINDING** ppPixelSlots = ppVertexSlots + pLibrary->GetVertexProgramCount();
  void* pKey6 = layout.cbKey6 != 0 ? pParamMemory + layout.cbParamBlock + layout.cbProgramSlots : nullptr;

  const S_SHADER_PARAM_DESC* pDesc = pOwnDesc;
  // For a decorated shader pDesc is replaced by the combined chain; otherwise it stays the class's
  // own description.
  CShader* pShader = bDecorated ? pfnConstructDecorated(pBlock, pLibrary, pOwnDesc, &pDesc) : pfnConstruct(pBlock);
  // An accessory whose description disagrees with the count its creator gave would
  // build a block past the room measured for it.
  if (pShader != nullptr && DescParamTotal(pDesc) > dwParams) {
    pShader->~CShader();
    pShader = nullptr;
  }
  if (pShader == nullptr) {
    // Setup has not run, so the object does not know its allocator yet and Destroy could not free
    // the block.
    pAllocator->Free(pBlock);
    CDX9System::ReleaseResource(pLibrary);
    return nullptr;
  }

  CShaderParamBlock* apShared[1] = {pShared};
  bool bMade = pShader->Setup(pDevice, pAllocator, pLibrary, dwParams != 0 ? pParamMemory : nullptr,
                              dwParams != 0 ? pDesc : nullptr, pShared != nullptr ? 1 : 0, apShared, ppVertexSlots,
                              ppPixelSlots, pKey6, nullptr);
  // Without this step the programs are made later, when ApplyPass first needs them.
  if (bMade && bCreateAll) bMade = pShader->CreateAllPrograms();
  // Setup took its own reference, so the one from Load is given back on success and failure alike.
  CDX9System::ReleaseResource(pLibrary);
  if (!bMade) {
    pShader->Destroy();
    return nullptr;
  }
  return pShader;
}

}  // namespace shader_detail

// Passes no shared block. The class has no parameters of its own, so it gets an own block only
// when accessories bring some, and its programs are made at load time.
CStandardShader* LoadStandardShader(CDX9GraphicsDevice* pDevice, IInputStream* pStream) {
  return CreateShader<CStandardShader>(pDevice, pStream, nullptr);
}

}  // namespace zeb2
