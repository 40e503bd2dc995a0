// Unit records: the load checks.
#include "engine/effect/unit/effect_unit_validator.h"

#include <cmath>
#include <cstring>
#include <span>

#include "engine/effect/data/effect_load_refusal.h"
#include "engine/effect/element/effect_check_memo.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/motion/effect_motion_validator.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/system/debug_print.h"

namespace zeb2 {
namespace effect_unit_validator_detail {

// A drawn particle is its display item from here on.
constexpr size_t kDrawnItemAt = 16;

// The target of a self-relative field, or null when it leaves the data.
const uint8_t* Follow(const uint8_t* pField, const S_EFFECT_ELEMENT_DATA& data) {
  const int64_t nTo = (pField - data.pBegin) + int64_t{EffectLoadS32(pField, 0)};
  if (nTo < 0 || nTo > data.pEnd - data.pBegin) return nullptr;
  return data.pBegin + nTo;
}

// The image the unit names, null when its offset leaves the data.
const uint8_t* EffectUnitImageIn(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data) {
  return EffectLoadS32(pUnit, kEffectUnitImageAt) != 0 ? Follow(pUnit + kEffectUnitImageAt, data) : nullptr;
}

// A frame animation named at nAt of the unit is valid; with bOptional, naming none (0)
// passes too.
bool FrameAnimationFits(const uint8_t* pUnit, size_t nAt, bool bOptional, const S_EFFECT_ELEMENT_DATA& data) {
  if (EffectLoadS32(pUnit, nAt) == 0) return bOptional;
  const uint8_t* pAnimation = Follow(pUnit + nAt, data);
  return pAnimation && ValidateEffectFrameAnimation(pAnimation, data);
}

bool Refuse(const char* pWhy) {
  DebugPrintf("ValidateEffectUnit: %s\n", pWhy);
  EffectNoteLoadRefusal("ValidateEffectUnit", pWhy);
  return false;
}

bool IsMatrix(uint32_t id) { return id == 5 || id == 7 || id == 8 || id == 12 || id == 13 || id == 18; }
bool IsVector(uint32_t id) { return id == 6 || (id >= 9 && id <= 11) || (id >= 14 && id <= 17) || (id >= 19 && id <= 25); }

// The strip fields a spawn fills through attributes (position or base and direction,
// opacity, width or length, life): an attribute may lie on one of them exactly.
bool OnStripField(uint32_t dwKind, int32_t nAt, uint32_t dwBytes) {
  struct SField {
    int32_t nAt;
    uint32_t dwBytes;
  };
  static constexpr SField kStrip[] = {{48, 16}, {72, 4}, {76, 4}, {88, 4}};
  static constexpr SField kBlade[] = {{64, 16}, {96, 16}, {120, 4}, {124, 4}, {152, 4}};
  const std::span<const SField> fields = dwKind == 6 ? std::span<const SField>(kBlade) : std::span<const SField>(kStrip);
  for (const SField& f : fields)
    if (f.nAt == nAt && f.dwBytes == dwBytes) return true;
  return false;
}

bool OpFits(const uint8_t* pUnit, uint32_t dwKind, int32_t nKind, int32_t nArg) {
  switch (nKind) {
    case 0:  // the kind's own fields: billboards, oriented, group, strips
      if (dwKind == 3) return nArg == 2;
      if (dwKind == 4 || dwKind == 5) return nArg == 3 || nArg == 4;
      if (dwKind == 6) return nArg == 5;
      return nArg == (dwKind == 2 ? 1 : 0);
    case 1:
      return nArg >= 0 && nArg <= 15;
    case 2:
    case 3:
      return nArg >= 0 && nArg <= 2;
    case 4:
      return true;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return nArg >= 0 && nArg <= 4;
    case 10:
    case 11:
      return nArg >= 0 && nArg <= 3;
    case 12:
    case 13:
    case 14:
    case 15: {
      if (nArg < 0 || nArg >= static_cast<int32_t>(kEffectAttributeCount)) return false;
      const int32_t nPartner = EffectAttributePartnerTable[nArg];
      if (nPartner < 0) return false;
      const auto id = static_cast<uint32_t>(nArg);
      const auto partner = static_cast<uint32_t>(nPartner);
      if (EffectUnitAttribute(pUnit, id) < 0 || EffectUnitAttribute(pUnit, partner) < 0) return true;  // does nothing
      if (nKind <= 13) return IsMatrix(id) && IsMatrix(partner);
      if (nKind == 14) return IsVector(id) && IsVector(partner);
      return EffectAttributeSize(id) == 4 && EffectAttributeSize(partner) == 4;
    }
    case 16:  // the strip kinds' first history point
      return (dwKind == 4 || dwKind == 5) ? nArg == 0 : dwKind == 6 && nArg == 1;
    default:
      return false;
  }
}

// The fields of a particle that the engine keeps at run time, which no track may
// write: the pool node's head (size, state and list links), the display item's kind
// word that the builder draws the item by (a strip item's also its length, its
// draw-routine record of two pointers and its ring's head and tail), a group
// particle's embedded frame (its kind, reference count, matrices and source pointer)
// and record count, and the source link, a pointer to the record that emitted the
// particle. Returns the number of spans written.
uint32_t KeptParticleFields(const uint8_t* pUnit, uint32_t dwKind, S_EFFECT_FIELD_SPAN (&out)[6]) {
  auto span = [](size_t nAt, size_t nBytes) {
    return S_EFFECT_FIELD_SPAN{static_cast<uint32_t>(nAt), static_cast<uint32_t>(nAt + nBytes)};
  };
  uint32_t n = 0;
  out[n++] = span(0, sizeof(S_EFFECT_NODE));
  if (dwKind == kEffectUnitGroupKind) {
    out[n++] = span(kEffectGroupFrameAt, kEffectLinkFrameEmbeddedSize);
    out[n++] = span(kEffectGroupRecordCountAt, 4);
  } else if (dwKind >= 4 && dwKind <= 6) {
    out[n++] = span(kDrawnItemAt, 8);  // kind and length
    out[n++] = span(kEffectStripRoutineAt, kEffectStripPositionAt - kEffectStripRoutineAt);
    out[n++] = span(dwKind == 6 ? kEffectBladeHeadAt : kEffectStripHeadAt, 2);  // head and tail
  } else {
    out[n++] = span(kDrawnItemAt, 4);
  }
  if (const int32_t nSource = EffectUnitAttribute(pUnit, kEffectAttrSourceLink); nSource >= 0)
    out[n++] = span(static_cast<size_t>(nSource), 4);
  return n;
}

// The unit's own check, which ValidateEffectUnitNested keeps the passes of.
bool CheckUnit(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwGroups);

}  // namespace effect_unit_validator_detail

using namespace effect_unit_validator_detail;

uint32_t EffectAttributeSize(uint32_t dwId) {
  if (IsMatrix(dwId)) return 64;
  if (IsVector(dwId)) return 16;
  return 4;
}

bool ValidateEffectUnit(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data) {
  return ValidateEffectUnitNested(pUnit, data, 0);
}

bool ValidateEffectUnitNested(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwGroups) {
  // A unit that groups list more than once, or share, is checked once at each depth.
  const CEffectCheckMemo::SKey key{pUnit, nullptr, CEffectCheckMemo::kUnit, dwGroups, 0, 0};
  if (data.pMemo && data.pMemo->Passed(key)) return true;
  if (!CheckUnit(pUnit, data, dwGroups)) return false;
  if (data.pMemo) data.pMemo->Pass(key);
  return true;
}

namespace effect_unit_validator_detail {

bool CheckUnit(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwGroups) {
  if (!EffectDataInside(pUnit, kEffectUnitParticleHeadSize, data)) return Refuse("the record leaves the data");
  const uint32_t dwKind = EffectUnitKind(pUnit);
  const bool bStrip = dwKind >= 4 && dwKind <= 6;
  const bool bGroup = dwKind == kEffectUnitGroupKind;
  // Billboards, ribbons and blades read their frame animations in every step and
  // draw; a line strip reads none, so it may name none.
  const bool bLine = dwKind == 5;
  if (dwKind >= kEffectUnitKindCount) return Refuse("a unit kind outside 0 to 6");
  if (bGroup && !EffectDataInside(pUnit, kEffectGroupRecordSize, data)) return Refuse("the group fields leave the data");
  // A group's particles hold one record per sub-emitter after their fixed fields.
  const uint32_t dwEmitters = bGroup ? EffectLoadU32(pUnit, kEffectGroupEmitterCountAt) : 0;
  if (bGroup && EffectGroupParticleSize(dwEmitters) > kEffectUnitMaxBlockBytes) return Refuse("too many sub-emitters");
  uint32_t dwPoints = 0;
  if (bStrip) {
    if (!EffectDataInside(pUnit, kEffectStripRecordSize, data)) return Refuse("the strip fields leave the data");
    dwPoints = EffectLoadU32(pUnit, kEffectStripPointCountAt) & 0xFFFFu;
    const float fSpacing = EffectLoadFloat(pUnit, kEffectStripSpacingAt);
    if (dwPoints < 2 || dwPoints > kEffectStripMaxPoints) return Refuse("a strip ring outside 2 to 256 points");
    if (!(fSpacing > 0.0f) || !std::isfinite(fSpacing)) return Refuse("a strip spacing that is not above 0");
    if (!FrameAnimationFits(pUnit, kEffectStripFrameAnimationAt, bLine, data))
      return Refuse("no valid strip frame animation");
  }
  const uint8_t* pTemplate = Follow(pUnit + kEffectUnitTemplateAt, data);
  if (!pTemplate || !EffectDataInside(pTemplate, 8, data)) return Refuse("the template leaves the data");
  const uint32_t dwSize = EffectLoadU32(pTemplate, 0);
  const uint32_t dwFixed = bStrip         ? EffectStripParticleSize(dwKind, dwPoints)
                           : bGroup       ? static_cast<uint32_t>(EffectGroupParticleSize(dwEmitters))
                           : dwKind == 2  ? kEffectOrientedParticleSize
                                          : kEffectPointParticleSize;
  if (dwSize < dwFixed || dwSize % 4 != 0) return Refuse("a particle size below the kind's layout");
  if (bGroup && EffectLoadU32(pTemplate, kEffectGroupRecordCountAt) != dwEmitters)
    return Refuse("a group particle whose record count is not the sub-emitter count");
  // A strip particle is drawn through its routine: the item must be the callback kind.
  if (bStrip && EffectDataInside(pTemplate, kEffectStripItemAt + 4, data)) {
    const uint32_t dwItemKind = EffectLoadU32(pTemplate, kEffectStripItemAt);
    if (dwItemKind != kEffectPrimCallback && dwItemKind != kEffectPrimCallbackUnderMatrix)
      return Refuse("a strip item that is not a callback primitive");
  }
  if (!EffectDataInside(pTemplate, dwSize, data)) return Refuse("the template leaves the data");
  // A billboard's particle is drawn as the four-vertex quad its item names, read from
  // the particle itself: the record must be a quad that the particle holds.
  if (dwKind <= 2) {
    const uint32_t dwItemKind = EffectLoadU32(pTemplate, kDrawnItemAt);
    const size_t nRecord = dwItemKind >= kEffectPrimMatrixQuad ? sizeof(S_EFFECT_MATRIX_QUAD_PRIM) : sizeof(S_EFFECT_QUAD_PRIM);
    if (dwItemKind > kEffectPrimTurningQuad || kDrawnItemAt + nRecord > dwSize)
      return Refuse("a billboard item that is not a quad the particle holds");
  }
  const uint64_t nCapacity = uint64_t{EffectLoadU32(pUnit, kEffectUnitCapacityAAt)} * EffectLoadU32(pUnit, kEffectUnitCapacityBAt);
  if (nCapacity > 0xFFFFu || nCapacity * dwSize > kEffectUnitMaxBlockBytes) return Refuse("a particle block too large");

  for (uint32_t id = 0; id < kEffectAttributeCount; ++id) {
    const int32_t nAt = EffectUnitAttribute(pUnit, id);
    if (nAt < 0) continue;
    const uint32_t dwBytes = EffectAttributeSize(id);
    const int32_t nTemplateAt = EffectTemplateOffset(pUnit, nAt);
    // A group particle's source matrix and life are filled by the initialisers too.
    const bool bSource = bGroup && ((nAt >= static_cast<int32_t>(kEffectGroupSourceAt) &&
                                     uint64_t{static_cast<uint32_t>(nAt)} + dwBytes <= kEffectGroupFrameAt) ||
                                    (nAt == static_cast<int32_t>(kEffectGroupLifeAt) && dwBytes == 4));
    const bool bStripField = bStrip && OnStripField(dwKind, nAt, dwBytes);
    if ((static_cast<uint32_t>(nAt) < dwFixed && !bSource && !bStripField) || nAt % 4 != 0 || uint64_t{static_cast<uint32_t>(nAt)} + dwBytes > dwSize ||
        nTemplateAt < 0 || uint64_t{static_cast<uint32_t>(nTemplateAt)} + dwBytes > dwSize)
      return Refuse("an attribute outside the particle");
  }

  if (EffectLoadS32(pUnit, kEffectUnitOpListAt) != 0) {
    const uint8_t* pList = Follow(pUnit + kEffectUnitOpListAt, data);
    if (!pList || !EffectDataInside(pList, 4, data)) return Refuse("the operation list leaves the data");
    const uint32_t dwCount = EffectLoadU32(pList, 0);
    if (dwCount > kEffectAttributeOpsMost) return Refuse("more attribute operations than a list may hold");
    if (!EffectDataInside(pList, 4 + uint64_t{dwCount} * 4, data)) return Refuse("the operation list leaves the data");
    for (uint32_t i = 0; i < dwCount; ++i) {
      S_ATTRIBUTE_OP op;
      std::memcpy(&op, pList + 4 + 4 * size_t{i}, sizeof op);
      if (!OpFits(pUnit, dwKind, op.nKind, op.nArgument))
        return Refuse("an attribute operation out of range");
    }
  }

  if (!bGroup && !FrameAnimationFits(pUnit, kEffectUnitFrameAnimationAt, bLine, data))
    return Refuse("no valid frame animation");
  // The motion records, and every attribute they read present in the particle.
  const size_t nIntegratorAt = bGroup ? kEffectGroupIntegratorAt : kEffectUnitIntegratorAt;
  const size_t nTriggerAt = bGroup ? kEffectGroupTriggerAt : kEffectUnitTriggerAt;
  const size_t nTrackCountAt = bGroup ? kEffectGroupTrackCountAt : kEffectUnitTrackCountAt;
  const size_t nTrackTableAt = bGroup ? kEffectGroupTrackTableAt : kEffectUnitTrackTableAt;
  S_EFFECT_MOTION_CHECK motion{&data, EffectUnitImageIn(pUnit, data), dwSize};
  if (EffectLoadS32(pUnit, nIntegratorAt) != 0) {
    // Units that share an integrator with the same image and particle size share its
    // check and the attributes it reads.
    const uint8_t* pIntegrator = Follow(pUnit + nIntegratorAt, data);
    const CEffectCheckMemo::SKey key{pIntegrator, motion.pImage, CEffectCheckMemo::kIntegrator, dwSize, 0, 0};
    uint64_t qwAttributes = 0;
    if (pIntegrator && data.pMemo && data.pMemo->Passed(key, &qwAttributes)) {
      motion.qwAttributes |= qwAttributes;
    } else {
      if (!pIntegrator || !ValidateEffectIntegrator(pIntegrator, motion)) return Refuse("a bad integrator");
      if (data.pMemo) data.pMemo->Pass(key, motion.qwAttributes);
    }
  }
  if (EffectLoadS32(pUnit, nTriggerAt) != 0) {
    const uint8_t* pTrigger = Follow(pUnit + nTriggerAt, data);
    if (!pTrigger || !ValidateEffectVolumeTrigger(pTrigger, motion)) return Refuse("a bad volume trigger");
  }
  for (uint32_t id = 0; id < kEffectAttributeCount; ++id)
    if ((motion.qwAttributes >> id & 1u) && EffectUnitAttribute(pUnit, id) < 0)
      return Refuse("an attribute the motion reads is missing");

  const uint32_t dwTracks = EffectLoadU32(pUnit, nTrackCountAt);
  if (dwTracks > kEffectTrackTableMost) return Refuse("more tracks than a table may hold");
  if (dwTracks > 0) {
    const uint8_t* pTable = Follow(pUnit + nTrackTableAt, data);
    if (!pTable || !EffectDataInside(pTable, uint64_t{dwTracks} * 4, data)) return Refuse("the track table leaves the data");
    S_EFFECT_FIELD_SPAN kept[6];
    const std::span<const S_EFFECT_FIELD_SPAN> keptFields(kept, KeptParticleFields(pUnit, dwKind, kept));
    for (uint32_t i = 0; i < dwTracks; ++i) {
      const uint8_t* pTrack = Follow(pTable + 4 * size_t{i}, data);
      if (!pTrack || !ValidateEffectTrack(pTrack, data, dwSize, dwSize, nullptr, keptFields))
        return Refuse("a track does not fit the particle or writes a field the engine keeps");
    }
  }
  if (bGroup && !ValidateEffectGroupTail(pUnit, data, dwSize, dwGroups + 1)) return Refuse("a bad group");
  return true;
}

}  // namespace effect_unit_validator_detail

}  // namespace zeb2
