// The battle screen's restart and the resumed battle's restore on a whole battle (the
// sample battle on the mini stage, the actors running): the restart keeps the stage,
// the actors' resources and the AI's data and only resets their state; after the
// resume's steps a capture gives the saved stage, side events and countdowns again, and
// the actors' piece holds the saved bytes for the officers' bodies; a battle left and
// resumed later gets its player's gauges, the horse it rode and the items on the field
// back.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/kinds/act_items.h"
#include "actor/kinds/act_spawn.h"
#include "app/core/game_heap.h"
#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "ai/battle_world.h"
#include "ai/battle_world_snapshot.h"
#include "ai/route/route_search.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "battle/save/battle_snapshot.h"
#include "battle/troops/player_info.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "stage/managers/stage_gimmick_save.h"
#include "stage/world/stage_object.h"
#include "tests/actor/battle_frame_fixture.h"
#include "tests/support/doubles/battle_screen_seam_doubles.h"
#include "tools/sample/battle/sample_battle.h"

namespace {

using battle_screen_test::CEffectRecordingDouble;
using battle_screen_test::CSeamLog;

class BattleRestartTest : public actor_test::BattleFrameTest {
 protected:
  void SetUp() override {
    BattleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterBattleEffectServices(&m_Effects);
    OpenBattle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(LoadBattleOnJob());
    EnterBattle();
    ASSERT_FALSE(HasFatalFailure());
    // What the set-up makes and the fixture leaves out: the AI world and the event
    // manager and the route search; the stage as the battle screen's own.
    ASSERT_TRUE(CBattleWorld::Create());
    GetBattleWorld()->Init();
    ASSERT_TRUE(CRouteSearch::Create());
    CEventManager* pEvents = CreateEventManager();
    ASSERT_NE(pEvents, nullptr);
    pEvents->Init();
    GetBattleScreenObjects().pStageScene = m_pStage;
  }
  void TearDown() override {
    ForgetSave();
    GetBattleScreenObjects().pStageScene = nullptr;
    DestroyEventManager();
    CRouteSearch::Destroy();
    CBattleWorld::Destroy();
    RegisterBattleEffectServices(nullptr);
    BattleFrameTest::TearDown();
  }

  void RunFrames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) RunBattleFrame();
  }

  // The interim save's parts as the game registers them at start-up.
  void RegisterSaveHooks() {
    ASSERT_TRUE(RegisterStageObjectInterimSave());
    ASSERT_TRUE(RegisterStageManagerInterimSave());
    RegisterActorSnapshotHooks();
    ASSERT_TRUE(RegisterBattleSnapshotHooks());
    ASSERT_TRUE(RegisterBattleWorldSnapshotHooks(&GetBattleWorld));
  }
  static void ForgetSave() {
    GetGameData()->m_InterimSave.SetValid(false);
    for (uint32_t part = 0; part < kInterimSavePartCount; ++part) RegisterInterimSaveHooks(part, S_INTERIM_SAVE_HOOKS{});
    GetActSnapshot().Reset();
  }

  // The saved battle resumed later: the actor world as a battle's load leaves it (no
  // actor live), the battle state set up afresh from its files and then from the save
  // (the set-up's resume), and the actors' piece as a program that has not captured
  // anything holds it. Then the battle screen's start is next.
  void ResumeSavedBattle() {
    m_pMgr->RestartBattle();
    ReleaseBattleWork();
    DestroyBattleState();
    ASSERT_NE(CreateBattleState(), nullptr);
    GetGameModeState().SetFlagBits(kGameModeFlagResume | kGameModeFlagSetup);
    RegisterBattleAiServices(&m_Ai);  // the troops' set-up
    ASSERT_TRUE(SetupBattle());
    RegisterBattleAiServices(&m_FrameAi);
    SetActBattleState(GetBattleState());
    m_pMgr->m_pActWorld->InitHorseNumbers();
    GetActSnapshot().Reset();
  }

  CSeamLog m_Log;
  CEffectRecordingDouble m_Effects{&m_Log};
};

