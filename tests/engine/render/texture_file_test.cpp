// Texture files: header and version gating, one-pass and two-pass loads into the
// device's textures (2D, cube, volume; padded and unpadded pitches; levels smaller
// than a compression block), mip dropping, sampler words, sub-records, and damaged or
// truncated files.
#include "engine/render/texture_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/file_stream.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tools/engine/gt1g_writer.h"

namespace zeb2 {
namespace {

using tools::Gt1gFile;
using tools::Gt1gSubRecord;
using tools::Gt1gTexture;

// Builds texture files in memory, loads them through the one-pass and two-pass loaders and
// compares the resulting device textures with the bytes of the file. Helpers describe the
// textures, the writer in tools turns the descriptions into bytes, and several tests then
// overwrite words or cut the end off. The fixture wraps both ways of loading, so that one set of
// bytes can be put through each, and reads levels back by locking them. A set that loads must be
// released by its test, because the device fixture's teardown expects no live device objects; a
// refused load returns null and leaves nothing to release.
Gt1gTexture Texture2D(uint32_t uFormat, uint32_t uWidthLog2, uint32_t uHeightLog2, uint32_t uLevels,
                      uint8_t bySeed = 0) {
  Gt1gTexture t;
  t.dwKind = kDX9TexKind2D;
  t.dwFormat = uFormat;
  // Sizes are exponents: 3 and 2 describe an 8×4 texture.
  t.dwWidthLog2 = uWidthLog2;
  t.dwHeightLog2 = uHeightLog2;
  t.dwLevels = uLevels;
  t.bySeed = bySeed;
  // The arguments are two address modes, three filters and the anisotropy, as the expected values
  // in SamplerWordBecomesTheEntrySettings show.
  t.dwSampler = tools::Gt1gSamplerWord(0, 0, 1, 1, 2, 0);
  return t;
}

// A file with one texture of every kind, an uncompressed 2D chain, a DXT1 chain down to
// 1×1 and sub-records on some textures.
Gt1gFile MixedFile() {
  Gt1gFile file;
  Gt1gTexture plain = Texture2D(kDX9FormatA8R8G8B8, 3, 2, 4, 1);  // 8×4 .. 1×1
  // One sub-record carries three words and the other none, so both a payload and an empty record
  // are covered. The last field is the flag for a texture's final sub-record.
  plain.aSubRecords = {{0x0101, {1, 2, 3}, 0}, {0x0202, {}, 1}};
  Gt1gTexture dxt1 = Texture2D(kDX9FormatDXT1, 3, 3, 4, 2);  // 8×8 .. 1×1
  Gt1gTexture cube = Texture2D(kDX9FormatDXT5, 3, 3, 2, 3);
  cube.dwKind = kDX9TexKindCube;
  cube.aSubRecords = {{0x0303, {7}, 0}};
  // The levels are 4×8×4, 2×4×2 and 1×2×1, so width, height and depth reach 1 at different levels.
  Gt1gTexture volume = Texture2D(kDX9FormatA4R4G4B4, 2, 3, 3, 4);
  volume.dwKind = kDX9TexKindVolume;
  volume.dwDepthLog2 = 2;
  // Tests address these by index: 0 has two sub-records, 2 is the cube with one, and 1 and 3 have
  // none. Changing the order or the level counts means changing their expectations too.
  file.aTextures = {plain, dxt1, cube, volume};
  return file;
}

class TextureFileTest : public DeviceTest {
 protected:
  // *peFault (when given) gets the load's fault.
  CDX9TexContext* LoadOnePass(const std::vector<uint8_t>& abyFile, uint32_t uDrop = 0,
                              ETextureFileFault* peFault = nullptr) {
    // The stream is gone when this returns, so the returned set has to stand without it.
    CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    return LoadTextureFile(&stream, m_pDevice, uDrop, peFault);
  }

  CDX9TexContext* LoadTwoPass(const std::vector<uint8_t>& abyFile, uint32_t uDrop = 0,
                              ETextureFileFault* peFault = nullptr) {
    // Each pass reads the file from its start, so each gets a stream of its own. When the first
    // pass fails, the function returns before the second could touch the reported fault.
    CByteArrayInputStream first;
    first.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    // The slot starts with a value that is neither null nor a real set. That way the check below
    // also notices a failing first pass that leaves the slot unwritten.
    CDX9TexContext* pSlot = reinterpret_cast<CDX9TexContext*>(uintptr_t{1});
    CDX9TexContext* pSet = CreateTextureFileTextures(uDrop, &pSlot, &first, m_pDevice, peFault);
    EXPECT_EQ(pSlot, pSet) << "the result slot holds what the first pass returns";
    if (pSet == nullptr) return nullptr;
    CByteArrayInputStream second;
    second.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    return FillTextureFileTextures(&second, m_pDevice, pSet, peFault);
  }

