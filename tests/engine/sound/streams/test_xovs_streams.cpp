/*
 * Supplies the stream tests with input and with the output to expect. Catalogue streams are
 * encoded on first use and shared from then on; ReferencePcm decodes Ogg bytes through vorbisfile
 * with callbacks that read from memory. The pattern loader needs no codec: its Read hands out the
 * same bytes that PatternBytes computes, so a test can work out what a buffer should have played.
 */
#include "tests/engine/sound/streams/test_xovs_streams.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/os.h"

namespace sound_test {

namespace {

struct SCatalogue {
  std::map<std::string, std::vector<uint8_t>> streams;
  std::map<std::string, tools::XovsToneSpec> specs;
};

const SCatalogue& Catalogue() {
  // The static initialiser runs once, even when several threads arrive together. The catalogue is
  // never deleted, so references into it stay valid until the process ends.
  static const SCatalogue* pCatalogue = [] {
    auto* p = new SCatalogue();
    for (const tools::XovsCatalogueEntry& entry : tools::XovsCatalogue()) {
      p->streams[entry.name] = tools::MakeXovsStream(entry.spec);
      p->specs[entry.name] = entry.spec;
    }
    return p;
  }();
  return *pCatalogue;
}

struct SMemoryOgg {
  const std::vector<uint8_t>* pBytes;
  size_t nPosition;
};

// Returns a byte count, which equals fread's item count because vorbisfile asks for items of size
// 1. Zero at the end of the data tells it that the stream is over.
size_t MemRead(void* p, size_t nSize, size_t nCount, void* pSource) {
  auto* s = static_cast<SMemoryOgg*>(pSource);
  const size_t nLeft = s->pBytes->size() - s->nPosition;
  const size_t n = std::min(nLeft, nSize * nCount);
  std::memcpy(p, s->pBytes->data() + s->nPosition, n);
  s->nPosition += n;
  return n;
}
int MemSeek(void* pSource, ogg_int64_t nOffset, int nOrigin) {
  auto* s = static_cast<SMemoryOgg*>(pSource);
  const int64_t nBase = nOrigin == SEEK_SET ? 0 : nOrigin == SEEK_CUR ? static_cast<int64_t>(s->nPosition)
                                                                       : static_cast<int64_t>(s->pBytes->size());
  const int64_t n = nBase + nOffset;
  // The position just past the last byte is allowed, as vorbisfile seeks there to learn the
  // length. A refused seek leaves the position as it was.
  if (n < 0 || n > static_cast<int64_t>(s->pBytes->size())) return -1;
  s->nPosition = static_cast<size_t>(n);
  return 0;
}
long MemTell(void* pSource) { return static_cast<long>(static_cast<SMemoryOgg*>(pSource)->nPosition); }

}  // namespace

const std::vector<uint8_t>& CatalogueStream(const std::string& name) { return Catalogue().streams.at(name); }
const tools::XovsToneSpec& CatalogueSpec(const std::string& name) { return Catalogue().specs.at(name); }

std::vector<uint8_t> ReferencePcm(const std::vector<uint8_t>& ogg) {
  std::vector<uint8_t> pcm;
  SMemoryOgg source{&ogg, 0};
  OggVorbis_File vf;
  // There is no close callback, since the bytes belong to the caller.
  const ov_callbacks callbacks = {&MemRead, &MemSeek, nullptr, &MemTell};
  if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return pcm;
  char buffer[4096];
  int nBitstream = 0;
  for (;;) {
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. Zero means the end and
    // a negative result an error; both finish the loop with what was decoded so far.
    const long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &nBitstream);
    if (n <= 0) break;
    pcm.insert(pcm.end(), buffer, buffer + n);
  }
  ov_clear(&vf);
  return pcm;
}

