// The sample game data holds one whole battle: the archive make-sample-data writes, and
// nothing else, carries the demo battle of the attract loop's first row (scenario 0 on
// stage 0 with characters 1, 11 and 12) through the stage build, the battle state's
// set-up, the AI's load and the actors' load.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "actor/action_mgr.h"
#include "actor/resources/act_data_tables.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "app/archive/link_data_archive.h"
#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "ai/battle_ai_load.h"
#include "ai/battle_ai_providers.h"
#include "ai/battle_ai_services_impl.h"
#include "ai/battle_world.h"
#include "ai/route/route_search.h"
#include "ai/rules/battle_requests.h"
#include "battle/battle_setup.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/records/battle_players.h"
#include "battle/services/battle_ai_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/scene/material_shader_table.h"
#include "stage/collision/cell_maps.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_texture_set.h"
#include "tests/actor/battle_frame_fixture.h"
#include "tests/stage/stage_init_job.h"
#include "tests/support/suite_folder.h"
#include "tools/sample/battle/sample_battle.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"
#include "view/core/view_set.h"
#include "view/terrain/landscape.h"

namespace {

// The attract loop's first demo row draws two of these characters for its players.
constexpr int32_t kDemoCharacters[] = {1, 11, 12};

class SampleBattleLoadTest : public actor_test::BattleFrameTest {
 protected:
  // The sample data, written with make-sample-data's writer once for the suite; each
  // test opens a copy of its own.
  static void SetUpTestSuite() {
    s_dirSample = test_support::WriteSuiteFolder(
        [](const std::filesystem::path& dir) { test_support::WriteSampleGameData(dir); });
    ASSERT_FALSE(s_dirSample.empty());
  }
  static void TearDownTestSuite() {
    test_support::RemoveSuiteFolder(&s_dirSample);
    BattleFrameTest::TearDownTestSuite();
  }

  void TearDown() override {
    if (m_bAi) {
      CRouteSearch::Destroy();
      CBattleRequestBlock::Destroy();
      CBattleWorld::Destroy();
    }
    if (GetStageTextureSet() != nullptr) ReleaseStageTextureSet();
    BattleFrameTest::TearDown();
  }

  // Copies the suite's sample data into the working folder, opens it for stage 0 with
  // the battle's environment, and sets the battle state up for scenario 0 with the two
  // characters, the troop AI the game's own.
  void OpenSampleBattle(int32_t nFirst, int32_t nSecond) {
    GetGameFlow()->m_iStage = tools::kSampleBattleStage;
    OpenArchiveCopy(s_dirSample);
    if (HasFatalFailure()) return;
    m_pEnvironment = std::make_unique<CStageEnvironment>();
    m_pEnvironment->Setup(tools::kSampleBattleStage);
    S_STAGE_RENDER render = GetStageRender();
    render.pEnvironment = m_pEnvironment.get();
    SetStageRender(render);
    TakeBaseline();
    m_dwEngineUsed = stage_test::EngineAllocatorUsed();

    GetGameFlow()->m_aiCharacterId[0] = nFirst;
    GetGameFlow()->m_aiCharacterId[1] = nSecond;
    CBattleViewSet* pViews = CreateBattleViewSet();
    ASSERT_NE(pViews, nullptr);
    ASSERT_TRUE(pViews->Setup(8u << 20, false));
    // The battle load names the battle scene's layers after the shader kinds before any
    // actor model loads; the models' meshes name their layers.
    zeb2::CMaterialShaderTable().Init(pViews->m_pBattleScene);
    ASSERT_TRUE(LoadUnitTypeTable());
    LoadHorseParamTable();
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(CBattleWorld::Create());
    m_bAi = true;
    GetBattleWorld()->Init();
    RegisterBattleAiServices(&GetBattleAiServicesImpl());
    ASSERT_TRUE(SetupBattle());
    ASSERT_TRUE(CBattleRequestBlock::Create());
    GetBattleRequestBlock()->ResetRequests();
  }

