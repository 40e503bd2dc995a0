// The sun, the moon and the lens flare: which sprite a stage's environment makes, where
// it stands on the sky, its screen position and visibility in one and two-player views,
// the sprite and flare draws on the recording device, and when no flare is made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "app/save/game_data.h"
#include "app/game_systems.h"
#include "battle/core/game_mode_state.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/scene/camera.h"
#include "platform/headless/gfx_log.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tools/sample/stage/sample_sky.h"
#include "view/sky/sky_plane.h"
#include "view/sky/sun_moon.h"

namespace landscape_test {
namespace {

using plat::GfxCall;

// Degrees to radians.
constexpr float kRad = 3.14159265358979f / 180.0f;

class SunMoonTest : public StageShaderTest {
 protected:
  void SetUp() override {
    StageShaderTest::SetUp();
    // The game mode state is global, so it is reset before and after each test. A stage number or
    // two-player flag left over from one test would move or halve the sun in the next.
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().m_nStage = 0;
  }
  void TearDown() override {
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().m_nStage = 0;
    StageShaderTest::TearDown();
  }
  // The sky's files in the archive; bFlare false leaves out the flare's programs.
  void OpenSkyFiles(bool bFlare = true) {
    CLinkDataWriter writer;
    std::vector<tools::S_SAMPLE_ENTRY> entries;
    tools::AppendSampleSky(&entries);
    for (const auto& e : entries) {
      // Without these two entries the sprites can still be loaded while the flare cannot.
      if (!bFlare && (e.dwId == 295 || e.dwId == 296)) continue;
      writer.SetPlain(e.dwId, e.bytes);
    }
    OpenArchive(writer);
  }
  plat::GfxLog& Log() { return plat::GfxGetLog(m_pDevice->GetD3DDevice()); }

