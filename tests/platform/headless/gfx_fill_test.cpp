// The row fills clears use: in every colour and depth format, over partial, clipped and
// whole-image rectangles, with and without row padding, a fill leaves exactly the bytes
// that writing the pixels one by one leaves (padding and bits it keeps included), and
// the pixel bytes themselves stay those of each format.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/gfx_internal.h"

namespace plat_test {
namespace {

using namespace plat;
using plat::gfx_internal::CImage;

constexpr uint32_t kWidth = 37;  // odd, so rows end in part of a 16-byte chunk
constexpr uint32_t kHeight = 9;

const D3DFORMAT kColourFormats[] = {
    D3DFMT_A8R8G8B8,     D3DFMT_X8R8G8B8, D3DFMT_A8B8G8R8,      D3DFMT_X8B8G8R8, D3DFMT_R5G6B5,
    D3DFMT_X1R5G5B5,     D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,      D3DFMT_A8,       D3DFMT_L8,
    D3DFMT_A8L8,         D3DFMT_G16R16,   D3DFMT_A2R10G10B10,   D3DFMT_A2B10G10R10, D3DFMT_A16B16G16R16,
    D3DFMT_R16F,         D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F, D3DFMT_R32F,     D3DFMT_G32R32F,
    D3DFMT_A32B32G32R32F,
};
const D3DFORMAT kDepthFormats[] = {D3DFMT_D16,  D3DFMT_D16_LOCKABLE,  D3DFMT_D15S1,  D3DFMT_D32,    D3DFMT_D24X8,
                                   D3DFMT_D32F_LOCKABLE, D3DFMT_D24S8, D3DFMT_D24FS8, D3DFMT_D24X4S4};

// Inside, whole rows, whole image, cut by each edge, one pixel, one column, empty and
// outside.
const RECT kRects[] = {
    {3, 2, 29, 7}, {0, 4, 37, 9}, {0, 0, 37, 9},   {-5, -3, 6, 4}, {30, 5, 100, 100}, {5, 5, 6, 6},
    {0, 0, 1, 9},  {36, 0, 37, 9}, {10, 3, 10, 8}, {40, 0, 50, 9}, {-9, -9, -1, -1},
};

// Row rules: none, padding with alignment, and padding that leaves rows unaligned.
struct SPitchRule {
  uint32_t padding;
  uint32_t alignment;
};
const SPitchRule kPitchRules[] = {{0, 4}, {5, 8}, {3, 1}};

class GfxFillTest : public testing::Test {
 protected:
  void SetUp() override { GfxResetHostConfig(); }
  void TearDown() override { GfxResetHostConfig(); }

  static void UsePitchRule(const SPitchRule& rule) {
    GfxHostConfig config = GfxDefaultHostConfig();
    config.dwPitchPadding = rule.padding;
    config.dwPitchAlignment = rule.alignment;
    GfxSetHostConfig(config);
  }

  // An image of the format whose every byte (padding too) is noise.
  CImage NoisyImage(D3DFORMAT format) {
    CImage image;
    image.Init(format, kWidth, kHeight, 1);
    for (uint8_t& b : image.bits) b = static_cast<uint8_t>(m_rng());
    return image;
  }

  std::mt19937 m_rng{39};
};

bool Inside(const RECT& r, uint32_t x, uint32_t y) {
  const auto ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  return ix >= r.left && ix < r.right && iy >= r.top && iy < r.bottom;
}

// The straightforward fills: every pixel inside, one at a time.
void ReferenceFillColor(CImage& image, const RECT& r, const float rgba[4]) {
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (Inside(r, x, y)) gfx_internal::WriteColor(image, x, y, rgba);
    }
  }
}

void ReferenceFillDepth(CImage& image, const RECT& r, const float* pDepth, const uint32_t* pStencil) {
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (Inside(r, x, y)) gfx_internal::WriteDepth(image, x, y, pDepth, pStencil);
    }
  }
}

