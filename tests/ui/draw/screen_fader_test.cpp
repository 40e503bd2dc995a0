#include "ui/draw/screen_fader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "app/core/game_heap.h"
#include "engine/render/dx9_2d_batch.h"
#include "tests/engine/render/test_device_fixture.h"
#include "ui/draw/prim_queue.h"

namespace {

uint32_t Alpha(const CPrimSprt& s) { return s.m_dwColor >> 24; }

// The fader is one object for the program; every test starts it from its laid-out
// state with no fade running. Without a primitive queue Draw only sets the alphas,
// which is what these tests read.
class ScreenFaderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetPrimQueue(), nullptr) << "these tests read the layers without drawing them";
    m_pFader = &CScreenFader::GetInstance();
    m_pFader->ResetLayout();
    m_pFader->StartFade(0, 0.0f);
  }

  // Draws then steps one frame, frame after frame, while the given layer is drawn;
  // returns the alphas it was drawn with.
  std::vector<uint32_t> RunFade(uint32_t uMaxFrames) {
    std::vector<uint32_t> alphas;
    for (uint32_t i = 0; i < uMaxFrames && m_pFader->m_bFadeActive != 0; ++i) {
      m_pFader->Draw();
      alphas.push_back(Alpha(m_pFader->m_FadeSprite));
      m_pFader->Update();
    }
    return alphas;
  }
  std::vector<uint32_t> RunDim(uint32_t uFrames) {
    std::vector<uint32_t> alphas;
    for (uint32_t i = 0; i < uFrames && m_pFader->m_nDimState != CScreenFader::kDimNone; ++i) {
      m_pFader->Draw();
      alphas.push_back(Alpha(m_pFader->m_DimSprite));
      m_pFader->Update();
    }
    return alphas;
  }
  void OpenDim() {
    m_pFader->m_nDimState = CScreenFader::kDimOpening;
    m_pFader->m_nDimCounter = 0;
  }
  void CloseDim() {
    m_pFader->m_nDimState = CScreenFader::kDimClosing;
    m_pFader->m_nDimCounter = 0;
  }

  CScreenFader* m_pFader = nullptr;
};

TEST_F(ScreenFaderTest, LayersCoverTheLayoutScreenInColourOnlyBlack) {
  for (const CPrimSprt* pSprite : {&m_pFader->m_FadeSprite, &m_pFader->m_DimSprite}) {
    EXPECT_EQ(pSprite->m_fX0, 0.0f);
    EXPECT_EQ(pSprite->m_fY0, 0.0f);
    EXPECT_EQ(pSprite->m_fX1, 1280.0f);
    EXPECT_EQ(pSprite->m_fY1, 720.0f);
    EXPECT_EQ(pSprite->m_dwColor & 0x00FFFFFFu, 0u);
    EXPECT_EQ(pSprite->m_Prim.GetKind(), 0u);
    EXPECT_EQ(pSprite->m_Prim.GetCombineMode(), 3u);
    EXPECT_EQ(pSprite->m_Prim.GetDepthFunc(), 0u);
    EXPECT_EQ(pSprite->m_Prim.GetBlendIndex(), 0u);
    EXPECT_EQ(pSprite->m_pTexture, nullptr);
  }
  EXPECT_EQ(m_pFader->m_nDimState, CScreenFader::kDimNone);
  EXPECT_EQ(&CScreenFader::GetInstance(), m_pFader);
}

// Alpha of each frame of a 30-frame fade: 255 × frames left / 30, truncated.
const std::vector<uint32_t> kFade30 = {255, 246, 238, 229, 221, 212, 204, 195, 187, 178, 170, 161, 153, 144, 136,
                                       127, 119, 110, 102, 93,  85,  76,  68,  59,  51,  42,  34,  25,  17,  8};

