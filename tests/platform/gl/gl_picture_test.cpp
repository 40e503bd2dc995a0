// The OpenGL picture back end on Mesa's software rasteriser, offscreen: the headless
// device validates and logs exactly as before, and the picture shows what Direct3D 9
// would draw (pixel centres, rows top first, the 0..1 depth range, clockwise front
// faces), read back and compared with colours the tests compute.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gl/gfx_picture.h"
#include "platform/gl/gfx_screenshot.h"
#include "tests/platform/test_temp_folder.h"
#include "tests/platform/headless/test_gfx_device.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/shader_assembler.h"

namespace plat_test {
namespace {

using namespace plat;

// Vertex of 28 bytes for positions already in target pixels. kPreTransformed names the offsets 0,
// 16 and 20 by hand, so a change to the fields here must be made there as well, and
// sizeof(SPreVertex) is the stride of the draws that use it.
struct SPreVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

// POSITIONT tells Direct3D that the positions are final: no transform or vertex program is
// applied, x and y are pixels and z goes to the depth test as it stands. The fixture and the
// follow test at the end both build their declaration from this table.
const D3DVERTEXELEMENT9 kPreTransformed[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Fixture with a 64x32 back buffer followed by an OpenGL picture. A test draws through m_pDevice,
// reads the result with Picture() and looks at single pixels with At(). The helpers that create
// textures, programs and declarations hand out borrowed pointers: the fixture keeps the reference
// and releases it in TearDown, so a test must not release them itself.
class GlPictureTest : public GfxTest {
 protected:
  void SetUp() override {
    TV_REQUIRE_OFFSCREEN_GL();
    GfxTest::SetUp();
    // The choice of picture comes before CreateDevice, and the check below makes sure that the
    // device really got one; otherwise the tests would read something other than what OpenGL drew.
    GfxSetPicture(EGfxPicture::OffscreenGl);
    D3DPRESENT_PARAMETERS params = WindowedParams(64, 32);
    // The automatic depth surface is what the depth test and the clears with D3DCLEAR_ZBUFFER work
    // on in the tests that bind no depth surface of their own.
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    CreateDevice(params);
    ASSERT_TRUE(GfxHasGlPicture(m_pDevice));
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_pBackBuffer), D3D_OK);
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(kPreTransformed, &m_pDecl), D3D_OK);
  }
  void TearDown() override {
    // googletest calls TearDown even when SetUp ended early, so the device and the two pointers
    // below may still be null.
    if (m_pDevice != nullptr) {
      // In Direct3D 9 the device holds a reference to what is bound. Programs and textures are
      // unbound first, so that the releases below can give up the references that keep them alive.
      m_pDevice->SetVertexShader(nullptr);
      m_pDevice->SetPixelShader(nullptr);
      for (uint32_t stage = 0; stage < 8; ++stage) m_pDevice->SetTexture(stage, nullptr);
    }
    for (IGfxTexture* texture : m_textures) texture->Release();
    m_textures.clear();
    for (IGfxUnknown* object : m_objects) object->Release();
    m_objects.clear();
    if (m_pBackBuffer != nullptr) m_pBackBuffer->Release();
    if (m_pDecl != nullptr) m_pDecl->Release();
    GfxClearPicture();
    GfxTest::TearDown();
  }

  // Reads a surface, by default the back buffer, as one ARGB value a pixel with the top row first.
  // It also stores the width in m_dwWidth, which At() needs, so a picture must be looked at before
  // a surface of another width is read.
  std::vector<uint32_t> Picture(IGfxSurface* pSurface = nullptr) {
    std::vector<uint32_t> argb;
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(GfxReadSurface(pSurface != nullptr ? pSurface : m_pBackBuffer, &argb, &width, &height));
    m_dwWidth = width;
    return argb;
  }
  // The index is y * width + x: pixel (8, 4) of the 64 wide back buffer is entry 264. There is no
  // range check, so x and y must lie inside the picture that Picture() read last.
  uint32_t At(const std::vector<uint32_t>& picture, uint32_t x, uint32_t y) const { return picture[y * m_dwWidth + x]; }

  // A pixel-space rectangle [left, right) x [top, bottom) of one colour, drawn like the
  // 2D batch does (corners moved half a pixel up-left).
  void DrawRect(float left, float top, float right, float bottom, uint32_t argb, float z = 0.0f) {
    // Direct3D 9 puts pixel centres at whole coordinates. For left 10 and right 20 the edges lie
    // at 9.5 and 19.5, so the centres 10 to 19 are covered and 20 is not. The corners go top left,
    // top right, bottom left, bottom right; the strip then starts with a clockwise triangle, which
    // the default culling keeps. The texture coordinates run from 0 to 1 over the rectangle.
    const SPreVertex quad[4] = {{left - 0.5f, top - 0.5f, z, 1, argb, 0, 0},
                                {right - 0.5f, top - 0.5f, z, 1, argb, 1, 0},
                                {left - 0.5f, bottom - 0.5f, z, 1, argb, 0, 1},
                                {right - 0.5f, bottom - 0.5f, z, 1, argb, 1, 1}};
    // Only the declaration is set here. Programs, textures, stage states and depth state stay as
    // the test left them and decide what the rectangle looks like. The 2 passed to the draw counts
    // triangles, not vertices.
    ASSERT_EQ(m_pDevice->SetVertexDeclaration(m_pDecl), D3D_OK);
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SPreVertex)), D3D_OK);
  }

  // A texture of one level whose rows hold `texels` (rows packed without padding).
  IGfxTexture* Texture(D3DFORMAT format, uint32_t width, uint32_t height, const std::vector<uint8_t>& texels) {
    IGfxTexture* texture = nullptr;
    EXPECT_EQ(m_pDevice->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    if (texture == nullptr) return nullptr;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const GfxFormatInfo info = GfxGetFormatInfo(format);
    // A block holds 4x4 texels, so its size in bytes is bits per texel times 16 / 8, hence the
    // factor 2: 4 bits a texel make a block of 8 bytes. The + 3 rounds a partly filled block up.
    // Other formats take width * bits / 8, so two 32-bit texels make a row of 8 bytes.
    const size_t rowBytes = info.bBlock ? (width + 3) / 4 * info.dwBits * 2 : width * info.dwBits / 8;
    const size_t rows = info.bBlock ? (height + 3) / 4 : height;
    // Rows are copied one at a time because the locked pitch may be larger than the packed row.
    // The second condition ends the copy when texels runs out, so short data leaves the remaining
    // rows unwritten instead of being read past its end.
    for (size_t y = 0; y < rows && (y + 1) * rowBytes <= texels.size(); ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * static_cast<size_t>(locked.Pitch), texels.data() + y * rowBytes,
                  rowBytes);
    }
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    // From here the fixture owns the reference; the caller only borrows the pointer.
    m_textures.push_back(texture);
    return texture;
  }

  // Stage 0 shows the texture as it is, colour and alpha.
  void ShowTexture(IGfxBaseTexture* texture) {
    // SELECTARG1 passes the first argument through, so the vertex colour given to DrawRect has no
    // influence on colour or alpha. The states stay set after the call, until a test changes them.
    ASSERT_EQ(m_pDevice->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), D3D_OK);
  }

  // Assembles the source text, creates the program from the code and keeps the reference in
  // m_objects. The constant list names registers for the assembler; the tests later set the values
  // by register number, not by name. A failed creation is reported and gives null, which the tests
  // check before they draw.
  IGfxVertexShader* VertexProgram(const std::string& source, const std::vector<SShaderConstant>& constants = {}) {
    const std::vector<uint8_t> code = AssembleProgram(source, constants);
    IGfxVertexShader* shader = nullptr;
    EXPECT_EQ(m_pDevice->CreateVertexShader(reinterpret_cast<const uint32_t*>(code.data()), code.size(), &shader),
              D3D_OK);
    if (shader != nullptr) m_objects.push_back(shader);
    return shader;
  }
  // The same path as VertexProgram, for pixel programs.
  IGfxPixelShader* PixelProgram(const std::string& source, const std::vector<SShaderConstant>& constants = {}) {
    const std::vector<uint8_t> code = AssembleProgram(source, constants);
    IGfxPixelShader* shader = nullptr;
    EXPECT_EQ(m_pDevice->CreatePixelShader(reinterpret_cast<const uint32_t*>(code.data()), code.size(), &shader),
              D3D_OK);
    if (shader != nullptr) m_objects.push_back(shader);
    return shader;
  }
  IGfxVertexDeclaration* Declaration(std::vector<D3DVERTEXELEMENT9> elements) {
    // Direct3D takes no element count but reads up to the end marker, so the marker is added here.
    // The vector is taken by value for that, and callers list only their real elements.
    elements.push_back(D3DDECL_END());
    IGfxVertexDeclaration* decl = nullptr;
    EXPECT_EQ(m_pDevice->CreateVertexDeclaration(elements.data(), &decl), D3D_OK);
    if (decl != nullptr) m_objects.push_back(decl);
    return decl;
  }

  IGfxSurface* m_pBackBuffer = nullptr;
  IGfxVertexDeclaration* m_pDecl = nullptr;
  // One reference for each entry, dropped in TearDown. Tests that create a texture themselves push
  // it here right after the creation is checked, so that a later failed assert does not leak it.
  std::vector<IGfxTexture*> m_textures;
  std::vector<IGfxUnknown*> m_objects;
  // Width of the surface that Picture() read last; At() turns coordinates into an index with it.
  uint32_t m_dwWidth = 0;
};

