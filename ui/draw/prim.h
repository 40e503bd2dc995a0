// The 2D primitives: sprites, quads, lines, the transform switch and the scissor
// switch that every 2D picture (menus, text, HUD, fades) is made of.
//
// Primitives live inside the objects that own them, usually as consecutive members
// or arrays, and are queued as byte ranges; the queue's flush walks a range by
// handing each primitive to Draw, which returns the address just past it. So that
// walk is sound on 64 bits, every kind is a standard-layout struct whose first member
// is the CPrim header (pointer-interconvertible with it), all kinds share one
// alignment and every size is a multiple of it: members and array elements of any
// kinds declared one after another then lie back to back with no padding between
// them. The kind is read from the header instead of a virtual table.
//
// Positions are on a 1280 x 720 layout screen and scaled to the resolution setting
// at draw time. Colours are 0xAABBGGRR words (red first in memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zeb2 {
class CDX9GraphicsDevice;
struct S_DX9_GD_TEX_CTX;
}  // namespace zeb2

class CPrimQueue;

constexpr float kLayoutWidth = 1280.0f;
constexpr float kLayoutHeight = 720.0f;
// Every primitive kind is aligned to this, so mixed kinds pack without gaps.
constexpr size_t kPrimAlign = 8;

enum EPrimKind : uint32_t {
  kPrimSprt = 0,
  kPrimQuad = 1,
  kPrimLine = 2,
  kPrimVSTrans2D = 3,
  kPrimScissor = 4,
};

// The common header: one flags word.
//   bits 0-6 kind, 7 hidden, 8-15 combine mode (0..6; 7+ changes nothing),
//   16-19 blend index (0..7), 20-23 depth compare index (0..6),
//   24-27 shadow (0 none, 1 drop, 2 outline), 28-30 pixel origin (sprites),
//   31 picture missing (sprites and quads: see SetPrimPicture).
struct alignas(kPrimAlign) CPrim {
  static constexpr uint32_t kKindMask = 0x7Fu;
  static constexpr uint32_t kHiddenBit = 0x80u;
  static constexpr uint32_t kPictureMissingBit = 0x80000000u;

  uint32_t m_dwFlags;

  constexpr explicit CPrim(uint32_t dwKind, uint32_t dwCombine = 0)
      : m_dwFlags((dwKind & kKindMask) | (dwCombine & 0xFFu) << 8 | 3u << 20) {}

  uint32_t GetKind() const { return m_dwFlags & kKindMask; }
  bool IsHidden() const { return (m_dwFlags & kHiddenBit) != 0; }
  uint32_t GetCombineMode() const { return (m_dwFlags >> 8) & 0xFFu; }
  uint32_t GetBlendIndex() const { return (m_dwFlags >> 16) & 0xFu; }
  uint32_t GetDepthFunc() const { return (m_dwFlags >> 20) & 0xFu; }
  uint32_t GetShadow() const { return (m_dwFlags >> 24) & 0xFu; }
  uint32_t GetPixelOrigin() const { return (m_dwFlags >> 28) & 0x7u; }
  bool IsPictureMissing() const { return (m_dwFlags & kPictureMissingBit) != 0; }

  void SetHidden(bool bHidden) { m_dwFlags = bHidden ? (m_dwFlags | kHiddenBit) : (m_dwFlags & ~kHiddenBit); }
  void SetCombineMode(uint32_t v) { SetField(8, 0xFFu, v); }
  void SetBlendIndex(uint32_t v) { SetField(16, 0xFu, v); }
  void SetDepthFunc(uint32_t v) { SetField(20, 0xFu, v); }
  void SetShadow(uint32_t v) { SetField(24, 0xFu, v); }
  void SetPixelOrigin(uint32_t v) { SetField(28, 0x7u, v); }
  void SetPictureMissing(bool bMissing) {
    m_dwFlags = bMissing ? (m_dwFlags | kPictureMissingBit) : (m_dwFlags & ~kPictureMissingBit);
  }

  // Draws the primitive (states through the queue's caches, geometry into the
  // device's 2D batch) and returns the address just past it. Null for a header
  // whose kind is unknown: its size is unknown too, so the walk must stop.
  CPrim* Draw(zeb2::CDX9GraphicsDevice* pDevice, CPrimQueue* pQueue);

 private:
  void SetField(uint32_t uShift, uint32_t uMask, uint32_t v) {
    m_dwFlags = (m_dwFlags & ~(uMask << uShift)) | (v & uMask) << uShift;
  }
};

// A textured rectangle. Null texture: draws with what sampler 0 holds (nothing when
// the primitive is marked as missing its picture).
struct alignas(kPrimAlign) CPrimSprt {
  CPrim m_Prim{kPrimSprt};
  const zeb2::S_DX9_GD_TEX_CTX* m_pTexture = nullptr;
  float m_fU0 = 0.0f, m_fV0 = 0.0f, m_fU1 = 1.0f, m_fV1 = 1.0f;
  uint32_t m_dwColor = 0xFFFFFFFFu;
  float m_fX0 = 0.0f, m_fY0 = 0.0f, m_fX1 = 0.0f, m_fY1 = 0.0f;  // top-left, bottom-right
  float m_fDepth = 0.0f;
};

