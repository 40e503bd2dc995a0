// The pause menu's battle information page over a small battle: the tabs of the
// non-empty lists, row and tab moves with their wrap and sounds, the map marker that
// pulses and the camera that flies to it, the player's troop shown bare, the first
// five officers, the order text only below troop 36, the base strength cut to four
// glyphs, and the closing; and, drawn as pictures, the troop's strength bar and the
// rows' names and state icons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/rules/battle_requests.h"
#include "app/input/input_system.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "screens/pause/battle_info_page.h"
#include "screens/pause/pause_battle_lists.h"
#include "screens/pause/pause_map_view.h"
#include "screens/pause/pause_menu.h"
#include "tests/support/screen_harness.h"
#include "ui/draw/ui_prim_helpers.h"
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
  explicit BattleInfoPageTest(bool bPicture = false) : ScreenHarnessTest(bPicture) {}
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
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


// The page drawn by the OpenGL picture back end offscreen on the sample UI sheet and
// fonts (the 1280 x 720 layout at 1.5 times its size from (40, 60) of the back buffer),
// each picture read back as pixels. TV_KEEP_PICTURES=folder keeps a copy of each.
class BattleInfoPictureTest : public BattleInfoPageTest {
 protected:
  BattleInfoPictureTest() : BattleInfoPageTest(true) {}

  void SetUp() override {
    BattleInfoPageTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // Each troop's leader named, so that every row shows text.
    for (uint32_t t : {0u, 1u, 2u, 10u, 36u}) m_pState->m_Troop[t].m_dwTypeWord = t + 5;
  }
  // The page open on its first tab with the cursor on row 1 (troop 1); then a frame that
  // takes what those steps queued, so that a pictured frame holds only its own draw.
  void OpenOnRow1() {
    ASSERT_NO_FATAL_FAILURE(ToShown());
    Input(0, kDown);
    ASSERT_EQ(m_pPage->m_nPanelRow, 1);
    Frame([&] { Update(); }, std::function<void()>());
  }
  void Update() {
    m_pPage->Update();
    m_pMenu->m_Map.Update();
  }
  // One frame drawn (beforeDraw runs between its update and its draw) and written: its
  // pixels.
  std::vector<uint32_t> Shoot(const char* pszKeep, const std::function<void()>& update,
                              const std::function<void()>& beforeDraw = {}) {
    std::vector<uint32_t> argb = ShootFrame(pszKeep, [&] {
      Frame(update, [&] {
        if (beforeDraw) beforeDraw();
        m_pPage->Draw();
      });
    }, &m_dwWidth);
    EXPECT_EQ(m_dwWidth, 2000u);
    EXPECT_EQ(argb.size(), size_t{2000} * 1200);
    return argb;
  }
  // Picture pixels of layout units.
  static uint32_t PX(float f) { return static_cast<uint32_t>(40.0f + f * 1.5f); }
  static uint32_t PY(float f) { return static_cast<uint32_t>(60.0f + f * 1.5f); }
  plat_test::SRgba At(const std::vector<uint32_t>& argb, uint32_t x, uint32_t y) const {
    return plat_test::Unpack(argb[size_t{y} * m_dwWidth + x]);
  }
  static int32_t Distance(plat_test::SRgba a, plat_test::SRgba b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  }

  uint32_t m_dwWidth = 0;
};

// The troop panel's strength bar: its fill runs from the bar's left edge over the share
// of its 126 inner units that the troop's living fighters (counted from its units, at
// most 100) make. In the sample data a unit holds one fighter and a troop four units or
// fewer, so its fill is a few pixels wide: a troop that loses fighters shows a shorter
// one, and none when all are lost.
TEST_F(BattleInfoPictureTest, TheStrengthBarFillsByTheTroopsLivingFighters) {
  S_TROOP& troop = m_pState->m_Troop[1];
  constexpr uint32_t kFirstUnit = 40, kUnits = 4;
  for (uint32_t u = kFirstUnit; u < kFirstUnit + kUnits; ++u) troop.m_Members.Append(static_cast<uint16_t>(u));
  troop.m_dwLeaderPosition = 0;
  ASSERT_NO_FATAL_FAILURE(OpenOnRow1());
  ASSERT_TRUE(m_pPage->m_Troop.m_Badge.m_Prim.IsHidden()) << "a computer troop's panel, with its bar";

  struct SCase {
    const char* pszName;
    uint32_t dwFightersPerUnit;  // in each of the four units
    uint32_t dwLost;             // units whose fighters are gone
    uint32_t dwTotal;
  };
  const SCase aCases[] = {
      {"battle_info_bar_4.png", 1, 0, 4},      // the sample's troop at its start
      {"battle_info_bar_2.png", 1, 2, 2},      // two fighters lost
      {"battle_info_bar_0.png", 1, 4, 0},      // all lost
      {"battle_info_bar_60.png", 15, 0, 60},   // a larger troop
      {"battle_info_bar_160.png", 40, 0, 160},  // past 100 the bar is full
  };
  const uint32_t y = PY(488.0f);  // the bar's middle row
  const plat_test::SRgba empty{75, 75, 75};
  uint32_t dwLastWidth = ~0u;
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    for (uint32_t k = 0; k < kUnits; ++k) {
      m_pState->m_Unit[kFirstUnit + k].m_dwWord8 = k < kUnits - c.dwLost ? c.dwFightersPerUnit : 0;
    }
    RefreshTroopMemberTotals();
    ASSERT_EQ(troop.m_dwMemberTotal, c.dwTotal);
    const std::vector<uint32_t> argb = Shoot(c.pszName, [&] { Update(); });
    ASSERT_FALSE(argb.empty());
    // The bar's frame, and the empty inside at its right end while the bar is not full.
    EXPECT_TRUE(plat_test::ColourNear(argb[size_t{y} * m_dwWidth + PX(1056.0f)], {234, 234, 234}, 8));
    if (c.dwTotal < 100) {
      EXPECT_TRUE(plat_test::ColourNear(argb[size_t{y} * m_dwWidth + PX(1182.0f)], empty, 8));
    }
    // The fill: the run of pixels from the inside's left edge that are not the empty bar.
    uint32_t dwWidth = 0;
    for (uint32_t x = PX(1057.0f) + 1; x < PX(1183.0f) && Distance(At(argb, x, y), empty) > 24; ++x) ++dwWidth;
    const double dExpected = 126.0 * std::min(c.dwTotal, 100u) / 100.0 * 1.5;
    EXPECT_NEAR(static_cast<double>(dwWidth), dExpected, 1.5);
    if (c.dwTotal > 0) {
      // In the fill's colour: the sample fill texture (137, 255, 173) in the bar's red
      // (218, 90, 90).
      EXPECT_TRUE(plat_test::ColourNear(argb[size_t{y} * m_dwWidth + PX(1057.0f) + dwWidth / 2 + 1], {117, 90, 61}, 8));
    }
    if (c.dwTotal < 4) {
      EXPECT_LT(dwWidth, dwLastWidth) << "fewer fighters, a shorter fill";
    }
    dwLastWidth = dwWidth;
  }
}