// Lays the values out in the machine's own byte order. On a little-endian machine the texel
// 0x80C04020 becomes the bytes 20 40 C0 80, which is how Direct3D stores A8R8G8B8. The element
// type is given at each call, as it sets how many bytes a literal takes.
template <class T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// Turns a float into the bits of a 16-bit float. The exponent bias falls from 127 to 15, hence
// minus 112, and the upper ten of the 23 fraction bits are kept. For 0.75 the exponent field 126
// becomes 14 and the fraction 0x200, giving 0x3A00. Zero does not fit this: its exponent field of
// 0 would wrap below 112.
uint16_t Half(float value) {
  uint32_t f;
  std::memcpy(&f, &value, 4);
  // Values here are normal and exactly representable.
  return static_cast<uint16_t>(((f >> 16) & 0x8000u) | ((((f >> 23) & 0xFF) - 112) << 10) | ((f >> 13) & 0x3FF));
}

// A 4x4 block of one colour (565) for the DXT formats: both end points the colour,
// every index 0.
std::vector<uint8_t> ColourBlock(uint16_t rgb565) {
  // The low byte of each end point comes first: 0xF800 gives 00 F8 00 F8, then four bytes of
  // indices. Equal end points put a DXT1 block into its mode with a transparent entry, but that is
  // index 3; index 0 is still the opaque first colour.
  return {static_cast<uint8_t>(rgb565), static_cast<uint8_t>(rgb565 >> 8), static_cast<uint8_t>(rgb565),
          static_cast<uint8_t>(rgb565 >> 8), 0, 0, 0, 0};
}

// Direct3D counts rows from the top, OpenGL from the bottom. Rows 4 to 11 of the 32 are rows 20 to
// 27 from below, so a scissor box passed on without turning it over would leave pixel (8, 4) in
// the first colour. The six pixels read lie just inside and just outside the rectangle, whose
// right and bottom edges are exclusive.
TEST_F(GlPictureTest, ClearsCutToTheScissorRectangleLandOnTheRightRows) {
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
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
  // Only the colour was cleared, so the depth test is switched off and the result cannot depend on
  // what the depth surface holds.
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  // No texture is bound; the stage passes on its second argument, the vertex colour.
  ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
  ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
  DrawRect(10, 5, 20, 9, 0xFF00FF00u);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  const std::vector<uint32_t> picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 10, 5), {0, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 19, 8), {0, 255, 0}));
  // The four pixels that follow each touch the quad from outside, one on each side. A shift of
  // half a pixel or more in either direction would lose a covered pixel or fill one of these.
  EXPECT_TRUE(ColourNear(At(picture, 9, 5), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 20, 5), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 10, 4), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 10, 9), {0, 0, 0}));
}

TEST_F(GlPictureTest, EveryTextureFormatReadsAsDirect3DReadsIt) {
  // A DXT3 block starts with 8 bytes of alpha, four bits a texel. The value 8 of 15 becomes 8 *
  // 255 / 15 = 136, the alpha expected below. The colour block follows the alpha.
  std::vector<uint8_t> dxt3 = {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88};  // alpha 8 of 15
  const std::vector<uint8_t> dxt3Colour = ColourBlock(0xF800);
  dxt3.insert(dxt3.end(), dxt3Colour.begin(), dxt3Colour.end());
  // In DXT5 the first two bytes are the alpha end points and the other six the indices. With index
  // 0 everywhere each texel takes the first end point, 0x40.
  std::vector<uint8_t> dxt5 = {0x40, 0x40, 0, 0, 0, 0, 0, 0};  // both alpha end points 0x40
  const std::vector<uint8_t> dxt5Colour = ColourBlock(0x07E0);
  dxt5.insert(dxt5.end(), dxt5Colour.begin(), dxt5Colour.end());
  struct SCase {
    const char* what;
    D3DFORMAT format;
    uint32_t size;  // texels per side
    std::vector<uint8_t> texel;
    SRgba expected;
  };
  // Expected channels are the stored value over its largest value, times 255 and rounded: 15 of 31
  // in R5G6B5 is 123, 4 of 15 in A4R4G4B4 is 68, 2 of 3 in the alpha of A2R10G10B10 is 170.
  // Channels a format lacks differ by format: red-only and red-green textures read 1 there, while
  // A8 reads its colour as 0. Multi-channel texels are written in memory order, so red comes first
  // in G16R16 and the float formats.
  const SCase cases[] = {
      {"A8R8G8B8", D3DFMT_A8R8G8B8, 1, Bytes<uint32_t>({0x80C04020u}), {0xC0, 0x40, 0x20, 0x80}},
      {"X8R8G8B8 reads opaque", D3DFMT_X8R8G8B8, 1, Bytes<uint32_t>({0x00C04020u}), {0xC0, 0x40, 0x20, 0xFF}},
      {"A8B8G8R8", D3DFMT_A8B8G8R8, 1, Bytes<uint32_t>({0x80204060u}), {0x60, 0x40, 0x20, 0x80}},
      {"R5G6B5", D3DFMT_R5G6B5, 1, Bytes<uint16_t>({static_cast<uint16_t>((31 << 11) | 15)}), {255, 0, 123, 255}},
      {"A1R5G5B5", D3DFMT_A1R5G5B5, 1, Bytes<uint16_t>({static_cast<uint16_t>(0x8000 | (31 << 5))}), {0, 255, 0, 255}},
      {"X1R5G5B5 reads opaque", D3DFMT_X1R5G5B5, 1, Bytes<uint16_t>({static_cast<uint16_t>(31 << 10)}), {255, 0, 0, 255}},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, 1, Bytes<uint16_t>({0x8F40}), {255, 68, 0, 136}},
      {"A8 has no colour", D3DFMT_A8, 1, {0x40}, {0, 0, 0, 0x40}},
      {"L8", D3DFMT_L8, 1, {0x80}, {128, 128, 128, 255}},
      {"A8L8", D3DFMT_A8L8, 1, {0x30, 0xC0}, {48, 48, 48, 192}},
      {"G16R16 reads blue 1", D3DFMT_G16R16, 1, Bytes<uint16_t>({0x8000, 0x4000}), {128, 64, 255, 255}},
      {"A2R10G10B10", D3DFMT_A2R10G10B10, 1, Bytes<uint32_t>({(2u << 30) | (1023u << 20) | (512u << 10)}),
       {255, 128, 0, 170}},
      {"A16B16G16R16", D3DFMT_A16B16G16R16, 1, Bytes<uint16_t>({0xFFFF, 0x8000, 0, 0x4000}), {255, 128, 0, 64}},
      {"R16F reads green and blue 1", D3DFMT_R16F, 1, Bytes<uint16_t>({Half(0.5f)}), {128, 255, 255, 255}},
      {"G16R16F", D3DFMT_G16R16F, 1, Bytes<uint16_t>({Half(0.25f), Half(0.75f)}), {64, 191, 255, 255}},
      {"A16B16G16R16F", D3DFMT_A16B16G16R16F, 1,
       Bytes<uint16_t>({Half(0.125f), Half(0.25f), Half(0.5f), Half(0.75f)}), {32, 64, 128, 191}},
      {"R32F", D3DFMT_R32F, 1, Bytes<float>({0.25f}), {64, 255, 255, 255}},
      {"G32R32F", D3DFMT_G32R32F, 1, Bytes<float>({0.75f, 0.5f}), {191, 128, 255, 255}},
      {"A32B32G32R32F", D3DFMT_A32B32G32R32F, 1, Bytes<float>({1.0f, 0.5f, 0.25f, 0.5f}), {255, 128, 64, 128}},
      {"DXT1", D3DFMT_DXT1, 4, ColourBlock(0x001F), {0, 0, 255, 255}},
      {"DXT3", D3DFMT_DXT3, 4, dxt3, {255, 0, 0, 136}},
      {"DXT5", D3DFMT_DXT5, 4, dxt5, {0, 255, 0, 0x40}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    IGfxTexture* texture = Texture(c.format, c.size, c.size, c.texel);
    ASSERT_NE(texture, nullptr);
    // Cleared for each case, so the colour of the case before cannot stand in for a quad that was
    // not drawn.
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
    ShowTexture(texture);
    // The texture is a single texel or a single block of one colour, so each covered pixel shows
    // the same value whatever the filter does.
    DrawRect(0, 0, 16, 16, 0xFFFFFFFFu);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    const std::vector<uint32_t> picture = Picture();
    EXPECT_TRUE(ColourNear(At(picture, 5, 5), c.expected, 2, true));
    EXPECT_TRUE(ColourNear(At(picture, 16, 5), {0, 0, 0, 255}, 0, true)) << "outside the quad";
  }
}

