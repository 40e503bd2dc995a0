// The players' per-frame rules: the surrounding side from the tracked troops, the
// chain countdown, the level-up with its banner, the gates of the frame step, and the
// player locators (siege plan, base gate, stage gimmick zone).
#include "ai/rules/player_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/save/chara_record.h"
#include "ai/battle_ai_services_impl.h"
#include "ai/rules/player_locators.h"
#include "battle/core/officer_entry.h"
#include "tests/ai/ai_battle_fixture.h"
#include "tests/ai/ai_units_fixture.h"
#include "tests/support/doubles/battle_hud_services_double.h"

namespace {

// Records the level-up banners the rules start.
class CBannerHud final : public CBattleHudServicesDouble {
 public:
  // Keeps the player indices in call order, so a test can check both which player got a banner and
  // how many were started.
  void StartLevelUpBanner(uint32_t dwPlayer) override { m_Banners.push_back(dwPlayer); }
  std::vector<uint32_t> m_Banners;
};

// Player 0 on side 1 with officer entry 5 (its actor at the origin), sides 1 and 2
// hostile to each other, side 0 friendly to side 1; every troop out of play until a
// test places it.
class PlayerRulesTest : public ai_test::AiUnitsTest {
 protected:
  static constexpr uint32_t kOfficer = 5;

  // The base fixture goes first because the later steps work on the state it prepares. The action
  // manager and the HUD double are registered globally by address, so they are members that live
  // as long as the test. The player is set up before being moved, since MovePlayer writes to the
  // actor of officer entry 5.
  void SetUp() override {
    AiUnitsTest::SetUp();
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_Mgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_Mgr);
    RegisterBattleHudServices(&m_Hud);
    m_nSavedStage = GetGameModeState().m_nStage;
    SetHostile(1, 2);
    SetHostile(2, 1);
    SetUpPlayer(0, 1, kOfficer);
    MovePlayer(0.0f, 0.0f);
  }
  // Takes back the global registrations while the registered members still exist, and puts the
  // stage back because the game mode state outlives the fixture.
  void TearDown() override {
    GetGameModeState().m_nStage = m_nSavedStage;
    RegisterBattleHudServices(nullptr);
    SetBattleActionMgr(nullptr);
    AiUnitsTest::TearDown();
  }

  // Returns the record in the global player info, not a copy, so whatever a test writes here is
  // what the rules read.
  S_PLAYER_RECORD& Player(uint32_t p = 0) { return GetPlayerInfo().m_Player[p]; }
  CActData& Actor(uint32_t dwOfficer = kOfficer) { return m_pActors->m_aOfficer[dwOfficer]; }
  // Sets the current and the previous position alike, because the siege locator reads the previous
  // one and the gimmick zone locator the current one. A test that wants to tell them apart
  // overwrites one of the two afterwards.
  void MovePlayer(float fX, float fZ) {
    Actor().m_vPos[0] = Actor().m_vPrevPos[0] = fX;
    Actor().m_vPos[2] = Actor().m_vPrevPos[2] = fZ;
  }
  // Zeroing both flag words is what brings the troop into play; a test that needs a flag must set
  // it after this call. The other fields of the troop keep their values.
  S_TROOP& PutTroop(uint32_t dwTroop, uint32_t dwSide, float fX, float fZ) {
    S_TROOP& troop = m_pState->m_Troop[dwTroop];
    troop.m_dwSide = dwSide;
    troop.m_wFlags = 0;
    troop.m_wFlags2 = 0;
    troop.m_vPos[0] = fX;
    troop.m_vPos[2] = fZ;
    return troop;
  }
  // Scans the troop under the cursor: one surroundings step from cursor c.
  void ScanTroop(uint32_t dwTroop) {
    // This field is the scan cursor. One step looks at the troop it names and moves it on by one,
    // so it has to be set again before each scan of a chosen troop.
    Player().m_nStat0 = static_cast<int32_t>(dwTroop);
    UpdatePlayerSurroundings(0);
  }

  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_Mgr;
  CBannerHud m_Hud;
  int32_t m_nSavedStage = 0;
};

// ---- the surroundings ----------------------------------------------------------------

