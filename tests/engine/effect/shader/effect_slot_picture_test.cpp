// A display-list slot drawn as a picture: four camera-facing quads of four render
// kinds built by the renderer and drawn through the programmable effect shader (the
// test effect library) by the OpenGL picture back end offscreen, with a vertex strip in
// the middle. Each must appear where the camera puts it, in its colour, over the cleared
// background; the picture is written to effect_slot.png in the test's working folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/effect/render/effect_draw_context.h"
#include "engine/effect/render/effect_primitive.h"
#include "engine/effect/render/effect_renderer.h"
#include "engine/effect/shader/zeb2_effect_shader.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "platform/gl/gfx_picture.h"
#include "platform/gl/png_file.h"
#include "tests/engine/render/gl_picture_device_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tools/engine/effect/effect_shader_library.h"
#include "tools/engine/lhsz_builder.h"

namespace zeb2 {
namespace {

using plat_test::ColourNear;
using plat_test::SRgba;

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 120;

class EffectSlotPictureTest : public GlPictureDeviceTest {
 protected:
  EffectSlotPictureTest() : GlPictureDeviceTest(kWidth, kHeight) {}
  void ReleaseTestResources() override {
    if (m_pShader != nullptr) CDX9System::ReleaseResource(m_pShader);
    m_pShader = nullptr;
    if (m_Slot.pVertexStream != nullptr) {
      m_pDevice->SetStreamSource(0, nullptr, 0, 0);
      CDX9System::ReleaseResource(m_Slot.pVertexStream);
    }
    m_Slot.pVertexStream = nullptr;
    m_Renderer.Release();
  }

  CDX9EffectRenderer m_Renderer;
  CEffectVertexBuilder m_Builder;
  CZEB2EffectShader* m_pShader = nullptr;
  S_EFFECT_DISPLAY_SLOT m_Slot{};
  S_EFFECT_DRAW_RECORD m_aRecords[8]{};
};

// The eye at (0, 0, -10) looking along +z with a 90-degree field of view and a 4:3
// aspect: a point (x, y, 0) lands on ndc (0.075 x, 0.1 y).
S_CAMERA Camera() {
  S_CAMERA c{};
  c.m_vEye = {0.0f, 0.0f, -10.0f, 1.0f};
  c.m_mView = kIdentity;
  c.m_mView.m[14] = 10.0f;
  c.m_fNear = 1.0f;
  c.m_fFar = 100.0f;
  c.m_fFieldOfView = 1.5707964f;
  c.m_fAspect = 4.0f / 3.0f;
  S_MATRIX44 p{};
  p.m[0] = 0.75f;
  p.m[5] = 1.0f;
  p.m[10] = c.m_fFar / (c.m_fFar - c.m_fNear);
  p.m[11] = 1.0f;
  p.m[14] = -c.m_fNear * c.m_fFar / (c.m_fFar - c.m_fNear);
  c.m_mProjection = p;
  Matrix44Multiply(&c.m_mViewProjection, &p, &c.m_mView);
  return c;
}

TEST_F(EffectSlotPictureTest, QuadsOfFourRenderKindsAppearWhereTheCameraPutsThem) {
  ASSERT_TRUE(m_Renderer.Setup(m_pDevice));
  const std::vector<uint8_t> library = tools::BuildLhszLibrary(tools::MakeEffectShaderLibrary());
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(library.data(), 0, static_cast<uint32_t>(library.size())));
  m_pShader = CreateZEB2EffectShader(m_pDevice, &stream);
  ASSERT_NE(m_pShader, nullptr);

  m_Slot.pVertexStream = m_pDevice->CreateVertexStream(32 * sizeof(S_EFFECT_VERTEX), 1, nullptr);
  ASSERT_NE(m_Slot.pVertexStream, nullptr);
  m_Slot.pLocked = static_cast<S_EFFECT_VERTEX*>(m_Slot.pVertexStream->Lock(0, 0, 0));
  ASSERT_NE(m_Slot.pLocked, nullptr);
  m_Slot.pRecords = m_aRecords;
  m_Slot.camera = Camera();
  EffectDrawContextInit(&m_Slot.context);
  EffectDrawContextSetLights(&m_Slot.context, nullptr);
  EffectDrawContextUpdate(&m_Slot.context, m_Slot.camera.m_mView);

