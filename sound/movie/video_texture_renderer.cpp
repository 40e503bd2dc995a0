/*
 * Offers the movie graph a renderer that accepts one pixel format and turns its frames into the
 * contents of an engine texture. SetMediaType measures the announced frame, creates the texture
 * and swaps it in together with width, height and source pitch. DoRenderSample then expands the
 * samples from 24 to 32 bits into that texture. These four members belong together: they change
 * under the critical section, and the copy holds it from its first look at the texture to the
 * unlock, so a new media type cannot exchange the texture in the middle of a frame.
 */
#include "sound/movie/video_texture_renderer.h"

#include <cstring>
#include <new>

#include "app/core/game_heap.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"

const plat::GUID CLSID_VideoTextureRenderer = {
    0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

void* CVideoTextureRenderer::operator new(size_t nSize) { return GameHeapAlloc(16, nSize); }

// The destructor is virtual, so a delete through a base pointer also ends here and the block
// returns to the heap it came from.
void CVideoTextureRenderer::operator delete(void* pBlock) { GetGameHeap().Free(pBlock); }

CVideoTextureRenderer* CVideoTextureRenderer::Create() {
  zeb2::CDX9CriticalSection* pSection = zeb2::CDX9System::CreateCriticalSection();
  if (pSection == nullptr) return nullptr;
  plat::HRESULT hr = plat::S_OK;
  // The operator is called directly so that a null block can be handled; a plain new expression
  // would construct on it without a check.
  void* pBlock = operator new(sizeof(CVideoTextureRenderer));
  if (pBlock == nullptr) {
    zeb2::CDX9System::DestroyCriticalSection(pSection);
    return nullptr;
  }
  return ::new (pBlock) CVideoTextureRenderer(pSection, &hr);
}

CVideoTextureRenderer::CVideoTextureRenderer(zeb2::CDX9CriticalSection* pSection, plat::HRESULT* phr)
    : CBaseVideoRenderer(CLSID_VideoTextureRenderer, L"VideoTextureRenderer", nullptr, phr), m_pSection(pSection) {}

CVideoTextureRenderer::~CVideoTextureRenderer() {
  if (m_pTexture != nullptr) m_pTexture->Release();
  m_pTexture = nullptr;
  zeb2::CDX9System::DestroyCriticalSection(m_pSection);
}

void CVideoTextureRenderer::Lock() { m_pSection->Enter(); }
void CVideoTextureRenderer::Unlock() { m_pSection->Leave(); }

// 640 gives 1024, 512 stays 512 and 1 gives 2. SetMediaType limits the sides to 4096 first, so the
// doubling ends long before it could overflow.
uint32_t CVideoTextureRenderer::GetTextureSide(uint32_t dwSide, bool bPowerOfTwo) {
  if (!bPowerOfTwo) return dwSide;
  uint32_t dwPower = 2;
  while (dwPower < dwSide) dwPower <<= 1;
  return dwPower;
}

plat::HRESULT CVideoTextureRenderer::CheckMediaType(const plat::CMediaType* pmt) {
  if (pmt == nullptr) return plat::E_POINTER;
  if (!(*pmt->FormatType() == plat::FORMAT_VideoInfo)) return plat::E_INVALIDARG;
  if (!(*pmt->Type() == plat::MEDIATYPE_Video) || !(*pmt->Subtype() == plat::MEDIASUBTYPE_RGB24)) return plat::E_FAIL;
  return plat::S_OK;
}

plat::HRESULT CVideoTextureRenderer::SetMediaType(const plat::CMediaType* pmt) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr || pDevice->GetD3DDevice() == nullptr) return plat::E_FAIL;
  // The format block must hold a whole VIDEOINFOHEADER before it is copied out.
  if (pmt == nullptr || pmt->Format() == nullptr || pmt->FormatLength() < sizeof(plat::VIDEOINFOHEADER)) {
    return plat::E_POINTER;
  }
  plat::VIDEOINFOHEADER info;
  std::memcpy(&info, pmt->Format(), sizeof(info));
  const int64_t nWidth = info.bmiHeader.biWidth;
  // A negative height marks rows stored top-down; its magnitude alone is used here. Widening to 64
  // bits first keeps the negation of the smallest 32-bit value from overflowing.
  const int64_t nHeight = info.bmiHeader.biHeight < 0 ? -int64_t{info.bmiHeader.biHeight} : info.bmiHeader.biHeight;
  if (nWidth <= 0 || nHeight <= 0 || nWidth > kMovieFrameSideLimit || nHeight > kMovieFrameSideLimit) {
    return plat::E_INVALIDARG;
  }
  plat::D3DCAPS9 caps{};
  // When the capabilities cannot be read, the frame's own sides are used.
  const bool bPowerOfTwo = plat::GfxSucceeded(pDevice->GetD3DDevice()->GetDeviceCaps(&caps)) &&
                           (caps.TextureCaps & plat::D3DPTEXTURECAPS_POW2) != 0;
  const uint32_t dwWidth = static_cast<uint32_t>(nWidth);
  const uint32_t dwHeight = static_cast<uint32_t>(nHeight);
  zeb2::CDX9Texture* pTexture = pDevice->CreateTexture(GetTextureSide(dwWidth, bPowerOfTwo),
                                                       GetTextureSide(dwHeight, bPowerOfTwo), 1,
                                                       zeb2::kDX9FormatA8R8G8B8);
  if (pTexture == nullptr) return plat::E_FAIL;
  // The streaming thread fills this texture and touches the device in no other way.
  plat::AdmitGfxTextureLockThread(static_cast<plat::IGfxTexture*>(pTexture->GetD3DTexture()),
                                  GetStreamingThreadId());
  // The new texture already exists here, so a failed creation has left the earlier texture and its
  // sizes in use, and the section is held just for the swap.
  Lock();
  zeb2::CDX9Texture* pEarlier = m_pTexture;
  m_pTexture = pTexture;
  m_dwWidth = dwWidth;
  m_dwHeight = dwHeight;
  m_dwPitch = GetSourcePitch(dwWidth);
  Unlock();
  if (pEarlier != nullptr) pEarlier->Release();
  return plat::S_OK;
}

