/*
 * Runs the battle's scripted events: it sorts event records into three lists by id, tests their
 * conditions and carries out their actions. LoadEvents indexes the script section and fills the
 * lists, while other code adds events at run time from a private memory region. Update then works
 * through the lists once a frame, followed by the timers, the rearm queue and the voiced line. A
 * normal event can pause between actions while IsBusy holds, so its place is kept in m_Runner and
 * goes into the interim save. Init must come before LoadEvents, because it empties the lists.
 */
#include "battle/events/event_manager.h"

#include <cstring>

#include "app/core/game_heap.h"
#include "app/screen_fade.h"
#include "battle/core/area_grid.h"
#include "battle/services/battle_hud_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/core/battle_state.h"
#include "battle/events/event_actions.h"
#include "battle/events/event_conditions.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/system/byte_reader.h"
#include "engine/system/debug_print.h"

using zeb2::ByteReader;

namespace {

// Not owned here. The manager's destructor clears the pointer if it still names that manager, so
// GetEventManager can return null and callers have to test for it.
CEventManager* g_pEventManager = nullptr;

bool TestMode(uint32_t dwBits) { return GetGameModeState().TestFlags(dwBits); }

// Copies bytes instead of storing a word, so the target needs no alignment. Snapshot records can
// follow a runtime event of any byte size.
void WriteWord(uint8_t* p, uint32_t dw) { std::memcpy(p, &dw, 4); }

// Runtime events with these ids still run while kGameModeFlagHaltAll is set; see PollEvents.
// AnnounceSidePlan uses 3000, the lowest of them.
bool IsAnnouncementId(uint32_t dwId) { return (dwId >= 3000 && dwId < 4000) || (dwId >= 5000 && dwId < 6000); }

// A side's name colour: its team value, 3 for none.
uint32_t SideColour(uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  // Callers cast signed side numbers, so -1 arrives as 0xFFFFFFFF and ends here as 3 instead of
  // indexing the array.
  if (pState == nullptr || dwSide >= kSideCount) return 3;
  return pState->m_Side[dwSide].m_dwTeam;
}

}  // namespace

CEventManager* GetEventManager() { return g_pEventManager; }
void SetEventManager(CEventManager* pManager) { g_pEventManager = pManager; }

// --- variables --------------------------------------------------------------------

void S_EVENT_VARIABLES::Init() {
  // Clears the fired bits, the rearm queue and the timers in one go, which requires the struct to
  // stay plain data. SaveToSnapshot and RestoreFromSnapshot copy its leading bytes in the same
  // way.
  std::memset(this, 0, sizeof(*this));
  // Timer 0 counts the battle's frames from the start.
  m_adwStep[0] = 1;
}

// One bit per script event, 32 to a word: event 37 is bit 5 of word 1. Numbers past the table are
// ignored.
void S_EVENT_VARIABLES::SetFired(uint32_t n, bool bOn) {
  if (n >= kScriptEventCount) return;
  if (bOn) {
    m_adwFired[n / 32] |= 1u << (n % 32);
  } else {
    m_adwFired[n / 32] &= ~(1u << (n % 32));
  }
}

// Appends to a ring buffer: the write position is head plus count, wrapped at the capacity. A full
// queue refuses the number and changes nothing. The event goes back into its list only when
// StepVariables drains the queue, after the frame's events have run.
bool S_EVENT_VARIABLES::QueueRearm(uint32_t n) {
  if (m_dwRearmCount >= kRearmCapacity) return false;
  m_adwRearm[(m_dwRearmHead + m_dwRearmCount) % kRearmCapacity] = n;
  ++m_dwRearmCount;
  return true;
}

// --- the manager ------------------------------------------------------------------

CEventManager::CEventManager() {
  m_Variables.Init();
  std::memset(&m_Voice, 0, sizeof(m_Voice));
  // -1 means that the voiced line writes no entry to the battle log.
  m_Voice.m_nLogMessage = -1;
  m_Voice.m_adwArg[0] = 72;
  m_Voice.m_adwArg[1] = 3;
  m_Voice.m_adwArg[2] = 394;
  m_Voice.m_dwVoice = 4016;
  std::memset(m_adwScriptOffset, 0, sizeof(m_adwScriptOffset));
}

CEventManager::~CEventManager() {
  if (g_pEventManager == this) g_pEventManager = nullptr;
  // The allocator works inside the block, so it lets go before the block returns to the heap.
  m_Allocator.Detach();
  if (m_pRegionBlock != nullptr) GetGameHeap().Free(m_pRegionBlock);
}

// Can be called again: a block that is already held is reused. Without a region, script events
// still work, but AllocRuntimeEvent returns null and no runtime event can be made.
void CEventManager::Init() {
  if (m_pRegionBlock == nullptr && GetGameHeap().GetFreeBytes() >= kRegionRequest) {
    m_pRegionBlock = static_cast<uint8_t*>(GameHeapAlloc(16, kRegionRequest));
  }
  m_pRegion = nullptr;
  if (m_pRegionBlock != nullptr) {
    // Rounds up to the next multiple of 16, so a block at 0x1008 gives a region at 0x1010. Up to
    // 15 bytes are lost this way, and kRegionRequest has to exceed kRegionSize by that much.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(m_pRegionBlock) + 15) & ~static_cast<uintptr_t>(15);
    m_pRegion = reinterpret_cast<uint8_t*>(start);
    if (!m_Allocator.Initialize(m_pRegion, kRegionSize, 4, 4, 16)) m_pRegion = nullptr;
  }
  m_Variables.Init();
  InitLists();
  m_dwWait = 0;
  m_Runner.Reset();
}

// Gives each list a fresh node pool in its own storage. The payloads are forgotten, not freed, so
// lists that may hold runtime events go through ClearList first, as in Reset.
void CEventManager::InitLists() {
  for (S_EVENT_LIST& list : m_aList) {
    list.m_List.InitNodePool(S_EVENT_LIST::kCapacity, &list.m_Storage);
    list.m_pScan = nullptr;
  }
}

