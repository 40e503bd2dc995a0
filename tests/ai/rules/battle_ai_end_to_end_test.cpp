// The battle AI end to end on a writer-built battle with the AI's services registered:
// the load, then frames in the battle's order (the world's action-AI step, the world's
// update, one route-search step, the unit strategy pass, the battle state's frame step
// with the scheduler and the players), officer-AI hooks as doubles, the stage's siege
// object and player 0's officer where a test needs them. Two runs from one seed give the
// same snapshot bytes; a restart leaves the scheduler of a fresh battle and runs the
// siege and the spawns again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <set>
#include <utility>
#include <tuple>
#include <vector>

#include "app/core/game_random.h"
#include "app/game_flow.h"
#include "tools/battle/ai_data_writer.h"
#include "ai/ai_data_files.h"
#include "ai/battle_ai_load.h"
#include "ai/battle_world.h"
#include "ai/battle_world_snapshot.h"
#include "ai/officer/officer_spatial_hash.h"
#include "ai/rules/battle_requests.h"
#include "ai/route/route_search.h"
#include "ai/troop/troop_ai_record.h"
#include "ai/unit_strategy_ai.h"
#include "ai/world/officer_ai_hooks.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/side_plan.h"
#include "battle/records/coarse_cell_grid.h"
#include "battle/services/battle_actor_services.h"
#include "stage/battle_stage_services_impl.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "tests/ai/unit/troop_setup_fixture.h"
#include "tools/stage/placement_writer.h"

namespace {

uint32_t g_dwEndToEndOfficerSteps = 0;
void EndToEndOfficerDriver(CAttackPartyTable*) { ++g_dwEndToEndOfficerSteps; }

// The actors as the battle sees them: only player 0's officer stands on the field, at
// a place the test sets; every other query finds no actor, as without actors at all.
class CEndToEndActors final : public IBattleActorServices {
 public:
  static constexpr uint32_t kPlayerActor = 5;
  float m_vPlayer[4] = {30000.0f, 0.0f, 10000.0f, 1.0f};

  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    if (dwActor != kPlayerActor) return false;
    for (int i = 0; i < 3; ++i) vPosition[i] = m_vPlayer[i];
    return true;
  }
  bool GetActorYaw(uint32_t, float*) override { return false; }
  bool GetActorLife(uint32_t, float*) override { return false; }
  bool GetActorLifeMax(uint32_t, float*) override { return false; }
  bool GetActorMountHorseRow(uint32_t, uint32_t*) override { return false; }
  bool SpawnOfficerActor(uint32_t, uint32_t, const S_OFFICER_SPAWN_RECORD&, uint32_t) override { return false; }
  void RemoveActor(uint32_t) override {}
  uint32_t CreateItem(uint32_t, const float (&)[4], float, float, uint16_t) override { return kItemNone; }
  bool MovePositionIntoArea(float (&)[4]) override { return false; }
  void AdjustPositionForSiege(float (&)[4]) override {}
  bool GetGroundAt(const float (&)[4], float*) override { return false; }
};

using EndToEndTaskRow = std::tuple<PFN_BATTLE_TASK, uint32_t, uint32_t, uint32_t>;

std::vector<EndToEndTaskRow> EndToEndSchedulerRows() {
  CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
  std::vector<EndToEndTaskRow> rows;
  for (uint32_t i = 0; i < scheduler.GetCount(); ++i) {
    const S_BATTLE_TASK& task = scheduler.GetEntries()[i];
    rows.emplace_back(task.m_pfnCallback, task.m_dwArgument, task.m_dwPeriod, task.m_dwCountdown);
  }
  return rows;
}

class BattleAiEndToEndTest : public troop_setup_test::TroopSetupTest {
 protected:
  static constexpr uint32_t kEndToEndFrames = 3600;
  static constexpr uint32_t kEndToEndSeed = 777;
  static constexpr uint32_t kEndToEndBase = 0;
  static constexpr uint8_t kEndToEndBaseNode = 1;
  static constexpr uint8_t kEndToEndBaseKind = 7;
  static constexpr int32_t kEndToEndNamedType = 7;