TEST_F(GfxFillTest, ColourFillsStoreWhatPerPixelWritesStore) {
  // A colour that rounds differently per channel width, transparent black and white
  // (every byte alike in many formats), and opaque black.
  const uint32_t kColours[] = {0x80C04020u, 0x7F3A9CE1u, 0x00000000u, 0xFFFFFFFFu, 0xFF000000u};
  for (const SPitchRule& rule : kPitchRules) {
    UsePitchRule(rule);
    for (D3DFORMAT format : kColourFormats) {
      for (uint32_t colour : kColours) {
        float rgba[4];
        gfx_internal::ArgbToFloat(colour, rgba);
        for (const RECT& r : kRects) {
          CImage fast = NoisyImage(format);
          CImage reference = fast;
          gfx_internal::FillColor(fast, r, rgba);
          ReferenceFillColor(reference, r, rgba);
          ASSERT_EQ(fast.bits, reference.bits)
              << "format " << format << " colour " << std::hex << colour << std::dec << " rect " << r.left << ","
              << r.top << "," << r.right << "," << r.bottom << " padding " << rule.padding << " alignment "
              << rule.alignment;
        }
      }
    }
  }
}

TEST_F(GfxFillTest, DepthFillsStoreWhatPerPixelWritesStoreAndKeepWhatIsNotWritten) {
  // Noise in the stencil and unused bits shows what each clear keeps or zeroes.
  const float depths[] = {0.0f, 0.25f, 1.0f / 3.0f, 1.0f};
  const uint32_t stencils[] = {0u, 7u, 0x1Fu, 0xFFFFFFFFu};
  for (const SPitchRule& rule : kPitchRules) {
    UsePitchRule(rule);
    for (D3DFORMAT format : kDepthFormats) {
      const bool hasStencil = GfxGetFormatInfo(format).dwStencilBits != 0;
      for (size_t v = 0; v < std::size(depths); ++v) {
        for (int which = 0; which < 3; ++which) {  // depth, stencil, both
          const float* pDepth = which != 1 ? &depths[v] : nullptr;
          const uint32_t* pStencil = which != 0 ? &stencils[v] : nullptr;
          if (pStencil != nullptr && !hasStencil) continue;  // clears refuse it
          for (const RECT& r : kRects) {
            CImage fast = NoisyImage(format);
            CImage reference = fast;
            gfx_internal::FillDepth(fast, r, pDepth, pStencil);
            ReferenceFillDepth(reference, r, pDepth, pStencil);
            ASSERT_EQ(fast.bits, reference.bits)
                << "format " << format << " depth " << (pDepth ? *pDepth : -1.0f) << " stencil "
                << (pStencil ? static_cast<int64_t>(*pStencil) : -1) << " rect " << r.left << "," << r.top << ","
                << r.right << "," << r.bottom << " padding " << rule.padding << " alignment " << rule.alignment;
          }
        }
      }
    }
  }
}

TEST_F(GfxFillTest, StencilFillsKeepEveryDepthValueAsPerPixelWritesDo) {
  // A stencil-only write re-stores the depth it read; the fill keeps the depth bits
  // instead. Every depth value of the combined formats must come out the same both ways.
  struct SCase {
    D3DFORMAT format;
    uint32_t depthValues;
    uint32_t shift;  // of the depth bits in the pixel
  };
  const SCase cases[] = {{D3DFMT_D24S8, 1u << 24, 8}, {D3DFMT_D15S1, 1u << 15, 1}};
  const uint32_t stencil = 0xA5;
  constexpr uint32_t kBatchWidth = 4096, kBatchHeight = 16;
  for (const SCase& c : cases) {
    const uint32_t pixelBytes = GfxGetFormatInfo(c.format).dwBits / 8;
    CImage image;
    image.Init(c.format, kBatchWidth, kBatchHeight, 1);
    const RECT whole = {0, 0, static_cast<int32_t>(kBatchWidth), static_cast<int32_t>(kBatchHeight)};
    for (uint32_t first = 0; first < c.depthValues; first += kBatchWidth * kBatchHeight) {
      for (uint32_t i = 0; i < kBatchWidth * kBatchHeight; ++i) {
        const uint32_t raw = (((first + i) % c.depthValues) << c.shift) | (i & 1u);
        std::memcpy(image.Row(i / kBatchWidth) + (i % kBatchWidth) * pixelBytes, &raw, pixelBytes);
      }
      CImage reference = image;
      gfx_internal::FillDepth(image, whole, nullptr, &stencil);
      ReferenceFillDepth(reference, whole, nullptr, &stencil);
      ASSERT_EQ(image.bits, reference.bits) << "format " << c.format << " depth values from " << first;
    }
  }
}

