// Shader parameter blocks: named, typed lists of up to 64 values that shader
// programs read, bound to the constant tables of the current vertex and pixel
// programs and sent only when they changed.
//
// A block learns from each program it is bound to which of its parameters the
// program uses and in which registers; setters compare before they mark a
// parameter dirty, arrays keep a dirty element range, and a flush sends only the
// dirty part of what the current programs declare.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shader/gfx_constant_table.h"

namespace zeb2 {

class CDX9GraphicsDevice;
class CDX9ShaderConstTable;
class IMemoryAllocator;

// Parameter kinds.
enum : uint32_t {
  kShaderParamFloat = 1,
  kShaderParamFloat2 = 2,
  kShaderParamFloat3 = 3,
  kShaderParamFloat4 = 4,
  kShaderParamInt = 5,
  kShaderParamBool = 6,
  kShaderParamMatrix = 7,
};

// Where a parameter's value lives.
enum : uint32_t {
  kShaderParamUnbound = 0,
  kShaderParamInline = 1,
  kShaderParamExternal2 = 2,
  kShaderParamExternal4 = 4,
  kShaderParamManaged = 5,  // sent by the state manager itself
};

// Entry flags: the parameter gets vertex program slots / pixel program slots.
constexpr uint32_t kShaderParamVertex = 0x1;
constexpr uint32_t kShaderParamPixel = 0x2;

// Register number of a parameter that has none.
constexpr uint32_t kShaderParamNoRegister = 0xFFFF;
constexpr uint32_t kShaderParamMaxCount = 64;

// Bytes of one element of a kind; 0 for an unknown kind.
uint32_t ShaderParamElementSize(uint32_t dwKind);

struct S_SHADER_PARAM_ENTRY {
  const char* pName;
  uint32_t dwFlags;     // kShaderParamVertex | kShaderParamPixel
  uint32_t dwKind;      // kShaderParamFloat ... kShaderParamMatrix
  uint32_t dwElements;  // 0 for a single value
};

// One chunk of a parameter description. Chunks chain towards older ones, whose
// parameters come first; a derived shader or accessory appends a chunk.
struct S_SHADER_PARAM_DESC {
  const S_SHADER_PARAM_DESC* pNext;
  uint32_t dwFirst;  // index of the chunk's first parameter
  uint32_t dwCount;
  const S_SHADER_PARAM_ENTRY* pEntries;
};

// A program's constant handles for every block it can see, laid out block after
// block at running offsets. Allocated with its handles following it.
struct S_SHADER_CONST_BINDING {
  CDX9ShaderConstTable* pProgram;  // one reference
  uint32_t dwHandleCount;

  plat::ConstantHandle* Handles() { return reinterpret_cast<plat::ConstantHandle*>(this + 1); }
  const plat::ConstantHandle* Handles() const { return reinterpret_cast<const plat::ConstantHandle*>(this + 1); }
};
static_assert(sizeof(S_SHADER_CONST_BINDING) % alignof(plat::ConstantHandle) == 0);

// A binding with room for dwHandleCount handles (all none) and a reference to the
// program; null when allocation fails.
S_SHADER_CONST_BINDING* CreateConstantBinding(uint32_t dwHandleCount, CDX9ShaderConstTable* pProgram,
                                              IMemoryAllocator* pAllocator);
// Drops the program reference and frees the binding.
void DestroyConstantBinding(S_SHADER_CONST_BINDING* pBinding, IMemoryAllocator* pAllocator);

// Registers a group of blocks occupies in one program: bool, int and float sets.
struct S_SHADER_REGISTER_USAGE {
  uint32_t dwBool;
  uint32_t dwInt;
  uint32_t adwFloat[32];
};

struct S_SHADER_PARAM {
  plat::ConstantHandle hVertex;
  plat::ConstantHandle hPixel;
  uint32_t dwVertexRegister;  // register set × 65536 + register index
  uint32_t dwPixelRegister;
  uint32_t dwKind;
  uint32_t dwBinding;
  uint32_t dwElements;  // 0 for a single value
  uint32_t dwDirtyFirst;
  uint32_t dwDirtyCount;
  uint32_t dwVertexDeclared;  // elements the vertex program declares
  uint32_t dwPixelDeclared;
  int16_t nVertexSlot;  // -1 when none
  int16_t nPixelSlot;
  union {
    float af[4];
    int32_t an[4];
    uint32_t adw[4];
    struct {
      void* p;
      uint32_t cb;
    } ext;
  } value;
};

class CShaderParamBlock;

// The active-parameter list that precedes a masked block.
struct S_SHADER_PARAM_MASK {
  uint64_t qwActive;
  uint32_t dwActiveCount;
  uint8_t abyActive[kShaderParamMaxCount];
};

class CShaderParamBlock {
 public:
  // Bytes a block of this description needs (records included).
  static size_t GetSize(const S_SHADER_PARAM_DESC* pDesc);
  // Bytes of a masked block: its mask header, then the block.
  static size_t GetMaskedSize(const S_SHADER_PARAM_DESC* pDesc);

