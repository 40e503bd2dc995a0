/*
 * Holds the byte size of each condition and action opcode and uses these sizes to walk a script's
 * trees and streams before they run. CheckEventRecord reads an event's header, then follows its
 * references: conditions are walked recursively, actions one after the other. Nothing is kept
 * between calls and the script bytes are only read. Results come back through the pointers, with
 * the reason text written when a check fails.
 */
#include "battle/events/event_script.h"

namespace {

struct S_OPCODE_SIZE {
  uint32_t m_dwOpcode;
  uint32_t m_dwSize;
};

// Sizes count the whole record, opcode word included. The two group opcodes are left out, so a
// lookup gives 0 for them and CheckCondition has to handle groups before it asks for a size.
constexpr S_OPCODE_SIZE kConditionSizes[] = {
    {0, 16},   {10, 24},  {20, 20},  {30, 16},  {40, 8},   {50, 16},  {60, 12},  {70, 16},    {80, 16},
    {90, 20},  {100, 24}, {110, 32}, {120, 16}, {130, 28}, {140, 24}, {150, 32}, {160, 28},   {170, 24},
    {180, 16}, {190, 16}, {270, 16}, {290, 16}, {300, 20}, {310, 16}, {320, 20}, {330, 8},    {10000, 16},
    {10001, 24},
};

// Every size is a multiple of 4, so a stream that starts on a word boundary stays on one and only
// its start is tested. The smallest record is the opcode word alone, 4 bytes.
constexpr S_OPCODE_SIZE kActionSizes[] = {
    {kActionShowMessage, 8},
    {kActionTroopVoicedLine, 12},
    {kActionVoicedLine, 24},
    {kActionPingTroop, 12},
    {kActionPingCoarseCell, 12},
    {kActionPingBase, 8},
    {kActionPlayMovie, 8},
    {kActionPlayMusic, 8},
    {kActionStartTimer, 8},
    {kActionStopTimer, 8},
    {kActionClearTimer, 8},
    {kActionSetCounter, 12},
    {kActionAddCounter, 12},
    {kActionSetFlag, 12},
    {kActionRearmEvent, 8},
    {kActionHaltComputerOfficers, 8},
    {kActionEndBattle, 8},
    {kActionMissionReward, 8},
    {kActionDeployTroop, 8},
    {kActionDeployTroopAtCell, 16},
    {kActionOrderTroop, 48},
    {kActionSetTroopLevel, 16},
    {kActionHaltTroop, 8},
    {kActionChangeTroopSide, 12},
    {kActionSetTroopAiFlag, 16},
    {kActionSetTroopMode, 12},
    {kActionSetTemplateLeader, 12},
    {kActionPingCell, 12},
    {kActionMoveTroopLevel, 20},
    {kActionChangeSideStrength, 16},
    {kActionSetAreaLink, 36},
    {kActionSetAreaState, 12},
    {kActionWeakenInArea, 16},
    {kActionMoveOutOfArea, 12},
    {kActionRunStageEvent, 8},
    {kActionSetSidesFight, 16},
    {kActionSetAllTroopsOut, 12},
    {kActionWithdrawTroop, 8},
    {kActionCloseSidePlan, 8},
    {kActionPlaceTemplate, 20},
    {kActionSetTemplateValueC, 12},
    {kActionSetTemplateKeepStart, 12},
    {kActionSetPlayable, 12},
    {kActionSetCampaignSide, 12},
    {kActionSetTroopRole, 12},
    {kActionSetTemplateKind, 12},
    {kActionSetSidePlanDone, 12},
    {kActionRandomCounter, 12},
    {kActionSetBaseSide, 12},
    {kActionFailMission, 8},
    {kActionSetTimeLimit, 8},
    {kActionMarkEncounterCalled, 8},
    {kActionSetTemplateState, 12},
    {kActionTriggerGimmick, 8},
    {kActionPingStageGimmicks, 4},
    {kActionSetScriptVoiceOff, 12},
    {kActionApplyItem, 12},
    {kActionAnnounce, 32},
    {kActionShortVoicedLine, 20},
    {kActionUnitVoicedLine, 16},
    {kActionUnitLineSetLine, 16},
    {kActionUnitLineSet2Line, 20},
};

template <size_t N>
uint32_t FindSize(const S_OPCODE_SIZE (&table)[N], uint32_t dwOpcode) {
  // A miss returns 0, so no table entry may have size 0: it would be taken for an unknown opcode.
  for (const S_OPCODE_SIZE& entry : table) {
    if (entry.m_dwOpcode == dwOpcode) return entry.m_dwSize;
  }
  return 0;
}

// One record at dwOffset that must end by dwEnd; *pdwNext is the position behind it.
bool CheckCondition(const S_EVENT_CODE& code, uint32_t dwOffset, uint32_t dwEnd, uint32_t dwDepth,
                    uint32_t* pdwNext, const char** ppszWhy, bool* pbAllowHeld) {
  if (dwOffset % 4 != 0) {
    *ppszWhy = "a condition record is not on a word boundary";
    return false;
  }
  // The sum is made in 64 bits because the offset comes from the script: in 32 bits, 0xFFFFFFFC +
  // 8 would wrap to 4 and pass.
  if (static_cast<uint64_t>(dwOffset) + 8 > dwEnd) {
    *ppszWhy = "a condition record lies past the end";
    return false;
  }
  const uint32_t dwOpcode = code.Word(dwOffset);
  if (dwOpcode == kConditionAnd || dwOpcode == kConditionOr) {
    // The root has depth 0, so groups pass at depths 0 to 15 and one at 16 fails, while a plain
    // record at depth 16 is still accepted. This bounds the recursion whatever the script holds.
    if (dwDepth >= kConditionMaxDepth) {
      *ppszWhy = "condition groups nest too deep";
      return false;
    }
    if (static_cast<uint64_t>(dwOffset) + kConditionGroupHeader > dwEnd) {
      *ppszWhy = "a condition group's words lie past the end";
      return false;
    }
    const uint32_t dwCount = code.Word(dwOffset + 8);
    // The fourth word counts the 32-bit words behind the group header: a group at 100 with the
    // value 5 ends at 100 + 16 + 20 = 136. The walk resumes at that end even when the sub-records
    // stop earlier.
    const uint64_t qwGroupEnd = static_cast<uint64_t>(dwOffset) + kConditionGroupHeader +
                                4ull * code.Word(dwOffset + 12);
    if (qwGroupEnd > dwEnd) {
      *ppszWhy = "a condition group's size passes the end";
      return false;
    }
    uint32_t dwPos = dwOffset + kConditionGroupHeader;
    for (uint32_t i = 0; i < dwCount; ++i) {
      // Every known record takes at least 8 bytes, so a count beyond the group's bytes
      // fails here within size / 2 steps.
      const uint32_t dwAt = dwPos;
      // The limit passed down is the group's own end, so a sub-record cannot run into what follows
      // the group. It is at most dwEnd, so the cast loses nothing.
      if (!CheckCondition(code, dwPos, static_cast<uint32_t>(qwGroupEnd), dwDepth + 1, &dwPos, ppszWhy,
                          pbAllowHeld)) {
        return false;
      }
      // An unknown record is read again for every remaining sub-record.
      if (dwPos == dwAt) break;
    }
    *pdwNext = static_cast<uint32_t>(qwGroupEnd);
    return true;
  }
  const uint32_t dwSize = GetConditionSize(dwOpcode);
  if (dwSize == 0) {
    // Outside the table: false before its negate flag, and the reader stays on it.
    *pdwNext = dwOffset;
    return true;
  }
  if (static_cast<uint64_t>(dwOffset) + dwSize > dwEnd) {
    *ppszWhy = "a condition record lies past the end";
    return false;
  }
  // The flag is only ever set, never cleared, so the caller must start it at false and may share
  // it between trees. Records behind an unknown one in a group are not reached and do not set it.
  if (dwOpcode == kConditionAllowHeld && pbAllowHeld != nullptr) *pbAllowHeld = true;
  *pdwNext = dwOffset + dwSize;
  return true;
}

}  // namespace

