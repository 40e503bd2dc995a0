/*
 * Serialises a scenario into nested section containers. CScenarioFileWriter::Build fills the
 * sections by fixed index, and the last of them is the mission's own container, whose offsets
 * count from the mission's first byte and not the file's. Offsets of absent message parts are
 * cleared only after the outer container is built, because building it sets an offset for each
 * section.
 */
#include "tools/battle/scenario_writer.h"

namespace {

void AppendWords(std::vector<uint8_t>& abyOut, std::span<const int32_t> anWords) {
  const std::vector<uint8_t> abyWords = ParamWordsToBytes(anWords);
  abyOut.insert(abyOut.end(), abyWords.begin(), abyWords.end());
}

// Zero-terminated strings one after another.
std::vector<uint8_t> NameList(std::span<const std::string> aNames) {
  std::vector<uint8_t> abyOut;
  for (const std::string& name : aNames) {
    abyOut.insert(abyOut.end(), name.begin(), name.end());
    abyOut.push_back(0);
  }
  return abyOut;
}

}  // namespace

std::vector<uint8_t> BuildTextTable(std::span<const std::string> aTexts) {
  std::vector<int32_t> anHeader;
  anHeader.push_back(static_cast<int32_t>(aTexts.size()));
  // The extra 1 per text is the zero that NameList appends, so both must agree. For "ab" and "c"
  // the offsets are 12 and 15, and the table is 17 bytes long.
  uint32_t dwOffset = static_cast<uint32_t>(4 + 4 * aTexts.size());
  for (const std::string& text : aTexts) {
    anHeader.push_back(static_cast<int32_t>(dwOffset));
    dwOffset += static_cast<uint32_t>(text.size() + 1);
  }
  std::vector<uint8_t> abyTable = ParamWordsToBytes(anHeader);
  const std::vector<uint8_t> abyTexts = NameList(aTexts);
  abyTable.insert(abyTable.end(), abyTexts.begin(), abyTexts.end());
  return abyTable;
}

std::vector<uint8_t> S_SCENARIO_FILE_MISSION::Build() const {
  std::vector<std::vector<uint8_t>> aBlocks(kBlockCount);
  AppendWords(aBlocks[0], m_anConditions);
  aBlocks[1] = BuildTextTable(m_ObjectiveTexts);
  // Targets of negative kind are written too, so each keeps its fixed place: 30 targets of 20
  // bytes make 600.
  for (const S_SCENARIO_FILE_TARGET& target : m_Targets) {
    const int32_t anWords[] = {target.m_nKind, target.m_nIndex, target.m_nNameId, target.m_nCellX, target.m_nCellZ};
    AppendWords(aBlocks[2], anWords);
  }
  aBlocks[3] = BuildTextTable(m_TargetNames);
  aBlocks[4] = BuildTextTable(m_HintTexts);
  for (const S_SCENARIO_FILE_HINT_TARGET& target : m_HintTargets) {
    const int32_t anWords[] = {target.m_nKind, target.m_nIndex, target.m_nCellX, target.m_nCellZ};
    AppendWords(aBlocks[5], anWords);
  }
  aBlocks[6] = BuildTextTable(m_HintTargetNames);
  return BuildSectionContainerFile(aBlocks);
}

std::array<int32_t, 9> S_SCENARIO_FILE_SIDE::Words() const {
  // The attributes go out in the order D, B, A, C, which is the record's word order.
  return {m_nArmy,       m_anFightsSide[0], m_anFightsSide[1], m_anFightsSide[2], m_nAttributeD,
          m_nAttributeB, m_nAttributeA,     m_nAttributeC,     m_nStrength};
}

std::vector<uint8_t> CScenarioFileWriter::Build() const {
  std::vector<std::vector<uint8_t>> aSections(kSectionCount);
  for (const S_SCENARIO_FILE_SIDE& side : m_Sides) AppendWords(aSections[0], side.Words());
  for (const TroopDefinitionFileRecord& troop : m_Troops) AppendWords(aSections[1], troop);
  AppendWords(aSections[2], m_anWords);
  // These lists carry no count or offsets. An empty name still takes its zero byte, which keeps
  // the later names at their positions.
  aSections[3] = NameList(m_BaseNames);
  aSections[4] = NameList(m_PlanNames);
  aSections[5] = m_abyEventScript;
  for (uint32_t l = 0; l < 2; ++l) {
    if (m_Messages[l].m_bPresent) aSections[6 + 2 * l] = BuildTextTable(m_Messages[l].m_Texts);
    aSections[7 + 2 * l] = m_Messages[l].m_abyLogFlags;
  }
  aSections[10] = m_Mission.Build();

  std::vector<uint8_t> abyFile = BuildSectionContainerFile(aSections);
  // A list that is not there, or has no log flags, has the offset 0.
  for (uint32_t l = 0; l < 2; ++l) {
    // Without this an empty section would point at the data after it. A list that is present but
    // has no texts keeps its offset, as its table still holds a count of 0.
    if (!m_Messages[l].m_bPresent) SetSectionOffset(abyFile, 6 + 2 * l, 0);
    if (m_Messages[l].m_abyLogFlags.empty()) SetSectionOffset(abyFile, 7 + 2 * l, 0);
  }
  return abyFile;
}
