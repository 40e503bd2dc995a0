// The battle screen's set-up and tear-down on the sample battle over the mini stage:
// the objects made in order with the seams' calls, the movie mode and menus by battle
// kind, a set-up stopped by a refusal at each of its creators, and the tear-down
// freeing exactly what exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "app/core/background_job.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "app/core/game_heap.h"
#include "app/game_flow.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "ai/battle_world.h"
#include "ai/rules/battle_requests.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "battle/events/gimmick_pack.h"
#include "battle/tables/param_tables.h"
#include "game/battle/battle_load_job.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/stage/mini_stage_fixture.h"
#include "tests/support/doubles/battle_screen_seam_doubles.h"
#include "tests/support/job_hand_over.h"
#include "tests/support/sample_entries.h"
#include "tests/support/suite_folder.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/sample_data.h"
#include "ui/text/subtitle_layer.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view_set.h"

namespace {

// 8 MiB, handed to the load options in SetUp as the size of the battle's stage scene; TearDown
// puts the default options back.
constexpr uint32_t kSetupTestSceneBytes = 8u << 20;

using battle_screen_test::CEffectRecordingDouble;
using battle_screen_test::CMenusRecordingDouble;
using battle_screen_test::CSeamLog;
using battle_screen_test::CSoundRecordingDouble;

// Compares whole lines, so "sound: ResetMoviePlayer 1 1" is not satisfied by a logged "sound:
// ResetMoviePlayer 1 0".
bool HasLine(const CSeamLog& log, const std::string& line) {
  return std::find(log.m_Lines.begin(), log.m_Lines.end(), line) != log.m_Lines.end();
}

// The lines of the log that are among the wanted ones, in log order.
std::vector<std::string> LinesAmong(const CSeamLog& log, const std::vector<std::string>& wanted) {
  std::vector<std::string> out;
  for (const std::string& line : log.m_Lines) {
    // Repeats are kept: a call logged twice comes out twice, so comparing the result also catches
    // a double release.
    if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) out.push_back(line);
  }
  return out;
}

