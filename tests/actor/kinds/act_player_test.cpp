// The player actor's own slots on a test world: the controller read into the command
// block and when the battle holds it, vibration on the player's controller, the
// two-player pairing test, and the end-of-battle reset onto the win-camera points.
#include "actor/kinds/act_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "actor/resources/win_camera_points.h"
#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "tests/actor/core/model_world_double.h"
#include "tests/app/input/test_input_fixture.h"
#include "tools/actor/win_camera_writer.h"
#include "view/core/view.h"

namespace {

// Runs two players in a test world on top of the input fixture and calls their input, vibration,
// pairing and reset functions directly. Both players share one set of motion rows, so changing a
// row changes the conditions for both. Game mode flags, outcome, stage and player count are
// global, so SetUp saves them and TearDown puts them back. A battle exists only after MakeBattle,
// because several rules depend on whether there is one.
constexpr uint32_t kPlayerTestPaired = 1u << 29;
// Blocks pairing while set, and is one of the flags a living player loses in the end-of-battle
// reset.
constexpr uint32_t kPlayerTestDazed = 1u << 23;

class ActPlayerTest : public input_test::CInputTest {
 protected:
  void SetUp() override {
    input_test::CInputTest::SetUp();
    SetActFrameStep(1.0f);
    m_pWorld = std::make_unique<CActWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    m_Mgr.m_pModelWorld = &m_Models;
    SetBattleActionMgr(&m_Mgr);
    m_pWorld->ResetAll();
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.GetFlags();
    m_nSavedOutcome = mode.m_nOutcome;
    m_nSavedStage = mode.m_nStage;
    m_dwSavedPlayers = GetPlayerInfo().m_dwPlayerCount;
    // Starts with no mode flag at all, since a single one left from elsewhere could hold the
    // controls or change the result pose.
    mode.ClearFlagBits(~0u);
    GetPlayerInfo().m_dwPlayerCount = 2;
    for (S_MOTION_ROW& row : m_pUnit->m_aMotionRows) row.wNextMotion = 511;
    for (uint32_t p = 0; p < 2; ++p) {
      CActPlayer& player = Player(p);
      player.Activate();
      player.m_dwActFlags = p == 0 ? kActFlagPlayer1 : kActFlagPlayer2;
      player.m_Life = {1000.0f, 1000.0f, 1000.0f};
      player.m_pUnitData = m_pUnit.get();
      // Ties player p to controller record p and view p; UpdateInput reads the record chosen here.
      SetActorCommandPlayer(&player, static_cast<int32_t>(p), &m_aView[p]);
    }
  }
  void TearDown() override {
    SetActBattleState(nullptr);
    CGameModeState& mode = GetGameModeState();
    // SetFlagBits only adds bits, so the flags a test set must be cleared before the saved ones go
    // back.
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(m_dwSavedFlags);
    mode.m_nOutcome = m_nSavedOutcome;
    mode.m_nStage = m_nSavedStage;
    GetPlayerInfo().m_dwPlayerCount = m_dwSavedPlayers;
    // The point list is global as well, and points left in it would move the players in later
    // tests.
    GetBattleWinCameraPoints().nCount = 0;
    m_pWorld->DeactivateAll();
    SetBattleActionMgr(nullptr);
    input_test::CInputTest::TearDown();
  }

 public:
  // Public because the pairing table's functions reach the fixture through an ActPlayerTest
  // reference, which gives a test body no access to protected members.
  CActPlayer& Player(uint32_t p) { return m_pWorld->m_aPlayer[p]; }
  void MakeBattle() {
    // A second call replaces the earlier state, so the new pointer has to be registered each time.
    m_pState = std::make_unique<CBattleState>();
    SetActBattleState(m_pState.get());
  }
  // Sets the row bits of motion m (first flag word) and clears the others.
  void Row(int32_t nMotion, uint32_t dwFlags) {
    S_MOTION_ROW& row = m_pUnit->m_aMotionRows[nMotion];
    row.adwFlags[0] = dwFlags;
    row.adwFlags[1] = 0;
  }
  // Both players ready to pair: motion 0 (a row with flag 4), full gauges, close.
  void ReadyToPair() {
    Row(0, 4);
    for (uint32_t p = 0; p < 2; ++p) {
      CActPlayer& player = Player(p);
      player.m_nMotion = 0;
      // The gauge must be completely full: 499 of 500 already prevents pairing.
      player.m_fRavokGaugeMax = player.m_fRavokGauge = 500.0f;
      // Clears just these two bits, because the player flags in the same word must stay.
      player.m_dwActFlags &= ~(kPlayerTestPaired | kPlayerTestDazed);
      player.m_pParent = nullptr;
      // Puts the players 100 apart, which is close enough; 300 is too far.
      player.m_vPos[0] = 100.0f * static_cast<float>(p);
      player.m_vPos[1] = 0.0f;
      player.m_vPos[2] = 0.0f;
    }
  }
  bool Paired(uint32_t p) { return (Player(p).m_dwActFlags & kPlayerTestPaired) != 0; }

