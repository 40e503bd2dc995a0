// IMA ADPCM decoding of the library's wave data into interleaved 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of one block of nSamplesPerBlock samples on nChannels channels.
uint32_t XolImaAdpcmBlockSize(uint32_t nSamplesPerBlock, uint32_t nChannels);
// Source bytes needed for nTotalSamples samples (the last block may be partial); 0
// when the arguments make no sense.
size_t XolImaAdpcmSourceSize(uint32_t nTotalSamples, uint32_t nSamplesPerBlock, uint32_t nChannels);

// Decodes nTotalSamples samples per channel from pSrc (nSrcBytes long) into pDst, which
// holds nTotalSamples * nChannels samples. Returns 1, or 0 (and writes nothing) when
// the total is 0, the samples per block are even, a pointer is null, there are no
// channels or the source is shorter than the samples need.
int32_t XolDecodeImaAdpcm(uint32_t nTotalSamples, uint32_t nSamplesPerBlock, const void* pSrc, size_t nSrcBytes,
                          int16_t* pDst, uint32_t nChannels);
