// The briefing map of a resumed battle on stage 7 drawn from the interim save through
// the stage's registered services: the saved ship and vessel records, not the running
// ones, place the moving gimmicks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/save/interim_save.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_gimmick_save.h"
#include "stage/view_stage_services_impl.h"
#include "tests/stage/managers/briefing_stage_fixture.h"
#include "tools/stage/briefing_writer.h"
#include "tools/sample/sample_sky.h"
#include "view/briefing/briefing_scene.h"
#include "view/core/view_set.h"
#include "view/core/view_stage_services.h"

namespace landscape_test {
namespace {

class GimmickBriefingTest : public BriefingStageTest {
 protected:
  void SetUp() override {
    StageShaderTest::SetUp();
    GetGameModeState().ClearFlagBits(~0u);
    RegisterViewStageServices(GetStageViewServices());
    ASSERT_TRUE(RegisterStageManagerInterimSave());
    ASSERT_NE(CreateBattleViewSet(), nullptr);
    ASSERT_TRUE(GetBattleViewSet()->SetupBriefingView());
  }
  void TearDown() override {
    for (uint32_t dwPart = kInterimSaveStageBaseManager; dwPart < kInterimSavePartCount; ++dwPart)
      RegisterInterimSaveHooks(dwPart, {});
    CInterimSave& save = GetGameData()->m_InterimSave;
    std::memset(static_cast<void*>(&save), 0, sizeof(save));
    CStageGimmickManager::Destroy();
    RegisterViewStageServices(nullptr);
    DestroyBattleState();
    DestroyBattleViewSet();
    GetGameModeState().ClearFlagBits(~0u);
    GetGameFlow()->m_iStage = 0;
    StageShaderTest::TearDown();
  }
};

TEST_F(GimmickBriefingTest, AResumedBattlesMapPlacesTheShipsWhereTheSaveHasThem) {
  CStageGimmickManager* p = CStageGimmickManager::Create();
  ASSERT_NE(p, nullptr);
  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwGimmickShips = 4;
  counts.dwVessels = 1;
  ASSERT_TRUE(p->Allocate(7, counts));
  // Ship 2 waits at its end point, 5000 from its start: the whole of its travel (50
  // along +x on the map); the others wait at their start; the vessel was removed.
  const S_VECTOR4 aStarts[4] = {{32000, 2600, 12000, 1}, {52000, 2600, 40000, 1}, {15000, 2600, 44000, 1},
                                {29000, 2600, 56000, 1}};
  for (uint32_t s = 0; s < 4; ++s) p->m_pShips[s].m_vPosition = aStarts[s], p->m_pShips[s].m_nState = 1;
  p->m_pShips[2].m_vPosition.x = 20000.0f;
  p->m_pShips[2].m_nState = 5;
  p->m_pVessel->m_nState = 5;
  GetGameData()->m_InterimSave.Capture();
  // The running stage has moved on since.
  p->m_pShips[2].m_vPosition.x = 15000.0f;
  p->m_pVessel->m_nState = 1;

  GetGameModeState().SetFlagBits(kGameModeFlagBriefing | kGameModeFlagResume);
  OpenStage7();
  CBriefingScene scene;
  ASSERT_TRUE(scene.Load());
  scene.SetObjectsUsed(0);
  scene.BuildObjects(1.0f);
  // The ground, then gimmicks 0 to 3; the vessel is gone.
  ASSERT_EQ(scene.GetObjectsUsed(), 5u);
  EXPECT_EQ(scene.GetObject(3).m_mWorld.m[12], 50.0f) << "ship 2 at its end point";
  EXPECT_EQ(scene.GetObject(1).m_mWorld.m[12], 0.0f);
  EXPECT_EQ(scene.GetObject(4).m_mWorld.m[14], 0.0f);
  scene.Unload();
}

}  // namespace
}  // namespace landscape_test
