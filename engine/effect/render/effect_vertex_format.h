// The 32 vertex formats of effect primitives. The renderer places a primitive's
// corners and texture coordinates; the format row the primitive names then finishes
// its vertices: the two colour words, for some rows the position's w and u, and the
// render kind of its draw record, which picks the shader pass and draw routine.
//
// Each row has five stage functions, one per primitive shape:
//   0 camera-facing quads        (context, 4 vertices, shape)
//   1 rotated camera-facing quads (context, 4 vertices, shape, sine, cosine of the angle)
//   2 matrix quads               (context, 4 vertices, shape, the quad's matrix)
//   3 one vertex with a normal   (context, vertex, colour, normal)
//   4 one vertex                 (context, vertex, colour, primitive header)
//
// Modes a row's functions apply (C the colour, a2 the second alpha, e the extra byte;
// C x K multiplies C's red, green and blue bytes by K's and shifts right by 8):
//   plain            C                        (0, 0, 0; a2)
//   lit              C x lit                  (0, 0, 0; a2)
//   split lit        C x ambient              (C x light; a2)
//   corner lit       C x corner lit k         (0, 0, 0; a2)
//   split corner lit C x ambient              (C x corner light k; a2)
//   point size       C                        (a2, a2, a2; e)          w = size
//   half width       C                        (0, 0, 0; a2)            w = width / 2
//   corner normals   C                        (encoded corner k; a2)   w = width / 2
//   tangent frame    (encoded a; C's alpha)   (flipped b; a2)
//   packed tangent   as tangent frame, w = R x 65536 + G x 256 + B, u = u / 2 + e
//   normal           C                        (0.7071068 x row 2 encoded; a2)  w = size
//   lit by normal, split lit by normal, view-angle alpha: by the quad's row 2 or the
//                    vertex normal against the light or the camera's forward axis
//   none             both colour words 0
// One-vertex functions put alpha 128 where quad functions put a2 (the tangent frame's
// one-vertex function keeps the primitive's a2).
#pragma once

#include <cstdint>

#include "engine/effect/render/effect_draw_context.h"
#include "engine/effect/render/effect_primitive.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

constexpr uint32_t kEffectFormatRows = 32;
// Render kinds the rows give: 0 to 26 (5 belongs to no row).
constexpr uint32_t kEffectRenderKinds = 27;

// The quad functions finish four vertices the builder has placed in the locked buffer.
using PFN_EFFECT_CAMERA_QUAD = void (*)(const S_EFFECT_DRAW_CONTEXT* pContext, S_EFFECT_VERTEX* pVertices,
                                        const S_EFFECT_SHAPE* pShape);
using PFN_EFFECT_ROTATED_QUAD = void (*)(const S_EFFECT_DRAW_CONTEXT* pContext, S_EFFECT_VERTEX* pVertices,
                                         const S_EFFECT_SHAPE* pShape, float fSine, float fCosine);
using PFN_EFFECT_MATRIX_QUAD = void (*)(const S_EFFECT_DRAW_CONTEXT* pContext, S_EFFECT_VERTEX* pVertices,
                                        const S_EFFECT_SHAPE* pShape, const S_MATRIX44* pMatrix);
using PFN_EFFECT_NORMAL_VERTEX = void (*)(const S_EFFECT_DRAW_CONTEXT* pContext, S_EFFECT_VERTEX* pVertex,
                                          uint32_t dwColor, const S_VECTOR4* pNormal);
// The one-vertex function writes the vertex's two colours and nothing else (the builder
// hands it the vertex in the locked buffer).
using PFN_EFFECT_VERTEX = void (*)(const S_EFFECT_DRAW_CONTEXT* pContext, S_EFFECT_VERTEX* pVertex,
                                   uint32_t dwColor, const S_EFFECT_PRIM_HEADER* pPrimitive);

struct S_EFFECT_FORMAT_ROW {
  PFN_EFFECT_CAMERA_QUAD pfnCameraQuad;
  PFN_EFFECT_ROTATED_QUAD pfnRotatedQuad;
  PFN_EFFECT_MATRIX_QUAD pfnMatrixQuad;
  PFN_EFFECT_NORMAL_VERTEX pfnNormalVertex;
  PFN_EFFECT_VERTEX pfnVertex;
};

extern const S_EFFECT_FORMAT_ROW EffectVertexFormatTable[kEffectFormatRows];
extern const uint32_t EffectRenderKindTable[kEffectFormatRows];

// Four float channels on a 0 to 255 scale as one ARGB word: below 0 (and NaN) give 0,
// above 255 give 255, others are truncated toward zero.
void PackColourBGRA(uint32_t* pOut, float fRed, float fGreen, float fBlue, float fAlpha);

// One float as a byte the way PackColourBGRA converts each channel.
uint8_t EffectFloatToByte(float f);

}  // namespace zeb2