// Runs the real set-up, load and tear-down, with only the effect, sound and menu seams replaced by
// doubles that write to one log. The battle reads and changes process-wide state (mode, unit and
// horse tables, settings, scheduler), so SetUp saves what TearDown must put back, and the leak
// checks compare against two allocator baselines.
class BattleSetupScreenTest : public stage_test::MiniStageTest {
 protected:
  // The sample data with the mini stage's files for the battle's stage over its own,
  // written once for the suite; each test opens a copy of its own.
  static void SetUpTestSuite() {
    std::map<uint32_t, std::vector<uint8_t>> files;
    for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) files[entry.dwId] = entry.bytes;
    stage_test::S_MINI_STAGE_OPTIONS o;
    o.nStage = tools::kSampleBattleStage;
    // Must come after the sample entries: assigning by id lets the mini stage's file replace a
    // sample file of the same id, while ids found only in the sample stay.
    for (auto& [id, bytes] : MiniStageFiles(o)) files[id] = std::move(bytes);
    s_dirArchive = WriteSuiteArchive(files);
  }
  static void TearDownTestSuite() { test_support::RemoveSuiteFolder(&s_dirArchive); }

  void SetUp() override {
    MiniStageTest::SetUp();
    // A fatal assertion only returns from the function it stands in, so a failed base SetUp has to
    // be noticed here before its device and heap are used.
    if (HasFatalFailure()) return;
    RegisterBattleEffectServices(&m_Effects);
    RegisterBattleSoundServices(&m_Sound);
    RegisterBattleMenus(&m_Menus);
    CGameModeState& mode = GetGameModeState();
    // TearDown reads these back by index, so the order stage, scenario, difficulty, level has to
    // match there.
    m_aSavedMode = {mode.m_nStage, mode.m_nScenario, mode.m_nDifficulty, mode.m_nLevel};
    // Copied before the table loads further down, so that TearDown can return the tables to their
    // state before this test.
    for (uint32_t t = 0; t < kUnitTypeCount; ++t) m_aSavedTypes.push_back(*GetUnitTypeData(t));
    for (uint32_t r = 0; r < m_aSavedHorses.size(); ++r) m_aSavedHorses[r] = *GetHorseParam(r);
    m_nSavedSubtitlesOff = GetGameData()->m_Settings.m_iSubtitlesOff;

    stage_test::S_MINI_STAGE_OPTIONS o;
    o.nStage = tools::kSampleBattleStage;
    OpenMiniStageCopy(o, s_dirArchive);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadUnitTypeTable());
    LoadHorseParamTable();
    SetFlow(kFlowModeFreeMode, false);
    // The battle makes its own stage scene.
    CStageScene::Destroy();
    // The scene the base fixture made is gone, so its pointer is cleared rather than left
    // dangling.
    m_pStage = nullptr;
    // Made at start-up in the game.
    LoadCommon(CActResourceSet::Get());
    ASSERT_NE(CreateViewControlManager(), nullptr);
    // Starts from an empty record, so a failure mark or object left by an earlier test cannot
    // reach this one.
    GetBattleScreenObjects() = S_BATTLE_SCREEN_OBJECTS{};
    GetBattleLoadOptions().dwSceneBytes = kSetupTestSceneBytes;
    // Both baselines are taken last: the common resources and the view control manager made above
    // outlive a battle, and must count as already there and not as something the tear-down left
    // behind.
    m_dwHeapBaseline = GetGameHeap().GetFreeBytes();
    m_nEngineBaseline = stage_test::EngineAllocatorUsed();
  }

  void TearDown() override {
    // Comes first, while the doubles are still registered, so that a battle left standing by a
    // failed assertion is released through them. After a test that tore down its own battle this
    // is a repeated tear-down.
    TeardownBattle();
    GetBattleLoadOptions() = S_BATTLE_LOAD_OPTIONS{};
    DestroyViewControlManager();
    EndScene(CActResourceSet::Get());
    ReleaseCommon(CActResourceSet::Get());
    // The doubles are members of this fixture and die with it, so no registration may keep
    // pointing at them.
    RegisterBattleEffectServices(nullptr);
    RegisterBattleSoundServices(nullptr);
    RegisterBattleMenus(nullptr);
    GetGameData()->m_Settings.m_iSubtitlesOff = m_nSavedSubtitlesOff;
    CGameModeState& mode = GetGameModeState();
    mode.m_nStage = m_aSavedMode[0];
    mode.m_nScenario = m_aSavedMode[1];
    mode.m_nDifficulty = m_aSavedMode[2];
    mode.m_nLevel = m_aSavedMode[3];
    // Bounded by what was saved and not by kUnitTypeCount, so a SetUp that stopped before saving
    // writes nothing back here.
    for (uint32_t t = 0; t < m_aSavedTypes.size(); ++t) *GetUnitTypeData(t) = m_aSavedTypes[t];
    for (uint32_t r = 0; r < m_aSavedHorses.size(); ++r) *GetHorseParam(r) = m_aSavedHorses[r];
    // The scheduler is a singleton; it goes back to its built-in entries so the next test does not
    // inherit this battle's storage.
    CBattleTaskScheduler::GetInstance().SetStorage(CBattleTaskScheduler::GetInstance().GetBuiltInEntries(),
                                                   CBattleTaskScheduler::kBuiltInCount);
    MiniStageTest::TearDown();
  }

  // Fills the game flow the set-up takes its battle from, so it has to be called before
  // SetupBattleScreen. SetUp chooses a one-player free battle; a test wanting another kind calls
  // it again.
  void SetFlow(int32_t nMode, bool bTwoPlayers) {
    CGameFlow* pFlow = GetGameFlow();
    pFlow->m_iMode = nMode;
    pFlow->m_iStage = tools::kSampleBattleStage;
    pFlow->m_iScenario = tools::kSampleBattleScenario;
    pFlow->m_iDifficulty = 1;
    pFlow->m_aiCharacterId[0] = tools::kSampleOfficerTypes[0];
    // The second character is the only field that depends on bTwoPlayers, so this choice alone
    // separates a two-player flow from a one-player one of the same mode.
    pFlow->m_aiCharacterId[1] = bTwoPlayers ? tools::kSampleOfficerTypes[1] : 41;
  }

  // The set-up, then the background load served to its end as the loading screen does.
  bool SetupAndLoad(S_BATTLE_ARGS* pArgs) {
    // The result speaks for the set-up only. A load that fails afterwards still returns true and
    // shows in the objects record's bFailed, so callers that care must check both.
    const bool bMade = SetupBattleScreen(pArgs);
    if (bMade) test_support::ServeJobLikeLoadingScreen(m_pDevice);
    return bMade;
  }

  // The expected free heap is a parameter because the heap refusal test fills the heap before its
  // set-up; the engine allocator is always held to the baseline from SetUp.
  void ExpectNothingLeft(const char* pszContext, uint32_t dwHeapFree) {
    SCOPED_TRACE(pszContext);
    EXPECT_EQ(GetBattleWorld(), nullptr);
    EXPECT_EQ(GetEventManager(), nullptr);
    EXPECT_EQ(GetBattleState(), nullptr);
    EXPECT_EQ(GetBattleRequestBlock(), nullptr);
    EXPECT_EQ(GetBattleViewSet(), nullptr);
    EXPECT_FALSE(CBattleTaskScheduler::GetInstance().OwnsEntries());
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwHeapFree);
    EXPECT_EQ(stage_test::EngineAllocatorUsed(), m_nEngineBaseline);
  }

  static inline std::filesystem::path s_dirArchive;
  // Declared before the doubles, which keep its address: members are built in this order and
  // destroyed in reverse, so the log outlives them.
  CSeamLog m_Log;
  CEffectRecordingDouble m_Effects{&m_Log};
  CSoundRecordingDouble m_Sound{&m_Log};
  CMenusRecordingDouble m_Menus{&m_Log};
  CBattleAiDouble m_Ai;
  uint32_t m_dwHeapBaseline = 0;
  size_t m_nEngineBaseline = 0;

 private:
  std::array<int32_t, 4> m_aSavedMode{};
  std::vector<S_UNIT_TYPE> m_aSavedTypes;
  std::array<S_HORSE_PARAM, 13> m_aSavedHorses{};
  int32_t m_nSavedSubtitlesOff = 0;
};

