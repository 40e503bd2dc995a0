/*
 * Reads programs out of a bank's header block and turns a wave's packed format word into the
 * format and sizes of its buffer. XolSeFindProgram follows the offset table to a program head and
 * the wave entries behind it, checking each place against the block before reading there.
 * XolSeGetWaveFormat takes such a wave and settles what XolSeDrvDSndBuf::Create builds on.
 */
#include "engine/sound/effects/xol_se_drv_util.h"

#include <cstring>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/core/xol_ima_adpcm.h"

namespace {
namespace se_drv_util {

// Channel masks of the counts that have a default layout.
constexpr uint32_t kDefaultMask4 = 0x33;
constexpr uint32_t kDefaultMask6 = 0x3F;

// Copies the value out because an offset taken from the bank need not be aligned for the type. It
// checks no bounds; callers do that first.
template <class T>
T ReadAt(const uint8_t* pBlock, uint64_t qwOffset) {
  T value;
  std::memcpy(&value, pBlock + qwOffset, sizeof value);
  return value;
}

}  // namespace se_drv_util
}  // namespace

int32_t XolSeFindProgram(const XolSeBankPair& bank, uint32_t nProgram, XolSeProgram* pOut) {
  using se_drv_util::ReadAt;
  if (!pOut || !bank.lpHD || !bank.lpBD) return XOL_ERR_BAD_ARGUMENT;
  const auto* pHD = static_cast<const uint8_t*>(bank.lpHD);
  const uint64_t qwHDSize = bank.dwHDSize;
  if (qwHDSize < sizeof(XWBHDR)) return XOL_ERR_BAD_ARGUMENT;
  const auto hdr = ReadAt<XWBHDR>(pHD, 0);
  if (nProgram >= hdr.wNumProg) return XOL_ERR_BAD_ARGUMENT;
  // The offset table may claim more programs than the block holds.
  const uint64_t qwEntryAt = sizeof(XWBHDR) + uint64_t{4} * nProgram;
  if (qwEntryAt + 4 > qwHDSize) return XOL_ERR_BAD_ARGUMENT;
  const uint32_t dwOffset = ReadAt<uint32_t>(pHD, qwEntryAt);
  if (dwOffset == 0) return XOL_ERR_BAD_ARGUMENT;
  // A smaller offset would point into the bank head itself.
  if (!XOL_CHECK(dwOffset >= sizeof(XWBHDR))) return XOL_ERR_BAD_ARGUMENT;
  if (uint64_t{dwOffset} + sizeof(XWBPROG) > qwHDSize) return XOL_ERR_BAD_ARGUMENT;
  const auto prog = ReadAt<XWBPROG>(pHD, dwOffset);
  // A chain has four voices at most.
  if (prog.byNumWave == 0 || prog.byNumWave > kXwbMaxWaves) return XOL_ERR_BAD_ARGUMENT;
  const uint64_t qwWavesAt = uint64_t{dwOffset} + sizeof(XWBPROG);
  // Wave entries follow the 4-byte head directly, so three of them need 112 bytes from dwOffset.
  // The 64-bit sums cannot wrap for an offset near 4 GB.
  if (qwWavesAt + uint64_t{sizeof(XWBWAVE)} * prog.byNumWave > qwHDSize) return XOL_ERR_BAD_ARGUMENT;
  for (uint32_t i = 0; i < prog.byNumWave; ++i) {
    const auto wave = ReadAt<XWBWAVE>(pHD, qwWavesAt + uint64_t{sizeof(XWBWAVE)} * i);
    if (uint64_t{wave.dwDataOffset} + wave.dwDataSize > bank.dwBDSize) return XOL_ERR_BAD_ARGUMENT;
    pOut->aWave[i] = wave;
  }
  // Set last, after all waves have passed; on failure aWave may be partly filled. Two bytes add up
  // to at most 510, which fits.
  pOut->wPriority = static_cast<uint16_t>(prog.byPriority + hdr.byPriority);
  pOut->nNumWave = prog.byNumWave;
  return XOL_OK;
}

