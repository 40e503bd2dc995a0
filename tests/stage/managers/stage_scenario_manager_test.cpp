// The stage event file: loading a stage's file from the archive (whole records only,
// a missing file refused), the search that reads only an event number's first record,
// and the commands handed to the gimmick manager with the answers of its run and test.
// Then the stage's services to the layers below it: stage events, gimmick counts and
// values at the battle start, gimmick positions, floors and progress.
#include "stage/managers/stage_scenario_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "app/game_flow.h"
#include "battle/core/area_grid.h"
#include "battle/services/battle_stage_services.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/rules/stage_start.h"
#include "stage/battle_stage_services_impl.h"
#include "stage/view_stage_services_impl.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/managers/gimmick_fixture.h"
#include "tests/stage/managers/briefing_stage_fixture.h"
#include "tools/stage/briefing_writer.h"
#include "tools/sample/stage/sample_sky.h"
#include "view/briefing/briefing_scene.h"
#include "view/core/view_set.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "tests/stage/stage_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/stage/stage_event_file_writer.h"

namespace {

using stage_test::StageServicesTest;
using tools::CStageEventFileWriter;

class StageScenarioManagerTest : public StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    m_dwFreeAtStart = HeapFreeBytes();
    m_pScenario = CStageScenarioManager::Create();
    ASSERT_NE(m_pScenario, nullptr);
  }
  void TearDown() override {
    CStageScenarioManager::Destroy();
    CStageGimmickManager::Destroy();
    EXPECT_EQ(HeapFreeBytes(), m_dwFreeAtStart) << "game-heap blocks left behind";
    StageServicesTest::TearDown();
  }
  // Hands the writer's records to the manager as a loaded image.
  void Give(const CStageEventFileWriter& writer, uint32_t nTailBytes = 0) {
    const std::vector<uint8_t> abyFile = writer.Build(nTailBytes);
    auto* pby = static_cast<uint8_t*>(GetGameHeap().AllocAligned(abyFile.size() + 1, 16));
    ASSERT_NE(pby, nullptr);
    std::copy(abyFile.begin(), abyFile.end(), pby);
    ASSERT_TRUE(m_pScenario->Adopt(pby, static_cast<uint32_t>(abyFile.size())));
  }
  uint32_t m_dwFreeAtStart = 0;
  CStageScenarioManager* m_pScenario = nullptr;
};

TEST_F(StageScenarioManagerTest, LoadsTheStagesFileInWholeRecordsAndRefusesAMissingOne) {
  CLinkDataWriter archive;
  CStageEventFileWriter stage7;
  stage7.Add(1, 0x46, 2, 0).Add(3, 0x20, 0, 0);
  archive.SetPlain(tools::StageEventFileId(7), stage7.Build(2));  // 10 bytes
  CStageEventFileWriter stage22;
  stage22.Add(9, 0x43, 0, 1);
  archive.SetPlain(tools::StageEventFileId(22), stage22.Build());
  WriteArchive(archive);
  ASSERT_TRUE(OpenLinkDataArchive());

  ASSERT_TRUE(m_pScenario->Load(7));
  EXPECT_EQ(m_pScenario->m_nRecordCount, 2u) << "the last two bytes of a 10-byte file are not a record";
  ASSERT_NE(m_pScenario->FindRecord(3), nullptr);
  EXPECT_EQ(m_pScenario->FindRecord(3)->byCommand, 0x20);
  EXPECT_EQ(m_pScenario->FindRecord(0xee), nullptr) << "the tail bytes are never read as a record";

  // A stage without a file, and a number that is no stage's, leave the loaded file.
  EXPECT_FALSE(m_pScenario->Load(5));
  EXPECT_FALSE(m_pScenario->Load(23));
  EXPECT_EQ(m_pScenario->m_nRecordCount, 2u);
  EXPECT_NE(m_pScenario->FindRecord(1), nullptr);

  // A second stage's file replaces the first (TearDown checks that nothing leaked).
  ASSERT_TRUE(m_pScenario->Load(22));
  EXPECT_EQ(m_pScenario->m_nRecordCount, 1u);
  EXPECT_EQ(m_pScenario->FindRecord(1), nullptr);
  EXPECT_EQ(m_pScenario->FindRecord(9)->byB, 1);

  m_pScenario->Release();
  EXPECT_EQ(m_pScenario->m_pRecords, nullptr);
  EXPECT_EQ(m_pScenario->m_nRecordCount, 0u);
  EXPECT_FALSE(m_pScenario->TestEvent(9));
  CloseLinkDataArchive();
}

