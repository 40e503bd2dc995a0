/*
 * Creates, prints and edits save images, each handled in memory as one CGameData object. Reading
 * copies a file of exactly the image size over that object, and writing sends the object's whole
 * image back through a temporary file. The Print functions take the data as const and turn it into
 * name = value lines, with PrintSaveImage fixing the order of the sections. RunSaveDataTool checks
 * the arguments before it opens a file and turns each outcome into an exit status; results go to
 * one stream and messages to the other.
 */
#include "tools/savedata/savedata_tool.h"

#include "app/game_flow.h"
#include "battle/core/game_mode_state.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// The image size, the ranges and the exit statuses are written out by hand here. They have to be
// edited along with kGameDataImageSize, the ranking counts and the exit constants.
constexpr const char kUsage[] =
    "usage: savedata new FILE\n"
    "       savedata show FILE\n"
    "       savedata ranking FILE COURSE ROW VALUE OFFICER\n"
    "\n"
    "new   writes the save image of a new game (212248 bytes) to FILE.\n"
    "show  prints the settings, unlocks, save slots, character and horse records,\n"
    "      rankings and version word of the save image FILE as name = value lines.\n"
    "ranking  sets row ROW (0-9) of course COURSE (0-4) of the save image FILE to\n"
    "      VALUE (0-65535) and the officer byte OFFICER (0-255; 41 is none).\n"
    "\n"
    "Exit status: 0 on success, 1 on a file error or a file that is not a save image\n"
    "(wrong size), 2 on bad arguments.\n";

// Values are joined by commas without spaces, so 1 and 0 print as "name = 1,0". A count of zero
// leaves "name =" alone on its line.
void PrintInts(std::FILE* pOut, const char* pName, const int32_t* piValues, size_t nCount) {
  std::fprintf(pOut, "%s =", pName);
  for (size_t i = 0; i < nCount; ++i) std::fprintf(pOut, "%s%" PRId32, i ? "," : " ", piValues[i]);
  std::fputc('\n', pOut);
}

// Bytes appear in storage order as two lowercase digits each with no separator: 0x01, 0xff prints
// as "01ff".
void PrintHex(std::FILE* pOut, const char* pName, const uint8_t* pbyBytes, size_t nCount) {
  std::fprintf(pOut, "%s = ", pName);
  for (size_t i = 0; i < nCount; ++i) std::fprintf(pOut, "%02x", pbyBytes[i]);
  std::fputc('\n', pOut);
}

void PrintSettings(const S_GAME_SETTINGS& s, std::FILE* pOut) {
  char szName[64];
  for (int p = 0; p < 2; ++p) {
    std::snprintf(szName, sizeof(szName), "settings.key_config.%d.rows", p);
    PrintInts(pOut, szName, s.m_aKeyConfig[p].m_aiRow, S_KEY_CONFIG_ROWS::kRowCount);
    std::fprintf(pOut, "settings.key_config.%d.extra = %" PRId32 "\n", p, s.m_aKeyConfig[p].m_iExtra);
  }
  PrintInts(pOut, "settings.camera_invert_vertical", s.m_aiCameraInvertV, 2);
  PrintInts(pOut, "settings.camera_invert_horizontal", s.m_aiCameraInvertH, 2);
  PrintInts(pOut, "settings.vibration_off", s.m_aiVibrationOff, 2);
  // Pairing each name with its value in one table lets a single loop print them all. The table's
  // order is the order of the output lines.
  const struct {
    const char* pName;
    int32_t iValue;
  } values[] = {
      {"settings.subtitles_off", s.m_iSubtitlesOff},
      {"settings.minimap", s.m_iMinimap},
      {"settings.effect_volume", s.m_iEffectVolume},
      {"settings.music_volume", s.m_iMusicVolume},
      {"settings.voice_volume", s.m_iVoiceVolume},
      {"settings.resolution", s.m_iResolution},
      {"settings.windowed", s.m_iWindowed},
      {"settings.frame_skip_off", s.m_iFrameSkipOff},
      {"settings.brightness", s.m_iBrightness},
      {"settings.antialias_off", s.m_iAntialiasOff},
      {"settings.texture_filter", s.m_iTextureFilter},
      {"settings.graphics_preset", s.m_iGraphicsPreset},
      {"settings.actor_detail_limit", s.m_iActorDetailLimit},
      {"settings.view_distance", s.m_iViewDistance},
      {"settings.model_detail", s.m_iModelDetail},
      {"settings.texture_detail", s.m_iTextureDetail},
      {"settings.stage_detail_off", s.m_iStageDetailOff},
      {"settings.float_target_off", s.m_iFloatTargetOff},
      {"settings.reduced_shaders", s.m_iReducedShaders},
  };
  for (const auto& value : values) std::fprintf(pOut, "%s = %" PRId32 "\n", value.pName, value.iValue);
  // The lengths come from sizeof, so these two members must remain arrays; a pointer would print
  // just its own size in bytes.
  PrintHex(pOut, "unlock.music", s.m_abyMusicUnlock, sizeof(s.m_abyMusicUnlock));
  PrintHex(pOut, "unlock.movies", s.m_abyEventUnlock, sizeof(s.m_abyEventUnlock));
}

