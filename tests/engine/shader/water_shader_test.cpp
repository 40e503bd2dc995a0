// Water shaders on the headless device: Fresnel terms, the water colours in both
// modes, the stream offset from vTimer, the textures of the sampler range, the shared
// wtDRange block and the key-6 acceptance test.
#include "engine/shader/water_shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/camera_record.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/scene_light_set.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/texture_animation_accessory.h"
#include "tests/engine/shader/shader_fixture.h"

namespace zeb2 {
namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace water_shader_test {

using plat::GfxCall;
using plat_test::FloatVector;
using SM = CShaderStateManager;
using W = CWaterShaderBase;

// The tolerance is relative to the expected value but never under 1e-6, so an expected zero still
// works and fRelative = 0 asks for that floor. Only as many elements are read as expected holds.
void ExpectNear(const float* pActual, const std::vector<double>& expected, double fRelative, const char* pszWhat) {
  for (size_t i = 0; i < expected.size(); ++i) {
    const double tolerance = std::max(1e-6, std::fabs(expected[i]) * fRelative);
    EXPECT_NEAR(pActual[i], expected[i], tolerance) << pszWhat << " element " << i;
  }
}

// Packs three 32-bit words into the 12 bytes of a key-6 record. The size must agree with
// dwKey6RecordSize in the library.
std::vector<uint8_t> Key6(int32_t a, int32_t b, int32_t c = 0) {
  std::vector<uint8_t> r(12);
  std::memcpy(r.data(), &a, 4);
  std::memcpy(r.data() + 4, &b, 4);
  std::memcpy(r.data() + 8, &c, 4);
  return r;
}

class WaterShaderTest : public ShaderTestBase {
 protected:
  // The camera looks down at 45 degrees. The light set holds a pointer to m_Camera, so a test can
  // move the camera after UseScene and the next calculation sees it.
  void SetUp() override {
    ShaderTestBase::SetUp();
    HoldManager();
    m_Camera.m_vEye = {0, 10, 10, 1};
    m_Camera.m_vTarget = {0, 0, 0, 1};
    m_Camera.m_fNear = 1;
    m_Camera.m_fFar = 100;
    m_LightSet.pCamera = &m_Camera;
  }

  // Key 6: record 0 selects mode A, record 1 mode B. The vertex program reads swTrs
  // (c0), wtW2T (c1-c3), wtW2E (c4-c6) and wtDRange (c7); the pixel program the colours
  // (c0-c5), the Fresnel terms (c6, c7), wtAmp (c8) and wtDRange (c9).
  static tools::SLhszLibrary Library() {
    tools::SLhszLibrary lib;
    lib.aVertexPrograms.push_back(VertexProgram(
        {FloatVector("swTrs", 0), FloatVector("wtW2T", 1, 3), FloatVector("wtW2E", 4, 3), FloatVector("wtDRange", 7)}));
    // These register numbers are what the Sent checks look for: 2 for wtCol2, 6 for wtF0 and 9 for
    // wtDRange. Moving a constant means changing those checks too.
    lib.aPixelPrograms.push_back(PixelProgram(
        {FloatVector("wtCol0", 0), FloatVector("wtCol1", 1), FloatVector("wtCol2", 2), FloatVector("wtFad", 3),
         FloatVector("wtFDif", 4, 1, 3), FloatVector("wtFAmb", 5, 1, 3), FloatVector("wtF0", 6),
         FloatVector("wtF1", 7), FloatVector("wtAmp", 8, 1, 1), FloatVector("wtDRange", 9)}));
    lib.aPasses.push_back({});
    lib.dwKey6RecordSize = 12;
    // The second word is what tells the records apart: zero in record 0 for mode A, non-zero in
    // record 1 for mode B. A new shader starts on record 0.
    lib.aKey6 = {Key6(1, 0), Key6(1, 1)};
    return lib;
  }

  // Points into the parameter block and not at a copy, so it shows the values of the latest draw
  // and must not be used after the shader is released. Copy a number out to compare it across
  // draws.
  static const float* Value(CShader* pShader, uint32_t i) { return pShader->GetParamBlock()->GetParam(i)->value.af; }
  // Returns the last write that starts at this register, or an empty vector if there was none
  // since the log was cleared; callers check the size before reading.
  std::vector<float> Sent(GfxCall eCall, uint32_t uRegister) const {
    std::vector<float> f;
    for (const plat::GfxLogRecord& r : Calls(eCall))
      if (r.a[0] == uRegister) f = r.f;
    return f;
  }

  // Not part of SetUp, so that a test can run with no light set at all, as the mode B test without
  // light does.
  void UseScene() { Manager()->SetLightSet(&m_LightSet); }
  // The alpha of the diffuse colour matters as much as its rgb: it sets how strongly the water
  // absorbs light.
  static void SetDiffuse(const S_VECTOR4& v) {
    const S_VECTOR4 colours[4] = {v, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    Manager()->SetMaterial(0x1, colours);
  }

  S_CAMERA m_Camera{};
  S_SCENE_LIGHT_SET m_LightSet{};
};

// --- Fresnel -------------------------------------------------------------------------------------

TEST_F(WaterShaderTest, FresnelReflectanceOfWater) {
  // The argument is the cosine of the angle to the vertical. At 1 the reflectance is ((n - 1) / (n
  // + 1)) squared, and with n = 1.33299 that is 0.142731 squared, or 0.020372.
  EXPECT_NEAR(W::FresnelReflectance(1.0f), 0.020372, 2e-6);  // light falling straight down
  EXPECT_NEAR(W::FresnelReflectance(1e-4f), 1.0, 1e-3);      // grazing light is all reflected
  EXPECT_LT(W::FresnelReflectance(0.8f), W::FresnelReflectance(0.3f));
}

TEST_F(WaterShaderTest, DefaultRefractionIndexGivesTheFresnelTermsOfBothModes) {
  struct Case {
    uint32_t uKey6;
    double w0, w1;
  };
  // The rgb terms are the same in both modes and only the fourth components differ. In mode B they
  // are 0.75019 and 0.24981, which add up to 1.
  for (const Case& c : {Case{0, 1.0, 0.0}, Case{1, 0.75019, 0.24981}}) {
    SCOPED_TRACE(c.uKey6 == 0 ? "mode A" : "mode B");
    W* pShader = Make<W>(Library());
    ASSERT_NE(pShader, nullptr);
    // The mode is chosen before the draw, because the terms are worked out during the draw from
    // the record then in force.
    ASSERT_TRUE(pShader->SetKey6(c.uKey6));
    EXPECT_EQ(pShader->IsModeB(), c.uKey6 == 1);
    Log().Clear();
    Draw(pShader);
    // This is (n - 1) / (n + 1) for the default index 1.33299, not its square. wtF0 carries a and
    // wtF1 carries 1 - a, so the two add up to 1 in each colour channel.
    const double a = 0.142731;
    ExpectNear(Value(pShader, W::kWtF0), {a, a, a, c.w0}, 2e-5, "wtF0");
    ExpectNear(Value(pShader, W::kWtF1), {1 - a, 1 - a, 1 - a, c.w1}, 2e-5, "wtF1");
    const std::vector<float> f0 = Sent(GfxCall::SetPixelShaderConstantF, 6);
    ASSERT_EQ(f0.size(), 4u);
    ExpectNear(f0.data(), {a, a, a, c.w0}, 2e-5, "wtF0 sent");
    Release(pShader);
  }
}

TEST_F(WaterShaderTest, FresnelTermsFollowTheIndexButNotTheColourAlone) {
  W* pShader = Make<W>(Library());
  ASSERT_NE(pShader, nullptr);
  Draw(pShader);
  // Copied as a number, since the pointer from Value would show the new result after the second
  // draw.
  const float fBefore = Value(pShader, W::kWtF0)[0];
  const float afColour[3] = {0.5f, 0.5f, 0.5f};
  // The colour is stored without starting a recompute. It takes effect with the next change of the
  // index, as the second half of the test shows.
  pShader->GetParamBlock()->SetCachedConstantFloat3(W::kWtRfCol, afColour);
  Draw(pShader);
  EXPECT_EQ(Value(pShader, W::kWtF0)[0], fBefore) << "colour alone does not recompute";

  // The index 3 gives a = (3 - 1) / (3 + 1) = 0.5. With the colour 0.5 stored earlier, both a *
  // 0.5 and (1 - a) * 0.5 come to 0.25.
  const float afIndex[4] = {3, 3, 3, 1};  // a = 0.5
  pShader->GetParamBlock()->SetVector(W::kWtRfIdx, afIndex);
  Draw(pShader);
  ExpectNear(Value(pShader, W::kWtF0), {0.25, 0.25, 0.25, 1}, 1e-6, "wtF0 with the new colour");
  ExpectNear(Value(pShader, W::kWtF1), {0.25, 0.25, 0.25, 0}, 1e-6, "wtF1");
}

// --- colours ---------------------------------------------------------------------------------------

// The water colours as the formulas give them, in double precision.
struct S_EXPECTED_COLOURS {
  // What is filled depends on the mode: fdif and famb stay empty in mode A. Comparing an empty
  // list checks nothing, so use them for mode B only.
  std::vector<double> col0, col1, col2, fad, fdif, famb;
};

// A second calculation to hold the shader's floats against. D is the depth and must not be zero,
// sum is the total of the scene's lights, sunY the y of the sun's direction, and t how steeply the
// camera looks down, from 1 straight down to negative when it looks up.
S_EXPECTED_COLOURS ExpectedColours(bool bModeB, double D, const S_VECTOR4& diff, const S_VECTOR4& sum,
                                   const S_VECTOR4& amb, double sunY, double t) {
  // Fresnel reflectance for unpolarised light at cosine c, with 1.7768625 as the squared
  // refraction index. At c = 1 the factor q is 1 and the result falls back to the simple head-on
  // formula.
  auto R = [](double c) {
    const double g = std::sqrt(c * c + 1.7768625 - 1);
    const double q = (c * (g + c) - 1) / (c * (g - c) + 1);
    return (g - c) * (g - c) / (2 * (g + c) * (g + c)) * (1 + q * q);
  };
  // Chosen so that light crossing the depth twice is weakened to 1 - alpha: alpha 0.5 at depth 2
  // gives k = 0.5 * 0.6931 / 2 = 0.1733. Alpha is capped at 0.9999 because the logarithm of zero
  // has no finite value.
  const double k = -0.5 * std::log(1 - std::min(double(diff.w), 0.9999)) / D;
  // Each channel adds its own small amount to k, the largest for red. K stays above zero even when
  // alpha is 0 and k vanishes, so the quotient k / K used below is defined.
  const double K[3] = {k + 0.0018420680, k + 0.0011512926, k + 0.00092103402};
  const double d[3] = {diff.x, diff.y, diff.z};
  const double S[3] = {sum.x, sum.y, sum.z};
  const double A[3] = {amb.x, amb.y, amb.z};
  double c = -sunY;
  double s = 0;
  // Sunlight enters only when the sun stands above the horizon, less the part reflected at the
  // surface. Otherwise s stays 0, and c is replaced by 0.0001 so that the later 1 / c is finite.
  if (c > 0) s = 1 - R(c);
  else c = 0.0001;
  S_EXPECTED_COLOURS e;
  if (!bModeB) {
    // Steeper views get less scattered light: straight down, t = 1 halves it, and level or upward
    // views keep it whole.
    const double f = t > 0 ? 1 / (1 + t) : 1;
    double T[3];
    for (int i = 0; i < 3; ++i) {
      // The factor 1.442695 is 1 / ln 2, so this power of two equals exp(-D * K * (1 + 1 / c)).
      // The path is the depth straight through plus the slanted way of the sun's ray, 1 / c times
      // as long.
      T[i] = std::pow(2.0, -1.442695 * D * K[i] * (1 + 1 / c));
      e.col0.push_back(s * S[i] * d[i] * k / K[i]);
      e.col1.push_back(d[i] * k / K[i] * f * 0.8267 * A[i]);
      e.col2.push_back(e.col1.back() * T[i]);
      e.fad.push_back(-1.442695 * D * K[i]);
    }
    e.col0.push_back(0);
    e.col1.push_back(1);
    // Uses the red channel alone. The test on S + A avoids dividing by zero when there is no red
    // light, and -1 then stands in for the ratio.
    e.col2.push_back(S[0] + A[0] > 0 ? -(s * S[0] + 0.8267 * A[0] * T[0]) / (S[0] + A[0]) : -1);
  } else {
    for (int i = 0; i < 3; ++i) {
      // The shares of sun and ambient light are kept as base-2 logarithms. Without any light this
      // is 0 / 0, so the test for that case states its expected value directly and does not call
      // this function.
      e.fdif.push_back(std::log2(s * S[i] / (A[i] + S[i])));
      e.famb.push_back(std::log2(0.8267 * A[i] / (A[i] + S[i])));
      e.col0.push_back(s * S[i] * d[i] * k / K[i]);
      e.col1.push_back(0.8267 * A[i] * d[i] * k / K[i]);
      e.col2.push_back(d[i] * k / K[i] * (A[i] + S[i]));
      // Unlike mode A, the fade here has no depth in it, and the inverse sun cosine is added as
      // the fourth component for both modes further down.
      e.fad.push_back(-1.442695 * K[i]);
    }
    e.col0.push_back(0);
    e.col1.push_back(0);
    e.col2.push_back(0);
  }
  e.fad.push_back(1 / c);
  return e;
}

class WaterColourTest : public WaterShaderTest {
 protected:
  // One directional light takes two vectors, direction and colour; one hemisphere light takes
  // three, direction, upper colour and ground colour. The summary points at these members, so a
  // test can still change the sun after SetUp. The sun's direction has unit length, and its cosine
  // is 0.6.
  void SetUp() override {
    WaterShaderTest::SetUp();
    // A sun in the south-east sky, a hemisphere light, an ambient colour.
    m_aDirectional[0] = {0.0f, -0.6f, -0.8f, 0};
    m_aDirectional[1] = {1.0f, 0.9f, 0.8f, 1};
    m_aHemisphere[0] = {0, 1, 0, 0};
    m_aHemisphere[1] = {0.2f, 0.2f, 0.3f, 1};
    m_aHemisphere[2] = {0.1f, 0.1f, 0.05f, 1};
    S_SCENE_LIGHT_SUMMARY& s = m_LightSet.summary;
    s.adwCount[kLightGroupDirectional] = 1;
    s.apGroup[kLightGroupDirectional] = m_aDirectional;
    s.adwCount[kLightGroupHemisphere] = 1;
    s.apGroup[kLightGroupHemisphere] = m_aHemisphere;
    s.vAmbient = {0.3f, 0.3f, 0.35f, 1};
  }
  // Written out by hand, so it must follow any change to the lights in SetUp. For red, 1.0 + 0.2 +
  // 0.1 = 1.3; the fourth component adds the three ones to 3. The ambient colour is kept separate.
  S_VECTOR4 Sum() const {
    return {1.3f, 1.2f, 1.15f, 3};  // sun, hemisphere colour and ground colour
  }

  S_VECTOR4 m_aDirectional[2]{};
  S_VECTOR4 m_aHemisphere[3]{};
};

TEST_F(WaterColourTest, ModeAColoursFromSunSkyMaterialDepthAndViewAngle) {
  W* pShader = Make<W>(Library());
  ASSERT_NE(pShader, nullptr);
  UseScene();
  const S_VECTOR4 diffuse = {0.8f, 0.6f, 0.4f, 0.5f};
  SetDiffuse(diffuse);
  const float fDepth = 2.0f;
  pShader->GetParamBlock()->SetFloat(W::kWtDep, fDepth);
  Log().Clear();
  Draw(pShader);

  // The eye is 10 above a target 10 away on z, so the view drops by 10 over a length of 14.14 and
  // t is 0.7071. Scattered light is then scaled by 1 / 1.7071 = 0.586.
  const double t = 10 / std::sqrt(200.0);  // looking down at 45 degrees
  const S_EXPECTED_COLOURS e = ExpectedColours(false, fDepth, diffuse, Sum(), m_LightSet.summary.vAmbient, -0.6, t);
  ExpectNear(Value(pShader, W::kWtCol0), e.col0, 1e-5, "wtCol0");
  ExpectNear(Value(pShader, W::kWtCol1), e.col1, 1e-5, "wtCol1");
  ExpectNear(Value(pShader, W::kWtCol2), e.col2, 1e-5, "wtCol2");
  ExpectNear(Value(pShader, W::kWtFad), e.fad, 1e-5, "wtFad");
  // The pixel program receives them.
  const std::vector<float> sent = Sent(GfxCall::SetPixelShaderConstantF, 2);
  ASSERT_EQ(sent.size(), 4u);
  ExpectNear(sent.data(), e.col2, 1e-5, "wtCol2 sent");
}

TEST_F(WaterColourTest, ModeBColoursAndLightShares) {
  W* pShader = Make<W>(Library());
  ASSERT_NE(pShader, nullptr);
  ASSERT_TRUE(pShader->SetKey6(1));
  UseScene();
  const S_VECTOR4 diffuse = {0.8f, 0.6f, 0.4f, 0.5f};
  SetDiffuse(diffuse);
  Draw(pShader);
  // No depth was set, so the expected values use 1.0, the depth the shader starts with. The view
  // steepness is passed as 0 because the mode B formulas do not read it.
  const S_EXPECTED_COLOURS e = ExpectedColours(true, 1.0, diffuse, Sum(), m_LightSet.summary.vAmbient, -0.6, 0);
  ExpectNear(Value(pShader, W::kWtFDif), e.fdif, 1e-5, "wtFDif");
  ExpectNear(Value(pShader, W::kWtFAmb), e.famb, 1e-5, "wtFAmb");
  ExpectNear(Value(pShader, W::kWtCol0), e.col0, 1e-5, "wtCol0");
  ExpectNear(Value(pShader, W::kWtCol1), e.col1, 1e-5, "wtCol1");
  ExpectNear(Value(pShader, W::kWtCol2), e.col2, 1e-5, "wtCol2");
  ExpectNear(Value(pShader, W::kWtFad), e.fad, 1e-5, "wtFad");
}

TEST_F(WaterShaderTest, ModeBWithoutAnyLightHasNoSharesOfSunOrAmbient) {
  W* pShader = Make<W>(Library());
  ASSERT_NE(pShader, nullptr);
  ASSERT_TRUE(pShader->SetKey6(1));
  Draw(pShader);
  // A share of zero has the logarithm minus infinity, and raising 2 to it gives exactly zero
  // again. The equality check also rejects a NaN, which is what a plain 0 / 0 would produce.
  const float kNone = -std::numeric_limits<float>::infinity();
  for (uint32_t i : {W::kWtFDif, W::kWtFAmb}) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Value(pShader, i)[c], kNone) << i << " channel " << c;
  }
}

TEST_F(WaterColourTest, WithoutASunAboveTheHorizonNoSunlightEntersTheWater) {
  // Covers the border case of a sun exactly on the horizon as well as light travelling upwards;
  // both count as no sun.
  for (float fSunY : {0.0f, 0.5f}) {
    SCOPED_TRACE("sun direction y " + std::to_string(fSunY));
    m_aDirectional[0] = {0.6f, fSunY, 0.8f, 0};
    W* pShader = Make<W>(Library());
    ASSERT_NE(pShader, nullptr);
    UseScene();
    SetDiffuse({0.8f, 0.6f, 0.4f, 0.5f});
    Draw(pShader);
    ExpectNear(Value(pShader, W::kWtCol0), {0, 0, 0, 0}, 0, "wtCol0");
    // The cosine is replaced by 0.0001, so its inverse is 10000. The ambient light in the scene is
    // still there, which is why only wtCol0 is expected to be zero.
    EXPECT_NEAR(Value(pShader, W::kWtFad)[3], 10000.0f, 0.01f);
    Release(pShader);
  }
}

TEST_F(WaterColourTest, ZeroDepthGivesNoColourAndOpaqueMaterialCountsAsAlmostOpaque) {
  W* pShader = Make<W>(Library());
  ASSERT_NE(pShader, nullptr);
  UseScene();
  SetDiffuse({0.8f, 0.6f, 0.4f, 1.0f});
  // Depth is a divisor in the absorption formula, so zero needs its own path. The loop below
  // checks three components and leaves the fourth open.
  pShader->GetParamBlock()->SetFloat(W::kWtDep, 0.0f);
  Draw(pShader);
  for (uint32_t i : {W::kWtCol0, W::kWtCol1, W::kWtCol2}) ExpectNear(Value(pShader, i), {0, 0, 0}, 0, "colour");

  pShader->GetParamBlock()->SetFloat(W::kWtDep, 1.0f);
  Draw(pShader);
  // The material's alpha is 1, but the expected colours are worked out for 0.9999: k = -0.5 *
  // ln(0.0001) / 1 = 4.605. Using 1 would make k infinite.
  const S_EXPECTED_COLOURS e = ExpectedColours(false, 1.0, {0.8f, 0.6f, 0.4f, 0.9999f}, Sum(),
                                               m_LightSet.summary.vAmbient, -0.6, 10 / std::sqrt(200.0));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(Value(pShader, W::kWtCol1)[i]));
  // A looser tolerance than elsewhere, since 1 - 0.9999 keeps few correct digits in a float and
  // the error passes into the logarithm.
  ExpectNear(Value(pShader, W::kWtCol1), e.col1, 1e-4, "wtCol1 with alpha 0.9999");
}

