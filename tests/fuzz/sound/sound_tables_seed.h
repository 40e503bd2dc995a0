// Inputs of the sound_tables and music_link targets, made by the project's writers.
// sound_tables: u32 size of the common sound file, u32 size of the sound-effect index,
// those two files, then the voice index (the rest). music_link: the link file's bytes.
// Each comes whole and with the faults the readers meet: short tables, offsets and
// sizes past their files, counts past their tables, a wrapped stream count, a voice
// record shorter than the stream it holds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/engine/sound_container_writer.h"
#include "tools/sound/music_link_writer.h"
#include "tools/sound/se_data_writer.h"
#include "tools/sound/sound_common_writer.h"
#include "tools/sound/voice_data_writer.h"

namespace fuzz {

// The sound-effect data and voice data files the sound_tables target keeps fixed.
struct SSoundTablesData {
  tools::SeDataFiles se;
  tools::VoiceDataFiles voices;
  std::vector<uint8_t> common;
};
inline const SSoundTablesData& SoundTablesData() {
  static const SSoundTablesData data = [] {
    SSoundTablesData out;
    std::vector<uint32_t> ids = {0, 1, 2, 3, 5, 9, 16, 17, 260, 287, 300};
    for (uint32_t s = 0; s < 19; ++s) ids.push_back(316 + 19 * 41 + s);
    out.se = tools::BuildSeDataFiles(tools::SeProgramsForIds(ids));
    out.voices = tools::BuildVoiceDataFiles({tools::MakeVoiceStream(100, 51)}, {0, -1, 0});
    out.common = tools::BuildSoundCommonFile({{17, 900}, {1, 60000}});
    return out;
  }();
  return data;
}

inline std::vector<uint8_t> PackSoundTables(const std::vector<uint8_t>& common, const std::vector<uint8_t>& seIndex,
                                            const std::vector<uint8_t>& voiceIndex) {
  std::vector<uint8_t> out;
  for (uint32_t dw : {static_cast<uint32_t>(common.size()), static_cast<uint32_t>(seIndex.size())}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(dw >> (8 * i)));
  }
  out.insert(out.end(), common.begin(), common.end());
  out.insert(out.end(), seIndex.begin(), seIndex.end());
  out.insert(out.end(), voiceIndex.begin(), voiceIndex.end());
  return out;
}

inline std::vector<FuzzInput> SoundTablesSeeds() {
  const SSoundTablesData& d = SoundTablesData();
  std::vector<FuzzInput> inputs;
  inputs.emplace_back("whole", PackSoundTables(d.common, d.se.index, d.voices.index));
  std::vector<uint8_t> shortIndex = d.se.index;
  shortIndex.resize(20);
  inputs.emplace_back("se_index_cut_in_a_record", PackSoundTables(d.common, shortIndex, d.voices.index));
  std::vector<uint8_t> pastIndex = d.se.index;
  tools::PutContainerWord(pastIndex, tools::SeIndexRecordAt(0), 0xFFFFFFF0u);
  tools::PutContainerWord(pastIndex, tools::SeIndexRecordAt(1) + 4, 0xFFFFFFF0u);
  tools::PutContainerWord(pastIndex, tools::SeIndexRecordAt(2) + 12, 5);
  inputs.emplace_back("se_records_past_the_data", PackSoundTables(d.common, pastIndex, d.voices.index));
  std::vector<uint8_t> pastCommon = d.common;
  tools::PutContainerWord(pastCommon, 4, 0xFFFFFFFCu);
  inputs.emplace_back("common_table_past_the_file", PackSoundTables(pastCommon, d.se.index, d.voices.index));
  std::vector<uint8_t> voiceCount = d.voices.index;
  tools::PutContainerWord(voiceCount, 0, 0xFFFFFFFFu);
  inputs.emplace_back("voice_count_past_the_index", PackSoundTables(d.common, d.se.index, voiceCount));
  std::vector<uint8_t> voicePast = d.voices.index;
  tools::PutContainerWord(voicePast, 8, 0x7FFFFFF0u);
  tools::PutContainerWord(voicePast, 12 + 16, 400000);
  inputs.emplace_back("voice_entries_past_the_data", PackSoundTables(d.common, d.se.index, voicePast));
  // Voice 0's record holds half its stream: the stream header's data length reaches past
  // the bytes loaded into the channel buffer.
  std::vector<uint8_t> voiceShort = d.voices.index;
  uint32_t dwVoiceSize = 0;
  for (int i = 0; i < 4; ++i) dwVoiceSize |= uint32_t{voiceShort[12 + i]} << (8 * i);
  tools::PutContainerWord(voiceShort, 12, dwVoiceSize / 2);
  inputs.emplace_back("voice_record_shorter_than_its_stream", PackSoundTables(d.common, d.se.index, voiceShort));
  inputs.emplace_back("empty", PackSoundTables({}, {}, {}));
  return inputs;
}

// The link file: ids 0, 5, 23 and 29 on a short piece, 26 on a second one.
inline std::vector<uint8_t> MusicLinkSeedFile() {
  return tools::BuildMusicLinkFile({tools::MakeMusicStream(2200, 61), tools::MakeMusicStream(2400, 62)},
                                   {{0, 0}, {5, 0}, {23, 0}, {29, 0}, {26, 1}});
}

inline std::vector<FuzzInput> MusicLinkSeeds() {
  const std::vector<uint8_t> whole = MusicLinkSeedFile();
  std::vector<FuzzInput> inputs;
  inputs.emplace_back("whole", whole);
  std::vector<uint8_t> head(whole.begin(), whole.begin() + 184);
  inputs.emplace_back("head_alone", head);
  inputs.emplace_back("head_cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 100));
  std::vector<uint8_t> count = whole;
  tools::PutContainerWord(count, 20, 0xFFFFFFFFu);
  inputs.emplace_back("count_wrapped", count);
  std::vector<uint8_t> entries = whole;
  tools::PutContainerWord(entries, 24 + 4 * 5, 0x7FFFFFF0u);
  tools::PutContainerWord(entries, 24 + 4 * 26, 190);
  inputs.emplace_back("entries_past_the_file", entries);
  std::vector<uint8_t> cut = whole;
  cut.resize(whole.size() - whole.size() / 4);
  inputs.emplace_back("streams_cut", cut);
  return inputs;
}

}  // namespace fuzz
