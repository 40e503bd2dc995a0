/*
 * Builds a small set of sound files, writes them into an archive and runs the sound managers over
 * them on a scripted sound device. SetUp makes the heap and then the device, StartWith writes and
 * opens the archive before it starts the sound, and Frame drives the managers one step at a time.
 * TearDown goes the other way and checks that no manager is left. The flag m_bStarted tells it
 * whether a shut-down is still owed, so a test that shuts the sound down itself must clear it.
 */
#include "tests/sound/sound_managers_fixture.h"

#include <filesystem>

#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "platform/sound.h"
#include "sound/effects/se_manager.h"
#include "sound/music/bgm_manager.h"
#include "sound/sound_manager.h"
#include "sound/voices/voice_manager.h"
#include "tools/engine/sound_container_writer.h"
#include "tools/sound/music_link_writer.h"
#include "tools/sound/se_data_writer.h"
#include "tools/sound/sound_common_writer.h"
#include "tools/sound/voice_data_writer.h"

namespace sound_managers_test {

// Built once, on the first call, and shared by the tests as a constant; a test that damages a file
// works on its own copy.
const S_SOUND_FILES& TestSoundFiles() {
  static const S_SOUND_FILES files = [] {
    S_SOUND_FILES out;
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id <= 16; ++id) ids.push_back(id);
    for (uint32_t id : {17u, 260u, 287u, 299u, 300u}) ids.push_back(id);
    for (uint32_t c : {0u, 1u, 41u, 42u, 43u, 44u, 45u, 46u, 47u, 48u, 49u, 50u, 53u}) {
      // Each group c takes 19 ids in a row from 316 + 19 x c: group 1 covers 335 to 353, and group
      // 53 ends at 1341.
      for (uint32_t s = 0; s < 19; ++s) ids.push_back(316 + 19 * c + s);
    }
    const tools::SeDataFiles se = tools::BuildSeDataFiles(tools::SeProgramsForIds(ids));
    out.seIndex = se.index;
    out.seData = se.data;
    out.common = tools::BuildSoundCommonFile({{17, 1234}, {260, 90000}});
    const tools::VoiceDataFiles voices = tools::BuildVoiceDataFiles(
        {tools::MakeVoiceStream(300, 31), tools::MakeVoiceStream(200, 32)}, {0, 1, -1, -1, -1, 0});
    out.voiceIndex = voices.index;
    out.voiceData = voices.data;
    // Two streams serve six ids: 26 alone plays the second one, the others share the first.
    out.musicLink = tools::BuildMusicLinkFile({tools::MakeMusicStream(2200, 41), tools::MakeMusicStream(3000, 42)},
                                              {{5, 0}, {23, 0}, {25, 0}, {29, 0}, {32, 0}, {26, 1}});
    return out;
  }();
  return files;
}

void SoundManagersTest::SetUp() {
  ArchiveTestBase::SetUp();
  plat::sound::Script().Reset();
  GetGameModeState().ClearFlagBits(~0u);
  // The heap has to be ready first, as the device is created on it.
  ASSERT_TRUE(m_Heap.Initialize(m_Region.data(), m_Region.size(), 4, 4, 16));
  zeb2::S_SOUND_DEVICE_DESC desc{};
  desc.hWnd = reinterpret_cast<plat::HWND>(uintptr_t{0x1000});
  desc.dwCoopLevel = plat::DSSCL_PRIORITY;
  desc.dwSampleRate = 49152;
  desc.wChannels = 2;
  desc.wBitsPerSample = 16;
  desc.dwPoolSize = 0x1200000;
  m_pDevice = zeb2::CSoundDevice::Create(0, desc, &m_Heap);
  ASSERT_NE(m_pDevice, nullptr);
}

void SoundManagersTest::TearDown() {
  // The managers go before the device is released, since they play through it.
  if (m_bStarted) ShutdownSound();
  EXPECT_EQ(GetSoundManager(), nullptr);
  EXPECT_EQ(GetSEManager(), nullptr);
  EXPECT_EQ(GetBGMManager(), nullptr);
  EXPECT_EQ(GetVoiceManager(), nullptr);
  GetGameModeState().ClearFlagBits(~0u);
  if (m_pDevice) m_pDevice->Release();
  m_pDevice = nullptr;
  plat::sound::Script().Reset();
  ArchiveTestBase::TearDown();
}

// The archive is written and opened before InitSound, so that the sound data is there to be read.
// An empty music link writes no file, which is how a missing one is tested. A failed assertion
// here leaves only this function, not the test that called it, and the sound is then not started.
void SoundManagersTest::StartWith(const S_SOUND_FILES& files, bool bStart) {
  CLinkDataWriter writer;
  writer.SetPlain(tools::kSoundCommonFileId, files.common);
  writer.SetPlain(tools::kSeIndexFileId, files.seIndex);
  writer.SetPlain(tools::kSeDataFileId, files.seData);
  writer.SetPlain(tools::kVoiceIndexFileId, files.voiceIndex);
  writer.SetPlain(tools::kVoiceDataFileId, files.voiceData);
  for (const auto& [dwId, bytes] : files.extra) writer.SetPlain(dwId, bytes);
  WriteArchive(writer);
  std::filesystem::create_directories(Folder() / "bgm");
  if (!files.musicLink.empty()) {
    ASSERT_TRUE(tools::WriteSoundContainerFile((Folder() / "bgm" / "BGMLink.g1l").string(), files.musicLink));
  }
  ASSERT_TRUE(OpenLinkDataArchive());
  if (bStart) {
    InitSound();
    m_bStarted = true;
  }
}

void SoundManagersTest::ServiceDevice() { XolDeviceUpdate(m_pDevice->GetLibraryDevice()); }

// The managers update first, so that what they start or stop reaches the device in the same frame;
// the sleep then lets that time pass before the next one. The music and voice managers are skipped
// while they do not exist.
void SoundManagersTest::Frame(uint32_t dwMilliseconds) {
  UpdateSoundEffects();
  if (CBGMManager* p = GetBGMManager()) p->Update();
  if (CVoiceManager* p = GetVoiceManager()) p->Update();
  ServiceDevice();
  plat::Sleep(dwMilliseconds);
}

}  // namespace sound_managers_test
