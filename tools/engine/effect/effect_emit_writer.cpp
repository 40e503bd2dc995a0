/*
 * Builds an image by reserving zeroed records and then patching their fields at fixed byte
 * offsets, so any field not patched stays zero. Both record kinds can link back to the image head
 * laid by the constructor, which is why the constructor has to run before the image's other
 * records are appended. Finish belongs after the last record from any writer on the same vector,
 * because the size word covers everything up to the vector's end.
 */
#include "tools/engine/effect/effect_emit_writer.h"

namespace tools {

CEffectEmitWriter::CEffectEmitWriter(std::vector<uint8_t>* pOut) : m_Writer(pOut) {
  m_Writer.AlignTo(4);
  m_nImageAt = m_Writer.GetSize();
  m_Writer.WriteZeros(kEffectImageHeadBytes);
  m_Writer.PutF32At(m_nImageAt + 52, 1.0f);
  // Gives the bare head a size of 72 at once; a later Finish overwrites it with the grown size.
  Finish();
}

void CEffectEmitWriter::PointLink(size_t nFieldAt, size_t nTargetAt) {
  // The subtraction is signed because targets may lie before the field: a field at 172 pointing at
  // an image at 0 stores -172.
  m_Writer.PutI32At(nFieldAt, static_cast<int32_t>(static_cast<int64_t>(nTargetAt) - static_cast<int64_t>(nFieldAt)));
}

size_t CEffectEmitWriter::SpawnLink(const SEffectSpawnLinkSpec& spec, size_t nUnitAt) {
  m_Writer.AlignTo(4);
  const size_t nAt = m_Writer.GetSize();
  m_Writer.WriteZeros(kEffectSpawnLinkRecordBytes);
  m_Writer.PutU32At(nAt, static_cast<uint32_t>(kEffectSpawnLinkRecordBytes));
  m_Writer.PutU32At(nAt + 4, spec.dwFlags);
  m_Writer.PutU32At(nAt + 8, spec.dwTextureBase);
  m_Writer.PutU32At(nAt + 12, spec.dwTextureRange);
  m_Writer.PutU32At(nAt + 24, spec.dwRandomBase);
  m_Writer.PutU32At(nAt + 28, spec.dwRandomRange);
  // Offset 0 stands for no unit, so the link word keeps its zero.
  if (nUnitAt) PointLink(nAt + kEffectSpawnLinkWriterUnitAt, nUnitAt);
  PointLink(nAt + kEffectSpawnLinkWriterImageAt, m_nImageAt);
  m_Writer.PutF32At(nAt + 136, 1.0f);
  return nAt;
}

size_t CEffectEmitWriter::Emitter(const SEffectEmitterSpec& spec, size_t nShapeAt, std::span<const size_t> links,
                                  std::span<const size_t> tracks) {
  m_Writer.AlignTo(4);
  const size_t nAt = m_Writer.GetSize();
  m_Writer.WriteZeros(kEffectEmitterRecordBytes);
  m_Writer.PutU32At(nAt, static_cast<uint32_t>(kEffectEmitterRecordBytes));
  m_Writer.PutU32At(nAt + 4, spec.dwFlags);
  // The ten values are stored twice, at bytes 12 to 51 and 52 to 91, just as the rate is at 92 and
  // 96.
  for (size_t i = 0; i < 10; ++i) {
    m_Writer.PutF32At(nAt + 12 + 4 * i, spec.afInitial[i]);
    m_Writer.PutF32At(nAt + 52 + 4 * i, spec.afInitial[i]);
  }
  m_Writer.PutF32At(nAt + 92, spec.fRate);
  m_Writer.PutF32At(nAt + 96, spec.fRate);
  m_Writer.PutU32At(nAt + 104, static_cast<uint32_t>(links.size()));
  m_Writer.PutU32At(nAt + 108, static_cast<uint32_t>(tracks.size()));
  if (nShapeAt) PointLink(nAt + kEffectEmitterWriterShapeAt, nShapeAt);
  if (spec.bImage) PointLink(nAt + kEffectEmitterWriterImageAt, m_nImageAt);
  const size_t nFrameAt = nAt + kEffectEmitterWriterFrameAt;
  m_Writer.PutU32At(nFrameAt, 240);
  m_Writer.PutU32At(nFrameAt + 4, spec.dwFrameKind);
  // A step of 20 bytes is one row of four floats plus one column, so this sets the diagonals of
  // the two matrices at 16 and 80.
  for (size_t nMatrix : {16u, 80u})
    for (size_t i = 0; i < 4; ++i) m_Writer.PutF32At(nFrameAt + nMatrix + 20 * i, 1.0f);
  m_Writer.PutI32At(nFrameAt + 224, spec.nLinkA);
  m_Writer.PutU32At(nFrameAt + 228, spec.dwNodeA);
  m_Writer.PutI32At(nFrameAt + 232, spec.nLinkB);
  m_Writer.PutU32At(nFrameAt + 236, spec.dwNodeB);
  auto table = [&](size_t nFieldAt, std::span<const size_t> targets) {
    // An empty list writes no table and leaves its link zero, matching the zero count above.
    if (targets.empty()) return;
    const size_t nTableAt = m_Writer.GetSize();
    PointLink(nFieldAt, nTableAt);
    for (size_t nTarget : targets) {
      const size_t nEntryAt = m_Writer.GetSize();
      m_Writer.WriteU32(0);
      PointLink(nEntryAt, nTarget);
    }
  };
  table(nAt + kEffectEmitterWriterLinkTableAt, links);
  table(nAt + kEffectEmitterWriterTrackTableAt, tracks);
  return nAt;
}

void CEffectEmitWriter::Finish() {
  m_Writer.AlignTo(4);
  m_Writer.PutU32At(m_nImageAt, static_cast<uint32_t>(m_Writer.GetSize() - m_nImageAt));
}

}  // namespace tools
