/*
 * Assembles event scripts from lists of 32-bit words. The record functions return checked word
 * lists, which the group functions nest and an S_EVENT_SOURCE collects; CEventScriptWriter then
 * places them in one section and links them by byte offsets. BuildRuntimeEvent makes a single
 * event that stands alone, with offsets from its own start, and DecodeRuntimeEvent turns such an
 * event back into its actions.
 */
#include "tools/battle/event_script_writer.h"

#include <cstring>
#include <string>

#include "tools/byte_writer.h"

namespace {

// dwSize is the whole record in bytes, header words included, and 0 marks an unknown opcode. A
// condition of 16 bytes has two header words and so takes 16 / 4 - 2 = 2 operands.
void CheckOperands(uint32_t dwSize, uint32_t dwHeaderWords, size_t nOperands, uint32_t dwOpcode, const char* pszKind) {
  if (dwSize == 0) throw std::invalid_argument(std::string("unknown ") + pszKind + " opcode " + std::to_string(dwOpcode));
  if (dwSize / 4 != dwHeaderWords + nOperands) {
    throw std::invalid_argument(std::string(pszKind) + " " + std::to_string(dwOpcode) + " takes " +
                                std::to_string(dwSize / 4 - dwHeaderWords) + " operands");
  }
}

EventWords Group(uint32_t dwOpcode, std::initializer_list<EventWords> subRecords, bool bNegate) {
  EventWords words = {dwOpcode, bNegate ? 1u : 0u, static_cast<uint32_t>(subRecords.size()), 0};
  for (const EventWords& sub : subRecords) words.insert(words.end(), sub.begin(), sub.end());
  // The length counts the words behind the four header words and is known only once the
  // sub-records are in: sub-records of 3 and 4 words give 7. Groups nest because a finished group
  // is itself a word list.
  words[3] = static_cast<uint32_t>(words.size() - 4);
  return words;
}

void AppendWords(std::vector<uint8_t>* pOut, const EventWords& words) {
  tools::ByteWriter w(pOut);
  for (uint32_t dw : words) w.WriteU32(dw);
}

}  // namespace

EventWords EventCondition(uint32_t dwOpcode, std::initializer_list<uint32_t> operands, bool bNegate) {
  CheckOperands(GetConditionSize(dwOpcode), 2, operands.size(), dwOpcode, "condition");
  EventWords words = {dwOpcode, bNegate ? 1u : 0u};
  words.insert(words.end(), operands.begin(), operands.end());
  return words;
}

EventWords EventAnd(std::initializer_list<EventWords> subRecords, bool bNegate) {
  return Group(kConditionAnd, subRecords, bNegate);
}

EventWords EventOr(std::initializer_list<EventWords> subRecords, bool bNegate) {
  return Group(kConditionOr, subRecords, bNegate);
}

EventWords EventAction(uint32_t dwOpcode, std::initializer_list<uint32_t> operands) {
  CheckOperands(GetActionSize(dwOpcode), 1, operands.size(), dwOpcode, "action");
  EventWords words = {dwOpcode};
  words.insert(words.end(), operands.begin(), operands.end());
  return words;
}

EventWords EventUnknownCondition(uint32_t dwOpcode, bool bNegate) {
  // The group opcodes are tested by name, so they are refused whatever size the table gives for
  // them.
  if (GetConditionSize(dwOpcode) != 0 || dwOpcode == kConditionAnd || dwOpcode == kConditionOr) {
    throw std::invalid_argument("condition opcode " + std::to_string(dwOpcode) + " is known");
  }
  return {dwOpcode, bNegate ? 1u : 0u};
}

EventWords EventUnknownAction(uint32_t dwOpcode) {
  if (GetActionSize(dwOpcode) != 0) {
    throw std::invalid_argument("action opcode " + std::to_string(dwOpcode) + " is known");
  }
  return {dwOpcode};
}

