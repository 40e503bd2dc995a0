// The player camera over the real actor world: the registered actor services hand it
// the player's actor, its motion rows (the 418 follow-up requests the node pair view)
// and the boat it stands on (the camera goes along with the boat).
#include <gtest/gtest.h>

#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/model_obj.h"
#include "actor/view_actor_services_impl.h"
#include "actor/core/unit_motion_data.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/managers/vessel_fixture.h"
#include "tests/view/view_fixture.h"
#include "view/camera/player_camera.h"
#include "view/core/view.h"

namespace {

class ActorPlayerCameraTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    m_pWorld = std::make_unique<CActWorld>();
    m_pUnitData = std::make_unique<CUnitMotionData>();
    for (S_MOTION_ROW& row : m_pUnitData->m_aMotionRows) row.wNextMotion = 511;
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    m_pWorld->ResetAll();
    RegisterActorViewServices();
    m_View.Setup(nullptr);
    m_Camera.Reset(0);
    m_Camera.m_pView = &m_View;
    const S_VECTOR4 vEye{0.0f, 400.0f, -800.0f, 1.0f};
    const S_VECTOR4 vTarget{0.0f, 100.0f, 0.0f, 1.0f};
    m_View.SetEye(&vEye);
    m_View.SetTarget(&vTarget);
    m_View.SetAnglesFromTarget();
    m_pPlayer = &m_pWorld->m_aPlayer[0];
    m_pPlayer->Activate();
    m_pPlayer->m_pUnitData = m_pUnitData.get();
  }
  void TearDown() override {
    RegisterViewActorServices(nullptr);
    SetBattleActionMgr(nullptr);
    g_pCurrentPlayerCamera = nullptr;
    ViewTest::TearDown();
  }

  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CUnitMotionData> m_pUnitData;
  CActPlayer* m_pPlayer = nullptr;
  CView m_View;
  CPlayerCamera m_Camera;
};

TEST_F(ActorPlayerCameraTest, TheActorsRowsChooseTheNodePairViewAndTheLookAt) {
  // 418 and ten follow-ups (419-428); 429 is the eleventh.
  for (uint16_t m = 418; m < 429; ++m) m_pUnitData->m_aMotionRows[m].wNextMotion = static_cast<uint16_t>(m + 1);
  m_pPlayer->SetPosition(100.0f, 20.0f, 50.0f, 1.0f);
  m_pPlayer->m_fGroundHeight = 10.0f;
  m_pPlayer->m_nMotion = 428;
  m_Camera.Update(false, false);
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModeNodePairView);
  // No node matrices: the look-at is the position, lifted to ground + 58.9.
  EXPECT_FLOAT_EQ(m_Camera.m_vLastLookAt.x, 100.0f);
  EXPECT_FLOAT_EQ(m_Camera.m_vLastLookAt.z, 50.0f);
  m_pPlayer->m_nMotion = 429;
  m_Camera.Update(false, false);
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModeNormal);
  // With no actor the camera is left alone.
  m_pPlayer->Deactivate();
  m_pPlayer->m_nMotion = 418;
  m_Camera.Update(false, false);
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModeNormal);
}

TEST_F(ActorPlayerCameraTest, TheLookAtFollowsNode1OfTheBodyEntryOnceItsFrameIsComplete) {
  m_pPlayer->SetPosition(100.0f, 20.0f, 50.0f, 1.0f);
  m_pPlayer->m_fGroundHeight = 10.0f;
  m_pPlayer->m_nMotion = 40;  // a motion that looks at the body, not the anchor
  // (The mode's height offset rides on top of y; x and z show the point.) An entry
  // without model data answers every node with its root matrix.
  CModelObj entry;
  S_MATRIX44 aNodes[2] = {};
  entry.m_Model.pNodeMatrices = aNodes;
  entry.m_mRoot.m[12] = 300.0f;
  entry.m_mRoot.m[13] = 120.0f;
  entry.m_mRoot.m[14] = -40.0f;
  entry.m_wFlags = kEntryInUse;
  m_pPlayer->m_pModelObj = &entry;
  m_Camera.Update(false, false);
  EXPECT_FLOAT_EQ(m_Camera.m_vLastLookAt.x, 100.0f) << "frame not complete: the position";
  entry.m_wFlags |= kEntryNodesComplete;
  m_Camera.Update(false, false);
  EXPECT_FLOAT_EQ(m_Camera.m_vLastLookAt.x, 300.0f);
  EXPECT_FLOAT_EQ(m_Camera.m_vLastLookAt.z, -40.0f);
  m_pPlayer->m_pModelObj = nullptr;
}

TEST_F(ActorPlayerCameraTest, TheCameraGoesAlongWithThePlayersBoat) {
  ASSERT_NE(COpl::Create(), nullptr);
  ASSERT_NE(CStageScene::Create(), nullptr);
  ASSERT_NE(CStageBoatManager::Create(), nullptr);
  CStageScene::Get()->m_byWater = 1;
  {
    CCollTestStage coll;
    const uint32_t dwBoat =
        stage_test::LaunchBoatAtOrigin(&coll, {0.0f, 0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_FALSE(HasFailure());
    CStageBoatManager* pBoats = CStageBoatManager::Get();
    ASSERT_TRUE(pBoats->UpdateBoats());

    // The impact view leaves an eye within 350 of the look-at point where it is, so
    // what moves is the boat's carry.
    m_pPlayer->SetPosition(0.0f, 30.0f, 0.0f, 1.0f);
    m_pPlayer->m_bShipSlot = MakeCarrierRef(kCarrierKindBoat, static_cast<uint8_t>(dwBoat));
    const S_VECTOR4 vEye{0.0f, 150.0f, -300.0f, 1.0f};
    const S_VECTOR4 vTarget{0.0f, 150.0f, 0.0f, 1.0f};
    m_View.SetEye(&vEye);
    m_View.SetTarget(&vTarget);
    m_View.SetAnglesFromTarget();
    static int kTrigger;
    m_Camera.StartImpactView(&kTrigger);
    m_Camera.Update(false, false);
    EXPECT_EQ(m_Camera.m_dwMode, kCameraModeImpactView);
    EXPECT_NEAR(m_View.m_vEye.x, 5.0f, 0.05f);
    EXPECT_NEAR(m_View.m_vEye.y, 150.0f, 0.05f);
    EXPECT_NEAR(m_View.m_vEye.z, -300.0f, 0.05f);
    EXPECT_NEAR(m_View.m_vTarget.x, 5.0f, 0.05f);

    // Off the boat the camera stays.
    m_pPlayer->m_bShipSlot = kShipSlotNone;
    m_Camera.Update(false, false);
    EXPECT_NEAR(m_View.m_vEye.x, 5.0f, 0.05f);
    CStageScene::Get()->m_pPlacedObjects = nullptr;
    CStageScene::Get()->m_dwPlacedObjectCount = 0;
  }
  CStageBoatManager::Destroy();
  CStageScene::Destroy();
  COpl::Destroy();
}

}  // namespace
