/*
 * Keeps a battle's mission: it reads victory, defeat, three missions and a hint from the
 * scenario's mission section, derives key troops and target flags from them, and builds the pages
 * that show them. LoadMission fills the objectives, PrepareScenarioArmy lets them override the
 * army's key troops, and MarkMissionTargets then writes flags into troops, leader units and
 * officer entries. The view builders turn targets into marks first and fill the text from those
 * marks afterwards. Texts are held as offsets into the scenario file, so that file must stay
 * loaded while views are built. Music requests, morale and the officer bit sets pass through
 * SaveMission and RestoreMission.
 */
#include "battle/core/battle_mission.h"

#include <algorithm>
#include <cstring>

#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "battle/services/battle_hud_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/scenario_army.h"
#include "battle/tables/section_container.h"

void S_MISSION_TARGET::Reset() {
  m_nKind = kKindNone;
  m_nIndex = 0;
  m_nNameId = kNameFromLeader;
  m_nCellX = 0;
  m_nCellZ = 0;
  m_dwText = kNoScenarioText;
}

void S_MISSION_OBJECTIVE::Reset() {
  for (S_MISSION_TARGET& target : m_Target) target.Reset();
  m_nCondition = 0;
  m_nReward = 0;
  m_dwText = kNoScenarioText;
}

CBattleMission::CBattleMission() : m_dwHint(kNoScenarioText), m_pListBuffer(nullptr) { ResetMission(); }

