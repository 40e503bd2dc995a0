/*
 * Keeps a table of callbacks with countdowns and calls the due ones in each run. SetStorage binds
 * and zeroes an entry array, either one handed in or one taken from the engine allocator, and an
 * ownership flag decides whether it is given back later. Add fills entries in order of
 * registration. That position is also what ties a saved countdown to its task, so a resumed battle
 * has to register the same tasks in the same order before RestoreCountdowns.
 */
#include "battle/core/battle_task_scheduler.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "app/save/game_data.h"
#include "app/core/game_heap.h"
#include "app/save/interim_save.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/debug_print.h"

// The saved countdowns start where the game-mode image ends (0 + 44 bytes), so a change to the
// image's size stops the build here.
static_assert(kSavedCountdownOffset == kGameModeImageOffset + sizeof(S_GAME_MODE_IMAGE));
static_assert(kSavedCountdownOffset + kSavedCountdownCount * sizeof(uint32_t) <= CInterimSave::kRulesSize);
// The countdowns' place in the save file.
static_assert(offsetof(CGameData, m_InterimSave) + offsetof(CInterimSave, m_abyRules) + kSavedCountdownOffset ==
              13228);

namespace {
constexpr uint32_t kStaggerPeriod = 60;
constexpr size_t kEntryAlignment = alignof(S_BATTLE_TASK) < 16 ? 16 : alignof(S_BATTLE_TASK);
}  // namespace

CBattleTaskScheduler& CBattleTaskScheduler::GetInstance() {
  static CBattleTaskScheduler s_Scheduler;
  return s_Scheduler;
}

CBattleTaskScheduler::CBattleTaskScheduler() : m_pEntries(m_aBuiltIn), m_dwCapacity(kBuiltInCount) {
  // The heap is built first so that it outlives the scheduler, which may give an array
  // back to it at exit.
  GetGameHeap();
}

CBattleTaskScheduler::~CBattleTaskScheduler() { FreeOwnedEntries(); }

void CBattleTaskScheduler::FreeOwnedEntries() {
  if (!m_bOwnsEntries || m_pEntries == nullptr) return;
  if (zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator()) {
    pAllocator->Free(m_pEntries);
  } else {
    // The allocator's region is gone already, and the array with it.
    zeb2::DebugPrintf("CBattleTaskScheduler: the engine allocator is gone; its task array is dropped\n");
  }
  m_pEntries = nullptr;
  m_bOwnsEntries = false;
}

bool CBattleTaskScheduler::SetStorage(S_BATTLE_TASK* pEntries, uint32_t dwCapacity) {
  bool bAllocated = false;
  if (pEntries == nullptr) {
    zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
    const size_t nBytes = static_cast<size_t>(dwCapacity) * sizeof(S_BATTLE_TASK);
    void* pMemory = (pAllocator != nullptr && dwCapacity != 0) ? pAllocator->AllocAligned(nBytes, kEntryAlignment)
                                                               : nullptr;
    // A zero capacity without an array also ends here. Nothing has been changed yet, so the
    // earlier table stays bound.
    if (pMemory == nullptr) {
      zeb2::DebugPrintf("CBattleTaskScheduler::SetStorage: no room for %u tasks\n", dwCapacity);
      return false;
    }
    pEntries = static_cast<S_BATTLE_TASK*>(pMemory);
    bAllocated = true;
  }
  // Binding the array already in use must not free it, so its ownership flag stays and its entries
  // are just zeroed again.
  if (pEntries != m_pEntries) {
    FreeOwnedEntries();
    m_bOwnsEntries = bAllocated;
  }
  // Allocated memory is raw, so each entry is constructed in place; the explicit zeros replace the
  // struct's 0xFFFFFFFF defaults.
  for (uint32_t i = 0; i < dwCapacity; ++i) new (&pEntries[i]) S_BATTLE_TASK{0, 0, nullptr, 0};
  m_pEntries = pEntries;
  m_dwCapacity = dwCapacity;
  m_dwCount = 0;
  return true;
}

void CBattleTaskScheduler::ReleaseStorage() {
  if (!m_bOwnsEntries) return;
  FreeOwnedEntries();
  m_dwCapacity = 0;
  m_dwCount = 0;
}

void CBattleTaskScheduler::Add(uint32_t dwPhase, uint32_t dwPeriod, PFN_BATTLE_TASK pfnCallback,
                               uint32_t dwArgument) {
  if (m_dwCount >= m_dwCapacity) return;
  m_pEntries[m_dwCount] = S_BATTLE_TASK{dwPhase, dwPeriod, pfnCallback, dwArgument};
  ++m_dwCount;
}

void CBattleTaskScheduler::Run() {
  // The count is read once: a task added by a callback waits for the next frame.
  const uint32_t dwCount = m_dwCount;
  S_BATTLE_TASK* const pTable = m_pEntries;
  for (uint32_t i = 0; i < dwCount; ++i) {
    // A callback that rebinds or empties the table ends the pass.
    if (m_pEntries != pTable || pTable == nullptr || i >= m_dwCapacity || i >= m_dwCount) break;
    S_BATTLE_TASK& entry = pTable[i];
    if (entry.m_dwCountdown == 0) {
      if (entry.m_pfnCallback != nullptr) entry.m_pfnCallback(entry.m_dwArgument);
      // The callback may have bound another array or emptied the table, which makes this entry
      // stale, so that is tested before the entry is written.
      if (m_pEntries != pTable || i >= m_dwCount) break;
      entry.m_dwCountdown = entry.m_dwPeriod;
    }
    // The calling frame counts too: with period 60 an entry leaves its call at 59, reaches 0 after
    // 59 more runs and is called in the 60th.
    --entry.m_dwCountdown;
  }
}

void CBattleTaskScheduler::RestoreCountdowns() {
  if (!GetGameModeState().TestFlags(kGameModeFlagResume)) return;
  const uint8_t* pbySaved = GetGameData()->m_InterimSave.m_abyRules + kSavedCountdownOffset;
  const uint32_t dwCount = m_dwCapacity < kSavedCountdownCount ? m_dwCapacity : kSavedCountdownCount;
  for (uint32_t i = 0; i < dwCount; ++i) {
    // Only the countdown is replaced. Add writes the whole entry, so a task registered after this
    // point would lose its saved value.
    std::memcpy(&m_pEntries[i].m_dwCountdown, pbySaved + i * sizeof(uint32_t), sizeof(uint32_t));
  }
}

void CBattleTaskScheduler::SaveCountdowns(uint32_t (&adwCountdowns)[kSavedCountdownCount]) const {
  for (uint32_t i = 0; i < kSavedCountdownCount; ++i) {
    adwCountdowns[i] = (i < m_dwCapacity && m_pEntries != nullptr) ? m_pEntries[i].m_dwCountdown : 0;
  }
}

void RegisterStaggeredTask(uint32_t& dwCounter, PFN_BATTLE_TASK pfnCallback, uint32_t dwArgument) {
  // With the counter at 59 the task gets phase 59 and the counter wraps to 0, so the 61st
  // registration shares a frame with the first.
  CBattleTaskScheduler::GetInstance().Add(dwCounter % kStaggerPeriod, kStaggerPeriod, pfnCallback, dwArgument);
  dwCounter = (dwCounter + 1) % kStaggerPeriod;
}
