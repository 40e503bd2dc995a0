// Effect primitives: the records effects register with a display list, the 32-byte
// vertex the renderer writes for them, the packed draw record it keeps per primitive,
// the depth-sorted chain it walks and the slot of a display list it builds and draws.
//
// Shape and list records lie in particle memory and hold no pointers; the callback
// record, the transform nodes, the draw records, the registration entries and the slot
// never reach a file and are laid out for 64 bits, their fields in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/render/effect_draw_context.h"
#include "engine/render/camera_record.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

class CDX9TexContext;
class CDX9VertexStream;
class CEffectVertexBuilder;

// --- the vertex ----------------------------------------------------------------------------

// One vertex of the slot's vertex buffer. Colours are ARGB words (bytes B, G, R, A in
// memory). Formats put per-primitive values into w and u (effect_vertex_format.h).
struct S_EFFECT_VERTEX {
  float x, y, z, w;
  uint32_t dwColor0;
  uint32_t dwColor1;
  float u, v;
};
static_assert(sizeof(S_EFFECT_VERTEX) == 32);
static_assert(offsetof(S_EFFECT_VERTEX, dwColor0) == 16);
static_assert(offsetof(S_EFFECT_VERTEX, dwColor1) == 20);
static_assert(offsetof(S_EFFECT_VERTEX, u) == 24);

// --- primitive records ---------------------------------------------------------------------

// The first word of every primitive record.
enum : uint32_t {
  kEffectPrimQuad = 0,         // camera-facing quad
  kEffectPrimRotatedQuad = 1,  // camera-facing quad turned in the view plane by its angle
  kEffectPrimMatrixQuad = 2,   // quad in the plane of a matrix's rows 0 and 1
  kEffectPrimTurningQuad = 3,  // quad turning about its own Y axis towards the eye
  kEffectPrimStrip = 4,        // vertex list drawn as a triangle strip
  kEffectPrimLines = 5,        // vertex list drawn as a line list
  kEffectPrimCallback = 6,     // a routine that builds its own vertices
  kEffectPrimTransform = 7,    // a sub-primitive under a matrix
  kEffectPrimUnderMatrix = 8,  // kinds 8 to 15: kinds 0 to 7 under a matrix (reached through 7 and 15)
  kEffectPrimCallbackUnderMatrix = 14,
  kEffectPrimTransformUnderMatrix = 15,
  kEffectPrimKindCount = 16,
};

// The words every drawn record starts with.
struct S_EFFECT_PRIM_HEADER {
  uint32_t dwKind;
  uint32_t dwSpare;        // strip items: their byte length
  uint16_t wBlend;         // the renderer's blend mode 0 to 4
  uint16_t wFormat;        // format row 0 to 31
  uint16_t wTexture;       // index into the registration's texture set
  uint8_t bySecondAlpha;   // a2 of the formats
  uint8_t byExtra;         // e of the formats
};
static_assert(sizeof(S_EFFECT_PRIM_HEADER) == 16);
static_assert(offsetof(S_EFFECT_PRIM_HEADER, wBlend) == 8);
static_assert(offsetof(S_EFFECT_PRIM_HEADER, wTexture) == 12);
static_assert(offsetof(S_EFFECT_PRIM_HEADER, byExtra) == 15);

// The shape of quads (kinds 0 to 3).
struct S_EFFECT_SHAPE {
  S_EFFECT_PRIM_HEADER head;
  uint32_t dwColor;     // ARGB
  float fWidth;
  float fHeight;
  float fAngleOrSize;   // kind 1: the angle in the view plane; point-size formats: the size
  float fU0, fV0, fU1, fV1;
};
static_assert(sizeof(S_EFFECT_SHAPE) == 48);
static_assert(offsetof(S_EFFECT_SHAPE, dwColor) == 16);
static_assert(offsetof(S_EFFECT_SHAPE, fU0) == 32);

// Kinds 0 and 1.
struct S_EFFECT_QUAD_PRIM {
  S_EFFECT_SHAPE shape;
  S_VECTOR4 vPosition;
};
static_assert(sizeof(S_EFFECT_QUAD_PRIM) == 64);

// Kinds 2 and 3: rows 0 and 1 the half-size axes' directions times the size, row 3 the centre.
struct S_EFFECT_MATRIX_QUAD_PRIM {
  S_EFFECT_SHAPE shape;
  S_MATRIX44 mMatrix;
};
static_assert(sizeof(S_EFFECT_MATRIX_QUAD_PRIM) == 112);

// One input vertex of a list.
struct S_EFFECT_LIST_VERTEX {
  float x, y, z;
  uint32_t dwColor;  // ARGB
  float u, v;
  uint32_t adwSpare[2];
};
static_assert(sizeof(S_EFFECT_LIST_VERTEX) == 32);

// Kinds 4 and 5: dwVertexCount input vertices follow the record.
struct S_EFFECT_LIST_PRIM {
  S_EFFECT_PRIM_HEADER head;
  S_MATRIX44 mMatrix;
  uint32_t dwVertexCount;
  uint32_t adwSpare[3];

  const S_EFFECT_LIST_VERTEX* Vertices() const { return reinterpret_cast<const S_EFFECT_LIST_VERTEX*>(this + 1); }
  S_EFFECT_LIST_VERTEX* Vertices() { return reinterpret_cast<S_EFFECT_LIST_VERTEX*>(this + 1); }
};
static_assert(sizeof(S_EFFECT_LIST_PRIM) == 96);
static_assert(offsetof(S_EFFECT_LIST_PRIM, dwVertexCount) == 80);