  // A camera at the origin looking at the point.
  static zeb2::CCamera LookAt(const S_VECTOR4& p) {
    zeb2::CCamera camera;
    const S_VECTOR4 eye{0.0f, 0.0f, 0.0f, 1.0f};
    // The far limit of 2,000,000 lies beyond the 1,250,000 at which the sprites stand; a shorter
    // one would put them outside the view.
    camera.Setup(&eye, &p, zeb2::GetVec4UnitY(), 0.0f, 0.61086524f, 64.0f, 2000000.0f, 16.0f / 9.0f, 1.0f);
    camera.Update(true, true);
    return camera;
  }
  // Five planes that hold every point; plane k (when not negative) holds none.
  static std::vector<S_VECTOR4> Planes(int k) {
    // The normal is zero, so the plane equation gives just w whatever the point: +1 counts as
    // inside and -1 as outside. Visibility can thus be switched without working out a real
    // frustum.
    std::vector<S_VECTOR4> planes(5, S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f});
    if (k >= 0) planes[static_cast<size_t>(k)] = S_VECTOR4{0.0f, 0.0f, 0.0f, -1.0f};
    return planes;
  }
  size_t SpriteDraws() {
    // All four kinds of draw call are added up, so the tests don't depend on how a sprite is
    // submitted. Queued sprites reach the log only after FlushPrimitives, so callers flush before
    // they count.
    return Log().Count(GfxCall::DrawIndexedPrimitive) + Log().Count(GfxCall::DrawPrimitive) +
           Log().Count(GfxCall::DrawIndexedPrimitiveUP) + Log().Count(GfxCall::DrawPrimitiveUP);
  }
};

TEST_F(SunMoonTest, TheSpriteStandsOppositeTheLightTurnedByItsStage) {
  EXPECT_EQ(GetSkySpriteOffset(10).fAzimuth, 0.5f);
  EXPECT_EQ(GetSkySpriteOffset(10).fElevation, 10.3f);
  EXPECT_EQ(GetSkySpriteOffset(11).fAzimuth, -2.2f);
  EXPECT_EQ(GetSkySpriteOffset(21).fElevation, 3.7f);
  // Stages outside the table, negative ones included, get no offset and do not read past its ends.
  for (int32_t nStage : {0, 22, 23, -5, 1000}) {
    EXPECT_EQ(GetSkySpriteOffset(nStage).fAzimuth, 0.0f) << nStage;
    EXPECT_EQ(GetSkySpriteOffset(nStage).fElevation, 0.0f) << nStage;
  }

  const S_VECTOR4 d = kDefaultSkyLightDirection;
  CRoundSprite plain;
  plain.Place(d, 0);
  // Stage 0: exactly opposite the light, 1,250,000 away.
  const float fLength = std::sqrt(plain.m_vPosition.x * plain.m_vPosition.x + plain.m_vPosition.y * plain.m_vPosition.y +
                                  plain.m_vPosition.z * plain.m_vPosition.z);
  // The tolerance of 10 is small against 1,250,000 and leaves room for float rounding in the
  // trigonometry.
  EXPECT_NEAR(fLength, kSkySpriteDistance, 10.0f);
  EXPECT_NEAR(plain.m_vPosition.x / fLength, -d.x, 1e-5);
  EXPECT_NEAR(plain.m_vPosition.y / fLength, -d.y, 1e-5);
  EXPECT_NEAR(plain.m_vPosition.z / fLength, -d.z, 1e-5);
  EXPECT_EQ(plain.m_vPosition.w, 1.0f);

  // Stage 10 (the game mode's stage): turned by 0.5 degrees, lowered by 10.3.
  GetGameModeState().m_nStage = 10;
  CRoundSprite turned;
  // Without a stage argument, Place takes the stage from the game mode state, which is why that is
  // set first.
  turned.Place(d);
  // The expected angles come from the negated light: azimuth is measured from +z towards +x, and
  // elevation from the horizontal plane. The stage's 0.5 degrees are added to the first and its
  // 10.3 taken from the second.
  const double a = std::atan2(-d.x, -d.z) + 0.5 * kRad;
  const double e = std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)) - 10.3 * kRad;
  // Back from angles to a point: cos(e) shortens the horizontal part and sin(e) gives the height,
  // so the distance stays the same after the turn.
  EXPECT_NEAR(turned.m_vPosition.x, kSkySpriteDistance * std::sin(a) * std::cos(e), 10.0);
  EXPECT_NEAR(turned.m_vPosition.y, kSkySpriteDistance * std::sin(e), 10.0);
  EXPECT_NEAR(turned.m_vPosition.z, kSkySpriteDistance * std::cos(a) * std::cos(e), 10.0);
}

TEST_F(SunMoonTest, TheEnvironmentChoosesSunMoonOrNeither) {
  OpenSkyFiles();
  struct {
    bool bEnvironment;
    int32_t nSkyKind;
    int32_t nCloud;
    bool bSun;
    bool bMoon;
  } const cases[] = {{false, 0, 0, true, false}, {true, 3, 0, false, true}, {true, 3, 3, false, true},
                     {true, 0, 2, false, false}, {true, 1, 3, false, false}, {true, 0, 4, false, false},
                     {true, 0, 5, true, false},  {true, 0, 1, true, false}};
  // Any other view distance would refuse the flare and hide whether the sun alone decides.
  GetGameData()->m_Settings.m_iViewDistance = 0;
  // Sky kind 3 gives the moon whatever the cloud number. With kind 0, clouds 1 and 5 give the sun,
  // while 2 and 4 give neither. No environment at all counts as a sunny sky.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bEnvironment << " kind " << c.nSkyKind << " cloud " << c.nCloud);
    const S_SKY_ENVIRONMENT env{kDefaultSkyLightDirection, c.nSkyKind, c.nCloud};
    S_SKY_SPRITES sprites = CreateSunAndMoon(m_pDevice, c.bEnvironment ? &env : nullptr);
    EXPECT_EQ(sprites.pSun != nullptr, c.bSun);
    EXPECT_EQ(sprites.pMoon != nullptr, c.bMoon);
    if (sprites.pSun != nullptr) {
      EXPECT_EQ(sprites.pSun->m_fSize, 125.0f);
      EXPECT_NE(sprites.pSun->m_pTexture, nullptr);
    }
    if (sprites.pMoon != nullptr) {
      EXPECT_EQ(sprites.pMoon->m_fSize, 75.0f);
      EXPECT_NE(sprites.pMoon->m_pTexture, nullptr);
    }
    // The flare needs a sun.
    CLensFlare* pFlare = CreateLensFlare(m_pDevice, sprites.pSun);
    EXPECT_EQ(pFlare != nullptr, c.bSun);
    DestroyLensFlare(&pFlare);
    DestroySunAndMoon(&sprites);
    EXPECT_EQ(sprites.pSun, nullptr);
  }
  ExpectSetBaseline("sprites destroyed");
}