TEST_F(BattleSetupScreenTest, SetupMakesTheBattlesObjectsAndTeardownFreesThemAll) {
  S_BATTLE_ARGS args;
  ASSERT_TRUE(SetupAndLoad(&args));
  EXPECT_FALSE(GetBattleScreenObjects().bFailed);
  const CGameModeState& mode = GetGameModeState();
  EXPECT_TRUE(mode.TestFlags(kGameModeFlagFreeMode));
  EXPECT_EQ(mode.m_nScenario, tools::kSampleBattleScenario);
  ASSERT_NE(GetBattleWorld(), nullptr);
  ASSERT_NE(GetEventManager(), nullptr);
  ASSERT_NE(GetBattleState(), nullptr);
  EXPECT_GT(GetBattleState()->m_dwScenarioFileSize, 0u) << "the scenario is loaded";
  ASSERT_NE(GetBattleRequestBlock(), nullptr);
  EXPECT_EQ(GetBattleRequestBlock()->m_Request[0].m_byKind, kBattleRequestFree);
  EXPECT_NE(GetBattleViewSet(), nullptr);
  const CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
  EXPECT_EQ(scheduler.GetCapacity(), 256u);
  EXPECT_EQ(GetGimmickPack().GetPending(), 0u);
  // The set-up's calls, then the load's.
  const std::vector<std::string> setup = {"sound: ResetMoviePlayer 1 1", "menus: CreateLoadingScreen",
                                          "menus: CreatePauseMenu", "sound: CreateBattleSoundManager",
                                          "effect: StartBattleEffects"};
  // Compares the whole log, so an extra, missing or reordered seam call fails, not just an absent
  // one.
  EXPECT_EQ(m_Log.m_Lines, setup);

  // Geometry the battle's last draw left bound: the tear-down lets the device go of it.
  zeb2::CDX9VertexStream* pStream = m_pDevice->CreateVertexStream(96, 0, nullptr);
  zeb2::CDX9IndexStream* pIndices = m_pDevice->CreateIndexStream(48, 1, 0, nullptr);
  ASSERT_TRUE(pStream != nullptr && pIndices != nullptr);
  // Stream 7 and not 0, so that a tear-down unbinding only the first stream would leave a
  // reference and the release count below would not reach 0.
  m_pDevice->SetStreamSource(7, pStream, 16, 0);
  m_pDevice->SetIndexStream(pIndices);

  m_Log.m_Lines.clear();
  TeardownBattle();
  // Drops the test's own reference. The count comes to 0 only if the device no longer holds one
  // through its binding.
  EXPECT_EQ(zeb2::CDX9System::ReleaseResource(pStream), 0) << "the stream's binding let go";
  EXPECT_EQ(zeb2::CDX9System::ReleaseResource(pIndices), 0) << "the index binding let go";
  const std::vector<std::string> teardown = {"effect: EndBattleEffects", "sound: DestroyBattleSoundManager",
                                             "menus: ReleasePauseMenu",  "menus: DestroyLoadingScreen",
                                             "sound: CloseMovie"};
  EXPECT_EQ(m_Log.m_Lines, teardown);
  ExpectNothingLeft("after the tear-down", m_dwHeapBaseline);

  m_Log.m_Lines.clear();
  TeardownBattle();
  // Only the two menu releases and the movie's close are looked at; other seam calls a repeated
  // tear-down makes are not judged here.
  EXPECT_EQ(LinesAmong(m_Log, {"menus: ReleasePauseMenu", "menus: DestroyLoadingScreen", "sound: CloseMovie"}),
            std::vector<std::string>{})
      << "a second tear-down frees nothing twice";
  ExpectNothingLeft("after a second tear-down", m_dwHeapBaseline);
}

