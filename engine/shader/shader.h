// The base of every programmable shader: one shader library, one selected record of
// each of its seven key tables (which together name a technique of P passes), the
// programs of those passes with their constant bindings, and the texture inputs of
// the current draw.
//
// Drawing code drives a shader in a fixed order: Begin, then for every pass SetPass
// and for every draw CommitChanges before the device's draw call, then End. Variant
// choices, the technique and the pass persist between draws, so a shader used again
// with the same inputs does no lookups, creates no programs and sends only the
// parameters that changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "engine/system/math_helpers.h"
#include "engine/system/resource.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_param_block.h"

namespace zeb2 {

class CDX9GraphicsDevice;
class CDX9TexContext;
class CShaderAccessory;
class CShaderStateManager;
class CShadowProvider;
class IInputStream;
class IMemoryAllocator;
struct S_DX9_GD_TEX_CTX;

// --- texture inputs of a draw ----------------------------------------------------------

// One texture input: a coordinate channel (items below the channel count) or an extra
// texture placed through the pass's stage table.
struct S_SHADER_INPUT_ITEM {
  uint16_t wTexture;      // index into the bound texture set
  uint16_t wCoordSet;
  uint16_t wFirstStage;   // stage code: bank * 128 + index
  uint16_t wSecondStage;  // for a channel item: its channel kind (0, 1, 2 or 4)
  uint16_t wCodeC;        // layout codes compared with the key-4 record's pairs
  uint16_t wCodeD;
};
static_assert(sizeof(S_SHADER_INPUT_ITEM) == 12);

// The 104-byte texture-input description that model data fills for each mesh.
struct S_SHADER_INPUT_DESC {
  static constexpr uint32_t kMaxItems = 8;
  uint16_t wItemCount;
  uint16_t wChannelCount;
  int16_t nSpecial;  // special channel index; negative: none
  uint16_t wUnused;
  S_SHADER_INPUT_ITEM aItems[kMaxItems];
};
static_assert(sizeof(S_SHADER_INPUT_DESC) == 104);
static_assert(offsetof(S_SHADER_INPUT_DESC, aItems) == 8);

// Where the pass places extra textures: entries 0-15 for first stage codes, 16-31 for
// second stage codes.
struct S_SHADER_STAGE_ENTRY {
  int16_t nSamplerOffset;
  int16_t nCoordOffset;
  int16_t nItem;
};

struct S_SHADER_STAGE_TABLE {
  static constexpr uint32_t kEntryCount = 32;
  static constexpr uint32_t kHalf = 16;
  S_SHADER_STAGE_ENTRY aEntries[kEntryCount];
  int16_t nCoordSlotCount;
  int16_t nEmpty;  // 1 while no entry has been set
};

// Parameter-name list refreshed by ResolveParamNames: a count, then that many entries.
struct S_SHADER_PARAM_NAME_ENTRY {
  uint8_t abyOwner[10];  // owner's data, not read
  int16_t nHandle;       // cached parameter handle, refreshed
  uint8_t abyOwner2[4];
  const char* pName;
};
static_assert(sizeof(S_SHADER_PARAM_NAME_ENTRY) == 24);
static_assert(offsetof(S_SHADER_PARAM_NAME_ENTRY, nHandle) == 10);
static_assert(offsetof(S_SHADER_PARAM_NAME_ENTRY, pName) == 16);

struct alignas(8) S_SHADER_PARAM_NAME_LIST {
  uint32_t dwCount;
  S_SHADER_PARAM_NAME_ENTRY* Entries() { return reinterpret_cast<S_SHADER_PARAM_NAME_ENTRY*>(this + 1); }
};

// --- the shader --------------------------------------------------------------------------

class CShader : public CResource {
 public:
  // State flags.
  static constexpr uint32_t kFlagDrawPerRecord = 0x1;       // coordinators run every pass per draw record
  static constexpr uint32_t kFlagAltInput = 0x2;           // alternate texture gather (shadow-map shader)
  static constexpr uint32_t kFlagReapplyOnKey6 = 0x4;      // new key-6 record re-applies the pass stages
  static constexpr uint32_t kFlagTechniqueChanged = 0x8;   // programs must be made and the pass re-applied
  static constexpr uint32_t kFlagLookupTechnique = 0x10;   // technique must be looked up again
  static constexpr uint32_t kFlagResolveKey6 = 0x20;       // the wanted key-6 record must be resolved
  static constexpr uint32_t kFlagGatherInputs = 0x40;      // texture inputs must be gathered
  static constexpr uint32_t kFlagApplyStages = 0x80;       // stage table must be applied to the inputs
  static constexpr uint32_t kFlagUploadCoords = 0x100;     // coordinate index values must be sent

