/*
 * Supplies what a video renderer needs around its drawing: identity, reference counting, a name
 * and one input pin. The pin is made and deleted with the renderer and passes its counting on to
 * it, so a reference to either keeps both alive. A derived class adds the format check and the
 * frame handling. The streaming thread's id is stored by the graph and only read here, atomically,
 * because several threads may be involved.
 */
#include <cwchar>

#include "platform/movie.h"
#include "platform/movie/movie_internal.h"

namespace plat {

// The renderer's one input pin; its references are the renderer's.
class CBaseVideoRenderer::CInputPin final : public IPin {
 public:
  explicit CInputPin(CBaseVideoRenderer* pOwner) : m_pOwner(pOwner) {}
  HRESULT QueryInterface(const GUID& riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (!(riid == IID_IUnknown || riid == IID_IPin)) return E_NOINTERFACE;
    *ppvObject = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_pOwner->AddRef(); }
  // Dropping the last reference through the pin deletes the renderer and, with it, this pin.
  uint32_t Release() override { return m_pOwner->Release(); }
  HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override {
    if (pPinDir == nullptr) return E_POINTER;
    *pPinDir = PINDIR_INPUT;
    return S_OK;
  }
  const wchar_t* QueryId() override { return L"In"; }

 private:
  CBaseVideoRenderer* m_pOwner;
};

CBaseVideoRenderer::CBaseVideoRenderer(const GUID& rclsid, const wchar_t* pName, IUnknown* pUnk, HRESULT* phr)
    : m_Clsid(rclsid), m_pPin(new CInputPin(this)) {
  (void)pUnk;
  // Copies at most 63 characters into an array that starts zeroed, so a longer name is cut but
  // still terminated.
  if (pName != nullptr) std::wcsncpy(m_szName, pName, sizeof(m_szName) / sizeof(m_szName[0]) - 1);
  movie_detail::AddLiveObject();
  if (phr != nullptr) *phr = S_OK;
}

CBaseVideoRenderer::~CBaseVideoRenderer() {
  delete m_pPin;
  movie_detail::RemoveLiveObject();
}

HRESULT CBaseVideoRenderer::QueryInterface(const GUID& riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (!(riid == IID_IUnknown || riid == IID_IBaseFilter)) return E_NOINTERFACE;
  *ppvObject = static_cast<IBaseFilter*>(this);
  AddRef();
  return S_OK;
}

uint32_t CBaseVideoRenderer::AddRef() { return static_cast<uint32_t>(InterlockedIncrement(&m_nRefs)); }

uint32_t CBaseVideoRenderer::Release() {
  for (;;) {
    // Exchanging 0 for 0 changes nothing and serves as an atomic read. If another thread alters
    // the count before the decrement, the loop tries again, so just one caller takes it from 1 to
    // 0.
    const int32_t n = InterlockedCompareExchange(&m_nRefs, 0, 0);
    if (n <= 0) return 0;  // an over-release ends nothing
    if (InterlockedCompareExchange(&m_nRefs, n - 1, n) == n) {
      if (n == 1) delete this;
      return static_cast<uint32_t>(n - 1);
    }
  }
}

HRESULT CBaseVideoRenderer::GetClassID(GUID* pClassID) {
  if (pClassID == nullptr) return E_POINTER;
  *pClassID = m_Clsid;
  return S_OK;
}

HRESULT CBaseVideoRenderer::FindPin(const wchar_t* pId, IPin** ppPin) {
  if (pId == nullptr || ppPin == nullptr) return E_POINTER;
  *ppPin = nullptr;
  if (std::wcscmp(pId, m_pPin->QueryId()) != 0) return VFW_E_NOT_FOUND;
  *ppPin = m_pPin;
  // The pin shares the renderer's count, so this is the caller's reference to the pin.
  AddRef();
  return S_OK;
}

HRESULT CBaseVideoRenderer::SetMediaType(const CMediaType* pmt) {
  (void)pmt;
  return S_OK;
}

uint32_t CBaseVideoRenderer::GetStreamingThreadId() const {
  return static_cast<uint32_t>(InterlockedCompareExchange(const_cast<volatile int32_t*>(&m_nStreamingThreadId), 0, 0));
}

}  // namespace plat