TEST_F(BattleSetupScreenTest, MovieModeSubtitlesAndMenusByBattleKind) {
  struct S_CASE {
    const char* pszName;
    int32_t nFlowMode;
    bool bTwoPlayers;
    bool bDemo;
    int32_t nSubtitlesOff;
    const char* pszMovie;
    const char* pszMenu;
    const char* pszMenuRelease;
  };
  // The first movie number is 1 for one player, 2 for two and 0 for a demo, even though the demo's
  // flow has one player. The second is the setting inverted: m_iSubtitlesOff 1 gives 0. The
  // challenge alone swaps the pause menu for the timed battle menu, and its release has to match.
  const S_CASE aCases[] = {
      {"free, one player", kFlowModeFreeMode, false, false, 0, "sound: ResetMoviePlayer 1 1", "menus: CreatePauseMenu",
       "menus: ReleasePauseMenu"},
      {"subtitles off", kFlowModeFreeMode, false, false, 1, "sound: ResetMoviePlayer 1 0", "menus: CreatePauseMenu",
       "menus: ReleasePauseMenu"},
      {"two players", kFlowModeCampaign, true, false, 0, "sound: ResetMoviePlayer 2 1", "menus: CreatePauseMenu",
       "menus: ReleasePauseMenu"},
      {"demo", kFlowModeFreeMode, false, true, 0, "sound: ResetMoviePlayer 0 1", "menus: CreatePauseMenu",
       "menus: ReleasePauseMenu"},
      {"challenge", kFlowModeChallenge, false, false, 0, "sound: ResetMoviePlayer 1 1",
       "menus: CreateTimedBattleMenu", "menus: DestroyTimedBattleMenu"},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    m_Log.m_Lines.clear();
    SetFlow(c.nFlowMode, c.bTwoPlayers);
    GetGameData()->m_Settings.m_iSubtitlesOff = c.nSubtitlesOff;
    // Made anew for each case, so the demo mark does not carry over into the challenge.
    S_BATTLE_ARGS args;
    args.demo = c.bDemo;
    ASSERT_TRUE(SetupAndLoad(&args));
    EXPECT_TRUE(HasLine(m_Log, c.pszMovie));
    EXPECT_TRUE(HasLine(m_Log, c.pszMenu));
    TeardownBattle();
    EXPECT_TRUE(HasLine(m_Log, c.pszMenuRelease));
    ExpectNothingLeft("after the tear-down", m_dwHeapBaseline);
  }
}

