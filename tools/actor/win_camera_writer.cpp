/*
 * Turns camera points into the bytes of a stage's file, twelve per point, and derives the file's
 * identifier and path from the stage number.
 */
#include "tools/actor/win_camera_writer.h"

#include <cstdio>

#include "actor/resources/win_camera_points.h"
#include "tools/byte_writer.h"

namespace tools {

std::vector<uint8_t> BuildWinCameraFile(const std::vector<S_WIN_CAMERA_POINT>& points, bool bEnd) {
  std::vector<uint8_t> out;
  ByteWriter writer(&out);
  for (const S_WIN_CAMERA_POINT& p : points) {
    writer.WriteI32(p.x);
    writer.WriteI32(p.y);
    writer.WriteI32(p.z);
  }
  // Without the end record the data stops after the last point: two points give 24 bytes instead
  // of 36.
  if (bEnd) {
    writer.WriteI32(-1);
    writer.WriteI32(0);
    writer.WriteI32(0);
  }
  return out;
}

uint32_t GetWinCameraFileId(uint32_t dwStage) { return kWinCameraFirstFile + dwStage; }

std::string GetWinCameraFileName(uint32_t dwStage) {
  char szName[64];
  std::snprintf(szName, sizeof(szName), "action/location/WinCamera%02u.bin", dwStage);
  return szName;
}

}  // namespace tools
