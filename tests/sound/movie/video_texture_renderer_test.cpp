// The video texture renderer and the movie graph on the headless device: the types
// taken, the texture's size, the copy, the timing of frames on the virtual clock and
// the end of a movie.

#include "sound/movie/video_texture_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/save/game_data.h"
#include "platform/clock.h"
#include "sound/movie/movie_graph.h"
#include "tests/sound/movie/movie_fixture.h"

namespace {

using movie_test::MovieDeviceTest;

// A 24-bit RGB type of the given frame size.
struct SType {
  // The format block sits beside the type whose pbFormat points at it, so an SType has to outlive
  // each use of its type.
  plat::VIDEOINFOHEADER info{};
  plat::CMediaType type;
  SType(int32_t nWidth, int32_t nHeight) {
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = nWidth;
    info.bmiHeader.biHeight = nHeight;
    info.bmiHeader.biBitCount = 24;
    type.majortype = plat::MEDIATYPE_Video;
    type.subtype = plat::MEDIASUBTYPE_RGB24;
    type.formattype = plat::FORMAT_VideoInfo;
    type.cbFormat = sizeof(info);
    type.pbFormat = reinterpret_cast<uint8_t*>(&info);
  }
};

// A sample over a plain byte vector, made on the test's stack. AddRef and Release return fixed
// numbers and free nothing, so the enclosing scope ends its life and it must not be kept past the
// call it is passed to.
class CBytesSample final : public plat::IMediaSample {
 public:
  explicit CBytesSample(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
  plat::HRESULT QueryInterface(const plat::GUID&, void**) override { return plat::E_NOINTERFACE; }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  plat::HRESULT GetPointer(uint8_t** pp) override {
    *pp = m_Bytes.data();
    return plat::S_OK;
  }
  int32_t GetSize() override { return static_cast<int32_t>(m_Bytes.size()); }
  int32_t GetActualDataLength() override { return static_cast<int32_t>(m_Bytes.size()); }
  // Both times are zero: the tests hand the sample straight to DoRenderSample, so no clock
  // schedules it.
  plat::HRESULT GetTime(plat::REFERENCE_TIME* pStart, plat::REFERENCE_TIME* pEnd) override {
    *pStart = *pEnd = 0;
    return plat::S_OK;
  }

 private:
  std::vector<uint8_t> m_Bytes;
};

class VideoTextureRendererTest : public MovieDeviceTest {
 protected:
  // The renderer's reference is given back before the base class takes its own things down. The
  // null test covers a test that did not call Make and a Create that failed.
  void TearDown() override {
    if (m_pRenderer != nullptr) m_pRenderer->Release();
    m_pRenderer = nullptr;
    MovieDeviceTest::TearDown();
  }
  // Keeps the one pointer that TearDown releases, so a second call in the same test would lose the
  // first renderer.
  CVideoTextureRenderer* Make() {
    m_pRenderer = CVideoTextureRenderer::Create();
    return m_pRenderer;
  }
  CVideoTextureRenderer* m_pRenderer = nullptr;
};

// Each refused type is a copy of the accepted one with a single field changed, so the result can
// be laid to that field. A wrong format block gives E_INVALIDARG, a wrong major type or subtype
// gives E_FAIL, and a null type is answered with E_POINTER.
TEST_F(VideoTextureRendererTest, OnlyTwentyFourBitRgbVideoIsTaken) {
  ASSERT_NE(Make(), nullptr);
  SType rgb24(16, 16);
  EXPECT_EQ(m_pRenderer->CheckMediaType(nullptr), plat::E_POINTER);
  EXPECT_EQ(m_pRenderer->CheckMediaType(&rgb24.type), plat::S_OK);
  SType wave = rgb24;
  wave.type.formattype = plat::FORMAT_WaveFormatEx;
  EXPECT_EQ(m_pRenderer->CheckMediaType(&wave.type), plat::E_INVALIDARG);
  SType audio = rgb24;
  audio.type.majortype = plat::MEDIATYPE_Audio;
  EXPECT_EQ(m_pRenderer->CheckMediaType(&audio.type), plat::E_FAIL);
  SType rgb32 = rgb24;
  rgb32.type.subtype = plat::MEDIASUBTYPE_RGB32;
  EXPECT_EQ(m_pRenderer->CheckMediaType(&rgb32.type), plat::E_FAIL);
}

// With powers of two 720 goes up to 1024 and 512 stays, while 1 becomes 2, the smallest side
// expected here. The source pitch is three bytes a pixel rounded up to a multiple of four: width 5
// gives 15, so 16, and width 4 gives 12 with no padding.
TEST_F(VideoTextureRendererTest, TextureSidesArePowersOfTwoWhereTheDeviceNeedsThem) {
  EXPECT_EQ(CVideoTextureRenderer::GetTextureSide(720, true), 1024u);
  EXPECT_EQ(CVideoTextureRenderer::GetTextureSide(1, true), 2u);
  EXPECT_EQ(CVideoTextureRenderer::GetTextureSide(512, true), 512u);
  EXPECT_EQ(CVideoTextureRenderer::GetTextureSide(720, false), 720u);
  EXPECT_EQ(CVideoTextureRenderer::GetSourcePitch(5), 16u);
  EXPECT_EQ(CVideoTextureRenderer::GetSourcePitch(4), 12u);
}

// The refused sizes are a width of 0 and a height of 4097, one past the limit. A negative height
// is allowed and stands for the same number of rows, so -8 gives 8.
TEST_F(VideoTextureRendererTest, FrameSizesOfZeroOrAbove4096AreRefusedAndASecondTypeReplacesTheTexture) {
  ASSERT_NE(Make(), nullptr);
  SType none(0, 16), tall(16, 4097), flipped(32, -8);
  EXPECT_EQ(m_pRenderer->SetMediaType(&none.type), plat::E_INVALIDARG);
  EXPECT_EQ(m_pRenderer->SetMediaType(&tall.type), plat::E_INVALIDARG);
  // Refusal has to come before a texture is made, or a live one would be counted here.
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture), 0u);
  ASSERT_EQ(m_pRenderer->SetMediaType(&flipped.type), plat::S_OK);
  EXPECT_EQ(m_pRenderer->m_dwHeight, 8u);  // the height's magnitude
  SType second(64, 64);
  ASSERT_EQ(m_pRenderer->SetMediaType(&second.type), plat::S_OK);
  // Still one texture after two accepted types, which shows that the first was released and not
  // merely forgotten.
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture), 1u);
  EXPECT_EQ(m_pRenderer->m_dwWidth, 64u);
}