TEST_F(SunMoonTest, NoFlareWithAFarDrawDistanceOrWithoutPixelShaderThree) {
  OpenSkyFiles();
  S_SKY_SPRITES sprites = CreateSunAndMoon(m_pDevice, nullptr);
  ASSERT_NE(sprites.pSun, nullptr);
  // The sun is valid here, so only the view distance can be the reason for the refusal.
  for (int32_t iDistance : {1, 2}) {
    GetGameData()->m_Settings.m_iViewDistance = iDistance;
    EXPECT_EQ(CreateLensFlare(m_pDevice, sprites.pSun), nullptr) << iDistance;
  }
  GetGameData()->m_Settings.m_iViewDistance = 0;
  // Setup is called directly on a local flare, so its own result can be checked apart from the
  // conditions in CreateLensFlare.
  CLensFlare flare;
  EXPECT_TRUE(flare.Setup(m_pDevice));
  EXPECT_NE(flare.m_pVisibility, nullptr);
  EXPECT_NE(flare.m_hSunUV, nullptr);
  EXPECT_NE(flare.m_hScreenSize, nullptr);
  S_DEVICE_FACTS facts;
  facts.m_dwPixelShaderMajor = 2;
  // Called for its side effect: the tier worked out from these facts is kept and read by the next
  // Setup, which gets nothing but the device.
  GetGpuTier(facts);
  // The flare was set up successfully just before, so this failure also has to let go of the
  // earlier texture and target.
  EXPECT_FALSE(flare.Setup(m_pDevice));
  EXPECT_EQ(flare.m_pTexture, nullptr) << "nothing loaded";
  EXPECT_EQ(flare.m_pVisibility, nullptr);
  facts.m_dwPixelShaderMajor = 3;
  // Puts the tier back to shader model 3, because it outlives this test and the later flare tests
  // need it.
  GetGpuTier(facts);
  DestroySunAndMoon(&sprites);
  ExpectSetBaseline("flare released");
}

// The scene-target record for one test: the game systems' start-up makes it (the only
// built-in steps a test binary runs) and their shut-down frees it, so later tests find
// no record again.
class CScopedSceneTargetRecord {
 public:
  CScopedSceneTargetRecord() { InitGameSystems(); }
  ~CScopedSceneTargetRecord() { ShutdownGameSystems(); }
  // A copy would run the shut-down a second time from its own destructor.
  CScopedSceneTargetRecord(const CScopedSceneTargetRecord&) = delete;
  CScopedSceneTargetRecord& operator=(const CScopedSceneTargetRecord&) = delete;
  // Asks for the global record each time and stores no pointer, so nothing stale is kept after the
  // shut-down.
  S_SCENE_TARGETS* Get() const { return GetSceneTargets(); }
};

