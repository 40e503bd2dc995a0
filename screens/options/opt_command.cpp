/*
 * Lays out and draws the value side of the options menu's rows: choice words, gauges, the music
 * test line and the resolution name. It also holds the music and resolution tables and owns the
 * options texture pack. LoadOptionPack should come before OnSetup, which binds the row sprites to
 * the pack. After that the rows are added, LayoutItem places a row's sprites from the current
 * values, and DrawItem queues what the layout left behind. Choice and gauge sprites belong to a
 * row's slot, while music and resolution have sprites of their own.
 */
#include "screens/options/opt_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/core/game_heap.h"
#include "battle/tables/battle_texts.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "platform/text_cp1251.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_pack.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"

namespace {

// The music list's tracks, entry by entry.
constexpr int8_t kOptMusicListTrack[kOptMusicEntryCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                         14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 33, 37, 38,
                                                         39, 25, 31, 32, 26, 27, 28, 29, 30, 36, 34, 35};

// The table below is indexed by track id, not by place in the music list, so a list entry has to
// pass through GetOptMusicTrack first.
struct S_OPT_MUSIC_TITLE {
  const char* pszTitle;  // CP1251
  // The now-playing panel's two short lines, drawn in the small font: capitals А to Я,
  // digits and spaces only (the font's capital cells hold the Cyrillic letters, so a
  // Latin capital would show another letter).
  const char* apszLine[2];
};
// By track id.
constexpr S_OPT_MUSIC_TITLE kOptMusicTitleTable[kOptMusicEntryCount] = {
    {plat::kCp1251<"Пролог">.m_chars, {plat::kCp1251<"ПРОЛОГ">.m_chars, plat::kCp1251<"ТРЕК 00">.m_chars}},
    {plat::kCp1251<"Равнина ветров">.m_chars, {plat::kCp1251<"РАВНИНА ВЕТРОВ">.m_chars, plat::kCp1251<"ТРЕК 01">.m_chars}},
    {plat::kCp1251<"Поход на север">.m_chars, {plat::kCp1251<"ПОХОД НА СЕВЕР">.m_chars, plat::kCp1251<"ТРЕК 02">.m_chars}},
    {plat::kCp1251<"Стальной рассвет">.m_chars, {plat::kCp1251<"СТАЛЬНОЙ РАССВЕТ">.m_chars, plat::kCp1251<"ТРЕК 03">.m_chars}},
    {plat::kCp1251<"Крепость у реки">.m_chars, {plat::kCp1251<"КРЕПОСТЬ У РЕКИ">.m_chars, plat::kCp1251<"ТРЕК 04">.m_chars}},
    {plat::kCp1251<"Ночной дозор">.m_chars, {plat::kCp1251<"НОЧНОЙ ДОЗОР">.m_chars, plat::kCp1251<"ТРЕК 05">.m_chars}},
    {plat::kCp1251<"Гром копыт">.m_chars, {plat::kCp1251<"ГРОМ КОПЫТ">.m_chars, plat::kCp1251<"ТРЕК 06">.m_chars}},
    {plat::kCp1251<"Знамёна над холмом">.m_chars, {plat::kCp1251<"ЗНАМЕНА НА ХОЛМЕ">.m_chars, plat::kCp1251<"ТРЕК 07">.m_chars}},
    {plat::kCp1251<"Туман над бродом">.m_chars, {plat::kCp1251<"ТУМАН НАД БРОДОМ">.m_chars, plat::kCp1251<"ТРЕК 08">.m_chars}},
    {plat::kCp1251<"Кузнечный огонь">.m_chars, {plat::kCp1251<"КУЗНЕЧНЫЙ ОГОНЬ">.m_chars, plat::kCp1251<"ТРЕК 09">.m_chars}},
    {plat::kCp1251<"Песнь степей">.m_chars, {plat::kCp1251<"ПЕСНЬ СТЕПЕЙ">.m_chars, plat::kCp1251<"ТРЕК 10">.m_chars}},
    {plat::kCp1251<"Осада">.m_chars, {plat::kCp1251<"ОСАДА">.m_chars, plat::kCp1251<"ТРЕК 11">.m_chars}},
    {plat::kCp1251<"Горный перевал">.m_chars, {plat::kCp1251<"ГОРНЫЙ ПЕРЕВАЛ">.m_chars, plat::kCp1251<"ТРЕК 12">.m_chars}},
    {plat::kCp1251<"Лунная переправа">.m_chars, {plat::kCp1251<"ЛУННАЯ ПЕРЕПРАВА">.m_chars, plat::kCp1251<"ТРЕК 13">.m_chars}},
    {plat::kCp1251<"Последний рубеж">.m_chars, {plat::kCp1251<"ПОСЛЕДНИЙ РУБЕЖ">.m_chars, plat::kCp1251<"ТРЕК 14">.m_chars}},
    {plat::kCp1251<"Клятва братьев">.m_chars, {plat::kCp1251<"КЛЯТВА БРАТЬЕВ">.m_chars, plat::kCp1251<"ТРЕК 15">.m_chars}},
    {plat::kCp1251<"Пылающий лагерь">.m_chars, {plat::kCp1251<"ПЫЛАЮЩИЙ ЛАГЕРЬ">.m_chars, plat::kCp1251<"ТРЕК 16">.m_chars}},
    {plat::kCp1251<"Голос барабанов">.m_chars, {plat::kCp1251<"ГОЛОС БАРАБАНОВ">.m_chars, plat::kCp1251<"ТРЕК 17">.m_chars}},
    {plat::kCp1251<"Зимний поход">.m_chars, {plat::kCp1251<"ЗИМНИЙ ПОХОД">.m_chars, plat::kCp1251<"ТРЕК 18">.m_chars}},
    {plat::kCp1251<"Тень полководца">.m_chars, {plat::kCp1251<"ТЕНЬ ПОЛКОВОДЦА">.m_chars, plat::kCp1251<"ТРЕК 19">.m_chars}},
    {plat::kCp1251<"Прорыв">.m_chars, {plat::kCp1251<"ПРОРЫВ">.m_chars, plat::kCp1251<"ТРЕК 20">.m_chars}},
    {plat::kCp1251<"Буря над долиной">.m_chars, {plat::kCp1251<"БУРЯ НАД ДОЛИНОЙ">.m_chars, plat::kCp1251<"ТРЕК 21">.m_chars}},
    {plat::kCp1251<"Решающая битва">.m_chars, {plat::kCp1251<"РЕШАЮЩАЯ БИТВА">.m_chars, plat::kCp1251<"ТРЕК 22">.m_chars}},
    {plat::kCp1251<"Совет перед боем">.m_chars, {plat::kCp1251<"СОВЕТ ПЕРЕД БОЕМ">.m_chars, plat::kCp1251<"ТРЕК 23">.m_chars}},
    {plat::kCp1251<"Победный марш">.m_chars, {plat::kCp1251<"ПОБЕДНЫЙ МАРШ">.m_chars, plat::kCp1251<"ТРЕК 24">.m_chars}},
    {plat::kCp1251<"Торвален">.m_chars, {plat::kCp1251<"ТОРВАЛЕН">.m_chars, plat::kCp1251<"ТРЕК 25">.m_chars}},
    {plat::kCp1251<"Выбор пути">.m_chars, {plat::kCp1251<"ВЫБОР ПУТИ">.m_chars, plat::kCp1251<"ТРЕК 26">.m_chars}},
    {plat::kCp1251<"Карта сражений">.m_chars, {plat::kCp1251<"КАРТА СРАЖЕНИЙ">.m_chars, plat::kCp1251<"ТРЕК 27">.m_chars}},
    {plat::kCp1251<"Тихий лагерь">.m_chars, {plat::kCp1251<"ТИХИЙ ЛАГЕРЬ">.m_chars, plat::kCp1251<"ТРЕК 28">.m_chars}},
    {plat::kCp1251<"Разведка">.m_chars, {plat::kCp1251<"РАЗВЕДКА">.m_chars, plat::kCp1251<"ТРЕК 29">.m_chars}},
    {plat::kCp1251<"Отдых воинов">.m_chars, {plat::kCp1251<"ОТДЫХ ВОИНОВ">.m_chars, plat::kCp1251<"ТРЕК 30">.m_chars}},
    {plat::kCp1251<"Испытание">.m_chars, {plat::kCp1251<"ИСПЫТАНИЕ">.m_chars, plat::kCp1251<"ТРЕК 31">.m_chars}},
    {plat::kCp1251<"Арена">.m_chars, {plat::kCp1251<"АРЕНА">.m_chars, plat::kCp1251<"ТРЕК 32">.m_chars}},
    {plat::kCp1251<"Хроники">.m_chars, {plat::kCp1251<"ХРОНИКИ">.m_chars, plat::kCp1251<"ТРЕК 33">.m_chars}},
    {plat::kCp1251<"Вечерний закат">.m_chars, {plat::kCp1251<"ВЕЧЕРНИЙ ЗАКАТ">.m_chars, plat::kCp1251<"ТРЕК 34">.m_chars}},
    {plat::kCp1251<"Эпилог">.m_chars, {plat::kCp1251<"ЭПИЛОГ">.m_chars, plat::kCp1251<"ТРЕК 35">.m_chars}},
    {plat::kCp1251<"Память о павших">.m_chars, {plat::kCp1251<"ПАМЯТЬ О ПАВШИХ">.m_chars, plat::kCp1251<"ТРЕК 36">.m_chars}},
    {plat::kCp1251<"Вечная слава">.m_chars, {plat::kCp1251<"ВЕЧНАЯ СЛАВА">.m_chars, plat::kCp1251<"ТРЕК 37">.m_chars}},
    {plat::kCp1251<"Дорога домой">.m_chars, {plat::kCp1251<"ДОРОГА ДОМОЙ">.m_chars, plat::kCp1251<"ТРЕК 38">.m_chars}},
    {plat::kCp1251<"Новый рассвет">.m_chars, {plat::kCp1251<"НОВЫЙ РАССВЕТ">.m_chars, plat::kCp1251<"ТРЕК 39">.m_chars}},
};

// Indexed by the resolution setting. The two sizes of an entry share their width and differ in
// height or not at all; index 2, the value set by OnSetup, reads 1024x576 / 1024x768.
constexpr const char* kOptResolutionName[kOptResolutionCount] = {
    "640x360 / 640x480",    "800x450 / 800x600",    "1024x576 / 1024x768", "1280x720 / 1280x720",
    "1280x720 / 1280x768",  "1280x720 / 1280x960",  "1280x720 / 1280x1024", "1600x900 / 1600x900",
    "1600x900 / 1600x1200", "1920x1080 / 1920x1080", "1920x1080 / 1920x1200",
};

// Each row gives its id, word strip, first word, word count and whether it greys out when
// disabled. The preset row uses words 7 to 10 of strip 20, and row 36 reuses 7 to 9. A count may
// not pass 4, the number of choice sprites LayoutChoices fills.
constexpr COptCommand::S_CHOICE_ROW kOptChoiceRows[] = {
    {kOptRowMinimap, 7, 0, 3, false},       {kOptRowSubtitles, 20, 0, 2, false},
    {kOptRowInvertV, 7, 5, 2, false},       {kOptRowInvertH, 7, 5, 2, false},
    {kOptRowVibration, 20, 0, 2, false},    {kOptRowFrameSkip, 20, 0, 2, false},
    {kOptRowWindow, 20, 0, 2, false},       {kOptRowPreset, 20, 7, 4, false},
    {28, 20, 2, 3, true},                   {29, 20, 11, 3, true},
    {kOptRowAntialias, 20, 0, 2, true},     {kOptRowTextureFilter, 20, 14, 3, true},
    {32, 20, 0, 2, true},                   {33, 20, 0, 2, true},
    {34, 20, 17, 3, true},                  {35, 20, 11, 3, true},
    {36, 20, 7, 3, true},
};

constexpr float kOptValueDX = 472.0f;
constexpr float kOptValueDY = 8.0f;
constexpr float kOptWordHeight = 32.0f;
constexpr float kOptGaugeWidth = 512.0f;
constexpr float kOptGaugeHeight = 40.0f;
// Width of one gauge step: the top value 15 fills 15 * 34 = 510 of the 512 units.
constexpr float kOptGaugeUnit = 34.0f;
constexpr float kOptMusicDX = 536.0f;
constexpr uint32_t kOptGrey = ui_prim::Rgba(128, 128, 128, 255);

S_OPT_PACK_HOLDER* g_pOptPackHolder = nullptr;

// Lays a text in the text font with 24 x 32 glyphs at (fX, fY); the glyph count.
int32_t LayOptText(CPrimSprt* pGlyphs, const char* pszText, float fX, float fY) {
  CUiFontSet* pFonts = GetUiFontSet();
  // A count of 0 makes DrawItem queue no text, so a missing font set or text leaves the value
  // blank.
  if (pFonts == nullptr || pszText == nullptr) return 0;
  // This writes to the text state shared through the font set, so position and glyph size are set
  // again for each text.
  CUiFontSet::SetTextStyle(&pFonts->m_Text, fX, fY, 24.0f, 32.0f);
  return static_cast<int32_t>(BuildTextPrims(pFonts, PrimHeader(&pGlyphs[0]), pszText, kOptTextGlyphs, false));
}

}  // namespace

