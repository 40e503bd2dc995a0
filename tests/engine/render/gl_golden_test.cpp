// Golden pictures: scenes drawn through the engine's graphics device on the OpenGL
// picture back end (Mesa's software rasteriser, offscreen), read back and compared with
// colours each test computes, within 2 per channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/render/texture_file.h"
#include "platform/gl/gfx_picture.h"
#include "tests/engine/render/gl_picture_device_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/shader_assembler.h"
#include "tools/engine/gt1g_writer.h"

namespace zeb2 {
namespace {

using plat_test::ColourNear;
using plat_test::SRgba;

// Every pixel coordinate in these tests is placed by hand in this 64 x 48 back buffer, and At and
// Place divide or step by these sizes, so a change here moves all the expected positions.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
// Blend mode word: add, source alpha, inverse source alpha.
constexpr uint32_t kAlphaBlend = (4u << 8) | (5u << 20);
constexpr uint32_t kLessEqual = 3;

// Colours as the engine takes them: red, green, blue, alpha bytes in memory order.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

int Byte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Base of the golden tests: a test draws a scene, closes it with EndScene, takes the pixels with
// Picture and checks chosen ones against colours worked out on the CPU. Device resources made
// through Keep live until the fixture is torn down.
class GlGoldenTest : public GlPictureDeviceTest {
 protected:
  GlGoldenTest() : GlPictureDeviceTest(kWidth, kHeight) {}
  // Called by the base TearDown after it has closed an open 2D batch or scene and before the
  // device itself goes, so the resources are released while their device still exists.
  void ReleaseTestResources() override {
    for (CResource* p : m_resources) CDX9System::ReleaseResource(p);
    m_resources.clear();
  }

  // Puts a new resource on the release list and hands the same pointer back, so a creation call
  // can be wrapped where it stands.
  template <class T>
  T* Keep(T* p) {
    // EXPECT, because a function that returns a value cannot use ASSERT. A null is reported but
    // still returned, so a test that dereferences the result asserts on it first.
    EXPECT_NE(p, nullptr);
    if (p != nullptr) m_resources.push_back(p);
    return p;
  }

  // The back buffer as OpenGL drew it.
  std::vector<uint32_t> Picture() {
    plat::IGfxSurface* pBackBuffer = nullptr;
    // GetBackBuffer hands out a counted reference, which is given back as soon as the pixels have
    // been copied out.
    EXPECT_EQ(D3D()->GetBackBuffer(0, 0, plat::D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), plat::D3D_OK);
    std::vector<uint32_t> argb;
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(plat::GfxReadSurface(pBackBuffer, &argb, &width, &height));
    if (pBackBuffer != nullptr) pBackBuffer->Release();
    // At steps by kWidth for each row, so a picture of another width would give the wrong pixels.
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    return argb;
  }
  // Rows lie one after another from the top: pixel (12, 8) is element 8 * 64 + 12 = 524.
  static uint32_t At(const std::vector<uint32_t>& picture, uint32_t x, uint32_t y) { return picture[y * kWidth + x]; }

  std::vector<CResource*> m_resources;
};

// BeginScene fills the whole buffer with the first colour while the scissor is still off; the
// second clear may then change only the rectangle.
TEST_F(GlGoldenTest, AClearCutToTheScissorRectangle) {
  ASSERT_TRUE(m_pDevice->BeginScene(Rgba(0x10, 0x20, 0x30), 1.0f));
  // The arguments are x, y, width and height, so the rectangle ends before column 12 + 20 = 32 and
  // row 8 + 10 = 18.
  m_pDevice->SetScissorRect(12, 8, 20, 10);
  m_pDevice->SetScissorTestEnable(true);
  ASSERT_TRUE(m_pDevice->Clear(CDX9GraphicsDevice::kClearColor, Rgba(0xE0, 0x90, 0x40), 1.0f, 0));
  m_pDevice->SetScissorTestEnable(false);
  m_pDevice->EndScene();
  const std::vector<uint32_t> picture = Picture();
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const bool bInside = x >= 12 && x < 32 && y >= 8 && y < 18;
      // ASSERT stops at the first wrong pixel; a misplaced rectangle could otherwise report up to
      // 64 * 48 = 3072 failures.
      ASSERT_TRUE(ColourNear(At(picture, x, y), bInside ? SRgba{0xE0, 0x90, 0x40} : SRgba{0x10, 0x20, 0x30}))
          << x << "," << y;
    }
  }
}

