// The voice and sound test through the camp's frames with the model and the officer's
// bank loading on the real background job (the bank's load held at a gate): the bank
// is asked for only once the model has spawned, decide plays nothing while it loads, an
// officer change drops the old bank after its job and holds the next model load until
// then, the loaded bank's effects and the voices play, and the camp's Release waits for
// a bank job still running, releases that bank and leaves the game heap as it found it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "actor/interface_act_mgr.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "battle/tables/param_tables.h"
#include "platform/os.h"
#include "screens/camp/camp_bank_switch.h"
#include "screens/camp/camp_sound_test.h"
#include "tests/screens/camp/camp_fixture.h"

namespace camp_test {
namespace {

std::mutex g_SoundLogMutex;
std::vector<std::string> g_SoundLog;
std::atomic<bool> g_bBankGateOpen{true};

void SoundLog(const std::string& s) {
  std::lock_guard<std::mutex> lock(g_SoundLogMutex);
  g_SoundLog.push_back(s);
}
bool GatedBankLoad(uint32_t dwBank) {
  while (!g_bBankGateOpen.load(std::memory_order_acquire)) plat::Sleep(0);
  SoundLog("load " + std::to_string(dwBank));
  return true;
}
bool BankRelease(uint32_t dwBank) {
  SoundLog("release " + std::to_string(dwBank));
  return true;
}
bool CryPlayed(uint32_t dwCharacter, uint32_t dwKind) {
  SoundLog("cry " + std::to_string(dwCharacter) + " " + std::to_string(dwKind));
  return true;
}
bool VoicePlayed(uint32_t dwVoice) {
  SoundLog("voice " + std::to_string(dwVoice));
  return true;
}
void InstantModelLoad(uint32_t /*dwRecord*/) {}

uint32_t BankOf(uint32_t dwOfficer) {
  return static_cast<uint32_t>(GetUnitTypeData(dwOfficer)->m_nWord[S_UNIT_TYPE::kWordSoundSet]) + kCharacterBankBase;
}

class CampSoundScreenTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
    g_SoundLog.clear();
    g_bBankGateOpen = false;
    SetCharacterBankOperations(&GatedBankLoad, &BankRelease);
    SetSoundTestPlayers(&CryPlayed, &VoicePlayed);
    CInterfaceActMgr::SetLoadFunction(&InstantModelLoad);
    // The sample's officers have no sound set; officers 10 and 11 get one here.
    for (uint32_t o : {10u, 11u}) {
      S_UNIT_TYPE* pType = const_cast<S_UNIT_TYPE*>(GetUnitTypeData(o));
      ASSERT_NE(pType, nullptr);
      m_anSavedSet[o - 10] = pType->m_nWord[S_UNIT_TYPE::kWordSoundSet];
      pType->m_nWord[S_UNIT_TYPE::kWordSoundSet] = static_cast<int32_t>(o - 5);
    }
  }
  void SetSoundSet(uint32_t dwOfficer, int32_t nSet) {
    const_cast<S_UNIT_TYPE*>(GetUnitTypeData(dwOfficer))->m_nWord[S_UNIT_TYPE::kWordSoundSet] = nSet;
  }
  void TearDown() override {
    g_bBankGateOpen = true;
    if (m_pBox != nullptr && m_bInit) R().Release();
    m_bInit = false;
    CInterfaceActMgr::SetLoadFunction(nullptr);
    for (uint32_t o : {10u, 11u}) {
      if (GetUnitTypeData(o) != nullptr) SetSoundSet(o, m_anSavedSet[o - 10]);
    }
    SetSoundTestPlayers(nullptr, nullptr);
    SetCharacterBankOperations(nullptr, nullptr);
    CBackgroundJob::GetInstance().Destroy();
    CampTest::TearDown();
  }
  static uint32_t BankState() { return GetBankSwitch()->m_dwState; }
  // A job the test may wait for: the model's, or the bank's once its gate is open.
  static bool MayWait() {
    return g_bBankGateOpen.load() ||
           (BankState() != S_BANK_SWITCH::kLoading && BankState() != S_BANK_SWITCH::kReleasePending);
  }
  // A frame, then the job it started ends (unless it is a bank load held at the gate).
  void StepS() {
    Step();
    if (MayWait()) CBackgroundJob::GetInstance().Wait();
  }
  void PressS(uint8_t byKey) {
    Script().PressKey(byKey);
    StepS();
    Script().ReleaseKey(byKey);
  }
  template <class F>
  bool StepUntilS(F&& condition, uint32_t dwMax = 300) {
    for (uint32_t k = 0; k < dwMax; ++k) {
      StepS();
      if (condition()) return true;
    }
    return false;
  }
  bool OpenVoices() {
    if (!StepUntilS([&] { return R().m_dwTopState == CCampRoutine::kTopChoosing; })) return false;
    PressS(kKeyReturn);
    if (!StepUntilS([&] { return Page().m_dwSelState == CCampOfficerPage::kSelChoosing; })) return false;
    PressS(kKeyReturn);
    if (!StepUntilS([&] { return Page().m_dwSelState == CCampOfficerPage::kMenuChoosing; })) return false;
    // Officer 10 has weapons, skill tree, movies and voices.
    for (int i = 0; i < 3; ++i) {
      PressS(kKeyDown);
      StepS();
    }
    PressS(kKeyReturn);
    return StepUntilS([&] { return Page().m_dwSubState == CCampOfficerPage::kVoices; });
  }
  std::vector<std::string> Played() {
    std::lock_guard<std::mutex> lock(g_SoundLogMutex);
    std::vector<std::string> a;
    for (const std::string& s : g_SoundLog) {
      if (s.rfind("cry", 0) == 0 || s.rfind("voice", 0) == 0) a.push_back(s);
    }
    return a;
  }
  std::vector<std::string> Banks() {
    std::lock_guard<std::mutex> lock(g_SoundLogMutex);
    std::vector<std::string> a;
    for (const std::string& s : g_SoundLog) {
      if (s.rfind("load", 0) == 0 || s.rfind("release", 0) == 0) a.push_back(s);
    }
    return a;
  }
  int32_t m_anSavedSet[2] = {-1, -1};
};

