/*
 * Keeps the values of shader parameters, remembers where the bound vertex and pixel programs hold
 * them, and sends them to the device's constant registers. Setters write small values inline and
 * larger ones into attached outside memory, then record the touched elements and mark the
 * parameter dirty; flushing sends the parameters picked by a mask and empties their ranges.
 * Constant handles are looked up by name into a separate binding, which binding a program then
 * reads by slot number, so the binding must be filled under the same active mask that numbered the
 * slots. Masked blocks number only their active parameters.
 */
#include "engine/shader/shader_param_block.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"

namespace zeb2 {

namespace {

// Room of the inline value words: four floats or integers, one float4. SendParam derives from it
// how many inline elements it may read.
constexpr uint32_t kInlineBytes = 16;

// Up to four integers or booleans, or one float value of one to four components, fit the inline
// words. Float arrays and matrices need outside memory. The range test relies on the four float
// kinds having consecutive numbers.
bool FitsInline(const S_SHADER_PARAM_ENTRY& e) {
  if (e.dwKind == kShaderParamInt || e.dwKind == kShaderParamBool) return e.dwElements <= 4;
  return e.dwKind >= kShaderParamFloat && e.dwKind <= kShaderParamFloat4 && e.dwElements == 0;
}

// The binding kind alone is not enough; without a pointer the parameter counts as having no
// memory.
bool IsExternal(const S_SHADER_PARAM& p) {
  return (p.dwBinding == kShaderParamExternal2 || p.dwBinding == kShaderParamExternal4) && p.value.ext.p != nullptr;
}

void EmptyRange(S_SHADER_PARAM& p) {
  p.dwDirtyFirst = 0;
  p.dwDirtyCount = 0;
}

// Widens the dirty range by [first, first + count), cut to the parameter's
// elements. False when nothing of it lies inside the parameter.
bool GrowRange(S_SHADER_PARAM& p, uint32_t dwFirst, uint64_t qwCount) {
  // The sum is taken in 64 bits so that a large first element plus count cannot wrap to a small
  // end. For a single value (dwElements 0) the end is 0 and the result is false.
  const uint64_t qwEnd = std::min<uint64_t>(uint64_t{dwFirst} + qwCount, p.dwElements);
  if (dwFirst >= qwEnd) return false;
  const auto dwEnd = static_cast<uint32_t>(qwEnd);
  if (p.dwDirtyCount == 0) {
    p.dwDirtyFirst = dwFirst;
    p.dwDirtyCount = dwEnd - dwFirst;
  } else {
    // There is one range per parameter, so a gap is absorbed: dirty elements 2 to 3 plus new ones
    // 7 to 8 become 2 to 8, and 4 to 6 are sent along.
    const uint32_t dwLo = std::min(p.dwDirtyFirst, dwFirst);
    const uint32_t dwHi = std::max(p.dwDirtyFirst + p.dwDirtyCount, dwEnd);
    p.dwDirtyFirst = dwLo;
    p.dwDirtyCount = dwHi - dwLo;
  }
  return true;
}

// Registers one element of a constant takes, so a partial upload can start at
// the first dirty element.
uint32_t RegistersPerElement(const plat::S_CONSTANT_DESC& d) {
  // Boolean registers hold one component each, the others four. A 4x3 matrix therefore takes 4
  // registers when stored by rows and 3 when stored by columns.
  if (d.RegisterSet == plat::D3DXRS_BOOL) return std::max(d.Rows * d.Columns, 1u);
  if (d.Class == plat::D3DXPC_MATRIX_ROWS) return std::max(d.Rows, 1u);
  if (d.Class == plat::D3DXPC_MATRIX_COLUMNS) return std::max(d.Columns, 1u);
  return 1;
}

// Passes constant registers on to the device from a floor register upwards, so
// an array upload sends only the elements from its first dirty one.
class CRegisterFloorSink final : public plat::IShaderConstantSink {
 public:
  // Borrows the device without taking a reference; the sink lives only for one SendParam call.
  CRegisterFloorSink(plat::IGfxDevice* pDevice, uint32_t dwFloor) : m_pDevice(pDevice), m_dwFloor(dwFloor) {}

  plat::HRESULT SetVertexShaderConstantF(uint32_t s, const float* p, uint32_t n) override {
    // The last argument is the number of array values per register: four for float and integer
    // registers, one for booleans. If everything lies below the floor, success is reported without
    // a device call.
    return Cut(s, p, n, 4) ? m_pDevice->SetVertexShaderConstantF(s, p, n) : plat::D3D_OK;
  }
  plat::HRESULT SetVertexShaderConstantI(uint32_t s, const int32_t* p, uint32_t n) override {
    return Cut(s, p, n, 4) ? m_pDevice->SetVertexShaderConstantI(s, p, n) : plat::D3D_OK;
  }
  plat::HRESULT SetVertexShaderConstantB(uint32_t s, const int32_t* p, uint32_t n) override {
    return Cut(s, p, n, 1) ? m_pDevice->SetVertexShaderConstantB(s, p, n) : plat::D3D_OK;
  }
  plat::HRESULT SetPixelShaderConstantF(uint32_t s, const float* p, uint32_t n) override {
    return Cut(s, p, n, 4) ? m_pDevice->SetPixelShaderConstantF(s, p, n) : plat::D3D_OK;
  }
  plat::HRESULT SetPixelShaderConstantI(uint32_t s, const int32_t* p, uint32_t n) override {
    return Cut(s, p, n, 4) ? m_pDevice->SetPixelShaderConstantI(s, p, n) : plat::D3D_OK;
  }
  plat::HRESULT SetPixelShaderConstantB(uint32_t s, const int32_t* p, uint32_t n) override {
    return Cut(s, p, n, 1) ? m_pDevice->SetPixelShaderConstantB(s, p, n) : plat::D3D_OK;
  }

 private:
  // Drops the registers below the floor; false when none is left.
  template <typename T>
  bool Cut(uint32_t& s, const T*& p, uint32_t& n, uint32_t dwPer) const {
    // With floor 13, a write of 8 registers from 10 drops 3: it starts at 13, moves the pointer by
    // 12 floats and sends 5.
    if (s >= m_dwFloor) return n != 0;
    const uint32_t dwSkip = m_dwFloor - s;
    if (dwSkip >= n) return false;
    s += dwSkip;
    p += size_t{dwSkip} * dwPer;
    n -= dwSkip;
    return true;
  }

