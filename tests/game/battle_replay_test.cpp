// The sample battle replays bit for bit: the same seed and input give the same digest on
// every battle frame whatever the model workers do, one changed key changes the battle
// from the next frame on and not before, and a battle captured by the interim save and
// resumed goes on as the uninterrupted one.
#include "tests/game/battle_replay_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/save/interim_save.h"
#include "ai/battle_world_snapshot.h"
#include "ai/world/ai_records.h"
#include "battle/events/event_manager.h"
#include "battle/save/battle_snapshot.h"
#include "effect/effect_hub.h"
#include "effect/stage/stage_effect_manager.h"
#include "sound/music/bgm_manager.h"
#include "sound/voices/voice_manager.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/sample_data.h"
#include "tools/sample/stage/sample_mini_stage.h"

namespace {

using game_test::BattleReplayTest;
using game_test::CBattleDigest;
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

// Within the demo battle's first half minute both sides close and fight (the first hit
// lands near frame 900).
TEST_F(BattleReplayTest, TheDemoBattleIsAFight) {
  SBattleReplaySpec spec;
  spec.dwFrames = 1800;
  spec.bCountersOnly = true;
  const SBattleReplay run = Run(spec);
  ASSERT_GE(run.dwBattleFrames, 1800u);
  const game_test::SDigestCounters& c = run.pDigest->Counters();
  SCOPED_TRACE(game_test::Describe(c));
  EXPECT_GT(c.dwMovingActorFrames, 1000u);
  EXPECT_GT(c.dwAttackFrames, 0u);
  EXPECT_GT(c.dwHits, 0u);
  EXPECT_GT(c.fLifeLost, 0.0);
  EXPECT_GE(c.dwSoldiersKnockedOut, 1u);
}

// What a run saw of the sample battle's voiced line and music.
struct SSoundWatch {
  uint32_t dwLineStart = 0;  // the frame the line began waiting for its voice (0: never)
  uint32_t dwLineShown = 0;
  uint32_t dwLineOver = 0;
  bool bVoicePlayed = false;  // the line's voice seen playing
  bool bMusicPlayed = false;  // the battle's track seen playing
};
void WatchSound(SSoundWatch* pWatch, uint32_t dwFrame) {
  if (CEventManager* pEvents = GetEventManager()) {
    const uint32_t dwState = pEvents->GetVoice().m_dwState;
    if (dwState == S_EVENT_VOICE_MESSAGE::kWaitingForVoice && pWatch->dwLineStart == 0) pWatch->dwLineStart = dwFrame;
    if (dwState == S_EVENT_VOICE_MESSAGE::kShown && pWatch->dwLineShown == 0) pWatch->dwLineShown = dwFrame;
    if (dwState == S_EVENT_VOICE_MESSAGE::kIdle && pWatch->dwLineShown != 0 && pWatch->dwLineOver == 0) {
      pWatch->dwLineOver = dwFrame;
    }
  }
  if (const CVoiceManager* pVoices = GetVoiceManager()) {
    for (uint32_t c = 0; c < kVoiceChannels; ++c) {
      const S_VOICE_CHANNEL& channel = pVoices->GetChannel(c);
      if (channel.nId == static_cast<int32_t>(tools::kSampleBattleLineVoice) && (channel.dwFlags & kVoicePlaying)) {
        pWatch->bVoicePlayed = true;
      }
    }
  }
  if (GetCurrentBGM() == static_cast<int32_t>(tools::kSampleBattleMusicTrack)) pWatch->bMusicPlayed = true;
}

// The same keys give the same one-player battle on every frame, its voiced line (loaded
// on the background job) and its music playing: the line shows on its voice's load
// frame and stays for the voice's length in both runs, whenever the load's thread ends.
TEST_F(BattleReplayTest, AScriptedPlayerBattleRepeats) {
  constexpr uint32_t kFrames = 1100;
  SBattleReplaySpec spec = ScriptedPlayer(kFrames);
  SSoundWatch watchA;
  SSoundWatch watchB;
  spec.atFrame = [&](uint32_t dwFrame) { WatchSound(&watchA, dwFrame); };
  const SBattleReplay a = Run(spec);
  spec.atFrame = [&](uint32_t dwFrame) { WatchSound(&watchB, dwFrame); };
  const SBattleReplay b = Run(spec);
  ASSERT_EQ(a.pDigest->FrameCount(), kFrames);
  EXPECT_EQ(FindFirstDifference(*a.pDigest, 1, *b.pDigest, 1, kFrames), "");
  ASSERT_NE(watchA.dwLineStart, 0u) << "the sample battle's voiced line started";
  // The frame the line starts on is its first frame of loading.
  EXPECT_EQ(watchA.dwLineShown - watchA.dwLineStart + 1, S_EVENT_VOICE_MESSAGE::kLoadFrames);
  EXPECT_GT(watchA.dwLineOver, watchA.dwLineShown);
  EXPECT_LT(watchA.dwLineOver - watchA.dwLineShown, S_EVENT_VOICE_MESSAGE::kTimeoutFrames) << "its voice loaded";
  EXPECT_TRUE(watchA.bVoicePlayed);
  EXPECT_TRUE(watchA.bMusicPlayed);
  EXPECT_EQ(watchB.dwLineStart, watchA.dwLineStart);
  EXPECT_EQ(watchB.dwLineShown, watchA.dwLineShown);
  EXPECT_EQ(watchB.dwLineOver, watchA.dwLineOver);
}

// One key changed at frame F: the battle is the same up to F and differs from F + 1 on,
// on every frame (player 1 attacks ten frames earlier and walks on from elsewhere).
TEST_F(BattleReplayTest, OneChangedKeyChangesTheBattleFromTheNextFrameOn) {
  constexpr uint32_t kFrames = 800;
  constexpr uint32_t kChangedAt = 690;
  const SBattleReplaySpec spec = ScriptedPlayer(kFrames);
  SBattleReplaySpec changed = spec;
  for (game_test::SPadStep& step : changed.keys) {
    if (step.byScanCode == game_test::kKeyAttack && step.dwFrame == 700) step.dwFrame = kChangedAt;
    if (step.byScanCode == game_test::kKeyAttack && step.dwFrame == 704) step.dwFrame = kChangedAt + 4;
  }
  const SBattleReplay a = Run(spec);
  const SBattleReplay b = Run(changed);
  ASSERT_EQ(a.pDigest->FrameCount(), kFrames);
  ASSERT_EQ(b.pDigest->FrameCount(), kFrames);
  EXPECT_EQ(FindFirstDifference(*a.pDigest, 1, *b.pDigest, 1, kChangedAt), "");
  EXPECT_EQ(FindFirstDifference(*a.pDigest, 1, *b.pDigest, 1, kFrames), "frame 691: actor 0 differs");
  uint32_t dwSame = 0;
  for (size_t i = kChangedAt; i < kFrames; ++i) dwSame += a.pDigest->Digest(i) == b.pDigest->Digest(i) ? 1 : 0;
  EXPECT_EQ(dwSame, 0u) << "frames after the change with the same digest";
}

// Player 1's keys, each pressed once the opening camera has let go of the players: the
// battle is the battle of a player who stands still up to the press, differs from the
// frame after it on, and player 1 does what the key asks.
struct SKeyCase {
  const char* pName;
  uint8_t byKey;
  uint32_t dwHeld;  // frames the key is held
};
void PrintTo(const SKeyCase& c, std::ostream* pOut) { *pOut << c.pName; }
constexpr uint32_t kKeyTestFrames = 670;
constexpr uint32_t kKeyPressedAt = 610;

class PlayerKeyTest : public BattleReplayTest, public testing::WithParamInterface<SKeyCase> {
 protected:
  // The battle of a player who touches no key, run once per process.
  const SBattleReplay& StandingStill() {
    static std::unique_ptr<SBattleReplay> pStill;
    if (pStill == nullptr) pStill = std::make_unique<SBattleReplay>(Run(ScriptedWithKeys({})));
    return *pStill;
  }
  static SBattleReplaySpec ScriptedWithKeys(std::vector<game_test::SPadStep> keys) {
    SBattleReplaySpec spec = ScriptedPlayer(kKeyTestFrames);
    spec.keys = std::move(keys);
    return spec;
  }
};

TEST_P(PlayerKeyTest, AKeyMovesPlayerOneFromTheFrameAfterThePressOn) {
  using game_test::SPlayerPose;
  const SKeyCase& c = GetParam();
  const SBattleReplay& still = StandingStill();
  const SBattleReplay run =
      Run(ScriptedWithKeys({{kKeyPressedAt, c.byKey, true}, {kKeyPressedAt + c.dwHeld, c.byKey, false}}));
  ASSERT_EQ(run.pDigest->FrameCount(), kKeyTestFrames);
  ASSERT_EQ(still.pDigest->FrameCount(), kKeyTestFrames);
  EXPECT_EQ(FindFirstDifference(*still.pDigest, 1, *run.pDigest, 1, kKeyPressedAt), "");
  EXPECT_EQ(FindFirstDifference(*still.pDigest, 1, *run.pDigest, 1, kKeyTestFrames),
            "frame " + std::to_string(kKeyPressedAt + 1) + ": actor 0 differs");

  // Battle frame n is digest frame n - 1.
  const CBattleDigest& d = *run.pDigest;
  const SPlayerPose& start = d.PlayerPose(kKeyPressedAt - 1);
  const SPlayerPose& end = d.PlayerPose(kKeyTestFrames - 1);
  const SPlayerPose& stillEnd = still.pDigest->PlayerPose(kKeyTestFrames - 1);
  EXPECT_EQ(start.nMotion, 0) << "standing before the press";
  EXPECT_EQ(stillEnd.fX, start.fX);
  EXPECT_EQ(stillEnd.fZ, start.fZ);
  auto playsBetween = [&](uint32_t dwFrom, uint32_t dwTo, int16_t nLow, int16_t nHigh) {
    for (uint32_t f = dwFrom; f <= dwTo; ++f) {
      const int16_t n = d.PlayerPose(f - 1).nMotion;
      if (n >= nLow && n <= nHigh) return true;
    }
    return false;
  };
  const double fMoved = std::hypot(end.fX - start.fX, end.fZ - start.fZ);
  const uint32_t dwReleased = kKeyPressedAt + c.dwHeld;
  switch (c.byKey) {
    case game_test::kKeyForward: {
      // It walks while the key is held (walk rows 1 to 4; a walk cycle of the sample
      // ends in a frame of standing before the next sets off), then stands where it got
      // to.
      uint32_t dwWalking = 0;
      for (uint32_t f = kKeyPressedAt + 2; f < dwReleased; ++f) {
        const int16_t n = d.PlayerPose(f - 1).nMotion;
        dwWalking += n >= 1 && n <= 4 ? 1 : 0;
      }
      EXPECT_GE(dwWalking, (c.dwHeld - 2) * 9 / 10);
      EXPECT_GT(fMoved, 200.0);
      EXPECT_EQ(end.nMotion, 0);
      const SPlayerPose& released = d.PlayerPose(dwReleased + 10 - 1);
      EXPECT_EQ(released.fX, end.fX);
      EXPECT_EQ(released.fZ, end.fZ);
      break;
    }
    case game_test::kKeyAttack:
      // A swing (an attack motion) at once, on the spot, and standing again after it.
      EXPECT_TRUE(playsBetween(kKeyPressedAt + 1, kKeyPressedAt + 2, 320, 511));
      EXPECT_LT(fMoved, 1.0);
      EXPECT_EQ(end.nMotion, 0);
      break;
    case game_test::kKeyJump: {
      // Up into the air (row 22), down onto its feet (row 26), standing again.
      EXPECT_TRUE(playsBetween(kKeyPressedAt + 1, kKeyPressedAt + 2, 22, 22));
      float fTop = start.fY;
      for (uint32_t f = kKeyPressedAt + 1; f < kKeyTestFrames; ++f) fTop = std::max(fTop, d.PlayerPose(f - 1).fY);
      EXPECT_GT(fTop, start.fY + 30.0f);
      EXPECT_TRUE(playsBetween(kKeyPressedAt + 3, kKeyTestFrames, 26, 26));
      EXPECT_EQ(end.nMotion, 0);
      EXPECT_EQ(end.fY, start.fY);
      break;
    }
    default:
      FAIL() << "no check for key " << int{c.byKey};
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, PlayerKeyTest,
                         testing::Values(SKeyCase{"Walk", game_test::kKeyForward, 40},
                                         SKeyCase{"Attack", game_test::kKeyAttack, 4},
                                         SKeyCase{"Jump", game_test::kKeyJump, 4}),
                         [](const testing::TestParamInfo<SKeyCase>& info) { return std::string(info.param.pName); });

// What the interim save carries comes back whole: the resumed battle, captured again
// before its first frame, gives the captured bytes, except the officers' heights (a
// restored officer stands on the ground) and the units' think-now flags (a restored
// unit thinks at once). And the resumed battle is itself a replay: two resumes of one
// capture (with the generator and the guard counter as they were) go on alike.
class BattleResumeBase : public BattleReplayTest {
 protected:
  // The demo battle run to frame dwAt and captured there by the interim save. A replay
  // gives the same capture every time, so the tests of a process share one per frame.
  const SBattleReplay& CaptureAt(uint32_t dwAt, uint32_t dwSeed = SBattleReplaySpec{}.dwSeed) {
    static std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<SBattleReplay>> s_captures;
    std::unique_ptr<SBattleReplay>& pCapture = s_captures[{dwSeed, dwAt}];
    if (!pCapture) {
      SBattleReplaySpec spec;
      spec.dwSeed = dwSeed;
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
// A demo battle's seed and the frame it is captured after.
struct SResumeCase {
  uint32_t dwSeed;
  uint32_t dwAt;
};
void PrintTo(const SResumeCase& c, std::ostream* pOut) { *pOut << "seed " << std::hex << c.dwSeed << std::dec << " frame " << c.dwAt; }
class BattleResumeTest : public BattleResumeBase, public testing::WithParamInterface<SResumeCase> {};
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
  const SBattleReplay& whole = CaptureAt(GetParam().dwAt, GetParam().dwSeed);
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

// Captures of several courses: in some a unit whose leader the resume places again
// stands away from its saved waypoint.
INSTANTIATE_TEST_SUITE_P(Frames, BattleResumeTest,
                         testing::Values(SResumeCase{0x0BA77E15, 600}, SResumeCase{0x0BA77E15, 1800},
                                         SResumeCase{0x0BA77E16, 1800}, SResumeCase{0x12345678, 600}),
                         [](const testing::TestParamInfo<SResumeCase>& info) {
                           char szName[32];
                           std::snprintf(szName, sizeof(szName), "Seed%08XFrame%u", info.param.dwSeed,
                                         info.param.dwAt);
                           return std::string(szName);
                         });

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

// Stage pieces in view place their effects when the views are prepared for drawing,
// once per presented picture, so which stage effect records run follows how many
// frames the game caught up on, which the wall clock decides. The battle must not
// follow: with a piece on player 0's line of sight whose kind draws random numbers (25:
// a burst every 90 frames, its chance drawn), the battle presented on every frame and
// the battle catching up replay bit for bit.
TEST_F(BattleReplayTest, CatchingUpLeavesTheBattleAsItWasWithAStagePieceThatDraws) {
  constexpr uint32_t kDrawingKind = 25;
  std::vector<tools::S_SAMPLE_ENTRY> entries = test_support::SampleEntries();
  std::vector<tools::S_SAMPLE_ENTRY> stage;
  tools::AppendSampleStage(&stage, kDrawingKind);
  for (tools::S_SAMPLE_ENTRY& e : entries) {
    for (const tools::S_SAMPLE_ENTRY& s : stage) {
      if (s.dwId == e.dwId) e.bytes = s.bytes;
    }
  }
  const std::filesystem::path dirData = m_dir / "data";
  tools::WriteSampleGameData(dirData, entries);

  // When the piece's records ran: the frames with one in use, the first of them.
  struct SRecordWatch {
    uint32_t dwFirstFrame = 0;
    uint32_t dwFrames = 0;
  };
  const auto watch = [](SRecordWatch* pWatch) {
    return [pWatch](uint32_t dwFrame) {
      CEffectHub* pHub = GetEffectHub();
      if (pHub == nullptr) return;
      for (uint32_t i = 0; i < Effect::kStageEffectRecordCount; ++i) {
        if (pHub->GetStageEffectManager()->GetRecord(i).dwKind != kDrawingKind) continue;
        if (pWatch->dwFrames++ == 0) pWatch->dwFirstFrame = dwFrame;
        return;
      }
    };
  };
  constexpr uint32_t kFrames = 900;
  SBattleReplaySpec spec;
  spec.dwFrames = kFrames;
  spec.dirData = dirData;
  SRecordWatch every, some;
  spec.atFrame = watch(&every);
  const SBattleReplay onTime = Run(spec);
  // A machine that presents 30 pictures a second: every update catches up two frames,
  // the first of them neither prepared nor drawn.
  spec.framesOwed = [](uint32_t) { return 2u; };
  spec.atFrame = watch(&some);
  const SBattleReplay catchingUp = Run(spec);

  EXPECT_GT(every.dwFrames, 180u) << "the piece's records ran long enough to draw three times";
  EXPECT_NE(every.dwFirstFrame, some.dwFirstFrame) << "the records follow the presented frames";
  EXPECT_EQ(FindFirstDifference(*onTime.pDigest, 1, *catchingUp.pDigest, 1, kFrames), "");
}

}  // namespace
