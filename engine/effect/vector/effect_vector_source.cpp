// Vector sources: evaluation, reset, step and parameter commands.
#include "engine/effect/vector/effect_vector_source.h"

#include <cmath>
#include <cstring>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/element/effect_value_source.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/math/effect_noise.h"
#include "engine/effect/math/effect_random.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/object/effect_param.h"
#include "engine/system/math_values.h"

namespace zeb2 {
namespace effect_vector_source_detail {

// The fields are copied out byte by byte, so the record needs no alignment and no typed view.
S_VECTOR4 V(const uint8_t* p, size_t nAt) {
  S_VECTOR4 v;
  std::memcpy(&v, p + nAt, sizeof v);
  return v;
}
void Copy(uint8_t* p, size_t nTo, size_t nFrom, size_t nBytes) { std::memmove(p + nTo, p + nFrom, nBytes); }

constexpr S_VECTOR4 kZero{0.0f, 0.0f, 0.0f, 0.0f};

// The offset counts from the field's own address, so a record tree works wherever it is placed. An
// offset of 0 means the field names nothing and gives null. No bounds are checked here.
uint8_t* Follow(uint8_t* pField) {
  const int32_t n = EffectLoadS32(pField, 0);
  return n ? pField + n : nullptr;
}
const uint8_t* Follow(const uint8_t* pField) {
  const int32_t n = EffectLoadS32(pField, 0);
  return n ? pField + n : nullptr;
}

S_EFFECT_LINK_FRAME* GroupLink(uint8_t* pGroup) {
  return reinterpret_cast<S_EFFECT_LINK_FRAME*>(Follow(pGroup + kEffectVectorGroupLinkAt));
}
uint8_t* Child(uint8_t* pGroup, uint32_t i) { return Follow(pGroup + kEffectVectorGroupChildrenAt + 4 * size_t{i}); }
uint32_t ChildCount(const uint8_t* pGroup) { return EffectLoadU32(pGroup, kEffectVectorGroupCountAt); }
uint8_t* Envelope(uint8_t* pSource) { return Follow(pSource + kEffectVectorSourceEnvelopeAt); }

// The point as the link's inverse world matrix places it (x, y, z; w kept).
S_VECTOR4 ToLink(const S_EFFECT_LINK_FRAME& link, const S_VECTOR4& p) {
  // A w of 1 makes the matrix's translation apply. The caller's own w goes back into the result.
  const S_VECTOR4 q{p.x, p.y, p.z, 1.0f};
  S_VECTOR4 r;
  Vec4Transform(&r, &link.matInverse, &q);
  return {r.x, r.y, r.z, p.w};
}

// Declared ahead because Field and Evaluate call each other for groups. With bOverride, pLink
// replaces the group's own link even when it is null, which means no frame at all. Without it,
// pLink is ignored.
void Evaluate(uint8_t* pSource, S_VECTOR4* pOut, const S_VECTOR4& p, const S_EFFECT_LINK_FRAME* pLink, bool bOverride);

// The plain field of kinds 0 to 9 (a group sums its children, in its frame).
S_VECTOR4 Field(uint8_t* s, uint32_t dwKind, const S_VECTOR4& p, const S_EFFECT_LINK_FRAME* pLink, bool bOverride) {
  switch (dwKind) {
    case 0: {
      const S_EFFECT_LINK_FRAME* pFrame = bOverride ? pLink : GroupLink(s);
      const S_VECTOR4 q = pFrame ? ToLink(*pFrame, p) : p;
      S_VECTOR4 sum = kZero;
      const uint32_t n = ChildCount(s);
      for (uint32_t i = 0; i < n; ++i) {
        S_VECTOR4 v;
        // Children get the point already in this group's frame and no override, so an override
        // reaches the outermost group only. A nested group applies its own link on top of this
        // frame.
        Evaluate(Child(s, i), &v, q, nullptr, false);
        sum = Add(sum, v);
      }
      // The sum is a direction, so it is turned back by the current matrix without translation. A
      // group without children gives zero.
      if (pFrame) Vec4TransformNormal(&sum, &pFrame->matCurrent, &sum);
      return sum;
    }
    case 1:
      return V(s, 32);
    case 2: {
      // Outside radius R the strength falls with the square of the distance; inside it grows
      // linearly from the centre, and the two meet at R. With S = 8 and R = 2, distance 1 gives 1,
      // distance 2 gives 2 and distance 4 gives 0.5. A zero R at the centre gives zero instead of
      // dividing by zero.
      const S_VECTOR4 d = Sub(p, V(s, 32));
      const float r2 = Dot3(d, d);
      const float R = EffectLoadFloat(s, 64);
      const float S = EffectLoadFloat(s, 68);
      if (r2 > R * R) return Scale(d, S / (std::sqrt(r2) * r2));
      const float fDen = R * R * R;
      return fDen != 0.0f ? Scale(d, S / fDen) : kZero;
    }
    case 3: {
      const S_VECTOR4 d = Sub(p, V(s, 32));
      const S_VECTOR4 a = V(s, 48);
      const float r2 = Dot3(d, d);
      const float t = Dot3(d, a);
      const float R = EffectLoadFloat(s, 96);
      const float S = EffectLoadFloat(s, 100);
      // Inside the sphere the field runs along a alone. R * R - r2 is not negative here, which
      // keeps the root real. For a unit a, both forms agree on the axis at the surface: with S = 4
      // and R = 2 each gives a length of 1.
      if (r2 <= R * R) {
        const float R4 = R * R * R * R;
        if (R4 == 0.0f) return kZero;
        return Scale(a, 2.0f * S * std::sqrt(t * t + R * R - r2) / R4);
      }
      const float k1 = S / (std::sqrt(r2) * r2);
      const float k2 = 3.0f * k1 * t / r2;
      return Sub(Scale(d, k2), Scale(a, k1));
    }
    case 4:
    case 5: {
      const S_VECTOR4 d = Sub(p, V(s, 32));
      const S_VECTOR4 n = V(s, 48);
      // Removing the part along n leaves the offset from the line through the centre, provided n
      // has length 1. The subtraction may disturb w, so w is taken from d again.
      S_VECTOR4 dp = Sub(d, Scale(n, Dot3(d, n)));
      dp.w = d.w;
      const float r2 = Dot3(dp, dp);
      // Q is compared with the squared distance directly, unlike R in kinds 2 and 3, which the
      // code squares itself.
      const float Q = EffectLoadFloat(s, dwKind == 4 ? 96 : 128);
      const float S = EffectLoadFloat(s, dwKind == 4 ? 100 : 132);
      // A point on the line is inside whatever squared radius the file gives (a negative
      // one too): the outside form divides by its distance. So in kinds 6 and 9.
      if (dwKind == 4) {
        // Strength grows linearly up to the radius and then falls as one over the distance. With Q
        // = 4 and S = 8, distance 1 gives 2, distance 2 gives 4 and distance 4 gives 2 again.
        if (r2 <= Q || r2 == 0.0f) return Q != 0.0f ? Scale(dp, S / Q) : kZero;
        return Scale(dp, S / r2);
      }
      const S_VECTOR4 m = V(s, 64);
      const float t = Dot3(dp, m);
      if (r2 <= Q || r2 == 0.0f) {
        if (Q == 0.0f) return kZero;
        // With m of length 1, t * t is at most r2, and inside a positive Q r2 is at most Q, so the
        // value under the root lies between 0 and 1.
        return Scale(m, 2.0f * S * std::sqrt((t * t - r2) / Q + 1.0f) / Q);
      }
      const float k1 = S / r2;
      const float k2 = 2.0f * k1 * t / r2;
      return Sub(Scale(dp, k2), Scale(m, k1));
    }
    case 6: {
      const S_VECTOR4 d = Sub(p, V(s, 32));
      // The cross product points around the axis, and for a unit axis its length is the distance
      // from it. The flow therefore turns like a rigid body inside and slows as one over the
      // distance outside.
      const S_VECTOR4 w = Cross3(V(s, 48), d);
      const float q = Dot3(w, w);
      const float Q = EffectLoadFloat(s, 96);
      const float S = EffectLoadFloat(s, 100);
      if (q <= Q || q == 0.0f) return Q != 0.0f ? Scale(w, S / Q) : kZero;
      return Scale(w, S / q);
    }
    case 7: {
      const float fAmplitude = EffectLoadFloat(s, 32);
      const float fRate = EffectLoadFloat(s, 36);
      const float fFrequency = EffectLoadFloat(s, 40);
      const uint32_t dwOctaves = EffectLoadU32(s, 44);
      const uint32_t dwMask = EffectLoadU32(s, 48);
      // The chosen coordinates are packed to the front, and their count becomes the noise's
      // dimension. Mask 5 takes x and z, giving two coordinates; bit 8 adds the source's running
      // time at offset 16, scaled by the rate. With none of the four bits set the field is zero.
      float af[4] = {};
      uint32_t n = 0;
      if (dwMask & 1u) af[n++] = fFrequency * p.x;
      if (dwMask & 2u) af[n++] = fFrequency * p.y;
      if (dwMask & 4u) af[n++] = fFrequency * p.z;
      if (dwMask & 8u) af[n++] = fRate * EffectLoadFloat(s, 16);
      if (n == 0) return kZero;
      const S_VECTOR4 c{af[0], af[1], af[2], af[3]};
      S_VECTOR4 out;
      EffectVectorNoiseSumN(&out, &c, fAmplitude, dwOctaves, n);
      return out;
    }
    case 8: {
      const float fFrequency = EffectLoadFloat(s, 40);
      // The parameters lie where kind 7 has them, but there is no mask: position and running time
      // are always all used.
      const S_VECTOR4 c{fFrequency * p.x, fFrequency * p.y, fFrequency * p.z, EffectLoadFloat(s, 36) * EffectLoadFloat(s, 16)};
      S_VECTOR4 out;
      EffectDifferenceNoiseSum4(&out, &c, EffectLoadFloat(s, 32), EffectLoadU32(s, 44));
      return out;
    }
    case 9: {
      const S_VECTOR4 d = Sub(p, V(s, 32));
      const S_VECTOR4 a = V(s, 48);
      // Three parts are mixed: t around the axis, dp away from it and a along it, weighted by S1,
      // S2 and S3.
      const S_VECTOR4 dp = Sub(d, Scale(a, Dot3(d, a)));
      const S_VECTOR4 t = Cross3(a, d);
      const float r2 = Dot3(dp, dp);
      const float Q = EffectLoadFloat(s, 96);
      float g;
      if (r2 <= Q || r2 == 0.0f) {
        if (Q == 0.0f) return kZero;
        g = 1.0f / Q;
      } else {
        g = 1.0f / r2;
      }
      const float S1 = EffectLoadFloat(s, 100);
      const float S2 = EffectLoadFloat(s, 104);
      const float S3 = EffectLoadFloat(s, 108);
      // For a unit axis t and dp are as long as the distance, so the root gives the axial part the
      // same falloff. With Q = 4, the shared factor is 0.25 at distance 1, 0.5 at distance 2 and
      // 0.25 at distance 4.
      return Add(Add(Scale(t, S1 * g), Scale(dp, S2 * g)), Scale(a, std::sqrt(r2) * S3 * g));
    }
    default:
      return kZero;
  }
}

// Kinds 10 to 19 are the fields of kinds 0 to 9 multiplied by an envelope: kind 13 is kind 3 with
// one. A missing envelope counts as 1, and an envelope of exactly 0 skips the field's work.
void Evaluate(uint8_t* pSource, S_VECTOR4* pOut, const S_VECTOR4& p, const S_EFFECT_LINK_FRAME* pLink, bool bOverride) {
  const uint32_t dwKind = EffectLoadU32(pSource, kEffectElementKindAt);
  if (dwKind < 10) {
    *pOut = Field(pSource, dwKind, p, pLink, bOverride);
    return;
  }
  // The envelope is read where the field is: a linked group's, in its frame.
  S_VECTOR4 q = p;
  if (dwKind == 10) {
    const S_EFFECT_LINK_FRAME* pFrame = bOverride ? pLink : GroupLink(pSource);
    if (pFrame) q = ToLink(*pFrame, p);
  }
  uint8_t* pEnvelope = Envelope(pSource);
  const float e = pEnvelope ? EffectValueSourceValue(pEnvelope, &q.x) : 1.0f;
  if (e == 0.0f) {
    *pOut = kZero;
    return;
  }
  *pOut = Scale(Field(pSource, dwKind - 10, p, pLink, bOverride), e);
}

// A record's first word is its byte size, which gives the context its extent.
S_EFFECT_VALUE_CONTEXT ContextOf(const uint8_t* pRecord) { return {pRecord, EffectLoadU32(pRecord, 0)}; }

// Tracks write into pSource, within its own size, while their expressions read pContextRecord. The
// table at offset 24 holds offsets that each count from their own entry.
void ApplyTracks(uint8_t* pSource, const uint8_t* pContextRecord, float fDt) {
  const uint32_t n = EffectLoadU32(pSource, kEffectVectorSourceTrackCountAt);
  if (n == 0) return;
  uint8_t* pTable = Follow(pSource + 24);
  S_EFFECT_EXPRESSION_CONTEXT context;
  context.pBlock = pContextRecord;
  context.dwSize = EffectLoadU32(pContextRecord, 0);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* pEntry = pTable + 4 * size_t{i};
    ApplyTrack(Follow(pEntry), pSource, EffectLoadU32(pSource, 0), context, fDt);
  }
}

// A group that has no link or names no image keeps its link as it is.
void RefreshLink(uint8_t* pGroup) {
  S_EFFECT_LINK_FRAME* pLink = GroupLink(pGroup);
  if (pLink && EffectLoadS32(pGroup, kEffectVectorGroupImageAt) != 0) pLink->Bind(EffectVectorGroupContainer(pGroup));
}

void StepGroup(uint8_t* pGroup, float fDt);

// The order matters: tracks change the child's fields first, then the envelope is updated from the
// changed record, then a nested group steps. The clock at offset 16 moves last, so the first step
// after a reset still reads time 0. The tracks' expressions read the parent group, whose own
// tracks have already run.
void StepChild(uint8_t* pChild, uint8_t* pGroup, float fDt) {
  ApplyTracks(pChild, pGroup, fDt);
  if (uint8_t* pEnvelope = Envelope(pChild)) UpdateValueSource(pEnvelope, ContextOf(pChild));
  const uint32_t dwKind = EffectLoadU32(pChild, kEffectElementKindAt);
  if (dwKind % 10 == 0) StepGroup(pChild, fDt);
  EffectStoreFloat(pChild, 16, EffectLoadFloat(pChild, 16) + fDt);
}

// The link is handled before the children. Binding is tried again in every step, and the frame's
// own update runs only when Bind returns false.
void StepGroup(uint8_t* pGroup, float fDt) {
  if (S_EFFECT_LINK_FRAME* pLink = GroupLink(pGroup)) {
    const CEffectContainer* pContainer =
        EffectLoadS32(pGroup, kEffectVectorGroupImageAt) != 0 ? EffectVectorGroupContainer(pGroup) : nullptr;
    if (!pLink->Bind(pContainer)) pLink->Update(fDt);
  }
  const uint32_t n = ChildCount(pGroup);
  for (uint32_t i = 0; i < n; ++i) StepChild(Child(pGroup, i), pGroup, fDt);
}

// Each kind but the group keeps its starting values beside the working ones that evaluation reads,
// and a reset copies them back over whatever tracks wrote. Kind 3 restores 32 to 63 from 64 to 95,
// and 96 to 103 from 104 to 111. A new field needs its place in both halves.
void ResetKind(uint8_t* s, uint32_t dwKind) {
  switch (dwKind) {
    case 0: {
      if (S_EFFECT_LINK_FRAME* pLink = GroupLink(s)) {
        pLink->SetObjects(nullptr, nullptr);
        // The count is set rather than raised, so repeated resets do not add up.
        pLink->dwRefCount = 1;
      }
      const uint32_t n = ChildCount(s);
      for (uint32_t i = 0; i < n; ++i) ResetVectorSource(Child(s, i));
      RefreshLink(s);
      break;
    }
    case 1:
      Copy(s, 32, 48, 16);
      break;
    case 2:
      Copy(s, 32, 48, 16);
      Copy(s, 64, 72, 8);
      break;
    case 3:
    case 4:
    case 6:
      Copy(s, 32, 64, 32);
      Copy(s, 96, 104, 8);
      break;
    case 5:
      Copy(s, 32, 80, 48);
      Copy(s, 128, 136, 8);
      break;
    case 7:
      // Only amplitude, rate and frequency have starting values; the words at 44 and 48 stay as
      // they are.
      Copy(s, 32, 52, 12);
      EffectInitVectorTable();
      break;
    case 8:
      Copy(s, 32, 52, 12);
      EffectInitScalarTable();
      break;
    case 9:
      Copy(s, 32, 64, 32);
      Copy(s, 96, 112, 16);
      break;
    default:
      break;
  }
}

}  // namespace effect_vector_source_detail

