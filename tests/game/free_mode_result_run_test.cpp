// A won free battle in a whole run of the game on the sample data, in this process: the
// free-mode driver runs the real scenario select, character select and battle screen
// (the pre-battle menu, the load), the battle is won, the real results are computed at
// its release and the real result screen shows its pages, commits and saves. A player at
// the keyboard (the key pilot) goes through them; the test decides the battle's outcome
// and gives the player the two collection items a pick-up would, whose rewards are a
// weapon and a horse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_states.h"
#include "app/game_flow.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "game/battle/main_routine.h"
#include "game/game_flow_driver.h"
#include "platform/input.h"
#include "screens/pause/pause_menu.h"
#include "screens/result/result_routine.h"
#include "screens/story/charasel_routine.h"
#include "screens/story/snsel_routine.h"
#include "tests/game/key_pilot.h"
#include "tests/game/sample_game_run_fixture.h"

namespace {

using game_test::BattleInPhase;
using game_test::CKeyPilot;
using game_test::SampleGameRunTest;

// The outcome code of a won battle.
constexpr int32_t kOutcomeWon = 2;

template <class T>
T* CurrentScreen() {
  return dynamic_cast<T*>(GetCurrentRoutine());
}

// Decide on a screen every few frames until the next one shows.
template <class TScreen, class TNext>
void DecideThrough(CKeyPilot& pilot, const std::string& name) {
  pilot.AddWait(name + " shown", [] { return CurrentScreen<TScreen>() != nullptr; });
  pilot.Add(name, [](CKeyPilot& p) {
    if (CurrentScreen<TNext>() != nullptr) return true;
    if (CurrentScreen<TScreen>() != nullptr && p.StepFrames() % 10 == 0) p.Press(plat::DIK_RETURN);
    return false;
  });
}

bool Empty(const S_WEAPON_SLOT& slot) { return slot.m_dwWeaponId >= kWeaponIdEmpty; }
bool Empty(const S_HORSE_RECORD& horse) { return horse.m_iBreed >= kHorseBreedCount; }

// Title to result: scenario 0 and the first character chosen with decide, the battle
// started from its pre-battle menu, won after a few frames with a weapon and a horse
// collected. The result screen shows the tally, the weapon and horse reward pages,
// commits, asks to save and writes save.dat: the character's
// record grew (experience, one more weapon), one more horse stands in the stalls and
// the interim save is not valid.
TEST_F(SampleGameRunTest, FreeModeWonBattleShowsTheResultPagesCommitsAndSaves) {
  CKeyPilot pilot;
  std::vector<int32_t> pages;
  uint32_t dwWeaponOffers = 0, dwHorseOffers = 0;
  bool bSavePrompt = false;
  pilot.watch = [&] {
    const CResultRoutine* pResult = CurrentScreen<CResultRoutine>();
    if (pResult == nullptr) return;
    if (pResult->m_nPageTitle != kResultPageNone && (pages.empty() || pages.back() != pResult->m_nPageTitle)) {
      pages.push_back(pResult->m_nPageTitle);
    }
    dwWeaponOffers = std::max(dwWeaponOffers, pResult->m_Weapons.m_dwCount);
    dwHorseOffers = std::max(dwHorseOffers, pResult->m_Horses.m_dwCount);
    bSavePrompt = bSavePrompt || pResult->m_dwState == CResultRoutine::kStateSavePrompt;
  };
  DecideThrough<CSnSelRoutine, CCharaSelRoutine>(pilot, "scenario");
  DecideThrough<CCharaSelRoutine, CMainRoutine>(pilot, "character");
  // The pre-battle menu's start (its last command).
  pilot.Add("start", [](CKeyPilot& p) {
    const CPauseMenu* pMenu = GetPauseMenu();
    if (!BattleInPhase(kBattlePhaseBriefing) || pMenu == nullptr || pMenu->m_nState != CPauseMenu::kStateMainMenu ||
        pMenu->m_nStep != 1) {
      return false;
    }
    if (pMenu->m_anItems[pMenu->m_anCursor[0]] == CPauseMenu::kCmdStart) return p.Press(plat::DIK_RETURN);
    p.Press(plat::DIK_UP);
    return false;
  });
  game_test::AddLoadAndStart(pilot);
  game_test::AddPlayFrames(pilot, 10);
  pilot.Add("won", [](CKeyPilot&) {
    if (CurrentScreen<CResultRoutine>() != nullptr) return true;
    if (BattleInPhase(kBattlePhasePlay)) {
      S_PLAYER_RECORD& record = GetPlayerInfo().m_Player[0];
      record.m_nItemCount12 = 1;
      record.m_nItemCount13 = 1;
      GetGameModeState().DecideOutcome(kOutcomeWon);
    }
    return false;
  });
  // Every page, the save question (yes is where its cursor starts) and the notice.
  pilot.Add("result", [](CKeyPilot& p) {
    if (CurrentScreen<CResultRoutine>() == nullptr) return true;
    if (p.StepFrames() % 6 == 0) p.Press(plat::DIK_RETURN);
    return false;
  });

  int32_t nFlowState = -1, nChara = -1;
  std::unique_ptr<CGameData> pBefore;
  std::vector<uint8_t> file;
  game_test::SAttractDemoOptions options = Options();
  options.play = [&] {
    pBefore = std::make_unique<CGameData>(*GetGameData());
    pilot.Install();
    nFlowState = AppStateFreeMode(kAppStateFreeMode);
    GetSaveDataWorker()->WaitUntilIdle();
    pilot.Uninstall();
    nChara = GetGameFlow()->m_aiCharacterId[0];
    std::ifstream in(SaveFile(), std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(pilot.Failure(), "") << "steps done: " << testing::PrintToString(pilot.Done());
  EXPECT_EQ(nFlowState, kAppStateTitle);
  EXPECT_TRUE(run.bBattleWon);
  EXPECT_EQ(run.iBattleResult, 0);
  // No level was gained and no horse ridden: the skill and horse growth pages end at
  // their first step, unseen. The save shows the fifth title.
  EXPECT_EQ(pages, (std::vector<int32_t>{kResultPageTally, kResultPageWeapons, kResultPageHorses, kResultPageUnlocks}));
  EXPECT_GE(dwWeaponOffers, 1u) << "the collected weapon item is offered";
  EXPECT_EQ(dwHorseOffers, 1u) << "the collected horse item is offered";
  EXPECT_TRUE(bSavePrompt);

  ASSERT_GE(nChara, 0);
  ASSERT_LT(nChara, static_cast<int32_t>(kCharaCount));
  ASSERT_EQ(file.size(), kGameDataImageSize) << "save.dat was written";
  auto pSaved = std::make_unique<CGameData>();
  std::memcpy(static_cast<void*>(pSaved.get()), file.data(), file.size());
  const S_CHARA_RECORD& before = pBefore->m_aCharaRecord[nChara];
  const S_CHARA_RECORD& after = pSaved->m_aCharaRecord[nChara];
  EXPECT_GT(after.m_dwExperience, before.m_dwExperience);
  auto weapons = [](const S_CHARA_RECORD& r) {
    return std::count_if(std::begin(r.m_weaponSlots), std::end(r.m_weaponSlots), [](const S_WEAPON_SLOT& s) {
      return !Empty(s);
    });
  };
  EXPECT_EQ(weapons(after), weapons(before) + static_cast<std::ptrdiff_t>(dwWeaponOffers));
  auto horses = [](const CGameData& d) {
    return std::count_if(std::begin(d.m_aHorseRecord), std::end(d.m_aHorseRecord),
                         [](const S_HORSE_RECORD& h) { return !Empty(h); });
  };
  EXPECT_EQ(horses(*pSaved), horses(*pBefore) + 1);
  EXPECT_FALSE(pSaved->m_InterimSave.IsValid());
}

}  // namespace