  static inline std::filesystem::path s_dirSample;
  bool m_bAi = false;
};

TEST_F(SampleBattleLoadTest, StageZeroBuildsFromTheSampleArchiveAlone) {
  OpenSampleBattle(kDemoCharacters[0], kDemoCharacters[1]);
  ASSERT_NE(CreateStageTextureSet(), nullptr);
  ASSERT_TRUE(LoadStageTexturesFor(tools::kSampleBattleStage));
  for (uint32_t s = 0; s < CStageTextureSet::kSlotCount; ++s) {
    EXPECT_NE(GetStageTextureSet()->GetSlot(s), nullptr) << "stage texture slot " << s;
  }
  ASSERT_TRUE(stage_test::RunStageInitOnJob(m_pStage, m_pDevice));
  // The mini stage's objects and the one piece that carries stage 0's placed effects.
  EXPECT_EQ(m_pStage->m_dwPlacedObjectCount, tools::mini_stage::kObjectCount + 1);
  ASSERT_NE(m_pStage->m_pCollisionFile, nullptr);
  ASSERT_NE(m_pStage->m_apNearGround[0], nullptr);
  EXPECT_EQ(m_pStage->m_apFarGround[0], nullptr) << "stage 0 has no far ground";
  EXPECT_NE(m_pStage->m_pSkyPlane, nullptr);
  EXPECT_NE(m_pStage->m_pCloudBackdrop, nullptr);
  EXPECT_EQ(m_pStage->m_byStageShadow, 1) << "stage 0 casts the stage's shadow";
  ASSERT_NE(g_pCellMaps, nullptr);

  // Every troop stands on the near ground, on the cell maps and off the AI's walls.
  const Terrain::Landscape& ground = *m_pStage->m_apNearGround[0];
  const float fGroundEnd = ground.m_fCellSize * static_cast<float>(ground.m_nCellsX);
  const float fCellMapEnd = CCellMaps::kCellSize * static_cast<float>(g_pCellMaps->GetWidth());
  const CBattleState& state = *GetBattleState();
  uint32_t dwTroops = 0;
  for (uint32_t t = 0; t < kScenarioTroopCount; ++t) {
    const S_TROOP_TEMPLATE& definition = state.m_Army.m_Troop[t];
    if (definition.m_nSide == -1) continue;
    ++dwTroops;
    SCOPED_TRACE("troop " + std::to_string(t));
    const S_VECTOR4 vPlace{static_cast<float>(definition.m_nX), 0.0f, static_cast<float>(definition.m_nZ), 1.0f};
    EXPECT_GT(vPlace.x, 0.0f);
    EXPECT_GT(vPlace.z, 0.0f);
    EXPECT_LT(vPlace.x, fGroundEnd);
    EXPECT_LT(vPlace.z, fGroundEnd);
    EXPECT_LT(vPlace.x, fCellMapEnd);
    EXPECT_LT(vPlace.z, fCellMapEnd);
    float fHeight = 0.0f;
    EXPECT_TRUE(ground.GetHeightAt(vPlace, &fHeight));
  }
  EXPECT_GE(dwTroops, 5u);
  StageTerm(m_pStage);
}

TEST_F(SampleBattleLoadTest, ScenarioZeroSetsUpForTheDemoCharactersAndItsAiLoads) {
  OpenSampleBattle(kDemoCharacters[1], kDemoCharacters[2]);
  const CPlayerInfo& info = GetPlayerInfo();
  ASSERT_EQ(info.m_dwPlayerCount, 2u);
  EXPECT_EQ(info.m_Player[0].m_nCharacter, kDemoCharacters[1]);
  EXPECT_EQ(info.m_Player[1].m_nCharacter, kDemoCharacters[2]);
  EXPECT_EQ(info.m_Player[0].m_nSide, 0) << "the players' side";
  EXPECT_EQ(info.m_Player[1].m_nSide, 0);
  const CBattleState& state = *GetBattleState();
  for (uint32_t s = 0; s < 3; ++s) EXPECT_GT(state.m_Side[s].m_TroopList.m_dwCount, 0u) << "side " << s;

  LoadBattleAi();
  ASSERT_NE(g_pRouteSearch, nullptr) << "the route search is built";
  // Each troop's place is open ground to the AI, in an area node of the field.
  const CBattleWorld& world = *GetBattleWorld();
  for (uint32_t t = 0; t < kScenarioTroopCount; ++t) {
    const S_TROOP_TEMPLATE& definition = state.m_Army.m_Troop[t];
    if (definition.m_nSide == -1 || state.m_Troop[t].m_dwSide >= kSideCount) continue;
    SCOPED_TRACE("troop " + std::to_string(t));
    const float vPlace[4] = {static_cast<float>(definition.m_nX), 0.0f, static_cast<float>(definition.m_nZ), 1.0f};
    const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(vPlace));
    // Node 0 stands for outside every area.
    EXPECT_GE(cell.m_byDefaultNode, tools::kSampleFirstAreaNode) << "an area node of the field";
    EXPECT_LT(cell.m_byDefaultNode, tools::kSampleFirstAreaNode + 3) << "an area node of the field";
    EXPECT_FALSE(world.m_NavMap.IsPositionBlocked(vPlace, cell.m_byDefaultNode));
  }
}

