// Starts a process: a scripted answer that the box does not offer ends the program.
#include <gtest/gtest.h>

#include "platform/message_box.h"

namespace {

TEST(MessageBoxProcess, AnswerThatIsNoButtonOfTheBoxEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        plat::QueueMessageBoxAnswer(plat::IDYES);
        plat::MessageBoxA(nullptr, "text", "caption", plat::MB_OK);
      },
      "scripted answer 6 is not a button");
}

}  // namespace
