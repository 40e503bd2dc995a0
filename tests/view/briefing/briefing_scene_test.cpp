// The briefing map with the builder's files: heights under points on and off the map,
// the loaded sets, the objects of the stage rules with stage events, gimmicks and
// saved states from a double of the stage's services, the bases' variants, the
// 96-object limit, the frame's submission and draw, and every truncated file failing
// the load with the heap back where it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/game_flow.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "engine/render/dx9_graphics_device.h"
#include "tests/support/doubles/view_stage_services_double.h"
#include "tests/view/stage_draw/stage_shader_fixture.h"
#include "tools/stage/briefing_writer.h"
#include "tools/sample/stage/sample_sky.h"
#include "view/briefing/briefing_scene.h"
#include "view/core/view_set.h"
#include "view/core/view_stage_services.h"

namespace landscape_test {
namespace {

// The stage's answers, as the tests set them.
class CStageServicesDouble : public CViewStageServicesDouble {
 public:
  // Looks the event up with count first, so asking about an unset event answers false without
  // operator[] adding an entry to the map.
  bool TestStageEvent(int32_t nEvent) override { return events.count(nEvent) != 0 && events[nEvent]; }
  bool GetGimmickProgress(uint32_t k, float* pf, int32_t* pn) override { return Gimmick(live, k, pf, pn); }
  bool GetSavedGimmickProgress(uint32_t k, float* pf, int32_t* pn) override { return Gimmick(saved, k, pf, pn); }
  uint32_t GetSavedStageStateCount() override { return static_cast<uint32_t>(states.size()); }
  // Uses at(), which throws past the end, so a scene that reads beyond GetSavedStageStateCount
  // fails its test instead of getting a made-up state.
  int32_t GetSavedStageState(uint32_t i) override { return states.at(i); }
  // Index 0 answers value A and every other index value B, so a rule that asks for the wrong one
  // of the two reads the default 0.
  int32_t GetSavedStageValue(uint32_t i) override { return i == 0 ? nValueA : nValueB; }
  uint32_t GetBattleStageFlags() override { return dwFlags; }

  struct SGimmick {
    float p;
    int32_t state;
  };
  // Shared by the live and the saved query. For an index past the list it returns false and leaves
  // both outputs untouched, so the caller may use them only after true.
  static bool Gimmick(const std::vector<SGimmick>& list, uint32_t k, float* pf, int32_t* pn) {
    if (k >= list.size()) return false;
    *pf = list[k].p;
    *pn = list[k].state;
    return true;
  }
  std::map<int32_t, bool> events;
  std::vector<SGimmick> live;
  std::vector<SGimmick> saved;
  std::vector<int32_t> states;
  int32_t nValueA = 0;
  int32_t nValueB = 0;
  uint32_t dwFlags = 0;
};

// Each test builds a file set with Files, puts it in an archive with Open, then loads a scene from
// it. The double stays registered for the whole test, so a test sets its answers through
// m_Services before BuildObjects asks for them.
class BriefingTest : public StageShaderTest {
 protected:
  void SetUp() override {
    StageShaderTest::SetUp();
    // Mode flags choose between the battle, briefing and saved forms of the stage rules, so a flag
    // left set by an earlier test would change which objects appear.
    GetGameModeState().ClearFlagBits(~0u);
    RegisterViewStageServices(&m_Services);
    ASSERT_NE(CreateBattleViewSet(), nullptr);
    ASSERT_TRUE(GetBattleViewSet()->SetupBriefingView());
  }
  void TearDown() override {
    // The double is a member and dies with the fixture, so it is unregistered before anything else
    // is taken down. The stage number and mode flags outlive the fixture and are put back by hand.
    RegisterViewStageServices(nullptr);
    DestroyBattleState();
    DestroyBattleViewSet();
    GetGameModeState().ClearFlagBits(~0u);
    GetGameFlow()->m_iStage = 0;
    StageShaderTest::TearDown();
  }