TEST_F(WaterColourTest, LookingStraightDownHalvesTheScatteredLightLookingUpDoesNot) {
  W* pShader = Make<W>(Library());
  ASSERT_NE(pShader, nullptr);
  SetDiffuse({0.8f, 0.6f, 0.4f, 0.5f});
  m_Camera.m_vEye = {0, 10, 0, 1};  // straight down: t = 1
  UseScene();
  Draw(pShader);
  const float fDown = Value(pShader, W::kWtCol1)[0];

  m_Camera.m_vEye = {0, -10, 0.001f, 1};  // up: t < 0, f = 1
  // Moving the camera does not start a recompute by itself. The depth is raised by about one
  // millionth, enough to count as a new value while changing the colour far less than the
  // tolerance.
  pShader->GetParamBlock()->SetFloat(W::kWtDep, 1.000001f);  // a new input starts a recompute
  Draw(pShader);
  const float fUp = Value(pShader, W::kWtCol1)[0];
  // The factor is 1 / (1 + 1) = 0.5 when looking down and 1 when looking up. The rest of the
  // formula is the same, so the ratio is 2 whatever the light and material.
  EXPECT_NEAR(fDown * 2, fUp, 1e-5f * fUp);
}

// --- stream water ------------------------------------------------------------------------------------

