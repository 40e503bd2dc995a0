// The attract loop's demo step in a whole run of the game on the sample data: the demo
// game is prepared by the real flow driver, the battle screen sets up, loads and runs
// the demo battle (or leaves when its stage is not in the data), the attract loop goes
// on to the title, which is still missing, and everything is shut down.
#include "battle/core/game_mode_state.h"
#include "tests/game/attract_demo_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "actor/combat/received_attack.h"
#include "actor/core/act_base.h"
#include "actor/view_actor_services_impl.h"
#include "app/app_states.h"
#include "app/game_flow.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "battle/core/battle_files.h"
#include "battle/services/battle_hud_services.h"
#include "effect/effect_hub.h"
#include "effect/shaders/game_effect_shaders.h"
#include "engine/scene/material_shader_table.h"
#include "game/battle/battle_frame.h"
#include "platform/message_box.h"
#include "platform/text_cp1251.h"
#include "screens/battle_menus.h"
#include "sound/sound_services_impl.h"
#include "stage/stage_lifecycle.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/battle/sample_actors.h"
#include "tools/sample/stage/sample_ground.h"
#include "tools/sample/stage/sample_sky.h"
#include "tools/sample/sample_data.h"
#include "ui/hud/battle_message_window.h"
#include "ui/resources/officer_names.h"
#include "ui/text/font_set.h"

namespace {

namespace fs = std::filesystem;

class AttractDemoRunTest : public game_test::SampleDataTest {
 protected:
  static game_test::SAttractDemoOptions Options() { return SampleOptions(); }
};

bool Logged(const game_test::SAttractDemoRun& run, const std::string& line) {
  return std::find(run.log.begin(), run.log.end(), line) != run.log.end();
}

using Steps = std::vector<std::string>;

// The shut-down left nothing: engine, devices, window, memory blocks.
void ExpectCompleteShutDown(const game_test::SAttractDemoRun& run) {
  EXPECT_TRUE(Logged(run, "shut-down: complete"));
  EXPECT_FALSE(run.bEngineLeft);
  EXPECT_FALSE(run.bGraphicsDeviceLeft);
  EXPECT_FALSE(run.bSoundDeviceLeft);
  EXPECT_EQ(run.dwGfxObjectsLeft, 0u) << "the loading pictures, the battle's and everything else were released";
  EXPECT_EQ(run.nSoundObjectsLeft, 0);
  EXPECT_FALSE(run.bWindowLeft);
  EXPECT_FALSE(run.bHeapRegionLeft);
}

// The battle's tear-down gave back every block of the game heap and of the engine
// allocators that its set-up, load and frames took.
void ExpectHeapsAtBaseline(const game_test::SAttractDemoRun& run) {
  ASSERT_TRUE(run.heapBeforeSetup.bValid);
  EXPECT_EQ(run.heapAfterTeardown, run.heapBeforeSetup)
      << "before the set-up: " << game_test::Describe(run.heapBeforeSetup)
      << "\nafter the tear-down: " << game_test::Describe(run.heapAfterTeardown);
  EXPECT_EQ(run.sGameHeapCheck, "");
}

// The stop reason of the title screen, which the attract loop reaches after the demo.
// The runs leave the title out (attract_demo_run.cpp), so each ends where its battle hands on.
constexpr const char* kTitleMissing = "routine kind 1 (CTitleRoutine): its screen is not built into this program";

// Demo row 5: scenario 13 on stage 6 with characters 0, 1 and 3, of which a new game
// has 0 and 1. The test's data leaves stage 6 out (SampleDataWithoutStage).
constexpr uint8_t kDemoRowOtherStage = 5;
constexpr int32_t kMissingStage = 6;

// The sample data without one stage's files (its copy of the sample stage and its
// minimap), written into dirData.
void WriteSampleDataWithoutStage(const fs::path& dirData, int32_t iStage) {
  char szDigits[3];
  std::snprintf(szDigits, sizeof(szDigits), "%02d", iStage);
  const std::string sDigits = szDigits;
  const std::string prefixes[] = {"area/area" + sDigits,         "algo/alg" + sDigits,
                                  "stage/obj/S" + sDigits,        "stage/ground/stage" + sDigits,
                                  "stage/cell/stage" + sDigits,   "stage/cell/S" + sDigits,
                                  "stage/action/S" + sDigits,     "action/location/WinCamera" + sDigits,
                                  "sound/sndstg/sndstg" + sDigits, "stage/briefing/S" + sDigits,
                                  "ui/minimap/mm" + sDigits};
  std::vector<tools::S_SAMPLE_ENTRY> entries;
  for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) {
    if (std::none_of(std::begin(prefixes), std::end(prefixes),
                     [&](const std::string& sPrefix) { return entry.name.starts_with(sPrefix); })) {
      entries.push_back(entry);
    }
  }
  tools::WriteSampleGameData(dirData, entries);
}
// Demo row 0: scenario 0 on stage 0, the sample battle.
constexpr uint8_t kDemoRowSampleBattle = 0;
// Battle frames pictured: after the opening camera has come down to the field. Once the
// fighting starts, the player's kills take the camera into their impact views and the
// effects of the blows stand between the camera and the officers (which of them a
// picture holds follows the effect workers' pace), so a later picture proves nothing
// about where the officers stand.
constexpr uint32_t kPictureFrames[] = {60};

