// The graph's streaming thread against the main thread: 600 frames of the player's
// update and the movie's draw while movies are opened and closed 20 times, the copy
// into the texture and the drawing of it sharing the renderer's lock.

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sound/movie/movie_graph.h"
#include "sound/movie/movie_player.h"
#include "sound/movie_sound_services.h"
#include "tests/sound/movie/movie_fixture.h"

namespace {

using MoviePlayerThreadsTest = movie_test::MovieDeviceTest;

TEST_F(MoviePlayerThreadsTest, SixHundredFramesOverTwentyMoviesOpenedAndClosed) {
  CMoviePlayer* pPlayer = GetMoviePlayer();
  pPlayer->Reset(0, 1, false);
  uint32_t nDrawn = 0;
  for (int nMovie = 0; nMovie < 20; ++nMovie) {
    pPlayer->Open(nMovie % 2 == 0 ? 3 : 192);
    ASSERT_TRUE(IsPlayerMovieRunning());
    for (int nFrame = 0; nFrame < 30; ++nFrame) {
      pPlayer->Update();
      ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
      Log().Clear();
      DrawPlayerMovie();
      nDrawn += Calls(plat::GfxCall::DrawIndexedPrimitive).empty() ? 0 : 1;
      m_pDevice->EndScene();
      m_pDevice->Present();
      plat::Sleep(nFrame % 3 == 0 ? 1 : 16);
    }
    pPlayer->Close();
    EXPECT_FALSE(IsMovieOpen());
  }
  EXPECT_GT(nDrawn, 500u);
  EXPECT_EQ(plat::GetGfxForeignCallCount(D3D()), 0u);
}

}  // namespace
