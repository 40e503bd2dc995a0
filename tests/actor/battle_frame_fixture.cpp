#include "tests/actor/battle_frame_fixture.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "actor/battle_actor_services_impl.h"
#include "actor/combat/actor_contacts.h"
#include "actor/services/act_ground_query.h"
#include "actor/action/actor_ground_query.h"
#include "actor/view_actor_services_impl.h"
#include "engine/scene/material_shader_table.h"
#include "view/core/view_actor_services.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "app/game_flow.h"
#include "app/loading_progress.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_files.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/records/battle_players.h"
#include "battle/services/battle_actor_services.h"
#include "battle/troops/player_info.h"
#include "battle/troops/unit_member_spawner.h"
#include "battle/services/battle_stage_services.h"
#include "stage/battle_stage_services_impl.h"
#include "stage/collision/coll_hash.h"
#include "stage/stage_camera_hooks.h"
#include "stage/stage_lifecycle.h"
#include "tests/support/job_hand_over.h"
#include "tests/support/sample_entries.h"
#include "tests/support/suite_folder.h"
#include "tools/battle/area_file_writer.h"
#include "tools/battle/param_table_writer.h"
#include "tools/sample/battle/sample_actors.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/battle/scenario_writer.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace actor_test {

namespace {

constexpr uint32_t kBattleFrameSceneBytes = 8u << 20;
constexpr int32_t kBattleFramePlayer = tools::kSampleOfficerTypes[0];

// The battle-load job's inputs and results (the job takes no argument).
struct S_BATTLE_FRAME_JOB {
  CStageScene* pStage = nullptr;
  zeb2::CDX9GraphicsDevice* pDevice = nullptr;
  zeb2::CMaterialShaderTable* pTable = nullptr;
  bool bManagerRoomOnly = false;
  size_t nRoom = 0;  // the block given back for the manager
  bool bStage = false;
  CActionMgr* pMgr = nullptr;
};
S_BATTLE_FRAME_JOB g_BattleFrameJob;

void BattleFrameLoadJob() {
  S_BATTLE_FRAME_JOB& job = g_BattleFrameJob;
  job.bStage = StageInit(job.pStage);
  if (!job.bStage) return;
  // For a member the heap cannot hold: every free byte taken in blocks (the stage's
  // load leaves the free space in pieces, the biggest that fit are taken first), then
  // the smallest block that holds the manager given back, so the manager is made and
  // its first member finds no room.
  struct S_HOG {
    void* p;
    size_t n;
  };
  S_HOG aHog[256] = {};
  uint32_t dwHogs = 0;
  while (job.bManagerRoomOnly && dwHogs < std::size(aHog)) {
    void* pHog = nullptr;
    size_t n = GetGameHeap().GetFreeBytes();
    for (; pHog == nullptr && n >= 64; n /= 2) pHog = GameHeapAlloc(16, n);
    if (pHog == nullptr) break;
    aHog[dwHogs++] = S_HOG{pHog, n * 2};
  }
  if (job.bManagerRoomOnly) {
    const size_t nManager = CGameHeap::GetAlignedBlockSize(sizeof(CActionMgr), 16);
    S_HOG* pRoom = nullptr;
    for (uint32_t i = 0; i < dwHogs; ++i) {
      if (aHog[i].n >= nManager && (pRoom == nullptr || aHog[i].n < pRoom->n)) pRoom = &aHog[i];
    }
    if (pRoom != nullptr) {
      GetGameHeap().Free(pRoom->p);
      job.nRoom = pRoom->n;
      *pRoom = aHog[--dwHogs];
    }
  }
  job.pMgr = CActionMgr::Create();
  while (dwHogs > 0) GetGameHeap().Free(aHog[--dwHogs].p);
  if (job.pMgr == nullptr) return;
  job.pMgr->StartBattle(job.pDevice, job.pTable);
}

// The battlefield inside the mini stage's cell maps (2,000 units a side, bullets leave
// the field beyond 1,750): three area nodes of one 1,000-unit cell each, node 0 at
// cells (0, 0) and (1, 0), node 1 at (0, 1), node 2 at (1, 1), linked in a chain.
constexpr uint8_t kBattleFrameCellNode[2][2] = {{0, 0}, {1, 2}};  // [z][x]

std::vector<uint8_t> BattleFrameAreaFile() {
  CAreaFileWriter area;
  constexpr uint8_t abyCell[3][2] = {{0, 0}, {0, 1}, {1, 1}};  // x, z of each node's cell
  for (uint8_t n = 0; n < 3; ++n) {
    S_AREA_FILE_NODE& node = area.m_Nodes[n];
    node.m_byStatus = 0;
    node.m_byCellX = abyCell[n][0];
    node.m_byCellZ = abyCell[n][1];
    node.m_bySide = n;
    node.m_abyByte[0] = 0;
  }
  area.m_Links[0][0] = {1, 0, 0};
  area.m_Links[1][0] = {0, 0, 0};
  area.m_Links[1][1] = {2, 0, 0};
  area.m_Links[2][0] = {1, 0, 0};
  for (uint8_t z = 0; z < 2; ++z) {
    for (uint8_t x = 0; x < 2; ++x) {
      S_AREA_FILE_CELL& cell = area.Cell(x, z);
      cell.m_byFirstNode = 128;
      cell.m_byDefaultNode = kBattleFrameCellNode[z][x];
      cell.m_bySplit = 0;
    }
  }
  return area.Build();
}

// The sample scenario's troops moved onto that field (hundreds of units): the players'
// side around (600, 500), its enemy 800 ahead of it (the player's camera looks along
// +z), side 2 in the far corner.
std::vector<uint8_t> BattleFrameScenarioFile() {
  CScenarioFileWriter scenario = tools::BuildSampleScenario();
  constexpr int32_t aanPlace[][2] = {{6, 5}, {6, 7}, {4, 3}, {6, 13}, {8, 14}, {15, 15}};
  for (size_t t = 0; t < std::size(aanPlace); ++t) {
    scenario.m_Troops[t][kTroopDefX] = aanPlace[t][0];
    scenario.m_Troops[t][kTroopDefZ] = aanPlace[t][1];
  }
  return scenario.Build();
}

// The area node of a place on the field.
uint32_t BattleFrameNodeAt(float fX, float fZ) {
  const int x = std::clamp(static_cast<int>(fX / 1000.0f), 0, 1);
  const int z = std::clamp(static_cast<int>(fZ / 1000.0f), 0, 1);
  return kBattleFrameCellNode[z][x];
}

// What the troop AI set-up does in the game, in short: one unit for each member of the
// definition, the first leading, each a single fighter waiting for a body at its
// troop's place.
void BattleFrameMakeUnits(uint32_t dwTroop, const S_TROOP_TEMPLATE& definition) {
  CBattleState& state = *GetBattleState();
  S_TROOP& troop = state.m_Troop[dwTroop];
  const float vPlace[4] = {static_cast<float>(definition.m_nX), 0.0f, static_cast<float>(definition.m_nZ), 1.0f};
  const uint32_t dwNode = BattleFrameNodeAt(vPlace[0], vPlace[2]);
  std::copy(std::begin(vPlace), std::end(vPlace), troop.m_vPos);
  troop.m_dwAreaNode = dwNode;
  uint32_t dwMember = 0;
  for (const S_TEMPLATE_MEMBER& member : definition.m_Member) {
    if (member.m_nUnitType == -1) break;
    const uint32_t dwUnit = state.m_SpawnPools.m_FreeUnits.Pop(kUnitCount);
    if (dwUnit >= kUnitCount) break;
    S_UNIT& unit = state.m_Unit[dwUnit];
    unit.m_dwUnitType = static_cast<uint32_t>(member.m_nUnitType);
    unit.m_dwTroop = dwTroop;
    unit.m_dwWord7 = 1;
    unit.m_dwFirstMask = 1;
    unit.m_dwSecondMask = 0;
    unit.m_dwAreaNode = dwNode;
    std::copy(std::begin(vPlace), std::end(vPlace), unit.m_vPos);
    unit.m_vPos[0] += 60.0f * static_cast<float>(dwMember++);
    troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
  }
  troop.m_dwLeaderPosition = 0;
}

void BattleFrameStageVisibility(CStageScene* pStage) {
  CBattleViewSet* pSet = GetBattleViewSet();
  if (pSet == nullptr) return;
  const CView* pView = pSet->GetPlayerView(0);
  StageUpdateVisibility(pStage, &pView->m_vEye, &pView->m_vTarget);
}

}  // namespace

