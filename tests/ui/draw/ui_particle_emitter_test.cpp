// The menu particle emitter: what Setup draws from the game generator and in which
// order, how a particle moves, grows, fades and twinkles over its life, and the limits
// of the parameter block.
#include "ui/draw/ui_particle_emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "app/core/game_random.h"
#include "ui/draw/ui_atlas.h"

namespace {

// A second generator for the expected values, so the test does not share the code
// under test.
struct SReferenceRandom {
  uint32_t dwSeed;
  uint32_t Next() {
    dwSeed = dwSeed * 1103515245u + 12345u;
    return dwSeed >> 16;
  }
  float Fraction() { return static_cast<float>(Next()) / 65536.0f; }
  uint32_t Below(uint32_t n) { return n < 2 ? 0 : Next() % n; }
};

S_UI_PARTICLE_PARAMS MakeParams(int32_t nCount) {
  S_UI_PARTICLE_PARAMS p{};
  p.m_nCount = nCount;
  p.m_fScaleX = p.m_fScaleY = 1.0f;
  p.m_dwFlags = kParticlePicturesA | kParticlePicturesB;
  const float afA[4] = {100, 200, 500, 600}, afB[4] = {300, 100, 900, 300};
  for (int k = 0; k < 4; ++k) p.m_afPathA[k] = afA[k], p.m_afPathB[k] = afB[k];
  p.m_fSizeFactorStart = 1.0f;
  p.m_fSizeFactorEnd = 2.0f;
  const uint8_t abyLow[4] = {10, 200, 0, 100}, abyHigh[4] = {250, 20, 0, 255};
  for (int c = 0; c < 4; ++c) p.m_abyColourLow[c] = abyLow[c], p.m_abyColourHigh[c] = abyHigh[c];
  p.m_fSizeLow = 8.0f;
  p.m_fSizeHigh = 24.0f;
  p.m_nLifeLow = 30;
  p.m_nLifeHigh = 90;
  p.m_nTwinkleLow = 6;
  p.m_nTwinkleHigh = 20;
  return p;
}

class UiParticleEmitterTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRandomSeed(0x1234567u); }
  std::unique_ptr<CUiParticleEmitter> m_pEmitter = std::make_unique<CUiParticleEmitter>();
};

TEST_F(UiParticleEmitterTest, ResetLeavesAnEmptyEmitterWithItsDefaults) {
  const S_UI_PARTICLE_PARAMS& p = m_pEmitter->m_Params;
  EXPECT_EQ(p.m_nCount, 0);
  EXPECT_EQ(p.m_fScaleX, 256.0f);
  EXPECT_EQ(p.m_fScaleY, 256.0f);
  EXPECT_EQ(p.m_dwFlags, 3u);
  EXPECT_EQ(p.m_nLifeLow, 1);
  EXPECT_EQ(p.m_nLifeHigh, 1);
  EXPECT_EQ(p.m_nTwinkleLow, 1);
  EXPECT_EQ(p.m_nTwinkleHigh, 1);
  EXPECT_EQ(p.m_nFadeInFrames, 0);
  EXPECT_EQ(p.m_fSizeHigh, 0.0f);
  EXPECT_EQ(m_pEmitter->GetSpriteRunBytes(), 0u);
}

