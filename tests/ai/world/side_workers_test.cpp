// The worker lists: adding and re-adding a worker, the refresh as soldiers leave, lose
// their class or go abstract, and the count of those at work, an officer at work when
// its actor plays a work motion.
#include "ai/world/side_workers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "tests/ai/ai_units_fixture.h"

namespace {

using ai_test::AiUnitsTest;

constexpr uint32_t kListWorkerType = 300;
constexpr uint32_t kListOtherType = 301;
constexpr uint32_t kListJob = 4;

// Takes unit, officer, member, the order of the fields in the record. AddSlotWorker takes unit,
// member, officer, so the last two swap between a call and its expected value.
S_SIDE_WORKER Worker(uint32_t dwUnit, uint32_t dwOfficer, uint32_t dwMember) {
  return {static_cast<uint16_t>(dwUnit), static_cast<uint16_t>(dwOfficer), static_cast<uint16_t>(dwMember)};
}

bool Same(const S_SIDE_WORKER& a, const S_SIDE_WORKER& b) {
  return a.m_wUnit == b.m_wUnit && a.m_wOfficer == b.m_wOfficer && a.m_wMember == b.m_wMember;
}

TEST(SideWorkersTest, AddingTakesTheLastFreePlaceOrRefreshesTheSameMember) {
  SideWorkers workers;
  EXPECT_FALSE(AddSlotWorker(workers, 0, 5, 1, 7)) << "no places";
  ASSERT_TRUE(AddSlotWorker(workers, 4, 5, 1, 7));
  EXPECT_TRUE(Same(workers[3], Worker(5, 7, 1))) << "the last free place";
  ASSERT_TRUE(AddSlotWorker(workers, 4, 5, 1, 9));
  EXPECT_TRUE(Same(workers[3], Worker(5, 9, 1))) << "the same member takes the new officer";
  EXPECT_TRUE(Same(workers[2], S_SIDE_WORKER{}));
  ASSERT_TRUE(AddSlotWorker(workers, 2, 6, 0, 150));
  EXPECT_TRUE(Same(workers[1], Worker(6, 150, 0))) << "only the first two places are walked";
  // Places 0 and 2 are still free, so these two workers take 2 and then 0. With all four taken a
  // new member is refused, even under a count of 99.
  ASSERT_TRUE(AddSlotWorker(workers, 4, 8, 2, 3));
  ASSERT_TRUE(AddSlotWorker(workers, 4, 8, 3, 4));
  EXPECT_FALSE(AddSlotWorker(workers, 4, 8, 4, 5)) << "full";
  EXPECT_FALSE(AddSlotWorker(workers, 99, 8, 4, 5)) << "a count past four walks four places";
}

class SideWorkersRefreshTest : public AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    JobFileRecord job{};
    job[0] = 4;
    job[69] = kListOtherType;   // member 1
    // Word 68 + m holds the unit type of member m, here for members 1 to 3. The class belongs to
    // that type: members 2 and 3 get the slot class, member 1 the assignment class.
    job[70] = kListWorkerType;  // member 2
    job[71] = kListWorkerType;  // member 3
    WriteJobs({{kListJob, job}});
    UnitType(kListWorkerType).m_nWord[S_UNIT_TYPE::kWordVariant] = kSlotWorkerClass;
    UnitType(kListOtherType).m_nWord[S_UNIT_TYPE::kWordVariant] = kAssignmentWorkerClass;
    PlaceTroop(0, 0, 1, 0.0f, 0.0f);
    PlaceUnit(12, 0, 1, 0.0f, 0.0f);
    S_UNIT& unit = m_pState->m_Unit[12];
    unit.m_dwJob = kListJob;
    unit.m_dwUnitType = kListWorkerType;
    unit.m_dwWord7 = 4;              // members 0-3
    unit.m_dwFirstMask = 0xf;        // all present
    // Bit m stands for member m: 0x5 is binary 0101, so members 1 and 3 are present but abstract.
    unit.m_dwSecondMask = 0x5;       // members 0 and 2 on the field
  }
};

