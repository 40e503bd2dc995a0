// The post-effect programs run through the interpreter on chosen inputs, with the
// constants the effect code computes, against the arithmetic each program stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/post_effect_blur.h"
#include "engine/render/post_effect_bloom_star.h"
#include "engine/render/post_effect_dof.h"
#include "engine/render/post_effect_programs.h"
#include "engine/render/post_effect_tone.h"
#include "platform/shader/gfx_constant_table.h"
#include "tests/engine/render/post_program_interpreter.h"

namespace zeb2 {
namespace {

// The register of a constant, from the program's constant table.
uint32_t Reg(const S_POST_PROGRAM& program, const char* pName) {
  // Looking registers up by name keeps the tests independent of where the compiler placed each
  // constant. A missing table or name records a test failure and yields 0, so the caller carries
  // on with register 0.
  std::unique_ptr<plat::CConstantTable> pTable = plat::CConstantTable::Create(program.pCode, program.cbCode);
  EXPECT_NE(pTable, nullptr);
  if (pTable == nullptr) return 0;
  plat::ConstantHandle h = pTable->GetConstantByName(nullptr, pName);
  EXPECT_NE(h, nullptr) << pName;
  plat::S_CONSTANT_DESC desc;
  if (h == nullptr || plat::GfxFailed(pTable->GetConstantDesc(h, &desc, nullptr))) return 0;
  return desc.RegisterIndex;
}

// Uses EXPECT so that all four components are reported at once. A tolerance of 0 demands exact
// equality, and NaN fails at any tolerance.
void ExpectNear(const Float4& actual, const Float4& expected, float fTolerance, const char* pWhat) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], fTolerance) << pWhat << " component " << c;
}

// A texture whose texels vary smoothly and differently per channel.
Float4 Pattern(float u, float v) {
  // Red depends on u alone, green on v alone, blue on both and alpha linearly on u, so a tap
  // displaced along either axis changes the result. At (0.4, 0.6) blue is 0.24 and alpha 0.45.
  return Float4{0.5f + 0.5f * std::sin(40.0f * u), 0.5f + 0.5f * std::cos(30.0f * v), u * v, 0.25f + 0.5f * u};
}

// --- quad programs ------------------------------------------------------------------------------

TEST(PostProgramRunTest, QuadProgramMapsTheUnitSquareOntoTheScreen) {
  // Half a pixel of a 1280x720 target, in units of the unit square. Direct3D 9 puts pixel centres
  // on whole coordinates, so the quad is shifted by this much to line texels up with pixels.
  const Float4 posOffset{-0.5f / 1280.0f, -0.5f / 720.0f, 0.0f, 0.0f};
  // The first two components scale the texture coordinate and the last two offset it: x = 1 gives
  // 0.5 + 0.25 = 0.75, y = 1 gives 0.25 + 0.5 = 0.75.
  const Float4 texParam{0.5f, 0.25f, 0.25f, 0.5f};
  for (float x : {0.0f, 1.0f}) {
    for (float y : {0.0f, 1.0f}) {
      CPostProgramRun run(g_PostProgram_post_vs);
      run.SetConstant(Reg(g_PostProgram_post_vs, "g_vecPosOffset"), posOffset);
      run.SetConstant(Reg(g_PostProgram_post_vs, "g_vecTexParam"), texParam);
      run.SetInput(0, Float4{x, y, 0.5f, 1.0f});
      run.SetInput(1, Float4{x, y, 0.0f, 0.0f});
      ASSERT_TRUE(run.Run());
      const float px = x + posOffset[0], py = y + posOffset[1];
      // Clip space has y pointing up, hence the negation. The corner (0, 0) lands just outside the
      // screen at about (-1.0008, 1.0014); z and w pass through.
      ExpectNear(run.Position(), Float4{2.0f * px - 1.0f, -(2.0f * py - 1.0f), 0.5f, 1.0f}, 1e-6f, "position");
      const Float4 t = run.TexCoord(0);
      EXPECT_FLOAT_EQ(t[0], x * 0.5f + 0.25f);
      EXPECT_FLOAT_EQ(t[1], y * 0.25f + 0.5f);
    }
  }
}

