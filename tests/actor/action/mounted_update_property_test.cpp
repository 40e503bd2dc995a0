// Many frames of random commands through a rider and its horse, and through the two
// kinds of siege engine, with their own normal strategies (no strategy hooks): the
// actors stay finite, in real motions, and the rider and horse links agree.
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

// Drives actors through thousands of frames on a small stage and checks after each one that their
// state still holds together. The actors share one set of unit data whose rows carry random flags
// and successors but a playable motion. A frame goes from a random command to the choice of
// action, the timers and the move, and then the checks. The generators have fixed seeds, so a
// reported frame number can be reached again by running the same test.
class MountedUpdateProperty : public stage_test::StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    ASSERT_NE(COpl::Create(), nullptr);
    m_Coll.AddType(S_COLL_TYPE{0, 0, 0, 0, 0, 0, 0});
    m_Coll.AddType(S_COLL_TYPE{1, 0, 1, 0, 1, 0, 0});
    // The floor's top is at y 0, where the actors are placed. The wall stands at x 800 to 900,
    // ahead of the starting points at 0 and 100, so wandering actors can run into it.
    m_Coll.AddPiece({-3000, -50, -3000, 1}, {3000, 0, 3000, 1}, 1);  // a floor
    m_Coll.AddPiece({800, 0, -800, 1}, {900, 300, 800, 1}, 1);       // a wall
    m_Coll.Build();
    m_Coll.SetFlagEverywhere(1);
    m_Coll.SetFlagEverywhere(2);
    g_pLandscape = &m_Ground;
    m_pQuery = std::make_unique<CActorGroundQuery>(GetRunningStageSource());
    SetActGroundQuery(m_pQuery.get());
    // Empties hooks that another test may have set, since they would replace the strategies meant
    // to run here.
    GetActUpdateHooks() = S_ACT_UPDATE_HOOKS{};
    SetActFrameStep(1.0f);
    ASSERT_TRUE(m_Motions.Create());
    // Rows with random flags and successors, as a corrupt or unusual motion set may hold.
    std::mt19937 random(4471);
    tools::A1gTrack root;
    root.dwKind = zeb2::kMotionTrackQuatPos;
    root.dwBone = 1;
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 90.0f}) root.aCurves.push_back(tools::A1gConstantCurve(f, 20.0f));
    // The six constants are an identity rotation and the first two position values, x 0 and y 90.
    // This seventh curve is z, running from 0 to 150 in 20 frames, so the root advances 7.5 a
    // frame and the motion really moves an actor.
    root.aCurves.push_back(tools::A1gLinearCurve(0.0f, 150.0f, 20.0f));
    zeb2::CMotionData* pWalk = m_Motions.Load({root}, 20.0f);
    ASSERT_NE(pWalk, nullptr);
    for (uint32_t n = 0; n < kMotionRowCount; ++n) {
      S_MOTION_ROW& row = m_pUnit->m_aMotionRows[n];
      // The plain table and both model tables get the same motion, so whichever row a random
      // successor leads to has something to play.
      m_pUnit->m_apRowMotion[n] = pWalk;
      m_pUnit->m_apRowModelMotion[0][n] = pWalk;
      m_pUnit->m_apRowModelMotion[1][n] = pWalk;
      // Combining two draws with AND sets each bit with a chance of one in four, which keeps the
      // flags sparse.
      row.adwFlags[0] = random() & random();
      row.adwFlags[1] = random() & random();
      // Gives 0 to 599, so some successors lie above 511, the highest motion Sound accepts. The
      // update must not let those become the current motion.
      row.wNextMotion = static_cast<uint16_t>(random() % 600);
      for (auto& cue : row.awCue) cue[0] = cue[1] = 0xff;
    }
    for (S_ATTACK_ROW& row : m_pUnit->m_aAttackRows) {
      row.adwFlags[0] = random() & random();
      for (S_HIT_ENTRY& e : row.aHit) e.byVolumeKind = 0xff;
    }
  }
  void TearDown() override {
    m_Motions.Release();
    GetActUpdateHooks() = S_ACT_UPDATE_HOOKS{};
    // The query and the landscape are members of the fixture, so the global pointers to them are
    // cleared before they are destroyed.
    SetActGroundQuery(nullptr);
    g_pLandscape = nullptr;
    COpl::Destroy();
    StageServicesTest::TearDown();
  }
  void Place(CActData& actor, const S_ACT_DATA_OPS* pOps, int32_t nKind, float fX) {
    actor.SetOps(pOps);
    actor.Activate();
    actor.m_nActKind = nKind;
    actor.m_pUnitData = m_pUnit.get();
    actor.SetPosition(fX, 0.0f, 0.0f, 1.0f);
    actor.SetMotionRow(m_pUnit->GetRowMotion(0), 0, 0.0f);
  }
  // Overwrites both command words, so nothing is held over from the frame before. A third of the
  // time the preset yaw is kActTwoPi, which lies outside the other draws: those run from -3.14159
  // to about 3.14041 in steps of 0.001.
  static void RandomCommand(CActData& actor, std::mt19937& random) {
    actor.m_adwStateFlags[0] = random() & random();
    actor.m_adwStateFlags[1] = random() & random();
    actor.m_fPresetYaw =
        (random() % 3 == 0) ? kActTwoPi : (static_cast<float>(random() % 6283) / 1000.0f - 3.14159f);
  }
  // The action is chosen first, so the timers and the move in the same frame already work from
  // this frame's command.
  static void Frame(CActData& actor) {
    actor.CreateUpdateAction();
    actor.UpdateTimers();
    actor.Move();
  }
  // Returns a result with a message instead of asserting, so the caller can add the frame number.
  // Infinity and NaN both fail the first test, and a bad motion is reported by its number.
  static ::testing::AssertionResult Sound(const CActData& actor) {
    if (!std::isfinite(actor.m_vPos[0]) || !std::isfinite(actor.m_vPos[1]) || !std::isfinite(actor.m_vPos[2]) ||
        !std::isfinite(actor.m_fYaw)) {
      return ::testing::AssertionFailure() << "not finite";
    }
    if (actor.m_nMotion < 0 || actor.m_nMotion > 511) return ::testing::AssertionFailure() << actor.m_nMotion;
    return ::testing::AssertionSuccess();
  }

  actor_test::CMotionSceneHost m_Motions;
  CCollTestStage m_Coll;
  Terrain::Landscape m_Ground;
  std::unique_ptr<CActorGroundQuery> m_pQuery;
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
};

