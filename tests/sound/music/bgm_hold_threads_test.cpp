// The music hold taken on the reading thread: while music plays, archive reads on the
// background job hold the stream around each read (waiting, by sleeping, for the ring
// to fill) as the main thread runs its frames; every hold is given back and the music
// plays on (ThreadSanitizer watches the manager shared between the two threads).
#include <gtest/gtest.h>

#include <atomic>

#include "app/archive/file_retry_host.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/sound/objects/sound_players.h"
#include "sound/music/bgm_manager.h"
#include "sound/sound_services_impl.h"
#include "tests/sound/sound_managers_fixture.h"

namespace {

using sound_managers_test::SoundManagersTest;
using sound_managers_test::TestSoundFiles;

class BgmHoldThreadsTest : public SoundManagersTest {};

// The manager's hold, with the holds taken counted.
class CCountingHold final : public IFileReadMusicHold {
 public:
  void Hold() override {
    ++nHolds;
    GetSoundManagersMusicHold()->Hold();
  }
  void Unhold() override { GetSoundManagersMusicHold()->Unhold(); }
  std::atomic<int> nHolds{0};
};

void ReadVoiceDataThreeTimes() {
  for (int i = 0; i < 3; ++i) {
    if (uint8_t* p = LoadLinkDataFile(1571, nullptr, 0, 0)) GetGameHeap().Free(p);
  }
}

TEST_F(BgmHoldThreadsTest, ReadsOnTheBackgroundJobHoldTheMusicAndGiveTheHoldBack) {
  StartWith(TestSoundFiles());
  CCountingHold hold;
  SetFileReadMusicHold(&hold);
  GetBGMManager()->Request(26, true);
  Frame();
  ASSERT_TRUE(IsBGMPlaying());
  ASSERT_TRUE(StartBackgroundJob(&ReadVoiceDataThreeTimes));
  EXPECT_TRUE(FramesUntil([] { return IsBackgroundJobDone(); }));
  SetFileReadMusicHold(nullptr);
  EXPECT_GE(hold.nHolds.load(), 3);
  EXPECT_EQ(GetBGMManager()->GetPlayer()->GetHandle()->GetPauseCount(), 0u);
  EXPECT_EQ(GetCurrentBGM(), 26);
}

}  // namespace
