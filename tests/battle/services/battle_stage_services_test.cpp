/*
 * Checks that the stage and view free functions pass their calls on to whichever provider is
 * registered, and that they return false with the outputs unchanged when there is none. Each test
 * runs in three steps: no provider, a double alive in an inner scope, then no provider again. The
 * doubles share one registration per service, so each test starts by asserting that the slot is
 * empty.
 */
#include "battle/services/battle_stage_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/services/battle_view_services.h"
#include "tests/battle/services/battle_stage_double.h"
#include "tests/battle/services/battle_view_double.h"

namespace {

TEST(BattleStageServices, CallsGoToTheRegisteredStageAndFindNothingWithoutIt) {
  ASSERT_EQ(GetBattleStageServices(), nullptr);
  const float vPosition[4] = {1200.0f, 10000.0f, 3400.0f, 1.0f};
  float fHeight = -1.0f;
  uint32_t dwGimmick = 99;
  float vNormal[4] = {7, 7, 7, 7};
  // Without the stage: nothing found, no flag, outputs untouched; asked twice, as the
  // debug output reports each query once.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(GetGimmickFloorHeight(vPosition, &fHeight, &dwGimmick));
    EXPECT_FALSE(TestCellFlag(1, vPosition));
    AdvanceCollQueryStamp();
    EXPECT_FALSE(StageCollFindGround(vPosition, &fHeight, vNormal));
  }
  EXPECT_EQ(fHeight, -1.0f);
  EXPECT_EQ(dwGimmick, 99u);
  EXPECT_EQ(vNormal[0], 7.0f);

  {
    CBattleStageDouble stage;
    EXPECT_EQ(GetBattleStageServices(), &stage);
    stage.m_bGimmickFloor = true;
    // Bit 3 alone is set, giving a mask of 8, so the query for flag 3 succeeds and the one for
    // flag 1 fails.
    stage.m_dwCellFlags = 1u << 3;
    stage.m_bGround = true;
    EXPECT_TRUE(GetGimmickFloorHeight(vPosition, &fHeight, &dwGimmick));
    EXPECT_EQ(fHeight, 250.0f);
    EXPECT_EQ(dwGimmick, 3u);
    EXPECT_TRUE(TestCellFlag(3, vPosition));
    EXPECT_FALSE(TestCellFlag(1, vPosition));
    AdvanceCollQueryStamp();
    // The two advances in the loop above had no stage to reach, so this one is the first it
    // counts.
    EXPECT_EQ(stage.m_dwStamp, 1u);
    EXPECT_TRUE(StageCollFindGround(vPosition, &fHeight, vNormal));
    EXPECT_EQ(fHeight, 120.0f);
    EXPECT_EQ(vNormal[1], 1.0f);
    EXPECT_EQ(stage.CallNames(),
              (std::vector<std::string>{"gimmick floor", "cell flag 3", "cell flag 1", "stamp", "ground"}));
  }
  EXPECT_EQ(GetBattleStageServices(), nullptr);
}

TEST(BattleViewServices, GroundPlaneComesFromTheRegisteredSceneAndIsMissingWithoutIt) {
  ASSERT_EQ(GetBattleViewServices(), nullptr);
  const float vPosition[4] = {500.0f, 0.0f, 600.0f, 1.0f};
  float fHeight = -1.0f;
  float vNormal[4] = {7, 7, 7, 7};
  EXPECT_FALSE(GetGroundPlane(vPosition, &fHeight, vNormal));
  EXPECT_EQ(fHeight, -1.0f);

  {
    CBattleViewDouble view;
    EXPECT_EQ(GetBattleViewServices(), &view);
    EXPECT_TRUE(GetGroundPlane(vPosition, &fHeight, vNormal));
    EXPECT_EQ(fHeight, 35.0f);
    EXPECT_EQ(vNormal[1], 1.0f);
    // The array was filled with 7, so a zero here shows that the fourth component is written too.
    EXPECT_EQ(vNormal[3], 0.0f);
    EXPECT_EQ(view.m_fLastX, 500.0f);
    EXPECT_EQ(view.m_fLastZ, 600.0f);
    view.m_bGround = false;
    EXPECT_FALSE(GetGroundPlane(vPosition, &fHeight, vNormal));
    // The double counts a call before it looks for ground, so the failed query makes two; the one
    // made before it existed is not counted.
    EXPECT_EQ(view.m_nCalls, 2);
  }
  EXPECT_EQ(GetBattleViewServices(), nullptr);
}

}  // namespace
