/*
 * Runs one numbered movie from opening to closing and shows its subtitles in step with the graph's
 * own position. Open copies the movie's times and text pointers into fixed slots; Update, called
 * once a frame, compares them with the current frame and marks each time as done once it has
 * acted. A skip press starts a fade, and the graph is stopped only after that fade has finished.
 * The slots point into the bound subtitle file, which must therefore stay bound while a movie
 * plays.
 */
#include "sound/movie/movie_player.h"

#include "app/archive/archive_file.h"
#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "app/frame_timer.h"
#include "app/input/input_system.h"
#include "app/screen_fade.h"
#include "engine/system/debug_print.h"
#include "ui/text/subtitle_layer.h"
#include "ui/services/ui_sound_services.h"

namespace {

struct S_CAPTION_POSITION {
  float fX;
  float fY;
};
constexpr S_CAPTION_POSITION kCaptionPositions[kMovieCaptionNone] = {
    {352.0f, 500.0f}, {640.0f, 500.0f}, {928.0f, 500.0f}, {352.0f, 550.0f},
    {640.0f, 550.0f}, {928.0f, 550.0f}, {640.0f, 450.0f},
};
constexpr uint32_t kSubtitleFading = 1;
constexpr uint32_t kSubtitleHidden = 11;

CSubtitleFile g_SubtitleFile;
uint8_t* g_pbySubtitleBlock = nullptr;  // the loaded file, owned

// Lines and captions have separate states in the layer: a line disappears at once here, while a
// caption fades out through the function below.
void HideSubtitleLine(CSubtitleLayer* pLayer) {
  if (pLayer == nullptr) return;
  pLayer->m_dwCaptionCount = 0;
  pLayer->m_dwCaptionState = kSubtitleHidden;
}

void FadeOutSubtitleCaption(CSubtitleLayer* pLayer) {
  // A caption that is already hidden is left alone, so it does not go back to the fading state.
  if (pLayer == nullptr || pLayer->m_dwState == kSubtitleHidden) return;
  pLayer->m_dwState = kSubtitleFading;
  pLayer->m_dwCounter = 0;
}

}  // namespace

bool GetMovieCaptionPosition(uint32_t dwKind, float* pfX, float* pfY) {
  if (dwKind >= kMovieCaptionNone) return false;
  *pfX = kCaptionPositions[dwKind].fX;
  *pfY = kCaptionPositions[dwKind].fY;
  return true;
}

CMoviePlayer* GetMoviePlayer() {
  static CMoviePlayer player;
  return &player;
}

// --- the subtitle file --------------------------------------------------------------

void LoadSubtitleFile() {
  // Freeing first means that a failed load leaves no subtitles bound, and that the earlier block
  // is not lost.
  FreeSubtitleFile();
  uint32_t dwSize = 0;
  uint8_t* pbyFile = LoadArchiveFile(kSubtitleFileId, &dwSize);
  if (pbyFile == nullptr) {
    // A load refused because the game quits found the file neither missing nor empty.
    if (!IsLinkDataLoadRefused()) {
      zeb2::DebugPrintf("subtitles: file %u is missing or empty; movies show no subtitles\n", kSubtitleFileId);
    }
    return;
  }
  if (!g_SubtitleFile.Bind(pbyFile, dwSize)) {
    zeb2::DebugPrintf("subtitles: %u bytes are shorter than the header; movies show no subtitles\n", dwSize);
    // The block gets its owner only after a successful bind, so this path has to free it itself.
    GetGameHeap().Free(pbyFile);
    return;
  }
  g_pbySubtitleBlock = pbyFile;
}

void FreeSubtitleFile() {
  // Unbound before the free, so the file object does not point at freed memory. For bytes bound
  // through BindSubtitleFile the owned block is null, and nothing is freed.
  g_SubtitleFile.Clear();
  if (g_pbySubtitleBlock != nullptr) GetGameHeap().Free(g_pbySubtitleBlock);
  g_pbySubtitleBlock = nullptr;
}

void BindSubtitleFile(const uint8_t* pData, size_t nSize) {
  FreeSubtitleFile();
  if (pData != nullptr) g_SubtitleFile.Bind(pData, nSize);
}

const CSubtitleFile& GetSubtitleFile() { return g_SubtitleFile; }

// --- the player -----------------------------------------------------------------------

void CMoviePlayer::Reset(int32_t nMode, uint32_t dwSkipPlayers, bool bSubtitles) {
  m_dwMovie = kNoMovie;
  m_adwState[0] = m_adwState[1] = 0;
  m_bySkipping = 0;
  m_nMode = nMode;
  m_dwSkipPlayers = dwSkipPlayers;
  m_bSubtitles = bSubtitles;
}

void CMoviePlayer::Open(uint32_t dwNumber) {
  // A number out of range reopens the stored movie; straight after a Reset that is 193, which
  // fails the range check below and opens nothing.
  if (dwNumber <= kLastMovieNumber) m_dwMovie = dwNumber;
  m_adwState[0] = m_adwState[1] = 0;
  m_bySkipping = 0;
  S_MOVIE_JOB* pJob = CreateMovieJob();
  PresentMovieBlackFrames();
  ResetFrameTimerPerFrame(&GetFrameTimer());
  // When the file cannot be played the job stays without a graph, and Update then returns at once.
  if (pJob != nullptr && m_dwMovie <= kLastMovieNumber && OpenMovieFile(m_dwMovie) &&
      pJob->pGraph->m_pControl != nullptr) {
    pJob->pGraph->m_pControl->Run();
    pJob->pGraph->m_dwState = kMovieGraphRunning;
  }
  BuildSubtitles(m_dwMovie);
  CSubtitleLayer* pLayer = GetSubtitleLayer();
  HideSubtitleLine(pLayer);
  if (pLayer != nullptr) {
    pLayer->m_dwState = kSubtitleHidden;
    pLayer->m_dwCounter = 0;
  }
  StartScreenFade(0, 0.0f);
}

