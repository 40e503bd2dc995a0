// The story's select screens through the screen harness on the sample data, drawn by
// the OpenGL picture back end offscreen: the campaign select's carousel at rest with the
// commander's information and its difficulty strip, the character select with the
// hovered character's portrait and panel, the character select's turning model over its
// backdrop, and the scenario select's battle list dimmed behind the scenario list, each
// written as a PNG (TV_KEEP_PICTURES=folder keeps copies of the difficulty strip's and
// the scenario select's). Skips, naming the reason, without an offscreen context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actor/interface_act_mgr.h"
#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_random.h"
#include "app/save/game_data.h"
#include "platform/os.h"
#include "screens/story/camsel_routine.h"
#include "screens/story/charasel_routine.h"
#include "screens/story/snsel_routine.h"
#include "tests/screens/screen_test_doubles.h"
#include "tests/support/picture_strokes.h"
#include "tests/support/sample_entries.h"
#include "tests/support/screen_harness.h"
#include "tools/link_data_writer.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/widgets/widget_cycle.h"

namespace {

class StoryPictureTest : public test_support::ScreenHarnessTest {
 protected:
  StoryPictureTest() : ScreenHarnessTest(true) {}
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    // A new game's characters and campaigns; the settings (the device's resolution) stay.
    const CGameData fresh;
    std::copy(std::begin(fresh.m_aCharaRecord), std::end(fresh.m_aCharaRecord), GetGameData()->m_aCharaRecord);
    std::copy(std::begin(fresh.m_aCampaignRecord), std::end(fresh.m_aCampaignRecord),
              GetGameData()->m_aCampaignRecord);
  }
  void TearDown() override {
    if (m_SavedData) *GetGameData() = *m_SavedData;
    ScreenHarnessTest::TearDown();
  }

  // The last screenshot's mean colour over a layout rectangle (the 1280 x 720 layout is
  // drawn at 1.5 times its size from (40, 60) of the back buffer), and how many of its
  // pixels differ from the first.
  struct SMean {
    double r = 0, g = 0, b = 0;
  };
  SMean MeanOf(float fX0, float fY0, float fX1, float fY1) const {
    SMean mean;
    uint64_t n = 0;
    for (uint32_t y = static_cast<uint32_t>(fY0 * 1.5f + 60); y < static_cast<uint32_t>(fY1 * 1.5f + 60); y += 3) {
      for (uint32_t x = static_cast<uint32_t>(fX0 * 1.5f + 40); x < static_cast<uint32_t>(fX1 * 1.5f + 40); x += 3) {
        const plat_test::SRgba c = plat_test::Unpack(m_Argb[size_t{y} * m_dwWidth + x]);
        mean.r += c.r, mean.g += c.g, mean.b += c.b, ++n;
      }
    }
    if (n != 0) mean.r /= n, mean.g /= n, mean.b /= n;
    return mean;
  }
  static double Distance(const SMean& a, const SMean& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  }
  // 120 frames, drawn only on the last (the software rasteriser is slow; the screens'
  // state does not depend on their draws).
  void RunFrames(const std::function<void()>& update, const std::function<void()>& draw) {
    for (uint32_t dwFrame = 1; dwFrame <= 120; ++dwFrame) Frame(update, dwFrame == 120 ? draw : std::function<void()>());
  }
  void ReadLastShot() {
    const std::vector<std::string> aShots = Screenshots();
    ASSERT_FALSE(aShots.empty());
    uint32_t dwHeight = 0;
    ASSERT_TRUE(ReadScreenshot(aShots.back(), &m_dwWidth, &dwHeight, &m_Argb)) << aShots.back();
    ASSERT_EQ(m_dwWidth, 2000u);
    ASSERT_EQ(dwHeight, 1200u);
    uint32_t dwDistinct = 0;
    for (uint32_t argb : m_Argb) dwDistinct += argb != m_Argb[0];
    EXPECT_GT(dwDistinct, m_Argb.size() / 5) << "the picture is flat: " << aShots.back();
  }

  std::unique_ptr<CGameData> m_SavedData;
  uint32_t m_dwWidth = 0;
  std::vector<uint32_t> m_Argb;
};

