#include "view/camera/camera_obstacle_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "view/stage_draw/stage_piece.h"

namespace {

class CameraObstacleListTest : public ::testing::Test {
 protected:
  static constexpr size_t kHeapSize = 1u << 20;

  void SetUp() override {
    m_pRegion = static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pRegion, kHeapSize));
    m_dwFreeAtStart = GetGameHeap().GetFreeBytes();
    for (S_STAGE_PIECE& piece : m_aPiece) piece = S_STAGE_PIECE::Make();
    ASSERT_NE(CreateCameraObstacleList(), nullptr);
  }

  void TearDown() override {
    DestroyCameraObstacleList();
    EXPECT_EQ(GetCameraObstacleList(), nullptr);
    EXPECT_EQ(GetGameHeap().GetFreeBytes(), m_dwFreeAtStart) << "game-heap blocks left behind";
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
    std::free(m_pRegion);
  }

  // One frame as the battle runs it: the obstacle pass notes, the list fades, the
  // drawing shows the piece's alpha and puts it back to opaque.
  float Frame(S_STAGE_PIECE* pNoted, uint32_t dwView, S_STAGE_PIECE& shown) {
    if (pNoted != nullptr) AddCameraObstacle(pNoted, dwView);
    UpdateCameraObstacleList();
    const float fDrawn = shown.afAlpha[dwView];
    shown.afAlpha[dwView] = 1.0f;
    return fDrawn;
  }

  static const S_CAMERA_OBSTACLE& Entry(uint32_t i) { return GetCameraObstacleList()->aEntry[i]; }

  uint8_t* m_pRegion = nullptr;
  uint32_t m_dwFreeAtStart = 0;
  S_STAGE_PIECE m_aPiece[5];
};

TEST_F(CameraObstacleListTest, PieceNotedEveryFrameFadesToItsFloorAndComesBack) {
  S_STAGE_PIECE& piece = m_aPiece[0];
  // Down 0.08 and back 0.02 in the same frame: 0.06 a frame.
  EXPECT_FLOAT_EQ(Frame(&piece, 0, piece), 0.94f);
  EXPECT_FLOAT_EQ(Frame(&piece, 0, piece), 0.88f);
  float fDrawn = 0.0f;
  for (int i = 0; i < 30; ++i) fDrawn = Frame(&piece, 0, piece);
  EXPECT_NEAR(fDrawn, 0.32f, 1e-5f);
  EXPECT_NEAR(Entry(0).afAlpha[0], 0.32f, 1e-5f);
  EXPECT_EQ(Entry(0).afAlpha[1], 1.0f);  // view 1 never saw it
  EXPECT_EQ(Entry(0).dwFlags, 0u);       // the bit is used up each frame

  // Left alone, it comes back 0.02 a frame and frees its entry once opaque.
  int nFrames = 0;
  while (Entry(0).pPiece != nullptr && nFrames < 100) {
    const float fBefore = Entry(0).afAlpha[0];
    fDrawn = Frame(nullptr, 0, piece);
    if (Entry(0).pPiece != nullptr) {
      EXPECT_NEAR(fDrawn, std::min(fBefore + 0.02f, 1.0f), 1e-5f);
    }
    ++nFrames;
  }
  // 34 steps of 0.02 up to 1.0 (one more when float rounding leaves it just below),
  // then the entry is freed.
  EXPECT_GE(nFrames, 35);
  EXPECT_LE(nFrames, 36);
  EXPECT_EQ(Entry(0).afAlpha[0], 1.0f);
  EXPECT_EQ(piece.afAlpha[0], 1.0f);
}

TEST_F(CameraObstacleListTest, ViewsFadeApartInOneEntry) {
  S_STAGE_PIECE& piece = m_aPiece[0];
  AddCameraObstacle(&piece, 1);
  AddCameraObstacle(&piece, 0);
  AddCameraObstacle(&piece, 1);
  EXPECT_EQ(Entry(0).dwFlags, S_CAMERA_OBSTACLE::kNotedView0 | S_CAMERA_OBSTACLE::kNotedView1);
  EXPECT_EQ(Entry(1).pPiece, nullptr);
  UpdateCameraObstacleList();
  AddCameraObstacle(&piece, 1);
  UpdateCameraObstacleList();
  EXPECT_FLOAT_EQ(Entry(0).afAlpha[0], 0.96f);  // 0.94, then back 0.02
  EXPECT_FLOAT_EQ(Entry(0).afAlpha[1], 0.88f);
  // Without the drawing putting it back, a piece takes the list's value only when it
  // is more opaque than the list was: view 0's stays at the first frame's value.
  EXPECT_FLOAT_EQ(piece.afAlpha[0], 0.94f);
  EXPECT_FLOAT_EQ(piece.afAlpha[1], 0.88f);
}

TEST_F(CameraObstacleListTest, PieceAlreadyMoreTransparentIsNotRaised) {
  S_STAGE_PIECE& piece = m_aPiece[0];
  AddCameraObstacle(&piece, 0);
  piece.afAlpha[0] = 0.5f;  // something else made it fainter than the list's 1.0
  UpdateCameraObstacleList();
  EXPECT_FLOAT_EQ(Entry(0).afAlpha[0], 0.94f);
  EXPECT_EQ(piece.afAlpha[0], 0.5f);
}

TEST_F(CameraObstacleListTest, FifthPieceReplacesEntryZero) {
  for (uint32_t i = 0; i < 4; ++i) AddCameraObstacle(&m_aPiece[i], 0);
  UpdateCameraObstacleList();
  for (uint32_t i = 0; i < 4; ++i) AddCameraObstacle(&m_aPiece[i], i % 2);
  EXPECT_LT(m_aPiece[0].afAlpha[0], 1.0f);
  m_aPiece[0].afAlpha[1] = 0.7f;
  AddCameraObstacle(&m_aPiece[4], 1);
  EXPECT_EQ(Entry(0).pPiece, &m_aPiece[4]);
  EXPECT_EQ(Entry(0).afAlpha[0], 1.0f);
  EXPECT_EQ(Entry(0).afAlpha[1], 1.0f);
  EXPECT_EQ(Entry(0).dwFlags, S_CAMERA_OBSTACLE::kNotedView1);
  EXPECT_EQ(m_aPiece[0].afAlpha[0], 1.0f);  // the old piece is drawn opaque again in view 0
  EXPECT_EQ(m_aPiece[0].afAlpha[1], 0.7f);
  for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(Entry(i).pPiece, &m_aPiece[i]) << i;
}

TEST_F(CameraObstacleListTest, NothingWithoutListPieceOrView) {
  AddCameraObstacle(nullptr, 0);
  AddCameraObstacle(&m_aPiece[0], 2);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Entry(i).pPiece, nullptr) << i;
  EXPECT_EQ(CreateCameraObstacleList(), GetCameraObstacleList());  // the battle's one list
  DestroyCameraObstacleList();
  AddCameraObstacle(&m_aPiece[0], 0);
  UpdateCameraObstacleList();
  EXPECT_EQ(m_aPiece[0].afAlpha[0], 1.0f);
}

TEST_F(CameraObstacleListTest, NoListWhenTheHeapIsShort) {
  DestroyCameraObstacleList();
  void* pRest = GameHeapAlloc(16, GetGameHeap().GetFreeBytes() - 128);
  ASSERT_NE(pRest, nullptr);
  EXPECT_EQ(CreateCameraObstacleList(), nullptr);
  GetGameHeap().Free(pRest);
}

}  // namespace
