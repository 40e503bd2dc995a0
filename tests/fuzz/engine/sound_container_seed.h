// Inputs of the sound_containers target: [u32 "_HBW" bytes][u32 "_DBW" bytes] then the
// "_HBW" container, the "_DBW" container and an "_L1G" stream set that runs to the end
// of the input (read from memory over its own bytes). The seeds are what the container
// writer makes of a two-program bank and a set of two short streams, and the same with
// one head field damaged each: bank sizes below 12 and past the input, versions and
// magics, a set head of exactly 24 bytes with a stream, head lengths below 24 and past
// the input, counts whose entry offsets do not fit the head, an entry offset past the
// stream data, and inputs cut inside each head.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/engine/sound_container_writer.h"
#include "tools/engine/wave_bank_writer.h"
#include "tools/engine/xovs_writer.h"

namespace fuzz {

inline std::vector<uint8_t> SoundContainerInput(const std::vector<uint8_t>& hbw, const std::vector<uint8_t>& dbw,
                                                const std::vector<uint8_t>& l1g) {
  std::vector<uint8_t> input;
  tools::PutContainerWord(input, 0, static_cast<uint32_t>(hbw.size()));
  tools::PutContainerWord(input, 4, static_cast<uint32_t>(dbw.size()));
  input.insert(input.end(), hbw.begin(), hbw.end());
  input.insert(input.end(), dbw.begin(), dbw.end());
  input.insert(input.end(), l1g.begin(), l1g.end());
  return input;
}

inline std::vector<FuzzInput> SoundContainerSeeds() {
  tools::WaveBankSpec spec;
  tools::ProgramSpec pcm;
  pcm.waves.push_back(tools::WaveSpec{});
  tools::ProgramSpec adpcm;
  tools::WaveSpec wave;
  wave.eEncoding = tools::EWaveEncoding::kImaAdpcm;
  wave.dwFrames = 1017;
  adpcm.waves.push_back(wave);
  spec.programs = {pcm, adpcm};
  const tools::WaveBank bank = tools::BuildWaveBank(spec);
  const std::vector<uint8_t> hbw = tools::WrapBankHeader(bank.header);
  const std::vector<uint8_t> dbw = tools::WrapBankData(bank.data);
  std::vector<std::vector<uint8_t>> streams;
  for (const tools::XovsCatalogueEntry& entry : tools::XovsCatalogue()) {
    if (streams.size() == 2) break;
    tools::XovsToneSpec tone = entry.spec;
    tone.dwFrames = tone.dwRate / 8;
    tone.dwLoopStart = 0;
    streams.push_back(tools::MakeXovsStream(tone));
  }
  tools::StreamsetLayout layout;
  const std::vector<uint8_t> l1g = tools::BuildStreamset(streams, &layout);

  std::vector<FuzzInput> seeds;
  seeds.push_back({"bank_and_set", SoundContainerInput(hbw, dbw, l1g)});
  auto patched = [](std::vector<uint8_t> bytes, size_t nOffset, uint32_t dwValue) {
    tools::PutContainerWord(bytes, nOffset, dwValue);
    return bytes;
  };
  const auto dwHbw = static_cast<uint32_t>(hbw.size());
  seeds.push_back({"bank_size_below_12", SoundContainerInput(patched(hbw, 8, 4), dbw, l1g)});
  seeds.push_back({"bank_size_past_input", SoundContainerInput(patched(hbw, 8, dwHbw + 4096), dbw, l1g)});
  seeds.push_back({"bank_version", SoundContainerInput(hbw, patched(dbw, 4, 0x31303030u), l1g)});
  seeds.push_back({"bank_magics_swapped", SoundContainerInput(dbw, hbw, l1g)});
  seeds.push_back({"set_head_24_with_streams", SoundContainerInput(hbw, dbw, patched(l1g, 12, 24))});
  seeds.push_back({"set_head_below_24", SoundContainerInput(hbw, dbw, patched(l1g, 12, 20))});
  seeds.push_back({"set_head_past_input", SoundContainerInput(hbw, dbw, patched(l1g, 12, 0xFFFFFFF0u))});
  seeds.push_back({"set_count_past_head", SoundContainerInput(hbw, dbw, patched(l1g, 20, 3))});
  seeds.push_back({"set_count_huge", SoundContainerInput(hbw, dbw, patched(l1g, 20, 0x40000000u))});
  seeds.push_back({"set_entry_past_data",
                   SoundContainerInput(hbw, dbw, patched(l1g, 28, static_cast<uint32_t>(l1g.size()) - 8))});
  seeds.push_back({"set_entry_in_head", SoundContainerInput(hbw, dbw, patched(l1g, 24, 0))});
  seeds.push_back({"cut_in_bank_head", SoundContainerInput(std::vector<uint8_t>(hbw.begin(), hbw.begin() + 7), dbw, l1g)});
  const std::vector<uint8_t> whole = SoundContainerInput(hbw, dbw, l1g);
  const size_t nSetAt = 8 + hbw.size() + dbw.size();
  seeds.push_back({"cut_in_set_head", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(nSetAt + 30))});
  seeds.push_back({"cut_in_stream", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(nSetAt + layout.entryOffsets[1] + 100))});
  return seeds;
}

}  // namespace fuzz