// Every particle takes its draws in the order path, four colour bytes, size, life,
// start of life, twinkle, twinkle phase, picture; nothing else steps the generator.
TEST_F(UiParticleEmitterTest, SetupDrawsEachParticleInItsOrder) {
  const S_UI_PARTICLE_PARAMS p = MakeParams(5);
  SReferenceRandom ref{GetRandomSeed()};
  m_pEmitter->m_fScale = 3.0f;
  m_pEmitter->Setup(p);
  EXPECT_EQ(m_pEmitter->m_fScale, 1.0f);

  for (int32_t i = 0; i < 5; ++i) {
    const S_UI_PARTICLE& particle = m_pEmitter->m_aParticle[i];
    const float fPath = ref.Fraction();
    for (int k = 0; k < 4; ++k)
      EXPECT_FLOAT_EQ(particle.m_afPath[k], p.m_afPathA[k] + (p.m_afPathB[k] - p.m_afPathA[k]) * fPath) << i;
    for (int c = 0; c < 4; ++c) {
      const float fByte = p.m_abyColourLow[c] + float(p.m_abyColourHigh[c] - p.m_abyColourLow[c]) * ref.Fraction();
      EXPECT_EQ((particle.m_dwColour >> (8 * c)) & 0xFFu, static_cast<uint32_t>(fByte)) << i << " byte " << c;
    }
    EXPECT_FLOAT_EQ(particle.m_fSize, (8.0f + 16.0f * ref.Fraction()) * 0.5f) << i;
    const int32_t nLife = static_cast<int32_t>(30.0f + 60.0f * ref.Fraction());
    EXPECT_EQ(particle.m_nLife, nLife) << i;
    EXPECT_EQ(particle.m_nLifeFrame, static_cast<int32_t>(ref.Below(nLife))) << i;
    const int32_t nHalf = static_cast<int32_t>(6.0f + 14.0f * ref.Fraction()) / 2;
    EXPECT_EQ(particle.m_nTwinkleHalf, nHalf) << i;
    EXPECT_EQ(particle.m_nTwinklePhase, static_cast<int32_t>(ref.Below(2 * nHalf))) << i;
    const uint32_t dwEntry = 168 + ref.Below(10);
    float afUV[4];
    GetAtlasEntryUV(g_UiAtlas[dwEntry], afUV);
    EXPECT_FLOAT_EQ(m_pEmitter->m_aSprite[i].m_fU0, afUV[0]) << i;
    EXPECT_FLOAT_EQ(m_pEmitter->m_aSprite[i].m_fV0, afUV[1]) << i;
    EXPECT_FALSE(m_pEmitter->m_aSprite[i].m_Prim.IsHidden()) << i;
  }
  EXPECT_EQ(GetRandomSeed(), ref.dwSeed);
  EXPECT_EQ(m_pEmitter->GetSpriteRunBytes(), 5 * sizeof(CPrimSprt));
}

// Draws that the steps make only sometimes: the start of a life needs two frames or
// more, the picture two pictures or more.
TEST_F(UiParticleEmitterTest, SetupCountsItsDraws) {
  struct SCase {
    const char* pszName;
    int32_t nLife;
    uint32_t dwFlags;
    uint32_t dwDrawsPerParticle;
  };
  // path 1 + colour 4 + size 1 + life 1 + twinkle 1 + twinkle phase 1 = 9, then the
  // optional start of life and picture.
  for (const SCase& c : {SCase{"long lives, both sets", 40, 3, 11}, SCase{"lives of 1, one set", 1, 1, 10},
                         SCase{"lives of 1, no set", 1, 0, 9}, SCase{"lives of 0 taken as 1", 0, 2, 10}}) {
    S_UI_PARTICLE_PARAMS p = MakeParams(7);
    p.m_nLifeLow = p.m_nLifeHigh = c.nLife;
    p.m_dwFlags = c.dwFlags;
    SReferenceRandom ref{GetRandomSeed()};
    for (uint32_t k = 0; k < 7 * c.dwDrawsPerParticle; ++k) ref.Next();
    m_pEmitter->Setup(p);
    EXPECT_EQ(GetRandomSeed(), ref.dwSeed) << c.pszName;
    EXPECT_GE(m_pEmitter->m_aParticle[6].m_nLife, 1) << c.pszName;
  }
}