TEST_F(PlayerRulesTest, AFriendlyTroopWithin8000MakesThePlayersOwnSideWhateverIsNearer) {
  // A side 2 troop only 100 away, with nothing of side 1 tracked yet, so the nearest side decides.
  PutTroop(6, 2, 100.0f, 0.0f);
  ScanTroop(6);
  EXPECT_EQ(Player().m_nSubTroop[2], 6);
  EXPECT_EQ(Player().m_nHomeSide, 2);
  // 4,800 squared plus 6,400 squared is 64,000,000, the square of 8,000, and floats hold these
  // values exactly. The limit itself is therefore tested without rounding.
  PutTroop(5, 1, 4800.0f, 6400.0f);  // exactly 8,000 away
  ScanTroop(5);
  EXPECT_EQ(Player().m_nSubTroop[1], 5);
  EXPECT_EQ(Player().m_nHomeSide, 1) << "the own side at exactly 8,000";
  EXPECT_EQ(Player().m_nStat0, 6) << "the cursor moves on";
  // Just beyond: the nearest side again, though the troop stays tracked.
  m_pState->m_Troop[5].m_vPos[2] = 6401.0f;
  // Troop 40 is out of play, so this step tracks nothing new and just works out the side again
  // from the troops already tracked. Troop 5 is now about 8,000.8 away, which ends the own side's
  // precedence.
  ScanTroop(40);
  EXPECT_EQ(Player().m_nSubTroop[1], 5);
  EXPECT_EQ(Player().m_nHomeSide, 2);
}

// The player moves to side 2 so that the side 1 troops below count by distance and not as the
// player's own side. The surrounding side starts at 1 to show that the step really writes the 0.
TEST_F(PlayerRulesTest, WithNothingTrackedTheSurroundingSideIs0) {
  Player().m_nSide = 2;
  Player().m_nHomeSide = 1;
  ScanTroop(10);  // out of play
  EXPECT_EQ(Player().m_nHomeSide, 0);
  // Troops run from 0 to 79, and 80 in a tracked slot means no troop.
  EXPECT_EQ(Player().m_nSubTroop[0], 80);
  // A tracked troop that leaves play no longer counts, and any troop of its side
  // replaces it.
  PutTroop(11, 1, 2000.0f, 0.0f);
  ScanTroop(11);
  EXPECT_EQ(Player().m_nHomeSide, 1);
  m_pState->m_Troop[11].m_wFlags = 1u << 1;
  // The cursor is on troop 12, not 11, so the result shows that tracked troops are checked for
  // being in play at every step and not just when the scan comes round to them.
  ScanTroop(12);
  EXPECT_EQ(Player().m_nHomeSide, 0);
  // At 30,000 this troop is much farther away than troop 11 at 2,000. It is still taken, because a
  // tracked troop out of play offers no distance to beat.
  PutTroop(13, 1, 30000.0f, 0.0f);
  ScanTroop(13);
  EXPECT_EQ(Player().m_nSubTroop[1], 13);
}

// The player is on side 0, which has no troop in play, so the precedence of the own side cannot
// hide the comparison by distance.
TEST_F(PlayerRulesTest, TheNearestSideWinsTheLowerOnATieAndSomeTroopsAreNeverTracked) {
  Player().m_nSide = 0;
  PutTroop(1, 1, 9000.0f, 0.0f);
  PutTroop(2, 2, 0.0f, -9000.0f);
  ScanTroop(1);
  ScanTroop(2);
  EXPECT_EQ(Player().m_nHomeSide, 1) << "a tie keeps the lower side";
  // One unit nearer, 8,999 against 9,000, is enough to break the tie in favour of side 2.
  m_pState->m_Troop[2].m_vPos[2] = -8999.0f;
  ScanTroop(79);
  EXPECT_EQ(Player().m_nHomeSide, 2);
  EXPECT_EQ(Player().m_nStat0, 0) << "the cursor wraps after troop 79";

  // A nearer side-1 troop that is a player's, halted or farther is not taken.
  struct S_CASE {
    const char* m_pName;
    uint16_t m_wFlags;
    uint16_t m_wFlags2;
    float m_fX;
  };
  // Each case gives troop 30 one reason to be refused, so troop 1 at 9,000 must stay tracked for
  // side 1. The first three stand at 100 and would win on distance alone.
  for (const S_CASE& c : {S_CASE{"player's troop", 0, S_TROOP::kFlags2PlayerTroop, 100.0f},
                          S_CASE{"halted", S_TROOP::kFlagHalted, 0, 100.0f},
                          S_CASE{"out of play", 1u << 0, 0, 100.0f}, S_CASE{"farther", 0, 0, 9500.0f}}) {
    S_TROOP& troop = PutTroop(30, 1, c.m_fX, 0.0f);
    // The flags are written after PutTroop, which has just cleared them.
    troop.m_wFlags = c.m_wFlags;
    troop.m_wFlags2 = c.m_wFlags2;
    ScanTroop(30);
    EXPECT_EQ(Player().m_nSubTroop[1], 1) << c.m_pName;
  }
  // The same troop at the same place without flags is taken, which shows that the refusals above
  // came from the flags.
  PutTroop(30, 1, 100.0f, 0.0f);
  ScanTroop(30);
  EXPECT_EQ(Player().m_nSubTroop[1], 30);
  EXPECT_EQ(Player().m_nHomeSide, 1);
}