// The range is given in bytes and has to cover whole primitives lying next to each other. Without
// a queue the call does nothing.
void QueueOptRange(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->AddRange(pFirst, nBytes);
}

// The list order leaves the track order after entry 24: entry 25 plays track 33 and entry 29 plays
// track 25. An entry outside the list gives -1, which the title functions turn into an empty text.
int32_t GetOptMusicTrack(int32_t iEntry) {
  return iEntry >= 0 && iEntry < kOptMusicEntryCount ? kOptMusicListTrack[iEntry] : -1;
}

const char* GetOptMusicTitle(int32_t iTrack) {
  return iTrack >= 0 && iTrack < kOptMusicEntryCount ? kOptMusicTitleTable[iTrack].pszTitle : "";
}

const char* GetOptMusicLine(int32_t iTrack, int32_t iLine) {
  if (iTrack < 0 || iTrack >= kOptMusicEntryCount || iLine < 0 || iLine > 1) return "";
  return kOptMusicTitleTable[iTrack].apszLine[iLine];
}

// Returns a static buffer that the next call overwrites, so the text has to be used or copied
// before then. Entry 25, when unlocked, gives "26. Хроники": the number is the list place plus
// one, the title comes from track 33. A locked entry keeps its number and shows a system message
// for the title. A text too long for the buffer is cut.
const char* FormatMusicRowText(int32_t iEntry, bool bUnlocked) {
  static char s_szText[96];
  s_szText[0] = '\0';
  const int32_t iTrack = GetOptMusicTrack(iEntry);
  if (iTrack < 0) return s_szText;
  std::snprintf(s_szText, sizeof(s_szText), "%2d. %s", iEntry + 1,
                bUnlocked ? GetOptMusicTitle(iTrack) : GetSystemMessageText(13));
  return s_szText;
}

