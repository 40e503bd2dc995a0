// The gimmick manager: counts and blocks by stage, registration by number, role and
// group (and what it refuses), the frame order, the accessors, the attack line and
// the command table; the switch kinds and the water level.
#include "stage/managers/stage_gimmick_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "battle/state/game_mode_state.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/stage_scene.h"
#include "tests/stage/gimmick_fixture.h"

namespace {

using namespace gimmick_test;

using StageGimmickManagerTest = GimmickStageTest;

TEST_F(StageGimmickManagerTest, CountsComeFromThePlacedObjectsAndTheStage) {
  Place(kTypeGateMain, 0x40, 0);
  Place(kTypeGateMain, 0x40, 1);
  Place(kTypeTurret, 0x49, 0);
  Place(kTypeCartBody, 0x4a, 0);
  Place(kTypeCartBody, 0x4b, 0);
  Place(kTypeCartBody, 0x4b, 1);
  Place(kTypeHazardSurface, -1, -1);
  Place(kTypeBreakable, 0x42, 0);
  Place(kTypeMover, 0x47, 0);
  Place(kTypePlain, 0x47, 1);  // not kind 20: no mover
  Place(kTypePlain, 0x48, 0);
  Place(kTypeVariant1, 0x4d, 3);
  Place(kTypeShipAttached, 0x46, 0);
  Place(kTypeVesselAttached, 0x45, 0);
  CStageGimmickManager* m = BuildStage(13);
  const uint32_t aExpected[14] = {2, 8, 1, 0, 1, 1, 4, 1, 1, 1, 1, 2, 1, 1};
  for (uint32_t s = 0; s < 14; ++s) EXPECT_EQ(m->GetValue(s), aExpected[s]) << "selector " << s;
  EXPECT_EQ(m->GetValue(14), 0u);
  EXPECT_EQ(m->GetValue(0xffffffffu), 0u);
  EXPECT_EQ(m->m_nBaseSwitchCount, 2u);
  EXPECT_EQ(m->m_nStage, 13u);
  EXPECT_NE(m->m_pShips, nullptr);
  EXPECT_NE(m->m_pVessel, nullptr);
  EXPECT_EQ(m->m_pVolley, nullptr);
}

}  // namespace
