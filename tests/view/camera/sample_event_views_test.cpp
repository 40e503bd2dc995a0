// The sample data's event views over the sample ground: every fly-through path flies
// above the battlefield's ground and looks down at the field, and the win-camera
// points, from which the battle-end views are placed, stand on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/actor/win_camera_writer.h"
#include "tools/engine/sdf_builder.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/stage/sample_ground.h"
#include "tools/stage/view_data_writer.h"
#include "view/camera/fly_through_view_control.h"
#include "view/camera/view_data_format.h"

namespace {

// The sample near ground as its writer builds it (vertex heights), and the field the
// battles are fought on.
class SampleGround {
 public:
  SampleGround() : m_Ground(tools::MakeSampleNearGround()) {}

  // The lowest and highest corner of the cell under (x, z): the drawn ground lies
  // between them. False outside the ground.
  bool CellHeights(float x, float z, float* pfLow, float* pfHigh) const {
    const float fCell = m_Ground.fCellSize;
    if (!(x >= 0.0f && z >= 0.0f && x < fCell * m_Ground.nCellsX && z < fCell * m_Ground.nCellsZ)) return false;
    const auto nX = static_cast<int32_t>(x / fCell);
    const auto nZ = static_cast<int32_t>(z / fCell);
    *pfLow = 1e9f;
    *pfHigh = -1e9f;
    for (int32_t dz = 0; dz < 2; ++dz) {
      for (int32_t dx = 0; dx < 2; ++dx) {
        const float h = Vertex(nX + dx, nZ + dz);
        *pfLow = std::min(*pfLow, h);
        *pfHigh = std::max(*pfHigh, h);
      }
    }
    return true;
  }
  float Vertex(int32_t nX, int32_t nZ) const {
    return m_Ground.awHeights[static_cast<size_t>(nZ * m_Ground.VertsX() + nX)] * m_Ground.fHeightScale;
  }
  float CellSize() const { return m_Ground.fCellSize; }

  static bool InField(float x, float z) {
    constexpr float kCell = 1000.0f;
    return x >= tools::kSampleFieldCellX0 * kCell && x <= (tools::kSampleFieldCellX0 + tools::kSampleFieldCellsX) * kCell &&
           z >= tools::kSampleFieldCellZ0 * kCell && z <= (tools::kSampleFieldCellZ0 + tools::kSampleFieldCellsZ) * kCell;
  }

 private:
  tools::SdfGround m_Ground;
};

// How high above the ground the eye stays at least, and how far the point looked at
// may lie above the ground under it.
constexpr float kEyeClearance = 200.0f;
constexpr float kTargetLift = 300.0f;

S_FLY_THROUGH_ENTRY Entry(const std::vector<uint8_t>& abyFile, uint32_t e) {
  S_FLY_THROUGH_ENTRY entry{};
  EXPECT_TRUE(ReadFlyThroughEntry(abyFile, e, &entry)) << e;
  return entry;
}

float Lerp(int32_t nFrom, int32_t nTo, float t) {
  return (1.0f - t) * static_cast<float>(nFrom) + t * static_cast<float>(nTo);
}

TEST(SampleEventViews, EveryFlyThroughFliesAboveTheGroundAndLooksDownAtTheField) {
  const SampleGround ground;
  const std::vector<uint8_t> abyFile = tools::BuildSampleViewData();
  for (uint32_t e = 0; e < kFlyThroughEntryCount; ++e) {
    const S_FLY_THROUGH_ENTRY entry = Entry(abyFile, e);
    for (uint32_t s = 0; s < kFlyThroughSegmentCount; ++s) {
      const S_FLY_THROUGH_SEGMENT& segment = entry.aSegment[s];
      for (const float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "entry " << e << ", segment " << s << ", t " << t);
        const float afEye[3] = {Lerp(segment.anEyeStart[0], segment.anEyeEnd[0], t),
                                Lerp(segment.anEyeStart[1], segment.anEyeEnd[1], t),
                                Lerp(segment.anEyeStart[2], segment.anEyeEnd[2], t)};
        const float afTarget[3] = {Lerp(segment.anTargetStart[0], segment.anTargetEnd[0], t),
                                   Lerp(segment.anTargetStart[1], segment.anTargetEnd[1], t),
                                   Lerp(segment.anTargetStart[2], segment.anTargetEnd[2], t)};
        float fLow = 0.0f, fHigh = 0.0f;
        ASSERT_TRUE(ground.CellHeights(afEye[0], afEye[2], &fLow, &fHigh))
            << "eye (" << afEye[0] << ", " << afEye[2] << ") outside the ground";
        EXPECT_GE(afEye[1], fHigh + kEyeClearance) << "eye above the ground";
        EXPECT_TRUE(SampleGround::InField(afTarget[0], afTarget[2]))
            << "target (" << afTarget[0] << ", " << afTarget[2] << ") on the field";
        ASSERT_TRUE(ground.CellHeights(afTarget[0], afTarget[2], &fLow, &fHigh));
        EXPECT_GE(afTarget[1], fLow) << "target not under the ground";
        EXPECT_LE(afTarget[1], fHigh + kTargetLift) << "target near the ground";
        EXPECT_GT(afEye[1], afTarget[1]) << "looking down";
      }
    }
  }
}

TEST(SampleEventViews, WinCameraPointsStandOnTheFieldsGround) {
  const SampleGround ground;
  const std::vector<tools::S_WIN_CAMERA_POINT> points = tools::BuildSampleWinCameraPoints();
  ASSERT_FALSE(points.empty());
  const auto nCell = static_cast<int32_t>(ground.CellSize());
  for (const tools::S_WIN_CAMERA_POINT& point : points) {
    SCOPED_TRACE(testing::Message() << "point (" << point.x << ", " << point.z << ")");
    EXPECT_TRUE(SampleGround::InField(static_cast<float>(point.x), static_cast<float>(point.z)));
    // On a vertex, where the ground's height is the vertex's own.
    ASSERT_EQ(point.x % nCell, 0);
    ASSERT_EQ(point.z % nCell, 0);
    EXPECT_EQ(static_cast<float>(point.y), ground.Vertex(point.x / nCell, point.z / nCell));
  }
}

}  // namespace