// Coordinate 0 carries the centre and 1 to 4 the centre moved by plus or minus g_vecTexScale. The
// depth of field downscale test feeds its four taps to the same inputs 1 to 4.
TEST(PostProgramRunTest, SixteenPointProgramWritesTheFourCorners) {
  const S_POST_PROGRAM& p = g_PostProgram_post_vs_16point;
  CPostProgramRun run(p);
  run.SetConstant(Reg(p, "g_vecPosOffset"), Float4{0.0f, 0.0f, 0.0f, 0.0f});
  run.SetConstant(Reg(p, "g_vecTexParam"), Float4{1.0f, 1.0f, 0.0f, 0.0f});
  run.SetConstant(Reg(p, "g_vecTexScale"), Float4{0.01f, 0.02f, 0.0f, 0.0f});
  run.SetInput(0, Float4{0.25f, 0.75f, 0.5f, 1.0f});
  run.SetInput(1, Float4{0.25f, 0.75f, 0.0f, 0.0f});
  ASSERT_TRUE(run.Run());
  // The order after the centre is (-,-), (+,-), (-,+), (+,+); the first corner is 0.25 - 0.01 and
  // 0.75 - 0.02.
  const float corners[5][2] = {{0.25f, 0.75f}, {0.24f, 0.73f}, {0.26f, 0.73f}, {0.24f, 0.77f}, {0.26f, 0.77f}};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(run.TexCoord(i)[0], corners[i][0]) << i;
    EXPECT_FLOAT_EQ(run.TexCoord(i)[1], corners[i][1]) << i;
  }
}

// --- monotone, sepia, zoom --------------------------------------------------------------------------

Float4 RunTone(const S_POST_PROGRAM& p, const Float4& color, float fWeight) {
  CPostProgramRun run(p);
  // The weight passes through ClampToneWeight first, as the program is meant to receive a weight
  // already in range.
  run.SetScalar(Reg(p, "fLerpWeight"), ClampToneWeight(fWeight));
  run.SetInput(0, Float4{0.5f, 0.5f, 0.0f, 0.0f});
  // The sampler returns one colour for every stage and coordinate, so the input coordinate set
  // above has no influence.
  run.SetSampler([&](uint32_t, float, float) { return color; });
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be used
  // in a function that returns one.
  EXPECT_TRUE(run.Run());
  return run.Color();
}

TEST(PostProgramRunTest, MonotoneAndSepia) {
  // Full monotone darkens as well: white comes out as 0.342, not 1. Alpha is passed on unchanged.
  ExpectNear(RunTone(g_PostProgram_monotone, Float4{1, 1, 1, 0.5f}, 1.0f), Float4{0.342f, 0.342f, 0.342f, 0.5f}, 1e-6f,
             "monotone white");
  ExpectNear(RunTone(g_PostProgram_monotone, Float4{0.2f, 0.4f, 0.9f, 1}, 0.0f), Float4{0.2f, 0.4f, 0.9f, 1}, 1e-6f,
             "monotone weight 0");
  // Tolerance 0: a weight of 1.5 must give exactly the picture of weight 1.
  ExpectNear(RunTone(g_PostProgram_monotone, Float4{0.2f, 0.4f, 0.9f, 1}, 1.5f),
             RunTone(g_PostProgram_monotone, Float4{0.2f, 0.4f, 0.9f, 1}, 1.0f), 0.0f, "monotone weight 1.5");
  // The grey has a luminance of 0.5, and sepia adds a fixed offset per channel: 0.5 + 0.1402, 0.5
  // - 0.002586 and 0.5 - 0.3544.
  ExpectNear(RunTone(g_PostProgram_sepia, Float4{0.5f, 0.5f, 0.5f, 1}, 1.0f), Float4{0.6402f, 0.497414f, 0.1456f, 1},
             1e-6f, "sepia grey");
  // Half way: the mean of the picture and the tone.
  const Float4 c{0.1f, 0.6f, 0.3f, 0.7f};
  // For this colour y is 0.0299 + 0.3522 + 0.0342 = 0.4163, so half-way red becomes 0.5 * 0.5565 +
  // 0.05 = 0.32825.
  const float y = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
  ExpectNear(RunTone(g_PostProgram_sepia, c, 0.5f),
             Float4{0.5f * (y + 0.1402f) + 0.5f * c[0], 0.5f * (y - 0.002586f) + 0.5f * c[1],
                    0.5f * (y - 0.3544f) + 0.5f * c[2], 0.7f},
             1e-6f, "sepia half");
}