TEST_F(AttractDemoRunTest, ADemoOnAStageMissingFromTheDataLeavesTheBattleForTheTitle) {
  const fs::path dirData = m_dir / "data_without_stage";
  WriteSampleDataWithoutStage(dirData, kMissingStage);
  for (int32_t iAttractStep : {1, 2}) {
    SCOPED_TRACE(iAttractStep);
    game_test::SAttractDemoOptions options = Options();
    options.dirData = dirData;
    // The player, told that the battle cannot be set up, goes on.
    options.atBattleSetup = [] { plat::QueueMessageBoxAnswer(plat::IDYES); };
    const game_test::SAttractDemoRun run =
        game_test::RunAttractDemoStep(m_dir, iAttractStep, kDemoRowOtherStage, options);
    ASSERT_TRUE(run.bStarted);

    EXPECT_EQ(run.iMode, kFlowModeFreeMode);
    EXPECT_EQ(run.iScenario, 13);
    EXPECT_EQ(run.iStage, kMissingStage);
    EXPECT_EQ(run.iDifficulty, 0);
    EXPECT_EQ(run.iPlayers, iAttractStep);
    EXPECT_TRUE(run.aiCharacterId[0] == 0 || run.aiCharacterId[0] == 1) << run.aiCharacterId[0];
    if (iAttractStep == 2) {
      EXPECT_EQ(run.aiCharacterId[0] + run.aiCharacterId[1], 1) << "the row's other unlocked character";
    } else {
      EXPECT_EQ(run.aiCharacterId[1], 41);
    }

    // The stage's files are not there: the player is told which, the battle leaves
    // with result 2 and the attract loop shows the title, the first screen still missing.
    EXPECT_EQ(run.battleSteps, (Steps{"set-up failed", "tear-down"}));
    EXPECT_TRUE(Logged(run, "message box: Не удалось подготовить битву: не загружается LINKDATA_RU.BIN, запись " +
                                std::to_string(kAreaFileId + kMissingStage) + ". Продолжить? «Нет» — выход из игры."));
    EXPECT_TRUE(Logged(run, "game data: the player chose to go on"));
    EXPECT_EQ(run.iBattleResult, 2);
    EXPECT_EQ(run.iFailedKind, kRoutineTitle);
    EXPECT_EQ(run.sStopReason, kTitleMissing);
    EXPECT_EQ(run.nExitCode, 2);
    EXPECT_TRUE(Logged(run, "state machine: start in state 0"));
    EXPECT_TRUE(Logged(run, "state machine: state 0 -> 1"));
    ExpectHeapsAtBaseline(run);
    ExpectCompleteShutDown(run);
  }
}

// The demo deck of a new game: the rows whose scenario such a game offers (0, 1, 6 and
// 10); a game that has opened every campaign adds the row of the one first battle of a
// campaign that a new game lacks (14). The sample data serves each, so whichever row
// the deck deals, its battle is set up and started; the rows that other tests do not
// run (6 on stage 3, 10 on stage 5, 14 on stage 6) are run here up to their start.
TEST_F(AttractDemoRunTest, EveryDemoRowAGameCanDealSetsUpItsBattleOnTheSampleData) {
  const auto DeckScenarios = [](const CGameData& data) {
    uint8_t abyRows[kDemoRowCount] = {};
    S_DEMO_DECK deck{abyRows, kDemoRowCount, 0, 0};
    CollectDemoCandidates(&deck, data);
    std::vector<uint32_t> scenarios;
    while (deck.m_dwCount > 0) {
      uint32_t dwScenario = 0;
      PickDemoBattle(&deck, data, &dwScenario, nullptr, nullptr);
      scenarios.push_back(dwScenario);
    }
    std::sort(scenarios.begin(), scenarios.end());
    return scenarios;
  };
  auto pData = std::make_unique<CGameData>();
  EXPECT_EQ(DeckScenarios(*pData), (std::vector<uint32_t>{0, 1, 6, 10}));
  for (int32_t c = 0; c < static_cast<int32_t>(kCampaignCount); ++c) {
    pData->m_aScenarioRecord[GetCampaignScenario(c, 0)].m_byAvailable = 1;
  }
  EXPECT_EQ(DeckScenarios(*pData), (std::vector<uint32_t>{0, 1, 6, 10, 14}));

  struct SRow {
    uint8_t byRow;
    int32_t iScenario;
    int32_t iStage;
  };
  for (const SRow& row : {SRow{3, 6, 3}, SRow{4, 10, 5}, SRow{6, 14, 6}}) {
    SCOPED_TRACE(row.iScenario);
    game_test::SAttractDemoOptions options = Options();
    options.dwQuitAfterBattleFrames = 1;
    options.bDrawBattle = false;
    const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, row.byRow, options);
    ASSERT_TRUE(run.bStarted);
    EXPECT_EQ(run.iScenario, row.iScenario);
    EXPECT_EQ(run.iStage, row.iStage);
    EXPECT_EQ(run.battleSteps, (Steps{"set-up", "start", "tear-down"}));
    EXPECT_EQ(run.iBattleResult, kRoutineResultQuit);
    EXPECT_EQ(run.nExitCode, 0);
    ExpectHeapsAtBaseline(run);
  }
}