// Two half-transparent sprites overlap, which gives four areas to check: background, first sprite
// alone, second alone, and the second over the first.
TEST_F(GlGoldenTest, SpritesOfTheTwoDBatchBlendOverTheBackground) {
  const SRgba background{0x20, 0x40, 0x80};
  ASSERT_TRUE(m_pDevice->BeginScene(Rgba(background.r, background.g, background.b), 1.0f));
  ASSERT_TRUE(m_pDevice->Begin2D());
  m_pDevice->SetAlphaBlendEnable(true);
  m_pDevice->SetBlendMode(kAlphaBlend);
  m_pDevice->SetPrimitiveCombineMode(0, nullptr);  // the vertex colour alone
  const S_DX9_UVRECT uv{0, 0, 1, 1};
  // The rectangle is left, top, right, bottom with the last two excluded: this sprite covers
  // columns 4..35 and rows 4..27, the next one 20..51 and 16..39, and they share 20..35 by 16..27.
  m_pDevice->DrawSprite(S_DX9_RECT{4, 4, 36, 28}, uv, Rgba(255, 0, 0, 0x80), 0.5f);
  m_pDevice->DrawSprite(S_DX9_RECT{20, 16, 52, 40}, uv, Rgba(0, 255, 64, 0x40), 0.5f);
  m_pDevice->End2D();
  m_pDevice->EndScene();
  const std::vector<uint32_t> picture = Picture();
  // Source-alpha blending of a colour in 0..1 over a byte colour. The result is rounded to bytes
  // again, as the back buffer stores it between the two draws.
  auto over = [](SRgba dst, double r, double g, double b, double a) {
    return SRgba{Byte(r * a + dst.r / 255.0 * (1 - a)), Byte(g * a + dst.g / 255.0 * (1 - a)),
                 Byte(b * a + dst.b / 255.0 * (1 - a))};
  };
  const double a1 = 0x80 / 255.0, a2 = 0x40 / 255.0;
  // Red over the background: 128 + 32 * 127 / 255 = 143.9 for red, so about (144, 32, 64).
  const SRgba red = over(background, 1, 0, 0, a1);
  // Blended over the first result and not over the background, since the second sprite is drawn
  // later: about (108, 88, 64). The order of the two calls matters here.
  const SRgba both = over(red, 0, 1, 64 / 255.0, a2);
  const SRgba green = over(background, 0, 1, 64 / 255.0, a2);
  EXPECT_TRUE(ColourNear(At(picture, 2, 2), background));
  // The samples sit on the first and last covered pixels of each area, so an edge that is off by
  // one pixel shows up.
  EXPECT_TRUE(ColourNear(At(picture, 4, 4), red));
  EXPECT_TRUE(ColourNear(At(picture, 19, 27), red));
  EXPECT_TRUE(ColourNear(At(picture, 20, 16), both));
  EXPECT_TRUE(ColourNear(At(picture, 35, 27), both));
  EXPECT_TRUE(ColourNear(At(picture, 36, 28), green));
  EXPECT_TRUE(ColourNear(At(picture, 51, 39), green));
  EXPECT_TRUE(ColourNear(At(picture, 52, 40), background));
}

// --- block-compressed textures decoded by the test ---------------------------------------

SRgba Expand565(uint16_t c) {
  // The top bits of each field are repeated in the low bits, so that the largest field value
  // reaches 255 and zero stays 0. A 5-bit 16 becomes 128 | 4 = 132, a 6-bit 32 becomes 128 | 2 =
  // 130.
  const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
}

