/*
 * Plays a movie by pairing calls on the owner's thread with a streaming loop that decodes, waits
 * for the clock and hands out pictures and sound. Filters are added first, then Render joins a
 * loaded source to its outputs. Run, Stop and SetPositions change state under m_Mutex and raise a
 * command number that wakes the loop, which copies the state and acknowledges the number. Time
 * hangs on m_RunBase, the clock reading at which the movie stands at 0, so the running position is
 * the clock minus that base.
 */
#include "platform/movie/filter_graph.h"

#include <algorithm>
#include <new>

#include "platform/clock.h"
#include "platform/movie/movie_internal.h"
#include "platform/movie/movie_source.h"

namespace plat::movie_detail {

namespace {

// The streaming thread wakes at least this often while it plays, to keep the sound
// buffer filled.
constexpr REFERENCE_TIME kLongestWait = kReferenceTimeUnits / 50;
// Decoded sound is not read further ahead than this.
constexpr uint64_t kMostPendingSound = 2ull * kMovieAudioRate * kMovieAudioBlock;
// A movie whose sound does not play out (an output that lags behind the clock) ends
// this long after its last frame all the same.
constexpr REFERENCE_TIME kSoundGrace = kReferenceTimeUnits;

// Rounds up to whole milliseconds, so a wait does not end just short of its deadline: 10,001 ticks
// become 2 ms. The lower bound of 1 keeps a zero or negative wait from turning the loop into a
// spin.
uint32_t WaitMilliseconds(REFERENCE_TIME ticks) {
  const REFERENCE_TIME ms = (ticks + 9'999) / 10'000;
  return static_cast<uint32_t>(std::clamp<REFERENCE_TIME>(ms, 1, 1000));
}

}  // namespace

// One decoded picture handed to the renderer; the streaming thread owns it.
class CFilterGraph::CSample final : public IMediaSample {
 public:
  // Keeps the pointer without copying, so the pixels must stay unchanged while the renderer reads
  // them. The loop reuses one sample, and the next Set overwrites it.
  void Set(const uint8_t* pData, uint32_t dwLength, REFERENCE_TIME start, REFERENCE_TIME end) {
    m_pData = pData;
    m_dwLength = dwLength;
    m_Start = start;
    m_End = end;
  }
  HRESULT QueryInterface(const GUID& riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    return riid == IID_IUnknown ? (*ppvObject = this, S_OK) : E_NOINTERFACE;
  }
  // The sample lives on the streaming thread's stack for the length of one delivery.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT GetPointer(uint8_t** ppBuffer) override {
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = const_cast<uint8_t*>(m_pData);
    return S_OK;
  }
  int32_t GetSize() override { return static_cast<int32_t>(m_dwLength); }
  int32_t GetActualDataLength() override { return static_cast<int32_t>(m_dwLength); }
  HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override {
    if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
    *pTimeStart = m_Start;
    *pTimeEnd = m_End;
    return S_OK;
  }

