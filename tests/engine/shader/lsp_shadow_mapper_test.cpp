/*
 * Exercises a shadow mapper that adds a perspective warp to the light's projection, comparing it
 * with the uniform mapper and with the geometry it has to cover. A frame passes through fixed
 * steps: SetDirectionalLight, AddReceiver, ComputeLightSpace, BeginCasters, TestCaster for the
 * boxes and then FitProjection, which RunFrame performs in that order. Tests that look at the
 * state between steps make the calls themselves, because the caster points gathered by TestCaster
 * are gone once the fit has used them. Other tests replace the camera's receiver region with a
 * hand-made one or call the fitting helpers directly with small numbers.
 */
#include "engine/shader/lsp_shadow_mapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/system/math_values.h"
#include "tests/engine/shader/shadow_test_support.h"

namespace zeb2 {
namespace {

// With eps 0 the elements must compare equal, which the fallback and unchanged-matrix tests rely
// on; a NaN fails at any eps.
void ExpectMatrix(const S_MATRIX44& a, const S_MATRIX44& b, float eps = 1e-4f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

S_CAMERA LookingCamera(const S_VECTOR4& eye, const S_VECTOR4& target) {
  S_CAMERA c = ShadowTestCamera();
  c.m_vEye = eye;
  c.m_vTarget = target;
  return c;
}

// A field of 16 x 16 crates over the ground, 256 casters in all.
std::vector<S_BOUND_BOX> CrateField() {
  std::vector<S_BOUND_BOX> v;
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      // Corners run from -300 to 300 in steps of 40, so the last crate ends at 310 and the field
      // stays on the fixture's 800 wide ground. Heights run from 5 to 21: i = 3, j = 4 gives 7 % 5
      // = 2 and so 5 + 2 * 4 = 13.
      const float x = -300.0f + 40.0f * static_cast<float>(i);
      const float z = -300.0f + 40.0f * static_cast<float>(j);
      v.push_back({{x, 0, z, 1}, {x + 10, 5.0f + static_cast<float>((i + j) % 5) * 4, z + 10, 1}, nullptr});
    }
  }
  return v;
}

class LspShadowMapperTest : public ShadowDeviceTest {
 protected:
  // One whole frame with the given camera and sun over a wide ground.
  template <class T>
  void RunFrame(T* p, const S_CAMERA& cam, const S_VECTOR4& sun, const std::vector<S_BOUND_BOX>& casters) {
    // The stack is emptied first, so mappers run one after another draw on the same memory. An
    // ASSERT that fails in here leaves RunFrame but not the calling test.
    m_Stack.Reset();
    const S_VECTOR4 light[2] = {sun, {1, 1, 1, 1}};
    ASSERT_TRUE(p->SetDirectionalLight(light, cam, &m_Stack));
    ASSERT_TRUE(p->AddReceiver(&m_Ground));
    p->ComputeLightSpace();
    ASSERT_TRUE(p->BeginCasters(&m_Stack));
    for (const S_BOUND_BOX& b : casters) p->TestCaster(b);
    p->FitProjection();
  }
  TestFrameStack m_Stack;
  // AddReceiver gets this box by address, so it is a member that lives as long as the test. Its
  // top is at y 0, where the crates stand.
  S_BOUND_BOX m_Ground = {{-400, -1, -400, 1}, {400, 0, 400, 1}, nullptr};
};

TEST_F(LspShadowMapperTest, LookingAlongTheLightGivesTheUniformMappersMatrix) {
  const S_VECTOR4 sun = {0.0f, -0.8f, 0.6f, 0.0f};
  // The camera looks along the sun (cos gamma = 1) and almost along it (0.998).
  const struct {
    S_VECTOR4 target;
  } kCases[] = {{{0.0f, 20.0f, 20.0f, 1}}, {{6.0f, 20.0f, 20.0f, 1}}};
  for (const auto& c : kCases) {
    // The first target gives the direction (0, -80, 60) / 100, which is the sun itself. The second
    // gives (6, -80, 60) with length 100.18, so the cosine is 100 / 100.18 = 0.998, still above
    // the 0.99 checked below.
    const S_CAMERA cam = LookingCamera({0, 100, -40, 1}, c.target);
    auto* pLsp = MakeMapper<CLSPShadowMapper>();
    auto* pUniform = MakeMapper<CShadowMapper>();
    const std::vector<S_BOUND_BOX> crates = CrateField();
    RunFrame(pLsp, cam, sun, crates);
    RunFrame(pUniform, cam, sun, crates);
    EXPECT_GE(std::fabs(pLsp->GetCosGamma()), 0.99f);
    EXPECT_TRUE(pLsp->IsFallback());
    // Two mappers that had both left their matrix at identity would also agree, so the uniform one
    // must have fitted something before the comparison means anything.
    EXPECT_FALSE(Matrix44Equal(&pUniform->GetLightViewProjection(), &kIdentity));
    ExpectMatrix(pLsp->GetLightViewProjection(), pUniform->GetLightViewProjection(), 0.0f);
  }
}

TEST_F(LspShadowMapperTest, WarpedFitHoldsEveryCasterPoint) {
  auto* p = MakeMapper<CLSPShadowMapper>();
  const S_CAMERA cam = LookingCamera({0, 60, -250, 1}, {0, 0, 0, 1});
  const S_VECTOR4 sun = {-0.219491f, -0.529919f, -0.819152f, 0.0f};
  const S_VECTOR4 light[2] = {sun, {1, 1, 1, 1}};
  ASSERT_TRUE(p->SetDirectionalLight(light, cam, &m_Stack));
  ASSERT_TRUE(p->AddReceiver(&m_Ground));
  p->ComputeLightSpace();
  EXPECT_FALSE(p->IsFallback());
  EXPECT_LE(p->GetReceiverExtents().fTanV, std::tan(0.031415928f)) << "the warp's vertical tangent is clamped";
  // The automatic n: (near + sqrt(near * far)) / sin gamma.
  const float fSin = std::sqrt(1.0f - p->GetCosGamma() * p->GetCosGamma());
  // Near is 1 and far 1000 here. The view direction (0, -0.233, 0.972) against the sun gives a
  // cosine of about -0.673 and a sine of about 0.740, so n comes out near 32.62 / 0.740 = 44.1.
  // The sine is taken from the squared cosine, so the sign of gamma's cosine does not matter.
  EXPECT_NEAR(p->GetN(), (1.0f + std::sqrt(1000.0f)) / fSin, 1e-3f);

  ASSERT_TRUE(p->BeginCasters(&m_Stack));
  EXPECT_EQ(p->GetCasterPointCapacity(), 256u * CLSPShadowMapper::kPointsPerCaster);
  uint32_t nAccepted = 0;
  for (const S_BOUND_BOX& b : CrateField()) nAccepted += p->TestCaster(b) ? 1 : 0;
  ASSERT_GT(nAccepted, 0u);
  ASSERT_GT(p->GetCasterPointCount(), 0u);
  EXPECT_LE(p->GetCasterPointCount(), nAccepted * CLSPShadowMapper::kPointsPerCaster);
  // The points are copied before the fit, since FitProjection drops them and GetCasterPoints then
  // returns null.
  const std::vector<S_VECTOR4> points(p->GetCasterPoints(), p->GetCasterPoints() + p->GetCasterPointCount());
  S_MATRIX44 lightToWorld;
  Matrix44Inverse(&lightToWorld, &p->GetLightView());

  p->FitProjection();
  EXPECT_EQ(p->GetCasterPoints(), nullptr) << "the points are forgotten after the fit";
  const S_MATRIX44& vp = p->GetLightViewProjection();
  ASSERT_FALSE(Matrix44Equal(&vp, &kIdentity));
  // The gathered points are in light view space, while the final matrix starts from world space,
  // so each goes back through the inverse light view first. After the division by w the map covers
  // -1 to 1 in x and y and 0 to 1 in depth; the 0.001 allows for rounding in the inverse and the
  // warp.
  for (const S_VECTOR4& lp : points) {
    S_VECTOR4 world;
    S_VECTOR4 clip;
    Vec4Transform(&world, &lightToWorld, &lp);
    Vec4Transform(&clip, &vp, &world);
    ASSERT_NE(clip.w, 0.0f);
    EXPECT_LE(std::fabs(clip.x / clip.w), 1.001f);
    EXPECT_LE(std::fabs(clip.y / clip.w), 1.001f);
    EXPECT_GE(clip.z / clip.w, -1e-3f);
    EXPECT_LE(clip.z / clip.w, 1.001f);
  }
}

TEST_F(LspShadowMapperTest, WarpTangentIsClampedForEveryCamera) {
  const S_VECTOR4 sun = {-0.219491f, -0.529919f, -0.819152f, 0.0f};
  const S_VECTOR4 eyes[] = {{0, 500, -10, 1}, {300, 5, 0, 1}, {-50, 60, 300, 1}, {0, 2000, -2000, 1}};
  for (const S_VECTOR4& eye : eyes) {
    auto* p = MakeMapper<CLSPShadowMapper>();
    RunFrame(p, LookingCamera(eye, {0, 0, 0, 1}), sun, CrateField());
    // A mapper that fell back uses no warp, so there is no warp tangent to check for that camera.
    if (p->IsFallback()) continue;
    EXPECT_LE(p->GetReceiverExtents().fTanV, std::tan(0.031415928f));
  }
}

TEST_F(LspShadowMapperTest, ComputeN) {
  auto* p = MakeMapper<CLSPShadowMapper>();
  p->SetNParameters(false, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(p->ComputeN(1.0f, 1000.0f, 50.0f), 0.0f) << "n stored as 0, minimum 0";
  // The minimum limits what ComputeN returns and not what is stored: 3 with minimum 7 yields 7,
  // yet GetN still says 3. Near, far and the third argument play no part in these results.
  p->SetNParameters(false, 3.0f, 7.0f, 0.0f);
  EXPECT_EQ(p->ComputeN(1.0f, 1000.0f, 50.0f), 7.0f) << "never below the minimum";
  EXPECT_EQ(p->GetN(), 3.0f) << "the stored n is kept";
}

// The caster test against a hand-made receiver region: the unit cube of light space,
// open towards the light (+y), with no perspective: the warp is the post-warp remap
// alone, so the region's bound is x 0..1, y -0.5..0.5 and depth 0..1.
class CasterRegionMapper : public CLSPShadowMapper {
 public:
  using CLSPShadowMapper::CLSPShadowMapper;
  // An identity light view lets the tests write boxes directly in light space. The bound must
  // agree with the box after the post-warp remap, where y becomes z - 0.5 and depth becomes 1 - y;
  // changing one without the other makes the two halves of the caster test disagree.
  void SetUnitRegion() {
    m_mLightView = kIdentity;
    m_mWarpProjection = m_mPostWarp;
    m_ReceiverVolume.ResetMasks();
    m_ReceiverVolume.SetBox({0, 0, 0, 1}, {1, 1, 1, 1});
    m_ReceiverVolume.SetPlaneMask(55);
    m_ReceiverBound = {{0, -0.5f, 0, 1}, {1, 0.5f, 1, 1}};
    m_fCosGamma = 0.0f;
  }
};

TEST_F(LspShadowMapperTest, EdgeTouchingCasterIsRefusedAndAddsNoPoints) {
  auto* p = MakeMapper<CasterRegionMapper>();
  p->SetUnitRegion();
  TestFrameStack stack;
  const CShadowMapper::PFN_CASTER_TEST pfnLsp = &CLSPShadowMapper::TestCaster;
  // Asking for the caster test also reserves the point buffer, here for 2 casters of 24 points
  // each. The typed pointer above picks the static overload of TestCaster.
  ASSERT_EQ(p->GetCasterTest(CShadowMapper::kLightDirectional, &stack, 2), pfnLsp);
  EXPECT_EQ(p->GetCasterPointCapacity(), 48u);

  const S_BOUND_BOX touchX = {{1, 0.2f, 0.2f, 1}, {2, 0.8f, 0.8f, 1}, nullptr};
  const S_BOUND_BOX touchY = {{0.2f, 0.2f, 1, 1}, {0.8f, 0.8f, 2, 1}, nullptr};  // light z 1 is map y 0.5
  const S_BOUND_BOX below = {{0.2f, -1, 0.2f, 1}, {0.8f, 0, 0.8f, 1}, nullptr};   // light y 0 is depth 1
  EXPECT_FALSE(CLSPShadowMapper::TestCaster(p, touchX)) << "edge to edge in x";
  EXPECT_FALSE(CLSPShadowMapper::TestCaster(p, touchY)) << "edge to edge in y";
  EXPECT_FALSE(CLSPShadowMapper::TestCaster(p, below)) << "minimum depth not below the receivers' maximum";
  EXPECT_EQ(p->GetCasterPointCount(), 0u);
  // The bound still has its empty starting value, so a refused caster has not widened it either.
  EXPECT_EQ(p->GetCasterBound().vMin.x, kShadowHuge);

  // Above the region (towards the light) counts: that side is open.
  const S_BOUND_BOX above = {{0.2f, 3, 0.2f, 1}, {0.8f, 4, 0.8f, 1}, nullptr};
  EXPECT_TRUE(CLSPShadowMapper::TestCaster(p, above));
  EXPECT_EQ(p->GetCasterPointCount(), 8u);
  // The box spans y 3 to 4, which is depth -2 to -3. It lies within the region in x and z, so
  // nothing is cut and its eight corners are the points.
  EXPECT_NEAR(p->GetNearestCasterDepth(), 1.0f - 4.0f, 1e-6f);
  EXPECT_NEAR(p->GetCasterBound().vMin.z, -3.0f, 1e-6f);
}

TEST_F(LspShadowMapperTest, NoMoreCastersThanTheBufferHolds) {
  auto* p = MakeMapper<CasterRegionMapper>();
  p->SetUnitRegion();
  TestFrameStack stack;
  ASSERT_NE(p->GetCasterTest(CShadowMapper::kLightDirectional, &stack, 1), nullptr);
  const S_BOUND_BOX inside = {{0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}, nullptr};
  const S_BOUND_BOX crossing = {{0.5f, 0.5f, -1, 1}, {3, 0.6f, 0.6f, 1}, nullptr};
  EXPECT_TRUE(CLSPShadowMapper::TestCaster(p, crossing));
  const uint32_t n = p->GetCasterPointCount();
  ASSERT_GT(n, 0u);
  ASSERT_LE(n, CLSPShadowMapper::kPointsPerCaster);
  // Keep going until the 24 points of the one caster the buffer was sized for are used.
  bool bRefused = false;
  // At eight corners a box, at most two more boxes fit behind the points of the crossing caster,
  // so eight tries are ample and the loop ends even if nothing is refused.
  for (int i = 0; i < 8 && !bRefused; ++i) bRefused = !CLSPShadowMapper::TestCaster(p, inside);
  EXPECT_TRUE(bRefused);
  EXPECT_LE(p->GetCasterPointCount(), p->GetCasterPointCapacity());
}

TEST_F(LspShadowMapperTest, FullFrameStackIsHandled) {
  auto* p = MakeMapper<CLSPShadowMapper>();
  const S_CAMERA cam = LookingCamera({0, 60, -250, 1}, {0, 0, 0, 1});
  const S_VECTOR4 light[2] = {{-0.219491f, -0.529919f, -0.819152f, 0.0f}, {1, 1, 1, 1}};
  // Room for the receiver list, not for 256 casters' points.
  TestFrameStack small(CShadowMapper::kReceiverCapacity * sizeof(void*) + 1024);
  ASSERT_TRUE(p->SetDirectionalLight(light, cam, &small));
  ASSERT_TRUE(p->AddReceiver(&m_Ground));
  p->ComputeLightSpace();
  ASSERT_FALSE(p->IsFallback());
  // Running out of stack must leave the matrix as ComputeLightSpace set it. The caller may still
  // go through TestCaster and FitProjection, which then refuse and change nothing.
  const S_MATRIX44 before = p->GetLightViewProjection();
  EXPECT_FALSE(p->BeginCasters(&small)) << "no buffer, no caster test";
  EXPECT_FALSE(p->TestCaster(CrateField()[0]));
  p->FitProjection();
  ExpectMatrix(p->GetLightViewProjection(), before, 0.0f);
}

TEST_F(LspShadowMapperTest, WeightedCentreAndOrthoFit) {
  const S_VECTOR4 pts[3] = {{2, 4, 1, 1}, {-2, 0, 2, 1}, {5, 5, 0, 1}};  // the last has no weight
  const S_VECTOR4 c = CLSPShadowMapper::WeightedCentre(pts, 3);
  // Weights 1 and 1/4: x = -(2 - 0.5) / 1.25, y = -(4 + 0) / 1.25.
  EXPECT_NEAR(c.x, -1.2f, 1e-6f);
  EXPECT_NEAR(c.y, -3.2f, 1e-6f);
  EXPECT_EQ(c.z, 0.0f);
  // Without points the total weight is 0, and the centre must come back as zero instead of a
  // division by it.
  const S_VECTOR4 none = CLSPShadowMapper::WeightedCentre(pts, 0);
  EXPECT_EQ(none.x, 0.0f);

  auto* p = MakeMapper<CLSPShadowMapper>();
  const S_MATRIX44 before = p->GetLightViewProjection();
  p->FitOrthoToBounds({{1, 1, 0, 1}, {1, 3, 2, 1}}, kIdentity);  // no width
  ExpectMatrix(p->GetLightViewProjection(), before, 0.0f);
  p->FitOrthoToBounds({{1, 1, 0, 1}, {3, 5, 2, 1}}, kIdentity);
  S_VECTOR4 q = {3, 5, 2, 1};
  Vec4Transform(&q, &p->GetLightViewProjection(), &q);
  EXPECT_NEAR(q.x, 1.0f, 1e-6f);
  EXPECT_NEAR(q.y, 1.0f, 1e-6f);
  EXPECT_NEAR(q.z, 1.0f, 1e-6f);
}

TEST_F(LspShadowMapperTest, PostWarpRemap) {
  auto* p = MakeMapper<CLSPShadowMapper>();
  S_VECTOR4 v = {0.25f, 0.75f, 0.125f, 1};
  // Input and output are the same vector and the remap swaps y and z, so the transform has to read
  // all of its input before writing. Otherwise depth would come from the new y, 1 + 0.375, instead
  // of 1 - 0.75.
  Vec4Transform(&v, &p->GetPostWarp(), &v);
  EXPECT_NEAR(v.x, 0.25f, 1e-6f);
  EXPECT_NEAR(v.y, 0.125f - 0.5f, 1e-6f);
  EXPECT_NEAR(v.z, 1.0f - 0.75f, 1e-6f);
}

TEST_F(LspShadowMapperTest, OtherFitModesStayInsideTheMap) {
  const S_CAMERA cam = LookingCamera({0, 60, -250, 1}, {0, 0, 0, 1});
  const S_VECTOR4 sun = {-0.219491f, -0.529919f, -0.819152f, 0.0f};
  for (uint32_t mode : {1u, 2u, 3u}) {
    auto* p = MakeMapper<CLSPShadowMapper>();
    p->SetFitMode(mode);
    RunFrame(p, cam, sun, CrateField());
    ASSERT_FALSE(p->IsFallback());
    // For modes 1 to 3 the test asks that a matrix was set and that its elements are finite, which
    // a division by zero in the fit would break. Containment of the caster points is checked in
    // WarpedFitHoldsEveryCasterPoint, for the mode a new mapper starts with.
    const S_MATRIX44& vp = p->GetLightViewProjection();
    EXPECT_FALSE(Matrix44Equal(&vp, &kIdentity)) << "mode " << mode;
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(vp.m[k])) << "mode " << mode << " element " << k;
  }
}

}  // namespace
}  // namespace zeb2
