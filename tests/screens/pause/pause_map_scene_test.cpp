// The pause menu over stage 0's sample briefing map: the markers that do not fit the
// scene's 96 objects (the officers' first, then the point markers), the map's depth
// clear, the view set's menu scene and the map's heap block given back on release,
// and, offscreen on Mesa, the mode-0 menu's picture at frame 80.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/core/game_heap.h"
#include "platform/headless/gfx_log.h"
#include "app/core/game_random.h"
#include "app/game_flow.h"
#include "app/screen_fade.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "screens/pause/pause_menu.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/support/screen_harness.h"
#include "tools/link_data_writer.h"
#include "tools/sample/battle/sample_briefing.h"
#include "ui/draw/screen_fader.h"
#include "ui/widgets/message_box.h"
#include "view/briefing/briefing_scene.h"
#include "view/core/view_set.h"

namespace pause_map_scene_test {

// The players' officers stand at (1234 + 1000 p, 777).
class COfficerPlacement final : public CBattleActorServicesDouble {
 public:
  bool GetOfficerPlacement(uint32_t dwPlayer, float (&v)[4], float* pfYaw) override {
    v[0] = 1234.0f + 1000.0f * static_cast<float>(dwPlayer);
    v[1] = 0.0f;
    v[2] = 777.0f;
    v[3] = 1.0f;
    *pfYaw = 0.5f;
    return true;
  }
};

template <bool kPicture>
class PauseMapSceneTestBase : public test_support::ScreenHarnessTest {
 protected:
  PauseMapSceneTestBase() : ScreenHarnessTest(kPicture) {}
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // Stage 0's briefing map in the archive from now on (the 2D layer and the tables
    // were loaded from the harness's archive already).
    GetLinkDataArchive()->Close();
    std::vector<tools::S_SAMPLE_ENTRY> entries;
    tools::AppendSampleBriefing(&entries);
    CLinkDataWriter writer;
    for (const tools::S_SAMPLE_ENTRY& entry : entries) writer.SetPlain(entry.dwId, entry.bytes);
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    ASSERT_NE(CMessageBox::Create(), nullptr);
    RegisterScreenFaderAsScreenFade();
    RegisterBattleActorServices(&m_Actors);
    ASSERT_NE(CreateBattleViewSet(), nullptr);
    CGameFlow& flow = *GetGameFlow();
    m_iSavedStage = flow.m_iStage;
    m_iSavedMode = flow.m_iMode;
    m_iSavedSecond = flow.m_aiCharacterId[1];
    flow.m_iStage = 0;
    flow.m_iMode = 2;
    flow.m_aiCharacterId[1] = 5;  // two players
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    for (S_BATTLE_SIDE& side : m_pState->m_Side) side.m_dwArmy = 17;
    GetPlayerInfo().m_Player[0].m_nTroop = 0;
    GetPlayerInfo().m_Player[1].m_nTroop = 1;
    for (uint32_t p = 0; p < 2; ++p) m_pState->m_Troop[p].m_vPos[0] = 30000.0f + 2000.0f * static_cast<float>(p);
  }
  void TearDown() override {
    ReleasePauseMenuObject();
    DestroyBattleState();
    DestroyBattleViewSet();
    GetPlayerInfo().m_Player[0].m_nTroop = GetPlayerInfo().m_Player[1].m_nTroop = 80;
    CGameFlow& flow = *GetGameFlow();
    flow.m_iStage = m_iSavedStage;
    flow.m_iMode = m_iSavedMode;
    flow.m_aiCharacterId[1] = m_iSavedSecond;
    RegisterBattleActorServices(nullptr);
    RegisterScreenFade(nullptr);
    CMessageBox::Destroy();
    ScreenHarnessTest::TearDown();
  }
  // n entries over the three side lists, 36 to a side; every side lists troops 2 on
  // (one troop may stand in several lists: the lists can then hold more markers than
  // the battle has troops).
  void AddTroops(uint32_t n) {
    for (uint32_t s = 0; s < 3 && n > 0; ++s) {
      S_BATTLE_SIDE& side = m_pState->m_Side[s];
      side.m_TroopList.Clear();
      side.m_dwArmy = s;
      side.m_dwTeam = s;
      side.m_dwCommanderTroop = 2;
      for (uint32_t i = 0; i < 36 && n > 0; ++i, --n) {
        const uint32_t t = 2 + i;
        side.m_TroopList.Append(static_cast<uint8_t>(t));
        m_pState->m_Troop[t].m_dwUnitType = 300;
        m_pState->m_Troop[t].m_vPos[0] = 500.0f * static_cast<float>(t);
        m_pState->m_Troop[t].m_vPos[2] = 20000.0f;
      }
    }
  }
  // The marker objects of the scene standing at a battle position's map x and z.
  static uint32_t CountAt(const CBriefingScene& scene, float x, float z) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < scene.GetObjectsUsed(); ++i) {
      const CBriefingObject& o = scene.GetObject(i);
      if (o.m_dwSet == CBriefingScene::kSetMarker && std::fabs(o.m_mWorld.m[12] - x * 0.01f) < 1e-3f &&
          std::fabs(o.m_mWorld.m[14] - z * 0.01f) < 1e-3f)
        ++n;
    }
    return n;
  }

  COfficerPlacement m_Actors;
  CBattleState* m_pState = nullptr;
  int32_t m_iSavedStage = 0, m_iSavedMode = 0, m_iSavedSecond = 0;
};

