// The narration driven frame by frame on a pack, page texts and portrait packs made by
// the project's writers: the intro's layers in order, typing and page turns, back,
// start-over, the portraits of each page, and the ends without data.
#include "screens/story/narration_routine.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "screens/screen_music.h"
#include "screens/story/camsel_routine.h"
#include "tests/screens/story/story_screen_fixture.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/battle/message_file_writer.h"
#include "tools/link_data_writer.h"
#include "ui/atlases/story_atlases.h"
#include "ui/services/ui_sound_services.h"

namespace {

using story_test::CStoryMusicDouble;
using story_test::CStorySeDouble;
using story_test::SmallAtlasPack;

// Drives one routine by hand. A test writes its archive, calls Init with the address of m_iArg and
// then steps frames, reading the routine's state members directly. The music and sound doubles
// stand in for the global services and record what the screen asks for.
class NarrationRoutineTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    m_pSavedSe = GetUiSoundServices();
    RegisterUiSoundServices(&m_Se);
    RegisterScreenMusic(&m_Music);
    ResetInputRecords();
  }
  void TearDown() override {
    // The doubles are members of the fixture, so the global pointers to them must be replaced
    // before it is destroyed.
    RegisterScreenMusic(nullptr);
    RegisterUiSoundServices(m_pSavedSe);
    ResetInputRecords();
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  // Writes one text row for each entry, but portrait packs only for characters 0, 4 and 35, the
  // ones narration 0 needs. Another valid narration would need its own packs added here. With
  // bPortraits false none are written.
  void WriteData(bool bPortraits = true) {
    CLinkDataWriter writer;
    writer.SetPlain(kNarrationPackFileId, SmallAtlasPack(g_NarrationAtlas));
    std::vector<std::string> asRows;
    for (int32_t e = 0; e < kNarrationEntryCount; ++e) asRows.push_back("Page " + std::to_string(e));
    writer.SetPlain(kNarrationMessageFileId, tools::BuildMesTable(asRows));
    if (bPortraits) {
      for (uint32_t c : {0u, 4u, 35u}) {
        const S_UI_ATLAS_ENTRY aPage[1] = {{0, 0, 0, 0, 32, 32, 32, 32}};
        writer.SetPlain(kNarrationPortraitFileId + c, tools::BuildSampleAtlasPack(aPage, 0));
      }
    }
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }

  // The input record is overwritten on each call, so a press lasts exactly one frame and a plain
  // Frame() releases it.
  void Frame(uint64_t qwPressed = 0) {
    GetInputRecord(0).pressed = qwPressed;
    GetInputRecord(0).held = qwPressed;
    m_Routine.Update();
    m_Routine.Draw();
  }
  // The condition is tested before each frame, so nothing runs if it already holds. The limit
  // makes a stuck screen fail the test instead of hanging it.
  bool RunUntil(const std::function<bool()>& done, int32_t n = 600) {
    for (int32_t i = 0; i < n && !done(); ++i) Frame();
    return done();
  }
  // Tests call this right after turning a page. That works only because the turn leaves kReading
  // within the same frame; otherwise this would return at once on the old page.
  bool RunUntilReading() {
    return RunUntil([this] {
      return m_Routine.m_iState == CNarrationRoutine::kPages && m_Routine.m_iSubState == CNarrationRoutine::kReading;
    });
  }
  bool RunUntilComplete() {
    return RunUntil([this] { return m_Routine.m_iTextState == CNarrationRoutine::kTextComplete; });
  }

  CNarrationRoutine m_Routine;
  // Init receives the address of this id, so a test that wants another narration sets it first.
  int32_t m_iArg = 0;
  CStoryMusicDouble m_Music;
  CStorySeDouble m_Se;
  IUiSoundServices* m_pSavedSe = nullptr;
};

