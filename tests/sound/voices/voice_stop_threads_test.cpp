// Stopping the voices while the battle's voice load is asleep in the archive's read, on
// the virtual clock: the stop waits for the job by blocking, so virtual time reaches the
// job's wake-up and the stop returns; a wait that only yielded held time still and never
// returned (a battle that ended during a voice load hung in its release).
#include <gtest/gtest.h>

#include <chrono>

#include "app/core/background_job.h"
#include "battle/services/battle_sound_services.h"
#include "sound/sound_services_impl.h"
#include "sound/voices/voice_manager.h"
#include "tests/sound/sound_managers_fixture.h"
#include "tests/support/watchdog.h"

namespace {

using sound_managers_test::SoundManagersTest;
using sound_managers_test::TestSoundFiles;

class VoiceStopThreadsTest : public SoundManagersTest {};

// A read on the job's thread starts after a 1 ms pause of the file layer, and the
// archive sleeps 50 ms after each chunk outside a battle's load; the voice is one chunk,
// so after a 16 ms frame the job is asleep until 51 ms.
TEST_F(VoiceStopThreadsTest, StoppingTheVoicesWhileTheLoadSleepsInItsReadEndsTheLoadAtItsWakeUp) {
  // A stop that waits for the job without blocking never returns: this fails it in seconds.
  const test_support::CWatchdog deadline(std::chrono::seconds(30));
  StartWith(TestSoundFiles());
  CVoiceManager& voices = *GetVoiceManager();
  IBattleSoundServices* pSound = GetSoundManagersBattleServices();
  const int64_t nStart = NowMs();
  ASSERT_TRUE(pSound->LoadVoiceInBackground(0));
  Frame();
  ASSERT_EQ(NowMs() - nStart, 16);
  ASSERT_TRUE(voices.IsLoadPending());
  ASSERT_TRUE(IsBackgroundJobRunning());

  pSound->StopVoices();
  EXPECT_EQ(NowMs() - nStart, 51) << "the stop waits for the rest of the job's sleep, no longer";
  EXPECT_FALSE(IsBackgroundJobRunning()) << "the job has ended and been reaped";
  EXPECT_FALSE(voices.IsLoadPending());
  EXPECT_EQ(voices.GetChannel(0).nId, -1);
  EXPECT_EQ(voices.GetChannel(0).dwFlags & (kVoiceWaiting | kVoiceHeld), 0u);

  // The manager loads again afterwards.
  ASSERT_TRUE(PlayVoice(1, 0, 1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(FramesUntil([] { return IsVoiceTrackPlaying(0); }));
  voices.StopAll();
}

}  // namespace