TEST_F(UiParticleEmitterTest, CountsAreKeptInsideTheSpriteArray) {
  for (const auto& [nAsked, nKept] : {std::pair{-5, 0}, std::pair{0, 0}, std::pair{128, 128}, std::pair{500, 128}}) {
    const uint32_t dwSeed = GetRandomSeed();
    m_pEmitter->Setup(MakeParams(nAsked));
    EXPECT_EQ(m_pEmitter->m_Params.m_nCount, nKept) << nAsked;
    EXPECT_EQ(m_pEmitter->GetSpriteRunBytes(), nKept * sizeof(CPrimSprt)) << nAsked;
    if (nKept == 0) {
      EXPECT_EQ(GetRandomSeed(), dwSeed) << "no particle, no draw";
    }
  }
  // A count written straight into the block is bounded the same way.
  m_pEmitter->m_Params.m_nCount = 1000;
  m_pEmitter->Update();
  EXPECT_EQ(m_pEmitter->GetSpriteRunBytes(), 128 * sizeof(CPrimSprt));
}

TEST_F(UiParticleEmitterTest, FlagsWithoutAPictureSetHideTheParticles) {
  S_UI_PARTICLE_PARAMS p = MakeParams(4);
  m_pEmitter->Setup(p);
  EXPECT_FALSE(m_pEmitter->m_aSprite[2].m_Prim.IsHidden());
  p.m_dwFlags = 0x4;
  m_pEmitter->Setup(p);
  for (int32_t i = 0; i < 4; ++i) {
    m_pEmitter->Update();
    EXPECT_TRUE(m_pEmitter->m_aSprite[i].m_Prim.IsHidden()) << i;
  }
}

TEST_F(UiParticleEmitterTest, ACountOfZeroMakesUpdateDoNothing) {
  m_pEmitter->Setup(MakeParams(3));
  m_pEmitter->Setup(MakeParams(0));
  m_pEmitter->m_aSprite[0].m_fX0 = -77.0f;
  const int32_t nFrame = m_pEmitter->m_aParticle[0].m_nLifeFrame;
  const uint32_t dwSeed = GetRandomSeed();
  for (int k = 0; k < 5; ++k) m_pEmitter->Update();
  EXPECT_EQ(m_pEmitter->m_aSprite[0].m_fX0, -77.0f);
  EXPECT_EQ(m_pEmitter->m_aParticle[0].m_nLifeFrame, nFrame);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
}

TEST_F(UiParticleEmitterTest, LivesOfOneKeepEveryParticleAtItsPathStart) {
  S_UI_PARTICLE_PARAMS p = MakeParams(16);
  p.m_nLifeLow = p.m_nLifeHigh = 1;
  m_pEmitter->Setup(p);
  for (int nFrame = 0; nFrame < 20; ++nFrame) {
    m_pEmitter->Update();
    for (int32_t i = 0; i < 16; ++i) {
      const S_UI_PARTICLE& particle = m_pEmitter->m_aParticle[i];
      const CPrimSprt& s = m_pEmitter->m_aSprite[i];
      ASSERT_EQ(particle.m_nLifeFrame, 0);
      EXPECT_FLOAT_EQ((s.m_fX0 + s.m_fX1) * 0.5f, particle.m_afPath[0]) << i;
      EXPECT_FLOAT_EQ((s.m_fY0 + s.m_fY1) * 0.5f, particle.m_afPath[1]) << i;
    }
  }
}

TEST_F(UiParticleEmitterTest, IdenticalPathsPutAllParticlesOnOneLine) {
  S_UI_PARTICLE_PARAMS p = MakeParams(32);
  const float afPath[4] = {100, 200, 500, 600};  // the line y = x + 100
  for (int k = 0; k < 4; ++k) p.m_afPathA[k] = p.m_afPathB[k] = afPath[k];
  m_pEmitter->Setup(p);
  for (int nFrame = 0; nFrame < 50; ++nFrame) {
    m_pEmitter->Update();
    for (int32_t i = 0; i < 32; ++i) {
      const CPrimSprt& s = m_pEmitter->m_aSprite[i];
      const float fX = (s.m_fX0 + s.m_fX1) * 0.5f, fY = (s.m_fY0 + s.m_fY1) * 0.5f;
      EXPECT_NEAR(fY, fX + 100.0f, 1e-3f) << i;
      EXPECT_GE(fX, 100.0f - 1e-3f);
      EXPECT_LT(fX, 500.0f);
    }
  }
}