  // The files of stage s: a ground set of nGround models, nBases bases.
  std::map<uint32_t, std::vector<uint8_t>> Files(uint32_t s, uint32_t nGround, uint32_t nBases) {
    // One model image serves every entry of every set. Tests therefore tell entries apart by their
    // address in the scene's entry arrays, not by their content.
    const std::vector<uint8_t> model = tools::BuildBriefingModel();
    std::map<uint32_t, std::vector<uint8_t>> files;
    files[tools::kBriefingShaderFile] = SampleLibrary(299);
    files[tools::kBriefingGroundTextureFile + s] = tools::BuildSkyTexture(1);
    files[tools::kBriefingBaseTextureFile + s] = tools::BuildSkyTexture(2);
    files[tools::kBriefingMarkerTextureFile] = tools::BuildSkyTexture(3);
    files[tools::kBriefingGroundSetFile + s] =
        tools::BuildBriefingModelSet(std::vector<std::vector<uint8_t>>(nGround, model));
    // Each base owns three consecutive models, one per variant: base b has entries 3b to 3b + 2,
    // so five bases give fifteen models.
    files[tools::kBriefingBaseSetFile + s] =
        tools::BuildBriefingModelSet(std::vector<std::vector<uint8_t>>(3 * nBases, model));
    files[tools::kBriefingMarkerSetFile] = tools::BuildBriefingModelSet(std::vector<std::vector<uint8_t>>(2, model));
    files[tools::kBriefingLightFile] = tools::BuildBriefingLightFile({});
    std::vector<int8_t> heights(12);
    // Twelve cells rise by 10 from -50 to 60, all within int8_t. The first and last cells differ,
    // so a height read from either corner shows which way a point was clamped.
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<int8_t>(static_cast<int>(i) * 10 - 50);
    files[tools::kBriefingHeightMapFile + s] = tools::BuildBriefingHeightMap(4, 3, heights);
    return files;
  }
  // Load takes no stage argument and finds the stage in the game flow, so the archive and m_iStage
  // are set together here. An archive that is already open has to be closed by the caller first.
  void Open(const std::map<uint32_t, std::vector<uint8_t>>& files, uint32_t s) {
    CLinkDataWriter writer;
    for (const auto& [id, bytes] : files) writer.SetPlain(id, bytes);
    OpenArchive(writer);
    GetGameFlow()->m_iStage = static_cast<int32_t>(s);
  }
  // Ground-set entry k of the scene.
  static const SIndexedRef* Ground(const CBriefingScene& scene, uint32_t k) {
    return scene.GetModelEntry(CBriefingScene::kSetGround, k);
  }
  // The ground entries among the objects, in order, with the lift of each.
  static std::vector<std::pair<uint32_t, float>> GroundObjects(const CBriefingScene& scene) {
    // An object records its set and a model pointer but no entry number, so the number is
    // recovered by comparing that pointer with each ground entry. Element 13 of the world matrix
    // is the y translation, which is the lift.
    std::vector<std::pair<uint32_t, float>> out;
    for (uint32_t i = 0; i < scene.GetObjectsUsed(); ++i) {
      const CBriefingObject& o = scene.GetObject(i);
      if (o.m_dwSet != CBriefingScene::kSetGround) continue;
      for (uint32_t k = 0; k < scene.GetModelCount(0); ++k) {
        if (o.m_pModel == Ground(scene, k)) out.push_back({k, o.m_mWorld.m[13]});
      }
    }
    return out;
  }

