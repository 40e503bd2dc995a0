// The camp's character sound bank: at most one officer's sound-effect bank is loaded
// for the camp's voice and sound test, switched on the background job thread so the
// camp keeps drawing while a bank loads. The bank of character c is the sound-effect
// manager's bank c + 13.
//
// One record per camp visit (game heap). The job thread reads the requested
// character and writes the loaded one; the main thread reads the loaded character
// only after the job's end (IsBackgroundJobDone), so that field is an atomic written
// with release and read with acquire. While a job runs the main thread touches only the
// state and the queue.
//
// Main thread, except the job function.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t kBankCharacterNone = 54;
constexpr uint32_t kCharacterBankBase = 13;

struct S_BANK_SWITCH {
  enum : uint32_t { kLoading = 0, kLoaded = 1, kNoBank = 2, kReleasePending = 3 };
  uint32_t m_dwState = kNoBank;
  std::atomic<int32_t> m_nLoaded{kBankCharacterNone};
  std::atomic<int32_t> m_nRequested{kBankCharacterNone};
  int32_t m_nQueued = kBankCharacterNone;
  uint8_t m_byQueued = 0;
};

// Makes the visit's record (a record left from before is freed first); null when the
// game heap has no room. The camp then has no character bank.
S_BANK_SWITCH* CreateBankSwitch();
// Frees the record (its bank must be dropped first).
void FreeBankSwitch();
S_BANK_SWITCH* GetBankSwitch();

// Asks for the bank of the unit type's sound set. A request while a job runs or a
// release waits is queued and started by the poll once the job has ended; one the
// background job refuses stays queued for the poll too.
void RequestCharacterBank(uint32_t dwUnitType);
// The same for a character (sound set) index; 54 or more asks for no bank.
void RequestCharacterBankOf(int32_t nCharacter);
// Once a frame while the sound test runs: learns of a job's end, starts a queued
// request, performs a pending release.
void PollCharacterBank();
// Drops the queued request and the bank. Without bWait a running job is left to end
// (the poll releases); with bWait the caller blocks until the job has ended.
void DropCharacterBank(bool bWait);
// The loaded character when a bank is loaded and no job runs, else 54.
int32_t GetLoadedCharacterBank();

// The bank operations the job uses (the sound-effect manager's by default; tests put
// their own). Null restores the defaults.
using PFN_CHARACTER_BANK = bool (*)(uint32_t dwBank);
void SetCharacterBankOperations(PFN_CHARACTER_BANK pfnLoad, PFN_CHARACTER_BANK pfnRelease);
