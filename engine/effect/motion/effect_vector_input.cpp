// Vector inputs: the 21 kinds.
#include "engine/effect/motion/effect_vector_input.h"

#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/motion/effect_motion_access.h"
#include "engine/effect/vector/effect_vector_source.h"

namespace zeb2 {
namespace effect_vector_input_detail {

const S_VECTOR4 kSlotVectors[4] = {};

// Ignores the world position: the slot's vector is the same everywhere.
void CopySlot(S_VECTOR4* pOut, const S_VECTOR4*, const void* pArgument) { *pOut = *static_cast<const S_VECTOR4*>(pArgument); }

uint8_t* Source(uint8_t* pRecord, size_t nAt) { return MotionFollow(pRecord + nAt); }
// Lists start at +28 in every kind that has one, and each entry is an offset from its own word, so
// entry 2 counts from +36.
uint8_t* Listed(uint8_t* pRecord, uint32_t i) { return MotionFollow(pRecord + 28 + 4 * size_t{i}); }

// What one evaluation needs to know of the particle. It is rebuilt on every GetVectorInput call,
// so nothing is cached between calls, and the attributes are read only when a kind asks for them.
struct SParticle {
  const uint8_t* pUnit;
  const uint8_t* pParticle;
  const uint8_t* pParent;
  S_VECTOR4 P9() const { return MotionVector(pUnit, pParticle, kMotionAttrPosition); }
  S_VECTOR4 P6() const { return MotionVector(pUnit, pParticle, kMotionAttrWorldPosition); }
  S_VECTOR4 ToParent(const S_VECTOR4& v) const {
    // Without a parent the vector stays as it is, so the parent kinds still give a usable result.
    return pParent ? MotionTurn(v, *MotionParentMatrix(pParent, kEffectMotionParentInverseAt)) : v;
  }
  S_VECTOR4 ToSpawn(const S_VECTOR4& v) const {
    return MotionTurn(v, MotionMatrix(pUnit, pParticle, kMotionAttrSpawnInverse));
  }
  // The parent is itself read as a link frame; a particle without one passes null to the linked
  // evaluation.
  const S_EFFECT_LINK_FRAME* Link() const { return reinterpret_cast<const S_EFFECT_LINK_FRAME*>(pParent); }
};

S_VECTOR4 At(uint8_t* pSource, const S_VECTOR4& p) {
  S_VECTOR4 v;
  EvaluateVectorSource(pSource, &v, p);
  return v;
}
S_VECTOR4 Linked(uint8_t* pSource, const S_VECTOR4& p, const SParticle& q) {
  S_VECTOR4 v;
  EvaluateVectorSourceLinked(pSource, &v, p, q.Link());
  return v;
}
S_VECTOR4 Slot(uint8_t* pRecord, const SParticle& q) {
  // The mask keeps the index within the four slots: a stored 5 picks slot 1.
  const S_EFFECT_VECTOR_SLOT& slot = EffectGlobalVectorSlots[EffectLoadU32(pRecord, 16) & 3u];
  const S_VECTOR4 world = q.P6();
  S_VECTOR4 v{};
  slot.pProvider(&v, &world, slot.pArgument);
  return v;
}

// The kinds differ in two choices: the position a source is sampled at (P9 or P6), and the frames
// the sampled vector is then turned into. Vectors sampled at P9 are used unturned.
S_VECTOR4 Get(uint8_t* r, uint32_t dwKind, const SParticle& q) {
  constexpr S_VECTOR4 kZero{};
  switch (dwKind) {
    case 0:
      return At(Source(r, 16), q.P9());
    case 1:
      return q.ToParent(At(Source(r, 16), q.P6()));
    case 2:
      return q.ToSpawn(At(Source(r, 16), q.P6()));
    case 3:
      // The parent turn comes first and the spawn turn second; the two do not commute in general,
      // so the order matters here and in kinds 6, 12, 16 and 20.
      return q.ToSpawn(q.ToParent(At(Source(r, 16), q.P6())));
    case 4:
    case 5:
    case 6: {
      const uint32_t L = EffectLoadU32(r, 16);
      const uint32_t N = EffectLoadU32(r, 24);
      S_VECTOR4 a = kZero;
      // L splits the list: with L = 2 and N = 5, sources 0 and 1 are sampled at P9, and 2 to 4 at
      // P6. The test against N keeps an L beyond the list from reading past its end.
      for (uint32_t i = 0; i < L && i < N; ++i) a = MotionAdd(a, At(Listed(r, i), q.P9()));
      if (L >= N) return a;
      S_VECTOR4 b = kZero;
      for (uint32_t i = L; i < N; ++i) b = MotionAdd(b, At(Listed(r, i), q.P6()));
      // The second part is turned once as a sum, which equals turning each source's vector since
      // turning is linear.
      if (dwKind == 4) return MotionAdd(a, q.ToParent(b));
      if (dwKind == 5) return MotionAdd(a, q.ToSpawn(b));
      return MotionAdd(a, q.ToSpawn(q.ToParent(b)));
    }
    case 7:
      return Linked(Source(r, 16), q.P9(), q);
    case 8:
      return q.ToSpawn(Linked(Source(r, 16), q.P6(), q));
    case 9: {
      S_VECTOR4 p = q.P6();
      if (q.pParent) {
        // Here the sampling position itself is moved into the parent's frame, so w is 1 to bring
        // in the matrix's translation row. The particle's own w is put back afterwards.
        const S_VECTOR4 h{p.x, p.y, p.z, 1.0f};
        Vec4Transform(&p, MotionParentMatrix(q.pParent, kEffectMotionParentInverseAt), &h);
        p.w = q.P6().w;
      }
      return q.ToSpawn(At(Source(r, 16), p));
    }
    case 10: {
      const uint32_t L = EffectLoadU32(r, 16);
      const uint32_t K = EffectLoadU32(r, 20);
      S_VECTOR4 sum = kZero;
      for (uint32_t i = 0; i < L && i < K; ++i) sum = MotionAdd(sum, At(Listed(r, i), q.P9()));
      for (uint32_t i = L; i < K; ++i) sum = MotionAdd(sum, Linked(Listed(r, i), q.P9(), q));
      return sum;
    }
    case 11:
    case 12: {
      const uint32_t L = EffectLoadU32(r, 16);
      const uint32_t K = EffectLoadU32(r, 20);
      const uint32_t N = EffectLoadU32(r, 24);
      S_VECTOR4 c = kZero;
      // Three ranges share one list: with L = 1, K = 3 and N = 4, source 0 is sampled at P9, 1 and
      // 2 linked at P6, and 3 plainly at P6. The record must keep L <= K <= N, because its size
      // counts N entries only.
      for (uint32_t i = 0; i < L; ++i) c = MotionAdd(c, At(Listed(r, i), q.P9()));
      S_VECTOR4 d = kZero;
      for (uint32_t i = L; i < K; ++i) d = MotionAdd(d, Linked(Listed(r, i), q.P6(), q));
      for (uint32_t i = K; i < N; ++i) d = MotionAdd(d, At(Listed(r, i), q.P6()));
      return MotionAdd(c, dwKind == 11 ? q.ToSpawn(d) : q.ToSpawn(q.ToParent(d)));
    }
    case 13:
      return Slot(r, q);
    case 14:
      return q.ToParent(Slot(r, q));
    case 15:
      return q.ToSpawn(Slot(r, q));
    case 16:
      return q.ToSpawn(q.ToParent(Slot(r, q)));
    case 17:
    case 18:
    case 19:
    case 20: {
      // The embedded input has its own kind and table word, and its result is added as it is; the
      // outer kind turns only the slot's vector.
      const S_VECTOR4 inner = GetVectorInput(r + kEffectVectorInputNestedAt, q.pUnit, q.pParticle);
      S_VECTOR4 s = Slot(r, q);
      if (dwKind == 18) s = q.ToParent(s);
      if (dwKind == 19) s = q.ToSpawn(s);
      if (dwKind == 20) s = q.ToSpawn(q.ToParent(s));
      return MotionAdd(inner, s);
    }
    default:
      return kZero;
  }
}

}  // namespace effect_vector_input_detail

namespace vi = effect_vector_input_detail;

const S_EFFECT_VECTOR_SLOT EffectGlobalVectorSlots[4] = {
    {vi::CopySlot, &vi::kSlotVectors[0]}, {vi::CopySlot, &vi::kSlotVectors[1]}, {vi::CopySlot, &vi::kSlotVectors[2]}, {vi::CopySlot, &vi::kSlotVectors[3]}};

void BindVectorInput(uint8_t* pRecord) {
  const uint32_t dwKind = EffectLoadU32(pRecord, kEffectElementKindAt);
  // The embedded input is bound along with its owner, and through it any further one nested
  // inside.
  if (dwKind >= 17 && dwKind <= 20) BindVectorInput(pRecord + kEffectVectorInputNestedAt);
  // Unlike a torque term, the word is stored for every kind; an unknown one ends in the default
  // case of Get and yields zero.
  EffectStoreU32(pRecord, kEffectElementTableAt, dwKind + 1);
}

S_VECTOR4 GetVectorInput(uint8_t* pRecord, const uint8_t* pUnit, const uint8_t* pParticle) {
  uint32_t dwEntry = EffectLoadU32(pRecord, kEffectElementTableAt);
  if (dwEntry == 0) {
    BindVectorInput(pRecord);
    dwEntry = EffectLoadU32(pRecord, kEffectElementTableAt);
  }
  const vi::SParticle q{pUnit, pParticle, MotionParent(pUnit, pParticle)};
  return vi::Get(pRecord, dwEntry - 1, q);
}

uint64_t EffectVectorInputSize(const uint8_t* r) {
  switch (EffectLoadU32(r, kEffectElementKindAt)) {
    case 0: case 1: case 2: case 3: case 7: case 8: case 9: case 13: case 14: case 15: case 16:
      return 20;
    case 4: case 5: case 6: case 11: case 12:
      // The count is widened before the multiplication: a count of 0x40000000 would otherwise wrap
      // to 0 and make a huge list look like 28 bytes. With N = 3 the size is 40.
      return 28 + 4 * uint64_t{EffectLoadU32(r, 24)};
    case 10:
      return 28 + 4 * uint64_t{EffectLoadU32(r, 20)};
    case 17: case 18: case 19: case 20:
      // Counts the embedded input at its smallest, 20 bytes, giving 52. An embedded kind with a
      // list needs more, so its own size has to be asked for at +32.
      return kEffectVectorInputNestedAt + 20;
    default:
      return 0;
  }
}

// For kinds 17 to 20 the mask covers the slot part only; the embedded input's attributes come from
// a call with its own kind.
uint64_t EffectVectorInputAttributes(uint32_t dwKind) {
  constexpr uint64_t P9 = 1ull << kMotionAttrPosition;
  constexpr uint64_t P6 = 1ull << kMotionAttrWorldPosition;
  constexpr uint64_t S = 1ull << kMotionAttrSpawnInverse;
  switch (dwKind) {
    case 0: case 7: case 10:
      return P9;
    case 1: case 13: case 14: case 17: case 18:
      return P6;
    case 2: case 3: case 8: case 9: case 15: case 16: case 19: case 20:
      return P6 | S;
    case 4:
      return P9 | P6;
    case 5: case 6: case 11: case 12:
      return P9 | P6 | S;
    default:
      return 0;
  }
}

}  // namespace zeb2