// A vertex in clip space for the programs below, with a selector and a texture coordinate.
struct SClipVertex {
  // There is no w. A three-float position reaches the program with w = 1, so these coordinates are
  // both clip space and the final -1 to 1 range.
  float x, y, z;
  // One number with a use that depends on the program: the array offset in the constants test and
  // the fog factor in the fog test. The other tests pass 0 and their programs do not read it.
  float select;
};

const D3DVERTEXELEMENT9 kClipPosition = {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0};
// Offset 12 follows the three floats of the position; together with kClipPosition it describes the
// 16 bytes of SClipVertex.
const D3DVERTEXELEMENT9 kClipSelect = {0, 12, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0};

// Two triangles covering clip-space x in [x0, x1), all of y, at depth z.
void Band(float x0, float x1, float z, float select, std::vector<SClipVertex>* pOut) {
  // Clip-space y points up, so a and b are the upper corners. Both triangles, a b c and c b d, run
  // clockwise on the screen and pass the default culling. The six vertices are appended, so
  // several bands can go into one draw of two triangles each.
  const SClipVertex a{x0, 1, z, select}, b{x1, 1, z, select}, c{x0, -1, z, select}, d{x1, -1, z, select};
  pOut->insert(pOut->end(), {a, b, c, c, b, d});  // clockwise on the screen
}

// Each band passes its own offset 0, 1 or 2 in v1.x, and the vertex program fetches its colour
// from c10, c11 or c12 with it. The pixel program multiplies that by the texel and adds c2. One
// draw thus covers fixed registers, a relatively addressed array, the constants of both stages and
// a sampler.
TEST_F(GlPictureTest, ProgramsReadConstantsByRegisterIncludingRelativeArrays) {
  IGfxVertexShader* vs = VertexProgram(
      "vs_2_0\n"
      "dcl_position v0\n"
      "dcl_texcoord0 v1\n"
      "mova a0.x, v1.x\n"
      "mov oPos, v0\n"
      "mov oD0, c[a0.x + 10]\n"
      "mov oT0, c4\n",
      {FloatVector("uv", 4), FloatVector("colours", 10, 3)});
  IGfxPixelShader* ps = PixelProgram(
      "ps_2_0\n"
      "dcl v0\n"
      "dcl t0\n"
      "dcl_2d s0\n"
      "texld r0, t0, s0\n"
      "mul r0, r0, v0\n"
      "add r0, r0, c2\n"
      "mov oC0, r0\n",
      {FloatVector("add", 2), Sampler2D("image", 0)});
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  // Texel 0 white, texel 1 grey 0x80.
  IGfxTexture* texture = Texture(D3DFMT_A8R8G8B8, 2, 1, Bytes<uint32_t>({0xFFFFFFFFu, 0xFF808080u}));
  // u = 0.75 is the centre of the second of two texels, so the grey one is read and not the white
  // one.
  const float uv[4] = {0.75f, 0.5f, 0, 0};
  const float colours[12] = {1, 0, 0, 1, 0, 0.5f, 0, 1, 0, 0, 1, 0.5f};
  const float add[4] = {0.1f, 0.2f, 0.3f, 0.0f};
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(4, uv, 1), D3D_OK);
  // The count is in registers of four floats: 3 for the 12 values.
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(10, colours, 3), D3D_OK);
  ASSERT_EQ(m_pDevice->SetPixelShaderConstantF(2, add, 1), D3D_OK);
  std::vector<SClipVertex> vertices;
  Band(-1.0f, -0.5f, 0.5f, 0, &vertices);
  Band(-0.5f, 0.0f, 0.5f, 1, &vertices);
  Band(0.0f, 0.5f, 0.5f, 2, &vertices);
  // Depth is cleared too, as this test leaves the depth test on: the bands at 0.5 pass against
  // 1.0.
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexDeclaration(Declaration({kClipPosition, kClipSelect})), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexShader(vs), D3D_OK);
  ASSERT_EQ(m_pDevice->SetPixelShader(ps), D3D_OK);
  ASSERT_EQ(m_pDevice->SetTexture(0, texture), D3D_OK);
  ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 6, vertices.data(), sizeof(SClipVertex)), D3D_OK);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  const std::vector<uint32_t> picture = Picture();
  const double grey = 128.0 / 255.0;
  // A target channel saturates at 1, so the computed value is cut there before it is scaled to a
  // byte.
  auto byte = [](double v) { return static_cast<int>(std::lround(std::min(v, 1.0) * 255.0)); };
  // The texel is opaque: alpha is the colour's.
  EXPECT_TRUE(ColourNear(At(picture, 4, 16), {byte(grey + 0.1), byte(0.2), byte(0.3), 255}, 2, true));
  // Clip x from -1 to 1 spans 64 pixels, so each band is 16 wide and they start at 0, 16 and 32;
  // the reads are 4 pixels into each. Here green is 128 * 0.5 + 51 = 115, while red and blue are
  // only what c2 adds. In the third band the colour's alpha of 0.5 gives 128.
  EXPECT_TRUE(ColourNear(At(picture, 20, 16), {byte(0.1), byte(grey * 0.5 + 0.2), byte(0.3), 255}, 2, true));
  EXPECT_TRUE(ColourNear(At(picture, 36, 16), {byte(0.1), byte(0.2), byte(grey + 0.3), 128}, 2, true));
  EXPECT_TRUE(ColourNear(At(picture, 52, 16), {0, 0, 0, 255}, 0, true)) << "nothing drawn right of the bands";
}

