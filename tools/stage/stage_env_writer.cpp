/*
 * Makes stage environment records with recognisable values and writes a list of them behind a
 * header that starts with the count.
 */
#include "tools/stage/stage_env_writer.h"

#include <cstring>
#include <iterator>

S_STAGE_ENV_RECORD MakeStageEnvRecord(float fBase, uint32_t dwMoonMode, uint32_t dwCloudBackdrop) {
  S_STAGE_ENV_RECORD record{};
  // Every float slot of the record (the words and bytes are set below).
  float afSlots[sizeof(record) / sizeof(float)];
  // With a base of 100, slot 3 holds 103, so a value read back tells which slot it came from.
  for (uint32_t i = 0; i < std::size(afSlots); ++i) afSlots[i] = fBase + static_cast<float>(i);
  // The copy stops at abyPostFlag; the fields from there on are set one by one or keep the zero of
  // the initialiser.
  std::memcpy(&record, afSlots, offsetof(S_STAGE_ENV_RECORD, abyPostFlag));
  std::memset(record.abyUnread0, 0, sizeof record.abyUnread0);
  record.abyPostFlag[0] = 0;
  record.abyPostFlag[1] = 0;
  record.dwMoonMode = dwMoonMode;
  record.dwCloudBackdrop = dwCloudBackdrop;
  record.dwSwitchedWord = 0;
  return record;
}

std::vector<uint8_t> CStageEnvWriter::Build() const {
  // The override changes the count word alone; the file size still follows the records held.
  const uint32_t dwCount = m_dwCountOverride.value_or(static_cast<uint32_t>(m_Records.size()));
  std::vector<uint8_t> file(StageEnv::kFileHeaderSize + m_Records.size() * sizeof(S_STAGE_ENV_RECORD));
  std::memcpy(file.data(), &dwCount, sizeof dwCount);
  // An empty vector's data() may be null, which memcpy does not accept even for a size of 0.
  if (!m_Records.empty())
    std::memcpy(file.data() + StageEnv::kFileHeaderSize, m_Records.data(),
                m_Records.size() * sizeof(S_STAGE_ENV_RECORD));
  return file;
}
