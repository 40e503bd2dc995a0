// Expression streams written by the tools' expression writer, one per family's corner
// of the opcode tables: the seeds of the effect_expression target and the fixtures whose
// truncations and single-word changes the validator's tests walk. Each is a small piece
// of effect data with its stream at offset 0 (inline constants after it).
//
// The context they are written for: 512 bytes of floats, with a Ptr32 at 0 to a 240-byte
// object (a link frame), a full pointer at 8 to a 400-byte object (an emitter record),
// and self-relative fields at 16 and 20 that lead into the data (CExpressionBlocks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/expression/effect_expression_ops.h"
#include "engine/system/heap_poison.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/engine/effect/effect_expression_writer.h"

namespace fuzz {

struct SExpressionStream {
  const char* pszName;
  zeb2::EEffectExpressionFamily eFamily;
  std::vector<uint8_t> bytes;
};

// A copy of the context block and the effect data in one allocation: separate heap
// blocks may lie further apart than a self-relative field's 32 bits reach (they do under
// AddressSanitizer), and the fields at 16 and 20 must lead to the data's start and its
// middle word. The data end the allocation and the gap before them is poisoned, so the
// sanitizer still catches a read past either end of the data or past the context.
class CExpressionBlocks {
 public:
  static constexpr size_t kGap = 64;

  CExpressionBlocks(const void* pContext, uint32_t dwContextSize, const uint8_t* pData, size_t nWords)
      : m_nDataAt(AlignUp(dwContextSize) + kGap),
        m_dwContextSize(dwContextSize),
        m_nWords(nWords),
        m_pBlock(new uint32_t[(m_nDataAt + 4 * nWords) / 4]) {
    std::memcpy(Context(), pContext, dwContextSize);
    if (nWords != 0) std::memcpy(Words(), pData, 4 * nWords);
    for (const auto& [nField, nTarget] : {std::pair<size_t, size_t>{16, 0}, {20, 4 * (nWords / 2)}}) {
      if (nField + 4 > dwContextSize) continue;
      const auto nValue = static_cast<int32_t>(m_nDataAt + nTarget - nField);
      std::memcpy(Context() + nField, &nValue, 4);
    }
    zeb2::heap_poison::Poison(Context() + dwContextSize, m_nDataAt - dwContextSize);
  }
  ~CExpressionBlocks() { zeb2::heap_poison::Unpoison(Context() + m_dwContextSize, m_nDataAt - m_dwContextSize); }
  CExpressionBlocks(const CExpressionBlocks&) = delete;
  CExpressionBlocks& operator=(const CExpressionBlocks&) = delete;

  uint8_t* Context() { return reinterpret_cast<uint8_t*>(m_pBlock.get()); }
  uint32_t* Words() { return m_pBlock.get() + m_nDataAt / 4; }
  const uint8_t* Begin() { return reinterpret_cast<const uint8_t*>(Words()); }
  const uint8_t* End() { return Begin() + 4 * m_nWords; }
  // The context over the copy, naming the data.
  zeb2::S_EFFECT_EXPRESSION_CONTEXT Evaluation(const zeb2::S_EFFECT_CONTEXT_LAYOUT* pLayout) {
    return {Context(), m_dwContextSize, pLayout, Begin(), End()};
  }

 private:
  static size_t AlignUp(size_t n) { return (n + 15) & ~size_t{15}; }

