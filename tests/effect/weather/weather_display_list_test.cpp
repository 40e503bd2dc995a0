/*
 * Checks the motion and fading of single weather particles, then the list that batches their quads
 * for drawing. The particle tests need no device: they call Update with a fixed volume and compare
 * position, edge fade, alpha and age. The list tests follow the order the list needs: Create with
 * a capacity and shader, BeginFill, write quads and AddBatch for each group, EndFill, then Draw.
 * The device log shows which indices and vertices each batch draws.
 */
#include "effect/weather/weather_display_list.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/render/dx9_device_resources.h"
#include "engine/scene/material_shader_table.h"
#include "engine/shader/shader.h"
#include "tests/effect/effect_hub_fixture.h"

namespace {

using Effect::CWeatherBaseParticle;
using Effect::CWeatherDisplayList;

// The volume is 200 units wide on each axis, which is the distance a particle jumps when it wraps.
const S_VECTOR4 kLower{-100.0f, -100.0f, -100.0f, 1.0f};
const S_VECTOR4 kUpper{100.0f, 100.0f, 100.0f, 1.0f};

// Starts with a full edge fade and leaves position and velocity at their defaults for the test to
// set.
CWeatherBaseParticle LiveParticle(float fLifetime, float fAge) {
  CWeatherBaseParticle p;
  p.m_fEdgeFade = 1.0f;
  p.m_fLifetime = fLifetime;
  p.m_fAge = fAge;
  return p;
}

TEST(WeatherParticleTest, LeavingThroughTheBottomFadesWrapsByTheHeightAndFadesBackIn) {
  CWeatherBaseParticle p = LiveParticle(100.0f, 10.0f);
  p.m_vPosition = S_VECTOR4{0.0f, -95.0f, 0.0f, 1.0f};
  p.m_vVelocity = S_VECTOR4{0.0f, -10.0f, 0.0f, 0.0f};
  // Below the volume the fade drops by 0.1 an update; the update that takes it under 0
  // (the tenth or eleventh, as the sums round) moves the particle up by the height.
  int nWrap = 0;
  // The first update moves y from -95 to -105 and already expects a fade of 0.9, so the bounds are
  // tested after the move. Velocity is added whole at each update; the 1/60 does not scale it.
  for (int n = 1; n <= 11 && nWrap == 0; ++n) {
    const float fBefore = p.m_vPosition.y;
    p.Update(kLower, kUpper, 1.0f, 1.0f / 60.0f, 0.1f);
    if (p.m_vPosition.y > fBefore) {
      nWrap = n;
      // The wrap comes on top of the normal step: at the tenth update y goes from -185 to -195 and
      // then to 5, at the eleventh from -195 to -205 and then to -5. Both end inside the volume.
      EXPECT_FLOAT_EQ(p.m_vPosition.y, fBefore - 10.0f + 200.0f);
      EXPECT_EQ(p.m_fEdgeFade, 0.0f);
    } else {
      EXPECT_FLOAT_EQ(p.m_vPosition.y, -95.0f - 10.0f * n) << n;
      EXPECT_NEAR(p.m_fEdgeFade, 1.0f - 0.1f * n, 1e-5f) << n;
    }
  }
  ASSERT_TRUE(nWrap == 10 || nWrap == 11) << nWrap;
  // From here the particle is inside, so it moves by the plain step of -10 while the fade climbs
  // by 0.1 an update.
  const float fInside = p.m_vPosition.y - 10.0f;
  p.Update(kLower, kUpper, 1.0f, 1.0f / 60.0f, 0.1f);
  EXPECT_FLOAT_EQ(p.m_vPosition.y, fInside);
  EXPECT_FLOAT_EQ(p.m_fEdgeFade, 0.1f);
  p.Update(kLower, kUpper, 1.0f, 1.0f / 60.0f, 0.1f);
  EXPECT_FLOAT_EQ(p.m_fEdgeFade, 0.2f);
  EXPECT_FLOAT_EQ(p.m_vPosition.x, 0.0f);
  EXPECT_FLOAT_EQ(p.m_vPosition.z, 0.0f);
}

TEST(WeatherParticleTest, TheOpeningViewsFadeByHalfAnUpdate) {
  CWeatherBaseParticle p = LiveParticle(100.0f, 10.0f);
  p.m_vPosition = S_VECTOR4{150.0f, 0.0f, 0.0f, 1.0f};
  p.Update(kLower, kUpper, 1.0f, 0.0f, 0.5f);
  EXPECT_FLOAT_EQ(p.m_fEdgeFade, 0.5f);
  EXPECT_FLOAT_EQ(p.m_vPosition.x, 150.0f);
  // The fade goes 1, 0.5, 0, and the next step takes it under 0, so x becomes 150 - 200 = -50. The
  // age step of 0 does not hold this back.
  p.Update(kLower, kUpper, 1.0f, 0.0f, 0.5f);
  p.Update(kLower, kUpper, 1.0f, 0.0f, 0.5f);
  EXPECT_FLOAT_EQ(p.m_vPosition.x, -50.0f) << "wrapped back by the width";
}

TEST(WeatherParticleTest, AlphaRisesOverTheFirstQuarterAndFallsOverTheLast) {
  struct SCase {
    float fAge, fFade, fAlpha;
  };
  // With a lifetime of 2 each ramp lasts 0.5: age 0.25 gives 0.25 / 0.5 = 0.5, and age 1.75 gives
  // (2 - 1.75) / 0.5 = 0.5. A fade of 0.5 halves the rising ramp to 0.25 but leaves the middle at
  // 1, while a fade of 0 hides the particle in both.
  const SCase kCases[] = {{0.0f, 1.0f, 0.0f},  {0.25f, 1.0f, 0.5f}, {0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f},
                          {1.5f, 1.0f, 1.0f},  {1.75f, 1.0f, 0.5f}, {2.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                          {0.25f, 0.0f, 0.0f}, {1.0f, 0.5f, 1.0f},  {0.25f, 0.5f, 0.25f}};
  for (const SCase& c : kCases) {
    CWeatherBaseParticle p = LiveParticle(2.0f, c.fAge);
    p.Update(kLower, kUpper, c.fFade, 0.5f, 0.1f);
    // Alpha comes from the age before this update: age 0 gives 0, although the age is 0.5
    // afterwards.
    EXPECT_FLOAT_EQ(p.m_fAlpha, c.fAlpha) << "age " << c.fAge << " fade " << c.fFade;
    EXPECT_FLOAT_EQ(p.m_fAge, c.fAge + 0.5f);
  }
}

class WeatherDisplayListTest : public effect_test::EffectHubTest {
 protected:
  void SetUp() override {
    EffectHubTest::SetUp();
    // An ASSERT in the base SetUp returns only from that function, so this override has to stop by
    // itself.
    if (HasFatalFailure()) return;
    m_Table.Init(nullptr);
    WriteFiles();
    CEffectHub* pHub = CEffectHub::Create();
    ASSERT_NE(pHub, nullptr);
    ASSERT_TRUE(pHub->LoadEffectShaders(&m_Table));
    // The hub's slot number indexes this table, so the lookup has to come after LoadEffectShaders
    // has filled it.
    m_pShader = m_Table.GetShader(pHub->GetShaderSlot(8));
    ASSERT_NE(m_pShader, nullptr);
  }
  void TearDown() override {
    m_List.Release();
    // The hub may be null here if SetUp stopped early. The list goes first, as it was given a
    // shader from the table released below.
    if (CEffectHub* pHub = GetEffectHub()) pHub->ReleaseEffectShaderFiles();
    m_Table.Release();
    EffectHubTest::TearDown();
  }

  // Fills the list with quads in batches of the given sizes, additive and alpha in turn.
  void Fill(std::initializer_list<uint32_t> counts) {
    ASSERT_TRUE(m_List.BeginFill());
    bool bAdd = true;
    for (uint32_t n : counts) {
      // Fetched again for each batch, because AddBatch moves the write position on. The counts
      // together must fit the capacity given to Create.
      Effect::S_WEATHER_VERTEX* pQuad = m_List.GetNextQuad();
      for (uint32_t k = 0; k < 4 * n; ++k) pQuad[k] = Effect::S_WEATHER_VERTEX{{0, 0, 0, 1}, 0xFFFFFFFFu, {0, 0}};
      m_List.AddBatch(nullptr, bAdd ? Effect::kWeatherBlendAdd : Effect::kWeatherBlendAlpha, n);
      bAdd = !bAdd;
    }
    m_List.EndFill();
  }

  zeb2::CMaterialShaderTable m_Table;
  zeb2::CShader* m_pShader = nullptr;
  CWeatherDisplayList m_List;
};

TEST_F(WeatherDisplayListTest, CreateWritesTheQuadPatternOnce) {
  ASSERT_TRUE(m_List.Create(1000, m_pShader));
  auto* pIndices = static_cast<const uint32_t*>(m_List.GetIndexStream()->Lock(0, 0, plat::D3DLOCK_READONLY));
  ASSERT_NE(pIndices, nullptr);
  // Quad k uses vertices 4k to 4k + 3 as the triangles 0, 1, 2 and 1, 3, 2, which share the edge
  // from 1 to 2.
  const uint32_t kFirstTwo[12] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(pIndices[i], kFirstTwo[i]) << i;
  }
  // The last of 1,000 quads starts at index 6 * 999, and its first vertex is 4 * 999 = 3996.
  const uint32_t* pLast = pIndices + 6 * 999;
  EXPECT_EQ(pLast[0], 3996u);
  EXPECT_EQ(pLast[4], 3999u);
  m_List.GetIndexStream()->Unlock();
  bool bSawVertices = false;
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::CreateResource))
    bSawVertices = bSawVertices || r.a[1] == 112000u;
  EXPECT_TRUE(bSawVertices) << "a vertex stream of 1,000 quads of 112 bytes";
}