// The first word of an event has two forms. A script event holds its number there, below
// kScriptEventCount; a runtime event holds kRuntimeEventBit together with its size in bytes.
bool CEventManager::IsRuntime(const uint8_t* pEvent) { return (ByteReader::LoadU32(pEvent) & kRuntimeEventBit) != 0; }

// Chooses the base for the offsets in an event's header. Those of a runtime event count from its
// own first byte, those of a script event from the start of the section. Mixing the two would read
// unrelated bytes as conditions or actions.
S_EVENT_CODE CEventManager::CodeOf(const uint8_t* pEvent) const {
  if (IsRuntime(pEvent)) return S_EVENT_CODE{pEvent, ByteReader::LoadU32(pEvent) & ~kRuntimeEventBit};
  return S_EVENT_CODE{m_pSection, m_dwSectionSize};
}

S_EVENT CEventManager::HeaderOf(const uint8_t* pEvent) const {
  S_EVENT event;
  std::memcpy(&event, pEvent, sizeof(event));
  return event;
}

// The start threshold is tested first because ids that reach it also pass the immediate one. The
// id thus decides both the list and, through the sort key, the place within it.
S_EVENT_LIST& CEventManager::ListForId(uint32_t dwId) {
  if (dwId >= kEventIdStart) return m_aList[kListStart];
  if (dwId >= kEventIdImmediate) return m_aList[kListImmediate];
  return m_aList[kListNormal];
}

// Takes over a runtime event: if the list has no node left, the block is freed here and the caller
// must not use it again. A script event is merely left out, as its bytes belong to the section.
void CEventManager::InsertEvent(const uint8_t* pEvent) {
  S_EVENT_LIST& list = ListForId(ByteReader::LoadU32(pEvent + 4));
  S_POOLED_NODE* pNode = list.m_List.InsertDescending(reinterpret_cast<uintptr_t>(pEvent), [](uintptr_t payload) {
    return ByteReader::LoadU32(reinterpret_cast<const uint8_t*>(payload) + 4);
  });
  if (pNode == nullptr) {
    zeb2::DebugPrintf("CEventManager: an event list is full; event id %u is ignored\n", ByteReader::LoadU32(pEvent + 4));
    if (IsRuntime(pEvent)) FreeRuntime(pEvent);
  }
}

// Takes out the first entry for this event. A scan standing on that node is moved on beforehand,
// so PollEvents never resumes from a removed node.
bool CEventManager::RemoveFromList(S_EVENT_LIST& list, const uint8_t* pEvent) {
  for (S_POOLED_NODE* pNode = list.m_List.GetFirst(); pNode != nullptr; pNode = list.m_List.GetNext(pNode)) {
    if (pNode->m_Payload == reinterpret_cast<uintptr_t>(pEvent)) {
      if (list.m_pScan == pNode) list.m_pScan = list.m_List.GetNext(pNode);
      list.m_List.Remove(pNode);
      return true;
    }
  }
  return false;
}

// Pointers outside the region are ignored, so callers may pass script events as well.
void CEventManager::FreeRuntime(const uint8_t* pEvent) {
  if (m_pRegion == nullptr || pEvent < m_pRegion || pEvent >= m_pRegion + kRegionSize) return;
  m_Allocator.Free(const_cast<uint8_t*>(pEvent));
}

// The release paths tell runtime events by their place in the region, never by their
// bytes: at the battle's end the script's section may already be gone with the battle
// state.
void CEventManager::ClearList(S_EVENT_LIST& list) {
  while (S_POOLED_NODE* pNode = list.m_List.GetFirst()) {
    const uint8_t* pEvent = reinterpret_cast<const uint8_t*>(list.m_List.Remove(pNode));
    if (pEvent != nullptr) FreeRuntime(pEvent);
  }
  list.m_pScan = nullptr;
}

// Serves both to finish an event and to abandon it. Only the normal list is searched, because
// m_Runner never holds an event of the other two. The block is freed only if the event was still
// listed, which avoids a second free.
void CEventManager::StopRunning() {
  if (m_Runner.m_pEvent != nullptr) {
    const uint8_t* pEvent = m_Runner.m_pEvent;
    if (RemoveFromList(m_aList[kListNormal], pEvent)) FreeRuntime(pEvent);
  }
  m_Runner.Reset();
}

const uint8_t* CEventManager::ScriptEvent(uint32_t n) const {
  // Offset 0 can stand for "no event" because the section's first word is the event count, so no
  // record starts there.
  if (n >= kScriptEventCount || m_adwScriptOffset[n] == 0) return nullptr;
  return m_pSection + m_adwScriptOffset[n];
}

void CEventManager::InsertScriptEvents() {
  if (m_pSection == nullptr) return;
  const uint32_t dwCount = ByteReader::LoadU32(m_pSection);
  const uint32_t dwEntries = static_cast<uint32_t>(
      dwCount < (m_dwSectionSize - 4) / 4 ? dwCount : (m_dwSectionSize - 4) / 4);
  for (uint32_t i = 0; i < dwEntries; ++i) {
    const uint32_t dwOffset = ByteReader::LoadU32(m_pSection + 4 + 4 * i);
    // Only the events that checked at load; each number once.
    for (uint32_t n = 0; n < kScriptEventCount; ++n) {
      if (m_adwScriptOffset[n] == dwOffset && dwOffset != 0) {
        if (ByteReader::LoadU32(m_pSection + dwOffset) == n) InsertEvent(m_pSection + dwOffset);
        break;
      }
    }
  }
}

