// The renderer filter of the movie graph: it takes 24-bit RGB video only, makes a
// texture of the engine device big enough for the frame (powers of two where the
// device needs them) and copies every frame into it on the graph's streaming thread.
// The copy and the drawing of the texture both hold the renderer's critical section,
// so a frame is never drawn half copied; the device admits the texture's lock from
// the streaming thread alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/movie.h"

namespace zeb2 {
class CDX9Texture;
class CDX9CriticalSection;
}  // namespace zeb2

// Frames wider or taller than this are refused.
constexpr uint32_t kMovieFrameSideLimit = 4096;

class CVideoTextureRenderer final : public plat::CBaseVideoRenderer {
 public:
  // In a block of the game heap; null without room or without the engine system.
  static CVideoTextureRenderer* Create();

  plat::HRESULT CheckMediaType(const plat::CMediaType* pmt) override;
  plat::HRESULT SetMediaType(const plat::CMediaType* pmt) override;
  plat::HRESULT DoRenderSample(plat::IMediaSample* pMediaSample) override;

  void Lock();
  void Unlock();

  // Source rows: width x 3 rounded up to a multiple of 4.
  static uint32_t GetSourcePitch(uint32_t dwWidth) { return (dwWidth * 3 + 3) & ~3u; }
  // The texture side for a frame side: the side itself, or the smallest power of two
  // of at least 2 that holds it.
  static uint32_t GetTextureSide(uint32_t dwSide, bool bPowerOfTwo);

  static void* operator new(size_t nSize);
  static void operator delete(void* pBlock);

  zeb2::CDX9Texture* m_pTexture = nullptr;
  uint32_t m_dwWidth = 0;
  uint32_t m_dwHeight = 0;
  uint32_t m_dwPitch = 0;
  zeb2::CDX9CriticalSection* m_pSection = nullptr;

 private:
  explicit CVideoTextureRenderer(zeb2::CDX9CriticalSection* pSection, plat::HRESULT* phr);
  ~CVideoTextureRenderer() override;
};

// The renderer's class identifier.
extern const plat::GUID CLSID_VideoTextureRenderer;