 private:
  const uint8_t* m_pData = nullptr;
  uint32_t m_dwLength = 0;
  REFERENCE_TIME m_Start = 0;
  REFERENCE_TIME m_End = 0;
};

// The graph's initial reference is released at the end, leaving the caller with the one
// QueryInterface took. When the interface is refused, that same Release destroys the graph and
// ends its thread.
HRESULT CFilterGraph::Create(const GUID& riid, void** ppv) {
  auto* pGraph = new (std::nothrow) CFilterGraph();
  if (pGraph == nullptr) return E_OUTOFMEMORY;
  if (!pGraph->StartThread()) {
    pGraph->Release();
    return E_OUTOFMEMORY;
  }
  BeginDeliveryRecord();
  const HRESULT hr = pGraph->QueryInterface(riid, ppv);
  pGraph->Release();
  return hr;
}

CFilterGraph::CFilterGraph() {
  AddLiveObject();
  m_hWake = CreateEvent(false, false);
  m_hTaken = CreateEvent(false, false);
  m_hEvent = CreateEvent(false, false);
}

// m_dwThreadId has to be filled before a filter joins, since AddFilter passes it to renderers. On
// failure the destructor closes whatever handles were made.
bool CFilterGraph::StartThread() {
  if (m_hWake == nullptr || m_hTaken == nullptr || m_hEvent == nullptr) return false;
  m_hThread = CreateThread(0, &StreamingThread, this, 0, &m_dwThreadId);
  if (m_hThread != nullptr) SetThreadPriority(m_hThread, THREAD_PRIORITY_ABOVE_NORMAL);
  return m_hThread != nullptr;
}

// The thread uses the sound buffer, the renderer and the source, so it is ended before they are
// released. It may be sleeping without limit, hence the wake through Command. The last Release
// must not come from the streaming thread, which would then wait for itself.
CFilterGraph::~CFilterGraph() {
  if (m_hThread != nullptr) {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_bQuit = true;
    }
    Command(false);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
  m_Audio.Destroy();
  // These are the references Render took; the loop below gives back those from AddFilter.
  if (m_pRenderer != nullptr) m_pRenderer->Release();
  if (m_pSource != nullptr) {
    m_pSource->SetRendered(false);
    m_pSource->Release();
  }
  for (SFilter& filter : m_Filters) {
    if (auto* pRenderer = dynamic_cast<CBaseVideoRenderer*>(filter.pFilter)) {
      // The renderer may outlive the graph, and from here on no thread delivers to it.
      InterlockedExchange(&pRenderer->m_nStreamingThreadId, 0);
    }
    filter.pFilter->Release();
  }
  for (HANDLE h : {m_hWake, m_hTaken, m_hEvent}) {
    if (h != nullptr) CloseHandle(h);
  }
  RemoveLiveObject();
}

// --- IUnknown ------------------------------------------------------------------------

HRESULT CFilterGraph::QueryInterface(const GUID& riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  HRESULT hr = S_OK;
  // IUnknown is answered through IGraphBuilder, so clients comparing IUnknown pointers see one
  // object. The casts matter: the interfaces are separate bases at different addresses, and a void
  // pointer carries no type to correct that later.
  if (riid == IID_IUnknown || riid == IID_IGraphBuilder) {
    *ppvObject = static_cast<IGraphBuilder*>(this);
  } else if (riid == IID_IMediaControl) {
    if (FAILED(hr = ScriptedFailure(movie::Call::kQueryMediaControl))) return hr;
    *ppvObject = static_cast<IMediaControl*>(this);
  } else if (riid == IID_IMediaSeeking) {
    if (FAILED(hr = ScriptedFailure(movie::Call::kQueryMediaSeeking))) return hr;
    *ppvObject = static_cast<IMediaSeeking*>(this);
  } else if (riid == IID_IMediaEvent) {
    if (FAILED(hr = ScriptedFailure(movie::Call::kQueryMediaEvent))) return hr;
    *ppvObject = static_cast<IMediaEvent*>(this);
  } else if (riid == IID_IBasicAudio && m_Audio.IsCreated()) {
    // Offered once a sound stream plays through the graph.
    *ppvObject = static_cast<IBasicAudio*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t CFilterGraph::AddRef() { return ++m_nRefs; }

uint32_t CFilterGraph::Release() {
  uint32_t n = m_nRefs.load();
  // A failed exchange reloads n, so the zero test runs again on the fresh count and an extra
  // Release cannot wrap it below zero.
  do {
    if (n == 0) return 0;
  } while (!m_nRefs.compare_exchange_weak(n, n - 1));
  if (n == 1) delete this;
  return n - 1;
}

// --- IGraphBuilder -------------------------------------------------------------------

HRESULT CFilterGraph::AddFilter(IBaseFilter* pFilter, const wchar_t* pName) {
  if (pFilter == nullptr) return E_POINTER;
  if (HRESULT hr = ScriptedFailure(movie::Call::kAddFilter); FAILED(hr)) return hr;
  // An unnamed filter is numbered by its place: with two filters present it becomes "Filter 3".
  std::wstring name = pName != nullptr ? std::wstring(pName) : L"Filter " + std::to_wstring(m_Filters.size() + 1);
  // Cut before the comparison, so names that share their first 127 characters count as duplicates.
  if (name.size() > 127) name.resize(127);
  for (const SFilter& filter : m_Filters) {
    if (filter.pFilter == pFilter) return E_INVALIDARG;
    if (filter.name == name) return VFW_E_DUPLICATE_NAME;
  }
  pFilter->AddRef();
  m_Filters.push_back(SFilter{pFilter, name});
  // A renderer learns which thread will hand it its frames.
  if (auto* pRenderer = dynamic_cast<CBaseVideoRenderer*>(pFilter)) {
    InterlockedExchange(&pRenderer->m_nStreamingThreadId, static_cast<int32_t>(m_dwThreadId));
  }
  return S_OK;
}

// Checks the pin, offers the picture format and opens the sound before it sets the graph's fields,
// so a refused call leaves m_pSource null and Render can be tried again. After a success, a second
// source is turned away.
HRESULT CFilterGraph::Render(IPin* pPinOut) {
  if (pPinOut == nullptr) return E_POINTER;
  if (HRESULT hr = ScriptedFailure(movie::Call::kRender); FAILED(hr)) return hr;
  CAsfReader* pSource = CAsfReader::FromPin(pPinOut);
  const bool bInGraph = std::any_of(m_Filters.begin(), m_Filters.end(), [pSource](const SFilter& f) {
    return pSource != nullptr && f.pFilter == static_cast<IBaseFilter*>(pSource);
  });
  if (!bInGraph) return VFW_E_NOT_IN_GRAPH;
  if (m_pSource != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!pSource->IsLoaded()) return VFW_E_NOT_CONNECTED;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // While it plays, the loop reads the fields set below without the lock, so a running graph
    // must not have them changed.
    if (m_bRunning) return VFW_E_WRONG_STATE;
  }
  CMovieDecoder& decoder = pSource->Decoder();

  CBaseVideoRenderer* pRenderer = nullptr;
  if (decoder.HasVideo()) {
    for (const SFilter& filter : m_Filters) {
      // The first renderer in the order of adding takes the pictures; others get none.
      if ((pRenderer = dynamic_cast<CBaseVideoRenderer*>(filter.pFilter)) != nullptr) break;
    }
    // The one type the source offers: 24-bit RGB, rows top-down.
    const uint32_t dwImage = decoder.GetRowPitch() * static_cast<uint32_t>(decoder.GetHeight());
    VIDEOINFOHEADER info{};
    info.rcSource = RECT{0, 0, decoder.GetWidth(), decoder.GetHeight()};
    info.rcTarget = info.rcSource;
    info.AvgTimePerFrame = decoder.GetFrameDuration();
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = decoder.GetWidth();
    info.bmiHeader.biHeight = -decoder.GetHeight();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Counted from the row pitch, which includes padding: a pitch of 1,916 bytes and 480 rows give
    // 919,680 bytes.
    info.bmiHeader.biSizeImage = dwImage;
    CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.bFixedSizeSamples = 1;
    type.lSampleSize = dwImage;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof(info);
    type.pbFormat = reinterpret_cast<uint8_t*>(&info);
    // Only S_OK accepts a type, so S_FALSE is a refusal although it is a success code. The format
    // block is a local of this function, so a renderer has to copy what it needs during these
    // calls.
    if (pRenderer == nullptr || pRenderer->CheckMediaType(&type) != S_OK || FAILED(pRenderer->SetMediaType(&type))) {
      return VFW_E_CANNOT_RENDER;
    }
  }
  bool bAudio = false;
  if (decoder.HasAudio()) {
    bAudio = SUCCEEDED(m_Audio.Create());
    if (bAudio) m_Audio.SetVolume(m_lVolume);
    RecordAudioRendered(bAudio);
    // Without a sound buffer the pictures can still play; with neither there is nothing to render.
    if (!bAudio && pRenderer == nullptr) return VFW_E_CANNOT_RENDER;
  }
  if (pRenderer != nullptr) pRenderer->AddRef();
  pSource->AddRef();
  pSource->SetRendered(true);
  m_pRenderer = pRenderer;
  m_pSource = pSource;
  m_FrameDuration = decoder.GetFrameDuration();
  m_Duration = decoder.GetDuration();
  // The audio code is a success code, so a caller testing with FAILED carries on with a silent
  // movie.
  return decoder.HasAudio() && !bAudio ? VFW_S_AUDIO_NOT_RENDERED : S_OK;
}

HRESULT CFilterGraph::RenderFile(const wchar_t* pFile, const wchar_t* pPlayList) {
  (void)pPlayList;
  if (pFile == nullptr) return E_POINTER;
  if (HRESULT hr = ScriptedFailure(movie::Call::kRenderFile); FAILED(hr)) return hr;
  IBaseFilter* pSource = nullptr;
  HRESULT hr = CAsfReader::Create(IID_IBaseFilter, reinterpret_cast<void**>(&pSource));
  if (FAILED(hr)) return hr;
  hr = static_cast<CAsfReader*>(pSource)->Load(pFile, nullptr);
  // The path serves as the filter's name, so a second RenderFile of the same path stops here with
  // VFW_E_DUPLICATE_NAME.
  if (SUCCEEDED(hr)) hr = AddFilter(pSource, pFile);
  if (SUCCEEDED(hr)) hr = Render(static_cast<CAsfReader*>(pSource)->GetOutputPin());
  // Gives back Create's reference: after a success the graph holds its own, after a failed Load
  // this was the last one.
  pSource->Release();
  return hr;
}

// --- IMediaControl ---------------------------------------------------------------------

REFERENCE_TIME CFilterGraph::Now() {
  int64_t nCount = 0;
  QueryPerformanceCounter(&nCount);
  // The factor is divided out first as an integer, so the result is exact only while the counter
  // frequency divides 10,000,000 evenly. At 1,000,000 counts a second, each count would be 10
  // ticks.
  return nCount * (kReferenceTimeUnits / kCounterFrequency);
}

// Announces the state the caller has just stored. Numbers rather than flags let the loop take
// several commands at once: it copies the newest and thereby answers the older ones. With bWait
// the caller sleeps until its number is acknowledged, so it must neither be the streaming thread
// nor hold m_Mutex.
void CFilterGraph::Command(bool bWait) {
  uint32_t dwTarget = 0;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    dwTarget = ++m_dwCommand;
  }
  SetEvent(m_hWake);
  while (bWait) {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      // The signed difference survives wrap-around: taken 5 against target 7 gives -2 and waits,
      // taken 0 against target 0xFFFFFFFF gives 1 and returns. The test is repeated after a wake
      // because m_hTaken is also set for commands nobody waited for.
      if (static_cast<int32_t>(m_dwTaken - dwTarget) >= 0) return;
    }
    WaitForSingleObject(m_hTaken, INFINITE);
  }
}

