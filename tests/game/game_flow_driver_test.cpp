// The game-mode drivers run against screen doubles: each double records its kind and
// argument block and answers from a script (result and outputs). The common UI
// resources are real, so the loading pictures each battle chooses and each leave
// releases are counted on the headless device.
#include "game/game_flow_driver.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/app_states.h"
#include "app/archive/link_data_archive.h"
#include "app/core/game_random.h"
#include "app/game_flow.h"
#include "app/routine.h"
#include "app/save/chara_record.h"
#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "platform/os.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/resources/ui_common_resources.h"
#include "app/input/input_system.h"
#include "screens/story/camend_routine.h"
#include "screens/story/saveload_routine.h"
#include "screens/story/snsel_routine.h"
#include "tools/battle/message_file_writer.h"
#include "tools/sample/front/sample_story.h"
#include "tools/sample/front/sample_ui.h"
#include "tools/ui/ctrl2d_writer.h"
#include "ui/atlases/front_atlases.h"
#include "ui/draw/prim_queue.h"
#include "ui/text/font_set.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/message_box.h"

namespace {

// What a screen answers: its result, and its outputs written into the block.
// Outputs are written only when the screen is of the kind they are meant for.
struct SAnswer {
  // The default quits, so a screen that runs after the script is used up makes the flow leave
  // instead of looping on.
  int32_t iResult = kRoutineResultQuit;
  // -1 matches no screen kind, so an answer built without a kind never has its fill called.
  int32_t iForKind = -1;
  // Receives the argument block the driver handed to the screen's Init and writes the screen's
  // outputs into it, as a real screen would before it returns.
  std::function<void(void*)> fill;
};

// One visit: "kind {fields of the block}", e.g. "3 {2 1 0 41 1}".
struct SVisit {
  int32_t iKind = -1;
  // The tests compare this text whole, and the resume test also reads a number out of it at index
  // 3, which works because the narration and movie kinds (5 and 6) have one digit: "6 {172}"
  // yields 172.
  std::string sText;
  // At a battle: the flow and the loading pictures as the battle found them.
  int32_t iPlayers = 0;
  int32_t aiChara[2] = {};
  // Copied at the visit because the flow gives the pictures back when it leaves; after the driver
  // returns, the resources no longer tell what was chosen.
  uint32_t dwStagePicture = 0;
  uint32_t adwCharaPicture[2] = {};
};

// Answers are taken from the front, one for each visit to a double, whatever its kind, so a script
// must list them in the order the screens run.
std::deque<SAnswer> g_FlowScript;
std::vector<SVisit> g_FlowVisits;

// Joins the values with single spaces inside braces. The string starts as "{", so the size test
// puts no space before the first value: {2, 1, 0} gives "{2 1 0}".
std::string Fields(std::initializer_list<int32_t> values) {
  std::string s = "{";
  for (int32_t v : values) s += (s.size() > 1 ? " " : "") + std::to_string(v);
  return s + "}";
}

// Turns an argument block into text by casting it to the type its screen kind takes. A kind
// without a case here is read as one int32_t, so a kind with another block type needs its own
// case; a screen run without a block gives "{}".
std::string DescribeArgs(int32_t iKind, const void* pArgs) {
  if (pArgs == nullptr) return "{}";
  switch (iKind) {
    case kRoutineCampaignSelect: {
      const auto* p = static_cast<const S_CAMPAIGN_SELECT_ARGS*>(pArgs);
      return Fields({p->campaign, p->difficulty});
    }
    case kRoutineCharaSelect: {
      const auto* p = static_cast<const S_CHARA_SELECT_ARGS*>(pArgs);
      return Fields({p->mode, p->choosing, p->characterId[0], p->characterId[1], p->keepMusic});
    }
    case kRoutineScenarioSelect: {
      const auto* p = static_cast<const S_SCENARIO_SELECT_ARGS*>(pArgs);
      return Fields({p->scenario, p->difficulty});
    }
    case kRoutineBattle: {
      const auto* p = static_cast<const S_BATTLE_ARGS*>(pArgs);
      return Fields({p->score, p->resume, p->demo});
    }
    case kRoutineChallengeResult:
      return Fields({static_cast<const S_CHALLENGE_RESULT_ARGS*>(pArgs)->score});
    case kRoutineStaff:
      return Fields({*static_cast<const bool*>(pArgs)});
    default:
      return Fields({*static_cast<const int32_t*>(pArgs)});
  }
}

// Stands in for any screen. One class is registered for all kinds and tells them apart by m_iKind;
// Init keeps the driver's block, and Run does the whole visit in one call without stepping any
// frame.
class CScreenDouble final : public IRoutine {
 public:
  void Init(void* pArgs) override { m_pArgs = pArgs; }
  void Release() override {}
  bool IsFinished() override { return true; }
  void Update() override {}
  void Draw() override {}
  // The visit is described and stored before the answer is applied, so its text shows what the
  // driver passed in, not what the screen wrote back.
  int32_t Run() override {
    SVisit visit;
    visit.iKind = m_iKind;
    visit.sText = std::to_string(m_iKind) + " " + DescribeArgs(m_iKind, m_pArgs);
    const CGameFlow* pFlow = GetGameFlow();
    visit.iPlayers = pFlow->m_iPlayers;
    visit.aiChara[0] = pFlow->m_aiCharacterId[0];
    visit.aiChara[1] = pFlow->m_aiCharacterId[1];
    // The resources may be absent; the picture fields then stay 0.
    if (const CUiCommonResources* pUi = GetUiCommonResources()) {
      visit.dwStagePicture = pUi->m_dwStagePicture;
      visit.adwCharaPicture[0] = pUi->m_adwChara[0];
      visit.adwCharaPicture[1] = pUi->m_adwChara[1];
    }
    g_FlowVisits.push_back(visit);
    SAnswer answer;
    // With nothing left in the script the answer keeps its defaults: result quit and no outputs.
    if (!g_FlowScript.empty()) {
      answer = std::move(g_FlowScript.front());
      g_FlowScript.pop_front();
    }
    // The kind check keeps a fill from writing one screen's struct into another screen's block
    // when a script is out of step with the flow. The result is returned all the same, so such a
    // mismatch shows up in the visits.
    if (answer.fill && m_pArgs != nullptr && answer.iForKind == m_iKind) answer.fill(m_pArgs);
    return answer.iResult;
  }

