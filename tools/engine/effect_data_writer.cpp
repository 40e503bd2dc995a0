/*
 * Collects containers and their effect records in memory, then serialises them in one pass.
 * Effects are added by the index that adding a container returned, so the container must come
 * first. The output is a 16-byte header, a table of absolute container offsets, then each
 * container followed directly by its records. The table entries and the total size are patched in
 * later, because they depend on what has been written.
 */
#include "tools/engine/effect_data_writer.h"

#include <stdexcept>

#include "tools/byte_writer.h"

namespace tools {

namespace {

void WriteMatrix(ByteWriter& w, const EffectMatrix& m) {
  for (float f : m) w.WriteF32(f);
}

}  // namespace

size_t CEffectDataWriter::AddContainer(const SEffectContainerSpec& spec) {
  m_Containers.push_back({spec, {}});
  return m_Containers.size() - 1;
}

// The payload is copied, so the caller's bytes may go away before Build. An unknown container
// index throws std::out_of_range.
void CEffectDataWriter::AddEffect(size_t nContainer, uint32_t dwKind, const SEffectHeadSpec& head,
                                  std::span<const uint8_t> payload) {
  m_Containers.at(nContainer).records.push_back({dwKind, head, std::vector<uint8_t>(payload.begin(), payload.end())});
}

void CEffectDataWriter::AddParticleEffect(size_t nContainer, const SEffectHeadSpec& head,
                                          std::span<const uint8_t> imageBody) {
  std::vector<uint8_t> payload;
  ByteWriter w(&payload);
  // The size word counts itself: a 10-byte body is stored with 14.
  w.WriteU32(static_cast<uint32_t>(4 + imageBody.size()));
  w.WriteBytes(imageBody);
  AddEffect(nContainer, zeb2::kEffectKindParticle, head, payload);
}

std::vector<uint8_t> CEffectDataWriter::Build(SEffectDataLayout* pLayout) const {
  std::vector<uint8_t> out;
  ByteWriter w(&out);
  SEffectDataLayout layout;
  w.WriteU32(zeb2::kEffectFileMagic);
  w.WriteU32(m_dwVersion);
  w.WriteU32(0);  // total size, below
  w.WriteU32(static_cast<uint32_t>(m_Containers.size()));
  const size_t nTableAt = w.GetSize();
  // With two containers the table spans bytes 16 to 23 and the first container starts at 24.
  w.WriteZeros(4 * m_Containers.size());
  for (size_t i = 0; i < m_Containers.size(); ++i) {
    const SContainer& c = m_Containers[i];
    layout.containerAt.push_back(w.GetSize());
    w.PutU32At(nTableAt + 4 * i, static_cast<uint32_t>(w.GetSize()));
    WriteMatrix(w, c.spec.mLocal);
    w.WriteF32(c.spec.fElapsed);
    w.WriteF32(c.spec.fStartTime);
    w.WriteF32(c.spec.fDuration);
    w.WriteU32(c.spec.dwFlags);
    w.WriteU32(static_cast<uint32_t>(c.records.size()));
    layout.recordAt.emplace_back();
    layout.payloadAt.emplace_back();
    for (const SRecord& r : c.records) {
      layout.recordAt.back().push_back(w.GetSize());
      w.WriteU32(r.dwKind);
      WriteMatrix(w, r.head.mLocal);
      w.WriteF32(r.head.fElapsed);
      w.WriteF32(r.head.fStartTime);
      w.WriteF32(r.head.fDuration);
      w.WriteU32(r.head.dwState);
      layout.payloadAt.back().push_back(w.GetSize());
      w.WriteBytes(r.payload.data(), r.payload.size());
    }
  }
  // Offsets were already narrowed to 32 bits above; throwing here keeps a file with cut offsets
  // from being returned.
  if (out.size() > 0xFFFFFFFFu) throw std::length_error("effect file larger than 4 GiB");
  w.PutU32At(8, static_cast<uint32_t>(out.size()));
  if (pLayout) *pLayout = std::move(layout);
  return out;
}

}  // namespace tools
