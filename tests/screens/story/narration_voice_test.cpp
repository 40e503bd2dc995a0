// The narration's voices through the game's voice manager on the headless sound
// device: each page starts its own voice (3812 + entry) when it is set up, turning the
// page stops it and starts the next one, and leaving stops every voice.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/input/input_system.h"
#include "screens/story/narration_routine.h"
#include "sound/sound_manager.h"
#include "sound/voices/voice_manager.h"
#include "tests/screens/story/story_screen_fixture.h"
#include "tests/sound/sound_managers_fixture.h"
#include "tests/support/ui_test_device.h"
#include "tools/battle/message_file_writer.h"
#include "tools/engine/sound_container_writer.h"
#include "tools/sample/front/sample_ui.h"
#include "tools/sound/se_data_writer.h"
#include "tools/sound/sound_common_writer.h"
#include "tools/sound/voice_data_writer.h"
#include "ui/atlases/story_atlases.h"

namespace {

constexpr uint64_t kConfirm = InputBit(3);

class NarrationVoiceTest : public sound_managers_test::SoundManagersTest {
 protected:
  void SetUp() override {
    SoundManagersTest::SetUp();
    if (HasFatalFailure()) return;
    m_Device.Open();
    ResetInputRecords();
  }
  void TearDown() override {
    ResetInputRecords();
    m_Device.Close();
    SoundManagersTest::TearDown();
  }

  // The tests' sound files with voices 3812 and 3813 (the first narration's pages),
  // and the narration's pack, texts and the portraits of its first pages.
  void Start() {
    sound_managers_test::S_SOUND_FILES files = sound_managers_test::TestSoundFiles();
    std::vector<int32_t> voiceStream(kNarrationVoiceBase + 2, -1);
    voiceStream[kNarrationVoiceBase] = 0;
    voiceStream[kNarrationVoiceBase + 1] = 1;
    const tools::VoiceDataFiles voices =
        tools::BuildVoiceDataFiles({tools::MakeVoiceStream(300, 51), tools::MakeVoiceStream(200, 52)}, voiceStream);
    CLinkDataWriter writer;
    writer.SetPlain(tools::kSoundCommonFileId, files.common);
    writer.SetPlain(tools::kSeIndexFileId, files.seIndex);
    writer.SetPlain(tools::kSeDataFileId, files.seData);
    writer.SetPlain(tools::kVoiceIndexFileId, voices.index);
    writer.SetPlain(tools::kVoiceDataFileId, voices.data);
    writer.SetPlain(kNarrationPackFileId, story_test::SmallAtlasPack(g_NarrationAtlas));
    std::vector<std::string> asRows;
    for (int32_t e = 0; e < kNarrationEntryCount; ++e) asRows.push_back("Page " + std::to_string(e));
    writer.SetPlain(kNarrationMessageFileId, tools::BuildMesTable(asRows));
    for (uint32_t c : {0u, 4u, 35u}) {
      const S_UI_ATLAS_ENTRY aPage[1] = {{0, 0, 0, 0, 32, 32, 32, 32}};
      writer.SetPlain(kNarrationPortraitFileId + c, tools::BuildSampleAtlasPack(aPage, 0));
    }
    WriteArchive(writer);
    std::filesystem::create_directories(Folder() / "bgm");
    ASSERT_TRUE(tools::WriteSoundContainerFile((Folder() / "bgm" / "BGMLink.g1l").string(), files.musicLink));
    ASSERT_TRUE(OpenLinkDataArchive());
    InitSound();
    m_bStarted = true;
    ASSERT_NE(GetVoiceManager(), nullptr);
    // Voices load on the main thread here: the job's reads would wait on the test's clock.
    GetVoiceManager()->SetBackgroundLoading(false);
    m_Routine.Init(&m_iArg);
  }

  // One frame of the screen, then the sound managers' frame.
  void ScreenFrame(uint64_t qwPressed = 0) {
    GetInputRecord(0).pressed = qwPressed;
    GetInputRecord(0).held = qwPressed;
    m_Routine.Update();
    Frame();
  }
  bool ScreenUntil(const std::function<bool()>& done, int32_t n = 800) {
    for (int32_t i = 0; i < n && !done(); ++i) ScreenFrame();
    return done();
  }
  bool Reading(int32_t iPage) const {
    return m_Routine.m_iState == CNarrationRoutine::kPages && m_Routine.m_iSubState == CNarrationRoutine::kReading &&
           m_Routine.m_iPage == iPage;
  }
  // The voice ids the two channels hold while loading, waiting or playing.
  std::vector<int32_t> Voices() const {
    std::vector<int32_t> ids;
    const CVoiceManager* pVoices = GetVoiceManager();
    for (uint32_t c = 0; c < kVoiceChannels; ++c) {
      const S_VOICE_CHANNEL& channel = pVoices->GetChannel(c);
      if ((channel.dwFlags & (kVoiceWaiting | kVoicePlaying)) != 0) ids.push_back(channel.nId);
    }
    return ids;
  }

  test_support::S_UI_TEST_DEVICE m_Device;
  CNarrationRoutine m_Routine;
  int32_t m_iArg = 0;
};

TEST_F(NarrationVoiceTest, EachPageSpeaksItsOwnVoiceAndLeavingStopsThem) {
  Start();
  ASSERT_TRUE(ScreenUntil([this] { return Reading(0); }));
  EXPECT_EQ(Voices(), (std::vector<int32_t>{static_cast<int32_t>(kNarrationVoiceBase)}));

  // Complete the typing, then turn the page: the first voice stops, the second starts.
  ScreenFrame(kConfirm);
  ASSERT_EQ(m_Routine.m_iTextState, CNarrationRoutine::kTextComplete);
  ScreenFrame(kConfirm);
  ASSERT_TRUE(ScreenUntil([this] { return Reading(1); }));
  EXPECT_EQ(Voices(), (std::vector<int32_t>{static_cast<int32_t>(kNarrationVoiceBase + 1)}));

  ScreenFrame(kConfirm);
  ASSERT_EQ(m_Routine.m_iTextState, CNarrationRoutine::kTextComplete);
  ScreenFrame(kConfirm);
  EXPECT_EQ(Voices().size(), 1u) << "the voice speaks until the screen leaves";
  ScreenFrame();
  EXPECT_EQ(m_Routine.m_iState, CNarrationRoutine::kLeaving);
  EXPECT_TRUE(Voices().empty()) << "leaving stops the voices";
  m_Routine.Release();
  EXPECT_TRUE(Voices().empty());
}

}  // namespace
