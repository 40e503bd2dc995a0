// The movie objects' ids, the object factory, the test script and the shared helpers.

#include <atomic>
#include <mutex>

#include "platform/movie.h"
#include "platform/movie/filter_graph.h"
#include "platform/movie/movie_internal.h"
#include "platform/movie/movie_source.h"

namespace plat {

// Class, interface, media-type and format ids, with the values the game passes.
const GUID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID CLSID_WMAsfReader = {0x187463A0, 0x5BB7, 0x11D3, {0xAC, 0xBE, 0x00, 0x80, 0xC7, 0x5E, 0x24, 0x6E}};
const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
const GUID IID_IMediaEvent = {0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IFileSourceFilter = {0x56A868A6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID MEDIASUBTYPE_RGB24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID MEDIASUBTYPE_RGB32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
const GUID FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

HRESULT CoCreateInstance(const GUID& rclsid, IUnknown* pUnkOuter, uint32_t dwClsContext, const GUID& riid,
                         void** ppv) {
  // Past this check the result is null until an object is made, so the refusals below leave the
  // caller no stale pointer.
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  // Only this one bit has to be set; further context bits in the same value are accepted and
  // ignored.
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  if (rclsid == CLSID_FilterGraph) {
    // The script is asked before anything is built, so an injected failure returns with no object
    // made and the live count unchanged.
    if (HRESULT hr = movie_detail::ScriptedFailure(movie::Call::kCreateGraph); FAILED(hr)) return hr;
    return movie_detail::CFilterGraph::Create(riid, ppv);
  }
  if (rclsid == CLSID_WMAsfReader) {
    if (HRESULT hr = movie_detail::ScriptedFailure(movie::Call::kCreateReader); FAILED(hr)) return hr;
    return movie_detail::CAsfReader::Create(riid, ppv);
  }
  return REGDB_E_CLASSNOTREG;
}

namespace {

// One lock guards both the failure table and the delivery record. The table starts zeroed, and
// zero is S_OK, so no call fails until FailCall stores something.
struct SScriptState {
  std::mutex mutex;
  HRESULT aFailure[static_cast<size_t>(movie::Call::kCount)] = {};
  movie::Delivery delivery;
};

// Built on the first call, which C++ makes safe between threads, so use during another file's
// static set-up also finds it ready.
SScriptState& State() {
  static SScriptState state;
  return state;
}

// Kept apart from the locked state: counting needs no mutex, and MovieScript::Reset leaves it
// alone because the objects still exist.
std::atomic<uint32_t> g_dwLiveObjects{0};

}  // namespace

namespace movie_detail {

// Reading does not use the failure up: the same result comes back on every call until it is
// overwritten or cleared. The index is not checked here, so call must lie below kCount.
HRESULT ScriptedFailure(movie::Call call) {
  SScriptState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.aFailure[static_cast<size_t>(call)];
}

void BeginDeliveryRecord() {
  SScriptState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.delivery = movie::Delivery{};
}

// The time kept is that of the latest call, not the highest seen, so it can go back when an
// earlier time is recorded.
void RecordFrame(REFERENCE_TIME time) {
  SScriptState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.delivery.dwFrames;
  s.delivery.lastFrameTime = time;
}

void RecordAudioBytes(uint64_t qwBytes) {
  SScriptState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.delivery.qwAudioBytes += qwBytes;
}

void RecordAudioRendered(bool bRendered) {
  SScriptState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.delivery.bAudioRendered = bRendered;
}

void RecordVolume(int32_t lVolume) {
  SScriptState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.delivery.lVolume = lVolume;
}

void RecordCompletion() {
  SScriptState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.delivery.dwCompletions;
}

void AddLiveObject() { ++g_dwLiveObjects; }
void RemoveLiveObject() { --g_dwLiveObjects; }

// Treats each wide character as one whole code point, so surrogate pairs are not joined. Both
// pointers must be valid. The output is emptied first and stays empty when the path is refused.
bool WidePathToUtf8(const wchar_t* pPath, std::string* pOut) {
  pOut->clear();
  size_t nLength = 0;
  while (pPath[nLength] != L'\0') {
    // Counts characters, not UTF-8 bytes: 259 pass, and a 260th ends the scan at once, which also
    // bounds the read of an overlong string.
    if (++nLength >= 260) return false;
  }
  for (size_t i = 0; i < nLength; ++i) {
    uint32_t c = static_cast<uint32_t>(pPath[i]);
    // Surrogates and values past the Unicode range have no valid UTF-8 form. A negative wchar_t
    // becomes a huge unsigned value in the cast and is caught here too.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = '?';
    if (c < 0x80) {
      pOut->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      pOut->push_back(static_cast<char>(0xC0 | (c >> 6)));
      pOut->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // Example: 0x20AC gives 0xE0 | 2 = 0xE2, then 0x80 | 0x02 = 0x82, then 0x80 | 0x2C = 0xAC.
      pOut->push_back(static_cast<char>(0xE0 | (c >> 12)));
      pOut->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      pOut->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      pOut->push_back(static_cast<char>(0xF0 | (c >> 18)));
      pOut->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      pOut->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      pOut->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

}  // namespace movie_detail

namespace movie {

// Each of the two steps takes the non-recursive lock itself, so it must not be held here; another
// thread may see the failures cleared before the record is.
void MovieScript::Reset() {
  ClearFailures();
  movie_detail::BeginDeliveryRecord();
}

// An out-of-range call is ignored, which keeps the write inside the table. Passing S_OK takes back
// the failure of a single call.
void MovieScript::FailCall(Call call, HRESULT hr) {
  if (call >= Call::kCount) return;
  SScriptState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.aFailure[static_cast<size_t>(call)] = hr;
}

void MovieScript::ClearFailures() {
  SScriptState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (HRESULT& hr : s.aFailure) hr = S_OK;
}

// Returns a copy made under the lock, so its fields belong together and do not change while the
// caller reads them.
Delivery MovieScript::Delivered() const {
  SScriptState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.delivery;
}

uint32_t MovieScript::LiveObjects() const { return g_dwLiveObjects.load(); }

MovieScript& Script() {
  static MovieScript script;
  return script;
}

}  // namespace movie
}  // namespace plat
