// Ties a scene's layers to the game's shaders. The first 37 layers of the scene are
// named after the 37 shader kinds, so that model files resolve their mesh-group layer
// names to those indices; up to 64 (kind, shader) slots bind a shader to the layer of
// its kind.
//
// The table owns one reference to each distinct shader in its slots (the one its maker
// handed over); the same shader may fill several slots and is released once.
#pragma once

#include <cstdint>

namespace zeb2 {

class CScene;
class CShader;

class CMaterialShaderTable {
 public:
  static constexpr uint32_t kSlotCount = 64;
  // Shader kinds 0..36; kKindNone marks an empty slot.
  static constexpr uint32_t kKindCount = 37;
  static constexpr uint32_t kKindNone = 37;

  // The layer name of each kind. Repeated names give repeated hashes, so a model's
  // layer name resolves to the first kind with that name.
  static const char* const kLayerNames[kKindCount];

  // No owner, no slots, every kind none.
  CMaterialShaderTable();
  CMaterialShaderTable(const CMaterialShaderTable&) = delete;
  CMaterialShaderTable& operator=(const CMaterialShaderTable&) = delete;

  // Starts over with pScene as owner (forgetting any slots) and names layers 0 to 36 of
  // the scene after the kinds.
  void Init(CScene* pScene);
  // Puts a shader of a kind into the next free slot, taking over the caller's reference.
  // Returns the slot, or kSlotCount when the table is full (the reference stays the
  // caller's).
  uint32_t AddShader(uint32_t dwKind, CShader* pShader);
  // Binds the slot's shader into the owner scene under the slot's kind. Nothing
  // without an owner, for a slot outside the table or for a slot of no kind.
  void Bind(uint32_t dwSlot);
  // Clears the shaders of layers 0 to 36 of the owner and forgets it; then releases each
  // distinct shader of the slots once and empties the table.
  void Release();

  CScene* GetOwner() const { return m_pOwner; }
  uint32_t GetCount() const { return m_dwCount; }
  uint32_t GetKind(uint32_t dwSlot) const { return dwSlot < kSlotCount ? m_adwKind[dwSlot] : kKindNone; }
  CShader* GetShader(uint32_t dwSlot) const { return dwSlot < kSlotCount ? m_apShader[dwSlot] : nullptr; }

 private:
  void Clear();

  CScene* m_pOwner = nullptr;
  uint32_t m_dwCount = 0;
  uint32_t m_adwKind[kSlotCount];
  CShader* m_apShader[kSlotCount];
};

// A word list the stage set-up fills with its coordinator buffers.
struct S_WORD_LIST {
  uint32_t* pWrite;     // next word to write
  uint32_t dwStarted;   // 1 once the list has begun
  uint32_t dwCapacity;  // words of the buffer
};

// Starts a list over a buffer of cbSize bytes: a leading 0 word is written and skipped.
void BeginWordList(S_WORD_LIST* pList, uint32_t cbSize);

}  // namespace zeb2
