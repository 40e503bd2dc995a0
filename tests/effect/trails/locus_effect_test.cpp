// The ribbon: sampling, the history, the cubic fit, the vertex grid (alpha ramp, fade,
// flare, texture coordinates), the index pattern and the draw on the recording device.
#include "effect/trails/locus_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/vertex_stream_lock.h"
#include "tests/effect/trails/trail_test_doubles.h"
#include "tests/engine/shader/shader_fixture.h"

namespace {

using Effect::CLineLocusEffect;
using Effect::CLocusEffectGeometry;
using Effect::CMultiJointLocusEffect;
using Effect::S_LOCUS_VERTEX;

// Takes ribbons through the stages of a frame by hand. Update computes the row positions from the
// node matrices, PushSamples puts them into the history, FitCurves turns each row's history into
// one cubic per axis, BuildVertices evaluates those over 41 columns into the vertex stream, and
// Draw sends the grid. A stage reads what the one before it left, so the order matters, and the
// tests look at the arrays in between as well as the finished vertices. Both ribbons are released
// before the device goes.
class LocusEffectTest : public zeb2::ShaderTestBase {
 protected:
  void TearDown() override {
    m_Line.Release();
    m_Chain.Release();
    zeb2::ShaderTestBase::TearDown();
  }

  // A running line trail on node 0 of the model: from x 10 along 100 units.
  void StartLine(uint32_t dwColour = 0xFF102030u, float fLength = 100.0f, float fFlare = 0.0f) {
    // A failed assertion in this helper leaves the helper alone, not the test that called it. With
    // the default length the five row points lie at x 10, 35, 60, 85 and 110.
    ASSERT_TRUE(m_Line.Initialize(Effect::kLocusLineRows));
    m_Line.m_pNodeSource = &m_Model;
    m_Line.m_dwNode = 0;
    m_Line.m_vPoint = {10.0f, 0.0f, 0.0f, 1.0f};
    m_Line.m_fLength = fLength;
    m_Line.m_dwColour = dwColour;
    m_Line.m_fFlare = fFlare;
  }
  // One frame of the game update with node 0 moved to z.
  void Step(CLineLocusEffect& t, float z) {
    // The motion goes along z while the blade lies along x, so the two can be checked apart.
    m_Model.SetTranslation(0, 0.0f, 0.0f, z);
    t.Update();
    t.PushSamples();
    t.FitCurves();
  }
  // Copies the grid out and unlocks the stream before anything is compared. If the lock fails the
  // result is empty, and At does no range check.
  std::vector<S_LOCUS_VERTEX> Vertices(CLocusEffectGeometry& g) {
    void* p = nullptr;
    zeb2::LockVertexStream(g.m_pVertices, &p, zeb2::kStreamLockRead);
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return {};
    const S_LOCUS_VERTEX* pv = static_cast<const S_LOCUS_VERTEX*>(p);
    std::vector<S_LOCUS_VERTEX> out(pv, pv + g.VertexCount());
    g.m_pVertices->Unlock();
    return out;
  }
  static const S_LOCUS_VERTEX& At(const std::vector<S_LOCUS_VERTEX>& v, uint32_t r, uint32_t u) {
    // A row has 41 vertices, one more than its quads: row 2, column 7 is element 89.
    return v[(Effect::kLocusColumns + 1) * r + u];
  }

