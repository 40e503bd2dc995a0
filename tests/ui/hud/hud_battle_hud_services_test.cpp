// The battle HUD services that reach the HUD elements: a level-up starts the banner of
// the player who rose, and a clash's push reaches the struggle gauge of the player
// locked with the opponent.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "battle/events/event_actions.h"
#include "battle/events/event_manager.h"
#include "battle/events/event_script.h"
#include "battle/services/battle_hud_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/troops/player_info.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/support/doubles/battle_sound_services_double.h"
#include "tests/ui/hud/hud_fixture.h"
#include "tools/battle/message_file_writer.h"
#include "ui/battle_hud_services_impl.h"
#include "ui/text/font_set.h"
#include "ui/hud/battle_message_window.h"
#include "ui/resources/mes_table.h"

namespace {

// Actors standing at fixed places on the ground.
class CPlacedActors final : public CBattleActorServicesDouble {
 public:
  // An actor missing from the map returns false and leaves v unwritten, which is how a test plays
  // an opponent without an actor. Actors differ only in x, so distances can be read straight from
  // the map.
  bool GetActorPosition(uint32_t dwActor, float (&v)[4]) override {
    const auto it = m_X.find(dwActor);
    if (it == m_X.end()) return false;
    v[0] = it->second, v[1] = 0.0f, v[2] = 0.0f, v[3] = 1.0f;
    return true;
  }
  std::map<uint32_t, float> m_X;
};

// Puts the real HUD services on top of the HUD fixture, with placed actors below them, so a call
// made by the battle side can be followed to the HUD element it changes.
class HudServicesTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    // Fetched before the next line replaces the registered services, so that TearDown can put the
    // former ones back.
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
    // m_Actors is a member of the fixture, so the global pointer to it must be dropped before the
    // fixture goes away.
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
    // Opponent 42 stands 200 from officer 11 but 4800 from officer 10, so player 1 is the one
    // locked with it.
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
  // With two players the valid indices are 0 and 1. This call and the one after Destroy pass
  // simply by returning.
  StartLevelUpBanner(2);  // no such player: nothing
  CHudLevelUpBanner::Destroy();
  StartLevelUpBanner(0);  // no banner (a challenge battle): nothing
}

TEST_F(HudServicesTest, ClashPushReachesTheGaugeOfThePlayerNearestTheOpponent) {
  CHudTargetGauge::Create(false);
  // No actor has been placed yet, so this also shows that one player needs no position lookup.
  SetClashGauge(0.25f, 42);
  EXPECT_TRUE(GetHudTargetGauge(0)->IsVisible()) << "one player: always player 0's gauge";
  // The gauge counts in thousandths, so 0.25 reads as 250.
  EXPECT_EQ(GetHudTargetGauge(0)->GetShownValue(), 250);
  CHudTargetGauge::Destroy();

  MakeTwoPlayers();
  CHudTargetGauge::Create(true);
  SetClashGauge(0.75f, 42);
  EXPECT_FALSE(GetHudTargetGauge(0)->IsVisible());
  ASSERT_TRUE(GetHudTargetGauge(1)->IsVisible());
  EXPECT_EQ(GetHudTargetGauge(1)->GetShownValue(), 750);

  SetClashGauge(0.5f, 77);  // an opponent without an actor: player 0's gauge
  // This gauge was still hidden after the previous push, so only the fallback can have shown it.
  EXPECT_TRUE(GetHudTargetGauge(0)->IsVisible());
}

// A voice stream that is ready and a voice that keeps playing.
class CReadyVoice final : public CBattleSoundServicesDouble {
 public:
  // Being ready at once lets the waiting voice message move on at the next event manager update.
  bool CheckVoiceStream() override { return true; }
  bool IsVoicePlaying() override { return true; }
};

class HudServicesMessageTest : public HudServicesTest {
 protected:
  void SetUp() override {
    HudServicesTest::SetUp();
    if (HasFatalFailure()) return;
    CBattleMessageWindow::Create(false);
    ASSERT_NE(m_pWindow = GetBattleMessageWindow(), nullptr);
    // The store the scenario's lists are bound into (the message file itself is not needed).
    CreateBattleMessages();
    ASSERT_NE(GetBattleMessages(), nullptr);
    // Each text starts with its two-character prefix (sound kind and colour).
    m_Texts = tools::BuildMesTable({"00HELLO THERE", "00VOICED LINE"});
    S_SCENARIO_MESSAGE_LIST list;
    // The list refers to the bytes of m_Texts, which is a member so that they stay in place as
    // long as the lists are bound.
    list.m_pTexts = m_Texts.data();
    list.m_nTextBytes = m_Texts.size();
    list.m_dwCount = 2;
    // Both lists share the same two texts, so a test can name either list and find the same lines.
    BindMessageList(kScenarioMessageListFirst, list);
    BindMessageList(kScenarioMessageListSecond, list);
  }
  void TearDown() override {
    // Empty lists replace the bound ones while the store still exists, so nothing keeps pointing
    // at m_Texts.
    BindMessageList(kScenarioMessageListFirst, S_SCENARIO_MESSAGE_LIST{});
    BindMessageList(kScenarioMessageListSecond, S_SCENARIO_MESSAGE_LIST{});
    DestroyBattleMessages();
    // The event manager and the voice double are locals of a test body, so both global
    // registrations are dropped before the next test.
    SetEventManager(nullptr);
    RegisterBattleSoundServices(nullptr);
    CBattleMessageWindow::Release();
    HudServicesTest::TearDown();
  }