  static constexpr uint32_t kTextureSlots = 16;
  static constexpr uint32_t kSamplerStages = 8;
  static constexpr uint32_t kMaxSharedBlocks = 2;
  static constexpr uint32_t kKeyCount = 7;

  // Texture slot value that leaves the device's texture of the stage as it is.
  static const S_DX9_GD_TEX_CTX* Unchanged() { return reinterpret_cast<const S_DX9_GD_TEX_CTX*>(uintptr_t{1}); }

  CShader();

  // --- virtual operations, in slot order -----------------------------------------------
  ~CShader() override;
  // Runs the destructor, then frees the shader's block to its allocator.
  void Destroy() override;

  virtual bool MatchKey0(const S_SHADER_KEY0_REQUEST& request);
  virtual bool MatchKey1(uint32_t dwRequest);
  virtual bool MatchKey2(const S_SHADER_KEY2_REQUEST& request);
  virtual bool MatchKey3(const S_SHADER_KEY3_REQUEST& request);
  virtual bool MatchKey4(const S_SHADER_KEY4_REQUEST& request);
  virtual bool MatchKey5(const S_SHADER_KEY5_REQUEST& request);
  virtual bool Begin();
  virtual void End();
  virtual uint32_t GetPassCount() const;
  // After the last pass of a draw; nothing in the base.
  virtual void AfterPasses();
  virtual bool SetPass(uint32_t uPass);
  virtual void ResetPass();
  virtual void CommitChanges();
  // A request of derived shaders; the base answers false.
  virtual bool HandleRequest(uintptr_t a, uintptr_t b, uintptr_t c);
  virtual CShaderAccessory* FindAccessory(const char* pszName);
  // Annotation records: word 9 holds the offset from the record of a ";"-separated text.
  virtual uint32_t GetAnnotationCount(const void* pRecord);
  // Copies item uIndex into the buffer (only when it fits with its zero) and returns
  // the item's length; 0 when the text ends first.
  virtual uint32_t GetAnnotation(char* pBuffer, uint32_t uSize, const void* pRecord, uint32_t uIndex);
  virtual void ResolveParamNames(S_SHADER_PARAM_NAME_LIST* pList);
  virtual void Notify(uintptr_t a, uintptr_t b, uintptr_t c);
  virtual bool UpdateParameters();
  virtual void ApplyPassStages(S_SHADER_STAGE_TABLE* pTable);
  virtual void OnKey6NotFound();
  virtual bool AcceptKey6(const void* pCandidate, const void* pWanted);
  virtual bool SetKey0(uint32_t uIndex);
  virtual bool SetKey1(uint32_t uIndex);
  virtual bool SetKey2(uint32_t uIndex);
  virtual bool SetKey3(uint32_t uIndex);
  virtual bool SetKey4(uint32_t uIndex);
  virtual bool SetKey5(uint32_t uIndex);
  virtual bool SetKey6(uint32_t uIndex);

  // --- set-up and programs -------------------------------------------------------------
  // pStateManager null: the shared manager is fetched or created. pDesc null: no own
  // block. At most two shared blocks are kept. False on a missing device capability, a
  // state manager that cannot be made or a failing UpdateParameters.
  bool Setup(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator, CShaderFile* pLibrary, void* pBlockMemory,
             const S_SHADER_PARAM_DESC* pDesc, uint32_t uSharedCount, CShaderParamBlock* const* ppShared,
             S_SHADER_CONST_BINDING** ppVertexSlots, S_SHADER_CONST_BINDING** ppPixelSlots, void* pKey6Buffers,
             CShaderStateManager* pStateManager);
  // Every library program not yet made; vertex programs that fail are skipped.
  bool CreateAllPrograms();
  // The programs the current technique's passes name; false when one cannot be made.
  bool CreatePassPrograms();
  // First empty shared slot; false when both are taken.
  bool AttachParamBlock(CShaderParamBlock* pBlock);
  // The shared block whose description chain contains pDesc, or null.
  CShaderParamBlock* FindParamBlock(const S_SHADER_PARAM_DESC* pDesc) const;
  // SetParamValue on block b: 0 the shader's own block, 1 and 2 the shared ones.
  // Nothing for a block the shader does not have.
  void SetBlockParamValue(uint32_t b, uint32_t k, uint32_t dwValue);
  void UpdateTechnique();
  void SelectPassRecord(uint32_t uPass);
  bool ApplyPass(int32_t nPass);
  void ResolveKey6();
  void ReleasePrograms();