  CStageServicesDouble m_Services;
};

TEST_F(BriefingTest, HeightsComeFromTheCellUnderThePointClampedToTheMap) {
  // Four columns by three rows, stored row after row along x, with cells 10 units wide. The point
  // (15, 25) falls in column 1, row 2, so it reads cell 2 * 4 + 1 = 9, which holds 21. Column and
  // row are clamped separately: (1e6, -3) gives column 3, row 0 and height 3.
  std::vector<int8_t> heights = {-128, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 127};
  const std::vector<uint8_t> map = tools::BuildBriefingHeightMap(4, 3, heights);
  ASSERT_TRUE(CheckBriefingHeightMap(map.data(), static_cast<uint32_t>(map.size())));
  struct {
    float x, z, h;
  } const cases[] = {{-25.0f, 0.0f, -128.0f}, {0.0f, 0.0f, -128.0f}, {9.9f, 0.0f, -128.0f}, {10.0f, 0.0f, 1.0f},
                     {15.0f, 25.0f, 21.0f},   {1e6f, 1e6f, 127.0f}, {39.9f, 5.0f, 3.0f},   {-1e9f, 29.0f, 20.0f},
                     {1e6f, -3.0f, 3.0f}};
  for (const auto& c : cases) EXPECT_EQ(GetBriefingMapHeight(map.data(), c.x, c.z), c.h) << c.x << ", " << c.z;
  // A map whose cells run past its bytes, or an empty one, is refused.
  EXPECT_FALSE(CheckBriefingHeightMap(map.data(), static_cast<uint32_t>(map.size() - 1)));
  EXPECT_FALSE(CheckBriefingHeightMap(map.data(), 15));
  const std::vector<uint8_t> empty = tools::BuildBriefingHeightMap(0, 3, {});
  EXPECT_FALSE(CheckBriefingHeightMap(empty.data(), static_cast<uint32_t>(empty.size())));
}

TEST_F(BriefingTest, ALoadReadsTheStagesSetsAndTheUnloadGivesAllBack) {
  Open(Files(2, 3, 5), 2);
  {
    // The inner block destroys the scene before the last baseline check, so that check also covers
    // what the destructor does after a refused load.
    CBriefingScene scene;
    ASSERT_TRUE(scene.Load());
    EXPECT_TRUE(scene.IsLoaded());
    EXPECT_EQ(scene.GetStage(), 2u);
    EXPECT_EQ(scene.GetModelCount(0), 3u);
    EXPECT_EQ(scene.GetModelCount(1), 15u);
    EXPECT_EQ(scene.GetModelCount(2), 2u);
    // A loaded entry carries its own index in nValue next to its model reference. Entries that
    // were not loaded hold -1 and null instead.
    EXPECT_EQ(Ground(scene, 2)->nValue, 2);
    EXPECT_NE(Ground(scene, 2)->pRef, nullptr);
    EXPECT_EQ(scene.GetCamera().m_vEye.z, 1200.0f);
    // Both points lie off the map, one below x = 0 and one beyond the far corner, and get the
    // first cell's -50 and the last cell's 60.
    EXPECT_EQ(scene.GetHeightAt(S_VECTOR4{-25.0f, 0.0f, 0.0f, 1.0f}), -50.0f);
    EXPECT_EQ(scene.GetHeightAt(S_VECTOR4{1000.0f, 0.0f, 1000.0f, 1.0f}), 60.0f);
    // A frame: objects, markers, submission and draw.
    scene.SetObjectsUsed(0);
    scene.BuildObjects(0.5f);
    scene.AddMarker(S_VECTOR4{10, 0, 10, 1}, S_VECTOR4{0, 0, 0, 0}, S_VECTOR4{2, 2, 2, 0}, S_VECTOR4{1, 0, 0, 0.75f}, 1);
    // AddMarker appends, so the marker is the last object in use. With zero angles its matrix
    // shows the scale directly in element 0 and the x position in element 12, and its alpha is the
    // w of the colour.
    const CBriefingObject& marker = scene.GetObject(scene.GetObjectsUsed() - 1);
    EXPECT_EQ(marker.m_dwSet, 2u);
    EXPECT_EQ(marker.m_fAlpha, 0.75f);
    EXPECT_EQ(marker.m_mWorld.m[0], 2.0f);
    EXPECT_EQ(marker.m_mWorld.m[12], 10.0f);
    // Submit fills the draw records from the objects, so it has to come after the last AddMarker
    // and before Draw. The 0.5 given to BuildObjects arrives as the alpha of record 0, the ground.
    scene.Submit();
    EXPECT_EQ(scene.GetDrawRecord(0)->m_afColour[3], 0.5f);
    ASSERT_TRUE(m_pDevice->BeginScene(0, 1.0f));
    scene.Draw();
    m_pDevice->EndScene();
    scene.Unload();
    EXPECT_FALSE(scene.IsLoaded());
    ExpectSetBaseline("unloaded");
    // A stage above 17 has no briefing map.
    GetGameFlow()->m_iStage = 18;
    EXPECT_FALSE(scene.Load());
    // Unload is also called after a load that was refused, and has to cope with a scene that holds
    // nothing.
    scene.Unload();
  }
  ExpectSetBaseline("stage 18");
}

TEST_F(BriefingTest, EveryTruncatedFileFailsTheLoadCleanly) {
  const std::map<uint32_t, std::vector<uint8_t>> files = Files(0, 3, 2);
  // Stage 0 is used, so these per-stage file numbers need no stage added to them.
  for (uint32_t id : {tools::kBriefingGroundSetFile, tools::kBriefingBaseSetFile, tools::kBriefingMarkerSetFile,
                      tools::kBriefingLightFile, tools::kBriefingHeightMapFile}) {
    const size_t uSize = files.at(id).size();
    for (size_t uCut : {size_t{0}, size_t{10}, size_t{17}, uSize / 2, uSize - 1}) {
      SCOPED_TRACE(testing::Message() << "file " << id << " cut to " << uCut);
      std::map<uint32_t, std::vector<uint8_t>> damaged = files;
      damaged[id].resize(uCut);
      // The previous round leaves its archive open, so it is closed before the next damaged set is
      // written. On the first round there is none to close.
      if (m_bArchiveOpen) CloseLinkDataArchive();
      Open(damaged, 0);
      CBriefingScene scene;
      EXPECT_FALSE(scene.Load());
      EXPECT_FALSE(scene.IsLoaded());
      // A load can fail after some files were already read. Unload has to give those back, which
      // the baseline check then confirms for each file and cut.
      scene.Unload();
      ExpectSetBaseline("after the unload");
    }
  }
  // A set claiming more models than its bytes can hold is refused before anything is
  // allocated for them.
  std::map<uint32_t, std::vector<uint8_t>> damaged = files;
  // The set holds one model but claims 0x40000000. Multiplied by an entry size that is a multiple
  // of four, that count wraps to 0 in 32 bits, so a size computed that way would look small enough
  // to allocate.
  damaged[tools::kBriefingMarkerSetFile] = tools::BuildBriefingModelSet({tools::BuildBriefingModel()}, 0x40000000u);
  CloseLinkDataArchive();
  Open(damaged, 0);
  CBriefingScene scene;
  EXPECT_FALSE(scene.Load());
  scene.Unload();
  ExpectSetBaseline("count beyond the file");
}

TEST_F(BriefingTest, BasesTakeTheVariantOfTheirSide) {
  Open(Files(5, 1, 5), 5);
  // Created by the test but destroyed in TearDown, so an assertion that ends the test early leaves
  // no battle state behind.
  CBattleState* pState = CreateBattleState();
  ASSERT_NE(pState, nullptr);
  struct {
    uint32_t dwSide;
    uint32_t dwKind;
    uint32_t dwVariant;
  } const bases[5] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {1, 2, 0}, {3, 0, 0}};
  // Sides 0, 1 and 2 pick the variant of the same number. Base 3 is on side 1 but has kind 2 and
  // falls back to variant 0, as does base 4 with side 3.
  for (uint32_t b = 0; b < 5; ++b) {
    pState->m_Base[b].m_dwSide = bases[b].dwSide;
    pState->m_Base[b].m_dwKind = bases[b].dwKind;
  }
  pState->m_Base[5].m_dwSide = 2;  // a sixth base has no models
  CBriefingScene scene;
  ASSERT_TRUE(scene.Load());
  scene.SetObjectsUsed(0);
  scene.BuildObjects(1.0f);
  ASSERT_EQ(scene.GetObjectsUsed(), 6u) << "the ground and five bases";
  for (uint32_t b = 0; b < 5; ++b) {
    EXPECT_EQ(scene.GetObject(1 + b).m_dwSet, 1u);
    // Object 0 is the ground, so base b is object 1 + b. Base 2 with variant 2 must point at entry
    // 3 * 2 + 2 = 8.
    EXPECT_EQ(scene.GetObject(1 + b).m_pModel, scene.GetModelEntry(1, 3 * b + bases[b].dwVariant)) << b;
  }
  scene.Unload();
}

TEST_F(BriefingTest, TheStageRulesShowEventsSavedStatesAndGimmicks) {
  struct SCase {
    const char* pszName;
    uint32_t dwStage;
    uint32_t dwGround;
    uint32_t dwModeFlags;
    std::vector<std::pair<uint32_t, float>> expected;  // ground entries and their lifts
  };
  const uint32_t kBriefing = kGameModeFlagBriefing;
  // The saved forms of the rules need the resume flag on top of the briefing flag. With the
  // briefing flag alone a stage shows its plain briefing form.
  const uint32_t kSaved = kGameModeFlagBriefing | kGameModeFlagResume;
  // Runs one case from a fresh state. A failed ASSERT leaves only this lambda, so the remaining
  // cases still run.
  auto run = [&](const SCase& c, auto setup) {
    SCOPED_TRACE(c.pszName);
    // Assigning a new double into m_Services clears the last case's answers while the registered
    // address stays valid. It must come before setup, which would otherwise lose what it sets.
    m_Services = CStageServicesDouble{};
    setup();
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(c.dwModeFlags);
    if (m_bArchiveOpen) CloseLinkDataArchive();
    Open(Files(c.dwStage, c.dwGround, 0), c.dwStage);
    CBriefingScene scene;
    ASSERT_TRUE(scene.Load());
    scene.SetObjectsUsed(0);
    scene.BuildObjects(1.0f);
    // The comparison includes the order in which objects were added, so a rule that adds the right
    // entries in another order fails.
    EXPECT_EQ(GroundObjects(scene), c.expected);
    scene.Unload();
  };
  run({"stage 2, event 1 false: entry 1 unraised", 2, 2, 0, {{0, 0.0f}, {1, 0.0f}}}, [] {});
  run({"stage 2, event 1: raised by 4", 2, 2, 0, {{0, 0.0f}, {1, 4.0f}}}, [&] { m_Services.events[1] = true; });
  run({"stage 12 saved value A 2: raised by 5", 12, 2, kSaved, {{0, 0.0f}, {1, 5.0f}}},
      [&] { m_Services.nValueA = 2; });
  // Entry 2 is added before entry 1, which needs the event. The next case sets the same event
  // under the briefing flag, where entry 1 stays away.
  run({"stage 0 battle with event 1", 0, 3, 0, {{0, 0.0f}, {2, 0.0f}, {1, 0.0f}}},
      [&] { m_Services.events[1] = true; });
  run({"stage 0 briefing", 0, 3, kBriefing, {{0, 0.0f}, {2, 0.0f}}}, [&] { m_Services.events[1] = true; });
  // Saved states 0 and 4 show their entries; a state beyond the section is not read.
  run({"stage 3 saved states", 3, 5, kSaved, {{0, 0.0f}, {1, 0.0f}, {3, 0.0f}}},
      [&] { m_Services.states = {0, 2, 4}; });
  // Only bit 1 of the stage flags is set, so entry 2 appears and entry 1 does not.
  run({"stage 10 briefing flags", 10, 3, kBriefing, {{0, 0.0f}, {2, 0.0f}}}, [&] { m_Services.dwFlags = 2; });
  run({"stage 13 flag bit 0", 13, 2, kSaved, {{0, 0.0f}, {1, 0.0f}}}, [&] { m_Services.dwFlags = 1; });
  run({"stage 14 saved value B", 14, 2, kSaved, {{0, 0.0f}, {1, 0.0f}}}, [&] { m_Services.nValueB = 1; });
  run({"stage 14 briefing", 14, 2, kBriefing, {{0, 0.0f}}}, [&] { m_Services.events[1] = true; });
  // Stage 7: gimmicks move by progress × scale along their direction; state 5 is gone.
  run({"stage 7 live", 7, 4, 0, {{0, 0.0f}, {1, 0.0f}, {3, 0.0f}}},
      [&] { m_Services.live = {{0.5f, 0}, {1.0f, 5}, {0.25f, 1}}; });
  // The gimmick answers but its entry, ground model 1, is not in the set, so no object is made for
  // it.
  run({"stage 7 with one model", 7, 1, 0, {{0, 0.0f}}}, [&] { m_Services.live = {{0.5f, 0}}; });
  run({"stage 7 briefing", 7, 3, kBriefing, {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}}}, [] {});
  // Saved: gimmicks 0 to 3 always drawn, 4 unless gone; the table has five rows.
  run({"stage 7 saved", 7, 7, kSaved, {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}, {4, 0.0f}}},
      [&] { m_Services.saved = {{0, 5}, {0, 5}, {0, 0}, {0, 5}, {0, 5}, {0, 0}}; });
}

