// The two movie screens driven frame by frame: no movie, a missing file, skipping with
// and without a fade, a movie that may not be skipped, and the visit's log line.

#include <gtest/gtest.h>


#include "app/routine.h"
#include "platform/clock.h"
#include "screens/movie/ims_movie_routine.h"
#include "screens/movie/simple_movie_routine.h"
#include "sound/movie_sound_services.h"
#include "tests/sound/movie/movie_fixture.h"
#include "ui/text/subtitle_layer.h"

namespace {

class MovieRoutinesTest : public movie_test::MovieDeviceTest {
 protected:
  // Frames of the screen until it reports a result (at most nMax); the result.
  template <class TRoutine>
  int32_t RunFrames(TRoutine& routine, int nMax, int* pnFrames) {
    int n = 0;
    while (routine.m_iResult == kRoutineResultRunning && n < nMax) {
      routine.Update();
      Press(0, 0);
      if (m_pDevice->BeginScene(kBlack, 1.0f)) {
        routine.Draw();
        m_pDevice->EndScene();
      }
      plat::Sleep(16);
      ++n;
    }
    *pnFrames = n;
    return routine.m_iResult;
  }
};

TEST_F(MovieRoutinesTest, Kind0WithNoMovieOrAMissingFileEndsAtOnceWith0) {
  for (int32_t iMovie : {193, 500, -1, 50}) {
    S_MOVIE_ARGS args{iMovie, false};
    CSimpleMovieRoutine routine;
    routine.Init(&args);
    routine.Update();
    EXPECT_EQ(routine.m_iResult, 0) << iMovie;
    routine.Release();
    EXPECT_FALSE(IsMovieOpen());
  }
}

TEST_F(MovieRoutinesTest, Kind0PlaysToTheEndWith0AndIgnoresTheSkipWhenNotSkippable) {
  S_MOVIE_ARGS args{192, false};
  CSimpleMovieRoutine routine;
  routine.Init(&args);
  EXPECT_TRUE(IsMovieOpen());
  Press(0, 0x104);
  routine.Update();
  EXPECT_EQ(routine.m_iResult, kRoutineResultRunning);
  EXPECT_TRUE(m_Sound.ids.empty());
  int nFrames = 0;
  EXPECT_EQ(RunFrames(routine, 100, &nFrames), 0);
  EXPECT_GE(nFrames, 29);  // about half a second of 16 ms frames
  routine.Release();
  EXPECT_FALSE(IsMovieOpen());
}

// A kind-0 skip ends the screen in the frame of the press, without a fade.
TEST_F(MovieRoutinesTest, ASkippableKind0MovieEndsWith1InTheFrameOfThePress) {
  S_MOVIE_ARGS args{1, true};
  CSimpleMovieRoutine routine;
  routine.Init(&args);
  routine.Update();
  EXPECT_EQ(routine.m_iResult, kRoutineResultRunning);
  Press(0, 0x100);
  routine.Update();
  EXPECT_EQ(routine.m_iResult, 1);
  EXPECT_EQ(m_Sound.ids, std::vector<uint32_t>{3});
  routine.Release();
}

// A kind-6 skip fades to black over 0.25 s first; the screen then ends with 0.
TEST_F(MovieRoutinesTest, AKind6SkipFadesFirstAndEndsWith0) {
  int32_t iMovie = 3;
  CImsMovieRoutine routine;
  routine.Init(&iMovie);
  ASSERT_NE(GetSubtitleLayer(), nullptr);
  routine.Update();
  Press(0, 0x4);
  routine.Update();
  EXPECT_EQ(routine.m_iResult, kRoutineResultRunning);
  EXPECT_EQ(m_Sound.ids, std::vector<uint32_t>{3});
  int nFrames = 0;
  EXPECT_EQ(RunFrames(routine, 100, &nFrames), 0);
  EXPECT_EQ(nFrames, 15);
  routine.Release();
  EXPECT_EQ(GetSubtitleLayer(), nullptr);
  EXPECT_FALSE(IsMovieOpen());
}

TEST_F(MovieRoutinesTest, Kind6WithAMissingMovieEndsAtOnceAndPlaysToTheEndOtherwise) {
  int32_t iMissing = 60;
  CImsMovieRoutine missing;
  missing.Init(&iMissing);
  missing.Update();
  EXPECT_EQ(missing.m_iResult, 0);
  missing.Release();

  int32_t iMovie = 3;
  CImsMovieRoutine routine;
  routine.Init(&iMovie);
  int nFrames = 0;
  EXPECT_EQ(RunFrames(routine, 100, &nFrames), 0);
  EXPECT_GE(nFrames, 29);
  routine.Release();
}

// The visit's log line names the movie (RunRoutineOfKind puts it before the result).
TEST_F(MovieRoutinesTest, EachScreenDescribesItsVisitByItsMovie) {
  S_MOVIE_ARGS args{192, false};
  CSimpleMovieRoutine simple;
  simple.m_pArgs = &args;
  char szVisit[32];
  simple.DescribeVisit(szVisit, sizeof(szVisit));
  EXPECT_STREQ(szVisit, "movie 192");
  CImsMovieRoutine story;
  story.m_iMovie = 70;
  story.DescribeVisit(szVisit, sizeof(szVisit));
  EXPECT_STREQ(szVisit, "movie 70");
  ClearRoutineRegistry();
  RegisterMovieRoutines();
  EXPECT_TRUE(IsRoutineRegistered(kRoutineSimpleMovie));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineStoryMovie));
  ClearRoutineRegistry();
}

}  // namespace