// Each of the four taps steps a further fraction w of the way from the pixel to the centre,
// starting at the pixel itself, and all count a quarter.
TEST(PostProgramRunTest, ZoomAveragesFourSamplesTowardsTheCentre) {
  const S_POST_PROGRAM& p = g_PostProgram_motion_blur_zoom;
  // One strength above the cap, one inside the range, and one that clamps to a weight of 0.
  for (float fStrength : {45.0f, 10.0f, -3.0f}) {
    const float w = CPostEffectMotionBlur::LerpWeight(fStrength);
    CPostProgramRun run(p);
    run.SetScalar(Reg(p, "g_fLerpWeight"), w);
    run.SetConstant(Reg(p, "g_vCenterTexCoord"), Float4{0.5f, 0.5f, 0.0f, 0.0f});
    run.SetInput(0, Float4{0.1f, 0.8f, 0.0f, 0.0f});
    run.SetSampler([](uint32_t, float u, float v) { return Pattern(u, v); });
    ASSERT_TRUE(run.Run());
    Float4 expected{};
    const float du = 0.5f - 0.1f, dv = 0.5f - 0.8f;
    for (int k = 0; k < 4; ++k) {
      // With w = 0.03 the last tap (k = 3) lies at 0.1 + 0.09 * 0.4 = 0.136 and 0.8 - 0.09 * 0.3 =
      // 0.773.
      const Float4 s = Pattern(0.1f + k * w * du, 0.8f + k * w * dv);
      for (int c = 0; c < 4; ++c) expected[c] += 0.25f * s[c];
    }
    for (float& f : expected) f = std::min(1.0f, std::max(0.0f, f));
    ExpectNear(run.Color(), expected, 1e-5f, "zoom");
    // At weight 0 all four taps fall on the same point, so the average has to equal the unblurred
    // texel.
    if (fStrength < 0.0f) ExpectNear(run.Color(), Pattern(0.1f, 0.8f), 1e-6f, "no blur");
  }
}

// --- bloom and star ----------------------------------------------------------------------------------

TEST(PostProgramRunTest, BrightPassOfWhite) {
  const S_POST_PROGRAM& p = g_PostProgram_bs_bright_pass;
  CPostProgramRun run(p);
  // With scale 1 and threshold 0.5, white keeps the 0.5 that lies above the threshold.
  run.SetScalar(Reg(p, "g_fBrightScale"), 1.0f);
  run.SetScalar(Reg(p, "g_fBrightThreshold"), 0.5f);
  run.SetInput(0, Float4{0.5f, 0.5f, 0.0f, 0.0f});
  run.SetSampler([](uint32_t, float, float) { return Float4{1, 1, 1, 0.75f}; });
  ASSERT_TRUE(run.Run());
  ExpectNear(run.Color(), Float4{0.5f, 0.5f, 0.5f, 0.75f}, 1e-6f, "bright white");
  // Below the threshold nothing passes; black stays black (no division by zero).
  run.SetSampler([](uint32_t, float, float) { return Float4{0.2f, 0.2f, 0.2f, 1.0f}; });
  // Runs again on the same object: constants and inputs persist, only the sampler was replaced.
  ASSERT_TRUE(run.Run());
  ExpectNear(run.Color(), Float4{0, 0, 0, 1}, 0.0f, "dim");
  run.SetSampler([](uint32_t, float, float) { return Float4{0, 0, 0, 1}; });
  ASSERT_TRUE(run.Run());
  // A 0/0 in the program would yield NaN, which fails this comparison.
  ExpectNear(run.Color(), Float4{0, 0, 0, 1}, 0.0f, "black");
}

