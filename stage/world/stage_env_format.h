// The stage environment file ("stage/env/stg_env.bin", little-endian): a record count,
// then that many 256-byte environment records. Shared by the reader and by the writer
// in tools/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

// One environment: the lights, light directions and colours of both views, the near
// ground's colour, the post-effect tint and the choice of sky objects. Fields marked
// "blended" are mixed linearly between two environments, the others switch at 0.5.
struct S_STAGE_ENV_RECORD {
  S_VECTOR4 vLightA;                 // blended
  S_VECTOR4 vLightB;                 // blended
  float fLightC;                     // not blended: taken from the first environment
  uint8_t abyUnread0[12];
  S_VECTOR4 avViewLight[2];          // blended; x, y, z per view, w not read
  S_VECTOR4 avDirection[2][2];       // blended; [view][light], normalised when applied
  S_VECTOR4 avColour[2][2];          // blended; [view][light]
  S_VECTOR4 vNearGroundColour;       // blended
  S_VECTOR4 vPostTint;               // blended
  uint8_t abyPostFlag[2];            // switched
  uint8_t abyUnread1[2];
  uint32_t dwMoonMode;               // switched; 3 shows a moon instead of the sun
  uint32_t dwCloudBackdrop;          // switched; 0 to 9
  uint32_t dwSwitchedWord;           // switched; not read further
};
static_assert(sizeof(S_STAGE_ENV_RECORD) == 256);
static_assert(offsetof(S_STAGE_ENV_RECORD, vLightB) == 0x10);
static_assert(offsetof(S_STAGE_ENV_RECORD, fLightC) == 0x20);
static_assert(offsetof(S_STAGE_ENV_RECORD, avViewLight) == 0x30);
static_assert(offsetof(S_STAGE_ENV_RECORD, avDirection) == 0x50);
static_assert(offsetof(S_STAGE_ENV_RECORD, avColour) == 0x90);
static_assert(offsetof(S_STAGE_ENV_RECORD, vNearGroundColour) == 0xd0);
static_assert(offsetof(S_STAGE_ENV_RECORD, vPostTint) == 0xe0);
static_assert(offsetof(S_STAGE_ENV_RECORD, abyPostFlag) == 0xf0);
static_assert(offsetof(S_STAGE_ENV_RECORD, dwMoonMode) == 0xf4);
static_assert(offsetof(S_STAGE_ENV_RECORD, dwCloudBackdrop) == 0xf8);
static_assert(offsetof(S_STAGE_ENV_RECORD, dwSwitchedWord) == 0xfc);

namespace StageEnv {
// Archive identifier of "stage/env/stg_env.bin".
constexpr uint32_t kEnvFileId = 275;
// Records the table holds; a file's count is accepted only from 1 to this.
constexpr uint32_t kRecordCount = 10;
// The count word in front of the records.
constexpr uint32_t kFileHeaderSize = 4;
// The moon mode that shows a moon.
constexpr uint32_t kMoonModeMoon = 3;
}  // namespace StageEnv
