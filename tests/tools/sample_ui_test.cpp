// The sample data's 2D files, read from the sample archive by the game's own loaders:
// the common UI sheet and tips, the battle message file, the loading pictures of the
// sample battle and every character's pictures; and the commands in every text the text
// layer is given.
#include "tools/sample/front/sample_ui.h"
#include "tools/sample/front/sample_ui_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "battle/tables/param_tables.h"
#include "battle/tables/battle_texts.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "platform/text_cp1251.h"
#include "tests/support/sample_entries.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/engine/dxt_block.h"
#include "tools/link_data_writer.h"
#include "tools/sample/battle/sample_actors.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/front/sample_labels.h"
#include "ui/hud/battle_message_window.h"
#include "ui/text/battle_message_text.h"
#include "ui/text/font_set.h"
#include "ui/resources/mes_table.h"
#include "ui/resources/officer_names.h"
#include "ui/draw/ui_atlas.h"
#include "ui/atlases/camp_atlas.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/resources/ui_texture_pack.h"
#include "ui/widgets/button_guide.h"

namespace {

using plat::Cp1251ToUtf8;

class SampleUiTest : public ui_test::UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    CLinkDataWriter writer;
    for (const tools::S_SAMPLE_ENTRY& entry : Entries()) writer.SetPlain(entry.dwId, entry.bytes);
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    m_dwHeap = HeapFreeBytes();
  }
  void TearDown() override {
    CUiCommonResources::Destroy();
    EXPECT_EQ(HeapFreeBytes(), m_dwHeap) << "every buffer went back to the game heap";
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  // The sample archive's entries, built once; each test writes them into its own folder.
  static const std::vector<tools::S_SAMPLE_ENTRY>& Entries() { return test_support::SampleEntries(); }

  uint32_t m_dwHeap = 0;
};

TEST_F(SampleUiTest, TheArchiveNamesTheFilesAsTheGameDoes) {
  const auto Name = [&](uint32_t dwId) -> std::string {
    for (const tools::S_SAMPLE_ENTRY& e : Entries())
      if (e.dwId == dwId) return e.name;
    return "(missing)";
  };
  EXPECT_EQ(Name(5), "ui/station_r.lzp");
  EXPECT_EQ(Name(6), "ui/loading_r.mes");
  EXPECT_EQ(Name(7), "ui/cyrillic.lzp");
  EXPECT_EQ(Name(8), "ui/name_r.lzp");
  EXPECT_EQ(Name(15), "common/message_r.bin");
  EXPECT_EQ(Name(90), "ui/battle/btl00_r.lzp");
  // The sample battle's named officers are characters 10, 20, 21 and 30.
  EXPECT_EQ(tools::SampleBattleCharacters(), (std::vector<uint32_t>{10, 20, 21, 30}));
  EXPECT_EQ(Name(114 + 10), "ui/chara/chara10_r.lzp");
  EXPECT_EQ(Name(114 + 30), "ui/chara/chara30_r.lzp");
  // The pictures of the characters a new game can play (11 is one) and of those the
  // story unlocks later (13, by its campaign; 3): every character's.
  EXPECT_EQ(Name(114 + 11), "ui/chara/chara11_r.lzp");
  EXPECT_EQ(Name(114 + 3), "ui/chara/chara03_r.lzp");
  EXPECT_EQ(Name(114 + 13), "ui/chara/chara13_r.lzp");
}

// The options screen's pack holds a page for each page its atlas names, at the atlas's
// page sizes.
TEST_F(SampleUiTest, TheOptionPackLoadsWithThePagesOfItsAtlas) {
  zeb2::CDX9TexContext* pPack = LoadUiTexturePack(kOptionPackFileId);
  ASSERT_NE(pPack, nullptr);
  for (const S_UI_ATLAS_ENTRY& entry : g_OptionAtlas) {
    SCOPED_TRACE(entry.wId);
    ASSERT_LT(entry.wPage, pPack->GetCount());
    EXPECT_EQ(pPack->GetEntry(entry.wPage)->wWidth, entry.wPageWidth);
    EXPECT_EQ(pPack->GetEntry(entry.wPage)->wHeight, entry.wPageHeight);
  }
  zeb2::CDX9System::ReleaseResource(pPack);
}

