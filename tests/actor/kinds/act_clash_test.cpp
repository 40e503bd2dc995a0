// The clash contest: its starting balance, the presses and chance of each update, the
// cost of a cycle without a press, the win at 64 or 0, the push, recoil and draw when
// the clash motion ends, and a clash whose opponent has gone.
#include "actor/kinds/act_clash.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/motion/act_motion_player.h"
#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_hud_services.h"
#include "tests/actor/motion/act_motion_fixture.h"
#include "tests/support/doubles/battle_hud_services_double.h"
#include "tests/support/random_draws.h"

namespace {

using namespace motion_commands_test;

// Stands in for the HUD and keeps each gauge call in order, so that a case can check both how
// often the gauge was sent and with what values.
class CGaugeHud : public CBattleHudServicesDouble {
 public:
  void SetClashGauge(float fRatio, uint32_t dwActor) override { aGauge.emplace_back(fRatio, dwActor); }
  std::vector<std::pair<float, uint32_t>> aGauge;
};

// The bit Press writes into the first state word; the word holds nothing else in these cases.
constexpr uint64_t kAttack = 1;

// Two actors share one loaded clash motion and one unit data. A case calls StartClash, may then
// overwrite the balance, and drives the contest with StepClash, passing the player each time.
class ClashTest : public MotionCommandsTest {
 protected:
  void SetUp() override {
    MotionCommandsTest::SetUp();
    // A clash motion of 120 frames.
    tools::A1gFile file = MotionFile(0.3f);
    // The length has to be changed before Load, because the motion is built from the file there.
    // LastFrame depends on it.
    file.fLength = 120.0f;
    m_pClash = Load(file);
    ASSERT_NE(m_pClash, nullptr);
    // The finishing link plays 418 and holds the loser in 419.
    m_pUnit->m_aAttackRows[kClashWinMotion - kFirstAttackMotion].wLinkMotion = 419;
    GetGameModeState().m_nDifficulty = 1;  // balance 0
    GetGameModeState().m_nLevel = 0;       // balance 45
    for (CActPlayer* p : {&m_Player, &m_Rival}) {
      p->Activate();
      p->m_pMotionData = m_pClash;
      p->m_fMotionFrame = 0.0f;
      p->m_fMotionSpeed = 1.0f;
      // Gauge and maximum are equal, so one drain leaves exactly 0 and an untouched gauge still
      // reads 300.
      p->m_fRavokGaugeMax = 300.0f;
      p->m_fRavokGauge = 300.0f;
      p->m_pUnitData = m_pUnit.get();
      p->m_nMotion = 416;
    }
    m_Player.m_dwActFlags = kActFlagPlayer1;
    // The officer numbers differ so that the gauge case can tell which actor was reported: it
    // expects the rival's 7.
    m_Player.m_nOfficer = 3;
    // The yaws differ too, so that the win case can tell whose facing was kept.
    m_Player.m_fYaw = 0.5f;
    m_Rival.m_dwActFlags = kActFlagPlayer2;
    m_Rival.m_nOfficer = 7;
    m_Rival.m_fYaw = -2.0f;
    // Starts at -1 because 0 is the neutral motion; a queued return to neutral would otherwise
    // look like no change.
    m_Player.m_nNextMotion = m_Rival.m_nNextMotion = -1;
    CheckMotion();
  }
  // Difficulty and level live in a global object, so they are put back to 0 or later tests would
  // start from another balance.
  void TearDown() override {
    GetGameModeState().m_nDifficulty = 0;
    GetGameModeState().m_nLevel = 0;
    MotionCommandsTest::TearDown();
  }

  void Press(CActPlayer& p, bool bOn) { p.m_adwStateFlags[0] = bOn ? static_cast<uint32_t>(kAttack) : 0u; }

  // The clash motion's last step: the update in which it ends.
  float LastFrame() const { return std::max(GetMotionFrameCount(m_pClash) - 1.0f, 0.0f); }
  // The clash motion is long enough to be between its start and its last step.
  void CheckMotion() const { ASSERT_NEAR(GetMotionFrameCount(m_pClash), 120.0f, 0.01f); }