// Each block takes offsets and weights from the engine's own functions, or builds them for the
// downscales, loads them into a program and repeats the weighted sum on the CPU. This checks that
// the program sums its taps correctly, not that the kernel values are right.
TEST(PostProgramRunTest, GaussiansAndStarSumTheirWeightedTaps) {
  const float u0 = 0.4f, v0 = 0.6f;
  const auto Tap = [&](float du, float dv) { return Pattern(u0 + du, v0 + dv); };
  {
    const S_POST_PROGRAM& p = g_PostProgram_bs_gauss5x5;
    float offsets[13][4];
    float weights[13];
    BloomStarGauss5x5(322, 182, offsets, weights);
    CPostProgramRun run(p);
    for (uint32_t i = 0; i < 13; ++i) {
      // Array elements occupy consecutive registers from the one Reg returns. Each scalar weight
      // fills a whole register too, so its index also advances by one per tap.
      run.SetConstant(Reg(p, "g_vGaussOffsets") + i, Float4{offsets[i][0], offsets[i][1], 0, 0});
      run.SetScalar(Reg(p, "g_fGaussWeights") + i, weights[i]);
    }
    run.SetInput(0, Float4{u0, v0, 0, 0});
    run.SetSampler([](uint32_t, float u, float v) { return Pattern(u, v); });
    ASSERT_TRUE(run.Run());
    Float4 expected{};
    for (uint32_t i = 0; i < 13; ++i) {
      const Float4 s = Tap(offsets[i][0], offsets[i][1]);
      for (int c = 0; c < 4; ++c) expected[c] += weights[i] * s[c];
    }
    ExpectNear(run.Color(), expected, 1e-5f, "5x5");
  }
  {
    const S_POST_PROGRAM& p = g_PostProgram_bs_gauss_blur;
    float offsets[7][4];
    // Unlike the 5x5 kernel, this one has a weight per colour channel, which is why the sum below
    // reads weights[i][c].
    float weights[7][4];
    BloomStarGaussBlur(false, 92, offsets, weights);
    CPostProgramRun run(p);
    for (uint32_t i = 0; i < 7; ++i) {
      run.SetConstant(Reg(p, "g_vOffsets") + i, Float4{offsets[i][0], offsets[i][1], 0, 0});
      run.SetConstant(Reg(p, "g_vWeights") + i, Float4{weights[i][0], weights[i][1], weights[i][2], weights[i][3]});
    }
    run.SetInput(0, Float4{u0, v0, 0, 0});
    run.SetSampler([](uint32_t, float u, float v) { return Pattern(u, v); });
    ASSERT_TRUE(run.Run());
    Float4 expected{};
    for (uint32_t i = 0; i < 7; ++i) {
      const Float4 s = Tap(offsets[i][0], offsets[i][1]);
      for (int c = 0; c < 4; ++c) expected[c] += weights[i][c] * s[c];
    }
    ExpectNear(run.Color(), expected, 1e-5f, "separable");
  }
  {
    const S_POST_PROGRAM& p = g_PostProgram_bs_star;
    float offsets[8][4];
    float weights[8][4];
    BloomStarStarPass(1, 2, 322, 182, offsets, weights);
    CPostProgramRun run(p);
    for (uint32_t i = 0; i < 8; ++i) {
      run.SetConstant(Reg(p, "g_vOffsets") + i, Float4{offsets[i][0], offsets[i][1], 0, 0});
      run.SetConstant(Reg(p, "g_vWeights") + i, Float4{weights[i][0], weights[i][1], weights[i][2], weights[i][3]});
    }
    // A common factor on top of the weights per tap; the expected sum multiplies every tap by the
    // same 0.25.
    run.SetScalar(Reg(p, "g_fStarWeight"), 0.25f);
    run.SetInput(0, Float4{u0, v0, 0, 0});
    run.SetSampler([](uint32_t, float u, float v) { return Pattern(u, v); });
    ASSERT_TRUE(run.Run());
    Float4 expected{};
    for (uint32_t i = 0; i < 8; ++i) {
      const Float4 s = Tap(offsets[i][0], offsets[i][1]);
      for (int c = 0; c < 4; ++c) expected[c] += 0.25f * weights[i][c] * s[c];
    }
    ExpectNear(run.Color(), expected, 1e-5f, "star");
    EXPECT_EQ(run.Color()[3], 0.0f);  // the star's colours carry no alpha
  }
  {
    // Both downscales average their taps.
    for (bool bLinear : {false, true}) {
      const S_POST_PROGRAM& p = bLinear ? g_PostProgram_bs_downscale4x4_linear : g_PostProgram_bs_downscale4x4;
      // The point version reads all 16 texels of a 4x4 block. The linear version needs four taps,
      // as bilinear filtering would average 2x2 texels in each; the sampler here does no
      // filtering, so only the taps themselves are averaged.
      const uint32_t n = bLinear ? 4 : 16;
      CPostProgramRun run(p);
      Float4 expected{};
      for (uint32_t i = 0; i < n; ++i) {
        // Linear taps sit one texel either side of the centre, point taps at -1.5, -0.5, 0.5 and
        // 1.5 texels. The unsigned index turns into a float before the subtraction, so it cannot
        // wrap. Point tap 6 is column 2, row 1: (0.5 / 1280, -0.5 / 720).
        const float du = bLinear ? ((i & 1) ? 1.0f : -1.0f) / 1280 : ((i % 4) - 1.5f) / 1280;
        const float dv = bLinear ? ((i & 2) ? 1.0f : -1.0f) / 720 : ((i / 4) - 1.5f) / 720;
        run.SetConstant(Reg(p, "g_vOffsets") + i, Float4{du, dv, 0, 0});
        const Float4 s = Tap(du, dv);
        for (int c = 0; c < 4; ++c) expected[c] += s[c] / static_cast<float>(n);
      }
      run.SetInput(0, Float4{u0, v0, 0, 0});
      run.SetSampler([](uint32_t, float u, float v) { return Pattern(u, v); });
      ASSERT_TRUE(run.Run());
      ExpectNear(run.Color(), expected, 1e-5f, bLinear ? "downscale linear" : "downscale point");
    }
  }
}

