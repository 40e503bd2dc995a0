/*
 * Plays a WMV file through a DirectShow filter graph and draws its frames as a textured quad. A
 * job in the game heap holds the graph: CreateMovieJob must come before OpenMovieFile, which
 * builds the graph but does not start it, so the caller has to call Run and set the running state.
 * After that, PollEvents turns the completion event into an ended state or a restart, and Draw
 * shows the frame only while the state is running. CloseMovieJob stops the graph before its memory
 * is freed.
 */
#include "sound/movie/movie_graph.h"

#include <cmath>
#include <cwchar>

#include "app/core/game_heap.h"
#include "app/frame_timer.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/debug_print.h"
#include "platform/os.h"
#include "sound/movie/video_texture_renderer.h"

namespace {

constexpr int32_t kMovieVolumes[16] = {-10000, -3000, -2000, -1500, -1000, -800, -600, -500,
                                       -400,   -300,  -250,  -200,  -150,  -100, -50,  0};
// The size a graph takes when its renderer reports no frame.
constexpr uint32_t kDefaultMovieWidth = 1280;
constexpr uint32_t kDefaultMovieHeight = 720;
// The music heard with the movies: movie 2 marks this track, story movies these rows.
constexpr uint32_t kMovie2Music = 35;
constexpr uint32_t kStoryMusicByte = 3;     // settings byte 183
// A byte holds eight rows, so byte 3 covers rows 24 to 31, and 0x1C sets its bits 2, 3 and 4.
constexpr uint8_t kStoryMusicBits = 0x1C;   // music rows 26, 27 and 28
constexpr uint32_t kFirstStoryMovie = 3;
constexpr uint32_t kLastStoryMovie = 191;
// The 2D batch's texture-times-colour combination.
constexpr uint32_t kMovieCombineMode = 3;

S_MOVIE_JOB* g_pMovieJob = nullptr;

// Nulling the pointer makes a repeated release harmless, so Open, Stop and the destructor can
// share one cleanup.
template <class T>
void ReleaseInterface(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

}  // namespace

// Levels past the table use its last entry: 40 gives 0, full volume, while 0 gives -10000,
// silence.
int32_t GetMovieVolume(uint32_t dwLevel) { return kMovieVolumes[dwLevel < 15 ? dwLevel : 15]; }

// --- the movie job -----------------------------------------------------------------

S_MOVIE_JOB* GetMovieJob() { return g_pMovieJob; }
bool IsMovieJobOpen() { return g_pMovieJob != nullptr; }

S_MOVIE_JOB* CreateMovieJob() {
  // Overwriting the pointer would lose the earlier job together with its graph, so that job is
  // closed first.
  CloseMovieJob();
  g_pMovieJob = MakeInHeap<S_MOVIE_JOB>();
  if (g_pMovieJob == nullptr) zeb2::DebugPrintf("movie: no room in the game heap for the movie job\n");
  return g_pMovieJob;
}

void CloseMovieJob() {
  if (g_pMovieJob == nullptr) return;
  // The graph has to go before the job, which holds the pointer to it.
  if (g_pMovieJob->pGraph != nullptr) {
    g_pMovieJob->pGraph->Stop();
    DestroyInHeap(&g_pMovieJob->pGraph);
  }
  DestroyInHeap(&g_pMovieJob);
}

// --- files --------------------------------------------------------------------------

bool FormatMoviePath(uint32_t dwNumber, wchar_t (&szPath)[kMoviePathLength]) {
  // A refused number leaves the caller an empty string rather than an unset buffer.
  szPath[0] = L'\0';
  if (dwNumber > kLastMovieNumber) return false;
  int nWritten = 0;
  if (dwNumber == 2) {
    nWritten = std::swprintf(szPath, kMoviePathLength, L"%ls\\movie\\movie002_00.wmv", L".");
  } else if (dwNumber == kLastMovieNumber) {
    nWritten = std::swprintf(szPath, kMoviePathLength, L"%ls\\movie\\movie000_00.wmv", L".");
  } else {
    // Three digits with leading zeros: number 7 gives .\movie\movie007.wmv.
    nWritten = std::swprintf(szPath, kMoviePathLength, L"%ls\\movie\\movie%03u.wmv", L".", dwNumber);
  }
  // swprintf returns a negative count when the text does not fit the buffer, and that is reported
  // as a failure.
  return nWritten > 0;
}

bool OpenMovieFile(uint32_t dwNumber) {
  S_MOVIE_JOB* pJob = GetMovieJob();
  if (pJob == nullptr) return false;
  // A graph already in the job is opened again in place; Open releases its earlier interfaces.
  if (pJob->pGraph == nullptr) {
    pJob->pGraph = MakeInHeap<CMovieGraph>();
    if (pJob->pGraph == nullptr) return false;
  }
  CGameData* pData = GetGameData();
  // The unlocks are made before the file is tried, so they stand even when the movie cannot be
  // played.
  pData->UnlockEvent(dwNumber);
  if (dwNumber == 2) pData->UnlockMusic(kMovie2Music);
  if (dwNumber >= kFirstStoryMovie && dwNumber <= kLastStoryMovie) {
    pData->m_Settings.m_abyMusicUnlock[kStoryMusicByte] |= kStoryMusicBits;
  }
  wchar_t szPath[kMoviePathLength];
  const bool bPath = FormatMoviePath(dwNumber, szPath);
  const int32_t nResult = bPath ? pJob->pGraph->Open(szPath, kMovieFrameRate) : plat::E_INVALIDARG;
  if (plat::FAILED(nResult)) {
    zeb2::DebugPrintf("movie %u: cannot be played (0x%08X)\n", dwNumber, static_cast<uint32_t>(nResult));
    // Only the graph goes. The job stays, so IsMovieJobOpen remains true until CloseMovieJob.
    DestroyInHeap(&pJob->pGraph);
    return false;
  }
  CMovieGraph* pGraph = pJob->pGraph;
  // Replaces the frame size that Open stored with the full resolution; m_fAspect still holds the
  // ratio of the size Open chose.
  pGraph->m_nDrawX = 0;
  pGraph->m_nDrawY = 0;
  pGraph->m_nDrawWidth = pData->GetResolutionWidth();
  pGraph->m_nDrawHeight = pData->GetResolutionHeight();
  pGraph->SetVolume(15);
  return true;
}

// --- black frames -------------------------------------------------------------------

void PresentMovieBlackFrame() {
  PresentBlackFrame();
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->PumpMessages();
  plat::Sleep(1);
}

void PresentMovieBlackFrames() {
  if (zeb2::CDX9GraphicsDevice::GetInstance() == nullptr) return;
  for (int i = 0; i < 3; ++i) PresentMovieBlackFrame();
}

// --- the graph ------------------------------------------------------------------------

CMovieGraph::~CMovieGraph() { Stop(); }

void CMovieGraph::ReleaseInterfaces() {
  ReleaseInterface(m_pControl);
  ReleaseInterface(m_pEvent);
  ReleaseInterface(m_pSeeking);
  ReleaseInterface(m_pGraph);
  ReleaseInterface(m_pRendererFilter);
  ReleaseInterface(m_pRenderer);
}

// Each step runs only while hr is a success, so the first failure skips the rest, reaches the one
// cleanup block and is returned unchanged. New steps must keep this pattern, or they would use
// pointers that were never filled.
int32_t CMovieGraph::Open(const wchar_t* pPath, float fFrameRate) {
  ReleaseInterfaces();
  m_dwState = kMovieGraphBuilding;
  plat::HRESULT hr = plat::CoCreateInstance(plat::CLSID_FilterGraph, nullptr, plat::CLSCTX_INPROC_SERVER,
                                            plat::IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph));
  if (plat::SUCCEEDED(hr)) {
    // The object is held twice, as the renderer and as its base filter. QueryInterface adds a
    // reference of its own, so ReleaseInterfaces releases both.
    m_pRenderer = CVideoTextureRenderer::Create();
    hr = m_pRenderer != nullptr ? m_pRenderer->QueryInterface(plat::IID_IBaseFilter,
                                                                reinterpret_cast<void**>(&m_pRendererFilter))
                                : plat::E_OUTOFMEMORY;
  }
  // The renderer must be in the graph before anything is rendered: DirectShow tries the filters
  // already present first, and could otherwise pick a default video renderer with its own window.
  if (plat::SUCCEEDED(hr)) hr = m_pGraph->AddFilter(m_pRendererFilter, L"VideoTextureRenderer");