// The routine of kinds 6 and 14: called with the record, the builder and the matrix
// (null for kind 6). It reserves and writes its vertices through the builder.
using PFN_EFFECT_PRIM_CALLBACK = void (*)(void* pPrimitive, CEffectVertexBuilder* pBuilder, const S_MATRIX44* pMatrix);

// Kinds 6 and 14: the routine is one full pointer in the record's fifth and sixth words.
struct S_EFFECT_CALLBACK_PRIM {
  S_EFFECT_PRIM_HEADER head;
  PFN_EFFECT_PRIM_CALLBACK pfnCallback;
};
static_assert(offsetof(S_EFFECT_CALLBACK_PRIM, pfnCallback) == 16);

// Kinds 7 and 15.
struct S_EFFECT_TRANSFORM_NODE {
  uint32_t dwKind;
  uint32_t dwSpare;
  void* pSubPrimitive;
  const S_MATRIX44* pMatrix;
};
static_assert(offsetof(S_EFFECT_TRANSFORM_NODE, pSubPrimitive) == 8);

// --- draw records --------------------------------------------------------------------------

// Device primitive types a draw record names (the engine's primitive kinds).
constexpr uint32_t kEffectDrawLineList = 1;
constexpr uint32_t kEffectDrawLineStrip = 2;
constexpr uint32_t kEffectDrawTriangleStrip = 4;

// Most vertices one draw record can name (its count field holds 12 bits).
constexpr uint32_t kEffectMaxRecordVertices = 0xFFF;

// One draw per primitive. The packed word: bits 0-2 the device primitive type, 3-5 the
// blend index, 6-7 the stencil mode (0 from the builder), 8-19 the texture index,
// 20-31 the vertex count.
struct S_EFFECT_DRAW_RECORD {
  uint32_t dwPacked;
  uint32_t dwFirstVertex;
  uint32_t dwRenderKind;
  uint32_t dwSpare;
  CDX9TexContext* pTextures;  // the registration's texture set, or null

  uint32_t GetType() const { return dwPacked & 0x7u; }
  uint32_t GetBlend() const { return (dwPacked >> 3) & 0x7u; }
  uint32_t GetStencilMode() const { return (dwPacked >> 6) & 0x3u; }
  uint32_t GetTexture() const { return (dwPacked >> 8) & 0xFFFu; }
  uint32_t GetVertexCount() const { return dwPacked >> 20; }
};
static_assert(sizeof(S_EFFECT_DRAW_RECORD) == 24);

constexpr uint32_t PackEffectDrawWord(uint32_t dwType, uint32_t dwBlend, uint32_t dwTexture, uint32_t dwCount,
                                      uint32_t dwStencilMode = 0) {
  return (dwType & 0x7u) | (dwBlend & 0x7u) << 3 | (dwStencilMode & 0x3u) << 6 | (dwTexture & 0xFFFu) << 8 |
         (dwCount & 0xFFFu) << 20;
}

// --- the chain and the slot -----------------------------------------------------------------

// One registration of a display list, chained far to near for the build.
struct S_EFFECT_REGISTRATION {
  void* pItem;                // a primitive record
  CDX9TexContext* pTextures;  // the texture set registered with it, or null
  S_EFFECT_REGISTRATION* pNext;
  float fDepth;               // 0 (nearest) to 1 on the list's logarithmic scale
};

// The fog of a frame as the scene gives it: colour channels 0 to 1, the mode, start and
// end, and words the shaders keep.
struct S_EFFECT_FOG_BLOCK {
  float afColor[4];  // red, green, blue, alpha
  uint32_t dwMode;   // kEffectFog...
  float fStart;
  float fEnd;
  uint32_t adwKept[9];
};
static_assert(sizeof(S_EFFECT_FOG_BLOCK) == 64);
static_assert(offsetof(S_EFFECT_FOG_BLOCK, dwMode) == 16);

enum : uint32_t {
  kEffectFogNone = 0,
  kEffectFogLinear = 1,
  kEffectFogExponential = 2,
  kEffectFogSquaredExponential = 3,
};

// Slot states.
enum : uint32_t {
  kEffectSlotFree = 0,
  kEffectSlotFilling = 1,  // begun, registrations open
  kEffectSlotReady = 2,    // vertices and draw records built
  kEffectSlotDrawing = 3,
};

// One frame of a display list: its vertex buffer (locked while it fills), its draw
// records, and what the frame was begun with. The display list owns the stream and
// the record array; the builder writes the slot, the renderer draws it.
struct S_EFFECT_DISPLAY_SLOT {
  CDX9VertexStream* pVertexStream;  // vertex count x 32 bytes, dynamic
  S_EFFECT_VERTEX* pLocked;         // null while unlocked
  S_EFFECT_DRAW_RECORD* pRecords;   // the list's entry capacity of them
  uint32_t dwState;                 // kEffectSlot...
  uint32_t dwRecordCount;
  uint32_t dwListWord;              // the list's first word (the game sets 1)
  uint32_t dwStencilMask;           // stencil bits the shaders may use; 0 none
  S_EFFECT_DRAW_CONTEXT context;
  S_CAMERA camera;
  S_EFFECT_FOG_BLOCK fog;
};

}  // namespace zeb2
