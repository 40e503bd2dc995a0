// The officer page's skill-tree view and movie gallery through the screen harness's
// frames: the view opens zoomed out on the first node, the stick's free scroll snaps
// to the nearest node after five still frames, another officer's tree shows at once at
// the zoom in use; the gallery's locked and unlocked slots, its cursor, and a movie
// played in place (the menu scene taken down meanwhile and made again after, the camp's
// music back only when another track is current).
#include <gtest/gtest.h>

#include <cstring>
#include <cstddef>
#include <string>
#include <vector>

#include "actor/interface_act_mgr.h"
#include "app/core/game_heap.h"
#include "battle/tables/battle_texts.h"
#include "screens/camp/camp_input.h"
#include "screens/movie/movie_titles.h"
#include "screens/skilltree/skill_tree_data.h"
#include "tests/screens/camp/camp_fixture.h"
#include "ui/widgets/widget_cycle.h"

namespace camp_test {
namespace {

// Player 1's battle key that moves the stick right, D (menus read the stick too), and Shift.
constexpr uint8_t kKeyStickRight = 0x20, kKeyShift = 0x2A;

bool SameUV(const CPrimSprt& a, const CPrimSprt& b) {
  return a.m_fU0 == b.m_fU0 && a.m_fV0 == b.m_fV0 && a.m_fU1 == b.m_fU1 && a.m_fV1 == b.m_fV1;
}

class CampSubScreenTest : public CampTest {
 protected:
  // From the sub-menu onto the entry of the kind, then decide; true once the sub-screen
  // is the page's sub-state.
  bool ChooseEntry(uint32_t dwKind) {
    CCampOfficerPage& page = Page();
    uint32_t e = 0;
    while (e < page.m_dwMenuCount && page.m_adwMenuKind[e] != dwKind) ++e;
    if (e == page.m_dwMenuCount) return false;
    for (int32_t k = 0; k < 4 && page.m_dwMenuCursor != e; ++k) {
      Press(kKeyDown);
      Step();
    }
    if (page.m_dwMenuCursor != e) return false;
    Press(kKeyReturn);
    return StepUntil([&] { return page.m_dwSubState == dwKind + 2; }) != 0;
  }
  // Into the sub-menu of the first officer and on into the sub-screen of the kind.
  bool OpenSubScreen(uint32_t dwKind) { return EnterOfficers() && OpenSubMenu() && ChooseEntry(dwKind); }
  // Back from a sub-screen until the sub-menu takes input.
  bool BackToSubMenu() {
    Press(kKeyEscape);
    return StepUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kMenuChoosing; }) != 0;
  }
  static uint32_t FirstNodeCell(uint32_t dwOfficer, uint32_t* pdwRow) {
    uint32_t c = 99;
    GetSkillNodeGrid(GetSkillTreeData(), dwOfficer, FindFirstSkillNode(GetSkillTreeData(), dwOfficer), &c, pdwRow);
    return c;
  }
};

