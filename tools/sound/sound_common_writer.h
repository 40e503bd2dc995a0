// Writer of the common sound file (archive file 0, "sound/sndcmn/sndcmn.bin"): u32 0,
// u32 the table's offset (16), 8 zero bytes, then one i32 per sound-effect id 0-1341,
// the id's minimum positional distance (0: the default).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tools {

inline constexpr uint32_t kSoundCommonFileId = 0;
inline constexpr uint32_t kSoundCommonTableOffset = 16;

std::vector<uint8_t> BuildSoundCommonFile(const std::map<uint32_t, int32_t>& distances);

}  // namespace tools