// Keeps a pointer into the section and copies nothing, so the caller's bytes must outlive their
// use here. Bad entries are skipped one by one and the result is still true; false means that the
// section has no readable count or is too large. When two entries carry the same number, the first
// wins.
bool CEventManager::LoadEvents(std::span<const uint8_t> section) {
  m_pSection = nullptr;
  m_dwSectionSize = 0;
  std::memset(m_adwScriptOffset, 0, sizeof(m_adwScriptOffset));
  if (section.size() < 4 || section.size() > 0x7FFFFFFFu) {
    zeb2::DebugPrintf("CEventManager::LoadEvents: the event section holds no count; no event is loaded\n");
    return false;
  }
  m_pSection = section.data();
  m_dwSectionSize = static_cast<uint32_t>(section.size());
  const S_EVENT_CODE code{m_pSection, m_dwSectionSize};
  uint32_t dwCount = code.Word(0);
  // Four bytes go to the count and four to each offset, so a section of 20 bytes has room for at
  // most 4 entries. The size check above keeps the subtraction from wrapping.
  if (dwCount > (m_dwSectionSize - 4) / 4) {
    zeb2::DebugPrintf("CEventManager::LoadEvents: %u events do not fit the section; %u are read\n", dwCount,
                      (m_dwSectionSize - 4) / 4);
    dwCount = (m_dwSectionSize - 4) / 4;
  }
  for (uint32_t i = 0; i < dwCount; ++i) {
    const uint32_t dwOffset = code.Word(4 + 4ull * i);
    const char* pszWhy = nullptr;
    // An offset below 4 skips the record check, which leaves pszWhy null and selects the message
    // about the count.
    if (dwOffset < 4 || !CheckEventRecord(code, dwOffset, &pszWhy)) {
      zeb2::DebugPrintf("CEventManager::LoadEvents: event entry %u is skipped: %s\n", i,
                        pszWhy != nullptr ? pszWhy : "its offset names the count");
      continue;
    }
    const uint32_t dwNumber = code.Word(dwOffset);
    if (dwNumber >= kScriptEventCount) {
      zeb2::DebugPrintf("CEventManager::LoadEvents: event entry %u is skipped: number %u is above 255\n", i,
                        dwNumber);
      continue;
    }
    if (m_adwScriptOffset[dwNumber] != 0) {
      zeb2::DebugPrintf("CEventManager::LoadEvents: event entry %u is skipped: number %u is taken\n", i, dwNumber);
      continue;
    }
    m_adwScriptOffset[dwNumber] = dwOffset;
    InsertEvent(m_pSection + dwOffset);
  }
  return true;
}

// The caller fills the block and hands it to AddEvent or InsertEvent, which then own it. Null
// means no region, a size out of range or no free memory.
uint8_t* CEventManager::AllocRuntimeEvent(uint32_t dwSize) {
  if (m_pRegion == nullptr || dwSize < sizeof(S_EVENT) || dwSize > kRuntimeEventMaxSize) return nullptr;
  return static_cast<uint8_t*>(m_Allocator.AllocAligned(dwSize, 16));
}

// Accepts a block from AllocRuntimeEvent after its maker has filled it. From the region check on,
// the manager owns the block and frees it if the record does not check. A pointer from elsewhere
// is refused and stays with the caller.
bool CEventManager::AddEvent(uint8_t* pEvent) {
  if (pEvent == nullptr) return false;
  if (m_pRegion == nullptr || pEvent < m_pRegion || pEvent >= m_pRegion + kRegionSize) {
    zeb2::DebugPrintf("CEventManager::AddEvent: the event is not a runtime block; it is ignored\n");
    return false;
  }
  const uint32_t dwNumber = ByteReader::LoadU32(pEvent);
  const uint32_t dwSize = dwNumber & ~kRuntimeEventBit;
  const char* pszWhy = "it is not marked as a runtime event";
  // The order matters: the size is bounded and shown to end inside the region before
  // CheckEventRecord reads that many bytes.
  if ((dwNumber & kRuntimeEventBit) == 0 || dwSize < sizeof(S_EVENT) || dwSize > kRuntimeEventMaxSize ||
      pEvent + dwSize > m_pRegion + kRegionSize || !CheckEventRecord(S_EVENT_CODE{pEvent, dwSize}, 0, &pszWhy)) {
    zeb2::DebugPrintf("CEventManager::AddEvent: the runtime event is dropped: %s\n", pszWhy);
    FreeRuntime(pEvent);
    return false;
  }
  const uint32_t dwBefore = ListForId(ByteReader::LoadU32(pEvent + 4)).m_List.GetCount();
  InsertEvent(pEvent);
  return ListForId(ByteReader::LoadU32(pEvent + 4)).m_List.GetCount() != dwBefore;
}

// Builds a complete event in one block: a header of 32 bytes, an optional ping of 12 and an
// announcement of 32. That makes 64 bytes without a cell and 76 with one, which the two size
// constants must cover. If no block is available, the announcement is silently lost.
void CEventManager::CreateRuntimeEvent(uint32_t dwSideA, uint32_t dwSideB, uint32_t dwMessage, uint32_t dwId,
                                       uint32_t dwNameKindA, uint32_t dwNameValueA, uint32_t dwNameKindB,
                                       uint32_t dwNameValueB, const uint32_t (*pCell)[2]) {
  const uint32_t dwSize = pCell != nullptr ? kRuntimeEventPingSize : kRuntimeEventSize;
  uint8_t* pEvent = AllocRuntimeEvent(dwSize);
  if (pEvent == nullptr) return;
  // The condition offsets are 0, which evaluates to 3 for both trigger and branch. The event
  // therefore fires at the first poll that reaches it, takes its "then" actions and runs for
  // player 0. Those actions start at byte 32, right behind the header.
  const uint32_t adwHeader[8] = {kRuntimeEventBit | dwSize, dwId, 0, 0, pCell != nullptr ? 2u : 1u, 32, 0, 0};
  std::memcpy(pEvent, adwHeader, sizeof(adwHeader));
  uint8_t* p = pEvent + 32;
  if (pCell != nullptr) {
    // The ping comes first and the announcement follows without a gap, since the runner takes the
    // end of one record as the start of the next.
    const uint32_t adwPing[3] = {kActionPingCell, (*pCell)[0], (*pCell)[1]};
    std::memcpy(p, adwPing, sizeof(adwPing));
    p += sizeof(adwPing);
  }
  const uint32_t adwAnnounce[8] = {kActionAnnounce, dwMessage,        dwNameKindA,      dwNameKindB,
                                   dwNameValueA,    dwNameValueB,     SideColour(dwSideA), SideColour(dwSideB)};
  std::memcpy(p, adwAnnounce, sizeof(adwAnnounce));
  InsertEvent(pEvent);
}