TEST_F(CampSubScreenTest, TheSkillViewOpensZoomedOutOnTheFirstNodeAndSnapsAfterAFreeScroll) {
  Available({10, 11});
  Init();
  ASSERT_TRUE(OpenSubScreen(CCampOfficerPage::kEntrySkillTree));
  CCampSkillScreen& view = Page().m_SkillScreen;
  CSkillTreePanel& panel = view.m_Panel;
  uint32_t dwRow = 99;
  const uint32_t dwColumn = FirstNodeCell(10, &dwRow);
  EXPECT_EQ(view.m_dwZoom, 1u) << "zoomed out";
  EXPECT_FLOAT_EQ(panel.m_fZoomTarget, 0.5f);
  EXPECT_EQ(panel.m_dwMode, static_cast<uint32_t>(CSkillTreePanel::kModeView));
  EXPECT_EQ(panel.m_dwCharacter, 10u);
  EXPECT_EQ(view.m_dwColumn, dwColumn);
  EXPECT_EQ(view.m_dwRow, dwRow);
  EXPECT_EQ(Page().m_byPanelReady, 0) << "the model is hidden";
  ASSERT_NE(StepUntil([&] { return view.m_dwState == CCampSkillScreen::kChoosing; }), 0u);

  // Zoom in: level 0 (1.0).
  Press(kKeyShift);
  EXPECT_EQ(view.m_dwZoom, 0u);
  ASSERT_NE(StepUntil([&] { return panel.m_dwState == CSkillTreePanel::kStateShown; }), 0u);

  // The stick scrolls freely for a while, then rests: the fifth still frame snaps.
  Script().PressKey(kKeyStickRight);
  for (int i = 0; i < 20; ++i) Step();
  Script().ReleaseKey(kKeyStickRight);
  ASSERT_EQ(panel.m_dwState, static_cast<uint32_t>(CSkillTreePanel::kStateFreeScroll));
  const float fX = view.m_afScroll[0], fY = view.m_afScroll[1];
  EXPECT_GT(fX, static_cast<float>(dwColumn) * 100.0f);
  for (int i = 0; i < 4; ++i) {
    Step();
    EXPECT_EQ(panel.m_dwState, static_cast<uint32_t>(CSkillTreePanel::kStateFreeScroll)) << "still frame " << i + 1;
  }
  Step();
  EXPECT_NE(panel.m_dwState, static_cast<uint32_t>(CSkillTreePanel::kStateFreeScroll)) << "the fifth snaps";
  uint32_t c = 99, r = 99;
  GetSkillNodeGrid(GetSkillTreeData(), 10, FindNearestSkillNode(GetSkillTreeData(), 10, fX, fY), &c, &r);
  EXPECT_EQ(view.m_dwColumn, c);
  EXPECT_EQ(view.m_dwRow, r);

  // The next officer: the new tree at once, no opening, the zoom kept.
  ASSERT_NE(StepUntil([&] { return panel.m_dwState == CSkillTreePanel::kStateShown; }), 0u);
  Press(kKeyPageDown);
  EXPECT_EQ(Page().m_dwOfficer, 11u);
  EXPECT_EQ(panel.m_dwCharacter, 11u);
  EXPECT_NE(panel.m_dwState, static_cast<uint32_t>(CSkillTreePanel::kStateOpening));
  EXPECT_EQ(view.m_dwZoom, 0u);
  EXPECT_FLOAT_EQ(panel.m_fZoomTarget, 1.0f);
  dwRow = 99;
  EXPECT_EQ(view.m_dwColumn, FirstNodeCell(11, &dwRow));
  EXPECT_EQ(view.m_dwRow, dwRow);

  // Back: the panel closes and the sub-menu returns.
  Step();
  ASSERT_NE(StepUntil([&] { return panel.m_dwState == CSkillTreePanel::kStateShown; }), 0u);
  Press(kKeyEscape);
  EXPECT_EQ(view.m_dwState, static_cast<uint32_t>(CCampSkillScreen::kClosing));
  ASSERT_NE(StepUntil([&] { return Page().m_dwSubState == CCampOfficerPage::kSubMenu; }), 0u);
  EXPECT_EQ(view.m_dwState, static_cast<uint32_t>(CCampSkillScreen::kClosed));
  EXPECT_EQ(panel.m_dwState, static_cast<uint32_t>(CSkillTreePanel::kStateHidden));
}