  plat::IGfxDevice* m_pDevice;
  uint32_t m_dwFloor;
};

// Sends one parameter to one program.
void SendParam(plat::IGfxDevice* pDevice, const CDX9ShaderConstTable* pProgram, const S_SHADER_PARAM& p,
               plat::ConstantHandle h, uint32_t dwDeclared) {
  if (h == nullptr || pProgram == nullptr || pProgram->GetConstantTable() == nullptr) return;
  if (p.dwBinding == kShaderParamManaged) return;  // its owner sends it
  const plat::CConstantTable* pTable = pProgram->GetConstantTable();
  plat::CGfxDeviceConstantSink direct(pDevice);

  // Zero declared elements marks a parameter without array elements. This path ignores the dirty
  // range and sends the whole value.
  if (dwDeclared == 0) {
    switch (p.dwKind) {
      case kShaderParamFloat: pTable->SetFloat(&direct, h, p.value.af[0]); break;
      case kShaderParamFloat2: pTable->SetValue(&direct, h, p.value.af, 8); break;
      case kShaderParamFloat3: pTable->SetValue(&direct, h, p.value.af, 12); break;
      case kShaderParamFloat4: pTable->SetVector(&direct, h, p.value.af); break;
      case kShaderParamInt: pTable->SetInt(&direct, h, p.value.an[0]); break;
      case kShaderParamBool: pTable->SetBool(&direct, h, p.value.an[0] != 0); break;
      case kShaderParamMatrix:
        // A matrix does not fit the inline words, so it is sent only from attached memory that
        // holds its full 64 bytes.
        if (IsExternal(p) && p.value.ext.cb >= 64) pTable->SetMatrix(&direct, h, static_cast<const float*>(p.value.ext.p));
        break;
      default: break;
    }
    return;
  }

  // An array: elements up to the end of the dirty range, never beyond what the
  // program declares or the storage holds.
  const uint32_t dwSize = ShaderParamElementSize(p.dwKind);
  if (dwSize == 0) return;
  const void* pSource = nullptr;
  uint32_t dwAvailable = 0;
  // Inline storage of 16 bytes yields, for example, four integers; outside memory yields as many
  // whole elements as its size allows.
  if (p.dwBinding == kShaderParamInline) {
    pSource = p.value.adw;
    dwAvailable = kInlineBytes / dwSize;
  } else if (IsExternal(p)) {
    pSource = p.value.ext.p;
    dwAvailable = p.value.ext.cb / dwSize;
  }
  // The count runs from element 0, because the table calls below take no start element; the sink
  // removes the part before the first dirty one. Dirty elements 4 and 5 with 5 declared give a
  // count of 5, so only element 4 is sent.
  const uint32_t dwCount = std::min({dwDeclared, p.dwDirtyFirst + p.dwDirtyCount, dwAvailable});
  if (pSource == nullptr || p.dwDirtyCount == 0 || p.dwDirtyFirst >= dwCount) return;

  uint32_t dwFloor = 0;
  if (p.dwDirtyFirst > 0) {
    plat::S_CONSTANT_DESC d;
    if (plat::GfxFailed(pTable->GetConstantDesc(h, &d, nullptr))) return;
    // A constant at register 20 with 4 registers per element and first dirty element 3 gets floor
    // 32, so registers 20 to 31 are not written.
    dwFloor = d.RegisterIndex + p.dwDirtyFirst * RegistersPerElement(d);
  }
  CRegisterFloorSink sink(pDevice, dwFloor);
  const auto* pf = static_cast<const float*>(pSource);
  const auto* pn = static_cast<const int32_t*>(pSource);
  switch (p.dwKind) {
    case kShaderParamFloat: pTable->SetFloatArray(&sink, h, pf, dwCount); break;
    // These two kinds go through SetValue, which takes a size in bytes rather than an element
    // count.
    case kShaderParamFloat2: pTable->SetValue(&sink, h, pSource, dwCount * 8); break;
    case kShaderParamFloat3: pTable->SetValue(&sink, h, pSource, dwCount * 12); break;
    case kShaderParamFloat4: pTable->SetVectorArray(&sink, h, pf, dwCount); break;
    case kShaderParamInt: pTable->SetIntArray(&sink, h, pn, dwCount); break;
    case kShaderParamBool: pTable->SetBoolArray(&sink, h, pn, dwCount); break;
    case kShaderParamMatrix: pTable->SetMatrixArray(&sink, h, pf, dwCount); break;
    default: break;
  }
}

// Checks a run of registers in the usage bitmap. Float registers are spread over words of 32 bits
// up to 1024, while booleans and integers have a single word each.
bool RegistersFree(const S_SHADER_REGISTER_USAGE& u, uint32_t dwSet, uint32_t dwFirst, uint32_t dwCount) {
  const uint32_t dwLimit = dwSet == plat::D3DXRS_FLOAT4 ? 1024u : 32u;
  // The limit is tested in 64 bits before the loop, which keeps the word index inside the bitmap.
  if (uint64_t{dwFirst} + dwCount > dwLimit) return false;
  for (uint32_t r = dwFirst; r < dwFirst + dwCount; ++r) {
    const uint32_t dwWord = dwSet == plat::D3DXRS_BOOL ? u.dwBool : dwSet == plat::D3DXRS_INT4 ? u.dwInt : u.adwFloat[r / 32];
    if ((dwWord >> (r % 32)) & 1u) return false;
  }
  return true;
}

void MarkRegisters(S_SHADER_REGISTER_USAGE& u, uint32_t dwSet, uint32_t dwFirst, uint32_t dwCount) {
  const uint32_t dwLimit = dwSet == plat::D3DXRS_FLOAT4 ? 1024u : 32u;
  // Registers beyond the limit are left out instead of being written past the bitmap.
  for (uint32_t r = dwFirst; r < dwFirst + dwCount && r < dwLimit; ++r) {
    const uint32_t dwBit = 1u << (r % 32);
    if (dwSet == plat::D3DXRS_BOOL) u.dwBool |= dwBit;
    else if (dwSet == plat::D3DXRS_INT4) u.dwInt |= dwBit;
    else u.adwFloat[r / 32] |= dwBit;
  }
}

// Shifting a 64-bit value by 64 is undefined in C++, so a full block gets its all-ones mask
// directly.
uint64_t CountMask(uint32_t dwCount) { return dwCount >= 64 ? ~0ull : (1ull << dwCount) - 1; }

size_t MaskHeaderSize() {
  constexpr size_t kAlign = alignof(std::max_align_t);
  // Rounds the mask header up so that the block placed behind it is aligned for any type: with an
  // alignment of 16, a header of 74 bytes takes 80.
  return (sizeof(S_SHADER_PARAM_MASK) + kAlign - 1) / kAlign * kAlign;
}

uint32_t DescParamCount(const S_SHADER_PARAM_DESC* pDesc) {
  // Only the head of the chain is read, so it must cover the highest parameter indices; the lists
  // behind it hold lower ones.
  return pDesc != nullptr ? pDesc->dwFirst + pDesc->dwCount : 0;
}

}  // namespace

uint32_t ShaderParamElementSize(uint32_t dwKind) {
  // Bytes per element, indexed by kind. Zero for kind 0 and unknown kinds makes the callers that
  // divide by the size leave first.
  static constexpr uint32_t kSizes[8] = {0, 4, 8, 12, 16, 4, 4, 64};
  return dwKind < 8 ? kSizes[dwKind] : 0;
}

// --- constant bindings -------------------------------------------------------

S_SHADER_CONST_BINDING* CreateConstantBinding(uint32_t dwHandleCount, CDX9ShaderConstTable* pProgram,
                                              IMemoryAllocator* pAllocator) {
  if (pAllocator == nullptr) return nullptr;
  // The handle array lies directly behind the header in the same allocation, so one Free call
  // removes both.
  const size_t cb = sizeof(S_SHADER_CONST_BINDING) + size_t{dwHandleCount} * sizeof(plat::ConstantHandle);
  void* pMemory = pAllocator->CallocAligned(cb, alignof(std::max_align_t));
  if (pMemory == nullptr) return nullptr;
  auto* pBinding = new (pMemory) S_SHADER_CONST_BINDING{pProgram, dwHandleCount};
  // The binding holds its own reference on the program, which DestroyConstantBinding gives back.
  if (pProgram != nullptr) CDX9System::AddRefResource(pProgram);
  return pBinding;
}

// The allocator must be the one that created the binding. With a null allocator the program is
// still released, but the memory is not freed.
void DestroyConstantBinding(S_SHADER_CONST_BINDING* pBinding, IMemoryAllocator* pAllocator) {
  if (pBinding == nullptr) return;
  if (pBinding->pProgram != nullptr) CDX9System::ReleaseResource(pBinding->pProgram);
  pBinding->pProgram = nullptr;
  if (pAllocator != nullptr) pAllocator->Free(pBinding);
}

namespace {

// Looks up the names of the masked parameters that have a slot on this side and stores the handles
// in a row from dwOffset, lowest parameter first. It returns false once the binding has no room
// left; handles written before that stay.
bool BindHandles(S_SHADER_CONST_BINDING* pBinding, const CShaderParamBlock* pBlock, uint32_t dwOffset,
                 uint64_t qwMask, bool bPixel) {
  if (pBinding == nullptr || pBlock == nullptr) return false;
  const plat::CConstantTable* pTable =
      pBinding->pProgram != nullptr ? pBinding->pProgram->GetConstantTable() : nullptr;
  // Bits beyond the parameter count are removed, so GetParam below is called only with valid
  // indices.
  qwMask &= pBlock->GetActiveMask() & CountMask(pBlock->GetParamCount());
  while (qwMask != 0) {
    const auto i = static_cast<uint32_t>(std::countr_zero(qwMask));
    // Clears the lowest set bit: binary 1100 becomes 1000, and the loop ends when the mask is 0.
    qwMask &= qwMask - 1;
    const S_SHADER_PARAM* p = pBlock->GetParam(i);
    if ((bPixel ? p->nPixelSlot : p->nVertexSlot) < 0) continue;
    if (dwOffset >= pBinding->dwHandleCount) return false;
    const S_SHADER_PARAM_ENTRY* pEntry = pBlock->GetEntry(i);
    // A name the program does not know stores null but still uses up a position; otherwise the
    // handles after it would no longer line up with the slot numbers.
    pBinding->Handles()[dwOffset] = pTable != nullptr && pEntry != nullptr && pEntry->pName != nullptr
                                        ? pTable->GetConstantByName(nullptr, pEntry->pName)
                                        : nullptr;
    ++dwOffset;
  }
  return true;
}

}  // namespace

bool BindVertexHandles(S_SHADER_CONST_BINDING* pBinding, const CShaderParamBlock* pBlock, uint32_t dwOffset,
                       uint64_t qwMask) {
  return BindHandles(pBinding, pBlock, dwOffset, qwMask, false);
}

bool BindPixelHandles(S_SHADER_CONST_BINDING* pBinding, const CShaderParamBlock* pBlock, uint32_t dwOffset,
                      uint64_t qwMask) {
  return BindHandles(pBinding, pBlock, dwOffset, qwMask, true);
}

// --- construction ----------------------------------------------------------------

size_t CShaderParamBlock::GetSize(const S_SHADER_PARAM_DESC* pDesc) {
  // The parameters follow the block object in the same memory, so callers of Construct must
  // provide at least this many bytes.
  return sizeof(CShaderParamBlock) + size_t{DescParamCount(pDesc)} * sizeof(S_SHADER_PARAM);
}

size_t CShaderParamBlock::GetMaskedSize(const S_SHADER_PARAM_DESC* pDesc) {
  return MaskHeaderSize() + GetSize(pDesc);
}

// Builds a block in memory the caller provides. Unlike Create it records no allocator, so the
// caller stays responsible for the memory.
CShaderParamBlock* CShaderParamBlock::Construct(void* pMemory, const S_SHADER_PARAM_DESC* pDesc) {
  if (pMemory == nullptr || DescParamCount(pDesc) > kShaderParamMaxCount) return nullptr;
  auto* pBlock = new (pMemory) CShaderParamBlock();
  pBlock->Init(pDesc, nullptr);
  return pBlock;
}

CShaderParamBlock* CShaderParamBlock::Create(IMemoryAllocator* pAllocator, const S_SHADER_PARAM_DESC* pDesc,
                                             size_t cbExtra) {
  if (pAllocator == nullptr || DescParamCount(pDesc) > kShaderParamMaxCount) return nullptr;
  // The cbExtra bytes lie behind the last parameter and are freed together with the block.
  void* pMemory = pAllocator->CallocAligned(GetSize(pDesc) + cbExtra, alignof(std::max_align_t));
  if (pMemory == nullptr) return nullptr;
  CShaderParamBlock* pBlock = Construct(pMemory, pDesc);
  // Remembering the allocator is what lets Release free the memory later.
  pBlock->m_pOwner = pAllocator;
  return pBlock;
}

CShaderParamBlock* CShaderParamBlock::ConstructMasked(void* pMemory, const S_SHADER_PARAM_DESC* pDesc) {
  if (pMemory == nullptr || DescParamCount(pDesc) > kShaderParamMaxCount) return nullptr;
  auto* pMask = new (pMemory) S_SHADER_PARAM_MASK{};
  // The mask header sits at the start of the memory and the block behind it, so the returned
  // pointer is not the address passed in. GetMaskedSize gives the bytes needed for both.
  auto* pBlock = new (static_cast<uint8_t*>(pMemory) + MaskHeaderSize()) CShaderParamBlock();
  pBlock->Init(pDesc, pMask);
  return pBlock;
}

void CShaderParamBlock::Init(const S_SHADER_PARAM_DESC* pDesc, S_SHADER_PARAM_MASK* pMask) {
  m_pDesc = pDesc;
  m_pMask = pMask;
  m_dwParamCount = DescParamCount(pDesc);
  for (uint32_t i = 0; i < m_dwParamCount; ++i) {
    S_SHADER_PARAM& p = *new (&Params()[i]) S_SHADER_PARAM{};
    // With no register known, the first program that has this constant counts as a move in
    // BindProgram, which marks the whole value dirty if one is set.
    p.dwVertexRegister = kShaderParamNoRegister;
    p.dwPixelRegister = kShaderParamNoRegister;
    p.nVertexSlot = -1;
    p.nPixelSlot = -1;
    const S_SHADER_PARAM_ENTRY* pEntry = GetEntry(i);
    if (pEntry == nullptr) continue;
    p.dwKind = pEntry->dwKind;
    p.dwElements = pEntry->dwElements;
    // Inline parameters can take values at once; the others stay unbound until memory is attached.
    p.dwBinding = FitsInline(*pEntry) ? kShaderParamInline : kShaderParamUnbound;
    if (pMask != nullptr) continue;  // masked blocks number the active parameters only
    // Slots count up in parameter order, separately for each side. A parameter used by both
    // programs gets one slot in each numbering.
    if (pEntry->dwFlags & kShaderParamVertex) p.nVertexSlot = static_cast<int16_t>(m_dwVertexSlotCount++);
    if (pEntry->dwFlags & kShaderParamPixel) p.nPixelSlot = static_cast<int16_t>(m_dwPixelSlotCount++);
  }
}

int32_t CShaderParamBlock::Release() {
  const int32_t nCount = --m_nRefCount;
  if (nCount == 0) {
    // The allocator pointer is copied first because the members are gone after the destructor. The
    // count is returned from a local for the same reason.
    IMemoryAllocator* pOwner = m_pOwner;
    this->~CShaderParamBlock();
    if (pOwner != nullptr) pOwner->Free(this);
  }
  return nCount;
}

// Walks the chain to the list whose index range covers i. The result is null for an index that no
// list covers.
const S_SHADER_PARAM_ENTRY* CShaderParamBlock::GetEntry(uint32_t i) const {
  for (const S_SHADER_PARAM_DESC* c = m_pDesc; c != nullptr; c = c->pNext) {
    if (i >= c->dwFirst && i - c->dwFirst < c->dwCount) return &c->pEntries[i - c->dwFirst];
  }
  return nullptr;
}

// Writes the selected indices in ascending order and returns their number. The caller's array must
// hold kShaderParamMaxCount entries, since an all-ones mask selects everything.
uint32_t CShaderParamBlock::Visit(uint64_t qwMask, uint8_t* pIndices) const {
  uint32_t n = 0;
  if (m_pMask != nullptr) {
    // Masked blocks go through their list of active parameters, so inactive ones are skipped even
    // if qwMask names them.
    for (uint32_t k = 0; k < m_pMask->dwActiveCount; ++k) {
      const uint8_t i = m_pMask->abyActive[k];
      if ((qwMask >> i) & 1u) pIndices[n++] = i;
    }
    return n;
  }
  qwMask &= CountMask(m_dwParamCount);
  while (qwMask != 0) {
    pIndices[n++] = static_cast<uint8_t>(std::countr_zero(qwMask));
    qwMask &= qwMask - 1;
  }
  return n;
}

// --- values --------------------------------------------------------------------

void CShaderParamBlock::SetInline(uint32_t i, const void* pValue, uint32_t cb, bool bCompare) {
  if (i >= m_dwParamCount || pValue == nullptr) return;
  S_SHADER_PARAM& p = Params()[i];
  // The comparison is by bits, so 0.0 and -0.0 count as different. It is made only if the
  // parameter is already inline, because the value words otherwise hold a pointer or nothing set
  // yet.
  if (bCompare && p.dwBinding == kShaderParamInline && std::memcmp(p.value.adw, pValue, cb) == 0) return;
  std::memcpy(p.value.adw, pValue, cb);
  p.dwBinding = kShaderParamInline;
  MarkDirty(i);
}

void CShaderParamBlock::SetFloat(uint32_t i, float f) { SetInline(i, &f, 4, true); }
void CShaderParamBlock::SetFloat2(uint32_t i, const float* pf) { SetInline(i, pf, 8, true); }
void CShaderParamBlock::SetCachedConstantFloat3(uint32_t i, const float* pf) { SetInline(i, pf, 12, true); }
void CShaderParamBlock::SetVector(uint32_t i, const float* pf) { SetInline(i, pf, 16, true); }
// Sets without comparing, so an integer is marked dirty even if its value stays the same.
void CShaderParamBlock::SetInt(uint32_t i, int32_t n) { SetInline(i, &n, 4, false); }
void CShaderParamBlock::SetParamValue(uint32_t i, uint32_t dwValue) {
  // An array parameter keeps its outside memory in the value words.
  const S_SHADER_PARAM_ENTRY* pEntry = i < m_dwParamCount ? GetEntry(i) : nullptr;
  if (pEntry == nullptr || !FitsInline(*pEntry)) return;
  SetInline(i, &dwValue, 4, true);
}

void CShaderParamBlock::SetIntArray(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const int32_t* pn) {
  if (i >= m_dwParamCount || pn == nullptr) return;
  S_SHADER_PARAM& p = Params()[i];
  // Five or more elements do not fit inline (see FitsInline), so they go to the attached memory.
  if (p.dwElements >= 5) {
    SetElements(i, p.dwKind == kShaderParamBool ? kShaderParamBool : kShaderParamInt, dwFirst, dwCount, pn);
    return;
  }
  // Inline: as many values as the parameter has (one for a single value).
  const uint32_t dwLimit = std::max(p.dwElements, 1u);
  if (dwFirst >= dwLimit) return;
  // A parameter of three elements written from element 2 with four values takes just the first of
  // them.
  dwCount = std::min(dwCount, dwLimit - dwFirst);
  // Not yet inline means no value was ever set here, so even values equal to the current words
  // have to be sent.
  bool bChanged = p.dwBinding != kShaderParamInline;
  for (uint32_t k = 0; k < dwCount; ++k) {
    if (p.value.an[dwFirst + k] != pn[k]) {
      p.value.an[dwFirst + k] = pn[k];
      bChanged = true;
    }
  }
  if (!bChanged) return;
  p.dwBinding = kShaderParamInline;
  // The result does not matter: a single value has no range, and SendParam sends it whole.
  GrowRange(p, dwFirst, dwCount);
  MarkDirty(i);
}

void CShaderParamBlock::SetElements(uint32_t i, uint32_t dwKind, uint32_t dwFirst, uint32_t dwCount,
                                    const void* pData) {
  if (i >= m_dwParamCount || pData == nullptr) return;
  S_SHADER_PARAM& p = Params()[i];
  const uint32_t dwSize = ShaderParamElementSize(dwKind);
  // Without attached memory the data is dropped silently, so Bind has to come before the first
  // array write.
  if (!IsExternal(p) || dwSize == 0) return;
  // Limited both by the element count and by what the memory holds for this kind. Sixty-four bytes
  // take four float4 elements even if more are declared.
  const uint32_t dwLimit = std::min(std::max(p.dwElements, 1u), p.value.ext.cb / dwSize);
  if (dwFirst >= dwLimit) return;
  dwCount = std::min(dwCount, dwLimit - dwFirst);
  if (dwCount == 0) return;
  std::memcpy(static_cast<uint8_t*>(p.value.ext.p) + size_t{dwFirst} * dwSize, pData, size_t{dwCount} * dwSize);
  // Nothing is compared here, so writing the same data again still causes an upload of those
  // elements.
  GrowRange(p, dwFirst, dwCount);
  MarkDirty(i);
}

void CShaderParamBlock::SetFloatElements(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const float* pf) {
  SetElements(i, kShaderParamFloat, dwFirst, dwCount, pf);
}
void CShaderParamBlock::SetFloat2Elements(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const float* pf) {
  SetElements(i, kShaderParamFloat2, dwFirst, dwCount, pf);
}
void CShaderParamBlock::SetFloat3Elements(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const float* pf) {
  SetElements(i, kShaderParamFloat3, dwFirst, dwCount, pf);
}
void CShaderParamBlock::SetVectorRange(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const float* pf) {
  SetElements(i, kShaderParamFloat4, dwFirst, dwCount, pf);
}
void CShaderParamBlock::SetMatrixElements(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const float* pf) {
  SetElements(i, kShaderParamMatrix, dwFirst, dwCount, pf);
}

void CShaderParamBlock::SetArray(uint32_t i, uint32_t dwKind, uint32_t dwCount, const void* pData) {
  // Integers and booleans take this route because short arrays of them are stored inline, where
  // SetElements would refuse them.
  if (dwKind == kShaderParamInt || dwKind == kShaderParamBool) {
    SetIntArray(i, 0, dwCount, static_cast<const int32_t*>(pData));
  } else {
    SetElements(i, dwKind, 0, dwCount, pData);
  }
}

void CShaderParamBlock::SetValue(uint32_t i, uint32_t dwKind, const void* pValue) {
  if (pValue == nullptr) return;
  const auto* pf = static_cast<const float*>(pValue);
  switch (dwKind) {
    case kShaderParamFloat: SetFloat(i, pf[0]); break;
    case kShaderParamFloat2: SetFloat2(i, pf); break;
    case kShaderParamFloat3: SetCachedConstantFloat3(i, pf); break;
    case kShaderParamFloat4: SetVector(i, pf); break;
    case kShaderParamInt:
    case kShaderParamBool: SetInt(i, *static_cast<const int32_t*>(pValue)); break;
    case kShaderParamMatrix: {
      if (i >= m_dwParamCount) return;
      S_SHADER_PARAM& p = Params()[i];
      // A matrix lives only in attached memory. An unchanged one is skipped here, unlike in
      // SetMatrixElements.
      if (!IsExternal(p) || p.value.ext.cb < 64 || std::memcmp(p.value.ext.p, pValue, 64) == 0) return;
      std::memcpy(p.value.ext.p, pValue, 64);
      GrowRange(p, 0, 1);
      MarkDirty(i);
      break;
    }
    default: break;
  }
}

// For callers that have written into the attached memory themselves and only need the change
// recorded.
void CShaderParamBlock::MarkArrayRangeDirty(uint32_t i, uint32_t dwFirst, uint32_t dwCount) {
  if (i >= m_dwParamCount) return;
  S_SHADER_PARAM& p = Params()[i];
  if (!IsExternal(p)) return;
  // A single value has no element range, so GrowRange would return false for it; the first test
  // lets it be marked anyway.
  if (p.dwElements == 0 || GrowRange(p, dwFirst, dwCount)) MarkDirty(i);
}

// Attaches outside memory to a parameter that does not fit inline, or detaches it when the pointer
// is null or the size 0. The memory is used in place and not copied, so it must stay valid until
// it is detached.
bool CShaderParamBlock::Bind(uint32_t i, void* pData, uint32_t cbSize, uint32_t dwBinding) {
  const S_SHADER_PARAM_ENTRY* pEntry = i < m_dwParamCount ? GetEntry(i) : nullptr;
  if (pEntry == nullptr || FitsInline(*pEntry)) return false;
  S_SHADER_PARAM& p = Params()[i];
  if (pData == nullptr || cbSize == 0) {
    p.dwBinding = kShaderParamUnbound;
    p.value.ext.p = nullptr;
    p.value.ext.cb = 0;
    // Attaching replaced the element count with the capacity of the memory, so detaching restores
    // the declared one.
    p.dwElements = pEntry->dwElements;
    EmptyRange(p);
    // Nothing is left to send, so the pending dirty bit goes away with the memory.
    m_qwDirty &= ~(1ull << i);
    return true;
  }
  const uint32_t dwSize = ShaderParamElementSize(p.dwKind);
  // Memory that cannot hold one element would be read past by every upload.
  if (dwSize == 0 || cbSize < dwSize) return false;
  p.dwBinding = dwBinding;
  p.value.ext.p = pData;
  p.value.ext.cb = cbSize;
  if (pEntry->dwElements > 0) {
    // An array takes as many elements as the memory holds: 160 bytes of float4 give 10.
    p.dwElements = cbSize / dwSize;
    // A pending range is cut to the new size: elements 6 to 11 shrink to 6 to 9 when 10 remain.
    // Attaching does not mark anything dirty itself, so new contents need a setter or
    // MarkArrayRangeDirty.
    const uint32_t dwEnd = std::min(p.dwDirtyFirst + p.dwDirtyCount, p.dwElements);
    if (p.dwDirtyCount == 0 || p.dwDirtyFirst >= dwEnd) {
      EmptyRange(p);
    } else {
      p.dwDirtyCount = dwEnd - p.dwDirtyFirst;
    }
  }
  return true;
}

bool CShaderParamBlock::BindArrayKind2(uint32_t i, void* pData, uint32_t cbSize) {
  return Bind(i, pData, cbSize, kShaderParamExternal2);
}

bool CShaderParamBlock::BindArray(uint32_t i, void* pData, uint32_t cbSize) {
  return Bind(i, pData, cbSize, kShaderParamExternal4);
}

// Hands the parameter to an outside owner: SendParam skips it, and with the pointer cleared
// SetElements does not write to it either.
void CShaderParamBlock::SetManagedBinding(uint32_t i) {
  if (i >= m_dwParamCount) return;
  S_SHADER_PARAM& p = Params()[i];
  p.dwBinding = kShaderParamManaged;
  p.value.ext.p = nullptr;
  p.value.ext.cb = 0;
}

void CShaderParamBlock::MarkAllDirty() {
  uint8_t aIndex[kShaderParamMaxCount];
  const uint32_t n = Visit(~0ull, aIndex);
  for (uint32_t k = 0; k < n; ++k) {
    S_SHADER_PARAM& p = Params()[aIndex[k]];
    // An unbound parameter has no value to send. Managed ones are marked too, although SendParam
    // leaves them to their owner.
    if (p.dwBinding == kShaderParamUnbound) continue;
    // The range covers the larger of the two declared counts, so both programs get all elements
    // they read; SendParam cuts it again for each one.
    GrowRange(p, 0, std::max(p.dwVertexDeclared, p.dwPixelDeclared));
    MarkDirty(aIndex[k]);
  }
}

// --- binding to programs -------------------------------------------------------------

void CShaderParamBlock::BindVertexProgram(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset, bool bFull) {
  BindProgram(pBinding, dwOffset, bFull, false);
}

void CShaderParamBlock::BindPixelProgram(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset, bool bFull) {
  BindProgram(pBinding, dwOffset, bFull, true);
}

// Reads the handles of one side and notes register and element count per parameter. It marks dirty
// only what the device does not yet hold at that register, so switching between programs with a
// common layout sends little.
void CShaderParamBlock::BindProgram(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset, bool bFull,
                                    bool bPixel) {
  // Parameters that have left the active mask are not visited below, so their enabled bits have to
  // be removed here.
  if (m_pMask != nullptr) m_qwEnabled &= m_pMask->qwActive;
  CDX9ShaderConstTable* pProgram = pBinding != nullptr ? pBinding->pProgram : nullptr;
  CDX9ShaderConstTable*& rCurrent = bPixel ? m_pPixelProgram : m_pVertexProgram;
  uint8_t aIndex[kShaderParamMaxCount];
  const uint32_t n = Visit(~0ull, aIndex);

  const plat::CConstantTable* pTable = pProgram != nullptr ? pProgram->GetConstantTable() : nullptr;
  // Without a constant table, or with the offset past the handles, this side is unbound
  // altogether. A parameter stays enabled if the other side still has a handle for it.
  if (pTable == nullptr || dwOffset >= pBinding->dwHandleCount) {
    for (uint32_t k = 0; k < n; ++k) {
      S_SHADER_PARAM& p = Params()[aIndex[k]];
      (bPixel ? p.hPixel : p.hVertex) = nullptr;
      (bPixel ? p.dwPixelRegister : p.dwVertexRegister) = kShaderParamNoRegister;
      (bPixel ? p.dwPixelDeclared : p.dwVertexDeclared) = 0;
      const uint64_t qwBit = 1ull << aIndex[k];
      if ((bPixel ? p.hVertex : p.hPixel) != nullptr) m_qwEnabled |= qwBit;
      else m_qwEnabled &= ~qwBit;
    }
    rCurrent = pProgram;
    return;
  }

  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t i = aIndex[k];
    S_SHADER_PARAM& p = Params()[i];
    plat::ConstantHandle& rHandle = bPixel ? p.hPixel : p.hVertex;
    uint32_t& rRegister = bPixel ? p.dwPixelRegister : p.dwVertexRegister;
    uint32_t& rDeclared = bPixel ? p.dwPixelDeclared : p.dwVertexDeclared;
    const int32_t nSlot = bPixel ? p.nPixelSlot : p.nVertexSlot;

    plat::ConstantHandle h = nullptr;
    plat::S_CONSTANT_DESC d;
    if (nSlot >= 0 && uint64_t{dwOffset} + static_cast<uint32_t>(nSlot) < pBinding->dwHandleCount) {
      h = pBinding->Handles()[dwOffset + static_cast<uint32_t>(nSlot)];
      // A handle the table cannot describe is treated like a constant the program does not have.
      if (h != nullptr && plat::GfxFailed(pTable->GetConstantDesc(h, &d, nullptr))) h = nullptr;
    }
    rHandle = h;
    if (h == nullptr) {
      rRegister = kShaderParamNoRegister;
      rDeclared = 0;
    } else {
      // Zero for non-array parameters selects the single-value path in SendParam.
      const uint32_t dwDeclared = p.dwElements > 0 ? d.Elements : 0;
      // Set and index share one word so that a single comparison notices a change of either: set
      // 2, index 5 is 131077.
      const uint32_t dwRegister = d.RegisterSet * 65536u + d.RegisterIndex;
      if (!bFull && dwRegister == rRegister) {
        // Same register: only elements the program newly declares still need sending.
        if (dwDeclared > rDeclared && p.dwBinding != kShaderParamUnbound &&
            GrowRange(p, rDeclared, dwDeclared - rDeclared)) {
          MarkDirty(i);
        }
      } else {
        // At a new register, or with bFull, the device holds nothing usable for this constant. The
        // old range is dropped and all declared elements are marked.
        EmptyRange(p);
        GrowRange(p, 0, dwDeclared);
        if (p.dwBinding != kShaderParamUnbound) MarkDirty(i);
        rRegister = dwRegister;
      }
      rDeclared = dwDeclared;
    }
    const uint64_t qwBit = 1ull << i;
    // Enabled means that at least one of the two programs has the constant.
    if (p.hVertex != nullptr || p.hPixel != nullptr) m_qwEnabled |= qwBit;
    else m_qwEnabled &= ~qwBit;
  }
  rCurrent = pProgram;
}

