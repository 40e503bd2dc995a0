// Writer of the stage event file ("stage/action/S00-Act.bin"): the stage's event
// records, four bytes each (event number, command, element, operation), no header.
#pragma once

#include <cstdint>
#include <vector>

#include "stage/managers/stage_scenario_manager.h"

namespace tools {

class CStageEventFileWriter {
 public:
  // Appends one record; records keep the order they were added in.
  CStageEventFileWriter& Add(uint8_t byEvent, uint8_t byCommand, uint8_t byA, uint8_t byB);
  // The file's bytes, with nTailBytes further bytes of 0xee after the last record (a
  // file whose size is not a whole number of records).
  std::vector<uint8_t> Build(uint32_t nTailBytes = 0) const;

  std::vector<S_STAGE_EVENT_RECORD> m_Records;
};

// The archive file of stage s's event file.
constexpr uint32_t StageEventFileId(uint32_t dwStage) { return CStageScenarioManager::kFileIdBase + dwStage; }

}  // namespace tools