// Any quadrilateral. Corners in the order top-left, top-right, bottom-left,
// bottom-right (a triangle strip); corner k uses UV k and colour k.
struct alignas(kPrimAlign) CPrimQuad {
  CPrim m_Prim{kPrimQuad};
  const zeb2::S_DX9_GD_TEX_CTX* m_pTexture = nullptr;
  float m_afUV[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  uint32_t m_adwColor[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  float m_afPos[8] = {};
  float m_fDepth = 0.0f;
};

// Points a sprite or a quad at a picture (a page of a texture pack, a render target)
// that may not have been had. Without it the primitive is marked as missing its
// picture and draws nothing, where a plain null texture would draw with whatever
// texture is bound at the time (which primitives drawn in colour only, or over
// nothing, rely on). A texture given later, by any means, draws as usual.
inline void SetPrimPicture(CPrimSprt* pSprite, const zeb2::S_DX9_GD_TEX_CTX* pTexture) {
  pSprite->m_pTexture = pTexture;
  pSprite->m_Prim.SetPictureMissing(pTexture == nullptr);
}
inline void SetPrimPicture(CPrimQuad* pQuad, const zeb2::S_DX9_GD_TEX_CTX* pTexture) {
  pQuad->m_pTexture = pTexture;
  pQuad->m_Prim.SetPictureMissing(pTexture == nullptr);
}

// A one-pixel line; binds no texture (colour-only combine by default).
struct alignas(kPrimAlign) CPrimLine {
  CPrim m_Prim{kPrimLine, 3};
  uint32_t m_dwColor = 0xFFFFFFFFu;
  float m_fX0 = 0.0f, m_fY0 = 0.0f, m_fX1 = 0.0f, m_fY1 = 0.0f;
  float m_fDepth = 0.0f;
};

// Switches the queue's transform program on (zoom by scale y / scale x about the
// picture centre, then a shift) or off for the primitives that follow in the flush.
struct alignas(kPrimAlign) CPrimVSTrans2D {
  CPrim m_Prim{kPrimVSTrans2D};
  uint32_t m_dwEnable = 0;
  float m_fScaleX = 1.0f;  // the divisor: element 15 of the matrix
  float m_fScaleY = 1.0f;
  float m_fOffsetX = 0.0f;
  float m_fOffsetY = 0.0f;
};

// Switches the scissor test on with a layout-unit rectangle, or off. Owners set the
// rectangle before enabling it (it starts empty).
struct alignas(kPrimAlign) CPrimScissor {
  CPrim m_Prim{kPrimScissor};
  uint32_t m_dwEnable = 0;
  int32_t m_nX = 0, m_nY = 0, m_nWidth = 0, m_nHeight = 0;
};

// What makes walking a range by sizes safe; an owner's own run of primitives is
// checked with PrimRunBytes (below).
template <class T>
constexpr bool kIsPrimKind = std::is_standard_layout_v<T> && offsetof(T, m_Prim) == 0 &&
                             alignof(T) == kPrimAlign && sizeof(T) % kPrimAlign == 0 &&
                             std::is_trivially_destructible_v<T>;
static_assert(kIsPrimKind<CPrimSprt> && kIsPrimKind<CPrimQuad> && kIsPrimKind<CPrimLine> &&
              kIsPrimKind<CPrimVSTrans2D> && kIsPrimKind<CPrimScissor>);

// Byte size of a run of primitives of the given kinds laid back to back. Owners
// assert that the distance between their first and last primitive members matches:
//   static_assert(offsetof(Owner, m_Last) + sizeof(CPrimSprt) - offsetof(Owner, m_First)
//                 == PrimRunBytes<CPrimSprt, CPrimQuad, CPrimSprt>());
template <class... T>
constexpr size_t PrimRunBytes() {
  static_assert((kIsPrimKind<T> && ...));
  return (sizeof(T) + ... + 0);
}

// The header of a primitive, as queued.
template <class T>
CPrim* PrimHeader(T* pPrim) {
  static_assert(kIsPrimKind<T>);
  return &pPrim->m_Prim;
}

// Sets a transform for frame `current` of a `total`-frame zoom animation (total > 0):
// eases from no transform to the target (ToTarget) or back (FromTarget).
void SetTransZoomToTarget(CPrimVSTrans2D* pTrans, const float afTargetOffset[2], int32_t nCurrent, int32_t nTotal,
                          float fTargetScaleX, float fTargetScaleY);
void SetTransZoomFromTarget(CPrimVSTrans2D* pTrans, const float afTargetOffset[2], int32_t nCurrent, int32_t nTotal,
                            float fTargetScaleX, float fTargetScaleY);

