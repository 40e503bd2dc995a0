// The HUD, sound and actor services: calls reach the registered provider and do
// nothing, with empty answers, without one.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_hud_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/services/battle_stage_services.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_effect_double.h"
#include "tests/battle/services/battle_hud_double.h"
#include "tests/battle/services/battle_sound_double.h"

namespace {

TEST(BattleServices, WithoutProvidersNothingIsFoundAndNamesReadEmpty) {
  // The doubles register in their constructor and register null in their destructor, so a null
  // here proves that no double is still alive; the empty answers below depend on that.
  ASSERT_EQ(GetBattleHudServices(), nullptr);
  ASSERT_EQ(GetBattleSoundServices(), nullptr);
  ASSERT_EQ(GetBattleActorServices(), nullptr);
  char szName[8];
  // The buffer starts full of non-zero bytes with no terminator, so it can read as empty only if
  // the call itself writes the terminator.
  std::memset(szName, 'x', sizeof(szName));
  GetBattleNameText(kBattleNameOfficer, 3, szName, sizeof(szName));
  EXPECT_STREQ(szName, "");
  BindMessageList(kScenarioMessageListFirst, S_SCENARIO_MESSAGE_LIST{});
  EXPECT_FALSE(IsBattleMusicPlaying());
  EXPECT_EQ(GetPlayingBattleMusicTrack(), -1);
  StopBattleMusic(200);
  RequestBattleMusic(3, kBattleMusicVolume);
  float vPosition[4] = {1, 2, 3, 4};
  float fValue = 5.0f;
  EXPECT_FALSE(GetActorPosition(0, vPosition));
  EXPECT_FALSE(GetActorYaw(0, &fValue));
  EXPECT_FALSE(GetActorLife(0, &fValue));
  // The outputs were preset to 1 and 5, so a getter that returned false but still wrote its output
  // would be caught here.
  EXPECT_EQ(vPosition[0], 1.0f);
  EXPECT_EQ(fValue, 5.0f);
}

TEST(BattleServices, WithoutProvidersTheRulesCallsChangeNothing) {
  ASSERT_EQ(GetBattleAiServices(), nullptr);
  ASSERT_EQ(GetBattleEffectServices(), nullptr);
  ASSERT_EQ(GetBattleStageServices(), nullptr);
  PostKoMilestoneEvent(0, 100);
  OnPlayerKoMilestone(0);
  AnnounceTroopDispatch(1, 2, 0);
  EXPECT_FALSE(HasBattleWorld());
  S_UNIT_AI_VIEW view;
  view.m_dwAreaNode = 5;
  EXPECT_FALSE(GetUnitAiRecord(3, &view));
  EXPECT_EQ(view.m_dwAreaNode, 5u);
  float vPlace[4] = {1, 2, 3, 4};
  EXPECT_FALSE(ProposeMemberPlace(3, 1, 7, vPlace));
  EXPECT_FALSE(IsNavCellBlocked(4, 4));
  EXPECT_EQ(GetTroopAiFlags(3), 0u);
  // 80 is one past the troop numbers 0 to 79 that the AI double keeps, so the answer cannot be
  // confused with a real troop, as 0 could.
  EXPECT_EQ(GetTroopAiTroop(3), 80u);
  SetTroopAiFlags(3, kTroopAiFlagHalted);
  StartOfficerAi(3);
  StopOfficerAi(3);
  SetActorModeByte(3, 2);
  UpdateUnitAiState(3);

  S_OFFICER_SPAWN_RECORD record;
  EXPECT_FALSE(SpawnOfficerActor(3, 400, record, kSpawnNoPlayer));
  RemoveActor(3);
  EXPECT_EQ(CreateItem(6, vPlace, 3600.0f, 0.0f, 6), kItemNone);
  EXPECT_FALSE(MovePositionIntoArea(vPlace));
  AdjustPositionForSiege(vPlace);
  // The actor double would have added 10 to this component in MovePositionIntoArea; with no
  // provider it keeps its 1.
  EXPECT_EQ(vPlace[0], 1.0f);
  float fValue = 9.0f;
  uint32_t dwValue = 9;
  EXPECT_FALSE(GetGroundAt(vPlace, &fValue));
  EXPECT_FALSE(GetActorLifeMax(3, &fValue));
  EXPECT_FALSE(GetActorMountHorseRow(3, &dwValue));
  EXPECT_FALSE(StageCollGetFloorInfo(vPlace, &fValue, &dwValue));
  EXPECT_FALSE(IsNoEnterBlocked(vPlace));
  // The three getters that take fValue share it, so one comparison covers them all; dwValue does
  // the same for the mount row and the contact kind.
  EXPECT_EQ(fValue, 9.0f);
  EXPECT_EQ(dwValue, 9u);
  PlayItemEffect(0);
  PushHudPopup(3, 15, 0);
  char szText[8];
  std::memset(szText, 'x', sizeof(szText));
  FormatLogMessage(4, 1, 2, 3, szText, sizeof(szText));
  EXPECT_STREQ(szText, "");
  std::memset(szText, 'x', sizeof(szText));
  // The buffer must still come back terminated although one of the names is null.
  FormatLogBattleText(17, "a", 0, nullptr, 3, szText, sizeof(szText));
  EXPECT_STREQ(szText, "");
}

TEST(BattleServices, CallsReachTheRegisteredProviders) {
  {
    CBattleHudDouble hud;
    char szName[12];
    GetBattleNameText(kBattleNameOfficer, 42, szName, sizeof(szName));
    EXPECT_STREQ(szName, "officer 42");
    // A provider that writes to the end is cut and terminated.
    hud.m_LongNameTail = "-----";
    GetBattleNameText(kBattleNameOfficer, 42, szName, sizeof(szName));
    // The full text "officer 42-----" has 15 characters; the 12-byte buffer holds 11 and the
    // terminator, so just one dash survives.
    EXPECT_STREQ(szName, "officer 42-");
    S_SCENARIO_MESSAGE_LIST list;
    list.m_dwCount = 0;
    BindMessageList(kScenarioMessageListSecond, list);
    EXPECT_EQ(hud.m_nBindings, 1);
  }
  // The double's destructor has run at the end of the block, which leaves no provider for the next
  // one.
  EXPECT_EQ(GetBattleHudServices(), nullptr);
  {
    CBattleSoundDouble sound;
    RequestBattleMusic(9, kBattleMusicVolume);
    EXPECT_TRUE(IsBattleMusicPlaying());
    EXPECT_EQ(GetPlayingBattleMusicTrack(), 9);
    StopBattleMusic(200);
    // The queries for the playing track are not recorded by the double, so the stop is the last
    // entry, after the request.
    EXPECT_EQ(sound.m_aCalls.back(), "stop 200");
  }
  {
    CBattleActorDouble actors;
    // Indexing the map creates actor 3 with its default values; without this entry GetActorYaw
    // would return false.
    actors.m_Actors[3].m_fYaw = 0.25f;
    float fYaw = 0.0f;
    EXPECT_TRUE(GetActorYaw(3, &fYaw));
    EXPECT_EQ(fYaw, 0.25f);
  }
  {
    CBattleEffectDouble effects;
    PlayItemEffect(4);
    // The braces make a list holding the single item 4, not four zero items.
    EXPECT_EQ(effects.m_adwItems, std::vector<uint32_t>{4});
  }
  {
    CBattleHudDouble hud;
    char szText[12];
    // A provider that writes to the end is cut and terminated.
    FormatLogMessage(4, 10, 20, 30, szText, sizeof(szText));
    // "message 4 (10 20 30)" is cut after 11 characters, which is right behind the opening
    // bracket, leaving the twelfth byte for the terminator.
    EXPECT_STREQ(szText, "message 4 (");
  }
}

}  // namespace
