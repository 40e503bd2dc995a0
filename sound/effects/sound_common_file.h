// What every game sound manager shares below the common sound manager: the sound
// device they play on, and the common sound file (archive file 0), whose per-id
// distance table the sound-effect manager reads.
#pragma once

#include <cstdint>

namespace zeb2 {
class CSoundDevice;
}

// The game's sound device (index 0), or null when there is none.
zeb2::CSoundDevice* GetSoundManagersDevice();

// The common sound file's image, kept by the common sound manager (null: none).
void SetCommonSoundFile(const uint8_t* pbyImage, uint32_t dwSize);
// The id's minimum positional distance from the file's table: the u32 at offset 4 is
// the table's offset, then one i32 per id. False without the file, or when the word,
// the table's offset or the id's slot lies outside it.
bool GetCommonSoundDistance(uint32_t dwId, int32_t* pnDistance);