// Headless with a 1,000-frame limit: the sample battle is set up, loaded and started
// within the limit (the loading screen presents 400-500 frames, more when the loader
// thread is starved on a busy machine) and runs the rest; the limit's close, answered
// Yes, quits the battle (result 3), the battle is torn down and the game ends with exit
// code 0. The battle's frames run without its drawing: the close is what is checked.
TEST_F(AttractDemoRunTest, AFrameLimitQuitsTheRunningSampleBattleAndTheGameEndsWith0) {
  constexpr uint32_t kFrameLimit = 1000;
  for (int32_t iAttractStep : {1, 2}) {
    SCOPED_TRACE(iAttractStep);
    game_test::SAttractDemoOptions options = Options();
    options.dwFrameLimit = kFrameLimit;
    options.bDrawBattle = false;
    const game_test::SAttractDemoRun run =
        game_test::RunAttractDemoStep(m_dir, iAttractStep, kDemoRowSampleBattle, options);
    ASSERT_TRUE(run.bStarted);
    EXPECT_EQ(run.iScenario, 0);
    EXPECT_EQ(run.iStage, 0);
    EXPECT_EQ(run.iPlayers, iAttractStep);

    EXPECT_EQ(run.battleSteps, (Steps{"set-up", "start", "tear-down"}));
    EXPECT_LT(run.dwPresentedAtStart, kFrameLimit);
    EXPECT_GT(run.dwBattleFrames, 0u);
    EXPECT_EQ(run.iBattleResult, kRoutineResultQuit);
    EXPECT_FALSE(run.bBattleWon);
    EXPECT_EQ(run.sStopReason, "");
    EXPECT_EQ(run.iFailedKind, -1);
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_TRUE(Logged(run, "state machine: state 0 -> 8")) << "the quit ends the machine";
    ExpectHeapsAtBaseline(run);
    ExpectCompleteShutDown(run);
  }
}

// The frame loop's sound step (the sound managers' UpdateFrame) runs once a frame
// through the demo battle: a call log between battle frames counts at most one step per
// frame, and the catch-up frames alone run none.
TEST_F(AttractDemoRunTest, TheSoundStepRunsOnceAFrameThroughTheDemoBattle) {
  class CCountingSoundStep final : public IRoutineSoundStep {
   public:
    void UpdateFrame() override {
      ++dwCalls;
      if (pInner) pInner->UpdateFrame();
    }
    bool IsMovieOpen() override { return pInner && pInner->IsMovieOpen(); }
    IRoutineSoundStep* pInner = nullptr;
    uint32_t dwCalls = 0;
  };
  CCountingSoundStep counter;
  std::vector<uint32_t> callsAtFrame;
  game_test::SAttractDemoOptions options = Options();
  options.dwQuitAfterBattleFrames = 240;
  options.bDrawBattle = false;
  options.atBattleStart = [&counter] {
    counter.pInner = GetRoutineSoundStep();
    SetRoutineSoundStep(&counter);
  };
  options.atBattleFrame = [&counter, &callsAtFrame](uint32_t) { callsAtFrame.push_back(counter.dwCalls); };
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  SetRoutineSoundStep(counter.pInner);
  ASSERT_TRUE(run.bStarted);
  ASSERT_GE(callsAtFrame.size(), 200u);
  for (size_t i = 1; i < callsAtFrame.size(); ++i) {
    EXPECT_LE(callsAtFrame[i] - callsAtFrame[i - 1], 1u) << "battle frame " << i;
  }
  EXPECT_GE(callsAtFrame.back() - callsAtFrame.front(), callsAtFrame.size() / 2) << "a step in most frames";
  EXPECT_EQ(counter.pInner, GetSoundManagersRoutineStep()) << "the sound managers' step is the one registered";
}

// The demo battle's load builds every item of the sample's effect shader pack as its own
// shader (none falls back to item 1's), and each battle frame's hub update writes the
// shimmer constants into item 4's shader.
TEST_F(AttractDemoRunTest, TheDemoBattleTakesAllThirteenEffectShadersAndFeedsTheShimmer) {
  std::vector<uint32_t> adwSlots;
  std::vector<bool> abShimmerMatches;
  game_test::SAttractDemoOptions options = Options();
  options.dwQuitAfterBattleFrames = 3;
  options.bDrawBattle = false;
  options.atBattleStart = [&adwSlots] {
    const CEffectHub* pHub = GetEffectHub();
    if (pHub == nullptr) return;
    for (uint32_t k = 0; k < Effect::kEffectShaderCount; ++k) adwSlots.push_back(pHub->GetShaderSlot(k));
  };
  options.atBattleFrame = [&abShimmerMatches](uint32_t) {
    CEffectHub* pHub = GetEffectHub();
    const zeb2::CMaterialShaderTable* pTable = GetStageRender().pTable;
    if (pHub == nullptr || pTable == nullptr) return;
    auto* pShimmer = dynamic_cast<Effect::CPTShimmerEffectShader*>(pTable->GetShader(pHub->GetShaderSlot(4)));
    abShimmerMatches.push_back(pShimmer != nullptr &&
                               std::equal(pShimmer->GetFields(), pShimmer->GetFields() + kShimmerConstantCount,
                                          pHub->GetShimmerConstants()));
  };
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  ASSERT_EQ(adwSlots.size(), Effect::kEffectShaderCount);
  for (uint32_t k = 0; k < adwSlots.size(); ++k) EXPECT_LT(adwSlots[k], 64u) << k;
  std::vector<uint32_t> adwSorted = adwSlots;
  std::sort(adwSorted.begin(), adwSorted.end());
  EXPECT_EQ(std::adjacent_find(adwSorted.begin(), adwSorted.end()), adwSorted.end()) << "an item fell back to item 1";
  ASSERT_FALSE(abShimmerMatches.empty());
  EXPECT_EQ(std::count(abShimmerMatches.begin(), abShimmerMatches.end(), false), 0);
}

