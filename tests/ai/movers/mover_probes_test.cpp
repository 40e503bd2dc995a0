#include "ai/movers/mover_probes.h"

#include <gtest/gtest.h>

#include <limits>

#include "ai/horses/horse_movers.h"
#include "ai/driver/officer_commands.h"
#include "ai/movers/officer_movers.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "battle/core/battle_state.h"

namespace {

// With no battle running (no battle state, world, stage or players) the battle's own
// answers keep every mover in place and every think returns.
TEST(MoverDefaultProbes, WithoutABattleTheMoversStayInPlace) {
  ASSERT_EQ(GetBattleState(), nullptr);
  RestoreMoverProbes();
  const float vTarget[4] = {50000.0f, 0.0f, 50000.0f, 1.0f};

  S_OFFICER_AI officer{};
  InitOfficerAiRecord(&officer, 9);
  officer.m_dwFlags = kOfficerAiActive;
  officer.m_vPos[0] = 1000.0f;
  officer.m_vPos[2] = 1000.0f;
  officer.m_vPos[3] = 1.0f;
  SetOfficerButtons(officer, kOfficerButton2);
  EXPECT_TRUE(MoveTowardPosition(&officer, vTarget, 3, 50.0f));
  EXPECT_EQ(GetOfficerButtons(officer), 0u);
  EXPECT_TRUE(MoveTowardPositionGuarded(&officer, vTarget, 3, 50.0f));
  EXPECT_TRUE(FaceTowardPositionWide(&officer, vTarget, 3));
  EXPECT_EQ(officer.m_vPos[0], 1000.0f);

  S_HORSE_AI horse{};
  InitHorseAiRecord(&horse, 2);
  horse.m_vPos[0] = 2000.0f;
  horse.m_vPos[2] = 2000.0f;
  CHorseActions context;
  context.m_pCurrent = &horse;
  horse.m_dwButtons[0] = static_cast<uint32_t>(kOfficerButton4);
  EXPECT_TRUE(MoveHorseTo(&context, vTarget, 3, 100.0f));
  EXPECT_EQ(horse.m_dwButtons[0], 0u);
  EXPECT_TRUE(RunHorseTo(&context, vTarget, 3, 100.0f));
  // No player's officer on the field is farther than every limit; the cell off the
  // field still refuses the warp.
  const S_MOVER_PROBES& probes = GetDefaultMoverProbes();
  EXPECT_EQ(probes.pfnNearestPlayerOfficerDistance(horse.m_vPos), std::numeric_limits<float>::max());
  EXPECT_EQ(probes.pfnNearestPlayerDistance(vTarget), std::numeric_limits<float>::max());
  EXPECT_FALSE(WarpHorseTo(&context, vTarget, 0.0f));
  EXPECT_EQ(horse.m_dwFlags & kHorseAiWarp, 0u);
}

}  // namespace
