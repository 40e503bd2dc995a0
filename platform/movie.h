// Movie playback shaped after the DirectShow calls the game makes: a filter graph
// (CLSID_FilterGraph) with media control, seeking, events and basic audio, a Windows
// Media file source (CLSID_WMAsfReader) with one "Output" pin, and a base video
// renderer from which the game derives the renderer that copies frames into its
// texture. The decoder is the same on every back end: libavformat reads the ASF file
// (through this layer's files, so game paths with `\` work), libavcodec decodes it and
// libswscale and libswresample convert it.
//
// Rendering the source's pin connects its video to the renderer filter added to the
// graph, offering one type: 24-bit RGB (MEDIASUBTYPE_RGB24, FORMAT_VideoInfo), rows
// blue-green-red, top-down, each row padded to a multiple of 4 bytes. Its audio plays
// through a streaming buffer of this layer's sound device at the basic-audio volume;
// without a sound device the graph renders the video alone.
//
// Threads: the graph has one streaming thread, made with the graph. While the graph
// runs, it reads and decodes ahead, hands each frame to the renderer's DoRenderSample
// once the platform clock (the virtual clock in tests) reaches half a frame before the
// frame's time, so the frame shown is always the one nearest the clock, and keeps the
// sound buffer filled. When every stream has ended and the last frame's time is over,
// it posts EC_COMPLETE. Stop returns once the streaming thread has stopped
// delivering; the graph's last Release ends the thread. Everything else is called on
// the thread that owns the graph.
//
// Tests inject failures and read what was delivered through movie::Script().
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hresult.h"
#include "platform/input.h"  // GUID
#include "platform/window.h"  // RECT

namespace plat {

// 100-nanosecond units.
using REFERENCE_TIME = int64_t;
using LONG_PTR = intptr_t;
using OAFilterState = int32_t;

constexpr REFERENCE_TIME kReferenceTimeUnits = 10'000'000;

// --- result codes ---------------------------------------------------------------
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT HRESULT_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004020Fu);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022Fu);
constexpr HRESULT VFW_E_DUPLICATE_NAME = static_cast<HRESULT>(0x8004028Eu);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_S_AUDIO_NOT_RENDERED = static_cast<HRESULT>(0x00040258u);

// --- ids ---------------------------------------------------------------------------
extern const GUID CLSID_FilterGraph;
extern const GUID CLSID_WMAsfReader;
extern const GUID IID_IUnknown;
extern const GUID IID_IGraphBuilder;
extern const GUID IID_IMediaControl;
extern const GUID IID_IMediaSeeking;
extern const GUID IID_IMediaEvent;
extern const GUID IID_IBasicAudio;
extern const GUID IID_IBaseFilter;
extern const GUID IID_IFileSourceFilter;
extern const GUID IID_IPin;
extern const GUID MEDIATYPE_Video;  // "vids"
extern const GUID MEDIATYPE_Audio;  // "auds"
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID FORMAT_VideoInfo;
extern const GUID FORMAT_WaveFormatEx;

constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;

// --- events ------------------------------------------------------------------------
constexpr int32_t EC_COMPLETE = 0x01;
constexpr int32_t EC_USERABORT = 0x02;
constexpr int32_t EC_ERRORABORT = 0x03;

// --- filter states -------------------------------------------------------------------
constexpr OAFilterState State_Stopped = 0;
constexpr OAFilterState State_Paused = 1;
constexpr OAFilterState State_Running = 2;

// --- seeking ---------------------------------------------------------------------------
constexpr uint32_t AM_SEEKING_CanSeekAbsolute = 0x1;
constexpr uint32_t AM_SEEKING_CanSeekForwards = 0x2;
constexpr uint32_t AM_SEEKING_CanSeekBackwards = 0x4;
constexpr uint32_t AM_SEEKING_CanGetCurrentPos = 0x8;
constexpr uint32_t AM_SEEKING_CanGetStopPos = 0x10;
constexpr uint32_t AM_SEEKING_CanGetDuration = 0x20;
constexpr uint32_t AM_SEEKING_NoPositioning = 0x0;
constexpr uint32_t AM_SEEKING_AbsolutePositioning = 0x1;
constexpr uint32_t AM_SEEKING_RelativePositioning = 0x2;
constexpr uint32_t AM_SEEKING_PositioningBitsMask = 0x3;

// --- media types ---------------------------------------------------------------------
constexpr uint32_t BI_RGB = 0;

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // negative: rows top-down
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  uint32_t dwBitRate;
  uint32_t dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  int32_t bFixedSizeSamples;
  int32_t bTemporalCompression;
  uint32_t lSampleSize;
  GUID formattype;
  void* pUnk;
  uint32_t cbFormat;
  uint8_t* pbFormat;
};

// A media type as the renderer sees it; the format block belongs to the caller.
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType() : AM_MEDIA_TYPE{} {}
  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  uint8_t* Format() const { return pbFormat; }
  uint32_t FormatLength() const { return cbFormat; }
};

