/*
 * Checks when scheduled battle tasks are called and how their table is stored. The tasks are plain
 * functions that append their argument and the current run number to a global list, which the
 * tests then filter by argument. The tests cover first calls and periods, additions during a run,
 * full tables, and countdowns saved to and restored from the game data. A second fixture adds the
 * engine system and heap, so that the scheduler can allocate, own and return its table.
 */
#include "battle/core/battle_task_scheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/dx9_system.h"

namespace {

// What the tasks did: (argument, run number) of every call.
struct S_CALL {
  uint32_t dwArgument;
  uint32_t dwRun;
};
// Global because a task is a bare function with a single number as argument and has no way to
// reach the fixture. SetUp clears it between tests.
std::vector<S_CALL> g_aCalls;
uint32_t g_dwRun = 0;

void RecordTask(uint32_t dwArgument) { g_aCalls.push_back({dwArgument, g_dwRun}); }

// Runs the scheduler, numbering the runs from 1.
void RunFrames(CBattleTaskScheduler& scheduler, uint32_t dwFrames) {
  for (uint32_t i = 0; i < dwFrames; ++i) {
    // Raised before Run, so calls made during the first run are recorded as run 1.
    ++g_dwRun;
    scheduler.Run();
  }
}

// Keeps the order of the recorded calls, so the result ascends and can be compared directly with a
// list of expected runs.
std::vector<uint32_t> RunsOf(uint32_t dwArgument) {
  std::vector<uint32_t> adwRuns;
  for (const S_CALL& call : g_aCalls) {
    if (call.dwArgument == dwArgument) adwRuns.push_back(call.dwRun);
  }
  return adwRuns;
}

class BattleTaskSchedulerTest : public testing::Test {
 protected:
  void SetUp() override {
    g_aCalls.clear();
    g_dwRun = 0;
    // Rebinding the built-in entries replaces their unset values by zeros and leaves the table
    // empty for the test.
    ASSERT_TRUE(m_Scheduler.SetStorage(m_Scheduler.GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount));
  }