// Slots are printed without testing whether they hold a game, so the number of lines is the same
// for each image.
void PrintSlots(const CGameData& data, std::FILE* pOut) {
  std::fprintf(pOut, "last_slot = %" PRIu32 "\n", data.m_dwLastSlot);
  for (uint32_t i = 0; i < kSaveSlotCount; ++i) {
    const S_SAVE_SLOT& slot = data.m_aSaveSlot[i];
    // Fields are padded with zeros to a fixed width; a slot whose time is all zero prints
    // 0000-00-00 00:00.
    std::fprintf(pOut, "slot.%" PRIu32 ".time = %04" PRId32 "-%02" PRId32 "-%02" PRId32 " %02" PRId32 ":%02" PRId32 "\n",
                 i, slot.m_iYear, slot.m_iMonth, slot.m_iDay, slot.m_iHour, slot.m_iMinute);
    // One call writes four lines, and each line starts with the slot number, which is why i is
    // passed again before each value.
    std::fprintf(pOut,
                 "slot.%" PRIu32 ".campaign = %" PRId32 "\nslot.%" PRIu32 ".difficulty = %" PRId32 "\nslot.%" PRIu32
                 ".step = %" PRId32 "\nslot.%" PRIu32 ".horse = %" PRId32 "\n",
                 i, slot.m_iCampaign, i, slot.m_iDifficulty, i, slot.m_iStep, i, slot.m_iHorse);
    for (int32_t k = 0; k < kCampaignStepCount; ++k) {
      const S_STAGE_RESULT& r = slot.m_aStage[k];
      std::fprintf(pOut,
                   "slot.%" PRIu32 ".stage.%" PRId32 " = score %" PRIu32 ", ko %" PRIu32 ", time %" PRIu32
                   ", cleared %u, objectives %u\n",
                   i, k, r.m_dwScore, r.m_dwKoCount, r.m_dwTime, r.m_byCleared, r.m_byObjectives);
    }
  }
}

// Records that are not available are printed too, with their flag showing 0, so line positions do
// not depend on progress.
void PrintProgress(const CGameData& data, std::FILE* pOut) {
  for (uint32_t i = 0; i < kScenarioCount; ++i) {
    const S_SCENARIO_RECORD& r = data.m_aScenarioRecord[i];
    std::fprintf(pOut,
                 "scenario.%" PRIu32 " = available %u, cleared %u, objectives %u, score %" PRIu32 ", ko %" PRIu32
                 ", time %" PRIu32 "\n",
                 i, r.m_byAvailable, r.m_byCleared, r.m_byObjectives, r.m_dwScore, r.m_dwKoCount, r.m_dwTime);
  }
  for (uint32_t i = 0; i < kCampaignCount; ++i) {
    const S_CAMPAIGN_RECORD& r = data.m_aCampaignRecord[i];
    std::fprintf(pOut, "campaign.%" PRIu32 " = available %u, completed %u\n", i, r.m_byAvailable, r.m_byCompleted);
  }
}