TEST(CampMovieGalleryCursor, LeftAndRightWrapInsideARowUpAndDownMoveByFive) {
  struct SCase {
    uint32_t dwFrom, dwBit, dwTo;
  };
  for (const SCase& c : {SCase{0, camp::kBitLeft, 4}, SCase{4, camp::kBitRight, 0}, SCase{2, camp::kBitRight, 3},
                         SCase{5, camp::kBitLeft, 9}, SCase{9, camp::kBitRight, 5}, SCase{7, camp::kBitLeft, 6},
                         SCase{3, camp::kBitDown, 8}, SCase{8, camp::kBitDown, 3}, SCase{1, camp::kBitUp, 6},
                         SCase{6, camp::kBitUp, 1}}) {
    EXPECT_EQ(CCampMovieGallery::MoveCursor(c.dwFrom, c.dwBit), c.dwTo) << c.dwFrom << " bit " << c.dwBit;
  }
}

// The host's message pump runs once a frame of the movie's loop: what the camp left.
class CMovieWatchHost final : public IRoutineHost {
 public:
  bool IsQuitRequested() override { return false; }
  void PumpMessages() override {
    ++m_nFrames;
    m_dwFreeBytes = GetGameHeap().GetFreeBytes();
    if (CInterfaceActMgr* pScene = GetInterfaceActMgr()) m_nLoadState = pScene->m_nLoadState;
    if (m_pMusic != nullptr && m_bCampMusicPlays) {
      // The music manager kept the camp's track playing through the movie.
      m_pMusic->m_bPlaying = true;
      m_pMusic->m_nTrack = static_cast<int32_t>(kCampMusicTrack);
    }
  }
  void ServiceSoundDevice() override {}
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override { *pnX = *pnY = 0; }
  int32_t m_nFrames = 0;
  uint32_t m_dwFreeBytes = 0;
  int32_t m_nLoadState = -1;
  CCampMusic* m_pMusic = nullptr;
  bool m_bCampMusicPlays = false;
};

TEST_F(CampSubScreenTest, ALockedSlotShowsTheLockedPictureAndDecideDoesNothing) {
  Available({10});
  Init();
  ASSERT_TRUE(OpenSubScreen(CCampOfficerPage::kEntryMovies));
  CCampMovieGallery& gallery = Page().m_Gallery;
  ASSERT_NE(StepUntil([&] { return gallery.m_dwState == CCampMovieGallery::kChoosing; }), 0u);
  EXPECT_EQ(gallery.m_dwShownOfficer, 10u);
  // Slot 100 (officer 10, place 0) is locked: the locked picture and "????".
  EXPECT_FALSE(CCampMovieGallery::IsSlotUnlocked(CCampMovieGallery::kSlotCount)) << "slots past 169 are locked";
  EXPECT_TRUE(SameUV(gallery.m_Prims.m_aCell[0].m_Thumbnail, gallery.m_Prims.m_aCell[1].m_Thumbnail))
      << "every locked cell shows the same picture";
  const size_t nSounds = m_Sounds.m_adwIds.size();
  const size_t nFades = m_Fade.m_aStarts.size();
  Press(kKeyReturn);
  Step();
  EXPECT_EQ(gallery.m_dwState, static_cast<uint32_t>(CCampMovieGallery::kChoosing));
  EXPECT_EQ(gallery.m_dwMovie, CCampMovieGallery::kNoMovie);
  EXPECT_EQ(m_Sounds.m_adwIds.size(), nSounds) << "no sound";
  EXPECT_EQ(m_Fade.m_aStarts.size(), nFades) << "no fade";
  EXPECT_STREQ(GetSystemMessageText(13), "????");

  // Unlocking slot 101 gives place 1 its own thumbnail.
  GetGameData()->UnlockEvent(101 + 3);
  Press(kKeyRight);
  EXPECT_EQ(gallery.m_dwCursor, 1u);
  EXPECT_EQ(gallery.m_dwHighlight, 1u);
  Step();
  EXPECT_FALSE(SameUV(gallery.m_Prims.m_aCell[0].m_Thumbnail, gallery.m_Prims.m_aCell[1].m_Thumbnail));
  // Back to the sub-menu.
  Press(kKeyEscape);
  ASSERT_NE(StepUntil([&] { return Page().m_dwSubState == CCampOfficerPage::kSubMenu; }), 0u);
  EXPECT_EQ(gallery.m_dwState, static_cast<uint32_t>(CCampMovieGallery::kClosed));
  EXPECT_EQ(gallery.m_nPanelState, kWidgetHidden);
}