// --- running ----------------------------------------------------------------------

bool CEventManager::IsBusy() const {
  if (m_dwWait > 0) return true;
  if (IBattleHudServices* pHud = GetBattleHudServices(); pHud != nullptr && pHud->IsBattleMessageShowing()) {
    return true;
  }
  if (m_Voice.m_dwState == S_EVENT_VOICE_MESSAGE::kWaitingForVoice ||
      m_Voice.m_dwState == S_EVENT_VOICE_MESSAGE::kShown) {
    return true;
  }
  if (TestMode(kGameModeFlagMovieWanted)) return true;
  // An unfinished fade holds the script, except while the movie-ended flag is set.
  return !TestMode(kGameModeFlagMovieEnded) && !IsScreenFadeFinished();
}

// The order within a frame matters. Immediate events come first and also run during the opening
// camera, whereas normal events, timers, voice and wait stand still then. The wait is counted down
// last, in the same frame that set it: a wait of 2 leaves 1 at the end of that frame, blocks the
// next one and lets the script go on in the one after.
void CEventManager::Update() {
  if (TestMode(kGameModeFlagBattleOver)) return;
  RunImmediateList(m_aList[kListImmediate]);
  if (TestMode(kGameModeFlagOpeningCamera)) return;
  RunEvents();
  StepVariables();
  StepVoice();
  if (m_dwWait > 0) --m_dwWait;
}

// Update never touches this list, so the start events run only when this is called. Those whose
// trigger is false stay listed.
void CEventManager::RunStartEvents() { RunImmediateList(m_aList[kListStart]); }

// First continues the event left over from an earlier frame, then polls the list from its head for
// new ones. Several events can start and finish in one frame, until one makes the script busy or
// is left unfinished.
void CEventManager::RunEvents() {
  S_EVENT_LIST& list = m_aList[kListNormal];
  auto finishIfDone = [&] {
    // An event started without actions has a count of 0 and so finishes at once.
    if (m_Runner.m_pEvent != nullptr && m_Runner.m_dwActionIndex >= m_Runner.m_dwActionCount) StopRunning();
  };
  if (IsBusy()) return;
  if (m_Runner.m_pEvent != nullptr) {
    RunEventStep(&m_Runner);
    finishIfDone();
  }
  if (IsBusy()) return;
  // An event that did not finish makes the script busy, so the runner is empty here.
  if (m_Runner.m_pEvent != nullptr) return;
  list.m_pScan = list.m_List.GetFirst();
  while (!PollEvents(list, &m_Runner)) {
    RunEventStep(&m_Runner);
    finishIfDone();
    if (IsBusy() || m_Runner.m_pEvent != nullptr) break;
  }
}

// Uses a runner of its own, so a paused normal event in m_Runner keeps its place. Events in these
// lists do not wait, so each one runs to its end within this call and leaves the list.
void CEventManager::RunImmediateList(S_EVENT_LIST& list) {
  list.m_pScan = list.m_List.GetFirst();
  S_EVENT_RUNNER runner;
  while (!PollEvents(list, &runner)) {
    RunEventStep(&runner);
    const uint8_t* pEvent = runner.m_pEvent;
    // The event's bytes are read only if it was still listed, since an action may already have
    // removed and freed it.
    if (RemoveFromList(list, pEvent) && IsRuntime(pEvent)) FreeRuntime(pEvent);
    runner.Reset();
  }
}

// Returns false when it has started an event and true when the scan reached the end of the list.
// The scan position is stored behind the started event, so the next call goes on from there
// instead of testing the earlier events again.
bool CEventManager::PollEvents(S_EVENT_LIST& list, S_EVENT_RUNNER* pRunner) {
  S_POOLED_NODE* pNode = list.m_pScan;
  while (pNode != nullptr) {
    S_POOLED_NODE* pNext = list.m_List.GetNext(pNode);
    const uint8_t* pEvent = reinterpret_cast<const uint8_t*>(pNode->m_Payload);
    // While everything is halted, only announcements among the runtime events may run. Script
    // events are judged later, in TestEventConditions.
    if (TestMode(kGameModeFlagHaltAll) && IsRuntime(pEvent) && !IsAnnouncementId(ByteReader::LoadU32(pEvent + 4))) {
      pNode = pNext;
      continue;
    }
    uint32_t dwMask = 0;
    const uint32_t dwState = TestEventConditions(pEvent, &dwMask);
    if (dwState != 2) {
      StartEvent(pRunner, pEvent, dwState, dwMask);
      list.m_pScan = pNext;
      return false;
    }
    pNode = pNext;
  }
  list.m_pScan = nullptr;
  return true;
}

// Returns 0 for the "then" actions, 1 for the "else" actions and 2 if the event does not fire. A
// trigger of 3 with a branch of 2 gives "then" with mask 2; a trigger of 1 with a branch of 2 has
// no common bit and gives "else" with mask 1.
uint32_t CEventManager::TestEventConditions(const uint8_t* pEvent, uint32_t* pdwMask) {
  // Cleared for each event, so a script event passes a halt only if the flag gets set while its
  // own trigger is evaluated.
  m_bAllowHeld = false;
  *pdwMask = 0;
  const S_EVENT event = HeaderOf(pEvent);
  const S_EVENT_CODE code = CodeOf(pEvent);
  uint32_t dwTrigger = 0;
  EvaluateEventCondition(code, event.m_dwTrigger, &dwTrigger);
  if (dwTrigger == 0) return 2;
  if (!IsRuntime(pEvent) && TestMode(kGameModeFlagHaltAll) && !m_bAllowHeld) return 2;
  uint32_t dwBranch = 0;
  EvaluateEventCondition(code, event.m_dwBranch, &dwBranch);
  if ((dwTrigger & dwBranch) != 0) {
    *pdwMask = dwTrigger & dwBranch;
    return 0;
  }
  *pdwMask = dwTrigger;
  return 1;
}