TEST_F(BriefingTest, Stage7GimmicksTravelAlongTheirDirections) {
  // Gimmick k moves ground entry k + 1, so five gimmicks need six ground models.
  m_Services.live = {{0.5f, 0}, {1.0f, 0}, {0.0f, 0}, {0.5f, 0}, {1.0f, 0}};
  Open(Files(7, 6, 0), 7);
  CBriefingScene scene;
  ASSERT_TRUE(scene.Load());
  scene.SetObjectsUsed(0);
  scene.BuildObjects(1.0f);
  ASSERT_EQ(scene.GetObjectsUsed(), 6u);
  // Expected x and z offsets, each the progress times that gimmick's full travel: at progress 0.5
  // the first is at 75 of 150 along +x and the fourth at 50 of 100 along -z.
  const float afExpected[5][2] = {{75.0f, 0.0f}, {-110.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, -50.0f}, {-190.0f, 0.0f}};
  for (uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(scene.GetObject(1 + k).m_mWorld.m[12], afExpected[k][0]) << k;
    EXPECT_EQ(scene.GetObject(1 + k).m_mWorld.m[14], afExpected[k][1]) << k;
  }
  scene.Unload();
}

TEST_F(BriefingTest, The97thObjectIsDropped) {
  Open(Files(1, 1, 0), 1);
  CBriefingScene scene;
  ASSERT_TRUE(scene.Load());
  scene.SetObjectsUsed(0);
  // BuildObjects is not called, so marker i becomes object i. Object 95 keeping x = 95 shows that
  // the last four markers were dropped and did not overwrite earlier ones.
  for (int i = 0; i < 100; ++i) {
    scene.AddMarker(S_VECTOR4{static_cast<float>(i), 0, 0, 1}, S_VECTOR4{}, S_VECTOR4{1, 1, 1, 0},
                    S_VECTOR4{1, 1, 1, 1}, 0);
  }
  EXPECT_EQ(scene.GetObjectsUsed(), 96u);
  EXPECT_EQ(scene.GetObject(95).m_mWorld.m[12], 95.0f);
  // All 96 are handed over, frame after frame (the entry list is given back each time).
  for (int frame = 0; frame < 3; ++frame) {
    scene.Submit();
    EXPECT_NE(scene.GetDrawRecord(95)->pModelData, nullptr) << frame;
    // The record points at the object's own matrix, so the objects must stay unchanged between
    // Submit and Draw.
    EXPECT_EQ(scene.GetDrawRecord(95)->pBoundWorld, &scene.GetObject(95).m_mWorld) << frame;
  }
  // A marker index beyond the set draws nothing.
  scene.SetObjectsUsed(0);
  // The marker set has two models. Index 7 still takes an object, but with a null model, and
  // Submit must then clear the model data that the earlier frames left in record 0.
  scene.AddMarker(S_VECTOR4{}, S_VECTOR4{}, S_VECTOR4{1, 1, 1, 0}, S_VECTOR4{1, 1, 1, 1}, 7);
  EXPECT_EQ(scene.GetObject(0).m_pModel, nullptr);
  scene.Submit();
  EXPECT_EQ(scene.GetDrawRecord(0)->pModelData, nullptr);
  scene.Unload();
}

}  // namespace
}  // namespace landscape_test

