// Spawn links: batches, the emitter path, spawns at given transforms and the value
// operations the unit's initialisers read.
#include "engine/effect/emit/effect_spawn_link.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/link/effect_spawn_count.h"
#include "engine/effect/math/effect_lock.h"
#include "engine/effect/math/effect_random.h"
#include "engine/effect/object/effect_work_budget.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/system/debug_print.h"
#include "engine/system/math_values.h"

namespace zeb2 {

// Turns a spawn request into particles of one target unit. The public spawn calls work out a
// matrix, a position and an inherited velocity, and all of them end in Batch, which draws the
// count and asks the unit for each particle. While it initialises a particle, the unit calls back
// through EffectSpawnLinkSource for start values. Those callbacks read the velocity, context and
// speed that the running batch has left in the link record, so these words have meaning only
// during a batch, and Batch puts context and speed back before it returns.
const S_EFFECT_CONTEXT_LAYOUT kEffectEmitterContextLayout = {kEffectEmitterRecordSize, nullptr, 0};
namespace {
// The single pointer field lets an expression evaluated over the link record go on into the
// emitter record of the running batch.
const S_EFFECT_CONTEXT_FIELD kSpawnLinkFields[] = {
    {static_cast<uint32_t>(kEffectSpawnLinkContextAt), EEffectContextLink::Pointer, &kEffectEmitterContextLayout}};
}  // namespace
const S_EFFECT_CONTEXT_LAYOUT kEffectSpawnLinkContextLayout = {kEffectSpawnLinkSize, kSpawnLinkFields, 1};

namespace effect_spawn_link_detail {

// Compared with squared lengths, where it stands for a length of about 0.0035, and also directly
// with the rotation angle.
constexpr float kSpawnShortSquared = 1.1920929e-05f;
// The cosine of about 2.8 degrees: a direction closer than that to the base y axis counts as
// parallel to it.
constexpr float kAlongY = 0.99880791f;
constexpr S_VECTOR4 kZero{0.0f, 0.0f, 0.0f, 0.0f};

void PutRow(S_MATRIX44* m, int r, const S_VECTOR4& v) {
  m->m[4 * r] = v.x;
  m->m[4 * r + 1] = v.y;
  m->m[4 * r + 2] = v.z;
  m->m[4 * r + 3] = v.w;
}
S_VECTOR4 PointTimes(const S_VECTOR4& v, const S_MATRIX44& m) {
  S_VECTOR4 out;
  Vec4Transform(&out, &m, &v);
  return out;
}
// x, y, z over their length (w 0); a zero vector stays zero.
S_VECTOR4 Unit3(const S_VECTOR4& v) {
  const float f = std::sqrt(Dot3(v, v));
  // Written as a negated comparison so that a NaN length also gives the zero vector instead of a
  // division.
  if (!(f > 0.0f)) return kZero;
  return {v.x / f, v.y / f, v.z / f, 0.0f};
}

// The target of a self-relative link word, null for 0.
uint8_t* LinkTarget(uint8_t* pRecord, size_t nAt) {
  // The offset is taken from the word's own position, and no bounds are tested here.
  const int32_t n = EffectLoadS32(pRecord, nAt);
  return n ? pRecord + nAt + n : nullptr;
}
const uint32_t* ExpressionStream(uint8_t* pLink, size_t nAt) {
  const uint8_t* pBlock = LinkTarget(pLink, nAt);
  return pBlock ? reinterpret_cast<const uint32_t*>(pBlock + 12) : nullptr;
}

// The pointer is copied bytewise because it lies inside a packed byte record at a fixed offset.
uint8_t* LoadContext(const uint8_t* pLink) {
  uint8_t* p;
  std::memcpy(&p, pLink + kEffectSpawnLinkContextAt, sizeof p);
  return p;
}
void StoreContext(uint8_t* pLink, uint8_t* p) { std::memcpy(pLink + kEffectSpawnLinkContextAt, &p, sizeof p); }

void StoreVector(uint8_t* p, size_t nAt, const S_VECTOR4& v) { std::memcpy(p + nAt, &v, sizeof v); }
S_VECTOR4 LoadVector(const uint8_t* p, size_t nAt) {
  S_VECTOR4 v;
  std::memcpy(&v, p + nAt, sizeof v);
  return v;
}

// A context block over the link's image: redirects stay inside it.
S_EFFECT_EXPRESSION_CONTEXT ImageContext(uint8_t* pLink, const void* pBlock, uint32_t dwSize,
                                         const S_EFFECT_CONTEXT_LAYOUT* pLayout) {
  S_EFFECT_EXPRESSION_CONTEXT context{pBlock, dwSize, pLayout, nullptr, nullptr};
  // The first word of the image is its byte size, which gives the end of the range. Without an
  // image both bounds stay null.
  if (const uint8_t* pImage = EffectSpawnLinkImage(pLink)) {
    context.pDataBegin = pImage;
    context.pDataEnd = pImage + EffectLoadU32(pImage, 0);
  }
  return context;
}

// The scalar expression at nAt with the batch's context (the emitter record); fMissing
// when the link has none.
float LinkScalar(uint8_t* pLink, size_t nAt, float fMissing) {
  const uint32_t* pStream = ExpressionStream(pLink, nAt);
  if (!pStream) return fMissing;
  const uint8_t* pContext = LoadContext(pLink);
  // Outside a batch the context is null; the expression then gets an empty block with no layout,
  // not a size that has no memory behind it.
  return EvalScalarExpression(pStream, ImageContext(pLink, pContext, pContext ? kEffectEmitterRecordSize : 0,
                                                    pContext ? &kEffectEmitterContextLayout : nullptr));
}

S_VECTOR4 SampleShape(uint8_t* pShape) {
  if (!pShape) return kZero;
  float af[4];
  EffectShapeOps(pShape).pSample(pShape, af);
  return {af[0], af[1], af[2], af[3]};
}

// Gives 0 to dwRange - 1; a draw of 17 with range 5 gives 2. The range must not be 0, which both
// callers test first.
uint32_t DrawBelow(uint32_t dwRange) {
  int r;
  {
    // The lock covers only the draw from the random generator, not the arithmetic after it.
    CEffectLockScope lock;
    r = RandInt();
  }
  return static_cast<uint32_t>(r) % dwRange;
}

// Inherited velocity is added only for units without the own-space flag.
bool WorksInWorld(uint8_t* pLink) { return (EffectUnitFlags(EffectSpawnLinkUnit(pLink)) & kEffectUnitOwnSpace) == 0; }

// --- the value operations ---------------------------------------------------------------------
uint8_t* CallLink(uint8_t* pCall) { return reinterpret_cast<S_EFFECT_SPAWN_CALL*>(pCall)->pLink; }

S_VECTOR4 ValueVelocity(uint8_t* pCall) {
  const auto* call = reinterpret_cast<S_EFFECT_SPAWN_CALL*>(pCall);
  uint8_t* pLink = call->pLink;
  // The shape carried by the call takes precedence over the link's own, which is how
  // SpawnWithDirection imposes its direction.
  uint8_t* pShape = call->pVelocityShape ? call->pVelocityShape : LinkTarget(pLink, kEffectSpawnLinkVelocityShapeAt);
  const S_VECTOR4 s = SampleShape(pShape);
  const S_VECTOR4 v = LoadVector(pLink, kEffectSpawnLinkVelocityAt);
  const float f = EffectLoadFloat(pLink, kEffectSpawnLinkSpeedAt);
  // The speed factor scales the inherited part as well as the sampled one: a sample of 2, an
  // inherited 1 and a factor of 0.5 give 1.5. Without a shape the inherited part remains.
  return {(s.x + v.x) * f, (s.y + v.y) * f, (s.z + v.z) * f, 0.0f};
}

S_VECTOR4 ValueOffset(uint8_t* pCall) {
  uint8_t* pLink = CallLink(pCall);
  uint8_t* pShape = LinkTarget(pLink, kEffectSpawnLinkOffsetShapeAt);
  if (!pShape) return kZero;
  const S_VECTOR4 s = SampleShape(pShape);
  const float f = LinkScalar(pLink, kEffectSpawnLinkOffsetScaleAt, 1.0f);
  return {s.x * f, s.y * f, s.z * f, s.w * f};
}

S_MATRIX44 ValueOrientation(uint8_t* pCall) {
  uint8_t* pLink = CallLink(pCall);
  const float fAngle = LinkScalar(pLink, kEffectSpawnLinkAngleAt, 0.0f);
  uint8_t* pAxis = LinkTarget(pLink, kEffectSpawnLinkAxisShapeAt);
  // The angle is evaluated before the axis is sampled, so a negligible angle costs no shape
  // sample. The negated test sends a NaN angle to the identity too.
  if (!(std::fabs(fAngle) > kSpawnShortSquared) || !pAxis) return kIdentity;
  const S_VECTOR4 axis = SampleShape(pAxis);
  float s, c;
  SinCos(fAngle, &s, &c);
  S_MATRIX44 m;
  MatrixFromAxisAngle(&m, &axis, s, c);
  return m;
}

// Rows of EEffectSpawnExpression: attributes 4, 27, 28, 29, 37, the size scale, colour.
constexpr size_t kExpressionAt[kSpawnExprCount] = {68, 64, 72, 80, 52, 76, 84, 88, 92, 96};
float ValueExpression(uint8_t* pCall, uint32_t dwWhich) {
  if (dwWhich >= kSpawnExprCount) return 0.0f;
  // Rows from the size scale onwards are multiplied into something, so their neutral value is 1.0;
  // the attribute rows before them fall back to 0.
  const bool bFactor = dwWhich >= kSpawnExprSizeScale;
  return LinkScalar(CallLink(pCall), kExpressionAt[dwWhich], bFactor ? 1.0f : 0.0f);
}

// The texture index offset of the container holding the image's effect (0 without one).
uint32_t ContainerTextureOffset(uint8_t* pLink) {
  const uint8_t* pImage = EffectSpawnLinkImage(pLink);
  const CEffectContainer* pContainer = pImage ? EffectImageContainer(pImage) : nullptr;
  return pContainer ? pContainer->GetTextureIndexOffset() : 0;
}

uint32_t ValueTextureIndex(uint8_t* pCall) {
  uint8_t* pLink = CallLink(pCall);
  uint32_t dwIndex = ContainerTextureOffset(pLink) + EffectLoadU32(pLink, kEffectSpawnLinkTextureBaseAt);
  // With a container offset of 10, a base of 3 and a range of 4, the result lies between 13 and
  // 16. A range of 0 skips the draw, leaving the random sequence untouched.
  if (const uint32_t dwRange = EffectLoadU32(pLink, kEffectSpawnLinkTextureRangeAt)) dwIndex += DrawBelow(dwRange);
  return dwIndex;
}

uint32_t ValueRandom(uint8_t* pCall) {
  uint8_t* pLink = CallLink(pCall);
  uint32_t dwValue = EffectLoadU32(pLink, kEffectSpawnLinkRandomBaseAt);
  // The same scheme without a container offset: base 100 and range 8 give 100 to 107.
  if (const uint32_t dwRange = EffectLoadU32(pLink, kEffectSpawnLinkRandomRangeAt)) dwValue += DrawBelow(dwRange);
  return dwValue;
}

// --- batches ---------------------------------------------------------------------------------------
bool Batch(S_EFFECT_SPAWN_CALL& call, const S_MATRIX44& m, const S_VECTOR4& p, const S_VECTOR4& v, uint8_t* pContext,
           S_EFFECT_LINK_FRAME* pFrame, float fAge) {
  uint8_t* pLink = call.pLink;
  uint8_t* pUnit = EffectSpawnLinkUnit(pLink);
  // A unit that has taken its step's spawn tries refuses the batch before its count is
  // drawn.
  if (!EffectUnitHasSpawnRoom(pUnit)) {
    // The caller may have stored its own speed factor before the batch, so the refusal paths must
    // restore 1.0 as well; otherwise the next batch would inherit it.
    EffectStoreFloat(pLink, kEffectSpawnLinkSpeedAt, 1.0f);
    return false;
  }
  // The batch's count takes its terms from the effect's work budget, and each try that
  // finds a node its own (EffectUnitSpawn); a batch the budget cannot give is refused as
  // a unit without room refuses, and counts a spawn try.
  const S_EFFECT_RECORD_WORK* pWork = EffectRecordWorkInScope(pLink);
  // Entry 0 is the cost of a particle try, entry 1 that of the count and entry 2 that of the
  // transform. With no work record in scope nothing is charged here.
  const uint32_t dwTryWork = pWork ? pWork->adwWork[0] : 0;
  const uint32_t dwTransformWork = pWork ? pWork->adwWork[2] : 0;
  if (pWork && !EffectWorkTake(pWork->adwWork[1], kEffectWorkCutTries)) {
    EffectUnitSpendSpawns(pUnit, 1);
    EffectStoreFloat(pLink, kEffectSpawnLinkSpeedAt, 1.0f);
    return false;
  }
  // Velocity and context must be in the record before the count is drawn: the count expression
  // reads the context, and ValueVelocity reads the velocity later for each particle.
  StoreVector(pLink, kEffectSpawnLinkVelocityAt, v);
  StoreContext(pLink, pContext);
  const uint32_t dwCount = EffectSpawnCount(LinkScalar(pLink, kEffectSpawnLinkCountAt, 0.0f));
  // The particles tried: the count up to the batch limit of the unit, which refuses the
  // rest; a batch that tries none still counts one try.
  const uint32_t dwTries = std::min(dwCount, EffectUnitBatchLimit(pUnit));
  if (dwTries == 0) EffectUnitSpendSpawns(pUnit, 1);
  const auto* pParent = reinterpret_cast<uint8_t*>(pFrame);
  bool bTaken = true;
  if (const uint32_t* pTransform = ExpressionStream(pLink, kEffectSpawnLinkTransformAt)) {
    // Transform expressions see the full requested count, not the limited one. With a count of 100
    // and a limit of 64, this field holds 100 while the index runs from 0 to 63.
    EffectStoreFloat(pLink, kEffectSpawnLinkBatchCountAt, static_cast<float>(dwCount));
    // Here the link record itself is the block, so a transform can read the batch count and
    // particle index, and reach the emitter record through the context word.
    const S_EFFECT_EXPRESSION_CONTEXT self = ImageContext(pLink, pLink, kEffectSpawnLinkSize, &kEffectSpawnLinkContextLayout);
    for (uint32_t i = 0; i < dwTries && bTaken; ++i) {
      // The transform runs before the try looks for a node: it takes its terms first.
      if (dwTransformWork != 0 && !EffectWorkTake(dwTransformWork, kEffectWorkCutTries)) {
        EffectUnitSpendSpawns(pUnit, 1);
        bTaken = false;
        break;
      }
      // Must be written before each evaluation, since it is what lets one expression place every
      // particle differently.
      EffectStoreFloat(pLink, kEffectSpawnLinkIndexAt, static_cast<float>(i));
      // A stream whose top operator hands back a reference leaves the buffer as it is.
      S_MATRIX44 r = kIdentity;
      EvalMatrixExpression(pTransform, self, r.m);
      const S_MATRIX44 mParticle = Then(r, m);
      S_VECTOR4 at = Row(r, 3);
      // The expression's translation goes through m as a direction and p is added afterwards, so p
      // and not row 3 of m places the particle. A translation of 1 along x under a scale of 2,
      // with p at x = 10, ends at x = 12.
      Vec4TransformNormal(&at, &m, &at);
      const S_VECTOR4 pParticle{at.x + p.x, at.y + p.y, at.z + p.z, p.w};
      // The context holds addresses of this pass's locals, so it is good only for the spawn call
      // that follows.
      const S_EFFECT_SPAWN_CONTEXT context{reinterpret_cast<uint8_t*>(&call), &EffectSpawnLinkSource, &mParticle,
                                          &pParticle, const_cast<uint8_t*>(pParent)};
      EffectUnitSpawn(pUnit, context, fAge, &bTaken, dwTryWork);
    }
  } else {
    const S_EFFECT_SPAWN_CONTEXT context{reinterpret_cast<uint8_t*>(&call), &EffectSpawnLinkSource, &m, &p,
                                        const_cast<uint8_t*>(pParent)};
    // Without a transform all particles share one context; differences between them come from the
    // value operations, which sample anew. The loop ends once the unit clears bTaken.
    for (uint32_t i = 0; i < dwTries && bTaken; ++i) EffectUnitSpawn(pUnit, context, fAge, &bTaken, dwTryWork);
  }
  // The context may be a record on the caller's stack, as in EffectSpawnLinkSpawnAt, so the
  // pointer must not outlive the batch.
  StoreContext(pLink, nullptr);
  EffectStoreFloat(pLink, kEffectSpawnLinkSpeedAt, 1.0f);
  // A batch cut by the limit reports false even if every try succeeded: 64 of 100 is a refusal. A
  // count of 0 reports true, so a repeated request carries on.
  return bTaken && dwTries == dwCount;
}

}  // namespace effect_spawn_link_detail

using namespace effect_spawn_link_detail;

// Each entry receives the address of the S_EFFECT_SPAWN_CALL that Batch passes as the context's
// link, not the link record, and casts it back.
const S_EFFECT_SPAWN_SOURCE EffectSpawnLinkSource = {ValueVelocity,     ValueOffset,       ValueOrientation,
                                                     ValueExpression,   ValueTextureIndex, ValueRandom};

void EffectMakeDefaultEmitter(S_EFFECT_DEFAULT_EMITTER* pRecord) {
  uint8_t* p = pRecord->ab;
  std::memset(p, 0, sizeof pRecord->ab);
  EffectStoreU32(p, 0, kEffectEmitterRecordSize);
  EffectStoreU32(p, kEffectEmitterFlagsAt, 25);
  for (uint32_t i = 0; i < 10; ++i) {
    EffectStoreFloat(p, kEffectEmitterWorkAt + 4 * i, 1.0f);
    EffectStoreFloat(p, kEffectEmitterInitialAt + 4 * i, 1.0f);
  }
}

uint32_t EffectSpawnLinkFlags(const uint8_t* pLink) { return EffectLoadU32(pLink, kEffectSpawnLinkFlagsAt); }
uint8_t* EffectSpawnLinkUnit(uint8_t* pLink) { return LinkTarget(pLink, kEffectSpawnLinkUnitAt); }
uint8_t* EffectSpawnLinkImage(uint8_t* pLink) { return LinkTarget(pLink, kEffectSpawnLinkImageAt); }

void EffectSpawnLinkClearRunWords(uint8_t* pLink) {
  // Clears bytes 104 to 139. That leaves the speed factor at 0 until EffectSpawnLinkReset sets it
  // to 1.0.
  std::memset(pLink + kEffectSpawnLinkBatchCountAt, 0, kEffectSpawnLinkSize - kEffectSpawnLinkBatchCountAt);
}

void EffectSpawnLinkReset(uint8_t* pLink) {
  const uint32_t dwFlags = EffectSpawnLinkFlags(pLink);
  // Only the first reset clears these words; the flag stored below makes later resets leave
  // velocity and context alone.
  if (!(dwFlags & kEffectSpawnLinkWasReset)) {
    StoreVector(pLink, kEffectSpawnLinkVelocityAt, kZero);
    StoreContext(pLink, nullptr);
    EffectStoreU32(pLink, kEffectSpawnLinkFlagsAt, dwFlags | kEffectSpawnLinkWasReset);
  }
  for (size_t nAt : {kEffectSpawnLinkVelocityShapeAt, kEffectSpawnLinkAxisShapeAt, kEffectSpawnLinkOffsetShapeAt})
    if (uint8_t* pShape = LinkTarget(pLink, nAt)) BindShape(pShape);
  // The transform word is tested on its own because kEffectSpawnLinkExpressionWords does not
  // include it.
  bool bExpressions = EffectLoadS32(pLink, kEffectSpawnLinkTransformAt) != 0;
  for (size_t nAt : kEffectSpawnLinkExpressionWords) bExpressions = bExpressions || EffectLoadS32(pLink, nAt) != 0;
  if (bExpressions) EffectInitScalarTable();
  EffectStoreFloat(pLink, kEffectSpawnLinkSpeedAt, 1.0f);
}

void EffectSpawnLinkSetParameter(uint8_t* pLink, uint32_t dwCommand, void* pBlock) {
  switch (GetEffectCommandKind(dwCommand)) {
    case kEffectCommandReset:
      EffectSpawnLinkReset(pLink);
      break;
    case kEffectCommandTransform:
      if (pBlock) EffectSpawnLinkSpawnAt(pLink, *static_cast<const S_EFFECT_SPAWN_BLOCK*>(pBlock));
      break;
    case kEffectCommandValue: {
      auto* pParam = static_cast<S_EFFECT_PARAM*>(pBlock);
      if (pParam && pParam->dwId == 14) {
        // A fixed index replaces the random choice: with the range at 0, ValueTextureIndex returns
        // this base plus the container offset. The addition is unsigned, so a base of -1 with an
        // offset of 10 gives 9.
        EffectStoreU32(pLink, kEffectSpawnLinkTextureBaseAt, static_cast<uint32_t>(pParam->GetInt()));
        EffectStoreU32(pLink, kEffectSpawnLinkTextureRangeAt, 0);
      }
      break;
    }
    default:
      break;
  }
}

bool SpawnIntoUnit(uint8_t* pLink, const S_MATRIX44& m, const S_VECTOR4& p, const S_VECTOR4& v, uint8_t* pContext,
                   S_EFFECT_LINK_FRAME* pFrame, float fAge) {
  // The null shape makes ValueVelocity fall back to the link's own velocity shape.
  S_EFFECT_SPAWN_CALL call{pLink, nullptr};
  return Batch(call, m, p, v, pContext, pFrame, fAge);
}

bool SpawnBatch(uint8_t* pLink, const S_VECTOR4& p, const S_VECTOR4& q, uint8_t* pEmitter, const S_MATRIX44& b,
                float fAge) {
  S_VECTOR4 centre = kZero;
  // Byte 48 of the shape's matrix is row 3, its translation. An emitter without a shape turns its
  // particles away from the origin.
  if (const uint8_t* pShape = EffectEmitterShape(pEmitter)) centre = LoadVector(pShape, kEffectShapeMatrixAt + 48);
  return SpawnBatchInFrame(pLink, p, q, centre, b, EffectEmitterFrame(pEmitter),
                           EffectLoadFloat(pEmitter, kEffectEmitterWorkAt + 4 * kEffectEmitterSpeedWork), pEmitter, fAge);
}

bool SpawnBatchInFrame(uint8_t* pLink, const S_VECTOR4& p, const S_VECTOR4& q, const S_VECTOR4& centre,
                       const S_MATRIX44& b, S_EFFECT_LINK_FRAME* pFrame, float fSpeed, uint8_t* pContext, float fAge) {
  S_MATRIX44 g = b;
  const uint32_t dwMode = EffectSpawnLinkFlags(pLink) & kEffectSpawnOrientMask;
  if (dwMode != 0) {
    S_VECTOR4 d{q.x - centre.x, q.y - centre.y, q.z - centre.z, 0.0f};
    // When the point practically coincides with the centre there is no direction to turn to, and
    // the base frame is kept.
    if (Dot3(d, d) >= kSpawnShortSquared) {
      const S_VECTOR4 b0 = Row(b, 0), b1 = Row(b, 1), b2 = Row(b, 2);
      S_VECTOR4 x, y, z;
      if (dwMode == kEffectSpawnOrientRadial) {
        z = Unit3(d);
        // The cross product with b1 shrinks towards zero as z nears that axis, so it is used only
        // away from it. For z = (1,0,0) and b1 = (0,1,0), x becomes (0,0,-1) and y stays (0,1,0).
        if (std::fabs(Dot3(z, b1)) <= kAlongY) {
          x = Unit3(Cross3(b1, z));
          y = Cross3(z, x);
        } else {
          // Near the y axis the base x row serves as the reference instead. With an identity base
          // and z = (0,1,0), y becomes (0,0,-1) and x is (1,0,0).
          y = Dot3(z, b2) >= 0.0f ? Unit3(Cross3(z, b0)) : Unit3(Cross3(b0, z));
          x = Cross3(y, z);
        }
      } else {
        // Every other nonzero mode keeps the base y axis and turns only about it. Removing the
        // part along y takes d = (3,4,0) to (3,0,0), so z is (1,0,0); if almost nothing remains, z
        // falls back to the base z row.
        y = b1;
        const float f = Dot3(y, d);
        d = {d.x - y.x * f, d.y - y.y * f, d.z - y.z * f, 0.0f};
        z = Dot3(d, d) >= kSpawnShortSquared ? Unit3(d) : b2;
        x = Cross3(y, z);
      }
      // Only the three axis rows are replaced; row 3 keeps the base translation, which the
      // inherited velocity is computed from.
      PutRow(&g, 0, x);
      PutRow(&g, 1, y);
      PutRow(&g, 2, z);
    }
  }
  S_VECTOR4 v = kZero;
  if (WorksInWorld(pLink) && (EffectSpawnLinkFlags(pLink) & kEffectSpawnInheritVelocity))
    v = PointTimes(Row(g, 3), pFrame->matVelocity);
  // Stored before the batch because ValueVelocity reads it per particle; Batch sets it back to 1.0
  // on every return.
  EffectStoreFloat(pLink, kEffectSpawnLinkSpeedAt, fSpeed);
  return SpawnIntoUnit(pLink, g, p, v, pContext, pFrame, fAge);
}

bool SpawnWithDirection(uint8_t* pLink, const S_MATRIX44& m, const S_VECTOR4& d, uint8_t* pContext,
                        S_EFFECT_LINK_FRAME* pFrame) {
  // The velocity shape of this batch: a point at D. The link's own shape word is left
  // alone (a self-relative word cannot name the stack).
  alignas(16) uint8_t abPoint[kEffectShapeFloatsAt];
  MakePointShape(abPoint);
  S_MATRIX44 at = kIdentity;
  PutRow(&at, 3, d);
  std::memcpy(abPoint + kEffectShapeMatrixAt, &at, sizeof at);
  S_VECTOR4 v = kZero;
  const S_VECTOR4 origin = Row(m, 3);
  // A null frame simply means no inherited velocity, so the default emitter record can be used as
  // context.
  if (pFrame && WorksInWorld(pLink) && (EffectSpawnLinkFlags(pLink) & kEffectSpawnInheritVelocity))
    v = PointTimes(origin, pFrame->matVelocity);
  S_EFFECT_SPAWN_CALL call{pLink, abPoint};
  return Batch(call, m, origin, v, pContext, pFrame, 0.0f);
}

void EffectSpawnLinkSpawnAt(uint8_t* pLink, const S_EFFECT_SPAWN_BLOCK& block) {
  const uint32_t dwMode = block.dwMode;
  if (!(dwMode & (kEffectSpawnPosition | kEffectSpawnMatrix)) || !block.pA) return;
  S_MATRIX44 m = kIdentity;
  // When both position and matrix bits are set the matrix wins. With position alone, the four
  // floats fill row 3 of an identity matrix.
  if (dwMode & kEffectSpawnMatrix)
    std::memcpy(&m, block.pA, sizeof m);
  else
    std::memcpy(&m.m[12], block.pA, 4 * sizeof(float));
  S_EFFECT_DEFAULT_EMITTER context;
  EffectMakeDefaultEmitter(&context);
  if (dwMode & (kEffectSpawnDirection | kEffectSpawnDirectionRow3)) {
    if (!block.pC) return;
    S_VECTOR4 d;
    // The direction is either the first four floats of pC or, for the row 3 mode, those at byte
    // 48, the last row of a matrix. The first form wins if both bits are set.
    std::memcpy(&d, static_cast<const uint8_t*>(block.pC) + ((dwMode & kEffectSpawnDirection) ? 0 : 48), sizeof d);
    for (uint32_t i = 0; i < block.dwCount; ++i)
      if (!SpawnWithDirection(pLink, m, d, context.ab, nullptr)) break;
    return;
  }
  const S_VECTOR4 origin = Row(m, 3);
  // Each pass is a whole batch with its own drawn count, so a block count of 3 on a link that
  // draws 10 asks for 30 particles. The first refusal ends the request.
  for (uint32_t i = 0; i < block.dwCount; ++i)
    if (!SpawnIntoUnit(pLink, m, origin, kZero, context.ab, nullptr, 0.0f)) break;
}

}  // namespace zeb2