  plat::IBaseFilter* pSource = nullptr;
  plat::IFileSourceFilter* pFile = nullptr;
  plat::IPin* pPin = nullptr;
  if (plat::SUCCEEDED(hr)) {
    hr = plat::CoCreateInstance(plat::CLSID_WMAsfReader, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IBaseFilter,
                                reinterpret_cast<void**>(&pSource));
  }
  if (plat::SUCCEEDED(hr)) hr = m_pGraph->AddFilter(pSource, L"SOURCE");
  if (plat::SUCCEEDED(hr)) hr = pSource->QueryInterface(plat::IID_IFileSourceFilter, reinterpret_cast<void**>(&pFile));
  if (plat::SUCCEEDED(hr)) hr = pFile->Load(pPath, nullptr);
  if (plat::SUCCEEDED(hr)) {
    if (pSource->FindPin(L"Output", &pPin) == plat::S_OK) {
      hr = m_pGraph->Render(pPin);
    } else {
      // Without a pin of that id, the graph builds its path from the file name. The volume of 0
      // set here is full volume, not silence.
      hr = m_pGraph->RenderFile(pPath, nullptr);
      plat::IBasicAudio* pAudio = nullptr;
      if (plat::SUCCEEDED(hr) &&
          m_pGraph->QueryInterface(plat::IID_IBasicAudio, reinterpret_cast<void**>(&pAudio)) == plat::S_OK) {
        pAudio->put_Volume(0);
        pAudio->Release();
      }
    }
  }
  // The graph holds its own references to the filters added to it, so these local ones are dropped
  // on success and failure alike.
  ReleaseInterface(pPin);
  ReleaseInterface(pFile);
  ReleaseInterface(pSource);