  // Builds a block in pMemory (GetSize bytes, pointer-aligned). Null when the
  // description has more than 64 parameters.
  static CShaderParamBlock* Construct(void* pMemory, const S_SHADER_PARAM_DESC* pDesc);
  // A block from the allocator, with cbExtra more bytes after its records; the
  // allocator becomes its owner. Null when allocation fails.
  static CShaderParamBlock* Create(IMemoryAllocator* pAllocator, const S_SHADER_PARAM_DESC* pDesc,
                                   size_t cbExtra);
  // Builds a masked block (no parameter active) and returns the block part.
  static CShaderParamBlock* ConstructMasked(void* pMemory, const S_SHADER_PARAM_DESC* pDesc);

  CShaderParamBlock(const CShaderParamBlock&) = delete;
  CShaderParamBlock& operator=(const CShaderParamBlock&) = delete;

  int32_t AddRef() { return ++m_nRefCount; }
  // At zero the block goes back to its owner allocator when it has one.
  int32_t Release();
  int32_t GetRefCount() const { return m_nRefCount; }

  uint32_t GetParamCount() const { return m_dwParamCount; }
  uint32_t GetVertexSlotCount() const { return m_dwVertexSlotCount; }
  uint32_t GetPixelSlotCount() const { return m_dwPixelSlotCount; }
  const S_SHADER_PARAM_DESC* GetDescription() const { return m_pDesc; }
  bool IsMasked() const { return m_pMask != nullptr; }
  uint64_t GetActiveMask() const { return m_pMask != nullptr ? m_pMask->qwActive : ~0ull; }
  uint64_t GetDirtyMask() const { return m_qwDirty; }
  uint64_t GetEnabledMask() const { return m_qwEnabled; }
  void ClearDirtyMask() { m_qwDirty = 0; }
  void ClearDirty(uint64_t qwMask) { m_qwDirty &= ~qwMask; }
  CDX9ShaderConstTable* GetVertexProgram() const { return m_pVertexProgram; }
  CDX9ShaderConstTable* GetPixelProgram() const { return m_pPixelProgram; }
  // Null for an index beyond the block.
  const S_SHADER_PARAM* GetParam(uint32_t i) const { return i < m_dwParamCount ? &Params()[i] : nullptr; }
  // The description entry of parameter i, or null.
  const S_SHADER_PARAM_ENTRY* GetEntry(uint32_t i) const;

  // Inline values; the four float setters do nothing when the value is unchanged.
  void SetFloat(uint32_t i, float f);
  void SetFloat2(uint32_t i, const float* pf);
  void SetCachedConstantFloat3(uint32_t i, const float* pf);
  void SetVector(uint32_t i, const float* pf);
  void SetInt(uint32_t i, int32_t n);
  // One inline word (a float's bits or an int): left alone, and not marked, when the
  // parameter already holds exactly that word inline. Array parameters are refused.
  void SetParamValue(uint32_t i, uint32_t dwValue);
  // Ints or bools from element dwFirst: inline (and only when changed) for up to
  // four elements, else into the bound array.
  void SetIntArray(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const int32_t* pn);
  // Elements copied into the bound array from element dwFirst.
  void SetFloatElements(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const float* pf);
  void SetFloat2Elements(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const float* pf);
  void SetFloat3Elements(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const float* pf);
  void SetVectorRange(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const float* pf);
  void SetMatrixElements(uint32_t i, uint32_t dwFirst, uint32_t dwCount, const float* pf);
  // From element 0, by kind.
  void SetArray(uint32_t i, uint32_t dwKind, uint32_t dwCount, const void* pData);
  // One value by kind; a matrix goes into the bound storage, dirty only when it differs.
  void SetValue(uint32_t i, uint32_t dwKind, const void* pValue);
  void MarkArrayRangeDirty(uint32_t i, uint32_t dwFirst, uint32_t dwCount);
  // Bind parameter i to outside memory (binding 2 or 4). False for a parameter that
  // fits inline or memory smaller than one element; null or 0 bytes unbinds it.
  bool BindArrayKind2(uint32_t i, void* pData, uint32_t cbSize);
  bool BindArray(uint32_t i, void* pData, uint32_t cbSize);
  // Parameter i is sent by its owner (the state manager) rather than by a flush.
  void SetManagedBinding(uint32_t i);
  void MarkAllDirty();