TEST_F(GfxFillTest, FillsLeaveFormatsTheyCannotWriteAlone) {
  const float rgba[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  const float depth = 0.5f;
  const uint32_t stencil = 3;
  const RECT whole = {0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)};

  CImage block = NoisyImage(D3DFMT_DXT1);
  const auto blockBefore = block.bits;
  gfx_internal::FillColor(block, whole, rgba);
  gfx_internal::FillDepth(block, whole, &depth, &stencil);
  EXPECT_EQ(block.bits, blockBefore);

  CImage depthImage = NoisyImage(D3DFMT_D24S8);
  const auto depthBefore = depthImage.bits;
  gfx_internal::FillColor(depthImage, whole, rgba);
  gfx_internal::FillDepth(depthImage, whole, nullptr, nullptr);
  EXPECT_EQ(depthImage.bits, depthBefore) << "a colour fill on depth, or a depth fill writing nothing";

  CImage colour = NoisyImage(D3DFMT_A8R8G8B8);
  const auto colourBefore = colour.bits;
  gfx_internal::FillDepth(colour, whole, &depth, &stencil);
  EXPECT_EQ(colour.bits, colourBefore);
}

// Clears are recorded on the image and written when its bytes are reached. Whatever
// the mix of fills (rectangles inside others, depth or stencil alone, more fills than
// are recorded at once, reads and copies between them), the bytes must be those of
// the fills written at once, in order.
TEST_F(GfxFillTest, DeferredFillsReadAsTheFillsWrittenAtOnce) {
  const D3DFORMAT kFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A16B16G16R16F, D3DFMT_D24S8,
                                D3DFMT_D15S1,    D3DFMT_D24X4S4, D3DFMT_D24X8,       D3DFMT_D16};
  const float depths[] = {0.0f, 0.25f, 1.0f / 3.0f, 1.0f};
  const RECT whole = {0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)};
  for (const SPitchRule& rule : kPitchRules) {
    UsePitchRule(rule);
    for (D3DFORMAT format : kFormats) {
      const bool isDepth = GfxGetFormatInfo(format).bDepth;
      for (int run = 0; run < 40; ++run) {
        CImage lazy = NoisyImage(format);
        CImage reference = lazy;
        CImage copied = NoisyImage(format);
        const int fills = 1 + static_cast<int>(m_rng() % 20);
        for (int i = 0; i < fills; ++i) {
          // Whole-image fills half the time, so that later fills replace earlier ones.
          const RECT r = m_rng() % 2 == 0 ? whole : kRects[m_rng() % std::size(kRects)];
          if (!isDepth) {
            float rgba[4];
            gfx_internal::ArgbToFloat(static_cast<uint32_t>(m_rng()), rgba);
            lazy.DeferFillColor(r, rgba);
            gfx_internal::FillColor(reference, r, rgba);
          } else {
            // Depth, stencil or both; a stencil fill on a format without stencil too,
            // which takes the depth it finds.
            const int which = static_cast<int>(m_rng() % 3);
            const float depth = depths[m_rng() % std::size(depths)];
            const auto stencil = static_cast<uint32_t>(m_rng());
            const float* pDepth = which != 1 ? &depth : nullptr;
            const uint32_t* pStencil = which != 0 ? &stencil : nullptr;
            lazy.DeferFillDepth(r, pDepth, pStencil);
            gfx_internal::FillDepth(reference, r, pDepth, pStencil);
          }
          ASSERT_LE(lazy.PendingFillCount(), CImage::kMaxPendingFills);
          switch (m_rng() % 8) {
            case 0: {  // a read of one pixel's row writes everything out
              const uint32_t y = m_rng() % kHeight;
              ASSERT_EQ(std::memcmp(lazy.Row(y), reference.Row(y), lazy.rowBytes), 0)
                  << "format " << format << " run " << run << " fill " << i << " row " << y;
              ASSERT_EQ(lazy.PendingFillCount(), 0u);
              break;
            }
            case 1:  // a copy carries what is pending
              copied.CopyBytesFrom(lazy);
              ASSERT_EQ(copied.Bytes(), reference.bits) << "format " << format << " run " << run << " fill " << i;
              break;
            default:
              break;
          }
        }
        const CImage constCopy = lazy;
        ASSERT_EQ(constCopy.Bytes(), reference.bits) << "format " << format << " run " << run;
        ASSERT_EQ(lazy.Bytes(), reference.bits)
            << "format " << format << " run " << run << " padding " << rule.padding << " alignment " << rule.alignment;
        EXPECT_EQ(lazy.PendingFillCount(), 0u);
      }
    }
  }
}