// The pixel values differ by column in blue and green and by row in blue and red, so a wrong
// pitch, a swapped channel or a shifted row shows up as a wrong pixel.
TEST_F(VideoTextureRendererTest, AFrameOfWidthFiveIsCopiedRowByRowFromItsPaddedRows) {
  ASSERT_NE(Make(), nullptr);
  SType five(5, 2);
  ASSERT_EQ(m_pRenderer->SetMediaType(&five.type), plat::S_OK);
  EXPECT_EQ(m_pRenderer->m_dwPitch, 16u);
  std::vector<uint8_t> rows(32, 0xEE);  // padding bytes 15 and 31 must not be read as pixels
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      rows[y * 16 + x * 3 + 0] = static_cast<uint8_t>(10 * x + y);  // blue
      rows[y * 16 + x * 3 + 1] = static_cast<uint8_t>(100 + x);     // green
      rows[y * 16 + x * 3 + 2] = static_cast<uint8_t>(200 + y);     // red
    }
  }
  // 31 bytes where two rows of 16 need 32. Only a padding byte is lacking, yet the sample is
  // refused, because its length is held against whole padded rows. S_FALSE is still a success
  // code, unlike the errors for a null sample or an absent texture.
  CBytesSample shorter(std::vector<uint8_t>(rows.begin(), rows.end() - 1));
  EXPECT_EQ(m_pRenderer->DoRenderSample(&shorter), plat::S_FALSE);
  CBytesSample sample(rows);
  ASSERT_EQ(m_pRenderer->DoRenderSample(&sample), plat::S_OK);
  void* pBits = nullptr;
  // The lock returns the texture's own pitch, which need not be 5 x 4 = 20 bytes, so rows are
  // stepped by it and not by the width.
  const int32_t nPitch = m_pRenderer->m_pTexture->LockRect(&pBits, 0, 0);
  ASSERT_NE(pBits, nullptr);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      uint32_t dwPixel = 0;
      std::memcpy(&dwPixel, static_cast<uint8_t*>(pBits) + y * nPitch + x * 4, 4);
      // Alpha is filled with 0xFF, as the source has none. For x = 3, y = 1 the bytes are blue 31,
      // green 103 and red 201, giving 0xFFC9671F. Row y of the sample is expected in row y of the
      // texture: the copy does not turn the picture over.
      EXPECT_EQ(dwPixel, 0xFF000000u | (200u + y) << 16 | (100u + x) << 8 | (10u * x + y)) << x << "," << y;
    }
  }
  m_pRenderer->m_pTexture->UnlockRect(0);
}

