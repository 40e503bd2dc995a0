// The filter graph: IGraphBuilder, IMediaControl, IMediaSeeking, IMediaEvent and
// IBasicAudio on one object, and its streaming thread (platform/movie.h).
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/movie.h"
#include "platform/movie/movie_audio.h"
#include "platform/os.h"

namespace plat::movie_detail {

class CAsfReader;

class CFilterGraph final : public IGraphBuilder,
                           public IMediaControl,
                           public IMediaSeeking,
                           public IMediaEvent,
                           public IBasicAudio {
 public:
  static HRESULT Create(const GUID& riid, void** ppv);

  // IUnknown (one count for every interface)
  HRESULT QueryInterface(const GUID& riid, void** ppvObject) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IGraphBuilder
  HRESULT AddFilter(IBaseFilter* pFilter, const wchar_t* pName) override;
  HRESULT Render(IPin* pPinOut) override;
  HRESULT RenderFile(const wchar_t* pFile, const wchar_t* pPlayList) override;

  // IMediaControl
  HRESULT Run() override;
  HRESULT Stop() override;
  HRESULT GetState(int32_t msTimeout, OAFilterState* pfs) override;

  // IMediaSeeking
  HRESULT GetCapabilities(uint32_t* pCapabilities) override;
  HRESULT GetDuration(REFERENCE_TIME* pDuration) override;
  HRESULT GetCurrentPosition(REFERENCE_TIME* pCurrent) override;
  HRESULT GetStopPosition(REFERENCE_TIME* pStop) override;
  HRESULT SetPositions(REFERENCE_TIME* pCurrent, uint32_t dwCurrentFlags, REFERENCE_TIME* pStop,
                       uint32_t dwStopFlags) override;

  // IMediaEvent
  HRESULT GetEvent(int32_t* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2, int32_t msTimeout) override;
  HRESULT FreeEventParams(int32_t lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

  // IBasicAudio
  HRESULT put_Volume(int32_t lVolume) override;
  HRESULT get_Volume(int32_t* plVolume) override;

 private:
  struct SFilter {
    IBaseFilter* pFilter = nullptr;
    std::wstring name;
  };
  struct SEvent {
    int32_t lCode;
    LONG_PTR lParam1;
    LONG_PTR lParam2;
  };
  class CSample;

  CFilterGraph();
  ~CFilterGraph();
  bool StartThread();

  static uint32_t StreamingThread(void* pParameter);
  void Stream();
  // The clock in 100 ns units.
  static REFERENCE_TIME Now();
  REFERENCE_TIME PositionLocked(REFERENCE_TIME now) const;
  // Posts a command to the streaming thread; with bWait, returns once it took it.
  void Command(bool bWait);
  void PostEvent(int32_t lCode);

  std::atomic<uint32_t> m_nRefs{1};
  std::vector<SFilter> m_Filters;
  CAsfReader* m_pSource = nullptr;              // the rendered source (a reference)
  CBaseVideoRenderer* m_pRenderer = nullptr;    // the connected renderer (a reference)
  CMovieAudioOut m_Audio;
  REFERENCE_TIME m_FrameDuration = 0;
  REFERENCE_TIME m_Duration = 0;

  HANDLE m_hThread = nullptr;
  uint32_t m_dwThreadId = 0;
  HANDLE m_hWake = nullptr;     // auto-reset: a command for the streaming thread
  HANDLE m_hTaken = nullptr;    // auto-reset: the streaming thread took a command
  HANDLE m_hEvent = nullptr;    // auto-reset: an event was posted

  // Shared with the streaming thread under the mutex.
  mutable std::mutex m_Mutex;
  uint32_t m_dwCommand = 0;     // raised with every command
  uint32_t m_dwTaken = 0;       // the last command the streaming thread took
  bool m_bQuit = false;
  bool m_bRunning = false;
  bool m_bSeek = false;         // start again from m_Position
  bool m_bEnded = false;        // every stream has ended
  REFERENCE_TIME m_RunBase = 0;   // the clock when position 0 would have played
  REFERENCE_TIME m_Position = 0;  // where the graph stands while it does not run
  REFERENCE_TIME m_EndTime = 0;   // the movie's end once known
  std::deque<SEvent> m_Events;
  int32_t m_lVolume = 0;
};

}  // namespace plat::movie_detail
