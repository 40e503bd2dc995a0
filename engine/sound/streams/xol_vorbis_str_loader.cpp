/*
 * Decodes scrambled Ogg Vorbis held in a byte source to 16-bit PCM through vorbisfile. Open holds
 * the source, checks the header, sets the data window and then hands the decoder four callbacks
 * with the loader as their data source. From then on Read and Seek drive the decoder, which calls
 * back for bytes; the callbacks share m_dwReadPosition, counted from the start of the Ogg data.
 * Close undoes all of this and also runs at the start of Open and in the destructor.
 */
#include "engine/sound/streams/xol_vorbis_str_loader.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/streams/xol_str_file.h"
#include "engine/sound/streams/xovs_scramble.h"

using plat::E_FAIL;
using plat::E_UNEXPECTED;
using plat::HRESULT;
using plat::S_OK;

// Each mask has as many bits set as there are channels. Counts such as 3 or 8 give 0, and Open
// then refuses the stream unless its header brings a mask.
uint32_t XolDefaultChannelMask(uint32_t dwChannels) {
  switch (dwChannels) {
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    default: return 0;
  }
}

CXolVorbisStrLoader::CXolVorbisStrLoader() = default;

CXolVorbisStrLoader::~CXolVorbisStrLoader() { Close(); }

// Drops the decoder and all that was derived from it, then passes hr through, so error exits and
// Close share one reset. The hold on the source stays until Close. Clearing the flag keeps a
// second call from running ov_clear again.
HRESULT CXolVorbisStrLoader::Fail(HRESULT hr) {
  if (m_bDecoderOpen) ov_clear(&m_File);
  m_bDecoderOpen = false;
  m_dwTotalSamples = 0;
  m_dwLoopStart = 0;
  m_Format = {};
  m_fDuration = 0.0f;
  return hr;
}

HRESULT CXolVorbisStrLoader::Open(CXolStrFile* pSource, uint32_t dwEntryOffset) {
  // An earlier stream is given up even if the new source turns out to be unusable.
  Close();
  if (!pSource || !pSource->IsValid()) return E_FAIL;
  // The hold remains after a failed Open too; the next Close, Open or the destructor releases it.
  pSource->Hold();
  m_pSource = pSource;

  // The header must lie inside the source: a memory block is read in place.
  XovsHeader header{};
  const uint64_t qwEntry = dwEntryOffset;
  // The size is tested first so that the subtraction cannot wrap. In a source of 100 bytes the
  // last valid entry offset is 68.
  if (pSource->GetSize() < kXovsHeaderSize || qwEntry > pSource->GetSize() - kXovsHeaderSize) return E_FAIL;
  if (pSource->IsMemoryFile()) {
    const uint8_t* pHeader = pSource->GetAddress(qwEntry);
    if (!pHeader) return E_FAIL;
    std::memcpy(&header, pHeader, sizeof header);
  } else if (pSource->Read(&header, sizeof header, qwEntry) != XOL_OK) {
    return E_FAIL;
  }
  if (std::memcmp(header.szMagic, "XOVS", 4) != 0) return E_FAIL;
  m_qwDataOffset = qwEntry + kXovsHeaderSize;
  // The data must lie inside the source, or its end would play whatever follows.
  if (header.dwDataLength > pSource->GetSize() - m_qwDataOffset) return E_FAIL;
  // The window and position must be set before ov_open_callbacks, which already reads and seeks
  // through the callbacks while it opens.
  m_dwDataLength = header.dwDataLength;
  m_dwReadPosition = 0;

  const ov_callbacks callbacks = {&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};
  if (ov_open_callbacks(this, &m_File, nullptr, 0, callbacks) != 0) return E_FAIL;
  // Set only after success: vorbisfile cleans up after a failed open itself, so ov_clear is not
  // owed then.
  m_bDecoderOpen = true;

  const vorbis_info* pInfo = ov_info(&m_File, -1);
  if (!pInfo) return Fail(E_FAIL);
  const int nChannels = pInfo->channels;
  const long nRate = pInfo->rate;
  // The upper limit of 255 lets the count fit the byte that GetInfo reports it in.
  if (nChannels <= 0 || nChannels > 255 || nRate <= 0 || nRate > 0x7FFFFFFF) return Fail(E_UNEXPECTED);
  // Links of a chained stream that differ in format would change the frame size in
  // the middle of the PCM.
  for (int i = 1; i < ov_streams(&m_File); ++i) {
    const vorbis_info* pLink = ov_info(&m_File, i);
    if (!pLink || pLink->channels != nChannels || pLink->rate != nRate) return Fail(E_UNEXPECTED);
  }
  m_dwLoopStart = header.dwLoopStart;

  plat::WAVEFORMATEXTENSIBLE fmt{};
  fmt.Format.nChannels = static_cast<uint16_t>(nChannels);
  fmt.Format.nSamplesPerSec = static_cast<uint32_t>(nRate);
  fmt.Format.wBitsPerSample = 16;
  // Two bytes per channel: 6 channels give a frame of 12 bytes, and at 48000 Hz 576000 bytes per
  // second.
  fmt.Format.nBlockAlign = static_cast<uint16_t>(nChannels * 2);
  fmt.Format.nAvgBytesPerSec = fmt.Format.nBlockAlign * fmt.Format.nSamplesPerSec;
  if (nChannels <= 2) {
    fmt.Format.wFormatTag = plat::WAVE_FORMAT_PCM;
    fmt.Format.cbSize = 0;
  } else {
    fmt.Format.wFormatTag = plat::WAVE_FORMAT_EXTENSIBLE;
    fmt.Format.cbSize = plat::kWaveFormatExtensibleExtra;
    fmt.Samples.wValidBitsPerSample = 16;
    fmt.SubFormat = plat::KSDATAFORMAT_SUBTYPE_PCM;
    fmt.dwChannelMask = header.dwChannelMask ? header.dwChannelMask : XolDefaultChannelMask(nChannels);
    if (fmt.dwChannelMask == 0) return Fail(E_UNEXPECTED);
  }
  // The total over all links in sample frames; vorbisfile gives a negative code when it cannot
  // tell, which the next test also catches.
  const ogg_int64_t nTotal = ov_pcm_total(&m_File, -1);
  // An empty stream has nothing to play or loop over.
  if (nTotal <= 0 || nTotal > std::numeric_limits<uint32_t>::max()) return Fail(E_UNEXPECTED);
  m_Format = fmt;
  m_dwTotalSamples = static_cast<uint32_t>(nTotal);
  // A loop start at or past the end would give a loop region below nothing.
  if (m_dwLoopStart >= m_dwTotalSamples) m_dwLoopStart = 0;
  m_fDuration = static_cast<float>(m_dwTotalSamples) / static_cast<float>(fmt.Format.nSamplesPerSec);
  return S_OK;
}