 private:
  void* m_pArgs = nullptr;
};

// --- answers ----------------------------------------------------------------------------

SAnswer Result(int32_t iResult) { return {iResult, -1, nullptr}; }
// Result 0 with the block left as the driver filled it, for screens that have nothing to choose or
// whose input may stand as the choice.
SAnswer Ok() { return Result(0); }
// The choices are captured by value because the fill runs later, when the screen is visited, long
// after this function has returned.
SAnswer CampaignChosen(int32_t iCampaign, int32_t iDifficulty, bool bTwoPlayers) {
  return {0, kRoutineCampaignSelect, [=](void* p) {
            auto* pArgs = static_cast<S_CAMPAIGN_SELECT_ARGS*>(p);
            pArgs->campaign = iCampaign;
            pArgs->difficulty = iDifficulty;
            pArgs->twoPlayers = bTwoPlayers;
          }};
}
// 41 as the second character means there is none, which is how the one-player games below are
// scripted.
SAnswer CharasChosen(int32_t iFirst, int32_t iSecond) {
  return {0, kRoutineCharaSelect, [=](void* p) {
            auto* pArgs = static_cast<S_CHARA_SELECT_ARGS*>(p);
            pArgs->characterId[0] = iFirst;
            pArgs->characterId[1] = iSecond;
          }};
}
SAnswer ScenarioChosen(int32_t iScenario, int32_t iDifficulty) {
  return {0, kRoutineScenarioSelect, [=](void* p) {
            auto* pArgs = static_cast<S_SCENARIO_SELECT_ARGS*>(p);
            pArgs->scenario = iScenario;
            pArgs->difficulty = iDifficulty;
          }};
}
// The course select's block is a bare int32_t, the scenario number, not a struct.
SAnswer CourseChosen(int32_t iScenario) {
  return {0, kRoutineCourseSelect, [=](void* p) { *static_cast<int32_t*>(p) = iScenario; }};
}
// A battle that ended; the result screen or the battle may change the first horse.
SAnswer BattleEnded(bool bWon, int32_t iScore = -1, int32_t iHorse = -1) {
  // The result is 0 for a lost battle as well; the block's won flag is what sends the driver to
  // the result or to the game over. A negative iHorse leaves the flow's horse alone, and a horse
  // is written to the flow directly.
  return {0, kRoutineBattle, [=](void* p) {
            auto* pArgs = static_cast<S_BATTLE_ARGS*>(p);
            pArgs->won = bWon;
            pArgs->score = iScore;
            if (iHorse >= 0) GetGameFlow()->m_aiHorse[0] = iHorse;
          }};
}
// Result 1 is a battle left through its pause menu, and the flag set here says which way. Without
// either flag the driver leaves to the title, as the "paused battle, no choice" case checks.
SAnswer BattleLeftForCharacters() {
  return {1, kRoutineBattle, [](void* p) { static_cast<S_BATTLE_ARGS*>(p)->changeCharacter = true; }};
}
SAnswer BattleDroppedSecondPlayer() {
  return {1, kRoutineBattle, [](void* p) { static_cast<S_BATTLE_ARGS*>(p)->dropSecondPlayer = true; }};
}
// Choice 1 plays the same battle again, 2 goes back to the character select and 0 leaves to the
// title, as the challenge tests below show.
SAnswer ChallengeChoice(int32_t iChoice) {
  return {0, kRoutineChallengeResult, [=](void* p) { static_cast<S_CHALLENGE_RESULT_ARGS*>(p)->choice = iChoice; }};
}

// --- the fixture -------------------------------------------------------------------------------

class GameFlowDriverTest : public ui_test::UiDeviceTest {
 protected:
  // Builds the world a driver needs: an archive with tiny pictures, the real common resources,
  // known game data, a reset flow, a fixed random seed and a double for each screen kind. The
  // archive has to be written and opened before the resources are created from it.
  void SetUp() override {
    UiDeviceTest::SetUp();
    // A fatal assertion in the base set-up returns from that function alone, so this one has to
    // stop by itself.
    if (HasFatalFailure()) return;
    // A picture pack for every character and every stage picture.
    CLinkDataWriter writer;
    writer.SetPlain(kUiCommonSheetFileId, tools::BuildUiPagePack({{2, 2}}));
    const std::vector<uint8_t> onePage = tools::BuildUiPagePack({{2, 2}});
    // Any character or stage a test picks then has a picture to load; 2 by 2 pixels are enough, as
    // references are counted and no image is looked at.
    for (uint32_t c = 0; c < kUiCharaPictureCount; ++c) writer.SetPlain(kUiCharaPictureFileId + c, onePage);
    for (uint32_t p = 0; p < kUiStagePictureCount; ++p) writer.SetPlain(kUiStagePictureFileId + p, onePage);
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    ASSERT_NE(CUiCommonResources::Create(), nullptr);
    // Taken after the common resources exist and before any battle picture is chosen, so a later
    // surplus is a picture that was not given back.
    m_dwLiveBaseline = plat::GfxLiveObjectCount();

    // The game data is one object shared by the whole process; the copy is put back in TearDown so
    // other tests find it unchanged.
    m_SavedData = *GetGameData();
    *GetGameData() = CGameData();
    for (uint32_t c = 0; c < kCharaCount; ++c) {
      // Records the flow must copy, told apart by their experience.
      GetGameData()->m_aCharaRecord[c].m_dwCharaId = c;
      // Character 7 has 1007, for example, so the experience found in a flow's record tells whose
      // saved record was copied.
      GetGameData()->m_aCharaRecord[c].m_dwExperience = 1000 + c;
    }
    GetGameFlow()->Reset();
    // The tests expect this same number in the flow's m_dwSeedCopy, so it must be set before a
    // driver starts.
    SetRandomSeed(4711);
    g_FlowScript.clear();
    g_FlowVisits.clear();
    ClearRoutineRegistry();
    ClearFailedRoutine();
    // Registered after the registry was cleared, so no screen left over from another test can run.
    for (int32_t iKind = 0; iKind < kRoutineKindCount; ++iKind) ASSERT_TRUE(RegisterRoutine<CScreenDouble>(iKind));
  }
  // Undoes SetUp from the outside in: the registry and driver go first so nothing can start a
  // screen, and the resources are destroyed before the archive they load from is closed.
  void TearDown() override {
    ClearRoutineRegistry();
    ClearFailedRoutine();
    SetGameFlowDriver(nullptr);
    GetGameFlow()->Reset();
    *GetGameData() = m_SavedData;
    CUiCommonResources::Destroy();
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  // Replaces whatever an earlier part of the test left unused, so a second script in one test
  // starts at its own first answer.
  static void Script(std::vector<SAnswer> answers) {
    g_FlowScript.assign(std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.end()));
  }
  static std::vector<std::string> Visits() {
    std::vector<std::string> texts;
    for (const SVisit& visit : g_FlowVisits) texts.push_back(visit.sText);
    return texts;
  }
  // Finds the n-th visit of a kind, counted from 0, or null when there were fewer. The pointer is
  // into g_FlowVisits and is no longer valid once that list is cleared or grows.
  static const SVisit* NthVisitOf(int32_t iKind, size_t n = 0) {
    for (const SVisit& visit : g_FlowVisits) {
      // The short circuit matters: n goes down at visits of the wanted kind and not at others.
      if (visit.iKind == iKind && n-- == 0) return &visit;
    }
    return nullptr;
  }

