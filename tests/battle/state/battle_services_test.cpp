// The HUD, sound and actor services: calls reach the registered provider and do
// nothing, with empty answers, without one.
#include <gtest/gtest.h>

#include <cstring>

#include "battle/state/battle_actor_services.h"
#include "battle/state/battle_hud_services.h"
#include "battle/state/battle_sound_services.h"
#include "tests/battle/state/battle_actor_double.h"
#include "tests/battle/state/battle_hud_double.h"
#include "tests/battle/state/battle_sound_double.h"

namespace {

TEST(BattleServices, WithoutProvidersNothingIsFoundAndNamesReadEmpty) {
  ASSERT_EQ(GetBattleHudServices(), nullptr);
  ASSERT_EQ(GetBattleSoundServices(), nullptr);
  ASSERT_EQ(GetBattleActorServices(), nullptr);
  char szName[8];
  // Filled without a terminator, so the name can read empty only if the call itself writes the end
  // of the string.
  std::memset(szName, 'x', sizeof(szName));
  GetBattleNameText(kBattleNameOfficer, 3, szName, sizeof(szName));
  EXPECT_STREQ(szName, "");
  BindMessageList(kScenarioMessageListFirst, S_SCENARIO_MESSAGE_LIST{});
  EXPECT_FALSE(IsBattleMusicPlaying());
  EXPECT_EQ(GetPlayingBattleMusicTrack(), -1);
  // These two return nothing to check; the test only needs them to come back without a provider.
  StopBattleMusic(200);
  RequestBattleMusic(3, kBattleMusicVolume);
  float vPosition[4] = {1, 2, 3, 4};
  float fValue = 5.0f;
  EXPECT_FALSE(GetActorPosition(0, vPosition));
  EXPECT_FALSE(GetActorYaw(0, &fValue));
  EXPECT_FALSE(GetActorLife(0, &fValue));
  // The failed queries must leave the caller's values as they were, so the starting 1 and 5 are
  // still there.
  EXPECT_EQ(vPosition[0], 1.0f);
  EXPECT_EQ(fValue, 5.0f);
}

TEST(BattleServices, CallsReachTheRegisteredProviders) {
  {
    CBattleHudDouble hud;
    // Room for eleven characters and the terminator. "officer 42" takes ten and fits whole; with
    // the five-dash tail it would be fifteen, so just one dash remains.
    char szName[12];
    GetBattleNameText(kBattleNameOfficer, 42, szName, sizeof(szName));
    EXPECT_STREQ(szName, "officer 42");
    // A provider that writes to the end is cut and terminated.
    hud.m_LongNameTail = "-----";
    GetBattleNameText(kBattleNameOfficer, 42, szName, sizeof(szName));
    EXPECT_STREQ(szName, "officer 42-");
    S_SCENARIO_MESSAGE_LIST list;
    list.m_dwCount = 0;
    BindMessageList(kScenarioMessageListSecond, list);
    EXPECT_EQ(hud.m_nBindings, 1);
  }
  // The double's destructor has cleared the registration at the end of the scope.
  EXPECT_EQ(GetBattleHudServices(), nullptr);
  {
    CBattleSoundDouble sound;
    RequestBattleMusic(9, kBattleMusicVolume);
    EXPECT_TRUE(IsBattleMusicPlaying());
    EXPECT_EQ(GetPlayingBattleMusicTrack(), 9);
    StopBattleMusic(200);
    // Only the last recorded call is compared, so the entries left by the request and the queries
    // do not matter here.
    EXPECT_EQ(sound.m_aCalls.back(), "stop 200");
  }
  {
    CBattleActorDouble actors;
    // Indexing the map creates actor 3; without an entry the double would return false and leave
    // the yaw alone.
    actors.m_Actors[3].m_fYaw = 0.25f;
    float fYaw = 0.0f;
    EXPECT_TRUE(GetActorYaw(3, &fYaw));
    EXPECT_EQ(fYaw, 0.25f);
  }
}

}  // namespace
