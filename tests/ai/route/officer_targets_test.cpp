// The target filters over the officer records: who may be engaged at all, who stands
// near a point for a side to aim at (areas, links, hostility, distance, elevation),
// and the pick from a random start.
#include "ai/route/officer_targets.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "app/core/game_random.h"
#include "ai/officer/officer_attackable.h"
#include "tests/ai/route/destination_fixture.h"
#include "tests/support/random_draws.h"

namespace ai_test {
namespace {

// Each officer record starts on side 1 and the tests ask on behalf of side 0, so a record becomes
// a candidate once Officer() makes it active and puts it in reach. The random seed is global
// state, which is why it is saved before a test and put back after it.
class OfficerTargetsTest : public DestinationTest {
 protected:
  // Reference point in node 1 at (10500, 0, 10500); side 1's officers are side 0's
  // targets.
  void SetUp() override {
    DestinationTest::SetUp();
    // The whole array is reset, not just the records a test places, because the pick walks across
    // all of it and a leftover active record could answer first.
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      InitOfficerAiRecord(&Officers()[i], i);
      m_pState->m_OfficerEntry[i].m_dwSide = 1;
    }
    At(m_vReference, 10500.0f, 10500.0f);
    m_dwSavedSeed = GetRandomSeed();
  }
  void TearDown() override {
    SetRandomSeed(m_dwSavedSeed);
    DestinationTest::TearDown();
  }

  S_OFFICER_AI* Officers() { return m_pWorld->m_OfficerAi; }
  // Officer i active in the area at (x, y, z), of the troop whose unit AI it points to.
  S_OFFICER_AI& Officer(uint32_t i, uint8_t byArea, float fX, float fY, float fZ) {
    S_OFFICER_AI& officer = Officers()[i];
    // Assigned rather than or-ed, so a flag such as bit 23 from an earlier table row is gone when
    // the same officer is placed again.
    officer.m_dwFlags = kOfficerAiActive;
    officer.m_nAreaId = byArea;
    officer.m_vPos[0] = fX;
    officer.m_vPos[1] = fY;
    officer.m_vPos[2] = fZ;
    officer.m_vPos[3] = 1.0f;
    S_UNIT_AI& unit = m_pWorld->m_UnitAi[i];
    // The troop hangs on the unit record by index: officer 5 gets unit 5 and troop 5 %
    // kTroopCount. The availability test depends on this when it edits m_TroopAi[5].
    unit.m_pTroopAi = &m_pWorld->m_TroopAi[i % kTroopCount];
    officer.m_pUnitAi = &unit;
    return officer;
  }
  bool NearForSide0(const S_OFFICER_AI& officer) {
    return IsHostileOfficerNearPoint(officer, 1, 0, m_vReference);
  }

