// A front-end screen's texture pack that cannot be had: the player is told what failed
// (an entry that cannot be read, or a whole entry the memory or the graphics device
// could not take), and nothing at all while the game quits; a screen that can go on
// without its pack is asked about it once a run.
#include "screens/screen_pack.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/archive/file_retry_host.h"
#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"
#include "app/game_data_notice.h"
#include "app/routine.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "platform/message_box.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/atlases/screen_atlases.h"

namespace {

// The quit flag as both the screens and the archive see it.
class CQuitHost final : public IRoutineHost, public IFileRetryHost {
 public:
  bool IsQuitRequested() override { return m_bQuit; }
  void PumpMessages() override {}
  void ServiceSoundDevice() override {}
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override { *pnX = *pnY = 0; }
  void DrawBlackFrame() override {}
  void RequestQuit() override { m_bQuit = true; }
  bool m_bQuit = false;
};

class ScreenPackTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    SetRoutineHost(&m_Host);
    SetFileRetryHost(&m_Host);
    plat::ClearMessageBoxRecords();
    ClearQuitOverGameData();
  }
  void TearDown() override {
    for (void* p : m_apHeld) GetGameHeap().Free(p);
    plat::GfxResetHostConfig();
    SetFileRetryHost(nullptr);
    SetRoutineHost(nullptr);
    plat::ClearMessageBoxRecords();
    ClearQuitOverGameData();
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }


 public:
  // The game-over screen's pack, whole or with its bytes cut.
  void WritePack(bool bDamaged) {
    std::vector<uint8_t> aby = tools::BuildSampleAtlasPack(std::span(g_GameoverAtlas, 1), 0);
    if (bDamaged) aby.resize(aby.size() / 2);
    CLinkDataWriter writer;
    writer.SetPlain(kGameoverPackFileId, aby);
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
  }

  // Takes every block the game heap still has.
  void FillTheGameHeap() {
    for (size_t nSize = size_t{1} << 24; nSize >= 16; nSize /= 2) {
      while (void* p = GameHeapAlloc(16, nSize)) m_apHeld.push_back(p);
    }
  }

  CQuitHost m_Host;
  std::vector<void*> m_apHeld;
};

TEST_F(ScreenPackTest, ThePlayerIsToldWhatFailedAndAQuitSaysNothing) {
  struct SCase {
    const char* pszName;
    bool bDamaged;
    void (*pfnArrange)(ScreenPackTest* pTest);
    const char* pszBox;  // the box's text (UTF-8); null: no box
    bool bQuitOverData;  // the unanswered box (No) quits as over the game's data
  };
  const SCase aCases[] = {
      {"a damaged entry", true, nullptr,
       "Не удалось загрузить данные игры:\nLINKDATA_RU.BIN, запись 35.\nПродолжить? «Нет» — выход из игры.", true},
      {"no room in the game heap", false, [](ScreenPackTest* pTest) { pTest->FillTheGameHeap(); },
       "Не удалось показать экран: не хватает памяти для его изображений.\nПродолжить? «Нет» — выход из игры.",
       false},
      {"the device refuses the textures", false,
       [](ScreenPackTest*) {
         plat::GfxHostConfig config = plat::GfxGetHostConfig();
         config.dwCreateResourceFailures = 1000;
         plat::GfxSetHostConfig(config);
       },
       "Не удалось показать экран: видеокарта не смогла создать его текстуры.\nПродолжить? «Нет» — выход из игры.",
       false},
      {"the game quits", false, [](ScreenPackTest* pTest) { pTest->m_Host.m_bQuit = true; }, nullptr, false},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    GetLinkDataArchive()->Close();
    WritePack(c.bDamaged);
    if (c.pfnArrange != nullptr) c.pfnArrange(this);

    EXPECT_EQ(LoadScreenPack(kGameoverPackFileId, "game over"), nullptr);
    const std::vector<plat::SMessageBoxRecord> boxes = plat::GetMessageBoxRecords();
    if (c.pszBox == nullptr) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.pszBox);
      EXPECT_TRUE(m_Host.m_bQuit) << "nobody answered: No quits";
    }
    EXPECT_EQ(HasQuitOverGameData(), c.bQuitOverData);
    EXPECT_EQ(HasQuitOverScreenFault(), c.pszBox != nullptr && !c.bQuitOverData);

    for (void* p : m_apHeld) GetGameHeap().Free(p);
    m_apHeld.clear();
    plat::GfxResetHostConfig();
    m_Host.m_bQuit = false;
    plat::ClearMessageBoxRecords();
    ClearQuitOverGameData();
  }

  // The same pack whole, on a machine that takes it, is the screen's.
  WritePack(false);
  zeb2::CDX9TexContext* pPack = LoadScreenPack(kGameoverPackFileId, "game over");
  ASSERT_NE(pPack, nullptr);
  EXPECT_TRUE(plat::GetMessageBoxRecords().empty());
  ReleaseScreenPack(&pPack);
}

