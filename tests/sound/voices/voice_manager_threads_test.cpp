// Voices loaded on the real background job thread while the main thread runs frames:
// the job writes the channel's buffer, the main thread starts the voice only once the
// job is done and reaped (ThreadSanitizer watches the hand-over), and a load cancelled
// while it runs frees its channel.
#include <gtest/gtest.h>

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

}  // namespace
