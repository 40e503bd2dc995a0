/*
 * Appends effect element records to a byte vector: shapes, frame animations, tracks, combinators
 * and vector sources. The methods that append a record return its byte offset, which callers use
 * to link records or list them in an image. Records of varying length start with a zero size word
 * that is patched once the body is written, so a body must be complete before its record is
 * closed. Links between records are stored relative to the link field itself.
 */
#include "tools/engine/effect/effect_element_writer.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "engine/effect/expression/effect_expression_ops.h"

namespace tools {

namespace {

// Floats stored per shape kind, against the inputs the caller gives in the next table. The
// difference is what Shape derives: kind 0 takes 6 and stores 11, so 5 are computed.
constexpr uint32_t kShapeFloats[11] = {11, 3, 8, 7, 7, 2, 4, 7, 3, 1, 0};
constexpr uint32_t kShapeInputs[11] = {6, 3, 5, 5, 4, 2, 4, 5, 3, 1, 0};

float WriterTan(float f) { return static_cast<float>(std::tan(static_cast<double>(f))); }
float WriterCos(float f) { return static_cast<float>(std::cos(static_cast<double>(f))); }

}  // namespace

CEffectElementWriter::CEffectElementWriter(std::vector<uint8_t>* pOut) : m_Writer(pOut) { m_Writer.AlignTo(4); }

// The 16-byte head shared by shapes, curves, combinators, falloffs and sources. Callers that don't
// yet know the size pass 0 and patch the first word later.
void CEffectElementWriter::Head(uint32_t dwSize, uint32_t dwKind) {
  m_Writer.WriteU32(dwSize);
  m_Writer.WriteU32(dwKind);
  m_Writer.WriteU32(0);
  m_Writer.WriteU32(0);
}

// Checks the kind before indexing the tables and throws std::invalid_argument on a wrong input
// count, before anything is written. Inputs keep their places at the front of p and derived values
// follow them.
size_t CEffectElementWriter::Shape(uint32_t dwKind, std::span<const float> inputs, const EffectMatrix& mLocal) {
  if (dwKind > 10 || inputs.size() != kShapeInputs[dwKind]) throw std::invalid_argument("shape inputs");
  std::array<float, 11> p{};
  for (size_t i = 0; i < inputs.size(); ++i) p[i] = inputs[i];
  const float r0 = p[0], r1 = p[1];
  switch (dwKind) {
    case 0:
      // Derived trigonometric values run in the reverse order of their inputs: p[7] comes from
      // p[5] and p[8] from p[4]. With radii-like inputs r0 = 1 and r1 = 3, p[6] is 27 - 1 = 26.
      // The other cases follow the same pattern with squares or cosines alone.
      p[6] = r1 * r1 * r1 - r0 * r0 * r0, p[7] = WriterCos(p[5]), p[8] = WriterCos(p[4]);
      p[9] = WriterTan(p[3]), p[10] = WriterTan(p[2]);
      break;
    case 2:
      p[5] = r1 * r1 - r0 * r0, p[6] = WriterTan(p[3]), p[7] = WriterTan(p[2]);
      break;
    case 3:
      p[5] = WriterCos(p[4]), p[6] = WriterCos(p[3]);
      break;
    case 4:
      p[4] = r1 * r1 - r0 * r0, p[5] = WriterTan(p[3]), p[6] = WriterTan(p[2]);
      break;
    case 7:
      p[5] = r1 * r1 - r0 * r0, p[6] = WriterCos(p[4]);
      break;
    default:
      break;
  }
  const size_t nAt = Position();
  // 80 is the 16-byte head plus the 64-byte matrix, so kind 0 is 80 + 44 = 124 bytes and kind 10
  // just 80.
  Head(80 + 4 * kShapeFloats[dwKind], dwKind);
  for (float f : mLocal) m_Writer.WriteF32(f);
  for (uint32_t i = 0; i < kShapeFloats[dwKind]; ++i) m_Writer.WriteF32(p[i]);
  return nAt;
}

// Keeps the float's bit pattern instead of converting its value: 1.0f becomes 0x3F800000, not 1.
uint32_t CEffectElementWriter::RateWord(float fRate) { return std::bit_cast<uint32_t>(fRate); }

// Unlike the other records this one starts with its kind and has no size word. dwCount is stored
// as passed, independently of how many rects follow.
size_t CEffectElementWriter::FrameAnimation(uint32_t dwKind, uint32_t dwWord8, uint32_t dwCount,
                                            std::span<const EffectRect> rects) {
  const size_t nAt = Position();
  m_Writer.WriteU32(dwKind);
  m_Writer.WriteU32(0);
  m_Writer.WriteU32(dwWord8);
  m_Writer.WriteU32(dwCount);
  for (const EffectRect& r : rects) {
    for (float f : r) m_Writer.WriteF32(f);
  }
  return nAt;
}

// Opens a track with a zero size word; the caller appends the body and then calls EndTrack with
// the returned offset. The kinds listed below get a zeroed expression block head before that body.
size_t CEffectElementWriter::BeginTrack(uint32_t dwKind, int32_t nOutput) {
  const size_t nAt = Position();
  m_Writer.WriteU32(0);
  m_Writer.WriteU32(dwKind);
  m_Writer.WriteI32(nOutput);
  m_Writer.WriteU32(0);
  switch (dwKind) {
    case 4:
    case 6:
    case 17:
    case 18:
    case 19:
    case 20:
    case 26:
      m_Writer.WriteZeros(zeb2::kEffectExpressionBlockHeadBytes);
      break;
    default:
      break;
  }
  return nAt;
}

void CEffectElementWriter::EndTrack(size_t nTrackAt) {
  m_Writer.PutU32At(nTrackAt, static_cast<uint32_t>(Position() - nTrackAt));
}

size_t CEffectElementWriter::CurveTrack(uint32_t dwKind, int32_t nOutput, int32_t nInput, const SEffectCurveSpec& curve,
                                        int32_t nNormaliser, int32_t nExtraOrBase, float fPeriod) {
  const size_t nAt = BeginTrack(dwKind, nOutput);
  m_Writer.WriteI32(nInput);
  m_Writer.WriteI32(nNormaliser);
  m_Writer.WriteI32(nExtraOrBase);
  m_Writer.WriteF32(dwKind >= 9 ? fPeriod : 0.0f);
  // The curve is a nested record with its own size: 32 bytes with 4 parameters, 44 with 7. Its
  // kind is separate from the track's kind, which decides above whether the period is kept or
  // stored as 0.
  const uint32_t dwParams = curve.dwKind <= 2 ? 4 : 7;
  Head(16 + 4 * dwParams, curve.dwKind);
  for (uint32_t i = 0; i < dwParams; ++i) m_Writer.WriteF32(curve.afP[i]);
  EndTrack(nAt);
  return nAt;
}

size_t CEffectElementWriter::EventTrack(uint32_t dwKind, int32_t nOutput, int32_t nInput,
                                        std::span<const EffectEvent> events, int32_t nScale, float fPeriod) {
  const size_t nAt = BeginTrack(dwKind, nOutput);
  m_Writer.WriteI32(nInput);
  m_Writer.WriteI32(nScale);
  m_Writer.WriteF32(dwKind >= 15 ? fPeriod : 0.0f);
  // Each event adds 8 bytes after four words of track head and four of body, so three events in a
  // track without a block head give a size of 56.
  m_Writer.WriteU32(static_cast<uint32_t>(events.size()));
  for (const auto& [fTime, fValue] : events) {
    m_Writer.WriteF32(fTime);
    m_Writer.WriteF32(fValue);
  }
  EndTrack(nAt);
  return nAt;
}

size_t CEffectElementWriter::AlphaTrack(int32_t nOutput) {
  const size_t nAt = BeginTrack(27, nOutput);
  m_Writer.WriteU32(0);
  EndTrack(nAt);
  return nAt;
}

// The child slots start as zero and are filled by PointChild, so children can be written after
// their combinator. Two children make 28 bytes.
size_t CEffectElementWriter::Combinator(uint32_t dwKind, uint32_t dwChildren) {
  const size_t nAt = Position();
  Head(20 + 4 * dwChildren, dwKind);
  m_Writer.WriteU32(dwChildren);
  m_Writer.WriteZeros(4 * size_t{dwChildren});
  return nAt;
}

void CEffectElementWriter::PointChild(size_t nCombinatorAt, uint32_t dwChild, size_t nChildAt) {
  // Slots begin after the 16-byte head and the count word. For a combinator at 100, child 1 has
  // its slot at 124; a child record at 200 is stored as 76, and one placed earlier gives a
  // negative link.
  const size_t nLinkAt = nCombinatorAt + 20 + 4 * size_t{dwChild};
  m_Writer.PutI32At(nLinkAt, static_cast<int32_t>(static_cast<int64_t>(nChildAt) - static_cast<int64_t>(nLinkAt)));
}

// Nested at the end of each source and counted in that source's size. Kind 5 carries a zeroed
// expression block head in place of the radius and width.
void CEffectElementWriter::Falloff(const SEffectFalloffSpec& falloff) {
  Head(24, falloff.dwKind);
  if (falloff.dwKind == 5) {
    m_Writer.WriteZeros(zeb2::kEffectExpressionBlockHeadBytes);
    return;
  }
  m_Writer.WriteF32(falloff.fRadius);
  m_Writer.WriteF32(falloff.fWidth);
}

size_t CEffectElementWriter::PointSource(const std::array<float, 4>& base, int32_t nContextOffset,
                                         const SEffectFalloffSpec& falloff) {
  const size_t nAt = Position();
  Head(0, 4);
  for (float f : base) m_Writer.WriteF32(f);  // the current centre starts at the base
  for (float f : base) m_Writer.WriteF32(f);
  m_Writer.WriteI32(nContextOffset);
  m_Writer.WriteZeros(12);
  Falloff(falloff);
  m_Writer.PutU32At(nAt, static_cast<uint32_t>(Position() - nAt));
  return nAt;
}

size_t CEffectElementWriter::LineSource(uint32_t dwKind, const EffectMatrix& mFrame, int32_t nPointOffset,
                                        int32_t nDirectionOffset, const SEffectFalloffSpec& falloff) {
  const size_t nAt = Position();
  Head(0, dwKind);
  // The current point and direction start as copies of frame elements 12 to 15 and 4 to 7, ahead
  // of the full frame, so they agree with it from the start.
  for (int i = 12; i < 16; ++i) m_Writer.WriteF32(mFrame[i]);
  for (int i = 4; i < 8; ++i) m_Writer.WriteF32(mFrame[i]);
  for (float f : mFrame) m_Writer.WriteF32(f);
  m_Writer.WriteI32(nPointOffset);
  m_Writer.WriteI32(nDirectionOffset);
  m_Writer.WriteZeros(8);
  Falloff(falloff);
  m_Writer.PutU32At(nAt, static_cast<uint32_t>(Position() - nAt));
  return nAt;
}

size_t CEffectElementWriter::StoredValueSource(const SEffectFalloffSpec& falloff) {
  const size_t nAt = Position();
  Head(0, 7);
  m_Writer.WriteZeros(16);
  Falloff(falloff);
  // The size is patched after Falloff because it covers the nested record: 16 + 16 + 24 = 56 bytes
  // for a falloff with radius and width.
  m_Writer.PutU32At(nAt, static_cast<uint32_t>(Position() - nAt));
  return nAt;
}

}  // namespace tools
