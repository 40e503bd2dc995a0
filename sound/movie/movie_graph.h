// The movie graph: a filter graph from the Windows Media file source to the video
// texture renderer, and the movie job that holds the one graph of the open movie.
// The main thread builds, polls, draws and stops it; the graph's streaming thread
// fills the renderer's texture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/movie.h"

class CVideoTextureRenderer;

// Movie numbers 0 to 192; 193 means none.
constexpr uint32_t kLastMovieNumber = 192;
constexpr uint32_t kNoMovie = 193;
// Frames of the movie timeline.
constexpr float kMovieFrameRate = 59.94f;
// Paths of the movie files, in wide characters with the terminating zero.
constexpr size_t kMoviePathLength = 260;

// The graph's state word.
enum EMovieGraphState : uint32_t {
  kMovieGraphEnded = 0,
  kMovieGraphBuilding = 1,
  kMovieGraphRunning = 2,
  kMovieGraphNone = 4,  // no graph, or no event interface
};

// Hundredths of a decibel of the movie volume levels 0 to 15 (15 and above: full).
int32_t GetMovieVolume(uint32_t dwLevel);

class CMovieGraph;

// The movie job: the graph of the open movie, or none.
struct S_MOVIE_JOB {
  CMovieGraph* pGraph = nullptr;
  uint32_t dwFlag = 0;
};

class CMovieGraph {
 public:
  CMovieGraph() = default;
  // As Stop.
  ~CMovieGraph();
  CMovieGraph(const CMovieGraph&) = delete;
  CMovieGraph& operator=(const CMovieGraph&) = delete;

  // Builds the graph for the file; a negative result (the failing call's) leaves
  // nothing taken.
  int32_t Open(const wchar_t* pPath, float fFrameRate);
  // One event without waiting: the end stops the movie (state 0) or, with the loop
  // mark, starts it again. Without an event interface the state becomes 4.
  void PollEvents();
  // The frame of the timeline the graph stands at, rounded; -1 without seeking.
  int32_t GetFrame();
  void Rewind();
  void SetVolume(uint32_t dwLevel);
  // Stops the graph and releases every interface (state 4).
  void Stop();
  // The screens' draw step: the frame texture over the draw rectangle.
  static void Draw(S_MOVIE_JOB* pJob);
  void DrawQuad();
  // The part of the texture the frame fills: frame width / texture width and frame
  // height / texture height (0 without a texture).
  void GetFrameCoverage(float* pfU, float* pfV) const;

  uint32_t m_dwState = kMovieGraphNone;
  plat::IGraphBuilder* m_pGraph = nullptr;
  plat::IMediaControl* m_pControl = nullptr;
  plat::IMediaSeeking* m_pSeeking = nullptr;
  plat::IMediaEvent* m_pEvent = nullptr;
  plat::IBaseFilter* m_pRendererFilter = nullptr;
  CVideoTextureRenderer* m_pRenderer = nullptr;
  float m_fFrameRate = kMovieFrameRate;
  int32_t m_nDrawX = 0;
  int32_t m_nDrawY = 0;
  int32_t m_nDrawWidth = 0;
  int32_t m_nDrawHeight = 0;
  float m_fAspect = 0.0f;
  uint32_t m_dwLoop = 0;

 private:
  void ReleaseInterfaces();
};

// The job of the open movie, or null.
S_MOVIE_JOB* GetMovieJob();
// Makes an empty job in the game heap (a job left open is closed first); null
// without room.
S_MOVIE_JOB* CreateMovieJob();
// Stops and frees the job's graph, then frees the job.
void CloseMovieJob();
// A movie is open exactly while the job exists.
bool IsMovieJobOpen();

// The file of a movie number (bounded to the buffer); false for numbers above 192.
bool FormatMoviePath(uint32_t dwNumber, wchar_t (&szPath)[kMoviePathLength]);
// Makes the job's graph for the movie and marks it seen in the game data; false (and
// no graph) when the file cannot be played or there is no job or room.
bool OpenMovieFile(uint32_t dwNumber);

// One black frame around a movie: the black clear presented, the frame pacing reset,
// one turn of the message pump and 1 ms of sleep.
void PresentMovieBlackFrame();
// Three of them when the graphics device exists.
void PresentMovieBlackFrames();
