/*
 * Checks the effect packs' index and tables once, then reads values straight out of the loaded
 * buffers. CEffectFixTables::Parse uses a temporary CEffectPackIndex to locate the three tables
 * and keeps only the data pointer and their offsets. Nothing is copied, so the data buffer must
 * outlive the tables object, while the index buffer is needed only during the parse.
 */
#include "effect/core/effect_files.h"

#include "engine/system/byte_reader.h"

namespace Effect {

namespace {
constexpr uint32_t kIndexHeaderSize = 8;
constexpr uint32_t kIndexItemSize = 8;
}  // namespace

bool CEffectPackIndex::Parse(const uint8_t* pIndex, uint32_t dwIndexSize, uint32_t dwDataSize,
                             uint32_t dwExactCount, uint32_t dwMinCount) {
  *this = CEffectPackIndex();
  zeb2::ByteReader reader(pIndex, dwIndexSize);
  const uint32_t dwCount = reader.ReadU32At(0);
  if (!reader.Holds(0, kIndexHeaderSize)) return false;
  if (dwExactCount != 0 && dwCount != dwExactCount) return false;
  if (dwCount < dwMinCount) return false;
  // Dividing the bytes left avoids multiplying a huge count, which could overflow. A 28-byte index
  // has room for (28 - 8) / 8 = 2 items, so a count of 3 fails.
  if ((dwIndexSize - kIndexHeaderSize) / kIndexItemSize < dwCount) return false;
  for (uint32_t k = 0; k < dwCount; ++k) {
    const uint32_t dwOffset = reader.ReadU32At(kIndexHeaderSize + size_t{k} * kIndexItemSize);
    const uint32_t dwSize = reader.ReadU32At(kIndexHeaderSize + size_t{k} * kIndexItemSize + 4);
    // Comparing with the room left after the offset avoids a sum that could wrap. In 100 bytes of
    // data, offset 90 with size 20 fails because 20 > 10, while offset 100 with size 0 passes.
    if (dwOffset > dwDataSize || dwSize > dwDataSize - dwOffset) return false;
  }
  m_pIndex = pIndex;
  m_dwCount = dwCount;
  return true;
}

S_EFFECT_PACK_ITEM CEffectPackIndex::GetItem(uint32_t k) const {
  // There is no bounds check, so k must be below the count of an index that parsed successfully.
  const uint8_t* pItem = m_pIndex + kIndexHeaderSize + size_t{k} * kIndexItemSize;
  return {zeb2::ByteReader::LoadU32(pItem), zeb2::ByteReader::LoadU32(pItem + 4)};
}

bool CEffectFixTables::Parse(const uint8_t* pIndex, uint32_t dwIndexSize, const uint8_t* pData,
                             uint32_t dwDataSize) {
  Clear();
  CEffectPackIndex index;
  // The 0 switches off the exact-count test, so indexes with more than three items also pass.
  if (pData == nullptr || !index.Parse(pIndex, dwIndexSize, dwDataSize, 0, kEffectFixItemCount)) return false;
  const S_EFFECT_PACK_ITEM stages = index.GetItem(0);
  const S_EFFECT_PACK_ITEM types = index.GetItem(1);
  const S_EFFECT_PACK_ITEM tints = index.GetItem(2);
  if (stages.dwSize < kStageEffectTableSize || types.dwSize < kEffectTypeTableSize ||
      tints.dwSize < kStageTintTableSize)
    return false;
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    // Each type entry is 8 bytes, the instance count first and the option bits second.
    if (zeb2::ByteReader::LoadU32(pData + types.dwOffset + t * 8) > kEffectMaxInstanceCount) return false;
  }
  m_pData = pData;
  m_dwStageEffects = stages.dwOffset;
  m_dwTypes = types.dwOffset;
  m_dwTints = tints.dwOffset;
  return true;
}

uint32_t CEffectFixTables::Word(uint32_t dwOffset) const { return zeb2::ByteReader::LoadU32(m_pData + dwOffset); }

uint32_t CEffectFixTables::GetStageEffectType(uint32_t i) const {
  if (m_pData == nullptr || i >= kStageEffectEntryCount) return kStageEffectNone;
  const uint32_t dwType = Word(m_dwStageEffects + i * 8);
  return dwType < kEffectTypeCount ? dwType : kStageEffectNone;
}

uint32_t CEffectFixTables::GetStageEffectSound(uint32_t i) const {
  if (m_pData == nullptr || i >= kStageEffectEntryCount) return kStageEffectNone;
  const uint32_t dwSound = Word(m_dwStageEffects + i * 8 + 4);
  // The limit is 1342 - 260 = 1082, so 1081 is the last number accepted. Subtracting the base from
  // the limit, instead of adding it to the word read, cannot wrap on a huge value.
  if (dwSound == kStageEffectNone || dwSound >= kStageEffectSoundIdLimit - kStageEffectSoundBase)
    return kStageEffectNone;
  return dwSound;
}

uint32_t CEffectFixTables::GetInstanceCount(uint32_t t) const {
  return m_pData != nullptr && t < kEffectTypeCount ? Word(m_dwTypes + t * 8) : 0;
}

uint32_t CEffectFixTables::GetTypeOptions(uint32_t t) const {
  return m_pData != nullptr && t < kEffectTypeCount ? Word(m_dwTypes + t * 8 + 4) : 0;
}

uint32_t CEffectFixTables::GetStageTint(uint32_t dwStage) const {
  if (m_pData == nullptr || dwStage >= kEffectStageCount) return 0xFFFFFFFFu;
  return Word(m_dwTints + dwStage * 4);
}

}  // namespace Effect
