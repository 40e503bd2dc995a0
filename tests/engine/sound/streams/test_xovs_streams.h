// Streams for the stream tests: the writer's catalogue (encoded once per process), the
// reference decode of plain Ogg bytes by vorbisfile itself, reading a loader to its
// end, and a loader double that hands out a counting PCM pattern, so that what a
// buffer played can be compared with the stream byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sound/streams/xol_str_loader.h"
#include "tools/engine/xovs_writer.h"

namespace sound_test {

// A catalogue stream's file bytes and its spec.
const std::vector<uint8_t>& CatalogueStream(const std::string& name);
const tools::XovsToneSpec& CatalogueSpec(const std::string& name);

// 16-bit little-endian PCM of Ogg bytes, decoded by vorbisfile from memory.
std::vector<uint8_t> ReferencePcm(const std::vector<uint8_t>& ogg);
// Every byte a loader gives from its position to the end of the data, in reads of
// dwChunk bytes; empty with *pbFailed set when a read fails.
std::vector<uint8_t> ReadToEnd(CXolStrLoader& loader, uint32_t dwChunk = 4096, bool* pbFailed = nullptr);

// The pattern of frame f, channel c: two bytes that name both.
inline uint16_t PatternSample(uint32_t f, uint32_t c) { return static_cast<uint16_t>(f * 7 + c * 0x3001 + 1); }
std::vector<uint8_t> PatternBytes(uint32_t dwChannels, uint32_t dwFirstFrame, uint32_t dwFrames);

// A loader of dwFrames frames of the pattern. It may fail a read, or stall the
// decoding thread (a virtual-clock sleep) once it has produced a given number of
// bytes, to make a spooler late.
class CPatternLoader final : public CXolStrLoader {
 public:
  CPatternLoader(uint32_t dwChannels, uint32_t dwRate, uint32_t dwFrames, uint32_t dwLoopStart);

  void FailAfter(uint64_t qwBytes) { m_qwFailAfter = qwBytes; }
  void StallAfter(uint64_t qwBytes, uint32_t dwMilliseconds) {
    m_qwStallAfter = qwBytes;
    m_dwStallMs = dwMilliseconds;
  }

  plat::HRESULT Open(CXolStrFile*, uint32_t) override { return plat::S_OK; }
  plat::HRESULT Close() override { return plat::S_OK; }
  plat::HRESULT Read(void* pBuffer, uint32_t* pdwBytes) override;
  plat::HRESULT Seek(uint32_t dwSample) override;
  void GetFormat(plat::WAVEFORMATEXTENSIBLE* pFormat) const override { *pFormat = m_Format; }
  const plat::WAVEFORMATEXTENSIBLE& GetFormat() const override { return m_Format; }
  uint64_t GetTotalBytes() const override { return uint64_t{m_dwFrames} * GetBlockAlign(); }
  uint64_t GetLoopBytes() const override { return uint64_t{m_dwFrames - m_dwLoopStart} * GetBlockAlign(); }
  uint32_t GetBlockAlign() const override { return m_Format.Format.nBlockAlign; }
  uint32_t GetTotalSamples() const override { return m_dwFrames; }
  uint32_t GetLoopStart() const override { return m_dwLoopStart; }
  void GetInfo(XolStreamInfo* pInfo) const override { *pInfo = {}; }

 private:
  plat::WAVEFORMATEXTENSIBLE m_Format{};
  uint32_t m_dwFrames;
  uint32_t m_dwLoopStart;
  uint32_t m_dwFrame = 0;
  uint64_t m_qwProduced = 0;
  uint64_t m_qwFailAfter = UINT64_MAX;
  uint64_t m_qwStallAfter = UINT64_MAX;
  uint32_t m_dwStallMs = 0;
};

}  // namespace sound_test