// The demo battle ends after its minute (result 0), the attract loop goes on to the
// missing title, and the game shuts down completely. Once the battle is under way its
// frames take and give back as much as they hold: 600 frames, drawn, leave the heaps as
// they found them. After them the battle clock is set forward to shortly before the
// minute (the frames between would only repeat the ones run), and the frames after the
// steady window run without drawing.
TEST_F(AttractDemoRunTest, TheSampleDemoBattleEndsAfterItsMinuteThenTheLoopGoesOnToTheTitle) {
  constexpr uint32_t kSteadyFrom = 300;
  constexpr uint32_t kSteadyFrames = 600;
  constexpr uint32_t kForwardAt = kSteadyFrom + kSteadyFrames + 1;
  constexpr uint32_t kForwardTo = kDemoBattleFrames - 120;
  game_test::SAttractDemoOptions options = Options();
  options.dwSteadyFrom = kSteadyFrom;
  options.dwSteadyFrames = kSteadyFrames;
  options.bDrawOnlyWatchedFrames = true;
  options.dwClockForwardAt = kForwardAt;
  options.dwClockForwardTo = kForwardTo;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(run.iScenario, 0);
  EXPECT_EQ(run.iStage, 0);

  EXPECT_EQ(run.battleSteps, (Steps{"set-up", "start", "tear-down"}));
  EXPECT_EQ(run.iBattleResult, 0);
  EXPECT_EQ(run.nDemoState, 0) << "ended by time, not by a key";
  // The battle's sound manager lives from the load to the tear-down.
  const auto created = std::find(run.log.begin(), run.log.end(), "battle sound manager: created");
  const auto destroyed = std::find(run.log.begin(), run.log.end(), "battle sound manager: destroyed");
  EXPECT_NE(created, run.log.end());
  EXPECT_NE(destroyed, run.log.end());
  EXPECT_LT(created, destroyed);
  EXPECT_FALSE(run.bBattleWon);
  // The clock ran with the battle up to the forward, and the battle went on past it.
  EXPECT_GT(run.dwBattleClockForwarded, 0u);
  EXPECT_LE(run.dwBattleClockForwarded, kForwardAt);
  // The end begins at the minute's last frame, not before; the fade to black takes a
  // few more.
  EXPECT_GE(run.dwBattleClock, kDemoBattleFrames);
  EXPECT_LT(run.dwBattleClock, kDemoBattleFrames + 60);
  EXPECT_GE(run.dwBattleFrames, kForwardAt + (kDemoBattleFrames - kForwardTo));
  EXPECT_LT(run.dwBattleFrames, kForwardAt + (kDemoBattleFrames - kForwardTo) + 60);

  EXPECT_EQ(run.iFailedKind, kRoutineTitle);
  EXPECT_EQ(run.sStopReason, kTitleMissing);
  EXPECT_TRUE(Logged(run, "state machine: state 0 -> 1"));

  ASSERT_TRUE(run.heapSteadyFrom.bValid);
  ASSERT_TRUE(run.heapSteadyTo.bValid);
  EXPECT_EQ(run.heapSteadyTo, run.heapSteadyFrom) << "battle frame 300: " << game_test::Describe(run.heapSteadyFrom)
                                                  << "\nbattle frame 900: " << game_test::Describe(run.heapSteadyTo);
  ExpectHeapsAtBaseline(run);
  ExpectCompleteShutDown(run);
}

// Whether a pixel lies within nTolerance of one of the colours in every channel.
bool IsNear(uint32_t argb, const std::vector<uint32_t>& colours, int nTolerance) {
  const plat_test::SRgba p = plat_test::Unpack(argb);
  for (uint32_t c : colours) {
    const plat_test::SRgba q = plat_test::Unpack(c);
    if (std::abs(p.r - q.r) <= nTolerance && std::abs(p.g - q.g) <= nTolerance && std::abs(p.b - q.b) <= nTolerance) {
      return true;
    }
  }
  return false;
}

// A picture read back, with the colour tests the battle's pictures need.
struct SPicture {
  uint32_t w = 0;
  uint32_t h = 0;
  std::vector<uint32_t> argb;

  // The share of the pixels of rows [y0, y1), columns [x0, x1), near one of the colours.
  double ShareNear(uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1, const std::vector<uint32_t>& colours,
                   int nTolerance) const {
    uint32_t dwNear = 0;
    uint32_t dwAll = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        ++dwAll;
        dwNear += IsNear(argb[size_t{y} * w + x], colours, nTolerance) ? 1 : 0;
      }
    }
    return dwAll != 0 ? static_cast<double>(dwNear) / dwAll : 0.0;
  }

  // The pixels near the colours, grouped into blobs of touching pixels: the size of
  // each blob and the mean position of all of them.
  struct SBlobs {
    std::vector<uint32_t> sizes;
    uint32_t dwPixels = 0;
    double fMeanX = 0.0;
    double fMeanY = 0.0;
    size_t CountAtLeast(uint32_t dwSize) const {
      return static_cast<size_t>(std::count_if(sizes.begin(), sizes.end(), [&](uint32_t n) { return n >= dwSize; }));
    }
  };
  SBlobs Blobs(const std::vector<uint32_t>& colours, int nTolerance) const {
    SBlobs blobs;
    std::vector<uint8_t> mask(argb.size());
    for (size_t i = 0; i < argb.size(); ++i) mask[i] = IsNear(argb[i], colours, nTolerance) ? 1 : 0;
    std::vector<size_t> stack;
    for (size_t i = 0; i < mask.size(); ++i) {
      if (mask[i] != 1) continue;
      uint32_t dwSize = 0;
      mask[i] = 2;
      stack.push_back(i);
      while (!stack.empty()) {
        const size_t k = stack.back();
        stack.pop_back();
        ++dwSize;
        const uint32_t x = static_cast<uint32_t>(k % w), y = static_cast<uint32_t>(k / w);
        blobs.fMeanX += x;
        blobs.fMeanY += y;
        auto visit = [&](size_t n) {
          if (mask[n] == 1) {
            mask[n] = 2;
            stack.push_back(n);
          }
        };
        if (x > 0) visit(k - 1);
        if (x + 1 < w) visit(k + 1);
        if (y > 0) visit(k - w);
        if (y + 1 < h) visit(k + w);
      }
      blobs.sizes.push_back(dwSize);
      blobs.dwPixels += dwSize;
    }
    if (blobs.dwPixels != 0) {
      blobs.fMeanX /= blobs.dwPixels;
      blobs.fMeanY /= blobs.dwPixels;
    }
    return blobs;
  }
};

