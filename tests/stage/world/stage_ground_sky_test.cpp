// Ground and sky of a stage on the recording device: the near ground published for the
// height queries, a damaged or missing ground file leaving nothing published, the far
// ground's placement, the heading step of the patch selection, the sun or moon the
// environment asks for and the cloud backdrop's texture. Every test ends with the heap,
// the engine allocator and the device objects where they started.
#include "stage/world/stage_ground_sky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "app/archive/link_data_archive.h"
#include "stage/world/stage_env.h"
#include "stage/world/stage_scene.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/sample/stage/sample_ground.h"
#include "tools/sample/stage/sample_sky.h"
#include "tools/engine/sdf_builder.h"
#include "tools/stage/stage_env_writer.h"
#include "view/terrain/landscape.h"
#include "view/sky/sky_plane.h"
#include "view/core/view_set.h"

namespace landscape_test {
namespace {

// The environment table is global and one of these tests loads its own record into it, so it is
// reset on both sides of a test. The base fixture brings the device and the baseline check.
class StageGroundSkyTest : public StageShaderTest {
 protected:
  void SetUp() override {
    StageShaderTest::SetUp();
    StageEnv::ResetStageEnvTable();
  }
  void TearDown() override {
    StageEnv::ResetStageEnvTable();
    StageShaderTest::TearDown();
  }
  // A ground with heights rising along x by 10 per vertex; dwMode 1 keeps no index
  // lists at the file's end, so every cut reaches data the ground needs.
  static std::vector<uint8_t> RampGround(int32_t nCells, uint32_t dwMode = 0) {
    tools::SdfGround g = MakeGround(nCells, nCells, 9, 3, dwMode);
    // 16 cells need 17 vertices a side, so 17 × 17 = 289 heights, stored row after row along z.
    // Along a row the value is 10 × x: column 4 holds 40 and column 16 holds 160.
    g.awHeights.resize(static_cast<size_t>((nCells + 1) * (nCells + 1)));
    for (int32_t z = 0; z <= nCells; ++z)
      for (int32_t x = 0; x <= nCells; ++x) g.awHeights[static_cast<size_t>(z * (nCells + 1) + x)] = static_cast<uint16_t>(10 * x);
    return tools::BuildSdfFile(g);
  }
  CStageScene* MakeScene() {
    CStageScene* pScene = CStageScene::Create();
    EXPECT_NE(pScene, nullptr);
    return pScene;
  }
};

TEST_F(StageGroundSkyTest, NearGroundIsPublishedAndAnswersHeights) {
  CLinkDataWriter writer;
  writer.SetPlain(kNearGroundFileBase + 3, RampGround(16));
  OpenArchive(writer);
  CStageScene* pScene = MakeScene();
  ASSERT_TRUE(CreateNearGround(pScene, 3));
  ASSERT_NE(pScene->m_apNearGround[0], nullptr);
  // CreateNearGround publishes view 0's ground through this global and ReleaseNearGround clears it
  // again, so a height query has to be made between the two calls.
  EXPECT_EQ(g_pLandscape, pScene->m_apNearGround[0]);
  EXPECT_EQ(pScene->m_apNearGround[1], nullptr) << "one view: no clone";
  EXPECT_NE(pScene->m_apViewPlaneBlock[0], nullptr);
  EXPECT_EQ(pScene->m_apViewPlaneBlock[1], nullptr);
  EXPECT_EQ(pScene->m_apNearGround[0]->m_bReflection, 0);
  float fHeight = 0.0f;
  // With cells of 250, x = 1000 lies on vertex column 4, whose raw height is 40. The ground's
  // height scale is applied on top, so the test asks for a value above 0 and not for 40.
  ASSERT_TRUE(g_pLandscape->GetHeightAt(S_VECTOR4{4 * 250.0f, 0.0f, 500.0f, 1.0f}, &fHeight));
  EXPECT_GT(fHeight, 0.0f);

  // The environment colours the first view's near ground.
  EXPECT_EQ(GetStageEnvApplyTargets(nullptr).pNearGroundColour, &pScene->m_apNearGround[0]->m_vBaseColor);
  // Setup is not called: the environment keeps the state it was constructed with, taken from table
  // position 0. Apply gets no light set here and still has to reach the ground colour through the
  // scene.
  CStageEnvironment env;
  env.Apply(0, GetStageEnvApplyTargets(nullptr));
  EXPECT_FLOAT_EQ(pScene->m_apNearGround[0]->m_vBaseColor.w,
                  env.GetCurrentState().m_Record.vNearGroundColour.w);

  ReleaseNearGround(pScene);
  EXPECT_EQ(g_pLandscape, nullptr);
  EXPECT_EQ(pScene->m_apNearGround[0], nullptr);
  EXPECT_EQ(pScene->m_apViewPlaneBlock[0], nullptr);
  CStageScene::Destroy();
  ExpectSetBaseline("near ground released");
}

TEST_F(StageGroundSkyTest, DamagedOrMissingGroundFilesPublishNothing) {
  const std::vector<uint8_t> whole = RampGround(16, 1);
  struct S_CASE {
    const char* pszName;
    std::vector<uint8_t> file;  // empty: no file
  } const aCases[] = {
      {"missing", {}},
      {"cut after the head", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)},
      {"cut in the middle", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))},
      {"cut by one byte", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
  };
  for (const S_CASE& c : aCases) {
    CLinkDataWriter writer;
    // An empty vector leaves both ground files out of the archive. The far ground texture is put
    // in regardless, so a failing CreateFarGround can be put down to the ground file and not to
    // its texture.
    if (!c.file.empty()) {
      writer.SetPlain(kNearGroundFileBase + 1, c.file);
      writer.SetPlain(kFarGroundFileBase + 1, c.file);
    }
    writer.SetPlain(kFarGroundTextureBase + 1, tools::BuildSkyTexture(9));
    if (m_bArchiveOpen) CloseLinkDataArchive();
    OpenArchive(writer);
    CStageScene* pScene = MakeScene();
    EXPECT_FALSE(CreateNearGround(pScene, 1)) << c.pszName;
    EXPECT_EQ(g_pLandscape, nullptr) << c.pszName;
    EXPECT_EQ(pScene->m_apNearGround[0], nullptr) << c.pszName;
    EXPECT_FALSE(CreateFarGround(pScene, 1)) << c.pszName;
    EXPECT_EQ(pScene->m_apFarGround[0], nullptr) << c.pszName;
    // Both releases run on a scene where neither creation succeeded. They have to cope with the
    // null pointers, and the baseline check after them shows that the failed loads gave back what
    // they had taken.
    ReleaseFarGround(pScene);
    ReleaseNearGround(pScene);
    CStageScene::Destroy();
    ExpectSetBaseline(c.pszName);
  }
}