// No media type was set, so there is no texture. The null sample is still reported as E_POINTER,
// so that check comes ahead of the one for the texture.
TEST_F(VideoTextureRendererTest, WithoutATextureOrASampleNothingIsCopied) {
  ASSERT_NE(Make(), nullptr);
  CBytesSample sample(std::vector<uint8_t>(64));
  EXPECT_EQ(m_pRenderer->DoRenderSample(nullptr), plat::E_POINTER);
  EXPECT_EQ(m_pRenderer->DoRenderSample(&sample), plat::E_UNEXPECTED);
}

// A 720-wide frame on a device that needs powers of two: a 1024-wide texture, drawn
// over 720/1024 of it.
TEST_F(VideoTextureRendererTest, AWideFrameOnAPowerOfTwoDeviceDrawsOnlyItsPartOfTheTexture) {
  // The capability is added before the movie is opened, since the texture's size is settled while
  // the graph is being built.
  plat::GfxHostConfig config = plat::GfxGetHostConfig();
  config.adapters[0].caps.TextureCaps |= plat::D3DPTEXTURECAPS_POW2;
  plat::GfxSetHostConfig(config);
  ASSERT_NE(CreateMovieJob(), nullptr);
  ASSERT_TRUE(OpenMovieFile(10));
  CMovieGraph* pGraph = GetMovieJob()->pGraph;
  EXPECT_EQ(pGraph->m_pRenderer->m_pTexture->GetEntry()->wWidth, 1024u);
  EXPECT_EQ(pGraph->m_pRenderer->m_pTexture->GetEntry()->wHeight, 16u);
  float fU = 0.0f, fV = 0.0f;
  pGraph->GetFrameCoverage(&fU, &fV);
  // The 16 rows are already a power of two, so only the width is cut: 720 / 1024 = 0.703125 across
  // and the full 1.0 down.
  EXPECT_FLOAT_EQ(fU, 720.0f / 1024.0f);
  EXPECT_FLOAT_EQ(fV, 1.0f);
}

class MovieGraphClockTest : public MovieDeviceTest {};

// After t seconds the texture shows frame round(t x 59.94), and GetFrame says the same.
TEST_F(MovieGraphClockTest, TheTextureShowsTheFrameNearestTheClockAndGetFrameAgrees) {
  ASSERT_NE(CreateMovieJob(), nullptr);
  ASSERT_TRUE(OpenMovieFile(3));
  CMovieGraph* pGraph = GetMovieJob()->pGraph;
  EXPECT_EQ(pGraph->m_nDrawWidth, GetGameData()->GetResolutionWidth());
  // The graph is started through its control interface directly, so the test has to set the
  // running state itself.
  ASSERT_EQ(pGraph->m_pControl->Run(), plat::S_OK);
  pGraph->m_dwState = kMovieGraphRunning;
  uint32_t dwSlept = 0;
  for (uint32_t dwMs : {20u, 117u, 250u, 334u, 466u}) {
    // The list holds times since the start, so only the difference is slept: 20, 97, 133, 84 and
    // 132 ms. At 117 ms the clock stands at 7.01 frames, so frame 7 is due; at 250 ms it stands at
    // 14.985, which rounds up to 15.
    plat::Sleep(dwMs - dwSlept);
    dwSlept = dwMs;
    const int32_t nExpected = static_cast<int32_t>(std::lround(dwMs / 1000.0 * 59.94));
    EXPECT_EQ(TextureFrame(), nExpected) << dwMs << " ms";
    EXPECT_EQ(pGraph->GetFrame(), nExpected) << dwMs << " ms";
    pGraph->PollEvents();
    EXPECT_EQ(pGraph->m_dwState, kMovieGraphRunning);
  }
  // This brings the total to 566 ms, past the end of the movie.
  plat::Sleep(100);
  EXPECT_EQ(pGraph->m_dwState, kMovieGraphRunning);  // the end is seen when it is polled
  pGraph->PollEvents();
  EXPECT_EQ(pGraph->m_dwState, kMovieGraphEnded);
  // Only the texture's locks came from the streaming thread.
  EXPECT_EQ(plat::GetGfxForeignCallCount(D3D()), 0u);
}

