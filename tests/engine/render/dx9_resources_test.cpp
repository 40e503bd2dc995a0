// Device resources: the format table, textures, texture sets, surfaces, streams,
// declarations shared by their element bytes, and programs with constant tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "tests/engine/render/test_device_fixture.h"

namespace zeb2 {
namespace {

// Checks the format table and then the resources the device hands out, by creating each one,
// looking at both the wrapper and the Direct3D object beneath it, and releasing it. The format
// test needs no device; the others run on the shared device fixture, whose call log and host
// configuration let them see lock flags, widen the pitch or make a creation fail. A refused
// creation returns null, and counts of live objects show whether a failed or finished resource
// left something behind. Tests that change the host configuration do so before the call it is
// meant to affect.
TEST(DX9Formats, CodesMapToDeviceFormatsAndSizes) {
  struct Case {
    uint32_t code;
    plat::D3DFORMAT format;
    uint32_t bits;
  };
  // Sizes are bits per pixel, also for block formats: a DXT1 block is 8 bytes for 16 pixels, so 4
  // bits, and a DXT5 block 16 bytes, so 8. Codes without a device format give UNKNOWN and 0,
  // whether they are gaps such as 9 or far outside the range as in the last entry.
  const Case cases[] = {
      {0, plat::D3DFMT_A8B8G8R8, 32},   {1, plat::D3DFMT_A8R8G8B8, 32},       {3, plat::D3DFMT_A16B16G16R16F, 64},
      {4, plat::D3DFMT_A32B32G32R32F, 128}, {5, plat::D3DFMT_D24S8, 32},     {6, plat::D3DFMT_DXT1, 4},
      {8, plat::D3DFMT_DXT5, 8},        {15, plat::D3DFMT_A8, 8},             {20, plat::D3DFMT_D16, 16},
      {27, plat::D3DFMT_A4R4G4B4, 16},  {31, plat::D3DFMT_D24FS8, 32},        {33, plat::D3DFMT_X8R8G8B8, 32},
      {35, plat::D3DFMT_G16R16, 32},    {9, plat::D3DFMT_UNKNOWN, 0},         {19, plat::D3DFMT_UNKNOWN, 0},
      {36, plat::D3DFMT_UNKNOWN, 0},    {37, plat::D3DFMT_UNKNOWN, 0},        {0xFFFFFFFFu, plat::D3DFMT_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DX9GetD3DFormat(c.code), c.format) << "code " << c.code;
    EXPECT_EQ(DX9GetFormatBits(c.code), c.bits) << "code " << c.code;
  }
  // Code 19 counts as a depth format although it has no device format, so this answer alone does
  // not mean that a surface can be created.
  EXPECT_TRUE(DX9IsDepthFormat(5) && DX9IsDepthFormat(20) && DX9IsDepthFormat(31) && DX9IsDepthFormat(19));
  EXPECT_FALSE(DX9IsDepthFormat(1));
  EXPECT_TRUE(DX9IsBlockFormat(6) && DX9IsBlockFormat(18));
  EXPECT_FALSE(DX9IsBlockFormat(5));
  plat::D3DFORMAT indexFormat = 0;
  uint32_t uIndexSize = 0;
  // Index formats have their own codes: 0 is refused, and 2 means 32-bit indices of 4 bytes.
  EXPECT_FALSE(DX9GetIndexFormat(0, &indexFormat, &uIndexSize));
  EXPECT_TRUE(DX9GetIndexFormat(2, &indexFormat, &uIndexSize));
  EXPECT_EQ(indexFormat, plat::D3DFMT_INDEX32);
  EXPECT_EQ(uIndexSize, 4u);
}

using DeviceResourcesTest = DeviceTest;

TEST_F(DeviceResourcesTest, TexturesTakeTheDefaultSamplerSettingsAndRefuseFormatsWithoutADeviceFormat) {
  // Codes 9 and 19 have no device format in the table above, so no texture can be made from them.
  EXPECT_EQ(m_pDevice->CreateTexture(16, 16, 1, 9), nullptr);
  EXPECT_EQ(m_pDevice->CreateTexture(16, 16, 1, 19), nullptr);

  // A level count of 0 asks for the full chain: 16x8, 8x4, 4x2, 2x1 and 1x1, which gives the 5
  // levels checked below.
  CDX9Texture* pMipped = m_pDevice->CreateTexture(16, 8, 0, kDX9FormatDXT1);
  CDX9Texture* pSingle = m_pDevice->CreateTexture(16, 8, 1, kDX9FormatA8R8G8B8);
  ASSERT_NE(pMipped, nullptr);
  ASSERT_NE(pSingle, nullptr);
  // Refers to the entry inside the texture, so it may not be used once pMipped is released.
  const S_DX9_GD_TEX_CTX& mipped = *pMipped->GetEntry();
  EXPECT_EQ(mipped.Sampler.wAddress, 0x011) << "clamp, clamp";
  // Each hex digit is one filter and the top one is for mips; the single-level texture below
  // differs in that digit only.
  EXPECT_EQ(mipped.Sampler.wFilter, 0x211) << "linear, linear, linear mips";
  EXPECT_EQ(mipped.GetLevelCount(), 5u);
  EXPECT_EQ(mipped.GetFormatCode(), kDX9FormatDXT1);
  EXPECT_EQ(mipped.GetKind(), kDX9TexKind2D);
  EXPECT_EQ(mipped.wWidth, 16);
  EXPECT_EQ(mipped.wHeight, 8);
  EXPECT_EQ(mipped.wDepth, 1);
  EXPECT_EQ(pSingle->GetEntry()->Sampler.wFilter, 0x011) << "no mip filter with one level";
  EXPECT_FALSE(pSingle->IsRenderTarget());
  pMipped->Release();
  pSingle->Release();
}

TEST_F(DeviceResourcesTest, TextureLocksUseTheFlagsOfTheModeAndHandOutThePitch) {
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  config.dwPitchPadding = 24;
  plat::GfxSetHostConfig(config);
  CDX9Texture* pTexture = m_pDevice->CreateTexture(8, 8, 1, kDX9FormatA8R8G8B8);
  ASSERT_NE(pTexture, nullptr);
  // Indexed by lock mode: mode 0 locks read-only, modes 1 and 2 pass no flags.
  const uint32_t kModeFlags[3] = {plat::D3DLOCK_READONLY, 0, 0};
  for (uint32_t uMode = 0; uMode < 3; ++uMode) {
    Log().Clear();
    void* pBits = nullptr;
    // The result is the pitch and not the row size: 8 pixels of 4 bytes plus 24 bytes of padding
    // make 56. Callers have to step rows by it.
    EXPECT_EQ(pTexture->LockRect(&pBits, 0, uMode), 8 * 4 + 24) << "mode " << uMode;
    EXPECT_NE(pBits, nullptr);
    // Unlocked in each round, since a level that is still locked cannot be locked again.
    pTexture->UnlockRect(0);
    ASSERT_EQ(Calls(plat::GfxCall::Lock).size(), 1u);
    EXPECT_EQ(Calls(plat::GfxCall::Lock)[0].a[2], kModeFlags[uMode]) << "mode " << uMode;
  }
  // Starts as a non-null value, so that the null checked afterwards must have been written by the
  // failed lock.
  void* pBits = reinterpret_cast<void*>(1);
  // The texture has one level, so level 3 does not exist. A pitch of 0 reports the failure, and
  // there is nothing to unlock.
  EXPECT_EQ(pTexture->LockRect(&pBits, 3, 2), 0) << "no such level";
  EXPECT_EQ(pBits, nullptr);
  pTexture->Release();
}

TEST_F(DeviceResourcesTest, RenderTargetTexturesCarryOneSurfacePerLevelAndDepthFormatsBecomeDepthStencil) {
  CDX9Texture* pColor = m_pDevice->CreateRenderTargetTexture(64, 32, 3, kDX9FormatA8R8G8B8, 0);
  ASSERT_NE(pColor, nullptr);
  EXPECT_TRUE(pColor->IsRenderTarget());
  ASSERT_EQ(pColor->GetSurfaceCount(), 3u);
  // Each level halves both sides: 64x32, 32x16, 16x8. Three levels were asked for, so surface 3
  // below is null.
  EXPECT_EQ(pColor->GetSurface(2)->GetWidth(), 16u);
  EXPECT_EQ(pColor->GetSurface(2)->GetHeight(), 8u);
  EXPECT_TRUE(pColor->GetSurface(0)->IsTextureLevel());
  EXPECT_EQ(pColor->GetSurface(3), nullptr);

  CDX9Texture* pDepth = m_pDevice->CreateRenderTargetTexture(64, 64, 1, kDX9FormatD24S8, 0);
  ASSERT_NE(pDepth, nullptr);
  plat::D3DSURFACE_DESC desc{};
  ASSERT_EQ(static_cast<plat::IGfxTexture*>(pDepth->GetD3DTexture())->GetLevelDesc(0, &desc), plat::D3D_OK);
  // The depth format turns the request into depth-stencil usage. Direct3D allows such textures in
  // the default pool only, which the next check covers.
  EXPECT_EQ(desc.Usage & plat::D3DUSAGE_DEPTHSTENCIL, plat::D3DUSAGE_DEPTHSTENCIL);
  EXPECT_EQ(desc.Pool, plat::D3DPOOL_DEFAULT);

  // Direct3D 9 textures cannot be multisampled, so a multisample value other than 0 is refused
  // here, though a plain surface accepts 1.
  EXPECT_EQ(m_pDevice->CreateRenderTargetTexture(64, 64, 1, kDX9FormatA8R8G8B8, 1), nullptr) << "multisampled";
  EXPECT_EQ(m_pDevice->CreateCubeRenderTargetTexture(16, 1, kDX9FormatA8R8G8B8, 1), nullptr);
  EXPECT_EQ(m_pDevice->CreateCubeRenderTargetTexture(16, 1, 12, 0), nullptr);

  // A level surface released by its last user stays with the texture.
  CDX9Surface* pLevel = pColor->GetSurface(0);
  // The release reports 0, yet the count then reads 1 and the device surface is still there: the
  // texture keeps its level surfaces for as long as it lives. pLevel is therefore not used after
  // pColor is released.
  EXPECT_EQ(pLevel->Release(), 0);
  EXPECT_EQ(pLevel->GetRefCount(), 1);
  EXPECT_NE(pLevel->GetD3DSurface(), nullptr);
  pColor->Release();
  pDepth->Release();
}

TEST_F(DeviceResourcesTest, CreateSurfaceWrapsTheSurfaceAndConsumesItOnEveryFailure) {
  plat::IGfxSurface* pD3D = m_pDevice->CreateD3DSurface(40, 30, kDX9FormatA8R8G8B8, 0);
  ASSERT_NE(pD3D, nullptr);
  CDX9Surface* pSurface = m_pDevice->CreateSurface(kDX9FormatA8R8G8B8, 0, pD3D, true);
  ASSERT_NE(pSurface, nullptr);
  EXPECT_EQ(pSurface->GetWidth(), 40u);
  // Viewport and scissor rectangle start out covering the whole surface, so a new target can be
  // used without setting either.
  EXPECT_EQ(pSurface->m_nViewportWidth, 40);
  EXPECT_EQ(pSurface->m_nScissorHeight, 30);
  EXPECT_TRUE(pSurface->IsLinked());
  pSurface->Release();

  // Taken after the first surface is gone, so the count must come back to exactly this value.
  const uint32_t uSurfaces = plat::GfxLiveObjectCount(plat::GfxObjectKind::Surface);
  // Refused format: the surface handed over is released all the same.
  pD3D = m_pDevice->CreateD3DSurface(40, 30, kDX9FormatA8R8G8B8, 0);
  ASSERT_NE(pD3D, nullptr);
  EXPECT_EQ(m_pDevice->CreateSurface(kDX9FormatA8R8G8B8, 3, pD3D, false), nullptr);
  // The test never releases pD3D itself, so an unchanged count shows that the failing call did.
  // Releasing it here as well would be one release too many.
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Surface), uSurfaces);
  EXPECT_EQ(m_pDevice->CreateSurface(kDX9FormatA8R8G8B8, 0, nullptr, false), nullptr);
  EXPECT_EQ(m_pDevice->CreateD3DSurface(40, 30, 9, 0), nullptr);
  EXPECT_EQ(m_pDevice->CreateD3DSurface(40, 30, kDX9FormatA8R8G8B8, 5), nullptr);
}

