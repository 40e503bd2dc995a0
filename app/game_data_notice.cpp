#include "app/game_data_notice.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include "app/application.h"
#include "app/archive/link_data_archive.h"
#include "app/archive/link_data_format.h"
#include "app/routine.h"
#include "platform/message_box.h"
#include "platform/text_cp1251.h"

using namespace plat::literals;

namespace {

std::atomic<bool> g_bQuitOverGameData{false};
std::atomic<bool> g_bQuitOverScreenFault{false};

// The entries the player went on without in this run (main thread). Past the room, an
// entry is asked about again.
constexpr uint32_t kGoneOnRoom = 32;
uint32_t g_adwGoneOnWithout[kGoneOnRoom] = {};
uint32_t g_dwGoneOnCount = 0;

void NoteGoneOnWithout(uint32_t dwFileId) {
  if (dwFileId == kNoLinkDataFile || HasGoneOnWithoutEntry(dwFileId) || g_dwGoneOnCount == kGoneOnRoom) return;
  g_adwGoneOnWithout[g_dwGoneOnCount++] = dwFileId;
}

// The player's texts. Every box is a Yes/No question whose No quits: a box nobody
// answers gives No, so an unattended run ends rather than waiting for ever.
constexpr auto kCannotRead = "Не удалось прочитать файл "_cp1251;
constexpr auto kTryAgain = ".\nПовторить попытку? «Нет» — выход из игры."_cp1251;
constexpr auto kCannotLoad = "Не удалось загрузить данные игры:\n"_cp1251;
constexpr auto kEntry = ", запись "_cp1251;
constexpr auto kBattleCannotBeSetUp = "Не удалось подготовить битву"_cp1251;
constexpr auto kBattleFileCannotBeLoaded = ":\nне загружается "_cp1251;
constexpr auto kGoOn = ".\nПродолжить? «Нет» — выход из игры."_cp1251;
constexpr auto kScreenNoMemory = "Не удалось показать экран: не хватает памяти для его изображений"_cp1251;
constexpr auto kScreenNoTextures = "Не удалось показать экран: видеокарта не смогла создать его текстуры"_cp1251;

// The quit flag as the screens see it, through the routine host (none: never quitting).
bool IsQuitting() {
  IRoutineHost* pHost = GetRoutineHost();
  return pHost != nullptr && pHost->IsQuitRequested();
}

// The file's name as the player knows it: the path without the "./" the file layer
// reads it with.
std::string_view FileName(std::string_view path) {
  if (path.starts_with("./")) path.remove_prefix(2);
  return path;
}

// The file's whole path for stderr, so a player who started the game in another folder
// sees where it looked.
std::string WholePath(const char* pszPath) {
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(pszPath, ec);
  return ec ? std::string(pszPath) : whole.lexically_normal().string();
}

// The pieces one after another.
std::string Join(std::initializer_list<std::string_view> pieces) {
  size_t nSize = 0;
  for (std::string_view piece : pieces) nSize += piece.size();
  std::string sJoined;
  sJoined.reserve(nSize);
  for (std::string_view piece : pieces) sJoined.append(piece);
  return sJoined;
}

void SayOnStderr(const std::string& line, const char* pszTopic = "game data") {
  std::fprintf(stderr, "%s: %s\n", pszTopic, line.c_str());
  std::fflush(stderr);
}

// Shows the question and logs it with the answer (under pszTopic); true when the player
// goes on. A No sets *pbQuitOver and asks the routine host to quit.
bool Ask(const std::string& sText, const char* pszGoOn, const char* pszTopic = "game data",
         std::atomic<bool>* pbQuitOver = &g_bQuitOverGameData) {
  std::string sLogged = plat::Cp1251ToUtf8(sText);
  for (char& c : sLogged) {
    if (c == '\n') c = ' ';
  }
  LogApplicationStep(Join({"message box: ", sLogged}).c_str());
  const int nAnswer = plat::MessageBoxA(GetApplication()->m_hWnd, sText.c_str(), kApplicationTitle,
                                        plat::MB_YESNO | plat::MB_ICONEXCLAMATION);
  if (nAnswer == plat::IDYES) {
    LogApplicationStep(Join({pszTopic, ": the player chose to ", pszGoOn}).c_str());
    return true;
  }
  LogApplicationStep(Join({pszTopic, ": the player chose to quit"}).c_str());
  pbQuitOver->store(true, std::memory_order_release);
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->RequestQuit();
  return false;
}

}  // namespace

