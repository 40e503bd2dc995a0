// The build of a slot: corner positions and texture coordinates of the four quad
// kinds against hand values, lists, callbacks and transform nodes, and how the walk
// meets a full buffer, a full record array and records it cannot build.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/effect/render/effect_vertex_format.h"
#include "engine/system/math_values.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"

namespace zeb2::test {
namespace {

// Primitives made with Keep are linked in order by Chain and walked by Build, which fills a slot's
// draw records and locked vertices; the tests then read both back. Vertices lie one record after
// another in chain order, so an expected offset is the sum of the counts before it. They are read
// through pLocked, so a slot stays locked until its vertex checks are done. Expected values are
// worked out by hand or taken from a second record in the same slot that must come out alike.
struct SCorner {
  float x, y, z, u, v;
};

// Positions get a tolerance because they come from axis arithmetic, while u and v must equal the
// shape's values exactly. With a the half-width axis and b the half-height axis, the corners are
// -a+b, -a-b, +a+b and +a-b from the centre, the zigzag a triangle strip needs.
void ExpectCorners(const S_EFFECT_VERTEX* v, const SCorner (&expected)[4], const char* pszWhat) {
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(v[k].x, expected[k].x, 1e-5f) << pszWhat << " corner " << k;
    EXPECT_NEAR(v[k].y, expected[k].y, 1e-5f) << pszWhat << " corner " << k;
    EXPECT_NEAR(v[k].z, expected[k].z, 1e-5f) << pszWhat << " corner " << k;
    EXPECT_EQ(v[k].u, expected[k].u) << pszWhat << " corner " << k;
    EXPECT_EQ(v[k].v, expected[k].v) << pszWhat << " corner " << k;
  }
}

// The tolerance is wider than for hand values because the two runs reach their positions through
// differently ordered float multiplications. Colours and texture coordinates must still be equal.
void ExpectSameVertices(const S_EFFECT_VERTEX* a, const S_EFFECT_VERTEX* b, uint32_t n, const char* pszWhat) {
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_NEAR(a[i].x, b[i].x, 1e-4f) << pszWhat << " vertex " << i;
    EXPECT_NEAR(a[i].y, b[i].y, 1e-4f) << pszWhat << " vertex " << i;
    EXPECT_NEAR(a[i].z, b[i].z, 1e-4f) << pszWhat << " vertex " << i;
    EXPECT_NEAR(a[i].w, b[i].w, 1e-4f) << pszWhat << " vertex " << i;
    EXPECT_EQ(a[i].dwColor0, b[i].dwColor0) << pszWhat << " vertex " << i;
    EXPECT_EQ(a[i].dwColor1, b[i].dwColor1) << pszWhat << " vertex " << i;
    EXPECT_EQ(a[i].u, b[i].u) << pszWhat << " vertex " << i;
    EXPECT_EQ(a[i].v, b[i].v) << pszWhat << " vertex " << i;
  }
}

S_EFFECT_QUAD_PRIM Quad(uint32_t dwKind, const S_VECTOR4& p, uint32_t dwFormat = 0) {
  return {Shape(dwKind, dwFormat), p};
}

S_EFFECT_MATRIX_QUAD_PRIM MatrixQuad(uint32_t dwKind, const S_MATRIX44& m, uint32_t dwFormat = 0) {
  return {Shape(dwKind, dwFormat), m};
}

// The array is filled whatever dwCount says, so counts up to 16 stay on real data. Vertex i is at
// (i, 2i, 1) with u = i / 4.
SListRecord Lines(uint32_t dwCount, uint32_t dwKind = kEffectPrimLines) {
  SListRecord r{};
  r.head.head.dwKind = dwKind;
  r.head.head.wFormat = 1;
  r.head.head.wTexture = 3;
  r.head.mMatrix = kIdentity;
  r.head.dwVertexCount = dwCount;
  for (uint32_t i = 0; i < 16; ++i)
    r.aVertices[i] = {static_cast<float>(i), 2.0f * i, 1.0f, 0xFF808080u, 0.25f * i, 0.5f, {}};
  return r;
}