// The harness has no movie files: the movie cannot be opened and its screen ends at
// once, after which the camp comes back as after any movie.
TEST_F(CampSubScreenTest, AnUnlockedSlotPlaysInPlaceAndTheCampComesBack) {
  Available({10});
  GetGameData()->UnlockEvent(100 + 3);
  Init();
  ASSERT_NE(Page().m_pScene, nullptr);
  ASSERT_TRUE(OpenSubScreen(CCampOfficerPage::kEntryMovies));
  CCampMovieGallery& gallery = Page().m_Gallery;
  ASSERT_NE(StepUntil([&] { return gallery.m_dwState == CCampMovieGallery::kChoosing; }), 0u);

  struct SCase {
    bool bCampMusicPlays;
    size_t nRequestsAfter;  // camp music requests the movie adds
  };
  for (const SCase& c : {SCase{false, 1}, SCase{true, 0}}) {
    CMovieWatchHost host;
    host.m_pMusic = &m_Music;
    host.m_bCampMusicPlays = c.bCampMusicPlays;
    SetRoutineHost(&host);
    const uint32_t dwFreeBefore = GetGameHeap().GetFreeBytes();
    const size_t nRequests = m_Music.m_adwRequests.size();
    m_Fade.m_aStarts.clear();
    m_Music.m_adwStops.clear();
    Press(kKeyReturn);
    EXPECT_EQ(gallery.m_dwMovie, 103u);
    EXPECT_EQ(gallery.m_dwState, static_cast<uint32_t>(CCampMovieGallery::kFadingOut));
    ASSERT_EQ(m_Fade.m_aStarts.size(), 1u);
    EXPECT_EQ(m_Fade.m_aStarts[0].nDirection, 1);
    EXPECT_FLOAT_EQ(m_Fade.m_aStarts[0].fSeconds, 0.25f);
    EXPECT_EQ(m_Music.m_adwStops, std::vector<uint32_t>{200});
    // Once the fade has ended and no model load is in flight, the movie plays.
    ASSERT_NE(StepUntil([&] { return gallery.m_dwState != CCampMovieGallery::kFadingOut; }, 30), 0u)
        << "load state " << Page().m_pScene->m_nLoadState;
    SetRoutineHost(&m_Host);
    EXPECT_GE(host.m_nFrames, 1) << "the movie's own frame loop ran";
    EXPECT_GT(host.m_dwFreeBytes, dwFreeBefore) << "the scene's buffers were freed for the movie";
    EXPECT_EQ(host.m_nLoadState, kInterfaceLoadIdle) << "no model load during the movie";
    EXPECT_EQ(gallery.m_dwState, static_cast<uint32_t>(CCampMovieGallery::kFadingIn));
    EXPECT_EQ(gallery.m_dwMovie, CCampMovieGallery::kNoMovie);
    // The camp fades in after whatever the movie screen's own fades were.
    ASSERT_GE(m_Fade.m_aStarts.size(), 2u);
    EXPECT_EQ(m_Fade.m_aStarts.back().nDirection, 0);
    EXPECT_FLOAT_EQ(m_Fade.m_aStarts.back().fSeconds, 0.25f);
    EXPECT_EQ(m_Music.m_adwRequests.size() - nRequests, c.nRequestsAfter);
    if (c.nRequestsAfter != 0) {
      EXPECT_EQ(m_Music.m_adwRequests.back(), kCampMusicTrack);
    }
    EXPECT_EQ(Page().m_byLoadBlocked, 0);
    EXPECT_EQ(GetGameHeap().GetFreeBytes() <= dwFreeBefore, true) << "the buffers are back";
    // The model of the officer loads again.
    EXPECT_EQ(Page().m_dwModelState, static_cast<uint32_t>(CCampOfficerPage::kModelLoading));
    ASSERT_NE(StepUntil([&] { return gallery.m_dwState == CCampMovieGallery::kChoosing; }), 0u);
  }
}

