// The pause menu's weapon and horse pages over hand-filled game flow and stable: the
// cursor's start and wrap, the refused choices (empty slot, another player's horse)
// with their sound and flashing row, the choice written into the game flow at once,
// dismounting, the held detail button's popup and the closing.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "screens/pause/gear_pages.h"
#include "screens/pause/pause_menu.h"
#include "tests/support/screen_harness.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/widget_cycle.h"

namespace gear_pages_test {

constexpr uint64_t kDismount = InputBit(1);
constexpr uint64_t kCancel = InputBit(2);
constexpr uint64_t kConfirm = InputBit(3);
constexpr uint64_t kDetail = InputBit(6);
constexpr uint64_t kUp = InputBit(11);
constexpr uint64_t kDown = InputBit(12);

class CSeDouble final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwPlayed.push_back(dwId); }
  std::vector<uint32_t> m_adwPlayed;
};

class GearPagesTest : public test_support::ScreenHarnessTest {
 protected:
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterUiSoundServices(&m_Se);
    m_pSavedFlow = std::make_unique<CGameFlow>(*GetGameFlow());
    m_pSavedData = std::make_unique<CGameData>(*GetGameData());
    CGameFlow& flow = *GetGameFlow();
    flow.m_iPlayers = 1;
    flow.m_aiHorse[0] = flow.m_aiHorse[1] = 8;
    // Slots: 0 weapon 3, 1 empty, 2 weapon 40 (current), 3 weapon 150 (no name), 4..6
    // empty, 7 weapon 7 with skills.
    for (S_CHARA_RECORD& r : flow.m_aCharacter) {
      r.Reset(3);
      for (S_WEAPON_SLOT& slot : r.m_weaponSlots) slot = S_WEAPON_SLOT{};
      r.m_weaponSlots[0].m_dwWeaponId = 3;
      r.m_weaponSlots[2].m_dwWeaponId = 40;
      r.m_weaponSlots[3].m_dwWeaponId = 150;
      r.m_weaponSlots[7].m_dwWeaponId = 7;
      r.m_weaponSlots[7].m_dwAbilityBits = 0x3F;
      r.m_dwCurrentSlot = 2;
    }
    // Stable: horses in 0, 2, 3 and 7; 7 with six skills.
    for (S_HORSE_RECORD& horse : GetGameData()->m_aHorseRecord) horse = S_HORSE_RECORD{};
    for (int32_t n : {0, 2, 3, 7}) GetGameData()->m_aHorseRecord[n].m_iBreed = 1;
    GetGameData()->m_aHorseRecord[7].m_iSkills = 0x3F;
    m_pMenu = std::make_unique<CPauseMenu>();
    m_pMenu->m_nChooser = 0;
    m_pWeapons = std::make_unique<CWeaponSelectPage>();
    m_pHorses = std::make_unique<CHorsePage>();
    m_pWeapons->Setup(m_pMenu.get());
    m_pHorses->Setup(m_pMenu.get());
  }
  void TearDown() override {
    m_pWeapons.reset();
    m_pHorses.reset();
    m_pMenu.reset();
    *GetGameFlow() = *m_pSavedFlow;
    *GetGameData() = *m_pSavedData;
    GetInputRecord(0) = GetInputRecord(1) = S_INPUT_RECORD{};
    RegisterUiSoundServices(nullptr);
    ScreenHarnessTest::TearDown();
  }
  // One frame of the chooser's input, then the updates the menu runs.
  template <class Page>
  int32_t Input(Page& page, uint64_t qwPressed, uint64_t qwRepeat = 0) {
    S_INPUT_RECORD& r = GetInputRecord(static_cast<uint32_t>(m_pMenu->m_nChooser));
    r.pressed = r.held = qwPressed;
    r.repeat = qwRepeat;
    const int32_t nResult = page.HandleInput();
    r = S_INPUT_RECORD{};
    page.Update();
    m_pMenu->m_WeaponInfo.Update();
    m_pMenu->m_HorseInfo.Update();
    m_pMenu->m_Popup.Update();
    page.Draw();
    return nResult;
  }
  template <class Page>
  void ToShown(Page& page) {
    ASSERT_EQ(page.Step(0), 1);
    for (int i = 0; i < 12; ++i) Input(page, kConfirm);  // input waits for the opening
    ASSERT_EQ(page.m_Plate.m_nState, kWidgetShown);
    m_Se.m_adwPlayed.clear();
  }
  template <class Page>
  void ExpectCloses(Page& page) {
    EXPECT_EQ(Input(page, kCancel), 2);
    EXPECT_EQ(m_Se.m_adwPlayed.back(), 3u);
    EXPECT_EQ(page.m_Plate.m_nState, kWidgetClosing);
    int32_t nStep = 2, nFrames = 0;
    while ((nStep = page.Step(2)) == 2 && nFrames < 60) {
      Input(page, 0);
      ++nFrames;
    }
    EXPECT_EQ(nStep, -1);
    EXPECT_LE(nFrames, 12);
  }

  CSeDouble m_Se;
  std::unique_ptr<CGameFlow> m_pSavedFlow;
  std::unique_ptr<CGameData> m_pSavedData;
  std::unique_ptr<CPauseMenu> m_pMenu;
  std::unique_ptr<CWeaponSelectPage> m_pWeapons;
  std::unique_ptr<CHorsePage> m_pHorses;
};