// Chooses the active parameters of a masked block and renumbers the slots. Handles bound under the
// former mask no longer match those numbers and must be looked up again.
void CShaderParamBlock::SetActiveMask(uint64_t qwMask) {
  if (m_pMask == nullptr) return;
  // Bits beyond the block name no parameter.
  qwMask &= CountMask(m_dwParamCount);
  // These bits were inactive until now. Their registers are forgotten below, because programs
  // bound in the meantime did not update them.
  const uint64_t qwNew = qwMask & ~m_pMask->qwActive;
  m_pMask->qwActive = qwMask;
  m_pMask->dwActiveCount = 0;
  m_dwVertexSlotCount = 0;
  m_dwPixelSlotCount = 0;
  for (uint32_t i = 0; i < m_dwParamCount; ++i) {
    S_SHADER_PARAM& p = Params()[i];
    p.nVertexSlot = -1;
    p.nPixelSlot = -1;
    if (((qwMask >> i) & 1u) == 0) continue;
    // Filled in ascending order, which Visit relies on for its own output. With mask binary 1010,
    // parameters 1 and 3 are listed, and if both are vertex parameters they get vertex slots 0 and
    // 1.
    m_pMask->abyActive[m_pMask->dwActiveCount++] = static_cast<uint8_t>(i);
    if ((qwNew >> i) & 1u) {
      p.dwVertexRegister = kShaderParamNoRegister;
      p.dwPixelRegister = kShaderParamNoRegister;
    }
    const S_SHADER_PARAM_ENTRY* pEntry = GetEntry(i);
    if (pEntry == nullptr) continue;
    if (pEntry->dwFlags & kShaderParamVertex) p.nVertexSlot = static_cast<int16_t>(m_dwVertexSlotCount++);
    if (pEntry->dwFlags & kShaderParamPixel) p.nPixelSlot = static_cast<int16_t>(m_dwPixelSlotCount++);
  }
}