  // Every loading picture was given back and the choice forgotten.
  void ExpectPicturesReleased() const {
    const CUiCommonResources* pUi = GetUiCommonResources();
    ASSERT_NE(pUi, nullptr);
    EXPECT_EQ(pUi->m_pStagePicture, nullptr);
    EXPECT_EQ(pUi->m_apCharaPicture[0], nullptr);
    EXPECT_EQ(pUi->m_apCharaPicture[1], nullptr);
    // The picture counts, one past the last valid index, stand for "nothing chosen".
    EXPECT_EQ(pUi->m_dwStagePicture, kUiStagePictureCount);
    EXPECT_EQ(pUi->m_adwChara[0], kUiCharaPictureCount);
    EXPECT_EQ(pUi->m_adwChara[1], kUiCharaPictureCount);
    // The null pointers alone would not show a reference that was taken twice and released once;
    // the device's object count does.
    EXPECT_EQ(plat::GfxLiveObjectCount(), m_dwLiveBaseline) << "a picture reference was kept";
  }

  // An interim save holding the given game flow.
  static void SaveInterimFlow(const CGameFlow& flow) {
    CInterimSave& save = GetGameData()->m_InterimSave;
    // The flow is stored as a raw byte image, the same form the resume tests below fill with their
    // own bytes.
    flow.CaptureImage(save.m_abyFlow, CInterimSave::kFlowSize);
    save.SetValid(true);
  }

