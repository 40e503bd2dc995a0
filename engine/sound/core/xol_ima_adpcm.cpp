/*
 * Expands 4-bit IMA ADPCM codes to interleaved 16-bit PCM, block by block and, within a block,
 * channel by channel. The decoder first asks the size function how many bytes the request touches
 * and refuses a shorter source, because its inner loop reads without checks. Each block carries
 * its own start value and step index per channel, so no state passes between blocks.
 */
#include "engine/sound/core/xol_ima_adpcm.h"

#include <algorithm>
#include <array>

namespace {

constexpr int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Next step index for each index and nibble magnitude, clamped to 0..88.
constexpr std::array<std::array<uint8_t, 8>, 89> MakeIndexTable() {
  // Magnitudes 0 to 3 shrink the step and 4 to 7 grow it: index 87 with magnitude 7 gives 95, held
  // at 88.
  constexpr int kAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  std::array<std::array<uint8_t, 8>, 89> table{};
  for (int i = 0; i < 89; ++i)
    for (int n = 0; n < 8; ++n) table[i][n] = static_cast<uint8_t>(std::clamp(i + kAdjust[n], 0, 88));
  return table;
}
constexpr auto kIndexTable = MakeIndexTable();

}  // namespace

uint32_t XolImaAdpcmBlockSize(uint32_t nSamplesPerBlock, uint32_t nChannels) {
  // The header holds the first sample, so the shift drops the odd one: 65 samples on 2 channels
  // take (32 + 4) * 2 = 72 bytes.
  return ((nSamplesPerBlock >> 1) + 4) * nChannels;
}

size_t XolImaAdpcmSourceSize(uint32_t nTotalSamples, uint32_t nSamplesPerBlock, uint32_t nChannels) {
  // Zero counts as even, so this also keeps the division below from dividing by zero.
  if (nTotalSamples == 0 || nChannels == 0 || (nSamplesPerBlock & 1) == 0) return 0;
  const size_t nBlock = XolImaAdpcmBlockSize(nSamplesPerBlock, nChannels);
  const size_t nBlocks = (size_t{nTotalSamples} + nSamplesPerBlock - 1) / nSamplesPerBlock;
  // Between 1 and a full block: 100 samples in stereo blocks of 65 leave 35, whose 34 codes touch
  // five groups, so the total is 72 + 8 * 6 = 120 bytes.
  const uint32_t nLast = nTotalSamples - static_cast<uint32_t>((nBlocks - 1) * nSamplesPerBlock);
  // The last block is read as far as its headers and the 4-byte groups its samples
  // touch. With a block length other than 1 + a multiple of 8 a block's groups reach
  // past the block size, so this may be more than whole blocks would make.
  return (nBlocks - 1) * nBlock + size_t{4} * nChannels * (1 + (nLast - 1 + 7) / 8);
}

int32_t XolDecodeImaAdpcm(uint32_t nTotalSamples, uint32_t nSamplesPerBlock, const void* pSrc, size_t nSrcBytes,
                          int16_t* pDst, uint32_t nChannels) {
  if (nTotalSamples == 0 || (nSamplesPerBlock & 1) == 0 || !pSrc || !pDst || nChannels == 0) return 0;
  if (nSrcBytes < XolImaAdpcmSourceSize(nTotalSamples, nSamplesPerBlock, nChannels)) return 0;
  const auto* pBlock = static_cast<const uint8_t*>(pSrc);
  const uint32_t nBlockSize = XolImaAdpcmBlockSize(nSamplesPerBlock, nChannels);
  uint32_t nRemaining = nTotalSamples;
  int16_t* pOut = pDst;
  while (nRemaining > 0) {
    const uint32_t nSamples = std::min(nRemaining, nSamplesPerBlock);
    for (uint32_t c = 0; c < nChannels; ++c) {
      const uint8_t* pHeader = pBlock + 4 * c;
      int32_t nPredictor = static_cast<int16_t>(pHeader[0] | (pHeader[1] << 8));
      // An index past the table restarts at 0, which keeps the lookups in range.
      uint32_t nIndex = pHeader[2] > 88 ? 0 : pHeader[2];
      pOut[c] = static_cast<int16_t>(nPredictor);
      const uint8_t* pData = pBlock + 4 * nChannels + 4 * c;
      for (uint32_t i = 1; i < nSamples; ++i) {
        uint32_t nNibble;
        // Low nibble first; after eight codes the pointer jumps the other channels' 4-byte groups.
        if (i & 1) {
          nNibble = *pData & 0x0F;
        } else {
          nNibble = *pData >> 4;
          ++pData;
          if ((i & 7) == 0) pData += 4 * (nChannels - 1);
        }
        const int32_t nStep = kStepTable[nIndex];
        // Step 7 with magnitude 3 gives 7 * 7 >> 3 = 6.
        const int32_t nDiff = static_cast<int32_t>(((nNibble & 7) * 2 + 1) * nStep) >> 3;
        nPredictor += (nNibble & 8) ? -nDiff : nDiff;
        nPredictor = std::clamp(nPredictor, -32768, 32767);
        nIndex = kIndexTable[nIndex][nNibble & 7];
        pOut[i * nChannels + c] = static_cast<int16_t>(nPredictor);
      }
    }
    pOut += size_t{nSamples} * nChannels;
    pBlock += nBlockSize;
    nRemaining -= nSamples;
  }
  return 1;
}