  // The sum of the chance steps the generator gives over n updates from the seed.
  static float ChanceOver(uint32_t dwSeed, uint32_t n) {
    SetRandomSeed(dwSeed);
    float f = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
      // One draw belongs to each update. A remainder of 0 lowers the balance by 0.0388889, 1
      // raises it by the same amount and 2 leaves it.
      const uint32_t r = DrawRandom() % 3;
      f += r == 0 ? -0.0388889f : (r == 1 ? 0.0388889f : 0.0f);
    }
    // Seeds again so that the StepClash calls that follow get the same draws that were just
    // summed, and not the ones after them.
    SetRandomSeed(dwSeed);
    return f;
  }
  // The next two draws leave the balance alone (each 2 modulo 3).
  static void QuietDraws() { test_support::SeedWithDraws({2, 2}); }

  CMotionData* m_pClash = nullptr;
  S_CLASH_RECORD m_Clash;
  CActPlayer m_Player;
  CActPlayer m_Rival;
};

TEST_F(ClashTest, StartingBalance) {
  CActData opponent;
  opponent.SetOps(&g_ActHumanOps);
  // Eight bytes hold skills 0 to 63. The loop rewrites this array after it has been handed to the
  // player, so the cases rely on m_SkillBits seeing later changes.
  uint8_t abySkills[8] = {};
  m_Player.m_SkillBits = abySkills;
  auto pState = std::make_unique<CBattleState>();
  // Entries 9 and 10 differ only in unit type. In the table, 331 goes with a gain of 4 and 332
  // with a gain of 8, for the models that gain at all.
  pState->m_OfficerEntry[9].m_dwUnitType = 331;
  pState->m_OfficerEntry[10].m_dwUnitType = 332;
  // The terms add up. Difficulty 0 gives 4, level 0 gives 45, skill 62 gives 6 and model 46 with
  // officer 9 gives 4, which makes the 59 of the last row. Power mode 3 takes 16 off, so 32
  // becomes 16, while mode 2 takes nothing.
  const struct {
    int32_t nDifficulty;
    int32_t nLevel;
    bool bSkill62;
    int8_t cPowerMode;
    uint8_t byModel;
    int16_t nOfficer;
    bool bBattle;
    float fBalance;
  } kCases[] = {
      {0, 0, false, 0, 0, 9, true, 49.0f},     {1, 0, false, 0, 0, 9, true, 45.0f},
      {2, 1, false, 0, 0, 9, true, 40.0f},     {3, 2, false, 0, 0, 9, true, 37.0f},
      {4, 5, false, 0, 0, 9, true, 32.0f},     {0, 3, true, 0, 0, 9, true, 52.0f},
      {1, 0, false, 3, 0, 9, true, 29.0f},     {1, 0, false, 2, 0, 9, true, 45.0f},
      {1, 0, false, 0, 41, 9, true, 49.0f},    {1, 0, false, 0, 46, 10, true, 53.0f},
      {1, 0, false, 0, 47, 9, true, 45.0f},    {1, 0, false, 0, 41, 9, false, 45.0f},
      {1, 0, false, 0, 44, -1, true, 53.0f},   // no officer entry: +8
      // Values out of the tables are clamped before they index them.
      {9, 0, false, 0, 0, 9, true, 37.0f},     {-3, 40, false, 0, 0, 9, true, 44.0f},
      {4, 5, false, 3, 0, 9, true, 16.0f},     {0, 0, true, 0, 46, 9, true, 59.0f},
  };
  for (const auto& c : kCases) {
    GetGameModeState().m_nDifficulty = c.nDifficulty;
    GetGameModeState().m_nLevel = c.nLevel;
    // Skill 62 is bit 6 of byte 7. The byte is written in both cases, so the skill does not carry
    // over into the next row.
    abySkills[62 / 8] = c.bSkill62 ? static_cast<uint8_t>(1u << (62 % 8)) : 0;
    opponent.m_cPowerMode = c.cPowerMode;
    opponent.m_bUnitType = c.byModel;
    opponent.m_nOfficer = c.nOfficer;
    // Without a battle state there is no officer entry to read: model 41 with officer 9 then stays
    // at 45 instead of 49.
    SetActBattleState(c.bBattle ? pState.get() : nullptr);
    StartClash(&m_Clash, &m_Player, &opponent);
    EXPECT_EQ(m_Clash.fBalance, c.fBalance) << c.nDifficulty << "/" << c.nLevel << " model " << int{c.byModel};
    EXPECT_EQ(m_Clash.bActive, 1);
    EXPECT_EQ(m_Clash.pOpponent, &opponent);
    EXPECT_EQ(m_Player.m_pParent, &opponent);
    EXPECT_EQ(opponent.m_pParent, &m_Player);
  }
  // Clears the global pointer before pState frees the battle state it points to.
  SetActBattleState(nullptr);
}