TEST_F(SunMoonTest, TheSunProjectsToTheLayoutAndTwoPlayersHalveItsHeight) {
  CRoundSprite sun;
  sun.Place(kDefaultSkyLightDirection, 0);
  // The camera looks straight at the sun, so it must land in the centre: 0.5 of 1280 x 720 is 640,
  // 360.
  const zeb2::CCamera camera = LookAt(sun.m_vPosition);
  const std::vector<S_VECTOR4> planes = Planes(-1);
  sun.Update(planes.data(), &camera);
  EXPECT_EQ(sun.m_byVisible, 1u);
  EXPECT_NEAR(sun.m_fScreenX, 0.5f, 1e-4);
  EXPECT_NEAR(sun.m_fScreenY, 0.5f, 1e-4);
  EXPECT_NEAR(sun.m_fLayoutX, 640.0f, 0.1f);
  EXPECT_NEAR(sun.m_fLayoutY, 360.0f, 0.1f);
  GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
  // The flag takes effect only in Update, so the sun is updated again. A view is then 360 lines
  // high and its centre is at 180.
  sun.Update(planes.data(), &camera);
  EXPECT_NEAR(sun.m_fLayoutX, 640.0f, 0.1f);
  EXPECT_NEAR(sun.m_fLayoutY, 180.0f, 0.1f);
  CLensFlare flare;
  flare.Update(&sun);
  // The flare scales from the 720-line layout to real pixels: at a height of 1080, 180 becomes 180
  // * 1080 / 720 = 270.
  EXPECT_NEAR(flare.m_vSunPixel.y, 180.0f * GetGameData()->GetResolutionHeight() / 720.0f, 0.1f);
  // Outside any one of the five planes the sun is not visible, and neither is the flare.
  for (int k = 0; k < 5; ++k) {
    // Only plane k rejects the point and the other four accept it, so each plane is shown to be
    // enough on its own.
    const std::vector<S_VECTOR4> outside = Planes(k);
    sun.Update(outside.data(), &camera);
    EXPECT_EQ(sun.m_byVisible, 0u) << k;
  }
  flare.Update(&sun);
  EXPECT_EQ(flare.m_byVisible, 0u);
  // A missing sun is allowed and counts as not visible.
  flare.Update(nullptr);
  EXPECT_EQ(flare.m_byVisible, 0u);
}

TEST_F(SunMoonTest, TheFlareAlphaIs64AtBothEndsAndRisesBetween) {
  EXPECT_EQ(GetLensFlareAlpha(0.0f), 64);
  EXPECT_EQ(GetLensFlareAlpha(15.0f * kRad), 64);
  EXPECT_EQ(GetLensFlareAlpha(45.0f * kRad), 64);
  EXPECT_EQ(GetLensFlareAlpha(80.0f * kRad), 64);
  // The peak of 128 is at 30 degrees, midway between 15 and 45. From 45 degrees on, and below 15,
  // the value stays at 64.
  EXPECT_EQ(GetLensFlareAlpha(30.0f * kRad), 128);
  EXPECT_GT(GetLensFlareAlpha(20.0f * kRad), 64);
  EXPECT_LT(GetLensFlareAlpha(20.0f * kRad), 128);
}