// Unlike the music texts, an index outside the table gives null, which the caller has to test.
const char* GetOptResolutionName(int32_t iIndex) {
  return iIndex >= 0 && iIndex < kOptResolutionCount ? kOptResolutionName[iIndex] : nullptr;
}

// --- the pack holder --------------------------------------------------------------------------

bool LoadOptionPack() {
  // Dropping the old pack first lets the function be called again without leaking it. When loading
  // then fails, no pack is left and GetOptionPack gives null.
  ReleaseOptionPack();
  zeb2::CDX9TexContext* pPack = LoadScreenPack(kOptionPackFileId, "options");
  if (pPack == nullptr) return false;
  g_pOptPackHolder = MakeInHeap<S_OPT_PACK_HOLDER>();
  if (g_pOptPackHolder == nullptr) {
    plat::OutputDebugStringA("options: the game heap has no room for the pack's holder; the screen ends\n");
    // No holder exists yet to own the pack, so it has to be released here or it would leak.
    zeb2::CDX9System::ReleaseResource(pPack);
    return false;
  }
  g_pOptPackHolder->m_pPack = pPack;
  return true;
}

void ReleaseOptionPack() {
  if (g_pOptPackHolder == nullptr) return;
  // The pack goes before its holder, because the holder has the only pointer to it that this file
  // keeps.
  if (g_pOptPackHolder->m_pPack != nullptr) zeb2::CDX9System::ReleaseResource(g_pOptPackHolder->m_pPack);
  DestroyInHeap(&g_pOptPackHolder);
}