  void RunAction(const std::vector<uint32_t>& words) {
    // Four leading zero bytes, the action's words, then 64 zero bytes of slack: two words make 4 +
    // 8 + 64 = 76 bytes. The action starts at offset 4, which is also the last argument passed to
    // ExecuteEventAction.
    std::vector<uint8_t> code(4 + 4 * words.size() + 64, 0);
    std::memcpy(code.data() + 4, words.data(), 4 * words.size());
    ExecuteEventAction(0, S_EVENT_CODE{code.data(), static_cast<uint32_t>(code.size())}, 4);
  }

  // The glyphs the formatted text lays out.
  static int32_t GlyphsOf(const char* pszText) {
    // The expected count is measured rather than written as a number, so it follows the font data.
    return static_cast<int32_t>(
        MeasureText(pszText, GetUiFontSet()->m_Text, 16.8f, 32.0f, 0.0f, 896.0f, nullptr, nullptr));
  }

  CBattleMessageWindow* m_pWindow = nullptr;
  std::vector<uint8_t> m_Texts;
};

TEST_F(HudServicesMessageTest, AScriptMessageActionOpensTheBanner) {
  IBattleHudServices* pHud = GetBattleHudServices();
  EXPECT_FALSE(pHud->IsBattleMessageShowing());
  RunAction({kActionShowMessage, 0});
  EXPECT_TRUE(pHud->IsBattleMessageShowing());
  EXPECT_EQ(m_pWindow->m_nState, CBattleMessageWindow::kOpening);
  EXPECT_EQ(m_pWindow->m_bySpeakerStyle, 0);
  // The count matches the text without its leading "00", so the prefix is removed before layout.
  EXPECT_EQ(m_pWindow->m_nGlyphCount, GlyphsOf("HELLO THERE"));
  // Keeps the comparison above from passing with both counts at zero.
  EXPECT_GT(m_pWindow->m_nGlyphCount, 0);
  // With no voice to hold it, the banner has opened, waited and gone within 144 updates.
  for (int i = 0; i < 144; ++i) m_pWindow->Update();
  EXPECT_FALSE(pHud->IsBattleMessageShowing());
}

TEST_F(HudServicesMessageTest, TheBannerTakesTheColourTheLastMessageGaveItsFirstName) {
  IBattleHudServices* pHud = GetBattleHudServices();
  char sz[64];
  S_BATTLE_MESSAGE_FORMAT format;
  format.m_pszName[0] = "NAME";
  format.m_dwColour[0] = 2;
  // Formatting and showing work as a pair: the format call remembers the colour of the first name,
  // and the show call that follows applies it to the banner.
  pHud->FormatBattleMessage("%s", &format, sz, sizeof(sz));
  pHud->ShowBattleMessage(sz);
  EXPECT_EQ(m_pWindow->m_nBannerColour, 2);
  S_BATTLE_MESSAGE_FORMAT none;  // no first name
  // The colour is set without a name to go with it, so it must be ignored, and the 2 from the
  // previous message must not linger either.
  none.m_dwColour[0] = 1;
  pHud->FormatBattleMessage("TEXT", &none, sz, sizeof(sz));
  pHud->ShowBattleMessage(sz);
  EXPECT_EQ(m_pWindow->m_nBannerColour, 0);
}

TEST_F(HudServicesMessageTest, AVoicedLineActionOpensTheSpeakerWindowOnceTheVoiceIsReady) {
  CReadyVoice voice;
  RegisterBattleSoundServices(&voice);
  auto pEvents = std::make_unique<CEventManager>();
  SetEventManager(pEvents.get());
  m_pState->m_Side[1].m_dwTeam = 2;
  // Icon 5, speaker row 7, side 1 (team 2), line 1 of the second list.
  RunAction({kActionVoicedLine, 5, 7, 0, 1, 1});
  // The action only queues the line; the window stays closed until the event manager's update
  // finds the voice ready.
  ASSERT_EQ(pEvents->GetVoice().m_dwState, S_EVENT_VOICE_MESSAGE::kWaitingForVoice);
  EXPECT_FALSE(m_pWindow->IsShowing());
  pEvents->Update();  // the voice is ready: shown
  ASSERT_EQ(pEvents->GetVoice().m_dwState, S_EVENT_VOICE_MESSAGE::kShown);
  EXPECT_EQ(m_pWindow->m_nState, CBattleMessageWindow::kOpening);
  EXPECT_EQ(m_pWindow->m_bySpeakerStyle, 1);
  EXPECT_EQ(m_pWindow->m_nIcon, 5);
  EXPECT_EQ(m_pWindow->m_nSpeaker, 7);
  EXPECT_EQ(m_pWindow->m_nNameColour, 3) << "team 2 picks the third name colour";
  EXPECT_EQ(m_pWindow->m_nGlyphCount, GlyphsOf("VOICED LINE"));
  // Held open while the voice plays.
  for (int i = 0; i < 400; ++i) m_pWindow->Update();
  // 400 updates are far more than the 144 that saw the unvoiced banner out, so it is the playing
  // voice that keeps the window open.
  EXPECT_EQ(m_pWindow->m_nState, CBattleMessageWindow::kOpen);
}

}  // namespace