TEST_F(ScreenFaderTest, HalfSecondFadeInRunsThirtyFramesAndSwitchesItselfOff) {
  m_pFader->StartFade(0, 0.5f);
  EXPECT_EQ(m_pFader->m_dwFadeTotal, 30u);
  EXPECT_EQ(RunFade(100), kFade30);
  EXPECT_EQ(m_pFader->m_bFadeActive, 0);
  EXPECT_EQ(m_pFader->m_dwFadeCounter, 0u);
}

TEST_F(ScreenFaderTest, HalfSecondFadeOutEndsAndStaysAtFullBlack) {
  m_pFader->StartFade(1, 0.5f);
  const std::vector<uint32_t> alphas = RunFade(40);
  ASSERT_EQ(alphas.size(), 40u);  // a finished fade-out keeps drawing
  for (size_t i = 0; i < kFade30.size(); ++i) EXPECT_EQ(alphas[i], 255 - kFade30[i]) << "frame " << i;
  for (size_t i = 30; i < alphas.size(); ++i) EXPECT_EQ(alphas[i], 255u) << "frame " << i;
  EXPECT_EQ(m_pFader->m_dwFadeCounter, 0u);
  EXPECT_EQ(m_pFader->m_bFadeActive, 1);
}

TEST_F(ScreenFaderTest, FadeLengthsConvertToWholeFrames) {
  struct Case {
    float fSeconds;
    uint32_t uFrames;
  };
  for (const Case& c : {Case{0.5f, 30}, Case{1.0f, 60}, Case{0.025f, 1}, Case{0.01f, 0}, Case{0.0f, 0},
                        Case{-2.0f, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0},
                        Case{-std::numeric_limits<float>::infinity(), 0}, Case{1e30f, UINT32_MAX},
                        Case{std::numeric_limits<float>::infinity(), UINT32_MAX}}) {
    EXPECT_EQ(FadeSecondsToFrames(c.fSeconds), c.uFrames) << c.fSeconds;
  }
}

TEST_F(ScreenFaderTest, ZeroLengthFadesShowTheirEndAtOnce) {
  // Fade-out: black at once, and black it stays.
  m_pFader->StartFade(1, 0.01f);
  EXPECT_EQ(m_pFader->m_dwFadeCounter, 0u);
  EXPECT_EQ(m_pFader->m_dwFadeTotal, 1u);
  EXPECT_EQ(RunFade(3), (std::vector<uint32_t>{255, 255, 255}));

  // Fade-in: nothing is drawn.
  m_pFader->StartFade(0, 0.01f);
  EXPECT_EQ(m_pFader->m_bFadeActive, 0);
  EXPECT_TRUE(RunFade(3).empty());

  // A negative or NaN length is a zero-length fade, not a wrapped frame count.
  m_pFader->StartFade(1, -1.0f);
  EXPECT_EQ(RunFade(1), (std::vector<uint32_t>{255}));
  m_pFader->StartFade(0, std::nanf(""));
  EXPECT_EQ(m_pFader->m_bFadeActive, 0);
}

TEST_F(ScreenFaderTest, FadeAlphaClampsCounterAndTotal) {
  struct Case {
    int32_t nDirection;
    uint32_t dwCounter, dwTotal, uAlpha;
  };
  for (const Case& c : {Case{0, 5, 0, 255}, Case{1, 5, 0, 0}, Case{0, 50, 30, 255}, Case{0, 0, 30, 0},
                        Case{2, 15, 30, 128}, Case{0, UINT32_MAX, UINT32_MAX, 255},
                        Case{0, UINT32_MAX - 1, UINT32_MAX, 254}}) {
    EXPECT_EQ(FadeLayerAlpha(c.nDirection, c.dwCounter, c.dwTotal), c.uAlpha)
        << c.nDirection << " " << c.dwCounter << "/" << c.dwTotal;
  }
}

