/*
 * Gives a stage's set-up and shut-down a complete small archive to work on and checks that nothing
 * outlives them. StageFiles makes the files in memory, keyed by archive id, and WithGroundAndSky
 * can extend that map. OpenStage then writes them as the archive and notes the engine allocator's
 * use, which ExpectBaselineAfterTerm compares once the test has ended the stage. The game flow and
 * mode flags are global, so SetUp saves them and TearDown puts them back.
 */
#include "tests/stage/stage_lifecycle_fixture.h"

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "battle/core/game_mode_state.h"
#include "stage/collision/cell_maps.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_scenario_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "tests/stage/stage_fixture.h"
#include "tools/stage/cell_map_writer.h"
#include "stage/world/stage_ground_sky.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "tools/stage/collision_file_writer.h"
#include "tools/sample/stage/sample_sky.h"
#include "tools/engine/sdf_builder.h"
#include "view/sky/sky_plane.h"
#include "view/sky/sun_moon.h"
#include "tools/stage/placement_writer.h"
#include "tools/stage/stage_model_file_writer.h"
#include "tools/stage/stage_event_file_writer.h"

namespace stage_test {

size_t EngineAllocatorUsed() { return GetGameHeap().GetEngineAllocator()->GetUsedSize(); }

void StageLifecycleTest::SetUp() {
  landscape_test::StageShaderTest::SetUp();
  // A copy of the whole flow, taken before OpenStage changes the stage number; the flags are
  // likewise read before the two-player bit is cleared, so each test starts with one player.
  m_SavedFlow = *GetGameFlow();
  m_dwSavedFlags = GetGameModeState().GetFlags();
  GetGameModeState().ClearFlagBits(kGameModeFlagTwoPlayers);
  m_pStage = CStageScene::Create();
  ASSERT_NE(m_pStage, nullptr);
  S_STAGE_RENDER render;
  render.pDevice = m_pDevice;
  render.pScene = m_pScene;
  render.pTable = &m_Table;
  SetStageRender(render);
}

void StageLifecycleTest::TearDown() {
  // Ends the stage while its scene and render targets are still in place; this also runs after a
  // test that has already ended the stage itself.
  StageTerm(m_pStage);
  CStageScene::Destroy();
  SetStageRender(S_STAGE_RENDER{});
  *GetGameFlow() = m_SavedFlow;
  // Setting bits alone would keep those the test added, so all are cleared before the saved ones
  // go back.
  GetGameModeState().ClearFlagBits(~0u);
  GetGameModeState().SetFlagBits(m_dwSavedFlags);
  landscape_test::StageShaderTest::TearDown();
}

std::map<uint32_t, std::vector<uint8_t>> StageLifecycleTest::StageFiles(int32_t s) {
  std::map<uint32_t, std::vector<uint8_t>> files;
  for (const S_STAGE_SHADER_FILE& f : kStageShaderFiles) files[f.dwId] = SampleLibrary(f.dwId);
  // The sample's parts are of types 1, 2, 3 and 2, so a change to type 2 below reaches parts 1 and
  // 3, and a change to type 3 reaches part 2 alone.
  tools::COplWriter opl = MakeSampleOpl();
  // Part 0 shows set-0 model 0; parts 1 and 3 set-1 model 1 and collide through number
  // 0 (type 2 objects, boats); part 2 set-2 model 0.
  opl.aParts[0].anModel[0] = 0;
  opl.aParts[1].anModel[1] = 1;
  opl.aParts[1].nCollision = 0;
  opl.aParts[2].anModel[2] = 0;
  opl.aParts[3].anModel[1] = 1;
  opl.aParts[3].nCollision = 0;
  for (S_OPL_TYPE& type : opl.aTypes) type.bodyCollision = 1;
  // Type 2 (kind 20) swings: the movable list; type 3 is struck and collapses.
  opl.aTypes[3].hitResponse = 1;
  files[kStagePlacementFileBase + s] = opl.Build();
  tools::COplwWriter water;
  if (StageHasWater(s)) {
    S_OPL_WATER w{};
    w.vPosition = S_VECTOR4{1000.0f, 0.0f, 1000.0f, 1.0f};
    w.vBoxMin = S_VECTOR4{-500.0f, -10.0f, -500.0f, 1.0f};
    w.vBoxMax = S_VECTOR4{500.0f, 0.0f, 500.0f, 1.0f};
    w.dwModel = 0;
    water.aWaters.push_back(w);
  }
  // A dry stage gets this file too, with no surface in it.
  files[kStageWaterPlacementFileBase + s] = water.Build();
  for (uint32_t k = 0; k < CStageScene::kModelSetCount; ++k) {
    std::vector<std::vector<uint8_t>> models;
    for (uint32_t i = 0; i < 2; ++i) {
      const float afMin[3] = {-1.0f, 0.0f, -1.0f};
      // Each model gets its own extent, so its bounds tell which set and number it came from: set
      // 2, model 1 reaches 10 * 2 + 1 + 1 = 22 in x and z, while set 0, model 0 reaches 1.
      const float afMax[3] = {static_cast<float>(10 * k + i + 1), 5.0f, static_cast<float>(10 * k + i + 1)};
      models.push_back(tools::BuildStageBoxModel(afMin, afMax));
    }
    files[kStageModelFileBase[k] + static_cast<uint32_t>(s)] = tools::BuildStageModelFile(models);
  }
  // Holds a single block, number 0, the one that parts 1 and 3 name; a part given a higher
  // collision number would need another block here.
  files[kStageCollisionFileBase + static_cast<uint32_t>(s)] = WriteCollisionFile(
      {CollisionBlockFromTriangles(CollisionBoxTriangles(S_VECTOR4{-5, 0, -5, 1}, S_VECTOR4{5, 5, 5, 1}))});
  // Five maps; stages 2 and 12 add the high-water variants.
  const uint32_t adwSlots[] = {CCellMaps::kNoEnter, CCellMaps::kArea,      CCellMaps::kFlags,     CCellMaps::kSlope,
                               CCellMaps::kStep,    CCellMaps::kFlagsHigh, CCellMaps::kSlopeHigh, CCellMaps::kStepHigh};
  // The count takes the front of adwSlots, so the three high-water slots have to stay last in that
  // list.
  const uint32_t dwMaps = (s == 2 || s == 12) ? 8u : 5u;
  for (uint32_t i = 0; i < dwMaps; ++i) {
    const uint32_t slot = adwSlots[i];
    const ECellMapLayout layout = (slot == CCellMaps::kFlags || slot == CCellMaps::kFlagsHigh) ? ECellMapLayout::kFlags
                                  : (slot == CCellMaps::kStep || slot == CCellMaps::kStepHigh) ? ECellMapLayout::kStep
                                                                                               : ECellMapLayout::kGrid;
    files[CCellMaps::FileId(slot, static_cast<uint32_t>(s))] = CCellMapWriter(8, 8).Write(layout);
  }
  tools::CStageEventFileWriter events;
  events.Add(1, 0x20, 0, 0);
  files[tools::StageEventFileId(static_cast<uint32_t>(s))] = events.Build();
  return files;
}

// The map is taken by value, so the caller's own set stays without ground and sky and can be used
// for both cases.
std::map<uint32_t, std::vector<uint8_t>> StageLifecycleTest::WithGroundAndSky(
    std::map<uint32_t, std::vector<uint8_t>> files, int32_t s) {
  files[kNearGroundFileBase + static_cast<uint32_t>(s)] = tools::BuildSdfFile(landscape_test::MakeGround(16, 16, 9, 3));
  files[kFarGroundFileBase + static_cast<uint32_t>(s)] = tools::BuildSdfFile(landscape_test::MakeGround(8, 8, 9, 3));
  files[kFarGroundTextureBase + static_cast<uint32_t>(s)] = tools::BuildSkyTexture(3);
  files[kSunTextureFile] = tools::BuildSkyTexture(1);
  files[kLensFlareTextureFile] = tools::BuildSkyTexture(2);
  files[kLensFlareProgramFile] = tools::BuildLensFlareProgram();
  files[kLensFlareVisibilityFile] = tools::BuildLensFlareVisibilityProgram();
  files[kCloudBackdropFirstFile] = tools::BuildSkyTexture(4);
  return files;
}

void StageLifecycleTest::OpenStage(int32_t s, const std::map<uint32_t, std::vector<uint8_t>>& files) {
  CLinkDataWriter writer;
  for (const auto& [id, bytes] : files) writer.SetPlain(id, bytes);
  GetGameFlow()->m_iStage = s;
  OpenArchive(writer);
  // Read after the archive is open, so whatever opening it takes from the engine allocator belongs
  // to the baseline and does not count as left behind by the stage.
  m_dwEngineUsed = EngineAllocatorUsed();
}

void StageLifecycleTest::OpenStageCopy(int32_t s, const std::filesystem::path& dirArchive) {
  GetGameFlow()->m_iStage = s;
  OpenArchiveCopy(dirArchive);
  m_dwEngineUsed = EngineAllocatorUsed();
}

// Call it after StageTerm but before TearDown: it reads m_pStage, which must still exist though
// its stage number is back to -1 and its ready mark to 0. The context names the failing case when
// one test goes through several stages.
void StageLifecycleTest::ExpectBaselineAfterTerm(const std::string& context) {
  SCOPED_TRACE(context);
  ExpectSetBaseline(context.c_str());
  EXPECT_EQ(EngineAllocatorUsed(), m_dwEngineUsed) << "engine allocator";
  EXPECT_EQ(CStageActionManager::Get(), nullptr);
  EXPECT_EQ(CStageBaseManager::Get(), nullptr);
  EXPECT_EQ(CStageSiegeManager::Get(), nullptr);
  EXPECT_EQ(CStageShipManager::Get(), nullptr);
  EXPECT_EQ(CStageBoatManager::Get(), nullptr);
  EXPECT_EQ(CStageGimmickManager::Get(), nullptr);
  EXPECT_EQ(CRegisterPiecesManager::Get(), nullptr);
  EXPECT_EQ(COpl::Get(), nullptr);
  EXPECT_EQ(CFervr::Get(), nullptr);
  EXPECT_EQ(COplw::Get(), nullptr);
  EXPECT_EQ(g_pCellMaps, nullptr);
  EXPECT_EQ(CStageScenarioManager::Get(), nullptr);
  EXPECT_EQ(m_pStage->m_byReady, 0);
  EXPECT_EQ(m_pStage->m_nStage, -1);
  EXPECT_EQ(m_Table.GetCount(), 0u) << "stage shaders released";
  EXPECT_FALSE(m_pStage->m_Passes.HasDrawBuffers());
}

void StageLifecycleTest::SetSplit(bool bOn) {
  if (bOn) {
    GetGameModeState().SetFlagBits(kGameModeFlagTwoPlayers);
  } else {
    GetGameModeState().ClearFlagBits(kGameModeFlagTwoPlayers);
  }
}

}  // namespace stage_test
