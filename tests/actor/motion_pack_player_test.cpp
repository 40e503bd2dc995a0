// A writer-built motion set played by the motion player: the end frame of a motion is
// the whole frame count its pack gave it, whether the file wrote seconds or frames.
#include <gtest/gtest.h>

#include "actor/core/act_kinds.h"
#include "actor/motion/act_motion_player.h"
#include "actor/resources/motion_data_mgr.h"
#include "tests/actor/motion_set_fixture.h"

namespace {

using MotionPackPlayerTest = actor_test::MotionSetTest;

TEST_F(MotionPackPlayerTest, ChangeMotionEndsAtTheSettledFrameCount) {
  tools::UnitMotionFile f;
  f.own[0] = Motion(1.25f, true);  // seconds
  f.own[1] = Motion(30.0f);        // frames
  f.own[2] = Motion(0.5f, true);
  tools::SetUnitMotionRow(f, 0, 0, 0);
  tools::SetUnitMotionRow(f, 1, 0, 1);
  tools::SetUnitMotionRow(f, 2, 0, 2);
  PutSet(47, f);
  OpenArchive();
  m_Mgr.Init();
  CUnitMotionSet* pUnit = LoadSet(47);
  ASSERT_NE(pUnit, nullptr);

  CActPlayer actor;
  actor.SetOps(&g_ActHumanOps);
  actor.Activate();
  actor.m_nActKind = 0;
  actor.m_pUnitData = pUnit;
  struct Case {
    int16_t nMotion;
    float fLimit;
    float fEnd;
  };
  for (const Case& c : {Case{0, 1000.0f, 75.0f}, Case{1, 1000.0f, 30.0f}, Case{2, 1000.0f, 30.0f},
                        Case{0, 40.0f, 40.0f}}) {
    ChangeMotion(&actor, c.nMotion, 0.0f, c.fLimit);
    EXPECT_EQ(actor.m_fMotionEnd, c.fEnd) << c.nMotion;  // exact: whole frames, no hair off
    EXPECT_EQ(GetMotionFrameCount(actor.m_pMotionData), c.nMotion == 0 ? 75.0f : 30.0f);
  }
  actor.m_pUnitData = nullptr;
}

}  // namespace