TEST_F(PlayerRulesTest, ARestoredCursorAndTrackedTroopsAreClampedBeforeUse) {
  S_PLAYER_SAVE save{};
  // Fills the save from the live record first, so the restore brings back usable values for the
  // fields this test does not change.
  SavePlayerRecord(Player(), &save);
  // A byte can hold 200 or 255, both beyond the last troop. Used as an index unchecked, either
  // would read past the troops.
  save.m_byStat0 = 200;
  save.m_abySubTroop[0] = 255;
  save.m_abySubTroop[1] = 3;
  save.m_abySubTroop[2] = 80;
  RestorePlayerRecord(save, &Player());
  // Written after the restore, since a byte in the save cannot carry a negative number.
  Player().m_nSubTroop[2] = -7;  // any stray value is none
  // Troop 0 is put in play so that a cursor reset from 200 to 0 leaves a trace: it becomes the
  // tracked troop of side 2.
  PutTroop(0, 2, 500.0f, 0.0f);
  PutTroop(3, 1, 500.0f, 0.0f);
  UpdatePlayerSurroundings(0);
  EXPECT_EQ(Player().m_nSubTroop[0], 80);
  EXPECT_EQ(Player().m_nSubTroop[1], 3);
  EXPECT_EQ(Player().m_nSubTroop[2], 0) << "the scan started over at troop 0";
  EXPECT_EQ(Player().m_nStat0, 1);
  EXPECT_EQ(Player().m_nHomeSide, 1);
}

// ---- the chain countdown ----------------------------------------------------------------

TEST_F(PlayerRulesTest, TheChainCountdownRunsWhileRestedOrHostileAndClearsTheChainAt0) {
  // The rest is judged on the player's own troop, so the record has to point at troop 7 and its
  // time stamp.
  Player().m_nTroop = 7;
  S_TROOP& own = PutTroop(7, 1, 0.0f, 0.0f);
  own.m_dwTimeStamp = 0;
  struct S_CASE {
    const char* m_pName;
    int32_t m_nCountdown;
    bool m_bHostile;
    bool m_bRested;
    int32_t m_nCountdownAfter;
    int32_t m_nChainAfter;
  };
  // Any one of the two conditions keeps the countdown going: 5 becomes 4 and the chain of 12
  // stays. With neither, 5 drops straight to 0 and the chain goes with it. Reaching 0 from 1
  // clears the chain even when both hold, while a countdown already at 0 leaves the chain alone.
  for (const S_CASE& c : {S_CASE{"1 with hostile surroundings", 1, true, true, 0, 0},
                          S_CASE{"hostile", 5, true, false, 4, 12},
                          S_CASE{"rested", 5, false, true, 4, 12},
                          S_CASE{"neither", 5, false, false, 0, 0},
                          S_CASE{"stopped", 0, false, false, 0, 12}}) {
    // Both values are set again for each case because the step changes them.
    Player().m_nGaugeA = 12;
    Player().m_nGaugeB = c.m_nCountdown;
    Player().m_nHomeSide = c.m_bHostile ? 2 : 0;
    // With a time stamp of 0 the troop has been left alone for 900 frames, which counts as rested,
    // or for 840, which does not.
    GetGameModeState().m_dwFrame = c.m_bRested ? 60 * 15 : 60 * 14;
    StepPlayerChainCountdown(0);
    EXPECT_EQ(Player().m_nGaugeB, c.m_nCountdownAfter) << c.m_pName;
    EXPECT_EQ(Player().m_nGaugeA, c.m_nChainAfter) << c.m_pName;
  }
}

