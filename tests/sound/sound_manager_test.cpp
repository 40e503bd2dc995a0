// The sound start-up and the common sound manager: the volume settings on every
// manager, the listener's defaults and a listener for a player with no actor, the
// start-up without the sound data, and the shut-down that clears every pointer.
#include "sound/sound_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/save/game_data.h"
#include "engine/sound/objects/sound_players.h"
#include "platform/sound.h"
#include "sound/effects/se_manager.h"
#include "sound/music/bgm_manager.h"
#include "sound/voices/voice_manager.h"
#include "tests/sound/sound_managers_fixture.h"

namespace {

using sound_managers_test::S_SOUND_FILES;
using sound_managers_test::SoundManagersTest;
using sound_managers_test::TestSoundFiles;

class SoundManagerTest : public SoundManagersTest {
 protected:
  // The tests write to the game's global settings, so these are put back for whatever test runs
  // next.
  void TearDown() override {
    GetGameData()->m_Settings = m_SavedSettings;
    SoundManagersTest::TearDown();
  }
  // Copied when the test object is constructed, which is before SetUp and the test's body can
  // change anything.
  S_GAME_SETTINGS m_SavedSettings = GetGameData()->m_Settings;
};

// The volume is the setting times 0.052: 15 gives 0.78, so the top setting stays below full
// volume, and 5 gives 0.26.
TEST_F(SoundManagerTest, VolumeSettingsBecomeLibraryVolumesOnEveryManager) {
  StartWith(TestSoundFiles());
  struct Case {
    int32_t iSetting;
    float fVolume;
  };
  for (const Case& c : {Case{0, 0.0f}, Case{15, 0.78f}, Case{5, 0.26f}}) {
    SCOPED_TRACE(c.iSetting);
    EXPECT_NEAR(SoundSettingVolume(c.iSetting), c.fVolume, 1e-6f);
    S_GAME_SETTINGS& settings = GetGameData()->m_Settings;
    settings.m_iEffectVolume = c.iSetting;
    settings.m_iMusicVolume = c.iSetting;
    settings.m_iVoiceVolume = c.iSetting;
    ApplySoundVolumes();
    // Requested at 1.0, so the stream's volume comes from the setting alone.
    GetBGMManager()->Request(26, true, 1.0f);
    XolStrInfo info{};
    // The volume is polled over several frames because the stream starts on an update and need not
    // have its final volume at once.
    EXPECT_TRUE(FramesUntil(
        [&info, &c] {
          return XolStrGetInfo(GetBGMManager()->GetPlayer()->GetHandle(), &info) == 0 &&
                 std::fabs(info.fStreamVolume - c.fVolume) < 1e-5f;
        },
        30))
        << info.fStreamVolume;
    EXPECT_NEAR(GetVoiceManager()->GetMasterVolume(), c.fVolume, 1e-6f);
    GetBGMManager()->Stop(0);
    // The piece has to be gone before the next case, since a request for the current piece would
    // be dropped.
    ASSERT_TRUE(FramesUntil([] { return !IsBGMPlaying(); }));
  }
}

TEST_F(SoundManagerTest, TheListenerStartsAtItsDefaultsAndAPlayerPastOneChangesNothing) {
  StartWith(TestSoundFiles());
  const XolListener before = GetSoundManager()->GetListener();
  EXPECT_FLOAT_EQ(before.position.w, 1.0f);
  EXPECT_FLOAT_EQ(before.front.z, 1.0f);
  EXPECT_FLOAT_EQ(before.top.y, 1.0f);
  EXPECT_FLOAT_EQ(before.fDistanceFactor, 0.01f);
  GetSoundManager()->UpdateListener(2);
  GetSoundManager()->UpdateListener(-1);
  // The whole structure is compared, so a change to any field by the player numbers 2 or -1 would
  // show.
  EXPECT_EQ(std::memcmp(&before, &GetSoundManager()->GetListener(), sizeof before), 0);
  const float p[4] = {1, 2, 3, 1}, v[4] = {0, 0, 1, 0}, f[4] = {1, 0, 0, 0}, t[4] = {0, 1, 0, 0};
  GetSoundManager()->SetListener(p, v, f, t);
  // The new listener is looked for only after the device has been serviced, which is when it is
  // committed.
  ServiceDevice();
  plat::DS3DLISTENER committed{};
  ASSERT_TRUE(plat::sound::Script().GetCommittedListener(&committed));
  EXPECT_FLOAT_EQ(committed.vPosition.y, 2.0f);
  // Only the size of z is compared, so the test does not settle which way that axis points.
  EXPECT_FLOAT_EQ(std::fabs(committed.vPosition.z), 3.0f);
  EXPECT_FLOAT_EQ(committed.vOrientFront.x, 1.0f);
}

// All the files are empty and no music link is written. The managers must still exist, and every
// play call must fail quietly.
TEST_F(SoundManagerTest, WithoutSoundDataTheManagersStillStartAndPlayNothing) {
  S_SOUND_FILES files;
  StartWith(files);
  ASSERT_NE(GetSEManager(), nullptr);
  ASSERT_NE(GetBGMManager(), nullptr);
  EXPECT_FALSE(GetBGMManager()->HasStreamset());
  EXPECT_FALSE(PlaySE(1));
  GetBGMManager()->Request(25, true);
  EXPECT_FALSE(PlayVoice(0, 0, 1.0f, 0.0f, 0.0f));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(IsBGMPlaying());
  ShutdownSound();
  m_bStarted = false;
  EXPECT_EQ(GetSoundManager(), nullptr);
  EXPECT_EQ(GetSEManager(), nullptr);
  EXPECT_EQ(GetBGMManager(), nullptr);
  EXPECT_EQ(GetVoiceManager(), nullptr);
  // The free functions are called once more with the managers gone: they have to cope with null
  // pointers and report that nothing plays.
  EXPECT_FALSE(PlaySE(1));
  EXPECT_EQ(GetCurrentBGM(), -1);
}

}  // namespace