// Turns about y, then moves by t: the translation is written over the finished rotation, so it is
// not turned itself. t.w is not used.
S_MATRIX44 Moved(const S_VECTOR4& t, float fAngle = 0.0f) {
  S_MATRIX44 m;
  Matrix44RotationY(&m, fAngle);
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  return m;
}

// "A followed by B".
S_MATRIX44 Then(const S_MATRIX44& a, const S_MATRIX44& b) {
  // Matrix44Multiply applies its last argument first, as the fixture's view-projection does with
  // projection and view, so b has to be passed before a.
  S_MATRIX44 out;
  Matrix44Multiply(&out, &b, &a);
  return out;
}

TEST_F(EffectSlotTest, TenVerticesTakeTwoQuadsSkipTheThirdAndStillTheTwoVertexLine) {
  // The two quads use vertices 0 to 7. The third needs four and finds two, so it is passed over
  // without ending the walk, and the line fits exactly at 8 and 9.
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(10, 8);
  auto* a = Keep(Quad(0, {0, 0, 0, 1}));
  auto* b = Keep(Quad(0, {1, 0, 0, 1}));
  auto* c = Keep(Quad(0, {2, 0, 0, 1}));
  auto* d = Keep(Lines(2));
  Build(pSlot, Chain({a, b, c, d}));
  ASSERT_EQ(pSlot->dwRecordCount, 3u);
  EXPECT_EQ(pSlot->pRecords[0].dwPacked, PackEffectDrawWord(kEffectDrawTriangleStrip, 0, 0, 4));
  EXPECT_EQ(pSlot->pRecords[1].dwFirstVertex, 4u);
  EXPECT_EQ(pSlot->pRecords[2].GetType(), kEffectDrawLineList);
  EXPECT_EQ(pSlot->pRecords[2].GetVertexCount(), 2u);
  EXPECT_EQ(pSlot->pRecords[2].dwFirstVertex, 8u);
  EXPECT_EQ(pSlot->pRecords[2].GetTexture(), 3u);
  EXPECT_EQ(m_Builder.GetVerticesWritten(), 10u);
  EXPECT_NEAR(pSlot->pLocked[4].x, 1.0f - 1.0f, 1e-6f);  // the second quad's corner 0: p - a
}

TEST_F(EffectSlotTest, ARecordArrayOfCapacityNStopsAtN) {
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(64, 8);
  std::vector<void*> items;
  for (int i = 0; i < 6; ++i) items.push_back(Keep(Quad(0, {float(i), 0, 0, 1})));
  // The array has 8 records and the stream has room for 16 quads, so only the explicit limit of 3
  // can stop this walk.
  Build(pSlot, Chain(items), 3);
  EXPECT_EQ(pSlot->dwRecordCount, 3u);
  EXPECT_EQ(m_Builder.GetVerticesWritten(), 12u);
  // With no limit given, the fixture passes the array's full 8 records. A second build starts the
  // slot over: 6 records, not 3 + 6.
  Build(pSlot, Chain(items));
  EXPECT_EQ(pSlot->dwRecordCount, 6u);
}

TEST_F(EffectSlotTest, RecordsItCannotBuildAreSkippedAndTheWalkGoesOn) {
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(12, 8);
  auto* pUnknown = Keep(Quad(0, {0, 0, 0, 1}));
  pUnknown->shape.head.dwKind = 16;
  auto* pDirect = Keep(Quad(0, {0, 0, 0, 1}));
  pDirect->shape.head.dwKind = 8;  // kinds 8 to 15 need a matrix
  auto* pBadRow = Keep(Quad(0, {0, 0, 0, 1}, 32));
  auto* pLong = Keep(Lines(14));  // more than the 12 vertices
  auto* pEmpty = Keep(Lines(0));
  auto* pGood = Keep(Quad(0, {5, 0, 0, 1}, 6));
  Build(pSlot, Chain({pUnknown, pDirect, pBadRow, pLong, pEmpty, pGood}));
  ASSERT_EQ(pSlot->dwRecordCount, 1u);
  EXPECT_EQ(pSlot->pRecords[0].dwFirstVertex, 0u);
  EXPECT_EQ(pSlot->pRecords[0].dwRenderKind, 2u);  // row 6
  EXPECT_NEAR(pSlot->pLocked[0].x, 4.0f, 1e-6f);

  // No locked buffer: nothing is built, and nothing is written anywhere.
  pSlot->pVertexStream->Unlock();
  // A null pLocked tells the builder there is nothing to write to, and also keeps ReleaseSlot from
  // unlocking the stream again at teardown. The record count must drop from 1 to 0, so that no
  // records of the earlier build are left to draw.
  pSlot->pLocked = nullptr;
  Build(pSlot, Chain({pGood}));
  EXPECT_EQ(pSlot->dwRecordCount, 0u);
}

