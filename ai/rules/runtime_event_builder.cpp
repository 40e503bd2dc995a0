/*
 * Gathers condition records and two action streams as plain words, then lays them out behind an
 * eight-word header and hands the result to the event manager as one block. A record that does not
 * fit sets the overflow flag, which is never cleared, so callers can chain calls unchecked and
 * learn the outcome from Write or Post. The size check for an action counts the condition words
 * present at that moment, so conditions belong before actions. Both streams share one array,
 * because the switch to the second stream cannot be undone.
 */
#include "ai/rules/runtime_event_builder.h"

#include <cstring>

#include "battle/core/area_grid.h"
#include "battle/events/event_manager.h"
#include "battle/events/event_script.h"
#include "engine/system/debug_print.h"

namespace {

constexpr uint32_t kRebConditionTroopInPlay = 10000;
constexpr uint32_t kRebConditionTroopsWithin = 10001;
constexpr uint32_t kRebGroupHeaderWords = kConditionGroupHeader / 4;

}  // namespace

void CRuntimeEventBuilder::AddTroopInPlay(uint32_t dwTroop, uint32_t dwSide) {
  // A condition that does not fit drops the whole event, since leaving out one record would loosen
  // the AND group. The 32 words hold eight of these four-word records.
  if (m_dwConditionWords + 4 > kMaxConditionWords) {
    m_bOverflow = true;
    return;
  }
  const uint32_t adwRecord[4] = {kRebConditionTroopInPlay, 0, dwTroop, dwSide};
  std::memcpy(m_adwCondition + m_dwConditionWords, adwRecord, sizeof(adwRecord));
  m_dwConditionWords += 4;
  ++m_dwConditionRecords;
}

void CRuntimeEventBuilder::AddTroopsWithin(uint32_t dwTroopA, uint32_t dwTroopB, uint32_t dwHundreds) {
  if (m_dwConditionWords + 6 > kMaxConditionWords) {
    m_bOverflow = true;
    return;
  }
  const uint32_t adwRecord[6] = {kRebConditionTroopsWithin, 0, dwTroopA, dwTroopB, dwHundreds, 1};
  std::memcpy(m_adwCondition + m_dwConditionWords, adwRecord, sizeof(adwRecord));
  m_dwConditionWords += 6;
  ++m_dwConditionRecords;
}

// Appends the opcode word and its operands to the current stream. The operand count has to match
// the opcode's size: PingBase passes one operand, so its record must be 2 words, or 8 bytes.
void CRuntimeEventBuilder::Action(uint32_t dwOpcode, std::initializer_list<uint32_t> operands) {
  const uint32_t dwWords = 1 + static_cast<uint32_t>(operands.size());
  // Every word of the action record is given: the manager reads each record by the
  // size of its opcode.
  if (GetActionSize(dwOpcode) != dwWords * 4) {
    zeb2::DebugPrintf("CRuntimeEventBuilder: action %u with %u words is not a record; the event is dropped\n",
                      dwOpcode, dwWords);
    m_bOverflow = true;
    return;
  }
  const uint32_t dwUsed = m_dwFirstWords + m_dwSecondWords;
  if (kHeaderWords + kRebGroupHeaderWords + m_dwConditionWords + dwUsed + dwWords > kMaxWords) {
    m_bOverflow = true;
    return;
  }
  uint32_t* p = m_adwActions + dwUsed;
  *p++ = dwOpcode;
  for (uint32_t dw : operands) *p++ = dw;
  if (m_bSecond) {
    m_dwSecondWords += dwWords;
    ++m_dwSecondCount;
  } else {
    m_dwFirstWords += dwWords;
    ++m_dwFirstCount;
  }
}

void CRuntimeEventBuilder::PingTroop(uint32_t dwTroop) { Action(kActionPingTroop, {dwTroop, 0}); }

void CRuntimeEventBuilder::PingBase(uint32_t dwBase) { Action(kActionPingBase, {dwBase}); }

void CRuntimeEventBuilder::PingCell(uint32_t dwX, uint32_t dwZ) { Action(kActionPingCell, {dwX, dwZ}); }

void CRuntimeEventBuilder::PingCellAt(const float (&vPosition)[4]) {
  const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(vPosition);
  PingCell(cell.m_dwX, cell.m_dwZ);
}

