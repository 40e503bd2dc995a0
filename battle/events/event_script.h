// The battle event script's byte forms: the event record, the condition records and
// the action records, with the size of every opcode, and the checks that a script
// read from a scenario file or built by the AI must pass before it runs.
//
// An event's four reference words hold byte offsets: from the start of the event
// section for the script's events, from the start of the record for runtime events.
// A script is never rewritten once loaded; offset 0 names no tree or stream (it is
// the section's count word, or the record's own header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The eight header words of an event record.
struct S_EVENT {
  uint32_t m_dwNumber;       // script: 0 to 255; runtime: kRuntimeEventBit | size
  uint32_t m_dwId;           // list and order key
  uint32_t m_dwTrigger;      // condition tree; 0 = none (true)
  uint32_t m_dwBranch;       // condition tree; 0 = none (true)
  uint32_t m_dwThenCount;
  uint32_t m_dwThenActions;  // action stream; 0 = none
  uint32_t m_dwElseCount;
  uint32_t m_dwElseActions;
};
static_assert(sizeof(S_EVENT) == 32);
static_assert(offsetof(S_EVENT, m_dwTrigger) == 8);
static_assert(offsetof(S_EVENT, m_dwThenActions) == 20);
static_assert(offsetof(S_EVENT, m_dwElseActions) == 28);

inline constexpr uint32_t kRuntimeEventBit = 0x80000000u;
inline constexpr uint32_t kScriptEventCount = 256;
// Ids: below 6000 normal, 6000 to 6999 immediate, 7000 and above start events.
inline constexpr uint32_t kEventIdImmediate = 6000;
inline constexpr uint32_t kEventIdStart = 7000;
// The largest runtime event the AI builds, and the two sizes the manager makes.
inline constexpr uint32_t kRuntimeEventMaxSize = 1024;
inline constexpr uint32_t kRuntimeEventSize = 64;
inline constexpr uint32_t kRuntimeEventPingSize = 76;

// Condition opcodes with a meaning of their own.
inline constexpr uint32_t kConditionAnd = 99998;
inline constexpr uint32_t kConditionOr = 99999;
inline constexpr uint32_t kConditionAllowHeld = 330;
// Bytes of a group's own words before its sub-records.
inline constexpr uint32_t kConditionGroupHeader = 16;
// How deep groups may nest inside one tree.
inline constexpr uint32_t kConditionMaxDepth = 16;