TEST_F(WaterShaderTest, StreamOffsetScrollsWithVTimer) {
  CStreamWaterShader* pShader = Make<CStreamWaterShader>(Library());
  ASSERT_NE(pShader, nullptr);
  ExpectNear(Value(pShader, CStreamWaterShader::kSwSpd), {0, 0, 0, 0}, 0, "swSpd start");
  ASSERT_TRUE(pShader->Begin());
  ASSERT_TRUE(pShader->SetPass(0));
  // The first two numbers are passed through to swTrs as they are; the last two are the scroll
  // speeds for u and v.
  const float afSpeed[4] = {0.1f, 0.2f, 0.5f, 0.25f};
  pShader->GetParamBlock()->SetVector(CStreamWaterShader::kSwSpd, afSpeed);
  const float afTimer[4] = {3, 1, 3600, 0};
  Manager()->GetSwitchBlock()->SetVector(SM::kSwitchVTimer, afTimer);
  Log().Clear();
  pShader->CommitChanges();
  // u = frac(frac(1800) * 1 + 1.5), v = frac(frac(900) * 1 + 0.75).
  ExpectNear(Value(pShader, CStreamWaterShader::kSwTrs), {0.1, 0.2, 0.5, 0.75}, 1e-6, "swTrs");
  EXPECT_EQ(Sent(GfxCall::SetVertexShaderConstantF, 0), (std::vector<float>{0.1f, 0.2f, 0.5f, 0.75f}));

  // Unchanged speeds are not recomputed although time moved on.
  const float afLater[4] = {3.5f, 1, 3600, 0};
  Manager()->GetSwitchBlock()->SetVector(SM::kSwitchVTimer, afLater);
  pShader->CommitChanges();
  // At x = 3.5 a new calculation would give frac(1.75) = 0.75, so 0.5 shows that the old offset
  // was kept. Only a changed speed starts the work.
  EXPECT_FLOAT_EQ(Value(pShader, CStreamWaterShader::kSwTrs)[2], 0.5f);
  pShader->End();
}