// Draws twice with one program and changes only the integer and bool constants in between. Both
// must take effect at the second draw, so values fixed into the program at its first use would
// fail on the right half.
TEST_F(GlPictureTest, LoopsAndBranchesReadIntegerAndBoolConstants) {
  IGfxVertexShader* vs = VertexProgram(
      "vs_3_0\n"
      "dcl_position v0\n"
      "dcl_position o0\n"
      "dcl_color o1\n"
      "mov r0, c0\n"
      "rep i0\n"
      "add r0, r0, c1\n"
      "endrep\n"
      "if b3\n"
      "add r0.z, r0.z, c2.z\n"
      "endif\n"
      "mov o0, v0\n"
      "mov o1, r0\n",
      {FloatVector("base", 0), FloatVector("step", 1), FloatVector("extra", 2), IntScalar("count", 0)});
  IGfxPixelShader* ps = PixelProgram(
      "ps_3_0\n"
      "dcl_color v0\n"
      "mov oC0, v0\n");
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  const float base[4] = {0, 0, 0, 1}, step[4] = {0.125f, 0.25f, 0, 0}, extra[4] = {0, 0, 0.5f, 0};
  // rep takes only the first component, the number of rounds. Three rounds of c1 give 0.375 and
  // 0.75, and the branch adds 0.5 to blue: 96, 191 and 128 as bytes.
  const int32_t count[4] = {3, 0, 1, 0};
  // A bool register holds one value, so one int is passed where the float and integer registers
  // take four.
  const int32_t flag[1] = {1};
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(0, base, 1), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(1, step, 1), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(2, extra, 1), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantI(0, count, 1), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantB(3, flag, 1), D3D_OK);
  std::vector<SClipVertex> vertices;
  // The band covers the whole target, so this test needs no clear before it.
  Band(-1.0f, 1.0f, 0.5f, 0, &vertices);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexDeclaration(Declaration({kClipPosition, kClipSelect})), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexShader(vs), D3D_OK);
  ASSERT_EQ(m_pDevice->SetPixelShader(ps), D3D_OK);
  ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices.data(), sizeof(SClipVertex)), D3D_OK);
  // The same program again with two rounds and the branch off.
  const int32_t two[4] = {2, 0, 1, 0};
  const int32_t off[1] = {0};
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantI(0, two, 1), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexShaderConstantB(3, off, 1), D3D_OK);
  // The scissor keeps the second draw to the right half, and the first result stays readable on
  // the left. Two rounds without the branch give 0.25, 0.5 and 0, that is 64, 128 and 0.
  const RECT right = {32, 0, 64, 32};
  ASSERT_EQ(m_pDevice->SetScissorRect(&right), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, 1), D3D_OK);
  ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices.data(), sizeof(SClipVertex)), D3D_OK);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  const std::vector<uint32_t> picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 8, 8), {96, 191, 128}));
  EXPECT_TRUE(ColourNear(At(picture, 40, 8), {64, 128, 0}));
}

// The pixel program writes its own position and face into the colour. c0.x is 1/255, so pixel (10,
// 3) comes out as red 10 and green 3. cmp picks 1 when vFace is not negative, so front faces have
// blue 255 and back faces 0. OpenGL's own position would be 10.5 and 28.5 for that pixel, with
// halves and from the bottom, and has to be converted for these values to match exactly.
TEST_F(GlPictureTest, PixelPositionsAreWholePixelsFromTheTopAndFacesFollowDirect3DWinding) {
  IGfxVertexShader* vs = VertexProgram(
      "vs_3_0\n"
      "dcl_position v0\n"
      "dcl_position o0\n"
      "mov o0, v0\n");
  IGfxPixelShader* ps = PixelProgram(
      "ps_3_0\n"
      "def c0, 0.00392156862745098, 0, 1, 0\n"
      "dcl vPos.xy\n"
      "dcl vFace\n"
      "mul r0.xy, vPos.xy, c0.x\n"
      "cmp r0.z, vFace, c0.z, c0.y\n"
      "mov r0.w, c0.z\n"
      "mov oC0, r0\n");
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  // Left half clockwise on the screen (a front face), right half counter-clockwise.
  std::vector<SClipVertex> vertices;
  Band(-1.0f, 0.0f, 0.5f, 0, &vertices);
  const SClipVertex a{0, 1, 0.5f, 0}, b{1, 1, 0.5f, 0}, c{0, -1, 0.5f, 0}, d{1, -1, 0.5f, 0};
  // The corners lie as in Band, but each triangle is listed the other way round, which makes it a
  // back face in Direct3D.
  vertices.insert(vertices.end(), {a, c, b, b, c, d});
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  // Without this the default mode would remove the right half before vFace could be seen.
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexDeclaration(Declaration({kClipPosition, kClipSelect})), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexShader(vs), D3D_OK);
  ASSERT_EQ(m_pDevice->SetPixelShader(ps), D3D_OK);
  ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 4, vertices.data(), sizeof(SClipVertex)), D3D_OK);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  const std::vector<uint32_t> picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 10, 3), {10, 3, 255}, 0));
  EXPECT_TRUE(ColourNear(At(picture, 0, 0), {0, 0, 255}, 0));
  EXPECT_TRUE(ColourNear(At(picture, 31, 31), {31, 31, 255}, 0));
  EXPECT_TRUE(ColourNear(At(picture, 40, 20), {40, 20, 0}, 0)) << "a back face";
}

// Direct3D names the winding that is removed, not the one that is kept: D3DCULL_CCW leaves the
// clockwise triangle. Turning a picture over to change its row order also reverses the winding on
// the target, so row order and culling have to be changed together.
TEST_F(GlPictureTest, CullModesRemoveTheFacesDirect3DRemoves) {
  // Triangles in pixels: clockwise on the screen at the left, counter-clockwise right.
  const SPreVertex cw[3] = {{0, 0, 0, 1, 0xFFFF0000u, 0, 0}, {20, 0, 0, 1, 0xFFFF0000u, 0, 0},
                            {0, 20, 0, 1, 0xFFFF0000u, 0, 0}};
  const SPreVertex ccw[3] = {{32, 0, 0, 1, 0xFF0000FFu, 0, 0}, {32, 20, 0, 1, 0xFF0000FFu, 0, 0},
                             {52, 0, 0, 1, 0xFF0000FFu, 0, 0}};
  const struct {
    uint32_t mode;
    bool cwDrawn, ccwDrawn;
  } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_CULLMODE, c.mode), D3D_OK);
    // The second argument is left at its default, the current colour, which in the first stage is
    // the vertex colour.
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    ASSERT_EQ(m_pDevice->SetVertexDeclaration(m_pDecl), D3D_OK);
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(SPreVertex)), D3D_OK);
    ASSERT_EQ(m_pDevice->SetVertexDeclaration(m_pDecl), D3D_OK);
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(SPreVertex)), D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    const std::vector<uint32_t> picture = Picture();
    // Both pixels read lie 3 right of and 3 below the right-angled corner of their triangle, well
    // inside its sides of 20.
    EXPECT_TRUE(ColourNear(At(picture, 3, 3), c.cwDrawn ? SRgba{255, 0, 0} : SRgba{0, 0, 0}));
    EXPECT_TRUE(ColourNear(At(picture, 35, 3), c.ccwDrawn ? SRgba{0, 0, 255} : SRgba{0, 0, 0}));
  }
}

// Puts each effect on its own band of one target: alpha test on pixels 0 to 15, fog on 16 to 23
// and the clip plane on 32 to 63. Alpha test and fog are switched off again before the next band
// is drawn, so a wrong pixel points to one effect.
TEST_F(GlPictureTest, AlphaTestFogAndClipPlanesActAfterThePrograms) {
  IGfxVertexShader* vs = VertexProgram(
      "vs_2_0\n"
      "dcl_position v0\n"
      "dcl_texcoord0 v1\n"
      "mov oPos, v0\n"
      "mov oD0, c0\n"
      "mov oFog, v1.x\n",
      {FloatVector("colour", 0)});
  IGfxPixelShader* ps = PixelProgram(
      "ps_2_0\n"
      "dcl v0\n"
      "mov oC0, v0\n");
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  IGfxVertexDeclaration* decl = Declaration({kClipPosition, kClipSelect});
  // Sets the colour in c0 and draws one band over the full height. The fog value travels in the
  // select field of the vertex to oFog, where 1 means no fog and 0 only fog colour.
  auto draw = [&](float x0, float x1, float fog, const float colour[4]) {
    std::vector<SClipVertex> vertices;
    Band(x0, x1, 0.5f, fog, &vertices);
    ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(0, colour, 1), D3D_OK);
    ASSERT_EQ(m_pDevice->SetVertexDeclaration(decl), D3D_OK);
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices.data(), sizeof(SClipVertex)), D3D_OK);
  };
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexShader(vs), D3D_OK);
  ASSERT_EQ(m_pDevice->SetPixelShader(ps), D3D_OK);
  // Alpha test: greater than 128 passes.
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ALPHAREF, 128), D3D_OK);
  // The two alphas are one step apart, 128 and 129 of 255, around the reference 128. With GREATER
  // the equal one must be dropped, so a comparison that rounds or lets equals pass is noticed.
  const float dropped[4] = {1, 0, 0, 128.0f / 255.0f}, kept[4] = {0, 1, 0, 129.0f / 255.0f};
  draw(-1.0f, -0.75f, 1.0f, dropped);
  draw(-0.75f, -0.5f, 1.0f, kept);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0), D3D_OK);
  // Vertex fog: a quarter of the colour, three quarters of the fog colour.
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_FOGENABLE, 1), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu), D3D_OK);
  const float white[4] = {1, 1, 1, 1};
  // 0.25 of white plus 0.75 of blue is 64, 64, 255.
  draw(-0.5f, -0.25f, 0.25f, white);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_FOGENABLE, 0), D3D_OK);
  // A clip plane in clip space keeps x >= 0.5 of the band from 0 to 1.
  const float plane[4] = {1, 0, 0, -0.5f};
  // With a vertex program the plane is applied to clip-space positions: x * 1 - 0.5 must not be
  // negative. Clip x = 0.5 is pixel 48, so pixel 40 is cut away and pixel 56 stays.
  ASSERT_EQ(m_pDevice->SetClipPlane(0, plane), D3D_OK);
  // The state is a bit mask with one bit for each plane; 1 enables plane 0.
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, 1), D3D_OK);
  draw(0.0f, 1.0f, 1.0f, white);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  const std::vector<uint32_t> picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 4, 16), {0, 0, 0}, 0)) << "alpha equal to the reference fails";
  EXPECT_TRUE(ColourNear(At(picture, 12, 16), {0, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 20, 16), {64, 64, 255}));
  EXPECT_TRUE(ColourNear(At(picture, 40, 16), {0, 0, 0}, 0)) << "clipped";
  EXPECT_TRUE(ColourNear(At(picture, 56, 16), {255, 255, 255}));
}

