// Particle attributes: the initialiser and write-back tables.
#include "engine/effect/unit/effect_attribute.h"

#include <cstdint>

#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_frame_animation.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/unit/effect_unit.h"
#include "platform/ptr32.h"

namespace zeb2 {

// Fills a particle's attributes when it spawns and restores them later by running a unit's list of
// small ops, each a kind and an argument that index two function tables. Initialisers run in list
// order, so one can use what an earlier one stored; write-backs run in reverse order. The ops
// share no state but the particle block, reached through the unit's attribute offsets, where a
// negative offset means the unit lacks the attribute. The table here pairs attribute ids for kinds
// 12 to 15, with -1 for no partner. It is not symmetric: 8 and 18 both name 7, but 7 names 18.
const int32_t EffectAttributePartnerTable[56] = {
    -1, -1, -1, -1, -1, -1, -1, 18, 7,  19, 20, 21, -1, 12, 22, 23, 24, 25, 7,  9,  10, 11, 14, 15, 16, 17, -1, 40,
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 50, -1, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 37, -1, -1, -1, -1};

namespace effect_attribute_detail {

using ParentRef = plat::Ptr32<uint8_t>;

// The zero initialiser clears the other twelve elements; m[12] to m[14] hold the translation, as
// in WithTranslation.
S_MATRIX44 Identity() {
  S_MATRIX44 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}
// x then y (row vectors: x * y).
S_MATRIX44 Then(const S_MATRIX44& x, const S_MATRIX44& y) {
  // The operands go to Matrix44Multiply in swapped order, which is what makes x act first.
  // Then(local, wp) therefore takes a local matrix out through the parent's; exchanging the
  // arguments would apply the parent first.
  S_MATRIX44 out;
  Matrix44Multiply(&out, &y, &x);
  return out;
}
// The full transform, translation included, for points whose w is 1. Directions go through Rotate.
S_VECTOR4 Times(const S_VECTOR4& v, const S_MATRIX44& m) {
  S_VECTOR4 out;
  Vec4Transform(&out, &m, &v);
  return out;
}
// For velocities and offsets, which have a direction but no place: the matrix turns them without
// adding its translation.
S_VECTOR4 Rotate(const S_VECTOR4& v, const S_MATRIX44& m) {
  S_VECTOR4 out;
  Vec4TransformNormal(&out, &m, &v);
  return out;
}
S_MATRIX44 InverseRigid(const S_MATRIX44& m) {
  S_MATRIX44 out;
  Matrix44InverseRigid(&out, &m);
  return out;
}
// Works on a by-value copy and replaces the whole last row, w included. Passing kOrigin therefore
// strips the translation and leaves 1 in m[15].
S_MATRIX44 WithTranslation(S_MATRIX44 m, const S_VECTOR4& t) {
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  m.m[15] = t.w;
  return m;
}

int32_t At(const uint8_t* pUnit, uint32_t dwId) { return EffectUnitAttribute(pUnit, dwId); }

// Copies bytes because attributes sit at raw offsets in the block. On false *pOut is untouched, so
// a caller must not read it. T has to match the attribute's stored size; nothing here checks it.
template <typename T>
bool Load(const uint8_t* pUnit, const uint8_t* pParticle, uint32_t dwId, T* pOut) {
  const int32_t n = At(pUnit, dwId);
  if (n < 0) return false;
  std::memcpy(pOut, pParticle + n, sizeof(T));
  return true;
}
// Does nothing when the unit lacks the attribute, which lets the initialisers below store every
// value of a mode without testing for each one.
template <typename T>
void Store(const uint8_t* pUnit, uint8_t* pParticle, uint32_t dwId, const T& value) {
  const int32_t n = At(pUnit, dwId);
  if (n >= 0) std::memcpy(pParticle + n, &value, sizeof(T));
}
// An attribute's value in the template.
template <typename T>
bool LoadTemplate(const uint8_t* pUnit, uint32_t dwId, T* pOut) {
  // The offset is one into a particle; the template is laid out without the gap, so it must go
  // through EffectTemplateOffset before use.
  const int32_t n = At(pUnit, dwId);
  if (n < 0) return false;
  std::memcpy(pOut, EffectUnitTemplate(pUnit) + EffectTemplateOffset(pUnit, n), sizeof(T));
  return true;
}

// The parent's world matrix, identity without a parent.
S_MATRIX44 ParentWorld(const uint8_t* pParent) {
  // Without a parent the result is identity, so callers can multiply by it unconditionally. With
  // one, the matrix is the 64 bytes from byte 16 of the parent's block.
  if (!pParent) return Identity();
  S_MATRIX44 m;
  std::memcpy(&m, pParent + 16, sizeof m);
  return m;
}
// Null both for a unit without the parent attribute and for a particle whose stored parent is
// null. The write-backs get the parent here because they have no spawn context, so it is known
// only if kind 4 stored it.
const uint8_t* ParticleParent(const uint8_t* pUnit, const uint8_t* pParticle) {
  ParentRef ref;
  return Load(pUnit, pParticle, kAttrParent, &ref) ? ref.get() : nullptr;
}

// A missing source or callback gives 0, not a neutral 1: values that are scaled by an expression,
// such as billboard colours and sizes, then come out as zero.
float Expression(const S_EFFECT_SPAWN_CONTEXT& c, uint32_t dwWhich) {
  return c.pSource && c.pSource->pExpression ? c.pSource->pExpression(c.pLink, dwWhich) : 0.0f;
}

// --- init kind 0: the unit kind's own fields (unit kinds 0 to 2) ---------------------------------
constexpr size_t kTextureIndexAt = 28;
// Four bytes in the order blue, green, red, alpha, so red is at 34 and alpha at 35.
constexpr size_t kColourAt = 32;
constexpr size_t kFloat44At = 44;
// Four words, the rectangle of the animation frame being shown; it has to be rewritten whenever
// the frame is reset.
constexpr size_t kRectAt = 48;

// The stored offset counts from the field itself, not from the unit's start. There is no test for
// zero, so this is for units that do have an animation; strips, which may have none, use
// EffectUnitFrameAnimationIfAny.
const uint8_t* FrameAnimation(const uint8_t* pUnit) {
  return pUnit + kEffectUnitFrameAnimationAt + EffectLoadS32(pUnit, kEffectUnitFrameAnimationAt);
}

// Rounds to nearest and clamps: 200 by 0.5 gives 100.5, stored as 100; 200 by 1.5 gives 300.5,
// stored as 255. The negated test also sends NaN to 0, which a plain v <= 0 would let through to
// the cast.
uint8_t ScaleChannel(uint8_t by, float f) {
  const float v = static_cast<float>(by) * f + 0.5f;
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// Both billboard variants share this code; they differ in where the animation state lies and in
// whether the float at 44 may be copied.
void InitBillboard(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, size_t nStateAt, bool bFloat44) {
  const uint8_t* pTemplate = EffectUnitTemplate(pUnit);
  // These 16 bytes include the texture index at 28, so the copy must come before the index is
  // adjusted and stored.
  std::memcpy(pParticle + 16, pTemplate + 16, 16);
  uint16_t wTexture;
  std::memcpy(&wTexture, pTemplate + kTextureIndexAt, 2);
  const uint32_t dwFrameOffset = c.pSource && c.pSource->pTextureIndex ? c.pSource->pTextureIndex(c.pLink) : 0;
  // The sum wraps at 16 bits: 65535 plus an offset of 2 gives index 1.
  wTexture = static_cast<uint16_t>(wTexture + dwFrameOffset);
  std::memcpy(pParticle + kTextureIndexAt, &wTexture, 2);
  const uint8_t* pAnimation = FrameAnimation(pUnit);
  const S_EFFECT_FRAME_ANIMATION_OPS& ops = EffectFrameAnimationOps(pAnimation);
  auto* pState = reinterpret_cast<S_FRAME_ANIMATION_STATE*>(pParticle + nStateAt);
  // A new particle starts at age 0 with the template's life: a reused node still holds
  // the last particle's, and a new block whatever its memory held.
  std::memcpy(&pState->fLife, pTemplate + nStateAt + offsetof(S_FRAME_ANIMATION_STATE, fLife), sizeof pState->fLife);
  pState->fAge = 0.0f;
  const uint32_t dwSeed = c.pSource && c.pSource->pRandom ? c.pSource->pRandom(c.pLink) : 0;
  // Sets the start frame that the next line uses for the rectangle, so the two cannot be
  // exchanged.
  ops.pStart(pAnimation, pState, dwSeed);
  std::memcpy(pParticle + kRectAt, ops.pFrameRect(pAnimation, pState->dwStartFrame), 16);
  // The colour: the template's, each channel scaled by the link's colour expression.
  static constexpr size_t kByteOfChannel[4] = {2, 1, 0, 3};  // red, green, blue, alpha
  // Reads the template's bytes, not the particle's, so a reused particle is not scaled twice. A
  // template red of 200 with an expression of 0.5 puts 100 in byte 34.
  for (uint32_t ch = 0; ch < 4; ++ch)
    pParticle[kColourAt + kByteOfChannel[ch]] =
        ScaleChannel(pTemplate[kColourAt + kByteOfChannel[ch]], Expression(c, kSpawnExprColour0 + ch));
  // The word at 16 came from the template a few lines above; only a zero there lets the float at
  // 44 be copied.
  if (bFloat44 && EffectLoadU32(pParticle, 16) == 0) std::memcpy(pParticle + kFloat44At, pTemplate + kFloat44At, 4);
}

// Rewinds without calling pStart again, so the particle keeps the start frame and life it was
// given at spawn. The rectangle must follow the frame, or the particle would still show the last
// one reached.
void WriteBackBillboard(uint8_t* pUnit, uint8_t* pParticle, size_t nStateAt) {
  auto* pState = reinterpret_cast<S_FRAME_ANIMATION_STATE*>(pParticle + nStateAt);
  pState->fAge = 0.0f;
  pState->dwCurrentFrame = pState->dwStartFrame;
  const uint8_t* pAnimation = FrameAnimation(pUnit);
  std::memcpy(pParticle + kRectAt, EffectFrameAnimationOps(pAnimation).pFrameRect(pAnimation, pState->dwCurrentFrame), 16);
}

// A group particle (unit kind 3): time 0; each sub-emitter entry (v, v, 0) from its
// first float v (the template's at a spawn, its own on leaving); the embedded frame an
// identity transform at a spawn, the source matrix with no motion on leaving.
constexpr size_t kGroupTimeAt = 304;
// The number of 12-byte entries that start at 316; entry 2, for example, is at 340.
constexpr size_t kGroupCountAt = 312;
constexpr size_t kGroupEntriesAt = 316;
// Directly behind the 64-byte matrix at 16.
constexpr size_t kGroupFrameAt = 80;

// The source may be the particle itself, as on write-back: each v is read before its entry is
// written. Entries are read at the same offsets in the template and in the particle.
void ResetGroupEntries(uint8_t* pParticle, const uint8_t* pFrom, uint32_t dwCount) {
  EffectStoreFloat(pParticle, kGroupTimeAt, 0.0f);
  EffectStoreU32(pParticle, kGroupCountAt, dwCount);
  for (uint32_t i = 0; i < dwCount; ++i) {
    const size_t nAt = kGroupEntriesAt + 12 * size_t{i};
    const float v = EffectLoadFloat(pFrom, nAt);
    EffectStoreFloat(pParticle, nAt, v);
    EffectStoreFloat(pParticle, nAt + 4, v);
    EffectStoreFloat(pParticle, nAt + 8, 0.0f);
  }
}

void InitGroup(uint8_t* pUnit, uint8_t* pParticle) {
  const uint8_t* pTemplate = EffectUnitTemplate(pUnit);
  ResetGroupEntries(pParticle, pTemplate, EffectLoadU32(pTemplate, kGroupCountAt));
  // Zeroed first, so the fields not set below, the velocity matrix among them, start at zero. Only
  // the embedded size is copied into the particle, not the whole structure.
  S_EFFECT_LINK_FRAME frame{};
  frame.dwSize = kEffectLinkFrameEmbeddedSize;
  frame.dwKind = 6;
  frame.dwRefCount = 1;
  frame.matCurrent = Identity();
  frame.matInverse = Identity();
  std::memcpy(pParticle + kGroupFrameAt, &frame, kEffectLinkFrameEmbeddedSize);
}

void WriteBackGroup(uint8_t* pParticle) {
  // The particle is both source and target, so its own count and first floats survive while the
  // time and the other two floats of each entry are reset.
  ResetGroupEntries(pParticle, pParticle, EffectLoadU32(pParticle, kGroupCountAt));
  S_EFFECT_LINK_FRAME frame;
  // Loaded before it is changed so that the size, kind and reference count go back as they were.
  // The inverse is computed last because it needs the new current matrix.
  std::memcpy(&frame, pParticle + kGroupFrameAt, kEffectLinkFrameEmbeddedSize);
  std::memcpy(&frame.matCurrent, pParticle + 16, sizeof frame.matCurrent);
  frame.matVelocity = S_MATRIX44{};
  Matrix44InverseAffine(&frame.matInverse, &frame.matCurrent);
  std::memcpy(pParticle + kGroupFrameAt, &frame, kEffectLinkFrameEmbeddedSize);
}

// Strips: the first history point from the current position (kinds 4 and 5), or the
// first sample from the base and the tip (kind 6); the ring holds that one point.
void InitStripHistory(uint8_t* pParticle) {
  // The point takes 28 bytes from 128: position, the word at 76, a zero, the word at 72 and the
  // colour at 68. Position and colour must be final before this runs, since they are copied, not
  // referenced.
  std::memcpy(pParticle + 128, pParticle + 48, 12);
  std::memcpy(pParticle + 140, pParticle + 76, 4);
  EffectStoreFloat(pParticle, 144, 0.0f);
  std::memcpy(pParticle + 148, pParticle + 72, 4);
  std::memcpy(pParticle + 152, pParticle + 68, 4);
  // Both ring bytes at 0 leave the point just written as the only one; older history is dropped.
  pParticle[64] = pParticle[65] = 0;
}
// The same restart for kind 6, whose sample holds two points, the base at 224 and the tip at 240,
// so the particle's placement and colour must be set first.
void InitBladeHistory(uint8_t* pParticle) {
  EffectStoreFloat(pParticle, 256, 0.0f);
  pParticle[112] = pParticle[113] = 0;
  std::memcpy(pParticle + 260, pParticle + 120, 4);
  std::memcpy(pParticle + 264, pParticle + 116, 4);
  std::memcpy(pParticle + 224, pParticle + 96, 16);
  const float fLength = EffectLoadFloat(pParticle, 124);
  // The tip is the base plus the vector at 64 times the length at 124, in all four components:
  // base x 10, vector x 1 and length 3 give 13. A vector w of 0 keeps the base's w.
  for (size_t i = 0; i < 4; ++i)
    EffectStoreFloat(pParticle, 240 + 4 * i, EffectLoadFloat(pParticle, 64 + 4 * i) * fLength + EffectLoadFloat(pParticle, 96 + 4 * i));
}

// Where a strip kind keeps its animation state (age at +12), frame input and colour.
struct SStripFields {
  // The frame input is two bytes, the start frame and then the current one.
  size_t nStateAt, nFrameInputAt, nColourAt;
};
// In both layouts the frame input follows the two ring bytes (64 and 65 here, 112 and 113 for the
// blade) and the colour follows the frame input.
constexpr SStripFields kRibbonFields{80, 66, 68};
constexpr SStripFields kBladeFields{144, 114, 116};

// A strip particle's item words and texture index from the template, its age 0 and
// its colour the template's (variant 4), at the kind's own places.
void InitStripItem(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, const SStripFields& f) {
  const uint8_t* pTemplate = EffectUnitTemplate(pUnit);
  std::memcpy(pParticle + 16, pTemplate + 16, 32);
  uint16_t wTexture;
  std::memcpy(&wTexture, pTemplate + kTextureIndexAt, 2);
  const uint32_t dwFrameOffset = c.pSource && c.pSource->pTextureIndex ? c.pSource->pTextureIndex(c.pLink) : 0;
  wTexture = static_cast<uint16_t>(wTexture + dwFrameOffset);
  std::memcpy(pParticle + kTextureIndexAt, &wTexture, 2);
  EffectStoreFloat(pParticle, f.nStateAt + offsetof(S_FRAME_ANIMATION_STATE, fAge), 0.0f);
  std::memcpy(pParticle + f.nColourAt, pTemplate + f.nColourAt, 4);
}

// Strips with a frame animation (variant 3 for kinds 4 and 5 at 80, variant 5 for
// kind 6 at 144): the item as in variant 4, the unit's animation started with the
// link's seed (the life the template's, as for billboards), the strip's frame input and
// frame its second animation's frame for the same seed. A line strip may name neither
// animation: what it lacks starts at frame 0.
void InitAnimatedStrip(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, const SStripFields& f) {
  InitStripItem(pUnit, pParticle, c, f);
  const uint8_t* pTemplate = EffectUnitTemplate(pUnit);
  auto* pState = reinterpret_cast<S_FRAME_ANIMATION_STATE*>(pParticle + f.nStateAt);
  std::memcpy(&pState->fLife, pTemplate + f.nStateAt + offsetof(S_FRAME_ANIMATION_STATE, fLife), sizeof pState->fLife);
  pState->fAge = 0.0f;
  const uint32_t dwSeed = c.pSource && c.pSource->pRandom ? c.pSource->pRandom(c.pLink) : 0;
  // Set before the optional start below, so that a strip without a unit animation has defined
  // frames instead of a previous particle's.
  pState->dwStartFrame = pState->dwCurrentFrame = 0;
  if (const uint8_t* pAnimation = EffectUnitFrameAnimationIfAny(pUnit))
    EffectFrameAnimationOps(pAnimation).pStart(pAnimation, pState, dwSeed);
  const uint8_t* pStrip = EffectStripFrameAnimation(pUnit);
  // Uses the same seed as the unit's animation, so the two choices belong together. The frame is
  // kept in one byte: only its low 8 bits survive.
  const auto byFrame = pStrip ? static_cast<uint8_t>(EffectFrameAnimationOps(pStrip).pFrameIndex(pStrip, dwSeed)) : uint8_t{0};
  pParticle[f.nFrameInputAt] = pParticle[f.nFrameInputAt + 1] = byFrame;
}
// Puts the running values back to the start values chosen at spawn; no new seed is drawn.
void WriteBackAnimatedStrip(uint8_t* pParticle, const SStripFields& f) {
  auto* pState = reinterpret_cast<S_FRAME_ANIMATION_STATE*>(pParticle + f.nStateAt);
  pState->fAge = 0.0f;
  pState->dwCurrentFrame = pState->dwStartFrame;
  pParticle[f.nFrameInputAt + 1] = pParticle[f.nFrameInputAt];
}

// The argument is the variant, and a value outside 0 to 5 does nothing. The strip variants do not
// write the history here: position and colour may still change, so kind 16 does that as an op of
// its own.
void Init0(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nArg) {
  if (nArg == 3) InitAnimatedStrip(pUnit, pParticle, c, kRibbonFields);
  if (nArg == 5) InitAnimatedStrip(pUnit, pParticle, c, kBladeFields);
  if (nArg == 0) InitBillboard(pUnit, pParticle, c, 80, true);
  if (nArg == 1) InitBillboard(pUnit, pParticle, c, 128, false);
  if (nArg == 2) InitGroup(pUnit, pParticle);
  if (nArg == 4) InitStripItem(pUnit, pParticle, c, kRibbonFields);
}
// Variants 3 to 5 also restart the strip history, because kind 16 has no write-back. That copies
// the current position, so ops that rebuild the position must stand later in the list, which makes
// them run earlier here.
void WriteBack0(uint8_t* pUnit, uint8_t* pParticle, int32_t nArg) {
  if (nArg == 0) WriteBackBillboard(pUnit, pParticle, 80);
  if (nArg == 1) WriteBackBillboard(pUnit, pParticle, 128);
  if (nArg == 2) WriteBackGroup(pParticle);
  if (nArg == 3) {
    WriteBackAnimatedStrip(pParticle, kRibbonFields);
    InitStripHistory(pParticle);
  }
  if (nArg == 4) InitStripHistory(pParticle);
  if (nArg == 5) {
    WriteBackAnimatedStrip(pParticle, kBladeFields);
    InitBladeHistory(pParticle);
  }
}

// Belongs after the ops that set the strip's placement and colour, because it copies both into the
// first history point.
void Init16(uint8_t*, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT&, int32_t nArg) {
  if (nArg == 0) InitStripHistory(pParticle);
  if (nArg == 1) InitBladeHistory(pParticle);
}

// --- kind 1: spawn modes -------------------------------------------------------------------------
constexpr S_VECTOR4 kOrigin{0.0f, 0.0f, 0.0f, 1.0f};

// Modes 0 to 7 place a point, 8 to 15 a whole matrix. Modes 2 to 7 and 10 to 15 also store a spawn
// frame, from which WriteBack1 can rebuild the world value.
void Init1(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nMode) {
  if (nMode < 0 || nMode > 15) return;
  const S_MATRIX44 wp = ParentWorld(c.pParent);
  const S_MATRIX44 m = c.pM ? *c.pM : Identity();
  const S_VECTOR4 p = c.pP ? *c.pP : kOrigin;
  S_MATRIX44 frame{};
  bool bFrame = false;
  if (nMode <= 7) {
    // The same for all eight point modes; they differ only in what they keep for later.
    Store(pUnit, pParticle, kAttrWorldPosition, Times(p, wp));
    if (nMode == 1) Store(pUnit, pParticle, kAttrPosition, p);
    if (nMode >= 2) {
      const int32_t nBase = nMode <= 4 ? nMode + 3 : nMode;  // 2, 3, 4 are 5, 6, 7 in the parent's frame
      if (nBase == 5) {
        // The frame carries the spawn point itself, so the particle's own position starts at the
        // origin: the origin through this frame gives p again.
        frame = WithTranslation(m, p);
        Store(pUnit, pParticle, kAttrPosition, kOrigin);
      } else if (nBase == 6) {
        frame = m;
        // The position is chosen so that going through m returns p. With m a pure move of 5 in x
        // and p at x 7, it is 2; mode 7, which drops m's translation, stores 7.
        Store(pUnit, pParticle, kAttrPosition, Times(p, InverseRigid(m)));
      } else {
        frame = WithTranslation(m, kOrigin);
        Store(pUnit, pParticle, kAttrPosition, Times(p, InverseRigid(frame)));
      }
      bFrame = true;
      // Here the parent's matrix is baked into the frame, so later parent motion has no effect.
      // With p at x 1 and a parent at x 10, both mode 2 and mode 5 start at 11; if the parent
      // moves to 20, write-back gives 11 for mode 2 and 21 for mode 5.
      if (nMode <= 4 && c.pParent) frame = Then(frame, wp);
    }
  } else {
    const S_MATRIX44 r = c.pSource && c.pSource->pOrientation ? c.pSource->pOrientation(c.pLink) : Identity();
    // The source's orientation acts first, then m; p then replaces whatever translation the
    // product had.
    const S_MATRIX44 local = WithTranslation(Then(r, m), p);
    if (nMode == 9) {
      Store(pUnit, pParticle, kAttrLocalMatrix, local);
      Store(pUnit, pParticle, kAttrWorldMatrix, Then(local, wp));
    } else {
      const int32_t n7 = At(pUnit, kAttrLocalMatrix);
      // Keeps only the orientation, since m and p are in the spawn frame for modes 10 and up. When
      // both ids share one place, the store is skipped and that place holds the world matrix.
      if (n7 >= 0 && n7 != At(pUnit, kAttrWorldMatrix)) Store(pUnit, pParticle, kAttrLocalMatrix, r);
      Store(pUnit, pParticle, kAttrWorldMatrix, Then(local, wp));
    }
    if (nMode >= 10) {
      const int32_t nBase = nMode <= 12 ? nMode + 3 : nMode;  // 10, 11, 12 are 13, 14, 15 in the parent's frame
      if (nBase == 13) {
        frame = WithTranslation(m, p);
      } else if (nBase == 14) {
        frame = m;
        Store(pUnit, pParticle, kAttrPosition, Times(p, InverseRigid(m)));
      } else {
        frame = WithTranslation(m, kOrigin);
        Store(pUnit, pParticle, kAttrPosition, Times(p, InverseRigid(m)));
      }
      bFrame = true;
      if (nMode <= 12 && c.pParent) frame = Then(frame, wp);
    }
  }
  if (bFrame) Store(pUnit, pParticle, kAttrSpawnFrame, frame);
}

// Recomputes the world value from the stored local one. Modes 0 and 8 keep nothing to rebuild from
// and are left alone, as are modes 1 and 9 without a parent.
void WriteBack1(uint8_t* pUnit, uint8_t* pParticle, int32_t nMode) {
  const uint8_t* pParent = ParticleParent(pUnit, pParticle);
  const S_MATRIX44 wp = ParentWorld(pParent);
  S_VECTOR4 v;
  S_MATRIX44 a, frame;
  if (nMode == 1) {
    if (pParent && Load(pUnit, pParticle, kAttrPosition, &v)) Store(pUnit, pParticle, kAttrWorldPosition, Times(v, wp));
  } else if (nMode >= 2 && nMode <= 7) {
    if (!Load(pUnit, pParticle, kAttrPosition, &v) || !Load(pUnit, pParticle, kAttrSpawnFrame, &frame)) return;
    S_VECTOR4 w = Times(v, frame);
    // Only modes 5 to 7 apply the parent now; for 2 to 4 the frame already contains it, and doing
    // so again would count it twice. Modes 13 to 15 follow the same rule below.
    if (nMode >= 5 && pParent) w = Times(w, wp);
    Store(pUnit, pParticle, kAttrWorldPosition, w);
  } else if (nMode == 9) {
    if (pParent && Load(pUnit, pParticle, kAttrLocalMatrix, &a)) Store(pUnit, pParticle, kAttrWorldMatrix, Then(a, wp));
  } else if (nMode >= 10 && nMode <= 15) {
    if (!Load(pUnit, pParticle, kAttrLocalMatrix, &a) || !Load(pUnit, pParticle, kAttrSpawnFrame, &frame)) return;
    S_MATRIX44 w = Then(a, frame);
    if (nMode >= 13 && pParent) w = Then(w, wp);
    Store(pUnit, pParticle, kAttrWorldMatrix, w);
  }
}

// --- kinds 2, 3: velocity and offset values -----------------------------------------------------------
void RotatedValue(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nMode, uint32_t dwId,
                  S_VECTOR4 (*pValue)(uint8_t*)) {
  // Tested before the callback is called, so a unit without the attribute does not run it.
  if (At(pUnit, dwId) < 0 || nMode < 0 || nMode > 2) return;
  S_VECTOR4 v = pValue ? pValue(c.pLink) : S_VECTOR4{};
  // Mode 0 turns the value by m and then by the parent, mode 1 by m alone, and mode 2 stores it as
  // the source gave it. Without a callback the value is zero.
  if (nMode <= 1 && c.pM) v = Rotate(v, *c.pM);
  if (nMode == 0 && c.pParent) v = Rotate(v, ParentWorld(c.pParent));
  Store(pUnit, pParticle, dwId, v);
}
// A missing source passes a null callback, which stores a zero velocity rather than leaving the
// old one.
void Init2(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nArg) {
  RotatedValue(pUnit, pParticle, c, nArg, kAttrVelocity, c.pSource ? c.pSource->pVelocity : nullptr);
}
void Init3(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nArg) {
  RotatedValue(pUnit, pParticle, c, nArg, kAttrOffset, c.pSource ? c.pSource->pOffset : nullptr);
}

// --- kind 4: the parent ---------------------------------------------------------------------------------
void Init4(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t) {
  if (At(pUnit, kAttrParent) < 0) return;
  // Stored even when null, so that a reused particle does not keep an earlier parent. The word at
  // 8 of the parent counts the particles that hold it, and goes up only when the pointer really
  // was stored.
  Store(pUnit, pParticle, kAttrParent, ParentRef(c.pParent));
  if (c.pParent) EffectStoreU32(c.pParent, 8, EffectLoadU32(c.pParent, 8) + 1);
}

// --- kind 5: attribute expressions ------------------------------------------------------------------------
constexpr uint32_t kRowAttribute[5] = {4, 27, 28, 29, 37};
void Init5(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nRow) {
  if (nRow < 0 || nRow > 4 || At(pUnit, kRowAttribute[nRow]) < 0) return;
  Store(pUnit, pParticle, kRowAttribute[nRow], Expression(c, kSpawnExprAttribute0 + static_cast<uint32_t>(nRow)));
}

// --- kinds 6 to 9: sizes --------------------------------------------------------------------------------------
// The template's vector scaled in x, y, z; w as it stands.
void ScaledVector(uint8_t* pUnit, uint8_t* pParticle, uint32_t dwId, float s) {
  S_VECTOR4 v;
  if (!LoadTemplate(pUnit, dwId, &v)) return;
  v.x *= s;
  v.y *= s;
  v.z *= s;
  Store(pUnit, pParticle, dwId, v);
}
// Modes 1 to 3 scale that many single sizes, mode 4 the size vector. With s = 2, mode 2 and
// template sizes 3 and 5, the particle gets 6 and 10 and a third size stays untouched. The scale
// is returned so that kinds 7 to 9 reuse one evaluation, even if the expression varies per call.
float Sizes(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nMode) {
  const float s = Expression(c, kSpawnExprSizeScale);
  if (nMode >= 1 && nMode <= 3) {
    for (int32_t i = 0; i < nMode; ++i) {
      float f;
      if (LoadTemplate(pUnit, kAttrSize0 + static_cast<uint32_t>(i), &f))
        Store(pUnit, pParticle, kAttrSize0 + static_cast<uint32_t>(i), f * s);
    }
  } else if (nMode == 4) {
    ScaledVector(pUnit, pParticle, kAttrSizeVector, s);
  }
  return s;
}
// Moves the world matrix along its own axes by the scaled offset, so kind 1 must have stored that
// matrix earlier in the list. The move is added: a second run would shift the particle again.
void OffsetStep(uint8_t* pUnit, uint8_t* pParticle, float s) {
  ScaledVector(pUnit, pParticle, kAttrOffsetVector, s);
  S_VECTOR4 offset;
  S_MATRIX44 world;
  if (!Load(pUnit, pParticle, kAttrOffsetVector, &offset) || !Load(pUnit, pParticle, kAttrWorldMatrix, &world)) return;
  const S_VECTOR4 moved = Rotate(offset, world);
  world.m[12] += moved.x;
  world.m[13] += moved.y;
  world.m[14] += moved.z;
  Store(pUnit, pParticle, kAttrWorldMatrix, world);
}
void MassStep(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, float s) {
  float fMass;
  // The fallback for units that do not store a mass is the expression that kind 5 uses for its row
  // 1. A stored mass is read from the particle, so it must have been written earlier in the list.
  if (!Load(pUnit, pParticle, kAttrMass, &fMass)) fMass = Expression(c, kSpawnExprAttribute0 + 1);
  // With s = 2 and a mass of 3, the template's vector is multiplied by 12.
  ScaledVector(pUnit, pParticle, kAttrMassVector, s * s * fMass);
}
void Init6(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nMode) { Sizes(pUnit, pParticle, c, nMode); }
void Init7(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nMode) {
  OffsetStep(pUnit, pParticle, Sizes(pUnit, pParticle, c, nMode));
}
void Init8(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nMode) {
  MassStep(pUnit, pParticle, c, Sizes(pUnit, pParticle, c, nMode));
}
void Init9(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nMode) {
  // One evaluation serves the sizes, the offset and the mass vector, so all three agree.
  const float s = Sizes(pUnit, pParticle, c, nMode);
  OffsetStep(pUnit, pParticle, s);
  MassStep(pUnit, pParticle, c, s);
}

// --- kinds 10, 11: colour channels ------------------------------------------------------------------------------
constexpr size_t kChannelByte[4] = {2, 1, 0, 3};
// Unpacks the byte from the particle's own colour, so the op that writes that colour has to come
// earlier in the list.
void Init10(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT&, int32_t nChannel) {
  const int32_t nColour = At(pUnit, kAttrColour);
  if (nChannel < 0 || nChannel > 3 || nColour < 0) return;
  Store(pUnit, pParticle, kAttrRed + static_cast<uint32_t>(nChannel),
        EffectColourByteToFloat(pParticle[nColour + static_cast<int32_t>(kChannelByte[nChannel])]));
}
// Packs the float back into its byte and leaves the other three channels as they are.
void WriteBack10(uint8_t* pUnit, uint8_t* pParticle, int32_t nChannel) {
  const int32_t nColour = At(pUnit, kAttrColour);
  float f;
  if (nChannel < 0 || nChannel > 3 || nColour < 0 || !Load(pUnit, pParticle, kAttrRed + static_cast<uint32_t>(nChannel), &f))
    return;
  pParticle[nColour + static_cast<int32_t>(kChannelByte[nChannel])] = EffectColourFloatToByte(f);
}
// Takes the channel straight from the expression and leaves the packed colour unchanged; this kind
// has no write-back.
void Init11(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& c, int32_t nChannel) {
  if (nChannel < 0 || nChannel > 3) return;
  Store(pUnit, pParticle, kAttrRed + static_cast<uint32_t>(nChannel), Expression(c, kSpawnExprColour0 + static_cast<uint32_t>(nChannel)));
}

// --- kinds 12 to 15: partners -----------------------------------------------------------------------------------
template <typename T>
void CopyAttribute(uint8_t* pUnit, uint8_t* pParticle, int32_t nFrom, int32_t nTo) {
  if (nFrom < 0 || nTo < 0 || nFrom >= 56 || nTo >= 56) return;
  T v;
  if (Load(pUnit, pParticle, static_cast<uint32_t>(nFrom), &v) && At(pUnit, static_cast<uint32_t>(nTo)) >= 0)
    Store(pUnit, pParticle, static_cast<uint32_t>(nTo), v);
}
// One routine serves both directions of kind 12, as inverting the inverse gives the first matrix
// back.
void InvertAttribute(uint8_t* pUnit, uint8_t* pParticle, int32_t nFrom, int32_t nTo) {
  if (nFrom < 0 || nTo < 0 || nFrom >= 56 || nTo >= 56) return;
  S_MATRIX44 m;
  if (Load(pUnit, pParticle, static_cast<uint32_t>(nFrom), &m) && At(pUnit, static_cast<uint32_t>(nTo)) >= 0)
    Store(pUnit, pParticle, static_cast<uint32_t>(nTo), InverseRigid(m));
}
int32_t Partner(int32_t nId) { return nId >= 0 && nId < 56 ? EffectAttributePartnerTable[nId] : -1; }
// In kinds 12 to 15 the argument names the attribute to fill and the table names its source. With
// kind 14 and id 22 the partner is 14: spawning copies 14 into 22, write-back copies 22 into 14.
void Init12(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT&, int32_t nId) {
  InvertAttribute(pUnit, pParticle, Partner(nId), nId);
}
void Init13(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT&, int32_t nId) {
  CopyAttribute<S_MATRIX44>(pUnit, pParticle, Partner(nId), nId);
}
void Init14(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT&, int32_t nId) {
  CopyAttribute<S_VECTOR4>(pUnit, pParticle, Partner(nId), nId);
}
void Init15(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT&, int32_t nId) {
  CopyAttribute<float>(pUnit, pParticle, Partner(nId), nId);
}
void WriteBack12(uint8_t* pUnit, uint8_t* pParticle, int32_t nId) { InvertAttribute(pUnit, pParticle, nId, Partner(nId)); }
void WriteBack13(uint8_t* pUnit, uint8_t* pParticle, int32_t nId) {
  CopyAttribute<S_MATRIX44>(pUnit, pParticle, nId, Partner(nId));
}
void WriteBack14(uint8_t* pUnit, uint8_t* pParticle, int32_t nId) { CopyAttribute<S_VECTOR4>(pUnit, pParticle, nId, Partner(nId)); }
void WriteBack15(uint8_t* pUnit, uint8_t* pParticle, int32_t nId) { CopyAttribute<float>(pUnit, pParticle, nId, Partner(nId)); }

}  // namespace effect_attribute_detail

using namespace effect_attribute_detail;

// The position is the kind number stored in the op lists, so entries cannot be reordered.
const PFN_ATTRIBUTE_INIT EffectAttributeInitOpTable[kEffectAttributeOpKindCount] = {
    Init0, Init1, Init2, Init3, Init4, Init5, Init6, Init7, Init8, Init9, Init10, Init11, Init12, Init13, Init14, Init15, Init16};
// Null for kinds 2 to 9, 11 and 16, whose values are not restored; the runner skips them.
const PFN_ATTRIBUTE_WRITE_BACK EffectAttributeWriteBackOpTable[kEffectAttributeOpKindCount] = {
    WriteBack0, WriteBack1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,    WriteBack10, nullptr, WriteBack12, WriteBack13, WriteBack14, WriteBack15, nullptr};

// The offset counts from its own field, and 0 means no list. The null returned then is accepted by
// both runners.
const uint8_t* EffectUnitOpList(const uint8_t* pUnit) {
  const int32_t n = EffectLoadS32(pUnit, kEffectUnitOpListAt);
  return n ? pUnit + kEffectUnitOpListAt + n : nullptr;
}

void RunAttributeInitOps(const uint8_t* pList, uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& context) {
  if (!pList) return;
  const uint32_t dwCount = EffectLoadU32(pList, 0);
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_ATTRIBUTE_OP op;
    // A list is a 32-bit count followed by 4-byte ops, so op 2 starts at byte 12.
    std::memcpy(&op, pList + 4 + 4 * size_t{i}, sizeof op);
    // The kind is signed, so both ends are tested before it indexes the table; an unknown kind is
    // skipped and the rest of the list still runs.
    if (op.nKind < 0 || op.nKind >= static_cast<int16_t>(kEffectAttributeOpKindCount)) continue;
    if (PFN_ATTRIBUTE_INIT pfn = EffectAttributeInitOpTable[op.nKind]) pfn(pUnit, pParticle, context, op.nArgument);
  }
}

void RunAttributeWriteBackOps(const uint8_t* pList, uint8_t* pUnit, uint8_t* pParticle) {
  if (!pList) return;
  // Goes from the last op down to the first, and not at all for a count of 0. An attribute derived
  // from another is thus put back before the earlier op that builds on that other one runs.
  for (uint32_t i = EffectLoadU32(pList, 0); i-- > 0;) {
    S_ATTRIBUTE_OP op;
    std::memcpy(&op, pList + 4 + 4 * size_t{i}, sizeof op);
    if (op.nKind < 0 || op.nKind >= static_cast<int16_t>(kEffectAttributeOpKindCount)) continue;
    if (PFN_ATTRIBUTE_WRITE_BACK pfn = EffectAttributeWriteBackOpTable[op.nKind]) pfn(pUnit, pParticle, op.nArgument);
  }
}

// Rounds up to a multiple of 1/4096: 0 stays 0, 255 gives exactly 1.0, and 128 gives 2057/4096.
// The excess is under 1/4096, less than a tenth of a colour step, so EffectColourFloatToByte
// returns the same byte.
float EffectColourByteToFloat(uint8_t byValue) {
  return static_cast<float>((uint32_t{byValue} * 4096u + 254u) / 255u) * (1.0f / 4096.0f);
}

uint8_t EffectColourFloatToByte(float fValue) {
  const float v = fValue * 255.0f + 0.5f;
  if (!(v > 0.0f)) return 0;  // also NaN
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

int32_t EffectTemplateOffset(const uint8_t* pUnit, int32_t nOffset) {
  // Offsets up to and including the gap's start are the same in both layouts. With a start of 100
  // and a size of 40, 100 stays 100 and 160 becomes 120.
  if (nOffset <= EffectLoadS32(pUnit, kEffectUnitGapStartAt)) return nOffset;
  // Worked in 64 bits: a gap size from a damaged file answers -1 (outside every
  // particle, so the validator refuses the unit) instead of wrapping.
  const int64_t nAt = int64_t{nOffset} - EffectLoadS32(pUnit, kEffectUnitGapSizeAt);
  return nAt < 0 || nAt > INT32_MAX ? -1 : static_cast<int32_t>(nAt);
}

}  // namespace zeb2
