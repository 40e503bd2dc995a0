// The pause menu's battle information page over a small battle: the tabs of the
// non-empty lists, row and tab moves with their wrap and sounds, the map marker that
// pulses and the camera that flies to it, the player's troop shown bare, the first
// five officers, the order text only below troop 36, the base strength cut to four
// glyphs, and the closing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "ai/rules/battle_requests.h"
#include "app/input/input_system.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "screens/pause/battle_info_page.h"
#include "screens/pause/pause_battle_lists.h"
#include "screens/pause/pause_map_view.h"
#include "screens/pause/pause_menu.h"
#include "tests/support/screen_harness.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/widget_cycle.h"

namespace battle_info_page_test {

constexpr uint64_t kCancel = InputBit(2);
constexpr uint64_t kUp = InputBit(11);
constexpr uint64_t kDown = InputBit(12);
constexpr uint64_t kLeft = InputBit(13);
constexpr uint64_t kRight = InputBit(14);

class CSeDouble final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwPlayed.push_back(dwId); }
  std::vector<uint32_t> m_adwPlayed;
};

class BattleInfoPageTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterUiSoundServices(&m_Se);
    m_dwSavedFlags = GetGameModeState().GetFlags();
    GetGameModeState().ClearFlagBits(kGameModeFlagSetup);
    CBattleState* pState = CreateBattleState();
    ASSERT_NE(pState, nullptr);
    m_pState = pState;
    for (S_BATTLE_SIDE& side : pState->m_Side) side.m_dwArmy = 17;
    for (S_BASE& base : pState->m_Base) base.m_dwKind = 2;  // none listed unless set
    // Side 0 (slot 0): troops 0 (player 1's), 1, 2, 36. Side 1 (slot 1): troop 10.
    Side(0, 0, 2, {0, 1, 2, 36});
    Side(1, 1, 5, {10});
    GetPlayerInfo().m_Player[0].m_nTroop = 0;
    GetPlayerInfo().m_Player[1].m_nTroop = 80;
    // Bases 3 and 7, owned by side 1.
    for (uint32_t b : {3u, 7u}) {
      S_BASE& base = pState->m_Base[b];
      base.m_dwKind = 1;
      base.m_dwSide = 1;
      base.m_nValue = 200;
      base.m_dwPlaceNode = b;
      pState->m_AreaNode[b].m_vPos[0] = 1000.0f * static_cast<float>(b);
      pState->m_AreaNode[b].m_vPos[2] = 3000.0f;
    }
    m_pMenu = std::make_unique<CPauseMenu>();
    m_pMenu->m_nChooser = 0;
    BuildPauseBattleLists(&m_pMenu->m_Lists, pState, {0, 80});
    m_pMenu->m_Map.Setup(nullptr, 0, 1, &m_pMenu->m_Lists);
    m_pPage = std::make_unique<CBattleInfoPage>();
    m_pPage->Setup(m_pMenu.get());
  }
  void TearDown() override {
    m_pPage.reset();
    m_pMenu.reset();
    for (const auto& [dwRow, saved] : m_SavedTypes) *GetUnitTypeData(dwRow) = saved;
    CBattleRequestBlock::Destroy();
    DestroyBattleState();
    GetPlayerInfo().m_Player[0].m_nTroop = 80;
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
    GetInputRecord(0) = S_INPUT_RECORD{};
    RegisterUiSoundServices(nullptr);
    ScreenHarnessTest::TearDown();
  }
  void Side(uint32_t s, uint32_t k, uint32_t dwArmy, std::initializer_list<uint32_t> troops) {
    S_BATTLE_SIDE& r = m_pState->m_Side[s];
    r.m_dwArmy = dwArmy;
    r.m_dwTeam = k;
    r.m_dwCommanderTroop = 80;
    for (uint32_t t : troops) {
      r.m_TroopList.Append(static_cast<uint8_t>(t));
      S_TROOP& troop = m_pState->m_Troop[t];
      troop.m_dwSide = s;
      troop.m_vPos[0] = 100.0f * static_cast<float>(t + 1);
      troop.m_vPos[2] = 500.0f;
      troop.m_dwUnitType = 100;
      troop.m_dwActionState = 1;
    }
  }
  // Unit type row with a name number.
  void SetTypeName(uint32_t dwRow, int32_t nName) {
    S_UNIT_TYPE* pType = GetUnitTypeData(dwRow);
    ASSERT_NE(pType, nullptr);
    if (!m_SavedTypes.contains(dwRow)) m_SavedTypes[dwRow] = *pType;
    pType->m_nWord[S_UNIT_TYPE::kWordType] = nName;
  }
  int32_t Input(uint64_t qwPressed, uint64_t qwRepeat = 0) {
    S_INPUT_RECORD& r = GetInputRecord(0);
    r.pressed = r.held = qwPressed;
    r.repeat = qwRepeat;
    const int32_t nResult = m_pPage->HandleInput();
    r = S_INPUT_RECORD{};
    m_pPage->Update();
    m_pMenu->m_Map.Update();
    m_pPage->Draw();
    return nResult;
  }
  void ToShown() {
    ASSERT_EQ(m_pPage->Step(0), 1);
    for (int i = 0; i < 12; ++i) Input(kCancel);  // input waits for the opening
    ASSERT_EQ(m_pPage->m_Plate.m_nState, kWidgetShown);
    ASSERT_EQ(m_pPage->m_nPanelState, kWidgetShown);
    m_Se.m_adwPlayed.clear();
  }
  S_MAP_MARKER& Marker(int32_t nGroup, int32_t nIndex) { return *m_pMenu->m_Map.GetMarker(nGroup, nIndex); }

  CSeDouble m_Se;
  CBattleState* m_pState = nullptr;
  uint32_t m_dwSavedFlags = 0;
  std::map<uint32_t, S_UNIT_TYPE> m_SavedTypes;
  std::unique_ptr<CPauseMenu> m_pMenu;
  std::unique_ptr<CBattleInfoPage> m_pPage;
};