  static constexpr uint32_t kEndToEndPlanWord = 22;  // plan 0's side
  static constexpr uint32_t kEndToEndSiegeObject = 32;
  static constexpr float kEndToEndSiegeX = 500.0f;
  static constexpr float kEndToEndSiegeZ = 500.0f;

  int32_t m_iSavedFlowStage = 0;
  CEndToEndActors m_Actors;
  // What the battle has beside its troops and base: side 0's siege plan with the
  // stage's siege object in node 1, and player 0's officer on the field.
  bool m_bSiege = false;
  bool m_bPlayerOnField = false;
  std::vector<uint8_t> m_Opl;
  std::deque<S_STAGE_GROUP_STATE> m_SiegeGroups;
  std::deque<S_COLL_PIECE> m_SiegeObjects;

  void SetUp() override {
    TroopSetupTest::SetUp();
    // 6-8: the quiet nodes' spawns; 12: the siege plan's role troops.
    for (uint32_t n : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 13u}) m_aTemplates[n] = TemplateRow(3);
    m_aTemplates[12] = TemplateRow(6);
    m_iSavedFlowStage = GetGameFlow()->m_iStage;
    GetGameFlow()->m_iStage = kStage;
    ParseEndToEndJobs(false);
    S_OFFICER_AI_HOOKS hooks;
    hooks.m_pfnUpdateOfficerAi = &EndToEndOfficerDriver;
    SetOfficerAiHooks(hooks);
    g_dwEndToEndOfficerSteps = 0;
  }
  // Every job walks: 20 a frame. With bOfficerJob, job 1 (each troop's leader) is an
  // officer's, whose units the spatial hash tracks.
  static void ParseEndToEndJobs(bool bOfficerJob) {
    std::vector<JobFileRecord> aJobs(kJobCount);
    for (uint32_t j = 0; j < kJobCount; ++j) {
      aJobs[j].fill(0);
      aJobs[j][0] = static_cast<int32_t>(j);
      aJobs[j][1] = static_cast<int32_t>(100 * j);
      aJobs[j][7] = 20;
    }
    if (bOfficerJob) aJobs[1][3] = 1;
    const std::vector<uint8_t> abyJobs = BuildJobFile(aJobs);
    ASSERT_TRUE(ParseJobFile(abyJobs.data(), abyJobs.size()));
  }

  void TearDown() override {
    SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
    CloseEndToEndBattle();
    RegisterBattleActorServices(nullptr);
    GetGameFlow()->m_iStage = m_iSavedFlowStage;
    TroopSetupTest::TearDown();
  }

  // The ground: node 1 on cells x 0-3, z 0-3; node 2 on cells x 4-7, z 0-3; node 3 on
  // cells x 0-3, z 4-7; nodes 2 and 3 both joined to node 1 by open links. Side 0's
  // troop 0 stands in node 2 beside side 0's base 0 (node 2), side 0's troop 2 in node 3,
  // side 1's troop 1 (a named officer's) in node 1. The AI's two data files watch nodes
  // 1-3. The stage has no plan rectangle of its own, so a siege plan's rectangle is the
  // default x 0-1000, z 0-1000 in node 1, where side 1's garrison of base 0 stands.
  // The AI is loaded as the battle load does.
  void OpenEndToEndBattle() {
    SetRandomSeed(kEndToEndSeed);
    const std::vector<uint8_t> abyTemplates = BuildTmpArmyFile(m_aTemplates);
    ASSERT_TRUE(ParseTmpArmyFile(abyTemplates.data(), abyTemplates.size()));
    CScenarioFileWriter scenario;
    SetSides(&scenario);
    scenario.m_Troops[0] = Row(0, 65, 15, {{335, 1}, {340, 2}});
    scenario.m_Troops[1] = Row(1, 15, 15, {{336, 1}, {341, 2}});
    scenario.m_Troops[2] = Row(0, 25, 55, {{kEndToEndNamedType, 1}, {342, 2}});
    for (int32_t& nWord : scenario.m_anWords) nWord = -1;
    scenario.m_anWords[2 + kEndToEndBase] = 1;
    if (m_bSiege) scenario.m_anWords[kEndToEndPlanWord] = 0;  // side 0's siege plan
    CAreaFileWriter area;
    area.m_Nodes[1] = {0, 1, 1, 0, {0xff, 0, 0}};
    area.m_Nodes[2] = {0, 5, 1, 0, {0xff, 0, 0}};
    area.m_Nodes[3] = {0, 1, 5, 0, {0xff, 0, 0}};
    // A cell's flags byte: the link slots of its node the cell leads to (every cell
    // leads to every link here).
    for (uint8_t x = 0; x < 8; ++x) {
      for (uint8_t z = 0; z < 4; ++z) {
        area.Cell(x, z) = x < 4 ? S_AREA_FILE_CELL{128, 1, 0, 0x3, 0} : S_AREA_FILE_CELL{128, 2, 0, 0x1, 0};
      }
    }
    for (uint8_t x = 0; x < 4; ++x) {
      for (uint8_t z = 4; z < 8; ++z) area.Cell(x, z) = {128, 3, 0, 0x1, 0};
    }
    area.m_Links[1][0] = {2, 2, 2};
    area.m_Links[2][0] = {1, 2, 2};
    area.m_Links[1][1] = {3, 2, 2};
    area.m_Links[3][0] = {1, 2, 2};
    // Quiet nodes 4-7, 10 x 10 cells each at x 20-39, z 0-19, joined to nothing: some
    // 6,000 to 8,000 from the player's officer, where the area spawns pick their nodes.
    for (uint8_t q = 0; q < 4; ++q) {
      const uint8_t byX = static_cast<uint8_t>(20 + 10 * (q % 2));
      const uint8_t byZ = static_cast<uint8_t>(10 * (q / 2));
      area.m_Nodes[4 + q] = {1, static_cast<uint8_t>(byX + 5), static_cast<uint8_t>(byZ + 5), 0, {0xff, 0, 0}};
      for (uint8_t x = byX; x < byX + 10; ++x) {
        for (uint8_t z = byZ; z < byZ + 10; ++z) area.Cell(x, z) = {128, static_cast<uint8_t>(4 + q), 0, 0, 0};
      }
    }
    area.m_Bases[kEndToEndBase] = {kEndToEndBaseKind, kEndToEndBaseNode, 24};
    tools::CAiParamFileWriter param;
    tools::CStageAiFileWriter stageAi;
    for (uint8_t n = 0; n < 3; ++n) stageAi.m_Census[n] = static_cast<uint8_t>(n + 1);
    CLinkDataWriter writer;
    writer.SetPlain(kScenarioFileId + kScenario, scenario.Build());
    writer.SetPlain(kAreaFileId + kStage, area.Build());
    writer.SetPlain(kAiParamFileId, param.Write());
    writer.SetPlain(kStageAiFileId + kStage, stageAi.Write());
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(CBattleWorld::Create());
    GetBattleWorld()->Init();
    RegisterBattleAiServices(&m_Services);
    ASSERT_TRUE(SetupBattle());
    PlacePlayerActor();
    OpenEndToEndSiege();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CBattleRequestBlock::Create());
    GetBattleRequestBlock()->ResetRequests();
    LoadBattleAi();
  }

  // Player 0's officer on the field, as the actors' spawn would set it.
  void PlacePlayerActor() {
    if (!m_bPlayerOnField) return;
    RegisterBattleActorServices(&m_Actors);
    GetPlayerInfo().m_Player[0].m_nOfficer = static_cast<int32_t>(CEndToEndActors::kPlayerActor);
  }

  // The stage's siege object of side 0 (object 32: main part 1, part 2 and a kind-2
  // part 3), all at one placement in node 1, with the stage services registered.
  void OpenEndToEndSiege() {
    if (!m_bSiege) return;
    enum : uint32_t { kMain, kPart2, kKind2, kTypes };
    tools::COplWriter opl;
    opl.aInstances.push_back(tools::MakeOplInstance(0, {kEndToEndSiegeX, 0.0f, kEndToEndSiegeZ, 1.0f}));
    opl.aGroups.resize(1);
    opl.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    opl.aTypes.resize(kTypes);
    opl.aTypes[kMain].kind = 1, opl.aTypes[kMain].hitResponse = 1;
    opl.aTypes[kPart2].siegeRole = 2, opl.aTypes[kPart2].startState = 3;
    opl.aTypes[kKind2].siegeRole = 1, opl.aTypes[kKind2].startState = 3;
    for (uint32_t t = 0; t < kTypes; ++t) opl.aParts.push_back(tools::MakeOplPart(t));
    m_Opl = opl.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_Opl.data(), m_Opl.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
    CStageSiegeManager* pSiege = CStageSiegeManager::Create();
    ASSERT_NE(pSiege, nullptr);
    ASSERT_TRUE(pSiege->AllocateObjects());
    RegisterStageServices();
    m_SiegeGroups.clear();
    m_SiegeObjects.clear();
    const float afValue[kTypes] = {40000.0f, 160.0f, 80.0f};
    for (uint32_t t = 0; t < kTypes; ++t) {
      S_STAGE_GROUP_STATE& group = m_SiegeGroups.emplace_back();
      group.fHitPoints = group.fMaxHitPoints = afValue[t];
      group.nPercent = t == kMain ? 100 : 50;
      S_COLL_PIECE& object = m_SiegeObjects.emplace_back();
      object.pInstance = COpl::Get()->GetInstance(0);
      object.pMember = COpl::Get()->GetGroupMember(0, 0);
      object.dwType = object.dwPart = t;
      object.pGroup = &group;
      object.nGimmickGroup = static_cast<int32_t>(kEndToEndSiegeObject);
      object.nGimmickIndex = static_cast<int32_t>(t + 1);
      pSiege->RegisterObject(&object);
    }
  }

  void CloseEndToEndBattle() {
    RegisterBattleAiServices(nullptr);
    RegisterBattleStageServices(nullptr);
    CStageSiegeManager::Destroy();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    CRouteSearch::Destroy();
    CBattleRequestBlock::Destroy();
    CBattleWorld::Destroy();
    ReleaseBattleWork();
    DestroyBattleState();
    CloseLinkDataArchive();
  }

  // One battle frame of the AI in the battle's order.
  static void RunEndToEndFrame() {
    CBattleWorld& world = *GetBattleWorld();
    world.UpdateActionAi();
    world.Update();
    if (g_pRouteSearch != nullptr) g_pRouteSearch->Step(&world.m_RouteCache);
    UpdateUnitStrategyAi(world);
    BattleStateFrameStep();
  }

  // What a run shows without the test touching a record: the area nodes each troop's
  // members stood in, the frames at which base 0 changed hands, the states side 0's
  // siege plan went through, and the spawned troops.
  struct S_END_TO_END_WATCH {
    std::array<std::set<uint32_t>, 3> m_aTroopNodes;
    std::vector<std::pair<uint32_t, uint32_t>> m_BaseOwners;  // (frame, new owner)
    bool m_bPursuit = false;  // troop 1 after troop 0, its step toward troop 0's node
    std::vector<int32_t> m_PlanStates;  // plan 0's states, each change once
    std::array<uint32_t, CCoarseCellGrid::kSpawnedTroopCount> m_aSpawned{};  // troop of each record
    uint32_t m_dwSpawns = 0;  // side 1's troops deployed in a quiet node by a spawn
  };

  static void WatchEndToEndFrame(uint32_t dwFrame, S_END_TO_END_WATCH* pWatch) {
    for (uint32_t t = 0; t < 3; ++t) {
      const S_TROOP& troop = Troop(t);
      for (uint32_t n = 0; n < troop.m_Members.m_dwCount; ++n) {
        const S_UNIT& unit = State().m_Unit[troop.m_Members.m_pElement[n]];
        if ((unit.m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0) pWatch->m_aTroopNodes[t].insert(unit.m_dwAreaNode);
      }
    }
    const S_TROOP_AI& pursuer = TroopAi(1);
    if (pursuer.m_dwTacticalTroop == 0 && pursuer.m_byStepNode == 2) pWatch->m_bPursuit = true;
    const uint32_t dwOwner = State().m_Base[kEndToEndBase].m_dwSide;
    if (pWatch->m_BaseOwners.empty() || pWatch->m_BaseOwners.back().second != dwOwner) {
      pWatch->m_BaseOwners.emplace_back(dwFrame, dwOwner);
    }
    const int32_t nPlan = State().m_SidePlan[0].m_nState;
    if (pWatch->m_PlanStates.empty() || pWatch->m_PlanStates.back() != nPlan) pWatch->m_PlanStates.push_back(nPlan);
    const CCoarseCellGrid& grid = State().m_CoarseGrid;
    for (uint32_t r = 0; r < CCoarseCellGrid::kSpawnedTroopCount; ++r) {
      const uint32_t dwTroop = grid.m_SpawnedTroop[r].m_dwTroop;
      if (dwFrame > 0 && dwTroop < kTroopCount && dwTroop != pWatch->m_aSpawned[r]) {
        const S_TROOP& troop = Troop(dwTroop);
        const uint32_t dwNode =
            troop.m_Members.m_dwCount > 0 ? State().m_Unit[troop.m_Members.m_pElement[0]].m_dwAreaNode : kAreaNodeCount;
        if (troop.m_dwSide == 1 && dwNode >= 4 && dwNode <= 7) ++pWatch->m_dwSpawns;
      }
      pWatch->m_aSpawned[r] = dwTroop;
    }
  }

  // A minute of frames; at frame 600 side 1 is told to pursue troop 0 (a notice as
  // the side AI and the event script post them).
  std::vector<uint8_t> RunAndCapture(S_END_TO_END_WATCH* pWatch = nullptr) {
    S_END_TO_END_WATCH watch;
    if (pWatch == nullptr) pWatch = &watch;
    WatchEndToEndFrame(0, pWatch);
    for (uint32_t f = 0; f < kEndToEndFrames; ++f) {
      if (f == 600) {
        S_BATTLE_MESSAGE notice;
        notice.m_dwState = 0;
        notice.m_bySide = 1;
        notice.m_dwTacticalOrder = 3;
        notice.m_dwTargetTroop = 0;
        notice.m_dwLifetime = 600;
        GetBattleWorld()->m_Messages.Post(notice);
      }
      RunEndToEndFrame();
      WatchEndToEndFrame(f + 1, pWatch);
    }
    std::vector<uint8_t> bytes(CBattleSnapshot::kImageSize);
    EXPECT_TRUE(CBattleSnapshot::Capture(*GetBattleWorld(), bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
  }
};

TEST_F(BattleAiEndToEndTest, TroopsThinkWalkTakeABaseAndRunASiegeAndTwoRunsFromOneSeedAgree) {
  m_bSiege = true;
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> before;
  for (uint32_t t = 0; t < 3; ++t) {
    const S_TROOP_AI& troop = GetBattleWorld()->m_TroopAi[t];
    before.emplace_back(troop.m_dwTacticalOrder, troop.m_dwCampaignOrder, troop.m_dwTacticalTroop);
  }
  S_END_TO_END_WATCH watch;
  const std::vector<uint8_t> first = RunAndCapture(&watch);
  EXPECT_EQ(GetBattleWorld()->m_dwFrameCounter, kEndToEndFrames);
  EXPECT_EQ(g_dwEndToEndOfficerSteps, kEndToEndFrames) << "the officer AI driver runs once a frame";
  uint32_t dwChanged = 0;
  for (uint32_t t = 0; t < 3; ++t) {
    const S_TROOP_AI& troop = GetBattleWorld()->m_TroopAi[t];
    if (before[t] != std::make_tuple(troop.m_dwTacticalOrder, troop.m_dwCampaignOrder, troop.m_dwTacticalTroop)) {
      ++dwChanged;
    }
  }
  EXPECT_GT(dwChanged, 0u) << "the officer troops' orders or targets change";
  EXPECT_TRUE(watch.m_bPursuit) << "side 1's troop takes up the pursuit of troop 0, its step toward troop 0's node";

  // Side 0's troops walk out of their nodes to side 1's troop in node 1.
  EXPECT_EQ(watch.m_aTroopNodes[0], (std::set<uint32_t>{1, 2})) << "troop 0 walks from node 2 to node 1";
  EXPECT_EQ(watch.m_aTroopNodes[2], (std::set<uint32_t>{1, 3})) << "troop 2 walks from node 3 to node 1";
  // Side 1's base in node 1, without strength, goes to side 0 once troop 2's named
  // officer stands in its node; nothing gives it back within the minute.
  ASSERT_EQ(watch.m_BaseOwners.size(), 2u);
  EXPECT_EQ(watch.m_BaseOwners[0], (std::pair<uint32_t, uint32_t>{0, 1}));
  EXPECT_EQ(watch.m_BaseOwners[1].second, 0u);
  EXPECT_GT(watch.m_BaseOwners[1].first, 0u);
  EXPECT_EQ(Troop(2).m_dwBase, kEndToEndBase) << "the taking troop holds the base";
  // Side 1's garrison in the plan's rectangle starts the defence of side 0's siege
  // object; the defenders' guards reach the rectangle.
  EXPECT_EQ(watch.m_PlanStates, (std::vector<int32_t>{S_SIDE_PLAN::kStateIdle, S_SIDE_PLAN::kStateAttack,
                                                      S_SIDE_PLAN::kStateInRect}));
  const S_SIDE_PLAN& plan = State().m_SidePlan[0];
  EXPECT_EQ(plan.m_nAttacker, 1) << "the defending side";
  ASSERT_LT(static_cast<uint32_t>(plan.m_nTroop[0]), kTroopCount);
  EXPECT_EQ(Troop(static_cast<uint32_t>(plan.m_nTroop[0])).m_dwSide, 1u) << "the guards are the defenders'";
  EXPECT_GT(Troop(static_cast<uint32_t>(plan.m_nTroop[0])).m_Members.m_dwCount, 0u);

  CloseEndToEndBattle();
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  S_END_TO_END_WATCH again;
  EXPECT_EQ(RunAndCapture(&again), first) << "one seed, one battle";
  EXPECT_EQ(again.m_BaseOwners, watch.m_BaseOwners);
  EXPECT_EQ(again.m_PlanStates, watch.m_PlanStates);
}

TEST_F(BattleAiEndToEndTest, ARestartLeavesAFreshBattlesTasksAndRunsAgain) {
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  const std::vector<EndToEndTaskRow> fresh = EndToEndSchedulerRows();
  ASSERT_FALSE(fresh.empty());
  const auto troopsInPlay = [] {
    std::vector<uint32_t> troops;
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      if (IsTroopInPlay(t)) troops.push_back(t);
    }
    return troops;
  };
  const std::vector<uint32_t> freshTroops = troopsInPlay();
  S_END_TO_END_WATCH watch;
  const std::vector<uint8_t> first = RunAndCapture(&watch);
  ASSERT_EQ(State().m_Base[kEndToEndBase].m_dwSide, 0u);

  RestartBattle();
  RestartBattleAi();
  EXPECT_EQ(EndToEndSchedulerRows(), fresh) << "the scheduler holds a fresh battle's tasks and phases";
  EXPECT_EQ(troopsInPlay(), freshTroops) << "the bases' garrisons stand again";
  EXPECT_EQ(GetBattleWorld()->m_dwFrameCounter, 0u);
  EXPECT_EQ(State().m_Base[kEndToEndBase].m_dwSide, 1u) << "the base is side 1's again";
  for (uint32_t t = 0; t < 3; ++t) {
    EXPECT_NE(GetBattleWorld()->m_TroopAi[t].m_dwFlags & kTroopAiActive, 0u) << "troop " << t << "'s AI runs";
  }

  // The retried battle runs as the first did: the troops walk and the base is taken.
  S_END_TO_END_WATCH again;
  RunAndCapture(&again);
  EXPECT_EQ(GetBattleWorld()->m_dwFrameCounter, kEndToEndFrames);
  EXPECT_EQ(again.m_aTroopNodes, watch.m_aTroopNodes);
  ASSERT_EQ(again.m_BaseOwners.size(), 2u);
  EXPECT_EQ(again.m_BaseOwners[1].second, 0u);
}

TEST_F(BattleAiEndToEndTest, ARestartRunsTheSiegeAndTheSpawnsAgain) {
  m_bSiege = true;
  m_bPlayerOnField = true;
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  const std::vector<EndToEndTaskRow> fresh = EndToEndSchedulerRows();
  S_END_TO_END_WATCH watch;
  RunAndCapture(&watch);
  EXPECT_EQ(watch.m_PlanStates, (std::vector<int32_t>{S_SIDE_PLAN::kStateIdle, S_SIDE_PLAN::kStateAttack,
                                                      S_SIDE_PLAN::kStateInRect}));
  EXPECT_GT(watch.m_dwSpawns, 0u) << "a quiet node 5,000 to 15,000 from the player gets a troop";

  RestartBattle();
  PlacePlayerActor();
  RestartBattleAi();
  EXPECT_EQ(EndToEndSchedulerRows(), fresh) << "the plan's and the rule tasks are registered again, in their phases";
  const S_SIDE_PLAN& plan = State().m_SidePlan[0];
  EXPECT_EQ(plan.m_nState, S_SIDE_PLAN::kStateIdle);
  EXPECT_EQ(plan.m_nAttacker, 3) << "no defending side yet";
  const CCoarseCellGrid& grid = State().m_CoarseGrid;
  EXPECT_EQ(grid.m_PendingSpawn.m_dwKind, CCoarseCellGrid::kNoSpawn) << "no spawn pending from the last try";
  for (const CCoarseCellGrid::S_SPAWNED_TROOP& record : grid.m_SpawnedTroop) EXPECT_EQ(record.m_dwTroop, kTroopCount);

  S_END_TO_END_WATCH again;
  RunAndCapture(&again);
  EXPECT_EQ(again.m_PlanStates, watch.m_PlanStates) << "the siege runs again";
  EXPECT_GT(again.m_dwSpawns, 0u) << "and so do the spawns";
}

// The officers' units the spatial hash tracks were filed when the restarted troops'
// unit AI started again; the world's restart empties the hash, and they stay tracked.
TEST_F(BattleAiEndToEndTest, ARestartKeepsTheTrackedOfficerUnits) {
  ParseEndToEndJobs(true);
  OpenEndToEndBattle();
  if (HasFatalFailure()) return;
  RunAndCapture();
  RestartBattle();
  std::set<uint32_t> started;
  for (uint32_t t = 0; t < 3; ++t) started.insert(Troop(t).m_Members.m_pElement[0]);
  const COfficerSpatialHash& hash = GetBattleWorld()->m_NavMap.GetHash();
  const auto Tracked = [&hash] {
    std::set<uint32_t> units;
    for (uint32_t i = 0; i < COfficerSpatialHash::kTrackedCount; ++i) {
      if (hash.GetTrackedUnit(i) < kUnitCount) units.insert(hash.GetTrackedUnit(i));
    }
    return units;
  };
  ASSERT_EQ(Tracked(), started) << "the leaders' unit AI started with the troops";
  RestartBattleAi();
  EXPECT_EQ(Tracked(), started);
}

}  // namespace
