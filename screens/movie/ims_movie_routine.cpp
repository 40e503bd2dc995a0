/*
 * Plays one numbered story movie as a routine, with the shared movie player doing the opening,
 * skipping and closing. Init opens the movie, Update ends the routine once the graph is missing or
 * has ended, and Release closes player and subtitle layer.
 */
#include "screens/movie/ims_movie_routine.h"

#include <cstdio>

#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "screens/movie/simple_movie_routine.h"
#include "sound/movie/movie_graph.h"
#include "sound/movie/movie_player.h"
#include "ui/draw/prim_queue.h"
#include "ui/text/subtitle_layer.h"

void CImsMovieRoutine::Init(void* pArgs) {
  m_pArgs = static_cast<int32_t*>(pArgs);
  m_iMovie = m_pArgs != nullptr ? *m_pArgs : static_cast<int32_t>(kNoMovie);
  CMoviePlayer* pPlayer = GetMoviePlayer();
  // A story movie: player 1 may skip it; subtitles as the option says.
  pPlayer->Reset(0, 1, GetGameData()->m_Settings.m_iSubtitlesOff == 0);
  CSubtitleLayer::Create();
  pPlayer->Open(m_iMovie >= 0 ? static_cast<uint32_t>(m_iMovie) : kNoMovie);
}

void CImsMovieRoutine::Update() {
  S_MOVIE_JOB* pJob = GetMovieJob();
  CMovieGraph* pGraph = pJob != nullptr ? pJob->pGraph : nullptr;
  // Events are polled first, and the state is read again after the player's update, so a stop made
  // there ends the routine on the same frame.
  if (pGraph != nullptr) pGraph->PollEvents();
  if (pGraph != nullptr && pGraph->m_dwState != kMovieGraphEnded) GetMoviePlayer()->Update();
  // A skip ends here too: the player stops the graph once its fade is over.
  if (pGraph == nullptr || pGraph->m_dwState == kMovieGraphEnded) m_iResult = 0;
}

void CImsMovieRoutine::Draw() {
  CMovieGraph::Draw(GetMovieJob());
  if (GetMoviePlayer()->m_bSubtitles) {
    CSubtitleLayer::Draw(GetSubtitleLayer());
    // The queued subtitles are flushed here so that the fade drawn next covers them too.
    if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  }
  DrawScreenFade();
}

void CImsMovieRoutine::Release() {
  GetMoviePlayer()->Close();
  CSubtitleLayer::Release();
}

void CImsMovieRoutine::DescribeVisit(char* pszOut, size_t nSize) const {
  std::snprintf(pszOut, nSize, "movie %d", static_cast<int>(m_iMovie));
}

void RegisterMovieRoutines() {
  RegisterRoutine<CSimpleMovieRoutine>(kRoutineSimpleMovie);
  RegisterRoutine<CImsMovieRoutine>(kRoutineStoryMovie);
}