// Each character takes two lines, one for the record and one for its weapon slots. The skill mask
// is padded to 13 hex digits, enough for 52 bits; a larger value would still print in full.
void PrintCharacters(const CGameData& data, std::FILE* pOut) {
  for (uint32_t i = 0; i < kCharaCount; ++i) {
    const S_CHARA_RECORD& r = data.m_aCharaRecord[i];
    std::fprintf(pOut,
                 "chara.%" PRIu32 " = id %" PRIu32 ", unlocked %u, level %" PRIu32 ", experience %" PRIu32
                 ", growth %" PRIu32 ", variant %" PRIu32 ", skills 0x%013" PRIx64 ", battle_word %" PRIu32
                 ", current_slot %" PRIu32 "\n",
                 i, r.m_dwCharaId, r.m_byUnlocked, r.m_dwLevel, r.m_dwExperience, r.m_dwGrowthIndex, r.m_dwVariant,
                 r.m_qwSkills, r.m_dwBattleWord, r.m_dwCurrentSlot);
    std::fprintf(pOut, "chara.%" PRIu32 ".weapons =", i);
    for (uint32_t w = 0; w < kCharaWeaponSlotCount; ++w) {
      const S_WEAPON_SLOT& slot = r.m_weaponSlots[w];
      // A weapon reads as id/power bonus/badge/ability bits, so 5, 2, 1 and 0x1f give
      // "5/2/1/0x01f". Slots are separated by a comma and a space, the first by a space alone.
      std::fprintf(pOut, "%s%" PRIu32 "/%" PRIu32 "/%" PRIu32 "/0x%03" PRIx32, w ? ", " : " ", slot.m_dwWeaponId,
                   slot.m_dwPowerBonus, slot.m_dwBadge, slot.m_dwAbilityBits);
    }
    std::fputc('\n', pOut);
  }
}

void PrintHorses(const CGameData& data, std::FILE* pOut) {
  for (uint32_t i = 0; i < kHorseRecordCount; ++i) {
    const S_HORSE_RECORD& h = data.m_aHorseRecord[i];
    // Aptitude and skills are stored signed but printed in hex, which takes an unsigned argument,
    // hence the casts; -1 would show as 0xffffffff.
    std::fprintf(pOut,
                 "horse.%" PRIu32 " = breed %" PRId32 ", names %" PRId32 "/%" PRId32 ", growth_type %" PRId32
                 ", aptitude 0x%" PRIx32 ", type %" PRId32 ", experience %" PRId32 ", model %" PRId32
                 ", temperament %" PRId32 ", skills 0x%03" PRIx32 ", stats %" PRId32 ",%" PRId32 ",%" PRId32
                 ",%" PRId32 ",%" PRId32 "\n",
                 i, h.m_iBreed, h.m_iNameNoun, h.m_iNameAdjective, h.m_iGrowthType,
                 static_cast<uint32_t>(h.m_iAptitude), h.m_iType, h.m_iExperience, h.m_iModel, h.m_iTemperament,
                 static_cast<uint32_t>(h.m_iSkills), h.m_iStat[0], h.m_iStat[1], h.m_iStat[2], h.m_iStat[3],
                 h.m_iStat[4]);
  }
}

// Course and place count from 0 and are the same numbers the ranking command takes as COURSE and
// ROW, so a printed line can be used directly to address a row.
void PrintRankings(const CGameData& data, std::FILE* pOut) {
  for (uint32_t c = 0; c < kRankingCourseCount; ++c) {
    for (uint32_t p = 0; p < kRankingPlaceCount; ++p) {
      const S_RANKING_ENTRY& e = data.m_aRanking[c][p];
      std::fprintf(pOut, "ranking.%" PRIu32 ".%" PRIu32 " = value %u, chara %u, flag %u\n", c, p, e.m_wValue,
                   e.m_byCharaId, e.m_byFlag);
    }
  }
}

// Whether the image holds an interim save and, when it does, the game it resumes: the
// flow section's mode, scenario, stage, difficulty, players, characters and horses, as
// stored, and the battle frame the rules section goes on from.
void PrintInterimSave(const CGameData& data, std::FILE* pOut) {
  const CInterimSave& save = data.m_InterimSave;
  // The stored sections are interpreted only after this test; otherwise their bytes need not
  // describe a game.
  if (!save.IsValid()) {
    std::fprintf(pOut, "interim = valid 0\n");
    return;
  }
  const auto pFlow = std::make_unique<CGameFlow>();
  // The flow section is read as a byte image of CGameFlow. The class layout must therefore match
  // the stored one, and m_abyFlow must hold at least sizeof(CGameFlow) bytes; moving a member
  // changes what is printed here.
  std::memcpy(static_cast<void*>(pFlow.get()), save.m_abyFlow, sizeof(CGameFlow));
  const CGameFlow& f = *pFlow;
  S_GAME_MODE_IMAGE mode;
  // Copying into a local structure avoids reading through a pointer into the byte array, where the
  // offset might not suit the structure's alignment.
  std::memcpy(&mode, save.m_abyRules + kGameModeImageOffset, sizeof(mode));
  std::fprintf(pOut,
               "interim = valid 1, mode %" PRId32 ", scenario %" PRId32 ", stage %" PRId32 ", difficulty %" PRId32
               ", players %" PRId32 ", chara %" PRId32 "/%" PRId32 ", horse %" PRId32 "/%" PRId32
               ", battle frame %" PRIu32 "\n",
               f.m_iMode, f.m_iScenario, f.m_iStage, f.m_iDifficulty, f.m_iPlayers, f.m_aiCharacterId[0],
               f.m_aiCharacterId[1], f.m_aiHorse[0], f.m_aiHorse[1], mode.m_dwFrame);
}

