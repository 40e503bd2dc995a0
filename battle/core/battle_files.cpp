/*
 * Loads a battle's scenario and area files and unpacks them into the battle-state block.
 * LoadBattleFiles turns the stage and scenario numbers into archive ids, loads both files and
 * passes them to ReadBattleFiles, which locates and checks the sections before it copies anything.
 * The scenario file stays loaded in the block after success, because the message lists and the
 * event script are read in place, while the area file is released once its records are copied. A
 * per-thread flag carries back which of the two files was damaged.
 */
#include "battle/core/battle_files.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "app/archive/link_data_archive.h"
#include "battle/core/area_grid.h"
#include "battle/services/battle_hud_services.h"
#include "battle/core/battle_state.h"
#include "engine/system/debug_print.h"

namespace {

// Node numbers run from 0 to 127, so 128 is the first value free to mean "none".
constexpr uint8_t kNodeNone = static_cast<uint8_t>(kAreaNodeCount);
constexpr uint8_t kMaxCellCoordinate = static_cast<uint8_t>(kAreaGridSize - 1);

// Indexed by section number, so the order must follow the kAreaSection constants.
const char* const kAreaSectionNames[kAreaSectionCount] = {"area nodes", "node links", "area grid", "base places",
                                                          "base-slot nodes"};
// Indexed by section number like the area names; a new section needs its name at the same place.
const char* const kScenarioSectionNames[kScenarioSectionCount] = {
    "side records",        "troop definitions",      "base and side words", "base names",
    "side-plan names",     "event script",           "first message list",  "first message log flags",
    "second message list", "second message log flags", "mission"};

// Whether the last damage ReadBattleFiles reported on this thread was the area file's
// (else the scenario file's), so that the damaged file can be named to the player.
thread_local bool t_bAreaFileDamaged = false;

void ReportDamage(const char* pszFile, uint32_t dwSection, const char* pszSection, const char* pszWhat) {
  zeb2::DebugPrintf("ReadBattleFiles: %s file, section %u (%s): %s\n", pszFile, dwSection, pszSection, pszWhat);
  // The file is recognised by its text, so callers must pass exactly "area" for the area file;
  // anything else counts as the scenario file.
  t_bAreaFileDamaged = std::strcmp(pszFile, "area") == 0;
}

// A node byte of the area file: 128 and above name no node.
uint8_t NodeByte(uint8_t byNode) { return std::min(byNode, kNodeNone); }

// Checks that dwCount zero-terminated strings follow one another inside the section.
bool CheckNameList(std::span<const uint8_t> section, uint32_t dwCount) {
  size_t nPos = 0;
  for (uint32_t i = 0; i < dwCount; ++i) {
    // Reached when the strings run out before the count does: the five bytes "ab", 0, "c", 0 hold
    // two strings, and a third would start at 5, the section's size.
    if (nPos >= section.size()) return false;
    // The search is bounded by the section, so a last string without its zero fails here instead
    // of being read past the end.
    const void* pEnd = std::memchr(section.data() + nPos, 0, section.size() - nPos);
    if (pEnd == nullptr) return false;
    nPos = static_cast<size_t>(static_cast<const uint8_t*>(pEnd) - section.data()) + 1;
  }
  return true;
}

// Base b's name from the checked list: the first 48 characters of string b.
void ReadBaseNames(std::span<const uint8_t> section, CBattleState& state) {
  // Walks the strings without any bound, so it may run only after CheckNameList has passed the
  // section for kBaseCount names.
  const char* pszName = reinterpret_cast<const char*>(section.data());
  for (S_BASE& base : state.m_Base) {
    std::memset(base.m_szName, 0, sizeof(base.m_szName));
    // Copies at most kNameSize - 1 characters; the cleared last byte keeps a cut name terminated.
    std::strncpy(base.m_szName, pszName, S_BASE::kNameSize - 1);
    // Steps by the length in the file, not the copied length, so a name that was cut does not
    // shift the following ones.
    pszName += std::strlen(pszName) + 1;
  }
}

// A message list's two sections: the texts (offset 0: none) with a count whose
// offsets fit inside the file, and the log flags (offset 0: none). False when an
// offset lies past the end of the file or the count does not fit.
bool LocateMessageList(const CSectionContainer& file, uint32_t dwTexts, uint32_t dwLogFlags,
                       S_SCENARIO_MESSAGE_LIST* pList, uint32_t* pdwBadSection) {
  *pList = S_SCENARIO_MESSAGE_LIST{};
  uint32_t dwOffset = 0;
  *pdwBadSection = dwTexts;
  // A false return here is a bad offset, whereas offset 0 is a valid "no list" and leaves the
  // pointers and count empty. The section number is stored before each step, so on failure it
  // names the one at fault.
  if (!file.GetSectionOffset(dwTexts, &dwOffset)) return false;
  if (dwOffset != 0) {
    size_t nBytes = 0;
    const uint8_t* pTexts = file.GetSectionSpan(dwTexts, &nBytes);
    // The count takes the first 4 bytes, so they must exist before it is read.
    if (pTexts == nullptr || nBytes < 4) return false;
    const uint32_t dwCount = ReadContainerWord(pTexts);
    // The sum is made in 64 bits because a damaged count could wrap in 32: 0x40000000 x 4 would
    // become 0 and pass. In a span of 20 bytes the largest count accepted is 4, as 4 + 4 x 4 = 20.
    if (4 + static_cast<uint64_t>(dwCount) * 4 > nBytes) return false;
    pList->m_pTexts = pTexts;
    pList->m_nTextBytes = nBytes;
    pList->m_dwCount = dwCount;
  }
  *pdwBadSection = dwLogFlags;
  if (!file.GetSectionOffset(dwLogFlags, &dwOffset)) return false;
  if (dwOffset != 0) {
    size_t nBytes = 0;
    const uint8_t* pFlags = file.GetSectionSpan(dwLogFlags, &nBytes);
    if (pFlags == nullptr) return false;
    pList->m_pLogFlags = pFlags;
    pList->m_nLogFlagBytes = nBytes;
  }
  return true;
}

}  // namespace

