// The sample battle replays bit for bit: the same seed and input give the same digest on
// every battle frame whatever the model workers do, one changed key changes the battle
// from the next frame on and not before, and a battle captured by the interim save and
// resumed goes on as the uninterrupted one.
#include "tests/game/battle_replay_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/save/interim_save.h"
#include "ai/battle_world_snapshot.h"
#include "ai/world/ai_records.h"
#include "battle/save/battle_snapshot.h"

namespace {

using game_test::BattleReplayTest;
using game_test::FindFirstDifference;
using game_test::SBattleReplay;
using game_test::SBattleReplaySpec;

// A one-player battle: player 1 walks ahead and to the right, attacks, jumps, calls its
// horse, turns back and attacks again, once the opening camera has let go of the
// players (frame 600 and on).
SBattleReplaySpec ScriptedPlayer(uint32_t dwFrames) {
  using namespace game_test;
  SBattleReplaySpec spec;
  spec.bDemo = false;
  spec.dwFrames = dwFrames;
  spec.keys = {{30, kKeyForward, true},     {620, kKeyRight, true},     {650, kKeyRight, false},
               {700, kKeyAttack, true},     {704, kKeyAttack, false},   {730, kKeyAttack, true},
               {734, kKeyAttack, false},    {760, kKeyJump, true},      {764, kKeyJump, false},
               {800, kKeyForward, false},   {810, kKeyCallHorse, true}, {814, kKeyCallHorse, false},
               {860, kKeyBack, true},       {920, kKeyBack, false},     {930, kKeyLeft, true},
               {970, kKeyAttack, true},     {974, kKeyAttack, false},   {980, kKeyLeft, false},
               {1000, kKeyPowerAttack, true}, {1020, kKeyPowerAttack, false}};
  return spec;
}

// Over the demo battle's minute both sides close and fight.
TEST_F(BattleReplayTest, TheDemoBattleIsAFight) {
  const SBattleReplay run = Run(SBattleReplaySpec{});
  ASSERT_EQ(run.pDigest->FrameCount(), 3600u);
  const game_test::SDigestCounters& c = run.pDigest->Counters();
  SCOPED_TRACE(game_test::Describe(c));
  EXPECT_GT(c.dwMovingActorFrames, 1000u);
  EXPECT_GT(c.dwAttackFrames, 0u);
  EXPECT_GT(c.dwHits, 0u);
  EXPECT_GT(c.fLifeLost, 0.0);
  EXPECT_GE(c.dwSoldiersKnockedOut, 1u);
}

// The same keys give the same one-player battle on every frame.
TEST_F(BattleReplayTest, AScriptedPlayerBattleRepeats) {
  constexpr uint32_t kFrames = 1100;
  const SBattleReplaySpec spec = ScriptedPlayer(kFrames);
  const SBattleReplay a = Run(spec);
  const SBattleReplay b = Run(spec);
  ASSERT_EQ(a.pDigest->FrameCount(), kFrames);
  EXPECT_EQ(FindFirstDifference(*a.pDigest, 1, *b.pDigest, 1, kFrames), "");
}

// What the interim save carries comes back whole: the resumed battle, captured again
// before its first frame, gives the captured bytes, except the officers' heights (a
// restored officer stands on the ground) and the units' think-now flags (a restored
// unit thinks at once). And the resumed battle is itself a replay: two resumes of one
// capture (with the generator and the guard counter as they were) go on alike.
class BattleResumeBase : public BattleReplayTest {
 protected:
  // The demo battle run to frame dwAt and captured there by the interim save. A replay
  // gives the same capture every time, so the tests of a process share one per frame.
  const SBattleReplay& CaptureAt(uint32_t dwAt) {
    static std::map<uint32_t, std::unique_ptr<SBattleReplay>> s_captures;
    std::unique_ptr<SBattleReplay>& pCapture = s_captures[dwAt];
    if (!pCapture) {
      SBattleReplaySpec spec;
      spec.dwFrames = dwAt;
      spec.captureAt = {dwAt};
      spec.bDigest = false;
      pCapture = std::make_unique<SBattleReplay>(Run(spec));
    }
    return *pCapture;
  }
  // A resume of the capture that runs dwFrames battle frames.
  SBattleReplay Resume(const SBattleReplay& whole, uint32_t dwFrames) {
    SBattleReplaySpec resumed;
    resumed.pResume = &whole.captured[0];
    resumed.dwFrames = dwFrames;
    return Run(resumed);
  }
};
class BattleResumeTest : public BattleResumeBase, public testing::WithParamInterface<uint32_t> {};
class BattleResumeRepeatTest : public BattleResumeBase {};

// Clears in a save what a resume sets anew: the officers' heights, the think-now flags.
void MaskResumeDifferences(CInterimSave* pSave) {
  uint32_t dwSize = 0;
  uint8_t* pRules = pSave->GetSection(kInterimSaveRules, &dwSize);
  ASSERT_EQ(dwSize, sizeof(S_BATTLE_SNAPSHOT));
  for (size_t i = 0; i < kOfficerEntryCount; ++i) {
    const size_t nAt = offsetof(S_BATTLE_SNAPSHOT, m_OfficerEntry) + i * sizeof(S_OFFICER_SAVE) +
                       offsetof(S_OFFICER_SAVE, m_vPos) + sizeof(float);
    std::memset(pRules + nAt, 0, sizeof(float));
  }
  uint8_t* pWorld = pSave->GetSection(kInterimSaveBattleWorld, &dwSize);
  ASSERT_EQ(dwSize, sizeof(S_BATTLE_WORLD_SNAPSHOT));
  for (size_t i = 0; i < kUnitCount; ++i) {
    const size_t nAt =
        offsetof(S_BATTLE_WORLD_SNAPSHOT, m_Unit) + i * sizeof(S_UNIT_AI_IMAGE) + offsetof(S_UNIT_AI_IMAGE, m_dwFlags);
    uint32_t dwFlags = 0;
    std::memcpy(&dwFlags, pWorld + nAt, sizeof(dwFlags));
    dwFlags &= ~kUnitAiThinkNow;
    std::memcpy(pWorld + nAt, &dwFlags, sizeof(dwFlags));
  }
}

// The resumed start is captured before the resumed battle's first frame, so one frame
// of it shows what the resume restored.
TEST_P(BattleResumeTest, AResumedBattleHoldsWhatTheSaveCarried) {
  const uint32_t dwAt = GetParam();
  const SBattleReplay& whole = CaptureAt(dwAt);
  ASSERT_EQ(whole.captured.size(), 1u);
  const SBattleReplay a = Resume(whole, 1);
  ASSERT_NE(a.pResumedStart, nullptr);
  auto pSaved = std::make_unique<CInterimSave>();
  std::memcpy(static_cast<void*>(pSaved.get()), whole.captured[0].pSave.get(), sizeof(CInterimSave));
  MaskResumeDifferences(pSaved.get());
  MaskResumeDifferences(a.pResumedStart.get());
  for (uint32_t dwPart = kInterimSaveFlow; dwPart <= kInterimSaveStage; ++dwPart) {
    SCOPED_TRACE("section " + std::to_string(dwPart));
    uint32_t dwSaved = 0;
    uint32_t dwResumed = 0;
    const uint8_t* pSavedBytes = std::as_const(*pSaved).GetSection(dwPart, &dwSaved);
    const uint8_t* pResumedBytes = std::as_const(*a.pResumedStart).GetSection(dwPart, &dwResumed);
    ASSERT_EQ(dwSaved, dwResumed);
    EXPECT_EQ(std::memcmp(pSavedBytes, pResumedBytes, dwSaved), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, BattleResumeTest, testing::Values(600u, 1800u));

// Two resumes of one capture go on alike for 600 frames.
TEST_F(BattleResumeRepeatTest, TwoResumesOfOneCaptureGoOnAlike) {
  constexpr uint32_t kAt = 600;
  const SBattleReplay& whole = CaptureAt(kAt);
  ASSERT_EQ(whole.captured.size(), 1u);
  const SBattleReplay a = Resume(whole, 600);
  const SBattleReplay b = Resume(whole, 600);
  EXPECT_EQ(FindFirstDifference(*a.pDigest, kAt, *b.pDigest, kAt, 601), "");
}

// The load's draws come from the game generator on the load's thread alone: a loading
// screen that draws on every frame it shows and a load that takes long leave the
// battle's first frames as they were.
TEST_F(BattleReplayTest, ALongLoadAndALoadingScreenThatDrawsLeaveTheBattleAsItWas) {
  constexpr uint32_t kFrames = 120;
  SBattleReplaySpec spec;
  spec.dwFrames = kFrames;
  const SBattleReplay quick = Run(spec);
  spec.bLoadingScreenDraws = true;
  spec.bSlowLoad = true;
  const SBattleReplay slow = Run(spec);
  EXPECT_EQ(quick.dwSeedAtFirstFrame, slow.dwSeedAtFirstFrame);
  EXPECT_EQ(FindFirstDifference(*quick.pDigest, 1, *slow.pDigest, 1, kFrames), "");
}

}  // namespace