// Points the runner at the first action of the chosen branch. A script event counts as fired from
// here on, not from its end, and stays so until it is rearmed.
void CEventManager::StartEvent(S_EVENT_RUNNER* pRunner, const uint8_t* pEvent, uint32_t dwState, uint32_t dwMask) {
  const S_EVENT event = HeaderOf(pEvent);
  pRunner->m_pEvent = pEvent;
  pRunner->m_dwBranch = dwState;
  pRunner->m_dwActionCount = dwState == 0 ? event.m_dwThenCount : event.m_dwElseCount;
  pRunner->m_dwStream = dwState == 0 ? event.m_dwThenActions : event.m_dwElseActions;
  // Offset 0 means that there is no stream. Without this the count could send the runner to the
  // start of the code, where no action lies.
  if (pRunner->m_dwStream == 0) pRunner->m_dwActionCount = 0;
  pRunner->m_dwNextAction = pRunner->m_dwStream;
  pRunner->m_dwActionIndex = 0;
  // Masks 1 and 3 give player 0 and mask 2 gives player 1, so an event that is true for both runs
  // once, for the first player.
  pRunner->m_dwPlayer = (dwMask & 1u) != 0 ? 0 : (dwMask & 2u) != 0 ? 1 : 0;
  if (!IsRuntime(pEvent)) m_Variables.SetFired(event.m_dwNumber, true);
}

// Runs actions until the count is reached or, for a normal event, until something makes the script
// busy. The test comes before every action, so one that starts a wait or a message holds back
// those behind it. The caller has to remove the finished event.
void CEventManager::RunEventStep(S_EVENT_RUNNER* pRunner) {
  const uint8_t* pEvent = pRunner->m_pEvent;
  if (pEvent == nullptr) return;
  const bool bWaits = ByteReader::LoadU32(pEvent + 4) < kEventIdImmediate;
  const S_EVENT_CODE code = CodeOf(pEvent);
  while (pRunner->m_dwActionIndex < pRunner->m_dwActionCount) {
    if (bWaits && IsBusy()) return;
    const uint32_t dwNext = ExecuteEventAction(pRunner->m_dwPlayer, code, pRunner->m_dwNextAction);
    if (dwNext == pRunner->m_dwNextAction) {
      // An unknown record does nothing however often the rest of the count reads it
      // again, so its stream ends there.
      zeb2::DebugPrintf("CEventManager: an action stream ends at an action that cannot run\n");
      pRunner->m_dwActionIndex = pRunner->m_dwActionCount;
      return;
    }
    pRunner->m_dwNextAction = dwNext;
    ++pRunner->m_dwActionIndex;
  }
}

// An event that has not fired is left alone, which keeps it from getting a second list entry. The
// fired bit is cleared even if the script holds no event of that number.
void CEventManager::RearmNow(uint32_t n) {
  if (!m_Variables.IsFired(n)) return;
  m_Variables.SetFired(n, false);
  if (const uint8_t* pEvent = ScriptEvent(n)) InsertEvent(pEvent);
}

void CEventManager::StepVariables() {
  // Empties the whole queue each time. The number is taken off before RearmNow is called, so the
  // queue is consistent by then.
  while (m_Variables.m_dwRearmCount > 0) {
    const uint32_t n = m_Variables.m_adwRearm[m_Variables.m_dwRearmHead % S_EVENT_VARIABLES::kRearmCapacity];
    m_Variables.m_dwRearmHead = (m_Variables.m_dwRearmHead + 1) % S_EVENT_VARIABLES::kRearmCapacity;
    --m_Variables.m_dwRearmCount;
    RearmNow(n);
  }
  // A halt stops the timers but not the rearming above. Timers other than 0 stand still until they
  // are given a step.
  if (!TestMode(kGameModeFlagHaltAll)) {
    for (uint32_t i = 0; i < S_EVENT_VARIABLES::kTimerCount; ++i) m_Variables.m_adwTimer[i] += m_Variables.m_adwStep[i];
  }
}

// --- the voiced line --------------------------------------------------------------

bool CEventManager::StartVoiceMessage(const char* pszText, uint32_t dwArg1, uint32_t dwArg2, uint32_t dwArg3,
                                      uint32_t dwVoice, int32_t nLogMessage) {
  // One line at a time: while another is loading or shown, the call fails and changes nothing. The
  // same holds if the sound service is missing or its stream check fails.
  if (m_Voice.m_dwState != S_EVENT_VOICE_MESSAGE::kIdle) return false;
  IBattleSoundServices* pSound = GetBattleSoundServices();
  if (pSound == nullptr || !pSound->CheckVoiceStream()) return false;
  m_Voice.m_adwArg[0] = dwArg1;
  m_Voice.m_adwArg[1] = dwArg2;
  m_Voice.m_adwArg[2] = dwArg3;
  m_Voice.m_dwVoice = dwVoice;
  m_Voice.m_nLogMessage = nLogMessage;
  // strncpy writes no terminator when the text fills the buffer, hence the explicit zero below.
  // The text is copied, so the caller's string may go away afterwards.
  std::strncpy(m_Voice.m_szText, pszText != nullptr ? pszText : "", sizeof(m_Voice.m_szText) - 1);
  m_Voice.m_szText[sizeof(m_Voice.m_szText) - 1] = '\0';
  m_Voice.m_dwState = S_EVENT_VOICE_MESSAGE::kWaitingForVoice;
  m_Voice.m_dwFrame = 0;
  m_Voice.m_bTimedOut = 0;
  pSound->PlayVoice(dwVoice, 1.0f, 0.0f, 0.0f);
  return true;
}

