// Emitters: reset, the two halves of a step, emission, the alive test and the
// parameter commands.
#include "engine/effect/emit/effect_emitter.h"

#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/object/effect_spawn_budget.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/system/math_values.h"
#include "platform/ptr32.h"

namespace zeb2 {
namespace effect_emitter_detail {

// Runs an emitter in place on its loaded record: links are self-relative offsets, and values,
// shape and link frame are read and written where they lie. A reset restores the shape and the
// working values and binds the frame. Each step then lets tracks animate the values, turns the
// rate into an amount and hands it to the emission, which keeps the fraction in the record and
// offers each whole particle to every spawn link. The pre-step keeps the frame current, and spread
// emission and placed spawns read its matrices. Commands write the same words, so a reset undoes
// some of them and puts others into effect.
constexpr float kSlowRatePerSecond = 0.0011920929f;
constexpr float kSlowRate = 1.1920929e-05f;
constexpr S_VECTOR4 kNoVector{0.0f, 0.0f, 0.0f, 0.0f};

void EmitPutRow(S_MATRIX44* m, int r, const S_VECTOR4& v) {
  m->m[4 * r] = v.x;
  m->m[4 * r + 1] = v.y;
  m->m[4 * r + 2] = v.z;
  m->m[4 * r + 3] = v.w;
}

// The offset counts from the field itself, not from the record: a field at 16 holding 100 leads to
// byte 116. Zero means no link. Bounds are not tested here, so the record must have passed its
// load check.
uint8_t* EmitLink(uint8_t* pRecord, size_t nAt) {
  const int32_t n = EffectLoadS32(pRecord, nAt);
  return n ? pRecord + nAt + n : nullptr;
}
// Two hops: the table word leads to the table, and the entry's own word, counted from that entry,
// leads to the record. Neither the index nor a zero word is tested, so callers keep the index
// below the stored count.
uint8_t* TableEntry(uint8_t* pRecord, size_t nTableAt, uint32_t dwIndex) {
  uint8_t* pEntry = EmitLink(pRecord, nTableAt) + 4 * size_t{dwIndex};
  return pEntry + EffectLoadS32(pEntry, 0);
}

uint32_t Flags(const uint8_t* pEmitter) { return EffectLoadU32(pEmitter, kEffectEmitterFlagsAt); }
uint32_t LinkCount(const uint8_t* pEmitter) { return EffectLoadU32(pEmitter, kEffectEmitterLinkCountAt); }
uint32_t TrackCount(const uint8_t* pEmitter) { return EffectLoadU32(pEmitter, kEffectEmitterTrackCountAt); }

// Returns a copy, so later writes to the shape do not reach a matrix already taken.
S_MATRIX44 ShapeMatrix(const uint8_t* pShape) {
  S_MATRIX44 m;
  std::memcpy(&m, pShape + kEffectShapeMatrixAt, sizeof m);
  return m;
}

void Rebind(uint8_t* pEmitter) {
  if (const uint8_t* pImage = EffectEmitterImage(pEmitter)) EffectEmitterFrame(pEmitter)->Bind(EffectImageContainer(pImage));
}

bool OwnSpace(uint8_t* pLink) { return (EffectUnitFlags(EffectSpawnLinkUnit(pLink)) & kEffectUnitOwnSpace) != 0; }

// Working and initial values by parameter id order.
constexpr uint32_t kValueOfId[10] = {3, 1, 0, 2, 4, 5, 6, 7, 8, 9};

// Runs pass(link) for every link, count times; stops after a pass in which every link's
// unit refused (the rest of the request would be refused too).
template <typename Pass>
void EachLinkRepeated(uint8_t* pEmitter, uint32_t dwCount, Pass pass) {
  const uint32_t dwLinks = LinkCount(pEmitter);
  if (dwLinks == 0) return;
  // The budget is tested between rounds, not between links: a round once begun offers the particle
  // to every link.
  for (uint32_t i = 0; i < dwCount && EffectSpawnBudgetHasRoom(); ++i) {
    bool bAnyTaken = false;
    // The call stands left of the || so that it runs for each link; the other way round, the first
    // taker would keep later links from spawning.
    for (uint32_t j = 0; j < dwLinks; ++j) bAnyTaken = pass(EffectEmitterSpawnLink(pEmitter, j)) || bAnyTaken;
    if (!bAnyTaken) return;
  }
}

}  // namespace effect_emitter_detail

using namespace effect_emitter_detail;

S_EFFECT_LINK_FRAME* EffectEmitterFrame(uint8_t* pEmitter) {
  return reinterpret_cast<S_EFFECT_LINK_FRAME*>(pEmitter + kEffectEmitterFrameAt);
}
uint8_t* EffectEmitterShape(uint8_t* pEmitter) { return EmitLink(pEmitter, kEffectEmitterShapeAt); }
uint8_t* EffectEmitterSpawnLink(uint8_t* pEmitter, uint32_t dwIndex) {
  return TableEntry(pEmitter, kEffectEmitterLinkTableAt, dwIndex);
}
uint8_t* EffectEmitterTrack(uint8_t* pEmitter, uint32_t dwIndex) {
  return TableEntry(pEmitter, kEffectEmitterTrackTableAt, dwIndex);
}
uint8_t* EffectEmitterImage(uint8_t* pEmitter) { return EmitLink(pEmitter, kEffectEmitterImageAt); }

// Lets track expressions read the whole image, whose length is its first word, when the emitter
// names one; otherwise the bounds stay those of the record.
S_EFFECT_EXPRESSION_CONTEXT EffectEmitterTrackContext(uint8_t* pEmitter, const S_EFFECT_WRITE_GATE* pGate) {
  S_EFFECT_EXPRESSION_CONTEXT context{pEmitter, kEffectEmitterRecordSize, &kEffectEmitterContextLayout, pEmitter,
                                      pEmitter + kEffectEmitterRecordSize, pGate};
  if (const uint8_t* pImage = EffectEmitterImage(pEmitter)) {
    context.pDataBegin = pImage;
    context.pDataEnd = pImage + EffectLoadU32(pImage, 0);
  }
  return context;
}

// The owner word is a 32-bit pointer inside the image bytes, hence the copy into a Ptr32 before
// use. An image without an owner gives null, which callers pass on to Bind.
CEffectContainer* EffectImageContainer(const uint8_t* pImage) {
  plat::Ptr32<CEffect> owner;
  std::memcpy(&owner, pImage + kEffectImageOwnerAt, sizeof owner);
  const CEffect* pEffect = owner.get();
  return pEffect ? pEffect->GetOwner() : nullptr;
}

void EffectEmitterClearRunWords(uint8_t* pEmitter) { EffectEmitterFrame(pEmitter)->SetObjects(nullptr, nullptr); }

void EffectEmitterReset(uint8_t* pEmitter) {
  S_EFFECT_LINK_FRAME* pFrame = EffectEmitterFrame(pEmitter);
  pFrame->dwRefCount = 1;
  pFrame->SetObjects(nullptr, nullptr);
  EffectStoreU32(pEmitter, kEffectEmitterFlagsAt, Flags(pEmitter) | kEffectEmitterWasReset);
  uint8_t* pShape = EffectEmitterShape(pEmitter);
  uint8_t* pPristine = EmitLink(pEmitter, kEffectEmitterPristineAt);
  if (pPristine && pShape && pPristine != pShape) {
    // The length comes from the pristine copy; the load check requires both shapes to have the
    // same size, so it fits. The copy also overwrites the shape's head, so the shape must be bound
    // after this, not before.
    std::memmove(pShape, pPristine, EffectLoadU32(pPristine, 0));
    BindShape(pPristine);
  }
  if (pShape) BindShape(pShape);
  for (uint32_t i = 0; i < TrackCount(pEmitter); ++i) TrackInitialiseOnce(EffectEmitterTrack(pEmitter, i));
  // A zero total also makes the alive test answer true until a step has added an amount.
  EffectStoreFloat(pEmitter, kEffectEmitterTotalAt, 0.0f);
  EffectStoreFloat(pEmitter, kEffectEmitterRemainderAt, 0.0f);
  // These 40 bytes are the ten floats that value ids 3 to 12 set, so such changes last until the
  // next reset, while ids 20 to 29 change the source of this copy.
  std::memmove(pEmitter + kEffectEmitterWorkAt, pEmitter + kEffectEmitterInitialAt, 40);
  EffectStoreFloat(pEmitter, kEffectEmitterRateAt, EffectLoadFloat(pEmitter, kEffectEmitterInitialRateAt));
  // The objects were cleared above, so the frame is bound again here rather than left without them
  // until the next pre-step.
  Rebind(pEmitter);
}

void EffectEmitterPreStep(uint8_t* pEmitter, float fDt) {
  const uint8_t* pImage = EffectEmitterImage(pEmitter);
  if (!pImage) return;
  S_EFFECT_LINK_FRAME* pFrame = EffectEmitterFrame(pEmitter);
  // Update runs only when Bind returns false; a true result skips it for this step.
  if (!pFrame->Bind(EffectImageContainer(pImage))) pFrame->Update(fDt);
}

void EffectEmitterStep(uint8_t* pEmitter, float fDt, const S_EFFECT_WRITE_GATE* pGate) {
  const uint32_t dwFlags = Flags(pEmitter);
  // A disabled emitter stands still: its tracks do not advance and its total does not grow.
  if (!(dwFlags & kEffectEmitterEnabled)) return;
  const S_EFFECT_EXPRESSION_CONTEXT context = EffectEmitterTrackContext(pEmitter, pGate);
  // Tracks run before the rate is read, so a track that writes the rate already counts in this
  // step.
  for (uint32_t i = 0; i < TrackCount(pEmitter); ++i)
    ApplyTrack(EffectEmitterTrack(pEmitter, i), pEmitter, kEffectEmitterRecordSize, context, fDt);
  const float fRate = EffectLoadFloat(pEmitter, kEffectEmitterRateAt);
  float fAmount = fRate;
  const uint32_t dwMode = dwFlags & kEffectEmitterRateMask;
  // Mode 1 takes the rate per second: 30 with a step of 0.1 gives 3. Mode 2 multiplies that by the
  // shape's measure, and gives 0 without a shape. Any other mode emits the rate itself on each
  // step, whatever its length.
  if (dwMode == 1) {
    fAmount = fRate * fDt;
  } else if (dwMode == 2) {
    uint8_t* pShape = EffectEmitterShape(pEmitter);
    fAmount = fRate * fDt * (pShape ? EffectShapeOps(pShape).pMeasure(pShape) : 0.0f);
  }
  if (dwFlags & kEffectEmitterFaded) {
    if (const uint8_t* pImage = EffectEmitterImage(pEmitter)) fAmount *= EffectLoadFloat(pImage, kEffectImageFadeFactorAt);
  }
  EffectEmitterEmit(pEmitter, fAmount, fDt);
  // Adds the amount asked for, fraction included, even if the budget or the links turned particles
  // away.
  EffectStoreFloat(pEmitter, kEffectEmitterTotalAt, EffectLoadFloat(pEmitter, kEffectEmitterTotalAt) + fAmount);
}

void EffectEmitterEmit(uint8_t* pEmitter, float fAmount, float fDt) {
  // Carries fractions between calls: 0.4 per step gives sums of 0.4, 0.8 and 1.2, so the third
  // step emits one particle and keeps 0.2.
  const float a = fAmount + EffectLoadFloat(pEmitter, kEffectEmitterRemainderAt);
  // Leaves before the remainder is stored, since an infinite or NaN value there would spoil every
  // later sum.
  if (!std::isfinite(a)) return;
  const float fWhole = std::trunc(a);
  const float fRemainder = a - fWhole;
  // Stored ahead of the exits below, so whole particles that cannot be spawned are dropped, not
  // carried over.
  EffectStoreFloat(pEmitter, kEffectEmitterRemainderAt, fRemainder);
  if (!(fWhole > 0.0f)) return;
  // The limit is compared as a float first, because converting a float too large for uint32_t is
  // undefined.
  const uint32_t n = fWhole >= static_cast<float>(kEffectEmitMaxPerCall) ? kEffectEmitMaxPerCall : static_cast<uint32_t>(fWhole);
  uint8_t* pShape = EffectEmitterShape(pEmitter);
  const uint32_t dwLinks = LinkCount(pEmitter);
  // Once the effect's spawn budget is spent, every link would refuse.
  if (!pShape || dwLinks == 0 || !EffectSpawnBudgetHasRoom()) return;
  const uint32_t dwFlags = Flags(pEmitter);

  // The base frame: the shape's position, with its rotation under flag 7.
  const S_MATRIX44 shape = ShapeMatrix(pShape);
  S_MATRIX44 b = kIdentity;
  if (dwFlags & kEffectEmitterShapeRotation) {
    for (int r = 0; r < 3; ++r) {
      S_VECTOR4 row = Row(shape, r);
      const float f = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
      // Scaling each row to length 1 keeps the shape's scale out of the base frame: (0, 2, 0)
      // becomes (0, 1, 0). A zero row stays as it is, which avoids dividing by zero.
      if (f > 0.0f) row = {row.x / f, row.y / f, row.z / f, row.w};
      EmitPutRow(&b, r, row);
    }
  }
  EmitPutRow(&b, 3, Row(shape, 3));

  const S_EFFECT_SHAPE_OPS& ops = EffectShapeOps(pShape);
  const float t0 = (dwFlags & kEffectEmitterAgeByStep) ? fDt : 0.0f;
  // Bursts pass a step of 0 and so come here even with the spread flag set: there is no time to
  // spread them over.
  if (!(dwFlags & kEffectEmitterSpread) || !(fDt > 0.0f)) {
    for (uint32_t i = 0; i < n && EffectSpawnBudgetHasRoom(); ++i) {
      float af[4];
      // One sample per particle, shared by all links, so their spawns start from the same point.
      ops.pSample(pShape, af);
      const S_VECTOR4 p{af[0], af[1], af[2], af[3]};
      bool bAnyTaken = false;
      for (uint32_t j = 0; j < dwLinks; ++j)
        bAnyTaken = SpawnBatch(EffectEmitterSpawnLink(pEmitter, j), p, p, pEmitter, b, t0) || bAnyTaken;
      if (!bAnyTaken) return;
    }
    return;
  }
  // Spread: particle i was born i steps of dt / amount (plus the carried part) before
  // the end of the step, where the frame was then.
  const float fStep = fDt / fAmount;
  // With a step of 0.1, an amount of 2.5 and 0.2 carried in, the sum 2.7 gives two particles and
  // remainder 0.7. fStep is 0.04 and the offset 0.028, so the ages are 0.068 and 0.028.
  const float fOffset = fStep * fRemainder;
  const S_EFFECT_LINK_FRAME* pFrame = EffectEmitterFrame(pEmitter);
  // Counts down from n - 1 to 0, oldest particle first; if the budget runs out, the youngest are
  // missing.
  for (uint32_t i = n; i-- > 0 && EffectSpawnBudgetHasRoom();) {
    const float t = static_cast<float>(i) * fStep + fOffset;
    float af[4];
    ops.pSample(pShape, af);
    const S_VECTOR4 p{af[0], af[1], af[2], af[3]};
    bool bAnyTaken = false;
    for (uint32_t j = 0; j < dwLinks; ++j) {
      uint8_t* pLink = EffectEmitterSpawnLink(pEmitter, j);
      S_VECTOR4 at = p;
      // For a unit without its own space, the frame's motion at p is turned into emitter space and
      // the position moved back by t of it. An own-space unit keeps the sampled point.
      if (!OwnSpace(pLink)) {
        S_VECTOR4 q, v;
        Vec4Transform(&q, &pFrame->matVelocity, &p);
        const S_VECTOR4 q3{q.x, q.y, q.z, 0.0f};
        Vec4TransformNormal(&v, &pFrame->matInverse, &q3);
        at = {p.x - t * v.x, p.y - t * v.y, p.z - t * v.z, p.w - t * q.w};
      }
      bAnyTaken = SpawnBatch(pLink, at, p, pEmitter, b, t + t0) || bAnyTaken;
    }
    if (!bAnyTaken) return;
  }
}

bool EffectEmitterIsAlive(const uint8_t* pEmitter) {
  const float fRate = EffectLoadFloat(pEmitter, kEffectEmitterRateAt);
  // A rate of 0.0005 counts as slow in mode 1 but not in the other modes, whose limit is a hundred
  // times lower.
  const float fSlow = (Flags(pEmitter) & kEffectEmitterRateMask) == 1 ? kSlowRatePerSecond : kSlowRate;
  if (fRate > fSlow) return true;
  if (EffectLoadFloat(pEmitter, kEffectEmitterTotalAt) == 0.0f) return true;
  auto* p = const_cast<uint8_t*>(pEmitter);
  for (uint32_t i = 0; i < TrackCount(pEmitter); ++i) {
    const uint8_t* pTrack = EffectEmitterTrack(p, i);
    // Even a stopped emitter stays alive while a track aimed at the rate word still answers true
    // to QueryTrack.
    if (EffectLoadS32(pTrack, kEffectTrackOutputAt) == static_cast<int32_t>(kEffectEmitterRateAt) &&
        QueryTrack(pTrack, pEmitter, kEffectEmitterRecordSize))
      return true;
  }
  return false;
}

void EffectEmitterSetParameter(uint8_t* pEmitter, uint32_t dwCommand, void* pBlock) {
  uint8_t* pShape = EffectEmitterShape(pEmitter);
  switch (GetEffectCommandKind(dwCommand)) {
    case kEffectCommandVisible: {
      const uint32_t dwFlags = Flags(pEmitter);
      // Only whether the block is null matters here; its contents are not read.
      EffectStoreU32(pEmitter, kEffectEmitterFlagsAt,
                     pBlock ? dwFlags | kEffectEmitterEnabled : dwFlags & ~kEffectEmitterEnabled);
      break;
    }
    case kEffectCommandReset:
      EffectEmitterReset(pEmitter);
      break;
    case kEffectCommandKind2:
      // Byte 48 is the matrix's fourth row, the position. The pristine copy is untouched, so a
      // reset from a separate copy undoes this.
      if (pBlock && pShape) std::memcpy(pShape + kEffectShapeMatrixAt + 48, pBlock, 16);
      break;
    case kEffectCommandKind3:
      if (pBlock && pShape) std::memcpy(pShape + kEffectShapeMatrixAt, pBlock, 64);
      break;
    case kEffectCommandBurst:
      // Shares the remainder with the steps: a burst of 2.5 on a carried 0.6 emits 3 and leaves
      // 0.1. It does not raise the total.
      EffectEmitterEmit(pEmitter, EffectBlockFloat(pBlock), 0.0f);
      break;
    case kEffectCommandTransform:
      if (pBlock) EffectEmitterSpawnAt(pEmitter, *static_cast<const S_EFFECT_SPAWN_BLOCK*>(pBlock));
      break;
    case kEffectCommandValue: {
      auto* pParam = static_cast<S_EFFECT_PARAM*>(pBlock);
      if (!pParam) break;
      const uint32_t id = pParam->dwId;
      S_EFFECT_LINK_FRAME* pFrame = EffectEmitterFrame(pEmitter);
      if (id == 0) {
        const S_VECTOR4 v = pParam->GetVector();
        if (pShape) std::memcpy(pShape + kEffectShapeMatrixAt + 48, &v, sizeof v);
      } else if (id == 1) {
        const S_MATRIX44 m = pParam->GetMatrix();
        if (pShape) std::memcpy(pShape + kEffectShapeMatrixAt, &m, sizeof m);
      } else if (id == 2) {
        EffectStoreFloat(pEmitter, kEffectEmitterRateAt, pParam->GetFloat());
      } else if (id >= 3 && id <= 12) {
        // The table reorders ids into storage slots: id 3 goes to slot 3, at byte 12 of the
        // working values, and id 5 to slot 0.
        EffectStoreFloat(pEmitter, kEffectEmitterWorkAt + 4 * kValueOfId[id - 3], pParam->GetFloat());
      } else if (id >= 15 && id <= 18) {
        const int32_t n = pParam->GetInt();
        if (id == 15) pFrame->nLinkA = n;
        if (id == 16) pFrame->dwNodeA = static_cast<uint32_t>(n);
        if (id == 17) pFrame->nLinkB = n;
        if (id == 18) pFrame->dwNodeB = static_cast<uint32_t>(n);
        // Binds after each single id, so sending a link and its node as two commands binds once
        // with the old node in between.
        Rebind(pEmitter);
      } else if (id == 19) {
        // Changes only the value a reset copies from; the running rate stays until then.
        EffectStoreFloat(pEmitter, kEffectEmitterInitialRateAt, pParam->GetFloat());
      } else if (id >= 20 && id <= 29) {
        EffectStoreFloat(pEmitter, kEffectEmitterInitialAt + 4 * kValueOfId[id - 20], pParam->GetFloat());
      }
      break;
    }
    default:
      break;
  }
}

void EffectEmitterSpawnAt(uint8_t* pEmitter, const S_EFFECT_SPAWN_BLOCK& block) {
  const uint32_t dwMode = block.dwMode;
  // With none of the low four mode bits set, the count is an ordinary burst from the shape,
  // subject to the remainder and the per-call limit.
  if (!(dwMode & 0xFu)) {
    EffectEmitterEmit(pEmitter, static_cast<float>(block.dwCount), 0.0f);
    return;
  }
  S_EFFECT_LINK_FRAME* pFrame = EffectEmitterFrame(pEmitter);
  // The given transform in the emitter's space.
  S_MATRIX44 m = kIdentity;
  // The matrix wins if both bits are set. With neither, m stays identity and particles start at
  // the origin of the emitter's space.
  if (dwMode & kEffectSpawnMatrix) {
    if (!block.pA) return;
    S_MATRIX44 a;
    std::memcpy(&a, block.pA, sizeof a);
    m = Then(a, pFrame->matInverse);
  } else if (dwMode & kEffectSpawnPosition) {
    if (!block.pA) return;
    S_VECTOR4 a;
    std::memcpy(&a, block.pA, sizeof a);
    S_VECTOR4 at;
    Vec4Transform(&at, &pFrame->matInverse, &a);
    EmitPutRow(&m, 3, at);
  }
  const S_VECTOR4 origin = Row(m, 3);
  if (dwMode & (kEffectSpawnDirection | kEffectSpawnDirectionRow3)) {
    if (!block.pC) return;
    // The direction is expressed relative to the spawn transform, hence the inverse of m.
    const S_MATRIX44 inverse = InverseOrIdentity(m);
    S_VECTOR4 d;
    if (dwMode & kEffectSpawnDirection) {
      S_VECTOR4 c;
      std::memcpy(&c, block.pC, sizeof c);
      Vec4TransformNormal(&d, &inverse, &c);
    } else {
      S_MATRIX44 c;
      std::memcpy(&c, block.pC, sizeof c);
      // Here the block is a whole matrix, and its position row, seen from m, serves as the
      // direction.
      d = Row(Then(c, inverse), 3);
    }
    EachLinkRepeated(pEmitter, block.dwCount,
                     [&](uint8_t* pLink) { return SpawnWithDirection(pLink, m, d, pEmitter, pFrame); });
    return;
  }
  if (!(dwMode & kEffectSpawnMatrix)) {
    EachLinkRepeated(pEmitter, block.dwCount,
                     [&](uint8_t* pLink) { return SpawnBatch(pLink, origin, origin, pEmitter, m, 0.0f); });
    return;
  }
  S_VECTOR4 inherited;
  // Computed once, as every spawn of this call starts at the same origin.
  Vec4Transform(&inherited, &pFrame->matVelocity, &origin);
  EachLinkRepeated(pEmitter, block.dwCount, [&](uint8_t* pLink) {
    // Only an own-space link without the inherit flag starts without the frame's velocity; all
    // others receive it.
    const bool bNone = OwnSpace(pLink) && !(EffectSpawnLinkFlags(pLink) & kEffectSpawnInheritVelocity);
    return SpawnIntoUnit(pLink, m, origin, bNone ? kNoVector : inherited, pEmitter, pFrame, 0.0f);
  });
}

}  // namespace zeb2
