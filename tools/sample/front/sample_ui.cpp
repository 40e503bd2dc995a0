/*
 * Turns atlas tables and fixed Russian texts into the packed 2D files of the sample data, with
 * AppendSampleUi gathering them under their file ids and paths. Pictures share one path:
 * rectangles from a table are painted on CBlockPage pages, each page becomes a texture of a
 * Gt1gFile, and BuildUiTexturePack packs that file. A page's place in the vector is its page
 * number in the atlas, so pages may be neither skipped nor reordered. Painting is order dependent,
 * since a later fill covers an earlier one: base rectangles come first, special pictures next,
 * words last. Texts are built as CP1251 strings whose index is their message number.
 */
#include "tools/sample/front/sample_ui.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "battle/core/scenario_army.h"
#include "engine/render/dx9_formats.h"
#include "platform/text_cp1251.h"
#include "tools/battle/message_file_writer.h"
#include "tools/battle/param_table_writer.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/front/sample_block_page.h"
#include "tools/sample/front/sample_fonts.h"
#include "tools/sample/front/sample_labels.h"
#include "tools/sample/front/sample_title.h"
#include "tools/sample/front/sample_ui_pieces.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/resources/mes_table.h"
#include "ui/resources/officer_names.h"
#include "ui/draw/ui_atlas.h"
#include "ui/atlases/camp_atlas.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/atlases/result_atlas.h"
#include "ui/hud/minimap/hud_minimap_tables.h"
#include "ui/resources/ui_common_resources.h"