HRESULT CXolVorbisStrLoader::Close() {
  // The decoder goes first, while its source is still held, and the source is released after it.
  Fail(S_OK);
  if (m_pSource) m_pSource->Unhold();
  m_pSource = nullptr;
  m_dwDataLength = 0;
  m_qwDataOffset = 0;
  m_dwReadPosition = 0;
  return S_OK;
}

// Makes one ov_read call, which may give fewer bytes than asked for before the end, so a caller
// that wants a full buffer has to call again until it gets 0.
HRESULT CXolVorbisStrLoader::Read(void* pBuffer, uint32_t* pdwBytes) {
  if (!XOL_CHECK(pBuffer) || !XOL_CHECK(pdwBytes)) return E_FAIL;
  if (*pdwBytes == 0) return S_OK;
  if (!HasStream() || !m_pSource || !m_pSource->IsValid()) {
    *pdwBytes = 0;
    return E_FAIL;
  }
  int nBitstream = 0;
  // ov_read takes its length as an int, so larger requests are cut to the int maximum.
  const uint32_t dwWant = *pdwBytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : *pdwBytes;
  // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
  const long n = ov_read(&m_File, static_cast<char*>(pBuffer), static_cast<int>(dwWant), 0, 2, 1, &nBitstream);
  if (n < 0) {
    *pdwBytes = 0;
    return E_FAIL;
  }
  *pdwBytes = static_cast<uint32_t>(n);
  return S_OK;
}

HRESULT CXolVorbisStrLoader::Seek(uint32_t dwSample) {
  if (!HasStream() || !m_pSource || !m_pSource->IsValid()) return E_FAIL;
  return ov_pcm_seek(&m_File, dwSample) == 0 ? S_OK : E_FAIL;
}

void CXolVorbisStrLoader::GetFormat(plat::WAVEFORMATEXTENSIBLE* pFormat) const {
  if (pFormat) *pFormat = m_Format;
}

uint64_t CXolVorbisStrLoader::GetTotalBytes() const { return uint64_t{GetBlockAlign()} * m_dwTotalSamples; }

uint64_t CXolVorbisStrLoader::GetLoopBytes() const {
  // Widened to 64 bits before multiplying, as long streams can pass 4 GB of PCM. For stereo with
  // 1000 frames and a loop start of 200 this is 4 * 800 = 3200.
  return uint64_t{GetBlockAlign()} * (m_dwTotalSamples - m_dwLoopStart);
}

