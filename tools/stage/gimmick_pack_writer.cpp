/*
 * Holds the switch records of all stages, unused until a caller fills them in, and writes them as
 * a header of offsets followed by equal-sized blocks.
 */
#include "tools/stage/gimmick_pack_writer.h"

#include <cstring>

S_GIMMICK_RECORD MakeUnusedGimmickRecord() {
  S_GIMMICK_RECORD record;
  std::memset(&record, 0xff, sizeof(record));
  return record;
}

CGimmickPackWriter::CGimmickPackWriter() {
  for (auto& stage : m_Stage) stage.fill(MakeUnusedGimmickRecord());
}

std::vector<uint8_t> CGimmickPackWriter::Build() const {
  std::vector<uint8_t> out(CGimmickPack::kHeaderSize + CGimmickPack::kStageCount * CGimmickPack::kBlockSize, 0);
  for (uint32_t s = 0; s < CGimmickPack::kStageCount; ++s) {
    const uint32_t dwOffset = CGimmickPack::kHeaderSize + s * CGimmickPack::kBlockSize;
    // Stage 2's offset goes to byte 20; the word after each offset stays zero.
    std::memcpy(out.data() + 4 + 8 * s, &dwOffset, 4);
    std::memcpy(out.data() + dwOffset, m_Stage[s].data(), CGimmickPack::kBlockSize);
  }
  return out;
}
