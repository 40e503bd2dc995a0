// The wave-bank writer: its fields where the report says they are, in the layout the
// driver reads, its IMA ADPCM encoder read back by the library's decoder, and the bank
// of generated sounds the sample data uses.
#include "tools/engine/wave_bank_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/core/xol_ima_adpcm.h"
#include "engine/sound/effects/xol_se_drv_util.h"

namespace wave_bank_writer_test {

// Copies the bytes out instead of casting the pointer, so nAt needs no alignment. There is no
// bounds check: nAt + sizeof(T) must stay within the vector.
template <class T>
T At(const std::vector<uint8_t>& bytes, size_t nAt) {
  T value;
  std::memcpy(&value, bytes.data() + nAt, sizeof value);
  return value;
}

// The pair only points into the bank's two vectors, so the bank has to outlive it and stay
// unchanged while the driver reads.
XolSeBankPair PairOf(const tools::WaveBank& bank) {
  return {bank.header.data(), bank.data.data(), static_cast<uint32_t>(bank.header.size()),
          static_cast<uint32_t>(bank.data.size())};
}

TEST(WaveBankWriterTest, WritesTheHeadProgramsAndWaveEntriesWhereTheReportSays) {
  tools::WaveSpec pcm8;
  pcm8.eEncoding = tools::EWaveEncoding::kPcm8;
  pcm8.dwRate = 11025;
  pcm8.nChannels = 2;
  pcm8.dwFrames = 300;
  pcm8.nVolume = -250;
  pcm8.nPan = -1200;
  tools::WaveSpec looped;
  looped.dwRate = 44100;
  looped.nChannels = 4;
  looped.dwFrames = 5000;
  looped.dwChannelMask = 0x107;
  looped.bLoop = true;
  looped.dwLoopStart = 1234;
  tools::WaveBankSpec spec;
  spec.byPriority = 7;
  spec.programs.resize(3);
  spec.programs[0].byPriority = 3;
  spec.programs[0].waves = {pcm8, looped};
  spec.programs[1].bPresent = false;
  spec.programs[2].waves = {looped};
  const tools::WaveBank bank = tools::BuildWaveBank(spec);
  const tools::WaveBankReport& r = bank.report;
  EXPECT_EQ(bank.header[1], 7);
  EXPECT_EQ(At<uint16_t>(bank.header, r.nProgramCountAt), 3);
  // Each program has a 4-byte offset slot from byte 8 on, the absent one included, so the first
  // program starts at 8 + 3 * 4 = 20.
  ASSERT_EQ(r.programOffsetAt, (std::vector<size_t>{8, 12, 16}));
  EXPECT_EQ(At<uint32_t>(bank.header, 8), r.programAt[0]);
  // An absent program keeps its slot with offset 0, so the programs after it keep their numbers.
  EXPECT_EQ(At<uint32_t>(bank.header, 12), 0u);
  EXPECT_EQ(r.programAt[0], 20u);
  EXPECT_EQ(bank.header[r.programAt[0] + 2], 3);
  EXPECT_EQ(bank.header[r.programAt[0] + 3], 2);
  // A program is a 4-byte head followed by 36 bytes for each wave: 20 + 4 = 24, then 24 + 36 = 60.
  // The next one starts at 96 because the absent program takes no space.
  ASSERT_EQ(r.waveAt[0], (std::vector<size_t>{24, 60}));
  EXPECT_EQ(r.programAt[2], 96u);
  EXPECT_EQ(bank.header.size(), 96u + 4 + 36);

  const size_t w0 = r.waveAt[0][0];
  // One word holds the rate in its low bits and the channel count from bit 27 up.
  EXPECT_EQ(At<uint32_t>(bank.header, w0), 11025u | (2u << 27));
  EXPECT_EQ(At<uint32_t>(bank.header, w0 + 12), 300u);
  EXPECT_EQ(At<uint32_t>(bank.header, w0 + 16), r.dataAt[0][0]);
  // Size in bytes: 300 frames * 2 channels * 1 byte. The 16-bit wave below takes 5000 * 4 * 2,
  // hence its factor of 8.
  EXPECT_EQ(At<uint32_t>(bank.header, w0 + 20), 600u);
  EXPECT_EQ(At<int16_t>(bank.header, w0 + 30), -250);
  EXPECT_EQ(At<int16_t>(bank.header, w0 + 34), -1200);
  const size_t w1 = r.waveAt[0][1];
  EXPECT_EQ(At<uint32_t>(bank.header, w1), 44100u | (4u << 27) | 0x40000000u);
  EXPECT_EQ(At<uint32_t>(bank.header, w1 + 8), 0x107u);
  EXPECT_EQ(At<uint32_t>(bank.header, w1 + 20), 5000u * 8);
  EXPECT_EQ(At<uint32_t>(bank.header, w1 + 24), 1234u);
  EXPECT_EQ(bank.header[w1 + 28], 1);
  EXPECT_EQ(r.dataAt[0][1] % 4, 0u);

  // The driver reads the same.
  XolSeProgram prog{};
  ASSERT_EQ(XolSeFindProgram(PairOf(bank), 0, &prog), XOL_OK);
  // The driver adds the bank's priority to the program's: 7 + 3.
  EXPECT_EQ(prog.wPriority, 10);
  EXPECT_EQ(prog.nNumWave, 2);
  EXPECT_EQ(prog.aWave[1].dwLoopStart, 1234u);
  EXPECT_EQ(XolSeFindProgram(PairOf(bank), 1, &prog), XOL_ERR_BAD_ARGUMENT);
  // Program 0 is looked up again because the failed lookup used the same prog.
  ASSERT_EQ(XolSeFindProgram(PairOf(bank), 0, &prog), XOL_OK);
  XolSeWaveFormat fmt{};
  ASSERT_TRUE(XolSeGetWaveFormat(prog.aWave[1], &fmt));
  EXPECT_EQ(fmt.Format.Format.wFormatTag, plat::WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(fmt.Format.dwChannelMask, 0x107u);
  // The bank stores the loop start in frames and the driver hands it on in bytes, at 8 bytes a
  // frame: 9872.
  EXPECT_EQ(fmt.dwLoopStartBytes, 1234u * 8);
  // 8-bit PCM is stored offset by 128.
  const std::vector<int16_t> samples = tools::GenerateWaveSamples(pcm8);
  // Samples are interleaved, so index 7 is the second channel of frame 3. The top byte is kept and
  // shifted into the unsigned range: silence becomes 128, the lowest sample 0.
  EXPECT_EQ(bank.data[r.dataAt[0][0] + 7], static_cast<uint8_t>((samples[7] >> 8) + 128));
}

TEST(WaveBankWriterTest, ImaAdpcmFromTheEncoderDecodesCloseToItsSource) {
  for (uint32_t nChannels : {1u, 2u, 6u}) {
    SCOPED_TRACE(nChannels);
    tools::WaveSpec wave;
    wave.nChannels = nChannels;
    // Three full blocks and a partial fourth, 1592 frames, so the short last block is tested too.
    wave.dwFrames = 3 * 505 + 77;
    wave.fToneHz = 700.0f;
    const std::vector<int16_t> source = tools::GenerateWaveSamples(wave);
    const std::vector<uint8_t> encoded = tools::EncodeImaAdpcm(source, nChannels, 505);
    EXPECT_EQ(encoded.size(), XolImaAdpcmSourceSize(wave.dwFrames, 505, nChannels));
    std::vector<int16_t> decoded(source.size());
    ASSERT_EQ(XolDecodeImaAdpcm(wave.dwFrames, 505, encoded.data(), encoded.size(), decoded.data(), nChannels), 1);
    // Error and signal energy are summed over all channels; their ratio makes the limit
    // independent of how loud the tone is.
    double dError = 0.0, dSignal = 0.0;
    for (size_t i = 0; i < source.size(); ++i) {
      dError += std::pow(static_cast<double>(decoded[i]) - source[i], 2);
      dSignal += std::pow(static_cast<double>(source[i]), 2);
    }
    EXPECT_LT(dError / dSignal, 0.03);  // better than 15 dB (a wrong nibble order gives about 0 dB)
    // Each block starts exactly on its source sample.
    for (uint32_t b = 0; b < 4; ++b)
      for (uint32_t c = 0; c < nChannels; ++c)
        EXPECT_EQ(decoded[size_t{b} * 505 * nChannels + c], source[size_t{b} * 505 * nChannels + c]);
  }
  EXPECT_THROW(tools::EncodeImaAdpcm(std::vector<int16_t>(20), 1, 16), std::invalid_argument);
  EXPECT_THROW(tools::EncodeImaAdpcm(std::vector<int16_t>(20), 1, 1019), std::invalid_argument);
}

TEST(WaveBankWriterTest, TheSampleBankHoldsOneShortSoundForEachIdAsked) {
  const uint32_t ids[] = {7, 0, 3};
  const tools::WaveBank bank = tools::BuildSampleWaveBank(ids);
  // The count is the highest id plus one, whatever order the ids come in. The ids between that
  // were not asked for become absent programs.
  EXPECT_EQ(At<uint16_t>(bank.header, 2), 8);
  for (uint32_t p = 0; p < 8; ++p) {
    SCOPED_TRACE(p);
    XolSeProgram prog{};
    const bool bAsked = p == 0 || p == 3 || p == 7;
    ASSERT_EQ(XolSeFindProgram(PairOf(bank), p, &prog), bAsked ? XOL_OK : XOL_ERR_BAD_ARGUMENT);
    // A refused lookup gives no wave to examine.
    if (!bAsked) continue;
    XolSeWaveFormat fmt{};
    ASSERT_TRUE(XolSeGetWaveFormat(prog.aWave[0], &fmt));
    EXPECT_TRUE(fmt.bAdpcm);
    EXPECT_EQ(fmt.dwDataSize, 4410u * 2);
  }
  // Different ids sound different.
  EXPECT_NE(std::vector<uint8_t>(bank.data.begin() + bank.report.dataAt[0][0] + 8,
                                 bank.data.begin() + bank.report.dataAt[0][0] + 200),
            std::vector<uint8_t>(bank.data.begin() + bank.report.dataAt[3][0] + 8,
                                 bank.data.begin() + bank.report.dataAt[3][0] + 200));
}

}  // namespace wave_bank_writer_test