namespace landscape_test {
namespace {

TEST_F(BriefingTest, ARefusedModelLeavesItsEntryAndTheRestEmpty) {
  // This test opens no archive and calls the set reader directly, so it takes the baseline itself
  // before anything is read.
  TakeBaseline();
  const std::vector<uint8_t> model = tools::BuildBriefingModel();
  std::vector<uint8_t> bad = model;
  bad[0] ^= 0xFF;  // not a model image
  const std::vector<uint8_t> set = tools::BuildBriefingModelSet({model, bad, model});
  SIndexedRef* pEntries = nullptr;
  uint32_t dwCount = 0;
  // A model that is refused does not fail the whole read. Reading stops there, so entry 2 stays at
  // null and -1 although its own bytes are good.
  ASSERT_TRUE(ReadBriefingModelSet(m_pScene, set.data(), static_cast<uint32_t>(set.size()), &pEntries, &dwCount));
  ASSERT_EQ(dwCount, 3u);
  EXPECT_NE(pEntries[0].pRef, nullptr);
  EXPECT_EQ(pEntries[0].nValue, 0);
  for (uint32_t i : {1u, 2u}) {
    EXPECT_EQ(pEntries[i].pRef, nullptr) << i;
    EXPECT_EQ(pEntries[i].nValue, -1) << i;
  }
  ReleaseBriefingModelSet(pEntries, dwCount);
  // The same set cut inside its last model is refused, nothing kept.
  const std::vector<uint8_t> whole = tools::BuildBriefingModelSet({model, model});
  EXPECT_FALSE(ReadBriefingModelSet(m_pScene, whole.data(), static_cast<uint32_t>(whole.size() - 3), &pEntries,
                                    &dwCount));
  // After a failed read the caller has no array to release, so the pointer must come back null.
  EXPECT_EQ(pEntries, nullptr);
  ExpectSetBaseline("sets released");
}

}  // namespace
}  // namespace landscape_test