TEST_F(ScreenFaderTest, DimLayerOpensToItsPeakAndCloses) {
  OpenDim();
  // Twelve frames opening, then shown at 112 until closed.
  EXPECT_EQ(RunDim(15), (std::vector<uint32_t>{0, 9, 18, 28, 37, 46, 56, 65, 74, 84, 93, 102, 112, 112, 112}));
  EXPECT_EQ(m_pFader->m_nDimState, CScreenFader::kDimShown);
  CloseDim();
  // Eight frames closing, then gone.
  EXPECT_EQ(RunDim(20), (std::vector<uint32_t>{112, 98, 84, 70, 56, 42, 28, 14}));
  EXPECT_EQ(m_pFader->m_nDimState, CScreenFader::kDimNone);
}

TEST_F(ScreenFaderTest, ClosingWhileOpeningRestartsFromThePeak) {
  OpenDim();
  EXPECT_EQ(RunDim(4), (std::vector<uint32_t>{0, 9, 18, 28}));
  CloseDim();
  EXPECT_EQ(RunDim(20), (std::vector<uint32_t>{112, 98, 84, 70, 56, 42, 28, 14}));
}

TEST_F(ScreenFaderTest, StartingAFadeRemovesTheDimLayerAtOnce) {
  OpenDim();
  RunDim(20);
  ASSERT_EQ(m_pFader->m_nDimState, CScreenFader::kDimShown);
  const uint32_t uDimAlpha = Alpha(m_pFader->m_DimSprite);
  m_pFader->StartFade(1, 0.5f);
  EXPECT_EQ(m_pFader->m_nDimState, CScreenFader::kDimNone);
  m_pFader->m_DimSprite.m_dwColor = 0xABu;
  m_pFader->Draw();
  EXPECT_EQ(m_pFader->m_DimSprite.m_dwColor, 0xABu) << "the dim layer was drawn";
  EXPECT_EQ(uDimAlpha, 112u);
}

TEST_F(ScreenFaderTest, DrawWritesOnlyTheAlphaByte) {
  m_pFader->m_FadeSprite.m_dwColor = 0x00123456u;
  m_pFader->StartFade(1, 0.0f);
  m_pFader->Draw();
  EXPECT_EQ(m_pFader->m_FadeSprite.m_dwColor, 0xFF123456u);
  m_pFader->ResetLayout();
}

// The fader drawing through the primitive queue on a headless device, at a 640 x 360
// picture. No program pack is loaded: the layers need none.
class ScreenFaderDrawTest : public zeb2::DeviceTest {
 protected:
  static constexpr size_t kHeapSize = 1u << 20;

  void SetUp() override {
    DeviceTest::SetUp();
    m_pHeap = static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize));
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pHeap, kHeapSize));
    m_nResolution = GetGameData()->m_Settings.m_iResolution;
    GetGameData()->m_Settings.m_iResolution = 0;
    ASSERT_NE(CPrimQueue::Create(), nullptr);
    m_pFader = &CScreenFader::GetInstance();
    m_pFader->ResetLayout();
    m_pFader->StartFade(0, 0.0f);
    ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
    Log().Clear();
  }
  void TearDown() override {
    if (m_pDevice != nullptr && m_pDevice->IsSceneOpen()) m_pDevice->EndScene();
    CPrimQueue::Destroy();
    GetGameData()->m_Settings.m_iResolution = m_nResolution;
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
    std::free(m_pHeap);
    DeviceTest::TearDown();
  }

  // The batch's vertices [0, uCount) after the last 2D pass (each pass starts over).
  std::vector<zeb2::S_DX9_GD_2D_VERTEX> LastPassVertices(uint32_t uCount) {
    std::vector<zeb2::S_DX9_GD_2D_VERTEX> v(uCount);
    const void* pBuffer = nullptr;
    for (const plat::GfxLogRecord& r : Calls(plat::GfxCall::SetStreamSource))
      if (r.a[0] == 0 && r.a[2] == sizeof(zeb2::S_DX9_GD_2D_VERTEX) && r.p[0] != nullptr) pBuffer = r.p[0];
    if (pBuffer == nullptr) {
      ADD_FAILURE() << "no batch buffer";
      return v;
    }
    auto* pVB = static_cast<plat::IGfxVertexBuffer*>(const_cast<void*>(pBuffer));
    void* pData = nullptr;
    if (plat::GfxSucceeded(pVB->Lock(0, uCount * sizeof(zeb2::S_DX9_GD_2D_VERTEX), &pData, plat::D3DLOCK_READONLY))) {
      std::memcpy(v.data(), pData, v.size() * sizeof(zeb2::S_DX9_GD_2D_VERTEX));
      pVB->Unlock();
    } else {
      ADD_FAILURE() << "batch buffer not readable";
    }
    return v;
  }

  uint8_t* m_pHeap = nullptr;
  int32_t m_nResolution = 0;
  CScreenFader* m_pFader = nullptr;
};

