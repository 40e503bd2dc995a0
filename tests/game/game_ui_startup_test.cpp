// The 2D layer's game systems as the game entry registers them: the font set after the
// common UI resources, then the message box and the button guide (left out once the
// game is quitting), shut down in the reverse order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/archive/link_data_archive.h"
#include "app/game_systems.h"
#include "game/game_startup.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/widgets/button_guide.h"
#include "ui/text/font_set.h"
#include "ui/widgets/message_box.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"

namespace {

// Runs the registered game systems against a small link data archive written for each test,
// holding just the pages the 2D layer loads. The registry, the step log, the quit flag and the
// archive are global, so SetUp and TearDown both reset them and no test sees another's entries.
class GameUiStartupTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the archive work would go on after a failed device set-up.
    if (HasFatalFailure()) return;
    CLinkDataWriter writer;
    writer.SetPlain(kUiCommonSheetFileId, tools::BuildUiPagePack({{2, 2}}));
    writer.SetPlain(kUiGlyphFileId, tools::BuildUiPagePack({{4, 4}}));
    writer.SetPlain(kUiNamePlateFileId, tools::BuildUiPagePack(std::vector<std::pair<uint32_t, uint32_t>>(6, {2, 2})));
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    // Cleared before registering, so the log the tests compare holds this test's steps alone.
    ClearGameSystemRegistry();
    ClearGameSystemStepLog();
    RegisterGameStartup();
  }
  void TearDown() override {
    // The tests shut down themselves; this call covers one that an ASSERT ended early. It comes
    // before the registry is cleared and the archive closed, while the systems are still
    // registered.
    ShutdownGameSystems();
    // The quitting test sets this on the shared application; left true, it would make the next
    // test skip the message box.
    GetApplication()->m_bQuit = false;
    ClearGameSystemRegistry();
    ClearGameSystemStepLog();
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  // The log lines of the 2D layer and message box steps, in order.
  static std::vector<std::string> UiLines() {
    std::vector<std::string> lines;
    for (const std::string& line : GetGameSystemStepLog()) {
      // The leading space and the colon match the group name after any verb, so "start 2D layer:
      // font set" and its defer and stop lines are kept while other groups' lines drop out.
      if (line.find(" 2D layer: ") != std::string::npos || line.find(" message box and button guide: ") != std::string::npos)
        lines.push_back(line);
    }
    return lines;
  }
};

// The start-up makes the queue and leaves the sheet, the fonts, the box and the guide to
// the first screen that needs them.
TEST_F(GameUiStartupTest, FontSetMessageBoxAndGuideStartAfterTheQueueAndStopBeforeIt) {
  InitGameSystems();
  EXPECT_NE(GetPrimQueue(), nullptr);
  EXPECT_EQ(GetUiCommonResources(), nullptr);
  EXPECT_EQ(GetUiFontSet(), nullptr);
  EXPECT_EQ(GetMessageBox(), nullptr);
  StartDeferredGameSystems();
  // ASSERT here, as the next line passes the pointer on.
  ASSERT_NE(GetUiCommonResources(), nullptr);
  EXPECT_NE(GetUiSheet(GetUiCommonResources()), nullptr);
  EXPECT_NE(GetUiFontSet(), nullptr);
  ASSERT_NE(GetMessageBox(), nullptr);
  EXPECT_NE(GetButtonGuide(), nullptr);
  EXPECT_NE(GetUiFontSet()->m_pGlyphTexture, nullptr);
  // Shut down before the log is compared, so that the stop lines are in it.
  ShutdownGameSystems();
  EXPECT_EQ(GetUiFontSet(), nullptr);
  EXPECT_EQ(GetMessageBox(), nullptr);
  EXPECT_EQ(GetButtonGuide(), nullptr);
  // Comparing the whole list checks the order and also that no step ran twice: five starts, then
  // the same five stopped in reverse.
  EXPECT_EQ(UiLines(), (std::vector<std::string>{
                           "start 2D layer: 2D primitive queue",
                           "defer 2D layer: common UI resources",
                           "defer 2D layer: font set",
                           "defer message box and button guide: message box",
                           "defer message box and button guide: button guide",
                           "start 2D layer: common UI resources",
                           "start 2D layer: font set",
                           "start message box and button guide: message box",
                           "start message box and button guide: button guide",
                           "stop message box and button guide: button guide",
                           "stop message box and button guide: message box",
                           "stop 2D layer: font set",
                           "stop 2D layer: common UI resources",
                           "stop 2D layer: 2D primitive queue",
                       }));
}

TEST_F(GameUiStartupTest, QuittingLeavesOutTheMessageBoxAndGuide) {
  // Set before the init, because the skip is decided there: its log line stands ahead of the
  // deferred starts. The group then has no defer line, so nothing of it is started later or
  // stopped.
  GetApplication()->m_bQuit = true;
  InitGameSystems();
  StartDeferredGameSystems();
  EXPECT_NE(GetUiFontSet(), nullptr);
  EXPECT_EQ(GetMessageBox(), nullptr);
  EXPECT_EQ(GetButtonGuide(), nullptr);
  ShutdownGameSystems();
  EXPECT_EQ(UiLines(), (std::vector<std::string>{
                           "start 2D layer: 2D primitive queue",
                           "defer 2D layer: common UI resources",
                           "defer 2D layer: font set",
                           "start message box and button guide: skipped: quitting",
                           "start 2D layer: common UI resources",
                           "start 2D layer: font set",
                           "stop 2D layer: font set",
                           "stop 2D layer: common UI resources",
                           "stop 2D layer: 2D primitive queue",
                       }));
}

}  // namespace