  uint32_t m_dwLiveBaseline = 0;
  CGameData m_SavedData;
};

// --- the campaign -------------------------------------------------------------------------------

TEST_F(GameFlowDriverTest, ANewCampaignRunsItsFirstStepSavesAndGoesOnToTheNext) {
  // Seven answers for seven visits, in order: campaign select, narration, movie, battle, result,
  // save, and the next narration, which quits. The battle's third argument puts horse 3 into the
  // flow.
  Script({CampaignChosen(0, 2, false), Ok(), Ok(), BattleEnded(true, -1, 3), Ok(), Ok(), Result(kRoutineResultQuit)});
  EXPECT_EQ(AppStateCampaign(kAppStateCampaign), kAppStateTitle);
  EXPECT_EQ(Visits(), (std::vector<std::string>{
                          "2 {17 5}",      // campaign select: nothing chosen yet
                          "5 {0}",         // narration of campaign 0, step 0
                          "6 {3}",         // its movie before the battle; none after it
                          "12 {-1 0 0}",   // the battle
                          "11 {}",         // the result
                          "9 {0}",         // save
                          "5 {1}",         // the narration of step 1
                      }));
  const CGameFlow& flow = *GetGameFlow();
  EXPECT_EQ(flow.m_iMode, kFlowModeCampaign);
  EXPECT_EQ(flow.m_dwSeedCopy, 4711u);
  EXPECT_EQ(flow.m_SaveBlock.m_iDifficulty, 2);
  // The step moved from 0 to 1 with the won battle, and quitting at the next narration does not
  // take it back.
  EXPECT_EQ(flow.m_SaveBlock.m_iStep, 1);
  EXPECT_EQ(flow.m_SaveBlock.m_iHorse, 3) << "the horse of the won battle is kept";
  // Already the scenario of step 1, while the battle itself was fought in scenario 1; that is why
  // the stage picture is checked on the recorded visit and not on the flow.
  EXPECT_EQ(flow.m_iScenario, 3);
  // The battle found its pictures: character 0 and the stage picture of scenario 1.
  const SVisit* pBattle = NthVisitOf(kRoutineBattle);
  ASSERT_NE(pBattle, nullptr);
  EXPECT_EQ(pBattle->adwCharaPicture[0], 0u);
  EXPECT_EQ(pBattle->dwStagePicture, g_abyScenarioPicture[1]);
  EXPECT_EQ(pBattle->iPlayers, 1);
  ExpectPicturesReleased();
}

// The narration number is campaign * 6 + step, so campaign 3 at step 2 gives 20. A finished
// campaign, step 6, skips narration and battle and runs its ending movie, the ending and the staff
// roll.
TEST_F(GameFlowDriverTest, ACampaignLoadedFromASlotStartsAtItsNarrationOrItsEnding) {
  struct SCase {
    int32_t iCampaign;
    int32_t iStep;
    std::vector<std::string> visits;  // the last one quits when it is not the staff roll
  };
  const SCase cases[] = {
      {3, 2, {"5 {20}"}},
      {0, 6, {"6 {12}", "8 {}", "18 {1}"}},
      {16, 6, {"6 {172}", "8 {}", "18 {1}"}},
  };
  for (const SCase& c : cases) {
    // The trace reads as campaign and step put together: 32, 6 and 166 for the three cases.
    SCOPED_TRACE(c.iCampaign * 10 + c.iStep);
    g_FlowVisits.clear();
    CGameFlow* pFlow = GetGameFlow();
    // The flow is shared between the cases, so the step and character of the one before must not
    // carry over.
    pFlow->Reset();
    pFlow->StartCampaign(c.iCampaign, 1);
    pFlow->m_SaveBlock.m_iStep = c.iStep;
    if (c.iStep == kCampaignStepFinished) {
      Script({Ok(), Ok(), Ok()});
    } else {
      Script({Result(kRoutineResultQuit)});
    }
    EXPECT_EQ(AppStateCampaign(kAppStateCampaignLoaded), kAppStateTitle);
    EXPECT_EQ(Visits(), c.visits);
    // A campaign's number is also the number of its first character, whose saved record the flow
    // must have copied: campaign 16 expects experience 1016.
    EXPECT_EQ(pFlow->m_aiCharacterId[0], c.iCampaign);
    EXPECT_EQ(pFlow->m_aCharacter[0].m_dwExperience, 1000u + c.iCampaign);
    ExpectPicturesReleased();
  }
}

TEST_F(GameFlowDriverTest, TheSixthWonBattleLeadsThroughTheSaveToTheEnding) {
  CGameFlow* pFlow = GetGameFlow();
  pFlow->StartCampaign(0, 0);
  pFlow->m_SaveBlock.m_iStep = 5;
  // Step 5 of campaign 0: movie 10 before the battle, 11 after the win, none after the
  // result.
  Script({Ok(), Ok(), BattleEnded(true), Ok(), Ok(), Ok(), Ok(), Ok(), Ok()});
  EXPECT_EQ(AppStateCampaign(kAppStateCampaignLoaded), kAppStateTitle);
  // Nine visits for nine answers. After the save the step is the finished one, so the driver goes
  // to movie 12 and the ending where an earlier step would have led to another narration.
  EXPECT_EQ(Visits(), (std::vector<std::string>{"5 {5}", "6 {10}", "12 {-1 0 0}", "6 {11}", "11 {}", "9 {0}",
                                                "6 {12}", "8 {}", "18 {1}"}));
  EXPECT_EQ(pFlow->m_SaveBlock.m_iStep, kCampaignStepFinished);
  // The ending shows the first character alone, without a stage.
  const SVisit* pEnding = NthVisitOf(kRoutineCampaignEnd);
  ASSERT_NE(pEnding, nullptr);
  EXPECT_EQ(pEnding->adwCharaPicture[0], 0u);
  EXPECT_EQ(pEnding->adwCharaPicture[1], kUiCharaPictureCount);
  ExpectPicturesReleased();
}

TEST_F(GameFlowDriverTest, ASecondPlayerChoosesThroughTheCharacterSelectAndMayGoBack) {
  // Before any battle the back choice returns to the campaign select.
  Script({CampaignChosen(4, 1, true), Result(1), Result(kRoutineResultQuit)});
  EXPECT_EQ(AppStateCampaign(kAppStateCampaign), kAppStateTitle);
  // The second visit to the campaign select gets the earlier choice back, campaign 4 at difficulty
  // 1, in place of the 17 and 5 of a fresh start.
  EXPECT_EQ(Visits(), (std::vector<std::string>{"2 {17 5}", "3 {2 1 4 41 1}", "2 {4 1}"}));

  // After a battle the character select offers no back choice; its back result returns
  // to the battle.
  g_FlowVisits.clear();
  // The battle is left for the characters, Result(1) is the back choice there, and the battle that
  // follows quits, which ends the flow.
  Script({CampaignChosen(4, 1, true), CharasChosen(4, 7), Ok(), Ok(), BattleLeftForCharacters(), Result(1),
          Result(kRoutineResultQuit)});
  EXPECT_EQ(AppStateCampaign(kAppStateCampaign), kAppStateTitle);
  // The character select after the battle is passed 41 as second character, although 7 had been
  // playing, and its last field, keepMusic, is 0 because it follows a battle directly.
  EXPECT_EQ(Visits(), (std::vector<std::string>{"2 {17 5}", "3 {2 1 4 41 1}", "5 {24}", "6 {43}", "12 {-1 0 0}",
                                                "3 {2 1 4 41 0}", "12 {-1 0 0}"}));
  const SVisit* pBattle = NthVisitOf(kRoutineBattle);
  ASSERT_NE(pBattle, nullptr);
  EXPECT_EQ(pBattle->iPlayers, 2);
  EXPECT_EQ(pBattle->aiChara[1], 7);
  // The picture index is the character number itself, so character 7 must show picture 7.
  EXPECT_EQ(pBattle->adwCharaPicture[1], 7u);
  EXPECT_EQ(GetGameFlow()->m_aCharacter[1].m_dwExperience, 1007u);
  ExpectPicturesReleased();
}

TEST_F(GameFlowDriverTest, ALostBattleEndsInTheGameOverWithNothingSaved) {
  Script({CampaignChosen(2, 0, false), Ok(), Ok(), BattleEnded(false), Ok()});
  EXPECT_EQ(AppStateCampaign(kAppStateCampaign), kAppStateTitle);
  EXPECT_EQ(Visits(), (std::vector<std::string>{"2 {17 5}", "5 {12}", "6 {23}", "12 {-1 0 0}", "7 {}"}));
  // The step advances with a win alone, so the campaign stands where it was before the battle.
  EXPECT_EQ(GetGameFlow()->m_SaveBlock.m_iStep, 0);
  ExpectPicturesReleased();
}

TEST_F(GameFlowDriverTest, ThePauseMenuDropsTheSecondPlayerOrReturnsToTheCharacters) {
  // The first battle drops the second player and runs again at once without narration or movie;
  // the rerun is then left for the characters, where the quit ends the flow.
  Script({CampaignChosen(1, 0, true), CharasChosen(1, 9), Ok(), Ok(), BattleDroppedSecondPlayer(),
          BattleLeftForCharacters(), Result(kRoutineResultQuit)});
  EXPECT_EQ(AppStateCampaign(kAppStateCampaign), kAppStateTitle);
  EXPECT_EQ(Visits(), (std::vector<std::string>{"2 {17 5}", "3 {2 1 1 41 1}", "5 {6}", "6 {13}", "12 {-1 0 0}",
                                                "12 {-1 0 0}", "3 {2 1 1 41 0}"}));
  const SVisit* pRerun = NthVisitOf(kRoutineBattle, 1);
  ASSERT_NE(pRerun, nullptr);
  // 41 is no character: the flow has forgotten character 9 although the picture checked below is
  // still his number.
  EXPECT_EQ(pRerun->iPlayers, 1);
  EXPECT_EQ(pRerun->aiChara[1], 41);
  EXPECT_EQ(pRerun->adwCharaPicture[1], 9u) << "the second picture stays loaded until the flow leaves";
  EXPECT_EQ(GetGameFlow()->m_aiHorse[1], static_cast<int32_t>(kHorseNone));
  ExpectPicturesReleased();
}

// --- the free mode ---------------------------------------------------------------------------

TEST_F(GameFlowDriverTest, FreeModeChoosesScenarioAndCharactersThenFightsAndShowsTheResult) {
  // Three battles in one game: with characters 5 and 6, again with 5 alone after the drop, and
  // with 8 after a new choice. The result screen's 2 then leaves to the title.
  Script({ScenarioChosen(22, 3), CharasChosen(5, 6), BattleDroppedSecondPlayer(), BattleLeftForCharacters(),
          CharasChosen(8, 41), BattleEnded(true), Result(2)});
  EXPECT_EQ(AppStateFreeMode(kAppStateFreeMode), kAppStateTitle);
  // The first character select has nothing chosen (41 41); the second is passed character 5, and
  // its second field, choosing, has gone from 2 to 1 after the drop.
  EXPECT_EQ(Visits(), (std::vector<std::string>{"4 {50 5}", "3 {3 2 41 41 1}", "12 {-1 0 0}", "12 {-1 0 0}",
                                                "3 {3 1 5 41 0}", "12 {-1 0 0}", "11 {}"}));
  const CGameFlow& flow = *GetGameFlow();
  EXPECT_EQ(flow.m_iMode, kFlowModeFreeMode);
  EXPECT_EQ(flow.m_iScenario, 22);
  // The scenario screen's answer gives no stage; the flow looks it up from scenario 22.
  EXPECT_EQ(flow.m_iStage, 10);
  EXPECT_EQ(flow.m_iDifficulty, 3);
  EXPECT_EQ(flow.m_aiCharacterId[0], 8);
  // Character 8's record, 1000 + 8, so the new choice replaced the record of character 5 and not
  // just the number.
  EXPECT_EQ(flow.m_aCharacter[0].m_dwExperience, 1008u);
  EXPECT_EQ(NthVisitOf(kRoutineBattle, 0)->iPlayers, 2);
  EXPECT_EQ(NthVisitOf(kRoutineBattle, 1)->iPlayers, 1);
  EXPECT_EQ(NthVisitOf(kRoutineBattle, 2)->iPlayers, 1);
  ExpectPicturesReleased();
}

TEST_F(GameFlowDriverTest, AFreeModeChoiceWithoutASecondCharacterDropsTheEarlierSecondPlayer) {
  // The first battle has characters 1 and 2. The second choice names 1 alone, so the player count
  // has to go from 2 to 1 as well as the character to 41.
  Script({ScenarioChosen(3, 0), CharasChosen(1, 2), BattleLeftForCharacters(), CharasChosen(1, 41),
          Result(kRoutineResultQuit)});
  AppStateFreeMode(kAppStateFreeMode);
  const SVisit* pSecond = NthVisitOf(kRoutineBattle, 1);
  ASSERT_NE(pSecond, nullptr);
  EXPECT_EQ(pSecond->iPlayers, 1);
  EXPECT_EQ(pSecond->aiChara[1], 41) << "a battle of one player with a second character set";
}

TEST_F(GameFlowDriverTest, FreeModeLostBattleEndsInTheGameOver) {
  Script({ScenarioChosen(0, 0), CharasChosen(0, 41), BattleEnded(false), Ok()});
  EXPECT_EQ(AppStateFreeMode(kAppStateFreeMode), kAppStateTitle);
  EXPECT_EQ(Visits(), (std::vector<std::string>{"4 {50 5}", "3 {3 2 41 41 1}", "12 {-1 0 0}", "7 {}"}));
  ExpectPicturesReleased();
}

// --- the challenge mode ------------------------------------------------------------------------

TEST_F(GameFlowDriverTest, ChallengePlaysADefaultRecordAndCarriesTheScoreToItsResult) {
  // A lost battle with score 1234 is repeated through choice 1; the won one with 77 goes back to
  // the characters through choice 2, where the quit ends the flow.
  Script({CourseChosen(47), CharasChosen(2, 41), BattleEnded(false, 1234), ChallengeChoice(1), BattleEnded(true, 77),
          ChallengeChoice(2), Result(kRoutineResultQuit)});
  EXPECT_EQ(RunChallengeFlow(), kAppStateTitle);
  // The score reaches the result screen whether the battle was won or lost, and the repeated
  // battle starts from -1 again, not from 1234.
  EXPECT_EQ(Visits(), (std::vector<std::string>{"14 {50}", "3 {4 0 41 41 1}", "12 {-1 0 0}", "17 {1234}",
                                                "12 {-1 0 0}", "17 {77}", "3 {4 0 2 41 1}"}));
  const CGameFlow& flow = *GetGameFlow();
  EXPECT_EQ(flow.m_iMode, kFlowModeChallenge);
  EXPECT_EQ(flow.m_iScenario, 47);
  EXPECT_EQ(flow.m_iStage, 20);
  EXPECT_EQ(flow.m_iDifficulty, 1);
  EXPECT_EQ(flow.m_iPlayers, 1);
  EXPECT_EQ(flow.m_dwSeedCopy, 4711u);
  S_CHARA_RECORD expected;
  BuildDefaultCharaRecord(&expected, 2, GetGameData()->m_aCharaRecord);
  // Compared byte for byte, so any field taken over from the saved record of character 2 would
  // show, not just the experience.
  EXPECT_EQ(std::memcmp(&flow.m_aCharacter[0], &expected, sizeof(expected)), 0)
      << "the challenge plays a fresh record, not the saved one";
  EXPECT_NE(flow.m_aCharacter[0].m_dwExperience, 1002u);
  ExpectPicturesReleased();
}

// --- leaving ---------------------------------------------------------------------------------

TEST_F(GameFlowDriverTest, AQuitOrAnUnexpectedResultFromAnyScreenLeavesToTheTitle) {
  struct SCase {
    const char* pszName;
    int32_t iState;  // 4: the challenge
    // The last answer of each case is the one that must make the driver leave; those before it
    // bring the flow to that screen.
    std::vector<SAnswer> answers;
    size_t nVisits;
  };
  // The cases mix this plain quit with results such as 1 or 2 that the screen in question has no
  // use for; both must lead to the title.
  const int32_t kQuit = kRoutineResultQuit;
  std::vector<SCase> cases;
  cases.push_back({"campaign select", kAppStateCampaign, {Result(2)}, 1});
  cases.push_back({"second player", kAppStateCampaign, {CampaignChosen(0, 0, true), Result(kQuit)}, 2});
  cases.push_back({"narration", kAppStateCampaign, {CampaignChosen(0, 0, false), Result(2)}, 2});
  cases.push_back({"movie", kAppStateCampaign, {CampaignChosen(0, 0, false), Ok(), Result(2)}, 3});
  cases.push_back({"battle", kAppStateCampaign, {CampaignChosen(0, 0, false), Ok(), Ok(), Result(2)}, 4});
  cases.push_back({"paused battle, no choice", kAppStateCampaign, {CampaignChosen(0, 0, false), Ok(), Ok(), Result(1)}, 4});
  cases.push_back({"result", kAppStateCampaign, {CampaignChosen(0, 0, false), Ok(), Ok(), BattleEnded(true), Result(kQuit)}, 5});
  cases.push_back({"save", kAppStateCampaign,
                   {CampaignChosen(0, 0, false), Ok(), Ok(), BattleEnded(true), Ok(), Result(2)}, 6});
  cases.push_back({"scenario select", kAppStateFreeMode, {Result(1)}, 1});
  cases.push_back({"characters", kAppStateFreeMode, {ScenarioChosen(1, 0), Result(kQuit)}, 2});
  cases.push_back({"free battle", kAppStateFreeMode, {ScenarioChosen(1, 0), CharasChosen(0, 41), Result(kQuit)}, 3});
  // A scenario the tables do not have starts no battle.
  cases.push_back({"scenario out of range", kAppStateFreeMode, {ScenarioChosen(77, 0), CharasChosen(0, 41)}, 2});
  cases.push_back({"course select", kAppStateChallenge, {Result(kQuit)}, 1});
  cases.push_back({"challenge characters", kAppStateChallenge, {CourseChosen(1), Result(2)}, 2});
  cases.push_back({"challenge battle", kAppStateChallenge, {CourseChosen(1), CharasChosen(0, 41), Result(2)}, 3});
  cases.push_back({"challenge result", kAppStateChallenge,
                   {CourseChosen(1), CharasChosen(0, 41), BattleEnded(true, 5), ChallengeChoice(0)}, 4});
  for (SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    g_FlowVisits.clear();
    GetGameFlow()->Reset();
    // The answers are moved out of the case, which is why the loop takes each case by a reference
    // that is not const.
    Script(std::move(c.answers));
    int32_t iNext = -1;
    if (c.iState == kAppStateCampaign) iNext = AppStateCampaign(c.iState);
    if (c.iState == kAppStateFreeMode) iNext = AppStateFreeMode(c.iState);
    if (c.iState == kAppStateChallenge) iNext = RunChallengeFlow();
    EXPECT_EQ(iNext, kAppStateTitle);
    // The script is empty by now, so a screen run too many would simply quit and the flow would
    // still end at the title; the number of visits is what gives it away.
    EXPECT_EQ(g_FlowVisits.size(), c.nVisits) << "no screen after the leave";
    ExpectPicturesReleased();
  }
}

// --- resuming the interim save -------------------------------------------------------------------

TEST_F(GameFlowDriverTest, AResumedGameGoesStraightToItsBattleWithTheStageOfItsScenario) {
  // A flow apart from the game's own one, so whatever the resumed game knows must have come
  // through the save image.
  CGameFlow saved;
  saved.StartCampaign(5, 2);
  saved.SetupCampaign();  // campaign 5, step 0: scenario 1
  saved.m_iStage = 19;    // a stage that does not belong to the scenario
  SaveInterimFlow(saved);
  Script({BattleEnded(true), Result(kRoutineResultQuit)});
  EXPECT_EQ(AppStateCampaign(kAppStateCampaignResume), kAppStateTitle);
  // The middle field is the battle's resume flag. No narration or movie runs before a resumed
  // battle.
  EXPECT_EQ(Visits(), (std::vector<std::string>{"12 {-1 1 0}", "11 {}"}));
  // The stage 19 from the save is replaced by the one the tables give for scenario 1.
  EXPECT_EQ(GetGameFlow()->m_iStage, 1);
  ExpectPicturesReleased();

  // The free mode keeps its resume flag for a repeated battle of the same game.
  g_FlowVisits.clear();
  saved.Reset();
  saved.m_iMode = kFlowModeFreeMode;
  saved.m_iScenario = 30;
  saved.m_iPlayers = 2;
  saved.m_aiCharacterId[0] = 3;
  saved.m_aiCharacterId[1] = 4;
  SaveInterimFlow(saved);
  Script({BattleDroppedSecondPlayer(), BattleEnded(true), Ok()});
  EXPECT_EQ(AppStateFreeMode(kAppStateFreeModeResume), kAppStateTitle);
  // Both battles carry resume 1, the second one being the rerun after the second player was
  // dropped.
  EXPECT_EQ(Visits(), (std::vector<std::string>{"12 {-1 1 0}", "12 {-1 1 0}", "11 {}"}));
  EXPECT_EQ(GetGameFlow()->m_iStage, 12);
  ExpectPicturesReleased();
}

TEST_F(GameFlowDriverTest, AnInterimSaveWithoutAGameGoesBackToTheTitleAndSaysWhy) {
  struct SCase {
    const char* pszName;
    int32_t iMode;
    int32_t iScenario;
    bool bValid;
  };
  const SCase cases[] = {
      {"mode none", kFlowModeNone, 3, true},
      {"mode out of range", 77, 3, true},
      {"scenario none", kFlowModeCampaign, kFlowScenarioNone, true},
      {"scenario out of range", kFlowModeFreeMode, -4, true},
      {"no save", kFlowModeFreeMode, 3, false},
  };
  // The reason is written as debug output, so it has to be enabled for the captured error stream
  // to hold it.
  plat::EnableDebugOutput(true);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    g_FlowVisits.clear();
    CGameFlow saved;
    saved.m_iMode = c.iMode;
    saved.m_iScenario = c.iScenario;
    SaveInterimFlow(saved);
    // Set after SaveInterimFlow, which always marks the save valid; the last case needs a good
    // flow image behind an invalid mark.
    GetGameData()->m_InterimSave.SetValid(c.bValid);
    // The flow of the last game stays as it was.
    GetGameFlow()->Reset();
    // A marker: if a refused image were copied into the game's flow before being checked, this 9
    // would be overwritten.
    GetGameFlow()->m_iScenario = 9;
    // A battle started by mistake would be won and recorded as a visit, which the empty list below
    // rules out.
    Script({BattleEnded(true)});
    testing::internal::CaptureStderr();
    EXPECT_EQ(ResumeSavedFlow(), kAppStateTitle);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("game flow: "), std::string::npos) << err;
    EXPECT_TRUE(g_FlowVisits.empty()) << "no battle starts";
    EXPECT_EQ(GetGameFlow()->m_iScenario, 9);
    ExpectPicturesReleased();
  }
  // The switch is global, so it is turned off again for the tests that follow.
  plat::EnableDebugOutput(false);
}

