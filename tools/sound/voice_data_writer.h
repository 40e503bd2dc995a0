// Writer of the voice index and data files (archive files 3 "sound/voice/voiceidx.bin"
// and 1571 "sound/voice/voice.bin"): the index holds the count, a word, then (offset,
// size) per voice at 8 + 8 v; the data file the "XOVS" streams, which several voices
// may share.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

inline constexpr uint32_t kVoiceIndexFileId = 3;
inline constexpr uint32_t kVoiceDataFileId = 1571;

struct VoiceDataFiles {
  std::vector<uint8_t> index;
  std::vector<uint8_t> data;
};
// Voice v plays streams[voiceStream[v]]; a negative entry is an empty record (size 0).
VoiceDataFiles BuildVoiceDataFiles(const std::vector<std::vector<uint8_t>>& streams,
                                   const std::vector<int32_t>& voiceStream);
// A short mono voice stream (a generated tone of the given milliseconds).
std::vector<uint8_t> MakeVoiceStream(uint32_t dwMilliseconds, uint32_t dwSerial);

}  // namespace tools