std::vector<uint8_t> ReadToEnd(CXolStrLoader& loader, uint32_t dwChunk, bool* pbFailed) {
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> buffer(dwChunk);
  if (pbFailed) *pbFailed = false;
  for (;;) {
    // Set again on each pass, because Read replaces the requested size with the number of bytes
    // delivered.
    uint32_t dwBytes = dwChunk;
    if (plat::FAILED(loader.Read(buffer.data(), &dwBytes))) {
      if (pbFailed) *pbFailed = true;
      return {};
    }
    if (dwBytes == 0) return pcm;
    pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + dwBytes);
  }
}

std::vector<uint8_t> PatternBytes(uint32_t dwChannels, uint32_t dwFirstFrame, uint32_t dwFrames) {
  std::vector<uint8_t> out;
  out.reserve(size_t{dwFrames} * dwChannels * 2);
  for (uint32_t f = dwFirstFrame; f < dwFirstFrame + dwFrames; ++f) {
    for (uint32_t c = 0; c < dwChannels; ++c) {
      // The low byte goes first: frame 1, channel 1 is 7 + 0x3001 + 1 = 0x3009, stored as 09 30.
      const uint16_t w = PatternSample(f, c);
      out.push_back(static_cast<uint8_t>(w));
      out.push_back(static_cast<uint8_t>(w >> 8));
    }
  }
  return out;
}

CPatternLoader::CPatternLoader(uint32_t dwChannels, uint32_t dwRate, uint32_t dwFrames, uint32_t dwLoopStart)
    : m_dwFrames(dwFrames), m_dwLoopStart(dwLoopStart) {
  m_Format.Format.wFormatTag = dwChannels <= 2 ? plat::WAVE_FORMAT_PCM : plat::WAVE_FORMAT_EXTENSIBLE;
  m_Format.Format.nChannels = static_cast<uint16_t>(dwChannels);
  m_Format.Format.nSamplesPerSec = dwRate;
  m_Format.Format.wBitsPerSample = 16;
  m_Format.Format.nBlockAlign = static_cast<uint16_t>(dwChannels * 2);
  m_Format.Format.nAvgBytesPerSec = dwRate * dwChannels * 2;
  if (dwChannels > 2) {
    m_Format.Format.cbSize = plat::kWaveFormatExtensibleExtra;
    m_Format.Samples.wValidBitsPerSample = 16;
    m_Format.dwChannelMask = dwChannels == 6 ? 0x3F : 0;
    m_Format.SubFormat = plat::KSDATAFORMAT_SUBTYPE_PCM;
  }
}

plat::HRESULT CPatternLoader::Read(void* pBuffer, uint32_t* pdwBytes) {
  // The limit is compared with the bytes produced by earlier reads, so the read that crosses it
  // still succeeds and the next one fails.
  if (m_qwProduced >= m_qwFailAfter) {
    *pdwBytes = 0;
    return plat::E_FAIL;
  }
  if (m_qwProduced >= m_qwStallAfter) {
    // Disarmed before the sleep, so the stall happens once.
    m_qwStallAfter = UINT64_MAX;
    plat::Sleep(m_dwStallMs);
  }
  const uint32_t dwAlign = GetBlockAlign();
  // Only whole frames are given, and no more than are left. At the end this is 0 bytes with S_OK,
  // which ReadToEnd takes as the end.
  const uint32_t dwFrames = std::min(*pdwBytes / dwAlign, m_dwFrames - m_dwFrame);
  const std::vector<uint8_t> bytes = PatternBytes(m_Format.Format.nChannels, m_dwFrame, dwFrames);
  if (!bytes.empty()) std::memcpy(pBuffer, bytes.data(), bytes.size());
  m_dwFrame += dwFrames;
  m_qwProduced += bytes.size();
  *pdwBytes = static_cast<uint32_t>(bytes.size());
  return plat::S_OK;
}

// Moves the frame position but not m_qwProduced, so the fail and stall limits count across loops:
// with 60,000 bytes a pass, a limit of 200,000 falls in the fourth pass.
plat::HRESULT CPatternLoader::Seek(uint32_t dwSample) {
  if (dwSample > m_dwFrames) return plat::E_FAIL;
  m_dwFrame = dwSample;
  return plat::S_OK;
}

}  // namespace sound_test
