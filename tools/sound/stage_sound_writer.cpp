#include "tools/sound/stage_sound_writer.h"

namespace tools {

namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t dwValue) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(dwValue >> (8 * i)));
}

void PutRecords(std::vector<uint8_t>& out, const std::vector<StageSoundRecord>& records) {
  for (const StageSoundRecord& r : records) {
    PutWord(out, static_cast<uint32_t>(r.x));
    PutWord(out, static_cast<uint32_t>(r.y));
    PutWord(out, static_cast<uint32_t>(r.z));
    PutWord(out, static_cast<uint32_t>(r.kind));
  }
}

}  // namespace

std::vector<uint8_t> BuildStageSoundFile(const std::vector<StageSoundRecord>& variant0,
                                         const std::vector<StageSoundRecord>& variant1) {
  std::vector<uint8_t> out;
  PutWord(out, 0);
  PutWord(out, kStageSoundDirectory);
  PutWord(out, 0);
  PutWord(out, 0);
  // The directory: a word, then (offset, size) per variant; the records follow it.
  const uint32_t dwDirectorySize = 4 + 2 * 8;
  const uint32_t dwSize0 = static_cast<uint32_t>(variant0.size() * 16);
  const uint32_t dwSize1 = static_cast<uint32_t>(variant1.size() * 16);
  PutWord(out, 0);
  PutWord(out, dwDirectorySize);
  PutWord(out, dwSize0);
  PutWord(out, dwDirectorySize + dwSize0);
  PutWord(out, dwSize1);
  PutRecords(out, variant0);
  PutRecords(out, variant1);
  return out;
}

}  // namespace tools