  // The bytes a loader put into one face or slice of a level, in file order: the file
  // rows from their pitch-spaced places, then what a level smaller than a block holds.
  static std::vector<uint8_t> ReadBack(const S_DX9_GD_TEX_CTX& entry, uint32_t uLevel, uint32_t uFaceOrSlice) {
    const uint32_t uFormat = entry.GetFormatCode();
    // Halving stops at 1: a height of 4 at level 3 shifts down to 0 and is raised to 1.
    const uint32_t uWidth = std::max(entry.wWidth >> uLevel, 1);
    const uint32_t uHeight = std::max(entry.wHeight >> uLevel, 1);
    const bool bBlock = DX9IsBlockFormat(uFormat);
    const uint32_t uBits = DX9GetFormatBits(uFormat);
    // A row of 4×4 blocks covers four pixel rows, so its bytes are width × 4 × bits / 8, or width
    // × bits / 2. An 8-wide DXT1 level at 4 bits per pixel has 16 bytes per block row.
    const uint32_t uRowBytes = bBlock ? uWidth * uBits / 2 : uWidth * uBits / 8;
    // A block level under four pixels high has no whole block row and gives 0 here; its bytes then
    // come from the remainder copied after the row loop.
    const uint32_t uRows = bBlock ? uHeight / 4 : uHeight;
    const uint64_t nSlice = GetTextureFileLevelBytes(uFormat, uWidth, uHeight);
    const uint8_t* pBits = nullptr;
    uint32_t uPitch = 0;
    plat::D3DLOCKED_RECT rect{};
    plat::D3DLOCKED_BOX box{};
    const uint32_t uKind = entry.GetKind();
    if (uKind == kDX9TexKind2D) {
      EXPECT_EQ(static_cast<plat::IGfxTexture*>(entry.pTexture)->LockRect(uLevel, &rect, nullptr, plat::D3DLOCK_READONLY),
                plat::D3D_OK);
      pBits = static_cast<const uint8_t*>(rect.pBits);
      uPitch = static_cast<uint32_t>(rect.Pitch);
    } else if (uKind == kDX9TexKindCube) {
      EXPECT_EQ(static_cast<plat::IGfxCubeTexture*>(entry.pTexture)
                    ->LockRect(uFaceOrSlice, uLevel, &rect, nullptr, plat::D3DLOCK_READONLY),
                plat::D3D_OK);
      pBits = static_cast<const uint8_t*>(rect.pBits);
      uPitch = static_cast<uint32_t>(rect.Pitch);
    } else {
      EXPECT_EQ(static_cast<plat::IGfxVolumeTexture*>(entry.pTexture)->LockBox(uLevel, &box, nullptr, plat::D3DLOCK_READONLY),
                plat::D3D_OK);
      // The lock covers the whole volume level, so the wanted slice is reached through the slice
      // pitch. A cube face, by contrast, is locked by itself.
      pBits = static_cast<const uint8_t*>(box.pBits) + static_cast<size_t>(uFaceOrSlice) * box.SlicePitch;
      uPitch = static_cast<uint32_t>(box.RowPitch);
    }
    std::vector<uint8_t> abyOut;
    // A failed lock leaves pBits null and the result empty, so the caller's comparison fails too
    // and nothing is read through the null pointer.
    if (pBits != nullptr) {
      // With no padding the bytes lie in one run. Otherwise the padding at the end of each row has
      // to be left out, since the file holds none.
      if (uPitch == uRowBytes && uKind != kDX9TexKindVolume) {
        abyOut.assign(pBits, pBits + nSlice);
      } else {
        for (uint32_t y = 0; y < uRows; ++y) abyOut.insert(abyOut.end(), pBits + y * uPitch, pBits + y * uPitch + uRowBytes);
        // This is zero when the rows already make up the level. For a 2×2 DXT1 level there are no
        // rows, so it is the whole level size.
        const size_t nRest = nSlice - abyOut.size();
        abyOut.insert(abyOut.end(), pBits + uRows * uPitch, pBits + uRows * uPitch + nRest);
      }
    }
    // Unlocking comes after the copy because the locked pointer is valid only until then.
    if (uKind == kDX9TexKind2D) {
      static_cast<plat::IGfxTexture*>(entry.pTexture)->UnlockRect(uLevel);
    } else if (uKind == kDX9TexKindCube) {
      static_cast<plat::IGfxCubeTexture*>(entry.pTexture)->UnlockRect(uFaceOrSlice, uLevel);
    } else {
      static_cast<plat::IGfxVolumeTexture*>(entry.pTexture)->UnlockBox(uLevel);
    }
    return abyOut;
  }

