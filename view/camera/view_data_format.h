// The two camera files the event-view manager loads at start-up and keeps for the
// whole run (little-endian):
//
// "common/viewdata.bin" (archive file 20): a word not read, at 4 the byte offset of the
// fly-through table, whose entries are three segments of thirteen signed words (frame
// count, eye start, eye end, target start, target end, world units).
//
// "camera/wlview.bin" (archive file 21): a word not read, then for each of the 56
// battle-end camera motions (two per camera set) its byte offset and size in the file;
// each motion is a motion file of the scene's motion loader.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kViewDataFileId = 20;
constexpr uint32_t kWinLoseViewFileId = 21;

constexpr uint32_t kViewDataTableOffsetField = 4;
// Entries a scenario can name; larger entry numbers mean no fly-through.
constexpr uint32_t kFlyThroughEntryCount = 19;
constexpr uint32_t kFlyThroughSegmentCount = 3;

struct S_FLY_THROUGH_SEGMENT {
  int32_t nFrames;
  int32_t anEyeStart[3];
  int32_t anEyeEnd[3];
  int32_t anTargetStart[3];
  int32_t anTargetEnd[3];
};
static_assert(sizeof(S_FLY_THROUGH_SEGMENT) == 52);
static_assert(offsetof(S_FLY_THROUGH_SEGMENT, anEyeEnd) == 16);
static_assert(offsetof(S_FLY_THROUGH_SEGMENT, anTargetStart) == 28);
static_assert(offsetof(S_FLY_THROUGH_SEGMENT, anTargetEnd) == 40);

struct S_FLY_THROUGH_ENTRY {
  S_FLY_THROUGH_SEGMENT aSegment[kFlyThroughSegmentCount];
};
static_assert(sizeof(S_FLY_THROUGH_ENTRY) == 156);

// Camera sets 0 to 27, parts 0 and 1: motion k = 2 × set + part.
constexpr uint32_t kWinLoseCameraSetCount = 28;
constexpr uint32_t kWinLoseMotionCount = 2 * kWinLoseCameraSetCount;

struct S_WIN_LOSE_VIEW_SLOT {
  uint32_t dwOffset;
  uint32_t dwSize;
};
static_assert(sizeof(S_WIN_LOSE_VIEW_SLOT) == 8);

struct S_WIN_LOSE_VIEW_HEADER {
  uint32_t dwUnused;
  S_WIN_LOSE_VIEW_SLOT aSlot[kWinLoseMotionCount];
};
static_assert(sizeof(S_WIN_LOSE_VIEW_HEADER) == 452);
static_assert(offsetof(S_WIN_LOSE_VIEW_HEADER, aSlot) == 4);
