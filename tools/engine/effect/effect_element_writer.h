// Writer of the element records that a particle-system image holds (engine/effect/
// element/): shapes with their derived floats, frame animations, parameter tracks of
// every kind, value sources and falloffs. Records are appended to the caller's byte
// vector, which may already hold other effect data, each at a 4-byte boundary; every
// call returns the record's byte offset there, so tests can damage single fields.
//
// Records that hold more than the writer knows (expression streams, nested tracks,
// combinator children) are written in steps: Begin... writes the head, the caller
// appends the rest (with CEffectExpressionWriter or another record), End... sets the
// size word or points the link.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_data_writer.h"

namespace tools {

using EffectRect = std::array<float, 4>;
using EffectEvent = std::pair<float, float>;  // time, value

// A value curve: its kind and P0 to P6 (kinds 0-2 write P0 to P3 only).
struct SEffectCurveSpec {
  uint32_t dwKind = 0;
  std::array<float, 7> afP{};
};

// A falloff: kind 0-4 with radius and width; kind 5's stream is appended by the caller.
struct SEffectFalloffSpec {
  uint32_t dwKind = 0;
  float fRadius = 0.0f;
  float fWidth = 0.0f;
};

class CEffectElementWriter {
 public:
  explicit CEffectElementWriter(std::vector<uint8_t>* pOut);

  size_t Position() const { return m_Writer.GetSize(); }
  ByteWriter& Bytes() { return m_Writer; }

  // A shape of a kind with its inputs (the kind's input count of them); the derived
  // floats are computed here. Table word 0.
  size_t Shape(uint32_t dwKind, std::span<const float> inputs, const EffectMatrix& mLocal = kEffectIdentity);
  // A frame animation; word8 is the rate's bits (kinds 1, 2) or the column count (3).
  size_t FrameAnimation(uint32_t dwKind, uint32_t dwWord8, uint32_t dwCount, std::span<const EffectRect> rects);
  static uint32_t RateWord(float fRate);

  // Tracks. Curve kinds 0-3 and 9-12: the input offset (context), the normaliser and
  // the extra or base offsets (target), the period P (9-12).
  size_t CurveTrack(uint32_t dwKind, int32_t nOutput, int32_t nInput, const SEffectCurveSpec& curve,
                    int32_t nNormaliser = 0, int32_t nExtraOrBase = 0, float fPeriod = 1.0f);
  // Event kinds 5, 14, 15, 16.
  size_t EventTrack(uint32_t dwKind, int32_t nOutput, int32_t nInput, std::span<const EffectEvent> events,
                    int32_t nScale = 0, float fPeriod = 1.0f);
  // Any kind's head with an open size word; for expression kinds the three words of the
  // expression block follow, so the caller appends the stream next; for wrapper kinds
  // the caller appends the nested track.
  size_t BeginTrack(uint32_t dwKind, int32_t nOutput);
  void EndTrack(size_t nTrackAt);
  // Kind 27 (owner slot 0).
  size_t AlphaTrack(int32_t nOutput);

  // Value sources. A combinator of n children, whose links PointChild sets.
  size_t Combinator(uint32_t dwKind, uint32_t dwChildren);
  void PointChild(size_t nCombinatorAt, uint32_t dwChild, size_t nChildAt);
  // The leaves; a falloff of kind 5 is followed by the caller's stream.
  size_t PointSource(const std::array<float, 4>& base, int32_t nContextOffset, const SEffectFalloffSpec& falloff);
  size_t LineSource(uint32_t dwKind, const EffectMatrix& mFrame, int32_t nPointOffset, int32_t nDirectionOffset,
                    const SEffectFalloffSpec& falloff);
  size_t StoredValueSource(const SEffectFalloffSpec& falloff);

 private:
  void Falloff(const SEffectFalloffSpec& falloff);
  void Head(uint32_t dwSize, uint32_t dwKind);

  ByteWriter m_Writer;
};

}  // namespace tools