TEST_F(GearPagesTest, WeaponPageChoosesRefusesAndWraps) {
  CWeaponSelectPage& page = *m_pWeapons;
  S_CHARA_RECORD& r = GetGameFlow()->m_aCharacter[0];
  ASSERT_NO_FATAL_FAILURE(ToShown(page));
  EXPECT_EQ(page.m_nCursor, 2);
  EXPECT_EQ(page.m_Plate.m_nCursor, 2);
  EXPECT_EQ(m_pMenu->m_WeaponInfo.m_nState, kWidgetShown);
  EXPECT_EQ(m_pMenu->m_WeaponInfo.m_nSlot, 2);
  EXPECT_EQ(r.m_dwCurrentSlot, 2u);  // the opening frames' confirms did nothing

  // The current slot: no sound.
  Input(page, kConfirm);
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());
  // An empty slot: refused with sound 5, its row flashing, the panel closing.
  Input(page, 0, kUp);
  EXPECT_EQ(page.m_nCursor, 1);
  EXPECT_EQ(m_pMenu->m_WeaponInfo.m_nState, kWidgetClosing);
  Input(page, kConfirm);
  EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{1, 5}));
  EXPECT_EQ(page.m_Plate.m_nFlashItem, 1);
  EXPECT_EQ(r.m_dwCurrentSlot, 2u);
  // Wrap 0 -> 7 -> 0.
  Input(page, 0, kUp);
  Input(page, 0, kUp);
  EXPECT_EQ(page.m_nCursor, 7);
  EXPECT_EQ(m_pMenu->m_WeaponInfo.m_nState, kWidgetShown);  // at once
  EXPECT_EQ(m_pMenu->m_WeaponInfo.m_nSlot, 7);
  Input(page, 0, kDown);
  EXPECT_EQ(page.m_nCursor, 0);
  // A filled slot becomes the flow's current one at once; the tag moves with it.
  m_Se.m_adwPlayed.clear();
  Input(page, kConfirm);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{2});
  EXPECT_EQ(r.m_dwCurrentSlot, 0u);
  EXPECT_FALSE(page.m_Plate.m_aRowBlock[0].m_Tag.m_Prim.IsHidden());
  EXPECT_TRUE(page.m_Plate.m_aRowBlock[2].m_Tag.m_Prim.IsHidden());
  // Weapon 150 has no name but its badge; an empty row is blank.
  EXPECT_FALSE(page.m_Plate.m_aRowBlock[3].m_GradeBadge.m_Prim.IsHidden());
  EXPECT_TRUE(page.m_Plate.m_aRowBlock[1].m_GradeBadge.m_Prim.IsHidden());
  EXPECT_TRUE(page.m_Plate.m_aRowBlock[1].m_aName[0].m_Prim.IsHidden());
  // The detail button lists slot 7's skills, at most five.
  Input(page, 0, kUp);
  Input(page, kDetail);
  EXPECT_EQ(m_pMenu->m_Popup.m_dwRowCount, 5u);
  EXPECT_NE(m_pMenu->m_Popup.m_dwState, CBitListPopup::kStateHidden);
  ExpectCloses(page);
  EXPECT_EQ(m_pMenu->m_Popup.m_dwState, CBitListPopup::kStateHidden);
}