TEST_F(StoryPictureTest, TheCarouselAtRestWithItsCommandersInformation) {
  CCamSelRoutine routine;
  S_CAMPAIGN_SELECT_ARGS args;
  args.campaign = 17;
  args.difficulty = 1;
  routine.Init(&args);
  ASSERT_EQ(routine.m_iState, CCamSelRoutine::kIntro);
  TakeScreenshots(120);
  RunFrames([&] { routine.Update(); }, [&] { routine.Draw(); });
  EXPECT_EQ(routine.m_iState, CCamSelRoutine::kCommander);
  EXPECT_EQ(routine.m_Carousel.m_iState, kCarouselShown);
  EXPECT_EQ(routine.m_iInfoState, CCamSelRoutine::kInfoShown);
  ReadLastShot();
  // The information block's frame stands apart from the background beside it.
  EXPECT_GT(Distance(MeanOf(700, 440, 1260, 600), MeanOf(0, 640, 80, 700)), 20.0);
  routine.Release();
}

// The campaign select's difficulty strip, open over the commander's information: each
// of its three boxes names its difficulty (words: pixels well apart from the box's own
// colour, inside its rim), and the campaign's title banner and the description read as
// they do with the strip closed: the strip covers neither.
TEST_F(StoryPictureTest, TheCampaignSelectsDifficultyStripNamesItsChoicesAboveTheDescription) {
  CCamSelRoutine routine;
  S_CAMPAIGN_SELECT_ARGS args;
  args.campaign = 17;
  args.difficulty = 1;
  routine.Init(&args);
  const auto update = [&] { routine.Update(); };
  const auto runUntil = [&](const std::function<bool()>& done) {
    for (int32_t i = 0; i < 400 && !done(); ++i) Frame(update, std::function<void()>());
    return done();
  };
  ASSERT_TRUE(runUntil([&] {
    return routine.m_iState == CCamSelRoutine::kCommander && routine.m_iInfoState == CCamSelRoutine::kInfoShown;
  }));
  Script().PressKey(0x1C);  // return: the difficulty
  Frame(update, std::function<void()>());
  Script().ReleaseKey(0x1C);
  ASSERT_TRUE(runUntil([&] { return routine.m_Panel.m_nState == kWidgetShown; }));
  ASSERT_EQ(routine.m_Panel.m_nOptionCount, 3);

  const auto draw = [&] { Frame(std::function<void()>(), [&] { routine.Draw(); }); };
  const std::vector<uint32_t> full = ShootFrame("camsel_difficulty.png", draw, &m_dwWidth);
  ASSERT_FALSE(full.empty());
  // The same frame with the strip left out (drawing changes no state).
  routine.m_Panel.m_nState = kWidgetHidden;
  const std::vector<uint32_t> bare = ShootFrame("camsel_difficulty_closed.png", draw);
  routine.m_Panel.m_nState = kWidgetShown;
  ASSERT_EQ(bare.size(), full.size());

  // Back-buffer pixels of a layout rectangle (drawn at 1.5 times from (40, 60)).
  struct SArea {
    uint32_t x0, y0, x1, y1;
  };
  const auto areaOf = [](float fX0, float fY0, float fX1, float fY1) {
    return SArea{static_cast<uint32_t>(fX0 * 1.5f + 40), static_cast<uint32_t>(fY0 * 1.5f + 60),
                 static_cast<uint32_t>(fX1 * 1.5f + 40), static_cast<uint32_t>(fY1 * 1.5f + 60)};
  };
  for (int32_t i = 0; i < 3; ++i) {
    // Inside the box's rim: the pixels far from the box's commonest colour.
    const CPrimSprt& box = routine.m_Panel.m_aOption[i];
    SArea a = areaOf(box.m_fX0, box.m_fY0, box.m_fX1, box.m_fY1);
    a = {a.x0 + 8, a.y0 + 8, a.x1 - 8, a.y1 - 8};
    std::vector<uint32_t> sorted;
    for (uint32_t y = a.y0; y < a.y1; ++y) sorted.insert(sorted.end(), full.begin() + y * m_dwWidth + a.x0, full.begin() + y * m_dwWidth + a.x1);
    std::sort(sorted.begin(), sorted.end());
    uint32_t dwCommon = sorted[0], dwRun = 0, dwBest = 0;
    for (size_t k = 0; k < sorted.size(); ++k) {
      dwRun = k > 0 && sorted[k] == sorted[k - 1] ? dwRun + 1 : 1;
      if (dwRun > dwBest) dwBest = dwRun, dwCommon = sorted[k];
    }
    const plat_test::SRgba c = plat_test::Unpack(dwCommon);
    const test_support::S_STROKES words = test_support::ReadStrokes(m_dwWidth, a.x0, a.y0, a.x1, a.y1, [&](size_t n) {
      const plat_test::SRgba p = plat_test::Unpack(full[n]);
      return std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b) > 150;
    });
    EXPECT_GT(words.dwInk, 150u) << "box " << i << " shows no word";
    EXPECT_GT(words.dwRowRuns, 60u) << "box " << i << " shows no letters";
  }

  // The banner and the description's lines: what the closed strip leaves shows words
  // (dark or light pixels well apart from the mean of the area), and the open strip
  // leaves it as it was.
  float fTextX0 = 1280.0f, fTextY0 = 720.0f, fTextX1 = 0.0f, fTextY1 = 0.0f;
  for (const CPrimSprt& glyph : routine.m_Info.m_aGlyph) {
    if (glyph.m_Prim.IsHidden() || glyph.m_pTexture == nullptr) continue;
    fTextX0 = std::min(fTextX0, glyph.m_fX0), fTextY0 = std::min(fTextY0, glyph.m_fY0);
    fTextX1 = std::max(fTextX1, glyph.m_fX1), fTextY1 = std::max(fTextY1, glyph.m_fY1);
  }
  ASSERT_LT(fTextY0, fTextY1) << "the description is laid out";
  const CPrimSprt& banner = routine.m_Info.m_Banner;
  ASSERT_FALSE(banner.m_Prim.IsHidden());
  const struct {
    const char* name;
    SArea area;
  } kReadable[] = {{"the title banner", areaOf(banner.m_fX0, banner.m_fY0, banner.m_fX1, banner.m_fY1)},
                   {"the description", areaOf(fTextX0, fTextY0, fTextX1, fTextY1)}};
  for (const auto& r : kReadable) {
    SCOPED_TRACE(r.name);
    const SArea& a = r.area;
    double afMean[3] = {};
    uint32_t dwChanged = 0;
    for (uint32_t y = a.y0; y < a.y1; ++y) {
      for (uint32_t x = a.x0; x < a.x1; ++x) {
        const plat_test::SRgba p = plat_test::Unpack(bare[size_t{y} * m_dwWidth + x]);
        const plat_test::SRgba q = plat_test::Unpack(full[size_t{y} * m_dwWidth + x]);
        afMean[0] += p.r, afMean[1] += p.g, afMean[2] += p.b;
        dwChanged += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24;
      }
    }
    const uint32_t dwPixels = (a.x1 - a.x0) * (a.y1 - a.y0);
    for (double& f : afMean) f /= dwPixels;
    const test_support::S_STROKES words = test_support::ReadStrokes(m_dwWidth, a.x0, a.y0, a.x1, a.y1, [&](size_t n) {
      const plat_test::SRgba p = plat_test::Unpack(bare[n]);
      return std::abs(p.r - afMean[0]) + std::abs(p.g - afMean[1]) + std::abs(p.b - afMean[2]) > 150;
    });
    EXPECT_GT(words.dwRowRuns, 60u) << "no words to read";
    EXPECT_LT(dwChanged, dwPixels / 100) << dwChanged << " of " << dwPixels << " pixels under the open strip";
  }
  routine.Release();
}