// Action opcodes (80, 180, 360 and 370 are none).
inline constexpr uint32_t kActionShowMessage = 0;            // a line of the scenario's first list
inline constexpr uint32_t kActionTroopVoicedLine = 10;       // a voiced line spoken for a troop
inline constexpr uint32_t kActionVoicedLine = 20;            // a voiced line with given display arguments
inline constexpr uint32_t kActionPingTroop = 30;
inline constexpr uint32_t kActionPingCoarseCell = 40;
inline constexpr uint32_t kActionPingBase = 50;
inline constexpr uint32_t kActionPlayMovie = 60;
inline constexpr uint32_t kActionPlayMusic = 70;
inline constexpr uint32_t kActionStartTimer = 90;
inline constexpr uint32_t kActionStopTimer = 100;
inline constexpr uint32_t kActionClearTimer = 110;
inline constexpr uint32_t kActionSetCounter = 120;
inline constexpr uint32_t kActionAddCounter = 130;
inline constexpr uint32_t kActionSetFlag = 140;
inline constexpr uint32_t kActionRearmEvent = 150;
inline constexpr uint32_t kActionHaltComputerOfficers = 160;
inline constexpr uint32_t kActionEndBattle = 170;
inline constexpr uint32_t kActionMissionReward = 190;
inline constexpr uint32_t kActionDeployTroop = 200;
inline constexpr uint32_t kActionDeployTroopAtCell = 210;
inline constexpr uint32_t kActionOrderTroop = 220;
inline constexpr uint32_t kActionSetTroopLevel = 230;
inline constexpr uint32_t kActionHaltTroop = 240;
inline constexpr uint32_t kActionChangeTroopSide = 250;
inline constexpr uint32_t kActionSetTroopAiFlag = 260;
inline constexpr uint32_t kActionSetTroopMode = 270;
inline constexpr uint32_t kActionSetTemplateLeader = 280;
inline constexpr uint32_t kActionPingCell = 290;
inline constexpr uint32_t kActionMoveTroopLevel = 300;
inline constexpr uint32_t kActionChangeSideStrength = 310;
inline constexpr uint32_t kActionSetAreaLink = 320;
inline constexpr uint32_t kActionSetAreaState = 330;
inline constexpr uint32_t kActionWeakenInArea = 340;
inline constexpr uint32_t kActionMoveOutOfArea = 350;
inline constexpr uint32_t kActionRunStageEvent = 380;
inline constexpr uint32_t kActionSetSidesFight = 390;
inline constexpr uint32_t kActionSetAllTroopsOut = 400;
inline constexpr uint32_t kActionWithdrawTroop = 410;
inline constexpr uint32_t kActionCloseSidePlan = 420;
inline constexpr uint32_t kActionPlaceTemplate = 430;
inline constexpr uint32_t kActionSetTemplateValueC = 440;
inline constexpr uint32_t kActionSetTemplateKeepStart = 450;
inline constexpr uint32_t kActionSetPlayable = 460;
inline constexpr uint32_t kActionSetCampaignSide = 470;
inline constexpr uint32_t kActionSetTroopRole = 480;
inline constexpr uint32_t kActionSetTemplateKind = 490;
inline constexpr uint32_t kActionSetSidePlanDone = 500;
inline constexpr uint32_t kActionRandomCounter = 510;
inline constexpr uint32_t kActionSetBaseSide = 520;
inline constexpr uint32_t kActionFailMission = 530;
inline constexpr uint32_t kActionSetTimeLimit = 540;
inline constexpr uint32_t kActionMarkEncounterCalled = 550;
inline constexpr uint32_t kActionSetTemplateState = 560;
inline constexpr uint32_t kActionTriggerGimmick = 570;
inline constexpr uint32_t kActionPingStageGimmicks = 580;
inline constexpr uint32_t kActionSetScriptVoiceOff = 590;
inline constexpr uint32_t kActionApplyItem = 600;
inline constexpr uint32_t kActionAnnounce = 10000;           // the runtime announcement the manager builds
inline constexpr uint32_t kActionShortVoicedLine = 10001;
inline constexpr uint32_t kActionUnitVoicedLine = 10002;
inline constexpr uint32_t kActionUnitLineSetLine = 10003;
inline constexpr uint32_t kActionUnitLineSet2Line = 10004;

// Bytes of a condition record of the opcode; 0 for an opcode outside the table and
// for the two groups, whose size is their own.
uint32_t GetConditionSize(uint32_t dwOpcode);
// Bytes of an action record of the opcode; 0 for an opcode outside the table.
uint32_t GetActionSize(uint32_t dwOpcode);

// A run of script bytes: a loaded event section or one runtime event.
struct S_EVENT_CODE {
  const uint8_t* m_pBytes = nullptr;
  uint32_t m_dwSize = 0;

  // Word at a byte offset; 0 outside the bytes.
  uint32_t Word(uint64_t qwOffset) const {
    if (m_pBytes == nullptr || qwOffset + 4 > m_dwSize) return 0;
    uint32_t dw;
    std::memcpy(&dw, m_pBytes + qwOffset, 4);
    return dw;
  }
  bool Holds(uint64_t qwOffset, uint64_t qwBytes) const { return qwOffset + qwBytes <= m_dwSize; }
};

// Reads the header of the event at the offset; false when it does not fit.
bool ReadEventHeader(const S_EVENT_CODE& code, uint32_t dwOffset, S_EVENT* pEvent);

// The checks. Each returns false, with a reason in pszWhy (a static text), for the
// first fault found.
//
// Opcodes outside the tables are allowed: such a record is read as false (conditions)
// or as doing nothing (actions) without advancing, so nothing behind it in its group
// or stream is reached, and only its opcode and negate words need to lie inside.
//
// A condition tree: every reachable record inside the bytes; a group's sub-records
// inside the group and its nesting at most kConditionMaxDepth deep. *pbAllowHeld is
// set when the tree holds condition 330.
bool CheckConditionTree(const S_EVENT_CODE& code, uint32_t dwOffset, const char** ppszWhy, bool* pbAllowHeld);
// An action stream of dwCount records: each one the runner reaches inside the bytes.
bool CheckActionStream(const S_EVENT_CODE& code, uint32_t dwOffset, uint32_t dwCount, const char** ppszWhy);
// An event record at the offset and the trees and streams it names.
bool CheckEventRecord(const S_EVENT_CODE& code, uint32_t dwOffset, const char** ppszWhy);