TEST_F(StageGroundSkyTest, FarGroundRingsTheNearGround) {
  CLinkDataWriter writer;
  writer.SetPlain(kNearGroundFileBase + 1, RampGround(16));
  tools::SdfGround far = MakeGround(8, 8, 9, 2);
  far.fCellSize = 1000.0f;
  writer.SetPlain(kFarGroundFileBase + 1, tools::BuildSdfFile(far));
  writer.SetPlain(kFarGroundTextureBase + 1, tools::BuildSkyTexture(3));
  OpenArchive(writer);
  CStageScene* pScene = MakeScene();

  // Without a near ground the far ground lies at the fixed corner.
  ASSERT_TRUE(CreateFarGround(pScene, 1));
  // The far ground takes its place from the near ground at creation time, so the near one must be
  // created first. The origin's w tells the cases apart: 0 at the fixed corner, 1 when fitted
  // round a near ground.
  EXPECT_FLOAT_EQ(pScene->m_apFarGround[0]->m_vOrigin.x, -88000.0f);
  EXPECT_FLOAT_EQ(pScene->m_apFarGround[0]->m_vOrigin.w, 0.0f);
  ReleaseFarGround(pScene);

  ASSERT_TRUE(CreateNearGround(pScene, 1));
  ASSERT_TRUE(CreateFarGround(pScene, 1));
  const Terrain::Landscape* pFar = pScene->m_apFarGround[0];
  EXPECT_EQ(pFar->m_bFar, 1);
  EXPECT_EQ(pFar->m_nShadowMode, 0u);
  EXPECT_NE(pScene->m_pFarGroundTexture, nullptr);
  // (16 / 2 - 8 × 4 / 2) × 250 on both axes.
  EXPECT_FLOAT_EQ(pFar->m_vOrigin.x, -2000.0f);
  // A far cell of 1000 is 4 near cells wide, so this is (8 - 16) × 250 = -2000. The far ground
  // then runs from -2000 to 6000 on both axes, centred on the near ground's 0 to 4000.
  EXPECT_FLOAT_EQ(pFar->m_vOrigin.z, -2000.0f);
  EXPECT_FLOAT_EQ(pFar->m_vOrigin.w, 1.0f);
  ReleaseFarGround(pScene);
  ReleaseNearGround(pScene);
  CStageScene::Destroy();
  ExpectSetBaseline("far ground released");
}

