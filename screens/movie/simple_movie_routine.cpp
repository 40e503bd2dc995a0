/*
 * Plays one numbered movie straight through the movie job, without the movie player. Init opens
 * and starts it, Update watches for a skip or the end, and Release closes the job between black
 * frames.
 */
#include "screens/movie/simple_movie_routine.h"

#include <cstdio>

#include "app/input/input_system.h"
#include "sound/movie/movie_graph.h"
#include "sound/movie/movie_player.h"
#include "ui/services/ui_sound_services.h"

namespace {

// The movie of a block; none without one, and for numbers from 193 up.
uint32_t MovieOf(const S_MOVIE_ARGS* pArgs) {
  if (pArgs == nullptr || pArgs->movie < 0 || static_cast<uint32_t>(pArgs->movie) > kLastMovieNumber) return kNoMovie;
  return static_cast<uint32_t>(pArgs->movie);
}

}  // namespace

void CSimpleMovieRoutine::Init(void* pArgs) {
  m_pArgs = static_cast<S_MOVIE_ARGS*>(pArgs);
  PresentMovieBlackFrames();
  S_MOVIE_JOB* pJob = CreateMovieJob();
  const uint32_t dwMovie = MovieOf(m_pArgs);
  // The tests run left to right, and the file has to be opened before the graph's control is
  // looked at. If one fails, nothing is started and the state is not set to running.
  if (pJob != nullptr && dwMovie != kNoMovie && OpenMovieFile(dwMovie) && pJob->pGraph->m_pControl != nullptr) {
    pJob->pGraph->m_pControl->Run();
    pJob->pGraph->m_dwState = kMovieGraphRunning;
  }
}

void CSimpleMovieRoutine::Update() {
  if (m_pArgs != nullptr && m_pArgs->mayBeSkipped && (GetInputRecord(0).pressed & kMovieSkipMask) != 0) {
    PlayUiSe(kMovieSkipSound, 1.0f);
    m_iResult = 1;
  }
  S_MOVIE_JOB* pJob = GetMovieJob();
  CMovieGraph* pGraph = pJob != nullptr ? pJob->pGraph : nullptr;
  // A missing job or graph counts as ended, so the routine cannot wait forever on one.
  if (pGraph != nullptr) pGraph->PollEvents();
  // Checked after the skip: a skip on the frame the movie ends gives 0.
  if (pGraph == nullptr || pGraph->m_dwState == kMovieGraphEnded) m_iResult = 0;
}

void CSimpleMovieRoutine::Draw() { CMovieGraph::Draw(GetMovieJob()); }

void CSimpleMovieRoutine::Release() {
  CloseMovieJob();
  PresentMovieBlackFrames();
}

void CSimpleMovieRoutine::DescribeVisit(char* pszOut, size_t nSize) const {
  std::snprintf(pszOut, nSize, "movie %d", m_pArgs != nullptr ? static_cast<int>(m_pArgs->movie) : 193);
}