TEST_F(EffectSlotTest, QuadCornersAndTextureCoordinatesOfEachKind) {
  // Camera at (0, 0, -10) looking along +z: right = x, up = y. Width 2, height 4.
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(16, 4);
  auto* pKind0 = Keep(Quad(0, {1, 2, 3, 1}));
  auto* pKind1 = Keep(Quad(1, {1, 2, 3, 1}));
  pKind1->shape.fAngleOrSize = 1.5707964f;  // a quarter: a = up, b = -right
  S_MATRIX44 m = kIdentity;                 // rows 0 and 1 swapped, centre (5, 6, 7)
  m.m[0] = 0.0f;
  m.m[1] = 1.0f;
  m.m[4] = 1.0f;
  m.m[5] = 0.0f;
  m.m[12] = 5.0f;
  m.m[13] = 6.0f;
  m.m[14] = 7.0f;
  auto* pKind2 = Keep(MatrixQuad(2, m));
  // Kind 3 at the origin with row 1 = y: the eye lies along -z, so x' = y x (0, 0, -10) / 10 = (-1, 0, 0).
  auto* pKind3 = Keep(MatrixQuad(3, kIdentity));
  Build(pSlot, Chain({pKind0, pKind1, pKind2, pKind3}));
  ASSERT_EQ(pSlot->dwRecordCount, 4u);
  const S_EFFECT_VERTEX* v = pSlot->pLocked;
  const float u0 = 0.125f, v0 = 0.25f, u1 = 0.75f, v1 = 0.875f;
  // The half-sizes are 1 and 2, so corner 0 is (1 - 1, 2 + 2, 3) = (0, 4, 3).
  ExpectCorners(v, {{0, 4, 3, u0, v0}, {0, 0, 3, u0, v1}, {2, 4, 3, u1, v0}, {2, 0, 3, u1, v1}}, "kind 0");
  // Here a = (0, 1, 0) and b = (-2, 0, 0), so corner 0 is (1 - 2, 2 - 1, 3) = (-1, 1, 3).
  ExpectCorners(v + 4, {{-1, 1, 3, u0, v0}, {3, 1, 3, u0, v1}, {-1, 3, 3, u1, v0}, {3, 3, 3, u1, v1}}, "kind 1");
  // The swapped rows make the width run along y and the height along x: corner 0 is (5 + 2, 6 - 1,
  // 7).
  ExpectCorners(v + 8, {{7, 5, 7, u0, v0}, {3, 5, 7, u0, v1}, {7, 7, 7, u1, v0}, {3, 7, 7, u1, v1}}, "kind 2");
  ExpectCorners(v + 12, {{1, 2, 0, u0, v0}, {1, -2, 0, u0, v1}, {-1, 2, 0, u1, v0}, {-1, -2, 0, u1, v1}}, "kind 3");
  EXPECT_EQ(v[0].w, 1.0f);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(pSlot->pRecords[i].dwFirstVertex, 4 * i);
}

