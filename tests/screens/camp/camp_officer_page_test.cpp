// The camp's officer page through the screen harness's frames: the ring's groups and
// moves, the officer flags and the sub-menu's entries, the costume written into the
// game data, the weapon screen and the horse page with their panels and popup, and the
// records read for out-of-range officer and slot numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "app/save/game_data.h"
#include "tests/screens/camp/camp_fixture.h"
#include "ui/panels/info_panels.h"
#include "ui/widgets/widget_cycle.h"

namespace camp_test {
namespace {

// Each group keeps its own place, so the officer is looked up by the group and then by that
// group's place. The tests compare this with m_dwOfficer to see that the two agree after a turn.
int32_t OfficerUnderCursor(const CCampOfficerPage& page) {
  return page.m_aanGroupOfficer[page.m_nGroup][page.m_anPlace[page.m_nGroup]];
}

// The officers fall into rows 0 (0, 2, 21), 2 (10, 34) and 3 (15, 36). With row 1 left out, a
// group's number and its row number part ways: group 1 is row 2.
TEST_F(CampTest, TheRingGroupsAvailableOfficersByFactionSkippingAnEmptyRow) {
  // Row 1 (5, 6, ...) has nobody; row 3 has 15 and 36.
  Available({0, 2, 21, 10, 34, 15, 36});
  Init();
  ASSERT_TRUE(EnterOfficers());
  CCampOfficerPage& page = Page();
  ASSERT_EQ(page.m_nGroups, 3);
  EXPECT_EQ(page.m_anGroupRow[0], 0);
  EXPECT_EQ(page.m_anGroupRow[1], 2);
  EXPECT_EQ(page.m_anGroupRow[2], 3);
  // The group's size bounds the read, since the row array is wider than the officers found.
  EXPECT_EQ((std::vector<int32_t>(page.m_aanGroupOfficer[0], page.m_aanGroupOfficer[0] + page.m_anGroupSize[0])),
            (std::vector<int32_t>{0, 2, 21}));
  EXPECT_EQ(page.m_anGroupSize[1], 2);
  EXPECT_EQ(page.m_anGroupSize[2], 2);
  EXPECT_EQ(page.m_Ring.m_nEntryCount, 3);
  EXPECT_EQ(page.m_dwOfficer, 10u) << "the page starts on officer 10";
  EXPECT_EQ(page.m_nGroup, 1);
  EXPECT_EQ(page.m_Ring.m_nCursor, 1);
  EXPECT_EQ(page.m_nPanelState, kWidgetShown);
  EXPECT_EQ(page.m_dwPanelOfficer, 10u);

  // Left stops at the group's start, right at its end.
  m_Sounds.m_adwIds.clear();
  // Officer 10 is at place 0 of its group, so left has nowhere to go: the officer stays and no
  // sound plays.
  Press(kKeyLeft);
  EXPECT_EQ(page.m_dwOfficer, 10u);
  EXPECT_TRUE(m_Sounds.m_adwIds.empty());
  Press(kKeyRight);
  EXPECT_EQ(page.m_dwOfficer, 34u);
  // The ring is told the new place within the group: officer 34 is at place 1 of group 1.
  EXPECT_EQ(page.m_Ring.m_nChosenWord, 1);
  Step();
  Press(kKeyRight);
  EXPECT_EQ(page.m_dwOfficer, 34u);
  // Three presses give one sound, because the two at the ends of the group moved nothing.
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1}));
}