  trail_test::CNodeModel m_Model;
  CLineLocusEffect m_Line;
  CMultiJointLocusEffect m_Chain;
};

// Without the filling, the unused history slots would pull the curve away from the blade on the
// first frame. With eight equal samples the fitted curve is constant, so all 41 columns of a row
// fall on one point.
TEST_F(LocusEffectTest, TheFirstPushFillsTheHistorySoTheRibbonHasNoArea) {
  StartLine();
  Step(m_Line, 50.0f);
  for (uint32_t r = 0; r <= 4; ++r) {
    for (uint32_t k = 0; k < Effect::kLocusHistory; ++k) {
      EXPECT_EQ(m_Line.m_afHistory[r][2][k], 50.0f) << "row " << r << " slot " << k;
    }
    // The w member is the constant term of the cubic, so for a curve that does not move it is the
    // position itself: 60 for row 2.
    EXPECT_NEAR(m_Line.m_avCoefficients[r][0].w, 10.0f + 25.0f * static_cast<float>(r), 1e-3f);
  }
  ASSERT_TRUE(m_Line.BuildVertices());
  const auto v = Vertices(m_Line);
  for (uint32_t r = 0; r <= 4; ++r) {
    for (uint32_t u = 1; u <= 40; ++u) {
      for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(At(v, r, u).afPosition[a], At(v, r, 0).afPosition[a], 1e-3f) << r << "," << u;
      }
    }
  }
  // The next push shifts: slots 0 and 1 hold the newest value, the oldest stays.
  Step(m_Line, 80.0f);
  EXPECT_EQ(m_Line.m_afHistory[0][2][0], 80.0f);
  EXPECT_EQ(m_Line.m_afHistory[0][2][1], 80.0f);
  EXPECT_EQ(m_Line.m_afHistory[0][2][7], 50.0f);
  EXPECT_EQ(m_Line.m_dwSamplesPushed, 2u);
}

// The alpha falls from the newest column to the oldest and is scaled by fade / 5 while the trail
// fades. For alpha 127, fade 3 and column 20 that is 127 * 0.5 * 0.6 = 38.1, cut to 38. The outer
// rows and columns are fully transparent, so the ribbon has no hard border.
TEST_F(LocusEffectTest, AlphaRampEdgesFadeAndColourBytes) {
  struct SCase {
    uint32_t dwColour;
    uint32_t dwFade;
  };
  const SCase kCases[] = {{0xFF102030u, 0}, {0xFF102030u, 4}, {0xFF102030u, 1}, {0x7FFFFFFFu, 0}, {0x7FA0B0C0u, 3}};
  for (const SCase& c : kCases) {
    StartLine(c.dwColour);
    Step(m_Line, 0.0f);
    m_Line.m_dwFade = c.dwFade;
    ASSERT_TRUE(m_Line.BuildVertices());
    const auto v = Vertices(m_Line);
    for (uint32_t r = 0; r <= 4; ++r) {
      for (uint32_t u = 0; u <= 40; ++u) {
        const uint32_t dw = At(v, r, u).dwColour;
        EXPECT_EQ(dw & 0xFFFFFFu, c.dwColour & 0xFFFFFFu) << "red, green and blue are the trail's";
        const uint32_t dwAlpha = dw >> 24;
        EXPECT_LE(dwAlpha, c.dwColour >> 24) << "the colour's alpha caps every vertex";
        float fRamp = static_cast<float>(40 - u) / 40.0f;
        // Fade 0 means not fading and must leave the ramp as it is; multiplying by it would make
        // the trail vanish.
        if (c.dwFade > 0) fRamp = fRamp * static_cast<float>(c.dwFade) / 5.0f;
        const bool bEdge = u == 0 || u == 40 || r == 0 || r == 4;
        // The cast drops the fraction. The comparison is exact, so the builder has to cut and not
        // round.
        const uint32_t dwWant = bEdge ? 0u : static_cast<uint32_t>(static_cast<float>(c.dwColour >> 24) * fRamp);
        EXPECT_EQ(dwAlpha, dwWant) << std::hex << c.dwColour << " fade " << c.dwFade << " at " << std::dec << r
                                   << "," << u;
      }
    }
    // The next case initializes the same ribbon again and needs its history empty.
    m_Line.Release();
  }
}

