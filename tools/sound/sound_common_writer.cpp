/*
 * Writes a four-word head and a table of 1342 distances, zeroed first so that unlisted ids read 0;
 * the file is 5,384 bytes however many are listed.
 */
#include "tools/sound/sound_common_writer.h"

#include <stdexcept>

#include "tools/engine/sound_container_writer.h"

namespace tools {

namespace {

void CommonAppendWord(std::vector<uint8_t>& out, uint32_t dw) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(dw >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> BuildSoundCommonFile(const std::map<uint32_t, int32_t>& distances) {
  std::vector<uint8_t> out;
  CommonAppendWord(out, 0);
  CommonAppendWord(out, kSoundCommonTableOffset);
  CommonAppendWord(out, 0);
  CommonAppendWord(out, 0);
  out.resize(kSoundCommonTableOffset + 4 * 1342, 0);
  for (const auto& [dwId, nDistance] : distances) {
    if (dwId >= 1342) throw std::out_of_range("sound-effect id past 1341");
    // Id 5 goes to byte 36; a negative distance keeps its two's complement bits.
    PutContainerWord(out, kSoundCommonTableOffset + 4 * size_t{dwId}, static_cast<uint32_t>(nDistance));
  }
  return out;
}

}  // namespace tools
