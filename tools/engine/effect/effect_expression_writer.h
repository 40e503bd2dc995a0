// Assembler of effect expression streams (engine/effect/expression/): opcode, count and
// raw words, immediates, blocks whose length word is filled in when they close, link
// words patched to the inline constants they point to, expression blocks with their
// three-word head, and the table layouts of scalar opcodes 30 (n + 1 points after the
// count n) and 31. Words are appended to the caller's byte vector, which may already
// hold other effect data; positions are byte offsets in that vector.
//
// Expressions are written in stream order: an opcode, then its operands, nested
// expressions included. The short forms below write whole small expressions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/effect/expression/effect_expression_ops.h"
#include "tools/byte_writer.h"

namespace tools {

// A segment of a cubic table: its end key and c0 + c1 t + c2 t^2 + c3 t^3.
struct SEffectCubicSegment {
  float fEndKey;
  float c0, c1, c2, c3;
};

class CEffectExpressionWriter {
 public:
  // Starts at the end of *pOut, first padded to a whole word.
  explicit CEffectExpressionWriter(std::vector<uint8_t>* pOut);

  // Byte offset of the next word.
  size_t Position() const { return m_Writer.GetSize(); }

  // Single words.
  CEffectExpressionWriter& Op(uint32_t dwOpcode) { return Word(dwOpcode); }
  CEffectExpressionWriter& Word(uint32_t dwWord);
  CEffectExpressionWriter& Float(float fValue);

  // The three words before a stream in an expression block; returns the offset of the
  // stream that follows.
  size_t ExpressionBlockHead();

  // A length word to be filled in: BeginBlock writes it and returns its offset;
  // EndBlock sets it to the number of words written since.
  size_t BeginBlock();
  void EndBlock(size_t nLengthAt);

  // A link word to be pointed later (Link returns its offset), and the pointing: the
  // word gets the target's byte offset minus its own.
  size_t Link();
  void PointLink(size_t nLinkAt, size_t nTargetAt);
  // Floats appended as an inline constant; returns their offset.
  size_t Constant(std::span<const float> values);

  // Short forms of whole expressions.
  CEffectExpressionWriter& Immediate(float fValue);           // scalar 0 [f]
  CEffectExpressionWriter& ContextFloat(uint32_t dwOffset);   // scalar 1 [o]
  // Vector 19 with three immediates and w's bits: (x, y, z, w), written into the buffer.
  CEffectExpressionWriter& VectorValue(float x, float y, float z, float w);
  // Vector 1 with its link, pointed at a constant placed later with PointLink; returns
  // the link word's offset.
  size_t VectorConstant();
  size_t MatrixConstant();
  // Angle pair 0 [c] [s], index word included.
  CEffectExpressionWriter& AnglePairImmediate(float fCosine, float fSine);

  // Scalar 30's count and table: n = points - 1, then every point (at least one).
  CEffectExpressionWriter& LinearTable(std::span<const std::pair<float, float>> points);
  // Scalar 31's count and table: n segments, K0 first and F last.
  CEffectExpressionWriter& CubicTable(float fFirstKey, std::span<const SEffectCubicSegment> segments, float fFinal);

 private:
  ByteWriter m_Writer;
};

}  // namespace tools