std::vector<uint8_t> CEventScriptWriter::Build(std::vector<S_EVENT_LAYOUT>* pLayout) const {
  std::vector<uint8_t> out;
  AppendWords(&out, {static_cast<uint32_t>(m_Events.size())});
  // Reserves the offset table, as the record offsets are not known yet. With three events the
  // first record starts at byte 4 + 3 * 4 = 16.
  AppendWords(&out, EventWords(m_Events.size(), 0));
  if (pLayout != nullptr) pLayout->clear();
  for (size_t i = 0; i < m_Events.size(); ++i) {
    const S_EVENT_SOURCE& event = m_Events[i];
    S_EVENT_LAYOUT layout;
    layout.m_dwRecord = static_cast<uint32_t>(out.size());
    tools::ByteWriter(&out).PutU32At(4 + 4 * i, layout.m_dwRecord);
    // Holds the place of the eight header words, which need the offsets of the parts that follow.
    AppendWords(&out, EventWords(8, 0));
    // Returns 0 for an absent part. No real part can have that offset, because the section starts
    // with the event count.
    auto place = [&](const EventWords& words) {
      if (words.empty()) return 0u;
      const uint32_t dwOffset = static_cast<uint32_t>(out.size());
      AppendWords(&out, words);
      return dwOffset;
    };
    // Actions lie end to end without a separator; the header's action count tells a reader how
    // many to take.
    auto placeStream = [&](const std::vector<EventWords>& actions) {
      if (actions.empty()) return 0u;
      const uint32_t dwOffset = static_cast<uint32_t>(out.size());
      for (const EventWords& action : actions) AppendWords(&out, action);
      return dwOffset;
    };
    layout.m_dwTrigger = place(event.m_Trigger);
    layout.m_dwBranch = place(event.m_Branch);
    layout.m_dwThen = placeStream(event.m_Then);
    layout.m_dwElse = placeStream(event.m_Else);
    const uint32_t adwHeader[8] = {event.m_dwNumber,
                                   event.m_dwId,
                                   layout.m_dwTrigger,
                                   layout.m_dwBranch,
                                   static_cast<uint32_t>(event.m_Then.size()),
                                   layout.m_dwThen,
                                   static_cast<uint32_t>(event.m_Else.size()),
                                   layout.m_dwElse};
    // The record is addressed by offset from a fresh data pointer, since the appends above may
    // have moved the buffer.
    std::memcpy(out.data() + layout.m_dwRecord, adwHeader, sizeof(adwHeader));
    if (pLayout != nullptr) pLayout->push_back(layout);
  }
  return out;
}

std::vector<uint8_t> BuildRuntimeEvent(uint32_t dwId, const std::vector<EventWords>& thenActions) {
  std::vector<uint8_t> out(sizeof(S_EVENT));
  for (const EventWords& action : thenActions) AppendWords(&out, action);
  // The number word holds the runtime bit and the total size: two actions of 8 bytes give 32 + 16
  // = 48. The actions start at 32, right behind the header.
  const uint32_t adwHeader[8] = {kRuntimeEventBit | static_cast<uint32_t>(out.size()),
                                 dwId,
                                 0,
                                 0,
                                 static_cast<uint32_t>(thenActions.size()),
                                 thenActions.empty() ? 0u : 32u,
                                 0,
                                 0};
  std::memcpy(out.data(), adwHeader, sizeof(adwHeader));
  return out;
}

bool DecodeRuntimeEvent(std::span<const uint8_t> event, S_EVENT* pHeader, std::vector<S_DECODED_ACTION>* pThen) {
  // The size is cast to 32 bits below and compared with the number word less its flag bit, so
  // longer input is refused first.
  if (event.size() > 0x7FFFFFFFu) return false;
  const S_EVENT_CODE code{event.data(), static_cast<uint32_t>(event.size())};
  const char* pszWhy = nullptr;
  // The header must be read before the tests that use it. pThen is left untouched when a check
  // fails, but pHeader may already be filled.
  if (!ReadEventHeader(code, 0, pHeader) || (pHeader->m_dwNumber & kRuntimeEventBit) == 0 ||
      (pHeader->m_dwNumber & ~kRuntimeEventBit) != event.size() || !CheckEventRecord(code, 0, &pszWhy)) {
    return false;
  }
  pThen->clear();
  uint32_t dwPos = pHeader->m_dwThenActions;
  for (uint32_t i = 0; i < pHeader->m_dwThenCount; ++i) {
    S_DECODED_ACTION action;
    action.m_dwOpcode = code.Word(dwPos);
    const uint32_t dwSize = GetActionSize(action.m_dwOpcode);
    // Word 0 is the opcode, so operands start at word 1. An unknown action has size 0 and gets no
    // operands.
    for (uint32_t w = 1; w < dwSize / 4; ++w) action.m_Operands.push_back(code.Word(dwPos + 4ull * w));
    pThen->push_back(action);
    // An unknown action is where the stream stops.
    if (dwSize == 0) break;
    // Reached only with a known size, so the position moves on to the next opcode.
    dwPos += dwSize;
  }
  return true;
}