// ---- the frame step ---------------------------------------------------------------------

TEST_F(PlayerRulesTest, TheFrameStepDropsAFriendlyLastHitTracksTheChainCountAndStepsOnceASecond) {
  CGameModeState& mode = GetGameModeState();
  // Officer 20 is hostile to the player's side 1 and officer 21 is not, which gives one last hit
  // to keep and one to drop.
  m_pState->m_OfficerEntry[20].m_dwSide = 2;
  m_pState->m_OfficerEntry[21].m_dwSide = 0;
  Player().m_nGaugeA = 3;
  Player().m_nGaugeB = 2;
  Player().m_nHomeSide = 0;
  Actor().m_Charge.m_nComboCount = 120;
  Player().m_nStat1 = 100;

  // Bit 14: nothing at all.
  Player().m_nLastHitOfficer = 21;
  // Frame 60 falls on a full second, so an open gate would let the countdown run as well. That it
  // stays at 2 shows the gate holds back everything.
  mode.m_dwFrame = 60;
  mode.SetFlagBits(kGameModeFlagChallenge);
  UpdatePlayerRules();
  EXPECT_EQ(Player().m_nLastHitOfficer, 21);
  EXPECT_EQ(Player().m_nStat1, 100);
  EXPECT_EQ(Player().m_nGaugeB, 2);
  mode.ClearFlagBits(kGameModeFlagChallenge);

  // Bit 2: the last hit only.
  mode.SetFlagBits(kGameModeFlagHaltAll);
  // The last hit is checked ahead of this gate, while the scan, the chain count and the countdown
  // come after it. Officer 150 stands for no officer.
  UpdatePlayerRules();
  EXPECT_EQ(Player().m_nLastHitOfficer, 150) << "side 0 is not hostile to side 1";
  EXPECT_EQ(Player().m_nStat0, 0) << "no scan";
  EXPECT_EQ(Player().m_nStat1, 100);
  EXPECT_EQ(Player().m_nGaugeB, 2);
  mode.ClearFlagBits(kGameModeFlagHaltAll);

  // A hostile last hit stays; the chain counts; no countdown off the second.
  Player().m_nLastHitOfficer = 20;
  // 61 is not a multiple of 60, so the countdown keeps its 2 while the scan still moves the cursor
  // from 0 to 1.
  mode.m_dwFrame = 61;
  UpdatePlayerRules();
  EXPECT_EQ(Player().m_nLastHitOfficer, 20);
  EXPECT_EQ(Player().m_nStat1, 120);
  EXPECT_EQ(Player().m_nStat0, 1);
  EXPECT_EQ(Player().m_nGaugeB, 2);
  // On the second the countdown runs out (neither rested nor hostile).
  Actor().m_Charge.m_nComboCount = 90;
  mode.m_dwFrame = 120;
  UpdatePlayerRules();
  EXPECT_EQ(Player().m_nStat1, 120) << "the highest count stays";
  EXPECT_EQ(Player().m_nGaugeB, 0);
  EXPECT_EQ(Player().m_nGaugeA, 0);
  // A count outside the actors' range never becomes the highest.
  Actor().m_Charge.m_nComboCount = -1;
  UpdatePlayerRules();
  EXPECT_EQ(Player().m_nStat1, 120);
}

// ---- the level-up ---------------------------------------------------------------------

