/*
 * Writes camera point lists as consecutive x, y, z integers, and adds the sample battle's list to
 * the sample archive entries under the file id and name derived from its stage.
 */
#include "tools/win_camera_writer.h"

#include <cstdio>

#include "actor/resources/win_camera_points.h"
#include "tools/byte_writer.h"
#include "tools/sample_battle.h"
#include "tools/sample_data.h"

namespace tools {

std::vector<uint8_t> BuildWinCameraFile(const std::vector<S_WIN_CAMERA_POINT>& points, bool bEnd) {
  std::vector<uint8_t> out;
  ByteWriter writer(&out);
  for (const S_WIN_CAMERA_POINT& p : points) {
    writer.WriteI32(p.x);
    writer.WriteI32(p.y);
    writer.WriteI32(p.z);
  }
  // The end is a whole triple led by -1, so two points with it give nine integers. Passing false
  // leaves the list without its end.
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
  // Stage numbers are padded to at least two digits: stage 5 gives WinCamera05.bin.
  std::snprintf(szName, sizeof(szName), "action/location/WinCamera%02u.bin", dwStage);
  return szName;
}

// Troop positions of the sample battle are in hundreds of units: its players start in
// the middle of node 0 (x 430, z 480).
std::vector<S_WIN_CAMERA_POINT> BuildSampleWinCameraPoints() { return {{43000, 0, 48000}, {43000, 0, 49000}}; }

void AppendSampleWinCameras(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  const auto dwStage = static_cast<uint32_t>(kSampleBattleStage);
  pEntries->push_back({GetWinCameraFileId(dwStage), GetWinCameraFileName(dwStage),
                       BuildWinCameraFile(BuildSampleWinCameraPoints())});
}

}  // namespace tools