TEST_F(SunMoonTest, TheSunAndFlareDrawOnlyWhileTheSunIsSeen) {
  OpenSkyFiles();
  GetGameData()->m_Settings.m_iViewDistance = 0;
  S_SKY_SPRITES sprites = CreateSunAndMoon(m_pDevice, nullptr);
  ASSERT_NE(sprites.pSun, nullptr);
  CLensFlare* pFlare = CreateLensFlare(m_pDevice, sprites.pSun);
  ASSERT_NE(pFlare, nullptr);
  EXPECT_EQ(pFlare->m_fWidth, 768.0f);
  const zeb2::CCamera camera = LookAt(sprites.pSun->m_vPosition);
  ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
  // -1 keeps the sun inside all planes; 2 puts it outside one, so the same objects are drawn in
  // both states.
  for (int k : {-1, 2}) {
    SCOPED_TRACE(testing::Message() << "plane " << k);
    const std::vector<S_VECTOR4> planes = Planes(k);
    // The sun is updated first because the flare takes position and visibility from it. In the
    // other order the flare would lag one frame behind.
    sprites.pSun->Update(planes.data(), &camera);
    pFlare->Update(sprites.pSun);
    Log().Clear();
    sprites.pSun->Render(m_pScene);
    // Sprites are queued and drawn at the flush; without it the log would still be empty when
    // counted.
    m_pDevice->FlushPrimitives();
    // The count is taken before the log is cleared, so the sun's draws and the flare's stay apart.
    const size_t uSun = SpriteDraws();
    Log().Clear();
    pFlare->Render(m_pScene);
    m_pDevice->FlushPrimitives();
    const size_t uFlare = SpriteDraws();
    const auto clears = Log().Filter(GfxCall::Clear);
    if (k < 0) {
      EXPECT_GE(uSun, 1u);
      EXPECT_GE(uFlare, 1u);
      EXPECT_EQ(m_pDevice->GetBlendMode(), kSkyBlendAlpha);
      // Without the stage's depth copy the visibility target is cleared to white (the
      // sun counts as seen) and nothing is measured into it: the flare quad is the one
      // draw.
      ASSERT_EQ(GetSceneTargets(), nullptr);
      ASSERT_EQ(clears.size(), 1u);
      EXPECT_EQ(clears[0].a[2], 0xFFFFFFFFu);
      EXPECT_EQ(uFlare, 1u);
    } else {
      EXPECT_EQ(uSun, 0u);
      EXPECT_EQ(uFlare, 0u);
    }
  }
  m_pDevice->EndScene();
  // A sprite without its texture draws nothing.
  sprites.pSun->ReleaseTexture();
  const std::vector<S_VECTOR4> planes = Planes(-1);
  // The sun is made visible again after the last round hid it, so the missing texture is the only
  // reason left for drawing nothing.
  sprites.pSun->Update(planes.data(), &camera);
  ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
  Log().Clear();
  sprites.pSun->Render(m_pScene);
  m_pDevice->FlushPrimitives();
  EXPECT_EQ(SpriteDraws(), 0u);
  m_pDevice->EndScene();
  DestroyLensFlare(&pFlare);
  DestroySunAndMoon(&sprites);
  ExpectSetBaseline("released");
}

}  // namespace
}  // namespace landscape_test