bool AskToRetryGameDataRead(const char* pszPath) {
  if (pszPath == nullptr || IsQuitting()) return false;
  SayOnStderr(Join({"\"", WholePath(pszPath), "\" cannot be read (missing, unreadable or not valid)"}));
  return Ask(Join({kCannotRead.view(), FileName(pszPath), kTryAgain.view()}), "try again");
}

bool TellUnreadableGameData(EGameDataUse eUse, const char* pszWhat, uint32_t dwFileId) {
  if (IsQuitting()) return false;
  const bool bKnown = dwFileId != kNoLinkDataFile;
  const std::string sEntry = std::to_string(dwFileId);
  const std::string_view what = pszWhat != nullptr ? pszWhat : "";
  const std::string sCannot = eUse == EGameDataUse::kBattle ? std::string("the battle cannot be set up")
                              : eUse == EGameDataUse::kSharedPictures
                                  ? Join({"no screen can show the pictures of the ", what})
                                  : Join({"the ", what, " screen cannot be shown"});
  if (bKnown) {
    const std::string sFile = Join({"./", kLinkDataDataFileName});
    SayOnStderr(Join({"entry ", sEntry, " of \"", WholePath(sFile.c_str()), "\" cannot be loaded; ", sCannot}));
  } else {
    SayOnStderr(sCannot);
  }

  std::string sText;
  if (eUse == EGameDataUse::kBattle) {
    sText = bKnown ? Join({kBattleCannotBeSetUp.view(), kBattleFileCannotBeLoaded.view(), kLinkDataDataFileName,
                           kEntry.view(), sEntry, kGoOn.view()})
                   : Join({kBattleCannotBeSetUp.view(), kGoOn.view()});
  } else {
    sText = bKnown ? Join({kCannotLoad.view(), kLinkDataDataFileName, kEntry.view(), sEntry, kGoOn.view()})
                   : Join({kCannotLoad.view(), kLinkDataDataFileName, kGoOn.view()});
  }
  if (!Ask(sText, "go on")) return false;
  NoteGoneOnWithout(dwFileId);
  return true;
}

bool TellScreenCannotBeMade(EScreenFault eFault, const char* pszWhat, uint32_t dwFileId) {
  if (IsQuitting()) return false;
  const bool bMemory = eFault == EScreenFault::kMemory;
  SayOnStderr(Join({"the ", pszWhat != nullptr ? pszWhat : "", " screen cannot be shown: ",
                    bMemory ? "no room in memory for its pictures" : "the graphics device could not make its textures",
                    " (entry ", std::to_string(dwFileId), " of the game data was read whole)"}),
              "screen");
  if (!Ask(Join({bMemory ? kScreenNoMemory.view() : kScreenNoTextures.view(), kGoOn.view()}), "go on", "screen",
           &g_bQuitOverScreenFault)) {
    return false;
  }
  NoteGoneOnWithout(dwFileId);
  return true;
}

bool HasGoneOnWithoutEntry(uint32_t dwFileId) {
  for (uint32_t i = 0; i < g_dwGoneOnCount; ++i) {
    if (g_adwGoneOnWithout[i] == dwFileId) return true;
  }
  return false;
}

bool HasQuitOverGameData() { return g_bQuitOverGameData.load(std::memory_order_acquire); }

bool HasQuitOverScreenFault() { return g_bQuitOverScreenFault.load(std::memory_order_acquire); }

void ClearQuitOverGameData() {
  g_bQuitOverGameData.store(false, std::memory_order_release);
  g_bQuitOverScreenFault.store(false, std::memory_order_release);
  g_dwGoneOnCount = 0;
}