TEST_F(BattleSetupScreenTest, RefusedMenuStopsTheSetupAndOnlyWhatWasMadeIsFreed) {
  // Makes the menu double refuse its creations; the loading screen is the first one the set-up
  // asks for.
  m_Menus.m_bCreateSucceeds = false;
  S_BATTLE_ARGS args;
  EXPECT_FALSE(SetupBattleScreen(&args));
  EXPECT_TRUE(GetBattleScreenObjects().bFailed);
  EXPECT_FALSE(HasLine(m_Log, "menus: CreatePauseMenu")) << "the set-up stops at the loading screen";
  // The view set is made before the menus, so the stopped set-up leaves real objects for the
  // tear-down to free.
  EXPECT_NE(GetBattleViewSet(), nullptr);
  m_Log.m_Lines.clear();
  TeardownBattle();
  EXPECT_FALSE(HasLine(m_Log, "menus: DestroyLoadingScreen"));
  EXPECT_FALSE(HasLine(m_Log, "menus: ReleasePauseMenu"));
  // The movie player was reset before the refusal, so it is still closed, while the menus that
  // never came to exist get no release call.
  EXPECT_TRUE(HasLine(m_Log, "sound: CloseMovie"));
  ExpectNothingLeft("after the tear-down", m_dwHeapBaseline);
}

