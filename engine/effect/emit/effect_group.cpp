// Group units: row 3 of the unit table, the sub-emitters, and the recursion of the
// figures, the extra-block release and the run-time words into the children. The row is
// declared with the units (unit/effect_group.h); it lives beside the emitters, whose
// spawn links and shapes it drives.
#include "engine/effect/unit/effect_group.h"

#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/motion/effect_integrator.h"
#include "engine/effect/motion/effect_volume_trigger.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/object/effect_spawn_budget.h"
#include "engine/effect/object/effect_work_budget.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/vector/effect_vector_source.h"
#include "engine/system/heap_poison.h"
#include "engine/system/math_values.h"
#include "platform/ptr32.h"

namespace zeb2 {
namespace effect_group_detail {

// IsFinished treats a rate at or below this as at rest, so a rate that a track has eased down to
// nearly nothing need not reach exact zero.
constexpr float kSlowRate = 0.0011920929f;
// This is 1/128. Only an alpha strictly below it counts as faded, so a particle at exactly
// 0.0078125 lives on.
constexpr float kFadedAlpha = 0.0078125f;
constexpr float kAliveFade = 0.0011920929f;

// The offset counts from the field and not from the record, and it is signed, so a target may lie
// before its field. A field at 112 that holds 40 leads to byte 152 of the record.
uint8_t* GroupLink(uint8_t* pRecord, size_t nAt) {
  const int32_t n = EffectLoadS32(pRecord, nAt);
  return n ? pRecord + nAt + n : nullptr;
}

S_EFFECT_LINK_FRAME* Frame(uint8_t* pParticle) {
  return reinterpret_cast<S_EFFECT_LINK_FRAME*>(pParticle + kEffectGroupFrameAt);
}
S_EFFECT_NODE* Node(uint8_t* pParticle) { return reinterpret_cast<S_EFFECT_NODE*>(pParticle); }

// The first word of the unit's template serves as the size of one particle, the bound given to the
// tracks that read and write it.
uint32_t Size(const uint8_t* pGroup) { return EffectLoadU32(EffectUnitTemplate(pGroup), 0); }

// The fade factor of the image holding the group, 1 without one.
float Fade(const uint8_t* pGroup) {
  const int32_t n = EffectLoadS32(pGroup, kEffectUnitImageAt);
  return n ? EffectLoadFloat(pGroup + kEffectUnitImageAt + n, kEffectImageFadeFactorAt) : 1.0f;
}

// A child whose kind has no row is skipped, so f always gets a valid row. Single entries of that
// row may still be null, and callers test those they use.
template <typename F>
void EachChild(uint8_t* pGroup, F&& f) {
  const uint32_t n = EffectGroupCount(pGroup, kEffectGroupChildCountAt);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* pChild = EffectGroupChild(pGroup, i);
    if (const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(EffectUnitKind(pChild))) f(pChild, *pOps);
  }
}
template <typename F>
void Each(uint8_t* pGroup, size_t nCountAt, size_t nTableAt, F&& f) {
  const uint32_t n = EffectGroupCount(pGroup, nCountAt);
  for (uint32_t i = 0; i < n; ++i) f(EffectGroupElement(pGroup, nTableAt, i));
}
template <typename F>
void EachSubEmitter(uint8_t* pGroup, F&& f) {
  Each(pGroup, kEffectGroupEmitterCountAt, kEffectGroupEmitterTableAt, f);
}

// The walk over live particles, the next one read before a kill.
template <typename F>
void EachParticle(uint8_t* pGroup, F&& f) {
  // Only the particle handed to f may be killed during the walk. Killing its successor would leave
  // pNext pointing at a node that has left the used list.
  for (S_EFFECT_NODE_POOL* pBlock = EffectUnitFirstBlock(pGroup); pBlock; pBlock = pBlock->pNextPool) {
    for (S_EFFECT_NODE* pNode = pBlock->pUsedHead; pNode;) {
      S_EFFECT_NODE* pNext = pNode->pNext.get();
      f(pBlock, reinterpret_cast<uint8_t*>(pNode));
      pNode = pNext;
    }
  }
}

// A group particle dies with its frame marked as gone, so that the children's purge
// takes its children.
void MarkGone(uint8_t* pParticle) { Frame(pParticle)->dwKind = kEffectGroupFrameLeaving; }
// The mark has to come first, because the node no longer belongs to this particle after the kill.
// Children are not removed here: the caller runs PurgeChildren once its walk is over, so one purge
// serves all that died.
void Kill(uint8_t* pGroup, uint8_t* pParticle) {
  MarkGone(pParticle);
  EffectUnitKillParticle(pGroup, pParticle);
}

// Each child drops the particles whose source frame is marked as gone. Nothing names the dying
// parent in the call, so the mark on its frame must stand before this runs.
void PurgeChildren(uint8_t* pGroup) {
  EachChild(pGroup, [](uint8_t* pChild, const S_EFFECT_UNIT_OPS& ops) {
    if (ops.pPurgeOrphans) ops.pPurgeOrphans(pChild);
  });
}

// The particle's record of sub-emitter s.
uint8_t* Record(uint8_t* pParticle, const uint8_t* pSubEmitter) {
  // The rate and the carried part are kept per particle, one entry for each sub-emitter. The
  // sub-emitter's own index picks the entry, so index 2 starts two entry sizes after
  // kEffectGroupRecordsAt.
  return pParticle + kEffectGroupRecordsAt + kEffectGroupEntrySize * EffectLoadU32(pSubEmitter, kEffectSubEmitterIndexAt);
}

// False means that the particle was freed and must not be touched again. Hold and Release change
// its state but leave it in the pool.
bool ApplyTrigger(uint8_t* pGroup, uint8_t* pParticle) {
  uint8_t* pTrigger = EffectGroupVolumeTrigger(pGroup);
  if (!pTrigger) return true;
  switch (ApplyVolumeTrigger(pTrigger, pGroup, pParticle)) {
    case EVolumeTriggerAction::Free:
      Kill(pGroup, pParticle);
      return false;
    case EVolumeTriggerAction::Hold:
      EffectGroupOnEnter(pGroup, pParticle);
      return true;
    case EVolumeTriggerAction::Release:
      EffectGroupOnLeave(pGroup, pParticle);
      // With the bit clear, later updates run the particle with a dt of 0 and its sub-emitters
      // pass it by, until a Hold sets the bit again.
      Node(pParticle)->wState = static_cast<uint16_t>(Node(pParticle)->wState & ~kEffectParticleInside);
      return true;
    default:
      return true;
  }
}

// The group's trigger and vector sources, stepped before the particles in both forms
// of a step, so that a split step does what the whole one does.
void StepOwnSources(uint8_t* pGroup, float fDt) {
  if (uint8_t* pTrigger = EffectGroupVolumeTrigger(pGroup)) StepVolumeTrigger(pTrigger, EffectUnitContainer(pGroup), fDt);
  Each(pGroup, kEffectGroupSourceCountAt, kEffectGroupSourceTableAt, [&](uint8_t* p) { StepVectorSource(p, fDt); });
}

// The finished rule: no live child, every rate at rest, no rate track still running.
bool IsFinished(uint8_t* pGroup, uint8_t* pParticle) {
  // One reference is the particle's own, the count the template's frame starts with. Anything
  // above it means that a child still hangs on this frame.
  if (Frame(pParticle)->dwRefCount > 1) return false;
  const uint32_t dwEmitters = EffectGroupCount(pGroup, kEffectGroupEmitterCountAt);
  for (uint32_t i = 0; i < dwEmitters; ++i)
    if (EffectLoadFloat(pParticle, kEffectGroupRecordsAt + kEffectGroupEntrySize * i + kEffectGroupRateAt) > kSlowRate)
      return false;
  const uint32_t dwTracks = EffectGroupCount(pGroup, kEffectGroupTrackCountAt);
  if (dwTracks == 0) return true;
  // Only tracks that write into the records, from kEffectGroupRecordsAt up to this end, can raise
  // a rate again, so others do not keep the particle alive. The sum is done in 64 bits so that a
  // large record count cannot wrap it.
  const int64_t nEnd = int64_t{kEffectGroupRecordsAt} +
                       int64_t{kEffectGroupEntrySize} * EffectLoadU32(pParticle, kEffectGroupRecordCountAt);
  const uint32_t dwSize = Size(pGroup);
  for (uint32_t i = 0; i < dwTracks; ++i) {
    const uint8_t* pTrack = EffectGroupElement(pGroup, kEffectGroupTrackTableAt, i);
    const int32_t nOutput = EffectLoadS32(pTrack, kEffectTrackOutputAt);
    if (nOutput >= static_cast<int32_t>(kEffectGroupRecordsAt) && nOutput < nEnd && QueryTrack(pTrack, pParticle, dwSize))
      return false;
  }
  return true;
}

}  // namespace effect_group_detail

