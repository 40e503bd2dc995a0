/*
 * Writes two variants of stage sound records: a four-word head, a directory with an offset and
 * size per variant, then the records of variant 0 and variant 1 in that order.
 */
#include "tools/sound/stage_sound_writer.h"

#include "tools/byte_writer.h"

namespace tools {

namespace {

void PutRecords(ByteWriter& out, const std::vector<StageSoundRecord>& records) {
  for (const StageSoundRecord& r : records) {
    out.WriteI32(r.x);
    out.WriteI32(r.y);
    out.WriteI32(r.z);
    out.WriteI32(r.kind);
  }
}

}  // namespace

std::vector<uint8_t> BuildStageSoundFile(const std::vector<StageSoundRecord>& variant0,
                                         const std::vector<StageSoundRecord>& variant1) {
  std::vector<uint8_t> bytes;
  ByteWriter out(&bytes);
  out.WriteU32(0);
  out.WriteU32(kStageSoundDirectory);
  out.WriteU32(0);
  out.WriteU32(0);
  // The directory: a word, then (offset, size) per variant; the records follow it.
  const uint32_t dwDirectorySize = 4 + 2 * 8;
  const uint32_t dwSize0 = static_cast<uint32_t>(variant0.size() * 16);
  const uint32_t dwSize1 = static_cast<uint32_t>(variant1.size() * 16);
  out.WriteU32(0);
  out.WriteU32(dwDirectorySize);
  out.WriteU32(dwSize0);
  // Offsets count from the directory, not the file: with three records in variant 0, it starts at
  // 20 and variant 1 at 20 + 48 = 68. An empty variant gets size 0.
  out.WriteU32(dwDirectorySize + dwSize0);
  out.WriteU32(dwSize1);
  PutRecords(out, variant0);
  PutRecords(out, variant1);
  return bytes;
}

}  // namespace tools