// The camp's pack (file 40) holds the 45 pages its atlas names, at the atlas's sizes:
// the backdrop, the menu images, the title strip, the weapon pictures on pages 3 to 43
// and the thumbnails on page 44.
TEST_F(SampleUiTest, TheCampPackLoadsWithThePagesOfItsAtlas) {
  zeb2::CDX9TexContext* pPack = LoadUiTexturePack(kCampPackFileId);
  ASSERT_NE(pPack, nullptr);
  EXPECT_EQ(pPack->GetCount(), 45u);
  for (const S_UI_ATLAS_ENTRY& entry : g_CampAtlas) {
    SCOPED_TRACE(entry.wId);
    ASSERT_LT(entry.wPage, pPack->GetCount());
    EXPECT_EQ(pPack->GetEntry(entry.wPage)->wWidth, entry.wPageWidth);
    EXPECT_EQ(pPack->GetEntry(entry.wPage)->wHeight, entry.wPageHeight);
  }
  zeb2::CDX9System::ReleaseResource(pPack);
}

// The font set loads its glyph page and all six plate pages, at the sizes whose cells
// the layout cuts.
TEST_F(SampleUiTest, TheFontSetLoadsTheGlyphPageAndTheSixPlatePages) {
  CUiFontSet* pFonts = CUiFontSet::Create();
  ASSERT_NE(pFonts, nullptr);
  ASSERT_NE(pFonts->m_pGlyphTexture, nullptr);
  EXPECT_EQ(pFonts->m_pGlyphTexture->wWidth, 512);
  EXPECT_EQ(pFonts->m_pGlyphTexture->wHeight, 512);
  for (const auto* pPage : pFonts->m_apNamePlatePage) {
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->wWidth, 512);
  }
  CUiFontSet::Destroy();
}