TEST_F(WaterShaderTest, TexturesFillTheSamplerRangeAndEndClearsTheFirstTwoStages) {
  CStreamWaterShader* pShader = Make<CStreamWaterShader>(Library());
  ASSERT_NE(pShader, nullptr);
  CDX9TexContext* pSet = MakeTextureSet(4);
  ASSERT_NE(pSet, nullptr);
  const int32_t nSetRefs = pSet->GetRefCount();
  const int32_t nTextureRefs = m_textures[1]->GetRefCount();
  // Three setters take a texture set with one of its entries and add a reference to the set;
  // SetTextureB takes a single texture and adds one to that. The counts below tell the two kinds
  // apart.
  pShader->SetTextureA(pSet, pSet->GetEntry(0));
  pShader->SetTextureB(m_textures[1]);
  pShader->SetFlowTextureA(pSet, pSet->GetEntry(2));
  pShader->SetFlowTextureB(pSet, pSet->GetEntry(3));
  EXPECT_EQ(pSet->GetRefCount(), nSetRefs + 3);
  EXPECT_EQ(m_textures[1]->GetRefCount(), nTextureRefs + 1);
  // With the sampler range starting at 0, the texture slot and the device stage have the same
  // number, which the checks below depend on.
  ASSERT_EQ(pShader->GetSamplerBase(), 0);

  ASSERT_TRUE(pShader->Begin());
  ASSERT_TRUE(pShader->SetPass(0));
  Log().Clear();
  pShader->CommitChanges();
  const std::vector<plat::GfxLogRecord> set = Calls(GfxCall::SetTexture);
  ASSERT_EQ(set.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(set[i].a[0], i);
    EXPECT_EQ(set[i].p[0], m_textures[i]->GetD3DTexture()) << "stage " << i;
  }
  Log().Clear();
  pShader->End();
  const std::vector<plat::GfxLogRecord> cleared = Calls(GfxCall::SetTexture);
  // Four stages were filled but End clears two, stages 0 and 1. The flow textures in 2 and 3 are
  // not unset by it.
  ASSERT_EQ(cleared.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(cleared[i].a[0], i);
    EXPECT_EQ(cleared[i].p[0], nullptr);
  }

  // Replacing a flow texture updates the slot that held it.
  pShader->SetFlowTextureB(pSet, pSet->GetEntry(1));
  EXPECT_EQ(pShader->GetTextureSlot(3), pSet->GetEntry(1));
  // The new entry comes first and the old one second. Slots 1 and 3 both hold entry 1 at this
  // point, so both have to change to entry 0.
  pShader->ReplaceTexture(pSet->GetEntry(0), pSet->GetEntry(1));
  EXPECT_EQ(pShader->GetTextureSlot(1), pSet->GetEntry(0));
  EXPECT_EQ(pShader->GetTextureSlot(3), pSet->GetEntry(0));

  Release(pShader);
  // Both counts return to their starting values even after the replacements, so each swap must
  // give up the reference it displaced.
  EXPECT_EQ(pSet->GetRefCount(), nSetRefs);
  EXPECT_EQ(m_textures[1]->GetRefCount(), nTextureRefs);
}

