/*
 * Builds the game's sound files in memory as byte vectors. Streams and containers are appended on
 * 16-byte boundaries, their offsets are taken after the padding, and a table of words points at
 * them; the common file is a table alone. SeProgramsForIds yields the bank lists BuildSeDataFiles
 * takes, and MakeVoiceStream and MakeMusicStream make streams for the voice and music builders. An
 * id, bank or stream number that is too large throws std::out_of_range.
 */
#include "tools/sound/sound_data_writers.h"

#include <stdexcept>

#include "tools/engine/sound_container_writer.h"
#include "tools/engine/wave_bank_writer.h"
#include "tools/engine/xovs_writer.h"

namespace tools {

namespace {

// Lowest byte first whatever the host: 0x47314C5F is stored as 5F 4C 31 47, the text "_L1G".
void AppendWord(std::vector<uint8_t>& out, uint32_t dw) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(dw >> (8 * i)));
}

void PadTo16(std::vector<uint8_t>& out) {
  while (out.size() % 16) out.push_back(0);
}

struct FixedBank {
  uint32_t dwFirst, dwLast;
};
// Entry b holds the first and last id of bank b. The ranges cover 0-315 without gap or overlap,
// which SeProgramsForIds relies on to put an id in one bank.
constexpr FixedBank kFixedBanks[] = {{0, 9},     {10, 15},   {16, 16},   {17, 97},   {98, 99},
                                     {100, 166}, {167, 198}, {199, 230}, {231, 258}, {259, 259},
                                     {260, 285}, {286, 298}, {299, 315}};

}  // namespace

SeDataFiles BuildSeDataFiles(const std::map<uint32_t, std::vector<uint32_t>>& programsPerBank) {
  SeDataFiles files;
  // 8 + 16 * 67 = 1,080 zero bytes, so skipped or unlisted banks read as empty records.
  files.index.assign(8 + 16 * kSeBankRecords, 0);
  for (const auto& [dwBank, programs] : programsPerBank) {
    if (dwBank >= kSeBankRecords) throw std::out_of_range("sound-effect bank past 66");
    if (programs.empty()) continue;
    const WaveBank bank = BuildSampleWaveBank(programs);
    const std::vector<uint8_t> hbw = WrapBankHeader(bank.header);
    const std::vector<uint8_t> dbw = WrapBankData(bank.data);
    const size_t nRecord = SeIndexRecordAt(dwBank);
    PadTo16(files.data);
    PutContainerWord(files.index, nRecord, static_cast<uint32_t>(files.data.size()));
    PutContainerWord(files.index, nRecord + 4, static_cast<uint32_t>(hbw.size()));
    files.data.insert(files.data.end(), hbw.begin(), hbw.end());
    // The second container is aligned too; the gap before it is in neither recorded size.
    PadTo16(files.data);
    PutContainerWord(files.index, nRecord + 8, static_cast<uint32_t>(files.data.size()));
    PutContainerWord(files.index, nRecord + 12, static_cast<uint32_t>(dbw.size()));
    files.data.insert(files.data.end(), dbw.begin(), dbw.end());
  }
  return files;
}

std::map<uint32_t, std::vector<uint32_t>> SeProgramsForIds(const std::vector<uint32_t>& ids) {
  std::map<uint32_t, std::vector<uint32_t>> banks;
  for (uint32_t id : ids) {
    if (id >= 1342) throw std::out_of_range("sound-effect id past 1341");
    if (id >= 316) {
      // Id 335 is 19 past 316: bank 14, program 0. An id listed twice appears twice.
      banks[13 + (id - 316) / 19].push_back((id - 316) % 19);
      continue;
    }
    for (uint32_t b = 0; b < sizeof kFixedBanks / sizeof kFixedBanks[0]; ++b) {
      if (id >= kFixedBanks[b].dwFirst && id <= kFixedBanks[b].dwLast) banks[b].push_back(id - kFixedBanks[b].dwFirst);
    }
  }
  return banks;
}