TEST_F(StoryPictureTest, TheCharacterSelectWithPortraitAndPanel) {
  CCharaSelRoutine routine;
  S_CHARA_SELECT_ARGS args;
  args.mode = 3;
  args.choosing = 2;
  args.characterId[0] = 12;
  routine.Init(&args);
  ASSERT_EQ(routine.m_iState, CCharaSelRoutine::kIntro);
  TakeScreenshots(120);
  RunFrames([&] { routine.Update(); }, [&] { routine.Draw(); });
  EXPECT_EQ(routine.m_iState, CCharaSelRoutine::kSelect);
  EXPECT_EQ(routine.m_iPortraitCurrent, 12);
  EXPECT_EQ(routine.m_iPanelState, CCharaSelRoutine::kShown);
  ReadLastShot();
  // The panel's rows and the portrait each stand apart from the background's corner.
  const SMean corner = MeanOf(0, 640, 80, 700);
  EXPECT_GT(Distance(MeanOf(920, 340, 1260, 590), corner), 20.0);
  routine.Release();
}

// The scenario select with twelve battles on offer: the battle list, then the scenario
// list chosen from it. The battle list steps back by dimming where it stands: the rows
// the scenario list leaves uncovered show the same pixels at 143/255 of their
// brightness, the screen below the list shows the background as before (the list has
// not grown over it), and the scenario list over it is drawn at full brightness.
TEST_F(StoryPictureTest, TheScenarioSelectsBattleListDimsInPlaceBehindTheScenarioList) {
  // The background's drifting particles in the same places whatever ran before.
  struct SSeedKept {
    uint32_t dwSeed = GetRandomSeed();
    ~SSeedKept() { SetRandomSeed(dwSeed); }
  } seedKept;
  SetRandomSeed(161);
  for (S_SCENARIO_RECORD& record : GetGameData()->m_aScenarioRecord) record.m_byAvailable = 0;
  for (int32_t n : {0, 1, 3, 6, 7, 8, 10, 13, 15, 18, 19, 22, 23, 24, 25}) {
    GetGameData()->m_aScenarioRecord[n].m_byAvailable = 1;
  }
  CSnSelRoutine routine;
  S_SCENARIO_SELECT_ARGS args;
  args.scenario = 22;
  args.difficulty = 1;
  routine.Init(&args);
  ASSERT_EQ(routine.m_iState, CSnSelRoutine::kOpening);
  const auto update = [&] { routine.Update(); };
  const auto runUntil = [&](const std::function<bool()>& done) {
    for (int32_t i = 0; i < 400 && !done(); ++i) Frame(update, std::function<void()>());
    return done();
  };
  // One frame drawn and written, read into m_Argb.
  const auto shoot = [&](const char* pszKeep) {
    ShootFrame(pszKeep, [&] { Frame(update, [&] { routine.Draw(); }); });
    ReadLastShot();
  };


  ASSERT_TRUE(runUntil([&] {
    return routine.m_iState == CSnSelRoutine::kBattleList && routine.m_BattleList.m_nState == kWidgetShown &&
           routine.m_iPreviewState == CSnSelRoutine::kPanelShown;
  }));
  ASSERT_EQ(routine.m_Lists.m_iBattleCount, 12);
  ASSERT_NO_FATAL_FAILURE(shoot("snsel_battle_list.png"));
  const std::vector<uint32_t> before = m_Argb;

  Script().PressKey(0x1C);  // return: the highlighted battle's scenarios
  Frame(update, std::function<void()>());
  Script().ReleaseKey(0x1C);
  ASSERT_EQ(routine.m_iState, CSnSelRoutine::kScenarioList);
  ASSERT_TRUE(runUntil([&] {
    return routine.m_ScenarioList.m_nState == kWidgetShown &&
           routine.m_BattleList.m_nState == CSnSelRoutine::kListDimmed &&
           routine.m_iDetailState == CSnSelRoutine::kPanelShown;
  }));
  ASSERT_NO_FATAL_FAILURE(shoot("snsel_scenario_list.png"));
  ASSERT_EQ(before.size(), m_Argb.size());

  // Over a layout rectangle: the share of pixels now at dwLevel/255 of what they were
  // (within 12 in each channel), and the ratio of the sums of their channels.
  struct SShare {
    double dShare = 0.0, dRatio = 0.0;
  };
  const auto compare = [&](float fX0, float fY0, float fX1, float fY1, uint32_t dwLevel) {
    uint64_t n = 0, nMatch = 0;
    double dBefore = 0.0, dNow = 0.0;
    for (uint32_t y = static_cast<uint32_t>(fY0 * 1.5f + 60); y < static_cast<uint32_t>(fY1 * 1.5f + 60); ++y) {
      for (uint32_t x = static_cast<uint32_t>(fX0 * 1.5f + 40); x < static_cast<uint32_t>(fX1 * 1.5f + 40); ++x) {
        const plat_test::SRgba a = plat_test::Unpack(before[size_t{y} * m_dwWidth + x]);
        const plat_test::SRgba b = plat_test::Unpack(m_Argb[size_t{y} * m_dwWidth + x]);
        const auto near = [&](int nWas, int nNow) {
          return std::abs(nNow - nWas * static_cast<int>(dwLevel) / 255) <= 12;
        };
        nMatch += near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b);
        dBefore += a.r + a.g + a.b, dNow += b.r + b.g + b.b, ++n;
      }
    }
    return SShare{n != 0 ? static_cast<double>(nMatch) / static_cast<double>(n) : 0.0,
                  dBefore > 0.0 ? dNow / dBefore : 0.0};
  };
  // The battle list's rows 6 to 9, below the scenario list (the cursor's marker on row 9
  // is gone while the list is dimmed), and the rows' left ends beside it.
  const SShare rows = compare(160, 440, 520, 600, 143);
  EXPECT_GT(rows.dShare, 0.9);
  EXPECT_NEAR(rows.dRatio, 143.0 / 255.0, 0.05);
  const SShare left = compare(155, 176, 200, 420, 143);
  EXPECT_GT(left.dShare, 0.8);
  EXPECT_NEAR(left.dRatio, 143.0 / 255.0, 0.05);
  // The rows hold the battles' names: not a flat plate dimmed.
  uint32_t dwInk = 0;
  for (uint32_t y = static_cast<uint32_t>(440 * 1.5f + 60); y < static_cast<uint32_t>(600 * 1.5f + 60); ++y) {
    for (uint32_t x = static_cast<uint32_t>(160 * 1.5f + 40); x < static_cast<uint32_t>(520 * 1.5f + 40); ++x) {
      const plat_test::SRgba c = plat_test::Unpack(before[size_t{y} * m_dwWidth + x]);
      dwInk += std::max({c.r, c.g, c.b}) < 80;
    }
  }
  EXPECT_GT(dwInk, 2000u) << "the names of four battles";
  // Below the list the background is as it was but for the particles that drifted.
  EXPECT_GT(compare(160, 625, 540, 700, 255).dShare, 0.6);
  // The scenario list over it at full brightness, far lighter than the dimmed rows.
  EXPECT_GT(Distance(MeanOf(300, 232, 600, 392), MeanOf(160, 440, 520, 600)), 60.0);
  routine.Release();
}