bool CBattleFrameAi::WithdrawOfficer(uint32_t dwEntry) {
  const CPlayerInfo& info = GetPlayerInfo();
  for (const S_PLAYER_RECORD& player : info.m_Player) {
    if (player.m_nOfficer == static_cast<int32_t>(dwEntry)) return false;
  }
  CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner();
  if (pSpawner == nullptr) return false;
  pSpawner->OnOfficerRemoved(dwEntry);
  ++m_nWithdrawn;
  return true;
}

std::filesystem::path BattleFrameTest::s_dirBattleArchive;

void BattleFrameTest::TearDownTestSuite() { test_support::RemoveSuiteFolder(&s_dirBattleArchive); }

void BattleFrameTest::SetUp() {
  MiniStageTest::SetUp();
  if (HasFatalFailure()) return;
  CGameModeState& mode = GetGameModeState();
  m_aSavedMode = {mode.m_nStage, mode.m_nScenario, mode.m_nDifficulty, mode.m_nLevel};
  m_dwSavedSeed = GetRandomSeed();
  for (uint32_t t = 0; t < kUnitTypeCount; ++t) m_aSavedTypes.push_back(*GetUnitTypeData(t));
  for (uint32_t r = 0; r < m_aSavedHorses.size(); ++r) m_aSavedHorses[r] = *GetHorseParam(r);
  S_CHARA_RECORD* pChara = GetGameData()->GetCharaRecord(static_cast<uint32_t>(kBattleFramePlayer));
  ASSERT_NE(pChara, nullptr);
  m_SavedChara = *pChara;
  mode.ClearFlagBits(~0u);
  mode.m_nStage = tools::kSampleBattleStage;
  mode.m_nScenario = tools::kSampleBattleScenario;
  mode.m_nDifficulty = 1;
  mode.m_nLevel = 0;
  SetRandomSeed(12345);
  GetGameFlow()->m_aiCharacterId[0] = kBattleFramePlayer;
  GetGameFlow()->m_aiCharacterId[1] = static_cast<int32_t>(S_BATTLE_PLAYERS::kNoCharacter);
  pChara->m_dwCurrentSlot = 0;
  pChara->m_weaponSlots[0].m_dwWeaponId = static_cast<uint32_t>(tools::kSampleOfficerWeaponTypes[0]) * 3;
  m_Ai.m_OnSetupTroop = [](uint32_t dwTroop, uint32_t, const S_TROOP_TEMPLATE& definition) {
    BattleFrameMakeUnits(dwTroop, definition);
  };
  ResetLoadingProgress();
}

