// The custom particles: the link beams' quads per view (against hand values), their
// lists' capacity and index pattern, the core's texture frames, the beams that build
// nothing, and the lists' draws on the recording device.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effect/billboard/custom_particle_manager.h"
#include "effect/shaders/post_effect_shaders.h"
#include "tests/effect/effect_draw_fixture.h"
#include "view/core/view_set.h"

namespace effect_draw_test {
namespace {

using Effect::CCustomParticleDisplayList;
using Effect::CCustomParticleManager;
using Effect::CGekiRavokLinkEffect;
using Effect::S_EFFECT_QUAD_VERTEX;
using plat::GfxCall;

// One vertex copied out of a stream in plain fields, so that the stream can be unlocked before
// anything is compared.
struct S_CORNER {
  float x, y, z, w;
  uint32_t dwColour;
  float u, v;
};

class CustomParticleTest : public EffectDrawTest {
 protected:
  void SetUp() override {
    EffectDrawTest::SetUp();
    // A failed ASSERT in the base set-up returns only from that function, so this check keeps the
    // manager from being set up on a fixture that is not ready.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_Manager.BattleSetUp(m_Resources));
  }
  void TearDown() override {
    // The lists' streams are given back before the base fixture is taken down. A test may have
    // ended the battle itself already, so this can be the second call.
    m_Manager.BattleEnd();
    EffectDrawTest::TearDown();
  }

  // A beam from (10, 20, 30) to (10, 20, 130), seen from an eye at (110, 20, 30): it
  // runs along +z, the eye lies along +x of A, so its width direction is t x d = -y.
  void Aim(uint32_t i) {
    // The frame counter is left as it is, so a beam can be aimed again without starting its
    // texture frames over.
    CGekiRavokLinkEffect* pLink = m_Manager.GetLink(i);
    pLink->m_vStart = S_VECTOR4{10.0f, 20.0f, 30.0f, 1.0f};
    pLink->m_vEnd = S_VECTOR4{10.0f, 20.0f, 130.0f, 1.0f};
    pLink->m_byActive = 1;
  }
  static constexpr S_VECTOR4 kEye{110.0f, 20.0f, 30.0f, 1.0f};

  // Reads back what the last submission wrote for a view: list 0 is the beam, list 1 the core. An
  // unreadable stream gives an empty vector, so callers assert the size before they index it.
  std::vector<S_CORNER> Corners(uint32_t dwView, uint32_t k) {
    CCustomParticleDisplayList* pList = m_Manager.GetList(dwView, k);
    std::vector<S_CORNER> corners;
    const auto* p = static_cast<const S_EFFECT_QUAD_VERTEX*>(pList->GetVertexStream()->Lock(0, 0, 0));
    if (p == nullptr) return corners;
    // Reads up to the quads in use, not to the capacity: vertices beyond them may be left from an
    // earlier submission or never written.
    for (uint32_t i = 0; i < 4 * pList->GetQuadCount(); ++i) {
      corners.push_back({p[i].afPosition[0], p[i].afPosition[1], p[i].afPosition[2], p[i].afPosition[3],
                         p[i].dwColour, p[i].afUV[0], p[i].afUV[1]});
    }
    pList->GetVertexStream()->Unlock();
    return corners;
  }
  static void ExpectCorner(const S_CORNER& c, const S_CORNER& e) {
    EXPECT_FLOAT_EQ(c.x, e.x);
    EXPECT_FLOAT_EQ(c.y, e.y);
    EXPECT_FLOAT_EQ(c.z, e.z);
    EXPECT_FLOAT_EQ(c.w, e.w);
    EXPECT_EQ(c.dwColour, e.dwColour);
    EXPECT_FLOAT_EQ(c.u, e.u);
    EXPECT_FLOAT_EQ(c.v, e.v);
  }

