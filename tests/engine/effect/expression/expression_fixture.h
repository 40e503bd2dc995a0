// Effect data holding expression streams, written by the tools' expression writer and
// copied into word-aligned storage, with the contexts that evaluate them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/expression/effect_expression_validator.h"
#include "tools/engine/effect/effect_expression_writer.h"

namespace zeb2::test {

using tools::CEffectExpressionWriter;
using ExpressionBuilder = std::function<void(CEffectExpressionWriter&)>;

// The bytes a writer made, as effect data the evaluator reads in place.
class CExpressionImage {
 public:
  explicit CExpressionImage(const std::vector<uint8_t>& bytes) : m_Words((bytes.size() + 3) / 4) {
    if (!bytes.empty()) std::memcpy(m_Words.data(), bytes.data(), bytes.size());
  }
  // One stream at offset 0, written by the builder.
  static CExpressionImage Of(const ExpressionBuilder& build) {
    std::vector<uint8_t> bytes;
    CEffectExpressionWriter writer(&bytes);
    build(writer);
    return CExpressionImage(bytes);
  }

  const uint8_t* Begin() const { return reinterpret_cast<const uint8_t*>(m_Words.data()); }
  const uint8_t* End() const { return Begin() + 4 * m_Words.size(); }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(m_Words.data()); }
  const uint32_t* At(size_t nByte = 0) const { return m_Words.data() + nByte / 4; }
  size_t Size() const { return 4 * m_Words.size(); }
  std::vector<uint32_t>& Words() { return m_Words; }

  // A context over a block, naming this image as the effect data.
  S_EFFECT_EXPRESSION_CONTEXT Context(const void* pBlock = nullptr, uint32_t dwSize = 0,
                                      const S_EFFECT_CONTEXT_LAYOUT* pLayout = nullptr) const {
    return {pBlock, dwSize, pLayout, Begin(), End()};
  }

  bool Validate(EEffectExpressionFamily eFamily, size_t nByte = 0, size_t* pnWords = nullptr) const {
    return ValidateEffectExpression(At(nByte), Begin(), End(), eFamily, pnWords);
  }

 private:
  std::vector<uint32_t> m_Words;
};

// A context block of floats (index i at byte 4 i).
struct SFloatBlock {
  alignas(16) float af[128] = {};
  uint32_t Size() const { return sizeof af; }
};

inline void ExpectFloats(const float* pActual, std::initializer_list<float> expected, float fTolerance = 1e-6f) {
  size_t i = 0;
  for (float f : expected) {
    EXPECT_NEAR(pActual[i], f, fTolerance) << "component " << i;
    ++i;
  }
}

}  // namespace zeb2::test