using namespace effect_group_detail;

// --- row 3 --------------------------------------------------------------------------------------
void EffectGroupSetParameter(uint8_t* pGroup, uint32_t dwCommand, void* pBlock) {
  // Three routes are taken: some kinds go unchanged to the plain unit handler, a value is written
  // into the live particles, and a group command is unwrapped and passed to elements the group
  // owns. Other kinds are ignored.
  const uint32_t dwKind = GetEffectCommandKind(dwCommand);
  if (dwKind == kEffectCommandVisible || dwKind == kEffectCommandReset || dwKind == 8) {
    EffectUnitSetParameter(pGroup, dwCommand, pBlock);
  } else if (dwKind == kEffectCommandValue && pBlock && GetEffectCommandElement(dwCommand) == kEffectElementUnits) {
    // Live values by id; a group particle has no colour.
    auto* pParam = static_cast<S_EFFECT_PARAM*>(pBlock);
    const uint32_t dwId = pParam->dwId;
    // The id is bounded before it indexes the attribute table, and ids 9 to 13 are the colour
    // ones. A negative offset below means that these particles do not store the attribute, and the
    // command then does nothing.
    if (dwId >= 30 || (dwId >= 9 && dwId <= 13)) return;
    const int32_t nAttribute = kEffectUnitCommandAttribute[dwId];
    const int32_t nAt = nAttribute >= 0 ? EffectUnitAttribute(pGroup, static_cast<uint32_t>(nAttribute)) : -1;
    if (nAt < 0) return;
    const float f = pParam->GetFloat();
    EachParticle(pGroup, [&](S_EFFECT_NODE_POOL*, uint8_t* p) { EffectStoreFloat(p, static_cast<size_t>(nAt), f); });
  } else if (dwKind == kEffectCommandGroup && pBlock) {
    const auto& inner = *static_cast<const S_EFFECT_GROUP_COMMAND*>(pBlock);
    // The inner command's element code chooses the table and its index chooses the entry. Unit
    // templates and units both lead to the children.
    const uint32_t dwCode = GetEffectCommandElement(inner.dwCommand);
    const uint32_t dwIndex = GetEffectCommandIndex(inner.dwCommand);
    size_t nCountAt, nTableAt;
    if (dwCode == kEffectElementSpawnLinks) {
      nCountAt = kEffectGroupLinkCountAt;
      nTableAt = kEffectGroupLinkTableAt;
    } else if (dwCode == kEffectElementUnitTemplates || dwCode == kEffectElementUnits) {
      nCountAt = kEffectGroupChildCountAt;
      nTableAt = kEffectGroupChildTableAt;
    } else if (dwCode == kEffectElementVectorSources) {
      nCountAt = kEffectGroupSourceCountAt;
      nTableAt = kEffectGroupSourceTableAt;
    } else {
      return;
    }
    // A child gets the inner command through its own row, so a group inside this group can unwrap
    // a further group command in turn. A vector source is given only the kind, not the whole
    // command word.
    auto send = [&](uint8_t* p) {
      if (dwCode == kEffectElementSpawnLinks) {
        EffectSpawnLinkSetParameter(p, inner.dwCommand, inner.pBlock);
      } else if (dwCode == kEffectElementVectorSources) {
        SetVectorSourceParameter(p, GetEffectCommandKind(inner.dwCommand), inner.pBlock);
      } else if (const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(EffectUnitKind(p)); pOps && pOps->pSetParameter) {
        pOps->pSetParameter(p, inner.dwCommand, inner.pBlock);
      }
    };
    // The all index is tested before the range check, and a single index beyond the count is
    // ignored.
    if (dwIndex == kEffectElementIndexAll)
      Each(pGroup, nCountAt, nTableAt, send);
    else if (dwIndex < EffectGroupCount(pGroup, nCountAt))
      send(EffectGroupElement(pGroup, nTableAt, dwIndex));
  }
}