// Moves the voiced line on by one frame. m_dwFrame changes its meaning on the way: it counts up
// while the voice loads, then counts down the voice's length, or counts up to the time-out if
// there is no voice.
void CEventManager::StepVoice() {
  IBattleSoundServices* pSound = GetBattleSoundServices();
  auto show = [&] {
    m_Voice.m_dwState = S_EVENT_VOICE_MESSAGE::kShown;
    IBattleHudServices* pHud = GetBattleHudServices();
    if (pHud != nullptr) {
      pHud->ShowVoicedLine(m_Voice.m_szText, m_Voice.m_adwArg[0], m_Voice.m_adwArg[1], m_Voice.m_adwArg[2]);
    }
    // The log entry is written even without a HUD. The display is refreshed afterwards so that it
    // includes the new entry.
    if (m_Voice.m_nLogMessage != -1) {
      if (CBattleState* pState = GetBattleState()) {
        pState->m_Log.AddMessageEntry(static_cast<uint32_t>(m_Voice.m_nLogMessage), m_Voice.m_adwArg[0],
                                      m_Voice.m_adwArg[1], m_Voice.m_adwArg[2], GetGameModeState().m_dwFrame);
      }
    }
    if (pHud != nullptr) pHud->RefreshLogDisplay();
  };
  switch (m_Voice.m_dwState) {
    case S_EVENT_VOICE_MESSAGE::kWaitingForVoice: {
      // The load gets a fixed number of frames and is then waited for, and the line
      // stays for its voice's length: the frames the battle sees never follow the load's
      // thread or the sound device.
      if (++m_Voice.m_dwFrame < S_EVENT_VOICE_MESSAGE::kLoadFrames) break;
      const uint32_t dwFrames = pSound != nullptr ? pSound->FinishVoiceLoad(m_Voice.m_dwVoice) : 0;
      if (dwFrames == 0) {
        // No voice to play: the line stays for the time-out.
        m_Voice.m_dwFrame = 0;
        m_Voice.m_bTimedOut = 1;
        show();
        if (pSound != nullptr) pSound->StopVoice();
      } else {
        m_Voice.m_dwFrame = dwFrames;
        show();
      }
      break;
    }
    case S_EVENT_VOICE_MESSAGE::kShown:
      if (m_Voice.m_bTimedOut != 0) {
        if (++m_Voice.m_dwFrame > S_EVENT_VOICE_MESSAGE::kTimeoutFrames) m_Voice.m_dwState = S_EVENT_VOICE_MESSAGE::kIdle;
      } else if (m_Voice.m_dwFrame <= 1) {
        m_Voice.m_dwState = S_EVENT_VOICE_MESSAGE::kIdle;
      } else {
        --m_Voice.m_dwFrame;
      }
      break;
    default:
      break;
  }
}

// --- release and restart ----------------------------------------------------------

void CEventManager::EndBattle() {
  StopRunning();
  for (S_EVENT_LIST& list : m_aList) ClearList(list);
  m_Allocator.Detach();
  m_pRegion = nullptr;
  if (m_pRegionBlock != nullptr) {
    GetGameHeap().Free(m_pRegionBlock);
    m_pRegionBlock = nullptr;
  }
}

// Restarts the script from the section that is already loaded, whose bytes must therefore still
// exist. The runner is stopped and the lists are cleared before the allocator is reset, so nothing
// keeps a pointer into the recycled region.
void CEventManager::Reset() {
  StopRunning();
  for (S_EVENT_LIST& list : m_aList) ClearList(list);
  if (m_pRegion != nullptr) m_Allocator.Reset();
  m_Variables.Init();
  InitLists();
  InsertScriptEvents();
}

// --- the interim save -------------------------------------------------------------

