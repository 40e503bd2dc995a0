#include "tools/sample/front/sample_labels.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "battle/tables/battle_texts.h"
#include "engine/render/dx9_formats.h"
#include "platform/text_cp1251.h"
#include "tools/sample/front/sample_dictionary.h"
#include "tools/sample/front/sample_title.h"
#include "tools/ui/font_rasteriser.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/atlases/camp_atlas.h"
#include "ui/atlases/challenge_atlases.h"
#include "ui/atlases/dictionary_atlas.h"
#include "ui/atlases/front_atlases.h"
#include "ui/atlases/result_atlas.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/atlases/story_atlases.h"
#include "ui/resources/officer_names.h"
#include "ui/text/font_set.h"

namespace tools {

namespace {

using namespace plat::literals;

constexpr uint32_t kClear = 0x00000000u;
constexpr ESampleLabelAlign kLeft = ESampleLabelAlign::kLeft;
constexpr ESampleLabelAlign kCentre = ESampleLabelAlign::kCentre;
constexpr uint32_t kRowGround = kSampleLabelRowGround;

template <size_t N>
std::string W(const plat::Cp1251Text<N>& text) {
  return std::string(text.view());
}

// The battles of free mode (0 to 18), as its lists and strips name them.
constexpr uint32_t kFreeBattles = 19;

// One picture holding one word.
S_SAMPLE_LABEL_GRID Single(const S_UI_ATLAS_ENTRY& entry, std::string sWord) {
  return {&entry, 1, 1, {std::move(sWord)}, 0, kCentre, 0};
}

// The battle names of the game's 24-name table, from the first on.
std::vector<std::string> BattleNames(uint32_t dwCount) {
  std::vector<std::string> as;
  for (uint32_t b = 0; b < dwCount; ++b) as.push_back(GetFreeBattleName(b));
  return as;
}

// Words numbered 1 to dwCount after a lead word.
std::vector<std::string> Numbered(const std::string& sLead, uint32_t dwCount) {
  std::vector<std::string> as;
  for (uint32_t n = 1; n <= dwCount; ++n) as.push_back(sLead + " " + std::to_string(n));
  return as;
}

// --- the common UI sheet --------------------------------------------------------------

constexpr uint32_t kAnswerEntry = 25;        // 1 x 4: yes, no, then both under the cursor
constexpr uint32_t kCommandLitEntry = 61;    // 1 x 19: the command menu's row under a cursor
constexpr uint32_t kCommandEntry = 90;       // 1 x 19: its other rows
constexpr uint32_t kSectionEntry = 79;       // 1 x 6: the menu frame's section, by layout mode
constexpr uint32_t kInfoRowEntry = 86;       // 1 x 18: the information rows' labels
constexpr uint32_t kInfoRowCells = 18;
constexpr uint32_t kPauseLabelEntry = 87;    // 1 x 11: the pause pages' labels
constexpr uint32_t kTimeLabelEntry = 88;     // 1 x 2: time, rating
constexpr uint32_t kPauseTitleEntry = 89;    // 1 x 12: the pause pages' titles
constexpr uint32_t kPlayerBadgeEntry = 53;   // 1 x 2: player 1, player 2
constexpr uint32_t kDifficultyEntry = 30;    // 1 x 5: the difficulties' badges
constexpr uint32_t kChoicePanelTitleEntry = 114;  // the title of the difficulty strip
constexpr uint32_t kCampaignBannerEntry = 146;     // + campaign: the campaign's title banner
constexpr uint32_t kCampaignCount = 17;
// The battle's closing announcement, one word picture an outcome: a won battle, a lost
// one, a player's officer defeated, a challenge course ended, the timed course failed.
constexpr uint32_t kAnnounceWonEntry = 163;
constexpr uint32_t kAnnounceLostEntry = 164;
constexpr uint32_t kAnnounceFallenEntry = 165;
constexpr uint32_t kAnnounceCourseEndEntry = 166;
constexpr uint32_t kAnnounceCourseFailedEntry = 167;
constexpr uint32_t kCommandRows = 19;
// The command menus draw a row's label from 64 units right of the row, and the menu
// frame's left panel covers the label's first 38 units: the words start clear of it.
constexpr uint32_t kCommandIndent = 48;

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


// The information rows' labels by cell: an officer's rank, experience, four stats, horse,
// weapon, attribute, skill and the points of the last battle; then a horse's stats (the
// speed is the officers' cell 4) and skills, a weapon's power and abilities.
std::vector<std::string> InfoRowWords() {
  return {W("ЗВАНИЕ"_cp1251),   W("ОПЫТ"_cp1251),     W("АТАКА"_cp1251),  W("ЗАЩИТА"_cp1251), W("СКОРОСТЬ"_cp1251),
          W("ВЫНОСЛ."_cp1251),  W("КОНЬ"_cp1251),     W("ОРУЖИЕ"_cp1251), W("СВОЙСТВО"_cp1251), W("УМЕНИЕ"_cp1251),
          W("ЗА БИТВУ"_cp1251), W("УРОВЕНЬ"_cp1251),  W("МОЩЬ"_cp1251),   W("ПРЫЖОК"_cp1251), W("РЫВОК"_cp1251),
          W("НАВЫКИ"_cp1251),   W("СИЛА"_cp1251),     W("СВОЙСТВА"_cp1251)};
}

// The difficulties' names, easiest first, as every difficulty strip and badge shows them.
std::vector<std::string> Difficulties() {
  return {W("ЛЁГКИЙ"_cp1251), W("ОБЫЧНЫЙ"_cp1251), W("ТРУДНЫЙ"_cp1251), W("МАСТЕР"_cp1251), W("ХАОС"_cp1251)};
}

std::vector<S_SAMPLE_LABEL_GRID> UiSheetGrids() {
  std::vector<S_SAMPLE_LABEL_GRID> grids = {
      {&g_UiAtlas[kAnswerEntry], 1, 4, {W("ДА"_cp1251), W("НЕТ"_cp1251), W("ДА"_cp1251), W("НЕТ"_cp1251)}, 0xC, kCentre, 0},
      {&g_UiAtlas[kCommandLitEntry], 1, kCommandRows, CommandWords(), kSampleAllCellsLit, kLeft, kCommandIndent,
       kRowGround},
      {&g_UiAtlas[kCommandEntry], 1, kCommandRows, CommandWords(), 0, kLeft, kCommandIndent, kRowGround},
      {&g_UiAtlas[kSectionEntry], 1, 6, SectionWords(), 0, kCentre, 0},
      {&g_UiAtlas[kInfoRowEntry], 1, kInfoRowCells, InfoRowWords(), 0, kLeft, 0},
      {&g_UiAtlas[kPauseLabelEntry],
       1,
       11,
       {W("НАГРАДА"_cp1251), W("ВЛАДЕЛЕЦ"_cp1251), W("ПРОЧНОСТЬ"_cp1251), W("ВОЙСКО"_cp1251), W("ПРИКАЗ"_cp1251),
        W("КОМАНДИРЫ"_cp1251), W("ПОБЕДА"_cp1251), W("ПОРАЖЕНИЕ"_cp1251), W("ЗАДАНИЕ 1"_cp1251), W("ЗАДАНИЕ 2"_cp1251),
        W("ЗАДАНИЕ 3"_cp1251)},
       0,
       kCentre,
       0},
      {&g_UiAtlas[kPlayerBadgeEntry], 1, 2, {W("И1"_cp1251), W("И2"_cp1251)}, 0, kCentre, 0},
      {&g_UiAtlas[kDifficultyEntry], 1, 5, Difficulties(), 0, kCentre, 0},
      Single(g_UiAtlas[kChoicePanelTitleEntry], W("СЛОЖНОСТЬ"_cp1251)),
      {&g_UiAtlas[kTimeLabelEntry], 1, 2, {W("ВРЕМЯ"_cp1251), W("ОЦЕНКА"_cp1251)}, 0, kCentre, 0},
      {&g_UiAtlas[kPauseTitleEntry],
       1,
       12,
       {W("ПЕРСОНАЖ"_cp1251), W("ПЕРСОНАЖ"_cp1251), W("УСЛОВИЯ БИТВЫ"_cp1251), W("ЗАДАНИЯ"_cp1251),
        W("ЦЕЛЬ БИТВЫ"_cp1251), W("СВЕДЕНИЯ О БИТВЕ"_cp1251), W("ЖУРНАЛ БИТВЫ"_cp1251), W("ВЫБОР ОРУЖИЯ"_cp1251),
        W("ВЫБОР КОНЯ"_cp1251), W("НАВЫКИ"_cp1251), W("ОРУЖИЕ"_cp1251), W("КОНЬ"_cp1251)},
       0,
       kCentre,
       0},
      // The victory in the lit ink, so it differs from every other outcome at a glance.
      {&g_UiAtlas[kAnnounceWonEntry], 1, 1, {W("ПОБЕДА"_cp1251)}, kSampleAllCellsLit, kCentre, 0},
      Single(g_UiAtlas[kAnnounceLostEntry], W("ПОРАЖЕНИЕ"_cp1251)),
      Single(g_UiAtlas[kAnnounceFallenEntry], W("ВЫ ПОВЕРЖЕНЫ"_cp1251)),
      Single(g_UiAtlas[kAnnounceCourseEndEntry], W("ИСПЫТАНИЕ\nЗАВЕРШЕНО"_cp1251)),
      Single(g_UiAtlas[kAnnounceCourseFailedEntry], W("ИСПЫТАНИЕ\nПРОВАЛЕНО"_cp1251)),
  };
  // The campaign select's title banners, one a campaign, each naming its campaign.
  const std::vector<std::string> asCampaigns = Numbered(W("ПОХОД"_cp1251), kCampaignCount);
  for (uint32_t k = 0; k < kCampaignCount; ++k) grids.push_back(Single(g_UiAtlas[kCampaignBannerEntry + k], asCampaigns[k]));
  return grids;
}

// The title sheet's sub-menu (a new campaign, a saved one), the continue panel's
// difficulty and stage names; the sheet's own words are sample_title.h's.
std::vector<S_SAMPLE_LABEL_GRID> TitleGrids() {
  return {
      {&g_TitleAtlas[19], 1, 2, {W("НОВАЯ ИГРА"_cp1251), W("ЗАГРУЗИТЬ"_cp1251)}, 0, kCentre, 0},
      {&g_TitleAtlas[40], 1, 5, Difficulties(), 0, kCentre, 0},
      {&g_TitleAtlas[41], 4, 6, BattleNames(24), 0, kCentre, 0},
  };
}

std::vector<S_SAMPLE_LABEL_GRID> OptionGrids() {
  const std::vector<std::string> asTitles = {W("НАСТРОЙКИ"_cp1251), W("ИГРА"_cp1251), W("УПРАВЛЕНИЕ"_cp1251),
                                             W("ЗВУК"_cp1251), W("СОХРАНЕНИЕ И ЗАГРУЗКА"_cp1251),
                                             W("ИЗОБРАЖЕНИЕ"_cp1251)};
  return {
      {&g_OptionAtlas[3], 1, kOptionTitleCells, asTitles, 0, kCentre, 0},
      {&g_OptionAtlas[5], 1, kOptionLabelRows, OptionRowWords(), 0, kLeft, 0, kRowGround},
      {&g_OptionAtlas[6], 1, kOptionLabelRows, OptionRowWords(), kSampleAllCellsLit, kLeft, 0, kRowGround},
      {&g_OptionAtlas[7], 1, 7, OptionShortWords(), 0, kCentre, 0},
      {&g_OptionAtlas[8], 1, 7, OptionShortWords(), kSampleAllCellsLit, kCentre, 0},
      {&g_OptionAtlas[9], 1, 20, OptionWords(), 0, kCentre, 0},
      {&g_OptionAtlas[10], 1, 20, OptionWords(), kSampleAllCellsLit, kCentre, 0},
  };
}

// The result's page titles by page id; the tally's labels by cell (cell 4 is not shown).
std::vector<S_SAMPLE_LABEL_GRID> ResultGrids() {
  return {
      {&g_ResultAtlas[0],
       1,
       kResultTitleRows,
       {W("ИТОГИ БИТВЫ"_cp1251), W("НАВЫКИ"_cp1251), W("ОРУЖИЕ"_cp1251), W("РОСТ КОНЯ"_cp1251), W("НОВЫЙ КОНЬ"_cp1251)},
       0,
       kCentre,
       0},
      {&g_ResultAtlas[1],
       1,
       kResultLabelRows,
       {W("ОПЫТ ЗА БИТВУ"_cp1251), W("БОНУС"_cp1251), W("ВСЕГО"_cp1251), W("ПОВЕРЖЕНО"_cp1251), W("ОПЫТ"_cp1251),
        W("УСЛОВИЯ"_cp1251), W("ЗАСЛУГИ"_cp1251), W("ВРЕМЯ"_cp1251), W("СЕРИЯ"_cp1251), W("НОВЫЕ УРОВНИ"_cp1251)},
       0,
       kLeft,
       0},
  };
}

std::vector<S_SAMPLE_LABEL_GRID> CampGrids() {
  // The top menu's rows: officers, horses, an unused row, then the officer's four
  // kinds. They are drawn at the width of their cells, so their words start as far in
  // as the options screen's.
  constexpr uint32_t kCampIndent = 48;
  const std::vector<std::string> asMenu = {W("ПЕРСОНАЖИ"_cp1251), W("КОНИ"_cp1251),   std::string(),
                                           W("ОРУЖИЕ"_cp1251),    W("НАВЫКИ"_cp1251), W("ВИДЕО"_cp1251),
                                           W("ГОЛОСА"_cp1251)};
  return {
      {&g_CampAtlas[kCampAtlasMenuImages], 1, kCampMenuImageRows, asMenu, kSampleAllCellsLit, kLeft, kCampIndent,
       kRowGround},
      {&g_CampAtlas[kCampAtlasMenuImagesOther], 1, kCampMenuImageRows, asMenu, 0, kLeft, kCampIndent, kRowGround},
      {&g_CampAtlas[kCampAtlasSoundHeaders],
       1,
       4,
       {W("ЗВУКИ БОЯ"_cp1251), W("КЛИЧИ"_cp1251), W("РЕПЛИКИ"_cp1251), W("ДИАЛОГИ"_cp1251)},
       0,
       kCentre,
       0},
      {&g_CampAtlas[kCampAtlasTitles],
       1,
       kCampTitleCells,
       {W("ЛАГЕРЬ"_cp1251), W("ПЕРСОНАЖИ"_cp1251), W("ОРУЖИЕ"_cp1251), W("ДРЕВО НАВЫКОВ"_cp1251), W("ВИДЕО"_cp1251),
        W("ГОЛОСА И ЗВУКИ"_cp1251), W("КОНИ"_cp1251)},
       0,
       kCentre,
       0},
  };
}

std::vector<S_SAMPLE_LABEL_GRID> SaveLoadGrids() {
  return {
      {&g_SaveLoadAtlas[kSaveLoadTitleEntry], 1, 2, {W("СОХРАНЕНИЕ"_cp1251), W("ЗАГРУЗКА"_cp1251)}, 0, kCentre, 0},
      Single(g_SaveLoadAtlas[kSaveLoadEmptyEntry], W("ПУСТО"_cp1251)),
      {&g_SaveLoadAtlas[kSaveLoadStageEntry], 1, 6, Numbered(W("ЭТАП"_cp1251), 6), 0, kCentre, 0},
      {&g_SaveLoadAtlas[kSaveLoadBattleEntry], 1, kFreeBattles, BattleNames(kFreeBattles), 0, kCentre, 0},
  };
}

std::vector<S_SAMPLE_LABEL_GRID> CamEndGrids() {
  return {
      Single(g_CamEndAtlas[kCamEndTitleEntry], W("ИТОГИ ПОХОДА"_cp1251)),
      {&g_CamEndAtlas[kCamEndLabelEntry],
       1,
       4,
       {W("ОЧКИ"_cp1251), W("ПОВЕРЖЕНО"_cp1251), W("ВРЕМЯ"_cp1251), W("СЛОЖНОСТЬ"_cp1251)},
       0,
       kCentre,
       0},
      {&g_CamEndAtlas[kCamEndStageEntry], 4, 6, BattleNames(24), 0, kCentre, 0},
  };
}

std::vector<std::string> Courses() { return Numbered(W("ИСПЫТАНИЕ"_cp1251), 5); }

// The course select: each course's title picture, its description line, its wheel
// plates (lit in the first column), the screen's title. Course 2 is ranked by time.
std::vector<S_SAMPLE_LABEL_GRID> CourseSelGrids() {
  std::vector<S_SAMPLE_LABEL_GRID> aGrids;
  for (uint32_t c = 0; c < 5; ++c) aGrids.push_back(Single(g_CourseSelAtlas[1 + c], Courses()[c]));
  const std::string sKos = W("Повергните как можно больше врагов."_cp1251);
  aGrids.push_back({&g_CourseSelAtlas[7],
                    1,
                    5,
                    {sKos, sKos, W("Одержите победу как можно быстрее."_cp1251), sKos, sKos},
                    0,
                    kCentre,
                    0});
  std::vector<std::string> asPlates;
  for (const std::string& s : Courses()) asPlates.insert(asPlates.end(), {s, s});
  aGrids.push_back({&g_CourseSelAtlas[8], 2, 5, asPlates, 0x155, kCentre, 0});
  aGrids.push_back(Single(g_CourseSelAtlas[11], W("РЕЖИМ ИСПЫТАНИЙ"_cp1251)));
  return aGrids;
}

// The record table: its title, the heading over the records (the lower row is drawn),
// the courses' tabs.
std::vector<S_SAMPLE_LABEL_GRID> RankingGrids() {
  return {
      {&g_RankingAtlas[0], 1, 2, {W("ТАБЛИЦА РЕКОРДОВ"_cp1251), W("РЕКОРДЫ"_cp1251)}, 0, kCentre, 0},
      {&g_RankingAtlas[1], 1, 2, {std::string(), W("РЕКОРД"_cp1251)}, 0, kCentre, 0},
      {&g_RankingAtlas[4], 1, 5, Courses(), 0, kCentre, 0},
  };
}

// The challenge result: its title, the picture of a result out of the table, and the
// command rows (the record table, again, the character select, leave) under a cursor
// (the second strip) and elsewhere.
std::vector<S_SAMPLE_LABEL_GRID> ChallengeResultGrids() {
  const std::vector<std::string> asRows = {W("ТАБЛИЦА РЕКОРДОВ"_cp1251), std::string(),
                                           std::string(),                W("ЕЩЁ РАЗ"_cp1251),
                                           W("ВЫБОР ПЕРСОНАЖА"_cp1251),   W("ВЫЙТИ"_cp1251)};
  return {
      Single(g_ChallengeResultAtlas[0], W("ИТОГИ ИСПЫТАНИЯ"_cp1251)),
      Single(g_ChallengeResultAtlas[2], W("ВНЕ ТАБЛИЦЫ"_cp1251)),
      {&g_ChallengeResultAtlas[3], 1, 6, asRows, 0, kLeft, 0, kRowGround},
      {&g_ChallengeResultAtlas[4], 1, 6, asRows, kSampleAllCellsLit, kLeft, 0, kRowGround},
  };
}

// The dictionary: the top menu's categories (under the cursor on row 1, elsewhere on
// row 4), the frame's titles by mode, the person strip's alphabet tabs (plain, selected)
// and faction filters (every faction, then factions 0 to 3: the first four armies), the
// link list's header.
std::vector<S_SAMPLE_LABEL_GRID> DictionaryGrids() {
  const std::vector<std::string> asItems = {W("ХРОНИКА"_cp1251), W("ПЕРСОНЫ"_cp1251), W("КАРТИНЫ"_cp1251),
                                            W("ТЕРМИНЫ"_cp1251), W("СОБРАНИЯ"_cp1251)};
  std::vector<std::string> asTitles = {W("СЛОВАРЬ"_cp1251)};
  asTitles.insert(asTitles.end(), asItems.begin(), asItems.end());
  const std::vector<std::string> asTabs = {W("А-Г"_cp1251), W("Д-К"_cp1251), W("Л"_cp1251), W("М-Р"_cp1251),
                                           W("С"_cp1251),   W("Т-Ф"_cp1251), W("Х"_cp1251), W("Ц"_cp1251),
                                           W("Ч"_cp1251),   W("Ш-Я"_cp1251)};
  std::vector<std::string> asFactions = {W("ВСЕ"_cp1251)};
  for (uint32_t f = 0; f < 4; ++f) asFactions.push_back(GetArmyName(f));
  return {
      {&DictionaryAtlasRow(1), 1, 5, asItems, kSampleAllCellsLit, kLeft, 0, kRowGround},
      {&DictionaryAtlasRow(4), 1, 5, asItems, 0, kLeft, 0, kRowGround},
      {&DictionaryAtlasRow(2), 1, 6, asTitles, 0, kCentre, 0},
      {&DictionaryAtlasRow(9), 1, 10, asTabs, 0, kCentre, 0},
      {&DictionaryAtlasRow(10), 1, 10, asTabs, kSampleAllCellsLit, kCentre, 0},
      {&DictionaryAtlasRow(11), 1, 5, asFactions, 0, kCentre, 0},
      {&DictionaryAtlasRow(12), 1, 5, asFactions, kSampleAllCellsLit, kCentre, 0},
      Single(DictionaryAtlasRow(13), W("ЗАПИСИ"_cp1251)),
  };
}

std::vector<S_SAMPLE_ATLAS_WORDS> MakeAtlasWords() {
  std::vector<S_SAMPLE_ATLAS_WORDS> a;
  a.push_back({"common UI sheet", g_UiAtlas, UiSheetGrids()});
  a.push_back({"title", g_TitleAtlas, TitleGrids()});
  a.push_back({"options", g_OptionAtlas, OptionGrids()});
  a.push_back({"result", g_ResultAtlas, ResultGrids()});
  a.push_back({"camp", g_CampAtlas, CampGrids()});
  a.push_back({"campaign select", g_CamSelAtlas, {Single(g_CamSelAtlas[1], W("ВЫБОР ПОХОДА"_cp1251))}});
  a.push_back({"character select", g_CharaSelAtlas, {Single(g_CharaSelAtlas[1], W("ВЫБОР ПЕРСОНАЖА"_cp1251))}});
  a.push_back({"scenario select",
               g_SnSelAtlas,
               {{&g_SnSelAtlas[kSnSelHeaderEntry], 1, kFreeBattles, BattleNames(kFreeBattles), 0, kLeft, 0},
                Single(g_SnSelAtlas[kSnSelTitleEntry], W("ВЫБОР БИТВЫ"_cp1251))}});
  a.push_back({"save and load", g_SaveLoadAtlas, SaveLoadGrids()});
  a.push_back({"campaign ending", g_CamEndAtlas, CamEndGrids()});
  a.push_back({"narration",
               g_NarrationAtlas,
               {Single(g_NarrationAtlas[2], W("ХРОНИКА"_cp1251)),
                {&g_NarrationAtlas[3], 1, 19, BattleNames(19), 0, kCentre, 0}}});
  a.push_back({"course select", g_CourseSelAtlas, CourseSelGrids()});
  a.push_back({"ranking", g_RankingAtlas, RankingGrids()});
  a.push_back({"challenge result", g_ChallengeResultAtlas, ChallengeResultGrids()});
  a.push_back({"dictionary", DictionaryAtlasTable(), DictionaryGrids()});
  return a;
}

}  // namespace

const std::vector<S_SAMPLE_ATLAS_WORDS>& SampleAtlasWords() {
  static const std::vector<S_SAMPLE_ATLAS_WORDS> s_aWords = MakeAtlasWords();
  return s_aWords;
}

std::span<const S_SAMPLE_LABEL_GRID> SampleLabelGridsOf(std::span<const S_UI_ATLAS_ENTRY> aAtlas) {
  for (const S_SAMPLE_ATLAS_WORDS& words : SampleAtlasWords()) {
    if (words.aAtlas.data() == aAtlas.data() && words.aAtlas.size() == aAtlas.size()) return words.aGrids;
  }
  return {};
}

namespace {

// Words in the cell (x, y, w, h) of an image: bold, sized by the cell's height and its
// line count, a margin kept at the sides, squeezed when wider than the cell.
void DrawCellWords(CFontRasteriser* pFont, CCoverageImage* pImage, std::string_view sWords, uint32_t x, uint32_t y,
                   uint32_t w, uint32_t h, ESampleLabelAlign eAlign, uint32_t dwIndent = 0) {
  if (sWords.empty()) return;
  const float fLines = static_cast<float>(1 + std::count(sWords.begin(), sWords.end(), '\n'));
  // Big pictures get words of a heading's size, not of the picture's height.
  float fPixelSize = std::min(static_cast<float>(h) * 0.62f / (1.0f + (fLines - 1.0f) * 1.2f), 72.0f);
  const float fMargin = std::min(static_cast<float>(w) * 0.1f, static_cast<float>(h) * 0.25f + 2.0f);
  const float fIndent = dwIndent != 0 ? static_cast<float>(dwIndent) : static_cast<float>(w) * 0.1f;
  const float fLeft = eAlign == ESampleLabelAlign::kLeft ? fIndent : fMargin;
  const float fX = static_cast<float>(x) + fLeft, fW = static_cast<float>(w) - fLeft - fMargin;
  // Words too wide for the cell are drawn smaller, down to seven tenths, before they are
  // squeezed.
  float fWidest = 0.0f;
  for (size_t dwStart = 0; dwStart <= sWords.size();) {
    const size_t dwEnd = std::min(sWords.find('\n', dwStart), sWords.size());
    fWidest = std::max(fWidest, pFont->MeasureLine(sWords.substr(dwStart, dwEnd - dwStart), fPixelSize));
    dwStart = dwEnd + 1;
  }
  if (fWidest > fW) fPixelSize *= std::max(0.7f, fW / fWidest);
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
  if (aGrids.empty()) return;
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
                         (k < 64 && ((grid.qwLitCells >> k) & 1) != 0) ? kSampleLabelLitInk : kSampleLabelInk, grid.dwGround,
                         cell.Grown(OutlineRadius(dwCellH)), kSampleLabelOutline);
    }
  }
}