  CCustomParticleManager m_Manager;
};

TEST_F(CustomParticleTest, TheBattleSetUpMakesFourListsAndResetsBothLinks) {
  for (uint32_t v = 0; v < 2; ++v) {
    for (uint32_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(testing::Message() << "view " << v << " list " << k);
      CCustomParticleDisplayList* pList = m_Manager.GetList(v, k);
      EXPECT_EQ(pList->GetTextureIndex(), k == 0 ? 45u : 67u);
      EXPECT_EQ(pList->GetShaderItem(), 12u);
      EXPECT_EQ(pList->GetBlendMode(), 0x04110400u);
      EXPECT_EQ(pList->GetCapacity(), 2u);
      ASSERT_NE(pList->GetVertexStream(), nullptr);
      // Room for both links: two quads of four 28-byte vertices, 224 bytes.
      EXPECT_EQ(pList->GetVertexStream()->m_dwSize, 2u * 112u);
      EXPECT_TRUE(pList->GetVertexStream()->m_bDynamic);
      const auto* pIndex = static_cast<const uint32_t*>(pList->GetIndexStream()->Lock(0, 0, 0));
      ASSERT_NE(pIndex, nullptr);
      // Six indices a quad, the second six being the first plus 4. Both triangles share the edge
      // from 1 to 2, so four vertices are enough for a quad.
      EXPECT_EQ(std::vector<uint32_t>(pIndex, pIndex + 12),
                (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
      pList->GetIndexStream()->Unlock();
    }
  }
  for (uint32_t i = 0; i < 2; ++i) {
    const CGekiRavokLinkEffect* pLink = m_Manager.GetLink(i);
    EXPECT_EQ(pLink->m_byActive, 0u);
    EXPECT_EQ(pLink->m_dwFrame, 0u);
    EXPECT_EQ(pLink->m_vStart.w, 1.0f);
    EXPECT_EQ(pLink->m_vEnd.x, 0.0f);
  }
  m_Manager.BattleEnd();
  // The list objects outlive the battle and can still be asked for; it is their streams that are
  // gone.
  EXPECT_EQ(m_Manager.GetList(0, 0)->GetVertexStream(), nullptr);
  EXPECT_EQ(m_Manager.GetList(1, 1)->GetIndexStream(), nullptr);
}

TEST_F(CustomParticleTest, OneViewsQuadsAgainstHandValues) {
  Aim(0);
  // Three counted frames: the core shows texture frame (3 >> 1) & 3 = 1.
  for (uint32_t f = 0; f < 3; ++f) m_Manager.GetLink(0)->CountFrame();
  // View 1 is used so that a submission which wrote into view 0's lists would show up below.
  ASSERT_TRUE(m_Manager.SubmitView(1, kEye));
  EXPECT_FALSE(m_Manager.GetList(1, 0)->IsLocked()) << "unlocked after the submission";
  ASSERT_EQ(m_Manager.GetList(1, 0)->GetQuadCount(), 1u);
  ASSERT_EQ(m_Manager.GetList(1, 1)->GetQuadCount(), 1u);
  EXPECT_EQ(m_Manager.GetList(0, 0)->GetQuadCount(), 0u) << "view 0 was not submitted";

  const uint32_t dwBeam = 0x80A95F68u;
  // Corners come in the order start and end on the one side, then start and end on the other. With
  // a half width of 72 the sides lie at 20 - 72 = -52 and 20 + 72 = 92; u runs across the beam and
  // v along it.
  const std::vector<S_CORNER> beam = Corners(1, 0);
  ASSERT_EQ(beam.size(), 4u);
  // Width direction -y: local +72 lies at y = 20 - 72.
  ExpectCorner(beam[0], {10.0f, -52.0f, 30.0f, 1.0f, dwBeam, 0.0f, 0.0f});
  ExpectCorner(beam[1], {10.0f, -52.0f, 130.0f, 1.0f, dwBeam, 0.0f, 1.0f});
  ExpectCorner(beam[2], {10.0f, 92.0f, 30.0f, 1.0f, dwBeam, 1.0f, 0.0f});
  ExpectCorner(beam[3], {10.0f, 92.0f, 130.0f, 1.0f, dwBeam, 1.0f, 1.0f});

  const uint32_t dwCore = 0xFFFFA096u;
  // The core has the same layout with a half width of 30, so its sides lie at -10 and 50. Each
  // texture frame is a quarter wide, and frame 1 therefore spans u from 0.25 to 0.5.
  const std::vector<S_CORNER> core = Corners(1, 1);
  ASSERT_EQ(core.size(), 4u);
  ExpectCorner(core[0], {10.0f, -10.0f, 30.0f, 1.0f, dwCore, 0.25f, 0.0f});
  ExpectCorner(core[1], {10.0f, -10.0f, 130.0f, 1.0f, dwCore, 0.25f, 1.0f});
  ExpectCorner(core[2], {10.0f, 50.0f, 30.0f, 1.0f, dwCore, 0.5f, 0.0f});
  ExpectCorner(core[3], {10.0f, 50.0f, 130.0f, 1.0f, dwCore, 0.5f, 1.0f});
}

TEST_F(CustomParticleTest, TheCoresFrameStepsEverySecondCountedFrameWhileActive) {
  Aim(0);
  CGekiRavokLinkEffect* pLink = m_Manager.GetLink(0);
  // Counted frames 0 to 9 show texture frames 0 0 1 1 2 2 3 3 0 0.
  for (uint32_t f = 0; f < 10; ++f) {
    SCOPED_TRACE(f);
    // The submission reads the counter without moving it; CountFrame at the end of the loop does
    // that. Submitting several views in one frame therefore shows the same texture frame in them.
    EXPECT_EQ(pLink->m_dwFrame, f);
    ASSERT_TRUE(m_Manager.SubmitView(0, kEye));
    const std::vector<S_CORNER> core = Corners(0, 1);
    ASSERT_EQ(core.size(), 4u);
    // Shifting by one holds a texture frame for two counts and the mask wraps after four: count 7
    // gives 3 and u = 0.75, count 8 gives 4 & 3 = 0 and u = 0.
    EXPECT_FLOAT_EQ(core[0].u, static_cast<float>((f >> 1) & 3u) * 0.25f);
    pLink->CountFrame();
  }
  // Inactive, the counter stands still; the battle set-up starts it again from 0.
  pLink->m_byActive = 0;
  pLink->CountFrame();
  EXPECT_EQ(pLink->m_dwFrame, 10u);
  // Run again without an end of the battle in between, which the manager has to accept.
  ASSERT_TRUE(m_Manager.BattleSetUp(m_Resources));
  EXPECT_EQ(m_Manager.GetLink(0)->m_dwFrame, 0u);
}

TEST_F(CustomParticleTest, BothLinksFillEachListToItsCapacityAndNoFurther) {
  Aim(0);
  Aim(1);
  // Repeated because a count that was not reset would already be full in the second frame, and
  // that frame's quads would be refused.
  for (uint32_t f = 0; f < 3; ++f) {
    ASSERT_TRUE(m_Manager.SubmitView(0, kEye));
    EXPECT_EQ(m_Manager.GetList(0, 0)->GetQuadCount(), 2u) << "frame " << f << ": counted afresh each frame";
    EXPECT_EQ(m_Manager.GetList(0, 1)->GetQuadCount(), 2u);
  }
  // A third quad finds no room.
  CCustomParticleDisplayList* pList = m_Manager.GetList(0, 0);
  S_EFFECT_QUAD_VERTEX aQuad[4] = {};
  // Begin sets the count back to 0: the list still held two quads from the loop, yet two more fit
  // now.
  ASSERT_TRUE(pList->Begin());
  EXPECT_TRUE(pList->Append(aQuad));
  EXPECT_TRUE(pList->Append(aQuad));
  EXPECT_FALSE(pList->Append(aQuad));
  pList->End();
  // The refused quad is not counted, and End leaves the count standing for the draw that follows.
  EXPECT_EQ(pList->GetQuadCount(), 2u);
  EXPECT_FALSE(pList->Append(aQuad)) << "nothing is written while unlocked";
}

TEST_F(CustomParticleTest, BeamsThatHaveNoQuadAddNothing) {
  struct S_CASE {
    const char* pszName;
    S_VECTOR4 vStart, vEnd, vEye;
    uint8_t byActive;
  };
  // The width direction is a cross product of the direction to the eye and the beam's direction,
  // so it vanishes when either has no length or both are parallel. Seen from (10, 20, 500), the
  // eye lies along (0, 0, 470) and the beam along (0, 0, 100), and no width can be had.
  const S_CASE cases[] = {
      {"inactive", {10, 20, 30, 1}, {10, 20, 130, 1}, kEye, 0},
      {"ends coincide", {10, 20, 30, 1}, {10, 20, 30, 1}, kEye, 1},
      {"eye at the start", {10, 20, 30, 1}, {10, 20, 130, 1}, {10, 20, 30, 1}, 1},
      {"eye beyond the end, on the line", {10, 20, 30, 1}, {10, 20, 130, 1}, {10, 20, 500, 1}, 1},
      {"eye behind the start, on the line", {10, 20, 30, 1}, {10, 20, 130, 1}, {10, 20, -70, 1}, 1},
  };
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    CGekiRavokLinkEffect* pLink = m_Manager.GetLink(0);
    pLink->m_vStart = c.vStart;
    pLink->m_vEnd = c.vEnd;
    pLink->m_byActive = c.byActive;
    // A beam without a quad is not a failure: the submission still reports true, so a caller can't
    // tell the two apart by the result.
    ASSERT_TRUE(m_Manager.SubmitView(0, c.vEye));
    EXPECT_EQ(m_Manager.GetList(0, 0)->GetQuadCount(), 0u);
    EXPECT_EQ(m_Manager.GetList(0, 1)->GetQuadCount(), 0u);
  }
  // Views other than 0 and 1 build nothing and touch no list.
  Aim(0);
  // The link was aimed just before, so it is the view number and not an idle beam that keeps this
  // from building anything.
  EXPECT_TRUE(m_Manager.SubmitView(2, kEye));
  EXPECT_EQ(m_Manager.GetList(2, 0), nullptr);
}

TEST_F(CustomParticleTest, TheSubmissionSeesFromThePlayerViewsEye) {
  Aim(0);
  // Without a view set there is no eye: the lists hold nothing this frame.
  ASSERT_TRUE(m_Manager.SubmitView(0, kEye));
  // The submission before this left a quad in the list; the count of 0 further down thus shows
  // that a submission without an eye empties the list instead of keeping the last frame's quads.
  ASSERT_EQ(GetBattleViewSet(), nullptr);
  ASSERT_TRUE(m_Manager.SubmitView(0));
  EXPECT_EQ(m_Manager.GetList(0, 0)->GetQuadCount(), 0u);
  CBattleViewSet* pViews = CreateBattleViewSet();
  ASSERT_NE(pViews, nullptr);
  // The eye is set directly, without the view's own update, so the result can be compared with the
  // hand value -52 from above.
  pViews->GetPlayerView(0)->m_vEye = kEye;
  ASSERT_TRUE(m_Manager.SubmitView(0));
  EXPECT_EQ(m_Manager.GetList(0, 0)->GetQuadCount(), 1u);
  EXPECT_FLOAT_EQ(Corners(0, 0)[0].y, -52.0f);
  DestroyBattleViewSet();
}

TEST_F(CustomParticleTest, ACapacityOfZeroMakesNoStreams) {
  CCustomParticleDisplayList list;
  // A refused Init must leave the list harmless: the later Begin, Append and Draw each report
  // false instead of reaching for streams that don't exist.
  EXPECT_FALSE(list.Init(45, 12, Effect::kCustomParticleBlend, 0));
  EXPECT_EQ(list.GetVertexStream(), nullptr);
  EXPECT_EQ(list.GetIndexStream(), nullptr);
  EXPECT_FALSE(list.Begin());
  S_EFFECT_QUAD_VERTEX aQuad[4] = {};
  EXPECT_FALSE(list.Append(aQuad));
  EXPECT_FALSE(list.Draw(m_Resources));
}

TEST_F(CustomParticleTest, ListsWithQuadsAreDrawnWithTheirTextureAndBlendModeAndEmptyOnesAreNot) {
  ASSERT_NE(AddShader<Effect::CPostEffectDepressionShader>(Effect::kShaderItemCustomParticle, Library()), nullptr);
  // The set-up keeps the resources as the battle's shaders stand then.
  ASSERT_TRUE(m_Manager.BattleSetUp(m_Resources));
  // Nothing active: no list holds a quad, nothing is drawn.
  ASSERT_TRUE(m_Manager.SubmitView(0, kEye));
  Log().Clear();
  m_Manager.DrawView(0);
  EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 0u);

  Aim(0);
  Aim(1);
  ASSERT_TRUE(m_Manager.SubmitView(0, kEye));
  // Depth writes are on before the draw and have to be on again after it, as the check at the end
  // expects.
  m_pDevice->SetZWriteEnable(true);
  Log().Clear();
  m_Manager.DrawView(0);
  const std::vector<plat::GfxLogRecord> draws = Log().Filter(GfxCall::DrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 2u) << "the beam list, then the core list";
  for (const plat::GfxLogRecord& draw : draws) {
    EXPECT_EQ(draw.hr, plat::D3D_OK);
    EXPECT_EQ(draw.a[0], plat::D3DPT_TRIANGLELIST);
    // Both links are active, so each list holds two quads: 8 vertices and 4 triangles in one call.
    EXPECT_EQ(draw.a[3], 8u) << "four vertices a quad";
    EXPECT_EQ(draw.a[5], 4u) << "two triangles a quad";
  }
  std::vector<const void*> aStage0;
  // Null bindings, which merely clear the stage, are skipped, so the first and last entries are
  // the beam's and the core's textures.
  for (const plat::GfxLogRecord& rec : Log().Filter(GfxCall::SetTexture))
    if (rec.a[0] == 0 && rec.p[0] != nullptr) aStage0.push_back(rec.p[0]);
  ASSERT_GE(aStage0.size(), 2u);
  EXPECT_EQ(aStage0.front(), EffectTexture(45)->pTexture);
  EXPECT_EQ(aStage0.back(), EffectTexture(67)->pTexture);
  // The device is left with the common blend mode and depth writes on.
  EXPECT_EQ(m_pDevice->GetBlendMode(), Effect::kCustomParticleRestoreBlend);
  EXPECT_NE(m_pDevice->GetZWriteState(), 0u);
  EXPECT_NE(m_pDevice->GetAlphaBlendState(), 0u);

  // Without the shader of item 12 a list does not draw.
  Effect::S_EFFECT_DRAW_RESOURCES noShader = m_Resources;
  noShader.adwShaderSlot[Effect::kShaderItemCustomParticle] = Effect::kEffectShaderSlotEmpty;
  Log().Clear();
  EXPECT_FALSE(m_Manager.GetList(0, 0)->Draw(noShader));
  EXPECT_EQ(Count(GfxCall::DrawIndexedPrimitive), 0u);
}

}  // namespace
}  // namespace effect_draw_test