// The character select over the sample files but the stages', so that the officer's
// model, motions and weapon load on the background job as in the game, with the actors'
// common resources (the figures' textures).
class CharaSelModelPictureTest : public StoryPictureTest {
 protected:
  void SetUp() override {
    StoryPictureTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    StartActorResources();
  }
  void TearDown() override {
    // A test that stopped early still releases its screen, waiting for the model's load.
    if (m_pBox != nullptr) (*m_pBox)->Release();
    m_pBox.reset();
    StoryPictureTest::TearDown();
  }
  // Frames without drawing until the condition holds (a millisecond apart, for the job).
  template <class F>
  bool RunUntil(CCharaSelRoutine& routine, F&& condition, int32_t iMax) {
    for (int32_t i = 0; i < iMax && !condition(); ++i) {
      Frame([&] { routine.Update(); }, std::function<void()>());
      plat::Sleep(1);
    }
    return condition();
  }
  // Pixel (x, y) of a screenshot as its colour bytes.
  plat_test::SRgba At(const std::vector<uint32_t>& argb, uint32_t x, uint32_t y) const {
    return plat_test::Unpack(argb[size_t{y} * m_dwWidth + x]);
  }
  // The routine in storage of its own (routines give their blocks back to the game heap).
  std::unique_ptr<screen_test::CRoutineBox<CCharaSelRoutine>> m_pBox;
};

