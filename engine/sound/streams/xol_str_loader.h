// A decoder of one stream: it opens the stream at an entry of a byte source and hands
// out 16-bit PCM with its format, length and loop start. The spooler decodes through
// it on its own thread; the stream driver opens and closes it.
#pragma once

#include <cstdint>

#include "platform/hresult.h"
#include "platform/sound.h"

class CXolStrFile;

// What a stream is, as the players report it (all zero while no stream is open).
struct XolStreamInfo {
  uint16_t wReserved;      // 0
  uint8_t byChannels;
  uint8_t byMarker;        // 0xFF while a stream is open
  uint32_t dwSampleRate;
  uint32_t dwTotalSamples;
  uint32_t dwLoopStart;
  uint32_t dwLastSample;   // total - 1
};
static_assert(sizeof(XolStreamInfo) == 20);

class CXolStrLoader {
 public:
  CXolStrLoader() = default;
  CXolStrLoader(const CXolStrLoader&) = delete;
  CXolStrLoader& operator=(const CXolStrLoader&) = delete;

  virtual plat::HRESULT Open(CXolStrFile* pSource, uint32_t dwEntryOffset) = 0;
  virtual plat::HRESULT Close() = 0;
  // Decodes up to *pdwBytes bytes of PCM into pBuffer; *pdwBytes gets the count made
  // (0 at the end of the data). E_FAIL on a decoder error or without a stream.
  virtual plat::HRESULT Read(void* pBuffer, uint32_t* pdwBytes) = 0;
  // To a sample frame.
  virtual plat::HRESULT Seek(uint32_t dwSample) = 0;
  virtual void GetFormat(plat::WAVEFORMATEXTENSIBLE* pFormat) const = 0;
  virtual const plat::WAVEFORMATEXTENSIBLE& GetFormat() const = 0;
  virtual uint64_t GetTotalBytes() const = 0;
  // The bytes from the loop start to the end.
  virtual uint64_t GetLoopBytes() const = 0;
  virtual uint32_t GetBlockAlign() const = 0;
  virtual uint32_t GetTotalSamples() const = 0;
  virtual uint32_t GetLoopStart() const = 0;
  virtual void GetInfo(XolStreamInfo* pInfo) const = 0;
  virtual ~CXolStrLoader() = default;
};