TEST_F(DeviceResourcesTest, TextureSetsPointAtTheirEntriesAndUnbindTheirTexturesWhenDestroyed) {
  // Room for 4 entry pointers, 2 entries in use and 16 extra bytes behind the list.
  CDX9TexContext* pSet = m_pDevice->CreateTexContext(4, 2, 16);
  ASSERT_NE(pSet, nullptr);
  EXPECT_EQ(pSet->GetCapacity(), 4u);
  EXPECT_EQ(pSet->GetCount(), 2u);
  S_DX9_GD_TEX_CTX_LIST* pList = pSet->GetList();
  ASSERT_NE(pList, nullptr);
  EXPECT_EQ(pSet->GetEntry(0), &pList->m_pEntries[0]);
  EXPECT_EQ(pSet->GetEntry(1), &pList->m_pEntries[1]);
  // Index 2 is within the capacity but has no entry, and index 4 is past the capacity; both give
  // null.
  EXPECT_EQ(pSet->GetEntry(2), nullptr);
  EXPECT_EQ(pSet->GetEntry(4), nullptr);
  const std::vector<uint8_t> zeros(16, 0);
  EXPECT_EQ(std::memcmp(pList->GetExtra(), zeros.data(), 16), 0) << "the extra bytes start zeroed";
  // Overwrites all of the extra bytes, which must not touch the entries used further down.
  std::memset(pList->GetExtra(), 0xAB, 16);
  // Clears a pointer in use and points a spare one at an entry. The reset has to repair both: 0
  // goes back to its own entry and 3 to null.
  pSet->GetEntryPointers()[0] = nullptr;
  pSet->GetEntryPointers()[3] = &pList->m_pEntries[0];
  pSet->ResetEntryPointers();
  EXPECT_EQ(pSet->GetEntry(0), &pList->m_pEntries[0]);
  EXPECT_EQ(pSet->GetEntry(3), nullptr);

  // A set whose texture is bound on stage 3.
  plat::IGfxTexture* pTexture = nullptr;
  ASSERT_EQ(m_pDevice->CreateD3DTexture(8, 8, 1, kDX9FormatA8R8G8B8, &pTexture), plat::D3D_OK);
  // The raw texture is stored without a further reference, so the set now owns the one from
  // creation and releases it when destroyed.
  pList->m_pEntries[1].pTexture = pTexture;
  // The entry is filled by hand here, so its format, kind and level count must be set along with
  // the pointer.
  pList->m_pEntries[1].SetFormatKindLevels(kDX9FormatA8R8G8B8, kDX9TexKind2D, 1);
  m_pDevice->SetTexture(3, &pList->m_pEntries[1], true);
  plat::IGfxBaseTexture* pBound = nullptr;
  ASSERT_EQ(D3D()->GetTexture(3, &pBound), plat::D3D_OK);
  EXPECT_EQ(pBound, pTexture);
  // Direct3D's GetTexture adds a reference. If it were kept, the texture would outlive the set and
  // the live count below would not reach 0.
  if (pBound != nullptr) pBound->Release();

  // Ends the set together with pList and its entries. The device still had one of these on stage
  // 3, so the set has to unbind it on the way out.
  pSet->Release();
  ASSERT_EQ(D3D()->GetTexture(3, &pBound), plat::D3D_OK);
  EXPECT_EQ(pBound, nullptr) << "stage 3 lost its texture with the set";
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture), 0u);

  // With no entries and no extra bytes there is no list at all, so GetList must be checked for
  // null before use.
  CDX9TexContext* pEmpty = m_pDevice->CreateTexContext(2, 0, 0);
  ASSERT_NE(pEmpty, nullptr);
  EXPECT_EQ(pEmpty->GetList(), nullptr);
  EXPECT_EQ(pEmpty->GetEntry(0), nullptr);
  pEmpty->Release();
}