// Expects the scenario file to be in the block already and takes its sections from there. The area
// bytes are only borrowed: whatever is kept of them is copied. Each false return first goes
// through ReportDamage, which LoadBattleFiles relies on to name the damaged file.
bool ReadBattleFiles(CBattleState& state, const uint8_t* pArea, size_t nAreaSize) {
  // Every section is found and checked first, so that a damaged file changes nothing.
  const CSectionContainer area(pArea, nAreaSize);
  // Sizes in section order, each the record count times the record size, so a section that passes
  // can be walked below without further bounds tests.
  static constexpr size_t kAreaSectionSizes[kAreaSectionCount] = {
      kAreaNodeCount * kAreaNodeRecordSize, kAreaNodeCount * kAreaLinkRecordSize,
      kAreaCellCount * kAreaGridRecordSize, kBaseCount * kAreaBaseRecordSize, kAreaFileBaseSlots};
  const uint8_t* apArea[kAreaSectionCount];
  for (uint32_t s = 0; s < kAreaSectionCount; ++s) {
    apArea[s] = area.GetSection(s, kAreaSectionSizes[s]);
    if (apArea[s] == nullptr) {
      ReportDamage("area", s, kAreaSectionNames[s], "the section lies past the end of the file");
      return false;
    }
  }

  const CSectionContainer scenario = state.GetScenarioFile();
  // Sections 0 to 2 of the scenario file, in the order in which LoadScenarioArmy takes them.
  static constexpr size_t kArmySectionSizes[3] = {CScenarioArmy::kSideSectionSize, CScenarioArmy::kTroopSectionSize,
                                                  CScenarioArmy::kWordSectionSize};
  std::span<const uint8_t> aArmy[3];
  for (uint32_t s = 0; s < 3; ++s) {
    const uint8_t* p = scenario.GetSection(s, kArmySectionSizes[s]);
    if (p == nullptr) {
      ReportDamage("scenario", s, kScenarioSectionNames[s], "the section lies past the end of the file");
      return false;
    }
    aArmy[s] = std::span<const uint8_t>(p, kArmySectionSizes[s]);
  }

  // Indexed by section number; only the four sections of the loop below are filled, the others
  // stay empty spans.
  std::span<const uint8_t> aSpan[kScenarioSectionCount];
  for (uint32_t s : {kScenarioSectionBaseNames, kScenarioSectionPlanNames, kScenarioSectionEvents,
                     kScenarioSectionMission}) {
    size_t nBytes = 0;
    const uint8_t* p = scenario.GetSectionSpan(s, &nBytes);
    if (p == nullptr) {
      ReportDamage("scenario", s, kScenarioSectionNames[s], "the section lies past the end of the file");
      return false;
    }
    aSpan[s] = std::span<const uint8_t>(p, nBytes);
  }
  // ReadBaseNames trusts this check, so the count here must equal the number of bases it fills.
  if (!CheckNameList(aSpan[kScenarioSectionBaseNames], kBaseCount)) {
    ReportDamage("scenario", kScenarioSectionBaseNames, kScenarioSectionNames[kScenarioSectionBaseNames],
                 "the names run past the end of the file");
    return false;
  }
  if (!CheckNameList(aSpan[kScenarioSectionPlanNames], kSideCount)) {
    ReportDamage("scenario", kScenarioSectionPlanNames, kScenarioSectionNames[kScenarioSectionPlanNames],
                 "the names run past the end of the file");
    return false;
  }

  // Held locally until all checks are through, so that a later failure leaves the lists already
  // bound untouched.
  S_SCENARIO_MESSAGE_LIST aList[2];
  const uint32_t adwListSections[2][2] = {{kScenarioSectionMessages1, kScenarioSectionMessageLog1},
                                          {kScenarioSectionMessages2, kScenarioSectionMessageLog2}};
  for (uint32_t l = 0; l < 2; ++l) {
    uint32_t dwBad = 0;
    if (!LocateMessageList(scenario, adwListSections[l][0], adwListSections[l][1], &aList[l], &dwBad)) {
      ReportDamage("scenario", dwBad, kScenarioSectionNames[dwBad],
                   "the section lies past the end of the file or its count does not fit it");
      return false;
    }
  }

  // The mission is read into the block only when all of it is sound; from here on
  // nothing can fail.
  const uint32_t dwMissionOffset =
      static_cast<uint32_t>(aSpan[kScenarioSectionMission].data() - state.m_ScenarioFile.m_pbyData);
  if (!state.m_Mission.LoadMission(aSpan[kScenarioSectionMission], dwMissionOffset)) {
    ReportDamage("scenario", kScenarioSectionMission, kScenarioSectionNames[kScenarioSectionMission],
                 "a block or text table lies past the end of the file");
    return false;
  }

  const uint8_t* pNodes = apArea[kAreaSectionNodes];
  const uint8_t* pLinks = apArea[kAreaSectionLinks];
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
    S_AREA_NODE& node = state.m_AreaNode[n];
    const uint8_t* p = pNodes + n * kAreaNodeRecordSize;
    node.m_nStatus = p[0];
    // The file gives a cell, not a position: bytes 12 and 200 become cell (12, 95) after the clamp
    // and the node stands at its centre, (12500, 0, 95500).
    AreaCellToPosition(std::min(p[1], kMaxCellCoordinate), std::min(p[2], kMaxCellCoordinate), node.m_vPos);
    node.m_bySide = p[3];
    std::memcpy(node.m_byFileByte, p + 4, sizeof(node.m_byFileByte));
    for (uint32_t k = 0; k < S_AREA_NODE::kLinkCount; ++k) {
      // Each link takes three bytes, so link 2 of a node starts 6 bytes into its record. NodeByte
      // makes unused neighbours exactly 128, the value by which an empty slot is found.
      const uint8_t* q = pLinks + n * kAreaLinkRecordSize + k * 3;
      node.m_Link[k] = {NodeByte(q[0]), q[1], q[2]};
    }
  }
  const uint8_t* pGrid = apArea[kAreaSectionGrid];
  for (uint32_t z = 0; z < kAreaGridSize; ++z) {
    for (uint32_t x = 0; x < kAreaGridSize; ++x) {
      // The file stores the grid row by row along x, the block column by column along z, so the
      // records are transposed here. Cell x = 5, z = 2 is record 2 x 96 + 5 = 197 in the file and
      // element 5 x 96 + 2 = 482 in the block.
      const uint8_t* p = pGrid + (z * kAreaGridSize + x) * kAreaGridRecordSize;
      S_AREA_CELL& cell = state.m_AreaCell[AreaCellIndex({x, z})];
      cell.m_byFirstNode = NodeByte(p[0]);
      cell.m_byDefaultNode = NodeByte(p[1]);
      cell.m_byFileByte = p[2];
      cell.m_byFlags = p[3];
      // Larger kinds fold into kSplitOutside, for which no position lies in the first part, so the
      // default node answers.
      cell.m_bySplit = std::min(p[4], S_AREA_CELL::kSplitOutside);
    }
  }
  const uint8_t* pBases = apArea[kAreaSectionBases];
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const uint8_t* p = pBases + b * kAreaBaseRecordSize;
    state.m_Base[b].m_dwPlaceKind = p[0];
    state.m_Base[b].m_dwPlaceNode = NodeByte(p[1]);
    // A slot number out of range becomes kBaseSlotCount, one past the last slot, and so names
    // none.
    state.m_Base[b].m_dwPlaceSlot = p[2] < kBaseSlotCount ? p[2] : kBaseSlotCount;
  }
  // Only the first kAreaFileBaseSlots slots have a node in the file; this loop leaves later ones
  // as they were.
  for (uint32_t i = 0; i < kAreaFileBaseSlots; ++i) {
    state.m_BaseSlot[i].m_byNode = NodeByte(apArea[kAreaSectionBaseSlots][i]);
  }

  LoadScenarioArmy(state.m_Army, aArmy[0], aArmy[1], aArmy[2]);
  ReadBaseNames(aSpan[kScenarioSectionBaseNames], state);
  LoadSidePlanNames(state.m_SidePlan, aSpan[kScenarioSectionPlanNames]);
  // The event script stays where it is in the file, for the event manager to read.
  BindMessageList(kScenarioMessageListFirst, aList[0]);
  // Both lists carry pointers into the scenario file's memory, so the file has to outlive their
  // use.
  BindMessageList(kScenarioMessageListSecond, aList[1]);
  return true;
}

