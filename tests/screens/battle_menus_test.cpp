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
    RegisterBattleLoadingScreen(nullptr);
    RegisterBattlePauseMenu(nullptr);
    RegisterTimedBattleMenu(nullptr);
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

// A pause menu of its own: only the pause answers change; the loading screen still ends
// with the load and the timed battle menu still goes on at once.
class CPauseOnly final : public IBattlePauseMenu {
 public:
  bool CreatePauseMenu() override { return false; }
  void ReleasePauseMenu() override {}
  void OpenPauseMenu(int32_t nMode) override { nOpened = nMode; }
  int32_t GetPauseMenuMode() override { return 7; }
  int32_t UpdatePauseMenu() override { return 0; }
  void DrawPauseMenu() override {}
  int32_t nOpened = -1;
};

TEST_F(BattleMenusTest, APauseMenuRegisteredAloneLeavesTheOtherMenusAtTheirAnswersWithout) {
  CPauseOnly pause;
  RegisterBattlePauseMenu(&pause);
  EXPECT_EQ(GetBattlePauseMenu(), &pause);
  EXPECT_EQ(GetBattleLoadingScreen(), nullptr);
  EXPECT_EQ(GetTimedBattleMenu(), nullptr);
  EXPECT_EQ(GetBattleMenus(), nullptr);

  EXPECT_FALSE(CreatePauseMenu());
  OpenPauseMenu(kPauseMenuBriefing);
  EXPECT_EQ(pause.nOpened, kPauseMenuBriefing);
  EXPECT_EQ(GetPauseMenuMode(), 7);
  EXPECT_EQ(UpdatePauseMenu(), 0);

  EXPECT_TRUE(CreateLoadingScreen());
  BeginLoadingScreen();
  EXPECT_EQ(GetLinkDataLoadingFlag(), 1);
  EXPECT_EQ(UpdateLoadingScreen(), 1) << "no load runs";
  DestroyLoadingScreen();
  EXPECT_EQ(GetLinkDataLoadingFlag(), 0);
  EXPECT_TRUE(CreateTimedBattleMenu());
  EXPECT_EQ(UpdateTimedBattleMenu(), 1);
}

TEST_F(BattleMenusTest, TheWholeObjectFillsAllThreeSlotsAndNullEmptiesThem) {
  CRecordingMenus menus;
  RegisterBattleMenus(&menus);
  EXPECT_EQ(GetBattleMenus(), &menus);
  EXPECT_EQ(GetBattleLoadingScreen(), static_cast<IBattleLoadingScreen*>(&menus));
  EXPECT_EQ(GetBattlePauseMenu(), static_cast<IBattlePauseMenu*>(&menus));
  EXPECT_EQ(GetTimedBattleMenu(), static_cast<ITimedBattleMenu*>(&menus));
  EXPECT_EQ(UpdatePauseMenu(), 0);
  EXPECT_EQ(UpdateTimedBattleMenu(), 0);

  // A pause menu registered over it replaces that part only.
  CPauseOnly pause;
  RegisterBattlePauseMenu(&pause);
  EXPECT_EQ(GetBattleMenus(), nullptr) << "no longer whole";
  EXPECT_EQ(GetPauseMenuMode(), 7);
  BeginLoadingScreen();
  EXPECT_EQ(menus.nBegun, 1);

  RegisterBattleMenus(nullptr);
  EXPECT_EQ(GetBattlePauseMenu(), nullptr);
  EXPECT_EQ(UpdatePauseMenu(), 1);
  EXPECT_EQ(UpdateTimedBattleMenu(), 1);
}

}  // namespace
