// The common UI sheet's layout: the atlas rows agree with every place and size the game
// relies on, and no two pictures of a page share texels, whether the game reads them
// through an atlas entry or directly by texels (the sample sheet's list of those).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/sample/front/sample_ui_pieces.h"
#include "ui/draw/ui_atlas.h"

namespace {

constexpr int kAny = -1;

// An atlas row as the layout fixes it; kAny where only the size is fixed.
struct S_STATED_ROW {
  uint32_t dwId;
  int nPage, nX, nY, nW, nH, nPageW, nPageH;
};

constexpr S_STATED_ROW kStatedRows[] = {
    // Pictures that are a page of their own.
    {1, 1, 0, 0, 8, 16, 8, 16},
    {2, 2, 0, 0, 8, 16, 8, 16},
    {4, 4, 0, 0, 8, 8, 8, 8},
    {6, 6, 0, 0, 64, 64, 64, 64},
    {7, 7, 0, 0, 64, 8, 64, 8},
    {9, 9, 0, 0, 8, 8, 8, 8},
    {10, 10, 0, 0, 8, 32, 8, 32},
    {16, 16, 0, 0, 8, 16, 8, 16},
    {24, kAny, kAny, kAny, 376, 168, kAny, kAny},
    {26, kAny, kAny, kAny, 168, 48, kAny, kAny},      // the small banner
    {28, kAny, kAny, kAny, 256, 64, kAny, kAny},      // the pulsing banner
    // Page 26.
    {30, 26, 880, 768, 112, 200, 1024, 1024},         // 1 x 5 of 112 x 40, the difficulty rows
    {31, 26, kAny, kAny, 128, 32, 1024, 1024},        // 4 x 1 arrows of 32 x 32
    {53, 26, 936, 280, 64, 64, 1024, 1024},           // 1 x 2 badges of 64 x 32
    {54, 26, 192, 960, 96, 48, 1024, 1024},           // two 48 x 48 icons
    {55, 26, kAny, kAny, 96, 40, 1024, 1024},         // 3 x 1 of 32 x 40
    {56, 26, kAny, kAny, 64, 96, 1024, 1024},         // 1 x 3 of 64 x 32
    {57, 26, kAny, kAny, 96, 40, 1024, 1024},         // 2 x 1 of 48 x 40
    {58, 26, 0, 0, 512, 736, 1024, 1024},             // 4 x 23 skill names of 128 x 32
    {59, 26, kAny, kAny, 200, 32, 1024, 1024},        // 5 x 1 troop states of 40 x 32
    {60, 26, kAny, kAny, 120, 32, 1024, 1024},        // 3 x 1 of 40 x 32
    {61, 26, kAny, kAny, 280, 836, 1024, 1024},       // 19 command labels of 280 x 44
    {66, 26, 640, 836, 240, 152, 1024, 1024},         // the speaker window frame
    {70, 26, 936, 344, 56, 64, 1024, 1024},           // the progress bar's pieces
    {73, 26, kAny, kAny, 144, 384, 1024, 1024},       // 1 x 8 of 144 x 48
    {74, 26, kAny, kAny, 144, 384, 1024, 1024},       // 1 x 8 of 144 x 48
    // Page 28.
    {75, kAny, kAny, kAny, 448, 104, kAny, kAny},
    {76, 28, 480, 1184, 512, 192, 1024, 2048},        // the HUD font
    {77, 28, 0, 1636, 256, 128, 1024, 2048},          // the small number font
    {78, 28, kAny, kAny, 192, 176, 1024, 2048},
    {79, 28, kAny, kAny, 320, 240, 1024, 2048},       // 1 x 6 section labels of 320 x 40
    {80, 28, kAny, kAny, 144, 608, 1024, 2048},
    {85, 28, kAny, kAny, 48, 48, 1024, 2048},
    {86, 28, kAny, kAny, 96, 576, 1024, 2048},        // 1 x 18 row labels of 96 x 32
    {87, 28, kAny, kAny, 128, 352, 1024, 2048},       // 1 x 11 labels of 128 x 32
    {88, 28, kAny, kAny, 216, 80, 1024, 2048},        // 1 x 2 of 216 x 40
    {89, 28, kAny, kAny, 480, 768, 1024, 2048},       // 12 page titles of 480 x 64
    {90, 28, kAny, kAny, 280, 836, 1024, 2048},       // 19 command labels of 280 x 44
    {91, 28, kAny, kAny, 400, 64, 1024, 2048},
    {92, 28, 248, 1944, 80, 80, 1024, 2048},          // the base gauge's disc, its ring's picture
    {93, 28, kAny, kAny, 800, 80, 1024, 2048},        // ten KO digits
    {94, 28, kAny, kAny, 232, 32, 1024, 2048},
    {95, 28, kAny, kAny, 104, 32, 1024, 2048},
    {104, 28, kAny, kAny, 16, 16, 1024, 2048},
    {105, 28, kAny, kAny, 16, 16, 1024, 2048},
    {115, 28, kAny, kAny, 160, 120, 1024, 2048},      // 1 x 3 of 160 x 40
    {116, 28, kAny, kAny, 144, 120, 1024, 2048},      // 1 x 3 of 144 x 40
    {117, 28, kAny, kAny, 144, 192, 1024, 2048},      // 1 x 6 of 144 x 32
    {118, 28, 960, 1440, 64, 64, 1024, 2048},         // window frame corners
    {120, 28, 0, 1972, 64, 64, 1024, 2048},           // window frame border
    {122, 28, 400, 1952, 72, 32, 1024, 2048},         // the equipped tag
    {124, 28, kAny, kAny, 56, 32, 1024, 2048},
    {125, 28, kAny, kAny, 56, 24, 1024, 2048},
    {126, 28, kAny, kAny, 56, 24, 1024, 2048},
    {127, 28, kAny, kAny, 56, 24, 1024, 2048},
    {128, 28, kAny, kAny, 56, 24, 1024, 2048},
    {129, 28, kAny, kAny, 56, 24, 1024, 2048},
    {130, 28, 192, 1764, 56, 24, 1024, 2048},         // side bar overlay
    {131, 28, 192, 1788, 56, 24, 1024, 2048},         // side bar frame
    {134, 28, 64, 1972, 64, 64, 1024, 2048},          // window frame highlight
    {135, 28, 328, 1952, 72, 80, 1024, 2048},         // window frame ornament
    // Pages of their own or shared by few.
    {138, kAny, kAny, kAny, 1024, 1024, kAny, kAny},  // 8 x 8 portraits of 128 x 128
    {139, kAny, kAny, kAny, 1024, 2048, kAny, kAny},  // 4 x 16 icons of 256 x 128
    {140, 31, kAny, kAny, 1024, 512, kAny, kAny},     // the menu backdrop
    {141, kAny, kAny, kAny, 1000, 504, kAny, kAny},   // 5 x 3 portraits of 200 x 168
    {144, kAny, kAny, kAny, 1024, 968, kAny, kAny},   // 4 x 11 icons of 256 x 88
    {145, kAny, kAny, kAny, 384, 912, kAny, kAny},    // 1 x 19 banners of 384 x 48
    {163, 36, kAny, kAny, 400, 152, 1024, 512},       // the announcement's words
    {164, 36, kAny, kAny, 400, 152, 1024, 512},
    {165, 36, kAny, kAny, 400, 152, 1024, 512},
    {166, 36, kAny, kAny, 400, 152, 1024, 512},
    {167, 36, kAny, kAny, 400, 152, 1024, 512},
};

// A rectangle the game reads by texels: inside its atlas entry, or (no entry) painted
// by the sample sheet as a picture of its own.
struct S_TEXEL_READ {
  const char* pszWhat;
  int nPage, nX0, nY0, nX1, nY1;
  int nEntry;   // kAny: not inside an entry
  int nShares = kAny;  // an entry that also names some of its texels
};

constexpr S_TEXEL_READ kTexelReads[] = {
    {"speaker window frame", 26, 640, 836, 880, 988, 66},
    {"progress bar", 26, 936, 344, 992, 408, 70},
    {"player marker of the officer panel", 26, 936, 280, 1000, 344, 53},
    {"pause menu's difficulty badge", 26, 880, 768, 992, 968, 30},
    {"icon pair", 26, 192, 960, 288, 1008, 54},
    {"skill-name cells", 26, 0, 0, 512, 736, 58},
    {"effect back and icons", 26, 392, 928, 584, 960, kAny},
    {"horse marker, player 1", 26, 184, 936, 232, 1000, kAny, 54},
    {"horse marker, player 2", 26, 232, 936, 280, 1000, kAny, 54},
    {"scenario marks", 26, 608, 988, 672, 1020, kAny},
    {"set list row bar", 26, 344, 1018, 392, 1022, kAny},
    {"banner strips", 28, 762, 608, 790, 664, 132},
    {"scroll bar", 28, 760, 704, 792, 728, 121},
    {"window frame corners", 28, 960, 1440, 1024, 1504, 118},
    {"window frame border", 28, 0, 1972, 64, 2036, 120},
    {"window frame highlight", 28, 64, 1972, 128, 2036, 134},
    {"window frame ornament", 28, 328, 1952, 400, 2032, 135},
    {"equipped tag", 28, 400, 1952, 472, 1984, 122},
    {"base gauge ring", 28, 248, 1944, 328, 2024, 92},
    {"command row base", 28, 1010, 0, 1014, 52, kAny},
    {"menu header strip", 28, 512, 1680, 766, 1792, kAny},
    {"skill list labels", 28, 800, 864, 896, 928, kAny},
    {"score labels", 28, 616, 1792, 776, 1872, kAny},
    {"skill icons", 28, 0, 916, 480, 1556, kAny},
    {"skill icons, last row", 28, 0, 1556, 160, 1636, kAny},
    {"skill tree special ring", 28, 776, 1760, 864, 1848, kAny},
    {"skill tree learnable ring", 28, 904, 1976, 952, 2024, kAny},
    {"skill tree sparkle", 28, 760, 664, 800, 704, kAny},
    {"skill tree cursor", 28, 616, 1912, 744, 2040, kAny},
    {"skill points label", 28, 256, 1680, 512, 1712, kAny},
    {"skill tree frame", 28, 760, 728, 784, 752, kAny},
    {"ring selector words", 33, 0, 0, 256, 1840, kAny},
    {"ring selector chosen frame", 33, 64, 1840, 128, 2024, kAny},
    {"ring selector pictures", 34, 0, 0, 512, 1024, kAny},
};

struct S_RECT {
  std::string sName;
  uint32_t dwPage, x0, y0, x1, y1;
};

bool Overlap(const S_RECT& a, const S_RECT& b) {
  return a.dwPage == b.dwPage && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}
bool Inside(const S_RECT& a, const S_RECT& outer) {
  return a.dwPage == outer.dwPage && a.x0 >= outer.x0 && a.y0 >= outer.y0 && a.x1 <= outer.x1 && a.y1 <= outer.y1;
}

S_RECT EntryRect(const S_UI_ATLAS_ENTRY& e) {
  return {"entry " + std::to_string(e.wId), e.wPage, e.wX, e.wY, uint32_t{e.wX} + e.wWidth, uint32_t{e.wY} + e.wHeight};
}
S_RECT PieceRect(const tools::S_SAMPLE_SHEET_PIECE& p) {
  return {p.pszName, p.wPage, p.wX, p.wY, uint32_t{p.wX} + p.wWidth, uint32_t{p.wY} + p.wHeight};
}

TEST(UiSheetLayout, AtlasRowsKeepThePlacesAndSizesTheGameReliesOn) {
  for (const S_STATED_ROW& r : kStatedRows) {
    const S_UI_ATLAS_ENTRY& e = g_UiAtlas[r.dwId];
    SCOPED_TRACE("entry " + std::to_string(r.dwId));
    const int anHave[] = {e.wPage, e.wX, e.wY, e.wWidth, e.wHeight, e.wPageWidth, e.wPageHeight};
    const int anWant[] = {r.nPage, r.nX, r.nY, r.nW, r.nH, r.nPageW, r.nPageH};
    for (size_t i = 0; i < std::size(anWant); ++i) {
      if (anWant[i] != kAny) {
        EXPECT_EQ(anHave[i], anWant[i]) << "field " << i;
      }
    }
  }
}

TEST(UiSheetLayout, EveryTexelReadLiesInItsEntryOrInAPaintedPicture) {
  for (const S_TEXEL_READ& t : kTexelReads) {
    SCOPED_TRACE(t.pszWhat);
    const S_RECT read{t.pszWhat, static_cast<uint32_t>(t.nPage), static_cast<uint32_t>(t.nX0),
                      static_cast<uint32_t>(t.nY0), static_cast<uint32_t>(t.nX1), static_cast<uint32_t>(t.nY1)};
    if (t.nEntry != kAny) {
      EXPECT_TRUE(Inside(read, EntryRect(g_UiAtlas[t.nEntry])));
      continue;
    }
    // Covered by the sample's pictures: they share no texels (below), so their overlaps
    // with the read add up to its area exactly when they cover it.
    uint64_t qwCovered = 0;
    for (const tools::S_SAMPLE_SHEET_PIECE& p : tools::SampleSheetPieces()) {
      const S_RECT r = PieceRect(p);
      if (!Overlap(read, r)) continue;
      qwCovered += uint64_t{std::min(read.x1, r.x1) - std::max(read.x0, r.x0)} *
                   (std::min(read.y1, r.y1) - std::max(read.y0, r.y0));
    }
    EXPECT_EQ(qwCovered, uint64_t{read.x1 - read.x0} * (read.y1 - read.y0));
    for (const S_UI_ATLAS_ENTRY& e : g_UiAtlas) {
      if (e.wId == t.nShares) continue;
      EXPECT_FALSE(Overlap(read, EntryRect(e))) << e.wId;
    }
  }
}

TEST(UiSheetLayout, NoTwoPicturesOfAPageShareTexelsAndEachLiesInItsPage) {
  std::vector<S_RECT> aRects;
  for (const S_UI_ATLAS_ENTRY& e : g_UiAtlas) {
    EXPECT_LE(uint32_t{e.wX} + e.wWidth, e.wPageWidth) << e.wId;
    EXPECT_LE(uint32_t{e.wY} + e.wHeight, e.wPageHeight) << e.wId;
    aRects.push_back(EntryRect(e));
  }
  for (const tools::S_SAMPLE_SHEET_PIECE& p : tools::SampleSheetPieces()) {
    EXPECT_LE(uint32_t{p.wX} + p.wWidth, p.wPageWidth) << p.pszName;
    EXPECT_LE(uint32_t{p.wY} + p.wHeight, p.wPageHeight) << p.pszName;
    for (const S_UI_ATLAS_ENTRY& e : g_UiAtlas) {
      if (e.wPage != p.wPage) continue;
      EXPECT_EQ(e.wPageWidth, p.wPageWidth) << p.pszName;
      EXPECT_EQ(e.wPageHeight, p.wPageHeight) << p.pszName;
    }
    aRects.push_back(PieceRect(p));
  }
  // The horse markers are read from texels that the icon pair's entry also names; both
  // places are fixed, so that one pair shares texels.
  auto shared = [](const S_RECT& a, const S_RECT& b) {
    return (a.sName == "entry 54" && b.sName == "horse marker") || (b.sName == "entry 54" && a.sName == "horse marker");
  };
  for (size_t i = 0; i < aRects.size(); ++i) {
    for (size_t j = i + 1; j < aRects.size(); ++j) {
      if (shared(aRects[i], aRects[j])) continue;
      EXPECT_FALSE(Overlap(aRects[i], aRects[j]))
          << aRects[i].sName << " and " << aRects[j].sName << " on page " << aRects[i].dwPage;
    }
  }
}

}  // namespace
