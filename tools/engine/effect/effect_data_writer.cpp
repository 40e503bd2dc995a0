/*
 * Lays collected containers and their effect records out as one effect file, and completes
 * particle-system images built in a byte vector. Records are gathered first because the offset
 * table before the entries needs the container count; Build then writes in one pass and patches in
 * offsets and the total size. An image follows its own order: BeginEffectImage reserves the head,
 * element records are appended, and FinishEffectImage comes last, since it measures the size up to
 * the vector's end.
 */
#include "tools/engine/effect/effect_data_writer.h"

#include <algorithm>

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

void CEffectDataWriter::AddEffect(size_t nContainer, uint32_t dwKind, const SEffectHeadSpec& head,
                                  std::span<const uint8_t> payload) {
  // The payload is copied, so the caller's bytes need not outlive the call. An index that
  // AddContainer has not returned makes at() throw std::out_of_range.
  m_Containers.at(nContainer).records.push_back({dwKind, head, std::vector<uint8_t>(payload.begin(), payload.end())});
}

void CEffectDataWriter::AddParticleEffect(size_t nContainer, const SEffectHeadSpec& head,
                                          std::span<const uint8_t> imageBody) {
  std::vector<uint8_t> payload;
  ByteWriter w(&payload);
  // A body shorter than the image head is padded with zeros: an image with no elements.
  const size_t nBody = std::max(imageBody.size(), sizeof(zeb2::S_PARTICLE_SYSTEM) - 4);
  // The size word counts itself. With the 72-byte head, a 10-byte body gives nBody 68, a size word
  // of 72 and 58 zeros of padding.
  w.WriteU32(static_cast<uint32_t>(4 + nBody));
  w.WriteBytes(imageBody);
  w.WriteZeros(nBody - imageBody.size());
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
  // The table starts at byte 16, after four header words. With two containers it ends at 24, where
  // the first entry begins; its slots stay zero until each entry's position is known.
  const size_t nTableAt = w.GetSize();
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
  // Offsets were already narrowed to 32 bits above, so this check must precede the return. On a
  // throw the caller's *pLayout is left untouched.
  if (out.size() > 0xFFFFFFFFu) throw std::length_error("effect file larger than 4 GiB");
  w.PutU32At(8, static_cast<uint32_t>(out.size()));
  if (pLayout) *pLayout = std::move(layout);
  return out;
}

size_t BeginEffectImage(std::vector<uint8_t>* pOut) {
  ByteWriter w(pOut);
  w.AlignTo(4);
  const size_t nAt = w.GetSize();
  w.WriteZeros(sizeof(zeb2::S_PARTICLE_SYSTEM));
  return nAt;
}

void FinishEffectImage(std::vector<uint8_t>* pOut, size_t nImageAt, const SEffectImageSpec& spec) {
  ByteWriter w(pOut);
  w.AlignTo(4);
  const std::vector<size_t>* lists[4] = {&spec.emitters, &spec.spawnLinks, &spec.units, &spec.vectorSources};
  // The list order must match the order of adwCount and anTable in the head. An empty list stores
  // count 0, and its table field still points to where its table would start.
  for (size_t k = 0; k < 4; ++k) {
    const size_t nCountAt = nImageAt + offsetof(zeb2::S_PARTICLE_SYSTEM, adwCount) + 4 * k;
    const size_t nFieldAt = nImageAt + offsetof(zeb2::S_PARTICLE_SYSTEM, anTable) + 4 * k;
    w.PutU32At(nCountAt, static_cast<uint32_t>(lists[k]->size()));
    const size_t nTableAt = w.GetSize();
    w.PutI32At(nFieldAt, static_cast<int32_t>(nTableAt - nFieldAt));
    for (size_t nElement : *lists[k]) {
      const size_t nEntryAt = w.GetSize();
      // Each entry is relative to its own position, so the image can be moved as a block. An
      // element at 72 listed by an entry at 200 is stored as -128.
      w.WriteI32(static_cast<int32_t>(static_cast<int64_t>(nElement) - static_cast<int64_t>(nEntryAt)));
    }
  }
  // The link at byte 24 of a unit is also relative to itself: a unit at 100 in an image at 0 gets
  // -124.
  for (const std::vector<size_t>* pUnits : {&spec.units, &spec.nestedUnits})
    for (size_t nUnit : *pUnits)
      w.PutI32At(nUnit + 24, static_cast<int32_t>(static_cast<int64_t>(nImageAt) - static_cast<int64_t>(nUnit + 24)));
  w.PutU16At(nImageAt + offsetof(zeb2::S_PARTICLE_SYSTEM, wEndingMode), spec.wEndingMode);
  w.PutF32At(nImageAt + offsetof(zeb2::S_PARTICLE_SYSTEM, fEndingTime), spec.fEndingTime);
  w.PutF32At(nImageAt + offsetof(zeb2::S_PARTICLE_SYSTEM, fFade), 1.0f);
  w.PutU32At(nImageAt + offsetof(zeb2::S_PARTICLE_SYSTEM, dwPrewarmCount), spec.dwPrewarmCount);
  w.PutF32At(nImageAt + offsetof(zeb2::S_PARTICLE_SYSTEM, fPrewarmStep), spec.fPrewarmStep);
  // Written after the tables so that they are counted; bytes appended later fall outside the
  // image's size.
  w.PutU32At(nImageAt, static_cast<uint32_t>(w.GetSize() - nImageAt));
}

}  // namespace tools