// A screen that can go on without its pictures: the player's Yes lets it go on, and a
// later failure of the same entry in the run goes on without asking; a screen that ends
// without its pack still asks, a new run asks again, and a No or a quit ends the screen.
TEST_F(ScreenPackTest, AScreenThatGoesOnWithoutItsPackIsAskedOnceARun) {
  struct SCase {
    const char* pszName;
    bool bDamaged;
    void (*pfnArrange)(ScreenPackTest* pTest);
  };
  const SCase aCases[] = {
      {"a damaged entry", true, nullptr},
      {"no room in the game heap", false, [](ScreenPackTest* pTest) { pTest->FillTheGameHeap(); }},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    GetLinkDataArchive()->Close();
    WritePack(c.bDamaged);
    if (c.pfnArrange != nullptr) c.pfnArrange(this);
    bool bGoOn = false;

    plat::QueueMessageBoxAnswer(plat::IDYES);
    EXPECT_EQ(LoadScreenPackOrGoOn(kGameoverPackFileId, "game over", &bGoOn), nullptr);
    EXPECT_TRUE(bGoOn);
    EXPECT_EQ(plat::GetMessageBoxRecords().size(), 1u);
    EXPECT_FALSE(m_Host.m_bQuit);
    for (int i = 0; i < 2; ++i) {
      bGoOn = false;
      EXPECT_EQ(LoadScreenPackOrGoOn(kGameoverPackFileId, "game over", &bGoOn), nullptr);
      EXPECT_TRUE(bGoOn);
      EXPECT_EQ(plat::GetMessageBoxRecords().size(), 1u) << "not asked again in the run";
    }
    plat::QueueMessageBoxAnswer(plat::IDYES);
    EXPECT_EQ(LoadScreenPack(kGameoverPackFileId, "game over"), nullptr);
    EXPECT_EQ(plat::GetMessageBoxRecords().size(), 2u) << "a screen that ends without its pack still says so";

    ClearQuitOverGameData();
    EXPECT_EQ(LoadScreenPackOrGoOn(kGameoverPackFileId, "game over", &bGoOn), nullptr);
    EXPECT_FALSE(bGoOn) << "a new run asks again; nobody answered";
    EXPECT_EQ(plat::GetMessageBoxRecords().size(), 3u);
    EXPECT_TRUE(m_Host.m_bQuit);
    bGoOn = true;
    EXPECT_EQ(LoadScreenPackOrGoOn(kGameoverPackFileId, "game over", &bGoOn), nullptr);
    EXPECT_FALSE(bGoOn) << "the game quits";
    EXPECT_EQ(plat::GetMessageBoxRecords().size(), 3u);

    for (void* p : m_apHeld) GetGameHeap().Free(p);
    m_apHeld.clear();
    m_Host.m_bQuit = false;
    plat::ClearMessageBoxRecords();
    ClearQuitOverGameData();
  }

  WritePack(false);
  bool bGoOn = false;
  zeb2::CDX9TexContext* pPack = LoadScreenPackOrGoOn(kGameoverPackFileId, "game over", &bGoOn);
  ASSERT_NE(pPack, nullptr);
  EXPECT_TRUE(bGoOn);
  EXPECT_TRUE(plat::GetMessageBoxRecords().empty());
  ReleaseScreenPack(&pPack);
}

}  // namespace
