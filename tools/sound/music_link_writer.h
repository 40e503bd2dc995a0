// Writer of the loose music link file ".\bgm\BGMLink.g1l": an "_L1G" container whose
// 184-byte head holds the 24-byte container head and one entry offset per music id
// 0-39, then the "XOVS" streams, which several ids may share.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tools {

inline constexpr uint32_t kMusicLinkHeadSize = 184;
inline constexpr uint32_t kMusicLinkIds = 40;

// Music id i plays streams[idStream[i]]; an id not listed has entry 0, where no stream
// header lies, so it plays nothing.
std::vector<uint8_t> BuildMusicLinkFile(const std::vector<std::vector<uint8_t>>& streams,
                                        const std::map<uint32_t, uint32_t>& idStream);
// A stereo 22,050 Hz music stream of the given milliseconds.
std::vector<uint8_t> MakeMusicStream(uint32_t dwMilliseconds, uint32_t dwSerial);

}  // namespace tools
