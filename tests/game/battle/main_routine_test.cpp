// The battle screen's routine alone: its phase machine, handlers, frame loop, results
// and device-reset recovery, with the set-up, load, battle frame and drawing replaced
// by logging steps and the effect, sound and menu seams by recording doubles.
#include "tests/game/battle/main_routine_fixture.h"

#include "app/game_data_notice.h"
#include "platform/message_box.h"

namespace main_routine_test {
namespace {

// --- phase requests -------------------------------------------------------------------

struct SCommitCase {
  const char* pszName;
  // Flags held when the commit begins. The same value is expected in m_dwPrevFlags afterwards.
  uint32_t dwFlags;
  // Posted as requests, not written to the flags, so they count only once the commit merges them.
  uint32_t dwSet;
  uint32_t dwClear;
  // The whole flag word after the commit, so a pause that should be dropped shows up as a missing
  // bit 5 or 6.
  uint32_t dwExpectedFlags;
  // As the cases name them: 0 battle, 1 briefing, 2 pause, 3 loading, 4 movie, 5 restart.
  int32_t nExpectedPhase;
};

// Bit(5) is 0x20. The shift is defined for n below 32.
constexpr uint32_t Bit(uint32_t n) { return 1u << n; }

// Three rules are pinned here. Sets are merged before clears, a pause is dropped from the merged
// flags when a blocking state is also there, and the phase comes from what remains. Where several
// flags stay set, briefing beats loading, loading beats pause, and both pause and movie beat
// restart.
TEST_F(MainRoutineTest, CommitDropsAPauseDuringTheListedStatesAndPicksTheWantedPhaseByPriority) {
  // Two rows show the order of steps. "Set and cleared in one frame" starts at 0x100, sets 0x80
  // and clears 0x180, giving 0; clearing first would leave 0x80 and a briefing. "A held pause
  // dropped" starts at 0x20 and sets 0x08, giving 0x08, so the filter also reaches a pause that
  // was accepted in an earlier frame.
  const SCommitCase aCases[] = {
      {"pause alone", 0, Bit(5), 0, Bit(5), 2},
      {"player 2 pause", 0, Bit(6), 0, Bit(6), 2},
      {"pause in a demo", Bit(1), Bit(5), 0, Bit(1), 0},
      {"pause while halted", Bit(2), Bit(6), 0, Bit(2), 0},
      {"pause after the battle's end", Bit(3), Bit(5) | Bit(6), 0, Bit(3), 0},
      {"pause during a movie", Bit(9), Bit(5), 0, Bit(9), 4},
      {"pause with a movie wanted", Bit(10), Bit(5), 0, Bit(10), 0},
      {"pause as a movie ends", Bit(11), Bit(5), 0, Bit(11), 0},
      {"pause in a time stop", Bit(20), Bit(5), 0, Bit(20), 0},
      {"pause in the fly-through", Bit(21), Bit(6), 0, Bit(21), 0},
      {"pause in the opening camera", Bit(22), Bit(5), 0, Bit(22), 0},
      {"a held pause dropped when the battle ends", Bit(5), Bit(3), 0, Bit(3), 0},
      {"pause in challenge mode", Bit(14), Bit(5), 0, Bit(14) | Bit(5), 2},
      {"briefing over loading", Bit(8), Bit(7), 0, Bit(7) | Bit(8), 1},
      {"loading over pause", Bit(5), Bit(8), 0, Bit(5) | Bit(8), 3},
      {"pause over restart", Bit(19), Bit(6), 0, Bit(19) | Bit(6), 2},
      {"movie over restart", Bit(19), Bit(9), 0, Bit(19) | Bit(9), 4},
      {"restart", 0, Bit(19), 0, Bit(19), 5},
      {"battle", Bit(17), 0, 0, Bit(17), 0},
      {"set and cleared in one frame ends clear", Bit(8), Bit(7), Bit(7) | Bit(8), 0, 0},
      {"briefing to loading", Bit(7), Bit(8), Bit(7), Bit(8), 3},
  };
  // One routine can serve all rows because each row checks just the returned phase and the shared
  // mode state, which is reset per row; SwitchPhase is not called here.
  CMainRoutine routine;
  CGameModeState& mode = GetGameModeState();
  for (const SCommitCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    ResetGameModeState();
    mode.m_dwFlags = c.dwFlags;
    mode.PostSetRequest(c.dwSet);
    mode.PostClearRequest(c.dwClear);
    EXPECT_EQ(routine.CommitPhaseRequests(), c.nExpectedPhase);
    EXPECT_EQ(mode.GetFlags(), c.dwExpectedFlags);
    // The previous flags are the word from before the merge, also in rows where the requested
    // pause was dropped.
    EXPECT_EQ(mode.m_dwPrevFlags, c.dwFlags);
    // Both request words must end empty even when a request was refused, otherwise the dropped
    // pause would come back at the next commit.
    EXPECT_EQ(mode.GetSetRequests(), 0u);
    EXPECT_EQ(mode.GetClearRequests(), 0u);
  }
}

// --- transitions ----------------------------------------------------------------------

struct STransitionCase {
  const char* pszName;
  int32_t nFrom;
  int32_t nTo;
  bool bChallenge;
  // The mode reported by the menu double. It matters when a pause closes: the briefing-resume mode
  // stops the music, the in-battle mode keeps it, and in a challenge the music is kept even with a
  // briefing mode.
  int32_t nPauseMenuMode;
  // The exact log in order, so a handler that does the right steps in the wrong sequence fails as
  // well.
  Lines expected;
};

// A pair with a handler must log its steps, and a pair without one must log nothing, but both must
// leave m_nPhase at the target. The movie rows mirror each other: frame resources are released
// before the movie opens and acquired again after it closes.
TEST_F(MainRoutineTest, EachTransitionRunsItsHandlerAndEveryPairEndsInTheWantedPhase) {
  const STransitionCase aCases[] = {
      {"pause opened",
       0,
       2,
       false,
       kPauseMenuInBattle,
       {"sound: SetBattleVolumeFactor 0.5 200", "sound: MuteGameSounds 1", "sound: StopVoices",
        "menus: OpenPauseMenu 1"}},
      {"timed menu opened",
       0,
       2,
       true,
       kPauseMenuInBattle,
       {"sound: SetBattleVolumeFactor 0.5 200", "sound: MuteGameSounds 1", "sound: StopVoices",
        "menus: OpenTimedBattleMenu"}},
      {"pause closed",
       2,
       0,
       false,
       kPauseMenuInBattle,
       {"sound: SetBattleVolumeFactor 1 200", "sound: MuteGameSounds 0", "fade: StartFade 0 0"}},
      {"pause closed in a briefing mode stops the music",
       2,
       0,
       false,
       kPauseMenuBriefingResume,
       {"sound: StopBattleMusic 0", "host: ServiceSoundDevice", "sound: SetBattleVolumeFactor 1 200",
        "sound: MuteGameSounds 0", "fade: StartFade 0 0"}},
      {"timed menu closed keeps the music",
       2,
       0,
       true,
       kPauseMenuBriefing,
       {"sound: SetBattleVolumeFactor 1 200", "sound: MuteGameSounds 0", "fade: StartFade 0 0"}},
      {"briefing closed",
       1,
       3,
       false,
       kPauseMenuBriefing,
       {"sound: StopBattleMusic 0", "host: ServiceSoundDevice", "menus: BeginLoadingScreen"}},
      {"loading done", 3, 0, false, kPauseMenuBriefing, {"step: StartBattle"}},
      {"movie starts",
       0,
       4,
       false,
       kPauseMenuInBattle,
       {"sound: SaveAndStopMusic", "sound: SetBattleVolumeFactor 0.5 200", "sound: MuteGameSounds 1",
        "sound: StopVoices", "step: ReleaseFrameResources", "sound: OpenMovie 193"}},
      {"movie ended",
       4,
       0,
       false,
       kPauseMenuInBattle,
       {"sound: CloseMovie", "step: AcquireFrameResources", "step: ApplyStageVariantStart",
        "fade: StartFade 0 0.25", "sound: SetBattleVolumeFactor 1 200", "sound: MuteGameSounds 0",
        "sound: RestartSavedMusic"}},
      {"restart", 2, 5, true, kPauseMenuInBattle, {"step: RestartBattle"}},
      {"restart done",
       5,
       0,
       true,
       kPauseMenuInBattle,
       {"fade: StartFade 0 0.25", "sound: SetBattleVolumeFactor 1 200", "sound: MuteGameSounds 0"}},
      {"no handler: battle to restart", 0, 5, false, kPauseMenuInBattle, {}},
      {"no handler: loading to briefing", 3, 1, false, kPauseMenuInBattle, {}},
      {"no handler: pause to movie", 2, 4, false, kPauseMenuInBattle, {}},
  };
  for (const STransitionCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    ResetGameModeState();
    // The challenge flag alone decides which menu a pause opens: the timed battle menu when set,
    // the ordinary pause menu otherwise.
    if (c.bChallenge) GetGameModeState().m_dwFlags = kGameModeFlagChallenge;
    m_Menus.m_nPauseMode = c.nPauseMenuMode;
    // Raised for each row so that the loading-to-battle row can show the switch lowering it.
    SetLinkDataLoadingFlag(1);
    CMainRoutine routine;
    // The starting phase is written directly, so no handler for entering it runs and the log holds
    // just the switch under test.
    routine.m_nPhase = c.nFrom;
    // Taking the log also empties it, which discards anything logged while the row was prepared.
    TakeLog();
    routine.SwitchPhase(c.nTo);
    EXPECT_EQ(TakeLog(), c.expected);
    EXPECT_EQ(routine.m_nPhase, c.nTo);
    if (c.nFrom == kBattlePhaseLoading && c.nTo == kBattlePhasePlay) {
      EXPECT_EQ(GetLinkDataLoadingFlag(), 0) << "the archive's loading flag";
    }
    // Switching to the current phase must be harmless; running a handler twice would, for example,
    // start the battle or open the movie a second time.
    routine.SwitchPhase(c.nTo);
    EXPECT_TRUE(TakeLog().empty()) << "the same phase again runs nothing";
  }
}

TEST_F(MainRoutineTest, AMovieEndsAtOnceWithoutAMoviePlayerAndTheBattleComesBackAfterThreeSleeps) {
  // With no sound services registered the handlers must skip every sound call, which is why the
  // logs below hold steps and fades but no sound lines.
  RegisterBattleSoundServices(nullptr);
  CMainRoutine routine;
  GetGameModeState().PostSetRequest(kGameModeFlagMovie);
  EXPECT_EQ(routine.CommitPhaseRequests(), kBattlePhaseMovie);
  routine.SwitchPhase(kBattlePhaseMovie);
  // The frame resources are released even though no movie can open, so the way back still has to
  // acquire them.
  EXPECT_EQ(TakeLog(), (Lines{"step: ReleaseFrameResources"}));

  int64_t nStart = 0;
  plat::QueryPerformanceCounter(&nStart);
  // The movie phase's update sees no movie: 9 cleared, 11 set, back to the battle.
  EXPECT_EQ(Frame(routine), kBattlePhasePlay);
  int64_t nEnd = 0;
  plat::QueryPerformanceCounter(&nEnd);
  // The movie flag is gone and the ended flag stands alone. It stays set after this frame, and the
  // commit table shows that a pause requested alongside it is dropped.
  EXPECT_EQ(GetGameModeState().GetFlags(), kGameModeFlagMovieEnded);
  EXPECT_EQ(TakeLog(), (Lines{"step: AcquireFrameResources", "step: ApplyStageVariantStart", "fade: StartFade 0 0.25"}));
  // Dividing the frequency by 1000 gives ticks per millisecond; a 10 MHz counter gives 10,000, so
  // the bound is 3,000,000 ticks. It is only a lower bound because a sleep may last longer than
  // asked.
  EXPECT_GE(nEnd - nStart, 3 * 100 * (plat::kCounterFrequency / 1000)) << "three sleeps of 100 ms";
}

TEST_F(MainRoutineTest, AMovieRunsUntilThePlayerStopsIt) {
  CMainRoutine routine;
  // Phase and flag are set by hand and must agree: with the flag missing, the next commit would
  // pick the battle phase and end the movie at once.
  routine.m_nPhase = kBattlePhaseMovie;
  GetGameModeState().m_dwFlags = kGameModeFlagMovie;
  m_Sound.m_bMovieRunning = true;
  EXPECT_EQ(Frame(routine), kBattlePhaseMovie);
  EXPECT_EQ(Frame(routine), kBattlePhaseMovie);
  m_Sound.m_bMovieRunning = false;
  EXPECT_EQ(Frame(routine), kBattlePhasePlay);
  const Lines log = TakeLog();
  // Must stop the test here on a short log, since begin() + 4 below would otherwise run past the
  // end.
  ASSERT_GE(log.size(), 4u);
  // Three frames give three UpdateMovie lines: the movie is updated before it is asked whether it
  // still runs, so the ending frame updates it once more and then closes it.
  EXPECT_EQ(Lines(log.begin(), log.begin() + 4),
            (Lines{"sound: UpdateMovie", "sound: UpdateMovie", "sound: UpdateMovie", "sound: CloseMovie"}));
}

// --- the grounds' camera cells and device-reset recovery -------------------------------

TEST_F(MainRoutineTest, DeviceResetRecoveryRebuildsPostEffectsAndHubResetsGroundsThenRestoresTheCapture) {
  // A stage scene with its two near grounds, each with a camera cell from the last frame.
  struct FreeDeleterLocal {
    // The block comes from std::aligned_alloc, so it has to go back through std::free and not
    // through delete.
    void operator()(void* p) const { std::free(p); }
  };
  // The size is rounded up to a multiple of the 16-byte alignment, as aligned_alloc may require:
  // 100 bytes would become 115 & ~15 = 112. The pointer owns raw memory only and does not run the
  // scene's destructor.
  std::unique_ptr<void, FreeDeleterLocal> pSceneBlock(std::aligned_alloc(16, (sizeof(CStageScene) + 15) & ~size_t{15}));
  // Placement construction in the aligned block. It has to be matched by the explicit destructor
  // call at the end of the test.
  CStageScene* pScene = ::new (pSceneBlock.get()) CStageScene();
  Terrain::Landscape aGrounds[2];
  for (int v = 0; v < 2; ++v) {
    // The cells differ per ground and none is -1, so a ground that recovery skipped would be
    // noticed.
    aGrounds[v].m_nCamCellX = 10 + v;
    aGrounds[v].m_nCamCellZ = 20 + v;
    pScene->m_apNearGround[v] = &aGrounds[v];
  }
  // The battle screen objects are shared, and both the recovery and the movie's end reach the
  // grounds through this pointer. It points at an object local to this test and must be cleared
  // before that object goes.
  GetBattleScreenObjects().pStageScene = pScene;

  CMainRoutine routine;
  // In mode 1 the engine post effects are held, so they are released and created again with the
  // same mode before the hub rebuilds. The captured frame is restored last.
  m_Effects.m_nViewMode = 1;
  routine.RecoverFromDeviceReset();
  EXPECT_EQ(TakeLog(), (Lines{"effect: ReleaseEnginePostEffects", "effect: CreateEnginePostEffects 1",
                              "effect: RebuildEffectDeviceResources", "step: RestoreCapturedFrame"}));
  for (const Terrain::Landscape& ground : aGrounds) {
    EXPECT_EQ(ground.m_nCamCellX, -1);
    EXPECT_EQ(ground.m_nCamCellZ, -1);
  }

  // No engine post effects held (mode 2): only the hub and the capture.
  m_Effects.m_nViewMode = 2;
  routine.RecoverFromDeviceReset();
  EXPECT_EQ(TakeLog(), (Lines{"effect: RebuildEffectDeviceResources", "step: RestoreCapturedFrame"}));

  // The grounds forget their cells after a movie as well.
  aGrounds[1].m_nCamCellX = 5;
  routine.m_nPhase = kBattlePhaseMovie;
  routine.SwitchPhase(kBattlePhasePlay);
  EXPECT_EQ(aGrounds[1].m_nCamCellX, -1);

  // Order matters: first the shared pointer is dropped, then the links to the grounds, which live
  // on the stack, and only then is the scene destroyed. The memory itself is freed when
  // pSceneBlock leaves scope.
  GetBattleScreenObjects().pStageScene = nullptr;
  pScene->m_apNearGround[0] = pScene->m_apNearGround[1] = nullptr;
  pScene->~CStageScene();
}

// --- Init ----------------------------------------------------------------------------

TEST_F(MainRoutineTest, InitShowsTheBriefingForStoryAndFreeBattlesAndTheLoadingScreenOtherwise) {
  struct SInitCase {
    const char* pszName;
    uint32_t dwFlags;
    // Goes into the arguments, alongside the resume flag in dwFlags. The resumed row differs from
    // the plain story in one log line, the mode given to OpenPauseMenu: 2 instead of 0.
    bool bResume;
    int32_t nPhase;
    uint32_t dwFlagBit;
    Lines expected;
  };
  const SInitCase aCases[] = {
      {"story",
       kGameModeFlagCampaign,
       false,
       kBattlePhaseBriefing,
       kGameModeFlagBriefing,
       {"step: SetupBattleScreen", "menus: OpenPauseMenu 0", "fade: StartFade 0 0.25", "sound: StopBattleMusic 0",
        "sound: RequestMusicTrack 29 0.563 1"}},
      {"story resumed",
       kGameModeFlagCampaign | kGameModeFlagResume,
       true,
       kBattlePhaseBriefing,
       kGameModeFlagBriefing,
       {"step: SetupBattleScreen", "menus: OpenPauseMenu 2", "fade: StartFade 0 0.25", "sound: StopBattleMusic 0",
        "sound: RequestMusicTrack 29 0.563 1"}},
      {"free",
       kGameModeFlagFreeMode,
       false,
       kBattlePhaseBriefing,
       kGameModeFlagBriefing,
       {"step: SetupBattleScreen", "menus: OpenPauseMenu 0", "fade: StartFade 0 0.25", "sound: StopBattleMusic 0",
        "sound: RequestMusicTrack 29 0.563 1"}},
      {"challenge",
       kGameModeFlagChallenge,
       false,
       kBattlePhaseLoading,
       kGameModeFlagLoading,
       {"step: SetupBattleScreen", "menus: BeginLoadingScreen"}},
      {"demo", kGameModeFlagDemo, false, kBattlePhaseLoading, kGameModeFlagLoading,
       {"step: SetupBattleScreen", "menus: BeginLoadingScreen"}},
  };
  // Music is playing in all rows, yet only the briefing rows are expected to stop it and request
  // another track.
  m_Sound.m_bMusicPlaying = true;
  for (const SInitCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    ResetGameModeState();
    GetGameModeState().m_dwFlags = c.dwFlags;
    // Cleared per row, so that a bit left by an earlier briefing row cannot pass for one set by
    // this row.
    GetGameData()->m_Settings.m_abyMusicUnlock[4] = 0;
    S_BATTLE_ARGS args;
    args.resume = c.bResume;
    // The outputs start with wrong values on purpose: Init has to clear them, or a result from an
    // earlier battle would reach the caller.
    args.won = args.changeCharacter = args.dropSecondPlayer = true;
    args.score = 77;
    CMainRoutine routine;
    routine.m_bBattleStarted = routine.m_bCaptureFrame = true;
    routine.Init(&args);
    EXPECT_EQ(TakeLog(), c.expected);
    // The routine keeps the caller's pointer, not a copy, so the arguments must outlive the
    // routine. Release writes its results through it.
    EXPECT_EQ(routine.m_pArgs, &args);
    EXPECT_EQ(routine.m_iResult, kRoutineResultRunning);
    EXPECT_EQ(routine.m_nPhase, c.nPhase);
    EXPECT_EQ(GetGameModeState().GetFlags(), c.dwFlags | c.dwFlagBit) << "set directly, not requested";
    EXPECT_EQ(routine.m_nDemoState, 4);
    EXPECT_FALSE(routine.m_bBattleStarted);
    EXPECT_FALSE(routine.m_bCaptureFrame);
    EXPECT_FALSE(args.won || args.changeCharacter || args.dropSecondPlayer);
    // -1 means no score. Release leaves it in place unless a challenge course was completed.
    EXPECT_EQ(args.score, -1);
    // Track 29 sits in row 35 of the music table: byte 4, bit 3.
    const bool bBriefing = c.nPhase == kBattlePhaseBriefing;
    // Row 35 is 4 * 8 + 3, hence byte 4 and the mask 1 << 3 = 0x08. The challenge and demo rows
    // must leave the bit clear.
    EXPECT_EQ((GetGameData()->m_Settings.m_abyMusicUnlock[4] & 0x08) != 0, bBriefing) << "briefing music unlocked";
  }
}

TEST_F(MainRoutineTest, ASetUpThatFailsEndsWithResultTwoAndStillTearsDown) {
  // The set-up step says no: the player is told and goes on, no phase begins, the loop
  // only leaves its black frames.
  g_Script.bSetupSucceeds = false;
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  plat::ClearMessageBoxRecords();
  // The answer must be queued before Init, because the box is shown and answered inside it.
  plat::QueueMessageBoxAnswer(plat::IDYES);
  S_BATTLE_ARGS args;
  CMainRoutine routine;
  routine.Init(&args);
  EXPECT_EQ(routine.m_iResult, 2);
  const std::vector<plat::SMessageBoxRecord> boxes = plat::GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Не удалось подготовить битву.\nПродолжить? «Нет» — выход из игры.");
  plat::ClearMessageBoxRecords();
  // Neither the loading nor the briefing flag was added, which shows that Init left before
  // starting a phase.
  EXPECT_EQ(GetGameModeState().GetFlags(), kGameModeFlagDemo);
  // Two logs are in use: this one holds the graphics calls read by FrameCalls, while TakeLog reads
  // the steps. The set-up line therefore stays in the second log and is expected below.
  Log().Clear();
  // The result is already set when the loop starts, so no frame is updated or drawn and Run hands
  // the 2 straight back.
  EXPECT_EQ(routine.Run(), 2);
  routine.Release();
  EXPECT_EQ(TakeLog(), (Lines{"step: SetupBattleScreen", "sound: StopBattleMusic 0", "sound: StopVoices",
                              "host: ServiceSoundDevice", "step: TeardownBattle"}));
  EXPECT_EQ(FrameCalls(), (Lines{"begin", "clear-black", "clear-black", "end", "present", "begin", "clear-black",
                                 "clear-black", "end", "present", "begin", "clear-black", "clear-black", "end",
                                 "present"}));
}

// A set-up that fails over a damaged scenario names its entry; the player's no (here:
// no answer at all) quits, so the routine leaves with the quit result at once.
TEST_F(MainRoutineTest, ASetUpThatFailsAndIsAnsweredNoQuits) {
  g_Script.bSetupSucceeds = false;
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  plat::ClearMessageBoxRecords();
  // Noted before Init on purpose. The message below names entry 201 alone, so Init has to tell
  // damage noted during the set-up from damage noted earlier.
  NoteUnreadableLinkDataFile(7);  // before the battle: not its fault
  S_BATTLE_ARGS args;
  CMainRoutine routine;
  // Runs inside the replaced set-up step, so entry 201 is noted between the start of the set-up
  // and its failure.
  g_Script.pfnNoteDuringSetup = [] { NoteUnreadableLinkDataFile(201); };
  routine.Init(&args);
  const std::vector<plat::SMessageBoxRecord> boxes = plat::GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Не удалось подготовить битву:\nне загружается LINKDATA_RU.BIN, запись 201.\nПродолжить? «Нет» — выход из игры.");
  EXPECT_EQ(routine.Run(), kRoutineResultQuit);
  routine.Release();
  // Quitting does not skip the clean-up: the sound is still stopped and the battle torn down,
  // after the single quit request to the host.
  EXPECT_EQ(TakeLog(), (Lines{"step: SetupBattleScreen", "host: RequestQuit", "sound: StopBattleMusic 0",
                              "sound: StopVoices", "host: ServiceSoundDevice", "step: TeardownBattle"}));
  plat::ClearMessageBoxRecords();
  // The quit mark and the message records would outlive this test, so both are cleared for the
  // tests that follow.
  ClearQuitOverGameData();
}

// Answer 1 goes on to loading. Answers 3 and 4 both end with result 1 and differ in the argument
// they set. Answer 2 ends with result 2, and so does 7, which stands for an unlisted answer.
TEST_F(MainRoutineTest, TheBriefingGoesOnToLoadingAndItsChoicesEndTheRoutine) {
  struct SBriefingCase {
    int32_t nAnswer;
    int32_t nResult;
    bool bChangeCharacter;
    bool bDropSecondPlayer;
  };
  const SBriefingCase aCases[] = {
      {1, kRoutineResultRunning, false, false}, {3, 1, true, false}, {4, 1, false, true}, {2, 2, false, false},
      {7, 2, false, false},
  };
  for (const SBriefingCase& c : aCases) {
    SCOPED_TRACE(c.nAnswer);
    ResetGameModeState();
    GetGameModeState().m_dwFlags = kGameModeFlagCampaign;
    S_BATTLE_ARGS args;
    CMainRoutine routine;
    routine.Init(&args);
    // One answer per frame: the 0 keeps the briefing open for the first frame and the row's answer
    // acts in the second.
    m_Menus.m_PauseAnswers = {0, c.nAnswer};
    EXPECT_EQ(Frame(routine), kBattlePhaseBriefing);
    const int32_t nPhase = Frame(routine);
    EXPECT_EQ(routine.m_iResult, c.nResult);
    // An answer that ends the routine changes the result but not the phase, so no loading screen
    // is begun on the way out.
    EXPECT_EQ(nPhase, c.nAnswer == 1 ? kBattlePhaseLoading : kBattlePhaseBriefing);
    EXPECT_EQ(args.changeCharacter, c.bChangeCharacter);
    EXPECT_EQ(args.dropSecondPlayer, c.bDropSecondPlayer);
    TakeLog();
  }
}

// A restart takes two frames. The first leaves the pause, sets the restart flag and runs
// RestartBattle; the second clears the flag and returns to the battle with the fade and the sound
// restored.
TEST_F(MainRoutineTest, ATimedMenuRestartRestartsThenTheNextCommitClearsTheRequestAndTheBattleFadesIn) {
  GetGameModeState().m_dwFlags = kGameModeFlagChallenge;
  CMainRoutine routine;
  routine.m_nPhase = kBattlePhasePlay;
  GetGameModeState().PostSetRequest(kGameModeFlagPause1);
  EXPECT_EQ(routine.CommitPhaseRequests(), kBattlePhasePause);
  routine.SwitchPhase(kBattlePhasePause);
  TakeLog();

  m_Menus.m_TimedAnswers = {2};
  EXPECT_EQ(Frame(routine), kBattlePhaseRestart);
  // The pause flag must already be gone here. Pause outranks restart in the commit, so a leftover
  // bit would hold the routine in the menu.
  EXPECT_EQ(GetGameModeState().GetFlags(), kGameModeFlagChallenge | kGameModeFlagRestart);
  EXPECT_EQ(TakeLog(), (Lines{"step: RestartBattle"}));

  EXPECT_EQ(Frame(routine), kBattlePhasePlay);
  EXPECT_EQ(GetGameModeState().GetFlags(), kGameModeFlagChallenge);
  EXPECT_EQ(TakeLog(), (Lines{"fade: StartFade 0 0.25", "sound: SetBattleVolumeFactor 1 200", "sound: MuteGameSounds 0"}));
}

// The same answer can differ by menu: 4 ends with result 2 from the pause menu but with 1 from the
// timed menu. Only answer 1 resumes, and the ending answers leave the phase at pause.
TEST_F(MainRoutineTest, ThePauseMenusAnswersEndOrResumeTheBattle) {
  struct SPauseCase {
    bool bChallenge;
    int32_t nAnswer;
    int32_t nResult;
    int32_t nPhase;
  };
  const SPauseCase aCases[] = {
      {false, 1, kRoutineResultRunning, kBattlePhasePlay}, {false, 2, 2, kBattlePhasePause},
      {false, 4, 2, kBattlePhasePause},                    {true, 1, kRoutineResultRunning, kBattlePhasePlay},
      {true, 4, 1, kBattlePhasePause},                     {true, 3, 2, kBattlePhasePause},
  };
  for (const SPauseCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << (c.bChallenge ? "timed menu " : "pause menu ") << c.nAnswer);
    ResetGameModeState();
    // The second player's pause flag is used, so resuming has to clear that bit too and not just
    // the first player's.
    GetGameModeState().m_dwFlags = (c.bChallenge ? kGameModeFlagChallenge : 0) | kGameModeFlagPause2;
    CMainRoutine routine;
    routine.m_nPhase = kBattlePhasePause;
    (c.bChallenge ? m_Menus.m_TimedAnswers : m_Menus.m_PauseAnswers) = {c.nAnswer};
    EXPECT_EQ(Frame(routine), c.nPhase);
    EXPECT_EQ(routine.m_iResult, c.nResult);
    TakeLog();
  }
}

// --- the phases' draws -------------------------------------------------------------------

TEST_F(MainRoutineTest, EachPhaseDrawsItsPictureTheMenusInTheirOwnScene) {
  struct SDrawCase {
    int32_t nPhase;
    bool bChallenge;
    Lines expected;
    // Expected number of BeginScene and EndScene pairs. It is 0 for the battle, whose drawing is
    // replaced by a logging step, and for the restart, which draws nothing.
    uint32_t dwScenes;
  };
  const SDrawCase aCases[] = {
      {kBattlePhasePlay, false, {"step: DrawBattle"}, 0},
      {kBattlePhaseBriefing, false, {"menus: DrawPauseMenu"}, 1},
      {kBattlePhasePause, false, {"menus: DrawPauseMenu"}, 1},
      {kBattlePhasePause, true, {"menus: DrawTimedBattleMenu"}, 1},
      {kBattlePhaseLoading, false, {"menus: DrawLoadingScreen"}, 1},
      {kBattlePhaseMovie, false, {"sound: DrawMovie", "fade: Draw"}, 1},
      {kBattlePhaseRestart, false, {}, 0},
  };
  m_Sound.m_bSubtitles = true;  // no subtitle layer exists: nothing more is drawn
  for (const SDrawCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.nPhase << (c.bChallenge ? " challenge" : ""));
    GetGameModeState().m_dwFlags = c.bChallenge ? kGameModeFlagChallenge : 0;
    CMainRoutine routine;
    routine.m_nPhase = c.nPhase;
    Log().Clear();
    routine.Draw();
    EXPECT_EQ(TakeLog(), c.expected);
    EXPECT_EQ(Calls(plat::GfxCall::BeginScene).size(), c.dwScenes);
    EXPECT_EQ(Calls(plat::GfxCall::EndScene).size(), c.dwScenes);
    // Without a scene there is no menu viewport to look for.
    if (c.dwScenes == 0) continue;
    // The menu drew in the 640 x 360 picture at (0, 60); the whole target is restored.
    const std::vector<plat::GfxLogRecord> viewports = Calls(plat::GfxCall::SetViewport);
    int nPictureViewports = 0;
    for (const plat::GfxLogRecord& r : viewports) {
      // The 16:9 picture is centred in the 640 x 480 target: (480 - 360) / 2 = 60 lines are left
      // above it and 60 below.
      if (r.a[0] == 0 && r.a[1] == 60 && r.a[2] == 640 && r.a[3] == 360) ++nPictureViewports;
    }
    EXPECT_EQ(nPictureViewports, 1);
    plat::D3DVIEWPORT9 after{};
    // Read back from the device to prove the restore: a viewport left at the picture would shift
    // and clip whatever is drawn next.
    D3D()->GetViewport(&after);
    EXPECT_EQ(after.Y, 0u);
    EXPECT_EQ(after.Height, 480u);
  }
}