HRESULT CFilterGraph::Run() {
  if (HRESULT hr = ScriptedFailure(movie::Call::kRun); FAILED(hr)) return hr;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bRunning) return S_OK;
    m_bRunning = true;
    // Moves the base so that playback resumes where it stood. Stopped at 30,000,000 (3 s) and run
    // again at clock 100,000,000, the base becomes 70,000,000 and the position starts from 3 s.
    m_RunBase = Now() - m_Position;
  }
  Command(false);
  return S_OK;
}

HRESULT CFilterGraph::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bRunning) return S_OK;
    // Taken before m_bRunning is cleared, since PositionLocked would otherwise return the old
    // m_Position.
    m_Position = PositionLocked(Now());
    m_bRunning = false;
  }
  // Once Stop returns, no frame reaches the renderer.
  Command(true);
  return S_OK;
}

HRESULT CFilterGraph::GetState(int32_t msTimeout, OAFilterState* pfs) {
  (void)msTimeout;
  if (pfs == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *pfs = m_bRunning ? State_Running : State_Stopped;
  return S_OK;
}

// --- IMediaSeeking ---------------------------------------------------------------------

REFERENCE_TIME CFilterGraph::PositionLocked(REFERENCE_TIME now) const {
  // The caller holds m_Mutex, which cannot be locked twice. The clock runs on after the last
  // frame, so the position is held at the end: with m_EndTime at 100,000,000, a reading of
  // 130,000,000 reports 100,000,000. m_EndTime is set once the streams have been drained.
  REFERENCE_TIME position = m_bRunning ? now - m_RunBase : m_Position;
  if (m_bEnded || (m_EndTime > 0 && position > m_EndTime)) position = std::min(position, m_EndTime);
  return std::max<REFERENCE_TIME>(position, 0);
}

HRESULT CFilterGraph::GetCapabilities(uint32_t* pCapabilities) {
  if (pCapabilities == nullptr) return E_POINTER;
  if (HRESULT hr = ScriptedFailure(movie::Call::kGetCapabilities); FAILED(hr)) return hr;
  *pCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                   AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
  return S_OK;
}

HRESULT CFilterGraph::GetDuration(REFERENCE_TIME* pDuration) {
  if (pDuration == nullptr) return E_POINTER;
  // The end measured while decoding replaces the decoder's own figure as soon as it is known.
  std::lock_guard<std::mutex> lock(m_Mutex);
  *pDuration = m_EndTime > 0 ? m_EndTime : m_Duration;
  return S_OK;
}

HRESULT CFilterGraph::GetCurrentPosition(REFERENCE_TIME* pCurrent) {
  if (pCurrent == nullptr) return E_POINTER;
  if (HRESULT hr = ScriptedFailure(movie::Call::kGetCurrentPosition); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *pCurrent = PositionLocked(Now());
  return S_OK;
}

HRESULT CFilterGraph::GetStopPosition(REFERENCE_TIME* pStop) { return GetDuration(pStop); }

// Notes the target and returns without waiting; the loop does the seeking when it takes the
// command. The reported position changes at once, through m_RunBase while running and m_Position
// otherwise. pCurrent is read but not written back.
HRESULT CFilterGraph::SetPositions(REFERENCE_TIME* pCurrent, uint32_t dwCurrentFlags, REFERENCE_TIME* pStop,
                                   uint32_t dwStopFlags) {
  (void)pStop;
  // The stop position is always the movie's end.
  if ((dwStopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) return E_NOTIMPL;
  const uint32_t dwHow = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  if (dwHow == AM_SEEKING_NoPositioning) return S_OK;
  if (pCurrent == nullptr) return E_POINTER;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    const REFERENCE_TIME now = Now();
    REFERENCE_TIME target = *pCurrent;
    if (dwHow == AM_SEEKING_RelativePositioning) target += PositionLocked(now);
    else if (dwHow != AM_SEEKING_AbsolutePositioning) return E_INVALIDARG;
    // A relative step of -50,000,000 from 30,000,000 gives -20,000,000 and becomes 0. There is no
    // upper limit: from a place well past the end, a running movie passes over its pictures and
    // completes.
    target = std::max<REFERENCE_TIME>(target, 0);
    m_Position = target;
    m_RunBase = now - target;
    m_bSeek = true;
    m_bEnded = false;
  }
  Command(false);
  return S_OK;
}

// --- IMediaEvent -----------------------------------------------------------------------

void CFilterGraph::PostEvent(int32_t lCode) {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Events.push_back(SEvent{lCode, 0, 0});
  }
  if (lCode == EC_COMPLETE) RecordCompletion();
  // Set last, so a waiter woken by it finds the event already queued.
  SetEvent(m_hEvent);
}

// Looks in the queue, sleeps at most once and looks again. A time-out of 0 only polls and a
// negative one waits without limit. With no event the three outputs are set to zero.
HRESULT CFilterGraph::GetEvent(int32_t* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2, int32_t msTimeout) {
  if (plEventCode == nullptr || plParam1 == nullptr || plParam2 == nullptr) return E_POINTER;
  for (int nTry = 0; nTry < 2; ++nTry) {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (!m_Events.empty()) {
        const SEvent event = m_Events.front();
        m_Events.pop_front();
        *plEventCode = event.lCode;
        *plParam1 = event.lParam1;
        *plParam2 = event.lParam2;
        return S_OK;
      }
    }
    if (msTimeout == 0 || nTry == 1) break;
    WaitForSingleObject(m_hEvent, msTimeout < 0 ? INFINITE : static_cast<uint32_t>(msTimeout));
  }
  *plEventCode = 0;
  *plParam1 = *plParam2 = 0;
  return E_ABORT;
}