// One program exists for each on/off pair of bloom and star, and all four must agree with the same
// sum once the disabled terms are left out.
TEST(PostProgramRunTest, FinalPassesAddTheEnabledTermsClampedToOne) {
  const Float4 scene{0.6f, 0.5f, 0.4f, 0.8f}, star{0.3f, 0.2f, 0.1f, 0.5f}, bloom{0.2f, 0.3f, 0.4f, 0.6f};
  const float fScene = 1.2f, fBloom = 0.8f, fStar = 0.6f;
  const struct {
    const S_POST_PROGRAM* p;
    bool bBloom, bStar;
  } cases[] = {{&g_PostProgram_bs_final_bloom_on_star_on, true, true},
               {&g_PostProgram_bs_final_bloom_on_star_off, true, false},
               {&g_PostProgram_bs_final_bloom_off_star_on, false, true},
               {&g_PostProgram_bs_final_bloom_off_star_off, false, false}};
  for (const auto& c : cases) {
    CPostProgramRun run(*c.p);
    run.SetScalar(Reg(*c.p, "g_fSceneScale"), fScene);
    // Only the scales a variant uses are looked up, since Reg fails the test when a name is not in
    // the table.
    if (c.bBloom) run.SetScalar(Reg(*c.p, "g_fBloomScale"), fBloom);
    if (c.bStar) run.SetScalar(Reg(*c.p, "g_fStarScale"), fStar);
    run.SetInput(0, Float4{0.5f, 0.5f, 0, 0});
    // Stage 0 is the scene, stage 1 the star and any other stage the bloom.
    run.SetSampler([&](uint32_t stage, float, float) { return stage == 0 ? scene : stage == 1 ? star : bloom; });
    ASSERT_TRUE(run.Run());
    Float4 expected;
    for (int k = 0; k < 4; ++k) {
      // The scene scale leaves alpha alone, while bloom and star scale theirs. With both on, red
      // is 0.72 + 0.16 + 0.18 = 1.06 and is cut to 1, green stays at 0.96; with both off, red is
      // 0.72 and alpha 0.8.
      float sum = scene[k] * (k == 3 ? 1.0f : fScene);
      if (c.bBloom) sum += bloom[k] * fBloom;
      if (c.bStar) sum += star[k] * fStar;
      expected[k] = std::min(1.0f, sum);
    }
    ExpectNear(run.Color(), expected, 1e-6f, "final");
  }
}

