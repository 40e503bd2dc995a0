// The battle HUD services that reach the HUD elements: a level-up starts the banner of
// the player who rose, and a clash's push reaches the struggle gauge of the player
// locked with the opponent.
#include <gtest/gtest.h>

#include <map>

#include "battle/services/battle_hud_services.h"
#include "battle/troops/player_info.h"
#include "tests/support/battle_actor_services_double.h"
#include "tests/ui/hud/hud_fixture.h"
#include "ui/battle_hud_services_impl.h"

namespace {

// Actors standing at fixed places on the ground.
class CPlacedActors final : public CBattleActorServicesDouble {
 public:
  bool GetActorPosition(uint32_t dwActor, float (&v)[4]) override {
    const auto it = m_X.find(dwActor);
    if (it == m_X.end()) return false;
    v[0] = it->second, v[1] = 0.0f, v[2] = 0.0f, v[3] = 1.0f;
    return true;
  }
  std::map<uint32_t, float> m_X;
};

class HudServicesTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    m_pSavedHud = GetBattleHudServices();
    RegisterBattleHudServicesImpl();
    RegisterBattleActorServices(&m_Actors);
    CPlayerInfo& info = GetPlayerInfo();
    m_dwSavedCount = info.m_dwPlayerCount;
    for (uint32_t p = 0; p < kMaxPlayers; ++p) m_anSavedOfficer[p] = info.m_Player[p].m_nOfficer;
  }
  void TearDown() override {
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = m_dwSavedCount;
    for (uint32_t p = 0; p < kMaxPlayers; ++p) info.m_Player[p].m_nOfficer = m_anSavedOfficer[p];
    RegisterBattleActorServices(nullptr);
    RegisterBattleHudServices(m_pSavedHud);
    HudTest::TearDown();
  }
  void MakeTwoPlayers() {
    GetGameModeState().m_dwFlags = kGameModeFlagTwoPlayers;
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = 2;
    info.m_Player[0].m_nOfficer = 10;
    info.m_Player[1].m_nOfficer = 11;
    m_Actors.m_X = {{10, 0.0f}, {11, 5000.0f}, {42, 4800.0f}};
  }

  CPlacedActors m_Actors;
  IBattleHudServices* m_pSavedHud = nullptr;
  uint32_t m_dwSavedCount = 0;
  int32_t m_anSavedOfficer[kMaxPlayers] = {};
};

TEST_F(HudServicesTest, LevelUpStartsTheBannerOfThePlayerWhoRose) {
  MakeTwoPlayers();
  CHudLevelUpBanner::Create(true);
  StartLevelUpBanner(1);
  EXPECT_FALSE(GetHudLevelUpBanner(0)->IsFlashing());
  EXPECT_TRUE(GetHudLevelUpBanner(1)->IsFlashing());
  StartLevelUpBanner(2);  // no such player: nothing
  CHudLevelUpBanner::Destroy();
  StartLevelUpBanner(0);  // no banner (a challenge battle): nothing
}

TEST_F(HudServicesTest, ClashPushReachesTheGaugeOfThePlayerNearestTheOpponent) {
  CHudTargetGauge::Create(false);
  SetClashGauge(0.25f, 42);
  EXPECT_TRUE(GetHudTargetGauge(0)->IsVisible()) << "one player: always player 0's gauge";
  EXPECT_EQ(GetHudTargetGauge(0)->GetShownValue(), 250);
  CHudTargetGauge::Destroy();

  MakeTwoPlayers();
  CHudTargetGauge::Create(true);
  SetClashGauge(0.75f, 42);
  EXPECT_FALSE(GetHudTargetGauge(0)->IsVisible());
  ASSERT_TRUE(GetHudTargetGauge(1)->IsVisible());
  EXPECT_EQ(GetHudTargetGauge(1)->GetShownValue(), 750);

  SetClashGauge(0.5f, 77);  // an opponent without an actor: player 0's gauge
  EXPECT_TRUE(GetHudTargetGauge(0)->IsVisible());
}

}  // namespace