// Coordinates are divided by the number of vertices, not of quads: 40 / 41 along the trail and (4
// - row) / 5 across it. Neither reaches 1, where a wrapping texture would start over. The v
// direction runs against the row number, so row 0 gets the largest value.
TEST_F(LocusEffectTest, TextureCoordinatesStopShortOfOne) {
  StartLine();
  Step(m_Line, 0.0f);
  ASSERT_TRUE(m_Line.BuildVertices());
  const auto v = Vertices(m_Line);
  EXPECT_FLOAT_EQ(At(v, 0, 40).afUV[0], 40.0f / 41.0f);
  EXPECT_FLOAT_EQ(At(v, 0, 0).afUV[0], 0.0f);
  EXPECT_FLOAT_EQ(At(v, 0, 7).afUV[1], 4.0f / 5.0f) << "the hilt row is at the top";
  EXPECT_FLOAT_EQ(At(v, 4, 7).afUV[1], 0.0f);
  EXPECT_FLOAT_EQ(At(v, 2, 7).afUV[1], 2.0f / 5.0f);
  for (const S_LOCUS_VERTEX& x : v) EXPECT_EQ(x.afPosition[3], 1.0f);
}

// The row points come from transforming the local points by the node matrix, so the sign of the
// length has to survive the turn. With length -40 the local tip is at x -30, which the half turn
// and the shift by 100 carry to 130; the base goes to 90 and the middle row to 110.
TEST_F(LocusEffectTest, ANegativeLengthRunsAlongMinusX) {
  // The node turned half a turn about Y and moved: local -X is world +X.
  m_Model.m_aNodes[3] = zeb2::kIdentity;
  m_Model.m_aNodes[3].m[0] = -1.0f, m_Model.m_aNodes[3].m[10] = -1.0f;
  m_Model.SetTranslation(3, 100.0f, 5.0f, 0.0f);
  struct SCase {
    float fLength;
    float fTipX;
  };
  for (const SCase c : {SCase{-40.0f, 100.0f - 10.0f + 40.0f}, SCase{40.0f, 100.0f - 10.0f - 40.0f}}) {
    // Four rows of quads have five lines of points, so index 4 is the tip.
    ASSERT_TRUE(m_Line.Initialize(4));
    m_Line.m_pNodeSource = &m_Model;
    m_Line.m_dwNode = 3;
    m_Line.m_vPoint = {10.0f, 0.0f, 0.0f, 1.0f};
    m_Line.m_fLength = c.fLength;
    ASSERT_TRUE(m_Line.Update());
    EXPECT_FLOAT_EQ(m_Line.m_avRowPosition[0].x, 90.0f);
    EXPECT_FLOAT_EQ(m_Line.m_avRowPosition[4].x, c.fTipX);
    EXPECT_FLOAT_EQ(m_Line.m_avRowPosition[2].x, (90.0f + c.fTipX) / 2.0f);
    EXPECT_FLOAT_EQ(m_Line.m_avRowPosition[4].y, 5.0f);
    m_Line.Release();
  }
}

