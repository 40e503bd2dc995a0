// Voices loaded on the real background job thread while the main thread runs frames:
// the job writes the channel's buffer, the main thread starts the voice only once the
// job is done and reaped (ThreadSanitizer watches the hand-over), a load cancelled
// while it runs frees its channel, and a stopped voice's track no longer reads the
// buffer the next load writes.
#include <gtest/gtest.h>

#include "app/core/background_job.h"
#include "app/core/game_random.h"
#include "engine/sound/objects/sound_containers.h"
#include "engine/sound/streams/xol_str_file.h"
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

// A voice stopped while it plays (a stop that takes effect at the device's next
// update) lets go of its channel's buffer before the next voice is loaded into it, by
// the background job or at once: when the load has been handed the channel, the old
// track's stream threads no longer hold the old voice's file, so they never read the
// new bytes.
TEST_F(VoiceThreadsTest, AStoppedVoiceNoLongerReadsItsBufferWhenTheNextLoadWritesIt) {
  StartWith(TestSoundFiles());
  CVoiceManager& voices = *GetVoiceManager();
  struct SCase {
    const char* pszHow;
    bool bStopAllFirst;  // as a screen does before its next voice
    bool bBackground;
  };
  const SCase cases[] = {{"StopAll, then PlayVoice", true, true},
                         {"LoadVoice on the playing channel", false, true},
                         {"LoadVoice on the playing channel, loaded at once", false, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszHow);
    voices.SetBackgroundLoading(true);
    ASSERT_TRUE(PlayVoice(0, 0, 1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(FramesUntil([] { return IsVoiceTrackPlaying(0); }));
    ASSERT_EQ(voices.GetChannel(0).nId, 0);
    zeb2::CSoundStreamset* pOld = voices.GetChannel(0).pSet;
    ASSERT_NE(pOld, nullptr);
    ASSERT_GT(pOld->GetFile()->GetHoldCount(), 0) << "the playing track reads the buffer";
    voices.SetBackgroundLoading(c.bBackground);
    if (c.bStopAllFirst) {
      voices.StopAll();
      ASSERT_TRUE(PlayVoice(5, 0, 1.0f, 0.0f, 0.0f));
    } else {
      ASSERT_TRUE(voices.LoadVoice(0, 5));
      voices.SetChannel(0, 0, 0.0f, 0.0f, 1.0f);
    }
    EXPECT_EQ(pOld->GetFile()->GetHoldCount(), 0) << "the old track still holds the buffer the load writes";
    EXPECT_EQ(voices.GetChannel(0).nId, 5) << "the new voice takes the stopped channel";
    ASSERT_TRUE(FramesUntil([&voices, pOld] { return IsVoiceTrackPlaying(0) && voices.GetChannel(0).pSet != pOld; }));
    voices.StopAll();
  }
  voices.SetBackgroundLoading(true);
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