// --- the projected texture ------------------------------------------------------------------------

TEST_F(WaterShaderTest, AProjectedTextureKeepsItsHalfTexelsForTheProjection) {
  CStreamWaterShader* pShader = Make<CStreamWaterShader>(Library());
  ASSERT_NE(pShader, nullptr);
  CDX9Texture* pTarget = m_pDevice->CreateRenderTargetTexture(256, 128, 1, kDX9FormatA8R8G8B8, 0);
  ASSERT_NE(pTarget, nullptr);
  const int32_t nRefs = pTarget->GetRefCount();
  pShader->SetProjectedTexture(pTarget);
  EXPECT_EQ(pTarget->GetRefCount(), nRefs + 1);
  EXPECT_EQ(pShader->GetProjectedTexture(), pTarget);
  EXPECT_FLOAT_EQ(pShader->GetHalfTexelWidth(), 0.5f / 256);
  EXPECT_FLOAT_EQ(pShader->GetHalfTexelHeight(), 0.5f / 128);
  // No texture: the slot is cleared, the half-texels stay.
  pShader->SetProjectedTexture(nullptr);
  EXPECT_EQ(pTarget->GetRefCount(), nRefs);
  EXPECT_EQ(pShader->GetProjectedTexture(), nullptr);
  EXPECT_FLOAT_EQ(pShader->GetHalfTexelWidth(), 0.5f / 256);

  // S = m x bias; the transpose's first three rows become wtW2E.
  S_MATRIX44 m;
  // Sixteen different values, so that a swapped row or column cannot pass unnoticed.
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i + 1);
  // Cleared first, so that the dirty bit checked at the end can come only from setting the matrix.
  pShader->GetParamBlock()->ClearDirtyMask();
  pShader->SetProjectedTextureMatrix(m);
  // The bias maps -1..1 to 0..1 and adds half a texel. For the first row, 1 2 3 4, x becomes 0.5 *
  // 1 + 0.501953 * 4 = 2.507813, and y is negated because texture rows run downwards. The half
  // texels are those of the texture already removed.
  const float bx = 0.5f + 0.5f / 256, by = 0.5f + 0.5f / 128;
  const S_MATRIX44& s = pShader->GetProjectedTextureMatrix();
  for (int r = 0; r < 4; ++r) {
    const float* row = &m.m[r * 4];
    EXPECT_FLOAT_EQ(s.m[r * 4 + 0], 0.5f * row[0] + bx * row[3]) << r;
    EXPECT_FLOAT_EQ(s.m[r * 4 + 1], -0.5f * row[1] + by * row[3]) << r;
    EXPECT_EQ(s.m[r * 4 + 2], row[2]) << r;
    EXPECT_EQ(s.m[r * 4 + 3], row[3]) << r;
  }
  // MatrixA holds the product turned on its side, as three registers of four floats. That matches
  // the dirty range below, which starts at 0 and covers 3.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(pShader->GetMatrixA().m[r * 4 + c], s.m[c * 4 + r]) << r << "," << c;
  const S_SHADER_PARAM* pW2E = pShader->GetParamBlock()->GetParam(CWaterShaderBase::kWtW2E);
  EXPECT_NE(pShader->GetParamBlock()->GetDirtyMask() & (1ull << CWaterShaderBase::kWtW2E), 0u);
  EXPECT_EQ(pW2E->dwDirtyFirst, 0u);
  EXPECT_EQ(pW2E->dwDirtyCount, 3u);
  Release(pShader);
  // The shader gave up its reference when the texture was set to null. This one is the test's own,
  // from creating the target.
  CDX9System::ReleaseResource(pTarget);
}

