#include "tools/sample/front/sample_title.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/text_cp1251.h"
#include "tools/sample/front/sample_block_page.h"
#include "tools/sample/front/sample_ui.h"
#include "tools/ui/font_rasteriser.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/atlases/screen_atlases.h"

namespace tools {

namespace {

using namespace plat::literals;

constexpr uint32_t kEntries = 8;
constexpr uint32_t kPressStartEntry = 12;
constexpr uint32_t kDescriptionEntry = 17;  // one cell a line, one line per entry
constexpr uint32_t kFirstPlateEntry = 22;   // two plates per entry: plain, then lit
constexpr uint32_t kWideLayers = 3;
constexpr uint32_t kContinueFrameEntry = 15;
constexpr uint32_t kPanelRim = 0xFFC8D0DCu;
constexpr uint32_t kPanelBody = 0xFF10141Cu;

constexpr uint32_t kTitleInk = 0xFFFFFFFFu;
constexpr uint32_t kTitleLitInk = 0xFFFFE89Au;
constexpr uint32_t kTitleClear = 0x00000000u;
constexpr uint32_t kTitleOutline = 0xE0101010u;

// The tables below name CP1251 constants (plat::kCp1251) rather than hold "..."_cp1251
// literals: clang 14 crashes printing such a literal when it tries a static's initialiser
// as a constant.
constexpr std::array<std::string_view, kEntries> kEntryNames = {
    plat::kCp1251<"РЕЖИМ\nРАВОК">.view(), plat::kCp1251<"СВОБОДНАЯ\nИГРА">.view(), plat::kCp1251<"РЕЖИМ\nИСПЫТАНИЙ">.view(),
    plat::kCp1251<"ЛАГЕРЬ">.view(),       plat::kCp1251<"СЛОВАРЬ">.view(),         plat::kCp1251<"НАСТРОЙКИ">.view(),
    plat::kCp1251<"ПРОДОЛЖИТЬ">.view(),   plat::kCp1251<"ВЫХОД">.view(),
};

constexpr std::array<std::string_view, kEntries> kEntryDescriptions = {
    plat::kCp1251<"Пройдите путь героя от первой битвы до последней.">.view(),
    plat::kCp1251<"Сразитесь в любой открытой битве за любого персонажа.">.view(),
    plat::kCp1251<"Проверьте себя в особых испытаниях на время и на счёт.">.view(),
    plat::kCp1251<"Укрепляйте персонажей, коней и оружие между битвами.">.view(),
    plat::kCp1251<"Узнайте больше о персонажах, битвах и мире игры.">.view(),
    plat::kCp1251<"Измените управление, звук, изображение и сохранения.">.view(),
    plat::kCp1251<"Вернитесь в битву, сохранённую посреди боя.">.view(),
    plat::kCp1251<"Завершите игру.">.view(),
};

// Words in a band of an atlas rectangle: the text centred in the band less a margin,
// in dwInk on dwGround, with a dark outline where the ground is clear (the picture is
// drawn over whatever lies below it).
void PaintWords(CBlockPage* pPage, CFontRasteriser* pFont, const S_UI_ATLAS_ENTRY& entry, uint32_t dwY, uint32_t dwH,
                const std::string& sText, float fPixelSize, uint32_t dwMargin, uint32_t dwInk, uint32_t dwGround) {
  CCoverageImage image(entry.wWidth, dwH);
  pFont->DrawCentred(&image, sText, fPixelSize, static_cast<float>(dwMargin), 0.0f,
                     static_cast<float>(entry.wWidth - 2 * dwMargin), static_cast<float>(dwH));
  if ((dwGround >> 24) == 0) {
    pPage->PaintCoverage(entry.wX, dwY, image, dwInk, dwGround, image.Grown(2), kTitleOutline);
  } else {
    pPage->PaintCoverage(entry.wX, dwY, image, dwInk, dwGround);
  }
}

}  // namespace

std::string GetSampleTitleEntryName(uint32_t dwEntry) {
  return dwEntry < kEntries ? std::string(kEntryNames[dwEntry]) : "";
}
std::string GetSampleTitleEntryDescription(uint32_t dwEntry) {
  return dwEntry < kEntries ? std::string(kEntryDescriptions[dwEntry]) : "";
}

Gt1gFile BuildSampleTitleFile() {
  std::vector<CBlockPage> aPages = PaintSampleAtlasPages(g_TitleAtlas);
  CFontRasteriser bold(kSampleBoldFontFile);
  CFontRasteriser regular(kSampleFontFile);

  // The ring plates: the name across the middle of the plate, on a darker band.
  for (uint32_t e = 0; e < kEntries; ++e) {
    for (uint32_t dwLit = 0; dwLit < 2; ++dwLit) {
      const S_UI_ATLAS_ENTRY& plate = g_TitleAtlas[kFirstPlateEntry + 2 * e + dwLit];
      CBlockPage& page = aPages[plate.wPage];
      const uint32_t dwColour = SampleAtlasEntryColour(plate.wId);
      const uint32_t dwBandY = plate.wY + plate.wHeight / 2 - 48;
      page.FillFramed(plate.wX + 8, dwBandY, plate.wWidth - 16, 96, CBlockPage::Darker(dwColour));
      PaintWords(&page, &bold, plate, dwBandY + 4, 88, std::string(kEntryNames[e]), 32.0f, 16,
                 dwLit != 0 ? kTitleLitInk : kTitleInk, CBlockPage::Darker(dwColour));
    }
  }

  // The description lines, light words on clear texels over the description bar.
  const S_UI_ATLAS_ENTRY& lines = g_TitleAtlas[kDescriptionEntry];
  const uint32_t dwLineHeight = lines.wHeight / kEntries;
  CBlockPage& linePage = aPages[lines.wPage];
  linePage.Fill(lines.wX, lines.wY, lines.wWidth, lines.wHeight, kTitleClear);
  for (uint32_t e = 0; e < kEntries; ++e) {
    PaintWords(&linePage, &regular, lines, lines.wY + e * dwLineHeight, dwLineHeight,
               std::string(kEntryDescriptions[e]), 24.0f, 8, kTitleInk, kTitleClear);
  }

  // The continue panel's frame, cut in nine by the panel: a light rim round a body of a
  // middle shade, so that both the panel's white time and its dark name plates read.
  const S_UI_ATLAS_ENTRY& frame = g_TitleAtlas[kContinueFrameEntry];
  CBlockPage& framePage = aPages[frame.wPage];
  framePage.Fill(frame.wX, frame.wY, frame.wWidth, frame.wHeight, kPanelRim);
  framePage.Fill(frame.wX + 8, frame.wY + 8, frame.wWidth - 16, frame.wHeight - 16, kPanelBody);

  // The press-start caption.
  const S_UI_ATLAS_ENTRY& caption = g_TitleAtlas[kPressStartEntry];
  CBlockPage& captionPage = aPages[caption.wPage];
  captionPage.Fill(caption.wX, caption.wY, caption.wWidth, caption.wHeight, kTitleClear);
  PaintWords(&captionPage, &bold, caption, caption.wY, caption.wHeight, std::string("НАЖМИТЕ ЛЮБУЮ КЛАВИШУ"_cp1251.view()),
             34.0f, 8, kTitleInk, kTitleClear);

  return MakeSampleAtlasFile(aPages, kWideLayers);
}

std::vector<uint8_t> BuildSampleTitlePack() { return BuildUiTexturePack(BuildSampleTitleFile()); }

}  // namespace tools
