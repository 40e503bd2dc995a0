// The hand-over of an officer's commands to its real actor: what the driver writes is
// what the actor's own update reads (the command mask, the command direction and the
// wish vectors), a computer officer's walk press turns into a walk of its actor toward
// the wish, and an officer a player drives keeps the player's commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "actor/core/act_base.h"
#include "actor/action/update_action_normal.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_values.h"
#include "tests/ai/driver/officer_action_fixture.h"

namespace {

// The action the walk probe stands in for (the settle hub: no override interrupts it);
// its own handlers are put back after.
constexpr int32_t kHandOverProbeAction = ACT_SETTLE;
constexpr float kHandOverWish = 1.0f;  // about 57 degrees right of +z

int32_t DecideHandOverWalk(S_OFFICER_AI& /*officer*/) { return kHandOverProbeAction; }
// Walk along a heading: button 2 pressed with a facing wish that stays until the next think.
void ExecuteHandOverWalk(S_OFFICER_AI& officer) {
  FaceOnly(officer, kHandOverWish);
  SetOfficerButtons(officer, kOfficerButton2);
}

class ActorCommandHandOverTest : public officer_action_test::OfficerActionTest {
 protected:
  void SetUp() override {
    OfficerActionTest::SetUp();
    if (HasFatalFailure()) return;
    m_Saved = GetOfficerActionHandlers(kHandOverProbeAction);
    SetOfficerActionHandlers(kHandOverProbeAction, &DecideHandOverWalk, &ExecuteHandOverWalk);
    m_dwSavedPlayers = GetPlayerInfo().m_dwPlayerCount;
    GetPlayerInfo().m_dwPlayerCount = 0;
  }
  void TearDown() override {
    GetPlayerInfo().m_dwPlayerCount = m_dwSavedPlayers;
    SetOfficerActionHandlers(kHandOverProbeAction, m_Saved.m_pfnDecide, m_Saved.m_pfnExecute);
    OfficerActionTest::TearDown();
  }
  // Officer id standing still in the walk probe, thinking on the next frame.
  CActData& StartWalker(uint32_t dwId) {
    Activate(dwId, 0, 10, 5000.0f, 0.0f, 5000.0f);
    S_OFFICER_AI& record = Record(dwId);
    record.m_nAction = kHandOverProbeAction;
    record.m_dwThinkTimer = 1;
    CActData& actor = Actor(dwId);
    actor.m_nMotion = 0;
    actor.m_fMotionFrame = 10.0f;
    actor.m_pMotionData = m_pUnit->GetRowMotion(0);
    actor.m_fYaw = 0.0f;
    actor.m_nActKind = kActKindOfficer;
    return actor;
  }
  void RunDriverFrame() {
    Parties().UpdateOfficerAi();
    ++m_dwFrame;
  }

  S_OFFICER_ACTION_HANDLERS m_Saved;
  uint32_t m_dwSavedPlayers = 0;
};

TEST_F(ActorCommandHandOverTest, ComputerOfficersWalkPressMakesItsActorWalkTowardTheWish) {
  CActData& actor = StartWalker(6);
  actor.m_anCounter[2] = 3;  // a struggle count running
  RunDriverFrame();

  const uint64_t qwCommand = actor.m_adwStateFlags[0] | (uint64_t{actor.m_adwStateFlags[1]} << 32);
  EXPECT_EQ(qwCommand, kOfficerButton2);
  EXPECT_FLOAT_EQ(actor.m_fPresetYaw, kHandOverWish);
  const auto nX = static_cast<int16_t>(std::sin(kHandOverWish) * 127.0f);
  const auto nZ = static_cast<int16_t>(std::cos(kHandOverWish) * 127.0f);
  EXPECT_EQ(actor.m_anCounter[0], nX);
  EXPECT_EQ(actor.m_anCounter[1], nZ);
  EXPECT_EQ(actor.m_anCounter[3], nX);
  EXPECT_EQ(actor.m_anCounter[4], nZ);
  EXPECT_EQ(actor.m_anCounter[2], 3) << "the struggle count is the actor's own";

  // The actor's own update, reading only its command block, starts a walk toward it.
  CUpdateHumanActionNormal normal(&actor);
  ASSERT_TRUE(normal.Run());
  EXPECT_GE(actor.m_nNextMotion, 1);
  EXPECT_LE(actor.m_nNextMotion, 4) << "one of the four walks";
  EXPECT_NEAR(WrapActAngle(actor.m_fTurnYawTarget + GetRowFacingOffset(m_pUnit->m_aMotionRows[actor.m_nNextMotion]
                                                                            .adwFlags[0]) -
                           kHandOverWish),
              0.0f, 1e-5f)
      << "the walk heads along the wish";
}

TEST_F(ActorCommandHandOverTest, APlayersOfficerNeverOverwritesItsActorsCommands) {
  CActData& actor = StartWalker(7);
  Record(7).m_dwFlags |= kOfficerAiPlayerUnit;
  actor.m_adwStateFlags[0] = 0x00000044u;  // what the player's pad holds
  actor.m_adwStateFlags[1] = 0x1u;
  actor.m_fPresetYaw = -2.0f;
  actor.m_anCounter[0] = -115;
  for (int i = 0; i < 130; ++i) RunDriverFrame();
  EXPECT_EQ(actor.m_adwStateFlags[0], 0x00000044u);
  EXPECT_EQ(actor.m_adwStateFlags[1], 0x1u);
  EXPECT_FLOAT_EQ(actor.m_fPresetYaw, -2.0f);
  EXPECT_EQ(actor.m_anCounter[0], -115);

  // In the demo battle the computer drives the players' units as well.
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  Record(7).m_dwThinkTimer = 1;
  RunDriverFrame();
  EXPECT_FLOAT_EQ(actor.m_fPresetYaw, kHandOverWish);
}

}  // namespace