// --- the battle-mode switches ----------------------------------------------------------

TEST_F(MainRoutineTest, BattleModeSwitchesAreOnOnlyWithoutPauseBriefingLoadingMovieOrFlyThrough) {
  const struct {
    uint32_t dwFlags;
    int32_t nMode;
  } aCases[] = {
      {0, 1}, {Bit(0) | Bit(3) | Bit(14) | Bit(17) | Bit(19) | Bit(20) | Bit(22), 1}, {Bit(5), 0}, {Bit(6), 0},
      {Bit(7), 0}, {Bit(8), 0}, {Bit(9), 0}, {Bit(21), 0},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.dwFlags);
    GetGameModeState().m_dwFlags = c.dwFlags;
    // Seeded with 7, which is neither outcome, so that a switch left unwritten fails the check.
    GetBattleMode()[0] = GetBattleMode()[1] = 7;
    RefreshBattleModeSwitches();
    EXPECT_EQ(GetBattleMode()[0], c.nMode);
    EXPECT_EQ(GetBattleMode()[1], c.nMode);
  }
}

// --- Release ----------------------------------------------------------------------------

TEST_F(MainRoutineTest, ReleaseResultsByModeOutcomeAndScenario) {
  struct SResultCase {
    const char* pszName;
    // 0 is a battle that ran to its end. With any other result in these rows nothing is won,
    // scored or computed, whatever the outcome says.
    int32_t nResult;
    bool bChallenge;
    int32_t nScenario;
    int32_t nOutcome;
    bool bWon;
    int32_t nScore;
    // How often the replaced results step ran: once for a won ordinary battle, not at all for a
    // lost one or for a challenge.
    int nResultsComputed;
  };
  const SResultCase aCases[] = {
      {"battle won", 0, false, 3, 2, true, -1, 1},
      {"battle lost", 0, false, 3, 0, false, -1, 0},
      {"battle decided otherwise", 0, false, 3, 1, false, -1, 0},
      {"battle ended undecided", 0, false, 0, kOutcomeUndecided, false, -1, 0},
      {"battle left through a menu", 2, false, 3, 2, false, -1, 0},
      {"quit", 3, false, 3, 2, false, -1, 0},
      {"challenge course scores the KOs", 0, true, 45, 0, true, 321, 0},
      {"challenge course undecided scores the KOs", 0, true, 49, kOutcomeUndecided, true, 321, 0},
      {"timed course won scores the frames", 0, true, 47, 2, true, 5400, 0},
      {"timed course lost", 0, true, 47, 1, false, -1, 0},
      {"challenge left by the timed menu", 1, true, 45, 2, false, -1, 0},
  };
  // Different counts for the two players show that the score is the first player's 321 and not the
  // sum, 330.
  GetPlayerInfo().m_Player[0].m_nKoCount = 321;
  GetPlayerInfo().m_Player[1].m_nKoCount = 9;
  for (const SResultCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    ResetGameModeState();
    CGameModeState& mode = GetGameModeState();
    mode.m_dwFlags = c.bChallenge ? kGameModeFlagChallenge : 0;
    mode.m_nScenario = c.nScenario;
    mode.m_nOutcome = c.nOutcome;
    // The timed course's score when won. Courses 45 and 49 ignore it and count as won whatever the
    // outcome, whereas course 47 needs outcome 2.
    mode.m_dwFrame = 5400;
    g_Script.nResultsComputed = 0;
    S_BATTLE_ARGS args;
    CMainRoutine routine;
    routine.Init(&args);
    // Has to follow Init, which sets the result back to running.
    routine.m_iResult = c.nResult;
    routine.Release();
    EXPECT_EQ(args.won, c.bWon);
    EXPECT_EQ(args.score, c.nScore);
    EXPECT_EQ(g_Script.nResultsComputed, c.nResultsComputed);
    TakeLog();
  }
}