void EffectGroupReset(uint8_t* pGroup) {
  // The template's embedded frame: a live frame held by its particle alone.
  uint8_t* pTemplate = EffectUnitTemplate(pGroup);
  // Clearing the whole frame first wipes what an earlier run left in the words that are not set
  // below.
  std::memset(pTemplate + kEffectGroupFrameAt, 0, kEffectLinkFrameEmbeddedSize);
  S_EFFECT_LINK_FRAME* pFrame = Frame(pTemplate);
  pFrame->dwSize = kEffectLinkFrameEmbeddedSize;
  pFrame->dwKind = kEffectGroupFrameLive;
  pFrame->dwRefCount = 1;
  pFrame->matCurrent = kIdentity;
  pFrame->matInverse = kIdentity;
  if (uint8_t* pIntegrator = EffectGroupIntegrator(pGroup)) {
    BindIntegrator(pIntegrator);
    SetIntegratorHook(pIntegrator, EffectUnitHook(pGroup) != nullptr);
  }
  if (uint8_t* pTrigger = EffectGroupVolumeTrigger(pGroup)) ResetVolumeTrigger(pTrigger, EffectUnitContainer(pGroup));
  const uint32_t dwTracks = EffectGroupCount(pGroup, kEffectGroupTrackCountAt);
  for (uint32_t i = 0; i < dwTracks; ++i) {
    uint8_t* pTrack = EffectGroupElement(pGroup, kEffectGroupTrackTableAt, i);
    TrackInitialiseOnce(pTrack);
    BindTrack(pTrack, pGroup);
  }
  EachSubEmitter(pGroup, [](uint8_t* s) {
    EffectStoreU32(s, kEffectSubEmitterFlagsAt, EffectLoadU32(s, kEffectSubEmitterFlagsAt) | kEffectSubEmitterWasReset);
    if (uint8_t* pShape = EffectSubEmitterShape(s)) BindShape(pShape);
  });
  Each(pGroup, kEffectGroupLinkCountAt, kEffectGroupLinkTableAt, EffectSpawnLinkReset);
  EachChild(pGroup, [](uint8_t* pChild, const S_EFFECT_UNIT_OPS&) { EffectUnitReset(pChild); });
  Each(pGroup, kEffectGroupSourceCountAt, kEffectGroupSourceTableAt, ResetVectorSource);
}

