// Inputs of the wave_bank target: a wave bank's header block and data block in one
// file, [u32 header bytes][header block][data block]. The seeds are banks the writer
// makes (every encoding, channel counts with and without masks, one-shots, whole and
// point loops, programs without waves' room, the sample data's bank), and banks with
// one field damaged each, as the driver must meet them: a program count past the offset
// table, a program past the header block, waves past its end, wave data outside the
// data block, ADPCM blocks that need more bytes than stored, loop starts at and past a
// wave's end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/byte_writer.h"
#include "tools/engine/wave_bank_writer.h"

namespace fuzz {

inline std::vector<uint8_t> WaveBankInput(const std::vector<uint8_t>& header, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> input;
  tools::ByteWriter w(&input);
  w.WriteU32(static_cast<uint32_t>(header.size()));
  w.WriteBytes(header.data(), header.size());
  w.WriteBytes(data.data(), data.size());
  return input;
}

inline std::vector<FuzzInput> WaveBankSeeds() {
  using tools::EWaveEncoding;
  using tools::WaveSpec;
  auto wave = [](EWaveEncoding e, uint32_t nChannels, uint32_t dwFrames, uint32_t dwRate = 22050) {
    WaveSpec w;
    w.eEncoding = e;
    w.nChannels = nChannels;
    w.dwFrames = dwFrames;
    w.dwRate = dwRate;
    return w;
  };
  WaveSpec pointLoop = wave(EWaveEncoding::kPcm16, 1, 5000);
  pointLoop.bLoop = true;
  pointLoop.dwLoopStart = 2000;
  WaveSpec wholeLoop = wave(EWaveEncoding::kPcm8, 2, 3000, 11025);
  wholeLoop.bLoop = true;
  WaveSpec quad = wave(EWaveEncoding::kPcm16, 4, 1500, 44100);
  quad.nVolume = -600;
  quad.nPan = 1500;
  WaveSpec masked = wave(EWaveEncoding::kPcm16, 2, 1000);
  masked.dwChannelMask = 0x3;
  WaveSpec adpcm = wave(EWaveEncoding::kImaAdpcm, 2, 2 * 1017 + 300);
  WaveSpec adpcm6 = wave(EWaveEncoding::kImaAdpcm, 6, 700, 48000);
  adpcm6.wSamplesPerBlock = 249;

  tools::WaveBankSpec spec;
  spec.byPriority = 2;
  spec.programs.resize(6);
  spec.programs[0].waves = {wave(EWaveEncoding::kPcm16, 1, 2205)};
  spec.programs[1].byPriority = 9;
  spec.programs[1].waves = {pointLoop, wholeLoop};
  spec.programs[2].bPresent = false;
  spec.programs[3].waves = {adpcm, quad, masked, adpcm6};
  spec.programs[4].waves = {wave(EWaveEncoding::kPcm8, 1, 300)};
  spec.programs[5].waves = {wave(EWaveEncoding::kPcm16, 5, 800), wave(EWaveEncoding::kPcm16, 6, 800)};
  const tools::WaveBank bank = tools::BuildWaveBank(spec);
  const tools::WaveBankReport& r = bank.report;

  std::vector<FuzzInput> seeds;
  seeds.push_back({"programs_of_every_kind", WaveBankInput(bank.header, bank.data)});
  const uint32_t ids[] = {0, 1, 2, 5, 11};
  const tools::WaveBank sample = tools::BuildSampleWaveBank(ids);
  seeds.push_back({"sample_sounds", WaveBankInput(sample.header, sample.data)});

  // One damaged field each.
  auto damaged = [&](const char* pszName, auto damage) {
    std::vector<uint8_t> header = bank.header;
    std::vector<uint8_t> data = bank.data;
    damage(header, data);
    seeds.push_back({pszName, WaveBankInput(header, data)});
  };
  using Bytes = std::vector<uint8_t>;
  damaged("program_count_past_the_table",
          [&](Bytes& h, Bytes&) { tools::ByteWriter(&h).PutU16At(r.nProgramCountAt, 0xFFFF); });
  damaged("program_past_the_header_block",
          [&](Bytes& h, Bytes&) { tools::ByteWriter(&h).PutU32At(r.programOffsetAt[3], 0xFFFFFFF0u); });
  damaged("program_inside_the_head", [&](Bytes& h, Bytes&) { tools::ByteWriter(&h).PutU32At(r.programOffsetAt[0], 4); });
  damaged("waves_past_the_header_block", [&](Bytes& h, Bytes&) { h[r.programAt[5] + 3] = 4; });
  damaged("five_waves", [&](Bytes& h, Bytes&) { h[r.programAt[3] + 3] = 5; });
  damaged("data_offset_past_the_data_block", [&](Bytes& h, Bytes& d) {
    tools::ByteWriter(&h).PutU32At(r.waveAt[0][0] + 16, static_cast<uint32_t>(d.size() - 2));
  });
  damaged("stored_size_wrapping_32_bits",
          [&](Bytes& h, Bytes&) { tools::ByteWriter(&h).PutU32At(r.waveAt[3][0] + 20, 0xFFFFFFFFu); });
  damaged("adpcm_blocks_past_the_stored_bytes",
          [&](Bytes& h, Bytes&) { tools::ByteWriter(&h).PutU16At(r.waveAt[3][0] + 6, 1019); });
  damaged("adpcm_stored_one_short", [&](Bytes& h, Bytes&) {
    uint32_t dwSize = 0;
    std::memcpy(&dwSize, &h[r.waveAt[3][0] + 20], 4);
    tools::ByteWriter(&h).PutU32At(r.waveAt[3][0] + 20, dwSize - 1);
  });
  damaged("loop_start_at_the_end",
          [&](Bytes& h, Bytes&) { tools::ByteWriter(&h).PutU32At(r.waveAt[1][0] + 24, 5000); });
  damaged("loop_start_past_the_end",
          [&](Bytes& h, Bytes&) { tools::ByteWriter(&h).PutU32At(r.waveAt[1][0] + 24, 0xFFFFFFF0u); });
  damaged("data_block_cut", [](Bytes&, Bytes& d) { d.resize(d.size() / 2); });
  damaged("header_block_cut", [&](Bytes& h, Bytes&) { h.resize(r.waveAt[3][2] + 10); });
  return seeds;
}

}  // namespace fuzz