TEST_F(MountedUpdateProperty, ARiderAndItsHorseStaySoundAndLinked) {
  std::mt19937 random(9134);
  CActData rider;
  CActHorse horse;
  Place(rider, GetActKindOps(kActKindOfficer), 3, 0.0f);
  Place(horse, &g_ActHorseOps, kActKindHorse, 0.0f);
  // The link is stored on both sides and set by hand here. Setting only one would fail the
  // agreement checks in the loop.
  horse.m_pRider = &rider;
  rider.m_pMount = &horse;
  int nHorseChanges = 0;
  int16_t nLast = horse.m_nMotion;
  for (int f = 0; f < 10000; ++f) {
    RandomCommand(rider, random);
    // The rider goes first and is the only one given random commands; the horse has its own full
    // frame afterwards.
    Frame(rider);
    Frame(horse);
    ASSERT_TRUE(Sound(rider)) << "frame " << f;
    ASSERT_TRUE(Sound(horse)) << "frame " << f;
    // Losing the link is allowed, but only on both sides at once. This line catches a rider whose
    // horse has forgotten it, the next one a horse whose rider has.
    ASSERT_TRUE(rider.m_pMount == nullptr || rider.m_pMount->m_pRider == &rider) << "frame " << f;
    ASSERT_TRUE(horse.m_pRider == nullptr || horse.m_pRider->m_pMount == &horse) << "frame " << f;
    if (horse.m_nMotion != nLast) ++nHorseChanges;
    nLast = horse.m_nMotion;
  }
  // Guards against an empty pass: a horse stuck in its first motion would satisfy each check
  // above.
  EXPECT_GT(nHorseChanges, 100);
}

TEST_F(MountedUpdateProperty, SiegeEnginesStaySound) {
  // One generator serves all the engines in turn, so each meets a different run of commands.
  std::mt19937 random(2208);
  for (const S_ACT_DATA_OPS* pOps : {&g_ActBatteringRamOps, &g_ActTigerTankOps, &g_ActCatapultOps}) {
    CActData engine;
    // The kind is derived from the ops table so that the two agree; the last branch covers the one
    // table left in the list.
    const int32_t nKind = pOps == &g_ActBatteringRamOps ? kActKindBatteringRam
                          : pOps == &g_ActTigerTankOps  ? kActKindTigerTank
                                                        : kActKindCatapult;
    Place(engine, pOps, nKind, 100.0f);
    for (int f = 0; f < 10000; ++f) {
      RandomCommand(engine, random);
      Frame(engine);
      ASSERT_TRUE(Sound(engine)) << nKind << " frame " << f;
    }
  }
}

}  // namespace
