// What the player is told when the game's data cannot be read: the box's text naming
// the file (and the entry), its Yes/No question, the answers (a box nobody answers
// quits), the quit asked of the routine host, the step log's lines, and silence while
// the game quits already.
#include "app/game_data_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/archive/link_data_archive.h"
#include "app/routine.h"
#include "platform/message_box.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace game_data_notice_test {

class CQuitRecordingHost final : public IRoutineHost {
 public:
  bool IsQuitRequested() override { return m_bQuit; }
  void PumpMessages() override {}
  void ServiceSoundDevice() override {}
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override { *pnX = *pnY = 0; }
  void RequestQuit() override {
    m_bQuit = true;
    ++m_nQuitRequests;
  }
  bool m_bQuit = false;
  int m_nQuitRequests = 0;
};

class GameDataNoticeTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::ClearMessageBoxRecords();
    ClearApplicationStepLog();
    ClearQuitOverGameData();
    SetRoutineHost(&m_Host);
  }
  void TearDown() override {
    SetRoutineHost(nullptr);
    plat::ClearMessageBoxRecords();
    ClearApplicationStepLog();
    ClearQuitOverGameData();
  }
  CQuitRecordingHost m_Host;
};

struct SNoticeCase {
  const char* pszName;
  bool (*pfnNotice)();
  const char* pszText;  // the box's text, UTF-8
  const char* pszGoOn;  // the step log's choice when the player says yes
  // A No quits over a screen that could not be made, not over the game's data.
  bool bScreenFault = false;
};

const SNoticeCase kNoticeCases[] = {
    {"a read that keeps failing", [] { return AskToRetryGameDataRead("./LINKDATA_RU.IDX"); },
     "Не удалось прочитать файл LINKDATA_RU.IDX.\nПовторить попытку? «Нет» — выход из игры.",
     "game data: the player chose to try again"},
    {"a screen's entry", [] { return TellUnreadableGameData(EGameDataUse::kScreen, "title", 28); },
     "Не удалось загрузить данные игры:\nLINKDATA_RU.BIN, запись 28.\nПродолжить? «Нет» — выход из игры.",
     "game data: the player chose to go on"},
    {"the pictures every screen shares",
     [] { return TellUnreadableGameData(EGameDataUse::kSharedPictures, "common UI sheet", 5); },
     "Не удалось загрузить данные игры:\nLINKDATA_RU.BIN, запись 5.\nПродолжить? «Нет» — выход из игры.",
     "game data: the player chose to go on"},
    {"the battle's entry", [] { return TellUnreadableGameData(EGameDataUse::kBattle, "battle", 201); },
     "Не удалось подготовить битву:\nне загружается LINKDATA_RU.BIN, запись 201.\nПродолжить? «Нет» — выход из игры.",
     "game data: the player chose to go on"},
    {"the battle without a known entry",
     [] { return TellUnreadableGameData(EGameDataUse::kBattle, "battle", kNoLinkDataFile); },
     "Не удалось подготовить битву.\nПродолжить? «Нет» — выход из игры.", "game data: the player chose to go on"},
    {"a screen without room in memory",
     [] { return TellScreenCannotBeMade(EScreenFault::kMemory, "title", 28); },
     "Не удалось показать экран: не хватает памяти для его изображений.\nПродолжить? «Нет» — выход из игры.",
     "screen: the player chose to go on", true},
    {"a screen without textures", [] { return TellScreenCannotBeMade(EScreenFault::kDevice, "title", 28); },
     "Не удалось показать экран: видеокарта не смогла создать его текстуры.\nПродолжить? «Нет» — выход из игры.",
     "screen: the player chose to go on", true},
};

std::string LoggedBox(const char* pszText) {
  std::string sLine = std::string("message box: ") + pszText;
  for (char& c : sLine) {
    if (c == '\n') c = ' ';
  }
  return sLine;
}

