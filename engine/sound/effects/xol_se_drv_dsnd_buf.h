// One wave of a playing program in a DirectSound secondary buffer: creation with the
// minimum lengths, filling (IMA ADPCM decoded, PCM copied, silence after), and the
// point loop: a wave that loops from a frame inside it is played from a buffer that
// holds a whole number of loop regions, whose head is rewritten with loop data while it
// plays, so that after the first pass the buffer plays the loop seamlessly.
#pragma once

#include <cstdint>

#include "engine/sound/effects/xol_se_drv_util.h"
#include "platform/sound.h"

class XolSeDrvDSndBuf {
 public:
  // Shortest buffers: a sound shorter than this is padded with silence, a looping one
  // shorter than this cannot play.
  static constexpr uint32_t kMinMs2D = 60;
  static constexpr uint32_t kMinMs3D = 120;

  // Creates and fills the buffer of wave over its data (lpData, the wave's stored
  // bytes), with DSBCAPS_CTRL3D in dwFlags for a 3D buffer. DS_OK, or a failure with
  // nothing left behind.
  plat::HRESULT Create(plat::IDirectSound8* pDS, uint32_t dwFlags, const plat::GUID& alg3D, const XWBWAVE& wave,
                       const uint8_t* lpData);
  // Stops and releases the buffer; the record is empty again.
  void Release();

  // Fills the whole buffer (restoring it when it was lost). bRestored: the buffer lost
  // its contents while playing, so a point loop is filled wholly with loop data.
  plat::HRESULT Fill(bool bRestored);
  // While a point-looping buffer plays: writes loop data over the bytes already played.
  void RefillPointLoop();

  bool IsPointLoopWorking() const { return m_lpLoopSrc != nullptr; }
  bool HasBuffer() const { return m_pDSBuf != nullptr; }

  plat::IDirectSoundBuffer8* m_pDSBuf = nullptr;
  plat::IDirectSound3DBuffer* m_pDS3DBuf = nullptr;
  uint32_t m_dwBufSize = 0;
  uint32_t m_dwFlags = 0;  // creation flags
  XWBWAVE m_Wave{};
  XolSeWaveFormat m_Format{};
  uint32_t m_dwDataSize = 0;  // decoded bytes
  const uint8_t* m_lpDataAddr = nullptr;
  // Point loop.
  const uint8_t* m_lpLoopSrc = nullptr;
  uint32_t m_dwLoopSize = 0;
  uint32_t m_dwToRefill = 0;      // bytes of the buffer still to rewrite with loop data
  uint32_t m_dwLoopRead = 0;      // read position in the loop region
  uint32_t m_dwRefillOffset = 0;  // next byte of the buffer to rewrite
  uint32_t m_dwPad = 0;           // playback starts here
  // From the wave.
  int32_t m_lWaveVolume = 0;
  int32_t m_lWavePan = 0;
  uint32_t m_dwBaseRate = 0;
  uint32_t m_dwPlayFlags = 0;

 private:
  plat::HRESULT CreateBuffer(plat::IDirectSound8* pDS, const plat::GUID& alg3D);
  // Copies up to n bytes of the loop region (no more than still to refill).
  uint32_t CopyLoop(uint8_t* pDst, uint32_t n);
  uint8_t Silence() const { return m_Format.Format.Format.wBitsPerSample == 8 ? 0x80 : 0; }
};
