// The hub's effect files: four pairs of archive files, an index and a data file each.
// The index is an entry count, a word nothing reads, then (offset, size) of each item
// in the data file. The fixed-table pair ("efffix") holds the stage effect table, the
// type table and the stage tint table as its items 0, 1 and 2.
//
// Both readers here check everything before anything is used: the index's count, every
// item inside its data file, the tables' sizes; afterwards the hub reads through them
// without checks.
#pragma once

#include <cstdint>

namespace Effect {

// Archive file identifiers.
inline constexpr uint32_t kEffectTextureIndexFileId = 22;      // "effect/effg1tidx.bin"
inline constexpr uint32_t kEffectTextureDataFileId = 23;       // "effect/effg1t.bin"
inline constexpr uint32_t kEffectFixIndexFileId = 24;          // "effect/efffixidx.bin"
inline constexpr uint32_t kEffectFixDataFileId = 25;           // "effect/efffix.bin"
inline constexpr uint32_t kEffectDefinitionIndexFileId = 26;   // "effect/effg1eidx.bin"
inline constexpr uint32_t kEffectDefinitionDataFileId = 27;    // "effect/effg1e.bin"
inline constexpr uint32_t kEffectShader30DataFileId = 1566;    // "effect/effg1s_3_0.bin"
inline constexpr uint32_t kEffectShader30IndexFileId = 1567;   // "effect/effg1s_3_0idx.bin"
inline constexpr uint32_t kEffectShader20DataFileId = 1568;    // "effect/effg1s_2_0.bin"
inline constexpr uint32_t kEffectShader20IndexFileId = 1569;   // "effect/effg1s_2_0idx.bin"

inline constexpr uint32_t kEffectTypeCount = 291;
inline constexpr uint32_t kEffectTextureSetCount = 2;
inline constexpr uint32_t kEffectShaderCount = 13;
inline constexpr uint32_t kStageEffectEntryCount = 64;
inline constexpr uint32_t kEffectStageCount = 23;
// The fixed tables' items and their smallest sizes.
inline constexpr uint32_t kEffectFixItemCount = 3;
inline constexpr uint32_t kStageEffectTableSize = kStageEffectEntryCount * 8;
inline constexpr uint32_t kEffectTypeTableSize = kEffectTypeCount * 8;
inline constexpr uint32_t kStageTintTableSize = kEffectStageCount * 4;
// The stage effect table's "none" for a type and for a sound number.
inline constexpr uint32_t kStageEffectNone = 255;
// Sound numbers give sound-effect ids from 260 on, below 1342.
inline constexpr uint32_t kStageEffectSoundBase = 260;
inline constexpr uint32_t kStageEffectSoundIdLimit = 1342;
// A handle keeps an instance index in 16 bits, 0xFFFF meaning none.
inline constexpr uint32_t kEffectMaxInstanceCount = 0xFFFE;

struct S_EFFECT_PACK_ITEM {
  uint32_t dwOffset;
  uint32_t dwSize;
};

// A checked index over a data file of dwDataSize bytes.
class CEffectPackIndex {
 public:
  // False (and the index empty) for an index shorter than its header or its items, a
  // count other than dwExactCount (when not 0) or below dwMinCount, or an item that
  // does not lie inside the data file.
  bool Parse(const uint8_t* pIndex, uint32_t dwIndexSize, uint32_t dwDataSize, uint32_t dwExactCount,
             uint32_t dwMinCount = 0);
  uint32_t GetCount() const { return m_dwCount; }
  // Item k (below the count).
  S_EFFECT_PACK_ITEM GetItem(uint32_t k) const;

 private:
  const uint8_t* m_pIndex = nullptr;
  uint32_t m_dwCount = 0;
};

// The three fixed tables inside the efffix data, read through their checked offsets.
class CEffectFixTables {
 public:
  // False (and the tables empty) unless the index parses with at least three items,
  // items 0 to 2 hold their tables, and no type has more than kEffectMaxInstanceCount
  // instances.
  bool Parse(const uint8_t* pIndex, uint32_t dwIndexSize, const uint8_t* pData, uint32_t dwDataSize);
  void Clear() { *this = CEffectFixTables(); }
  bool IsValid() const { return m_pData != nullptr; }

  // Stage effect entry i (below 64): its effect type, kStageEffectNone for 255 or any
  // value above 290; its sound number, kStageEffectNone for 255 or a number whose
  // sound id would not be below 1342.
  uint32_t GetStageEffectType(uint32_t i) const;
  uint32_t GetStageEffectSound(uint32_t i) const;
  // Type t (below 291): its instance count and option bits; 0 without tables.
  uint32_t GetInstanceCount(uint32_t t) const;
  uint32_t GetTypeOptions(uint32_t t) const;
  // The stage's packed tint (blue in the lowest byte, then green, red, alpha); white
  // for a stage of 23 or more or without tables.
  uint32_t GetStageTint(uint32_t dwStage) const;

 private:
  uint32_t Word(uint32_t dwOffset) const;

  const uint8_t* m_pData = nullptr;
  uint32_t m_dwStageEffects = 0;  // offsets of the three tables in the data
  uint32_t m_dwTypes = 0;
  uint32_t m_dwTints = 0;
};

}  // namespace Effect