TEST_F(EffectSlotTest, ATurningQuadWhoseYAxisPointsAtTheEyeKeepsItsXAxis) {
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(8, 4);
  // Row 1 along -z, towards the eye at (0, 0, -10); row 0 = (0, 1, 0).
  S_MATRIX44 m = kIdentity;
  m.m[0] = 0.0f;
  m.m[1] = 1.0f;
  m.m[4] = 0.0f;
  m.m[5] = 0.0f;
  m.m[6] = -1.0f;
  m.m[8] = 1.0f;
  m.m[10] = 0.0f;
  auto* pTurning = Keep(MatrixQuad(3, m));
  auto* pFixed = Keep(MatrixQuad(2, m));
  Build(pSlot, Chain({pTurning, pFixed}));
  ASSERT_EQ(pSlot->dwRecordCount, 2u);
  // Row 1 is parallel to the line to the eye, so their cross product is zero and gives no
  // direction to normalise. The turning quad has to use row 0 of its matrix instead, which makes
  // it equal to the fixed quad.
  ExpectSameVertices(pSlot->pLocked, pSlot->pLocked + 4, 4, "kind 3 against kind 2");
  EXPECT_NEAR(pSlot->pLocked[0].y, -1.0f, 1e-6f);  // p - a: a = row 0 x 1
}

TEST_F(EffectSlotTest, ListVerticesGoThroughTheRecordMatrixWithTheirColoursFromTheRow) {
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(8, 4);
  auto* pStrip = Keep(Lines(3, kEffectPrimStrip));
  pStrip->head.mMatrix = Moved({10, 20, 30, 0});
  Build(pSlot, Chain({pStrip}));
  ASSERT_EQ(pSlot->dwRecordCount, 1u);
  EXPECT_EQ(pSlot->pRecords[0].GetType(), kEffectDrawTriangleStrip);
  const S_EFFECT_VERTEX& v = pSlot->pLocked[2];
  EXPECT_NEAR(v.x, 12.0f, 1e-5f);
  EXPECT_NEAR(v.y, 24.0f, 1e-5f);
  EXPECT_NEAR(v.z, 31.0f, 1e-5f);
  EXPECT_EQ(v.w, 1.0f);
  EXPECT_EQ(v.u, 0.5f);
  EXPECT_EQ(v.v, 0.5f);
  // Row 1 (lit) with the default white light: the colour times white, alpha 128 in colour 1.
  EXPECT_EQ(v.dwColor0, 0xFF7F7F7Fu);
  EXPECT_EQ(v.dwColor1, 0x80000000u);
}