TEST_F(GameDataNoticeTest, YesGoesOnAndNoOrNoAnswerQuits) {
  for (const SNoticeCase& c : kNoticeCases) {
    SCOPED_TRACE(c.pszName);
    for (const int nQueued : {plat::IDYES, plat::IDNO, 0}) {
      SCOPED_TRACE(nQueued == 0 ? "no answer" : nQueued == plat::IDYES ? "yes" : "no");
      plat::ClearMessageBoxRecords();
      ClearApplicationStepLog();
      ClearQuitOverGameData();
      m_Host.m_bQuit = false;
      m_Host.m_nQuitRequests = 0;
      if (nQueued != 0) plat::QueueMessageBoxAnswer(nQueued);

      const bool bGoOn = nQueued == plat::IDYES;
      EXPECT_EQ(c.pfnNotice(), bGoOn);

      const std::vector<plat::SMessageBoxRecord> boxes = plat::GetMessageBoxRecords();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.pszText);
      EXPECT_EQ(boxes[0].caption, kApplicationTitle);
      EXPECT_EQ(boxes[0].uType, plat::MB_YESNO | plat::MB_ICONEXCLAMATION);
      EXPECT_EQ(m_Host.m_nQuitRequests, bGoOn ? 0 : 1);
      EXPECT_EQ(HasQuitOverGameData(), !bGoOn && !c.bScreenFault);
      EXPECT_EQ(HasQuitOverScreenFault(), !bGoOn && c.bScreenFault);
      const std::vector<std::string> log = GetApplicationStepLog();
      const std::vector<std::string> expected = {
          LoggedBox(c.pszText), bGoOn          ? c.pszGoOn
                                : c.bScreenFault ? "screen: the player chose to quit"
                                                 : "game data: the player chose to quit"};
      EXPECT_EQ(log, expected);
    }
  }
}

// A load that gave up because the game quits finds nothing wrong with the data: no box,
// no quit of its own.
TEST_F(GameDataNoticeTest, NothingIsSaidWhileTheGameQuitsAlready) {
  m_Host.m_bQuit = true;
  for (const SNoticeCase& c : kNoticeCases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_FALSE(c.pfnNotice());
  }
  EXPECT_TRUE(plat::GetMessageBoxRecords().empty());
  EXPECT_TRUE(GetApplicationStepLog().empty());
  EXPECT_EQ(m_Host.m_nQuitRequests, 0);
  EXPECT_FALSE(HasQuitOverGameData());
  EXPECT_FALSE(HasQuitOverScreenFault());
}

// The entries the player went on without are kept for the run: a Yes about a known
// entry, whatever failed with it; not a No, not a notice without an entry, not a retry.
TEST_F(GameDataNoticeTest, TheEntriesThePlayerWentOnWithoutAreKeptForTheRun) {
  const auto Answered = [](int nAnswer, const auto& notice) {
    plat::QueueMessageBoxAnswer(nAnswer);
    notice();
  };
  Answered(plat::IDYES, [] { TellUnreadableGameData(EGameDataUse::kScreen, "title", 28); });
  Answered(plat::IDYES, [] { TellScreenCannotBeMade(EScreenFault::kDevice, "camp", 40); });
  Answered(plat::IDYES, [] { TellUnreadableGameData(EGameDataUse::kBattle, "battle", kNoLinkDataFile); });
  Answered(plat::IDYES, [] { AskToRetryGameDataRead("./LINKDATA_RU.IDX"); });
  Answered(plat::IDNO, [] { TellUnreadableGameData(EGameDataUse::kScreen, "options", 29); });
  EXPECT_TRUE(HasGoneOnWithoutEntry(28));
  EXPECT_TRUE(HasGoneOnWithoutEntry(40));
  EXPECT_FALSE(HasGoneOnWithoutEntry(29)) << "the player quit";
  EXPECT_FALSE(HasGoneOnWithoutEntry(kNoLinkDataFile));
  EXPECT_FALSE(HasGoneOnWithoutEntry(0));
  ClearQuitOverGameData();
  EXPECT_FALSE(HasGoneOnWithoutEntry(28)) << "a new run starts with none";
  EXPECT_FALSE(HasGoneOnWithoutEntry(40));
}

}  // namespace game_data_notice_test
}  // namespace