TEST_F(GameFlowDriverTest, AResumeFromCorruptedFlowBytesReadsEveryTableInRange) {
  // Every screen says yes and every battle is won, so the campaign runs through its
  // tables from whatever the bytes held, until the script runs dry.
  std::mt19937 random(88);
  int nBattles = 0;
  for (int iRun = 0; iRun < 300; ++iRun) {
    SCOPED_TRACE(iRun);
    g_FlowVisits.clear();
    CInterimSave& save = GetGameData()->m_InterimSave;
    // The whole image is filled first; the mode and scenario are then written over their own
    // fields, so the other fields stay random.
    for (uint8_t& byte : save.m_abyFlow) byte = static_cast<uint8_t>(random());
    // Half the runs with a campaign or free mode in the mode field, so both drivers run.
    int32_t iMode = (iRun % 3 == 0) ? kFlowModeCampaign : (iRun % 3 == 1 ? kFlowModeFreeMode : -1);
    // Of each three runs one is forced to campaign and one to free mode; the third has -1 here and
    // keeps the random mode, which is most likely one to be refused.
    if (iMode > 0) std::memcpy(save.m_abyFlow + offsetof(CGameFlow, m_iMode), &iMode, sizeof(iMode));
    // Draws 0 to 59, so some runs also get a number that is no scenario and must be refused.
    int32_t iScenario = static_cast<int32_t>(random() % 60);
    std::memcpy(save.m_abyFlow + offsetof(CGameFlow, m_iScenario), &iScenario, sizeof(iScenario));
    save.SetValid(true);
    std::vector<SAnswer> answers;
    // The horse is drawn from -2 to 9, and a negative one leaves the horse of the random image in
    // place. At screens other than the battle the fill is skipped and the answer is a plain 0, so
    // the flow moves on.
    for (int i = 0; i < 40; ++i) answers.push_back(BattleEnded(true, 1, static_cast<int32_t>(random() % 12) - 2));
    Script(std::move(answers));
    EXPECT_EQ(ResumeSavedFlow(), kAppStateTitle);
    for (const SVisit& visit : g_FlowVisits) {
      // The text from index 3 on is the number and the closing brace, and stoi stops at the brace:
      // "6 {172}" is read as 172.
      if (visit.iKind == kRoutineStoryMovie) {
        EXPECT_LT(std::stoi(visit.sText.substr(3)), 193) << "a movie of 193 is never played";
      }
      if (visit.iKind == kRoutineNarration) {
        // 17 campaigns of 6 steps give narrations 0 to 101; the last is 16 * 6 + 5.
        EXPECT_LT(std::stoi(visit.sText.substr(3)), 17 * 6);
      }
    }
    const CGameFlow& flow = *GetGameFlow();
    // An empty list means the image was refused, and then the flow holds whatever it held before,
    // so its fields are checked for resumed games alone.
    if (!g_FlowVisits.empty()) {
      ++nBattles;
      EXPECT_EQ(flow.m_iStage, GetScenarioStage(flow.m_iScenario));
      EXPECT_GE(flow.m_SaveBlock.m_iStep, 0);
      EXPECT_LE(flow.m_SaveBlock.m_iStep, kCampaignStepFinished);
    }
    ExpectPicturesReleased();
  }
  // Guards against a test that passes because every image was refused: 200 of the 300 runs have a
  // forced mode, and most of their scenarios are in range.
  EXPECT_GT(nBattles, 100) << "most images hold a game to resume";
}

