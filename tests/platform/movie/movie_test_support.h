// Helpers of the movie graph tests: movies made once per program by the project's
// writer, and a renderer that records what it was handed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/movie.h"
#include "platform/os.h"
#include "tools/movie_writer.h"

namespace plat_test {

// The path of a movie of the spec, written on first use into a folder of the program.
const std::string& MovieFile(const tools::S_MOVIE_SPEC& spec, const std::string& name);

inline const plat::GUID kRecordingRendererClsid = {0x1234ABCD, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

// A renderer that takes 24-bit RGB video and keeps the bars of the last frame.
class CRecordingRenderer final : public plat::CBaseVideoRenderer {
 public:
  static CRecordingRenderer* Make() {
    plat::HRESULT hr = plat::S_OK;
    return new CRecordingRenderer(&hr);
  }

  plat::HRESULT CheckMediaType(const plat::CMediaType* pmt) override {
    if (pmt == nullptr) return plat::E_POINTER;
    if (!(*pmt->FormatType() == plat::FORMAT_VideoInfo)) return plat::E_INVALIDARG;
    if (!(*pmt->Type() == plat::MEDIATYPE_Video) || !(*pmt->Subtype() == plat::MEDIASUBTYPE_RGB24)) {
      return plat::E_FAIL;
    }
    return plat::S_OK;
  }
  plat::HRESULT SetMediaType(const plat::CMediaType* pmt) override {
    plat::VIDEOINFOHEADER info{};
    std::memcpy(&info, pmt->Format(), sizeof(info));
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_nWidth = info.bmiHeader.biWidth;
    m_nHeight = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;
    m_dwTypes++;
    return plat::S_OK;
  }
  plat::HRESULT DoRenderSample(plat::IMediaSample* pSample) override {
    uint8_t* pData = nullptr;
    pSample->GetPointer(&pData);
    plat::REFERENCE_TIME start = 0, end = 0;
    pSample->GetTime(&start, &end);
    std::lock_guard<std::mutex> lock(m_Mutex);
    const uint32_t dwPitch = (static_cast<uint32_t>(m_nWidth) * 3 + 3) & ~3u;
    if (static_cast<uint32_t>(pSample->GetActualDataLength()) == dwPitch * static_cast<uint32_t>(m_nHeight)) {
      m_nLastFrame = static_cast<int32_t>(tools::ReadMovieBars(pData, static_cast<uint32_t>(m_nWidth),
                                                               static_cast<uint32_t>(m_nHeight), dwPitch, 3, 0));
      m_nLastTag = static_cast<int32_t>(tools::ReadMovieBars(pData, static_cast<uint32_t>(m_nWidth),
                                                             static_cast<uint32_t>(m_nHeight), dwPitch, 3, 1));
    } else {
      ++m_dwOddSamples;
    }
    m_Frames.push_back(m_nLastFrame);
    m_dwThread = plat::GetCurrentThreadId();
    return plat::S_OK;
  }

  int32_t LastFrame() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nLastFrame;
  }
  int32_t LastTag() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nLastTag;
  }
  std::vector<int32_t> Frames() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Frames;
  }
  uint32_t Thread() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_dwThread;
  }
  // Samples that did not hold one whole frame of the type set.
  uint32_t OddSamples() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_dwOddSamples;
  }
  int32_t Width() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nWidth;
  }

 private:
  explicit CRecordingRenderer(plat::HRESULT* phr)
      : CBaseVideoRenderer(kRecordingRendererClsid, L"Recording", nullptr, phr) {}
  ~CRecordingRenderer() override = default;

  std::mutex m_Mutex;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  uint32_t m_dwTypes = 0;
  int32_t m_nLastFrame = -1;
  int32_t m_nLastTag = -1;
  std::vector<int32_t> m_Frames;
  uint32_t m_dwThread = 0;
  uint32_t m_dwOddSamples = 0;
};

// A graph playing a file into a recording renderer, built the way the game builds it.
struct SMovieGraph {
  plat::IGraphBuilder* pGraph = nullptr;
  plat::IMediaControl* pControl = nullptr;
  plat::IMediaSeeking* pSeeking = nullptr;
  plat::IMediaEvent* pEvent = nullptr;
  CRecordingRenderer* pRenderer = nullptr;
  plat::HRESULT hrRender = plat::E_FAIL;

  // Builds the graph; hrRender keeps the result of rendering the source's pin.
  plat::HRESULT Build(const std::wstring& path);
  // Releases everything (idempotent).
  void Release();
  ~SMovieGraph() { Release(); }
  // Takes every waiting event; the number of EC_COMPLETE among them.
  int CountCompletions();
};

std::wstring Wide(const std::string& text);

}  // namespace plat_test
