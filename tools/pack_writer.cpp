/*
 * Lays out a pack front to back, sizes before data, with both functions taking the start of the
 * data from PackDataStart so that computed offsets match the written bytes.
 */
#include "tools/pack_writer.h"

#include "tools/byte_writer.h"

namespace tools {

std::vector<uint8_t> BuildPack(const std::vector<std::vector<uint8_t>>& aEntries) {
  std::vector<uint8_t> abyOut;
  ByteWriter w(&abyOut);
  w.WriteU32(static_cast<uint32_t>(aEntries.size()));
  for (const std::vector<uint8_t>& entry : aEntries) w.WriteU32(static_cast<uint32_t>(entry.size()));
  // Four entries use 20 header bytes and the data starts at 32, so 12 zeros follow; three fill
  // their 16 exactly.
  w.WriteZeros(static_cast<size_t>(PackDataStart(aEntries.size())) - abyOut.size());
  for (const std::vector<uint8_t>& entry : aEntries) w.WriteBytes(entry);
  return abyOut;
}

uint64_t PackEntryOffset(const std::vector<std::vector<uint8_t>>& aEntries, uint64_t nIndex) {
  uint64_t nOffset = PackDataStart(aEntries.size());
  // An index past the last entry gives the pack's end.
  for (uint64_t i = 0; i < nIndex && i < aEntries.size(); ++i) nOffset += aEntries[i].size();
  return nOffset;
}

}  // namespace tools