// --- the attract loop's demo game ----------------------------------------------------------------

TEST_F(GameFlowDriverTest, TheDemoGameIsAFreshFreeModeGameOfTheDrawnBattle) {
  // Leaves a campaign in the flow, so the checks below can tell that the demo game starts from a
  // reset one.
  GetGameFlow()->StartCampaign(3, 3);
  PrepareDemoBattle(22, 3, 4, 2);
  const CGameFlow& flow = *GetGameFlow();
  EXPECT_EQ(flow.m_iMode, kFlowModeFreeMode);
  EXPECT_EQ(flow.m_SaveBlock.m_iCampaign, kCampaignNone) << "the flow was reset";
  EXPECT_EQ(flow.m_dwSeedCopy, 4711u);
  EXPECT_EQ(flow.m_iScenario, 22);
  EXPECT_EQ(flow.m_iStage, 10);
  EXPECT_EQ(flow.m_iDifficulty, 0);
  EXPECT_EQ(flow.m_iPlayers, 2);
  EXPECT_EQ(flow.m_aiCharacterId[0], 3);
  EXPECT_EQ(flow.m_aiCharacterId[1], 4);
  EXPECT_EQ(flow.m_aCharacter[0].m_dwExperience, 1003u);
  EXPECT_EQ(flow.m_aCharacter[1].m_dwExperience, 1004u);
  const CUiCommonResources* pUi = GetUiCommonResources();
  EXPECT_EQ(pUi->m_adwChara[0], 3u);
  EXPECT_EQ(pUi->m_adwChara[1], 4u);
  EXPECT_EQ(pUi->m_dwStagePicture, g_abyScenarioPicture[22]);
  // Preparing a demo battle chooses its loading pictures but does not release them; that is left
  // to the caller once the battle is over.
  ReleaseLoadingPictures();
  ExpectPicturesReleased();

  // One player: no second character. Numbers out of range are none.
  PrepareDemoBattle(60, 99, 4, 1);
  EXPECT_EQ(flow.m_iPlayers, 1);
  EXPECT_EQ(flow.m_aiCharacterId[0], 41);
  // Character 4 was passed as well, but with one player the second place stays empty.
  EXPECT_EQ(flow.m_aiCharacterId[1], 41);
  EXPECT_EQ(flow.m_iScenario, kFlowScenarioNone);
  EXPECT_EQ(flow.m_iStage, kFlowStageNone);
  ReleaseLoadingPictures();
  ExpectPicturesReleased();
}