TEST_F(StageScenarioManagerTest, OnlyTheFirstRecordOfAnEventNumberCounts) {
  CStageEventFileWriter writer;
  writer.Add(4, 0x20, 0, 0).Add(5, 0x21, 7, 8).Add(5, 0x43, 0, 0).Add(4, 0x43, 0, 0);
  Give(writer);
  ASSERT_NE(m_pScenario->FindRecord(5), nullptr);
  EXPECT_EQ(m_pScenario->FindRecord(5)->byCommand, 0x21);
  EXPECT_EQ(m_pScenario->FindRecord(5)->byA, 7);
  // Without a gimmick manager the later 0x43 records would answer false; the first
  // records' commands (outside both ranges) answer true.
  EXPECT_TRUE(m_pScenario->RunEvent(5));
  EXPECT_TRUE(m_pScenario->TestEvent(5));
  EXPECT_TRUE(m_pScenario->TestEvent(4));
  // Event numbers are compared whole: 0x105 is not event 5.
  EXPECT_EQ(m_pScenario->FindRecord(0x105), nullptr);
  EXPECT_FALSE(m_pScenario->RunEvent(0x105));
  EXPECT_FALSE(m_pScenario->TestEvent(0x105));
}

TEST_F(StageScenarioManagerTest, WithoutRecordsNothingRunsOrHasRun) {
  EXPECT_FALSE(m_pScenario->RunEvent(0));
  EXPECT_FALSE(m_pScenario->TestEvent(0));
  CStageEventFileWriter empty;
  Give(empty, 3);  // shorter than one record
  EXPECT_EQ(m_pScenario->m_nRecordCount, 0u);
  EXPECT_FALSE(m_pScenario->RunEvent(0));
  EXPECT_FALSE(m_pScenario->TestEvent(0xee));
  EXPECT_FALSE(m_pScenario->Adopt(nullptr, 8));
}

// The stage's registered services over a gimmick stage and its event file.
class StageEventServicesTest : public gimmick_test::GimmickStageTest {
 protected:
  void SetUp() override {
    GimmickStageTest::SetUp();
    ASSERT_NE(CStageScenarioManager::Create(), nullptr);
    RegisterStageServices();
    RegisterViewStageServices(GetStageViewServices());
    GetGameModeState().ClearFlagBits(~0u);
  }
  void TearDown() override {
    RegisterViewStageServices(nullptr);
    RegisterBattleStageServices(nullptr);
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().m_nScenario = 0;
    CStageScenarioManager::Destroy();
    GimmickStageTest::TearDown();
  }
  void Give(const CStageEventFileWriter& writer) {
    const std::vector<uint8_t> abyFile = writer.Build();
    auto* pby = static_cast<uint8_t*>(GetGameHeap().AllocAligned(abyFile.size() + 1, 16));
    ASSERT_NE(pby, nullptr);
    std::copy(abyFile.begin(), abyFile.end(), pby);
    ASSERT_TRUE(CStageScenarioManager::Get()->Adopt(pby, static_cast<uint32_t>(abyFile.size())));
  }
};

