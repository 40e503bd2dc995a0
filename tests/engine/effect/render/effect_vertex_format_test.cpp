// The vertex formats: what each row's stage functions write into the colour words, w
// and u, checked against values worked out by hand, and the colour packing they share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/effect/render/effect_draw_context.h"
#include "engine/effect/render/effect_vertex_format.h"
#include "engine/system/math_values.h"

namespace zeb2 {
namespace {

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Colour C of the quads: red 128, green 64, blue 32, alpha 255; a2 = 0x55, e = 9.
constexpr uint32_t kC = Argb(255, 128, 64, 32);
constexpr uint8_t kA2 = 0x55;
constexpr uint8_t kE = 9;

S_EFFECT_SHAPE MakeShape(uint32_t dwColor = kC) {
  S_EFFECT_SHAPE s{};
  s.dwColor = dwColor;
  s.head.bySecondAlpha = kA2;
  s.head.byExtra = kE;
  s.fWidth = 3.0f;
  s.fAngleOrSize = 3.5f;
  return s;
}

// Camera at the origin looking along +z: right x, up y, forward z; view = identity.
// Light (0.6, 0, -0.8) of colour (0.5, 0.25, 1), ambient (0.25, 0.5, 0.125).
const S_EFFECT_SHAPE kShape = MakeShape();

S_EFFECT_DRAW_CONTEXT LitContext() {
  S_EFFECT_DRAW_CONTEXT c;
  EffectDrawContextInit(&c);
  c.vLightDirection = {0.6f, 0.0f, -0.8f, 0.0f};
  c.vLightColor = {0.5f, 0.25f, 1.0f, 1.0f};
  c.vAmbient = {0.25f, 0.5f, 0.125f, 1.0f};
  EffectDrawContextUpdate(&c, kIdentity);
  return c;
}

struct SQuad {
  S_EFFECT_VERTEX v[4];
};

SQuad CameraQuad(uint32_t dwRow, const S_EFFECT_DRAW_CONTEXT& c, const S_EFFECT_SHAPE& s) {
  SQuad q{};
  for (S_EFFECT_VERTEX& v : q.v) v.u = 0.5f;
  EffectVertexFormatTable[dwRow].pfnCameraQuad(&c, q.v, &s);
  return q;
}

SQuad MatrixQuad(uint32_t dwRow, const S_EFFECT_DRAW_CONTEXT& c, const S_EFFECT_SHAPE& s, const S_MATRIX44& m) {
  SQuad q{};
  EffectVertexFormatTable[dwRow].pfnMatrixQuad(&c, q.v, &s, &m);
  return q;
}

// A matrix quad whose normal (row 2) makes cos = f with the camera's forward axis.
S_MATRIX44 QuadFacing(float f) {
  S_MATRIX44 m = kIdentity;
  const float s = std::sqrt(1.0f - f * f);
  m.m[8] = s;
  m.m[9] = 0.0f;
  m.m[10] = f;
  return m;
}

TEST(EffectVertexFormat, RenderKindsOfTheRows) {
  const uint32_t kExpected[32] = {0, 0, 0, 0, 1, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12,
                                  13, 0, 1, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
  for (uint32_t r = 0; r < kEffectFormatRows; ++r) EXPECT_EQ(EffectRenderKindTable[r], kExpected[r]) << "row " << r;
  for (uint32_t r = 0; r < kEffectFormatRows; ++r) EXPECT_NE(EffectRenderKindTable[r], 5u) << "row " << r;
}

// The shapes and rows of the format table's own checks.
TEST(EffectVertexFormat, PointSizeRowWritesTheSizeAndTheSecondAlpha) {
  const S_EFFECT_DRAW_CONTEXT c = LitContext();
  const SQuad q = CameraQuad(9, c, MakeShape());
  for (const S_EFFECT_VERTEX& v : q.v) {
    EXPECT_EQ(v.w, 3.5f);
    EXPECT_EQ(v.dwColor0, kC);
    EXPECT_EQ(v.dwColor1, Argb(kE, kA2, kA2, kA2));
  }
  // Rows 10 to 16 are the same mode with later render kinds.
  EXPECT_EQ(EffectVertexFormatTable[16].pfnCameraQuad, EffectVertexFormatTable[9].pfnCameraQuad);
}

TEST(EffectVertexFormat, CornerNormalRowOfACameraQuad) {
  const S_EFFECT_DRAW_CONTEXT c = LitContext();
  const SQuad q = CameraQuad(20, c, MakeShape());
  const uint32_t kCorners[4] = {Argb(kA2, 37, 218, 204), Argb(kA2, 37, 37, 204), Argb(kA2, 218, 218, 204),
                                Argb(kA2, 218, 37, 204)};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(q.v[k].dwColor1, kCorners[k]) << "corner " << k;
    EXPECT_EQ(q.v[k].dwColor0, kC);
    EXPECT_EQ(q.v[k].w, 1.5f);
  }
  // Turned by a quarter: corner 2's diagonal (+, +) becomes (-, +).
  SQuad turned{};
  EffectVertexFormatTable[20].pfnRotatedQuad(&c, turned.v, &kShape, 1.0f, 0.0f);
  EXPECT_EQ(turned.v[2].dwColor1, Argb(kA2, 37, 217, 204));
}

TEST(EffectVertexFormat, ViewAngleAlphaOfAQuadSeenEdgeOn) {
  const S_EFFECT_DRAW_CONTEXT c = LitContext();
  const S_MATRIX44 m = QuadFacing(0.1f);
  struct {
    uint32_t dwAlpha;
    uint32_t dwExpected;
  } kCases[] = {{20, 200}, {30, 255}, {0, 0}, {255, 255}};
  for (const auto& t : kCases) {
    const SQuad q = MatrixQuad(3, c, MakeShape(Argb(t.dwAlpha, 1, 2, 3)), m);
    EXPECT_EQ(q.v[0].dwColor0, Argb(t.dwExpected, 1, 2, 3)) << "alpha " << t.dwAlpha;
    EXPECT_EQ(q.v[3].dwColor1, Argb(kA2, 0, 0, 0));
  }
  // Seen face-on nothing changes.
  EXPECT_EQ(MatrixQuad(3, c, MakeShape(Argb(20, 1, 2, 3)), QuadFacing(1.0f)).v[1].dwColor0, Argb(20, 1, 2, 3));
}

TEST(EffectVertexFormat, PackedTangentRowPacksTheColourIntoW) {
  const S_EFFECT_DRAW_CONTEXT c = LitContext();
  S_EFFECT_SHAPE s = MakeShape(Argb(200, 1, 2, 3));
  s.head.byExtra = 2;
  const SQuad q = CameraQuad(24, c, s);
  for (const S_EFFECT_VERTEX& v : q.v) {
    EXPECT_EQ(v.w, 66051.0f);
    EXPECT_EQ(v.u, 0.5f * 0.5f + 2.0f);
    // Camera right (1, 0, 0) encoded with C's alpha; up (0, 1, 0) flipped with a2.
    EXPECT_EQ(v.dwColor0, Argb(200, 255, 127, 127));
    EXPECT_EQ(v.dwColor1, Argb(kA2, 127, 0, 127));
  }
}

TEST(EffectVertexFormat, LitSplitAndCornerLitAgainstAHandComputedLight) {
  const S_EFFECT_DRAW_CONTEXT c = LitContext();
  // lit = ambient + light = (191, 191, 255); C x lit:
  EXPECT_EQ(CameraQuad(1, c, MakeShape()).v[2].dwColor0, Argb(255, 95, 47, 31));
  EXPECT_EQ(CameraQuad(1, c, MakeShape()).v[2].dwColor1, Argb(kA2, 0, 0, 0));
  // ambient (63, 127, 31) and light (127, 63, 255):
  const SQuad split = CameraQuad(4, c, MakeShape());
  EXPECT_EQ(split.v[0].dwColor0, Argb(255, 31, 31, 3));
  EXPECT_EQ(split.v[0].dwColor1, Argb(kA2, 63, 15, 31));
  // Corner factors: corners 0 and 1 f = 0.9042641, corners 2 and 3 f = 0.0557359;
  // corner lit (179, 185, 255) and (70, 131, 46), corner light (115, 57, 230) and (7, 3, 14).
  const SQuad corner = CameraQuad(17, c, MakeShape());
  EXPECT_EQ(corner.v[0].dwColor0, Argb(255, 89, 46, 31));
  EXPECT_EQ(corner.v[1].dwColor0, Argb(255, 89, 46, 31));
  EXPECT_EQ(corner.v[2].dwColor0, Argb(255, 35, 32, 5));
  EXPECT_EQ(corner.v[3].dwColor0, Argb(255, 35, 32, 5));
  const SQuad splitCorner = CameraQuad(18, c, MakeShape());
  EXPECT_EQ(splitCorner.v[0].dwColor0, Argb(255, 31, 31, 3));
  EXPECT_EQ(splitCorner.v[0].dwColor1, Argb(kA2, 57, 14, 28));
  EXPECT_EQ(splitCorner.v[3].dwColor1, Argb(kA2, 3, 0, 1));
  EXPECT_EQ(c.adwCornerLit[0], Argb(255, 179, 185, 255));
  EXPECT_EQ(c.adwCornerLight[2], Argb(255, 7, 3, 14));

  // A matrix quad facing the camera (row 2 = forward) lights its corners with the
  // world light through its own frame: d = -0.6, so the same factors as kind 0.
  const SQuad matrix = MatrixQuad(17, c, MakeShape(), kIdentity);
  EXPECT_EQ(matrix.v[0].dwColor0, corner.v[0].dwColor0);
  EXPECT_EQ(matrix.v[2].dwColor0, corner.v[2].dwColor0);
  // Turned by an angle of 0 a rotated quad is lit as kind 0.
  SQuad rotated{};
  EffectVertexFormatTable[17].pfnRotatedQuad(&c, rotated.v, &kShape, 0.0f, 1.0f);
  EXPECT_EQ(rotated.v[1].dwColor0, corner.v[1].dwColor0);
}

TEST(EffectVertexFormat, LitByNormalFacesTheLightFromTheCameraSide) {
  const S_EFFECT_DRAW_CONTEXT c = LitContext();
  // Row 2 (0, 0, 1) is along the camera's forward axis: s = -1, factor = 0.8.
  // min(ambient + 0.8 light, 1) = (0.65, 0.7, 0.925): C scaled = (83, 44, 29).
  const SQuad q = MatrixQuad(2, c, MakeShape(), kIdentity);
  EXPECT_EQ(q.v[0].dwColor0, Argb(255, 83, 44, 29));
  // Split: C x ambient, and C scaled by min(0.8 light, 1) = (0.4, 0.2, 0.8): (51, 12, 25).
  const SQuad split = MatrixQuad(5, c, MakeShape(), kIdentity);
  EXPECT_EQ(split.v[0].dwColor0, Argb(255, 31, 31, 3));
  EXPECT_EQ(split.v[0].dwColor1, Argb(kA2, 51, 12, 25));
  // The one-vertex function takes -dot(n, light): n = (0, 0, 1) gives 0.8 too, alpha 128.
  S_EFFECT_VERTEX v{};
  const S_VECTOR4 n = {0.0f, 0.0f, 1.0f, 0.0f};
  EffectVertexFormatTable[2].pfnNormalVertex(&c, &v, kC, &n);
  EXPECT_EQ(v.dwColor0, Argb(255, 83, 44, 29));
  EXPECT_EQ(v.dwColor1, Argb(128, 0, 0, 0));
}

TEST(EffectVertexFormat, OneVertexFunctionsUseAlpha128OrTheSecondAlpha) {
  const S_EFFECT_DRAW_CONTEXT c = LitContext();
  S_EFFECT_PRIM_HEADER head{};
  head.bySecondAlpha = kA2;
  S_EFFECT_VERTEX v{};
  EffectVertexFormatTable[0].pfnVertex(&c, &v, kC, &head);
  EXPECT_EQ(v.dwColor1, Argb(128, 0, 0, 0));
  EffectVertexFormatTable[4].pfnVertex(&c, &v, kC, &head);
  EXPECT_EQ(v.dwColor0, Argb(255, 31, 31, 3));
  EXPECT_EQ(v.dwColor1, Argb(128, 63, 15, 31));
  EffectVertexFormatTable[23].pfnVertex(&c, &v, kC, &head);
  EXPECT_EQ(v.dwColor0, Argb(255, 255, 127, 127));
  EXPECT_EQ(v.dwColor1, Argb(kA2, 127, 0, 127));
}

TEST(EffectVertexFormat, NormalRowEncodesTheScaledQuadNormal) {
  const S_EFFECT_DRAW_CONTEXT c = LitContext();
  S_MATRIX44 m = kIdentity;
  m.m[8] = 1.0f;
  m.m[9] = -1.0f;
  m.m[10] = 0.0f;
  const SQuad q = MatrixQuad(26, c, MakeShape(), m);
  // c x 90.156113 + 127.5: 217.66, 37.34, 127.5.
  EXPECT_EQ(q.v[0].dwColor1, Argb(kA2, 217, 37, 127));
  EXPECT_EQ(q.v[0].w, 3.5f);
  EXPECT_EQ(q.v[0].dwColor0, kC);
}

TEST(EffectVertexFormat, NoneEntriesWriteZeroColours) {
  const S_EFFECT_DRAW_CONTEXT c = LitContext();
  SQuad q{};
  for (S_EFFECT_VERTEX& v : q.v) v.dwColor0 = v.dwColor1 = 0xDEADBEEF;
  EffectVertexFormatTable[9].pfnMatrixQuad(&c, q.v, &kShape, &kIdentity);
  for (const S_EFFECT_VERTEX& v : q.v) {
    EXPECT_EQ(v.dwColor0, 0u);
    EXPECT_EQ(v.dwColor1, 0u);
  }
  S_EFFECT_VERTEX one{};
  one.dwColor0 = 0xDEADBEEF;
  EffectVertexFormatTable[30].pfnVertex(&c, &one, kC, nullptr);
  EXPECT_EQ(one.dwColor0, 0u);
}

TEST(EffectVertexFormat, DrawContextDerivedValues) {
  S_EFFECT_DRAW_CONTEXT c;
  EffectDrawContextInit(&c);
  EXPECT_EQ(c.dwLitColor, 0xFFFFFFFFu);
  EXPECT_EQ(c.vAmbient.w, 1.0f);
  EXPECT_EQ(c.pFormatTable, EffectVertexFormatTable);
  // A camera at (1, 2, 3) turned a quarter about y: right = (0, 0, -1), forward = (1, 0, 0).
  S_MATRIX44 world = kIdentity;
  world.m[0] = 0.0f;
  world.m[2] = -1.0f;
  world.m[8] = 1.0f;
  world.m[10] = 0.0f;
  world.m[12] = 1.0f;
  world.m[13] = 2.0f;
  world.m[14] = 3.0f;
  S_MATRIX44 view;
  Matrix44InverseRigid(&view, &world);
  c.vLightDirection = {1.0f, 0.0f, 0.0f, 0.0f};
  EffectDrawContextUpdate(&c, view);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(c.mCameraToWorld.m[i], world.m[i], 1e-6f) << i;
  // The world light along the camera's forward axis is view-space z.
  EXPECT_NEAR(c.vViewLightDirection.z, 1.0f, 1e-6f);
  EXPECT_NEAR(c.vViewLightDirection.x, 0.0f, 1e-6f);
  EXPECT_EQ(c.dwCameraRight, Argb(0, 127, 127, 0));
  EXPECT_EQ(c.dwCameraUp, Argb(0, 127, 0, 127));

  S_SCENE_LIGHT_SET lights{};
  const S_VECTOR4 dir[2] = {{0.0f, -1.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 1.0f}};
  lights.summary.adwCount[kLightGroupDirectional] = 1;
  lights.summary.apGroup[kLightGroupDirectional] = dir;
  lights.summary.vAmbient = {0.1f, 0.2f, 0.3f, 1.0f};
  EffectDrawContextSetLights(&c, &lights);
  EXPECT_EQ(c.vLightDirection.y, -1.0f);
  EXPECT_EQ(c.vLightColor.x, 0.5f);
  EXPECT_EQ(c.vAmbient.z, 0.3f);
  EffectDrawContextSetLights(&c, nullptr);
  EXPECT_EQ(c.vAmbient.x, 1.0f);
  EXPECT_EQ(c.vLightColor.x, 0.0f);
}

TEST(EffectVertexFormat, PackColourClampsTruncatesAndOrdersTheBytes) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct {
    float r, g, b, a;
    uint32_t dwExpected;
  } kCases[] = {
      {255.0f, 0.0f, 0.0f, 0.0f, Argb(0, 255, 0, 0)},
      {1.0f, 2.0f, 3.0f, 4.0f, Argb(4, 1, 2, 3)},
      {-1.0f, 300.0f, 254.99f, 0.5f, Argb(0, 0, 255, 254)},
      {kNaN, kNaN, 7.9f, kNaN, Argb(0, 0, 0, 7)},
      {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.0f, 128.7f,
       Argb(128, 255, 0, 0)},
  };
  for (const auto& t : kCases) {
    uint32_t c = 0x12345678;
    PackColourBGRA(&c, t.r, t.g, t.b, t.a);
    EXPECT_EQ(c, t.dwExpected) << t.r << " " << t.g << " " << t.b << " " << t.a;
  }
  // In memory: blue, green, red, alpha.
  uint32_t c = 0;
  PackColourBGRA(&c, 1.0f, 2.0f, 3.0f, 4.0f);
  const auto* p = reinterpret_cast<const uint8_t*>(&c);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 1);
  EXPECT_EQ(p[3], 4);
}

}  // namespace
}  // namespace zeb2
