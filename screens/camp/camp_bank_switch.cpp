/*
 * Keeps one character's sound bank loaded at a time, swapping banks on the background job thread
 * and holding the newest request in a one-place queue while it cannot be served.
 * RequestCharacterBankOf takes a request, StartSwitch turns it into a job, SwitchBankJob does the
 * swap, and PollCharacterBank picks up the result and starts what is queued. The poll has to keep
 * running, since apart from a blocking drop nothing else notices a job's end.
 */
#include "screens/camp/camp_bank_switch.h"

#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "battle/tables/param_tables.h"
#include "sound/effects/se_manager.h"

namespace {

S_BANK_SWITCH* g_pBankSwitch = nullptr;

// A missing manager counts as a failed load, which SwitchBankJob records as no bank.
bool LoadWithManager(uint32_t dwBank) {
  CSEManager* pManager = GetSEManager();
  return pManager != nullptr && pManager->BindCharacterBank(dwBank);
}

bool ReleaseWithManager(uint32_t dwBank) {
  CSEManager* pManager = GetSEManager();
  return pManager != nullptr && pManager->ReleaseCharacterBank(dwBank);
}

// Atomic because the job thread reads these pointers while SetCharacterBankOperations writes them
// from another thread.
std::atomic<PFN_CHARACTER_BANK> g_pfnLoad{&LoadWithManager};
std::atomic<PFN_CHARACTER_BANK> g_pfnRelease{&ReleaseWithManager};

// Accepts 0 to 53. Negative values are refused here, before the casts to unsigned would turn them
// into huge bank numbers.
bool IsCharacter(int32_t n) { return n >= 0 && n < kBankCharacterNone; }

// Background job thread: swaps the loaded bank for the requested one.
void SwitchBankJob() {
  S_BANK_SWITCH* p = g_pBankSwitch;
  if (p == nullptr) return;
  const int32_t nLoaded = p->m_nLoaded.load(std::memory_order_acquire);
  // The old bank goes before the new one comes, so two are not held at once. Switching from
  // character 5 to 9 releases bank 18 and then loads bank 22.
  if (IsCharacter(nLoaded)) g_pfnRelease.load()(static_cast<uint32_t>(nLoaded) + kCharacterBankBase);
  const int32_t nRequested = p->m_nRequested.load(std::memory_order_acquire);
  bool bLoaded = false;
  if (IsCharacter(nRequested)) bLoaded = g_pfnLoad.load()(static_cast<uint32_t>(nRequested) + kCharacterBankBase);
  // A failed load, or a request for no bank, stores none, because the old bank has been released
  // by now.
  p->m_nLoaded.store(bLoaded ? nRequested : kBankCharacterNone, std::memory_order_release);
}

void ClearQueue(S_BANK_SWITCH* p) {
  p->m_nQueued = kBankCharacterNone;
  p->m_byQueued = 0;
}

// States 1 and 2 (no job): starts the job for nWanted, or keeps it queued when the
// background job refuses (another job is registered).
void StartSwitch(S_BANK_SWITCH* p, int32_t nWanted) {
  // Nothing to swap, which includes wanting none while none is loaded. The state is left untouched
  // here, so the poll has to bring it up to date before it calls this function.
  if (p->m_nLoaded.load(std::memory_order_acquire) == nWanted) {
    ClearQueue(p);
    return;
  }
  // Stored before the job starts, since the job may read it at once on its own thread.
  p->m_nRequested.store(nWanted, std::memory_order_release);
  if (StartBackgroundJob(&SwitchBankJob, false)) {
    ClearQueue(p);
    p->m_dwState = S_BANK_SWITCH::kLoading;
  } else {
    // The state stays kLoaded or kNoBank, so the old bank is still reported as loaded while the
    // request waits.
    p->m_nQueued = nWanted;
    p->m_byQueued = 1;
  }
}

// No job runs: releases the loaded bank.
void ReleaseLoaded(S_BANK_SWITCH* p) {
  const int32_t nLoaded = p->m_nLoaded.load(std::memory_order_acquire);
  if (IsCharacter(nLoaded)) g_pfnRelease.load()(static_cast<uint32_t>(nLoaded) + kCharacterBankBase);
  p->m_nLoaded.store(kBankCharacterNone, std::memory_order_release);
  p->m_dwState = S_BANK_SWITCH::kNoBank;
}

}  // namespace

