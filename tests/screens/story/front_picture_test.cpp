// The save list and the campaign ending through the screen harness on the sample data,
// drawn by the OpenGL picture back end offscreen and written as PNGs: the list with a
// used slot and empty ones, the ending's card and totals. Skips, naming the reason,
// without an offscreen context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "screens/story/camend_routine.h"
#include "screens/story/saveload_routine.h"
#include "tests/support/screen_harness.h"

namespace {

class FrontPictureTest : public test_support::ScreenHarnessTest {
 protected:
  FrontPictureTest() : ScreenHarnessTest(true) {}
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    m_SavedFlow = std::make_unique<CGameFlow>(*GetGameFlow());
  }
  void TearDown() override {
    if (m_SavedData) *GetGameData() = *m_SavedData;
    if (m_SavedFlow) *GetGameFlow() = *m_SavedFlow;
    ScreenHarnessTest::TearDown();
  }
  // Frames until done() (at most 400), then one more drawn and written as a PNG; the
  // software rasteriser is slow, and the screens' state does not depend on their draws.
  void RunUntil(const std::function<bool()>& done, const std::function<void()>& update,
                const std::function<void()>& draw) {
    for (int32_t i = 0; i < 400 && !done(); ++i) Frame(update, std::function<void()>());
    ASSERT_TRUE(done());
    TakeScreenshots(1);
    Frame(update, draw);
    TakeScreenshots(0);
  }
  // The mean colour of the last shot over a layout rectangle (drawn at 1.5 times its size
  // from (40, 60) of the back buffer).
  double MeanGrey(float fX0, float fY0, float fX1, float fY1) {
    const std::vector<std::string> aShots = Screenshots();
    EXPECT_FALSE(aShots.empty());
    if (aShots.empty()) return 0.0;
    uint32_t dwWidth = 0, dwHeight = 0;
    std::vector<uint32_t> argb;
    EXPECT_TRUE(ReadScreenshot(aShots.back(), &dwWidth, &dwHeight, &argb)) << aShots.back();
    double sum = 0.0;
    uint64_t n = 0;
    for (uint32_t y = static_cast<uint32_t>(fY0 * 1.5f + 60); y < static_cast<uint32_t>(fY1 * 1.5f + 60); y += 3) {
      for (uint32_t x = static_cast<uint32_t>(fX0 * 1.5f + 40); x < static_cast<uint32_t>(fX1 * 1.5f + 40); x += 3) {
        const plat_test::SRgba c = plat_test::Unpack(argb[size_t{y} * dwWidth + x]);
        sum += c.r + c.g + c.b, ++n;
      }
    }
    return n != 0 ? sum / static_cast<double>(n) : 0.0;
  }

  std::unique_ptr<CGameData> m_SavedData;
  std::unique_ptr<CGameFlow> m_SavedFlow;
};

TEST_F(FrontPictureTest, TheSaveListWithAUsedSlotAndEmptyOnes) {
  S_SAVE_SLOT& slot = GetGameData()->m_aSaveSlot[0];
  slot = S_SAVE_SLOT{};
  slot.m_iCampaign = 3;
  slot.m_iDifficulty = 2;
  slot.m_iStep = 6;
  slot.m_iYear = 2026;
  slot.m_iMonth = 12;
  slot.m_iDay = 16;
  for (uint32_t s = 1; s < kSaveSlotCount; ++s) GetGameData()->m_aSaveSlot[s] = S_SAVE_SLOT{};
  GetGameData()->m_dwLastSlot = 0;
  CRavokSaveLoadRoutine routine;
  int32_t iMode = kSaveLoadModeLoad;
  routine.Init(&iMode);
  routine.m_Particles.Reset();  // the background alone: the checks compare against it
  RunUntil([&] { return routine.m_iListState == CRavokSaveLoadRoutine::kListShown; }, [&] { routine.Update(); },
           [&] { routine.Draw(); });
  EXPECT_FALSE(routine.m_aRow[0].m_Banner.m_Prim.IsHidden());
  // The used row's plate and the empty row's plate stand apart from the list's frame
  // between them.
  EXPECT_GT(std::abs(MeanGrey(366, 147, 558, 219) - MeanGrey(230, 222, 470, 236)), 10.0);
  routine.Release();
}

TEST_F(FrontPictureTest, TheEndingsCardAndTotals) {
  S_SAVE_SLOT& block = GetGameFlow()->m_SaveBlock;
  block = S_SAVE_SLOT{};
  block.m_iCampaign = 0;
  block.m_iDifficulty = 1;
  block.m_iStep = 6;
  for (S_STAGE_RESULT& stage : block.m_aStage) {
    stage.m_byCleared = 1;
    stage.m_dwScore = 5000;
    stage.m_dwKoCount = 700;
    stage.m_dwTime = 36000;
    stage.m_byObjectives = 5;
  }
  CCamEndRoutine routine;
  routine.Init(nullptr);
  routine.m_Particles.Reset();  // the background alone: the checks compare against it
  RunUntil([&] { return routine.m_iState == CCamEndRoutine::kBrowsing; }, [&] { routine.Update(); },
           [&] { routine.Draw(); });
  EXPECT_EQ(routine.m_Totals.m_qwPoints, 30000u);
  EXPECT_EQ(routine.m_Totals.m_qwMinutes, 60u);
  // The card and the totals panel stand apart from the background below the card.
  const double fBackground = MeanGrey(600, 640, 680, 660);
  EXPECT_GT(std::abs(MeanGrey(740, 130, 1180, 340) - fBackground), 10.0);
  routine.Release();
}

}  // namespace
