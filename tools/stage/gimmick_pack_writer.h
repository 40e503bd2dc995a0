// Writer of the gimmick pack file ("common/gimmickpac.bin"): a word, the 23 stages'
// block offsets (each followed by a word not read), then the blocks of forty 43-byte
// switch records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "battle/events/gimmick_pack.h"

// A switch with every part unused (all bytes 0xff).
S_GIMMICK_RECORD MakeUnusedGimmickRecord();

struct CGimmickPackWriter {
  CGimmickPackWriter();

  // Stage s's forty records.
  std::array<std::array<S_GIMMICK_RECORD, CGimmickPack::kRecordsPerStage>, CGimmickPack::kStageCount> m_Stage;

  // The blocks follow the header in stage order.
  std::vector<uint8_t> Build() const;
};
