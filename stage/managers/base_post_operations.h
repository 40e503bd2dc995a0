// The battle's bases read and set through their objects on the stage: a base's posts
// are the gates of its entry in the stage base manager (post n is gate slot n), and the
// AI reads their value, maximum and state and moves their level through the
// operations below. The base's set-up from the stage at the battle start builds its
// posts, points and position from the entry. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "battle/records/base_record.h"

struct S_COLL_PIECE;

// The gate behind a post when the base's entry is in use and has gates; else null.
S_COLL_PIECE* GetBasePostObject(const S_BASE& base, uint32_t dwPost);

// The post object's value (life), truncated; 0 without an object.
int32_t GetBaseObjectValue(const S_BASE& base, uint32_t dwPost);
// Value + n kept within 0 and the maximum, where a result below 1.0 becomes 0; the
// new value truncated (0 without an object, which changes nothing).
int32_t AddBaseObjectValue(const S_BASE& base, uint32_t dwPost, float fAmount);
// The post object's maximum, truncated, at least 1 (1 without an object).
int32_t GetBaseObjectMax(const S_BASE& base, uint32_t dwPost);
// The object's level (its repair counter, 0 to 100) + n, kept within 0 and 100.
void AddBaseObjectLevel(const S_BASE& base, uint32_t dwPost, int32_t nAmount);
// The object's motion state is 0 (closed); without an object, true for post 0 only.
bool IsBaseObjectIdle(const S_BASE& base, uint32_t dwPost);
// The object's motion state is 2 (open); without an object, true for post 2 only.
bool IsBaseObjectState2(const S_BASE& base, uint32_t dwPost);
// The object's damage state is above 1 (broken); without an object, true for post 1
// only.
bool IsBaseObjectBusy(const S_BASE& base, uint32_t dwPost);
// Gives the gate of every post whose state word is nonzero the base's side, then the
// base's side objects.
void SyncBasePostSides(const S_BASE& base);

// The places of a base the stage offers beside its gates: spawn points and the base's
// positions (x, y, z and the heading in w), and the stage's point generator for the
// two extra points of base kinds 0 and 2 (none: those points are not made).
struct S_BASE_STAGE_PLACES {
  static constexpr uint32_t kSpawnPointCount = 5;
  static constexpr uint32_t kPositionCount = 6;
  uint32_t dwSpawnPointCount = 0;
  float avSpawnPoint[kSpawnPointCount][4] = {};
  uint32_t dwPositionCount = 0;
  float avPosition[kPositionCount][4] = {};
  std::function<bool(const S_BASE& base, uint32_t dwWhich, float (&vPoint)[4])> generatePoint;
};

// Sets the base up from its stage entry: posts from its gates (their pose, the area
// 200 ahead, their rectangle and, unless the battle resumes an interim save, the
// gates' state), the nine points in order while room lasts, the base position, and
// the posts' sides. False when the base has no entry in use.
bool SetupBaseFromStage(S_BASE* pBase, const S_BASE_STAGE_PLACES& places);
