// The battle task scheduler: periodic battle tasks (the troops', the bases', the side
// plans' and the battle rules'), each a countdown, a period, a callback and one
// argument, run once a battle frame. Tasks get different first countdowns (their
// phase) so that the periodic work of many troops does not fall on one frame.
//
// The table is emptied at each battle set-up and restart and filled again by the
// registrations; there is no removal. A full table drops further tasks.
//
// Main thread, except that the battle rules register their tasks on the loading thread
// while the main thread shows the loading screen and does not run the scheduler.
#pragma once

#include <cstdint>

using PFN_BATTLE_TASK = void (*)(uint32_t dwArgument);

struct S_BATTLE_TASK {
  uint32_t m_dwCountdown = 0xFFFFFFFFu;  // frames left before the next call
  uint32_t m_dwPeriod = 0xFFFFFFFFu;     // frames between calls
  PFN_BATTLE_TASK m_pfnCallback = nullptr;
  uint32_t m_dwArgument = 0;
};

// Countdowns kept by the interim save, in entry order.
constexpr uint32_t kSavedCountdownCount = 256;
// Where they lie in the interim save's battle rules section (right after the game-mode
// state's image).
constexpr uint32_t kSavedCountdownOffset = 44;

class CBattleTaskScheduler {
 public:
  static constexpr uint32_t kBuiltInCount = 256;

  // The one scheduler, built on first use.
  static CBattleTaskScheduler& GetInstance();

  CBattleTaskScheduler();
  ~CBattleTaskScheduler();
  CBattleTaskScheduler(const CBattleTaskScheduler&) = delete;
  CBattleTaskScheduler& operator=(const CBattleTaskScheduler&) = delete;

  // Binds an entry array and empties it (all entries zero, count 0). Without an array,
  // one of dwCapacity entries is taken from the game heap's engine allocator; when that
  // fails nothing changes and the answer is false. An array allocated earlier is given
  // back once another is bound.
  bool SetStorage(S_BATTLE_TASK* pEntries, uint32_t dwCapacity);
  // Gives an allocated array back and leaves an empty table without entries.
  void ReleaseStorage();
  // Appends a task whose first call comes after dwPhase runs; dropped when full.
  void Add(uint32_t dwPhase, uint32_t dwPeriod, PFN_BATTLE_TASK pfnCallback, uint32_t dwArgument);
  // One frame: every task whose countdown is 0 is called and reloaded with its period,
  // then every countdown falls by one. Tasks added by a callback start next frame.
  void Run();
  // On the resume of an interim save: the saved countdowns from the game data, applied
  // to the entries in order (the registrations give periods, callbacks, arguments).
  void RestoreCountdowns();
  // The countdowns the interim save keeps; entries beyond the table give 0.
  void SaveCountdowns(uint32_t (&adwCountdowns)[kSavedCountdownCount]) const;

  S_BATTLE_TASK* GetBuiltInEntries() { return m_aBuiltIn; }
  S_BATTLE_TASK* GetEntries() { return m_pEntries; }
  uint32_t GetCapacity() const { return m_dwCapacity; }
  uint32_t GetCount() const { return m_dwCount; }
  bool OwnsEntries() const { return m_bOwnsEntries; }

 private:
  void FreeOwnedEntries();

  S_BATTLE_TASK m_aBuiltIn[kBuiltInCount];
  S_BATTLE_TASK* m_pEntries = nullptr;
  uint32_t m_dwCapacity = 0;
  uint32_t m_dwCount = 0;
  bool m_bOwnsEntries = false;
};

// Registers a task of period 60 whose phase is the counter mod 60, then moves the counter
// on by one (mod 60), also when the table was full and the task dropped: consecutive
// registrations fall on consecutive frames of a second.
void RegisterStaggeredTask(uint32_t& dwCounter, PFN_BATTLE_TASK pfnCallback, uint32_t dwArgument);
