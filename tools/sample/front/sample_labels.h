// The sample data's word pictures: the menu entries, row labels, answers, titles, tabs
// and name plates that the game draws as pictures of its texture packs rather than as
// font text. Each word is written in its atlas cell from DejaVu Sans Bold
// (tools/ui/font_rasteriser.h): white, or a warm yellow on the pictures of highlighted
// rows and on the victory's, with a dark outline on clear texels, so that it reads over whatever the screen
// draws under it and the sprite's colour still tints it. Which word a cell holds is the
// sample data's choice, in the game's own terms.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/engine/gt1g_writer.h"
#include "tools/sample/front/sample_block_page.h"
#include "ui/draw/ui_atlas.h"

namespace tools {

inline constexpr uint32_t kSampleLabelInk = 0xFFFFFFFFu;
inline constexpr uint32_t kSampleLabelLitInk = 0xFFFFE89Au;
inline constexpr uint32_t kSampleLabelOutline = 0xE0101010u;

enum class ESampleLabelAlign : uint8_t { kLeft, kCentre };

// A grid of word pictures: the entry read as dwColumns x dwRows cells, word k (CP1251,
// a line feed splits lines) in cell k; an empty word leaves its cell clear. Cell k is
// written in the lit ink when bit k of qwLitCells is set. Words set to the left start
// dwIndent texels into their cell (0: a tenth of its width), clear of the frame that a
// menu draws over the start of its rows. A cell with a word lies on dwGround (ARGB;
// clear by default): the rows of a command menu lie on a dark band, so the list stands
// out from the screen behind it.
struct S_SAMPLE_LABEL_GRID {
  const S_UI_ATLAS_ENTRY* pEntry = nullptr;
  uint32_t dwColumns = 1;
  uint32_t dwRows = 1;
  std::vector<std::string> asWords;
  uint64_t qwLitCells = 0;
  ESampleLabelAlign eAlign = ESampleLabelAlign::kCentre;
  uint32_t dwIndent = 0;
  uint32_t dwGround = 0;
};
inline constexpr uint32_t kSampleLabelRowGround = 0xC8182028u;
inline constexpr uint64_t kSampleAllCellsLit = ~uint64_t{0};

// The word grids of one atlas table (the common UI sheet's or a screen pack's).
struct S_SAMPLE_ATLAS_WORDS {
  const char* pszName = "";
  std::span<const S_UI_ATLAS_ENTRY> aAtlas;
  std::vector<S_SAMPLE_LABEL_GRID> aGrids;
};
// Every atlas of the sample data with word pictures: the common UI sheet (the message
// box's answers, the command menus' label strips, the section labels, the row labels,
// the player badges, the difficulties' badges and their strip's title, the pause menu's
// page titles, the campaigns' title banners, the words of the battle's closing
// announcement: victory, defeat, an officer of the players defeated, a challenge course
// ended or failed), the title sheet's sub-menu, difficulty and stage names, and the
// packs of the options, the battle result, the camp, the story's screens, the
// challenge's screens and the dictionary. The common sheet's writer (sample_ui.h), the
// dictionary's (sample_dictionary.h) and every screen pack painted by
// PaintSampleAtlasPages write them.
const std::vector<S_SAMPLE_ATLAS_WORDS>& SampleAtlasWords();
// The grids of the atlas table that aAtlas is (none for another table).
std::span<const S_SAMPLE_LABEL_GRID> SampleLabelGridsOf(std::span<const S_UI_ATLAS_ENTRY> aAtlas);

// Clears each grid's entry on its page (aPages indexed by the entry's page) and writes
// its words. Throws when a cell does not start on a block corner of a DXT5 page.
void PaintSampleLabels(std::vector<CBlockPage>* pPages, std::span<const S_SAMPLE_LABEL_GRID> aGrids);

// Writes words centred in the texel rectangle (x, y, w, h) of a DXT5 page over dwGround
// (ARGB), as a word picture holds them: for a picture that carries words over a ground
// of its own. x and y are multiples of 4.
void PaintSampleWords(CBlockPage* pPage, uint32_t x, uint32_t y, uint32_t w, uint32_t h, std::string_view sWords,
                      uint32_t dwGround);

// "ui/name_r.lzp": six 512 x 512 pages of plate cells (100 x 32 on pages 0 to 4, 128 x 32
// on page 5, as the font set cuts them), plate k holding the name of officer row k
// (plates past the name table stay clear), written at half its width: the game draws a
// plate about twice as wide as its cell.
// Where plate k (below kNamePlateCount) lies: its page and texel rectangle.
struct S_SAMPLE_PLATE_CELL {
  uint32_t dwPage, x, y, w, h;
};
S_SAMPLE_PLATE_CELL GetSampleNamePlateCell(uint32_t dwPlate);
Gt1gFile BuildSampleNamePlateFile();
std::vector<uint8_t> BuildSampleNamePlatePack();

}  // namespace tools
