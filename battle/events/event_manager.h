// The battle event script: the scenario's scripted events (message lines, timers,
// orders to troops, stage changes, victory and defeat) and the short-lived runtime
// events the side AI makes for its announcements. Each event has a trigger tree, a
// branch tree and two action streams; the manager keeps the events in three lists
// ordered by id, tests their conditions every frame and runs the actions of fired
// events one after the other, pausing a normal event while a message, a voiced line,
// a screen fade or a movie is in progress. It owns the script's variables (timers,
// counters, the flag word, the fired bits and the re-arm ring) and the voiced line.
//
// One manager per battle, made by the battle screen and reached through
// GetEventManager() by the conditions, the actions, the AI and the interim save.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "battle/events/event_script.h"
#include "battle/records/pooled_list.h"
#include "engine/system/memory_allocator.h"

struct S_SIDE_PLAN;

// Where a fired event stands in its actions.
struct S_EVENT_RUNNER {
  enum : uint32_t { kBranchThen = 0, kBranchElse = 1, kBranchNone = 2 };

  void Reset() { *this = S_EVENT_RUNNER(); }

  const uint8_t* m_pEvent = nullptr;  // null = none
  uint32_t m_dwBranch = kBranchNone;
  uint32_t m_dwActionCount = 0;
  uint32_t m_dwActionIndex = 0;
  uint32_t m_dwPlayer = 2;      // 0 or 1; 2 none
  uint32_t m_dwStream = 0;      // offset of the branch's action stream
  uint32_t m_dwNextAction = 0;  // offset of the next action record
};

// One of the three event lists: at most 128 events in descending order of id (equal
// ids in insertion order), over storage inside the manager, with the node where the
// next poll continues.
struct S_EVENT_LIST {
  static constexpr uint32_t kCapacity = 128;

  CPooledList m_List;
  S_POOLED_LIST_STORAGE<kCapacity> m_Storage;
  S_POOLED_NODE* m_pScan = nullptr;
};

// The script's variables; the first part is saved as one block.
struct S_EVENT_VARIABLES {
  static constexpr uint32_t kTimerCount = 16;
  static constexpr uint32_t kCounterCount = 16;
  static constexpr uint32_t kRearmCapacity = 32;

  uint32_t m_adwTimer[kTimerCount];  // frames
  uint32_t m_adwStep[kTimerCount];   // added to the timer each frame
  int32_t m_anCounter[kCounterCount];
  uint32_t m_dwFlags;
  uint32_t m_adwFired[kScriptEventCount / 32];
  // The re-arm ring of event numbers.
  uint32_t m_adwRearm[kRearmCapacity];
  uint32_t m_dwRearmCount;
  uint32_t m_dwRearmHead;

  void Init();
  bool IsFired(uint32_t n) const { return n < kScriptEventCount && (m_adwFired[n / 32] >> (n % 32) & 1u) != 0; }
  void SetFired(uint32_t n, bool bOn);
  // False when the ring is full.
  bool QueueRearm(uint32_t n);
};
// The saved part: timers, steps, counters, flag word and fired bits.
inline constexpr size_t kEventVariablesSaveSize = 228;
static_assert(offsetof(S_EVENT_VARIABLES, m_adwRearm) == kEventVariablesSaveSize);

// The voiced line: kept and saved as one block.
struct S_EVENT_VOICE_MESSAGE {
  enum : uint32_t { kIdle = 0, kWaitingForVoice = 1, kShown = 2 };
  static constexpr uint32_t kTextSize = 200;
  static constexpr uint32_t kTimeoutFrames = 180;
  // Frames a voiced line's voice loads before the line waits for it and shows.
  static constexpr uint32_t kLoadFrames = 8;

