// The battle menus' seam: what the loading phase does when no loading screen is
// registered, and that a registered one is left to do it.
#include "screens/battle_menus.h"

#include <gtest/gtest.h>

#include "app/archive/link_data_archive.h"

namespace {

class CRecordingMenus final : public IBattleMenus {
 public:
  bool CreateLoadingScreen() override { return true; }
  void DestroyLoadingScreen() override { ++nDestroyed; }
  void BeginLoadingScreen() override { ++nBegun; }
  int32_t UpdateLoadingScreen() override { return 0; }
  void DrawLoadingScreen() override {}
  bool CreatePauseMenu() override { return true; }
  void ReleasePauseMenu() override {}
  void OpenPauseMenu(int32_t) override {}
  int32_t GetPauseMenuMode() override { return kPauseMenuInBattle; }
  int32_t UpdatePauseMenu() override { return 0; }
  void DrawPauseMenu() override {}
  bool CreateTimedBattleMenu() override { return true; }
  void DestroyTimedBattleMenu() override {}
  void OpenTimedBattleMenu() override {}
  int32_t UpdateTimedBattleMenu() override { return 0; }
  void DrawTimedBattleMenu() override {}

  int nBegun = 0;
  int nDestroyed = 0;
};

class BattleMenusTest : public testing::Test {
 protected:
  void SetUp() override { SetLinkDataLoadingFlag(0); }
  void TearDown() override {
    RegisterBattleMenus(nullptr);
    SetLinkDataLoadingFlag(0);
  }
};

// The battle load reads on the job thread while the loading phase runs; without the
// flag every file it reads would wait 50 ms, and a small battle would load for seconds.
TEST_F(BattleMenusTest, WithoutALoadingScreenTheLoadingPhaseStillKeepsTheArchiveLoadingFlag) {
  RegisterBattleMenus(nullptr);
  ASSERT_TRUE(CreateLoadingScreen());
  BeginLoadingScreen();
  EXPECT_EQ(GetLinkDataLoadingFlag(), 1);
  // A battle left during its load (a quit, a failed load) does not leave the flag set
  // for the rest of the game.
  DestroyLoadingScreen();
  EXPECT_EQ(GetLinkDataLoadingFlag(), 0);
}

TEST_F(BattleMenusTest, ARegisteredLoadingScreenKeepsTheFlagItself) {
  CRecordingMenus menus;
  RegisterBattleMenus(&menus);
  BeginLoadingScreen();
  EXPECT_EQ(menus.nBegun, 1);
  EXPECT_EQ(GetLinkDataLoadingFlag(), 0) << "the screen's own begin sets it";
  SetLinkDataLoadingFlag(1);
  DestroyLoadingScreen();
  EXPECT_EQ(menus.nDestroyed, 1);
  EXPECT_EQ(GetLinkDataLoadingFlag(), 1) << "the screen's own destroy clears it";
}

}  // namespace
