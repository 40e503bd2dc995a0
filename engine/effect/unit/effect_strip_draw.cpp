// Culling and drawing of strip particles: the culls register each visible particle's
// item; the builder then calls the item's routine, which turns the history ring into a
// triangle strip (ribbons, blades) or a line strip.
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_frame_animation.h"
#include "engine/effect/render/effect_vertex_builder.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/scene/scene_effect_services.h"
#include "engine/system/math_values.h"

namespace zeb2 {
namespace effect_strip_draw_detail {

// Bounds a squared cross-product length below which its direction is too uncertain to normalise.
// The ribbon scales it by the squared width, the blade cap compares against it bare.
constexpr float kStripSideEpsilon = 1.1920929e-05f;

// Copies 16 bytes whatever the fourth float holds. In a ribbon's ring point that float is the
// width, so a caller that needs a position passes the result through StripPoint or StripWrite,
// which put 1 there.
S_VECTOR4 StripVector(const uint8_t* p, size_t nAt) {
  S_VECTOR4 v;
  std::memcpy(&v, p + nAt, sizeof v);
  return v;
}
// Scaling gives w = 0 (a direction) and StripAdded gives w = 1 (a point), so a point plus a scaled
// direction can go straight into a transform whatever w its inputs carried.
S_VECTOR4 StripScaled(const S_VECTOR4& a, float s) { return {a.x * s, a.y * s, a.z * s, 0.0f}; }
S_VECTOR4 StripAdded(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 1.0f}; }
S_VECTOR4 StripCross(const S_VECTOR4& a, const S_VECTOR4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
float StripDot(const S_VECTOR4& a, const S_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
S_VECTOR4 StripPoint(const S_VECTOR4& v) { return {v.x, v.y, v.z, 1.0f}; }

// Visits the used nodes of each of the unit's blocks. The callback may kill the node it is given,
// so the next pointer is read before the call.
template <typename F>
void ForEachStrip(uint8_t* pUnit, F&& f) {
  for (S_EFFECT_NODE_POOL* pBlock = EffectUnitFirstBlock(pUnit); pBlock; pBlock = pBlock->pNextPool) {
    for (S_EFFECT_NODE* pNode = pBlock->pUsedHead; pNode;) {
      S_EFFECT_NODE* pNext = pNode->pNext.get();
      f(pBlock, reinterpret_cast<uint8_t*>(pNode));
      pNode = pNext;
    }
  }
}

// Both ends beyond the same side of one axis.
bool StripBeyondOneSide(float a, float da, float b, float db, float r) {
  // The margin r widens the view on both sides. With da = db = 1 and r = 0.2, ends at -1.3 and
  // -1.25 are rejected, while ends at -1.1 and -1.3 are kept. Ends beyond opposite sides are kept
  // too, because the strip between them may cross the view.
  return (a <= -(da + r) && b <= -(db + r)) || (da + r <= a && db + r <= b);
}

uint8_t* StripUnitOf(const uint8_t* pParticle) {
  uint8_t* pUnit;
  std::memcpy(&pUnit, pParticle + kEffectStripUnitAt, sizeof pUnit);
  return pUnit;
}

// The frame rectangle (left u, top v, right u, bottom v) of a frame of the record.
const float* StripFrameRect(const uint8_t* pAnimation, uint32_t dwFrame) {
  return EffectFrameAnimationOps(pAnimation).pFrameRect(pAnimation, dwFrame);
}
// What every routine starts with: the formats and the ring size; the textured routines
// (ribbons, blades) also the texture frame and its u per second.
struct SStripDraw {
  uint8_t* pUnit;
  uint8_t* pParticle;
  const S_EFFECT_PRIM_HEADER* pHead;
  uint32_t n;
  float rect[4];
  float du;
};
SStripDraw StripBegin(void* pItem, CEffectVertexBuilder* pBuilder) {
  SStripDraw d{};
  // The builder hands over the item, which starts 16 bytes into the particle; the particle offsets
  // used afterwards count from the particle's own start.
  d.pParticle = static_cast<uint8_t*>(pItem) - kEffectStripItemAt;
  d.pUnit = StripUnitOf(d.pParticle);
  d.pHead = static_cast<const S_EFFECT_PRIM_HEADER*>(pItem);
  pBuilder->SetFormat(d.pHead->wFormat, d.pHead->wBlend, d.pHead->wTexture);
  // The count is 16 bits at 322, so a 32-bit load also picks up the first two bytes of the spacing
  // at 324; the mask drops them.
  d.n = EffectLoadU32(d.pUnit, kEffectStripPointCountAt) & 0xFFFFu;
  return d;
}
SStripDraw StripBeginTextured(void* pItem, CEffectVertexBuilder* pBuilder, size_t nFrameAt) {
  SStripDraw d = StripBegin(pItem, pBuilder);
  if (const uint8_t* pAnimation = EffectStripFrameAnimation(d.pUnit))
    std::memcpy(d.rect, StripFrameRect(pAnimation, d.pParticle[nFrameAt]), sizeof d.rect);
  // The span is the age the history step caps the tail at, so a tail at that cap lands on the
  // frame's right edge. The test on n keeps n - 1 from wrapping when the ring size is zero.
  const float fSpan = static_cast<float>(d.n > 0 ? d.n - 1 : 0) * EffectLoadFloat(d.pUnit, kEffectStripSpacingAt);
  // With 5 points spaced 0.1 apart and u running from 0 to 0.5, the span is 0.4 and du is 1.25, so
  // a point aged 0.2 gets u = 0.25. A zero span leaves du at 0 and puts the points on the left
  // edge.
  d.du = fSpan > 0.0f ? (d.rect[2] - d.rect[0]) / fSpan : 0.0f;
  return d;
}

// The cap's frame rectangle: the unit's own frame animation at the particle's state.
void StripCapRect(const SStripDraw& d, size_t nStateAt, S_EFFECT_SHAPE* pShape) {
  const auto* pState = reinterpret_cast<const S_FRAME_ANIMATION_STATE*>(d.pParticle + nStateAt);
  const float* r = StripFrameRect(EffectUnitFrameAnimation(d.pUnit), pState->dwCurrentFrame);
  pShape->fU0 = r[0];
  pShape->fV0 = r[1];
  pShape->fU1 = r[2];
  pShape->fV1 = r[3];
}

// The cap is a primitive of its own, built before the strip's vertices. The item's format is set
// again afterwards so that the strip does not depend on what building the cap left selected.
void StripBuildCap(CEffectVertexBuilder* pBuilder, const void* pPrimitive, const S_MATRIX44* pMatrix,
              const S_EFFECT_PRIM_HEADER* pHead) {
  if (pMatrix)
    pBuilder->BuildPrimitiveUnder(pPrimitive, *pMatrix);
  else
    pBuilder->BuildPrimitive(pPrimitive);
  pBuilder->SetFormat(pHead->wFormat, pHead->wBlend, pHead->wTexture);
}

void StripWrite(CEffectVertexBuilder* pBuilder, S_EFFECT_VERTEX* pVertex, const S_MATRIX44* pMatrix, const S_VECTOR4& v,
           uint32_t dwColour, float u, float fV, const S_EFFECT_PRIM_HEADER* pHead) {
  S_VECTOR4 moved;
  if (pMatrix) {
    // The incoming w may be a ribbon width, which would scale the matrix's translation; it is
    // replaced by 1 here, and by 1 again in the branch without a matrix.
    const S_VECTOR4 p = StripPoint(v);
    Vec4Transform(&moved, pMatrix, &p);
  } else {
    // One 16-byte store: the builder reads the position back whole, and a position
    // stored a float at a time would hold that read up.
    _mm_storeu_ps(&moved.x, _mm_set_ps(1.0f, v.z, v.y, v.x));
  }
  pBuilder->WriteVertex(pVertex, moved, dwColour, u, fV, pHead);
}

// Does no wrapping or range check: i has to be a slot index below the ring size.
uint8_t* StripRingPoint(uint8_t* pParticle, size_t nRingAt, size_t nStride, uint32_t i) {
  return pParticle + nRingAt + size_t{i} * nStride;
}

}  // namespace effect_strip_draw_detail

using namespace effect_strip_draw_detail;

// --- culling -------------------------------------------------------------------------------

void EffectStripSubmit(uint8_t* pUnit, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera) {
  // Only ribbons widen the cull test by the particle's width; for line strips the margin stays 0.
  const bool bWide = EffectUnitKind(pUnit) == 4;
  const bool bKill = (pUnit[kEffectUnitLifeFlagsAt] & kEffectLifeKillCulled) != 0;
  const S_MATRIX44& M = camera.viewProjection;
  ForEachStrip(pUnit, [&](S_EFFECT_NODE_POOL* pBlock, uint8_t* pParticle) {
    const S_VECTOR4 position = StripPoint(StripVector(pParticle, kEffectStripPositionAt));
    const S_VECTOR4 tail =
        StripPoint(StripVector(StripRingPoint(pParticle, kEffectStripRingAt, kEffectStripPointSize, pParticle[kEffectStripTailAt]), 0));
    S_VECTOR4 p, t;
    Vec4Transform(&p, &M, &position);
    Vec4Transform(&t, &M, &tail);
    const float d = std::fabs(p.w);
    const float e = std::fabs(t.w);
    const float fWidth = bWide ? EffectLoadFloat(pParticle, kEffectStripWidthAt) : 0.0f;
    // Brings the width into the same clip-space units as p.x and t.x. A width of 0.5 with a scale
    // of 1.2 gives a margin of 0.6, so at d = e = 0.8 the strip is rejected on the left only when
    // both ends are at -1.4 or below.
    const float rx = std::fabs(fWidth * camera.fScaleX);
    const float ry = std::fabs(fWidth * camera.fScaleY);
    // Depth is judged at the current position alone: its |w| may be at most 1 and its z must lie
    // strictly within it. The tail takes part only in the side tests, and the points between the
    // two are not looked at.
    const bool bVisible = d <= 1.0f && -d < p.z && p.z < d && !StripBeyondOneSide(p.x, d, t.x, e, rx) &&
                          !StripBeyondOneSide(p.y, d, t.y, e, ry);
    if (bVisible) {
      // Without an engine nothing is registered, but culled particles are still killed below when
      // the unit asks for it.
      if (pEngine) pEngine->AddEffect(pParticle + kEffectStripItemAt, d, 0);
    } else if (bKill) {
      EffectUnitKill(pUnit, pBlock, pParticle);
    }
  });
}

void EffectBladeSubmit(uint8_t* pUnit, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera) {
  const bool bKill = (pUnit[kEffectUnitLifeFlagsAt] & kEffectLifeKillCulled) != 0;
  const S_MATRIX44& M = camera.viewProjection;
  ForEachStrip(pUnit, [&](S_EFFECT_NODE_POOL* pBlock, uint8_t* pParticle) {
    const S_VECTOR4 base = StripPoint(StripVector(pParticle, kEffectBladeBaseAt));
    const S_VECTOR4 tip = StripAdded(base, StripScaled(StripVector(pParticle, kEffectBladeDirectionAt),
                                             EffectLoadFloat(pParticle, kEffectBladeLengthAt)));
    const uint8_t* pTail = StripRingPoint(pParticle, kEffectBladeRingAt, kEffectBladeSampleSize, pParticle[kEffectBladeTailAt]);
    // The band's outer corners: the blade as it is now, and the base and tip of the oldest sample,
    // whose tip lies 16 bytes in.
    const S_VECTOR4 points[4] = {base, tip, StripPoint(StripVector(pTail, 0)), StripPoint(StripVector(pTail, 16))};
    S_VECTOR4 c[4];
    // Each flag starts true and survives only if all four corners are beyond that side. With w =
    // 1, corners at x = -1.2 and x = 1.1 clear both x flags, so a band spanning the whole view is
    // kept.
    bool bLowX = true, bHighX = true, bLowY = true, bHighY = true;
    for (int k = 0; k < 4; ++k) {
      Vec4Transform(&c[k], &M, &points[k]);
      const float e = std::fabs(c[k].w);
      bLowX = bLowX && c[k].x <= -e;
      bHighX = bHighX && c[k].x >= e;
      bLowY = bLowY && c[k].y <= -e;
      bHighY = bHighY && c[k].y >= e;
    }
    // Depth comes from the current base only; the other three corners count just for the sides.
    const float d = std::fabs(c[0].w);
    const bool bVisible = d <= 1.0f && -d < c[0].z && c[0].z < d && !bLowX && !bHighX && !bLowY && !bHighY;
    if (bVisible) {
      if (pEngine) pEngine->AddEffect(pParticle + kEffectStripItemAt, d, 0);
    } else if (bKill) {
      EffectUnitKill(pUnit, pBlock, pParticle);
    }
  });
}

// --- the routines ----------------------------------------------------------------------------

void EffectStripRibbonRoutine(void* pItem, CEffectVertexBuilder* pBuilder, const S_MATRIX44* pMatrix) {
  const SStripDraw d = StripBeginTextured(pItem, pBuilder, kEffectStripFrameAt);
  uint8_t* p = d.pParticle;
  const S_VECTOR4 position = StripPoint(StripVector(p, kEffectStripPositionAt));
  const float fWidth = EffectLoadFloat(p, kEffectStripWidthAt);
  const uint32_t dwColour = EffectLoadU32(p, kEffectStripColourAt);

  if (d.pUnit[kEffectStripFlagsAt] & kEffectStripCaps) {
    S_EFFECT_QUAD_PRIM cap{};
    // Copying the item's header gives the cap the same format, blend and texture words. The kind
    // has to be replaced, since the item's own is the callback kind.
    cap.shape.head = *d.pHead;
    cap.shape.head.dwKind = kEffectPrimQuad;
    cap.shape.dwColor = dwColour;
    // The ribbon reaches fWidth to either side of the path, so a sprite as wide as the ribbon
    // needs twice that.
    cap.shape.fWidth = cap.shape.fHeight = 2.0f * fWidth;
    StripCapRect(d, kEffectStripFrameStateAt, &cap.shape);
    cap.vPosition = position;
    StripBuildCap(pBuilder, &cap, pMatrix, d.pHead);
  }
  const uint32_t dwHead = p[kEffectStripHeadAt];
  const uint32_t dwTail = p[kEffectStripTailAt];
  // Stands after the cap, so a particle with a single history point still shows its sprite.
  // Indexes outside the ring are refused before any slot is read through them.
  if (d.n < 2 || dwHead >= d.n || dwTail >= d.n || dwHead == dwTail) return;
  const uint32_t dwUsed = EffectStripPointsInUse(dwHead, dwTail, d.n);

  // The eye in the effect's frame.
  const S_MATRIX44& mCamera = pBuilder->GetContext().mCameraToWorld;
  S_VECTOR4 eye{mCamera.m[12], mCamera.m[13], mCamera.m[14], 1.0f};
  if (pMatrix) {
    S_MATRIX44 inverse = kIdentity;
    // Positions stay in the effect's frame until StripWrite applies pMatrix, so the eye is taken
    // back into that frame; otherwise the cross products below would mix two frames.
    Matrix44InverseAffine(&inverse, pMatrix);
    const S_VECTOR4 world = eye;
    Vec4Transform(&eye, &inverse, &world);
  }
  auto At = [&](uint32_t i) { return StripRingPoint(p, kEffectStripRingAt, kEffectStripPointSize, i); };
  // New points are laid at decreasing indexes, so stepping up from the head, with a wrap at n,
  // goes from newest to oldest.
  auto Next = [&](uint32_t i) { return i + 1 == d.n ? 0u : i + 1; };

  // The side at the head: from the first point far enough off the line of sight.
  S_VECTOR4 side{mCamera.m[0], mCamera.m[1], mCamera.m[2], 0.0f};
  {
    const S_VECTOR4 toEye = Sub(eye, position);
    S_VECTOR4 c{};
    for (uint32_t k = 0, i = dwHead; k < dwUsed; ++k, i = Next(i)) {
      c = StripCross(Sub(StripVector(At(i), 0), position), toEye);
      // If no point passes, c keeps the value from the tail, which may still clear the much
      // smaller limit below. For a width of 2 the search stops at a squared length above 1, while
      // the final test accepts anything above about 0.00005.
      if (StripDot(c, c) > fWidth * fWidth * 0.25f) break;
    }
    const float c2 = StripDot(c, c);
    if (c2 > fWidth * fWidth * kStripSideEpsilon) side = StripScaled(c, 1.0f / std::sqrt(c2));
  }

  // The count must match the writes below: one pair at the current position and one per point in
  // use. With n = 4, head 3 and tail 1, slots 3, 0 and 1 are in use, which makes 8 vertices.
  S_EFFECT_VERTEX* v = pBuilder->Reserve(kEffectDrawTriangleStrip, 2 * dwUsed + 2);
  if (v == nullptr) return;
  // This pair joins the strip to where the particle is now. It stands for age 0, hence the frame's
  // left edge, and takes the particle's own colour and width.
  StripWrite(pBuilder, v++, pMatrix, StripAdded(position, StripScaled(side, fWidth)), dwColour, d.rect[0], d.rect[1], d.pHead);
  StripWrite(pBuilder, v++, pMatrix, StripAdded(position, StripScaled(side, -fWidth)), dwColour, d.rect[0], d.rect[3], d.pHead);
  for (uint32_t k = 0, i = dwHead; k < dwUsed; ++k, i = Next(i)) {
    const uint8_t* pPoint = At(i);
    const S_VECTOR4 pi = StripVector(pPoint, 0);
    // The history step keeps the width in the point's fourth float, so the ribbon can vary in
    // width along its length.
    const float wi = pi.w;
    // The tail has no older neighbour to give a direction, so it reuses the side of the point
    // before it.
    if (i != dwTail) {
      const S_VECTOR4 pn = StripVector(At(Next(i)), 0);
      // Perpendicular to both the path segment and the line of sight, which turns the ribbon's
      // flat face to the eye.
      const S_VECTOR4 s = StripCross(Sub(eye, pn), Sub(pn, pi));
      const float s2 = StripDot(s, s);
      // Coinciding points, or a segment pointing at the eye, give a product near zero. The
      // previous side is then kept, which also avoids dividing by zero.
      if (s2 > kStripSideEpsilon * wi * wi) {
        S_VECTOR4 next = StripScaled(s, 1.0f / std::sqrt(s2));
        // The product changes sign when the path bends the other way as seen from the eye.
        // Flipping it keeps the two edges from swapping, which would cross the strip over itself.
        if (StripDot(next, side) < 0.0f) next = StripScaled(next, -1.0f);
        side = next;
      }
    }
    const uint32_t c = EffectLoadU32(pPoint, 24);
    // u follows the point's age rather than its index, so the texture stays evenly spread in time
    // even when the tail is nearer than a full spacing.
    const float u = d.rect[0] + EffectLoadFloat(pPoint, 16) * d.du;
    StripWrite(pBuilder, v++, pMatrix, StripAdded(pi, StripScaled(side, wi)), c, u, d.rect[1], d.pHead);
    StripWrite(pBuilder, v++, pMatrix, StripAdded(pi, StripScaled(side, -wi)), c, u, d.rect[3], d.pHead);
  }
  pBuilder->CloseRecord();
}

void EffectStripLineRoutine(void* pItem, CEffectVertexBuilder* pBuilder, const S_MATRIX44* pMatrix) {
  // Lines are not textured: a line strip needs no frame animation.
  const SStripDraw d = StripBegin(pItem, pBuilder);
  uint8_t* p = d.pParticle;
  const uint32_t dwHead = p[kEffectStripHeadAt];
  const uint32_t dwTail = p[kEffectStripTailAt];
  // Also returns for an empty ring, since no index is below 0. Unlike the ribbon, a single point
  // is enough here: it makes a line with the current position.
  if (dwHead >= d.n || dwTail >= d.n) return;
  const uint32_t dwUsed = EffectStripPointsInUse(dwHead, dwTail, d.n);
  S_EFFECT_VERTEX* v = pBuilder->Reserve(kEffectDrawLineStrip, dwUsed + 1);
  if (v == nullptr) return;
  StripWrite(pBuilder, v++, pMatrix, StripVector(p, kEffectStripPositionAt), EffectLoadU32(p, kEffectStripColourAt), 0.0f,
        0.0f, d.pHead);
  // Each point brings its own colour, whose alpha byte the history step has already faded.
  for (uint32_t k = 0, i = dwHead; k < dwUsed; ++k, i = i + 1 == d.n ? 0 : i + 1) {
    const uint8_t* pPoint = StripRingPoint(p, kEffectStripRingAt, kEffectStripPointSize, i);
    StripWrite(pBuilder, v++, pMatrix, StripVector(pPoint, 0), EffectLoadU32(pPoint, 24), 0.0f, 0.0f, d.pHead);
  }
  pBuilder->CloseRecord();
}

void EffectStripBladeRoutine(void* pItem, CEffectVertexBuilder* pBuilder, const S_MATRIX44* pMatrix) {
  const SStripDraw d = StripBeginTextured(pItem, pBuilder, kEffectBladeFrameAt);
  uint8_t* p = d.pParticle;
  const S_VECTOR4 base = StripPoint(StripVector(p, kEffectBladeBaseAt));
  const S_VECTOR4 direction = StripVector(p, kEffectBladeDirectionAt);
  const float fLength = EffectLoadFloat(p, kEffectBladeLengthAt);
  // Computed as the history step does for new samples, so the leading edge lines up with the
  // recorded band.
  const S_VECTOR4 tip = StripAdded(base, StripScaled(direction, fLength));
  const uint32_t dwColour = EffectLoadU32(p, kEffectBladeColourAt);

  if (d.pUnit[kEffectStripFlagsAt] & kEffectStripCaps) {
    // A quad turning about the blade towards the eye, as long as the blade.
    S_EFFECT_MATRIX_QUAD_PRIM cap{};
    cap.shape.head = *d.pHead;
    cap.shape.head.dwKind = kEffectPrimTurningQuad;
    cap.shape.dwColor = dwColour;
    cap.shape.fWidth = cap.shape.fHeight = fLength;
    StripCapRect(d, kEffectBladeFrameStateAt, &cap.shape);
    // Any direction perpendicular to the blade will do to start from. A blade along y gives zero
    // against the y axis, so the x axis is tried instead: (0, 1, 0) then yields (0, 0, -1).
    S_VECTOR4 across = StripCross(direction, S_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f});
    if (StripDot(across, across) < kStripSideEpsilon) across = StripCross(direction, S_VECTOR4{1.0f, 0.0f, 0.0f, 0.0f});
    const float a2 = StripDot(across, across);
    // A zero blade direction makes both products zero; across is then left as it is instead of
    // being divided by zero.
    if (a2 > 0.0f) across = StripScaled(across, 1.0f / std::sqrt(a2));
    cap.mMatrix = kIdentity;
    // The first two rows become the across and blade axes, copied as 12 bytes so their w stays
    // out; the third row remains the identity's.
    std::memcpy(&cap.mMatrix.m[0], &across, 12);
    std::memcpy(&cap.mMatrix.m[4], &direction, 12);
    cap.mMatrix.m[7] = 0.0f;
    // The quad is centred on its matrix position, so it sits halfway along the blade; StripAdded
    // supplies the w of 1 that the 16-byte copy carries over.
    const S_VECTOR4 middle = StripAdded(base, StripScaled(direction, fLength * 0.5f));
    std::memcpy(&cap.mMatrix.m[12], &middle, 16);
    StripBuildCap(pBuilder, &cap, pMatrix, d.pHead);
  }
  const uint32_t dwHead = p[kEffectBladeHeadAt];
  const uint32_t dwTail = p[kEffectBladeTailAt];
  // As with the ribbon, one sample makes no band, and the cap has already been built by then.
  if (d.n < 2 || dwHead >= d.n || dwTail >= d.n || dwHead == dwTail) return;
  const uint32_t dwUsed = EffectStripPointsInUse(dwHead, dwTail, d.n);
  S_EFFECT_VERTEX* v = pBuilder->Reserve(kEffectDrawTriangleStrip, 2 * dwUsed + 2);
  if (v == nullptr) return;
  StripWrite(pBuilder, v++, pMatrix, base, dwColour, d.rect[0], d.rect[1], d.pHead);
  StripWrite(pBuilder, v++, pMatrix, tip, dwColour, d.rect[0], d.rect[3], d.pHead);
  for (uint32_t k = 0, i = dwHead; k < dwUsed; ++k, i = i + 1 == d.n ? 0 : i + 1) {
    const uint8_t* pSample = StripRingPoint(p, kEffectBladeRingAt, kEffectBladeSampleSize, i);
    const uint32_t c = EffectLoadU32(pSample, 40);
    const float u = d.rect[0] + EffectLoadFloat(pSample, 32) * d.du;
    // No side has to be worked out towards the eye: the sample holds both edges, the base on the
    // frame's top v and the tip on its bottom v.
    StripWrite(pBuilder, v++, pMatrix, StripVector(pSample, 0), c, u, d.rect[1], d.pHead);
    StripWrite(pBuilder, v++, pMatrix, StripVector(pSample, 16), c, u, d.rect[3], d.pHead);
  }
  pBuilder->CloseRecord();
}

// Counts a full ring, so it is the upper bound of what the routines reserve plus the cap's quad.
// For n = 8 that is 18 vertices for a ribbon or blade, 22 with caps, and 9 for a line.
uint32_t EffectStripVertexCount(const uint8_t* pUnit) {
  const uint32_t n = EffectLoadU32(pUnit, kEffectStripPointCountAt) & 0xFFFFu;
  // Returns before the caps flag is looked at, because the line routine draws no cap.
  if (EffectUnitKind(pUnit) == 5) return n + 1;
  return 2 * n + 2 + ((pUnit[kEffectStripFlagsAt] & kEffectStripCaps) ? 4u : 0u);
}

void EffectStripBindRoutine(uint8_t* pUnit, uint8_t* pParticle) {
  const uint32_t dwKind = EffectUnitKind(pUnit);
  // Any kind other than 4 and 5 gets the blade routine, so this is meant for strip units only.
  const PFN_EFFECT_PRIM_CALLBACK pfn = dwKind == 4   ? &EffectStripRibbonRoutine
                                       : dwKind == 5 ? &EffectStripLineRoutine
                                                     : &EffectStripBladeRoutine;
  std::memcpy(pParticle + kEffectStripRoutineAt, &pfn, sizeof pfn);
  // StripUnitOf reads this address back at draw time, so it must still be the unit's address
  // whenever the item is drawn.
  std::memcpy(pParticle + kEffectStripUnitAt, &pUnit, sizeof pUnit);
}

}  // namespace zeb2