// The four officers make the groups {0, 2}, {10} and {15}. The key stays down throughout, so the
// spacing of the moves comes from the ring's turn and not from new presses.
TEST_F(CampTest, HeldUpOrDownTurnsWholeGroupsOnePerTurn) {
  Available({0, 2, 10, 15});
  Init();
  ASSERT_TRUE(EnterOfficers());
  CCampOfficerPage& page = Page();
  ASSERT_EQ(page.m_nGroups, 3);
  m_Sounds.m_adwIds.clear();
  Script().PressKey(kKeyDown);
  std::vector<int32_t> aGroups;
  std::vector<int32_t> aFrames;
  // With the first move on frame 0, the next three fall on frames T, 2T and 3T for a turn of T
  // frames. The one extra frame lets the loop reach 3T.
  for (int32_t f = 0; f < 3 * CRingSelector::kTurnFrames + 1; ++f) {
    Step();
    // A group is noted on the frame it changes, so the gaps between the noted frames are the
    // lengths of the turns.
    if (aGroups.empty() || aGroups.back() != page.m_nGroup) {
      aGroups.push_back(page.m_nGroup);
      aFrames.push_back(f);
    }
  }
  Script().ReleaseKey(kKeyDown);
  // Officer 10 is in group 1; groups 2, 0, 1, 2 follow, each once its turn is over.
  EXPECT_EQ(aGroups, (std::vector<int32_t>{2, 0, 1, 2})) << "one group per turn animation, wrapping";
  for (size_t i = 1; i < aFrames.size(); ++i) EXPECT_EQ(aFrames[i] - aFrames[i - 1], CRingSelector::kTurnFrames);
  // A change of group plays sound 0, once for each of the four moves; a step within a group plays
  // sound 1.
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(page.m_dwOfficer, 15u);
  EXPECT_EQ(static_cast<int32_t>(page.m_dwOfficer), OfficerUnderCursor(page));
  // The fourth turn has just begun and no new move is taken until it is over, so up is pressed
  // after the ring has come to rest.
  StepUntil([&] { return page.m_Ring.m_nState == kWidgetShown; });
  Script().PressKey(kKeyUp);
  Step();
  Script().ReleaseKey(kKeyUp);
  EXPECT_EQ(page.m_nGroup, 1);
  EXPECT_EQ(page.m_dwOfficer, 10u);
}

// The first cancel closes just the sub-menu and returns to choosing an officer. It takes a second
// one to leave the page.
TEST_F(CampTest, DecideOpensTheSubMenuAndCancelLeavesThePage) {
  Available({10});
  Init();
  ASSERT_TRUE(EnterOfficers());
  ASSERT_TRUE(OpenSubMenu());
  EXPECT_EQ(Page().m_dwSubState, CCampOfficerPage::kSubMenu);
  EXPECT_EQ(R().m_Command.m_nItemCount, 3);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 58u);
  Press(kKeyEscape);
  ASSERT_NE(StepUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kSelChoosing; }), 0u);
  EXPECT_EQ(Page().m_dwSubState, CCampOfficerPage::kSelection);
  m_Sounds.m_adwIds.clear();
  Press(kKeyEscape);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{3}));
  // The press starts the panel closing at once, while the camp's mode changes to the top menu in a
  // later frame.
  EXPECT_EQ(Page().m_nPanelState, kWidgetClosing);
  ASSERT_NE(StepUntil([&] { return R().m_dwMode == CCampRoutine::kModeTop; }), 0u);
  EXPECT_EQ(Page().m_dwSubState, CCampOfficerPage::kLeft);
}

TEST_F(CampTest, OfficerFlagsAndSubMenuEntries) {
  struct SCase {
    uint32_t dwOfficer;
    uint32_t dwLevel;
    bool bAvailable;
    uint32_t dwFlags;
    std::vector<uint32_t> aEntries;  // command ids: kind + 3
  };
  // Entry 5 goes with flag 0x10 and entry 6 with flag 0x20, which appears at level 49. Officer 40
  // has 0x2F, so 0x20 without 0x10, and the menu closes up to 3, 4, 6 with no gap. An officer who
  // is not available has no flags and no entries, whatever the level.
  const SCase aCases[] = {
      {0, 10, true, 0x1F, {3, 4, 5}},  {16, 48, true, 0x1F, {3, 4, 5}},    {16, 49, true, 0x3F, {3, 4, 5, 6}},
      {17, 10, true, 0x0F, {3, 4}},    {40, 49, true, 0x2F, {3, 4, 6}},    {5, 49, false, 0x00, {}},
  };
  Init();
  CCampOfficerPage& page = Page();
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << "officer " << c.dwOfficer << " level " << c.dwLevel);
    S_CHARA_RECORD& r = GetGameData()->m_aCharaRecord[c.dwOfficer];
    // The records are written directly and earlier cases stay unlocked. That does not disturb a
    // later case, which reads the flags and entries of its own officer.
    r.m_byUnlocked = c.bAvailable ? 1 : 0;
    r.m_dwLevel = c.dwLevel;
    // The flags are worked out here from the record, so this has to follow the changes to the
    // record and come before the sub-menu is built.
    page.BuildOfficerOrder();
    EXPECT_EQ(page.m_adwFlags[c.dwOfficer], c.dwFlags);
    page.m_dwOfficer = c.dwOfficer;
    page.BuildSubMenuEntries();
    std::vector<uint32_t> aIds;
    for (int32_t e = 0; e < R().m_Command.m_nItemCount; ++e) aIds.push_back(static_cast<uint32_t>(R().m_Command.m_aItem[e].m_nId));
    EXPECT_EQ(aIds, c.aEntries);
  }
  // The order is the faction rows read in order.
  EXPECT_EQ(page.m_adwOrder[0], 0u);
  // Row 0 fills places 0 to 11, so row 1 starts at place 12 with officer 5. Place 40 is the last
  // of the 41.
  EXPECT_EQ(page.m_adwOrder[12], 5u);
  EXPECT_EQ(page.m_adwOrder[40], 37u);
}