uint32_t CXolVorbisStrLoader::GetBlockAlign() const {
  return uint32_t{m_Format.Format.wBitsPerSample} * m_Format.Format.nChannels / 8;
}

void CXolVorbisStrLoader::GetInfo(XolStreamInfo* pInfo) const {
  if (!pInfo) return;
  *pInfo = {};
  if (!HasStream()) return;
  pInfo->byChannels = static_cast<uint8_t>(m_Format.Format.nChannels);
  pInfo->byMarker = 0xFF;
  pInfo->dwSampleRate = m_Format.Format.nSamplesPerSec;
  pInfo->dwTotalSamples = m_dwTotalSamples;
  pInfo->dwLoopStart = m_dwLoopStart;
  // Cannot wrap, since Open refuses streams without samples.
  pInfo->dwLastSample = m_dwTotalSamples - 1;
}

// --- decoder callbacks ---------------------------------------------------------------

size_t CXolVorbisStrLoader::ReadCallback(void* pDestination, size_t nSize, size_t nCount, void* pDataSource) {
  auto* pThis = static_cast<CXolVorbisStrLoader*>(pDataSource);
  if (!XOL_CHECK(pDataSource)) return 0;
  if (!pThis->m_pSource || !pThis->m_pSource->IsValid()) {
    // vorbisfile takes 0 with errno set as a read error, and 0 alone as the end of the data.
    errno = EBADF;
    return 0;
  }
  if (pThis->m_dwReadPosition >= pThis->m_dwDataLength || nSize == 0 || nCount == 0) return 0;
  const uint64_t qwLeft = pThis->m_dwDataLength - pThis->m_dwReadPosition;
  uint64_t qwWant = qwLeft;
  // Dividing avoids an overflow of nSize * nCount. With 100 bytes left, a request for 4096 single
  // bytes is cut to 100.
  if (nCount <= qwLeft / nSize) qwWant = static_cast<uint64_t>(nSize) * nCount;
  const auto dwBytes = static_cast<uint32_t>(qwWant);
  if (pThis->m_pSource->Read(pDestination, dwBytes, pThis->m_qwDataOffset + pThis->m_dwReadPosition) != XOL_OK) {
    errno = EINVAL;
    return 0;
  }
  // Needs the position before it advances, since the key depends on it: 100 bytes read at 200 have
  // their first 56 unscrambled. Only the decoder's copy changes, so the source can be read again.
  XovsUnscramble(static_cast<uint8_t*>(pDestination), dwBytes, pThis->m_dwReadPosition);
  pThis->m_dwReadPosition += dwBytes;
  // A byte count, which equals the item count because vorbisfile reads with an item size of 1.
  return dwBytes;
}

int CXolVorbisStrLoader::SeekCallback(void* pDataSource, ogg_int64_t nOffset, int nOrigin) {
  auto* pThis = static_cast<CXolVorbisStrLoader*>(pDataSource);
  if (!XOL_CHECK(pDataSource)) return -1;
  if (!pThis->m_pSource || !pThis->m_pSource->IsValid()) {
    errno = EBADF;
    return -1;
  }
  int64_t nBase = 0;
  switch (nOrigin) {
    case SEEK_SET: nBase = 0; break;
    case SEEK_CUR: nBase = pThis->m_dwReadPosition; break;
    case SEEK_END:
      if (nOffset > 0) {
        errno = EINVAL;
        return -1;
      }
      nBase = pThis->m_dwDataLength;
      break;
    default: errno = EINVAL; return -1;
  }
  int64_t nTarget = 0;
  // The end itself is a valid target. With 1000 bytes of data, SEEK_END and -100 lead to 900; a
  // refused seek leaves the position alone.
  if (__builtin_add_overflow(nBase, nOffset, &nTarget) || nTarget < 0 || nTarget > pThis->m_dwDataLength) {
    errno = EINVAL;
    return -1;
  }
  pThis->m_dwReadPosition = static_cast<uint32_t>(nTarget);
  return 0;
}

int CXolVorbisStrLoader::CloseCallback(void* pDataSource) {
  XOL_CHECK(pDataSource);
  // The decoder does not own the source, so nothing is closed here; Close releases the hold.
  return 0;
}

long CXolVorbisStrLoader::TellCallback(void* pDataSource) {
  if (!XOL_CHECK(pDataSource)) return -1;
  return static_cast<long>(static_cast<CXolVorbisStrLoader*>(pDataSource)->m_dwReadPosition);
}
