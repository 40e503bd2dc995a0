// Grabbing a ladder of the stage: the ladder finder over the stage's placed objects and
// the grab it starts, and the context target it gives.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "actor/action/update_action_normal.h"
#include "engine/system/math_values.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/world/opl.h"
#include "stage/world/opl_format.h"
#include "stage/world/stage_object.h"
#include "tests/actor/action/normal_strategy_fixture.h"
#include "tests/stage/stage_fixture.h"
#include "tests/support/flat_landscape.h"

namespace {

// A ladder leaning back: its lower end at the origin, its upper end 400 up and 50 back
// (-z), its direction vector up and back.
class NormalLadderGrab : public stage_test::StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    m_Ground.Lay(0);
    ASSERT_NE(COpl::Create(), nullptr);
    m_pPart = std::make_unique<S_OPL_PART>();
    m_pPart->avPoint[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_pPart->avPoint[1] = {0.0f, 400.0f, -50.0f, 1.0f};
    m_pPart->avPoint[2] = {0.0f, 0.8f, -0.6f, 0.0f};
    COpl::Get()->m_pParts = m_pPart.get();
    COpl::Get()->m_nPartCount = 1;
    m_Ladder.dwPart = 0;
    for (int i = 0; i < 4; ++i) m_Ladder.mWorld.m[i * 5] = 1.0f;
    m_Ladder.vPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    m_pManager = CStageActionManager::Create();
    ASSERT_NE(m_pManager, nullptr);
    m_apList[0] = &m_Ladder;
    m_pManager->m_ppListA = m_apList;
    m_pManager->m_nListA = 1;

    normal_test::Queued().clear();
    for (S_MOTION_ROW& row : m_pUnit->m_aMotionRows) row.wNextMotion = 511;
    m_Actor.SetOps(normal_test::RecordingOps());
    m_Actor.Activate();
    m_Actor.m_nActKind = kActKindOfficer;
    m_Actor.m_pUnitData = m_pUnit.get();
    m_Actor.m_Life = {100.0f, 100.0f, 100.0f};
    m_Actor.m_fPresetYaw = kActTwoPi;
    m_Actor.m_adwStateFlags[0] = 1u << 2;
    m_pUnit->m_aMotionRows[0].adwFlags[0] = 1u << 5;
  }
  void TearDown() override {
    // The list is the test's own array.
    m_pManager->m_ppListA = nullptr;
    m_pManager->m_nListA = 0;
    CStageActionManager::Destroy();
    COpl::Get()->m_pParts = nullptr;
    COpl::Get()->m_nPartCount = 0;
    COpl::Destroy();
    m_Ground.Remove();
    StageServicesTest::TearDown();
  }
  void StandAt(float fY, float fZ, float fYaw) {
    m_Actor.m_nMotion = 0;
    m_Actor.m_vPos[0] = 0.0f;
    m_Actor.m_vPos[1] = fY;
    m_Actor.m_vPos[2] = fZ;
    m_Actor.m_fYaw = fYaw;
    m_Actor.m_pStageObject = nullptr;
  }
  int16_t Grab() {
    normal_test::Queued().clear();
    CUpdateHumanActionNormal normal(&m_Actor);
    normal.DecideStage2();
    return normal_test::Queued().empty() ? int16_t{-1} : normal_test::Queued().back().nMotion;
  }

  CFlatLandscape m_Ground;
  std::unique_ptr<S_OPL_PART> m_pPart;
  S_COLL_PIECE m_Ladder{};
  S_COLL_PIECE* m_apList[1] = {};
  CStageActionManager* m_pManager = nullptr;
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CActData m_Actor;
};

TEST_F(NormalLadderGrab, TheEndInReachAheadIsGrabbed) {
  struct S_CASE {
    const char* pszName;
    float fY, fZ, fYaw;
    int16_t nChosen;
  };
  const S_CASE aCases[] = {
      {"the lower end ahead", 0.0f, -80.0f, 0.0f, 42},
      {"the lower end behind", 0.0f, -80.0f, zeb2::kPi, -1},
      {"the lower end too far", 0.0f, -120.0f, 0.0f, -1},
      {"the upper end from above", 300.0f, -130.0f, 0.0f, 43},
      {"midway: neither end", 200.0f, -100.0f, 0.0f, -1},
  };
  for (const S_CASE& c : aCases) {
    StandAt(c.fY, c.fZ, c.fYaw);
    EXPECT_EQ(Grab(), c.nChosen) << c.pszName;
    if (c.nChosen < 0) {
      EXPECT_EQ(m_Actor.m_pStageObject, nullptr) << c.pszName;
      continue;
    }
    EXPECT_EQ(m_Actor.m_pStageObject, &m_Ladder) << c.pszName;
    // Facing the ladder: the heading of its direction turned about, pitched to its lean.
    EXPECT_NEAR(m_Actor.m_fYaw, 0.0f, 1e-5f) << c.pszName;
    EXPECT_NEAR(m_Actor.m_fTurnPitchTarget, std::atan2(0.8f, 0.6f), 1e-5f) << c.pszName;
    EXPECT_EQ(m_Actor.m_fTurnPitchTime, 8.0f) << c.pszName;
  }
}

TEST_F(NormalLadderGrab, ContextTargetAndWhatTheFinderNeeds) {
  StandAt(0.0f, -80.0f, 0.0f);
  CUpdateActionNormal normal(&m_Actor);
  S_VECTOR4 vPoint{};
  EXPECT_EQ(normal.FindContextTarget(&vPoint), kContextLadder);
  EXPECT_EQ(vPoint.y, 0.0f);
  EXPECT_EQ(vPoint.z, 0.0f);

  // A ladder whose ends meet is no ladder.
  m_pPart->avPoint[1] = m_pPart->avPoint[0];
  EXPECT_EQ(normal.FindContextTarget(&vPoint), kContextNone);
  m_pPart->avPoint[1] = {0.0f, 400.0f, -50.0f, 1.0f};
  // Without the near ground nothing is searched.
  m_Ground.Remove();
  EXPECT_EQ(normal.FindContextTarget(&vPoint), kContextNone);
}

}  // namespace
