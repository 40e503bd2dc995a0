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

// Action opcodes the manager builds itself.
inline constexpr uint32_t kActionPing = 290;
inline constexpr uint32_t kActionAnnounce = 10000;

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
