/*
 * Turns a stage's archive file into a list of points and picks the listed point closest to a
 * position. Loading hands the file's bytes to the parser, which converts them to floats in the
 * caller's list; the search only reads that list. One shared list is kept here and starts empty,
 * so it has to be loaded before a search can find a point in it.
 */
#include "actor/resources/win_camera_points.h"

#include <cmath>
#include <cstring>

#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "engine/system/byte_reader.h"

namespace {

// Three 32-bit integers: x, y and z. A 30-byte file gives two points and its last 6 bytes are
// ignored.
constexpr size_t kWinCameraRecordSize = 12;
constexpr float kWinCameraFarthest = 1000000.0f;

S_WIN_CAMERA_POINTS g_BattleWinCameraPoints{};

}  // namespace

void ParseWinCameraPoints(S_WIN_CAMERA_POINTS* pList, const uint8_t* pbyData, size_t nSize) {
  pList->nCount = 0;
  if (pbyData == nullptr) return;
  // Only whole records are read: a trailing part of one is not a point.
  for (size_t nOffset = 0; nOffset + kWinCameraRecordSize <= nSize && pList->nCount < int32_t{kWinCameraPointMax};
       nOffset += kWinCameraRecordSize) {
    const int32_t x = zeb2::ByteReader::LoadI32(pbyData + nOffset);
    // An x of -1 ends the list, so no stored point can have that x; y and z may be -1.
    if (x == -1) break;
    float* v = pList->avPoint[pList->nCount];
    v[0] = static_cast<float>(x);
    v[1] = static_cast<float>(zeb2::ByteReader::LoadI32(pbyData + nOffset + 4));
    v[2] = static_cast<float>(zeb2::ByteReader::LoadI32(pbyData + nOffset + 8));
    v[3] = 1.0f;
    ++pList->nCount;
  }
}

void LoadWinCameraPoints(S_WIN_CAMERA_POINTS* pList, int32_t nStage) {
  pList->nCount = 0;
  // Identifiers past the stages' belong to other files.
  if (nStage < 0 || nStage >= int32_t{kWinCameraStageCount}) return;
  const uint32_t dwId = kWinCameraFirstFile + static_cast<uint32_t>(nStage);
  const uint32_t dwSize = GetLinkDataFileSize(dwId);
  if (dwSize == 0) return;
  uint8_t* pbyData = LoadLinkDataFile(dwId, nullptr, 0, 0);
  if (pbyData == nullptr) return;
  ParseWinCameraPoints(pList, pbyData, dwSize);
  // The points were copied out, so the list keeps no pointer into this buffer.
  GetGameHeap().Free(pbyData);
}

void FindNearestLocationPoint(const S_WIN_CAMERA_POINTS& list, const float (&vPosition)[4], float (&vOut)[4]) {
  vOut[0] = 0.0f;
  vOut[1] = 0.0f;
  vOut[2] = 0.0f;
  vOut[3] = 1.0f;
  float fBest = kWinCameraFarthest;
  const int32_t nCount = list.nCount < int32_t{kWinCameraPointMax} ? list.nCount : int32_t{kWinCameraPointMax};
  for (int32_t i = 0; i < nCount; ++i) {
    const float* p = list.avPoint[i];
    const float dx = p[0] - vPosition[0];
    const float dy = p[1] - vPosition[1];
    const float dz = p[2] - vPosition[2];
    const float fDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The strict comparison keeps the earlier of two equally near points. With an empty list, or
    // every point 1000000 or more away, the output stays (0, 0, 0, 1).
    if (fDistance < fBest) {
      fBest = fDistance;
      std::memcpy(vOut, p, sizeof(vOut));
    }
  }
}

S_WIN_CAMERA_POINTS& GetBattleWinCameraPoints() { return g_BattleWinCameraPoints; }