// Reads a whole save image; false with a message on pErr otherwise.
bool ReadSaveImage(const char* pPath, CGameData* pData, std::FILE* pErr) {
  // On each failure path pData is left untouched, because the image is copied only after all the
  // checks have passed.
  std::FILE* pFile = std::fopen(pPath, "rb");
  if (!pFile) {
    std::fprintf(pErr, "savedata: cannot open %s: %s\n", pPath, std::strerror(errno));
    return false;
  }
  // One byte more than an image tells a longer file from an exact one.
  std::vector<uint8_t> bytes(kGameDataImageSize + 1);
  const size_t nRead = std::fread(bytes.data(), 1, bytes.size(), pFile);
  // The error flag has to be fetched before fclose, which ends the stream's life. Testing it
  // before the length keeps a failed read from being reported as a file of the wrong size.
  const bool bError = std::ferror(pFile) != 0;
  std::fclose(pFile);
  if (bError) {
    std::fprintf(pErr, "savedata: cannot read %s\n", pPath);
    return false;
  }
  if (nRead < kGameDataImageSize) {
    std::fprintf(pErr, "savedata: %s is not a save image: %zu bytes, a save image is exactly %u bytes\n", pPath,
                 nRead, static_cast<unsigned>(kGameDataImageSize));
    return false;
  }
  // The read stops one byte past the image size, so the true length is unknown here and the
  // message gives just the limit.
  if (nRead > kGameDataImageSize) {
    std::fprintf(pErr, "savedata: %s is not a save image: longer than %u bytes\n", pPath,
                 static_cast<unsigned>(kGameDataImageSize));
    return false;
  }
  std::memcpy(pData->GetImage(), bytes.data(), kGameDataImageSize);
  return true;
}

// A whole decimal number within 0..dwMax; false otherwise.
bool ParseNumber(const char* psz, uint32_t dwMax, uint32_t* pdwOut) {
  // Digits alone are accepted: an empty string, a sign, a space or a trailing letter fails.
  // Leading zeros are allowed, so "007" is 7. The output is written on success only.
  if (psz == nullptr || *psz == 0) return false;
  uint64_t n = 0;
  for (const char* p = psz; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    // Checking after each digit keeps n at or below dwMax before the next multiplication, so the
    // 64-bit value cannot overflow however long the string is. With a maximum of 9, "12" passes at
    // 1 and fails at 12.
    if (n > dwMax) return false;
  }
  *pdwOut = static_cast<uint32_t>(n);
  return true;
}

// Writes a whole image to the file through a temporary beside it.
bool WriteSaveImage(const std::string& path, const CGameData& data) {
  // The temporary shares the target's directory, so the rename stays within one file system and
  // does not have to move data.
  const std::string temp = path + ".tmp";
  std::FILE* pFile = std::fopen(temp.c_str(), "wb");
  if (!pFile) return false;
  bool bOk = std::fwrite(data.GetImage(), 1, kGameDataImageSize, pFile) == kGameDataImageSize;
  // The calls stand to the left of bOk so that they run even after an earlier failure. With the
  // operands swapped, a short write would skip fclose and leak the stream. Flush and close can
  // also be the first to report a full disk, so their results count.
  bOk = std::fflush(pFile) == 0 && bOk;
  bOk = std::fclose(pFile) == 0 && bOk;
  // Renaming waits until the file has closed without error, so an incomplete temporary does not
  // take the target's place. After any failure the temporary is removed.
  if (bOk) bOk = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!bOk) std::remove(temp.c_str());
  return bOk;
}

}  // namespace