// Every page has the size the atlas gives it, and every atlas rectangle is painted, so
// screens show what they cut.
TEST_F(SampleUiTest, TheSheetLoadsWithThePagesOfTheAtlasAndTheTipsBind) {
  CUiCommonResources* pUi = CUiCommonResources::Create();
  ASSERT_NE(pUi, nullptr);
  ASSERT_NE(pUi->m_pSheet, nullptr);
  uint32_t dwPages = 0;
  for (const S_UI_ATLAS_ENTRY& entry : g_UiAtlas) dwPages = std::max<uint32_t>(dwPages, entry.wPage + 1u);
  for (const tools::S_SAMPLE_SHEET_PIECE& piece : tools::SampleSheetPieces()) {
    dwPages = std::max<uint32_t>(dwPages, piece.wPage + 1u);
  }
  ASSERT_EQ(pUi->m_pSheet->GetCount(), dwPages);
  for (const S_UI_ATLAS_ENTRY& entry : g_UiAtlas) {
    const zeb2::S_DX9_GD_TEX_CTX* pPage = pUi->m_pSheet->GetEntry(entry.wPage);
    ASSERT_NE(pPage, nullptr) << "entry " << entry.wId;
    EXPECT_EQ(pPage->wWidth, entry.wPageWidth) << "entry " << entry.wId;
    EXPECT_EQ(pPage->wHeight, entry.wPageHeight) << "entry " << entry.wId;
    EXPECT_EQ(pPage->GetFormatCode(), zeb2::kDX9FormatDXT5);
    EXPECT_NE(GetAtlasPageTexture(entry, pUi->m_pSheet), nullptr) << "entry " << entry.wId;
  }
  // Block by block: opaque where an atlas rectangle or a picture read by texels lies,
  // transparent elsewhere; the font grids hold glyphs and the word pictures words
  // (sample_fonts_test.cpp).
  const tools::Gt1gFile file = tools::BuildSampleUiSheetFile();
  const std::span<const tools::S_SAMPLE_LABEL_GRID> aWords = tools::SampleLabelGridsOf(g_UiAtlas);
  ASSERT_FALSE(aWords.empty());
  ASSERT_EQ(file.aTextures.size(), dwPages);
  for (uint32_t p = 0; p < dwPages; ++p) {
    const tools::Gt1gTexture& page = file.aTextures[p];
    const uint32_t dwBlocksX = (1u << page.dwWidthLog2) / 4, dwBlocksY = (1u << page.dwHeightLog2) / 4;
    ASSERT_EQ(page.abyData.size(), size_t{dwBlocksX} * dwBlocksY * 16) << "page " << p;
    enum EBlock : uint8_t { kClear, kOpaque, kGlyphs };
    std::vector<EBlock> aeBlock(size_t{dwBlocksX} * dwBlocksY, kClear);
    auto cover = [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h, EBlock eBlock) {
      for (uint32_t by = y / 4u; by < (y + h + 3u) / 4u && by < dwBlocksY; ++by)
        for (uint32_t bx = x / 4u; bx < (x + w + 3u) / 4u && bx < dwBlocksX; ++bx)
          aeBlock[size_t{by} * dwBlocksX + bx] = eBlock;
    };
    for (const S_UI_ATLAS_ENTRY& entry : g_UiAtlas) {
      if (entry.wPage != p) continue;
      const bool bWords = std::any_of(aWords.begin(), aWords.end(), [&](const tools::S_SAMPLE_LABEL_GRID& grid) {
        return grid.pEntry == &entry;
      });
      if (entry.wId == tools::kSampleOrnamentEntry) {
        // The message box's ornament: an L along its top and left edges over the corner
        // of the box's text, clear where the text starts.
        cover(entry.wX, entry.wY, entry.wWidth, entry.wHeight, kClear);
        cover(entry.wX, entry.wY, entry.wWidth, tools::kSampleOrnamentRim, kOpaque);
        cover(entry.wX, entry.wY, tools::kSampleOrnamentRim, entry.wHeight, kOpaque);
        continue;
      }
      if (entry.wId == tools::kSampleWindowHighlightEntry) {
        // The window frame's highlight: a rim round a clear middle, which the frame's
        // centre piece stretches over the window's body.
        const uint32_t dwRim = tools::kSampleHighlightRim;
        cover(entry.wX, entry.wY, entry.wWidth, entry.wHeight, kOpaque);
        cover(entry.wX + dwRim, entry.wY + dwRim, entry.wWidth - 2 * dwRim, entry.wHeight - 2 * dwRim, kClear);
        continue;
      }
      if (entry.wId == tools::kSampleSideBarOverlayEntry) {
        // The side strength bar's overlay: a frame, clear where the segments show (read
        // texel by texel below).
        const tools::S_SAMPLE_TEXEL_RECT& window = tools::kSampleSideBarWindow;
        cover(entry.wX, entry.wY, entry.wWidth, entry.wHeight, kOpaque);
        cover(entry.wX + window.x, entry.wY + window.y, window.w, window.h, kGlyphs);
        continue;
      }
      cover(entry.wX, entry.wY, entry.wWidth, entry.wHeight,
            tools::IsSampleGlyphGridEntry(entry.wId) || bWords ? kGlyphs : kOpaque);
    }
    // Translucent pictures (the command rows' base, the menu header strip) are not
    // checked block by block.
    const std::span<const tools::S_SAMPLE_SHEET_PIECE> aPieces = tools::SampleSheetPieces();
    for (uint32_t k = 0; k < aPieces.size(); ++k) {
      const tools::S_SAMPLE_SHEET_PIECE& piece = aPieces[k];
      const bool bOpaque = tools::SampleSheetPieceColour(k) >> 24 == 0xFF;
      if (piece.wPage == p) cover(piece.wX, piece.wY, piece.wWidth, piece.wHeight, bOpaque ? kOpaque : kGlyphs);
    }
    size_t nWrong = 0;
    for (size_t b = 0; b < aeBlock.size(); ++b) {
      if (aeBlock[b] != kGlyphs) nWrong += page.abyData[b * 16] != (aeBlock[b] == kOpaque ? 0xFF : 0x00);
    }
    EXPECT_EQ(nWrong, 0u) << "page " << p;
  }

  // The side strength bar's overlay, texel by texel: clear over the segments' window,
  // opaque around it.
  {
    const S_UI_ATLAS_ENTRY& overlay = g_UiAtlas[tools::kSampleSideBarOverlayEntry];
    const tools::S_SAMPLE_TEXEL_RECT& window = tools::kSampleSideBarWindow;
    const tools::Gt1gTexture& page = file.aTextures[overlay.wPage];
    const uint32_t dwBlocksX = (1u << page.dwWidthLog2) / 4;
    uint32_t dwWrong = 0;
    for (uint32_t y = 0; y < overlay.wHeight; ++y) {
      for (uint32_t x = 0; x < overlay.wWidth; ++x) {
        const uint32_t u = overlay.wX + x, v = overlay.wY + y;
        uint32_t adwBlock[16];
        tools::DecodeDxt5Block(&page.abyData[(size_t{v / 4} * dwBlocksX + u / 4) * 16], adwBlock);
        const uint32_t dwAlpha = adwBlock[(v % 4) * 4 + u % 4] >> 24;
        const bool bWindow = x >= window.x && x < window.x + window.w && y >= window.y && y < window.y + window.h;
        dwWrong += dwAlpha != (bWindow ? 0u : 255u);
      }
    }
    EXPECT_EQ(dwWrong, 0u) << "texels of the side strength bar's overlay";
  }

  // The pages the 2D layer repeats across a larger rectangle wrap both ways: the message
  // box's backdrop (6), the window frame's sides and centre (7), the soft box's middle
  // row (12); every other page clamps.
  for (uint32_t p = 0; p < dwPages; ++p) {
    const bool bTiled = p == 6 || p == 7 || p == 12;
    const zeb2::S_DX9_GD_TEX_CTX* pPage = pUi->m_pSheet->GetEntry(p);
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->Sampler.wAddress & 0xFFu, bTiled ? 0x00u : 0x11u) << "page " << p;
  }

  ASSERT_EQ(pUi->m_Tips.GetCount(), kUiScenarioCount + 41);
  EXPECT_EQ(Cp1251ToUtf8(pUi->m_Tips.GetText(0)),
            "Три войска сошлись на равнине. Третье ждёт, чью сторону принять, но не вступает в бой.");
  for (uint32_t c : tools::SampleBattleCharacters()) {
    const std::string sTip = Cp1251ToUtf8(pUi->m_Tips.GetText(kUiScenarioCount + c));
    EXPECT_TRUE(sTip.starts_with(Cp1251ToUtf8(GetOfficerNameText(c)) + ": ")) << sTip;
  }
  for (uint32_t k = 0; k < pUi->m_Tips.GetCount(); ++k) EXPECT_STRNE(pUi->m_Tips.GetText(k), "") << "tip " << k;
}

