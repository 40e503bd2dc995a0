// The voice manager over the writer's voice files: both channels busy, one load at a
// time, a held voice that waits for its flag, the master volume times the channel's,
// voices the index does not hold within the data file, damaged index files, and stream
// headers that claim more than their voice's record.
#include "sound/voices/voice_manager.h"

#include <gtest/gtest.h>

#include "app/archive/link_data_archive.h"
#include "engine/sound/objects/sound_players.h"
#include "sound/sound_manager.h"
#include "tests/sound/sound_managers_fixture.h"
#include "tools/engine/sound_container_writer.h"

namespace {

using sound_managers_test::S_SOUND_FILES;
using sound_managers_test::SoundManagersTest;
using sound_managers_test::TestSoundFiles;

class VoiceManagerTest : public SoundManagersTest {
 protected:
  CVoiceManager& Voices() { return *GetVoiceManager(); }
  float TrackVolume(uint32_t dwChannel) {
    XolImsStatus status{};
    XolImsGetStatus(Voices().GetPlayer()->GetHandle(), dwChannel, &status);
    return status.fPlayVolume;
  }
  bool LoadsSettled() {
    return FramesUntil([this] { return !Voices().IsLoadPending(); });
  }
};

TEST_F(VoiceManagerTest, BothChannelsBusyPlayNothingAndASecondPendingLoadIsRefused) {
  StartWith(TestSoundFiles());
  ASSERT_TRUE(PlayVoice(0, 0, 1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(Voices().IsLoadPending());
  EXPECT_FALSE(Voices().LoadVoice(1, 1)) << "one load at a time";
  EXPECT_FALSE(PlayVoice(1, 0, 1.0f, 0.0f, 0.0f));
  ASSERT_TRUE(LoadsSettled());
  ASSERT_TRUE(PlayVoice(1, 0, 1.0f, 0.0f, 0.0f));
  ASSERT_TRUE(LoadsSettled());
  EXPECT_EQ(Voices().FindFreeChannel(), -1);
  EXPECT_FALSE(PlayVoice(5, 0, 1.0f, 0.0f, 0.0f));
  EXPECT_FALSE(Voices().IsLoadPending());
  ASSERT_TRUE(FramesUntil([] { return IsVoiceTrackPlaying(0) && IsVoiceTrackPlaying(1); }, 5));
  EXPECT_EQ(Voices().GetChannel(0).nId, 0);
  EXPECT_EQ(Voices().GetChannel(1).nId, 1);
  // Both end by themselves and free their channels.
  ASSERT_TRUE(FramesUntil([this] { return Voices().FindFreeChannel() == 0 && Voices().GetChannel(1).nId < 0; }));
  EXPECT_EQ(Voices().GetChannel(0).dwFlags & (kVoiceWaiting | kVoicePlaying), 0u);
}

TEST_F(VoiceManagerTest, AHeldVoiceStartsOnlyOnceItsFlagClearsAndStopAllCancelsIt) {
  StartWith(TestSoundFiles());
  ASSERT_TRUE(Voices().LoadVoice(0, 5));
  Voices().SetHeld(0, true);
  ASSERT_TRUE(LoadsSettled());
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_FALSE(IsVoiceTrackPlaying(0));
  EXPECT_TRUE(Voices().GetChannel(0).dwFlags & kVoiceWaiting);
  Voices().SetHeld(0, false);
  Voices().SetChannel(0, 1, 0.0f, 0.0f, 1.0f);
  Frame();
  EXPECT_TRUE(IsVoiceTrackPlaying(0));
  EXPECT_TRUE(Voices().GetChannel(0).dwFlags & kVoicePlaying);
  // Held again while loading: StopAll cancels the load and frees the channel.
  ASSERT_TRUE(Voices().LoadVoice(1, 0));
  Voices().SetHeld(1, true);
  Voices().StopAll();
  EXPECT_FALSE(Voices().IsLoadPending());
  EXPECT_EQ(Voices().GetChannel(1).nId, -1);
  EXPECT_EQ(Voices().GetChannel(1).dwFlags & (kVoiceWaiting | kVoiceHeld), 0u);
  EXPECT_EQ(Voices().FindFreeChannel(), 0);
}

TEST_F(VoiceManagerTest, TheMasterVolumeTimesTheChannelVolumeGivesThePlayVolume) {
  StartWith(TestSoundFiles());
  Voices().SetVolume(0.5f);
  ASSERT_TRUE(PlayVoice(0, 0, 0.8f, 0.0f, 0.0f));
  ASSERT_TRUE(FramesUntil([] { return IsVoiceTrackPlaying(0); }));
  Frame();
  EXPECT_NEAR(TrackVolume(0), 0.4f, 1e-5f);
  Voices().SetVolume(0.25f);
  Frame();
  EXPECT_NEAR(TrackVolume(0), 0.2f, 1e-5f);
}

TEST_F(VoiceManagerTest, APositionalVoiceKeepsItsPositionAndDistances) {
  StartWith(TestSoundFiles());
  const float vAt[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  ASSERT_TRUE(PlayVoice3D(0, vAt, 1.0f, 0.0f));
  EXPECT_TRUE(Voices().GetChannel(0).dwFlags & kVoicePositional);
  EXPECT_FLOAT_EQ(Voices().GetChannel(0).vPosition[2], 3.0f);
  EXPECT_FLOAT_EQ(Voices().GetChannel(0).vVelocity[0], 0.0f);
  ASSERT_TRUE(FramesUntil([] { return IsVoiceTrackPlaying(0); }));
}

TEST_F(VoiceManagerTest, VoicesOutsideTheIndexOrTheFileOrTheBufferAreRefused) {
  struct Case {
    const char* pszName;
    void (*pfnDamage)(S_SOUND_FILES&);
    uint32_t dwVoice;
    bool bLoads;
  };
  const Case cases[] = {
      {"a good voice", [](S_SOUND_FILES&) {}, 5, true},
      {"an empty record", [](S_SOUND_FILES&) {}, 2, false},
      {"past the count", [](S_SOUND_FILES&) {}, 6, false},
      {"past the ids", [](S_SOUND_FILES&) {}, 4016, false},
      {"count past the index", [](S_SOUND_FILES& f) { tools::PutContainerWord(f.voiceIndex, 0, 0x7FFFFFFFu); }, 6,
       false},
      {"index cut", [](S_SOUND_FILES& f) { f.voiceIndex.resize(8 + 8 * 3); }, 5, false},
      {"index shorter than its head", [](S_SOUND_FILES& f) { f.voiceIndex.resize(6); }, 0, false},
      {"offset past the data", [](S_SOUND_FILES& f) { tools::PutContainerWord(f.voiceIndex, 8, 0xFFFFFF00u); }, 0,
       false},
      {"size past the data", [](S_SOUND_FILES& f) { tools::PutContainerWord(f.voiceIndex, 12, 0x100000u); }, 0,
       false},
      {"larger than a channel buffer",
       [](S_SOUND_FILES& f) {
         f.voiceData.resize(kVoiceBufferSize + 64);
         tools::PutContainerWord(f.voiceIndex, 12, kVoiceBufferSize + 1);
       },
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    S_SOUND_FILES files = TestSoundFiles();
    c.pfnDamage(files);
    StartWith(files);
    EXPECT_EQ(Voices().LoadVoice(0, c.dwVoice), c.bLoads);
    ASSERT_TRUE(LoadsSettled());
    ShutdownSound();
    m_bStarted = false;
    CloseLinkDataArchive();
  }
}

TEST_F(VoiceManagerTest, AStreamHeaderClaimingMoreThanTheVoiceIsRefusedAtItsStart) {
  S_SOUND_FILES files = TestSoundFiles();
  // Voice 1 is the second stream: its header's data length is made to reach past it.
  uint32_t dwOffset = 0;
  for (int i = 0; i < 4; ++i) dwOffset |= uint32_t{files.voiceIndex[16 + i]} << (8 * i);
  tools::PutContainerWord(files.voiceData, dwOffset + 4, 200000);
  StartWith(files);
  ASSERT_TRUE(PlayVoice(1, 0, 1.0f, 0.0f, 0.0f));
  ASSERT_TRUE(LoadsSettled());
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_FALSE(IsVoiceTrackPlaying(0));
  EXPECT_EQ(Voices().GetChannel(0).nId, -1);
  EXPECT_EQ(Voices().FindFreeChannel(), 0);
}

// Voice 5 holds stream 0, as voice 0 does, but its record is cut to half the stream.
// Voice 0 plays first in the same channel, so the rest of the stream still lies in the
// buffer behind the loaded half: a play over the whole buffer would sound whole.
TEST_F(VoiceManagerTest, AVoiceRecordShorterThanItsStreamIsRefusedThoughTheRestLiesInTheBuffer) {
  S_SOUND_FILES files = TestSoundFiles();
  constexpr uint32_t kVoice5SizeAt = 12 + 8 * 5;
  uint32_t dwSize = 0;
  for (uint32_t i = 0; i < 4; ++i) dwSize |= uint32_t{files.voiceIndex[kVoice5SizeAt + i]} << (8 * i);
  tools::PutContainerWord(files.voiceIndex, kVoice5SizeAt, dwSize / 2);
  StartWith(files);
  ASSERT_TRUE(PlayVoice(0, 0, 1.0f, 0.0f, 0.0f));
  ASSERT_TRUE(LoadsSettled());
  ASSERT_TRUE(FramesUntil([] { return IsVoiceTrackPlaying(0); }, 5));
  ASSERT_TRUE(FramesUntil([this] { return Voices().GetChannel(0).nId < 0; }));
  ASSERT_TRUE(PlayVoice(5, 0, 1.0f, 0.0f, 0.0f));
  ASSERT_TRUE(LoadsSettled());
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_FALSE(IsVoiceTrackPlaying(0));
  EXPECT_EQ(Voices().GetChannel(0).nId, -1);
  EXPECT_EQ(Voices().FindFreeChannel(), 0);
}

}  // namespace