// --- the wtDRange block ------------------------------------------------------------------------------

TEST_F(WaterShaderTest, WithoutAGivenBlockEachShaderMakesItsOwnDRangeBlock) {
  // Counted before the shader exists, so that the last check can show that the block it made for
  // itself was freed along with it.
  const int32_t nBlocks = Allocator()->CountBlocks();
  W* pShader = Make<W>(Library());
  ASSERT_NE(pShader, nullptr);
  CShaderParamBlock* pBlock = pShader->GetDRangeBlock();
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(pShader->GetSharedBlock(0), pBlock);
  EXPECT_EQ(pShader->FindParamBlock(W::GetDRangeParamDesc()), pBlock);
  EXPECT_EQ(pBlock->GetRefCount(), 2) << "the shader's slot and the water's own reference";
  ExpectNear(pBlock->GetParam(0)->value.af, {0, 0, 0, 0}, 0, "wtDRange");

  // wtDRange reaches both programs with the shader's draw.
  const float afRange[4] = {1, 2, 3, 4};
  pBlock->SetVector(0, afRange);
  Log().Clear();
  Draw(pShader);
  EXPECT_EQ(Sent(GfxCall::SetVertexShaderConstantF, 7), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(Sent(GfxCall::SetPixelShaderConstantF, 9), (std::vector<float>{1, 2, 3, 4}));
  Release(pShader);
  // The device keeps its current programs alive until others are set.
  m_pDevice->SetVertexShader(nullptr);
  m_pDevice->SetPixelShader(nullptr);
  EXPECT_EQ(Allocator()->CountBlocks(), nBlocks) << "the block went with the shader";
}

TEST_F(WaterShaderTest, AGivenDRangeBlockIsSharedByTheWaterShaders) {
  CShaderParamBlock* pShared = CShaderParamBlock::Create(Allocator(), W::GetDRangeParamDesc(), 0);
  ASSERT_NE(pShared, nullptr);
  W* pA = Make<W>(Library(), pShared);
  CStreamWaterShader* pB = Make<CStreamWaterShader>(Library(), pShared);
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pB, nullptr);
  EXPECT_EQ(pA->GetDRangeBlock(), pShared);
  EXPECT_EQ(pB->GetDRangeBlock(), pShared);
  EXPECT_EQ(pA->GetSharedBlock(1), nullptr) << "no second block was attached";
  // One reference from creation plus two for each of the two shaders, its shared slot and the
  // water's own pointer: 1 + 2 * 2 = 5.
  EXPECT_EQ(pShared->GetRefCount(), 5);
  Release(pA);
  Release(pB);
  // Releasing the shaders gives back their four references. The block outlives them, and the
  // creator must release the last one.
  EXPECT_EQ(pShared->GetRefCount(), 1);
  pShared->Release();
}