// How far an actor's pixel may lie from its model's colours: the stage's fog mixes a
// little of its colour in. The sample colours of actors, ground, sky and skin lie more
// than twice as far apart.
constexpr int kActorTolerance = 10;

// Every shade of the main colour of a unit model's texture variants.
std::vector<uint32_t> MainShades(uint32_t dwModel, const std::vector<uint32_t>& variants) {
  std::vector<uint32_t> shades;
  for (uint32_t v : variants) {
    for (uint32_t c : tools::ActorFigureShades(tools::SampleUnitColours(dwModel, v).dwMain)) shades.push_back(c);
  }
  return shades;
}

// Drawn with OpenGL offscreen, the sample demo battle's frames show the stage and the
// battle on it. At the opening (frame 60) the cloud backdrop's sky colours lie across
// the top rows (the far view distance draws it) and the ground's layer colours across
// the bottom rows; the officer the camera follows, the player's character, stands near
// the middle in its own colours, and soldiers of the troops stand in view. Only the pictured frames are
// drawn, with OpenGL; the frames between run their updates alone.
TEST_F(AttractDemoRunTest, OffscreenBattleFramesShowThePlayersOfficerInTheMiddleAndSoldiersAround) {
  TV_REQUIRE_OFFSCREEN_GL();
  game_test::SAttractDemoOptions options = Options();
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures";
  options.iViewDistance = 0;
  options.adwPictureFrames = {std::begin(kPictureFrames), std::end(kPictureFrames)};
  // A frame's picture is written by the present after the next battle frame; the quit
  // comes after the one after that.
  options.dwQuitAfterBattleFrames = kPictureFrames[std::size(kPictureFrames) - 1] + 2;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(run.battleSteps, (Steps{"set-up", "start", "tear-down"}));
  ASSERT_EQ(run.pictures.size(), std::size(kPictureFrames));
  EXPECT_EQ(run.dwScreenshotsWritten, std::size(kPictureFrames));

  ASSERT_GE(run.aiCharacterId[0], 0);
  const auto dwPlayerModel = static_cast<uint32_t>(run.aiCharacterId[0]);
  const std::vector<uint32_t> player = MainShades(dwPlayerModel, {0, 1});
  const std::vector<uint32_t> soldiers =
      MainShades(tools::kSampleSoldierModel,
                 {std::begin(tools::kSampleSoldierVariants), std::end(tools::kSampleSoldierVariants)});
  for (size_t i = 0; i < run.pictures.size(); ++i) {
    const fs::path& path = run.pictures[i];
    SCOPED_TRACE(path.filename().string());
    SPicture picture;
    ASSERT_TRUE(plat_test::ReadPngFile(path.string(), &picture.w, &picture.h, &picture.argb)) << path;
    ASSERT_GE(picture.w, 64u);
    ASSERT_GE(picture.h, 64u);
    const uint32_t w = picture.w;
    const uint32_t h = picture.h;
    std::vector<uint32_t> distinct(picture.argb);
    for (uint32_t& p : distinct) p &= 0xFFFFFFu;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_GE(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 100) << "a flat picture";

    if (i == 0) {
      // The top twentieth: the sky (point-sampled cloud texels), under the haze of
      // stage 0's sand storm, whose smoke shifts it by up to 40 a channel. The bottom
      // fifth of the left quarter, clear of the troop in the middle: the near ground,
      // whose colour map and layers share the layer colours.
      EXPECT_GE(picture.ShareNear(0, h / 20, 0, w, tools::SampleCloudColours(), 40), 0.95);
      EXPECT_GE(picture.ShareNear(h * 4 / 5, h, 0, w / 4, tools::SampleGroundColours(), 6), 0.9);
      EXPECT_LT(picture.ShareNear(h * 4 / 5, h, 0, w / 4, tools::SampleCloudColours(), 6), 0.05) << "sky below";
    }

    // The player's officer: a figure's worth of its colours, centred in the middle
    // third across and between the top tenth and the bottom.
    const SPicture::SBlobs officer = picture.Blobs(player, kActorTolerance);
    EXPECT_GE(officer.dwPixels, w * h / 400) << "the player's officer in its colours";
    EXPECT_GT(officer.fMeanX, w / 3.0);
    EXPECT_LT(officer.fMeanX, w * 2 / 3.0);
    EXPECT_GT(officer.fMeanY, h / 10.0);
    // Soldiers in their colours: at least three figures apart.
    EXPECT_GE(picture.Blobs(soldiers, kActorTolerance).CountAtLeast(12), 3u) << "soldiers in view";
  }
}