plat::HRESULT CVideoTextureRenderer::DoRenderSample(plat::IMediaSample* pMediaSample) {
  if (pMediaSample == nullptr) return plat::E_POINTER;
  Lock();
  if (m_pTexture == nullptr) {
    Unlock();
    return plat::E_UNEXPECTED;
  }
  uint8_t* pSource = nullptr;
  // For 638 x 480 the pitch is 1914 rounded up to 1916, so a sample needs 919,680 bytes.
  const uint64_t qwNeeded = uint64_t{m_dwPitch} * m_dwHeight;
  // A sample shorter than the frame is not copied at all.
  if (plat::FAILED(pMediaSample->GetPointer(&pSource)) || pSource == nullptr ||
      pMediaSample->GetActualDataLength() < 0 ||
      static_cast<uint64_t>(pMediaSample->GetActualDataLength()) < qwNeeded) {
    Unlock();
    // S_FALSE is a success code: the sample is passed over and the texture keeps its earlier
    // picture.
    return plat::S_FALSE;
  }
  void* pBits = nullptr;
  const int32_t nDestPitch = m_pTexture->LockRect(&pBits, 0, 2);
  // The texture may be wider than the frame, so its pitch may exceed four bytes per frame pixel
  // but must not be below that.
  if (pBits == nullptr || nDestPitch < 0 || static_cast<uint32_t>(nDestPitch) < m_dwWidth * 4) {
    if (pBits != nullptr) m_pTexture->UnlockRect(0);
    Unlock();
    return plat::E_FAIL;
  }
  auto* pDestRow = static_cast<uint8_t*>(pBits);
  // A width of 638 gives 159 groups of four and a rest of 2.
  const uint32_t dwGroups = m_dwWidth / 4;
  const uint32_t dwRest = m_dwWidth % 4;
  for (uint32_t y = 0; y < m_dwHeight; ++y) {
    // Computed afresh from the row number, since s stops at the last pixel and not behind the
    // row's padding bytes.
    const uint8_t* s = pSource + static_cast<size_t>(y) * m_dwPitch;
    auto* d = reinterpret_cast<uint32_t*>(pDestRow);
    // Four pixels (twelve bytes) at a time, then the rest one by one.
    for (uint32_t g = 0; g < dwGroups; ++g, s += 12, d += 4) {
      // Source bytes come as blue, green, red: 10 20 30 in hex becomes 0xFF302010, with alpha set
      // to opaque.
      d[0] = 0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
      d[1] = 0xFF000000u | uint32_t{s[5]} << 16 | uint32_t{s[4]} << 8 | s[3];
      d[2] = 0xFF000000u | uint32_t{s[8]} << 16 | uint32_t{s[7]} << 8 | s[6];
      d[3] = 0xFF000000u | uint32_t{s[11]} << 16 | uint32_t{s[10]} << 8 | s[9];
    }
    for (uint32_t i = 0; i < dwRest; ++i, s += 3, ++d) {
      *d = 0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
    }
    pDestRow += nDestPitch;
  }
  m_pTexture->UnlockRect(0);
  Unlock();
  return plat::S_OK;
}