// --- sending ---------------------------------------------------------------------------

void CShaderParamBlock::FlushSide(CDX9GraphicsDevice* pDevice, uint64_t qwMask, bool bVertex, bool bPixel) {
  plat::IGfxDevice* pD3D = pDevice != nullptr ? pDevice->GetD3DDevice() : nullptr;
  if (pD3D == nullptr) return;
  uint8_t aIndex[kShaderParamMaxCount];
  const uint32_t n = Visit(qwMask, aIndex);
  for (uint32_t k = 0; k < n; ++k) {
    S_SHADER_PARAM& p = Params()[aIndex[k]];
    if (bVertex && p.hVertex != nullptr) SendParam(pD3D, m_pVertexProgram, p, p.hVertex, p.dwVertexDeclared);
    if (bPixel && p.hPixel != nullptr) SendParam(pD3D, m_pPixelProgram, p, p.hPixel, p.dwPixelDeclared);
    // With an empty range SendParam skips an array until a setter or a program change widens the
    // range again. Single values do not depend on it.
    EmptyRange(p);
  }
}

void CShaderParamBlock::Flush(CDX9GraphicsDevice* pDevice, uint64_t qwMask) { FlushSide(pDevice, qwMask, true, true); }
void CShaderParamBlock::FlushVertex(CDX9GraphicsDevice* pDevice, uint64_t qwMask) {
  FlushSide(pDevice, qwMask, true, false);
}
void CShaderParamBlock::FlushPixel(CDX9GraphicsDevice* pDevice, uint64_t qwMask) {
  FlushSide(pDevice, qwMask, false, true);
}