// The sample battle played by two players, the second on character 0, the first that a
// new game offers and the one a second player's character select starts on: drawn with
// OpenGL at one battle frame, each view (player 1's above, player 2's below) shows its
// own player's officer in that character's colours near the middle of the view.
TEST_F(AttractDemoRunTest, OffscreenTwoPlayerBattleShowsEachPlayersOfficerInItsOwnView) {
  TV_REQUIRE_OFFSCREEN_GL();
  constexpr int32_t aiCharacter[2] = {tools::kSampleDemoCharacters[0], 0};
  game_test::SAttractDemoOptions options = Options();
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures";
  options.adwPictureFrames = {std::begin(kPictureFrames), std::end(kPictureFrames)};
  options.dwQuitAfterBattleFrames = kPictureFrames[std::size(kPictureFrames) - 1] + 2;
  options.play = [&] { game_test::PlaySampleBattleAtOnce(2, aiCharacter[0], aiCharacter[1]); };
  const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(run.iPlayers, 2);
  ASSERT_EQ(run.pictures.size(), std::size(kPictureFrames));
  SPicture picture;
  ASSERT_TRUE(plat_test::ReadPngFile(run.pictures[0].string(), &picture.w, &picture.h, &picture.argb));
  ASSERT_GE(picture.h, 64u);
  const uint32_t w = picture.w;
  const uint32_t hView = picture.h / 2;
  for (uint32_t p = 0; p < 2; ++p) {
    SCOPED_TRACE("player " + std::to_string(p + 1) + ", character " + std::to_string(aiCharacter[p]));
    SPicture view;
    view.w = w;
    view.h = hView;
    const auto first = picture.argb.begin() + static_cast<std::ptrdiff_t>(size_t{p} * hView * w);
    view.argb.assign(first, first + static_cast<std::ptrdiff_t>(size_t{hView} * w));
    const SPicture::SBlobs officer =
        view.Blobs(MainShades(static_cast<uint32_t>(aiCharacter[p]), {0, 1}), kActorTolerance);
    EXPECT_GE(officer.dwPixels, w * hView / 400) << "the player's officer in its colours";
    EXPECT_GT(officer.fMeanX, w / 3.0);
    EXPECT_LT(officer.fMeanX, w * 2 / 3.0);
  }
}

// Where the HUD draws on the 800 x 450 picture: rows [y0, y1), columns [x0, x1).
struct SHudRegion {
  uint32_t y0, y1, x0, x1;
};
// The full life bar of each player's gauge, one player and two (its views one above the
// other).
constexpr SHudRegion kLifeBars[2][2] = {{{396, 403, 176, 282}, {0, 0, 0, 0}},
                                        {{198, 202, 98, 178}, {400, 404, 98, 178}}};
// The digits of each player's hit counter.
constexpr SHudRegion kCounterDigits[2][2] = {{{222, 258, 92, 193}, {0, 0, 0, 0}},
                                             {{127, 154, 88, 163}, {330, 355, 88, 163}}};
// The message window's text line.
constexpr SHudRegion kMessageText[2] = {{323, 332, 362, 437}, {229, 238, 362, 437}};
// The inside of each player's minimap.
constexpr SHudRegion kMinimaps[2][2] = {{{70, 190, 600, 720}, {0, 0, 0, 0}},
                                        {{66, 146, 645, 725}, {268, 348, 645, 725}}};
constexpr uint32_t kLifeBarGreen = 0xFF23E48Au;
constexpr uint32_t kGlyphInk = 0xFF181818u;
// The counter's digit cells: the sample paints every other cell of a grid lighter.
constexpr uint32_t kCounterDigit = 0xFFADFBB5u, kCounterDigitLight = 0xFFCEFFCEu;