// Kinds 8 to 15 (reached through transform nodes) against their plain kinds on inputs
// the matrix was applied to beforehand.
TEST_F(EffectSlotTest, TransformedKindsEqualTheirPlainKindsOnPreMultipliedInputs) {
  // The matrices turn as well as move, so a product taken in the wrong order puts the vertices
  // elsewhere and the comparison fails.
  const S_MATRIX44 g = Moved({3, -1, 2, 0}, 0.7f);
  const S_MATRIX44 n = Moved({-2, 4, 1, 0}, -0.3f);
  S_MATRIX44 local = Moved({0.5f, 0.25f, 1, 0}, 1.1f);

  struct SCase {
    const char* pszName;
    void* pPlain;  // built directly
    void* pUnder;  // built under g through a kind-7 node
  };
  std::vector<SCase> cases;
  for (uint32_t k : {0u, 1u}) {
    auto* pUnder = Keep(Quad(k, {1, 2, 3, 1}, 17));
    pUnder->shape.fAngleOrSize = 0.4f;
    S_EFFECT_QUAD_PRIM plain = *pUnder;
    // Only the centre is transformed. Kinds 0 and 1 take their axes from the camera, so a matrix
    // above them moves the quad without turning it.
    Vec4Transform(&plain.vPosition, &g, &pUnder->vPosition);
    cases.push_back({k == 0 ? "kind 8" : "kind 9", Keep(plain), pUnder});
  }
  for (uint32_t k : {2u, 3u}) {
    auto* pUnder = Keep(MatrixQuad(k, local, 18));
    cases.push_back({k == 2 ? "kind 10" : "kind 11", Keep(MatrixQuad(k, Then(local, g), 18)), pUnder});
  }
  for (uint32_t k : {kEffectPrimStrip, kEffectPrimLines}) {
    auto* pUnder = Keep(Lines(4, k));
    pUnder->head.mMatrix = local;
    SListRecord plain = *pUnder;
    plain.head.mMatrix = Then(local, g);
    cases.push_back({k == kEffectPrimStrip ? "kind 12" : "kind 13", Keep(plain), pUnder});
  }

  for (const SCase& c : cases) {
    S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(16, 4);
    auto* pNode = Keep(S_EFFECT_TRANSFORM_NODE{kEffectPrimTransform, 0, c.pUnder, &g});
    Build(pSlot, Chain({c.pPlain, pNode}));
    ASSERT_EQ(pSlot->dwRecordCount, 2u) << c.pszName;
    const uint32_t dwCount = pSlot->pRecords[0].GetVertexCount();
    EXPECT_EQ(pSlot->pRecords[1].dwPacked, pSlot->pRecords[0].dwPacked) << c.pszName;
    EXPECT_EQ(pSlot->pRecords[1].dwRenderKind, pSlot->pRecords[0].dwRenderKind) << c.pszName;
    // The plain record was first in the chain, so the node's vertices begin dwCount further on.
    ExpectSameVertices(pSlot->pLocked, pSlot->pLocked + dwCount, dwCount, c.pszName);
  }

  // Kind 15: a node under g hands its sub-primitive "g followed by its own matrix".
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(16, 4);
  auto* pLeaf = Keep(MatrixQuad(2, local, 23));
  auto* pInner = Keep(S_EFFECT_TRANSFORM_NODE{kEffectPrimTransform, 0, pLeaf, &n});
  auto* pOuter = Keep(S_EFFECT_TRANSFORM_NODE{kEffectPrimTransform, 0, pInner, &g});
  // The outer node's g acts before the inner node's n: a leaf vertex goes through local, then g,
  // then n.
  const S_MATRIX44 combined = Then(g, n);
  auto* pSingle = Keep(S_EFFECT_TRANSFORM_NODE{kEffectPrimTransform, 0, pLeaf, &combined});
  Build(pSlot, Chain({pSingle, pOuter}));
  ASSERT_EQ(pSlot->dwRecordCount, 2u);
  ExpectSameVertices(pSlot->pLocked, pSlot->pLocked + 4, 4, "kind 15");
}

// A routine of kinds 6 and 14 that builds a two-vertex line through the builder and
// records the matrix it was given.
struct SCallbackRecord {
  // Has to stay the first member: the chain holds only the record's address, the walk reads the
  // primitive there, and LineRoutine casts that address back to the whole record.
  S_EFFECT_CALLBACK_PRIM prim;
  const S_MATRIX44* pSeen;
  int nCalls;
};

// The builder calls go in a fixed order: set the format, reserve, write each reserved vertex,
// close the record. When Reserve returns null the routine leaves before writing or closing
// anything.
void LineRoutine(void* pPrimitive, CEffectVertexBuilder* pBuilder, const S_MATRIX44* pMatrix) {
  auto* pRecord = static_cast<SCallbackRecord*>(pPrimitive);
  ++pRecord->nCalls;
  pRecord->pSeen = pMatrix;
  pBuilder->SetFormat(0, 2, 7);
  S_EFFECT_VERTEX* v = pBuilder->Reserve(kEffectDrawLineStrip, 2);
  if (v == nullptr) return;
  S_VECTOR4 p = {1, 2, 3, 1};
  if (pMatrix != nullptr) Vec4Transform(&p, pMatrix, &p);
  pBuilder->WriteVertex(v, p, 0xFF112233u, 0.0f, 0.0f, &pRecord->prim.head);
  pBuilder->WriteVertex(v + 1, p, 0xFF445566u, 1.0f, 1.0f, &pRecord->prim.head);
  pBuilder->CloseRecord();
}