// The model view's picture against the same frame drawn with the model hidden: they
// differ only in a standing figure at the middle of the screen, in the officer's colours
// (not a black cut-out), head up. The backdrop's sprites lie at the nearest depth, so
// the figure shows only over a cleared depth buffer.
TEST_F(CharaSelModelPictureTest, TheTurningModelStandsOverTheBackdrop) {
  const int32_t iChara = static_cast<int32_t>(tools::SampleBattleCharacters().front());
  GetGameData()->m_aCharaRecord[iChara].m_byUnlocked = 1;
  m_pBox = std::make_unique<screen_test::CRoutineBox<CCharaSelRoutine>>();
  CCharaSelRoutine& routine = *m_pBox->get();
  S_CHARA_SELECT_ARGS args;
  args.mode = 3;
  args.choosing = 2;
  args.characterId[0] = iChara;
  routine.Init(&args);
  ASSERT_NE(routine.m_pScene, nullptr);
  ASSERT_TRUE(RunUntil(
      routine, [&] { return routine.m_iState == CCharaSelRoutine::kSelect && routine.m_Ring.m_nState == kWidgetShown; },
      300));
  Script().PressKey(0x2A);  // left shift: the menus' model view
  Frame([&] { routine.Update(); }, std::function<void()>());
  Script().ReleaseKey(0x2A);
  ASSERT_EQ(routine.m_iState, CCharaSelRoutine::kModelView);
  ASSERT_EQ(routine.m_iModelChara, iChara);
  ASSERT_TRUE(RunUntil(routine, [&] { return routine.m_byModelLoaded != 0; }, 20000)) << "the model loaded";
  ASSERT_TRUE(RunUntil(
      routine, [&] { return routine.m_Ring.m_nState == kWidgetHidden && routine.m_iPortraitState == CCharaSelRoutine::kHidden; },
      120));
  ASSERT_EQ(routine.m_pScene->m_nLoadState, kInterfaceLoadShown);

  TakeScreenshots(1);
  Frame([&] { routine.Update(); },
        [&] {
          routine.m_pScene->m_bShown = 0;
          routine.Draw();
          routine.m_pScene->m_bShown = 1;
        });
  Frame(std::function<void()>(), [&] { routine.Draw(); });
  TakeScreenshots(0);
  const std::vector<std::string> aShots = Screenshots();
  ASSERT_EQ(aShots.size(), 2u);
  std::vector<uint32_t> without;
  uint32_t dwHeight = 0;
  ASSERT_TRUE(ReadScreenshot(aShots[0], &m_dwWidth, &dwHeight, &without));
  ReadLastShot();
  ASSERT_EQ(without.size(), m_Argb.size());

  // The figure: the pixels that differ, their box and colour.
  uint32_t x0 = m_dwWidth, x1 = 0, y0 = dwHeight, y1 = 0;
  uint64_t n = 0, qwLight = 0;
  auto differs = [&](uint32_t x, uint32_t y) {
    const plat_test::SRgba a = At(without, x, y), b = At(m_Argb, x, y);
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
  };
  for (uint32_t y = 0; y < dwHeight; ++y) {
    for (uint32_t x = 0; x < m_dwWidth; ++x) {
      if (!differs(x, y)) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      const plat_test::SRgba c = At(m_Argb, x, y);
      ++n;
      qwLight += static_cast<uint64_t>(c.r + c.g + c.b);
    }
  }
  ASSERT_GT(n, 20000u) << "the model is not seen: " << aShots.back();
  // Layout x 640 (the middle) is picture x 1000; the figure stands taller than wide.
  EXPECT_NEAR((x0 + x1) / 2.0, 1000.0, 60.0) << aShots.back();
  EXPECT_GT(y1 - y0, 2 * (x1 - x0)) << aShots.back();
  EXPECT_GT(y1 - y0, 400u) << aShots.back();
  EXPECT_GT(qwLight / n, 120u) << "the figure is drawn in its texture's colours: " << aShots.back();
  // Head up: one run of figure pixels across the head near the top, two across the legs
  // near the bottom.
  auto runs = [&](uint32_t y) {
    uint32_t nRuns = 0;
    bool bIn = false;
    for (uint32_t x = x0; x <= x1; ++x) {
      const bool b = differs(x, y);
      nRuns += b && !bIn;
      bIn = b;
    }
    return nRuns;
  };
  EXPECT_EQ(runs(y0 + (y1 - y0) / 20), 1u) << aShots.back();
  EXPECT_EQ(runs(y1 - (y1 - y0) / 20), 2u) << aShots.back();
  routine.Release();
  m_pBox.reset();
  EXPECT_EQ(GetInterfaceActMgr(), nullptr);
}

}  // namespace
