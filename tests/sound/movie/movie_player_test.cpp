// The movie player: subtitles from the subtitle file, skipping, black frames, and the
// battle screen's movie methods.

#include "sound/movie/movie_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/screen_fade.h"
#include "platform/clock.h"
#include "platform/text_cp1251.h"
#include "sound/movie_sound_services.h"
#include "tests/sound/movie/movie_fixture.h"
#include "tools/subtitle_writer.h"
#include "ui/text/subtitle_layer.h"

namespace {

using movie_test::MovieDeviceTest;

class MoviePlayerTest : public MovieDeviceTest {
 protected:
  void SetUp() override {
    MovieDeviceTest::SetUp();
    m_pLayer = CSubtitleLayer::Create();
    ASSERT_NE(m_pLayer, nullptr);
    m_pPlayer = GetMoviePlayer();
    m_pPlayer->Reset(0, 1, true);
  }
  void TearDown() override {
    CSubtitleLayer::Release();
    MovieDeviceTest::TearDown();
  }
  void Bind(const std::map<uint32_t, tools::S_SUBTITLE_MOVIE_SPEC>& movies) {
    m_File = tools::BuildSubtitleFile(movies);
    BindSubtitleFile(m_File.data(), m_File.size());
  }
  // Frames of the player until the movie has ended (at most nMax).
  int RunUntilEnded(int nMax) {
    for (int i = 0; i < nMax; ++i) {
      m_pPlayer->Update();
      Press(0, 0);
      Press(1, 0);
      plat::Sleep(16);
      if (!IsPlayerMovieRunning()) return i + 1;
    }
    return -1;
  }