// A translucent textured quad over a blue target: the texel's alpha times the vertex
// colour's alpha weighs the source, through a program pair and through the texture
// stages, for the blend modes effects use.
TEST_F(GlPictureTest, TranslucentTexturedQuadsBlendByTexelAndVertexAlpha) {
  // 24 bytes; the declaration below repeats the offsets 12 and 16 of colour and texture
  // coordinate.
  struct SColourVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
  };
  IGfxVertexDeclaration* decl =
      Declaration({kClipPosition,
                   {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                   {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}});
  IGfxVertexShader* vs = VertexProgram(
      "vs_2_0\n"
      "dcl_position v0\n"
      "dcl_color v1\n"
      "dcl_texcoord v2\n"
      "mov oPos, v0\n"
      "mov oD0, v1\n"
      "mov oT0, v2\n");
  IGfxPixelShader* ps = PixelProgram(
      "ps_2_0\n"
      "dcl v0\n"
      "dcl t0.xy\n"
      "dcl_2d s0\n"
      "texld r0, t0, s0\n"
      "mul r0, r0, v0\n"
      "mov oC0, r0\n",
      {Sampler2D("image", 0)});
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  // Red at a quarter alpha; the vertices white at half alpha: the source weighs 1/8.
  IGfxTexture* texture = Texture(D3DFMT_A8R8G8B8, 1, 1, Bytes<uint32_t>({0x40FF0000u}));
  // 64/255 * 128/255 is about 0.126. Blended over blue this leaves red 32 and blue 223; added to
  // blue, red is 32 and blue stays 255, as the source has none.
  const double weight = (64.0 / 255.0) * (128.0 / 255.0);
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  struct SCase {
    const char* what;
    // False binds no programs, so the texture stages and the fixed transforms do the work. Both
    // ways must reach the same colours.
    bool bProgram;
    uint32_t dwSrc, dwDest;
    SRgba expected;
  };
  const SCase cases[] = {
      {"program, source alpha over", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
       {byte(weight), 0, byte(1.0 - weight)}},
      {"program, source alpha added", true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, {byte(weight), 0, 255}},
      {"stages, source alpha over", false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
       {byte(weight), 0, byte(1.0 - weight)}},
      {"stages, source alpha added", false, D3DBLEND_SRCALPHA, D3DBLEND_ONE, {byte(weight), 0, 255}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    // Fixed-function lighting is on by default and would replace the vertex colour, and with it
    // the alpha under test, by a lit one. It has no effect on the program cases.
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD), D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_SRCBLEND, c.dwSrc), D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_DESTBLEND, c.dwDest), D3D_OK);
    ASSERT_EQ(m_pDevice->SetVertexShader(c.bProgram ? vs : nullptr), D3D_OK);
    ASSERT_EQ(m_pDevice->SetPixelShader(c.bProgram ? ps : nullptr), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTexture(0, texture), D3D_OK);
    // Set for all cases alike: the stages multiply texel and vertex colour just as the pixel
    // program does, and a bound pixel program takes their place.
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_pDevice->SetVertexDeclaration(decl), D3D_OK);
    // The left half of the target, in clip space (the stages take it through identity
    // transforms).
    const SColourVertex quad[4] = {{-1, 1, 0.5f, 0x80FFFFFFu, 0, 0},
                                   {0, 1, 0.5f, 0x80FFFFFFu, 1, 0},
                                   {-1, -1, 0.5f, 0x80FFFFFFu, 0, 1},
                                   {0, -1, 0.5f, 0x80FFFFFFu, 1, 1}};
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SColourVertex)), D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    const std::vector<uint32_t> picture = Picture();
    EXPECT_TRUE(ColourNear(At(picture, 10, 16), c.expected, 2)) << std::hex << At(picture, 10, 16);
    EXPECT_TRUE(ColourNear(At(picture, 50, 16), {0, 0, 255}, 0)) << "the right half untouched";
  }
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0), D3D_OK);
}

// The default comparison is less or equal, and passing pixels write their depth. On the left the
// green quad at 0.75 fails against the stored 0.25; on the right red at 0.25 passes over 0.75.
// Drawing in one order only would also succeed with no depth test at all.
TEST_F(GlPictureTest, DepthTestKeepsTheNearerOfTwoQuadsWhateverTheOrder) {
  // Depth starts at 1.0, the far end, so the first quad on each side passes.
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 1), D3D_OK);
  ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
  // Left: near red first, far green second. Right: far green first, near red second.
  DrawRect(0, 0, 32, 32, 0xFFFF0000u, 0.25f);
  DrawRect(0, 0, 32, 32, 0xFF00FF00u, 0.75f);
  DrawRect(32, 0, 64, 32, 0xFF00FF00u, 0.75f);
  DrawRect(32, 0, 64, 32, 0xFFFF0000u, 0.25f);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  const std::vector<uint32_t> picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 10, 10), {255, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 50, 10), {255, 0, 0}));
}