void EffectGroupSubmit(uint8_t* pGroup, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera) {
  // The group submits nothing of its own: its particles serve as moving frames, and what is drawn
  // comes from the children.
  EachChild(pGroup, [&](uint8_t* pChild, const S_EFFECT_UNIT_OPS& ops) {
    if (ops.pSubmit) ops.pSubmit(pChild, pEngine, camera);
  });
}

void EffectGroupPurgeOrphans(uint8_t* pGroup) {
  // Without a source attribute the group's own particles have no parent to lose, but the children
  // are still purged.
  const int32_t nSource = EffectUnitAttribute(pGroup, kEffectAttrSourceLink);
  if (nSource >= 0) {
    EachParticle(pGroup, [&](S_EFFECT_NODE_POOL* pBlock, uint8_t* p) {
      plat::Ptr32<uint8_t> source;
      std::memcpy(&source, p + nSource, sizeof source);
      // The source may lie in a node given back in this step: read through the heap's accessor.
      const uint8_t* pSource = source.get();
      // A null source is no orphan. A particle that is one gets marked before its kill, so the
      // purge at the end finds its children too and the death of one parent runs down all levels
      // in a single call.
      if (pSource && heap_poison::LoadWord(pSource + 4) > 6) {
        MarkGone(p);
        EffectUnitKill(pGroup, pBlock, p);
      }
    });
  }
  PurgeChildren(pGroup);
}

void EffectGroupRebindIntegrator(uint8_t* pGroup) {
  uint8_t* pIntegrator = EffectGroupIntegrator(pGroup);
  // Before the first reset there is nothing to do, since EffectGroupReset binds the integrator and
  // sets the hook itself.
  if ((EffectUnitFlags(pGroup) & kEffectUnitWasReset) && pIntegrator)
    SetIntegratorHook(pIntegrator, EffectUnitHook(pGroup) != nullptr);
}

void EffectGroupOnLeave(uint8_t* pGroup, uint8_t* pParticle) {
  // The purge walks every child particle: each leaving particle takes that walk from the
  // work budget, and without it the children stay with their (live) parent.
  uint32_t dwChildren = 0;
  EachChild(pGroup, [&](uint8_t* pChild, const S_EFFECT_UNIT_OPS&) { EffectUnitCountParticles(pChild, &dwChildren, nullptr); });
  if (EffectWorkTake(dwChildren, kEffectWorkCutParticles)) {
    // The mark is only a signal for the purge. This particle survives, so its frame goes back to
    // live straight after; if it stayed marked, later purges would take children it gains
    // afterwards.
    Frame(pParticle)->dwKind = kEffectGroupFrameLeaving;
    PurgeChildren(pGroup);
    Frame(pParticle)->dwKind = kEffectGroupFrameLive;
  }
  EffectUnitOnLeave(pGroup, pParticle);
}
void EffectGroupOnEnter(uint8_t*, uint8_t* pParticle) {
  Node(pParticle)->wState |= kEffectParticleInside;
  Frame(pParticle)->dwKind = kEffectGroupFrameLive;
}

bool EffectGroupIsAlive(const uint8_t* pGroup) {
  // Once the fade is below the threshold the group's own particles no longer keep it alive, but
  // each child is still asked.
  if (Fade(pGroup) >= kAliveFade && EffectUnitIsAlive(pGroup)) return true;
  bool bAlive = false;
  EachChild(const_cast<uint8_t*>(pGroup), [&](uint8_t* pChild, const S_EFFECT_UNIT_OPS& ops) {
    bAlive = bAlive || (ops.pIsAlive && ops.pIsAlive(pChild));
  });
  return bAlive;
}

