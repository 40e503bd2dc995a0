#include "screens/sys_util_routine.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "app/application.h"
#include "app/save/game_data.h"
#include "app/save/save_data_worker.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/message_box.h"
#include "platform/text_cp1251.h"

using namespace plat::literals;

namespace {

// The player's texts.
constexpr auto kDamaged = "Файл данных игры повреждён."_cp1251;
constexpr auto kNotRead = "Файл данных игры повреждён и не прочитан: игра начинается с начальными данными."_cp1251;
constexpr auto kUnreadable = "Не удалось прочитать файл данных игры: игра начинается с начальными данными."_cp1251;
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

// Says on stderr, in the step log and in the game's message box that the save file was
// damaged and where its copy is.
void TellDamagedSave(const CSysUtilRoutine& routine) {
  const bool bCopy = routine.m_szCopyPath[0] != '\0';
  char szLine[plat::MAX_PATH + 160];
  if (bCopy) {
    std::snprintf(szLine, sizeof(szLine), "save file: damaged; its bytes are kept in \"%s\"", routine.m_szCopyPath);
  } else {
    std::snprintf(szLine, sizeof(szLine), "save file: damaged; no copy of it could be made, the next save writes over it");
  }
  std::fprintf(stderr, "%s\n", szLine);
  std::fflush(stderr);
  LogApplicationStep(szLine);

  const std::string sText =
      ComposeDamagedSaveText(routine.m_Finding, routine.m_RepairLog, bCopy ? routine.m_szCopyPath : nullptr);
  std::string sLogged = "message box: " + plat::Cp1251ToUtf8(sText);
  for (char& c : sLogged) {
    if (c == '\n') c = ' ';
  }
  LogApplicationStep(sLogged.c_str());
  plat::MessageBoxA(GetApplication()->m_hWnd, sText.c_str(), kApplicationTitle,
                    plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

}  // namespace

std::string ComposeDamagedSaveText(const S_SAVE_FILE_FINDING& finding, const CSaveRepairLog& log,
                                   const char* pszCopyPath) {
  std::string sText;
  if (finding.eFound == ESaveFileFound::kWhole) {
    sText += kDamaged.view();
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
  } else {
    sText += finding.eFound == ESaveFileFound::kWrongSize ? kNotRead.view() : kUnreadable.view();
  }
  if (pszCopyPath != nullptr) {
    sText += kCopyAt.view();
    sText += plat::Utf8ToCp1251(pszCopyPath);
  } else {
    sText += kNoCopy.view();
  }
  return sText;
}

void CSysUtilRoutine::Init(void* pArgs) {
  m_pArgs = pArgs;
  m_iStep = 0;
  m_dwFramesPresented = 0;
  m_bSaveRead = false;
  m_Finding = S_SAVE_FILE_FINDING{};
  m_RepairLog.Clear();
  m_bSaveDamaged = false;
  m_szCopyPath[0] = '\0';
}

void CSysUtilRoutine::Update() {
  CSaveDataWorker* pWorker = GetSaveDataWorker();
  switch (m_iStep) {
    case 0:
    case 1:
      ++m_iStep;
      break;
    case 2:
      pWorker->Start(CSaveDataWorker::kCommandReadSave);
      m_iStep = 3;
      break;
    case 3: {
      if (pWorker->IsBusy()) break;
      // Only a successful read is copied, its values out of range put back to their
      // defaults; otherwise the game data keeps what it held.
      m_Finding = pWorker->GetReadFinding();
      m_bSaveRead = pWorker->GetResult() && pWorker->CopyLoadedImageTo(GetGameData(), &m_RepairLog);
      // A file that is there but gave nothing leaves the game as on a first run.
      const bool bUnusable = !m_bSaveRead && m_Finding.eFound != ESaveFileFound::kNone;
      if (bUnusable && m_Finding.eFound == ESaveFileFound::kWhole) m_Finding.eFound = ESaveFileFound::kUnreadable;
      SetSaveFileUnusable(bUnusable);
      m_bSaveDamaged = bUnusable || m_RepairLog.GetCount() > 0;
      m_iStep = m_bSaveDamaged ? 4 : 6;
      break;
    }
    case 4:
      // Nothing writes the save file before the copy has been made.
      if (pWorker->Start(CSaveDataWorker::kCommandKeepDamagedCopy)) {
        m_iStep = 5;
      } else {
        TellDamagedSave(*this);
        m_iStep = 6;
      }
      break;
    case 5:
      if (pWorker->IsBusy()) break;
      if (pWorker->GetResult()) {
        const char* pszPath = pWorker->GetDamagedCopyPath();
        std::snprintf(m_szCopyPath, sizeof(m_szCopyPath), "%s", pszPath != nullptr ? pszPath : "");
      }
      TellDamagedSave(*this);
      m_iStep = 6;
      break;
    default:
      m_iResult = 0;
      break;
  }
}

int32_t CSysUtilRoutine::Run() {
  for (;;) {
    Update();
    if (zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance()) {
      pDevice->Present();
      ++m_dwFramesPresented;
      if (pDevice->BeginScene(kRoutineClearColor, 1.0f)) pDevice->EndScene();
    }
    if (GetApplication()->m_bQuit.load(std::memory_order_acquire)) {
      m_iResult = kRoutineResultQuit;
      break;
    }
    if (IsFinished()) break;
  }
  char line[160];
  std::snprintf(line, sizeof(line), "start-up screen: %u frames presented; save file %s", m_dwFramesPresented,
                m_bSaveRead ? "read" : "not read (none or unreadable): the game data keeps its defaults");
  LogApplicationStep(line);
  return m_iResult;
}

void RegisterSysUtilRoutine() { RegisterRoutine<CSysUtilRoutine>(kRoutineSysUtil); }