  size_t m_nDataAt;
  uint32_t m_dwContextSize;
  size_t m_nWords;
  std::unique_ptr<uint32_t[]> m_pBlock;
};

namespace expression_seed_detail {

using W = tools::CEffectExpressionWriter;
using namespace zeb2;

inline void Rows(W& w, const std::array<float, 16>& m) {
  w.Op(kEffectMatrixRows);
  for (int r = 0; r < 4; ++r) w.VectorValue(m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
}

// [n] [L] block of n immediate-threshold cases and a default, each written by case(i)
// (i = n for the default).
template <typename F>
void SwitchBlock(W& w, uint32_t n, bool bEvaluated, F writeCase) {
  w.Word(n);
  const size_t nBlock = w.BeginBlock();
  for (uint32_t i = 0; i < n; ++i) {
    if (bEvaluated) {
      w.Op(kEffectScalarAddImmediate).ContextFloat(4 * i).Float(0.5f);
    } else {
      w.Float(float(i + 1));
    }
    const size_t nCase = w.BeginBlock();
    writeCase(i);
    w.EndBlock(nCase);
  }
  writeCase(n);
  w.EndBlock(nBlock);
}

}  // namespace expression_seed_detail

inline std::vector<SExpressionStream> EffectExpressionStreams() {
  using namespace expression_seed_detail;
  std::vector<SExpressionStream> streams;
  auto add = [&](const char* pszName, EEffectExpressionFamily eFamily, auto write) {
    std::vector<uint8_t> bytes;
    W w(&bytes);
    write(w);
    streams.push_back({pszName, eFamily, std::move(bytes)});
  };
  const auto S = EEffectExpressionFamily::Scalar;
  const auto V = EEffectExpressionFamily::Vector;
  const auto M = EEffectExpressionFamily::Matrix;

  add("scalar_arithmetic", S, [](W& w) {
    w.Op(kEffectScalarSum).Word(5);
    w.Op(kEffectScalarAdd).Immediate(1.5f).ContextFloat(8);
    w.Op(kEffectScalarMultiplyImmediate).Op(kEffectScalarNegate).ContextFloat(40).Float(2.0f);
    w.Op(kEffectScalarDivide).Immediate(3.0f).ContextFloat(44);
    w.Op(kEffectScalarSquare).Op(kEffectScalarSubtract).ContextFloat(12).Immediate(0.25f);
    w.Op(kEffectScalarProduct).Word(3).Op(kEffectScalarCube).Immediate(1.1f).Op(kEffectScalarAddImmediate);
    w.Immediate(2.0f).Float(1.0f).Op(kEffectScalarMultiply).ContextFloat(48).ContextFloat(52);
  });
  add("scalar_switches", S, [](W& w) {
    w.Op(kEffectScalarAdd).Op(kEffectScalarSwitch).ContextFloat(60);
    SwitchBlock(w, 2, false, [&](uint32_t i) { w.Immediate(10.0f * float(i)); });
    w.Op(kEffectScalarAdd).Op(kEffectScalarSwitchEvaluated).ContextFloat(64);
    SwitchBlock(w, 3, true, [&](uint32_t i) { w.Op(kEffectScalarMultiplyImmediate).ContextFloat(4 * i).Float(2.0f); });
    w.Op(kEffectScalarIfNotNegative).ContextFloat(68);
    const size_t nBlock = w.BeginBlock();
    w.Op(kEffectScalarSqrt).ContextFloat(72);
    w.EndBlock(nBlock);
  });
  add("scalar_tables", S, [](W& w) {
    const std::pair<float, float> points[] = {{0.0f, 1.0f}, {0.5f, 4.0f}, {1.0f, 2.0f}};
    const tools::SEffectCubicSegment segments[] = {{1.0f, 0.0f, 1.0f, 0.5f, 0.0f}, {3.0f, 1.5f, 0.0f, -0.25f, 0.1f}};
    w.Op(kEffectScalarAdd).Op(kEffectScalarLinearTable).ContextFloat(24).LinearTable(points);
    w.Op(kEffectScalarCubicTable).ContextFloat(28).CubicTable(0.0f, segments, 2.0f);
  });
  add("scalar_temporary_blocks", S, [](W& w) {
    w.Op(kEffectScalarLet).ContextFloat(32).Op(kEffectScalarLetMany).Word(3).ContextFloat(0).Immediate(2.0f);
    w.ContextFloat(36).Op(kEffectScalarContextRatio3).Word(0).Word(4).Word(8);
  });
  add("scalar_noise_and_harmonics", S, [](W& w) {
    w.Op(kEffectScalarSum).Word(4);
    w.Op(kEffectScalarNoise).ContextFloat(24).Float(3.0f).Word(4);
    w.Op(kEffectScalarSignedNoise).ContextFloat(28).Float(0.5f).Word(2);
    w.Op(kEffectScalarHarmonic).ContextFloat(32).Float(2.0f).Word(3).Float(1.0f).Float(0.5f);
    w.Op(kEffectScalarRandom).Float(1.0f).Float(0.5f);
  });
  add("scalar_redirects", S, [](W& w) {
    w.Op(kEffectScalarAdd).Op(kEffectScalarSelfRedirect).Word(16).ContextFloat(0);
    w.Op(kEffectScalarAdd).Op(kEffectScalarRedirect).Word(0).ContextFloat(236);
    w.Op(kEffectScalarRedirect).Word(8).Op(kEffectScalarContextRatio5).Word(0).Word(4).Word(396).Word(8).Word(12);
  });
  add("scalar_of_vectors", S, [](W& w) {
    w.Op(kEffectScalarStore).Word(2).VectorValue(1, 2, 3, 1);
    w.Op(kEffectScalarSum).Word(5);
    w.Op(kEffectScalarLength).Op(kEffectVectorContext).Word(48);
    w.Op(kEffectScalarLengthSquared).Op(kEffectVectorRegisterV0 + 2);
    w.Op(kEffectScalarDot).Op(kEffectVectorContext).Word(64).Op(kEffectVectorRegisterV0 + 2);
    w.Op(kEffectScalarDistance).VectorValue(1, 0, 0, 0).Op(kEffectVectorContext).Word(80);
    w.Op(kEffectScalarDistanceSquared).Op(kEffectVectorRowM0 + 3).Op(kEffectVectorRowM1);
  });
  add("scalar_functions", S, [](W& w) {
    w.Op(kEffectScalarSum).Word(8);
    w.Op(kEffectScalarWrap).ContextFloat(40).ContextFloat(44);
    w.Op(kEffectScalarWrapImmediate).ContextFloat(48).Float(6.2831855f);
    w.Op(kEffectScalarPolynomial).Word(3).ContextFloat(52).Float(1.0f).Float(-1.0f).Float(0.5f);
    w.Op(kEffectScalarSin).Op(kEffectScalarCos).Op(kEffectScalarTan).ContextFloat(56);
    w.Op(kEffectScalarExp).Op(kEffectScalarLog).ContextFloat(60);
    w.Op(kEffectScalarMax).ContextFloat(64).Op(kEffectScalarMaxImmediate).ContextFloat(68).Float(0.0f);
    w.Op(kEffectScalarMin).ContextFloat(72).Op(kEffectScalarMinImmediate).ContextFloat(76).Float(1.0f);
    w.Op(kEffectScalarContextRatio7).Word(0).Word(4).Word(8).Word(12).Word(16).Word(20).Word(24);
  });
  // Vector opcode 17 with angle pair 1: the rotation stream of the benchmark.
  add("vector_rotation", V, [](W& w) {
    w.Op(kEffectVectorRotate).Op(kEffectVectorContext).Word(32).VectorValue(0, 1, 0, 0);
    w.Word(kEffectAnglePairAngle).Op(kEffectScalarMultiplyImmediate).ContextFloat(24).Float(0.5f);
  });
  add("vector_constants", V, [](W& w) {
    w.Op(kEffectVectorAdd);
    const size_t nLink = w.VectorConstant();
    w.Op(kEffectVectorContext).Word(64);
    const size_t nAt = w.Constant(std::array<float, 4>{1, 2, 3, 1});
    w.PointLink(nLink, nAt);
  });
  add("vector_arithmetic", V, [](W& w) {
    w.Op(kEffectVectorWeightedSum).Word(3);
    w.Op(kEffectVectorNormalise).Op(kEffectVectorContext).Word(32).Float(1.0f);
    w.Op(kEffectVectorCross).VectorValue(1, 0, 0, 0).Op(kEffectVectorContext).Word(48).Float(0.5f);
    w.Op(kEffectVectorTransform).Op(kEffectVectorContext).Word(64);
    Rows(w, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1});
    w.Float(0.25f);
  });
  add("vector_projections", V, [](W& w) {
    w.Op(kEffectVectorScaledSum).Word(4);
    w.Op(kEffectVectorProject).Op(kEffectVectorContext).Word(32).VectorValue(0, 1, 0, 0).ContextFloat(0);
    w.Op(kEffectVectorProjectLine).Op(kEffectVectorContext).Word(32).VectorValue(1, 0, 0, 0).VectorValue(0, 2, 0, 1);
    w.Immediate(1.0f);
    w.Op(kEffectVectorReject).Op(kEffectVectorContext).Word(48).VectorValue(0, 0, 1, 0).Immediate(1.0f);
    w.Op(kEffectVectorProjectPlane).Op(kEffectVectorScale).Op(kEffectVectorContext).Word(48).ContextFloat(4);
    w.VectorValue(0, 1, 0, 0).Op(kEffectVectorMultiply).Op(kEffectVectorSubtract).VectorValue(1, 1, 1, 1);
    w.Op(kEffectVectorScaleImmediate).Op(kEffectVectorContext).Word(80).Float(2.0f).VectorValue(0.5f, 0.5f, 0.5f, 0);
    w.Immediate(1.0f);
  });
  add("vector_coordinates", V, [](W& w) {
    w.Op(kEffectVectorAdd).Op(kEffectVectorRotateAbout).Op(kEffectVectorContext).Word(32).VectorValue(0, 0, 1, 0);
    w.Op(kEffectVectorContext).Word(48).Word(kEffectAnglePairBetween).VectorValue(1, 0, 0, 0);
    w.Op(kEffectVectorContext).Word(64);
    w.Op(kEffectVectorAdd).Op(kEffectVectorSpherical).AnglePairImmediate(0.0f, 1.0f);
    w.Word(kEffectAnglePairUnitBetween).VectorValue(0, 1, 0, 0).Op(kEffectVectorContext).Word(80);
    w.ContextFloat(0).Float(1.0f);
    w.Op(kEffectVectorCylindrical).Word(kEffectAnglePairAngle).ContextFloat(4).ContextFloat(8).ContextFloat(12);
    w.Float(0.0f);
  });
  add("vector_switches_and_registers", V, [](W& w) {
    w.Op(kEffectVectorStore).Word(4);
    Rows(w, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1});
    w.Op(kEffectVectorAdd).Op(kEffectVectorSwitch).ContextFloat(20);
    SwitchBlock(w, 2, false, [&](uint32_t i) { w.Op(kEffectVectorRowM0 + i); });
    w.Op(kEffectVectorAdd).Op(kEffectVectorSwitchEvaluated).ContextFloat(24);
    SwitchBlock(w, 1, true, [&](uint32_t i) { w.Op(kEffectVectorRegisterV0 + i); });
    w.Op(kEffectVectorAdd).Op(kEffectVectorSelfRedirect).Word(20).Op(kEffectVectorCopy).Op(kEffectVectorContext);
    w.Word(4);
    w.Op(kEffectVectorAdd).Op(kEffectVectorRedirect).Word(8).Op(kEffectVectorContext).Word(384);
    w.Op(kEffectVectorShapeSample).Word(kEffectReferenceRedirect).Word(0).Word(kEffectReferenceField).Word(16);
  });
  // Shape samples of what references find: the stream itself read as a box (the index
  // word 1 at byte 16 is its kind, the offset word 12 its table word), a shell sector in
  // the frame and one in the context (their zero floats read as kind 0), and the box
  // recorded after the stream. The sampler must leave every word as it was checked.
  add("vector_shape_samples", V, [](W& w) {
    w.Op(kEffectVectorAdd).Op(kEffectVectorShapeSample).Word(kEffectReferenceSelfRedirect).Word(16);
    w.Word(kEffectReferenceField).Word(12);
    w.Op(kEffectVectorAdd).Op(kEffectVectorShapeSample).Word(kEffectReferenceRedirect).Word(0);
    w.Word(kEffectReferenceField).Word(92);
    w.Op(kEffectVectorAdd).Op(kEffectVectorShapeSample).Word(kEffectReferenceField).Word(44);
    constexpr uint32_t kBoxAt = 84;  // the 21 words above and below
    w.Op(kEffectVectorShapeSample).Word(kEffectReferenceSelfRedirect).Word(16).Word(kEffectReferenceField).Word(kBoxAt);
    w.Word(92).Word(1).Word(0).Word(0);
    for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 4.0f, 5.0f, 6.0f, 1.0f}) w.Float(f);
    w.Float(1.0f).Float(2.0f).Float(3.0f);
  });
  add("matrix_products", M, [](W& w) {
    w.Op(kEffectMatrixProduct).Op(kEffectMatrixRotate).Op(kEffectMatrixIdentity).VectorValue(0, 0, 1, 0);
    w.Word(kEffectAnglePairAngle).ContextFloat(0);
    w.Op(kEffectMatrixTranslate).Op(kEffectMatrixScaling).Op(kEffectVectorContext).Word(32);
    w.Op(kEffectVectorContext).Word(48);
  });
  add("matrix_changes", M, [](W& w) {
    w.Op(kEffectMatrixInverse).Op(kEffectMatrixTranspose).Op(kEffectMatrixScaleColumns);
    w.Op(kEffectMatrixRotation).VectorValue(1, 1, 0, 0).Word(kEffectAnglePairUnitBetween);
    w.Op(kEffectVectorContext).Word(32).Op(kEffectVectorContext).Word(48);
    w.VectorValue(2, 2, 2, 1);
  });
  add("matrix_constants_and_references", M, [](W& w) {
    w.Op(kEffectMatrixStore).Word(5).Op(kEffectMatrixCopy);
    const size_t nLink = w.MatrixConstant();
    w.Op(kEffectMatrixProduct).Op(kEffectMatrixRegisterM1).Op(kEffectMatrixProduct);
    w.Op(kEffectMatrixReference + kEffectReferenceStored).Word(0);
    w.Op(kEffectMatrixProduct).Op(kEffectMatrixReference + kEffectReferenceField).Word(64);
    w.Op(kEffectMatrixProduct).Op(kEffectMatrixReference + kEffectReferenceSelfRedirect).Word(16);
    w.Word(kEffectReferenceField).Word(0);
    w.Op(kEffectMatrixReference + kEffectReferenceRedirect).Word(8).Word(kEffectReferenceStored).Word(0);
    const size_t nAt = w.Constant(std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    w.PointLink(nLink, nAt);
  });
  add("matrix_switches_and_redirects", M, [](W& w) {
    w.Op(kEffectMatrixProduct).Op(kEffectMatrixSwitch).ContextFloat(12);
    SwitchBlock(w, 1, false, [&](uint32_t i) { w.Op(i ? kEffectMatrixRegisterM0 : kEffectMatrixIdentity); });
    w.Op(kEffectMatrixProduct).Op(kEffectMatrixSwitchEvaluated).ContextFloat(16);
    SwitchBlock(w, 2, true, [&](uint32_t i) { w.Op(kEffectMatrixContext).Word(64 * i); });
    w.Op(kEffectMatrixProduct).Op(kEffectMatrixSelfRedirect).Word(20).Op(kEffectMatrixContext).Word(0);
    w.Op(kEffectMatrixRedirect).Word(0).Op(kEffectMatrixCopy).Op(kEffectMatrixContext).Word(144);
  });
  return streams;
}

