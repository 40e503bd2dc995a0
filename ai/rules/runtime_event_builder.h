// Assembles one runtime event of the event script (the AI's announcements and its
// end-of-battle requests) and hands it to the event manager: the eight header words,
// an optional condition (one AND group of troop-in-play and troop-distance records),
// the first action stream and, for an event that says something else when its troop
// has left, a second stream run in place of the first when the condition fails.
//
// The words are gathered here first and copied into one block of the manager's
// allocator only when the whole event is known, so a full allocator drops the event
// as a whole and never leaves a partial block behind. Reference words hold byte
// offsets from the record's start, never addresses: a runtime event is copied as it
// stands into the interim save.
#pragma once

#include <cstdint>
#include <initializer_list>

class CEventManager;

class CRuntimeEventBuilder {
 public:
  // The largest event is 1,024 bytes; the condition never needs more than a few
  // records.
  static constexpr uint32_t kMaxWords = 256;
  static constexpr uint32_t kMaxConditionWords = 32;
  static constexpr uint32_t kHeaderWords = 8;

  explicit CRuntimeEventBuilder(uint32_t dwId) : m_dwId(dwId) {}

  // Condition records, joined in one AND group in the order added.
  // True while the troop's flags bits 0-2 are clear and it still belongs to dwSide.
  void AddTroopInPlay(uint32_t dwTroop, uint32_t dwSide);
  // True while the troops stand at most dwHundreds x 100 apart.
  void AddTroopsWithin(uint32_t dwTroopA, uint32_t dwTroopB, uint32_t dwHundreds);

  // Actions go to the first stream until SecondStream() is called, then to the second.
  void SecondStream() { m_bSecond = true; }
  void Action(uint32_t dwOpcode, std::initializer_list<uint32_t> operands);
  void PingTroop(uint32_t dwTroop);
  void PingBase(uint32_t dwBase);
  void PingCell(uint32_t dwX, uint32_t dwZ);
  // The area cell holding the position, clamped to the grid.
  void PingCellAt(const float (&vPosition)[4]);
  // Battle message with two name parameters (kinds: 0 officer, 1 base, 2 army, 3 side
  // plan, 4 number, 5 none) and the colour tags of the two names.
  void Message(uint32_t dwMessage, uint32_t dwKindA, uint32_t dwValueA, uint32_t dwKindB, uint32_t dwValueB,
               uint32_t dwTagA, uint32_t dwTagB);
  // Speech lines: fixed text by a given speaker; a unit type's own line; a line of the
  // second table about another unit type; one of the third table to another.
  void FixedLine(uint32_t dwText, uint32_t dwFace, uint32_t dwTag, uint32_t dwPerson);
  void UnitLine(uint32_t dwLine, uint32_t dwTag, uint32_t dwUnitType);
  void LineAbout(uint32_t dwLine, uint32_t dwUnitType, uint32_t dwOther);
  void LineTo(uint32_t dwLine, uint32_t dwTag, uint32_t dwUnitType, uint32_t dwOther);

  uint32_t GetFirstCount() const { return m_dwFirstCount; }
  uint32_t GetSecondCount() const { return m_dwSecondCount; }
  // Bytes of the finished record.
  uint32_t GetSize() const;
  // The record's words into pOut (at least GetSize() bytes); false when the event
  // outgrew kMaxWords or its condition kMaxConditionWords.
  bool Write(uint32_t* pOut) const;

  // Takes a block of the manager's allocator, writes the record and adds it. False,
  // with nothing left behind, without a manager, without actions, when the event
  // is too large, when the allocator has no block or when the manager refuses it.
  bool Post(CEventManager* pManager) const;
  // The same with the battle's manager.
  bool Post() const;

 private:
  uint32_t m_dwId;
  uint32_t m_adwCondition[kMaxConditionWords] = {};
  uint32_t m_adwActions[kMaxWords] = {};  // first stream, then second
  uint32_t m_dwConditionWords = 0;
  uint32_t m_dwConditionRecords = 0;
  uint32_t m_dwFirstWords = 0;
  uint32_t m_dwSecondWords = 0;
  uint32_t m_dwFirstCount = 0;
  uint32_t m_dwSecondCount = 0;
  bool m_bSecond = false;
  bool m_bOverflow = false;
};