// The 16 texels of a colour block (row-major); DXT1 blocks with c0 <= c1 have a
// transparent black fourth colour.
void DecodeColourBlock(const uint8_t* p, bool bDxt1, SRgba out[16]) {
  // The two end colours are stored low byte first.
  const uint16_t c0 = static_cast<uint16_t>(p[0] | p[1] << 8), c1 = static_cast<uint16_t>(p[2] | p[3] << 8);
  const SRgba e0 = Expand565(c0), e1 = Expand565(c1);
  SRgba palette[4] = {e0, e1, {}, {}};
  // In DXT1 the order of the end colours selects the mode, and equal ones take the three-colour
  // branch. The colour part of a DXT5 block has four colours in either order.
  if (c0 > c1 || !bDxt1) {
    // Integer division drops the fraction; the tolerance of the comparison leaves room for a
    // decoder that rounds. Ends of 255 and 0 give 170 and 85.
    palette[2] = {(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3, 255};
    palette[3] = {(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3, 255};
  } else {
    palette[2] = {(e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2, 255};
    palette[3] = {0, 0, 0, 0};
  }
  // The last byte is widened before its shift, because a byte of 0x80 or more shifted left by 24
  // does not fit in an int.
  const uint32_t indices = static_cast<uint32_t>(p[4] | p[5] << 8 | p[6] << 16) | (static_cast<uint32_t>(p[7]) << 24);
  // Two bits per texel starting from the lowest: texel 5 reads bits 10 and 11.
  for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

// Decodes the eight alpha bytes of a DXT5 block: two end values, then sixteen 3-bit indices in six
// bytes.
void DecodeAlphaBlock(const uint8_t* p, int out[16]) {
  const int a0 = p[0], a1 = p[1];
  int palette[8] = {a0, a1};
  // The order of the ends selects the palette. With a0 greater, six values lie between them: ends
  // of 255 and 0 give 218 for entry 2 and 36 for entry 7.
  if (a0 > a1) {
    for (int i = 2; i < 8; ++i) palette[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
  } else {
    // Otherwise, equal ends included, only four values lie between them and the last two entries
    // are fixed at 0 and 255. Ends of 50 and 100 give 60, 70, 80 and 90.
    for (int i = 2; i < 6; ++i) palette[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
    palette[6] = 0;
    palette[7] = 255;
  }
  // The indices cross byte borders (index 2 uses bits 6 to 8), so the six bytes are first joined
  // into one 48-bit number, low byte first.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(p[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i] = palette[(bits >> (3 * i)) & 7];
}

// 8 x 8 texels: a 2 x 2 grid of blocks, every block different.
std::vector<uint8_t> Dxt1Texels() {
  return {
      0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0x1B, 0x1B,  // red to blue, four colours
      0xE0, 0x07, 0xFF, 0xFF, 0x00, 0x55, 0xAA, 0xFF,  // green to white
      0x1F, 0x00, 0x00, 0xF8, 0x4E, 0x4E, 0xB1, 0xB1,  // c0 <= c1: three colours and transparent
      0x10, 0x84, 0xEF, 0x7B, 0x27, 0x72, 0x8D, 0xD8,  // greys
  };
}

// Four 16-byte blocks in the same grid, each with its eight alpha bytes before its eight colour
// bytes, which is how DecodedTexel splits them.
std::vector<uint8_t> Dxt5Texels() {
  return {
      0xFF, 0x00, 0x88, 0xC6, 0xFA, 0x05, 0x39, 0x77, 0x00, 0xF8, 0xE0, 0x07, 0xE4, 0xE4, 0x1B, 0x1B,
      0x20, 0xC0, 0x49, 0x92, 0x24, 0xB6, 0x6D, 0xDB, 0x1F, 0x00, 0xFF, 0xFF, 0x00, 0x55, 0xAA, 0xFF,
      0x80, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x1B, 0x1B, 0xE4, 0xE4,
      0x10, 0xF0, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x84, 0xEF, 0x7B, 0x27, 0x72, 0x8D, 0xD8,
  };
}

// Texel (x, y) of an 8 x 8 texture stored as 2 x 2 blocks.
SRgba DecodedTexel(const std::vector<uint8_t>& data, bool bDxt5, uint32_t x, uint32_t y) {
  const size_t blockBytes = bDxt5 ? 16 : 8;
  // Blocks are stored row by row, two to a row. Texel (5, 6) lies in block 1 * 2 + 1 = 3, at byte
  // 48 for DXT5, and is entry 2 * 4 + 1 = 9 inside it.
  const uint8_t* block = data.data() + ((y / 4) * 2 + x / 4) * blockBytes;
  SRgba colours[16];
  // Passing !bDxt5 keeps the transparent three-colour mode away from DXT5 blocks, whose end
  // colours may be in either order.
  DecodeColourBlock(block + (bDxt5 ? 8 : 0), !bDxt5, colours);
  SRgba texel = colours[(y % 4) * 4 + x % 4];
  if (bDxt5) {
    int alphas[16];
    DecodeAlphaBlock(block, alphas);
    // Replaces the opaque 255 that the colour palette put there.
    texel.a = alphas[(y % 4) * 4 + x % 4];
  }
  return texel;
}

// Both formats go into one texture file built in memory and come back through the engine's loader,
// so the picture depends on the file reading as well as on the texture decoding.
TEST_F(GlGoldenTest, DxtTexturesFromATextureFileShowTheirDecodedTexels) {
  tools::Gt1gFile file;
  for (const auto& [format, texels] : {std::pair{kDX9FormatDXT1, Dxt1Texels()}, std::pair{kDX9FormatDXT5, Dxt5Texels()}}) {
    tools::Gt1gTexture texture;
    texture.dwFormat = format;
    // Sizes are stored as powers of two: 2^3 = 8 texels a side, matching the 2 x 2 blocks of data.
    texture.dwWidthLog2 = 3;
    texture.dwHeightLog2 = 3;
    texture.dwLevels = 1;
    texture.dwSampler = tools::Gt1gSamplerWord(1, 1, 0, 0, 0, 0);  // clamp, point sampling
    texture.abyData = texels;
    file.aTextures.push_back(texture);
  }
  const std::vector<uint8_t> bytes = tools::BuildGt1gFile(file);
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size())));
  CDX9TexContext* pSet = Keep(LoadTextureFile(&stream, m_pDevice, 0));
  ASSERT_NE(pSet, nullptr);

  ASSERT_TRUE(m_pDevice->BeginScene(Rgba(0, 0, 0), 1.0f));
  ASSERT_TRUE(m_pDevice->Begin2D());
  m_pDevice->SetAlphaBlendEnable(false);  // the texels as they are, alpha too
  m_pDevice->SetPrimitiveCombineMode(3, nullptr);  // texture times vertex colour
  const S_DX9_UVRECT uv{0, 0, 1, 1};
  m_pDevice->SetTexture(0, pSet->GetEntry(0), true);
  // An 8 x 8 sprite for 8 x 8 texels puts one texel on each pixel, and white leaves the texel
  // unchanged under the multiply. Pixel (8 + x, 8 + y) therefore shows texel (x, y).
  m_pDevice->DrawSprite(S_DX9_RECT{8, 8, 16, 16}, uv, Rgba(255, 255, 255), 0.5f);
  // Entries follow the order in which the textures were pushed into the file: 0 is DXT1, 1 is
  // DXT5.
  m_pDevice->SetTexture(0, pSet->GetEntry(1), true);
  m_pDevice->DrawSprite(S_DX9_RECT{32, 8, 40, 16}, uv, Rgba(255, 255, 255), 0.5f);
  m_pDevice->End2D();
  // Unbound before the test ends, as the fixture releases the texture set afterwards.
  m_pDevice->SetTexture(0, nullptr, false);
  m_pDevice->EndScene();
  const std::vector<uint32_t> picture = Picture();
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      // DXT1's transparent texels are black; alpha is written as it is.
      const SRgba dxt1 = DecodedTexel(Dxt1Texels(), false, x, y);
      ASSERT_TRUE(ColourNear(At(picture, 8 + x, 8 + y), dxt1, 2, true)) << "DXT1 texel " << x << "," << y;
      const SRgba dxt5 = DecodedTexel(Dxt5Texels(), true, x, y);
      ASSERT_TRUE(ColourNear(At(picture, 32 + x, 8 + y), dxt5, 2, true)) << "DXT5 texel " << x << "," << y;
    }
  }
}

// --- programs -------------------------------------------------------------------------------

struct SVertex {
  // The layout is shared with the vertex declaration in SetUp (position at byte 0, texture
  // coordinates at byte 12) and with the stride given in Draw; change them together.
  float x, y, z;
  float u, v;
};

// Adds a small vertex and pixel program pair, a two-texel texture and a square. A test sets
// Colours and Place before each Draw, because a draw uses the constants as they stand at that
// moment.
class GlProgramGoldenTest : public GlGoldenTest {
 protected:
  void SetUp() override {
    GlGoldenTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the device is used.
    if (HasFatalFailure() || IsSkipped()) return;
    // A unit square through a transform matrix; the texture read scaled and offset.
    const std::vector<uint8_t> vs = plat_test::AssembleProgram(
        "vs_2_0\n"
        "dcl_position v0\n"
        "dcl_texcoord0 v1\n"
        "m4x4 oPos, v0, c0\n"
        "mov oT0, v1\n",
        {plat_test::FloatMatrix("mTransform", 0, true)});
    const std::vector<uint8_t> ps = plat_test::AssembleProgram(
        "ps_2_0\n"
        "dcl t0.xy\n"
        "dcl_2d s0\n"
        "texld r0, t0, s0\n"
        "mad r0, r0, c0, c1\n"
        "mov oC0, r0\n",
        {plat_test::FloatVector("vScale", 0), plat_test::FloatVector("vOffset", 1), plat_test::Sampler2D("image", 0)});
    m_pVertexShader = Keep(m_pDevice->CreateVertexShader(vs.data(), vs.size()));
    m_pPixelShader = Keep(m_pDevice->CreatePixelShader(ps.data(), ps.size()));
    const S_DX9_VERTEX_ELEMENT elements[2] = {{0, 0, 2, 0, plat::D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, 1, 0, plat::D3DDECLUSAGE_TEXCOORD, 0}};
    m_pDecl = Keep(m_pDevice->CreateVertexDeclaration(elements, 2));
    // Two texels side by side: left red-ish, right blue-ish.
    m_pTexture = Keep(m_pDevice->CreateTexture(2, 1, 1, kDX9FormatA8R8G8B8));
    ASSERT_NE(m_pTexture, nullptr);
    void* pBits = nullptr;
    ASSERT_NE(m_pTexture->LockRect(&pBits, 0, 2), 0);
    // The words read alpha, red, green, blue from the high byte down. The right texel's alpha of
    // 0x80 differs from the left's, so alpha coming through the program can be checked too.
    const uint32_t texels[2] = {0xFFC04020u, 0x80204080u};
    // One copy is enough because the texture has a single row, so the row pitch plays no part.
    std::memcpy(pBits, texels, sizeof(texels));
    m_pTexture->UnlockRect(0);
    // With point sampling each half of the square shows one pure texel; filtering would mix the
    // two colours around the middle.
    m_pTexture->GetEntry()->Sampler.wFilter = 0;   // point
    m_pTexture->GetEntry()->Sampler.wAddress = 0x111;  // clamp
  }

  // A unit square [0,1]^2 at depth z: its vertex stream.
  CDX9VertexStream* Square(float z) {
    // Texture coordinates equal the position, so u = 0.5, the border between the texels, falls in
    // the middle of the square wherever it is placed.
    const SVertex vertices[4] = {{0, 0, z, 0, 0}, {1, 0, z, 1, 0}, {0, 1, z, 0, 1}, {1, 1, z, 1, 1}};
    return Keep(m_pDevice->CreateVertexStream(sizeof(vertices), 0, vertices));
  }

  // The square to pixels [x, x + w) x [y, y + h) of the back buffer: a row-vector
  // matrix from the square into clip space (y up in clip space, down in pixels).
  void Place(float x, float y, float w, float h) {
    // Place(8, 8, 32, 16) gives sx = 1 and tx = -0.75, so x runs from -0.75 to 0.25 in clip space,
    // which is pixels 8 to 40. sy = -0.667 and ty = 0.667 take y from 0.667 to 0, which is rows 8
    // to 24.
    const float sx = 2.0f * w / kWidth, sy = -2.0f * h / kHeight;
    const float tx = 2.0f * x / kWidth - 1.0f, ty = 1.0f - 2.0f * y / kHeight;
    // The offsets stand in the last row, as a row vector needs. z passes through unchanged and w
    // stays 1, so a square's z is its depth.
    const float m[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
    ASSERT_TRUE(plat::GfxSucceeded(m_pVertexShader->SetMatrix(m_pVertexShader->GetConstantByName(nullptr, "mTransform"), m)));
  }

  // Sets the two constants of the pixel program, whose output is texel * scale + offset for each
  // channel, alpha included.
  void Colours(const float scale[4], const float offset[4]) {
    ASSERT_TRUE(plat::GfxSucceeded(m_pPixelShader->SetVector(m_pPixelShader->GetConstantByName(nullptr, "vScale"), scale)));
    ASSERT_TRUE(plat::GfxSucceeded(m_pPixelShader->SetVector(m_pPixelShader->GetConstantByName(nullptr, "vOffset"), offset)));
  }

  void Draw(CDX9VertexStream* pSquare) {
    m_pDevice->SetVertexShader(m_pVertexShader);
    m_pDevice->SetPixelShader(m_pPixelShader);
    m_pDevice->SetVertexDeclaration(m_pDecl);
    m_pDevice->SetStreamSource(0, pSquare, sizeof(SVertex), 0);
    m_pDevice->SetTexture(0, m_pTexture->GetEntry(), true);
    m_pDevice->DrawPrimitive(4, 0, 4);
  }

  // Borrowed pointers: Keep put these resources on the release list, so nothing else releases
  // them.
  CDX9HLVertexShader* m_pVertexShader = nullptr;
  CDX9HLPixelShader* m_pPixelShader = nullptr;
  CDX9VertexDeclaration* m_pDecl = nullptr;
  CDX9Texture* m_pTexture = nullptr;
};

TEST_F(GlProgramGoldenTest, AProgramPairReadsItsConstantsAndATexture) {
  CDX9VertexStream* pSquare = Square(0.5f);
  ASSERT_TRUE(m_pDevice->BeginScene(Rgba(0, 0, 0), 1.0f));
  m_pDevice->SetAlphaBlendEnable(false);
  const float scale[4] = {0.5f, 1.0f, 0.75f, 1.0f}, offset[4] = {0.25f, 0.0f, 0.1f, 0.0f};
  Colours(scale, offset);
  // Columns 8..39 and rows 8..23; the texels meet at column 24.
  Place(8, 8, 32, 16);
  Draw(pSquare);
  m_pDevice->EndScene();
  const std::vector<uint32_t> picture = Picture();
  // Left texel (0xC0, 0x40, 0x20, 0xFF), right texel (0x20, 0x40, 0x80, 0x80).
  auto shade = [&](int r, int g, int b, int a) {
    // Repeats the pixel program on the CPU. Red of the left texel: 192 / 255 * 0.5 + 0.25 =
    // 0.6265, which is 160.
    return SRgba{Byte(r / 255.0 * scale[0] + offset[0]), Byte(g / 255.0 * scale[1] + offset[1]),
                 Byte(b / 255.0 * scale[2] + offset[2]), Byte(a / 255.0 * scale[3] + offset[3])};
  };
  EXPECT_TRUE(ColourNear(At(picture, 8, 8), shade(0xC0, 0x40, 0x20, 0xFF), 2, true));
  EXPECT_TRUE(ColourNear(At(picture, 23, 23), shade(0xC0, 0x40, 0x20, 0xFF), 2, true));
  EXPECT_TRUE(ColourNear(At(picture, 24, 8), shade(0x20, 0x40, 0x80, 0x80), 2, true));
  EXPECT_TRUE(ColourNear(At(picture, 39, 23), shade(0x20, 0x40, 0x80, 0x80), 2, true));
  // Just outside the square on the left, the right and below, where the clear colour must remain.
  EXPECT_TRUE(ColourNear(At(picture, 7, 8), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 40, 8), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 8, 24), {0, 0, 0}));
}