TEST_F(ScreenFaderDrawTest, EachLayerFlushesSoTheScreenDrawsBeneathThem) {
  // What the screen queued before Draw goes out with the dim layer, above it; the fade
  // layer follows in a pass of its own.
  CPrimSprt screen;
  screen.m_fX1 = 64.0f;
  screen.m_fY1 = 64.0f;
  CPrimQueue* pQueue = GetPrimQueue();
  pQueue->AddRange(PrimHeader(&screen), sizeof(screen));
  m_pFader->m_nDimState = CScreenFader::kDimShown;
  m_pFader->StartFade(1, 0.0f);  // a finished fade-out: full black
  m_pFader->m_nDimState = CScreenFader::kDimShown;
  m_pFader->Draw();

  // The screen's textured sprite and the colour-only dim layer are two draws of one
  // pass (the second appended behind the first); the fade layer's pass starts over.
  const std::vector<plat::GfxLogRecord> draws = Calls(plat::GfxCall::DrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 3u);
  const uint32_t auMinIndex[3] = {0, 4, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(draws[i].a[2], auMinIndex[i]) << draws[i].ToString();
    EXPECT_EQ(draws[i].a[3], 4u) << draws[i].ToString();
  }
  EXPECT_EQ(pQueue->GetRangeCount(), 0);

  // The fade layer covers the picture in opaque black (pixel-centred corners).
  const std::vector<zeb2::S_DX9_GD_2D_VERTEX> v = LastPassVertices(4);
  EXPECT_EQ(v[0].dwColor, 0xFF000000u);
  EXPECT_EQ(v[0].x, -0.5f);
  EXPECT_EQ(v[0].y, -0.5f);
  EXPECT_EQ(v[3].x, 639.5f);
  EXPECT_EQ(v[3].y, 359.5f);
}

TEST_F(ScreenFaderDrawTest, NothingToShowOpensNoBatch) {
  m_pFader->Draw();
  EXPECT_TRUE(Calls(plat::GfxCall::DrawIndexedPrimitive).empty());
  m_pFader->StartFade(1, 0.5f);
  m_pFader->Draw();  // the first frame of a fade-out draws alpha 0, but draws it
  EXPECT_EQ(Calls(plat::GfxCall::DrawIndexedPrimitive).size(), 1u);
  EXPECT_EQ(LastPassVertices(1)[0].dwColor, 0x00000000u);
}

}  // namespace

namespace {

TEST_F(ScreenFaderTest, ApplicationFadeAccessorsReachTheFaderOnceRegistered) {
  RegisterScreenFade(nullptr);
  StartScreenFade(1, 0.5f);
  EXPECT_TRUE(IsScreenFadeFinished()) << "without a fader every fade is finished";
  EXPECT_EQ(m_pFader->m_bFadeActive, 0);

  RegisterScreenFaderAsScreenFade();
  StartScreenFade(1, 0.05f);  // three frames
  EXPECT_FALSE(IsScreenFadeFinished());
  for (int i = 0; i < 3; ++i) UpdateScreenFade();
  EXPECT_TRUE(IsScreenFadeFinished());
  DrawScreenFade();
  EXPECT_EQ(Alpha(m_pFader->m_FadeSprite), 255u);
  RegisterScreenFade(nullptr);
}

}  // namespace