bool EffectGroupInitialise(uint8_t* pGroup, IMemoryAllocator* pAllocator) {
  // The group's own pools come first, then each child is handed the shared pool before its own
  // initialise runs. The first failure stops the rest and leaves the earlier children initialised.
  // A child whose row has no initialise entry counts as a failure.
  if (!EffectUnitInitialise(pGroup, pAllocator)) return false;
  bool bOk = true;
  EachChild(pGroup, [&](uint8_t* pChild, const S_EFFECT_UNIT_OPS& ops) {
    if (!bOk) return;
    EffectUnitSetSharedPool(pChild, EffectUnitSharedPool(pGroup));
    bOk = ops.pInitialise && ops.pInitialise(pChild, pAllocator);
  });
  return bOk;
}

void EffectGroupRelease(uint8_t* pGroup) {
  // A child's shared pool is cleared only after its release, so the child still has the pool at
  // hand while it gives its blocks back.
  EffectUnitReleasePools(pGroup);
  EachChild(pGroup, [](uint8_t* pChild, const S_EFFECT_UNIT_OPS& ops) {
    if (ops.pRelease) ops.pRelease(pChild);
    EffectUnitSetSharedPool(pChild, nullptr);
  });
}

void EffectGroupStepSources(uint8_t* pGroup, float fDt) {
  // This is the first half of a split step; EffectGroupUpdate follows with bFull false and leaves
  // the sources alone. Followed by a full update instead, the sources would move twice.
  StepOwnSources(pGroup, fDt);
  EachChild(pGroup, [&](uint8_t* pChild, const S_EFFECT_UNIT_OPS& ops) {
    // A disabled child's update steps nothing: its sources wait with it.
    if ((EffectUnitFlags(pChild) & kEffectUnitEnabled) && ops.pStepSources) ops.pStepSources(pChild, fDt);
  });
}


// --- record access ------------------------------------------------------------------------------

uint8_t EffectGroupFlags(const uint8_t* pGroup) { return pGroup[kEffectGroupFlagsAt]; }
uint32_t EffectGroupCount(const uint8_t* pGroup, size_t nCountAt) { return EffectLoadU32(pGroup, nCountAt); }

uint8_t* EffectGroupElement(uint8_t* pGroup, size_t nTableAt, uint32_t dwIndex) {
  // Two hops are made: the table is relative to its field, and each entry is relative to itself. A
  // field at 200 holding 56 puts the table at 256; entry 3 is at 268, and if it holds 100 the
  // element is at 368. The index is not checked, so callers compare it with the count first.
  uint8_t* pEntry = pGroup + nTableAt + EffectLoadS32(pGroup, nTableAt) + 4 * size_t{dwIndex};
  return pEntry + EffectLoadS32(pEntry, 0);
}
const uint8_t* EffectGroupElement(const uint8_t* pGroup, size_t nTableAt, uint32_t dwIndex) {
  return EffectGroupElement(const_cast<uint8_t*>(pGroup), nTableAt, dwIndex);
}
uint8_t* EffectGroupChild(uint8_t* pGroup, uint32_t dwIndex) {
  return EffectGroupElement(pGroup, kEffectGroupChildTableAt, dwIndex);
}
uint8_t* EffectGroupIntegrator(uint8_t* pGroup) { return GroupLink(pGroup, kEffectGroupIntegratorAt); }
uint8_t* EffectGroupVolumeTrigger(uint8_t* pGroup) { return GroupLink(pGroup, kEffectGroupTriggerAt); }
uint8_t* EffectSubEmitterLink(uint8_t* pSubEmitter, uint32_t dwIndex) {
  uint8_t* pEntry = GroupLink(pSubEmitter, kEffectSubEmitterLinkTableAt) + 4 * size_t{dwIndex};
  return pEntry + EffectLoadS32(pEntry, 0);
}
uint8_t* EffectSubEmitterShape(uint8_t* pSubEmitter) { return GroupLink(pSubEmitter, kEffectSubEmitterShapeAt); }
// This is the particle that last emitted through this sub-emitter, as stored by EffectGroupEmit,
// and not a fixed owner.
uint8_t* EffectSubEmitterParent(const uint8_t* pSubEmitter) {
  plat::Ptr32<uint8_t> parent;
  std::memcpy(&parent, pSubEmitter + kEffectSubEmitterParentAt, sizeof parent);
  return parent.get();
}

// --- particles ---------------------------------------------------------------------------------