using PauseMapSceneTest = PauseMapSceneTestBase<false>;
using PauseMapPictureTest = PauseMapSceneTestBase<true>;

TEST_F(PauseMapSceneTest, OfficerMarkersAreTheFirstDropped) {
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  ASSERT_TRUE(CreatePauseMenuObject());
  CPauseMenu& menu = *GetPauseMenu();
  ASSERT_NE(menu.m_pScene, nullptr);
  ASSERT_TRUE(menu.m_pScene->IsLoaded());
  const CBriefingScene& scene = *menu.m_pScene;
  // Without side lists: the scene's own objects, 2 troop, 8 point and 2 officer markers.
  menu.Open(1);
  menu.m_Map.Update();
  const uint32_t dwBase = scene.GetObjectsUsed();
  ASSERT_LT(dwBase, 96u);
  EXPECT_EQ(CountAt(scene, 1234.0f, 777.0f), 1u);
  EXPECT_EQ(CountAt(scene, 2234.0f, 777.0f), 1u);
  // One marker too many: the second officer's goes.
  AddTroops(96 - dwBase + 1);
  menu.Open(1);
  menu.m_Map.Update();
  EXPECT_EQ(scene.GetObjectsUsed(), 96u);
  EXPECT_EQ(CountAt(scene, 1234.0f, 777.0f), 1u);
  EXPECT_EQ(CountAt(scene, 2234.0f, 777.0f), 0u);
  EXPECT_EQ(CountAt(scene, 0.0f, 0.0f), 8u);  // the point markers
  // Four too many: both officers and two point markers.
  AddTroops(96 - dwBase + 4);
  menu.Open(1);
  menu.m_Map.Update();
  EXPECT_EQ(CountAt(scene, 1234.0f, 777.0f), 0u);
  EXPECT_EQ(CountAt(scene, 0.0f, 0.0f), 6u);
  // The projection of the map's target lies at the screen centre once the fly-in ends.
  for (int i = 0; i < 60; ++i) menu.m_Map.Update();
  float sx = 0.0f, sy = 0.0f;
  menu.m_Map.ProjectToScreen(32000.0f, 32000.0f, &sx, &sy);  // the centre of stage 0's 640 x 640 map
  EXPECT_NEAR(sx, 640.0f, 1.0f);
  // The map's draw clears the depth alone before the scene (the 2D layer stays).
  plat::GfxLog& log = plat::GfxGetLog(m_pDevice->GetD3DDevice());
  log.Clear();
  menu.m_Map.Draw();
  const std::vector<plat::GfxLogRecord> clears = log.Filter(plat::GfxCall::Clear);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].a[1], plat::D3DCLEAR_ZBUFFER);
  ReleasePauseMenuObject();
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
  EXPECT_EQ(GetBattleViewSet()->m_pBriefingScene, nullptr);
}

TEST_F(PauseMapPictureTest, BriefingMenuAtFrame80) {
  ASSERT_TRUE(CreatePauseMenuObject());
  CPauseMenu& menu = *GetPauseMenu();
  ASSERT_NE(menu.m_pScene, nullptr);
  SetRandomSeed(7);
  menu.Open(0);
  // 79 frames stepped without a picture (software GL would spend minutes drawing the
  // mist on them), the 80th drawn and kept.
  for (int i = 0; i < 79; ++i) menu.Update();
  TakeScreenshots(1);
  Frame([&] { menu.Update(); }, [&] { menu.Draw(); });
  TakeScreenshots(0);
  const std::vector<std::string> aShots = Screenshots();
  ASSERT_EQ(aShots.size(), 1u);
  uint32_t dwWidth = 0, dwHeight = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(ReadScreenshot(aShots[0], &dwWidth, &dwHeight, &argb)) << aShots[0];
  ASSERT_EQ(dwWidth, 2000u);
  uint32_t dwDistinct = 0;
  for (uint32_t c : argb) dwDistinct += c != argb[0];
  EXPECT_GT(dwDistinct, argb.size() / 20) << "the picture is flat";
  // The command list (left half of the middle) stands out from the backdrop below it.
  auto mean = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    double d = 0.0;
    uint32_t n = 0;
    for (uint32_t y = y0; y < y1; y += 4) {
      for (uint32_t x = x0; x < x1; x += 4) {
        const uint32_t c = argb[size_t{static_cast<uint32_t>(y * 1.5f + 60)} * 2000 + static_cast<uint32_t>(x * 1.5f + 40)];
        d += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        ++n;
      }
    }
    return n != 0 ? d / n : 0.0;
  };
  EXPECT_GT(std::abs(mean(140, 180, 560, 380) - mean(140, 600, 560, 700)), 30.0);
}

}  // namespace pause_map_scene_test