// The sample battle played (not the demo), one player and two, pictured with OpenGL at
// one battle frame with a message shown and a run of hits held a little before it: each
// player's gauge, the hit counter, the minimap and the message are drawn. Each picture
// is kept as hud_player_<n>p.png and hud_minimap_<n>p.png in the test's folder, and
// copied into the folder that TV_KEEP_PICTURES names, if set.
TEST_F(AttractDemoRunTest, OffscreenPlayedBattleShowsThePlayersHud) {
  TV_REQUIRE_OFFSCREEN_GL();
  constexpr uint32_t kPictureFrame = 600;
  constexpr uint32_t kMessageFrame = kPictureFrame - 90;
  constexpr int16_t kHits = 105;
  for (int32_t iPlayers : {1, 2}) {
    SCOPED_TRACE(iPlayers);
    game_test::SAttractDemoOptions options = Options();
    options.bDrawOnlyWatchedFrames = true;
    options.dirScreenshots = m_dir / ("pictures_" + std::to_string(iPlayers));
    options.adwPictureFrames = {kPictureFrame};
    options.dwQuitAfterBattleFrames = kPictureFrame + 2;
    options.atBattleFrame = [&](uint32_t dwFrame) {
      if (dwFrame == kMessageFrame) {
        if (IBattleHudServices* pHud = GetBattleHudServices()) pHud->ShowBattleMessage("HUD message");
      }
      // A run of hits held from the message on, as a hit each frame keeps it (its timer
      // back at 0): the counter rolls up to it.
      if (dwFrame < kMessageFrame) return;
      for (int32_t p = 0; p < iPlayers; ++p) {
        if (CActData* pActor = FindLivePlayerActor(static_cast<uint32_t>(p))) {
          pActor->m_Charge.m_nComboCount = kHits;
          ActComboTimerA(pActor) = 0.0f;
        }
      }
    };
    // A played battle, not the demo.
    options.play = [iPlayers] { game_test::PlaySampleBattleAtOnce(iPlayers); };
    const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
    ASSERT_TRUE(run.bStarted);
    EXPECT_EQ(run.iPlayers, iPlayers);
    ASSERT_EQ(run.pictures.size(), 1u);
    const fs::path kept = m_dir / ("hud_player_" + std::to_string(iPlayers) + "p.png");
    fs::copy_file(run.pictures[0], kept, fs::copy_options::overwrite_existing);
    const fs::path keptMap = m_dir / ("hud_minimap_" + std::to_string(iPlayers) + "p.png");
    fs::copy_file(run.pictures[0], keptMap, fs::copy_options::overwrite_existing);
    if (const char* pszKeep = std::getenv("TV_KEEP_PICTURES")) {
      fs::copy_file(kept, fs::path(pszKeep) / kept.filename(), fs::copy_options::overwrite_existing);
      fs::copy_file(keptMap, fs::path(pszKeep) / keptMap.filename(), fs::copy_options::overwrite_existing);
    }
    SPicture picture;
    ASSERT_TRUE(plat_test::ReadPngFile(kept.string(), &picture.w, &picture.h, &picture.argb)) << kept;
    ASSERT_EQ(picture.w, 800u);
    ASSERT_EQ(picture.h, 450u);
    // Each player's gauge, low at the left of its view: the full life bar's green
    // across its run.
    for (const SHudRegion& bar : kLifeBars[iPlayers - 1]) {
      if (bar.y1 == 0) continue;
      EXPECT_GE(picture.ShareNear(bar.y0, bar.y1, bar.x0, bar.x1, {kLifeBarGreen}, 8), 0.9)
          << "life bar at row " << bar.y0;
    }
    // Each player's hit counter: its digits (1, 0, 5) above the gauge.
    for (const SHudRegion& digits : kCounterDigits[iPlayers - 1]) {
      if (digits.y1 == 0) continue;
      EXPECT_GE(picture.ShareNear(digits.y0, digits.y1, digits.x0, digits.x1, {kCounterDigit, kCounterDigitLight}, 8),
                0.7)
          << "hit counter at row " << digits.y0;
    }
    // The message's glyphs in the middle: the dark strokes of the sample font's letters,
    // with the scene showing between them.
    const SHudRegion& text = kMessageText[iPlayers - 1];
    const double fInk = picture.ShareNear(text.y0, text.y1, text.x0, text.x1, {kGlyphInk}, 8);
    EXPECT_GE(fInk, 0.04) << "message text";
    EXPECT_LE(fInk, 0.5) << "message text as filled cells";
    // Each player's minimap at the top right: the stage's green map over the scene,
    // with the units' reddish dots on it.
    for (const SHudRegion& map : kMinimaps[iPlayers - 1]) {
      if (map.y1 == 0) continue;
      uint32_t dwGreen = 0, dwRed = 0, dwAll = 0;
      for (uint32_t y = map.y0; y < map.y1; ++y) {
        for (uint32_t x = map.x0; x < map.x1; ++x, ++dwAll) {
          const uint32_t c = picture.argb[size_t{y} * picture.w + x];
          const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF),
                    b = static_cast<int>(c & 0xFF);
          dwGreen += g > r + 20 && g > b + 20 ? 1 : 0;
          dwRed += r > g + 40 && r > b + 40 ? 1 : 0;
        }
      }
      EXPECT_GE(static_cast<double>(dwGreen) / dwAll, 0.6) << "minimap at row " << map.y0;
      EXPECT_GE(dwRed, 8u) << "unit dots on the minimap at row " << map.y0;
    }
  }
}