// --- depth of field ------------------------------------------------------------------------------------

// Sharpness lookup standing in for the texture: smooth in its coordinate.
float Lookup(float a) { return 0.05f + 0.9f * a * a; }

TEST(PostProgramRunTest, DepthMergesIntoAlpha) {
  // Four different values, so reading the wrong channel shows up in the result.
  const Float4 depth{0.7f, 0.2f, 0.9f, 0.4f};
  {
    CPostProgramRun run(g_PostProgram_dof_merge_color_depth);
    run.SetInput(0, Float4{0.5f, 0.5f, 0, 0});
    run.SetSampler([&](uint32_t, float, float) { return depth; });
    ASSERT_TRUE(run.Run());
    // This variant takes the depth straight from the red channel and writes zero to the colours.
    ExpectNear(run.Color(), Float4{0, 0, 0, 0.7f}, 0.0f, "16-bit");
  }
  for (uint32_t uSelector : {1u, 3u}) {
    const S_POST_PROGRAM& p = g_PostProgram_dof_merge_color_depth_z24;
    float v[4];
    DOFDepthDotVector(uSelector, v);
    CPostProgramRun run(p);
    run.SetConstant(Reg(p, "g_vDepthDotVector"), Float4{v[0], v[1], v[2], v[3]});
    run.SetInput(0, Float4{0.5f, 0.5f, 0, 0});
    run.SetSampler([&](uint32_t, float, float) { return depth; });
    ASSERT_TRUE(run.Run());
    // Selector 1 weights alpha most and gives about 0.4019; selector 3 weights blue most and gives
    // about 0.8973.
    const float a = depth[0] * v[0] + depth[1] * v[1] + depth[2] * v[2] + depth[3] * v[3];
    ExpectNear(run.Color(), Float4{0, 0, 0, a}, 1e-6f, "24-bit");
  }
}

// The blurrier a tap, the more it counts, which keeps sharp foreground or focused texels from
// bleeding into the blurred picture.
TEST(PostProgramRunTest, DepthOfFieldDownscaleWeightsByBlurriness) {
  const S_POST_PROGRAM& p = g_PostProgram_dof_downscale4x4;
  const float cutoff = kDOFCutoffQuality1;
  CPostProgramRun run(p);
  run.SetScalar(Reg(p, "g_fCutoff"), cutoff);
  const float taps[4][2] = {{0.30f, 0.40f}, {0.32f, 0.40f}, {0.30f, 0.42f}, {0.32f, 0.42f}};
  // The taps go to inputs 1 to 4; input 0, the centre in the 16-point quad program, is not set.
  for (uint32_t k = 0; k < 4; ++k) run.SetInput(k + 1, Float4{taps[k][0], taps[k][1], 0, 0});
  // Stage 2 is the sharpness lookup, addressed by the depth found in a tap's alpha; the other
  // stages return the scene pattern.
  run.SetSampler([](uint32_t stage, float u, float v) {
    return stage == 2 ? Float4{Lookup(u), Lookup(u), Lookup(u), 1.0f} : Pattern(u, v);
  });
  ASSERT_TRUE(run.Run());
  Float4 sum{};
  float wsum = 0.0f;
  for (const auto& t : taps) {
    const Float4 c = Pattern(t[0], t[1]);
    const float s = std::max(cutoff, Lookup(c[3]));
    // The weight is one minus the sharpness. The small floor keeps the total above zero even if
    // every tap is fully sharp, so the division below is defined. The first tap has alpha 0.4,
    // sharpness 0.194 and weight 0.806, unless the cutoff is higher.
    const float w = std::min(std::max(1.0f - s, 0.00001f), 1.0f);
    for (int i = 0; i < 3; ++i) sum[i] += w * c[i];
    // Alpha gathers sharpness instead of depth, so the output carries the weighted mean sharpness.
    sum[3] += w * s;
    wsum += w;
  }
  for (float& f : sum) f /= wsum;
  ExpectNear(run.Color(), sum, 1e-5f, "dof downscale");
}