  // Every face or slice of every level of every entry matches the file's bytes.
  void ExpectLevelsMatchFile(CDX9TexContext* pSet, const Gt1gFile& file, const std::vector<uint8_t>& abyFile,
                             uint32_t uDrop) {
    // A failed ASSERT leaves only this helper, not the test that called it, so a test that goes on
    // to use the set needs its own null check.
    ASSERT_NE(pSet, nullptr);
    ASSERT_EQ(pSet->GetCount(), file.aTextures.size());
    for (uint32_t i = 0; i < file.aTextures.size(); ++i) {
      const Gt1gTexture& t = file.aTextures[i];
      const S_DX9_GD_TEX_CTX& entry = *pSet->GetEntry(i);
      // The level data follows the record's 8-byte head.
      const uint64_t nData = tools::Gt1gTextureOffset(file, i) + 8;
      const uint32_t uDropped = entry.Sampler.byDroppedLevels;
      // At least one level stays: asking for 3 on a one-level texture drops 0, and asking for 1 on
      // a four-level one drops 1.
      EXPECT_EQ(uDropped, std::min(uDrop, t.dwLevels - 1)) << "texture " << i;
      // Levels are counted in the loaded texture. The entry's sizes are already reduced, so they
      // are shifted by level alone, while the place in the file needs level + uDropped.
      for (uint32_t level = 0; level < entry.GetLevelCount(); ++level) {
        // A cube has six faces at every level, but a volume loses slices with each one: a depth of
        // 4 gives 4, 2 and 1.
        const uint32_t uSlices =
            t.dwKind == kDX9TexKindCube ? 6 : t.dwKind == kDX9TexKindVolume ? std::max(entry.wDepth >> level, 1) : 1;
        for (uint32_t s = 0; s < uSlices; ++s) {
          const uint64_t nAt = nData + tools::Gt1gSliceOffset(t, level + uDropped, s);
          const uint64_t nSize = GetTextureFileLevelBytes(t.dwFormat, std::max(entry.wWidth >> level, 1),
                                                          std::max(entry.wHeight >> level, 1));
          const std::vector<uint8_t> abyExpected(abyFile.begin() + static_cast<std::ptrdiff_t>(nAt),
                                                 abyFile.begin() + static_cast<std::ptrdiff_t>(nAt + nSize));
          EXPECT_EQ(ReadBack(entry, level, s), abyExpected) << "texture " << i << " level " << level << " slice " << s;
        }
      }
    }
  }
};

TEST_F(TextureFileTest, VersionsAndMagicGateTheLoad) {
  struct Case {
    const char* pName;
    uint32_t dwMagic;
    uint32_t dwVersion;
    bool bLoads;
  };
  const Case cases[] = {
      {"0200", kTextureFileMagic, kTextureFileVersion0200, true},
      {"0300", kTextureFileMagic, kTextureFileVersion0300, true},
      {"0400", kTextureFileMagic, kTextureFileVersion0400, true},
      {"0500", kTextureFileMagic, kTextureFileVersion0500, true},
      {"0100", kTextureFileMagic, MakeTextureFileTag('0', '1', '0', '0'), false},
      {"0600", kTextureFileMagic, MakeTextureFileTag('0', '6', '0', '0'), false},
      {"magic GT1H", MakeTextureFileTag('G', 'T', '1', 'H'), kTextureFileVersion0500, false},
      {"magic G1TG", MakeTextureFileTag('G', '1', 'T', 'G'), kTextureFileVersion0500, false},
  };
  for (const Case& c : cases) {
    Gt1gFile file;
    // The writer gets only the 0400 or 0500 layout, and the case's own tags are put over the first
    // two words afterwards. A refused case is thus a well-formed file apart from its tag, so
    // nothing else can explain the refusal.
    file.dwVersion = c.dwVersion == kTextureFileVersion0500 ? tools::kGt1gVersion0500 : tools::kGt1gVersion0400;
    file.aTextures = {Texture2D(kDX9FormatA8R8G8B8, 2, 2, 3)};
    std::vector<uint8_t> abyFile = tools::BuildGt1gFile(file);
    tools::Gt1gPutWord(abyFile, 0, c.dwMagic);
    tools::Gt1gPutWord(abyFile, 4, c.dwVersion);
    for (bool bTwoPass : {false, true}) {
      CDX9TexContext* pSet = bTwoPass ? LoadTwoPass(abyFile) : LoadOnePass(abyFile);
      EXPECT_EQ(pSet != nullptr, c.bLoads) << c.pName << (bTwoPass ? " two-pass" : " one-pass");
      if (pSet != nullptr) {
        ExpectLevelsMatchFile(pSet, file, abyFile, 0);
        pSet->Release();
      }
    }
  }
}

TEST_F(TextureFileTest, Version0500WithoutExtraDataLoadsLikeAnOlderVersion) {
  Gt1gFile file0400;
  file0400.dwVersion = tools::kGt1gVersion0400;
  // A block-compressed and an uncompressed texture, neither with sub-records, so the newer file's
  // extra size field stays zero.
  file0400.aTextures = {Texture2D(kDX9FormatDXT5, 4, 3, 3, 7), Texture2D(kDX9FormatR5G6B5, 1, 2, 2, 8)};
  Gt1gFile file0500 = file0400;
  file0500.dwVersion = tools::kGt1gVersion0500;
  file0500.dwTableGap = 12;  // the table may sit anywhere after the header
  const std::vector<uint8_t> aby0400 = tools::BuildGt1gFile(file0400);
  const std::vector<uint8_t> aby0500 = tools::BuildGt1gFile(file0500);
  ASSERT_EQ(tools::Gt1gGetWord(aby0500, tools::kGt1gExtraSizeField), 0u);

  // The older version goes through one pass and the newer through two, so the entry comparison
  // below covers the version and the way of loading together.
  CDX9TexContext* pOld = LoadOnePass(aby0400);
  CDX9TexContext* pNew = LoadTwoPass(aby0500);
  ExpectLevelsMatchFile(pOld, file0400, aby0400, 0);
  ExpectLevelsMatchFile(pNew, file0500, aby0500, 0);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pNew->GetEntry(i)->pExtra, nullptr);
    EXPECT_EQ(pOld->GetEntry(i)->wFormatKindLevels, pNew->GetEntry(i)->wFormatKindLevels);
  }
  pOld->Release();
  pNew->Release();
}