TEST_F(BattleRestartTest, RestartKeepsStageActorResourcesAndAiDataAndResetsTheirState) {
  RunFrames(60);
  CGameModeState& mode = GetGameModeState();
  ASSERT_GT(mode.m_dwFrame, 0u);
  CBattleWorld* pWorld = GetBattleWorld();
  // The AI's data as a load would have read it: a marked parameter table.
  for (uint32_t r = 0; r < kAiParamRowCount; ++r) std::memset(&pWorld->m_AiParam[r], static_cast<int>(r + 1), 4);
  std::vector<uint8_t> aiParam(reinterpret_cast<const uint8_t*>(pWorld->m_AiParam),
                               reinterpret_cast<const uint8_t*>(pWorld->m_AiParam) + sizeof(pWorld->m_AiParam));
  pWorld->m_dwFrameCounter = 500;
  mode.DecideOutcome(2);
  CActResourceSet* pResources = m_pMgr->m_pResourceSet;

  CMainRoutine routine;
  auto restart = [&] {
    RegisterBattleAiServices(&m_Ai);  // the troops' set-up of the restart
    routine.RestartBattle();
    RegisterBattleAiServices(&m_FrameAi);
  };
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  restart();
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwHeapFree) << "nothing made again";

  EXPECT_EQ(CStageScene::Get(), m_pStage) << "the stage stays";
  EXPECT_EQ(GetActiveActionMgr(), m_pMgr) << "the actors stay";
  EXPECT_EQ(m_pMgr->m_pResourceSet, pResources);
  EXPECT_EQ(GetBattleWorld(), pWorld) << "the AI world stays";
  EXPECT_EQ(std::memcmp(aiParam.data(), pWorld->m_AiParam, aiParam.size()), 0) << "with its data";
  EXPECT_EQ(pWorld->m_dwFrameCounter, 0u);
  EXPECT_EQ(mode.m_dwFrame, 0u);
  EXPECT_EQ(mode.m_nOutcome, kOutcomeUndecided);
  EXPECT_TRUE(mode.TestFlags(kGameModeFlagStageLoaded));
  EXPECT_FALSE(mode.TestFlags(kGameModeFlagSetup));
  EXPECT_GE(GetPlayerInfo().m_Player[0].m_nOfficer, 0) << "the player's officer entered again";
  ASSERT_FALSE(m_Log.m_Lines.empty());
  EXPECT_EQ(m_Log.m_Lines[0], "effect: RestartBattleEffects") << "then the frame resources again";
  EXPECT_TRUE(routine.m_bFrameResourcesHeld);

  RunFrames(30);
  EXPECT_GT(mode.m_dwFrame, 0u) << "the restarted battle runs";
  m_Log.m_Lines.clear();
  restart();
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwHeapFree) << "a second restart makes nothing again";
  EXPECT_EQ(GetBattleWorld(), pWorld);
  routine.ReleaseFrameResources();
}


// The interim save's parts the battle start restores, as byte ranges of the save.
struct S_RESTORED_RANGE {
  const char* pszName;
  uint32_t dwPart;
  size_t nOffset;  // in the part's section
  size_t nSize;    // 0: the whole section
};
constexpr S_RESTORED_RANGE kRestoredRanges[] = {
    {"stage and its managers", kInterimSaveStage, 0, 0},
    {"side events", kInterimSaveBattleWorld, offsetof(S_BATTLE_WORLD_SNAPSHOT, m_SideEvent),
     sizeof(S_BATTLE_WORLD_SNAPSHOT::m_SideEvent)},
    {"countdowns", kInterimSaveRules, kSavedCountdownOffset, kSavedCountdownCount * sizeof(uint32_t)},
};

std::vector<uint8_t> RestoredBytes(const S_RESTORED_RANGE& range) {
  uint32_t dwSize = 0;
  const uint8_t* p = GetGameData()->m_InterimSave.GetSection(range.dwPart, &dwSize);
  const size_t n = range.nSize != 0 ? range.nSize : dwSize;
  return std::vector<uint8_t>(p + range.nOffset, p + range.nOffset + n);
}

