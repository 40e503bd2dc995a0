/*
 * Writes a group unit, its particle template and its operation list in one go, then lets the
 * caller add the records that refer to the unit. The expected order is WriteEffectGroup, then
 * sub-emitters, which link back to the unit's offset, and last WriteEffectGroupTables, which needs
 * the offsets of all listed elements. Each function opens its own ByteWriter on the shared vector,
 * so only byte offsets pass between the calls.
 */
#include "tools/engine/effect/effect_group_writer.h"

#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_element_writer.h"

namespace tools {
namespace {

void PointAt(ByteWriter& w, size_t nFieldAt, size_t nTargetAt) {
  w.PutI32At(nFieldAt, static_cast<int32_t>(static_cast<int64_t>(nTargetAt) - static_cast<int64_t>(nFieldAt)));
}

void PutMatrix(ByteWriter& w, size_t nAt, const EffectMatrix& m) {
  for (size_t i = 0; i < 16; ++i) w.PutF32At(nAt + 4 * i, m[i]);
}

// A table of self-relative entries at the end; its count at nCountAt, its link at nTableAt.
void Table(ByteWriter& w, size_t nGroupAt, size_t nCountAt, size_t nTableAt, std::span<const size_t> elements) {
  // The count is written even for an empty list, while the table link is then left as it was.
  w.PutU32At(nGroupAt + nCountAt, static_cast<uint32_t>(elements.size()));
  if (elements.empty()) return;
  w.AlignTo(4);
  PointAt(w, nGroupAt + nTableAt, w.GetSize());
  for (size_t nElement : elements) {
    const size_t nEntryAt = w.GetSize();
    w.WriteI32(static_cast<int32_t>(static_cast<int64_t>(nElement) - static_cast<int64_t>(nEntryAt)));
  }
}

}  // namespace

SEffectGroupLayout WriteEffectGroup(std::vector<uint8_t>* pOut, const SEffectGroupSpec& spec) {
  ByteWriter w(pOut);
  w.AlignTo(16);
  SEffectGroupLayout layout{};
  layout.nUnitAt = w.GetSize();
  w.WriteU32(0);
  w.WriteU32(3);
  w.WriteU32(spec.dwFlags);
  w.WriteU32(spec.dwCapacityA);
  w.WriteU32(spec.dwCapacityB);
  w.WriteZeros(12);
  // Attributes not named in the spec keep -1. An id of 56 or more makes at() throw, and for a
  // repeated id the last entry wins.
  std::vector<int32_t> offsets(56, -1);
  for (const auto& [id, at] : spec.attributes) offsets.at(id) = at;
  for (int32_t n : offsets) w.WriteI32(n);
  // The head and the 56 offsets fill 256 bytes; this extends the unit to 344, so the fields
  // patched below at 300 and 312 already exist.
  w.WriteZeros(344 - 256);
  (*pOut)[layout.nUnitAt + 300] = spec.byGroupFlags;
  w.PutU32At(layout.nUnitAt + kEffectGroupWriterEmitterCountAt, static_cast<uint32_t>(spec.rates.size()));

  w.AlignTo(16);
  layout.nTemplateAt = w.GetSize();
  PointAt(w, layout.nUnitAt + 20, layout.nTemplateAt);
  // The attributes start at the next multiple of 16 after the records: two rates end at 340, which
  // rounds up to 352, and 64 attribute bytes make the size 416.
  const uint32_t dwSize = EffectGroupWriterAttributesAt(spec.rates.size()) + spec.dwAttributeBytes;
  w.WriteU32(dwSize);
  w.WriteZeros(dwSize - 4);
  PutMatrix(w, layout.nTemplateAt + 16, kEffectIdentity);
  // The embedded frame starts at byte 80, so its two matrices, at 16 and 80 within it, land at 96
  // and 160 of the template.
  w.PutU32At(layout.nTemplateAt + 80, 224);
  w.PutU32At(layout.nTemplateAt + 84, 6);
  w.PutU32At(layout.nTemplateAt + 88, 1);
  PutMatrix(w, layout.nTemplateAt + 96, kEffectIdentity);
  PutMatrix(w, layout.nTemplateAt + 160, kEffectIdentity);
  w.PutF32At(layout.nTemplateAt + 308, spec.fLife);
  w.PutU32At(layout.nTemplateAt + kEffectGroupWriterRecordCountAt, static_cast<uint32_t>(spec.rates.size()));
  for (size_t i = 0; i < spec.rates.size(); ++i) {
    // Each 12-byte record gets the rate in its first two words; the third stays zero.
    w.PutF32At(layout.nTemplateAt + 316 + 12 * i, spec.rates[i]);
    w.PutF32At(layout.nTemplateAt + 316 + 12 * i + 4, spec.rates[i]);
  }

  // The list begins right where the template ends, with no padding, so dwAttributeBytes has to be
  // a multiple of 4 to keep it on a word boundary.
  const size_t nListAt = w.GetSize();
  PointAt(w, layout.nUnitAt + 28, nListAt);
  w.WriteU32(static_cast<uint32_t>(spec.ops.size()));
  for (const auto& [nKind, nArgument] : spec.ops) {
    w.WriteI16(nKind);
    w.WriteI16(nArgument);
  }
  return layout;
}

size_t WriteEffectSubEmitter(std::vector<uint8_t>* pOut, size_t nGroupAt, uint32_t dwFlags, uint32_t dwIndex,
                             size_t nShapeAt, std::span<const size_t> links) {
  ByteWriter w(pOut);
  w.AlignTo(4);
  const size_t nAt = w.GetSize();
  w.WriteU32(36);
  w.WriteU32(dwFlags);
  w.WriteU32(static_cast<uint32_t>(links.size()));
  w.WriteU32(dwIndex);
  w.WriteZeros(36 - 16);
  // The shape link is set unconditionally, so nShapeAt must be a real record; here 0 does not mean
  // none.
  PointAt(w, nAt + 16, nShapeAt);
  PointAt(w, nAt + 28, nGroupAt);
  if (!links.empty()) {
    PointAt(w, nAt + 20, w.GetSize());
    for (size_t nLink : links) {
      const size_t nEntryAt = w.GetSize();
      w.WriteI32(static_cast<int32_t>(static_cast<int64_t>(nLink) - static_cast<int64_t>(nEntryAt)));
    }
  }
  return nAt;
}

void WriteEffectGroupTables(std::vector<uint8_t>* pOut, size_t nGroupAt, std::span<const size_t> subEmitters,
                            std::span<const size_t> links, std::span<const size_t> children,
                            std::span<const size_t> sources, std::span<const size_t> tracks) {
  ByteWriter w(pOut);
  // Count 312 was first filled from the number of rates; this replaces it with the number of
  // sub-emitters listed, so the two should agree.
  Table(w, nGroupAt, 312, 328, subEmitters);
  Table(w, nGroupAt, 316, 332, links);
  Table(w, nGroupAt, 320, 336, children);
  Table(w, nGroupAt, 324, 340, sources);
  Table(w, nGroupAt, kEffectGroupWriterTrackCountAt, kEffectGroupWriterTrackTableAt, tracks);
}

}  // namespace tools
