/*
 * Puts one bank wave into a DirectSound secondary buffer and keeps a wave that loops from an inner
 * frame supplied with loop data. Create works out the sizes, then CreateBuffer obtains the
 * interfaces and Fill writes the contents. While a point loop plays, RefillPointLoop has to be
 * called repeatedly to follow the play cursor; it shares the read position and remaining count in
 * CopyLoop with Fill. The stored bytes are referenced, not copied, so they must stay in memory
 * while the buffer may be filled.
 */
#include "engine/sound/effects/xol_se_drv_dsnd_buf.h"

#include <algorithm>
#include <cstring>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/core/xol_ima_adpcm.h"

using plat::HRESULT;

HRESULT XolSeDrvDSndBuf::Create(plat::IDirectSound8* pDS, uint32_t dwFlags, const plat::GUID& alg3D,
                                const XWBWAVE& wave, const uint8_t* lpData) {
  if (!XOL_CHECK(!m_pDSBuf) || !XOL_CHECK(!m_pDS3DBuf)) Release();
  if (!pDS || !lpData) return plat::DSERR_INVALIDPARAM;
  *this = XolSeDrvDSndBuf{};
  if (!XolSeGetWaveFormat(wave, &m_Format)) return plat::E_FAIL;
  m_Wave = wave;
  m_lpDataAddr = lpData;
  m_dwDataSize = m_Format.dwDataSize;
  m_dwFlags = dwFlags;

  const uint32_t dwAlign = m_Format.Format.Format.nBlockAlign;
  const uint64_t qwMs = (dwFlags & plat::DSBCAPS_CTRL3D) ? kMinMs3D : kMinMs2D;
  // Both roundings go up, and the product is 64-bit because a high byte rate times 120 ms passes
  // 32 bits. 16-bit mono at 11025 Hz has 22050 bytes per second, so 60 ms gives 1323 bytes, then
  // 1324 to end on a whole 2-byte frame.
  uint64_t qwMin = (uint64_t{m_Format.Format.Format.nAvgBytesPerSec} * qwMs + 999) / 1000;
  qwMin = (qwMin + dwAlign - 1) / dwAlign * dwAlign;
  uint64_t qwBufSize = m_dwDataSize;
  if (!(wave.byFlags & XWB_WAVE_LOOP)) {
    qwBufSize = std::max<uint64_t>(m_dwDataSize, qwMin);  // the rest is silence
  } else if (m_dwDataSize < qwMin) {
    return plat::E_FAIL;  // too short to loop without gaps
  } else if (wave.dwLoopStart != 0) {
    // CopyLoop copies stored bytes unchanged, which works for PCM but not for compressed data.
    if (m_Format.bAdpcm) return plat::E_FAIL;
    // Point loop: the buffer holds a whole number of loop regions; the pad before the
    // wave makes it so, and playback starts after the pad.
    const uint32_t dwLoopStart = m_Format.dwLoopStartBytes;
    m_lpLoopSrc = lpData + dwLoopStart;
    m_dwLoopSize = m_dwDataSize - dwLoopStart;
    m_dwFlags |= plat::DSBCAPS_GETCURRENTPOSITION2;
    // With 1000 data bytes and a loop start at 400, the region is 600 bytes and the rest 400, so
    // the pad is 200 and the buffer 1200, two regions. The 600 bytes of pad and intro are then the
    // ones to rewrite. The region is never empty, because XolSeGetWaveFormat refuses a loop start
    // outside the wave.
    const uint32_t dwRest = m_dwDataSize % m_dwLoopSize;
    m_dwPad = dwRest == 0 ? 0 : m_dwLoopSize - dwRest;
    qwBufSize = uint64_t{m_dwDataSize} + m_dwPad;
    m_dwToRefill = m_dwPad + dwLoopStart;
  }
  if (qwBufSize > plat::DSBSIZE_MAX) {
    *this = XolSeDrvDSndBuf{};
    return plat::E_FAIL;
  }
  m_dwBufSize = static_cast<uint32_t>(qwBufSize);

  HRESULT hr = CreateBuffer(pDS, alg3D);
  if (plat::DsSucceeded(hr)) hr = Fill(false);
  if (plat::DsFailed(hr)) {
    Release();
    return hr;
  }
  m_lWaveVolume = wave.nVolume;
  m_lWavePan = wave.nPan;
  m_dwBaseRate = m_Format.Format.Format.nSamplesPerSec;
  return plat::DS_OK;
}