// --- the frame loop ---------------------------------------------------------------------

TEST_F(MainRoutineTest, RunsFramesInOrderAndLeavesThreeBlackFrames) {
  // Shares the fixture's log, so its lines fall in sequence with those of the host, menus and
  // steps.
  CSoundStepRecordingDouble soundStep(&m_Log);
  SetRoutineSoundStep(&soundStep);
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  m_Menus.m_LoadingAnswers = {1};
  // The battle ends in its second update. With one loading frame before it, the loop runs three
  // frames.
  g_Script.nBattleUpdatesToEnd = 2;
  g_Script.nBattleResult = 0;
  // The second present resets the device.
  m_Host.m_nResetAtService = 2;
  S_BATTLE_ARGS args;
  CMainRoutine routine;
  routine.Init(&args);
  TakeLog();
  // Both logs are emptied after Init, so what follows comes from Run alone.
  Log().Clear();
  EXPECT_EQ(routine.Run(), 0);
  // The phase is updated first, then come the sound, the host's service, the device recovery if
  // needed, the messages and the draw. A phase switch follows the draw, so the loading screen is
  // drawn once more before StartBattle. The frame that ends the battle stops after the messages
  // and draws nothing.
  EXPECT_EQ(TakeLog(), (Lines{// frame 1: the loading screen reports the load done
                              "routine sound: UpdateFrame", "host: ServiceSoundDevice", "host: PumpMessages",
                              "menus: DrawLoadingScreen", "step: StartBattle",
                              // frame 2: the battle; its present resets the device
                              "step: UpdateBattlePhase", "routine sound: UpdateFrame", "host: ServiceSoundDevice",
                              "effect: RebuildEffectDeviceResources", "step: RestoreCapturedFrame",
                              "host: PumpMessages", "step: DrawBattle",
                              // frame 3: the battle ends
                              "step: UpdateBattlePhase", "routine sound: UpdateFrame", "host: ServiceSoundDevice",
                              "host: PumpMessages"}));
  // The recovery has to lower the flag, or it would run again in the next frame.
  EXPECT_FALSE(GetDeviceResetFlag());
  // Each frame presents the picture of the frame before (none before the first, the
  // loading picture after it, the battle's own drawing after that), then the black
  // frames, each clearing the whole target as well.
  const Lines black{"begin", "clear-black", "clear-black", "end", "present"};
  // The first present belongs to frame 1. The begin, clear and end are its loading picture, shown
  // by frame 2's present. Frame 3 presents directly, since the logging battle draw makes no device
  // calls. The black frames then add 3 * 5 = 15 entries, 21 in all.
  Lines expected{"present", "begin", "clear-black", "end", "present", "present"};
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), black.begin(), black.end());
  EXPECT_EQ(FrameCalls(), expected);
  // The loop leaves the timer at rest, so the next screen does not start by catching up on frames
  // from the battle.
  EXPECT_EQ(GetFrameTimer().accumulatedFrames, 0.0f);
  EXPECT_EQ(GetFrameTimer().catchUpCount, 1.0f);
  EXPECT_FALSE(GetFrameTimer().catchingUp);
}