namespace vs = effect_vector_source_detail;

uint32_t EffectVectorSourceKindSize(uint32_t dwKind) {
  // Enveloped kinds share the size of their plain kind, so 13 gives 112 like 3. An unknown kind
  // gives 0.
  static constexpr uint32_t kSizes[10] = {48, 64, 80, 112, 112, 144, 112, 64, 64, 128};
  return dwKind < kEffectVectorSourceKindCount ? kSizes[dwKind % 10] : 0;
}

const CEffectContainer* EffectVectorGroupContainer(const uint8_t* pGroup) {
  const uint8_t* pImage = vs::Follow(pGroup + kEffectVectorGroupImageAt);
  if (!pImage) return nullptr;
  plat::Ptr32<CEffect> owner;
  // The image is raw bytes holding a 32-bit pointer, so it is copied out before use. No image or
  // no owning effect gives null.
  std::memcpy(&owner, pImage + offsetof(S_PARTICLE_SYSTEM, pOwner), sizeof owner);
  const CEffect* pEffect = owner.get();
  return pEffect ? pEffect->GetOwner() : nullptr;
}

void EvaluateVectorSource(uint8_t* pSource, S_VECTOR4* pOut, const S_VECTOR4& p) { vs::Evaluate(pSource, pOut, p, nullptr, false); }

