// The Windows Media file source: IBaseFilter and IFileSourceFilter over the decoder.
// Load opens the file; from then on the filter has one output pin, "Output", which a
// graph renders. While a graph plays it, the graph's streaming thread reads the
// decoder; the source is not loaded again once rendered.
#pragma once

#include <atomic>

#include "platform/movie.h"
#include "platform/movie/movie_decoder.h"

namespace plat::movie_detail {

class CAsfReader final : public IBaseFilter, public IFileSourceFilter {
 public:
  static HRESULT Create(const GUID& riid, void** ppv);

  HRESULT QueryInterface(const GUID& riid, void** ppvObject) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetClassID(GUID* pClassID) override;
  HRESULT FindPin(const wchar_t* pId, IPin** ppPin) override;
  HRESULT Load(const wchar_t* pFileName, const AM_MEDIA_TYPE* pmt) override;

  CMovieDecoder& Decoder() { return m_Decoder; }
  bool IsLoaded() const { return m_Decoder.IsOpen(); }
  // Set by the graph that rendered the pin; a rendered source is not loaded again.
  void SetRendered(bool bRendered) { m_bRendered = bRendered; }
  // The output pin (no reference taken), for the graph's own rendering of a file.
  IPin* GetOutputPin() { return &m_Pin; }
  // The filter of an output pin this module made, or null.
  static CAsfReader* FromPin(IPin* pPin);

 private:
  class COutputPin final : public IPin {
   public:
    explicit COutputPin(CAsfReader* pOwner) : m_pOwner(pOwner) {}
    HRESULT QueryInterface(const GUID& riid, void** ppvObject) override;
    uint32_t AddRef() override { return m_pOwner->AddRef(); }
    uint32_t Release() override { return m_pOwner->Release(); }
    HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
    const wchar_t* QueryId() override { return L"Output"; }
    CAsfReader* m_pOwner;
  };

  CAsfReader();
  ~CAsfReader() override;

  std::atomic<uint32_t> m_nRefs{1};
  COutputPin m_Pin{this};
  CMovieDecoder m_Decoder;
  bool m_bRendered = false;
};

}  // namespace plat::movie_detail