void PaintSampleWords(CBlockPage* pPage, uint32_t x, uint32_t y, uint32_t w, uint32_t h, std::string_view sWords,
                      uint32_t dwGround) {
  CFontRasteriser font(kSampleBoldFontFile);
  CCoverageImage image(w, h);
  DrawCellWords(&font, &image, sWords, 0, 0, w, h, ESampleLabelAlign::kCentre);
  pPage->PaintCoverage(x, y, image, kSampleLabelInk, dwGround, image.Grown(OutlineRadius(h)), kSampleLabelOutline);
}

namespace {

// Plates 0 to 331 lie 80 a page on pages 0 to 4 in five columns of 100 texels; the wider
// ones from 332 on lie on page 5 in four columns of 128; every row is 32 texels.
constexpr uint32_t kFirstWidePlate = 332;
constexpr uint32_t kPlateHeight = 32;
constexpr uint32_t kPlateStretch = 2;
constexpr float kPlateMargin = 6.0f;

// An image dwBy times narrower, each texel the mean of the dwBy texels it replaces.
CCoverageImage NarrowedBy(const CCoverageImage& image, uint32_t dwBy) {
  CCoverageImage out(image.Width() / dwBy, image.Height());
  for (uint32_t y = 0; y < out.Height(); ++y) {
    for (uint32_t x = 0; x < out.Width(); ++x) {
      uint32_t dwSum = 0;
      for (uint32_t i = 0; i < dwBy; ++i) dwSum += image.At(x * dwBy + i, y);
      out.Put(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint8_t>(dwSum / dwBy));
    }
  }
  return out;
}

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
    // The game draws a plate about twice as wide as its cell: the name is written at
    // twice the cell's width and kept at half its width, so that it shows at its own
    // proportions, as tall as the cell leaves room for.
    CCoverageImage wide(cell.w * kPlateStretch, cell.h);
    font.DrawCentred(&wide, GetOfficerNameText(k), static_cast<float>(cell.h) * 0.75f, kPlateMargin, 0.0f,
                     static_cast<float>(wide.Width()) - 2.0f * kPlateMargin, static_cast<float>(cell.h));
    const CCoverageImage image = NarrowedBy(wide, kPlateStretch);
    aPages[cell.dwPage].PaintCoverage(cell.x, cell.y, image, kSampleLabelInk, kClear, image.Grown(1), kSampleLabelOutline);
  }
  Gt1gFile file;
  for (const CBlockPage& page : aPages) file.aTextures.push_back(page.Texture());
  return file;
}

std::vector<uint8_t> BuildSampleNamePlatePack() { return BuildUiTexturePack(BuildSampleNamePlateFile()); }

}  // namespace tools