// The caller borrows the pack: sprites bound to it must not be drawn after ReleaseOptionPack.
const zeb2::CDX9TexContext* GetOptionPack() { return g_pOptPackHolder != nullptr ? g_pOptPackHolder->m_pPack : nullptr; }

// --- the command menu -------------------------------------------------------------------------

const COptCommand::S_CHOICE_ROW* COptCommand::FindChoiceRow(int32_t nId) {
  for (const S_CHOICE_ROW& row : kOptChoiceRows) {
    if (row.nId == nId) return &row;
  }
  return nullptr;
}

// Maps a row id to the page array that stores its value. The detail values do not follow the row
// numbers: rows 35 and 36 use places 3 and 4, rows 32 to 34 use 5 to 7. An id without a value
// gives -1, which matches no choice word and counts as 0 in a gauge.
int32_t COptCommand::GetRowValue(int32_t nId) const {
  switch (nId) {
    case kOptRowMinimap: return m_aiGame[kGameMinimap];
    case kOptRowSubtitles: return m_aiGame[kGameSubtitles];
    case kOptRowFrameSkip: return m_aiGame[kGameFrameSkip];
    case kOptRowInvertV: return m_aiKey[kKeyInvertV];
    case kOptRowInvertH: return m_aiKey[kKeyInvertH];
    case kOptRowVibration: return m_aiKey[kKeyVibration];
    case kOptRowMusicVolume: return m_aiVolume[kVolumeMusic];
    case kOptRowEffectVolume: return m_aiVolume[kVolumeEffect];
    case kOptRowVoiceVolume: return m_aiVolume[kVolumeVoice];
    case kOptRowWindow: return m_aiDisplay[kDisplayWindow];
    case kOptRowBrightness: return m_aiDisplay[kDisplayBrightness];
    case kOptRowAntialias: return m_aiDisplay[kDisplayAntialias];
    case kOptRowTextureFilter: return m_aiDisplay[kDisplayFilter];
    case kOptRowPreset: return m_aiDetail[0];
    case 28: return m_aiDetail[1];
    case 29: return m_aiDetail[2];
    case 35: return m_aiDetail[3];
    case 36: return m_aiDetail[4];
    case 32: return m_aiDetail[5];
    case 33: return m_aiDetail[6];
    case 34: return m_aiDetail[7];
    default: return -1;
  }
}