TEST_F(GameFlowDriverTest, TheStateMachineRunsTheDriversItIsGiven) {
  // Installs the real driver for the state machine; TearDown takes it out again.
  RegisterGameFlowDriver();
  ASSERT_EQ(GetGameFlowDriver(), GetGameFlowDriverImpl());
  CAppStateMachine machine;
  // The two-player demo battle, then the title quits.
  machine.m_iAttractStep = 2;
  // The first answer ends the demo battle, and the second quits at the title, which ends the
  // machine's run.
  Script({BattleEnded(true), Result(kRoutineResultQuit)});
  machine.Run();
  // The last field of the battle's block is its demo flag, set here and in none of the other
  // battles of these tests.
  EXPECT_EQ(Visits(), (std::vector<std::string>{"12 {-1 0 1}", "1 {0}"}));
  EXPECT_EQ(NthVisitOf(kRoutineBattle)->iPlayers, 2);
  EXPECT_EQ(GetGameFlow()->m_iMode, kFlowModeFreeMode);
  ExpectPicturesReleased();

  // The challenge state through the machine.
  g_FlowVisits.clear();
  machine.m_iState = kAppStateChallenge;
  // Two quits are needed: the first makes the challenge leave its course select for the title, the
  // second ends the machine at the title.
  Script({Result(kRoutineResultQuit), Result(kRoutineResultQuit)});
  machine.Run();
  EXPECT_EQ(Visits(), (std::vector<std::string>{"14 {50}", "1 {4}"}));
}

// --- the drivers with the real front-end screens ---------------------------------------------

// A real screen stepped as the frame loop steps it, its input scripted: player 1 presses
// confirm every 20th frame. Its visit is recorded as a double's is.
template <class TScreen>
class CSteppedScreen final : public IRoutine {
 public:
  void Init(void* pArgs) override {
    m_pArgs = pArgs;
    m_Screen.Init(pArgs);
  }
  void Release() override { m_Screen.Release(); }
  bool IsFinished() override { return m_Screen.IsFinished(); }
  void Update() override { m_Screen.Update(); }
  void Draw() override { m_Screen.Draw(); }
  // Steps the screen to its end within one call and takes nothing from the script, so scripts for
  // these tests leave out the answers of the real screens.
  int32_t Run() override {
    SVisit visit;
    visit.iKind = m_iKind;
    visit.sText = std::to_string(m_iKind) + " " + DescribeArgs(m_iKind, m_pArgs);
    g_FlowVisits.push_back(visit);
    // The limit keeps a screen that never finishes from hanging the test; 3000 frames allow 150
    // presses.
    for (int32_t i = 0; i < 3000 && !m_Screen.IsFinished(); ++i) {
      S_INPUT_RECORD& input = GetInputRecord(0);
      // Cleared on each frame, so a press lasts exactly one frame and the next one counts as a new
      // press.
      input = S_INPUT_RECORD{};
      // The first press comes at frame 19, after the screen has had some frames to open, then at
      // 39, 59 and so on.
      if (i % 20 == 19) input.pressed = input.held = InputBit(3);
      m_Screen.Update();
      m_Screen.Draw();
    }
    // The records are shared, so a press left standing would reach the next screen.
    GetInputRecord(0) = S_INPUT_RECORD{};
    // A screen that ran into the limit reports quit; the flow then leaves early and the visit list
    // comes out too short.
    return m_Screen.IsFinished() ? m_Screen.m_iResult : kRoutineResultQuit;
  }

 private:
  TScreen m_Screen;
  void* m_pArgs = nullptr;
};