// The sample data's grounds, placed as the stage places them: every far-ground vertex
// on or inside the near ground's span lies below the near ground's lowest vertex, so the
// far ground never shows through the near ground nor stands in front of a view above
// it; every vertex outside stands above the near ground's highest one, the mountains
// that ring the field.
TEST_F(StageGroundSkyTest, TheSampleFarGroundLiesUnderTheSampleNearGroundAndRingsIt) {
  const tools::SdfGround nearData = tools::MakeSampleNearGround();
  const tools::SdfGround farData = tools::MakeSampleFarGround();
  CLinkDataWriter writer;
  writer.SetPlain(kNearGroundFileBase + 1, tools::BuildSdfFile(nearData));
  writer.SetPlain(kFarGroundFileBase + 1, tools::BuildSdfFile(farData));
  writer.SetPlain(kFarGroundTextureBase + 1, tools::BuildSkyTexture(3));
  OpenArchive(writer);
  CStageScene* pScene = MakeScene();
  ASSERT_TRUE(CreateNearGround(pScene, 1));
  ASSERT_TRUE(CreateFarGround(pScene, 1));
  const Terrain::Landscape& near = *pScene->m_apNearGround[0];
  const Terrain::Landscape& far = *pScene->m_apFarGround[0];
  float fNearLow = 1e9f, fNearHigh = -1e9f;
  for (int32_t z = 0; z <= near.m_nCellsZ; ++z) {
    for (int32_t x = 0; x <= near.m_nCellsX; ++x) {
      fNearLow = std::min(fNearLow, near.GetVertexHeight(x, z));
      fNearHigh = std::max(fNearHigh, near.GetVertexHeight(x, z));
    }
  }
  const float fNearSpanX = near.m_fCellSize * static_cast<float>(near.m_nCellsX);
  const float fNearSpanZ = near.m_fCellSize * static_cast<float>(near.m_nCellsZ);
  // Each side's count of vertices and of those on the wrong side of the near ground,
  // with the farthest of them.
  struct S_SIDE {
    uint32_t dwVertices = 0, dwWrong = 0;
    float fWorst = 0.0f;
    std::string sWorst;
  } under, outside;
  // The far grid is walked with its x count on both axes, so this test relies on sample data with
  // equal counts along x and z.
  const int32_t nFarVerts = farData.VertsX();
  for (int32_t z = 0; z < nFarVerts; ++z) {
    for (int32_t x = 0; x < nFarVerts; ++x) {
      const float fX = far.m_vOrigin.x + far.m_fCellSize * static_cast<float>(x);
      const float fZ = far.m_vOrigin.z + far.m_fCellSize * static_cast<float>(z);
      const float fHeight = static_cast<float>(farData.awHeights[static_cast<size_t>(z * nFarVerts + x)]) * far.m_fHeightScale;
      // The near ground starts at 0 on both axes. Its edges count as under, because a far vertex
      // on the border would otherwise be held to the outside rule and have to stand above the near
      // ground there.
      const bool bUnder = fX >= 0.0f && fX <= fNearSpanX && fZ >= 0.0f && fZ <= fNearSpanZ;
      S_SIDE& side = bUnder ? under : outside;
      // The sign is chosen so that one comparison serves both sides. With a near ground between
      // 100 and 300, a far vertex at 120 under it gives 20 and one at 250 outside gives 50, both
      // wrong. Touching, a result of 0, is wrong as well.
      const float fWrong = bUnder ? fHeight - fNearLow : fNearHigh - fHeight;  // >= 0: wrong
      ++side.dwVertices;
      if (fWrong < 0.0f) continue;
      ++side.dwWrong;
      if (fWrong < side.fWorst && side.dwWrong > 1) continue;
      side.fWorst = fWrong;
      side.sWorst = "(" + std::to_string(fX) + ", " + std::to_string(fZ) + ") by " + std::to_string(fWrong);
    }
  }
  // 40 cells have 41 vertices each way with both edges included, 1681 in total. The count also
  // gives the next check its meaning: with no vertices under the near ground, zero wrong ones
  // would prove nothing.
  EXPECT_EQ(under.dwVertices, 41u * 41u) << "the near ground spans 40 far cells each way";
  EXPECT_EQ(under.dwWrong, 0u) << "far vertices under the near ground not below its lowest point; worst "
                               << under.sWorst;
  EXPECT_GT(outside.dwVertices, 0u);
  EXPECT_EQ(outside.dwWrong, 0u) << "far vertices outside the near ground not above its highest point; worst "
                                 << outside.sWorst;
  ReleaseFarGround(pScene);
  ReleaseNearGround(pScene);
  CStageScene::Destroy();
  ExpectSetBaseline("sample grounds released");
}