TEST_F(GfxFillTest, RepeatedClearsStayRecordedWithoutWritingAndInitForgetsThem) {
  const RECT whole = {0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)};
  const RECT part = {3, 2, 29, 7};
  CImage depthImage = NoisyImage(D3DFMT_D24S8);
  const auto before = depthImage.bits;
  const float depth = 1.0f;
  const uint32_t stencil = 0;
  // A frame's clears: whole depth and stencil, then depth alone over part of it.
  for (int frame = 0; frame < 100; ++frame) {
    depthImage.DeferFillDepth(whole, &depth, &stencil);
    depthImage.DeferFillDepth(part, &depth, nullptr);
  }
  EXPECT_LE(depthImage.PendingFillCount(), 2u);
  EXPECT_EQ(depthImage.bits, before) << "nothing written before a read";

  // A fill on a locked image is written at once: its owner may be reading through the lock.
  CImage colour = NoisyImage(D3DFMT_A8R8G8B8);
  colour.locked = true;
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  colour.DeferFillColor(whole, white);
  EXPECT_EQ(colour.PendingFillCount(), 0u);
  EXPECT_EQ(colour.bits.data()[0], 0xFF);

  depthImage.Init(D3DFMT_D24S8, kWidth, kHeight, 1);
  EXPECT_EQ(depthImage.PendingFillCount(), 0u);
  EXPECT_TRUE(std::all_of(depthImage.Bytes().begin(), depthImage.Bytes().end(), [](uint8_t b) { return b == 0; }));
}

// The bytes one pixel holds after a fill, read from the middle of a padded image.
std::vector<uint8_t> PixelBytes(const CImage& image, uint32_t x, uint32_t y) {
  const uint32_t bytes = image.info.dwBits / 8;
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * bytes;
  return {p, p + bytes};
}