  CSubtitleLayer* m_pLayer = nullptr;
  CMoviePlayer* m_pPlayer = nullptr;
  std::vector<uint8_t> m_File;
};

TEST_F(MoviePlayerTest, Movies1And192HaveNoSubtitlesAndMovie3HasItsOwn) {
  Bind(tools::SampleSubtitles());
  for (uint32_t dwMovie : {1u, 192u, 193u}) {
    m_pPlayer->BuildSubtitles(dwMovie);
    for (const S_MOVIE_LINE_SLOT& slot : m_pPlayer->m_aLines) EXPECT_EQ(slot.dwStart, kMovieSlotDone) << dwMovie;
    for (const S_MOVIE_CAPTION_SLOT& slot : m_pPlayer->m_aCaptions) EXPECT_EQ(slot.dwKind, kMovieCaptionNone);
  }
  m_pPlayer->BuildSubtitles(3);
  EXPECT_EQ(m_pPlayer->m_aLines[0].dwStart, 6u);
  EXPECT_EQ(m_pPlayer->m_aLines[0].dwEnd, 14u);
  EXPECT_EQ(std::string(m_pPlayer->m_aLines[1].pszText), plat::Utf8ToCp1251("Войска уже в пути."));
  EXPECT_EQ(m_pPlayer->m_aLines[2].dwStart, kMovieSlotDone);
  EXPECT_EQ(m_pPlayer->m_aCaptions[1].dwKind, 6u);
  EXPECT_EQ(std::string(m_pPlayer->m_aCaptions[1].pszFirst), "");
}

// A line from frame 100 to 220 (59.94 frames a second) shows at 100 and goes at 220; a
// caption fades in at its start and starts fading out at its end.
TEST_F(MoviePlayerTest, ALineShowsAtItsStartFrameAndHidesAtItsEndFrame) {
  tools::S_SUBTITLE_MOVIE_SPEC movie;
  movie.lines = {{100, 220, "Строка"}};
  movie.captions = {{4, 150, 160, "Верх", "Низ"}};
  Bind({{5, movie}});
  m_pPlayer->BuildSubtitles(5);
  struct SStep {
    int32_t nFrame;
    uint32_t dwLine;     // the layer's line part
    uint32_t dwCaption;  // the layer's caption part
  };
  const SStep kSteps[] = {{-1, 11, 11}, {99, 11, 11}, {100, 2, 11}, {149, 2, 11}, {150, 2, 0},
                          {159, 2, 0},  {160, 2, 1},  {219, 2, 1},  {220, 11, 1}, {400, 11, 1}};
  for (const SStep& step : kSteps) {
    m_pPlayer->UpdateSubtitles(step.nFrame);
    EXPECT_EQ(m_pLayer->m_dwCaptionState, step.dwLine) << "frame " << step.nFrame;
    EXPECT_EQ(m_pLayer->m_dwState, step.dwCaption) << "frame " << step.nFrame;
  }
}

TEST_F(MoviePlayerTest, LinesPastSixteenAndCaptionsPastEightOrWithoutAPlaceAreLeftOut) {
  tools::S_SUBTITLE_MOVIE_SPEC movie;
  for (uint16_t i = 0; i < 20; ++i) movie.lines.push_back({i, static_cast<uint16_t>(i + 1), "x"});
  movie.captions.push_back({7, 1, 2, "a", "b"});   // the empty slot's kind
  movie.captions.push_back({40, 1, 2, "a", "b"});  // no such place
  for (uint16_t i = 0; i < 9; ++i) movie.captions.push_back({static_cast<uint16_t>(i % 7), i, 30, "c", "d"});
  // A stored time of 0xFFFF is a frame, not the slots' "done".
  movie.captions[2].wStart = 0xFFFF;
  Bind({{9, movie}});
  m_pPlayer->BuildSubtitles(9);
  EXPECT_EQ(m_pPlayer->m_aLines[15].dwStart, 15u);
  uint32_t nCaptions = 0;
  for (const S_MOVIE_CAPTION_SLOT& slot : m_pPlayer->m_aCaptions) nCaptions += slot.dwKind < 7 ? 1 : 0;
  EXPECT_EQ(nCaptions, 6u);  // 8 read, the two without a place dropped
  EXPECT_EQ(m_pPlayer->m_aCaptions[0].dwStart, 0xFFFFu);
}

TEST_F(MoviePlayerTest, OpenAndCloseShowThreeBlackFramesEach) {
  Log().Clear();
  m_pPlayer->Open(3);
  EXPECT_EQ(Presents(), 3u);
  EXPECT_TRUE(IsMovieOpen());
  EXPECT_TRUE(IsPlayerMovieRunning());
  Log().Clear();
  m_pPlayer->Close();
  EXPECT_EQ(Presents(), 3u);
  EXPECT_FALSE(IsMovieOpen());
  // A second close has no job: no black frames.
  Log().Clear();
  m_pPlayer->Close();
  EXPECT_EQ(Presents(), 0u);
}

TEST_F(MoviePlayerTest, WithASkipCountOf0TheButtonsDoNothing) {
  m_pPlayer->Reset(0, 0, true);
  m_pPlayer->Open(3);
  Press(0, 0x104);
  m_pPlayer->Update();
  EXPECT_EQ(m_pPlayer->m_bySkipping, 0);
  EXPECT_TRUE(m_Sound.ids.empty());
  EXPECT_TRUE(IsScreenFadeFinished());
}

// Each pressing player plays sound 3 once; the fade to black takes 0.25 s (15 frames),
// then the movie stops.
TEST_F(MoviePlayerTest, ASkipPlaysSound3PerPressingPlayerFadesAQuarterSecondThenStops) {
  m_pPlayer->Reset(2, 2, true);
  m_pPlayer->Open(3);
  Press(0, 0x4);
  Press(1, 0x100);
  m_pPlayer->Update();
  EXPECT_EQ(m_Sound.ids, (std::vector<uint32_t>{3, 3}));
  EXPECT_EQ(m_pPlayer->m_bySkipping, 1);
  Press(0, 0x4);  // pressing again while skipping plays nothing more
  int nFrames = 1;
  while (IsPlayerMovieRunning() && nFrames < 100) {
    m_pPlayer->Update();
    Press(0, 0);
    Press(1, 0);
    ++nFrames;
  }
  EXPECT_EQ(m_Sound.ids.size(), 2u);
  EXPECT_EQ(nFrames, 16);  // 15 frames of fade, then the frame that stops it
  EXPECT_NE(GetMovieJob()->pGraph, nullptr);
  EXPECT_EQ(GetMovieJob()->pGraph->m_dwState, kMovieGraphEnded);
}

TEST_F(MoviePlayerTest, AMovieThatEndsByItselfStopsRunning) {
  m_pPlayer->Open(3);
  const int nFrames = RunUntilEnded(100);
  EXPECT_GE(nFrames, 30);  // about half a second of 16 ms frames
  EXPECT_LE(nFrames, 34);
  EXPECT_TRUE(m_Sound.ids.empty());
}

TEST_F(MoviePlayerTest, AMissingMovieOpensAJobWithoutAGraph) {
  m_pPlayer->Open(50);
  EXPECT_TRUE(IsMovieOpen());
  EXPECT_FALSE(IsPlayerMovieRunning());
  EXPECT_EQ(m_pPlayer->m_dwMovie, 50u);
}

// The battle screen's methods: 193 opens the number the event script set; the mode
// gives the players who may skip.
TEST_F(MoviePlayerTest, TheBattleOpensTheNumberItSetAndItsModeDecidesWhoSkips) {
  ResetMoviePlayerForBattle(0, false);
  EXPECT_EQ(m_pPlayer->m_dwSkipPlayers, 0u);
  EXPECT_FALSE(IsPlayerMovieSubtitleOn());
  ResetMoviePlayerForBattle(2, true);
  EXPECT_EQ(m_pPlayer->m_dwSkipPlayers, 2u);
  EXPECT_EQ(m_pPlayer->m_dwMovie, kNoMovie);
  EXPECT_TRUE(IsPlayerMovieSubtitleOn());
  SetMoviePlayerNumber(1);
  OpenPlayerMovie(kNoMovie);
  EXPECT_EQ(m_pPlayer->m_dwMovie, 1u);
  EXPECT_TRUE(IsPlayerMovieRunning());
  plat::Sleep(100);
  UpdatePlayerMovie();
  Log().Clear();
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  DrawPlayerMovie();
  m_pDevice->EndScene();
  EXPECT_FALSE(Calls(plat::GfxCall::DrawIndexedPrimitive).empty());
  ClosePlayerMovie();
  EXPECT_FALSE(IsPlayerMovieRunning());
  EXPECT_FALSE(IsMovieOpen());
}

}  // namespace
