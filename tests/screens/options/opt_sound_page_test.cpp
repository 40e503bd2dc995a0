// The sound page: volumes stored and applied, the defaults, the music test's states
// (locked entries, a new entry while one plays, a track that ends, stop, leaving), the
// now-playing panel and the guide texts.
#include "screens/options/opt_sound_page.h"

#include <gtest/gtest.h>

#include "tests/screens/options/option_fixture.h"

namespace option_test {
namespace {

// Drives the sound page through the option screen and reads its state directly. The recording
// doubles for music and sounds show which tracks, stops and effects the page asked for.
class OptSoundPageTest : public OptionTest {
 protected:
  COptSoundPage& Page() { return m_Routine.m_SoundPage; }
  void UnlockEntry(int32_t iEntry) {
    // One bit for each entry, lowest bit first: entry 29 is byte 3, bit 5 (mask 0x20), and entry
    // 30 is bit 6 of the same byte.
    GetGameData()->m_Settings.m_abyMusicUnlock[iEntry / 8] |= static_cast<uint8_t>(1u << (iEntry % 8));
  }
  // Cursor to the music test row, the list to the entry.
  void ToMusicRow(int32_t iEntry) {
    while (Page().m_iCursor != COptSoundPage::kRowMusicTest) Frame(0, kDown);
    while (Page().m_iListEntry != iEntry) Frame(0, kRight);
    // Drops the sounds of the cursor and list steps above, whose number depends on the entry, so
    // that a test sees just what its own input plays.
    TakeSounds();
  }
  uint32_t GuideText() const { return GetButtonGuide()->m_dwText; }
};

// Volumes stop at their ends, unlike the game page's values, which wrap. The three start values
// cover the lower end, the upper end and a value out of range.
TEST_F(OptSoundPageTest, VolumesStepWithinZeroToFifteenAndDefaultsSetAllToFifteen) {
  GetGameData()->m_Settings.m_iMusicVolume = 0;
  GetGameData()->m_Settings.m_iEffectVolume = 15;
  GetGameData()->m_Settings.m_iVoiceVolume = 99;  // out of range: shown as 15
  StartScreen();
  OpenPage(kOptRowSound);
  EXPECT_EQ(Page().m_aiVolume[0], 0);
  EXPECT_EQ(Page().m_aiVolume[2], 15);
  // The command holds its own copy of the volumes for drawing, so the limited value has to arrive
  // there as well as in the page.
  EXPECT_EQ(m_Routine.m_Command.m_aiVolume[COptCommand::kVolumeVoice], 15);
  Frame(0, kLeft);
  EXPECT_TRUE(TakeSounds().empty()) << "left at 0 plays nothing";
  Frame(0, kRight);
  EXPECT_EQ(GetGameData()->m_Settings.m_iMusicVolume, 1);
  EXPECT_EQ(m_Routine.m_Command.m_aiVolume[COptCommand::kVolumeMusic], 1);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{1}));
  Frame(0, kDown);
  TakeSounds();
  Frame(0, kRight);
  EXPECT_TRUE(TakeSounds().empty()) << "right at 15 plays nothing";
  Frame(0, kLeft);
  EXPECT_EQ(GetGameData()->m_Settings.m_iEffectVolume, 14) << "row 1 is dword 42, the sound effects";
  // From row 1 the first up reaches row 0 and the second wraps to row 4, the last one.
  Frame(0, kUp);
  Frame(0, kUp);  // wraps to the defaults row
  EXPECT_EQ(Page().m_iCursor, 4);
  TakeSounds();
  // Before this the volumes are 1, 14 and the out-of-range 99, so each of the three has to change
  // to reach 15.
  Frame(kDecide);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{2}));
  const S_GAME_SETTINGS& s = GetGameData()->m_Settings;
  EXPECT_EQ(s.m_iMusicVolume, 15);
  EXPECT_EQ(s.m_iEffectVolume, 15);
  EXPECT_EQ(s.m_iVoiceVolume, 15);
  for (int32_t v : m_Routine.m_Command.m_aiVolume) EXPECT_EQ(v, 15);
}

// The fixture starts from fresh game data and nothing is unlocked here, so entry 5 is refused with
// sound 5 in place of the decide sound 2, and no track is requested.
TEST_F(OptSoundPageTest, ALockedEntryRefusesAndChangesNothing) {
  StartScreen();
  OpenPage(kOptRowSound);
  ToMusicRow(5);
  EXPECT_EQ(m_Routine.m_Command.m_byMusicRowSelected, 1);
  EXPECT_EQ(m_Routine.m_Command.m_byMusicUnlocked, 0);
  Frame(kDecide);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{5}));
  EXPECT_TRUE(m_Music.m_adwRequests.empty());
  EXPECT_EQ(Page().m_iMusicState, COptSoundPage::kMusicIdle);
  EXPECT_EQ(Page().m_iPanelState, COptSoundPage::kPanelHidden);
}