TEST_F(SideWorkersRefreshTest, WorkersLeaveWithTheirUnitTheirClassOrTheirPresence) {
  struct Case {
    const char* name;
    S_SIDE_WORKER worker;
    bool bPlayerNear;
    S_SIDE_WORKER after;
  };
  // A default worker is the empty place, so a removed worker and a place that never had one
  // compare equal.
  const S_SIDE_WORKER kNone{};
  // An abstract member keeps its place only while no player is near, and its officer gives way to
  // 150; with a player near it loses the place. The wrong class, a number outside the four members
  // or a unit without an active record empties the place as well.
  const Case cases[] = {
      {"leader on the field", Worker(12, 7, 0), false, Worker(12, 7, 0)},
      {"member 2 on the field, player near", Worker(12, 7, 2), true, Worker(12, 7, 2)},
      {"member 3 abstract", Worker(12, 7, 3), false, Worker(12, 150, 3)},
      {"member 3 abstract, player near", Worker(12, 7, 3), true, kNone},
      {"member 1 of another class", Worker(12, 7, 1), false, kNone},
      {"member past the count", Worker(12, 7, 4), false, kNone},
      {"member number 31", Worker(12, 7, 31), false, kNone},
      {"unit without an active record", Worker(13, 7, 0), false, kNone},
      {"unit index past the units", Worker(4000, 7, 0), false, kNone},
      {"empty place", kNone, true, kNone},
  };
  for (const Case& c : cases) {
    SideWorkers workers;
    workers[1] = c.worker;
    RefreshSlotWorkers(World().m_UnitAi, workers, c.bPlayerNear);
    EXPECT_TRUE(Same(workers[1], c.after)) << c.name;
  }
  // A member that is no longer present goes.
  m_pState->m_Unit[12].m_dwFirstMask = 0xb;
  // The mask 0xb is binary 1011, which drops bit 2 while the second mask 0x5 still has it, so a
  // member on the field must be present too.
  SideWorkers workers;
  workers[0] = Worker(12, 7, 2);
  RefreshSlotWorkers(World().m_UnitAi, workers, false);
  EXPECT_TRUE(Same(workers[0], S_SIDE_WORKER{}));
  // Assignments want the other class: member 1 stays there.
  workers[0] = Worker(12, 7, 1);
  RefreshAssignmentWorkers(World().m_UnitAi, workers, false);
  EXPECT_TRUE(Same(workers[0], Worker(12, 150, 1)));
}

TEST_F(SideWorkersRefreshTest, OfficersCountWhileTheirActorsWork) {
  auto pActors = std::make_unique<CActWorld>();
  pActors->ResetAll();
  CActionMgr mgr;
  mgr.m_pActWorld = pActors.get();
  // The count reaches the actors through this global manager, which is a local of this test, so it
  // has to be cleared before the test returns.
  SetBattleActionMgr(&mgr);
  auto pMotions = std::make_unique<CUnitMotionData>();
  pMotions->m_aMotionRows[5].adwFlags[0] = 1u << 6;  // a work motion
  CActData& actor = pActors->m_aOfficer[7];
  actor.m_pUnitData = pMotions.get();
  actor.m_nMotion = 5;
  World().m_OfficerAi[7].m_dwFlags = kOfficerAiActive;

  SideWorkers workers;
  workers[0] = Worker(12, 7, 0);      // at work
  workers[1] = Worker(12, 150, 1);    // abstract: counts
  workers[2] = Worker(12, 200, 2);    // an officer index past the records: no officer
  // Officer 7 counts through its motion, while officers 150 and 200 name no record and count
  // without one. The cases below therefore fall to 2 when officer 7 alone drops out.
  EXPECT_EQ(CountSlotWorkers(World().m_OfficerAi, workers), 3u);
  actor.m_nMotion = 4;
  EXPECT_EQ(CountSlotWorkers(World().m_OfficerAi, workers), 2u) << "not a work motion";
  actor.m_nMotion = 5;
  World().m_OfficerAi[7].m_dwFlags = 0;
  EXPECT_EQ(CountSlotWorkers(World().m_OfficerAi, workers), 2u) << "inactive record";
  World().m_OfficerAi[7].m_dwFlags = kOfficerAiActive;
  actor.m_pUnitData = nullptr;
  EXPECT_EQ(CountSlotWorkers(World().m_OfficerAi, workers), 2u) << "an actor without unit data";
  // One call both clears the global and sets up the last case.
  SetBattleActionMgr(nullptr);
  // With the unit data restored, the missing manager is the only reason officer 7 does not count.
  actor.m_pUnitData = pMotions.get();
  EXPECT_EQ(CountSlotWorkers(World().m_OfficerAi, workers), 2u) << "no actors";
}

}  // namespace