TEST_F(ClashTest, PressesEachCycleMoveOnlyByPressesAndChance) {
  // A press moves the balance 2 towards the presser's win, and a 20-frame cycle without a player
  // press costs 2. Six presses give 12; two empty cycles give -4; 39 frames end only one cycle, so
  // -2. The rival's idle cycles move nothing.
  const struct {
    uint32_t dwSeed;
    uint32_t dwFrames;
    uint32_t dwPressEvery;  // the player presses on the first frame of every n; 0 never
    bool bRivalPresses;     // the rival presses on the tenth frame of every cycle
    float fMoved;           // what presses and missed cycles move, chance aside
  } kCases[] = {
      {7, 60, 20, false, 6.0f},    // three presses, no cycle missed
      {11, 60, 10, false, 12.0f},  // six presses
      {7, 40, 0, false, -4.0f},    // two cycles without a press
      {99, 40, 20, true, 0.0f},    // each side presses once a cycle
      {5, 39, 0, false, -2.0f},    // the second cycle has not ended
  };
  for (const auto& c : kCases) {
    StartClash(&m_Clash, &m_Player, &m_Rival);
    // Must come after StartClash and right before the loop, because it leaves the generator at the
    // seed. A draw in between would shift the whole sequence.
    const float fChance = ChanceOver(c.dwSeed, c.dwFrames);
    for (uint32_t f = 0; f < c.dwFrames; ++f) {
      // The test for 0 comes first and keeps the remainder from dividing by zero.
      Press(m_Player, c.dwPressEvery != 0 && f % c.dwPressEvery == 0);
      Press(m_Rival, c.bRivalPresses && f % 20 == 10);
      StepClash(&m_Clash, &m_Player);
      // No row may reach a win. The highest possible balance is 45 + 12 + 60 * 0.0388889, about
      // 59.3, still below 64.
      ASSERT_EQ(m_Clash.bActive, 1) << "seed " << c.dwSeed << " frame " << f;
    }
    EXPECT_NEAR(m_Clash.fBalance, 45.0f + c.fMoved + fChance, 1e-4f) << "seed " << c.dwSeed;
  }
}

TEST_F(ClashTest, ReachingSixtyFourOrZeroWinsAtOnce) {
  // One press is enough in each row: 63 + 2 passes 64, and 1 - 2 falls below 0.
  const struct {
    float fBalance;
    bool bPlayerPresses;
    bool bPlayerWins;
  } kCases[] = {{63.0f, true, true}, {1.0f, false, false}};
  for (const auto& c : kCases) {
    // The row before left the two actors linked as rider and carried, so parents, link flags and
    // motions are reset before the next clash.
    for (CActPlayer* p : {&m_Player, &m_Rival}) {
      p->m_pParent = nullptr;
      p->m_dwActFlags &= ~(kActFlagRider | kActFlagCarried);
      p->m_nMotion = 416;
    }
    m_Player.m_fYaw = 0.5f;
    m_Rival.m_fYaw = -2.0f;
    QuietDraws();
    StartClash(&m_Clash, &m_Player, &m_Rival);
    // Set after StartClash, which writes its own starting balance into the record.
    m_Clash.fBalance = c.fBalance;
    m_Player.m_fMotionFrame = 0.0f;  // whatever the clash motion's frame
    Press(m_Player, c.bPlayerPresses);
    Press(m_Rival, !c.bPlayerPresses);
    StepClash(&m_Clash, &m_Player);
    // The winner seizes the loser at once, facing the way it faced.
    CActPlayer& winner = c.bPlayerWins ? m_Player : m_Rival;
    CActPlayer& loser = c.bPlayerWins ? m_Rival : m_Player;
    EXPECT_EQ(winner.m_nMotion, kClashWinMotion);
    EXPECT_EQ(loser.m_nMotion, 419);
    EXPECT_EQ(winner.m_pParent, &loser);
    EXPECT_EQ(loser.m_pParent, &winner);
    EXPECT_NE(winner.m_dwActFlags & kActFlagRider, 0u);
    EXPECT_NE(loser.m_dwActFlags & kActFlagCarried, 0u);
    EXPECT_EQ(winner.m_fYaw, c.bPlayerWins ? 0.5f : -2.0f) << "the winner's yaw";
    EXPECT_EQ(m_Clash.bActive, 0);
    EXPECT_EQ(m_Clash.pOpponent, nullptr);
    EXPECT_EQ(m_Clash.fBalance, 0.0f);
  }
}

