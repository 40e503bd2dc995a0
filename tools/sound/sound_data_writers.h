// Writers of the game's sound data files: the sound-effect index and data files
// (archive files 1 and 2: 67 bank records over the wave-bank containers), the common
// sound file (file 0: the per-id distance table), the voice index and data files
// (files 3 and 1571) and the loose music link file ".\bgm\BGMLink.g1l" (the 184-byte
// "_L1G" head with one entry per music id, then the "XOVS" streams, which several ids
// may share). Tests build the files they read with them, and the sample data is made
// with them. The layouts' offsets are given so tests can damage a field.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tools {

inline constexpr uint32_t kSeIndexFileId = 1;
inline constexpr uint32_t kSeDataFileId = 2;
inline constexpr uint32_t kSoundCommonFileId = 0;
inline constexpr uint32_t kVoiceIndexFileId = 3;
inline constexpr uint32_t kVoiceDataFileId = 1571;
inline constexpr uint32_t kSeBankRecords = 67;
inline constexpr uint32_t kMusicLinkHeadSize = 184;
inline constexpr uint32_t kMusicLinkIds = 40;

struct SeDataFiles {
  std::vector<uint8_t> index;  // 8-byte head, then 16 bytes a bank at 8 + 16 n
  std::vector<uint8_t> data;   // the "_HBW" and "_DBW" containers
};
// Bank n holds one generated sound for each program listed for it (its program
// numbers; other programs empty); a bank with no programs listed gets a zero record.
SeDataFiles BuildSeDataFiles(const std::map<uint32_t, std::vector<uint32_t>>& programsPerBank);
// The programs of bank b that hold the ids listed (ids 0-315 by the fixed bank table,
// cry banks 13-66 by situation).
std::map<uint32_t, std::vector<uint32_t>> SeProgramsForIds(const std::vector<uint32_t>& ids);
inline constexpr size_t SeIndexRecordAt(uint32_t dwBank) { return 8 + 16 * size_t{dwBank}; }

// Head: u32 0, u32 table offset (16), 8 zero bytes, then one i32 per id 0-1341.
std::vector<uint8_t> BuildSoundCommonFile(const std::map<uint32_t, int32_t>& distances);
inline constexpr uint32_t kSoundCommonTableOffset = 16;

struct VoiceDataFiles {
  std::vector<uint8_t> index;  // count, a word, then (offset, size) per voice at 8 + 8 v
  std::vector<uint8_t> data;
};
// Voice v plays streams[voiceStream[v]]; a negative entry is an empty record (size 0).
VoiceDataFiles BuildVoiceDataFiles(const std::vector<std::vector<uint8_t>>& streams,
                                   const std::vector<int32_t>& voiceStream);
// A short mono voice stream (a tone of the frequency for the milliseconds).
std::vector<uint8_t> MakeVoiceStream(uint32_t dwMilliseconds, uint32_t dwSerial);

// The link file: music id i plays streams[idStream[i]]; an id not listed has entry 0,
// where no stream header lies, so it plays nothing.
std::vector<uint8_t> BuildMusicLinkFile(const std::vector<std::vector<uint8_t>>& streams,
                                        const std::map<uint32_t, uint32_t>& idStream);
// A music stream of the given seconds (stereo, 22,050 Hz), looping from its start.
std::vector<uint8_t> MakeMusicStream(uint32_t dwMilliseconds, uint32_t dwSerial);

}  // namespace tools
