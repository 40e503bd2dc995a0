// Wave banks of the sound-effect driver: the "XWBHDR" layout of a bank's header block
// (programs of one to four waves, each wave's format, data place and loop), read with
// every offset, count and size checked against the two blocks the caller bound, and
// the buffer format a wave plays in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sound.h"

// Head of the header block.
struct XWBHDR {
  uint8_t byReserved;
  uint8_t byPriority;  // added to each program's priority
  uint16_t wNumProg;
  uint32_t dwReserved;
  // Followed by wNumProg u32 offsets of the programs from the start of the block (0: none).
};
static_assert(sizeof(XWBHDR) == 8);

// Head of a program entry; its wave entries follow.
struct XWBPROG {
  uint16_t wReserved;
  uint8_t byPriority;
  uint8_t byNumWave;  // 1 to 4; 0: the program cannot play
};
static_assert(sizeof(XWBPROG) == 4);

// One wave of a program.
struct XWBWAVE {
  uint32_t dwFormat;  // XWB_FORMAT_*
  uint16_t wReserved0;
  uint16_t wSamplesPerBlock;  // IMA ADPCM
  uint32_t dwChannelMask;     // 0: the default of the channel count
  uint32_t dwFrames;
  uint32_t dwDataOffset;  // in the data block
  uint32_t dwDataSize;    // stored bytes
  uint32_t dwLoopStart;   // frame; 0: the whole wave loops
  uint8_t byFlags;        // XWB_WAVE_LOOP
  uint8_t byReserved1;
  int16_t nVolume;  // hundredths of a decibel
  uint16_t wReserved2;
  int16_t nPan;
};
static_assert(sizeof(XWBWAVE) == 36);
static_assert(offsetof(XWBWAVE, wSamplesPerBlock) == 6 && offsetof(XWBWAVE, dwChannelMask) == 8);
static_assert(offsetof(XWBWAVE, dwFrames) == 12 && offsetof(XWBWAVE, dwDataOffset) == 16);
static_assert(offsetof(XWBWAVE, dwDataSize) == 20 && offsetof(XWBWAVE, dwLoopStart) == 24);
static_assert(offsetof(XWBWAVE, byFlags) == 28 && offsetof(XWBWAVE, nVolume) == 30 && offsetof(XWBWAVE, nPan) == 34);

constexpr uint32_t XWB_FORMAT_RATE_MASK = 0x07FFFFFF;
constexpr uint32_t XWB_FORMAT_CHANNEL_SHIFT = 27;
constexpr uint32_t XWB_FORMAT_CHANNEL_MASK = 0x7;
constexpr uint32_t XWB_FORMAT_PCM16 = 0x40000000;
constexpr uint32_t XWB_FORMAT_ADPCM = 0x80000000;  // IMA ADPCM, played as 16-bit PCM
constexpr uint8_t XWB_WAVE_LOOP = 0x1;
constexpr uint32_t kXwbMaxWaves = 4;

constexpr uint32_t XwbMakeFormat(uint32_t dwRate, uint32_t nChannels, uint32_t dwKindBits) {
  return (dwRate & XWB_FORMAT_RATE_MASK) | ((nChannels & XWB_FORMAT_CHANNEL_MASK) << XWB_FORMAT_CHANNEL_SHIFT) |
         dwKindBits;
}

// A wave bank as bound to a slot: the header block and the data block, each with the
// bytes it holds. Both null when the slot is empty.
struct XolSeBankPair {
  const void* lpHD;
  const void* lpBD;
  uint32_t dwHDSize;
  uint32_t dwBDSize;
};

// A program of a bound bank whose entries lie inside the header block and whose waves'
// data lie inside the data block.
struct XolSeProgram {
  uint16_t wPriority;  // program + bank priority
  uint8_t nNumWave;
  XWBWAVE aWave[kXwbMaxWaves];
};

// XOL_OK, or XOL_ERR_BAD_ARGUMENT when the slot is empty, the program does not exist,
// has no waves or more than four, or any of its entries or wave data would lie outside
// the blocks.
int32_t XolSeFindProgram(const XolSeBankPair& bank, uint32_t nProgram, XolSeProgram* pOut);

// How a wave plays: its buffer format and the sizes that follow from it.
struct XolSeWaveFormat {
  plat::WAVEFORMATEXTENSIBLE Format;
  uint32_t dwDataSize;        // decoded bytes: frames x block align
  uint32_t dwLoopStartBytes;  // looping waves only
  bool bAdpcm;
};

// False (with the failed check reported) when the wave cannot play: a channel count
// outside 1..6, a rate of 0, a PCM size other than frames x block align, ADPCM with an
// even or zero block length or fewer bytes than its blocks need, a looping wave whose
// loop start is not inside it, or decoded data outside the buffer size limits.
bool XolSeGetWaveFormat(const XWBWAVE& wave, XolSeWaveFormat* pOut);