// The near quad must win the overlap in both drawing orders. The first scene needs the depth test
// to reject pixels, the second needs it to let them pass.
TEST_F(GlProgramGoldenTest, TwoQuadsUnderTheDepthTestWhateverTheirOrder) {
  CDX9VertexStream* pNear = Square(0.25f);
  CDX9VertexStream* pFar = Square(0.75f);
  // The depth buffer starts at 1.0, so both quads, at 0.25 and 0.75, pass against the empty
  // background.
  ASSERT_TRUE(m_pDevice->BeginScene(Rgba(0, 0, 0), 1.0f));
  m_pDevice->SetAlphaBlendEnable(false);
  m_pDevice->SetZEnable(true);
  m_pDevice->SetZWriteEnable(true);
  m_pDevice->SetZFunc(kLessEqual);
  // The texture is scaled away: each quad shows its offset colour.
  const float none[4] = {0, 0, 0, 0}, red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  // The near red quad first, then the far green one over it where they overlap.
  Colours(none, red);
  // The near quad covers columns and rows 4..35, the far one columns 20..59 and rows 12..43. Pixel
  // (30, 30) lies in both.
  Place(4, 4, 32, 32);
  Draw(pNear);
  Colours(none, green);
  Place(20, 12, 40, 32);
  Draw(pFar);
  m_pDevice->EndScene();
  std::vector<uint32_t> picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 10, 10), {255, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 30, 30), {255, 0, 0})) << "the near quad stays in front";
  EXPECT_TRUE(ColourNear(At(picture, 50, 40), {0, 255, 0}));
  // The other order: far first, then near.
  ASSERT_TRUE(m_pDevice->BeginScene(Rgba(0, 0, 0), 1.0f));
  // In this order the near quad passes, 0.25 against the stored 0.75, and overwrites the far one.
  Colours(none, green);
  Place(20, 12, 40, 32);
  Draw(pFar);
  Colours(none, red);
  Place(4, 4, 32, 32);
  Draw(pNear);
  m_pDevice->EndScene();
  picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 30, 30), {255, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 50, 40), {0, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 2, 2), {0, 0, 0}));
}

