// The loader of "XOVS" streams: a 32-byte header at the entry offset of a byte source,
// then Ogg Vorbis data whose first 256 bytes are scrambled. The data reaches the
// vorbisfile decoder through read, seek, close and tell callbacks that unscramble
// what they read; the decoder gives 16-bit little-endian PCM.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>

#include "engine/sound/streams/xol_str_loader.h"

class CXolStrFile;

#pragma pack(push, 1)
struct XovsHeader {
  char szMagic[4];          // "XOVS"
  uint32_t dwDataLength;    // bytes of Ogg data after the header
  uint32_t dwLoopStart;     // sample frame
  uint32_t dwChannelMask;   // for more than 2 channels; 0 = the default of the count
  uint8_t abyReserved[16];
};
#pragma pack(pop)
static_assert(sizeof(XovsHeader) == 32);
constexpr uint32_t kXovsHeaderSize = 32;

// The default speaker masks of the channel counts above stereo (0 where there is none).
uint32_t XolDefaultChannelMask(uint32_t dwChannels);

class CXolVorbisStrLoader final : public CXolStrLoader {
 public:
  CXolVorbisStrLoader();
  ~CXolVorbisStrLoader() override;

  plat::HRESULT Open(CXolStrFile* pSource, uint32_t dwEntryOffset) override;
  plat::HRESULT Close() override;
  plat::HRESULT Read(void* pBuffer, uint32_t* pdwBytes) override;
  plat::HRESULT Seek(uint32_t dwSample) override;
  void GetFormat(plat::WAVEFORMATEXTENSIBLE* pFormat) const override;
  const plat::WAVEFORMATEXTENSIBLE& GetFormat() const override { return m_Format; }
  uint64_t GetTotalBytes() const override;
  uint64_t GetLoopBytes() const override;
  uint32_t GetBlockAlign() const override;
  uint32_t GetTotalSamples() const override { return m_dwTotalSamples; }
  uint32_t GetLoopStart() const override { return m_dwLoopStart; }
  void GetInfo(XolStreamInfo* pInfo) const override;
  float GetDuration() const { return m_fDuration; }

  // The decoder's callbacks (the loader is their data source).
  static size_t ReadCallback(void* pDestination, size_t nSize, size_t nCount, void* pDataSource);
  static int SeekCallback(void* pDataSource, ogg_int64_t nOffset, int nOrigin);
  static int CloseCallback(void* pDataSource);
  static long TellCallback(void* pDataSource);

 private:
  bool HasStream() const { return m_bDecoderOpen; }
  plat::HRESULT Fail(plat::HRESULT hr);

  CXolStrFile* m_pSource = nullptr;
  uint32_t m_dwDataLength = 0;
  uint64_t m_qwDataOffset = 0;  // entry offset + 32
  uint32_t m_dwReadPosition = 0;
  OggVorbis_File m_File{};
  bool m_bDecoderOpen = false;
  plat::WAVEFORMATEXTENSIBLE m_Format{};
  uint32_t m_dwTotalSamples = 0;
  uint32_t m_dwLoopStart = 0;
  float m_fDuration = 0.0f;
};