TEST_F(StageGroundSkyTest, SplitScreenGivesEachViewItsGroundsAndPlanesAndSelectsPerView) {
  CLinkDataWriter writer;
  writer.SetPlain(kNearGroundFileBase + 2, RampGround(16));
  writer.SetPlain(kFarGroundFileBase + 2, tools::BuildSdfFile(MakeGround(8, 8, 9, 2)));
  writer.SetPlain(kFarGroundTextureBase + 2, tools::BuildSkyTexture(5));
  OpenArchive(writer);
  ASSERT_NE(CreateBattleViewSet(), nullptr);
  CStageScene* pScene = MakeScene();
  // Set before the grounds are created, because the creation decides by it whether view 1 gets a
  // near ground, a far ground and a plane block of its own.
  pScene->m_bySplitScreen = 1;
  ASSERT_TRUE(CreateNearGround(pScene, 2));
  ASSERT_TRUE(CreateFarGround(pScene, 2));
  for (int v = 0; v < 2; ++v) {
    EXPECT_NE(pScene->m_apNearGround[v], nullptr) << v;
    EXPECT_NE(pScene->m_apFarGround[v], nullptr) << v;
    EXPECT_NE(pScene->m_apViewPlaneBlock[v], nullptr) << v;
    // Both views' near grounds draw the colour map with the two-player blend, outside
    // the reflection; the far grounds their texture groups alone.
    const Terrain::Landscape& near = *pScene->m_apNearGround[v];
    EXPECT_EQ(near.m_bBaseMap, 1) << v;
    EXPECT_EQ(near.m_bLowDetail, 0) << v;
    EXPECT_EQ(near.m_bReflection, 0) << v;
    EXPECT_EQ(near.m_bShortBlend, 1) << v;
    const Terrain::Landscape& far = *pScene->m_apFarGround[v];
    EXPECT_EQ(far.m_bBaseMap, 0) << v;
    EXPECT_EQ(far.m_bLowDetail, 1) << v;
    EXPECT_EQ(far.m_nShadowMode, 0u) << v;
    EXPECT_EQ(far.m_bReflection, 0) << v;
    EXPECT_EQ(far.m_bShortBlend, 0) << v;
  }
  EXPECT_EQ(pScene->m_apNearGround[1]->m_bShared, 1) << "view 1 shares view 0's data";
  EXPECT_EQ(g_pLandscape, pScene->m_apNearGround[0]);
  EXPECT_FLOAT_EQ(pScene->m_apFarGround[1]->m_vOrigin.x, pScene->m_apFarGround[0]->m_vOrigin.x);

  // Planes that hold everything: each view keeps its own heading.
  for (int v = 0; v < 2; ++v) {
    auto* pPlanes = static_cast<S_VECTOR4*>(pScene->m_apViewPlaneBlock[v]);
    // A plane with normal 0 and distance 1 gives 0·x + 0·y + 0·z + 1 = 1 wherever the point lies,
    // so the planes reject no patch and the result does not depend on a real view volume.
    for (int i = 0; i < 6; ++i) pPlanes[i] = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
  }
  // Target minus eye is (0, 0, 1000), and atan2(1000, 0) = π/2. Selecting patches for view 1 must
  // leave view 0's stored heading at 0.
  zeb2::S_CAMERA camera{};
  camera.m_vEye = S_VECTOR4{2000.0f, 500.0f, 2000.0f, 1.0f};
  camera.m_vTarget = S_VECTOR4{2000.0f, 500.0f, 3000.0f, 1.0f};  // heading π/2
  SelectNearGroundPatches(pScene, 1, camera);
  SelectFarGroundPatches(pScene, 1, camera);
  EXPECT_NEAR(pScene->m_afGroundHeading[1], 1.5707964f, 1e-6f);
  EXPECT_FLOAT_EQ(pScene->m_afGroundHeading[0], 0.0f);
  SelectNearGroundPatches(pScene, 2, camera);  // no such view

  ReleaseFarGround(pScene);
  ReleaseNearGround(pScene);
  EXPECT_EQ(g_pLandscape, nullptr);
  CStageScene::Destroy();
  DestroyBattleViewSet();
  ExpectSetBaseline("split-screen grounds released");
}

