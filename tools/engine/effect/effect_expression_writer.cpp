/*
 * Appends words in the order they are called, with most calls returning the writer so that an
 * opcode and its operands can be chained. Calls that leave a word open return its byte offset
 * instead, which ends the chain; the caller keeps that offset and passes it to EndBlock or
 * PointLink. Since the writer itself remembers no open blocks or links, they may be nested and
 * closed in any order that suits the stream.
 */
#include "tools/engine/effect/effect_expression_writer.h"

#include <bit>
#include <stdexcept>

namespace tools {

CEffectExpressionWriter::CEffectExpressionWriter(std::vector<uint8_t>* pOut) : m_Writer(pOut) { m_Writer.AlignTo(4); }

CEffectExpressionWriter& CEffectExpressionWriter::Word(uint32_t dwWord) {
  m_Writer.WriteU32(dwWord);
  return *this;
}

CEffectExpressionWriter& CEffectExpressionWriter::Float(float fValue) {
  m_Writer.WriteF32(fValue);
  return *this;
}

size_t CEffectExpressionWriter::ExpressionBlockHead() {
  m_Writer.WriteZeros(zeb2::kEffectExpressionBlockHeadBytes);
  return Position();
}

size_t CEffectExpressionWriter::BeginBlock() {
  const size_t nAt = Position();
  m_Writer.WriteU32(0);
  return nAt;
}

void CEffectExpressionWriter::EndBlock(size_t nLengthAt) {
  // The length word itself is not counted: with the word at 100 and the next free byte at 116, the
  // length is 3. Inner blocks count in full, their own length words included.
  const size_t nWords = (Position() - nLengthAt - 4) / 4;
  m_Writer.PutU32At(nLengthAt, static_cast<uint32_t>(nWords));
}

// Shares BeginBlock because both need just a zero word and its offset; this one is closed by
// PointLink, not EndBlock.
size_t CEffectExpressionWriter::Link() { return BeginBlock(); }

void CEffectExpressionWriter::PointLink(size_t nLinkAt, size_t nTargetAt) {
  const auto nDelta = static_cast<int64_t>(nTargetAt) - static_cast<int64_t>(nLinkAt);
  // Checked before the cast, which would otherwise silently cut the distance to 32 bits.
  if (nDelta < INT32_MIN || nDelta > INT32_MAX) throw std::out_of_range("effect expression link too far");
  m_Writer.PutI32At(nLinkAt, static_cast<int32_t>(nDelta));
}

size_t CEffectExpressionWriter::Constant(std::span<const float> values) {
  const size_t nAt = Position();
  for (float f : values) m_Writer.WriteF32(f);
  return nAt;
}

CEffectExpressionWriter& CEffectExpressionWriter::Immediate(float fValue) {
  return Op(zeb2::kEffectScalarImmediate).Float(fValue);
}

CEffectExpressionWriter& CEffectExpressionWriter::ContextFloat(uint32_t dwOffset) {
  return Op(zeb2::kEffectScalarContext).Word(dwOffset);
}

CEffectExpressionWriter& CEffectExpressionWriter::VectorValue(float x, float y, float z, float w) {
  // Each Immediate adds its own opcode, but w follows as bare bits without one, so the whole form
  // takes eight words.
  Op(zeb2::kEffectVectorCompose).Immediate(x).Immediate(y).Immediate(z);
  return Word(std::bit_cast<uint32_t>(w));
}

size_t CEffectExpressionWriter::VectorConstant() {
  Op(zeb2::kEffectVectorConstant);
  return Link();
}

size_t CEffectExpressionWriter::MatrixConstant() {
  Op(zeb2::kEffectMatrixConstant);
  return Link();
}

CEffectExpressionWriter& CEffectExpressionWriter::AnglePairImmediate(float fCosine, float fSine) {
  return Word(zeb2::kEffectAnglePairImmediate).Float(fCosine).Float(fSine);
}

CEffectExpressionWriter& CEffectExpressionWriter::LinearTable(std::span<const std::pair<float, float>> points) {
  // Without this check, size() - 1 would wrap around for an empty span. A single point is valid
  // and gives a count of 0 followed by one pair.
  if (points.empty()) throw std::invalid_argument("a linear table needs a point");
  Word(static_cast<uint32_t>(points.size() - 1));
  for (const auto& [fKey, fValue] : points) Float(fKey).Float(fValue);
  return *this;
}

CEffectExpressionWriter& CEffectExpressionWriter::CubicTable(float fFirstKey,
                                                             std::span<const SEffectCubicSegment> segments,
                                                             float fFinal) {
  // Only the first key is stored separately, as each segment carries its end key. Two segments
  // take 13 words: count, first key, ten floats and the final value.
  Word(static_cast<uint32_t>(segments.size())).Float(fFirstKey);
  for (const SEffectCubicSegment& s : segments) Float(s.fEndKey).Float(s.c0).Float(s.c1).Float(s.c2).Float(s.c3);
  return Float(fFinal);
}

}  // namespace tools