  // Rows 0, 4, 6 and 9: render kinds 0 (plain), 1 (split lit: C x white ambient),
  // 2 (plain) and 6 (two textures, both white).
  struct {
    uint32_t dwRow;
    uint32_t dwColor;  // ARGB
    float x, y;
    SRgba expected;
  } kQuads[] = {
      {0, 0xFFE03020u, -6.0f, 4.0f, {0xE0, 0x30, 0x20}},
      {4, 0xFF20C040u, 6.0f, 4.0f, {0x1F, 0xBF, 0x3F}},
      {6, 0xFF3050F0u, -6.0f, -4.0f, {0x30, 0x50, 0xF0}},
      {9, 0xFFF0E010u, 6.0f, -4.0f, {0xF0, 0xE0, 0x10}},
  };
  std::vector<S_EFFECT_QUAD_PRIM> quads;
  for (const auto& q : kQuads) {
    S_EFFECT_QUAD_PRIM prim{};
    prim.shape.head.dwKind = kEffectPrimQuad;
    prim.shape.head.wFormat = static_cast<uint16_t>(q.dwRow);
    prim.shape.head.bySecondAlpha = 0xFF;
    prim.shape.dwColor = q.dwColor;
    prim.shape.fWidth = 4.0f;
    prim.shape.fHeight = 4.0f;
    prim.shape.fU1 = prim.shape.fV1 = 1.0f;
    prim.vPosition = {q.x, q.y, 0.0f, 1.0f};
    quads.push_back(prim);
  }
  // A strip (row 0) in the middle, its vertices in world space under an identity record
  // matrix: the shader's view and projection put it on screen as they put the quads.
  struct {
    S_EFFECT_LIST_PRIM head;
    S_EFFECT_LIST_VERTEX aVertex[4];
  } strip{};
  strip.head.head.dwKind = kEffectPrimStrip;
  strip.head.mMatrix = kIdentity;
  strip.head.dwVertexCount = 4;
  const float kCorners[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
  for (uint32_t k = 0; k < 4; ++k) strip.aVertex[k] = {kCorners[k][0], kCorners[k][1], 0.0f, 0xFF40A0C0u, 0.5f, 0.5f, {}};
  S_EFFECT_REGISTRATION chain[5];
  for (uint32_t i = 0; i < 4; ++i) chain[i] = {&quads[i], nullptr, &chain[i + 1], 0.5f};
  chain[4] = {&strip, nullptr, nullptr, 0.5f};
  m_Renderer.Build(&m_Builder, chain, &m_Slot, 8);
  ASSERT_EQ(m_Slot.dwRecordCount, 5u);
  m_Slot.pVertexStream->Unlock();
  m_Slot.pLocked = nullptr;

  const uint32_t kBackground = 0xFF302010u;  // as the device takes it: red in the low byte
  ASSERT_TRUE(m_pDevice->BeginScene(kBackground, 1.0f));
  ASSERT_TRUE(m_Renderer.DrawSlot(&m_Slot, m_pShader, nullptr, 0));
  m_pDevice->EndScene();

  plat::IGfxSurface* pBackBuffer = nullptr;
  ASSERT_EQ(D3D()->GetBackBuffer(0, 0, plat::D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), plat::D3D_OK);
  std::vector<uint32_t> picture;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(plat::GfxReadSurface(pBackBuffer, &picture, &w, &h));
  pBackBuffer->Release();
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  std::string error;
  EXPECT_TRUE(plat::WritePngFile("effect_slot.png", w, h, picture, &error)) << error;

  const auto At = [&](int x, int y) { return picture[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]; };
  for (const auto& q : kQuads) {
    // Centre on screen: ((0.075 x + 1) / 2) W, ((1 - 0.1 y) / 2) H; half a side is 12 pixels.
    const int cx = static_cast<int>(std::lround((0.075 * q.x + 1.0) * 0.5 * kWidth));
    const int cy = static_cast<int>(std::lround((1.0 - 0.1 * q.y) * 0.5 * kHeight));
    for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{-10, -10}, std::pair{10, 10}, std::pair{-10, 10}}) {
      EXPECT_TRUE(ColourNear(At(cx + dx, cy + dy), q.expected)) << "row " << q.dwRow << " at " << cx + dx << ","
                                                                << cy + dy;
    }
    // Just outside the quad: the background.
    EXPECT_TRUE(ColourNear(At(cx + 14, cy), {0x10, 0x20, 0x30})) << "row " << q.dwRow;
    EXPECT_TRUE(ColourNear(At(cx, cy - 14), {0x10, 0x20, 0x30})) << "row " << q.dwRow;
  }
  // The strip: (+-1, +-1) lands 6 pixels either side of the centre.
  for (const auto& [x, y] : {std::pair{80, 60}, std::pair{76, 56}, std::pair{84, 64}}) {
    EXPECT_TRUE(ColourNear(At(x, y), {0x40, 0xA0, 0xC0})) << "strip at " << x << "," << y;
  }
  EXPECT_TRUE(ColourNear(At(80, 50), {0x10, 0x20, 0x30}));
  EXPECT_TRUE(ColourNear(At(90, 60), {0x10, 0x20, 0x30}));
}

}  // namespace
}  // namespace zeb2