TEST_F(BattleInfoPageTest, TabsRowsAndTheMap) {
  CBattleInfoPage& page = *m_pPage;
  ASSERT_EQ(page.m_nTabCount, 3);  // slot 0, slot 1, the bases; slot 2 is empty
  EXPECT_EQ(page.m_anTab[0], 0);
  EXPECT_EQ(page.m_anTab[1], 1);
  EXPECT_EQ(page.m_anTab[2], 3);
  ASSERT_NO_FATAL_FAILURE(ToShown());
  EXPECT_FLOAT_EQ(m_pMenu->m_Map.m_fMarkerGoal, 0.35f);
  // Row 0 is player 1's troop: its own marker pulses, the camera flies to it.
  EXPECT_EQ(Marker(3, 0).m_nLook, S_MAP_MARKER::kLookHighlighted);
  EXPECT_EQ(page.m_Troop.m_Badge.m_Prim.IsHidden(), false);
  EXPECT_TRUE(page.m_Troop.m_StateIcon.m_Prim.IsHidden());
  EXPECT_TRUE(page.m_Troop.m_OrderLabel.m_Prim.IsHidden());
  EXPECT_TRUE(page.m_Troop.m_aFrame[1][0].m_Prim.IsHidden());
  EXPECT_FALSE(page.m_Troop.m_aFrame[0][0].m_Prim.IsHidden());

  // Down: the next troop, its marker pulsing, the player's back to normal.
  Input(0, kDown);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{1});
  EXPECT_EQ(page.m_anCursor[0], 1);
  EXPECT_EQ(page.m_nPanelRow, 1);
  EXPECT_EQ(Marker(3, 0).m_nLook, S_MAP_MARKER::kLookNormal);
  EXPECT_EQ(Marker(0, 1).m_nLook, S_MAP_MARKER::kLookHighlighted);
  EXPECT_TRUE(m_pMenu->m_Map.m_bMoving);
  EXPECT_EQ(m_pMenu->m_Map.m_nMoveFrames, 15);
  EXPECT_TRUE(page.m_Troop.m_Badge.m_Prim.IsHidden());
  EXPECT_FALSE(page.m_Troop.m_StateIcon.m_Prim.IsHidden());
  // The camera's goal: the troop's place moved by (-200, 0, 50).
  S_MAP_CAMERA goal = m_pMenu->m_Map.m_End;
  m_pMenu->m_Map.FocusOn(Marker(0, 1).m_fX, Marker(0, 1).m_fZ, 0.0f, 0.0f, 0.0f, 15);
  EXPECT_FLOAT_EQ(goal.m_afTarget[0] - m_pMenu->m_Map.m_End.m_afTarget[0], -200.0f);
  EXPECT_FLOAT_EQ(goal.m_afTarget[2] - m_pMenu->m_Map.m_End.m_afTarget[2], 50.0f);

  // Up twice: row 0, then the last row (troop 36).
  Input(0, kUp);
  Input(0, kUp);
  EXPECT_EQ(page.m_anCursor[0], 3);

  // Right: slot 1's one troop; up and down do nothing there.
  m_Se.m_adwPlayed.clear();
  Input(0, kRight);
  EXPECT_EQ(page.TabId(), 1);
  EXPECT_EQ(page.m_Plate.m_dwPhase, 1u);
  Input(0, kUp);
  Input(0, kDown);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{1});
  // Right: the bases; the point marker sits on the base's node and pulses.
  Input(0, kRight);
  ASSERT_EQ(page.TabId(), CBattleInfoPage::kTabBases);
  EXPECT_EQ(page.m_nPanelTab, CBattleInfoPage::kTabBases);
  EXPECT_EQ(Marker(4, 0).m_nLook, S_MAP_MARKER::kLookHighlighted);
  EXPECT_FLOAT_EQ(Marker(4, 0).m_fX, 3000.0f);
  EXPECT_EQ(page.m_nShownStrength, 200);
  // Right again wraps to slot 0, whose cursor was kept; the point marker hides.
  Input(0, kRight);
  EXPECT_EQ(page.TabId(), 0);
  EXPECT_EQ(page.m_anCursor[0], 3);
  EXPECT_EQ(Marker(4, 0).m_nLook, S_MAP_MARKER::kLookHidden);
  Input(0, kLeft);
  EXPECT_EQ(page.TabId(), CBattleInfoPage::kTabBases);

  // Cancel: both close, the markers brighten, the camera goes back.
  m_Se.m_adwPlayed.clear();
  EXPECT_EQ(Input(kCancel), 2);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{3});
  EXPECT_EQ(page.m_Plate.m_nState, kWidgetClosing);
  EXPECT_EQ(page.m_nPanelState, kWidgetClosing);
  EXPECT_FLOAT_EQ(m_pMenu->m_Map.m_fMarkerGoal, 1.0f);
  EXPECT_EQ(Marker(4, 0).m_nLook, S_MAP_MARKER::kLookHidden);
  int32_t nFrames = 0;
  while (page.Step(2) == 2 && nFrames < 60) {
    Input(0);
    ++nFrames;
  }
  EXPECT_EQ(page.Step(2), -1);
  EXPECT_LE(nFrames, 12);
}