bool LoadBattleFiles(CBattleState& state, int32_t nStage, int32_t nScenario) {
  // Tested while still signed, as a negative number cast to unsigned would yield the id of some
  // unrelated file.
  if (nStage < 0 || nStage >= kBattleStageCount || nScenario < 0 || nScenario >= kBattleScenarioCount) {
    zeb2::DebugPrintf("LoadBattleFiles: stage %d or scenario %d names no battle\n", nStage, nScenario);
    return false;
  }
  const uint32_t dwScenarioId = kScenarioFileId + static_cast<uint32_t>(nScenario);
  const uint32_t dwAreaId = kAreaFileId + static_cast<uint32_t>(nStage);
  state.ReleaseScenarioFile();
  if (state.m_ScenarioFile.Load(dwScenarioId) == nullptr) {
    zeb2::DebugPrintf("LoadBattleFiles: scenario file %u does not load\n", dwScenarioId);
    // A damaged entry the archive has noted; one the archive lacks is noted here.
    if (GetLinkDataFileSize(dwScenarioId) == 0) NoteUnreadableLinkDataFile(dwScenarioId);
    return false;
  }
  // ReadBattleFiles takes the scenario from the block, so the file and its size are stored there
  // before the call.
  state.m_dwScenarioFileSize = GetLinkDataFileSize(dwScenarioId);

  CLoadedFile areaFile;
  bool bRead = false;
  if (areaFile.Load(dwAreaId) == nullptr) {
    zeb2::DebugPrintf("LoadBattleFiles: area file %u does not load\n", dwAreaId);
    if (GetLinkDataFileSize(dwAreaId) == 0) NoteUnreadableLinkDataFile(dwAreaId);
  } else {
    bRead = ReadBattleFiles(state, areaFile.m_pbyData, GetLinkDataFileSize(dwAreaId));
    if (!bRead) {
      zeb2::DebugPrintf("LoadBattleFiles: scenario file %u or area file %u is damaged\n", dwScenarioId, dwAreaId);
      // The flag is set only when damage is reported and is not cleared on success, so it means
      // something only right after a failed read on the same thread.
      NoteUnreadableLinkDataFile(t_bAreaFileDamaged ? dwAreaId : dwScenarioId);
    }
  }
  // Runs on success and failure alike; nothing in the block points into the area file.
  areaFile.Release();
  // On failure the block keeps no scenario file. ReadBattleFiles gives up before it binds the new
  // message lists, so none of them is left pointing into the released memory.
  if (!bRead) state.ReleaseScenarioFile();
  return bRead;
}