void BattleFrameTest::TearDown() {
  EndAndDelete();
  EndScene(CActResourceSet::Get());
  ReleaseCommon(CActResourceSet::Get());
  DestroyBattleViewSet();
  ReleaseBattleWork();
  DestroyBattleState();
  ResetLoadingProgress();
  CGameModeState& mode = GetGameModeState();
  mode.m_nStage = m_aSavedMode[0];
  mode.m_nScenario = m_aSavedMode[1];
  mode.m_nDifficulty = m_aSavedMode[2];
  mode.m_nLevel = m_aSavedMode[3];
  SetRandomSeed(m_dwSavedSeed);
  for (uint32_t t = 0; t < m_aSavedTypes.size(); ++t) *GetUnitTypeData(t) = m_aSavedTypes[t];
  for (uint32_t r = 0; r < m_aSavedHorses.size(); ++r) *GetHorseParam(r) = m_aSavedHorses[r];
  if (S_CHARA_RECORD* pChara = GetGameData()->GetCharaRecord(static_cast<uint32_t>(kBattleFramePlayer))) {
    *pChara = m_SavedChara;
  }
  CPlayerInfo& info = GetPlayerInfo();
  info.m_dwPlayerCount = 0;
  for (S_PLAYER_RECORD& record : info.m_Player) ResetPlayerRecord(&record);
  CBattleTaskScheduler::GetInstance().SetStorage(CBattleTaskScheduler::GetInstance().GetBuiltInEntries(),
                                                 CBattleTaskScheduler::kBuiltInCount);
  MiniStageTest::TearDown();
}