// --- register reservation -----------------------------------------------------------------

int32_t CShaderParamBlock::ReserveVertexRegisters(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset,
                                                  S_SHADER_REGISTER_USAGE* pUsage) {
  return ReserveRegisters(pBinding, dwOffset, pUsage, false);
}

int32_t CShaderParamBlock::ReservePixelRegisters(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset,
                                                 S_SHADER_REGISTER_USAGE* pUsage) {
  return ReserveRegisters(pBinding, dwOffset, pUsage, true);
}

// Checks whether the constants of a further program can share registers with those reserved so
// far, and claims them. It returns -1 if there is no conflict or nothing to check, otherwise the
// index of the first parameter that clashes. Claims made before the clash stay in pUsage.
int32_t CShaderParamBlock::ReserveRegisters(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset,
                                            S_SHADER_REGISTER_USAGE* pUsage, bool bPixel) {
  if (pBinding == nullptr || pBinding->pProgram == nullptr || pUsage == nullptr) return -1;
  const plat::CConstantTable* pTable = pBinding->pProgram->GetConstantTable();
  if (pTable == nullptr) return -1;
  uint8_t aIndex[kShaderParamMaxCount];
  const uint32_t n = Visit(~0ull, aIndex);

  // Counts a matrix as 4 registers and other kinds as 1 for each element.
  auto perRegister = [](const S_SHADER_PARAM& p) { return p.dwKind == kShaderParamMatrix ? 4u : 1u; };
  // Does [first, first + count) of the set meet the range of another parameter?
  auto overlapsOther = [&](uint32_t self, uint32_t dwSet, uint32_t dwFirst, uint32_t dwCount) {
    for (uint32_t k = 0; k < n; ++k) {
      if (aIndex[k] == self) continue;
      const S_SHADER_PARAM& q = Params()[aIndex[k]];
      const uint32_t dwReg = bPixel ? q.dwPixelRegister : q.dwVertexRegister;
      if (dwReg == kShaderParamNoRegister || dwReg >> 16 != dwSet) continue;
      const uint32_t dwStart = dwReg & 0xFFFF;
      const uint32_t dwEnd = dwStart + std::max(bPixel ? q.dwPixelDeclared : q.dwVertexDeclared, 1u) * perRegister(q);
      // Two half-open ranges meet when each starts before the other ends: 10 to 13 and 13 to 14
      // share register 13.
      if (dwFirst < dwEnd && dwStart < dwFirst + dwCount) return true;
    }
    return false;
  };

  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t i = aIndex[k];
    S_SHADER_PARAM& p = Params()[i];
    const int32_t nSlot = bPixel ? p.nPixelSlot : p.nVertexSlot;
    if (nSlot < 0 || uint64_t{dwOffset} + static_cast<uint32_t>(nSlot) >= pBinding->dwHandleCount) continue;
    const plat::ConstantHandle h = pBinding->Handles()[dwOffset + static_cast<uint32_t>(nSlot)];
    if (h == nullptr) continue;
    plat::S_CONSTANT_DESC d;
    // Only boolean, integer and float registers are tracked; a constant in another set counts as a
    // clash.
    if (plat::GfxFailed(pTable->GetConstantDesc(h, &d, nullptr)) || d.RegisterSet > plat::D3DXRS_FLOAT4) {
      return static_cast<int32_t>(i);
    }
    const uint32_t dwRegister = d.RegisterSet * 65536u + d.RegisterIndex;
    // The index must fit the low 16 bits of the packed word, and the word must not equal the
    // marker for no register.
    if (dwRegister == kShaderParamNoRegister || d.RegisterIndex > 0xFFFF) return static_cast<int32_t>(i);
    const uint32_t dwDeclared = p.dwElements > 0 ? d.Elements : 0;
    const uint32_t dwNeed = std::max(dwDeclared, 1u) * perRegister(p);
    uint32_t& rRegister = bPixel ? p.dwPixelRegister : p.dwVertexRegister;
    uint32_t& rDeclared = bPixel ? p.dwPixelDeclared : p.dwVertexDeclared;
    // A first claim needs all of its registers to be free in the bitmap.
    if (rRegister == kShaderParamNoRegister) {
      if (!RegistersFree(*pUsage, d.RegisterSet, d.RegisterIndex, dwNeed) ||
          overlapsOther(i, d.RegisterSet, d.RegisterIndex, 1)) {
        return static_cast<int32_t>(i);
      }
    } else {
      // A parameter that already has a register must have the same one in this program too, since
      // the block stores one register per side.
      if (rRegister != dwRegister) return static_cast<int32_t>(i);
      const uint32_t dwHave = std::max(rDeclared, 1u) * perRegister(p);
      // Only the registers beyond those already held are tested, because its own are marked as
      // used. Holding 4 from register 20 and needing 6 tests 24 and 25.
      if (dwNeed > dwHave && (!RegistersFree(*pUsage, d.RegisterSet, d.RegisterIndex + dwHave, dwNeed - dwHave) ||
                              overlapsOther(i, d.RegisterSet, d.RegisterIndex + dwHave, dwNeed - dwHave))) {
        return static_cast<int32_t>(i);
      }
    }
    rRegister = dwRegister;
    // The count keeps the largest need seen. A later BindProgram without bFull then finds the
    // register unchanged and marks only newly declared elements.
    if (dwDeclared > rDeclared) rDeclared = dwDeclared;
    MarkRegisters(*pUsage, d.RegisterSet, d.RegisterIndex, dwNeed);
  }
  return -1;
}

