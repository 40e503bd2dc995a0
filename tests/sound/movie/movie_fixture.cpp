/*
 * Builds the surroundings of the movie tests and takes them down after each one. SetUp switches to
 * the virtual clock, resets the scripted movie and sound layers, brings up the device and enters
 * the folder of generated movies. TearDown closes the player and its job first, because it then
 * checks that no movie object is still alive. TextureFrame and Press let a test read the shown
 * frame and feed buttons.
 */
#include "tests/sound/movie/movie_fixture.h"

#include <unistd.h>

#include "app/input/input_system.h"
#include "app/screen_fade.h"
#include "platform/clock.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "sound/movie/movie_graph.h"
#include "sound/movie/movie_player.h"
#include "sound/movie/video_texture_renderer.h"
#include "tools/movie_writer.h"
#include "ui/draw/screen_fader.h"

namespace movie_test {

namespace {

// The process id in the name keeps test programs running at the same time out of each other's
// folder.
struct SFolder {
  SFolder() {
    path = std::filesystem::temp_directory_path() / ("tv_sound_movies_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "movie");
    tools::S_MOVIE_SPEC spec;
    spec.dwTag = 3;
    tools::WriteMovieFile(path / "movie" / "movie003.wmv", spec);
    spec.dwTag = 1;
    tools::WriteMovieFile(path / "movie" / "movie001.wmv", spec);
    spec.dwTag = 192;
    spec.bTone = true;
    tools::WriteMovieFile(path / "movie" / "movie000_00.wmv", spec);
    tools::S_MOVIE_SPEC wide;
    wide.dwWidth = 720;
    wide.dwHeight = 16;
    wide.dwFrames = 4;
    tools::WriteMovieFile(path / "movie" / "movie010.wmv", wide);
  }
  ~SFolder() {
    std::error_code ec;
    // The error_code form is used because an exception must not leave a destructor.
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

}  // namespace

const std::filesystem::path& MovieFolder() {
  static SFolder folder;
  return folder.path;
}

void MovieDeviceTest::SetUp() {
  plat::UseVirtualClock();
  plat::movie::Script().Reset();
  plat::sound::Script().Reset();
  ASSERT_TRUE(m_Heap.IsLaid());
  zeb2::DeviceTest::SetUp();
  m_OldFolder = std::filesystem::current_path();
  std::filesystem::current_path(MovieFolder());
  RegisterUiSoundServices(&m_Sound);
  RegisterScreenFaderAsScreenFade();
  CScreenFader::GetInstance().ResetLayout();
  StartScreenFade(0, 0.0f);
  ResetInputRecords();
}

void MovieDeviceTest::TearDown() {
  GetMoviePlayer()->Close();
  CloseMovieJob();
  BindSubtitleFile(nullptr, 0);
  RegisterUiSoundServices(nullptr);
  RegisterScreenFade(nullptr);
  ResetInputRecords();
  // The working folder is restored so that later tests do not depend on the movie folder.
  std::filesystem::current_path(m_OldFolder);
  EXPECT_EQ(plat::movie::Script().LiveObjects(), 0u);
  zeb2::DeviceTest::TearDown();
  plat::UseRealClock();
}

int32_t MovieDeviceTest::TextureFrame() {
  S_MOVIE_JOB* pJob = GetMovieJob();
  if (pJob == nullptr || pJob->pGraph == nullptr || pJob->pGraph->m_pRenderer == nullptr) return -1;
  CVideoTextureRenderer* pRenderer = pJob->pGraph->m_pRenderer;
  // The lock is held until the bars are read, so that the renderer cannot change the texture or
  // its size halfway.
  pRenderer->Lock();
  int32_t nFrame = -1;
  void* pBits = nullptr;
  if (pRenderer->m_pTexture != nullptr) {
    const int32_t nPitch = pRenderer->m_pTexture->LockRect(&pBits, 0, 0);
    if (pBits != nullptr) {
      nFrame = static_cast<int32_t>(tools::ReadMovieBars(static_cast<const uint8_t*>(pBits), pRenderer->m_dwWidth,
                                                         pRenderer->m_dwHeight, static_cast<uint32_t>(nPitch), 4, 0));
      pRenderer->m_pTexture->UnlockRect(0);
    }
  }
  pRenderer->Unlock();
  return nFrame;
}

// Replaces the whole mask, so passing 0 takes an earlier press back.
void MovieDeviceTest::Press(uint32_t dwPlayer, uint64_t qwMask) { GetInputRecord(dwPlayer).pressed = qwMask; }

}  // namespace movie_test