TEST_F(ClashTest, TheEndOfTheClashMotionPushesRecoilsOrDraws) {
  const struct {
    // The player pushes only above 39 and the rival only below 24; from 24 to 39, both ends
    // included, both recoil. Whoever recoils loses the gauge, and the one who pushes keeps it.
    float fBalance;
    int16_t nPlayerMotion;
    int16_t nRivalMotion;
    bool bPlayerDrained;
    bool bRivalDrained;
  } kCases[] = {
      {39.5f, kClashPushMotion, kClashRecoilMotion, false, true},
      {39.0f, kClashRecoilMotion, kClashRecoilMotion, true, true},  // a draw
      {30.0f, kClashRecoilMotion, kClashRecoilMotion, true, true},
      {24.0f, kClashRecoilMotion, kClashRecoilMotion, true, true},  // a draw
      {23.5f, kClashRecoilMotion, kClashPushMotion, true, false},
  };
  for (const auto& c : kCases) {
    // The two quiet draws cover the two StepClash calls below, so the balance is still exactly the
    // row's value when the outcome is chosen.
    QuietDraws();
    StartClash(&m_Clash, &m_Player, &m_Rival);
    m_Clash.fBalance = c.fBalance;
    for (CActPlayer* p : {&m_Player, &m_Rival}) {
      p->m_fRavokGauge = 300.0f;
      p->m_nMotion = 416;
    }
    Press(m_Player, false);
    Press(m_Rival, false);
    // Half a frame before the last step the clash must go on, even with a balance that already
    // decides it.
    m_Player.m_fMotionFrame = LastFrame() - 0.5f;
    StepClash(&m_Clash, &m_Player);
    EXPECT_EQ(m_Clash.bActive, 1) << "the motion has not reached its end";
    EXPECT_EQ(m_Player.m_nMotion, 416);

    m_Player.m_fMotionFrame = LastFrame();
    StepClash(&m_Clash, &m_Player);
    EXPECT_EQ(m_Clash.bActive, 0) << c.fBalance;
    EXPECT_EQ(m_Player.m_nMotion, c.nPlayerMotion) << c.fBalance;
    EXPECT_EQ(m_Rival.m_nMotion, c.nRivalMotion) << c.fBalance;
    EXPECT_EQ(m_Player.m_fRavokGauge, c.bPlayerDrained ? 0.0f : 300.0f) << c.fBalance;
    EXPECT_EQ(m_Rival.m_fRavokGauge, c.bRivalDrained ? 0.0f : 300.0f) << c.fBalance;
    // Starting a push or recoil may change the motion data, so the clash motion is put back for
    // the next row.
    m_Player.m_pMotionData = m_Rival.m_pMotionData = m_pClash;
  }
  // Nothing in the loop clears these flags, so one check at the end covers all the rows.
  EXPECT_EQ((m_Player.m_dwActFlags | m_Rival.m_dwActFlags) & (kActFlagRider | kActFlagCarried), 0u) << "no link";
}