namespace tools {

namespace {

using namespace plat::literals;

// Copies the view's bytes into a string that can be stored or joined; the bytes are already
// CP1251, so nothing is converted here.
template <size_t N>
std::string Text(const plat::Cp1251Text<N>& text) {
  return std::string(text.view());
}

// Blends from dwA to dwB by dwNum / dwDen, one colour channel at a time, rounding down: channels
// 64 and 255 at 1/2 give (64 + 255) / 2 = 159. The alpha of both inputs is ignored and the result
// is opaque. dwDen must not be zero, and dwNum must not exceed it, or the unsigned dwDen - dwNum
// wraps.
uint32_t Mix(uint32_t dwA, uint32_t dwB, uint32_t dwNum, uint32_t dwDen) {
  uint32_t dwOut = 0xFF000000u;
  for (uint32_t shift : {0u, 8u, 16u}) {
    const uint32_t a = (dwA >> shift) & 0xFF, b = (dwB >> shift) & 0xFF;
    dwOut |= ((a * (dwDen - dwNum) + b * dwNum) / dwDen) << shift;
  }
  return dwOut;
}

// --- texts ----------------------------------------------------------------------------

// Battle texts: a prefix of two codes (speaker 5, nobody; chime 0), then the text. A
// name place is coloured by its side: ESC 'A' before it, ESC 'R' after it.
constexpr uint32_t kBattleTextCount = 53;
// 1974 entries. The line kind varies fastest, which is what lets DialogueLines pick a kind by a
// remainder.
constexpr uint32_t kDialogueEntries = 47 * 6 * 7;  // line group × relation slot × line kind

std::vector<std::string> BattleTexts() {
  // Every number starts with the neutral text, so a message without a wording of its own below
  // still shows something.
  std::vector<std::string> asTexts(kBattleTextCount, Text("50Обстановка на поле боя изменилась."_cp1251));
  // The octal escape ends after three digits, so the 'A' after \033 stays a letter; a hexadecimal
  // escape would take the 'A' and the '0' as further digits. The order and types of the %s and %d
  // places are part of each text's contract with whatever fills them in.
  asTexts[8] = Text("50Войско \033A0%s\033R поднимает тревогу!"_cp1251);
  asTexts[10] = Text("50Войско \033A0%s\033R начинает замысел «%s»!"_cp1251);
  asTexts[17] = Text("50Задание выполнено! Награда: %d очков."_cp1251);
  asTexts[21] = Text("50\033A0%s\033R повышает уровень!"_cp1251);
  asTexts[24] = Text("50\033A0%s\033R теряет уровень."_cp1251);
  asTexts[25] = Text("50Боевой дух войска \033A0%s\033R растёт!"_cp1251);
  asTexts[26] = Text("50Боевой дух войска \033A0%s\033R падает."_cp1251);
  asTexts[37] = Text("50Враг отступает!"_cp1251);
  asTexts[38] = Text("50Враг переходит в наступление!"_cp1251);
  asTexts[41] = Text("50Войско \033A0%s\033R завершает замысел «%s»."_cp1251);
  return asTexts;
}

// Battle texts that write a battle-log entry when shown.
constexpr uint32_t kLoggedBattleTexts[] = {8, 10, 17, 21, 24, 25, 26, 41};

// A line's position here is its index in table 1 of the message file, so reordering the list
// changes which line a number gives.
std::vector<std::string> ShortLines() {
  return {Text("Вперёд!"_cp1251),        Text("За мной!"_cp1251),        Text("Держать строй!"_cp1251),
          Text("Отходим!"_cp1251),       Text("Нужна подмога!"_cp1251),  Text("Победа за нами!"_cp1251)};
}

// Dialogue lines: one line of each kind, spoken with the speaker and the chime chosen
// by the speaker's side (codes '6' and '5'); every group and relation slot speaks them.
std::vector<std::string> DialogueLines() {
  const std::array<std::string, 7> asKinds = {
      Text("65Все ко мне!"_cp1251),
      Text("65Я не отступлю!"_cp1251),
      Text("65Держись, подмога близко!"_cp1251),
      Text("65Сразимся!"_cp1251),
      Text("65Этот бой за нами."_cp1251),
      Text("65Отходим, сил больше нет..."_cp1251),
      Text("65Благодарю за помощь."_cp1251),
  };
  std::vector<std::string> asLines(kDialogueEntries);
  // Works because the table size is a multiple of the seven kinds. Entry 15 is group 0, slot 2,
  // kind 1 (2 * 7 + 1), and 15 % 7 = 1 picks the second line.
  for (size_t i = 0; i < asLines.size(); ++i) asLines[i] = asKinds[i % asKinds.size()];
  return asLines;
}

// Scenario tips come first and character tips follow from kUiScenarioCount on. The general tips
// repeat in turn over the scenarios: with six of them, scenario 8 gets tip 8 % 6 = 2.
std::vector<std::string> LoadingTips() {
  const std::array<std::string, 6> asGeneral = {
      Text("Захваченная база пополняет войско. Держите базы ближе к линии фронта."_cp1251),
      Text("Боевой дух войска падает, когда гибнут его командиры."_cp1251),
      Text("Конь быстро доставит вас туда, где нужна помощь."_cp1251),
      Text("Мощная атака пробивает защиту, но оставляет вас открытым."_cp1251),
      Text("Следите за картой: отметки показывают, где идёт бой."_cp1251),
      Text("Выполняйте задания битвы, чтобы получить награду."_cp1251),
  };
  std::vector<std::string> asTips(kUiScenarioCount + kPlayableCharacters);
  for (uint32_t s = 0; s < kUiScenarioCount; ++s) asTips[s] = asGeneral[s % asGeneral.size()];
  // Has to follow the loop above, which would otherwise put a general tip back in this place.
  asTips[static_cast<size_t>(kSampleBattleScenario)] =
      Text("Три войска сошлись на равнине. Третье ждёт, чью сторону принять, но не вступает в бой."_cp1251);
  for (uint32_t c = 0; c < static_cast<uint32_t>(kPlayableCharacters); ++c) {
    // The officer's name is joined byte for byte to CP1251 text, so it has to be in that encoding
    // too.
    asTips[kUiScenarioCount + c] =
        std::string(GetOfficerNameText(c)) + Text(": ведёт отряд в первых рядах и не бросает своих."_cp1251);
  }
  return asTips;
}

// Clears the side strength bar overlay's window texel by texel: the blocks it touches
// keep the overlay's colour on their other rows.
void PaintSideBarWindow(CBlockPage* pPage) {
  const S_UI_ATLAS_ENTRY& overlay = g_UiAtlas[kSampleSideBarOverlayEntry];
  const S_SAMPLE_TEXEL_RECT& window = kSampleSideBarWindow;
  // Widens the window to whole rows of 4-texel blocks. For the window at y 9, height 5, y0 = 9 / 4
  // * 4 = 8 and y1 = (9 + 5 + 3) / 4 * 4 = 16, so rows 8 to 15 are repainted.
  const uint32_t y0 = window.y / 4 * 4, y1 = (window.y + window.h + 3) / 4 * 4;
  CCoverageImage body(window.w, y1 - y0);
  for (uint32_t y = y0; y < y1; ++y) {
    // Rows inside the window get no coverage and take the clear ground; the others get full
    // coverage and take the overlay's colour. With the values above, rows 9 to 13 become clear and
    // rows 8, 14 and 15 are coloured.
    if (y >= window.y && y < window.y + window.h) continue;
    for (uint32_t x = 0; x < window.w; ++x) body.Put(static_cast<int32_t>(x), static_cast<int32_t>(y - y0), 255);
  }
  pPage->PaintCoverage(overlay.wX + window.x, overlay.wY + y0, body, SampleIdColour(overlay.wId), 0u);
}

}  // namespace

// Collects the ids by walking the member slots of each troop in the scenario that
// BuildSampleScenario makes, so the result follows that scenario without a second list to
// maintain.
std::vector<uint32_t> SampleBattleCharacters() {
  const CScenarioFileWriter scenario = BuildSampleScenario();
  std::vector<uint32_t> adwCharacters;
  for (const TroopDefinitionFileRecord& troop : scenario.m_Troops) {
    // A troop record with a negative side is passed over whole, members included.
    if (troop[kTroopDefSide] < 0) continue;
    for (uint32_t m = 0; m < 10; ++m) {
      // Member types sit two values apart in the record, hence the step of 2 * m over the ten
      // slots.
      const int32_t nType = troop[kTroopDefMembers + 2 * m];
      // The first negative type ends the member list, so later slots are not looked at. A type
      // that is merely not a playable character is skipped, and the scan goes on.
      if (nType < 0) break;
      if (nType < kPlayableCharacters) adwCharacters.push_back(static_cast<uint32_t>(nType));
    }
  }
  // std::unique drops only equal neighbours, so the sort must come first: {7, 3, 7} becomes {3, 7,
  // 7}, then {3, 7}.
  std::sort(adwCharacters.begin(), adwCharacters.end());
  adwCharacters.erase(std::unique(adwCharacters.begin(), adwCharacters.end()), adwCharacters.end());
  return adwCharacters;
}

// Works in passes: find the page count, agree on each page's size, create the pages, paint the
// atlas entries, repaint the few special ones, add the pieces and the labels, then make the
// textures. Inconsistent tables throw before anything is painted.
Gt1gFile BuildSampleUiSheetFile() {
  // A page is named by its atlas entries, or (page 34) by the pictures read from it by
  // texels only; every name gives it the same size.
  const std::span<const S_SAMPLE_SHEET_PIECE> aPieces = SampleSheetPieces();
  // The count is the highest page number named plus one, so a number left out in between still
  // gets a slot and is caught below.
  uint32_t dwPages = 0;
  for (const S_UI_ATLAS_ENTRY& entry : g_UiAtlas) dwPages = std::max<uint32_t>(dwPages, entry.wPage + 1u);
  for (const S_SAMPLE_SHEET_PIECE& piece : aPieces) dwPages = std::max<uint32_t>(dwPages, piece.wPage + 1u);
  std::vector<uint32_t> adwWidth(dwPages, 0), adwHeight(dwPages, 0);
  // Records a page's size the first time it is named and demands the same size each time after. A
  // width of 0 marks a page not named yet.
  auto name = [&](uint32_t p, uint32_t dwWidth, uint32_t dwHeight, const std::string& sWho) {
    if (adwWidth[p] != 0 && (adwWidth[p] != dwWidth || adwHeight[p] != dwHeight)) {
      throw std::runtime_error("UI sheet page " + std::to_string(p) + ": " + sWho + " disagrees on its size");
    }
    adwWidth[p] = dwWidth;
    adwHeight[p] = dwHeight;
  };
  for (const S_UI_ATLAS_ENTRY& entry : g_UiAtlas) {
    name(entry.wPage, entry.wPageWidth, entry.wPageHeight, "entry " + std::to_string(entry.wId));
  }
  for (const S_SAMPLE_SHEET_PIECE& piece : aPieces) name(piece.wPage, piece.wPageWidth, piece.wPageHeight, piece.pszName);
  std::vector<CBlockPage> aPages;
  for (uint32_t p = 0; p < dwPages; ++p) {
    // A gap in the numbering has no size to build from, and leaving it out would shift every later
    // page to a wrong texture index.
    if (adwWidth[p] == 0) throw std::runtime_error("UI sheet page " + std::to_string(p) + ": nothing names it");
    aPages.emplace_back(Log2OfPageSide(adwWidth[p], p), Log2OfPageSide(adwHeight[p], p), zeb2::kDX9FormatDXT5);
  }
  for (const S_UI_ATLAS_ENTRY& entry : g_UiAtlas) {
    if (IsSampleGlyphGridEntry(entry.wId)) {
      PaintSampleGlyphGrid(&aPages[entry.wPage], entry);
      continue;
    }
    // A tiled page is one plain colour, so that its repeats join without seams.
    if (std::find(std::begin(kSampleTiledSheetPages), std::end(kSampleTiledSheetPages), entry.wPage) !=
        std::end(kSampleTiledSheetPages)) {
      aPages[entry.wPage].Fill(entry.wX, entry.wY, entry.wWidth, entry.wHeight, SampleIdColour(entry.wId));
      continue;
    }
    // Icon grids: each cell framed, every other one lighter, so a cell shows as a
    // picture of its own.
    const S_SAMPLE_ICON_GRID grid = SampleIconGridOf(entry.wId);
    // Each entry that gets here is drawn as a grid, one of a single column and row being one
    // framed rectangle. Both counts must be non-zero. The division rounds down, so texels left
    // over at the right or bottom belong to no cell.
    const uint32_t dwCellW = entry.wWidth / grid.dwColumns, dwCellH = entry.wHeight / grid.dwRows;
    for (uint32_t k = 0; k < grid.dwColumns * grid.dwRows; ++k) {
      const uint32_t c = k % grid.dwColumns, r = k / grid.dwColumns;
      // Uses c + r rather than k so the shades alternate in both directions. With 4 columns, cell
      // 4 is column 0 of row 1 and comes out lighter, unlike cell 0 above it; k % 2 would give
      // plain vertical stripes.
      const uint32_t dwColour = (c + r) % 2 == 0 ? SampleIdColour(entry.wId) : MixArgb(SampleIdColour(entry.wId), 0xFFFFFFFFu, 1, 3);
      aPages[entry.wPage].FillFramed(entry.wX + c * dwCellW, entry.wY + r * dwCellH, dwCellW, dwCellH, dwColour);
    }
  }
  const S_UI_ATLAS_ENTRY& segments = g_UiAtlas[kSampleSideBarSegmentEntry];
  // From here on chosen entries are painted over what the loop gave them, so these steps must stay
  // after it. White leaves the tint's own colour unchanged when the two are multiplied.
  aPages[segments.wPage].Fill(segments.wX, segments.wY, segments.wWidth, segments.wHeight, 0xFFFFFFFFu);
  PaintSideBarWindow(&aPages[g_UiAtlas[kSampleSideBarOverlayEntry].wPage]);
  const S_UI_ATLAS_ENTRY& ornament = g_UiAtlas[kSampleOrnamentEntry];
  CBlockPage& ornamentPage = aPages[ornament.wPage];
  // The whole rectangle is cleared first to remove the loop's colour and rim; the two strips then
  // form the L along the top and left edges.
  ornamentPage.Fill(ornament.wX, ornament.wY, ornament.wWidth, ornament.wHeight, 0u);
  ornamentPage.Fill(ornament.wX, ornament.wY, ornament.wWidth, kSampleOrnamentRim, SampleIdColour(ornament.wId));
  ornamentPage.Fill(ornament.wX, ornament.wY, kSampleOrnamentRim, ornament.wHeight, SampleIdColour(ornament.wId));
  const S_UI_ATLAS_ENTRY& highlight = g_UiAtlas[kSampleWindowHighlightEntry];
  CBlockPage& highlightPage = aPages[highlight.wPage];
  constexpr uint32_t kHighlightGlow = 0xFFFFF4C8u;
  const uint32_t dwRim = kSampleHighlightRim;
  // Cleared and then edged by four strips that lie inside the rectangle and overlap at the
  // corners. The entry must be at least dwRim texels wide and high, or the positions of the bottom
  // and right strips fall outside it.
  highlightPage.Fill(highlight.wX, highlight.wY, highlight.wWidth, highlight.wHeight, 0u);
  highlightPage.Fill(highlight.wX, highlight.wY, highlight.wWidth, dwRim, kHighlightGlow);
  highlightPage.Fill(highlight.wX, highlight.wY + highlight.wHeight - dwRim, highlight.wWidth, dwRim, kHighlightGlow);
  highlightPage.Fill(highlight.wX, highlight.wY, dwRim, highlight.wHeight, kHighlightGlow);
  highlightPage.Fill(highlight.wX + highlight.wWidth - dwRim, highlight.wY, dwRim, highlight.wHeight, kHighlightGlow);
  // A piece's colour comes from its place in the table, so inserting one changes the colours of
  // those after it. Pieces are painted after the atlas entries and win where the two overlap.
  for (uint32_t k = 0; k < aPieces.size(); ++k) {
    const S_SAMPLE_SHEET_PIECE& piece = aPieces[k];
    aPages[piece.wPage].FillFramed(piece.wX, piece.wY, piece.wWidth, piece.wHeight, SampleSheetPieceColour(k));
  }
  // Must follow the fills above, which would otherwise cover the words.
  PaintSampleLabels(&aPages, SampleLabelGridsOf(g_UiAtlas));
  Gt1gFile file;
  for (uint32_t p = 0; p < aPages.size(); ++p) {
    // Uses the same page list as the painting loop, so the pages that wrap are the ones painted
    // without a rim.
    const bool bTiled = std::find(std::begin(kSampleTiledSheetPages), std::end(kSampleTiledSheetPages), p) !=
                        std::end(kSampleTiledSheetPages);
    file.aTextures.push_back(aPages[p].Texture(bTiled, bTiled));
  }
  return file;
}

std::vector<uint8_t> BuildSampleLoadingTips() { return BuildMesTable(LoadingTips()); }

// The log flags go beside the texts as one bit per battle text, so kLoggedBattleTexts and the
// numbering in BattleTexts have to change together.
std::vector<uint8_t> BuildSampleBattleMessages() {
  BattleMessageFile file;
  file.asTable[0] = BattleTexts();
  file.asTable[1] = ShortLines();
  // Table 3: nothing reads it yet.
  file.asTable[3] = DialogueLines();
  file.asTable[4] = DialogueLines();
  // Rounds up to whole bytes: 53 texts need (53 + 7) / 8 = 7. Text 41 sets bit 1 of byte 5, since
  // 41 / 8 = 5 and 41 % 8 = 1. Numbers in the list must stay below kBattleTextCount.
  file.abyRaw.assign((kBattleTextCount + 7) / 8, 0);
  for (uint32_t n : kLoggedBattleTexts) file.abyRaw[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
  return BuildBattleMessageFile(file);
}

// Paints a 1024 x 512 page for each of the four skies, in horizontal bands 4 texels high. As DXT1
// stores blocks of 4 x 4 texels, each block holds a single colour and the fade is made of block
// rows.
std::vector<uint8_t> BuildSampleStagePicture(uint32_t dwPicture) {
  // Dawn, day, dusk and night over the same field: a sky fading into the ground.
  constexpr uint32_t kSky[4] = {0xFFE0A080u, 0xFF80B0E0u, 0xFFC07050u, 0xFF203050u};
  constexpr uint32_t kHorizon = 0xFFD0D0C0u;
  constexpr uint32_t kGround = 0xFF506030u;
  Gt1gFile file;
  for (uint32_t v = 0; v < 4; ++v) {
    CBlockPage page(10, 9, zeb2::kDX9FormatDXT1);
    const uint32_t dwRows = 512 / 4;
    // Moves the horizon a little with the picture number so that pictures differ: picture 5 puts
    // it at row 64 + 5 = 69 of 128. The remainder keeps it between 64 and 71, so neither blend
    // below divides by zero.
    const uint32_t dwHorizon = dwRows / 2 + dwPicture % 8;
    for (uint32_t r = 0; r < dwRows; ++r) {
      // Each part measures r from its own start: the sky begins at its pure colour and nears
      // kHorizon, while the ground begins at kGround and darkens towards the bottom row.
      const uint32_t dwColour = r < dwHorizon ? Mix(kSky[v], kHorizon, r, dwHorizon)
                                              : Mix(kGround, CBlockPage::Darker(kGround), r - dwHorizon, dwRows - dwHorizon);
      page.Fill(0, r * 4, 1024, 4, dwColour);
    }
    file.aTextures.push_back(page.Texture());
  }
  return BuildUiTexturePack(file);
}

std::vector<uint8_t> BuildSampleCharaPicture(uint32_t dwCharacter) {
  // The offsets keep the ids apart: characters 0 to 40 use 200 to 240, while the weapon grades use
  // 300 to 302 and so look the same for every character.
  const uint32_t dwColour = SampleIdColour(200 + dwCharacter);
  Gt1gFile file;
  // Page 0: the figure on a transparent ground, the weapon pictures of grades 0 to 2
  // at (720, 168 × grade), 256 × 168 each.
  CBlockPage picture(10, 10, zeb2::kDX9FormatDXT5);
  // The body reaches the bottom of the 1024-texel page (64 + 960). The lighter square lies within
  // it, so it has to be painted second.
  picture.FillFramed(160, 64, 400, 960, dwColour);
  picture.FillFramed(240, 96, 240, 240, Mix(dwColour, 0xFFFFFFFFu, 1, 2));
  for (uint32_t grade = 0; grade < 3; ++grade) picture.FillFramed(720, 168 * grade, 256, 168, SampleIdColour(300 + grade));
  file.aTextures.push_back(picture.Texture());
  // Page 1: the portrait, 200 × 208 at the top-left corner.
  CBlockPage portrait(8, 8, zeb2::kDX9FormatDXT5);
  portrait.FillFramed(0, 0, 200, 208, dwColour);
  file.aTextures.push_back(portrait.Texture());
  return BuildUiTexturePack(file);
}

// Shared by the painter below and by the title sheet, which derives the band on a ring plate from
// the plate's own colour; both must go through this function to match.
uint32_t SampleAtlasEntryColour(uint32_t dwId) { return SampleIdColour(600 + dwId); }

// Sizes and paints one page at a time, scanning the whole table for each, so entries need not be
// sorted by page. An empty table yields no pages.
std::vector<CBlockPage> PaintSampleAtlasPages(std::span<const S_UI_ATLAS_ENTRY> aEntries) {
  uint32_t dwPages = 0;
  for (const S_UI_ATLAS_ENTRY& entry : aEntries) dwPages = std::max<uint32_t>(dwPages, entry.wPage + 1u);
  std::vector<CBlockPage> aPages;
  for (uint32_t p = 0; p < dwPages; ++p) {
    uint32_t dwWidth = 0, dwHeight = 0;
    for (const S_UI_ATLAS_ENTRY& entry : aEntries) {
      if (entry.wPage != p) continue;
      if (dwWidth != 0 && (entry.wPageWidth != dwWidth || entry.wPageHeight != dwHeight)) {
        throw std::runtime_error("atlas page " + std::to_string(p) + " has entries of two page sizes");
      }
      dwWidth = entry.wPageWidth;
      dwHeight = entry.wPageHeight;
    }
    // A page number that no entry uses is an error, because the page would have no size and its
    // index must still match the table.
    if (dwWidth == 0) throw std::runtime_error("atlas page " + std::to_string(p) + " has no entry");
    // The reference is good only until the next emplace_back, which may move the vector's
    // elements, so it is not used beyond this pass of the loop.
    CBlockPage& page = aPages.emplace_back(Log2OfPageSide(dwWidth, p), Log2OfPageSide(dwHeight, p), zeb2::kDX9FormatDXT5);
    for (const S_UI_ATLAS_ENTRY& entry : aEntries) {
      if (entry.wPage == p) page.FillFramed(entry.wX, entry.wY, entry.wWidth, entry.wHeight, SampleAtlasEntryColour(entry.wId));
    }
  }
  PaintSampleLabels(&aPages, SampleLabelGridsOf(aEntries));
  return aPages;
}

// Pages below dwWrapPages wrap and the rest do not: with 3, pages 0, 1 and 2 wrap. A count above
// the number of pages simply wraps them all.
Gt1gFile MakeSampleAtlasFile(const std::vector<CBlockPage>& aPages, uint32_t dwWrapPages) {
  Gt1gFile file;
  for (uint32_t p = 0; p < aPages.size(); ++p) file.aTextures.push_back(aPages[p].Texture(p < dwWrapPages));
  return file;
}

std::vector<uint8_t> BuildSampleAtlasPack(std::span<const S_UI_ATLAS_ENTRY> aEntries, uint32_t dwWrapPages) {
  return BuildUiTexturePack(MakeSampleAtlasFile(PaintSampleAtlasPages(aEntries), dwWrapPages));
}

namespace {

// The game-over picture: a framed field with a few framed panels of their own colours
// and a band across it that says the game is over.
std::vector<uint8_t> BuildSampleGameoverPack() {
  const S_UI_ATLAS_ENTRY& entry = g_GameoverAtlas[0];
  CBlockPage page(Log2OfPageSide(entry.wPageWidth, 0), Log2OfPageSide(entry.wPageHeight, 0), zeb2::kDX9FormatDXT5);
  page.FillFramed(entry.wX, entry.wY, entry.wWidth, entry.wHeight, SampleAtlasEntryColour(entry.wId));
  for (uint32_t i = 0; i < 6; ++i) {
    // Panels are 160 wide at a step of 176, which leaves gaps of 16. Their tops step through 160,
    // 208 and 256, so the lowest ends at 256 + 240 = 496, above the band that starts at 508.
    page.FillFramed(entry.wX + 96 + 176 * i, entry.wY + 160 + 48 * (i % 3), 160, 240, SampleIdColour(700 + i));
  }
  const uint32_t dwBandX = entry.wX + 64, dwBandY = entry.wY + kSampleGameoverBandY;
  // Takes off the 64-texel inset on both sides, which centres the band in the picture.
  const uint32_t dwBandW = entry.wWidth - 128;
  // A dark band, so the white words stand out.
  constexpr uint32_t kBand = 0xFF381C1Cu;
  page.Fill(dwBandX, dwBandY, dwBandW, kSampleGameoverBandHeight, kBand);
  PaintSampleWords(&page, dwBandX, dwBandY, dwBandW, kSampleGameoverBandHeight, Text("ИГРА ОКОНЧЕНА"_cp1251), kBand);
  Gt1gFile file;
  file.aTextures.push_back(page.Texture(false));
  return BuildUiTexturePack(file);
}

}  // namespace

std::vector<uint8_t> BuildSampleMinimapPack(uint32_t dwStage) {
  // The remainder keeps the row lookup inside the table; a stage number past the end reuses an
  // earlier stage's row.
  const S_MINIMAP_STAGE_ROW& row = g_MinimapStages[dwStage % kMinimapStageCount];
  CBlockPage page(9, 9, zeb2::kDX9FormatDXT5);
  const S_UI_ATLAS_ENTRY& bg = g_MinimapPictures[static_cast<size_t>(row.m_nBackground)];
  // Fields in two greens, crossed by a road, inside a dark rim.
  page.FillFramed(bg.wX, bg.wY, bg.wWidth, bg.wHeight, 0xFF5A8A3Cu);
  // A lighter field in the upper left quarter. It runs right up to the centre lines, and the two
  // roads, painted next and 8 texels wide about those lines, cover its inner edges.
  page.Fill(bg.wX + 16, bg.wY + 16, bg.wWidth / 2 - 16, bg.wHeight / 2 - 16, 0xFF6E9E48u);
  page.Fill(bg.wX + bg.wWidth / 2 - 4, bg.wY + 8, 8, bg.wHeight - 16, 0xFFB49A6Au);
  page.Fill(bg.wX + 8, bg.wY + bg.wHeight / 2 - 4, bg.wWidth - 16, 8, 0xFFB49A6Au);
  // The overlay pictures stand in the table directly before the base icons, so the count is the
  // distance between the two starts: a first overlay of 10 and a first base of 13 give entries 10,
  // 11 and 12. Equal starts mean no overlay.
  const int32_t nOverlayEntries = row.m_nFirstBase - row.m_nFirstOverlay;
  for (int32_t i = 0; i < nOverlayEntries; ++i) {
    const S_UI_ATLAS_ENTRY& e = g_MinimapPictures[static_cast<size_t>(row.m_nFirstOverlay + i)];
    page.FillFramed(e.wX, e.wY, e.wWidth, e.wHeight, 0xFF7A5A3Au);
  }
  // Base icons are white: the minimap tints them by their owner.
  for (int32_t i = 0; i < row.m_nBases; ++i) {
    const S_UI_ATLAS_ENTRY& e = g_MinimapPictures[static_cast<size_t>(row.m_nFirstBase + i)];
    page.Fill(e.wX, e.wY, e.wWidth, e.wHeight, 0xFFFFFFFFu);
  }
  Gt1gFile file;
  file.aTextures.push_back(page.Texture());
  return BuildUiTexturePack(file);
}

// Each entry pairs a file id with a path and the finished bytes; a builder that throws stops the
// whole run, leaving the entries added before it in the list.
void AppendSampleUi(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({kUiCommonSheetFileId, "ui/station_r.lzp", BuildUiTexturePack(BuildSampleUiSheetFile())});
  pEntries->push_back({kUiLoadingTipsFileId, "ui/loading_r.mes", BuildSampleLoadingTips()});
  pEntries->push_back({kUiGlyphFileId, "ui/cyrillic.lzp", BuildSampleGlyphPack()});
  pEntries->push_back({kUiNamePlateFileId, "ui/name_r.lzp", BuildSampleNamePlatePack()});
  pEntries->push_back({kBattleMessageFileId, "common/message_r.bin", BuildSampleBattleMessages()});
  pEntries->push_back({kTitlePackFileId, "ui/title_r.lzp", BuildSampleTitlePack()});
  pEntries->push_back({kGameoverPackFileId, "ui/gameover_r.lzp", BuildSampleGameoverPack()});
  pEntries->push_back({kDisplayBgPackFileId, "ui/displaybg.lzp", BuildSampleAtlasPack(g_DisplayBgAtlas, 0)});
  pEntries->push_back({kStaffRollPackFileId, "ui/staff_r.lzp", BuildSampleAtlasPack(g_StaffAtlas, 0)});
  // The options screen's overlays scroll with wrapped addressing.
  pEntries->push_back({kOptionPackFileId, "ui/option_r.lzp", BuildSampleAtlasPack(g_OptionAtlas, 3)});
  pEntries->push_back({kResultPackFileId, "ui/result_r.lzp", BuildSampleAtlasPack(g_ResultAtlas, 0)});
  pEntries->push_back({kCampPackFileId, "ui/camp_r.lzp", BuildSampleAtlasPack(g_CampAtlas, 0)});
  // One picture number sets the file id, the name and the contents, so the three stay in step:
  // picture 3 gives "ui/battle/btl03_r.lzp" at kUiStagePictureFileId + 3.
  const uint32_t dwPicture = g_abyScenarioPicture[static_cast<size_t>(kSampleBattleScenario)];
  char szName[64];
  std::snprintf(szName, sizeof(szName), "ui/battle/btl%02u_r.lzp", dwPicture);
  pEntries->push_back({kUiStagePictureFileId + dwPicture, szName, BuildSampleStagePicture(dwPicture)});
  // The character pictures of the loading screen, the result and the menus: every
  // character's, since each can be played: those of a new game, and the others once the
  // story unlocks them (a campaign cleared, a battle's mission done).
  for (uint32_t c = 0; c < kUiCharaPictureCount; ++c) {
    std::snprintf(szName, sizeof(szName), "ui/chara/chara%02u_r.lzp", c);
    pEntries->push_back({kUiCharaPictureFileId + c, szName, BuildSampleCharaPicture(c)});
  }
  pEntries->push_back({kMinimapFirstFileId, "ui/minimap/mm00.lzp", BuildSampleMinimapPack(0)});
}

}  // namespace tools