// Levels run from 0, the quietest, to 15, which is unattenuated; index 16 lies past the table's
// last level and gives the same 0. The values are hundredths of a decibel, so level 4 is -10 dB.
TEST_F(MovieGraphClockTest, TheVolumeLevelsAreTheSixteenAttenuations) {
  const int32_t kExpected[17] = {-10000, -3000, -2000, -1500, -1000, -800, -600, -500, -400,
                                 -300,   -250,  -200,  -150,  -100,  -50,  0,    0};
  for (uint32_t i = 0; i < 17; ++i) EXPECT_EQ(GetMovieVolume(i), kExpected[i]) << i;
  ASSERT_NE(CreateMovieJob(), nullptr);
  ASSERT_TRUE(OpenMovieFile(192));
  EXPECT_EQ(plat::movie::Script().Delivered().lVolume, 0);  // the opener sets level 15
  GetMovieJob()->pGraph->SetVolume(4);
  EXPECT_EQ(plat::movie::Script().Delivered().lVolume, -1000);
}

// Movie 7 takes its number in three digits, 2 also gets a _00 ending, and 192 maps to number 000.
// 193 is the first number refused.
TEST_F(MovieGraphClockTest, MoviePathsFollowTheNumbersAndAreBounded) {
  wchar_t szPath[kMoviePathLength];
  ASSERT_TRUE(FormatMoviePath(7, szPath));
  EXPECT_EQ(std::wstring(szPath), L".\\movie\\movie007.wmv");
  ASSERT_TRUE(FormatMoviePath(2, szPath));
  EXPECT_EQ(std::wstring(szPath), L".\\movie\\movie002_00.wmv");
  ASSERT_TRUE(FormatMoviePath(192, szPath));
  EXPECT_EQ(std::wstring(szPath), L".\\movie\\movie000_00.wmv");
  EXPECT_FALSE(FormatMoviePath(193, szPath));
}

TEST_F(MovieGraphClockTest, OpeningAMovieMarksItAndItsMusicSeen) {
  CGameData* pData = GetGameData();
  // Cleared first, so that the bits 0x1C found below can only have been set by this opening.
  pData->m_Settings.m_abyMusicUnlock[3] = 0;
  ASSERT_NE(CreateMovieJob(), nullptr);
  ASSERT_TRUE(OpenMovieFile(3));
  EXPECT_TRUE(pData->IsEventUnlocked(0));
  EXPECT_EQ(pData->m_Settings.m_abyMusicUnlock[3] & 0x1C, 0x1C);
  // A missing movie leaves the job without a graph.
  EXPECT_FALSE(OpenMovieFile(4));
  // The graph of movie 3, opened just above, is gone from the job as well, so a failed open does
  // not fall back to the earlier movie.
  EXPECT_EQ(GetMovieJob()->pGraph, nullptr);
}

// Makes one step of the build fail in each pass, from creating the graph to querying its event
// interface. Whatever was made before the failing step has to be released, which the live object
// count shows once the job is closed.
TEST_F(MovieGraphClockTest, AFailedBuildLeavesNoGraphAndNothingAlive) {
  for (plat::movie::Call call : {plat::movie::Call::kCreateGraph, plat::movie::Call::kLoad,
                                 plat::movie::Call::kRender, plat::movie::Call::kGetCapabilities,
                                 plat::movie::Call::kQueryMediaEvent}) {
    plat::movie::Script().FailCall(call);
    ASSERT_NE(CreateMovieJob(), nullptr);
    EXPECT_FALSE(OpenMovieFile(3)) << static_cast<int>(call);
    EXPECT_EQ(GetMovieJob()->pGraph, nullptr);
    CloseMovieJob();
    EXPECT_EQ(plat::movie::Script().LiveObjects(), 0u);
    // Without this the failure set in one pass would stay for the next, and a later step might not
    // be reached.
    plat::movie::Script().ClearFailures();
  }
}

}  // namespace