// Sets the values to their start and prepares the sprites of all row slots, both words and gauges,
// because which kind a slot needs depends on the rows a page adds later.
void COptCommand::OnSetup() {
  m_dwFrame = 0;
  std::fill(std::begin(m_aiGame), std::end(m_aiGame), 0);
  std::fill(std::begin(m_aiKey), std::end(m_aiKey), 0);
  std::fill(std::begin(m_aiVolume), std::end(m_aiVolume), 0);
  m_iMusicEntry = kOptMusicEntryNone;
  m_iMusicGlyphs = 0;
  m_byMusicUnlocked = m_byMusicRowSelected = 0;
  // Starting values; every page's Enter writes its own.
  m_aiDisplay[kDisplayResolution] = 2;
  m_aiDisplay[kDisplayWindow] = 1;
  m_aiDisplay[kDisplayBrightness] = 8;
  m_aiDisplay[kDisplayAntialias] = 1;
  m_aiDisplay[kDisplayFilter] = 2;
  m_iResolutionGlyphs = 0;
  std::fill(std::begin(m_aiDetail), std::end(m_aiDetail), 0);
  const zeb2::CDX9TexContext* pPack = GetOptionPack();
  for (S_OPT_ROW_VALUE& value : m_aRowValue) {
    for (CPrimSprt& sprite : value.m_aChoice) {
      InitPrimSprt(&sprite);
      SetSpriteAtlasEntry(g_OptionAtlas[7], &sprite, pPack);
      sprite.m_fDepth = 0.1f;
    }
    for (CPrimSprt& sprite : value.m_aGauge) {
      InitPrimSprt(&sprite);
      SetSpriteAtlasEntry(g_OptionAtlas[4], &sprite, pPack);
      sprite.m_fDepth = 0.1f;
    }
  }
  for (CPrimSprt& sprite : m_Music.m_aArrow) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_Music.m_aGlyph) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aResolutionGlyph) InitPrimSprt(&sprite);
}