TEST_F(TextureFileTest, DroppedLevelsShrinkTheTextureAndSkipTheLargestLevels) {
  Gt1gFile file;
  file.aTextures = {Texture2D(kDX9FormatDXT1, 8, 8, 9, 5)};  // 256×256, 9 levels
  const std::vector<uint8_t> abyFile = tools::BuildGt1gFile(file);
  // At 4 bits per pixel level 0 takes 256 × 256 / 2 = 32,768 bytes and level 1 takes 128 × 128 / 2
  // = 8,192. Two dropped levels therefore put the first byte to load at 40,960.
  ASSERT_EQ(tools::Gt1gSliceOffset(file.aTextures[0], 2, 0), 32768u + 8192u);

  for (bool bTwoPass : {false, true}) {
    CDX9TexContext* pSet = bTwoPass ? LoadTwoPass(abyFile, 2) : LoadOnePass(abyFile, 2);
    ASSERT_NE(pSet, nullptr);
    const S_DX9_GD_TEX_CTX& entry = *pSet->GetEntry(0);
    // 256 halved twice is 64, and 9 levels less 2 leave 7. The entry and the device texture are
    // both checked, because they hold these numbers separately.
    EXPECT_EQ(entry.wWidth, 64);
    EXPECT_EQ(entry.wHeight, 64);
    EXPECT_EQ(entry.GetLevelCount(), 7u);
    EXPECT_EQ(entry.Sampler.byDroppedLevels, 2);
    auto* pTexture = static_cast<plat::IGfxTexture*>(entry.pTexture);
    EXPECT_EQ(pTexture->GetLevelCount(), 7u);
    plat::D3DSURFACE_DESC desc{};
    ASSERT_EQ(pTexture->GetLevelDesc(0, &desc), plat::D3D_OK);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 64u);
    // Level 0 holds the file's bytes from 40,960 bytes into the level data.
    ExpectLevelsMatchFile(pSet, file, abyFile, 2);
    pSet->Release();
  }

  // A one-level texture keeps its level whatever is asked.
  Gt1gFile single;
  single.aTextures = {Texture2D(kDX9FormatA8R8G8B8, 4, 4, 1)};
  const std::vector<uint8_t> abySingle = tools::BuildGt1gFile(single);
  CDX9TexContext* pSet = LoadOnePass(abySingle, 3);
  ASSERT_NE(pSet, nullptr);
  EXPECT_EQ(pSet->GetEntry(0)->wWidth, 16);
  EXPECT_EQ(pSet->GetEntry(0)->Sampler.byDroppedLevels, 0);
  pSet->Release();
}

TEST_F(TextureFileTest, TwoPassAndOnePassLoadsGiveTheFileBytesForEveryKindAndPitch) {
  const Gt1gFile file = MixedFile();
  const std::vector<uint8_t> abyFile = tools::BuildGt1gFile(file);
  // Unpadded pitches take whole levels in one read, padded ones row by row.
  for (uint32_t uPadding : {0u, 16u}) {
    // The current configuration is changed and written back, which keeps its other settings. The
    // padding has to be in place before the loads create their textures; the fixture resets it
    // after the test.
    plat::GfxHostConfig config = plat::GfxGetHostConfig();
    config.dwPitchPadding = uPadding;
    plat::GfxSetHostConfig(config);
    // Every texture in the mixed file has at least two levels, so a drop of 1 takes effect on
    // each; the cube is left with a single level.
    for (uint32_t uDrop : {0u, 1u}) {
      CDX9TexContext* pOne = LoadOnePass(abyFile, uDrop);
      CDX9TexContext* pTwo = LoadTwoPass(abyFile, uDrop);
      SCOPED_TRACE("padding " + std::to_string(uPadding) + " drop " + std::to_string(uDrop));
      ExpectLevelsMatchFile(pOne, file, abyFile, uDrop);
      ExpectLevelsMatchFile(pTwo, file, abyFile, uDrop);
      // Matching pixels do not show that the two loaders fill in the entries alike, so the
      // descriptions are compared as well. For extra data only its presence is compared, as each
      // set has its own pointer.
      for (uint32_t i = 0; i < file.aTextures.size(); ++i) {
        const S_DX9_GD_TEX_CTX& a = *pOne->GetEntry(i);
        const S_DX9_GD_TEX_CTX& b = *pTwo->GetEntry(i);
        EXPECT_EQ(a.wFormatKindLevels, b.wFormatKindLevels);
        EXPECT_EQ(a.wWidth, b.wWidth);
        EXPECT_EQ(a.wHeight, b.wHeight);
        EXPECT_EQ(a.wDepth, b.wDepth);
        EXPECT_EQ(a.Sampler.wAddress, b.Sampler.wAddress);
        EXPECT_EQ(a.Sampler.wFilter, b.Sampler.wFilter);
        EXPECT_EQ(a.pExtra != nullptr, b.pExtra != nullptr);
      }
      pOne->Release();
      pTwo->Release();
    }
  }
}

TEST_F(TextureFileTest, EntriesDescribeEachKind) {
  const Gt1gFile file = MixedFile();
  CDX9TexContext* pSet = LoadOnePass(tools::BuildGt1gFile(file));
  ASSERT_NE(pSet, nullptr);
  struct Expect {
    uint32_t uKind, uFormat, uLevels, uWidth, uHeight, uDepth;
  };
  // The last column is wDepth, which is 1 for a 2D texture, the six faces for a cube and the
  // number of slices for a volume.
  const Expect expect[] = {
      {kDX9TexKind2D, kDX9FormatA8R8G8B8, 4, 8, 4, 1},
      {kDX9TexKind2D, kDX9FormatDXT1, 4, 8, 8, 1},
      {kDX9TexKindCube, kDX9FormatDXT5, 2, 8, 8, 6},
      {kDX9TexKindVolume, kDX9FormatA4R4G4B4, 3, 4, 8, 4},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    const S_DX9_GD_TEX_CTX& e = *pSet->GetEntry(i);
    EXPECT_EQ(e.GetKind(), expect[i].uKind) << i;
    EXPECT_EQ(e.GetFormatCode(), expect[i].uFormat) << i;
    EXPECT_EQ(e.GetLevelCount(), expect[i].uLevels) << i;
    EXPECT_EQ(e.wWidth, expect[i].uWidth) << i;
    EXPECT_EQ(e.wHeight, expect[i].uHeight) << i;
    EXPECT_EQ(e.wDepth, expect[i].uDepth) << i;
  }
  // Counted while the set is still held, since releasing it destroys the textures.
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::CubeTexture), 1u);
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::VolumeTexture), 1u);
  pSet->Release();
}

