// Writer of wave banks for the sound-effect driver: the header block (bank head,
// program offsets, program entries with their 36-byte wave entries) and the data block,
// from sounds the writer generates: 8- and 16-bit PCM or IMA ADPCM (encoded here), one
// to six channels, any rate, looping whole or from a loop start, with volume and pan
// offsets. The report gives where each field went, so tests can damage them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tools {

enum class EWaveEncoding { kPcm8, kPcm16, kImaAdpcm };

struct WaveSpec {
  EWaveEncoding eEncoding = EWaveEncoding::kPcm16;
  uint32_t dwRate = 22050;
  uint32_t nChannels = 1;
  uint32_t dwFrames = 2205;
  uint32_t dwChannelMask = 0;
  bool bLoop = false;
  uint32_t dwLoopStart = 0;  // frame
  int16_t nVolume = 0;       // hundredths of a decibel
  int16_t nPan = 0;
  uint16_t wSamplesPerBlock = 1017;  // IMA ADPCM: 1 + a multiple of 8
  // The sound: a tone of this frequency (each channel a little higher), fading out
  // unless the wave loops; or, when given, these interleaved 16-bit frames.
  float fToneHz = 440.0f;
  std::vector<int16_t> samples;
};

struct ProgramSpec {
  bool bPresent = true;  // false: the program's offset is 0
  uint8_t byPriority = 0;
  std::vector<WaveSpec> waves;
};

struct WaveBankSpec {
  uint8_t byPriority = 0;
  std::vector<ProgramSpec> programs;
};

// Byte offsets of what the writer put down.
struct WaveBankReport {
  size_t nProgramCountAt = 2;               // u16 in the header block
  std::vector<size_t> programOffsetAt;      // each program's u32 offset word
  std::vector<size_t> programAt;            // each program entry (0: none)
  std::vector<std::vector<size_t>> waveAt;  // each program's wave entries
  std::vector<std::vector<size_t>> dataAt;  // each wave's bytes in the data block
};

struct WaveBank {
  std::vector<uint8_t> header;
  std::vector<uint8_t> data;
  WaveBankReport report;
};

WaveBank BuildWaveBank(const WaveBankSpec& spec);

// The interleaved 16-bit frames the writer stores for a wave (before 8-bit or ADPCM
// encoding).
std::vector<int16_t> GenerateWaveSamples(const WaveSpec& wave);

// IMA ADPCM blocks of nSamplesPerBlock frames (1 + a multiple of 8; std::invalid_argument
// otherwise); the last block holds only the 4-byte groups its frames need.
std::vector<uint8_t> EncodeImaAdpcm(std::span<const int16_t> samples, uint32_t nChannels, uint32_t nSamplesPerBlock);

// A bank of short generated sounds, one program for each id (the others empty): mono
// IMA ADPCM at 22,050 Hz, a fifth of a second each, a different tone per id.
WaveBank BuildSampleWaveBank(std::span<const uint32_t> programIds);

}  // namespace tools