TEST_F(PlayerRulesTest, ALevelRiseSetsTheActorUpAgainAndStartsTheBannerOutsideADemo) {
  S_CHARA_RECORD flow;
  flow.Reset(0);
  flow.m_dwExperience = 14000;
  Player().m_pFlowPlayer = &flow;
  Actor().m_Life = {10.0f, 4.0f, 4.0f};
  CheckPlayerLevelUp(0);
  EXPECT_EQ(flow.m_dwLevel, 14u);
  const S_STAT_BLOCK stats = ComputeCharaStats(flow);
  const float fLifeMax = std::min(static_cast<float>(stats.dwStat[0]), 1000.0f);
  // Stops the test unless the maximum has really grown, as the life check below would otherwise
  // prove little.
  ASSERT_GT(fLifeMax, 10.0f);
  EXPECT_FLOAT_EQ(Actor().m_fAttack, std::min(static_cast<float>(stats.dwStat[1]), 1000.0f));
  EXPECT_FLOAT_EQ(Actor().m_Life.m_fLifeMax, fLifeMax);
  // If the new maximum were 110, the life would go from 4 to 104, so the 6 points missing before
  // are still missing afterwards.
  EXPECT_FLOAT_EQ(Actor().m_Life.m_fLife, 4.0f + fLifeMax - 10.0f) << "the life moves by the change of its maximum";
  EXPECT_EQ(m_Hud.m_Banners, std::vector<uint32_t>{0});
  // The experience has not changed since the last call, so the stored level already matches it and
  // nothing is started.
  CheckPlayerLevelUp(0);
  EXPECT_EQ(m_Hud.m_Banners.size(), 1u) << "no rise, no banner";

  // In a demo the level and the actor rise without a banner.
  flow.m_dwExperience = 1000000;
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  CheckPlayerLevelUp(0);
  EXPECT_GT(flow.m_dwLevel, 14u);
  EXPECT_EQ(m_Hud.m_Banners.size(), 1u);
  EXPECT_FLOAT_EQ(Actor().m_fAttack, std::min(static_cast<float>(ComputeCharaStats(flow).dwStat[1]), 1000.0f));
  // The player record is global and would otherwise keep pointing at the local character record
  // after the test ends.
  Player().m_pFlowPlayer = nullptr;
}

// ---- players in area nodes --------------------------------------------------------------

TEST_F(PlayerRulesTest, PlayersAreFoundByTheirUnitsAreaNode) {
  // Player 1 on side 2 gets officer 6 and unit 40, and shares area node 9 with player 0, so only
  // the side tells them apart.
  SetUpPlayer(1, 2, 6, 40);
  Player(0).m_nUnit = 30;
  m_pState->m_Unit[30].m_dwAreaNode = 9;
  m_pState->m_Unit[40].m_dwAreaNode = 9;
  EXPECT_EQ(FindPlayerOfSideInNode(1, 9), 0u);
  EXPECT_EQ(FindPlayerOfSideInNode(2, 9), 1u);
  // The result is a player index, and 2 means that no player matches.
  EXPECT_EQ(FindPlayerOfSideInNode(0, 9), 2u);
  EXPECT_EQ(FindPlayerOfSideInNode(1, 8), 2u);
  m_pState->m_Base[4].m_dwPlaceNode = 9;
  m_pState->m_Base[5].m_dwPlaceNode = 8;
  EXPECT_TRUE(IsAnyPlayerInBaseNode(4));
  EXPECT_FALSE(IsAnyPlayerInBaseNode(5));
  // Base 20 is past the last base and yields false. The locators use the same number for no base.
  EXPECT_FALSE(IsAnyPlayerInBaseNode(20));
  // A player without a unit stands nowhere, not in node 128.
  Player(0).m_nUnit = 300;
  Player(1).m_nUnit = 300;
  m_pState->m_Base[5].m_dwPlaceNode = 128;
  EXPECT_FALSE(IsAnyPlayerInBaseNode(5));
  EXPECT_EQ(FindPlayerOfSideInNode(1, 128), 2u);
}

// ---- the locators -------------------------------------------------------------------------