// One run through the music test's states: idle, playing, restarted, stopping with an entry
// pending, playing the new entry, idle again. The request and stop lists of the music double grow
// over the whole test, so later checks count the earlier steps too.
TEST_F(OptSoundPageTest, PlayingSwitchingRestartingStoppingAndLeaving) {
  UnlockEntry(29);
  UnlockEntry(30);
  StartScreen();
  OpenPage(kOptRowSound);
  ToMusicRow(29);
  EXPECT_EQ(GuideText(), 40u);
  Frame(kDecide);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{2}));
  // The list entry is not the track number: entry 29 gives track 25 and entry 30 gives track 31.
  EXPECT_EQ(m_Music.m_adwRequests, (std::vector<uint32_t>{25})) << "entry 29 plays track 25";
  EXPECT_FLOAT_EQ(m_Music.m_fVolume, 0.563f);
  EXPECT_EQ(Page().m_iPanelState, COptSoundPage::kPanelOpening);
  EXPECT_EQ(GuideText(), 43u) << "the music row's text while playing";
  // The request goes out in the frame of the decide; the state is checked as playing one frame
  // later.
  Frame();
  EXPECT_EQ(Page().m_iMusicState, COptSoundPage::kMusicPlaying);
  ASSERT_TRUE(RunUntil([&] { return Page().m_iPanelState == COptSoundPage::kPanelShown; }));

  // A track that ends by itself starts again.
  m_Music.EndTrack();
  Frame();
  // The same track is requested again without a stop in between: the stop list checked further
  // down still holds a single fade, from the switch to entry 30.
  EXPECT_EQ(m_Music.m_adwRequests, (std::vector<uint32_t>{25, 25}));

  // A new entry while one plays: stopped at once, the new one once the stream stopped.
  m_Music.m_nStopDelay = 3;
  Frame(0, kRight);
  Frame(kDecide);
  // A fade of 0 is the stop at once. The delay set on the double keeps the stream running for a
  // while, so the stopping state and the pending entry can be seen before the third request.
  EXPECT_EQ(m_Music.m_adwStopFades, (std::vector<uint32_t>{0}));
  EXPECT_EQ(Page().m_iMusicState, COptSoundPage::kMusicStopping);
  EXPECT_EQ(Page().m_iPending, 30);
  // The first two requests are the start and restart of track 25, so the third is the pending
  // entry. The limit of 10 frames leaves room for the stop delay of 3.
  ASSERT_TRUE(RunUntil([&] { return m_Music.m_adwRequests.size() == 3; }, 10));
  EXPECT_EQ(m_Music.m_adwRequests.back(), 31u) << "entry 30 plays track 31";
  EXPECT_EQ(Page().m_iCurrent, 30);

  // Stop: the test ends and the panel closes.
  m_Music.m_nStopDelay = 0;
  Frame();
  TakeSounds();
  Frame(kStop);
  EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(Page().m_iPanelState, COptSoundPage::kPanelClosing);
  Frame();
  EXPECT_EQ(Page().m_iMusicState, COptSoundPage::kMusicIdle);
  EXPECT_EQ(GuideText(), 40u);
  Frame(kStop);
  EXPECT_TRUE(TakeSounds().empty()) << "stop while idle does nothing";

  // Leaving the page stops the test.
  Frame(kDecide);
  ASSERT_TRUE(m_Music.m_bPlaying);
  // Earlier steps have already filled the list, so leaving is measured as exactly one stop more
  // than this count.
  const size_t nStops = m_Music.m_adwStopFades.size();
  Frame(kBack);
  ASSERT_TRUE(RunUntil([&] { return m_Routine.m_iPageState == kOptPageTopMenu; }));
  EXPECT_EQ(m_Music.m_adwStopFades.size(), nStops + 1);
  EXPECT_EQ(m_Music.m_adwStopFades.back(), 0u);
  EXPECT_FALSE(m_Music.m_bPlaying);
}

// The panel widens from its centre. The distance from the centre to the icon's left edge therefore
// measures how far it has opened.
TEST_F(OptSoundPageTest, ThePanelOpensByItsWidthAndShowsTheTracksTexts) {
  UnlockEntry(0);
  StartScreen();
  OpenPage(kOptRowSound);
  ToMusicRow(0);
  Frame(kDecide);
  Frame();
  const float fCX = Page().m_fPanelX + COptSoundPage::kPanelWidth * 0.5f;
  // A reference, so the later checks read the icon's new place, while fHalfOpen keeps the distance
  // from the opening phase.
  const CPrimSprt& icon = Page().m_Panel.m_Icon;
  const float fHalfOpen = fCX - icon.m_fX0;
  ASSERT_TRUE(RunUntil([&] { return Page().m_iPanelState == COptSoundPage::kPanelShown; }));
  Frame();
  EXPECT_GT(fCX - icon.m_fX0, fHalfOpen) << "wider once shown";
  // Fully open, the icon sits 16 units inside the panel's left edge.
  EXPECT_FLOAT_EQ(icon.m_fX0, Page().m_fPanelX + 16.0f);
  EXPECT_EQ(Page().m_iShownTrack, 0);
  EXPECT_GT(Page().m_dwTitleGlyphs, 0u);
  // The line is expected to give one glyph for each byte of its text.
  EXPECT_EQ(Page().m_adwLineGlyphs[0], std::string(GetOptMusicLine(0, 0)).size());
}

}  // namespace
}  // namespace option_test
