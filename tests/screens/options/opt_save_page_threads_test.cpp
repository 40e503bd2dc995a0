// The save page through the real save-data worker: a save, changed settings and a load
// give back the saved image with its key maps, applied at once (volumes, display,
// window mode, gamma); a load that fails leaves the game data as it was; a damaged file
// is kept as a copy and the player told.
#include "screens/options/opt_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "app/save/save_data_worker.h"
#include "battle/tables/battle_texts.h"
#include "platform/disk_space.h"
#include "platform/input.h"
#include "platform/shell.h"
#include "platform/text_cp1251.h"
#include "screens/options/opt_key_config_page.h"
#include "screens/save_report.h"
#include "tests/screens/options/option_fixture.h"
#include "ui/text/font_set.h"

namespace option_test {
namespace {

class OptSaveWorkerTest : public OptionTest {
 protected:
  void SetUp() override {
    OptionTest::SetUp();
    if (HasFatalFailure()) return;
    plat::SetDocumentsFolderOverride(Folder().c_str());
    ASSERT_TRUE(GetSaveDataWorker()->Init());
    RegisterKeyMapFileRoutines();
    for (uint32_t m = 0; m < kKeyMapCount; ++m) ApplyDefaultKeyMap(m);
  }
  void TearDown() override {
    GetSaveDataWorker()->Release();
    ReleaseInput();
    plat::input::Script().Reset();
    SetKeyMapFileRoutines({});
    for (uint32_t m = 0; m < kKeyMapCount; ++m) GetKeyMap(m).Allocate(0);
    plat::SetDocumentsFolderOverride(nullptr);
    OptionTest::TearDown();
  }
  COptSavePage& Page() { return m_Routine.m_SavePage; }
  CMessageBox* Box() { return GetMessageBox(); }
  // Runs one operation: the cursor to it, decide, yes; the worker's command runs to its
  // end between frames. Frames until the report (or, for a load, its own message).
  void Run(int32_t iOperation) {
    while (Page().m_iOperation != iOperation) Frame(0, kDown);
    Frame(kDecide);
    ASSERT_TRUE(RunUntil([&] { return Box()->m_nState == 2 && Box()->m_nAnswer == CMessageBox::kWaiting; }));
    Frame(kDecide);  // yes
    ASSERT_TRUE(RunUntil([&] {
      GetSaveDataWorker()->WaitUntilIdle();
      return Box()->m_nState == 2 && Box()->m_nConfirmWait == CMessageBox::kConfirmWaiting;
    }));
  }
  void Acknowledge() {
    Frame(kDecide);
    ASSERT_TRUE(RunUntil([&] { return Page().m_iState == COptSavePage::kActive && Box()->m_nState == 11; }));
  }
  // The message the box shows, each of its parts confirmed in turn, as UTF-8 with the
  // parts a line apart; every part within the box's glyphs and inside its frame.
  std::string ReadMessage() {
    std::string sWhole;
    m_nMessageParts = 0;
    for (int nPart = 0; nPart < 4; ++nPart) {
      ++m_nMessageParts;
      const std::string sPart = Page().m_pszShownText != nullptr ? Page().m_pszShownText : "";
      float fHeight = 0.0f;
      EXPECT_LE(MeasureText(sPart.c_str(), S_TEXT_LAYOUT{}, 24.0f, 32.0f, 0.0f, 720.0f, nullptr, &fHeight),
                CMessageBox::kGlyphCount);
      EXPECT_LE(fHeight, Box()->m_fH) << "the box holds its text";
      EXPECT_TRUE(Box()->m_fY >= 0.0f && Box()->m_fY + Box()->m_fH <= 720.0f) << "the box stays on the screen";
      sWhole += (nPart > 0 ? "\n" : "") + sPart;
      Frame(kDecide);
      if (Box()->m_nConfirmWait != CMessageBox::kConfirmWaiting) break;
    }
    EXPECT_TRUE(RunUntil([&] { return Page().m_iState == COptSavePage::kActive && Box()->m_nState == 11; }));
    return plat::Cp1251ToUtf8(sWhole);
  }
  int m_nMessageParts = 0;  // of the last ReadMessage
  std::filesystem::path SaveFolder() { return Folder() / "VARNEK" / "TORVALEN 6" / "Savedata"; }
  std::string ReadFolderFile(const std::string& sName) {
    std::ifstream file(SaveFolder() / sName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  static std::vector<uint8_t> KeyMapBytes(uint32_t dwMap) {
    CKeyMapLock lock(GetKeyMapMutex());
    const S_PLAYER_PAD& pad = GetKeyMap(dwMap);
    const auto* p = reinterpret_cast<const uint8_t*>(pad.entries);
    return std::vector<uint8_t>(p, p + pad.count * sizeof(S_KEY_BINDING));
  }
};

TEST_F(OptSaveWorkerTest, SaveChangeAndLoadBackGiveTheSavedImageAppliedAtOnce) {
  S_GAME_SETTINGS& s = GetGameData()->m_Settings;
  s.m_iMusicVolume = 9;
  s.m_iResolution = 4;
  s.m_iWindowed = 0;
  s.m_iBrightness = 11;
  StartScreen();
  OpenPage(kOptRowSave);
  Run(COptSavePage::kSave);
  EXPECT_EQ(Page().m_pszShownText, GetSystemMessageText(50));
  ASSERT_TRUE(std::filesystem::exists(Folder() / "VARNEK" / "TORVALEN 6" / "Savedata" / "save.dat"));
  Acknowledge();
  const CGameData saved = *GetGameData();
  const std::vector<uint8_t> keys = KeyMapBytes(0);

  s.m_iMusicVolume = 2;
  s.m_iResolution = 1;
  s.m_iWindowed = 1;
  s.m_iBrightness = 3;
  GetGameData()->m_aCampaignRecord[2].m_byCompleted = 1;
  {
    CKeyMapLock lock(GetKeyMapMutex());
    S_KEY_BINDING* pEntries = GetKeyMap(0).entries;
    std::swap(pEntries[kKeyJump].keyboard, pEntries[kKeyBlock].keyboard);
  }
  ASSERT_NE(KeyMapBytes(0), keys);
  DisplayRecord() = S_DISPLAY_RECORD{};
  DisplayRecord().bWindowed = true;

  Run(COptSavePage::kLoad);
  EXPECT_EQ(Page().m_pszShownText, GetOptLoadedText());
  EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), saved.GetImage(), kGameDataImageSize), 0)
      << "the game data equals the saved image";
  EXPECT_EQ(KeyMapBytes(0), keys) << "the key maps are read back with it";
  EXPECT_EQ(DisplayRecord().nApplied, 1) << "the loaded resolution applied at once";
  EXPECT_EQ(DisplayRecord().nToggled, 1) << "the application was windowed, the image is full screen";
  EXPECT_EQ(DisplayRecord().aiGamma, (std::vector<int32_t>{11})) << "the loaded brightness in full screen";
  Acknowledge();
}

// A save file cut short (the read fails): the load is reported as failed, the game data
// stays as it was, and the file is copied aside and named. One of random bytes is read
// with each value out of its range at its default, copied too, and the long message
// comes in parts that each fit the box.
TEST_F(OptSaveWorkerTest, ALoadCutShortFailsAndOneOfRandomBytesComesInRange) {
  std::mt19937 random(20240606u);
  std::string sRandom(kGameDataImageSize, '\0');
  for (char& c : sRandom) c = static_cast<char>(random());
  std::filesystem::create_directories(SaveFolder());
  GetGameData()->m_Settings.m_iVoiceVolume = 4;
  const CGameData before = *GetGameData();
  StartScreen();
  OpenPage(kOptRowSave);
  std::ofstream(SaveFolder() / "save.dat", std::ios::binary) << "short";
  Run(COptSavePage::kLoad);
  EXPECT_EQ(ReadMessage(), "Данные игры не загрузились.\nФайл данных игры повреждён.\nКопия исходного файла: " +
                               (SaveFolder() / "save.dat.damaged-1").string());
  EXPECT_EQ(ReadFolderFile("save.dat.damaged-1"), "short");
  EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), before.GetImage(), kGameDataImageSize), 0);
  EXPECT_EQ(DisplayRecord().nApplied, 0);

  std::ofstream(SaveFolder() / "save.dat", std::ios::binary) << sRandom;
  Run(COptSavePage::kLoad);
  const std::string sMessage = ReadMessage();
  EXPECT_EQ(sMessage,
            "Данные игры загрузились.\nФайл данных игры повреждён.\nСброшены повреждённые значения: настройки, "
            "ячейки сохранения, персонажи, лошади, таблица рекордов, номер последней ячейки.\n"
            "Остальные данные сохранены.\nКопия исходного файла: " +
                (SaveFolder() / "save.dat.damaged-2").string());
  EXPECT_EQ(m_nMessageParts, 2) << "more than the box's glyphs: shown in two parts";
  EXPECT_EQ(ReadFolderFile("save.dat.damaged-2"), sRandom);
  EXPECT_EQ(GetGameData()->FindValueOutOfRange().pszValue, nullptr);
}