bool CEventManager::SaveToSnapshot(std::span<uint8_t> snapshot) const {
  if (snapshot.size() < kEventSnapshotSize) return false;
  std::memset(snapshot.data(), 0, kEventSnapshotSize);
  const S_EVENT_LIST& list = m_aList[kListNormal];
  // Script references always fit (128 words); runtime events take what is left, in
  // list order.
  uint32_t dwScriptCount = 0;
  for (S_POOLED_NODE* pNode = list.m_List.GetFirst(); pNode != nullptr; pNode = list.m_List.GetNext(pNode)) {
    if (!IsRuntime(reinterpret_cast<const uint8_t*>(pNode->m_Payload))) ++dwScriptCount;
  }
  // Space for the script references is set aside first, so a large runtime event early in the list
  // cannot push out a later script event.
  uint64_t qwRuntimeRoom = kEventSnapshotSize - sizeof(S_EVENT_SNAPSHOT_HEADER) - 4 - 4ull * dwScriptCount;

  S_EVENT_SNAPSHOT_HEADER header;
  std::memset(&header, 0, sizeof(header));
  uint8_t* pOut = snapshot.data() + sizeof(header) + 4;
  uint32_t dwSaved = 0;
  bool bRunnerSaved = false;
  for (S_POOLED_NODE* pNode = list.m_List.GetFirst(); pNode != nullptr; pNode = list.m_List.GetNext(pNode)) {
    const uint8_t* pEvent = reinterpret_cast<const uint8_t*>(pNode->m_Payload);
    const uint32_t dwNumber = ByteReader::LoadU32(pEvent);
    if (IsRuntime(pEvent)) {
      const uint32_t dwSize = dwNumber & ~kRuntimeEventBit;
      // Each runtime event costs 8 bytes more than its size, for its first word and its length:
      // one of 64 bytes takes 72. A dropped event is not counted in dwSaved, and if it was the
      // running one, the save holds no runner.
      if (8ull + dwSize > qwRuntimeRoom) {
        zeb2::DebugPrintf("CEventManager::SaveToSnapshot: a runtime event of %u bytes does not fit; it is dropped\n",
                          dwSize);
        continue;
      }
      qwRuntimeRoom -= 8ull + dwSize;
      WriteWord(pOut, dwNumber);
      WriteWord(pOut + 4, dwSize);
      std::memcpy(pOut + 8, pEvent, dwSize);
      pOut += 8 + dwSize;
    } else {
      WriteWord(pOut, dwNumber);
      pOut += 4;
    }
    if (pEvent == m_Runner.m_pEvent && !bRunnerSaved) {
      bRunnerSaved = true;
      // A script event is found again by its number. The first word of a runtime event gives just
      // its size, which several may share, so its position among the saved entries identifies it.
      header.m_dwListPosition = IsRuntime(pEvent) ? dwSaved : 0;
    }
    ++dwSaved;
  }
  WriteWord(snapshot.data() + sizeof(header), dwSaved);

  if (bRunnerSaved) {
    header.m_bRunning = 1;
    header.m_dwEvent = ByteReader::LoadU32(m_Runner.m_pEvent);
    header.m_dwBranch = m_Runner.m_dwBranch;
    header.m_dwActionIndex = m_Runner.m_dwActionIndex;
    // Stored relative to the start of the stream, because RestoreFromSnapshot walks the records
    // again and compares the distance.
    header.m_dwActionOffset = m_Runner.m_dwNextAction - m_Runner.m_dwStream;
    header.m_dwPlayer = m_Runner.m_dwPlayer;
  } else {
    header.m_dwBranch = S_EVENT_RUNNER::kBranchNone;
    // Restoring accepts players 0 and 1 only, so this value cannot pass for a real runner.
    header.m_dwPlayer = 2;
  }
  std::memcpy(header.m_abyVariables, &m_Variables, kEventVariablesSaveSize);
  header.m_Voice = m_Voice;
  std::memcpy(snapshot.data(), &header, sizeof(header));
  return true;
}

