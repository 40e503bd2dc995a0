// Writer of message files: ".mes" tables (a count, that many offsets from the block's
// start, then zero-terminated CP1251 texts) and the battle message file
// "common/message_r.bin" (a 48-byte header of block offsets, then table 1, the raw
// block and tables 2 to 5).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// One table block. Texts are written as given (CP1251 bytes).
std::vector<uint8_t> BuildMesTable(const std::vector<std::string>& asTexts);

struct BattleMessageFile {
  std::vector<std::string> asTable[5];  // tables 1 to 5
  std::vector<uint8_t> abyRaw;          // the raw block (the battle texts' log flags)
};

// Header words that hold the offsets of table 1, the raw block and tables 2 to 5.
constexpr uint32_t kMessageFileTable1Field = 4;
constexpr uint32_t kMessageFileRawField = 12;
constexpr uint32_t kMessageFileTableFields[5] = {4, 20, 28, 36, 44};

std::vector<uint8_t> BuildBattleMessageFile(const BattleMessageFile& file);

}  // namespace tools