TEST_F(TextureFileTest, SamplerWordBecomesTheEntrySettings) {
  struct Case {
    uint32_t uLevels;
    uint32_t dwSampler;
    uint16_t wAddress;
    uint16_t wFilter;
    uint8_t byAnisotropy;
  };
  // The first word argument lands in the lowest hex digit. In the first case address modes 1 and 2
  // become 0x21, filters 0, 1 and 2 become 0x210, and the last argument, 7, is the anisotropy.
  const Case cases[] = {
      {3, tools::Gt1gSamplerWord(1, 2, 0, 1, 2, 7), 0x21, 0x210, 7},
      {3, tools::Gt1gSamplerWord(3, 0, 2, 2, 1, 4), 0x03, 0x122, 4},
      // One level: the head's mip filter is ignored.
      {1, tools::Gt1gSamplerWord(0, 1, 1, 0, 2, 0), 0x10, 0x001, 0},
      // Unread nibbles (8-11, 28-31) leave no trace.
      {2, tools::Gt1gSamplerWord(2, 2, 1, 1, 1, 3) | 0xF0000F00u, 0x22, 0x111, 3},
  };
  for (const Case& c : cases) {
    Gt1gFile file;
    Gt1gTexture t = Texture2D(kDX9FormatA8R8G8B8, 2, 2, c.uLevels);
    t.dwSampler = c.dwSampler;
    file.aTextures = {t};
    CDX9TexContext* pSet = LoadOnePass(tools::BuildGt1gFile(file));
    ASSERT_NE(pSet, nullptr);
    const S_DX9_GD_SAMPLER_SETTINGS& s = pSet->GetEntry(0)->Sampler;
    EXPECT_EQ(s.wAddress, c.wAddress) << std::hex << c.dwSampler;
    EXPECT_EQ(s.wFilter, c.wFilter) << std::hex << c.dwSampler;
    EXPECT_EQ(s.byMaxAnisotropy, c.byAnisotropy);
    // The mip limit and bias are expected to be zero in every case, whatever the sampler word
    // holds.
    EXPECT_EQ(s.cMaxMipLevel, 0);
    EXPECT_EQ(s.fMipBias, 0.0f);
    pSet->Release();
  }
}

TEST_F(TextureFileTest, UnknownKindCreatesNothingAndReadsNothing) {
  Gt1gFile file;
  Gt1gTexture odd = Texture2D(kDX9FormatA8R8G8B8, 2, 2, 1);
  odd.dwKind = 3;
  odd.aSubRecords = {{0x0042, {9}, 0}};
  // The odd record has no level data, so the next texture follows its head directly. A loader that
  // read pixels for the unknown kind would take bytes of the second texture, which the read-back
  // at the end would show.
  odd.bGenerateData = false;
  file.aTextures = {odd, Texture2D(kDX9FormatA8R8G8B8, 2, 1, 2, 9)};
  const std::vector<uint8_t> abyFile = tools::BuildGt1gFile(file);
  for (bool bTwoPass : {false, true}) {
    CDX9TexContext* pSet = bTwoPass ? LoadTwoPass(abyFile) : LoadOnePass(abyFile);
    ASSERT_NE(pSet, nullptr);
    const S_DX9_GD_TEX_CTX& first = *pSet->GetEntry(0);
    // The entry stays in the set with a null texture, so later textures keep their index.
    EXPECT_EQ(first.pTexture, nullptr);
    EXPECT_EQ(first.wFormatKindLevels, 0);
    // Its sub-records still belong to it.
    const void* pData = nullptr;
    uint32_t uSize = 0;
    EXPECT_TRUE(FindTextureSubRecord(&first, 0x0042, &pData, &uSize));
    EXPECT_EQ(uSize, 4u);
    EXPECT_EQ(pSet->GetEntry(1)->wWidth, 4);
    // Its second level (2×1) is the file's last 8 bytes.
    EXPECT_EQ(ReadBack(*pSet->GetEntry(1), 1, 0), std::vector<uint8_t>(abyFile.end() - 8, abyFile.end()));
    pSet->Release();
  }
}

TEST_F(TextureFileTest, SubRecordsAreFoundByTagWithinTheirTexture) {
  Gt1gFile file = MixedFile();
  // Flags in the file are ignored: the loader marks each texture's last sub-record.
  file.aTextures[0].aSubRecords[0].byFlag = 1;
  // The flags are now the wrong way round. A loader that trusted them would end the search after
  // 0x0101 and miss 0x0202, or run on from there into the cube's 0x0303; the checks below cover
  // both.
  file.aTextures[0].aSubRecords[1].byFlag = 0;
  const std::vector<uint8_t> abyFile = tools::BuildGt1gFile(file);
  for (bool bTwoPass : {false, true}) {
    CDX9TexContext* pSet = bTwoPass ? LoadTwoPass(abyFile) : LoadOnePass(abyFile);
    ASSERT_NE(pSet, nullptr);
    const void* pData = nullptr;
    uint32_t uSize = 0;
    ASSERT_TRUE(FindTextureSubRecord(pSet->GetEntry(0), 0x0101, &pData, &uSize));
    ASSERT_EQ(uSize, 12u);
    uint32_t adw[3];
    // The payload is copied out because it comes back as untyped bytes; 12 bytes are the three
    // words written by the test file.
    std::memcpy(adw, pData, sizeof(adw));
    EXPECT_EQ(adw[0], 1u);
    EXPECT_EQ(adw[2], 3u);
    // An empty sub-record is still found. The return value tells whether the tag exists, and a
    // size of 0 does not mean it is absent.
    ASSERT_TRUE(FindTextureSubRecord(pSet->GetEntry(0), 0x0202, &pData, &uSize));
    EXPECT_EQ(uSize, 0u);
    // Another texture's sub-record is not reached from the first one.
    EXPECT_FALSE(FindTextureSubRecord(pSet->GetEntry(0), 0x0303, &pData, &uSize));
    ASSERT_TRUE(FindTextureSubRecord(pSet->GetEntry(2), 0x0303, &pData, &uSize));
    EXPECT_EQ(uSize, 4u);
    EXPECT_EQ(static_cast<const uint8_t*>(pData)[0], 7);
    // Entries without sub-records find nothing.
    EXPECT_EQ(pSet->GetEntry(1)->pExtra, nullptr);
    EXPECT_FALSE(FindTextureSubRecord(pSet->GetEntry(1), 0x0101, &pData, &uSize));
    EXPECT_FALSE(FindTextureSubRecord(pSet->GetEntry(3), 0x0303, &pData, &uSize));
    // The extra block lies right after the entries.
    EXPECT_EQ(pSet->GetEntry(0)->pExtra, pSet->GetList()->GetExtra());
    pSet->Release();
  }
}

