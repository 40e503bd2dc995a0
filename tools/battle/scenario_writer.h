// Writer of the scenario files: a section container of the side records, the troop
// definitions, the base and side words, the base and side-plan names, the event
// script (raw bytes as given), the two message lists with their log flags, and the
// mission's own container (conditions, objective texts, targets, target names, hint
// text, hint targets, hint target names). Texts are written as the bytes of the
// strings given (the game's texts are CP1251).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/battle/event_script_writer.h"
#include "tools/battle/param_table_writer.h"

// A text table: a count n, n offsets from the start of the table, then the texts
// with their terminating zeros.
std::vector<uint8_t> BuildTextTable(std::span<const std::string> aTexts);

struct S_SCENARIO_FILE_TARGET {
  int32_t m_nKind = -1;  // negative: no target
  int32_t m_nIndex = 0;
  int32_t m_nNameId = -1;  // -1: the troop leader's name
  int32_t m_nCellX = 0;
  int32_t m_nCellZ = 0;
};

struct S_SCENARIO_FILE_HINT_TARGET {
  int32_t m_nKind = -1;  // 0 troop, 1 base, 2 side plan, 3 place; negative: none
  int32_t m_nIndex = 0;
  int32_t m_nCellX = 0;
  int32_t m_nCellZ = 0;
};

// The mission section: a container of seven blocks.
struct S_SCENARIO_FILE_MISSION {
  enum : uint32_t { kBlockCount = 7 };

  // Victory condition, unread word, defeat condition, unread word, then condition
  // and reward of missions 0 to 2.
  std::array<int32_t, 10> m_anConditions{};
  std::vector<std::string> m_ObjectiveTexts;  // victory, defeat, missions 0 to 2
  std::array<S_SCENARIO_FILE_TARGET, 30> m_Targets;  // six each: victory, defeat, missions
  std::vector<std::string> m_TargetNames;
  std::vector<std::string> m_HintTexts;
  std::array<S_SCENARIO_FILE_HINT_TARGET, 6> m_HintTargets;
  std::vector<std::string> m_HintTargetNames;

  std::vector<uint8_t> Build() const;
};

struct S_SCENARIO_FILE_MESSAGES {
  bool m_bPresent = true;  // false: the texts section's offset is 0 (no list)
  std::vector<std::string> m_Texts;
  std::vector<uint8_t> m_abyLogFlags;  // bit n in byte n / 8; empty: offset 0
};

// A side record: nine signed words in this order. The reader clamps each value into
// its range.
struct S_SCENARIO_FILE_SIDE {
  int32_t m_nArmy = 0;  // -1: the side is absent; else 0 to 16
  // Relation flag j: nonzero = this side fights side j (bit j of its side word).
  std::array<int32_t, 3> m_anFightsSide{};
  int32_t m_nAttributeD = 0;  // 0 to 23
  int32_t m_nAttributeB = 0;  // 0 to 3: the side's default soldier level
  int32_t m_nAttributeA = 0;  // 0 to 5
  int32_t m_nAttributeC = 0;  // 0 to 17: the side's appearance
  int32_t m_nStrength = 0;    // 0 to 999

  std::array<int32_t, 9> Words() const;
};

struct CScenarioFileWriter {
  enum : uint32_t { kSectionCount = 11 };

  std::array<S_SCENARIO_FILE_SIDE, 3> m_Sides;
  std::array<TroopDefinitionFileRecord, 36> m_Troops;  // unused definitions at first
  std::array<int32_t, 25> m_anWords{};
  std::array<std::string, 20> m_BaseNames;
  std::array<std::string, 3> m_PlanNames;
  // The event script section as given; the assembler of the event script makes it
  // (SetEventScript).
  std::vector<uint8_t> m_abyEventScript;
  std::array<S_SCENARIO_FILE_MESSAGES, 2> m_Messages;
  S_SCENARIO_FILE_MISSION m_Mission;

  CScenarioFileWriter() { m_Troops.fill(MakeUnusedTroopDefinition()); }

  // Side dwSide fights side dwOther (its relation flag dwOther set), or no longer does.
  // The relation is one way: the other side's flags stay as they are.
  void SetSideFights(uint32_t dwSide, uint32_t dwOther, bool bFights = true) {
    m_Sides.at(dwSide).m_anFightsSide.at(dwOther) = bFights ? 1 : 0;
  }
  // Sides a and b fight each other: the flags of both set.
  void SetSidesFightEachOther(uint32_t dwSideA, uint32_t dwSideB) {
    SetSideFights(dwSideA, dwSideB);
    SetSideFights(dwSideB, dwSideA);
  }

  // The event script section assembled from the events given to the writer.
  void SetEventScript(const CEventScriptWriter& script) { m_abyEventScript = script.Build(); }

  // The file: eleven sections in order.
  std::vector<uint8_t> Build() const;
};