TEST_F(GearPagesTest, WeaponPageWritesTheSecondChoosersCharacter) {
  S_CHARA_RECORD& r1 = GetGameFlow()->m_aCharacter[1];
  r1.m_dwCurrentSlot = 9;  // out of range: read as slot 0
  m_pMenu->m_nChooser = 1;
  CWeaponSelectPage& page = *m_pWeapons;
  ASSERT_NO_FATAL_FAILURE(ToShown(page));
  EXPECT_EQ(page.m_nCursor, 0);
  Input(page, kConfirm);  // slot 0 counts as current
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());
  Input(page, 0, kDown);
  Input(page, 0, kDown);
  Input(page, kConfirm);
  EXPECT_EQ(r1.m_dwCurrentSlot, 2u);
  EXPECT_EQ(GetGameFlow()->m_aCharacter[0].m_dwCurrentSlot, 2u);  // untouched
}

TEST_F(GearPagesTest, HorsePageRefusesRiddenAndEmptyAndDismounts) {
  CGameFlow& flow = *GetGameFlow();
  flow.m_iPlayers = 2;
  flow.m_aiHorse[0] = 2;
  flow.m_aiHorse[1] = 3;
  CHorsePage& page = *m_pHorses;
  ASSERT_NO_FATAL_FAILURE(ToShown(page));
  EXPECT_EQ(page.m_nCursor, 2);
  EXPECT_EQ(m_pMenu->m_HorseInfo.m_nState, kWidgetShown);
  // The badges: player 1 on 2, player 2 on 3.
  EXPECT_FALSE(page.m_Plate.m_aRowBlock[2].m_Badge.m_Prim.IsHidden());
  EXPECT_FALSE(page.m_Plate.m_aRowBlock[3].m_Badge.m_Prim.IsHidden());
  EXPECT_TRUE(page.m_Plate.m_aRowBlock[0].m_Badge.m_Prim.IsHidden());
  EXPECT_EQ(CBrHrsListPlate::RiderOf(3), 1);

  Input(page, kConfirm);  // already ridden by the chooser: nothing
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());
  Input(page, 0, kDown);  // player 2's horse
  Input(page, kConfirm);
  EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{1, 5}));
  EXPECT_EQ(page.m_Plate.m_nFlashItem, 3);
  Input(page, 0, kDown);  // an empty stall
  EXPECT_EQ(m_pMenu->m_HorseInfo.m_nState, kWidgetClosing);
  Input(page, kConfirm);
  EXPECT_EQ(m_Se.m_adwPlayed.back(), 5u);
  EXPECT_EQ(flow.m_aiHorse[0], 2);
  EXPECT_FALSE(page.IsSelectable(4));
  EXPECT_FALSE(page.IsSelectable(8));

  // Slot 0 is free: chosen at once.
  for (int i = 0; i < 4; ++i) Input(page, 0, kUp);
  ASSERT_EQ(page.m_nCursor, 0);
  m_Se.m_adwPlayed.clear();
  Input(page, kConfirm);
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{2});
  EXPECT_EQ(flow.m_aiHorse[0], 0);
  // Dismount: 8; a second dismount does nothing.
  Input(page, kDismount);
  EXPECT_EQ(flow.m_aiHorse[0], 8);
  Input(page, kDismount);
  EXPECT_EQ(m_Se.m_adwPlayed, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(flow.m_aiHorse[1], 3);
  ExpectCloses(page);
}

TEST_F(GearPagesTest, HorsePageWithOnePlayerIgnoresTheStaleSecondHorse) {
  CGameFlow& flow = *GetGameFlow();
  flow.m_iPlayers = 1;
  flow.m_aiHorse[0] = 8;
  flow.m_aiHorse[1] = 7;  // stale
  CHorsePage& page = *m_pHorses;
  ASSERT_NO_FATAL_FAILURE(ToShown(page));
  EXPECT_EQ(page.m_nCursor, 0);  // no horse: the first stall
  EXPECT_TRUE(page.IsSelectable(7));
  EXPECT_TRUE(page.m_Plate.m_aRowBlock[7].m_Badge.m_Prim.IsHidden());
  Input(page, 0, kUp);
  ASSERT_EQ(page.m_nCursor, 7);
  // The held detail button: the popup with at most four of the six skills.
  Input(page, kDetail);
  EXPECT_EQ(m_pMenu->m_Popup.m_dwRowCount, 4u);
  Input(page, kConfirm);
  EXPECT_EQ(flow.m_aiHorse[0], 7);
  EXPECT_EQ(CBrHrsListPlate::RiderOf(7), 0);  // player 1 first
}

}  // namespace gear_pages_test