TEST_F(NarrationRoutineTest, TheIntroRunsItsLayersInOrderThenThePagesBegin) {
  WriteData();
  m_Routine.Init(&m_iArg);
  EXPECT_EQ(m_Music.m_dwTrack, kNarrationMusicTrack);
  EXPECT_EQ(m_Routine.m_iPortraitPacks, 3);  // 35 is on both pages: loaded once
  ASSERT_TRUE(RunUntil([this] { return m_Routine.m_iVeilState == CNarrationRoutine::kRunning; }));
  // Frame 50 is the last on which the final trail dot is visible, so the veil starts to lift only
  // once the trail has run out.
  EXPECT_GT(m_Routine.m_iTrailCounter, 50);
  EXPECT_EQ(m_Routine.m_iMarkerState, CNarrationRoutine::kHidden);
  ASSERT_TRUE(RunUntil([this] { return m_Routine.m_iMarkerState != CNarrationRoutine::kHidden; }));
  // The trail is gone by the time the marker appears, and the map has not begun to zoom.
  EXPECT_EQ(m_Routine.m_iTrailState, CNarrationRoutine::kHidden);
  EXPECT_EQ(m_Routine.m_iMapState, kNarrationMapBefore);
  ASSERT_TRUE(RunUntil([this] { return m_Routine.m_iMapState == kNarrationMapZooming; }));
  EXPECT_EQ(m_Routine.m_iVeilState, CNarrationRoutine::kHidden);
  ASSERT_TRUE(RunUntilReading());
  EXPECT_EQ(m_Routine.m_iMapState, kNarrationMapDone);
  // The marker stands on the battle's point of the finished map.
  EXPECT_NEAR(m_Routine.m_fMarkerX, 64.0f + 0.625f * m_Routine.m_fLocationX, 1e-3f);
  EXPECT_NEAR(m_Routine.m_fMarkerY, 0.703125f * m_Routine.m_fLocationY, 1e-3f);
  // Page 0 of narration 0 shows one portrait.
  EXPECT_EQ(m_Routine.m_aiPageCount[0], 1);
  EXPECT_EQ(m_Routine.m_aiPageState[0], CNarrationRoutine::kOpening);
  Frame();
  EXPECT_FALSE(m_Routine.m_aPortrait[0][0].m_Picture.m_Prim.IsHidden());
  // Slots beyond the page's count must stay hidden.
  for (int32_t s = 1; s < 4; ++s) EXPECT_TRUE(m_Routine.m_aPortrait[0][s].m_Picture.m_Prim.IsHidden()) << s;
  m_Routine.Release();
}

TEST_F(NarrationRoutineTest, BackOnEitherPageEndsWithZero) {
  for (int32_t iPage : {0, 1}) {
    SCOPED_TRACE(iPage);
    WriteData();
    // A fresh screen for each page.
    m_Routine.~CNarrationRoutine();
    new (&m_Routine) CNarrationRoutine();
    m_Music = CStoryMusicDouble();
    m_Routine.Init(&m_iArg);
    ASSERT_TRUE(RunUntilReading());
    if (iPage == 1) {
      Frame(InputBit(3));  // completes the typing
      Frame(InputBit(3));  // turns the page
      ASSERT_TRUE(RunUntilReading());
      ASSERT_EQ(m_Routine.m_iPage, 1);
    }
    // Makes the double go on playing after a stop, so the test decides when the music ends.
    m_Music.m_bHoldAfterStop = true;
    Frame(InputBit(2));
    // The press is taken in one frame and the leaving state is checked after the next.
    Frame();
    EXPECT_EQ(m_Routine.m_iState, CNarrationRoutine::kLeaving);
    EXPECT_EQ(m_Music.m_dwLastFade, 200u);
    for (int32_t i = 0; i < 5; ++i) Frame();
    EXPECT_FALSE(m_Routine.IsFinished());  // the music has not stopped yet
    m_Music.m_bPlaying = false;
    Frame();
    EXPECT_TRUE(m_Routine.IsFinished());
    EXPECT_EQ(m_Routine.m_iResult, 0);
    // The pack is released and the archive closed so that the next pass can write and open a new
    // one.
    m_Routine.Release();
    GetLinkDataArchive()->Close();
  }
}

