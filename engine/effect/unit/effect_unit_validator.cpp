// Unit records: the load checks.
#include "engine/effect/unit/effect_unit_validator.h"

#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/motion/effect_motion_validator.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/system/debug_print.h"

namespace zeb2 {
namespace effect_unit_validator_detail {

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

bool Refuse(const char* pWhy) {
  DebugPrintf("ValidateEffectUnit: %s\n", pWhy);
  return false;
}

bool IsMatrix(uint32_t id) { return id == 5 || id == 7 || id == 8 || id == 12 || id == 13 || id == 18; }
bool IsVector(uint32_t id) { return id == 6 || (id >= 9 && id <= 11) || (id >= 14 && id <= 17) || (id >= 19 && id <= 25); }

bool OpFits(const uint8_t* pUnit, uint32_t dwKind, int32_t nKind, int32_t nArg) {
  switch (nKind) {
    case 0:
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
    default:
      return false;  // 16: the strip kinds'
  }
}

}  // namespace effect_unit_validator_detail

using namespace effect_unit_validator_detail;

uint32_t EffectAttributeSize(uint32_t dwId) {
  if (IsMatrix(dwId)) return 64;
  if (IsVector(dwId)) return 16;
  return 4;
}

bool ValidateEffectUnit(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data) {
  if (!EffectDataInside(pUnit, kEffectUnitParticleHeadSize, data)) return Refuse("the record leaves the data");
  const uint32_t dwKind = EffectUnitKind(pUnit);
  const bool bStrip = dwKind >= 4 && dwKind <= 6;
  if (dwKind >= kEffectUnitBuiltKinds && !bStrip) return Refuse("a unit kind outside 0 to 2 and 4 to 6");
  uint32_t dwPoints = 0;
  if (bStrip) {
    if (!EffectDataInside(pUnit, kEffectStripRecordSize, data)) return Refuse("the strip fields leave the data");
    dwPoints = EffectLoadU32(pUnit, kEffectStripPointCountAt) & 0xFFFFu;
    const float fSpacing = EffectLoadFloat(pUnit, kEffectStripSpacingAt);
    if (dwPoints < 2 || dwPoints > kEffectStripMaxPoints) return Refuse("a strip ring outside 2 to 256 points");
    if (!(fSpacing > 0.0f) || !std::isfinite(fSpacing)) return Refuse("a strip spacing that is not above 0");
    const uint8_t* pStripAnimation = Follow(pUnit + kEffectStripFrameAnimationAt, data);
    if (EffectLoadS32(pUnit, kEffectStripFrameAnimationAt) == 0 || !pStripAnimation ||
        !ValidateEffectFrameAnimation(pStripAnimation, data))
      return Refuse("no valid strip frame animation");
  }
  const uint8_t* pTemplate = Follow(pUnit + kEffectUnitTemplateAt, data);
  if (!pTemplate || !EffectDataInside(pTemplate, 8, data)) return Refuse("the template leaves the data");
  const uint32_t dwSize = EffectLoadU32(pTemplate, 0);
  const uint32_t dwFixed = bStrip         ? EffectStripParticleSize(dwKind, dwPoints)
                           : dwKind == 2  ? kEffectOrientedParticleSize
                                          : kEffectPointParticleSize;
  if (dwSize < dwFixed || dwSize % 4 != 0) return Refuse("a particle size below the kind's layout");
  // A strip particle is drawn through its routine: the item must be the callback kind.
  if (bStrip && EffectDataInside(pTemplate, kEffectStripItemAt + 4, data)) {
    const uint32_t dwItemKind = EffectLoadU32(pTemplate, kEffectStripItemAt);
    if (dwItemKind != kEffectPrimCallback && dwItemKind != kEffectPrimCallbackUnderMatrix)
      return Refuse("a strip item that is not a callback primitive");
  }
  if (!EffectDataInside(pTemplate, dwSize, data)) return Refuse("the template leaves the data");
  const uint64_t nCapacity = uint64_t{EffectLoadU32(pUnit, kEffectUnitCapacityAAt)} * EffectLoadU32(pUnit, kEffectUnitCapacityBAt);
  if (nCapacity > 0xFFFFu || nCapacity * dwSize > kEffectUnitMaxBlockBytes) return Refuse("a particle block too large");

  for (uint32_t id = 0; id < kEffectAttributeCount; ++id) {
    const int32_t nAt = EffectUnitAttribute(pUnit, id);
    if (nAt < 0) continue;
    const uint32_t dwBytes = EffectAttributeSize(id);
    const int32_t nTemplateAt = EffectTemplateOffset(pUnit, nAt);
    if (static_cast<uint32_t>(nAt) < dwFixed || nAt % 4 != 0 || uint64_t{static_cast<uint32_t>(nAt)} + dwBytes > dwSize ||
        nTemplateAt < 0 || uint64_t{static_cast<uint32_t>(nTemplateAt)} + dwBytes > dwSize)
      return Refuse("an attribute outside the particle");
  }

  if (EffectLoadS32(pUnit, kEffectUnitOpListAt) != 0) {
    const uint8_t* pList = Follow(pUnit + kEffectUnitOpListAt, data);
    if (!pList || !EffectDataInside(pList, 4, data)) return Refuse("the operation list leaves the data");
    const uint32_t dwCount = EffectLoadU32(pList, 0);
    if (!EffectDataInside(pList, 4 + uint64_t{dwCount} * 4, data)) return Refuse("the operation list leaves the data");
    for (uint32_t i = 0; i < dwCount; ++i) {
      S_ATTRIBUTE_OP op;
      std::memcpy(&op, pList + 4 + 4 * size_t{i}, sizeof op);
      if (!OpFits(pUnit, dwKind, op.nKind, op.nArgument)) return Refuse("an attribute operation out of range");
    }
  }

  const uint8_t* pAnimation = Follow(pUnit + kEffectUnitFrameAnimationAt, data);
  if (EffectLoadS32(pUnit, kEffectUnitFrameAnimationAt) == 0 || !pAnimation ||
      !ValidateEffectFrameAnimation(pAnimation, data))
    return Refuse("no valid frame animation");
  // The motion records, and every attribute they read present in the particle.
  S_EFFECT_MOTION_CHECK motion{&data, EffectUnitImageIn(pUnit, data), dwSize};
  if (EffectLoadS32(pUnit, kEffectUnitIntegratorAt) != 0) {
    const uint8_t* pIntegrator = Follow(pUnit + kEffectUnitIntegratorAt, data);
    if (!pIntegrator || !ValidateEffectIntegrator(pIntegrator, motion)) return Refuse("a bad integrator");
  }
  if (EffectLoadS32(pUnit, kEffectUnitTriggerAt) != 0) {
    const uint8_t* pTrigger = Follow(pUnit + kEffectUnitTriggerAt, data);
    if (!pTrigger || !ValidateEffectVolumeTrigger(pTrigger, motion)) return Refuse("a bad volume trigger");
  }
  for (uint32_t id = 0; id < kEffectAttributeCount; ++id)
    if ((motion.qwAttributes >> id & 1u) && EffectUnitAttribute(pUnit, id) < 0)
      return Refuse("an attribute the motion reads is missing");

  const uint32_t dwTracks = EffectLoadU32(pUnit, kEffectUnitTrackCountAt);
  if (dwTracks > 0) {
    const uint8_t* pTable = Follow(pUnit + kEffectUnitTrackTableAt, data);
    if (!pTable || !EffectDataInside(pTable, uint64_t{dwTracks} * 4, data)) return Refuse("the track table leaves the data");
    for (uint32_t i = 0; i < dwTracks; ++i) {
      const uint8_t* pTrack = Follow(pTable + 4 * size_t{i}, data);
      if (!pTrack || !ValidateEffectTrack(pTrack, data, dwSize, dwSize)) return Refuse("a track does not fit the particle");
    }
  }
  return true;
}

}  // namespace zeb2
