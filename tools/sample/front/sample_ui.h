// The sample data's 2D files:
//   - the common UI sheet, one page per page of the UI atlas at the size the atlas
//     gives it, each atlas rectangle painted in a flat colour of its own with a darker
//     rim, so a screen drawn on the sample data shows which entry it cut; the two
//     glyph-strip fonts are drawn glyph by glyph (sample_fonts.h) and the word pictures
//     carry their words (sample_labels.h);
//   - the loading tips, one per scenario and one per character;
//   - the battle message file: the battle texts with their log flags, the six short
//     lines and the two dialogue tables;
//   - the picture of the sample battle's stage and every character's pictures;
//   - the glyph page of the running-text font (sample_fonts.h) and the six name plate
//     pages (sample_labels.h).
// Every text is the project's own, written in UTF-8 here and stored as CP1251.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/engine/gt1g_writer.h"
#include "tools/sample/front/sample_block_page.h"
#include "tools/sample/front/sample_fonts.h"
#include "tools/sample_entry.h"
#include "ui/draw/ui_atlas.h"

namespace tools {

// Characters of the sample battle: the unit types of its troops' members that are
// playable characters (0 to 40), each once, in increasing order.
std::vector<uint32_t> SampleBattleCharacters();

// The texture file of the common UI sheet (before packing).
Gt1gFile BuildSampleUiSheetFile();
// The message box's ornament (atlas entry 135), drawn over the corner where the box's
// text starts (15 texels in from its left and top edges): the sample paints it as an L
// kSampleOrnamentRim texels wide along those two edges, clear inside, so the text's
// first letters show through it.
inline constexpr uint32_t kSampleOrnamentEntry = 135;
inline constexpr uint32_t kSampleOrnamentRim = 12;
// The side strength bar: its overlay (atlas entry 130), drawn over the bar's three
// segments in the sides' colours, is a frame, clear over the texels the segments lie
// under (the window, in texels from the entry's corner: rows 9 to 13, from the left
// cap's column 16 through the stretched middle to the right cap's column 39); the page
// the segments stretch across (entry 3) is plain white, so each shows its side's colour
// as the HUD tints it.
inline constexpr uint32_t kSampleSideBarOverlayEntry = 130;
inline constexpr uint32_t kSampleSideBarSegmentEntry = 3;
struct S_SAMPLE_TEXEL_RECT {
  uint32_t x, y, w, h;
};
inline constexpr S_SAMPLE_TEXEL_RECT kSampleSideBarWindow = {16, 9, 24, 5};
// The sheet's pages the 2D layer repeats across a larger rectangle, which wrap both
// ways: the message box's backdrop (6), the window frame's sides and centre (7) and the
// soft box's middle row (12).
inline constexpr uint32_t kSampleTiledSheetPages[] = {6, 7, 12};

// The window frame's pulsing highlight (atlas entry 134): its nine pieces cover the
// frame's nine, the centre piece stretched over the window's body, so the sample paints
// it as a light rim kSampleHighlightRim texels wide, clear inside: a highlighted window
// glows at its edge and its contents keep their contrast.
inline constexpr uint32_t kSampleWindowHighlightEntry = 134;
inline constexpr uint32_t kSampleHighlightRim = 8;

// The game-over picture's band, which carries its words: its top and height in the
// picture's texels (the picture's layout units).
inline constexpr uint32_t kSampleGameoverBandY = 508;
inline constexpr uint32_t kSampleGameoverBandHeight = 128;

// "ui/loading_r.mes": entry s is the tip of scenario s (0 to 49), entry 50 + c the tip
// of character c (0 to 40).
std::vector<uint8_t> BuildSampleLoadingTips();
// "common/message_r.bin".
std::vector<uint8_t> BuildSampleBattleMessages();
// A stage picture pack: one page per picture variant (0 to 3).
std::vector<uint8_t> BuildSampleStagePicture(uint32_t dwPicture);
// A character picture pack: page 0 the full-height picture with the three weapon
// pictures on its right, page 1 the portrait.
std::vector<uint8_t> BuildSampleCharaPicture(uint32_t dwCharacter);

// A pack of a screen's own atlas: one page per page the table names, at the size it
// gives, each rectangle painted in a colour of its own with a darker rim, the word
// pictures with their words (sample_labels.h); the first dwWrapPages pages wrap
// horizontally. Throws when a page has entries of two sizes.
std::vector<uint8_t> BuildSampleAtlasPack(std::span<const S_UI_ATLAS_ENTRY> aEntries, uint32_t dwWrapPages);
// The same in steps, for a pack whose pictures are painted on further: the pages, then
// their texture file (to pack with BuildUiTexturePack).
std::vector<CBlockPage> PaintSampleAtlasPages(std::span<const S_UI_ATLAS_ENTRY> aEntries);
Gt1gFile MakeSampleAtlasFile(const std::vector<CBlockPage>& aPages, uint32_t dwWrapPages);
// The colour of a screen atlas's entry id in those packs.
uint32_t SampleAtlasEntryColour(uint32_t dwId);

// Stage s's minimap pack: one 512 x 512 page with the stage's pictures where its table
// rows place them.
std::vector<uint8_t> BuildSampleMinimapPack(uint32_t dwStage);

// Appends the sheet (5), the tips (6), the glyph pack (7), the name plates (8), the
// message file (15), the stage picture of the sample battle's scenario (90 + picture),
// every character's pictures (114 + c), the title sheet (28, sample_title.h), the
// game-over (35) and background (46) pictures, the staff roll (44), the options pack
// (37), the camp pack (40) and stage 0's minimap.
void AppendSampleUi(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