uint32_t GetConditionSize(uint32_t dwOpcode) { return FindSize(kConditionSizes, dwOpcode); }
uint32_t GetActionSize(uint32_t dwOpcode) { return FindSize(kActionSizes, dwOpcode); }

bool ReadEventHeader(const S_EVENT_CODE& code, uint32_t dwOffset, S_EVENT* pEvent) {
  // On failure the caller's event is left as it was.
  if (code.m_pBytes == nullptr || !code.Holds(dwOffset, sizeof(S_EVENT))) return false;
  std::memcpy(pEvent, code.m_pBytes + dwOffset, sizeof(S_EVENT));
  return true;
}

bool CheckConditionTree(const S_EVENT_CODE& code, uint32_t dwOffset, const char** ppszWhy, bool* pbAllowHeld) {
  uint32_t dwNext = 0;
  // The root may use the bytes up to the end of the code. Where it ends is of no interest, so
  // dwNext is dropped.
  return CheckCondition(code, dwOffset, code.m_dwSize, 0, &dwNext, ppszWhy, pbAllowHeld);
}

bool CheckActionStream(const S_EVENT_CODE& code, uint32_t dwOffset, uint32_t dwCount, const char** ppszWhy) {
  if (dwOffset % 4 != 0) {
    *ppszWhy = "an action stream is not on a word boundary";
    return false;
  }
  // Every known action takes at least 4 bytes, so the walk leaves the bytes within
  // size / 4 steps whatever the count.
  uint64_t qwPos = dwOffset;
  for (uint32_t i = 0; i < dwCount; ++i) {
    // Tested before the opcode is read, because Word gives 0 outside the bytes and 0 is a valid
    // action. With 100 bytes, a 12-byte record at 88 fits, but a second counted one would start at
    // 100 and fails here.
    if (!code.Holds(qwPos, 4)) {
      *ppszWhy = i == 0 ? "an action stream lies past the end" : "an action count passes the end";
      return false;
    }
    // An unknown action does nothing and the stream goes no further: what follows it
    // is never read.
    const uint32_t dwSize = GetActionSize(code.Word(qwPos));
    if (dwSize == 0) return true;
    if (!code.Holds(qwPos, dwSize)) {
      *ppszWhy = "an action record lies past the end";
      return false;
    }
    qwPos += dwSize;
  }
  return true;
}