TEST_F(SampleUiTest, TheLoadingPicturesOfTheSampleBattleAndOfEveryCharacterLoad) {
  CUiCommonResources* pUi = CUiCommonResources::Create();
  ASSERT_NE(pUi, nullptr);
  const std::vector<uint32_t> adwCharacters = tools::SampleBattleCharacters();
  ASSERT_GE(adwCharacters.size(), 2u);
  CGameFlow flow;
  flow.m_iMode = kFlowModeFreeMode;
  flow.m_aiCharacterId[0] = static_cast<int32_t>(adwCharacters[0]);
  flow.m_aiCharacterId[1] = static_cast<int32_t>(adwCharacters[1]);
  flow.m_iScenario = tools::kSampleBattleScenario;
  pUi->SelectLoadingPictures(flow);
  ASSERT_NE(pUi->m_pStagePicture, nullptr);
  EXPECT_EQ(pUi->m_dwStagePicture, 0u);
  EXPECT_EQ(pUi->m_pStagePicture->GetCount(), 4u) << "one page per variant";
  EXPECT_NE(pUi->m_apCharaPicture[0], nullptr);
  EXPECT_NE(pUi->m_apCharaPicture[1], nullptr);

  // Every character can be played, those of a new game at once and the others once the
  // story unlocks them: each has its pictures.
  for (uint32_t c = 0; c < kUiCharaPictureCount; ++c) {
    ASSERT_GT(GetLinkDataFileSize(kUiCharaPictureFileId + c), 0u) << "character " << c;
    zeb2::CDX9TexContext* pPack = LoadUiTexturePack(kUiCharaPictureFileId + c);
    ASSERT_NE(pPack, nullptr) << "character " << c;
    ASSERT_EQ(pPack->GetCount(), 2u);
    // Page 0 holds the weapon pictures at (720, 0 / 168 / 336) of a 1024 x 1024 page,
    // page 1 the 200 x 208 portrait of a 256 x 256 page.
    EXPECT_EQ(pPack->GetEntry(0)->wWidth, 1024);
    EXPECT_EQ(pPack->GetEntry(0)->wHeight, 1024);
    EXPECT_EQ(pPack->GetEntry(1)->wWidth, 256);
    EXPECT_EQ(pPack->GetEntry(1)->wHeight, 256);
    zeb2::CDX9System::ReleaseResource(pPack);
  }
}

