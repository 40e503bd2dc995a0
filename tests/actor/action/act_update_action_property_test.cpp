// Many frames of random commands through a human's whole frame (action update, timers,
// movement) over a writer-built stage keep the actor's position and yaw finite and its
// motion a real motion number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "actor/services/act_ground_query.h"
#include "actor/action/act_update_action.h"
#include "actor/action/actor_ground_query.h"
#include "stage/world/opl.h"
#include "tests/actor/motion_scene_host.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/stage_fixture.h"
#include "tools/engine/a1g_builder.h"
#include "view/terrain/landscape.h"

namespace {

class UpdateActionProperty : public stage_test::StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    ASSERT_NE(COpl::Create(), nullptr);
    const S_COLL_TYPE kBox{1, 0, 1, 0, 1, 0, 0};
    m_Coll.AddType(S_COLL_TYPE{0, 0, 0, 0, 0, 0, 0});
    m_Coll.AddType(kBox);
    m_Coll.AddPiece({-3000, -50, -3000, 1}, {3000, 0, 3000, 1}, 1);  // a floor
    m_Coll.AddPiece({800, 0, -800, 1}, {900, 300, 800, 1}, 1);       // a wall
    m_Coll.AddPiece({-400, 0, 300, 1}, {-200, 120, 500, 1}, 1);      // a block to climb
    m_Coll.Build();
    m_Coll.SetFlagEverywhere(1);
    m_Coll.SetFlagEverywhere(2);
    g_pLandscape = &m_Ground;
    m_pQuery = std::make_unique<CActorGroundQuery>(GetRunningStageSource());
    SetActGroundQuery(m_pQuery.get());
    GetActUpdateHooks() = S_ACT_UPDATE_HOOKS{};
    SetActFrameStep(1.0f);
    ASSERT_TRUE(m_Motions.Create());
  }
  void TearDown() override {
    m_Motions.Release();
    GetActUpdateHooks() = S_ACT_UPDATE_HOOKS{};
    SetActGroundQuery(nullptr);
    g_pLandscape = nullptr;
    COpl::Destroy();
    StageServicesTest::TearDown();
  }
  // A motion of the length whose root walks forward (and rises and falls with bRise).
  zeb2::CMotionData* LoadWalk(float fLength, float fTravel, bool bRise) {
    tools::A1gTrack root;
    root.dwKind = zeb2::kMotionTrackQuatPos;
    root.dwBone = 1;
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) root.aCurves.push_back(tools::A1gConstantCurve(f, fLength));
    root.aCurves.push_back(bRise ? tools::A1gLinearCurve(90.0f, 140.0f, fLength) : tools::A1gConstantCurve(90.0f, fLength));
    root.aCurves.push_back(tools::A1gLinearCurve(0.0f, fTravel, fLength));
    return m_Motions.Load({root}, fLength);
  }
  actor_test::CMotionSceneHost m_Motions;
  CCollTestStage m_Coll;
  Terrain::Landscape m_Ground;
  std::unique_ptr<CActorGroundQuery> m_pQuery;
};

TEST_F(UpdateActionProperty, RandomCommandsKeepTheActorSound) {
  auto pUnit = std::make_unique<CUnitMotionData>();
  std::mt19937 random(5817);
  zeb2::CMotionData* apWalks[4] = {LoadWalk(20.0f, 100.0f, false), LoadWalk(1.0f, 0.0f, false),
                                    LoadWalk(45.0f, -300.0f, true), LoadWalk(8.0f, 40.0f, true)};
  for (zeb2::CMotionData* p : apWalks) ASSERT_NE(p, nullptr);
  // Rows with random flags and successors, as a corrupt or unusual motion set may hold.
  for (uint32_t n = 0; n < kMotionRowCount; ++n) {
    S_MOTION_ROW& row = pUnit->m_aMotionRows[n];
    pUnit->m_apRowMotion[n] = apWalks[n % 4];
    pUnit->m_apRowModelMotion[0][n] = apWalks[n % 4];
    pUnit->m_apRowModelMotion[1][n] = apWalks[n % 4];
    // Every motion lets attacks start, so the random presses keep the attack strategy
    // starting and chaining motions.
    row.adwFlags[0] = (random() & random()) | 1u;
    row.adwFlags[1] = random() & random();
    row.wNextMotion = static_cast<uint16_t>(random() % 600);
    row.cLaunchH = static_cast<int8_t>(random() % 40 - 20);
    row.cLaunchV = static_cast<int8_t>(random() % 40 - 20);
    for (auto& cue : row.awCue) {
      cue[0] = static_cast<uint16_t>(random() % 300);
      cue[1] = static_cast<uint16_t>(random() % 300);
    }
  }
  for (S_ATTACK_ROW& row : pUnit->m_aAttackRows) {
    row.adwFlags[0] = random();
    row.adwFlags[1] = random();
    for (S_HIT_ENTRY& e : row.aHit) {
      e.byVolumeKind = static_cast<uint8_t>(random() % 2 ? 0xff : 1);
      e.byEndFrame = static_cast<uint8_t>(random());
    }
  }
  CActData actor;
  actor.SetOps(GetActKindOps(kActKindOfficer));
  actor.Activate();
  actor.m_nActKind = 3;
  actor.m_pUnitData = pUnit.get();
  actor.m_nMotion = 0;
  actor.SetPosition(0.0f, 0.0f, 0.0f, 1.0f);
  actor.SetMotionRow(pUnit->GetRowMotion(0), 0, 0.0f);
  int nChanges = 0;
  int16_t nLast = actor.m_nMotion;
  for (int f = 0; f < 10000; ++f) {
    // Random rows can hold a motion that never hands over (a self-repeating Ravok motion
    // keeps its sequence's frame for good); a fresh start now and then, as a respawn
    // would give, keeps the run going through the rows.
    if (f % 500 == 499) actor.SetMotionRow(pUnit->GetRowMotion(0), 0, 0.0f);
    actor.m_adwStateFlags[0] = random() & random();
    actor.m_adwStateFlags[1] = random() & random();
    actor.m_fPresetYaw = (random() % 3 == 0) ? kActTwoPi
                                             : (static_cast<float>(random() % 6283) / 1000.0f - 3.14159f);
    actor.CreateUpdateAction();
    actor.UpdateTimers();
    actor.Move();
    ASSERT_TRUE(std::isfinite(actor.m_vPos[0]) && std::isfinite(actor.m_vPos[1]) && std::isfinite(actor.m_vPos[2]))
        << "frame " << f;
    ASSERT_TRUE(std::isfinite(actor.m_fYaw)) << "frame " << f;
    ASSERT_GE(actor.m_nMotion, 0) << "frame " << f;
    ASSERT_LE(actor.m_nMotion, 511) << "frame " << f;
    if (actor.m_nMotion != nLast) ++nChanges;
    nLast = actor.m_nMotion;
  }
  // The run went through many motions, not one held still.
  EXPECT_GT(nChanges, 100);
}

}  // namespace