TEST_F(TextureFileTest, FileWithoutTexturesLoadsAnEmptySet) {
  Gt1gFile file;
  for (uint32_t uVersion : {tools::kGt1gVersion0200, tools::kGt1gVersion0500}) {
    file.dwVersion = uVersion;
    std::vector<uint8_t> abyFile = tools::BuildGt1gFile(file);
    if (uVersion == tools::kGt1gVersion0500) {
      // Extra data no texture owns: read past, never stored.
      abyFile.insert(abyFile.end(), {1, 0, 0, 0, 2, 0, 0, 0});
      // The writer saw no sub-records, so the size field has to be set by hand to the 8 bytes just
      // appended.
      tools::Gt1gPutWord(abyFile, tools::kGt1gExtraSizeField, 8);
    }
    for (bool bTwoPass : {false, true}) {
      CDX9TexContext* pSet = bTwoPass ? LoadTwoPass(abyFile) : LoadOnePass(abyFile);
      // An empty file is a success: the set exists but has no list. Callers can therefore take a
      // null set as a failure, but must check the count before using the list.
      ASSERT_NE(pSet, nullptr);
      EXPECT_EQ(pSet->GetCount(), 0u);
      EXPECT_EQ(pSet->GetList(), nullptr);
      pSet->Release();
    }
  }
}

TEST_F(TextureFileTest, DamagedFilesAreRefused) {
  const Gt1gFile good = MixedFile();
  const std::vector<uint8_t> abyGood = tools::BuildGt1gFile(good);
  // The table holds one 32-bit offset per texture, so nTable + 4 in the cases below is its second
  // entry.
  const uint64_t nTable = tools::Gt1gGetWord(abyGood, tools::kGt1gTableOffsetField);
  struct Case {
    const char* pName;
    uint64_t nOffset;
    uint32_t dwValue;
    bool bOnePass;  // the one-pass load refuses it too (it never reads the table)
  };
  // Each case changes one word of a good file. The huge count is chosen so that four bytes per
  // texture wrap round in 32 bits: 0x40000001 × 4 leaves 4, which would look like a tiny table if
  // the size were not computed in a wider type.
  const Case cases[] = {
      {"table offset inside the header", tools::kGt1gTableOffsetField, 8, true},
      {"table offset past the end", tools::kGt1gTableOffsetField, 0x7FFFFFFF, true},
      {"more textures than the file holds", tools::kGt1gCountField, 5, true},
      {"a huge texture count", tools::kGt1gCountField, 0x40000001, true},
      {"extra size past the end", tools::kGt1gExtraSizeField, 0xFFFFFFF0u, true},
      {"sub-records run past the extra block", tools::kGt1gExtraSizeField, 12, true},
      {"offsets running backwards", nTable + 4, 4, false},
      {"a record shorter than its head", nTable + 4, static_cast<uint32_t>(tools::Gt1gTextureOffset(good, 0) + 4),
       false},
      // Width 2^15 is beyond the largest texture a file may hold.
      {"width beyond 16,384", tools::Gt1gTextureOffset(good, 0), tools::Gt1gHeadWord(good.aTextures[0]) | 0x000F0000u,
       true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> abyFile = abyGood;
    tools::Gt1gPutWord(abyFile, c.nOffset, c.dwValue);
    CDX9TexContext* pOne = LoadOnePass(abyFile);
    // For the two cases with bad table entries the one-pass load is expected to succeed, so its
    // set has to be released here. The two-pass load must refuse every case.
    EXPECT_EQ(pOne == nullptr, c.bOnePass) << c.pName;
    if (pOne != nullptr) pOne->Release();
    EXPECT_EQ(LoadTwoPass(abyFile), nullptr) << c.pName;
  }
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture), 0u);
}