  // Binds the block to a program whose handles for this block start at dwOffset
  // of the binding. bFull sends everything the program declares again; otherwise
  // a parameter in the same register sends only newly declared elements.
  void BindVertexProgram(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset, bool bFull);
  void BindPixelProgram(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset, bool bFull);
  // Masked blocks: the parameters that get slots, are bound and are sent.
  void SetActiveMask(uint64_t qwMask);

  // Send the parameters in the mask (the caller passes dirty & enabled and clears
  // the dirty mask afterwards).
  void Flush(CDX9GraphicsDevice* pDevice, uint64_t qwMask);
  void FlushVertex(CDX9GraphicsDevice* pDevice, uint64_t qwMask);
  void FlushPixel(CDX9GraphicsDevice* pDevice, uint64_t qwMask);

  // First parameter of the binding's program whose registers cannot be placed in
  // the usage mask, or -1 when every one fits; the fitting ones are marked used.
  int32_t ReserveVertexRegisters(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset,
                                 S_SHADER_REGISTER_USAGE* pUsage);
  int32_t ReservePixelRegisters(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset,
                                S_SHADER_REGISTER_USAGE* pUsage);

  // Handle of a name in a description chain: the parameter index in the low byte,
  // its index within its chunk in the next byte; -1 when none has the name.
  static int32_t FindParam(const S_SHADER_PARAM_DESC* pDesc, const char* pName);

 private:
  CShaderParamBlock() = default;
  ~CShaderParamBlock() = default;

  friend bool BindVertexHandles(S_SHADER_CONST_BINDING*, const CShaderParamBlock*, uint32_t, uint64_t);
  friend bool BindPixelHandles(S_SHADER_CONST_BINDING*, const CShaderParamBlock*, uint32_t, uint64_t);

  S_SHADER_PARAM* Params() { return reinterpret_cast<S_SHADER_PARAM*>(this + 1); }
  const S_SHADER_PARAM* Params() const { return reinterpret_cast<const S_SHADER_PARAM*>(this + 1); }
  // Parameter indices visited by binding and flushing, in ascending order.
  uint32_t Visit(uint64_t qwMask, uint8_t* pIndices) const;
  void Init(const S_SHADER_PARAM_DESC* pDesc, S_SHADER_PARAM_MASK* pMask);
  void BindProgram(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset, bool bFull, bool bPixel);
  void FlushSide(CDX9GraphicsDevice* pDevice, uint64_t qwMask, bool bVertex, bool bPixel);
  int32_t ReserveRegisters(const S_SHADER_CONST_BINDING* pBinding, uint32_t dwOffset,
                           S_SHADER_REGISTER_USAGE* pUsage, bool bPixel);
  void SetInline(uint32_t i, const void* pValue, uint32_t cb, bool bCompare);
  void SetElements(uint32_t i, uint32_t dwKind, uint32_t dwFirst, uint32_t dwCount, const void* pData);
  bool Bind(uint32_t i, void* pData, uint32_t cbSize, uint32_t dwBinding);
  void MarkDirty(uint32_t i) { m_qwDirty |= 1ull << i; }

  uint64_t m_qwDirty = 0;
  uint64_t m_qwEnabled = 0;
  CDX9ShaderConstTable* m_pVertexProgram = nullptr;
  CDX9ShaderConstTable* m_pPixelProgram = nullptr;
  const S_SHADER_PARAM_DESC* m_pDesc = nullptr;
  IMemoryAllocator* m_pOwner = nullptr;
  S_SHADER_PARAM_MASK* m_pMask = nullptr;  // the header before a masked block
  int32_t m_nRefCount = 1;
  uint32_t m_dwParamCount = 0;
  uint32_t m_dwVertexSlotCount = 0;
  uint32_t m_dwPixelSlotCount = 0;
  [[maybe_unused]] uint32_t m_dwReserved = 0;
};

// Parameters in the mask that have a vertex (First) / pixel (Second) slot.
uint32_t CountMappedRegistersFirst(const CShaderParamBlock* pBlock, uint64_t qwMask);
uint32_t CountMappedRegistersSecond(const CShaderParamBlock* pBlock, uint64_t qwMask);

// The handle of a name, trying the cached handle first; -1 when none.
int32_t FindShaderParameter(const CShaderParamBlock* pBlock, int32_t nHandle, const char* pName);

// Fill the binding's handles for the block's parameters in the mask that have a
// vertex (pixel) slot, from dwOffset on. False when the binding has too few.
bool BindVertexHandles(S_SHADER_CONST_BINDING* pBinding, const CShaderParamBlock* pBlock, uint32_t dwOffset,
                       uint64_t qwMask);
bool BindPixelHandles(S_SHADER_CONST_BINDING* pBinding, const CShaderParamBlock* pBlock, uint32_t dwOffset,
                      uint64_t qwMask);

}  // namespace zeb2