 protected:
  CModelWorldDouble m_Models;
  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CBattleState> m_pState;
  // Created with the fixture object, because SetUp already writes its rows and hands it to both
  // players.
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CView m_aView[2];
  uint32_t m_dwSavedFlags = 0;
  int32_t m_nSavedOutcome = 0;
  int32_t m_nSavedStage = 0;
  uint32_t m_dwSavedPlayers = 0;
};

TEST_F(ActPlayerTest, InputReachesThePlayerUnlessTheBattleHoldsIt) {
  CActPlayer& player = Player(0);
  GetInputRecord(0).held = 0x9;
  player.UpdateInput();
  // Into the actor's own command block, where its action update reads it.
  EXPECT_EQ(GetActorCommandMask(player), 0x9u);

  // The battle holds the players: the command is emptied.
  MakeBattle();
  // Each flag is set alone and cleared again at the end of its round, so every one is shown to
  // hold the controls by itself.
  for (uint32_t dwFlag : {kGameModeFlagBattleOver, kGameModeFlagMovie, kGameModeFlagTimeStop, kGameModeFlagFlyThrough,
                          kGameModeFlagOpeningCamera}) {
    GetGameModeState().SetFlagBits(dwFlag);
    // Old values are put in first, so the checks tell an emptied command block from one that was
    // merely not filled. The preset yaw goes to a full turn and not to 0.
    player.m_adwStateFlags[0] = 0x77;
    player.m_anCounter[3] = 40;
    player.m_fPresetYaw = 1.0f;
    player.UpdateInput();
    EXPECT_EQ(GetActorCommandMask(player), 0u) << dwFlag;
    EXPECT_EQ(player.m_anCounter[3], 0) << dwFlag;
    EXPECT_EQ(player.m_fPresetYaw, kActTwoPi) << dwFlag;
    GetGameModeState().ClearFlagBits(dwFlag);
  }
  // A player down to its last point gets nothing either.
  player.m_Life.m_fLife = 0.5f;
  player.UpdateInput();
  EXPECT_EQ(GetActorCommandMask(player), 0u);
  player.m_Life.m_fLife = 1000.0f;

  // A demo battle: the computer fills the command, the controller is not read.
  GetGameModeState().SetFlagBits(kGameModeFlagDemo | kGameModeFlagBattleOver);
  // The demo check outranks the battle-over flag: the 0x77 survives, neither emptied nor replaced
  // by the 0x9 still held on the controller.
  player.m_adwStateFlags[0] = 0x77;
  player.UpdateInput();
  EXPECT_EQ(GetActorCommandMask(player), 0x77u);
}

TEST_F(ActPlayerTest, VibrationGoesToThePlayersControllerUnlessADemoRuns) {
  // The pad is attached before InitInput so that it is there when the input system starts; the key
  // map is assigned only afterwards.
  Script().AttachPad("Two", 2, 4, 0, true, 2);
  ASSERT_TRUE(InitInput(nullptr, input_test::TestWindow()));
  Frame();
  GetConfiguredControllers()[0] = 0;
  SetPlayerPadMode(0, 0);
  ASSERT_TRUE(GetKeyMap(0).assigned);

  Script().ClearEffectLog();
  Player(0).SetVibration(60, 40, 200);
  // One call makes two entries in the log. The log is cleared before each call, so the counts
  // don't mix.
  EXPECT_EQ(Script().EffectLog().size(), 2u);

  Script().ClearEffectLog();
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  Player(0).SetVibration(60, 40, 200);
  EXPECT_TRUE(Script().EffectLog().empty());
  GetGameModeState().ClearFlagBits(kGameModeFlagDemo);

  // Player 1 has no controller of its own.
  Player(1).SetVibration(60, 40, 200);
  EXPECT_TRUE(Script().EffectLog().empty());
}

TEST_F(ActPlayerTest, PlayersPairWhenBothStandReadyAndClose) {
  MakeBattle();
  struct S_CASE {
    const char* pszName;
    // Changes one condition of a ready pair. These functions capture nothing, which is what lets
    // them be stored as plain pointers.
    void (*pfnChange)(ActPlayerTest&);
    bool bPaired;
  };
  const S_CASE aCases[] = {
      {"ready and close", [](ActPlayerTest&) {}, true},
      {"300 apart", [](ActPlayerTest& t) { t.Player(1).m_vPos[0] = 300.0f; }, false},
      {"200 higher", [](ActPlayerTest& t) { t.Player(1).m_vPos[1] = 200.0f; }, false},
      {"dazed", [](ActPlayerTest& t) { t.Player(1).m_dwActFlags |= kPlayerTestDazed; }, false},
      {"gauge short", [](ActPlayerTest& t) { t.Player(0).m_fRavokGauge = 499.0f; }, false},
      {"row without flag 4", [](ActPlayerTest& t) { t.Row(0, 0); }, false},
      {"row with flag 0x40000", [](ActPlayerTest& t) { t.Row(0, 4 | 0x40000); }, false},
  };
  for (const S_CASE& c : aCases) {
    // Restores every condition each round, so a case fails for its own change and not for the one
    // before it.
    ReadyToPair();
    c.pfnChange(*this);
    // One call for player 0 updates both players and links each to the other as parent.
    RunPlayerPairing(&Player(0));
    EXPECT_EQ(Paired(0), c.bPaired) << c.pszName;
    EXPECT_EQ(Paired(1), c.bPaired) << c.pszName;
    if (c.bPaired) {
      EXPECT_EQ(Player(0).m_pParent, &Player(1));
      EXPECT_EQ(Player(1).m_pParent, &Player(0));
    }
  }

  // A pair breaks up when a condition fails, but not while either plays motion 389.
  ReadyToPair();
  RunPlayerPairing(&Player(0));
  ASSERT_TRUE(Paired(0));
  Player(1).m_vPos[0] = 1000.0f;
  // Motion 389 on either player keeps the pair together even at a distance of 1000; once it ends,
  // the next call breaks the pair.
  Player(1).m_nMotion = 389;
  RunPlayerPairing(&Player(0));
  EXPECT_TRUE(Paired(0) && Paired(1));
  Player(1).m_nMotion = 0;
  RunPlayerPairing(&Player(0));
  EXPECT_FALSE(Paired(0) || Paired(1));

  // Only player 0's update runs it, and only with two players in a battle.
  ReadyToPair();
  // Both players are ready here, so only the choice of caller stops the pairing.
  RunPlayerPairing(&Player(1));
  EXPECT_FALSE(Paired(0));
  GetPlayerInfo().m_dwPlayerCount = 1;
  RunPlayerPairing(&Player(0));
  EXPECT_FALSE(Paired(0) || Paired(1));
  GetPlayerInfo().m_dwPlayerCount = 2;
  SetActBattleState(nullptr);
  RunPlayerPairing(&Player(0));
  EXPECT_FALSE(Paired(0));
}

TEST_F(ActPlayerTest, TheEndOfBattlePoseFollowsTheResult) {
  struct S_CASE {
    const char* pszName;
    int32_t nOutcome;
    bool bBattle;
    bool bChallenge;
    int32_t nStage;
    int16_t nPose;
  };
  // Outcome 2 gives pose 60 and outcome 3 gives 62, even in a challenge. Another outcome gives 60
  // only in a challenge battle on a stage other than 20.
  const S_CASE aCases[] = {
      {"won", 2, true, false, 0, 60},
      {"lost", 3, true, true, 0, 62},
      {"other result", 0, true, false, 0, 62},
      {"other result in a challenge", 0, true, true, 4, 60},
      {"challenge on stage 20", 0, true, true, 20, 62},
      {"challenge outside a battle", 0, false, true, 4, 62},
  };
  for (const S_CASE& c : aCases) {
    CGameModeState& mode = GetGameModeState();
    mode.m_nOutcome = c.nOutcome;
    mode.m_nStage = c.nStage;
    mode.ClearFlagBits(~0u);
    if (c.bChallenge) mode.SetFlagBits(kGameModeFlagChallenge);
    if (c.bBattle) {
      MakeBattle();
    } else {
      SetActBattleState(nullptr);
    }
    // Starts from a motion that is neither pose, so a reset that did nothing would show.
    Player(0).m_nMotion = 5;
    m_Mgr.ResetPlayers();
    EXPECT_EQ(Player(0).m_nMotion, c.nPose) << c.pszName;
    EXPECT_EQ(Player(0).m_fMotionFrame, 0.0f) << c.pszName;
  }
}

TEST_F(ActPlayerTest, LivingPlayersAreResetOntoTheNearestPointAndADeadOneStays) {
  MakeBattle();
  GetGameModeState().m_nOutcome = 2;
  // The player stands at (90, -150), about 51 from the first point and nearly 1000 from the
  // second.
  const std::vector<uint8_t> file = tools::BuildWinCameraFile({{100, 0, -200}, {-900, 0, 0}});
  ParseWinCameraPoints(&GetBattleWinCameraPoints(), file.data(), file.size());

  CActPlayer& living = Player(0);
  CActHorse& horse = m_pWorld->m_aHorse[2];
  horse.Activate();
  // Rider and horse point at each other, and the reset must undo both links, or the horse would
  // keep a rider that has left it.
  horse.m_pRider = &living;
  living.m_pMount = &horse;
  living.m_vPos[0] = 90.0f;
  living.m_vPos[2] = -150.0f;
  living.m_fYaw = 1.0f;
  living.m_dwActFlags |= kPlayerTestPaired | kActFlagRavokA;
  living.m_aEffectTimer[kEffectTimerAttackUp] = {300.0f, 20.0f};
  living.m_fDizzyTimer = 30.0f;
  living.m_fRavokGaugeMax = 2000.0f;
  // The reset takes 1000 from the gauge: 1500 leaves 500, and the 800 further down stops at 0 and
  // does not go negative.
  living.m_fRavokGauge = 1500.0f;
  living.m_Charge.m_fChargeGauge = 420.0f;
  living.m_Charge.m_cCharge = 2;
  living.m_fTurnYawTarget = 2.0f;
  living.m_nNextMotion = 33;
  living.m_fNextBlend = 4.0f;

  CActPlayer& dead = Player(1);
  // Below one point of life the player counts as dead, and the reset passes over it with position,
  // motion and flags untouched.
  dead.m_Life.m_fLife = 0.5f;
  dead.m_vPos[0] = 5000.0f;
  dead.m_nMotion = 7;
  dead.m_dwActFlags |= kPlayerTestDazed;

  ResetPlayersForBattleEnd(&m_Mgr);

  EXPECT_EQ(living.m_pMount, nullptr);
  EXPECT_EQ(horse.m_pRider, nullptr);
  EXPECT_EQ(living.m_nMotion, 60);
  EXPECT_EQ(living.m_nNextMotion, -1);
  EXPECT_EQ(living.m_fNextBlend, -1.0f);
  EXPECT_EQ(living.m_vPos[0], 100.0f);
  EXPECT_EQ(living.m_vPos[2], -200.0f);
  EXPECT_EQ(living.m_fYaw, 0.0f);
  // Only the bit that says which player this is remains; the pairing and Ravok flags are gone.
  EXPECT_EQ(living.m_dwActFlags, kActFlagPlayer1);
  EXPECT_EQ(living.m_aEffectTimer[kEffectTimerAttackUp].fTime, 0.0f);
  EXPECT_EQ(living.m_fDizzyTimer, 0.0f);
  EXPECT_EQ(living.m_fRavokGauge, 500.0f);
  EXPECT_EQ(living.m_Charge.m_fChargeGauge, 0.0f);
  EXPECT_EQ(living.m_Charge.m_cCharge, 0);
  EXPECT_EQ(living.m_fTurnYawTarget, 0.0f);

  EXPECT_EQ(dead.m_vPos[0], 5000.0f);
  EXPECT_EQ(dead.m_nMotion, 7);
  EXPECT_NE(dead.m_dwActFlags & kPlayerTestDazed, 0u);

  // A gauge below the cost empties; without win-camera points the players go to the
  // origin.
  living.m_fRavokGauge = 800.0f;
  GetBattleWinCameraPoints().nCount = 0;
  ResetPlayersForBattleEnd(&m_Mgr);
  EXPECT_EQ(living.m_fRavokGauge, 0.0f);
  EXPECT_EQ(living.m_vPos[0], 0.0f);
  EXPECT_EQ(living.m_vPos[2], 0.0f);
}

TEST_F(ActPlayerTest, AResetClearsTheClashHorseAndCallTime) {
  CActPlayer& player = Player(0);
  player.m_nHorseIndex = 4;
  player.m_fHorseCallTime = 77.0f;
  player.m_Clash.bActive = 1;
  player.m_Clash.fBalance = 30.0f;
  player.Reset();
  // The cleared value can't be 0, because 0 is the index of a real horse in the world.
  EXPECT_EQ(player.m_nHorseIndex, kPlayerHorseNone);
  EXPECT_EQ(player.m_fHorseCallTime, 0.0f);
  EXPECT_EQ(player.m_Clash.bActive, 0);
  EXPECT_EQ(player.m_Clash.fBalance, 0.0f);
}

}  // namespace