bool EffectGroupParticleUpdate(uint8_t* pGroup, uint8_t* pParticle, float fDt) {
  // A false return means that the particle was killed on the way, so callers must drop the
  // pointer. The order matters: the age test, the tracks, the alpha test, the motion, the trigger,
  // and the new age last.
  const uint8_t byFlags = EffectGroupFlags(pGroup);
  const float fAge = EffectLoadFloat(pParticle, kEffectGroupAgeAt);
  if (Node(pParticle)->wState & kEffectParticleInside) {
    // The test uses the age at the end of this step. With a life of 2.0, an age of 1.99 and a dt
    // of 0.02, the sum of 2.01, before the slack factor, already ends the particle, and its tracks
    // do not run.
    if ((byFlags & kEffectGroupKillAtAge) &&
        EffectLoadFloat(pParticle, kEffectGroupLifeAt) <= (fAge + fDt) * kEffectLifeSlack) {
      Kill(pGroup, pParticle);
      return false;
    }
    const uint32_t dwTracks = EffectGroupCount(pGroup, kEffectGroupTrackCountAt);
    if (dwTracks > 0) {
      const uint32_t dwSize = Size(pGroup);
      S_EFFECT_EXPRESSION_CONTEXT context;
      context.pBlock = pParticle;
      context.dwSize = dwSize;
      for (uint32_t i = 0; i < dwTracks; ++i)
        ApplyTrack(EffectGroupElement(pGroup, kEffectGroupTrackTableAt, i), pParticle, dwSize, context, fDt);
    }
    // Alpha is read after the tracks because they may have just changed it. A group whose
    // particles have no alpha never kills by fading.
    if (byFlags & kEffectGroupKillFaded) {
      const int32_t nAlpha = EffectUnitAttribute(pGroup, kEffectGroupAlphaAttribute);
      if (nAlpha >= 0 && EffectLoadFloat(pParticle, static_cast<size_t>(nAlpha)) < kFadedAlpha) {
        Kill(pGroup, pParticle);
        return false;
      }
    }
  } else {
    fDt = 0.0f;  // frozen: neither ages nor moves
  }
  if (uint8_t* pIntegrator = EffectGroupIntegrator(pGroup)) IntegratorStep(pIntegrator, pGroup, pParticle, fDt);
  // The frame takes the particle's matrix after the integrator has run, so children and
  // sub-emitters work from this step's place.
  Frame(pParticle)->SetMatrix(reinterpret_cast<const S_MATRIX44*>(pParticle + kEffectGroupSourceAt), fDt);
  if (!ApplyTrigger(pGroup, pParticle)) return false;
  // The age is loaded again instead of using fAge, since a track may have written the field in the
  // meantime. A frozen particle adds 0.
  EffectStoreFloat(pParticle, kEffectGroupAgeAt, EffectLoadFloat(pParticle, kEffectGroupAgeAt) + fDt);
  return true;
}

bool EffectGroupSpawnUpdate(uint8_t* pGroup, uint8_t* pParticle, float fDt) {
  // An age of exactly 0 marks the first step. The frame is first set with no time passing, so the
  // update below moves it by fDt from the place of the spawn and not from the template's identity.
  if (EffectLoadFloat(pParticle, kEffectGroupAgeAt) == 0.0f)
    Frame(pParticle)->SetMatrix(reinterpret_cast<const S_MATRIX44*>(pParticle + kEffectGroupSourceAt), 0.0f);
  if (!EffectGroupParticleUpdate(pGroup, pParticle, fDt)) return false;
  if (Node(pParticle)->wState & kEffectParticleInside)
    EachSubEmitter(pGroup, [&](uint8_t* s) { EffectGroupEmit(s, pParticle, fDt); });
  return true;
}