// Overwrites one row in place and clears its flag. Other rows are neither shifted nor sorted by
// value, so keeping a course in order is up to the caller. An index out of range returns false and
// changes nothing.
bool SetRankingRow(CGameData* pData, uint32_t dwCourse, uint32_t dwRow, uint16_t wValue, uint8_t byOfficer) {
  if (dwCourse >= kRankingCourseCount || dwRow >= kRankingPlaceCount) return false;
  S_RANKING_ENTRY& e = pData->m_aRanking[dwCourse][dwRow];
  e.m_wValue = wValue;
  e.m_byCharaId = byOfficer;
  e.m_byFlag = 0;
  return true;
}

bool WriteFreshSaveImage(const std::string& path) {
  // The new game's contents are whatever a default-constructed CGameData holds. It lives on the
  // heap because an image of over 200 KB is large for a stack frame.
  const auto pData = std::make_unique<CGameData>();
  // Written beside the target and renamed over it, so a failed write leaves no half file.
  return WriteSaveImage(path, *pData);
}

// The order of these calls is the order of the sections in the output, with the version word
// first.
void PrintSaveImage(const CGameData& data, std::FILE* pOut) {
  std::fprintf(pOut, "version = 0x%08" PRIx32 "\n", data.m_dwVersion);
  PrintSettings(data.m_Settings, pOut);
  PrintProgress(data, pOut);
  PrintSlots(data, pOut);
  PrintCharacters(data, pOut);
  PrintHorses(data, pOut);
  PrintRankings(data, pOut);
  PrintInterimSave(data, pOut);
}

int RunSaveDataTool(int argc, char** argv, std::FILE* pOut, std::FILE* pErr) {
  // This form is tested first because its seven arguments, program name included, would fail the
  // check for three below. A ranking command with another count ends at the usage text.
  if (argc == 7 && std::string_view(argv[1]) == "ranking") {
    uint32_t dwCourse = 0, dwRow = 0, dwValue = 0, dwOfficer = 0;
    // The limits are the counts less one, since the indices start at 0. All four numbers are
    // parsed before the file is opened, so a bad argument leaves it unread and unchanged.
    if (!ParseNumber(argv[3], kRankingCourseCount - 1, &dwCourse) ||
        !ParseNumber(argv[4], kRankingPlaceCount - 1, &dwRow) || !ParseNumber(argv[5], 65535, &dwValue) ||
        !ParseNumber(argv[6], 255, &dwOfficer)) {
      std::fputs(kUsage, pErr);
      return kSaveDataExitUsage;
    }
    const auto pData = std::make_unique<CGameData>();
    if (!ReadSaveImage(argv[2], pData.get(), pErr)) return kSaveDataExitFailed;
    // The result can be ignored because the parsed indices are already in range, and the casts
    // lose nothing as the values were limited to 65535 and 255.
    SetRankingRow(pData.get(), dwCourse, dwRow, static_cast<uint16_t>(dwValue), static_cast<uint8_t>(dwOfficer));
    // The whole image is written back over the file it was read from, so data outside the edited
    // row returns as it was loaded.
    if (!WriteSaveImage(argv[2], *pData)) {
      std::fprintf(pErr, "savedata: cannot write %s: %s\n", argv[2], std::strerror(errno));
      return kSaveDataExitFailed;
    }
    return kSaveDataExitOk;
  }
  if (argc != 3) {
    std::fputs(kUsage, pErr);
    return kSaveDataExitUsage;
  }
  const std::string_view command = argv[1];
  const char* pPath = argv[2];
  if (command == "new") {
    if (!WriteFreshSaveImage(pPath)) {
      std::fprintf(pErr, "savedata: cannot write %s: %s\n", pPath, std::strerror(errno));
      return kSaveDataExitFailed;
    }
    return kSaveDataExitOk;
  }
  if (command == "show") {
    const auto pData = std::make_unique<CGameData>();
    if (!ReadSaveImage(pPath, pData.get(), pErr)) return kSaveDataExitFailed;
    PrintSaveImage(*pData, pOut);
    return kSaveDataExitOk;
  }
  // Three arguments with an unknown command arrive here and count as a usage error, not as a file
  // error.
  std::fputs(kUsage, pErr);
  return kSaveDataExitUsage;
}
