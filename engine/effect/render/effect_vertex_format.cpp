/*
 * Finishes effect vertices whose positions and texture coordinates are already placed, by writing
 * two ARGB colour words and, in some modes, w and u. A table row holds one function per shape; the
 * three quad shapes pack their differences into an SQuad and meet in FinishQuad, while single
 * vertices go through NormalVertex or Vertex. The mode is a template argument, so each table entry
 * is a function with its branch already chosen. No state is kept between calls: results depend on
 * the context, the shape and the vertices passed in. A second table turns the same row number into
 * a render kind.
 */
#include "engine/effect/render/effect_vertex_format.h"

#include <algorithm>
#include <cmath>

namespace zeb2 {

namespace {

constexpr float kDiagonal = 0.7071068f;
// Encoding of 0.7071068 x c as a byte: (0.7071068 c + 1) x 127.5.
constexpr float kScaledNormal = 90.156113f;
constexpr uint32_t kVertexAlpha = 128;

// FinishQuad has a branch for every mode, but NormalVertex and Vertex know only some. A mode they
// lack still compiles and ends in their last branch, which zeroes both colour words, so a new mode
// needs all three templates checked.
enum class EMode {
  Plain,
  Lit,
  SplitLit,
  CornerLit,
  SplitCornerLit,
  PointSize,
  HalfWidth,
  CornerNormals,
  Tangent,
  PackedTangent,
  Normal,
  LitByNormal,
  SplitLitByNormal,
  ViewAlpha,
  None,
};

// --- colour words ---

constexpr uint32_t Red(uint32_t c) { return (c >> 16) & 0xFFu; }
constexpr uint32_t Green(uint32_t c) { return (c >> 8) & 0xFFu; }
constexpr uint32_t Blue(uint32_t c) { return c & 0xFFu; }
constexpr uint32_t Alpha(uint32_t c) { return c >> 24; }
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
constexpr uint32_t Rgb(uint32_t c) { return c & 0x00FFFFFFu; }

// C x K: the colour channels multiplied and shifted down, C's alpha kept.
constexpr uint32_t Multiply(uint32_t c, uint32_t k) {
  // The shift divides by 256, not 255, so even white darkens slightly: 255 x 255 = 65025 gives
  // 254, and 128 x 255 gives 127.
  return Argb(Alpha(c), (Red(c) * Red(k)) >> 8, (Green(c) * Green(k)) >> 8, (Blue(c) * Blue(k)) >> 8);
}

// C's channels each scaled by a float factor of 0 to 1.
uint32_t Scale(uint32_t c, float fRed, float fGreen, float fBlue, uint32_t dwAlpha) {
  return Argb(dwAlpha, EffectFloatToByte(static_cast<float>(Red(c)) * fRed),
              EffectFloatToByte(static_cast<float>(Green(c)) * fGreen),
              EffectFloatToByte(static_cast<float>(Blue(c)) * fBlue));
}

// Maps -1 to 1 onto a byte: -1 gives 0, 0 gives 127 (127.5 cut) and 1 gives 255. Components
// outside that range are clamped by EffectFloatToByte.
uint32_t EncodeAxis(float x, float y, float z, uint32_t dwAlpha) {
  return Argb(dwAlpha, EffectFloatToByte((x + 1.0f) * 127.5f), EffectFloatToByte((y + 1.0f) * 127.5f),
              EffectFloatToByte((z + 1.0f) * 127.5f));
}
uint32_t EncodeFlipped(float x, float y, float z, uint32_t dwAlpha) {
  return Argb(dwAlpha, EffectFloatToByte((1.0f - x) * 127.5f), EffectFloatToByte((1.0f - y) * 127.5f),
              EffectFloatToByte((1.0f - z) * 127.5f));
}

float FormatDot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float FormatDot3(const S_VECTOR4& a, const float* b) { return a.x * b[0] + a.y * b[1] + a.z * b[2]; }
float FormatDot3(const S_VECTOR4& a, const S_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
const float* Row(const S_MATRIX44* m, int r) { return &m->m[4 * r]; }
const float* CameraForward(const S_EFFECT_DRAW_CONTEXT* ctx) { return Row(&ctx->mCameraToWorld, 2); }

// Per-channel light multipliers: min(ambient + f light, 1), or min(f light, 1).
struct SLight {
  float r, g, b;
};
// Only the upper end is limited here; callers pass an f already held at 0 or above. Ambient 0.3, f
// 0.5 and light 0.8 give 0.7. The split modes leave ambient out because they write it to colour 0
// on its own.
SLight LightFactors(const S_EFFECT_DRAW_CONTEXT* ctx, float f, bool bAmbient) {
  const S_VECTOR4& a = ctx->vAmbient;
  const S_VECTOR4& l = ctx->vLightColor;
  return {std::min((bAmbient ? a.x : 0.0f) + f * l.x, 1.0f), std::min((bAmbient ? a.y : 0.0f) + f * l.y, 1.0f),
          std::min((bAmbient ? a.z : 0.0f) + f * l.z, 1.0f)};
}

void SetColours(S_EFFECT_VERTEX* v, uint32_t n, uint32_t c0, uint32_t c1) {
  for (uint32_t k = 0; k < n; ++k) {
    v[k].dwColor0 = c0;
    v[k].dwColor1 = c1;
  }
}

// --- quads ---

// What the shape of a quad gives its stage function: 0 camera-facing, 1 rotated by
// the angle (sine, cosine), 2 a matrix quad.
struct SQuad {
  // pMatrix is set for shape 2 only and null otherwise. Shapes 0 and 2 carry sine 0 and cosine 1,
  // which means no rotation.
  int nShape;
  float fSine;
  float fCosine;
  const S_MATRIX44* pMatrix;
};

// The half-axis directions a and b in world space.
void QuadAxes(const S_EFFECT_DRAW_CONTEXT* ctx, const SQuad& q, S_VECTOR4* pA, S_VECTOR4* pB) {
  if (q.nShape == 2) {
    const float* r0 = Row(q.pMatrix, 0);
    const float* r1 = Row(q.pMatrix, 1);
    *pA = {r0[0], r0[1], r0[2], 0.0f};
    *pB = {r1[0], r1[1], r1[2], 0.0f};
    return;
  }
  const float* right = Row(&ctx->mCameraToWorld, 0);
  const float* up = Row(&ctx->mCameraToWorld, 1);
  // Turns the camera's right and up axes by the angle: at 90 degrees (sine 1, cosine 0) a becomes
  // up and b becomes minus right.
  const float s = q.fSine;
  const float c = q.fCosine;
  *pA = {c * right[0] + s * up[0], c * right[1] + s * up[1], c * right[2] + s * up[2], 0.0f};
  *pB = {c * up[0] - s * right[0], c * up[1] - s * right[1], c * up[2] - s * right[2], 0.0f};
}

// The light factor of each corner: kind 0 the context's view-space normals, kind 1 the
// same turned by the angle, matrix quads the normals of the quad's own frame against
// the world-space light.
void CornerFactors(const S_EFFECT_DRAW_CONTEXT* ctx, const SQuad& q, float* pf) {
  if (q.nShape == 2) {
    const float* r0 = Row(q.pMatrix, 0);
    const float* r1 = Row(q.pMatrix, 1);
    const float* r2 = Row(q.pMatrix, 2);
    // Row 2 may point to either side of the quad. When it runs against the camera's forward axis
    // the corner normals lean along it, otherwise away from it, so they tilt to the camera's side
    // in both cases.
    const float d = FormatDot3(CameraForward(ctx), r2) < 0.0f ? 0.6f : -0.6f;
    static constexpr float kSigns[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
      const float a = kDiagonal * kSigns[k][0];
      const float b = kDiagonal * kSigns[k][1];
      // The sum is not brought to unit length: with unit axes it measures the root of 0.5 + 0.5 +
      // 0.36, about 1.17.
      const S_VECTOR4 n = {a * r0[0] + b * r1[0] + d * r2[0], a * r0[1] + b * r1[1] + d * r2[1],
                           a * r0[2] + b * r1[2] + d * r2[2], 0.0f};
      pf[k] = std::max(0.0f, FormatDot3(n, ctx->vLightDirection));
    }
    return;
  }
  for (int k = 0; k < 4; ++k) {
    const S_VECTOR4& n0 = kEffectCornerNormals[k];
    const S_VECTOR4 n = {n0.x * q.fCosine - n0.y * q.fSine, n0.x * q.fSine + n0.y * q.fCosine, n0.z, 0.0f};
    pf[k] = std::max(0.0f, FormatDot3(n, ctx->vViewLightDirection));
  }
}

void CornerColours(const S_EFFECT_DRAW_CONTEXT* ctx, const SQuad& q, bool bLit, uint32_t* pOut) {
  // Camera-facing corners are the same for all quads of a context, so their colours are read
  // ready-made; the other shapes depend on an angle or a matrix.
  if (q.nShape == 0) {
    for (int k = 0; k < 4; ++k) pOut[k] = bLit ? ctx->adwCornerLit[k] : ctx->adwCornerLight[k];
    return;
  }
  float af[4];
  CornerFactors(ctx, q, af);
  for (int k = 0; k < 4; ++k) pOut[k] = EffectLightColour(*ctx, af[k], bLit);
}

// The encoded normal of each corner for the half-width formats: (x, y, 0.6) with (x, y)
// the corner's diagonal in the quad's frame, turned into the camera's frame.
void CornerNormalColours(const SQuad& q, uint32_t dwAlpha, uint32_t* pOut) {
  if (q.nShape == 0) {
    // The four diagonals rounded to the nearest byte: 1.7071 x 127.5 = 217.66 stands as 218.
    // EncodeAxis cuts instead, so the loop below would give 217 at angle 0, and swapping one path
    // for the other changes the output. Alpha is 0 here so that the caller's can be ORed in.
    static constexpr uint32_t kFixed[4] = {Argb(0, 37, 218, 204), Argb(0, 37, 37, 204), Argb(0, 218, 218, 204),
                                           Argb(0, 218, 37, 204)};
    for (int k = 0; k < 4; ++k) pOut[k] = kFixed[k] | dwAlpha << 24;
    return;
  }
  static constexpr float kDiagonals[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
  for (int k = 0; k < 4; ++k) {
    const float x = kDiagonal * kDiagonals[k][0];
    const float y = kDiagonal * kDiagonals[k][1];
    pOut[k] = EncodeAxis(x * q.fCosine - y * q.fSine, x * q.fSine + y * q.fCosine, 0.6f, dwAlpha);
  }
}

// Factor of the normal-lit quad formats: row 2 against the light, turned to face the
// camera's side of the quad.
float QuadNormalFactor(const S_EFFECT_DRAW_CONTEXT* ctx, const S_MATRIX44* m) {
  const float* r2 = Row(m, 2);
  // Negating row 2 flips both s and the dot product, so a quad gets the same factor whichever way
  // its normal points, unless it is exactly edge-on to the camera.
  const float s = FormatDot3(CameraForward(ctx), r2) < 0.0f ? 1.0f : -1.0f;
  return std::max(0.0f, s * FormatDot3(ctx->vLightDirection, r2));
}

// The alpha of view-angle formats: alpha / f, or 255 once alpha reaches 255 f.
uint32_t ViewAngleAlpha(uint32_t dwAlpha, float f) {
  // Testing first also keeps the division away from f = 0: an edge-on surface passes the test for
  // every alpha, even 0, and gets 255. Alpha 64 with f 0.5 gives 128; with f 0.25 the limit is
  // 63.75 and the result 255.
  if (static_cast<float>(dwAlpha) >= 255.0f * f) return 255;
  return EffectFloatToByte(static_cast<float>(dwAlpha) / f);
}

// Normal, LitByNormal, SplitLitByNormal and ViewAlpha dereference pMatrix, which only MatrixQuad
// supplies, so among the quad columns of a row they belong in the matrix one alone.
template <EMode M>
void FinishQuad(const S_EFFECT_DRAW_CONTEXT* ctx, S_EFFECT_VERTEX* v, const S_EFFECT_SHAPE* pShape, const SQuad& q) {
  const uint32_t C = pShape->dwColor;
  const uint32_t a2 = pShape->head.bySecondAlpha;
  const uint32_t dwAlpha2 = a2 << 24;
  if constexpr (M == EMode::Plain) {
    SetColours(v, 4, C, dwAlpha2);
  } else if constexpr (M == EMode::Lit) {
    SetColours(v, 4, Multiply(C, ctx->dwLitColor), dwAlpha2);
  } else if constexpr (M == EMode::SplitLit) {
    // Rgb clears the alpha that Multiply carried over from C; without it the OR would mix C's
    // alpha with the second alpha.
    SetColours(v, 4, Multiply(C, ctx->dwAmbientColor), Rgb(Multiply(C, ctx->dwLightColor)) | dwAlpha2);
  } else if constexpr (M == EMode::CornerLit) {
    uint32_t aCorner[4];
    CornerColours(ctx, q, true, aCorner);
    for (int k = 0; k < 4; ++k) {
      v[k].dwColor0 = Multiply(C, aCorner[k]);
      v[k].dwColor1 = dwAlpha2;
    }
  } else if constexpr (M == EMode::SplitCornerLit) {
    uint32_t aCorner[4];
    CornerColours(ctx, q, false, aCorner);
    const uint32_t c0 = Multiply(C, ctx->dwAmbientColor);
    for (int k = 0; k < 4; ++k) {
      v[k].dwColor0 = c0;
      v[k].dwColor1 = Rgb(Multiply(C, aCorner[k])) | dwAlpha2;
    }
  } else if constexpr (M == EMode::PointSize) {
    SetColours(v, 4, C, Argb(pShape->head.byExtra, a2, a2, a2));
    for (int k = 0; k < 4; ++k) v[k].w = pShape->fAngleOrSize;
  } else if constexpr (M == EMode::HalfWidth) {
    SetColours(v, 4, C, dwAlpha2);
    for (int k = 0; k < 4; ++k) v[k].w = pShape->fWidth * 0.5f;
  } else if constexpr (M == EMode::CornerNormals) {
    uint32_t aNormal[4];
    CornerNormalColours(q, a2, aNormal);
    for (int k = 0; k < 4; ++k) {
      v[k].dwColor0 = C;
      v[k].dwColor1 = aNormal[k];
      v[k].w = pShape->fWidth * 0.5f;
    }
  } else if constexpr (M == EMode::Tangent || M == EMode::PackedTangent) {
    uint32_t c0;
    uint32_t c1;
    if (q.nShape == 0) {
      c0 = Rgb(ctx->dwCameraRight) | Alpha(C) << 24;
      c1 = Rgb(ctx->dwCameraUp) | dwAlpha2;
    } else {
      S_VECTOR4 a;
      S_VECTOR4 b;
      QuadAxes(ctx, q, &a, &b);
      c0 = EncodeAxis(a.x, a.y, a.z, Alpha(C));
      c1 = EncodeFlipped(b.x, b.y, b.z, a2);
    }
    SetColours(v, 4, c0, c1);
    if constexpr (M == EMode::PackedTangent) {
      // Three bytes fit a float exactly, since the largest value, 16777215, is below 2 to the
      // 24th. Colour 0x102030 gives 16 x 65536 + 32 x 256 + 48 = 1056816.
      const auto fPacked = static_cast<float>(Red(C) * 65536u + Green(C) * 256u + Blue(C));
      const auto fExtra = static_cast<float>(pShape->head.byExtra);
      for (int k = 0; k < 4; ++k) {
        v[k].w = fPacked;
        // Halving leaves room for the extra byte in the whole part: u = 1 with extra 3 gives 3.5.
        // The line reads back the u already stored in the vertex, so finishing the same vertices
        // twice would halve it again.
        v[k].u = v[k].u * 0.5f + fExtra;
      }
    }
  } else if constexpr (M == EMode::Normal) {
    const float* r2 = Row(q.pMatrix, 2);
    // The scale gives the normal the same range as the corner diagonals: a component of 1 gives
    // 217 and -1 gives 37, not 255 and 0.
    const uint32_t c1 = Argb(a2, EffectFloatToByte(r2[0] * kScaledNormal + 127.5f),
                             EffectFloatToByte(r2[1] * kScaledNormal + 127.5f),
                             EffectFloatToByte(r2[2] * kScaledNormal + 127.5f));
    SetColours(v, 4, C, c1);
    for (int k = 0; k < 4; ++k) v[k].w = pShape->fAngleOrSize;
  } else if constexpr (M == EMode::LitByNormal) {
    const SLight m = LightFactors(ctx, QuadNormalFactor(ctx, q.pMatrix), true);
    SetColours(v, 4, Scale(C, m.r, m.g, m.b, Alpha(C)), dwAlpha2);
  } else if constexpr (M == EMode::SplitLitByNormal) {
    const SLight m = LightFactors(ctx, QuadNormalFactor(ctx, q.pMatrix), false);
    SetColours(v, 4, Multiply(C, ctx->dwAmbientColor), Scale(C, m.r, m.g, m.b, a2));
  } else if constexpr (M == EMode::ViewAlpha) {
    // fabs treats both faces alike. With unit vectors a quad square to the camera has f = 1 and
    // keeps its alpha; tilting lowers f and raises the alpha.
    const float f = std::fabs(FormatDot3(CameraForward(ctx), Row(q.pMatrix, 2)));
    SetColours(v, 4, Rgb(C) | ViewAngleAlpha(Alpha(C), f) << 24, dwAlpha2);
  } else {
    SetColours(v, 4, 0, 0);
  }
}

template <EMode M>
void CameraQuad(const S_EFFECT_DRAW_CONTEXT* ctx, S_EFFECT_VERTEX* v, const S_EFFECT_SHAPE* pShape) {
  FinishQuad<M>(ctx, v, pShape, SQuad{0, 0.0f, 1.0f, nullptr});
}
template <EMode M>
void RotatedQuad(const S_EFFECT_DRAW_CONTEXT* ctx, S_EFFECT_VERTEX* v, const S_EFFECT_SHAPE* pShape, float fSine,
                 float fCosine) {
  FinishQuad<M>(ctx, v, pShape, SQuad{1, fSine, fCosine, nullptr});
}
template <EMode M>
void MatrixQuad(const S_EFFECT_DRAW_CONTEXT* ctx, S_EFFECT_VERTEX* v, const S_EFFECT_SHAPE* pShape,
                const S_MATRIX44* pMatrix) {
  FinishQuad<M>(ctx, v, pShape, SQuad{2, 0.0f, 1.0f, pMatrix});
}

// --- single vertices ---

template <EMode M>
void NormalVertex(const S_EFFECT_DRAW_CONTEXT* ctx, S_EFFECT_VERTEX* v, uint32_t C, const S_VECTOR4* pNormal) {
  constexpr uint32_t kAlpha = kVertexAlpha << 24;
  if constexpr (M == EMode::Plain) {
    SetColours(v, 1, C, kAlpha);
  } else if constexpr (M == EMode::Lit) {
    SetColours(v, 1, Multiply(C, ctx->dwLitColor), kAlpha);
  } else if constexpr (M == EMode::SplitLit) {
    SetColours(v, 1, Multiply(C, ctx->dwAmbientColor), Rgb(Multiply(C, ctx->dwLightColor)) | kAlpha);
  } else if constexpr (M == EMode::LitByNormal || M == EMode::SplitLitByNormal) {
    // The negated dot product lights a normal that opposes the light direction: (0, 0, -1) under
    // direction (0, 0, 1) gives 1, and the reverse is held at 0. pNormal is read only here and for
    // ViewAlpha.
    const float f = std::max(0.0f, -FormatDot3(*pNormal, ctx->vLightDirection));
    if constexpr (M == EMode::LitByNormal) {
      const SLight m = LightFactors(ctx, f, true);
      SetColours(v, 1, Scale(C, m.r, m.g, m.b, Alpha(C)), kAlpha);
    } else {
      const SLight m = LightFactors(ctx, f, false);
      SetColours(v, 1, Multiply(C, ctx->dwAmbientColor), Scale(C, m.r, m.g, m.b, kVertexAlpha));
    }
  } else if constexpr (M == EMode::ViewAlpha) {
    const float f = std::fabs(FormatDot3(*pNormal, CameraForward(ctx)));
    SetColours(v, 1, Rgb(C) | ViewAngleAlpha(Alpha(C), f) << 24, kAlpha);
  } else {
    SetColours(v, 1, 0, 0);
  }
}

template <EMode M>
void Vertex(const S_EFFECT_DRAW_CONTEXT* ctx, S_EFFECT_VERTEX* v, uint32_t C, const S_EFFECT_PRIM_HEADER* pPrim) {
  constexpr uint32_t kAlpha = kVertexAlpha << 24;
  if constexpr (M == EMode::Plain) {
    SetColours(v, 1, C, kAlpha);
  } else if constexpr (M == EMode::Lit) {
    SetColours(v, 1, Multiply(C, ctx->dwLitColor), kAlpha);
  } else if constexpr (M == EMode::SplitLit) {
    SetColours(v, 1, Multiply(C, ctx->dwAmbientColor), Rgb(Multiply(C, ctx->dwLightColor)) | kAlpha);
  } else if constexpr (M == EMode::Tangent) {
    // The one use of pPrim in this function; a null header gives alpha 0, not kVertexAlpha.
    const uint32_t a2 = pPrim != nullptr ? pPrim->bySecondAlpha : 0u;
    SetColours(v, 1, Rgb(ctx->dwCameraRight) | Alpha(C) << 24, Rgb(ctx->dwCameraUp) | a2 << 24);
  } else {
    SetColours(v, 1, 0, 0);
  }
}

// A row whose five functions all apply one mode.
template <EMode M>
constexpr S_EFFECT_FORMAT_ROW Uniform() {
  // Fits only modes that need no matrix, as CameraQuad and RotatedQuad pass a null one.
  return {&CameraQuad<M>, &RotatedQuad<M>, &MatrixQuad<M>, &NormalVertex<M>, &Vertex<M>};
}
template <EMode Q, EMode R, EMode X, EMode N, EMode V>
constexpr S_EFFECT_FORMAT_ROW MakeRow() {
  return {&CameraQuad<Q>, &RotatedQuad<R>, &MatrixQuad<X>, &NormalVertex<N>, &Vertex<V>};
}

using E = EMode;
// None in the other columns keeps their pointers non-null: a shape the format does not serve gets
// zero colours instead of a call through null.
constexpr S_EFFECT_FORMAT_ROW kPointSize = MakeRow<E::PointSize, E::None, E::None, E::None, E::None>();
constexpr S_EFFECT_FORMAT_ROW kHalfWidth = MakeRow<E::HalfWidth, E::HalfWidth, E::None, E::None, E::None>();
constexpr S_EFFECT_FORMAT_ROW kCornerNormals = MakeRow<E::CornerNormals, E::CornerNormals, E::None, E::None, E::None>();
constexpr S_EFFECT_FORMAT_ROW kPackedTangent =
    MakeRow<E::PackedTangent, E::PackedTangent, E::PackedTangent, E::None, E::None>();
constexpr S_EFFECT_FORMAT_ROW kNormal = MakeRow<E::None, E::None, E::Normal, E::None, E::None>();

}  // namespace

// Indexed by format number, so a row's position is its meaning. Rows that share functions still
// differ in render kind: rows 9 to 16 all use kPointSize but map to kinds 6 to 13. Too few
// initialisers would still compile and leave null pointers in the last rows.
const S_EFFECT_FORMAT_ROW EffectVertexFormatTable[kEffectFormatRows] = {
    Uniform<E::Plain>(),                                                     // 0
    Uniform<E::Lit>(),                                                       // 1
    MakeRow<E::Lit, E::Lit, E::LitByNormal, E::LitByNormal, E::Lit>(),           // 2
    MakeRow<E::Plain, E::Plain, E::ViewAlpha, E::ViewAlpha, E::Plain>(),         // 3
    Uniform<E::SplitLit>(),                                                  // 4
    MakeRow<E::SplitLit, E::SplitLit, E::SplitLitByNormal, E::SplitLitByNormal, E::SplitLit>(),  // 5
    Uniform<E::Plain>(),                                                     // 6
    Uniform<E::Plain>(),                                                     // 7
    Uniform<E::Plain>(),                                                     // 8
    kPointSize, kPointSize, kPointSize, kPointSize,                          // 9-12
    kPointSize, kPointSize, kPointSize, kPointSize,                          // 13-16
    MakeRow<E::CornerLit, E::CornerLit, E::CornerLit, E::LitByNormal, E::Lit>(),  // 17
    MakeRow<E::SplitCornerLit, E::SplitCornerLit, E::SplitCornerLit, E::SplitLitByNormal, E::SplitLit>(),  // 18
    kHalfWidth,                                                              // 19
    kCornerNormals,                                                          // 20
    kCornerNormals,                                                          // 21
    kHalfWidth,                                                              // 22
    MakeRow<E::Tangent, E::Tangent, E::Tangent, E::None, E::Tangent>(),          // 23
    kPackedTangent,                                                          // 24
    kPackedTangent,                                                          // 25
    kNormal, kNormal, kNormal, kNormal, kNormal, kNormal,                    // 26-31
};

// Parallel to the table above, entry by entry. Rows share a kind when only their vertices differ:
// rows 0 to 3 and 17 draw as kind 0, rows 4, 5 and 18 as kind 1.
const uint32_t EffectRenderKindTable[kEffectFormatRows] = {0,  0,  0,  0,  1,  1,  2,  3,  4,  6,  7,
                                                           8,  9,  10, 11, 12, 13, 0,  1,  14, 15, 16,
                                                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26};

uint8_t EffectFloatToByte(float f) {
  // NaN fails both comparisons and ends in the first branch: 0.
  if (!(f > 0.0f)) return 0;
  // Both limits come before the cast because converting a float outside the byte's range is
  // undefined. Values between are cut: 254.9 gives 254.
  if (f > 255.0f) return 255;
  return static_cast<uint8_t>(f);
}

void PackColourBGRA(uint32_t* pOut, float fRed, float fGreen, float fBlue, float fAlpha) {
  *pOut = Argb(EffectFloatToByte(fAlpha), EffectFloatToByte(fRed), EffectFloatToByte(fGreen), EffectFloatToByte(fBlue));
}

}  // namespace zeb2