// The sample battle played by two players, pictured with OpenGL while a voiced line
// shows: two players see the speaker's name and the line on one row (the name from
// layout x 192, the line from 360), so the name, the longest officer name of the data,
// must end before the line starts. The name's glyphs are in its colour, the line's in
// the dark text colour. Kept as voiced_line_2p.png in the test's folder and in the
// folder that TV_KEEP_PICTURES names, if set.
TEST_F(AttractDemoRunTest, OffscreenTwoPlayerVoicedLineShowsTheSpeakersNameBeforeTheLine) {
  TV_REQUIRE_OFFSCREEN_GL();
  constexpr uint32_t kPictureFrame = 600;
  constexpr uint32_t kLineFrame = kPictureFrame - 30;
  constexpr int32_t kNameColourSelector = 0;  // text colour 1
  using namespace plat::literals;
  static constexpr auto kLine = "За мной, вперёд!"_cp1251;
  uint32_t dwSpeaker = 0;
  float fLongest = 0.0f;
  for (uint32_t n = 0; n < kOfficerNameCount; ++n) {
    float fWidth = 0.0f;
    MeasureText(GetOfficerNameText(n), S_TEXT_LAYOUT{}, 16.8f, 32.0f, 0.0f, 1280.0f, &fWidth, nullptr);
    if (fWidth > fLongest) fLongest = fWidth, dwSpeaker = n;
  }
  ASSERT_GT(fLongest, 360.0f - 192.0f) << "the longest name is longer than its space";
  bool bShown = false;
  game_test::SAttractDemoOptions options = Options();
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures_voiced";
  options.adwPictureFrames = {kPictureFrame};
  options.dwQuitAfterBattleFrames = kPictureFrame + 2;
  options.atBattleFrame = [&](uint32_t dwFrame) {
    if (dwFrame == kLineFrame) {
      if (IBattleHudServices* pHud = GetBattleHudServices()) {
        pHud->ShowVoicedLine(kLine.c_str(), 3, kNameColourSelector, dwSpeaker);
      }
    }
    if (dwFrame == kPictureFrame) {
      const CBattleMessageWindow* pWindow = GetBattleMessageWindow();
      bShown = pWindow != nullptr && pWindow->m_nState == CBattleMessageWindow::kOpen &&
               pWindow->m_nSpeaker == static_cast<int32_t>(dwSpeaker);
    }
  };
  options.play = [] { game_test::PlaySampleBattleAtOnce(2); };
  const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(run.iPlayers, 2);
  ASSERT_TRUE(bShown) << "the voiced line is open in the pictured frame";
  ASSERT_EQ(run.pictures.size(), 1u);
  const fs::path kept = m_dir / "voiced_line_2p.png";
  fs::copy_file(run.pictures[0], kept, fs::copy_options::overwrite_existing);
  if (const char* pszKeep = std::getenv("TV_KEEP_PICTURES")) {
    fs::copy_file(kept, fs::path(pszKeep) / kept.filename(), fs::copy_options::overwrite_existing);
  }
  SPicture picture;
  ASSERT_TRUE(plat_test::ReadPngFile(kept.string(), &picture.w, &picture.h, &picture.argb)) << kept;
  ASSERT_EQ(picture.w, 800u);
  ASSERT_EQ(picture.h, 450u);
  // The row of the name and the line: layout y 358 to 390, 0.625 pixels a unit.
  const auto P = [](float f) { return static_cast<uint32_t>(f * 0.625f); };
  // Text colours are words of red in the low byte, blue in the third.
  const auto Argb = [](uint32_t dw) { return (dw & 0xFF00FF00u) | (dw & 0xFFu) << 16 | (dw >> 16 & 0xFFu); };
  const std::vector<uint32_t> aNameInk = {Argb(GetTextColour(kNameColourSelector + 1))};
  const std::vector<uint32_t> aLineInk = {Argb(GetTextColour(0))};
  uint32_t dwNameLeft = picture.w, dwNameRight = 0, dwLineLeft = picture.w, dwNamePixels = 0, dwLinePixels = 0;
  for (uint32_t y = P(358.0f); y < P(390.0f); ++y) {
    for (uint32_t x = P(160.0f); x < P(720.0f); ++x) {
      const uint32_t c = picture.argb[size_t{y} * picture.w + x];
      if (IsNear(c, aNameInk, 24)) {
        ++dwNamePixels;
        dwNameLeft = std::min(dwNameLeft, x);
        dwNameRight = std::max(dwNameRight, x);
      } else if (IsNear(c, aLineInk, 16)) {
        ++dwLinePixels;
        dwLineLeft = std::min(dwLineLeft, x);
      }
    }
  }
  EXPECT_GE(dwNamePixels, 40u) << "the speaker's name";
  EXPECT_GE(dwLinePixels, 40u) << "the line";
  EXPECT_GE(dwNameLeft, P(192.0f)) << "the name starts at its place";
  EXPECT_LT(dwNameRight, P(360.0f)) << "the name's ink runs into the line's space";
  EXPECT_LT(dwNameRight, dwLineLeft) << "the name's ink ends before the line's starts";
  EXPECT_GE(dwLineLeft, P(360.0f)) << "the line starts at its place";
}

}  // namespace

namespace {

// Free mode's second scenario, won on the clock: its closing view brings the camera low
// over the ground, where every fragment of the ground seen edge-on is filtered; with the
// banner over it a little later.
constexpr uint32_t kWonScenario = 1;
constexpr uint32_t kClosingViewFrame = 1080;
constexpr uint32_t kBannerFrame = 1160;

// Drawn with OpenGL offscreen, the won battle's closing frames take seconds, as any
// other battle frame: the software rasterizer once spent over a minute on the ground of
// the closing view alone.
TEST_F(AttractDemoRunTest, OffscreenWonBattleClosingFramesAreDrawnInSeconds) {
  TV_REQUIRE_OFFSCREEN_GL();
  game_test::SAttractDemoOptions options = Options();
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures_won";
  options.adwPictureFrames = {kClosingViewFrame, kBannerFrame};
  options.dwQuitAfterBattleFrames = kBannerFrame + 2;
  uint32_t dwDecided = 0;
  int32_t nOutcome = kOutcomeUndecided;
  options.atBattleFrame = [&](uint32_t dwFrame) {
    const CGameModeState& mode = GetGameModeState();
    if (dwDecided == 0 && mode.TestFlags(kGameModeFlagBattleOver)) {
      dwDecided = dwFrame;
      nOutcome = mode.m_nOutcome;
    }
  };
  options.play = [] {
    RegisterBattleLoadingScreen(nullptr);
    RegisterBattlePauseMenu(nullptr);
    S_BATTLE_ARGS args;
    if (IGameFlowDriver* pDriver = GetGameFlowDriver()) {
      pDriver->PrepareDemoBattle(kWonScenario, static_cast<uint32_t>(tools::kSampleDemoCharacters[0]),
                                 static_cast<uint32_t>(tools::kSampleDemoCharacters[1]), 1);
    }
    RunRoutineOfKind(kRoutineBattle, &args);
  };
  const auto start = std::chrono::steady_clock::now();
  const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(run.bStarted);
  // The battle was decided (won) before the pictured frames: they show its closing.
  ASSERT_GT(dwDecided, 0u);
  EXPECT_LT(dwDecided, kClosingViewFrame);
  EXPECT_EQ(nOutcome, 2) << "not won";
  ASSERT_EQ(run.pictures.size(), 2u);
  EXPECT_LT(seconds.count(), 40) << "the closing frames took " << seconds.count() << " s";
  for (const fs::path& path : run.pictures) {
    SPicture picture;
    ASSERT_TRUE(plat_test::ReadPngFile(path.string(), &picture.w, &picture.h, &picture.argb)) << path;
    std::vector<uint32_t> distinct(picture.argb);
    std::sort(distinct.begin(), distinct.end());
    EXPECT_GE(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 100) << path << " is flat";
  }
}

}  // namespace