  if (plat::SUCCEEDED(hr)) hr = m_pGraph->QueryInterface(plat::IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
  if (plat::SUCCEEDED(hr)) hr = m_pGraph->QueryInterface(plat::IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking));
  uint32_t dwCapabilities = 0;
  // Only the result matters here: a graph that cannot report its seeking abilities fails the open.
  if (plat::SUCCEEDED(hr)) hr = m_pSeeking->GetCapabilities(&dwCapabilities);
  if (plat::SUCCEEDED(hr)) hr = m_pGraph->QueryInterface(plat::IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvent));
  if (plat::FAILED(hr)) {
    // The control interface is already there when a later query failed, and it must be used before
    // the release below takes it away.
    if (m_pControl != nullptr) m_pControl->Stop();
    ReleaseInterfaces();
    m_dwState = kMovieGraphNone;
    return hr;
  }

  m_fFrameRate = fFrameRate;
  m_nDrawWidth = static_cast<int32_t>(m_pRenderer->m_dwWidth);
  m_nDrawHeight = static_cast<int32_t>(m_pRenderer->m_dwHeight);
  // The default size also keeps the division below from having a zero divisor; it gives 1280 /
  // 720, about 1.78.
  if (m_nDrawHeight == 0) {
    m_nDrawWidth = kDefaultMovieWidth;
    m_nDrawHeight = kDefaultMovieHeight;
  }
  m_fAspect = static_cast<float>(m_nDrawWidth) / static_cast<float>(m_nDrawHeight);
  m_dwLoop = 0;
  return hr;
}

// Takes at most one event per call and leaves the others queued. Draw and CMoviePlayer::Update
// both poll, so one frame can take two.
void CMovieGraph::PollEvents() {
  if (m_pEvent == nullptr) {
    m_dwState = kMovieGraphNone;
    return;
  }
  int32_t lCode = 0;
  plat::LONG_PTR lParam1 = 0, lParam2 = 0;
  // The timeout of 0 returns at once; with no event waiting, the state stays as it was.
  if (m_pEvent->GetEvent(&lCode, &lParam1, &lParam2, 0) != plat::S_OK) return;
  if (lCode == plat::EC_COMPLETE) {
    if (m_dwLoop != 0) {
      // The finished graph stands at its end, so it is moved back before it runs again.
      Rewind();
      if (m_pControl != nullptr) m_pControl->Run();
      m_dwState = kMovieGraphRunning;
    } else {
      m_dwState = kMovieGraphEnded;
    }
  }
  // GetEvent may allocate the parameters, so they are freed for every event taken, whatever its
  // code.
  m_pEvent->FreeEventParams(lCode, lParam1, lParam2);
}

int32_t CMovieGraph::GetFrame() {
  plat::REFERENCE_TIME position = 0;
  if (m_pSeeking == nullptr || plat::FAILED(m_pSeeking->GetCurrentPosition(&position))) return -1;
  // Positions count units of 100 ns, 10,000,000 to the second. At 59.94 frames a second, a
  // position of 20,000,000 gives 119.88, and adding 0.5 before the floor makes it frame 120.
  return static_cast<int32_t>(
      std::floor(static_cast<double>(position) / 10'000'000.0 * static_cast<double>(m_fFrameRate) + 0.5));
}