TEST_F(CampTest, StepOfficerSkipsOfficersWithoutTheSubScreenAndWraps) {
  Available({0, 2, 10, 37});
  Init();
  CCampOfficerPage& page = Page();
  page.BuildOfficerOrder();
  page.m_dwSubState = CCampOfficerPage::kWeapons;
  page.m_dwOfficer = 37;
  // StepOfficer returns the officer it finds and leaves m_dwOfficer alone, so both calls start
  // from 37. That officer has the last place in the order: forward wraps to 0, and backward passes
  // the unavailable ones to reach 10.
  EXPECT_EQ(page.StepOfficer(true), 0u);
  EXPECT_EQ(page.StepOfficer(false), 10u);
  page.m_dwOfficer = 0;
  EXPECT_EQ(page.StepOfficer(false), 37u);
  page.m_dwSubState = CCampOfficerPage::kVoices;  // nobody has voices below level 49
  // When nobody qualifies, the search ends after going round and gives back the officer it started
  // from, here 0.
  EXPECT_EQ(page.StepOfficer(true), 0u);
}

TEST_F(CampTest, TheCostumeTogglesFromLevel24AndIsWrittenIntoTheRecord) {
  Available({10}, 23);
  Init();
  ASSERT_TRUE(EnterOfficers());
  EXPECT_EQ(GetButtonGuide()->m_dwText, 56u);
  // A copy of the whole game data is kept, so that a write to any other field would show as well.
  CGameData before = *GetGameData();
  m_Sounds.m_adwIds.clear();
  Press(kKeyTab);
  EXPECT_TRUE(m_Sounds.m_adwIds.empty()) << "one costume below level 24";
  EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), before.GetImage(), kGameDataImageSize), 0);

  GetGameData()->m_aCharaRecord[10].m_dwLevel = 24;
  before = *GetGameData();
  // Changing to the same officer makes the page read the new level; the guide text goes from 56 to
  // 55 once there are two costumes.
  Page().ChangeOfficer(10);
  EXPECT_EQ(GetButtonGuide()->m_dwText, 55u);
  Press(kKeyTab);
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{2}));
  EXPECT_EQ(GetGameData()->m_aCharaRecord[10].m_dwVariant, 1u);
  // Only the costume word differs in the whole image.
  const uint8_t* pAfter = GetGameData()->GetImage();
  const uint8_t* pBefore = before.GetImage();
  // The costume word's place in the image is the start of the record array, plus ten whole
  // records, plus the field's offset in a record. Its four bytes are left out of the comparison.
  const size_t nWord = offsetof(CGameData, m_aCharaRecord) + 10 * sizeof(S_CHARA_RECORD) + offsetof(S_CHARA_RECORD, m_dwVariant);
  for (size_t i = 0; i < kGameDataImageSize; ++i) {
    if (i >= nWord && i < nWord + 4) continue;
    // An assert stops at the first differing byte, where an expect could report thousands.
    ASSERT_EQ(pAfter[i], pBefore[i]) << "byte " << i;
  }
  Step();
  Press(kKeyTab);
  EXPECT_EQ(GetGameData()->m_aCharaRecord[10].m_dwVariant, 0u);
  EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), before.GetImage(), kGameDataImageSize), 0);

  // Worn costume 1, then a one-costume officer: the button still does nothing there.
  Step();
  Press(kKeyTab);
  ASSERT_EQ(GetGameData()->m_aCharaRecord[10].m_dwVariant, 1u);
  GetGameData()->m_aCharaRecord[11].m_byUnlocked = 1;
  GetGameData()->m_aCharaRecord[11].m_dwLevel = 3;
  // The order is rebuilt first so that officer 11, unlocked just above, counts as available when
  // the page changes to him.
  Page().BuildOfficerOrder();
  Page().ChangeOfficer(11);
  // The copy is taken after the change of officer, so the comparison covers the press alone.
  before = *GetGameData();
  m_Sounds.m_adwIds.clear();
  Step();
  Press(kKeyTab);
  EXPECT_TRUE(m_Sounds.m_adwIds.empty());
  EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), before.GetImage(), kGameDataImageSize), 0);
}