TEST_F(SampleUiTest, TheBattleMessageFileLoadsAndItsTextsPrepare) {
  S_BATTLE_MESSAGES store;
  ASSERT_TRUE(store.Load());
  EXPECT_EQ(store.GetTable(1).GetCount(), 53u);
  EXPECT_EQ(store.GetTable(2).GetCount(), 6u);
  EXPECT_EQ(store.GetTable(3).GetCount(), 0u);
  EXPECT_EQ(store.GetTable(4).GetCount(), 47u * 6 * 7);
  EXPECT_EQ(store.GetTable(5).GetCount(), 47u * 6 * 7);
  EXPECT_TRUE(store.GetTable(1).IsLogged(21));
  EXPECT_TRUE(store.GetTable(1).IsLogged(17));
  EXPECT_FALSE(store.GetTable(1).IsLogged(0));

  // Every prefixed text prepares to a non-empty text without a voice number.
  for (uint32_t n : {1u, 4u, 5u}) {
    const CMesTable& table = store.GetTable(n);
    for (uint32_t k = 0; k < table.GetCount(); ++k) {
      S_MESSAGE_TEXT context;
      char szOut[kPreparedTextSize];
      EXPECT_FALSE(PrepareBattleMessageText(&context, table.GetText(k), true, szOut)) << n << "/" << k;
      EXPECT_STRNE(szOut, "") << n << "/" << k;
    }
  }

  // The texts are CP1251, their names coloured by side.
  const auto Name = std::string(plat::Utf8ToCp1251("Тест"));
  S_MESSAGE_TEXT level;
  level.m_dwSide[0] = 0;
  FormatBattleMessage(&level, store.GetTable(1).GetText(21), Name.c_str(), nullptr, 0);
  EXPECT_EQ(Cp1251ToUtf8(level.m_szText), "\033C1Тест\033R повышает уровень!");
  EXPECT_EQ(level.m_dwSpeaker, 5u);
  S_MESSAGE_TEXT reward;
  FormatBattleMessage(&reward, store.GetTable(1).GetText(17), nullptr, nullptr, 120);
  EXPECT_EQ(Cp1251ToUtf8(reward.m_szText), "Задание выполнено! Награда: 120 очков.");
  S_MESSAGE_TEXT line;
  FormatBattleMessagePlain(&line, store.GetTable(2).GetText(0));
  EXPECT_EQ(Cp1251ToUtf8(line.m_szText), "Вперёд!");
  store.Release();
}