using Strings = std::vector<std::string>;

TEST_F(CampSoundScreenTest, TheBankFollowsTheModelAndDecideWaitsForIt) {
  Available({10, 11}, kCharaMaxLevel);
  Init();
  ASSERT_TRUE(OpenVoices());
  CCampOfficerPage& page = Page();
  CCampSoundTest& test = page.m_SoundTest;
  EXPECT_EQ(test.m_dwCategory, 0u);
  EXPECT_EQ(R().m_List.m_dwPhase, static_cast<uint32_t>(CCampList::kKindSound));
  EXPECT_EQ(R().m_List.m_nItemCount, 15);

  // The model spawned in the sub-menu: the bank is asked for.
  ASSERT_TRUE(StepUntilS([&] { return BankState() == S_BANK_SWITCH::kLoading; }));
  EXPECT_GE(page.m_dwModelState, static_cast<uint32_t>(CCampOfficerPage::kModelCentred));
  ASSERT_TRUE(StepUntilS([&] { return test.m_dwState == CCampSoundTest::kChoosing; }));

  // While the bank loads decide plays nothing, in category 0 or another.
  PressS(kKeyReturn);
  PressS(kKeyRight);
  EXPECT_EQ(test.m_dwCategory, 1u);
  StepS();
  PressS(kKeyReturn);
  EXPECT_TRUE(Played().empty());

  // The next officer while the job runs: the release waits for the job, and no model
  // load starts meanwhile.
  PressS(kKeyPageDown);
  ASSERT_EQ(page.m_dwOfficer, 11u);
  EXPECT_EQ(test.m_dwCategory, 0u);
  EXPECT_EQ(BankState(), S_BANK_SWITCH::kReleasePending);
  for (int i = 0; i < 5; ++i) StepS();
  EXPECT_EQ(page.m_dwModelState, static_cast<uint32_t>(CCampOfficerPage::kModelNone));
  EXPECT_EQ(BankState(), S_BANK_SWITCH::kReleasePending);

  // The job ends: the poll releases officer 10's bank; officer 11's model loads first,
  // then its bank.
  g_bBankGateOpen = true;
  for (uint32_t k = 0; k < 300 && page.m_dwModelState < CCampOfficerPage::kModelCentred; ++k) {
    StepS();
    if (page.m_dwModelState < CCampOfficerPage::kModelCentred) {
      EXPECT_NE(BankState(), S_BANK_SWITCH::kLoading) << "no bank before the model has spawned";
    }
  }
  ASSERT_TRUE(StepUntilS([&] { return BankState() == S_BANK_SWITCH::kLoaded; }));
  const std::string s10 = std::to_string(BankOf(10)), s11 = std::to_string(BankOf(11));
  EXPECT_EQ(Banks(), (Strings{"load " + s10, "release " + s10, "load " + s11}));
  EXPECT_GE(page.m_dwModelState, static_cast<uint32_t>(CCampOfficerPage::kModelCentred));
  StepS();
  EXPECT_EQ(test.m_byBankWanted, 0);

  // Loaded: category 0 plays the bank's effects, category 1 the voices.
  const std::string sChar = std::to_string(BankOf(11) - kCharacterBankBase);
  PressS(kKeyDown);
  StepS();
  PressS(kKeyReturn);
  PressS(kKeyRight);
  StepS();
  PressS(kKeyReturn);
  EXPECT_EQ(Played(), (Strings{"cry " + sChar + " 1", "voice 330"}));

  // Back: the list closes, the model moves back and the sub-menu returns.
  PressS(kKeyEscape);
  EXPECT_EQ(test.m_dwState, static_cast<uint32_t>(CCampSoundTest::kClosing));
  ASSERT_TRUE(StepUntilS([&] { return page.m_dwSubState == CCampOfficerPage::kSubMenu; }));
  EXPECT_EQ(test.m_dwState, static_cast<uint32_t>(CCampSoundTest::kClosed));
}