// The same drivers with the scenario select, the save screen and the campaign's ending as real
// screens, while the other kinds stay doubles.
class GameFlowScreensTest : public GameFlowDriverTest {
 protected:
  void SetUp() override {
    GameFlowDriverTest::SetUp();
    if (HasFatalFailure()) return;
    // The screens' packs beside the pictures, and the 2D layer the screens draw with.
    CLinkDataWriter writer;
    writer.SetPlain(kUiCommonSheetFileId,
                    tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(40, {2, 2})));
    writer.SetPlain(kUiGlyphFileId, tools::BuildUiPagePack({{4, 4}}));
    writer.SetPlain(kCtrl2DProgramFileId, tools::BuildCtrl2DProgramPack());
    const std::vector<uint8_t> onePage = tools::BuildUiPagePack({{2, 2}});
    // The new archive replaces the one from the base set-up as a whole, so the pictures have to be
    // written into it again.
    for (uint32_t c = 0; c < kUiCharaPictureCount; ++c) writer.SetPlain(kUiCharaPictureFileId + c, onePage);
    for (uint32_t p = 0; p < kUiStagePictureCount; ++p) writer.SetPlain(kUiStagePictureFileId + p, onePage);
    writer.SetPlain(kSnSelPackFileId, SmallPack(g_SnSelAtlas));
    writer.SetPlain(kSnSelMessageFileId, tools::BuildMesTable(tools::SampleScenarioDescriptions()));
    writer.SetPlain(kSaveLoadPackFileId, SmallPack(g_SaveLoadAtlas));
    writer.SetPlain(kCamEndPackFileId, SmallPack(g_CamEndAtlas));
    // Closed before the file is written anew, then opened again so the screens find their packs.
    GetLinkDataArchive()->Close();
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    ASSERT_NE(CPrimQueue::Create(), nullptr);
    ASSERT_NE(CUiFontSet::Create(), nullptr);
    ASSERT_NE(CButtonGuide::Create(), nullptr);
    ASSERT_NE(CMessageBox::Create(), nullptr);
    ResetInputRecords();
    // Registered after the base set-up filled all kinds with doubles, so these three take the
    // place of theirs.
    ASSERT_TRUE(RegisterRoutine<CSteppedScreen<CSnSelRoutine>>(kRoutineScenarioSelect));
    ASSERT_TRUE(RegisterRoutine<CSteppedScreen<CRavokSaveLoadRoutine>>(kRoutineSaveLoad));
    ASSERT_TRUE(RegisterRoutine<CSteppedScreen<CCamEndRoutine>>(kRoutineCampaignEnd));
  }
  // The drawing objects are destroyed in the reverse of their creation, before the base class
  // takes down the resources and the device.
  void TearDown() override {
    ResetInputRecords();
    CMessageBox::Destroy();
    CButtonGuide::Destroy();
    CUiFontSet::Destroy();
    CPrimQueue::Destroy();
    GameFlowDriverTest::TearDown();
  }
  // A pack of the atlas at a sixteenth of its size: the flow needs no pixels.
  static std::vector<uint8_t> SmallPack(std::span<const S_UI_ATLAS_ENTRY> aEntries) {
    std::vector<S_UI_ATLAS_ENTRY> aSmall(aEntries.begin(), aEntries.end());
    for (S_UI_ATLAS_ENTRY& e : aSmall) {
      // Positions, sizes and page sizes are all divided alike, so the entries keep their places on
      // the smaller page: an x of 512 on a page of 1024 becomes 32 on a page of 64.
      for (uint16_t* pw : {&e.wX, &e.wY, &e.wWidth, &e.wHeight, &e.wPageWidth, &e.wPageHeight}) {
        *pw = static_cast<uint16_t>(*pw / 16);
      }
    }
    return tools::BuildSampleAtlasPack(aSmall, 0);
  }
};

TEST_F(GameFlowScreensTest, FreeModeRunsTheScenarioSelectThenTheCharacterSelect) {
  // The confirm presses never move the cursor, so the screen must return the first scenario that
  // is available in new game data.
  int32_t iFirst = 0;
  while (GetGameData()->m_aScenarioRecord[iFirst].m_byAvailable == 0) ++iFirst;
  // The scenario select answers for itself; the script starts with the character select, and the
  // quit is for the battle.
  Script({CharasChosen(5, 41), Result(kRoutineResultQuit)});
  EXPECT_EQ(AppStateFreeMode(kAppStateFreeMode), kAppStateTitle);
  EXPECT_EQ(Visits(), (std::vector<std::string>{"4 {50 5}", "3 {3 2 41 41 1}", "12 {-1 0 0}"}));
  const CGameFlow& flow = *GetGameFlow();
  EXPECT_EQ(flow.m_iScenario, iFirst) << "the first battle's first scenario";
  EXPECT_EQ(flow.m_iStage, GetScenarioStage(iFirst));
  // Not scripted: it is the difficulty the real screen returns when it is confirmed without a
  // change.
  EXPECT_EQ(flow.m_iDifficulty, 1);
}

TEST_F(GameFlowScreensTest, AWonCampaignBattleRunsTheSaveScreenInSaveMode) {
  // The save screen between the result and the last narration is real, so the quit goes to the
  // narration and not to the save.
  Script({CampaignChosen(0, 2, false), Ok(), Ok(), BattleEnded(true), Ok(), Result(kRoutineResultQuit)});
  EXPECT_EQ(AppStateCampaign(kAppStateCampaign), kAppStateTitle);
  EXPECT_EQ(Visits(), (std::vector<std::string>{"2 {17 5}", "5 {0}", "6 {3}", "12 {-1 0 0}", "11 {}", "9 {0}",
                                                "5 {1}"}));
  // Confirmed into slot 0 (no slot used before); the file could not be written here, the
  // slot in the game data holds the campaign all the same.
  const S_SAVE_SLOT& slot = GetGameData()->m_aSaveSlot[0];
  EXPECT_EQ(slot.m_iCampaign, 0);
  EXPECT_EQ(slot.m_iDifficulty, 2);
  // The slot holds the step to play next, not the one just won, so loading it starts at narration
  // 1.
  EXPECT_EQ(slot.m_iStep, 1);
  EXPECT_EQ(GetGameData()->m_dwLastSlot, 0u);
}

TEST_F(GameFlowScreensTest, TheEndingRunsAfterTheLastSaveAndTheStaffRollFollows) {
  CGameFlow* pFlow = GetGameFlow();
  pFlow->StartCampaign(0, 0);
  pFlow->m_SaveBlock.m_iStep = 5;
  // Seven answers for nine visits: the save and the ending run as real screens, and the last two
  // answers go to movie 12 and the staff roll.
  Script({Ok(), Ok(), BattleEnded(true), Ok(), Ok(), Ok(), Ok()});
  EXPECT_EQ(AppStateCampaign(kAppStateCampaignLoaded), kAppStateTitle);
  EXPECT_EQ(Visits(), (std::vector<std::string>{"5 {5}", "6 {10}", "12 {-1 0 0}", "6 {11}", "11 {}", "9 {0}",
                                                "6 {12}", "8 {}", "18 {1}"}));
  EXPECT_EQ(pFlow->m_SaveBlock.m_iStep, kCampaignStepFinished);
}

}  // namespace
