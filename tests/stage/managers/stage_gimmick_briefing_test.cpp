// The briefing map drawn through the stage's registered services: on stage 7 of a
// resumed battle the saved ship and vessel records, not the running ones, place the
// moving gimmicks; on stages 10 and 13 the battle's stage gimmick bits show their
// ground entries.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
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
#include "tools/sample/stage/sample_sky.h"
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

// The battle's gimmick bits are the stage flags the map reads: in a briefing, bit 0
// shows ground entry 1 and bit 1 entry 2 of stage 10; bit 0 shows entry 1 of stage 13,
// resumed or not.
TEST_F(GimmickBriefingTest, TheBattlesGimmickBitsShowTheGroundEntriesOfStages10And13) {
  struct SCase {
    uint32_t dwStage;
    uint32_t dwModeFlags;
    uint32_t dwGimmickBits;
    std::vector<uint32_t> expected;  // the ground entries drawn, in order
  };
  const uint32_t kBriefing = kGameModeFlagBriefing;
  const uint32_t kResumed = kGameModeFlagBriefing | kGameModeFlagResume;
  const SCase aCases[] = {
      {10, kBriefing, 0, {0}},          {10, kBriefing, 1, {0, 1}},    {10, kBriefing, 2, {0, 2}},
      {10, kBriefing, 3, {0, 1, 2}},    {10, kBriefing, 0xFFFCu, {0}}, {13, kBriefing, 1, {0, 1}},
      {13, 0, 1, {0, 1}},               {13, kResumed, 1, {0, 1}},     {13, kBriefing, 2, {0}},
  };
  CBattleState* pState = CreateBattleState();
  ASSERT_NE(pState, nullptr);
  for (const SCase& c : aCases) {
    SCOPED_TRACE("stage " + std::to_string(c.dwStage) + ", mode flags " + std::to_string(c.dwModeFlags) +
                 ", gimmick bits " + std::to_string(c.dwGimmickBits));
    pState->m_Mission.m_dwGimmickBits = c.dwGimmickBits;
    EXPECT_EQ(GetStageViewServices()->GetBattleStageFlags(), c.dwGimmickBits);
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(c.dwModeFlags);
    if (m_bArchiveOpen) CloseLinkDataArchive();
    OpenStage(c.dwStage, 3);
    CBriefingScene scene;
    ASSERT_TRUE(scene.Load());
    scene.SetObjectsUsed(0);
    scene.BuildObjects(1.0f);
    std::vector<uint32_t> drawn;
    for (uint32_t i = 0; i < scene.GetObjectsUsed(); ++i) {
      const CBriefingObject& o = scene.GetObject(i);
      for (uint32_t k = 0; k < scene.GetModelCount(CBriefingScene::kSetGround); ++k) {
        if (o.m_dwSet == CBriefingScene::kSetGround && o.m_pModel == scene.GetModelEntry(CBriefingScene::kSetGround, k))
          drawn.push_back(k);
      }
    }
    EXPECT_EQ(drawn, c.expected);
    scene.Unload();
  }
  DestroyBattleState();
  EXPECT_EQ(GetStageViewServices()->GetBattleStageFlags(), 0u) << "no battle, no flags";
}

}  // namespace
}  // namespace landscape_test