// Here the alpha of the source is already a sharpness, so no lookup stage is involved. Four
// diagonal taps join the centre, and the sum is normalised by the total weight.
TEST(PostProgramRunTest, DepthOfFieldQuarterBlur) {
  const S_POST_PROGRAM& p = g_PostProgram_dof_make_blur;
  const float cutoff = kDOFCutoffQuality1;
  const float step[2] = {1.0f / 320, 1.0f / 180};
  CPostProgramRun run(p);
  run.SetScalar(Reg(p, "g_fCutoff"), cutoff);
  run.SetConstant(Reg(p, "g_vStep"), Float4{step[0], step[1], 0, 0});
  const float u0 = 0.45f, v0 = 0.55f;
  run.SetInput(0, Float4{u0, v0, 0, 0});
  run.SetSampler([](uint32_t, float u, float v) { return Pattern(u, v); });
  ASSERT_TRUE(run.Run());
  const Float4 centre = Pattern(u0, v0);
  // The centre's own sharpness, floored so that the total weight cannot be zero, scales the centre
  // and every tap alike.
  const float m = std::max(centre[3], 0.00001f);
  Float4 sum;
  for (int c = 0; c < 4; ++c) sum[c] = m * centre[c];
  float wsum = m;
  const float dirs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& d : dirs) {
    const Float4 tap = Pattern(u0 + d[0] * step[0], v0 + d[1] * step[1]);
    const float s = std::max(cutoff, tap[3]);
    // The difference of two falling ramps. It is 0 at sharpness 0, where both ramps give 0.5, and
    // 0 again from about 0.215 upwards; at 0.1 the second ramp is cut to 0 and the band is about
    // 0.268.
    const float band = std::max(0.5f - 2.3245533f * s, 0.0f) - std::max(0.5f - 10.324553f * s, 0.0f);
    const float w = m * std::min(std::max(band, 0.0f), 1.0f);
    for (int c = 0; c < 4; ++c) sum[c] += w * tap[c];
    wsum += w;
  }
  for (float& f : sum) f /= wsum;
  ExpectNear(run.Color(), sum, 1e-5f, "dof quarter blur");
}