// A null pLink evaluates an outermost group in no frame, not in its own link.
void EvaluateVectorSourceLinked(uint8_t* pSource, S_VECTOR4* pOut, const S_VECTOR4& p, const S_EFFECT_LINK_FRAME* pLink) {
  vs::Evaluate(pSource, pOut, p, pLink, true);
}

// For a group this runs down the whole tree, as ResetKind calls it again for each child.
void ResetVectorSource(uint8_t* pSource) {
  const uint32_t n = EffectLoadU32(pSource, kEffectVectorSourceTrackCountAt);
  if (n > 0) {
    uint8_t* pTable = vs::Follow(pSource + 24);
    for (uint32_t i = 0; i < n; ++i) TrackInitialiseOnce(vs::Follow(pTable + 4 * size_t{i}));
  }
  if (uint8_t* pEnvelope = vs::Envelope(pSource)) BindValueSource(pEnvelope, vs::ContextOf(pSource));
  vs::ResetKind(pSource, EffectLoadU32(pSource, kEffectElementKindAt) % 10);
  EffectStoreFloat(pSource, 16, 0.0f);
  EffectStoreU32(pSource, 8, 1);
}

// The same order as StepChild, but a source stepped from outside has no parent, so its tracks read
// its own record.
void StepVectorSource(uint8_t* pSource, float fDt) {
  vs::ApplyTracks(pSource, pSource, fDt);
  if (uint8_t* pEnvelope = vs::Envelope(pSource)) UpdateValueSource(pEnvelope, vs::ContextOf(pSource));
  if (EffectLoadU32(pSource, kEffectElementKindAt) % 10 == 0) vs::StepGroup(pSource, fDt);
  EffectStoreFloat(pSource, 16, EffectLoadFloat(pSource, 16) + fDt);
}