// A file written by the page with good values and two out of their range, loaded from
// the page: the good values are taken, the bad ones get their defaults, the file's bytes
// are kept beside it once (a second load names the same copy) and the box says what was
// reset and where the copy is. Saved again and loaded, the file is intact: no copy, and
// the plain loaded message.
TEST_F(OptSaveWorkerTest, ALoadOfADamagedFileKeepsACopyAndSaysSo) {
  S_GAME_SETTINGS& s = GetGameData()->m_Settings;
  s.m_iMusicVolume = 3;
  GetGameData()->m_aCharaRecord[3].m_dwExperience = 44000;
  GetGameData()->m_aCharaRecord[3].UpdateLevel();
  StartScreen();
  OpenPage(kOptRowSave);
  Run(COptSavePage::kSave);
  Acknowledge();
  const CGameData good = *GetGameData();
  CGameData damaged = good;
  damaged.m_Settings.m_iBrightness = 40;
  damaged.m_aHorseRecord[1].m_iModel = 7;
  const std::string sFile(reinterpret_cast<const char*>(damaged.GetImage()), kGameDataImageSize);
  std::ofstream(SaveFolder() / "save.dat", std::ios::binary) << sFile;
  const std::string sExpected =
      "Данные игры загрузились.\nФайл данных игры повреждён.\nСброшены повреждённые значения: настройки, лошади.\n"
      "Остальные данные сохранены.\nКопия исходного файла: " +
      (SaveFolder() / "save.dat.damaged-1").string();

  for (int nLoad = 1; nLoad <= 2; ++nLoad) {
    SCOPED_TRACE(nLoad);
    s.m_iMusicVolume = 9;
    Run(COptSavePage::kLoad);
    EXPECT_EQ(ReadMessage(), sExpected);
    CGameData expected = good;
    expected.m_aHorseRecord[1].m_iModel = S_HORSE_RECORD{}.m_iModel;
    EXPECT_EQ(std::memcmp(GetGameData()->GetImage(), expected.GetImage(), kGameDataImageSize), 0);
    EXPECT_EQ(ReadFolderFile("save.dat.damaged-1"), sFile) << "the copy is the file byte for byte";
    EXPECT_FALSE(std::filesystem::exists(SaveFolder() / "save.dat.damaged-2")) << "one copy for one content";
  }

  Run(COptSavePage::kSave);
  Acknowledge();
  Run(COptSavePage::kLoad);
  EXPECT_EQ(Page().m_pszShownText, GetOptLoadedText());
  Acknowledge();
  EXPECT_FALSE(std::filesystem::exists(SaveFolder() / "save.dat.damaged-2"));
  EXPECT_EQ(ReadFolderFile("save.dat.damaged-1"), sFile);
}