TEST_F(DeviceResourcesTest, StreamsCopyTheirInitialDataAndCountTheirIndices) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // A usage of 0 makes a static stream in the managed pool, while 1 below makes a dynamic,
  // write-only one in the default pool.
  CDX9VertexStream* pStatic = m_pDevice->CreateVertexStream(12, 0, bytes.data());
  ASSERT_NE(pStatic, nullptr);
  EXPECT_FALSE(pStatic->m_bDynamic);
  EXPECT_TRUE(pStatic->m_bGeometry);
  plat::D3DVERTEXBUFFER_DESC vbDesc{};
  ASSERT_EQ(pStatic->GetD3DBuffer()->GetDesc(&vbDesc), plat::D3D_OK);
  EXPECT_EQ(vbDesc.Pool, plat::D3DPOOL_MANAGED);
  // Offset 0 and size 0 lock the whole buffer in Direct3D.
  const auto* pRead = static_cast<const uint8_t*>(pStatic->Lock(0, 0, plat::D3DLOCK_READONLY));
  ASSERT_NE(pRead, nullptr);
  // The bytes are copied out while the lock is held; pRead is no longer valid after Unlock.
  EXPECT_EQ(std::vector<uint8_t>(pRead, pRead + 12), bytes);
  pStatic->Unlock();

  CDX9VertexStream* pDynamic = m_pDevice->CreateVertexStream(12, 1, bytes.data());
  ASSERT_NE(pDynamic, nullptr);
  ASSERT_EQ(pDynamic->GetD3DBuffer()->GetDesc(&vbDesc), plat::D3D_OK);
  EXPECT_EQ(vbDesc.Pool, plat::D3DPOOL_DEFAULT);
  EXPECT_EQ(vbDesc.Usage, plat::D3DUSAGE_DYNAMIC | plat::D3DUSAGE_WRITEONLY);
  // The last lock in the log is the one that copied the initial data into the dynamic buffer.
  // Discarding the old contents saves waiting for the device, and nothing in the buffer needs
  // keeping yet.
  EXPECT_EQ(Calls(plat::GfxCall::Lock).back().a[2], plat::D3DLOCK_DISCARD);

  CDX9IndexStream* pIndices = m_pDevice->CreateIndexStream(600, 1, 0, nullptr);
  ASSERT_NE(pIndices, nullptr);
  // The first argument is a size in bytes: 600 bytes of 2-byte indices make 300, and with 4-byte
  // indices below 150. Size code 0 is refused, so there is no division by an index size of 0.
  EXPECT_EQ(pIndices->m_dwIndexCount, 300u);
  EXPECT_EQ(pIndices->m_dwIndexSize, 2u);
  plat::D3DINDEXBUFFER_DESC ibDesc{};
  ASSERT_EQ(pIndices->GetD3DBuffer()->GetDesc(&ibDesc), plat::D3D_OK);
  EXPECT_EQ(ibDesc.Usage & plat::D3DUSAGE_POINTS, plat::D3DUSAGE_POINTS);
  EXPECT_EQ(m_pDevice->CreateIndexStream(600, 0, 0, nullptr), nullptr);
  CDX9IndexStream* pWide = m_pDevice->CreateIndexStream(600, 2, 1, nullptr);
  ASSERT_NE(pWide, nullptr);
  EXPECT_EQ(pWide->m_dwIndexCount, 150u);

  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  // Makes the next resource creation fail, so the stream must come back as null and not as a
  // wrapper without a buffer.
  config.dwCreateResourceFailures = 1;
  plat::GfxSetHostConfig(config);
  EXPECT_EQ(m_pDevice->CreateVertexStream(12, 0, bytes.data()), nullptr);
  pStatic->Release();
  pDynamic->Release();
  pIndices->Release();
  pWide->Release();
}

