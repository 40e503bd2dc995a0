// The player camera over a whole built stage: the stage's collision answers the camera
// through its view services, and its camera hooks hand every placed object the walks
// meet to the camera's obstacle note, so the type's camera class decides whether an
// object stops the eye (class 0), is faded out of the way (class 1) or is ignored.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stage/collision/coll_hash.h"
#include "stage/stage_camera_hooks.h"
#include "stage/stage_build.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "stage/view_stage_services_impl.h"
#include "tests/stage/mini_stage_fixture.h"
#include "tests/view/camera/player_camera_fixture.h"
#include "view/camera/camera_obstacle_list.h"
#include "view/camera/player_camera.h"
#include "view/stage_draw/stage_piece.h"
#include "view/core/view.h"

namespace stage_test {
namespace {

using namespace mini_stage;

// The player stands on the near ground facing +z, within the cell maps and away from
// the mini stage's own objects; the follow camera keeps its eye 500 to 700 behind
// (towards -z).
constexpr float kActorX = 1000.0f;
constexpr float kActorZ = 1900.0f;

bool Finite(const S_VECTOR4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A block across the camera's way back from the player: 2,000 wide, 3,000 high,
// between z0 and z1.
S_MINI_STAGE_BLOCK BlockBehind(int32_t nCameraClass, float z0, float z1) {
  S_MINI_STAGE_BLOCK b;
  b.nCameraClass = nCameraClass;
  b.vMin = S_VECTOR4{kActorX - 1000.0f, -100.0f, z0, 1.0f};
  b.vMax = S_VECTOR4{kActorX + 1000.0f, 3000.0f, z1, 1.0f};
  return b;
}

class MiniStageCameraTest : public MiniStageTest {
 protected:
  void SetUp() override {
    MiniStageTest::SetUp();
    m_dwSavedFrame = GetGameModeState().m_dwFrame;
    GetGameModeState().m_dwFrame = 1;
  }
  void TearDown() override {
    Leave();
    GetGameModeState().m_dwFrame = m_dwSavedFrame;
    MiniStageTest::TearDown();
  }

  // Builds the mini stage with the blocks and puts the camera chain over it: the
  // stage's view services and camera hooks, the actor double on the ground and the
  // battle's obstacle list; the eye starts 600 behind and 300 above the player.
  void Enter(const std::vector<S_MINI_STAGE_BLOCK>& blocks) {
    S_MINI_STAGE_OPTIONS o;
    o.aBlocks = blocks;
    OpenMiniStage(o);
    ASSERT_TRUE(StageInit(m_pStage));
    ASSERT_EQ(m_pStage->m_dwPlacedObjectCount, kObjectCount + blocks.size());
    RegisterViewStageServices(GetStageViewServices());
    RegisterStageCameraHooks();
    RegisterViewActorServices(&m_Actor);
    ASSERT_NE(CreateCameraObstacleList(), nullptr);

    const float fGround = GetCameraSurfaceHeight(S_VECTOR4{kActorX, 5000.0f, kActorZ, 1.0f});
    m_Actor.snapshot.vPosition = S_VECTOR4{kActorX, fGround, kActorZ, 1.0f};
    m_Actor.snapshot.vAnchor = m_Actor.snapshot.vPosition;
    m_Actor.snapshot.fGroundHeight = fGround;
    m_View.Setup(nullptr);
    m_Camera.Reset(0);
    m_Camera.m_pView = &m_View;
    const S_VECTOR4 vEye{kActorX, fGround + 300.0f, kActorZ - 600.0f, 1.0f};
    const S_VECTOR4 vTarget{kActorX, fGround + 100.0f, kActorZ, 1.0f};
    m_View.SetEye(&vEye);
    m_View.SetTarget(&vTarget);
    m_View.SetAnglesFromTarget();
    m_View.UpdateLookTarget();
  }
  void Leave() {
    DestroyCameraObstacleList();
    StageCollSetCameraHooks(nullptr);
    RegisterViewStageServices(nullptr);
    RegisterViewActorServices(nullptr);
    g_pCurrentPlayerCamera = nullptr;
  }
  // One battle frame of the camera: its step, the view's matrices and the obstacle
  // list's fade.
  void Frame() {
    m_Camera.Update();
    m_View.UpdateMatrices();
    UpdateCameraObstacleList();
  }
  // The drawable piece the build made for camera block i.
  S_STAGE_PIECE* BlockPiece(uint32_t i) {
    return GetStagePieceOf(CStageScene::Get(), &m_pStage->m_pPlacedObjects[kObjectCount + i]);
  }
  static const S_CAMERA_OBSTACLE* Listed(const S_STAGE_PIECE* pPiece) {
    for (const S_CAMERA_OBSTACLE& entry : GetCameraObstacleList()->aEntry) {
      if (entry.pPiece != nullptr && entry.pPiece == pPiece) return &entry;
    }
    return nullptr;
  }
  static uint32_t ListedCount() {
    uint32_t n = 0;
    for (const S_CAMERA_OBSTACLE& entry : GetCameraObstacleList()->aEntry) n += entry.pPiece != nullptr ? 1u : 0u;
    return n;
  }

  view_test::ActorDouble m_Actor;
  CView m_View;
  CPlayerCamera m_Camera;
  uint32_t m_dwSavedFrame = 0;
};

// A wall 400 behind the player stops the eye: from the first frame on the eye stays in
// front of it, pressed against it rather than pulled in, and settles 70 to 250 above
// the look-at point.
TEST_F(MiniStageCameraTest, AWallBehindThePlayerStopsTheEye) {
  Enter({BlockBehind(0, kActorZ - 420.0f, kActorZ - 400.0f)});
  for (int i = 0; i < 300; ++i) {
    Frame();
    ASSERT_TRUE(Finite(m_View.m_vEye)) << "frame " << i;
    ASSERT_GT(m_View.m_vEye.z, kActorZ - 400.0f) << "frame " << i;
  }
  EXPECT_LT(m_View.m_vEye.z, kActorZ - 390.0f);
  const float fAbove = m_View.m_vEye.y - m_Camera.m_vLastLookAt.y;
  EXPECT_GE(fAbove, 70.0f);
  EXPECT_LE(fAbove, 250.0f);
  EXPECT_EQ(ListedCount(), 0u) << "a blocking piece is not faded";
}

// A screen 350 behind the player (past the follow camera's least distance, short of its
// band), between the eye's place and the look-at point, by its camera class: class 0
// blocks like a wall and the eye settles 70 to 250 above the look-at point; class 1
// lets the eye through to its distance, is noted by the obstacle pass every frame and
// fades (down 0.08, back 0.02 a frame) to settle at 0.32, its drawable piece with it;
// class 2 lets the eye through and is never noted. Once out of the way, a faded piece
// comes back to opaque and leaves the list.
TEST_F(MiniStageCameraTest, AScreenBetweenEyeAndLookAtBlocksFadesOrIsIgnoredByItsCameraClass) {
  constexpr float kNear = kActorZ - 360.0f;
  constexpr float kFar = kActorZ - 350.0f;
  for (const int32_t nClass : {0, 1, 2}) {
    SCOPED_TRACE("camera class " + std::to_string(nClass));
    Enter({BlockBehind(nClass, kNear, kFar)});
    S_STAGE_PIECE* pPiece = BlockPiece(0);
    ASSERT_NE(pPiece, nullptr);
    Frame();
    if (nClass == 1) {
      const S_CAMERA_OBSTACLE* pEntry = Listed(pPiece);
      ASSERT_NE(pEntry, nullptr) << "noted on the first frame";
      EXPECT_FLOAT_EQ(pEntry->afAlpha[0], 0.94f);
      EXPECT_FLOAT_EQ(pPiece->afAlpha[0], 0.94f);
    }
    for (int i = 1; i < 120; ++i) {
      Frame();
      ASSERT_TRUE(Finite(m_View.m_vEye)) << "frame " << i;
      if (nClass == 0) {
        ASSERT_GE(m_View.m_vEye.z, kFar) << "frame " << i;
      }
    }
    const float fBehind = kActorZ - m_View.m_vEye.z;
    if (nClass == 0) {
      EXPECT_LT(m_View.m_vEye.z, kFar + 10.0f) << "pressed against the screen";
      const float fAbove = m_View.m_vEye.y - m_Camera.m_vLastLookAt.y;
      EXPECT_GE(fAbove, 70.0f);
      EXPECT_LE(fAbove, 250.0f);
      EXPECT_EQ(ListedCount(), 0u);
    } else {
      EXPECT_LT(m_View.m_vEye.z, kNear) << "the eye passes the screen";
      EXPECT_GE(fBehind, 400.0f);
      EXPECT_LE(fBehind, 800.0f);
    }
    if (nClass == 1) {
      const S_CAMERA_OBSTACLE* pEntry = Listed(pPiece);
      ASSERT_NE(pEntry, nullptr);
      EXPECT_NEAR(pEntry->afAlpha[0], 0.32f, 1e-5f);
      EXPECT_NEAR(pPiece->afAlpha[0], 0.32f, 1e-5f);
      EXPECT_FLOAT_EQ(pEntry->afAlpha[1], 1.0f) << "view 1 untouched";
      // The player walks through the screen: no longer between eye and look-at, it
      // comes back 0.02 a frame and is dropped once opaque.
      m_Actor.snapshot.vPosition.z = kNear - 900.0f;
      m_Actor.snapshot.vAnchor = m_Actor.snapshot.vPosition;
      int nFrames = 0;
      while (Listed(pPiece) != nullptr && nFrames < 200) {
        Frame();
        ++nFrames;
      }
      EXPECT_EQ(Listed(pPiece), nullptr);
      EXPECT_GE(nFrames, 30) << "faded back gradually";
    }
    if (nClass == 2) {
      EXPECT_EQ(ListedCount(), 0u) << "class 2 is never noted";
    }
    Leave();
    StageTerm(m_pStage);
  }
}

}  // namespace
}  // namespace stage_test
