// The camp drawn with OpenGL offscreen on the whole sample data: the top menu, the
// officer page with its data panel and the officer's model (loaded from the sample
// actors on the background job), the weapon screen, the horse page, the skill-tree
// view, the movie gallery and the voice and sound test are not flat; a rank title too
// long for one line at the row's glyphs keeps to its row.
// TV_KEEP_PICTURES=folder keeps a copy of each picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "actor/interface_act_mgr.h"
#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "platform/os.h"
#include "tests/screens/camp/camp_fixture.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/front/sample_ui.h"
#include "tools/sample/sample_data.h"

namespace camp_test {
namespace {

class CampPictureTest : public CampTest {
 protected:
  CampPictureTest() : CampTest(true) {}

  void SetUp() override {
    CampTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The officer's model, motions and weapon load as in the game.
    StartActorResources();
  }
  void TearDown() override {
    if (m_pBox != nullptr && m_bInit) R().Release();
    m_bInit = false;
    CampTest::TearDown();
  }

  // Frames without drawing (the software rasteriser is slow; the camp's state does not
  // depend on its draws) until the condition holds.
  template <class F>
  bool RunUntil(F&& condition, uint32_t dwMax = 300) {
    for (uint32_t k = 0; k < dwMax; ++k) {
      if (condition()) return true;
      Frame([&] { R().Update(); }, std::function<void()>());
    }
    return condition();
  }
  void PressQuietly(uint8_t byKey) {
    Script().PressKey(byKey);
    Frame([&] { R().Update(); }, std::function<void()>());
    Script().ReleaseKey(byKey);
  }