S_BANK_SWITCH* CreateBankSwitch() {
  FreeBankSwitch();
  g_pBankSwitch = MakeInHeap<S_BANK_SWITCH>();
  return g_pBankSwitch;
}

// The job reaches the record through the global pointer, so the record must outlive a running job;
// DropCharacterBank(true) waits for that.
void FreeBankSwitch() { DestroyInHeap(&g_pBankSwitch); }

S_BANK_SWITCH* GetBankSwitch() { return g_pBankSwitch; }

void RequestCharacterBank(uint32_t dwUnitType) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
  // A unit type without data asks for no bank, which also releases the one now loaded.
  RequestCharacterBankOf(pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordSoundSet] : kBankCharacterNone);
}

void RequestCharacterBankOf(int32_t nCharacter) {
  S_BANK_SWITCH* p = g_pBankSwitch;
  if (p == nullptr) return;
  const int32_t nWanted = IsCharacter(nCharacter) ? nCharacter : kBankCharacterNone;
  switch (p->m_dwState) {
    case S_BANK_SWITCH::kLoaded:
    case S_BANK_SWITCH::kNoBank:
      StartSwitch(p, nWanted);
      break;
    default:
      // A job runs: the request waits for its end.
      p->m_nQueued = nWanted;
      // A newer request overwrites the waiting one: asking for 3, 7 and 12 during a load leaves
      // only 12 to be started.
      p->m_byQueued = 1;
      break;
  }
}

void PollCharacterBank() {
  S_BANK_SWITCH* p = g_pBankSwitch;
  if (p == nullptr) return;
  switch (p->m_dwState) {
    case S_BANK_SWITCH::kLoading:
      if (!IsBackgroundJobDone()) return;
      p->m_dwState = IsCharacter(p->m_nLoaded.load(std::memory_order_acquire)) ? S_BANK_SWITCH::kLoaded
                                                                                : S_BANK_SWITCH::kNoBank;
      if (p->m_byQueued != 0) StartSwitch(p, p->m_nQueued);
      break;
    case S_BANK_SWITCH::kReleasePending:
      if (!IsBackgroundJobDone()) return;
      // A request made after the drop takes the place of the release. The switch job then releases
      // the old bank itself, or the bank is simply kept if it is the one asked for.
      if (p->m_byQueued != 0) {
        p->m_dwState = IsCharacter(p->m_nLoaded.load(std::memory_order_acquire)) ? S_BANK_SWITCH::kLoaded
                                                                                  : S_BANK_SWITCH::kNoBank;
        StartSwitch(p, p->m_nQueued);
      } else {
        ReleaseLoaded(p);
      }
      break;
    default:
      // A request the background job refused is tried again.
      if (p->m_byQueued != 0) StartSwitch(p, p->m_nQueued);
      break;
  }
}

void DropCharacterBank(bool bWait) {
  S_BANK_SWITCH* p = g_pBankSwitch;
  if (p == nullptr) return;
  // Cleared first, so that a later poll does not load a bank asked for before the drop.
  ClearQueue(p);
  const bool bJob = p->m_dwState == S_BANK_SWITCH::kLoading || p->m_dwState == S_BANK_SWITCH::kReleasePending;
  if (bJob) {
    if (!bWait) {
      p->m_dwState = S_BANK_SWITCH::kReleasePending;
      return;
    }
    // A blocking wait: a loop that only yields would hold the virtual clock still
    // while the job sleeps in its read.
    WaitForBackgroundJob();
  }
  ReleaseLoaded(p);
}

int32_t GetLoadedCharacterBank() {
  const S_BANK_SWITCH* p = g_pBankSwitch;
  if (p == nullptr || p->m_dwState != S_BANK_SWITCH::kLoaded) return kBankCharacterNone;
  return p->m_nLoaded.load(std::memory_order_acquire);
}

void SetCharacterBankOperations(PFN_CHARACTER_BANK pfnLoad, PFN_CHARACTER_BANK pfnRelease) {
  g_pfnLoad.store(pfnLoad != nullptr ? pfnLoad : &LoadWithManager);
  g_pfnRelease.store(pfnRelease != nullptr ? pfnRelease : &ReleaseWithManager);
}