TEST_F(GlGoldenTest, ARenderTargetStretchedToTheBackBuffer) {
  CDX9Texture* pTarget = Keep(m_pDevice->CreateRenderTargetTexture(16, 12, 1, kDX9FormatA8R8G8B8, 0));
  ASSERT_NE(pTarget, nullptr);
  CDX9Surface* pSurface = pTarget->GetSurface(0);
  ASSERT_NE(pSurface, nullptr);
  ASSERT_TRUE(m_pDevice->BeginScene(Rgba(0, 0, 0), 1.0f));
  // From here until PopRenderTargets, the clear and the sprite go into the small texture and not
  // into the back buffer.
  ASSERT_TRUE(m_pDevice->PushColorTargets(&pSurface, 1, true));
  ASSERT_TRUE(m_pDevice->Clear(CDX9GraphicsDevice::kClearColor, Rgba(0x30, 0x60, 0x90), 1.0f, 0));
  // A yellow block in the target's top-left quarter, drawn by the 2D batch.
  ASSERT_TRUE(m_pDevice->Begin2D());
  m_pDevice->SetPrimitiveCombineMode(0, nullptr);
  m_pDevice->DrawSprite(S_DX9_RECT{0, 0, 8, 6}, S_DX9_UVRECT{0, 0, 1, 1}, Rgba(255, 255, 0), 0.5f);
  m_pDevice->End2D();
  // The whole target into the back buffer's right half, doubled.
  CDX9Surface* pBackBuffer = m_pDevice->GetBaseTargetSet()->pColor[0];
  // 32 x 24 pixels for a 16 x 12 target, so each texel becomes a 2 x 2 block.
  const plat::RECT destination = {32, 0, 64, 24};
  // The source is given as target index 0 with no rectangle, meaning all of it, so the stretch is
  // done while the texture is still pushed.
  ASSERT_TRUE(m_pDevice->StretchRenderTarget(0, nullptr, pBackBuffer, &destination));
  m_pDevice->PopRenderTargets();
  m_pDevice->EndScene();
  const std::vector<uint32_t> picture = Picture();
  // The 8 x 6 yellow block doubles to columns 32..47 and rows 0..11. The samples stand on both
  // sides of its edge, so a blended edge or a shift by one pixel fails.
  EXPECT_TRUE(ColourNear(At(picture, 32, 0), {255, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 47, 11), {255, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 48, 11), {0x30, 0x60, 0x90}));
  EXPECT_TRUE(ColourNear(At(picture, 47, 12), {0x30, 0x60, 0x90}));
  EXPECT_TRUE(ColourNear(At(picture, 63, 23), {0x30, 0x60, 0x90}));
  EXPECT_TRUE(ColourNear(At(picture, 31, 10), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 40, 24), {0, 0, 0}));
}

}  // namespace
}  // namespace zeb2