TEST_F(TextureFileTest, TruncatedFilesFailAtEveryLength) {
  const std::vector<uint8_t> abyFile = tools::BuildGt1gFile(MixedFile());
  // Every prefix is tried, from no bytes at all to one byte short of the whole file, so a cut
  // falls inside each field and level. The ASSERTs stop at the first bad length instead of
  // reporting thousands.
  for (size_t n = 0; n < abyFile.size(); ++n) {
    // An exact-size copy so that a read past the prefix is a heap overflow.
    const std::vector<uint8_t> abyPrefix(abyFile.begin(), abyFile.begin() + static_cast<std::ptrdiff_t>(n));
    // A cut file is the file's fault, never the machine's.
    ETextureFileFault eOne = ETextureFileFault::kNone;
    ETextureFileFault eTwo = ETextureFileFault::kNone;
    ASSERT_EQ(LoadOnePass(abyPrefix, 0, &eOne), nullptr) << n;
    ASSERT_EQ(LoadTwoPass(abyPrefix, 0, &eTwo), nullptr) << n;
    ASSERT_EQ(eOne, ETextureFileFault::kData) << n;
    ASSERT_EQ(eTwo, ETextureFileFault::kData) << n;
  }
  // A set made from the whole file, filled from a cut one, is released.
  CByteArrayInputStream first;
  first.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
  // The result slot and the fault pointer are optional, and this call leaves both out.
  CDX9TexContext* pSet = CreateTextureFileTextures(0, nullptr, &first, m_pDevice);
  ASSERT_NE(pSet, nullptr);
  CByteArrayInputStream second;
  second.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size() - 1));
  // The fill releases the set when it fails, so pSet must not be used or released afterwards. The
  // count below confirms that its textures are gone.
  EXPECT_EQ(FillTextureFileTextures(&second, m_pDevice, pSet), nullptr);
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture), 0u);
}

TEST_F(TextureFileTest, SecondPassOverOtherBytesIsRefused) {
  const Gt1gFile file = MixedFile();
  const std::vector<uint8_t> abyFile = tools::BuildGt1gFile(file);
  // Each copy of the file gets a single difference, and all of them remain valid files. Only the
  // comparison with the set made in the first pass can refuse them.
  std::vector<Gt1gFile> others(4, file);
  others[0].aTextures[1].dwWidthLog2 = 4;                   // a larger level than the texture holds
  others[1].aTextures[2].dwKind = kDX9TexKind2D;            // another kind
  others[2].aTextures.pop_back();                           // another count
  others[3].aTextures[0].aSubRecords[0].adwData.push_back(5);  // more extra data than the set holds
  for (size_t i = 0; i < others.size(); ++i) {
    const std::vector<uint8_t> abyOther = tools::BuildGt1gFile(others[i]);
    CByteArrayInputStream first;
    first.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    CDX9TexContext* pSet = CreateTextureFileTextures(0, nullptr, &first, m_pDevice);
    ASSERT_NE(pSet, nullptr);
    CByteArrayInputStream second;
    second.Open(abyOther.data(), 0, static_cast<uint32_t>(abyOther.size()));
    // No Release follows, because a refused fill has already dropped the set; the fixture's
    // teardown would report one left over.
    EXPECT_EQ(FillTextureFileTextures(&second, m_pDevice, pSet), nullptr) << i;
  }
}

// A texture the device refuses fails the load as the device's fault, not the file's.
TEST_F(TextureFileTest, RefusedTextureCreationDestroysTheSet) {
  const std::vector<uint8_t> abyFile = tools::BuildGt1gFile(MixedFile());
  // The skip count lets that many creations succeed before one fails. With 0 to 3 the failure
  // falls on each of the four textures in turn, and those made before it must be destroyed.
  for (uint32_t uSkip = 0; uSkip < 4; ++uSkip) {
    plat::GfxHostConfig config = plat::GfxGetHostConfig();
    config.dwCreateResourceFailSkip = uSkip;
    config.dwCreateResourceFailures = 1;
    plat::GfxSetHostConfig(config);
    ETextureFileFault eFault = ETextureFileFault::kNone;
    EXPECT_EQ(LoadOnePass(abyFile, 0, &eFault), nullptr) << uSkip;
    EXPECT_EQ(eFault, ETextureFileFault::kDevice) << uSkip;
    // The first load used up its one failure, so it is set again for the two-pass load.
    config.dwCreateResourceFailSkip = uSkip;
    config.dwCreateResourceFailures = 1;
    plat::GfxSetHostConfig(config);
    // Reset so that the fault of the one-pass load cannot satisfy the check on the next one.
    eFault = ETextureFileFault::kNone;
    EXPECT_EQ(LoadTwoPass(abyFile, 0, &eFault), nullptr) << uSkip;
    EXPECT_EQ(eFault, ETextureFileFault::kDevice) << uSkip;
    EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture), 0u);
  }
  // A format without a device format is refused the same way, as the file's fault.
  Gt1gFile file;
  file.aTextures = {Texture2D(9, 2, 2, 1)};
  ETextureFileFault eFault = ETextureFileFault::kNone;
  EXPECT_EQ(LoadOnePass(tools::BuildGt1gFile(file), 0, &eFault), nullptr);
  EXPECT_EQ(eFault, ETextureFileFault::kData);
  // A load that succeeds has no fault.
  eFault = ETextureFileFault::kData;
  // The fault starts as kData, so the check below also proves that a successful load writes kNone.
  CDX9TexContext* pSet = LoadOnePass(abyFile, 0, &eFault);
  ASSERT_NE(pSet, nullptr);
  EXPECT_EQ(eFault, ETextureFileFault::kNone);
  pSet->Release();
}