TEST_F(PlayerRulesTest, TheSiegeLocatorTakesTheFirstAttackedPlanElseTheBaseGate) {
  // All three plans get the same rectangle and attacker, so the choice between them rests on state
  // and order. Plan 0 is then finished and skipped, and plan 1 wins over plan 2 by coming first.
  for (uint32_t p = 0; p < 3; ++p) {
    S_SIDE_PLAN& plan = m_pState->m_SidePlan[p];
    plan.m_nRectX0 = 1000, plan.m_nRectZ0 = 1000, plan.m_nRectX1 = 2000, plan.m_nRectZ1 = 2000;
    plan.m_nAttacker = 2;
    plan.m_nState = S_SIDE_PLAN::kStateIdle;
  }
  m_pState->m_SidePlan[0].m_nState = S_SIDE_PLAN::kStateFinished;
  MovePlayer(1500.0f, 1999.5f);
  // Moves just the current x out of the rectangle. The plan can now be found only through the
  // previous position, 1,500 and 1,999.5.
  Actor().m_vPos[0] = 5000.0f;  // the previous position counts
  uint32_t dwPlan = 0, dwBase = 0, dwGate = 0;
  EXPECT_TRUE(LocatePlayerSiegeOrGate(0, &dwPlan, &dwBase, &dwGate));
  EXPECT_EQ(dwPlan, 1u);
  // A siege plan takes precedence, and the base and gate then read 20 and 4, meaning none.
  EXPECT_EQ(dwBase, 20u);
  EXPECT_EQ(dwGate, 4u);
  // Attacker 3 is no side, so plans 1 and 2 stop counting as attacked, and plan 0 is already
  // finished.
  m_pState->m_SidePlan[1].m_nAttacker = 3;
  m_pState->m_SidePlan[2].m_nAttacker = 3;

  // No plan: the base gate zone in the actor's area.
  S_BASE& base = m_pState->m_Base[6];
  base.m_dwKind = 0;
  base.m_byFlag = 1;
  base.m_Post[2].m_dwState = 1;
  // The gate must lie in the same area as the player's officer entry, so the node is taken from
  // that entry instead of being written as a number.
  base.m_Post[2].m_dwAreaNode = GetOfficerEntryAreaId(m_pState->m_OfficerEntry[kOfficer]);
  // Encloses the previous position but not the current x of 5,000, so the gate search goes by the
  // previous position too.
  const int32_t anRect[4] = {1400, 1900, 1600, 2100};
  for (int i = 0; i < 4; ++i) base.m_Post[2].m_nWord[i] = anRect[i];
  EXPECT_TRUE(LocatePlayerSiegeOrGate(0, &dwPlan, &dwBase, &dwGate));
  // Plans run from 0 to 2, and 3 means no plan.
  EXPECT_EQ(dwPlan, 3u);
  EXPECT_EQ(dwBase, 6u);
  EXPECT_EQ(dwGate, 2u);
  base.m_Post[2].m_dwState = 0;
  EXPECT_FALSE(LocatePlayerSiegeOrGate(0, &dwPlan, &dwBase, &dwGate));
  EXPECT_EQ(dwBase, 20u);
  EXPECT_EQ(dwGate, 4u);
  // No player, no answer.
  EXPECT_FALSE(LocatePlayerSiegeOrGate(1, &dwPlan, &dwBase, &dwGate));
  // The call for a player out of range must return before it writes through the null outputs.
  EXPECT_FALSE(LocatePlayerSiegeOrGate(2, nullptr, nullptr, nullptr));
}

// The stage's answers as a test sets them: gimmick (kind, index) with a side, life and
// maximum; the events that have taken effect.
class CZoneQueries final : public IGimmickZoneQueries {
 public:
  struct S_OBJECT {
    uint32_t m_dwKind;
    uint32_t m_dwIndex;
    int32_t m_nSide;
    float m_fLife;
    float m_fMax;
  };
  // The range check comes first because shifting a 32-bit value by 32 or more is undefined.
  bool TestEvent(uint32_t dwEvent) const override { return dwEvent < 32 && (m_dwEvents >> dwEvent & 1u) != 0; }
  // For an unknown gimmick the output stays untouched and the result is false, so a caller must
  // look at the result before using the value. The life and maximum queries follow the same rule.
  bool GetSide(uint32_t k, uint32_t i, int32_t* pnSide) const override {
    const S_OBJECT* p = Find(k, i);
    if (p != nullptr) *pnSide = p->m_nSide;
    return p != nullptr;
  }
  bool GetLife(uint32_t k, uint32_t i, float* pfLife) const override {
    const S_OBJECT* p = Find(k, i);
    if (p != nullptr) *pfLife = p->m_fLife;
    return p != nullptr;
  }
  bool GetMaxLife(uint32_t k, uint32_t i, float* pfMax) const override {
    const S_OBJECT* p = Find(k, i);
    if (p != nullptr) *pfMax = p->m_fMax;
    return p != nullptr;
  }
  // Matches on kind and index together. The pointer leads into m_Objects and is good only until
  // that vector changes.
  const S_OBJECT* Find(uint32_t k, uint32_t i) const {
    for (const S_OBJECT& o : m_Objects) {
      if (o.m_dwKind == k && o.m_dwIndex == i) return &o;
    }
    return nullptr;
  }
  std::vector<S_OBJECT> m_Objects;
  // One bit for each event, so 1u << 2 means that event 2 alone has taken effect.
  uint32_t m_dwEvents = 0;
};

