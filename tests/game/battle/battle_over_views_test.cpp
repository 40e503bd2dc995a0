// The battle-over sequence on a whole battle: its first frame poses the players for the
// end and starts their game-over views through the running view control.
#include <gtest/gtest.h>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/game_flow.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "game/battle/battle_over.h"
#include "game/battle/main_routine.h"
#include "tests/actor/battle_frame_fixture.h"
#include "tools/sample/battle/sample_battle.h"
#include "view/camera/game_over_view_control.h"
#include "view/camera/view_control_manager.h"

namespace {

class BattleOverViewsTest : public actor_test::BattleFrameTest {};

TEST_F(BattleOverViewsTest, TheFirstFrameStartsBothPlayersGameOverViews) {
  // A second player on the same character, so both views take part.
  GetGameFlow()->m_aiCharacterId[1] = tools::kSampleOfficerTypes[0];
  OpenBattle();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(LoadBattleOnJob());
  EnterBattle();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(GetPlayerInfo().m_dwPlayerCount, 2u);
  for (int f = 0; f < 5; ++f) RunBattleFrame();

  CViewControlManager* pCameras = GetViewControlManager();
  ASSERT_NE(pCameras, nullptr);
  // The battle start's loads bind each view to its player. The sample data has no
  // win/lose camera motions, so the load stops before the binding: it is made here, and
  // the views follow their players instead of playing motions.
  for (uint32_t i = 0; i < 2; ++i) {
    pCameras->m_aGameOver[i].Load(i);
    pCameras->m_aGameOver[i].m_dwPlayer = i;
    EXPECT_EQ(pCameras->m_aGameOver[i].m_nState, kGameOverIdle);
  }

  CGameModeState& mode = GetGameModeState();
  mode.m_nOutcome = 2;
  mode.SetFlagBits(kGameModeFlagBattleOver);
  CMainRoutine routine;
  UpdateBattleOver(routine);
  EXPECT_EQ(routine.m_dwEndFrame, 1u);

  const CActWorld& world = *m_pMgr->m_pActWorld;
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(testing::Message() << "player " << i + 1);
    const CGameOverViewControl& view = pCameras->m_aGameOver[i];
    EXPECT_EQ(view.m_nState, GetGameOverViewState(2, i));
    EXPECT_EQ(view.m_fTime, 0.0f);
    const CActPlayer& player = world.m_aPlayer[i];
    EXPECT_EQ(view.m_vAnchorPosition.x, player.m_vPos[0]) << "anchored on the posed player";
    EXPECT_EQ(view.m_vAnchorPosition.z, player.m_vPos[2]);
  }
  // The views run in the battle's frames from here on.
  for (int f = 0; f < 3; ++f) {
    UpdateBattleOver(routine);
    RunBattleFrame();
  }
  EXPECT_GT(pCameras->m_aGameOver[0].m_fTime, 0.0f);
  EXPECT_GT(pCameras->m_aGameOver[1].m_fTime, 0.0f);
}

}  // namespace