// Each of the demo row's characters as the first player, the next one as the second
// (one case each, every case a whole battle load): the actor manager is made and its
// battle started on the load job, with the stage.
class SampleBattleDemoPairTest : public SampleBattleLoadTest, public testing::WithParamInterface<size_t> {};

TEST_P(SampleBattleDemoPairTest, TheDemoCharactersActorsLoadWithTheStageOnTheJob) {
  const size_t i = GetParam();
  const int32_t nFirst = kDemoCharacters[i];
  const int32_t nSecond = kDemoCharacters[(i + 1) % std::size(kDemoCharacters)];
  SCOPED_TRACE("characters " + std::to_string(nFirst) + " and " + std::to_string(nSecond));
  OpenSampleBattle(nFirst, nSecond);
  LoadBattleAi();
  CActResourceSet& set = CActResourceSet::Get();
  LoadCommon(set);
  ASSERT_TRUE(LoadBattleOnJob());
  // Both players' characters: their own model in both costumes, their motion set and
  // the weapon they carry.
  for (const int32_t nCharacter : {nFirst, nSecond}) {
    SCOPED_TRACE("character " + std::to_string(nCharacter));
    const S_UNIT_TYPE& type = *GetUnitTypeData(static_cast<uint32_t>(nCharacter));
    const int32_t nModel = type.m_nWord[S_UNIT_TYPE::kWordModel];
    const int32_t nSet = type.m_nWord[S_UNIT_TYPE::kWordMotionSet];
    EXPECT_NE(set.m_UnitModels.FindResource(nModel), nullptr) << "model " << nModel;
    EXPECT_NE(set.m_UnitTextures.FindResource(static_cast<int32_t>(GetUnitTextureNumber(
                  static_cast<uint32_t>(nModel), 0))),
              nullptr);
    EXPECT_NE(set.m_UnitTextures.FindResource(static_cast<int32_t>(GetUnitTextureNumber(
                  static_cast<uint32_t>(nModel), 1))),
              nullptr);
    const CUnitMotionSet* pMotions = set.m_Motions.FindResource(nSet);
    ASSERT_NE(pMotions, nullptr) << "motion set " << nSet;
    EXPECT_NE(pMotions->GetRowMotion(0), nullptr);
    EXPECT_NE(pMotions->GetRowMotion(1), nullptr);
  }
  // Every model, weapon and motion set the battle lists was made: the players' weapons
  // among them.
  std::array<uint32_t, 84> adwModels{};
  std::array<uint32_t, 84> adwVariants{};
  const uint32_t dwPairs = CollectModelIds(adwModels, adwVariants);
  for (uint32_t k = 0; k < dwPairs; ++k) {
    EXPECT_NE(set.m_UnitModels.FindResource(static_cast<int32_t>(adwModels[k])), nullptr) << adwModels[k];
  }
  std::array<uint32_t, 27> adwWeapons{};
  const uint32_t dwWeapons = CollectWeaponModelIds(adwWeapons);
  for (uint32_t k = 0; k < dwWeapons; ++k) {
    S_WEAPON_DATA_ENTRY weapon{};
    ASSERT_TRUE(GetWeaponDataEntry(set, adwWeapons[k], &weapon)) << adwWeapons[k];
    EXPECT_LT(weapon.abyModel[0], kBannerWeaponModel) << "weapon " << adwWeapons[k] << " names a model";
    EXPECT_NE(set.m_WeaponModels.FindResource(weapon.abyModel[0]), nullptr) << "weapon " << adwWeapons[k];
    EXPECT_NE(set.m_WeaponTextures.FindResource(
                  static_cast<int32_t>(GetWeaponTextureKey(weapon.abyModel[0], kPlainWeaponVariant))),
              nullptr)
        << "weapon " << adwWeapons[k];
  }
  std::array<uint32_t, 30> adwSets{};
  const uint32_t dwSets = CollectMotionSetIds(adwSets);
  for (uint32_t k = 0; k < dwSets; ++k) {
    EXPECT_NE(set.m_Motions.FindResource(static_cast<int32_t>(adwSets[k])), nullptr) << adwSets[k];
  }
  if (HasFailure()) return;
  EndAndDelete();
  EndScene(set);
  ReleaseCommon(set);
  StageTerm(m_pStage);
  CRouteSearch::Destroy();
  CBattleRequestBlock::Destroy();
  CBattleWorld::Destroy();
  m_bAi = false;
  DestroyBattleViewSet();
  ReleaseBattleWork();
  DestroyBattleState();
  CloseLinkDataArchive();
  m_bArchiveOpen = false;
}

INSTANTIATE_TEST_SUITE_P(DemoRow, SampleBattleDemoPairTest, testing::Range<size_t>(0, std::size(kDemoCharacters)));

}  // namespace