// The rows of a side's troops: every row shows its leader's name; a computer troop's row
// its action state's icon at the row's right (none for the players' troops and for state
// 2); the panel the cursor's troop's icon. The icons are the pixels that change when the
// same frame is drawn again with them hidden. In the sample sheet the state icons share
// the row plates' colour and show by their frame lines; on the panel's background they
// show whole.
TEST_F(BattleInfoPictureTest, TheRowsShowTheirNamesAndTheComputerTroopsStateIcons) {
  // Tab 0: row 0 player 1's troop, row 1 troop 1 (state 0), row 2 troop 2 (state 3),
  // row 3 troop 36 (state 2: no icon).
  m_pState->m_Troop[1].m_dwActionState = 0;
  m_pState->m_Troop[2].m_dwActionState = 3;
  m_pState->m_Troop[36].m_dwActionState = 2;
  ASSERT_NO_FATAL_FAILURE(OpenOnRow1());
  const std::vector<uint32_t> shown = Shoot("battle_info_rows.png", [&] { Update(); });
  const std::vector<uint32_t> bare = Shoot("battle_info_rows_bare.png", std::function<void()>(), [&] {
    for (CBrBInfoListPlate::CBInfoTroopRow& row : m_pPage->m_Plate.m_aTroopRow) ui_prim::Hide(&row.m_Icon.m_Prim);
    ui_prim::Hide(&m_pPage->m_Troop.m_StateIcon.m_Prim);
  });
  ASSERT_FALSE(shown.empty());
  ASSERT_EQ(shown.size(), bare.size());

  struct SBox {
    uint32_t x0, y0, x1, y1;
    bool Holds(uint32_t x, uint32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  };
  // A layout rectangle's pixels, with a margin for the filtering of their edges.
  auto box = [](float fX, float fY, float fW, float fH) {
    return SBox{PX(fX) - 2, PY(fY) - 2, PX(fX + fW) + 3, PY(fY + fH) + 3};
  };
  auto rowY = [](int32_t nRow) { return 208.0f + 44.0f * static_cast<float>(nRow); };
  SBox aRowIcon[4];
  for (int32_t n = 0; n < 4; ++n) aRowIcon[n] = box(112.0f + 314.0f, rowY(n) + 5.0f, 40.0f, 32.0f);
  const SBox panelIcon = box(884.0f, 472.0f, 40.0f, 32.0f);

  uint32_t adwIcon[4] = {}, dwPanel = 0, dwElsewhere = 0;
  std::string sFirstElsewhere;
  for (uint32_t y = 0; y < 1200; ++y) {
    for (uint32_t x = 0; x < m_dwWidth; ++x) {
      if (Distance(At(shown, x, y), At(bare, x, y)) <= 24) continue;
      bool bPlaced = false;
      for (int32_t n = 0; n < 4; ++n) {
        if (aRowIcon[n].Holds(x, y)) ++adwIcon[n], bPlaced = true;
      }
      if (panelIcon.Holds(x, y)) ++dwPanel, bPlaced = true;
      if (!bPlaced && dwElsewhere++ == 0) sFirstElsewhere = std::to_string(x) + ", " + std::to_string(y);
    }
  }
  EXPECT_EQ(adwIcon[0], 0u) << "the player's troop shows no state";
  EXPECT_GT(adwIcon[1], 100u) << "state 0";
  EXPECT_GT(adwIcon[2], 100u) << "state 3";
  EXPECT_EQ(adwIcon[3], 0u) << "state 2 shows no icon";
  EXPECT_GT(dwPanel, 40u * 32u) << "the panel's icon, whole";
  EXPECT_EQ(dwElsewhere, 0u) << "first at " << sFirstElsewhere;

  // Each row's name: dark glyph strokes over the light row plate.
  for (int32_t n = 0; n < 4; ++n) {
    uint32_t dwInk = 0;
    for (uint32_t y = PY(rowY(n) + 5.0f); y < PY(rowY(n) + 37.0f); ++y) {
      for (uint32_t x = PX(158.0f); x < PX(420.0f); ++x) {
        const plat_test::SRgba c = At(shown, x, y);
        dwInk += std::max({c.r, c.g, c.b}) < 90;
      }
    }
    EXPECT_GT(dwInk, 300u) << "row " << n << "'s name";
  }
}

}  // namespace battle_info_page_test
