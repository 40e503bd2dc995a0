// Writer-built boat hulls, and a water stage with the placement, the stage scene and
// both vessel managers up, for the tests of the vessels and of what rides on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stage/managers/stage_ship_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/stage_fixture.h"

namespace stage_test {

// n boats of a 200 x 30 x 80 hull around their origin, registered at x = 1000 i with
// the stage's boat manager; the collision stage is built with them.
inline CStageBoatManager* RegisterBoats(CCollTestStage* pColl, uint32_t n) {
  std::vector<S_COLL_PIECE*> apObjects;
  for (uint32_t i = 0; i < n; ++i) {
    S_COLL_PIECE* p = pColl->AddPiece({-100, 0, -40, 1}, {100, 30, 40, 1}, 2);
    p->vPosition = {1000.0f * static_cast<float>(i), 0.0f, 0.0f, 1.0f};
    apObjects.push_back(p);
  }
  pColl->Build(false);
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  pBoats->m_nBoatCapacity = n;
  EXPECT_TRUE(pBoats->AllocateBoats());
  for (S_COLL_PIECE* p : apObjects) pBoats->RegisterBoat(p);
  return pBoats;
}

// One such boat launched at the origin, turning by vTurn and moving by vMove a frame; its index.
inline uint32_t LaunchBoatAtOrigin(CCollTestStage* pColl, const S_VECTOR4& vTurn, const S_VECTOR4& vMove) {
  CStageBoatManager* pBoats = RegisterBoats(pColl, 1);
  uint32_t i = 0;
  EXPECT_TRUE(pBoats->LaunchBoat({0.0f, 0.0f, 0.0f, 1.0f}, {}, &i));
  EXPECT_TRUE(pBoats->SetBoatMotion(i, vTurn, vMove));
  return i;
}

class VesselStageTest : public StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_NE(CStageScene::Create(), nullptr);
    ASSERT_NE(CStageShipManager::Create(), nullptr);
    ASSERT_NE(CStageBoatManager::Create(), nullptr);
    CStageScene::Get()->m_byWater = 1;
  }
  void TearDown() override {
    CStageBoatManager::Destroy();
    CStageShipManager::Destroy();
    CStageScene::Get()->m_pPlacedObjects = nullptr;
    CStageScene::Get()->m_dwPlacedObjectCount = 0;
    CStageScene::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }

  // Boats and a launched boat of the test's collision stage.
  CStageBoatManager* MakeBoats(uint32_t n) { return RegisterBoats(&m_Coll, n); }
  uint32_t LaunchBoat(const S_VECTOR4& vTurn, const S_VECTOR4& vMove) {
    return LaunchBoatAtOrigin(&m_Coll, vTurn, vMove);
  }

  CCollTestStage m_Coll;
};

}  // namespace stage_test