// Needs the script loaded beforehand, as saved script events are looked up by number. Damaged
// entries are dropped where possible, and the result is false only for a buffer that is too small.
bool CEventManager::RestoreFromSnapshot(std::span<const uint8_t> snapshot) {
  if (snapshot.size() < kEventSnapshotSize) return false;
  S_EVENT_LIST& list = m_aList[kListNormal];
  // Goes before ClearList, which may free the very event that the runner points to.
  m_Runner.Reset();
  ClearList(list);
  list.m_List.InitNodePool(S_EVENT_LIST::kCapacity, &list.m_Storage);
  list.m_pScan = nullptr;

  S_EVENT_SNAPSHOT_HEADER header;
  std::memcpy(&header, snapshot.data(), sizeof(header));
  std::memcpy(&m_Variables, header.m_abyVariables, kEventVariablesSaveSize);

  // The normal list in its saved order; what does not check is left out.
  const uint8_t* pIn = snapshot.data() + sizeof(header);
  const uint8_t* const pEnd = snapshot.data() + kEventSnapshotSize;
  const uint32_t dwCount = ByteReader::LoadU32(pIn);
  pIn += 4;
  const uint8_t* apSaved[S_EVENT_LIST::kCapacity] = {};
  uint32_t dwRead = 0;
  for (; dwRead < dwCount && dwRead < S_EVENT_LIST::kCapacity; ++dwRead) {
    if (pEnd - pIn < 4) break;
    const uint32_t dwRef = ByteReader::LoadU32(pIn);
    pIn += 4;
    const uint8_t* pEvent = nullptr;
    if ((dwRef & kRuntimeEventBit) != 0) {
      if (pEnd - pIn < 4) break;
      const uint32_t dwSize = ByteReader::LoadU32(pIn);
      pIn += 4;
      // A wrong length makes the start of the next entry unknown, so reading stops here. A record
      // that merely fails its check further down is skipped, since its length still leads to the
      // next one.
      if (dwSize != (dwRef & ~kRuntimeEventBit) || dwSize < sizeof(S_EVENT) || dwSize > kRuntimeEventMaxSize ||
          static_cast<uint64_t>(pEnd - pIn) < dwSize) {
        zeb2::DebugPrintf("CEventManager::RestoreFromSnapshot: a saved runtime event is damaged; the rest is lost\n");
        break;
      }
      const char* pszWhy = nullptr;
      // The record is checked in the snapshot itself, before any region memory is spent on it.
      if (ByteReader::LoadU32(pIn) == dwRef && CheckEventRecord(S_EVENT_CODE{pIn, dwSize}, 0, &pszWhy)) {
        if (uint8_t* pBlock = AllocRuntimeEvent(dwSize)) {
          std::memcpy(pBlock, pIn, dwSize);
          pEvent = pBlock;
        }
      } else {
        zeb2::DebugPrintf("CEventManager::RestoreFromSnapshot: a saved runtime event does not check; it is dropped\n");
      }
      pIn += dwSize;
    } else {
      pEvent = ScriptEvent(dwRef);
      if (pEvent == nullptr) {
        zeb2::DebugPrintf("CEventManager::RestoreFromSnapshot: script event %u is not in the script\n", dwRef);
      }
      for (uint32_t i = 0; i < dwRead && pEvent != nullptr; ++i) {
        if (apSaved[i] == pEvent) {
          zeb2::DebugPrintf("CEventManager::RestoreFromSnapshot: script event %u is saved twice\n", dwRef);
          pEvent = nullptr;
        }
      }
    }
    // Appends instead of sorting, which keeps the saved order, also among events with equal ids.
    if (pEvent != nullptr && list.m_List.PushBack(reinterpret_cast<uintptr_t>(pEvent)) != nullptr) {
      // Entries that were dropped leave a null at their index, so the header's list position still
      // points at the right one.
      apSaved[dwRead] = pEvent;
    } else if (pEvent != nullptr && IsRuntime(pEvent)) {
      FreeRuntime(pEvent);
    }
  }

  // The runner, when every part of it checks.
  if (header.m_bRunning != 0 && header.m_dwBranch <= S_EVENT_RUNNER::kBranchElse && header.m_dwPlayer <= 1) {
    const uint8_t* pEvent = nullptr;
    if ((header.m_dwEvent & kRuntimeEventBit) != 0) {
      if (header.m_dwListPosition < dwRead && apSaved[header.m_dwListPosition] != nullptr &&
          ByteReader::LoadU32(apSaved[header.m_dwListPosition]) == header.m_dwEvent) {
        pEvent = apSaved[header.m_dwListPosition];
      }
    } else {
      const uint8_t* pScript = ScriptEvent(header.m_dwEvent);
      // The script event must also be in the restored list, because StopRunning finishes an event
      // by removing it from there.
      for (uint32_t i = 0; i < dwRead && pScript != nullptr; ++i) {
        if (apSaved[i] == pScript) pEvent = pScript;
      }
    }
    if (pEvent != nullptr) {
      const S_EVENT event = HeaderOf(pEvent);
      const S_EVENT_CODE code = CodeOf(pEvent);
      const uint32_t dwStream = header.m_dwBranch == 0 ? event.m_dwThenActions : event.m_dwElseActions;
      const uint32_t dwActions = header.m_dwBranch == 0 ? event.m_dwThenCount : event.m_dwElseCount;
      // The saved offset must be the record boundary after the saved number of records.
      // The runner never passes an unknown action (its stream ends there), so the walk
      // stops at one, and at the end of the bytes.
      bool bFits = dwStream != 0 && header.m_dwActionIndex <= dwActions;
      uint64_t qwPos = dwStream;
      for (uint32_t i = 0; bFits && i < header.m_dwActionIndex; ++i) {
        const uint32_t dwSize = code.Holds(qwPos, 4) ? GetActionSize(code.Word(qwPos)) : 0;
        bFits = dwSize != 0 && code.Holds(qwPos, dwSize);
        qwPos += dwSize;
      }
      bFits = bFits && qwPos - dwStream == header.m_dwActionOffset;
      if (bFits) {
        m_Runner.m_pEvent = pEvent;
        m_Runner.m_dwBranch = header.m_dwBranch;
        // The count comes from the event and not from the save, which stores only how far the
        // runner had got.
        m_Runner.m_dwActionCount = dwActions;
        m_Runner.m_dwActionIndex = header.m_dwActionIndex;
        m_Runner.m_dwStream = dwStream;
        m_Runner.m_dwNextAction = static_cast<uint32_t>(qwPos);
        m_Runner.m_dwPlayer = header.m_dwPlayer;
      } else {
        zeb2::DebugPrintf("CEventManager::RestoreFromSnapshot: the running event's place does not check\n");
      }
    }
  }

  m_Voice = header.m_Voice;
  // The saved bytes may lack a terminator or hold an unknown state, so both are put right before
  // StepVoice uses them.
  m_Voice.m_szText[S_EVENT_VOICE_MESSAGE::kTextSize - 1] = '\0';
  if (m_Voice.m_dwState > S_EVENT_VOICE_MESSAGE::kShown) m_Voice.m_dwState = S_EVENT_VOICE_MESSAGE::kIdle;
  m_Voice.m_bTimedOut = m_Voice.m_bTimedOut != 0 ? 1 : 0;

  // Immediate events that fired before the save stay fired.
  S_EVENT_LIST& immediate = m_aList[kListImmediate];
  for (S_POOLED_NODE* pNode = immediate.m_List.GetFirst(); pNode != nullptr;) {
    S_POOLED_NODE* pNext = immediate.m_List.GetNext(pNode);
    const uint8_t* pEvent = reinterpret_cast<const uint8_t*>(pNode->m_Payload);
    if (!IsRuntime(pEvent) && m_Variables.IsFired(ByteReader::LoadU32(pEvent))) immediate.m_List.Remove(pNode);
    pNode = pNext;
  }
  immediate.m_pScan = nullptr;
  return true;
}

// --- announcements ----------------------------------------------------------------

void AnnounceSidePlan(uint32_t dwMessage, const S_SIDE_PLAN& plan) {
  CEventManager* pManager = GetEventManager();
  if (pManager == nullptr) return;
  const CBattleState* pState = GetBattleState();
  const uint32_t dwAttacker = static_cast<uint32_t>(plan.m_nAttacker);
  const uint32_t dwArmy = pState != nullptr && dwAttacker < kSideCount ? pState->m_Side[dwAttacker].m_dwArmy : 17;
  uint32_t dwPlan = 0;
  if (pState != nullptr) {
    // The plan's number is found by comparing addresses, so the caller must pass the element
    // inside the battle state. A copy would be announced as plan 0.
    for (uint32_t i = 0; i < kSideCount; ++i) {
      if (&pState->m_SidePlan[i] == &plan) dwPlan = i;
    }
  }
  const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(plan.m_Object.m_vPos);
  const uint32_t adwCell[2] = {cell.m_dwX, cell.m_dwZ};
  pManager->CreateRuntimeEvent(dwAttacker, 3, dwMessage, 3000, 2, dwArmy, 3, dwPlan, &adwCell);
}

// Gives usable operands even for a player index out of range: the colour is then 3, the same value
// that SideColour returns for no side.
void FillPlayerVoiceLine(uint32_t dwPlayer, uint32_t dwMessage, uint32_t (&adwOperands)[3]) {
  adwOperands[0] = dwMessage;
  adwOperands[1] = 3;
  adwOperands[2] = 467;
  if (dwPlayer >= kMaxPlayers) return;
  const S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[dwPlayer];
  adwOperands[1] = SideColour(static_cast<uint32_t>(player.m_nSide));
  adwOperands[2] = static_cast<uint32_t>(player.m_nUnitType);
}