std::vector<uint8_t> BuildSoundCommonFile(const std::map<uint32_t, int32_t>& distances) {
  std::vector<uint8_t> out;
  AppendWord(out, 0);
  AppendWord(out, kSoundCommonTableOffset);
  AppendWord(out, 0);
  AppendWord(out, 0);
  // The whole table must exist before entries are set in place; id 1341 takes the last word, at
  // byte 5,380.
  out.resize(kSoundCommonTableOffset + 4 * 1342, 0);
  for (const auto& [dwId, nDistance] : distances) {
    if (dwId >= 1342) throw std::out_of_range("sound-effect id past 1341");
    PutContainerWord(out, kSoundCommonTableOffset + 4 * size_t{dwId}, static_cast<uint32_t>(nDistance));
  }
  return out;
}

// Streams of 100 and 50 bytes land at 0 and 112; voices {1, -1, 0} then give the records (112,
// 50), (0, 0) and (0, 100).
VoiceDataFiles BuildVoiceDataFiles(const std::vector<std::vector<uint8_t>>& streams,
                                   const std::vector<int32_t>& voiceStream) {
  VoiceDataFiles files;
  std::vector<uint32_t> offsets;
  for (const std::vector<uint8_t>& stream : streams) {
    PadTo16(files.data);
    offsets.push_back(static_cast<uint32_t>(files.data.size()));
    files.data.insert(files.data.end(), stream.begin(), stream.end());
  }
  AppendWord(files.index, static_cast<uint32_t>(voiceStream.size()));
  AppendWord(files.index, 0);
  for (int32_t nStream : voiceStream) {
    // Tested before the cast to size_t, which would turn a negative number into a huge one. The
    // zero size tells this record from a non-empty stream 0, whose offset is 0 too.
    if (nStream < 0) {
      AppendWord(files.index, 0);
      AppendWord(files.index, 0);
      continue;
    }
    if (static_cast<size_t>(nStream) >= streams.size()) throw std::out_of_range("voice stream past the list");
    AppendWord(files.index, offsets[nStream]);
    AppendWord(files.index, static_cast<uint32_t>(streams[nStream].size()));
  }
  return files;
}

std::vector<uint8_t> MakeVoiceStream(uint32_t dwMilliseconds, uint32_t dwSerial) {
  XovsToneSpec spec;
  spec.dwChannels = 1;
  spec.dwRate = 22050;
  // Frames round down: 50 ms gives 1,102.
  spec.dwFrames = spec.dwRate * dwMilliseconds / 1000;
  spec.dwSerial = dwSerial;
  return MakeXovsStream(spec);
}

std::vector<uint8_t> BuildMusicLinkFile(const std::vector<std::vector<uint8_t>>& streams,
                                        const std::map<uint32_t, uint32_t>& idStream) {
  std::vector<uint8_t> out;
  AppendWord(out, 0x4731'4C5Fu);  // "_L1G"
  AppendWord(out, 0x3030'3030u);  // "0000"
  AppendWord(out, kMusicLinkHeadSize);
  AppendWord(out, kMusicLinkHeadSize);
  AppendWord(out, 0);
  AppendWord(out, kMusicLinkIds);
  out.resize(kMusicLinkHeadSize, 0);
  std::vector<uint32_t> offsets;
  for (const std::vector<uint8_t>& stream : streams) {
    PadTo16(out);
    // Counted from the start of the file, head included: the first stream is at 192, which is 184
    // padded up to 16.
    offsets.push_back(static_cast<uint32_t>(out.size()));
    out.insert(out.end(), stream.begin(), stream.end());
  }
  for (const auto& [dwId, dwStream] : idStream) {
    if (dwId >= kMusicLinkIds || dwStream >= streams.size()) throw std::out_of_range("music link entry");
    PutContainerWord(out, 24 + 4 * size_t{dwId}, offsets[dwStream]);
  }
  return out;
}

std::vector<uint8_t> MakeMusicStream(uint32_t dwMilliseconds, uint32_t dwSerial) {
  XovsToneSpec spec;
  spec.dwChannels = 2;
  spec.dwRate = 22050;
  spec.dwFrames = spec.dwRate * dwMilliseconds / 1000;
  spec.dwSerial = dwSerial;
  return MakeXovsStream(spec);
}

}  // namespace tools
