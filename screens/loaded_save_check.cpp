/*
 * Takes over after the save-data worker has read the file: it moves the image into the game data,
 * has a damaged file copied and words the message for the player. Take comes first, then Update
 * once a frame until it answers true, and only then does ComposeText know whether a copy exists.
 * The finding, the repair log and the copy path are the state these steps share, and an empty path
 * means no copy.
 */
#include "screens/loaded_save_check.h"

#include <cstdio>
#include <string_view>

#include "app/application.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "platform/text_cp1251.h"

using namespace plat::literals;

namespace {

// The player's texts.
constexpr auto kDamaged = "Файл данных игры повреждён."_cp1251;
constexpr auto kNotRead = "Файл данных игры повреждён и не прочитан: игра начинается с начальными данными."_cp1251;
constexpr auto kUnreadable = "Не удалось прочитать файл данных игры: игра начинается с начальными данными."_cp1251;
constexpr auto kUnreadableOnLoad = "Не удалось прочитать файл данных игры."_cp1251;
constexpr auto kReset = "\nСброшены повреждённые значения: "_cp1251;
constexpr auto kInterimDropped = "\nПромежуточное сохранение битвы удалено."_cp1251;
constexpr auto kRestKept = "\nОстальные данные сохранены."_cp1251;
constexpr auto kCopyAt = "\nКопия исходного файла: "_cp1251;
constexpr auto kNoCopy =
    "\nНе удалось сохранить копию исходного файла: при следующем сохранении он будет перезаписан."_cp1251;

// The parts whose values a repair resets, as the player knows them; the interim save is
// dropped whole and told apart.
struct S_PART_TEXT {
  ESavePart ePart;
  std::string_view text;
};
constexpr auto kOptionsText = "настройки"_cp1251;
constexpr auto kSlotsText = "ячейки сохранения"_cp1251;
constexpr auto kCharactersText = "персонажи"_cp1251;
constexpr auto kHorsesText = "лошади"_cp1251;
constexpr auto kRankingText = "таблица рекордов"_cp1251;
constexpr auto kLastSlotText = "номер последней ячейки"_cp1251;
// The table's order is the order of the names in the message. The views point into constants of
// static storage, so they stay valid for the whole run.
const S_PART_TEXT kPartTexts[] = {
    {ESavePart::kOptions, kOptionsText.view()},     {ESavePart::kSaveSlot, kSlotsText.view()},
    {ESavePart::kCharacter, kCharactersText.view()}, {ESavePart::kHorse, kHorsesText.view()},
    {ESavePart::kRanking, kRankingText.view()},     {ESavePart::kLastSlot, kLastSlotText.view()},
};

// Whether a value was reset (not only a part dropped).
bool ResetAnyValue(const CSaveRepairLog& log) {
  for (const S_PART_TEXT& part : kPartTexts) {
    if (log.HasPart(part.ePart)) return true;
  }
  return false;
}

}  // namespace

// A null pszLoadMessage means start-up, and any other pointer, even to an empty string, means a
// load. With kSaveSlot and kRanking in the log, the reset line lists those two names with a comma
// between them and a full stop after.
std::string ComposeDamagedSaveText(const S_SAVE_FILE_FINDING& finding, const CSaveRepairLog& log,
                                   const char* pszCopyPath, const char* pszLoadMessage) {
  const bool bOnLoad = pszLoadMessage != nullptr;
  std::string sText;
  if (bOnLoad) {
    sText += pszLoadMessage;
    sText += '\n';
  }
  // Only this case lists repairs. Take changes a whole file it could not use to kUnreadable, so
  // from there kWhole means the image was taken.
  if (finding.eFound == ESaveFileFound::kWhole) {
    sText += kDamaged.view();
    // False when only the interim save was dropped, because that part is not in the table; the
    // heading would otherwise stand with no names after it.
    if (ResetAnyValue(log)) {
      sText += kReset.view();
      bool bFirst = true;
      for (const S_PART_TEXT& part : kPartTexts) {
        if (!log.HasPart(part.ePart)) continue;
        if (!bFirst) sText += ", ";
        sText += part.text;
        bFirst = false;
      }
      sText += '.';
    }
    if (log.WasDropped(ESavePart::kInterimSave)) sText += kInterimDropped.view();
    sText += kRestKept.view();
  } else if (finding.eFound == ESaveFileFound::kWrongSize) {
    // A load keeps the game data it had; only the start-up begins anew.
    sText += bOnLoad ? kDamaged.view() : kNotRead.view();
  } else {
    sText += bOnLoad ? kUnreadableOnLoad.view() : kUnreadable.view();
  }
  if (pszCopyPath != nullptr) {
    sText += kCopyAt.view();
    // The path is converted from UTF-8 so that the whole string is in one code page.
    sText += plat::Utf8ToCp1251(pszCopyPath);
  } else {
    sText += kNoCopy.view();
  }
  return sText;
}

