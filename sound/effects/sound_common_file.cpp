/*
 * Keeps a pointer to the common sound file, without copying or freeing it, for per-id distance
 * lookups, and finds sound device 0.
 */
#include "sound/effects/sound_common_file.h"

#include <cstring>

#include "engine/sound/objects/sound_device.h"

namespace {
const uint8_t* g_pbyCommon = nullptr;
uint32_t g_dwCommonSize = 0;
}  // namespace

zeb2::CSoundDevice* GetSoundManagersDevice() { return zeb2::CSoundDevice::Find(0); }

void SetCommonSoundFile(const uint8_t* pbyImage, uint32_t dwSize) {
  g_pbyCommon = pbyImage;
  g_dwCommonSize = pbyImage ? dwSize : 0;
}

bool GetCommonSoundDistance(uint32_t dwId, int32_t* pnDistance) {
  if (!g_pbyCommon || g_dwCommonSize < 8) return false;
  uint32_t dwTable = 0;
  std::memcpy(&dwTable, g_pbyCommon + 4, 4);
  // Summed in 64 bits so a large id cannot wrap: table 16 with id 3 reads bytes 28 to 31.
  const uint64_t qwAt = uint64_t{dwTable} + uint64_t{dwId} * 4;
  if (qwAt + 4 > g_dwCommonSize) return false;
  std::memcpy(pnDistance, g_pbyCommon + qwAt, 4);
  return true;
}