void SetVectorSourceParameter(uint8_t* pSource, uint32_t dwCommandKind, void* pBlock) {
  if (dwCommandKind == kEffectCommandReset) {
    ResetVectorSource(pSource);
    return;
  }
  if (dwCommandKind != kEffectCommandValue || !pBlock) return;
  // Values reach only groups (kinds 0 and 10) that have a link and a lock word of 0. A reset is
  // handled earlier and ignores the lock.
  if (EffectLoadU32(pSource, kEffectElementKindAt) % 10 != 0) return;
  S_EFFECT_LINK_FRAME* pLink = vs::GroupLink(pSource);
  if (!pLink || EffectLoadU32(pSource, kEffectVectorGroupLockAt) != 0) return;
  auto& param = *static_cast<S_EFFECT_PARAM*>(pBlock);
  const int32_t n = param.GetInt();
  switch (param.dwId) {
    case 15:
      pLink->nLinkA = n;
      break;
    case 16:
      pLink->dwNodeA = static_cast<uint32_t>(n);
      break;
    case 17:
      pLink->nLinkB = n;
      break;
    case 18:
      pLink->dwNodeB = static_cast<uint32_t>(n);
      break;
    default:
      // An unknown id leaves before the rebind; the four known ones change what the link refers
      // to, so it is bound again at once.
      return;
  }
  vs::RefreshLink(pSource);
}

}  // namespace zeb2
