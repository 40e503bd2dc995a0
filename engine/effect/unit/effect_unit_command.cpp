// Effect units: parameter commands and the kind table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/motion/effect_integrator.h"
#include "engine/effect/motion/effect_volume_trigger.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/unit/effect_unit.h"

namespace zeb2 {

// Applies parameter commands to an effect unit and holds the table that gives each unit kind its
// routines. A command enters through EffectUnitSetParameter, and a value goes on to ValueCommand,
// which edits the particle template, the live particles or both. Colour and texture edits read the
// old template value before overwriting it, because live particles are adjusted relative to it. A
// new hook goes back through the kind table, so that the integrator is bound again. The array here
// maps a value id to an attribute number, with -1 for none: id 22 gives 40.
const int8_t kEffectUnitCommandAttribute[30] = {9,  7,  -1, -1, 4,  27, 28, 29, 10, 33, 34, 35, 36, -1, -1,
                                                -1, -1, -1, -1, -1, -1, 4,  40, 41, 42, 20, 46, 47, 48, 49};

namespace effect_unit_command_detail {

// Ids 9 to 12 each pick one colour channel, and the id minus 9 is the channel index c, so 12 gives
// 3, alpha. The four ids must stay consecutive and end just below kIdColour, since ValueCommand
// tests them as a range.
constexpr uint32_t kIdRed = 9;
constexpr uint32_t kIdColour = 13;
constexpr uint32_t kIdTexture = 14;
constexpr size_t kTextureAt = 28;

// The float attributes that follow colour byte channel c (0 red .. 3 alpha).
constexpr uint32_t kChannelFloat[4][2] = {{33, 46}, {34, 47}, {35, 48}, {36, 49}};
// Byte positions of the channels inside a colour (blue, green, red, alpha).
constexpr size_t kChannelByte[4] = {2, 1, 0, 3};

// The next link is read only after f returns, so f may change a particle's data but must not kill
// the particle or relink its node.
template <typename F>
void ForEachLive(uint8_t* pUnit, F&& f) {
  // Only the used list of each block is walked, so nodes not handed out yet are left as they are.
  for (S_EFFECT_NODE_POOL* pBlock = EffectUnitFirstBlock(pUnit); pBlock; pBlock = pBlock->pNextPool)
    for (S_EFFECT_NODE* pNode = pBlock->pUsedHead; pNode; pNode = pNode->pNext.get()) f(reinterpret_cast<uint8_t*>(pNode));
}

// Rescales channel c of every live particle from old to new. A channel whose old
// template value is 0 cannot be rescaled: it is set to the new value.
void RescaleChannel(uint8_t* pUnit, size_t nColourAt, uint32_t c, uint8_t byOld, uint8_t byNew) {
  // A negative offset means that the unit has no such attribute. The second float is looked up
  // only when the first one exists.
  const int32_t nFirst = EffectUnitAttribute(pUnit, kChannelFloat[c][0]);
  const int32_t nSecond = nFirst >= 0 ? EffectUnitAttribute(pUnit, kChannelFloat[c][1]) : -1;
  // The 0 for an old value of 0 only avoids the division; that case stores fSet instead.
  const float fRatio = byOld ? static_cast<float>(byNew) / static_cast<float>(byOld) : 0.0f;
  const float fSet = static_cast<float>(byNew) / 255.0f;
  ForEachLive(pUnit, [&](uint8_t* pParticle) {
    // Works in integers, rounding down: with old 200 and new 50, a particle at 120 becomes 120 *
    // 50 / 200 = 30. Scaling up can pass the byte range, so old 100 and new 200 turn 180 into 360,
    // held at 255.
    uint8_t& by = pParticle[nColourAt + kChannelByte[c]];
    by = byOld ? static_cast<uint8_t>(std::min<uint32_t>(255u, uint32_t{by} * byNew / byOld)) : byNew;
    for (int32_t nAt : {nFirst, nSecond}) {
      if (nAt < 0) continue;
      const float f = EffectLoadFloat(pParticle, static_cast<size_t>(nAt));
      // The float copies are scaled without the 255 clamp that the byte gets, so they can end
      // above 1. From an old value of 0 they are set directly: new 51 stores 0.2.
      EffectStoreFloat(pParticle, static_cast<size_t>(nAt), byOld ? f * fRatio : fSet);
    }
  });
}

// With bLive false only the template changes, and only ids 9 to 14 have any effect. With bLive
// true, the live particles are changed as well.
void ValueCommand(uint8_t* pUnit, S_EFFECT_PARAM& param, bool bLive) {
  const uint32_t dwId = param.dwId;
  uint8_t* pTemplate = EffectUnitTemplate(pUnit);
  const size_t nColourAt = EffectUnitColourAt(EffectUnitKind(pUnit));
  if (dwId >= kIdRed && dwId < kIdColour) {
    const uint32_t c = dwId - kIdRed;
    uint8_t& byTemplate = pTemplate[nColourAt + kChannelByte[c]];
    // Taken before the write below, as byTemplate refers to the template byte itself.
    const uint8_t byOld = byTemplate;
    const uint8_t byNew = param.GetU8();
    byTemplate = byNew;
    if (bLive) RescaleChannel(pUnit, nColourAt, c, byOld, byNew);
  } else if (dwId == kIdColour) {
    uint8_t byOld[4];
    // All four old bytes are kept, because the copy below replaces the whole colour before the
    // channels are rescaled one by one.
    std::memcpy(byOld, pTemplate + nColourAt, 4);
    const auto dwNew = static_cast<uint32_t>(param.GetInt());
    std::memcpy(pTemplate + nColourAt, &dwNew, 4);
    if (bLive)
      for (uint32_t c = 0; c < 4; ++c) RescaleChannel(pUnit, nColourAt, c, byOld[kChannelByte[c]], pTemplate[nColourAt + kChannelByte[c]]);
  } else if (dwId == kIdTexture) {
    uint16_t wOld;
    std::memcpy(&wOld, pTemplate + kTextureAt, 2);
    const uint16_t wNew = param.GetU16();
    // Nodes not handed out yet take the template's words on their first use: those
    // words are the ones from before this change.
    EffectUnitPrepareUnusedNodes(pUnit);
    std::memcpy(pTemplate + kTextureAt, &wNew, 2);
    if (bLive) {
      // Live particles move by the difference, so each keeps its own offset from the template. The
      // arithmetic wraps at 16 bits, which makes a decrease work too: from 10 to 4 the delta is
      // 65530, and a particle at 12 becomes 6.
      const auto wDelta = static_cast<uint16_t>(wNew - wOld);
      ForEachLive(pUnit, [&](uint8_t* pParticle) {
        uint16_t w;
        std::memcpy(&w, pParticle + kTextureAt, 2);
        w = static_cast<uint16_t>(w + wDelta);
        std::memcpy(pParticle + kTextureAt, &w, 2);
      });
    }
  } else if (bLive && dwId < 30) {
    // The id test above keeps this index inside the table's 30 entries. Ids 9 to 14 are taken by
    // the earlier branches, so their entries are not read here.
    const int32_t nAttribute = kEffectUnitCommandAttribute[dwId];
    const int32_t nAt = nAttribute >= 0 ? EffectUnitAttribute(pUnit, static_cast<uint32_t>(nAttribute)) : -1;
    if (nAt < 0) return;
    const float f = param.GetFloat();
    // Overwrites the value in every live particle, with no scaling; the template is not touched.
    ForEachLive(pUnit, [&](uint8_t* pParticle) { EffectStoreFloat(pParticle, static_cast<size_t>(nAt), f); });
  }
}

// Binds the integrator in the form the hook word asks for, resets the volume trigger in
// the owner's frame, rewinds the unit's parameter tracks and binds them to the unit.
void ResetKindCommon(uint8_t* pUnit) {
  if (uint8_t* pIntegrator = EffectUnitIntegrator(pUnit)) {
    BindIntegrator(pIntegrator);
    SetIntegratorHook(pIntegrator, EffectUnitHook(pUnit) != nullptr);
  }
  if (uint8_t* pTrigger = EffectUnitVolumeTrigger(pUnit)) ResetVolumeTrigger(pTrigger, EffectUnitContainer(pUnit));
  const uint32_t dwTracks = EffectLoadU32(pUnit, kEffectUnitTrackCountAt);
  for (uint32_t i = 0; i < dwTracks; ++i) {
    uint8_t* pTrack = EffectUnitTrack(pUnit, i);
    TrackInitialiseOnce(pTrack);
    BindTrack(pTrack, pUnit);
  }
}

// Used by kinds 4 to 6. Kinds 0 to 2 have their own step, which reads the unit's words once.
void UpdateParticlesCommon(uint8_t* pUnit, float fDt, bool bFull) { EffectUnitUpdateParticles(pUnit, fDt, bFull); }

// Strips: the common reset, then the kind's draw routine into the template, from which
// every particle is copied.
void ResetKindStrip(uint8_t* pUnit) {
  ResetKindCommon(pUnit);
  EffectStripBindRoutine(pUnit, EffectUnitTemplate(pUnit));
}

}  // namespace effect_unit_command_detail

using namespace effect_unit_command_detail;

void EffectUnitSetParameter(uint8_t* pUnit, uint32_t dwCommand, void* pBlock) {
  const uint32_t dwKind = GetEffectCommandKind(dwCommand);
  if (dwKind == kEffectCommandVisible) {
    const uint32_t dwFlags = EffectUnitFlags(pUnit);
    // pBlock serves only as a yes or no here: any non-null pointer enables the unit, null disables
    // it, and its contents are not read.
    EffectUnitSetFlags(pUnit, pBlock ? dwFlags | kEffectUnitEnabled : dwFlags & ~kEffectUnitEnabled);
  } else if (dwKind == kEffectCommandReset) {
    EffectUnitReset(pUnit);
  } else if (dwKind == kEffectCommandValue && pBlock) {
    const uint32_t dwElement = GetEffectCommandElement(dwCommand);
    // Both elements change the template; only kEffectElementUnits also reaches the live particles.
    if (dwElement == kEffectElementUnitTemplates || dwElement == kEffectElementUnits)
      ValueCommand(pUnit, *static_cast<S_EFFECT_PARAM*>(pBlock), dwElement == kEffectElementUnits);
  } else if (dwKind == 8 && pBlock) {
    // The hook and its companion word: a full pointer over both slots.
    std::memcpy(pUnit + kEffectUnitHookAt, pBlock, sizeof(PFN_EFFECT_UNIT_HOOK));
    // The integrator's form depends on whether a hook is set, so it is bound again after the new
    // pointer is stored. A kind without a table row skips this.
    const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(EffectUnitKind(pUnit));
    if (pOps && pOps->pRebindIntegrator) pOps->pRebindIntegrator(pUnit);
  }
}

// The offset depends on the kind and is the same in a particle as in the template, which is why
// ValueCommand can use one offset for both.
uint8_t* EffectUnitParticleColour(uint8_t* pUnit, uint8_t* pParticle) {
  return pParticle + EffectUnitColourAt(EffectUnitKind(pUnit));
}

// Kinds 0 to 2 prepare nothing in their nodes (slots 15 and 17). Groups draw nothing themselves
// and have no colour. The strip kinds' vertex count depends on the unit
// (EffectStripVertexCount): slot 10 is 0.
const S_EFFECT_UNIT_OPS EffectUnitTypeTable[kEffectUnitKindCount] = {
    {EffectParticleUpdateA, EffectUnitSetParameter, ResetKindCommon, EffectUnitUpdateParticlesA, EffectUnitSubmitPoint,
     EffectUnitPurgeOrphans, EffectUnitRebindIntegrator, EffectUnitOnLeave, EffectUnitOnEnter, EffectUnitIsAlive, 4,
     EffectUnitParticleColour, EffectUnitVolumeTrigger, EffectUnitInitialise, EffectUnitReleasePools, nullptr,
     EffectUnitStepSources, nullptr},
    {EffectParticleUpdateA, EffectUnitSetParameter, ResetKindCommon, EffectUnitUpdateParticlesA, EffectUnitSubmitPoint,
     EffectUnitPurgeOrphans, EffectUnitRebindIntegrator, EffectUnitOnLeave, EffectUnitOnEnter, EffectUnitIsAlive, 4,
     EffectUnitParticleColour, EffectUnitVolumeTrigger, EffectUnitInitialise, EffectUnitReleasePools, nullptr,
     EffectUnitStepSources, nullptr},
    {EffectParticleUpdateB, EffectUnitSetParameter, ResetKindCommon, EffectUnitUpdateParticlesB, EffectUnitSubmitBox,
     EffectUnitPurgeOrphans, EffectUnitRebindIntegrator, EffectUnitOnLeave, EffectUnitOnEnter, EffectUnitIsAlive, 4,
     EffectUnitParticleColour, EffectUnitVolumeTrigger, EffectUnitInitialise, EffectUnitReleasePools, nullptr,
     EffectUnitStepSources, nullptr},
    {EffectGroupSpawnUpdate, EffectGroupSetParameter, EffectGroupReset, EffectGroupUpdate, EffectGroupSubmit,
     EffectGroupPurgeOrphans, EffectGroupRebindIntegrator, EffectGroupOnLeave, EffectGroupOnEnter, EffectGroupIsAlive, 0,
     nullptr, EffectGroupVolumeTrigger, EffectGroupInitialise, EffectGroupRelease, nullptr, EffectGroupStepSources,
     nullptr},
    {EffectStripUpdate, EffectUnitSetParameter, ResetKindStrip, UpdateParticlesCommon, EffectStripSubmit,
     EffectUnitPurgeOrphans, EffectUnitRebindIntegrator, EffectUnitOnLeave, EffectUnitOnEnter, EffectUnitIsAlive, 0,
     EffectUnitParticleColour, EffectUnitVolumeTrigger, EffectUnitInitialise, EffectUnitReleasePools, EffectStripPrepareBlock,
     EffectUnitStepSources, EffectStripPrepareParticle},
    {EffectStripUpdate, EffectUnitSetParameter, ResetKindStrip, UpdateParticlesCommon, EffectStripSubmit,
     EffectUnitPurgeOrphans, EffectUnitRebindIntegrator, EffectUnitOnLeave, EffectUnitOnEnter, EffectUnitIsAlive, 0,
     EffectUnitParticleColour, EffectUnitVolumeTrigger, EffectUnitInitialise, EffectUnitReleasePools, EffectStripPrepareBlock,
     EffectUnitStepSources, EffectStripPrepareParticle},
    {EffectBladeUpdate, EffectUnitSetParameter, ResetKindStrip, UpdateParticlesCommon, EffectBladeSubmit,
     EffectUnitPurgeOrphans, EffectUnitRebindIntegrator, EffectUnitOnLeave, EffectUnitOnEnter, EffectUnitIsAlive, 0,
     EffectUnitParticleColour, EffectUnitVolumeTrigger, EffectUnitInitialise, EffectUnitReleasePools, EffectStripPrepareBlock,
     EffectUnitStepSources, EffectStripPrepareParticle},
};

// Returns null for a kind outside the table or a row without a particle update, so callers must
// check the result. The range test has to come first, as it guards the table read after it.
const S_EFFECT_UNIT_OPS* EffectUnitOps(uint32_t dwKind) {
  if (dwKind >= kEffectUnitKindCount || EffectUnitTypeTable[dwKind].pUpdateParticle == nullptr) return nullptr;
  return &EffectUnitTypeTable[dwKind];
}

}  // namespace zeb2
