// The camp's character-bank switch on the real background job: the bank operations are
// recorded (the load of one character held at a gate when a test needs the job still
// running), so each case shows which banks were loaded and released, in which order,
// and what state the record is left in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/background_job.h"
#include "platform/os.h"
#include "screens/camp/camp_bank_switch.h"
#include "tests/screens/camp/camp_fixture.h"
#include "tests/support/watchdog.h"

namespace camp_test {
namespace {

std::mutex g_LogMutex;
std::vector<std::string> g_Log;
std::atomic<bool> g_bGateOpen{true};
std::atomic<uint32_t> g_dwFailBank{0};

void Record(const char* pszWhat, uint32_t dwBank) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  g_Log.push_back(std::string(pszWhat) + " " + std::to_string(dwBank));
}

bool FakeLoad(uint32_t dwBank) {
  // Held until the test opens the gate: the job is known to be running meanwhile.
  while (!g_bGateOpen.load(std::memory_order_acquire)) plat::Sleep(0);
  Record("load", dwBank);
  // A bank's read ends asleep, as the archive's does after each chunk: a wait for the
  // job must let the virtual clock reach its wake-up.
  plat::Sleep(50);
  return dwBank != g_dwFailBank.load();
}

bool FakeRelease(uint32_t dwBank) {
  Record("release", dwBank);
  return true;
}

class CampBankSwitchTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
    g_Log.clear();
    g_bGateOpen = true;
    g_dwFailBank = 0;
    SetCharacterBankOperations(&FakeLoad, &FakeRelease);
    ASSERT_NE(CreateBankSwitch(), nullptr);
    m_Deadline.emplace(std::chrono::seconds(30));
  }
  void TearDown() override {
    g_bGateOpen = true;
    DropCharacterBank(true);
    FreeBankSwitch();
    SetCharacterBankOperations(nullptr, nullptr);
    CBackgroundJob::GetInstance().Destroy();
    m_Deadline.reset();
    CampTest::TearDown();
  }
  static uint32_t State() { return GetBankSwitch()->m_dwState; }
  // Lets the running job end (it is reaped) and polls once.
  static void FinishJob() {
    g_bGateOpen = true;
    CBackgroundJob::GetInstance().Wait();
    PollCharacterBank();
  }
  static std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(g_LogMutex);
    return g_Log;
  }

 private:
  // Every case waits for the job; a wait that does not block never returns, and this
  // fails the case in seconds. It starts after the camp's set-up, whose first run in a
  // program writes the screens' archive.
  std::optional<test_support::CWatchdog> m_Deadline;
};

using Strings = std::vector<std::string>;

TEST_F(CampBankSwitchTest, RequestsLoadOnTheJobAndTheSameCharacterStartsNone) {
  EXPECT_EQ(State(), S_BANK_SWITCH::kNoBank);
  RequestCharacterBankOf(5);
  EXPECT_EQ(State(), S_BANK_SWITCH::kLoading);
  EXPECT_EQ(GetLoadedCharacterBank(), kBankCharacterNone) << "nothing counts as loaded while the job runs";
  FinishJob();
  EXPECT_EQ(State(), S_BANK_SWITCH::kLoaded);
  EXPECT_EQ(GetLoadedCharacterBank(), 5);
  RequestCharacterBankOf(5);
  EXPECT_EQ(State(), S_BANK_SWITCH::kLoaded);
  EXPECT_FALSE(IsBackgroundJobRunning());
  // Another character: the job releases the old bank first.
  RequestCharacterBankOf(7);
  FinishJob();
  EXPECT_EQ(GetLoadedCharacterBank(), 7);
  EXPECT_EQ(Log(), (Strings{"load 18", "release 18", "load 20"}));
  DropCharacterBank(false);
  EXPECT_EQ(State(), S_BANK_SWITCH::kNoBank);
  EXPECT_EQ(Log().back(), "release 20");
}