// The frame count drives the bobbing of the music row's arrows.
void COptCommand::OnUpdate() { ++m_dwFrame; }

void COptCommand::ClearRows() {
  ClearItems();
  // The slots are wiped as well as the count, so no id or enabled flag of the previous page stays
  // behind.
  for (S_COMMAND_ITEM& item : m_aItem) item = S_COMMAND_ITEM{};
}

// Rows take slots in the order they are added, and the slot also picks the row's sprites in
// m_aRowValue. A negative count is treated as empty, and a row beyond kMaxItems is dropped without
// notice.
void COptCommand::AddRow(int32_t nId) {
  if (m_nItemCount < 0) m_nItemCount = 0;
  if (m_nItemCount >= kMaxItems) return;
  S_COMMAND_ITEM& item = m_aItem[m_nItemCount++];
  item = S_COMMAND_ITEM{};
  item.m_nId = nId;
  item.m_byEnabled = 1;
  item.m_dwSinceCursorLeft = UINT32_MAX;
  item.m_fLabelWidth = item.m_fHighlightWidth = m_fLabelWidth;
}

// An id that is not on the current page is ignored, so a page may set rows it has not added.
void COptCommand::SetRowEnabled(int32_t nId, bool bEnabled) {
  const int32_t nSlot = FindRowSlot(nId);
  if (nSlot >= 0) m_aItem[nSlot].m_byEnabled = bEnabled ? 1 : 0;
}

void COptCommand::Open() {
  m_nState = 0;
}

void COptCommand::Close(bool bAll) {
  // State 11 is left alone, so a repeated close does not start the closing again.
  if (m_nState == 11) return;
  // From 10 the rows are already gone: closing then only takes the header away.
  m_byCloseHeader = bAll ? 1 : 0;
  m_nState = 1;
}

// The "none" value is the upper limit of the clamp: anything above it means no entry, but a
// negative number becomes entry 0 and not none.
void COptCommand::SetMusicEntry(int32_t iEntry, bool bUnlocked) {
  m_iMusicEntry = std::clamp(iEntry, 0, kOptMusicEntryNone);
  m_byMusicUnlocked = bUnlocked ? 1 : 0;
}

// Searches the used slots and gives the first match, so with a doubled id the later row is never
// found.
int32_t COptCommand::FindRowSlot(int32_t nId) const {
  const int32_t nCount = GetItemCount();
  for (int32_t i = 0; i < nCount; ++i) {
    if (m_aItem[i].m_nId == nId) return i;
  }
  return -1;
}