TEST_F(PlayerRulesTest, TheGimmickZoneShowsAStandingEnemyGimmickAroundThePlayer) {
  // Stage 10: gate 0 in x 59,000-61,000, z 48,000-51,000 after event 0; gate 1 in
  // x 63,000-65,000 after event 2.
  GetGameModeState().m_nStage = 10;
  CZoneQueries queries;
  // Life 12.6 must show as 13 and maximum 99.5 as 100, so the fractions are not simply cut off.
  queries.m_Objects = {{64, 0, 2, 12.6f, 99.5f}, {64, 1, 2, 40.0f, 0.2f}};
  queries.m_dwEvents = 1u << 0;
  MovePlayer(61000.0f, 51000.0f);  // the far corner is inside
  Actor().m_vPrevPos[0] = 0.0f;    // the current position counts
  uint32_t dwZone = 0, dwSide = 0, dwValue = 0, dwMax = 0;
  EXPECT_TRUE(LocatePlayerGimmickZone(queries, 0, &dwZone, &dwSide, &dwValue, &dwMax));
  EXPECT_EQ(dwZone, 0u);
  EXPECT_EQ(dwSide, 2u);
  EXPECT_EQ(dwValue, 13u);
  EXPECT_EQ(dwMax, 100u);

  struct S_CASE {
    const char* m_pName;
    float m_fX;
    float m_fLife0;
    int32_t m_nSide0;
    uint32_t m_dwEvents;
  };
  // Each case breaks one condition and expects the same answer: zone 2, side 3, value 0 and
  // maximum 1. Side 0 fails because it is not hostile to the player's side 1, and side 3 because
  // it is no side at all.
  for (const S_CASE& c : {S_CASE{"destroyed (value 0)", 60000.0f, 0.0f, 2, 1u},
                          S_CASE{"held by a friendly side", 60000.0f, 50.0f, 0, 1u},
                          S_CASE{"held by no side", 60000.0f, 50.0f, 3, 1u},
                          S_CASE{"its event not in effect", 60000.0f, 50.0f, 2, 0u},
                          S_CASE{"just outside", 61001.0f, 50.0f, 2, 1u},
                          S_CASE{"gate 1 before its event", 64000.0f, 50.0f, 2, 1u}}) {
    queries.m_Objects[0].m_fLife = c.m_fLife0;
    queries.m_Objects[0].m_nSide = c.m_nSide0;
    queries.m_dwEvents = c.m_dwEvents;
    MovePlayer(c.m_fX, 50000.0f);
    // Starting values that differ from the expected ones show that the outputs are written even
    // when no zone is found.
    dwZone = 0, dwSide = 0, dwValue = 9, dwMax = 9;
    EXPECT_FALSE(LocatePlayerGimmickZone(queries, 0, &dwZone, &dwSide, &dwValue, &dwMax)) << c.m_pName;
    EXPECT_EQ(dwZone, 2u) << c.m_pName;
    EXPECT_EQ(dwSide, 3u) << c.m_pName;
    EXPECT_EQ(dwValue, 0u) << c.m_pName;
    EXPECT_EQ(dwMax, 1u) << c.m_pName;
  }
  // Gate 1 once its event is in effect; a maximum below 1 shows as 1.
  queries.m_dwEvents = 1u << 2;
  MovePlayer(63000.0f, 48000.0f);
  EXPECT_TRUE(LocatePlayerGimmickZone(queries, 0, &dwZone, &dwSide, &dwValue, &dwMax));
  EXPECT_EQ(dwZone, 1u);
  EXPECT_EQ(dwValue, 40u);
  EXPECT_EQ(dwMax, 1u);
  // A stage without zones, a stage out of range, and the stage's own managers (none here).
  GetGameModeState().m_nStage = 1;
  EXPECT_FALSE(LocatePlayerGimmickZone(queries, 0, &dwZone, &dwSide, &dwValue, &dwMax));
  // Stage 23 is one past the end of the zone table, so the lookup has no entry to offer.
  GetGameModeState().m_nStage = 23;
  EXPECT_FALSE(LocatePlayerGimmickZone(queries, 0, &dwZone, &dwSide, &dwValue, &dwMax));
  GetGameModeState().m_nStage = 10;
  // This overload asks the stage's own managers instead of the double. None exist here, so the
  // zone found above with the double is not found.
  EXPECT_FALSE(LocatePlayerGimmickZone(0, &dwZone, &dwSide, &dwValue, &dwMax));
}