template <class T>
std::vector<uint8_t> BytesOf(std::initializer_list<T> values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

TEST_F(GfxFillTest, ColourBytesOfEachFormat) {
  // ARGB 0x80C04020: r = 192/255, g = 64/255, b = 32/255, a = 128/255, rounded to the
  // nearest step of each channel.
  struct SCase {
    D3DFORMAT format;
    std::vector<uint8_t> bytes;
  };
  const auto f = [](double v) { return static_cast<float>(v); };
  const SCase cases[] = {
      {D3DFMT_A8R8G8B8, BytesOf<uint32_t>({0x80C04020u})},
      {D3DFMT_X8R8G8B8, BytesOf<uint32_t>({0xFFC04020u})},
      {D3DFMT_A8B8G8R8, BytesOf<uint32_t>({0x802040C0u})},
      {D3DFMT_X8B8G8R8, BytesOf<uint32_t>({0xFF2040C0u})},
      {D3DFMT_R5G6B5, BytesOf<uint16_t>({(23u << 11) | (16u << 5) | 4u})},
      {D3DFMT_X1R5G5B5, BytesOf<uint16_t>({(1u << 15) | (23u << 10) | (8u << 5) | 4u})},
      {D3DFMT_A1R5G5B5, BytesOf<uint16_t>({(1u << 15) | (23u << 10) | (8u << 5) | 4u})},
      {D3DFMT_A4R4G4B4, BytesOf<uint16_t>({0x8B42u})},
      {D3DFMT_A8, {0x80}},
      {D3DFMT_L8, {0xC0}},
      {D3DFMT_A8L8, {0xC0, 0x80}},
      {D3DFMT_G16R16, BytesOf<uint16_t>({0xC0C0u, 0x4040u})},
      {D3DFMT_A2R10G10B10, BytesOf<uint32_t>({(2u << 30) | (770u << 20) | (257u << 10) | 128u})},
      {D3DFMT_A2B10G10R10, BytesOf<uint32_t>({(2u << 30) | (128u << 20) | (257u << 10) | 770u})},
      {D3DFMT_A16B16G16R16, BytesOf<uint16_t>({0xC0C0u, 0x4040u, 0x2020u, 0x8080u})},
      {D3DFMT_R16F, BytesOf<uint16_t>({0x3A06u})},
      {D3DFMT_G16R16F, BytesOf<uint16_t>({0x3A06u, 0x3404u})},
      {D3DFMT_A16B16G16R16F, BytesOf<uint16_t>({0x3A06u, 0x3404u, 0x3004u, 0x3804u})},
      {D3DFMT_R32F, BytesOf<float>({f(192.0 / 255)})},
      {D3DFMT_G32R32F, BytesOf<float>({f(192.0 / 255), f(64.0 / 255)})},
      {D3DFMT_A32B32G32R32F, BytesOf<float>({f(192.0 / 255), f(64.0 / 255), f(32.0 / 255), f(128.0 / 255)})},
  };
  UsePitchRule({5, 8});
  float rgba[4];
  gfx_internal::ArgbToFloat(0x80C04020u, rgba);
  for (const SCase& c : cases) {
    CImage image = NoisyImage(c.format);
    gfx_internal::FillColor(image, RECT{1, 1, 20, 5}, rgba);
    EXPECT_EQ(PixelBytes(image, 1, 1), c.bytes) << "format " << c.format;
    EXPECT_EQ(PixelBytes(image, 19, 4), c.bytes) << "format " << c.format;
  }
}

TEST_F(GfxFillTest, DepthBytesOfEachFormat) {
  // Depth 0.25 and stencil 0x1F, both written: unorm depth rounds to nearest, stencil
  // keeps the bits the format has, unused bits are zero.
  struct SCase {
    D3DFORMAT format;
    std::vector<uint8_t> bytes;
  };
  const SCase cases[] = {
      {D3DFMT_D16, BytesOf<uint16_t>({0x4000u})},
      {D3DFMT_D16_LOCKABLE, BytesOf<uint16_t>({0x4000u})},
      {D3DFMT_D15S1, BytesOf<uint16_t>({0x4001u})},
      {D3DFMT_D32, BytesOf<uint32_t>({0x40000000u})},
      {D3DFMT_D24X8, BytesOf<uint32_t>({0x40000000u})},
      {D3DFMT_D32F_LOCKABLE, BytesOf<float>({0.25f})},
      {D3DFMT_D24S8, BytesOf<uint32_t>({0x4000001Fu})},
      {D3DFMT_D24FS8, BytesOf<uint32_t>({0x4000001Fu})},
      {D3DFMT_D24X4S4, BytesOf<uint32_t>({0x4000000Fu})},
  };
  UsePitchRule({5, 8});
  const float depth = 0.25f;
  const uint32_t stencil = 0x1F;
  for (const SCase& c : cases) {
    const bool hasStencil = GfxGetFormatInfo(c.format).dwStencilBits != 0;
    CImage image = NoisyImage(c.format);
    gfx_internal::FillDepth(image, RECT{1, 1, 20, 5}, &depth, hasStencil ? &stencil : nullptr);
    EXPECT_EQ(PixelBytes(image, 1, 1), c.bytes) << "format " << c.format;
    EXPECT_EQ(PixelBytes(image, 19, 4), c.bytes) << "format " << c.format;
  }
}

// Image memory is not cleared by writing: a new image must still read zero, whether
// it replaces a written one of the same size, a larger or a smaller one.
TEST_F(GfxFillTest, AnImageMadeAgainReadsZeroWhateverItsOldBytesWere) {
  const struct {
    D3DFORMAT format;
    uint32_t width, height, depth;
  } kSizes[] = {{D3DFMT_A8R8G8B8, kWidth, kHeight, 1},
                {D3DFMT_A8R8G8B8, 512, 512, 1},  // a megabyte: storage of its own from the system
                {D3DFMT_R5G6B5, 3, 2, 1},
                {D3DFMT_DXT1, 16, 16, 2}};
  CImage image = NoisyImage(D3DFMT_A8R8G8B8);
  for (const auto& size : kSizes) {
    image.Init(size.format, size.width, size.height, size.depth);
    ASSERT_EQ(image.bits.size(), static_cast<size_t>(image.slicePitch) * size.depth);
    EXPECT_TRUE(std::all_of(image.bits.begin(), image.bits.end(), [](uint8_t b) { return b == 0; }))
        << size.format << " " << size.width << "x" << size.height;
    for (uint8_t& b : image.bits) b = static_cast<uint8_t>(m_rng() | 1);
  }
  // A copy keeps the bytes.
  const CImage copy = image;
  EXPECT_EQ(copy.bits, image.bits);
  EXPECT_NE(copy.bits.data(), image.bits.data());
}

}  // namespace
}  // namespace plat_test
