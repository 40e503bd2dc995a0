// The movie player: plays one numbered movie at a time through the movie graph, with
// black frames around it, skipping by the players' buttons with a sound and a short
// fade to black, and the movie's subtitle lines and captions shown at their frames on
// the subtitle layer. The story-movie screen and the battle screen's movie phase
// drive it: Open, then once a frame Update and the graph's Draw, then Close.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "sound/movie/movie_graph.h"
#include "sound/movie/subtitle_file.h"

constexpr uint32_t kMovieLineSlots = 16;
constexpr uint32_t kMovieCaptionSlots = 8;
// A slot time that is empty or done.
constexpr uint32_t kMovieSlotDone = 0xFFFFFFFFu;
// The position kind of an empty caption slot (kinds 0 to 6 have positions).
constexpr uint32_t kMovieCaptionNone = 7;
// The skip buttons: actions 2 and 8 of a player's newly pressed mask.
constexpr uint64_t kMovieSkipMask = 0x104;
constexpr uint32_t kMovieSkipSound = 3;
constexpr float kMovieSkipFadeSeconds = 0.25f;

struct S_MOVIE_LINE_SLOT {
  uint32_t dwStart = kMovieSlotDone;
  uint32_t dwEnd = kMovieSlotDone;
  const char* pszText = "";
};

struct S_MOVIE_CAPTION_SLOT {
  uint32_t dwStart = kMovieSlotDone;
  uint32_t dwEnd = kMovieSlotDone;
  uint32_t dwKind = kMovieCaptionNone;
  const char* pszFirst = "";
  const char* pszSecond = "";
};

// Where a caption of a position kind is centred on the 1280 x 720 layout screen;
// false for kinds without a position.
bool GetMovieCaptionPosition(uint32_t dwKind, float* pfX, float* pfY);

class CMoviePlayer {
 public:
  // Opens and starts the movie; numbers above 192 keep the stored number.
  void Open(uint32_t dwNumber);
  // The movie's subtitles into the slots (movies 3 to 191 only).
  void BuildSubtitles(uint32_t dwNumber);
  // Once a frame from the screen's update.
  void Update();
  void UpdateSubtitles(int32_t nFrame);
  void Close();

  // The player's state for a new visit: movie none, the state words and the skipping
  // mark cleared, the mode, the players who may skip and the subtitle flag.
  void Reset(int32_t nMode, uint32_t dwSkipPlayers, bool bSubtitles);

  uint32_t m_adwState[2] = {0, 0};  // cleared by Open, left for the screens
  uint32_t m_dwMovie = kNoMovie;
  uint32_t m_dwSkipPlayers = 0;  // 0: the movie cannot be skipped
  uint8_t m_bySkipping = 0;
  int32_t m_nMode = 0;        // 0 a demo battle or a story movie, 1 one player, 2 two players
  bool m_bSubtitles = false;  // the subtitle layer is drawn
  S_MOVIE_LINE_SLOT m_aLines[kMovieLineSlots];
  S_MOVIE_CAPTION_SLOT m_aCaptions[kMovieCaptionSlots];
};

// The player (built on first use).
CMoviePlayer* GetMoviePlayer();

// The subtitle file loaded at start-up from the archive into the game heap (none when
// it is missing or shorter than its header), and freed at shut-down.
void LoadSubtitleFile();
void FreeSubtitleFile();
// Binds bytes the caller keeps as the subtitle file (tests, the fuzz target); null
// unbinds.
void BindSubtitleFile(const uint8_t* pData, size_t nSize);
const CSubtitleFile& GetSubtitleFile();
