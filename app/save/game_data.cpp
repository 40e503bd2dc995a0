/*
 * Builds the defaults of the persistent game data, takes in a save file's image, and answers and
 * changes what the image holds: unlocks, slots, rankings and display options. A loaded image is
 * copied over the object byte for byte and then repaired in place, so the accessors can use ids
 * and indexes from it. The read-only check runs that same repair on a copy, which keeps one set of
 * ranges for both. Device facts feed the graphics tier, and the tier feeds the first-run display
 * defaults; the save-file-unusable flag has to be set before those run. The demo functions draw
 * battles from a caller-owned ring, refilled from the scenarios the game data marks available.
 */
#include "app/save/game_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

#include "app/save/battle_rules_services.h"
#include "app/save/save_range.h"
#include "app/core/game_random.h"
#include "app/core/system_utils.h"
#include "app/core/u32_array.h"
#include "platform/os.h"

namespace {

// Characters a new game starts with; their campaigns are available too.
constexpr uint32_t kStartingCharacters[] = {0, 1, 2, 5, 6, 7, 10, 11, 12};
// The scenario of each campaign's first step.
constexpr uint32_t kFirstScenarioOfCampaign[kCampaignCount] = {1, 0, 15, 8, 1, 1, 10, 6, 16,
                                                               0, 1, 0, 0, 14, 0, 5, 5};

// Seconds keep the time course within the 16 bits of wValue after scaling: the slowest default,
// 390, becomes 23,400 frames, and anything above 1,092 seconds would overflow.
struct S_RANKING_DEFAULT {
  uint8_t byCharaId;
  uint16_t wValue;
};
// Place 0 first; course 2 in seconds (stored in frames).
constexpr S_RANKING_DEFAULT kRankingDefaults[kRankingCourseCount][kRankingPlaceCount] = {
    {{16, 1500}, {11, 1400}, {1, 1300}, {8, 1200}, {12, 1100}, {25, 1000}, {19, 900}, {32, 800}, {26, 700}, {35, 600}},
    {{10, 200}, {2, 180}, {14, 160}, {3, 140}, {30, 120}, {18, 100}, {27, 80}, {33, 60}, {37, 40}, {0, 20}},
    {{20, 210}, {6, 230}, {5, 250}, {15, 270}, {4, 290}, {39, 310}, {22, 330}, {13, 350}, {40, 370}, {32, 390}},
    {{0, 200}, {9, 190}, {17, 180}, {31, 170}, {23, 160}, {36, 150}, {29, 140}, {24, 130}, {21, 120}, {10, 110}},
    {{7, 1500}, {27, 1420}, {8, 1340}, {30, 1260}, {6, 1180}, {28, 1100}, {38, 1020}, {4, 940}, {39, 860}, {34, 780}}};
constexpr uint16_t kFramesPerSecond = 60;

// Row i holds a music track id.
constexpr uint32_t kMusicTable[kMusicRowCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                  14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 33, 37, 38,
                                                  39, 25, 31, 32, 26, 27, 28, 29, 30, 36, 34, 35};

// By resolution index: display mode and 16:9 picture height.
constexpr int32_t kResolutionWidth[kResolutionCount] = {640, 800, 1024, 1280, 1280, 1280, 1280, 1600, 1600, 1920, 1920};
constexpr int32_t kDisplayModeHeight[kResolutionCount] = {480, 600, 768, 720, 768, 960, 1024, 900, 1200, 1080, 1200};
// Each height is the width times 9/16, whatever the mode's own height: index 5 is a 1280 by 960
// mode with a 720-line picture.
constexpr int32_t kPictureHeight[kResolutionCount] = {360, 450, 576, 720, 720, 720, 720, 900, 900, 1080, 1080};
// The three fallbacks repeat row 2 of the tables, which is also the default resolution index, so a
// bad index behaves like a new game's setting.
constexpr int32_t kFallbackWidth = 1024;
constexpr int32_t kFallbackPictureHeight = 576;
constexpr int32_t kFallbackModeHeight = 768;

// The attract loop's battles: a scenario and three characters.
struct S_DEMO_ROW {
  uint8_t byScenario;
  uint8_t abyChara[3];
};
// Scenario numbers must stay below kScenarioCount and characters below kCharaCount. The deck
// stores row numbers as bytes, and row 0 doubles as the fallback when no row can be drawn.
constexpr S_DEMO_ROW kDemoTable[kDemoRowCount] = {
    {0, {1, 11, 12}},  {1, {10, 0, 5}},   {3, {0, 12, 18}},  {6, {7, 5, 28}},  {10, {6, 5, 7}},
    {13, {0, 1, 3}},   {14, {10, 12, 13}}, {18, {10, 7, 13}}, {19, {5, 6, 8}},  {29, {1, 6, 2}},
    {33, {5, 6, 29}},  {34, {10, 12, 14}}, {36, {10, 12, 40}}, {42, {6, 7, 26}}, {43, {0, 2, 20}}};

// Facts of the device recorded for the stage and shader code and the options screen.
uint8_t g_byPixelShaderMajor = 0;
bool g_bGeForce = false;
// A save file is there but nothing of it could be taken; set on the main thread.
bool g_bSaveFileUnusable = false;

// Clamps before narrowing, since a plain cast would turn 256 into 0.
void RecordPixelShaderVersion(uint32_t dwMajor) {
  g_byPixelShaderMajor = static_cast<uint8_t>(std::min<uint32_t>(dwMajor, 0xFF));
}

// Plain case-sensitive substring search without word boundaries: "HD 3" is found in any text that
// holds those four characters in a row.
bool ContainsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (text.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

// --- range checks of a loaded image --------------------------------------------------

// The options the game uses as indexes or modes, each 0 to its highest value; a value
// outside gets the option's default. The flags read as "not 0" and the view distance,
// whose values above 2 count as 2, are read as they are above their highest value.
struct S_SETTING_RANGE {
  // A pointer to member picks the same field from both the loaded settings and the defaults, so
  // one loop serves all the rows.
  int32_t S_GAME_SETTINGS::*piValue;
  int32_t iHigh;
  const char* pszName;
};
// Leaves the top open but not the bottom: the lower bound stays 0, so a negative value is still
// reset.
constexpr int32_t kReadAsItIs = INT32_MAX;
// A new option used as an index or mode needs a row here, or a loaded value reaches its user
// unchecked. Its default must lie inside the range given, otherwise the repair would write back a
// value that fails the next check.
constexpr S_SETTING_RANGE kSettingRanges[] = {
    {&S_GAME_SETTINGS::m_iSubtitlesOff, kReadAsItIs, "subtitles"},
    {&S_GAME_SETTINGS::m_iMinimap, 2, "minimap"},
    {&S_GAME_SETTINGS::m_iEffectVolume, 15, "effect volume"},
    {&S_GAME_SETTINGS::m_iMusicVolume, 15, "music volume"},
    {&S_GAME_SETTINGS::m_iVoiceVolume, 15, "voice volume"},
    {&S_GAME_SETTINGS::m_iResolution, kResolutionCount - 1, "resolution"},
    {&S_GAME_SETTINGS::m_iWindowed, 1, "window mode"},
    {&S_GAME_SETTINGS::m_iFrameSkipOff, kReadAsItIs, "frame skip"},
    {&S_GAME_SETTINGS::m_iBrightness, 15, "brightness"},
    {&S_GAME_SETTINGS::m_iAntialiasOff, 1, "antialiasing"},
    {&S_GAME_SETTINGS::m_iTextureFilter, 2, "texture filter"},
    {&S_GAME_SETTINGS::m_iGraphicsPreset, 3, "graphics preset"},
    {&S_GAME_SETTINGS::m_iActorDetailLimit, 2, "actor detail"},
    {&S_GAME_SETTINGS::m_iViewDistance, kReadAsItIs, "view distance"},
    {&S_GAME_SETTINGS::m_iModelDetail, 2, "model detail"},
    {&S_GAME_SETTINGS::m_iTextureDetail, 2, "texture detail"},
    {&S_GAME_SETTINGS::m_iStageDetailOff, 1, "stage detail"},
    {&S_GAME_SETTINGS::m_iFloatTargetOff, kReadAsItIs, "float render targets"},
    {&S_GAME_SETTINGS::m_iReducedShaders, 2, "reduced shaders"},
};

// The per-player arrays are handled by hand because the table's member pointers address single
// integers only. Key configuration rows and the unlock bits are left as loaded.
void KeepSettingsInRange(S_GAME_SETTINGS& s, CSaveRangePass& pass) {
  constexpr S_GAME_SETTINGS kDefaults{};
  pass.SetPlace(ESavePart::kOptions);
  for (int p = 0; p < 2; ++p) {
    pass.Keep(s.m_aiCameraInvertV[p], 0, 1, kDefaults.m_aiCameraInvertV[p], "camera up/down");
    pass.Keep(s.m_aiCameraInvertH[p], 0, 1, kDefaults.m_aiCameraInvertH[p], "camera left/right");
    pass.Keep(s.m_aiVibrationOff[p], 0, 1, kDefaults.m_aiVibrationOff[p], "vibration");
  }
  for (const S_SETTING_RANGE& range : kSettingRanges) {
    pass.Keep(s.*range.piValue, 0, range.iHigh, kDefaults.*range.piValue, range.pszName);
  }
}

// The shift is done in 64 bits and needs kCharaSkillCount below 64. With n skills the mask has
// bits 0 to n - 1 set.
constexpr uint64_t kSkillMask = (uint64_t{1} << kCharaSkillCount) - 1;
// Ten ability bits, and below it four aptitude bits and eleven horse skill bits. A table that
// grows needs its mask widened too, or the repair on load clears the new bits.
constexpr uint32_t kWeaponAbilityMask = 0x3FF;
constexpr int32_t kHorseAptitudeMask = 0xF;
constexpr int32_t kHorseSkillMask = 0x7FF;

}  // namespace

// --- construction --------------------------------------------------------------------

CGameData::CGameData() {
  // Every member initialiser already gave the defaults of settings, slots, records and
  // the interim save; what follows is what depends on an index.
  for (uint32_t i = 0; i < kCharaCount; ++i) m_aCharaRecord[i].Reset(i);

  // The text, the paddings, the version and the last slot have no member initialiser. They are set
  // here because the whole object is the file image, and an unset byte would be written out as
  // whatever memory held.
  std::memset(m_szText, 0, sizeof(m_szText));
  m_byPadding0 = 0;
  for (uint32_t c = 0; c < kRankingCourseCount; ++c) {
    for (uint32_t p = 0; p < kRankingPlaceCount; ++p) {
      const S_RANKING_DEFAULT& d = kRankingDefaults[c][p];
      S_RANKING_ENTRY& entry = m_aRanking[c][p];
      // Scales the time course to frames: first place, 210 seconds, is stored as 12,600. The other
      // courses store the table value unchanged.
      entry.m_wValue = c == kRankingTimeCourse ? static_cast<uint16_t>(d.wValue * kFramesPerSecond) : d.wValue;
      entry.m_byCharaId = d.byCharaId;
      entry.m_byFlag = 0;
    }
  }
  m_abyPadding1[0] = m_abyPadding1[1] = 0;

  m_dwVersion = kGameDataVersion;
  m_dwLastSlot = kSaveSlotNone;
  // One number serves as character id and campaign index, so the ids listed must be below
  // kCampaignCount. Character 2, for instance, opens campaign 2 and scenario 15, without which the
  // campaign's first battle would be missing from free mode.
  for (uint32_t dwChara : kStartingCharacters) {
    m_aCharaRecord[dwChara].m_byUnlocked = 1;
    m_aCampaignRecord[dwChara].m_byAvailable = 1;
    m_aScenarioRecord[kFirstScenarioOfCampaign[dwChara]].m_byAvailable = 1;
  }
  SetStartingHorses(m_aHorseRecord);
}

// The object belongs to this function; callers must not delete it, and they all share and change
// the same instance.
CGameData* GetGameData() {
  static CGameData s_GameData;
  return &s_GameData;
}

// --- loading -------------------------------------------------------------------------

bool CGameData::AssignLoadedImage(const void* pImage, size_t nSize, CSaveRepairLog* pLog) {
  // The size is the only test that can refuse an image. Both checks come before the copy, so a
  // refused load leaves the current data as it was.
  if (!pImage || nSize != kGameDataImageSize) return false;
  // An instance may itself be the file buffer, in which case the bytes are already in place and
  // memcpy onto itself would be undefined. The repair below still runs on it.
  if (pImage != this) std::memcpy(static_cast<void*>(this), pImage, kGameDataImageSize);
  // A caller without a log still gets the debug output, because the lines below are written from
  // whichever log was filled.
  CSaveRepairLog ownLog;
  CSaveRepairLog& log = pLog ? *pLog : ownLog;
  log.Clear();
  RepairValuesOutOfRange(&log);
  // The log counts each repair but may keep details of fewer, so the loop goes by the kept count
  // and the rest are reported as one total afterwards.
  for (uint32_t i = 0; i < log.GetKeptCount(); ++i) {
    const S_SAVE_REPAIR& repair = log.GetRepair(i);
    char szRecord[16] = "";
    // Parts that are no table carry record -1 and are named without a number.
    if (repair.iRecord >= 0) std::snprintf(szRecord, sizeof(szRecord), " %d", static_cast<int>(repair.iRecord));
    char szLine[192];
    std::snprintf(szLine, sizeof(szLine), "save file: %s%s: %s out of range; %s\n", GetSavePartName(repair.ePart),
                  szRecord, repair.pszValue, repair.bDropped ? "the part is dropped" : "reset to its default");
    plat::OutputDebugStringA(szLine);
  }
  if (log.GetCount() > log.GetKeptCount()) {
    char szLine[96];
    std::snprintf(szLine, sizeof(szLine), "save file: %u more values out of range reset to their defaults\n",
                  log.GetCount() - log.GetKeptCount());
    plat::OutputDebugStringA(szLine);
  }
  return true;
}

// The upper bounds are the "none" or "finished" values themselves, since an empty slot is legal.
// Campaign 17 stays and 18 becomes 17; step 6 stays, but 7 becomes 0, the cleared step, not 6.
void KeepSaveSlotInRange(S_SAVE_SLOT& slot, CSaveRangePass& pass) {
  const S_SAVE_SLOT cleared;
  pass.Keep(slot.m_iCampaign, 0, kCampaignNone, cleared.m_iCampaign, "campaign");
  pass.Keep(slot.m_iDifficulty, 0, kDifficultyNone, cleared.m_iDifficulty, "difficulty");
  pass.Keep(slot.m_iStep, 0, kCampaignStepFinished, cleared.m_iStep, "step");
  pass.Keep(slot.m_iHorse, 0, static_cast<int32_t>(kHorseNone), cleared.m_iHorse, "horse");
}

const char* FindSaveSlotValueOutOfRange(const S_SAVE_SLOT& slot) {
  // Hands over the repair function itself, so the check cannot drift from the ranges the repair
  // uses.
  return FindFirstValueOutOfRange(slot, KeepSaveSlotInRange);
}

// Each SetPlace has to come before the Keep calls it covers, as it tells the pass which part and
// record a repair is noted under. The order of the parts also decides which fault
// FindValueOutOfRange reports first.
uint32_t CGameData::RepairValuesOutOfRange(CSaveRepairLog* pLog) {
  CSaveRangePass pass(pLog);
  KeepSettingsInRange(m_Settings, pass);
  for (uint32_t i = 0; i < kSaveSlotCount; ++i) {
    pass.SetPlace(ESavePart::kSaveSlot, static_cast<int32_t>(i));
    KeepSaveSlotInRange(m_aSaveSlot[i], pass);
  }
  for (uint32_t i = 0; i < kCharaCount; ++i) {
    S_CHARA_RECORD& record = m_aCharaRecord[i];
    pass.SetPlace(ESavePart::kCharacter, static_cast<int32_t>(i));
    KeepCharaRecordInRange(record, kCharaCount - 1, i, pass);
    // Bits past their tables name nothing: nothing reads them, and the game never sets
    // them.
    pass.KeepBits(record.m_qwSkills, kSkillMask, "skills");
    for (S_WEAPON_SLOT& slot : record.m_weaponSlots) {
      pass.KeepBits(slot.m_dwAbilityBits, kWeaponAbilityMask, "weapon abilities");
    }
  }
  for (uint32_t i = 0; i < kHorseRecordCount; ++i) {
    S_HORSE_RECORD& horse = m_aHorseRecord[i];
    pass.SetPlace(ESavePart::kHorse, static_cast<int32_t>(i));
    KeepHorseRecordInRange(horse, pass);
    // Clears only the bits outside the mask: an aptitude of 0x1F becomes 0x0F, not the default.
    pass.KeepBits(horse.m_iAptitude, kHorseAptitudeMask, "aptitude");
    pass.KeepBits(horse.m_iSkills, kHorseSkillMask, "skills");
  }
  for (uint32_t c = 0; c < kRankingCourseCount; ++c) {
    pass.SetPlace(ESavePart::kRanking, static_cast<int32_t>(c));
    for (S_RANKING_ENTRY& entry : m_aRanking[c]) {
      // The "no officer" id 41 is itself in range; 42 and above become 41. The entry keeps its
      // value and its place, so the course stays sorted as loaded.
      pass.Keep(entry.m_byCharaId, 0, static_cast<uint8_t>(kCharaNone), static_cast<uint8_t>(kCharaNone), "officer");
    }
  }
  // A battle is resumed whole or not at all: an interim save with one value its owner
  // cannot resume from is no longer offered, and the rest of the file stays.
  pass.SetPlace(ESavePart::kInterimSave);
  // Only the valid mark is cleared, and the remaining interim bytes stay in the image. The name is
  // noted as dropped, which makes the debug line say so instead of "reset".
  if (const char* pszValue = m_InterimSave.FindValueOutOfRange()) {
    m_InterimSave.SetValid(false);
    pass.NoteDropped(pszValue);
  }
  pass.SetPlace(ESavePart::kLastSlot);
  pass.Keep(m_dwLastSlot, 0, kSaveSlotNone, kSaveSlotNone, "last used slot");
  return pass.GetCount();
}

S_SAVE_VALUE_FAULT CGameData::FindValueOutOfRange() const {
  // The repair itself, on a copy: the first value it changes.
  std::unique_ptr<CGameData> pCopy(new (std::nothrow) CGameData(*this));
  // Running out of memory is reported as a fault, so an image that could not be checked does not
  // pass as being in range.
  if (!pCopy) return {"save", -1, "no memory for the check"};
  CSaveRepairLog log;
  pCopy->RepairValuesOutOfRange(&log);
  if (log.GetCount() == 0) return {};
  const S_SAVE_REPAIR& first = log.GetRepair(0);
  // The log and the copy are gone once this returns, so the names handed to the pass must be
  // strings that outlive them, as literals do.
  return {GetSavePartName(first.ePart), first.iRecord, first.pszValue};
}

// --- records -------------------------------------------------------------------------

S_CHARA_RECORD* CGameData::GetCharaRecord(uint32_t dwId) { return &m_aCharaRecord[dwId < kCharaCount ? dwId : 0]; }

// The result is never null, which spares callers a check, but a write through a wrong index
// changes horse 0.
S_HORSE_RECORD* CGameData::GetHorseRecord(uint32_t dwIndex) {
  return &m_aHorseRecord[dwIndex < kHorseRecordCount ? dwIndex : 0];
}

// The bit number is the table row, not the track id. Track 33 sits in row 25, so byte 3 gets bit
// 1. Reordering the table would therefore change the meaning of bits in existing saves.
void CGameData::UnlockMusic(uint32_t dwTrack) {
  for (uint32_t dwRow = 0; dwRow < kMusicRowCount; ++dwRow) {
    if (kMusicTable[dwRow] != dwTrack) continue;
    m_Settings.m_abyMusicUnlock[dwRow / 8] = static_cast<uint8_t>(m_Settings.m_abyMusicUnlock[dwRow / 8] | (1u << (dwRow % 8)));
    return;
  }
}

void CGameData::UnlockEvent(uint32_t dwMovie) {
  if (dwMovie < kFirstEventMovie || dwMovie > kLastEventMovie) return;
  // Movie 172 gives bit 169, which is bit 1 of byte 21, the last byte of the array. The range
  // check above keeps the subtraction from wrapping for movies 0 to 2.
  const uint32_t dwBit = dwMovie - kFirstEventMovie;
  m_Settings.m_abyEventUnlock[dwBit / 8] = static_cast<uint8_t>(m_Settings.m_abyEventUnlock[dwBit / 8] | (1u << (dwBit % 8)));
}

// Takes the bit number, not the movie number UnlockEvent takes: movie 10 is asked for as bit 7.
bool CGameData::IsEventUnlocked(uint32_t dwBit) const {
  if (dwBit >= kEventBitCount) return false;
  return (m_Settings.m_abyEventUnlock[dwBit / 8] >> (dwBit % 8)) & 1u;
}

uint32_t CGameData::CountCompletedCampaigns(uint32_t dwGroup) const {
  // The army group of a character comes from a service registered at run time, so it can be
  // absent. The count is then 0, which also makes AreAllGroupsCompleted answer false.
  IBattleRulesServices* pRules = GetBattleRulesServices();
  if (!pRules) {
    plat::OutputDebugStringA("CountCompletedCampaigns: the battle rules are not registered\n");
    return 0;
  }
  uint32_t dwCount = 0;
  for (uint32_t c = 0; c < kCampaignCount; ++c) {
    // The campaign index is passed as a character id, relying on campaigns being numbered by their
    // character.
    if (m_aCampaignRecord[c].m_byCompleted && pRules->GetCharacterArmyGroup(c) == dwGroup) ++dwCount;
  }
  return dwCount;
}

bool CGameData::IsAnyCampaignCompleted() const {
  for (const S_CAMPAIGN_RECORD& record : m_aCampaignRecord) {
    if (record.m_byCompleted) return true;
  }
  return false;
}

bool CGameData::AreAllGroupsCompleted() const {
  for (uint32_t g = 0; g < kArmyGroupCount; ++g) {
    if (CountCompletedCampaigns(g) == 0) return false;
  }
  return true;
}

// --- save slots ----------------------------------------------------------------------

void CGameData::LoadSaveSlot(uint32_t dwSlot, S_SAVE_SLOT* pSaveBlock) {
  if (dwSlot >= kSaveSlotCount || !pSaveBlock) return;
  *pSaveBlock = m_aSaveSlot[dwSlot];
  m_dwLastSlot = dwSlot;
}

// The time goes into the caller's block first, so block and slot are identical afterwards. Only
// the image in memory changes; the file has to be written separately.
void CGameData::StoreSaveSlot(uint32_t dwSlot, S_SAVE_SLOT* pSaveBlock) {
  if (dwSlot >= kSaveSlotCount || !pSaveBlock) return;
  S_LOCAL_TIME_STAMP stamp{};
  GetLocalTimeStamp(&stamp);
  pSaveBlock->m_iYear = stamp.wYear;
  pSaveBlock->m_iMonth = stamp.wMonth;
  pSaveBlock->m_iDay = stamp.wDay;
  pSaveBlock->m_iHour = stamp.wHour;
  pSaveBlock->m_iMinute = stamp.wMinute;
  m_aSaveSlot[dwSlot] = *pSaveBlock;
  m_dwLastSlot = dwSlot;
}

// --- rankings ------------------------------------------------------------------------

uint32_t CGameData::InsertRankingEntry(uint32_t dwCourse, const S_RANKING_ENTRY& entry) {
  if (dwCourse >= kRankingCourseCount) return kRankingNotEntered;
  S_RANKING_ENTRY(&course)[kRankingPlaceCount] = m_aRanking[dwCourse];
  // Among equal values the new entry goes behind the old ones.
  uint32_t dwPlace = 0;
  // Walks down from first place while the held entry stays ahead. A value of 1,300 in the default
  // course 0 passes 1,500, 1,400 and the equal 1,300, then stops at 1,200 and takes place 3. The
  // search relies on the course being sorted already.
  while (dwPlace < kRankingPlaceCount) {
    const uint16_t wHeld = course[dwPlace].m_wValue;
    const bool bBehind = dwCourse == kRankingTimeCourse ? wHeld <= entry.m_wValue : entry.m_wValue <= wHeld;
    if (!bBehind) break;
    ++dwPlace;
  }
  if (dwPlace >= kRankingPlaceCount) return kRankingNotEntered;
  // Moves entries down from the last place upwards, so none is overwritten before it is copied;
  // the old last one falls out. The new entry must not be a reference into this course, as the
  // shift would change it before it is stored.
  for (uint32_t p = kRankingPlaceCount - 1; p > dwPlace; --p) course[p] = course[p - 1];
  course[dwPlace] = entry;
  return dwPlace;
}

// --- display options -----------------------------------------------------------------

int32_t CGameData::GetResolutionWidth() const {
  const int32_t i = m_Settings.m_iResolution;
  return i >= 0 && i < kResolutionCount ? kResolutionWidth[i] : kFallbackWidth;
}

int32_t CGameData::GetResolutionHeight() const {
  const int32_t i = m_Settings.m_iResolution;
  return i >= 0 && i < kResolutionCount ? kPictureHeight[i] : kFallbackPictureHeight;
}

int32_t CGameData::GetDisplayModeHeight() const {
  const int32_t i = m_Settings.m_iResolution;
  return i >= 0 && i < kResolutionCount ? kDisplayModeHeight[i] : kFallbackModeHeight;
}

void CGameData::SetAntialiasingSetting(int32_t iValue, bool bApplicationWindowed) {
  // The value asked for while windowed is not remembered, so it must be set again after a switch
  // to full screen.
  m_Settings.m_iAntialiasOff = bApplicationWindowed ? 1 : iValue;
}

void CGameData::SetFormatDependentOption(int32_t iValue, const S_DEVICE_FACTS& facts) {
  if (iValue == 0 && facts.m_bDeviceExists) {
    // An iValue of 0 asks for float targets, and all the facts must agree before 0 is stored.
    // Without a device nothing can be tested, so the request goes to the other branch and is kept
    // as given.
    m_Settings.m_iFloatTargetOff = facts.m_bDirect3DExists && facts.m_bFloatTargetSupported ? 0 : 1;
  } else {
    m_Settings.m_iFloatTargetOff = iValue;
  }
}

// Writes only the caller's rows: the stored settings and m_iExtra are not touched. Player 0's
// defaults serve for both players, as the two sets are equal.
void CGameData::ResetKeyConfigRows(int32_t (&aiRows)[S_KEY_CONFIG_ROWS::kRowCount]) {
  const S_GAME_SETTINGS defaults;
  std::copy(std::begin(defaults.m_aKeyConfig[0].m_aiRow), std::end(defaults.m_aKeyConfig[0].m_aiRow),
            std::begin(aiRows));
}

// Starts from the weakest tier and improves it only on a match, so an unknown adapter gets the
// cautious settings. The flag is cleared first so that an earlier call's answer does not survive
// an early return.
uint32_t GetGpuTier(const S_DEVICE_FACTS& facts) {
  uint32_t dwTier = 2;
  g_bGeForce = false;
  RecordPixelShaderVersion(facts.m_dwPixelShaderMajor);
  // Below shader version 3 the description is not looked at, so IsGeForceAdapter then answers
  // false whatever the adapter is.
  if (!facts.m_bDirect3DExists || !facts.m_bCapsValid || facts.m_dwPixelShaderMajor < 3) return dwTier;
  // The description is a fixed field of the adapter identifier; it may lack its end.
  const std::string_view description(facts.m_szAdapterDescription,
                                     strnlen(facts.m_szAdapterDescription, sizeof(facts.m_szAdapterDescription)));
  if (description.find("GeForce") != std::string_view::npos) {
    g_bGeForce = true;
    // The stronger list is tested first and wins if a description matches both. A model number in
    // neither list stays at tier 2.
    if (ContainsAny(description, {"7800", "7900", "7950", "8600", "8800", "8900", "9600", "9800", "9900"})) {
      dwTier = 0;
    } else if (ContainsAny(description, {"7600", "6900", "6800"})) {
      dwTier = 1;
    }
  } else if (description.find("Radeon") != std::string_view::npos) {
    // The entries are prefixes of model numbers: "HD 29" covers a whole series, while "HD 26"
    // below gives tier 1. "HD 2" alone would merge the two.
    if (ContainsAny(description, {"HD 3", "HD 29", "HD 28", "X19", "HD 4", "HD 5", "HD 6"})) {
      dwTier = 0;
    } else if (ContainsAny(description, {"HD 26", "X18"})) {
      dwTier = 1;
    }
  }
  return dwTier;
}

// Affects only ApplyFirstRunDefaults, so it must be called before that.
void SetSaveFileUnusable(bool bUnusable) { g_bSaveFileUnusable = bUnusable; }

uint8_t GetPixelShaderMajorVersion() { return g_byPixelShaderMajor; }

bool IsGeForceAdapter() { return g_bGeForce; }

bool CGameData::ApplyFirstRunDefaults(const S_DEVICE_FACTS& facts) {
  // Preset 3 and a usable save file both mean the display options are not to be replaced. The file
  // test comes last, so it is skipped when an earlier condition already decides.
  if (!facts.m_bCapsValid || m_Settings.m_iGraphicsPreset == 3 || (SaveFileExists() && !g_bSaveFileUnusable)) {
    return false;
  }
  S_GAME_SETTINGS& s = m_Settings;
  RecordPixelShaderVersion(facts.m_dwPixelShaderMajor);
  s.m_iAntialiasOff = 1;
  const uint32_t dwTier = GetGpuTier(facts);
  // Begins with the nearest view and the fewest detailed actors; only tier 0 raises both below.
  s.m_iViewDistance = 2;
  s.m_iActorDetailLimit = 2;
  if (facts.m_dwPixelShaderMajor >= 3) {
    s.m_iStageDetailOff = 0;
    s.m_iGraphicsPreset = 0;
    s.m_iReducedShaders = 0;
    // Anisotropic filtering is chosen only if the device offers more than one sample; otherwise
    // the stored filter stays.
    if (facts.m_dwMaxAnisotropy > 1) s.m_iTextureFilter = 0;
    if (dwTier == 0) {
      // Asks for float targets but may still store 1 when the adapter cannot render into them, so
      // the tier alone does not decide.
      SetFormatDependentOption(0, facts);
      s.m_iViewDistance = 0;
      s.m_iActorDetailLimit = 0;
      s.m_iResolution = 2;
    } else if (dwTier == 1) {
      SetFormatDependentOption(0, facts);
      // Index 3 is 1280 by 720. Tier 0 takes index 2, 1024 by 768, along with the higher detail,
      // and tier 2 takes index 1, 800 by 600.
      s.m_iResolution = 3;
    } else {
      s.m_iGraphicsPreset = 1;
      s.m_iFloatTargetOff = 1;
      s.m_iResolution = 1;
    }
  } else {
    // Version 2 gets 800 by 600 and filter 1; anything lower gets 640 by 480 and filter 2. The
    // tier is not consulted here, as it is 2 for these devices anyway.
    const bool bVersion2 = facts.m_dwPixelShaderMajor == 2;
    s.m_iFloatTargetOff = 1;
    s.m_iStageDetailOff = 1;
    s.m_iGraphicsPreset = 2;
    s.m_iReducedShaders = 2;
    s.m_iTextureFilter = bVersion2 ? 1 : 2;
    s.m_iResolution = bVersion2 ? 1 : 0;
  }
  return true;
}

// --- demo battles --------------------------------------------------------------------

void CollectDemoCandidates(S_DEMO_DECK* pDeck, const CGameData& data) {
  if (!pDeck) return;
  if (pDeck->m_pbyRows && pDeck->m_dwCapacity) std::memset(pDeck->m_pbyRows, 0, pDeck->m_dwCapacity);
  pDeck->m_dwCount = 0;
  pDeck->m_dwHead = 0;

  // The rows are gathered on the stack first, because the caller's ring may be smaller than the
  // table or have no storage at all.
  uint32_t adwRows[kDemoRowCount];
  CU32Array rows(adwRows, kDemoRowCount);
  for (uint32_t dwRow = 0; dwRow < kDemoRowCount; ++dwRow) {
    uint32_t dwScenario = kDemoTable[dwRow].byScenario;
    if (dwScenario >= kScenarioCount) dwScenario = 0;
    if (data.m_aScenarioRecord[dwScenario].m_byAvailable) rows.Add(dwRow);
  }
  // Draws without replacement: each turn removes the row it picked, so no row enters the deck
  // twice and the loop ends after as many turns as there are rows. The loop condition also keeps
  // RandomInt from being called with 0.
  while (rows.GetCount() > 0) {
    const uint32_t k = RandomInt(rows.GetCount());
    // A ring too small for every row keeps the first ones drawn.
    if (pDeck->m_pbyRows && pDeck->m_dwCount < pDeck->m_dwCapacity) {
      pDeck->m_pbyRows[(pDeck->m_dwHead + pDeck->m_dwCount) % pDeck->m_dwCapacity] = static_cast<uint8_t>(rows[k]);
      ++pDeck->m_dwCount;
    }
    rows.RemoveAt(k);
  }
}

void PickDemoBattle(S_DEMO_DECK* pDeck, const CGameData& data, uint32_t* pdwScenario, uint32_t* pdwChara1,
                    uint32_t* pdwChara2) {
  uint32_t dwRow = 0;
  if (pDeck) {
    // Refills only an empty deck, so each row collected is played once before any repeats. A
    // scenario made available meanwhile joins at the next refill.
    if (pDeck->m_dwCount == 0) CollectDemoCandidates(pDeck, data);
    if (pDeck->m_dwCount > 0 && pDeck->m_pbyRows && pDeck->m_dwCapacity) {
      // Brings the head back inside the ring before it is used as an index, as the deck's fields
      // belong to the caller.
      pDeck->m_dwHead %= pDeck->m_dwCapacity;
      dwRow = pDeck->m_pbyRows[pDeck->m_dwHead];
      pDeck->m_dwHead = (pDeck->m_dwHead + 1) % pDeck->m_dwCapacity;
      --pDeck->m_dwCount;
      // The storage is the caller's too, so the byte read is checked before it indexes the demo
      // table.
      if (dwRow >= kDemoRowCount) dwRow = 0;
    }
  }
  const S_DEMO_ROW& row = kDemoTable[dwRow];

  uint32_t adwChara[3];
  CU32Array charas(adwChara, 3);
  for (uint8_t byChara : row.abyChara) {
    // Unlocks are read now rather than at the refill, so a character gained since then can already
    // appear.
    if (byChara < kCharaCount && data.m_aCharaRecord[byChara].m_byUnlocked) charas.Add(byChara);
  }
  // Removing the drawn character makes the two picks differ while two are left. In a new game the
  // row {7, 5, 28} gives 7 and 5 in either order; with only one unlocked, the second pick is 0.
  auto drawChara = [&charas]() -> uint32_t {
    if (charas.GetCount() == 0) return 0;
    const uint32_t k = RandomInt(charas.GetCount());
    const uint32_t dwChara = charas[k];
    charas.RemoveAt(k);
    return dwChara;
  };
  const uint32_t dwChara1 = drawChara();
  const uint32_t dwChara2 = drawChara();
  // Each output may be null on its own; the deck has advanced and the draws are made regardless.
  if (pdwScenario) *pdwScenario = row.byScenario;
  if (pdwChara1) *pdwChara1 = dwChara1;
  if (pdwChara2) *pdwChara2 = dwChara2;
}