TEST_F(GlPictureTest, RenderTargetsKeepTheirPictureThroughStretchesSamplingAndReadBacks) {
  IGfxTexture* target = nullptr;
  ASSERT_EQ(m_pDevice->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                     nullptr),
            D3D_OK);
  // Handed to the fixture before anything else can fail. The level fetched below is a reference of
  // its own and needs its own release.
  m_textures.push_back(target);
  IGfxSurface* level = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
  m_objects.push_back(level);
  // The target: red, with a green top-left quarter.
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, level), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
  DrawRect(0, 0, 16, 8, 0xFF00FF00u);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);

  // Stretched over the whole back buffer (twice its size).
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, m_pBackBuffer), D3D_OK);
  ASSERT_EQ(m_pDevice->StretchRect(level, nullptr, m_pBackBuffer, nullptr, D3DTEXF_POINT), D3D_OK);
  std::vector<uint32_t> picture = Picture();
  // The green quarter of 16x8 doubles to 32x16, so (31, 15) is its last pixel; the next to the
  // right and the next below must be red. A stretch that turned the rows over would put green in
  // the lower half.
  EXPECT_TRUE(ColourNear(At(picture, 31, 15), {0, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 32, 15), {255, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 31, 16), {255, 0, 0}));

  // Sampled as a texture: its top row is v = 0.
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  ShowTexture(target);
  DrawRect(0, 0, 64, 32, 0xFFFFFFFFu);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 5, 5), {0, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 50, 25), {255, 0, 0}));

  // Read back into system memory.
  IGfxSurface* copy = nullptr;
  // GetRenderTargetData needs a system memory surface of the same size and format as the target.
  ASSERT_EQ(m_pDevice->CreateOffscreenPlainSurface(32, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
  m_objects.push_back(copy);
  ASSERT_EQ(m_pDevice->GetRenderTargetData(level, copy), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t topLeft = 0, bottomRight = 0;
  // Row 2, column 5 lies in the green quarter, and row 12, column 25 outside it. Rows are stepped
  // by the pitch, which may be more than 32 * 4 bytes.
  std::memcpy(&topLeft, static_cast<uint8_t*>(locked.pBits) + 2 * locked.Pitch + 5 * 4, 4);
  std::memcpy(&bottomRight, static_cast<uint8_t*>(locked.pBits) + 12 * locked.Pitch + 25 * 4, 4);
  ASSERT_EQ(copy->UnlockRect(), D3D_OK);
  EXPECT_EQ(topLeft, 0xFF00FF00u);
  EXPECT_EQ(bottomRight, 0xFFFF0000u);
}

// Two kinds of target whose pixels need an extra step to get at: one is read and written by the
// CPU through a lock, the other has four samples a pixel to be merged. Both are drawn the same way
// and then stretched to the back buffer.
TEST_F(GlPictureTest, LockableAndMultisampledTargetsGiveTheirPicture) {
  IGfxSurface* lockable = nullptr;
  ASSERT_EQ(m_pDevice->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, true, &lockable, nullptr),
            D3D_OK);
  m_objects.push_back(lockable);
  IGfxSurface* multisampled = nullptr;
  ASSERT_EQ(m_pDevice->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, false, &multisampled,
                                          nullptr),
            D3D_OK);
  m_objects.push_back(multisampled);
  for (IGfxSurface* target : {lockable, multisampled}) {
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, target), D3D_OK);
    // In Direct3D 9 the depth surface must have the same multisampling as the target, which the
    // automatic one does not for the second target. With none bound there is no depth test, so its
    // state is not touched here.
    ASSERT_EQ(m_pDevice->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    DrawRect(4, 4, 12, 12, 0x40FFFF00u);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  }
  // The lock sees what was drawn; X8R8G8B8 keeps its alpha opaque.
  D3DLOCKED_RECT locked{};
  // No read-only flag, because the lock is also written through below.
  ASSERT_EQ(lockable->LockRect(&locked, nullptr, 0), D3D_OK);
  uint32_t inside = 0, outside = 0;
  // Pixel (8, 8) lies in the quad over 4 to 11, pixel (1, 1) outside it. Both are copied out while
  // the lock is held and compared after it.
  std::memcpy(&inside, static_cast<uint8_t*>(locked.pBits) + 8 * locked.Pitch + 8 * 4, 4);
  std::memcpy(&outside, static_cast<uint8_t*>(locked.pBits) + 1 * locked.Pitch + 1 * 4, 4);
  // What the lock leaves behind is drawn from again.
  const uint32_t magenta = 0xFFFF00FFu;
  std::memcpy(static_cast<uint8_t*>(locked.pBits) + 1 * locked.Pitch + 1 * 4, &magenta, 4);
  ASSERT_EQ(lockable->UnlockRect(), D3D_OK);
  EXPECT_EQ(inside, 0xFFFFFF00u);
  EXPECT_EQ(outside, 0xFF0000FFu);

  ASSERT_EQ(m_pDevice->SetRenderTarget(0, m_pBackBuffer), D3D_OK);
  // The left rectangle is the size of the source, the right one twice as large, so the two
  // stretches cover plain copying and scaling.
  const RECT left = {0, 0, 16, 16}, right = {32, 0, 64, 32};
  ASSERT_EQ(m_pDevice->StretchRect(lockable, nullptr, m_pBackBuffer, &left, D3DTEXF_NONE), D3D_OK);
  // A multisampled source is resolved, also when it is scaled.
  ASSERT_EQ(m_pDevice->StretchRect(multisampled, nullptr, m_pBackBuffer, &right, D3DTEXF_NONE), D3D_OK);
  const std::vector<uint32_t> picture = Picture();
  // Magenta was written only through the lock, so it shows that the change was carried to the
  // picture, while (8, 8) shows that the drawn pixels survived the lock. On the right, pixel (48,
  // 16) comes from (8, 8) of the source and (33, 1) from its corner.
  EXPECT_TRUE(ColourNear(At(picture, 1, 1), {255, 0, 255}));
  EXPECT_TRUE(ColourNear(At(picture, 8, 8), {255, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 48, 16), {255, 255, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 33, 1), {0, 0, 255}));
}

TEST_F(GlPictureTest, CubeVolumeAndDepthTexturesReadAsDirect3DReadsThem) {
  // Cube faces of one colour each; a volume of two slices.
  IGfxCubeTexture* cube = nullptr;
  ASSERT_EQ(m_pDevice->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  m_objects.push_back(cube);
  // In face order: +x, -x, +y, -y, +z, -z. The -y case below therefore expects the fourth colour,
  // yellow, and -z the sixth, magenta.
  const uint32_t faceColours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  for (uint32_t face = 0; face < 6; ++face) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(cube->LockRect(face, 0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, &faceColours[face], 4);
    ASSERT_EQ(cube->UnlockRect(face, 0), D3D_OK);
  }
  IGfxVolumeTexture* volume = nullptr;
  ASSERT_EQ(m_pDevice->CreateVolumeTexture(1, 1, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
  m_objects.push_back(volume);
  D3DLOCKED_BOX box{};
  ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
  const uint32_t slices[2] = {0xFF204060u, 0xFF806040u};
  std::memcpy(box.pBits, &slices[0], 4);
  // The second slice starts SlicePitch bytes after the first; the pitch need not be the 4 bytes of
  // its single texel.
  std::memcpy(static_cast<uint8_t*>(box.pBits) + box.SlicePitch, &slices[1], 4);
  ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
  // A depth texture cleared to 0.5, read with the hardware compare.
  IGfxTexture* depth = nullptr;
  ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, &depth, nullptr),
            D3D_OK);
  m_textures.push_back(depth);
  IGfxSurface* depthLevel = nullptr;
  ASSERT_EQ(depth->GetSurfaceLevel(0, &depthLevel), D3D_OK);
  m_objects.push_back(depthLevel);
  IGfxSurface* small = nullptr;
  // A depth surface must be at least as large as the target it is bound with. The 4x4 depth
  // texture cannot go with the back buffer, so a target of its own size is bound while it is
  // cleared.
  ASSERT_EQ(m_pDevice->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, false, &small, nullptr), D3D_OK);
  m_objects.push_back(small);
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, small), D3D_OK);
  ASSERT_EQ(m_pDevice->SetDepthStencilSurface(depthLevel), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderTarget(0, m_pBackBuffer), D3D_OK);
  // Unbinds the depth texture before it is sampled, and leaves the draws below without a depth
  // test.
  ASSERT_EQ(m_pDevice->SetDepthStencilSurface(nullptr), D3D_OK);

  // Each vertex gets the coordinate from c0, so the whole band reads a single point of the texture
  // and any covered pixel can be checked.
  IGfxVertexShader* vs = VertexProgram(
      "vs_2_0\n"
      "dcl_position v0\n"
      "mov oPos, v0\n"
      "mov oT0, c0\n",
      {FloatVector("coordinate", 0)});
  IGfxPixelShader* cubeRead = PixelProgram(
      "ps_2_0\n"
      "dcl t0\n"
      "dcl_cube s0\n"
      "texld r0, t0, s0\n"
      "mov oC0, r0\n");
  IGfxPixelShader* volumeRead = PixelProgram(
      "ps_2_0\n"
      "dcl t0\n"
      "dcl_volume s0\n"
      "texld r0, t0, s0\n"
      "mov oC0, r0\n");
  // texldp divides the coordinate by its fourth component first. The last case passes 1.0, 1.0,
  // 1.2 and 2, which is the texel at 0.5, 0.5 compared with depth 0.6. That is farther than the
  // stored 0.5 and gives 0; the case with 0.4 gives 1.
  IGfxPixelShader* shadowRead = PixelProgram(
      "ps_2_0\n"
      "dcl t0\n"
      "dcl_2d s0\n"
      "texldp r0, t0, s0\n"
      "mov oC0, r0\n");
  ASSERT_NE(vs, nullptr);
  IGfxVertexDeclaration* decl = Declaration({kClipPosition, kClipSelect});
  struct SCase {
    const char* what;
    IGfxPixelShader* program;
    IGfxBaseTexture* texture;
    float coordinate[4];
    SRgba expected;
  };
  // The cube face is chosen by the coordinate with the largest magnitude, and the small other two
  // keep the read off the edges. Two slices have their centres at 0.25 and 0.75, where filtering
  // does not mix them.
  const SCase cases[] = {
      {"cube +x", cubeRead, cube, {1, 0.1f, 0.1f, 0}, {255, 0, 0}},
      {"cube -y", cubeRead, cube, {0.1f, -1, 0.2f, 0}, {255, 255, 0}},
      {"cube -z", cubeRead, cube, {0.2f, 0.1f, -1, 0}, {255, 0, 255}},
      {"volume slice 0", volumeRead, volume, {0.5f, 0.5f, 0.25f, 0}, {0x20, 0x40, 0x60}},
      {"volume slice 1", volumeRead, volume, {0.5f, 0.5f, 0.75f, 0}, {0x80, 0x60, 0x40}},
      {"depth nearer than stored passes", shadowRead, depth, {0.5f, 0.5f, 0.4f, 1}, {255, 255, 255}},
      {"depth farther than stored fails", shadowRead, depth, {1.0f, 1.0f, 1.2f, 2}, {0, 0, 0}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.program, nullptr);
    // The grey differs from each expected colour, so a draw that does nothing fails in all cases.
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(0, c.coordinate, 1), D3D_OK);
    ASSERT_EQ(m_pDevice->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(m_pDevice->SetPixelShader(c.program), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTexture(0, c.texture), D3D_OK);
    std::vector<SClipVertex> vertices;
    Band(-1.0f, 1.0f, 0.5f, 0, &vertices);
    ASSERT_EQ(m_pDevice->SetVertexDeclaration(decl), D3D_OK);
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices.data(), sizeof(SClipVertex)), D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    // The argument Picture() is evaluated before At() runs, so the width At() uses is the one just
    // read.
    EXPECT_TRUE(ColourNear(At(Picture(), 30, 15), c.expected));
  }
}