TEST(CampMovieTitles, EveryMovieHasATitleAndNumbersPastTheListNone) {
  for (uint32_t m = 0; m < kMovieTitleCount; ++m) EXPECT_GT(std::strlen(GetMovieTitle(m)), 0u) << m;
  EXPECT_STRNE(GetMovieTitle(3), GetMovieTitle(4));
  EXPECT_STREQ(GetMovieTitle(kMovieTitleCount), "");
}

// The camp changes two things in the game data: the costume of an officer and the
// unlock bit of its music. A visit through every sub-screen (a movie played) leaves
// every other byte as it was.
TEST_F(CampSubScreenTest, AVisitChangesOnlyTheCostumeAndTheMusicUnlockBits) {
  Available({0}, kCharaMaxLevel);
  GetGameData()->UnlockEvent(3);
  GetGameData()->m_aCharaRecord[0].m_weaponSlots[0].m_dwWeaponId = 4;
  std::memset(GetGameData()->m_Settings.m_abyMusicUnlock, 0, sizeof(GetGameData()->m_Settings.m_abyMusicUnlock));
  const std::vector<uint8_t> aBefore(GetGameData()->GetImage(), GetGameData()->GetImage() + kGameDataImageSize);
  Init();
  ASSERT_TRUE(EnterOfficers());
  Press(kKeyTab);
  ASSERT_TRUE(OpenSubMenu());
  ASSERT_TRUE(ChooseEntry(CCampOfficerPage::kEntryWeapons));
  Step(20);
  ASSERT_TRUE(BackToSubMenu());
  ASSERT_TRUE(ChooseEntry(CCampOfficerPage::kEntrySkillTree));
  Step(40);
  ASSERT_TRUE(BackToSubMenu());
  ASSERT_TRUE(ChooseEntry(CCampOfficerPage::kEntryMovies));
  CCampMovieGallery& gallery = Page().m_Gallery;
  ASSERT_NE(StepUntil([&] { return gallery.m_dwState == CCampMovieGallery::kChoosing; }), 0u);
  Press(kKeyReturn);
  ASSERT_NE(StepUntil([&] { return gallery.m_dwState == CCampMovieGallery::kChoosing; }), 0u);
  ASSERT_TRUE(BackToSubMenu());
  ASSERT_TRUE(ChooseEntry(CCampOfficerPage::kEntryVoices));
  Step(30);
  Press(kKeyReturn);
  ASSERT_TRUE(BackToSubMenu());
  R().Release();
  m_bInit = false;

  const uint8_t* pAfter = GetGameData()->GetImage();
  const size_t nCostume = offsetof(CGameData, m_aCharaRecord) + offsetof(S_CHARA_RECORD, m_dwVariant);
  const size_t nMusic = offsetof(CGameData, m_Settings) + offsetof(S_GAME_SETTINGS, m_abyMusicUnlock);
  bool bCostume = false, bMusic = false;
  for (size_t i = 0; i < kGameDataImageSize; ++i) {
    if (pAfter[i] == aBefore[i]) continue;
    const bool bInCostume = i >= nCostume && i < nCostume + sizeof(uint32_t);
    const bool bInMusic = i >= nMusic && i < nMusic + sizeof(S_GAME_SETTINGS::m_abyMusicUnlock);
    EXPECT_TRUE(bInCostume || bInMusic) << "byte " << i << " changed";
    bCostume = bCostume || bInCostume;
    bMusic = bMusic || bInMusic;
  }
  EXPECT_TRUE(bCostume) << "the costume was changed";
  EXPECT_TRUE(bMusic) << "the camp's music was unlocked";
}

}  // namespace
}  // namespace camp_test