// --- names --------------------------------------------------------------------------

int32_t CShaderParamBlock::FindParam(const S_SHADER_PARAM_DESC* pDesc, const char* pName) {
  if (pName == nullptr) return -1;
  for (const S_SHADER_PARAM_DESC* c = pDesc; c != nullptr; c = c->pNext) {
    for (uint32_t j = 0; j < c->dwCount; ++j) {
      const char* pEntryName = c->pEntries[j].pName;
      if (pEntryName != nullptr && std::strcmp(pEntryName, pName) == 0) {
        // Packs the index within the block into the low 8 bits and the position within its list
        // above them: position 3 in a list starting at 10 gives 781, which is 3 * 256 + 13.
        return static_cast<int32_t>(((c->dwFirst + j) & 0xFF) | (j << 8));
      }
    }
  }
  return -1;
}

// Turns a handle from an earlier lookup into one valid for this block, trying cheap guesses before
// the full search. The name is compared at each step, so an outdated handle costs time but does
// not give a wrong parameter.
int32_t FindShaderParameter(const CShaderParamBlock* pBlock, int32_t nHandle, const char* pName) {
  if (pBlock == nullptr || pName == nullptr) return -1;
  const S_SHADER_PARAM_DESC* pDesc = pBlock->GetDescription();
  auto matches = [pName](const S_SHADER_PARAM_DESC* c, uint32_t j) {
    return j < c->dwCount && c->pEntries[j].pName != nullptr && std::strcmp(c->pEntries[j].pName, pName) == 0;
  };
  const auto dwHandle = static_cast<uint32_t>(nHandle);
  const uint32_t dwIndex = dwHandle & 0xFF;
  for (const S_SHADER_PARAM_DESC* c = pDesc; c != nullptr; c = c->pNext) {
    if (dwIndex >= c->dwFirst && dwIndex - c->dwFirst < c->dwCount) {
      const uint32_t j = dwIndex - c->dwFirst;
      if (matches(c, j)) return static_cast<int32_t>(j * 256 + dwIndex);
      // The list covering the index has been tried and had another name, so the remaining lists
      // are not tested by index.
      break;
    }
  }
  // The list may start at a different index in this block, so its position is tried in each list.
  // Handle 781 against a list that now starts at 12 gives 783, parameter 15.
  const uint32_t dwLocal = dwHandle >> 8;
  for (const S_SHADER_PARAM_DESC* c = pDesc; c != nullptr; c = c->pNext) {
    if (matches(c, dwLocal)) return static_cast<int32_t>(dwLocal * 256 + c->dwFirst + dwLocal);
  }
  return CShaderParamBlock::FindParam(pDesc, pName);
}

// Counts the masked parameters that have a vertex slot, which is the room BindVertexHandles needs
// in a binding for the same mask. A null block counts as 0.
uint32_t CountMappedRegistersFirst(const CShaderParamBlock* pBlock, uint64_t qwMask) {
  uint32_t n = 0;
  for (uint32_t i = 0; pBlock != nullptr && i < pBlock->GetParamCount(); ++i) {
    if (((qwMask >> i) & 1u) && pBlock->GetParam(i)->nVertexSlot >= 0) ++n;
  }
  return n;
}

// The same count for pixel slots, matching BindPixelHandles.
uint32_t CountMappedRegistersSecond(const CShaderParamBlock* pBlock, uint64_t qwMask) {
  uint32_t n = 0;
  for (uint32_t i = 0; pBlock != nullptr && i < pBlock->GetParamCount(); ++i) {
    if (((qwMask >> i) & 1u) && pBlock->GetParam(i)->nPixelSlot >= 0) ++n;
  }
  return n;
}

}  // namespace zeb2