#include "tools/sample/battle/sample_briefing.h"

namespace landscape_test {
namespace {

TEST_F(BriefingTest, TheSampleDataHoldsStage0sMap) {
  std::vector<tools::S_SAMPLE_ENTRY> entries;
  tools::AppendSampleBriefing(&entries);
  std::map<uint32_t, std::vector<uint8_t>> files;
  // A file number that occurs twice would collapse into one map entry, so the count of nine also
  // shows that the numbers are distinct.
  for (const tools::S_SAMPLE_ENTRY& e : entries) files[e.dwId] = e.bytes;
  EXPECT_EQ(files.size(), 9u);
  Open(files, 0);
  CBriefingScene scene;
  ASSERT_TRUE(scene.Load());
  EXPECT_EQ(scene.GetModelCount(0), 3u);
  EXPECT_EQ(scene.GetModelCount(1), 6u);
  EXPECT_EQ(scene.GetHeightAt(S_VECTOR4{300.0f, 0.0f, 300.0f, 1.0f}), 30.0f);
  scene.SetObjectsUsed(0);
  scene.BuildObjects(1.0f);
  // No event is set and no mode flag is on, so stage 0 shows ground entries 0 and 2 and leaves out
  // entry 1.
  EXPECT_EQ(scene.GetObjectsUsed(), 4u) << "the ground, two bases and entry 2";
  scene.Unload();
}

}  // namespace
}  // namespace landscape_test