// Flare stretches a column away from its base point by 1 + distance * flare, where the distance is
// how far the tip curve has moved from its newest point. A tip that moved 100 units with flare
// 0.01 gives a factor of 2. The newest column keeps the blade's true length.
TEST_F(LocusEffectTest, FlareZeroPutsVerticesOnTheFittedPointsAndFlareWidensOldColumns) {
  for (float fFlare : {0.0f, 0.01f}) {
    StartLine(0xFFFFFFFFu, 100.0f, fFlare);
    // Uneven steps give the history a real curve. They go along z alone, so the tip's distance is
    // simply the difference in z used below.
    for (float z : {0.0f, 30.0f, 70.0f, 120.0f, 160.0f}) Step(m_Line, z);
    ASSERT_TRUE(m_Line.BuildVertices());
    const auto v = Vertices(m_Line);
    for (uint32_t u = 0; u <= 40; ++u) {
      const float t = static_cast<float>(u) / 40.0f;
      const float fBaseZ = CLocusEffectGeometry::EvaluateCubic(m_Line.m_avCoefficients[0][2], t);
      const float fTipZ = CLocusEffectGeometry::EvaluateCubic(m_Line.m_avCoefficients[4][2], t);
      const float fTip0 = CLocusEffectGeometry::EvaluateCubic(m_Line.m_avCoefficients[4][2], 0.0f);
      const float fSpread = u == 0 ? 1.0f : 1.0f + std::fabs(fTipZ - fTip0) * fFlare;
      for (uint32_t r = 0; r <= 4; ++r) {
        const float fX = CLocusEffectGeometry::EvaluateCubic(m_Line.m_avCoefficients[r][0], t);
        const float fBaseX = CLocusEffectGeometry::EvaluateCubic(m_Line.m_avCoefficients[0][0], t);
        const float fZ = CLocusEffectGeometry::EvaluateCubic(m_Line.m_avCoefficients[r][2], t);
        // Without flare the builder must store the curve's value untouched, so the comparison is
        // exact. With flare there is arithmetic in between, and a tolerance is needed.
        if (fFlare == 0.0f) {
          EXPECT_EQ(At(v, r, u).afPosition[0], fX) << r << "," << u;
          EXPECT_EQ(At(v, r, u).afPosition[2], fZ) << r << "," << u;
        } else {
          EXPECT_NEAR(At(v, r, u).afPosition[0], fBaseX + (fX - fBaseX) * fSpread, 1e-3f) << r << "," << u;
        }
      }
      (void)fBaseZ;
    }
    if (fFlare != 0.0f) {
      // The blade is 100 long, so anything above that comes from the flare.
      EXPECT_GT(At(v, 4, 40).afPosition[0] - At(v, 0, 40).afPosition[0], 100.0f) << "the oldest column is wider";
    }
    m_Line.Release();
  }
}

TEST_F(LocusEffectTest, FitCubicMatchesADoublePrecisionLeastSquaresFit) {
  // FitCubic uses shared matrices. This test initializes no ribbon, so it has to build them
  // itself.
  CLocusEffectGeometry::BuildFitMatrices();
  // A fixed seed keeps the 50 cases the same from run to run.
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> value(-500.0f, 500.0f);
  for (int n = 0; n < 50; ++n) {
    float af[8];
    for (float& f : af) f = value(random);
    // Normal equations in double, solved by Gaussian elimination.
    double a[4][5] = {};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 8; ++k) a[i][j] += std::pow(k / 7.0, i + j);
      }
      for (int k = 0; k < 8; ++k) a[i][4] += std::pow(k / 7.0, i) * af[k];
    }
    for (int c = 0; c < 4; ++c) {
      for (int r = c + 1; r < 4; ++r) {
        // No row exchange is needed: eight distinct sample points and four unknowns make this
        // matrix positive definite, so the pivots stay above zero.
        const double f = a[r][c] / a[c][c];
        for (int k = c; k < 5; ++k) a[r][k] -= f * a[c][k];
      }
    }
    double x[4];
    for (int r = 3; r >= 0; --r) {
      double s = a[r][4];
      for (int k = r + 1; k < 4; ++k) s -= a[r][k] * x[k];
      x[r] = s / a[r][r];
    }
    const S_VECTOR4 c = CLocusEffectGeometry::FitCubic(af);
    // Coefficients and values compared relative to the samples' scale.
    const double kTolerance = 1e-4 * 500.0;
    // The members run from the highest power to the lowest: x belongs to t cubed and w is the
    // constant. The cubic term takes the largest rounding error in single precision, so it is
    // allowed 2.0 where the values of the curve are allowed 0.05.
    EXPECT_NEAR(c.x, x[3], kTolerance * 40) << "c3, case " << n;
    EXPECT_NEAR(c.w, x[0], kTolerance) << "c0, case " << n;
    for (int k = 0; k <= 10; ++k) {
      const double t = k / 10.0;
      const double want = ((x[3] * t + x[2]) * t + x[1]) * t + x[0];
      EXPECT_NEAR(CLocusEffectGeometry::EvaluateCubic(c, static_cast<float>(t)), want, kTolerance)
          << "case " << n << " t " << t;
    }
  }
}