TEST_F(WeatherDisplayListTest, FillingRefusesALockedListAndBatchesPastTheCapacity) {
  ASSERT_TRUE(m_List.Create(4, m_pShader));
  ASSERT_TRUE(m_List.BeginFill());
  EXPECT_FALSE(m_List.BeginFill()) << "still locked";
  m_List.AddBatch(nullptr, 1, 3);
  EXPECT_EQ(m_List.GetRoom(), 1u);
  // A batch that does not fit is refused whole and not cut down to the one quad left.
  m_List.AddBatch(nullptr, 1, 2);
  EXPECT_EQ(m_List.GetBatchCount(), 1u) << "two quads do not fit in the one left";
  m_List.AddBatch(nullptr, 1, 0);
  EXPECT_EQ(m_List.GetBatchCount(), 1u) << "an empty batch is not recorded";
  // The first of these single quads takes the last room; the rest are refused for lack of it,
  // which leaves 4 quads in 2 batches.
  for (uint32_t b = 1; b < CWeatherDisplayList::kMaxBatches + 2; ++b) m_List.AddBatch(nullptr, 1, 1);
  EXPECT_EQ(m_List.GetUsed(), 4u);
  EXPECT_EQ(m_List.GetBatchCount(), 2u);
  m_List.EndFill();
  EXPECT_FALSE(m_List.IsLocked());
  EXPECT_EQ(m_List.GetNextQuad(), nullptr);
}

