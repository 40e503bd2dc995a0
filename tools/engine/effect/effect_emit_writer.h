// Writer of a hand-laid particle-system image block with spawn links and emitters
// (engine/effect/emit/): the image's 72-byte head (its size word, fade 1.0), then the
// records the caller appends through this writer, the unit writer and the element and
// expression writers, in any order. Links between records are pointed by byte offsets
// in the caller's vector; Finish sets the image's size word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/byte_writer.h"

namespace tools {

constexpr size_t kEffectImageHeadBytes = 72;
constexpr size_t kEffectSpawnLinkRecordBytes = 140;
constexpr size_t kEffectEmitterRecordBytes = 400;

// Spawn-link fields the writer sets; the shapes and expressions are pointed afterwards
// (PointLink, PointExpression) at the field offsets below.
struct SEffectSpawnLinkSpec {
  uint32_t dwFlags = 0;  // orientation mode in bits 0-3, bit 4 inherit velocity
  uint32_t dwTextureBase = 0;
  uint32_t dwTextureRange = 0;
  uint32_t dwRandomBase = 0;
  uint32_t dwRandomRange = 0;
};
constexpr size_t kEffectSpawnLinkWriterUnitAt = 32;
constexpr size_t kEffectSpawnLinkWriterCountAt = 36;
constexpr size_t kEffectSpawnLinkWriterTransformAt = 40;
constexpr size_t kEffectSpawnLinkWriterVelocityShapeAt = 44;
constexpr size_t kEffectSpawnLinkWriterAxisShapeAt = 48;
constexpr size_t kEffectSpawnLinkWriterAngleAt = 52;
constexpr size_t kEffectSpawnLinkWriterOffsetShapeAt = 56;
constexpr size_t kEffectSpawnLinkWriterOffsetScaleAt = 60;
constexpr size_t kEffectSpawnLinkWriterImageAt = 100;

struct SEffectEmitterSpec {
  uint32_t dwFlags = (1u << 4);  // enabled, an amount per step
  float fRate = 0.0f;            // the initial rate
  std::array<float, 10> afInitial{};
  uint32_t dwFrameKind = 0;
  int32_t nLinkA = -1;
  uint32_t dwNodeA = 0;
  int32_t nLinkB = -1;
  uint32_t dwNodeB = 0;
  bool bImage = true;  // the image link set
};
constexpr size_t kEffectEmitterWriterShapeAt = 112;
constexpr size_t kEffectEmitterWriterPristineAt = 116;
constexpr size_t kEffectEmitterWriterLinkTableAt = 120;
constexpr size_t kEffectEmitterWriterTrackTableAt = 128;
constexpr size_t kEffectEmitterWriterImageAt = 132;
constexpr size_t kEffectEmitterWriterFrameAt = 144;

class CEffectEmitWriter {
 public:
  // The image head at the end of *pOut (first padded to a whole word).
  explicit CEffectEmitWriter(std::vector<uint8_t>* pOut);

  size_t ImageAt() const { return m_nImageAt; }
  // A spawn link to the unit at nUnitAt (0: none), its image link set.
  size_t SpawnLink(const SEffectSpawnLinkSpec& spec, size_t nUnitAt);
  // An emitter with its shape, its spawn-link and track tables (written after it) and
  // its link frame (identity matrices).
  size_t Emitter(const SEffectEmitterSpec& spec, size_t nShapeAt, std::span<const size_t> links,
                 std::span<const size_t> tracks);
  // A link word at nFieldAt pointed at nTargetAt; an expression link at the block whose
  // stream starts at nStreamAt.
  void PointLink(size_t nFieldAt, size_t nTargetAt);
  void PointExpression(size_t nFieldAt, size_t nStreamAt) { PointLink(nFieldAt, nStreamAt - 12); }
  // The image's size word: from its start to the end of the vector.
  void Finish();

 private:
  ByteWriter m_Writer;
  size_t m_nImageAt;
};

}  // namespace tools