  std::vector<uint32_t> Shoot(const char* pszKeep) {
    return ShootFrame(pszKeep, [&] { Step(); }, &m_dwShotWidth);
  }
  // Distinct colours in a layout rectangle (drawn at 1.5 times its size from (40, 60)).
  size_t Colours(const std::vector<uint32_t>& argb, float fX0, float fY0, float fX1, float fY1) const {
    std::vector<uint32_t> seen;
    for (uint32_t y = static_cast<uint32_t>(fY0 * 1.5f + 60); y < static_cast<uint32_t>(fY1 * 1.5f + 60); y += 2) {
      for (uint32_t x = static_cast<uint32_t>(fX0 * 1.5f + 40); x < static_cast<uint32_t>(fX1 * 1.5f + 40); x += 2) {
        const size_t i = size_t{y} * m_dwShotWidth + x;
        if (i >= argb.size()) continue;
        if (std::find(seen.begin(), seen.end(), argb[i]) == seen.end()) seen.push_back(argb[i]);
        if (seen.size() > 64) return seen.size();
      }
    }
    return seen.size();
  }
  // The text's dark glyph pixels (the sample font's ink in text colour 0) in a layout
  // rectangle: how many, and the layout rows they span.
  struct S_INK {
    uint32_t dwPixels = 0;
    float fTop = 1e9f, fBottom = -1e9f;
  };
  S_INK DarkInk(const std::vector<uint32_t>& argb, float fX0, float fY0, float fX1, float fY1) const {
    S_INK ink;
    for (uint32_t y = static_cast<uint32_t>(fY0 * 1.5f + 60); y < static_cast<uint32_t>(fY1 * 1.5f + 60); ++y) {
      for (uint32_t x = static_cast<uint32_t>(fX0 * 1.5f + 40); x < static_cast<uint32_t>(fX1 * 1.5f + 40); ++x) {
        const size_t i = size_t{y} * m_dwShotWidth + x;
        if (i >= argb.size() || !plat_test::IsColourNear(argb[i], {0x18, 0x18, 0x18}, 12)) continue;
        ++ink.dwPixels;
        const float fY = (static_cast<float>(y) - 60.0f) / 1.5f;
        ink.fTop = std::min(ink.fTop, fY);
        ink.fBottom = std::max(ink.fBottom, fY + 1.0f / 1.5f);
      }
    }
    return ink;
  }
  uint32_t m_dwShotWidth = 0;
};

TEST_F(CampPictureTest, TheOfficerPageWithItsDataPanelAndModelIsNotFlat) {
  const std::vector<uint32_t> aCharas = tools::SampleBattleCharacters();
  ASSERT_FALSE(aCharas.empty());
  const uint32_t dwOfficer = aCharas.front();
  Available({dwOfficer}, 30);
  Horse(0, 2500);
  S_CHARA_RECORD& r = GetGameData()->m_aCharaRecord[dwOfficer];
  r.m_weaponSlots[1].m_dwWeaponId = 40;
  r.m_dwExperience = 3000;
  // A rank title too long for one line at the row's 20-unit glyphs.
  r.m_dwGrowthIndex = 17;
  Init();
  ASSERT_TRUE(RunUntil([&] { return R().m_dwTopState == CCampRoutine::kTopChoosing && R().m_Frame.m_nState == 2; }));
  const std::vector<uint32_t> top = Shoot("camp_top.png");
  EXPECT_GT(Colours(top, 100, 100, 600, 500), 6u) << "the top menu";

  PressQuietly(kKeyReturn);
  ASSERT_TRUE(RunUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kSelChoosing; }));
  EXPECT_EQ(Page().m_dwOfficer, dwOfficer);
  for (int32_t i = 0; i < 20000 && !(Page().m_byModelVisible != 0 && Page().m_pScene->m_nLoadState == kInterfaceLoadShown);
       ++i) {
    Frame([&] { R().Update(); }, std::function<void()>());
    plat::Sleep(1);
  }
  ASSERT_EQ(Page().m_pScene->m_nLoadState, kInterfaceLoadShown) << "the officer's model loaded";
  RunUntil([] { return false; }, 10);
  const std::vector<uint32_t> officers = Shoot("camp_officers.png");
  EXPECT_GT(Colours(officers, 896, 270, 1280, 604), 6u) << "the data panel";
  // The rank title's dark glyphs keep to their row (y 312 to 344) beside its icon; the
  // experience row below holds only its white number.
  const S_INK rank = DarkInk(officers, 1008, 300, 1200, 400);
  EXPECT_GT(rank.dwPixels, 100u) << "the rank title";
  EXPECT_GE(rank.fTop, 312.0f);
  EXPECT_LE(rank.fBottom, 344.0f) << "the title runs into the experience row";
  // The officer's figure stands in the middle of the page in colours of its own: a good
  // share of the box around it differs from the background beside it.
  const uint32_t dwBackground = officers[size_t{static_cast<uint32_t>(400 * 1.5f + 60)} * m_dwShotWidth +
                                        static_cast<uint32_t>(460 * 1.5f + 40)];
  size_t figure = 0, box = 0;
  for (uint32_t y = static_cast<uint32_t>(200 * 1.5f + 60); y < static_cast<uint32_t>(640 * 1.5f + 60); y += 2) {
    for (uint32_t x = static_cast<uint32_t>(560 * 1.5f + 40); x < static_cast<uint32_t>(720 * 1.5f + 40); x += 2) {
      ++box;
      figure += officers[size_t{y} * m_dwShotWidth + x] != dwBackground;
    }
  }
  EXPECT_GT(figure, box / 5) << "the model";
  EXPECT_GT(Colours(officers, 560, 200, 720, 640), 2u) << "the model's own colours";