void CMovieGraph::Rewind() {
  if (m_pSeeking == nullptr) return;
  plat::REFERENCE_TIME start = 0;
  // Moves only the current position; the stop position is left as it is.
  m_pSeeking->SetPositions(&start, plat::AM_SEEKING_AbsolutePositioning, nullptr, plat::AM_SEEKING_NoPositioning);
}

void CMovieGraph::SetVolume(uint32_t dwLevel) {
  plat::IBasicAudio* pAudio = nullptr;
  // Without a graph or an audio interface the call does nothing, so the level is not remembered
  // for later.
  if (m_pGraph == nullptr ||
      m_pGraph->QueryInterface(plat::IID_IBasicAudio, reinterpret_cast<void**>(&pAudio)) != plat::S_OK) {
    return;
  }
  pAudio->put_Volume(GetMovieVolume(dwLevel));
  pAudio->Release();
}

// The graph is stopped while the control interface is still held. A second call finds no
// interfaces and only sets the state again, so the destructor can follow an explicit Stop.
void CMovieGraph::Stop() {
  if (m_pControl != nullptr) {
    m_pControl->Stop();
    m_dwState = kMovieGraphEnded;
  }
  m_dwState = kMovieGraphNone;
  ReleaseInterfaces();
}

void CMovieGraph::Draw(S_MOVIE_JOB* pJob) {
  if (pJob == nullptr || pJob->pGraph == nullptr) return;
  CMovieGraph* pGraph = pJob->pGraph;
  // Polling first means that a completion taken here already keeps this frame from being drawn.
  pGraph->PollEvents();
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr) return;
  // Begin2D is tested last, so 2D mode is entered only when the block with the matching End2D
  // runs.
  if (pGraph->m_dwState == kMovieGraphRunning && pGraph->m_pRenderer != nullptr && pDevice->Begin2D()) {
    // Held until after End2D, because DrawQuad only adds to the batch and the texture must not
    // change before the batch is drawn.
    pGraph->m_pRenderer->Lock();
    pDevice->SetTexture(0, nullptr, false);
    pGraph->DrawQuad();
    // Leaving 2D mode draws the batch, still inside the renderer's section.
    pDevice->End2D();
    pGraph->m_pRenderer->Unlock();
  }
  pDevice->FlushPrimitives();
  pDevice->SetTexture(0, nullptr, false);
}

void CMovieGraph::DrawQuad() {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  zeb2::CDX9Texture* pTexture = m_pRenderer != nullptr ? m_pRenderer->m_pTexture : nullptr;
  if (pDevice == nullptr || pTexture == nullptr) return;
  const zeb2::S_DX9_GD_TEX_CTX* pEntry = pTexture->GetEntry();
  float fU = 0.0f, fV = 0.0f;
  GetFrameCoverage(&fU, &fV);
  pDevice->SetPrimitiveCombineMode(kMovieCombineMode, nullptr);
  pDevice->SetTexture(0, pEntry, true);
  // Opaque white leaves the picture unchanged when the texture is multiplied by the colour. The UV
  // limits cut off the part of the texture that the frame does not fill.
  pDevice->DrawSprite(zeb2::S_DX9_RECT{m_nDrawX, m_nDrawY, m_nDrawX + m_nDrawWidth, m_nDrawY + m_nDrawHeight},
                      zeb2::S_DX9_UVRECT{0.0f, 0.0f, fU, fV}, 0xFFFFFFFFu, 0.0f);
}

// A 1280 x 720 frame in a 2048 x 1024 texture gives 0.625 and about 0.703.
void CMovieGraph::GetFrameCoverage(float* pfU, float* pfV) const {
  *pfU = *pfV = 0.0f;
  zeb2::CDX9Texture* pTexture = m_pRenderer != nullptr ? m_pRenderer->m_pTexture : nullptr;
  if (pTexture == nullptr) return;
  const zeb2::S_DX9_GD_TEX_CTX* pEntry = pTexture->GetEntry();
  if (pEntry->wWidth != 0) *pfU = static_cast<float>(m_pRenderer->m_dwWidth) / pEntry->wWidth;
  if (pEntry->wHeight != 0) *pfV = static_cast<float>(m_pRenderer->m_dwHeight) / pEntry->wHeight;
}