// Assigning a fresh object also clears the old copy path and repair log, which a new check would
// otherwise report again.
void CLoadedSaveCheck::Reset() { *this = CLoadedSaveCheck(); }

bool CLoadedSaveCheck::Take(CGameData* pTarget) {
  Reset();
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  m_Finding = pWorker->GetReadFinding();
  // The tests run left to right, so the image is copied only with a target and a successful read.
  // Otherwise the repair log stays empty.
  m_bTaken = pTarget != nullptr && pWorker->GetResult() && pWorker->CopyLoadedImageTo(pTarget, &m_RepairLog);
  // A file read whole that could still not be taken counts as unreadable.
  if (!m_bTaken && m_Finding.eFound == ESaveFileFound::kWhole) m_Finding.eFound = ESaveFileFound::kUnreadable;
  // A missing file (kNone) is not damage. A file taken with two repaired values is: IsUnusable is
  // false, but the log's count of 2 is above 0.
  m_bDamaged = IsUnusable() || m_RepairLog.GetCount() > 0;
  // Nothing writes the save file before the copy has been made: the caller waits for
  // Update, and the worker runs one command at a time.
  m_bCopying = m_bDamaged && pWorker->Start(CSaveDataWorker::kCommandKeepDamagedCopy);
  // Update returns at once when no copy is running and would never log this damage, so it is
  // logged here.
  if (m_bDamaged && !m_bCopying) LogDamage();
  return m_bTaken;
}

// Polls without blocking. After the copy ends, the cleared m_bCopying makes later calls answer
// true at once, so the damage is logged a single time.
bool CLoadedSaveCheck::Update() {
  if (!m_bCopying) return true;
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  if (pWorker->IsBusy()) return false;
  m_bCopying = false;
  // This is now the result of the copy command, no longer of the read that Take asked about.
  if (pWorker->GetResult()) {
    const char* pszPath = pWorker->GetDamagedCopyPath();
    // A null path becomes an empty string, which ComposeText and LogDamage both take as no copy. A
    // longer path is cut to the buffer and still terminated.
    std::snprintf(m_szCopyPath, sizeof(m_szCopyPath), "%s", pszPath != nullptr ? pszPath : "");
  }
  LogDamage();
  return true;
}

std::string CLoadedSaveCheck::ComposeText(const char* pszLoadMessage) const {
  // Turns the empty path into the null that ComposeDamagedSaveText expects when there is no copy.
  return ComposeDamagedSaveText(m_Finding, m_RepairLog, m_szCopyPath[0] != '\0' ? m_szCopyPath : nullptr,
                                pszLoadMessage);
}

void CLoadedSaveCheck::LogDamage() const {
  // Room for the longest path m_szCopyPath can hold plus the fixed words around it.
  char szLine[plat::MAX_PATH + 160];
  if (m_szCopyPath[0] != '\0') {
    std::snprintf(szLine, sizeof(szLine), "save file: damaged; its bytes are kept in \"%s\"", m_szCopyPath);
  } else {
    std::snprintf(szLine, sizeof(szLine), "save file: damaged; no copy of it could be made, the next save writes over it");
  }
  std::fprintf(stderr, "%s\n", szLine);
  std::fflush(stderr);
  LogApplicationStep(szLine);
}