  PressQuietly(kKeyReturn);
  ASSERT_TRUE(RunUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kMenuChoosing; }));
  PressQuietly(kKeyReturn);
  ASSERT_TRUE(RunUntil([&] {
    return Page().m_WeaponScreen.m_dwState == CCampWeaponScreen::kChoosing && Page().m_WeaponScreen.m_nPanelState == 2;
  }));
  const std::vector<uint32_t> weapons = Shoot("camp_weapons.png");
  EXPECT_GT(Colours(weapons, 164, 200, 610, 568), 6u) << "the weapon list";
  EXPECT_GT(Colours(weapons, 672, 256, 1200, 600), 6u) << "the weapon panel";

  PressQuietly(kKeyEscape);
  ASSERT_TRUE(RunUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kMenuChoosing; }));
  PressQuietly(kKeyEscape);
  ASSERT_TRUE(RunUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kSelChoosing; }));
  PressQuietly(kKeyEscape);
  ASSERT_TRUE(RunUntil([&] { return R().m_dwTopState == CCampRoutine::kTopChoosing; }));
  PressQuietly(kKeyDown);
  RunUntil([] { return false; }, 1);
  PressQuietly(kKeyReturn);
  ASSERT_TRUE(RunUntil(
      [&] { return R().m_HorsePage.m_dwState == CCampHorsePage::kChoosing && R().m_HorsePage.m_nPanelState == 2; }));
  const std::vector<uint32_t> horses = Shoot("camp_horses.png");
  EXPECT_GT(Colours(horses, 164, 200, 610, 568), 6u) << "the horse list";
  EXPECT_GT(Colours(horses, 688, 192, 1200, 600), 6u) << "the horse panel";
}

TEST_F(CampPictureTest, TheSkillViewTheMovieGalleryAndTheSoundTestAreNotFlat) {
  Available({10}, kCharaMaxLevel);
  GetGameData()->UnlockEvent(10 * 10 + 3);
  Init();
  ASSERT_TRUE(RunUntil([&] { return R().m_dwTopState == CCampRoutine::kTopChoosing; }));
  PressQuietly(kKeyReturn);
  ASSERT_TRUE(RunUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kSelChoosing; }));
  PressQuietly(kKeyReturn);
  ASSERT_TRUE(RunUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kMenuChoosing; }));
  auto next = [&](uint32_t dwSubState) {
    PressQuietly(kKeyDown);
    RunUntil([] { return false; }, 1);
    PressQuietly(kKeyReturn);
    return RunUntil([&] { return Page().m_dwSubState == dwSubState; });
  };
  auto back = [&] {
    PressQuietly(kKeyEscape);
    return RunUntil([&] { return Page().m_dwSelState == CCampOfficerPage::kMenuChoosing; });
  };

  ASSERT_TRUE(next(CCampOfficerPage::kSkillTree));
  ASSERT_TRUE(RunUntil([&] {
    return Page().m_SkillScreen.m_dwState == CCampSkillScreen::kChoosing &&
           Page().m_SkillScreen.m_Panel.m_dwState == CSkillTreePanel::kStateShown;
  }));
  const std::vector<uint32_t> skill = Shoot("camp_skill.png");
  EXPECT_GT(Colours(skill, 160, 140, 1120, 620), 6u) << "the skill tree";
  ASSERT_TRUE(back());

  ASSERT_TRUE(next(CCampOfficerPage::kMovies));
  ASSERT_TRUE(RunUntil([&] { return Page().m_Gallery.m_dwState == CCampMovieGallery::kChoosing; }));
  RunUntil([] { return false; }, 16);
  const std::vector<uint32_t> movies = Shoot("camp_movies.png");
  EXPECT_GT(Colours(movies, 192, 256, 1088, 576), 6u) << "the thumbnails";
  EXPECT_GT(Colours(movies, 400, 198, 880, 238), 2u) << "the title";
  ASSERT_TRUE(back());

  ASSERT_TRUE(next(CCampOfficerPage::kVoices));
  ASSERT_TRUE(RunUntil([&] { return Page().m_SoundTest.m_dwState == CCampSoundTest::kChoosing; }));
  const std::vector<uint32_t> sounds = Shoot("camp_sounds.png");
  EXPECT_GT(Colours(sounds, 164, 180, 618, 584), 6u) << "the sound list";
  EXPECT_GT(Colours(sounds, 287, 132, 510, 180), 2u) << "the category header";
}

}  // namespace
}  // namespace camp_test