void EffectGroupUpdate(uint8_t* pGroup, float fDt, bool bFull) {
  // Each of the three walks takes each particle's part from the work budget of the
  // effect stepping the group; a part it cannot give is cut for that particle.
  if (EffectGroupFlags(pGroup) & kEffectGroupKillFinished) {
    CEffectParticleWork finished(pGroup, 1);
    EachParticle(pGroup, [&](S_EFFECT_NODE_POOL* pBlock, uint8_t* p) {
      // No purge follows this walk: a finished particle has no reference but its own, so it leaves
      // no children behind.
      if (finished.Take() && IsFinished(pGroup, p)) {
        MarkGone(p);
        EffectUnitKill(pGroup, pBlock, p);
      }
    });
  }
  if (bFull) StepOwnSources(pGroup, fDt);
  bool bFreed = false;
  CEffectParticleWork step(pGroup, 0);
  EachParticle(pGroup, [&](S_EFFECT_NODE_POOL* pBlock, uint8_t* p) {
    // Particles no longer live are removed without taking from the work budget. One whose part is
    // refused below is simply left as it is for this step, neither moved nor aged.
    if (!(Node(p)->wState & kEffectParticleLive)) {
      MarkGone(p);
      EffectUnitKill(pGroup, pBlock, p);
      bFreed = true;
    } else if (step.Take() && !EffectGroupParticleUpdate(pGroup, p, fDt)) {
      bFreed = true;
    }
  });
  // The children of the particles that died die in the same update.
  if (bFreed) PurgeChildren(pGroup);
  EachChild(pGroup, [&](uint8_t* pChild, const S_EFFECT_UNIT_OPS&) { EffectUnitUpdate(pChild, fDt, bFull); });
  // Emission comes last, after the children's update, so particles born here are not stepped a
  // second time by the same update.
  CEffectParticleWork emit(pGroup, 2);
  EachParticle(pGroup, [&](S_EFFECT_NODE_POOL*, uint8_t* p) {
    if ((Node(p)->wState & kEffectParticleInside) && emit.Take())
      EachSubEmitter(pGroup, [&](uint8_t* s) { EffectGroupEmit(s, p, fDt); });
  });
}

void EffectGroupEmit(uint8_t* pSubEmitter, uint8_t* pParticle, float fDt) {
  // The sub-emitter is shared by all particles of the group, so its parent slot is rewritten on
  // each call and emission handles one particle at a time.
  const plat::Ptr32<uint8_t> parent(pParticle);
  std::memcpy(pSubEmitter + kEffectSubEmitterParentAt, &parent, sizeof parent);
  const uint32_t dwFlags = EffectLoadU32(pSubEmitter, kEffectSubEmitterFlagsAt);
  uint8_t* pShape = EffectSubEmitterShape(pSubEmitter);
  uint8_t* pRecord = Record(pParticle, pSubEmitter);
  const float fRate = EffectLoadFloat(pRecord, kEffectGroupRateAt);
  float n = fRate;
  // Mode 1 is a rate per second, so 30 at a dt of 1/60 gives 0.5, one particle every second step.
  // Mode 2 also multiplies by the shape's measure, and gives 0 without a shape. Any other mode
  // takes the rate as the amount per step.
  const uint32_t dwMode = dwFlags & kEffectSubEmitterRateMask;
  if (dwMode == 1)
    n = fRate * fDt;
  else if (dwMode == 2)
    n = fRate * fDt * (pShape ? EffectShapeOps(pShape).pMeasure(pShape) : 0.0f);
  if (dwFlags & kEffectSubEmitterFaded) n *= Fade(GroupLink(pSubEmitter, kEffectSubEmitterGroupAt));
  // A rate that is not finite emits nothing and keeps the carried part.
  const float a = n + EffectLoadFloat(pRecord, kEffectGroupCarryAt);
  if (!std::isfinite(a)) return;
  // With n at 2.5 and 0.75 carried, a is 3.25: three samples are due and 0.25 is carried. The rest
  // is stored before the exits below, so whole samples that find no shape, link or budget are
  // dropped and not saved up.
  const float fWhole = std::trunc(a);
  const float fRest = a - fWhole;
  EffectStoreFloat(pRecord, kEffectGroupCarryAt, fRest);
  if (!(fWhole >= 1.0f) || !pShape) return;
  // The limit is applied before the cast, because converting a float beyond the range of uint32_t
  // is undefined.
  const uint32_t k = fWhole >= static_cast<float>(kEffectEmitMaxPerCall) ? kEffectEmitMaxPerCall : static_cast<uint32_t>(fWhole);
  const uint32_t dwLinks = EffectLoadU32(pSubEmitter, kEffectSubEmitterLinkCountAt);
  // Once the effect's spawn budget is spent, every link would refuse.
  if (dwLinks == 0 || !EffectSpawnBudgetHasRoom()) return;

  // The frame in the parent's space: the shape's position, with its rotation under bit 7.
  S_MATRIX44 shape;
  std::memcpy(&shape, pShape + kEffectShapeMatrixAt, sizeof shape);
  S_MATRIX44 b = kIdentity;
  if (dwFlags & kEffectSubEmitterFullFrame) {
    for (int r = 0; r < 3; ++r) {
      const S_VECTOR4 row = Row(shape, r);
      // Dividing by the length takes the shape's scale out and keeps its rotation: (0, 3, 4) has
      // length 5 and becomes (0, 0.6, 0.8). A row of length zero is kept as it is to avoid
      // dividing by zero.
      const float f = std::sqrt(Dot3(row, row));
      const S_VECTOR4 unit = f > 0.0f ? S_VECTOR4{row.x / f, row.y / f, row.z / f, row.w} : row;
      std::memcpy(&b.m[4 * r], &unit, sizeof unit);
    }
  }
  const S_VECTOR4 centre = Row(shape, 3);
  std::memcpy(&b.m[12], &centre, sizeof centre);

  S_EFFECT_DEFAULT_EMITTER context;
  EffectMakeDefaultEmitter(&context);
  S_EFFECT_LINK_FRAME* pFrame = Frame(pParticle);
  const S_EFFECT_SHAPE_OPS& ops = EffectShapeOps(pShape);
  const bool bSpread = (dwFlags & kEffectSubEmitterSpread) && fDt > 0.0f;
  // Nothing to spread the carried part over.
  if (bSpread && !(n > 0.0f)) return;
  const float fStep = bSpread ? fDt / n : 0.0f;
  const float t0 = (dwFlags & kEffectSubEmitterAgeByStep) ? fDt : 0.0f;
  for (uint32_t j = k; j-- > 0 && EffectSpawnBudgetHasRoom();) {
    float af[4];
    ops.pSample(pShape, af);
    const S_VECTOR4 p{af[0], af[1], af[2], af[3]};
    // This is how long ago the sample was due. With n at 2.5, 0.75 carried and a dt of 0.1, fStep
    // is 0.04 and fRest 0.25, so j = 2, 1, 0 give 0.09, 0.05 and 0.01, oldest first. The
    // age-by-step flag adds a whole dt to each.
    const float t = bSpread ? static_cast<float>(j) * fStep + fRest * fStep + t0 : 0.0f;
    bool bAnyTaken = false;
    for (uint32_t i = 0; i < dwLinks; ++i) {
      uint8_t* pLink = EffectSubEmitterLink(pSubEmitter, i);
      S_VECTOR4 at = p;
      if (bSpread && !(EffectUnitFlags(EffectSpawnLinkUnit(pLink)) & kEffectUnitOwnSpace)) {
        // Where the parent carried this point t seconds ago.
        S_VECTOR4 q, v;
        // The velocity matrix gives the point's motion, and the inverse brings that back into the
        // parent's space as a direction, with w at 0 so that no translation enters. With v at (10,
        // 0, 0) and t at 0.05, the point moves back by 0.5 in x. Units with their own space keep
        // the sampled point.
        Vec4Transform(&q, &pFrame->matVelocity, &p);
        const S_VECTOR4 q3{q.x, q.y, q.z, 0.0f};
        Vec4TransformNormal(&v, &pFrame->matInverse, &q3);
        at = {p.x - t * v.x, p.y - t * v.y, p.z - t * v.z, p.w - t * q.w};
      }
      // The spawn call stands to the left of the || so that each link gets the sample; the other
      // way round, the first success would skip the links after it.
      bAnyTaken = SpawnBatchInFrame(pLink, at, p, centre, b, pFrame, 1.0f, context.ab, t) || bAnyTaken;
    }
    // When every link refuses a sample the emission ends, and the samples still due are dropped.
    if (!bAnyTaken) return;
  }
}

