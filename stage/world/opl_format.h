// The records of the stage placement file ("stage/obj/S00-Opl2.bin") and of the water
// placement file ("stage/obj/S00-Opl2w.bin"), as they lie in the files (little-endian).
// Shared by the readers and by the writer in tools/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

// A count word followed by three words no reader reads: the head of the lead table,
// the instances and the parts.
struct S_OPL_COUNT_HEADER {
  uint32_t dwCount;
  uint8_t abyUnused[12];
};
static_assert(sizeof(S_OPL_COUNT_HEADER) == 16);

// The head of the group section: group count, sizes in bytes of the offset table and
// of the group data.
struct S_OPL_GROUP_SECTION_HEADER {
  uint32_t dwGroupCount;
  uint32_t dwOffsetTableSize;
  uint32_t dwGroupDataSize;
  uint8_t abyUnused[4];
};
static_assert(sizeof(S_OPL_GROUP_SECTION_HEADER) == 16);

// The head of the debris list: entry count and the list's length in words.
struct S_OPL_DEBRIS_HEADER {
  uint32_t dwEntryCount;
  uint32_t dwWordCount;
};
static_assert(sizeof(S_OPL_DEBRIS_HEADER) == 8);

inline constexpr uint32_t kOplFileHeadSize = 16;  // bytes before the lead count
inline constexpr uint32_t kOplLeadRecordSize = 48;

// One placed group.
struct S_OPL_INSTANCE {
  S_VECTOR4 vPosition;
  S_VECTOR4 vRotation;  // x, y, z angles; w not read
  int32_t nTag;         // -1 none; else gimmick group * 100 + index
  uint32_t dwGroup;
  uint8_t abyUnused[8];
};
static_assert(sizeof(S_OPL_INSTANCE) == 48);
static_assert(offsetof(S_OPL_INSTANCE, nTag) == 32);
static_assert(offsetof(S_OPL_INSTANCE, dwGroup) == 36);

// A group's head; its members follow it.
struct S_OPL_GROUP {
  S_VECTOR4 vPosition;
  S_VECTOR4 vRotation;
  uint8_t abyUnused0[4];
  uint32_t dwMemberCount;
  uint8_t abyUnused1[8];
};
static_assert(sizeof(S_OPL_GROUP) == 48);
static_assert(offsetof(S_OPL_GROUP, dwMemberCount) == 36);

struct S_OPL_MEMBER {
  uint32_t dwPart;
  uint8_t abyUnused[12];
  S_VECTOR4 vScale;     // w not read
  S_VECTOR4 vRotation;  // w not read
  S_VECTOR4 vPosition;  // within the group
};
static_assert(sizeof(S_OPL_MEMBER) == 64);
static_assert(offsetof(S_OPL_MEMBER, vScale) == 16);
static_assert(offsetof(S_OPL_MEMBER, vRotation) == 32);
static_assert(offsetof(S_OPL_MEMBER, vPosition) == 48);

struct S_OPL_PART {
  static constexpr uint32_t kPointCount = 54;
  static constexpr uint32_t kActionPointCount = 8;
  // Point slots the readers know.
  static constexpr uint32_t kFirstActionPoint = 30;
  static constexpr uint32_t kFirstActionAngles = 38;
  static constexpr uint32_t kFirstActionDirection = 46;

  int32_t anModel[3];  // -1 none
  int32_t nCollision;  // -1 none
  uint32_t dwType;
  int16_t nMountCount;
  uint8_t abyUnused0[4];
  int16_t nActionCount;
  int16_t nActionNumber;
  uint8_t abyUnused1[2];
  S_VECTOR4 avPoint[kPointCount];  // in the part's own space
  uint32_t adwPointWord[kActionPointCount];
  S_VECTOR4 vSecondSpotPosition;
  S_VECTOR4 vSecondSpotRotation;
};
static_assert(sizeof(S_OPL_PART) == 960);
static_assert(offsetof(S_OPL_PART, dwType) == 16);
static_assert(offsetof(S_OPL_PART, nMountCount) == 20);
static_assert(offsetof(S_OPL_PART, nActionCount) == 26);
static_assert(offsetof(S_OPL_PART, nActionNumber) == 28);
static_assert(offsetof(S_OPL_PART, avPoint) == 32);
static_assert(offsetof(S_OPL_PART, adwPointWord) == 896);
static_assert(offsetof(S_OPL_PART, vSecondSpotPosition) == 928);
static_assert(offsetof(S_OPL_PART, vSecondSpotRotation) == 944);

// How an object of a type collides, is hit, moves and is drawn: 25 signed words.
struct S_OPL_TYPE {
  static constexpr uint32_t kFieldCount = 25;

  int32_t detailClass;
  int32_t viewVariant;
  int32_t meshBodyOff;
  int32_t cameraMode;
  int32_t lineCollision;
  int32_t bodyCollision;
  int32_t anUnused6[3];
  int32_t cullClass;
  int32_t actionList1;
  int32_t hitResponse;
  int32_t groundKind;
  int32_t kind;
  int32_t surfaceBits;
  int32_t startState;
  int32_t siegeRole;
  int32_t actionList4;
  int32_t anUnused18[2];
  int32_t lowDetailDrop;
  int32_t nUnused21;
  int32_t role;
  int32_t floorContact;
  int32_t variantNumber;
};
static_assert(sizeof(S_OPL_TYPE) == 100);
static_assert(offsetof(S_OPL_TYPE, cullClass) == 36);
static_assert(offsetof(S_OPL_TYPE, hitResponse) == 44);
static_assert(offsetof(S_OPL_TYPE, kind) == 52);
static_assert(offsetof(S_OPL_TYPE, startState) == 60);
static_assert(offsetof(S_OPL_TYPE, siegeRole) == 64);
static_assert(offsetof(S_OPL_TYPE, actionList4) == 68);
static_assert(offsetof(S_OPL_TYPE, lowDetailDrop) == 80);
static_assert(offsetof(S_OPL_TYPE, role) == 88);
static_assert(offsetof(S_OPL_TYPE, variantNumber) == 96);

// The water placement file's head: the tail-section offset (its two low bits are not
// part of it) and the water count.
struct S_OPLW_HEADER {
  uint32_t dwTailOffset;
  uint8_t abyUnused0[12];
  uint32_t dwWaterCount;
  uint8_t abyUnused1[12];
};
static_assert(sizeof(S_OPLW_HEADER) == 32);
static_assert(offsetof(S_OPLW_HEADER, dwWaterCount) == 16);

struct S_OPL_WATER {
  S_VECTOR4 vPosition;
  S_VECTOR4 vRotation;  // w not read
  S_VECTOR4 vBoxMin;
  S_VECTOR4 vBoxMax;
  uint32_t dwModel;     // in the stage scene's water-model list
  uint8_t abyUnused[12];
};
static_assert(sizeof(S_OPL_WATER) == 80);
static_assert(offsetof(S_OPL_WATER, dwModel) == 64);
