// Writer of the per-stage win-camera point files ("action/location/WinCameraNN.bin"):
// records of three little-endian s32 (x, y, z), ended by a record whose x is -1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct S_WIN_CAMERA_POINT {
  int32_t x;
  int32_t y;
  int32_t z;
};

// The records of the points, then the end record (-1, 0, 0) unless bEnd is false.
std::vector<uint8_t> BuildWinCameraFile(const std::vector<S_WIN_CAMERA_POINT>& points, bool bEnd = true);
// The archive identifier (1541 + stage) and the game's path of a stage's file.
uint32_t GetWinCameraFileId(uint32_t dwStage);
std::string GetWinCameraFileName(uint32_t dwStage);

}  // namespace tools