// --- key 6 -------------------------------------------------------------------------------------------

TEST_F(WaterShaderTest, Key6RecordsMatchWhenTheyAgreeOnWhichOfTheFirstThreeWordsAreZero) {
  W* pShader = Make<W>(Library());
  ASSERT_NE(pShader, nullptr);
  struct Case {
    std::vector<uint8_t> a, b;
    bool bAccepted;
  };
  // Only zero or non-zero counts, word by word. (1, 5, 0) and (7, 1, 0) share a pattern and match,
  // while -3 against 0 in the third word does not, so negative values count as non-zero.
  const Case cases[] = {
      {Key6(1, 5, 0), Key6(7, 1, 0), true},  // sizes of non-zero words do not matter
      {Key6(0, 0, 0), Key6(0, 0, 0), true},
      {Key6(1, 0, 0), Key6(1, 1, 0), false},
      {Key6(1, 1, 0), Key6(1, 1, -3), false},
      {Key6(0, 1, 1), Key6(2, 1, 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(pShader->AcceptKey6(c.a.data(), c.b.data()), c.bAccepted);
}

TEST_F(WaterShaderTest, AWantedModeBRecordIsResolvedAtCommit) {
  W* pShader = Make<W>(Library());
  ASSERT_NE(pShader, nullptr);
  EXPECT_FALSE(pShader->IsModeB());
  // The words 9, 4, 0 equal no record, but their pattern is that of record 1 (1, 1, 0) and not of
  // record 0 (1, 0, 0), so the search has to settle on index 1.
  const std::vector<uint8_t> wanted = Key6(9, 4);
  std::memcpy(pShader->GetKey6Wanted(), wanted.data(), wanted.size());
  // Writing the wanted record changes nothing yet. The flag asks for the search, which runs during
  // the draw, so the mode is read only afterwards.
  pShader->SetFlags(CShader::kFlagResolveKey6);
  Draw(pShader);
  EXPECT_EQ(pShader->GetKeyIndex(6), 1u);
  EXPECT_TRUE(pShader->IsModeB());
}

// --- decorated stream water --------------------------------------------------------------------------

TEST_F(WaterShaderTest, DecoratedStreamWaterAppendsAccessoryParametersAfterItsOwn) {
  // The creators must be in the list before the shader is made from a library that names one of
  // them.
  CTextureAnimationAccessoryCreator::RegisterAll();
  tools::SLhszLibrary lib = Library();
  lib.aAccessories.push_back({"TexAnimationColor0", 0, {}});
  CStreamWaterShader* pShader = Make<CStreamWaterShader>(lib);
  ASSERT_NE(pShader, nullptr);
  EXPECT_NE(dynamic_cast<CShaderDecorator<CStreamWaterShader>*>(pShader), nullptr);
  // Stream water has 16 parameters of its own, and the accessory's single input follows them at
  // index 16. The shader's fixed parameter numbers therefore stay valid when it is decorated.
  EXPECT_EQ(pShader->GetParamBlock()->GetParamCount(), 17u);
  auto* pAccessory = dynamic_cast<CTexAnimationAccessoryBase*>(pShader->FindAccessory("TexAnimationColor0"));
  ASSERT_NE(pAccessory, nullptr);
  EXPECT_EQ(pAccessory->GetParamIndex(), 16u);
  EXPECT_STREQ(pShader->GetParamBlock()->GetEntry(CStreamWaterShader::kSwSpd)->pName, "swSpd");
  // The start values also have to survive decoration, since the parameter block is larger than
  // that of the plain shader.
  EXPECT_FLOAT_EQ(Value(pShader, W::kWtAmp)[0], 0.1f);
  ExpectNear(Value(pShader, W::kWtRfIdx), {1.33299, 1.33299, 1.33299, 1}, 1e-7, "wtRfIdx");
  // The library's vertex program reads no txTrs switch, so the draw runs the accessory in the case
  // where it has nothing to write.
  Draw(pShader);
}

}  // namespace water_shader_test
}  // namespace
}  // namespace zeb2