// --- recursion ----------------------------------------------------------------------------------

void EffectGroupClearRunWords(uint8_t* pGroup) {
  EachSubEmitter(pGroup, [](uint8_t* s) { EffectStoreU32(s, kEffectSubEmitterParentAt, 0); });
  Each(pGroup, kEffectGroupLinkCountAt, kEffectGroupLinkTableAt, EffectSpawnLinkClearRunWords);
  // This walk, like the two below, does not go through EachChild, so children whose kind has no
  // row are visited too.
  const uint32_t n = EffectGroupCount(pGroup, kEffectGroupChildCountAt);
  for (uint32_t i = 0; i < n; ++i) EffectUnitClearRunWords(EffectGroupChild(pGroup, i));
}

void EffectGroupCountParticles(const uint8_t* pGroup, uint32_t* pCount, uint32_t* pBytes) {
  // Only the children's figures are gathered here, not those of the group's own particles. Both
  // pointers are passed on as they come, and EffectGroupOnLeave asks for the count alone with a
  // null pBytes.
  const uint32_t n = EffectGroupCount(pGroup, kEffectGroupChildCountAt);
  for (uint32_t i = 0; i < n; ++i) EffectUnitCountParticles(EffectGroupElement(pGroup, kEffectGroupChildTableAt, i), pCount, pBytes);
}

void EffectGroupReleaseExtraBlocks(uint8_t* pGroup) {
  const uint32_t n = EffectGroupCount(pGroup, kEffectGroupChildCountAt);
  for (uint32_t i = 0; i < n; ++i) EffectUnitReleaseExtraBlocks(EffectGroupChild(pGroup, i));
}

}  // namespace zeb2
