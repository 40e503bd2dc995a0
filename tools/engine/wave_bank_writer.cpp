/*
 * Builds a wave bank as two byte blocks, a header describing programs and waves and a data block
 * with the encoded audio, plus a report of where things landed. BuildWaveBank walks the programs
 * once; for each wave EncodeWave obtains samples from GenerateWaveSamples, converts them to the
 * chosen encoding, and the entry then records the resulting offset and size. Invalid input throws
 * before a bank is returned. BuildSampleWaveBank fills a specification with short test tones and
 * passes it through the same path.
 */
#include "tools/engine/wave_bank_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "tools/byte_writer.h"

namespace tools {

namespace {
namespace wave_bank {

constexpr uint32_t kFormatPcm16 = 0x40000000;
constexpr uint32_t kFormatAdpcm = 0x80000000;
constexpr size_t kHeadBytes = 8;
constexpr size_t kProgramHeadBytes = 4;
constexpr size_t kWaveEntryBytes = 36;

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the 3-bit magnitude: small codes shrink the step, large ones grow it quickly.
constexpr int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// One channel's encoder state, carried from block to block.
struct SAdpcmChannel {
  int nPredictor = 0;
  int nIndex = 0;

  uint8_t Encode(int nSample) {
    const int nStep = kStepTable[nIndex];
    int nDiff = nSample - nPredictor;
    uint8_t bySign = 0;
    if (nDiff < 0) {
      bySign = 8;
      nDiff = -nDiff;
    }
    // The decoder adds ((2m + 1) x step) / 8: the magnitude whose range holds the difference.
    const int nMagnitude = std::min(7, nDiff * 4 / nStep);
    // From predictor 0 and index 0 (step 7), sample 100 gives magnitude 7 and delta 105 >> 3 = 13.
    // The predictor becomes 13 and the index 8, so the next step is 16.
    const int nDelta = ((nMagnitude * 2 + 1) * nStep) >> 3;
    nPredictor = std::clamp(bySign ? nPredictor - nDelta : nPredictor + nDelta, -32768, 32767);
    // The index moves after the step has been used, as in the decoder, and stays within the 89
    // table entries.
    nIndex = std::clamp(nIndex + kIndexAdjust[nMagnitude], 0, 88);
    return static_cast<uint8_t>(bySign | nMagnitude);
  }
};

std::vector<uint8_t> EncodeWave(const WaveSpec& wave) {
  const std::vector<int16_t> samples = GenerateWaveSamples(wave);
  std::vector<uint8_t> bytes;
  switch (wave.eEncoding) {
    case EWaveEncoding::kPcm8:
      bytes.reserve(samples.size());
      // 8-bit samples are unsigned around 128: -32768 becomes 0, 0 becomes 128 and 32767 becomes
      // 255.
      for (int16_t s : samples) bytes.push_back(static_cast<uint8_t>((s >> 8) + 128));
      break;
    case EWaveEncoding::kPcm16: {
      ByteWriter w(&bytes);
      for (int16_t s : samples) w.WriteI16(s);
      break;
    }
    case EWaveEncoding::kImaAdpcm:
      bytes = EncodeImaAdpcm(samples, wave.nChannels, wave.wSamplesPerBlock);
      break;
  }
  return bytes;
}

uint32_t FormatWord(const WaveSpec& wave) {
  // The rate fills bits 0-26, the channel count bits 27-29 and the encoding bits 30-31, both clear
  // for 8-bit. Mono ADPCM at 22050 gives 0x88005622.
  uint32_t dwFormat = (wave.dwRate & 0x07FFFFFF) | ((wave.nChannels & 7) << 27);
  if (wave.eEncoding == EWaveEncoding::kPcm16) dwFormat |= kFormatPcm16;
  if (wave.eEncoding == EWaveEncoding::kImaAdpcm) dwFormat |= kFormatAdpcm;
  return dwFormat;
}

}  // namespace wave_bank
}  // namespace

std::vector<int16_t> GenerateWaveSamples(const WaveSpec& wave) {
  if (!wave.samples.empty()) {
    // The size_t operand widens the product before it can overflow 32 bits.
    if (wave.samples.size() != size_t{wave.dwFrames} * wave.nChannels)
      throw std::invalid_argument("wave bank: the samples are not frames x channels");
    return wave.samples;
  }
  std::vector<int16_t> samples(size_t{wave.dwFrames} * wave.nChannels);
  const double dRate = wave.dwRate ? wave.dwRate : 1;
  for (uint32_t f = 0; f < wave.dwFrames; ++f) {
    // A one-shot wave fades linearly towards silence, while a looped one keeps its level so that
    // the volume does not jump at the loop.
    const double dFade = wave.bLoop ? 1.0 : 1.0 - static_cast<double>(f) / wave.dwFrames;
    for (uint32_t c = 0; c < wave.nChannels; ++c) {
      // Each further channel is 5 percent of the base tone higher, so 220 Hz on the first becomes
      // 231 Hz on the second.
      const double dHz = wave.fToneHz * (1.0 + 0.05 * c);
      const double v = 12000.0 * dFade * std::sin(2.0 * std::numbers::pi * dHz * f / dRate);
      samples[size_t{f} * wave.nChannels + c] = static_cast<int16_t>(std::lround(v));
    }
  }
  return samples;
}

// A block holds a 4-byte head per channel, then 4-byte groups of 8 samples, interleaved by
// channel. The head stores the block's first sample, hence 1 plus a multiple of 8. The last block
// may be shorter, with its unused nibbles left 0.
std::vector<uint8_t> EncodeImaAdpcm(std::span<const int16_t> samples, uint32_t nChannels, uint32_t nSamplesPerBlock) {
  if (nChannels == 0 || nSamplesPerBlock == 0 || (nSamplesPerBlock - 1) % 8 != 0)
    throw std::invalid_argument("ima adpcm: blocks must hold 1 + a multiple of 8 samples");
  if (samples.size() % nChannels != 0) throw std::invalid_argument("ima adpcm: samples are not whole frames");
  const size_t nFrames = samples.size() / nChannels;
  std::vector<wave_bank::SAdpcmChannel> channels(nChannels);
  std::vector<uint8_t> out;
  for (size_t nFirst = 0; nFirst < nFrames; nFirst += nSamplesPerBlock) {
    const size_t nCount = std::min<size_t>(nSamplesPerBlock, nFrames - nFirst);
    // Rounds up to whole groups. A mono block of 1017 samples has 127 groups and 512 bytes; a
    // final one of 342 samples has 43 groups and 176 bytes.
    const size_t nGroups = (nCount - 1 + 7) / 8;  // 4-byte groups (8 samples) per channel
    const size_t nBlockAt = out.size();
    out.resize(nBlockAt + 4 * nChannels * (1 + nGroups), 0);
    // Taken after the resize, which may move the buffer.
    uint8_t* pBlock = out.data() + nBlockAt;
    for (uint32_t c = 0; c < nChannels; ++c) {
      wave_bank::SAdpcmChannel& ch = channels[c];
      // The predictor restarts from the exact sample in every block, but the step index carries
      // over and is stored in the head.
      ch.nPredictor = samples[nFirst * nChannels + c];
      pBlock[4 * c] = static_cast<uint8_t>(ch.nPredictor);
      pBlock[4 * c + 1] = static_cast<uint8_t>(ch.nPredictor >> 8);
      pBlock[4 * c + 2] = static_cast<uint8_t>(ch.nIndex);
      pBlock[4 * c + 3] = 0;
      for (size_t i = 1; i < nCount; ++i) {
        const uint8_t byNibble = ch.Encode(samples[(nFirst + i) * nChannels + c]);
        const size_t k = i - 1;  // nibble number in the channel's data
        const size_t nGroup = k / 8;
        // The earlier sample goes in the low nibble. In stereo, sample 10 of channel 1 has k = 9,
        // so it lands in group 1 at byte 8 + 8 + 4 = 20, high nibble.
        uint8_t& byte = pBlock[4 * nChannels + nGroup * 4 * nChannels + 4 * c + (k % 8) / 2];
        byte = static_cast<uint8_t>(k % 2 == 0 ? (byte & 0xF0) | byNibble : (byte & 0x0F) | (byNibble << 4));
      }
    }
  }
  return out;
}

WaveBank BuildWaveBank(const WaveBankSpec& spec) {
  using namespace wave_bank;
  if (spec.programs.size() > 0xFFFF) throw std::invalid_argument("wave bank: more than 65535 programs");
  WaveBank bank;
  ByteWriter head(&bank.header);
  ByteWriter data(&bank.data);
  WaveBankReport& report = bank.report;
  const auto nPrograms = static_cast<uint16_t>(spec.programs.size());
  head.WriteU8(0);
  head.WriteU8(spec.byPriority);
  report.nProgramCountAt = head.GetSize();
  head.WriteU16(nPrograms);
  head.WriteU32(0);
  for (uint16_t p = 0; p < nPrograms; ++p) {
    report.programOffsetAt.push_back(head.GetSize());
    // Placeholder, patched once the program's position is known. It stays 0 for an absent program,
    // which keeps its slot so that the table index remains the program number.
    head.WriteU32(0);
  }
  report.programAt.assign(nPrograms, 0);
  report.waveAt.assign(nPrograms, {});
  report.dataAt.assign(nPrograms, {});
  for (uint16_t p = 0; p < nPrograms; ++p) {
    const ProgramSpec& prog = spec.programs[p];
    if (!prog.bPresent) continue;
    // The wave count is stored in one byte.
    if (prog.waves.size() > 0xFF) throw std::invalid_argument("wave bank: more than 255 waves in a program");
    const size_t nAt = head.GetSize();
    report.programAt[p] = nAt;
    head.PutU32At(report.programOffsetAt[p], static_cast<uint32_t>(nAt));
    head.WriteU16(0);
    head.WriteU8(prog.byPriority);
    head.WriteU8(static_cast<uint8_t>(prog.waves.size()));
    for (const WaveSpec& wave : prog.waves) {
      const std::vector<uint8_t> bytes = EncodeWave(wave);
      data.AlignTo(4);
      // Read after the alignment, so the entry points at the first audio byte and not at the
      // padding.
      const size_t nDataAt = data.GetSize();
      data.WriteBytes(bytes);
      report.waveAt[p].push_back(head.GetSize());
      report.dataAt[p].push_back(nDataAt);
      // The fields from here on add up to 36 bytes. With two programs the table ends at 16, so
      // program 0 starts there, and if it has one wave program 1 follows at 16 + 4 + 36 = 56.
      head.WriteU32(FormatWord(wave));
      head.WriteU16(0);
      head.WriteU16(wave.eEncoding == EWaveEncoding::kImaAdpcm ? wave.wSamplesPerBlock : 0);
      head.WriteU32(wave.dwChannelMask);
      head.WriteU32(wave.dwFrames);
      head.WriteU32(static_cast<uint32_t>(nDataAt));
      head.WriteU32(static_cast<uint32_t>(bytes.size()));
      head.WriteU32(wave.dwLoopStart);
      head.WriteU8(wave.bLoop ? 1 : 0);
      head.WriteU8(0);
      head.WriteI16(wave.nVolume);
      head.WriteU16(0);
      head.WriteI16(wave.nPan);
    }
  }
  static_assert(kHeadBytes == 8 && kProgramHeadBytes == 4 && kWaveEntryBytes == 36);
  return bank;
}

WaveBank BuildSampleWaveBank(std::span<const uint32_t> programIds) {
  WaveBankSpec spec;
  uint32_t nCount = 0;
  // The table must reach the highest id: ids 2 and 5 give six slots, four of them absent. An empty
  // list gives a bank without programs.
  for (uint32_t id : programIds) nCount = std::max(nCount, id + 1);
  if (nCount > 0xFFFF) throw std::invalid_argument("wave bank: program id above 65534");
  spec.programs.resize(nCount);
  for (ProgramSpec& prog : spec.programs) prog.bPresent = false;
  for (uint32_t id : programIds) {
    ProgramSpec& prog = spec.programs[id];
    prog.bPresent = true;
    WaveSpec wave;
    wave.eEncoding = EWaveEncoding::kImaAdpcm;
    wave.dwRate = 22050;
    wave.nChannels = 1;
    wave.dwFrames = 4410;
    wave.wSamplesPerBlock = 1017;
    // Tones run from 220 to 1160 Hz and repeat every 48 ids, so ids 2 and 50 both get 260 Hz. The
    // 4410 frames last 0.2 seconds.
    wave.fToneHz = 220.0f + 20.0f * static_cast<float>(id % 48);
    // Assigning replaces the list, so a repeated id still ends up with one wave.
    prog.waves = {wave};
  }
  return BuildWaveBank(spec);
}

}  // namespace tools
