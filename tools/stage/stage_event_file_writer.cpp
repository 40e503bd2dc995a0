/*
 * Collects event records in call order and writes them out as plain bytes; Add returns the writer,
 * so calls can be chained.
 */
#include "tools/stage/stage_event_file_writer.h"

namespace tools {

CStageEventFileWriter& CStageEventFileWriter::Add(uint8_t byEvent, uint8_t byCommand, uint8_t byA, uint8_t byB) {
  m_Records.push_back(S_STAGE_EVENT_RECORD{byEvent, byCommand, byA, byB});
  return *this;
}

std::vector<uint8_t> CStageEventFileWriter::Build(uint32_t nTailBytes) const {
  std::vector<uint8_t> abyFile;
  abyFile.reserve(m_Records.size() * sizeof(S_STAGE_EVENT_RECORD) + nTailBytes);
  // Writing field by field fixes the byte order whatever the struct's own. Two records and a tail
  // of 3 give 11 bytes.
  for (const S_STAGE_EVENT_RECORD& r : m_Records) abyFile.insert(abyFile.end(), {r.byEvent, r.byCommand, r.byA, r.byB});
  abyFile.insert(abyFile.end(), nTailBytes, uint8_t{0xee});
  return abyFile;
}

}  // namespace tools