TEST_F(BattleRestartTest, ResumedBattleCapturedAgainGivesTheSameBytes) {
  RegisterSaveHooks();
  ASSERT_FALSE(HasFatalFailure());
  CInterimSave& save = GetGameData()->m_InterimSave;

  RunFrames(60);
  CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
  scheduler.Add(0, 7, +[](uint32_t) {}, 0);
  // An officer on the field, not a player's.
  CActData* pOfficer = nullptr;
  for (int32_t n = 0; n < 150 && pOfficer == nullptr; ++n) {
    CActData* pActor = m_pMgr->m_pActWorld->FindActorByNumber(n);
    if (pActor != nullptr && pActor->m_bActive != 0 && (pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) == 0 &&
        pActor->m_Life.m_fLife > 0.0f) {
      pOfficer = pActor;
    }
  }
  ASSERT_NE(pOfficer, nullptr);
  save.Capture();
  std::vector<std::vector<uint8_t>> captured;
  for (const S_RESTORED_RANGE& range : kRestoredRanges) captured.push_back(RestoredBytes(range));
  const std::vector<uint8_t> actors = RestoredBytes(S_RESTORED_RANGE{"actors", kInterimSaveActors, 0, 0});
  // The battle moves on (a task's countdown, a side event, an officer's life); the
  // resume puts the saved state back.
  RunFrames(60);
  for (int i = 0; i < 3; ++i) scheduler.Run();
  GetBattleWorld()->m_SideEvent[1].m_dwGauge = 4321;
  GetBattleWorld()->m_SideEvent[1].m_byKind = 3;
  pOfficer->m_Life.m_fLife *= 0.5f;
  // The actors' piece as a program that has not captured anything holds it.
  GetActSnapshot().Reset();
  GetGameModeState().SetFlagBits(kGameModeFlagResume | kGameModeFlagSetup);
  CMainRoutine routine;
  routine.StartBattle();
  // The actors' piece is read back whole; the officers take it as their bodies are
  // rebuilt, so the running ones keep their state.
  std::vector<uint8_t> piece(actors.size());
  ASSERT_TRUE(GetActSnapshot().WriteBytes(piece.data(), piece.size()));
  EXPECT_TRUE(piece == actors) << "actors";
  save.Capture();
  for (size_t i = 0; i < std::size(kRestoredRanges); ++i) {
    EXPECT_TRUE(RestoredBytes(kRestoredRanges[i]) == captured[i]) << kRestoredRanges[i].pszName;
  }
  routine.ReleaseFrameResources();
}

// What the save holds of an item on the field.
struct S_SAVED_ITEM {
  uint32_t dwKind;
  float fX, fBaseHeight, fZ;
  float fLifetime, fAge;
  bool operator==(const S_SAVED_ITEM&) const = default;
};
std::ostream& operator<<(std::ostream& os, const S_SAVED_ITEM& item) {
  return os << "{kind " << item.dwKind << " at " << item.fX << ", " << item.fBaseHeight << ", " << item.fZ
            << " lifetime " << item.fLifetime << " age " << item.fAge << "}";
}
std::vector<S_SAVED_ITEM> FieldItems(const CActWorld& world) {
  std::vector<S_SAVED_ITEM> items;
  for (const CActItem* p : world.m_ItemList) {
    items.push_back({p->m_dwItemKind, p->m_vPos[0], p->m_fBaseHeight, p->m_vPos[2], p->m_fLifetime, p->m_fAge});
  }
  return items;
}