// A disk that fills up during the save: the key maps that could not be written keep
// their old files, and the player is told so under the save file's own message.
TEST_F(OptSaveWorkerTest, KeyMapsLostToAFullDiskAreReportedUnderTheSaveMessage) {
  StartScreen();
  OpenPage(kOptRowSave);
  Run(COptSavePage::kSave);
  ASSERT_EQ(Page().m_pszShownText, GetSystemMessageText(50)) << "all written: the message alone";
  Acknowledge();
  const std::filesystem::path keyMap = Folder() / "VARNEK" / "TORVALEN 6" / "inputmap1.dat";
  const auto ReadFile = [](const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  const std::vector<char> oldKeyMap = ReadFile(keyMap);
  ASSERT_EQ(oldKeyMap.size(), 900u);
  {
    CKeyMapLock lock(GetKeyMapMutex());
    S_KEY_BINDING* pEntries = GetKeyMap(0).entries;
    std::swap(pEntries[kKeyJump].keyboard, pEntries[kKeyBlock].keyboard);
  }

  struct S_CASE {
    int64_t nFreeBytes;
    uint32_t dwSaveMessage;
  };
  // Room for the save file and half a key map; then no room at all.
  for (const S_CASE& c : {S_CASE{kGameDataImageSize + 452, 50}, S_CASE{100, 51}}) {
    SCOPED_TRACE(c.nFreeBytes);
    plat::SetDiskFreeBytes(c.nFreeBytes);
    Run(COptSavePage::kSave);
    plat::SetDiskFreeBytes(-1);
    EXPECT_EQ(GetSaveDataWorker()->GetResult(), c.dwSaveMessage == 50) << "the save file's own result";
    const std::string expected =
        std::string(GetSystemMessageText(c.dwSaveMessage)) + "\n" + GetKeyMapsNotSavedText();
    ASSERT_NE(Page().m_pszShownText, nullptr);
    EXPECT_EQ(std::string(Page().m_pszShownText), expected);
    EXPECT_EQ(ReadFile(keyMap), oldKeyMap) << "the old key map stays whole";
    Acknowledge();
  }
}

// A key captured on the key configuration page, saved through the save page's worker,
// is what the next start-up reads from the key-map file.
TEST_F(OptSaveWorkerTest, AKeyBoundOnTheKeyConfigurationPageIsReadBackFromItsFile) {
  plat::input::Script().Reset();
  static int s_iWindow = 0;
  ASSERT_TRUE(InitInput(nullptr, reinterpret_cast<plat::HWND>(&s_iWindow)));
  UpdateInput();
  StartScreen();
  OpenPage(kOptRowKeyConfig);
  COptKeyConfigPage& keys = m_Routine.m_KeyConfigPage;
  Frame(kDecide);  // player 1
  ASSERT_TRUE(RunUntil([&] { return keys.m_iStep == 11; }));
  while (keys.m_iRowCursor != COptKeyConfigPage::kRowKeyList) Frame(0, kDown);
  Frame(kDecide);
  ASSERT_TRUE(RunUntil([&] { return keys.m_iStep == 4; }));
  Box()->m_nAnswer = CMessageBox::kDeclined;
  ASSERT_TRUE(RunUntil([&] { return keys.m_iStep == 8; }));
  Box()->m_nConfirmWait = CMessageBox::kConfirmed;
  ASSERT_TRUE(RunUntil([&] { return keys.m_iStep == 15; }));
  Frame(kDecide);  // capture on row 0
  plat::input::Script().PressKey(plat::DIK_K);
  UpdateInput();
  ResetInputRecords();
  Frame();
  plat::input::Script().ReleaseKey(plat::DIK_K);
  UpdateInput();
  ResetInputRecords();
  ASSERT_EQ(keys.m_iStep, 15);
  Frame(kBack);
  ASSERT_TRUE(RunUntil([&] { return keys.m_iStep == 11; }));
  Frame(kBack);
  ASSERT_TRUE(RunUntil([&] { return keys.m_iPageState == COptKeyConfigPage::kPagePlayer && keys.m_iStep == 1; }));
  Frame(kBack);
  ASSERT_TRUE(RunUntil([&] { return TopMenuActive(); }));
  OpenPage(kOptRowSave);
  Run(COptSavePage::kSave);
  Acknowledge();
  const std::vector<uint8_t> bound = KeyMapBytes(0);

  // The next start-up: defaults, then the file.
  ApplyDefaultKeyMap(0);
  ASSERT_TRUE(ReadKeyMapFile(0));
  EXPECT_EQ(KeyMapBytes(0), bound);
  CKeyMapLock lock(GetKeyMapMutex());
  EXPECT_EQ(GetKeyMap(0).entries[GetKeyConfigEntry(0)].keyboard.index, plat::DIK_K);
  EXPECT_EQ(GetKeyMap(0).entries[GetKeyConfigEntry(0)].keyboard.device, kInputDeviceKeyboard);
}

}  // namespace
}  // namespace option_test
