// A stage hazard's surface drifts the actors that stand on it during their movement
// step, in a battle only.
#include <gtest/gtest.h>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/stage_object.h"
#include "tests/stage/stage_fixture.h"

namespace {

class ActHazardDrift : public stage_test::StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    ASSERT_NE(CStageGimmickManager::Create(), nullptr);
    m_Surface.vWorldMin = {-100.0f, -50.0f, -100.0f, 1.0f};
    m_Surface.vWorldMax = {100.0f, 50.0f, 100.0f, 1.0f};
    m_Hazard.m_pSurface = &m_Surface;
    m_Hazard.m_fAmplitude = 3.0f;
    CStageGimmickManager::Get()->m_pHazard = &m_Hazard;
    CStageGimmickManager::Get()->m_nHazardCount = 1;
    m_Actor.SetOps(GetActKindOps(kActKindOfficer));
    m_Actor.Activate();
    m_Actor.m_nActKind = kActKindOfficer;
    m_Actor.m_pUnitData = &m_Unit;
    m_Actor.m_nMotion = 0;  // standing: no speed of its own
  }
  void TearDown() override {
    SetActBattleRunning(false);
    CStageGimmickManager::Get()->m_pHazard = nullptr;
    CStageGimmickManager::Get()->m_nHazardCount = 0;
    CStageGimmickManager::Destroy();
    StageServicesTest::TearDown();
  }

  S_COLL_PIECE m_Surface{};
  S_GIMMICK_HAZARD m_Hazard{};
  CUnitMotionData m_Unit;
  CActData m_Actor;
};

TEST_F(ActHazardDrift, MovesAlongZOnTheSurfaceInABattleOnly) {
  struct S_CASE {
    const char* pszName;
    bool bBattle;
    float fX;
    float fExpectedZ;
  };
  // The drift is six times the amplitude along z.
  for (const S_CASE& c : {S_CASE{"on the surface in a battle", true, 10.0f, 18.0f},
                          S_CASE{"off the surface", true, 150.0f, 0.0f},
                          S_CASE{"outside a battle", false, 10.0f, 0.0f}}) {
    SetActBattleRunning(c.bBattle);
    m_Actor.WarpTo({c.fX, 0.0f, 0.0f, 1.0f});
    m_Actor.Move();
    EXPECT_NEAR(m_Actor.m_vAnchorPos[0], c.fX, 1e-4f) << c.pszName;
    EXPECT_NEAR(m_Actor.m_vAnchorPos[2], c.fExpectedZ, 1e-4f) << c.pszName;
    // The drift reaches the placed position, not just the anchor.
    EXPECT_NEAR(m_Actor.m_vPos[2], c.fExpectedZ, 1e-4f) << c.pszName;
  }
}

}  // namespace