TEST_F(GlPictureTest, ScreenshotsShowWhatOpenGLDrew) {
  CTempFolder folder;
  // Screenshots start after the device is set up, so the Present below is frame 1 and gives the
  // file its number.
  GfxSetScreenshots(folder.Path(), 1);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  DrawRect(0, 0, 8, 8, 0xFFFFFFFFu);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  GfxSetScreenshots("", 1);
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(ReadPngFile(folder / "frame_000001.png", &width, &height, &argb));
  ASSERT_EQ(width, 64u);
  ASSERT_EQ(height, 32u);
  // The index is y * 64 + x: (3, 3) in the quad, then (40, 20) in the cleared part.
  EXPECT_TRUE(ColourNear(argb[3 * 64 + 3], {255, 255, 255}, 0)) << "the quad only OpenGL drew";
  EXPECT_TRUE(ColourNear(argb[20 * 64 + 40], {0x20, 0x40, 0x80}, 0));
}

// Held, the picture skips what the device does (the headless device still does it);
// let go, the next draw brings the resources changed meanwhile up to date.
TEST_F(GlPictureTest, AHeldPictureLeavesTheFramesToTheHeadlessDeviceAndCatchesUpAfter) {
  // The hold is not tied to this test. A failed assert returns at once, and this destructor then
  // still lets the picture go for the tests that follow.
  struct SRelease {
    ~SRelease() { GfxHoldPicture(false); }
  } release;
  IGfxTexture* texture = Texture(D3DFMT_A8R8G8B8, 1, 1, Bytes<uint32_t>({0xFF0000FFu}));
  ASSERT_NE(texture, nullptr);
  auto drawTexture = [&] {
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
    ShowTexture(texture);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFFu);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  };
  // Before the hold the picture gets a blue quad on a dark blue ground; this is what must still be
  // there after the held calls.
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080u, 1.0f, 0), D3D_OK);
  drawTexture();

  GfxHoldPicture(true);
  EXPECT_TRUE(GfxIsPictureHeld());
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0), D3D_OK);
  D3DLOCKED_RECT locked{};
  // While the picture is held, the texture changes from blue to red. OpenGL has already used it
  // with the old content, so the later draw shows whether the change was noticed.
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  *static_cast<uint32_t*>(locked.pBits) = 0xFFFF0000u;
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  DrawRect(40, 0, 48, 8, 0xFFFFFFFFu);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Reading does not end the hold: the picture is still the one from before it, although a clear,
  // a draw and a Present have gone by.
  std::vector<uint32_t> picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 3, 3), {0, 0, 255})) << "drawn before the hold";
  EXPECT_TRUE(ColourNear(At(picture, 20, 20), {0x20, 0x40, 0x80})) << "the held clear is not drawn";
  EXPECT_TRUE(ColourNear(At(picture, 43, 3), {0x20, 0x40, 0x80})) << "the held draw is not drawn";
  EXPECT_EQ(PixelAt(m_pBackBuffer, 20, 20), 0xFF808080u) << "the headless device cleared";

  GfxHoldPicture(false);
  // The held clear and draw are not made up for, so the test clears again. Only the content of
  // resources catches up: the texture comes out red with no further lock.
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  drawTexture();
  picture = Picture();
  EXPECT_TRUE(ColourNear(At(picture, 3, 3), {255, 0, 0})) << "the texture as the held frame left it";
  EXPECT_TRUE(ColourNear(At(picture, 20, 20), {0, 0, 0}));
}

TEST_F(GlPictureTest, AResetForAnotherModeKeepsThePictureGoing) {
  // Direct3D 9 refuses Reset while a back buffer is still referenced. The pointer is set to null
  // so that TearDown does not release it again should an assert below end the test.
  m_pBackBuffer->Release();
  m_pBackBuffer = nullptr;
  // The new mode leaves out the depth settings that SetUp adds. m_pDecl stays in use, as vertex
  // declarations outlive a Reset.
  D3DPRESENT_PARAMETERS params = WindowedParams(40, 20);
  ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
  ASSERT_EQ(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_pBackBuffer), D3D_OK);
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
  // The quad fills the bottom right corner of the new size. Rows turned over with the old height
  // of 32 instead of 20 would be 12 off, and the pixel (35, 15) would miss.
  DrawRect(30, 10, 40, 20, 0xFFFF0000u);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  std::vector<uint32_t> argb;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(GfxReadSurface(m_pBackBuffer, &argb, &width, &height));
  ASSERT_EQ(width, 40u);
  EXPECT_TRUE(ColourNear(argb[5 * 40 + 5], {0, 255, 0}));
  EXPECT_TRUE(ColourNear(argb[15 * 40 + 35], {255, 0, 0}));
}

// A stand-alone surface let go is forgotten by the picture: a new surface the allocator
// puts at the same address (as it does at once for an object of the same size) is not
// taken for the old one. Here a depth surface is used and let go several times, each
// followed by a render target of another size that is drawn to and read back.
TEST_F(GlPictureTest, ASurfaceLetGoIsForgottenSoANewOneAtItsAddressDrawsItsOwnPicture) {
  // Kept to be bound again after each round's own depth surface; the reference taken here goes to
  // the fixture.
  IGfxSurface* autoDepth = nullptr;
  ASSERT_EQ(m_pDevice->GetDepthStencilSurface(&autoDepth), D3D_OK);
  m_objects.push_back(autoDepth);
  // Several rounds give the allocator several chances to hand an address out again. The surfaces
  // are deliberately not put in m_objects, which would keep them alive to the end and their
  // addresses taken.
  for (int round = 0; round < 4; ++round) {
    IGfxSurface* depth = nullptr;
    ASSERT_EQ(m_pDevice->CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &depth, nullptr),
              D3D_OK);
    // The surface is bound, cleared and drawn with, so that the picture has had to make something
    // for it that could be left over.
    ASSERT_EQ(m_pDevice->SetDepthStencilSurface(depth), D3D_OK);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
    DrawRect(0, 0, 8, 8, 0xFF0000FFu);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    // While bound, the surface is also held by the device. Binding the other one first makes the
    // Release below the one that ends it.
    ASSERT_EQ(m_pDevice->SetDepthStencilSurface(autoDepth), D3D_OK);
    depth->Release();

    IGfxSurface* target = nullptr;
    ASSERT_EQ(m_pDevice->CreateRenderTarget(16, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    // The automatic depth surface is bound and was not cleared in this round, but z = 0 passes the
    // default less-or-equal test against any stored depth.
    DrawRect(8, 0, 16, 8, 0xFFFF0000u);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    const std::vector<uint32_t> picture = Picture(target);
    // At() computes with this width. It also tells the new surface, 16 wide, from the one let go,
    // which was 64.
    ASSERT_EQ(m_dwWidth, 16u) << "round " << round;
    EXPECT_TRUE(ColourNear(At(picture, 2, 2), {0, 255, 0})) << "round " << round;
    EXPECT_TRUE(ColourNear(At(picture, 12, 4), {255, 0, 0})) << "round " << round << ": the quad was drawn";
    // Takes the target off the device before its release, and gives the next round the back buffer
    // to start on.
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, m_pBackBuffer), D3D_OK);
    target->Release();
  }
}