// --- interfaces ----------------------------------------------------------------------
class IUnknown {
 public:
  virtual HRESULT QueryInterface(const GUID& riid, void** ppvObject) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IMediaSample : public IUnknown {
 public:
  virtual HRESULT GetPointer(uint8_t** ppBuffer) = 0;
  virtual int32_t GetSize() = 0;
  virtual int32_t GetActualDataLength() = 0;
  virtual HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
};

enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

class IPin : public IUnknown {
 public:
  virtual HRESULT QueryDirection(PIN_DIRECTION* pPinDir) = 0;
  // The pin's name; the caller does not free it.
  virtual const wchar_t* QueryId() = 0;
};

class IBaseFilter : public IUnknown {
 public:
  virtual HRESULT GetClassID(GUID* pClassID) = 0;
  // The pin with the name, or VFW_E_NOT_FOUND.
  virtual HRESULT FindPin(const wchar_t* pId, IPin** ppPin) = 0;
};

class IFileSourceFilter : public IUnknown {
 public:
  // pmt may be null. A path of more than 259 characters is refused.
  virtual HRESULT Load(const wchar_t* pFileName, const AM_MEDIA_TYPE* pmt) = 0;
};

class IGraphBuilder : public IUnknown {
 public:
  // Holds a reference to the filter; a second filter under the same name is refused.
  virtual HRESULT AddFilter(IBaseFilter* pFilter, const wchar_t* pName) = 0;
  // Connects an output pin of a filter in the graph to the renderers.
  virtual HRESULT Render(IPin* pPinOut) = 0;
  // Adds a source for the file and renders its output.
  virtual HRESULT RenderFile(const wchar_t* pFile, const wchar_t* pPlayList) = 0;
};

class IMediaControl : public IUnknown {
 public:
  virtual HRESULT Run() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(int32_t msTimeout, OAFilterState* pfs) = 0;
};

class IMediaSeeking : public IUnknown {
 public:
  virtual HRESULT GetCapabilities(uint32_t* pCapabilities) = 0;
  virtual HRESULT GetDuration(REFERENCE_TIME* pDuration) = 0;
  virtual HRESULT GetCurrentPosition(REFERENCE_TIME* pCurrent) = 0;
  virtual HRESULT GetStopPosition(REFERENCE_TIME* pStop) = 0;
  virtual HRESULT SetPositions(REFERENCE_TIME* pCurrent, uint32_t dwCurrentFlags, REFERENCE_TIME* pStop,
                               uint32_t dwStopFlags) = 0;
};

class IMediaEvent : public IUnknown {
 public:
  // The oldest event; E_ABORT when none came within the time-out.
  virtual HRESULT GetEvent(int32_t* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2, int32_t msTimeout) = 0;
  virtual HRESULT FreeEventParams(int32_t lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};

class IBasicAudio : public IUnknown {
 public:
  // Hundredths of a decibel, -10000 to 0.
  virtual HRESULT put_Volume(int32_t lVolume) = 0;
  virtual HRESULT get_Volume(int32_t* plVolume) = 0;
};

HRESULT CoCreateInstance(const GUID& rclsid, IUnknown* pUnkOuter, uint32_t dwClsContext, const GUID& riid,
                         void** ppv);

namespace movie_detail {
class CFilterGraph;
}

// The base of a video renderer filter: one input pin "In". The graph offers it the
// source's type through CheckMediaType and, when accepted, SetMediaType (both on the
// thread that renders the pin), then hands it each frame through DoRenderSample on its
// streaming thread. The object starts with one reference; its last Release deletes it.
class CBaseVideoRenderer : public IBaseFilter {
 public:
  CBaseVideoRenderer(const GUID& rclsid, const wchar_t* pName, IUnknown* pUnk, HRESULT* phr);
  CBaseVideoRenderer(const CBaseVideoRenderer&) = delete;
  CBaseVideoRenderer& operator=(const CBaseVideoRenderer&) = delete;

  HRESULT QueryInterface(const GUID& riid, void** ppvObject) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetClassID(GUID* pClassID) override;
  HRESULT FindPin(const wchar_t* pId, IPin** ppPin) override;

  // S_OK for a type the renderer takes.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;

  // The streaming thread of the graph the renderer joined, or 0 outside a graph.
  uint32_t GetStreamingThreadId() const;
  // The renderer's name as it was made.
  const wchar_t* GetName() const { return m_szName; }

 protected:
  ~CBaseVideoRenderer() override;

 private:
  friend class movie_detail::CFilterGraph;
  class CInputPin;

  GUID m_Clsid;
  wchar_t m_szName[64] = {};
  CInputPin* m_pPin = nullptr;
  volatile int32_t m_nRefs = 1;
  volatile int32_t m_nStreamingThreadId = 0;
};

// --- test script ---------------------------------------------------------------------
namespace movie {

// Calls whose failure can be injected.
enum class Call {
  kCreateGraph,      // CoCreateInstance of CLSID_FilterGraph
  kCreateReader,     // CoCreateInstance of CLSID_WMAsfReader
  kAddFilter,
  kLoad,             // IFileSourceFilter::Load
  kFindPin,          // IBaseFilter::FindPin of the source
  kRender,
  kRenderFile,
  kQueryMediaControl,
  kQueryMediaSeeking,
  kGetCapabilities,
  kQueryMediaEvent,
  kGetCurrentPosition,
  kRun,
  kSoundDevice,      // the audio renderer finds no sound device
  kCount
};

// What the most recently made graph delivered.
struct Delivery {
  uint32_t dwFrames = 0;             // samples handed to a renderer
  REFERENCE_TIME lastFrameTime = -1;  // the last sample's start time
  uint64_t qwAudioBytes = 0;          // bytes of decoded sound written to the buffer
  bool bAudioRendered = false;        // the graph made a sound buffer
  int32_t lVolume = 0;                // the basic-audio volume
  uint32_t dwCompletions = 0;         // EC_COMPLETE events posted
};

class MovieScript {
 public:
  // No injected failures; the delivery record cleared.
  void Reset();
  // The call fails with hr until cleared (hr S_OK).
  void FailCall(Call call, HRESULT hr = E_FAIL);
  void ClearFailures();
  Delivery Delivered() const;
  // Graphs, sources and renderers alive now (for leak checks).
  uint32_t LiveObjects() const;
};

MovieScript& Script();

}  // namespace movie
}  // namespace plat
