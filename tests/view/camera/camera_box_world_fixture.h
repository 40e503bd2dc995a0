// A stage made of axis-aligned boxes on flat ground at height 0, answering the camera's
// stage queries the way the stage's collision does: segment tests count the boxes a
// segment enters and report the nearest entry point and face normal; the ground at a
// point is the highest top of the boxes standing under or around it (cell flag 1); a
// roof is the lowest box bottom above it (cell flag 6). Optional water covers the whole
// world.
#pragma once

#include <cstdint>
#include <vector>

#include "app/input/input_system.h"
#include "engine/system/math_helpers.h"
#include "tests/support/doubles/view_actor_services_double.h"
#include "tests/support/doubles/view_stage_services_double.h"
#include "tests/view/view_fixture.h"
#include "view/camera/player_camera.h"
#include "view/core/view.h"
#include "view/core/view_actor_services.h"
#include "view/core/view_set.h"
#include "view/core/view_stage_services.h"

namespace view_test {

struct S_BOX {
  float afMin[3];
  float afMax[3];
};

class CBoxWorld : public CViewStageServicesDouble {
 public:
  CBoxWorld() { RegisterViewStageServices(this); }
  ~CBoxWorld() override { RegisterViewStageServices(nullptr); }
  CBoxWorld(const CBoxWorld&) = delete;
  CBoxWorld& operator=(const CBoxWorld&) = delete;

  void AddBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    m_Boxes.push_back(S_BOX{{x0, y0, z0}, {x1, y1, z1}});
  }
  void Clear() { m_Boxes.clear(); }
  void SetWater(bool bOn, float fHeight) {
    m_bWater = bOn;
    m_fWater = fHeight;
  }


  bool TestCellFlag(uint32_t dwBit, const S_VECTOR4& p) override;
  bool StageCollFindGround(const S_VECTOR4& p, float* pfHeight, S_VECTOR4* pvNormal) override;
  bool StageCollFindCameraGround(const S_VECTOR4& p, float* pfHeight, S_VECTOR4* pvNormal) override {
    return StageCollFindGround(p, pfHeight, pvNormal);
  }
  bool StageCollGetFloorHeight(const S_VECTOR4& p, float* pfHeight) override;
  int32_t CameraCollideStage(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                             S_VECTOR4* pvNormal) override;
  bool StageCollTestSegment(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                            S_VECTOR4* pvNormal) override {
    return CameraCollideStage(vFrom, vTo, pvPoint, pvNormal) > 0;
  }
  bool GetWaterHeight(const S_VECTOR4&, float* pfHeight) override {
    if (m_bWater) *pfHeight = m_fWater;
    return m_bWater;
  }

  uint32_t m_dwSegmentTests = 0;

 private:
  std::vector<S_BOX> m_Boxes;
  bool m_bWater = false;
  float m_fWater = 0.0f;
};

// Player 1's actor as a snapshot the test fills; registered while it lives.
class CSnapshotActor : public CViewActorServicesDouble {
 public:
  CSnapshotActor() {
    m_Snapshot.vPosition = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    m_Snapshot.vAnchor = m_Snapshot.vPosition;
    m_Snapshot.byShipBinding = kViewNoShip;
    m_Snapshot.nMotion = 1;
    RegisterViewActorServices(this);
  }
  ~CSnapshotActor() override { RegisterViewActorServices(nullptr); }
  CSnapshotActor(const CSnapshotActor&) = delete;
  CSnapshotActor& operator=(const CSnapshotActor&) = delete;
  bool GetPlayerActorSnapshot(uint32_t dwPlayer, S_VIEW_ACTOR_SNAPSHOT* pOut) override {
    if (dwPlayer != 0) return false;
    *pOut = m_Snapshot;
    return true;
  }
  S_VIEW_ACTOR_SNAPSHOT m_Snapshot{};
};

// The ordinary camera profile: distance band 500 to 700, pitch -11 degrees.
constexpr S_CAMERA_PROFILE kOrdinaryProfile{500.0f, 700.0f, 140.0f, 120.0f, -0.19198622f, 15.0f, 0.017453292f, 30};

// Player 1's camera over a box world: a one-player view set, the camera reset onto its
// view with the ordinary profile, and the input records at rest again afterwards.
class CameraBoxWorldTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    CBattleViewSet* pSet = CreateBattleViewSet();
    ASSERT_NE(pSet, nullptr);
    ASSERT_TRUE(pSet->Setup(kSceneBytes, false));
    m_Camera.Reset(0);
    ASSERT_NE(m_Camera.m_pView, nullptr);
    m_Camera.m_Profile = kOrdinaryProfile;
    ResetInputRecords();
  }
  void TearDown() override {
    ResetInputRecords();
    ViewTest::TearDown();
  }

  CView& View() { return *m_Camera.m_pView; }
  // Eye and target as given, angles, up and forward from them.
  void Place(const S_VECTOR4& vEye, const S_VECTOR4& vTarget) {
    View().SetEye(&vEye);
    View().SetTarget(&vTarget);
    View().SetAnglesFromTarget();
    View().UpdateLookTarget();
  }
  static void SetStick(uint64_t qwX, uint64_t qwY) {
    GetInputRecord(0).cameraX = qwX;
    GetInputRecord(0).cameraY = qwY;
  }

  CBoxWorld m_World;
  CPlayerCamera m_Camera;
};

}  // namespace view_test
