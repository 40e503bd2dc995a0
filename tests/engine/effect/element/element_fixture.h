// Element records written by the tools' element writer, copied into a block of the
// memory reservation (so that Ptr32 slots can name them), used in place as effect data.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/element/effect_write_gate.h"
#include "engine/effect/expression/effect_expression.h"
#include "platform/memory.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"

namespace zeb2::test {

class CElementImage {
 public:
  explicit CElementImage(const std::vector<uint8_t>& bytes)
      : m_nSize((bytes.size() + 3) & ~size_t{3}),
        m_pBlock(static_cast<uint8_t*>(plat::GlobalAlloc(plat::GMEM_FIXED, std::max<size_t>(m_nSize, 16)))),
        m_Classes(EffectImageClassBytes(m_nSize), 0xFF) {
    if (!bytes.empty()) std::memcpy(m_pBlock, bytes.data(), bytes.size());
    m_Gate.pImage = m_pBlock;
    m_Gate.pClasses = m_Classes.data();
    m_Gate.dwSize = static_cast<uint32_t>(m_nSize);
  }
  ~CElementImage() { plat::GlobalFree(m_pBlock); }
  CElementImage(const CElementImage&) = delete;
  CElementImage& operator=(const CElementImage&) = delete;

  uint8_t* At(size_t nByte) { return m_pBlock + nByte; }
  const uint8_t* Begin() const { return m_pBlock; }
  const uint8_t* End() const { return m_pBlock + m_nSize; }
  S_EFFECT_ELEMENT_DATA Data() const { return {Begin(), End()}; }
  // A context over a block, naming this image as the effect data. Element records are
  // not an image whose check classes its bytes: tracks applied with the context may
  // write every byte of it through the fields they follow.
  S_EFFECT_EXPRESSION_CONTEXT Context(const void* pBlock, uint32_t dwSize) const {
    return {pBlock, dwSize, nullptr, Begin(), End(), &m_Gate};
  }
  // The image's classes (all values), for tests that class bytes otherwise.
  uint8_t* Classes() { return m_Classes.data(); }
  float Float(size_t nByte) const { return EffectLoadFloat(m_pBlock, nByte); }
  uint32_t U32(size_t nByte) const { return EffectLoadU32(m_pBlock, nByte); }

 private:
  size_t m_nSize;
  uint8_t* m_pBlock;
  std::vector<uint8_t> m_Classes;
  S_EFFECT_WRITE_GATE m_Gate;
};

// A record of floats that tracks animate and read (float i at byte 4 i).
struct STargetBlock {
  alignas(16) float af[64] = {};
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(af); }
  static constexpr uint32_t Size() { return sizeof(af); }
};

}  // namespace zeb2::test