TEST(PostProgramRunTest, DepthOfFieldFinalMixesBySharpness) {
  const S_POST_PROGRAM& p = g_PostProgram_dof_final_2;
  const Float4 blurred{0.1f, 0.9f, 0.3f, 0.2f};
  // Covers full focus, both sides of the 0.25 at which the correction in k begins, and a value
  // that is raised to the cutoff.
  for (float fSharp : {1.0f, 0.3f, 0.1f, 0.0f}) {
    const Float4 scene{0.8f, 0.2f, 0.6f, 0.5f};
    CPostProgramRun run(p);
    run.SetScalar(Reg(p, "g_fCutoff"), kDOFCutoffQuality1);
    run.SetInput(0, Float4{0.5f, 0.5f, 0, 0});
    run.SetSampler([&](uint32_t stage, float, float) {
      return stage == 0 ? scene : stage == 2 ? Float4{fSharp, fSharp, fSharp, 1.0f} : blurred;
    });
    ASSERT_TRUE(run.Run());
    const float s = std::max(kDOFCutoffQuality1, fSharp);
    // From 0.25 upwards the inner term is 0 and k equals the sharpness. Below that the scene's
    // share shrinks further: 0.1 gives 0.1 * (1 - 0.1 * 0.3) = 0.097.
    const float k = s * (1.0f - s * std::min(std::max(0.5f - 2.0f * s, 0.0f), 1.0f));
    Float4 expected;
    for (int c = 0; c < 3; ++c) expected[c] = k * scene[c] + (1.0f - k) * blurred[c];
    // The final picture is opaque; the depth or sharpness in the inputs' alpha is not passed on.
    expected[3] = 1.0f;
    ExpectNear(run.Color(), expected, 1e-6f, "dof final");
    if (fSharp == 1.0f) ExpectNear(run.Color(), Float4{scene[0], scene[1], scene[2], 1.0f}, 1e-6f, "in focus");
  }
}

// One axis of the two-pass blur: the centre and four pairs of taps on either side, each weighted
// by its own sharpness, with the colours divided by the total weight.
TEST(PostProgramRunTest, DepthOfFieldFullSizeBlur) {
  const S_POST_PROGRAM& p = g_PostProgram_dof_final_1;
  const float cutoff = kDOFCutoffQuality0;
  // Half a texel of a 1280 wide picture. Only x is set in g_vStep, so this run blurs across.
  const float step = 0.5f / 1280.0f;
  CPostProgramRun run(p);
  run.SetScalar(Reg(p, "g_fCutoff"), cutoff);
  run.SetConstant(Reg(p, "g_vStep"), Float4{step, 0, 0, 0});
  const float u0 = 0.5f, v0 = 0.3f;
  run.SetInput(0, Float4{u0, v0, 0, 0});
  run.SetSampler([](uint32_t stage, float u, float v) {
    return stage == 2 ? Float4{Lookup(u), Lookup(u), Lookup(u), 1.0f} : Pattern(u, v);
  });
  ASSERT_TRUE(run.Run());
  const Float4 centre = Pattern(u0, v0);
  const float sc = std::max(cutoff, Lookup(centre[3]));
  Float4 sum{sc * centre[0], sc * centre[1], sc * centre[2], 0};
  float wsum = sc;
  // Distances count in half texels, so the taps lie 1.5, 3.5, 5.5 and 7.5 texels out, each midway
  // between two texels. Each qq equals the next pp, so neighbouring bands join without a gap.
  const float dist[4] = {3, 7, 11, 15}, pp[4] = {0.5f, 2.5f, 4.5f, 6.5f}, qq[4] = {2.5f, 4.5f, 6.5f, 8.5f};
  for (int i = 0; i < 4; ++i) {
    for (float sign : {1.0f, -1.0f}) {
      const Float4 tap = Pattern(u0 + sign * dist[i] * step, v0);
      const float s = std::max(cutoff, Lookup(tap[3]));
      // A blurrier tap reaches further. At sharpness 0.2 only the nearest pair counts, with 0.4;
      // at 0.1 the pairs weigh 0.2, 0.2, 0.05 and 0.
      const float band = std::max(0.5f - pp[i] * s, 0.0f) - std::max(0.5f - qq[i] * s, 0.0f);
      const float w = std::min(std::max(band, 0.0f), 1.0f);
      for (int c = 0; c < 3; ++c) sum[c] += w * tap[c];
      wsum += w;
    }
  }
  // Alpha stays out of the sum and the division, as it is replaced by the centre's value.
  for (int c = 0; c < 3; ++c) sum[c] /= wsum;
  sum[3] = centre[3];  // the stored depth goes on to the second axis
  ExpectNear(run.Color(), sum, 1e-5f, "dof full blur");
}

}  // namespace
}  // namespace zeb2