// The set-up and load given a contiguous room of the game heap that grows from nothing
// to what a whole battle takes: each set-up meets the heap's refusal at a later
// creator, then the load does, until the battle is made. Every stopped set-up or load
// is failed and leaves, after the tear-down, the heap as it found it.
TEST_F(BattleSetupScreenTest, HeapRefusalAtEachCreatorStopsTheSetupAndTheTeardownFreesWhatExists) {
  S_BATTLE_ARGS args;
  ASSERT_TRUE(SetupAndLoad(&args));
  ASSERT_FALSE(GetBattleScreenObjects().bFailed);
  // Measured with the load finished and the battle standing: what the heap lost since the baseline
  // is the whole battle's share.
  const size_t nWhole = m_dwHeapBaseline - GetGameHeap().GetFreeBytes();
  TeardownBattle();
  ASSERT_EQ(GetGameHeap().GetFreeBytes(), m_dwHeapBaseline);

  // Rooms across the set-up's own objects in small steps, then across the load.
  const size_t nSetup = sizeof(CBattleWorld) + sizeof(CEventManager) + sizeof(CBattleState) +
                        sizeof(CSubtitleLayer) + sizeof(CBattleRequestBlock) + sizeof(CBattleViewSet);
  // nWhole is only what stands at the end of the load; the extra 4 MiB leaves slack for memory the
  // load may hold in passing.
  const size_t nRegion = nWhole + (4u << 20);
  std::vector<size_t> rooms;
  // 49 rooms in steps of 1/32 of nSetup: i = 0 gives none, i = 32 gives nSetup and i = 48 one and
  // a half times it. The overshoot matters because the sum of sizes leaves out any overhead of the
  // heap's blocks.
  for (size_t i = 0; i <= 48; ++i) rooms.push_back(nSetup * 3 / 2 * i / 48);
  // 16 wider steps, the last of which, i = 16, is exactly nRegion. The final room must be the full
  // one, since bLoaded is checked after the loop.
  for (size_t i = 1; i <= 16; ++i) rooms.push_back(nSetup + (nRegion - nSetup) * i / 16);

  std::set<int> setupStops;
  int nLoadStops = 0;
  bool bLoaded = false;
  for (size_t nRoom : rooms) {
    SCOPED_TRACE(nRoom);
    // One region of the heap kept, the rest taken; then all of the region but the room.
    void* pRegion = GameHeapAlloc(16, nRegion);
    ASSERT_NE(pRegion, nullptr);
    std::vector<void*> hogs;
    for (;;) {
      void* p = nullptr;
      // Halves the request until one fits: with 1000 bytes free it tries 1000, 500, 250 and 125,
      // then gives up below 64. The outer loop repeats this until nothing fits, leaving only
      // crumbs outside the region.
      for (size_t n = GetGameHeap().GetFreeBytes(); p == nullptr && n >= 64; n /= 2) p = GameHeapAlloc(16, n);
      if (p == nullptr) break;
      hogs.push_back(p);
    }
    GetGameHeap().Free(pRegion);
    if (nRoom < nRegion) {
      // Fills the region except for nRoom bytes. A room of nRegion needs no plug, and a plug the
      // heap refuses is simply not recorded.
      if (void* pPlug = GameHeapAlloc(16, nRegion - nRoom)) hogs.push_back(pPlug);
    }
    // Read with the hogs in place, so this and not m_dwHeapBaseline is what the tear-down must
    // bring back.
    const uint32_t dwFree = GetGameHeap().GetFreeBytes();

    const bool bMade = SetupAndLoad(&args);
    bLoaded = bMade && !GetBattleScreenObjects().bFailed;
    if (!bMade) {
      EXPECT_TRUE(GetBattleScreenObjects().bFailed);
      // Counts how many of the six objects exist before the tear-down removes them: a stop with
      // only the world and the event manager made gives 2. Different counts mean stops at
      // different creators.
      setupStops.insert((GetBattleWorld() != nullptr) + (GetEventManager() != nullptr) +
                        (GetBattleState() != nullptr) + (GetSubtitleLayer() != nullptr) +
                        (GetBattleRequestBlock() != nullptr) + (GetBattleViewSet() != nullptr));
    } else if (!bLoaded) {
      ++nLoadStops;
    }
    TeardownBattle();
    ExpectNothingLeft(bLoaded ? "made" : "stopped", dwFree);
    // Checked separately because ExpectNothingLeft does not look at the subtitle layer.
    EXPECT_EQ(GetSubtitleLayer(), nullptr);
    for (void* p : hogs) GetGameHeap().Free(p);
    ASSERT_EQ(GetGameHeap().GetFreeBytes(), m_dwHeapBaseline);
    // Ends at the first bad room, so the totals below then cover only the rooms tried so far.
    if (HasFailure()) break;
  }
  // Asks for three different counts and not one per creator, since a small object can fall between
  // two room sizes.
  EXPECT_GE(setupStops.size(), 3u) << "the set-up's refusals met several creators";
  EXPECT_GE(nLoadStops, 1) << "and the load's";
  EXPECT_TRUE(bLoaded) << "the whole room makes the battle";
}

TEST_F(BattleSetupScreenTest, StartRequestsThePendingMusicOnce) {
  S_BATTLE_ARGS args;
  ASSERT_TRUE(SetupAndLoad(&args));
  GetBattleState()->m_Mission.m_nMusicRequest = 7;
  CMainRoutine routine;
  routine.StartBattle();
  // The start puts 40 in place of the 7, so the same request is not found pending again.
  EXPECT_EQ(GetBattleState()->m_Mission.m_nMusicRequest, 40);
  int nRequests = 0;
  // A match at position 0 means the line starts with the text. The space after 7 keeps a number
  // such as 70 out, and the remaining arguments are left open.
  for (const std::string& line : m_Log.m_Lines) nRequests += line.rfind("sound: RequestBattleMusic 7 ", 0) == 0;
  EXPECT_EQ(nRequests, 1);
  EXPECT_TRUE(routine.m_bBattleStarted);
  // The start leaves the routine holding frame resources; they are released here, while the
  // recording doubles are still registered.
  routine.ReleaseFrameResources();
}

}  // namespace
