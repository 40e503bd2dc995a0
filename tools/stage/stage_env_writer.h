// Writer of the stage environment file ("stage/env/stg_env.bin"): the record count,
// then the 256-byte records.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "stage/world/stage_env_format.h"

// A record whose every float is distinct (base + its float index), post flags and
// words taken from the arguments: tests tell records and fields apart by value.
S_STAGE_ENV_RECORD MakeStageEnvRecord(float fBase, uint32_t dwMoonMode, uint32_t dwCloudBackdrop);

struct CStageEnvWriter {
  std::vector<S_STAGE_ENV_RECORD> m_Records;
  // The count word written in place of the number of records, for files that claim
  // more or fewer records than they hold.
  std::optional<uint32_t> m_dwCountOverride;

  std::vector<uint8_t> Build() const;
};