// The record stores both kinds before both values, so the operands stand in a different order from
// the parameters.
void CRuntimeEventBuilder::Message(uint32_t dwMessage, uint32_t dwKindA, uint32_t dwValueA, uint32_t dwKindB,
                                   uint32_t dwValueB, uint32_t dwTagA, uint32_t dwTagB) {
  Action(kActionAnnounce, {dwMessage, dwKindA, dwKindB, dwValueA, dwValueB, dwTagA, dwTagB});
}

void CRuntimeEventBuilder::FixedLine(uint32_t dwText, uint32_t dwFace, uint32_t dwTag, uint32_t dwPerson) {
  Action(kActionShortVoicedLine, {dwText, dwFace, dwTag, dwPerson});
}

void CRuntimeEventBuilder::UnitLine(uint32_t dwLine, uint32_t dwTag, uint32_t dwUnitType) {
  Action(kActionUnitVoicedLine, {dwLine, dwTag, dwUnitType});
}

void CRuntimeEventBuilder::LineAbout(uint32_t dwLine, uint32_t dwUnitType, uint32_t dwOther) {
  Action(kActionUnitLineSetLine, {dwLine, dwUnitType, dwOther});
}

void CRuntimeEventBuilder::LineTo(uint32_t dwLine, uint32_t dwTag, uint32_t dwUnitType, uint32_t dwOther) {
  Action(kActionUnitLineSet2Line, {dwLine, dwTag, dwUnitType, dwOther});
}

// The group header counts only when there is a condition record. A single PingBase without a
// condition gives 4 * (8 + 0 + 2) = 40 bytes.
uint32_t CRuntimeEventBuilder::GetSize() const {
  const uint32_t dwCondition = m_dwConditionRecords != 0 ? kRebGroupHeaderWords + m_dwConditionWords : 0;
  return 4 * (kHeaderWords + dwCondition + m_dwFirstWords + m_dwSecondWords);
}

bool CRuntimeEventBuilder::Write(uint32_t* pOut) const {
  if (m_bOverflow || pOut == nullptr) return false;
  const uint32_t dwSize = GetSize();
  uint32_t dwPos = kHeaderWords;
  uint32_t dwConditionOffset = 0;
  if (m_dwConditionRecords != 0) {
    dwConditionOffset = dwPos * 4;
    const uint32_t adwGroup[kRebGroupHeaderWords] = {kConditionAnd, 0, m_dwConditionRecords, m_dwConditionWords};
    std::memcpy(pOut + dwPos, adwGroup, sizeof(adwGroup));
    dwPos += kRebGroupHeaderWords;
    std::memcpy(pOut + dwPos, m_adwCondition, m_dwConditionWords * 4);
    dwPos += m_dwConditionWords;
  }
  // An absent stream gets offset 0, which no real stream can have because the header fills the
  // first 32 bytes. Without a condition, a first stream of 2 words starts at 32 and the second
  // stream at 40.
  const uint32_t dwFirstOffset = m_dwFirstCount != 0 ? dwPos * 4 : 0;
  const uint32_t dwSecondOffset = m_dwSecondCount != 0 ? (dwPos + m_dwFirstWords) * 4 : 0;
  std::memcpy(pOut + dwPos, m_adwActions, (m_dwFirstWords + m_dwSecondWords) * 4);
  // The header is written last because its offsets are known only once the body is laid out. Its
  // first word joins the byte size with the runtime-event bit.
  const uint32_t adwHeader[kHeaderWords] = {
      kRuntimeEventBit | dwSize, m_dwId, 0, dwConditionOffset, m_dwFirstCount, dwFirstOffset, m_dwSecondCount,
      dwSecondOffset};
  std::memcpy(pOut, adwHeader, sizeof(adwHeader));
  return true;
}

bool CRuntimeEventBuilder::Post(CEventManager* pManager) const {
  if (pManager == nullptr || m_bOverflow || m_dwFirstCount + m_dwSecondCount == 0) return false;
  // The record is completed on the stack first, so an event that Write refuses never takes a block
  // from the allocator.
  uint32_t adwRecord[kMaxWords];
  if (!Write(adwRecord)) return false;
  const uint32_t dwSize = GetSize();
  uint8_t* pBlock = pManager->AllocRuntimeEvent(dwSize);
  if (pBlock == nullptr) return false;
  std::memcpy(pBlock, adwRecord, dwSize);
  return pManager->AddEvent(pBlock);
}

bool CRuntimeEventBuilder::Post() const { return Post(GetEventManager()); }
