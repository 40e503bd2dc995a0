// Accessories: small plug-ins that a shader library lists to add parameters and
// per-draw work to a shader without a shader class of their own (billboards, texture
// animation). Each kind has a creator registered under its name; a shader made from a
// library that lists accessories becomes a CShaderDecorator<T>: the class T followed
// in the same block by its accessories, with the shader steps that first do T's work
// and then run the same step on every accessory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/shader/shader.h"
#include "engine/shader/shader_param_block.h"

namespace zeb2 {

// One accessory of a shader. Lives inside the shader's block; owns nothing.
class CShaderAccessory {
 public:
  CShaderAccessory() = default;
  CShaderAccessory(const CShaderAccessory&) = delete;
  CShaderAccessory& operator=(const CShaderAccessory&) = delete;

  virtual ~CShaderAccessory() = default;
  // Appends the accessory's own description chunk (kept inside the accessory) to the
  // chain and returns it; an accessory without parameters returns pPrevious.
  virtual const S_SHADER_PARAM_DESC* Initialize(const S_SHADER_PARAM_DESC* pPrevious);
  virtual bool UpdateParameters(CShader* pShader);
  virtual bool Begin(CShader* pShader);
  virtual void End(CShader* pShader);
  virtual void Commit(CShader* pShader);
  // The shader's pass record changed and its stage table was rebuilt.
  virtual void OnPassChanged(CShader* pShader);
  virtual void Notify(uintptr_t a, uintptr_t b, uintptr_t c, CShader* pShader);
  // True when the record's name hash and name equal the given ones.
  virtual bool IsNamed(const char* pszName, uint32_t dwHash) const;

  // Chain operations, called on the head and visiting every accessory along the links.
  void DeleteChain();
  const S_SHADER_PARAM_DESC* ChainInitialize(const S_SHADER_PARAM_DESC* pDesc);
  // Stop at the first accessory that returns false.
  bool ChainUpdateParameters(CShader* pShader);
  bool ChainBegin(CShader* pShader);
  void ChainEnd(CShader* pShader);
  void ChainCommit(CShader* pShader);
  void ChainSlot6(CShader* pShader);
  void ChainNotify(uintptr_t a, uintptr_t b, uintptr_t c, CShader* pShader);
  CShaderAccessory* FindInChain(const char* pszName);

  CShaderAccessory* GetNext() const { return m_pNext; }
  // The accessory's record in the library, and the kind name stored in it.
  const uint8_t* GetRecord() const { return m_pRecord; }
  const char* GetName() const { return m_pszName; }
  uint32_t GetNameHash() const;

  // Filled in by CreateAccessories.
  CShaderAccessory* m_pNext = nullptr;
  const uint8_t* m_pRecord = nullptr;
  const char* m_pszName = nullptr;
};

// Makes the accessories of one kind. Creators form one list ordered by name hash.
class CShaderAccessoryCreator {
 public:
  // Links the creator into the list; pszName must outlive it.
  explicit CShaderAccessoryCreator(const char* pszName);
  CShaderAccessoryCreator(const CShaderAccessoryCreator&) = delete;
  CShaderAccessoryCreator& operator=(const CShaderAccessoryCreator&) = delete;
  // Unlinks the creator (nothing when it is not in the list).
  virtual ~CShaderAccessoryCreator();

  // Parameters the accessory of this record adds to the shader's own block.
  virtual uint32_t GetParamCount(const uint8_t* pRecord, const CShaderFile* pLibrary) const;
  // Bytes of the accessory object for this record.
  virtual uint32_t GetObjectSize(const uint8_t* pRecord, const CShaderFile* pLibrary) const = 0;
  // Builds the accessory in pMemory (GetObjectSize bytes, 16-aligned); null when the
  // record cannot be used.
  virtual CShaderAccessory* Construct(void* pMemory, const uint8_t* pRecord, const CShaderFile* pLibrary) const = 0;