TEST_F(NarrationRoutineTest, ConfirmCompletesTypingThenTurnsThePageAndStartOverIsOfferedOnce) {
  WriteData();
  m_Routine.Init(&m_iArg);
  ASSERT_TRUE(RunUntilReading());
  Frame(InputBit(1));  // start-over is not offered on page 0
  EXPECT_EQ(m_Routine.m_iPage, 0);
  // Clears the sounds so far, so that the check below sees only those of this press.
  m_Se.m_adwPlayed.clear();
  Frame(InputBit(3));
  EXPECT_EQ(m_Routine.m_iTextState, CNarrationRoutine::kTextComplete);
  EXPECT_EQ(m_Routine.m_iPage, 0);
  EXPECT_EQ(m_Routine.m_aiPageState[0], CNarrationRoutine::kShown);  // the portraits jumped to their end
  // The confirm that completes the typing is silent; only the one that turns the page plays a
  // sound.
  EXPECT_TRUE(m_Se.m_adwPlayed.empty());
  Frame(InputBit(3));
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{2});
  EXPECT_EQ(m_Routine.m_iPage, 1);
  EXPECT_EQ(m_Routine.m_aiPageState[0], CNarrationRoutine::kClosing);
  ASSERT_TRUE(RunUntilReading());
  EXPECT_EQ(m_Routine.m_aiPageCount[1], 3);
  // Reaching page 1 is not enough: the offer comes only after its text is complete, and the extra
  // frame below gives the screen time to make it.
  EXPECT_EQ(m_Routine.m_byStartOverOffered, 0);
  ASSERT_TRUE(RunUntilComplete());
  Frame();
  EXPECT_EQ(m_Routine.m_byStartOverOffered, 1);

  m_Se.m_adwPlayed.clear();
  Frame(InputBit(1));
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{3});
  EXPECT_EQ(m_Routine.m_iPage, 0);
  EXPECT_EQ(m_Routine.m_byStartOverOffered, 0);
  // Starting over closes page 1's portraits while page 0 is set up again.
  EXPECT_EQ(m_Routine.m_aiPageState[1], CNarrationRoutine::kClosing);
  ASSERT_TRUE(RunUntilReading());
  Frame(InputBit(1));  // no longer offered
  EXPECT_EQ(m_Routine.m_iPage, 0);

  // Page 1 again, complete: confirm leaves with 0.
  Frame(InputBit(3));
  Frame(InputBit(3));
  ASSERT_TRUE(RunUntilReading());
  ASSERT_TRUE(RunUntilComplete());
  m_Se.m_adwPlayed.clear();
  Frame(InputBit(3));
  EXPECT_EQ(m_Se.m_adwPlayed, std::vector<uint32_t>{9});
  // The double does not hold the music here, so leaving takes only a few frames.
  ASSERT_TRUE(RunUntil([this] { return m_Routine.IsFinished(); }, 30));
  EXPECT_EQ(m_Routine.m_iResult, 0);
  m_Routine.Release();
}

TEST_F(NarrationRoutineTest, AnIdOutsideTheTableShowsNoPortraitsAndNoPlate) {
  WriteData();
  m_iArg = 500;
  m_Routine.Init(&m_iArg);
  EXPECT_EQ(m_Routine.m_iPortraitPacks, 0);
  // The picture count stands for no picture, which is why the plate stays hidden below while the
  // ring still shows.
  EXPECT_EQ(m_Routine.m_iPicture, kNarrationPictureCount);
  ASSERT_TRUE(RunUntil([this] { return m_Routine.m_iMarkerState != CNarrationRoutine::kHidden; }));
  Frame();
  EXPECT_TRUE(m_Routine.m_Marker.m_Plate.m_Prim.IsHidden());
  EXPECT_FALSE(m_Routine.m_Marker.m_Ring.m_Prim.IsHidden());
  ASSERT_TRUE(RunUntilReading());
  EXPECT_EQ(m_Routine.m_aiPageState[0], CNarrationRoutine::kHidden);
  EXPECT_EQ(m_Routine.m_iTextState, CNarrationRoutine::kHidden);  // no row for the entry
  // With no text to complete, a single confirm turns the page instead of the usual two.
  Frame(InputBit(3));
  EXPECT_EQ(m_Routine.m_iPage, 1);
  m_Routine.Release();
}

TEST_F(NarrationRoutineTest, AMissingPortraitPackEndsTheScreenWithOne) {
  WriteData(false);
  m_Routine.Init(&m_iArg);
  // Init itself ends the screen, before any frame has run. Frame and Release are still called
  // afterwards, since both must cope with a screen that did not load.
  EXPECT_TRUE(m_Routine.IsFinished());
  EXPECT_EQ(m_Routine.m_iResult, 1);
  Frame();
  m_Routine.Release();
}

}  // namespace