  float m_vReference[4];
  uint32_t m_dwSavedSeed = 0;
};

// The officer stays 500 from the point at the same height in each case, so distance and elevation
// pass and the area id alone decides. The coordinates do not move while the id changes, which
// shows that the area comes from the record and not from the position.
TEST_F(OfficerTargetsTest, AnOfficerNearThePointMustShareOrOpenlyJoinItsArea) {
  struct S_CASE {
    const char* pName;
    uint8_t m_byArea;
    bool m_bNear;
  };
  const S_CASE cases[] = {
      {"same area", 1, true},
      {"open link to node 2", 2, true},
      {"node 8 behind an open link", 8, true},
      {"node 7: a usable link but not an open one", 7, false},
      {"node 3: two links away", 3, false},
      {"node 6: linked to nothing", 6, false},
      {"no area", 128, false},
  };
  for (const S_CASE& c : cases) {
    const S_OFFICER_AI& officer = Officer(5, c.m_byArea, 11000.0f, 0.0f, 10500.0f);
    EXPECT_EQ(NearForSide0(officer), c.m_bNear) << c.pName;
  }
  // The point's own area must be a node too.
  EXPECT_FALSE(IsHostileOfficerNearPoint(Officer(5, 1, 11000.0f, 0.0f, 10500.0f), 128, 0, m_vReference));
}

// The distance limit is inclusive: 2,000 passes and 2,000.5 does not. Elevation is the height
// difference against the horizontal distance in either direction: 999 over 1,000 is just under 45
// degrees, 1,001 over 1,000 just above. Straight above is only 10 away but stands at 90 degrees,
// so it fails on the angle.
TEST_F(OfficerTargetsTest, AnOfficerNearThePointIsAHostileWithin2000AndPiOver4) {
  struct S_CASE {
    const char* pName;
    float m_fDx;
    float m_fY;
    uint32_t m_dwOfficerSide;
    bool m_bNear;
  };
  const S_CASE cases[] = {
      {"1,000 away", 1000.0f, 0.0f, 1, true},
      {"exactly 2,000", 2000.0f, 0.0f, 1, true},
      {"2,000.5", 2000.5f, 0.0f, 1, false},
      {"a friend", 1000.0f, 0.0f, 0, false},
      {"a side of no one", 1000.0f, 0.0f, 3, false},
      {"999 above at 1,000", 1000.0f, 999.0f, 1, true},
      {"1,001 above at 1,000", 1000.0f, 1001.0f, 1, false},
      {"1,001 below at 1,000", 1000.0f, -1001.0f, 1, false},
      {"straight above", 0.0f, 10.0f, 1, false},
  };
  for (const S_CASE& c : cases) {
    // The side is read from the battle state's officer entry, not from the AI record, so Officer()
    // does not touch it and each case has to set it.
    m_pState->m_OfficerEntry[5].m_dwSide = c.m_dwOfficerSide;
    const S_OFFICER_AI& officer = Officer(5, 1, 10500.0f + c.m_fDx, c.m_fY, 10500.0f);
    EXPECT_EQ(NearForSide0(officer), c.m_bNear) << c.pName;
  }
  // Side, area and position would all pass here, so a false result can come only from the cleared
  // active flag.
  m_pState->m_OfficerEntry[5].m_dwSide = 1;
  S_OFFICER_AI& officer = Officer(5, 1, 11000.0f, 0.0f, 10500.0f);
  officer.m_dwFlags = 0;
  EXPECT_FALSE(NearForSide0(officer)) << "inactive";
}

TEST_F(OfficerTargetsTest, AvailabilityLeavesOutHeldBusyAndBaseSiteOfficers) {
  struct S_CASE {
    const char* pName;
    // A plain function pointer is enough because the lambdas capture nothing. Each one changes an
    // otherwise available officer, its troop or the cell under it.
    void (*pfnSet)(S_OFFICER_AI& officer, S_TROOP_AI& troop, S_AREA_CELL& cell);
    bool m_bAvailable;
  };
  const S_CASE cases[] = {
      {"plain", [](S_OFFICER_AI&, S_TROOP_AI&, S_AREA_CELL&) {}, true},
      {"inactive", [](S_OFFICER_AI& o, S_TROOP_AI&, S_AREA_CELL&) { o.m_dwFlags = 0; }, false},
      {"troop bit 17", [](S_OFFICER_AI&, S_TROOP_AI& t, S_AREA_CELL&) { t.m_dwFlags |= 1u << 17; }, false},
      {"troop held (state 9)", [](S_OFFICER_AI&, S_TROOP_AI& t, S_AREA_CELL&) { t.m_dwMoveState = 9; }, false},
      {"troop held, officer flag 23",
       [](S_OFFICER_AI& o, S_TROOP_AI& t, S_AREA_CELL&) { t.m_dwMoveState = 9, o.m_dwFlags |= 1u << 23; }, true},
      {"troop state 8", [](S_OFFICER_AI&, S_TROOP_AI& t, S_AREA_CELL&) { t.m_dwMoveState = 8; }, true},
      {"action 37", [](S_OFFICER_AI& o, S_TROOP_AI&, S_AREA_CELL&) { o.m_nAction = 37; }, false},
      {"role 18", [](S_OFFICER_AI& o, S_TROOP_AI&, S_AREA_CELL&) { o.m_nRole = 18; }, false},
      {"on a base site of its own area", [](S_OFFICER_AI&, S_TROOP_AI&, S_AREA_CELL& c) { c.m_byBaseSlot = 0; }, false},
      {"on a base site of another area",
       [](S_OFFICER_AI&, S_TROOP_AI&, S_AREA_CELL& c) { c.m_byBaseSlot = 0, c.m_byDefaultNode = 2; }, true},
      {"no unit record", [](S_OFFICER_AI& o, S_TROOP_AI&, S_AREA_CELL&) { o.m_pUnitAi = nullptr; }, true},
  };
  // The officer's position (10500, 10500) falls in cell (10, 10), as cells are 1000 units wide.
  // The base site cases edit this cell.
  S_AREA_CELL& cell = m_pState->m_AreaCell[10 * kAreaGridSize + 10];
  const S_AREA_CELL saved = cell;
  for (const S_CASE& c : cases) {
    // Cases change the cell, the record and the troop in place, so all three go back to their
    // defaults before pfnSet runs. Officer() also restores the unit pointer that the last case
    // clears.
    cell = saved;
    S_OFFICER_AI& officer = Officer(5, 1, 10500.0f, 0.0f, 10500.0f);
    officer.m_nAction = 0;
    officer.m_nRole = 1;
    S_TROOP_AI& troop = m_pWorld->m_TroopAi[5];
    troop.m_dwFlags = kTroopAiActive;
    troop.m_dwMoveState = 0;
    c.pfnSet(officer, troop, cell);
    EXPECT_EQ(IsAvailableOfficer(officer), c.m_bAvailable) << c.pName;
    // The near filter must agree with availability in each row. The officer stands exactly on the
    // reference point, so the plain case also shows that zero distance at equal height counts as
    // near.
    EXPECT_EQ(NearForSide0(officer), c.m_bAvailable) << c.pName;
  }
  cell = saved;
}

TEST_F(OfficerTargetsTest, ThePickStartsAtARandomRecordAndTakesTheFirstNearHostile) {
  Officer(10, 1, 11000.0f, 0.0f, 10500.0f);
  Officer(140, 2, 12500.0f, 0.0f, 10500.0f);
  Officer(60, 1, 30000.0f, 0.0f, 30000.0f);   // far from the point
  Officer(100, 1, 10600.0f, 0.0f, 10500.0f);  // a friend
  m_pState->m_OfficerEntry[100].m_dwSide = 0;

  // The one draw mod 150 starts the walk at records 5, 100 and 145.
  struct S_CASE {
    uint32_t m_dwStart;
    float m_fPickedX;
  };
  // From 5 the walk goes up to record 10. From 100 it passes the friend there and reaches 140,
  // which is exactly 2,000 away in an openly linked area. From 145 it runs off the end, wraps to
  // record 0 and finds 10 again.
  for (const S_CASE& c : {S_CASE{5, 11000.0f}, S_CASE{100, 12500.0f}, S_CASE{145, 11000.0f}}) {
    const uint32_t dwSeed = test_support::SeedDrawing(c.m_dwStart);
    SetRandomSeed(dwSeed);
    float vOut[4] = {};
    ASSERT_TRUE(PickAttackableOfficerFromRandomStart(std::span<const S_OFFICER_AI, kOfficerAiCount>(Officers(),
                                                                                                    kOfficerAiCount),
                                                     0, m_vReference, vOut))
        << c.m_dwStart;
    EXPECT_EQ(vOut[0], c.m_fPickedX) << c.m_dwStart;
    EXPECT_EQ(vOut[2], 10500.0f);
    EXPECT_EQ(vOut[3], 1.0f);
    // One step of the generator in wrapping 32-bit arithmetic. The seed is shared, so an extra or
    // missing draw would shift the numbers that later callers get.
    EXPECT_EQ(GetRandomSeed(), dwSeed * 1103515245u + 12345u) << "one draw";
  }

  // Nobody near a point in node 5: no answer, the output untouched, still one draw.
  float vPoint[4];
  At(vPoint, 20500.0f, 10500.0f);
  // Four distinct values, so that a write to the output on failure would show.
  float vOut[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  const uint32_t dwSeed = GetRandomSeed();
  EXPECT_FALSE(PickAttackableOfficerFromRandomStart(
      std::span<const S_OFFICER_AI, kOfficerAiCount>(Officers(), kOfficerAiCount), 0, vPoint, vOut));
  EXPECT_EQ(vOut[0], 1.0f);
  EXPECT_EQ(vOut[3], 4.0f);
  EXPECT_EQ(GetRandomSeed(), dwSeed * 1103515245u + 12345u);
}

}  // namespace
}  // namespace ai_test