  // The creator for a record: among creators of the record's hash, the first whose
  // name equals the record's name.
  static CShaderAccessoryCreator* Find(const uint8_t* pRecord, const CShaderFile* pLibrary);
  static CShaderAccessoryCreator* GetListHead();

  uint32_t GetNameHash() const { return m_dwNameHash; }
  const char* GetName() const { return m_pszName; }
  CShaderAccessoryCreator* GetNext() const { return m_pNext; }

 private:
  uint32_t m_dwNameHash;
  const char* m_pszName;
  CShaderAccessoryCreator* m_pNext = nullptr;
};

constexpr size_t RoundUpTo16(size_t n) { return (n + 15) & ~size_t{15}; }

// Object bytes and parameter count of the library's accessories (written only on
// success); false when a required kind has no creator.
bool MeasureAccessories(const CShaderFile* pLibrary, uint32_t* pcbObjects, uint32_t* pdwParamCount);
// Builds the accessories in pMemory, linked in record order. False when none was made or
// a Construct failed; the accessories already made are destroyed then. *ppHead (when
// given) receives the head of the chain.
bool CreateAccessories(void* pMemory, const CShaderFile* pLibrary, CShaderAccessory** ppHead = nullptr);

// T followed by its accessories. The accessory area starts at kAccessoryOffset.
template <class T>
class CShaderDecorator final : public T {
 public:
  CShaderDecorator() = default;
  ~CShaderDecorator() override {
    if (m_pAccessories != nullptr) m_pAccessories->DeleteChain();
    m_pAccessories = nullptr;
  }

  // Where the accessories start within the shader's block.
  static constexpr size_t AccessoryOffset() { return RoundUpTo16(sizeof(CShaderDecorator<T>)); }

  // Creates the accessories after the object and combines the descriptions: T's own
  // chunk first, then each accessory's chunk in chain order.
  bool CreateAccessories(CShaderFile* pLibrary, const S_SHADER_PARAM_DESC* pOwn,
                         const S_SHADER_PARAM_DESC** ppCombined) {
    void* pMemory = reinterpret_cast<uint8_t*>(this) + AccessoryOffset();
    CShaderAccessory* pHead = nullptr;
    if (!::zeb2::CreateAccessories(pMemory, pLibrary, &pHead)) return false;
    m_pAccessories = pHead;
    *ppCombined = m_pAccessories->ChainInitialize(pOwn);
    return true;
  }
  CShaderAccessory* GetAccessories() const { return m_pAccessories; }

  // T may have Begin and End of other interfaces (an effect shader's); they stay visible.
  using T::Begin;
  using T::End;
  bool Begin() override {
    if (!T::Begin()) return false;
    return m_pAccessories == nullptr || m_pAccessories->ChainBegin(this);
  }
  void End() override {
    if (m_pAccessories != nullptr) m_pAccessories->ChainEnd(this);
    T::End();
  }
  void CommitChanges() override {
    // The pass record may change here, so accessories see the new stage table.
    this->UpdateTechnique();
    if (m_pAccessories != nullptr) m_pAccessories->ChainCommit(this);
    T::CommitChanges();
  }
  CShaderAccessory* FindAccessory(const char* pszName) override {
    return m_pAccessories != nullptr ? m_pAccessories->FindInChain(pszName) : nullptr;
  }
  void Notify(uintptr_t a, uintptr_t b, uintptr_t c) override {
    T::Notify(a, b, c);
    if (m_pAccessories != nullptr) m_pAccessories->ChainNotify(a, b, c, this);
  }
  bool UpdateParameters() override {
    if (!T::UpdateParameters()) return false;
    return m_pAccessories == nullptr || m_pAccessories->ChainUpdateParameters(this);
  }
  void ApplyPassStages(S_SHADER_STAGE_TABLE* pTable) override {
    T::ApplyPassStages(pTable);
    if (m_pAccessories != nullptr) m_pAccessories->ChainSlot6(this);
  }

 private:
  CShaderAccessory* m_pAccessories = nullptr;
};

}  // namespace zeb2