  uint32_t m_dwState;
  // Waiting: frames since the start. Shown: frames since the show when timed out, else
  // the frames of the voice left.
  uint32_t m_dwFrame;
  uint8_t m_bTimedOut;
  uint8_t m_abyPad[3];
  int32_t m_nLogMessage;  // -1 = none
  uint32_t m_adwArg[3];
  uint32_t m_dwVoice;
  char m_szText[kTextSize];
};
static_assert(sizeof(S_EVENT_VOICE_MESSAGE) == 232);
static_assert(offsetof(S_EVENT_VOICE_MESSAGE, m_nLogMessage) == 12);
static_assert(offsetof(S_EVENT_VOICE_MESSAGE, m_szText) == 32);

// The event part of the battle snapshot; the normal list follows the header.
struct S_EVENT_SNAPSHOT_HEADER {
  uint8_t m_bRunning;
  uint8_t m_abyUnused[3];
  uint32_t m_dwEvent;  // script number, or kRuntimeEventBit | size
  uint32_t m_dwBranch;
  uint32_t m_dwListPosition;  // runtime event: its place in the normal list
  uint32_t m_dwActionIndex;
  uint32_t m_dwActionOffset;  // of the next action from the branch's stream
  uint32_t m_dwPlayer;
  uint8_t m_abyVariables[kEventVariablesSaveSize];
  S_EVENT_VOICE_MESSAGE m_Voice;
};
static_assert(sizeof(S_EVENT_SNAPSHOT_HEADER) == 488);
static_assert(offsetof(S_EVENT_SNAPSHOT_HEADER, m_dwEvent) == 4);
static_assert(offsetof(S_EVENT_SNAPSHOT_HEADER, m_dwPlayer) == 24);
static_assert(offsetof(S_EVENT_SNAPSHOT_HEADER, m_abyVariables) == 28);
static_assert(offsetof(S_EVENT_SNAPSHOT_HEADER, m_Voice) == 256);
inline constexpr size_t kEventSnapshotSize = 10728;

class CEventManager {
 public:
  static constexpr uint32_t kRegionSize = 10240;
  static constexpr uint32_t kRegionRequest = 10272;
  static constexpr uint32_t kRearmCapacity = S_EVENT_VARIABLES::kRearmCapacity;

  CEventManager();
  ~CEventManager();
  CEventManager(const CEventManager&) = delete;
  CEventManager& operator=(const CEventManager&) = delete;

  // Battle initialisation: the runtime region from the game heap (none when the heap
  // has no room), the variables and the three empty lists.
  void Init();
  // Battle set-up with the scenario's event section (kept, never rewritten): every
  // event that checks goes into the list its id picks. An event numbered 256 or more, or
  // whose record, trees or streams do not check, is skipped with a diagnostic, as is
  // a section whose count or offset table does not fit it. False when the section
  // itself is unusable (no event is loaded then).
  bool LoadEvents(std::span<const uint8_t> section);
  // A runtime event built by the AI in a block from AllocRuntimeEvent; it must check
  // inside its own size. False (and the block freed) otherwise or when its list is
  // full.
  bool AddEvent(uint8_t* pEvent);
  // A block of the runtime region; null when none is free.
  uint8_t* AllocRuntimeEvent(uint32_t dwSize);
  // Makes a runtime announcement (64 bytes, 76 with a cell) and inserts it.
  void CreateRuntimeEvent(uint32_t dwSideA, uint32_t dwSideB, uint32_t dwMessage, uint32_t dwId,
                          uint32_t dwNameKindA, uint32_t dwNameValueA, uint32_t dwNameKindB, uint32_t dwNameValueB,
                          const uint32_t (*pCell)[2]);

  void RunStartEvents();
  void Update();
  bool IsBusy() const;

  // Battle release: the running event stopped, the lists cleared, the region given
  // back.
  void EndBattle();
  // Battle restart: the script as loaded, from the start.
  void Reset();

  // The event part of the interim save, into (from) a span of kEventSnapshotSize
  // bytes. Saving drops runtime events that do not fit, with a diagnostic; restoring
  // checks everything it reads and takes what does not check as absent. False for a
  // span that is too small.
  bool SaveToSnapshot(std::span<uint8_t> snapshot) const;
  bool RestoreFromSnapshot(std::span<const uint8_t> snapshot);