// The target's inputs: every stream above, and the damage the validator must meet.
inline std::vector<FuzzInput> EffectExpressionSeeds() {
  using namespace zeb2;
  std::vector<FuzzInput> seeds;
  for (SExpressionStream& s : EffectExpressionStreams()) seeds.push_back({s.pszName, std::move(s.bytes)});
  auto words = [](std::initializer_list<uint32_t> list) {
    std::vector<uint8_t> bytes;
    tools::CEffectExpressionWriter w(&bytes);
    for (uint32_t dw : list) w.Word(dw);
    return bytes;
  };
  constexpr uint32_t kOne = 0x3F800000u;
  // A linear table of one segment written with only n = 1 pairs after its count (the
  // layout without the point that closes the segment): the walk runs off the data.
  seeds.push_back({"linear_table_of_n_pairs", words({kEffectScalarLinearTable, 0, kOne, 1, 0, 0})});
  // The same table with its second point; a cubic table of no segments; a harmonic
  // series of no terms.
  seeds.push_back({"linear_table_of_n_plus_1_points", words({kEffectScalarLinearTable, 0, kOne, 1, 0, 0, kOne, kOne})});
  seeds.push_back({"cubic_table_of_no_segments", words({kEffectScalarCubicTable, 0, kOne, 0, 0, kOne})});
  seeds.push_back({"harmonic_of_no_terms", words({kEffectScalarHarmonic, 0, kOne, kOne, 0, kOne, kOne})});
  // Wraps that once looped: a far value by a tiny modulus, a modulus of 0.
  seeds.push_back({"wrap_far_by_tiny", words({kEffectScalarWrapImmediate, 0, 0x7149F2CAu, 0x0DA24260u})});
  seeds.push_back({"wrap_by_zero", words({kEffectScalarWrap, 0, kOne, 0, 0})});
  // Nine operands for opcode 6; a block length one word short; a link before the data.
  seeds.push_back({"let_many_nine", words({kEffectScalarLetMany, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0})});
  seeds.push_back({"block_length_short", words({kEffectScalarIfNotNegative, 0, 0, 1, 0, 0})});
  seeds.push_back({"vector_link_before_data", words({kEffectVectorConstant, 0xFFFFFFF0u})});
  return seeds;
}

}  // namespace fuzz