std::map<uint32_t, std::vector<uint8_t>> BattleFrameTest::BattleFiles() {
  // The sample data first; the mini stage's files for the battle's stage over its own.
  std::map<uint32_t, std::vector<uint8_t>> files;
  for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) files[entry.dwId] = entry.bytes;
  stage_test::S_MINI_STAGE_OPTIONS o;
  o.nStage = tools::kSampleBattleStage;
  for (auto& [id, bytes] : MiniStageFiles(o)) files[id] = std::move(bytes);
  files[kAreaFileId + static_cast<uint32_t>(tools::kSampleBattleStage)] = BattleFrameAreaFile();
  files[kScenarioFileId + static_cast<uint32_t>(tools::kSampleBattleScenario)] = BattleFrameScenarioFile();
  return files;
}

void BattleFrameTest::OpenBattle() {
  stage_test::S_MINI_STAGE_OPTIONS o;
  o.nStage = tools::kSampleBattleStage;
  // Written by the suite's first OpenBattle, kept until the suite ends.
  if (s_dirBattleArchive.empty()) s_dirBattleArchive = WriteSuiteArchive(BattleFiles());
  OpenMiniStageCopy(o, s_dirBattleArchive);
  if (HasFatalFailure()) return;
  // The battle screen makes its view set before the stage and the actors.
  CBattleViewSet* pViews = CreateBattleViewSet();
  ASSERT_NE(pViews, nullptr);
  ASSERT_TRUE(pViews->Setup(kBattleFrameSceneBytes, false));
  // The battle load names the battle scene's layers after the shader kinds before any
  // actor model loads; the models' meshes name their layers.
  zeb2::CMaterialShaderTable().Init(pViews->m_pBattleScene);
  ASSERT_TRUE(LoadUnitTypeTable());
  LoadHorseParamTable();
  ASSERT_NE(CreateBattleState(), nullptr);
  ASSERT_TRUE(SetupBattle());
  ASSERT_NE(GetUnitMemberSpawner(), nullptr);
  LoadCommon(CActResourceSet::Get());
  m_dwHeapBaseline = GetGameHeap().GetFreeBytes();
  m_nEngineBaseline = stage_test::EngineAllocatorUsed();
}

bool BattleFrameTest::LoadBattleOnJob(bool bManagerRoomOnly) {
  g_BattleFrameJob = S_BATTLE_FRAME_JOB{m_pStage, m_pDevice, &m_Table, bManagerRoomOnly, 0, false, nullptr};
  const bool bStarted = StartBackgroundJob(&BattleFrameLoadJob);
  if (bStarted) test_support::ServeJobLikeLoadingScreen(m_pDevice);
  m_pMgr = g_BattleFrameJob.pMgr;
  const bool bStage = g_BattleFrameJob.bStage;
  m_nCreateRoom = g_BattleFrameJob.nRoom;
  g_BattleFrameJob = S_BATTLE_FRAME_JOB{};
  return bStarted && bStage && m_pMgr != nullptr;
}