// One particle of fixed looks (life 10, twinkle half-period 4, fading in over 2 frames
// and out over 4, alpha 200, size 10) at chosen points of its life and twinkle.
TEST_F(UiParticleEmitterTest, ParticleGrowsFadesAndTwinklesOverItsLife) {
  S_UI_PARTICLE_PARAMS p = MakeParams(1);
  p.m_fScaleX = 2.0f;
  p.m_fScaleY = 1.0f;
  p.m_nFadeInFrames = 2;
  p.m_nFadeOutFrames = 4;
  for (int c = 0; c < 4; ++c) p.m_abyColourLow[c] = p.m_abyColourHigh[c] = static_cast<uint8_t>(50 * c + 50);
  p.m_fSizeLow = p.m_fSizeHigh = 20.0f;
  p.m_fSizeFactorStart = 1.0f;
  p.m_fSizeFactorEnd = 3.0f;
  p.m_nLifeLow = p.m_nLifeHigh = 10;
  p.m_nTwinkleLow = p.m_nTwinkleHigh = 9;  // half-period 9 / 2 = 4
  m_pEmitter->Setup(p);
  m_pEmitter->m_fScale = 1.5f;
  S_UI_PARTICLE& particle = m_pEmitter->m_aParticle[0];
  const CPrimSprt& s = m_pEmitter->m_aSprite[0];
  ASSERT_EQ(particle.m_nTwinkleHalf, 4);
  ASSERT_EQ(particle.m_dwColour, 0xC8966432u);

  struct SCase {
    int32_t nFrame, nPhase;
    uint32_t dwAlpha;  // 200 x fade x twinkle
  };
  for (const SCase& c : {SCase{0, 0, 0}, SCase{1, 0, 100}, SCase{2, 0, 200}, SCase{3, 4, 0}, SCase{3, 6, 100},
                         SCase{5, 1, 150}, SCase{6, 0, 200}, SCase{7, 2, 75}, SCase{9, 7, 37}}) {
    particle.m_nLifeFrame = c.nFrame;
    particle.m_nTwinklePhase = c.nPhase;
    m_pEmitter->Layout();
    EXPECT_EQ(s.m_dwColor >> 24, c.dwAlpha) << "frame " << c.nFrame << " phase " << c.nPhase;
    EXPECT_EQ(s.m_dwColor & 0xFFFFFFu, 0x966432u);
  }

  // Halfway through its life: the centre halfway along the path, the size factor 2.
  particle.m_nLifeFrame = 5;
  m_pEmitter->Layout();
  const float fX = (particle.m_afPath[0] + particle.m_afPath[2]) * 0.5f;
  const float fY = (particle.m_afPath[1] + particle.m_afPath[3]) * 0.5f;
  const float fHalf = 2.0f * 10.0f * 1.5f;
  EXPECT_FLOAT_EQ(s.m_fX0, fX - 2.0f * fHalf);
  EXPECT_FLOAT_EQ(s.m_fX1, fX + 2.0f * fHalf);
  EXPECT_FLOAT_EQ(s.m_fY0, fY - fHalf);
  EXPECT_FLOAT_EQ(s.m_fY1, fY + fHalf);

  // The life and the twinkle start again at their ends.
  particle.m_nLifeFrame = 9;
  particle.m_nTwinklePhase = 7;
  m_pEmitter->Update();
  EXPECT_EQ(particle.m_nLifeFrame, 0);
  EXPECT_EQ(particle.m_nTwinklePhase, 0);
  EXPECT_FLOAT_EQ(s.m_fX0 + 2.0f * 10.0f * 1.5f, particle.m_afPath[0]);
}

}  // namespace