  CBattleTaskScheduler m_Scheduler;
};

// Uses no fixture, because the fixture's SetUp binds storage and would wipe the unset values this
// test looks for.
TEST(BattleTaskSchedulerBuild, AFreshSchedulerHasAnEmptyTableOfUnsetEntries) {
  CBattleTaskScheduler scheduler;
  EXPECT_EQ(scheduler.GetEntries(), scheduler.GetBuiltInEntries());
  EXPECT_EQ(scheduler.GetCapacity(), 256u);
  EXPECT_EQ(scheduler.GetCount(), 0u);
  EXPECT_FALSE(scheduler.OwnsEntries());
  EXPECT_EQ(scheduler.GetEntries()[255].m_dwCountdown, 0xFFFFFFFFu);
  EXPECT_EQ(scheduler.GetEntries()[255].m_dwPeriod, 0xFFFFFFFFu);
  EXPECT_EQ(scheduler.GetEntries()[255].m_pfnCallback, nullptr);

  // Binding empties the table to zeros.
  S_BATTLE_TASK aEntries[3];
  ASSERT_TRUE(scheduler.SetStorage(aEntries, 3));
  EXPECT_EQ(scheduler.GetEntries(), aEntries);
  EXPECT_EQ(scheduler.GetCapacity(), 3u);
  EXPECT_EQ(aEntries[2].m_dwCountdown, 0u);
  EXPECT_EQ(aEntries[2].m_dwPeriod, 0u);
  EXPECT_EQ(&CBattleTaskScheduler::GetInstance(), &CBattleTaskScheduler::GetInstance());
}

// A phase of n gives the first call in run n + 1, then one in each period. Phase 59 with period 60
// is called in runs 60 and 120.
TEST_F(BattleTaskSchedulerTest, APhaseIsTheNumberOfRunsBeforeTheFirstCall) {
  m_Scheduler.Add(0, 60, &RecordTask, 1);
  m_Scheduler.Add(59, 60, &RecordTask, 2);
  m_Scheduler.Add(3, 1, &RecordTask, 3);
  RunFrames(m_Scheduler, 120);
  EXPECT_EQ(RunsOf(1), (std::vector<uint32_t>{1, 61}));
  EXPECT_EQ(RunsOf(2), (std::vector<uint32_t>{60, 120}));
  // Period 1: every run from the fourth on.
  const std::vector<uint32_t> adwRuns = RunsOf(3);
  // Runs 4 to 120 are 120 - 3 = 117 calls.
  ASSERT_EQ(adwRuns.size(), 117u);
  EXPECT_EQ(adwRuns.front(), 4u);
  EXPECT_EQ(adwRuns.back(), 120u);
}

// Lets the task reach the scheduler that is running it; it has to be set before the first run.
CBattleTaskScheduler* g_pAddingScheduler = nullptr;
void AddingTask(uint32_t dwArgument) {
  RecordTask(dwArgument);
  // Adding 100 keeps the new task's calls apart from its parent's: argument 1 adds a task with
  // argument 101.
  g_pAddingScheduler->Add(0, 60, &RecordTask, dwArgument + 100);
}

TEST_F(BattleTaskSchedulerTest, ATaskAddedDuringARunStartsNextFrame) {
  g_pAddingScheduler = &m_Scheduler;
  // The period of 1000 makes the task run once in this test, so it adds exactly one other.
  m_Scheduler.Add(0, 1000, &AddingTask, 1);
  RunFrames(m_Scheduler, 1);
  // The new task counts at once, although the run in progress does not call it.
  EXPECT_EQ(m_Scheduler.GetCount(), 2u);
  EXPECT_TRUE(RunsOf(101).empty());
  RunFrames(m_Scheduler, 1);
  EXPECT_EQ(RunsOf(101), (std::vector<uint32_t>{2}));
}

TEST_F(BattleTaskSchedulerTest, AFullTableDropsTasksButTheStaggerCounterMovesOn) {
  // RegisterStaggeredTask is given no scheduler and adds to the shared instance, so the test has
  // to bind its small table there.
  CBattleTaskScheduler& instance = CBattleTaskScheduler::GetInstance();
  S_BATTLE_TASK aEntries[2];
  ASSERT_TRUE(instance.SetStorage(aEntries, 2));

  uint32_t dwCounter = 58;
  RegisterStaggeredTask(dwCounter, &RecordTask, 7);
  EXPECT_EQ(dwCounter, 59u);
  // The counter is the phase of the task and then moves on modulo 60: 58 becomes 59, and 59 wraps
  // to 0.
  RegisterStaggeredTask(dwCounter, &RecordTask, 8);
  EXPECT_EQ(dwCounter, 0u);
  RegisterStaggeredTask(dwCounter, &RecordTask, 9);  // dropped
  EXPECT_EQ(dwCounter, 1u);
  instance.Add(0, 1, &RecordTask, 10);  // dropped as well
  EXPECT_EQ(instance.GetCount(), 2u);
  EXPECT_EQ(aEntries[0].m_dwCountdown, 58u);
  EXPECT_EQ(aEntries[0].m_dwPeriod, 60u);
  EXPECT_EQ(aEntries[0].m_dwArgument, 7u);
  EXPECT_EQ(aEntries[1].m_dwCountdown, 59u);

  // A counter that came from elsewhere still gives a phase below 60.
  ASSERT_TRUE(instance.SetStorage(aEntries, 2));
  dwCounter = 61;
  // 61 is reduced to 61 - 60 = 1 for the phase, and the counter continues from there to 2.
  RegisterStaggeredTask(dwCounter, &RecordTask, 11);
  EXPECT_EQ(aEntries[0].m_dwCountdown, 1u);
  EXPECT_EQ(dwCounter, 2u);

  // The shared instance outlives this test, while the table is a local array; rebinding keeps it
  // from pointing at dead stack memory.
  ASSERT_TRUE(instance.SetStorage(instance.GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount));
}

TEST_F(BattleTaskSchedulerTest, CountdownsComeBackFromTheSaveOnlyWhenResuming) {
  CGameModeState& mode = GetGameModeState();
  uint8_t* pbySaved = GetGameData()->GetImage() + 13228;
  // The 1024 bytes are 256 countdowns of 4 bytes. The game data is shared, so the original bytes
  // are kept and put back at the end.
  std::vector<uint8_t> abyKept(pbySaved, pbySaved + 1024);
  for (uint32_t i = 0; i < 256; ++i) {
    // Values from 1000 up can't be confused with the tasks' own countdowns of 0 to 2.
    const uint32_t dwValue = 1000 + i;
    std::memcpy(pbySaved + i * 4, &dwValue, 4);
  }
  for (uint32_t i = 0; i < 3; ++i) m_Scheduler.Add(i, 60, &RecordTask, i);

  mode.ClearFlagBits(kGameModeFlagResume);
  m_Scheduler.RestoreCountdowns();
  EXPECT_EQ(m_Scheduler.GetEntries()[1].m_dwCountdown, 1u);

  mode.SetFlagBits(kGameModeFlagResume);
  m_Scheduler.RestoreCountdowns();
  EXPECT_EQ(m_Scheduler.GetEntries()[0].m_dwCountdown, 1000u);
  EXPECT_EQ(m_Scheduler.GetEntries()[1].m_dwCountdown, 1001u);
  // Entry 255 holds no task, yet is restored too: the restore covers the table's capacity, not its
  // task count.
  EXPECT_EQ(m_Scheduler.GetEntries()[255].m_dwCountdown, 1255u);
  EXPECT_EQ(m_Scheduler.GetEntries()[1].m_dwPeriod, 60u);

  uint32_t adwSaved[kSavedCountdownCount];
  m_Scheduler.SaveCountdowns(adwSaved);
  EXPECT_EQ(adwSaved[0], 1000u);
  EXPECT_EQ(adwSaved[255], 1255u);

  // A smaller table takes only its own entries' countdowns.
  S_BATTLE_TASK aEntries[4];
  ASSERT_TRUE(m_Scheduler.SetStorage(aEntries, 4));
  m_Scheduler.RestoreCountdowns();
  EXPECT_EQ(aEntries[3].m_dwCountdown, 1003u);
  m_Scheduler.SaveCountdowns(adwSaved);
  EXPECT_EQ(adwSaved[3], 1003u);
  // The same array held 1004 and 1255 here after the first save, so the zeros show that saving
  // also fills the places beyond a smaller table.
  EXPECT_EQ(adwSaved[4], 0u);
  EXPECT_EQ(adwSaved[255], 0u);

  mode.ClearFlagBits(kGameModeFlagResume);
  std::memcpy(pbySaved, abyKept.data(), abyKept.size());
}

// An array from the game heap's engine allocator needs the engine system and a laid heap.
class BattleTaskSchedulerHeapTest : public BattleTaskSchedulerTest {
 protected:
  // Memory from std::aligned_alloc has to be released with std::free, not with delete.
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  static constexpr size_t kSystemBlockSize = 1u << 20;
  static constexpr size_t kRegionSize = 1u << 20;
  static constexpr size_t kEngineBlockSize = CGameHeap::kEngineHeapBlockSize + 4084;