TEST_F(BattleInfoPageTest, OneTabStaysAndRefocuses) {
  for (S_BASE& base : m_pState->m_Base) base.m_dwKind = 2;
  m_pState->m_Side[1].m_dwArmy = 17;  // not used
  BuildPauseBattleLists(&m_pMenu->m_Lists, m_pState, {0, 80});
  m_pPage->Setup(m_pMenu.get());
  ASSERT_EQ(m_pPage->m_nTabCount, 1);
  ASSERT_NO_FATAL_FAILURE(ToShown());
  Input(0, kDown);
  Input(0, kRight);
  EXPECT_EQ(m_pPage->TabId(), 0);
  EXPECT_EQ(m_pPage->m_anCursor[0], 1);
  EXPECT_EQ(Marker(0, 1).m_nLook, S_MAP_MARKER::kLookHighlighted);
  Input(0, kLeft);
  EXPECT_EQ(m_pPage->TabId(), 0);
  EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{1, 1, 1}));
}

TEST_F(BattleInfoPageTest, OfficersOrderTextAndStrength) {
  // Troop 1: leader unit 20 (position 0), then 21 out of play, 22 a soldier kind,
  // 23..29 named; a damaged unit number 300 is skipped.
  S_TROOP& troop = m_pState->m_Troop[1];
  SetTypeName(200, 10);  // named
  SetTypeName(201, 400);  // a soldier kind
  for (uint32_t u : {20u, 21u, 300u, 22u, 23u, 24u, 25u, 26u, 27u, 28u}) {
    troop.m_Members.Append(static_cast<uint16_t>(u));
    if (u < kUnitCount) m_pState->m_Unit[u].m_dwUnitType = u == 22 ? 201 : 200;
  }
  troop.m_dwLeaderPosition = 0;
  m_pState->m_Unit[21].m_byFlags = 0x2;
  troop.m_dwMemberTotal = 250;  // the bar stops at full
  ASSERT_TRUE(CBattleRequestBlock::Create());
  std::strcpy(GetBattleRequestBlock()->m_szOrderText[1], "HOLD");
  ASSERT_NO_FATAL_FAILURE(ToShown());
  Input(0, kDown);
  ASSERT_EQ(m_pPage->m_nPanelRow, 1);
  ASSERT_EQ(m_pPage->m_dwShownOfficers, 5u);
  EXPECT_EQ(std::vector<uint32_t>(m_pPage->m_adwShownOfficer, m_pPage->m_adwShownOfficer + 5),
            (std::vector<uint32_t>{23, 24, 25, 26, 27}));
  EXPECT_EQ(m_pPage->m_dwShownOrderGlyphs, 4u);
  // Troop 36: no order text.
  Input(0, kUp);
  Input(0, kUp);
  ASSERT_EQ(m_pPage->m_anCursor[0], 3);
  EXPECT_EQ(m_pPage->m_dwShownOrderGlyphs, 0u);
  EXPECT_EQ(m_pPage->m_dwShownOfficers, 0u);

  // A strength past four glyphs shows 9999.
  m_pState->m_Base[3].m_nValue = 12000;
  Input(0, kRight);
  Input(0, kRight);
  ASSERT_EQ(m_pPage->TabId(), CBattleInfoPage::kTabBases);
  EXPECT_EQ(m_pPage->m_nShownStrength, 9999);
}

}  // namespace battle_info_page_test