TEST_F(StageEventServicesTest, WithoutTheStageManagersNoEventAndNoGimmickIsThere) {
  CStageScenarioManager::Destroy();
  float v[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  float fHeight = -1.0f;
  uint32_t dwGimmick = 99;
  EXPECT_FALSE(TestStageEvent(1));
  RunStageEvent(1);
  EXPECT_EQ(CountStageGimmicks(0x42), 0u);
  SetStageGimmickValues(0x42, 1, 1.0f, 10.0f);
  EXPECT_FALSE(GetBattleStageServices()->GetStageGimmickPosition(1, v));
  EXPECT_FALSE(GetGimmickFloorHeight(v, &fHeight, &dwGimmick));
  EXPECT_EQ(fHeight, -1.0f);
  IViewStageServices* pView = GetViewStageServices();
  EXPECT_FALSE(pView->TestStageEvent(1));
  float fRatio = -1.0f;
  int32_t nState = -1;
  EXPECT_FALSE(pView->GetGimmickProgress(0, &fRatio, &nState));
  EXPECT_EQ(nState, -1);
  EXPECT_EQ(pView->GetStageGimmickDataWord(), 0u);
}

TEST_F(StageEventServicesTest, BattleStartCountsTheKindsAndGivesTheirObjectsSideAndLife) {
  S_COLL_PIECE* apBreakable[2] = {Place(gimmick_test::kTypeBreakable, 0x42, 0),
                                  Place(gimmick_test::kTypeBreakable, 0x42, 1)};
  S_COLL_PIECE* pMover = Place(gimmick_test::kTypeMover, 0x47, 0);
  ASSERT_NE(BuildStage(1), nullptr);
  EXPECT_EQ(CountStageGimmicks(0x42), 2u);
  EXPECT_EQ(CountStageGimmicks(0x47), 1u);
  for (uint32_t dwKind : {0x3fu, 0x40u, 0x49u, 0x4cu, 0x4eu, 0x142u}) EXPECT_EQ(CountStageGimmicks(dwKind), 0u) << dwKind;

  // The battle rules' start: side 1, word 5 1.0, maximum life and life of the kind.
  apBreakable[1]->pGroup->dwSide = 2;
  InitStageGimmickValues();
  for (S_COLL_PIECE* p : apBreakable) {
    EXPECT_EQ(p->pGroup->dwSide, 1u);
    EXPECT_EQ(p->pGroup->dwThird, std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(p->pGroup->fMaxHitPoints, 10.0f);
    EXPECT_EQ(p->pGroup->fHitPoints, 10.0f);
  }
  EXPECT_EQ(pMover->pGroup->fHitPoints, 100.0f);
  EXPECT_EQ(pMover->pGroup->dwSide, 1u);

  // The side alone.
  SetStageGimmickSide(0x47, 0);
  EXPECT_EQ(pMover->pGroup->dwSide, 0u);
  EXPECT_EQ(apBreakable[0]->pGroup->dwSide, 1u);

  // A resumed battle keeps what its save gave the objects.
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  apBreakable[0]->pGroup->fHitPoints = 3.0f;
  InitStageGimmickValues();
  EXPECT_EQ(apBreakable[0]->pGroup->fHitPoints, 3.0f);
}

TEST_F(StageEventServicesTest, GimmickPositionsAreTheShipsThenTheVessel) {
  ASSERT_NE(BuildStage(7), nullptr);
  float v[4] = {9.0f, 9.0f, 9.0f, 9.0f};
  IBattleStageServices* pStage = GetBattleStageServices();
  EXPECT_FALSE(pStage->GetStageGimmickPosition(1, v)) << "no ships on the stage";
  EXPECT_EQ(GetViewStageServices()->GetStageGimmickDataWord(), 0u);

  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwGimmickShips = 4;
  ASSERT_TRUE(m_pGimmicks->Allocate(7, counts));
  for (uint32_t i = 0; i < 4; ++i) {
    m_pGimmicks->m_pShips[i].m_vPosition = S_VECTOR4{100.0f * static_cast<float>(i), 5.0f, -7.0f, 1.0f};
  }
  EXPECT_EQ(GetViewStageServices()->GetStageGimmickDataWord(), 4u);
  for (uint32_t k = 1; k <= 3; ++k) {
    ASSERT_TRUE(pStage->GetStageGimmickPosition(k, v)) << k;
    EXPECT_EQ(v[0], 100.0f * static_cast<float>(k));
    EXPECT_EQ(v[2], -7.0f);
  }
  EXPECT_FALSE(pStage->GetStageGimmickPosition(4, v)) << "ships but no vessel";

  counts.dwVessels = 1;
  ASSERT_TRUE(m_pGimmicks->Allocate(7, counts));
  m_pGimmicks->m_pVessel->m_vPosition = S_VECTOR4{-19000.0f, 0.0f, 4.0f, 1.0f};
  ASSERT_TRUE(pStage->GetStageGimmickPosition(4, v));
  EXPECT_EQ(v[0], -19000.0f);
  EXPECT_EQ(v[2], 4.0f);
}

TEST_F(StageEventServicesTest, EventsRunAndTestTheirGimmicksCommands) {
  S_COLL_PIECE* pMover = Place(gimmick_test::kTypeMover, 0x47, 0);
  ASSERT_NE(BuildStage(7), nullptr);
  ASSERT_NE(m_pGimmicks->m_pMovers, nullptr);
  CStageEventFileWriter writer;
  writer.Add(1, 0x47, 0, 0)   // the mover into its open pose at once
      .Add(1, 0x47, 0, 1)     // never read: event 1 is the record above
      .Add(2, 0x47, 0, 2)     // start opening: only from closed
      .Add(3, 0x20, 5, 5)     // no command
      .Add(4, 0x08, 0, 0)     // enable base 8
      .Add(5, 0x05, 0, 1)     // disable base 5
      .Add(6, 0x44, 1, 0);    // group switch 1 on
  Give(writer);
  CStageScenarioManager* pScenario = CStageScenarioManager::Get();

  EXPECT_FALSE(TestStageEvent(1));
  RunStageEvent(1);
  EXPECT_EQ(m_pGimmicks->m_pMovers[0].m_nState, 2u);
  EXPECT_EQ(pMover->dwMotionState, kStageMotionOpen);
  EXPECT_TRUE(TestStageEvent(1)) << "open at once: done in the same frame";
  // Again from the open state: refused, nothing changes.
  EXPECT_FALSE(pScenario->RunEvent(1));
  EXPECT_FALSE(pScenario->RunEvent(2));
  EXPECT_EQ(m_pGimmicks->m_pMovers[0].m_nState, 2u);
  EXPECT_EQ(pMover->dwMotionState, kStageMotionOpen);

  // A command outside both ranges runs, moves nothing and has taken effect.
  EXPECT_TRUE(pScenario->RunEvent(3));
  EXPECT_TRUE(pScenario->TestEvent(3));
  m_pGimmicks->Update();
  EXPECT_EQ(m_pGimmicks->m_pMovers[0].m_nState, 2u);

  // Base switches on stage 7: base 8 takes record 2; base 5 record 0, which is not
  // enabled, so it cannot be disabled. Neither has a test of its own.
  EXPECT_TRUE(pScenario->RunEvent(4));
  EXPECT_EQ(m_pGimmicks->m_pBaseSwitches[2].m_nState, 1u);
  EXPECT_EQ(m_pGimmicks->m_pBaseSwitches[2].m_nBase, 8u);
  EXPECT_FALSE(pScenario->RunEvent(5));
  EXPECT_EQ(m_pGimmicks->m_pBaseSwitches[0].m_nState, 0u);
  EXPECT_TRUE(pScenario->TestEvent(4));
  EXPECT_TRUE(pScenario->TestEvent(5));

  // The group switch is on once the frame has switched its objects.
  EXPECT_TRUE(pScenario->RunEvent(6));
  EXPECT_FALSE(pScenario->TestEvent(6));
  m_pGimmicks->Update();
  EXPECT_TRUE(pScenario->TestEvent(6));
  EXPECT_EQ(m_pGimmicks->m_pBaseSwitches[2].m_nState, 2u);
}

TEST_F(StageEventServicesTest, ABaseSwitchRunsOnlyOnStages4_7And13) {
  ASSERT_NE(BuildStage(1), nullptr);
  CStageEventFileWriter writer;
  writer.Add(1, 0x08, 0, 0);
  Give(writer);
  for (uint32_t dwStage = 0; dwStage < CStageScenarioManager::kStageCount; ++dwStage) {
    ASSERT_TRUE(m_pGimmicks->Allocate(dwStage, S_STAGE_OBJECT_COUNTS{}));
    const bool bBases = dwStage == 4 || dwStage == 7 || dwStage == 13;
    EXPECT_EQ(CStageScenarioManager::Get()->RunEvent(1), bBases) << "stage " << dwStage;
    EXPECT_TRUE(CStageScenarioManager::Get()->TestEvent(1)) << "stage " << dwStage;
  }
}

TEST_F(StageEventServicesTest, AShipsFloorBlocksAnAreaPositionWhileGimmickFloorsApply) {
  ASSERT_NE(BuildStage(7), nullptr);
  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwGimmickShips = 4;
  ASSERT_TRUE(m_pGimmicks->Allocate(7, counts));
  CCollTestStage stage;
  const uint32_t dwType = stage.AddType(S_COLL_TYPE{});
  S_COLL_PIECE* pHull = stage.AddPiece(P4(1000, 0, 0), P4(2000, 100, 1000), dwType);
  stage.Build(false);
  m_pGimmicks->m_pShips[1].m_pHull = pHull;
  stage.SetFlagEverywhere(3);
  stage.InstallCellMaps();

  const float vOnBoard[4] = {1500.0f, 250.0f, 500.0f, 1.0f};
  const float vAtSea[4] = {3000.0f, 250.0f, 500.0f, 1.0f};
  float fHeight = 0.0f;
  uint32_t dwGimmick = 99;
  ASSERT_TRUE(GetGimmickFloorHeight(vOnBoard, &fHeight, &dwGimmick));
  EXPECT_EQ(fHeight, 100.0f);
  EXPECT_EQ(dwGimmick, 1u);
  EXPECT_FALSE(GetGimmickFloorHeight(vAtSea, &fHeight, &dwGimmick));

  // The battle's area test asks the floor only while the stage is built and its
  // gimmick floors apply.
  GetGameModeState().SetFlagBits(kGameModeFlagStageLoaded);
  EXPECT_FALSE(IsAreaPositionBlocked(vOnBoard));
  GetGameModeState().SetFlagBits(kGameModeFlagGimmickFloors);
  EXPECT_TRUE(IsAreaPositionBlocked(vOnBoard));
  EXPECT_FALSE(IsAreaPositionBlocked(vAtSea));
}

// The briefing map of stage 7 over the registered stage services: its moving gimmicks
// are the gimmick manager's ships, set off by a stage event.
class BriefingOverStageTest : public landscape_test::BriefingStageTest {
 protected:
  void SetUp() override {
    BriefingStageTest::SetUp();
    GetGameModeState().ClearFlagBits(~0u);
    RegisterViewStageServices(GetStageViewServices());
    RegisterStageServices();
    ASSERT_NE(CreateBattleViewSet(), nullptr);
    ASSERT_TRUE(GetBattleViewSet()->SetupBriefingView());
    ASSERT_NE(CStageScenarioManager::Create(), nullptr);
    m_pGimmicks = CStageGimmickManager::Create();
    ASSERT_NE(m_pGimmicks, nullptr);
  }
  void TearDown() override {
    CStageScenarioManager::Destroy();
    CStageGimmickManager::Destroy();
    RegisterBattleStageServices(nullptr);
    RegisterViewStageServices(nullptr);
    DestroyBattleState();
    DestroyBattleViewSet();
    GetGameModeState().ClearFlagBits(~0u);
    GetGameFlow()->m_iStage = 0;
    StageShaderTest::TearDown();
  }
  // The x offsets of the scene's ground objects after a fresh build.
  static std::vector<float> GroundOffsets(CBriefingScene& scene) {
    scene.SetObjectsUsed(0);
    scene.BuildObjects(1.0f);
    std::vector<float> afX;
    for (uint32_t i = 0; i < scene.GetObjectsUsed(); ++i) afX.push_back(scene.GetObject(i).m_mWorld.m[12]);
    return afX;
  }
  CStageGimmickManager* m_pGimmicks = nullptr;
};

TEST_F(BriefingOverStageTest, TheMapDrawsShip2AtItsLiveProgress) {
  OpenStage7();
  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwGimmickShips = 4;
  ASSERT_TRUE(m_pGimmicks->Allocate(7, counts));
  // Event 3 sets ship 2 off from its start point.
  CStageEventFileWriter events;
  events.Add(3, 0x46, 2, 0);
  const std::vector<uint8_t> abyFile = events.Build();
  auto* pby = static_cast<uint8_t*>(GetGameHeap().AllocAligned(abyFile.size(), 16));
  ASSERT_NE(pby, nullptr);
  std::copy(abyFile.begin(), abyFile.end(), pby);
  ASSERT_TRUE(CStageScenarioManager::Get()->Adopt(pby, static_cast<uint32_t>(abyFile.size())));

  CBriefingScene scene;
  ASSERT_TRUE(scene.Load());
  m_pGimmicks->Update();  // the ships place themselves at their start points
  std::vector<float> afX = GroundOffsets(scene);
  ASSERT_EQ(afX.size(), 5u) << "the ground and the four ships";
  EXPECT_EQ(afX[3], 0.0f) << "ship 2 at its start";

  ASSERT_FALSE(TestStageEvent(3));
  RunStageEvent(3);
  // Ship 2's route is 5,000 long at 5.0 a frame: 500 frames of sailing bring it halfway.
  int nFrames = 0;
  while (m_pGimmicks->m_pShips[2].m_nState != 3 && nFrames++ < 1000) m_pGimmicks->Update();
  for (int n = 0; n < 500; ++n) m_pGimmicks->Update();
  float fRatio = 0.0f;
  int32_t nState = 0;
  ASSERT_TRUE(GetStageViewServices()->GetGimmickProgress(2, &fRatio, &nState));
  EXPECT_EQ(fRatio, 0.5f);
  EXPECT_EQ(nState, 2);
  afX = GroundOffsets(scene);
  ASSERT_EQ(afX.size(), 5u);
  EXPECT_EQ(afX[3], 25.0f) << "half of ship 2's 50 units along +x";
  EXPECT_EQ(afX[1], 0.0f) << "ship 0 still at its start";
  EXPECT_EQ(afX[4], 0.0f) << "ship 3 still at its start";
  // The ship waits at its end point once its ramps are down: the event has taken effect.
  for (int n = 0; n < 2000 && !TestStageEvent(3); ++n) m_pGimmicks->Update();
  EXPECT_TRUE(TestStageEvent(3));
  afX = GroundOffsets(scene);
  EXPECT_EQ(afX[3], 50.0f);
  scene.Unload();
}

}  // namespace