TEST_F(ClashTest, AGoneOpponentEndsTheClashWithoutTouchingItsSlot) {
  StartClash(&m_Clash, &m_Player, &m_Rival);
  m_Rival.Deactivate();
  // A marker value: had the clash queued a motion for the rival, 55 would be gone.
  m_Rival.m_nNextMotion = 55;
  Press(m_Player, true);
  StepClash(&m_Clash, &m_Player);
  EXPECT_EQ(m_Clash.bActive, 0);
  EXPECT_EQ(m_Clash.pOpponent, nullptr);
  EXPECT_EQ(m_Player.m_nNextMotion, 0) << "back to neutral";
  EXPECT_EQ(m_Player.m_pParent, nullptr) << "no link to the freed slot";
  EXPECT_EQ(m_Rival.m_nNextMotion, 55) << "the freed slot is left alone";
  EXPECT_EQ(m_Player.m_dwActFlags & kActFlagRider, 0u) << "no finishing link";
  // An inactive record does nothing.
  StepClash(&m_Clash, &m_Player);
  EXPECT_EQ(m_Player.m_nNextMotion, 0);
}

TEST_F(ClashTest, ReleaseQueuesRecoilOrNeutralForBoth) {
  // The second pass expects 0 where the first left the recoil motion, so it also shows that the
  // queued motion is replaced.
  for (bool bToNeutral : {false, true}) {
    StartClash(&m_Clash, &m_Player, &m_Rival);
    m_Player.m_fMotionFrame = 12.0f;
    m_Rival.m_fMotionFrame = 30.0f;
    ReleaseClash(&m_Clash, &m_Player, bToNeutral);
    const int16_t nExpected = bToNeutral ? 0 : kClashRecoilMotion;
    EXPECT_EQ(m_Player.m_nNextMotion, nExpected);
    EXPECT_EQ(m_Rival.m_nNextMotion, nExpected);
    EXPECT_EQ(m_Clash.bActive, 0);
    EXPECT_EQ(m_Clash.pOpponent, nullptr);
  }
}

TEST_F(ClashTest, TheHudGaugeShowsTheBalanceInABattle) {
  CGaugeHud hud;
  RegisterBattleHudServices(&hud);
  QuietDraws();
  StartClash(&m_Clash, &m_Player, &m_Rival);
  m_Clash.fBalance = 32.0f;
  // This step has no press, no chance and no finished cycle, so the balance is still 32 for the
  // next one.
  StepClash(&m_Clash, &m_Player);
  EXPECT_TRUE(hud.aGauge.empty()) << "no battle, no gauge";
  auto pState = std::make_unique<CBattleState>();
  SetActBattleState(pState.get());
  QuietDraws();
  Press(m_Player, true);
  StepClash(&m_Clash, &m_Player);
  // Both globals are cleared before the assertion below, which can leave the test early while hud
  // and pState are about to be destroyed.
  SetActBattleState(nullptr);
  RegisterBattleHudServices(nullptr);
  ASSERT_EQ(hud.aGauge.size(), 1u);
  // The press lifts 32 to 34, and the gauge gets it as a share of the winning 64, here 0.53125.
  EXPECT_FLOAT_EQ(hud.aGauge[0].first, 34.0f / 64.0f);
  EXPECT_EQ(hud.aGauge[0].second, 7u) << "shown for the opponent";
}

TEST(ClashGauge, DrainTakesAFullMaximum) {
  // The maximum is subtracted and the result is held between 0 and the maximum. 750 - 500 leaves
  // 250, 1500 - 500 = 1000 is cut to 500, and with a maximum of 0 nothing can remain.
  const struct {
    float fGauge, fMax, fAfter;
  } kCases[] = {{0.0f, 500.0f, 0.0f},      {250.0f, 500.0f, 0.0f},    {500.0f, 500.0f, 0.0f},
                {750.0f, 500.0f, 250.0f},  {1500.0f, 500.0f, 500.0f}, {100.0f, 0.0f, 0.0f}};
  for (const auto& c : kCases) {
    CActData actor;
    actor.m_fRavokGauge = c.fGauge;
    actor.m_fRavokGaugeMax = c.fMax;
    DrainGauge(&actor);
    EXPECT_EQ(actor.m_fRavokGauge, c.fAfter) << c.fGauge << " of " << c.fMax;
  }
}

}  // namespace