TEST_F(CampTest, TheDataPanelShowsTheRecordsRows) {
  Available({10}, 30);
  S_CHARA_RECORD& r = GetGameData()->m_aCharaRecord[10];
  r.m_dwExperience = 1234;
  r.m_dwBattleWord = 77;
  Init();
  ASSERT_TRUE(EnterOfficers());
  // The checks below cover which parts of the panel are visible, not the digits drawn. Level 30 is
  // past 24, so the second costume icon is expected too.
  const S_CAMP_OFFICER_PANEL& panel = Page().m_Panel.m_Body;
  EXPECT_FALSE(panel.m_Icon.m_Prim.IsHidden());
  EXPECT_FALSE(panel.m_aLevel[0].m_Prim.IsHidden());
  EXPECT_FALSE(panel.m_Experience.m_Head.m_Prim.IsHidden());
  EXPECT_FALSE(panel.m_BattleWord.m_Head.m_Prim.IsHidden());
  EXPECT_FALSE(panel.m_aCostume[1].m_Prim.IsHidden()) << "two costume icons from level 24";
  EXPECT_EQ(Page().m_Panel.m_Trans.m_dwEnable, 0u) << "shown: no transform";
}

TEST_F(CampTest, WeaponScreenPanelFollowsFilledSlotsAndTheEquippedTag) {
  Available({10, 11});
  S_CHARA_RECORD& r = GetGameData()->m_aCharaRecord[10];
  // The slots are emptied first, so that slots 0 and 2 are the filled ones and slot 1 is a gap
  // between them.
  for (S_WEAPON_SLOT& slot : r.m_weaponSlots) slot = S_WEAPON_SLOT{};
  r.m_weaponSlots[0].m_dwWeaponId = 30;
  r.m_weaponSlots[2].m_dwWeaponId = 31;
  // Ten bits are set, twice what the popup can list.
  r.m_weaponSlots[2].m_dwAbilityBits = 0x3FF;
  r.m_dwCurrentSlot = 2;
  Init();
  ASSERT_TRUE(EnterOfficers());
  ASSERT_TRUE(OpenSubMenu());
  Press(kKeyReturn);
  CCampWeaponScreen& screen = Page().m_WeaponScreen;
  ASSERT_NE(StepUntil([&] { return screen.m_dwState == CCampWeaponScreen::kChoosing; }), 0u);
  EXPECT_EQ(Page().m_dwSubState, CCampOfficerPage::kWeapons);
  EXPECT_EQ(GetButtonGuide()->m_dwText, CCampWeaponScreen::kGuideText);
  EXPECT_EQ(Page().m_byPanelReady, 0);
  EXPECT_NE(screen.m_nPanelState, kWidgetHidden);
  // The cursor starts on slot 0 and not on the equipped slot 2, so the tag is not due yet.
  EXPECT_EQ(screen.m_byEquipped, 0);

  Press(kKeyDown);  // slot 1 is empty
  EXPECT_EQ(screen.m_nPanelState, kWidgetClosing);
  // Waiting until the panel is hidden makes the next move a full opening and not a turn-round in
  // the middle of closing.
  ASSERT_NE(StepUntil([&] { return screen.m_nPanelState == kWidgetHidden; }), 0u);
  Press(kKeyDown);  // slot 2: the equipped weapon
  EXPECT_EQ(screen.m_nPanelState, kWidgetOpening);
  EXPECT_EQ(screen.m_byEquipped, 1);
  StepUntil([&] { return screen.m_nPanelState == kWidgetShown; });
  EXPECT_FALSE(screen.m_View.m_Body.m_Tag.m_Prim.IsHidden()) << "the equipped slot shows its tag";
  // The list's rows are counted from the one at the top of the view, so the cursor is turned into
  // a row by taking m_nTop away. The row before it belongs to the empty slot 1.
  const int32_t nSlot = R().m_List.m_nCursor - R().m_List.m_nTop;
  EXPECT_FALSE(R().m_List.m_aTag[nSlot].m_Prim.IsHidden());
  EXPECT_TRUE(R().m_List.m_aRowText[nSlot - 1].m_aGlyph[0].m_Prim.IsHidden()) << "the empty slot's row is empty";

  // Held description: the popup lists at most five of the ten effects.
  Script().PressKey(kKeyEnd);
  Step(2);
  Script().ReleaseKey(kKeyEnd);
  EXPECT_NE(R().m_Popup.m_dwState, CBitListPopup::kStateHidden);
  EXPECT_EQ(R().m_Popup.m_dwRowCount, 5u);

  // Next officer: the list is rebuilt in place, cursor on the first slot, no animation.
  StepUntil([&] { return R().m_Popup.m_dwState == CBitListPopup::kStateHidden; });
  m_Sounds.m_adwIds.clear();
  Press(kKeyPageDown);
  EXPECT_EQ(Page().m_dwOfficer, 11u);
  EXPECT_EQ(screen.m_nCursor, 0);
  EXPECT_EQ(R().m_List.m_nCursor, 0);
  EXPECT_EQ(R().m_List.m_dwOfficer, 11u);
  EXPECT_EQ(R().m_List.m_nState, kWidgetShown) << "no opening animation";
  EXPECT_EQ(m_Sounds.m_adwIds, (std::vector<uint32_t>{1}));

  // Cancel: back to the sub-menu on the weapons entry.
  Step();
  Press(kKeyEscape);
  EXPECT_EQ(Page().m_nIconState, kWidgetClosing);
  ASSERT_NE(StepUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kMenuChoosing; }), 0u);
  EXPECT_EQ(Page().m_dwMenuCursor, 0u);
}

