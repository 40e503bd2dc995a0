// The OpenGL picture back end on Mesa's software rasteriser, offscreen: the headless
// device validates and logs exactly as before, and the picture shows what Direct3D 9
// would draw (pixel centres, rows top first, the 0..1 depth range, clockwise front
// faces), read back and compared with colours the tests compute.
#include <cstring>
#include <vector>

#include "platform/gfx_picture.h"
#include "tests/platform/test_gfx_device.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/shader_assembler.h"

namespace plat_test {
namespace {

using namespace plat;

// Each vertex is 28 bytes: 16 of position, 4 of colour and 8 of texture coordinates. The offsets
// 0, 16 and 20 in kPreTransformed and the stride given to DrawPrimitiveUP depend on this layout.
struct SPreVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

const D3DVERTEXELEMENT9 kPreTransformed[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

class GlPictureTest : public GfxTest {
 protected:
  void SetUp() override {
    TV_REQUIRE_OFFSCREEN_GL();
    GfxTest::SetUp();
    // The picture kind is chosen before CreateDevice, and the GfxHasGlPicture check below stops
    // the test if the device came up without one.
    GfxSetPicture(EGfxPicture::OffscreenGl);
    D3DPRESENT_PARAMETERS params = WindowedParams(64, 32);
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    CreateDevice(params);
    ASSERT_TRUE(GfxHasGlPicture(m_pDevice));
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_pBackBuffer), D3D_OK);
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(kPreTransformed, &m_pDecl), D3D_OK);
  }
  // The null checks matter because a failed assertion in SetUp can leave either pointer unset.
  // Both references go back before the base class tears down.
  void TearDown() override {
    if (m_pBackBuffer != nullptr) m_pBackBuffer->Release();
    if (m_pDecl != nullptr) m_pDecl->Release();
    GfxClearPicture();
    GfxTest::TearDown();
  }

  // Reads the given surface, or the back buffer when none is given, and keeps its width in
  // m_dwWidth. At uses that width, so it fits only pictures as wide as the one read last.
  std::vector<uint32_t> Picture(IGfxSurface* pSurface = nullptr) {
    std::vector<uint32_t> argb;
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(GfxReadSurface(pSurface != nullptr ? pSurface : m_pBackBuffer, &argb, &width, &height));
    m_dwWidth = width;
    return argb;
  }
  uint32_t At(const std::vector<uint32_t>& picture, uint32_t x, uint32_t y) const { return picture[y * m_dwWidth + x]; }

  // A pixel-space rectangle [left, right) x [top, bottom) of one colour, drawn like the
  // 2D batch does (corners moved half a pixel up-left).
  void DrawRect(float left, float top, float right, float bottom, uint32_t argb, float z = 0.0f) {
    // Direct3D 9 puts pixel centres at whole coordinates. DrawRect(10, 5, 20, 9) sends corners
    // from 9.5, 4.5 to 19.5, 8.5, which enclose the centres 10 to 19 across and 5 to 8 down.
    const SPreVertex quad[4] = {{left - 0.5f, top - 0.5f, z, 1, argb, 0, 0},
                                {right - 0.5f, top - 0.5f, z, 1, argb, 1, 0},
                                {left - 0.5f, bottom - 0.5f, z, 1, argb, 0, 1},
                                {right - 0.5f, bottom - 0.5f, z, 1, argb, 1, 1}};
    ASSERT_EQ(m_pDevice->SetVertexDeclaration(m_pDecl), D3D_OK);
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SPreVertex)), D3D_OK);
  }

  IGfxSurface* m_pBackBuffer = nullptr;
  IGfxVertexDeclaration* m_pDecl = nullptr;
  uint32_t m_dwWidth = 0;
};

TEST_F(GlPictureTest, ClearsCutToTheScissorRectangleLandOnTheRightRows) {
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
  // Right and bottom are exclusive, so the rectangle holds columns 8 to 23 and rows 4 to 11. With
  // the rows upside down it would land on rows 20 to 27 of the 32, and the check at 8, 4 would
  // fail.
  const RECT scissor = {8, 4, 24, 12};
  ASSERT_EQ(m_pDevice->SetScissorRect(&scissor), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, 1), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFC08040u, 1.0f, 0), D3D_OK);
  const std::vector<uint32_t> picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 8, 4), {0xC0, 0x80, 0x40}));
  EXPECT_TRUE(ColourNear(At(picture, 23, 11), {0xC0, 0x80, 0x40}));
  EXPECT_TRUE(ColourNear(At(picture, 7, 4), {0x10, 0x20, 0x30}));
  EXPECT_TRUE(ColourNear(At(picture, 8, 3), {0x10, 0x20, 0x30}));
  EXPECT_TRUE(ColourNear(At(picture, 24, 11), {0x10, 0x20, 0x30}));
  EXPECT_TRUE(ColourNear(At(picture, 23, 12), {0x10, 0x20, 0x30}));
  // The headless device cleared the same pixels.
  EXPECT_EQ(PixelAt(m_pBackBuffer, 8, 4), 0xFFC08040u);
}

TEST_F(GlPictureTest, PreTransformedQuadsCoverExactlyTheirPixels) {
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  // Only colour was cleared, so the depth buffer has no value chosen by this test. Without the
  // depth test the quad cannot depend on it.
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  // SELECTARG2 passes the second argument through unchanged. With that set to diffuse, the vertex
  // colour is the pixel colour and no texture is needed.
  ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
  ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
  DrawRect(10, 5, 20, 9, 0xFF00FF00u);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  const std::vector<uint32_t> picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 10, 5), {0, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 19, 8), {0, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 9, 5), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 20, 5), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 10, 4), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 10, 9), {0, 0, 0}));
}

}  // namespace
}  // namespace plat_test