// A two-element declaration: position at offset 0 and a texture coordinate at uOffset.
std::vector<S_DX9_VERTEX_ELEMENT> Elements(uint16_t uOffset, int8_t cType = 1) {
  // The coordinate is read from stream 2, so the declaration uses two streams with a gap between
  // them. cType lets a test put in a type code that must be refused; the default 1 is a float2.
  return {S_DX9_VERTEX_ELEMENT{0, 0, 2, 0, plat::D3DDECLUSAGE_POSITION, 0},
          S_DX9_VERTEX_ELEMENT{2, uOffset, cType, 0, plat::D3DDECLUSAGE_TEXCOORD, 0}};
}

TEST_F(DeviceResourcesTest, DeclarationsAreSharedByTheirElementBytes) {
  const std::vector<S_DX9_VERTEX_ELEMENT> elements = Elements(124);
  CDX9VertexDeclaration* pFirst = m_pDevice->CreateVertexDeclaration(elements.data(), 2);
  ASSERT_NE(pFirst, nullptr);
  // The element vector is a temporary that is gone after this statement, so the device may not
  // keep a pointer to it.
  CDX9VertexDeclaration* pSecond = m_pDevice->CreateVertexDeclaration(Elements(124).data(), 2);
  EXPECT_EQ(pSecond, pFirst);
  // The shared declaration gains one reference per creation, and each caller releases its own.
  EXPECT_EQ(pFirst->GetRefCount(), 2);
  // The streams in use come first, here 0 and 2, and the unused places of the 16 are filled with
  // 255.
  const uint8_t kStreams[16] = {0, 2, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(std::memcmp(pFirst->GetStreams(), kStreams, 16), 0);

  // Offset 1,024 instead of 124 moves byte 10 down by 124 and byte 11 up by 4, whose
  // weights differ by a factor of 31: the same hash, another layout.
  CDX9VertexDeclaration* pCollision = m_pDevice->CreateVertexDeclaration(Elements(1024).data(), 2);
  ASSERT_NE(pCollision, nullptr);
  // In little-endian order 124 is the bytes 7C 00 and 1,024 is 00 04. As 124 = 4 * 31, the loss in
  // one byte and the gain in the other cancel out, so sharing must compare the elements and not
  // just the hash.
  EXPECT_EQ(pCollision->m_dwHash, pFirst->m_dwHash);
  EXPECT_NE(pCollision, pFirst) << "a colliding hash must not hand out the other declaration";
  plat::D3DVERTEXELEMENT9 got[4]{};
  // Room for the two elements and the end marker that Direct3D appends.
  uint32_t uCount = 4;
  ASSERT_EQ(pCollision->GetD3DDeclaration()->GetDeclaration(got, &uCount), plat::D3D_OK);
  EXPECT_EQ(got[1].Offset, 1024u);
  EXPECT_EQ(got[1].Type, plat::D3DDECLTYPE_FLOAT2);

  // The elements get offsets 0, 4, up to 64 and a usage index each, so no two coincide and the
  // number of 17 is what is put to the test.
  std::vector<S_DX9_VERTEX_ELEMENT> many(17, S_DX9_VERTEX_ELEMENT{0, 0, 0, 0, 0, 0});
  for (uint16_t i = 0; i < 17; ++i) {
    many[i].wOffset = static_cast<uint16_t>(4 * i);
    many[i].byUsage = plat::D3DDECLUSAGE_TEXCOORD;
    many[i].byUsageIndex = static_cast<uint8_t>(i);
  }
  EXPECT_EQ(m_pDevice->CreateVertexDeclaration(many.data(), 17), nullptr);
  // The type code is signed, so -1 is tried too: a check against the upper end alone would let it
  // through.
  for (int8_t cBad : {int8_t{4}, int8_t{8}, int8_t{9}, int8_t{12}, int8_t{15}, int8_t{-1}}) {
    EXPECT_EQ(m_pDevice->CreateVertexDeclaration(Elements(40, cBad).data(), 2), nullptr) << "type " << int{cBad};
  }

  // pSecond and pFirst are the same object; these two releases give back its two references.
  pSecond->Release();
  pFirst->Release();
  pCollision->Release();
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::VertexDeclaration), 2u) << "only the 2D batch's remain";
}

