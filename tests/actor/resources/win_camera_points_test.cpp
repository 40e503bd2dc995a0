// The win-camera point files read from the archive, their damaged forms, and the
// nearest-point search the end-of-battle reset uses.
#include "actor/resources/win_camera_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/actor/win_camera_writer.h"

namespace {

using tools::BuildWinCameraFile;
using tools::GetWinCameraFileId;

class WinCameraPointsTest : public archive_test::ArchiveTestBase {
 protected:
  void Open(const CLinkDataWriter& writer) {
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    m_dwHeapBaseline = HeapFreeBytes();
  }
  // A list whose every slot holds garbage, to show what the load writes.
  static S_WIN_CAMERA_POINTS Dirty() {
    S_WIN_CAMERA_POINTS list;
    for (auto& v : list.avPoint) v[0] = v[1] = v[2] = v[3] = -7.0f;
    list.nCount = 5;
    return list;
  }
  uint32_t m_dwHeapBaseline = 0;
};

TEST_F(WinCameraPointsTest, AStagesFileGivesItsPointsUpToTheEndRecord) {
  CLinkDataWriter writer;
  writer.SetPlain(GetWinCameraFileId(5), BuildWinCameraFile({{100, 0, -200}}));
  writer.SetPlain(GetWinCameraFileId(6), BuildWinCameraFile({}));
  std::vector<tools::S_WIN_CAMERA_POINT> nine;
  for (int32_t i = 0; i < 9; ++i) nine.push_back({i, 2 * i, -i});
  writer.SetPlain(GetWinCameraFileId(7), BuildWinCameraFile(nine));
  writer.SetPlain(GetWinCameraFileId(22), BuildWinCameraFile({{1, 2, 3}, {4, 5, 6}}));
  Open(writer);
  EXPECT_EQ(tools::GetWinCameraFileName(5), "action/location/WinCamera05.bin");

  S_WIN_CAMERA_POINTS list = Dirty();
  LoadWinCameraPoints(&list, 5);
  ASSERT_EQ(list.nCount, 1);
  EXPECT_EQ(list.avPoint[0][0], 100.0f);
  EXPECT_EQ(list.avPoint[0][1], 0.0f);
  EXPECT_EQ(list.avPoint[0][2], -200.0f);
  EXPECT_EQ(list.avPoint[0][3], 1.0f);

  list = Dirty();
  LoadWinCameraPoints(&list, 6);  // -1 first
  EXPECT_EQ(list.nCount, 0);

  LoadWinCameraPoints(&list, 7);  // nine records: eight read
  ASSERT_EQ(list.nCount, 8);
  EXPECT_EQ(list.avPoint[7][0], 7.0f);
  EXPECT_EQ(list.avPoint[7][1], 14.0f);

  LoadWinCameraPoints(&list, 22);  // the last stage
  EXPECT_EQ(list.nCount, 2);
  EXPECT_EQ(HeapFreeBytes(), m_dwHeapBaseline) << "the file's block went back";
}

TEST_F(WinCameraPointsTest, MissingFilesAndStagesOutsideTheTableGiveAnEmptyList) {
  CLinkDataWriter writer;
  writer.SetPlain(GetWinCameraFileId(0), BuildWinCameraFile({{1, 1, 1}}));
  // The entry right after the stages' (stage 23 would read it) holds point-like bytes.
  writer.SetPlain(GetWinCameraFileId(23), BuildWinCameraFile({{9, 9, 9}}));
  Open(writer);
  for (int32_t nStage : {-1, 23, 30, 1000, 3}) {
    S_WIN_CAMERA_POINTS list = Dirty();
    LoadWinCameraPoints(&list, nStage);
    EXPECT_EQ(list.nCount, 0) << "stage " << nStage;
  }
  EXPECT_EQ(HeapFreeBytes(), m_dwHeapBaseline);
}

TEST(WinCameraRecords, OnlyWholeRecordsAreRead) {
  // 13 bytes: one record and one byte of the next.
  std::vector<uint8_t> bytes = BuildWinCameraFile({{100, 0, -200}, {1, 2, 3}}, false);
  bytes.resize(13);
  S_WIN_CAMERA_POINTS list{};
  ParseWinCameraPoints(&list, bytes.data(), bytes.size());
  ASSERT_EQ(list.nCount, 1);
  EXPECT_EQ(list.avPoint[0][2], -200.0f);

  // 11 bytes: not even one record.
  ParseWinCameraPoints(&list, bytes.data(), 11);
  EXPECT_EQ(list.nCount, 0);
  ParseWinCameraPoints(&list, nullptr, 40);
  EXPECT_EQ(list.nCount, 0);
}

TEST(WinCameraRecords, TheNearestPointWinsAndTheFirstOfEqualOnes) {
  S_WIN_CAMERA_POINTS list{};
  const std::vector<uint8_t> bytes = BuildWinCameraFile({{0, 0, 100}, {0, 0, -100}, {500, 0, 0}});
  ParseWinCameraPoints(&list, bytes.data(), bytes.size());
  ASSERT_EQ(list.nCount, 3);
  struct S_CASE {
    float x, z;
    float fExpectX, fExpectZ;
  };
  const S_CASE aCases[] = {
      {0.0f, 0.0f, 0.0f, 100.0f},     // equal distances: the first
      {0.0f, -80.0f, 0.0f, -100.0f},  // nearer the second
      {450.0f, 0.0f, 500.0f, 0.0f},
      // A million units from every point: nothing is near enough.
      {2000000.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const S_CASE& c : aCases) {
    const float vAt[4] = {c.x, 0.0f, c.z, 1.0f};
    float vOut[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    FindNearestLocationPoint(list, vAt, vOut);
    EXPECT_EQ(vOut[0], c.fExpectX) << c.x << "," << c.z;
    EXPECT_EQ(vOut[2], c.fExpectZ) << c.x << "," << c.z;
    EXPECT_EQ(vOut[3], 1.0f);
  }
  S_WIN_CAMERA_POINTS empty{};
  const float vAt[4] = {5.0f, 5.0f, 5.0f, 1.0f};
  float vOut[4];
  FindNearestLocationPoint(empty, vAt, vOut);
  EXPECT_EQ(vOut[0], 0.0f);
  EXPECT_EQ(vOut[1], 0.0f);
  EXPECT_EQ(vOut[2], 0.0f);
  EXPECT_EQ(vOut[3], 1.0f);
}

}  // namespace