TEST_F(CampTest, WeaponsAbove122AndOfficersAbove40ShowNoPictureAndRecordZero) {
  Available({10});
  Init();
  CCampWeaponScreen& screen = Page().m_WeaponScreen;
  S_CHARA_RECORD& r = GetGameData()->m_aCharaRecord[10];
  r.m_weaponSlots[0].m_dwWeaponId = 150;
  screen.OpenWeaponScreen(10);
  // Setting the state by hand skips the opening animation, so Layout places the panel as fully
  // shown.
  screen.m_nPanelState = kWidgetShown;
  screen.Layout();
  EXPECT_TRUE(screen.m_View.m_Body.m_Picture.m_Prim.IsHidden()) << "no thumbnail in place of a picture";
  // Weapon 122 is the last with a picture of its own.
  r.m_weaponSlots[0].m_dwWeaponId = 122;
  screen.OpenWeaponScreen(10);
  screen.m_nPanelState = kWidgetShown;
  screen.Layout();
  EXPECT_FALSE(screen.m_View.m_Body.m_Picture.m_Prim.IsHidden());

  // Officer 41 or more reads record 0.
  S_CHARA_RECORD& zero = GetGameData()->m_aCharaRecord[0];
  zero.m_weaponSlots[0].m_dwWeaponId = 3;
  screen.OpenWeaponScreen(45);
  // The addresses are compared, which shows that the screen points into record 0 itself.
  EXPECT_EQ(screen.m_pSlot, &zero.m_weaponSlots[0]);
  // A slot of 8 or more reads slot 0.
  R().m_List.m_dwOfficer = 45;
  // Row 3 is asked for slot 9, past the eight that a record holds.
  R().m_List.LayoutRow(CCampList::kKindWeapons, 3, 9, 164.0f, 208.0f, false);
  EXPECT_FALSE(R().m_List.m_aRowText[3].m_aGlyph[0].m_Prim.IsHidden()) << "record 0's slot 0 holds weapon 3";

  // The data panel stays hidden for officer 41.
  Page().m_dwSubState = CCampOfficerPage::kSelection;
  // The panel is first forced to shown, so that being hidden afterwards is the work of
  // ChangeOfficer. Officer numbers end at 40.
  Page().m_nPanelState = kWidgetShown;
  Page().ChangeOfficer(41);
  EXPECT_EQ(Page().m_nPanelState, kWidgetHidden);
}