TEST_F(CampSoundScreenTest, ReleaseWithABankJobRunningWaitsReleasesItAndFreesEverything) {
  Available({10}, kCharaMaxLevel);
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  Init();
  ASSERT_TRUE(OpenVoices());
  ASSERT_TRUE(StepUntilS([&] { return BankState() == S_BANK_SWITCH::kLoading; }));
  // The job is still registered when the camp is released: Release waits for it.
  g_bBankGateOpen = true;
  R().Release();
  m_bInit = false;
  const std::string s10 = std::to_string(BankOf(10));
  EXPECT_EQ(Banks(), (Strings{"load " + s10, "release " + s10}));
  EXPECT_EQ(GetBankSwitch(), nullptr);
  EXPECT_FALSE(CBackgroundJob::GetInstance().IsRunning());
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree) << "the game heap is back at its baseline";
}

// An officer without a sound set has no bank to wait for: the voices play at once.
TEST_F(CampSoundScreenTest, AnOfficerWithoutABankPlaysItsVoices) {
  SetSoundSet(10, -1);
  Available({10}, kCharaMaxLevel);
  Init();
  ASSERT_TRUE(OpenVoices());
  CCampSoundTest& test = Page().m_SoundTest;
  ASSERT_TRUE(StepUntilS([&] { return test.m_dwState == CCampSoundTest::kChoosing && test.m_byBankWanted == 0; }));
  EXPECT_EQ(BankState(), S_BANK_SWITCH::kNoBank);
  PressS(kKeyReturn);  // entry 0: the bank's effect, silent without a bank
  PressS(kKeyRight);
  StepS();
  PressS(kKeyReturn);
  EXPECT_EQ(Played(), (Strings{"voice 300"}));
  EXPECT_TRUE(Banks().empty());
}

}  // namespace
}  // namespace camp_test