TEST_F(MainRoutineTest, QuitSetBeforeTheLoopReturnsThreeAtOnce) {
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  S_BATTLE_ARGS args;
  CMainRoutine routine;
  routine.Init(&args);
  // Set after Init, so the loop itself has to notice the quit before its first frame.
  m_Host.m_bQuit = true;
  TakeLog();
  Log().Clear();
  EXPECT_EQ(routine.Run(), kRoutineResultQuit);
  EXPECT_TRUE(TakeLog().empty());
  // Unlike the other ways out, a quit skips the black frames as well.
  EXPECT_TRUE(FrameCalls().empty());
}

TEST_F(MainRoutineTest, RegisterBattleScreenMakesKindTwelveARoutine) {
  // Emptied first, so the registration found below can only come from RegisterBattleScreen.
  ClearRoutineRegistry();
  RegisterBattleScreen();
  ASSERT_TRUE(IsRoutineRegistered(kRoutineBattle));
  IRoutine* pRoutine = CreateRoutine(kRoutineBattle);
  // Stops the test on null, since the pointer is dereferenced below.
  ASSERT_NE(pRoutine, nullptr);
  EXPECT_NE(dynamic_cast<CMainRoutine*>(pRoutine), nullptr);
  EXPECT_EQ(pRoutine->m_iKind, kRoutineBattle);
  // The created routine is released through this call and not by deleting pRoutine here.
  DeleteCurrentRoutine();
}

}  // namespace
}  // namespace main_routine_test