// The battle state's players step reaches the rules through the registered AI, once
// the battle has its world.
class PlayerRulesServicesTest : public ai_test::AiBattleTest {
 protected:
  // The services are registered by address, so they are taken out before the member is destroyed.
  void TearDown() override {
    RegisterBattleAiServices(nullptr);
    AiBattleTest::TearDown();
  }
  CBattleAiServices m_Services;
};

TEST_F(PlayerRulesServicesTest, TheBattlesPlayersStepRunsTheRules) {
  OpenBattle();
  RegisterBattleAiServices(&m_Services);
  CPlayerInfo& info = GetPlayerInfo();
  // The player info is global, so the count and the two fields used are saved here and written
  // back at the end. The check in between is an EXPECT, which lets the write-back run even if it
  // fails.
  const uint32_t dwSavedCount = info.m_dwPlayerCount;
  // Limits the step to player 0, the one prepared below.
  info.m_dwPlayerCount = 1;
  S_PLAYER_RECORD& player = info.m_Player[0];
  const int32_t nSavedSide = player.m_nSide;
  const int32_t nSavedLastHit = player.m_nLastHitOfficer;
  player.m_nSide = 0;
  State().m_OfficerEntry[7].m_dwSide = 0;
  player.m_nLastHitOfficer = 7;
  StepBattlePlayers();
  EXPECT_EQ(player.m_nLastHitOfficer, 150) << "an officer of the player's own side is dropped";
  player.m_nSide = nSavedSide;
  player.m_nLastHitOfficer = nSavedLastHit;
  info.m_dwPlayerCount = dwSavedCount;
}

TEST(StageGimmickZones, TheTableHoldsTheFiveZonesAndNothingElse) {
  uint32_t dwZones = 0;
  for (uint32_t s = 0; s < kStageZoneStageCount; ++s) {
    for (uint32_t z = 0; z < kStageZonesPerStage; ++z) {
      const S_STAGE_GIMMICK_ZONE* pZone = GetStageGimmickZone(s, z);
      // An ASSERT, because the lines below read through the pointer.
      ASSERT_NE(pZone, nullptr);
      if (pZone->m_nKind != kStageZoneNoKind) {
        ++dwZones;
        EXPECT_LT(pZone->m_nX0, pZone->m_nX1) << s;
      } else {
        // An unused slot must also carry event -1, so a zone left half filled in the table shows
        // up here.
        EXPECT_EQ(pZone->m_nEvent, -1) << s;
      }
    }
  }
  EXPECT_EQ(dwZones, 5u);
  EXPECT_EQ(GetStageGimmickZone(16, 0)->m_nKind, 76);
  EXPECT_EQ(GetStageGimmickZone(16, 0)->m_nEvent, 5);
  EXPECT_EQ(GetStageGimmickZone(23, 0), nullptr);
  // A stage has slots 0 and 1, which is why the locator can use 2 for no zone.
  EXPECT_EQ(GetStageGimmickZone(0, 2), nullptr);
}

}  // namespace
