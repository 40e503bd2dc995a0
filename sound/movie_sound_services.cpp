/*
 * Passes the battle screen's and the sound step's movie calls on to the movie player and its job,
 * keeping no state of its own.
 */
#include "sound/movie_sound_services.h"

#include "sound/movie/movie_graph.h"
#include "sound/movie/movie_player.h"

void SetMoviePlayerNumber(uint32_t dwMovie) { GetMoviePlayer()->m_dwMovie = dwMovie; }

void ResetMoviePlayerForBattle(int32_t nMode, bool bSubtitles) {
  // A negative mode counts as no players, instead of wrapping to a huge unsigned number.
  const uint32_t dwSkipPlayers = nMode > 0 ? static_cast<uint32_t>(nMode) : 0;
  GetMoviePlayer()->Reset(nMode, dwSkipPlayers, bSubtitles);
}

void OpenPlayerMovie(uint32_t dwMovie) { GetMoviePlayer()->Open(dwMovie); }
void UpdatePlayerMovie() { GetMoviePlayer()->Update(); }
void ClosePlayerMovie() { GetMoviePlayer()->Close(); }

bool IsPlayerMovieRunning() {
  const S_MOVIE_JOB* pJob = GetMovieJob();
  // A job can exist without a graph; that counts as not running.
  return pJob != nullptr && pJob->pGraph != nullptr && pJob->pGraph->m_dwState != kMovieGraphEnded;
}

void DrawPlayerMovie() { CMovieGraph::Draw(GetMovieJob()); }
bool IsPlayerMovieSubtitleOn() { return GetMoviePlayer()->m_bSubtitles; }
bool IsMovieOpen() { return IsMovieJobOpen(); }
