// Voices loaded on the real background job thread while the main thread runs frames:
// the job writes the channel's buffer, the main thread starts the voice only once the
// job is done and reaped (ThreadSanitizer watches the hand-over), and a load cancelled
// while it runs frees its channel.
#include <gtest/gtest.h>

#include "app/core/background_job.h"
#include "app/core/game_random.h"
#include "sound/voices/voice_manager.h"
#include "tests/sound/sound_managers_fixture.h"

namespace {

using sound_managers_test::SoundManagersTest;
using sound_managers_test::TestSoundFiles;

class VoiceThreadsTest : public SoundManagersTest {};

TEST_F(VoiceThreadsTest, VoicesLoadOnTheBackgroundJobAndStartAfterItIsReaped) {
  StartWith(TestSoundFiles());
  CVoiceManager& voices = *GetVoiceManager();
  for (uint32_t dwVoice : {0u, 5u, 1u}) {
    SCOPED_TRACE(dwVoice);
    ASSERT_TRUE(PlayVoice(dwVoice, 0, 1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(FramesUntil([] { return IsVoiceTrackPlaying(0); }));
    EXPECT_EQ(voices.GetChannel(0).nId, static_cast<int32_t>(dwVoice));
    ASSERT_TRUE(FramesUntil([&voices] { return voices.GetChannel(0).nId < 0; }));
  }
  ASSERT_TRUE(voices.LoadVoice(1, 0));
  voices.StopChannel(1);
  EXPECT_FALSE(voices.IsLoadPending());
  EXPECT_EQ(voices.GetChannel(1).nId, -1);
}

// A battle's voiced line ends the load at a frame of its own choosing: FinishLoad waits
// for the job and answers the voice's length (0.3 s: 18 frames), and loads a voice no
// channel holds on the calling thread. The load draws no random numbers, so the main
// thread keeps the game's generator while it runs: a draw made meanwhile stays drawn
// after the job is reaped.
TEST_F(VoiceThreadsTest, FinishLoadWaitsForTheJobAndAnswersTheVoicesLengthInFrames) {
  StartWith(TestSoundFiles());
  CVoiceManager& voices = *GetVoiceManager();
  const uint32_t dwSavedSeed = GetRandomSeed();
  SetRandomSeed(1234);
  ASSERT_TRUE(PlayVoice(5, 0, 1.0f, 0.0f, 0.0f));
  ASSERT_TRUE(voices.IsLoadPending());
  DrawRandom();
  const uint32_t dwAfterDraw = GetRandomSeed();
  EXPECT_EQ(voices.FinishLoad(5), 18u);
  EXPECT_FALSE(voices.IsLoadPending());
  EXPECT_FALSE(IsBackgroundJobRunning()) << "the job was reaped";
  EXPECT_EQ(GetRandomSeed(), dwAfterDraw) << "the draw made during the load is kept";
  EXPECT_NE(dwAfterDraw, 1234u);
  SetRandomSeed(dwSavedSeed);
  EXPECT_EQ(voices.GetChannel(0).nId, 5);
  EXPECT_TRUE(voices.GetChannel(0).dwFlags & kVoiceWaiting);

  // A voice the index holds no record of: none, its channel left free.
  EXPECT_EQ(voices.FinishLoad(2), 0u);
  EXPECT_EQ(voices.GetChannel(1).nId, -1);
  // A voice no channel holds: loaded now into the free channel.
  EXPECT_EQ(voices.FinishLoad(1), 12u);
  EXPECT_FALSE(voices.IsLoadPending());
  EXPECT_EQ(voices.GetChannel(1).nId, 1);
  // Both channels taken: none.
  EXPECT_EQ(voices.FinishLoad(0), 0u);
  ASSERT_TRUE(FramesUntil([] { return IsVoiceTrackPlaying(0) && IsVoiceTrackPlaying(1); }, 5));
  voices.StopAll();
}

}  // namespace
