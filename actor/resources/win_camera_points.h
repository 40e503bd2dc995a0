// The points where the players stand for the end-of-battle camera, one list per stage
// from "action/location/WinCameraNN.bin": records of three little-endian s32 (x, y, z),
// at most eight, ended early by a record whose x is -1.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kWinCameraPointMax = 8;
inline constexpr uint32_t kWinCameraFirstFile = 1541;
inline constexpr uint32_t kWinCameraStageCount = 23;

struct S_WIN_CAMERA_POINTS {
  float avPoint[kWinCameraPointMax][4];  // x, y, z, 1
  int32_t nCount;                        // 0-8
};

// Reads the records of a file image into the list; only whole records count.
void ParseWinCameraPoints(S_WIN_CAMERA_POINTS* pList, const uint8_t* pbyData, size_t nSize);
// The stage's file from the archive into the list; a stage outside 0-22, a missing or
// unreadable file gives an empty list.
void LoadWinCameraPoints(S_WIN_CAMERA_POINTS* pList, int32_t nStage);
// The list point nearest to the position; (0, 0, 0, 1) for an empty list or a position
// a million units or more from every point.
void FindNearestLocationPoint(const S_WIN_CAMERA_POINTS& list, const float (&vPosition)[4], float (&vOut)[4]);
// The battle's list, loaded at battle start and read by the end-of-battle reset.
S_WIN_CAMERA_POINTS& GetBattleWinCameraPoints();
