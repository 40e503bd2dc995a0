// Assembler of the battle event script: condition records, AND and OR groups and
// action records, each checked against its opcode's size, gathered into events and
// laid out as an event section (a count, the offsets of the event records, then the
// records with their trees and streams). A decoder reads runtime events back into
// their actions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <vector>

#include "battle/events/event_script.h"

using EventWords = std::vector<uint32_t>;

// One condition record: opcode, negate flag, operands. Throws std::invalid_argument
// when the opcode is unknown or the operands do not fill its size.
EventWords EventCondition(uint32_t dwOpcode, std::initializer_list<uint32_t> operands, bool bNegate = false);
// AND (99998) and OR (99999) groups of sub-records.
EventWords EventAnd(std::initializer_list<EventWords> subRecords, bool bNegate = false);
EventWords EventOr(std::initializer_list<EventWords> subRecords, bool bNegate = false);
// One action record: opcode and operands, checked as conditions are.
EventWords EventAction(uint32_t dwOpcode, std::initializer_list<uint32_t> operands);
// Records whose opcode is outside the tables, as a script may hold them: a condition
// (opcode and negate flag) and an action (the opcode alone). Throws
// std::invalid_argument for an opcode the tables know.
EventWords EventUnknownCondition(uint32_t dwOpcode, bool bNegate = false);
EventWords EventUnknownAction(uint32_t dwOpcode);

struct S_EVENT_SOURCE {
  uint32_t m_dwNumber = 0;
  uint32_t m_dwId = 0;
  EventWords m_Trigger;  // empty: none
  EventWords m_Branch;   // empty: none
  std::vector<EventWords> m_Then;
  std::vector<EventWords> m_Else;
};

// Where the assembler put one event's parts, as byte offsets from the section start.
struct S_EVENT_LAYOUT {
  uint32_t m_dwRecord = 0;
  uint32_t m_dwTrigger = 0;
  uint32_t m_dwBranch = 0;
  uint32_t m_dwThen = 0;
  uint32_t m_dwElse = 0;
};

class CEventScriptWriter {
 public:
  // Adds an event; its place in the offset table is its order of adding.
  void Add(const S_EVENT_SOURCE& event) { m_Events.push_back(event); }
  // The section; the layout of each event when pLayout is given.
  std::vector<uint8_t> Build(std::vector<S_EVENT_LAYOUT>* pLayout = nullptr) const;

 private:
  std::vector<S_EVENT_SOURCE> m_Events;
};

// A runtime event (offsets from its own start) of the given id with the actions.
std::vector<uint8_t> BuildRuntimeEvent(uint32_t dwId, const std::vector<EventWords>& thenActions);

struct S_DECODED_ACTION {
  uint32_t m_dwOpcode = 0;
  std::vector<uint32_t> m_Operands;
};
// The header and then-actions of a runtime event, up to and including an unknown
// action where the stream stops; false when it does not check.
bool DecodeRuntimeEvent(std::span<const uint8_t> event, S_EVENT* pHeader, std::vector<S_DECODED_ACTION>* pThen);