HRESULT XolSeDrvDSndBuf::CreateBuffer(plat::IDirectSound8* pDS, const plat::GUID& alg3D) {
  const bool b3D = (m_dwFlags & plat::DSBCAPS_CTRL3D) != 0;
  plat::DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = m_dwFlags;
  desc.dwBufferBytes = m_dwBufSize;
  desc.lpwfxFormat = &m_Format.Format.Format;
  desc.guid3DAlgorithm = b3D ? alg3D : plat::GUID_NULL;
  plat::IDirectSoundBuffer* pBuffer = nullptr;
  HRESULT hr = pDS->CreateSoundBuffer(&desc, &pBuffer, nullptr);
  if (plat::DsFailed(hr)) return hr;
  XOL_CHECK(!m_pDSBuf);
  hr = pBuffer->QueryInterface(plat::IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&m_pDSBuf));
  // The buffer lives on through the reference QueryInterface added; if that call failed, this
  // release frees it.
  pBuffer->Release();
  if (plat::DsFailed(hr)) {
    m_pDSBuf = nullptr;
    return hr;
  }
  if (b3D) {
    XOL_CHECK(!m_pDS3DBuf);
    hr = m_pDSBuf->QueryInterface(plat::IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&m_pDS3DBuf));
    if (plat::DsFailed(hr)) {
      m_pDS3DBuf = nullptr;
      return hr;
    }
    XOL_CHECK(m_pDS3DBuf);
  }
  return plat::DS_OK;
}

void XolSeDrvDSndBuf::Release() {
  if (m_pDS3DBuf) m_pDS3DBuf->Release();
  if (m_pDSBuf) {
    m_pDSBuf->Stop();
    m_pDSBuf->Release();
  }
  *this = XolSeDrvDSndBuf{};
}

uint32_t XolSeDrvDSndBuf::CopyLoop(uint8_t* pDst, uint32_t n) {
  n = std::min(n, m_dwToRefill);
  m_dwToRefill -= n;
  uint32_t dwDone = 0;
  while (dwDone < n) {
    // Each chunk stops at the region's end: with a 600-byte region read up to 500, a request for
    // 300 copies 100 bytes, wraps, and copies 200 more.
    const uint32_t dwChunk = std::min(n - dwDone, m_dwLoopSize - m_dwLoopRead);
    std::memcpy(pDst + dwDone, m_lpLoopSrc + m_dwLoopRead, dwChunk);
    dwDone += dwChunk;
    m_dwLoopRead += dwChunk;
    if (m_dwLoopRead >= m_dwLoopSize) m_dwLoopRead = 0;
  }
  return n;
}

