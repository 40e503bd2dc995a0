/*
 * Lays out message tables and the battle message file by reserving a header of offsets and filling
 * in each offset as its block is appended.
 */
#include "tools/battle/message_file_writer.h"

namespace tools {

namespace {

void PutWord(std::vector<uint8_t>& abyOut, size_t nOffset, uint32_t dwValue) {
  for (int i = 0; i < 4; ++i) abyOut[nOffset + i] = static_cast<uint8_t>(dwValue >> (8 * i));
}

void AlignTo4(std::vector<uint8_t>& abyOut) {
  while (abyOut.size() % 4 != 0) abyOut.push_back(0);
}

}  // namespace

std::vector<uint8_t> BuildMesTable(const std::vector<std::string>& asTexts) {
  std::vector<uint8_t> abyOut(4 + 4 * asTexts.size(), 0);
  PutWord(abyOut, 0, static_cast<uint32_t>(asTexts.size()));
  for (size_t i = 0; i < asTexts.size(); ++i) {
    // The offset is taken just before its text goes in: for "AB" and "C" the offsets are 4 + 8 =
    // 12 and 12 + 3 = 15.
    PutWord(abyOut, 4 + 4 * i, static_cast<uint32_t>(abyOut.size()));
    abyOut.insert(abyOut.end(), asTexts[i].begin(), asTexts[i].end());
    abyOut.push_back(0);
  }
  return abyOut;
}

std::vector<uint8_t> BuildBattleMessageFile(const BattleMessageFile& file) {
  std::vector<uint8_t> abyOut(48, 0);
  const auto Append = [&abyOut](uint32_t dwField, const std::vector<uint8_t>& abyBlock) {
    // The padding must come before the offset is stored, or the header would point at the padding.
    // Text tables can end at any byte.
    AlignTo4(abyOut);
    PutWord(abyOut, dwField, static_cast<uint32_t>(abyOut.size()));
    abyOut.insert(abyOut.end(), abyBlock.begin(), abyBlock.end());
  };
  Append(kMessageFileTableFields[0], BuildMesTable(file.asTable[0]));
  Append(kMessageFileRawField, file.abyRaw);
  for (uint32_t i = 1; i < 5; ++i) Append(kMessageFileTableFields[i], BuildMesTable(file.asTable[i]));
  return abyOut;
}

}  // namespace tools