TEST_F(CampTest, HorsePageRowsPanelAndLevels) {
  Horse(0, 999);
  Horse(2, 1000);
  Horse(3, 5000);
  Init();
  ASSERT_TRUE(TopMenuChoosing());
  Press(kKeyDown);
  Step();
  Press(kKeyReturn);
  CCampHorsePage& page = R().m_HorsePage;
  ASSERT_NE(StepUntil([&] { return page.m_dwState == CCampHorsePage::kChoosing; }), 0u);
  EXPECT_EQ(GetButtonGuide()->m_dwText, CCampHorsePage::kGuideText);
  // The list has a row for each of the eight stalls, though just three hold a horse.
  EXPECT_EQ(R().m_List.m_nItemCount, 8);
  EXPECT_EQ(page.m_pRecord, &GetGameData()->m_aHorseRecord[0]);
  EXPECT_NE(page.m_nPanelState, kWidgetHidden);
  // Empty stalls: empty rows.
  for (int32_t s : {1, 4, 5, 6, 7}) EXPECT_TRUE(R().m_List.m_aRowText[s].m_aGlyph[0].m_Prim.IsHidden()) << s;
  EXPECT_FALSE(R().m_List.m_aRowText[0].m_aGlyph[0].m_Prim.IsHidden());
  Press(kKeyDown);
  EXPECT_EQ(page.m_nPanelState, kWidgetClosing) << "an empty stall closes the panel";
  Step();
  Press(kKeyDown);
  EXPECT_EQ(page.m_pRecord, &GetGameData()->m_aHorseRecord[2]);
  EXPECT_EQ(page.m_nPanelState, kWidgetOpening);

  // Levels 1, 2 and 5 for experience 999, 1,000 and 5,000.
  for (const auto& [iExperience, nLevel] : {std::pair{999, 1}, std::pair{1000, 2}, std::pair{5000, 5}}) {
    // nLevel counts from 0, hence the added 1: 999 gives 0 and 1,000 gives 1. The levels do not
    // simply rise by one for each 1,000, as 5,000 would then be level 6 and not 5.
    EXPECT_EQ(GetHorsePanelLevel(iExperience).nLevel + 1, nLevel) << iExperience;
  }
  // A stall of 8 or more reads stall 0.
  R().m_List.LayoutRow(CCampList::kKindHorses, 5, 12, 164.0f, 208.0f, false);
  EXPECT_FALSE(R().m_List.m_aRowText[5].m_aGlyph[0].m_Prim.IsHidden());
  // The same row is then laid out for the empty stall 1, which must clear the glyphs left by the
  // call before.
  R().m_List.LayoutRow(CCampList::kKindHorses, 5, 1, 164.0f, 208.0f, false);
  EXPECT_TRUE(R().m_List.m_aRowText[5].m_aGlyph[0].m_Prim.IsHidden());

  // Held description: the horse's skills in the popup.
  Script().PressKey(kKeyEnd);
  Step(2);
  Script().ReleaseKey(kKeyEnd);
  // The cursor is still on stall 2, whose horse has two skills.
  EXPECT_EQ(R().m_Popup.m_dwRowCount, 2u);
}

}  // namespace
}  // namespace camp_test

namespace camp_test {
namespace {

// GetModelOffset needs no page, so this runs without the camp fixture.
TEST(CampModelViewer, OffsetsOfEachModelState) {
  struct SCase {
    uint32_t dwState;
    float fStart;
    uint32_t dwFrames;
    float fOffset;
  };
  // A move runs evenly from the start offset to its end over 20 frames. From 80 towards 240, 10
  // frames cover half of the 160 between them and give 160. After 30 frames the offset is held at
  // 240. The two resting states ignore the start and the frame count.
  const SCase aCases[] = {
      {CCampOfficerPage::kModelCentred, 100.0f, 5, 0.0f},      {CCampOfficerPage::kModelAside, 0.0f, 0, 240.0f},
      {CCampOfficerPage::kModelMovingAside, 0.0f, 0, 0.0f},    {CCampOfficerPage::kModelMovingAside, 0.0f, 5, 60.0f},
      {CCampOfficerPage::kModelMovingAside, 80.0f, 10, 160.0f}, {CCampOfficerPage::kModelMovingAside, 0.0f, 30, 240.0f},
      {CCampOfficerPage::kModelMovingBack, 240.0f, 10, 120.0f}, {CCampOfficerPage::kModelMovingBack, 240.0f, 20, 0.0f},
  };
  for (const SCase& c : aCases) {
    EXPECT_FLOAT_EQ(CCampOfficerPage::GetModelOffset(c.dwState, c.fStart, c.dwFrames), c.fOffset)
        << "state " << c.dwState << " from " << c.fStart << " after " << c.dwFrames;
  }
}

}  // namespace
}  // namespace camp_test
