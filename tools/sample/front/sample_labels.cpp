#include "tools/sample/front/sample_labels.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "engine/render/dx9_formats.h"
#include "platform/text_cp1251.h"
#include "tools/sample/front/sample_title.h"
#include "tools/sample/front/sample_ui.h"
#include "tools/ui/font_rasteriser.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/atlases/camp_atlas.h"
#include "ui/atlases/result_atlas.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/resources/officer_names.h"
#include "ui/text/font_set.h"

namespace tools {

namespace {

using namespace plat::literals;

constexpr uint32_t kClear = 0x00000000u;

template <size_t N>
std::string W(const plat::Cp1251Text<N>& text) {
  return std::string(text.view());
}

// --- the common UI sheet --------------------------------------------------------------

constexpr uint32_t kAnswerEntry = 25;        // 1 x 4: yes, no, then both under the cursor
constexpr uint32_t kCommandLitEntry = 61;    // 1 x 19: the command menu's row under a cursor
constexpr uint32_t kCommandEntry = 90;       // 1 x 19: its other rows
constexpr uint32_t kSectionEntry = 79;       // 1 x 6: the menu frame's section, by layout mode
constexpr uint32_t kInfoRowEntry = 86;       // 1 x 18: the information rows' labels
constexpr uint32_t kPauseLabelEntry = 87;    // 1 x 11: the pause pages' labels
constexpr uint32_t kTimeLabelEntry = 88;     // 1 x 2: time, rating
constexpr uint32_t kPauseTitleEntry = 89;    // 1 x 12: the pause pages' titles
constexpr uint32_t kPlayerBadgeEntry = 53;   // 1 x 2: player 1, player 2
constexpr uint32_t kCommandRows = 19;

// The battle menu's commands, by command id.
std::vector<std::string> CommandWords() {
  std::vector<std::string> as = {
      W("ПЕРСОНАЖ"_cp1251),          W("ПЕРСОНАЖ"_cp1251),       W("УСЛОВИЯ БИТВЫ"_cp1251),
      W("ЗАДАНИЯ"_cp1251),           W("ЦЕЛЬ БИТВЫ"_cp1251),     W("СВЕДЕНИЯ О БИТВЕ"_cp1251),
      W("ЖУРНАЛ БИТВЫ"_cp1251),      W("ИГРОК 2 УХОДИТ"_cp1251), W("ПРОМЕЖУТОЧНОЕ СОХРАНЕНИЕ"_cp1251),
      W("ВЫЙТИ ИЗ БИТВЫ"_cp1251),    W("НАЧАТЬ БИТВУ"_cp1251),   W("ВЕРНУТЬСЯ К БИТВЕ"_cp1251),
      W("ВЫБОР ОРУЖИЯ"_cp1251),      W("ВЫБОР КОНЯ"_cp1251),     W("НАВЫКИ"_cp1251),
      W("ОРУЖИЕ"_cp1251),            W("КОНЬ"_cp1251),
  };
  as.resize(kCommandRows);
  return as;
}

// The title entries' names, one line each: the sections of the front-end screens.
std::vector<std::string> SectionWords() {
  std::vector<std::string> as;
  for (uint32_t e : {0u, 1u, 2u, 3u, 4u, 5u}) {
    std::string s = GetSampleTitleEntryName(e);
    std::replace(s.begin(), s.end(), '\n', ' ');
    as.push_back(s);
  }
  return as;
}

}  // namespace

std::vector<S_SAMPLE_LABEL_GRID> SampleUiSheetLabels() {
  std::vector<S_SAMPLE_LABEL_GRID> aGrids;
  aGrids.push_back({&g_UiAtlas[kAnswerEntry], 1, 4,
                    {W("ДА"_cp1251), W("НЕТ"_cp1251), W("ДА"_cp1251), W("НЕТ"_cp1251)}, 2, ESampleLabelAlign::kCentre});
  aGrids.push_back({&g_UiAtlas[kCommandLitEntry], 1, kCommandRows, CommandWords(), 0, ESampleLabelAlign::kLeft});
  aGrids.push_back({&g_UiAtlas[kCommandEntry], 1, kCommandRows, CommandWords(), ~0u, ESampleLabelAlign::kLeft});
  aGrids.push_back({&g_UiAtlas[kSectionEntry], 1, 6, SectionWords(), ~0u, ESampleLabelAlign::kCentre});
  aGrids.push_back({&g_UiAtlas[kInfoRowEntry],
                    1,
                    18,
                    {W("ЗВАНИЕ"_cp1251), W("ОПЫТ"_cp1251), W("АТАКА"_cp1251), W("ЗАЩИТА"_cp1251), W("СКОРОСТЬ"_cp1251),
                     W("ВЫНОСЛ."_cp1251), W("КОНЬ"_cp1251), W("ОРУЖИЕ"_cp1251), W("СВОЙСТВО"_cp1251), W("УМЕНИЕ"_cp1251),
                     W("УРОВЕНЬ"_cp1251)},
                    ~0u,
                    ESampleLabelAlign::kLeft});
  aGrids.push_back({&g_UiAtlas[kPauseLabelEntry],
                    1,
                    11,
                    {W("НАГРАДА"_cp1251), W("ВЛАДЕЛЕЦ"_cp1251), W("ПРОЧНОСТЬ"_cp1251), W("ВОЙСКО"_cp1251),
                     W("ПРИКАЗ"_cp1251), W("КОМАНДИРЫ"_cp1251), W("ПОБЕДА"_cp1251), W("ПОРАЖЕНИЕ"_cp1251),
                     W("ЗАДАНИЕ 1"_cp1251), W("ЗАДАНИЕ 2"_cp1251), W("ЗАДАНИЕ 3"_cp1251)},
                    ~0u,
                    ESampleLabelAlign::kCentre});
  aGrids.push_back({&g_UiAtlas[kPlayerBadgeEntry], 1, 2, {W("И1"_cp1251), W("И2"_cp1251)}, ~0u, ESampleLabelAlign::kCentre});
  aGrids.push_back(
      {&g_UiAtlas[kTimeLabelEntry], 1, 2, {W("ВРЕМЯ"_cp1251), W("ОЦЕНКА"_cp1251)}, ~0u, ESampleLabelAlign::kCentre});
  aGrids.push_back({&g_UiAtlas[kPauseTitleEntry],
                    1,
                    12,
                    {W("ПЕРСОНАЖ"_cp1251), W("ПЕРСОНАЖ"_cp1251), W("УСЛОВИЯ БИТВЫ"_cp1251), W("ЗАДАНИЯ"_cp1251),
                     W("ЦЕЛЬ БИТВЫ"_cp1251), W("СВЕДЕНИЯ О БИТВЕ"_cp1251), W("ЖУРНАЛ БИТВЫ"_cp1251),
                     W("ВЫБОР ОРУЖИЯ"_cp1251), W("ВЫБОР КОНЯ"_cp1251), W("НАВЫКИ"_cp1251), W("ОРУЖИЕ"_cp1251),
                     W("КОНЬ"_cp1251)},
                    ~0u,
                    ESampleLabelAlign::kCentre});
  return aGrids;
}

namespace {

// --- the options pack -------------------------------------------------------------------

// The options screen's rows by row id (id 5 is never shown).
std::vector<std::string> OptionRowWords() {
  return {
      W("ИГРА"_cp1251),                W("УПРАВЛЕНИЕ"_cp1251),        W("ЗВУК"_cp1251),
      W("СОХРАНЕНИЕ И ЗАГРУЗКА"_cp1251), W("ИЗОБРАЖЕНИЕ"_cp1251),     std::string(),
      W("АВТОРЫ ИГРЫ"_cp1251),         W("МИНИКАРТА"_cp1251),         W("СУБТИТРЫ"_cp1251),
      W("ПО УМОЛЧАНИЮ"_cp1251),        W("ИГРОК 1"_cp1251),           W("ИГРОК 2"_cp1251),
      W("ИНВЕРСИЯ ВВЕРХ/ВНИЗ"_cp1251), W("ИНВЕРСИЯ ВЛЕВО/ВПРАВО"_cp1251), W("НАЗНАЧЕНИЕ КЛАВИШ"_cp1251),
      W("ГРОМКОСТЬ МУЗЫКИ"_cp1251),    W("ГРОМКОСТЬ ЗВУКОВ"_cp1251),  W("ГРОМКОСТЬ ГОЛОСОВ"_cp1251),
      W("ПРОСЛУШАТЬ МУЗЫКУ"_cp1251),   W("СОХРАНИТЬ"_cp1251),         W("ЗАГРУЗИТЬ"_cp1251),
      W("ВИБРАЦИЯ"_cp1251),            W("ПРОПУСК КАДРОВ"_cp1251),    W("ДЕТАЛИ"_cp1251),
      W("РАЗРЕШЕНИЕ"_cp1251),          W("ПОЛНЫЙ ЭКРАН"_cp1251),      W("ЯРКОСТЬ"_cp1251),
      W("КАЧЕСТВО ГРАФИКИ"_cp1251),    W("ДЕТАЛИЗАЦИЯ"_cp1251),       W("ГЛУБИНА РЕЗКОСТИ"_cp1251),
      W("СГЛАЖИВАНИЕ"_cp1251),         W("ФИЛЬТРАЦИЯ ТЕКСТУР"_cp1251), W("СВЕЧЕНИЕ"_cp1251),
      W("ВСЕ ЭФФЕКТЫ"_cp1251),         W("ШЕЙДЕРЫ"_cp1251),           W("ДАЛЬНОСТЬ ОБЗОРА"_cp1251),
      W("КАЧЕСТВО ТЕНЕЙ"_cp1251),
  };
}

// The 7-word strip: the minimap's modes, two unused words, the camera's two ways.
std::vector<std::string> OptionShortWords() {
  return {W("БОЛЬШАЯ"_cp1251), W("МАЛАЯ"_cp1251),   W("НЕТ"_cp1251),     std::string(),
          std::string(),       W("ОБЫЧНО"_cp1251), W("ОБРАТНО"_cp1251)};
}

// The 20-word strip: on and off, the levels of the detail rows, the texture filters.
std::vector<std::string> OptionWords() {
  return {W("ВКЛ"_cp1251),      W("ВЫКЛ"_cp1251),     W("ВЫСОКАЯ"_cp1251),  W("СРЕДНЯЯ"_cp1251),
          W("НИЗКАЯ"_cp1251),   std::string(),        std::string(),        W("ВЫСОКОЕ"_cp1251),
          W("СРЕДНЕЕ"_cp1251),  W("НИЗКОЕ"_cp1251),   W("СВОЁ"_cp1251),     W("ДАЛЕКО"_cp1251),
          W("СРЕДНЕ"_cp1251),   W("БЛИЗКО"_cp1251),   W("АНИЗОТР."_cp1251), W("ТРИЛИН."_cp1251),
          W("БИЛИН."_cp1251),   W("ВЫСОКИЕ"_cp1251),  W("СРЕДНИЕ"_cp1251),  W("НИЗКИЕ"_cp1251)};
}

}  // namespace

std::vector<S_SAMPLE_LABEL_GRID> SampleOptionLabels() {
  const std::vector<std::string> asTitles = {W("НАСТРОЙКИ"_cp1251), W("ИГРА"_cp1251),
                                             W("УПРАВЛЕНИЕ"_cp1251), W("ЗВУК"_cp1251),
                                             W("СОХРАНЕНИЕ И ЗАГРУЗКА"_cp1251), W("ИЗОБРАЖЕНИЕ"_cp1251)};
  return {
      {&g_OptionAtlas[3], 1, kOptionTitleCells, asTitles, ~0u, ESampleLabelAlign::kCentre},
      {&g_OptionAtlas[5], 1, kOptionLabelRows, OptionRowWords(), ~0u, ESampleLabelAlign::kLeft},
      {&g_OptionAtlas[6], 1, kOptionLabelRows, OptionRowWords(), 0, ESampleLabelAlign::kLeft},
      {&g_OptionAtlas[7], 1, 7, OptionShortWords(), ~0u, ESampleLabelAlign::kCentre},
      {&g_OptionAtlas[8], 1, 7, OptionShortWords(), 0, ESampleLabelAlign::kCentre},
      {&g_OptionAtlas[9], 1, 20, OptionWords(), ~0u, ESampleLabelAlign::kCentre},
      {&g_OptionAtlas[10], 1, 20, OptionWords(), 0, ESampleLabelAlign::kCentre},
  };
}

std::vector<S_SAMPLE_LABEL_GRID> SampleResultLabels() {
  // Titles by page id; the tally's labels by cell (cell 4 is not shown).
  return {
      {&g_ResultAtlas[0],
       1,
       kResultTitleRows,
       {W("ИТОГИ БИТВЫ"_cp1251), W("НАВЫКИ"_cp1251), W("ОРУЖИЕ"_cp1251), W("РОСТ КОНЯ"_cp1251), W("НОВЫЙ КОНЬ"_cp1251)},
       ~0u,
       ESampleLabelAlign::kCentre},
      {&g_ResultAtlas[1],
       1,
       kResultLabelRows,
       {W("ОПЫТ ЗА БИТВУ"_cp1251), W("БОНУС"_cp1251), W("ВСЕГО"_cp1251), W("ПОВЕРЖЕНО"_cp1251), W("ОПЫТ"_cp1251),
        W("УСЛОВИЯ"_cp1251), W("ЗАСЛУГИ"_cp1251), W("ВРЕМЯ"_cp1251), W("СЕРИЯ"_cp1251), W("НОВЫЕ УРОВНИ"_cp1251)},
       ~0u,
       ESampleLabelAlign::kLeft},
  };
}

std::vector<S_SAMPLE_LABEL_GRID> SampleCampLabels() {
  // The camp's rows are drawn at the width of their cells, so their words start as far
  // in as the options screen's.
  constexpr uint32_t kCampIndent = 48;
  // The top menu's rows: officers, horses, an unused row, then the officer's four kinds.
  const std::vector<std::string> asMenu = {W("ПЕРСОНАЖИ"_cp1251), W("КОНИ"_cp1251),   std::string(),
                                           W("ОРУЖИЕ"_cp1251),    W("НАВЫКИ"_cp1251), W("ВИДЕО"_cp1251),
                                           W("ГОЛОСА"_cp1251)};
  return {
      {&g_CampAtlas[kCampAtlasMenuImages], 1, kCampMenuImageRows, asMenu, 0, ESampleLabelAlign::kLeft, kCampIndent},
      {&g_CampAtlas[kCampAtlasMenuImagesOther], 1, kCampMenuImageRows, asMenu, ~0u, ESampleLabelAlign::kLeft,
       kCampIndent},
      {&g_CampAtlas[kCampAtlasSoundHeaders],
       1,
       4,
       {W("ЗВУКИ БОЯ"_cp1251), W("КЛИЧИ"_cp1251), W("РЕПЛИКИ"_cp1251), W("ДИАЛОГИ"_cp1251)},
       ~0u,
       ESampleLabelAlign::kCentre},
      {&g_CampAtlas[kCampAtlasTitles],
       1,
       kCampTitleCells,
       {W("ЛАГЕРЬ"_cp1251), W("ПЕРСОНАЖИ"_cp1251), W("ОРУЖИЕ"_cp1251), W("ДРЕВО НАВЫКОВ"_cp1251), W("ВИДЕО"_cp1251),
        W("ГОЛОСА И ЗВУКИ"_cp1251), W("КОНИ"_cp1251)},
       ~0u,
       ESampleLabelAlign::kCentre},
  };
}

namespace {

// Words in the cell (x, y, w, h) of an image: bold, sized by the cell's height and its
// line count, a margin kept at the sides, squeezed when wider than the cell.
void DrawCellWords(CFontRasteriser* pFont, CCoverageImage* pImage, std::string_view sWords, uint32_t x, uint32_t y,
                   uint32_t w, uint32_t h, ESampleLabelAlign eAlign, uint32_t dwIndent = 0) {
  if (sWords.empty()) return;
  const float fLines = static_cast<float>(1 + std::count(sWords.begin(), sWords.end(), '\n'));
  const float fPixelSize = static_cast<float>(h) * 0.62f / (1.0f + (fLines - 1.0f) * 1.2f);
  const float fMargin = std::min(static_cast<float>(w) * 0.1f, static_cast<float>(h) * 0.25f + 2.0f);
  const float fIndent = dwIndent != 0 ? static_cast<float>(dwIndent) : static_cast<float>(w) * 0.1f;
  const float fLeft = eAlign == ESampleLabelAlign::kLeft ? fIndent : fMargin;
  const float fX = static_cast<float>(x) + fLeft, fW = static_cast<float>(w) - fLeft - fMargin;
  if (eAlign == ESampleLabelAlign::kLeft) {
    pFont->DrawLeftAligned(pImage, sWords, fPixelSize, fX, static_cast<float>(y), fW, static_cast<float>(h));
  } else {
    pFont->DrawCentred(pImage, sWords, fPixelSize, fX, static_cast<float>(y), fW, static_cast<float>(h));
  }
}

// The outline's width for words in cells of a height.
uint32_t OutlineRadius(uint32_t dwCellHeight) { return dwCellHeight >= 40 ? 2 : 1; }

}  // namespace

void PaintSampleLabels(std::vector<CBlockPage>* pPages, std::span<const S_SAMPLE_LABEL_GRID> aGrids) {
  CFontRasteriser font(kSampleBoldFontFile);
  for (const S_SAMPLE_LABEL_GRID& grid : aGrids) {
    const S_UI_ATLAS_ENTRY& e = *grid.pEntry;
    if (e.wPage >= pPages->size()) throw std::runtime_error("word grid of entry " + std::to_string(e.wId) + ": no page");
    CBlockPage& page = (*pPages)[e.wPage];
    page.Fill(e.wX, e.wY, e.wWidth, e.wHeight, kClear);
    const uint32_t dwColumns = std::max(grid.dwColumns, 1u);
    const uint32_t dwCellW = e.wWidth / dwColumns;
    const uint32_t dwCellH = e.wHeight / std::max(grid.dwRows, 1u);
    for (uint32_t k = 0; k < grid.asWords.size() && k < dwColumns * grid.dwRows; ++k) {
      if (grid.asWords[k].empty()) continue;
      CCoverageImage cell(dwCellW, dwCellH);
      DrawCellWords(&font, &cell, grid.asWords[k], 0, 0, dwCellW, dwCellH, grid.eAlign, grid.dwIndent);
      page.PaintCoverage(e.wX + (k % dwColumns) * dwCellW, e.wY + (k / dwColumns) * dwCellH, cell,
                         k >= grid.dwFirstLitCell ? kSampleLabelLitInk : kSampleLabelInk, kClear,
                         cell.Grown(OutlineRadius(dwCellH)), kSampleLabelOutline);
    }
  }
}

namespace {

template <size_t N>
Gt1gFile LabelledAtlasFile(const S_UI_ATLAS_ENTRY (&aEntries)[N], const std::vector<S_SAMPLE_LABEL_GRID>& aGrids,
                           uint32_t dwWrapPages) {
  std::vector<CBlockPage> aPages = PaintSampleAtlasPages(aEntries);
  PaintSampleLabels(&aPages, aGrids);
  return MakeSampleAtlasFile(aPages, dwWrapPages);
}

}  // namespace

// The options screen's overlays scroll with wrapped addressing.
Gt1gFile BuildSampleOptionFile() { return LabelledAtlasFile(g_OptionAtlas, SampleOptionLabels(), 3); }
std::vector<uint8_t> BuildSampleOptionPack() { return BuildUiTexturePack(BuildSampleOptionFile()); }
Gt1gFile BuildSampleResultFile() { return LabelledAtlasFile(g_ResultAtlas, SampleResultLabels(), 0); }
std::vector<uint8_t> BuildSampleResultPack() { return BuildUiTexturePack(BuildSampleResultFile()); }

Gt1gFile BuildSampleCampFile() {
  std::vector<CBlockPage> aPages = PaintSampleAtlasPages(g_CampAtlas);
  PaintSampleLabels(&aPages, SampleCampLabels());
  return MakeSampleAtlasFile(aPages, 0);
}
std::vector<uint8_t> BuildSampleCampPack() { return BuildUiTexturePack(BuildSampleCampFile()); }

namespace {

// Plates 0 to 331 lie 80 a page on pages 0 to 4 in five columns of 100 texels; the wider
// ones from 332 on lie on page 5 in four columns of 128; every row is 32 texels.
constexpr uint32_t kFirstWidePlate = 332;
constexpr uint32_t kPlateHeight = 32;

}  // namespace

S_SAMPLE_PLATE_CELL GetSampleNamePlateCell(uint32_t dwPlate) {
  if (dwPlate < kFirstWidePlate) {
    const uint32_t k = dwPlate % 80;
    return {dwPlate / 80, (k % 5) * 100, (k / 5) * kPlateHeight, 100, kPlateHeight};
  }
  const uint32_t k = dwPlate - kFirstWidePlate;
  return {kNamePlatePages - 1, (k % 4) * 128, (k / 4) * kPlateHeight, 128, kPlateHeight};
}

Gt1gFile BuildSampleNamePlateFile() {
  CFontRasteriser font(kSampleBoldFontFile);
  std::vector<CBlockPage> aPages;
  for (uint32_t p = 0; p < kNamePlatePages; ++p) aPages.emplace_back(9, 9, zeb2::kDX9FormatDXT5);
  for (uint32_t k = 0; k < kNamePlateCount && k < kOfficerNameCount; ++k) {
    const S_SAMPLE_PLATE_CELL cell = GetSampleNamePlateCell(k);
    CCoverageImage image(cell.w, cell.h);
    DrawCellWords(&font, &image, GetOfficerNameText(k), 0, 0, cell.w, cell.h, ESampleLabelAlign::kCentre);
    aPages[cell.dwPage].PaintCoverage(cell.x, cell.y, image, kSampleLabelInk, kClear, image.Grown(1), kSampleLabelOutline);
  }
  Gt1gFile file;
  for (const CBlockPage& page : aPages) file.aTextures.push_back(page.Texture());
  return file;
}

std::vector<uint8_t> BuildSampleNamePlatePack() { return BuildUiTexturePack(BuildSampleNamePlateFile()); }

}  // namespace tools