TEST_F(CampBankSwitchTest, ReleaseWithoutWaitLeavesTheReleaseToThePoll) {
  g_bGateOpen = false;
  RequestCharacterBankOf(3);
  DropCharacterBank(false);
  EXPECT_EQ(State(), S_BANK_SWITCH::kReleasePending);
  EXPECT_TRUE(Log().empty());
  FinishJob();
  EXPECT_EQ(State(), S_BANK_SWITCH::kNoBank);
  EXPECT_EQ(Log(), (Strings{"load 16", "release 16"}));
}

TEST_F(CampBankSwitchTest, WaitingReleaseDuringALoadReleasesTheBankThatLoad) {
  const int64_t nStart = NowMs();
  RequestCharacterBankOf(9);
  DropCharacterBank(true);
  EXPECT_EQ(NowMs() - nStart, 50) << "the wait ends at the job's wake-up";
  EXPECT_EQ(State(), S_BANK_SWITCH::kNoBank);
  EXPECT_FALSE(IsBackgroundJobRunning());
  EXPECT_EQ(Log(), (Strings{"load 22", "release 22"}));
}

TEST_F(CampBankSwitchTest, FailedLoadLeavesNoBankMarkedLoaded) {
  g_dwFailBank = 13 + 4;
  RequestCharacterBankOf(4);
  FinishJob();
  EXPECT_EQ(State(), S_BANK_SWITCH::kNoBank);
  EXPECT_EQ(GetLoadedCharacterBank(), kBankCharacterNone);
  DropCharacterBank(true);
  EXPECT_EQ(Log(), (Strings{"load 17"})) << "no release of a bank never loaded";
}

// A request while a load runs (state 0) or a release waits (state 3) is queued and
// runs once the job has ended.
TEST_F(CampBankSwitchTest, RequestsDuringAJobAreQueuedAndRunNext) {
  g_bGateOpen = false;
  RequestCharacterBankOf(1);
  RequestCharacterBankOf(2);
  EXPECT_EQ(GetBankSwitch()->m_byQueued, 1);
  FinishJob();
  EXPECT_EQ(State(), S_BANK_SWITCH::kLoading) << "the queued request started";
  FinishJob();
  EXPECT_EQ(GetLoadedCharacterBank(), 2);

  g_bGateOpen = false;
  RequestCharacterBankOf(6);
  DropCharacterBank(false);
  RequestCharacterBankOf(8);
  EXPECT_EQ(State(), S_BANK_SWITCH::kReleasePending);
  FinishJob();
  EXPECT_EQ(State(), S_BANK_SWITCH::kLoading);
  FinishJob();
  EXPECT_EQ(GetLoadedCharacterBank(), 8);
  EXPECT_EQ(Log(), (Strings{"load 14", "release 14", "load 15", "release 15", "load 19", "release 19", "load 21"}));
}

// Another job registered (the model's load): the request stays queued and the poll
// starts it once that job is gone, instead of marking a bank loaded that nobody loaded.
TEST_F(CampBankSwitchTest, RefusedStartStaysQueuedForThePoll) {
  g_bGateOpen = false;
  ASSERT_TRUE(StartBackgroundJob([] {
    while (!g_bGateOpen.load(std::memory_order_acquire)) plat::Sleep(0);
  }));
  RequestCharacterBankOf(10);
  EXPECT_EQ(State(), S_BANK_SWITCH::kNoBank);
  EXPECT_EQ(GetBankSwitch()->m_byQueued, 1);
  g_bGateOpen = true;
  CBackgroundJob::GetInstance().Wait();
  PollCharacterBank();
  EXPECT_EQ(State(), S_BANK_SWITCH::kLoading);
  FinishJob();
  EXPECT_EQ(GetLoadedCharacterBank(), 10);
}

// Outside characters ask for no bank; a unit type's sound set picks the bank.
TEST_F(CampBankSwitchTest, CharactersOutsideTheBanksLoadNothing) {
  RequestCharacterBankOf(54);
  RequestCharacterBankOf(-1);
  EXPECT_EQ(State(), S_BANK_SWITCH::kNoBank);
  EXPECT_FALSE(IsBackgroundJobRunning());
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace camp_test
