/*
 * Appends one unit record and the parts it refers to to a byte vector. A part's position is known
 * only once the parts before it are written, so the record starts with zeroed offset fields that
 * are patched as each part begins. Every such offset is relative to the field that holds it, not
 * to the record or the vector, so a unit can follow other data in the same vector.
 */
#include "tools/engine/effect/effect_unit_writer.h"

#include "tools/byte_writer.h"

namespace tools {

SEffectUnitLayout WriteEffectUnit(std::vector<uint8_t>* pOut, const SEffectUnitSpec& spec) {
  ByteWriter w(pOut);
  w.AlignTo(4);
  SEffectUnitLayout layout{};
  layout.nUnitAt = w.GetSize();
  w.WriteU32(0);
  w.WriteU32(spec.dwKind);
  w.WriteU32(spec.dwFlags);
  w.WriteU32(spec.dwCapacityA);
  w.WriteU32(spec.dwCapacityB);
  w.WriteZeros(12);  // template, image and list offsets, set below
  // Attributes missing from the spec keep -1. An id of 56 or more throws std::out_of_range, and a
  // repeated id takes the last offset given.
  std::vector<int32_t> offsets(56, -1);
  for (const auto& [id, at] : spec.attributes) offsets.at(id) = at;
  for (int32_t n : offsets) w.WriteI32(n);
  w.WriteZeros(288 - 256);  // run-time words, template gap
  w.WriteZeros(kEffectUnitWriterRecordSize - 288);  // frame animation, integrator, tracks, life, trigger
  w.PutU32At(layout.nUnitAt + 304, spec.byLifeFlags);
  const bool bStrip = spec.dwKind >= 4 && spec.dwKind <= 6;
  const bool bBlade = spec.dwKind == 6;
  if (bStrip) {
    w.WriteZeros(kEffectUnitWriterStripRecordSize - kEffectUnitWriterRecordSize);
    (*pOut)[layout.nUnitAt + 320] = spec.byStripFlags;
    w.PutU16At(layout.nUnitAt + 322, spec.wPoints);
    w.PutF32At(layout.nUnitAt + 324, spec.fSpacing);
    w.PutF32At(layout.nUnitAt + 328, spec.fDecay);
    w.PutF32At(layout.nUnitAt + 332, spec.fSmoothing);
  }

  layout.nTemplateAt = w.GetSize();
  // For a non-strip unit at 0 the template starts at 320, so the field at 20 receives 300.
  w.PutI32At(layout.nUnitAt + kEffectUnitWriterTemplateAt,
             static_cast<int32_t>(layout.nTemplateAt - (layout.nUnitAt + kEffectUnitWriterTemplateAt)));
  w.WriteU32(spec.dwParticleSize);
  // The size must be at least 4, since it counts its own word, and must reach past the last field
  // patched below: 156 bytes for kind 6, 140 for kind 2, 92 otherwise. A multiple of 4 keeps the
  // following list aligned.
  w.WriteZeros(spec.dwParticleSize - 4);
  if (bStrip) {
    // The item is drawn through its routine (callback kind 6); opacity 1, colour, life.
    w.PutU32At(layout.nTemplateAt + 16, 6);
    w.PutU32At(layout.nTemplateAt + (bBlade ? 116 : 68), spec.dwColour);
    w.PutF32At(layout.nTemplateAt + (bBlade ? 120 : 72), 1.0f);
    w.PutF32At(layout.nTemplateAt + (bBlade ? 124 : 76), spec.fWidth);
    w.PutF32At(layout.nTemplateAt + (bBlade ? 152 : 88), spec.fLife);
    if (bBlade) w.PutF32At(layout.nTemplateAt + 68, 1.0f);  // the blade points along y
  } else {
    w.PutU32At(layout.nTemplateAt + 32, spec.dwColour);
    w.PutF32At(layout.nTemplateAt + (spec.dwKind == 2 ? 136 : 88), spec.fLife);
  }

  layout.nListAt = w.GetSize();
  w.PutI32At(layout.nUnitAt + kEffectUnitWriterListAt,
             static_cast<int32_t>(layout.nListAt - (layout.nUnitAt + kEffectUnitWriterListAt)));
  w.WriteU32(static_cast<uint32_t>(spec.ops.size()));
  for (const auto& [nKind, nArgument] : spec.ops) {
    w.WriteI16(nKind);
    w.WriteI16(nArgument);
  }

  CEffectElementWriter elements(pOut);
  const std::vector<EffectRect> rects(spec.dwFrames, EffectRect{0, 0, 0.5f, 0.5f});
  layout.nAnimationAt = elements.FrameAnimation(0, 0, spec.dwFrames, rects);
  w.PutI32At(layout.nUnitAt + kEffectUnitWriterAnimationAt,
             static_cast<int32_t>(layout.nAnimationAt - (layout.nUnitAt + kEffectUnitWriterAnimationAt)));
  if (bStrip) {
    // Both fields lead to the same animation, but this value is 48 smaller because the field lies
    // 48 bytes further on.
    w.PutI32At(layout.nUnitAt + kEffectUnitWriterStripAnimationAt,
               static_cast<int32_t>(layout.nAnimationAt - (layout.nUnitAt + kEffectUnitWriterStripAnimationAt)));
  }
  return layout;
}

}  // namespace tools