// A short file must not ask the device for the memory its heads claim: every texture
// is made only once the file is seen to hold its level data.
TEST_F(TextureFileTest, TexturesAreMadeOnlyWhenTheFileHoldsTheirLevels) {
  // Both lambdas take the texture by value, which leaves the originals unchanged; the cube is used
  // again in a later case and in the file stream part.
  auto without = [](Gt1gTexture t) {
    t.bGenerateData = false;
    return t;
  };
  auto cut = [](Gt1gTexture t, uint64_t nKeep) {
    t.abyData.assign(nKeep, 0x5A);
    return t;
  };
  Gt1gTexture cube = Texture2D(kDX9FormatA32B32G32R32F, 13, 13, 1);  // six faces of 1 GiB
  cube.dwKind = kDX9TexKindCube;
  // 64 × 64 × 64 pixels of 4 bytes claim 1 MiB, none of which is in the file.
  Gt1gTexture volume = Texture2D(kDX9FormatA8R8G8B8, 6, 6, 1);
  volume.dwKind = kDX9TexKindVolume;
  volume.dwDepthLog2 = 6;
  // 256 × 256 × 4 is 262,144 bytes, and the case that cuts it keeps 262,143. The DXT1 chain keeps
  // its 32,768 bytes of level 0 and lacks the other eight levels.
  const Gt1gTexture small = Texture2D(kDX9FormatA8R8G8B8, 8, 8, 1);
  const Gt1gTexture chain = Texture2D(kDX9FormatDXT1, 8, 8, 9);
  struct Case {
    const char* pName;
    std::vector<Gt1gTexture> aTextures;
  };
  const Case cases[] = {
      {"a cube without faces", {without(cube)}},
      {"a volume without slices", {without(volume)}},
      {"a texture one byte short", {cut(small, tools::Gt1gTextureDataBytes(small) - 1)}},
      {"mip levels missing", {cut(chain, tools::Gt1gTextureLevelBytes(chain, 0))}},
      // Without levels the device would make the full chain.
      {"a record without levels", {without(Texture2D(kDX9FormatA8R8G8B8, 12, 12, 0))}},
      {"a whole set without pixels", {without(Texture2D(kDX9FormatA8R8G8B8, 10, 10, 1)), without(cube)}},
  };
  for (const Case& c : cases) {
    Gt1gFile file;
    file.aTextures = c.aTextures;
    const std::vector<uint8_t> abyFile = tools::BuildGt1gFile(file);
    // Cleared for each case, so that only creations asked for by these two loads are counted.
    Log().Clear();
    EXPECT_EQ(LoadOnePass(abyFile), nullptr) << c.pName;
    EXPECT_EQ(LoadTwoPass(abyFile), nullptr) << c.pName;
    // A live object count of zero would also hold if a texture had been made and then released.
    // The log shows that creation was not even tried.
    EXPECT_TRUE(Calls(plat::GfxCall::CreateResource).empty()) << c.pName;
    EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture), 0u) << c.pName;
  }

  // The same through a stream over a file: the file's size bounds the textures.
  char szPath[] = "/tmp/tv_texture_file_XXXXXX";
  // mkstemp fills in the X characters of the path, which is why szPath is a writable array. The
  // file is rewritten by name for each load and removed at the end.
  const int nFile = mkstemp(szPath);
  ASSERT_NE(nFile, -1);
  auto loadFromFile = [&](const Gt1gFile& file, bool bTwoPass) -> CDX9TexContext* {
    const std::vector<uint8_t> abyFile = tools::BuildGt1gFile(file);
    std::FILE* pOut = std::fopen(szPath, "wb");
    if (pOut == nullptr) return nullptr;
    std::fwrite(abyFile.data(), 1, abyFile.size(), pOut);
    // Closing writes out the buffered bytes; the input streams opened next might otherwise see a
    // shorter file.
    std::fclose(pOut);
    CSimpleFileInputStream first;
    if (!first.Open(szPath)) return nullptr;
    if (!bTwoPass) return LoadTextureFile(&first, m_pDevice, 0);
    CDX9TexContext* pSet = CreateTextureFileTextures(0, nullptr, &first, m_pDevice);
    CSimpleFileInputStream second;
    if (pSet == nullptr || !second.Open(szPath)) return pSet;
    return FillTextureFileTextures(&second, m_pDevice, pSet);
  };
  Gt1gFile shortFile;
  shortFile.aTextures = {without(cube)};
  for (bool bTwoPass : {false, true}) {
    Log().Clear();
    EXPECT_EQ(loadFromFile(shortFile, bTwoPass), nullptr) << bTwoPass;
    EXPECT_TRUE(Calls(plat::GfxCall::CreateResource).empty()) << bTwoPass;
    // loadFromFile also returns null when the file cannot be opened. Loading a good file from the
    // same path shows that the null above came from the contents.
    CDX9TexContext* pSet = loadFromFile(MixedFile(), bTwoPass);
    ASSERT_NE(pSet, nullptr) << bTwoPass;
    EXPECT_EQ(pSet->GetCount(), 4u);
    pSet->Release();
  }
  close(nFile);
  std::remove(szPath);
}

TEST_F(TextureFileTest, DestroyingALoadedSetUnbindsItsTextures) {
  CDX9TexContext* pSet = LoadOnePass(tools::BuildGt1gFile(MixedFile()));
  ASSERT_NE(pSet, nullptr);
  // Entry 2 is the cube, bound to stage 3 while the set still owns it.
  m_pDevice->SetTexture(3, pSet->GetEntry(2), true);
  // The binding itself is logged as well, so the log is cleared to leave only the calls made by
  // the release.
  Log().Clear();
  pSet->Release();
  bool bCleared = false;
  // Other stages may be set during the release too, so one record that puts null on stage 3 is
  // enough. Without it the device would still refer to a destroyed texture.
  for (const plat::GfxLogRecord& r : Calls(plat::GfxCall::SetTexture)) bCleared |= r.a[0] == 3 && r.p[0] == nullptr;
  EXPECT_TRUE(bCleared);
}

}  // namespace
}  // namespace zeb2
