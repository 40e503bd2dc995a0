#include "sound/movie_sound_services.h"

#include "app/routine.h"
#include "battle/services/battle_sound_services.h"
#include "engine/system/debug_print.h"
#include "sound/movie/movie_graph.h"
#include "sound/movie/movie_player.h"

void SetMoviePlayerNumber(uint32_t dwMovie) { GetMoviePlayer()->m_dwMovie = dwMovie; }

void ResetMoviePlayerForBattle(int32_t nMode, bool bSubtitles) {
  const uint32_t dwSkipPlayers = nMode > 0 ? static_cast<uint32_t>(nMode) : 0;
  GetMoviePlayer()->Reset(nMode, dwSkipPlayers, bSubtitles);
}

void OpenPlayerMovie(uint32_t dwMovie) { GetMoviePlayer()->Open(dwMovie); }
void UpdatePlayerMovie() { GetMoviePlayer()->Update(); }
void ClosePlayerMovie() { GetMoviePlayer()->Close(); }

bool IsPlayerMovieRunning() {
  const S_MOVIE_JOB* pJob = GetMovieJob();
  return pJob != nullptr && pJob->pGraph != nullptr && pJob->pGraph->m_dwState != kMovieGraphEnded;
}

void DrawPlayerMovie() { CMovieGraph::Draw(GetMovieJob()); }
bool IsPlayerMovieSubtitleOn() { return GetMoviePlayer()->m_bSubtitles; }
bool IsMovieOpen() { return IsMovieJobOpen(); }

namespace {

// Stands for the sound managers' services object until it exists: the movie methods,
// and no music or sound.
class CMovieOnlySoundServices final : public IBattleSoundServices {
 public:
  bool IsBattleMusicPlaying() override { return false; }
  void StopBattleMusic(uint32_t dwFadeMs) override { (void)dwFadeMs; }
  void RequestBattleMusic(int32_t nTrack, float fVolume) override {
    (void)fVolume;
    zeb2::DebugPrintf("RequestBattleMusic(%d): no music manager in this program; the track does not start\n", nTrack);
  }
  int32_t GetPlayingBattleMusicTrack() override { return -1; }

  void SetMovieNumber(uint32_t dwMovie) override { SetMoviePlayerNumber(dwMovie); }
  void ResetMoviePlayer(int32_t nMode, bool bSubtitles) override { ResetMoviePlayerForBattle(nMode, bSubtitles); }
  void OpenMovie(uint32_t dwMovie) override { OpenPlayerMovie(dwMovie); }
  void UpdateMovie() override { UpdatePlayerMovie(); }
  bool IsMovieRunning() override { return IsPlayerMovieRunning(); }
  void CloseMovie() override { ClosePlayerMovie(); }
  void DrawMovie() override { DrawPlayerMovie(); }
  bool IsMovieSubtitleOn() override { return IsPlayerMovieSubtitleOn(); }
};

// Stands for the sound managers' routine step until it exists: no sound step, and the
// movie player's open movie.
class CMovieOnlyRoutineSoundStep final : public IRoutineSoundStep {
 public:
  void UpdateFrame() override {}
  bool IsMovieOpen() override { return ::IsMovieOpen(); }
};

CMovieOnlySoundServices g_MovieOnlySoundServices;
CMovieOnlyRoutineSoundStep g_MovieOnlyRoutineSoundStep;

}  // namespace

void RegisterMovieSoundServices() {
  RegisterBattleSoundServices(&g_MovieOnlySoundServices);
  SetRoutineSoundStep(&g_MovieOnlyRoutineSoundStep);
}