TEST_F(EffectSlotTest, CallbacksBuildThroughTheBuilderWithTheMatrixTheyAreGiven) {
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(8, 4);
  SCallbackRecord* pDirect = Keep(SCallbackRecord{{{kEffectPrimCallback, 0, 0, 0, 0, 0, 0}, &LineRoutine}, nullptr, 0});
  SCallbackRecord* pUnder = Keep(SCallbackRecord{{{kEffectPrimCallback, 0, 0, 0, 0, 0, 0}, &LineRoutine}, nullptr, 0});
  const S_MATRIX44 g = Moved({10, 0, 0, 0});
  auto* pNode = Keep(S_EFFECT_TRANSFORM_NODE{kEffectPrimTransform, 0, pUnder, &g});
  Build(pSlot, Chain({pDirect, pNode}));
  EXPECT_EQ(pDirect->nCalls, 1);
  EXPECT_EQ(pDirect->pSeen, nullptr);
  EXPECT_EQ(pUnder->nCalls, 1);
  // Compares addresses: a callback directly under one node gets that node's own matrix, not a copy
  // or a product.
  EXPECT_EQ(pUnder->pSeen, &g);
  ASSERT_EQ(pSlot->dwRecordCount, 2u);
  EXPECT_EQ(pSlot->pRecords[1].dwPacked, PackEffectDrawWord(kEffectDrawLineStrip, 2, 7, 2));
  EXPECT_EQ(pSlot->pRecords[1].dwFirstVertex, 2u);
  EXPECT_NEAR(pSlot->pLocked[2].x, 11.0f, 1e-6f);
  EXPECT_EQ(pSlot->pLocked[3].dwColor0, 0xFF445566u);
}

TEST_F(EffectSlotTest, NodesThatLeadBackToEachOtherEndWithoutBuilding) {
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(8, 4);
  auto* pA = Keep(S_EFFECT_TRANSFORM_NODE{kEffectPrimTransform, 0, nullptr, &kIdentity});
  auto* pB = Keep(S_EFFECT_TRANSFORM_NODE{kEffectPrimTransform, 0, pA, &kIdentity});
  // The loop can only be closed once both nodes have addresses. A walk that followed
  // sub-primitives without a limit would not come back from pA or pSelf, and the quad behind them
  // would not be reached.
  pA->pSubPrimitive = pB;
  auto* pSelf = Keep(S_EFFECT_TRANSFORM_NODE{kEffectPrimTransform, 0, nullptr, &kIdentity});
  pSelf->pSubPrimitive = pSelf;
  auto* pQuad = Keep(Quad(0, {0, 0, 0, 1}));
  Build(pSlot, Chain({pA, pSelf, pQuad}));
  EXPECT_EQ(pSlot->dwRecordCount, 1u);
  EXPECT_EQ(m_Builder.GetVerticesWritten(), 4u);
}

TEST_F(EffectSlotTest, RecordsCarryBlendTextureRenderKindAndTheRegistrationsTextureSet) {
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(8, 4);
  auto* pQuad = Keep(Quad(0, {0, 0, 0, 1}, 25));
  pQuad->shape.head.wBlend = 3;
  pQuad->shape.head.wTexture = 0x123;
  // A made-up address, which works only as long as the build copies the pointer into the record
  // and does not read through it.
  auto* pSet = reinterpret_cast<CDX9TexContext*>(uintptr_t{0x1000});
  Build(pSlot, Chain({pQuad}, pSet));
  ASSERT_EQ(pSlot->dwRecordCount, 1u);
  const S_EFFECT_DRAW_RECORD& r = pSlot->pRecords[0];
  // Type 4 sits in the low three bits, blend from bit 3, texture from bit 8 and vertex count from
  // bit 20: 0x4 + 0x18 + 0x12300 + 0x400000 = 0x41231C.
  EXPECT_EQ(r.dwPacked, 4u | 3u << 3 | 0x123u << 8 | 4u << 20);
  EXPECT_EQ(r.dwRenderKind, 20u);
  EXPECT_EQ(r.pTextures, pSet);
}

}  // namespace
}  // namespace zeb2::test
