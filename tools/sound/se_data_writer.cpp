/*
 * Builds the sound-effect index and data files together. SeProgramsForIds sorts ids into banks and
 * programs, in the form BuildSeDataFiles takes; that writes each bank's two containers to the data
 * file and their offsets and sizes to the index.
 */
#include "tools/sound/se_data_writer.h"

#include <stdexcept>

#include "tools/engine/sound_container_writer.h"
#include "tools/engine/wave_bank_writer.h"

namespace tools {

namespace {

void SePadTo16(std::vector<uint8_t>& out) {
  while (out.size() % 16) out.push_back(0);
}

// The ids of banks 0-12.
struct FixedBank {
  uint32_t dwFirst, dwLast;
};
constexpr FixedBank kFixedBanks[] = {{0, 9},     {10, 15},   {16, 16},   {17, 97},   {98, 99},
                                     {100, 166}, {167, 198}, {199, 230}, {231, 258}, {259, 259},
                                     {260, 285}, {286, 298}, {299, 315}};

}  // namespace

SeDataFiles BuildSeDataFiles(const std::map<uint32_t, std::vector<uint32_t>>& programsPerBank) {
  SeDataFiles files;
  files.index.assign(8 + 16 * kSeBankRecords, 0);
  for (const auto& [dwBank, programs] : programsPerBank) {
    if (dwBank >= kSeBankRecords) throw std::out_of_range("sound-effect bank past 66");
    // The bank's record stays zero and nothing is added to the data file.
    if (programs.empty()) continue;
    const WaveBank bank = BuildSampleWaveBank(programs);
    const std::vector<uint8_t> hbw = WrapBankHeader(bank.header);
    const std::vector<uint8_t> dbw = WrapBankData(bank.data);
    const size_t nRecord = SeIndexRecordAt(dwBank);
    // Padding comes before the offset is taken, so the offset names the container's first byte and
    // the size leaves the padding out.
    SePadTo16(files.data);
    PutContainerWord(files.index, nRecord, static_cast<uint32_t>(files.data.size()));
    PutContainerWord(files.index, nRecord + 4, static_cast<uint32_t>(hbw.size()));
    files.data.insert(files.data.end(), hbw.begin(), hbw.end());
    SePadTo16(files.data);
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
      // Nineteen programs a bank from bank 13 on: id 354 is 38 past 316, so bank 15, program 0;
      // the last id, 1341, is bank 66, program 18.
      banks[13 + (id - 316) / 19].push_back((id - 316) % 19);
      continue;
    }
    for (uint32_t b = 0; b < sizeof kFixedBanks / sizeof kFixedBanks[0]; ++b) {
      // The ranges meet without gap or overlap, so an id matches one bank: 20 gives bank 3,
      // program 3.
      if (id >= kFixedBanks[b].dwFirst && id <= kFixedBanks[b].dwLast) banks[b].push_back(id - kFixedBanks[b].dwFirst);
    }
  }
  return banks;
}

}  // namespace tools