  // --- draw inputs ---------------------------------------------------------------------
  // Copies the description, binds the texture set (index offset added to the counted
  // items) and matches key 4 when the library has it.
  bool SetTextureStageBlock(const S_SHADER_INPUT_DESC* pDesc, CDX9TexContext* pTextures, uint32_t uIndexOffset);
  bool MatchInputLayout(const S_SHADER_INPUT_DESC* pDesc, CDX9TexContext* pTextures);
  // Skinning: w weights per vertex (0-3), m palette matrices, the caller's flag, extra x.
  bool RequireKey2(uint32_t w, uint32_t m, bool bFlag, uint32_t x);
  // Material sources (four nibbles: diffuse, ambient, specular, emissive) and colours.
  bool RequireKey3(uint32_t dwWord, const S_VECTOR4* pColours);
  // Puts the provider's shadow textures into the slots from uSlot on.
  void SetShadowTextures(const CShadowProvider* pProvider, int32_t nSlot);
  void UpdateInputCounts();
  void ResetStageTable(S_SHADER_STAGE_TABLE* pTable);
  void GatherTextureInputs();
  void ApplyStageMapping();
  void UploadCoordIndices();
  void PrepareDraw();

  // --- what the state manager, accessories and tests read -------------------------------
  CShaderParamBlock* GetParamBlock() const { return m_pParamBlock; }
  CShaderParamBlock* GetSharedBlock(uint32_t i) const { return i < kMaxSharedBlocks ? m_apSharedBlock[i] : nullptr; }
  CShaderFile* GetLibrary() const { return m_pLibrary; }
  CDX9GraphicsDevice* GetDevice() const { return m_pDevice; }
  IMemoryAllocator* GetAllocator() const { return m_pAllocator; }
  CShaderStateManager* GetStateManager() const { return m_pStateManager; }
  uint32_t GetFlags() const { return m_dwFlags; }
  void SetFlags(uint32_t dwFlags) { m_dwFlags |= dwFlags; }
  void ClearFlags(uint32_t dwFlags) { m_dwFlags &= ~dwFlags; }
  uint32_t GetVariantFlags() const { return m_dwVariantFlags; }
  bool HasKey(uint32_t uKey) const { return (m_dwVariantFlags >> (2 * uKey) & 1u) != 0; }
  bool HasSeveralRecords(uint32_t uKey) const { return (m_dwVariantFlags >> (2 * uKey + 1) & 1u) != 0; }
  uint32_t GetKeyIndex(uint32_t uKey) const { return uKey < kKeyCount ? m_adwKeyIndex[uKey] : 0; }
  int32_t GetPassIndex() const { return m_nPass; }
  const S_SHADER_KEY0_RECORD& GetKey0() const { return m_Key0; }
  uint32_t GetKey1() const { return m_dwKey1; }
  const S_SHADER_KEY2_RECORD& GetKey2() const { return m_Key2; }
  const S_SHADER_KEY3_RECORD& GetKey3() const { return m_Key3; }
  const S_SHADER_KEY4_RECORD& GetKey4() const { return m_Key4; }
  const S_SHADER_KEY5_RECORD& GetKey5() const { return m_Key5; }
  // The two key-6 buffers (null when the library has no key-6 records).
  uint8_t* GetKey6Working() const { return m_pKey6Working; }
  uint8_t* GetKey6Wanted() const { return m_pKey6Wanted; }
  const uint8_t* GetTechnique() const { return m_pTechnique; }
  const uint8_t* GetPassRecord() const { return m_pPassRecord; }
  S_SHADER_STAGE_TABLE* GetStageTable() { return &m_StageTable; }
  const S_SHADER_INPUT_DESC& GetInputDesc() const { return m_InputDesc; }
  CDX9TexContext* GetBoundTextures() const { return m_pBoundTextures; }
  const S_DX9_GD_TEX_CTX* GetTextureSlot(uint32_t i) const { return i < kTextureSlots ? m_apTexture[i] : nullptr; }
  float GetCoordIndex(uint32_t i) const { return i < kTextureSlots ? m_afCoordIndex[i] : 0.0f; }
  uint32_t GetGatheredCount() const { return m_dwGatheredCount; }
  int32_t GetCoordBase() const { return m_nCoordBase; }
  int32_t GetShadowSlot() const { return m_nShadowSlot; }
  int32_t GetSamplerBase() const { return m_nSamplerBase; }
  S_SHADER_CONST_BINDING* GetVertexSlot(uint32_t i) const;
  S_SHADER_CONST_BINDING* GetPixelSlot(uint32_t i) const;