TEST_F(WeatherDisplayListTest, AnEmptyListDrawsNothingAndSetsNoState) {
  ASSERT_TRUE(m_List.Create(16, m_pShader));
  Fill({});
  Log().Clear();
  m_List.Draw();
  EXPECT_TRUE(Log().Records().empty());
  CWeatherDisplayList uncreated;
  EXPECT_FALSE(uncreated.BeginFill()) << "a list that was not made is never filled";
  uncreated.Draw();
  EXPECT_TRUE(Log().Records().empty());
}

TEST_F(WeatherDisplayListTest, EachBatchIsOneDrawOfItsQuadsWithItsBlendMode) {
  ASSERT_TRUE(m_List.Create(16, m_pShader));
  Fill({3, 2});
  ASSERT_EQ(m_List.GetBatchCount(), 2u);
  Log().Clear();
  // The device's count runs on from earlier draws, so only the difference is compared.
  const uint32_t dwDraws = m_pDevice->GetDrawCount();
  m_List.Draw();
  const auto draws = Log().Filter(plat::GfxCall::DrawIndexedPrimitive);
  const uint32_t dwPasses = m_pShader->GetPassCount();
  // One draw per batch and pass. The checks below take draws[0] and draws[1] as the two batches,
  // so both must be drawn within a pass before the next pass begins.
  ASSERT_EQ(draws.size(), 2u * dwPasses);
  EXPECT_EQ(m_pDevice->GetDrawCount() - dwDraws, 2u * dwPasses);
  // type, base vertex, minimum index, vertices, start index, triangles
  EXPECT_EQ(draws[0].a[2], 0u);
  EXPECT_EQ(draws[0].a[3], 12u);
  EXPECT_EQ(draws[0].a[4], 0u);
  EXPECT_EQ(draws[0].a[5], 6u);
  // The second batch starts after 3 quads: vertex 3 * 4 = 12 and index 3 * 6 = 18. Its 2 quads
  // make 8 vertices and 4 triangles.
  EXPECT_EQ(draws[1].a[2], 12u);
  EXPECT_EQ(draws[1].a[3], 8u);
  EXPECT_EQ(draws[1].a[4], 18u);
  EXPECT_EQ(draws[1].a[5], 4u);
  EXPECT_EQ(m_pDevice->GetBlendMode(), Effect::kWeatherBlendAlpha) << "the normal blend is left behind";
  EXPECT_EQ(m_pDevice->GetZWriteState(), 1u);
}

}  // namespace