  // For the conditions and actions.
  S_EVENT_VARIABLES& GetVariables() { return m_Variables; }
  const S_EVENT_VARIABLES& GetVariables() const { return m_Variables; }
  S_EVENT_VOICE_MESSAGE& GetVoice() { return m_Voice; }
  void SetWaitCounter(uint32_t dwFrames) { m_dwWait = dwFrames; }
  uint32_t GetWaitCounter() const { return m_dwWait; }
  void SetAllowHeld() { m_bAllowHeld = true; }
  // Starts a voiced line unless one is in progress or the voice cannot play now.
  bool StartVoiceMessage(const char* pszText, uint32_t dwArg1, uint32_t dwArg2, uint32_t dwArg3, uint32_t dwVoice,
                         int32_t nLogMessage);
  // Puts the section's script event n back into its list when it has fired.
  void RearmNow(uint32_t n);

  // Inspection for tests and the HUD.
  uint32_t GetListCount(uint32_t dwList) const { return m_aList[dwList].m_List.GetCount(); }
  const S_EVENT_RUNNER& GetRunner() const { return m_Runner; }
  bool HasRegion() const { return m_pRegion != nullptr; }
  enum : uint32_t { kListNormal = 0, kListImmediate = 1, kListStart = 2 };

 private:
  // The bytes the event's references resolve in.
  S_EVENT_CODE CodeOf(const uint8_t* pEvent) const;
  S_EVENT HeaderOf(const uint8_t* pEvent) const;
  static bool IsRuntime(const uint8_t* pEvent);
  S_EVENT_LIST& ListForId(uint32_t dwId);
  void InitLists();
  void InsertEvent(const uint8_t* pEvent);
  // Removes the event's node from the list; false when it is not there.
  bool RemoveFromList(S_EVENT_LIST& list, const uint8_t* pEvent);
  void FreeRuntime(const uint8_t* pEvent);
  void ClearList(S_EVENT_LIST& list);
  void StopRunning();
  void InsertScriptEvents();
  // The checked record of script event n; null when it was skipped.
  const uint8_t* ScriptEvent(uint32_t n) const;

  void RunEvents();
  void RunImmediateList(S_EVENT_LIST& list);
  bool PollEvents(S_EVENT_LIST& list, S_EVENT_RUNNER* pRunner);
  // State 0 then, 1 else, 2 no fire; the player mask.
  uint32_t TestEventConditions(const uint8_t* pEvent, uint32_t* pdwMask);
  void StartEvent(S_EVENT_RUNNER* pRunner, const uint8_t* pEvent, uint32_t dwState, uint32_t dwMask);
  void RunEventStep(S_EVENT_RUNNER* pRunner);
  void StepVariables();
  void StepVoice();

  S_EVENT_RUNNER m_Runner;
  S_EVENT_LIST m_aList[3];
  S_EVENT_VARIABLES m_Variables;
  S_EVENT_VOICE_MESSAGE m_Voice;
  uint8_t* m_pRegionBlock = nullptr;  // as the game heap gave it
  uint8_t* m_pRegion = nullptr;       // 16-byte aligned
  zeb2::CMemoryAllocator m_Allocator;
  const uint8_t* m_pSection = nullptr;
  uint32_t m_dwSectionSize = 0;
  uint32_t m_adwScriptOffset[kScriptEventCount];  // 0 = no usable event of that number
  uint32_t m_dwWait = 0;
  bool m_bAllowHeld = false;
};

// The battle's manager; null outside a battle. The battle screen sets it.
CEventManager* GetEventManager();
void SetEventManager(CEventManager* pManager);

// The side-plan announcement: a runtime event of id 3000 naming the attacker's army
// and the plan, pinged at the plan object's cell.
void AnnounceSidePlan(uint32_t dwMessage, const S_SIDE_PLAN& plan);
// The three operands of a voiced-line action 10002 for player 0 or 1: the message,
// the player's side's team value and the player's unit type.
void FillPlayerVoiceLine(uint32_t dwPlayer, uint32_t dwMessage, uint32_t (&adwOperands)[3]);