// Resets the running values only: the objectives, hint targets and hint text keep their contents
// until LoadMission replaces them.
void CBattleMission::ResetMission() {
  for (int32_t& nDone : m_nMissionDone) nDone = 0;
  m_nMorale = 100;
  m_nMoraleMax = 100;
  m_nMusicRequest = kNoMusic;
  m_nMusicTrack = -1;
  m_nLastTroopMessage = 22;
  // This is also the lowest time SaveMission can store in its 16-bit field, so an untouched value
  // survives a save and restore.
  m_nLastTroopMessageTime = -32768;
  m_dwGimmickBits = 0;
  // The list buffer is the battle screen's block: a reset keeps it, so a restarted
  // battle does not take a second one.
  std::memset(m_abPlayable, 0, sizeof(m_abPlayable));
  // Number n lives in byte n / 8 at bit n % 8, so number 10 is bit 2 of byte 1. SetBit and TestBit
  // use the same packing.
  for (uint32_t n = 0; n < kPlayableCount; ++n) m_abPlayable[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
  std::memset(m_abCampaignSide, 0, sizeof(m_abCampaignSide));
  std::memset(m_abScript, 0, sizeof(m_abScript));
  m_bStageVariant = 0;
}

// ---------------------------------------------------------------------------------
// The scenario's mission section. A header of 32-bit words whose odd words 1 to 13
// hold the offsets, from the start of the section, of seven blocks:
//   1 conditions: victory condition, an unread word, defeat condition, an unread word,
//     then condition and reward of missions 0 to 2 (ten words);
//   3 objective texts: a text table, texts of victory, defeat and missions 0 to 2;
//   5 targets: 30 records of five words (kind, index, name id, cell x, cell z), six
//     for victory, six for defeat, six for each mission;
//   7 target names: a text table, text i for target record i;
//   9 hint text: a text table, text 0;
//   11 hint targets: six records of four words (kind, index, cell x, cell z);
//   13 hint target names: a text table, text i for hint target i.
// A text table is a count n and n offsets of zero-terminated texts from the start of
// the table.
namespace {

// These numbers count blocks, not header words: block b has its offset in word 2b + 1, so the
// targets, block 2, are found through word 5.
constexpr uint32_t kBlockConditions = 0;
constexpr uint32_t kBlockObjectiveTexts = 1;
constexpr uint32_t kBlockTargets = 2;
constexpr uint32_t kBlockTargetNames = 3;
constexpr uint32_t kBlockHintText = 4;
constexpr uint32_t kBlockHintTargets = 5;
constexpr uint32_t kBlockHintTargetNames = 6;
constexpr uint32_t kBlockCount = 7;

constexpr size_t kConditionBytes = 10 * 4;
constexpr uint32_t kTargetRecordCount = 30;
constexpr size_t kTargetRecordBytes = 20;
constexpr size_t kHintTargetBytes = 16;

constexpr int32_t kMaxCell = static_cast<int32_t>(kAreaGridSize) - 1;

// A checked text table inside the section.
struct S_TEXT_TABLE {
  // Valid only once ReadTextTable has filled it, because TextOffset relies on the count having
  // been checked against the section. The default count of 0 makes each lookup answer that there
  // is no text.
  const uint8_t* m_pTable = nullptr;
  uint32_t m_dwCount = 0;
  uint64_t m_qwFileOffset = 0;  // of the table, in the scenario file
  size_t m_nBytes = 0;          // from the table to the end of the section

  // The file offset of text i; none when the table has no such text or its offset
  // lies outside the section.
  uint32_t TextOffset(uint32_t dwText) const {
    if (dwText >= m_dwCount) return kNoScenarioText;
    // The offsets follow the four-byte count, so the offset of text 2 is read at byte 12 of the
    // table.
    const uint32_t dwOffset = ReadContainerWord(m_pTable + 4 + static_cast<size_t>(dwText) * 4);
    const uint64_t qwText = m_qwFileOffset + dwOffset;
    // The sum is made in 64 bits so that it cannot wrap, and a place at or above kNoScenarioText
    // is refused, since that value is reserved for a missing text.
    if (dwOffset >= m_nBytes || qwText >= kNoScenarioText) return kNoScenarioText;
    return static_cast<uint32_t>(qwText);
  }
};

// The bytes of block b from its header word to the end of the section; null when the
// header or the offset lies outside.
const uint8_t* MissionBlock(std::span<const uint8_t> section, uint32_t dwBlock, size_t nNeeded, size_t* pnBytes) {
  const CSectionContainer blocks(section.data(), section.size());
  size_t nBytes = 0;
  const uint8_t* pBlock = blocks.GetSectionSpan(dwBlock, &nBytes);
  // The length runs to the end of the section, not to the next block, so this guarantees only that
  // the caller's fixed-size read stays inside the section.
  if (pBlock == nullptr || nBytes < nNeeded) return nullptr;
  if (pnBytes != nullptr) *pnBytes = nBytes;
  return pBlock;
}

bool ReadTextTable(std::span<const uint8_t> section, uint32_t dwSectionOffset, uint32_t dwBlock, S_TEXT_TABLE* pOut) {
  size_t nBytes = 0;
  const uint8_t* pTable = MissionBlock(section, dwBlock, 4, &nBytes);
  if (pTable == nullptr) return false;
  const uint32_t dwCount = ReadContainerWord(pTable);
  // The count comes from the file and is widened before the multiplication: 0x40000000 times 4
  // would wrap to 0 in 32 bits and pass. Three texts need 4 + 12 = 16 bytes.
  if (4 + static_cast<uint64_t>(dwCount) * 4 > nBytes) return false;
  pOut->m_pTable = pTable;
  pOut->m_dwCount = dwCount;
  // Adds the table's place in the section to the section's place in the file, because
  // GetScenarioText is later given offsets that count from the start of the file.
  pOut->m_qwFileOffset = static_cast<uint64_t>(dwSectionOffset) + static_cast<uint64_t>(pTable - section.data());
  pOut->m_nBytes = nBytes;
  return true;
}

// A troop, base or plan index of a target within its table, or a cell within the grid.
bool IsIndexInRange(int32_t nKind, int32_t nIndex) {
  // The three kinds that index a table are checked against that table's size. The other kinds
  // carry no index and pass, so a place still needs its cells checked by MakeTarget.
  switch (nKind) {
    case S_MISSION_TARGET::kKindTroop:
      return nIndex >= 0 && nIndex < static_cast<int32_t>(kTroopCount);
    case S_MISSION_TARGET::kKindBase:
      return nIndex >= 0 && nIndex < static_cast<int32_t>(kBaseCount);
    case S_MISSION_TARGET::kKindSidePlan:
      return nIndex >= 0 && nIndex < static_cast<int32_t>(kSideCount);
    default:
      return true;
  }
}

// A target from its kind (already in the mission's numbering), index and cells; no
// target when anything it names lies outside its table.
void MakeTarget(int32_t nKind, int32_t nIndex, int32_t nNameId, int32_t nCellX, int32_t nCellZ, uint32_t dwText,
                S_MISSION_TARGET* pTarget) {
  // Resetting first means that each early return below leaves a target of kind none, so one bad
  // record drops one target and the load goes on.
  pTarget->Reset();
  if (nKind < S_MISSION_TARGET::kKindTroop || nKind > S_MISSION_TARGET::kKindPlace) return;
  // These two kinds use no index, so whatever the file holds there is replaced by 0.
  if (nKind == S_MISSION_TARGET::kKindPlayerSideTroop || nKind == S_MISSION_TARGET::kKindPlace) nIndex = 0;
  if (!IsIndexInRange(nKind, nIndex)) return;
  // Cells are stored for a place alone; for the other kinds they stay 0 and are not checked.
  if (nKind == S_MISSION_TARGET::kKindPlace) {
    if (nCellX < 0 || nCellX > kMaxCell || nCellZ < 0 || nCellZ > kMaxCell) return;
    pTarget->m_nCellX = nCellX;
    pTarget->m_nCellZ = nCellZ;
  }
  pTarget->m_nKind = nKind;
  pTarget->m_nIndex = nIndex;
  // A negative name id in the file asks for the name of the troop's leader, which BuildMissionMark
  // looks up when the mark is built.
  pTarget->m_nNameId = nNameId < 0 ? S_MISSION_TARGET::kNameFromLeader : nNameId;
  pTarget->m_dwText = dwText;
}

}  // namespace

// Finds and checks all seven blocks before it changes any member, so a false result leaves the
// previous mission whole. The section offset is that of the section within the scenario file, and
// the text places are built on it. A bad single target or text does not fail the load; it is
// stored as none.
bool CBattleMission::LoadMission(std::span<const uint8_t> section, uint32_t dwSectionOffset) {
  const uint8_t* pConditions = MissionBlock(section, kBlockConditions, kConditionBytes, nullptr);
  const uint8_t* pTargets = MissionBlock(section, kBlockTargets, kTargetRecordCount * kTargetRecordBytes, nullptr);
  const uint8_t* pHintTargets =
      MissionBlock(section, kBlockHintTargets, S_MISSION_OBJECTIVE::kTargetCount * kHintTargetBytes, nullptr);
  S_TEXT_TABLE objectiveTexts, targetNames, hintText, hintNames;
  if (pConditions == nullptr || pTargets == nullptr || pHintTargets == nullptr ||
      !ReadTextTable(section, dwSectionOffset, kBlockObjectiveTexts, &objectiveTexts) ||
      !ReadTextTable(section, dwSectionOffset, kBlockTargetNames, &targetNames) ||
      !ReadTextTable(section, dwSectionOffset, kBlockHintText, &hintText) ||
      !ReadTextTable(section, dwSectionOffset, kBlockHintTargetNames, &hintNames)) {
    return false;
  }
  static_assert(kBlockCount == 7);

  // The order is that of the file: position o in this array selects both objective text o and the
  // six target records from o * 6, so entries must not be rearranged.
  S_MISSION_OBJECTIVE* apObjective[2 + kMissionCount] = {&m_Victory, &m_Defeat, &m_Mission[0], &m_Mission[1],
                                                         &m_Mission[2]};
  for (uint32_t o = 0; o < 2 + kMissionCount; ++o) {
    S_MISSION_OBJECTIVE& objective = *apObjective[o];
    objective.Reset();
    // Victory and defeat take the first word of an eight-byte pair and leave the second unread, so
    // their reward stays 0. The missions' pairs start at byte 16: mission 1 has its condition at
    // byte 24 and its reward at byte 28.
    if (o < 2) {
      objective.m_nCondition = ReadContainerInt(pConditions + o * 8);
    } else {
      objective.m_nCondition = ReadContainerInt(pConditions + 16 + (o - 2) * 8);
      objective.m_nReward = ReadContainerInt(pConditions + 20 + (o - 2) * 8);
    }
    objective.m_dwText = objectiveTexts.TextOffset(o);
    for (uint32_t i = 0; i < S_MISSION_OBJECTIVE::kTargetCount; ++i) {
      // The same number selects the record and its name text. For mission 0, where o is 2, target
      // 3 is record 15, which starts at byte 300 and takes name text 15.
      const uint32_t dwRecord = o * S_MISSION_OBJECTIVE::kTargetCount + i;
      const uint8_t* p = pTargets + dwRecord * kTargetRecordBytes;
      MakeTarget(ReadContainerInt(p), ReadContainerInt(p + 4), ReadContainerInt(p + 8), ReadContainerInt(p + 12),
                 ReadContainerInt(p + 16), targetNames.TextOffset(dwRecord), &objective.m_Target[i]);
    }
  }

  for (uint32_t i = 0; i < S_MISSION_OBJECTIVE::kTargetCount; ++i) {
    const uint8_t* p = pHintTargets + i * kHintTargetBytes;
    // The hint's kinds leave out the player's side: 0 troop, 1 base, 2 plan, 3 place.
    const int32_t nFileKind = ReadContainerInt(p);
    // File kinds 1 to 3 move up by one to leave room for the player side's troop, so a place, 3 in
    // the file, becomes 4. A number outside 0 to 3 becomes no target.
    const int32_t nKind = nFileKind < 0 || nFileKind > 3 ? S_MISSION_TARGET::kKindNone
                          : nFileKind == 0             ? S_MISSION_TARGET::kKindTroop
                                                       : nFileKind + 1;
    MakeTarget(nKind, ReadContainerInt(p + 4), S_MISSION_TARGET::kNameFromLeader, ReadContainerInt(p + 8),
               ReadContainerInt(p + 12), hintNames.TextOffset(i), &m_HintTarget[i]);
  }
  m_dwHint = hintText.TextOffset(0);
  return true;
}

// ---------------------------------------------------------------------------------
// Campaign marks.
namespace {

constexpr uint32_t kStoryCount = 17;
constexpr uint32_t kChapterCount = 6;

// The sides (digits for sides 0, 1, 2) whose officers each chapter of each story
// marks.
constexpr const char* kCampaignSideFlags[kStoryCount][kChapterCount] = {
    {"000", "010", "010", "000", "010", "111"}, {"010", "010", "000", "000", "010", "111"},
    {"000", "000", "000", "000", "010", "111"}, {"010", "000", "000", "000", "000", "111"},
    {"010", "010", "000", "000", "010", "011"}, {"010", "001", "000", "010", "000", "011"},
    {"000", "000", "000", "000", "000", "000"}, {"001", "000", "000", "010", "000", "111"},
    {"000", "000", "000", "010", "000", "111"}, {"010", "000", "010", "000", "010", "111"},
    {"010", "000", "010", "000", "010", "111"}, {"010", "010", "010", "000", "000", "111"},
    {"010", "010", "010", "000", "010", "111"}, {"000", "000", "010", "000", "000", "111"},
    {"010", "010", "000", "010", "010", "011"}, {"000", "000", "000", "000", "000", "011"},
    {"000", "000", "000", "000", "000", "011"},
};

void SetBit(uint8_t (&abBits)[CBattleMission::kUnitTypeBitBytes], uint32_t dwBit) {
  // A number beyond the bit set is dropped here and reads as clear in TestBit, so callers can pass
  // any unsigned number.
  if (dwBit / 8 < CBattleMission::kUnitTypeBitBytes) abBits[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
}

bool TestBit(const uint8_t (&abBits)[CBattleMission::kUnitTypeBitBytes], uint32_t dwBit) {
  return dwBit / 8 < CBattleMission::kUnitTypeBitBytes && (abBits[dwBit / 8] >> (dwBit % 8) & 1u) != 0;
}

bool IsCampaignMode() { return GetGameModeState().TestFlags(kGameModeFlagCampaign); }

}  // namespace

// Rebuilds all three bit sets from nothing, so marks of an earlier battle do not carry over. It
// reads the unit types of the army's templates, so the army must have its members by then.
void CBattleMission::PrepareMissionBits(const CScenarioArmy& army) {
  std::memset(m_abPlayable, 0, sizeof(m_abPlayable));
  std::memset(m_abCampaignSide, 0, sizeof(m_abCampaignSide));
  std::memset(m_abScript, 0, sizeof(m_abScript));
  for (uint32_t n = 0; n < kPlayableCount; ++n) SetBit(m_abPlayable, n);
  // Outside the campaign the side marks stay empty, which does no harm because
  // IsCampaignSideOfficer answers true there without looking at them.
  if (!IsCampaignMode()) return;

  const CGameFlow* pFlow = GetGameFlow();
  const int32_t nStory = pFlow->m_SaveBlock.m_iCampaign;
  // A finished campaign plays its last chapter.
  const int32_t nChapter = std::min(pFlow->m_SaveBlock.m_iStep, static_cast<int32_t>(kChapterCount) - 1);
  // With a story outside the table no officer is marked, and in campaign mode
  // IsCampaignSideOfficer then answers false for each of them.
  if (nStory < 0 || nStory >= static_cast<int32_t>(kStoryCount) || nChapter < 0) return;
  const char* pszFlags = kCampaignSideFlags[nStory][nChapter];

  for (const S_TROOP_TEMPLATE& troop : army.m_Troop) {
    const int32_t nSide = GetTemplateSide(troop);
    // The digit at the side's position decides. For story 4 in chapter 5 the flags are "011", so
    // officers of sides 1 and 2 are marked and those of side 0 are not.
    if (nSide < 0 || pszFlags[nSide] != '1') continue;
    // A unit type of -1 ends the member list early; members after it are not looked at.
    for (uint32_t m = 0; m < CScenarioArmy::kMemberCount && troop.m_Member[m].m_nUnitType != -1; ++m) {
      const int32_t nType = troop.m_Member[m].m_nUnitType;
      // Types above kLastNamedOfficer are passed over, so ordinary units in a marked side's troops
      // get no bit.
      if (nType >= 0 && nType <= kLastNamedOfficer) SetBit(m_abCampaignSide, static_cast<uint32_t>(nType));
    }
  }
}

bool CBattleMission::IsCampaignSideOfficer(uint32_t dwUnitType) const {
  return !IsCampaignMode() || TestBit(m_abCampaignSide, dwUnitType);
}

// ---------------------------------------------------------------------------------
// Key troops and target marks.
namespace {

// A mask of three flag bits: a troop is in play only while all three are clear.
constexpr uint32_t kTroopFlagOutOfPlay = 0x7;
constexpr uint16_t kTroopFlagHidden = 1u << 4;  // a troop that shows no mark
constexpr uint16_t kTroopFlagVictoryTarget = 1u << 6;
constexpr uint16_t kTroopFlagDefeatTarget = 1u << 7;
constexpr uint16_t kTroopFlagMarkedTarget = 1u << 10;
constexpr uint8_t kUnitFlagTargetLeader = 1u << 3;
constexpr uint16_t kTroopFlags2PlayerTroop = 1u << 3;

// The troop a target names, for the conditions that take a target's troop; 80 for a
// target that names none.
uint32_t TargetTroop(const S_MISSION_TARGET& target) {
  // The kind is tested only against none, so the index is taken as a troop number whatever else
  // the target is. Callers must use this only under conditions whose targets are troops.
  if (target.m_nKind == S_MISSION_TARGET::kKindNone || target.m_nIndex < 0 ||
      target.m_nIndex >= static_cast<int32_t>(kTroopCount)) {
    return kTroopCount;
  }
  return static_cast<uint32_t>(target.m_nIndex);
}

bool IsTroopInPlay(const S_TROOP& troop) { return (troop.m_wFlags & kTroopFlagOutOfPlay) == 0; }

// The unit at the troop's leader position; 300 when its member list has none there.
uint32_t LeaderUnit(const S_TROOP& troop) {
  // The leader position is a place in the member list, not a unit number, and it must be checked
  // against the list's present length before it is used.
  if (troop.m_dwLeaderPosition >= troop.m_Members.m_dwCount) return kUnitCount;
  const uint32_t dwUnit = troop.m_Members.m_pElement[troop.m_dwLeaderPosition];
  return dwUnit < kUnitCount ? dwUnit : kUnitCount;
}

// Bit 3 of the leader unit's flags and, when the unit's first entry slot is taken and
// live, bit 1 of its officer entry's flags.
void MarkLeader(CBattleState& state, uint32_t dwUnit, bool bMark) {
  // The 300 that LeaderUnit returns for a missing leader ends here, so callers pass its result on
  // unchecked.
  if (dwUnit >= kUnitCount) return;
  S_UNIT& unit = state.m_Unit[dwUnit];
  unit.m_byFlags = bMark ? static_cast<uint8_t>(unit.m_byFlags | kUnitFlagTargetLeader)
                         : static_cast<uint8_t>(unit.m_byFlags & ~kUnitFlagTargetLeader);
  if ((unit.m_dwFirstMask & unit.m_dwSecondMask & 1u) == 0 || unit.m_dwOfficerEntry >= kOfficerEntryCount) return;
  S_OFFICER_ENTRY& entry = state.m_OfficerEntry[unit.m_dwOfficerEntry];
  entry.m_byFlags = bMark ? static_cast<uint8_t>(entry.m_byFlags | S_OFFICER_ENTRY::kFlagObjectiveTarget)
                          : static_cast<uint8_t>(entry.m_byFlags & ~S_OFFICER_ENTRY::kFlagObjectiveTarget);
}

void MarkTroop(CBattleState& state, uint32_t dwTroop, bool bMark) {
  if (dwTroop >= kTroopCount) return;
  S_TROOP& troop = state.m_Troop[dwTroop];
  troop.m_wFlags = bMark ? static_cast<uint16_t>(troop.m_wFlags | kTroopFlagVictoryTarget)
                         : static_cast<uint16_t>(troop.m_wFlags & ~kTroopFlagVictoryTarget);
  // The troop's own flag changes even when it is out of play, but the leader unit and officer
  // entry are touched only for a troop in play.
  if (IsTroopInPlay(troop)) MarkLeader(state, LeaderUnit(troop), bMark);
}

void SetTroopFlag(CBattleState& state, uint32_t dwTroop, uint16_t wFlag, bool bSet) {
  // A target that names no troop arrives as 80 and is ignored, which lets callers pass the result
  // of TargetTroop straight in.
  if (dwTroop >= kTroopCount) return;
  uint16_t& wFlags = state.m_Troop[dwTroop].m_wFlags;
  wFlags = bSet ? static_cast<uint16_t>(wFlags | wFlag) : static_cast<uint16_t>(wFlags & ~wFlag);
}

// The first troop of player 1's side; 80 when there is none.
uint32_t FirstTroopOfPlayerSide(const CBattleState& state, const S_BATTLE_PLAYERS& players) {
  // With no players the side becomes kSideCount, which the next test turns into the answer for no
  // troop.
  const uint32_t dwSide = players.m_dwCount > 0 ? players.m_dwSide[0] : kSideCount;
  if (dwSide >= kSideCount || state.m_Side[dwSide].m_TroopList.m_dwCount == 0) return kTroopCount;
  const uint32_t dwTroop = state.m_Side[dwSide].m_TroopList.m_pElement[0];
  return dwTroop < kTroopCount ? dwTroop : kTroopCount;
}

// The template side a key troop is kept for: above 2 counts as 2, negative as 0.
int32_t KeyTroopSide(const CScenarioArmy& army, uint32_t dwTroop) {
  return std::clamp(army.m_Troop[dwTroop].m_nSide, 0, static_cast<int32_t>(kSideCount) - 1);
}

void SetKeyTroopFromTarget(CScenarioArmy& army, const S_MISSION_TARGET& target) {
  const uint32_t dwTroop = TargetTroop(target);
  if (dwTroop >= CScenarioArmy::kTemplateCount) return;
  // The slot follows the template's side, not the order of the targets. When two targets belong to
  // the same side they share one slot and the later call wins.
  army.m_nKeyTroop[KeyTroopSide(army, dwTroop)] = static_cast<int32_t>(dwTroop);
}

// A coordinate truncated to an integer; -1 (no position) when it does not fit one.
int32_t TruncateCoordinate(float fValue) {
  // Written as a negated range test so that NaN, which fails both comparisons, also gives -1.
  // Converting a float outside the integer range is undefined in C++, so the test must come before
  // the cast.
  if (!(fValue > -2147483648.0f && fValue < 2147483648.0f)) return -1;
  return static_cast<int32_t>(fValue);
}

void CopyMarkText(S_MISSION_MARK* pMark, const char* pszText) {
  std::strncpy(pMark->m_szText, pszText, S_MISSION_MARK::kTextSize - 1);
  // strncpy writes no terminator when the text fills the space it is given, so the last byte is
  // set here.
  pMark->m_szText[S_MISSION_MARK::kTextSize - 1] = '\0';
}

void ClearMark(S_MISSION_MARK* pMark) {
  std::memset(pMark, 0, sizeof(*pMark));
  // Zero is a valid coordinate, so a mark without a position needs -1 after the memory is cleared.
  pMark->m_nX = -1;
  pMark->m_nZ = -1;
  pMark->m_nKind = S_MISSION_MARK::kKindNone;
}

// The objective's text with its "%s" places filled with the mark texts in order (the
// empty text after the sixth); "%%" is one '%'; every other byte is copied as it
// stands. The scenario's text is never used as a format string.
void FillObjectiveText(const char* pszFormat, const S_MISSION_MARK (&aMark)[S_MISSION_OBJECTIVE::kTargetCount],
                       char* pszOut, size_t nOutSize) {
  size_t nOut = 0;
  uint32_t dwName = 0;
  // Keeps one byte free for the terminator. Characters that no longer fit are dropped while the
  // loop runs on, so a long name shortens the text instead of running past the buffer. The output
  // size must be at least 1.
  auto Put = [&](char c) {
    if (nOut + 1 < nOutSize) pszOut[nOut++] = c;
  };
  for (const char* p = pszFormat; *p != '\0'; ++p) {
    // With a first mark named X, "Hold %s, 50%%" becomes "Hold X, 50%". A lone '%' at the end is
    // compared with the terminator, matches neither case and is copied as it stands.
    if (p[0] == '%' && p[1] == 's') {
      const char* pszName = dwName < S_MISSION_OBJECTIVE::kTargetCount ? aMark[dwName].m_szText : "";
      ++dwName;
      for (const char* q = pszName; *q != '\0'; ++q) Put(*q);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      Put('%');
      ++p;
    } else {
      Put(*p);
    }
  }
  pszOut[nOut] = '\0';
}

// Points factor of a mission reward by difficulty 0 to 4, in percent.
constexpr int32_t kRewardFactor[] = {100, 100, 125, 150, 150};

// Compares what the target points at, so two targets for the same troop match even when they carry
// different name ids.
bool SameTarget(const S_MISSION_TARGET& a, const S_MISSION_TARGET& b) {
  return a.m_nKind == b.m_nKind && a.m_nIndex == b.m_nIndex;
}

}  // namespace

// Overrides the key troops already stored in the army, so it must run after they have been chosen.
// A condition that names a troop sets a slot, some conditions leave the earlier choice alone, and
// the rest clear their slots.
void CBattleMission::ApplyMissionKeyTroops(CScenarioArmy& army) const {
  switch (m_Victory.m_nCondition) {
    case 0:
      SetKeyTroopFromTarget(army, m_Victory.m_Target[0]);
      break;
    case 5:
      SetKeyTroopFromTarget(army, m_Victory.m_Target[0]);
      SetKeyTroopFromTarget(army, m_Victory.m_Target[1]);
      break;
    default:
      // A victory that depends on no particular troop clears the slots of sides 1 and 2; slot 0 is
      // left to the defeat condition below.
      army.m_nKeyTroop[1] = CScenarioArmy::kNoKeyTroop;
      army.m_nKeyTroop[2] = CScenarioArmy::kNoKeyTroop;
      break;
  }
  switch (m_Defeat.m_nCondition) {
    case 1:
    case 3: {
      const uint32_t dwTroop = TargetTroop(m_Defeat.m_Target[0]);
      // Slot 0 is written whatever side the template gives, unlike the victory targets, which go
      // to the slot of their own side.
      if (dwTroop < CScenarioArmy::kTemplateCount) army.m_nKeyTroop[0] = static_cast<int32_t>(dwTroop);
      break;
    }
    // These conditions keep the key troop chosen earlier for side 0.
    case 0:
    case 4:
      break;
    default:
      army.m_nKeyTroop[0] = CScenarioArmy::kNoKeyTroop;
      break;
  }
}

// Writes the marks into the battle state from the present condition of the troops. The last-troop
// rules, victory condition 1 and defeat condition 3, clear their flags before counting, so calling
// this again as troops leave play moves those marks correctly.
void CBattleMission::MarkMissionTargets(CBattleState& state, const S_BATTLE_PLAYERS& players) const {
  switch (m_Victory.m_nCondition) {
    case 0: {
      const uint32_t dwTroop = TargetTroop(m_Victory.m_Target[0]);
      MarkTroop(state, dwTroop, true);
      SetTroopFlag(state, dwTroop, kTroopFlagMarkedTarget, true);
      break;
    }
    case 1: {
      // The last troop standing of the sides player 1's side fights is the target.
      const uint32_t dwPlayerSide = players.m_dwCount > 0 ? players.m_dwSide[0] : kSideCount;
      // Each bit of the mask stands for one side: a mask of 6 counts troops of sides 1 and 2.
      // Without a valid player side the mask is 0, nothing is counted and no troop gets marked.
      const uint32_t dwMask = dwPlayerSide < kSideCount ? state.m_Side[dwPlayerSide].m_dwHostileMask : 0;
      uint32_t dwFound = kTroopCount;
      uint32_t dwCount = 0;
      for (uint32_t t = 0; t < kScenarioTroopCount; ++t) {
        const S_TROOP& troop = state.m_Troop[t];
        if (troop.m_dwSide >= kSideCount || (troop.m_wFlags2 & kTroopFlags2PlayerTroop) != 0) continue;
        // Clearing comes before counting so that a mark from an earlier call does not stay on a
        // troop that no longer qualifies.
        MarkTroop(state, t, false);
        if (IsTroopInPlay(troop) && (dwMask >> troop.m_dwSide & 1u) != 0) {
          ++dwCount;
          dwFound = t;
        }
      }
      // Only a count of exactly one gives a mark; with two or more enemies left, or none, no troop
      // carries it.
      if (dwCount == 1) MarkTroop(state, dwFound, true);
      break;
    }
    case 5:
      for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t dwTroop = TargetTroop(m_Victory.m_Target[i]);
        MarkTroop(state, dwTroop, true);
        SetTroopFlag(state, dwTroop, kTroopFlagMarkedTarget, true);
      }
      break;
    default:
      break;
  }

  uint32_t dwDefeatTroop = kTroopCount;
  switch (m_Defeat.m_nCondition) {
    case 0:
    case 4:
      // Conditions 0 and 4 name no target of their own, so the first troop in the list of player
      // 1's side takes the flag.
      dwDefeatTroop = FirstTroopOfPlayerSide(state, players);
      break;
    case 1:
    case 3:
      dwDefeatTroop = TargetTroop(m_Defeat.m_Target[0]);
      break;
    default:
      break;
  }
  SetTroopFlag(state, dwDefeatTroop, kTroopFlagDefeatTarget, true);

  // Under this condition target 0 has already been flagged above, and targets 1 to 4 form a group.
  // Each loses the flag first, and it comes back only when a single one remains in play: with two
  // left neither has it, with one left that one does.
  if (m_Defeat.m_nCondition == 3) {
    uint32_t dwFound = kTroopCount;
    uint32_t dwCount = 0;
    for (uint32_t i = 1; i <= 4; ++i) {
      const uint32_t dwTroop = TargetTroop(m_Defeat.m_Target[i]);
      if (dwTroop >= kTroopCount) continue;
      SetTroopFlag(state, dwTroop, kTroopFlagDefeatTarget, false);
      if (IsTroopInPlay(state.m_Troop[dwTroop])) {
        ++dwCount;
        dwFound = dwTroop;
      }
    }
    if (dwCount == 1) SetTroopFlag(state, dwFound, kTroopFlagDefeatTarget, true);
  }

  // In demo mode the leaders of the players' own troops get the leader mark too, without the
  // troop's victory flag. The player count is capped so that the loop stays within the player
  // array.
  if (GetGameModeState().TestFlags(kGameModeFlagDemo)) {
    const uint32_t dwPlayers = std::min(players.m_dwCount, S_BATTLE_PLAYERS::kMaxPlayers);
    for (uint32_t p = 0; p < dwPlayers; ++p) {
      const uint32_t dwTroop = players.m_dwTroop[p];
      if (dwTroop < kTroopCount && IsTroopInPlay(state.m_Troop[dwTroop])) {
        MarkLeader(state, LeaderUnit(state.m_Troop[dwTroop]), true);
      }
    }
  }
}

void CBattleMission::BuildMissionMark(const CBattleState& state, const S_BATTLE_PLAYERS& players,
                                      const S_MISSION_TARGET& target, S_MISSION_MARK* pMark) const {
  // Clearing first makes each early return below produce an empty mark of kind none, which the
  // callers' counts rely on.
  ClearMark(pMark);
  switch (target.m_nKind) {
    case S_MISSION_TARGET::kKindTroop:
    case S_MISSION_TARGET::kKindPlayerSideTroop: {
      const uint32_t dwTroop = target.m_nKind == S_MISSION_TARGET::kKindTroop ? TargetTroop(target)
                                                                               : FirstTroopOfPlayerSide(state, players);
      if (dwTroop >= kTroopCount) return;
      const S_TROOP& troop = state.m_Troop[dwTroop];
      // A troop out of play or flagged as hidden gets neither position nor name, so the page does
      // not give it away.
      if (!IsTroopInPlay(troop) || (troop.m_wFlags & kTroopFlagHidden) != 0) return;
      pMark->m_nX = TruncateCoordinate(troop.m_vPos[0]);
      pMark->m_nZ = TruncateCoordinate(troop.m_vPos[2]);
      const uint32_t dwTeam = troop.m_dwSide < kSideCount ? state.m_Side[troop.m_dwSide].m_dwTeam : kSideCount;
      // The mark's kind is the team number added to kKindTeam0; a side or team outside the table
      // falls back to kKindTeam3.
      pMark->m_nKind = dwTeam < kSideCount ? static_cast<int32_t>(dwTeam) + S_MISSION_MARK::kKindTeam0
                                            : S_MISSION_MARK::kKindTeam3;
      // A name id below kNameFromLeader is itself the row of the officer names. Otherwise the row
      // comes from the leader in the army's template, and a row out of range leaves the text
      // empty.
      const int32_t nRow = target.m_nNameId < S_MISSION_TARGET::kNameFromLeader
                               ? target.m_nNameId
                               : GetTemplateLeaderNameIndex(state.m_Army, dwTroop);
      if (nRow >= 0 && nRow < S_MISSION_TARGET::kNameFromLeader) {
        GetBattleNameText(kBattleNameOfficer, nRow, pMark->m_szText, S_MISSION_MARK::kTextSize);
      }
      return;
    }
    case S_MISSION_TARGET::kKindBase: {
      if (target.m_nIndex < 0 || target.m_nIndex >= static_cast<int32_t>(kBaseCount)) return;
      const S_BASE& base = state.m_Base[target.m_nIndex];
      // A base without a valid place node keeps the position -1, -1 but still gets its kind and
      // name, so it can be listed without being placed.
      if (base.m_dwPlaceNode < kAreaNodeCount) {
        pMark->m_nX = TruncateCoordinate(state.m_AreaNode[base.m_dwPlaceNode].m_vPos[0]);
        pMark->m_nZ = TruncateCoordinate(state.m_AreaNode[base.m_dwPlaceNode].m_vPos[2]);
      }
      pMark->m_nKind = S_MISSION_MARK::kKindPlace;
      CopyMarkText(pMark, base.m_szName);
      return;
    }
    case S_MISSION_TARGET::kKindSidePlan: {
      if (target.m_nIndex < 0 || target.m_nIndex >= static_cast<int32_t>(kSideCount)) return;
      const S_SIDE_PLAN& plan = state.m_SidePlan[target.m_nIndex];
      pMark->m_nX = TruncateCoordinate(plan.m_Object.m_vPos[0]);
      pMark->m_nZ = TruncateCoordinate(plan.m_Object.m_vPos[2]);
      pMark->m_nKind = S_MISSION_MARK::kKindPlace;
      CopyMarkText(pMark, plan.m_szName);
      return;
    }
    case S_MISSION_TARGET::kKindPlace:
      // Checked again although MakeTarget did so at loading, since the cells are about to be
      // turned into coordinates.
      if (target.m_nCellX < 0 || target.m_nCellX > kMaxCell || target.m_nCellZ < 0 || target.m_nCellZ > kMaxCell) {
        return;
      }
      // Half a cell is added to reach the cell's centre, so cell 0 lies at half of kAreaCellUnits
      // and not on the edge of the grid.
      pMark->m_nX = target.m_nCellX * kAreaCellUnits + kAreaCellUnits / 2;
      pMark->m_nZ = target.m_nCellZ * kAreaCellUnits + kAreaCellUnits / 2;
      pMark->m_nKind = S_MISSION_MARK::kKindPlace;
      CopyMarkText(pMark, state.GetScenarioText(target.m_dwText));
      return;
    default:
      return;
  }
}

void CBattleMission::BuildMissionView(const CBattleState& state, const S_BATTLE_PLAYERS& players,
                                      const S_MISSION_OBJECTIVE& objective, S_MISSION_VIEW* pView) const {
  for (uint32_t i = 0; i < S_MISSION_OBJECTIVE::kTargetCount; ++i) {
    BuildMissionMark(state, players, objective.m_Target[i], &pView->m_Mark[i]);
  }
  pView->m_nMarkCount = 0;
  // Counts the unbroken run from the first mark and stops at the first kind above 7: kinds 7, 7,
  // 9, 7 give 2. BuildHintView counts across such gaps instead.
  while (pView->m_nMarkCount < static_cast<int32_t>(S_MISSION_OBJECTIVE::kTargetCount) &&
         pView->m_Mark[pView->m_nMarkCount].m_nKind <= 7) {
    ++pView->m_nMarkCount;
  }
  // Must come after the marks are built, because the names put into the text are the marks' own
  // texts.
  FillObjectiveText(state.GetScenarioText(objective.m_dwText), pView->m_Mark, pView->m_szText,
                    S_MISSION_VIEW::kTextSize);
  const int32_t nDifficulty = GetGameModeState().m_nDifficulty;
  // A difficulty outside 0 to 4 pays the plain reward. A reward of 500 at difficulty 3 gives 500 *
  // 150 / 100 = 750; the division drops fractions, so 25 at difficulty 2 gives 31.
  const int64_t qwFactor = nDifficulty >= 0 && nDifficulty < 5 ? kRewardFactor[nDifficulty] : 100;
  // A negative reward shows none; the product is taken in 64 bits so it cannot wrap.
  const int64_t qwReward = static_cast<int64_t>(std::max(objective.m_nReward, 0)) * qwFactor / 100;
  pView->m_nReward = static_cast<int32_t>(std::min<int64_t>(qwReward, INT32_MAX));
}

// Builds both pages, then takes from the defeat page the marks whose targets the victory page
// already shows. The defeat text was filled before that, so it still names a target whose mark is
// removed.
void CBattleMission::BuildObjectivePages(const CBattleState& state, const S_BATTLE_PLAYERS& players,
                                         S_MISSION_VIEW* pVictory, S_MISSION_VIEW* pDefeat) const {
  BuildMissionView(state, players, m_Victory, pVictory);
  BuildMissionView(state, players, m_Defeat, pDefeat);
  S_MISSION_MARK aKept[S_MISSION_OBJECTIVE::kTargetCount];
  uint32_t dwKept = 0;
  for (int32_t d = 0; d < static_cast<int32_t>(S_MISSION_OBJECTIVE::kTargetCount); ++d) {
    bool bShared = false;
    // Mark i was built from target i, so the targets can be compared in place of the marks, as
    // long as neither list has been packed yet. Only marks within the two counts can be shared.
    // With victory on troop 5 and defeat on troops 2, 5 and 7, marks 2 and 7 are kept and close
    // up.
    for (int32_t v = 0; d < pDefeat->m_nMarkCount && v < pVictory->m_nMarkCount && !bShared; ++v) {
      bShared = SameTarget(m_Defeat.m_Target[d], m_Victory.m_Target[v]);
    }
    if (!bShared) aKept[dwKept++] = pDefeat->m_Mark[d];
  }
  while (dwKept < S_MISSION_OBJECTIVE::kTargetCount) ClearMark(&aKept[dwKept++]);
  // The count is taken afresh over the packed list, since removed marks were part of the old one.
  pDefeat->m_nMarkCount = 0;
  for (uint32_t i = 0; i < S_MISSION_OBJECTIVE::kTargetCount; ++i) {
    pDefeat->m_Mark[i] = aKept[i];
    if (aKept[i].m_nKind < S_MISSION_MARK::kKindNone) ++pDefeat->m_nMarkCount;
  }
}

void CBattleMission::BuildHintView(const CBattleState& state, const S_BATTLE_PLAYERS& players,
                                   S_MISSION_VIEW* pView) const {
  pView->m_nMarkCount = 0;
  for (uint32_t i = 0; i < S_MISSION_OBJECTIVE::kTargetCount; ++i) {
    BuildMissionMark(state, players, m_HintTarget[i], &pView->m_Mark[i]);
    // Counts each filled mark, so an empty hint target in the middle does not end the count.
    if (pView->m_Mark[i].m_nKind < S_MISSION_MARK::kKindNone) ++pView->m_nMarkCount;
  }
  pView->m_nReward = 0;
  // The hint is copied as it stands; a "%s" in it would not be replaced, unlike in an objective's
  // text.
  std::strncpy(pView->m_szText, state.GetScenarioText(m_dwHint), S_MISSION_VIEW::kTextSize - 1);
  pView->m_szText[S_MISSION_VIEW::kTextSize - 1] = '\0';
}

void CBattleMission::StartRequestedMusic() {
  if (m_nMusicRequest >= kNoMusic) return;
  const int32_t nTrack = m_nMusicRequest;
  // The request is cleared before the track starts, so repeated calls start it once, and a
  // negative request is used up as well.
  m_nMusicRequest = kNoMusic;
  // A negative request names no track.
  if (nTrack < 0) return;
  PlayMusic(nTrack);
}

void CBattleMission::PlayMusic(int32_t nTrack) {
  if (nTrack < 0 || nTrack >= kNoMusic) return;
  // Remembered so that SaveMission can store the track after the request itself has been cleared.
  m_nMusicTrack = nTrack;
  // Music already playing is faded out before the new track is requested. The same track is
  // restarted too, as no comparison is made.
  if (IsBattleMusicPlaying()) StopBattleMusic(kBattleMusicFadeMs);
  RequestBattleMusic(nTrack, kBattleMusicVolume);
  // Playing a track also unlocks it in the game data; without game data the music still plays.
  if (CGameData* pData = GetGameData()) pData->UnlockMusic(static_cast<uint32_t>(nTrack));
}

void CBattleMission::SaveMission(S_MISSION_SAVE* pSave) const {
  std::memcpy(pSave->m_nMissionDone, m_nMissionDone, sizeof(pSave->m_nMissionDone));
  pSave->m_dwGimmickBits = m_dwGimmickBits;
  // Values are clamped before they are narrowed, so a time of 40000 is stored as 32767 and does
  // not wrap to a negative number. Morale is held to 0 to 255 for the same reason.
  pSave->m_nLastTroopMessageTime = static_cast<int16_t>(std::clamp(m_nLastTroopMessageTime, -32768, 32767));
  pSave->m_byLastTroopMessage = static_cast<uint8_t>(m_nLastTroopMessage);
  pSave->m_byMorale = static_cast<uint8_t>(std::clamp(m_nMorale, 0, 255));
  // The battle's music: a request not started yet (a resumed battle before its first
  // frame), else the track the battle started.
  const int32_t nTrack = m_nMusicRequest < kNoMusic ? m_nMusicRequest : m_nMusicTrack;
  // 255 stands for no track in the save, used when neither a request nor a started track is valid.
  pSave->m_byMusic = nTrack >= 0 && nTrack < kNoMusic ? static_cast<uint8_t>(nTrack) : uint8_t{255};
  pSave->m_bStageVariant = m_bStageVariant;
  std::memcpy(pSave->m_abPlayable, m_abPlayable, sizeof(m_abPlayable));
  std::memcpy(pSave->m_abCampaignSide, m_abCampaignSide, sizeof(m_abCampaignSide));
  std::memcpy(pSave->m_abScript, m_abScript, sizeof(m_abScript));
}

// Puts back the running values only; the objectives must come from LoadMission, as the save does
// not hold them.
void CBattleMission::RestoreMission(const S_MISSION_SAVE& save) {
  std::memcpy(m_nMissionDone, save.m_nMissionDone, sizeof(m_nMissionDone));
  m_dwGimmickBits = save.m_dwGimmickBits;
  m_nLastTroopMessageTime = save.m_nLastTroopMessageTime;
  m_nLastTroopMessage = save.m_byLastTroopMessage;
  // The maximum is not part of what is restored, so it must already be set when this runs. With
  // the reset maximum of 100, a stored 120 comes back as 100.
  m_nMorale = std::min<int32_t>(save.m_byMorale, m_nMoraleMax);
  // The saved track returns as a request, so the next StartRequestedMusic starts it. Anything at
  // or above kNoMusic becomes kNoMusic, which starts nothing.
  m_nMusicRequest = std::min<int32_t>(save.m_byMusic, kNoMusic);
  m_bStageVariant = save.m_bStageVariant;
  std::memcpy(m_abPlayable, save.m_abPlayable, sizeof(m_abPlayable));
  std::memcpy(m_abCampaignSide, save.m_abCampaignSide, sizeof(m_abCampaignSide));
  std::memcpy(m_abScript, save.m_abScript, sizeof(m_abScript));
}

// Prepares the army along one of two paths. A challenge picks its own officers and fixes troops 0
// and 2 as the key troops of sides 0 and 1, ignoring the mission. Other battles choose key troops,
// place the players and then apply the mission, so the mission must already be loaded.
void PrepareScenarioArmy(CScenarioArmy& army, const CBattleMission& mission, const S_BATTLE_PLAYERS& players) {
  if (GetGameModeState().TestFlags(kGameModeFlagChallenge)) {
    PickChallengeOfficers(army, players.m_dwCount > 0 ? players.m_nCharacter[0] : S_BATTLE_PLAYERS::kNoCharacter);
    FillChallengeDefaults(army);
    army.m_nKeyTroop[0] = 0;
    army.m_nKeyTroop[1] = 2;
    army.m_nKeyTroop[2] = CScenarioArmy::kNoKeyTroop;
    return;
  }
  ChooseKeyTroops(army);
  PlacePlayerTroops(army, players);
  // Runs last because the mission's conditions have the final word: some replace or clear the
  // choice made by ChooseKeyTroops, others leave it standing.
  mission.ApplyMissionKeyTroops(army);
}