bool CheckEventRecord(const S_EVENT_CODE& code, uint32_t dwOffset, const char** ppszWhy) {
  S_EVENT event;
  if (dwOffset % 4 != 0 || !ReadEventHeader(code, dwOffset, &event)) {
    *ppszWhy = "the event record lies past the end";
    return false;
  }
  bool bAllowHeld = false;
  // Offset 0 means no tree and passes unchecked.
  if (event.m_dwTrigger != 0 && !CheckConditionTree(code, event.m_dwTrigger, ppszWhy, &bAllowHeld)) return false;
  if (event.m_dwBranch != 0 && !CheckConditionTree(code, event.m_dwBranch, ppszWhy, &bAllowHeld)) return false;
  // The count decides: with a count of 0 the stream offset is not looked at, so it must not be
  // followed then. A missing stream gets its own reason below; otherwise the one from
  // CheckActionStream stands.
  if (event.m_dwThenCount != 0 &&
      (event.m_dwThenActions == 0 || !CheckActionStream(code, event.m_dwThenActions, event.m_dwThenCount, ppszWhy))) {
    if (event.m_dwThenActions == 0) *ppszWhy = "then actions are counted but missing";
    return false;
  }
  if (event.m_dwElseCount != 0 &&
      (event.m_dwElseActions == 0 || !CheckActionStream(code, event.m_dwElseActions, event.m_dwElseCount, ppszWhy))) {
    if (event.m_dwElseActions == 0) *ppszWhy = "else actions are counted but missing";
    return false;
  }
  return true;
}