// Quad u of row r joins point rows r and r + 1, and both triangles share the diagonal from a to b
// + 1. For row 1, column 0 that gives 41, 82, 83 and 41, 83, 42. Two row counts are tried because
// the stride of 41 must not depend on them.
TEST_F(LocusEffectTest, GridIndicesTwoTrianglesPerQuad) {
  for (uint32_t dwRows : {4u, 7u}) {
    CLineLocusEffect g;
    ASSERT_TRUE(g.Initialize(dwRows));
    // Six indices of 4 bytes make 24 bytes per quad, so 4 rows take 3840 bytes.
    ASSERT_EQ(g.m_pIndices->m_dwSize, dwRows * 40 * 24);
    const uint32_t* p = static_cast<const uint32_t*>(g.m_pIndices->Lock(0, 0, 0));
    ASSERT_NE(p, nullptr);
    for (uint32_t r = 0; r < dwRows; ++r) {
      for (uint32_t u = 0; u < 40; ++u) {
        const uint32_t* q = p + (r * 40 + u) * 6;
        const uint32_t a = 41 * r + u, b = 41 * (r + 1) + u;
        const uint32_t want[6] = {a, b, b + 1, a, b + 1, a + 1};
        for (int k = 0; k < 6; ++k) ASSERT_EQ(q[k], want[k]) << r << "," << u << " index " << k;
      }
    }
    g.m_pIndices->Unlock();
    // There is one more row of points than of quads, and a vertex takes 28 bytes: 5740 bytes for 4
    // rows.
    EXPECT_EQ(g.m_pVertices->m_dwSize, 41 * (dwRows + 1) * 28);
    g.Release();
    EXPECT_FALSE(g.IsReady());
  }
  CLineLocusEffect bad;
  // Both ends of the range are refused, since 0 rows make no grid and 7 is the largest size used
  // here. A refused ribbon stays unready.
  EXPECT_FALSE(bad.Initialize(0));
  EXPECT_FALSE(bad.Initialize(8));
  EXPECT_FALSE(bad.IsReady());
}

// A chain takes its rows straight from the origins of the listed nodes, one node per row of
// points, so 7 rows of quads need 8 nodes.
TEST_F(LocusEffectTest, ChainTrailFollowsNodeOriginsAndNeedsTwoNodes) {
  ASSERT_TRUE(m_Chain.Initialize(Effect::kLocusChainRows));
  m_Chain.m_pNodeSource = &m_Model;
  for (uint32_t k = 0; k < 8; ++k) {
    // The list starts at node 3, so code that used the row number as the node would read other
    // positions.
    m_Chain.m_adwNodes[k] = 3 + k;
    m_Model.SetTranslation(3 + k, static_cast<float>(k), 2.0f * static_cast<float>(k), 7.0f);
  }
  // A single node spans no surface, so Update reports failure and leaves the positions alone.
  m_Chain.m_dwNodeCount = 1;
  EXPECT_FALSE(m_Chain.Update());
  EXPECT_EQ(m_Chain.m_avRowPosition[5].x, 0.0f) << "one node keeps the old positions";
  m_Chain.m_dwNodeCount = 8;
  ASSERT_TRUE(m_Chain.Update());
  for (uint32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(m_Chain.m_avRowPosition[k].x, static_cast<float>(k));
    EXPECT_EQ(m_Chain.m_avRowPosition[k].y, 2.0f * static_cast<float>(k));
  }
  // A null node source is what marks a ribbon as stopped.
  m_Chain.m_pNodeSource = nullptr;
  EXPECT_FALSE(m_Chain.BuildVertices()) << "a stopped trail builds nothing";
}