  // The order matters: the table is bound first, then the engine system is created, and the heap
  // region is laid last. The engine allocator is left out, because the test begins without it.
  void SetUp() override {
    BattleTaskSchedulerTest::SetUp();
    ASSERT_EQ(zeb2::CDX9System::GetInstance(), nullptr);
    ASSERT_NE(zeb2::CDX9System::Create(m_pSystemBlock.get(), kSystemBlockSize), nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pRegion.get(), kRegionSize));
  }
  // Undoes the set-up from the inside out: the scheduler returns its array while the allocator
  // still exists, then the allocator, region and system go. The loop releases the system until no
  // instance remains. The raw blocks are freed later, with the fixture object.
  void TearDown() override {
    m_Scheduler.ReleaseStorage();
    GetGameHeap().ReleaseEngineAllocator();
    GetGameHeap().ForgetRegion();
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
  }

  std::unique_ptr<uint8_t, FreeDeleter> m_pSystemBlock{static_cast<uint8_t*>(std::aligned_alloc(4096, kSystemBlockSize))};
  std::unique_ptr<uint8_t, FreeDeleter> m_pRegion{static_cast<uint8_t*>(std::aligned_alloc(4096, kRegionSize))};
  std::unique_ptr<uint8_t, FreeDeleter> m_pEngineBlock{
      static_cast<uint8_t*>(std::aligned_alloc(4096, kEngineBlockSize))};
};