void BattleFrameTest::EnterBattle() {
  ASSERT_NE(m_pMgr, nullptr);
  ASSERT_TRUE(m_pMgr->CreateBattleBuffers(true)) << "the battle buffers fit the engine heap";
  ASSERT_NE(m_pMgr->m_pModelWorld->m_apChannels[0], nullptr) << "the model world's workers";
  ASSERT_NE(m_pMgr->m_pContacts->m_pTree, nullptr) << "the contact tree";
  SetActBattleState(GetBattleState());
  m_pMgr->m_pActWorld->InitHorseNumbers();
  // The start-up's registrations the actors lean on in a battle.
  RegisterActorBattleServices();
  RegisterActorViewServices();
  RegisterStageServices();
  RegisterStageCameraHooks();
  SetActGroundQuery(GetActorGroundQuery());
  // The troop AI's set-up is done; the running battle's answers come from here.
  RegisterBattleAiServices(&m_FrameAi);
  CViewControlManager* pCameras = CreateViewControlManager();
  ASSERT_NE(pCameras, nullptr);
  pCameras->StartBattle();
  m_bViewControl = true;
  EnterPlayerOfficers(&GetPlayerInfo());
}

void BattleFrameTest::RestartWholeBattle() {
  // The troop set-up of the restart is the troop AI's.
  RegisterBattleAiServices(&m_Ai);
  ::RestartBattle();
  RegisterBattleAiServices(&m_FrameAi);
  ASSERT_TRUE(StageRestart(m_pStage));
  m_pMgr->RestartBattle();
  EnterPlayerOfficers(&GetPlayerInfo());
}

void BattleFrameTest::RunBattleFrame() {
  const CGameModeState& mode = GetGameModeState();
  const bool bFrozen = mode.TestFlags(kGameModeFlagFlyThrough);
  const bool bTimeStop = mode.TestFlags(kGameModeFlagTimeStop);
  const bool bOver = mode.TestFlags(kGameModeFlagBattleOver);
  CViewControlManager* pCameras = GetViewControlManager();
  if (!bFrozen) {
    CActModelWorld& models = *m_pMgr->m_pModelWorld;
    m_pMgr->UpdateWorldObjects();
    m_pMgr->UpdatePlayers();
    m_pMgr->UpdateVisibility();
    models.PostMotionUpdates();
    ResolveActorContacts(m_pMgr->m_pContacts, models.m_pHead, models.m_pActorEnd, models.m_bPrevNear);
    m_pMgr->TickActors();
    models.PostNodeUpdates();
    models.PostRiderUpdates();
    // The battle world's step: the member spawner gives bodies to the members near a
    // player and takes them from the far ones.
    if (!bTimeStop) {
      if (CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner()) pSpawner->Update();
    }
    if (bTimeStop) {
      BattleFrameStageVisibility(m_pStage);
    } else if (!bOver) {
      if (pCameras != nullptr) pCameras->Update();
      BattleFrameStageVisibility(m_pStage);
    }
    m_pMgr->UpdateHits();
    m_pMgr->EndFrame();
    if (bTimeStop) {
      if (pCameras != nullptr) pCameras->Update();
    } else if (bOver) {
      if (pCameras != nullptr) pCameras->Update();
      BattleFrameStageVisibility(m_pStage);
    }
  } else {
    if (pCameras != nullptr) pCameras->Update();
    BattleFrameStageVisibility(m_pStage);
  }
  StageUpdate(m_pStage, false);
  if (!bTimeStop) BattleStateFrameStep();
  m_pMgr->Draw(0);
  ++m_dwFrames;
}

void BattleFrameTest::EndAndDelete() {
  RegisterBattleAiServices(&m_Ai);
  RegisterBattleActorServices(nullptr);
  RegisterViewActorServices(nullptr);
  RegisterBattleStageServices(nullptr);
  StageCollSetCameraHooks(nullptr);
  SetActGroundQuery(nullptr);
  if (m_bViewControl) {
    if (CViewControlManager* pCameras = GetViewControlManager()) pCameras->EndBattle();
    DestroyViewControlManager();
    m_bViewControl = false;
  }
  if (m_pMgr != nullptr) {
    m_pMgr->EndBattle();
    CActionMgr::Delete(m_pMgr);
    m_pMgr = nullptr;
  }
  SetActBattleState(nullptr);
  SetActBattleRunning(false);
}

}  // namespace actor_test
