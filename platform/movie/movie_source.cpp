/*
 * Wraps the movie decoder in a reference-counted COM source filter. A caller creates the reader,
 * gives it a path through Load and then fetches its output pin with FindPin, which finds nothing
 * while no file is loaded. The pin is a member of the reader, and FromPin leads from it back to
 * its owner.
 */
#include "platform/movie/movie_source.h"

#include <cwchar>
#include <new>
#include <string>

#include "platform/file.h"
#include "platform/movie/movie_internal.h"

namespace plat::movie_detail {

HRESULT CAsfReader::Create(const GUID& riid, void** ppv) {
  auto* pReader = new (std::nothrow) CAsfReader();
  if (pReader == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = pReader->QueryInterface(riid, ppv);
  // Gives up the creating reference: on success the caller's is left, and when the interface was
  // refused this deletes the reader.
  pReader->Release();
  return hr;
}

CAsfReader::CAsfReader() { AddLiveObject(); }
CAsfReader::~CAsfReader() { RemoveLiveObject(); }

HRESULT CAsfReader::QueryInterface(const GUID& riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  // IUnknown is answered through the IBaseFilter base, so both requests yield the same pointer, as
  // COM identity requires.
  if (riid == IID_IUnknown || riid == IID_IBaseFilter) {
    *ppvObject = static_cast<IBaseFilter*>(this);
  } else if (riid == IID_IFileSourceFilter) {
    *ppvObject = static_cast<IFileSourceFilter*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t CAsfReader::AddRef() { return ++m_nRefs; }

// A failed exchange reloads n, so the zero test runs again and the count cannot wrap below 0. The
// result comes from the local n because the object may already be deleted.
uint32_t CAsfReader::Release() {
  uint32_t n = m_nRefs.load();
  do {
    if (n == 0) return 0;
  } while (!m_nRefs.compare_exchange_weak(n, n - 1));
  if (n == 1) delete this;
  return n - 1;
}

HRESULT CAsfReader::GetClassID(GUID* pClassID) {
  if (pClassID == nullptr) return E_POINTER;
  *pClassID = CLSID_WMAsfReader;
  return S_OK;
}

HRESULT CAsfReader::FindPin(const wchar_t* pId, IPin** ppPin) {
  if (pId == nullptr || ppPin == nullptr) return E_POINTER;
  *ppPin = nullptr;
  if (HRESULT hr = ScriptedFailure(movie::Call::kFindPin); FAILED(hr)) return hr;
  if (!IsLoaded() || std::wcscmp(pId, m_Pin.QueryId()) != 0) return VFW_E_NOT_FOUND;
  *ppPin = &m_Pin;
  m_Pin.AddRef();
  return S_OK;
}

HRESULT CAsfReader::Load(const wchar_t* pFileName, const AM_MEDIA_TYPE* pmt) {
  (void)pmt;
  if (pFileName == nullptr) return E_POINTER;
  if (HRESULT hr = ScriptedFailure(movie::Call::kLoad); FAILED(hr)) return hr;
  // Once rendered, the reader refuses another file, leaving the decoder as it was.
  if (m_bRendered) return VFW_E_WRONG_STATE;
  std::string path;
  if (!WidePathToUtf8(pFileName, &path)) return E_INVALIDARG;
  return m_Decoder.Open(MapHostPath(path.c_str()));
}

// Null for a null pin or another class's pin; no reference is added to the reader returned.
CAsfReader* CAsfReader::FromPin(IPin* pPin) {
  auto* pOurs = dynamic_cast<COutputPin*>(pPin);
  return pOurs != nullptr ? pOurs->m_pOwner : nullptr;
}

HRESULT CAsfReader::COutputPin::QueryInterface(const GUID& riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (!(riid == IID_IUnknown || riid == IID_IPin)) return E_NOINTERFACE;
  *ppvObject = static_cast<IPin*>(this);
  AddRef();
  return S_OK;
}

HRESULT CAsfReader::COutputPin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) return E_POINTER;
  *pPinDir = PINDIR_OUTPUT;
  return S_OK;
}

}  // namespace plat::movie_detail