TEST_F(StageGroundSkyTest, HeadingRedoOnlyBeyondTheThreshold) {
  const S_VECTOR4 eye{0.0f, 0.0f, 0.0f, 1.0f};
  const S_VECTOR4 east{1000.0f, 0.0f, 0.0f, 1.0f};  // heading 0
  float fLast = kGroundHeadingRedo;
  float fMargin = 0.0f;
  // The stored heading starts at the threshold and the new one is 0, so the change is exactly the
  // threshold. That is not enough for a redo: the stored heading stays, yet the margin is written
  // all the same.
  EXPECT_FALSE(UpdateGroundHeading(&fLast, eye, east, &fMargin)) << "a change of exactly the threshold";
  EXPECT_FLOAT_EQ(fLast, kGroundHeadingRedo);
  EXPECT_FLOAT_EQ(fMargin, 400.0f);
  // The next float above the threshold is the smallest change that triggers a redo, and the stored
  // heading then becomes the new 0.
  fLast = std::nextafter(kGroundHeadingRedo, 1.0f);
  EXPECT_TRUE(UpdateGroundHeading(&fLast, eye, east, &fMargin));
  EXPECT_FLOAT_EQ(fLast, 0.0f);
  // Looking steeply down widens the margin; a negative heading is taken into [0, 2π).
  fLast = 0.0f;
  // atan2(-100, 0) is -π/2, and adding 2π gives 3π/2. The view drops 1000 over a horizontal
  // distance of 100, which takes the margin from 400 to 600.
  EXPECT_TRUE(UpdateGroundHeading(&fLast, eye, S_VECTOR4{0.0f, -1000.0f, -100.0f, 1.0f}, &fMargin));
  EXPECT_FLOAT_EQ(fMargin, 600.0f);
  EXPECT_NEAR(fLast, 1.5f * 3.14159265f, 1e-5f);
}