HRESULT XolSeDrvDSndBuf::Fill(bool bRestored) {
  if (!XOL_CHECK(m_pDSBuf) || !XOL_CHECK(m_dwDataSize) || !XOL_CHECK(m_lpDataAddr)) return plat::E_UNEXPECTED;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  HRESULT hr = m_pDSBuf->Lock(0, 0, &p1, &n1, &p2, &n2, plat::DSBLOCK_ENTIREBUFFER);
  if (hr == plat::DSERR_BUFFERLOST) {
    hr = m_pDSBuf->Restore();
    if (plat::DsSucceeded(hr)) hr = m_pDSBuf->Lock(0, 0, &p1, &n1, &p2, &n2, plat::DSBLOCK_ENTIREBUFFER);
  }
  XOL_CHECK(plat::DsSucceeded(hr) || hr == plat::DSERR_BUFFERLOST);
  if (plat::DsFailed(hr)) return hr;
  if (n1 != m_dwBufSize || n2 != 0) {
    if (p1) std::memset(p1, Silence(), n1);
    if (p2) std::memset(p2, Silence(), n2);
    m_pDSBuf->Unlock(p1, n1, p2, n2);
    XOL_CHECK(((XOL_BOOL) false));
    return plat::E_UNEXPECTED;
  }
  auto* pDst = static_cast<uint8_t*>(p1);
  if (bRestored && IsPointLoopWorking()) {
    // Whatever was played before is gone: the whole buffer becomes loop data.
    m_dwLoopRead = 0;
    m_dwRefillOffset = 0;
    m_dwToRefill = m_dwBufSize;
    // The buffer is a whole number of regions, so this ends with the read position at 0 and
    // nothing left for RefillPointLoop.
    CopyLoop(pDst, m_dwBufSize);
  } else {
    if (IsPointLoopWorking()) {
      // The pad gets the start of the loop now, since playback reaches it first after the wrap. In
      // the 1000-byte case 200 bytes go in here, and 400 remain to be rewritten from offset 200,
      // once the intro there has been heard.
      m_dwLoopRead = 0;
      m_dwToRefill = m_dwPad + m_Format.dwLoopStartBytes;
      CopyLoop(pDst, m_dwPad);
      m_dwRefillOffset = m_dwPad;
    } else {
      std::memset(pDst, Silence(), m_dwPad);
    }
    uint8_t* pData = pDst + m_dwPad;
    if (m_Format.bAdpcm) {
      // Decoded straight into the buffer; the block is 16-bit aligned (no pad with ADPCM).
      const uint32_t nChannels = m_Format.Format.Format.nChannels;
      // A decoding failure leaves a silent wave and does not fail the fill.
      if (!XolDecodeImaAdpcm(m_Wave.dwFrames, m_Wave.wSamplesPerBlock, m_lpDataAddr, m_Wave.dwDataSize,
                             reinterpret_cast<int16_t*>(pData), nChannels))
        std::memset(pData, 0, m_dwDataSize);
    } else {
      XOL_CHECK(m_dwDataSize == m_Wave.dwDataSize);
      std::memcpy(pData, m_lpDataAddr, m_dwDataSize);
    }
    if (!IsPointLoopWorking()) std::memset(pData + m_dwDataSize, Silence(), m_dwBufSize - m_dwPad - m_dwDataSize);
  }
  hr = m_pDSBuf->Unlock(p1, n1, p2, n2);
  XOL_CHECK(plat::DsSucceeded(hr));
  return hr;
}

void XolSeDrvDSndBuf::RefillPointLoop() {
  if (!XOL_CHECK(IsPointLoopWorking()) || m_dwToRefill == 0) return;
  uint32_t dwPlay = 0, dwWrite = 0;
  if (plat::DsFailed(m_pDSBuf->GetCurrentPosition(&dwPlay, &dwWrite))) return;
  const uint32_t dwOffset = m_dwRefillOffset;
  // Only bytes the device has already played may be written.
  const bool bWritable = dwPlay <= dwWrite ? (dwOffset < dwPlay || dwOffset > dwWrite)
                                           : (dwOffset > dwWrite && dwOffset < dwPlay);
  if (!bWritable) return;
  // The run goes up to the play cursor or, when that has wrapped round, to the end of the buffer.
  // For offset 200 and play cursor 500 it is 300 bytes; the rest waits for a later call.
  uint32_t dwBytes = dwOffset < dwPlay ? dwPlay - dwOffset : m_dwBufSize - dwOffset;
  dwBytes = std::min(dwBytes, m_dwToRefill);
  if (!XOL_CHECK(dwBytes > 0)) return;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (plat::DsFailed(m_pDSBuf->Lock(dwOffset, dwBytes, &p1, &n1, &p2, &n2, 0))) return;
  uint32_t dwCopied = 0;
  if (XOL_CHECK(n1 + n2 == dwBytes)) {
    dwCopied = CopyLoop(static_cast<uint8_t*>(p1), n1);
    if (p2) dwCopied += CopyLoop(static_cast<uint8_t*>(p2), n2);
  }
  m_pDSBuf->Unlock(p1, n1, p2, n2);
  // Moves on only by what was copied, so bytes left out this time are tried again at the same
  // offset.
  m_dwRefillOffset = static_cast<uint32_t>((uint64_t{dwOffset} + dwCopied) % m_dwBufSize);
}