TEST_F(LocusEffectTest, DrawStatesStencilAndOneIndexedDrawPerPass) {
  zeb2::CStandardShader* pShader = Make(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  StartLine();
  Step(m_Line, 0.0f);
  ASSERT_TRUE(m_Chain.Initialize(7));
  m_Chain.m_pNodeSource = &m_Model;
  m_Chain.m_dwNodeCount = 8;
  ASSERT_TRUE(m_Line.BuildVertices());
  ASSERT_TRUE(m_Chain.BuildVertices());
  // The highest reference, so that this draw uses it and then has to wrap. The next value is 1 and
  // not 0, which a cleared stencil would already hold.
  Effect::SetTrailStencilReference(255);
  // States a previous draw left otherwise.
  m_pDevice->SetZFunc(7);
  m_pDevice->SetZWriteEnable(true);
  m_pDevice->SetAlphaBlendEnable(false);
  m_pDevice->SetCullMode(3);
  Log().Clear();
  // Refused without a shader, and without using up a reference: the draw after it still gets 255.
  EXPECT_FALSE(m_Line.Draw(nullptr));
  ASSERT_TRUE(m_Line.Draw(pShader));
  EXPECT_EQ(Effect::GetTrailStencilReference(), 1u) << "255 is followed by 1";
  uint32_t dwValue = 0;
  EXPECT_TRUE(LastRenderState(plat::D3DRS_ZFUNC, &dwValue) && dwValue == 4);
  EXPECT_EQ(m_pDevice->GetZWriteState(), 0u) << "depth writes off (sent only with a depth target)";
  EXPECT_EQ(m_pDevice->GetZEnableState(), 1u);
  EXPECT_TRUE(LastRenderState(plat::D3DRS_ALPHABLENDENABLE, &dwValue) && dwValue == 1);
  EXPECT_TRUE(LastRenderState(plat::D3DRS_CULLMODE, &dwValue) && dwValue == 1);
  // Not-equal together with replace lets a pixel through once: the first hit writes the reference,
  // and later triangles of the same trail then fail the test.
  EXPECT_TRUE(LastRenderState(plat::D3DRS_STENCILFUNC, &dwValue) && dwValue == plat::D3DCMP_NOTEQUAL);
  EXPECT_TRUE(LastRenderState(plat::D3DRS_STENCILREF, &dwValue) && dwValue == 255);
  EXPECT_TRUE(LastRenderState(plat::D3DRS_STENCILPASS, &dwValue) && dwValue == plat::D3DSTENCILOP_REPLACE);
  // Additive while drawing, the usual blend after.
  std::vector<uint32_t> adwDest;
  for (const auto& [state, value] : SentRenderStates()) {
    if (state == plat::D3DRS_DESTBLEND) adwDest.push_back(value);
  }
  ASSERT_GE(adwDest.size(), 2u);
  EXPECT_EQ(adwDest[adwDest.size() - 2], static_cast<uint32_t>(plat::D3DBLEND_ONE));
  EXPECT_EQ(adwDest.back(), static_cast<uint32_t>(plat::D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(m_pDevice->GetBlendMode(), 0x14510400u);
  auto draws = Calls(plat::GfxCall::DrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), pShader->GetPassCount());
  EXPECT_EQ(draws[0].a[0], static_cast<uint32_t>(plat::D3DPT_TRIANGLELIST));
  // 205 is 41 columns times 5 point rows, and 320 is two triangles for each of 4 * 40 quads.
  EXPECT_EQ(draws[0].a[3], 205u);
  EXPECT_EQ(draws[0].a[5], 320u);

  // A second trail: only what changed is sent (the blend pair and the reference).
  Log().Clear();
  ASSERT_TRUE(m_Chain.Draw(pShader));
  for (uint32_t dwState : {plat::D3DRS_ZFUNC, plat::D3DRS_ZWRITEENABLE, plat::D3DRS_ALPHABLENDENABLE,
                           plat::D3DRS_CULLMODE, plat::D3DRS_ALPHATESTENABLE, plat::D3DRS_STENCILFUNC,
                           plat::D3DRS_STENCILPASS, plat::D3DRS_ALPHAFUNC}) {
    EXPECT_FALSE(LastRenderState(dwState, &dwValue)) << "state " << dwState << " sent again";
  }
  EXPECT_TRUE(LastRenderState(plat::D3DRS_STENCILREF, &dwValue) && dwValue == 1);
  EXPECT_EQ(Effect::GetTrailStencilReference(), 2u);
  draws = Calls(plat::GfxCall::DrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 1u);
  // The chain has 8 point rows, hence 328 vertices, and 7 * 40 * 2 = 560 triangles.
  EXPECT_EQ(draws[0].a[3], 328u);
  EXPECT_EQ(draws[0].a[5], 560u);
}

// The stencil rule (each pixel blended once per trail) holds only with stencil testing
// on: it is switched on before the trail's draws and off after them.
TEST_F(LocusEffectTest, StencilTestingIsOnForTheDrawsAndOffAfter) {
  zeb2::CStandardShader* pShader = Make(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  StartLine();
  Step(m_Line, 0.0f);
  ASSERT_TRUE(m_Line.BuildVertices());
  // Off beforehand, so the switch seen at the draws must come from Draw itself.
  m_pDevice->SetStencilEnable(false);
  Log().Clear();
  ASSERT_TRUE(m_Line.Draw(pShader));
  // The stencil switch as each draw saw it, and at the end.
  std::vector<uint32_t> adwAtDraw;
  uint32_t dwStencil = 0;
  for (const plat::GfxLogRecord& r : Log().Records()) {
    if (r.eCall == plat::GfxCall::SetRenderState && r.a[0] == plat::D3DRS_STENCILENABLE) dwStencil = r.a[1];
    if (r.eCall == plat::GfxCall::DrawIndexedPrimitive) adwAtDraw.push_back(dwStencil);
  }
  EXPECT_EQ(adwAtDraw, std::vector<uint32_t>(pShader->GetPassCount(), 1u));
  EXPECT_EQ(dwStencil, 0u);
  EXPECT_EQ(m_pDevice->GetStencilEnableState(), 0u);
}

// A ribbon remembers whether its grid is current. Draw returns true without a draw call when
// nothing was built yet or the last build failed, so a caller cannot take true as proof that
// something was drawn.
TEST_F(LocusEffectTest, AGridThatCouldNotBeBuiltDrawsNothing) {
  zeb2::CStandardShader* pShader = Make(BasicLibrary());
  ASSERT_NE(pShader, nullptr);
  StartLine();
  Step(m_Line, 0.0f);
  Log().Clear();
  EXPECT_TRUE(m_Line.Draw(pShader)) << "not built yet this run";
  EXPECT_TRUE(Calls(plat::GfxCall::DrawIndexedPrimitive).empty());
  ASSERT_TRUE(m_Line.BuildVertices());
  // The stream gone: the build fails and the stale grid is not drawn.
  zeb2::CDX9VertexStream* pStream = m_Line.m_pVertices;
  m_Line.m_pVertices = nullptr;
  EXPECT_FALSE(m_Line.BuildVertices());
  m_Line.m_pVertices = pStream;
  EXPECT_TRUE(m_Line.Draw(pShader));
  EXPECT_TRUE(Calls(plat::GfxCall::DrawIndexedPrimitive).empty());
  ASSERT_TRUE(m_Line.BuildVertices());
  EXPECT_TRUE(m_Line.Draw(pShader));
  // The log was not cleared since the first Draw, so this total also proves that the two earlier
  // calls added nothing.
  EXPECT_EQ(Calls(plat::GfxCall::DrawIndexedPrimitive).size(), pShader->GetPassCount());
}

}  // namespace