// Strip 20 has words 128 wide every 148 units, the other strip 96 wide every 180. On strip 7 with
// value 1, word 1 comes from atlas entry 8 and spans fX + 652 to fX + 748, while words 0 and 2
// come from entry 7.
void COptCommand::LayoutChoices(S_OPT_ROW_VALUE* pValue, const S_CHOICE_ROW& row, float fX, float fY) {
  const zeb2::CDX9TexContext* pPack = GetOptionPack();
  const bool b20 = row.dwStrip == 20;
  const float fW = b20 ? 128.0f : 96.0f;
  const float fPitch = b20 ? 148.0f : 180.0f;
  // Grey needs both the row's flag and a disabled item; a disabled row without the flag stays
  // white.
  const uint32_t dwColour = row.bGrey && !IsItemEnabled(row.nId) ? kOptGrey : ui_prim::kWhite;
  const int32_t iValue = GetRowValue(row.nId);
  for (int32_t k = 0; k < 4; ++k) {
    CPrimSprt* pWord = &pValue->m_aChoice[k];
    if (k >= row.nCount) {
      ui_prim::Hide(&pWord->m_Prim);
      continue;
    }
    // The current value's word from the selected strip; a value outside selects none.
    const uint32_t dwEntry = (b20 ? 9u : 7u) + (iValue == k ? 1u : 0u);
    SetSpriteAtlasCell(g_OptionAtlas[dwEntry], pWord, pPack, 1, row.dwStrip, static_cast<uint32_t>(row.nFirstWord + k));
    const float fWX = fX + kOptValueDX + static_cast<float>(k) * fPitch;
    ui_prim::SetRect(pWord, fWX, fY + kOptValueDY, fWX + fW, fY + kOptValueDY + kOptWordHeight);
    pWord->m_dwColor = dwColour;
    ui_prim::Show(&pWord->m_Prim);
  }
  // The slot may have held a gauge on an earlier page, so its gauge sprites are hidden;
  // LayoutGauge does the same with the words.
  for (CPrimSprt& sprite : pValue->m_aGauge) ui_prim::Hide(&sprite.m_Prim);
}

void COptCommand::LayoutGauge(S_OPT_ROW_VALUE* pValue, int32_t iValue, bool bGrey, float fX, float fY) {
  const S_UI_ATLAS_ENTRY& entry = g_OptionAtlas[4];
  const zeb2::CDX9TexContext* pPack = GetOptionPack();
  // Values are held to 0 to 15: 8 fills 8 * 34 = 272 units, and -1 fills none.
  const float fFill = static_cast<float>(std::clamp(iValue, 0, 15)) * kOptGaugeUnit;
  const uint32_t dwColour = bGrey ? kOptGrey : ui_prim::kWhite;
  CPrimSprt* pBar = &pValue->m_aGauge[0];
  CPrimSprt* pFill = &pValue->m_aGauge[1];
  SetSpriteAtlasCell(entry, pBar, pPack, 1, 2, 0);
  ui_prim::SetRect(pBar, fX, fY, fX + kOptGaugeWidth, fY + kOptGaugeHeight);
  pBar->m_dwColor = dwColour;
  ui_prim::Show(&pBar->m_Prim);
  // The cell is set again on each layout before its right edge is cut, so the cut starts from the
  // full picture and does not add up from frame to frame. At value 8 it keeps 272 / 512 = 0.53125
  // of the width.
  SetSpriteAtlasCell(entry, pFill, pPack, 1, 2, 1);
  // The fill shows the same share of the full bar's picture as of its width.
  pFill->m_fU1 = pFill->m_fU0 + (pFill->m_fU1 - pFill->m_fU0) * fFill / kOptGaugeWidth;
  ui_prim::SetRect(pFill, fX, fY, fX + fFill, fY + kOptGaugeHeight);
  pFill->m_dwColor = dwColour;
  // An empty fill is hidden, so no sprite of zero width is drawn.
  if (fFill > 0.0f) ui_prim::Show(&pFill->m_Prim);
  else ui_prim::Hide(&pFill->m_Prim);
  for (CPrimSprt& sprite : pValue->m_aChoice) ui_prim::Hide(&sprite.m_Prim);
}

void COptCommand::LayoutMusic(float fX, float fY) {
  const float fTX = fX + kOptMusicDX, fTY = fY + kOptValueDY;
  // With no entry chosen the glyph count becomes 0, so the old text is not drawn again.
  m_iMusicGlyphs = m_iMusicEntry < kOptMusicEntryNone
                       ? LayOptText(m_Music.m_aGlyph, FormatMusicRowText(m_iMusicEntry, m_byMusicUnlocked != 0), fTX, fTY)
                       : 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  // The arrows stand at fX + 512 and fX + 1080, on either side of the text. They are laid out
  // whether or not the row is selected; DrawItem decides whether they show.
  BuildBobbingArrowSprite(pHolder, &m_Music.m_aArrow[0], 2, fTX - 24.0f, fTY + 16.0f, m_dwFrame);
  BuildBobbingArrowSprite(pHolder, &m_Music.m_aArrow[1], 3, fTX + 544.0f, fTY + 16.0f, m_dwFrame);
}

