/*
 * Exercises a MessageBoxA that needs no user: it takes its answer from a queue, or falls back to
 * one that depends on the button set, and records the call. Queue and records are shared by the
 * whole process, so the fixture clears them before and after each test. Text goes in as CP1251 and
 * is read back from the records as UTF-8.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/text_cp1251.h"

namespace {

using namespace plat;
using namespace plat::literals;

class MessageBoxTest : public testing::Test {
 protected:
  void SetUp() override { ClearMessageBoxRecords(); }
  void TearDown() override { ClearMessageBoxRecords(); }
};

TEST_F(MessageBoxTest, RecordsTextInUtf8AndReturnsQueuedAnswersInOrder) {
  // Answers leave the queue first in, first out: the first box gets IDYES, the second IDNO, and
  // the two MB_OK boxes after them find it empty and return IDOK.
  QueueMessageBoxAnswer(IDYES);
  QueueMessageBoxAnswer(IDNO);
  const HWND hWnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000));
  EXPECT_EQ(MessageBoxA(hWnd, "Выйти из игры? "_cp1251, "TORVALEN 6", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "Выйти из игры? "_cp1251, "TORVALEN 6", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Звуковое устройство не обнаружено."_cp1251, "TORVALEN 6",
                        MB_OK | MB_ICONEXCLAMATION),
            IDOK);
  // Null text is recorded as an empty string and a null caption as "Error", as boxes[3] shows
  // below.
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);

  const auto boxes = GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].hWnd, hWnd);
  EXPECT_EQ(boxes[0].text, "Выйти из игры? ");
  EXPECT_EQ(boxes[0].caption, "TORVALEN 6");
  EXPECT_EQ(boxes[0].uType, MB_YESNO);
  EXPECT_EQ(boxes[0].nAnswer, IDYES);
  EXPECT_EQ(boxes[1].nAnswer, IDNO);
  EXPECT_EQ(boxes[2].text, "Звуковое устройство не обнаружено.");
  EXPECT_EQ(boxes[2].uType, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes[3].text, "");
  EXPECT_EQ(boxes[3].caption, "Error");

  ClearMessageBoxRecords();
  EXPECT_TRUE(GetMessageBoxRecords().empty());
}

TEST_F(MessageBoxTest, UnansweredBoxesCommitToNothing) {
  struct Case {
    uint32_t type;
    int answer;
  };
  // Icon and default-button bits do not sway the result: MB_YESNO with MB_DEFBUTTON1 still gives
  // IDNO, not the first button.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1, IDNO},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_CANCELTRYCONTINUE, IDCANCEL},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBoxA(nullptr, "?", "t", c.type), c.answer) << c.type;

  // An answer queued before clearing is gone; an unknown button set fails.
  QueueMessageBoxAnswer(IDYES);
  ClearMessageBoxRecords();
  EXPECT_EQ(MessageBoxA(nullptr, "?", "t", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "?", "t", 0x7), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The clear dropped the earlier records and the refused call left none, so the MB_YESNO box is
  // the single entry.
  EXPECT_EQ(GetMessageBoxRecords().size(), 1u);
}

}  // namespace