TEST_F(BattleRestartTest, ABattleLeftAndResumedGivesThePlayersGaugesItsBorrowedHorseAndTheItemsBack) {
  RegisterSaveHooks();
  ASSERT_FALSE(HasFatalFailure());
  RunFrames(30);
  CActWorld& world = *m_pMgr->m_pActWorld;
  CActPlayer& player = world.m_aPlayer[0];
  ASSERT_NE(player.m_bActive, 0) << "the player's officer is on the field";
  // The player's character as the game flow hands it to a battle (the fixture's flow
  // holds none), its stats on the player's officer.
  struct S_KEEP_FLOW_CHARACTER {
    S_CHARA_RECORD saved = GetGameFlow()->m_aCharacter[0];
    ~S_KEEP_FLOW_CHARACTER() { GetGameFlow()->m_aCharacter[0] = saved; }
  } keepFlowCharacter;
  GetGameFlow()->m_aCharacter[0] = *GetGameData()->GetCharaRecord(static_cast<uint32_t>(tools::kSampleOfficerTypes[0]));
  ApplyPlayerParams(&player, 0, false, nullptr);

  // The gauges part-filled, a chain under way, some life lost.
  ASSERT_GT(player.m_fRavokGaugeMax, 100.0f);
  player.m_fRavokGauge = 0.375f * player.m_fRavokGaugeMax;
  SetChargeGauge(&player.m_Charge, 437.5f);
  player.m_Charge.m_nComboCount = 42;
  player.m_Life.m_fLife = player.m_Life.m_fLifePrev = 0.625f * player.m_Life.m_fLifeMax;
  // A horse the player rides that is not its own; its own stands riderless.
  const uint32_t dwOwnHorse = player.m_nHorseIndex;
  ASSERT_LT(dwOwnHorse, kWorldHorseCount) << "the player came on a horse of its own";
  ASSERT_EQ(player.m_pMount, &world.m_aHorse[dwOwnHorse]);
  player.m_pMount->Dismount(false);
  player.m_pMount->m_pRider = nullptr;
  player.m_pMount = nullptr;
  constexpr uint32_t kBorrowedRow = 5;
  CActHorse* pBorrowed = SpawnHorse(kBorrowedRow, 0.75f, player.m_vPos, kHorseNumberGeneric);
  ASSERT_NE(pBorrowed, nullptr);
  MountHorse(pBorrowed, &player);
  // Two items away from the player (it picks up what lies near it).
  ASSERT_EQ(world.m_ItemList.Count(), 0u);
  const float vItemA[4] = {player.m_vPos[0] + 400.0f, player.m_vPos[1], player.m_vPos[2] + 300.0f, 1.0f};
  const float vItemB[4] = {player.m_vPos[0] - 350.0f, player.m_vPos[1], player.m_vPos[2] + 500.0f, 1.0f};
  DropItemAt(vItemA, 3, 3600.0f, 50.0f);
  DropItemAt(vItemB, 18, 900.0f, 800.0f);
  ASSERT_EQ(world.m_ItemList.Count(), 2u);

  GetGameData()->m_InterimSave.Capture();
  const float fGauge = player.m_fRavokGauge;
  const float fCharge = player.m_Charge.m_fChargeGauge;
  const float fLife = player.m_Life.m_fLife;
  const float vHorse[3] = {pBorrowed->m_vPos[0], pBorrowed->m_vPos[1], pBorrowed->m_vPos[2]};
  const float fHorseYaw = pBorrowed->m_fYaw;
  const std::vector<S_SAVED_ITEM> items = FieldItems(world);

  ResumeSavedBattle();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(player.m_bActive, 0) << "no actor before the start";
  CMainRoutine routine;
  routine.StartBattle();

  EXPECT_EQ(FieldItems(world), items) << "the items on the field";

  const CActHorse* pHorse = nullptr;
  for (const CActHorse* p : world.m_HorseList) {
    if (p->m_nHorseRow == kBorrowedRow && p->m_nHorseNumber == kHorseNumberGeneric) pHorse = p;
  }
  ASSERT_NE(pHorse, nullptr) << "the borrowed horse";
  EXPECT_FLOAT_EQ(pHorse->m_vPos[0], vHorse[0]);
  EXPECT_NEAR(pHorse->m_vPos[1], vHorse[1], 1.0f);
  EXPECT_FLOAT_EQ(pHorse->m_vPos[2], vHorse[2]);
  EXPECT_FLOAT_EQ(pHorse->m_fYaw, fHorseYaw);

  ASSERT_NE(player.m_bActive, 0) << "the player's officer";
  EXPECT_EQ(world.m_anPlayerOfficer[0], GetPlayerInfo().m_Player[0].m_nOfficer);
  EXPECT_EQ(player.m_pMount, pHorse) << "rides the borrowed horse again";
  EXPECT_EQ(pHorse->m_pRider, &player);
  EXPECT_EQ(player.m_nHorseIndex, dwOwnHorse) << "its own horse stays its own";
  const CActHorse& own = world.m_aHorse[dwOwnHorse];
  EXPECT_NE(own.m_bActive, 0);
  EXPECT_EQ(own.m_pRider, nullptr) << "and riderless";
  EXPECT_FLOAT_EQ(player.m_fRavokGauge, fGauge);
  EXPECT_FLOAT_EQ(player.m_Charge.m_fChargeGauge, fCharge);
  EXPECT_EQ(player.m_Charge.m_nComboCount, 42);
  EXPECT_FLOAT_EQ(player.m_Life.m_fLife, fLife);

  // The resumed battle runs on.
  RunFrames(10);
  EXPECT_NE(player.m_bActive, 0);
  EXPECT_EQ(player.m_pMount, pHorse);
  routine.ReleaseFrameResources();
}

}  // namespace