TEST_F(StageGroundSkyTest, EnvironmentChoosesTheSkyObjects) {
  // Moon mode 3 gives a moon with both backdrops tried. With the other modes tried, backdrops 0
  // and 5 bring a sun, while 2, 3 and 4 bring neither object.
  struct S_CASE {
    uint32_t dwMoonMode;
    uint32_t dwBackdrop;
    bool bSun;
    bool bMoon;
  } const aCases[] = {
      {3, 0, false, true}, {3, 3, false, true}, {0, 2, false, false}, {1, 3, false, false},
      {0, 4, false, false}, {0, 5, true, false}, {0, 0, true, false},
  };
  for (const S_CASE& c : aCases) {
    CStageEnvWriter env;
    env.m_Records.push_back(MakeStageEnvRecord(0.0f, c.dwMoonMode, c.dwBackdrop));
    env.m_Records[0].avDirection[1][0] = S_VECTOR4{0.0f, -1.0f, 0.0f, 0.0f};
    // Only the backdrop texture the record names exists.
    CLinkDataWriter writer;
    std::vector<tools::S_SAMPLE_ENTRY> entries;
    tools::AppendSampleSky(&entries);
    // The loop keeps sample entries outside the backdrop range and, inside it, the one at the
    // first file plus the record's number. A backdrop texture that loads therefore proves that the
    // right number was used.
    for (const auto& e : entries)
      if (e.dwId < kCloudBackdropFirstFile || e.dwId >= kCloudBackdropFirstFile + kCloudBackdropFileCount ||
          e.dwId == kCloudBackdropFirstFile + c.dwBackdrop)
        writer.SetPlain(e.dwId, e.bytes);
    writer.SetPlain(StageEnv::kEnvFileId, env.Build());
    if (m_bArchiveOpen) CloseLinkDataArchive();
    OpenArchive(writer);

    CStageEnvironment environment;
    environment.Setup(0);
    EXPECT_FLOAT_EQ(GetStageSkyEnvironment(environment).vLightDirection.y, -1.0f) << "the light at offset 0x70";
    CStageScene* pScene = MakeScene();
    // The sun and moon come first because the lens flare depends on the sun that this call leaves
    // in the scene.
    CreateSunAndMoon(pScene, &environment);
    CreateLensFlare(pScene);
    CreateSkyPlane(pScene);
    CreateCloudBackdrop(pScene, &environment);
    const std::string where = "moon mode " + std::to_string(c.dwMoonMode) + ", backdrop " + std::to_string(c.dwBackdrop);
    EXPECT_EQ(pScene->m_pSun != nullptr, c.bSun) << where;
    EXPECT_EQ(pScene->m_pMoon != nullptr, c.bMoon) << where;
    if (!c.bSun) {
      EXPECT_EQ(pScene->m_pLensFlare, nullptr) << where << ": no flare without a sun";
    }
    EXPECT_NE(pScene->m_pSkyPlane, nullptr) << where;
    ASSERT_NE(pScene->m_pCloudBackdrop, nullptr) << where;
    EXPECT_NE(pScene->m_pCloudBackdrop->m_pTexture, nullptr) << where << ": texture 279 + the backdrop number";
    ReleaseSkyObjects(pScene);
    EXPECT_EQ(pScene->m_pSun, nullptr);
    EXPECT_EQ(pScene->m_pCloudBackdrop, nullptr);
    CStageScene::Destroy();
    ExpectSetBaseline(where.c_str());
  }
}

}  // namespace
}  // namespace landscape_test