// A program let go takes its translation with it: the next program, which the allocator
// may put at the same address, draws with its own code.
TEST_F(GlPictureTest, AProgramLetGoIsForgottenSoTheNextOneDrawsWithItsOwnCode) {
  // The programs alternate between red and green, so a translation kept from the round before
  // would show the wrong colour.
  const char* const apszColour[2] = {"def c0, 1, 0, 0, 1\n", "def c0, 0, 1, 0, 1\n"};
  const SRgba aExpected[2] = {{255, 0, 0}, {0, 255, 0}};
  for (int round = 0; round < 4; ++round) {
    // PixelProgram is not used here: it keeps its program until TearDown, and then no address
    // could come free between the rounds.
    const std::vector<uint8_t> code = AssembleProgram(std::string("ps_2_0\n") + apszColour[round % 2] + "mov oC0, c0\n", {});
    IGfxPixelShader* shader = nullptr;
    ASSERT_EQ(m_pDevice->CreatePixelShader(reinterpret_cast<const uint32_t*>(code.data()), code.size(), &shader), D3D_OK);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->SetPixelShader(shader), D3D_OK);
    DrawRect(0, 0, 16, 16, 0xFFFFFFFFu);
    // Unbinding gives back the device's reference, so that the Release at the end of the round
    // lets the program go.
    ASSERT_EQ(m_pDevice->SetPixelShader(nullptr), D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    const std::vector<uint32_t> picture = Picture();
    EXPECT_TRUE(ColourNear(At(picture, 8, 8), aExpected[round % 2])) << "round " << round;
    shader->Release();
  }
}

TEST_F(GlPictureTest, ThroughTheWorldTransformAViewportOffsetKeepsPixelsInPlace) {
  // What the 2D batch does in a viewport that does not start at the corner: pixel
  // positions through a world transform into the viewport's clip space.
  const D3DVIEWPORT9 viewport = {16, 8, 32, 16, 0, 1};
  ASSERT_EQ(m_pDevice->SetViewport(&viewport), D3D_OK);
  // Matrices are used with row vectors, so the translation stands in the last row. Viewport pixel
  // x becomes x * 2 / 32 - 1 and y becomes 1 - y * 2 / 16: pixel 4 gives -0.75, which is 4 pixels
  // into the viewport and column 20 of the target. View and projection stay at their default, the
  // identity.
  D3DMATRIX world{};
  world.m[0][0] = 2.0f / 32;
  world.m[1][1] = -2.0f / 16;
  world.m[2][2] = 1.0f;
  world.m[3][0] = -1.0f;
  world.m[3][1] = 1.0f;
  world.m[3][3] = 1.0f;
  ASSERT_EQ(m_pDevice->SetTransform(D3DTS_WORLD, &world), D3D_OK);
  // The vertices have no normals; with the default lighting on, their colour would not reach the
  // target as given.
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
  struct SVertex {
    float x, y, z;
    uint32_t color;
  };
  // Viewport pixels [4, 12) x [2, 6), corners half a pixel up-left.
  const SVertex quad[4] = {{3.5f, 1.5f, 0, 0xFF0000FFu}, {11.5f, 1.5f, 0, 0xFF0000FFu},
                           {3.5f, 5.5f, 0, 0xFF0000FFu}, {11.5f, 5.5f, 0, 0xFF0000FFu}};
  IGfxVertexDeclaration* decl =
      Declaration({{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                   {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0}});
  // A clear without rectangles keeps to the viewport, columns 16 to 47 and rows 8 to 23. The
  // pixels checked below all lie in there.
  ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
  ASSERT_EQ(m_pDevice->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  ASSERT_EQ(m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), D3D_OK);
  ASSERT_EQ(m_pDevice->SetVertexDeclaration(decl), D3D_OK);
  ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SVertex)), D3D_OK);
  ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
  const std::vector<uint32_t> picture = Picture();
  // Viewport pixels 4 to 11 and 2 to 5 plus the offset (16, 8) are columns 20 to 27 and rows 10 to
  // 13. The two corners must be blue and the four pixels just past the edges black.
  EXPECT_TRUE(ColourNear(At(picture, 20, 10), {0, 0, 255}));
  EXPECT_TRUE(ColourNear(At(picture, 27, 13), {0, 0, 255}));
  EXPECT_TRUE(ColourNear(At(picture, 19, 10), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 28, 13), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 20, 9), {0, 0, 0}));
  EXPECT_TRUE(ColourNear(At(picture, 20, 14), {0, 0, 0}));
}

}  // namespace

// The same calls on a headless device and on one with the OpenGL picture leave the same
// log and the same headless pixels: the picture follows, it changes no rule.
TEST(GlPictureFollowTest, TheHeadlessDeviceBehavesTheSameWithAPictureFollowing) {
  TV_REQUIRE_OFFSCREEN_GL();
  // Runs one fixed series of calls on a new device and returns its log and one headless pixel.
  // Settings are reset before and after, so the second run starts from the same state as the
  // first.
  auto run = [](EGfxPicture picture, std::vector<GfxLogRecord>* pLog, uint32_t* pPixel) {
    GfxResetHostConfig();
    GfxSetPicture(picture);
    IGfxObject* object = GfxCreateObject(D3D_SDK_VERSION);
    ASSERT_NE(object, nullptr);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 16;
    params.BackBufferHeight = 8;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
    params.Windowed = 1;
    IGfxDevice* device = nullptr;
    ASSERT_EQ(object->CreateDevice(0, D3DDEVTYPE_HAL, params.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                   &params, &device),
              D3D_OK);
    EXPECT_EQ(GfxHasGlPicture(device), picture != EGfxPicture::Headless);
    // Emptied after the creation, so the comparison covers only the calls made from here on.
    GfxGetLog(device).Clear();
    IGfxVertexDeclaration* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(kPreTransformed, &decl), D3D_OK);
    const SPreVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {4, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                {0, 4, 0, 1, 0xFFFFFFFFu, 0, 0}, {4, 4, 0, 1, 0xFFFFFFFFu, 0, 0}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233u, 1.0f, 0);
    // Results are not checked in this series. Refused calls belong to it on purpose: both runs
    // must refuse them and log them alike.
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SPreVertex));  // outside a scene: refused
    device->BeginScene();
    device->SetVertexDeclaration(decl);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SPreVertex));
    device->SetRenderState(D3DRS_LAST + 1, 0);  // no such state: refused
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    *pLog = GfxGetLog(device).Records();
    IGfxSurface* backBuffer = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    // Pixel (1, 1) lies inside the quad, so it would differ between the runs if the picture wrote
    // into the headless image.
    EXPECT_TRUE(GfxReadPixel(backBuffer, 1, 1, pPixel));
    backBuffer->Release();
    decl->Release();
    // A count of 0 shows that the picture kept no reference to the device. Back buffer and
    // declaration have to be released before it.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(object->Release(), 0u);
    GfxClearPicture();
    GfxResetHostConfig();
  };
  std::vector<GfxLogRecord> headless, gl;
  // The start values differ on purpose. If the runs ended early and wrote neither pixel, the
  // comparison at the end would still fail.
  uint32_t headlessPixel = 0, glPixel = 1;
  run(EGfxPicture::Headless, &headless, &headlessPixel);
  run(EGfxPicture::OffscreenGl, &gl, &glPixel);
  // Checked with an assert, as the loop uses one index for both logs.
  ASSERT_EQ(headless.size(), gl.size());
  for (size_t i = 0; i < headless.size(); ++i) {
    // Records name the objects of their own run; the rest must match.
    GfxLogRecord a = headless[i], b = gl[i];
    // Two runs create their objects at different addresses, so these pointers are blanked in
    // copies of the records; the message below still prints the originals.
    a.p[0] = a.p[1] = b.p[0] = b.p[1] = nullptr;
    EXPECT_EQ(a, b) << i << ": " << headless[i].ToString() << " / " << gl[i].ToString();
  }
  EXPECT_EQ(headlessPixel, glPixel) << "the headless image keeps only the clear";
  EXPECT_EQ(GfxLiveObjectCount(), 0u);
}

}  // namespace plat_test