namespace landscape_test {
namespace {

// The flare's visibility pass with the stage's depth copy (slot 5 of the scene targets):
// the 1 x 1 target is cleared to black and the copy is sampled at the sun by the
// visibility program; in two-player play the screen height it measures with is half.
class LensFlareDepthTest : public SunMoonTest {
 protected:
  // The visibility program's vectors sent at the visibility draw.
  std::vector<std::vector<float>> ConstantsSent() {
    // Each entry holds the floats of one call, which may set several registers at once.
    std::vector<std::vector<float>> out;
    for (const plat::GfxLogRecord& r : Log().Filter(GfxCall::SetPixelShaderConstantF)) out.push_back(r.f);
    return out;
  }
  static bool Holds(const std::vector<std::vector<float>>& sent, const std::vector<float>& v) {
    for (const std::vector<float>& f : sent) {
      // Steps by four because a shader register holds four floats, so a match has to start on a
      // register. Records shorter than the wanted vector never enter the loop. The comparison is
      // exact, so expected values must be computed the same way as in the draw.
      for (size_t i = 0; i + v.size() <= f.size(); i += 4) {
        if (std::equal(v.begin(), v.end(), f.begin() + static_cast<std::ptrdiff_t>(i))) return true;
      }
    }
    return false;
  }
};

TEST_F(LensFlareDepthTest, WithADepthCopyTheVisibilityPassMeasuresTheSunAndTwoPlayersHalveTheHeight) {
  OpenSkyFiles();
  GetGameData()->m_Settings.m_iViewDistance = 0;
  S_SKY_SPRITES sprites = CreateSunAndMoon(m_pDevice, nullptr);
  ASSERT_NE(sprites.pSun, nullptr);
  CLensFlare* pFlare = CreateLensFlare(m_pDevice, sprites.pSun);
  ASSERT_NE(pFlare, nullptr);
  ASSERT_NE(pFlare->m_hScreenSize, nullptr);
  ASSERT_NE(pFlare->m_hSunUV, nullptr);
  // The contents of this texture don't matter, since the test looks at what is bound and sent and
  // not at pixels.
  zeb2::CDX9Texture* pDepthCopy = m_pDevice->CreateRenderTargetTexture(64, 64, 1, zeb2::kDX9FormatA8R8G8B8, 0);
  ASSERT_NE(pDepthCopy, nullptr);
  {
    CScopedSceneTargetRecord record;
    ASSERT_NE(record.Get(), nullptr);
    record.Get()->apTarget[5] = pDepthCopy;
    const zeb2::CCamera camera = LookAt(sprites.pSun->m_vPosition);
    const std::vector<S_VECTOR4> planes = Planes(-1);
    const float w = static_cast<float>(GetGameData()->GetResolutionWidth());
    const float h = static_cast<float>(GetGameData()->GetResolutionHeight());
    // One player comes first because the flag, once set, stays on until TearDown clears it.
    for (bool bTwo : {false, true}) {
      SCOPED_TRACE(bTwo ? "two players" : "one player");
      if (bTwo) GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
      sprites.pSun->Update(planes.data(), &camera);
      pFlare->Update(sprites.pSun);
      // Halving this height along with the sun's pixel keeps the UV right: with 720 lines, one
      // player gives 360 / 720 and two give 180 / 360, both 0.5. Dividing by the full height would
      // sample at 0.25.
      const float fHeight = bTwo ? h * 0.5f : h;
      ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
      Log().Clear();
      pFlare->Render(m_pScene);
      m_pDevice->FlushPrimitives();
      m_pDevice->EndScene();
      const auto clears = Log().Filter(GfxCall::Clear);
      ASSERT_GE(clears.size(), 1u);
      EXPECT_EQ(clears[0].a[2], 0u) << "cleared to black: only what the copy shows counts";
      EXPECT_EQ(SpriteDraws(), 2u) << "the visibility sprite, then the flare quad";
      // The visibility draw samples the copy on stage 0.
      bool bCopyBound = false;
      for (const plat::GfxLogRecord& r : Log().Filter(GfxCall::SetTexture)) {
        // A null pointer is an unbind and is skipped, so that it can't be mistaken for the copy.
        if (r.a[0] == 0 && r.p[0] != nullptr && r.p[0] == pDepthCopy->GetEntry()->pTexture) bCopyBound = true;
      }
      EXPECT_TRUE(bCopyBound);
      const std::vector<std::vector<float>> sent = ConstantsSent();
      EXPECT_TRUE(Holds(sent, {w, fHeight, 0.0f, 0.0f})) << "screen size";
      EXPECT_TRUE(Holds(sent, {pFlare->m_vSunPixel.x / w, pFlare->m_vSunPixel.y / fHeight, 0.0f, 0.0f})) << "sun UV";
    }
    // The slot is emptied while the record still exists, so its shut-down finds no texture there
    // and the release below stays with the test that created it.
    record.Get()->apTarget[5] = nullptr;
  }
  EXPECT_EQ(GetSceneTargets(), nullptr) << "the record is gone with its scope";
  zeb2::CDX9System::ReleaseResource(pDepthCopy);
  DestroyLensFlare(&pFlare);
  DestroySunAndMoon(&sprites);
  ExpectSetBaseline("released");
}

}  // namespace
}  // namespace landscape_test
