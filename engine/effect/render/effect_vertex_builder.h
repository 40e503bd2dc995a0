// The build state of one display list: turns a depth-sorted chain of primitive records
// into vertices written straight into a slot's locked vertex buffer and one packed draw
// record per primitive. Each display list keeps its own builder, so two effect workers
// closing two lists at once share nothing and no lock is needed.
//
// Quads (kinds 0 to 3) take four vertices in strip order, with p the centre, a the
// half-width axis x width / 2 and b the half-height axis x height / 2:
//   0: p - a + b (u0, v0)   1: p - a - b (u0, v1)   2: p + a + b (u1, v0)   3: p + a - b (u1, v1)
// kind 0: a, b = the camera's right and up; kind 1: those turned by the angle; kind 2:
// the matrix's rows 0 and 1, p its row 3; kind 3: kind 2 after the matrix was turned
// about its row 1 to face the eye. The format row then finishes the four vertices.
// Lists (kinds 4, 5) take their vertex count, each input vertex (x, y, z, 1) through the
// record's matrix, colours by the format row's one-vertex function. Like the quads'
// corners they stay in world space: both effect shaders apply the camera's view and
// projection, so a list projected here would be projected twice. Kinds 7 and 15 pass
// a matrix down to kind 8 + the sub-primitive's kind; kinds 6 and 14 call the record's
// routine, which builds through the operations below.
//
// A primitive that does not fit (no locked buffer, not enough vertices left, the record
// array full, a kind the builder does not know) builds nothing; the walk goes on.
#pragma once

#include <cstdint>

#include "engine/effect/render/effect_draw_context.h"
#include "engine/effect/render/effect_primitive.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

class CEffectVertexBuilder {
 public:
  CEffectVertexBuilder();

  // Fills the slot from the chain, far to near, until the slot holds dwMaxRecords draw
  // records: record count 0, the slot's draw context copied in, the vertex capacity
  // from the slot's vertex stream, writing from the slot's locked pointer.
  void Build(const S_EFFECT_REGISTRATION* pChain, S_EFFECT_DISPLAY_SLOT* pSlot, uint32_t dwMaxRecords);

  // --- what primitive routines (kinds 6 and 14) build with ---
  // One primitive through the handler of its kind, or of kind 8 + its kind under a
  // matrix (kinds 0 to 7 only). True when it was built.
  bool BuildPrimitive(const void* pPrimitive);
  bool BuildPrimitiveUnder(const void* pPrimitive, const S_MATRIX44& mMatrix);
  // The format row, blend index and texture index of the next record.
  void SetFormat(uint32_t dwFormat, uint32_t dwBlend, uint32_t dwTexture);
  // Reserves n vertices for one draw of the device primitive type; null (and nothing
  // reserved) when they do not fit or the record array is full. The vertices stay the
  // caller's to write until CloseRecord.
  S_EFFECT_VERTEX* Reserve(uint32_t dwDeviceType, uint32_t dwCount);
  // Writes one vertex: the position, u and v, and the colours through the current
  // format row's one-vertex function.
  void WriteVertex(S_EFFECT_VERTEX* pVertex, const S_VECTOR4& vPosition, uint32_t dwColor, float fU, float fV,
                   const S_EFFECT_PRIM_HEADER* pPrimitive) const;
  // Appends the draw record of the reserved vertices and moves the cursor past them.
  void CloseRecord();

  const S_EFFECT_DRAW_CONTEXT& GetContext() const { return m_Context; }
  uint32_t GetFormat() const { return m_dwFormat; }
  uint32_t GetVertexCapacity() const { return m_dwCapacity; }
  uint32_t GetVerticesWritten() const { return m_dwWritten; }
  // The render kind of a format row through the context's table (0 for a row past it).
  uint32_t RenderKindOf(uint32_t dwFormat) const;

 private:
  using PFN_HANDLER = bool (*)(CEffectVertexBuilder* pBuilder, const void* pPrimitive, const S_MATRIX44* pMatrix);
  static const PFN_HANDLER s_apfnHandlers[kEffectPrimKindCount];

  static bool HandleQuad(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m);
  static bool HandleRotatedQuad(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m);
  static bool HandleMatrixQuad(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m);
  static bool HandleTurningQuad(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m);
  static bool HandleList(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m);
  static bool HandleCallback(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m);
  static bool HandleTransform(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m);
  static bool HandleNestedTransform(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m);

  bool Dispatch(uint32_t dwKind, const void* pPrimitive, const S_MATRIX44* pMatrix);
  // The pending record from a shape header; false when the quad does not fit.
  S_EFFECT_VERTEX* BeginQuad(const S_EFFECT_SHAPE& shape);
  void PlaceQuad(S_EFFECT_VERTEX* v, const S_EFFECT_SHAPE& shape, const S_VECTOR4& p, const float* a,
                 const float* b) const;
  bool BuildCameraQuad(const S_EFFECT_SHAPE& shape, const S_VECTOR4& p);
  bool BuildRotatedQuad(const S_EFFECT_SHAPE& shape, const S_VECTOR4& p);
  bool BuildMatrixQuad(const S_EFFECT_SHAPE& shape, const S_MATRIX44& m);
  bool BuildTurningQuad(const S_EFFECT_SHAPE& shape, const S_MATRIX44& m);
  bool BuildList(const S_EFFECT_LIST_PRIM& list, const S_MATRIX44& m, uint32_t dwDeviceType);

  S_EFFECT_DRAW_CONTEXT m_Context;
  uint32_t m_dwFormat = 0;
  // The record being built: type, blend, texture, count, first vertex, render kind, set.
  uint32_t m_dwType = 0;
  uint32_t m_dwBlend = 0;
  uint32_t m_dwTexture = 0;
  uint32_t m_dwCount = 0;
  uint32_t m_dwFirst = 0;
  CDX9TexContext* m_pTextures = nullptr;
  S_EFFECT_DISPLAY_SLOT* m_pSlot = nullptr;
  uint32_t m_dwMaxRecords = 0;
  uint32_t m_dwCapacity = 0;
  uint32_t m_dwWritten = 0;
  S_EFFECT_VERTEX* m_pCursor = nullptr;  // where the next primitive's vertices go
  S_EFFECT_VERTEX* m_pReserved = nullptr;  // the vertices reserved and not yet closed
  uint32_t m_dwNesting = 0;  // transform nodes being followed
};

}  // namespace zeb2
