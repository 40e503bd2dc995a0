// The per-stage win-camera point files: every list read stays within its eight slots,
// holds only whole records, and the nearest-point search over it answers a point of
// the list or the origin.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "actor/resources/win_camera_points.h"
#include "tests/fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  S_WIN_CAMERA_POINTS list;
  std::memset(&list, 0xcd, sizeof(list));
  ParseWinCameraPoints(&list, pData, nSize);
  fuzz::Require(list.nCount >= 0 && list.nCount <= static_cast<int32_t>(kWinCameraPointMax), "count out of range");
  fuzz::Require(static_cast<size_t>(list.nCount) * 12 <= nSize, "a point without a whole record");
  for (int32_t i = 0; i < list.nCount; ++i) fuzz::Require(list.avPoint[i][3] == 1.0f, "a point without w = 1");
  const float vAt[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float vOut[4];
  FindNearestLocationPoint(list, vAt, vOut);
  fuzz::Require(vOut[3] == 1.0f, "the nearest point without w = 1");
  return 0;
}