TEST_F(BattleTaskSchedulerHeapTest, AnArrayFromTheHeapIsOwnedAndGivenBack) {
  m_Scheduler.Add(0, 1, &RecordTask, 1);
  // No engine allocator yet: refused, nothing changes.
  EXPECT_FALSE(m_Scheduler.SetStorage(nullptr, 300));
  EXPECT_EQ(m_Scheduler.GetEntries(), m_Scheduler.GetBuiltInEntries());
  EXPECT_EQ(m_Scheduler.GetCount(), 1u);

  ASSERT_TRUE(GetGameHeap().InitEngineAllocator(m_pEngineBlock.get()));
  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  const uint32_t dwUsedBefore = pAllocator->GetUsedSize();
  // A null pointer with a count asks the scheduler to allocate the table itself, and it then owns
  // it.
  ASSERT_TRUE(m_Scheduler.SetStorage(nullptr, 300));
  EXPECT_TRUE(m_Scheduler.OwnsEntries());
  EXPECT_EQ(m_Scheduler.GetCapacity(), 300u);
  EXPECT_EQ(m_Scheduler.GetCount(), 0u);
  // A lower bound, since an allocator may add its own overhead to the array's size.
  EXPECT_GE(pAllocator->GetUsedSize(), dwUsedBefore + 300 * sizeof(S_BATTLE_TASK));
  // 300 tasks are more than the 256 built-in entries hold, so they prove the larger table is
  // really in use.
  for (uint32_t i = 0; i < 300; ++i) m_Scheduler.Add(0, 1, &RecordTask, i);
  RunFrames(m_Scheduler, 1);
  EXPECT_EQ(g_aCalls.size(), 300u);

  // Rebinding the built-in entries gives the array back.
  ASSERT_TRUE(m_Scheduler.SetStorage(m_Scheduler.GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount));
  EXPECT_FALSE(m_Scheduler.OwnsEntries());
  EXPECT_EQ(pAllocator->GetUsedSize(), dwUsedBefore);

  // The battle's release leaves a table without entries: nothing runs, nothing is added.
  ASSERT_TRUE(m_Scheduler.SetStorage(nullptr, 8));
  // Added before the release, so its missing call shows that releasing drops waiting tasks as
  // well.
  m_Scheduler.Add(0, 1, &RecordTask, 500);
  m_Scheduler.ReleaseStorage();
  EXPECT_EQ(pAllocator->GetUsedSize(), dwUsedBefore);
  EXPECT_EQ(m_Scheduler.GetEntries(), nullptr);
  EXPECT_EQ(m_Scheduler.GetCapacity(), 0u);
  m_Scheduler.Add(0, 1, &RecordTask, 501);
  RunFrames(m_Scheduler, 1);
  // With the flag set the restore really tries to write, and must cope with a null table of
  // capacity 0.
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  m_Scheduler.RestoreCountdowns();
  GetGameModeState().ClearFlagBits(kGameModeFlagResume);
  EXPECT_TRUE(RunsOf(500).empty());
  EXPECT_TRUE(RunsOf(501).empty());
}

}  // namespace