void CMoviePlayer::BuildSubtitles(uint32_t dwNumber) {
  // Emptied before the range check, so a movie without subtitles does not show those of the one
  // before.
  for (S_MOVIE_LINE_SLOT& slot : m_aLines) slot = S_MOVIE_LINE_SLOT{};
  for (S_MOVIE_CAPTION_SLOT& slot : m_aCaptions) slot = S_MOVIE_CAPTION_SLOT{};
  if (dwNumber < kSubtitleFirstMovie || dwNumber > kSubtitleLastMovie) return;
  // Lines past the 16 slots and captions past the 8 are left out.
  S_SUBTITLE_LINE aLines[kMovieLineSlots];
  const uint32_t nLines = g_SubtitleFile.GetLines(dwNumber, aLines, kMovieLineSlots);
  for (uint32_t i = 0; i < nLines; ++i) m_aLines[i] = S_MOVIE_LINE_SLOT{aLines[i].dwStart, aLines[i].dwEnd, aLines[i].pszText};
  S_SUBTITLE_CAPTION aCaptions[kMovieCaptionSlots];
  const uint32_t nCaptions = g_SubtitleFile.GetCaptions(dwNumber, aCaptions, kMovieCaptionSlots);
  uint32_t n = 0;
  for (uint32_t i = 0; i < nCaptions; ++i) {
    // A kind without a position (7, the empty slot's, or above) cannot be shown.
    if (aCaptions[i].dwKind >= kMovieCaptionNone) continue;
    // n counts only the captions kept, so they are packed without gaps: kinds 4, 7 and 2 fill
    // slots 0 and 1.
    m_aCaptions[n++] = S_MOVIE_CAPTION_SLOT{aCaptions[i].dwStart, aCaptions[i].dwEnd, aCaptions[i].dwKind,
                                            aCaptions[i].pszFirst, aCaptions[i].pszSecond};
  }
}

void CMoviePlayer::Update() {
  S_MOVIE_JOB* pJob = GetMovieJob();
  if (pJob == nullptr || pJob->pGraph == nullptr) return;
  CMovieGraph* pGraph = pJob->pGraph;
  pGraph->PollEvents();
  if (pGraph->m_dwState == kMovieGraphEnded) return;
  if (m_bySkipping == 0) {
    bool bNewly = false;
    // The loop goes on after a press: two players pressing in the same frame play the sound twice,
    // but the fade starts once.
    for (uint32_t p = 0; p < m_dwSkipPlayers && p < kPlayerCount; ++p) {
      if ((GetInputRecord(p).pressed & kMovieSkipMask) == 0) continue;
      PlayUiSe(kMovieSkipSound, 1.0f);
      m_bySkipping = 1;
      bNewly = true;
    }
    if (bNewly) StartScreenFade(1, kMovieSkipFadeSeconds);
  } else if (IsScreenFadeFinished() && pGraph->m_pControl != nullptr) {
    pGraph->m_pControl->Stop();
    // Stopping a graph raises no completion event, so the ended state has to be set by hand.
    pGraph->m_dwState = kMovieGraphEnded;
  }
  UpdateSubtitles(pGraph->GetFrame());
  CSubtitleLayer::Update(GetSubtitleLayer());
  UpdateScreenFade();
}

void CMoviePlayer::UpdateSubtitles(int32_t nFrame) {
  // Without a position the graph gives no frame; nothing is shown or hidden then.
  if (nFrame < 0) return;
  const uint32_t dwFrame = static_cast<uint32_t>(nFrame);
  CSubtitleLayer* pLayer = GetSubtitleLayer();
  // Slot order matters: when one line ends on the frame where the next begins, the earlier slot
  // hides first and the later one is then shown.
  for (S_MOVIE_LINE_SLOT& slot : m_aLines) {
    if (slot.dwStart == kMovieSlotDone && slot.dwEnd == kMovieSlotDone) continue;
    // Marking the start as done sets it to the largest value, so later calls fall through to the
    // end test. A line from 100 to 160 appears at frame 100 and is hidden at 160; if playback
    // jumps to 200, it is shown in one call and hidden in the next.
    if (slot.dwStart <= dwFrame) {
      CSubtitleLayer::SetCaption(pLayer, slot.pszText);
      slot.dwStart = kMovieSlotDone;
    } else if (slot.dwEnd <= dwFrame) {
      HideSubtitleLine(pLayer);
      slot.dwEnd = kMovieSlotDone;
    }
  }
  for (S_MOVIE_CAPTION_SLOT& slot : m_aCaptions) {
    if (slot.dwStart == kMovieSlotDone && slot.dwEnd == kMovieSlotDone) continue;
    if (slot.dwStart <= dwFrame) {
      float fX = 0.0f, fY = 0.0f;
      if (GetMovieCaptionPosition(slot.dwKind, &fX, &fY)) {
        CSubtitleLayer::SetSubtitle(pLayer, slot.pszFirst, slot.pszSecond, fX, fY);
      }
      slot.dwStart = kMovieSlotDone;
    } else if (slot.dwEnd <= dwFrame) {
      FadeOutSubtitleCaption(pLayer);
      slot.dwEnd = kMovieSlotDone;
    }
  }
}

void CMoviePlayer::Close() {
  // Without a job there is nothing to cover with black, so a repeated Close only resets the frame
  // timer.
  if (GetMovieJob() != nullptr) {
    CloseMovieJob();
    PresentMovieBlackFrames();
  }
  ResetFrameTimerPerFrame(&GetFrameTimer());
}