void COptCommand::LayoutResolution(float fX, float fY) {
  // The clamp lets the count itself through, one past the last name. That index gives null and so
  // a blank value, while a negative one shows the first name.
  const char* pszName = GetOptResolutionName(std::clamp(m_aiDisplay[kDisplayResolution], 0, kOptResolutionCount));
  m_iResolutionGlyphs = pszName != nullptr ? LayOptText(m_aResolutionGlyph, pszName, fX + kOptValueDX, fY + kOptValueDY) : 0;
}

// Music test and resolution are handled first because they need no slot. For the other rows the
// slot found here has to be the one DrawItem finds later, so rows should not change between the
// two calls.
void COptCommand::LayoutItem(int32_t nId, float fX, float fY) {
  if (nId == kOptRowMusicTest) {
    LayoutMusic(fX, fY);
    return;
  }
  if (nId == kOptRowResolution) {
    LayoutResolution(fX, fY);
    return;
  }
  const int32_t nSlot = FindRowSlot(nId);
  if (nSlot < 0) return;
  S_OPT_ROW_VALUE* pValue = &m_aRowValue[nSlot];
  if (nId == kOptRowMusicVolume || nId == kOptRowEffectVolume || nId == kOptRowVoiceVolume) {
    // Volume gauges are passed as not grey whatever the row's enabled flag says; the brightness
    // gauge below follows the flag.
    LayoutGauge(pValue, GetRowValue(nId), false, fX + 536.0f, fY + 5.0f);
  } else if (nId == kOptRowBrightness) {
    LayoutGauge(pValue, GetRowValue(nId), m_aItem[nSlot].m_byEnabled == 0, fX + kOptValueDX, fY + kOptValueDY);
  } else if (const S_CHOICE_ROW* pRow = FindChoiceRow(nId)) {
    LayoutChoices(pValue, *pRow, fX, fY);
  }
}

// Queues what the last LayoutItem call prepared, so that call has to come first. An id that is not
// on the page draws nothing.
void COptCommand::DrawItem(int32_t nId) {
  if (nId == kOptRowMusicTest) {
    if (m_byMusicRowSelected != 0) QueueOptRange(PrimHeader(&m_Music.m_aArrow[0]), sizeof(m_Music.m_aArrow));
    if (m_iMusicEntry < kOptMusicEntryNone && m_iMusicGlyphs > 0) {
      QueueOptRange(PrimHeader(&m_Music.m_aGlyph[0]), sizeof(CPrimSprt) * static_cast<size_t>(m_iMusicGlyphs));
    }
    return;
  }
  if (nId == kOptRowResolution) {
    if (m_iResolutionGlyphs > 0) {
      QueueOptRange(PrimHeader(&m_aResolutionGlyph[0]), sizeof(CPrimSprt) * static_cast<size_t>(m_iResolutionGlyphs));
    }
    return;
  }
  const int32_t nSlot = FindRowSlot(nId);
  if (nSlot < 0) return;
  S_OPT_ROW_VALUE* pValue = &m_aRowValue[nSlot];
  if (nId == kOptRowMusicVolume || nId == kOptRowEffectVolume || nId == kOptRowVoiceVolume || nId == kOptRowBrightness) {
    // Both gauge sprites are queued together, and an empty fill has already been hidden.
    QueueOptRange(PrimHeader(&pValue->m_aGauge[0]), sizeof(pValue->m_aGauge));
  } else if (const S_CHOICE_ROW* pRow = FindChoiceRow(nId)) {
    // The words in use fill the front of the array, so a run of nCount sprites leaves the hidden
    // ones out.
    QueueOptRange(PrimHeader(&pValue->m_aChoice[0]), sizeof(CPrimSprt) * static_cast<size_t>(pRow->nCount));
  }
}
