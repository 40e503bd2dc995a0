// Bytes as a movie through the platform's movie graph, the way the game builds it: the
// file source loads them, its pin is rendered into a renderer that copies each frame,
// the graph runs for two seconds of the virtual clock and stops. Every object of the
// graph must be gone afterwards.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "platform/clock.h"
#include "platform/movie.h"
#include "platform/os.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// Plays the input through a filter graph and checks that each delivered sample has the size the
// agreed media type implies. The graph offers the renderer a type, SetMediaType sizes the frame
// buffer from it, and DoRenderSample then copies every sample into that buffer, so the type has to
// be set before the first sample. The fuzz entry point holds its own references to the graph,
// source, pin and renderer, and counts the live objects only once these are given back.
const plat::GUID kClsid = {0x4D4F5649, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

// Takes 24-bit RGB and copies each frame it is handed, as the game's renderer does.
class CCopyingRenderer final : public plat::CBaseVideoRenderer {
 public:
  explicit CCopyingRenderer(plat::HRESULT* phr) : CBaseVideoRenderer(kClsid, L"Copy", nullptr, phr) {}
  plat::HRESULT CheckMediaType(const plat::CMediaType* pmt) override {
    return *pmt->Subtype() == plat::MEDIASUBTYPE_RGB24 ? plat::S_OK : plat::E_FAIL;
  }
  plat::HRESULT SetMediaType(const plat::CMediaType* pmt) override {
    plat::VIDEOINFOHEADER info{};
    std::memcpy(&info, pmt->Format(), sizeof(info));
    // Rows are padded to a multiple of four bytes: 38 pixels take 114 bytes, padded to 116, so 22
    // rows need 2552. A negative height marks a top-down picture and counts by its magnitude.
    m_dwBytes = ((static_cast<uint32_t>(info.bmiHeader.biWidth) * 3 + 3) & ~3u) *
                static_cast<uint32_t>(info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight);
    m_Frame.assign(m_dwBytes, 0);
    return plat::S_OK;
  }
  plat::HRESULT DoRenderSample(plat::IMediaSample* pSample) override {
    uint8_t* p = nullptr;
    pSample->GetPointer(&p);
    // m_Frame holds exactly m_dwBytes, so the lengths must agree before the copy.
    fuzz::Require(static_cast<uint32_t>(pSample->GetActualDataLength()) == m_dwBytes, "a sample of another size");
    std::memcpy(m_Frame.data(), p, m_dwBytes);
    return plat::S_OK;
  }

 private:
  uint32_t m_dwBytes = 0;
  std::string m_Frame;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::EnterWorkFolder(pArgc, pArgv);
  plat::UseVirtualClock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  fuzz::WriteFile("movie.wmv", std::span<const uint8_t>(pData, nSize));
  plat::IGraphBuilder* pGraph = nullptr;
  if (plat::FAILED(plat::CoCreateInstance(plat::CLSID_FilterGraph, nullptr, plat::CLSCTX_INPROC_SERVER,
                                          plat::IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph)))) {
    fuzz::Fail("no filter graph");
  }
  plat::HRESULT hr = plat::S_OK;
  auto* pRenderer = new CCopyingRenderer(&hr);
  pGraph->AddFilter(pRenderer, L"VideoTextureRenderer");
  plat::IBaseFilter* pSource = nullptr;
  plat::CoCreateInstance(plat::CLSID_WMAsfReader, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IBaseFilter,
                         reinterpret_cast<void**>(&pSource));
  pGraph->AddFilter(pSource, L"SOURCE");
  plat::IFileSourceFilter* pFile = nullptr;
  pSource->QueryInterface(plat::IID_IFileSourceFilter, reinterpret_cast<void**>(&pFile));
  plat::IPin* pPin = nullptr;
  // Each step needs the one before it; the first refusal skips playback but still reaches the
  // releases below.
  if (plat::SUCCEEDED(pFile->Load(L".\\movie.wmv", nullptr)) && pSource->FindPin(L"Output", &pPin) == plat::S_OK &&
      plat::SUCCEEDED(pGraph->Render(pPin))) {
    plat::IMediaControl* pControl = nullptr;
    plat::IMediaEvent* pEvent = nullptr;
    pGraph->QueryInterface(plat::IID_IMediaControl, reinterpret_cast<void**>(&pControl));
    pGraph->QueryInterface(plat::IID_IMediaEvent, reinterpret_cast<void**>(&pEvent));
    pControl->Run();
    // Twenty sleeps of 100 ms make the two seconds. The event queue is emptied after each one, and
    // every event's parameters are freed.
    for (int i = 0; i < 20; ++i) {
      plat::Sleep(100);
      int32_t lCode = 0;
      plat::LONG_PTR p1 = 0, p2 = 0;
      while (pEvent->GetEvent(&lCode, &p1, &p2, 0) == plat::S_OK) pEvent->FreeEventParams(lCode, p1, p2);
    }
    pControl->Stop();
    pEvent->Release();
    pControl->Release();
  }
  // The pin stays null when loading fails, since FindPin is then never called.
  if (pPin != nullptr) pPin->Release();
  pFile->Release();
  pSource->Release();
  pGraph->Release();
  pRenderer->Release();
  // This count is meaningful only after the last release above.
  fuzz::Require(plat::movie::Script().LiveObjects() == 0, "movie objects left alive");
  return 0;
}
