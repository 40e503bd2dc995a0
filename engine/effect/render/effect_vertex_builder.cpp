/*
 * Walks a registration chain and turns each primitive record into vertices and a draw record in a
 * display slot. Build loads the slot's context and limits, then Dispatch picks a handler by kind.
 * Quad and list handlers work out positions, take room with Reserve, fill it and finish with
 * CloseRecord; transform handlers call Dispatch again with a matrix, and callback records build
 * through the public operations. The members hold one pending record at a time, so SetFormat,
 * Reserve, the vertex writes and CloseRecord must run in that order for each record.
 */
#include "engine/effect/render/effect_vertex_builder.h"

#include <cstring>

#include "engine/effect/render/effect_vertex_format.h"
#include "engine/render/dx9_device_resources.h"

namespace zeb2 {

namespace {

// Below this squared length the turned X axis of a kind-3 quad is too short to use.
constexpr float kMinAxisLengthSquared = 1.1920929e-05f;
// Transform nodes nest at most this deep (a record chain that loops ends here).
constexpr uint32_t kMaxNesting = 16;

// Rows lie one after another in the sixteen floats: row 3, the position, starts at element 12.
const float* BuilderRow(const S_MATRIX44& m, int r) { return &m.m[4 * r]; }

// "A followed by B": a row vector goes through A, then through B.
S_MATRIX44 Followed(const S_MATRIX44& a, const S_MATRIX44& b) {
  S_MATRIX44 out;
  // The operands go in reversed, b before a. Swapping them would send a vector through B first and
  // misplace every primitive under a matrix.
  Matrix44Multiply(&out, &b, &a);
  return out;
}

// The colours start at 0; the format row's quad function runs on the four corners afterwards.
inline void SetQuadCorner(S_EFFECT_VERTEX* v, float x, float y, float z, float w, float u, float fV) {
  v->x = x;
  v->y = y;
  v->z = z;
  v->w = w;
  v->dwColor0 = 0;
  v->dwColor1 = 0;
  v->u = u;
  v->v = fV;
}

// A primitive arrives as an untyped pointer, so its kind must be the first four bytes of every
// record type. Copying the bytes avoids reading the record through an unrelated type.
uint32_t KindOf(const void* pPrimitive) {
  uint32_t dwKind = 0;
  std::memcpy(&dwKind, pPrimitive, sizeof(dwKind));
  return dwKind;
}

}  // namespace

// Indexed directly by kind, so the order is fixed. Entry n + 8 serves kind n under a matrix with
// the same handler, which tells the two cases apart by a null matrix; only the transform nodes
// need separate handlers for 7 and 15.
const CEffectVertexBuilder::PFN_HANDLER CEffectVertexBuilder::s_apfnHandlers[kEffectPrimKindCount] = {
    &HandleQuad,      &HandleRotatedQuad, &HandleMatrixQuad, &HandleTurningQuad,     &HandleList,
    &HandleList,      &HandleCallback,    &HandleTransform,  &HandleQuad,            &HandleRotatedQuad,
    &HandleMatrixQuad, &HandleTurningQuad, &HandleList,       &HandleList,            &HandleCallback,
    &HandleNestedTransform,
};

CEffectVertexBuilder::CEffectVertexBuilder() { EffectDrawContextInit(&m_Context); }

void CEffectVertexBuilder::Build(const S_EFFECT_REGISTRATION* pChain, S_EFFECT_DISPLAY_SLOT* pSlot,
                                 uint32_t dwMaxRecords) {
  if (pSlot == nullptr) return;
  pSlot->dwRecordCount = 0;
  m_pSlot = pSlot;
  m_Context = pSlot->context;
  // Both tables are replaced when either is missing, so a format's vertex functions and its render
  // kind come from a matching pair.
  if (m_Context.pFormatTable == nullptr || m_Context.pRenderKindTable == nullptr) {
    m_Context.pFormatTable = EffectVertexFormatTable;
    m_Context.pRenderKindTable = EffectRenderKindTable;
  }
  // Without a record array the limit becomes 0 and the loop below does not run, so CloseRecord has
  // no null array to index.
  m_dwMaxRecords = pSlot->pRecords != nullptr ? dwMaxRecords : 0;
  // Counted in whole vertices; a remainder too small for one more is dropped by the division.
  m_dwCapacity = pSlot->pVertexStream != nullptr ? pSlot->pVertexStream->m_dwSize / sizeof(S_EFFECT_VERTEX) : 0;
  m_dwWritten = 0;
  // A slot that is not locked leaves the cursor null, and Reserve then refuses every request.
  m_pCursor = pSlot->pLocked;
  m_pReserved = nullptr;
  m_dwType = m_dwBlend = m_dwTexture = m_dwCount = m_dwFirst = m_dwFormat = 0;
  m_pTextures = nullptr;

  for (const S_EFFECT_REGISTRATION* p = pChain; p != nullptr && pSlot->dwRecordCount < m_dwMaxRecords; p = p->pNext) {
    // Stays current for everything this registration builds, including nested and callback
    // primitives, because CloseRecord copies it into each record.
    m_pTextures = p->pTextures;
    if (p->pItem == nullptr) continue;
    // Kinds 8 to 15 need a matrix and are reached only through the transform nodes.
    const uint32_t dwKind = KindOf(p->pItem);
    // The result is ignored on purpose of the walk: a primitive too large for the remaining room
    // is passed over, and a smaller one later in the chain may still fit.
    if (dwKind < kEffectPrimUnderMatrix) Dispatch(dwKind, p->pItem, nullptr);
  }
}

bool CEffectVertexBuilder::BuildPrimitive(const void* pPrimitive) {
  if (pPrimitive == nullptr) return false;
  const uint32_t dwKind = KindOf(pPrimitive);
  return dwKind < kEffectPrimUnderMatrix && Dispatch(dwKind, pPrimitive, nullptr);
}

bool CEffectVertexBuilder::BuildPrimitiveUnder(const void* pPrimitive, const S_MATRIX44& mMatrix) {
  if (pPrimitive == nullptr) return false;
  const uint32_t dwKind = KindOf(pPrimitive);
  // Kind 2 becomes 10 and a transform node, 7, becomes 15. A kind already at 8 or above is
  // refused, since adding 8 would run past the table.
  return dwKind < kEffectPrimUnderMatrix && Dispatch(kEffectPrimUnderMatrix + dwKind, pPrimitive, &mMatrix);
}

bool CEffectVertexBuilder::Dispatch(uint32_t dwKind, const void* pPrimitive, const S_MATRIX44* pMatrix) {
  if (dwKind >= kEffectPrimKindCount) return false;
  // A matrix is present exactly when the kind is 8 or above. HandleNestedTransform relies on this
  // when it dereferences its matrix unchecked.
  if ((dwKind >= kEffectPrimUnderMatrix) != (pMatrix != nullptr)) return false;
  // Every handler entry counts, the final quad or list too, so fifteen nested transform nodes can
  // still reach a primitive and a sixteenth cannot. Callbacks that build through the builder take
  // a level as well.
  if (m_dwNesting >= kMaxNesting) return false;
  ++m_dwNesting;
  const bool bBuilt = s_apfnHandlers[dwKind](this, pPrimitive, pMatrix);
  --m_dwNesting;
  return bBuilt;
}

uint32_t CEffectVertexBuilder::RenderKindOf(uint32_t dwFormat) const {
  return dwFormat < kEffectFormatRows ? m_Context.pRenderKindTable[dwFormat] : 0;
}

// --- reserving and closing ---------------------------------------------------------------------

void CEffectVertexBuilder::SetFormat(uint32_t dwFormat, uint32_t dwBlend, uint32_t dwTexture) {
  // Only stores the values; a format past the table is caught later by Reserve.
  m_dwFormat = dwFormat;
  m_dwBlend = dwBlend;
  m_dwTexture = dwTexture;
}

S_EFFECT_VERTEX* CEffectVertexBuilder::Reserve(uint32_t dwDeviceType, uint32_t dwCount) {
  // The sum is made in 64 bits so it cannot wrap. With a capacity of 100 and 98 written, a quad
  // needs 102 and is refused.
  if (m_pCursor == nullptr || m_pSlot == nullptr || dwCount == 0 || dwCount > kEffectMaxRecordVertices ||
      m_dwFormat >= kEffectFormatRows || uint64_t{m_dwWritten} + dwCount > m_dwCapacity ||
      m_pSlot->dwRecordCount >= m_dwMaxRecords) {
    return nullptr;
  }
  m_dwType = dwDeviceType;
  m_dwCount = dwCount;
  m_dwFirst = m_dwWritten;
  // The cursor and the written count stay put until CloseRecord, so a second Reserve before it
  // hands out the same vertices again and replaces the pending record.
  m_pReserved = m_pCursor;
  return m_pReserved;
}

void CEffectVertexBuilder::WriteVertex(S_EFFECT_VERTEX* pVertex, const S_VECTOR4& vPosition, uint32_t dwColor,
                                       float fU, float fV, const S_EFFECT_PRIM_HEADER* pPrimitive) const {
  // Written in place, each field once (the one-vertex functions only write the two
  // colours): a vertex built on the stack and copied whole made the copy's wide reads
  // wait on the narrow writes.
  pVertex->x = vPosition.x;
  pVertex->y = vPosition.y;
  pVertex->z = vPosition.z;
  pVertex->w = vPosition.w;
  pVertex->dwColor0 = 0;
  pVertex->dwColor1 = 0;
  pVertex->u = fU;
  pVertex->v = fV;
  // Runs last, so that the colours it writes replace the zeros above. With a format past the table
  // they stay 0.
  if (m_dwFormat < kEffectFormatRows) m_Context.pFormatTable[m_dwFormat].pfnVertex(&m_Context, pVertex, dwColor, pPrimitive);
}

void CEffectVertexBuilder::CloseRecord() {
  if (m_pReserved == nullptr || m_pSlot == nullptr) return;
  // The index needs no check here: Reserve gave out vertices only while the record count was below
  // the limit.
  S_EFFECT_DRAW_RECORD& r = m_pSlot->pRecords[m_pSlot->dwRecordCount++];
  // Blend, texture and format are read now, not at Reserve, so a SetFormat call in between changes
  // this record but not the vertices already written.
  r.dwPacked = PackEffectDrawWord(m_dwType, m_dwBlend, m_dwTexture, m_dwCount);
  r.dwFirstVertex = m_dwFirst;
  r.dwRenderKind = RenderKindOf(m_dwFormat);
  r.dwSpare = 0;
  r.pTextures = m_pTextures;
  // With 8 vertices written, a quad's record starts at 8 and the count moves on to 12. The cursor
  // and the count must advance together, since one places the vertices and the other gives the
  // next record its first vertex.
  m_pCursor += m_dwCount;
  m_dwWritten += m_dwCount;
  // A second CloseRecord without a new Reserve now does nothing.
  m_pReserved = nullptr;
}

// --- quads -------------------------------------------------------------------------------------

S_EFFECT_VERTEX* CEffectVertexBuilder::BeginQuad(const S_EFFECT_SHAPE& shape) {
  SetFormat(shape.head.wFormat, shape.head.wBlend, shape.head.wTexture);
  // Four strip vertices make the two triangles of one quad.
  return Reserve(kEffectDrawTriangleStrip, 4);
}

// With p at the origin, a = (2, 0, 0) and b = (0, 1, 0), the corners are (-2, 1), (-2, -1), (2, 1)
// and (2, -1). The axes are half extents, and all four corners take p's w.
void CEffectVertexBuilder::PlaceQuad(S_EFFECT_VERTEX* v, const S_EFFECT_SHAPE& shape, const S_VECTOR4& p,
                                     const float* a, const float* b) const {
  // Corners in strip order: p - a + b, p - a - b, p + a + b, p + a - b. Every input is
  // read before the first store (the vertices could alias them, and each corner would
  // read them again).
  const float fU0 = shape.fU0;
  const float fU1 = shape.fU1;
  const float fV0 = shape.fV0;
  const float fV1 = shape.fV1;
  const float b0 = b[0];
  const float b1 = b[1];
  const float b2 = b[2];
  const float w = p.w;
  const float l0 = p.x - a[0];
  const float l1 = p.y - a[1];
  const float l2 = p.z - a[2];
  const float r0 = p.x + a[0];
  const float r1 = p.y + a[1];
  const float r2 = p.z + a[2];
  SetQuadCorner(&v[0], l0 + b0, l1 + b1, l2 + b2, w, fU0, fV0);
  SetQuadCorner(&v[1], l0 - b0, l1 - b1, l2 - b2, w, fU0, fV1);
  SetQuadCorner(&v[2], r0 + b0, r1 + b1, r2 + b2, w, fU1, fV0);
  SetQuadCorner(&v[3], r0 - b0, r1 - b1, r2 - b2, w, fU1, fV1);
}

bool CEffectVertexBuilder::BuildCameraQuad(const S_EFFECT_SHAPE& shape, const S_VECTOR4& p) {
  S_EFFECT_VERTEX* pOut = BeginQuad(shape);
  if (pOut == nullptr) return false;
  const float* right = BuilderRow(m_Context.mCameraToWorld, 0);
  const float* up = BuilderRow(m_Context.mCameraToWorld, 1);
  const float hw = shape.fWidth * 0.5f;
  const float hh = shape.fHeight * 0.5f;
  const float a[3] = {right[0] * hw, right[1] * hw, right[2] * hw};
  const float b[3] = {up[0] * hh, up[1] * hh, up[2] * hh};
  PlaceQuad(pOut, shape, p, a, b);
  // The format indexes the table unchecked because BeginQuad has already failed for a row past it.
  // The corners must be placed first, as this function finishes them.
  m_Context.pFormatTable[m_dwFormat].pfnCameraQuad(&m_Context, pOut, &shape);
  CloseRecord();
  return true;
}

bool CEffectVertexBuilder::BuildRotatedQuad(const S_EFFECT_SHAPE& shape, const S_VECTOR4& p) {
  S_EFFECT_VERTEX* pOut = BeginQuad(shape);
  if (pOut == nullptr) return false;
  float s = 0.0f;
  float c = 1.0f;
  SinCos(shape.fAngleOrSize, &s, &c);
  const float* right = BuilderRow(m_Context.mCameraToWorld, 0);
  const float* up = BuilderRow(m_Context.mCameraToWorld, 1);
  const float hw = shape.fWidth * 0.5f;
  const float hh = shape.fHeight * 0.5f;
  float a[3];
  float b[3];
  for (int i = 0; i < 3; ++i) {
    // Turns the pair of axes before scaling, so width and height follow the turned axes without
    // skew. With s = 0 and c = 1 this equals the camera quad; with s = 1 and c = 0, a lies along
    // up and b along minus right.
    a[i] = (c * right[i] + s * up[i]) * hw;
    b[i] = (c * up[i] - s * right[i]) * hh;
  }
  PlaceQuad(pOut, shape, p, a, b);
  m_Context.pFormatTable[m_dwFormat].pfnRotatedQuad(&m_Context, pOut, &shape, s, c);
  CloseRecord();
  return true;
}

// The matrix rows are not normalised, so scale in the matrix scales the quad: a row 0 of length 2
// with width 3 gives a half axis of length 3, six units across.
bool CEffectVertexBuilder::BuildMatrixQuad(const S_EFFECT_SHAPE& shape, const S_MATRIX44& m) {
  S_EFFECT_VERTEX* pOut = BeginQuad(shape);
  if (pOut == nullptr) return false;
  const float hw = shape.fWidth * 0.5f;
  const float hh = shape.fHeight * 0.5f;
  const float* r0 = BuilderRow(m, 0);
  const float* r1 = BuilderRow(m, 1);
  const float* r3 = BuilderRow(m, 3);
  const float a[3] = {r0[0] * hw, r0[1] * hw, r0[2] * hw};
  const float b[3] = {r1[0] * hh, r1[1] * hh, r1[2] * hh};
  const S_VECTOR4 p = {r3[0], r3[1], r3[2], r3[3]};
  PlaceQuad(pOut, shape, p, a, b);
  m_Context.pFormatTable[m_dwFormat].pfnMatrixQuad(&m_Context, pOut, &shape, &m);
  CloseRecord();
  return true;
}

bool CEffectVertexBuilder::BuildTurningQuad(const S_EFFECT_SHAPE& shape, const S_MATRIX44& m) {
  const float* eye = BuilderRow(m_Context.mCameraToWorld, 3);
  const float* r0 = BuilderRow(m, 0);
  const float* r1 = BuilderRow(m, 1);
  const float* r3 = BuilderRow(m, 3);
  const S_VECTOR4 d = {eye[0] - r3[0], eye[1] - r3[1], eye[2] - r3[2], 0.0f};
  const S_VECTOR4 y = {r1[0], r1[1], r1[2], 0.0f};
  S_VECTOR4 x;
  // The cross product is perpendicular to both the quad's own up axis and the direction to the
  // eye, so the quad turns about that axis only. With y = (0, 1, 0) and d = (0, 0, 5), x is (5, 0,
  // 0), normalised to (1, 0, 0), and z becomes (0, 0, 1), towards the eye.
  Vec3Cross(&x, &y, &d);
  // The product shrinks to nothing when the eye lies on the line of the up axis, and normalising
  // it would give a meaningless direction. The limit is on the squared length, so it stands for a
  // length of about 0.0035.
  if (Vec3Dot(&x, &x) >= kMinAxisLengthSquared) {
    Vec4NormalizeXYZ(&x, &x);
    x.w = 0.0f;
  } else {
    // Keeps the matrix's own row 0, with its scale. The computed axis has unit length instead, so
    // there only row 1 still scales the quad.
    x = {r0[0], r0[1], r0[2], r0[3]};
  }
  S_VECTOR4 z;
  Vec3Cross(&z, &x, &y);
  // Rows 1 and 3, the turning axis and the centre, are kept from the copy; the loop replaces rows
  // 0 and 2. Placement ignores row 2, but the format's matrix function receives the whole matrix.
  S_MATRIX44 turned = m;
  for (int i = 0; i < 4; ++i) {
    turned.m[i] = (&x.x)[i];
    turned.m[8 + i] = (&z.x)[i];
  }
  return BuildMatrixQuad(shape, turned);
}

bool CEffectVertexBuilder::BuildList(const S_EFFECT_LIST_PRIM& list, const S_MATRIX44& m, uint32_t dwDeviceType) {
  SetFormat(list.head.wFormat, list.head.wBlend, list.head.wTexture);
  // An empty list, or one above the vertex limit of a record, is refused here before any input
  // vertex is read.
  S_EFFECT_VERTEX* pOut = Reserve(dwDeviceType, list.dwVertexCount);
  if (pOut == nullptr) return false;
  const S_EFFECT_LIST_VERTEX* pIn = list.Vertices();
  for (uint32_t i = 0; i < list.dwVertexCount; ++i) {
    // A w of 1 lets the matrix's row 3 move the point.
    const S_VECTOR4 point = {pIn[i].x, pIn[i].y, pIn[i].z, 1.0f};
    S_VECTOR4 moved;
    Vec4Transform(&moved, &m, &point);
    WriteVertex(pOut + i, moved, pIn[i].dwColor, pIn[i].u, pIn[i].v, &list.head);
  }
  CloseRecord();
  return true;
}

// --- the handlers ----------------------------------------------------------------------------------

bool CEffectVertexBuilder::HandleQuad(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m) {
  const auto* pQuad = static_cast<const S_EFFECT_QUAD_PRIM*>(p);
  if (m == nullptr) return b->BuildCameraQuad(pQuad->shape, pQuad->vPosition);
  S_VECTOR4 moved;
  Vec4Transform(&moved, m, &pQuad->vPosition);
  // Only the centre goes through the matrix. The axes still come from the camera, so rotation and
  // scale in the matrix leave the quad's facing and size alone.
  return b->BuildCameraQuad(pQuad->shape, moved);
}

bool CEffectVertexBuilder::HandleRotatedQuad(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m) {
  const auto* pQuad = static_cast<const S_EFFECT_QUAD_PRIM*>(p);
  if (m == nullptr) return b->BuildRotatedQuad(pQuad->shape, pQuad->vPosition);
  S_VECTOR4 moved;
  Vec4Transform(&moved, m, &pQuad->vPosition);
  return b->BuildRotatedQuad(pQuad->shape, moved);
}

bool CEffectVertexBuilder::HandleMatrixQuad(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m) {
  const auto* pQuad = static_cast<const S_EFFECT_MATRIX_QUAD_PRIM*>(p);
  if (m == nullptr) return b->BuildMatrixQuad(pQuad->shape, pQuad->mMatrix);
  // The quad's own matrix applies first, then the one handed down, which carries the finished quad
  // to its place.
  return b->BuildMatrixQuad(pQuad->shape, Followed(pQuad->mMatrix, *m));
}

bool CEffectVertexBuilder::HandleTurningQuad(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m) {
  const auto* pQuad = static_cast<const S_EFFECT_MATRIX_QUAD_PRIM*>(p);
  if (m == nullptr) return b->BuildTurningQuad(pQuad->shape, pQuad->mMatrix);
  return b->BuildTurningQuad(pQuad->shape, Followed(pQuad->mMatrix, *m));
}

bool CEffectVertexBuilder::HandleList(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m) {
  const auto* pList = static_cast<const S_EFFECT_LIST_PRIM*>(p);
  // The mask folds kinds 12 and 13 back onto 4 and 5, so a list draws with the same device type
  // with or without a matrix above it.
  const uint32_t dwType = (pList->head.dwKind & 7u) == kEffectPrimStrip ? kEffectDrawTriangleStrip : kEffectDrawLineList;
  if (m == nullptr) return b->BuildList(*pList, pList->mMatrix, dwType);
  return b->BuildList(*pList, Followed(pList->mMatrix, *m), dwType);
}

bool CEffectVertexBuilder::HandleCallback(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m) {
  const auto* pRecord = static_cast<const S_EFFECT_CALLBACK_PRIM*>(p);
  if (pRecord->pfnCallback == nullptr) return false;
  // The routine gets its own record, the builder and the matrix, which is null for kind 6. It must
  // apply that matrix itself, for example through BuildPrimitiveUnder.
  pRecord->pfnCallback(const_cast<void*>(p), b, m);
  // True means the routine was called, whether or not it closed a record.
  return true;
}

bool CEffectVertexBuilder::HandleTransform(CEffectVertexBuilder* b, const void* p, const S_MATRIX44*) {
  const auto* pNode = static_cast<const S_EFFECT_TRANSFORM_NODE*>(p);
  if (pNode->pSubPrimitive == nullptr || pNode->pMatrix == nullptr) return false;
  const uint32_t dwSub = KindOf(pNode->pSubPrimitive);
  if (dwSub >= kEffectPrimUnderMatrix) return false;
  // A quad of kind 0 goes on as 8, and a transform node as 15, where the matrices are combined.
  return b->Dispatch(kEffectPrimUnderMatrix + dwSub, pNode->pSubPrimitive, pNode->pMatrix);
}

bool CEffectVertexBuilder::HandleNestedTransform(CEffectVertexBuilder* b, const void* p, const S_MATRIX44* m) {
  const auto* pNode = static_cast<const S_EFFECT_TRANSFORM_NODE*>(p);
  if (pNode->pSubPrimitive == nullptr || pNode->pMatrix == nullptr) return false;
  const uint32_t dwSub = KindOf(pNode->pSubPrimitive);
  if (dwSub >= kEffectPrimUnderMatrix) return false;
  const S_MATRIX44 combined = Followed(*m, *pNode->pMatrix);
  // The combined matrix lives on this call's stack, so a callback below may use the pointer only
  // until it returns.
  return b->Dispatch(kEffectPrimUnderMatrix + dwSub, pNode->pSubPrimitive, &combined);
}

}  // namespace zeb2