// Every text the sample data and the game's own tables give the text layer holds only
// the commands it resolves (a colour digit, the restore, a button letter), once the
// game has prepared it as it does before showing it: a command the layer does not know
// would leave its letters on the screen.
TEST_F(SampleUiTest, EveryTextReachesTheLayoutWithKnownCommandsOnly) {
  // The first command of the text that the layout does not resolve, or empty.
  const auto UnknownCommand = [](const char* pszText) -> std::string {
    for (const char* p = pszText; *p != '\0'; ++p) {
      if (*p != '\033') continue;
      const char c = p[1], x = c == '\0' ? '\0' : p[2];
      if (c == 'R') {
        ++p;
      } else if ((c == 'C' && x >= '0' && x <= '9') || (c == 'P' && x >= 'A' && x <= 'Z')) {
        p += 2;
      } else {
        return std::string("ESC ") + (c == '\0' ? std::string("at the end") : std::string(p + 1, x == '\0' ? 1 : 2));
      }
    }
    return "";
  };
  uint32_t dwTexts = 0;
  const auto Check = [&](const char* pszText, const std::string& sWhere) {
    ++dwTexts;
    EXPECT_EQ(UnknownCommand(pszText), "") << sWhere << ": " << Cp1251ToUtf8(pszText);
  };

  for (uint32_t k = 0; k < kSystemMessageCount; ++k) {
    Check(GetSystemMessageText(k), "system message " + std::to_string(k));
  }
  for (uint32_t k = 0; k < kButtonGuideTextCount; ++k) Check(GetButtonGuideText(k), "guide text " + std::to_string(k));

  // The battle message file and the sample battle's own lists, prepared for the window
  // (the first name's side 1, the second's 2: both side colours are made).
  const auto Prepared = [&](const char* pszText, bool bPrefixed, const std::string& sWhere) {
    S_MESSAGE_TEXT context;
    context.m_dwSide[0] = 1;
    context.m_dwSide[1] = 2;
    char szOut[kPreparedTextSize];
    PrepareBattleMessageText(&context, pszText, bPrefixed, szOut);
    Check(szOut, sWhere);
  };
  S_BATTLE_MESSAGES store;
  ASSERT_TRUE(store.Load());
  for (uint32_t n = 1; n <= S_BATTLE_MESSAGES::kTableCount; ++n) {
    const CMesTable& table = store.GetTable(n);
    for (uint32_t k = 0; k < table.GetCount(); ++k) {
      Prepared(table.GetText(k), n != 2, "battle table " + std::to_string(n) + "/" + std::to_string(k));
    }
  }
  EXPECT_EQ(UnknownCommand(store.GetTable(1).GetText(21)), "ESC A0")
      << "unprepared, a name's side colour is the battle's own command";
  store.Release();
  const auto scenario = tools::BuildSampleScenario();
  for (size_t n = 0; n < scenario.m_Messages.size(); ++n) {
    for (size_t k = 0; k < scenario.m_Messages[n].m_Texts.size(); ++k) {
      Prepared(scenario.m_Messages[n].m_Texts[k].c_str(), true,
               "scenario list " + std::to_string(n) + "/" + std::to_string(k));
    }
  }

  // The front end's message tables, as their screens bind them: the tips and the
  // campaign, scenario and narration texts.
  for (const tools::S_SAMPLE_ENTRY& entry : Entries()) {
    if (!entry.name.ends_with(".mes")) continue;
    CMesTable table;
    table.Attach(entry.bytes.data(), entry.bytes.size());
    EXPECT_GT(table.GetCount(), 0u) << entry.name;
    for (uint32_t k = 0; k < table.GetCount(); ++k) Check(table.GetText(k), entry.name + "/" + std::to_string(k));
  }
  EXPECT_GT(dwTexts, 4000u) << "the tables were all read";
}

// The results, the challenge's records and the course tables name officers by their
// unit type's name row: each officer has a name of its own, so no two records read
// alike; and a character a new game plays carries a name as long as a name field shows,
// so played battles meet the layouts that fit a name with one at its longest.
TEST(SampleOfficerNames, EachOfficerHasItsOwnNameAndOneIsAsLongAsANameFieldShows) {
  const auto rows = tools::BuildSampleUnitTypes();
  std::map<std::string, int32_t> officerOf;
  const auto pNewGame = std::make_unique<CGameData>();
  size_t nLongestPlayable = 0;
  for (int32_t t = 0; t < kNamedOfficerTypeLimit; ++t) {
    const int32_t nName = rows[static_cast<size_t>(t)][S_UNIT_TYPE::kWordType];
    ASSERT_GE(nName, 0) << "officer " << t;
    ASSERT_LT(nName, static_cast<int32_t>(kOfficerNameCount)) << "officer " << t;
    const std::string name = GetOfficerNameText(static_cast<uint32_t>(nName));
    EXPECT_FALSE(name.empty()) << "officer " << t;
    const auto [it, bNew] = officerOf.emplace(name, t);
    EXPECT_TRUE(bNew) << "officers " << it->second << " and " << t << " both read " << Cp1251ToUtf8(name);
    EXPECT_LE(name.size(), CBattleMessageWindow::kNameGlyphs) << Cp1251ToUtf8(name);
    if (t < static_cast<int32_t>(kCharaCount) && pNewGame->m_aCharaRecord[t].m_byUnlocked != 0) {
      nLongestPlayable = std::max(nLongestPlayable, name.size());
    }
  }
  // CP1251: a glyph a byte.
  EXPECT_EQ(nLongestPlayable, CBattleMessageWindow::kNameGlyphs);
}

}  // namespace