 protected:
  // Channel count of the current key-4 record, at most the eight texture channels a
  // description can carry.
  uint32_t Key4Channels() const;
  // Texture of entry uIndex of the bound texture set, or null.
  const S_DX9_GD_TEX_CTX* BoundTexture(uint32_t uIndex) const;
  // Writes with an index outside the 16 slots are dropped.
  void PutTexture(int32_t nSlot, const S_DX9_GD_TEX_CTX* pTexture);
  void PutCoord(int32_t nSlot, float fValue);
  uint32_t StandardGather();
  uint32_t AlternateGather();
  // One program of either kind into its slot, with the handles of the state manager
  // and of every parameter block; false when it cannot be made.
  bool CreateProgram(bool bPixel, uint32_t uIndex);
  bool CreateVertexProgram(uint32_t uIndex) { return CreateProgram(false, uIndex); }
  bool CreatePixelProgram(uint32_t uIndex) { return CreateProgram(true, uIndex); }
  bool ReadTechniqueEntry(uint32_t uPass, S_SHADER_TECHNIQUE_ENTRY* pEntry) const;
  void SetGlobalSwitchVector(uint32_t uSwitch, const float* pf);
  void SetGlobalSwitchFloat(uint32_t uSwitch, float f);

  CDX9GraphicsDevice* m_pDevice = nullptr;
  IMemoryAllocator* m_pAllocator = nullptr;
  CShaderFile* m_pLibrary = nullptr;
  CShaderStateManager* m_pStateManager = nullptr;
  CShaderParamBlock* m_pParamBlock = nullptr;
  CShaderParamBlock* m_apSharedBlock[kMaxSharedBlocks] = {};
  S_SHADER_CONST_BINDING** m_ppVertexSlots = nullptr;
  S_SHADER_CONST_BINDING** m_ppPixelSlots = nullptr;
  const S_DX9_GD_TEX_CTX* m_apTexture[kTextureSlots] = {};
  S_SHADER_STAGE_TABLE m_StageTable{};
  float m_afCoordIndex[kTextureSlots] = {};
  S_SHADER_INPUT_DESC m_InputDesc{};
  uint32_t m_dwGatheredCount = 0;
  int32_t m_nCoordBase = 0;
  int32_t m_nShadowSlot = -1;
  int32_t m_nSamplerBase = 8;
  const uint8_t* m_pPassRecord = nullptr;
  uint32_t m_dwPassOffset = 0;
  CDX9TexContext* m_pBoundTextures = nullptr;
  uint32_t m_dwVariantFlags = 0;
  S_SHADER_KEY0_RECORD m_Key0{};
  uint32_t m_dwKey1 = 0;
  S_SHADER_KEY2_RECORD m_Key2{};
  S_SHADER_KEY3_RECORD m_Key3{};
  S_SHADER_KEY4_RECORD m_Key4{};
  S_SHADER_KEY5_RECORD m_Key5{};
  uint8_t* m_pKey6Working = nullptr;
  uint8_t* m_pKey6Wanted = nullptr;
  uint32_t m_adwKeyIndex[kKeyCount] = {};
  const uint8_t* m_pTechnique = nullptr;
  uint64_t m_qwTechniqueIndex = 0;
  int32_t m_nPass = -1;
  uint32_t m_dwFlags = 0;
};

// The engine's model shader: every parameter comes from the state manager's blocks.
class CStandardShader : public CShader {
 public:
  CStandardShader() = default;
  ~CStandardShader() override = default;
  // No parameters of its own.
  static const S_SHADER_PARAM_DESC* GetOwnParamDesc() { return nullptr; }
};

// --- making shaders ----------------------------------------------------------------------

// What the creator needs of a shader class T (defaults for classes that declare none):
//   static const S_SHADER_PARAM_DESC* T::GetOwnParamDesc()   own parameters or null
//   static constexpr bool T::kCreateProgramsPerPass          programs made per pass later
template <class T, class = void>
struct ShaderClassCreatesPerPass {
  static constexpr bool value = false;
};
template <class T>
struct ShaderClassCreatesPerPass<T, std::void_t<decltype(T::kCreateProgramsPerPass)>> {
  static constexpr bool value = T::kCreateProgramsPerPass;
};

// Sizes of the pieces of a shader's block, in layout order.
struct S_SHADER_BLOCK_LAYOUT {
  size_t cbObject;        // the shader object (decorated or plain), rounded up to 16
  size_t cbAccessories;   // measured accessory objects
  size_t cbParamBlock;    // own parameter block, 0 without parameters
  size_t cbProgramSlots;  // vertex and pixel slot arrays, rounded up to 16
  size_t cbKey6;          // both key-6 buffers, rounded up to 16
  size_t Total() const { return cbObject + cbAccessories + cbParamBlock + cbProgramSlots + cbKey6; }
};

namespace shader_detail {

using ConstructFn = CShader* (*)(void* pMemory);
using ConstructDecoratedFn = CShader* (*)(void* pMemory, CShaderFile* pLibrary, const S_SHADER_PARAM_DESC* pOwn,
                                          const S_SHADER_PARAM_DESC** ppCombined);

// The steps shared by every shader class; the two construct functions place T or the
// decorated T in the block.
CShader* CreateShader(CDX9GraphicsDevice* pDevice, IInputStream* pStream, CShaderParamBlock* pShared,
                      const S_SHADER_PARAM_DESC* pOwnDesc, size_t cbObject, size_t cbDecorated,
                      ConstructFn pfnConstruct, ConstructDecoratedFn pfnConstructDecorated, bool bCreateAll);

}  // namespace shader_detail

template <class T>
class CShaderDecorator;

// Makes a T from the library in the stream (decorated when the library lists
// accessories that have creators). pShared: an optional shared block. Null when the
// library cannot be read or used, memory runs out or set-up fails.
template <class T>
T* CreateShader(CDX9GraphicsDevice* pDevice, IInputStream* pStream, CShaderParamBlock* pShared = nullptr);

// Reads the library's tag against "LHSZ0110" and builds a decorated-or-plain standard shader.
CStandardShader* LoadStandardShader(CDX9GraphicsDevice* pDevice, IInputStream* pStream);

}  // namespace zeb2

#include "engine/shader/shader_decorator.h"

namespace zeb2 {

template <class T>
T* CreateShader(CDX9GraphicsDevice* pDevice, IInputStream* pStream, CShaderParamBlock* pShared) {
  static_assert(std::is_base_of_v<CShader, T>);
  auto construct = [](void* pMemory) -> CShader* { return new (pMemory) T(); };
  auto constructDecorated = [](void* pMemory, CShaderFile* pLibrary, const S_SHADER_PARAM_DESC* pOwn,
                               const S_SHADER_PARAM_DESC** ppCombined) -> CShader* {
    auto* pShader = new (pMemory) CShaderDecorator<T>();
    if (!pShader->CreateAccessories(pLibrary, pOwn, ppCombined)) {
      // Nothing was set up yet: only the object's own destructor runs.
      pShader->~CShaderDecorator<T>();
      return nullptr;
    }
    return pShader;
  };
  CShader* pShader = shader_detail::CreateShader(
      pDevice, pStream, pShared, T::GetOwnParamDesc(), sizeof(T), sizeof(CShaderDecorator<T>), construct,
      constructDecorated, !ShaderClassCreatesPerPass<T>::value);
  return static_cast<T*>(pShader);
}

}  // namespace zeb2