// The program reads c0 to c3 through m4x4 and c4 to c6 through the additions, the same registers
// that the constant tables in the tests name.
const char kVertexProgram[] =
    "vs_2_0\n"
    "dcl_position v0\n"
    "m4x4 oPos, v0, c0\n"
    "add r0, c4, c5\n"
    "add oD0, r0, c6\n";

TEST_F(DeviceResourcesTest, ProgramsReadTheirConstantTables) {
  // The table is built beside the code: a column-major matrix at register 0 and an array of three
  // vectors at register 4.
  const std::vector<uint8_t> code = plat_test::AssembleProgram(
      kVertexProgram, {plat_test::FloatMatrix("mW2P", 0, true), plat_test::FloatVector("v", 4, 3)});
  ASSERT_FALSE(code.empty());
  CDX9HLVertexShader* pProgram = m_pDevice->CreateVertexShader(code.data(), code.size());
  ASSERT_NE(pProgram, nullptr);
  ASSERT_NE(pProgram->GetD3DShader(), nullptr);

  struct Expect {
    const char* name;
    uint32_t index;
    uint32_t count;
    uint32_t cls;
  };
  for (const Expect& e : {Expect{"mW2P", 0, 4, plat::D3DXPC_MATRIX_COLUMNS}, Expect{"v", 4, 3, plat::D3DXPC_VECTOR}}) {
    // A null parent looks the name up at the top level; an unknown name gives a null handle, as
    // checked after the loop.
    const CDX9ShaderConstTable::Handle h = pProgram->GetConstantByName(nullptr, e.name);
    ASSERT_NE(h, nullptr) << e.name;
    plat::S_CONSTANT_DESC desc{};
    ASSERT_TRUE(pProgram->GetConstantDesc(h, &desc));
    EXPECT_EQ(desc.RegisterSet, plat::D3DXRS_FLOAT4) << e.name;
    EXPECT_EQ(desc.RegisterIndex, e.index) << e.name;
    EXPECT_EQ(desc.RegisterCount, e.count) << e.name;
    EXPECT_EQ(desc.Class, e.cls) << e.name;
  }
  EXPECT_EQ(pProgram->GetConstantByName(nullptr, "missing"), nullptr);

  // A column-major matrix lands transposed: register r holds column r.
  float matrix[16];
  // Values 1 to 16 are all different, so a swapped or missing element shows up.
  for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(i + 1);
  ASSERT_EQ(pProgram->SetMatrix(pProgram->GetConstantByName(nullptr, "mW2P"), matrix), plat::D3D_OK);
  float registers[16]{};
  ASSERT_EQ(D3D()->GetVertexShaderConstantF(0, registers, 4), plat::D3D_OK);
  for (int r = 0; r < 4; ++r) {
    // Register 0 receives elements 0, 4, 8 and 12 of the array, the values 1, 5, 9 and 13.
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(registers[r * 4 + c], matrix[c * 4 + r]) << r << "," << c;
  }
  const float vectors[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(pProgram->SetVectorArray(pProgram->GetConstantByName(nullptr, "v"), vectors, 3), plat::D3D_OK);
  float got[12]{};
  // The array starts at register 4, so element n is read from register 4 + n.
  ASSERT_EQ(D3D()->GetVertexShaderConstantF(4, got, 3), plat::D3D_OK);
  EXPECT_EQ(std::memcmp(got, vectors, sizeof(got)), 0);
  pProgram->Release();
}

TEST_F(DeviceResourcesTest, ProgramsOfTheWrongKindOrDamagedCodeAreRefused) {
  // The pixel program has a constant table, so the vertex shader call can refuse it only for its
  // kind; CreatePixelShader then takes the same bytes.
  const std::vector<uint8_t> pixel =
      plat_test::AssembleProgram("ps_2_0\nmov oC0, c0\n", {plat_test::FloatVector("colour", 0)});
  ASSERT_FALSE(pixel.empty());
  EXPECT_EQ(m_pDevice->CreateVertexShader(pixel.data(), pixel.size()), nullptr);
  CDX9HLPixelShader* pPixel = m_pDevice->CreatePixelShader(pixel.data(), pixel.size());
  ASSERT_NE(pPixel, nullptr);
  pPixel->Release();

  const std::vector<uint8_t> vertex =
      plat_test::AssembleProgram(kVertexProgram, {plat_test::FloatMatrix("mW2P", 0, true)});
  ASSERT_FALSE(vertex.empty());
  // The cut bytes are still in memory behind the given size, so the refusal shows that reading
  // stops at the size passed in.
  EXPECT_EQ(m_pDevice->CreateVertexShader(vertex.data(), vertex.size() - 8), nullptr) << "cut short";
  EXPECT_EQ(m_pDevice->CreateVertexShader(vertex.data(), 0), nullptr);
  EXPECT_EQ(m_pDevice->CreateVertexShader(nullptr, 64), nullptr);
  // The same source without a table is refused, as there would be nothing to look constants up in
  // by name.
  const std::vector<uint8_t> untabled = plat_test::AssembleProgram(kVertexProgram);
  ASSERT_FALSE(untabled.empty());
  EXPECT_EQ(m_pDevice->CreateVertexShader(untabled.data(), untabled.size()), nullptr) << "no constant table";
  // No refused call may leave a device shader behind, not even one that fails after the shader was
  // made.
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::VertexShader), 0u);
}

}  // namespace
}  // namespace zeb2