bool XolSeGetWaveFormat(const XWBWAVE& wave, XolSeWaveFormat* pOut) {
  if (!pOut) return false;
  XolSeWaveFormat out{};
  // Format word 0x5000AC44 gives 2 channels, 44100 Hz and 16 bits, hence a block align of 4 and
  // 176400 bytes per second.
  const uint32_t nChannels = (wave.dwFormat >> XWB_FORMAT_CHANNEL_SHIFT) & XWB_FORMAT_CHANNEL_MASK;
  const uint32_t dwRate = wave.dwFormat & XWB_FORMAT_RATE_MASK;
  const bool bAdpcm = (wave.dwFormat & XWB_FORMAT_ADPCM) != 0;
  const uint32_t nBits = (wave.dwFormat & (XWB_FORMAT_PCM16 | XWB_FORMAT_ADPCM)) ? 16 : 8;
  plat::WAVEFORMATEXTENSIBLE& fmt = out.Format;
  fmt.Format.wFormatTag = plat::WAVE_FORMAT_PCM;
  fmt.Format.nChannels = static_cast<uint16_t>(nChannels);
  fmt.Format.nSamplesPerSec = dwRate;
  fmt.Format.wBitsPerSample = static_cast<uint16_t>(nBits);
  // The 3-bit field can also hold 0 and 7. Refusing 0 keeps the block align above 0, which Create
  // divides by.
  if (!XOL_CHECK(1 <= fmt.Format.nChannels && fmt.Format.nChannels <= 6)) return false;
  if (!XOL_CHECK(dwRate != 0)) return false;
  const uint32_t nBlockAlign = nChannels * nBits / 8;
  fmt.Format.nBlockAlign = static_cast<uint16_t>(nBlockAlign);
  fmt.Format.nAvgBytesPerSec = nBlockAlign * dwRate;  // at most 12 x 2^27

  // The decoded bytes must make a buffer the device can create.
  const uint64_t qwDataSize = uint64_t{wave.dwFrames} * nBlockAlign;
  if (!XOL_CHECK(qwDataSize >= plat::DSBSIZE_MIN && qwDataSize <= plat::DSBSIZE_MAX)) return false;
  out.dwDataSize = static_cast<uint32_t>(qwDataSize);
  if (bAdpcm) {
    const uint32_t nSamplesPerBlock = wave.wSamplesPerBlock;
    if (!XOL_CHECK(nSamplesPerBlock != 0 && (nSamplesPerBlock & 1) != 0)) return false;
    const size_t nNeeded = XolImaAdpcmSourceSize(wave.dwFrames, nSamplesPerBlock, nChannels);
    if (!XOL_CHECK(nNeeded != 0 && nNeeded <= wave.dwDataSize)) return false;
  } else if (!XOL_CHECK(out.dwDataSize == wave.dwDataSize)) {
    // Fill copies PCM byte for byte, so the stored and the played size must be equal.
    return false;
  }
  if (wave.byFlags & XWB_WAVE_LOOP) {
    if (!XOL_CHECK(wave.dwLoopStart < wave.dwFrames)) return false;
    out.dwLoopStartBytes = wave.dwLoopStart * nBlockAlign;  // below the data size
  }
  // A mask still 0 afterwards, as for mono or stereo without one, leaves the plain PCM header.
  uint32_t dwMask = wave.dwChannelMask;
  if (dwMask == 0 && nChannels == 4) dwMask = se_drv_util::kDefaultMask4;
  if (dwMask == 0 && nChannels == 6) dwMask = se_drv_util::kDefaultMask6;
  if (dwMask != 0) {
    fmt.Format.wFormatTag = plat::WAVE_FORMAT_EXTENSIBLE;
    fmt.Format.cbSize = plat::kWaveFormatExtensibleExtra;
    fmt.Samples.wValidBitsPerSample = static_cast<uint16_t>(nBits);
    fmt.dwChannelMask = dwMask;
    fmt.SubFormat = plat::KSDATAFORMAT_SUBTYPE_PCM;
  }
  out.bAdpcm = bAdpcm;
  *pOut = out;
  return true;
}