HRESULT CFilterGraph::FreeEventParams(int32_t lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) {
  (void)lEventCode, (void)lParam1, (void)lParam2;  // no event of this graph carries memory
  return S_OK;
}

// --- IBasicAudio -----------------------------------------------------------------------

HRESULT CFilterGraph::put_Volume(int32_t lVolume) {
  if (lVolume < DSBVOLUME_MIN || lVolume > DSBVOLUME_MAX) return E_INVALIDARG;
  // Kept here as well, for get_Volume and for Render, which applies it to the buffer it creates.
  m_lVolume = lVolume;
  m_Audio.SetVolume(lVolume);
  RecordVolume(lVolume);
  return S_OK;
}

HRESULT CFilterGraph::get_Volume(int32_t* plVolume) {
  if (plVolume == nullptr) return E_POINTER;
  *plVolume = m_lVolume;
  return S_OK;
}

// --- the streaming thread ----------------------------------------------------------------

uint32_t CFilterGraph::StreamingThread(void* pParameter) {
  static_cast<CFilterGraph*>(pParameter)->Stream();
  return 0;
}

// Each pass takes one step and starts over, so a new command is noticed before the next item or
// frame. The steps in order of precedence are taking a command, sleeping when idle, decoding until
// a picture is pending, delivering it when due, and finishing. The locals belong to this thread
// alone and are brought up to date from the shared state when a command is taken.
void CFilterGraph::Stream() {
  CSample sample;
  uint32_t dwTaken = 0;
  bool bRunning = false;
  bool bEnded = false;          // the completion was posted
  bool bDecoderEnded = false;   // every stream is drained
  bool bPending = false;        // a picture waits for its time
  REFERENCE_TIME pendingTime = 0;
  REFERENCE_TIME runBase = 0;
  REFERENCE_TIME skipUntil = 0;  // items before this place are passed over (after a seek)
  REFERENCE_TIME endTime = 0;
  bool bStarted = false;  // the source has been played from some place

  for (;;) {
    bool bCommand = false, bQuit = false, bRun = false, bSeek = false;
    REFERENCE_TIME position = 0;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (m_dwCommand != dwTaken) {
        bCommand = true;
        dwTaken = m_dwCommand;
        bQuit = m_bQuit;
        bRun = m_bRunning;
        bSeek = m_bSeek;
        // Cleared under the same lock as the copy, so a seek that arrives later is kept for the
        // next command.
        m_bSeek = false;
        position = m_Position;
        runBase = m_RunBase;
      }
    }
    if (bCommand) {
      CAsfReader* pSource = m_pSource;
      if (!bQuit && pSource != nullptr) {
        // The first run is handled like a seek, since it too needs a starting place. A decoder
        // already in use is rewound and reads from the beginning again, with skipUntil passing
        // over the pictures ahead of the target.
        if (bSeek || (bRun && !bStarted)) {
          if (bStarted) pSource->Decoder().Rewind();
          bStarted = true;
          bPending = bDecoderEnded = bEnded = false;
          skipUntil = position;
          endTime = 0;
          if (bRun) m_Audio.Start(position);
        } else if (bRun && !bRunning) {
          // Resuming after Stop leaves the decoder and any pending picture as they were; the sound
          // alone needs a new start, at the place the clock has reached.
          m_Audio.Start(std::max<REFERENCE_TIME>(Now() - runBase, 0));
        }
        if (!bRun) m_Audio.Stop();
      }
      bRunning = bRun && !bQuit;
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Acknowledged only after the change has been carried out. Stop relies on this: once its
        // number shows up here, the loop has left any delivery and bRunning is false.
        m_dwTaken = dwTaken;
      }
      SetEvent(m_hTaken);
      if (bQuit) {
        m_Audio.Stop();
        return;
      }
      continue;
    }
    // Nothing is due, so only a command ends this sleep. A finished movie stays here, even across
    // Stop and Run, until a seek clears bEnded. A graph run without a source also stays here and
    // posts nothing.
    if (!bRunning || bEnded || m_pSource == nullptr) {
      WaitForSingleObject(m_hWake, INFINITE);
      continue;
    }

    CMovieDecoder& decoder = m_pSource->Decoder();
    const REFERENCE_TIME now = Now();
    // Comes before the waits below, none of which asks for more than 20 ms, so the sound is topped
    // up even while a picture is pending.
    m_Audio.TopUp(bDecoderEnded, now - runBase);
    // Decoding pauses while a picture waits, because its pixels are fetched from the decoder only
    // at delivery.
    if (!bPending && !bDecoderEnded) {
      // Keeps a long stretch without pictures, such as a movie with sound alone, from being
      // decoded into memory in one go.
      if (m_Audio.Pending() > kMostPendingSound) {
        WaitForSingleObject(m_hWake, WaitMilliseconds(kLongestWait / 2));
        continue;
      }
      switch (decoder.Next()) {
        case CMovieDecoder::EItem::kVideo: {
          const REFERENCE_TIME time = decoder.GetItemTime();
          // Pictures that are passed over count too, so a seek beyond the end still finds where
          // the movie ends.
          endTime = std::max(endTime, time + m_FrameDuration);
          // Keeps the picture nearest the target. With frames of 400,000 ticks and a target of
          // 10,000,000, the one at 9,600,000 is passed over (9,800,000 is less) and the one at
          // 9,800,000 is kept. The break leaves only the switch.
          if (m_pRenderer == nullptr || time + m_FrameDuration / 2 < skipUntil) break;
          pendingTime = time;
          bPending = true;
          break;
        }
        case CMovieDecoder::EItem::kAudio: {
          const REFERENCE_TIME time = decoder.GetItemTime();
          const auto frames = static_cast<REFERENCE_TIME>(decoder.GetSound().size() / kMovieAudioBlock);
          // Sound can outlast the last picture and then sets the end. Were the rate 48,000, 4,800
          // sample frames would last 1,000,000 ticks, or 0.1 s.
          endTime = std::max(endTime, time + frames * kReferenceTimeUnits / kMovieAudioRate);
          m_Audio.Queue(time, decoder.GetSound());
          break;
        }
        default:
          // Whatever is neither a picture nor sound ends the reading.
          bDecoderEnded = true;
          {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // At least 1, because PositionLocked and GetDuration take 0 as an end not yet known.
            m_EndTime = std::max<REFERENCE_TIME>(endTime, 1);
          }
          break;
      }
      continue;
    }
    if (bPending) {
      // A picture is shown from half a frame before its time, so the one on the screen
      // is the one nearest the clock.
      const REFERENCE_TIME deadline = runBase + pendingTime - m_FrameDuration / 2;
      // With frames of 400,000 ticks and a run base of 50,000,000, the picture for 800,000 is due
      // at 50,600,000. A command cuts the wait short, and the next pass judges the picture anew. A
      // late picture is delivered at once, not dropped.
      if (now < deadline) {
        WaitForSingleObject(m_hWake, WaitMilliseconds(std::min(deadline - now, kLongestWait)));
        continue;
      }
      const std::vector<uint8_t>& picture = decoder.GetPicture();
      sample.Set(picture.data(), static_cast<uint32_t>(picture.size()), pendingTime, pendingTime + m_FrameDuration);
      // Called without m_Mutex, so the renderer can ask the graph for its position from here. It
      // must not call Stop, which would wait for this very thread.
      m_pRenderer->DoRenderSample(&sample);
      RecordFrame(pendingTime);
      bPending = false;
      continue;
    }
    // Every stream is drained: the movie ends when its last frame's time is over and its
    // sound has played.
    const REFERENCE_TIME finish = runBase + endTime;
    // With a base of 50,000,000 and an end of 100,000,000, a silent movie finishes at clock
    // 150,000,000. Sound that has not played out delays this to 160,000,000 at the latest.
    if (now >= finish && (!m_Audio.IsCreated() || m_Audio.IsPlayedOut(now - runBase) || now >= finish + kSoundGrace)) {
      m_Audio.Stop();
      bEnded = true;
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Set before the event is posted, so whoever receives EC_COMPLETE reads a position held at
        // the end.
        m_bEnded = true;
      }
      PostEvent(EC_COMPLETE);
      continue;
    }
    // Until the finish the sleep is the time left, 20 ms at most; after it, the sound is checked
    // every 10 ms.
    WaitForSingleObject(m_hWake, WaitMilliseconds(now < finish ? std::min(finish - now, kLongestWait) : kLongestWait / 2));
  }
}

}  // namespace plat::movie_detail
